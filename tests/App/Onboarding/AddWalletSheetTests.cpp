// The add-wallet sheet: chips, the add action and its guards, the one-click names, and the
// runner that drives the entry's lookup and network pick on worker threads.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QLabel>
#include <QLineEdit>
#include <chrono>
#include <string>
#include <vector>
#include <thread>

#include "App/ModelHarness.h"
#include "DataSources/DataSources.h"
#include "Model/Published.h"
#include "Model/Settings/SettingsModel.h"
#include "Model/Wallets/WalletsModel.h"
#include "Onboarding/AddWalletSheet.h"
#include "Shell/MainWindow.h"
#include "Theme/Components.h"
#include "Theme/TextZoom.h"
#include "support/FixtureServer.h"

namespace qx::app {
namespace {

const std::string kEvm = "0x1111111111111111111111111111111111111111";

EntryReaders readers(std::map<std::string, std::string> names = {}) {
  EntryReaders r;
  r.status = [](const Network& n) { return SourceStatus{n != Network::bsc(), std::nullopt}; };
  r.activity = [](const std::string&, const Network& n, std::stop_token) -> std::optional<bool> {
    return n == Network::base();
  };
  r.resolve = [names](const std::string& name, std::stop_token) {
    const auto found = names.find(name);
    if (found == names.end()) throw std::runtime_error(name + " has no address.");
    return found->second;
  };
  return r;
}

bool waitFor(const std::function<bool()>& done) {
  for (int i = 0; i < 400 && !done(); ++i) {
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

/// Types `text` into the field as the trader would (the line edit's edit signal).
void type(QLineEdit* line, const std::string& text) {
  line->setText(line->text() + QString::fromStdString(text));
  emit line->textEdited(line->text());
}

void pressReturn(QLineEdit* line) { emit line->returnPressed(); }

TEST(AddWalletSheet, TypedAddressIsPickedOnWorkersAndAddedWithItsName) {
  std::vector<Wallet> added;
  AddWalletSheet sheet([&](const Wallet& w) { added.push_back(w); }, std::make_shared<WalletEntry>(readers()));
  EXPECT_FALSE(sheet.addButton()->isEnabled());
  sheet.add();  // nothing typed: nothing added
  EXPECT_TRUE(added.empty());

  type(sheet.field()->line(), kEvm);
  ASSERT_TRUE(waitFor([&] { return !sheet.runner().entry().checking() && !sheet.runner().entry().activity().empty(); }));
  const auto& entry = sheet.runner().entry();
  // bsc cannot be read: no chip; base showed activity, so the others are unticked.
  EXPECT_EQ(sheet.chips().size(), 7u);
  EXPECT_EQ(entry.selected(), std::vector<Network>{Network::base()});
  EXPECT_TRUE(sheet.addButton()->isEnabled());

  // "Primary" replaces what was typed in the name field.
  sheet.labelField()->setText("typed");
  for (auto* tile : sheet.findChildren<QAbstractButton*>("nameTile"))
    if (tile->accessibleName() == "Primary") tile->click();
  EXPECT_EQ(sheet.labelField()->text(), "Primary");
  sheet.add();
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0].address, kEvm);
  EXPECT_EQ(added[0].label, "Primary");
  EXPECT_EQ(added[0].networks, std::vector<Network>{Network::base()});
}

TEST(AddWalletSheet, UntickingEveryChipDisablesAdding) {
  std::vector<Wallet> added;
  auto entry = std::make_shared<WalletEntry>(readers());
  entry->setAddress("9WzDXwBbmkg8ZTbNMqUxvQRAyrZzDsGYdLVL9zYtAWWM");
  AddWalletSheet sheet([&](const Wallet& w) { added.push_back(w); }, entry);
  ASSERT_TRUE(waitFor([&] { return !entry->selected().empty(); }));
  ASSERT_EQ(sheet.chips().size(), 1u);
  sheet.chips()[0]->click();
  EXPECT_FALSE(sheet.addButton()->isEnabled());
  pressReturn(sheet.field()->line());
  EXPECT_TRUE(added.empty());
}

TEST(AddWalletSheet, NameIsLookedUpAfterThePauseAndLabelsTheWallet) {
  std::vector<Wallet> added;
  auto entry = std::make_shared<WalletEntry>(readers({{"Alice.ETH", kEvm}}));
  AddWalletSheet sheet([&](const Wallet& w) { added.push_back(w); }, entry);
  sheet.runner().setPause(20);
  type(sheet.field()->line(), "Alice.ETH");
  EXPECT_NE(sheet.field()->badge()->text().toStdString().find("Name lookup"), std::string::npos);
  pressReturn(sheet.field()->line());  // still resolving: nothing
  EXPECT_TRUE(added.empty());
  ASSERT_TRUE(waitFor([&] { return !entry->selected().empty() && !entry->checking(); }));
  sheet.add();
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0].label, "alice.eth");
}

