/*
 * Keeps secrets in a map keyed by service, account and optional group, behind one mutex that each
 * public method holds for its whole run. The two refusal flags gate the store's own operations but
 * not the inspection calls, so a test can refuse access and still see what is held.
 */
#include "Platform/SecretStoreMemory.h"

#include <vector>

namespace qx {

SecretLookup SecretStoreMemory::lookup(const SecretQuery& query) {
  std::lock_guard lock(mutex_);
  // Refusal is decided before the search, so a refused read of a missing item reports
  // inaccessible, not absent.
  if (refuseReads_ || !canAddress(query)) return {std::nullopt, false};
  auto it = items_.find(key(query));
  if (it == items_.end()) return {std::nullopt, true};
  return {it->second.bytes, true};
}

bool SecretStoreMemory::replace(const SecretQuery& query, std::string_view bytes, SecretAccessibility accessibility) {
  std::lock_guard lock(mutex_);
  if (refuseWrites_ || !canAddress(query)) return false;
  items_[key(query)] = Item{std::string(bytes), accessibility};
  return true;
}

bool SecretStoreMemory::remove(const SecretQuery& query) {
  std::lock_guard lock(mutex_);
  if (refuseWrites_ || !canAddress(query)) return false;
  // Erasing an absent key does nothing, so that case also returns true.
  items_.erase(key(query));
  return true;
}

void SecretStoreMemory::refuseReads(bool refuse) {
  std::lock_guard lock(mutex_);
  refuseReads_ = refuse;
}

void SecretStoreMemory::refuseWrites(bool refuse) {
  std::lock_guard lock(mutex_);
  refuseWrites_ = refuse;
}

std::optional<SecretStoreMemory::Item> SecretStoreMemory::item(const SecretQuery& query) const {
  std::lock_guard lock(mutex_);
  auto it = items_.find(key(query));
  if (it == items_.end()) return std::nullopt;
  return it->second;
}

std::vector<SecretQuery> SecretStoreMemory::queries() const {
  std::lock_guard lock(mutex_);
  std::vector<SecretQuery> out;
  // Addresses come in key order, an ungrouped item before the grouped ones of its account.
  for (const auto& [k, item] : items_) out.push_back({std::get<0>(k), std::get<1>(k), std::get<2>(k)});
  return out;
}

}  // namespace qx
