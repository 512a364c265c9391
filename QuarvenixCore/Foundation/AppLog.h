#pragma once

#include <string>
#include <string_view>

#include "Platform/SystemLog.h"

namespace qx::AppLog {

/// The program's subsystem in the system log: its identifier, or "app.quarvenix" when it
/// has none. Worked out once, on first use.
const std::string& subsystem();

/// A channel of the system log for one area (category) of the system. Every line is
/// redacted before it is written, so no address, key or amount reaches the log.
class Logger {
 public:
  Logger(std::string category, SystemLog& log) : category_(std::move(category)), log_(&log) {}

  const std::string& category() const { return category_; }
  void debug(std::string_view message) const { write(LogLevel::debug, message); }
  void info(std::string_view message) const { write(LogLevel::info, message); }
  void notice(std::string_view message) const { write(LogLevel::notice, message); }
  void error(std::string_view message) const { write(LogLevel::error, message); }
  void fault(std::string_view message) const { write(LogLevel::fault, message); }

 private:
  void write(LogLevel level, std::string_view message) const;

  std::string category_;
  SystemLog* log_;
};

/// The channel of `category` under `subsystem()`.
Logger logger(std::string category, SystemLog& log = SystemLog::system());

}  // namespace qx::AppLog
