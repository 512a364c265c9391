// The rules made alone: over a ground of its own, the settings they read, an undo history and
// follow-ups of the test's, and a peer that stands in for the wallets' value, the books and the
// stops, and counts what it is asked.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "App/CapabilityGround.h"
#include "App/KeptUndo.h"
#include "Model/Async.h"
#include "Model/Rules/RulesModel.h"
#include "Records/AdoptedRule.h"
#include "Records/RuleSpec.h"
#include "Sample/Sample.h"

namespace qx::app {
namespace {
namespace rules_alone_tests {

class CountingPeer final : public RulesPeer {
 public:
  std::optional<double> rulesWalletSize() const override { return std::nullopt; }
  std::vector<std::pair<std::string, std::string>> rulesBooks() const override { return {}; }
  std::vector<Date> rulesStopStarts() const override { return {}; }
  std::optional<ReviewMark> rulesChangeBase() const override { return std::nullopt; }
  void rulesAdoptedWritten() override { ++written; }
  /// The settings the rules read: the tray item off, no account size.
  Observed<bool> menuBar;
  Observed<bool> hasTray{true};
  Observed<std::optional<double>> accountSize;
  InFlight followUps;
  KeptUndo undo;
  int written = 0;
};

constexpr Date kAt = 1'780'000'000;

AdoptedRule rule(std::string id) {
  return AdoptedRule::make(id, RuleSpec{RuleSpec::PriceStop{0.15}}, std::nullopt, "Stop " + id, {}, kAt - 86'400);
}

RulesModel make(CapabilityGround& ground, CountingPeer& peer) {
  return RulesModel(ground.store(), ground.wallets, ground.review, ground.book, ground.clock, ground.setup(),
                    ground.log(), RulesReads{peer.menuBar, peer.hasTray, peer.accountSize}, peer.followUps, peer.undo, peer);
}

TEST(RulesModelAlone, ReadsTheAdoptedRulesAndSavesEachChangeAsOneUndoableStepTellingThePeer) {
  CapabilityGround ground(kAt);
  ground.store().setAdoptedRules({rule("a"), rule("b")});
  CountingPeer peer;
  RulesModel rules = make(ground, peer);
  ASSERT_EQ(rules.adopted->size(), 2U);

  rules.drop("a");
  ASSERT_EQ(ground.store().adoptedRules().size(), 1U);
  EXPECT_EQ(ground.store().adoptedRules().front().id, "b");
  EXPECT_EQ(peer.undo.names, std::vector<std::string>{"Stop a removed from the rules you follow"});
  EXPECT_EQ(peer.written, 1);
  // A rule that is not adopted changes nothing and records nothing.
  rules.drop("z");
  EXPECT_EQ(peer.undo.names.size(), 1U);
  // The step's revert, run as the trader undoes, follows the rule again and saves it.
  peer.undo.undoLast();
  ASSERT_EQ(ground.store().adoptedRules().size(), 2U);
  EXPECT_EQ(ground.store().adoptedRules().front().id, "a");
  EXPECT_EQ(peer.written, 2);

  rules.noteReady("b");
  EXPECT_EQ(ground.store().readyNoted(), std::vector<std::string>{"b"});
  EXPECT_EQ(peer.undo.names.back(), "Item closed");
  // Its revert opens the item again and records the redo, which closes it once more.
  const auto steps = peer.undo.names.size();
  peer.undo.undoLast();
  EXPECT_TRUE(ground.store().readyNoted().empty());
  ASSERT_EQ(peer.undo.names.size(), steps + 1);
  peer.undo.undoLast();
  EXPECT_EQ(ground.store().readyNoted(), std::vector<std::string>{"b"});
  // Without a review the shadow books go at once, and no follow-up is left running.
  ASSERT_TRUE(MainQueue::runUntil([] { return Workers::running() == 0 && MainQueue::pending() == 0; }));
  EXPECT_EQ(*rules.shadows, nullptr);
  EXPECT_EQ(peer.followUps.running(), 0U);
}

TEST(RulesModelAlone, TheSampleTradersRulesAreNeverSavedAndTheTradersComeBackFromTheStore) {
  CapabilityGround ground(kAt);
  ground.store().setAdoptedRules({rule("mine")});
  CountingPeer peer;
  RulesModel rules = make(ground, peer);
  ground.wallets.initialise(Sample::wallets());
  rules.adopted = std::vector<AdoptedRule>{rule("sample")};
  EXPECT_EQ(ground.store().adoptedRules().front().id, "mine");
  EXPECT_EQ(peer.written, 1) << "the refresh and the snapshot follow a write all the same";

  ground.wallets.initialise({});
  rules.readBack();
  ASSERT_EQ(rules.adopted->size(), 1U);
  EXPECT_EQ(rules.adopted->front().id, "mine");
}

}  // namespace rules_alone_tests
}  // namespace
}  // namespace qx::app
