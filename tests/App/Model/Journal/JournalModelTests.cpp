// The journal export made alone: over a ground of its own and the notes and rules it is given,
// which each export copies.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "App/CapabilityGround.h"
#include "Model/Async.h"
#include "Model/Journal/JournalModel.h"
#include "Records/AdoptedRule.h"
#include "Records/Review.h"
#include "Records/RuleSpec.h"
#include "SavedState/SavedState.h"
#include "Standings/TripFixtures.h"
#include "Sync/JournalExport.h"
#include "Trades/TripNotes.h"
#include "support/Fakes.h"

namespace qx::app {
namespace {
namespace journal_alone_tests {

constexpr Date kAt = 1'780'000'000;

std::string pagesText(const std::filesystem::path& folder) {
  std::string all;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::ifstream in(entry.path());
    all.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return all;
}

TEST(JournalModelAlone, AnExportWritesTheNotesAndRulesOfNowAndTheSettingsAreItsOwn) {
  CapabilityGround ground(kAt);
  ::qx::test::TempDir pages;
  Observed<TripNotes> notes;
  Observed<std::vector<AdoptedRule>> adopted;
  JournalModel journal(ground.store(), ground, ground.log(), notes, adopted);

  Review review;
  // A loss, then a buy ten minutes after it closed: the second trade broke the cooldown.
  auto loss = ::qx::test::closedTrip(kAt - 86'400, -5, 600, "0xaaa");
  auto trip = ::qx::test::closedTrip(kAt - 86'400 + 1'200, 5, 600, "0xbbb");
  loss.symbol = "LOSS";
  trip.symbol = "TOK";
  review.trips = {loss, trip};
  ground.review = std::make_shared<const Review>(review);
  journal.journalFolder = pages.path();
  // What the other capabilities hold when the export starts is what it writes.
  notes = TripNotes{{trip.id(), TripNote::make({}, "Chased the breakout")}};
  adopted = std::vector<AdoptedRule>{
      AdoptedRule::make("cool", RuleSpec{RuleSpec::Cooldown{1'800}}, std::nullopt, "Cooldown after a loss", {}, kAt)};
  std::optional<JournalExport::Outcome> outcome;
  ASSERT_TRUE(journal.exportJournal(true, [&](const JournalExport::Outcome& o) { outcome = o; }));
  ASSERT_TRUE(MainQueue::runUntil([&] { return outcome.has_value(); }));
  EXPECT_EQ(outcome->written, 1);  // both closed on one day
  const std::string text = pagesText(pages.path());
  EXPECT_NE(text.find("Chased the breakout"), std::string::npos) << text;
  EXPECT_NE(text.find("Cooldown after a loss"), std::string::npos) << text;

  // The switch and the folder are saved by the journal itself and read back by the next one.
  journal.journalAuto = true;
  journal.chooseJournalFolder(pages.path());
  EXPECT_TRUE(ground.store().journalAuto());
  const JournalModel next(ground.store(), ground, ground.log(), notes, adopted);
  EXPECT_TRUE(*next.journalAuto);
  EXPECT_EQ(*next.journalFolder, std::filesystem::absolute(pages.path()).lexically_normal());
}

}  // namespace journal_alone_tests
}  // namespace
}  // namespace qx::app
