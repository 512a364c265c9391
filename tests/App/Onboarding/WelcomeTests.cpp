// The welcome screen: its hint, the layout switch, Start and the sample button; and the
// root view showing it while no wallet is watched.
#include <gtest/gtest.h>

#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QPixmap>

#include "App/ModelHarness.h"
#include "Model/Published.h"
#include "Model/Settings/SettingsModel.h"
#include "Onboarding/AddWalletSheet.h"
#include "Onboarding/Welcome.h"
#include "Shell/RootView.h"
#include "Theme/Components.h"
#include "Theme/TextZoom.h"

namespace qx::app {
namespace {
namespace welcome_tests {  // the file's own names, apart from its folder's in the unity build

const std::string kEvm = "0x1111111111111111111111111111111111111111";
const std::string kSol = "9WzDXwBbmkg8ZTbNMqUxvQRAyrZzDsGYdLVL9zYtAWWM";

// Without the key, networks of the evm family are unavailable and the others stay readable.
// Activity is always unknown, so no tick is lost to it. No resolve reader is set, so texts passed
// through here must not be names that get looked up.
EntryReaders readers(bool evmKey) {
  EntryReaders r;
  r.status = [evmKey](const Network& n) { return SourceStatus{evmKey || n.family() != Network::Family::evm, std::nullopt}; };
  r.activity = [](const std::string&, const Network&, std::stop_token) -> std::optional<bool> { return std::nullopt; };
  return r;
}

// Picks the networks before handing the entry over, so a hint or a view made from it starts with
// its selection in place.
std::shared_ptr<WalletEntry> prepared(const std::string& typed, bool evmKey) {
  auto entry = std::make_shared<WalletEntry>(readers(evmKey));
  entry->setAddress(typed);
  entry->pickNetworks();
  return entry;
}

// The same address gives the promise or the key hint depending on the key alone. Without it, 7 of
// the 8 networks for kEvm are locked and Hyperliquid remains, hence "7 more".
TEST(WelcomeHint, ByTheFirstRuleThatApplies) {
  const std::string promise = "Public address only. Vornacle never asks for a private key or seed phrase.";
  struct Case {
    std::string typed;
    bool evmKey;
    std::string hint;
  };
  const std::vector<Case> cases{
      {"", false, promise},
      {kSol, false, promise},
      {kEvm, true, promise},
      {kEvm, false, "Vornacle reads Hyperliquid. An Etherscan key is required for 7 more (add it in Settings)."},
      {"zz", false, "Vornacle can't read this address. Use 0x\u2026 (40 hex characters) or a Solana base58 address."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(WelcomeView::hint(*prepared(c.typed, c.evmKey)), c.hint);
  }
}

// The limit grows with the text: 980 × 1.3 = 1274, so 1273 is still narrow at that size and 1274
// is the first wide width.
TEST(WelcomeLayout, WideFrom980PointsScaledByTheTextSize) {
  EXPECT_FALSE(WelcomeView::wide(979, 1.0));
  EXPECT_TRUE(WelcomeView::wide(980, 1.0));
  EXPECT_FALSE(WelcomeView::wide(1273, 1.3));
  EXPECT_TRUE(WelcomeView::wide(1274, 1.3));
}

TEST(WelcomeView, StartAddsOnlyWithASelectedNetworkAndTheSampleAlwaysWorks) {
  std::vector<Wallet> added;
  int samples = 0;
  const auto make = [&](const std::string& typed, bool key) {
    // Both callbacks write to the test's own variables, so the views must not outlive them.
    auto view = std::make_unique<WelcomeView>([&](const Wallet& w) { added.push_back(w); }, [&] { ++samples; },
                                              prepared(typed, key));
    view->runner().settle();
    return view;
  };
  auto empty = make("", false);
  EXPECT_FALSE(empty->startButton()->isEnabled());
  // Called directly because clicking a disabled button does nothing; review itself must add
  // nothing when no network is selected.
  empty->review();
  empty->sampleButton()->click();
  EXPECT_TRUE(added.empty());
  EXPECT_EQ(samples, 1);

  auto evm = make(kEvm, false);
  EXPECT_TRUE(evm->startButton()->isEnabled());
  evm->review();
  ASSERT_EQ(added.size(), 1u);
  // Only the readable network goes into the wallet; the seven locked ones are left out.
  EXPECT_EQ(added[0].networks, std::vector<Network>{Network::hyperliquid()});
  EXPECT_TRUE(added[0].label.empty());

  // The layout follows the measured width.
  evm->show();
  // The view is shown first because Qt holds back the resize event of a hidden widget until it is
  // shown.
  evm->resize(979, 800);
  EXPECT_FALSE(evm->previewShown());
  evm->resize(1200, 800);
  EXPECT_TRUE(evm->previewShown());
}

// Measures the same view twice, without and with an application icon, since the icon decides both
// the number of pictures and the name's offset.
TEST(WelcomeView, TheNameStartsTheColumnUnlessTheProgramHasAnIcon) {
  // Where the program's name sits in its column, and what is drawn before it.
  const auto brand = [] {
    WelcomeView view([](const Wallet&) {}, [] {}, prepared("", false));
    view.resize(1200, 800);
    view.show();
    QLabel* name = nullptr;
    int icons = 0;
    for (auto* label : view.findChildren<QLabel*>()) {
      if (label->text() == QStringLiteral("Vornacle")) name = label;
      if (!label->pixmap().isNull()) ++icons;
    }
    // EXPECT rather than ASSERT, because a fatal assertion returns nothing and cannot stand in a
    // lambda with a result. The fallback of -1 below avoids reading a missing label.
    EXPECT_NE(name, nullptr);
    return std::pair(name ? name->x() : -1, icons);
  };
  // The icon belongs to the whole application, so one left set by another test would spoil the
  // first measurement.
  ASSERT_TRUE(QApplication::windowIcon().isNull());
  EXPECT_EQ(brand(), std::pair(0, 0));
  QPixmap square(16, 16);
  square.fill(Qt::darkBlue);
  QApplication::setWindowIcon(QIcon(square));
  const auto [x, icons] = brand();
  // Cleared before the checks, so that later tests start without an icon whatever the outcome
  // here.
  QApplication::setWindowIcon(QIcon());
  EXPECT_EQ(icons, 1);
  // The icon's width of 40 follows the text size; the gap of 10 after it does not.
  EXPECT_EQ(x, static_cast<int>(zoomed(40)) + 10);
}

class WelcomeRoot : public ModelHarness {};

TEST_F(WelcomeRoot, NoWalletsShowsTheWelcomeAndTheSampleLeavesIt) {
  AppModel& m = build();
  RootView root(m);
  EXPECT_EQ(RootView::contentFor(m), RootView::Content::welcome);
  auto* welcome = root.findChild<WelcomeView*>();
  ASSERT_NE(welcome, nullptr);
  welcome->sampleButton()->click();
  settle();
  EXPECT_TRUE(publishedOf(m).showsSample());
  // The sample is saved as well as shown, so the stored wallets match it too.
  EXPECT_EQ(SavedState(*defaults).wallets(), Sample::wallets());
  EXPECT_NE(RootView::contentFor(m), RootView::Content::welcome);
}

// The example rule says where a followed rule shows: the tray where the desktop has one, the
// window's toolbar where it has none, and it follows the tray as it comes and goes.
TEST_F(WelcomeRoot, TheExampleRuleShowsInTheTrayOnlyWhereThereIsOne) {
  AppModel& m = build();
  // Set before the root view is built, so the first text read is the one made for a desktop
  // without a tray.
  settingsOf(m).hasTray = false;
  RootView root(m);
  auto* where = root.findChild<QLabel*>(QStringLiteral("welcomeWhere"));
  ASSERT_NE(where, nullptr);
  EXPECT_EQ(where->text().toStdString(), "Strong \u00b7 in your toolbar");
  // The same label is read again without running the event loop, so the text must change in place
  // as soon as the setting does.
  settingsOf(m).hasTray = true;
  EXPECT_EQ(where->text().toStdString(), "Strong \u00b7 in your tray");
}

}  // namespace welcome_tests
}  // namespace
}  // namespace qx::app
