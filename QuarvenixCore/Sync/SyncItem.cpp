/*
 * Converts a sync item to and from JSON and hashes it. Both conversions build a local result and
 * move it over the target as their last step, so a throw part-way leaves the target as it was.
 */
#include "Sync/SyncItem.h"

#include <cstdint>
#include <span>

#include <nlohmann/json.hpp>

#include "Foundation/Base64.h"
#include "Foundation/DecodingError.h"
#include "Foundation/HashCombine.h"
#include "Foundation/JsonCoding.h"

namespace qx {

void to_json(nlohmann::json& j, const SyncItem& item) {
  nlohmann::json out{{"key", item.key}, {"stamp", item.stamp}};
  // A present but empty value is still written, as an empty string; only a deletion leaves the
  // member out, so the two stay apart on the other side.
  if (item.value) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(item.value->data());
    out["value"] = base64Encode(std::span<const std::uint8_t>(bytes, item.value->size()));
  }
  j = std::move(out);
}

void from_json(const nlohmann::json& j, SyncItem& item) {
  SyncItem out;
  out.key = json_coding::text(j, "key");
  if (const auto* value = json_coding::optionalMember(j, "value")) {
    auto bytes = base64Decode(json_coding::toText(*value, "value"));
    if (!bytes) throw DecodingError(DecodingError::Case::dataCorrupted, "\"value\" is not valid Base64.");
    out.value = SyncItem::Bytes(bytes->begin(), bytes->end());
  }
  out.stamp = json_coding::member(j, "stamp").get<HLC>();
  item = std::move(out);
}

}  // namespace qx

std::size_t std::hash<qx::SyncItem>::operator()(const qx::SyncItem& item) const noexcept {
  std::size_t seed = std::hash<std::string>{}(item.key);
  seed = qx::hashCombine(seed, item.value ? std::hash<std::string>{}(*item.value) : 0x5bd1e995u);
  // Mixes in presence on its own, so a value whose hash happens to equal the constant above still
  // feeds different input than an absent one.
  seed = qx::hashCombine(seed, item.value.has_value());
  seed = qx::hashCombine(seed, std::hash<qx::HLC>{}(item.stamp));
  return seed;
}
