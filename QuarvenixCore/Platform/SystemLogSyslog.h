#pragma once

#include "Platform/SystemLog.h"

namespace qx {

/// Writes to syslog(3) with the ident "app.quarvenix" and the user facility. A line reads
/// "<category>: <message>", prefixed by "[<subsystem>] " when the subsystem is not the
/// ident itself (a test build or another program of the family).
class SystemLogSyslog final : public SystemLog {
 public:
  SystemLogSyslog();
  void write(LogLevel level, std::string_view subsystem, std::string_view category, std::string_view message) override;
};

}  // namespace qx
