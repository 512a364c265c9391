#include "Platform/SystemLogSyslog.h"

#include <syslog.h>

#include <string>

namespace qx {
namespace {

constexpr const char* kIdent = "app.quarvenix";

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

}  // namespace qx