TEST(AddWalletSheet, NotAnAddressShowsTheProblemAndNoNetworks) {
  AddWalletSheet sheet([](const Wallet&) {}, std::make_shared<WalletEntry>(readers()));
  type(sheet.field()->line(), "<b>bold</b>");
  EXPECT_TRUE(sheet.chips().empty());
  EXPECT_FALSE(sheet.addButton()->isEnabled());
  const auto* problem = sheet.findChild<QLabel*>("addressProblem");
  ASSERT_NE(problem, nullptr);
  EXPECT_FALSE(problem->isHidden());
  EXPECT_EQ(problem->textFormat(), Qt::PlainText);
  EXPECT_EQ(sheet.field()->badge()->textFormat(), Qt::PlainText);
}

/// Each widget of the shown sheet that is cut: one that runs past the sheet's foot or whose
/// wrapping text has less height than its width needs.
std::vector<std::string> cutOff(const AddWalletSheet& sheet) {
  std::vector<std::string> cut;
  for (const QWidget* part : sheet.findChildren<QWidget*>()) {
    if (!part->isVisibleTo(&sheet) || part->isWindow()) continue;
    const QRect box(part->mapTo(&sheet, QPoint(0, 0)), part->size());
    const auto* text = qobject_cast<const QLabel*>(part);
    const QString name = text ? text->text().left(40) : QString::fromLatin1(part->metaObject()->className());
    if (!sheet.rect().contains(box))
      cut.push_back(name.toStdString() + " runs past the sheet (its foot at " + std::to_string(box.bottom()) + " of " +
                    std::to_string(sheet.height()) + ")");
    else if (part->hasHeightForWidth() && part->height() < part->heightForWidth(part->width()))
      cut.push_back(name.toStdString() + " is cut: " + std::to_string(part->height()) + " of " +
                    std::to_string(part->heightForWidth(part->width())));
  }
  return cut;
}

TEST(AddWalletSheet, OnScreenItShowsEveryChipAndNoteWholeAtEveryTextSize) {
  // Two rows of network chips for an EVM address, the public endpoint's note for a Solana
  // one, at the smallest text and at the largest, in the sheet as a trader opens it.
  EntryReaders slow = readers();
  slow.status = [](const Network& n) {
    return SourceStatus{true, n == Network::solana() ? std::optional<std::string>("public endpoint") : std::nullopt};
  };
  for (const double zoom : {0.85, 1.0, 1.5}) {
    TextZoom::shared().setScale(zoom);
    for (const std::string& address : {kEvm, std::string("9WzDXwBbmkg8ZTbNMqUxvQRAyrZzDsGYdLVL9zYtAWWM")}) {
      AddWalletSheet sheet([](const Wallet&) {}, std::make_shared<WalletEntry>(slow));
      sheet.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
      type(sheet.field()->line(), address);
      ASSERT_TRUE(waitFor([&] { return !sheet.runner().entry().checking() && !sheet.chips().empty(); }));
      for (int turn = 0; turn < 5; ++turn) QApplication::processEvents();
      const auto cut = cutOff(sheet);
      std::string said;
      for (const auto& line : cut) said += "\n  " + line;
      EXPECT_TRUE(cut.empty()) << "at text size " << zoom << " for " << address << ":" << said;
    }
  }
  TextZoom::shared().usual();
}

class AddWalletModel : public ModelHarness {};

