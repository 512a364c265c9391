// quarvenix-host: the native-messaging peer that a Chromium-family browser starts for the
// companion extension. It answers the extension's framed requests on standard input and
// output through the core's request handler, and writes nothing else there.

#include <csignal>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <unistd.h>

#include "AppGroup/GroupFolder.h"
#include "FrameLoop.h"
#include "Foundation/Clock.h"
#include "Foundation/CrashGuard.h"
#include "Platform/CryptoExit.h"
#include "Platform/HeapSetup.h"
#include "Review/BrowserFront.h"
#include "Review/Reviewer.h"
#include "Review/ReviewerRecipe.h"

// The build names the version; compiled on its own, the program names none.
#ifndef QX_VERSION
#define QX_VERSION ""
#endif

namespace {

/// The program's own path: the kernel's name for it, else the command line's first word.
std::filesystem::path executable(const char* argument0) {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error && !path.empty()) return path;
  return std::filesystem::absolute(argument0 != nullptr ? argument0 : "", error);
}

}  // namespace

int main(int argc, char** argv) {
  // Run by hand, it says what it is; a browser starts it with the extension's origin.
  if (argc == 2 && std::string_view(argv[1]) == "--help") {
    std::cout << "usage: quarvenix-host [ORIGIN]\n       quarvenix-host --help | --version\n\n"
                 "Vornacle's native-messaging host: a Chromium-family browser starts it for Vornacle's\n"
                 "companion extension and exchanges length-prefixed JSON messages with it on standard\n"
                 "input and output. It is not run by hand. See quarvenix-host(1).\n";
    return 0;
  }
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    std::cout << "quarvenix-host " << QX_VERSION << "\n";
    return 0;
  }
  // Before any key is read: no crash file holds what the program knows.
  qx::CrashGuard::install("quarvenix-host", QX_VERSION);
  qx::keepCryptoThroughExit();
  // Before any thread: the host runs whole reviews for the extension.
  qx::setUpHeap();
  // The browser closing the reply pipe ends the host through the loop, not by a signal.
  std::signal(SIGPIPE, SIG_IGN);
  // The replies keep standard output to themselves: the frames go to a copy of it, and
  // anything else that would print there goes to standard error instead.
  const int replies = ::dup(STDOUT_FILENO);
  if (replies < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) return 1;

  // Start-up: the group folder once for the process, then the one review object.
  const std::optional<std::filesystem::path> group = qx::GroupFolder::forHost(executable(argv[0]));
  std::shared_ptr<qx::Reviewer> reviewer;
  try {
    reviewer = qx::ReviewerRecipe::satellite();
  } catch (const qx::ReviewerRecipe::SettingError& error) {
    // A reader pointed at something that is no web address would read from somewhere no
    // one chose: the host says why on standard error and refuses every request, so the
    // extension shows a failure rather than answers from built-in services.
    std::cerr << "quarvenix-host: " << error.what() << "\n";
    return qx::host::serve(STDIN_FILENO, replies, [](std::string_view) { return std::string(qx::host::badSetting); });
  }
  const auto resolvers = qx::BrowserFront::resolvers([reviewer]() -> qx::Reviewer& { return *reviewer; });

  // A group folder that cannot be trusted gets every request refused by the core; the
  // browser keeps the host's standard error in its log, where the trader reads why, once
  // for each new reason.
  std::optional<std::string> told;
  return qx::host::serve(STDIN_FILENO, replies, [&](std::string_view message) {
    const auto refused = group ? qx::GroupFolder::refusal(*group) : std::nullopt;
    if (refused && refused != told) std::cerr << "quarvenix-host: " << qx::GroupFolder::refusedText(*refused) << "\n";
    told = refused;
    return qx::BrowserFront::answer(message, group, qx::Clock::system().now(), resolvers);
  });
}
