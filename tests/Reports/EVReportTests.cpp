#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <tuple>
#include <cmath>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Foundation/SplitMix64.h"
#include "Foundation/Stats.h"
#include "Records/TripRefs.h"
#include "Reports/EVReport.h"
#include "Reports/ReportsTestData.h"

namespace qx {
namespace {

using Controls::Control;
using reporttest::controls;
using reporttest::trade;

constexpr Date kStart = 1'700'000'040;  // a whole minute
constexpr double kTopZ = 3.2908;

/// The i-th closed trade: its own token, opened a minute after the one before, held ten
/// minutes; cost 100, the given result before fees, and the fees.
RoundTrip nth(int i, double result = 10, double fees = 0) {
  const Date open = kStart + 60.0 * i;
  return trade("Tok" + std::to_string(i), open, open + 600, 100, 100 + result + fees, fees);
}

/// Controls for each trip under the key of its ask.
Controls::Map answered(const std::vector<std::pair<RoundTrip, std::vector<Control>>>& cases) {
  Controls::Map map;
  for (const auto& [trip, list] : cases) map[Controls::ask(trip)->key()] = list;
  return map;
}

std::vector<RoundTrip> tripsOf(const std::vector<std::pair<RoundTrip, std::vector<Control>>>& cases) {
  std::vector<RoundTrip> trips;
  for (const auto& entry : cases) trips.push_back(entry.first);
  return trips;
}

EVReport reportOf(const std::vector<std::pair<RoundTrip, std::vector<Control>>>& cases) {
  return *EVReport::make(tripsOf(cases), answered(cases));
}

std::vector<Control> concat(std::vector<Control> a, const std::vector<Control>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(EVTradeRecord, ExpectedResultScatterAndRank) {
  // Cost 100, fees 2, half the controls flat and half up 20 %: a mean of 0.1 gives ev 8.
  const RoundTrip trip = nth(0, 8, 2);
  const auto record = EVReport::tradeRecord(trip, concat(controls(5, 1.0, "A"), controls(5, 1.2, "B")));
  ASSERT_TRUE(record);
  const auto& t = record->trade;
  EXPECT_EQ(t.id, trip.id());
  EXPECT_EQ(t.closedAt, *trip.closedAt);
  EXPECT_DOUBLE_EQ(t.realized, 8);
  EXPECT_NEAR(t.ev, 8, 1e-9);
  EXPECT_NEAR(t.classReturn, 0.1, 1e-12);
  EXPECT_NEAR(t.sd, 11.0554159678513, 1e-9);  // 100 × √((1/10 + 1) × v)
  EXPECT_EQ(t.controls, 10);
  EXPECT_EQ(t.rank, std::nullopt) << "no rank under 20 controls";
  EXPECT_FALSE(t.tollMeasured);
  EXPECT_EQ(record->returns.size(), 10u);

  // 20 controls: the share whose result on the trip's money reaches the trip's, the edge
  // included (100 × 0.5 − 2 = 48).
  const RoundTrip winner = nth(0, 48, 2);
  const auto ranked = EVReport::tradeRecord(winner, concat(controls(10, 1.0, "A"), controls(10, 1.5, "B")));
  ASSERT_TRUE(ranked);
  EXPECT_EQ(ranked->trade.rank, 0.5);
  EXPECT_EQ(ranked->trade.residual(), ranked->trade.realized - ranked->trade.ev);
}

TEST(EVTradeRecord, TheControlsMustBeEnoughAndMostlyPriced) {
  const RoundTrip trip = nth(0);
  const auto quiet = [](int count) {
    std::vector<Control> list;
    for (int i = 0; i < count; ++i) list.push_back({"Q" + std::to_string(i), 1, std::nullopt});
    return list;
  };
  RoundTrip unsold = trip;
  unsold.costOfSold = 0;
  RoundTrip open = trip;
  open.closedAt.reset();
  struct Case {
    const char* name;
    RoundTrip trip;
    std::vector<Control> list;
    bool record;
  };
  const Case cases[] = {
      {"9 priced", trip, controls(9), false},
      {"10 priced", trip, controls(10), true},
      {"15 of which 5 quiet", trip, concat(controls(10), quiet(5)), true},
      {"16 of which 6 quiet", trip, concat(controls(10), quiet(6)), false},
      // The trip's own token, in any case, is no control: not a 16th with a 6th quiet one.
      {"own token quiet", trip, concat(concat(controls(10), quiet(5)), {Control{"TOK0", 1, std::nullopt}}), true},
      {"own token priced is not the 10th", trip, concat(controls(9), {Control{"tok0", 1, 2}}), false},
      {"no cost sold", unsold, controls(10), false},
      {"open", open, controls(10), false},
  };
  for (const auto& c : cases) EXPECT_EQ(EVReport::tradeRecord(c.trip, c.list).has_value(), c.record) << c.name;
}

TEST(EVTradeRecord, TheTripsOwnPriceImpactWeighsOnEveryControl) {
  RoundTrip trip = nth(0);
  trip.fills.edit()[0].toll = Toll{1, 0.01};
  trip.fills.edit()[1].toll = Toll{2, 0.02};
  const auto record = EVReport::tradeRecord(trip, controls(10, 2.0));
  ASSERT_TRUE(record);
  EXPECT_NEAR(record->returns[0], 2 * 0.98 / 1.01 - 1, 1e-12);  // ≈ 0.9406
  EXPECT_TRUE(record->trade.tollMeasured);
  EXPECT_EQ(EVReport::tradeRecord(nth(0), controls(10, 2.0))->returns[0], 1);

  // One side: weighted by each fill's value, from a toll or else a bill's impact; a
  // negative share counts 0 and a fill without value or without either counts not at all.
  RoundTrip buys = nth(0);
  Fill fill = buys.fills[0];
  std::vector<Fill> fills;
  const auto add = [&](double usd, std::optional<double> toll, std::optional<double> impact) {
    Fill f = fill;
    f.usd = usd;
    if (toll) f.toll = Toll{0, *toll};
    if (impact) f.bill = Bill{.impact = impact};
    fills.push_back(f);
  };
  add(100, 0.01, std::nullopt);
  add(300, std::nullopt, 6);
  add(100, -0.5, std::nullopt);
  add(0, 0.9, std::nullopt);
  add(100, std::nullopt, std::nullopt);
  add(200, 0.05, 100);  // the toll wins over the bill
  buys.fills = fills;
  EXPECT_NEAR(*EVReport::tollShare(buys, Fill::Side::buy), (1 + 6 + 0 + 10) / 700.0, 1e-12);
  EXPECT_EQ(EVReport::tollShare(buys, Fill::Side::sell), std::nullopt);

  // Both sides in one trip, their fills interleaved, beside a received and a sent fill that
  // carry tolls of their own: the record weighs each side exactly as its own share does.
  RoundTrip mixed = nth(0);
  const Fill buy = mixed.fills[0];
  const Fill sell = mixed.fills[1];
  const auto sided = [](Fill f, double usd, std::optional<double> toll, std::optional<double> impact) {
    f.usd = usd;
    if (toll) f.toll = Toll{0, *toll};
    if (impact) f.bill = Bill{.impact = impact};
    return f;
  };
  Fill received = sided(buy, 500, 0.4, std::nullopt);
  received.side = Fill::Side::received;
  Fill sent = sided(sell, 500, 0.3, std::nullopt);
  sent.side = Fill::Side::sent;
  mixed.fills = std::vector<Fill>{sided(buy, 100, 0.013, std::nullopt), sided(sell, 70, std::nullopt, 2.1), received,
                                  sided(buy, 300, std::nullopt, 4.7), sided(sell, 40, 0.007, std::nullopt), sent,
                                  sided(sell, 90, -0.2, std::nullopt)};
  const auto weighed = EVReport::tradeRecord(mixed, controls(10, 2.0));
  ASSERT_TRUE(weighed);
  const double buyShare = *EVReport::tollShare(mixed, Fill::Side::buy);
  const double sellShare = *EVReport::tollShare(mixed, Fill::Side::sell);
  EXPECT_NEAR(buyShare, (1.3 + 4.7) / 400, 1e-12);
  EXPECT_NEAR(sellShare, (2.1 + 0.28) / 200, 1e-12);
  EXPECT_EQ(weighed->returns[0], 2.0 * (1 - sellShare) / (1 + buyShare) - 1);
  EXPECT_TRUE(weighed->trade.tollMeasured);
}

TEST(EVReportMake, CountsAsksMissingAnswersAndEmptyLists) {
  // No trip with an ask: no report.
  RoundTrip open = nth(0);
  open.closedAt.reset();
  EXPECT_EQ(EVReport::make({open, trade("PURR", kStart, kStart + 60, 100, 110, 0, Network::hyperliquid())}, Controls::Map{}),
            std::nullopt);

  // Every ask without stored controls: covered 0 and the trader below every (empty) total.
  const auto none = EVReport::make({nth(0), nth(1), open, nth(2)}, Controls::Map{});
  ASSERT_TRUE(none);
  EXPECT_EQ(none->of, 3);
  EXPECT_EQ(none->missing, 3);
  EXPECT_EQ(none->covered, 0);
  EXPECT_TRUE(none->trades.empty() && none->series.empty() && none->above.empty() && none->below.empty() &&
              none->tokens.empty());
  EXPECT_EQ(none->realized, 0);
  EXPECT_EQ(none->ev, 0);
  EXPECT_DOUBLE_EQ(none->chance, 1000.5 / 1001);
  EXPECT_NEAR(none->z, -kTopZ, 1e-3);
  EXPECT_FALSE(none->beyond);

  // An ask answered with nothing counts in `of` only; one that fails the rules likewise.
  const auto empty = EVReport::make({nth(0), nth(1), nth(2)}, answered({{nth(0), {}}, {nth(1), controls(9)},
                                                                         {nth(2), controls(10)}}));
  EXPECT_EQ(std::tuple(empty->of, empty->missing, empty->covered), std::tuple(3, 0, 1));

  // A later trip with the same id replaces the earlier one's record.
  RoundTrip again = nth(0, -20);
  again.closedAt = *again.closedAt + 120;
  const auto replaced = EVReport::make({nth(0), again}, answered({{nth(0), controls(10)}, {again, controls(10, 2.0)}}));
  EXPECT_EQ(replaced->covered, 1);
  EXPECT_EQ(replaced->of, 2);
  EXPECT_EQ(replaced->trades.at(again.id()).realized, -20);
  EXPECT_EQ(replaced->realized, -20);
  // The random buyers draw from the later record's controls and money alone: the report is
  // the later trip's own, but for the ask it counts.
  auto alone = *EVReport::make({again}, answered({{again, controls(10, 2.0)}}));
  EXPECT_EQ(alone.of, 1);
  alone.of = 2;
  EXPECT_EQ(*replaced, alone);
}

TEST(EVReportMake, TheSameReportWhicheverWayItsAsksAreFoundAndItsTokensCome) {
  // Trips out of id order, one id three times (the last one kept), one ask unanswered; one
  // trip's controls with tokens in mixed case and out of text order, one without a price.
  const std::vector<Control> mixed = concat(controls(10, 1.1, "Z"), {{"b9", 1, 1.2}, {"A1", 1, 1.1}, {"a1", 1, 1.3},
                                                                      {"Q", 1, std::nullopt}});
  const std::vector<RoundTrip> trips{nth(3), nth(1), nth(3, -5), nth(2), nth(3, 7)};
  const Controls::Map stored = answered({{nth(3), mixed}, {nth(1), controls(12, 0.9)}});
  const auto report = EVReport::make(trips, stored);
  ASSERT_TRUE(report);
  EXPECT_EQ(std::tuple(report->of, report->missing, report->covered), std::tuple(5, 1, 2));
  EXPECT_EQ(report->trades.at(nth(3).id()).realized, 7);
  std::vector<std::string> tokens{"a1", "b9"};
  for (int i = 0; i < 10; ++i) tokens.push_back("z" + std::to_string(i));
  EXPECT_EQ(report->tokens.at(nth(3).id()), tokens);

  // The kept trips alone give the same report but for the counts of asks.
  auto kept = *EVReport::make({nth(1), nth(3, 7)}, stored);
  kept.of = 5;
  kept.missing = 1;
  EXPECT_EQ(kept, *report);

  // Stored answers to other asks, a few between them or many more than there are asks,
  // change nothing.
  for (const int others : {6, 200}) {
    Controls::Map padded = stored;
    for (int i = 0; i < others; ++i) {
      padded["base|" + std::to_string(i)] = controls(10);
      padded["solana|" + std::to_string(kStart + 60 * i)] = controls(10);
      padded["tron|" + std::to_string(i)] = controls(10);
    }
    EXPECT_EQ(EVReport::make(trips, padded), report) << others;
  }
}

TEST(EVReportMake, TokensAreListedOnceInTextOrderWhereverTheyDifferFromTheirStem) {
  // Tokens are ordered by the eight bytes after the stem they all share, then by their whole
  // text: each case's texts differ inside those bytes, after them, or end among them, and
  // come in case variants, repeats and bytes above 127. The ten controls that make a record
  // are named after the case's stem.
  const std::string stem = "0x" + std::string(30, '7');
  struct Case {
    std::string filler;
    std::vector<std::string> texts;
  };
  const std::vector<Case> cases{
      // Every text runs past the eight bytes; some agree on all eight and differ later.
      {stem + "q", {stem + "abcdefgh1", stem + "ABCDEFGH0", stem + "abcdefgh", stem + "abcdefgg9", stem + "Abcdefgh1",
                    stem + "bbbbbbbbbbbb", stem + "aaaaaaaaaaab", stem + "aaaaaaaaaaaa"}},
      // Texts that end inside the eight bytes beside ones that run on, and the stem alone.
      {stem + "q", {stem, stem + "a", stem + "A", stem + "ab", stem + "abcdefg", stem + "abcdefgh", stem + "abcdefgh\x01",
                    stem + "abcdef\x80", stem + "abcdef\xff" "1", stem + "b"}},
      // Short texts sharing no stem at all, and one of a single byte.
      {"q", {"z", "Zz", "y1234567890", "Y1234567891", "\xc3\xa9t\xc3\xa9", "a", "A", "0"}},
      // A stem of a length no multiple of eight, the texts differing in the byte after it,
      // or in a case variant of its letters.
      {"samplestem777q", {"SampleStem777b1", "samplestem777a9", "samplestem777c", "SAMPLESTEM777A2", "samplestem777b1-0"}},
      {"SampleStem777q", {"samplestem777", "samplestem776", "samplestem778z"}},
  };
  for (std::size_t c = 0; c < cases.size(); ++c) {
    std::vector<Control> list = controls(10, 1.1, cases[c].filler);
    for (const std::string& token : cases[c].texts) list.push_back({token, 1, 1.2});
    const RoundTrip trip = nth(static_cast<int>(c));
    const auto report = EVReport::make({trip}, answered({{trip, list}}));
    ASSERT_TRUE(report) << c;
    std::set<std::string> expected;
    for (const Control& control : list) {
      std::string lowered = control.token.str();
      for (char& ch : lowered)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
      expected.insert(lowered);
    }
    EXPECT_EQ(report->tokens.at(trip.id()), std::vector<std::string>(expected.begin(), expected.end())) << c;
  }
}

TEST(EVReportTokenLists, ListsReadBackAsFiledAndWriteTheObjectOfTheirIds) {
  // Lists in one block: an empty one in the middle and at the end, an empty text, and ids
  // whose texts run into each other's; each is found by its id and by no other.
  EVReport::TokenLists lists;
  lists.open("a");
  lists.add("x");
  lists.add("");
  lists.add("yz");
  lists.open("ab");
  lists.open("b");
  lists.add("q");
  lists.open("c");
  EXPECT_EQ(lists.held(), 4U);
  EXPECT_EQ(lists.at("a"), (std::vector<std::string>{"x", "", "yz"}));
  EXPECT_EQ(lists.at("ab"), std::vector<std::string>{});
  EXPECT_EQ(lists.at("b"), std::vector<std::string>{"q"});
  EXPECT_EQ(lists.at("c"), std::vector<std::string>{});
  for (const char* absent : {"", "0", "aa", "abc", "bb", "d"}) {
    EXPECT_FALSE(lists.find(absent)) << absent;
    EXPECT_THROW(static_cast<void>(lists.at(absent)), std::out_of_range) << absent;
  }
  EXPECT_EQ(nlohmann::json(lists),
            nlohmann::json::parse(R"({"a": ["x", "", "yz"], "ab": [], "b": ["q"], "c": []})"));
  EXPECT_EQ(nlohmann::json(EVReport::TokenLists{}), nlohmann::json::object());
}

TEST(EVReportMake, ATotalOutsideEveryRandomTotalIsBeyond) {
  // Every control returns 50 %: every random buyer makes exactly the EV, 50 − fees.
  const auto with = [](double result) {
    return reportOf({{nth(0, result, 1), controls(10, 1.5)}, {nth(1, result, 1), controls(10, 1.5)}});
  };
  const auto above = with(60);
  EXPECT_EQ(above.realized, 120);
  EXPECT_EQ(above.ev, 98);
  EXPECT_DOUBLE_EQ(above.chance, 0.5 / 1001);
  EXPECT_NEAR(above.z, kTopZ, 1e-3);
  EXPECT_TRUE(above.beyond);
  ASSERT_EQ(above.series.size(), 2u);
  EXPECT_EQ(above.series[1], (EVReport::Point{*nth(1).closedAt, 120, 98, 98, 98, 98, 98}));

  // Reaching the random totals exactly counts as reached: every one did.
  for (double result : {40.0, 49.0}) {
    const auto below = with(result);
    EXPECT_DOUBLE_EQ(below.chance, 1000.5 / 1001) << result;
    EXPECT_NEAR(below.z, -kTopZ, 1e-3);
    EXPECT_TRUE(below.beyond);
  }
}

TEST(EVReportMake, RandomBuyersDrawRecordByRecordFromOneSeededGenerator) {
  // Two trips with spread controls; listed against their closing order.
  std::vector<Control> first, second;
  for (int i = 0; i < 12; ++i) first.push_back({"F" + std::to_string(i), 1, 0.5 + 0.1 * i});
  for (int i = 0; i < 25; ++i) second.push_back({"S" + std::to_string(10 + i), 2, 1 + 0.2 * i});
  const std::vector<std::pair<RoundTrip, std::vector<Control>>> cases{{nth(1, 5, 1), second}, {nth(0, -3, 2), first}};
  const auto report = reportOf(cases);

  // The draws as the report must make them: the records in closing order and, within a
  // record, the 1,000 buyers in turn, all from the one generator of "quarvenix.ev".
  SplitMix64 generator(Stats::seed("quarvenix.ev"));
  std::vector<double> totals(1000, 0.0);
  for (const auto& [trip, list] : {cases[1], cases[0]}) {
    const auto record = EVReport::tradeRecord(trip, list);
    for (double& total : totals) {
      const auto j = generator.index(static_cast<std::int64_t>(record->returns.size()));
      total += trip.costOfSold * record->returns[static_cast<std::size_t>(j)] - trip.feeUSD;
    }
  }
  std::sort(totals.begin(), totals.end());
  EXPECT_DOUBLE_EQ(report.realized, -3 + 5);
  const auto reached = std::count_if(totals.begin(), totals.end(), [&](double t) { return t >= report.realized; });
  EXPECT_DOUBLE_EQ(report.chance, (static_cast<double>(reached) + 0.5) / 1001);
  EXPECT_DOUBLE_EQ(report.z, Stats::inverseNormal(1 - report.chance));
  EXPECT_GT(reached, 0);
  EXPECT_LT(reached, 1000);
  EXPECT_FALSE(report.beyond);
  ASSERT_EQ(report.series.size(), 2u);
  const auto& last = report.series[1];
  EXPECT_EQ(std::tuple(last.low1, last.high1, last.low2, last.high2),
            std::tuple(totals[158], totals[841], totals[22], totals[977]));
  EXPECT_LE(last.low2, last.low1);
  EXPECT_LE(last.high1, last.high2);

  // The same trips and controls give the same report, field for field.
  EXPECT_EQ(reportOf(cases), report);
}

TEST(EVReportMake, TheBandsAreTheRandomTotalsAtTheirPlacesInSortedOrder) {
  // Per case the random totals drawn again as the report must draw them, sorted in full:
  // spread controls, controls that all return the same (every total equal), totals of
  // exactly 0, and a control whose return is infinite (some totals infinite).
  const auto spread = [](const std::string& prefix, int count, double step) {
    std::vector<Control> list;
    for (int i = 0; i < count; ++i) list.push_back({prefix + std::to_string(i), 1, 0.5 + step * i});
    return list;
  };
  auto infinite = controls(11, 1.2, "I");
  infinite[3] = Control{"I3", 1e-300, 1e300};
  struct Case {
    const char* name;
    std::vector<std::pair<RoundTrip, std::vector<Control>>> cases;
  };
  const Case table[] = {
      {"spread", {{nth(0, -3, 2), spread("A", 12, 0.1)}, {nth(1, 5, 1), spread("B", 25, 0.2)}}},
      {"all equal", {{nth(0, 4, 1), controls(10, 1.5)}, {nth(1, 4, 1), controls(10, 1.5)}}},
      {"zero", {{nth(0), controls(10, 1.0)}, {nth(1), controls(12, 1.0, "Z")}}},
      {"infinite", {{nth(0, 1, 1), infinite}, {nth(1, 2, 0), spread("C", 14, 0.05)}}},
      // Records of uneven lengths and stakes, whose totals part at many different places.
      {"uneven",
       {{nth(0, -3, 2), spread("D", 13, 0.11)},
        {nth(1, 7, 0.5), spread("E", 31, 0.07)},
        {nth(2, 2, 3), spread("F", 17, 0.23)},
        {nth(3, -1, 1), spread("G", 22, 0.19)},
        {nth(4, 4, 0), spread("H", 10, 0.31)}}},
  };
  for (const auto& [name, cases] : table) {
    std::vector<std::pair<RoundTrip, std::vector<Control>>> byClose = cases;
    std::sort(byClose.begin(), byClose.end(),
              [](const auto& a, const auto& b) { return *a.first.closedAt < *b.first.closedAt; });
    const auto report = reportOf(cases);
    ASSERT_EQ(report.series.size(), cases.size()) << name;
    // Every point of the series, each record's stakes added one buyer at a time.
    SplitMix64 generator(Stats::seed("quarvenix.ev"));
    std::vector<double> totals(1000, 0.0);
    for (std::size_t point = 0; point < byClose.size(); ++point) {
      const auto& [trip, list] = byClose[point];
      const auto record = EVReport::tradeRecord(trip, list);
      ASSERT_TRUE(record) << name;
      for (double& total : totals) {
        const auto j = generator.index(static_cast<std::int64_t>(record->returns.size()));
        total += trip.costOfSold * record->returns[static_cast<std::size_t>(j)] - trip.feeUSD;
      }
      std::vector<double> sorted = totals;
      std::sort(sorted.begin(), sorted.end());
      const auto& at = report.series[point];
      const auto bits = [](double value) { return std::bit_cast<std::uint64_t>(value); };
      EXPECT_EQ(std::tuple(bits(at.low1), bits(at.high1), bits(at.low2), bits(at.high2)),
                std::tuple(bits(sorted[158]), bits(sorted[841]), bits(sorted[22]), bits(sorted[977])))
          << name << " point " << point;
    }
  }
}

TEST(EVReportMake, TheSeriesKeepsAtMostFourHundredPoints) {
  const auto build = [](int count) {
    std::vector<std::pair<RoundTrip, std::vector<Control>>> cases;
    for (int i = 0; i < count; ++i) cases.emplace_back(nth(i), controls(10, 1.1));
    return reportOf(cases);
  };
  const auto full = build(400);
  EXPECT_EQ(full.covered, 400);
  EXPECT_EQ(full.series.size(), 400u);

  const auto strided = build(401);
  ASSERT_EQ(strided.series.size(), 201u);
  EXPECT_EQ(strided.series[0].at, *nth(1).closedAt);    // after the 2nd record
  EXPECT_EQ(strided.series[199].at, *nth(399).closedAt);  // the 400th
  EXPECT_EQ(strided.series[200].at, *nth(400).closedAt);  // and the last
  EXPECT_NEAR(strided.series[200].realized, 401 * 10, 1e-6);
  EXPECT_NEAR(strided.series[200].ev, strided.ev, 1e-9);
}

TEST(EVReportMake, TheSeriesRunsByCloseTimeAndTiesByTheirIds) {
  // Three trips close in one second, listed neither in id order nor in the order of their
  // results, between one that closes before and one after: each point of the series sums
  // the results up to its trip, so the sums tell the order.
  const Date open = kStart;
  const std::vector<std::pair<std::string, std::pair<Date, double>>> trips = {
      {"TokC", {open + 600, 2}}, {"TokA", {open + 600, 4}}, {"TokZ", {open + 300, 1}},
      {"TokD", {open + 900, 16}}, {"TokB", {open + 600, 8}}};
  std::vector<std::pair<RoundTrip, std::vector<Control>>> cases;
  for (const auto& [token, closing] : trips) {
    const auto [closedAt, result] = closing;
    cases.emplace_back(trade(token, open, closedAt, 100, 100 + result, 0), controls(10, 1.0));
  }
  const auto report = reportOf(cases);
  ASSERT_EQ(report.series.size(), 5u);
  // Z, then A, B and C by their ids, then D.
  const std::vector<double> sums{1, 5, 13, 15, 31};
  for (std::size_t i = 0; i < sums.size(); ++i) EXPECT_NEAR(report.series[i].realized, sums[i], 1e-9) << i;
}

TEST(EVReportMake, AboveAndBelowListTheLargestResidualsFirst) {
  // Controls at exactly 0 %: each record's EV is 0 and its residual its result.
  std::vector<std::pair<RoundTrip, std::vector<Control>>> cases;
  const std::vector<double> results{1, 5, 3, 5, 2, 8, 9, 4, 7, 6, 10, 11, 0, -2, -7, -2};
  for (std::size_t i = 0; i < results.size(); ++i) cases.emplace_back(nth(static_cast<int>(i), results[i]), controls(10, 1.0));
  const auto report = reportOf(cases);
  const auto id = [&](int i) { return cases[static_cast<std::size_t>(i)].first.id(); };
  // 12 above: the 10 largest, the two 5s in series order; 1 and 2 are left out.
  EXPECT_EQ(report.above, (std::vector<std::string>{id(11), id(10), id(6), id(5), id(8), id(9), id(1), id(3), id(7), id(2)}));
  // The break-even trade is in neither list.
  EXPECT_EQ(report.below, (std::vector<std::string>{id(14), id(13), id(15)}));
}

TEST(EVReportSkipped, CoverageAndErrorsOfSharedControlsAddBeforeSquaring) {
  const auto group = [](const std::string& prefix, const std::string& shared) {
    auto list = controls(10, 1.2, prefix);
    list[0].token = shared;  // a token other lists hold too, in another case
    list.push_back({"QUIET-" + prefix, 1, std::nullopt});
    return list;
  };
  // A and B share "X" (B writes it "x"); B and C share "Y"; D shares nothing; E is not covered.
  std::vector<std::pair<RoundTrip, std::vector<Control>>> cases{
      {nth(0), group("A", "X")},
      {nth(1), concat(group("B", "x"), {Control{"Y", 1, 1.3}})},
      {nth(2), group("C", "y")},
      {nth(3), group("D", "Z")},
      {nth(4), controls(3)},
  };
  const auto report = reportOf(cases);
  EXPECT_EQ(report.covered, 4);
  EXPECT_EQ(std::ranges::count(report.tokens.at(cases[1].first.id()), "x"), 1);
  EXPECT_EQ(std::ranges::count(report.tokens.at(cases[1].first.id()), "quiet-b"), 0) << "quiet controls are no shared tokens";
  // Lower-cased, each once however many controls write it, and the trip's own token among
  // them: it is a token other trips' controls can share even where it is no control here.
  auto spelled = controls(10, 1.2, "M");
  spelled.push_back({"Tok5", 1, 1.1});
  spelled.push_back({"m3", 1, 1.1});
  spelled.push_back({"M3", 2, 1.4});
  spelled.push_back({"Quiet", 1, std::nullopt});
  const auto folded = reportOf({{nth(5), spelled}});
  EXPECT_EQ(folded.tokens.at(nth(5).id()),
            (std::vector<std::string>{"m0", "m1", "m2", "m3", "m4", "m5", "m6", "m7", "m8", "m9", "tok5"}));
  EXPECT_EQ(folded.trades.at(nth(5).id()).controls, 12) << "the own token is no control; both spellings of m3 are";

  const auto term = [&](int i) {
    const auto& t = report.trades.at(cases[static_cast<std::size_t>(i)].first.id());
    return t.sd / std::sqrt(static_cast<double>(t.controls) + 1);
  };
  auto trips = tripsOf(cases);
  trips[4].costOfSold = 400;
  const auto skipped = report.skipped(trips);
  EXPECT_NEAR(skipped.ev, report.ev, 1e-9);
  EXPECT_NEAR(skipped.error, std::hypot(term(0) + term(1) + term(2), term(3)), 1e-9);
  EXPECT_DOUBLE_EQ(skipped.coverage, 400.0 / 800);

  // Two that share nothing add in quadrature; one alone is the standard error of its EV.
  EXPECT_NEAR(report.skipped({trips[0], trips[3]}).error, std::hypot(term(0), term(3)), 1e-9);
  EXPECT_NEAR(report.skipped({trips[2]}).error, term(2), 1e-12);

  EXPECT_EQ(report.skipped(std::vector<RoundTrip>{}), EVReport::Skipped{});
  RoundTrip free = trips[0];
  free.costOfSold = 0;
  EXPECT_EQ(report.skipped({free}), EVReport::Skipped{});
  EXPECT_EQ(report.skipped({trips[4]}), EVReport::Skipped{});

  // A report with many more trips and tokens answers a short list the same, bit for bit:
  // its groups are the list's own whatever else the report holds.
  auto more = cases;
  for (int i = 5; i < 45; ++i) more.emplace_back(nth(i), concat(controls(12, 1.1 + 0.01 * i, "M" + std::to_string(i)),
                                                               {Control{"X", 1, 1.4}}));
  const auto larger = reportOf(more);
  ASSERT_EQ(larger.covered, 44);
  const std::vector<std::vector<RoundTrip>> lists = {
      {trips[0], trips[1], trips[2], trips[3], trips[4]}, {trips[3], trips[1]}, {trips[2]}, {trips[4]}, {}};
  for (std::size_t i = 0; i < lists.size(); ++i) EXPECT_EQ(larger.skipped(lists[i]), report.skipped(lists[i])) << i;
  EXPECT_GT(report.skipped(lists[0]).error, 0);
}

TEST(EVReport, FilesTheRecordsInTheOrderOfTheirIdTexts) {
  // Ids that part within their first sixteen letters and after them, one the start of
  // others, trips of one token whose open times read in another order as text than as
  // numbers, two networks, and one trip listed twice: the lists of tokens open in the
  // order of the ids' texts, the order of the trades, and each trip's record is the place
  // of its id there.
  const std::vector<std::pair<std::string, Date>> trips = {
      {"StemLongerSharedHeadB", kStart},      {"StemLongerSharedHeadA", kStart + 60}, {"StemLongerSharedHead", kStart + 120},
      {"StemLongerSharedHeadA", kStart + 0.5}, {"StemLongerSharedHeadA", kStart + 0.25}, {"Stem", kStart + 180},
      {"stem", kStart + 240},                  {"StemLongerSharedHeadB", 999'999'999.0}, {"Tok", kStart + 300}};
  std::vector<std::pair<RoundTrip, std::vector<Control>>> cases;
  for (std::size_t i = 0; i < trips.size(); ++i) {
    const auto& [token, open] = trips[i];
    const Network network = i == 8 ? Network::base() : Network::solana();
    cases.emplace_back(trade(token, open, open + 600, 100, 105, 0, network), controls(10, 1.0 + 0.01 * static_cast<double>(i), "C"));
  }
  cases.push_back(cases[1]);
  const std::vector<RoundTrip> listed = tripsOf(cases);
  std::vector<std::uint32_t> records;
  const auto report = EVReport::make(listed, answered(cases), &records);
  ASSERT_TRUE(report);
  ASSERT_EQ(report->trades.size(), trips.size());
  ASSERT_EQ(report->tokens.size(), trips.size());
  std::vector<std::string> ids;
  for (const auto& [id, trade] : report->trades) ids.push_back(id);
  for (std::size_t k = 0; k < ids.size(); ++k) EXPECT_EQ(report->tokens.id(k), ids[k]) << k;
  ASSERT_EQ(records.size(), listed.size());
  for (std::size_t i = 0; i < listed.size(); ++i) {
    const auto place = std::find(ids.begin(), ids.end(), listed[i].id());
    ASSERT_NE(place, ids.end()) << i;
    EXPECT_EQ(records[i], static_cast<std::uint32_t>(place - ids.begin())) << i;
    EXPECT_NE(report->tokens.find(listed[i].id()), std::nullopt) << i;
  }
}

TEST(EVReportSkipped, IndexByRowAndWithManyTokensAnswersAsTheReport) {
  // 80 trips, each with twelve tokens of its own, and each pair (2k, 2k + 1) sharing one
  // more: about a thousand texts, most of them held once, as in a trader's report. Trip 80
  // is covered under the id of trip 0 (a copy, later in the list), so the report keeps the
  // later one.
  std::vector<std::pair<RoundTrip, std::vector<Control>>> cases;
  for (int i = 0; i < 80; ++i) {
    cases.emplace_back(nth(i, i % 7 - 3.0), concat(controls(12, 1.0 + 0.005 * i, "P" + std::to_string(i) + "-"),
                                                  {Control{"S" + std::to_string(i / 2), 1, 1.0 + 0.01 * i}}));
  }
  cases.emplace_back(nth(0, 5), controls(11, 1.3, "Q"));
  cases.emplace_back(nth(81), controls(3));  // not covered
  const auto report = reportOf(cases);
  ASSERT_EQ(report.covered, 80);
  const std::vector<RoundTrip> trips = tripsOf(cases);

  const auto term = [&](int i) {
    const auto& t = report.trades.at(nth(i).id());
    return t.sd / std::sqrt(static_cast<double>(t.controls) + 1);
  };
  // Trips 1 .. 79: pair 0 is only trip 1 (trip 0's id now names the later record, which
  // shares nothing), the other pairs join.
  TripRefs middle;
  for (int i = 1; i < 80; ++i) middle.push_back(trips[static_cast<std::size_t>(i)]);
  double squares = term(1) * term(1);
  for (int k = 1; k < 40; ++k) squares += std::pow(term(2 * k) + term(2 * k + 1), 2);
  EXPECT_NEAR(EVReport::SkippedIndex(report).skipped(middle).error, std::sqrt(squares), 1e-9);

  // By row or by id, bit for bit: lists of the rows, of copies and of both, with a repeated
  // id, an uncovered trip and nothing at all.
  const std::vector<RoundTrip> copies = trips;
  const EVReport::SkippedIndex byId(report);
  const EVReport::SkippedIndex byRow(report, &trips);
  // The records the report gives its own trips: trips 0 and 80 share an id and its later
  // record; trip 81 is not covered.
  std::vector<std::uint32_t> records;
  ASSERT_EQ(EVReport::make(trips, answered(cases), &records), report);
  ASSERT_EQ(records.size(), trips.size());
  EXPECT_EQ(records[0], records[80]);
  EXPECT_EQ(records[81], EVReport::SkippedIndex::unknown);
  const EVReport::SkippedIndex byMade(report, &trips, records);
  const auto refsOf = [](const std::vector<RoundTrip>& from, std::vector<std::size_t> rows) {
    TripRefs refs;
    for (const std::size_t row : rows) refs.push_back(from[row]);
    return refs;
  };
  TripRefs mixed = refsOf(trips, {0, 3, 80, 81, 5});
  for (const std::size_t row : {2u, 3u, 80u, 0u}) mixed.push_back(copies[row]);
  const std::vector<TripRefs> lists = {refsOf(trips, {0, 1, 2, 3, 80, 81}), refsOf(copies, {0, 1, 2, 3, 80, 81}),
                                       mixed, refsOf(trips, {81}), middle, TripRefs{}};
  for (std::size_t i = 0; i < lists.size(); ++i) {
    const auto expected = byId.skipped(lists[i]);
    for (const auto& found : {byRow.skipped(lists[i]), byMade.skipped(lists[i])}) {
      EXPECT_EQ(std::bit_cast<std::uint64_t>(found.ev), std::bit_cast<std::uint64_t>(expected.ev)) << i;
      EXPECT_EQ(std::bit_cast<std::uint64_t>(found.error), std::bit_cast<std::uint64_t>(expected.error)) << i;
      EXPECT_EQ(std::bit_cast<std::uint64_t>(found.coverage), std::bit_cast<std::uint64_t>(expected.coverage)) << i;
    }
  }
  EXPECT_GT(byRow.skipped(lists[0]).error, 0);
  EXPECT_EQ(byRow.skipped(lists[3]), EVReport::Skipped{});
}


/// `skipped` as first written: over the token texts, each text's first holder in list order.
EVReport::Skipped skippedOverTexts(const EVReport& report, const std::vector<RoundTrip>& trips) {
  double totalCost = 0;
  for (const RoundTrip& trip : trips) totalCost += trip.costOfSold;
  if (trips.empty() || !(totalCost > 0)) return {};
  std::vector<const EVReport::Trade*> records;
  double coveredCost = 0;
  for (const RoundTrip& trip : trips) {
    const auto found = report.trades.find(trip.id());
    if (found == report.trades.end()) continue;
    records.push_back(&found->second);
    coveredCost += trip.costOfSold;
  }
  std::vector<std::size_t> parent(records.size());
  for (std::size_t i = 0; i < parent.size(); ++i) parent[i] = i;
  const auto root = [&](std::size_t at) {
    while (parent[at] != at) at = parent[at];
    return at;
  };
  std::map<std::string, std::size_t> first;
  for (std::size_t i = 0; i < records.size(); ++i) {
    for (const std::string& token : report.tokens.at(records[i]->id)) {
      const auto [held, fresh] = first.emplace(token, i);
      if (!fresh) parent[root(i)] = root(held->second);
    }
  }
  // Each group's sum by its root, squared and added in the order of the roots.
  std::map<std::size_t, double> groups;
  double ev = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    ev += records[i]->ev;
    groups[root(i)] += records[i]->sd / std::sqrt(static_cast<double>(records[i]->controls) + 1);
  }
  double squares = 0;
  for (const auto& [group, sum] : groups) squares += sum * sum;
  return EVReport::Skipped{ev, std::sqrt(squares), coveredCost / totalCost};
}

TEST(EVReportSkipped, SharedTokensJoinTheGroupsAsAWalkOverTheTextsWould) {
  // 60 trips, each with ten tokens of its own and one or two of forty shared ones, so that
  // trips join groups formed apart and the roots depend on the order of the joins; every
  // tenth shares nothing. The scatters differ widely, so that another order of the squares
  // gives other bits. The same with 300 trips, whose thousands of tokens the index numbers
  // in several parts, each shared token's holders lying in parts of their own; and again
  // with shared tokens of one length and the same first and last eight letters, which the
  // index's quick hash of their ends cannot tell apart, so that a token meets another's
  // text under its own tag.
  for (const auto& [count, alike] : {std::pair{60, false}, std::pair{300, false}, std::pair{300, true}}) {
    const bool sharedAlike = alike;
    SCOPED_TRACE(testing::Message() << count << (alike ? " alike" : ""));
    const auto shared = [sharedAlike](int pick) {
      if (!sharedAlike) return "S" + std::to_string(pick);
      return std::string("shared-stem-") + (pick < 10 ? "0" : "") + std::to_string(pick) + "-one-tail";
    };
    std::vector<std::pair<RoundTrip, std::vector<Control>>> cases;
    for (int i = 0; i < count; ++i) {
      auto list = controls(10, 1.0 + 0.004 * i, "Own" + std::to_string(i) + "-");
      for (int k = 0; k < 10; ++k) *list[static_cast<std::size_t>(k)].exitPrice += 0.03 * (i % 7) * k;
      if (i % 10 != 9) {
        for (const int pick : {(i * 7) % 40, i % 3 == 0 ? (i * 11 + 5) % 40 : -1}) {
          if (pick >= 0) list.push_back(Control{shared(pick), 1, 1.05 + 0.01 * pick});
        }
      }
      cases.emplace_back(nth(i, i % 9 - 4.0), std::move(list));
    }
    const auto report = reportOf(cases);
    ASSERT_EQ(report.covered, count);
    const std::vector<RoundTrip> trips = tripsOf(cases);
    std::vector<std::size_t> all, everyThird;
    for (std::size_t row = 0; row < trips.size(); ++row) all.push_back(row);
    for (std::size_t row = 0; row < trips.size(); row += 3) everyThird.push_back(row);
    const std::vector<std::size_t> backwards(all.rbegin(), all.rend());
    // Lists without a repeat walk the shared tokens alone; with a trip twice, every token (trip
    // 19 shares none).
    const std::vector<std::vector<std::size_t>> lists = {all, backwards, everyThird, {5, 40, 12, 33, 1, 59, 20},
                                                         {7, 22, 7, 37}, {14, 19, 29, 19, 44, 14}};
    const EVReport::SkippedIndex byRow(report, &trips);
    for (std::size_t i = 0; i < lists.size(); ++i) {
      std::vector<RoundTrip> copies;
      TripRefs rows;
      for (const std::size_t row : lists[i]) {
        copies.push_back(trips[row]);
        rows.push_back(trips[row]);
      }
      const auto expected = skippedOverTexts(report, copies);
      ASSERT_GT(expected.error, 0) << i;
      for (const auto& found : {report.skipped(copies), byRow.skipped(rows)}) {
        EXPECT_EQ(std::bit_cast<std::uint64_t>(found.ev), std::bit_cast<std::uint64_t>(expected.ev)) << i;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(found.error), std::bit_cast<std::uint64_t>(expected.error)) << i;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(found.coverage), std::bit_cast<std::uint64_t>(expected.coverage)) << i;
      }
    }
  }
}

}  // namespace
}  // namespace qx
