// Readings of the moment: freshness, merging, their JSON form and the binding to a thread.

#include "Records/FactReadings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <thread>

#include "Foundation/JsonCoding.h"
#include "Rules/FactBook.h"

namespace qx {
namespace {
namespace fact_readings_tests {  // the file's own names, apart from its folder's in the unity build

using nlohmann::json;

// 2024-05-01 08:00 UTC, which is 28,800 seconds past midnight.
constexpr Date kAt = 1'714'550'400;
// These three facts have three different freshness windows: 300, 1,800 and 7,200 seconds.
const Fact kDrift = Fact::plain(Fact::Case::stateDrift);
const Fact kOverlap = Fact::plain(Fact::Case::bookMaxOverlap);
const Fact kRegime = Fact::plain(Fact::Case::marketRegime);

TEST(FactReadings, FreshForThreeHundredEighteenHundredOrSevenThousandTwoHundredSeconds) {
  // The 7,200 here is the gap that names the session fact; its reading stays fresh for 1,800
  // seconds, like the overlap's.
  const Fact session = Fact::sessionTrades(7'200);
  const auto readings = FactReadings::at(kAt, {{kDrift, 1.5}, {kOverlap, 0.4}, {kRegime, 2}, {session, 3}}, {});
  struct Case {
    Fact fact;
    double window;
  };
  // The edge of the window still counts as fresh: a drift reading stamped kAt has a value 300
  // seconds away and none at 301.
  for (const Case& c : {Case{kDrift, 300}, Case{kOverlap, 1'800}, Case{kRegime, 7'200}, Case{session, 1'800}}) {
    for (double sign : {-1.0, 1.0}) {  // a reading stamped after the probe ages the same way
      EXPECT_TRUE(readings.freshValue(c.fact, kAt + sign * c.window)) << c.fact.key() << " " << sign;
      EXPECT_FALSE(readings.freshValue(c.fact, kAt + sign * (c.window + 1))) << c.fact.key() << " " << sign;
    }
  }
  EXPECT_EQ(readings.freshValue(kDrift, kAt + 300), 1.5);

  // Values and times are separate maps, so one can be filled without the other. A value without
  // its time has no age to check.
  FactReadings valueOnly;
  valueOnly.values[kDrift] = 1;
  EXPECT_EQ(valueOnly.freshValue(kDrift, kAt), std::nullopt) << "a value without a time never counts";
  FactReadings timeOnly;
  timeOnly.times[kDrift] = kAt;
  EXPECT_EQ(timeOnly.freshValue(kDrift, kAt), std::nullopt);
}

TEST(FactReadings, RegimesAreFreshForTwoHours) {
  const auto readings = FactReadings::at(kAt, {}, {{MarketFamily::solana, Regime::chop}});
  EXPECT_EQ(readings.regimesAt, kAt);
  EXPECT_EQ(readings.freshRegime(MarketFamily::solana, kAt - 7'200), Regime::chop);
  EXPECT_EQ(readings.freshRegime(MarketFamily::solana, kAt + 7'201), std::nullopt);
  // All regimes share one time, yet a family that was not read has no regime even while that time
  // is fresh.
  EXPECT_EQ(readings.freshRegime(MarketFamily::evm, kAt), std::nullopt);
  // With no regimes given the shared time stays empty, and merging takes that as a sign that the
  // argument brings none.
  EXPECT_EQ(FactReadings::at(kAt, {{kDrift, 1}}, {}).regimesAt, std::nullopt);
}

TEST(FactReadings, TheArgumentWinsEveryFactItCarries) {
  const auto mine = FactReadings::at(kAt, {{kDrift, 1}, {kOverlap, 0.3}}, {{MarketFamily::evm, Regime::expansion}});
  const auto older = FactReadings::at(kAt - 900, {{kDrift, 2}}, {});
  const auto merged = mine.merging(older);
  EXPECT_EQ(merged.values.at(kDrift), 2);
  // A value and its time move as a pair. Keeping the receiver's kAt beside the value 2 would make
  // it look 900 seconds younger than it is.
  EXPECT_EQ(merged.times.at(kDrift), kAt - 900) << "even with an older time";
  EXPECT_EQ(merged.values.at(kOverlap), 0.3);
  EXPECT_EQ(merged.regimes, mine.regimes) << "without a regime time the receiver's regimes stay";
  EXPECT_EQ(merged.regimesAt, kAt);

  // An argument with a regime time replaces the whole map, so evm's expansion is gone. Mixing the
  // maps would put the time kAt + 60 on a regime read at kAt.
  const auto theirs = mine.merging(FactReadings::at(kAt + 60, {}, {{MarketFamily::solana, Regime::riskOff}}));
  EXPECT_EQ(theirs.regimes, (std::map<MarketFamily, Regime>{{MarketFamily::solana, Regime::riskOff}})) << "taken whole";
  EXPECT_EQ(theirs.regimesAt, kAt + 60);
  EXPECT_EQ(mine.merging(std::nullopt), mine);
}

TEST(FactReadings, JsonForm) {
  // Dates are written and read as seconds since 1970 while this scope lives, so it has to span
  // both conversions.
  const DateFormScope form(DateForm::since1970);
  const auto readings = FactReadings::at(kAt, {{kDrift, 1.25}, {Fact::sessionLength(7'200), 60}},
                                           {{MarketFamily::evm, Regime::chop}});
  const json written = readings;
  // Comparing parsed JSON leaves key order and spacing out of it. A regime is written as its
  // number, chop as 3.
  EXPECT_EQ(written, json::parse(R"({"values":{"session(2h).length":60.0,"state.drift":1.25},
    "times":{"session(2h).length":1714550400.0,"state.drift":1714550400.0},"regimes":{"evm":3},"regimesAt":1714550400.0})"));
  EXPECT_EQ(written.get<FactReadings>(), readings);

  const json bare = FactReadings::at(kAt, {{kDrift, 1}}, {});
  EXPECT_FALSE(bare.contains("regimes") || bare.contains("regimesAt"));

  FactReadings infinite = FactReadings::at(kAt, {{kDrift, std::numeric_limits<double>::infinity()}}, {});
  EXPECT_THROW(
      {
        const json written = infinite;
        (void)written;
      },
      EncodingError);
}

TEST(FactReadings, ReadingDropsWhatNamesNothingAndRefusesWhatIsBroken) {
  const DateFormScope form(DateForm::since1970);
  // An unknown fact, the regime number 4 and the family tron name nothing here, so they are
  // dropped and the rest is kept.
  const auto read = json::parse(R"({"values":{"state.made_up":1,"state.drift":2,"STATE.DRIFT":3},
    "times":{"state.drift":100,"nothing":5},"regimes":{"evm":2,"solana":4,"tron":1},"extra":true})")
                        .get<FactReadings>();
  // Capitals sort before small letters, so STATE.DRIFT with 3 is read first and state.drift with 2
  // replaces it.
  EXPECT_EQ(read.values, (std::unordered_map<Fact, double>{{kDrift, 2}})) << "of two keys for one fact, the later in text order";
  EXPECT_EQ(read.times, (std::unordered_map<Fact, double>{{kDrift, 100}}));
  EXPECT_EQ(read.regimes, (std::map<MarketFamily, Regime>{{MarketFamily::evm, Regime::riskOff}}));
  EXPECT_EQ(read.regimesAt, std::nullopt);

  // Each text breaks one thing: a missing map, a wrong container or a wrong kind of number. A
  // regime of 2.5 is refused, while a whole number without a regime is only dropped.
  for (const char* bad : {R"({"times":{}})", R"({"values":{}})", R"({"values":[],"times":{}})",
                          R"({"values":{"state.drift":"1"},"times":{}})", R"({"values":{},"times":{"state.drift":"x"}})",
                          R"({"values":{},"times":{},"regimes":{"evm":2.5}})", R"({"values":{},"times":{},"regimes":[]})", R"([])"}) {
    EXPECT_THROW(json::parse(bad).get<FactReadings>(), DecodingError) << bad;
  }

  // JSON text cannot carry a number that is not finite, but a value built in memory (or
  // read from a binary form) can; such a reading is refused, never kept.
  const double inf = std::numeric_limits<double>::infinity();
  // The second case shows that the number is checked even under a key that would otherwise be
  // dropped.
  for (const json& bad : {json{{"values", {{"state.drift", inf}}}, {"times", json::object()}},
                          json{{"values", {{"state.made_up", std::nan("")}}}, {"times", json::object()}},
                          json{{"values", json::object()}, {"times", {{"state.drift", -inf}}}},
                          json{{"values", json::object()}, {"times", json::object()}, {"regimesAt", inf}}}) {
    EXPECT_THROW(bad.get<FactReadings>(), DecodingError) << bad.dump();
  }
}

TEST(FactReadings, BindingsBelongToOneThreadAndNest) {
  EXPECT_EQ(FactBook::readings(), nullptr);
  {
    const FactBook::ReadingsBinding outer(FactReadings::at(kAt, {{kDrift, 1}}, {}));
    ASSERT_NE(FactBook::readings(), nullptr);
    {
      const FactBook::ReadingsBinding inner(FactReadings::at(kAt, {{kDrift, 2}}, {}));
      EXPECT_EQ(FactBook::readings()->values.at(kDrift), 2);
      // The join keeps the inner binding alive until the other thread has looked, so its null
      // cannot come from a binding that has already ended.
      std::thread([] { EXPECT_EQ(FactBook::readings(), nullptr) << "another thread binds its own"; }).join();
      {
        // Binding nothing hides the outer readings instead of letting them show through.
        const FactBook::ReadingsBinding none(std::nullopt);
        EXPECT_EQ(FactBook::readings(), nullptr);
      }
      EXPECT_EQ(FactBook::readings()->values.at(kDrift), 2);
    }
    EXPECT_EQ(FactBook::readings()->values.at(kDrift), 1);
  }
  EXPECT_EQ(FactBook::readings(), nullptr);
}

}  // namespace fact_readings_tests
}  // namespace
}  // namespace qx
