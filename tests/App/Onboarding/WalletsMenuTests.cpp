// The wallets menu's texts and items, the trade-file import behind it, and the import
// folder's guard reached through wallets typed into the add-wallet entry.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QFontMetrics>
#include <QMenu>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include "App/ModelHarness.h"
#include "Model/ModelGround.h"
#include "Model/Published.h"
#include "Model/Wallets/WalletsModel.h"
#include "Onboarding/WalletEntry.h"
#include "Onboarding/WalletsMenu.h"
#include "Shell/MainWindow.h"
#include "Theme/Tabs.h"
#include "Venues/ImportStore.h"

namespace qx::app {
namespace {
namespace wallets_menu_tests {  // the file's own names, apart from its folder's in the unity build

namespace fs = std::filesystem;

/// The menu's entries as text: a submenu as "title > item | item", a divider as "-".
std::vector<std::string> entries(QMenu* menu) {
  std::vector<std::string> out;
  for (auto* action : menu->actions()) {
    if (action->isSeparator()) {
      out.push_back("-");
    } else if (auto* sub = action->menu()) {
      std::string line = action->text().toStdString() + " >";
      for (auto* inner : sub->actions()) line += " " + (inner->isSeparator() ? std::string("-") : inner->text().toStdString());
      out.push_back(line);
    } else {
      out.push_back(action->text().toStdString());
    }
  }
  return out;
}

QAction* find(QMenu* menu, const std::string& text) {
  for (auto* action : menu->actions()) {
    if (action->text().toStdString() == text) return action;
    if (action->menu())
      if (auto* inner = find(action->menu(), text)) return inner;
  }
  return nullptr;
}

std::vector<QMessageBox*> alerts() {
  std::vector<QMessageBox*> out;
  for (auto* widget : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) out.push_back(box);
  return out;
}

class WalletsMenuTest : public ModelHarness {
 protected:
  fs::path file(const std::string& name, const std::string& bytes) {
    const auto path = files / name;
    ::qx::test::writeFileText(path, bytes);
    return path;
  }
  ::qx::test::TempDir files;
};

const std::string kBinance = "Date(UTC),Pair,Side,Price,Executed,Amount,Fee\n2024-03-01 10:00:00,SOLUSDT,BUY,150,1,150,0.1\n";

TEST_F(WalletsMenuTest, TheSampleShowsAsOneEntry) {
  AppModel& m = build();
  publishedOf(m).wallets = Sample::wallets();
  EXPECT_EQ(WalletsMenu::sampleNetworks(), (std::vector<std::string>{"Base", "Solana"}));
  EXPECT_EQ(WalletsMenu::tileTitle(publishedOf(m)), "Sample trader");
  EXPECT_EQ(WalletsMenu::tileDetail(publishedOf(m)), "Base, Solana");
  std::unique_ptr<QMenu> menu(WalletsMenu::menu(publishedOf(m), walletsOf(m), nullptr));
  EXPECT_EQ(entries(menu.get()), (std::vector<std::string>{"Sample trader \u00b7 Base, Solana > Remove Sample", "-",
                                                           "Add Wallet\u2026", "Import Trades from File\u2026"}));
  find(menu.get(), "Remove Sample")->trigger();
  EXPECT_TRUE(publishedOf(m).wallets->empty());
  EXPECT_TRUE(SavedState(*defaults).wallets().empty());
}

TEST_F(WalletsMenuTest, WalletsThatWereNeverReviewedCanGiveWayToTheSample) {
  AppModel& m = build();
  const auto unread = wallet("0x1111111111111111111111111111111111111111");
  publishedOf(m).wallets = std::vector<Wallet>{unread};
  groundOf(m).saved->setWallets(*publishedOf(m).wallets);
  // With a review shown, the trader's wallets are not offered away.
  publishedOf(m).review = std::make_shared<const Review>(complete());
  std::unique_ptr<QMenu> reviewed(WalletsMenu::menu(publishedOf(m), walletsOf(m), nullptr));
  EXPECT_EQ(find(reviewed.get(), "Use the Sample Trader"), nullptr);
  // Without one (the first read failed), the sample replaces them, saved, and is read.
  publishedOf(m).review = nullptr;
  std::unique_ptr<QMenu> menu(WalletsMenu::menu(publishedOf(m), walletsOf(m), nullptr));
  QAction* sample = find(menu.get(), "Use the Sample Trader");
  ASSERT_NE(sample, nullptr);
  sample->trigger();
  EXPECT_TRUE(publishedOf(m).showsSample());
  EXPECT_TRUE(Sample::isSample(SavedState(*defaults).wallets()));
  settle();
  EXPECT_FALSE(sampleReviewer->requests().empty());
}

TEST_F(WalletsMenuTest, WalletsAccountsAndTheTile) {
  AppModel& m = build();
  auto labelled = wallet("0x1111111111111111111111111111111111111111", {Network::ethereum(), Network::base()});
  labelled.label = "Main & co";
  auto bare = wallet("0x2222222222222222222222222222222222222222");
  bare.label.clear();
  const auto venue = *Wallet::create("import:coinbase:Coinbase", "", {Network::coinbase()});
  publishedOf(m).wallets = std::vector<Wallet>{labelled, bare, venue};
  EXPECT_EQ(WalletsMenu::tileTitle(publishedOf(m)), "Main & co");
  EXPECT_EQ(WalletsMenu::tileDetail(publishedOf(m)), "3 wallets");
  std::unique_ptr<QMenu> menu(WalletsMenu::menu(publishedOf(m), walletsOf(m), nullptr));
  const auto shown = entries(menu.get());
  ASSERT_EQ(shown.size(), 7u);
  // The label's "&" is doubled so that it shows as written rather than as a mnemonic.
  EXPECT_EQ(shown[0], "Main && co \u00b7 Ethereum, Base > Copy Address - Remove Wallet");
  EXPECT_EQ(shown[1], bare.shortForm() + " \u00b7 Base > Copy Address - Remove Wallet");
  EXPECT_EQ(shown[2], venue.shortForm() + " \u00b7 Coinbase > Remove Account and Its Files");
  // No review yet: the sample is one step away.
  EXPECT_EQ(std::vector<std::string>(shown.begin() + 3, shown.end()),
            (std::vector<std::string>{"-", "Use the Sample Trader", "Add Wallet\u2026", "Import Trades from File\u2026"}));

  find(menu.get(), "Copy Address")->trigger();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), labelled.address);
  walletsOf(m).addingWallet = false;
  find(menu.get(), "Add Wallet\u2026")->trigger();
  EXPECT_TRUE(*walletsOf(m).addingWallet);

