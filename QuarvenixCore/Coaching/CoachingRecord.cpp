/*
 * Builds the JSON text that a model advisor reads about a review. brief splits the trips into
 * closed and open, selects and orders the ones to list, adds up results by token, and passes each
 * part to a helper that makes its JSON object. All money, rates and durations go through cents, so
 * a figure that is absent or not finite becomes null. Each tag is tested against the wallet
 * patterns before it enters a trade's record, and tagShareable offers the same test to other
 * callers.
 */
#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>
#include <system_error>

#include <nlohmann/json.hpp>

#include "Coaching/Coach.h"
#include "Foundation/UnicodeText.h"

// The coaching record: what a model advisor reads of a review. Every member name is sorted
// on writing (nlohmann's objects keep their keys in order), amounts carry at most two
// decimals, and a tag that could name a wallet never leaves the computer.

namespace qx::Coach {

namespace {

using Json = nlohmann::json;

// These limits bound the size of the record. The selection note in brief spells out 150 in its
// text, so a change here needs the same change there.
constexpr std::size_t kListedClosedTrades = 150;
constexpr std::size_t kListedOpenPositions = 15;

/// A figure rounded to cents the way "%.2f" rounds it, written in every locale with a point;
/// absent or non-finite figures are null, and −0.00 is 0.
Json cents(std::optional<double> value) {
  // Rounding goes through text: 0.126 prints as "0.13" and is read back as 0.13, while -0.001
  // prints as "-0.00" and reads back as a negative zero, which the last line turns into plain 0.
  // to_chars and from_chars ignore the locale, so no decimal comma can appear between the two
  // steps.
  if (!value || !std::isfinite(*value)) return nullptr;
  char text[400];  // the largest finite double has 309 integer digits
  const auto printed = std::to_chars(text, text + sizeof text, *value, std::chars_format::fixed, 2);
  if (printed.ec != std::errc{}) return nullptr;
  double rounded = 0;
  const auto read = std::from_chars(text, printed.ptr, rounded);
  if (read.ec != std::errc{}) return nullptr;
  return rounded == 0 ? 0.0 : rounded;
}

// Multiplies before rounding to keep the precision: a rate of 0.4567 with factor 100 gives 45.67,
// where rounding first would give 46. A product that overflows to infinity becomes null in cents.
Json scaled(std::optional<double> value, double factor) {
  if (!value) return nullptr;
  return cents(*value * factor);
}

// Gives a form such as "2024-03-05", or an empty text when the calendar has no day for the date.
// dayForm and dateTimeForm turn that empty text into null.
std::string dayText(Date date, const Calendar& calendar) {
  const auto day = calendar.dayParts(date);
  if (!day) return {};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", day->year, day->month, day->day);
  return text;
}

Json dayForm(std::optional<Date> date, const Calendar& calendar) {
  if (!date) return nullptr;
  auto text = dayText(*date, calendar);
  if (text.empty()) return nullptr;
  return text;
}

// Gives a local time such as "2024-03-05T09:07:00". It carries no offset; the reader gets the zone
// from time_zone in the record's period. If either the day or the time is unavailable the whole
// value is null, never half a timestamp.
Json dateTimeForm(std::optional<Date> date, const Calendar& calendar) {
  if (!date) return nullptr;
  const auto day = dayText(*date, calendar);
  const auto time = calendar.timeParts(*date);
  if (day.empty() || !time) return nullptr;
  char text[32];
  std::snprintf(text, sizeof text, "T%02d:%02d:%02d", time->hour, time->minute, time->second);
  return day + text;
}

/// The three forms of a wallet a tag may carry: an EVM address, a base58 address and a name
/// ending in ".eth" or ".sol" (that one in any letter case).
const std::vector<std::unique_ptr<icu::RegexPattern>>& revealingTagPatterns() {
  // Compiled on the first call and kept for the life of the process; C++ makes this initialisation
  // happen once even when threads race. The patterns are only read afterwards, as each search
  // makes its own matcher.
  static const auto patterns = [] {
    struct Source {
      const char* pattern;
      uint32_t flags;
    };
    // The patterns are searched for anywhere in a tag, so surrounding words do not hide a match,
    // and a base58 run of 50 characters is caught by its first 44. The name pattern needs a
    // character before the dot and a word boundary after the ending: "main.eth" and "my main.ETH
    // bag" match, while "main.ethereal" and a bare ".eth" do not.
    static constexpr Source kSources[] = {
        {"0[xX][0-9a-fA-F]{40}", 0},
        {"[1-9A-HJ-NP-Za-km-z]{32,44}", 0},
        {R"([^\s.]\.(?:eth|sol)\b)", UREGEX_CASE_INSENSITIVE},
    };
    std::vector<std::unique_ptr<icu::RegexPattern>> compiled;
    for (const auto& source : kSources) {
      // ICU calls do nothing when handed a status that already holds a failure, so each compile
      // starts from a fresh one.
      UErrorCode status = U_ZERO_ERROR;
      UParseError parseError;
      std::unique_ptr<icu::RegexPattern> pattern(
          icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(source.pattern), source.flags, parseError, status));
      if (U_FAILURE(status) || !pattern) std::abort();  // a fault of this table, found by any test
      compiled.push_back(std::move(pattern));
    }
    return compiled;
  }();
  return patterns;
}

/// Whether a tag may leave the computer: it holds none of the wallet forms. A tag ICU cannot
/// search stays home.
bool tagShown(const std::string& tag) {
  // The matcher refers to this string rather than copying it, so the string has to outlive every
  // matcher made in the loop.
  const auto text = icu::UnicodeString::fromUTF8(tag);
  for (const auto& pattern : revealingTagPatterns()) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(text, status));
    if (U_FAILURE(status) || !matcher) return false;
    const bool found = matcher->find(status);
    if (U_FAILURE(status) || found) return false;
  }
  return true;
}

