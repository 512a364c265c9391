/*
 * Averages the returns of the passes filed under one rule; the minimum count also keeps the
 * division away from zero.
 */
#include "PreTrade/PassBook.h"

namespace qx {

std::optional<PassBook::FreeTest> PassBook::freeTest(const std::string& ruleID) const {
  const auto found = freeTests.find(ruleID);
  if (found == freeTests.end() || found->second.size() < minFree) return std::nullopt;
  double sum = 0;
  for (const PricedLook& priced : found->second) sum += priced.ret;
  const auto count = static_cast<std::int64_t>(found->second.size());
  return FreeTest{count, sum / static_cast<double>(count)};
}

}  // namespace qx
