// The first run as a new user meets it: clean folders, the real window on the welcome screen,
// a wallet typed or a trade file dropped, and the review read through the program's own readers
// from services on 127.0.0.1, down to the round trips in the trades list; and the failed read,
// which must leave the trader a way out of it.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include <nlohmann/json.hpp>

#include "App/ModelHarness.h"
#include "App/ProgramServices.h"
#include "DataSources/DataSources.h"
#include "Market/AttemptBook.h"
#include "Market/PlaceInLine.h"
#include "Market/SellerBook.h"
#include "Model/Published.h"
#include "Model/Review/ReviewModel.h"
#include "Onboarding/AddWalletSheet.h"
#include "Onboarding/ReadHelp.h"
#include "Onboarding/Welcome.h"
#include "OpenBook/BookReader.h"
#include "Paths/PricePaths.h"
#include "Pools/PoolBook.h"
#include "Pools/PoolNow.h"
#include "Pools/PoolPrices.h"
#include "Prices/PriceBook.h"
#include "Prices/TokenInfoBook.h"
#include "Reports/ControlBook.h"
#include "Review/Reviewer.h"
#include "Sample/Sample.h"
#include "Sample/SampleReviewer.h"
#include "SavedState/SavedState.h"
#include "Shell/MainWindow.h"
#include "Shell/QuarvenixApp.h"
#include "Shell/RootView.h"
#include "Sources/EVMCosts.h"
#include "Theme/TextZoom.h"
#include "Theme/Theme.h"
#include "Trades/TradeRow.h"
#include "Trades/TradesView.h"
#include "Workspace/Toolbar.h"
#include "support/FixtureServer.h"
#include "support/NetworkPath.h"

