#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "Foundation/ProblemLog.h"
#include "Unwind/UnwindRecords.h"

namespace qx {

/// The one file of the vault positions armed for an automatic exit and of the exits made.
/// Keeps nothing in memory: every operation reads the whole file, every change writes it
/// whole and atomically under the store's lock. A file that is there but cannot be read is
/// set aside (and noted as a problem) before anything is written, so armed positions are
/// never silently lost with it; a change that cannot be encoded writes nothing.
class UnwindBook {
 public:
  struct File {
    std::vector<ArmedPosition> armed;  ///< oldest first, at most Unwind::most
    std::vector<UnwindResult> results; ///< oldest first, at most 50, one per position
    bool operator==(const File&) const = default;
  };
  static constexpr std::size_t mostResults = 50;

  explicit UnwindBook(std::optional<std::filesystem::path> url = defaultURL(), const ProblemLog* problems = nullptr);
  /// "Quarvenix/firewall/unwind-v1.json" under the data folder.
  static std::optional<std::filesystem::path> defaultURL();

  const std::optional<std::filesystem::path>& url() const { return url_; }

  /// The content; empty without a location, without a file, or for a file that does not read.
  File read() const;
  void write(const File& file) const;
  /// Adds the position at the end in place of any armed for the same vault and token; keeps
  /// the newest `Unwind::most`.
  void arm(const ArmedPosition& position) const;
  /// Replaces the first armed position with its id, in place.
  void update(const ArmedPosition& position) const;
  /// Like `update`, but takes only the peak and the entry from `position`, over the file's
  /// own version of it: lines saved meanwhile (a veto, a re-arm) stay.
  void updateReading(const ArmedPosition& position) const;
  /// Stores the result in place of the position's earlier one, keeps the newest 50, and
  /// disarms the position when its sale landed or the vault held none.
  void record(const UnwindResult& result) const;

  static File decode(const std::string& text);
  /// Pretty-printed, sorted keys, ISO 8601 dates with whole seconds. Throws EncodingError.
  static std::string encode(const File& file);

 private:
  template <class Change>
  void change(Change&& change) const;

  std::optional<std::filesystem::path> url_;
  const ProblemLog* problems_;
};

void to_json(nlohmann::json& j, const UnwindBook::File& file);
void from_json(const nlohmann::json& j, UnwindBook::File& file);

}  // namespace qx