// Looks up the trip's note by id and filters tag by tag, so one withheld tag does not remove the
// others. The trader's order is kept, and a trip without a note gives an empty list.
std::vector<std::string> shownTags(const RoundTrip& trip, const TripNotes& notes) {
  const auto note = notes.find(trip.id());
  if (note == notes.end()) return {};
  std::vector<std::string> tags;
  for (const auto& tag : note->second.tags)
    if (tagShown(tag)) tags.push_back(tag);
  return tags;
}

Json statsObject(const ReviewStats& stats) {
  // With 3 open positions and all 3 unpriced, the unrealized result is unknown and goes out as
  // null, so that a sum over nothing does not read as a real 0. With no open positions, or with at
  // least one priced, the figure itself is written.
  const bool nonePriced = stats.openPositions > 0 && stats.openUnpriced == stats.openPositions;
  // Rates are held as fractions and holding times in days, so the factors 100 and 24 turn them
  // into the percent and hours the keys promise: 0.5 days becomes 12 hours. Ratios such as the
  // profit factor are also cut to two decimals, and an infinite one becomes null.
  return Json{
      {"closed_trades_scored", stats.scored},
      {"wins", stats.wins},
      {"losses", stats.losses},
      {"win_rate_pct", scaled(stats.winRate, 100)},
      {"break_even_win_rate_pct", scaled(stats.breakEvenWinRate, 100)},
      {"realized_pnl_usd", cents(stats.realizedPnL)},
      {"unrealized_pnl_usd", nonePriced ? Json(nullptr) : cents(stats.unrealizedPnL)},
      {"fees_usd", cents(stats.feeUSD)},
      {"gross_win_usd", cents(stats.grossWin)},
      {"gross_loss_usd", cents(stats.grossLoss)},
      {"profit_factor", cents(stats.profitFactor)},
      {"avg_win_usd", cents(stats.avgWin)},
      {"avg_loss_usd", cents(stats.avgLoss)},
      {"expectancy_per_trade_usd", cents(stats.expectancy)},
      {"median_position_usd", cents(stats.medianSize)},
      {"median_hold_hours_winners", scaled(stats.medianHoldWinDays, 24)},
      {"median_hold_hours_losers", scaled(stats.medianHoldLossDays, 24)},
      {"closed_trades_pnl_usd", cents(stats.closedPnL)},
      {"closed_trades_fees_usd", cents(stats.closedFees)},
      {"open_positions", stats.openPositions},
      {"open_positions_unpriced", stats.openUnpriced},
      {"swaps", stats.swaps},
  };
}

Json networkObject(const NetworkStats& entry) {
  const auto& stats = entry.stats;
  return Json{
      {"network", entry.network.name()},
      {"closed_trades_scored", stats.scored},
      {"win_rate_pct", scaled(stats.winRate, 100)},
      {"realized_pnl_usd", cents(stats.realizedPnL)},
      {"fees_usd", cents(stats.feeUSD)},
      {"profit_factor", cents(stats.profitFactor)},
      {"expectancy_per_trade_usd", cents(stats.expectancy)},
      {"median_position_usd", cents(stats.medianSize)},
      {"median_hold_hours_winners", scaled(stats.medianHoldWinDays, 24)},
      {"median_hold_hours_losers", scaled(stats.medianHoldLossDays, 24)},
  };
}

