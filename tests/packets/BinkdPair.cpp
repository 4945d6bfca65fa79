#include "BinkdPair.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

#include "crashmail_sandbox.h"

extern char** environ;

bool BinkdInstalled() {
  return RunProgram({"binkd", "-v"}, "/", "/dev/null") == 0;
}

int FreePort() {
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = -1;
  if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  close(s);
  return port;
}

bool WaitForListener(int port, int seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end) {
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(s);
    if (connected) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

bool WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::trunc);
  out << text;
  return static_cast<bool>(out.flush());
}

std::string BinkdCommonConfig(const std::string& outbound, const std::string& address,
                              const std::string& inbound, const std::string& dir) {
  return "domain fidonet " + outbound + " 2\n" + "address " + address + "@fidonet\n" +
         "sysname \"Test\"\nsysop \"Test\"\nlocation \"Loopback\"\n"
         "nodeinfo 115200,TCP,BINKP\n"
         "inbound " +
         inbound + "\ninbound-nonsecure " + inbound + "\n" + "temp-inbound " + dir + "/tmp\n" +
         "log " + dir + "/binkd.log\nloglevel 4\nconlog 0\n";
}

bool BinkdServer::Start(const std::string& config, const std::string& output) {
  std::vector<std::string> argv = {"binkd", "-s", config};
  std::vector<char*> args;
  for (std::string& arg : argv) args.push_back(arg.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                   O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  const int spawned = posix_spawnp(&pid_, "binkd", &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) pid_ = -1;
  return pid_ > 0;
}

BinkdServer::~BinkdServer() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
}

int PollNode(const std::string& pointConfig, const std::string& node, const std::string& dir,
             const std::string& output) {
  return RunProgram({"timeout", "-s", "KILL", "60", "binkd", "-p", "-P", node, pointConfig}, dir,
                    output);
}
