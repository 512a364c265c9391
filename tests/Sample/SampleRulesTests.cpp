/*
 * Pins down the sample's rule texts and the trade plans that Sample::stamp derives from round
 * trips. The first two tests compare the texts literally, then parse them with RuleFile::read, so
 * a change of wording and a change of parsing both show. The stamp tests rebuild the generator
 * seeded from a trip's id and search for open times whose draws land in the branch they want. The
 * last test runs Sample::stamps over handmade edge cases and then over a larger set of trips.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation/SplitMix64.h"
#include "Foundation/Stats.h"
#include "Records/RuleFile.h"
#include "Sample/Sample.h"
#include "SampleTrips.h"

namespace qx {
namespace {

using sample_test::kToday;
using sample_test::trip;

TEST(SampleRules, RulesTextIsTheEighteenLinesExactlyAndReadsAsFourRules) {
  const std::vector<std::string> lines{
      "# Rules that you write. Vornacle replays each one on your trades.",
      "# A line that starts with # is a note.",
      "",
      "rule Revenge wait",
      "  when buy and since.loss < 20m",
      "  then skip",
      "",
      "rule Late night",
      "  when buy and (hour >= 23 or hour < 5)",
      "  then size max $50",
      "",
      "rule Young tokens on solana",
      "  when buy and token.age < 1d",
      "  then sell at -20%",
      "",
      "rule Wait after a stop",
      "  when deposit and since.stop < 72h",
      "  then block"};
  // The newline goes before each entry except the first, so the joined text ends without one, as
  // the next check on the sample requires.
  std::string joined;
  for (std::size_t i = 0; i < lines.size(); ++i) joined += (i ? "\n" : "") + lines[i];
  EXPECT_EQ(std::string(Sample::rulesText), joined);
  EXPECT_FALSE(Sample::rulesText.ends_with("\n"));

  const auto file = RuleFile::read(Sample::rulesText);
  EXPECT_TRUE(file.problems.empty());
  ASSERT_EQ(file.rules.size(), 4u);
  EXPECT_EQ(file.rules[0].program.name(), "Revenge wait");
  EXPECT_EQ(file.rules[0].line, 4);
  EXPECT_EQ(file.rules[3].program.name(), "Wait after a stop");
  EXPECT_EQ(file.rules[3].line, 16);
  // The header's "on solana" is read as the rule's network and does not stay in its name.
  EXPECT_EQ(file.rules[2].program.name(), "Young tokens");
  EXPECT_EQ(file.rules[2].program.network(), Network::solana());
}

TEST(SampleRules, TheOneBookReadsAsItsTwoRules) {
  ASSERT_EQ(Sample::books().size(), 1u);
  const auto& book = Sample::books()[0];
  EXPECT_EQ(book.name, "Quick profit");
  EXPECT_EQ(std::string(book.text),
            "rule Price stop on solana\n  when buy\n  then sell at -15%\n\nrule Quick profit\n  when buy\n"
            "  then sell at +20%");
  const auto file = RuleFile::read(book.text);
  EXPECT_TRUE(file.problems.empty());
  ASSERT_EQ(file.rules.size(), 2u);
  EXPECT_EQ(file.rules[1].program.name(), "Quick profit");
}

/// The two unit draws of a trip's stamp generator, to pick fixtures that reach each branch.
std::pair<double, double> stampDraws(const RoundTrip& trip) {
  // The seed text must match the one Sample::stamp uses, or the fixtures picked from these draws
  // would land in other branches.
  SplitMix64 generator(Stats::seed("stamp." + trip.id()));
  const double u1 = Stats::unit(generator);
  return {u1, Stats::unit(generator)};
}

/// The first open time from `from` whose stamp exists and whose thesis is (or is not) forced
/// to a scalp.
Date openTimeWhere(bool forcedScalp, Date from) {
  const AssetID asset = AssetID::token(Network::base(), "0x00000000000000000000000000000000000000aa");
  // The loop has no upper bound. With even draws a forced scalp turns up about once in ten seconds
  // tried (0.4 × 0.25), the other kind about three times in ten. The search holds each trip for 60
  // s while callers use other holds, so a found time only carries over while the hold stays out of
  // the trip's id.
  for (Date at = from;; at += 1) {
    const auto [u1, u2] = stampDraws(trip(asset, at, 60));
    if (u1 < 0.4 && (u2 < 0.25) == forcedScalp) return at;
  }
}

TEST(SampleRules, TheThesisFollowsTheHoldAndTheLaunchStage) {
  const AssetID asset = AssetID::token(Network::base(), "0x00000000000000000000000000000000000000aa");
  const Date open = openTimeWhere(false, kToday - 30 * 86'400);
  struct Case {
    const char* name;
    double hold;
    bool onCurve;
    ThesisClass thesis;
    ThesisAnchor anchor;
  };
  // Each limit is tried on its edge: 1,800 s is still a scalp and 1,801 s is not, while 86,400 s
  // already counts as narrative. The curve rows show that the launch stage outranks the day limit
  // but not the scalp limit.
  const Case cases[] = {
      {"held exactly 1,800 s", 1'800, false, ThesisClass::scalp, {ThesisAnchor::Case::time, 900}},
      {"held 1,801 s on the curve", 1'801, true, ThesisClass::curve, {ThesisAnchor::Case::roomExit, 0.5}},
      {"held 1,801 s off the curve", 1'801, false, ThesisClass::reversion, {ThesisAnchor::Case::price, -0.12}},
      {"held exactly a day", 86'400, false, ThesisClass::narrative, {ThesisAnchor::Case::price, -0.3}},
      {"held a day on the curve", 86'400, true, ThesisClass::curve, {ThesisAnchor::Case::roomExit, 0.5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto t = trip(asset, open, c.hold);
    if (c.onCurve) t.fills.edit()[0].venue = Venue::pumpCurve;
    const auto plan = Sample::stamp(t);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->thesis, c.thesis);
    EXPECT_EQ(plan->anchor, c.anchor);
    EXPECT_EQ(plan->asset, asset);
    EXPECT_EQ(plan->symbol, "TKN");
    EXPECT_EQ(plan->madeAt, open - 60);
    EXPECT_FALSE(plan->stop || plan->target || plan->maxHold || plan->size || plan->why);
  }

  // A low second draw makes any trade a scalp.
  const Date forced = openTimeWhere(true, kToday - 30 * 86'400);
  // Off the curve, three days would otherwise read as narrative, so a scalp here shows that the
  // draw outranks the hold.
  auto longHold = trip(asset, forced, 3 * 86'400);
  const auto plan = Sample::stamp(longHold);
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->thesis, ThesisClass::scalp);
}

TEST(SampleRules, StampIdsComeFromTheThirdAndFourthDrawsAndRepeat) {
  const AssetID asset = AssetID::token(Network::base(), "0x00000000000000000000000000000000000000aa");
  const auto t = trip(asset, openTimeWhere(false, kToday), 600);
  SplitMix64 generator(Stats::seed("stamp." + t.id()));
  // Skips the two values behind the unit draws, which decide whether a stamp exists and whether it
  // is a scalp.
  generator.next();
  generator.next();
  const std::uint64_t z3 = generator.next();
  const std::uint64_t z4 = generator.next();
  const auto plan = Sample::stamp(t);
  ASSERT_TRUE(plan);
  // Each draw fills eight bytes, lowest first: z3 gives bytes 0 to 7 and z4 bytes 8 to 15.
  EXPECT_EQ(plan->id.bytes[0], z3 & 0xff);
  EXPECT_EQ(plan->id.bytes[7], z3 >> 56);
  EXPECT_EQ(plan->id.bytes[8], z4 & 0xff);
  EXPECT_EQ(plan->id.bytes[15], z4 >> 56);
  EXPECT_EQ(Sample::stamp(t), plan);
}

TEST(SampleRules, OnlyCountedClosedTripsAreStampedAboutFourInTen) {
  const AssetID asset = AssetID::token(Network::base(), "0x00000000000000000000000000000000000000aa");
  // This open time is known to earn a stamp, so an empty result below comes from the exclusions
  // and not from the draw.
  const Date open = openTimeWhere(false, kToday);
  auto transferred = trip(asset, open, 600);
  transferred.endedByTransfer = true;
  auto unmatched = trip(asset, open, 600);
  unmatched.unmatchedQty = 0.051 * unmatched.peak;
  auto edge = trip(asset, open, 600);
  // Exactly 5 % of the peak unmatched still counts; 5.1 % above does not.
  edge.unmatchedQty = 0.05 * edge.peak;
  EXPECT_TRUE(Sample::stamps({transferred, trip(asset, open, std::nullopt), unmatched}).empty());
  EXPECT_EQ(Sample::stamps({edge}).size(), 1u);

  const auto& trips = sample_test::todaysTrips();
  std::size_t counted = 0;
  for (const auto& t : trips) counted += t.isScored() ? 1 : 0;
  const auto plans = Sample::stamps(trips);
  // Enough trips to make the share meaningful. The bounds use whole-number division: 61 counted
  // trips would allow 16 to 35 plans.
  ASSERT_GT(counted, 60u);
  EXPECT_GT(plans.size(), counted / 4);
  EXPECT_LT(plans.size(), counted * 6 / 10);
  EXPECT_EQ(Sample::stamps(trips), plans);
}

}  // namespace
}  // namespace qx
