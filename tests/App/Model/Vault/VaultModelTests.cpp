// The vaults made alone: over a ground of its own and a peer that keeps the adopted rules and the
// execution card the vaults read, stands in for the card's owner and the plans, and counts what
// the vaults ask of them.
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
#include "Foundation/Fmt.h"
#include "Foundation/Wallet.h"
#include "Model/Async.h"
#include "Model/CardState.h"
#include "Model/LiveReadings.h"
#include "Model/ReviewActor.h"
#include "Model/TradePlans.h"
#include "Model/Vault/VaultModel.h"
#include "Records/AdoptedRule.h"
#include "Records/Vault.h"
#include "Sample/Sample.h"
#include "Unwind/UnwindWatch.h"
#include "Vault/Allowance.h"

namespace qx::app {
namespace {
namespace vault_alone_tests {

// Three tests drive a real VaultModel over a CapabilityGround, whose store holds what is saved,
// and over one KeepingPeer that fills three constructor arguments. Data runs in a circle: the
// model reads the peer's rules and card through reads() and writes back through vaultChangeAdopted
// and setCard, so a test can check its work both in the peer's fields and in the store. The stored
// vault and wallets the model should start from have to be in the ground before it is constructed,
// while the card may be set afterwards.
class KeepingPeer final : public VaultPeer, public CardActions, public TradePlans {
 public:
  std::optional<double> vaultThesisFloor() const override { return std::nullopt; }
  void keepPlan(const TradePlan&) override {}
  void setPlans(std::vector<TradePlan>) override {}
  std::optional<Seal> seal(const TradePlan&) const override { return std::nullopt; }
  std::optional<SealReport> sealReport(const Review&) const override { return std::nullopt; }
  void setCard(CardState next) override { card = std::move(next); }
  // Only counts the request and leaves the card in place, so a test can still read the line
  // written on it and send a second event to the same card.
  void closeCardSoon() override { ++closings; }
  void openCard(const AssetID&) override {}
  void cancelCardClosing() override {}
  // The edit runs on a copy and the finished list is assigned in one go, so the observed field
  // never holds a half-edited list. The text is noted on every call, even when the edit alters
  // nothing.
  void vaultChangeAdopted(const std::string& text, const std::function<void(std::vector<AdoptedRule>&)>& edit) override {
    changes.push_back(text);
    auto list = *adopted;
    edit(list);
    adopted = std::move(list);
  }
  /// What the vaults read: these rules and this card; no stop, measured state, rules text or review
  /// object, and notifications and the thesis question off.
  VaultReads reads() { return {adopted, manualStop, stateNow, rulesText, reviewer, notify, askThesis, card}; }
  Observed<std::vector<AdoptedRule>> adopted;
  Observed<std::optional<CardState>> card;
  std::vector<std::string> changes;
  int closings = 0;

