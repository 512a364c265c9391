/*
 * Reduces a review and its rule book to marks that can be compared later, and works out what
 * changed since such a mark. `ruleMark` describes a rule for both the stored mark and
 * `RuleChange::build`, so the two sides of the comparison are made alike. `SinceLast::build` picks
 * the trades that closed after the mark's last one, and `countBroken` then tests those trades
 * against the book.
 */
#include "Trades/ReviewMarks.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "RuleBooks/KeepsMarks.h"

namespace qx {
namespace ReviewKey {

// Networks are sorted by `order()` and the finished wallet keys as text, so listing the wallets
// differently gives the same key. Wallet B on y and x (x ordered first) and wallet A on x give
// "A:x,B:x+y", with "|native" appended when the flag is set.
std::string walletsKey(const std::vector<Wallet>& wallets, bool nativeIsPosition) {
  std::vector<std::string> keys;
  keys.reserve(wallets.size());
  for (const auto& wallet : wallets) {
    std::vector<Network> networks = wallet.networks;
    std::stable_sort(networks.begin(), networks.end(),
                     [](const Network& a, const Network& b) { return a.order() < b.order(); });
    std::string key = wallet.address + ":";
    for (std::size_t i = 0; i < networks.size(); ++i) key += (i > 0 ? "+" : "") + networks[i].id();
    keys.push_back(std::move(key));
  }
  std::sort(keys.begin(), keys.end());
  std::string out;
  for (std::size_t i = 0; i < keys.size(); ++i) out += (i > 0 ? "," : "") + keys[i];
  if (nativeIsPosition) out += "|native";
  return out;
}

std::string of(const std::vector<Wallet>& wallets, const LedgerPolicy& policy) {
  return walletsKey(wallets, policy.nativeIsPosition);
}

std::string alerts(const std::vector<Wallet>& wallets, const Review& review) {
  return walletsKey(wallets, review.policy.nativeIsPosition) + (review.firstLook ? "|first look" : "");
}

}  // namespace ReviewKey

ReviewMark reviewMark(const Review& review) {
  ReviewMark mark;
  mark.date = review.generatedAt;
  // Reading `*trip.closedAt` relies on `isScored()` being true only for closed trips.
  for (const auto& trip : review.trips)
    if (trip.isScored() && (!mark.lastClosed || *trip.closedAt > *mark.lastClosed)) mark.lastClosed = trip.closedAt;
  mark.scored = review.stats.scored;
  mark.realizedPnL = review.stats.realizedPnL;
  return mark;
}

ReviewMark reviewMark(const Review& review, const RuleBook& book, const std::optional<RuleBook::RuleIDs>& on) {
  ReviewMark mark = reviewMark(review);
  std::map<std::string, RuleMark> rules;
  for (const auto& rule : book.rules) rules.emplace(rule.id(), ruleMark(rule));
  mark.rules = std::move(rules);
  if (on) mark.keeps = keepsMark(book, *on);
  return mark;
}

RuleMark ruleMark(const RuleBook::Rule& rule) {
  RuleMark mark;
  if (rule.trust) mark.grade = rule.trust->grade;
  if (const auto& spec = rule.insight.spec) {
    mark.setting = spec->setting();
    try {
      // nlohmann's objects keep their keys sorted, and a compact dump has no white space.
      mark.key = nlohmann::json(*spec).dump();
    } catch (const std::exception&) {
      // `dump` throws on text that is not valid UTF-8; without a key, `RuleChange::build` falls
      // back to comparing settings.
      mark.key.reset();
    }
  }
  mark.keeps = rule.keeps;
  return mark;
}

std::vector<RuleChange> RuleChange::build(const RuleBook& book,
                                          const std::optional<std::map<std::string, RuleMark>>& previous) {
  std::vector<RuleChange> changes;
  // Without previous rules there is nothing to compare, so no rule is reported; an empty map would
  // report every rule as fresh.
  if (!previous) return changes;
  for (const auto& rule : book.rules) {
    const RuleMark now = ruleMark(rule);
    auto found = previous->find(rule.id());
    if (found == previous->end()) {
      changes.push_back({rule.id(), Kind::fresh, std::nullopt, now.grade, std::nullopt, now.setting, now.keeps});
      continue;
    }
    const RuleMark& was = found->second;
    bool moved = false;
    // The key covers the whole spec, so it decides when both sides have one. If neither pair is
    // complete, the rule does not count as moved.
    if (was.key && now.key) moved = *was.key != *now.key;
    else if (was.setting && now.setting) moved = *was.setting != *now.setting;

    std::optional<Kind> kind;
    // A lower grade value is the stronger one. A grade change takes precedence over a moved
    // setting, so a rule yields at most one change.
    if (was.grade && now.grade && *was.grade != *now.grade)
      kind = static_cast<int>(*now.grade) < static_cast<int>(*was.grade) ? Kind::stronger : Kind::weaker;
    else if (moved)
      kind = Kind::moved;
    if (!kind) continue;
    // The old setting is passed on whenever the rule moved, even if the change is reported as a
    // grade change.
    changes.push_back({rule.id(), *kind, was.grade, now.grade, moved ? was.setting : std::nullopt, now.setting, now.keeps});
  }
  // Groups the changes by the order of `Kind`; the stable sort keeps the book's order within a
  // kind.
  std::stable_sort(changes.begin(), changes.end(),
                   [](const RuleChange& a, const RuleChange& b) { return a.kind < b.kind; });
  return changes;
}

std::optional<SinceLast> SinceLast::build(const std::vector<RoundTrip>& trips, const std::optional<ReviewMark>& previous,
                                          Date now) {
  if (!previous || now - previous->date < 3'600) return std::nullopt;
  SinceLast since;
  since.since = previous->date;
  // The comparison is strict so that the trade that set `lastClosed` is not reported again;
  // without a `lastClosed`, every scored trip counts.
  for (const auto& trip : trips)
    if (trip.isScored() && (!previous->lastClosed || *trip.closedAt > *previous->lastClosed))
      since.trades.push_back(trip);
  if (since.trades.empty()) return std::nullopt;
  std::stable_sort(since.trades.begin(), since.trades.end(),
                   [](const RoundTrip& a, const RoundTrip& b) { return *a.closedAt < *b.closedAt; });
  for (const auto& trade : since.trades) {
    const double result = trade.realizedPnL();
    since.pnl += result;
    // A result of exactly zero is not a win.
    if (result > 0) ++since.wins;
  }
  return since;
}

std::int64_t SinceLast::countBroken(const RuleBook& book, const RuleBook::RuleIDs& on) const {
  std::int64_t count = 0;
  for (const auto& trade : trades) {
    const auto broke = book.broken(trade);
    // A trade counts once even if it broke several of the rules in `on`; breaks of other rules are
    // ignored.
    if (std::any_of(broke.begin(), broke.end(), [&](const RuleBook::Rule& rule) { return on.contains(rule.id()); }))
      ++count;
  }
  return count;
}

}  // namespace qx
