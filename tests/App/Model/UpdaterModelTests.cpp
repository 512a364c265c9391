// The update driver: when updates run at all, and the version that waits for the trader.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <thread>

#include "Model/Async.h"
#include "Model/UpdaterModel.h"

namespace qx::app {
namespace {
namespace updater_tests {

class CountingController final : public UpdateController {
 public:
  void checkNow() override { ++checks; }
  int checks = 0;
};

UpdaterModel::MakeController counting(int& made) {
  return [&made](UpdaterModel&) {
    ++made;
    return std::make_unique<CountingController>();
  };
}

TEST(UpdaterModel, UpdatesRunOnlyWithAnAbsoluteFeedAndAPublicKey) {
  struct Case {
    std::optional<std::string> feed, key;
    bool on;
  };
  const std::optional<std::string> none;
  const Case cases[] = {
      {none, std::string("key"), false},
      {std::string(""), std::string("key"), false},
      {std::string("not a url"), std::string("key"), false},
      {std::string("/feed.json"), std::string("key"), false},
      {std::string("https://updates.example.test/feed.json"), none, false},
      {std::string("https://updates.example.test/feed.json"), std::string(""), false},
      {std::string("https://updates.example.test/feed.json"), std::string("key"), true},
  };
  for (const Case& c : cases) {
    int made = 0;
    const UpdaterModel updater(c.feed, c.key, counting(made));
    EXPECT_EQ(updater.controller() != nullptr, c.on) << c.feed.value_or("(none)");
    EXPECT_EQ(made, c.on ? 1 : 0);
    EXPECT_EQ(updater.feedURL().has_value(), c.on);
    EXPECT_FALSE(updater.pendingVersion->has_value());
  }
}

TEST(UpdaterModel, OnlyTheFocusedApplicationLeavesAScheduledUpdateToTheChecker) {
  EXPECT_TRUE(UpdaterModel::showsScheduledUpdate(true));
  EXPECT_FALSE(UpdaterModel::showsScheduledUpdate(false));
  EXPECT_TRUE(UpdaterModel::supportsGentleReminders());
}

TEST(UpdaterModel, AVersionLeftToTheApplicationWaitsUntilTheTraderAttendsToIt) {
  int made = 0;
  UpdaterModel updater(std::string("https://updates.example.test/feed.json"), std::string("key"), counting(made));
  int changes = 0;
  const Subscription watch = updater.pendingVersion.subscribe([&] { ++changes; });
  EXPECT_EQ(updater.menuTitle(), "Check for Updates…");

  // The checker shows this one itself: nothing waits.
  updater.willShow("1.4", true);
  QCoreApplication::processEvents();
  EXPECT_FALSE(updater.pendingVersion->has_value());

  // Answered from the checker's own thread, the version still changes on the GUI thread.
  std::thread([&] { updater.willShow("1.4", false); }).join();
  EXPECT_FALSE(updater.pendingVersion->has_value());
  QCoreApplication::processEvents();
  EXPECT_EQ(*updater.pendingVersion, std::optional<std::string>("1.4"));
  EXPECT_EQ(updater.menuTitle(), "Update Available (1.4)…");

  // The same version again tells nobody.
  updater.willShow("1.4", false);
  QCoreApplication::processEvents();
  EXPECT_EQ(changes, 1);

  updater.attended();
  QCoreApplication::processEvents();
  EXPECT_FALSE(updater.pendingVersion->has_value());
  EXPECT_EQ(updater.menuTitle(), "Check for Updates…");

  updater.willShow("1.5", false);
  updater.willEnd();
  QCoreApplication::processEvents();
  EXPECT_FALSE(updater.pendingVersion->has_value());
}

TEST(UpdaterModel, AnAnswerThatArrivesAfterTheDriverIsGoneChangesNothing) {
  int made = 0;
  auto updater = std::make_unique<UpdaterModel>(std::string("https://updates.example.test/feed.json"),
                                                std::string("key"), counting(made));
  updater->willShow("2.0", false);
  updater.reset();
  QCoreApplication::processEvents();  // the queued change finds the driver gone
  SUCCEED();
}

}  // namespace updater_tests
}  // namespace
}  // namespace qx::app
