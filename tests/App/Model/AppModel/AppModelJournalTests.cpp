// The journal export in the central model: when it starts at all, exports that run one
// after the other, and the export after a review that read every wallet.
#include <gtest/gtest.h>

#include "App/JournalFixtures.h"
#include "App/ModelHarness.h"
#include "Foundation/AtomicFile.h"
#include "Model/Journal/JournalModel.h"
#include "Model/Published.h"
#include "Model/Review/ReviewModel.h"
#include "Sync/Journal.h"

namespace qx::app {
namespace {
namespace model_journal_tests {

// Runs journal exports into a temporary folder and checks them from two sides: the outcome the
// model reports and the number of files on disk. Exports start either by a direct call to
// exportJournal or, in the last test, through a review run with journalAuto on. Work may still be
// going when either call returns, so settle() comes before pages() or journalResult is read.
class JournalHarness : public ModelHarness {
 protected:
  std::size_t pages() const {
    std::size_t count = 0;
    // Each regular file directly in the folder adds 1; subfolders and their contents add nothing.
    for (const auto& entry : std::filesystem::directory_iterator(journal.path())) count += entry.is_regular_file();
    return count;
  }
  ::qx::test::TempDir journal;
};

TEST_F(JournalHarness, NothingStartsWithoutAFolderAReviewOrForTheSample) {
  AppModel& m = build();
  publishedOf(m).review = std::make_shared<const Review>(journalReview(1));
  EXPECT_FALSE(journalOf(m).exportJournal(true)) << "no folder";
  journalOf(m).journalFolder = journal.path();
  publishedOf(m).review = nullptr;
  EXPECT_FALSE(journalOf(m).exportJournal(true)) << "no review";
  // Settling first makes the zero count meaningful: a refused call that had still queued work
  // would show up here.
  settle();
  EXPECT_EQ(pages(), 0U);
  EXPECT_FALSE(journalOf(m).journalResult->has_value());
}

TEST_F(JournalHarness, TheSampleTraderWritesNoJournal) {
  storeWallets(Sample::wallets());
  AppModel& m = build();
  journalOf(m).journalFolder = journal.path();
  // Folder and review are both in place, which leaves the stored sample wallets as the reason for
  // the refusal.
  publishedOf(m).review = std::make_shared<const Review>(journalReview(1));
  EXPECT_FALSE(journalOf(m).exportJournal(true));
}

TEST_F(JournalHarness, BackToBackExportsRunOneAfterTheOther) {
  AppModel& m = build();
  journalOf(m).journalFolder = journal.path();
  publishedOf(m).review = std::make_shared<const Review>(journalReview(20));
  std::vector<std::optional<long long>> results;
  ASSERT_TRUE(journalOf(m).exportJournal(true, [&](const JournalExport::Outcome& o) { results.push_back(o.written); }));
  // Requested without settling in between, so the second call must be accepted even if the first
  // is unfinished.
  ASSERT_TRUE(journalOf(m).exportJournal(true, [&](const JournalExport::Outcome& o) { results.push_back(o.written); }));
  settle();
  // The second read the pages the first had written, so it found nothing to change.
  EXPECT_EQ(results, (std::vector<std::optional<long long>>{20, 0}));
  EXPECT_EQ(pages(), 20U);
  ASSERT_TRUE(journalOf(m).journalResult->has_value());
  // journalResult keeps the latest outcome, 0, not the 20 of the first export or a sum.
  EXPECT_EQ((*journalOf(m).journalResult)->written, 0);
}

TEST_F(JournalHarness, AReviewThatReadEverythingWritesTheRecentDaysWhenAutomatic) {
  storeWallets({wallet(kAddress)});
  AppModel& m = build();
  settle();
  journalOf(m).journalFolder = journal.path();
  journalOf(m).journalAuto = true;
  reviewer->then(journalReview(20));
  reviewOf(m).runReview(false, false);
  settle();
  ASSERT_TRUE(journalOf(m).journalResult->has_value());
  EXPECT_EQ((*journalOf(m).journalResult)->written, 14) << "today has no trade; the 14 days before it do";
  EXPECT_EQ(pages(), 14U);

  journalOf(m).journalAuto = false;
  // Removing yesterday's page leaves 14 - 1 = 13; an export after the next review would write it
  // again and bring the count back to 14.
  std::filesystem::remove_all(journal.path() / Journal::fileName(kNow - 86'400, Calendar::utc()));
  reviewer->then(journalReview(20));
  reviewOf(m).runReview(false, false);
  settle();
  EXPECT_EQ(pages(), 13U) << "off: no export";
}

}  // namespace model_journal_tests
}  // namespace
}  // namespace qx::app
