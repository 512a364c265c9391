/*
 * Asks a sample for made-up field entries and checks what comes back: the echoed asks, the wallets
 * and day, and each entry's time, token name and price path. A small helper builds the asks, so
 * that they differ only in name, letter, windows and age limit.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Records/Field.h"
#include "Sample/Sample.h"
#include "SampleTrips.h"

namespace qx {
namespace {

using sample_test::kDay;
using sample_test::kToday;
using sample_test::todaysSample;

Field::Ask ask(std::string type, std::string letter, std::vector<Field::Window> windows, std::optional<double> ageMax) {
  Field::Ask out;
  out.type = std::move(type);
  out.letter = std::move(letter);
  out.windows = std::move(windows);
  out.ageMax = ageMax;
  // Four hours in seconds; the last point of each path must land exactly here.
  out.horizon = 14'400;
  return out;
}

TEST(SampleField, EntriesTakeTheWindowsInTurnAndWalkOverTheHorizon) {
  const auto& sample = todaysSample();
  const Field::Window early{kToday - 20 * kDay, kToday - 19 * kDay};
  const Field::Window late{kToday - 5 * kDay, kToday - 4 * kDay};
  const std::vector<Field::Ask> asks{ask("curve.solana", "A", {early, late}, 3'600),
                                     ask("old.base", "B", {early}, std::nullopt)};
  const auto file = sample.field(asks);
  // Base comes first although the first ask is the Solana one.
  EXPECT_EQ(file.wallets, (std::vector<std::string>{std::string(Sample::kBaseWallet), std::string(Sample::kSolanaWallet)}));
  EXPECT_EQ(file.madeAt, sample.day);
  EXPECT_EQ(file.asks, asks);
  ASSERT_EQ(file.entries.size(), 2u);

  const auto& young = file.entries.at("curve.solana");
  ASSERT_EQ(young.size(), 120u);
  for (std::size_t k = 0; k < young.size(); ++k) {
    SCOPED_TRACE(k);
    // Even entries fall in the first window, odd ones in the second, so 120 entries put 60 in
    // each.
    const auto& window = k % 2 == 0 ? early : late;
    EXPECT_GE(young[k].at, window.from);
    EXPECT_LT(young[k].at, window.to);
    EXPECT_EQ(young[k].token, "SampleFieldA" + std::to_string(k));
    // 41 points are 40 steps with both ends counted; stopping here keeps front() and back() off an
    // empty list.
    ASSERT_EQ(young[k].points.size(), 41u);
    EXPECT_EQ(young[k].points.front(), (std::vector<double>{0, 1}));
    EXPECT_EQ(young[k].points.back()[0], 14'400);
  }
  // Young tokens fall faster: over 40 steps the drift alone is −45 % against −8 %.
  const auto meanEnd = [](const std::vector<Field::Entry>& list) {
    double sum = 0;
    for (const auto& entry : list) sum += std::log(entry.points.back()[1]);
    return sum / static_cast<double>(list.size());
  };
  // ln 0.55 − ln 0.92 is about −0.51, so a margin of 0.2 leaves room for random spread.
  EXPECT_LT(meanEnd(young), meanEnd(file.entries.at("old.base")) - 0.2);
  EXPECT_EQ(sample.field(asks), file);

  // A window shorter than two seconds puts every buy at its start.
  const auto tight = sample.field({ask("tight", "C", {{kToday - kDay, kToday - kDay + 1.5}}, std::nullopt)});
  for (const auto& entry : tight.entries.at("tight")) EXPECT_EQ(entry.at, kToday - kDay);
}

}  // namespace
}  // namespace qx
