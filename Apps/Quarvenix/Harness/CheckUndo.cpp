// The undo self-check: drives the central model and the navigation model through a fixed
// script of the trader's actions and says, per step, whether Undo and Redo bring back exactly
// the saved state before and after it and which toast it showed; then whether the list
// gestures, page changes and command-bar searches land where the trader expects ("undo.txt").
#include <QString>

#include <algorithm>
#include <memory>
#include <set>

#include "Coaching/Weekly.h"
#include "Harness/SamplePicks.h"
#include "Harness/SampleSeeding.h"
#include "Harness/SelfChecks.h"
#include "Model/AppSetup.h"
#include "Model/Lens.h"
#include "Model/ModelGround.h"
#include "Model/Navigator.h"
#include "Model/Notes/NotesModel.h"
#include "Model/OwnRules/OwnRulesModel.h"
#include "Model/Positions/PositionsModel.h"
#include "Model/Published.h"
#include "Model/Review/ReviewModel.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Settings/SettingsModel.h"
#include "Model/Undo/UndoModel.h"
#include "Model/UndoManager.h"
#include "Model/Wallets/WalletsModel.h"
#include "Model/Week/WeekModel.h"
#include "Model/Workspace.h"
#include "Rules/RuleVariants.h"
#include "Shell/ModelCharts.h"
#include "Shell/ModelCommands.h"
#include "Theme/RuleStateControl.h"
#include "Trades/TradePeriod.h"
#include "Trades/TripNotes.h"
#include "Workspace/CommandBar.h"
#include "Workspace/Sidebar.h"

namespace qx::app {

namespace {

/// Every piece of saved state an undoable change may touch; equal exactly when the state is.
struct UndoSnapshot {
  // Kept in the model's order, and vectors compare in order, so an undo that puts a followed rule
  // back in another place counts as a failure.
  std::vector<AdoptedRule> adopted;
  std::map<std::string, bool> ruleChoices;
  TripNotes notes;
  // Only addresses, in list order: a wallet that comes back at another position fails the
  // comparison, while a change to anything else about a wallet goes unseen.
  std::vector<std::string> wallets;
  std::map<std::string, std::string> leftOut;
  bool startHereClosed{};
  // Holds whether there is any growth to show, not what it says, so the check can tell closed from
  // open but not whether the same content came back.
  bool growthEmpty{};
  std::set<std::string> notMine;
  std::set<std::string> readyNoted;
  std::optional<Date> weekReviewed;
  std::optional<Date> weekClosed;
  // A field added here must also be filled in snapshotOf. Left unfilled it is equal on both sides,
  // and an action that changes only that state would be reported as "no change".
  bool operator==(const UndoSnapshot&) const = default;
};

// Copies every value out of the model, so a snapshot keeps describing its own moment while later
// steps change the model.
UndoSnapshot snapshotOf(const AppModel& model) {
  UndoSnapshot snapshot;
  snapshot.adopted = *rulesOf(model).adopted;
  snapshot.ruleChoices = *rulesOf(model).ruleChoices;
  snapshot.notes = *notesOf(model).notes;
  for (const Wallet& wallet : *publishedOf(model).wallets) snapshot.wallets.push_back(wallet.address);
  snapshot.leftOut = *walletsOf(model).leftOut;
  snapshot.startHereClosed = *settingsOf(model).startHereClosed;
  snapshot.growthEmpty = !reviewOf(model).growth->has_value();
  snapshot.notMine = *walletsOf(model).notMine;
  snapshot.readyNoted = *rulesOf(model).readyNoted;
  snapshot.weekReviewed = *weekOf(model).weekReviewed;
  snapshot.weekClosed = *weekOf(model).weekClosed;
  return snapshot;
}

const char* passed(bool ok) { return ok ? "ok" : "FAIL"; }

/// One run of the script: the lines so far and the undo history the run installed.
class UndoScript {
 public:
  // The manager must be the one installed in the model. The script counts, undoes and redoes on
  // this object, so with any other it would see no steps at all.
  UndoScript(AppModel& model, std::shared_ptr<UndoManager> manager) : model_(model), manager_(std::move(manager)) {}

