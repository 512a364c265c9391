#include "Platform/SystemLogSyslog.h"

#include <syslog.h>

#include <atomic>
#include <mutex>
#include <string>

namespace qx {
namespace {

constexpr const char* kIdent = "app.quarvenix";

/// Where `system()` sends its lines instead of syslog; none in a running program. The lock
/// keeps a capture from ending while a line is on its way to it.
std::atomic<SystemLog*> captured{nullptr};
std::mutex& captureLock() {
  static std::mutex lock;
  return lock;
}

int priority(LogLevel level) {
  switch (level) {
    case LogLevel::debug: return LOG_DEBUG;
    case LogLevel::info: return LOG_INFO;
    case LogLevel::notice: return LOG_NOTICE;
    case LogLevel::error: return LOG_ERR;
    case LogLevel::fault: return LOG_CRIT;
  }
  return LOG_ERR;
}

}  // namespace

SystemLogSyslog::SystemLogSyslog() { ::openlog(kIdent, LOG_PID, LOG_USER); }

void SystemLogSyslog::write(LogLevel level, std::string_view subsystem, std::string_view category,
                            std::string_view message) {
  if (captured.load() != nullptr) {
    std::lock_guard lock(captureLock());
    if (SystemLog* log = captured.load()) return log->write(level, subsystem, category, message);
  }
  std::string line;
  if (subsystem != kIdent) {
    line += '[';
    line += subsystem;
    line += "] ";
  }
  line += category;
  line += ": ";
  line += message;
  // The line goes in as an argument, never as the format.
  ::syslog(priority(level), "%s", line.c_str());
}

SystemLog& SystemLog::system() {
  static SystemLogSyslog log;
  return log;
}

SystemLogCapture::SystemLogCapture(SystemLog& log) {
  std::lock_guard lock(captureLock());
  previous_ = captured.exchange(&log);
}

SystemLogCapture::~SystemLogCapture() {
  std::lock_guard lock(captureLock());
  captured.store(previous_);
}

}  // namespace qx
