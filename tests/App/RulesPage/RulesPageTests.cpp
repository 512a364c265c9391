// The rules page over a model: the keys of its list, opening rules, the Off fold, the rows'
// figures and tooltips, and the next-rule banner.
#include <gtest/gtest.h>

#include <QVBoxLayout>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QScrollArea>
#include <QTest>

#include "App/LayoutProblems.h"
#include "App/ModelHarness.h"
#include "App/Shots.h"
#include "Model/OwnRules/OwnRulesModel.h"
#include "Model/Published.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Settings/SettingsModel.h"
#include "Model/Workspace.h"
#include "OwnRules/OwnRulesEditor.h"
#include "RulesPage/NextRuleBanner.h"
#include "RulesPage/RuleRow.h"
#include "RulesPage/RulesPage.h"
#include "Shell/KeyboardShortcuts.h"
#include "Theme/Components.h"
#include "Theme/Tabs.h"
#include "Theme/TextZoom.h"
#include "Trades/BookSupport.h"

namespace qx::app {
namespace {
namespace rules_page_tests {  // the file's own names, apart from its folder's in the unity build

using testing_trips::bookOf;
using testing_trips::floorRule;
using Pane = Workspace::Pane;

const RuleSpec kStop{RuleSpec::PriceStop{0.15}};

class RulesPageTest : public ModelHarness {
 protected:
  /// A model whose book holds: "fol" (followed), "try" (in Test, no spec), "off" (Off), and a
  /// gone check-in "gone"; "try2" is a second Test rule with a spec.
  void SetUp() override {
    AppModel& m = build();
    auto fol = floorRule("fol", {}, 0, kStop);
    auto tryRule = floorRule("try", {});
    auto tryTwo = floorRule("try2", {}, 0, RuleSpec{RuleSpec::PriceStop{0.2}});
    auto off = floorRule("off", {}, 0, kStop);
    book = std::make_shared<const RuleBook>(bookOf({}, {fol, tryRule, off, tryTwo}));
    publishedOf(m).review = std::make_shared<const Review>(complete());
    publishedOf(m).book = book;
    rulesOf(m).ruleChoices = std::map<std::string, bool>{{"try", true}, {"try2", true}, {"off", false}};
    const auto gone = AdoptedRule::make("gone", kStop, std::nullopt, "Gone stop", {}, kNow - 86'400);
    rulesOf(m).adopted = {AdoptedRule::make(fol.pinID(), kStop, std::nullopt, "Stop", {}, kNow - 86'400), gone};
    CheckIn c;
    c.rule = gone;
    rulesOf(m).checkIns = Adoption::All{{c}};
    workspaceOf(m).go(Workspace::Page::rules());
    page = std::make_unique<RulesPage>(publishedOf(m), workspaceOf(m), rulesOf(m), ownRulesOf(m), settingsOf(m),
                                       *publishedOf(m).review, book);
    page->resize(900, 700);
    shots::draw(*page, "rules-page");
    page->list()->setFocus();
  }
  void TearDown() override {
    page.reset();
    if (auto* keys = KeysWindow::shown()) keys->close();
    QApplication::processEvents();  // the closed window goes before the next test
    // The application keeps the modifiers of the last key pressed; later tests read them.
    QKeyEvent plain(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(&probe, &plain);
  }

  void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {}) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(page->list(), &event);
  }
  std::optional<std::string> picked() const {
    const auto& pane = *workspaceOf(*model).pane;
    return pane && pane->kind == Pane::Kind::rule ? std::optional(pane->id) : std::nullopt;
  }
  const RuleBook::Rule& rule(const std::string& id) const {
    return *std::find_if(book->rules.begin(), book->rules.end(), [&](const auto& r) { return r.id() == id; });
  }

  std::shared_ptr<const RuleBook> book;
  std::unique_ptr<RulesPage> page;
  /// Takes the plain key that clears the held modifiers.
  QWidget probe;
};

TEST_F(RulesPageTest, ListsByStateWithGoneRulesAfterFollowedOnes) {
  EXPECT_EQ(page->sections().rowOrder, (std::vector<std::string>{"fol", "gone", "try", "try2"}));
  EXPECT_NE(page->row("gone"), nullptr);
  EXPECT_EQ(page->row("off"), nullptr);  // folded under All
  ASSERT_NE(page->offToggle(), nullptr);
  EXPECT_EQ(page->headers().size(), 2U);
  EXPECT_EQ(page->headers()[0], "Follow 2 \u00B7 In the replay and the tray");
  // A desktop without a tray keeps the followed rules in the window's standing panel.
  settingsOf(*model).hasTray = false;
  EXPECT_EQ(page->headers()[0], "Follow 2 \u00B7 In the replay and the panel");
  settingsOf(*model).hasTray = true;
  EXPECT_EQ(page->headers()[0], "Follow 2 \u00B7 In the replay and the tray");
  const auto& items = page->tabs()->items();
  ASSERT_EQ(items.size(), 4U);
  EXPECT_EQ(items[0].count, "5");  // four rules and the gone one
  EXPECT_EQ(items[1].count, "2");
  EXPECT_EQ(items[2].count, "2");
  EXPECT_EQ(items[3].count, "1");
}

TEST_F(RulesPageTest, ASectionOfOneGradeSaysItInItsHeaderAndItsRowsShowTheMeterAlone) {
  auto graded = *book;
  for (auto& each : graded.rules)
    if (each.id() == "try" || each.id() == "try2") each.trust = Trust{.grade = Trust::Grade::solid};
  publishedOf(*model).book = std::make_shared<const RuleBook>(graded);
  RulesPage shown(publishedOf(*model), workspaceOf(*model), rulesOf(*model), ownRulesOf(*model), settingsOf(*model),
                  *publishedOf(*model).review, *publishedOf(*model).book);
  shown.resize(900, 700);
  shown.show();
  QApplication::processEvents();
  ASSERT_EQ(shown.headers().size(), 2U);
  EXPECT_EQ(shown.headers()[1], "Test 2 \u00B7 In the replay only \u00B7 all Strong");
  auto* row = dynamic_cast<RuleRow*>(shown.row("try2"));
  ASSERT_NE(row, nullptr);
  ASSERT_NE(row->gradeLabel(), nullptr);
  EXPECT_FALSE(row->gradeLabel()->isVisible());
}

TEST_F(RulesPageTest, AFollowToldTwiceBuildsTheRowsOnce) {
  // Without the gone rule, whose row shows its check-in and is made again on every change.
  rulesOf(*model).adopted = {rulesOf(*model).adopted->front()};
  rulesOf(*model).checkIns = Adoption::All{};
  const int built = page->bodyBuilds();
  const int made = page->rowsMade();
  const auto told = rulesOf(*model).adopted.notifications() + rulesOf(*model).checkIns.notifications();
  rulesOf(*model).set(rule("try2"), RuleState::following);
  EXPECT_EQ(rulesOf(*model).adopted.notifications() + rulesOf(*model).checkIns.notifications(), told + 2);
  EXPECT_EQ(page->bodyBuilds(), built + 1);
  EXPECT_EQ(page->rowsMade(), made + 1) << "only the row of the rule that moved is made again";
  EXPECT_EQ(page->sections().rowOrder, (std::vector<std::string>{"fol", "try2", "try"}));
  EXPECT_NE(page->row("try2"), nullptr);
  ASSERT_FALSE(page->headers().empty());
  EXPECT_EQ(page->headers()[0], "Follow 2 \u00B7 In the replay and the tray");
  // The section headers change with the tray: the list is laid out again, its rows kept.
  settingsOf(*model).hasTray = false;
  EXPECT_EQ(page->bodyBuilds(), built + 2);
  EXPECT_EQ(page->rowsMade(), made + 1);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(page->list()->findChildren<RuleRow*>().size(), 3);
  EXPECT_EQ(page->headers()[0], "Follow 2 \u00B7 In the replay and the panel");
}

TEST_F(RulesPageTest, ArrowsStepThroughTheRowsAndStopAtTheEnds) {
  press(Qt::Key_Down);
  EXPECT_EQ(picked(), "fol");
  press(Qt::Key_Down);
  EXPECT_EQ(picked(), "gone");  // gone rules take part like rules
  press(Qt::Key_Up);
  press(Qt::Key_Up);
  EXPECT_EQ(picked(), "fol");  // no wrap at the top
  workspaceOf(*model).pane = std::nullopt;
  press(Qt::Key_Up);
  EXPECT_EQ(picked(), "try2");  // with nothing picked Up takes the last row
  press(Qt::Key_Down);
  EXPECT_EQ(picked(), "try2");  // and Down stays on it
}

TEST_F(RulesPageTest, ReturnOpensThePickedRuleOrElseTheFirst) {
  press(Qt::Key_Return);
  EXPECT_EQ(picked(), "fol");  // nothing picked: the first row
  workspaceOf(*model).pane = Pane::rule("try");
  press(Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(picked(), "try");  // the picked rule stays open
  press(Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(picked(), "try");  // with Ctrl the key is someone else's
}

TEST_F(RulesPageTest, StateKeysSetThePickedRule) {
  workspaceOf(*model).pane = Pane::rule("try2");
  press(Qt::Key_F, Qt::ShiftModifier, "F");
  EXPECT_EQ(rulesOf(*model).state(rule("try2")), RuleState::following);
  press(Qt::Key_O, Qt::NoModifier, "o");
  EXPECT_EQ(rulesOf(*model).state(rule("try2")), RuleState::off);
  press(Qt::Key_T, Qt::ControlModifier, "t");  // with Ctrl the key is someone else's
  EXPECT_EQ(rulesOf(*model).state(rule("try2")), RuleState::off);
  press(Qt::Key_T, Qt::NoModifier, "t");
  EXPECT_EQ(rulesOf(*model).state(rule("try2")), RuleState::trying);
}

TEST_F(RulesPageTest, FollowNeedsARuleKindWhileTestAndOffDoNot) {
  workspaceOf(*model).pane = Pane::rule("try");
  press(Qt::Key_F, Qt::NoModifier, "f");
  EXPECT_EQ(rulesOf(*model).state(rule("try")), RuleState::trying);
  press(Qt::Key_O, Qt::NoModifier, "o");
  EXPECT_EQ(rulesOf(*model).state(rule("try")), RuleState::off);
}

TEST_F(RulesPageTest, StateKeysOnAGoneRowChangeNothing) {
  workspaceOf(*model).pane = Pane::rule("gone");
  const auto adopted = *rulesOf(*model).adopted;
  const auto choices = *rulesOf(*model).ruleChoices;
  for (const auto& [key, text] : std::vector<std::pair<int, QString>>{{Qt::Key_F, "f"}, {Qt::Key_T, "t"},
                                                                      {Qt::Key_O, "o"}}) {
    press(key, Qt::NoModifier, text);
    EXPECT_EQ(*rulesOf(*model).adopted, adopted) << text.toStdString();
    EXPECT_EQ(*rulesOf(*model).ruleChoices, choices) << text.toStdString();
  }
}

TEST_F(RulesPageTest, EscapeClosesWhateverPaneIsOpen) {
  for (const auto& pane : {Pane::rule("fol"), Pane::trade("t1")}) {
    workspaceOf(*model).pane = pane;
    press(Qt::Key_Escape);
    EXPECT_FALSE(workspaceOf(*model).pane->has_value());
  }
}

TEST_F(RulesPageTest, QuestionMarkOpensTheKeysWindowUnlessCtrlIsHeld) {
  press(Qt::Key_Question, Qt::ControlModifier | Qt::ShiftModifier, "?");
  EXPECT_EQ(KeysWindow::shown(), nullptr);
  press(Qt::Key_Question, Qt::ShiftModifier, "?");
  EXPECT_NE(KeysWindow::shown(), nullptr);
}

TEST_F(RulesPageTest, OpenTogglesTheRuleAndReplacesAnotherPane) {
  workspaceOf(*model).pane = Pane::trade("t1");
  page->open("fol");
  EXPECT_EQ(picked(), "fol");
  page->open("fol");
  EXPECT_FALSE(workspaceOf(*model).pane->has_value());
  page->open("fol");
  EXPECT_EQ(picked(), "fol");
}

TEST_F(RulesPageTest, OffFoldListsTheOffRulesAndAPickedOffRuleOpensIt) {
  ASSERT_FALSE(page->offToggle()->isOpen());
  page->offToggle()->button()->click();
  QApplication::processEvents();
  EXPECT_TRUE(page->offOpen());
  EXPECT_NE(page->row("off"), nullptr);
  EXPECT_TRUE(page->offToggle()->isOpen());
  page->offToggle()->button()->click();
  QApplication::processEvents();
  EXPECT_EQ(page->row("off"), nullptr);

  workspaceOf(*model).pane = Pane::rule("off");  // picked from elsewhere: the rows show
  EXPECT_NE(page->row("off"), nullptr);
  EXPECT_TRUE(page->offToggle()->isOpen());
  QApplication::processEvents();
  EXPECT_EQ(page->scrolledTo(), "off");
}

TEST_F(RulesPageTest, FilterOffShowsItsHeaderAndNoToggleAndFollowHidesTheBanner) {
  page->setFilter(RulesFilter::of(RuleState::off));
  EXPECT_EQ(page->offToggle(), nullptr);
  EXPECT_NE(page->row("off"), nullptr);
  EXPECT_EQ(page->headers(), (std::vector<std::string>{"Off 1 \u00B7 Not in the replay"}));
  page->setFilter(RulesFilter::of(RuleState::following));
  EXPECT_EQ(page->banner(), nullptr);
  EXPECT_EQ(page->row("gone") != nullptr, true);
}

TEST_F(RulesPageTest, WriteButtonOpensTheEditorAndClosingItEndsEditing) {
  // The window's presenter opens the sheet for the flag the button sets.
  OwnRulesPresenter presenter(publishedOf(*model), rulesOf(*model), ownRulesOf(*model), page->window());
  page->writeButton()->click();
  EXPECT_TRUE(*ownRulesOf(*model).editingRules);
  QApplication::processEvents();
  auto* sheet = presenter.sheet();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->objectName(), "ownRulesEditor");
  sheet->reject();
  EXPECT_FALSE(*ownRulesOf(*model).editingRules);
  EXPECT_EQ(presenter.sheet(), nullptr);
  // A second click opens it again; clearing the flag elsewhere closes it.
  page->writeButton()->click();
  QApplication::processEvents();
  ASSERT_NE(presenter.sheet(), nullptr);
  ownRulesOf(*model).editingRules = false;
  EXPECT_EQ(presenter.sheet(), nullptr);
}

TEST_F(RulesPageTest, NarrowTheWriteButtonKeepsToItsPencilAndNothingIsCut) {
  const QString pencil = symbolGlyph("square.and.pencil").value_or(QString());
  for (const int width : {700, 280}) {
    // A page this narrow shortens its rule names, which the report names as it should; the
    // button and everything else fit.
    auto problems = layoutProblems(*page, QSizeF(width, 700));
    std::erase_if(problems, [](const std::string& line) { return line.find(", elided ElidingLabel, ") != std::string::npos; });
    EXPECT_TRUE(problems.empty()) << width << ": " << problems.front();
    EXPECT_EQ(page->writeButton()->text() == pencil, width == 280) << page->writeButton()->text().toStdString();
    EXPECT_EQ(page->writeButton()->accessibleName().toStdString(), pencil.toStdString() + " Write Your Own Rules\u2026");
  }
}

TEST_F(RulesPageTest, GradeRotorsListEveryRuleOfTheGradeWhateverTheFilter) {
  auto graded = *book;
  graded.rules[0].trust = Trust{.grade = Trust::Grade::shaky};
  graded.rules[2].trust = Trust{.grade = Trust::Grade::shaky};
  graded.rules[3].trust = Trust{.grade = Trust::Grade::solid};
  book = std::make_shared<const RuleBook>(graded);
  publishedOf(*model).book = book;
  page = std::make_unique<RulesPage>(publishedOf(*model), workspaceOf(*model), rulesOf(*model), ownRulesOf(*model),
                                     settingsOf(*model), *publishedOf(*model).review, book);
  page->setFilter(RulesFilter::of(RuleState::trying));
  EXPECT_EQ(page->gradeRotor(Trust::Grade::shaky), (std::vector<std::string>{"fol", "off"}));
  EXPECT_EQ(page->gradeRotor(Trust::Grade::solid), (std::vector<std::string>{"try2"}));
  EXPECT_TRUE(page->gradeRotor(Trust::Grade::luck).empty());
}

/// A page over a book longer than the page: 25 rules in Test ("t0"…"t24") and 5 Off
/// ("o25"…"o29"), the last rows well below the first screen.
class RulesPageScrollTest : public ModelHarness {
 protected:
  void SetUp() override {
    ModelHarness::SetUp();
    AppModel& m = build();
    std::vector<RuleBook::Rule> rules;
    std::map<std::string, bool> choices;
    for (int i = 0; i < 30; ++i) {
      const std::string id = (i < 25 ? "t" : "o") + std::to_string(i);
      rules.push_back(floorRule(id, {}, 0, kStop));
      choices[id] = i < 25;
    }
    book = std::make_shared<const RuleBook>(bookOf({}, rules));
    publishedOf(m).review = std::make_shared<const Review>(complete());
    publishedOf(m).book = book;
    rulesOf(m).ruleChoices = choices;
    workspaceOf(m).go(Workspace::Page::rules());
  }
  void TearDown() override {
    page.reset();
    TextZoom::shared().usual();
    ModelHarness::TearDown();
  }
  void make() {
    page = std::make_unique<RulesPage>(publishedOf(*model), workspaceOf(*model), rulesOf(*model), ownRulesOf(*model),
                                       settingsOf(*model), *publishedOf(*model).review, book);
  }
  /// Whether the row of `id` is shown whole inside the page's scrolled view.
  bool inView(const std::string& id) const {
    QWidget* row = page->row(id);
    if (!row || !row->isVisible()) return false;
    const auto* viewport = page->findChild<QScrollArea*>()->viewport();
    return viewport->rect().contains(QRect(row->mapTo(viewport, QPoint(0, 0)), row->size()));
  }

  std::shared_ptr<const RuleBook> book;
  std::unique_ptr<RulesPage> page;
};

TEST_F(RulesPageScrollTest, ARulePickedFromElsewhereIsScrolledIntoView) {
  // An Off rule opens the fold first; its row is listed only by the pick.
  for (const double zoom : {1.0, 1.3}) {
    for (const std::string id : {"o29", "t24"}) {
      SCOPED_TRACE(std::to_string(zoom) + " " + id);
      ASSERT_TRUE(TextZoom::shared().setScale(zoom));
      workspaceOf(*model).pane = std::nullopt;
      make();
      page->resize(600, 500);
      page->show();
      QApplication::processEvents();
      ASSERT_FALSE(inView(id));
      workspaceOf(*model).pane = Pane::rule(id);
      ASSERT_TRUE(QTest::qWaitFor([&] { return page->scrolledTo() == id; }, 2000));
      // Still in view once the layouts the pick changed have settled.
      for (int turn = 0; turn < 3; ++turn) QApplication::processEvents();
      EXPECT_TRUE(inView(id));
    }
  }
}

TEST_F(RulesPageScrollTest, APageBuiltWithARulePickedShowsWithItsRowInView) {
  // Drawn as the render harness draws it: shown once, its layouts settled, no event loop run.
  for (const double zoom : {1.0, 1.3}) {
    SCOPED_TRACE(zoom);
    ASSERT_TRUE(TextZoom::shared().setScale(zoom));
    workspaceOf(*model).pane = Pane::rule("o29");
    make();
    const auto problems = layoutProblems(*page, QSizeF(600, 500));
    EXPECT_TRUE(problems.empty()) << problems.front();
    page->show();  // the image hid it again
    EXPECT_TRUE(inView("o29"));
    EXPECT_EQ(page->scrolledTo(), "o29");
  }
}

TEST_F(RulesPageScrollTest, RowsRebuiltForANewWidthShowInTheSameLayoutPass) {
  // At 1.3 the trust word shows from 572 points and the trades from 780: widening the shown
  // page across each rebuilds the rows, which are laid out at once, before the event loop runs.
  ASSERT_TRUE(TextZoom::shared().setScale(1.3));
  make();
  page->resize(560, 500);
  page->show();
  QApplication::processEvents();
  ASSERT_FALSE(page->columns().trustWord);
  for (const int width : {640, 900}) {
    SCOPED_TRACE(width);
    const RuleColumns before = page->columns();
    page->resize(width, 500);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    ASSERT_NE(page->columns(), before);
    for (const std::string id : {"t0", "t24"}) {
      QWidget* row = page->row(id);
      ASSERT_NE(row, nullptr);
      EXPECT_TRUE(row->isVisible()) << id;
      EXPECT_GE(page->list()->height(), row->y() + row->height()) << id;
    }
  }
}

RuleBook::Rule rowRule(std::optional<double> keeps, std::optional<Trust::Grade> grade) {
  RuleBook::Rule r;
  r.insight.id = "r";
  r.name = "Price stop";
  r.keeps = keeps;
  r.touches = 7;
  r.trips = {"a", "b"};
  if (grade) r.trust = Trust{.grade = *grade};
  return r;
}

TEST(RuleRowLookTests, FiguresByKeepsGradeAndGroup) {
  using enum PaletteColor;
  struct Case {
    const char* what;
    std::optional<double> keeps;
    std::optional<Trust::Grade> grade;
    RuleState state;
    bool reminder;
    PaletteColor amount, bar;
    double opacity;
    long long trades;
  };
  for (const auto& c : std::vector<Case>{
           {"reminder", std::nullopt, std::nullopt, RuleState::trying, true, accentInk, accent, 1, 2},
           {"zero in Test", 0.0, Trust::Grade::solid, RuleState::trying, false, accentInk, accent, 1, 7},
           {"zero Off", 0.0, Trust::Grade::solid, RuleState::off, false, muted, accent, 0.3, 7},
           {"tiny loss", -0.001, std::nullopt, RuleState::following, false, lossInk, loss, 1, 7},
           {"loss Off", -40.0, Trust::Grade::shaky, RuleState::off, false, lossInk, loss, 0.3, 7},
           {"weak", 40.0, Trust::Grade::shaky, RuleState::following, false, accentInk, accent, 0.5, 7},
           {"luck", 40.0, Trust::Grade::luck, RuleState::trying, false, accentInk, accent, 0.5, 7},
       }) {
    const auto look = RuleRowLook::of(rowRule(c.keeps, c.grade), c.state);
    EXPECT_EQ(look.reminder, c.reminder) << c.what;
    if (!c.reminder) { EXPECT_EQ(look.amountColor, c.amount) << c.what; }
    EXPECT_EQ(look.barColor, c.bar) << c.what;
    EXPECT_DOUBLE_EQ(look.barOpacity, c.opacity) << c.what;
    EXPECT_EQ(look.trades, c.trades) << c.what;
  }
  EXPECT_EQ(RuleRowLook::of(rowRule(-0.001, std::nullopt), RuleState::trying).amount, "$0.00");
}

TEST(RuleRowLookTests, BarWidthScalesByTopWithAThreePointStub) {
  EXPECT_DOUBLE_EQ(RuleRowLook::barWidth(150, 0, 100), 3);
  EXPECT_DOUBLE_EQ(RuleRowLook::barWidth(150, 1, 100), 3);
  EXPECT_DOUBLE_EQ(RuleRowLook::barWidth(150, -50, 100), 75);
  EXPECT_DOUBLE_EQ(RuleRowLook::barWidth(150, 400, 100), 150);
}

TEST(RuleRowLookTests, SpokenTextLeavesOutWhatTheRuleLacks) {
  EXPECT_EQ(RuleRowLook::spoken(rowRule(12.5, Trust::Grade::solid), RuleState::following),
            "Follow, keeps +\u2060$12.50, 7 trades, Strong");
  EXPECT_EQ(RuleRowLook::spoken(rowRule(std::nullopt, std::nullopt), RuleState::trying), "Test, 2 trades");
}

TEST(RuleRowViewTests, NarrowRowsDropTheBarTheGradeWordAndTheTrades) {
  const auto r = rowRule(12.5, Trust::Grade::solid);
  RuleRow wide(r, RuleState::trying, 100, RuleColumns::forWidth(700), false, nullptr, {}, nullptr);
  EXPECT_NE(wide.bar(), nullptr);
  EXPECT_NE(wide.gradeLabel(), nullptr);
  ASSERT_NE(wide.tradesLabel(), nullptr);
  EXPECT_EQ(wide.tradesLabel()->text(), "7");
  RuleRow narrow(r, RuleState::trying, 100, RuleColumns::forWidth(400), false, nullptr, {}, nullptr);
  EXPECT_EQ(narrow.bar(), nullptr);
  EXPECT_EQ(narrow.gradeLabel(), nullptr);
  EXPECT_EQ(narrow.tradesLabel(), nullptr);
  RuleRow reminder(rowRule(std::nullopt, Trust::Grade::solid), RuleState::trying, 100, RuleColumns::forWidth(700),
                   false, nullptr, {}, nullptr);
  EXPECT_EQ(reminder.bar(), nullptr);
  EXPECT_EQ(reminder.keepsLabel()->text(), "Reminder");
}

TEST(RuleRowViewTests, ANameOneLineCannotHoldTakesTwoAndTheListGivesTheRowTheirHeight) {
  // Each row in a list as the rules page lays them, at the list's width: its name's drawn
  // lines, whether it grew past the list's row height, and the shortenings the check reports.
  struct Case {
    int width;
    std::string name;
    /// The lines drawn; a shortened last line is given by its ending.
    QStringList lines;
    bool grown;
    std::size_t problems;
  };
  const std::vector<Case> cases{
      {700, "Known sellers", {"Known sellers"}, false, 0},
      {260, "Known sellers", {"Known", "sellers"}, true, 0},
      // Past two lines the second ends in an ellipsis, and the report says what it hid.
      {260, "Known sellers of thin pools", {"Known", "\u2026"}, true, 1},
  };
  for (const Case& c : cases) {
    auto r = rowRule(12.5, Trust::Grade::solid);
    r.name = c.name;
    QWidget list;
    auto* column = new QVBoxLayout(&list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* row = new RuleRow(r, RuleState::trying, 100, RuleColumns::forWidth(c.width), false, nullptr, {}, nullptr);
    column->addWidget(row);
    column->addStretch(1);
    const auto problems = layoutProblems(list, QSizeF(c.width, 200));
    SCOPED_TRACE(c.name + " at " + std::to_string(c.width));
    ASSERT_EQ(problems.size(), c.problems) << (problems.empty() ? "" : problems.front());
    if (c.problems) {
      EXPECT_NE(problems.front().find("elided ElidingLabel"), std::string::npos) << problems.front();
    }
    EXPECT_EQ(row->nameLabel()->text().toStdString(), c.name) << "the whole name is what is read";
    // A shortened second line is told by how it ends.
    const QStringList shown = row->nameLabel()->shownLines();
    ASSERT_EQ(shown.size(), c.lines.size()) << shown.join('|').toStdString();
    EXPECT_EQ(shown.front(), c.lines.front());
    if (c.problems) {
      EXPECT_TRUE(shown.back().endsWith(c.lines.back())) << shown.back().toStdString();
    } else {
      EXPECT_EQ(shown, c.lines) << shown.join('|').toStdString();
    }
    const int usual = static_cast<int>(std::lround(RuleRowChrome::height()));
    // The row's own height (the chrome's static height() is the list's row height).
    EXPECT_EQ(row->geometry().height() > usual, c.grown) << row->geometry().height();
    // The name's own room holds its lines: the row's cells are not centred at one line's height.
    EXPECT_GE(row->nameLabel()->contentsRect().height() + 0.5,
              row->nameLabel()->linesHeight(static_cast<int>(c.lines.size())))
        << row->nameLabel()->height();
  }
}

TEST(GoneRowTests, TooltipTellsTheRecordSoFar) {
  CheckIn c;
  c.rule.id = "x";
  EXPECT_EQ(GoneRow::help(c), "This rule doesn't show up in these trades. Its track record continues.");
  c.trades = 5;
  c.breaks.resize(1);
  EXPECT_EQ(GoneRow::help(c), "4 of 5 followed. This rule didn't trigger in these trades, so its record continues.");
  c.breaks.resize(5);
  EXPECT_EQ(GoneRow::help(c), "0 of 5 followed. This rule didn't trigger in these trades, so its record continues.");
}

TEST(RulesPageGrades, ASectionSaysTheGradeItsRulesShareOnce) {
  // Only rules graded Strong start in the replay, so Test is often Strong throughout: the
  // grade is said once in the section's header instead of on every row.
  const auto strong = rowRule(10, Trust::Grade::solid);
  const auto weak = rowRule(10, Trust::Grade::shaky);
  const auto reminder = rowRule(std::nullopt, std::nullopt);
  using Rules = std::vector<const RuleBook::Rule*>;
  EXPECT_EQ(RulesPage::sharedGrade(Rules{&strong, &strong, &reminder}), Trust::Grade::solid);
  EXPECT_EQ(RulesPage::sharedGrade(Rules{&strong, &weak}), std::nullopt);
  EXPECT_EQ(RulesPage::sharedGrade(Rules{&strong, &reminder}), std::nullopt) << "one graded rule shares nothing";
  EXPECT_EQ(RulesPage::sharedGrade(Rules{}), std::nullopt);
}

TEST(NextRuleBannerTests, ReadyOffersFollowAndWaitingDoesNot) {
  NextRule next;
  next.rule = rowRule(1240.5, Trust::Grade::solid);
  next.line = "Start with this rule. It has the highest lower bound.";
  next.ready = true;
  int opened = 0, followed = 0;
  NextRuleBanner ready(next, [&] { ++opened; }, [&] { ++followed; });
  EXPECT_EQ(ready.titleLabel()->text(), "Next to follow: Price stop");
  ASSERT_NE(ready.amountLabel(), nullptr);
  ASSERT_NE(ready.followButton(), nullptr);
  ready.followButton()->click();
  ready.openButton()->click();
  EXPECT_EQ(followed, 1);
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(ready.toolTip().toStdString(),
            "Start with this rule. It has the highest lower bound. One rule at a time is easier to stick to.");

  next.ready = false;
  next.rule.keeps.reset();
  NextRuleBanner waiting(next, {}, {});
  EXPECT_EQ(waiting.titleLabel()->text(), "Next, after your last rule: Price stop");
  EXPECT_EQ(waiting.followButton(), nullptr);
  EXPECT_EQ(waiting.amountLabel(), nullptr);
}

TEST(NextRuleBannerTests, NarrowItsLinesWrapAndShowTheNameAndTheFiguresWhole) {
  NextRule next;
  next.rule = rowRule(2737, Trust::Grade::solid);
  next.rule.name = "Drift cap";
  next.line = "Stick with Price stop a bit longer: followed on 16 of 23 (80% required).";
  for (const double zoom : {1.0, 1.3}) {
    ASSERT_TRUE(TextZoom::shared().setScale(zoom));
    for (const int width : {700, 280}) {
      // In a column, as the page's list holds it: the banner takes the height its width asks for.
      QWidget column;
      auto* stack = new QVBoxLayout(&column);
      stack->setContentsMargins(0, 0, 0, 0);
      auto* made = new NextRuleBanner(next, {}, {});
      stack->addWidget(made);
      stack->addStretch(1);
      const NextRuleBanner& banner = *made;
      // Narrow, the title and the reason take more lines, and nothing is cut or shortened.
      const auto problems = layoutProblems(column, QSizeF(width, 400));
      EXPECT_TRUE(problems.empty()) << zoom << " " << width << ": " << problems.front();
      EXPECT_EQ(banner.titleLabel()->text().toStdString(), "Next, after your last rule: Drift cap");
      EXPECT_GE(banner.titleLabel()->height(), banner.titleLabel()->heightForWidth(banner.titleLabel()->width()));
      EXPECT_GE(banner.reasonLabel()->height(), banner.reasonLabel()->heightForWidth(banner.reasonLabel()->width()));
      EXPECT_EQ(banner.amountLabel()->text().toStdString(), "\u00B7 +\u2060$2,737");
      // With the room, the title stands on one line, where it broke after its second word.
      if (width == 700) { EXPECT_EQ(banner.titleLabel()->height(), banner.titleLabel()->heightForWidth(100'000)) << zoom; }
    }
  }
  TextZoom::shared().usual();
}

}  // namespace rules_page_tests
}  // namespace
}  // namespace qx::app
