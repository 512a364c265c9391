// The explorer page of a trade and the context menus of trade and rule rows.
#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>

#include <gtest/gtest.h>

#include "App/ModelHarness.h"
#include "Model/Navigator.h"
#include "Model/Published.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Wallets/WalletsModel.h"
#include "Model/Week/WeekModel.h"
#include "Model/Workspace.h"
#include "Theme/Tabs.h"
#include "Trades/BookSupport.h"
#include "Trades/RowMenus.h"
#include "Trades/TripSupport.h"

namespace qx::app {
namespace {

using testing_trips::bookOf;
using testing_trips::floorRule;

constexpr std::string_view kToken = "0x6982508145454ce325ddbe47a25d4ec3d2311933";

Fill fill(Fill::Side side, std::string tx, Network network = Network::base()) {
  Fill made;
  made.side = side;
  made.txID = std::move(tx);
  made.id = made.txID + ":" + std::string(rawValue(side));
  made.network = std::move(network);
  made.qty = 1;
  made.usd = 10;
  return made;
}

/// A trade of the token on `network` with these fills; closed unless `open`.
RoundTrip trade(std::vector<Fill> fills, bool open = false, Network network = Network::base(),
                std::string address = std::string(kToken)) {
  RoundTrip trip;
  trip.asset.network = std::move(network);
  trip.asset.address = std::move(address);
  trip.symbol = "PEPE";
  trip.openedAt = kNow - 3 * 86'400 + 3'600;  // 2026-05-25 in UTC
  if (!open) trip.closedAt = kNow - 86'400;
  trip.fills.edit() = std::move(fills);
  return trip;
}

std::string url(const std::optional<ExplorerLink>& link) {
  return link ? link->url.toString(QUrl::FullyEncoded).toStdString() : std::string("none");
}

TEST(ExplorerLinks, APositionOpensItsLastBuyAClosedTradeItsTokenPage) {
  const std::vector<Fill> fills = {fill(Fill::Side::buy, "0xfirst"), fill(Fill::Side::buy, "0xlast"),
                                   fill(Fill::Side::sell, "0xsold")};
  struct Case {
    const char* name;
    RoundTrip trip;
    std::string url;
    std::string title;
  };
  const Case cases[] = {
      // Closed, on an explorer with "/tx/" pages: the token page beside them, though it has buys.
      {"closed", trade(fills), "https://basescan.org/token/" + std::string(kToken), "Open in Block Explorer"},
      // Open: the last buy in fill order, naming the explorer's host.
      {"open", trade(fills, true), "https://basescan.org/tx/0xlast", "Open Buy on basescan.org"},
      // A venue's trade has no explorer of its own: its last buy on chain.
      {"venue", trade(fills, false, Network::coinbase(), "PEPE"), "https://basescan.org/tx/0xlast",
       "Open Buy in Block Explorer"},
      // No explorer anywhere, or no buy to point at: no link.
      {"venue buys", trade({fill(Fill::Side::buy, "cb-1", Network::coinbase())}, false, Network::coinbase(), "PEPE"),
       "none", ""},
      {"no buy", trade({fill(Fill::Side::received, "0xin")}, false, Network::coinbase(), "PEPE"), "none", ""},
      {"open, no buy", trade({fill(Fill::Side::received, "0xin")}, true), "https://basescan.org/token/" + std::string(kToken),
       "Open in Block Explorer"},
      // The id or address is percent-encoded: it names one page below the prefix, nothing else.
      {"hostile address", trade(fills, false, Network::base(), "0xab/../../evil?x=1#y"),
       "https://basescan.org/token/0xab%2F..%2F..%2Fevil%3Fx%3D1%23y", "Open in Block Explorer"},
      {"hostile tx", trade({fill(Fill::Side::buy, "a/b@evil.com?c")}, true), "https://basescan.org/tx/a%2Fb%40evil.com%3Fc",
       "Open Buy on basescan.org"},
      // An open position whose buy has no id falls through to the token page.
      {"empty tx", trade({fill(Fill::Side::buy, "")}, true), "https://basescan.org/token/" + std::string(kToken),
       "Open in Block Explorer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto link = explorerLink(c.trip);
    EXPECT_EQ(url(link), c.url);
    if (link) { EXPECT_EQ(link->title, c.title); }
  }
}

TEST(ExplorerLinks, OnlyHttpsPrefixesWithAHostMakePages) {
  EXPECT_EQ(explorerPage("https://solscan.io/tx/", "5Kq8"), QUrl(QStringLiteral("https://solscan.io/tx/5Kq8")));
  for (const char* prefix : {"", "http://etherscan.io/tx/", "javascript:alert(1)//", "file:///etc/", "https:///tx/"}) {
    SCOPED_TRACE(prefix);
    EXPECT_EQ(explorerPage(prefix, "0xabc"), std::nullopt);
  }
  EXPECT_EQ(explorerPage("https://etherscan.io/tx/", ""), std::nullopt);
  // The id is encoded by the one rule the core's explorer links follow too.
  for (const char* id : {"a b", "x/../y?", "%2F", "a#b", "s:@!"}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(explorerPage("https://solscan.io/tx/", id), QUrl(QString::fromStdString(*Network::solana().explorerURL(id)), QUrl::StrictMode));
  }
  EXPECT_EQ(explorerPage("https://solscan.io/tx/", ".."), std::nullopt) << "a step out of the prefix is no page";
}

TEST(ExplorerLinks, TheMenuSymbolsAreInTheFont) {
  const QFontMetrics metrics(QFont(QStringLiteral("DejaVu Sans")));
  for (const char* name : {"sidebar.right", "film", "doc.on.doc", "arrow.up.right.square", "eye.slash",
                           "line.3.horizontal.decrease.circle"}) {
    SCOPED_TRACE(name);
    const auto glyph = symbolGlyph(name);
    ASSERT_TRUE(glyph.has_value());
    EXPECT_TRUE(metrics.inFontUcs4(glyph->toUcs4().front()));
  }
}

class RowMenusTests : public ModelHarness {
 protected:
  void TearDown() override {
    setBrowser({});
    ModelHarness::TearDown();
  }
  static std::vector<std::string> items(const QMenu& menu) {
    std::vector<std::string> out;
    for (const QAction* action : menu.actions()) out.push_back(action->isSeparator() ? "—" : action->text().toStdString());
    return out;
  }
};

TEST_F(RowMenusTests, ATradeMenuOffersItsItemsButNeverCopiesOrRemovesTheCoin) {
  AppModel& m = build();
  const RoundTrip token = trade({fill(Fill::Side::buy, "0xb")});
  EXPECT_EQ(items(TripMenu(token, publishedOf(m), workspaceOf(m), {})),
            (std::vector<std::string>{"Open", "Play This Day", "—", "Copy the Address", "Open in Block Explorer", "—",
                                      "Remove Token"}));
  // The network's own coin: neither copied nor removed.
  const RoundTrip coin = trade({fill(Fill::Side::buy, "0xb")}, true, Network::base(), "native");
  EXPECT_EQ(items(TripMenu(coin, publishedOf(m), workspaceOf(m), {})),
            (std::vector<std::string>{"Open", "Play This Day", "—", "Open Buy on basescan.org"}));
  const RoundTrip venueCoin = trade({}, false, Network::coinbase(), "native");
  EXPECT_EQ(items(TripMenu(venueCoin, publishedOf(m), workspaceOf(m), {})),
            (std::vector<std::string>{"Open", "Play This Day", "—"}));

  // Without the application's hooks the two items that need them are shown disabled.
  TripMenu bare(token, publishedOf(m), workspaceOf(m), {});
  EXPECT_FALSE(bare.item(QStringLiteral("Play This Day"))->isEnabled());
  EXPECT_FALSE(bare.item(QStringLiteral("Remove Token"))->isEnabled());
  EXPECT_TRUE(bare.item(QStringLiteral("Open"))->isEnabled());
  // A position bought on a day with no closed trade has nothing to replay yet.
  TripMenu::Hooks playing;
  playing.playDay = [](const std::string&) {};
  EXPECT_TRUE(
      TripMenu(token, publishedOf(m), workspaceOf(m), playing).item(QStringLiteral("Play This Day"))->isEnabled());
  EXPECT_FALSE(
      TripMenu(coin, publishedOf(m), workspaceOf(m), playing).item(QStringLiteral("Play This Day"))->isEnabled());
}

TEST_F(RowMenusTests, TheTradeMenuItemsActOnTheTrip) {
  AppModel& m = build();
  workspaceOf(m).go(Workspace::Page::trades());
  const RoundTrip trip = trade({fill(Fill::Side::buy, "0xb")});
  std::vector<std::string> days;
  std::vector<std::pair<AssetID, std::string>> removed;
  std::vector<QUrl> opened;
  setBrowser([&](const QUrl& url) {
    opened.push_back(url);
    return true;
  });
  TripMenu::Hooks hooks;
  hooks.playDay = [&](const std::string& day) { days.push_back(day); };
  hooks.removeToken = [&](const AssetID& asset, const std::string& symbol) { removed.emplace_back(asset, symbol); };
  TripMenu menu(trip, publishedOf(m), workspaceOf(m), hooks);

  menu.item(QStringLiteral("Open"))->trigger();
  EXPECT_EQ(*workspaceOf(m).pane, std::optional(Workspace::Pane::trade(trip.id())));
  EXPECT_EQ(*workspaceOf(m).selection, std::set<std::string>{trip.id()});

  menu.item(QStringLiteral("Play This Day"))->trigger();
  EXPECT_EQ(days, std::vector<std::string>{"2026-05-25"});

  QApplication::clipboard()->setText(QStringLiteral("before"));
  menu.item(QStringLiteral("Copy the Address"))->trigger();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), kToken);

