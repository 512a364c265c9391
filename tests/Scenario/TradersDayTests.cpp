// A trader's day over the real main window, from the first review of their own exchange file
// to the export, on a desktop of its own: a private session bus with a real notification
// server (and a monitor that records what reaches it), an X server, and in the second run a
// tray host that takes the tray item. Every door to the token check is tried on one token and
// must give one verdict: the window's own, and the satellites as programs of their own (the
// native-messaging host spoken to in frames as a browser does, the intents program), each
// reading the group folder the window publishes and pointed at the same fixtures through its
// environment. The coins are priced by the coin store from price feeds on a node of the
// fixture's and the checked token's facts come from the market fixture's pairs, so the review
// and the check read through the program's own readers.
#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "App/ModelHarness.h"
#include "App/ProgramServices.h"
#include "AppGroup/IntentAnswers.h"
#include "AppGroup/Snapshot.h"
#include "FilmRoom/FilmRoomView.h"
#include "Foundation/Fmt.h"
#include "Inspector/TripFooter.h"
#include "Model/AppGroup.h"
#include "Model/BuildInfo.h"
#include "Model/Day/DayModel.h"
#include "Model/Journal/JournalModel.h"
#include "Model/Notes/NotesModel.h"
#include "Model/Positions/PositionsModel.h"
#include "Model/Published.h"
#include "Model/Review/ReviewModel.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Settings/SettingsModel.h"
#include "Model/Week/WeekModel.h"
#include "Model/Workspace.h"
#include "Prices/CoinFeed.h"
#include "Prices/CoinPrices.h"
#include "Prices/CoinTape.h"
#include "Records/DayLog.h"
#include "Review/ReviewerRecipe.h"
#include "Settings/JournalTab.h"
#include "Settings/SettingsWindow.h"
#include "Shell/MainMenu.h"
#include "Shell/MainWindow.h"
#include "Shell/MenuBar.h"
#include "Shell/QuarvenixApp.h"
#include "Shell/RootView.h"
#include "Shell/StandingPanel.h"
#include "Sync/Journal.h"
#include "Trades/ExportTrades.h"
#include "Weekly/WeeklyReview.h"
#include "Workspace/CommandPalette.h"
#include "Workspace/Toolbar.h"
#include "support/FakeChainlinkNode.h"
#include "support/Fakes.h"
#include "support/PrivateSession.h"

#if !defined(QX_INTENTS_PROGRAM) || !defined(QX_HOST_PROGRAM)
#error "QX_INTENTS_PROGRAM and QX_HOST_PROGRAM name the satellites the scenario runs; the build sets them"
#endif