namespace qx::app {
namespace {
namespace first_run_tests {  // the file's own names, apart from its folder's in the unity build

using nlohmann::json;
using ::qx::test::FixtureReply;
using ::qx::test::FixtureRequest;
using ::qx::test::FixtureServer;

constexpr Date kDay = 86'400;
const std::string kWallet = "0x3333333333333333333333333333333333333333";
const std::string kRouter = "0x7a250d5630b4cf539739df2c5dacb4c659f2488d";

// The wallet's trades on Ethereum, with the coin at $2,000 all along and no fees: 1 ETH for
// 1,000 PEPE five days ago, sold for 1.5 ETH a day later (+$1,000 over one day); 0.5 ETH for
// 1,000 WOJAK three days ago, sold for 0.25 ETH six hours later (−$500 over six hours).
struct Trade {
  std::string token, symbol;
  Date bought, sold;
  std::string paidWei, gotWei;
};
const std::vector<Trade>& trades() {
  static const std::vector<Trade> list{
      {"0x6982508145454ce325ddbe47a25d4ec3d2311933", "PEPE", kNow - 5 * kDay, kNow - 4 * kDay, "1000000000000000000",
       "1500000000000000000"},
      {"0x5026f006b85729a8b14553fae6af249ad16c9aab", "WOJAK", kNow - 3 * kDay, kNow - 3 * kDay + 6 * 3600,
       "500000000000000000", "250000000000000000"},
  };
  return list;
}

json row(const std::string& hash, std::int64_t block, Date time, const std::string& from, const std::string& to,
         const std::string& value) {
  return {{"hash", hash},     {"blockNumber", std::to_string(block)},
          {"timeStamp", std::to_string(static_cast<std::int64_t>(time))},
          {"from", from},     {"to", to},
          {"value", value},   {"gasUsed", "0"},
          {"gasPrice", "0"},  {"isError", "0"}};
}

/// The explorer's three lists of the wallet, newest first, for Ethereum; every other network
/// and wallet has none.
FixtureReply explorer(const FixtureRequest& request, const std::string& chain) {
  const auto list = [](const json& rows) {
    return FixtureReply::json(json{{"status", "1"}, {"message", "OK"}, {"result", rows}}.dump());
  };
  const auto none = FixtureReply::json(R"({"status":"0","message":"No transactions found","result":[]})");
  if (request.param("module") == "proxy")
    return FixtureReply::json(R"({"jsonrpc":"2.0","id":1,"error":{"code":-32000,"message":"execution reverted"}})");
  const bool firstPage = request.param("page") == "1" || request.param("page").empty();
  if (chain != "1" || request.param("module") != "account" || request.param("address") != kWallet || !firstPage)
    return none;
  json txs = json::array(), tokens = json::array(), internal = json::array();
  std::int64_t block = 100;
  for (const auto& trade : trades()) {
    const auto buy = "0xb" + std::to_string(block), sell = "0xc" + std::to_string(block);
    txs.push_back(row(sell, block + 1, trade.sold, kWallet, kRouter, "0"));
    txs.push_back(row(buy, block, trade.bought, kWallet, kRouter, trade.paidWei));
    for (const auto& [hash, at, from, to] : {std::tuple{sell, block + 1, kWallet, kRouter}, std::tuple{buy, block, kRouter, kWallet}}) {
      json moved = row(hash, at, at == block ? trade.bought : trade.sold, from, to, "1000000000000000000000");
      moved["contractAddress"] = trade.token;
      moved["tokenDecimal"] = "18";
      moved["tokenSymbol"] = trade.symbol;
      tokens.push_back(moved);
    }
    internal.push_back(row(sell, block + 1, trade.sold, kRouter, kWallet, trade.gotWei));
    block += 10;
  }
  const auto newestFirst = [](json rows) {
    std::sort(rows.begin(), rows.end(), [](const json& a, const json& b) {
      return std::stoll(a["timeStamp"].get<std::string>()) > std::stoll(b["timeStamp"].get<std::string>());
    });
    return rows;
  };
  const std::string action = request.param("action");
  if (action == "txlist") return list(newestFirst(txs));
  if (action == "tokentx") return list(newestFirst(tokens));
  if (action == "txlistinternal") return list(newestFirst(internal));
  return none;
}


/// The outside services with this file's explorer lists.
class Services : public ProgramServices {
 public:
  explicit Services(bool refusing) : ProgramServices(refusing, explorer) {}
};

class FirstRun : public ModelHarness {
 protected:
  void SetUp() override {
    ModelHarness::SetUp();
    Theme::shared().apply(Appearance::light);
    TextZoom::shared().usual();
  }
  void TearDown() override {
    app.reset();
    services.reset();
    ModelHarness::TearDown();
  }

  /// The program over the services, as it starts: its window shown and its first read asked.
  void start(bool refusing) {
    if (!services) services = std::make_unique<Services>(refusing);
    AppSetup made = setup();
    made.environment = {};  // no key or node from the machine's environment
    made.readers = services->readers();
    made.makeReviewer = services->reviewers(clock);
    const Clock* at = &clock;
    made.makeSampleReviewer = [at](std::shared_ptr<const Sample> sample, std::optional<std::filesystem::path> file) {
      return std::make_shared<CoreReviewActor>(SampleReviewer::make(std::move(sample), std::move(file), {}, *at));
    };
    app = std::make_unique<QuarvenixApp>(std::move(made));
    app->window().resize(1440, 900);
    app->start();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&app->window()));
  }

  RootView& root() { return *app->window().root(); }
  /// The toolbar of the content on screen, once the layout has shown a new content.
  WalletsToolbar* toolbar() {
    WalletsToolbar* bar = nullptr;
    waitFor([&] { return (bar = shown<WalletsToolbar>()) != nullptr; }, 10);
    return bar;
  }
  /// The child of the root on screen of that type: a content being replaced goes later.
  template <class T>
  T* shown() {
    for (T* child : root().findChildren<T*>()) {
      if (child->isVisible()) return child;
    }
    return nullptr;
  }
  AppModel& m() { return app->model(); }

