#pragma once

#include <optional>
#include <string>

namespace qx {

/// Whether a source can read a network now, and a sentence for the trader saying why not
/// (or a remark on a source that is available).
struct SourceStatus {
  bool available = false;
  std::optional<std::string> note;

  bool operator==(const SourceStatus&) const = default;
};

}  // namespace qx
