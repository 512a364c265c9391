/*
 * Keeps the newest item per key and moves the log in and out of JSON. Local writes and received
 * items both advance the one clock, which later stamps are built from. Merging and restoring share
 * one rule: an incoming item replaces the held one only when its stamp is strictly larger. Secrets
 * can be split off before writing and put back after reading.
 */
#include "Sync/SyncLog.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "Foundation/DecodingError.h"
#include "Foundation/JsonCoding.h"

namespace qx {

SyncItem SyncLog::set(const std::string& key, std::optional<SyncItem::Bytes> value, Date now) {
  // The stamp is made before any member is touched, so a refused time leaves clock and items
  // alone.
  HLC stamp = HLC::next(clock, now, node);
  clock = stamp;
  SyncItem item{key, std::move(value), std::move(stamp)};
  items.insert_or_assign(key, item);
  return item;
}

std::vector<std::string> SyncLog::merge(const std::vector<SyncItem>& received, Date now) {
  // The limit is worked out first, so a time without one refuses the whole merge before
  // anything moves.
  const std::int64_t limit = HLC::physicalMillis(now + 86'400.0);
  std::vector<std::string> changed;
  if (received.empty()) return changed;
  for (const SyncItem& item : received) {
    // A stamp far ahead would drag this clock (and every later stamp of this device) along.
    if (item.stamp.wall > limit) continue;
    // The clock moves even for an item that loses below, so the next local change is stamped after
    // everything accepted here.
    clock = HLC::receive(item.stamp, clock, now, node);
    auto held = items.find(item.key);
    // An equal stamp keeps the held item, so receiving the same batch twice stores and reports
    // nothing the second time.
    if (held != items.end() && !(held->second.stamp < item.stamp)) continue;
    const std::optional<SyncItem::Bytes> old = held != items.end() ? held->second.value : std::nullopt;
    // A tombstone for an unknown key compares none with none: it is stored but not reported as a
    // change.
    if (old != item.value) changed.push_back(item.key);
    items.insert_or_assign(item.key, item);
  }
  return changed;
}

std::vector<SyncItem> SyncLog::since(const std::optional<HLC>& after) const {
  std::vector<SyncItem> out;
  for (const auto& [key, item] : items)
    if (!after || *after < item.stamp) out.push_back(item);
  // The map yields items in key order and the sort is stable, so equal stamps stay in key order.
  std::stable_sort(out.begin(), out.end(), [](const SyncItem& a, const SyncItem& b) { return a.stamp < b.stamp; });
  return out;
}

std::optional<SyncItem::Bytes> SyncLog::value(const std::string& key) const {
  auto found = items.find(key);
  if (found == items.end()) return std::nullopt;
  return found->second.value;
}

std::vector<std::string> SyncLog::keys(std::string_view prefix) const {
  std::vector<std::string> out;
  // Keys sharing a prefix lie side by side in the map: among "day/1", "key/a" and "note/x", the
  // prefix "key/" starts at "key/a" and stops at "note/x".
  for (auto it = items.lower_bound(std::string(prefix)); it != items.end() && it->first.starts_with(prefix); ++it)
    if (it->second.value) out.push_back(it->first);
  return out;
}

bool SyncLog::isSecretKey(std::string_view key) { return key.starts_with(secretPrefix); }

SyncLog::Split SyncLog::splittingSecrets() const {
  Split out{SyncLog(node), {}};
  // The public part keeps the full clock, even when a secret item set it, so stamps do not fall
  // back after a reload.
  out.publicLog.clock = clock;
  for (const auto& [key, item] : items) {
    if (isSecretKey(key)) out.secrets.emplace(key, item);
    else out.publicLog.items.emplace(key, item);
  }
  return out;
}

void SyncLog::restoreSecrets(const std::map<std::string, SyncItem>& secrets) {
  for (const auto& [key, item] : secrets) {
    if (!isSecretKey(key)) continue;
    auto held = items.find(key);
    if (held != items.end() && !(held->second.stamp < item.stamp)) continue;
    SyncItem stored = item;
    // The name in the map decides the key, so the stored item always agrees with its place in the
    // log.
    stored.key = key;
    items.insert_or_assign(key, stored);
    if (!clock || *clock < stored.stamp) clock = stored.stamp;
  }
}

nlohmann::json itemsJSON(const std::map<std::string, SyncItem>& items) {
  nlohmann::json out = nlohmann::json::object();
  for (const auto& [key, item] : items) out[key] = item;
  return out;
}

std::map<std::string, SyncItem> itemsFromJSON(const nlohmann::json& j) {
  json_coding::requireObject(j, "items");
  std::map<std::string, SyncItem> out;
  for (const auto& [name, element] : j.items()) {
    // One element that fails to read throws out of the loop, so the caller never gets a partial
    // map.
    auto item = element.get<SyncItem>();
    // A member under another key's name would be applied to the wrong setting.
    if (item.key != name)
      throw DecodingError(DecodingError::Case::dataCorrupted, "The item under \"" + name + "\" is for another key.");
    out.emplace(name, std::move(item));
  }
  return out;
}

void to_json(nlohmann::json& j, const SyncLog& log) {
  nlohmann::json out{{"items", itemsJSON(log.items)}, {"node", log.node}};
  if (log.clock) out["clock"] = *log.clock;
  j = std::move(out);
}

void from_json(const nlohmann::json& j, SyncLog& log) {
  SyncLog out(json_coding::text(j, "node"));
  out.items = itemsFromJSON(json_coding::member(j, "items"));
  if (const auto* clock = json_coding::optionalMember(j, "clock")) out.clock = clock->get<HLC>();
  log = std::move(out);
}

}  // namespace qx
