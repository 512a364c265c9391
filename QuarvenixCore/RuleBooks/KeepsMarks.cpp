/*
 * Reduces a book's closed trips to short hashed keys, each with the amount the active rules would
 * change.
 */
#include "RuleBooks/KeepsMarks.h"

#include <algorithm>
#include <cstdint>

#include "Foundation/Stats.h"

namespace qx {

std::string markKey(std::string_view tripID) {
  static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::uint64_t value = Stats::seed(tripID);
  std::string out;
  // Digits come out lowest first, hence the reversal: 72 yields 0, then 2, and becomes "20". The
  // do loop gives "0" for zero.
  do {
    out.push_back(digits[value % 36]);
    value /= 36;
  } while (value > 0);
  std::reverse(out.begin(), out.end());
  return out;
}

KeepsMark keepsMark(const RuleBook& book, const RuleBook::RuleIDs& on) {
  const auto withRules = book.withRules(on);
  KeepsMark mark;
  for (const auto& trip : book.closed) {
    const std::string id = trip.id();
    const std::string key = markKey(id);
    const double actual = trip.realizedPnL();
    auto found = withRules.find(id);
    mark.keeps.emplace(key, (found != withRules.end() ? found->second : actual) - actual);
    if (!trip.path) mark.noPath.insert(key);
  }
  return mark;
}

}  // namespace qx