namespace qx::app {
namespace {

using nlohmann::json;
using ::qx::test::FixtureReply;
using ::qx::test::FixtureRequest;

constexpr const char* kChild = "QX_SCENARIO_CHILD";
constexpr const char* kFolder = "QX_SCENARIO_FOLDER";
constexpr Date kDay = 86'400;
/// The token every door checks, as a trading site's link names it.
const std::string kToken = "0x6982508145454ce325ddbe47a25d4ec3d2311933";
const std::string kLink = "https://gmgn.ai/eth/token/" + kToken;

/// What the fixture's desktop needs, each a program from the system's packages.
bool desktopInstalled(bool tray) {
  for (const char* program : {"Xvfb", "dunst", "dbus-monitor", "dbus-send"}) {
    if (!::qx::test::onPath(program)) return false;
  }
  return !tray || ::qx::test::onPath("trayer");
}

/// Shell text run inside the private session before the test: an X server on a display of
/// its choosing, the monitor of the notification calls, the notification server and, for
/// `tray`, the tray host; each one's process id goes to "pids" so the parent ends them.
/// Every path comes from the environment, never from the text itself.
std::string desktop(bool tray) {
  std::string text =
      "d=\"$QX_SCENARIO_FOLDER\"; "
      "Xvfb -displayfd 5 -screen 0 1440x900x24 -nolisten tcp 5>\"$d/display\" 2>\"$d/xvfb.log\" & echo $! >>\"$d/pids\"; "
      "i=0; while [ ! -s \"$d/display\" ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done; "
      "DISPLAY=\":$(cat \"$d/display\")\"; export DISPLAY; "
      "dbus-monitor --session \"interface='org.freedesktop.Notifications'\" >\"$d/notify.log\" 2>&1 & "
      "echo $! >>\"$d/pids\"; "
      // The server's menu of a notification's buttons is a program that reads the choices and
      // prints the one taken: here the trader always takes "Start Review". Notifications stay
      // until they are acted on, as they would for a trader away from the screen: on a loaded
      // machine a step can take longer than the server's usual ten seconds.
      "printf '[global]\\n    dmenu = /bin/grep -m1 \"Start Review\"\\n"
      "[urgency_low]\\n    timeout = 0\\n[urgency_normal]\\n    timeout = 0\\n"
      "[urgency_critical]\\n    timeout = 0\\n' >\"$d/dunstrc\"; "
      "dunst -config \"$d/dunstrc\" >\"$d/dunst.log\" 2>&1 & echo $! >>\"$d/pids\"; "
      "i=0; until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
      "org.freedesktop.DBus.NameHasOwner string:org.freedesktop.Notifications 2>/dev/null | grep -q true; do "
      "[ $i -ge 200 ] && break; sleep 0.05; i=$((i+1)); done; ";
  if (tray) {
    text += "trayer --edge top --align right --widthtype request --height 32 >\"$d/trayer.log\" 2>&1 & "
            "echo $! >>\"$d/pids\"; sleep 0.5; ";
  }
  return text;
}

/// Whether the monitor's log holds an "ActionInvoked" signal for the action `key`: the
/// signal's lines up to the next message.
bool invoked(const std::string& log, const std::string& key) {
  for (auto at = log.find("member=ActionInvoked"); at != std::string::npos; at = log.find("member=ActionInvoked", at + 1)) {
    const auto next = std::min(log.find("\nsignal ", at), log.find("\nmethod ", at));
    if (log.substr(at, next == std::string::npos ? std::string::npos : next - at).find("string \"" + key + "\"") !=
        std::string::npos)
      return true;
  }
  return false;
}

/// Ends the programs the fixture started, by the ids they left.
void endDesktop(const std::filesystem::path& folder) {
  std::ifstream pids(folder / "pids");
  for (long pid = 0; pids >> pid;) {
    if (pid > 1) ::kill(static_cast<pid_t>(pid), SIGTERM);
  }
}

/// Runs the named test again inside a private session with the fixture's desktop, and
/// reports its end; a machine without the desktop's programs skips.
void inDesktop(const std::string& test, bool tray) {
  if (!desktopInstalled(tray)) GTEST_SKIP() << "the scenario's desktop programs are not installed (scripts/setup)";
  ::qx::test::TempDir folder;
  const auto began = std::chrono::steady_clock::now();
  const auto child = ::qx::test::inPrivateSession(
      test, desktop(tray),
      {{kChild, "1"}, {kFolder, folder.path().string()}, {"QT_QPA_PLATFORM", tray ? "xcb" : "offscreen"}});
  endDesktop(folder.path());
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  std::cout << "[ scenario ] " << test << " took " << std::lround(took) << " s\n";
  if (!child.started || child.noBus()) GTEST_SKIP() << "no private D-Bus session can be started here";
  EXPECT_TRUE(child.passed()) << child.output << "\n--- notification server ---\n"
                              << ::qx::test::fileText(folder.path() / "dunst.log");
}

/// The explorer knows no wallet: the trader's trades come from their exchange's file.
FixtureReply noLists(const FixtureRequest&, const std::string&) {
  return FixtureReply::json(R"({"status":"0","message":"No transactions found","result":[]})");
}

/// The market's pairs of the checked token: a $4,200,000 pool on a token three years old.
FixtureReply tokenPairs(Date now) {
  const json pair = {{"chainId", "ethereum"},
                     {"dexId", "uniswap"},
                     {"pairAddress", "0xa43fe16908251ee70ef74718545e4fe6c5ccec9f"},
                     {"baseToken", {{"address", kToken}, {"name", "Pepe"}, {"symbol", "PEPE"}}},
                     {"quoteToken", {{"address", "0xc02aaa39b223fe8d0a0e5c4f27ead9083c756cc2"}, {"name", "Wrapped Ether"},
                                     {"symbol", "WETH"}}},
                     {"priceUsd", "0.00001021"},
                     {"fdv", 4295000000.0},
                     {"liquidity", {{"usd", 4200000.0}}},
                     {"pairCreatedAt", static_cast<std::int64_t>((now - 1100 * kDay) * 1000)}};
  return FixtureReply::json(json::array({pair}).dump());
}

/// The coins priced by the coin store from their price feeds on a node of the fixture's:
/// an hour's round each for six days, the store's tape holding them, so a review reads the
/// newest round through the store and a round added later moves the price.
class CoinFeeds {
 public:
  CoinFeeds(const Clock& clock, Date now) {
    CoinTape tape;
    // Every coin the store knows has its feed here; the trader's are ETH, SOL and AVAX.
    const std::map<std::string, double> levels = {{"coingecko:bitcoin", 94'000},     {"coingecko:ethereum", 2080},
                                                  {"coingecko:solana", 108},         {"coingecko:binancecoin", 610},
                                                  {"coingecko:avalanche-2", 36},     {"coingecko:polygon-ecosystem-token", 0.45}};
    for (const auto& [key, feeds] : CoinFeed::byCoin()) {
      const double level = levels.contains(key) ? levels.at(key) : 1;
      const std::string& proxy = feeds.front().proxy;
      proxies_[key] = proxy;
      node_.addFeed(proxy, 6);
      std::vector<::qx::test::FakeChainlinkNode::Round> rounds;
      CoinTape::Series series;
      for (int hour = 6 * 24; hour >= 1; --hour) {
        // A small daily swing about the level.
        const double price = level * (1 + 0.01 * std::sin(hour * 2 * M_PI / 24));
        const auto at = static_cast<std::uint32_t>(now - hour * 3600.0);
        rounds.push_back({at, static_cast<std::int64_t>(std::llround(price * 1e8))});
        series.times.push_back(at);
        series.prices.push_back(static_cast<float>(price));
      }
      node_.addRounds(proxy, 6, rounds);
      series.checked = static_cast<std::uint32_t>(now);
      series.phase = 6;
      series.next = rounds.size() + 1;
      tape.coins[key] = series;
    }
    // Every network's node is this one: no reading leaves the machine.
    EVMPublicNodes nodes;
    for (auto& [network, url] : nodes.byNetwork) url = node_.url();
    store_ = std::make_shared<CoinPrices>(std::nullopt, http_, tape, nodes, clock);
  }

  /// A new round of the coin's feed at `at`.
  void move(const std::string& key, Date at, double price) {
    node_.addRounds(proxies_.at(key), 6, {{static_cast<std::uint32_t>(at), static_cast<std::int64_t>(std::llround(price * 1e8))}});
  }
  std::size_t roundsRead() const { return node_.count("rounds"); }
  /// The node every network's coin feeds are read on.
  std::string nodeURL() const { return node_.url(); }

  /// The price book's view of the store.
  std::shared_ptr<PriceBook::Coins> coins() { return std::make_shared<Store>(store_); }

 private:
  class Store final : public PriceBook::Coins {
   public:
    explicit Store(std::shared_ptr<CoinPrices> store) : store_(std::move(store)) {}
    bool isCoin(std::string_view key) const override { return CoinPrices::isCoin(key); }
    std::map<std::string, std::map<std::int64_t, double>> prices(const std::map<std::string, std::vector<std::int64_t>>& wanted,
                                                                 std::stop_token) override {
      return store_->prices(wanted);
    }
    std::map<std::string, double> current(const std::vector<std::string>& keys, std::stop_token) override {
      return store_->current(keys);
    }
    std::vector<PricePath::Sample> series(const std::string& key, Date from, Date to, double step, std::stop_token) override {
      return store_->series(key, from, to, step);
    }

   private:
    std::shared_ptr<CoinPrices> store_;
  };

  ::qx::test::FakeChainlinkNode node_;
  std::shared_ptr<const HttpClient> http_ = HttpClient::make();
  std::shared_ptr<CoinPrices> store_;
  std::map<std::string, std::string> proxies_;
};

/// A time as the exchange's file writes it.
std::string stamp(Date at) {
  const auto seconds = static_cast<std::time_t>(at);
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S.000Z", &parts);
  return std::string(text);
}

/// A Coinbase fills export of the trader's own last week: 36 round trips on six coins over
/// some two and a half days from a week ago, each bought for $1,000 and sold 40 minutes
/// later, one in three up 10 % and the others down 25 %, the next buy five minutes after each
/// sale; then two buys still held, one of them today. A week back, the first trips fall in
/// the week the weekly summary is due for on any day of the week (the last one whose Sunday
/// evening has passed); a start less than a week back leaves that week with no trip on some
/// days of the week.
std::string fills(Date now) {
  const std::vector<std::string> coins = {"SOL", "ETH", "AVAX", "LINK", "DOGE", "UNI"};
  std::ostringstream file;
  file << "portfolio,trade id,product,side,created at,size,size unit,price,fee,total,price/fee/total unit\n";
  int id = 9000;
  Date at = now - 7 * kDay;
  const auto fill = [&](const std::string& coin, const char* side, Date when, double size, double price) {
    const double total = (std::string(side) == "BUY" ? -1 : 1) * size * price;
    file << "Default," << ++id << "," << coin << "-USD," << side << "," << stamp(when) << "," << size << "," << coin
         << "," << price << ",0," << total << ",USD\n";
  };
  for (int i = 0; i < 36; ++i) {
    const std::string& coin = coins[static_cast<std::size_t>(i) % coins.size()];
    const double exit = i % 3 == 0 ? 110 : 75;
    fill(coin, "BUY", at, 10, 100);
    fill(coin, "SELL", at + 2400, 10, exit);
    at += 2400 + 300;
    // Nights apart: a few sessions a day rather than one run of trades.
    if (i % 9 == 8) at += 10 * 3600;
  }
  // Two days after the first trip, as the sessions place it: the film room of its day has trips.
  fill("SOL", "BUY", now - 5 * kDay, 5, 110);
  fill("ETH", "BUY", now - 7200, 0.5, 2100);
  return file.str();
}

/// One door's answer on the token: the verdict's case and its headline.
struct Verdict {
  std::string tone;
  std::string headline;
  bool operator==(const Verdict&) const = default;
};

std::string toneOf(PreTradeCheck::Verdict::Case verdict) {
  switch (verdict) {
    case PreTradeCheck::Verdict::Case::allowed: return "ok";
    case PreTradeCheck::Verdict::Case::no: return "no";
    case PreTradeCheck::Verdict::Case::notNow: return "wait";
  }
  return "ok";
}

void PrintTo(const Verdict& verdict, std::ostream* out) { *out << verdict.tone << " \"" << verdict.headline << "\""; }

class TradersDay : public ModelHarness {
 protected:
  void SetUp() override {
    ModelHarness::SetUp();
    // The day is today, so the intents program, which reads the real clock, sees it too.
    clock.set(std::floor(nowDate()));
  }
  void TearDown() override {
    if (app) positionsOf(app->model()).closeCard();
    app.reset();
    services.reset();
    feeds.reset();
    ModelHarness::TearDown();
  }

