// The command bar on screen: its keys, clicks, the count, the footer's hint and the preview.
#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "App/ModelHarness.h"
#include "Model/Lenses/LensesModel.h"
#include "Model/Navigator.h"
#include "Model/Notes/NotesModel.h"
#include "Model/OwnRules/OwnRulesModel.h"
#include "Model/Positions/PositionsModel.h"
#include "Model/Published.h"
#include "Model/Review/ReviewModel.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Settings/SettingsModel.h"
#include "Model/Wallets/WalletsModel.h"
#include "Model/Week/WeekModel.h"
#include "Model/Workspace.h"
#include "Shell/ModelPages.h"
#include "Theme/Components.h"
#include "Trades/BookSupport.h"
#include "Trades/TripSupport.h"
#include "Workspace/CommandPalette.h"
#include "Workspace/CommandPreview.h"

namespace qx::app {
namespace {
namespace command_palette_tests {  // the file's own names, apart from its folder's in the unity build

using testing_trips::bookOf;
using testing_trips::floorRule;
using testing_trips::trip;
using Page = Workspace::Page;

// The window owns the palettes put on it, and the fixture keeps only a raw pointer to the one in
// use. The window is a member here and the model is in the base class, so the window and its
// palettes are destroyed before the model they refer to.
class CommandPaletteTest : public ModelHarness {
 protected:
  /// An open palette over a window, over a review of two BONK trades and a rule in Test.
  CommandPalette& open() {
    AppModel& m = build();
    a = trip("BONK", kNow - 9000, kNow - 8000, 5);
    // This trade closes at kNow - 6000 and the first at kNow - 8000, so b is the newest BONK
    // trade. The Ctrl+Enter test relies on that order.
    b = trip("BONK", kNow - 7000, kNow - 6000, -2);
    Review r = complete();
    r.trips = {a, b};
    review = std::make_shared<const Review>(r);
    // The id "stop" comes back in the entry id "rule.show.stop" and in the rule's pane. The spec
    // is what makes the rule one that can be followed.
    auto rule = floorRule("stop", {a.id(), b.id()}, 0, RuleSpec{RuleSpec::PriceStop{0.15}});
    rule.name = "Price stop";
    rule.keeps = 4;
    book = std::make_shared<const RuleBook>(bookOf(r.trips, {rule}));
    // The model and the command bar below get the same review and book. If they differed, an entry
    // could name a trade or rule that the model doesn't hold.
    publishedOf(m).review = review;
    publishedOf(m).book = book;
    // Raised by hand because the palette is built directly. The tests read this flag to learn
    // whether the palette closed.
    workspaceOf(m).commanding = true;
    window = std::make_unique<QWidget>();
    window->resize(1200, 800);
    palette = new CommandPalette(workspaceOf(m), rulesOf(m), notesOf(m),
                                 ModelPages(m).commandBar(
                                     review, book, [] {}, [] {}),
                                 window.get());
    window->show();
    // EXPECT and not ASSERT, because a googletest ASSERT needs a function that returns void and
    // this one returns the palette.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    return *palette;
  }
  // Keys go to the text field, where the focus is, and not to the list. They reach whichever
  // palette the member points at, so a test that makes another one must reassign it first.
  void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(palette->field(), k, modifiers);
  }
  // With no row selected this gives "none", so a failed comparison prints a readable word and no
  // null pointer is followed.
  std::string current() const { return palette->selected() ? palette->selected()->id : "none"; }