  menu.item(QStringLiteral("Open in Block Explorer"))->trigger();
  ASSERT_EQ(opened.size(), 1U);
  EXPECT_EQ(opened[0].toString().toStdString(), "https://basescan.org/token/" + std::string(kToken));

  // Removing the token closes the pane showing it and drops it from the selection.
  workspaceOf(m).selection = std::set<std::string>{trip.id(), "other"};
  menu.item(QStringLiteral("Remove Token"))->trigger();
  EXPECT_EQ(*workspaceOf(m).pane, std::nullopt);
  EXPECT_EQ(*workspaceOf(m).selection, std::set<std::string>{"other"});
  ASSERT_EQ(removed.size(), 1U);
  EXPECT_EQ(removed[0].first, trip.asset);
  EXPECT_EQ(removed[0].second, "PEPE");

  // A pane showing another trade, or this trip as a position, stays or closes accordingly.
  workspaceOf(m).pane = Workspace::Pane::trade("other");
  menu.item(QStringLiteral("Remove Token"))->trigger();
  EXPECT_EQ(*workspaceOf(m).pane, std::optional(Workspace::Pane::trade("other")));
  workspaceOf(m).pane = Workspace::Pane::position(trip.id());
  menu.item(QStringLiteral("Remove Token"))->trigger();
  EXPECT_EQ(*workspaceOf(m).pane, std::nullopt);
  EXPECT_EQ(removed.size(), 3U);
}

TEST_F(RowMenusTests, TheApplicationsHooksPlayTheBuysLocalDayAndLeaveTheTokenOut) {
  auto made = setup();
  // 00:05 on 25 May in Berlin is still 24 May in UTC.
  made.calendar = Calendar("Europe/Berlin");
  build(std::move(made));
  AppModel& m = *model;
  RoundTrip trip = trade({fill(Fill::Side::buy, "0xb")});
  trip.openedAt = publishedOf(m).calendar().startOfDay(trip.openedAt) + 300;

  // No film room yet: the replay waits, the removal does not.
  TripMenu early(trip, publishedOf(m), workspaceOf(m), TripMenu::Hooks::of(walletsOf(m), navigatorOf(m)));
  EXPECT_FALSE(early.item(QStringLiteral("Play This Day"))->isEnabled());
  EXPECT_TRUE(early.item(QStringLiteral("Remove Token"))->isEnabled());

  std::vector<std::string> days;
  QObject::connect(&navigatorOf(m), &Navigator::dayPlayRequested, [&](const std::string& day) { days.push_back(day); });
  TripMenu menu(trip, publishedOf(m), workspaceOf(m), TripMenu::Hooks::of(walletsOf(m), navigatorOf(m)));
  menu.item(QStringLiteral("Play This Day"))->trigger();
  EXPECT_EQ(days, std::vector<std::string>{"2026-05-25"});
  menu.item(QStringLiteral("Remove Token"))->trigger();
  EXPECT_TRUE(walletsOf(m).leftOut->count(trip.asset.savedKey())) << "the token is left out of the report";
}

TEST_F(RowMenusTests, TheRuleMenuShowsTheStateAndChangesIt) {
  AppModel& m = build();
  const RoundTrip lost = testing_trips::trip("WIF", kNow - 7'200, kNow - 3'600, -40);
  RuleBook::Rule followable = floorRule("stop", {lost.id()}, 0, RuleSpec{RuleSpec::PriceStop{0.15}});
  RuleBook::Rule finding = floorRule("late", {lost.id()});  // no rule to follow
  publishedOf(m).review = std::make_shared<const Review>(complete());
  publishedOf(m).book = std::make_shared<const RuleBook>(bookOf({lost}, {followable, finding}));

  int opened = 0;
  RuleMenu menu(followable, rulesOf(m), [&] { ++opened; });
  EXPECT_EQ(items(menu), (std::vector<std::string>{"Open", "—", "Off", "Test", "Follow"}));
  const RuleState before = rulesOf(m).state(followable);
  for (const RuleState state : {RuleState::off, RuleState::trying, RuleState::following})
    EXPECT_EQ(menu.toggle(state)->isChecked(), state == before);
  menu.item(QStringLiteral("Open"))->trigger();
  EXPECT_EQ(opened, 1);

  menu.toggle(RuleState::trying)->trigger();
  EXPECT_EQ(rulesOf(m).state(followable), RuleState::trying);
  // Choosing the toggle that is on again (it switches off) leaves the state.
  RuleMenu again(followable, rulesOf(m), [] {});
  ASSERT_TRUE(again.toggle(RuleState::trying)->isChecked());
  again.toggle(RuleState::trying)->trigger();
  EXPECT_EQ(rulesOf(m).state(followable), RuleState::trying);

  // Follow needs a rule to follow; Off and Test are always there.
  RuleMenu plain(finding, rulesOf(m), [] {});
  EXPECT_FALSE(plain.toggle(RuleState::following)->isEnabled());
  EXPECT_TRUE(plain.toggle(RuleState::off)->isEnabled());
  EXPECT_TRUE(plain.toggle(RuleState::trying)->isEnabled());
  EXPECT_TRUE(again.toggle(RuleState::following)->isEnabled());
}

}  // namespace
}  // namespace qx::app
