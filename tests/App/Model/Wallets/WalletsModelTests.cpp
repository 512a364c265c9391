// The wallets made alone: over a ground of its own, an undo history of the test's, and a peer that
// counts what the wallets ask of the review, the records and the vault.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "App/CapabilityGround.h"
#include "App/KeptUndo.h"
#include "Foundation/AssetID.h"
#include "Foundation/Wallet.h"
#include "Model/Async.h"
#include "Model/Wallets/WalletsModel.h"
#include "Sample/Sample.h"

namespace qx::app {
namespace {
namespace wallets_alone_tests {

// Two tests drive a real WalletsModel and look at its effects in three places: the ground's
// wallets and store, the undo history, and the calls this peer notes down. Saving and undo entries
// show at once, but reviews are asked for through the main queue, so a test has to wait on
// settled() before it reads that count. The other calls are noted as one bool each, telling
// whether the sample was meant, so a vector's length is also the number of calls.
class CountingPeer final : public WalletsPeer {
 public:
  void walletsRunReview() override { ++reviews; }
  void walletsSampleReviewer(const std::shared_ptr<const Sample>& sample) override { samples.push_back(sample != nullptr); }
  void walletsRecords(const Sample* sample) override { records.push_back(sample != nullptr); }
  void walletsVault(bool sample) override { vaults.push_back(sample); }
  int reviews = 0;
  std::vector<bool> samples, records, vaults;
};

constexpr Date kAt = 1'780'000'000;
const std::string kAddress = "0x1111111111111111111111111111111111111111";

// Both conditions are needed, since a worker that has finished may have left a task in the queue.
// Callers assert the result before trusting any count.
bool settled() {
  return MainQueue::runUntil([] { return Workers::running() == 0 && MainQueue::pending() == 0; });
}

TEST(WalletsModelAlone, WatchingAndLeavingOutSaveTheListAndTheTokensAndAskTheOthersForAReadAndAnUndo) {
  CapabilityGround ground(kAt);
  KeptUndo undo;
  CountingPeer peer;
  WalletsModel wallets(ground.store(), ground.wallets, ground.review, ground.setup(), undo, peer);
  const auto watched = Wallet::create(kAddress, "Main", {Network::base()});
  ASSERT_TRUE(watched.has_value());

  wallets.add(*watched);
  EXPECT_EQ(ground.wallets->size(), 1U);
  EXPECT_EQ(ground.store().wallets().size(), 1U);
  EXPECT_EQ(undo.cleared, 1) << "a new wallet forgets the undo history";
  ASSERT_TRUE(settled());
  EXPECT_EQ(peer.reviews, 1) << "and is read, later on the GUI thread";

  const AssetID token = AssetID::token(Network::base(), "0x3333333333333333333333333333333333333333");
  wallets.removeToken(token, "ONE");
  EXPECT_EQ(ground.store().leftOut(), (std::map<std::string, std::string>{{token.savedKey(), "ONE"}}));
  ASSERT_EQ(undo.names, std::vector<std::string>{"ONE removed"});
  // Runs the newest revert, the one the removal just added.
  undo.run(undo.reverts.size() - 1);
  EXPECT_TRUE(ground.store().leftOut().empty()) << "the undo takes the token back in";

  wallets.setNotMine("0x2222222222222222222222222222222222222222", true);
  EXPECT_EQ(ground.store().notMine().size(), 1U);
  ASSERT_TRUE(settled());
  // The removal, its undo and setNotMine all come before this second wait, and the count goes from
  // 1 to 3, so it does not rise by one for each of the three.
  EXPECT_EQ(peer.reviews, 3);
}

TEST(WalletsModelAlone, TheSampleTakesItsOwnRecordsAndVaultAndItsLeftOutTokensAreNeverSaved) {
  CapabilityGround ground(kAt);
  const AssetID token = AssetID::token(Network::base(), "0x3333333333333333333333333333333333333333");
  // Has to be stored before the model is made, because the constructor reads the list.
  ground.store().setLeftOut({{token.savedKey(), "ONE"}});
  KeptUndo undo;
  CountingPeer peer;
  WalletsModel wallets(ground.store(), ground.wallets, ground.review, ground.setup(), undo, peer);
  EXPECT_EQ(wallets.leftOut->size(), 1U) << "read from the store when made";

  wallets.useSample();
  EXPECT_EQ(*ground.wallets, Sample::wallets());
  EXPECT_EQ(peer.samples, std::vector<bool>{true});
  EXPECT_EQ(peer.records, std::vector<bool>{true});
  EXPECT_EQ(peer.vaults, std::vector<bool>{true});
  // Only the model's list is emptied for the sample; the stored one still has its entry, as the
  // checks after removeToken show.
  EXPECT_TRUE(wallets.leftOut->empty());
  wallets.removeToken(token, "ONE");
  EXPECT_EQ(ground.store().leftOut().size(), 1U) << "the trader's own left-out tokens stay as stored";
  EXPECT_EQ(ground.store().leftOut().begin()->second, "ONE");

  // The undo of the sample puts the trader's list and records back.
  ASSERT_FALSE(undo.reverts.empty());
  // Index 0 is the step useSample recorded, the first in this history. The ground started without
  // wallets, so putting the trader's list back leaves it empty, and the peer's last calls carry
  // false for the trader's own records and vault.
  undo.run(0);
  EXPECT_TRUE(ground.wallets->empty());
  EXPECT_EQ(peer.records.back(), false);
  EXPECT_EQ(peer.vaults.back(), false);
}

}  // namespace wallets_alone_tests
}  // namespace
}  // namespace qx::app
