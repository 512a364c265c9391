/*
 * Checks how trade plans are matched to trips, how a closed trip is judged against its plan, and
 * how plans are made, hashed and coded as JSON. A plan flows through Plans::attach to the trip
 * that holds it, then through Plans::report, which yields lines made of a verdict, a sentence and
 * perhaps a cost. The fixture builds plans and price paths and fixes the locale, because the
 * sentences are compared word for word. The TradePlanMaking tests work on TradePlan directly and
 * need no fixture.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Foundation/DecodingError.h"
#include "Foundation/Fmt.h"
#include "Foundation/JsonCoding.h"
#include "Records/TradePlan.h"
#include "Trades/Plans.h"
#include "TripSupport.h"

namespace qx {
namespace {
namespace plans_tests {

using Json = nlohmann::json;
using testing_trips::trip;

constexpr Date kBuy = 1'750'000'000;

class PlansTest : public ::testing::Test {
 protected:
  void SetUp() override { Fmt::setCurrentLocale("en_US"); }
  void TearDown() override { Fmt::setCurrentLocale(saved_); }

  // The address is built from the symbol before the symbol is moved into the plan; the other way
  // round it would be read after the move. A plan attaches to a trip of the same symbol only while
  // this address agrees with the one the trip helper gives.
  static TradePlan plan(std::string symbol, Date madeAt, const Network& network = Network::solana()) {
    TradePlan p;
    p.id = UUID::random();
    p.asset = AssetID::token(network, symbol + "Mint");
    p.symbol = std::move(symbol);
    p.madeAt = madeAt;
    return p;
  }
  // Each point is seconds after the open and a return as a fraction. The price starts from 1, so a
  // return of -0.25 becomes a sample at 0.75. Samples and returns must stay parallel, which is why
  // both are filled in the same loop.
  static PricePath pathOf(Date open, const std::vector<std::pair<double, double>>& points) {
    std::vector<PricePath::Sample> samples;
    std::vector<double> returns;
    for (const auto& [at, ret] : points) {
      samples.push_back({open + at, 1 + ret});
      returns.push_back(ret);
    }
    return PricePath::fromSamples(samples, returns);
  }
  Calendar utc_ = Calendar::utc();

 private:
  // Read when the fixture is constructed, which is before SetUp changes the locale, so TearDown
  // puts back the locale that was there earlier.
  std::string saved_ = Fmt::currentLocale();
};

TEST_F(PlansTest, APlanClaimsTheEarliestTripOfItsTokenInsideItsDay) {
  const auto made = plan("BONK", kBuy);
  const auto atMade = trip("BONK", kBuy, kBuy + 600, 5);
  const auto dayLater = trip("BONK", kBuy + Plans::window, kBuy + Plans::window + 60, 5);
  const auto lateBuy = trip("BONK", kBuy + 1, kBuy + 600, 5);

  // Opened exactly at the plan: in; exactly a day later: out.
  EXPECT_EQ(Plans::attach({made}, {dayLater}).size(), 0u);
  auto attached = Plans::attach({made}, {dayLater, atMade});
  ASSERT_EQ(attached.size(), 1u);
  EXPECT_EQ(attached.at(atMade.id()), made);
  // A plan written a second after the buy belongs to no trip of that buy.
  EXPECT_TRUE(Plans::attach({plan("BONK", kBuy + 1)}, {atMade}).empty());
  // Of two trips in the window the earlier gets the plan, whatever their order in the list.
  attached = Plans::attach({made}, {lateBuy, atMade});
  ASSERT_EQ(attached.size(), 1u);
  EXPECT_TRUE(attached.contains(atMade.id()));
  // The same address on another network is another token.
  EXPECT_TRUE(Plans::attach({plan("BONK", kBuy, Network::base())}, {atMade}).empty());
}

TEST_F(PlansTest, TheOlderPlanWinsAndTheNewerGoesOnToTheNextTrip) {
  auto older = plan("WIF", kBuy - 100);
  auto newer = plan("WIF", kBuy - 50);
  const auto first = trip("WIF", kBuy, kBuy + 60, 1);
  const auto second = trip("WIF", kBuy + 3'600, std::nullopt, 0);
  // The newer plan is passed first to show that madeAt decides, not position. The older one takes
  // the trip at kBuy; the newer one, made 50 seconds before it, moves on to the trip an hour
  // later, still inside its window.
  auto attached = Plans::attach({newer, older}, {first, second});
  ASSERT_EQ(attached.size(), 2u);
  EXPECT_EQ(attached.at(first.id()), older);
  EXPECT_EQ(attached.at(second.id()), newer) << "open trips can hold a plan";
  // A trip holds one plan at most, so with a single trip the second plan stays unattached.
  EXPECT_TRUE(Plans::attach({newer, older}, {first}).size() == 1u);

  // Plans made at the same instant keep the order they were passed in.
  auto twin = plan("WIF", older.madeAt);
  // The two plans share asset, symbol and time and differ only in their random id.
  EXPECT_EQ(Plans::attach({twin, older}, {first}).at(first.id()), twin);
}

TEST_F(PlansTest, AnOpenTripHasNoLinesUntilItCloses) {
  auto p = plan("WIF", kBuy);
  p.stop = 0.1;
  p.why = "a reason";
  auto open = trip("WIF", kBuy, std::nullopt, 0);
  EXPECT_TRUE(Plans::report(p, open, utc_, kBuy).empty());
  open.closedAt = kBuy + 60;
  open.held = 0;
  // The stop gives the one line; the written reason adds none.
  EXPECT_EQ(Plans::report(p, open, utc_, kBuy).size(), 1u);
}

TEST_F(PlansTest, AStopWithoutAPathForgivesASaleUpToThreePointsPastIt) {
  auto p = plan("WIF", kBuy);
  p.stop = 0.1;
  // 12 % under cost: kept.
  const auto line = Plans::line(RuleSpec::PriceStop{0.1}, p, trip("WIF", kBuy, kBuy + 600, -12), utc_, kBuy);
  EXPECT_EQ(line, (PlanLine{true, "Your stop was \u221210%, and you honored it.", std::nullopt}));
  // 14 % under: broken, the cost that of the floor at the stop.
  auto deep = trip("WIF", kBuy, kBuy + 600, -14);
  const auto broken = Plans::line(RuleSpec::PriceStop{0.1}, p, deep, utc_, kBuy);
  EXPECT_FALSE(broken.kept);
  ASSERT_TRUE(broken.cost);
  // With 100 of cost and no fee this is max(-14, -10) - (-14) = 4, the $4.00 in the sentence
  // below. The max keeps the floor from ever making a result worse.
  EXPECT_DOUBLE_EQ(*broken.cost, std::max(deep.realizedPnL(), -0.1 * deep.costOfSold - deep.feeUSD) - deep.realizedPnL());
  EXPECT_EQ(broken.text, "You sold at \u221214%. Your plan was \u221210%. That cost $4.00.");
}

TEST_F(PlansTest, ALevelTouchedInTheLastSecondOrAfterTheSaleIsForgiven) {
  auto p = plan("WIF", kBuy);
  p.stop = 0.2;
  p.target = 0.5;
  auto sold = trip("WIF", kBuy, kBuy + 3'600, -5);
  struct Case {
    double touchedAt;  // seconds after the buy
    bool kept;
  };
  // The sale comes 3,600 seconds after the buy. A touch at 3,599.5 falls in the last second and
  // one at 3,720 after the sale, so both are forgiven; at 3,598 there was still time to act.
  for (const auto& c : {Case{3'600 - 0.5, true}, Case{3'600 + 120, true}, Case{3'600 - 2, false}}) {
    SCOPED_TRACE(c.touchedAt);
    auto down = sold;
    down.path = pathOf(kBuy, {{0, 0}, {c.touchedAt, -0.25}});
    const auto stop = Plans::line(RuleSpec::PriceStop{0.2}, p, down, utc_, kBuy);
    EXPECT_EQ(stop.kept, c.kept);
    auto up = sold;
    up.path = pathOf(kBuy, {{0, 0}, {c.touchedAt, 0.6}});
    const auto target = Plans::line(RuleSpec::TakeProfit{0.5}, p, up, utc_, kBuy);
    EXPECT_EQ(target.kept, c.kept);
    if (!c.kept) {
      ASSERT_TRUE(stop.cost && target.cost);
      // Cost is the planned result minus the real one, so it can be negative: the stop would have
      // lost 20 where the trip lost 5, giving -15. The target would have made 50, giving 55.
      EXPECT_DOUBLE_EQ(*stop.cost, -0.2 * 100 - (-5));
      EXPECT_DOUBLE_EQ(*target.cost, 0.5 * 100 - (-5));
      EXPECT_EQ(target.text, "Price went above your +50% target and you didn't sell. That cost $55.00.");
    } else {
      EXPECT_EQ(target.text, "Your target was +50%, and you stuck to it.");
    }
  }
}

TEST_F(PlansTest, HoldAndSizeParts) {
  auto p = plan("WIF", kBuy);
  p.maxHold = 3'600;
  p.size = 500;
  const RuleSpec hold = RuleSpec::TimeStop{3'600};
  // A hold of exactly the limit is still kept.
  EXPECT_TRUE(Plans::line(hold, p, trip("WIF", kBuy, kBuy + 3'600, 10), utc_, kBuy).kept);
  const auto over = trip("WIF", kBuy, kBuy + 61 * 60, 10);
  const auto held = Plans::line(hold, p, over, utc_, kBuy);
  EXPECT_FALSE(held.kept);
  EXPECT_EQ(held.text.rfind("You held for ", 0), 0u) << held.text;
  // Without a path the kept share of the hold: 60/61 of the result.
  EXPECT_NEAR(*held.cost, 10.0 * 60 / 61 - 10, 1e-9);

  const RuleSpec cap = RuleSpec::SizeCap{500, 500};
  auto sized = trip("WIF", kBuy, kBuy + 60, 20);
  // Four cents over the planned 500 is tolerated, while a whole dollar over is a break.
  sized.invested = 500.04;
  EXPECT_TRUE(Plans::line(cap, p, sized, utc_, kBuy).kept);
  sized.invested = 501;
  const auto big = Plans::line(cap, p, sized, utc_, kBuy);
  EXPECT_FALSE(big.kept);
  // The result is scaled to the planned size: (500/501 - 1) * 20 is about -0.04, which the
  // sentence words as a gain without the minus sign.
  EXPECT_NEAR(*big.cost, (500.0 / 501 - 1) * sized.realizedPnL(), 1e-9);
  EXPECT_EQ(big.text, "You put in $501. Your plan was $500. It gave $0.04 more.");
  auto small = sized;
  small.proceeds = small.costOfSold + 2;
  const auto tiny = Plans::line(cap, p, small, utc_, kBuy);
  EXPECT_EQ(tiny.text, "You put in $501. Your plan was $500.") << "a cost under half a cent has no sentence";
  EXPECT_NEAR(*tiny.cost, (500.0 / 501 - 1) * 2, 1e-12);

  // The report runs the parts in the plan's order.
  const auto lines = Plans::report(p, sized, utc_, kBuy);
  // The trip lasted 60 seconds of the allowed 3,600, so the hold part comes first and is kept; the
  // size part follows, broken by the 501 put in.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].kept);
  EXPECT_FALSE(lines[1].kept);
}

TEST_F(PlansTest, TripsThatDoNotCountKeepEveryPart) {
  auto p = plan("WIF", kBuy);
  p.stop = 0.1;
  p.size = 50;
  auto base = trip("WIF", kBuy, kBuy + 60, -50);
  auto noCost = base;
  noCost.costOfSold = 0;
  auto transfer = base;
  transfer.endedByTransfer = true;
  auto unmatched = base;
  unmatched.unmatchedQty = 0.06;
  for (const auto& t : {noCost, transfer, unmatched}) {
    for (const auto& line : Plans::report(p, t, utc_, kBuy)) EXPECT_TRUE(line.kept) << line.text;
  }
  // The unchanged trip breaks its stop, which proves that the single field altered in each copy is
  // what excuses it.
  EXPECT_FALSE(Plans::report(p, base, utc_, kBuy)[0].kept);
}

TEST_F(PlansTest, CostSentence) {
  struct Case {
    double cost;
    std::string text;
  };
  for (const auto& c : {Case{12.5, " That cost $12.50."}, Case{-3, " It gave $3.00 more."}, Case{0.004, ""},
                        Case{-0.004, ""}}) {
    EXPECT_EQ(Plans::costText(c.cost), c.text) << c.cost;
  }
}

TEST(TradePlanMaking, TheReasonIsTrimmedAndCutAtWhatTheTraderSeesAsCharacters) {
  const auto asset = AssetID::token(Network::solana(), "WIFMint");
  const auto make = [&](std::optional<std::string> why) {
    return TradePlan::make(UUID::random(), asset, "WIF", kBuy, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                           std::move(why));
  };
  EXPECT_EQ(make(" \n\t breakout \r\n").why, "breakout");
  // A reason of nothing but whitespace, the Unicode line separator included, becomes no reason
  // rather than an empty one.
  EXPECT_EQ(make(" \n \u2028").why, std::nullopt);
  // 300 letters, each an "e" with a combining accent: the first 280 of them, whole.
  std::string accented;
  for (int i = 0; i < 300; ++i) accented += "e\u0301";
  const auto cut = make(accented).why;
  ASSERT_TRUE(cut);
  // Each accented letter takes three bytes in UTF-8, one for the "e" and two for the accent, so
  // 280 letters are 840 bytes. Counting code points would stop after 140 letters.
  EXPECT_EQ(*cut, accented.substr(0, 280 * 3));
  // Read back, a reason is taken as it stands.
  Json coded = make("x");
  coded["why"] = accented;
  EXPECT_EQ(coded.get<TradePlan>().why, accented);
}

TEST(TradePlanMaking, EmptinessRulesAndStamp) {
  TradePlan p;
  p.anchor = ThesisAnchor{ThesisAnchor::Case::price, -0.3};
  EXPECT_TRUE(p.isEmpty()) << "an anchor alone makes no plan";
  // A stamp needs a thesis; the anchor only travels along with it.
  EXPECT_EQ(p.stamp(), std::nullopt);
  p.thesis = ThesisClass::scalp;
  EXPECT_FALSE(p.isEmpty());
  // A thesis makes the plan count as filled, yet gives nothing to judge a trip by.
  EXPECT_TRUE(p.rules().empty());
  EXPECT_EQ(p.stamp(), (TradePlan::Stamp{ThesisClass::scalp, p.anchor}));
  p.stop = 0.1;
  p.target = 0.5;
  p.maxHold = 60;
  p.size = 250;
  EXPECT_EQ(p.rules(), (std::vector<RuleSpec>{RuleSpec::PriceStop{0.1}, RuleSpec::TakeProfit{0.5},
                                              RuleSpec::TimeStop{60}, RuleSpec::SizeCap{250, 250}}));

  Json stamp = *p.stamp();
  // The JSON library sorts object keys by default, so "anchor" is written before "thesis".
  EXPECT_EQ(stamp.dump(), R"({"anchor":{"price":{"_0":-0.3}},"thesis":"scalp"})");
  stamp["anchor"] = nullptr;
  EXPECT_EQ(stamp.get<TradePlan::Stamp>(), (TradePlan::Stamp{ThesisClass::scalp, std::nullopt}));
  // A null anchor reads as none, but a missing thesis is an error.
  EXPECT_THROW(Json::parse(R"({"anchor":null})").get<TradePlan::Stamp>(), DecodingError);

  TradePlan copy = p;
  EXPECT_EQ(std::hash<TradePlan>{}(copy), std::hash<TradePlan>{}(p));
  copy.size = 251;
  // Unequal values may share a hash in general; this pair shows that size takes part in it.
  EXPECT_NE(std::hash<TradePlan>{}(copy), std::hash<TradePlan>{}(p));
}

TEST(TradePlanMaking, DatesCountFrom2001AndMadeAtIsRequired) {
  const auto text = R"({"id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","asset":{"network":"solana","address":"WIFMint"},
                        "symbol":"WIF","madeAt":700000000,"size":null,"later":1})";
  const auto read = Json::parse(text).get<TradePlan>();
  EXPECT_DOUBLE_EQ(read.madeAt, 700'000'000 + kReferenceDateOffset);
  // A null field reads as absent, and the unknown key "later" does not stop the read.
  EXPECT_EQ(read.size, std::nullopt);
  // Writing takes the offset off again, so the stored number survives a round trip.
  EXPECT_EQ(Json(read)["madeAt"], 700'000'000.0);
  auto missing = Json::parse(text);
  missing.erase("madeAt");
  EXPECT_THROW(missing.get<TradePlan>(), DecodingError);
}

}  // namespace plans_tests
}  // namespace
}  // namespace qx
