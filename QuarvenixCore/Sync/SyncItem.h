#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "Sync/HLC.h"

namespace qx {

/// One synced key with the bytes of its value and the stamp of the change; no value marks
/// the key as deleted (a tombstone, which wins and travels like any other change).
struct SyncItem {
  /// The value's bytes, held as the bytes of a string (any bytes, not only text).
  using Bytes = std::string;

  std::string key{};
  std::optional<Bytes> value{};
  HLC stamp{};

  /// An absent value never equals a present one, also an empty one.
  friend bool operator==(const SyncItem&, const SyncItem&) = default;
};

/// {"key": text, "value": padded standard Base64 (written only when present; missing or
/// null reads as absent), "stamp": the HLC object}; other keys ignored. Throws
/// DecodingError, also for "value" that is not valid Base64.
void to_json(nlohmann::json& j, const SyncItem& item);
void from_json(const nlohmann::json& j, SyncItem& item);

}  // namespace qx

template <>
struct std::hash<qx::SyncItem> {
  std::size_t operator()(const qx::SyncItem& item) const noexcept;
};