  /// One undoable step: the action as one group of the history, then Undo, Redo and Undo
  /// again, each compared with the state it should bring back. The history records each
  /// registration as a step of its own, so the group is every step the action added, undone
  /// and redone together.
  void check(const std::string& title, const std::function<void()>& action) {
    const UndoSnapshot before = snapshotOf(model_);
    const std::size_t steps = grouped(action);
    const UndoSnapshot after = snapshotOf(model_);
    // Checked before any undo: an action that altered nothing saved has nothing to bring back, so
    // its line carries neither ok nor FAIL.
    if (after == before) {
      lines.push_back(title + ": no change");
      return;
    }
    // Read before the first undo, so the line shows the action's own toast. The text is copied
    // because `toast` refers to the model's value, which the steps below may replace.
    const auto& toast = *undoOf(model_).toast;
    const std::string shown = toast ? toast->text : "none";
    undo(steps);
    const bool undone = snapshotOf(model_) == before;
    // As many redos as undos: an action that recorded 3 steps takes 3 to get back to `before` and
    // 3 to return to `after`. If the state changed but nothing was recorded, `steps` is 0, the
    // undo moves nothing and the line says undo FAIL.
    for (std::size_t i = 0; i < steps; ++i) manager_->redo();
    settleWindow();
    const bool redone = snapshotOf(model_) == after;
    // A step whose undo works leaves the model as it found it.
    undo(steps);
    lines.push_back(title + ": undo " + passed(undone) + ", redo " + passed(redone) + ", toast \"" + shown + "\"");
  }

  /// Runs `action` and gives the number of history steps it recorded.
  std::size_t grouped(const std::function<void()>& action) {
    const std::size_t before = manager_->undoCount();
    action();
    settleWindow();
    const std::size_t after = manager_->undoCount();
    // The counts are unsigned, so a history that got shorter must not be subtracted: 5 steps
    // before and 7 after give 2, while 7 before and 5 after give 0 instead of wrapping to a huge
    // number.
    return after > before ? after - before : 0;
  }

  // `ok` is worked out by the caller before this runs, so it judges the workspace as the gesture
  // left it, before the window settles.
  void nav(const std::string& title, bool ok) {
    lines.push_back(title + ": " + passed(ok));
    settleWindow();
  }

  // Public because the command-bar searches add their lines directly, and checkUndo writes the
  // file from it.
  std::vector<std::string> lines;

 private:
  // Settles the window once after the whole group, so the snapshot that follows is taken with the
  // group fully undone, never halfway.
  void undo(std::size_t steps) {
    for (std::size_t i = 0; i < steps; ++i) manager_->undo();
    settleWindow();
  }

