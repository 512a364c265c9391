// The reviews made alone: over a ground of their own, a scripted review object the setup makes,
// the fields they read of the others, and a peer that answers the policy and the stop starts and
// counts what the reads ask of it.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "App/CapabilityGround.h"
#include "App/FakePathMonitors.h"
#include "App/KeptUndo.h"
#include "App/ModelHarness.h"
#include "Foundation/ProblemLog.h"
#include "Foundation/Wallet.h"
#include "Model/Async.h"
#include "Model/Connections.h"
#include "Model/Review/ReviewModel.h"
#include "Records/AdoptedRule.h"
#include "Records/LedgerPolicy.h"
#include "Records/Review.h"

namespace qx::app {
namespace {
namespace review_alone_tests {

class CountingPeer final : public ReviewPeer {
 public:
  void reviewSettleVault() override { ++settles; }
  // Keeps the wallets of each load, so a test can check both how many loads there were and whom
  // they were for.
  void reviewLoadAdvisors(const std::vector<Wallet>& wallets, const LedgerPolicy&) override {
    advisorLoads.push_back(wallets);
  }
  LedgerPolicy reviewPolicy() const override { return policy; }
  std::vector<Date> reviewStopStarts() const override { return stopStarts; }
  RuleBook::RuleIDs reviewRulesOn() const override { return {}; }
  bool reviewKeepsLooks() const override { return false; }
  std::vector<Look> reviewLooks(Date) const override { return {}; }
  bool reviewExamine() const override { return false; }
  PulseRead reviewPulses() const override { return {}; }
  bool reviewStopHolds(Date) const override { return false; }
  /// The beats of the model's clock the refresh loop gives: the ground's clock moves.
  void reviewTick(Date now) override { *clock = now; }

