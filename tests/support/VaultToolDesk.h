#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "Foundation/ChildProcess.h"
#include "support/Fakes.h"

namespace qx::test {

/// What a run of the vault tool ended with and printed.
struct ToolRun {
  int status = -1;
  std::string out, error;
};

/// quarvenix-cli as a trader runs it, a program of its own, in a folder of the run's own: its
/// key files and its data folder. Its session bus is one that does not exist, so it touches no
/// keyring and takes the keys its command line names.
struct VaultToolDesk {
  std::string program;
  TempDir folder;

  explicit VaultToolDesk(std::string program) : program(std::move(program)) {}

  std::string keyFile(const std::string& name, const std::string& text, mode_t mode = 0600) const {
    const auto path = folder / name;
    std::ofstream(path) << text << "\n";
    ::chmod(path.c_str(), mode);
    return path.string();
  }

  ToolRun run(const std::vector<std::string>& arguments) const {
    ChildProcess::Launch launch;
    launch.program = program;
    launch.arguments = arguments;
    auto environment = ChildProcess::current();
    environment["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + (folder / "no-bus").string();
    environment["XDG_DATA_HOME"] = (folder / "data").string();
    environment["ASAN_OPTIONS"] = "detect_leaks=0";
    launch.environment = std::move(environment);
    launch.timeLimit = std::chrono::minutes(2);
    const auto result = ChildProcess::run(launch);
    return {result.end == ChildProcess::Result::End::exited ? result.status : -1, result.out, result.error};
  }
};

/// A port of 127.0.0.1 that a socket holds without listening: nothing answers there.
struct DeadPort {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  int port = 0;
  DeadPort() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    port = ntohs(address.sin_port);
  }
  ~DeadPort() { ::close(fd); }
  DeadPort(const DeadPort&) = delete;
  DeadPort& operator=(const DeadPort&) = delete;
};

}  // namespace qx::test