  RoundTrip a, b;
  std::shared_ptr<const Review> review;
  std::shared_ptr<const RuleBook> book;
  std::unique_ptr<QWidget> window;
  CommandPalette* palette = nullptr;
};

TEST_F(CommandPaletteTest, ArrowsWrapAndModifiedArrowsAndTypingDoNotMove) {
  CommandPalette& p = open();
  EXPECT_TRUE(p.field()->hasFocus());
  EXPECT_EQ(p.currentRow(), 0);
  EXPECT_EQ(current(), "page.Overview");
  // Up on row 0 wraps to the last row, whose index is the number of shown entries less one.
  key(Qt::Key_Up);
  EXPECT_EQ(p.currentRow(), static_cast<int>(p.shown().size()) - 1) << "from the first row to the last";
  key(Qt::Key_Down);
  EXPECT_EQ(p.currentRow(), 0) << "from the last row to the first";
  key(Qt::Key_Down);
  key(Qt::Key_Down);
  EXPECT_EQ(p.currentRow(), 2);
  key(Qt::Key_Down, Qt::ShiftModifier);
  key(Qt::Key_Up, Qt::AltModifier);
  EXPECT_EQ(p.currentRow(), 2);
  // Typing makes the first row current, even when the old one still matches.
  QTest::keyClicks(p.field(), "o");
  EXPECT_EQ(p.currentRow(), 0);
  EXPECT_TRUE(p.preview() != nullptr);
}

TEST_F(CommandPaletteTest, EnterRunsTheCurrentEntryAfterClosing) {
  CommandPalette& p = open();
  AppModel& m = *model;
  // The start of the second word is enough to find the entry. The ASSERT below keeps Return from
  // running some other entry if the matching changes.
  QTest::keyClicks(p.field(), "open pos");
  ASSERT_EQ(current(), "page.Open positions");
  key(Qt::Key_Return);
  EXPECT_FALSE(*workspaceOf(m).commanding);
  EXPECT_EQ(*workspaceOf(m).page, Page::positions());
}

TEST_F(CommandPaletteTest, EnterOnAnEmptyListKeepsThePaletteAndItsText) {
  CommandPalette& p = open();
  // Text that matches no entry leaves no rows, so there is neither a selected entry nor a preview,
  // and callers must expect null from both.
  QTest::keyClicks(p.field(), "zzzz");
  EXPECT_TRUE(p.shown().empty());
  EXPECT_EQ(p.selected(), nullptr);
  EXPECT_EQ(p.preview(), nullptr);
  // Return has nothing to run here and must not close the palette, and Down has no row to wrap to.
  // The typed text stays, so it can be corrected.
  key(Qt::Key_Return);
  key(Qt::Key_Down);
  EXPECT_TRUE(*workspaceOf(*model).commanding);
  EXPECT_EQ(p.field()->text(), "zzzz");
}

TEST_F(CommandPaletteTest, EscapeAndAClickOnTheDimLayerCloseWithoutRunning) {
  CommandPalette& p = open();
  AppModel& m = *model;
  // The text makes an entry other than Overview the likely one to run, so a page that is still
  // Overview afterwards shows that Escape ran nothing.
  QTest::keyClicks(p.field(), "trades");
  key(Qt::Key_Escape);
  EXPECT_FALSE(*workspaceOf(m).commanding);
  EXPECT_EQ(*workspaceOf(m).page, Page::overview());

  // The same palette object is used again: closing only lowered the flag, so raising it is enough
  // for the next click.
  workspaceOf(m).commanding = true;
  // Five pixels in from the left and up from the bottom is a corner of the dim layer, well away
  // from the card.
  QTest::mouseClick(&p, Qt::LeftButton, {}, QPoint(5, p.height() - 5));
  EXPECT_FALSE(*workspaceOf(m).commanding);
  EXPECT_EQ(*workspaceOf(m).page, Page::overview());
  // A click on the card itself closes nothing.
  workspaceOf(m).commanding = true;
  // The event is sent to the palette itself and not to the card, so the palette has to tell from
  // the position that the click lies inside the card.
  QTest::mouseClick(&p, Qt::LeftButton, {}, p.card()->geometry().topLeft() + QPoint(20, 20));
  EXPECT_TRUE(*workspaceOf(m).commanding);
}

TEST_F(CommandPaletteTest, AClickRunsTheRowClickedNotTheCurrentOne) {
  CommandPalette& p = open();
  AppModel& m = *model;
  ASSERT_EQ(current(), "page.Overview");
  // The clicked row has to differ from the current one, row 0, or the test could not tell which of
  // the two ran.
  ASSERT_EQ(p.shown()[3].id, "page.Rules");
  // The rectangle is in the coordinates of the list's viewport, which is why the click goes there.
  // An empty one would mean the row has no place on screen to click.
  const QRect row = p.rowRect(3);
  ASSERT_FALSE(row.isEmpty());
  QTest::mouseClick(p.list()->viewport(), Qt::LeftButton, {}, row.center());
  EXPECT_FALSE(*workspaceOf(m).commanding);
  EXPECT_EQ(*workspaceOf(m).page, Page::rules());
}

TEST_F(CommandPaletteTest, CtrlEnterFollowsTheRuleOrOpensTheNewestTrade) {
  CommandPalette& p = open();
  AppModel& m = *model;
  QTest::keyClicks(p.field(), "price stop");
  ASSERT_EQ(current(), "rule.show.stop");
  EXPECT_EQ(p.hint(), "Follow");
  EXPECT_TRUE(p.hintLabel()->isVisibleTo(&p));
  // Ctrl+Enter runs the second action, the one the hint names, in place of the entry's usual one.
  // Here it follows the rule and also closes the palette.
  key(Qt::Key_Return, Qt::ControlModifier);
  EXPECT_FALSE(*workspaceOf(m).commanding);
  EXPECT_EQ(rulesOf(m).state(book->rules[0]), RuleState::following);

  // A token: its newest trade, on the trades page searched for the token.
  workspaceOf(m).commanding = true;
  auto* again = new CommandPalette(workspaceOf(m), rulesOf(m), notesOf(m),
                                   ModelPages(m).commandBar(
                                       review, book, [] {}, [] {}),
                                   window.get());
  // From here key() and current() must speak to the new palette, not to the one that has just
  // closed.
  palette = again;
  // A child widget added to a window that is already visible stays hidden until it is shown
  // explicitly.
  again->show();
  QTest::keyClicks(again->field(), "bonk");
  ASSERT_EQ(current(), "token.BONK");
  EXPECT_EQ(again->hint(), "Newest Trade");
  key(Qt::Key_Return, Qt::ControlModifier);
  EXPECT_FALSE(*workspaceOf(m).commanding);
  EXPECT_EQ(*workspaceOf(m).page, Page::trades());
  EXPECT_EQ(*workspaceOf(m).text, "BONK");
  // The pane holds b, which closed 2000 seconds after a.
  EXPECT_EQ(*workspaceOf(m).pane, Workspace::Pane::trade(b.id()));

  // Neither: the key does nothing and the palette stays.
  workspaceOf(m).commanding = true;
  auto* third = new CommandPalette(workspaceOf(m), rulesOf(m), notesOf(m),
                                   ModelPages(m).commandBar(
                                       review, book, [] {}, [] {}),
                                   window.get());
  palette = third;
  third->show();
  QTest::keyClicks(third->field(), "read again");
  ASSERT_EQ(current(), "read");
  // An entry without a second action has no hint at all, not an empty one, and its label is
  // hidden.
  EXPECT_FALSE(third->hint().has_value());
  EXPECT_FALSE(third->hintLabel()->isVisibleTo(third));
  key(Qt::Key_Return, Qt::ControlModifier);
  EXPECT_TRUE(*workspaceOf(m).commanding);
}

TEST_F(CommandPaletteTest, TheCountShowsForTextButNotForSpaces) {
  CommandPalette& p = open();
  EXPECT_FALSE(p.countLabel()->isVisibleTo(&p));
  // Spaces alone count as no text, so the field isn't empty and still no count appears.
  QTest::keyClicks(p.field(), "   ");
  EXPECT_FALSE(p.countLabel()->isVisibleTo(&p));
  // Replaces the whole text, where more key clicks would have added to the three spaces.
  p.setText("price stop");
  EXPECT_TRUE(p.countLabel()->isVisibleTo(&p));
  EXPECT_EQ(p.countLabel()->text().toStdString(),
            std::to_string(p.shown().size()) + (p.shown().size() == 1 ? " result" : " results"));
  // Narrows the list to one entry, which pins the singular "1 result" whatever the number was
  // above.
  p.setText("open positions");
  EXPECT_EQ(p.countLabel()->text(), "1 result");
}

TEST_F(CommandPaletteTest, PreviewButtonsCloseThenAct) {
  CommandPalette& p = open();
  AppModel& m = *model;
  p.setText("price stop");
  ASSERT_EQ(current(), "rule.show.stop");
  QAbstractButton* follow = nullptr;
  QAbstractButton* openRule = nullptr;
  // The buttons are found by their words, so changing a label in the preview fails the ASSERTs
  // below and not a null click.
  for (auto* button : p.preview()->findChildren<QAbstractButton*>()) {
    if (button->text() == "Follow") follow = button;
    if (button->text() == "Open") openRule = button;
  }
  ASSERT_NE(follow, nullptr);
  ASSERT_NE(openRule, nullptr);
  // Open must lower the flag and also lead to the rules page with this rule in the pane.
  QTest::mouseClick(openRule, Qt::LeftButton);
  EXPECT_FALSE(*workspaceOf(m).commanding);
  EXPECT_EQ(*workspaceOf(m).page, Page::rules());
  EXPECT_EQ(*workspaceOf(m).pane, Workspace::Pane::rule("stop"));
}

// An amount of -0.004 rounds to zero cents, so loss colour would mark a figure that reads as
// nothing. At -0.006 it rounds to a whole cent and counts as a loss.
TEST(CommandPreviewLooks, KeepsTurnLossColouredOnlyBelowHalfACent) {
  EXPECT_EQ(CommandPreview::keepsColor(-0.004), PaletteColor::accent);
  EXPECT_EQ(CommandPreview::keepsColor(-0.006), PaletteColor::loss);
  EXPECT_EQ(CommandPreview::keepsColor(0), PaletteColor::accent);
}

}  // namespace command_palette_tests
}  // namespace
}  // namespace qx::app
