/*
 * Checks the trade pane in two layers. The first tests call the TripView functions directly on
 * hand-built trips and compare exact texts, tints and picks, with no model or widget behind them.
 * The later ones build a TripInspector over a harness model, look through its child widgets, and
 * drive it by clicks, by its selection binding or by writing to the shared models. Most start from
 * one baseline trade, $500 sold for $560 after two hours, and change only what the case needs.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>

#include <algorithm>

#include "App/ModelHarness.h"
#include "Inspector/TripInspector.h"
#include "Model/Navigator.h"
#include "Model/Notes/NotesModel.h"
#include "Model/Published.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Seals/SealsModel.h"
#include "Model/Wallets/WalletsModel.h"
#include "Model/Workspace.h"
#include "Records/Rotation.h"
#include "Standings/StateReport.h"
#include "Theme/Components.h"
#include "Trades/RowMenus.h"

namespace qx::app {
namespace {
namespace trip_inspector_tests {  // the file's own names, apart from its folder's in the unity build

// Comes to 25 May 2026, 20:26:40 UTC. A constant keeps dates and durations independent of the
// clock of the machine.
constexpr Date kOpened = 1'780'000'000 - 3 * 86'400;  // a fixed day in UTC

// The defaults give a profit of $60, or 12%. What was invested and the cost of what was sold are
// separate arguments because the code under test reads them separately; a zero cost stands for a
// trade without a return. The trip has no fills, lots or price path until a test adds them.
RoundTrip closedTrip(double invested = 500, double costOfSold = 500, double proceeds = 560, double fee = 0) {
  RoundTrip trip;
  trip.asset = AssetID::token(Network::base(), "0x6982508145454ce325ddbe47a25d4ec3d2311933");
  trip.symbol = "PEPE";
  trip.openedAt = kOpened;
  trip.closedAt = kOpened + 7200;
  trip.invested = invested;
  trip.costOfSold = costOfSold;
  trip.proceeds = proceeds;
  trip.feeUSD = fee;
  return trip;
}

// A moment is identified by its trip together with its tick, so the same tick in two trips makes
// two different ids.
HoldReport::Moment moment(std::string trip, std::int64_t tick, double cost) {
  HoldReport::Moment made;
  made.id = {std::move(trip), tick};
  made.cost = cost;
  return made;
}

// Gives the first row with the label. A missing row comes back as readable text, so the failure
// message says what went wrong.
std::string value(const std::vector<DetailList::Row>& rows, const std::string& label) {
  for (const auto& row : rows) {
    if (row.label == label) return row.value;
  }
  return "(no row)";
}

std::vector<std::string> labelsOf(const std::vector<DetailList::Row>& rows) {
  std::vector<std::string> out;
  for (const auto& row : rows) out.push_back(row.label);
  return out;
}

// ---- Selection ----------------------------------------------------------------------------

TEST(TripInspectorTests, ThePickedTickPrefersTheLocalPickThenTheSharedMomentThenTheCostliest) {
  // Ticks 4 and 6 tie at a cost of 90, which lets the first row check that the earlier one wins.
  const std::vector<HoldReport::Moment> moments = {moment("t", 1, 40), moment("t", 4, 90), moment("t", 6, 90)};
  using ID = HoldReport::Moment::ID;
  struct Row {
    const char* name;
    std::optional<int> local;
    std::optional<ID> shared;
    std::vector<HoldReport::Moment> moments;
    std::size_t ticks;
    std::optional<int> expected;
  };
  // A choice that doesn't fit ends in none and doesn't fall back to the next source. With 4 ticks
  // the valid ones are 0 to 3, so the costliest moment at tick 4 gives none, although the moment
  // at tick 1 would fit. A local pick of -1 likewise gives none and not tick 4.
  const Row rows[] = {
      {"the first of two costliest", std::nullopt, std::nullopt, moments, 10, 4},
      {"a local pick wins over the shared moment", 2, ID{"t", 6}, moments, 10, 2},
      {"the shared moment of this trip", std::nullopt, ID{"t", 6}, moments, 10, 6},
      {"a shared moment of another trip is ignored", std::nullopt, ID{"other", 6}, moments, 10, 4},
      {"no moments: none", std::nullopt, std::nullopt, {}, 10, std::nullopt},
      {"the costliest beyond the ticks: none", std::nullopt, std::nullopt, moments, 4, std::nullopt},
      {"a negative pick: none", -1, std::nullopt, moments, 10, std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(TripView::picked(row.local, row.shared, "t", row.moments, row.ticks), row.expected);
  }
  EXPECT_EQ(TripView::momentAt(moments, 6), std::optional(ID{"t", 6}));
  // Only an exact tick counts: 5 lies between two moments and isn't moved to either.
  EXPECT_EQ(TripView::momentAt(moments, 5), std::nullopt);
}

// ---- Header and result --------------------------------------------------------------------

TEST(TripInspectorTests, TheDatesLineHasAFormForOpenSameDayAndLongerTrips) {
  const Calendar utc = Calendar::utc();
  RoundTrip sameDay = closedTrip();
  sameDay.openedAt = 1'767'258'000;  // 2026-01-01 09:00 UTC
  sameDay.closedAt = sameDay.openedAt + 7200;
  // The space before AM is a narrow no-break one, as the en_US time format writes it, so a plain
  // space in the expected text would fail.
  EXPECT_EQ(TripView::when(sameDay, sameDay.openedAt, utc, "en_US"), "Jan 1 · held 2.0h · 9:00\u202FAM → 11:00\u202FAM");
  RoundTrip overnight = sameDay;
  // 9:00 plus 16 hours is 01:00 on Jan 2. The form is chosen by the calendar day and not by the
  // length, as the trade lasted less than 24 hours.
  overnight.closedAt = sameDay.openedAt + 16 * 3600;  // past midnight
  EXPECT_EQ(TripView::when(overnight, sameDay.openedAt, utc, "en_US"), "Jan 1 → Jan 2 · held 16.0h");
  RoundTrip open = sameDay;
  open.closedAt.reset();
  // Searching backwards from position 0 can match only at the start, so this is a prefix check.
  // The time held so far follows the prefix and is left open.
  EXPECT_EQ(TripView::when(open, sameDay.openedAt + 3 * 86'400, utc, "en_US").rfind("Open since Jan 1 · ", 0), 0u);
}

TEST(TripInspectorTests, AFigureUnderHalfACentIsMutedAndTheResultLineCoversEveryCase) {
  EXPECT_EQ(TripView::figureTint(0), PaletteColor::muted);
  // Such an amount is shown as $0.00, so a gain or loss colour would contradict the figure beside
  // it.
  EXPECT_EQ(TripView::figureTint(0.004), PaletteColor::muted);
  EXPECT_EQ(TripView::figureTint(-0.004), PaletteColor::muted);
  EXPECT_EQ(TripView::figureTint(0.01), PaletteColor::gain);
  EXPECT_EQ(TripView::figureTint(-0.01), PaletteColor::loss);

  EXPECT_EQ(TripView::resultLine(closedTrip(500, 500, 560)), "+12% after fees on $500");
  // The return divides by the cost of what was sold, so a zero cost gives a dash. The $500 still
  // appears because it comes from the invested amount.
  EXPECT_EQ(TripView::resultLine(closedTrip(500, 0, 560)), "— on $500");  // no cost of sold: no return

  RoundTrip open = closedTrip();
  open.closedAt.reset();
  open.proceeds = 0;
  // One lot of 10 and 40 gives the $400 in the line. For an open trade the amount comes from the
  // lots still held, not from the $500 invested.
  open.lots.edit() = {RoundTrip::Lot{10, 40}};
  EXPECT_EQ(TripView::resultLine(open), "No price · $400 in");
  EXPECT_EQ(TripView::figure(open), open.realizedPnL());  // unpriced: the realised result
  // With a price the figure turns from the realised to the unrealised result.
  open.markPrice = 50;
  EXPECT_EQ(TripView::figure(open), *open.unrealizedPnL());
}

// ---- Summary lines ------------------------------------------------------------------------

TEST(TripInspectorTests, SummaryLines) {
  EVReport::Trade even;
  even.realized = 25;
  even.ev = 25;
  // 25 less 25 is zero, which counts as above. The sign is joined to the amount by an invisible
  // word joiner, so that a line can't break between them.
  EXPECT_EQ(TripView::evLine(even), "EV +\u2060$25.00. Your result is $0.00 above EV.");
  EVReport::Trade ranked = even;
  // 20 less 25 is -5, worded as "$5.00 below" without a sign. The rank of 0.4 adds the last
  // sentence, which the trade without a rank doesn't have.
  ranked.realized = 20;
  ranked.rank = 0.4;
  EXPECT_EQ(TripView::evLine(ranked), "EV +\u2060$25.00. Your result is $5.00 below EV. 40% of similar tokens did as well.");

  PricePath path;
  path.returns = {0, 0.2, 0.2};
  path.peak = 0.2;
  const RoundTrip winner = closedTrip(500, 500, 560);
  // The share comes from the path: its last return of 0.2 over the peak of 0.2 is 100%. The trip's
  // own 12% over that peak would have given 60%.
  EXPECT_EQ(TripView::excursionLine(winner, path), "You exited with 100% of the profit at the high.");
  RoundTrip open = winner;
  open.closedAt.reset();
  EXPECT_EQ(TripView::excursionLine(open, path), std::nullopt);
  EXPECT_EQ(TripView::excursionLine(winner, PricePath{}), std::nullopt);
  PricePath never = path;
  // A peak of zero means that there was no profit to keep a share of, so there is no sentence and
  // no division by zero.
  never.peak = 0;
  EXPECT_EQ(TripView::excursionLine(winner, never), std::nullopt);
  const RoundTrip loser = closedTrip(500, 500, 450);
  PricePath low = path;
  // A losing trade gets its sentence from a run-up of 5% on, the limit included: 0.049 gives none
  // and 0.05 gives one.
  low.peak = 0.049;
  EXPECT_EQ(TripView::excursionLine(loser, low), std::nullopt);
  low.peak = 0.05;
  EXPECT_EQ(TripView::excursionLine(loser, low), "Ran up 5% before dropping.");

  EXPECT_EQ(TripView::triesText(1, 120), "1 try in 2 minutes");
  EXPECT_EQ(TripView::triesText(3, 120), "3 tries in 2 minutes");
}

// ---- Details ------------------------------------------------------------------------------

TEST(TripInspectorTests, TheFactsOfAClosedTrip) {
  RoundTrip trip = closedTrip();
  // Only the week before is known. One known side brings both rows, the other with a dash.
  trip.runUpBeforeEntry = 0.3;
  trip.links = 0;
  trip.tries = 2;
  EXPECT_EQ(labelsOf(TripView::facts(trip, nullptr)),
            (std::vector<std::string>{"In → out", "Fees", "Week before", "Month after", "First buy", "Maker"}));
  const auto rows = TripView::facts(trip, nullptr);
  EXPECT_EQ(value(rows, "In → out"), "$500 → $560");
  EXPECT_EQ(value(rows, "Week before"), "+30%");
  EXPECT_EQ(value(rows, "Month after"), "—");  // the pair comes together
  EXPECT_EQ(value(rows, "First buy"), "completed on the first try");
  EXPECT_EQ(value(rows, "Maker"), "not near your losses");
  for (const auto& row : rows) EXPECT_EQ(row.tint, PaletteColor::ink);

  trip.links = 3;
  EXPECT_EQ(value(TripView::facts(trip, nullptr), "Maker"), "near 3 losing tokens");
  // Only the value at entry is set, so the row shows a single figure without an arrow to a later
  // one.
  trip.marketCapAtEntry = 1'200'000;
  EXPECT_EQ(value(TripView::facts(trip, nullptr), "Market cap").find(" → "), std::string::npos);

  // The drift bands: 0.5 falls in the second, 1.5 in the third.
  EXPECT_EQ(TripView::driftText(0.5), "0.5 · " + StateReport::title(StateReport::Band::restless));
  EXPECT_EQ(TripView::driftText(1.5), "1.5 · " + StateReport::title(StateReport::Band::drifting));
  // The band is chosen from the unrounded value: 0.49 is printed as 0.5 but still belongs to the
  // calm band.
  EXPECT_EQ(TripView::driftText(0.49), "0.5 · " + StateReport::title(StateReport::Band::calm));

  // The third of five trips in a chain.
  Review review;
  Chain chain;
  // The trip is at index 2 and is counted from one, hence "trade 3 of 5". The amount in the row is
  // the chain's result of -42, not its toll.
  chain.trips = {"a", "b", trip.id(), "d", "e"};
  chain.pnl = -42;
  chain.toll = 3;
  review.chains = std::vector<Chain>{chain};
  EXPECT_EQ(value(TripView::facts(trip, &review), "Chain"), "trade 3 of 5, −\u2060$42.00");
}

TEST(TripInspectorTests, TheFactsOfAnOpenPosition) {
  RoundTrip open = closedTrip();
  open.closedAt.reset();
  open.held = 1234.5;
  Realizable sale;
  sale.usd = 120;
  // 120 against a marked 100 would be a gain of 20%, which is held at 0% because the row speaks of
  // what the pool takes away. Further down, 80 against 100 gives the plain -20%.
  sale.marked = 100;  // worth more than marked: no gap
  open.setRealizable(sale);
  const auto rows = TripView::facts(open, nullptr);
  EXPECT_EQ(labelsOf(rows), (std::vector<std::string>{"If sold now", "Price", "Quantity", "Fees"}));
  EXPECT_EQ(value(rows, "If sold now"), "$120 · 0% in the pool");
  EXPECT_EQ(value(rows, "Price"), "no price");
  sale.usd = 80;
  // The sale is handed to the trip again after the change, since editing the local value alone
  // isn't relied on to reach the trip.
  open.setRealizable(sale);
  EXPECT_EQ(value(TripView::facts(open, nullptr), "If sold now"), "$80.00 · −20% in the pool");
}

TEST(TripInspectorTests, TheFeeBreakdownNeedsTwoPartsAnImpactOrAVenue) {
  Fill sell;
  sell.side = Fill::Side::sell;
  sell.bill = Bill{.network = 1};
  RoundTrip trip = closedTrip();
  trip.fills.edit() = {sell};
  EXPECT_FALSE(TripView::hasCosts(trip));  // one part, no impact, no buy fill
  // The rows and the offer of the box are decided apart: one known part still makes a row, but
  // hasCosts says no.
  EXPECT_EQ(TripView::costRows(trip).size(), 1U);  // the box is not offered, its one row aside

  Fill buy;
  buy.side = Fill::Side::buy;
  // The venue of a buy is enough by itself; this fill has no bill at all.
  buy.venue = Venue::pumpSwap;
  trip.fills.edit() = {buy, sell};
  EXPECT_TRUE(TripView::hasCosts(trip));
  sell.bill = Bill{.network = 1, .priority = 2};
  // The vector holds a copy of the fill, so the new bill counts only once the fill is put in
  // again. With network and priority there are two parts, and no buy is needed.
  trip.fills.edit() = {sell};
  EXPECT_TRUE(TripView::hasCosts(trip));
}

TEST(TripInspectorTests, SplitRowsFollowThePartsAndTheirSigns) {
  qx::Split split;
  split.pick = 12;
  // Pick, exit and toll land in rows 0, 2 and 4. The parts left unset still have their rows, since
  // the count equals that of all parts.
  split.exit = -0.004;
  split.toll = -3;
  const auto rows = TripView::splitRows(split);
  ASSERT_EQ(rows.size(), qx::Split::allParts().size());
  EXPECT_EQ(rows[0].tint, PaletteColor::gain);
  EXPECT_EQ(rows[2].tint, PaletteColor::muted);  // under half a cent
  EXPECT_EQ(rows[4].tint, PaletteColor::loss);
}

// ---- Rules --------------------------------------------------------------------------------

RuleBook::Rule rule(std::string id, std::map<std::string, Replay::Effect> effects) {
  RuleBook::Rule made;
  made.insight.id = std::move(id);
  // The name equals the id, so a test can tell by the start of an estimate line which rule it
  // belongs to.
  made.name = made.insight.id;
  Replay replay;
  // The effects are keyed by trip id. A rule without an entry for a trip has nothing to say about
  // it, which is how the list tests make a rule drop out.
  replay.effects = std::move(effects);
  made.insight.replay = replay;
  made.advice.rule = "Sell at −20%.";
  return made;
}

TEST(TripInspectorTests, TheRuleListPutsLeadingRulesFirstAndDropsRulesWithoutAnEffect) {
  const RoundTrip trip = closedTrip();
  RuleBook book;
  book.rules = {rule("a", {{trip.id(), Replay::Skip{}}}), rule("b", {{trip.id(), Replay::ExitAt{-0.2, 0}}}),
                rule("c", {{"another trip", Replay::Skip{}}})};
  // These are positions in book.rules, so the order to start from is a, c, b. Rule c has an effect
  // only on another trip and falls out, leaving a and b.
  book.brokenIndex[trip.id()] = {0, 2, 1};
  const auto ids = [](const std::vector<TripView::RulePair>& pairs) {
    std::vector<std::string> out;
    for (const auto& pair : pairs) out.push_back(pair.rule->id());
    return out;
  };
  EXPECT_EQ(ids(TripView::pairs(trip, book, {})), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(ids(TripView::pairs(trip, book, {"b"})), (std::vector<std::string>{"b", "a"}));

  const auto pairs = TripView::pairs(trip, book, {});
  // None on: one line per rule and no combined sentence; two on: the combined sentence last.
  const std::string alone = TripView::estimateText(pairs, TripView::onPairs(pairs, {}), trip);
  // Two lines have one line break between them, so the count is one less than the number of lines.
  EXPECT_EQ(std::count(alone.begin(), alone.end(), '\n'), 1);
  EXPECT_EQ(alone.rfind("a: ", 0), 0u);
  const std::string one = TripView::estimateText(pairs, TripView::onPairs(pairs, {"a"}), trip);
  // With a single rule on, a combined sentence would only repeat that rule's own line, so the text
  // stays as it was.
  EXPECT_EQ(one, alone);
  const std::string both = TripView::estimateText(pairs, TripView::onPairs(pairs, {"a", "b"}), trip);
  EXPECT_EQ(std::count(both.begin(), both.end(), '\n'), 2);
}

TEST(TripInspectorTests, TheShortTextOfEachEffect) {
  // Four different amounts, so that each text shows which of them it was worked out from.
  RoundTrip trip = closedTrip(400, 500, 560, 5);
  struct Row {
    Replay::Effect effect;
    std::string text;
  };
  // ExitEarly takes 0.25 of the 7,200 seconds held, which is 30 minutes. Floor adds the $5 fee
  // back to -105 and divides the -100 by the cost of 500, giving -20%; without the fee it would be
  // -21%. Scale halves the $400 invested, not the $500 cost.
  const Row rows[] = {
      {Replay::ExitEarly{0.25}, "Sold after 30 minutes"},
      {Replay::Floor{-105}, "Sold at −20%"},
      {Replay::Scale{0.5}, "Size $200"},
      {Replay::ExitAt{0.15, 0}, "Sold at +15%"},
      {Replay::Trimmed{}, "Fewer buys"},
      {Replay::Skip{}, "Not bought"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(TripView::shortText(row.effect, trip), row.text);
  }
  RoundTrip open = trip;
  open.closedAt.reset();
  // An open trade has no full holding time to take a share of, so the time comes out as zero.
  EXPECT_EQ(TripView::shortText(Replay::ExitEarly{0.5}, open), "Sold after 0 seconds");
  // The cost of what was sold is zero, and the text falls back to 0% instead of dividing by it.
  EXPECT_EQ(TripView::shortText(Replay::Floor{-50}, closedTrip(500, 0, 0)), "Sold at 0%");
}

TEST(TripInspectorTests, KeepColoursAndRuleHelp) {
  EXPECT_EQ(TripView::keepTint(-0.004), PaletteColor::muted);
  EXPECT_EQ(TripView::keepTint(-0.01), PaletteColor::loss);
  // What a rule keeps is tinted with the accent and not with the gain colour, which figureTint
  // uses for results.
  EXPECT_EQ(TripView::keepTint(0.01), PaletteColor::accent);

  RuleBook::Rule r = rule("a", {});
  // The advice is stored without the joiner. It is put in between the minus and the digits for
  // display, so the sign stays on the number's line.
  EXPECT_EQ(TripView::ruleHelp(r), "Sell at −\u206020%.");
  r.keeps = 40;
  r.trips = {"x"};
  // One trade is too few for the sentence about all affected trades, even with an amount in keeps.
  // The second trade below brings it in.
  EXPECT_EQ(TripView::ruleHelp(r).find('\n'), std::string::npos);  // one trip: the advice alone
  r.trips = {"x", "y"};
  EXPECT_EQ(TripView::ruleHelp(r), "Sell at −\u206020%.\nAcross the 2 trades it affects: +\u2060$40.00 in the replay.");
}

TEST(TripInspectorTests, ThePriceStopIsTheFirstOnRuleOfItsNetwork) {
  const RoundTrip trip = closedTrip();
  RuleBook book;
  RuleBook::Rule elsewhere = rule("elsewhere", {});
  // This rule is on and comes first in the book, but the trip is on Base, so it must be passed
  // over.
  elsewhere.insight.network = Network::solana();
  elsewhere.insight.spec = RuleSpec{RuleSpec::PriceStop{0.1}};
  RuleBook::Rule off = rule("off", {});
  off.insight.spec = RuleSpec{RuleSpec::PriceStop{0.15}};
  RuleBook::Rule stop = rule("stop", {});
  stop.name = "Price stop";
  stop.insight.spec = RuleSpec{RuleSpec::PriceStop{0.2}};
  book.rules = {elsewhere, off, stop};
  const auto state = [](const RuleBook::Rule&) { return RuleState::following; };
  // Of the three stops, the first is on another network and the second isn't in the set of rules
  // that are on, so the third is found. Its 0.2 is shown as -20%, and "Follow" comes from the
  // state function.
  const auto found = TripView::priceStop(trip, book, {"elsewhere", "stop"}, state);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->fall, 0.2);
  EXPECT_EQ(found->label, "Price stop −20% · Follow");
  // The only rule that is on belongs to another network. A fitting rule that is off doesn't take
  // its place.
  EXPECT_EQ(TripView::priceStop(trip, book, {"elsewhere"}, state), std::nullopt);
}

// ---- The pane -----------------------------------------------------------------------------

class TripInspectorPane : public ModelHarness {
 protected:
  static bool shows(const QWidget& pane, const std::string& text) {
    // Searches labels at every depth and doesn't ask whether they are visible: the panes are never
    // shown here, so a test of visibility would fail for all of them.
    for (const QLabel* label : pane.findChildren<QLabel*>()) {
      if (label->text().toStdString().find(text) != std::string::npos) return true;
    }
    return false;
  }
};

TEST_F(TripInspectorPane, ThePriceSectionByPathAndRoom) {
  AppModel& m = build();
  RoundTrip closed = closedTrip();
  Room room;
  room.members = 3;
  closed.room = room;
  TripInspector noPath(closed, publishedOf(m), workspaceOf(m), rulesOf(m), sealsOf(m), notesOf(m),
                       TripMenu::Hooks::live(walletsOf(m), navigatorOf(m)), nullptr, nullptr, {}, [] {});
  // The same room of three is set on this closed trade, yet only the open one below names the
  // wallets.
  EXPECT_TRUE(shows(noPath, "This trade has no price history."));
  EXPECT_FALSE(shows(noPath, "wallets bought"));
  EXPECT_FALSE(shows(noPath, "In the replay"));  // no book, no rules block

  RoundTrip open = closed;
  open.closedAt.reset();
  TripInspector withRoom(open, publishedOf(m), workspaceOf(m), rulesOf(m), sealsOf(m), notesOf(m),
                         TripMenu::Hooks::live(walletsOf(m), navigatorOf(m)), nullptr, nullptr, {}, [] {});
  EXPECT_TRUE(shows(withRoom, "Others in it"));
  EXPECT_TRUE(shows(withRoom, "3 wallets bought near you"));
  // A room without members is treated like no room, so the heading goes too and doesn't stand over
  // an empty block.
  room.members = 0;
  open.room = room;
  TripInspector empty(open, publishedOf(m), workspaceOf(m), rulesOf(m), sealsOf(m), notesOf(m),
                      TripMenu::Hooks::live(walletsOf(m), navigatorOf(m)), nullptr, nullptr, {}, [] {});
  EXPECT_FALSE(shows(empty, "Others in it"));
  EXPECT_FALSE(shows(empty, "no price history"));
}

TEST_F(TripInspectorPane, PickingAGradedMomentSharesItAndTheSharedMomentTakesOver) {
  AppModel& m = build();
  RoundTrip trip = closedTrip();
  PricePath path;
  path.samples = {{kOpened, 1}, {kOpened + 3600, 1.1}, {kOpened + 7200, 1.05}};
  path.returns = {0, 0.1, 0.05};
  path.peak = 0.1;
  path.peakAt = kOpened + 3600;
  trip.path = path;
  auto review = std::make_shared<Review>();
  HoldReport holds;
  // Four ticks, half an hour apart, at 0, 1,800, 3,600 and 5,400 seconds after the buy.
  for (int i = 0; i < 4; ++i) {
    HoldReport::Tick tick;
    tick.at = kOpened + 1800.0 * i;
    tick.verdict = HoldReport::Verdict::sell({});
    holds.byTrip[trip.id()].push_back(tick);
  }
  // The moment with the highest cost, 500, belongs to another trip. The pane has to leave it out
  // and start at tick 3.
  holds.moments = {moment(trip.id(), 1, 40), moment(trip.id(), 3, 90), moment("another", 0, 500)};
  review->holds = holds;

  TripInspector pane(trip, publishedOf(m), workspaceOf(m), rulesOf(m), sealsOf(m), notesOf(m),
                     TripMenu::Hooks::live(walletsOf(m), navigatorOf(m)), review, nullptr, {}, [] {});
  auto selection = pane.selection();
  EXPECT_EQ(selection.get(), 3);  // the costliest moment of this trip
  selection.set(2);               // no graded moment: only the local pick moves
  // A tick without a moment has no id to share, so the workspace stays empty and the pick is known
  // to this pane alone.
  EXPECT_EQ(pane.localTick(), 2);
  EXPECT_EQ(*workspaceOf(m).moment, std::nullopt);
  EXPECT_EQ(selection.get(), 2);  // the binding made earlier reads the new pick
  ASSERT_NE(pane.chart(), nullptr);
  // Tick 2 is at 2 × 1,800 seconds, so the chart follows the same selection as the binding.
  EXPECT_EQ(pane.chart()->pickedTick()->at, kOpened + 3600);

  selection.set(1);  // a graded moment: shared, which clears the local pick
  EXPECT_EQ(*workspaceOf(m).moment, std::optional(HoldReport::Moment::ID{trip.id(), 1}));
  // A local pick goes before the shared moment. Left at 2, it would hide the moment just shared.
  EXPECT_EQ(pane.localTick(), std::nullopt);
  EXPECT_EQ(selection.get(), 1);

  selection.set(2);
  workspaceOf(m).moment = HoldReport::Moment::ID{"another", 0};  // another trip's: the local pick stays
  EXPECT_EQ(selection.get(), 2);
  // Written from outside the pane, as another view would do it. The pane has to drop its own pick
  // of 2, or the shared tick 3 would never show.
  workspaceOf(m).moment = HoldReport::Moment::ID{trip.id(), 3};  // this trip's: it takes over
  EXPECT_EQ(pane.localTick(), std::nullopt);
  EXPECT_EQ(selection.get(), 3);
  // 3 × 1,800 seconds is 1.5 hours.
  EXPECT_TRUE(shows(pane, "After 1.5h"));  // the reading of tick 3
}

TEST_F(TripInspectorPane, TheReplayBoxSaysWhenNoListedRuleIsOn) {
  AppModel& m = build();
  const RoundTrip trip = closedTrip();
  auto book = std::make_shared<RuleBook>();
  book->rules = {rule("a", {{trip.id(), Replay::Skip{}}}), rule("b", {{trip.id(), Replay::ExitAt{-0.2, 0}}})};
  book->brokenIndex[trip.id()] = {0, 1};
  // The book is published and also passed to the pane, so both places give the same rules.
  publishedOf(m).book = std::shared_ptr<const RuleBook>(book);

  // Both rules are turned off explicitly, so the outcome doesn't rest on what a rule without a
  // choice defaults to.
  rulesOf(m).ruleChoices.set({{"a", false}, {"b", false}});
  TripInspector off(trip, publishedOf(m), workspaceOf(m), rulesOf(m), sealsOf(m), notesOf(m),
                    TripMenu::Hooks::live(walletsOf(m), navigatorOf(m)), nullptr, book, {}, [] {});
  EXPECT_TRUE(shows(off, "In the replay"));
  EXPECT_TRUE(shows(off, "Your replay rules don't change it"));
  EXPECT_FALSE(shows(off, "Your rules keep"));
  // Turning rules off changes only the summary. Their effects on the trade stay readable.
  EXPECT_TRUE(shows(off, "Not bought"));  // the rows are still listed

  rulesOf(m).ruleChoices.set({{"a", true}, {"b", false}});
  TripInspector on(trip, publishedOf(m), workspaceOf(m), rulesOf(m), sealsOf(m), notesOf(m),
                   TripMenu::Hooks::live(walletsOf(m), navigatorOf(m)), nullptr, book, {}, [] {});
  EXPECT_TRUE(shows(on, "Your rules keep"));
  EXPECT_FALSE(shows(on, "Your replay rules don't change it"));
}

TEST_F(TripInspectorPane, TheFeeToggleShowsTheBreakdown) {
  AppModel& m = build();
  Fill buy;
  buy.side = Fill::Side::buy;
  buy.venue = Venue::pumpSwap;
  RoundTrip trip = closedTrip();
  // A buy with a venue and no bill is the least that makes the breakdown available.
  trip.fills.edit() = {buy};
  TripInspector pane(trip, publishedOf(m), workspaceOf(m), rulesOf(m), sealsOf(m), notesOf(m),
                     TripMenu::Hooks::live(walletsOf(m), navigatorOf(m)), nullptr, std::make_shared<RuleBook>(), {},
                     [] {});
  // Looks the button up anew on each call, because a rebuild of the sections replaces it and a
  // kept pointer would dangle.
  const auto toggle = [&pane]() -> AppButton* {
    for (auto* button : pane.findChildren<AppButton*>()) {
      if (button->text().contains(QStringLiteral("Fee Breakdown"))) return button;
    }
    return nullptr;
  };
  ASSERT_NE(toggle(), nullptr);
  EXPECT_EQ(toggle()->text(), QStringLiteral("\u25BE Show Fee Breakdown"));
  toggle()->click();
  EXPECT_TRUE(pane.showCosts());
  EXPECT_EQ(toggle()->text(), QStringLiteral("\u25B4 Hide Fee Breakdown"));
  EXPECT_TRUE(shows(pane, "You bought on " + venueName(Venue::pumpSwap) + "."));
  // A changed rule state rebuilds the sections; the open breakdown stays open.
  const QPointer<AppButton> before = toggle();
  // The rule named here isn't in the pane's empty book. The change of the choices alone sets off
  // the rebuild.
  rulesOf(m).ruleChoices = std::map<std::string, bool>{{"some rule", true}};
  // The old widgets are deleted later, from the event loop, which doesn't run inside a test.
  // Sending the deferred deletes by hand removes them now.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // Proves that the button was really replaced, so the next check reads the new one. It still says
  // "Hide" because the open state is kept by the pane and not by the button.
  EXPECT_TRUE(before.isNull());
  EXPECT_EQ(toggle()->text(), QStringLiteral("\u25B4 Hide Fee Breakdown"));
  EXPECT_TRUE(pane.showCosts());

  // Without a venue, an impact or two parts there is no toggle at all.
  TripInspector plain(closedTrip(), publishedOf(m), workspaceOf(m), rulesOf(m), sealsOf(m), notesOf(m),
                      TripMenu::Hooks::live(walletsOf(m), navigatorOf(m)), nullptr, nullptr, {}, [] {});
  for (auto* button : plain.findChildren<AppButton*>()) EXPECT_FALSE(button->text().contains(QStringLiteral("Fee")));
}

TEST_F(TripInspectorPane, TheAddressIsCopiedOnceAndTheNetworksCoinHasNoCopyButton) {
  AppModel& m = build();
  const RoundTrip trip = closedTrip();
  TripInspector pane(trip, publishedOf(m), workspaceOf(m), rulesOf(m), sealsOf(m), notesOf(m),
                     TripMenu::Hooks::live(walletsOf(m), navigatorOf(m)), nullptr, nullptr, {}, [] {});
  auto* copy = pane.findChild<QAbstractButton*>(QStringLiteral("copyAddress"));
  auto* done = pane.findChild<QAbstractButton*>(QStringLiteral("copiedAddress"));
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(done, nullptr);
  EXPECT_EQ(copy->accessibleName(), QStringLiteral("Copy the Address"));
  copy->click();
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), trip.asset.address);
  // Asks for the hidden flag, since isVisible would be false for both buttons in a pane that is
  // never shown. The two buttons exist from the start and change places, so both pointers stay
  // good after the click.
  EXPECT_TRUE(copy->isHidden());
  EXPECT_FALSE(done->isHidden());
  EXPECT_EQ(done->accessibleName(), QStringLiteral("Done"));

  RoundTrip coin = trip;
  // This address marks the network's own coin, which has no contract address to copy.
  coin.asset.address = "native";
  TripInspector coinPane(coin, publishedOf(m), workspaceOf(m), rulesOf(m), sealsOf(m), notesOf(m),
                         TripMenu::Hooks::live(walletsOf(m), navigatorOf(m)), nullptr, nullptr, {}, [] {});
  EXPECT_EQ(coinPane.findChild<QAbstractButton*>(QStringLiteral("copyAddress")), nullptr);

  bool closed = false;
  TripInspector closable(trip, publishedOf(m), workspaceOf(m), rulesOf(m), sealsOf(m), notesOf(m),
                         TripMenu::Hooks::live(walletsOf(m), navigatorOf(m)), nullptr, nullptr, {},
                         [&closed] { closed = true; });
  // If the pane had no close button, the loop would do nothing and the flag would stay false, so
  // the check below covers that too.
  for (auto* button : closable.findChildren<CloseButton*>()) button->click();
  EXPECT_TRUE(closed);
}

}  // namespace trip_inspector_tests
}  // namespace
}  // namespace qx::app