  AppModel& model_;
  std::shared_ptr<UndoManager> manager_;
};

// Gives a copy, or nothing when no rule passes the test; the caller then leaves out the steps that
// need such a rule.
std::optional<RuleBook::Rule> firstRule(const RuleBook& book, const std::function<bool(const RuleBook::Rule&)>& test) {
  const auto found = std::find_if(book.rules.begin(), book.rules.end(), test);
  if (found == book.rules.end()) return std::nullopt;
  return *found;
}

/// The rule's state in the model's current book; a rule never qualifies without one.
bool inState(const AppModel& model, const RuleBook::Rule& rule, RuleState state) {
  return *publishedOf(model).book && rulesOf(model).state(rule) == state;
}

}  // namespace

// Each step starts from the state the one before it left, which check() has undone again. Steps
// whose subject the data lacks, such as a followed rule or a token, are left out, so the number of
// lines varies with the data. Without a book no file is written.
void checkUndo(AppModel& model, const std::filesystem::path& folder) {
  // This copy of the pointer keeps the starting book alive for the whole run. `book` and the rules
  // and trades taken from it stay valid even if the model publishes another one meanwhile.
  const auto startBook = *publishedOf(model).book;
  if (!startBook) return;
  const RuleBook& book = *startBook;
  const Calendar& calendar = publishedOf(model).calendar();
  const auto now = [&model] { return publishedOf(model).now(); };

  // The script's own history, owned here for the run: the model only holds it weakly.
  auto manager = std::make_shared<UndoManager>();
  // Remembered only to be put back at the end. It is weak, so the window's history has to be kept
  // alive by its own owner during the run.
  const std::weak_ptr<UndoManager> windowManager = undoOf(model).undoManager;
  undoOf(model).undoManager = manager;
  UndoScript script(model, manager);

  // Picks anew at each call from the current book, choices and followed rules, so the command-bar
  // part near the end gets a rule that fits the state at that time.
  const auto trying = [&model, &book] {
    return SamplePicks::tryingRule(book.rules, publishedOf(model).book->get(), *rulesOf(model).ruleChoices,
                                   *rulesOf(model).adopted);
  };
  // Must be asked before `insight.spec` is dereferenced, as the variants step does.
  const auto hasSetting = [](const RuleBook::Rule& rule) { return rule.insight.spec.has_value(); };

  // ---- Rules, notes, wallets and weeks --------------------------------------------------
  if (const auto rule = trying()) {
    // check() ends with an undo, so both steps start from the picked rule's original state; the
    // second does not start from following.
    script.check("Test to Follow", [&] { rulesOf(model).set(*rule, RuleState::following); });
    script.check("Test to Off", [&] { rulesOf(model).set(*rule, RuleState::off); });
  }
  if (const auto rule = firstRule(book, [&](const auto& r) { return inState(model, r, RuleState::following); })) {
    script.check("Follow to Off", [&] { rulesOf(model).set(*rule, RuleState::off); });
    script.check("Follow to Test", [&] { rulesOf(model).set(*rule, RuleState::trying); });
    script.check("Do not follow", [&] { rulesOf(model).drop(rule->pinID()); });
    script.check("Start test", [&] { rulesOf(model).startTest(rule->pinID(), 4); });
  }
  script.check("Follow all in Test", [&] { rulesOf(model).followAllTrying(); });
  if (const auto rule = firstRule(book, [&](const auto& r) { return inState(model, r, RuleState::off); })) {
    // Both calls form one action, so Undo has to go back past the reset as well as the change
    // before it.
    script.check("Off to Test, then defaults", [&] {
      rulesOf(model).set(*rule, RuleState::trying);
      rulesOf(model).resetRules();
    });
  }
  if (!book.closed.empty()) {
    const std::string id = book.closed.back().id();
    script.check("Add tag", [&] { notesOf(model).changeNote(addingTags(notesOf(model).note(id), "FOMO", {}), id, "Tag FOMO added"); });
  }
  script.check("Tag three trades", [&] {
    TripNotes changes;
    // The subtraction is unsigned, hence the size test: 10 closed trades start at 7 and tag 7, 8
    // and 9, while 2 closed trades start at 0 and tag both.
    const std::size_t from = book.closed.size() > 3 ? book.closed.size() - 3 : 0;
    for (std::size_t i = from; i < book.closed.size(); ++i) {
      const std::string id = book.closed[i].id();
      // The tag is added to the stored note, or to an empty one when the trade has none; end() has
      // no note to read.
      const auto stored = notesOf(model).notes->find(id);
      changes[id] = addingTags(stored == notesOf(model).notes->end() ? TripNote{} : stored->second, "Late", {});
    }
    notesOf(model).changeNotes(changes, "Tag Late added to 3 rows");
  });
  if (!publishedOf(model).wallets->empty() && publishedOf(model).wallets->back().family() != Network::Family::venue) {
    // A copy, because removing the wallet changes the very list that back() refers into, and the
    // action runs again only through redo.
    const Wallet last = publishedOf(model).wallets->back();
    script.check("Remove wallet", [&] { walletsOf(model).remove(last); });
  }
  script.check("Close first steps", [&] { settingsOf(model).setStartHere(true); });
  if (const auto suggestions = walletsOf(model).suggestions(); !suggestions.empty()) {
    const std::string address = suggestions.front().address;
    script.check("Not my wallet", [&] { walletsOf(model).setNotMine(address, true); });
  }
  if (!book.rules.empty()) {
    const std::string id = book.rules.front().id();
    script.check("Close a ready rule", [&] { rulesOf(model).noteReady(id); });
  }
  script.check("Close the week", [&] {
    const Date start = Weekly::week(now(), calendar).start;
    weekOf(model).closeWeek(start, start);
  });
  if (const auto review = *publishedOf(model).review) {
    // Set outside the action, so it is not part of the undo step. Without something to close, the
    // snapshot would see no difference and the step would say "no change". It is emptied again
    // afterwards so later steps start without it.
    reviewOf(model).growth = SampleSeeding::grown(*review, book, *groundOf(model).setup().clock, calendar);
    script.check("Close what grew", [&] { reviewOf(model).closeGrowth(); });
    reviewOf(model).growth = std::nullopt;
  }
  // Stops after the first rule that is not followed and can be set differently; rules without a
  // setting or without variants are passed over.
  for (const RuleBook::Rule& rule : book.rules) {
    if (!*publishedOf(model).book || rulesOf(model).state(rule) == RuleState::following || !hasSetting(rule)) continue;
    const auto variants = RuleVariants::of(*rule.insight.spec);
    if (!variants) continue;
    // The variants may include the rule's present setting, so one with a different spec is looked
    // for, and the next rule is tried when there is none.
    const auto other = std::find_if(variants->begin(), variants->end(),
                                    [&](const RuleVariant& variant) { return variant.spec != *rule.insight.spec; });
    if (other == variants->end()) continue;
    const RuleVariant variant = *other;
    script.check("Follow " + rule.fullName() + " at " + variant.label, [&] { rulesOf(model).follow(rule, variant.spec); });
    break;
  }

  // ---- Tag keys and tokens -----------------------------------------------------------------
  TripNotes seededFrom;
  // Grouped only to run the seeding and settle the window; its step count is not needed. The
  // seeding's steps lie below those of "Tag key 1", which undoes no more than its own.
  // `seededFrom` is what changeNotes needs to put the notes back.
  script.grouped([&] { seededFrom = SampleSeeding::seedTags(model, book); });
  Workspace& workspace = workspaceOf(model);
  workspace.reset(std::nullopt, {});
  workspace.go(Workspace::Page::trades());
  workspace.filters = std::vector<TradeFilter>{TradeFilter::untagged()};
  std::vector<std::string> untagged;
  const auto noteOf = [&model](const std::string& id) { return notesOf(model).note(id); };
  for (const RoundTrip& trip : workspace.query().run(book.closed, book, noteOf, now(), calendar).rows)
    untagged.push_back(trip.id());
  if (!untagged.empty() && !notesOf(model).keyedTags().empty()) {
    // tagKey is given a key number and the rows but no trade, so the trade to tag has to be opened
    // first.
    workspace.open(untagged.front());
    script.check("Tag key 1", [&] { notesOf(model).tagKey(1, untagged); });
  }
  workspace.reset(std::nullopt, {});
  script.grouped([&] { notesOf(model).changeNotes(seededFrom, ""); });
  // Searches from the end of the closed trades for one whose asset is not the native coin, since
  // the step removes a token.
  const auto token = std::find_if(book.closed.rbegin(), book.closed.rend(),
                                  [](const RoundTrip& trip) { return trip.asset.address != AssetID::kNative; });
  if (token != book.closed.rend()) {
    const RoundTrip trip = *token;
    script.check("Remove token", [&] { walletsOf(model).removeToken(trip.asset, trip.symbol); });
  }

  // ---- Selection gestures on the first four closed trades ------------------------------
  std::vector<std::string> four;
  for (std::size_t i = 0; i < book.closed.size() && i < 4; ++i) four.push_back(book.closed[i].id());
  // Compares the whole selection, so an extra row fails as much as a missing one. Rows are
  // positions in `four`, read without a range check, so this is only for use once four trades were
  // found.
  const auto expect = [&](const std::string& title, std::initializer_list<std::size_t> rows, bool paneOpen) {
    std::set<std::string> ids;
    for (std::size_t row : rows) ids.insert(four[row]);
    script.nav(title, *workspace.selection == ids && workspace.pane->has_value() == paneOpen);
  };
  if (four.size() == 4) {
    workspace.reset(std::nullopt, {});
    workspace.go(Workspace::Page::trades());
    workspace.open(four[0]);
    expect("Click opens one", {0}, true);
    // The two flags are Command, then Shift. The range runs from the row opened before, 0, to the
    // clicked row 2, so it takes in row 1, and picking several rows closes the pane.
    workspace.click(four[2], four, false, true);
    expect("Shift-click picks a range", {0, 1, 2}, false);
    workspace.click(four[1], four, true, false);
    expect("Command-click takes one out", {0, 2}, false);
    workspace.toggle(four[1]);
    expect("X puts it back", {0, 1, 2}, false);
    // Opening row 3 starts a new selection with its fixed end there. Extending to 2 and then to 1
    // leaves 1, 2 and 3; row 0 from the earlier range must be gone.
    workspace.open(four[3]);
    workspace.extend(four[2], four);
    workspace.extend(four[1], four);
    expect("Shift-up twice", {1, 2, 3}, false);
    workspace.pickAll(four);
    expect("Command-A", {0, 1, 2, 3}, false);
    workspace.click(four[3], four, false, false);
    expect("Click after a range opens one", {3}, true);
    // The same click as before, now on the only row open, so it has to close the pane and leave
    // nothing selected.
    workspace.click(four[3], four, false, false);
    expect("Click again closes", {}, false);
    workspace.reset(std::nullopt, {});
  }

  // ---- Page changes ------------------------------------------------------------------------
  if (!four.empty()) {
    workspace.go(Workspace::Page::trades());
    workspace.open(four[0]);
    // The page is assigned directly instead of through go(), so the trade has to be closed by the
    // page change itself.
    workspace.page = Workspace::Page::overview();
    script.nav("A page change closes a trade", !workspace.pane->has_value() && workspace.selection->empty());
  }
  workspace.pane = Workspace::Pane::opinion();
  workspace.page = Workspace::Page::rules();
  script.nav("A page change keeps the second opinion", *workspace.pane == std::optional(Workspace::Pane::opinion()));
  // The checks in this block build on each other: applying the focus sets the rule's trades, the
  // overview must keep that set, and going to the positions list must drop it. Their order
  // matters.
  if (const auto rule = firstRule(book, [](const auto& r) { return !r.trips.empty(); })) {
    const TradeFocus focus = TradeFocus::forRule(*rule);
    workspace.apply(focus);
    script.nav("A rule's trades open on Trades with its set",
               *workspace.page == Workspace::Page::trades() && *workspace.set == std::optional(focus));
    workspace.page = Workspace::Page::overview();
    script.nav("The set waits on the overview", *workspace.set == std::optional(focus));
    workspace.go(Workspace::Page::positions());
    script.nav("The set goes on the other list", !workspace.set->has_value());
  }
  if (const auto calls = positionsOf(model).positionCalls(); !calls.empty()) {
    const std::string id = calls.front().trip.id();
    TradeFocus focus;
    focus.title = "Positions";
    focus.trips = {id};
    focus.list = TradeFocus::List::positions;
    focus.selected = id;
    workspace.apply(focus);
    script.nav("Positions open on Open positions", *workspace.page == Workspace::Page::positions() &&
                                                       *workspace.pane == std::optional(Workspace::Pane::position(id)));
  }
  // Empty without a book, which skips the followed-row checks; the gallery check still passes it
  // to sidebarItem.
  const std::set<std::string> followed =
      *publishedOf(model).book ? Sidebar::followed(rulesOf(model), **publishedOf(model).book)
                               : std::set<std::string>{};
  if (!followed.empty()) {
    const std::string id = *followed.begin();
    // Tested both ways: selecting the row must set the page and pane, and the sidebar must work
    // out the same row from them.
    const auto row = Workspace::SidebarItem::followed(id);
    workspace.select(row);
    script.nav("A followed row opens Rules with the rule", *workspace.page == Workspace::Page::rules() &&
                                                               *workspace.pane == std::optional(Workspace::Pane::rule(id)) &&
                                                               workspace.sidebarItem(followed) == row);
    workspace.select(Workspace::SidebarItem::of(Workspace::Page::rules()));
    script.nav("All rules closes the rule",
               *workspace.page == Workspace::Page::rules() && !workspace.pane->has_value());
  }
  if (const auto review = *publishedOf(model).review; review && *publishedOf(model).book) {
    const auto& sidebarTabs = BandTab::sidebar();
    // The rules tab and the sidebar's own tabs are skipped, because the chart shown has to be one
    // without a row of its own. One such chart is enough.
    for (const BandTab& tab : bandTabsOf(model, *review, **publishedOf(model).book)) {
      if (tab.which == BandTab::Case::rules ||
          std::find(sidebarTabs.begin(), sidebarTabs.end(), tab) != sidebarTabs.end())
        continue;
      workspace.show(tab);
      script.nav("A gallery chart reads back as More Charts",
                 workspace.sidebarItem(followed) == Workspace::SidebarItem::of(Workspace::Page::moreCharts()));
      break;
    }
  }
  workspace.show(BandTab::of(BandTab::Case::rules));
  script.nav("The replay opens the overview", *workspace.page == Workspace::Page::overview());
  workspace.reset(std::nullopt, {});

  // ---- Command-bar searches ----------------------------------------------------------------
  if (const auto review = *publishedOf(model).review; review && *publishedOf(model).book) {
    const CommandBar bar(publishedOf(model), workspaceOf(model), navigatorOf(model), rulesOf(model),
                         std::make_shared<ModelCommands>(model), review, *publishedOf(model).book, [] {});
    const auto items = bar.items();
    // What is typed, and the title that must come first among the matches. Titles are mostly taken
    // from the functions that give them, so rewording one there does not break its case; "Read
    // Again" is spelled out and has to be kept in step by hand.
    std::vector<std::pair<std::string, std::string>> cases = {
        {"hour", title(Lens::hour)},
        {"open pos", Workspace::Page::positions().title()},
        {"read", "Read Again"},
        {"30", title(TradePeriod::last30Days)},
    };
    // Lowercasing goes through QString because the name is UTF-8, where changing single bytes
    // would miss letters outside ASCII.
    if (const auto rule = trying()) {
      cases.emplace_back("follow " + QString::fromStdString(rule->name).toLower().toStdString(),
                         RuleStateControl::title(RuleState::following) + ": " + rule->fullName());
    }
    for (const auto& [typed, expected] : cases) {
      const auto found = CommandBar::matching(items, typed);
      // With no match the title becomes "none", so the line reads FAIL (none) and front() is never
      // called on an empty list.
      const std::string first = found.empty() ? std::string("none") : found.front().title;
      script.lines.push_back("Command \"" + typed + "\": " + passed(first == expected) + " (" + first + ")");
    }
    // Carries no verdict, only the count, since the number of items depends on the data.
    script.lines.push_back("Command, nothing typed: " + std::to_string(CommandBar::matching(items, "").size()) +
                           " items");
  }

  writeCheckLines(folder / "undo.txt", script.lines, false);
  // The window's own history comes back; the script's steps and its toast go with it.
  undoOf(model).undoManager = windowManager;
  undoOf(model).toast = std::nullopt;
}

}  // namespace qx::app
