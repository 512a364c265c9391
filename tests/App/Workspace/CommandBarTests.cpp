// The command bar's entries: their ids and groups, the rule-state switches, the habits, days,
// tokens and recent things, what each entry does; the matching and ranking for typed text and
// the marks of the typed words.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "App/BookHarness.h"
#include "App/ModelHarness.h"
#include "Foundation/Fmt.h"
#include "Foundation/TokenLink.h"
#include "Foundation/UnicodeText.h"
#include "Model/Advisors/AdvisorsModel.h"
#include "Model/BandReads.h"
#include "Model/Day/DayModel.h"
#include "Model/Gate/GateModel.h"
#include "Model/Journal/JournalModel.h"
#include "Model/Lenses/LensesModel.h"
#include "Model/ModelGround.h"
#include "Model/Navigator.h"
#include "Model/Notes/NotesModel.h"
#include "Model/OwnRules/OwnRulesModel.h"
#include "Model/Positions/PositionsModel.h"
#include "Model/Published.h"
#include "Model/Review/ReviewModel.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Seals/SealsModel.h"
#include "Model/Settings/SettingsModel.h"
#include "Model/Vault/VaultModel.h"
#include "Model/Wallets/WalletsModel.h"
#include "Model/Week/WeekModel.h"
#include "Model/Workspace.h"
#include "Settings/SettingsWindow.h"
#include "Shell/ModelCommands.h"
#include "Shell/ModelPages.h"
#include "Theme/Display.h"
#include "Trades/BookSupport.h"
#include "Trades/ExportTrades.h"
#include "Trades/TripSupport.h"
#include "Workspace/CommandBar.h"
#include "Workspace/Sidebar.h"

namespace qx::app {
namespace {
namespace command_bar_tests {  // the file's own names, apart from its folder's in the unity build

using testing_trips::bookOf;
using testing_trips::floorRule;
using testing_trips::trip;
using Item = CommandBar::Item;
using Heading = CommandBar::Heading;
using Page = Workspace::Page;

const RuleSpec kStop{RuleSpec::PriceStop{0.15}};

std::vector<std::string> ids(const std::vector<Item>& items) {
  std::vector<std::string> out;
  for (const auto& item : items) out.push_back(item.id);
  return out;
}

const Item* find(const std::vector<Item>& items, const std::string& id) {
  for (const auto& item : items)
    if (item.id == id) return &item;
  return nullptr;
}

class CommandBarTest : public BookHarness {
 protected:
  CommandBar bar() {
    return CommandBar(
        publishedOf(*model), workspaceOf(*model), navigatorOf(*model), rulesOf(*model),
        std::make_shared<ModelCommands>(*model), review, book, [this] { ++shared; }, [this] { ++settingsOpened; });
  }
  std::vector<Item> items() { return bar().items(); }
  /// Runs the entry of `id` as the palette would.
  void run(const std::string& id) {
    const auto all = items();
    const Item* item = find(all, id);
    ASSERT_NE(item, nullptr) << id;
    item->run();
  }

