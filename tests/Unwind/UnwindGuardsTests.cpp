/*
 * Checks how exit guards are derived, when they trip, and how they are stored and worded. Guards
 * come from the trade plan first, then from the adopted rules in their order, then from the fixed
 * set that is added for every position. A trip test compares a reading with the position's entry
 * and peak, and it also updates the position, so the order of readings matters. The expected
 * values sit exactly on a line or just beside it, to pin which side trips.
 */
#include "Unwind/Unwind.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "Foundation/DecodingError.h"
#include "Foundation/JsonCoding.h"
#include "Records/RuleFile.h"
#include "support/Fakes.h"

namespace qx {
namespace {
namespace unwind_guards_tests {

using Kind = UnwindGuard::Kind;
constexpr Date kNow = 1'700'000'000;

// The name is passed twice, and a derived guard is expected to carry it as its source. Adoption
// lies one day before kNow.
AdoptedRule adopted(std::string name, RuleSpec spec, std::optional<Network> network = std::nullopt) {
  return AdoptedRule::make(name, std::move(spec), std::move(network), name, Advice{}, kNow - 86'400);
}

// Takes exactly one rule per text. The count check does not stop the test, so a text that yields
// no rule goes on to throw from at(0).
AdoptedRule written(const std::string& text) {
  RuleFile file = RuleFile::read(text);
  EXPECT_EQ(file.rules.size(), 1u) << text;
  RuleProgram program = file.rules.at(0).program;
  return adopted(program.name(), RuleSpec{program});
}

// No market cap is set, so a condition on token.cap cannot be decided. The token's age is known
// only when firstTraded is given.
TokenFacts tokenOn(const Network& network, std::optional<Date> firstTraded = std::nullopt) {
  TokenFacts facts;
  facts.asset = AssetID::token(network, "0x00000000000000000000000000000000000000aa");
  facts.firstTraded = firstTraded;
  return facts;
}

// Either part may be absent; when both are given, the anchor decides and the thesis adds no line
// of its own.
TradePlan stamp(std::optional<ThesisClass> thesis, std::optional<ThesisAnchor> anchor) {
  TradePlan plan;
  plan.thesis = thesis;
  plan.anchor = anchor;
  return plan;
}

std::vector<UnwindGuard> derive(const std::vector<AdoptedRule>& rules, const TokenFacts& token,
                                const std::optional<TradePlan>& plan = std::nullopt) {
  return Unwind::guards(rules, token, {}, std::nullopt, plan, Calendar::utc(), kNow);
}

// Guards are compared as ordered vectors, so the fixed ones must come after the lines of the plan
// and the rules.
std::vector<UnwindGuard> withAlways(std::vector<UnwindGuard> lines) {
  lines.insert(lines.end(), Unwind::always().begin(), Unwind::always().end());
  return lines;
}

TEST(UnwindGuards, StampAnchorsAndTheses) {
  const TokenFacts token = tokenOn(Network::base());
  struct Case {
    const char* name;
    std::optional<TradePlan> plan;
    std::vector<UnwindGuard> lines;
  };
  // The sign of a price anchor picks the kind: -0.25 becomes a stop of 0.25, while 0 or more
  // becomes a target. Without an anchor the thesis supplies a default, such as 900 s for a scalp,
  // and a curve thesis supplies none. A room exit anchor gives no line but still suppresses that
  // default.
  const std::vector<Case> cases{
      {"no stamp", std::nullopt, {}},
      {"price below", stamp(ThesisClass::curve, ThesisAnchor{ThesisAnchor::Case::price, -0.25}),
       {{Kind::stop, 0.25, 0, "stamp"}}},
      {"price at the entry is a target of 0", stamp(std::nullopt, ThesisAnchor{ThesisAnchor::Case::price, 0}),
       {{Kind::target, 0, 0, "stamp"}}},
      {"time", stamp(ThesisClass::narrative, ThesisAnchor{ThesisAnchor::Case::time, 3600}), {{Kind::time, 3600, 0, "stamp"}}},
      {"room anchor outweighs a scalp", stamp(ThesisClass::scalp, ThesisAnchor{ThesisAnchor::Case::roomExit, 0.5}), {}},
      {"scalp", stamp(ThesisClass::scalp, std::nullopt), {{Kind::time, 900, 0, "stamp"}}},
      {"narrative", stamp(ThesisClass::narrative, std::nullopt), {{Kind::stop, 0.3, 0, "stamp"}}},
      {"reversion", stamp(ThesisClass::reversion, std::nullopt), {{Kind::stop, 0.12, 0, "stamp"}}},
      {"curve", stamp(ThesisClass::curve, std::nullopt), {}},
      {"neither anchor nor thesis", stamp(std::nullopt, std::nullopt), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(derive({}, token, c.plan), withAlways(c.lines)) << c.name;
}

TEST(UnwindGuards, RulesInOrderThroughTheirTextWithSkips) {
  // Traded for 600 s, so the rule for tokens under 1h applies and the one for tokens over 1d does
  // not.
  const TokenFacts young = tokenOn(Network::base(), kNow - 600);
  // A rule that carries this experiment yields no guard, so its stop of 0.05 must be missing from
  // the result.
  AdoptedRule experimenting = adopted("Tried", RuleSpec{RuleSpec::PriceStop{0.05}});
  experimenting.experiment = Experiment{kNow - 86'400, {true, false}, 7};
  const std::vector<AdoptedRule> rules{
      adopted("Stop", RuleSpec{RuleSpec::PriceStop{0.15}}),
      adopted("Elsewhere", RuleSpec{RuleSpec::TakeProfit{0.9}}, Network::ethereum()),
      experimenting,
      adopted("Here", RuleSpec{RuleSpec::TakeProfit{0.5}}, Network::base()),
      adopted("Trail", RuleSpec{RuleSpec::TrailingStop{0.2, 0.4}}),
      adopted("Hold", RuleSpec{RuleSpec::TimeStop{7200}}),
      adopted("Cooldown", RuleSpec{RuleSpec::Cooldown{1800}}),  // no exit action
      written("rule Young when buy and token.age < 1h then sell after 10m"),
      written("rule Small when buy and token.cap < $50k then sell at -5%"),  // cap unknown
      written("rule Old when buy and token.age > 1d then sell at -5%"),      // no
      written("rule Deposit when deposit and since.stop < 3d then block"),
      adopted("Broken", RuleSpec{RuleProgram::inert("Broken", "rule Broken when buy then sell at x", "no number")}),
      adopted("Stop twice", RuleSpec{RuleSpec::PriceStop{0.1}}),
  };
  // Guards of the same kind are not merged: the stops 0.12, 0.15 and 0.1 all stay, in the order of
  // their sources. Skipped rules leave no gap or placeholder.
  EXPECT_EQ(derive(rules, young, stamp(ThesisClass::reversion, std::nullopt)),
            withAlways({{Kind::stop, 0.12, 0, "stamp"},
                        {Kind::stop, 0.15, 0, "Stop"},
                        {Kind::target, 0.5, 0, "Here"},
                        {Kind::trail, 0.2, 0.4, "Trail"},
                        {Kind::time, 7200, 0, "Hold"},
                        {Kind::time, 600, 0, "Young"},
                        {Kind::stop, 0.1, 0, "Stop twice"}}));
  // A rule without a network holds on every network; the base-only one does not.
  EXPECT_EQ(derive({rules[0], rules[3]}, tokenOn(Network::arbitrum())), withAlways({{Kind::stop, 0.15, 0, "Stop"}}));
}

// The default entry has a price of 100, pool cash of 1000, holders at 50 and the creator at 10, so
// expected percentages can be read straight from the figures.
ArmedPosition position(std::vector<UnwindGuard> guards, UnwindReading entry = {kNow, 100, 1000, 50, 10, std::nullopt}) {
  return ArmedPosition::make(UUID::random(), "0xvault", "0xtoken", "TKN", "0xpool", Attestation::Venue::uniswapV2, kNow,
                             entry, std::move(guards));
}

// The defaults repeat the entry's figures one second later, so a case changes just the figure it
// tests. The seconds are counted from the entry time.
UnwindReading at(double price, double seconds = 1, double poolCash = 1000, std::optional<double> holders = 50,
                 std::optional<double> creator = 10) {
  return UnwindReading{kNow + seconds, price, poolCash, holders, creator, std::nullopt};
}

TEST(UnwindTrip, ExactEdgesOfEveryLine) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    UnwindGuard guard;
    UnwindReading reading;
    bool trips;
  };
  // Lines are inclusive: a stop of 0.25 on an entry of 100 trips at 75 and not at 75.01, and a
  // pool drop of 0.3 on 1000 trips at 700. The creator line has no threshold to reach, so 9.5
  // against 10 is enough. An unread figure or a NaN leaves the line untripped, since a failed
  // reading must not cause a sale.
  const std::vector<Case> cases{
      {"stop at its line", {Kind::stop, 0.25, 0}, at(75), true},
      {"stop above its line", {Kind::stop, 0.25, 0}, at(75.01), false},
      {"target at its line", {Kind::target, 0.5, 0}, at(150), true},
      {"target below its line", {Kind::target, 0.5, 0}, at(149.99), false},
      {"target of 0 back at the entry", {Kind::target, 0, 0}, at(100), true},
      {"time at its second", {Kind::time, 60, 0}, at(100, 60), true},
      {"time before it", {Kind::time, 60, 0}, at(100, 59.5), false},
      {"pool at 70 %", {Kind::poolDrop, 0.3, 0}, at(100, 1, 700), true},
      {"pool above 70 %", {Kind::poolDrop, 0.3, 0}, at(100, 1, 700.01), false},
      {"holders at 80 %", {Kind::holdersSold, 0.2, 0}, at(100, 1, 1000, 40), true},
      {"holders unread", {Kind::holdersSold, 0.2, 0}, at(100, 1, 1000, std::nullopt), false},
      {"creator sold some", {Kind::creatorSold, 0, 0}, at(100, 1, 1000, 50, 9.5), true},
      {"creator unread", {Kind::creatorSold, 0, 0}, at(100, 1, 1000, 50, std::nullopt), false},
      {"NaN price never trips a stop", {Kind::stop, 0.25, 0}, at(nan), false},
      {"NaN value never trips", {Kind::target, nan, 0}, at(1e9), false},
      {"NaN pool cash", {Kind::poolDrop, 0.3, 0}, at(100, 1, nan), false},
  };
  for (const Case& c : cases) {
    // A new position for each case, because a trip test can raise the peak and would carry it into
    // the next case.
    ArmedPosition p = position({c.guard});
    EXPECT_EQ(Unwind::trip(p, c.reading).has_value(), c.trips) << c.name;
  }
  // Without a creator figure at the entry the creator line never trips; without a pool cash
  // at the entry neither does the pool line.
  ArmedPosition bare = position({{Kind::creatorSold, 0, 0}, {Kind::poolDrop, 0.3, 0}}, {kNow, 100, 0, std::nullopt, std::nullopt});
  // Both figures read 0 here, which would look like a complete sell-off if the missing entry
  // figures were not ruled out first.
  EXPECT_FALSE(Unwind::trip(bare, at(100, 1, 0, std::nullopt, 0)));
}

TEST(UnwindTrip, AnEntryPriceOfZeroNeverTripsATarget) {
  // Every price is "a gain" over nothing; selling on that would sell at once.
  ArmedPosition p = position({{Kind::target, 0.5, 0}}, {kNow, 0, 1000, std::nullopt, std::nullopt});
  // With an entry of 0 the target is 0 × 1.5 = 0, so even a price of 0 would reach it by plain
  // comparison.
  EXPECT_FALSE(Unwind::trip(p, at(0)));
  EXPECT_FALSE(Unwind::trip(p, at(5)));
}

TEST(UnwindTrip, TrailArmsAtItsGainThenSellsUnderThePeak) {
  // The first number is the allowed fall from the peak, the second the gain that arms the line:
  // 150 on an entry of 100.
  ArmedPosition p = position({{Kind::trail, 0.2, 0.5}});
  EXPECT_FALSE(Unwind::trip(p, at(149)));  // peak 149: not armed
  EXPECT_FALSE(Unwind::trip(p, at(100)));  // far under the peak, still not armed
  // Readings that trip nothing still raise the peak. The later 100 left it at 149.
  EXPECT_EQ(p.peak, 149);
  EXPECT_FALSE(Unwind::trip(p, at(150)));  // armed at 1.5 × entry; 80 % of 150 is 120
  EXPECT_FALSE(Unwind::trip(p, at(120.01)));
  // Arming depends on the peak and not on the current price, so the line stays armed after the
  // price has fallen back. 80 % of 150 is 120, and the edge itself trips.
  EXPECT_TRUE(Unwind::trip(p, at(120)));  // also below 1.5 × entry by now
  EXPECT_EQ(p.peak, 150);                 // the peak never falls
}

TEST(UnwindTrip, FirstLineInOrderWinsAndAVenueMoveRebasesThePool) {
  ArmedPosition p = position({{Kind::stop, 0.1, 0, "stamp"}, {Kind::stop, 0.2, 0, "Stop"}, {Kind::poolDrop, 0.3, 0}});
  // A price of 50 and pool cash of 10 are past all three lines. The first in the list is reported,
  // not the one exceeded by the most.
  EXPECT_EQ(Unwind::trip(p, at(50, 1, 10)), (UnwindGuard{Kind::stop, 0.1, 0, "stamp"}));

  UnwindReading curve{kNow, 100, 1000, std::nullopt, std::nullopt, Attestation::Venue::pumpCurve};
  ArmedPosition moved = position({{Kind::poolDrop, 0.3, 0}}, curve);
  // Cash of 200 against the curve's 1000 would be an 80 % drop, but the two venues' figures cannot
  // be compared, so the new venue's first reading becomes the base.
  UnwindReading pool{kNow + 5, 100, 200, std::nullopt, std::nullopt, Attestation::Venue::pumpSwap};
  EXPECT_FALSE(Unwind::trip(moved, pool));  // the move itself never trips
  EXPECT_EQ(moved.entry.poolCash, 200);
  EXPECT_EQ(moved.entry.venue, Attestation::Venue::pumpSwap);
  // The entry time is kept through the move, so a time line still counts from the original entry.
  EXPECT_EQ(moved.entry.at, kNow);
  // 140 is 70 % of the new base of 200, so the line trips from here on the new venue's own
  // figures.
  pool.poolCash = 140;
  EXPECT_TRUE(Unwind::trip(moved, pool));
}

TEST(UnwindRecords, CodingInTheFileForm) {
  // Dates are coded in the form set by this scope, so it has to be in place before any record is
  // coded or read below.
  DateFormScope dates(DateForm::iso8601);
  UnwindGuard always{Kind::poolDrop, 0.3, 0, std::nullopt};
  // A guard without a source name leaves that key out instead of writing null.
  EXPECT_EQ(nlohmann::json(always).dump(), R"({"arm":0.0,"kind":"poolDrop","value":0.3})");
  EXPECT_THROW(nlohmann::json::parse(R"({"kind":"moon","value":1,"arm":0})").get<UnwindGuard>(), DecodingError);

  ArmedPosition p = position({{Kind::stop, 0.2, 0, "stamp"}, always});
  p.entry.venue = Attestation::Venue::raydiumCpmm;
  UnwindResult result;
  result.position = p;
  result.guardTripped = always;
  result.trippedAt = kNow + 30;
  result.tries = 2;
  result.failure = "Failed: reverted";
  nlohmann::json coded = result;
  EXPECT_EQ(coded["trippedAt"], "2023-11-14T22:13:50Z");
  EXPECT_EQ(coded["position"]["entry"]["venue"], 13);
  // The id is taken from the position, so it is not written, and a stored one is ignored when read
  // back.
  EXPECT_FALSE(coded.contains("id"));
  EXPECT_FALSE(coded.contains("landedAt"));
  coded["id"] = "ignored";
  EXPECT_EQ(coded.get<UnwindResult>(), result);
  EXPECT_EQ(coded.get<UnwindResult>().id(), p.id);

  coded["position"]["venue"] = 7;  // no such venue
  EXPECT_THROW(coded.get<UnwindResult>(), DecodingError);
  // JSON has no number for infinity, so coding must fail rather than write a value that cannot be
  // read back.
  result.position.peak = std::numeric_limits<double>::infinity();
  EXPECT_THROW(nlohmann::json{result}, EncodingError);
}

TEST(UnwindTexts, LinesAndReasons) {
  // The texts hold formatted numbers, so the locale is fixed for the length of the test.
  test::LocaleScope locale;
  // The minus is the character U+2212, not a hyphen; a plain hyphen would fail the comparison.
  EXPECT_EQ(Unwind::text({Kind::stop, 0.3, 0}), "Stop at \u221230%");
  EXPECT_EQ(Unwind::text({Kind::target, 0.5, 0}), "Target at +50%");
  EXPECT_EQ(Unwind::text({Kind::trail, 0.2, 0.4}), "Trail 20% after +40%");
  EXPECT_EQ(Unwind::text({Kind::poolDrop, 0.3, 0}), "Pool cash \u221230%");
  EXPECT_EQ(Unwind::text({Kind::creatorSold, 0, 0}), "Creator sells");
  ArmedPosition p = position({});
  p.peak = 200;
  // The reason gives the measured change, 100 to 75, and not the guard's own 20 %. The trail
  // likewise measures 200 to 150, and the pool 1000 to 600.
  EXPECT_EQ(Unwind::reason({Kind::stop, 0.2, 0}, p, at(75)), "price is \u221225% from your entry");
  EXPECT_EQ(Unwind::reason({Kind::trail, 0.2, 0.5}, p, at(150)), "price dropped 25% from its high");
  EXPECT_EQ(Unwind::reason({Kind::poolDrop, 0.3, 0}, p, at(100, 1, 600)), "its pool lost 40% of its liquidity");
  // The holders' denominator never falls below one raw unit.
  p.entry.holders = std::nullopt;
  // With no holders figure on either side, the base becomes 1 and the current figure counts as 0,
  // which gives 100 %.
  EXPECT_EQ(Unwind::reason({Kind::holdersSold, 0.2, 0}, p, at(100, 1, 1000, std::nullopt)), "top holders sold 100%");
}

}  // namespace unwind_guards_tests
}  // namespace
}  // namespace qx
