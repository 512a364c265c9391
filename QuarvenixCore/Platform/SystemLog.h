#pragma once

#include <string_view>

namespace qx {

/// How serious a system-log line is.
enum class LogLevel { debug, info, notice, error, fault };

/// The system log: lines tagged with the writing program's subsystem and an area
/// (category). Implementations must treat every text as data, never as a format.
class SystemLog {
 public:
  virtual ~SystemLog() = default;
  virtual void write(LogLevel level, std::string_view subsystem, std::string_view category, std::string_view message) = 0;

  /// syslog(3) under the ident "app.quarvenix"; each line starts with the category.
  static SystemLog& system();
};

}  // namespace qx
