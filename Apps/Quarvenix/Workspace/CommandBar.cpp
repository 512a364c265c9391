#include "Workspace/CommandBar.h"

#include <algorithm>
#include <array>
#include <set>

#include "Foundation/Fmt.h"
#include "Foundation/L10n.h"
#include "Foundation/TokenLink.h"
#include "Model/Navigator.h"
#include "Model/Published.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Workspace.h"
#include "Onboarding/ReadHelp.h"
#include "Settings/SettingsWindow.h"
#include "Theme/Display.h"
#include "Theme/RuleStateControl.h"
#include "Trades/TripNotes.h"
#include "Workspace/CommandSource.h"

namespace qx::app {

namespace {

std::string_view commandStateIcon(RuleState state) {
  switch (state) {
    case RuleState::following: return "pin";
    case RuleState::trying: return "circle";
    case RuleState::off: return "circle.slash";
  }
  return "circle";
}

const RuleBook::Rule* commandRuleWithID(const RuleBook& book, const std::string& id) {
  for (const auto& rule : book.rules)
    if (rule.id() == id) return &rule;
  return nullptr;
}

}  // namespace

std::string CommandBar::title(Heading heading) {
  switch (heading) {
    case Heading::recent: return L10n("Recent");  // The group of what the trader opened last
    case Heading::pages: return L10n("Go to");    // The group of the pages
    case Heading::rules: return L10n("Rules");    // A group of commands
    case Heading::charts: return L10n("Charts");  // A group of commands
    case Heading::days: return L10n("Days");      // The group of spans of days
    case Heading::habits: return L10n("Habits");  // The group of habits that cost money
    case Heading::tags: return L10n("Tags");      // A group of commands
    case Heading::tokens: return L10n("Tokens");  // A group of commands
    case Heading::actions: return L10n("Do");     // The group of actions
    case Heading::settings: return L10n("Settings");  // The group of tabs of Settings
  }
  return {};
}

std::optional<CommandBar::Heading> CommandBar::heading(int raw) {
  if (raw < 0 || raw > static_cast<int>(Heading::settings)) return std::nullopt;
  return static_cast<Heading>(raw);
}

CommandBar::CommandBar(const Published& published, Workspace& workspace, Navigator& navigator, RulesModel& rulesModel,
                       std::shared_ptr<CommandSource> source, std::shared_ptr<const Review> review,
                       std::shared_ptr<const RuleBook> book, std::function<void()> share,
                       std::function<void()> openSettings)
    : published_(published),
      workspace_(workspace),
      navigator_(navigator),
      rulesModel_(rulesModel),
      source_(std::move(source)),
      review_(std::move(review)),
      book_(std::move(book)),
      share_(std::move(share)),
      openSettings_(std::move(openSettings)) {}

void CommandBar::addRule(std::vector<Item>& out, const RuleBook::Rule& rule, const std::string& kind) const {
  Workspace& workspace = workspace_;
  RulesModel& rulesModel = rulesModel_;
  const RuleState state = rulesModel.state(rule);
  const std::string word = RuleStateControl::title(state);
  Item entry;
  entry.id = "rule.show." + rule.id();
  entry.title = rule.fullName();
  entry.kind = kind;
  entry.group = Heading::rules;
  entry.icon = "line.3.horizontal.decrease";
  // A rule's state, then what it keeps
  entry.subtitle = rule.keeps ? L10n("%@ · keeps %@", {word, Display::usd(rule.keeps, true)}) : word;
  entry.state = state;
  if (rule.trust) entry.trust = rule.trust->grade;
  entry.preview = Preview::of(rule);
  entry.run = [&workspace, id = rule.id()] { workspace.openRule(id); };
  out.push_back(std::move(entry));

  for (const RuleState target : {RuleState::following, RuleState::trying, RuleState::off}) {
    if (target == state) continue;
    // A rule without a rule kind can be tested or switched off, never followed.
    if (target == RuleState::following && !rule.insight.spec) continue;
    Item change;
    change.id = "rule.set." + std::string(toString(target)) + "." + rule.id();
    change.title = RuleStateControl::title(target) + ": " + rule.fullName();
    change.kind = kind;
    change.group = Heading::actions;
    change.icon = std::string(commandStateIcon(target));
    change.preview = Preview::of(rule);
    // The book is held, so the rule stays while the entry waits to run.
    change.run = [&rulesModel, book = book_, rule = &rule, target] { rulesModel.set(*rule, target); };
    out.push_back(std::move(change));
  }
}

std::optional<CommandBar::Item> CommandBar::checkItem(std::string_view text) const {
  const auto link = source_->pastedToken(text);
  if (!link) return std::nullopt;
  const auto shortened = [](const std::string& address) {
    return address.size() > 12 ? address.substr(0, 6) + "\u2026" + address.substr(address.size() - 4) : address;
  };
  std::string name;
  if (const AssetID* asset = link->asToken()) {
    const auto& trips = review_->trips;
    const auto traded = std::find_if(trips.begin(), trips.end(), [&](const RoundTrip& t) { return t.asset == *asset; });
    name = traded != trips.end() && !traded->symbol.empty() ? traded->symbol : shortened(asset->address);
  } else {
    name = shortened(link->asPool()->address);
  }
  Item item;
  item.id = "check";
  // The command that checks a pasted token against the trader's rules; the placeholder is
  // its symbol or shortened address
  item.title = L10n("Check %@", {name});
  item.kind = L10n("Token");
  item.group = Heading::actions;
  item.icon = "magnifyingglass";
  item.subtitle = L10n("Against the rules you follow");
  // The token as read here goes to the check: the paste is read once.
  item.run = [&navigator = navigator_, token = *link] { navigator.checkToken(token); };
  return item;
}

std::vector<CommandBar::Item> CommandBar::listed(std::string_view text) const {
  std::vector<Item> out;
  if (auto check = checkItem(text)) out.push_back(std::move(*check));
  for (Item& item : matching(items(), text)) out.push_back(std::move(item));
  return out;
}

std::vector<CommandBar::Item> CommandBar::items() const {
  Workspace& w = workspace_;
  // The source goes with each action that asks it: the actions run once the palette is gone.
  const std::shared_ptr<CommandSource>& source = source_;
  std::vector<Item> out;
  const auto add = [&out](Item item) { out.push_back(std::move(item)); };

  // 1. The kind words.
  const std::string page = L10n("Page");        // A command that shows a page of the window
  const std::string action = L10n("Action");    // A kind of command
  const std::string ruleKind = L10n("Rule");    // One rule
  const std::string habit = L10n("Habit");      // A habit that costs money
  const std::string chart = L10n("Chart");      // A chart of the trader's trades
  const std::string days = L10n("Days");        // A span of days
  const std::string tag = L10n("Tag");          // One of the trader's tags
  const std::string token = L10n("Token");      // One token
  const std::string settings = L10n("Settings");  // A tab of Settings

  // 2. The pages.
  using Page = Workspace::Page;
  const std::array<std::pair<Page, std::string_view>, 5> pages = {{{Page::overview(), "square.grid.2x2"},
                                                                    {Page::trades(), "list.bullet"},
                                                                    {Page::positions(), "hourglass"},
                                                                    {Page::rules(), "checklist"},
                                                                    {Page::moreCharts(), "square.stack"}}};
  for (const auto& [to, icon] : pages) {
    Item item;
    item.id = "page." + to.title();
    item.title = to.title();
    item.kind = page;
    item.group = Heading::pages;
    item.icon = std::string(icon);
    item.keys = to.shortcut();
    item.preview = Preview::of(to);
    item.run = [&w, page = to] { w.go(page); };
    add(std::move(item));
  }

  // 3. The fixed entries.
  const auto fixed = [&](std::string id, std::string title, const std::string& kind, Heading group, std::string icon,
                         std::optional<Shortcut> keys, std::function<void()> run) {
    Item item;
    item.id = std::move(id);
    item.title = std::move(title);
    item.kind = kind;
    item.group = group;
    item.icon = std::move(icon);
    item.keys = keys;
    item.run = std::move(run);
    add(std::move(item));
  };
  // Every narrowing goes, in this order; the page change and the focus set's removal each
  // leave a place in the history.
  fixed("clear", L10n("Show all trades"), page, Heading::pages, "line.3.horizontal.decrease.circle", std::nullopt,
        [&w] {
          w.go(Page::trades());
          w.set = std::nullopt;
          w.filters = std::vector<TradeFilter>{};
          w.text = std::string();
          w.days = std::nullopt;
          w.period = std::nullopt;
        });
  fixed("read", L10n("Read Again"), action, Heading::actions, "arrow.clockwise", Shortcut::readAgain,
        [source] { source->readAgain(); });
  fixed("wallet", L10n("Add Wallet…"), action, Heading::actions, "wallet.bifold", Shortcut::addWallet,
        [source] { source->addWallet(); });
  fixed("write", L10n("Write Your Own Rules…"), action, Heading::actions, "square.and.pencil", Shortcut::ownRules,
        [source] { source->writeOwnRules(); });
  fixed("share", L10n("Share Card…"), action, Heading::actions, "square.and.arrow.up", std::nullopt, [share = share_] {
    if (share) share();
  });
  fixed("opinion", L10n("Second Opinion"), action, Heading::actions, "sparkles", std::nullopt,
        [&w] { w.pane = Workspace::Pane::opinion(); });

  // 4. The year, 5. the export, when they apply.
  if (source->offersYear()) {
    fixed("year", L10n("Your Year…"), action, Heading::actions, "calendar", std::nullopt,
          [source] { source->showYear(); });
  }
  if (source->offersExport()) {
    fixed("export", L10n("Export Trades…"), action, Heading::actions, "tablecells", std::nullopt,
          [source] { source->exportTrades(); });
  }

  // 6. The rules, each followed by its state switches.
  for (const auto& rule : book_->rules) addRule(out, rule, ruleKind);

  // 7. The habits that cost money.
  for (const auto& insight : review_->insights) {
    if (insight.kind != Insight::Kind::leak || insight.isOutcome()) continue;
    const RuleBook::Rule* answer = commandRuleWithID(*book_, insight.id);
    Item item;
    item.id = "habit." + insight.id;
    item.title = Display::prose(insight.title);
    item.kind = habit;
    item.group = Heading::habits;
    item.icon = "list.number";
    item.tint = PaletteColor::loss;
    std::vector<std::string> parts;
    // What a habit costs
    if (insight.impactUSD) parts.push_back(L10n("costs %@", {Display::usd(insight.impactUSD, true)}));
    if (insight.network) parts.push_back(insight.network->name());
    std::string subtitle;
    for (const auto& part : parts) subtitle += (subtitle.empty() ? "" : " · ") + part;
    item.subtitle = subtitle;
    item.preview = Preview::of(insight, answer);
    if (answer && !answer->trips.empty()) {
      item.run = [&w, focus = TradeFocus::forRule(*answer)] { w.apply(focus); };
    } else {
      item.run = [&w] { w.show(BandTab::of(BandTab::Case::habits)); };
    }
    add(std::move(item));
  }

  // 8. The charts, but the replay, which lives on the overview.
  for (const auto& tab : source->charts(*review_, *book_)) {
    if (tab.which == BandTab::Case::rules) continue;
    Item item;
    item.id = "band." + tab.id();
    item.title = tab.title();
    item.kind = chart;
    item.group = Heading::charts;
    item.icon = std::string(tab.symbol());
    if (tab.which == BandTab::Case::habits) item.keys = Shortcut::habits;
    item.preview = Preview::of(tab);
    item.run = [&w, tab] { w.show(tab); };
    add(std::move(item));
  }

  // 9. The spans of days; a period narrows the page only where it applies.
  for (const TradePeriod period : allTradePeriods()) {
    Item item;
    item.id = "period." + std::string(rawValue(period));
    item.title = qx::title(period);
    item.kind = days;
    item.group = Heading::days;
    item.icon = "calendar";
    item.run = [&w, period] {
      const Page& now = *w.page;
      const bool applies = now.kind == Page::Kind::overview || now.kind == Page::Kind::trades ||
                           now == Page::chart(BandTab::of(BandTab::Case::days));
      if (!applies) w.go(Page::trades());
      w.days = std::nullopt;
      w.period = period;
    };
    add(std::move(item));
  }
  {
    Item all;
    all.id = "period.all";
    all.title = L10n("All time");
    all.kind = days;
    all.group = Heading::days;
    all.icon = "calendar";
    all.run = [&w] {
      w.days = std::nullopt;
      w.period = std::nullopt;
    };
    add(std::move(all));
  }

  // 10. The trader's tags, most used first.
  for (const auto& use : tagsInUse(source->notes())) {
    Item item;
    item.id = "tag." + use.tag;
    item.title = use.tag;
    item.kind = tag;
    item.group = Heading::tags;
    item.icon = "tag";
    item.run = [&w, name = use.tag] { w.openTag(name); };
    add(std::move(item));
  }

  // 11. The tokens, then the things opened last.
  std::map<std::string, std::vector<RoundTrip>> byToken;
  for (const auto& trip : book_->closed) byToken[trip.symbol].push_back(trip);
  // The map's order is the byte order of the symbols, which for UTF-8 is code-point order.
  for (const auto& [symbol, trips] : byToken) add(tokenItem(symbol, trips, token, Heading::tokens));
  for (auto& item : recentItems(ruleKind, token, byToken)) add(std::move(item));

  // 12. The settings tabs the window offers.
  static const std::array<std::pair<std::string_view, std::string_view>, 7> candidates = {{
      {"data", "Data"},
      {"opinion", "Second Opinion"},
      {"alerts", "Notifications"},
      {"journal", "Journal"},
      {"browsers", "Browsers"},
      {"vault", "Vault"},
      {"iphone", "iPhone"},
  }};
  for (const auto& [id, title] : candidates) {
    if (!SettingsRules::tabIndex(id)) continue;
    Item item;
    item.id = "settings." + std::string(id);
    item.title = L10n(title);
    item.kind = settings;
    item.group = Heading::settings;
    item.icon = "gearshape";
    item.run = [source, tab = std::string(id), open = openSettings_] {
      source->keepSettingsTab(tab);
      if (open) {
        open();
      } else {
        openSettingsWindow();
      }
    };
    add(std::move(item));
  }
  return out;
}

CommandBar::Item CommandBar::tokenItem(const std::string& symbol, const std::vector<RoundTrip>& closed,
                                       const std::string& kind, Heading group) const {
  Workspace& w = workspace_;
  std::int64_t scored = 0;
  double result = 0;
  const RoundTrip* newest = nullptr;
  for (const auto& trip : closed) {
    if (trip.isScored()) {
      ++scored;
      result += trip.realizedPnL();
    }
    // A trip without a close date counts as the most distant past; the first of equals wins.
    if (!newest || (trip.closedAt && (!newest->closedAt || *trip.closedAt > *newest->closedAt))) newest = &trip;
  }
  Item item;
  item.id = (group == Heading::recent ? "recent.token." : "token.") + symbol;
  item.title = symbol;
  item.kind = kind;
  item.group = group;
  item.icon = "circle.hexagongrid";
  if (scored > 0) {
    item.subtitle = Display::inflected("^[%lld trade](inflect: true) · %@",
                                       {static_cast<long long>(scored), Display::usd(result, true)});
  }
  if (newest) item.newest = Newest{symbol, newest->id()};
  item.run = [&w, symbol] { w.openToken(symbol, false); };
  return item;
}

std::vector<CommandBar::Item> CommandBar::recentItems(const std::string& rule, const std::string& token,
                                                      const std::map<std::string, std::vector<RoundTrip>>& closed) const {
  const Published& published = published_;
  Workspace& workspace = workspace_;
  RulesModel& rulesModel = rulesModel_;
  Workspace& w = workspace;
  const std::string tradeKind = L10n("Trade");        // One closed trade
  const std::string positionKind = L10n("Position");  // One open position
  std::vector<Item> out;
  for (const auto& recent : w.recent()) {
    using Kind = Workspace::Recent::Kind;
    switch (recent.kind) {
      case Kind::rule: {
        const RuleBook::Rule* found = commandRuleWithID(*book_, recent.id);
        if (!found) break;
        const RuleState state = rulesModel.state(*found);
        Item item;
        item.id = "recent.rule." + recent.id;
        item.title = found->fullName();
        item.kind = rule;
        item.group = Heading::recent;
        item.icon = "line.3.horizontal.decrease";
        item.subtitle = RuleStateControl::title(state);
        item.state = state;
        if (found->trust) item.trust = found->trust->grade;
        item.preview = Preview::of(*found);
        item.run = [&w, id = recent.id] { w.openRule(id); };
        out.push_back(std::move(item));
        break;
      }
      case Kind::trade: {
        const auto at = std::ranges::find_if(book_->closed, [&](const RoundTrip& t) { return t.id() == recent.id; });
        if (at == book_->closed.end()) break;
        Item item;
        item.id = "recent.trade." + recent.id;
        item.title = at->closedAt ? at->symbol + " · " + Fmt::day(*at->closedAt, published.calendar()) : at->symbol;
        item.kind = tradeKind;
        item.group = Heading::recent;
        item.icon = "list.bullet";
        if (at->isScored()) item.subtitle = Display::usd(at->realizedPnL(), true);
        item.run = [&w, id = recent.id] {
          w.go(Workspace::Page::trades());
          w.open(id);
        };
        out.push_back(std::move(item));
        break;
      }
      case Kind::position: {
        const auto at = std::ranges::find_if(
            review_->trips, [&](const RoundTrip& t) { return t.id() == recent.id && !t.isClosed(); });
        if (at == review_->trips.end()) break;
        Item item;
        item.id = "recent.position." + recent.id;
        item.title = at->symbol;
        item.kind = positionKind;
        item.group = Heading::recent;
        item.icon = "hourglass";
        item.run = [&w, id = recent.id] {
          w.go(Workspace::Page::positions());
          w.open(id);
        };
        out.push_back(std::move(item));
        break;
      }
      case Kind::token: {
        const bool inReview =
            std::ranges::any_of(review_->trips, [&](const RoundTrip& t) { return t.symbol == recent.id; });
        if (!inReview) break;
        const auto trips = closed.find(recent.id);
        out.push_back(tokenItem(recent.id, trips == closed.end() ? std::vector<RoundTrip>{} : trips->second, token,
                                Heading::recent));
        break;
      }
    }
  }
  if (out.size() > 5) out.resize(5);
  return out;
}

const RuleBook::Rule* CommandBar::followable(const Item* item) const {
  if (!item) return nullptr;
  const auto kind = item->preview.kind;
  if (kind != Preview::Kind::rule && kind != Preview::Kind::habit) return nullptr;
  const RuleBook::Rule* rule = item->preview.rule;
  if (!rule || !rule->insight.spec) return nullptr;
  if (rulesModel_.state(*rule) == RuleState::following) return nullptr;
  return rule;
}

}  // namespace qx::app
