/*
 * Checks what a rule says about the trader's positions right now: whether it calls for action,
 * urges caution, is clear or merely reminds, with which line, trips and gauge. Most tests build
 * positions relative to the fixed time kNow, wrap them with a rule in a KindRun and ask either the
 * exit group or the size group. A few call overLimit or lossWindowGauge directly, and one goes
 * through Standings::standing to cover the filtering that KindRun leaves out. Expected lines are
 * compared word for word, so the fixture holds an English locale for the length of each test.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Foundation/Calendar.h"
#include "Records/AdoptedRule.h"
#include "Records/FactReadings.h"
#include "Records/RoundTrip.h"
#include "Records/RuleSpec.h"
#include "Standings/ExitStandings.h"
#include "Standings/SizeStandings.h"
#include "Standings/Standing.h"
#include "TripFixtures.h"
#include "support/Fakes.h"

namespace qx {
namespace {
namespace exit_standings_tests {

constexpr Date kNow = 1'731'945'600;  // 2024-11-18 16:00 UTC
// Reminders are worded from this text: what follows the colon, up to the first full stop, with a
// capital. Here that gives "Act on it now.", which isReminder expects, so the two must change
// together.
const Advice kAdvice{"Your limit: act on it now. It protects the week.", "", ""};

// The empty third argument ties the rule to no network; the frame test below passes
// Network::base() in that place.
AdoptedRule ruleOf(RuleSpec spec) { return AdoptedRule::make("r", std::move(spec), std::nullopt, "Rule", kAdvice, 0); }

/// An open position bought for $100 (one token at $100), opened `age` seconds before now,
/// priced so that its open return is `change`, or unpriced.
RoundTrip position(std::string symbol, double age, std::optional<double> change = std::nullopt) {
  RoundTrip trip = test::openTrip(kNow - age);
  // Must come before the symbol is moved on the next line, or the address would be built from a
  // moved-from string.
  trip.asset.address = "0x" + symbol;
  trip.symbol = std::move(symbol);
  trip.lots.edit().push_back({1, 100});
  // A change of -0.25 gives a price of 75 against the cost of 100. Without a change no mark price
  // is set here, which the tests use as "has no price".
  if (change) trip.markPrice = 100 * (1 + *change);
  return trip;
}

// Attaches room data with one point a minute, the first 60 seconds after the opening. With no
// shares the trip still gets a room, only one without points, which differs from a trip that has
// none.
RoundTrip withRoom(RoundTrip trip, std::vector<double> shares) {
  Room room;
  room.members = 5;
  room.bought = 1'000;
  for (std::size_t i = 0; i < shares.size(); ++i) room.left.push_back({trip.openedAt + 60.0 * (i + 1), shares[i]});
  trip.room = std::move(room);
  return trip;
}

/// Hands one kind group the context the frame would derive from these open positions.
class KindRun {
 public:
  // The loss is held as a plain pointer and not owned, so the trip behind it must outlive the run.
  // Null stands for no loss.
  KindRun(RuleSpec spec, std::vector<RoundTrip> open, const RoundTrip* lastLoss = nullptr, Date now = kNow)
      : rule_(ruleOf(std::move(spec))), open_(std::move(open)), lastLoss_(lastLoss), now_(now) {}

  StandingContext context() const {
    // The fields are filled by position. open_ and empty_ have the same type, so swapping them
    // would still compile and only show up as wrong standings. No filtering by network or time
    // happens here.
    return {rule_, open_, empty_, open_, empty_, lastLoss_, now_ + 86'400, calendar_, now_, manual_, open_};
  }
  std::optional<KindStanding> exit() const { return Standings::exitKinds(context()); }
  std::optional<KindStanding> size() const { return Standings::sizeKinds(context()); }
  const AdoptedRule& rule() const { return rule_; }

 private:
  AdoptedRule rule_;
  std::vector<RoundTrip> open_;
  std::vector<RoundTrip> empty_{};
  const RoundTrip* lastLoss_;
  Date now_;
  Calendar calendar_ = Calendar::utc();
  std::optional<ManualStop> manual_{};
};

// Keeps the order of the trips, so comparisons with it check the order as well as the names.
std::vector<std::string> symbolsOf(const std::vector<RoundTrip>& trips) {
  std::vector<std::string> symbols;
  for (const RoundTrip& trip : trips) symbols.push_back(trip.symbol);
  return symbols;
}

// An absent standing gives false. That keeps "this group has only a reminder" apart from "this
// kind belongs to another group".
bool isReminder(const std::optional<KindStanding>& standing) {
  return standing && std::holds_alternative<Standing::Reminder>(standing->state) &&
         standing->line == "Act on it now." && standing->trips.empty() && !standing->gauge;
}

class ExitStandings : public ::testing::Test {
  test::LocaleScope locale_{"en_US"};
};

// With nothing open, time and price rules are clear and quote their limit, but have nothing to
// gauge. A room rule falls back to its reminder instead.
TEST_F(ExitStandings, NoOpenPosition) {
  auto time = KindRun(RuleSpec::TimeStop{3'600}, {}).exit();
  ASSERT_TRUE(time);
  EXPECT_TRUE(std::holds_alternative<Standing::Clear>(time->state));
  EXPECT_EQ(time->line, "No position open longer than 1 hour.");
  EXPECT_FALSE(time->gauge);

  auto price = KindRun(RuleSpec::PriceStop{0.2}, {}).exit();
  EXPECT_EQ(price->line, "No open position is down 20%.");
  EXPECT_FALSE(price->gauge);

  EXPECT_TRUE(isReminder(KindRun(RuleSpec::RoomLeft{0.5}, {}).exit()));
}

// Exactly 3,600 seconds is still within the limit; 3,601 is past it. Both time kinds share this
// edge, and the gauge is present on either side of it with its flag following the state.
TEST_F(ExitStandings, TimeStopNeedsStrictlyLongerThanTheLimit) {
  struct Row {
    double age;
    bool acts;
  };
  for (const Row row : {Row{3'599, false}, Row{3'600, false}, Row{3'601, true}}) {
    for (RuleSpec spec : {RuleSpec{RuleSpec::TimeStop{3'600}}, RuleSpec{RuleSpec::ReviewOld{3'600}}}) {
      auto standing = KindRun(spec, {position("WIF", row.age)}).exit();
      ASSERT_TRUE(standing);
      EXPECT_EQ(std::holds_alternative<Standing::Act>(standing->state), row.acts) << row.age;
      EXPECT_EQ(standing->gauge, (Gauge{row.age, 3'600, Gauge::Unit::seconds, row.acts})) << row.age;
      EXPECT_EQ(standing->trips.size(), row.acts ? 1u : 0u);
    }
  }
  auto late = KindRun(RuleSpec::TimeStop{3'600}, {position("WIF", 7'200)}).exit();
  EXPECT_EQ(late->line, "WIF has been open for 2 hours. Your limit is 1 hour.");
  // Two positions share one sentence that names both and quotes only the limit, since their ages
  // differ.
  auto two = KindRun(RuleSpec::TimeStop{3'600}, {position("WIF", 7'200), position("BONK", 3'700)}).exit();
  EXPECT_EQ(two->line, "WIF and BONK have been open past your 1 hour limit.");
  EXPECT_EQ(symbolsOf(two->trips), (std::vector<std::string>{"WIF", "BONK"}));
}

// Unlike the time limit, the stop itself counts: a drop of exactly 20% already calls for action.
TEST_F(ExitStandings, PriceStopAppliesFromTheStopOn) {
  struct Row {
    double change;
    bool acts;
  };
  for (const Row row : {Row{-0.25, true}, Row{-0.2, true}, Row{-0.1, false}, Row{0.3, false}}) {
    auto standing = KindRun(RuleSpec::PriceStop{0.2}, {position("WIF", 60, row.change)}).exit();
    ASSERT_TRUE(standing);
    EXPECT_EQ(std::holds_alternative<Standing::Act>(standing->state), row.acts) << row.change;
    ASSERT_TRUE(standing->gauge);
    // The gauge measures the drop as a positive number, so a gain of 30% reads as -0.3. The
    // tolerance absorbs rounding from turning the change into a price and back.
    EXPECT_NEAR(standing->gauge->value, -row.change, 1e-9);
    EXPECT_EQ(standing->gauge->applies, row.acts);
    EXPECT_EQ(standing->gauge->unit, Gauge::Unit::fraction);
  }
  auto one = KindRun(RuleSpec::PriceStop{0.2}, {position("WIF", 60, -0.25), position("BONK", 60, -0.05)}).exit();
  EXPECT_EQ(one->line, "WIF is down 25%. Your stop is 20%.");
  EXPECT_EQ(symbolsOf(one->trips), std::vector<std::string>{"WIF"});
  // While nothing is past the stop, positions that couldn't be measured are mentioned, so the
  // clear line doesn't claim more than is known.
  auto unpriced = KindRun(RuleSpec::PriceStop{0.2}, {position("WIF", 60, -0.1), position("PEPE", 30)}).exit();
  EXPECT_EQ(unpriced->line, "No open position is down 20%. 1 open position has no price.");
}

TEST_F(ExitStandings, SeveralPastPositionsAndUnpricedOnes) {
  // Two past the stop and one without a price: the unpriced one is neither named nor noted.
  auto two = KindRun(RuleSpec::PriceStop{0.2},
                     {position("WIF", 300, -0.3), position("PEPE", 200), position("BONK", 100, -0.4)})
                 .exit();
  EXPECT_TRUE(std::holds_alternative<Standing::Act>(two->state));
  EXPECT_EQ(two->line, "WIF and BONK are below your 20% stop.");
  EXPECT_EQ(symbolsOf(two->trips), (std::vector<std::string>{"WIF", "BONK"}));
  // The gauge leads with the position furthest past.
  EXPECT_NEAR(two->gauge->value, 0.4, 1e-9);

  // Four positions are counted rather than named.
  auto four = KindRun(RuleSpec::PriceStop{0.2}, {position("A", 4, -0.3), position("B", 3, -0.3),
                                                 position("C", 2, -0.3), position("D", 1, -0.3)})
                  .exit();
  EXPECT_EQ(four->line, "4 positions are below your 20% stop.");

  auto target = KindRun(RuleSpec::TakeProfit{0.5}, {position("WIF", 60, 0.1), position("A", 50), position("B", 40)})
                    .exit();
  EXPECT_TRUE(std::holds_alternative<Standing::Clear>(target->state));
  EXPECT_EQ(target->line, "No open position is up 50%. 2 open positions have no price.");
  EXPECT_NEAR(target->gauge->value, 0.1, 1e-9);

  auto up = KindRun(RuleSpec::TakeProfit{0.5}, {position("WIF", 60, 0.75)}).exit();
  EXPECT_EQ(up->line, "WIF is up 75%. Your target is 50%.");
  // BONK is exactly at 50%, so reaching the target is enough to be listed, even though the line
  // says "above".
  auto ups = KindRun(RuleSpec::TakeProfit{0.5}, {position("WIF", 60, 0.75), position("BONK", 6, 0.5)}).exit();
  EXPECT_EQ(ups->line, "WIF and BONK are above your 50% target.");
}

// The lead is chosen by value as a share of the limit: 9,000 / 3,600 = 2.5 beats 4,000 / 3,600 =
// 1.1, although NEW is given first.
TEST_F(ExitStandings, LeadingGaugeTakesTheLargerShareAndTheEarlierOnTies) {
  // Both past the time stop by different amounts: the older position leads.
  auto older = Standings::overLimit({position("NEW", 4'000), position("OLD", 9'000)}, ruleOf(RuleSpec::TimeStop{3'600}).spec, kNow);
  EXPECT_EQ(older.lead->value, 9'000);
  // A limit of 0 gives every gauge a share of 0: the first given (earliest opened) leads.
  auto tie = Standings::overLimit({position("A", 90), position("B", 30)}, ruleOf(RuleSpec::TimeStop{0}).spec, kNow);
  // Both ages exceed a limit of 0, so both are past it and stay in the order given. Only the
  // choice of the lead falls back to that order.
  EXPECT_EQ(symbolsOf(tie.past), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(tie.lead, (Gauge{90, 0, Gauge::Unit::seconds, true}));
  // A position without a price is not measured by a price kind.
  EXPECT_FALSE(Standings::overLimit({position("A", 90)}, ruleOf(RuleSpec::PriceStop{0.2}).spec, kNow).lead);
  // Kinds that watch nothing measure nothing.
  auto trailing = Standings::overLimit({position("A", 90, -0.3)}, ruleOf(RuleSpec::TrailingStop{0.2, 0.1}).spec, kNow);
  // A drop of 30% would be past a price stop of 20%, so the empty result comes from the kind and
  // not from the numbers.
  EXPECT_TRUE(trailing.past.empty());
  EXPECT_FALSE(trailing.lead);
}

// PEPE has no room at all. It is left out of the line without a note, whereas the price kinds do
// mention positions they can't measure.
TEST_F(ExitStandings, RoomLeft) {
  // Room data without points is measured as nothing sold.
  auto quiet = KindRun(RuleSpec::RoomLeft{0.5}, {withRoom(position("WIF", 60), {}), position("PEPE", 30)}).exit();
  EXPECT_TRUE(std::holds_alternative<Standing::Clear>(quiet->state));
  EXPECT_EQ(quiet->line, "No room of an open position sold 50% of its tokens.");
  EXPECT_EQ(quiet->gauge, (Gauge{0, 0.5, Gauge::Unit::fraction, false}));

  // Of the two points, 0.6 decides; going by the first, 0.2, would leave the rule clear.
  auto one = KindRun(RuleSpec::RoomLeft{0.5}, {withRoom(position("WIF", 60), {0.2, 0.6})}).exit();
  EXPECT_TRUE(std::holds_alternative<Standing::Act>(one->state));
  EXPECT_EQ(one->line, "Wallets that bought WIF near your entry sold 60% of their tokens. Your limit is 50%.");

  auto two = KindRun(RuleSpec::RoomLeft{0.5},
                     {withRoom(position("WIF", 60), {0.5}), withRoom(position("BONK", 30), {0.9})})
                 .exit();
  // WIF sold exactly 50% and is listed, so the limit itself counts here too. BONK leads the gauge
  // with 0.9 / 0.5 = 1.8 against 1.0.
  EXPECT_EQ(two->line, "The rooms of WIF and BONK sold more than your limit of 50%.");
  EXPECT_NEAR(two->gauge->value, 0.9, 1e-9);
}

// The position is old and down 90%, yet the first three kinds only remind, because the exit group
// has no live measure for them. A kind of the other group gets no standing at all, which is how
// the two groups stay apart.
TEST_F(ExitStandings, KindsWithoutLiveMeasureAndOtherGroups) {
  const std::vector<RoundTrip> open{position("WIF", 99'999, -0.9)};
  for (RuleSpec spec : {RuleSpec{RuleSpec::HoldRule{600}}, RuleSpec{RuleSpec::TrailingStop{0.2, 0.1}},
                        RuleSpec{RuleSpec::BuyAgain{}}})
    EXPECT_TRUE(isReminder(KindRun(spec, open).exit())) << spec.key();
  EXPECT_FALSE(KindRun(RuleSpec::SizeCap{100, 50}, open).exit());
  EXPECT_FALSE(KindRun(RuleSpec::TimeStop{60}, open).size());
}

// The three extra trips are each down 50%, well past the stop, so only the filtering can keep them
// out: one is on Solana while the rule is for Base, one closed a minute ago, and LATER opens a
// minute after now.
TEST_F(ExitStandings, ThroughTheFrameOnlyTheRulesNetworkAndOpenPositionsCount) {
  RoundTrip elsewhere = position("SOL", 600, -0.5);
  elsewhere.asset.network = Network::solana();
  RoundTrip sold = position("OLD", 900, -0.5);
  sold.closedAt = kNow - 60;
  const std::vector<RoundTrip> trips{position("WIF", 300, -0.3), elsewhere, sold, position("LATER", -60, -0.5)};
  auto rule = AdoptedRule::make("stop", RuleSpec::PriceStop{0.2}, Network::base(), "Price stop", kAdvice, 0);
  const Standing standing = Standings::standing(rule, trips, Calendar::utc(), kNow, std::nullopt);
  EXPECT_EQ(standing.rule, rule);
  EXPECT_TRUE(std::holds_alternative<Standing::Act>(standing.state));
  EXPECT_EQ(standing.line, "WIF is down 30%. Your stop is 20%.");
  EXPECT_EQ(symbolsOf(standing.trips), std::vector<std::string>{"WIF"});
}

// Inherits the fixture for its locale, which the prices and clock times in these lines depend on.
class SizeStandings : public ExitStandings {};

TEST_F(SizeStandings, SizeAfterLossHoldsStrictlyInsideTheWindow) {
  // Opened two hours before now and held for 3,660 seconds, so it closed 3,540 seconds ago, at
  // 15:01 UTC. It is a named local because the runs below keep its address.
  const RoundTrip loss = [] {
    RoundTrip trip = test::closedTrip(kNow - 7'200, -20, 3'660);  // closed 59 minutes before now
    trip.symbol = "WIF";
    return trip;
  }();
  const RuleSpec spec = RuleSpec::SizeAfterLoss{10, 50, 3'600};
  auto inside = KindRun(spec, {}, &loss).size();
  ASSERT_TRUE(inside);
  EXPECT_TRUE(std::holds_alternative<Standing::Caution>(inside->state));
  // The end of the window is the close plus 3,600 seconds, so 3:01 becomes 4:01. A narrow no-break
  // space, U+202F, stands before PM; an ordinary space would fail the comparison.
  EXPECT_EQ(inside->line, "You lost on WIF at 3:01\u202fPM. Keep your next position at $50.00 or less until 4:01\u202fPM.");
  EXPECT_TRUE(inside->trips.empty());
  EXPECT_EQ(inside->gauge, (Gauge{3'540, 3'600, Gauge::Unit::seconds, true}));

  // A minute later the loss is exactly 3,600 seconds old and no longer counts. The second time
  // lies well beyond the edge.
  for (Date now : {kNow + 60, kNow + 3'600}) {
    auto after = KindRun(spec, {}, &loss, now).size();
    EXPECT_TRUE(std::holds_alternative<Standing::Clear>(after->state));
    EXPECT_EQ(after->line, "No loss in the last 1 hour.");
    EXPECT_FALSE(after->gauge);
  }
  EXPECT_EQ(KindRun(spec, {}).size()->line, "No loss in the last 1 hour.");
  // The helper takes a null loss and returns no gauge. The two checks after it pin the edge to the
  // second: 3,600 is out, 3,599 is in.
  EXPECT_FALSE(Standings::lossWindowGauge(nullptr, kNow, 3'600));
  EXPECT_FALSE(Standings::lossWindowGauge(&loss, *loss.closedAt + 3'600, 3'600));
  EXPECT_EQ(Standings::lossWindowGauge(&loss, *loss.closedAt + 3'599, 3'600),
            (Gauge{3'599, 3'600, Gauge::Unit::seconds, true}));
}

// BONK is down only 10% and PEPE has no price, so neither is named. When no position is down far
// enough the rule reminds instead of reporting clear, unlike the price stop.
TEST_F(SizeStandings, AddToLoserNamesOnlyPositionsDownFarEnough) {
  const RuleSpec spec = RuleSpec::AddToLoser{0.2};
  auto down = KindRun(spec, {position("WIF", 90, -0.25), position("BONK", 60, -0.1), position("PEPE", 30)}).size();
  EXPECT_TRUE(std::holds_alternative<Standing::Caution>(down->state));
  EXPECT_EQ(down->line, "Don't buy more WIF. Price is 20% or more below your average entry.");
  EXPECT_EQ(symbolsOf(down->trips), std::vector<std::string>{"WIF"});
  EXPECT_FALSE(down->gauge);

  EXPECT_TRUE(isReminder(KindRun(spec, {}).size()));
  EXPECT_TRUE(isReminder(KindRun(spec, {position("BONK", 60, -0.1)}).size()));
  // With no drop at all an unpriced position counts as not above its entry.
  EXPECT_EQ(symbolsOf(KindRun(RuleSpec::AddToLoser{0}, {position("PEPE", 30)}).size()->trips),
            std::vector<std::string>{"PEPE"});
}

// The limit is exclusive: 1.5 is reported without a cap, while 1.64 applies and is shown as 1.6. A
// reading 300 seconds old is still used; one 600 seconds old is ignored even though its value of 3
// is far over the limit.
TEST_F(SizeStandings, DriftCapReadsOnlyAFreshDrift) {
  const RuleSpec spec = RuleSpec::DriftCap{1.5, 0.5};
  EXPECT_TRUE(isReminder(KindRun(spec, {}).size()));
  const Fact drift = Fact::plain(Fact::Case::stateDrift);
  struct Row {
    double value;
    Date takenAt;
    std::optional<std::string> line;
    bool applies;
  };
  for (const Row& row : {Row{1.5, kNow, "Your drift is 1.5.", false},
                         Row{1.64, kNow - 300, "Your drift is 1.6. Buy at most 50% of your usual size.", true},
                         Row{3, kNow - 600, std::nullopt, true}}) {
    FactReadings readings;
    readings.values[drift] = row.value;
    readings.times[drift] = row.takenAt;
    // KindRun is never handed the readings; the size group finds them through this scope. It must
    // therefore be set up before size() is called and still be alive while it runs.
    FactReadingsScope scope(readings);
    auto standing = KindRun(spec, {}).size();
    if (!row.line) {
      EXPECT_TRUE(isReminder(standing)) << row.value;
      continue;
    }
    EXPECT_EQ(standing->line, *row.line);
    EXPECT_EQ(std::holds_alternative<Standing::Caution>(standing->state), row.applies);
    // The gauge keeps the full reading, 1.64, although the line rounds it.
    EXPECT_EQ(standing->gauge, (Gauge{row.value, 1.5, Gauge::Unit::number, row.applies}));
  }
}

// The size group does answer for these two kinds, but an open position gives it nothing to measure
// them by, so even one down 50% changes nothing.
TEST_F(SizeStandings, SizeAndFeeCapsOnlyRemind) {
  const std::vector<RoundTrip> open{position("WIF", 60, -0.5)};
  EXPECT_TRUE(isReminder(KindRun(RuleSpec::SizeCap{100, 50}, open).size()));
  EXPECT_TRUE(isReminder(KindRun(RuleSpec::FeeCap{5}, open).size()));
}

}  // namespace exit_standings_tests
}  // namespace
}  // namespace qx
