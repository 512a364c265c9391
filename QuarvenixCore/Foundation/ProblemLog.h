#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Foundation/Date.h"
#include "Platform/SystemLog.h"

namespace qx {

/// The short persistent list of problems the program met, which the trader can send with
/// a problem report. Every message is redacted when it is recorded, before it reaches the
/// system log or the file. A log without a location is inert.
///
/// The file is a compact JSON array of {"at", "area", "message"} objects, oldest first,
/// "at" counting seconds since 2001-01-01 00:00:00 UTC and "/" written as "\/". It is
/// read entry by entry: an entry that does not decode costs only itself. A record that
/// finds the file unreadable, or any entry in it undecodable, first sets the file aside
/// beside it ("problems.json.unreadable", then "-2", "-3", ...) and says so in the system
/// log, then writes the entries it could read and the new one.
///
/// The application and its satellites may record at once: a record holds an exclusive
/// flock on "<file>.lock" in the same folder while it reads and rewrites the file.
class ProblemLog {
 public:
  struct Entry {
    Date at = 0;
    std::string area;
    std::string message;
    bool operator==(const Entry&) const = default;
  };

  /// The number of entries kept.
  static constexpr std::size_t limit = 100;

  explicit ProblemLog(std::optional<std::filesystem::path> url, SystemLog& log = SystemLog::system())
      : url_(std::move(url)), log_(&log) {}

  /// "Quarvenix/problems.json" under $XDG_DATA_HOME (or ~/.local/share); none when neither
  /// can be found.
  static std::optional<std::filesystem::path> defaultLocation();

  const std::optional<std::filesystem::path>& url() const { return url_; }

  /// Records one problem. Never fails: a file that cannot be written, or that cannot be
  /// read and set aside, is reported to the system log (and then left as it is), whose
  /// line for the problem itself is written first.
  void record(std::string_view area, std::string_view message, Date at) const;
  /// The kept entries that decode, oldest first; empty when there is no file or it cannot
  /// be read or is no list.
  std::vector<Entry> entries() const;
  /// Deletes the file; failures (also a missing file) are ignored.
  void clear() const;

 private:
  std::optional<std::filesystem::path> url_;
  SystemLog* log_;
};

/// What a problem file's text holds.
struct DecodedProblems {
  std::vector<ProblemLog::Entry> entries;  ///< the entries that decode, in file order
  std::size_t undecodable = 0;             ///< entries of the list that do not decode
  bool isList = false;                     ///< false when the text is no JSON array at all

  bool damaged() const { return !isList || undecodable > 0; }
};

/// The file form of a list of entries, and its reading, entry by entry.
std::string encodeProblemEntries(const std::vector<ProblemLog::Entry>& entries);
DecodedProblems decodeProblemEntries(std::string_view text);

void to_json(nlohmann::json& json, const ProblemLog::Entry& entry);
void from_json(const nlohmann::json& json, ProblemLog::Entry& entry);

}  // namespace qx

template <>
struct std::hash<qx::ProblemLog::Entry> {
  std::size_t operator()(const qx::ProblemLog::Entry& e) const noexcept {
    std::size_t h = std::hash<double>{}(e.at);
    h ^= std::hash<std::string>{}(e.area) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    h ^= std::hash<std::string>{}(e.message) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
  }
};
