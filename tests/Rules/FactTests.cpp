/*
 * Checks how facts are named, found again by name, compared, and described by scope and unit. The
 * gap of a session fact becomes part of its key through gapText, so 7,200 seconds gives
 * session(2h).trades, and withKey reads such a key back without regard to letter case. The key
 * drops fractions of a second while equality uses the gap itself, so one key can stand for two
 * unequal facts.
 */
#include "Records/Fact.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <unordered_set>

namespace qx {
namespace {

TEST(Fact, GapTextCutsToWholeSecondsAndPicksTheLargestWholeUnit) {
  // A unit is chosen only if it divides the whole seconds evenly: 90,000 is no whole number of
  // days but 25 hours, and 5,400 is 90 minutes, not 1.5 hours. Negative gaps stay in seconds, and
  // -0.4 is cut to 0 without a minus sign.
  const struct {
    double gap;
    const char* text;
  } cases[] = {
      {86'400, "1d"}, {90'000, "25h"}, {5'400, "90m"}, {45, "45s"}, {90.9, "90s"}, {0, "0s"}, {0.5, "0s"},
      {7'200, "2h"}, {172'800, "2d"}, {-3'600, "-3600s"}, {-0.4, "0s"},
      // Beyond any 64-bit count of seconds: written out, never converted to an integer.
      {1e20 * 604'800, "60480000000000003623878656s"},
      {604'800e6, "7000000d"},
      {std::numeric_limits<double>::quiet_NaN(), "nans"},
      {std::numeric_limits<double>::infinity(), "infs"},
      {-std::numeric_limits<double>::infinity(), "-infs"},
  };
  for (const auto& c : cases) EXPECT_EQ(gapText(c.gap), c.text) << c.gap;
  // The first character that is not a digit must be the last one, so there is no exponent, point
  // or sign in the text.
  const std::string huge = gapText(1e300);
  EXPECT_EQ(huge.find_first_not_of("0123456789"), huge.size() - 1) << huge;
}

TEST(Fact, KeysScopesAndUnits) {
  EXPECT_EQ(Fact::plain(Fact::Case::tokenAge).key(), "token.age");
  EXPECT_EQ(Fact::plain(Fact::Case::bookHaircut).key(), "book.liquidity_haircut");
  EXPECT_EQ(Fact::plain(Fact::Case::dayMood).key(), "day.mood");
  EXPECT_EQ(Fact::sessionTrades(7'200).key(), "session(2h).trades");
  EXPECT_EQ(Fact::sessionLength(90).key(), "session(90s).length");

  // Scope and unit vary independently: sleep debt and the day's sleep are both in hours, but one
  // belongs to the moment and the other to life.
  const struct {
    Fact fact;
    Fact::Scope scope;
    Fact::Unit unit;
  } cases[] = {
      {Fact::plain(Fact::Case::tokenOnCurve), Fact::Scope::entry, Fact::Unit::flag},
      {Fact::plain(Fact::Case::chainPnL), Fact::Scope::history, Fact::Unit::usd},
      {Fact::plain(Fact::Case::stateSleepDebt), Fact::Scope::moment, Fact::Unit::hours},
      {Fact::plain(Fact::Case::marketRegime), Fact::Scope::moment, Fact::Unit::regime},
      {Fact::plain(Fact::Case::weekday), Fact::Scope::entry, Fact::Unit::weekday},
      {Fact::plain(Fact::Case::tradeHold), Fact::Scope::after, Fact::Unit::seconds},
      {Fact::plain(Fact::Case::daySleep), Fact::Scope::life, Fact::Unit::hours},
      {Fact::plain(Fact::Case::dayMood), Fact::Scope::life, Fact::Unit::mood},
      {Fact::sessionTrades(60), Fact::Scope::history, Fact::Unit::count},
      {Fact::sessionLength(60), Fact::Scope::history, Fact::Unit::seconds},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.fact.scope(), c.scope) << c.fact.key();
    EXPECT_EQ(c.fact.unit(), c.unit) << c.fact.key();
  }
}

TEST(Fact, EveryKnownKeyNamesTheFactWithThatKeyAndEveryFactIsKnown) {
  const auto& known = Fact::known();
  // Asserted, since front() and known[7] below need a list that is long enough.
  ASSERT_EQ(known.size(), 46u);
  EXPECT_EQ(known.front(), "token.age");
  EXPECT_EQ(known[7], "hour") << "the offered order differs from the declaration order";
  std::unordered_set<Fact> facts;
  for (const std::string& key : known) {
    auto fact = Fact::withKey(key);
    ASSERT_TRUE(fact) << key;
    EXPECT_EQ(fact->key(), key);
    facts.insert(*fact);
  }
  // A set keeps equal facts once, so two keys that named the same fact would leave fewer than 46.
  EXPECT_EQ(facts.size(), 46u) << "46 different facts, one per case";
}

TEST(Fact, NamingAFactFromAWord) {
  EXPECT_EQ(Fact::withKey("Since.LOSS"), Fact::plain(Fact::Case::sinceLoss));
  EXPECT_EQ(Fact::withKey("session(2h).trades"), Fact::sessionTrades(7'200));
  EXPECT_EQ(Fact::withKey("session(90m).length"), Fact::sessionLength(5'400));
  // More than one word can name a fact: 1.5 hours is 5,400 seconds, whose own key is
  // session(90m).trades.
  EXPECT_EQ(Fact::withKey("SESSION(1.5H).Trades"), Fact::sessionTrades(5'400));
  // Session words need a positive gap with a unit, no spaces, a closing bracket and a known
  // ending. A zero gap is refused here, although sessionTrades itself accepts one.
  for (const char* word : {"session(0m).trades", "session(2).trades", "session(2h).count", "session( 2h ).trades",
                           "session(2h)", "session(2h.trades", "session(-2h).trades", "session($2).trades", "since",
                           "token.agex", ""})
    EXPECT_EQ(Fact::withKey(word), std::nullopt) << word;
}

TEST(Fact, SessionFactsWithGapsUnderASecondApartShareAKeyButStayDifferentFacts) {
  // Both gaps are cut to 7,200 whole seconds in the key, so a map keyed by that text would fold
  // the two facts into one.
  const Fact a = Fact::sessionTrades(7'200), b = Fact::sessionTrades(7'200.6);
  EXPECT_EQ(a.key(), b.key());
  EXPECT_NE(a, b);
  EXPECT_NE(Fact::sessionTrades(60), Fact::sessionLength(60));
  EXPECT_EQ(Fact::sessionTrades(0.0), Fact::sessionTrades(-0.0));
  // The two zeros compare equal, so their hashes must match too. Hashing the raw bits would let a
  // hash set hold both.
  EXPECT_EQ(std::hash<Fact>{}(Fact::sessionTrades(0.0)), std::hash<Fact>{}(Fact::sessionTrades(-0.0)));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_NE(Fact::sessionTrades(nan), Fact::sessionTrades(nan));
}

// The sample is written in the form of the unit: a time as 30m, dollars with a sign, a share as a
// percentage and a regime by name.
TEST(Fact, SampleComparisonPerUnit) {
  const struct {
    Fact::Case fact;
    const char* example;
  } cases[] = {
      {Fact::Case::sinceLoss, "< 30m"}, {Fact::Case::dayPnL, "<= -$200"}, {Fact::Case::tokenCap, "< $50k"},
      {Fact::Case::tokenRunup, ">= 30%"}, {Fact::Case::openCount, ">= 3"}, {Fact::Case::tokenHeld, "= 1"},
      {Fact::Case::hour, ">= 22"}, {Fact::Case::weekday, "= monday"}, {Fact::Case::daySleep, "< 6"},
      {Fact::Case::dayMood, "<= 2"}, {Fact::Case::marketRegime, "= risk_off"},
  };
  for (const auto& c : cases) EXPECT_EQ(Fact::plain(c.fact).example(), c.example) << Fact::plain(c.fact).key();
}

}  // namespace
}  // namespace qx
