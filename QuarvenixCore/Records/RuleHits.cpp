/*
 * Fills, empties and compares the compact hit lists; both constructors go through push_back, so
 * each hit gets its mark there.
 */
#include "Records/RuleHits.h"

#include <algorithm>

namespace qx {

RuleHits::RuleHits(std::initializer_list<value_type> hits) {
  reserve(hits.size());
  for (const value_type& hit : hits) push_back(hit);
}

RuleHits::RuleHits(const std::vector<value_type>& hits) {
  reserve(hits.size());
  for (const value_type& hit : hits) push_back(hit);
}

void RuleHits::clear() {
  trips_.clear();
  marks_.clear();
  effects_.clear();
  uniform_ = Mark::none;
}

void RuleHits::addMarked(const RoundTrip* trip, Mark mark) {
  // Every earlier hit shared uniform_, so each gets it written out here, before trips_ grows.
  if (marks_.empty()) marks_.assign(trips_.size(), uniform_);
  marks_.push_back(mark);
  trips_.push_back(trip);
}

bool operator==(const RuleHits& a, const RuleHits& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

}  // namespace qx
