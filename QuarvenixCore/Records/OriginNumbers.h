#pragma once

#include <cstddef>
#include <unordered_map>
#include <vector>

#include "Records/Origin.h"

namespace qx {

/// Origins numbered in the order they are first met, equal origins under one number. A
/// trader's trades come from a handful of origins, so they are told apart by comparing them
/// while they are few and by a hash once they are many; a text made per origin (its key) is
/// then made once per number rather than once per trade.
class OriginNumbers {
 public:
  std::size_t number(const Origin& origin) {
    if (distinct_.size() <= kFew) {
      for (std::size_t d = 0; d < distinct_.size(); ++d)
        if (*distinct_[d] == origin) return d;
      distinct_.push_back(&origin);
      if (distinct_.size() > kFew)
        for (std::size_t d = 0; d < distinct_.size(); ++d) many_.emplace(*distinct_[d], d);
      return distinct_.size() - 1;
    }
    const auto [found, added] = many_.try_emplace(origin, distinct_.size());
    if (added) distinct_.push_back(&origin);
    return found->second;
  }

  /// The first origin met of each number, at its number: pointers into what was numbered.
  const std::vector<const Origin*>& distinct() const { return distinct_; }

 private:
  static constexpr std::size_t kFew = 16;
  std::vector<const Origin*> distinct_;
  std::unordered_map<Origin, std::size_t> many_;
};

}  // namespace qx
