#pragma once

#include <cstddef>

namespace qx {

/// Folds the hash of one more field into `seed` (the boost::hash_combine mix), for the
/// std::hash specialisations of records keyed by several fields.
constexpr std::size_t hashCombine(std::size_t seed, std::size_t value) {
  return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

}  // namespace qx
