// The paired phone's capability made alone: over a ground of its own, the connections and the vault
// it reads, an undo history of the test's, and a peer that counts what the phone asks of the
// others.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "App/CapabilityGround.h"
#include "App/KeptUndo.h"
#include "Model/Async.h"
#include "Model/Connections.h"
#include "Model/Sync/SyncModel.h"
#include "Records/Vault.h"
#include "Sync/SyncItem.h"

namespace qx::app {
namespace {
namespace sync_alone_tests {

class FakePeer final : public SyncPeer {
 public:
  void syncTakeRecords() override { ++asked; }
  void syncApplyConnections(const Connections&) override { ++asked; }
  void syncRunReview() override { ++asked; }
  void syncMergeLooks() override { ++asked; }
  void syncStopShortcut(const std::optional<std::string>&) override { ++asked; }
  void syncEndShortcut(const std::optional<std::string>&) override { ++asked; }
  Observed<Connections> links;
  Observed<std::optional<Vault>> vault;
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
  KeptUndo undo;
  SyncModel sync(ground.store(), ground.wallets, ground.problems, ground.log(), ground.setup(),
                 SyncReads{peer.links, peer.vault}, undo, peer);
  EXPECT_EQ(sync.pairing, nullptr) << "the controller is made only when the model starts pairing";

  Connections links;
  links.solanaRPC = "https://user:secret@node.example/path?key=abc";
  peer.links = links;
  Vault vault;
  vault.address = "0xVAULT";
  peer.vault = vault;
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
  EXPECT_EQ(undo.cleared, 0);
}

}  // namespace sync_alone_tests
}  // namespace
}  // namespace qx::app
