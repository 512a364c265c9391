// The render harness's self-checks over small models: what each writes, what it leaves
// alone without its data, and the faults its lines must catch.
#include <gtest/gtest.h>

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <fstream>
#include <map>
#include <sstream>

#include "App/BookHarness.h"
#include "Foundation/AtomicFile.h"
#include "Harness/ProfileGuard.h"
#include "Harness/SelfChecks.h"
#include "Model/Notes/NotesModel.h"
#include "Model/Published.h"
#include "Model/Undo/UndoModel.h"
#include "Model/Workspace.h"
#include "Reports/HoldMap.h"
#include "Theme/TextZoom.h"
#include "Trades/TripNotes.h"
#include "Trades/TripSupport.h"

namespace qx::app {
namespace {
namespace harness_checks_tests {  // the file's own names, apart from its folder's in the unity build

using testing_trips::floorRule;
using testing_trips::trip;

// A file that cannot be opened gives nullopt, an empty one an empty string, so a check that wrote
// nothing can be told from one that wrote an empty file. Binary mode keeps the line ends as they
// were written.
std::optional<std::string> contents(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// getline drops each line end and adds no empty line for a final one: "a\nb\n" and "a\nb" both
// give two lines. The tests that care about the last newline therefore look at the text itself.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

/// `count` closed trips a day apart, the newest closing an hour before the model's now.
std::vector<RoundTrip> closedTrips(int count) {
  // The order is oldest first. With a count of 3, trip T0 closes two days and an hour before kNow,
  // T1 a day and an hour, T2 one hour, so the last index is the newest trade. Each opens 7200
  // seconds before it closes, and the last argument runs -10, 0, 10 and then repeats.
  std::vector<RoundTrip> trips;
  for (int i = 0; i < count; ++i) {
    const double closed = kNow - 3600 - (count - 1 - i) * 86'400.0;
    trips.push_back(trip("T" + std::to_string(i), closed - 7200, closed, 10.0 * (i % 3) - 10));
  }
  return trips;
}

// Gives the checks a folder to write into. Tests that expect nothing to be written first lay down
// a file with the text "older" under the report's name and then look for that text again: both a
// rewritten and an emptied report would show.
class HarnessChecks : public BookHarness {
 protected:
  void TearDown() override {
    // The text size is shared by the whole process, so a test that changed it would otherwise
    // alter the widths the next one measures.
    TextZoom::shared().usual();
    BookHarness::TearDown();
  }
  std::filesystem::path out() const { return folders_.path(); }
  /// A file the check must leave as it was.
  void older(const std::string& name) { AtomicFile::write(out() / name, "older", 0644); }
};

// ---- The profile ----------------------------------------------------------------------------

TEST(HarnessProfile, OnlyThreeFoldersOfItsOwnMakeATemporaryProfile) {
  using Variables = std::map<std::string, std::string>;
  // HOME lies outside /tmp/run on purpose: a temporary profile is known by its three folders, not
  // by where HOME points.
  const Variables own = {{"HOME", "/home/t"},
                         {"XDG_CONFIG_HOME", "/tmp/run/config"},
                         {"XDG_DATA_HOME", "/tmp/run/data"},
                         {"XDG_CACHE_HOME", "/tmp/run/cache"}};
  // Changes one variable in a copy of the good set, so each case differs from it in one place.
  // nullopt removes the variable and "" keeps it with an empty value; these are different states
  // of an environment, and both must be refused for a folder.
  const auto with = [&](std::string name, std::optional<std::string> value) {
    Variables changed = own;
    if (value) {
      changed[name] = *value;
    } else {
      changed.erase(name);
    }
    return changed;
  };
  // The refused paths below HOME are the usual places written in several ways:
  // "/home/t/.local/share/" has a trailing slash and "/home/t/./.cache" a dot step, so the paths
  // have to be normalised before they are compared. The last row lies below the usual folder
  // without being it, and is accepted.
  const std::pair<Variables, bool> cases[] = {
      {own, true},
      {with("HOME", std::nullopt), true},
      {with("XDG_DATA_HOME", std::nullopt), false},  // the data would go below HOME
      {with("XDG_CACHE_HOME", ""), false},
      {with("XDG_CONFIG_HOME", "relative/config"), false},  // ignored, as the application does
      {with("XDG_CONFIG_HOME", "/home/t/.config"), false},
      {with("XDG_DATA_HOME", "/home/t/.local/share/"), false},
      {with("XDG_CACHE_HOME", "/home/t/./.cache"), false},
      {with("XDG_CONFIG_HOME", "/home/t/.config/run"), true},
  };
  for (const auto& [set, temporary] : cases) {
    // Before C++20 a lambda could not capture a structured binding, and not every compiler took it
    // at once, so the lambda below captures this plain reference.
    const Variables& variables = set;
    // Reads from the map in place of the environment, so no case touches the variables of the test
    // process. An absent name gives nullopt, as an unset variable would.
    const auto read = [&variables](const char* name) -> std::optional<std::string> {
      const auto found = variables.find(name);
      return found == variables.end() ? std::nullopt : std::optional(found->second);
    };
    std::string shown;
    for (const auto& [name, value] : variables) shown += name + "=" + value + " ";
    EXPECT_EQ(ProfileGuard::temporary(read), temporary) << shown;
  }
}

// ---- Widths -------------------------------------------------------------------------------

TEST_F(HarnessChecks, OfferedWidthsFollowTheTextSize) {
  struct Case {
    double zoom;
    std::vector<double> inspector;
    std::vector<double> hero;
  };
  // The inspector widths are 300, 340 and 440 times the zoom: at 1.15 they are 345, 391 and 506.
  // The hero's do not scale like that: from 1.0 to 1.15 the widest falls from 1144 to 1108 while
  // the narrowest rises from 664 to 772, until at 1.5 all three meet at 1024.
  const Case cases[] = {
      {0.85, {255, 289, 374}, {700, 1020, 1180}}, {1.0, {300, 340, 440}, {664, 984, 1144}},
      {1.15, {345, 391, 506}, {772, 948, 1108}},  {1.3, {390, 442, 572}, {880, 912, 1072}},
      {1.5, {450, 510, 660}, {1024, 1024, 1024}},
  };
  for (const Case& c : cases) {
    // Asserted, because a refused zoom would leave the previous size in force and the widths below
    // would be compared with the wrong row.
    ASSERT_TRUE(TextZoom::shared().setScale(c.zoom));
    EXPECT_EQ(Widths::inspector(), c.inspector) << c.zoom;
    EXPECT_EQ(Widths::hero(), c.hero) << c.zoom;
  }
  // Paused, the text size is the usual one.
  TextZoom::shared().setPaused(true);
  // The loop ended at 1.5, where the first width is 450; getting 300 here shows that the pause
  // overrides the size and not that the size was usual anyway.
  EXPECT_EQ(Widths::inspector(), (std::vector<double>{300, 340, 440}));
  TextZoom::shared().setPaused(false);
}

// The verdict comes from the exact difference, the printed figure from rounding. So "takes 301"
// can be either: 300.9 is 0.9 off and passes, 301 is a whole point off and fails. The same holds
// below the offer, with 299.1 and 299.
TEST_F(HarnessChecks, AWidthFailsFromOnePointOff) {
  const std::pair<double, const char*> cases[] = {
      {300, "takes 300 ok"},   {300.9, "takes 301 ok"},  {300.6, "takes 301 ok"},
      {301, "takes 301 FAIL"}, {299.1, "takes 299 ok"}, {299, "takes 299 FAIL"},
  };
  for (const auto& [taken, ending] : cases)
    EXPECT_EQ(Widths::line("rule inspector", 300, taken), std::string("rule inspector offered 300: ") + ending) << taken;
}

// Three widgets stand for the three outcomes: one that follows the offer, one whose minimum of 320
// makes it wider than offered and one whose maximum of 280 keeps it narrower. The last two differ
// by 20 points, which the line for a width would report as a failure.
TEST_F(HarnessChecks, AViewTakesTheOfferedWidthUnlessItCannotFitIt) {
  QWidget flexible;
  auto* layout = new QVBoxLayout(&flexible);
  layout->addWidget(new QLabel("A short text"));
  EXPECT_EQ(Widths::taken(flexible, 300), 300);

  QWidget wide;
  wide.setMinimumWidth(320);
  EXPECT_EQ(Widths::taken(wide, 300), 320);

  QWidget narrow;
  narrow.setMaximumWidth(280);
  EXPECT_EQ(Widths::taken(narrow, 300), 280);
}

TEST_F(HarnessChecks, WidthsNeedARuleWithARange) {
  older("widths.txt");
  build();
  checkWidths(*model, out());  // no review
  Review review = complete();
  review.trips = closedTrips(3);
  Insight insight;
  insight.id = "floor";
  insight.title = "Floor";
  insight.advice = Advice{};
  review.insights = {insight};
  // The model gets its own constant copy of the review. Later changes to the local one, such as
  // the range added below, reach the model only when it is published again.
  publishedOf(*model).review = std::make_shared<const Review>(review);
  checkWidths(*model, out());  // a rule, but without a range
  // One comparison covers both calls above, since a file written by either would have replaced the
  // text.
  EXPECT_EQ(contents(out() / "widths.txt"), "older");

  // Ranges are looked up by the insight's id, so the entry has to use the same id as the rule for
  // the check to find it.
  review.ranges[insight.id] = Estimate{};
  publishedOf(*model).review = std::make_shared<const Review>(review);
  checkWidths(*model, out());
  const auto text = contents(out() / "widths.txt");
  ASSERT_TRUE(text);
  EXPECT_EQ(text->back(), '\n');
  const auto lines = linesOf(*text);
  // Three inspector widths and three hero widths, those of the usual text size.
  ASSERT_EQ(lines.size(), 6u);
  const char* starts[] = {"rule inspector offered 300: takes ", "rule inspector offered 340: takes ",
                          "rule inspector offered 440: takes ", "overview hero offered 664: takes ",
                          "overview hero offered 984: takes ",  "overview hero offered 1144: takes "};
  // The width taken stands between the two parts compared and is left open, because it comes from
  // real layout; only the offer and the verdict are fixed.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_TRUE(lines[i].starts_with(starts[i])) << lines[i];
    EXPECT_TRUE(lines[i].ends_with(" ok")) << lines[i];
  }
}

// ---- Round 3 ------------------------------------------------------------------------------

TEST_F(HarnessChecks, APreviewWithTheSameFigureTwiceIsCaught) {
  // The match is narrow: it needs the comma before "not" and the full stop at the end, as the
  // fourth and fifth rows show. In the first row the figures hold a decimal point themselves,
  // which must not be taken for that full stop.
  const std::pair<const char*, bool> cases[] = {
      {"With this rule in Test you'd keep +$12.00, not +$12.00.", true},
      {"keep $5, not $5.", true},
      {"keep $5, not $6.", false},
      {"keep $5 not $5.", false},
      {"keep $5, not $5", false},
      {"none", false},
  };
  for (const auto& [preview, same] : cases) EXPECT_EQ(sameFigureTwice(preview), same) << preview;
}

TEST_F(HarnessChecks, Round3NeedsAReviewAndABook) {
  older("round3.txt");
  build();
  checkRound3(*model, out());
  EXPECT_EQ(contents(out() / "round3.txt"), "older");
}

TEST_F(HarnessChecks, Round3TagsAnUntaggedRowByKeyAndPutsEveryNoteBack) {
  const auto trips = closedTrips(7);
  withBook(trips, {});
  // The note carries text but no tag, so this trade still counts as untagged while having
  // something that the check could lose.
  notesOf(*model).setNote(TripNote::make({}, "kept as it was"), trips[0].id());
  // A copy taken before the check, to compare the notes with once it has tagged and untagged rows.
  const TripNotes before = *notesOf(*model).notes;
  checkRound3(*model, out());

  const auto text = contents(out() / "round3.txt");
  ASSERT_TRUE(text);
  EXPECT_EQ(text->back(), '\n');
  const auto lines = linesOf(*text);
  ASSERT_FALSE(lines.empty());
  // No rules: the file begins with the followed rules, of which there are none.
  EXPECT_EQ(lines.front(), "followed: ");
  // Finds the first line with this start. A missing line gives an empty string, so the comparison
  // fails and shows it instead of reading past the end.
  const auto line = [&](std::string_view start) {
    const auto found =
        std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(start); });
    return found == lines.end() ? std::string() : *found;
  };
  EXPECT_EQ(line("grid marks: "), "grid marks: 0 kept, 0 not");
  EXPECT_EQ(line("examined: "), "examined: 0 of 0 ran; nearest: none");
  // Keys 3 to 9 have no tag in this book and show a dash; the part is the same in all three key
  // lines.
  const std::string free = ", 3 -, 4 -, 5 -, 6 -, 7 -, 8 -, 9 -";
  EXPECT_EQ(line("keys: "), "keys: 1 FOMO, 2 Late" + free + " | notification buttons: FOMO, Late");
  EXPECT_EQ(line("Late moved to key 1: "),
            "Late moved to key 1: 1 Late, 2 FOMO" + free + " | notification buttons: Late, FOMO");
  EXPECT_EQ(line("Late back to key 2: "), "Late back to key 2: 1 FOMO, 2 Late" + free);
  // Five of the seven trades are tagged by the time this line is written. Tagging one of the other
  // two with key 1 takes it out of the list, hence "1 left" in the next expectation.
  EXPECT_EQ(line("No tag: "), "No tag: 2 of 7 closed trades");
  EXPECT_EQ(line("key 1 "), "key 1 (FOMO) on an untagged row: tagged, row leaves, 1 left");
  EXPECT_TRUE(line("catch-up tag step: ").starts_with("catch-up tag step: ")) << *text;
  // On its own this would also pass for a missing line, since an empty string holds no "FAIL"; the
  // check above it proves that the line is there.
  EXPECT_EQ(line("catch-up tag step: ").find("FAIL"), std::string::npos);
  // The seeded tags and the one tagged by key are gone again; the trader's own note stays.
  EXPECT_EQ(*notesOf(*model).notes, before);
}

// ---- Moments ------------------------------------------------------------------------------

HoldReport::Moment moment(const std::string& trip, std::int64_t tick) {
  // The cost of 5 is what the step lines later show as "hold $5.00", and the trip id with the tick
  // tells one moment from another.
  HoldReport::Moment m;
  m.id = {trip, tick};
  m.cost = 5;
  m.counted = true;
  return m;
}

// Works on a copy of the fixture's review, adds a hold report and publishes the result, so each
// test starts from a model that already shows it.
class MomentsCheck : public HarnessChecks {
 protected:
  /// Three closed trades: the newest with two moments, the middle one without, the oldest
  /// with one; and a moment of a trip the list does not show.
  void SetUp() override {
    HarnessChecks::SetUp();
    trips = closedTrips(3);
    withBook(trips, {});
    Review r = *review;
    HoldReport holds;
    // The report holds four moments, but a walk through the list can reach only three: "elsewhere"
    // names no trade in it. The list shows the newest trade first, so T2 comes before T0, with
    // tick 1 before tick 4.
    holds.moments = {moment(trips[2].id(), 1), moment(trips[2].id(), 4), moment(trips[0].id(), 2),
                     moment("elsewhere", 0)};
    holds.graded = 2;
    holds.of = 3;
    r.holds = holds;
    publishedOf(*model).review = std::make_shared<const Review>(r);
  }
  // Uses EXPECT and an empty result where the file is missing, because ASSERT cannot be used in a
  // function that returns a value. Without an argument the check gets an empty step.
  std::vector<std::string> run(const MomentStep& step = {}) {
    checkMoments(*model, out(), step);
    const auto text = contents(out() / "moments.txt");
    EXPECT_TRUE(text && text->ends_with("\n"));
    return text ? linesOf(*text) : std::vector<std::string>{};
  }
  std::vector<RoundTrip> trips;
};

TEST_F(MomentsCheck, TheStepsFollowTheListAndComeBackTheSameWay) {
  const auto lines = run();
  // The first line counts the whole report, so it says 4, while the walk counts the moments it can
  // reach and says 3. The report's totals were never set, which is why they read $0.00 although
  // each moment costs $5.00.
  const std::vector<std::string> expected = {
      "4 moments, 4 counted · holds $0.00 · early sales $0.00 · 2 of 3 trades graded",
      "] T2 tick 1 hold $5.00 ok",
      "] T2 tick 4 hold $5.00 ok",
      "] T0 tick 2 hold $5.00 ok",
      "] reached 3 of 3 moments: ok",
      "] in row order, then time: ok",
      "pane, row and moment followed each step: ok",
      "[ goes back the same way: ok",
      "another row lets the moment go: ok",
      "] from a row goes to the next moment below it: ok",
  };
  EXPECT_EQ(lines, expected);
  // The walk opens panes on the model it is given; it must leave none open for whatever is drawn
  // next.
  EXPECT_FALSE(workspaceOf(*model).pane->has_value());
}

TEST_F(MomentsCheck, AStepThatNeverEndsOrSkipsIsCaught) {
  // Always the first moment: the walk stops one step past the moments and never goes on.
  const MomentStep stuck = [](const HoldReport& report, const auto&, const auto&, const auto&, bool) {
    return std::optional(report.moments.front());
  };
  // The same model as in the test above, so the failures can come only from the step passed in.
  const auto lines = run(stuck);
  const auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
  EXPECT_TRUE(has("] reached 4 of 3 moments: FAIL"));
  EXPECT_TRUE(has("] in row order, then time: FAIL"));
  EXPECT_TRUE(has("] from a row goes to the next moment below it: FAIL"));
}

TEST_F(MomentsCheck, NoHoldReportWritesNoFile) {
  older("moments.txt");
  Review r = *review;
  // Only the hold report is taken away; trades and book stay, so it alone decides whether the file
  // is written.
  r.holds.reset();
  publishedOf(*model).review = std::make_shared<const Review>(r);
  checkMoments(*model, out());
  EXPECT_EQ(contents(out() / "moments.txt"), "older");
}

// ---- Undo ---------------------------------------------------------------------------------

TEST_F(HarnessChecks, UndoNeedsARuleBook) {
  older("undo.txt");
  build();
  checkUndo(*model, out());
  EXPECT_EQ(contents(out() / "undo.txt"), "older");
}

TEST_F(HarnessChecks, UndoSaysWhatEachStepChangedAndWhetherItCameBack) {
  auto trips = closedTrips(4);
  withBook(trips, {floorRule("floor", {trips[0].id()})});
  // The last trade carries the tag already: tagging it again changes nothing.
  notesOf(*model).setNote(TripNote::make({"FOMO"}, ""), trips[3].id());
  const TripNotes before = *notesOf(*model).notes;
  checkUndo(*model, out());

  const auto text = contents(out() / "undo.txt");
  ASSERT_TRUE(text);
  // Unlike the other reports here, this one ends without a newline.
  EXPECT_FALSE(text->ends_with("\n"));
  const auto lines = linesOf(*text);
  const auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
  // Follows from the tag set on the newest trade above: a step that changes nothing has nothing to
  // undo and is reported as such, not as a failure.
  EXPECT_TRUE(has("Add tag: no change")) << *text;
  EXPECT_TRUE(has("Close first steps: undo ok, redo ok, toast \"First steps closed\"")) << *text;
  // The four closed trades give every gesture line, each as it should be.
  for (const char* gesture : {"Click opens one: ok", "Shift-click picks a range: ok", "Command-click takes one out: ok",
                              "X puts it back: ok", "Shift-up twice: ok", "Command-A: ok",
                              "Click after a range opens one: ok", "Click again closes: ok"})
    EXPECT_TRUE(has(gesture)) << gesture << "\n" << *text;
  EXPECT_TRUE(has("A page change closes a trade: ok")) << *text;
  EXPECT_TRUE(has("The replay opens the overview: ok")) << *text;
  // Every undone step left the notes as they were, and the check leaves no toast behind.
  EXPECT_EQ(*notesOf(*model).notes, before);
  EXPECT_FALSE(undoOf(*model).toast->has_value());
}

// One trade fewer than in the test above: the gesture lines are left out, not reported as failed,
// while the lines that need no such range are still written.
TEST_F(HarnessChecks, UndoWithThreeClosedTradesHasNoGestures) {
  withBook(closedTrips(3), {});
  checkUndo(*model, out());
  const auto text = contents(out() / "undo.txt");
  ASSERT_TRUE(text);
  EXPECT_EQ(text->find("Click opens one"), std::string::npos);
  EXPECT_NE(text->find("A page change closes a trade: ok"), std::string::npos) << *text;
}

}  // namespace harness_checks_tests
}  // namespace
}  // namespace qx::app
