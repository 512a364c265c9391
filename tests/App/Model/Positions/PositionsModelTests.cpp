// Positions made alone: over a ground of its own, the ground's navigator, the system's desk, the
// fields they read of the others and a peer that counts what positions ask of the others.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "App/CapabilityGround.h"
#include "Foundation/AssetID.h"
#include "Foundation/TokenLink.h"
#include "Foundation/Wallet.h"
#include "Model/Async.h"
#include "Model/CardState.h"
#include "Model/ClipboardDesk.h"
#include "Model/LiveReadings.h"
#include "Model/Positions/PositionsModel.h"
#include "Model/ReviewActor.h"
#include "Model/TradePlans.h"
#include "Platform/SystemLogMemory.h"
#include "Prices/PriceTape.h"

namespace qx::app {
namespace {
namespace positions_alone_tests {

/// What positions read of the others: nothing adopted, no stop or measured state, no review object,
/// plan, note or tape, and every setting off.
struct Fields {
  Observed<std::vector<AdoptedRule>> adopted;
  Observed<std::optional<ManualStop>> manualStop;
  Observed<bool> examine;
  Observed<std::optional<StateNow>> stateNow;
  Observed<std::shared_ptr<ReviewActor>> reviewer;
  Observed<std::vector<TradePlan>> plans;
  Observed<bool> hotKeys;
  Observed<bool> sessionHUD;
  Observed<TripNotes> notes;
  std::shared_ptr<PriceTape> tape;
  PositionsReads reads() {
    return {adopted, manualStop, examine, stateNow, reviewer, plans, hotKeys, sessionHUD, notes, tape};
  }
};

/// The trade plans as the seals keep them, in the fields positions read.
class KeptPlans final : public TradePlans {
 public:
  // Keeps a reference to the caller's field, not a copy, so a plan kept here shows up at once to
  // whoever reads that same field. The field must outlive this object.
  explicit KeptPlans(Observed<std::vector<TradePlan>>& plans) : plans_(plans) {}
  void keepPlan(const TradePlan& plan) override {
    // The list is copied, extended and assigned back whole, so the change goes through the
    // Observed's own assignment. Nothing is checked for duplicates: keeping the same plan twice
    // lists it twice.
    auto more = *plans_;
    more.push_back(plan);
    plans_ = std::move(more);
  }
  void setPlans(std::vector<TradePlan> next) override { plans_ = std::move(next); }
  // No plan ever counts as sealed here, and no review gets a seal report.
  std::optional<Seal> seal(const TradePlan&) const override { return std::nullopt; }
  std::optional<SealReport> sealReport(const Review&) const override { return std::nullopt; }

 private:
  Observed<std::vector<TradePlan>>& plans_;
};

// Answers with fixed values and counts only the snapshots asked for. The other calls leave no
// trace, so a test can't tell from this peer whether they came.
class CountingPeer final : public PositionsPeer {
 public:
  bool positionsStopHolds() const override { return false; }
  void positionsPulse(const Pulse&) override {}
  // Calls back before returning, whatever the asset and amount, so a caller that waits for the
  // offer to end goes on at once. An empty callback is allowed.
  void positionsOfferVaultBuy(const AssetID&, std::optional<double>, std::function<void()> done) override {
    if (done) done();
  }
  void positionsPublishSnapshot() override { ++snapshots; }
  void positionsUpdateTape() override {}
  void positionsMarksBack(std::map<std::string, ReviewMark>) override {}
  int snapshots = 0;
};

constexpr Date kAt = 1'780'000'000;
// Digits only after the prefix, so a change of letter case can't upset the address comparison
// below.
const std::string kToken = "0x4444444444444444444444444444444444444444";

// Member order matters: the plans bind to a field of the fields member, which must stay declared
// above them. Declare this before any model made from it, so that the model is destroyed first.
struct Alone {
  explicit Alone(Date now) : ground(now) {}
  CapabilityGround ground;
  SystemLogMemory deskLog;
  Fields fields;
  InFlight followUps;
  KeptPlans plans{fields.plans};
  CountingPeer peer;
  // Each call builds a new model over the same store, which lets a test act out a restart.
  PositionsModel make() {
    return PositionsModel(ground.store(), ground.wallets, ground.review, ground.book, ground.clock, ground.setup(),
                          ground.log(), ground.navigator(), std::shared_ptr<ClipboardDesk>(ClipboardDesk::system(deskLog)),
                          fields.reads(), plans, followUps, peer);
  }
};

bool settled() {
  // Both must hold at the same moment: an idle worker count alone would miss results still queued
  // for the main thread.
  return MainQueue::runUntil([] { return Workers::running() == 0 && MainQueue::pending() == 0; });
}

TEST(PositionsModelAlone, KeepingLooksIsReadFromTheStoreAndEachWriteIsSavedAndToldToTheSatellites) {
  Alone alone(kAt);
  alone.ground.store().setKeepLooks(true);
  {
    // This model ends with its block, so only the second one is alive for the writes counted
    // below.
    auto made = alone.make();
    EXPECT_TRUE(*made.keepLooks);
  }
  alone.ground.store().setKeepLooks(false);
  auto made = alone.make();
  EXPECT_FALSE(*made.keepLooks);
  made.keepLooks = true;
  EXPECT_TRUE(alone.ground.store().keepLooks());
  // One, not more: making two models and writing to the store directly published nothing; only the
  // assignment did.
  EXPECT_EQ(alone.peer.snapshots, 1);
  ASSERT_TRUE(settled()) << "the looks are listed again later";
  made.keepLooks = false;
  EXPECT_FALSE(alone.ground.store().keepLooks());
  EXPECT_EQ(alone.peer.snapshots, 2);
  ASSERT_TRUE(settled());
}

TEST(PositionsModelAlone, TheCardClosesOnTheContinuousClockAndAPasteIsReadOnTheWalletsNetwork) {
  Alone alone(kAt);
  auto positions = alone.make();
  CardState open;
  open.asset = AssetID::token(Network::base(), kToken);
  positions.card = open;
  positions.closeCard(PositionsModel::cardStays);
  ASSERT_TRUE(positions.cardClosesAt());
  EXPECT_EQ(*positions.cardClosesAt(), kAt + PositionsModel::cardStays);
  // One second short of the closing time, so the call below comes too early and must leave both
  // card and deadline alone.
  alone.ground.fakeClock.advance(PositionsModel::cardStays - 1);
  positions.cardClosingDue();
  EXPECT_TRUE(*positions.card) << "woken early, the card waits the rest";
  // Now exactly kAt + cardStays: the card closes on reaching that time, not only after it.
  alone.ground.fakeClock.advance(1);
  positions.cardClosingDue();
  EXPECT_FALSE(*positions.card);
  EXPECT_FALSE(positions.cardClosesAt());

  // The wallet is on Arbitrum while the card's token was on Base, so the network found below can
  // only come from the wallet.
  const auto watched = Wallet::create("0x1111111111111111111111111111111111111111", "Main", {Network::arbitrum()});
  ASSERT_TRUE(watched.has_value());
  alone.ground.wallets = std::vector<Wallet>{*watched};
  const auto pasted = positions.pastedToken("  \t" + kToken + "\n");
  ASSERT_TRUE(pasted && pasted->asToken());
  EXPECT_EQ(pasted->asToken()->network.id(), Network::arbitrum().id());
  EXPECT_EQ(pasted->asToken()->address, kToken);
  EXPECT_FALSE(positions.pastedToken(" \n "));
}

}  // namespace positions_alone_tests
}  // namespace
}  // namespace qx::app