  /// The program as it starts over the services: its window shown on the welcome screen.
  void start() {
    services = std::make_unique<ProgramServices>(false, noLists);
    feeds = std::make_unique<CoinFeeds>(clock, clock.now());
    const Date now = clock.now();
    services->marketServer().handle("/tokens/v1/ethereum/" + kToken,
                                    [now](const FixtureRequest&) { return tokenPairs(now); });
    solanaNode.reply("/", FixtureReply::json(R"({"jsonrpc":"2.0","id":1,"error":{"code":-32000,"message":"unsupported"}})"));
    AppSetup made = setup();
    made.environment = {};  // no key or node from the machine's environment
    made.readers = services->readers();
    made.makeReviewer = services->reviewers(clock, feeds->coins());
    // The satellites read what the window publishes in the group's folder.
    made.groupFolder = AppGroup::folder();
    app = std::make_unique<QuarvenixApp>(std::move(made));
    app->window().resize(1440, 900);
    app->start();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&app->window()));
  }

  AppModel& m() { return app->model(); }
  RootView& root() { return *app->window().root(); }

  /// Waits for `done` with the GUI thread's work running; a read under the sanitizers on two
  /// busy cores takes several seconds, so the deadline is wide, and a hang still ends it.
  bool waitFor(const std::function<bool()>& done, double seconds = 60) {
    return MainQueue::runUntil(
        [&] {
          QApplication::processEvents();
          return done();
        },
        seconds);
  }

