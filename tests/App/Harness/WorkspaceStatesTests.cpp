/*
 * Checks the list of named window states made from a model's published review and book, and the
 * preparation that brings the model into each state before it is drawn. A test publishes its data
 * first, takes the list, calls prepare on states found by name and reads the outcome back from the
 * workspace, notes and undo models. The length of the list depends on the data, from 59 states for
 * a bare review to 69 when each has something to show. Preparations change the one shared model,
 * so several tests run them in sequence to see what carries over.
 */
#include <QLabel>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "App/ModelHarness.h"
#include "Harness/SurfaceRender.h"
#include "Harness/WorkspaceSnapshot.h"
#include "Harness/WorkspaceStates.h"
#include "Model/Notes/NotesModel.h"
#include "Model/Published.h"
#include "Model/Review/ReviewModel.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Undo/UndoModel.h"
#include "Model/UndoManager.h"
#include "Model/Workspace.h"
#include "Theme/Display.h"
#include "Trades/BookSupport.h"
#include "Trades/TripSupport.h"
#include "Workspace/UndoToastView.h"

namespace qx::app {
namespace {
namespace workspace_states_tests {

using testing_trips::bookOf;
using testing_trips::floorRule;
using testing_trips::trip;

constexpr double kDay = 86'400;

std::vector<std::string> names(const std::vector<SurfaceRender::Surface>& states) {
  std::vector<std::string> out;
  for (const auto& state : states) out.push_back(state.name);
  return out;
}

// Returns a reference into the caller's list, so the list has to outlive it and must not be a
// temporary. An unknown name throws with that name in the message, which fails the test instead of
// reading past the end.
const SurfaceRender::Surface& named(const std::vector<SurfaceRender::Surface>& states, const std::string& name) {
  const auto it = std::find_if(states.begin(), states.end(), [&](const auto& s) { return s.name == name; });
  if (it == states.end()) throw std::runtime_error("no state " + name);
  return *it;
}

// For states that depend on the data: unlike named(), a missing one is an answer here and not an
// error.
bool has(const std::vector<SurfaceRender::Surface>& states, const std::string& name) {
  const auto list = names(states);
  return std::find(list.begin(), list.end(), name) != list.end();
}

/// Closed trips a day apart, the last closing a day before now.
std::vector<RoundTrip> closedTrips(int count) {
  std::vector<RoundTrip> trips;
  for (int i = 0; i < count; ++i) {
    // With a count of 5, trip 0 closes five days before now and trip 4 one day before. Odd trips
    // lose 20 and even ones gain 15, so a test that needs a loss takes index 1 or 3.
    const double closed = kNow - (count - i) * kDay;
    trips.push_back(trip("T" + std::to_string(i), closed - 3'600, closed, i % 2 ? -20 : 15));
  }
  return trips;
}

class StatesHarness : public ModelHarness {
 protected:
  // Publishes a review and a book made from the same trips, so the two agree. The model is built
  // on the first call and used again after that.
  AppModel& with(Review review, std::vector<RuleBook::Rule> rules) {
    AppModel& m = model ? *model : build();
    // Copied before the review is moved into its shared pointer on the next line, because the book
    // needs the trips after that.
    const auto trips = review.trips;
    publishedOf(m).review = std::make_shared<const Review>(std::move(review));
    publishedOf(m).book = std::make_shared<const RuleBook>(bookOf(trips, std::move(rules)));
    return m;
  }
  // Starts from the harness's complete review and replaces only its trips, which may be an empty
  // list.
  Review reviewOf(const std::vector<RoundTrip>& trips) {
    Review review = complete();
    review.trips = trips;
    return review;
  }
  // A rule with a price stop as its spec, a floor of 0 for the given trips and a kept amount set
  // by hand, so the amount does not follow from the trips.
  static RuleBook::Rule followable(std::string id, const std::vector<std::string>& trips) {
    auto rule = floorRule(std::move(id), trips, 0, RuleSpec{RuleSpec::PriceStop{0.15}});
    rule.keeps = 30;
    return rule;
  }
};

TEST(WorkspaceStateWidths, FullWindowsStay1440AndSmallOnesFollowTheZoomAbove1) {
  struct Case {
    double scale;
    double full;
    double small;
  };
  // Small windows are 960 wide times the zoom, but never less than 960: 1.15 gives 1104 and 1.5
  // gives 1440, while 0.85 stays at 960 instead of shrinking to 816.
  for (const auto& c : std::vector<Case>{{0.85, 1440, 960}, {1.0, 1440, 960}, {1.15, 1440, 1104}, {1.5, 1440, 1440}}) {
    TextZoom zoom;
    ASSERT_TRUE(zoom.setScale(c.scale));
    EXPECT_EQ(workspaceWidth(true, zoom), c.full) << c.scale;
    EXPECT_EQ(workspaceWidth(false, zoom), c.small) << c.scale;
  }
}

TEST_F(StatesHarness, WithoutAReviewOrABookThereAreNoStates) {
  AppModel& m = with(reviewOf(closedTrips(3)), {});
  EXPECT_FALSE(workspaceStates(m).empty());
  // The review is still published at this point, so a missing book is enough to empty the list.
  publishedOf(m).book = nullptr;
  EXPECT_TRUE(workspaceStates(m).empty());
  publishedOf(m).review = nullptr;
  EXPECT_TRUE(workspaceStates(m).empty());
}

TEST_F(StatesHarness, ABareReviewGivesThe59StatesThatAreAlwaysThere) {
  AppModel& m = with(reviewOf({}), {});
  const auto states = workspaceStates(m);
  const auto list = names(states);
  // Stops the test on a wrong count, since the slices below use fixed offsets: 28 opening states,
  // 26 charts and 5 closing ones make 59. The order is checked too, so a state added in the middle
  // means moving the offsets.
  ASSERT_EQ(list.size(), 59u);
  EXPECT_EQ(std::set<std::string>(list.begin(), list.end()).size(), list.size()) << "names repeat";
  const std::vector<std::string> opening{"ws-overview",     "ws-overview-small", "ws-overview-tall", "ws-trades",
                                         "ws-trade",        "ws-open",           "ws-open-list",     "ws-rules",
                                         "ws-rule",         "ws-rules-off",      "ws-rules-small",   "ws-filtered",
                                         "ws-empty-trades", "ws-empty-open",     "ws-small",         "ws-small-list",
                                         "ws-days",         "ws-habits",         "ws-more-charts",   "ws-sort-keeps",
                                         "ws-focus-rules",  "ws-trade-deep",     "ws-offline",       "ws-offline-trades",
                                         "ws-offline-open", "ws-opinion",        "ws-command",       "ws-picked"};
  EXPECT_EQ(std::vector<std::string>(list.begin(), list.begin() + 28), opening);
  const std::vector<std::string> charts{
      "ws-chart-lens.hour",   "ws-chart-lens.tokenAge", "ws-chart-lens.marketCap", "ws-chart-lens.line",
      "ws-chart-lens.attempts", "ws-chart-lens.sources", "ws-chart-lens.sellers",  "ws-chart-lens.chains",
      "ws-chart-lens.state",  "ws-chart-lens.sealed",   "ws-chart-lens.network",   "ws-chart-lens.tags",
      "ws-chart-lens.hold",   "ws-chart-lens.inside",   "ws-chart-lens.fees",      "ws-chart-lens.split",
      "ws-chart-lens.types",  "ws-chart-lens.tape",     "ws-chart-lens.holds",     "ws-chart-lens.ev",
      "ws-chart-money",       "ws-chart-outlook",       "ws-chart-people",         "ws-chart-passBook",
      "ws-chart-shadows",     "ws-chart-thesis"};
  EXPECT_EQ(std::vector<std::string>(list.begin() + 28, list.begin() + 54), charts);
  EXPECT_EQ(std::vector<std::string>(list.begin() + 54, list.end()),
            (std::vector<std::string>{"ws-round3-days-lost", "ws-round3-untagged", "ws-round3-all-tagged",
                                      "ws-round3-each-tagged", "ws-delight-empty-ways"}));
  // Sizes: the width rule and the fixed heights; only "ws-small" leaves the sidebar out.
  EXPECT_EQ(named(states, "ws-overview-tall").size, QSizeF(1440, 1700));
  EXPECT_EQ(named(states, "ws-small").size, QSizeF(960, 640));
  EXPECT_EQ(named(states, "ws-chart-thesis").size, QSizeF(1440, 1100));
}

// Adds data for the ten states that a bare review lacks: hold moments, a trip with too little
// data, a skipped transaction, a rule being tried and one followed. Together with the 59 fixed
// ones that makes 69.
TEST_F(StatesHarness, DataWithSomethingToShowForEachGivesAll69) {
  auto trips = closedTrips(12);
  Review review = reviewOf(trips);
  HoldReport holds;
  // One held moment and one early sale on different trips, each with its own cost, so that both
  // trade states find a moment of their kind.
  HoldReport::Moment held, early;
  held.id = {trips[2].id(), 3};
  held.kind = HoldReport::Moment::Kind::held;
  held.counted = true;
  held.cost = 40;
  early.id = {trips[4].id(), 1};
  early.kind = HoldReport::Moment::Kind::earlySale;
  early.cost = 12;
  holds.moments = {held, early};
  HoldReport::Tick thin;
  thin.verdict = HoldReport::Verdict::notEnough(4);
  holds.byTrip[trips[5].id()] = {thin, thin};
  review.holds = holds;
  review.skipped = {SkippedTx{}};
  AppModel& m = with(review, {followable("tried", {trips[1].id()}), followable("kept", {trips[3].id()})});
  rulesOf(m).ruleChoices = std::map<std::string, bool>{{"tried", true}};
  // Needs the published book, as it takes the rule from there: index 1 is "kept", the second one
  // handed over.
  rulesOf(m).set((*publishedOf(m).book)->rules[1], RuleState::following);
  const auto states = workspaceStates(m);
  for (const auto* name : {"ws-trade-moment", "ws-trade-early-sale", "ws-trade-not-enough", "ws-more-picked",
                           "ws-days-picked", "ws-skipped", "ws-toast", "ws-followed", "ws-followed-trades",
                           "ws-delight-toast"})
    EXPECT_TRUE(has(states, name)) << name;
  // The exact total also catches a state that turns up twice or without being expected.
  EXPECT_EQ(states.size(), 69u);

  // The moment's trip is opened before the moment is selected, on the trades page.
  named(states, "ws-trade-moment").prepare();
  EXPECT_EQ(workspaceOf(m).page->kind, Workspace::Page::Kind::trades);
  EXPECT_EQ(*workspaceOf(m).pane, Workspace::Pane::trade(trips[2].id()));
  EXPECT_EQ(*workspaceOf(m).moment, held.id);
}

TEST_F(StatesHarness, EveryPreparationStartsFromTheSameWindow) {
  AppModel& m = with(reviewOf(closedTrips(5)), {});
  const auto states = workspaceStates(m);
  named(states, "ws-filtered").prepare();
  // The tuple holds copies. With references, the last comparison would set the model against
  // itself and could not fail.
  const auto filtered = std::tuple(*workspaceOf(m).page, *workspaceOf(m).filters, *workspaceOf(m).period);
  named(states, "ws-command").prepare();
  EXPECT_TRUE(*workspaceOf(m).commanding);
  named(states, "ws-picked").prepare();
  EXPECT_FALSE(*workspaceOf(m).commanding);
  // The last three closed trips, anchored at the first of them, with no pane open.
  const auto& closed = (*publishedOf(m).book)->closed;
  // Of five closed trips, the last three are at indexes 2, 3 and 4. The anchor is the first of
  // them and the lead is the last.
  EXPECT_EQ(*workspaceOf(m).selection, (std::set<std::string>{closed[2].id(), closed[3].id(), closed[4].id()}));
  EXPECT_EQ(*workspaceOf(m).anchor, closed[2].id());
  EXPECT_EQ(*workspaceOf(m).lead, closed[4].id());
  EXPECT_FALSE(workspaceOf(m).pane->has_value());
  named(states, "ws-filtered").prepare();
  EXPECT_EQ(std::tuple(*workspaceOf(m).page, *workspaceOf(m).filters, *workspaceOf(m).period), filtered);
  // The selection made for "ws-picked" must not survive into the next state.
  EXPECT_TRUE(workspaceOf(m).selection->empty());
}

TEST_F(StatesHarness, AToastStateKeepsItsUndoHistoryForTheRun) {
  auto trips = closedTrips(3);
  // Its rule floors the losing trade at $0.
  AppModel& m = with(reviewOf(trips), {followable("kept", {trips[1].id()})});
  auto states = workspaceStates(m);
  named(states, "ws-delight-toast").prepare();
  ASSERT_TRUE(undoOf(m).toast->has_value());
  // The rule followed from Off: what the rules on keep without it, then with it, the figure
  // the overview shows beside the toast.
  const RuleBook& book = **publishedOf(m).book;
  // A copy of the set of rules that are on, so erasing "kept" below gives the figure without that
  // rule and leaves the model unchanged.
  auto on = rulesOf(m).rulesOn();
  ASSERT_TRUE(on.contains("kept"));
  const double now = book.delta(on);
  on.erase("kept");
  const double was = book.delta(on);
  // Guards the checks that follow: with equal figures, a toast showing the same value twice would
  // pass. They differ because the followed rule lifts a trade that lost 20 to 0.
  ASSERT_NE(was, now);
  EXPECT_EQ((*undoOf(m).toast)->keeps, (UndoModel::UndoToast::Keeps{was, now}));
  // Drawn as the trader reads it: from the figure before to the figure after, not the
  // before-value twice as in the first quarter of a second of its roll.
  {
    // Lives only inside this block, so the widget is gone before the undo and the next preparation
    // change the model.
    WorkspaceSnapshot drawn(m, *publishedOf(m).review, *publishedOf(m).book, true);
    ASSERT_NE(drawn.toast(), nullptr);
    EXPECT_EQ(drawn.toast()->shownAfter(), now);
    QStringList figure;
    for (const QLabel* label : drawn.toast()->figure()->findChildren<QLabel*>()) figure << label->text();
    EXPECT_EQ(figure.join(QLatin1Char(' ')).toStdString(),
              "Your rules keep " + Display::usd(was, true) + " \u2192 " + Display::usd(now, true));
  }
  EXPECT_EQ((*undoOf(m).toast)->text,
            (*publishedOf(m).book)->rules[0].fullName() + ": Follow. Vornacle shows it in the tray");
  // The model holds its undo history weakly: the state's own must still be there to undo.
  const auto undo = undoOf(m).undoManager.lock();
  // Locking succeeds only while somebody still owns the manager, and this test has not created one
  // of its own.
  ASSERT_TRUE(undo);
  EXPECT_EQ(undo->undoCount(), 1u);
  undo->undo();  // the registered action does nothing
  EXPECT_EQ(undo->undoCount(), 0u);
  // The next state clears the toast but leaves the undo history.
  named(states, "ws-overview").prepare();
  EXPECT_FALSE(undoOf(m).toast->has_value());
  EXPECT_TRUE(undoOf(m).undoManager.lock());
}

TEST_F(StatesHarness, TheEachTaggedStateSeedsTagsOnceAndOnlyWhenSomeOfTheFiveLackThem) {
  // Seven trips, two more than the five that get tags, so the test can see that the sixth stays
  // bare.
  AppModel& m = with(reviewOf(closedTrips(7)), {});
  auto undo = std::make_shared<UndoManager>();
  undoOf(m).undoManager = undo;
  const auto& closed = (*publishedOf(m).book)->closed;
  const auto states = workspaceStates(m);
  const auto& each = named(states, "ws-round3-each-tagged");
  each.prepare();
  // Five trips are tagged in one bulk change, hence a single undo step.
  EXPECT_EQ(undo->undoCount(), 1u);
  EXPECT_FALSE(undoOf(m).toast->has_value());  // both appearances alike
  EXPECT_EQ(notesOf(m).note(closed[0].id()).tags, std::vector<std::string>{"FOMO"});
  EXPECT_EQ(notesOf(m).note(closed[4].id()).tags, std::vector<std::string>{"Late"});
  EXPECT_TRUE(notesOf(m).note(closed[5].id()).isEmpty());
  ASSERT_TRUE(workspaceOf(m).set->has_value());
  // The set still holds the five trips although they carry tags by now and the page filters on
  // untagged ones.
  EXPECT_EQ((*workspaceOf(m).set)->trips.size(), 5u);
  EXPECT_EQ(*workspaceOf(m).filters, std::vector<TradeFilter>{TradeFilter::untagged()});
  each.prepare();  // the second appearance
  // By now the five trips have their tags, so the second run must not seed again and the count
  // stays at 1.
  EXPECT_EQ(undo->undoCount(), 1u);

  // The five already tagged (one of them otherwise): nothing is seeded.
  notesOf(m).changeNotes({{closed[0].id(), TripNote::make({"Revenge"}, "")}}, "");
  // Copied after the change to "Revenge", and all notes are compared: seeding again would show,
  // for example, as a second tag on the first trip.
  const auto notes = *notesOf(m).notes;
  each.prepare();
  EXPECT_EQ(*notesOf(m).notes, notes);
}

}  // namespace workspace_states_tests
}  // namespace
}  // namespace qx::app
