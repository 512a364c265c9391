#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Date.h"
#include "Foundation/ProblemLog.h"

namespace qx {

/// The plain text the trader sends when something goes wrong: the program's version and
/// system, the state of its main settings, a few counts, the kept problems and the crash
/// reports found.
struct ProblemReport {
  struct Setting {
    std::string name;
    bool on = false;
    bool operator==(const Setting&) const = default;
  };
  struct Count {
    std::string name;
    std::int64_t value = 0;
    bool operator==(const Count&) const = default;
  };
  struct Crash {
    std::string name;  ///< the crash report's file name
    Date at = 0;
    bool operator==(const Crash&) const = default;
  };

  /// The number of newest problems a report shows.
  static constexpr std::size_t shownProblems = 30;

  std::string app;     ///< the version text, shown after the product name
  std::string system;  ///< one line on the operating system and machine
  std::vector<Setting> settings;
  std::vector<Count> counts;
  std::vector<ProblemLog::Entry> problems;  ///< oldest first
  std::vector<Crash> crashes;

  ProblemReport(std::string app, std::string system) : app(std::move(app)), system(std::move(system)) {}
  bool operator==(const ProblemReport&) const = default;

  /// The report text; always ends with a line break.
  std::string details(Date now) const;

  /// The message body: the trader's own words (or "(not written)") and the details.
  static std::string message(std::string_view what, std::string_view details);
};

}  // namespace qx
