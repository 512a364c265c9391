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

/// While one is alive, what goes to `SystemLog::system()` goes to `log` instead of syslog:
/// for tests that read what a part of the system logs through the default channel. Captures
/// nest (the newest wins, and its end brings back the one before); without any, lines go to
/// syslog as always.
class SystemLogCapture {
 public:
  explicit SystemLogCapture(SystemLog& log);
  ~SystemLogCapture();
  SystemLogCapture(const SystemLogCapture&) = delete;
  SystemLogCapture& operator=(const SystemLogCapture&) = delete;

 private:
  SystemLog* previous_;
};

}  // namespace qx