  /// The trader drops the exchange's file on the window and confirms what it found.
  void importFile(const std::string& name, const std::string& text) {
    const auto file = folders_ / name;
    std::ofstream(file) << text;
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(file.string()))});
    ASSERT_TRUE(app->window().importDrop(data));
    QPointer<QMessageBox> alert;
    ASSERT_TRUE(waitFor([&] {
      alert = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!alert) alert = app->window().findChild<QMessageBox*>("importAlert");
      return alert != nullptr && !alert->informativeText().isEmpty();
    }));
    alert->accept();
  }

  /// The card's verdict once its check has answered; the card is closed again after.
  Verdict cardVerdict() {
    EXPECT_TRUE(waitFor([&] { return positionsOf(m()).card->has_value() && (*positionsOf(m()).card)->check.has_value(); }))
        << "no check on the card";
    if (!positionsOf(m()).card->has_value() || !(*positionsOf(m()).card)->check) return {};
    const PreTradeCheck check = *(*positionsOf(m()).card)->check;
    EXPECT_EQ((*positionsOf(m()).card)->asset, AssetID::token(Network::ethereum(), kToken));
    positionsOf(m()).closeCard();
    EXPECT_TRUE(waitFor([&] { return !positionsOf(m()).card->has_value(); }));
    return {toneOf(check.verdict.kind), check.headline};
  }

  /// Ctrl+K, the link pasted, and Enter on the first entry.
  Verdict fromCommandBar() {
    workspaceOf(m()).commanding = true;
    CommandPalette* palette = nullptr;
    EXPECT_TRUE(waitFor([&] {
      for (auto* shown : root().findChildren<CommandPalette*>())
        if (shown->isVisible()) palette = shown;
      return palette != nullptr;
    }));
    if (!palette) return {};
    palette->setText(QString::fromStdString(kLink));
    EXPECT_FALSE(palette->shown().empty());
    if (palette->shown().empty()) return {};
    EXPECT_EQ(palette->shown()[0].id, "check");
    EXPECT_EQ(palette->shown()[0].title.rfind("Check ", 0), 0u) << palette->shown()[0].title;
    QTest::keyClick(palette->field(), Qt::Key_Return);
    return cardVerdict();
  }

  /// The session bus's check service, called from another connection as a desktop's text
  /// service would; the call is answered without an error.
  Verdict fromBus() {
    auto caller = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("scenario-caller"));
    EXPECT_TRUE(caller.isConnected());
    auto call = QDBusMessage::createMethodCall(QString::fromUtf8(appIdentifier().data(), static_cast<qsizetype>(appIdentifier().size())),
                                               QStringLiteral("/Services"), QStringLiteral("app.quarvenix.Services"),
                                               QStringLiteral("checkToken"));
    call << QString::fromStdString("  " + kLink + "\nthe rest of the selection");
    QDBusPendingCall pending = caller.asyncCall(call, 20'000);
    EXPECT_TRUE(waitFor([&] { return pending.isFinished(); }));
    EXPECT_FALSE(pending.isError()) << pending.error().message().toStdString();
    const Verdict verdict = cardVerdict();
    QDBusConnection::disconnectFromBus(QStringLiteral("scenario-caller"));
    return verdict;
  }

  /// The environment of a satellite started by the desktop: this one's folders (so the
  /// group folder is the window's), a cache folder of its own for the run, no key or node of
  /// the machine's, and every origin its readers reach set to this test's fixtures.
  QProcessEnvironment satelliteEnvironment(const std::filesystem::path& cache) const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const auto set = [&](const std::string& name, const std::string& value) {
      environment.insert(QString::fromStdString(name), QString::fromStdString(value));
    };
    set("XDG_CACHE_HOME", cache.string());
    set("ETHERSCAN_API_KEY", "");
    set("SOLANA_RPC_URL", "");
    const std::string market = services->marketServer().baseURL();
    set("QUARVENIX_EXPLORER_URL", services->explorerServer().baseURL());
    set("QUARVENIX_KEYLESS_EXPLORER_URL", services->explorerServer().baseURL());
    set("QUARVENIX_SOLANA_PUBLIC_URL", solanaNode.baseURL());
    set("QUARVENIX_HYPERLIQUID_URL", market + "/hl");
    set("QUARVENIX_DEXSCREENER_URL", market);
    set("QUARVENIX_GECKOTERMINAL_URL", market);
    set("QUARVENIX_DUNE_URL", market + "/dune/");
    set("QUARVENIX_LOCAL_MODEL_URL", market + "/v1");
    const auto names = ReviewerRecipe::originVariables();
    for (const auto& name : names)
      if (name.ends_with("_NODE_URL")) set(name, feeds->nodeURL());
    // Every origin has its fixture: a variable added to the recipe and not here fails.
    for (const auto& name : names)
      EXPECT_FALSE(environment.value(QString::fromStdString(name)).isEmpty()) << name << " is not pointed here";
    return environment;
  }

  /// Runs a satellite with `input` on its standard input; its standard output, after it
  /// ended with status 0.
  std::string runSatellite(const char* program, const QStringList& arguments, const QByteArray& input = {}) {
    ::qx::test::TempDir cache;
    const std::size_t asked = services->marketServer().requests("/tokens/v1/ethereum/" + kToken).size();
    QProcess child;
    child.setProcessEnvironment(satelliteEnvironment(cache.path()));
    child.start(QString::fromUtf8(program), arguments);
    EXPECT_TRUE(child.waitForStarted(10'000)) << program;
    if (!input.isEmpty()) child.write(input);
    child.closeWriteChannel();
    EXPECT_TRUE(child.waitForFinished(90'000)) << program << " did not end";
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << program;
    EXPECT_EQ(child.exitCode(), 0) << program << ": " << child.readAllStandardError().toStdString();
    readTheToken = services->marketServer().requests("/tokens/v1/ethereum/" + kToken).size() > asked;
    return child.readAllStandardOutput().toStdString();
  }

  /// The browser's check of a token page: the native-messaging host, spoken to in frames on
  /// its standard input as a browser does; its one reply frame.
  json fromBrowser() {
    const std::string message = json{{"type", "check"}, {"url", kLink}}.dump();
    QByteArray frame;
    const auto length = static_cast<std::uint32_t>(message.size());
    for (int shift = 0; shift < 32; shift += 8) frame.append(static_cast<char>((length >> shift) & 0xff));
    frame.append(message.data(), static_cast<qsizetype>(message.size()));
    const std::string out = runSatellite(QX_HOST_PROGRAM, {}, frame);
    if (out.size() < 4) return json();
    std::uint32_t replyLength = 0;
    for (int i = 0; i < 4; ++i) replyLength |= std::uint32_t{static_cast<unsigned char>(out[static_cast<std::size_t>(i)])} << (8 * i);
    EXPECT_EQ(out.size(), 4 + std::size_t{replyLength}) << "not one whole reply frame: " << out;
    return json::parse(out.substr(4, replyLength), nullptr, false);
  }

  /// What the intents program's "examine" answers: its first line is the check's headline.
  std::string fromIntent() {
    const std::string out = runSatellite(QX_INTENTS_PROGRAM, {QStringLiteral("examine"), QString::fromStdString(kLink)});
    return out.substr(0, out.find('\n'));
  }

  /// The intents program's "can-i-trade" over the same group folder.
  std::string canITrade() {
    const std::string out = runSatellite(QX_INTENTS_PROGRAM, {QStringLiteral("can-i-trade")});
    return QString::fromStdString(out).trimmed().toStdString();
  }

  /// Every label's text in `window`, joined by new lines.
  static std::string texts(const QWidget& window) {
    std::string out;
    for (const QLabel* label : window.findChildren<QLabel*>()) {
      if (label->isVisibleTo(&window)) out += label->text().toStdString() + "\n";
    }
    return out;
  }

  /// The standing panel as this desktop offers it: from the tray item where a tray holds
  /// it, else from the toolbar's control; the Window menu's item opens the same panel.
  QWidget* openStanding(bool tray) {
    QWidget* before = nullptr;
    if (tray) {
      MenuBarItem* item = app->menuBarItem();
      EXPECT_NE(item, nullptr);
      if (!item) return nullptr;
      EXPECT_TRUE(waitFor([&] { return item->icon() != nullptr && item->icon()->isVisible(); }, 10))
          << "the tray item is not shown";
      if (!item->icon()) return nullptr;
      // The tray host embedded the item: it has a place on the screen.
      EXPECT_TRUE(waitFor([&] { return !item->icon()->geometry().isEmpty(); }, 10));
      emit item->icon()->activated(QSystemTrayIcon::Trigger);
      before = item->panelWindow();
    } else {
      ToolbarStrip* strip = nullptr;
      EXPECT_TRUE(waitFor([&] {
        for (auto* shown : root().findChildren<ToolbarStrip*>())
          if (shown->isVisible()) strip = shown;
        return strip != nullptr && strip->standingButton()->isVisible();
      }, 10)) << "no standing control in the toolbar";
      if (!strip) return nullptr;
      QTest::mouseClick(strip->standingButton(), Qt::LeftButton);
      before = app->menuBarItem()->panelWindow();
    }
    EXPECT_NE(before, nullptr) << "no panel opened";
    return before;
  }

  /// The whole day; `tray` says whether the desktop has a tray host.
  void day(bool tray) {
    TradersDay& t = *this;
    t.start();
    AppModel& m = t.m();
    ASSERT_EQ(t.root().content(), RootView::Content::welcome);
    EXPECT_EQ(*settingsOf(m).hasTray, tray) << "the tray as the desktop has it";
    settingsOf(m).notify = true;

    // 1. The review of the trader's own file appears, with the position still held.
    t.importFile("fills.csv", fills(*publishedOf(m).clock));
    ASSERT_TRUE(t.waitFor([&] {
      return t.root().content() == RootView::Content::workspace && *publishedOf(m).review && *publishedOf(m).book;
    })) << "no review: "
        << reviewOf(m).error->value_or("no error");
    // A copy: later reads replace the review.
    const std::vector<RoundTrip> trips = (*publishedOf(m).review)->trips;
    const auto open = std::count_if(trips.begin(), trips.end(), [](const RoundTrip& trip) { return !trip.isClosed(); });
    EXPECT_GE(trips.size(), 4u);
    EXPECT_GE(open, 1);

    // 2. Two rules followed; the first the book proposes is the position-age stop, whose
    // break the day's alert is about.
    std::vector<RuleBook::Rule> followable;
    for (const auto& rule : (*publishedOf(m).book)->rules)
      if (rule.insight.spec) followable.push_back(rule);
    std::string proposed;
    for (const auto& rule : (*publishedOf(m).book)->rules)
      proposed += rule.id() + (rule.insight.spec ? " (kind)" : "") + "; ";
    ASSERT_GE(followable.size(), 2u) << "rules the book proposes: " << proposed;
    const auto* aged = followable[0].insight.spec->as<RuleSpec::ReviewOld>();
    ASSERT_NE(aged, nullptr) << proposed;
    const double ageLimit = aged->limit;
    for (std::size_t i = 0; i < 2; ++i) rulesOf(m).set(followable[i], RuleState::following);
    ASSERT_TRUE(t.waitFor([&] { return rulesOf(m).adopted->size() == 2; }));
    EXPECT_TRUE(dayOf(m).standingOffered());

    // 3. One token, every door, one verdict.
    const Verdict bar = t.fromCommandBar();
    const Verdict bus = t.fromBus();
    // The check read the token's facts from the market's pairs.
    EXPECT_FALSE(t.services->marketServer().requests("/tokens/v1/ethereum/" + kToken).empty());
    const json browser = t.fromBrowser();
    // The host's own readers went to the fixture, as its environment says.
    EXPECT_TRUE(t.readTheToken) << "the host did not read the token's pairs here";
    ASSERT_TRUE(browser.is_object()) << browser.dump();
    EXPECT_EQ(browser.value("ok", false), true) << browser.dump();
    const Verdict site{browser.value("tone", ""), browser.value("headline", "")};
    const std::string intent = t.fromIntent();
    EXPECT_TRUE(t.readTheToken) << "the intents program did not read the token's pairs here";
    EXPECT_FALSE(bar.headline.empty());
    EXPECT_EQ(bus, bar);
    EXPECT_EQ(site, bar);
    EXPECT_EQ(intent, bar.headline);
    EXPECT_NE(t.canITrade(), IntentAnswers::noSnapshot()) << "two rules are followed";

    // 4. Stop for today: the standing, the panel, the intents and the browser hold a buy.
    dayOf(m).stopForToday();
    ASSERT_TRUE(t.waitFor([&] { return dayOf(m).stopHolds(); }));
    const auto summary = dayOf(m).standing(*publishedOf(m).clock);
    ASSERT_TRUE(summary.has_value());
    EXPECT_TRUE(std::holds_alternative<StandingSummary::Stop>(summary->overall));
    QWidget* panel = t.openStanding(tray);
    ASSERT_NE(panel, nullptr);
    EXPECT_NE(texts(*panel).find("Stop"), std::string::npos) << texts(*panel);
    if (QWidget* shown = t.app->menuBarItem()->panelWindow()) shown->close();
    ASSERT_TRUE(t.waitFor([&] { return t.app->menuBarItem()->panelWindow() == nullptr; }, 10));
    // The Window menu's item opens the same panel on every desktop.
    QAction* item = nullptr;
    for (QAction* action : t.app->window().menuBar()->findChildren<QAction*>())
      if (action->text() == QStringLiteral("Today\u2019s Standing") || action->text() == QStringLiteral("Today's Standing"))
        item = action;
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isEnabled());
    item->trigger();
    EXPECT_TRUE(t.waitFor([&] { return t.app->menuBarItem()->panelWindow() != nullptr; }, 10));
    if (QWidget* shown = t.app->menuBarItem()->panelWindow()) shown->close();
    // "Stop for today." where the desktop's time zone is the model's, else "Stop until …".
    const std::string stopAnswer = t.canITrade();
    EXPECT_EQ(stopAnswer.rfind("Stop ", 0), 0u) << stopAnswer;
    const json held = t.fromBrowser();
    EXPECT_NE(held.value("tone", "ok"), "ok") << held.dump();
    const Verdict stopped = t.fromCommandBar();
    EXPECT_EQ(stopped.tone, held.value("tone", ""));
    EXPECT_EQ(stopped.headline, held.value("headline", ""));
    EXPECT_EQ(t.fromIntent(), stopped.headline);

    // 5. The open positions, a position's card, a decision note and its undo.
    const auto held_trip = std::find_if(trips.begin(), trips.end(), [](const RoundTrip& trip) { return !trip.isClosed(); });
    ASSERT_NE(held_trip, trips.end());
    const std::string id = held_trip->id();
    workspaceOf(m).go(Workspace::Page::positions());
    workspaceOf(m).open(id);
    ASSERT_TRUE(t.waitFor([&] { return workspaceOf(m).pane->has_value() && (*workspaceOf(m).pane)->id == id; }));
    // The pane's "Play This Day" opens the film room of the day the position was bought, a
    // window beside this one over that day's trades.
    TripFooter* footer = nullptr;
    ASSERT_TRUE(t.waitFor([&] {
      for (auto* shown : t.root().findChildren<TripFooter*>())
        if (shown->isVisible()) footer = shown;
      return footer != nullptr;
    }, 10)) << "the position pane shows no footer";
    ASSERT_TRUE(footer->playButton()->isEnabled());
    QTest::mouseClick(footer->playButton(), Qt::LeftButton);
    const std::string dayKey = DayLog::key(held_trip->openedAt, publishedOf(m).calendar());
    FilmRoomView* film = nullptr;
    EXPECT_TRUE(t.waitFor([&] {
      for (QWidget* shown : QApplication::topLevelWidgets())
        if (auto* view = qobject_cast<FilmRoomView*>(shown); view && view->isVisible()) film = view;
      return film != nullptr;
    }, 10)) << "no film room opened";
    if (film) {
      EXPECT_EQ(film->dayKey(), dayKey);
      const auto reel = film->reel();
      ASSERT_TRUE(reel.has_value()) << "the film room has no reel of " << dayKey;
      // A lane per trade closed from the buys of that day: the day as the review has it.
      std::set<std::string> closedThatDay, lanes;
      for (const RoundTrip& trip : trips)
        if (trip.isClosed() && DayLog::key(trip.openedAt, publishedOf(m).calendar()) == dayKey)
          closedThatDay.insert(trip.id());
      for (const DayReel::Lane& lane : reel->lanes) lanes.insert(lane.id);
      EXPECT_FALSE(lanes.empty());
      EXPECT_EQ(lanes, closedThatDay);
      film->close();
    }
    notesOf(m).changeNote(TripNote::make({}, "Holding to the stop"), id, "Note");
    EXPECT_EQ(notesOf(m).note(id).note, "Holding to the stop");
    ASSERT_TRUE(t.app->window().undoAction()->isEnabled());
    t.app->window().undoAction()->trigger();
    EXPECT_TRUE(t.waitFor([&] { return notesOf(m).note(id).note.empty(); }, 10));

    // 6. Alerts reach the desktop's notification server: first the week's summary, posted
    // with the first review.
    const auto folder = std::filesystem::path(std::getenv(kFolder));
    const auto notified = [&] { return ::qx::test::fileText(folder / "notify.log"); };
    EXPECT_TRUE(t.waitFor([&] { return notified().find("member=Notify") != std::string::npos; }, 30)) << notified();
    EXPECT_NE(notified().find("string \"Vornacle\""), std::string::npos) << notified();
    const auto dunstctl = [](const QStringList& arguments) {
      QProcess control;
      control.start(QStringLiteral("dunstctl"), arguments);
      EXPECT_TRUE(control.waitForFinished(10'000));
    };
    // The trader takes the summary's "Start Review" from the server's menu of its buttons;
    // the server sends that action back, and the weekly review opens on the week's trades.
    // The server shows a notification a moment after taking it: the trader asks again
    // until one is there to act on.
    const auto actOn = [&](const QStringList& arguments, const std::string& key) {
      for (int tries = 0; tries < 10; ++tries) {
        dunstctl(arguments);
        if (t.waitFor([&] { return invoked(notified(), key); }, 1)) return true;
      }
      return false;
    };
    EXPECT_TRUE(actOn({QStringLiteral("context")}, "review")) << notified();
    WeeklyReview* week = nullptr;
    EXPECT_TRUE(t.waitFor([&] {
      for (auto* shown : t.app->window().findChildren<WeeklyReview*>())
        if (shown->isVisible()) week = shown;
      return week != nullptr;
    }, 10)) << "the weekly review did not open";
    if (week) {
      ASSERT_TRUE(week->tagging().has_value());
      EXPECT_FALSE(week->tagging()->empty());
      for (const RoundTrip& listed : *week->tagging())
        EXPECT_TRUE(std::any_of(trips.begin(), trips.end(), [&](const RoundTrip& trip) { return trip.id() == listed.id(); }))
            << listed.id() << " is none of the trader's trades";
      week->close();
      EXPECT_TRUE(t.waitFor([&] { return !weekOf(m).reviewingWeek->has_value(); }, 10));
    }
    // The trader clears the screen before the day goes on.
    dunstctl({QStringLiteral("close-all")});

    // Then the day goes on past the age stop of the position bought this morning: the
    // trader reads again from the window, the standing watch sees the stop broken, and its
    // alert goes to the server.
    const auto eth = std::find_if(trips.begin(), trips.end(),
                                  [](const RoundTrip& trip) { return !trip.isClosed() && trip.symbol == "ETH"; });
    ASSERT_NE(eth, trips.end());
    const std::string ethID = eth->id();
    ASSERT_LT(t.clock.now() - eth->openedAt, ageLimit) << "the ETH position is past its age limit already";
    // ETH traded on meanwhile: its feed has a new round, which the store reads when asked
    // past its freshness.
    t.feeds->move("coingecko:ethereum", eth->openedAt + ageLimit, 1990);
    t.clock.set(eth->openedAt + ageLimit + 600);
    ASSERT_TRUE(t.app->window().readAgainAction()->isEnabled());
    t.app->window().readAgainAction()->trigger();
    const std::string title = "ETH: decision necessary";
    EXPECT_TRUE(t.waitFor([&] { return notified().find("string \"" + title + "\"") != std::string::npos; }, 60))
        << notified();
    EXPECT_GT(t.feeds->roundsRead(), 0u) << "the coin store never read its feed";
    {
      const auto& after = *publishedOf(m).review;
      ASSERT_TRUE(after);
      const auto held = std::find_if(after->trips.begin(), after->trips.end(),
                                     [&](const RoundTrip& trip) { return trip.id() == ethID; });
      ASSERT_NE(held, after->trips.end());
      ASSERT_TRUE(held->openReturn().has_value());
      EXPECT_NEAR(*held->openReturn(), 1990.0 / 2100 - 1, 0.005) << "the position is not priced at the feed's new round";
    }

    // The trader opens the alert on the server; the server sends the click back, and the
    // window shows the open positions narrowed to that position, its pane open.
    workspaceOf(m).go(Workspace::Page::overview());
    workspaceOf(m).pane = std::nullopt;
    EXPECT_TRUE(actOn({QStringLiteral("action"), QStringLiteral("0")}, "default")) << notified();
    EXPECT_TRUE(t.waitFor(
        [&] {
          return workspaceOf(m).page->kind == Workspace::Page::Kind::positions && workspaceOf(m).pane->has_value() &&
                 (*workspaceOf(m).pane)->id == ethID;
        },
        10))
        << "the window did not open the position the alert is about: page "
        << static_cast<int>(workspaceOf(m).page->kind) << ", pane "
        << (workspaceOf(m).pane->has_value() ? (*workspaceOf(m).pane)->id : std::string("none")) << "\n"
        << notified();
    EXPECT_TRUE(workspaceOf(m).set->has_value() && (*workspaceOf(m).set)->trips == std::set<std::string>{ethID});

    // 7. The trades exported as CSV and JSON, and read back.
    for (const auto format : {ExportTrades::Format::csv, ExportTrades::Format::json}) {
      const auto file = t.folders_ / (std::string("trades.") + std::string(ExportTrades::rawValue(format)));
      ExportTrades::write(file, format, (*publishedOf(m).review)->trips, *notesOf(m).notes);
      const std::string text = ::qx::test::fileText(file);
      EXPECT_NE(text.find("SOL"), std::string::npos);
      EXPECT_NE(text.find("ETH"), std::string::npos);
      if (format == ExportTrades::Format::json) {
        const json read = json::parse(text, nullptr, false);
        ASSERT_FALSE(read.is_discarded());
      }
    }

    // 8. The journal: Settings… from the menu, a folder chosen on the Journal tab, and
    // "Export All Days" writes a page for every day the trader traded, the film room's day
    // among them with its trades.
    QAction* settingsItem = nullptr;
    for (QAction* action : t.app->window().menuBar()->findChildren<QAction*>())
      if (action->text() == QStringLiteral("Settings\u2026")) settingsItem = action;
    ASSERT_NE(settingsItem, nullptr);
    settingsItem->trigger();
    SettingsWindow* settings = nullptr;
    ASSERT_TRUE(t.waitFor([&] {
      for (QWidget* shown : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<SettingsWindow*>(shown); window && window->isVisible()) settings = window;
      return settings != nullptr;
    }, 10)) << "Settings… opened no window";
    settings->showTab("journal");
    JournalTab* journal = settings->journalTab();
    ASSERT_NE(journal, nullptr);
    // The desktop's folder dialog answers with the folder the trader picks.
    const auto pages = t.folders_ / "journal";
    std::filesystem::create_directories(pages);
    const auto dialog = JournalTab::chooser();
    JournalTab::chooser() = [pages](QWidget*) -> std::optional<std::filesystem::path> { return pages; };
    QTest::mouseClick(journal->chooseButton(), Qt::LeftButton);
    JournalTab::chooser() = dialog;
    ASSERT_TRUE(t.waitFor([&] { return journal->exportButton()->isEnabled(); }, 10)) << "Export All Days stays off";
    QTest::mouseClick(journal->exportButton(), Qt::LeftButton);
    ASSERT_TRUE(t.waitFor([&] { return journalOf(m).journalResult->has_value(); }, 30)) << "the export did not end";
    EXPECT_TRUE((*journalOf(m).journalResult)->failure.empty()) << (*journalOf(m).journalResult)->failure;
    // A trade's page is the day it closed: one bought before midnight and sold after it is
    // on the later day's page, and a position still held has none yet.
    std::set<std::string> traded;
    for (const RoundTrip& trip : trips)
      if (trip.closedAt) traded.insert(Journal::fileName(*trip.closedAt, publishedOf(m).calendar()));
    ASSERT_FALSE(traded.empty());
    std::set<std::string> written;
    for (const auto& entry : std::filesystem::directory_iterator(pages)) written.insert(entry.path().filename().string());
    for (const std::string& page : traded) EXPECT_TRUE(written.contains(page)) << "no journal page " << page;
    // The film room's trades are each on the page of the day they closed.
    for (const RoundTrip& trip : trips)
      if (trip.closedAt && DayLog::key(trip.openedAt, publishedOf(m).calendar()) == dayKey) {
        const auto page = Journal::fileName(*trip.closedAt, publishedOf(m).calendar());
        const std::string text = ::qx::test::fileText(pages / page);
        EXPECT_NE(text.find(trip.symbol), std::string::npos) << trip.symbol << " missing from " << page << ":\n" << text;
      }
    settings->close();
  }

  std::unique_ptr<ProgramServices> services;
  std::unique_ptr<CoinFeeds> feeds;
  /// The Solana node of the satellites' readers: it supports nothing.
  ::qx::test::FixtureServer solanaNode;
  /// Whether the last satellite run read the checked token's pairs from the market fixture.
  bool readTheToken = false;
  std::unique_ptr<QuarvenixApp> app;
};

TEST_F(TradersDay, WithoutATray) {
  if (std::getenv(kChild) == nullptr) return inDesktop("TradersDay.WithoutATray", false);
  day(false);
}

TEST_F(TradersDay, UnderATrayHost) {
  if (std::getenv(kChild) == nullptr) return inDesktop("TradersDay.UnderATrayHost", true);
  day(true);
}

}  // namespace
}  // namespace qx::app