// An insight that belongs to no single network is labelled "all".
Json findingObject(const Insight& insight, const Review& review) {
  Json finding{
      {"kind", std::string(toString(insight.kind))},
      {"title", insight.title},
      {"detail", insight.detail},
      {"impact_usd", cents(insight.impactUSD)},
      {"network", insight.network ? insight.network->name() : std::string("all")},
  };
  // The suggested rule and its trust grade are separate, optional members: each is left out, not
  // written as null, when the insight has none. The trust is matched to the insight by its id.
  if (insight.advice)
    finding["suggested_rule"] =
        Json{{"rule", insight.advice->rule}, {"why", insight.advice->why}, {"measure", insight.advice->measure}};
  if (auto trust = review.trust.find(insight.id); trust != review.trust.end())
    finding["rule_trust"] = Json{{"grade", lowercased(Trust::name(trust->second.grade))}, {"reasons", trust->second.reasons()}};
  return finding;
}

// The network is part of the label so that the same symbol on two networks gets two separate
// totals.
std::string tokenLabel(const RoundTrip& trip) { return trip.symbol + " (" + trip.asset.network.name() + ")"; }

/// A closed trip whose result the token totals can trust: sold, not sent away, with a cost,
/// and not much more sold than was bought.
bool countsForTotals(const RoundTrip& trip) {
  // The tolerance is 5% of the trip's peak quantity: with a peak of 1000, up to 50 units sold
  // without a matching purchase still pass and 51 do not.
  return !trip.endedByTransfer && trip.costOfSold > 0 && trip.unmatchedQty <= 0.05 * trip.peak;
}

// Serves closed and open trips alike. An open trip has null for closed and hold_hours, and its
// return is null until something with a cost has been sold. The return is measured against the
// cost of the sold part, not the whole investment: 50 gained on a sold cost of 200 is 25, even if
// 1000 was invested. Dates differ in seconds, so 5400 becomes 1.5 hours.
Json tradeRecord(const RoundTrip& trip, const std::vector<std::string>& tags, const Calendar& calendar) {
  std::int64_t buys = 0;
  std::int64_t sells = 0;
  for (const auto& fill : trip.fills) {
    if (fill.side == Fill::Side::buy) ++buys;
    if (fill.side == Fill::Side::sell) ++sells;
  }
  const double realized = trip.realizedPnL();
  Json record{
      {"token", trip.symbol},
      {"network", trip.asset.network.name()},
      {"opened", dateTimeForm(trip.openedAt, calendar)},
      {"closed", dateTimeForm(trip.closedAt, calendar)},
      {"hold_hours", trip.closedAt ? cents((*trip.closedAt - trip.openedAt) / 3600) : Json(nullptr)},
      {"invested_usd", cents(trip.invested)},
      {"realized_pnl_usd", cents(realized)},
      {"unrealized_pnl_usd", cents(trip.unrealizedPnL())},
      {"return_pct", trip.costOfSold > 0 ? cents(realized / trip.costOfSold * 100) : Json(nullptr)},
      {"fees_usd", cents(trip.feeUSD)},
      {"buys", buys},
      {"sells", sells},
      {"token_7d_move_before_entry_pct", scaled(trip.runUpBeforeEntry, 100)},
      {"token_30d_move_after_exit_pct", scaled(trip.moveAfterExit, 100)},
      {"basis_from_transfer_in", trip.basisFromTransfer},
      {"ended_by_transfer_out", trip.endedByTransfer},
  };
  if (!tags.empty()) record["tags"] = tags;
  return record;
}

}  // namespace

bool tagShareable(const std::string& tag) { return tagShown(tag); }

