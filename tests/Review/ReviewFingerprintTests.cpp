// The whole review of made-up traders, section by section, against the digests
// it had before the pipeline was made faster: a change of speed may not change
// a single bit of what a review finds. Cold and warm reviews must agree too.
//
// QX_FINGERPRINT_LARGE=1 adds the 10,000-trade traders (minutes in a debug
// build); QX_FINGERPRINT_PRINT=1 prints every digest, to copy into the table
// after a deliberate change of results.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Evaluation/TrustGrades.h"
#include "Foundation/Calendar.h"
#include "Foundation/Stats.h"
#include "Foundation/WorkerPool.h"
#include "Records/Review.h"
#include "Review/Reviewer.h"
#include "Sample/Sample.h"
#include "Sample/SampleReviewer.h"
#include "Trades/TradeTypes.h"
#include "support/ReviewFingerprint.h"

namespace qx {
namespace {

/// 2025-06-16 09:00 UTC, the review benchmark's own time.
constexpr Date kNow = 1'750'064'400;

struct Trader {
  std::int64_t trades;
  std::uint64_t seed;
  bool large;
  std::map<std::string, std::string> digests;
};

const std::vector<Trader>& traders() {
  static const std::vector<Trader> table = {
      {1'000,
       0x5eed0000ULL + 1'000,
       false,
       {
           {"book", "b1953f26750d7eba"},
           {"byNetwork", "04686d11ae170fb5"},
           {"ev", "14fb56d578f00393"},
           {"excursions", "e20c26d634926eef"},
           {"holds", "4bb32b82e80eba30"},
           {"insights", "73b6170a36c182b4"},
           {"ranges", "ad0ccd3e10628a9a"},
           {"sensitivity", "68e4d8c809b5ea1b"},
           {"stats", "80b6b843a149a7ad"},
           {"trips", "9fc1b81240c2ba68"},
           {"trust", "45a419aa8fb513aa"},
           {"types", "e2297c76a9038daf"},
           {"validation", "0317e1ce4ca4a124"},
           {"warnings", "a0f2a9775bc6be94"},
       }},
      {1'000,
       0x0dd5eedULL,
       false,
       {
           {"book", "fb5998605e9f8656"},
           {"byNetwork", "08140608c6010599"},
           {"ev", "e7457d37ce36ff7e"},
           {"excursions", "818aff32504bf06c"},
           {"holds", "d8ea866bcbaf001f"},
           {"insights", "4c39aaf54704a6aa"},
           {"ranges", "a50d577612875fe3"},
           {"sensitivity", "722f6166a9172b90"},
           {"stats", "6b0af36856340c4f"},
           {"trips", "46765fd51f8f9838"},
           {"trust", "0d616b58484135d1"},
           {"types", "2632774074345784"},
           {"validation", "4711e15409f8cf03"},
           {"warnings", "7e5ac7387273ff98"},
       }},
      {10'000,
       0x5eed0000ULL + 10'000,
       true,
       {
           {"book", "0bdb3fce8d1df900"},
           {"byNetwork", "44e6f5fc603fa94c"},
           {"ev", "ef5b028e39ed6da3"},
           {"excursions", "c1fc1c142436851d"},
           {"holds", "3b66fe16f3f711c1"},
           {"insights", "ab439ff5f876cb17"},
           {"ranges", "d9b2dfbf1b8aaf12"},
           {"sensitivity", "d86f757b7ec7a579"},
           {"stats", "d1f321a08e940ae7"},
           {"trips", "732ebf5f1cbfa1e6"},
           {"trust", "d4c75ec0bdc5f427"},
           {"types", "0f986a2bc63194e0"},
           {"validation", "afb7e822f8962b0d"},
           {"warnings", "6188c1c31b6e9ad9"},
       }},
      {10'000,
       0x0dd5eedULL,
       true,
       {
           {"book", "0484b05ef82a0d70"},
           {"byNetwork", "98465078cc97e9de"},
           {"ev", "065569dc0a1116c6"},
           {"excursions", "800d081d78c92bd7"},
           {"holds", "c3139fba84121998"},
           {"insights", "06e62696eb907b0e"},
           {"ranges", "9068facbe13c0b66"},
           {"sensitivity", "fcb20d6020523a30"},
           {"stats", "92c61baf20b284d1"},
           {"trips", "e283acaa135fe56f"},
           {"trust", "d9581a3a6d95e29d"},
           {"types", "c9e6582aac0c079f"},
           {"validation", "2e0eafe2a8381f69"},
           {"warnings", "ce654f98162a9c48"},
       }},
  };
  return table;
}

bool flag(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && std::string(value) == "1";
}

Review reviewOf(Reviewer& reviewer) {
  Reviewer::Request request;
  request.pathBudget = 90;
  request.now = kNow;
  return reviewer.review(Sample::wallets(), request);
}

class ReviewFingerprint : public ::testing::TestWithParam<std::size_t> {};

TEST_P(ReviewFingerprint, EverySectionKeepsItsDigestColdAndWarm) {
  const auto& trader = traders()[GetParam()];
  if (trader.large && !flag("QX_FINGERPRINT_LARGE")) GTEST_SKIP() << "set QX_FINGERPRINT_LARGE=1";
  const auto sample =
      std::make_shared<const Sample>(Sample::synthetic(trader.trades, trader.seed, 365, kNow, Calendar::utc()));
  auto made = SampleReviewer::make(sample);
  const auto cold = fingerprint::digests(reviewOf(*made.reviewer));
  const auto warm = fingerprint::digests(reviewOf(*made.reviewer));
  if (flag("QX_FINGERPRINT_PRINT")) {
    std::cout << "{" << trader.trades << ", " << trader.seed << "}\n";
    for (const auto& [name, digest] : cold) std::cout << "    {\"" << name << "\", \"" << digest << "\"},\n";
  }
  EXPECT_EQ(warm, cold) << "a warm review found something else than the cold one";
  EXPECT_EQ(cold, trader.digests);
}

TEST(ReviewFingerprintWorkers, EverySectionKeepsItsDigestOnAnyNumberOfWorkers) {
  // The stages that share out their work (the checks, the reports, the shuffles and
  // resamplings) give each worker's part its own place: one, two, four or eight workers
  // find the same review to the bit, on a machine of any number of cores.
  const auto& trader = traders()[0];
  const auto sample =
      std::make_shared<const Sample>(Sample::synthetic(trader.trades, trader.seed, 365, kNow, Calendar::utc()));
  auto made = SampleReviewer::make(sample);
  for (const std::size_t workers : {1U, 2U, 4U, 8U}) {
    SCOPED_TRACE(testing::Message() << workers << " workers");
    const WorkerPool::Sized sized(workers);
    ASSERT_EQ(WorkerPool::shared().workers(), workers);
    // Nothing kept from the review before that a history not yet reviewed would find.
    TradeTypes::forgetKept();
    TrustGrades::forgetKeptShuffles();
    Stats::forgetKeptDifferences();
    EXPECT_EQ(fingerprint::digests(reviewOf(*made.reviewer)), trader.digests);
  }
}

INSTANTIATE_TEST_SUITE_P(Traders, ReviewFingerprint, ::testing::Range<std::size_t>(0, 4), [](const auto& info) {
  const auto& trader = traders()[info.param];
  return std::to_string(trader.trades) + "TradesSeed" + std::to_string(info.param % 2 + 1);
});

}  // namespace
}  // namespace qx