 private:
  // Nothing writes these after construction, so the model finds them at their defaults in every
  // test.
  Observed<std::optional<ManualStop>> manualStop;
  Observed<std::optional<StateNow>> stateNow;
  Observed<std::string> rulesText;
  Observed<std::shared_ptr<ReviewActor>> reviewer;
  Observed<bool> notify;
  Observed<bool> askThesis;
};

constexpr Date kAt = 1'780'000'000;
const std::string kTrading = "0x1111111111111111111111111111111111111111";
const std::string kMultisig = "0x3333333333333333333333333333333333333333";
const std::string kToken = "0x4444444444444444444444444444444444444444";

// A failed make fails the test here and then yields a default Vault, so that value_or never reads
// an empty result. Calls with the same address give equal vaults, which lets the tests use it for
// expected values too.
Vault vaultAt(const std::string& address) {
  const auto made = AllowanceVault::make(Vault::Kind::safe, address, Network::base(), kTrading);
  EXPECT_TRUE(made.has_value()) << address;
  return made.value_or(Vault{});
}

// Keeps the order of the rules and skips those of another kind. Comparing the result with {250}
// therefore checks the amount and also that there is exactly one allowance rule.
std::vector<double> allowances(const std::vector<AdoptedRule>& rules) {
  std::vector<double> out;
  for (const auto& rule : rules)
    if (const auto* allowance = rule.spec.as<RuleSpec::Allowance>()) out.push_back(allowance->perDay);
  return out;
}

TEST(VaultModelAlone, TheLimitIsMirroredThroughThePeerAndRememberedUnderItsAddressInTheStore) {
  CapabilityGround ground(kAt);
  KeepingPeer peer;
  // Declared last, so it is destroyed first, while the ground and the peer it works with still
  // exist.
  VaultModel vaults(ground.store(), ground.wallets, ground.review, ground.clock, ground.problems, ground.setup(),
                    peer.reads(), peer, peer, peer);
  // An ASSERT, because the next line dereferences the pointer.
  ASSERT_TRUE(vaults.firewall) << "the firewall model is opened with the capability";
  EXPECT_FALSE(vaults.firewall->live()) << "a setup without vault files gets the stand-in";

  vaults.setVault(vaultAt(kMultisig));
  vaults.setAllowance(250);
  EXPECT_EQ(ground.store().vault(), *vaults.vault) << "every write is saved";
  EXPECT_EQ(allowances(*peer.adopted), std::vector<double>{250});
  // One entry after two calls: setting a vault that has no limit yet asked for no rule change, and
  // only setAllowance(250) did.
  EXPECT_EQ(peer.changes, std::vector<std::string>{"Allowance: Follow " + Fmt::usd(250)});

  vaults.setVault(std::nullopt);
  EXPECT_TRUE(peer.adopted->empty()) << "a removed vault takes its rule with it";
  EXPECT_EQ(peer.changes.back(), "Allowance: Off");
  // The limits are kept in a map by address, apart from the vault, so the entry for kMultisig
  // outlives the removal.
  EXPECT_EQ(ground.store().vaultLimits(), (std::map<std::string, double>{{kMultisig, 250}}));
  EXPECT_FALSE(ground.store().vault());

  // vaultAt builds a fresh vault that carries no 250 of its own, so the limit seen below can only
  // come from the stored map.
  vaults.setVault(vaultAt(kMultisig));
  EXPECT_EQ((*vaults.vault)->limit, 250) << "the remembered limit comes back with the address";
  EXPECT_EQ(allowances(*peer.adopted), std::vector<double>{250});
}

TEST(VaultModelAlone, TheStoredVaultIsReadUnlessTheStoredWalletsAreTheSamplesAndTheSampleWritesNothing) {
  {
    CapabilityGround ground(kAt);
    // Stored before the model is made, since the constructor is what reads it.
    ground.store().setVault(vaultAt(kMultisig));
    KeepingPeer peer;
    VaultModel vaults(ground.store(), ground.wallets, ground.review, ground.clock, ground.problems, ground.setup(),
                      peer.reads(), peer, peer, peer);
    EXPECT_EQ(*vaults.vault, vaultAt(kMultisig));
    // The sample is shown before its vault is taken back.
    ground.wallets = Sample::wallets();
    vaults.readBack(true);
    EXPECT_FALSE(*vaults.vault) << "the sample trader has no vault";
    EXPECT_EQ(ground.store().vault(), vaultAt(kMultisig)) << "and its none is not saved over the trader's";
  }
  CapabilityGround ground(kAt);
  // Here the sample's wallets are already in the store at construction, unlike the block above,
  // where they arrive later and only in the ground. That is why this model starts without the
  // stored vault.
  ground.store().setWallets(Sample::wallets());
  ground.store().setVault(vaultAt(kMultisig));
  ground.wallets = Sample::wallets();
  KeepingPeer peer;
  VaultModel vaults(ground.store(), ground.wallets, ground.review, ground.clock, ground.problems, ground.setup(),
                    peer.reads(), peer, peer, peer);
  EXPECT_FALSE(*vaults.vault);
  // Both writes are dropped whole: the model's vault stays empty, the peer is asked for nothing,
  // and the store keeps the kMultisig vault.
  vaults.setVault(vaultAt("0x6666666666666666666666666666666666666666"));
  vaults.setAllowance(100);
  EXPECT_FALSE(*vaults.vault);
  EXPECT_TRUE(peer.changes.empty());
  EXPECT_EQ(ground.store().vault(), vaultAt(kMultisig));
}

TEST(VaultModelAlone, AnEndedExitIsToldOnTheOpenCardOfItsTokenOnlyWhichThenCloses) {
  CapabilityGround ground(kAt);
  KeepingPeer peer;
  VaultModel vaults(ground.store(), ground.wallets, ground.review, ground.clock, ground.problems, ground.setup(),
                    peer.reads(), peer, peer, peer);
  UnwindResult result;
  result.position.token = kToken;
  result.position.symbol = "ONE";
  result.landedAt = kAt;
  const UnwindWatch::Event ended{UnwindWatch::Event::Finished{result}};

  CardState other;
  // Same network, different address, so only the token's address tells this card from the one the
  // exit belongs to.
  other.asset = AssetID::token(Network::base(), "0x5555555555555555555555555555555555555555");
  peer.card = other;
  vaults.unwound(ended);
  EXPECT_FALSE((*peer.card)->vaultLine);
  EXPECT_EQ(peer.closings, 0);

  CardState open;
  open.asset = AssetID::token(Network::base(), kToken);
  peer.card = open;
  vaults.unwound(ended);
  EXPECT_EQ((*peer.card)->vaultLine, "The vault sold ONE.");
  EXPECT_EQ(peer.closings, 1);

  // Whether landedAt holds a time decides the wording: with kAt the vault sold, with none it
  // couldn't sell. The card is still the open one, as the peer never removes it, so closings goes
  // from 1 to 2.
  result.landedAt = std::nullopt;
  vaults.unwound(UnwindWatch::Event{UnwindWatch::Event::Finished{result}});
  EXPECT_EQ((*peer.card)->vaultLine, "The vault couldn't sell ONE. Sell it from the owner wallet.");
  EXPECT_EQ(peer.closings, 2);
}

}  // namespace vault_alone_tests
}  // namespace
}  // namespace qx::app
