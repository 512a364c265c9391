/*
 * Puts looks into KeptLooks and takes them out two ways, as whole Look values and as reads that
 * point at their asset and origin, and demands that both agree with what went in. The first two
 * tests fill the store directly, once from finished looks and once piece by piece through handles.
 * The last two go through SampleSource: its looks must match the sample's own, and whole looks and
 * reads must lead to the same tries and the same trip origins.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "Records/Look.h"
#include "Records/RoundTrip.h"
#include "Review/SourceOrigins.h"
#include "Sample/Sample.h"
#include "Sample/SampleKept.h"
#include "Sample/SampleSource.h"
#include "SampleTrips.h"

namespace qx {
namespace {
namespace sample_kept_looks_tests {

/// Each look read in place says what the same look made whole says, of every part a read
/// holds.
void expectReadsOf(const std::vector<LookRead>& reads, const std::vector<Look>& looks) {
  // The sizes must agree before the loop, which indexes both lists by the same i. A failed ASSERT
  // leaves only this helper, so the calling test goes on.
  ASSERT_EQ(reads.size(), looks.size());
  for (std::size_t i = 0; i < looks.size(); ++i) {
    SCOPED_TRACE(looks[i].id);
    EXPECT_EQ(reads[i].id, looks[i].id);
    ASSERT_NE(reads[i].asset, nullptr);
    EXPECT_EQ(*reads[i].asset, looks[i].asset);
    EXPECT_EQ(reads[i].at, looks[i].at);
    // A null origin pointer stands for an absent optional. Presence is compared first, so that the
    // dereference below never meets one side set and the other empty.
    ASSERT_EQ(reads[i].origin != nullptr, looks[i].origin.has_value());
    if (reads[i].origin) {
      EXPECT_EQ(*reads[i].origin, *looks[i].origin);
    }
  }
}

TEST(SampleKeptLooks, LooksComeBackAsTheyWereGiven) {
  const AssetID bonk = AssetID::token(Network::solana(), "Bonk1111111111111111111111111111111111111111");
  const AssetID pepe = AssetID::token(Network::base(), "0x6982508145454ce325ddbe47a25d4ec3d2311933");
  const Origin channel(Origin::Kind::site, "t.me", "Alpha calls");
  const Origin screener(Origin::Kind::site, "dexscreener.com");

  Look copiedTwice("sample-pick-2", bonk, 1'700'000'100, Look::Source::copied, "BONK", std::nullopt, {}, channel);
  // The constructor takes a single source, so the second is appended afterwards; this look checks
  // that a list of two keeps both entries and their order.
  copiedTwice.sources.push_back(Look::Source::browser);
  Look priced("look-priced", pepe, 1'700'000'300, Look::Source::phone, std::nullopt, 1.5e6, {"rule-a", "rule-b"},
              std::nullopt);
  // Samples, a market value and rules sit on this one look, so the case below also shows that they
  // do not spill over to its plain neighbours.
  priced.samples = std::vector<PricePath::Sample>{{1'700'000'300, 0.5}, {1'700'000'360, 0.75}};
  Look unpriceable("look-unpriceable", pepe, 1'700'000'400, std::nullopt, "PEPE", std::nullopt, {}, std::nullopt);
  unpriceable.unpriceable = "No price was found.";

  struct Case {
    const char* name;
    std::vector<Look> looks;
  };
  // The cases run from an empty list to repeats. The last one holds sample-pick-5 twice with equal
  // facts, and both copies must come back, since looks are not merged by id.
  const Case cases[] = {
      {"none", {}},
      {"tokens, symbols and origins repeated, absent and changing",
       {Look("sample-pick-1", bonk, 1'700'000'000, Look::Source::browser, "BONK", std::nullopt, {}, channel),
        Look("sample-pass-1", pepe, 1'700'000'050, Look::Source::browser, std::nullopt, std::nullopt, {}, std::nullopt),
        copiedTwice,
        Look("sample-pick-3", bonk, 1'700'000'200, Look::Source::browser, "BONK2", std::nullopt, {}, screener),
        Look("sample-pick-4", pepe, 1'700'000'200, std::nullopt, "PEPE", std::nullopt, {}, channel)}},
      {"facts the sample never makes up, between plain looks",
       {Look("sample-pick-5", bonk, 1'700'000'000, Look::Source::browser, "BONK", std::nullopt, {}, screener), priced,
        unpriceable, Look("sample-pick-5", bonk, 1'700'000'000, Look::Source::browser, "BONK", std::nullopt, {}, screener)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KeptLooks kept(c.looks);
    EXPECT_EQ(kept.looks(), c.looks);
    expectReadsOf(kept.reads(), c.looks);
  }
}

TEST(SampleKeptLooks, LooksMadeInTheKeptFormComeOutInTimeOrderWithTheirParts) {
  const AssetID bonk = AssetID::token(Network::solana(), "Bonk1111111111111111111111111111111111111111");
  const Origin channel(Origin::Kind::site, "t.me", "Alpha calls");
  KeptLooks kept;
  // Each handle is asked for once and then passed to several add calls, as the asset is to all
  // three, so one handle must serve more than one look.
  const auto browsed = kept.sources({Look::Source::browser});
  const auto copied = kept.sources({Look::Source::copied});
  const auto asset = kept.asset(bonk);
  const auto symbol = kept.symbol("BONK");
  const auto origin = kept.origin(channel);
  // Place 0 of the symbols and origins is none; looks of one time keep the order they came in.
  kept.add("sample-pick-", "late", 1'700'000'200, asset, copied, symbol, origin);
  kept.add("sample-pass-", "first", 1'700'000'100, asset, browsed, 0, 0);
  kept.add("sample-pick-", "second", 1'700'000'100, asset, browsed, symbol, 0);
  // The look at 1'700'000'200 was added first and has to move to the end, while the two at
  // 1'700'000'100 stay first, then second.
  kept.sortByTime();
  const std::vector<Look> expected = {
      Look("sample-pass-first", bonk, 1'700'000'100, Look::Source::browser, std::nullopt, std::nullopt, {},
           std::nullopt),
      Look("sample-pick-second", bonk, 1'700'000'100, Look::Source::browser, "BONK", std::nullopt, {}, std::nullopt),
      Look("sample-pick-late", bonk, 1'700'000'200, Look::Source::copied, "BONK", std::nullopt, {}, channel)};
  EXPECT_EQ(kept.looks(), expected);
  expectReadsOf(kept.reads(), expected);
}

TEST(SampleKeptLooks, TheSourceHandsOutTheLooksTheSampleMakes) {
  const auto& sample = sample_test::todaysSample();
  const SampleSource source(sample);
  const auto trips = sample_test::todaysTrips();
  const auto made = sample.looks(trips);
  // Two empty lists would compare equal and prove nothing.
  ASSERT_FALSE(made.empty());
  EXPECT_EQ(source.madeUpLooks(trips), made);
  EXPECT_EQ(source.madeUpLooks(trips), made) << "the kept looks";
}

// A review reads the made-up looks in place: the tries given up after them and the trips'
// origins from them must be those of the looks made whole.
TEST(SampleKeptLooks, LooksReadInPlaceGiveTheTriesAndOriginsOfTheWholeLooks) {
  const auto& sample = sample_test::todaysSample();
  const SampleSource source(sample);
  const auto& trips = sample_test::todaysTrips();
  const auto whole = source.madeUpLooks(trips);
  const auto read = source.madeUpLookReads(trips);
  // The reads hold pointers, so read stays in scope, holder included, until the last use of
  // read.looks below.
  ASSERT_NE(read.holder, nullptr);
  expectReadsOf(read.looks, whole);

  const auto tries = sample.tries(trips, whole);
  ASSERT_FALSE(tries.empty());
  const auto boxed = source.madeUpTries(trips, read.looks);
  ASSERT_EQ(boxed.size(), tries.size());
  for (std::size_t i = 0; i < tries.size(); ++i) EXPECT_EQ(*boxed[i], tries[i]) << tries[i].txID;

  // addOrigins writes into the list it is given, so each form of the looks gets its own copy of
  // the trips and neither run sees the other's origins.
  auto fromWhole = trips;
  auto fromReads = trips;
  Sources::addOrigins(fromWhole, whole);
  Sources::addOrigins(fromReads, read.looks);
  std::size_t withOrigin = 0;
  for (std::size_t i = 0; i < trips.size(); ++i) {
    ASSERT_EQ(fromReads[i].origin.has_value(), fromWhole[i].origin.has_value()) << fromWhole[i].id();
    // The assertion above has shown that both sides agree on presence, so a trip without an origin
    // is skipped and the rest can be dereferenced.
    if (!fromWhole[i].origin) continue;
    ++withOrigin;
    EXPECT_EQ(*fromReads[i].origin, *fromWhole[i].origin) << fromWhole[i].id();
  }
  EXPECT_GT(withOrigin, 0U) << "some trips take an origin from the looks";
}

}  // namespace sample_kept_looks_tests
}  // namespace
}  // namespace qx
