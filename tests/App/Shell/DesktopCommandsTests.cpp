// What the desktop hands the program on its command line: links of its scheme and the desktop
// entry's actions, read in order with everything else dropped, and carried out as the tray's
// items of the same names.
#include "Shell/DesktopCommands.h"

#include <gtest/gtest.h>

#include "App/ModelHarness.h"
#include "Model/Day/DayModel.h"
#include "Model/Published.h"
#include "Model/Wallets/WalletsModel.h"
#include "Sample/Sample.h"
#include "Shell/AppLinks.h"

namespace qx::app {
namespace {
namespace desktop_commands_tests {

using DesktopCommands::Action;
using DesktopCommands::Command;

TEST(DesktopCommands, LinksAndTheEntrysActionsAreReadInOrderAndNothingElse) {
  const QStringList arguments{"/usr/bin/Quarvenix",
                              "quarvenix://positions",
                              "--read-again",
                              "--bogus",
                              "https://example.com/rule/x",
                              "quarvenix://rule",
                              "--add-wallet",
                              "/home/trader/trades.csv",
                              "--stop-for-today",
                              "quarvenix://check?token=0xabc"};
  const std::vector<Command> expected{AppLink{AppLink::Positions{}}, Action::readAgain, Action::addWallet,
                                      Action::stopForToday, AppLink{AppLink::Check{"0xabc"}}};
  EXPECT_EQ(DesktopCommands::read(arguments), expected);
  // The program's own path is never a command, whatever it looks like.
  EXPECT_TRUE(DesktopCommands::read({"--add-wallet"}).empty());
  EXPECT_TRUE(DesktopCommands::read({"Quarvenix", "--ADD-WALLET", "add-wallet"}).empty());
}

class DesktopCommandsTest : public ModelHarness {};

TEST_F(DesktopCommandsTest, TheActionsDoWhatTheTrayItemsDoWhenThoseAreEnabled) {
  storeWallets({wallet(kAddress)});
  AppModel& m = build();
  publishedOf(m).review = std::make_shared<const Review>(complete());
  LinkRouter links(m);

  EXPECT_FALSE(DesktopCommands::follow({"Quarvenix", "--nothing"}, m, links));
  EXPECT_FALSE(*walletsOf(m).addingWallet);
  EXPECT_TRUE(DesktopCommands::follow({"Quarvenix", "--add-wallet"}, m, links));
  EXPECT_TRUE(*walletsOf(m).addingWallet);

  ASSERT_FALSE(dayOf(m).stopHolds());
  EXPECT_TRUE(DesktopCommands::follow({"Quarvenix", "--stop-for-today"}, m, links));
  EXPECT_TRUE(dayOf(m).stopHolds());
  // A second time while the stop holds changes nothing (the tray offers "End Stop…" then).
  const auto stop = *dayOf(m).manualStop;
  clock.set(*publishedOf(m).clock + 60);
  DesktopCommands::follow({"Quarvenix", "--stop-for-today"}, m, links);
  EXPECT_EQ(*dayOf(m).manualStop, stop);
}

TEST_F(DesktopCommandsTest, TheSampleTradersDayIsNeverStopped) {
  storeWallets(Sample::wallets());
  AppModel& m = build();
  publishedOf(m).review = std::make_shared<const Review>(complete());
  LinkRouter links(m);
  EXPECT_TRUE(DesktopCommands::follow({"Quarvenix", "--stop-for-today"}, m, links));
  EXPECT_FALSE(dayOf(m).stopHolds());
}

}  // namespace desktop_commands_tests
}  // namespace
}  // namespace qx::app