  int shared = 0;
  int settingsOpened = 0;
};

/// Two BONK trades, one "bonk" trade, an open WIF position; a rule with a kind, trust and
/// keeps over the first two, and one without a kind, switched off; a costly habit.
struct Fixture {
  RoundTrip a = trip("BONK", kNow - 9000, kNow - 8000, 5);
  RoundTrip b = trip("BONK", kNow - 7000, kNow - 6000, -2);
  RoundTrip c = trip("bonk", kNow - 5000, kNow - 4000, 1, Network::solana(), "otherMint");
  RoundTrip open = trip("WIF", kNow - 3000, std::nullopt, 0);
  RuleBook::Rule stop() const {
    auto rule = floorRule("stop", {a.id(), b.id()}, 0, kStop);
    rule.keeps = 12.5;
    rule.trust = Trust{};
    rule.trust->grade = Trust::Grade::solid;
    return rule;
  }
  RuleBook::Rule hours() const { return floorRule("hours", {}, 0); }
  Insight leak() const {
    Insight insight{.id = "stop", .kind = Insight::Kind::leak};
    insight.title = "You hold losers 3 days";
    insight.impactUSD = -40;
    insight.network = Network::solana();
    return insight;
  }
  std::vector<RoundTrip> trips() const { return {a, b, c, open}; }
};

TEST_F(CommandBarTest, EntryIdsAreGoldenInConstructionOrder) {
  Fixture f;
  AppModel& m = withBook(f.trips(), {f.stop(), f.hours()}, {f.leak()});
  rulesOf(m).ruleChoices = std::map<std::string, bool>{{"hours", false}};
  notesOf(m).notes = TripNotes{{f.a.id(), TripNote::make({"fomo"}, "")}, {f.b.id(), TripNote::make({"FOMO", "late"}, "")}};
  ASSERT_TRUE(ExportTrades::available(publishedOf(m)));
  ASSERT_FALSE(weekOf(m).thisYear().has_value());
  const auto all = items();
  std::vector<std::string> rest;
  std::vector<std::string> charts;
  for (const auto& id : ids(all)) (id.starts_with("band.") ? charts : rest).push_back(id);
  EXPECT_EQ(rest, (std::vector<std::string>{
                      "page.Overview", "page.Trades", "page.Open positions", "page.Rules", "page.More Charts", "clear",
                      "read", "wallet", "write", "share", "opinion", "export",
                      // the rule in Test: Follow and Off; the one without a kind, off: Test only
                      "rule.show.stop", "rule.set.following.stop", "rule.set.off.stop", "rule.show.hours",
                      "rule.set.trying.hours", "habit.stop", "period.today", "period.thisWeek", "period.last7Days",
                      "period.last30Days", "period.last90Days", "period.all", "tag.FOMO", "tag.late", "token.BONK",
                      "token.bonk", "settings.data", "settings.opinion", "settings.alerts", "settings.journal",
                      "settings.browsers", "settings.vault"}));
  // The charts are the band's tabs less the replay, which lives on the overview.
  std::vector<std::string> tabs;
  for (const auto& tab :
       Sidebar::tabs(publishedOf(m), bandReadsOf(m), positionsOf(m), lensesOf(m), *review, *book))
    if (tab.which != BandTab::Case::rules) tabs.push_back("band." + tab.id());
  EXPECT_EQ(charts, tabs);
  EXPECT_NE(std::ranges::find(charts, "band.habits"), charts.end());
  EXPECT_EQ(find(all, "band.habits")->keys, Shortcut::habits);
  if (const Item* days = find(all, "band.days")) { EXPECT_FALSE(days->keys.has_value()); }
  EXPECT_EQ(find(all, "page.Overview")->keys, Shortcut::overview);
  EXPECT_FALSE(find(all, "page.More Charts")->keys.has_value());
  EXPECT_EQ(find(all, "read")->keys, Shortcut::readAgain);
  EXPECT_EQ(find(all, "tag.FOMO")->title, "FOMO");  // of equally used spellings, the first in code-point order
}

TEST_F(CommandBarTest, APastedTokenOffersItsCheckFirstAndTheEntryRunsTheOneCheck) {
  const std::string pepe = "0x6982508145454ce325ddbe47a25d4ec3d2311933";
  const RoundTrip traded = trip("PEPE", kNow - 9000, kNow - 8000, 5, Network::ethereum(), pepe);
  AppModel& m = withBook({traded}, {});
  std::vector<TokenLink> checked;
  QObject::connect(&navigatorOf(m), &Navigator::tokenCheckRequested,
                   [&checked](const TokenLink& link) { checked.push_back(link); });

  // A traded token goes by its symbol; the blanks of the paste stay out of the check.
  const auto listed = bar().listed("  " + pepe + " \n");
  ASSERT_FALSE(listed.empty());
  EXPECT_EQ(listed[0].id, "check");
  EXPECT_EQ(listed[0].title, "Check PEPE");
  EXPECT_EQ(listed[0].group, Heading::actions);
  listed[0].run();
  // The entry hands on the token as it read it: the check reads no text again.
  EXPECT_EQ(checked, (std::vector<TokenLink>{*TokenLink::parse(pepe, positionsOf(m).defaultTokenNetwork())}));

  // A token the trader never traded goes by its address, shortened; a site's link is read
  // as the check reads it.
  const auto other = bar().checkItem("0x5026f006b85729a8b14553fae6af249ad16c9aab");
  ASSERT_TRUE(other.has_value());
  EXPECT_EQ(other->title, "Check 0x5026\u20269aab");
  EXPECT_TRUE(bar().checkItem("https://dexscreener.com/ethereum/" + pepe).has_value());

  // Words and blanks name no token: the list is the matching entries alone.
  for (const std::string text : {"pepe", "   ", "0x1234", ""}) {
    EXPECT_FALSE(bar().checkItem(text).has_value()) << text;
    EXPECT_EQ(ids(bar().listed(text)), ids(CommandBar::matching(items(), text))) << text;
  }
}

TEST_F(CommandBarTest, RuleStateSwitchesFollowTheStateAndTheRuleKind) {
  struct Case {
    RuleState state;
    bool kind;
    std::vector<std::string> switches;
  };
  const std::vector<Case> cases = {
      {RuleState::off, true, {"following", "trying"}},  {RuleState::off, false, {"trying"}},
      {RuleState::trying, true, {"following", "off"}},  {RuleState::trying, false, {"off"}},
      {RuleState::following, true, {"trying", "off"}},
  };
  for (const auto& c : cases) {
    model.reset();
    auto rule = floorRule("r", {}, 0, c.kind ? std::optional(kStop) : std::nullopt);
    AppModel& m = withBook({}, {rule});
    // The settings outlive each model: every case sets its own choices.
    rulesOf(m).adopted = std::vector<AdoptedRule>{};
    rulesOf(m).ruleChoices = c.state == RuleState::off ? std::map<std::string, bool>{{"r", false}} : std::map<std::string, bool>{};
    if (c.state == RuleState::following) rulesOf(m).set(book->rules[0], RuleState::following);
    ASSERT_EQ(rulesOf(m).state(book->rules[0]), c.state);
    std::vector<std::string> got;
    for (const auto& item : items()) {
      if (!item.id.starts_with("rule.set.")) continue;
      got.push_back(item.id.substr(9, item.id.size() - 9 - 2));
      EXPECT_EQ(item.group, Heading::actions);
      EXPECT_EQ(item.kind, "Rule");
      EXPECT_TRUE(item.title.ends_with(": Rule r")) << item.title;
    }
    EXPECT_EQ(got, c.switches) << static_cast<int>(c.state) << c.kind;
  }
}

TEST_F(CommandBarTest, RuleAndHabitEntriesSayStateKeepsCostAndNetwork) {
  Fixture f;
  auto bare = f.leak();
  bare.id = "bare";
  bare.impactUSD.reset();
  bare.network.reset();
  Insight strength{.id = "patience", .kind = Insight::Kind::strength};
  Insight outcome{.id = "edge", .kind = Insight::Kind::leak};
  withBook(f.trips(), {f.stop(), f.hours()}, {f.leak(), bare, strength, outcome});
  const auto all = items();
  const Item* stop = find(all, "rule.show.stop");
  ASSERT_NE(stop, nullptr);
  EXPECT_EQ(stop->subtitle, "Test · keeps " + Display::usd(12.5, true));
  EXPECT_EQ(stop->state, RuleState::trying);
  EXPECT_EQ(stop->trust, Trust::Grade::solid);
  EXPECT_EQ(find(all, "rule.show.hours")->subtitle, "Test");  // no keeps: the state word alone
  const Item* habit = find(all, "habit.stop");
  EXPECT_EQ(habit->subtitle, "costs " + Display::usd(-40, true) + " · Solana");
  EXPECT_EQ(habit->tint, PaletteColor::loss);
  ASSERT_NE(habit->preview.rule, nullptr);
  EXPECT_EQ(habit->preview.rule->id(), "stop");
  const Item* plain = find(all, "habit.bare");
  ASSERT_TRUE(plain->subtitle.has_value());
  EXPECT_EQ(*plain->subtitle, "");  // present, and empty
  EXPECT_EQ(plain->preview.rule, nullptr);
  EXPECT_EQ(find(all, "habit.patience"), nullptr);
  EXPECT_EQ(find(all, "habit.edge"), nullptr);
}

TEST_F(CommandBarTest, HabitsShowTheirRulesTradesOrTheHabitsChart) {
  Fixture f;
  auto lonely = f.leak();
  lonely.id = "lonely";
  auto idle = f.leak();
  idle.id = "hours";  // its rule acts on no trade
  AppModel& m = withBook(f.trips(), {f.stop(), f.hours()}, {f.leak(), lonely, idle});
  run("habit.stop");
  EXPECT_EQ(*workspaceOf(m).page, Page::trades());
  ASSERT_TRUE(workspaceOf(m).set->has_value());
  EXPECT_EQ((*workspaceOf(m).set)->trips, (std::set<std::string>{f.a.id(), f.b.id()}));
  for (const std::string id : {"habit.lonely", "habit.hours"}) {
    workspaceOf(m).go(Page::overview());
    run(id);
    EXPECT_EQ(*workspaceOf(m).page, Page::chart(BandTab::of(BandTab::Case::habits))) << id;
  }
}

TEST_F(CommandBarTest, APeriodMovesToTradesOnlyFromPagesItDoesNotNarrow) {
  AppModel& m = withBook({}, {});
  Workspace& w = workspaceOf(m);
  const std::vector<std::pair<Page, Page>> cases = {
      {Page::overview(), Page::overview()},
      {Page::trades(), Page::trades()},
      {Page::chart(BandTab::of(BandTab::Case::days)), Page::chart(BandTab::of(BandTab::Case::days))},
      {Page::positions(), Page::trades()},
      {Page::rules(), Page::trades()},
      {Page::moreCharts(), Page::trades()},
      {Page::chart(BandTab::of(BandTab::Case::habits)), Page::trades()},
  };
  for (const auto& [from, to] : cases) {
    w.go(from);
    w.days = DayRange{kNow - 86'400, kNow};
    run("period.last7Days");
    EXPECT_EQ(*w.page, to) << from.title();
    EXPECT_EQ(*w.period, TradePeriod::last7Days);
    EXPECT_FALSE(w.days->has_value());
    w.go(from);
    run("period.all");
    EXPECT_EQ(*w.page, from) << "All time never moves";
    EXPECT_FALSE(w.period->has_value());
  }
}

TEST_F(CommandBarTest, ShowAllTradesClearsEveryNarrowingAndLeavesTwoPlacesBehind) {
  Fixture f;
  AppModel& m = withBook(f.trips(), {f.stop()});
  Workspace& w = workspaceOf(m);
  w.go(Page::overview());
  w.set = TradeFocus::forRule(book->rules[0]);
  w.filters = std::vector<TradeFilter>{TradeFilter::lost()};
  w.text = std::string("bonk");
  w.period = TradePeriod::today;
  const auto before = w.back().size();
  run("clear");
  EXPECT_EQ(*w.page, Page::trades());
  EXPECT_FALSE(w.set->has_value());
  EXPECT_TRUE(w.filters->empty());
  EXPECT_TRUE(w.text->empty());
  EXPECT_FALSE(w.period->has_value());
  EXPECT_FALSE(w.days->has_value());
  // The page change and the focus set's removal each record the place they leave.
  EXPECT_EQ(w.back().size(), before + 2);
}

TEST_F(CommandBarTest, FixedActionsAndSettingsDoWhatTheySay) {
  AppModel& m = withBook({}, {});
  run("wallet");
  EXPECT_TRUE(*walletsOf(m).addingWallet);
  run("write");
  EXPECT_TRUE(*ownRulesOf(m).editingRules);
  run("share");
  EXPECT_EQ(shared, 1);
  run("opinion");
  EXPECT_EQ(*workspaceOf(m).pane, Workspace::Pane::opinion());
  run("settings.journal");
  EXPECT_EQ(settingsOpened, 1);
  EXPECT_EQ(groundOf(m).setup().defaults->text("settingsTab"), "journal");
  // The vault pane is found and opened by name too.
  run("settings.vault");
  EXPECT_EQ(settingsOpened, 2);
  EXPECT_EQ(SettingsRules::openingTab(settingsOf(m).settingsTab()), "vault");
  {
    SettingsWindow window(settingsOf(m), ModelSettingsTabs(m), 640, false);
    EXPECT_EQ(window.currentTab(), "vault");
    window.showTab("journal");
    EXPECT_EQ(window.currentTab(), "journal");
  }
  // The sample trader is never exported.
  publishedOf(m).wallets = Sample::wallets();
  EXPECT_EQ(find(items(), "export"), nullptr);
}

TEST_F(CommandBarTest, FollowableIsTheRuleThatCanStillBeFollowed) {
  Fixture f;
  auto noKind = f.leak();
  noKind.id = "hours";
  AppModel& m = withBook(f.trips(), {f.stop(), f.hours()}, {f.leak(), noKind});
  const auto all = items();
  const CommandBar b = bar();
  for (const std::string id : {"rule.show.stop", "rule.set.off.stop", "habit.stop"})
    EXPECT_EQ(b.followable(find(all, id))->id(), "stop") << id;
  for (const std::string id :
       {"rule.show.hours", "habit.hours", "page.Trades", "period.today", "token.BONK", "settings.data", "read"})
    EXPECT_EQ(b.followable(find(all, id)), nullptr) << id;
  EXPECT_EQ(b.followable(nullptr), nullptr);
  rulesOf(m).set(book->rules[0], RuleState::following);
  EXPECT_EQ(bar().followable(find(items(), "rule.show.stop")), nullptr);
}

// ---- Tokens and recent things ---------------------------------------------------------------

TEST_F(CommandBarTest, TokenEntriesSplitByCaseCountScoredTradesAndKnowTheNewest) {
  Fixture f;
  auto unscored = trip("SOLO", kNow - 900, kNow - 800, 3);
  unscored.endedByTransfer = true;
  auto late = trip("SOLO", kNow - 700, std::nullopt, 0);
  withBook({f.a, f.b, f.c, unscored}, {});
  const auto all = items();
  std::vector<std::string> tokens;
  for (const auto& item : all)
    if (item.group == Heading::tokens) tokens.push_back(item.id);
  EXPECT_EQ(tokens, (std::vector<std::string>{"token.BONK", "token.SOLO", "token.bonk"}));
  const Item* bonk = find(all, "token.BONK");
  EXPECT_EQ(bonk->subtitle, "2 trades · " + Display::usd(3, true));
  EXPECT_EQ(bonk->newest, (CommandBar::Newest{"BONK", f.b.id()}));
  EXPECT_EQ(find(all, "token.bonk")->subtitle, "1 trade · " + Display::usd(1, true));
  const Item* solo = find(all, "token.SOLO");
  EXPECT_FALSE(solo->subtitle.has_value());  // no scored trade
  EXPECT_EQ(solo->newest->trip, unscored.id());

  // Equal close times: the first in the list wins; no close time anywhere: the first trip.
  const CommandBar b = bar();
  auto twin = f.a;
  twin.openedAt -= 1;
  EXPECT_EQ(b.tokenItem("BONK", {f.a, twin}, "Token", Heading::tokens).newest->trip, f.a.id());
  EXPECT_EQ(b.tokenItem("BONK", {twin, f.a}, "Token", Heading::tokens).newest->trip, twin.id());
  auto other = late;
  other.openedAt -= 5;
  EXPECT_EQ(b.tokenItem("SOLO", {late, other}, "Token", Heading::tokens).newest->trip, late.id());
  EXPECT_FALSE(b.tokenItem("NONE", {}, "Token", Heading::tokens).newest.has_value());
}

TEST_F(CommandBarTest, RecentEntriesSkipWhatIsGoneAndStopAtFive) {
  std::vector<RoundTrip> trips;
  for (int i = 0; i < 8; ++i) trips.push_back(trip("T" + std::to_string(i), kNow - 9000 + i, kNow - 100 + i, 1));
  auto held = trip("HELD", kNow - 50, std::nullopt, 0);
  trips.push_back(held);
  AppModel& m = withBook(trips, {floorRule("r", {})});
  Workspace& w = workspaceOf(m);
  EXPECT_TRUE(bar().recentItems("Rule", "Token", {}).empty());

  for (int i = 0; i < 8; ++i) w.openToken("T" + std::to_string(i), true);
  auto recent = bar().recentItems("Rule", "Token", {});
  EXPECT_EQ(ids(recent), (std::vector<std::string>{"recent.token.T7", "recent.token.T6", "recent.token.T5",
                                                   "recent.token.T4", "recent.token.T3"}));

  // Four that no longer match anything: a token and a rule not in the review, a position
  // that is a closed trade now, and a trade that is an open position.
  w.openToken("GONE", true);
  w.openRule("missing");
  w.go(Page::positions());
  w.open(trips[0].id());
  w.go(Page::trades());
  w.open(held.id());
  ASSERT_EQ(w.recent().size(), Workspace::recentLimit);
  recent = bar().recentItems("Rule", "Token", {});
  EXPECT_EQ(ids(recent), (std::vector<std::string>{"recent.token.T7", "recent.token.T6", "recent.token.T5",
                                                   "recent.token.T4"}));
  // A recent rule says its state and carries it; a recent trade its day and result.
  w.openRule("r");
  w.go(Page::trades());
  w.open(trips[1].id());
  recent = bar().recentItems("Rule", "Token", {});
  EXPECT_EQ(recent[0].id, "recent.trade." + trips[1].id());
  EXPECT_EQ(recent[0].title, "T1 · " + Fmt::day(*trips[1].closedAt, publishedOf(m).calendar()));
  EXPECT_EQ(recent[0].subtitle, Display::usd(1, true));
  EXPECT_EQ(recent[1].id, "recent.rule.r");
  EXPECT_EQ(recent[1].subtitle, "Test");
  EXPECT_EQ(recent[1].state, RuleState::trying);
  // The browse list starts with them.
  EXPECT_EQ(CommandBar::matching(items(), "").front().id, recent[0].id);
}

// ---- Matching and ranking ---------------------------------------------------------------------

TEST_F(CommandBarTest, BrowsingListsEveryGroupInOrderWithoutHabitsTokensOrSwitches) {
  Fixture f;
  AppModel& m = withBook(f.trips(), {f.stop(), f.hours()}, {f.leak()});
  workspaceOf(m).openRule("stop");
  const auto all = items();
  const auto browse = CommandBar::matching(all, "");
  EXPECT_EQ(ids(browse), ids(CommandBar::matching(all, "   ")));
  EXPECT_EQ(browse.front().id, "recent.rule.stop");
  for (std::size_t i = 1; i < browse.size(); ++i)
    EXPECT_LE(static_cast<int>(browse[i - 1].group), static_cast<int>(browse[i].group)) << browse[i].id;
  for (const auto& item : browse) {
    EXPECT_NE(item.group, Heading::habits);
    EXPECT_NE(item.group, Heading::tokens);
    EXPECT_FALSE(item.id.starts_with("rule.set.")) << item.id;
  }
  // Inside a group, construction order.
  std::vector<std::string> pages;
  for (const auto& item : browse)
    if (item.group == Heading::pages) pages.push_back(item.id);
  EXPECT_EQ(pages, (std::vector<std::string>{"page.Overview", "page.Trades", "page.Open positions", "page.Rules",
                                             "page.More Charts", "clear"}));
  // As soon as a word is typed, the recent group goes and the rest can be found.
  const auto typed = CommandBar::matching(all, "stop");
  EXPECT_TRUE(std::ranges::none_of(typed, [](const Item& i) { return i.group == Heading::recent; }));
  EXPECT_TRUE(std::ranges::any_of(typed, [](const Item& i) { return i.id == "rule.set.off.stop"; }));
  EXPECT_TRUE(CommandBar::matching(all, "zzzz qqqq").empty());
}

TEST_F(CommandBarTest, TypedWordsPullLeadGroupsAndTitleHitsForward) {
  Fixture f;
  auto book2 = f.stop();
  book2.name = "Rule book";
  book2.insight.id = "book";
  withBook(f.trips(), {f.stop(), book2});
  const auto all = items();
  // "rules": the Rules page is the only title that starts with it, so its group leads.
  const auto rules = CommandBar::matching(all, "rules");
  ASSERT_FALSE(rules.empty());
  EXPECT_EQ(rules.front().id, "page.Rules");
  // "rule ": the trailing space keeps "Rules" out of the title test; "Rule book" and "Rule
  // stop" start with it, so the rules lead, and the rule entries whose title starts with it
  // come first in their group.
  const auto rule = CommandBar::matching(all, "rule ");
  EXPECT_EQ(rule.front().id, "rule.show.stop");
  EXPECT_EQ(rule[1].id, "rule.show.book");
  const auto order = ids(rule);
  EXPECT_LT(std::ranges::find(order, "rule.show.book"), std::ranges::find(order, "page.Rules"));
  // Two words are both required; the title test takes them as one text.
  const auto open = CommandBar::matching(all, "open pos");
  ASSERT_FALSE(open.empty());
  EXPECT_EQ(open.front().id, "page.Open positions");
  for (const auto& item : open) {
    const std::string text = item.title + " " + item.kind;
    EXPECT_NE(lowercased(text).find("open"), std::string::npos) << item.id;
    EXPECT_NE(lowercased(text).find("pos"), std::string::npos) << item.id;
  }
  // Upper-case typing matches as lower-case typing; a kind word alone matches.
  EXPECT_EQ(ids(CommandBar::matching(all, "OPEN POS")), ids(open));
  const auto tokens = CommandBar::matching(all, "token");
  EXPECT_TRUE(std::ranges::any_of(tokens, [](const Item& i) { return i.id == "token.bonk"; }));
  // A leading space finds no title that starts with it: plain heading order.
  const auto spaced = CommandBar::matching(all, " rule");
  for (std::size_t i = 1; i < spaced.size(); ++i)
    EXPECT_LE(static_cast<int>(spaced[i - 1].group), static_cast<int>(spaced[i].group));
}

TEST(CommandBarHighlights, WordsAreMarkedOnTheTitlesOwnLetters) {
  using Runs = std::vector<std::pair<int, int>>;
  EXPECT_EQ(CommandBar::highlights("aaa", "aa"), (Runs{{0, 2}}));
  EXPECT_EQ(CommandBar::highlights("aaa", "a"), (Runs{{0, 1}, {1, 2}, {2, 3}}));
  EXPECT_EQ(CommandBar::highlights("Open positions", "POS open"), (Runs{{0, 4}, {5, 8}}));
  EXPECT_TRUE(CommandBar::highlights("BONK", "token").empty());  // found by its kind only
  EXPECT_TRUE(CommandBar::highlights("BONK", "   ").empty());
  // A lower-case "İ" is two code points and a folded "ß" two letters: the marks stay on the
  // characters typed, after an emoji of two code units too.
  EXPECT_EQ(CommandBar::highlights("DİNO \U0001F680 ROCKET", "rocket"), (Runs{{8, 14}}));
  EXPECT_EQ(CommandBar::highlights("İzmir", "i\u0307z"), (Runs{{0, 2}}));
  EXPECT_EQ(CommandBar::highlights("Straße Party", "party"), (Runs{{7, 12}}));
  EXPECT_EQ(CommandBar::highlights("Straße Party", "STRASSE"), (Runs{{0, 6}}));
  EXPECT_EQ(CommandBar::highlights("\U0001F680 Moon", "moon"), (Runs{{3, 7}}));
  // A word that would end inside a character marks nothing.
  EXPECT_TRUE(CommandBar::highlights("ß", "s").empty());
}

TEST(CommandBarHeadings, TitlesAndRawValues) {
  EXPECT_EQ(CommandBar::title(Heading::recent), "Recent");
  EXPECT_EQ(CommandBar::title(Heading::pages), "Go to");
  EXPECT_EQ(CommandBar::title(Heading::actions), "Do");
  EXPECT_EQ(CommandBar::heading(0), Heading::recent);
  EXPECT_EQ(CommandBar::heading(9), Heading::settings);
  EXPECT_FALSE(CommandBar::heading(10).has_value());
  EXPECT_FALSE(CommandBar::heading(-1).has_value());
}

}  // namespace command_bar_tests
}  // namespace
}  // namespace qx::app
