#include "support/PrivateKeyring.h"

#include <dlfcn.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "Foundation/ChildProcess.h"
#include "support/Fakes.h"
#include "support/PrivateSession.h"

namespace qx::test {
namespace {

constexpr const char* kLibrary = "libgcr-base-3.so.1";

std::filesystem::path found(const std::string& program) {
  for (const char* folder : {"/usr/bin", "/bin", "/usr/local/bin"}) {
    std::filesystem::path candidate = std::filesystem::path(folder) / program;
    if (std::filesystem::exists(candidate)) return candidate;
  }
  throw std::runtime_error("private keyring: " + program + " is not installed (scripts/setup installs it)");
}

}  // namespace

// The mock prompter of the keyring's own crypto library, which the daemon reaches over the
// bus at the name it is given; it is test code the library ships, loaded when needed so that
// no build depends on its development package. Its entries take and give C strings.
struct PrivateKeyring::Prompter {
  void* library = nullptr;
  const char* (*start)() = nullptr;
  void (*stop)() = nullptr;
  void (*expectPasswordOk)(const char*, const char*, ...) = nullptr;
  int (*isExpecting)() = nullptr;

  Prompter() {
    library = ::dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!library) throw std::runtime_error(std::string("private keyring: no ") + kLibrary);
    start = reinterpret_cast<const char* (*)()>(::dlsym(library, "gcr_mock_prompter_start"));
    stop = reinterpret_cast<void (*)()>(::dlsym(library, "gcr_mock_prompter_stop"));
    expectPasswordOk =
        reinterpret_cast<void (*)(const char*, const char*, ...)>(::dlsym(library, "gcr_mock_prompter_expect_password_ok"));
    isExpecting = reinterpret_cast<int (*)()>(::dlsym(library, "gcr_mock_prompter_is_expecting"));
    if (!start || !stop || !expectPasswordOk || !isExpecting)
      throw std::runtime_error(std::string("private keyring: ") + kLibrary + " has no mock prompter");
  }
};

bool PrivateKeyring::installed() {
  if (!onPath("gnome-keyring-daemon") || !onPath("dbus-run-session") || !onPath("dbus-send")) return false;
  void* library = ::dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
  if (!library) return false;
  const bool has = ::dlsym(library, "gcr_mock_prompter_start") != nullptr;
  ::dlclose(library);
  return has;
}

PrivateKeyring::PrivateKeyring() : prompter_(std::make_unique<Prompter>()) {
  const char* name = prompter_->start();
  if (!name) throw std::runtime_error("private keyring: the mock prompter did not start");
  // In the foreground, so that it ends with this fixture (or at the latest with the session).
  ChildProcess::Launch launch;
  launch.program = found("gnome-keyring-daemon");
  launch.arguments = {"--foreground", "--unlock", "--components=secrets"};
  auto environment = ChildProcess::current();
  environment["GNOME_KEYRING_TEST_PROMPTER"] = name;
  // Its keyring files and its control socket live in the fixture's folder, never the user's.
  for (const char* place : {"XDG_DATA_HOME", "XDG_RUNTIME_DIR"}) environment[place] = folder_.path().string();
  launch.environment = std::move(environment);
  // A password on standard input makes the "login" keyring, the default collection.
  launch.input = "login";
  launch.readError = false;
  launch.outputLimit = 1 << 16;
  launch.timeLimit = std::chrono::minutes(10);
  daemon_ = std::jthread([launch](std::stop_token stop) mutable {
    launch.stop = std::move(stop);
    ChildProcess::run(launch);
  });

  ChildProcess::Launch ask;
  ask.program = found("dbus-send");
  ask.arguments = {"--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                   "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.secrets"};
  ask.timeLimit = std::chrono::seconds(5);
  for (int attempt = 0;; ++attempt) {
    if (ChildProcess::run(ask).out.find("boolean true") != std::string::npos) break;
    if (attempt == 100) throw std::runtime_error("private keyring: no secret service on the bus");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

PrivateKeyring::~PrivateKeyring() {
  daemon_.request_stop();
  if (daemon_.joinable()) daemon_.join();
  prompter_->stop();
  // The library stays loaded: its types are registered with GLib for the life of the process.
}

void PrivateKeyring::expectPassword(const std::string& password) const {
  prompter_->expectPasswordOk(password.c_str(), nullptr);
}

bool PrivateKeyring::expecting() const { return prompter_->isExpecting() != 0; }

}  // namespace qx::test
