/*
 * Hashes a key from time, seq and sub in turn, folding -0 into 0 so equal keys hash alike.
 */
#include "Records/CapitalFlows.h"

std::size_t std::hash<qx::CapitalFlows::Key>::operator()(const qx::CapitalFlows::Key& key) const noexcept {
  std::size_t seed = qx::hashDouble(key.time);
  for (std::int64_t part : {key.seq, key.sub})
    seed ^= std::hash<std::int64_t>{}(part) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
  return seed;
}
