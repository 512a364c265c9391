/*
 * Words the figures of a stored summary and works out the values that depend on them. The title
 * and body read only the summary's own fields, so the side figures have to be filled in before
 * either is called. counts() hands a stretch on in the shape `before` takes, and fewerBreaks()
 * then sets the two against each other. worst() and overrides() read no summary: they derive side
 * figures from a shadow report, or from gate events and trips.
 */
#include "Coaching/WeekSummary.h"

#include <algorithm>
#include <set>
#include <string>
#include <tuple>

#include "Evaluation/ShadowReport.h"
#include "Foundation/Fmt.h"
#include "Foundation/Inflection.h"
#include "Foundation/L10n.h"
#include "Foundation/UnicodeText.h"

namespace qx {

namespace {

std::string breaksText(long long count) { return Inflection::inflected("^[%lld break](inflect: true)", {count}); }

// Stepping by calendar days keeps the result at local midnight across a clock change; the
// fallback, used when the calendar gives no date, adds fixed seconds and can land an hour off.
Date weeksAfter(Date start, std::int64_t weeks, const Calendar& calendar) {
  return calendar.addingDays(start, static_cast<int>(7 * weeks)).value_or(start + 604'800.0 * static_cast<double>(weeks));
}

}  // namespace

std::string WeekSummary::title() const {
  if (weeks < 2) {
    if (trades == 0) return L10n("Your week: no trades");
    return L10n("Your week: %@, %@", {Fmt::trades(trades), Fmt::signedUSD(pnl)});
  }
  if (trades == 0) return Inflection::inflected("^[%lld week](inflect: true) with no review: no trades", {weeks});
  return Inflection::inflected("^[%lld week](inflect: true) with no review: %@, %@",
                               {weeks, Fmt::trades(trades), Fmt::signedUSD(pnl)});
}

std::string WeekSummary::body() const {
  std::vector<std::string> sentences;
  for (const RuleWeek& rule : rules) {
    // A rule that judged nothing has no share to state. Skipping it can leave the list empty,
    // which is what leads to the fallback sentences below.
    if (rule.trades <= 0) continue;
    // With 5 judged trades and 2 breaks the sentence says 3 of 5; the shorter form is kept for no
    // breaks at all.
    sentences.push_back(rule.breaks != 0
                            ? L10n("%@: you followed it on %lld of %@.", {rule.name, rule.trades - rule.breaks,
                                                                          Fmt::trades(rule.trades)})
                            : L10n("%@: you followed it on all %@.", {rule.name, Fmt::trades(rule.trades)}));
  }
  if (costliest)
    sentences.push_back(
        L10n("The %@ of %@ cost %@.", {breaksText(costliest->breaks), costliest->name, Fmt::usd(costliest->cost)}));
  if (pick) sentences.push_back(L10n("Next rule to follow: %@", {*pick}));
  if (looked > 0) {
    sentences.push_back(weeks < 2 ? L10n("Tokens you checked this week: %lld. You bought %lld of them.", {looked, bought})
                                  : L10n("Tokens you checked over these weeks: %lld. You bought %lld of them.",
                                         {looked, bought}));
  }
  if (overridesUsed > 0) {
    std::string used =
        Inflection::inflected("You used %lld of your ^[%lld override](inflect: true).", {overridesUsed, overrideBudget});
    // No value means no scored trip followed an override, so nothing is said; a sum of exactly
    // zero is still reported.
    if (overridePnL) used += " " + L10n("Those trades: %@.", {Fmt::signedUSD(*overridePnL)});
    sentences.push_back(used);
  }
  if (stamped > 0)
    sentences.push_back(L10n("Stamped trades: you kept the line on %lld of %lld.", {stampsKept, stamped}));
  // Taken before the market sentence, which can fill the body by itself. A fallback is used only
  // when neither is there, and one of its branches always applies, so the body never ends up
  // without a sentence.
  const bool told = !sentences.empty();
  if (regimeCost) {
    // The net is negative and the sentence says "cost", so the sign is turned: -40 is written as
    // 40. The free function needs its `qx::` here because the member title() hides it.
    sentences.push_back(L10n("In this market (%@), %@ cost %@ in the last 7 days.",
                             {lowercased(qx::title(regimeCost->regime)), regimeCost->name, Fmt::usd(-regimeCost->net)}));
  } else if (!told) {
    if (trades == 0) {
      sentences.push_back(L10n("No trades this week."));
    } else if (rules.empty() && followedLater) {
      // The trader follows rules now, adopted after the stretch: "right now" would be untrue.
      sentences.push_back(weeks < 2 ? L10n("You followed your rules only after this week.")
                                    : L10n("You followed your rules only after these weeks."));
    } else if (rules.empty()) {
      sentences.push_back(L10n("You aren't following any rules right now."));
    } else {
      // Rules are followed, but none of them judged a trade of the stretch: the week's card
      // lists them, so the sentence may not say that none is followed.
      sentences.push_back(weeks < 2 ? L10n("The rules you follow judged none of this week's trades.")
                                    : L10n("The rules you follow judged none of these weeks' trades."));
    }
  }
  std::string out;
  for (const std::string& sentence : sentences) out += (out.empty() ? "" : " ") + sentence;
  return out;
}

WeekSummary::Counts WeekSummary::counts() const {
  Counts out{judged, broke, {}};
  // If two entries share an id, the first one stays.
  for (const RuleWeek& rule : rules) out.rules.try_emplace(rule.id, rule);
  return out;
}

// With 3 weeks the last Monday is 14 days after the start and the end is 21 days after it.
Date WeekSummary::lastMonday(const Calendar& calendar) const { return weeksAfter(start, weeks - 1, calendar); }

Date WeekSummary::end(const Calendar& calendar) const { return weeksAfter(start, weeks, calendar); }

bool WeekSummary::fewerBreaks() const {
  // A stretch with no judged trade has no share, so there is nothing to compare; this also keeps
  // both divisors above zero.
  if (!before || before->judged <= 0 || judged <= 0) return false;
  // Shares are compared, not counts: 4 broken of 10 before and 3 of 5 now is 0.4 against 0.6, so
  // fewer breaks still gives false. Equal shares give false too.
  return static_cast<double>(before->broke) / static_cast<double>(before->judged) >
         static_cast<double>(broke) / static_cast<double>(judged);
}

std::optional<WeekSummary::RegimeCost> WeekSummary::RegimeCost::worst(const ShadowReport* shadows,
                                                                      std::optional<Regime> regime) {
  if (!shadows || !regime) return std::nullopt;
  std::optional<RegimeCost> lowest;
  for (const ShadowReport::RuleValue& rule : shadows->rules) {
    const auto window = std::find_if(rule.windows.begin(), rule.windows.end(), [&](const auto& w) {
      return w.days == 7 && w.regime == *regime;
    });
    if (window == rule.windows.end() || !window->costs()) continue;
    // The strict comparison leaves the earlier rule of the report in place when two nets are
    // equal.
    if (!lowest || window->net() < lowest->net) lowest = RegimeCost{rule.name, *regime, window->net()};
  }
  return lowest;
}

WeekSummary::Overrides WeekSummary::overrides(const std::vector<GateEvent>& events,
                                              const std::vector<RoundTrip>& trips, const DateInterval& week) {
  Overrides result;
  std::vector<const GateEvent*> overrode;
  for (const GateEvent& event : events) {
    if (event.kind != GateEvent::Kind::overrode || event.at < week.start || event.at > week.end) continue;
    ++result.used;
    // An override without a token counts as used but can't be matched to a trip. The lookup below
    // dereferences `asset` unchecked and relies on this filter.
    if (event.asset) overrode.push_back(&event);
  }
  // A trip (its token and open time) that follows two overrides counts once; the sum runs
  // in the order of the trips.
  std::set<std::tuple<std::string, std::string, Date>> counted;
  for (const RoundTrip& trip : trips) {
    // The open time may equal the override's or come up to 900 seconds later: after an override at
    // 12:00:00, a trip opened at 12:15:00 counts and one at 11:59:59 doesn't. Trips aren't held to
    // the week, so one opened just past its end still counts for an override inside it.
    const bool followed = std::any_of(overrode.begin(), overrode.end(), [&](const GateEvent* event) {
      return *event->asset == trip.asset && trip.openedAt >= event->at && trip.openedAt - event->at <= overrideFollow;
    });
    if (!followed || !trip.isScored()) continue;
    // The search above already yields one answer per trip; the set turns away a second entry with
    // the same token and open time. It comes after the scored check, so an unscored entry can't
    // take the place of a scored one.
    if (!counted.emplace(trip.asset.network.id(), trip.asset.address, trip.openedAt).second) continue;
    result.pnl = result.pnl.value_or(0) + trip.realizedPnL();
  }
  return result;
}

}  // namespace qx