std::string brief(const Review& review, const TripNotes& notes, const Calendar& calendar) {
  // 2. The closed trips in the review's order.
  std::vector<const RoundTrip*> closed;
  // Both lists point into review.trips, so the review must stay alive and unchanged until the
  // record is built. Later sorting moves only these pointers and leaves the review's own order
  // alone.
  std::vector<const RoundTrip*> open;
  for (const auto& trip : review.trips) (trip.closedAt ? closed : open).push_back(&trip);
  const std::size_t total = closed.size();

  // 3.–4. All of them, or the 150 largest results either way; then in closing order.
  std::vector<const RoundTrip*> selected = closed;
  if (total > kListedClosedTrades) {
    // Size counts without its sign, so a loss of 500 ranks above a gain of 300. The stable sort
    // lets equal results keep the review's order, which makes the cut at the limit repeatable.
    std::stable_sort(selected.begin(), selected.end(), [](const RoundTrip* a, const RoundTrip* b) {
      return std::fabs(a->realizedPnL()) > std::fabs(b->realizedPnL());
    });
    selected.resize(kListedClosedTrades);
  }
  // Runs for short lists too, because the trips may not arrive in closing order. Reading closedAt
  // without a check relies on the split above, which put only trips that have one into this list.
  std::stable_sort(selected.begin(), selected.end(),
                   [](const RoundTrip* a, const RoundTrip* b) { return *a->closedAt < *b->closedAt; });

  // 5. Token totals over every closed trip, not only the listed ones.
  struct Totals {
    std::int64_t trades = 0;
    std::int64_t wins = 0;
    double realized = 0;
    double invested = 0;
  };
  std::map<std::string, Totals> totals;
  for (const RoundTrip* trip : closed) {
    if (!countsForTotals(*trip)) continue;
    auto& entry = totals[tokenLabel(*trip)];
    const double realized = trip->realizedPnL();
    entry.trades += 1;
    // A trip that ends at exactly 0 counts as a trade but not as a win.
    if (realized > 0) entry.wins += 1;
    entry.realized += realized;
    entry.invested += trip->invested;
  }
  // Starts as an object because a default Json is null; with no totals the member is then written
  // as {} instead of null. The Json::array() starts below do the same for empty lists.
  Json byToken = Json::object();
  for (const auto& [label, entry] : totals)
    byToken[label] = Json{{"trades", entry.trades}, {"wins", entry.wins}, {"realized_pnl_usd", cents(entry.realized)},
                          {"invested_usd", cents(entry.invested)}};

  // 6. How the list was chosen.
  const std::string count = std::to_string(total);
  const std::string selectionNote =
      total > kListedClosedTrades
          ? "The 150 closed trades with the largest P&L, from a total of " + count +
                ", in the sequence that they closed. The totals for each token and the stats include all " + count +
                " trades."
          : "All " + count + " closed trades, in the sequence that they closed.";

  // 7. The largest open positions by what the part still held cost.
  std::stable_sort(open.begin(), open.end(),
                   [](const RoundTrip* a, const RoundTrip* b) { return a->remainingCost() > b->remainingCost(); });
  // Has to follow the sort, so that the positions cut off are the ones with the least cost still
  // held.
  if (open.size() > kListedOpenPositions) open.resize(kListedOpenPositions);

  // 8.–10. The members; the tags note as soon as one listed trip shows a tag.
  bool anyTag = false;
  // Besides making the list, this sets anyTag as a side effect, using the tags that passed the
  // filter.
  auto records = [&](const std::vector<const RoundTrip*>& trips) {
    Json list = Json::array();
    for (const RoundTrip* trip : trips) {
      auto tags = shownTags(*trip, notes);
      anyTag = anyTag || !tags.empty();
      list.push_back(tradeRecord(*trip, tags, calendar));
    }
    return list;
  };
  Json findings = Json::array();
  for (const auto& insight : review.insights) findings.push_back(findingObject(insight, review));
  Json networks = Json::array();
  for (const auto& entry : review.byNetwork) networks.push_back(networkObject(entry));

  // The library takes a braced list as an object only when each element is a pair that starts with
  // a string, so every member here needs its key and exactly one value. The accounting text
  // follows the review's policy, since the advisor needs to know whether native coins were counted
  // as positions or as cash.
  Json record{
      {"accounting", review.policy.nativeIsPosition
                         ? "Stablecoins are cash. Native coins (ETH, SOL and other coins) are positions. P&L is in USD "
                           "at the time of each swap, with FIFO. Closed trades include network fees."
                         : "Stablecoins and the native coin of each network (ETH, SOL and other coins) are cash. All "
                           "other tokens are positions. P&L is in USD at the time of each swap, with FIFO. Closed "
                           "trades include network fees."},
      {"period", Json{{"first", dayForm(review.stats.firstActivity, calendar)},
                      {"last", dayForm(review.stats.lastActivity, calendar)},
                      {"time_zone", calendar.timeZoneID()}}},
      {"networks", review.stats.networks},
      {"stats", statsObject(review.stats)},
      {"by_network", networks},
      {"by_network_note", review.byNetwork.empty()
                              ? "All trades are on one network."
                              : "The trades are on more than one network, with a different type of trades on each "
                                "network. Vornacle did the checks of stops, size, fees and cooldowns for each network. "
                                "Make rules for each network."},
      {"deterministic_checks", findings},
      {"closed_trades_by_token", byToken},
      {"closed_trades_note", selectionNote},
      {"closed_trades", records(selected)},
      {"open_positions", records(open)},
      {"data_caveats", review.warnings},
  };
  // Must stay after the record is built: anyTag gets its value from the two records calls inside
  // that initialiser.
  if (anyTag)
    record["tags_note"] = "Tags are names that the trader added to trades in Vornacle. They do not come from the chain.";

  // 11. Pretty-printed, keys sorted, invalid UTF-8 from outside text replaced.
  return record.dump(2, ' ', false, Json::error_handler_t::replace);
}

}  // namespace qx::Coach
