/*
 * Checks how the progress of a review turns into the one line a user sees, and how reports from a
 * source become new progress values. A ReviewProgress joins a list of reads, one per address and
 * network, with the current step; during the Reading step the line comes from the reads, otherwise
 * from the step. ProgressRelay builds the initial list from the wallets and hands out callbacks
 * that update one read, or the price-history step, and pass the whole value on. Sentences are
 * compared as exact English text, so the fixture's empty catalogue must be in place.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Foundation/L10n.h"
#include "Records/ReviewProgress.h"
#include "Review/ProgressRelay.h"

namespace qx {
namespace {

using Read = ReviewProgress::Read;

class ReviewProgressTest : public ::testing::Test {
 protected:
  // The English keys are the texts.
  void SetUp() override { l10n::install(std::make_shared<const L10nCatalog>()); }
  void TearDown() override { l10n::install(nullptr); }

  // Every read gets the same address, so reads made here differ by wallet title, network and
  // state; tests that depend on addresses build real wallets instead.
  static Read read(std::string wallet, Network network, Read::State state) {
    return Read{std::move(wallet), "0xabc", network, std::move(state)};
  }
};

// No reads are given, so each sentence comes from the step alone. Paths adds its "done" part when
// there is a total to measure against: {7, 0, 0} leaves it out, {40, 12, 40} ends in "12 of 40
// done".
TEST_F(ReviewProgressTest, EveryStepHasItsSentence) {
  const std::vector<std::pair<ReviewProgress::Step, std::string>> cases = {
      {ReviewProgress::Fees{1234}, "Reading L1 fees for 1234 transactions…"},
      {ReviewProgress::Pricing{80}, "Looking up prices for 80 transactions…"},
      {ReviewProgress::Naming{12}, "Looking up names for 12 tokens…"},
      {ReviewProgress::Paths{7, 0, 0}, "Reading price history for 7 trades…"},
      {ReviewProgress::Paths{40, 12, 40}, "Reading price history for 40 trades… 12 of 40 done"},
      {ReviewProgress::Paths{1234, 1000, 1234}, "Reading price history for 1234 trades… 1000 of 1234 done"},
      {ReviewProgress::Linking{3}, "Tracing where 3 positions went…"},
      {ReviewProgress::Reading{}, "Reading your wallets…"},
      {ReviewProgress::Matching{}, "Finding swaps…"},
      {ReviewProgress::Context{}, "Looking up prices before and after each trade…"},
      {ReviewProgress::TokenAges{}, "Checking token ages…"},
      {ReviewProgress::Market{}, "Reading pools, sellers, and market context around each trade…"},
      {ReviewProgress::Checking{}, "Analyzing your trades…"},
      {ReviewProgress::Testing{}, "Checking each rule…"},
  };
  // The outer parentheses are needed: the preprocessor does not treat braces as grouping, so the
  // comma inside them would split the macro's arguments.
  for (const auto& [step, line] : cases) EXPECT_EQ((ReviewProgress{{}, step}).line(), line);
}

// Started, Listing and Fetching count as active; Waiting, Finished, Skipped and Cached are passed
// over. Position in the list decides, not how far a read has come.
TEST_F(ReviewProgressTest, WhileReadingTheFirstActiveReadSpeaks) {
  const Read waiting = read("main", Network::base(), Read::Waiting{});
  const Read done = read("main", Network::ethereum(), Read::Finished{10, 0});
  const Read skipped = read("main", Network::arbitrum(), Read::Skipped{"not available"});
  const Read cached = read("main", Network::optimism(), Read::Cached{});
  const Read fetching = read("alt", Network::solana(), Read::Fetching{20, 350});
  const Read started = read("0xabc1…ef01", Network::base(), Read::Started{});
  const Read listing = read("alt", Network::solana(), Read::Listing{});

  const auto lineOf = [](std::vector<Read> reads) { return ReviewProgress{std::move(reads), ReviewProgress::Reading{}}.line(); };
  // Fetching stands before started here and speaks; in the next check the two are swapped and the
  // started read speaks, naming its wallet.
  EXPECT_EQ(lineOf({waiting, done, skipped, cached, fetching, started}), "Reading Solana transactions: 20 of 350…");
  EXPECT_EQ(lineOf({done, started, fetching}), "Vornacle reads 0xabc1…ef01 on Base…");
  EXPECT_EQ(lineOf({waiting, listing}), "Finding Solana transactions…");
  // With no active read the line falls back to the general sentence of the Reading step.
  EXPECT_EQ(lineOf({waiting, done, skipped, cached}), "Reading your wallets…");
}

TEST_F(ReviewProgressTest, FetchingGivesTheCountsOfTheFirstFetchingRead) {
  ReviewProgress progress{{read("a", Network::base(), Read::Started{}), read("b", Network::solana(), Read::Listing{}),
                           read("c", Network::ethereum(), Read::Finished{3, 0}), read("d", Network::arbitrum(), Read::Cached{}),
                           read("e", Network::optimism(), Read::Skipped{"x"}), read("f", Network::bsc(), Read::Waiting{})},
                          ReviewProgress::Reading{}};
  // Started and Listing are active but carry no counts yet, so there is no pair to give, rather
  // than a pair of zeros.
  EXPECT_FALSE(progress.fetching());
  progress.reads.push_back(read("g", Network::solana(), Read::Fetching{5, 9}));
  progress.reads.push_back(read("h", Network::polygon(), Read::Fetching{1, 2}));
  // The first fetching read wins and counts are not added up: two reads at 5 of 9 and 1 of 2 give
  // 5 of 9, not 6 of 11.
  EXPECT_EQ(progress.fetching(), (std::pair<std::int64_t, std::int64_t>{5, 9}));
}

// Three wallets name four pairs of address and network, but Base on the first address appears
// twice, so three reads remain. The duplicate is dropped and the title stays "Main", not "Copy".
TEST_F(ReviewProgressTest, ReadsArePerAddressAndNetworkTitledAfterTheFirstWallet) {
  Wallet first = *Wallet::create("0x1111111111111111111111111111111111111111", "Main", {Network::base(), Network::ethereum()});
  Wallet again = *Wallet::create("0x1111111111111111111111111111111111111111", "Copy", {Network::base()});
  Wallet unlabelled = *Wallet::create("0x2222222222222222222222222222222222222222", "", {Network::base()});
  const auto reads = ProgressRelay::readsFor({first, again, unlabelled});
  // Has to stop the test on failure, since the checks below index into the list.
  ASSERT_EQ(reads.size(), 3u);
  // A wallet's networks come in catalogue order.
  EXPECT_EQ(reads[0].id(), "ethereum|0x1111111111111111111111111111111111111111");
  EXPECT_EQ(reads[1].id(), "base|0x1111111111111111111111111111111111111111");
  EXPECT_EQ(reads[1].wallet, "Main");
  // An empty label is replaced by the wallet's own title, so the read still has something to show.
  EXPECT_EQ(reads[2].wallet, unlabelled.title());
  for (const Read& each : reads) EXPECT_EQ(each.state, Read::State{Read::Waiting{}});

  // Data is held as soon as one read is finished or cached. A list of skipped reads has none,
  // while a read that finished with zero counts still qualifies: an empty history is an answer.
  EXPECT_FALSE(ProgressRelay::holdsData({read("a", Network::base(), Read::Skipped{"x"}),
                                          read("b", Network::solana(), Read::Skipped{"y"})}));
  EXPECT_TRUE(ProgressRelay::holdsData({read("a", Network::base(), Read::Skipped{"x"}),
                                         read("b", Network::solana(), Read::Cached{})}));
  EXPECT_TRUE(ProgressRelay::holdsData({read("a", Network::base(), Read::Finished{0, 0})}));
  EXPECT_EQ(Read::unavailable(std::nullopt), Read::Skipped{"not available"});
  EXPECT_EQ(Read::unavailable("Add an explorer key."), Read::Skipped{"Add an explorer key."});
}

// The relay is bound to index 1 and changes that read alone; the others keep the values they had
// in started. The callback appends to reports by reference, so reports must outlive the relay.
TEST_F(ReviewProgressTest, TheRelayStartsEveryReportFromTheValueCapturedAtTheStart) {
  ReviewProgress started{{read("a", Network::base(), Read::Finished{4, 0}), read("b", Network::solana(), Read::Started{}),
                          read("c", Network::ethereum(), Read::Waiting{})},
                         ReviewProgress::Reading{}};
  std::vector<ReviewProgress> reports;
  auto relay = ProgressRelay::relay(started, 1, [&](const ReviewProgress& p) { reports.push_back(p); });
  relay(SourceProgress::listing());
  relay(SourceProgress::fetching(10, 30));
  relay(SourceProgress::fetching(20, 30));
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[0].reads[1].state, Read::State{Read::Listing{}});
  EXPECT_EQ(reports[2].reads[1].state, (Read::State{Read::Fetching{20, 30}}));
  EXPECT_EQ(reports[2].reads[0], started.reads[0]);
  EXPECT_EQ(reports[2].reads[2], started.reads[2]);
  EXPECT_EQ(reports[2].step, ReviewProgress::Step{ReviewProgress::Reading{}});
  // Read 0 is finished and therefore passed over, which lets the relayed read at index 1 speak.
  EXPECT_EQ(reports[2].line(), "Reading Solana transactions: 20 of 30…");

  // A reader trying again after a dropped connection: the read keeps where it stands, the
  // trouble is its line until the next report.
  const std::string dropped = "api.mainnet-beta.solana.com dropped the connection: The network connection was lost. "
                              "Vornacle keeps trying.";
  relay(SourceProgress::retrying(dropped));
  relay(SourceProgress::fetching(21, 30));
  ASSERT_EQ(reports.size(), 5u);
  // A retry carries no counts, so 20 of 30 must come from the report before it; the relay
  // therefore remembers its own read between calls.
  EXPECT_EQ(reports[3].reads[1].state, (Read::State{Read::Fetching{20, 30}}));
  EXPECT_EQ(reports[3].reads[1].trouble, dropped);
  EXPECT_EQ(reports[3].trouble(), dropped);
  // Trouble takes the place of the count in the line, though the state underneath is still
  // Fetching.
  EXPECT_EQ(reports[3].line(), dropped);
  EXPECT_FALSE(reports[3].reads[0].trouble);
  // The next ordinary report clears the trouble without any explicit reset, and the count moves on
  // to 21.
  EXPECT_FALSE(reports[4].trouble());
  EXPECT_EQ(reports[4].line(), "Reading Solana transactions: 21 of 30…");

  std::vector<ReviewProgress> pathReports;
  auto paths = ProgressRelay::pathsRelay(started.reads, 40, [&](const ReviewProgress& p) { pathReports.push_back(p); });
  paths(12, 40);
  ASSERT_EQ(pathReports.size(), 1u);
  // The step combines the 40 given when the relay was made with the 12 and 40 of this call, while
  // the reads pass through unchanged.
  EXPECT_EQ(pathReports[0].step, (ReviewProgress::Step{ReviewProgress::Paths{40, 12, 40}}));
  EXPECT_EQ(pathReports[0].reads, started.reads);
}

}  // namespace
}  // namespace qx
