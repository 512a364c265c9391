// The texts and rows of the trip pane that need no window: the dates line, the result, the
// price section's choices, the summary lines and the details.
#include <algorithm>
#include <cmath>

#include "Foundation/Fmt.h"
#include "Foundation/HalfCent.h"
#include "Foundation/L10n.h"
#include "Inspector/TripInspector.h"
#include "Ledger/Routers.h"
#include "LensViews/FeesLens.h"
#include "LensViews/LensTexts.h"
#include "Onboarding/NeedsYou.h"
#include "Records/Rotation.h"
#include "Standings/StateReport.h"
#include "Theme/Display.h"
#include "Theme/RuleStateControl.h"

namespace qx::app::TripView {

// A trip without a closing date takes the open form, which measures its age up to `now`. Both
// closed forms measure the hold from open to close, so `now` plays no part in them.
std::string when(const RoundTrip& trip, Date now, const Calendar& calendar, std::string_view locale) {
  const std::string opened = Fmt::day(trip.openedAt, calendar, locale);
  if (!trip.closedAt) {
    // When an open position opened, then how long it is open
    return L10n("Open since %@ · %@", {opened, NeedsYou::roughly(now - trip.openedAt, locale)});
  }
  const Date closed = *trip.closedAt;
  const std::string held = Display::hold(closed - trip.openedAt, locale);
  // The calendar day decides the form, not the length of the hold: a trip from 11:50 PM to 12:10
  // AM was held 20 minutes, yet it takes the form with two dates and no times.
  if (calendar.startOfDay(closed) == calendar.startOfDay(trip.openedAt)) {
    // A trade's day, how long it was held, and the times it opened and closed
    return L10n("%@ · held %@ · %@ → %@",
                {opened, held, Fmt::time(trip.openedAt, calendar, locale), Fmt::time(closed, calendar, locale)});
  }
  // The days a trade opened and closed, then how long it was held
  return L10n("%@ → %@ · held %@", {opened, Fmt::day(closed, calendar, locale), held});
}

// An open trip falls back on its realised result when it has no unrealised one, the same condition
// under which `resultLine` says "No price", so the large figure and the line below it agree.
double figure(const RoundTrip& trip) {
  if (trip.isClosed()) return trip.realizedPnL();
  return trip.unrealizedPnL().value_or(trip.realizedPnL());
}

// The half-cent test comes first, so the sign alone can choose between the two remaining colours.
PaletteColor figureTint(double usd) {
  if (!HalfCent::away(usd)) return PaletteColor::muted;  // also a figure that is not a number
  return usd > 0 ? PaletteColor::gain : PaletteColor::loss;
}

std::string resultLine(const RoundTrip& trip) {
  if (trip.isClosed()) {
    // A closed trade's return after fees, the list's, and what went in: said as after fees,
    // since the moments below give the price's own move
    const auto ret = trip.returnPct();
    // Without a return the amount still shows, but the words "after fees" are left out. The empty
    // optional itself goes to `Display::pct`, which supplies the text for it.
    if (!ret) return L10n("%@ on %@", {Display::pct(ret, true), Display::usd(trip.invested)});
    return L10n("%@ after fees on %@", {Display::pct(ret, true), Display::usd(trip.invested)});
  }
  if (!trip.unrealizedPnL()) return L10n("No price · %@ in", {Display::usd(trip.remainingCost())});
  // An open position's return and what went in
  return L10n("%@ on %@", {Display::pct(trip.openReturn(), true), Display::usd(trip.remainingCost())});
}

std::optional<std::string> transferNote(const RoundTrip& trip) {
  // One flag is enough: a cost basis that came in by transfer, or a position that ended by one.
  // Whether the trip is scored then decides if the text also says that it is excluded.
  if (!trip.basisFromTransfer && !trip.endedByTransfer) return std::nullopt;
  if (trip.isScored()) return L10n("Part of this position was transferred in or out rather than traded.");
  return L10n("Part of this position was transferred in or out rather than traded, so it's excluded.");
}

// Copies the matching moments, so the result stays usable after the report is gone. A missing
// report and a trip without moments both give an empty list.
std::vector<HoldReport::Moment> momentsOf(const HoldReport* holds, const std::string& tripID) {
  std::vector<HoldReport::Moment> out;
  if (!holds) return out;
  for (const auto& moment : holds->moments) {
    if (moment.id.trip == tripID) out.push_back(moment);
  }
  return out;
}

// The first source that has a value wins, and the range check runs only on that one. With 10
// ticks, a local pick of 12 gives none, even when the shared moment sits at tick 4.
std::optional<int> picked(std::optional<int> local, const std::optional<HoldReport::Moment::ID>& shared,
                          const std::string& tripID, const std::vector<HoldReport::Moment>& moments,
                          std::size_t tickCount) {
  std::optional<std::int64_t> value;
  if (local) {
    value = *local;
  } else if (shared && shared->trip == tripID) {
    value = shared->tick;
  } else if (!moments.empty()) {
    const HoldReport::Moment* costliest = &moments.front();
    for (const auto& moment : moments) {
      // With costs 3, 5 and 5 the second moment is kept, since the third is not strictly greater.
      if (moment.cost > costliest->cost) costliest = &moment;  // strictly more: the first wins a tie
    }
    value = costliest->id.tick;
  }
  // Valid ticks run from 0 to `tickCount` - 1, so an empty strip refuses each value. The count is
  // cast to a signed type to keep the comparison signed, and the narrowing to int comes after the
  // check.
  if (!value || *value < 0 || *value >= static_cast<std::int64_t>(tickCount)) return std::nullopt;
  return static_cast<int>(*value);
}

// The way back from `picked`: sharing the id found here makes `picked` return the same index for
// this trip, as long as no local pick is set and the tick is in range.
std::optional<HoldReport::Moment::ID> momentAt(const std::vector<HoldReport::Moment>& moments, int index) {
  for (const auto& moment : moments) {
    if (moment.id.tick == index) return moment.id;
  }
  return std::nullopt;
}

std::optional<PathChart::Stop> priceStop(const RoundTrip& trip, const RuleBook& book, const RuleBook::RuleIDs& on,
                                         const std::function<RuleState(const RuleBook::Rule&)>& state) {
  // The book's order decides which stop is drawn when several rules qualify, because the loop
  // returns at the first match.
  for (const auto& rule : book.rules) {
    if (!on.contains(rule.id())) continue;
    // A rule without a network covers every network, so only a rule that names a different one is
    // skipped.
    if (rule.network() && !(*rule.network() == trip.asset.network)) continue;
    if (!rule.insight.spec) continue;
    const auto* stop = rule.insight.spec->as<RuleSpec::PriceStop>();
    if (!stop) continue;
    // The stop is held as a positive fraction and negated only for the label: 0.2 reads as −20%,
    // while the chart receives 0.2. An empty `state` function would throw if called, so the rule
    // then reads as off.
    const std::string label = rule.name + " " + Display::pct(-stop->stop, true) + " · " +
                              RuleStateControl::title(state ? state(rule) : RuleState::off);
    return PathChart::Stop{stop->stop, label};
  }
  return std::nullopt;
}

std::string pathHelp(const PricePath& path) {
  // The flag has three states: unset gives no tooltip, true claims "each swap", and false makes
  // the weaker claim "the swaps".
  if (!path.exact) return {};
  if (*path.exact) return L10n("The price from each swap in the pool, for your position size.");
  return L10n("The price from the swaps in the pool, for your position size.");
}

std::string unselectedReading(const std::vector<HoldReport::Tick>& ticks) {
  // A single graded tick is enough for the first text. An empty list has none and gets the "too
  // few earlier trades" text.
  const bool graded = std::any_of(ticks.begin(), ticks.end(), [](const HoldReport::Tick& tick) {
    return tick.verdict.kind != HoldReport::Verdict::Case::notEnough;
  });
  if (graded) {
    return L10n(
        "Based on your earlier trades, no point in this trade was a costly hold. Click any point on the strip to "
        "see how past trades played out from there.");
  }
  return L10n("Too few earlier trades had moments like these, so this trade's moments aren't graded.");
}

std::optional<std::string> roomLine(const RoundTrip& trip) {
  const Room* room = trip.room.get();
  // An absent room and one without members are treated alike, so the sentence never speaks of zero
  // wallets.
  if (!room || room->members <= 0) return std::nullopt;
  if (trip.isClosed()) {
    // A closed trip takes the share sold by its closing time, which relies on `closedAt` being set
    // whenever `isClosed()` holds. An open trip uses the share as of now.
    return Display::inflected(
        "^[%lld wallet](inflect: true) bought around your entry and sold %@ of those tokens before you exited.",
        {room->members, Display::pct(room->share(*trip.closedAt), false)});
  }
  return Display::inflected("^[%lld wallet](inflect: true) bought around your entry and sold %@ of those tokens.",
                            {room->members, Display::pct(room->now(), false)});
}

std::string evLine(const EVReport::Trade& trade) {
  // A closed trade's EV
  std::string line = L10n("EV %@.", {Display::usd(trade.ev, true)});
  // The sign goes into the word and the size into the amount: a result of $15 against an EV of $12
  // reads "$3.00 above". An exact match counts as above, with a gap of zero.
  const double gap = trade.realized - trade.ev;
  line += " ";
  line += gap >= 0 ? L10n("Your result is %@ above EV.", {Display::usd(std::abs(gap))})
                   : L10n("Your result is %@ below EV.", {Display::usd(std::abs(gap))});
  if (trade.rank) {
    // The part of the tokens like a trade that made at least the trade's result
    line += " " + L10n("%@ of similar tokens did as well.", {Display::pct(*trade.rank)});
  }
  return line;
}

std::optional<std::string> excursionLine(const RoundTrip& trip, const PricePath& path) {
  if (!trip.isClosed() || path.returns.empty()) return std::nullopt;
  const double last = path.returns.back();
  // A result of exactly zero is handled with the losers below.
  if (trip.realizedPnL() > 0) {
    // Guards the division: a path that never rose has no high to keep a part of. A last return of
    // 0.3 against a peak of 0.6 reads as 50%. Writing the test as a negated comparison also turns
    // away a peak that is not a number.
    if (!(path.peak > 0)) return std::nullopt;
    return L10n("You exited with %@ of the profit at the high.", {Display::pct(last / path.peak)});
  }
  // A loser's run-up under 0.05 is not mentioned, so a peak of 0.03 gives no line.
  if (!(path.peak >= 0.05)) return std::nullopt;
  return L10n("Ran up %@ before dropping.", {Fmt::pct(path.peak)});
}

std::string triesText(std::int64_t tries, double seconds) {
  return Display::inflected("^[%lld try](inflect: true) in %@", {tries, Fmt::duration(seconds)});
}

std::string driftText(double drift) {
  // The band is chosen from the unrounded drift, so the printed decimal can differ slightly from
  // the value that was graded.
  return Fmt::fixed(drift, 1) + " · " + StateReport::title(StateReport::band(drift));
}

std::vector<DetailList::Row> facts(const RoundTrip& trip, const Review* review) {
  std::vector<DetailList::Row> rows;
  const auto add = [&rows](std::string label, std::string value, std::optional<std::string> help = std::nullopt) {
    rows.push_back({std::move(label), std::move(value), std::move(help), PaletteColor::ink});
  };
  if (!trip.isClosed()) {
    if (const Realizable* sale = trip.realizable()) {
      // A sale bringing $90 of a marked $100 gives a gap of 0.1, shown as a negative percentage. A
      // mark of zero gives no gap instead of a division by zero.
      double gap = sale->marked > 0 ? 1 - sale->usd / sale->marked : 0;
      // A sale worth more than its mark, say $102 against $100, would give -0.02 and read as a
      // gain, so it is held at zero.
      gap = std::max(gap, 0.0);
      // What a sale of the whole position gets now, and the gap from its price
      add(L10n("If sold now"), L10n("%@ · %@ in the pool", {Display::usd(sale->usd), Display::pct(-gap, true)}),
          L10n("What selling the whole position into the pool gets right now, vs. its value at the current pool "
               "price"));
    }
    add(L10n("Price"), trip.markPrice ? Fmt::price(*trip.markPrice) : L10n("no price"));
    add(L10n("Quantity"), Display::qty(trip.held));
    add(L10n("Fees"), Display::usd(trip.feeUSD));
    // An open position ends here, because the facts below describe a finished trade.
    return rows;
  }
  add(L10n("In → out"), Display::usd(trip.invested) + " → " + Display::usd(trip.proceeds));
  add(L10n("Fees"), Display::usd(trip.feeUSD));
  if (trip.marketCapAtEntry) {
    std::string value = Fmt::cap(*trip.marketCapAtEntry);
    // The exit value is added only to an existing entry value, so a trip with only an exit market
    // cap gets no row.
    if (trip.marketCapAtExit) value += " → " + Fmt::cap(*trip.marketCapAtExit);
    add(L10n("Market cap"), value, L10n("Token supply at your buy and sell prices"));
  }
  // Either measurement brings in both rows. The one that is missing is passed on as an empty
  // optional.
  if (trip.runUpBeforeEntry || trip.moveAfterExit) {
    add(L10n("Week before"), Display::pct(trip.runUpBeforeEntry, true),
        L10n("Token price move in the week before you bought"));
    add(L10n("Month after"), Display::pct(trip.moveAfterExit, true),
        L10n("Token price move in the month after you sold"));
  }
  // An unset count leaves the row out, while a count without an attempt record means the first buy
  // went through at once.
  if (trip.tries) {
    const Attempt* attempt = trip.attempt.get();
    // The first buy of a trade completed with no try before it
    add(L10n("First buy"), attempt ? triesText(*trip.tries, attempt->seconds()) : L10n("completed on the first try"),
        L10n("Buys of this token that didn't complete before your first buy"));
  }
  // Unset and zero differ here: unset leaves the row out, while zero is a finding of its own and
  // is stated.
  if (trip.links) {
    // The token's creator was near none of the trader's earlier losing tokens
    add(L10n("Maker"),
        *trip.links > 0 ? Display::inflected("near ^[%lld losing token](inflect: true)", {*trip.links})
                        : L10n("not near your losses"),
        L10n("Past losing tokens linked to this token's creator or their funding wallet"));
  }
  if (const TraderState* state = trip.state(); state && state->drift) {
    add(L10n("Drift at entry"), driftText(*state->drift),
        L10n("How far your signals deviated from profitable sessions in the 15 minutes before entry"));
  }
  if (review && review->chains) {
    const std::string id = trip.id();
    for (const Chain& chain : *review->chains) {
      // The position found is zero-based and the text counts from one, so the second id in a chain
      // of three reads "trade 2 of 3".
      const auto at = std::find(chain.trips.begin(), chain.trips.end(), id);
      if (at == chain.trips.end()) continue;
      // This trade's place in a run of trades with the same money, then the run's result
      add(L10n("Chain"),
          L10n("trade %lld of %lld, %@", {static_cast<long long>(at - chain.trips.begin() + 1),
                                          static_cast<long long>(chain.trips.size()), Display::usd(chain.pnl, true)}),
          L10n("Chained trades reusing the same funds: a sell followed by a buy within 30 minutes. Pool & chain "
               "fees: %@.",
               {Display::usd(chain.toll)}));
      // Only the first chain that holds the trip is shown.
      break;
    }
  }
  return rows;
}

std::vector<DetailList::Row> splitRows(const Split& split) {
  std::vector<DetailList::Row> rows;
  for (const auto part : Split::allParts()) {
    const double value = split[part];
    // The colour comes from `figureTint`, so a part within half a cent of zero is muted like the
    // main result.
    rows.push_back({partTitle(part), Display::usd(value, true), partNote(part), figureTint(value)});
  }
  return rows;
}

namespace {

std::optional<Venue> firstBuyVenue(const RoundTrip& trip) {
  for (const auto& fill : trip.fills) {
    // The search ends at the first buy, and later buys on other venues don't count. A trip without
    // a buy, such as one that was transferred in, has no venue.
    if (fill.side == Fill::Side::buy) return fill.venue;
  }
  return std::nullopt;
}

}  // namespace

bool hasCosts(const RoundTrip& trip) {
  const Bill bill = trip.bill();
  return FeesLens::parts(bill).size() >= 2 || bill.impact.has_value() || firstBuyVenue(trip).has_value();
}

std::vector<CostRow> costRows(const RoundTrip& trip) {
  std::vector<CostRow> rows;
  const Bill bill = trip.bill();
  for (const auto& part : FeesLens::parts(bill)) rows.push_back({part.name, Display::usd(part.value), part.note});
  // These pointers refer to tolls inside `trip.fills`, so they hold only while the trip is alive
  // and its fills are unchanged, which covers this call.
  std::vector<const Toll*> tolls;
  for (const auto& fill : trip.fills) {
    if (fill.toll) tolls.push_back(&*fill.toll);
  }
  if (bill.impact) {
    // One fill with a toll is enough for the measured wording; without any, the row is marked as
    // approximate.
    const bool measured = !tolls.empty();
    rows.push_back({measured ? L10n("Price impact") : L10n("Approx. price impact"), Display::usd(*bill.impact, true),
                    measured ? L10n("Difference between your fill prices and the pool price right before each swap.")
                             : L10n("Difference between your fill prices and the pool price at the time.")});
  }
  double sandwich = 0;
  std::optional<double> tolerance;
  std::optional<std::string> router;
  for (const Toll* toll : tolls) {
    sandwich += toll->sandwich.value_or(0);
    // The sandwich amount is added before this test, so a toll without order data still counts
    // toward the bot's total.
    if (!toll->order) continue;
    // The first setting found is compared with itself, so no made-up starting value enters the
    // maximum: 0.01 followed by 0.03 gives 0.03. With no setting at all the optional stays empty
    // and the row is left out.
    if (toll->order->tolerance) tolerance = std::max(tolerance.value_or(*toll->order->tolerance), *toll->order->tolerance);
    if (toll->order->router && !router) router = toll->order->router;
  }
  if (sandwich > 0.005) {
    rows.push_back({L10n("Taken by a bot"), Display::usd(sandwich),
                    L10n("Sandwich attack: a bot bought right before you and sold the same tokens right after."),
                    PaletteColor::lossInk});
  }
  if (tolerance) {
    rows.push_back({L10n("Largest slippage value"), Display::pct(*tolerance),
                    L10n("Highest slippage setting across the swaps in this trade. Your fill can slip by up to this much.")});
  }
  // The empty value marks this row as a sentence, with its text carried in the title.
  if (router) rows.push_back({L10n("You traded through %@.", {Routers::name(*router)}), {}, {}, PaletteColor::muted});
  if (const auto venue = firstBuyVenue(trip)) {
    rows.push_back({isCurve(*venue) ? L10n("You bought on the %@, before the token moved to a pool.", {venueName(*venue)})
                                    : L10n("You bought on %@.", {venueName(*venue)}),
                    {}, {}, PaletteColor::muted});
  }
  return rows;
}

}  // namespace qx::app::TripView
