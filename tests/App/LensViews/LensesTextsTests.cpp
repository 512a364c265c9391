/*
 * Checks the wording the lenses share: amounts, shares and durations, counts that agree with their
 * nouns, and titles built from a report's rows. The functions are called directly on small values,
 * with no widget or model, so no test depends on another's data. Many cases sit where a text
 * changes, such as a figure that rounds to zero, a missing value or a tie in a sort.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Foundation/Fmt.h"
#include "LensViews/FeesLens.h"
#include "LensViews/LensTexts.h"
#include "Theme/Display.h"

namespace qx::app {
namespace {
namespace lenses_texts_tests {  // the file's own names, apart from its folder's in the unity build

const std::string kMinus = "\u2212\u2060";  // minus and word joiner

class LensTexts : public ::testing::Test {
 protected:
};

TEST_F(LensTexts, DisplayFigures) {
  EXPECT_EQ(Display::usd(-45.5), kMinus + "$45.50");
  EXPECT_EQ(Display::usd(1234, true), "+\u2060$1,234");
  // The sign is decided after rounding: 0.004 comes to $0.00 and loses its plus, as −0.04% below
  // loses its minus.
  EXPECT_EQ(Display::usd(0.004, true), "$0.00");
  EXPECT_EQ(Display::usd(std::nullopt), "\u2014");
  EXPECT_EQ(Display::pct(0.05), "5.0%");
  // From 10% up the decimal goes: 12.3% reads +12%, while 5% above keeps its 5.0%.
  EXPECT_EQ(Display::pct(0.123, true), "+12%");
  EXPECT_EQ(Display::pct(-0.0004, true), "0%");
  EXPECT_EQ(Display::pct(std::nullopt), "\u2014");
  EXPECT_EQ(Display::hold(std::nullopt), "open");
  // Halves go up: 44.5 gives 45, where rounding to even would give 44. Likewise 90 seconds are 1.5
  // minutes and read 2m.
  EXPECT_EQ(Display::hold(44.5), "45s");
  EXPECT_EQ(Display::hold(90), "2m");
  EXPECT_EQ(Display::hold(5'400), "1.5h");
  EXPECT_EQ(Display::hold(3 * 86'400), "3.0d");
}

// Counts agree with their nouns; what goes into %@ stays as it was, markup or not.
TEST_F(LensTexts, InflectionResolvesTheKeyNotTheValues) {
  EXPECT_EQ(Display::inflected("^[%lld trade](inflect: true)", {1}), "1 trade");
  EXPECT_EQ(Display::inflected("^[%lld try](inflect: true) · ^[%lld buy](inflect: true)", {2, 3}), "2 tries · 3 buys");
  // The inserted text has placeholders and markup of its own. If the result were scanned again
  // after the insertion, they would be taken for part of the key and ask for values nobody passed.
  EXPECT_EQ(Display::inflected("^[%lld wallet](inflect: true) %@", {2, "^[1 trade](inflect: true) %@ %lld"}),
            "2 wallets ^[1 trade](inflect: true) %@ %lld");
}

TEST_F(LensTexts, LeakLinesAreDataAndAmount) {
  Insight insight;
  insight.title = "Buys of new tokens %@ ^[2 x](inflect: true)";
  insight.impactUSD = -45.5;
  EXPECT_EQ(leakLine(insight), "Buys of new tokens %@ ^[2 x](inflect: true). Cost: $45.50.");
  insight.impactUSD.reset();
  insight.network = Network::solana();
  EXPECT_EQ(leakLine(insight), "Buys of new tokens %@ ^[2 x](inflect: true) on Solana. Cost: $0.00.");
  // Cost is the impact with its sign turned, so a gain of 12 reads as a cost of −$12.00. It isn't
  // cut off at zero.
  insight.impactUSD = 12;
  EXPECT_EQ(leakLine(insight), "Buys of new tokens %@ ^[2 x](inflect: true) on Solana. Cost: " + kMinus + "$12.00.");
}

TEST_F(LensTexts, RowsWalletsSealsAndTypes) {
  AttemptReport::Row row;
  std::vector<std::string> titles;
  for (std::int64_t tries : {0, 1, 2, 3}) {
    row.tries = tries;
    titles.push_back(rowTitle(row));
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"No tries", "1 try", "2 tries", "3 or more tries"}));

  EXPECT_EQ(shortAddress("7xKXtg2CW87d97TXJSDpbD5jBkheTqA83TZRuJosgAsU"), "7xKX\u2026gAsU");
  // Four characters are taken from each end with no check for overlap, so in a text of six the c
  // and d appear twice.
  EXPECT_EQ(shortAddress("abcdef"), "abcd\u2026cdef");
  KnownSellers::Wallet wallet;
  // Given with soldNear first but read with the creator first: the sentence doesn't follow the
  // order in which the roles are passed.
  wallet.roles = {KnownSellers::Role::soldNear, KnownSellers::Role::creator};
  EXPECT_EQ(rolesText(wallet), "made the token, sold into your buy");
  EXPECT_EQ(rolesText(KnownSellers::Wallet{}), "");

  const auto sealIn = [](Seal::State state) {
    Seal seal;
    seal.state = state;
    return seal;
  };
  EXPECT_EQ(sealWhere(sealIn(Seal::State::local())), "on this computer only");
  EXPECT_EQ(sealWhere(sealIn(Seal::State::pending())), "not in Bitcoin yet");
  // No proof is checked against the chain: the block is the calendar's word.
  EXPECT_EQ(sealWhere(sealIn(Seal::State::anchored(840'000))), "calendar reports block 840,000");

  TypeStats stats;
  stats.type.letter = "A";
  EXPECT_EQ(typeTitle(stats), "Type A");
  stats.network = Network::solana();
  EXPECT_EQ(typeTitle(stats), "Type A \u00b7 Solana");
  EXPECT_EQ(partTitle(qx::Split::Part::exit), "Exit times");
  EXPECT_EQ(partNote(qx::Split::Part::toll), "Fees, price impact, and MEV lost to bots.");
}

TEST_F(LensTexts, FeePartsAboveHalfACentLargestFirst) {
  Bill bill;
  // Equal amounts keep a fixed order, network before priority, and both come after the larger
  // rent.
  bill.network = 2;
  bill.priority = 2;
  // Exactly half a cent is still left out; a part has to be above it.
  bill.tips = 0.005;
  // Not a number must be dropped before sorting, since it compares false with everything and would
  // break the ordering a sort relies on.
  bill.apps = std::nan("");
  bill.rent = 3;
  std::vector<std::string> names;
  for (const auto& part : FeesLens::parts(bill)) names.push_back(part.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Unreclaimed rent", "Network fees", "Priority fees"}));
  EXPECT_TRUE(FeesLens::parts(Bill{}).empty());
}

TEST_F(LensTexts, SigmaText) {
  EVReport report;
  struct Case {
    double z;
    bool beyond;
    std::string text;
  };
  // Past the limit only the sign of z is used: 3.5 reads as more than +3. The minus here has no
  // word joiner after it, unlike the one in amounts, and zero takes a plus.
  for (const auto& c : std::vector<Case>{{1.42, false, "+1.4\u03c3"}, {-0.27, false, "\u22120.3\u03c3"},
                                         {0, false, "+0.0\u03c3"}, {3.5, true, "more than +3\u03c3"},
                                         {-3.5, true, "more than \u22123\u03c3"}}) {
    report.z = c.z;
    report.beyond = c.beyond;
    EXPECT_EQ(sigma(report), c.text) << c.z;
  }
}

}  // namespace lenses_texts_tests
}  // namespace
}  // namespace qx::app