TEST_F(AddWalletModel, NetworksAreReadFromTheExplorerAndTheWalletIsWatched) {
  // The key-less explorer on 127.0.0.1: Ethereum has a transaction, Avalanche none.
  ::qx::test::FixtureServer explorer;
  const auto rows = [](nlohmann::json list) {
    return ::qx::test::FixtureReply::json(nlohmann::json{{"status", "1"}, {"message", "OK"}, {"result", list}}.dump());
  };
  explorer.reply("/v2/network/mainnet/evm/1/etherscan/api",
                 rows(nlohmann::json::array({{{"hash", "0xT"}, {"blockNumber", "5"}, {"timeStamp", "1700000000"}}})));
  explorer.reply("/v2/network/mainnet/evm/43114/etherscan/api", rows(nlohmann::json::array()));
  ::qx::test::FakeSleeper sleeper;
  auto sources = std::make_shared<const DataSources>(
      EVMSource(std::nullopt, HttpClient::make(), EVMExplorerOrigins{explorer.baseURL(), explorer.baseURL()}, sleeper),
      SolanaSource{}, HyperliquidSource(HttpClient::make(), explorer.baseURL() + "/info"));

  AppModel& m = build();
  AddWalletSheet sheet([&m](const Wallet& w) { walletsOf(m).add(w); }, std::make_shared<WalletEntry>(EntryReaders::over(sources)));
  type(sheet.field()->line(), kEvm);
  ASSERT_TRUE(waitFor([&] { return !sheet.runner().entry().checking() && !sheet.runner().entry().activity().empty(); }));
  const auto& entry = sheet.runner().entry();
  // The chains that need a key are locked; Hyperliquid gave no answer and keeps its tick.
  EXPECT_EQ(entry.activity(), (std::map<Network, bool>{{Network::ethereum(), true}, {Network::avalanche(), false}}));
  EXPECT_EQ(entry.selected(), (std::vector<Network>{Network::ethereum(), Network::hyperliquid()}));
  EXPECT_EQ(entry.locked().size(), 5u);
  for (const auto& request : explorer.requests()) EXPECT_NE(request.path, "/v2/api");
  sheet.add();
  settle();
  ASSERT_EQ(publishedOf(m).wallets->size(), 1u);
  EXPECT_EQ((*publishedOf(m).wallets)[0].address, kEvm);
  EXPECT_EQ(SavedState(*defaults).wallets(), *publishedOf(m).wallets);
}

TEST_F(AddWalletModel, PresenterOpensTheSheetWithTheHandedOverAddressAndClosingClearsTheFlag) {
  AppModel& m = build();
  QWidget window;
  AddWalletPresenter presenter(walletsOf(m), settingsOf(m), &window);
  walletsOf(m).walletToAdd = kEvm;
  walletsOf(m).addingWallet = true;
  ASSERT_TRUE(waitFor([&] { return presenter.sheet() != nullptr; }));
  EXPECT_EQ(presenter.sheet()->field()->line()->text().toStdString(), kEvm);
  presenter.sheet()->reject();
  EXPECT_FALSE(*walletsOf(m).addingWallet);
  EXPECT_FALSE(walletsOf(m).walletToAdd->has_value());
}

TEST_F(AddWalletModel, TheMainWindowPresentsTheSheetWhenTheModelAsksForAWallet) {
  AppModel& m = build();
  MainWindow window(m);
  auto* presenter = window.findChild<AddWalletPresenter*>();
  ASSERT_NE(presenter, nullptr);
  walletsOf(m).addingWallet = true;
  ASSERT_TRUE(waitFor([&] { return presenter->sheet() != nullptr; }));
  presenter->sheet()->reject();
  EXPECT_FALSE(*walletsOf(m).addingWallet);
}

TEST(AddWalletSheet, TheAddressFieldGoesWhileItsLineHasTheFocusWithoutItsFocusWatchFiring) {
  // The field's line gives up the focus as the field's children go, after the field's own
  // part is gone: its focus watch must be gone by then (the sanitizers stop on a call into the
  // half-destroyed field otherwise).
  AddWalletSheet sheet([](const Wallet&) {}, std::make_shared<WalletEntry>(readers()));
  sheet.show();
  sheet.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
  QPointer<AddressField> field = sheet.field();
  field->line()->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), field->line());
  delete field.data();
  EXPECT_TRUE(field.isNull());
  EXPECT_TRUE(sheet.isVisible());
}

}  // namespace
}  // namespace qx::app
