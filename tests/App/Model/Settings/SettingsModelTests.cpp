// The settings made alone: over a ground of its own, an undo history that keeps the reverts it
// is handed and a peer that records which switches others follow.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "App/CapabilityGround.h"
#include "App/KeptUndo.h"
#include "Foundation/Defaults.h"
#include "Model/Async.h"
#include "Model/Connections.h"
#include "Model/Settings/SettingsModel.h"

namespace qx::app {
namespace {
namespace settings_alone_tests {

// Keeps the switches in the order they were written, repeats included, so a test can compare the
// whole sequence. The other calls leave no trace here.
class RecordingPeer final : public SettingsPeer {
 public:
  void switchWritten(Switch which) override { written.push_back(which); }
  void settingsDuneKeyChanged() override {}
  void settingsSourcesChanged(const Connections&) override {}
  void settingsRunReview() override {}
  void settingsProbeLocalModel() override {}
  std::vector<Switch> written;
};

constexpr Date kAt = 1'780'000'000;

TEST(SettingsModelAlone, ReadsItsSwitchesWhenMadeAndSavesEachWriteBeforeThePeerFollowsIt) {
  CapabilityGround ground(kAt);
  // The two switches are stored with opposite values, so a model that ignored the store and used
  // one default for both would fail. They must be set before the model is made.
  ground.store().setMenuBar(false);
  ground.store().setHotKeys(true);
  KeptUndo undo;
  RecordingPeer peer;
  SettingsModel settings(ground.store(), ground.problems, ground.setup(), undo, peer);
  EXPECT_FALSE(*settings.menuBar);
  EXPECT_TRUE(*settings.hotKeys);

  // Plain assignment is what saves: the store is read back below without running the main queue,
  // so each write has to reach it at once.
  settings.menuBar = true;
  settings.sessionHUD = true;
  settings.accountSize = 2'500.0;
  EXPECT_TRUE(ground.store().menuBar());
  EXPECT_TRUE(ground.store().sessionHUD());
  EXPECT_EQ(ground.store().accountSize(), 2'500.0);
  using Switch = SettingsPeer::Switch;
  EXPECT_EQ(peer.written, (std::vector<Switch>{Switch::menuBar, Switch::sessionHUD})) << "the size has no follower";

  // Closing the first steps is one undoable step; its undo opens them again, saved.
  settings.setStartHere(true);
  EXPECT_TRUE(ground.store().startHereClosed());
  // The whole list is compared, which also shows that the three assignments above recorded no undo
  // step. That is why the revert sits at index 0.
  ASSERT_EQ(undo.names, std::vector<std::string>{"First steps closed"});
  undo.run(0);
  EXPECT_FALSE(ground.store().startHereClosed());
}

TEST(SettingsModelAlone, WhatTheStoreTellsIsRecordedAtOnceAndShownFromTheGuiThread) {
  CapabilityGround ground(kAt);
  KeptUndo undo;
  RecordingPeer peer;
  SettingsModel settings(ground.store(), ground.problems, ground.setup(), undo, peer);
  Defaults::Notice told;
  told.kind = Defaults::Notice::Kind::notWritten;
  told.message = "The settings file could not be written.";
  // The notice is handed over directly, so no write has to fail. The problem is logged within this
  // call, while the notice for the window waits for the main queue.
  settings.settingsTold(told);
  ASSERT_EQ(ground.problems.entries().size(), 1U);
  EXPECT_EQ(ground.problems.entries().front().message, told.message);
  EXPECT_FALSE(settings.settingsNotice->has_value()) << "shown only from the GUI thread's queue";
  ASSERT_TRUE(MainQueue::runUntil([&] { return settings.settingsNotice->has_value(); }));
  // A notWritten report from the store becomes an unsaved notice in the model.
  EXPECT_EQ((*settings.settingsNotice)->kind, SettingsModel::SettingsNotice::Kind::unsaved);

  // Unlike the store's report, this one shows without a turn of the queue and takes the place of
  // the unsaved notice.
  settings.refuseSharedGroupFolder("others can write in it.");
  EXPECT_EQ((*settings.settingsNotice)->kind, SettingsModel::SettingsNotice::Kind::sharedGroupFolder);
  // Cleared by hand, so that a second refusal would be seen if it set the notice again.
  settings.settingsNotice = std::nullopt;
  settings.refuseSharedGroupFolder("others can write in it.");
  EXPECT_FALSE(settings.settingsNotice->has_value()) << "told once a run";
  // One entry for the failed write and one for the folder, although the folder was refused twice.
  EXPECT_EQ(ground.problems.entries().size(), 2U);
}

}  // namespace settings_alone_tests
}  // namespace
}  // namespace qx::app
