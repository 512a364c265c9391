/*
 * Classifies a transaction by the signs of its net changes and hashes the whole record. `shape`
 * does the counting and points into `net`; `kind` builds on it and copies the assets out, so the
 * rules for a pattern live in one place.
 */
#include "Foundation/HashCombine.h"
#include "Records/TxActivity.h"

#include <functional>

namespace qx {

TxActivity::Shape TxActivity::shape() const {
  const std::pair<AssetID, double>* out = nullptr;
  const std::pair<AssetID, double>* in = nullptr;
  int outs = 0;
  int ins = 0;
  // With -2 of one asset and +500 of another, `outs` and `ins` are both 1: a swap. A further -0.1
  // of a third makes `outs` 2, hence complex. The pointers keep the last entry seen on each side,
  // which is why they are returned only where that side's count is 1.
  for (const auto& entry : net) {
    if (entry.second < 0) {
      ++outs;
      out = &entry;
    } else if (entry.second > 0) {
      ++ins;
      in = &entry;
    }
  }
  using Pattern = Shape::Pattern;
  if (outs == 1 && ins == 1) return {Pattern::swap, out, in};
  if (outs == 1 && ins == 0) return {Pattern::sent, out, nullptr};
  if (outs == 0 && ins == 1) return {Pattern::received, nullptr, in};
  if (outs == 0 && ins == 0) return {Pattern::none, nullptr, nullptr};
  return {Pattern::complex, nullptr, nullptr};
}

TxActivity::Kind TxActivity::kind() const {
  const Shape legs = shape();
  switch (legs.pattern) {
    case Shape::Pattern::swap:
      // Outgoing entries are negative in `net`; the sign is turned so that -2 is reported as a
      // quantity of 2.
      return Swap{legs.out->first, -legs.out->second, legs.in->first, legs.in->second};
    case Shape::Pattern::sent:
      return Sent{legs.out->first, -legs.out->second};
    case Shape::Pattern::received:
      return Received{legs.in->first, legs.in->second};
    case Shape::Pattern::none:
      return None{};
    case Shape::Pattern::complex:
      break;
  }
  return Complex{};
}

}  // namespace qx

namespace {

}  // namespace

std::size_t std::hash<qx::TxActivity>::operator()(const qx::TxActivity& activity) const noexcept {
  // Equal activities hash alike; the identifying fields and the net changes are enough to
  // spread the rest.
  std::size_t seed = activity.network.idHash();
  seed = qx::hashCombine(seed, std::hash<std::string>{}(activity.txID));
  seed = qx::hashCombine(seed, std::hash<double>{}(activity.time));
  seed = qx::hashCombine(seed, std::hash<bool>{}(activity.initiatedByUser));
  seed = qx::hashCombine(seed, std::hash<double>{}(activity.fee));
  for (const auto& [asset, qty] : activity.net) {
    seed = qx::hashCombine(seed, std::hash<qx::AssetID>{}(asset));
    seed = qx::hashCombine(seed, std::hash<double>{}(qty));
  }
  return seed;
}