  // The tile follows the list.
  WalletsMenu tile(publishedOf(m), walletsOf(m), true);
  EXPECT_EQ(tile.button()->accessibleDescription().toStdString(), "Main & co, 3 wallets");
  publishedOf(m).wallets = std::vector<Wallet>{};
  EXPECT_EQ(tile.button()->accessibleDescription().toStdString(), ", 0 wallets");
  WalletsMenu item(publishedOf(m), walletsOf(m), false);
  EXPECT_TRUE(item.accessibleDescription().isEmpty());
}

TEST_F(WalletsMenuTest, TheToolbarButtonDrawsNoArrowOverItsLabel) {
  AppModel& m = build();
  WalletsMenu item(publishedOf(m), walletsOf(m), false);
  auto* button = qobject_cast<QToolButton*>(item.button());
  ASSERT_NE(button, nullptr);
  button->resize(button->sizeHint());
  // The button as drawn with its menu and without: the menu adds nothing to the drawing, so
  // the style puts no arrow of its own in the corner under the label's last letter.
  const auto drawn = [button] {
    QImage image(button->size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    button->render(&image);
    return image;
  };
  const QImage withMenu = drawn();
  QMenu* menu = button->menu();
  button->setMenu(nullptr);
  const QImage without = drawn();
  button->setMenu(menu);
  EXPECT_TRUE(withMenu == without);
  // The label says that it opens a menu.
  EXPECT_TRUE(button->text().endsWith(symbolGlyph("chevron.down").value_or(QString())));
}

TEST_F(WalletsMenuTest, TradeFilesDroppedOnTheMainWindowAreImported) {
  AppModel& m = build();
  MainWindow window(m);
  const auto good = file("binance.csv", kBinance);
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(good.string())), QUrl("https://example.com/a.csv")});
  EXPECT_EQ(MainWindow::droppedFiles(data), std::vector<std::filesystem::path>{good});  // local files only
  EXPECT_TRUE(window.importDrop(data));
  // The file is read off the GUI thread: the drop returns at once, and the alert and the
  // account come when the import is done.
  EXPECT_EQ(*walletsOf(m).importing, 1);
  EXPECT_TRUE(alerts().empty());
  EXPECT_TRUE(publishedOf(m).wallets->empty());
  ASSERT_TRUE(MainQueue::runUntil([&] { return alerts().size() == 1; }));
  EXPECT_EQ(*walletsOf(m).importing, 0);
  EXPECT_EQ(publishedOf(m).wallets->size(), 1u);  // the Binance account joined the wallets
  alerts().front()->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

  QMimeData text;
  text.setText("not a file");
  EXPECT_FALSE(window.importDrop(text));
}

