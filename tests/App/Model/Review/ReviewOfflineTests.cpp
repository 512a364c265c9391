// A review made on a computer without a network: shown with what it leaves out, kept apart
// from a whole one, and completed by the one quiet run once the network is back.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "App/ModelHarness.h"
#include "Model/AppModelMaker.h"
#include "Model/Notes/NotesModel.h"
#include "Model/Published.h"
#include "Model/Review/ReviewModel.h"
#include "Onboarding/Waiting.h"
#include "Records/Review.h"
#include "Records/TripNote.h"
#include "SavedState/SavedState.h"

namespace qx::app {
namespace {

using Part = Review::Waiting;
using Status = PathMonitor::Status;

Review madeOffline(std::vector<Part> parts = {Part::coinPrices, Part::currentPrices, Part::marketContext}) {
  Review review = complete(3);  // pending price paths: a follow-up would read them
  review.trips = {openTrip(kOther)};
  review.waiting = std::move(parts);
  return review;
}

TEST_F(ModelHarness, AReviewMadeOfflineIsShownAndTheNetworkComingBackCompletesIt) {
  reviewer->then(madeOffline());
  Review whole = complete();
  whole.trips = {openTrip(kOther)};
  reviewer->then(whole);
  AppModel& m = build();
  publishedOf(m).wallets = {wallet(kAddress)};
  reviewOf(m).runReview(false, false);
  settle();

  // Shown as it is, no error, and no timed follow-up read that would meet the same offline.
  ASSERT_NE(*publishedOf(m).review, nullptr);
  EXPECT_FALSE((*publishedOf(m).review)->waiting.empty());
  EXPECT_FALSE(reviewOf(m).error->has_value());
  EXPECT_FALSE(reviewOf(m).staleError->has_value());
  EXPECT_EQ(reviewer->requests().size(), 1U);
  EXPECT_TRUE(reviewOf(m).connection.waiting());
  EXPECT_TRUE(SavedState(*defaults).reviewMarks().empty());  // no mark of a review with parts left out

  // What the trader does meanwhile.
  const std::string trip = (*publishedOf(m).review)->trips[0].id();
  notesOf(m).setNote(TripNote::make({"fomo"}, "bought the news"), trip);

  monitors.send(0, Status::unsatisfied);
  monitors.send(0, Status::satisfied);
  settle();
  // The one quiet run, then (the network back) the pools of the open position it found.
  ASSERT_EQ(reviewer->requests().size(), 3U);
  EXPECT_TRUE(reviewer->requests()[2].watchBook);
  ASSERT_NE(*publishedOf(m).review, nullptr);
  EXPECT_TRUE((*publishedOf(m).review)->waiting.empty());
  EXPECT_FALSE(reviewOf(m).connection.waiting());
  EXPECT_FALSE(SavedState(*defaults).reviewMarks().empty());
  EXPECT_EQ(notesOf(m).note(trip).note, "bought the news");
  EXPECT_EQ(notesOf(m).note(trip).tags, std::vector<std::string>{"fomo"});
}

TEST_F(ModelHarness, AWholeReviewIsKeptOverOneMadeOffline) {
  reviewer->then(complete());
  reviewer->then(madeOffline());
  reviewer->then(madeOffline());
  AppModel& m = build();
  publishedOf(m).wallets = {wallet(kAddress)};
  reviewOf(m).runReview(false, false);
  settle();
  const auto kept = *publishedOf(m).review;
  ASSERT_NE(kept, nullptr);

  reviewOf(m).runReview(false, true);
  settle();
  EXPECT_EQ(*publishedOf(m).review, kept);
  EXPECT_EQ(*reviewOf(m).refreshError, "The Internet connection appears to be offline.");
  EXPECT_TRUE(reviewOf(m).connection.waiting());

  reviewOf(m).runReview(false, false);
  settle();
  EXPECT_EQ(*publishedOf(m).review, kept);
  ASSERT_TRUE(reviewOf(m).staleError->has_value());
  EXPECT_EQ(*reviewOf(m).errorCause, SourceError::Cause::offline);
}

// Each page says in one line what of it waits; a page none of whose parts waits says nothing.
TEST(WaitingLine, EachPageNamesWhatOfItWaits) {
  using Kind = Workspace::Page::Kind;
  Review review = madeOffline();
  review.stats.unpricedSkipped = 2;
  struct Case {
    std::vector<Part> parts;
    std::int64_t unpriced;
    Kind page;
    std::optional<std::string> line;
  };
  const std::string all =
      "Waiting for the network: 2 trades quoted in a coin, today's prices of your open positions, and the market "
      "around your trades.";
  const std::vector<Case> cases = {
      {{Part::coinPrices, Part::currentPrices, Part::marketContext}, 2, Kind::overview, all},
      {{Part::coinPrices, Part::currentPrices, Part::marketContext}, 2, Kind::positions, all},
      {{Part::coinPrices, Part::currentPrices, Part::marketContext}, 2, Kind::trades,
       "Waiting for the network: 2 trades quoted in a coin and the market around your trades."},
      {{Part::coinPrices}, 1, Kind::rules, "Waiting for the network: 1 trade quoted in a coin."},
      {{Part::coinPrices}, 0, Kind::chart, "Waiting for the network: fees paid in a coin."},
      {{Part::currentPrices}, 0, Kind::trades, std::nullopt},
      {{}, 0, Kind::overview, std::nullopt},
  };
  for (const auto& c : cases) {
    review.waiting = c.parts;
    review.stats.unpricedSkipped = c.unpriced;
    EXPECT_EQ(Waiting::line(review, c.page), c.line);
  }
}

}  // namespace
}  // namespace qx::app
