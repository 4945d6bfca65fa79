#pragma once
// binkd on loopback for tests: a port nobody listens on, waiting until a server accepts calls,
// and a binkd server in the background that is stopped (and waited for) when it goes.

#include <string>

#include <sys/types.h>

// A port of the loopback address that nobody listens on now.
int FreePort();
// True once something accepts connections on the port, false after `seconds`.
bool WaitForListener(int port, int seconds);

class BinkdServer {
 public:
  BinkdServer() = default;
  ~BinkdServer();
  BinkdServer(const BinkdServer&) = delete;
  BinkdServer& operator=(const BinkdServer&) = delete;

  // Starts "binkd -s <config>" with its output appended to `output`.
  bool Start(const std::string& config, const std::string& output);

 private:
  pid_t pid_ = -1;
};

// The lines a point's and a node's configuration for loopback tests share: the domain with its
// outbound, the address, the folders and a log in `dir`.
std::string CommonBinkdConfig(const std::string& outbound, const std::string& address,
                              const std::string& inbound, const std::string& dir);
// A node's server configuration on `port` of the loopback address, for the point 2:500/17.3
// with `password`.
std::string NodeBinkdConfig(const std::string& dir, int port, const std::string& password);
