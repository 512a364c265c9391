#include "Records/PriceWant.h"

#include <functional>

namespace {

std::size_t mix(std::size_t seed, std::size_t value) {
  return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

}  // namespace

std::size_t std::hash<qx::PriceWant>::operator()(const qx::PriceWant& want) const noexcept {
  std::size_t seed = std::hash<qx::AssetID>{}(want.asset);
  seed = mix(seed, std::hash<double>{}(want.at));
  seed = mix(seed, want.txID ? 1 : 0);
  if (want.txID) seed = mix(seed, std::hash<std::string>{}(*want.txID));
  seed = mix(seed, want.block ? 1 : 0);
  if (want.block) seed = mix(seed, std::hash<std::int64_t>{}(*want.block));
  return mix(seed, want.received ? 1 : 0);
}
