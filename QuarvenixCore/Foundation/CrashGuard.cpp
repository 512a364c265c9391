#include "Foundation/CrashGuard.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

#include "Foundation/Folders.h"

namespace qx::CrashGuard {
namespace {

// Everything below the handler runs in a signal handler: no allocation, no lock, no stream;
// only the calls POSIX lists as safe there (write, open, mkdir, send, sigaction, raise, time)
// and the backtrace, whose library is loaded before any crash.

struct Fatal {
  int signal;
  const char* name;
};
constexpr std::array<Fatal, 6> kFatal{{{SIGSEGV, "SIGSEGV, segmentation fault"},
                                       {SIGBUS, "SIGBUS, bus error"},
                                       {SIGILL, "SIGILL, illegal instruction"},
                                       {SIGFPE, "SIGFPE, arithmetic fault"},
                                       {SIGABRT, "SIGABRT, abort"},
                                       {SIGTRAP, "SIGTRAP, trap"}}};
constexpr int kFrames = 64;

/// What the handler needs, made when the guard is installed.
struct Prepared {
  char program[64]{};
  char version[64]{};
  /// The crash folder, absolute; empty: no report is written.
  char folder[4096]{};
  /// A datagram socket connected to the system log; -1 without one.
  int log = -1;
  std::array<struct sigaction, kFatal.size()> previous{};
};
Prepared prepared;
std::atomic<bool> crashing{false};
/// The main thread's stack for the handler, so that a stack overflow is told too.
alignas(16) char alternateStack[64 * 1024];

/// Text built in place, cut at its capacity.
template <std::size_t N>
struct Text {
  char bytes[N];
  std::size_t size = 0;
  void add(const char* text, std::size_t length) {
    const std::size_t room = N - size;
    if (length > room) length = room;
    std::memcpy(bytes + size, text, length);
    size += length;
  }
  void add(const char* text) { add(text, std::strlen(text)); }
  void add(char c) { add(&c, 1); }
  void number(std::uint64_t value, int width = 1) {
    char digits[24];
    int count = 0;
    do {
      digits[count++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0 && count < 24);
    while (count < width && count < 24) digits[count++] = '0';
    while (count > 0) add(digits[--count]);
  }
  void hex(std::uintptr_t value) {
    add("0x");
    char digits[2 * sizeof value];
    int count = 0;
    do {
      digits[count++] = "0123456789abcdef"[value & 0xf];
      value >>= 4;
    } while (value != 0);
    while (count > 0) add(digits[--count]);
  }
  /// The UTC time of `seconds` since 1970: "2026-05-28T20:26:40Z", or with `plain` "20260528-202640".
  void time(std::int64_t seconds, bool plain) {
    std::int64_t days = seconds / 86'400;
    std::int64_t rest = seconds % 86'400;
    if (rest < 0) {
      rest += 86'400;
      --days;
    }
    // The civil date of a day count (Howard Hinnant's days-to-civil).
    days += 719'468;
    const std::int64_t era = (days >= 0 ? days : days - 146'096) / 146'097;
    const std::int64_t ofEra = days - era * 146'097;
    const std::int64_t yearOfEra = (ofEra - ofEra / 1460 + ofEra / 36'524 - ofEra / 146'096) / 365;
    const std::int64_t dayOfYear = ofEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t shifted = (5 * dayOfYear + 2) / 153;
    const std::int64_t day = dayOfYear - (153 * shifted + 2) / 5 + 1;
    const std::int64_t month = shifted < 10 ? shifted + 3 : shifted - 9;
    const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    number(static_cast<std::uint64_t>(std::max<std::int64_t>(year, 0)), 4);
    if (!plain) add('-');
    number(static_cast<std::uint64_t>(month), 2);
    if (!plain) add('-');
    number(static_cast<std::uint64_t>(day), 2);
    add(plain ? '-' : 'T');
    number(static_cast<std::uint64_t>(rest / 3600), 2);
    if (!plain) add(':');
    number(static_cast<std::uint64_t>(rest / 60 % 60), 2);
    if (!plain) add(':');
    number(static_cast<std::uint64_t>(rest % 60), 2);
    if (!plain) add('Z');
  }
};

void writeAll(int fd, const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, bytes, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
}

template <std::size_t N>
void writeAll(int fd, const Text<N>& text) {
  writeAll(fd, text.bytes, text.size);
}

/// The executable mappings of /proc/self/maps, line by line: where each frame's module lies,
/// so that a return address can be turned into a place in its file. No memory contents.
void writeModules(int fd) {
  const int maps = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (maps < 0) return;
  char chunk[4096];
  Text<1024> line;
  bool cut = false;
  for (;;) {
    const ssize_t count = ::read(maps, chunk, sizeof chunk);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    for (ssize_t i = 0; i < count; ++i) {
      if (chunk[i] != '\n') {
        if (line.size < sizeof line.bytes) {
          line.add(chunk[i]);
        } else {
          cut = true;
        }
        continue;
      }
      // "start-end perms offset device inode path": the third character of the permissions.
      const char* space = static_cast<const char*>(std::memchr(line.bytes, ' ', line.size));
      const bool executable = space != nullptr && space + 3 < line.bytes + line.size && space[3] == 'x';
      if (executable && !cut) {
        line.add('\n');
        writeAll(fd, line);
      }
      line.size = 0;
      cut = false;
    }
  }
  ::close(maps);
}

/// Makes `folder` and the folders above it that are missing, each private.
void makeFolders(const char* folder) {
  char path[sizeof prepared.folder];
  const std::size_t length = std::strlen(folder);
  if (length >= sizeof path) return;
  std::memcpy(path, folder, length + 1);
  for (std::size_t i = 1; i <= length; ++i) {
    if (path[i] != '/' && path[i] != '\0') continue;
    const char kept = path[i];
    path[i] = '\0';
    ::mkdir(path, 0700);
    path[i] = kept;
  }
}

const char* nameOf(int signal) {
  for (const Fatal& fatal : kFatal)
    if (fatal.signal == signal) return fatal.name;
  return "a fatal signal";
}

void tell(int signal, const siginfo_t* info) {
  const std::int64_t now = static_cast<std::int64_t>(::time(nullptr));
  const auto pid = static_cast<std::uint64_t>(::getpid());

  // The report first: the lines below name it.
  Text<sizeof prepared.folder + 128> path;
  int report = -1;
  if (prepared.folder[0] != '\0') {
    makeFolders(prepared.folder);
    path.add(prepared.folder);
    path.add('/');
    path.add(prepared.program);
    path.add('-');
    path.time(now, true);
    path.add('-');
    path.number(pid);
    path.add(".crash");
    path.add('\0');
    if (path.bytes[path.size - 1] == '\0')
      report = ::open(path.bytes, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  }

  Text<1024> line;
  line.add(prepared.program);
  line.add(" crashed with ");
  line.add(nameOf(signal));
  line.add(" (process ");
  line.number(pid);
  line.add(")");
  if (report >= 0) {
    line.add("; crash report ");
    line.add(path.bytes, path.size - 1);
  }

  Text<1100> stderrLine;
  stderrLine.add(line.bytes, line.size);
  stderrLine.add('\n');
  writeAll(STDERR_FILENO, stderrLine);

  if (prepared.log >= 0) {
    // A critical line of the user facility, as syslog(3) sends it.
    Text<1200> logged;
    logged.add("<10>app.quarvenix[");
    logged.number(pid);
    logged.add("]: crash: ");
    logged.add(line.bytes, line.size);
    ::send(prepared.log, logged.bytes, logged.size, MSG_DONTWAIT | MSG_NOSIGNAL);
  }

  if (report < 0) return;
  Text<512> head;
  head.add("Program: ");
  head.add(prepared.program);
  head.add("\nVersion: ");
  head.add(prepared.version[0] != '\0' ? prepared.version : "unknown");
  head.add("\nSignal: ");
  head.number(static_cast<std::uint64_t>(signal));
  head.add(" (");
  head.add(nameOf(signal));
  head.add(")");
  if (info != nullptr && info->si_code > 0 && signal != SIGABRT) {
    head.add("\nAddress: ");
    head.hex(reinterpret_cast<std::uintptr_t>(info->si_addr));
  }
  head.add("\nTime: ");
  head.time(now, false);
  head.add("\nProcess: ");
  head.number(pid);
  head.add("\n\nStack of the crashing thread:\n");
  writeAll(report, head);
  void* frames[kFrames];
  const int count = ::backtrace(frames, kFrames);
  if (count > 0) ::backtrace_symbols_fd(frames, count, report);
  Text<64> modules;
  modules.add("\nModules:\n");
  writeAll(report, modules);
  writeModules(report);
  ::fsync(report);
  ::close(report);
}

void onCrash(int signal, siginfo_t* info, void* /*context*/) {
  const int saved = errno;
  // The first crash is told; a second one (in the telling, or on another thread) only ends.
  if (!crashing.exchange(true)) tell(signal, info);
  for (std::size_t i = 0; i < kFatal.size(); ++i)
    if (kFatal[i].signal == signal) ::sigaction(signal, &prepared.previous[i], nullptr);
  errno = saved;
  // A fault comes again from the same instruction once the handler returns, now to the
  // handler before this one (or the default action). A signal that was sent (kill, abort,
  // a trap instruction, which does not run again) is sent again.
  if (info == nullptr || info->si_code <= 0 || signal == SIGTRAP || signal == SIGABRT) ::raise(signal);
}

template <std::size_t N>
void copyInto(char (&into)[N], std::string_view text) {
  const std::size_t length = std::min(text.size(), N - 1);
  std::memcpy(into, text.data(), length);
  into[length] = '\0';
}

}  // namespace

std::optional<std::filesystem::path> defaultFolder() { return Folders::dataFile("crashes"); }

bool isReportName(std::string_view name) { return name.size() > 6 && name.ends_with(".crash"); }

void install(std::string_view program, std::string_view version, std::optional<std::filesystem::path> folder) {
  // Once a process: a second handler over the first would hand each crash back to itself.
  static std::atomic<bool> installed{false};
  if (installed.exchange(true)) return;

  // 1. No dump: whatever memory holds, no core file or core handler ever sees it.
  ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);

  // 2. What the handler writes, worked out now.
  copyInto(prepared.program, program.empty() ? std::string_view("Vornacle") : program);
  copyInto(prepared.version, version);
  if (folder && folder->is_absolute()) {
    const std::string whole = folder->lexically_normal().string();
    // A path too long for the handler's buffer writes no report rather than a cut one.
    if (whole.size() < sizeof prepared.folder) copyInto(prepared.folder, whole);
  }
  const int log = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (log >= 0) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, "/dev/log", sizeof address.sun_path - 1);
    if (::connect(log, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
      prepared.log = log;
    } else {
      ::close(log);
    }
  }
  // The unwinder's library is loaded by its first use, which must not be in the handler.
  void* frames[2];
  ::backtrace(frames, 2);

  // 3. A stack of its own for the main thread's handler, unless the thread has one.
  stack_t current{};
  if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) != 0) {
    stack_t own{};
    own.ss_sp = alternateStack;
    own.ss_size = sizeof alternateStack;
    ::sigaltstack(&own, nullptr);
  }

  // 4. The handler, before whichever was there.
  struct sigaction action {};
  action.sa_sigaction = onCrash;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < kFatal.size(); ++i) ::sigaction(kFatal[i].signal, &action, &prepared.previous[i]);
}

}  // namespace qx::CrashGuard