  LedgerPolicy policy{};
  std::vector<Date> stopStarts{};
  int settles = 0;
  std::vector<std::vector<Wallet>> advisorLoads{};
  // Not owned and null until Alone points it at the ground's clock; reviewTick() writes through it
  // without a check, so it must be set before the reviews can tick.
  Observed<Date>* clock{};
};

/// What the reviews read of the others: nothing adopted, the tray and notifications off, the
/// default connections, no public comparison and no price tape.
struct Fields {
  Observed<std::vector<AdoptedRule>> adopted;
  Observed<bool> menuBar;
  Observed<bool> notify;
  Observed<Connections> connections;
  Observed<bool> comparePublic;
  std::shared_ptr<PriceTape> tape;
  ReviewReads reads() { return {adopted, menuBar, notify, connections, comparePublic, tape}; }
};

/// The reviews over a ground, the setup's scripted review object and the peer; the review object is
/// made as the model makes it, from the setup over the peer's connections.
struct Alone {
  Alone() : ground(kNow) {
    setup = ground.madeSetup();
    setup.pathMonitors = monitors.factory();
    // The factory holds its own share of the actor, so each review object made from this setup is
    // the same scripted one the test talks to.
    setup.makeReviewer = [actor = actor](const Connections&, const Connections::Environment&,
                                         std::optional<std::filesystem::path>, const std::shared_ptr<PriceTape>&,
                                         const std::shared_ptr<ControlBook>&) -> std::shared_ptr<ReviewActor> {
      return actor;
    };
    // These differ from what a bare CountingPeer gives for the stop starts, and the request is
    // later compared with the peer's values. The stop start lies two hours (7,200 s) before the
    // ground's time.
    peer.policy.nativeIsPosition = true;
    peer.stopStarts = {kNow - 7'200};
    peer.clock = &ground.clock;
    ground.wallets = {wallet(kAddress)};
    reviews = std::make_unique<ReviewModel>(ground.store(), ground.wallets, ground.review, ground.book, ground.clock,
                                            ground.problems, setup, ground.log(), nullptr, fields.reads(), undo, peer);
    // Makes the review object through setup.makeReviewer, so the factory has to be in place by
    // now.
    reviews->buildReviewer();
  }
  ~Alone() {
    // A read still going is stopped, as the model stops it when it goes.
    if (reviews->currentRead) reviews->currentRead->cancel();
    // The model goes before the queue is drained, so callbacks still queued run without it.
    // settled() comes last and lets the workers end while the ground, the actor and the peer still
    // exist.
    reviews.reset();
    settled();
  }
  static bool settled() {
    // Both counts must be zero at the same moment: a worker that ends may leave work on the main
    // queue, and work from the queue may start another worker.
    return MainQueue::runUntil([] { return Workers::running() == 0 && MainQueue::pending() == 0; });
  }
  /// One visible run, waited for to its end.
  void visibleRun() {
    bool ended = false;
    reviews->runReview(false, false, [&ended] { ended = true; });
    ASSERT_TRUE(MainQueue::runUntil([&ended] { return ended; }));
  }

  CapabilityGround ground;
  test::FakeMonitors monitors;
  std::shared_ptr<ScriptedReviewer> actor = std::make_shared<ScriptedReviewer>();
  AppSetup setup;
  Fields fields;
  KeptUndo undo;
  CountingPeer peer;
  // Declared last, so that it would be destroyed first in any case: it was built over the ground,
  // the setup, the fields, the undo and the peer above.
  std::unique_ptr<ReviewModel> reviews;
};

Review answered(Date at) {
  Review review = complete();
  review.generatedAt = at;
  // The same flag Alone sets on the peer, so the answer carries the policy the request was made
  // with.
  review.policy.nativeIsPosition = true;
  return review;
}

TEST(ReviewModelAlone, AVisibleRunPublishesTheReviewSavesItsMarkAndEndsItsProgress) {
  // Outlives the reviews, whose read may wait at it.
  Gate gate;
  Alone alone;
  // The read is held at the gate so the state between the start and the end of a run can be
  // checked. If the run is stopped while it waits, pass() gives false and the script throws, which
  // lets the worker end.
  alone.actor->then([&gate](const Reviewer::Request&, const ReviewProgress::Handler&, std::stop_token stop) {
    if (!gate.pass(stop)) throw std::runtime_error("stopped");
    return answered(kNow);
  });
  bool ended = false;
  alone.reviews->runReview(false, false, [&ended] { ended = true; });
  // The main queue has not run since runReview() was called, so the progress text, the settled
  // vault and the advisor load must all come from the call itself.
  EXPECT_EQ(*alone.reviews->progress, std::optional<std::string>("The read starts…"))
      << "the pass shows it has begun";
  EXPECT_EQ(alone.peer.settles, 1) << "the vault is settled before a run";
  ASSERT_EQ(alone.peer.advisorLoads.size(), 1u);
  EXPECT_EQ(alone.peer.advisorLoads.front(), *alone.ground.wallets);
  EXPECT_FALSE(ended);

  gate.open();
  ASSERT_TRUE(MainQueue::runUntil([&ended] { return ended; }));
  ASSERT_TRUE(*alone.ground.review) << "the review is published into the ground";
  EXPECT_EQ((*alone.ground.review)->generatedAt, kNow);
  EXPECT_FALSE(*alone.reviews->progress);
  EXPECT_FALSE(*alone.reviews->reading);
  EXPECT_EQ(*alone.reviews->reviewedWallets, *alone.ground.wallets);

  const auto requests = alone.actor->requests();
  ASSERT_EQ(requests.size(), 1u) << "a complete review without open positions asks for no follow-up pass";
  EXPECT_EQ(requests.front().policy, alone.peer.policy);
  EXPECT_EQ(requests.front().stopStarts, alone.peer.stopStarts);
  // The first run over a new ground asks for changes from firstLookSpan before the clock's time.
  EXPECT_EQ(requests.front().since, std::optional<Date>(kNow - ReviewModel::firstLookSpan));

  const auto stored = alone.ground.store().reviewMarks();
  EXPECT_EQ(stored.size(), 1u) << "the mark of a complete review is saved";
  EXPECT_EQ(stored, *alone.reviews->previousMarks);
  // The map is expected to hold one entry, so begin() is the mark this run saved.
  EXPECT_EQ(alone.reviews->changeBase(), std::optional(stored.begin()->second))
      << "and the attention list compares against it, under the key of the wallets shown";

  // Made again over the same store, the reviews read the saved marks back.
  alone.reviews = std::make_unique<ReviewModel>(alone.ground.store(), alone.ground.wallets, alone.ground.review,
                                                alone.ground.book, alone.ground.clock, alone.ground.problems,
                                                alone.setup, alone.ground.log(), nullptr, alone.fields.reads(),
                                                alone.undo, alone.peer);
  // Neither buildReviewer() nor a run came after the new object was made, so its constructor alone
  // has read the marks.
  EXPECT_EQ(*alone.reviews->previousMarks, stored);
}

TEST(ReviewModelAlone, AFailedVisibleReadKeepsTheEarlierReviewOfTheSameWalletsAndShowsTheStaleError) {
  const std::string failure = "The node did not answer.";
  struct Case {
    const char* name;
    bool otherWallets;
  };
  // Each case gets its own Alone, so the problem log starts empty and the single entry expected
  // below belongs to that case's failed run.
  for (const Case& c : {Case{"same wallets", false}, Case{"other wallets", true}}) {
    SCOPED_TRACE(c.name);
    Alone alone;
    // Dated a minute before the clock, so the time of the stale error checked below (kNow) cannot
    // be mistaken for the time of the earlier review.
    alone.actor->then(answered(kNow - 60));
    alone.visibleRun();
    const auto earlier = *alone.ground.review;
    ASSERT_TRUE(earlier);

    // Changed only after the first run, so the published review covers wallets that are no longer
    // the ones shown.
    if (c.otherWallets) alone.ground.wallets = {wallet(kOther)};
    alone.actor->then([failure](const Reviewer::Request&, const ReviewProgress::Handler&, std::stop_token) -> Review {
      throw std::runtime_error(failure);
    });
    alone.visibleRun();
    EXPECT_FALSE(*alone.reviews->progress);
    const auto entries = alone.ground.problems.entries();
    ASSERT_EQ(entries.size(), 1u) << "the failure goes to the problem log once";
    EXPECT_EQ(entries.front().area, "review");
    EXPECT_EQ(entries.front().message, failure);
    // The message goes to one of two fields, depending on whether a review is left to show. For
    // the same wallets it is staleError, beside the earlier review; for other wallets the review
    // is taken down and the message goes to error. The other field stays empty in both cases.
    if (!c.otherWallets) {
      EXPECT_EQ(*alone.ground.review, earlier) << "the earlier review stays";
      ASSERT_TRUE(*alone.reviews->staleError);
      EXPECT_EQ((*alone.reviews->staleError)->message, failure);
      EXPECT_EQ((*alone.reviews->staleError)->at, kNow);
      EXPECT_FALSE(*alone.reviews->error);
    } else {
      EXPECT_FALSE(*alone.ground.review) << "a review of other wallets is not shown for these";
      EXPECT_EQ(*alone.reviews->error, std::optional<std::string>(failure));
      EXPECT_FALSE(*alone.reviews->staleError);
    }
  }
}

TEST(ReviewModelAlone, AQuietRequestWhileARunGoesIsDroppedAndVisibleOnesFoldIntoOneLaterPass) {
  // Outlive the reviews, whose reads may wait at them.
  Gate first;
  Gate second;
  Alone alone;
  // Builds a script that holds its read at the given gate, so the test decides when that run ends
  // and can make requests while it is still going.
  const auto waitingAt = [](Gate& gate) {
    return [&gate](const Reviewer::Request&, const ReviewProgress::Handler&, std::stop_token stop) {
      if (!gate.pass(stop)) throw std::runtime_error("stopped");
      return answered(kNow);
    };
  };
  std::vector<std::string> told;

  // A quiet request while a run goes.
  alone.actor->then(waitingAt(first));
  alone.reviews->runReview(false, false, [&] { told.push_back("first"); });
  // Waits until the request has reached the actor, so the quiet request below surely meets a run
  // under way.
  ASSERT_TRUE(MainQueue::runUntil([&] { return alone.actor->requests().size() == 1; }));
  alone.reviews->runReview(false, true, [&] { told.push_back("quiet"); });
  EXPECT_EQ(told, std::vector<std::string>{"quiet"}) << "a request that starts no run is told at once";
  first.open();
  ASSERT_TRUE(Alone::settled());
  EXPECT_EQ(alone.actor->requests().size(), 1u) << "the quiet request added no pass";
  EXPECT_EQ(told.back(), "first");

  // Visible requests while a run goes.
  told.clear();
  // Only the run itself gets a script that waits; the pass folded from the later requests is not
  // held at this gate.
  alone.actor->then(waitingAt(second));
  // Taken inside the run's own callback, because a count read after settling could not tell
  // whether the folded pass came before or after that callback.
  std::size_t askedWhenItEnded = 0;
  alone.reviews->runReview(false, false, [&] {
    told.push_back("run");
    askedWhenItEnded = alone.actor->requests().size();
  });
  ASSERT_TRUE(MainQueue::runUntil([&] { return alone.actor->requests().size() == 2; }));
  alone.reviews->runReview(true, false, [&] { told.push_back("visible"); });
  alone.reviews->runReview(false, false, [&] { told.push_back("again"); });
  // Both folded requests are told while the run still waits at its gate, so being told does not
  // mean their pass has been made.
  EXPECT_EQ(told, (std::vector<std::string>{"visible", "again"}));
  // The five are first, quiet, run, visible and again; the folded pass adds no settle of its own.
  EXPECT_EQ(alone.peer.settles, 5) << "every request settles the vault first";
  second.open();
  ASSERT_TRUE(Alone::settled());
  // One request from the first part, one from the run held at the second gate and one for the
  // folded pass.
  EXPECT_EQ(alone.actor->requests().size(), 3u) << "the two visible requests made one more pass";
  // Of the two folded requests only the first passed true to read again, and the later one without
  // it does not cancel that.
  EXPECT_EQ(alone.actor->forgets.load(), 1) << "which reads again, as one of them asked";
  EXPECT_EQ(told.back(), "run");
  EXPECT_EQ(askedWhenItEnded, 3u) << "the run that started is over only after the folded pass";
  EXPECT_FALSE(*alone.reviews->progress);
}

}  // namespace review_alone_tests
}  // namespace
}  // namespace qx::app