  /// Waits for `done` with the GUI thread's work running; a read under the sanitizers on two
  /// busy cores takes several seconds, so the deadline is wide, and a hang still ends it.
  bool waitFor(const std::function<bool()>& done, double seconds = 90) {
    return MainQueue::runUntil(
        [&] {
          QApplication::processEvents();
          return done();
        },
        seconds);
  }

  /// Types the address into the welcome field and presses Start once the networks are picked.
  void typeAndStart(const std::string& address) {
    auto* welcome = root().findChild<WelcomeView*>();
    ASSERT_NE(welcome, nullptr);
    welcome->field()->line()->setFocus();
    QTest::keyClicks(welcome->field()->line(), QString::fromStdString(address));
    ASSERT_TRUE(waitFor([&] {
      const auto& entry = welcome->runner().entry();
      return !entry.checking() && !entry.selected().empty() && welcome->startButton()->isEnabled();
    }));
    QTest::mouseClick(welcome->startButton(), Qt::LeftButton);
  }

  /// Waits for the workspace, goes to the trades page with its key and waits for the list
  /// to show `count` trips; the list on screen then, or none.
  TradesView* tradesListed(std::size_t count) {
    if (!waitFor([&] { return root().content() == RootView::Content::workspace; })) {
      ADD_FAILURE() << "no review: " << reviewOf(m()).error->value_or("no error") << ", content "
                    << static_cast<int>(root().content());
      return nullptr;
    }
    const auto& keyed = Workspace::Page::keyed();
    const auto at = std::find_if(keyed.begin(), keyed.end(),
                                 [](const Workspace::Page& page) { return page.kind == Workspace::Page::Kind::trades; });
    EXPECT_NE(at, keyed.end());
    QAction* action = app->window().pageActions().at(static_cast<std::size_t>(at - keyed.begin()));
    // The keys reach the window once it is active again (a closed alert hands it back).
    app->window().activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&app->window()));
    QTest::keySequence(&app->window(), action->shortcut());
    // A later pass of the review may build the list again: the one on screen is asked each time.
    TradesView* view = nullptr;
    if (waitFor([&] { return (view = shown<TradesView>()) && view->shown().size() == count; })) return view;
    ADD_FAILURE() << (view ? view->shown().size() : 0) << " trips listed, " << count << " expected";
    return nullptr;
  }

  /// One trip as the trades list should show it: the start of its spoken row (token, network),
  /// its result with the change, and the held column's text.
  struct Listed {
    std::string token, result, held;
  };
  /// Checks that the list shows each trip as `rows` says, and no other.
  static void expectListed(const TradesView& view, const std::vector<Listed>& rows) {
    EXPECT_EQ(view.shown().size(), rows.size());
    EXPECT_TRUE(view.columns().held);
    for (const auto& want : rows) {
      SCOPED_TRACE(want.token);
      const auto& shown = view.shown();
      const auto trip = std::find_if(shown.begin(), shown.end(), [&](const RoundTrip& each) {
        return want.token.starts_with(each.symbol + ",");
      });
      ASSERT_NE(trip, shown.end());
      const int row = view.items().rowOf(static_cast<std::size_t>(trip - shown.begin()));
      ASSERT_GE(row, 0);
      const auto spoken = view.items().data(view.items().index(row), Qt::AccessibleTextRole).toString().toStdString();
      EXPECT_TRUE(spoken.starts_with(want.token)) << spoken;
      EXPECT_NE(spoken.find(", " + want.result), std::string::npos) << spoken;
      EXPECT_EQ(TradeRow::heldText(*trip), want.held);
    }
  }

  std::unique_ptr<Services> services;
  std::unique_ptr<QuarvenixApp> app;
};