TEST_F(WalletsMenuTest, ImportingOneBadAndOneGoodFileGivesOneAlert) {
  AppModel& m = build();
  bool called = false;
  WalletsMenu::importURLs({}, walletsOf(m), [&](QMessageBox*) { called = true; });
  EXPECT_EQ(*walletsOf(m).importing, 0);
  const auto bad = file("notes.csv", "a,b\n1,2\n");
  const auto good = file("binance.csv", kBinance);
  QMessageBox* alert = nullptr;
  WalletsMenu::importURLs({bad, good}, walletsOf(m), [&](QMessageBox* shown) { alert = shown; });
  ASSERT_TRUE(MainQueue::runUntil([&] { return alert != nullptr; }));
  EXPECT_FALSE(called);
  EXPECT_EQ(alerts().size(), 1u);
  const auto text = alert->informativeText().toStdString();
  const auto split = text.find("\n\n");
  ASSERT_NE(split, std::string::npos);
  EXPECT_TRUE(text.starts_with("notes.csv"));
  EXPECT_EQ(text.substr(split + 2), "binance.csv: 1 fill from Binance.");
  EXPECT_EQ(alert->text().toStdString(), "Import");
  // File names are the trader's: the alert shows them as written, never as markup.
  const auto* informative = alert->findChild<QLabel*>("qt_msgbox_informativelabel");
  ASSERT_NE(informative, nullptr);
  EXPECT_EQ(informative->textFormat(), Qt::PlainText);
  alert->close();
  settle();
  // The same file again says it was imported before.
  EXPECT_EQ(walletsOf(m).importTrades(good), "binance.csv: you've already imported this file.");
}

// A short report once came in a window 128 pixels wide, its title "Import" cut to "I…t" by the
// window manager's buttons and its one sentence wrapped into a column.
TEST_F(WalletsMenuTest, TheImportAlertIsWideEnoughForItsTitleAndItsSentence) {
  AppModel& m = build();
  QMessageBox* alert = nullptr;
  WalletsMenu::importURLs({file("binance.csv", kBinance)}, walletsOf(m), [&](QMessageBox* shown) { alert = shown; });
  ASSERT_TRUE(MainQueue::runUntil([&] { return alert != nullptr; }));
  alert->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(alert));
  // A title bar holds the window's icon and three buttons beside the title.
  const QFontMetrics title(QApplication::font("QMdiSubWindowTitleBar"));
  EXPECT_GE(alert->width(), title.horizontalAdvance(alert->windowTitle()) + 4 * 32);
  const auto* informative = alert->findChild<QLabel*>("qt_msgbox_informativelabel");
  ASSERT_NE(informative, nullptr);
  // The one sentence reads on one line.
  EXPECT_GE(informative->contentsRect().width(), informative->fontMetrics().horizontalAdvance(informative->text()))
      << "\"" << informative->text().toStdString() << "\" wraps at " << informative->width();
  alert->close();
  settle();
}

// The exchanges the dialog names are the ones the importer reads, from its one list.
TEST_F(WalletsMenuTest, TheImportDialogNamesTheExchangesItReads) {
  AppModel& m = build();
  WalletsMenu::importFile(walletsOf(m));
  QFileDialog* dialog = nullptr;
  for (auto* widget : QApplication::allWidgets())
    if (auto* found = qobject_cast<QFileDialog*>(widget)) dialog = found;
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle().toStdString(), "Select a trade history CSV from Coinbase, Kraken, or Binance.");
  dialog->close();
  settle();
}

TEST_F(WalletsMenuTest, AnAccountTypedToLeaveTheImportsFolderRemovesNothingOutsideIt) {
  AppModel& m = build();
  const auto folder = WalletsModel::importsFolder();
  ASSERT_TRUE(folder);
  // A folder beside the imports folder that a crafted account text points at.
  const auto victim = folder->parent_path() / "victim";
  fs::create_directories(victim / "binance");
  ::qx::test::writeFileText(victim / "binance" / "keep.txt", "mine");

  // Typed into the add-wallet entry: the venue form is offered and can be added.
  EntryReaders readers;
  readers.status = [](const Network&) { return SourceStatus{true, std::nullopt}; };
  WalletEntry entry(readers);
  entry.setAddress("import:binance:../../victim/binance");
  entry.pickNetworks();
  const auto typed = entry.wallet("");
  ASSERT_TRUE(typed);
  walletsOf(m).add(*typed);
  settle();
  std::unique_ptr<QMenu> menu(WalletsMenu::menu(publishedOf(m), walletsOf(m), nullptr));
  auto* remove = find(menu.get(), "Remove Account and Its Files");
  ASSERT_NE(remove, nullptr);
  remove->trigger();
  settle();
  EXPECT_TRUE(publishedOf(m).wallets->empty());
  EXPECT_TRUE(fs::exists(victim / "binance" / "keep.txt"));
  EXPECT_TRUE(fs::exists(victim));
}

}  // namespace wallets_menu_tests
}  // namespace
}  // namespace qx::app
