/*
 * Passes each message through redaction and on to the system log the logger points to, which must
 * outlive it, since only a pointer is kept.
 */
#include "Foundation/AppLog.h"

#include "Foundation/Redaction.h"
#include "Platform/Bundle.h"

namespace qx::AppLog {

const std::string& subsystem() {
  static const std::string name = Bundle::identifier().value_or("app.quarvenix");
  return name;
}

void Logger::write(LogLevel level, std::string_view message) const {
  log_->write(level, subsystem(), category_, Redact::text(message));
}

Logger logger(std::string category, SystemLog& log) { return Logger(std::move(category), log); }

}  // namespace qx::AppLog