TEST_F(FirstRun, AnAddressTypedOnTheWelcomeScreenIsReadAndItsRoundTripsFillTheTradesList) {
  start(false);
  ASSERT_EQ(root().content(), RootView::Content::welcome);
  EXPECT_EQ(app->window().windowTitle().toStdString(), "Vornacle");
  typeAndStart(kWallet);
  ASSERT_TRUE(waitFor([&] { return root().content() == RootView::Content::workspace; }))
      << reviewOf(m()).error->value_or("no error, content " + std::to_string(static_cast<int>(root().content())));
  ASSERT_EQ(publishedOf(m()).wallets->size(), 1u);
  EXPECT_EQ((*publishedOf(m()).wallets)[0].address, kWallet);
  EXPECT_FALSE(services->explorerServer().requests().empty());

  TradesView* view = tradesListed(trades().size());
  ASSERT_NE(view, nullptr);
  // The fixture's two trades, each one round trip: the token, its result and its hold.
  expectListed(*view, {{"PEPE, Ethereum", "+\u2060$1,000, +50%", "1.0d"},
                       {"WOJAK, Ethereum", "\u2212\u2060$500, \u221250%", "6.0h"}});
}

TEST_F(FirstRun, ACoinbaseFillsFileDroppedOnTheWindowFillsTheTradesList) {
  start(false);
  ASSERT_EQ(root().content(), RootView::Content::welcome);
  // A Coinbase Advanced fills export: SOL bought at $150 and sold at $170 a day later, ETH
  // bought at $2,000 and sold at $1,900 two hours later.
  const auto file = folders_ / "fills.csv";
  std::ofstream(file) << "portfolio,trade id,product,side,created at,size,size unit,price,fee,total,price/fee/total unit\n"
                         "Default,9001,SOL-USD,BUY,2026-05-20T14:00:00.000Z,10,SOL,150,0,-1500,USD\n"
                         "Default,9002,SOL-USD,SELL,2026-05-21T14:00:00.000Z,10,SOL,170,0,1700,USD\n"
                         "Default,9003,ETH-USD,BUY,2026-05-22T09:00:00.000Z,1,ETH,2000,0,-2000,USD\n"
                         "Default,9004,ETH-USD,SELL,2026-05-22T11:00:00.000Z,1,ETH,1900,0,1900,USD\n";
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(file.string()))});
  const QPoint at = app->window().rect().center();
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&app->window(), &enter);
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&app->window(), &drop);
  EXPECT_TRUE(drop.isAccepted());

  // The import says what it found; the alert closes and the account's review fills the list.
  QPointer<QMessageBox> alert;
  ASSERT_TRUE(waitFor([&] {
    alert = app->window().findChild<QMessageBox*>("importAlert");
    if (!alert) alert = QApplication::activeModalWidget() ? qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) : nullptr;
    return alert != nullptr && !alert->informativeText().isEmpty();
  }));
  EXPECT_TRUE(alert->informativeText().contains(QStringLiteral("Coinbase"))) << alert->informativeText().toStdString();
  alert->accept();
  TradesView* view = tradesListed(2);
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(publishedOf(m()).wallets->size(), 1u);
  EXPECT_EQ((*publishedOf(m()).wallets)[0].family(), Network::Family::venue);
  expectListed(*view, {{"SOL, Coinbase", "+\u2060$200", "1.0d"}, {"ETH, Coinbase", "\u2212\u2060$100", "2.0h"}});
}

