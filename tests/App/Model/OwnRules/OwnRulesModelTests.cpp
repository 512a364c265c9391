// The own rules made alone: over a ground of its own whose rules folder is a temporary one, and a
// peer that counts what the files and books ask of the rules.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "App/CapabilityGround.h"
#include "Foundation/AtomicFile.h"
#include "Foundation/Defaults.h"
#include "Model/Async.h"
#include "Model/OwnRules/OwnRulesModel.h"
#include "Records/AdoptedRule.h"
#include "Sample/Sample.h"

namespace qx::app {
namespace {
namespace own_rules_alone_tests {

class CountingPeer final : public OwnRulesPeer {
 public:
  void ownRulesAdopt(const std::string& text, std::vector<AdoptedRule> next) override {
    adoptions.push_back(text);
    adopted = std::move(next);
  }
  void ownRulesRunShadows() override { ++shadows; }
  void ownRulesWritten() override { ++written; }
  InFlight followUps;
  /// The rules' adopted rules, which the own rules read and a book's rules replace.
  Observed<std::vector<AdoptedRule>> adopted;
  std::vector<std::string> adoptions;
  int shadows = 0;
  int written = 0;
};

constexpr Date kAt = 1'780'000'000;

struct OwnRulesAlone {
  CapabilityGround ground{kAt};
  CountingPeer peer;
  std::filesystem::path folder = ground.folder / "rules";
  OwnRulesAlone() {
    std::filesystem::create_directories(folder);
    const std::string path = folder.string();
    ground.store().setRulesBookmark(Defaults::Bytes(path.begin(), path.end()));
  }
  OwnRulesModel make() {
    return OwnRulesModel(ground.store(), ground.wallets, ground.review, ground.setup(), ground.log(), peer.adopted,
                         peer.followUps, peer);
  }
};

TEST(OwnRulesModelAlone, TheBookmarkedFolderHoldsTheLiveFileAndTheBooksWhoseChangesRerunTheShadows) {
  OwnRulesAlone alone;
  OwnRulesModel rules = alone.make();
  EXPECT_EQ(*rules.rulesFolder, alone.folder);
  EXPECT_EQ(rules.readRulesFile(), "") << "no live file yet";

  rules.saveRules("stop at 15%\n");
  EXPECT_EQ(*rules.rulesText, "stop at 15%\n");
  EXPECT_TRUE(std::filesystem::exists(alone.folder / "rules.txt"));

  EXPECT_EQ(rules.newBook("Calm", "stop at 10%\n"), "Calm");
  EXPECT_EQ(rules.newBook("Calm", "stop at 20%\n"), "Calm 2");
  EXPECT_EQ(alone.peer.shadows, 2);
  ASSERT_EQ(rules.books().size(), 2U);
  EXPECT_EQ(rules.books().front().name, "Calm");
  EXPECT_THROW(rules.newBook(".hidden", ""), FileError);

  // Without a review nothing is tested and no follow-up is held.
  rules.testOwnRules();
  ASSERT_TRUE(MainQueue::runUntil([] { return Workers::running() == 0 && MainQueue::pending() == 0; }));
  EXPECT_EQ(alone.peer.written, 0);
  EXPECT_EQ(alone.peer.followUps.running(), 0U);
}

TEST(OwnRulesModelAlone, TheSampleTraderReadsItsOwnRulesAndWritesNoFile) {
  OwnRulesAlone alone;
  OwnRulesModel rules = alone.make();
  alone.ground.wallets.initialise(Sample::wallets());
  EXPECT_EQ(rules.readRulesFile(), std::string(Sample::rulesText));
  rules.saveRules("mine\n");
  EXPECT_FALSE(std::filesystem::exists(alone.folder / "rules.txt"));
  EXPECT_EQ(rules.newBook("Calm", "x"), "Calm");
  EXPECT_FALSE(std::filesystem::exists(alone.folder / "books" / "Calm.txt"));
  rules.useBook("stop at 15%\n", "Calm");
  EXPECT_TRUE(alone.peer.adoptions.empty());
}

}  // namespace own_rules_alone_tests
}  // namespace
}  // namespace qx::app
