#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Foundation/Date.h"
#include "Sync/HLC.h"
#include "Sync/SyncItem.h"

namespace qx {

/// One device's last-writer-wins key/value log: the newest item of every key it has seen
/// (deleted keys keep their tombstone for good), its latest clock stamp and its own node.
/// Whichever device wrote a key last, both keep that item once they have exchanged items.
///
/// Secret keys ("key/...") are synced like any other key but never belong in the log's
/// file; `splittingSecrets` gives the part that may be written there.
///
/// A value: its owner serialises every call (on this system, the phone-pairing controller
/// on the main thread).
struct SyncLog {
  static constexpr std::string_view secretPrefix = "key/";

  std::map<std::string, SyncItem> items{};
  std::optional<HLC> clock{};
  std::string node{};

  SyncLog() = default;
  explicit SyncLog(std::string node) : node(std::move(node)) {}

  /// Stamps and stores `value` (none: a deletion) under `key`, also when it is unchanged.
  /// Throws ClockError for a time that has no stamp; nothing changes then.
  SyncItem set(const std::string& key, std::optional<SyncItem::Bytes> value, Date now);
  /// Keeps, per key, the received item when its stamp is larger than the held one's, and
  /// moves the clock past every received stamp; items stamped more than a day ahead of
  /// `now` are dropped whole. Returns the keys whose value changed, in processing order.
  /// Throws ClockError for a time that has no stamp; nothing changes then.
  std::vector<std::string> merge(const std::vector<SyncItem>& received, Date now);
  /// The items stamped after `after` (all without one), tombstones included, oldest first.
  std::vector<SyncItem> since(const std::optional<HLC>& after) const;
  /// The value of a live key; none when the key is missing or deleted.
  std::optional<SyncItem::Bytes> value(const std::string& key) const;
  /// The live keys that begin with `prefix`, sorted.
  std::vector<std::string> keys(std::string_view prefix) const;

  static bool isSecretKey(std::string_view key);

  struct Split;
  /// This log without its secret items, and those items by key; the log is not changed.
  Split splittingSecrets() const;
  /// Puts back the "key/" entries of `secrets` that are newer than what the log holds (the
  /// clock follows the largest stamp put back); other keys are ignored.
  void restoreSecrets(const std::map<std::string, SyncItem>& secrets);

  friend bool operator==(const SyncLog&, const SyncLog&) = default;
};

struct SyncLog::Split {
  SyncLog publicLog{};
  std::map<std::string, SyncItem> secrets{};
};

/// {"items": {<key>: SyncItem, ...}, "clock": HLC (written only when set; missing or null
/// reads as none), "node": text}. Reading fails whole on any malformed item, also one whose
/// "key" is not the name it stands under. Throws DecodingError.
void to_json(nlohmann::json& j, const SyncLog& log);
void from_json(const nlohmann::json& j, SyncLog& log);

/// The object of items by key that stands under "items" (and in the secret store): the
/// same shape, the same reading rules.
nlohmann::json itemsJSON(const std::map<std::string, SyncItem>& items);
std::map<std::string, SyncItem> itemsFromJSON(const nlohmann::json& j);

}  // namespace qx