TEST_F(FirstRun, WithNoNetworkTheReadEndsOnTheFailureScreenWithItsHelpWithinItsTimeOuts) {
  // A machine with no route out: every address is refused and the system has no path.
  auto cutOff = std::make_unique<qx::test::NetworkPath>(false);
  start(true);
  const auto began = std::chrono::steady_clock::now();
  typeAndStart(kWallet);
  ASSERT_TRUE(waitFor([&] { return root().content() == RootView::Content::error && !reviewOf(m()).progress->has_value(); }, 120))
      << "content " << static_cast<int>(root().content());
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  EXPECT_LT(took, 60) << "the failed read took " << took << " s";
  // The page comes on screen under the toolbar with the heading, the reader's own words, the
  // help for a machine that is offline and one step: read again.
  ASSERT_NE(toolbar(), nullptr);
  std::vector<std::string> texts;
  for (const auto* label : root().findChildren<QLabel*>()) {
    if (label->isVisible()) texts.push_back(label->text().toStdString());
  }
  const auto showing = [&](const std::string& text) { return std::find(texts.begin(), texts.end(), text) != texts.end(); };
  EXPECT_TRUE(showing("Vornacle can't build the report"));
  ASSERT_TRUE(reviewOf(m()).error->has_value());
  EXPECT_TRUE(showing(**reviewOf(m()).error)) << **reviewOf(m()).error;
  EXPECT_NE(reviewOf(m()).error->value_or("").find("The Internet connection appears to be offline."), std::string::npos)
      << **reviewOf(m()).error;
  ASSERT_EQ(*reviewOf(m()).errorCause, SourceError::Cause::offline);
  const auto help = ReadHelp::of(*reviewOf(m()).errorCause);
  ASSERT_TRUE(help.has_value());
  const auto* sentence = root().findChild<QLabel*>("readHelp");
  ASSERT_NE(sentence, nullptr);
  EXPECT_TRUE(sentence->isVisible());
  EXPECT_TRUE(showing(help->sentence)) << help->sentence;
  std::vector<QAbstractButton*> steps;
  for (auto* button : root().findChildren<QAbstractButton*>()) {
    if (button->isVisible() && button->isEnabled() && button->text() == "Read Again") steps.push_back(button);
  }
  ASSERT_EQ(steps.size(), 1u);

  // With the network back but the services still refusing, reading again fails another way:
  // the page shows the new failure, without the offline help.
  cutOff.reset();
  const qx::test::NetworkPath online(true);
  QTest::mouseClick(steps.front(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return *reviewOf(m()).errorCause == SourceError::Cause::other && !reviewOf(m()).progress->has_value(); }, 120));
  ASSERT_TRUE(waitFor([&] {
    for (const auto* label : root().findChildren<QLabel*>()) {
      if (label->isVisible() && label->text().contains(QStringLiteral("Could not connect to the server."))) return true;
    }
    return false;
  }, 10));
  const auto* gone = root().findChild<QLabel*>("readHelp");
  EXPECT_TRUE(gone == nullptr || !gone->isVisible());
}

/// Opens the toolbar's wallets menu as a click would and gives its items, submenus included.
std::vector<QAction*> walletsMenuItems(WalletsToolbar& bar) {
  QToolButton* button = bar.walletsButton();
  if (!button || !button->menu()) return {};
  emit button->menu()->aboutToShow();
  std::vector<QAction*> items;
  for (QAction* item : button->menu()->actions()) {
    items.push_back(item);
    if (item->menu()) {
      for (QAction* inner : item->menu()->actions()) items.push_back(inner);
    }
  }
  return items;
}

QAction* itemNamed(const std::vector<QAction*>& items, const QString& text) {
  const auto found = std::find_if(items.begin(), items.end(), [&](QAction* item) { return item->text() == text; });
  return found == items.end() ? nullptr : *found;
}

