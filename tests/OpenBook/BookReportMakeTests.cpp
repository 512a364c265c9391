// The open book report of a review: positions, weights, worst hours and crashes, groups,
// the book facts and the report's JSON form.

#include <cmath>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Foundation/JsonCoding.h"
#include "OpenBook/BookAnalysis.h"
#include "Records/BookReport.h"
#include "Records/RoundTrip.h"

namespace qx {
namespace {
namespace book_report_make_tests {  // the file's own names, apart from its folder's in the unity build

using nlohmann::json;

// Lies on an hour boundary, so hourly samples counted back from it each end their own one-hour
// bucket and make one return per hour.
constexpr Date kNow = 1'714'550'400;  // a whole hour
const Network kBase = Network::base();

// With ten tokens held by default, a mark price of 4 makes the trip worth 40. The symbol takes the
// last character of the address, which must not be empty, since substr throws on a start past the
// end. closedAt stays unset, which keeps the trip open.
RoundTrip open(const std::string& address, std::optional<double> markPrice, double held = 10, Date openedAt = kNow - 86'400) {
  RoundTrip trip;
  trip.asset = AssetID{kBase, address};
  trip.symbol = "T" + address.substr(address.size() - 1);
  trip.openedAt = openedAt;
  trip.held = held;
  trip.peak = held;
  trip.markPrice = markPrice;
  return trip;
}

/// A quote of the trip's whole quantity from a pool of 1,000 tokens against 100 dollars.
Realizable quoteOf(double usd, double marked, double qty = 10) {
  // The dollars paid and marked are passed in and not worked out from these reserves, so a test
  // can pick its weights freely.
  const PoolState state{PoolState::Kind::v2, "0xpool", 1'000, 100, AssetID{kBase, "0x833589fcd6edb6e08f4c7c32d4f71b54bda02913"},
                        0.003, kNow - 5};
  return Realizable{qty, usd, marked, ExitQuote::Method::exact, state, 1};
}

// Carries no mark price, so the value the book gives this trip has to come from the quote.
RoundTrip quoted(const std::string& address, double usd, double marked) {
  RoundTrip trip = open(address, std::nullopt);
  trip.setRealizable(quoteOf(usd, marked));
  return trip;
}

/// Hourly samples over the week before now, the price moved by `step(i)` each hour.
std::vector<PricePath::Sample> week(const std::function<double(int)>& step) {
  // Collects 169 samples, hence 168 hourly returns. step(i) is the return from sample i to sample
  // i + 1, so a step(100) of -0.1 first shows in sample 101.
  std::vector<PricePath::Sample> out;
  double price = 1;
  for (int i = 0; i <= 168; ++i) {
    out.push_back({kNow - 604'800 + 3'600.0 * i, price});
    price *= 1 + step(i);
  }
  return out;
}

// NaN stands for a missing fact because it equals no number: a comparison with 0 then fails, and
// an absent fact can't pass for one that reads zero.
double factOf(const FactReadings& readings, Fact::Case kind) {
  const auto found = readings.values.find(Fact::plain(kind));
  return found == readings.values.end() ? std::nan("") : found->second;
}

// An empty book is a known zero: bets and overlap hold 0.0, where a book that can't be compared
// holds nullopt.
TEST(BookReportMake, AnEmptyBookHasItsFiguresAtZero) {
  const BookReport report = BookAnalysis::make({}, {}, {}, {}, kNow);
  EXPECT_EQ(report.at, kNow);
  EXPECT_TRUE(report.positions.empty() && report.groups.empty());
  EXPECT_EQ(report.effectiveBets, 0.0);
  EXPECT_EQ(report.maxOverlap, 0.0);
  EXPECT_EQ(report.pairs, 0);
  EXPECT_EQ(report.pairsKnown, 0);
  EXPECT_EQ(report.marked(), 0);
  EXPECT_EQ(report.quoted(), (std::pair{0.0, 0.0}));
  EXPECT_EQ(report.quotedShare(), 0);
  EXPECT_FALSE(report.haircut());
  EXPECT_FALSE(report.crash());
  const FactReadings readings = report.readings();
  // The haircut fact is set to 0 although haircut() is empty, so readings() treats a book without
  // positions differently from one whose quotes cover too little.
  EXPECT_EQ(readings.values.size(), 3u);
  for (const auto kind : {Fact::Case::bookEffectiveBets, Fact::Case::bookHaircut, Fact::Case::bookMaxOverlap}) {
    EXPECT_EQ(factOf(readings, kind), 0);
    EXPECT_EQ(readings.times.at(Fact::plain(kind)), kNow);
  }
}

// Each trip before the last breaks one condition, so a lost filter shows up as a second position.
TEST(BookReportMake, OnlyOpenHeldValuedTradesOfOtherTokensArePositions) {
  RoundTrip closed = open("0x000000000000000000000000000000000000000c", 1.0);
  closed.closedAt = kNow - 10;
  RoundTrip nan = open("0x000000000000000000000000000000000000000e", std::nan(""));
  const std::vector<RoundTrip> trips{
      open("native", 3'000),
      open("0x833589fcd6edb6e08f4c7c32d4f71b54bda02913", 1),  // a stablecoin of the network
      open("0x0000000000000000000000000000000000000001", 1, 0),  // nothing held
      closed,
      open("0x000000000000000000000000000000000000000d", std::nullopt),  // no quote, no price
      nan,
      quoted("0x000000000000000000000000000000000000000f", 5, 0),  // marked at 0
      open("0x00000000000000000000000000000000000000aa", 2),
  };
  const BookReport report = BookAnalysis::make(trips, {}, {}, {}, kNow);
  ASSERT_EQ(report.positions.size(), 1u);
  // Ten tokens at 2 are worth 20. With no quote and no samples the three optional figures stay
  // empty, and the weight is 20 / 20 = 1.
  EXPECT_EQ(report.positions[0], (BookReport::Position{trips.back().id(), "Ta", 20, std::nullopt, std::nullopt, std::nullopt, 1}));
  EXPECT_EQ(report.effectiveBets, 1.0);
  EXPECT_EQ(report.maxOverlap, 1.0);
  EXPECT_EQ(report.pairs, 0);
}

// Weights use the quote's payout where there is one and the marked value otherwise: 60, 40 and 20
// out of 120. Positions are listed by falling weight, which here matches the trip order.
TEST(BookReportMake, QuotedPositionsWeighWhatTheirPoolsPayAndCrashAfterTheirWorstHour) {
  // Token a: quoted, its worst hour −10 %; token b: marked at its price, every hour up.
  const RoundTrip a = quoted("0x000000000000000000000000000000000000000a", 60, 80);
  const RoundTrip b = open("0x000000000000000000000000000000000000000b", 4);
  RoundTrip c = quoted("0x000000000000000000000000000000000000000c", 20, 25);
  const BookReport::Samples series{
      {a.asset, week([](int i) { return i == 100 ? -0.1 : 0.01 * (i % 2); })},
      {b.asset, week([](int) { return 0.002; })},
      {c.asset, week([](int) { return 0.01; })},
  };
  const BookReport report = BookAnalysis::make({a, b, c}, series, {}, {}, kNow);
  ASSERT_EQ(report.positions.size(), 3u);
  // std::tie makes a tuple of references whose life the const reference extends, so pa, pb and pc
  // name the report's own elements.
  const auto& [pa, pb, pc] = std::tie(report.positions[0], report.positions[1], report.positions[2]);
  EXPECT_EQ(pa.id, a.id());
  EXPECT_EQ(pb.id, b.id());  // 40 at its price
  EXPECT_EQ(pc.id, c.id());
  EXPECT_DOUBLE_EQ(pa.weight, 0.5);
  EXPECT_DOUBLE_EQ(pb.weight, 40.0 / 120);
  EXPECT_DOUBLE_EQ(pa.marked, 80);
  EXPECT_EQ(pa.realizable, 60);
  EXPECT_EQ(pb.realizable, std::nullopt);
  // A fall is stored as a positive fraction: the step of -0.1 becomes 0.1, the form that after()
  // is given.
  EXPECT_NEAR(*pa.worstHour, 0.1, 1e-12);
  EXPECT_NEAR(*pa.crash, a.realizable()->after(*pa.worstHour), 1e-12);
  // A token that rose every hour has a worst hour of 0 and crashes into its pool as it is.
  EXPECT_EQ(pc.worstHour, 0.0);
  EXPECT_EQ(pc.crash, c.realizable()->after(0));
  EXPECT_EQ(pb.worstHour, 0.0);
  EXPECT_EQ(pb.crash, std::nullopt);  // no pool quote

  // The sum 80 + 40 + 25 counts b, which has no quote. quoted() covers just a and c, with 60 + 20
  // paid against 80 + 25 marked, for a haircut of about 0.24.
  EXPECT_DOUBLE_EQ(report.marked(), 145);
  EXPECT_EQ(report.quoted(), (std::pair{80.0, 105.0}));
  EXPECT_NEAR(*report.haircut(), 1 - 80.0 / 105, 1e-12);
  EXPECT_NEAR(report.crash()->first, *pa.crash + *pc.crash, 1e-12);
  // What the crashed positions pay without the crash, 60 + 20, so both figures cover the same set;
  // b enters neither.
  EXPECT_EQ(report.crash()->second, 80);

  // Fewer than two samples in consecutive hours give no hourly return at all.
  c.setRealizable(quoteOf(20, 25));
  // The samples lie two hours apart, so the bucket between them is empty and the doubling makes no
  // return. The worst hour is then unknown, not 0, and the crash is empty too although there is a
  // quote.
  const BookReport thin = BookAnalysis::make({c}, {{c.asset, {{kNow - 7'200, 1}, {kNow, 2}}}}, {}, {}, kNow);
  EXPECT_EQ(thin.positions[0].worstHour, std::nullopt);
  EXPECT_EQ(thin.positions[0].crash, std::nullopt);
}

TEST(BookReportMake, EqualWeightsKeepTripOrderAndGroupsListHeaviestFirst) {
  // a, b, c, d at 10, 30, 30, 30; a and c share every holder, b and d share none.
  std::vector<RoundTrip> trips{open("0x000000000000000000000000000000000000000a", 1),
                               open("0x000000000000000000000000000000000000000b", 3),
                               open("0x000000000000000000000000000000000000000c", 3),
                               open("0x000000000000000000000000000000000000000d", 3)};
  // Amounts do not enter the link: w1 and w2 hold different quantities of a and c, yet the two
  // sets of names are equal.
  BookReport::HolderAmounts holders{
      {trips[0].asset, {{"w1", 5}, {"w2", 4}}},
      {trips[1].asset, {{"w3", 5}}},
      {trips[2].asset, {{"w1", 1}, {"w2", 1}}},
      {trips[3].asset, {{"w4", 1}}},
  };
  const BookReport report = BookAnalysis::make(trips, {}, {}, holders, kNow);
  std::vector<std::string> order;
  for (const auto& position : report.positions) order.push_back(position.id);
  // The sort has to be stable: b, c and d tie at 30 and keep their order, and a with 10 goes last.
  EXPECT_EQ(order, (std::vector<std::string>{trips[1].id(), trips[2].id(), trips[3].id(), trips[0].id()}));
  ASSERT_EQ(report.groups.size(), 1u);
  // Members follow the report's order, not the trips': c at 0.3 comes before a at 0.1. Their 0.4
  // beats b or d alone at 0.3, so it is the largest overlap as well.
  EXPECT_EQ(report.groups[0].ids, (std::vector<std::string>{trips[2].id(), trips[0].id()}));
  EXPECT_DOUBLE_EQ(report.groups[0].share, 0.4);
  EXPECT_EQ(report.pairs, 6);
  // Sharing no holder is a known link of 0, so pairs with b or d count as compared.
  EXPECT_EQ(report.pairsKnown, 6);
  EXPECT_DOUBLE_EQ(*report.maxOverlap, 0.4);
}

TEST(BookReportMake, OnlyTheTwentyLargestHoldersAreCompared) {
  // Two tokens whose 20 largest holders differ, and whose smaller ones coincide.
  std::vector<RoundTrip> trips{open("0x000000000000000000000000000000000000000a", 1),
                               open("0x000000000000000000000000000000000000000b", 1)};
  BookReport::HolderAmounts holders;
  for (int i = 0; i < 20; ++i) {
    holders[trips[0].asset]["a" + std::to_string(i)] = 100;
    holders[trips[1].asset]["b" + std::to_string(i)] = 100;
  }
  for (int i = 0; i < 30; ++i) {
    holders[trips[0].asset]["s" + std::to_string(i)] = 1;
    holders[trips[1].asset]["s" + std::to_string(i)] = 1;
  }
  const BookReport report = BookAnalysis::make(trips, {}, {}, holders, kNow);
  EXPECT_TRUE(report.groups.empty());
  // This check notices a missing cut. With all 50 holders compared, 30 of 70 distinct names would
  // be shared, a link near 0.43: too low to form a group, but enough to bring the bets down to
  // about 1.4.
  EXPECT_DOUBLE_EQ(*report.effectiveBets, 2);
}

// The positions stay in the book because they are marked at 50, but their payouts sum to 0. The
// weights are then 0 instead of 0 / 0, and without weight there is no number of bets to state.
TEST(BookReportMake, NothingPaidByAnyQuotedPositionWithholdsTheBets) {
  const BookReport report = BookAnalysis::make({quoted("0x000000000000000000000000000000000000000a", 0, 50),
                                              quoted("0x000000000000000000000000000000000000000b", 0, 50)},
                                             {}, {}, {}, kNow);
  ASSERT_EQ(report.positions.size(), 2u);
  EXPECT_EQ(report.positions[0].weight, 0);
  EXPECT_EQ(report.positions[0].realizable, 0.0);
  EXPECT_EQ(report.effectiveBets, std::nullopt);
  EXPECT_EQ(report.maxOverlap, 0.0);
  // 1 - 0 / 100: the haircut compares payouts with marked values and needs no weights, so it stays
  // known.
  EXPECT_EQ(report.haircut(), 1.0);
}

TEST(BookReportMake, TheHaircutFactNeedsEightyPerCentOfTheBookQuoted) {
  // 79 (or 80) dollars at the mid quoted at 60 % of it; the rest marked at its price.
  for (const double share : {79.0, 80.0}) {
    // The second trip is priced so that the book totals 100: for a share of 79 it is 21 / 10 = 2.1
    // a token, times ten tokens.
    const BookReport report = BookAnalysis::make({quoted("0x000000000000000000000000000000000000000a", share * 0.6, share),
                                                open("0x000000000000000000000000000000000000000b", (100 - share) / 10)},
                                               {}, {}, {}, kNow);
    EXPECT_NEAR(*report.haircut(), 0.4, 1e-12) << share;
    EXPECT_NEAR(report.quotedShare(), share / 100, 1e-12) << share;
    const FactReadings readings = report.readings();
    const bool set = readings.values.contains(Fact::plain(Fact::Case::bookHaircut));
    // The limit acts in readings() and not in haircut(), which gives 0.4 for both shares; exactly
    // 80 of 100 is enough.
    EXPECT_EQ(set, share == 80.0) << share;
    if (set) {
      EXPECT_NEAR(factOf(readings, Fact::Case::bookHaircut), 0.4, 1e-12);
    }
    // Two positions without any price or holder signal cannot be compared.
    EXPECT_FALSE(readings.values.contains(Fact::plain(Fact::Case::bookEffectiveBets))) << share;
  }
  // Unlike the empty book, a lone position without a quote gets no haircut fact, while its bets
  // and overlap are known without a pair.
  const BookReport single = BookAnalysis::make({open("0x000000000000000000000000000000000000000b", 1)}, {}, {}, {}, kNow);
  const FactReadings readings = single.readings();
  EXPECT_EQ(factOf(readings, Fact::Case::bookEffectiveBets), 1);
  EXPECT_EQ(factOf(readings, Fact::Case::bookMaxOverlap), 1);
  EXPECT_FALSE(readings.values.contains(Fact::plain(Fact::Case::bookHaircut)));
}

TEST(BookReportCoding, WrittenWithDatesSince2001AndReadBack) {
  const RoundTrip a = quoted("0x000000000000000000000000000000000000000a", 60, 80);
  const RoundTrip b = open("0x000000000000000000000000000000000000000b", 4);
  // a weighs 60 and b 40, so a is written first. Just a has samples, which leaves the pair without
  // a link.
  const BookReport report =
      BookAnalysis::make({a, b}, {{a.asset, week([](int i) { return i == 3 ? -0.2 : 0.0; })}}, {}, {}, kNow);
  const json written = report;
  EXPECT_EQ(written["at"].get<double>(), kNow - kReferenceDateOffset);
  EXPECT_FALSE(written.contains("effectiveBets"));  // withheld: the pair cannot be compared
  EXPECT_FALSE(written["positions"][1].contains("realizable"));
  EXPECT_FALSE(written["positions"][1].contains("crash"));
  // Equality covers the empty optionals too: a key left out has to read back as nullopt, not as 0.
  EXPECT_EQ(written.get<BookReport>(), report);

  // Optional figures may be absent, but weight and pairs are required: reading throws instead of
  // filling in a default.
  json missing = written;
  missing["positions"][0].erase("weight");
  EXPECT_THROW(missing.get<BookReport>(), DecodingError);
  json noPairs = written;
  noPairs.erase("pairs");
  EXPECT_THROW(noPairs.get<BookReport>(), DecodingError);

  BookReport broken = report;
  // JSON has no NaN, and nlohmann's dump by itself would write null, which could pass for a
  // missing figure.
  broken.positions[0].crash = std::nan("");
  EXPECT_THROW(json(broken).dump(), EncodingError);
}

}  // namespace book_report_make_tests
}  // namespace
}  // namespace qx
