// The paired phone's capability made alone: over a ground of its own and a peer that stands in
// for the connections, the vault and the Shortcuts, and counts what the phone asks of them.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "App/CapabilityGround.h"
#include "Model/Connections.h"
#include "Model/Sync/SyncModel.h"
#include "Sync/SyncItem.h"

namespace qx::app {
namespace {
namespace sync_alone_tests {

class FakePeer final : public SyncPeer {
 public:
  void syncForgetUndo() override { ++asked; }
  void syncTakeRecords() override { ++asked; }
  Connections syncConnections() const override { return links; }
  void syncApplyConnections(const Connections&) override { ++asked; }
  void syncRunReview() override { ++asked; }
  void syncMergeLooks() override { ++asked; }
  std::optional<std::string> syncVaultAddress() const override { return vault; }
  void syncStopShortcut(const std::optional<std::string>&) override { ++asked; }
  void syncEndShortcut(const std::optional<std::string>&) override { ++asked; }
  Connections links;
  std::optional<std::string> vault;
  int asked = 0;
};

constexpr Date kAt = 1'780'000'000;

SyncItem item(std::string key, std::optional<std::string> value) {
  SyncItem made;
  made.key = std::move(key);
  made.value = std::move(value);
  return made;
}

TEST(SyncModelAlone, APhonesHeldChangeSaysWhatItReplacesAsThePeerHasItNowWithoutItsSecrets) {
  CapabilityGround ground(kAt);
  FakePeer peer;
  SyncModel sync(ground.store(), ground.wallets, ground.problems, ground.log(), ground.setup(), peer);
  EXPECT_EQ(sync.pairing, nullptr) << "the controller is made only when the model starts pairing";

  peer.links.solanaRPC = "https://user:secret@node.example/path?key=abc";
  peer.vault = "0xVAULT";
  const struct {
    SyncItem held;
    std::string said;
  } cases[] = {
      {item("key/solana-rpc", "https://other.example/v1/key"),
       "Your phone asks Vornacle to read Solana from https://other.example/\u2026 instead of "
       "https://node.example/\u2026."},
      {item("key/solana-rpc", std::nullopt),
       "Your phone asks Vornacle to read Solana from the default node instead of https://node.example/\u2026."},
      {item("pref/vault", std::nullopt), "Your phone asks Vornacle to stop signing trades for the vault 0xVAULT."},
      {item("pref/vault", R"({"address":"0xNEW"})"),
       "Your phone asks Vornacle to sign trades for the vault 0xNEW instead of 0xVAULT."},
      {item("pref/stopShortcut", R"("Focus off")"),
       "Your phone asks Vornacle to run the Shortcut \u201cFocus off\u201d when a stop starts."},
      {item("pref/localModelURL", R"("")"), "Your phone asks Vornacle to stop using your local model server."},
  };
  for (const auto& [held, said] : cases) EXPECT_EQ(sync.phoneAskText(held), said) << held.key;

  // Without a controller an answer goes nowhere, and nothing is asked of the others.
  sync.answerPhone("key/solana-rpc", true);
  EXPECT_EQ(peer.asked, 0);
}

}  // namespace sync_alone_tests
}  // namespace
}  // namespace qx::app