TEST_F(FirstRun, AFailedReadKeepsTheToolbarWalletsMenuAndAddWalletKeyAcrossARestart) {
  // The first start reads the typed wallet from a machine without a network and fails.
  start(true);
  typeAndStart(kWallet);
  ASSERT_TRUE(waitFor([&] { return root().content() == RootView::Content::error; }, 120));
  // The restart comes back to the same failed wallet.
  app.reset();
  start(true);
  ASSERT_EQ(publishedOf(m()).wallets->size(), 1u);
  ASSERT_TRUE(waitFor([&] { return root().content() == RootView::Content::error && !reviewOf(m()).progress->has_value(); }, 120));

  // The failure screen carries the toolbar: the wallets menu and the read-again button.
  auto* bar = toolbar();
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->isVisible());
  ASSERT_NE(bar->walletsButton(), nullptr);
  EXPECT_TRUE(bar->walletsButton()->isVisible());
  EXPECT_NE(bar->freshnessButton(), nullptr);
  const auto items = walletsMenuItems(*bar);
  EXPECT_NE(itemNamed(items, "Remove Wallet"), nullptr);
  EXPECT_NE(itemNamed(items, QString::fromUtf8("Add Wallet\u2026")), nullptr);
  QAction* sample = itemNamed(items, "Use the Sample Trader");
  ASSERT_NE(sample, nullptr);

  // Ctrl+Shift+N opens the add-wallet sheet over the failure screen.
  auto* presenter = app->window().findChild<AddWalletPresenter*>();
  ASSERT_NE(presenter, nullptr);
  QTest::keyClick(app->window().windowHandle(), Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_TRUE(waitFor([&] { return presenter->sheet() != nullptr; }, 10));
  EXPECT_TRUE(presenter->sheet()->isVisible());
  presenter->sheet()->reject();
  ASSERT_TRUE(waitFor([&] { return presenter->sheet() == nullptr; }, 10));

  // The toolbar's read-again button reads the failed wallet again, and the read fails again.
  int reads = 0;
  const auto watch = reviewOf(m()).progress.subscribe([&] {
    if (reviewOf(m()).progress->has_value()) ++reads;
  });
  QTest::mouseClick(bar->freshnessButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return reads > 0 && root().content() == RootView::Content::error && !reviewOf(m()).progress->has_value(); },
                      120));

  // The wallets menu of the page drawn for that failure leaves the failed wallet for the sample.
  ASSERT_NE(toolbar(), nullptr);
  sample = itemNamed(walletsMenuItems(*toolbar()), "Use the Sample Trader");
  ASSERT_NE(sample, nullptr);
  sample->trigger();
  ASSERT_TRUE(waitFor([&] { return root().content() == RootView::Content::workspace; }, 120)) << reviewOf(m()).error->value_or("");
  EXPECT_TRUE(Sample::isSample(*publishedOf(m()).wallets));
  EXPECT_TRUE(Sample::isSample(SavedState(*defaults).wallets()));
}

TEST_F(FirstRun, EveryStateBeforeTheFirstReviewCarriesTheWalletsMenu) {
  start(true);
  // Welcome: the menu, and no read-again button without wallets.
  ASSERT_EQ(root().content(), RootView::Content::welcome);
  auto* bar = toolbar();
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->isVisible());
  EXPECT_EQ(bar->freshnessButton(), nullptr);
  EXPECT_NE(itemNamed(walletsMenuItems(*bar), "Use the Sample Trader"), nullptr);
  // Reading: the menu and the read-again button.
  typeAndStart(kWallet);
  ASSERT_TRUE(waitFor([&] { return root().content() != RootView::Content::welcome; }, 30));
  if (root().content() == RootView::Content::reading) {
    bar = toolbar();
    ASSERT_NE(bar, nullptr);
    EXPECT_NE(bar->freshnessButton(), nullptr);
    EXPECT_NE(itemNamed(walletsMenuItems(*bar), "Remove Wallet"), nullptr);
  }
  ASSERT_TRUE(waitFor([&] { return root().content() == RootView::Content::error && !reviewOf(m()).progress->has_value(); }, 120));
  // Removing the wallet from the failure screen goes back to the welcome.
  bar = toolbar();
  ASSERT_NE(bar, nullptr);
  QAction* remove = itemNamed(walletsMenuItems(*bar), "Remove Wallet");
  ASSERT_NE(remove, nullptr);
  remove->trigger();
  ASSERT_TRUE(waitFor([&] { return root().content() == RootView::Content::welcome; }, 30));
  EXPECT_TRUE(SavedState(*defaults).wallets().empty());
}

}  // namespace first_run_tests
}  // namespace
}  // namespace qx::app
