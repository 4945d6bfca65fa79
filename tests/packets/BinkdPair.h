#pragma once
// Two binkd on loopback for the exchange tests: the node's server on a free port, stopped and
// waited for when it goes, and the point's poll of it, each bounded in time.

#include <sys/types.h>
#include <string>

// True when binkd can be started.
bool BinkdInstalled();
// A port nobody listens on now.
int FreePort();
// True once something accepts connections on the port, false after `seconds`.
bool WaitForListener(int port, int seconds);
bool WriteText(const std::string& path, const std::string& text);
// The configuration lines both binkd share: domain and outbound, address, inbound, log.
std::string BinkdCommonConfig(const std::string& outbound, const std::string& address,
                              const std::string& inbound, const std::string& dir);

// One binkd server in the background.
class BinkdServer {
 public:
  BinkdServer() = default;
  BinkdServer(const BinkdServer&) = delete;
  BinkdServer& operator=(const BinkdServer&) = delete;
  ~BinkdServer();
  bool Start(const std::string& config, const std::string& output);

 private:
  pid_t pid_ = -1;
};

// One session of the point's binkd with the node at `node` ("2:500/17"); its exit status.
int PollNode(const std::string& pointConfig, const std::string& node, const std::string& dir,
             const std::string& output);
