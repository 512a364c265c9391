/*
 * Checks a control with the segments Off, Test and Follow: its words and looks, how the segments
 * share the width, and what clicks, hovers, tooltips and screen readers get from it. Rules that
 * need no widget are checked through static functions; the rest build a control and send it Qt
 * events or go through Qt's accessibility interface. The control hands a chosen state to a
 * callback without changing its own, so the fixture records those calls in two lists that the
 * tests compare.
 */
#include <QAccessible>
#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QToolTip>

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "App/Shots.h"
#include "Theme/RuleStateControl.h"
#include "Theme/Theme.h"

namespace qx::app {
namespace {
namespace rule_state_control_tests {  // the file's own names, apart from its folder's in the unity build

using Look = RuleStateControl::SegmentLook;

// The callbacks capture the fixture, which outlives the controls because each test holds them as
// locals.
class RuleStateControlTests : public testing::Test {
 protected:
  void TearDown() override {
    TextZoom::shared().usual();
    Theme::shared().apply(Appearance::light);
  }

  // A control at its natural width that records what it hands on.
  std::unique_ptr<RuleStateControl> control(RuleState state, bool canFollow, bool fill = false,
                                            RuleStateControl::Preview preview = {}) {
    // One callback records the states handed on, the other the hovers. The preview may be empty,
    // in which case no segment has a sentence of its own.
    auto made = std::make_unique<RuleStateControl>(
        "Skip tokens younger than 2 hours", state, canFollow, [this](RuleState s) { sets.push_back(s); }, fill,
        std::move(preview), [this](RuleState s, bool in) { hovers.emplace_back(s, in); });
    // No layout sizes the control, so it is given a size here; the tests ask for segment positions
    // straight afterwards.
    made->resize(fill ? 420 : made->sizeHint().width(), made->sizeHint().height());
    return made;
  }

  // Qt wants both the button that caused the event and the buttons held down after it. A release
  // therefore names the left button but holds none, and a move names and holds none, which makes
  // it a plain hover.
  static void mouse(QWidget& widget, QEvent::Type type, QPointF at) {
    QMouseEvent event(type, at, widget.mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    // The event is handled before this returns, so a test can read the lists on its next line.
    QApplication::sendEvent(&widget, &event);
  }
  static void clickAt(QWidget& widget, QPointF at) {
    mouse(widget, QEvent::MouseButtonPress, at);
    mouse(widget, QEvent::MouseButtonRelease, at);
  }

  // Each state handed on, in order, repeats included.
  std::vector<RuleState> sets;
  // True marks the pointer entering a segment, false its leaving.
  std::vector<std::pair<RuleState, bool>> hovers;
};

// Only Follow's help depends on whether the rule can be followed; the other two read the same
// either way.
TEST_F(RuleStateControlTests, StateWordsAndHelpPerSegment) {
  EXPECT_EQ(RuleStateControl::title(RuleState::off), "Off");
  EXPECT_EQ(RuleStateControl::title(RuleState::trying), "Test");
  EXPECT_EQ(RuleStateControl::title(RuleState::following), "Follow");
  for (bool canFollow : {true, false}) {
    EXPECT_EQ(RuleStateControl::help(RuleState::off, canFollow), "Remove from replay");
    EXPECT_EQ(RuleStateControl::help(RuleState::trying, canFollow), "Add it to the replay to see its result");
  }
  EXPECT_EQ(RuleStateControl::help(RuleState::following, true),
            "Follow at today's threshold. Vornacle checks each new trade against it and shows status in the tray.");
  EXPECT_EQ(RuleStateControl::help(RuleState::following, false), "You can't follow this rule because it has no threshold.");
}

TEST_F(RuleStateControlTests, SegmentLooks) {
  struct Case {
    RuleState segment, state;
    bool canFollow, active;
    Look look;
  };
  // Selection brings semibold text and, in an active window, the accent ink. Follow's dot is muted
  // until it is selected, while Test's is not. In an inactive window the selected word stays
  // semibold although it loses its accent.
  const Case cases[] = {
      // selected, enabled, opacity, text, semibold, dotMuted, background, shadow
      {RuleState::off, RuleState::off, true, true, {true, true, 1, PaletteColor::accentInk, true, false, 1, 0.10}},
      {RuleState::trying, RuleState::off, true, true, {false, true, 1, PaletteColor::body, false, false, 1, 0.10}},
      {RuleState::following, RuleState::off, true, true, {false, true, 1, PaletteColor::body, false, true, 1, 0.10}},
      {RuleState::following, RuleState::following, true, true, {true, true, 1, PaletteColor::accentInk, true, false, 1, 0.10}},
      // An inactive window: body text, every dot muted, a fainter selection.
      {RuleState::trying, RuleState::trying, true, false, {true, true, 1, PaletteColor::body, true, true, 0.65, 0.04}},
      // Without a threshold only Follow is disabled, dimmed to 45%.
      {RuleState::following, RuleState::off, false, true, {false, false, 0.45, PaletteColor::body, false, true, 1, 0.10}},
      {RuleState::off, RuleState::off, false, true, {true, true, 1, PaletteColor::accentInk, true, false, 1, 0.10}},
      {RuleState::trying, RuleState::off, false, true, {false, true, 1, PaletteColor::body, false, false, 1, 0.10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(RuleStateControl::title(c.segment) + " of " + RuleStateControl::title(c.state));
    EXPECT_EQ(RuleStateControl::segmentLook(c.segment, c.state, c.canFollow, c.active), c.look);
  }
}

// The geometry is worked out from plain numbers: the natural widths, the segment height, whether
// to fill, and the width on offer.
TEST_F(RuleStateControlTests, SegmentsLieSideBySideInsideTheTrack) {
  const std::array<double, 3> natural = {60, 70, 80};
  const auto fixed = RuleStateControl::geometry(natural, 28, false, 999);
  // Without filling, the offered 999 is ignored: 60 + 70 + 80 plus an inset of 2 on both sides
  // gives 214, and 28 + 4 gives the height of 32.
  EXPECT_EQ(fixed.track, QRectF(0, 0, 214, 32));
  EXPECT_EQ(fixed.segments[0], QRectF(2, 2, 60, 28));
  EXPECT_EQ(fixed.segments[1], QRectF(62, 2, 70, 28));
  EXPECT_EQ(fixed.segments[2], QRectF(132, 2, 80, 28));
  // Filling, the segments share the offered width evenly.
  const auto filled = RuleStateControl::geometry(natural, 28, true, 304);
  // Of the 304 offered, the insets take 4, and the remaining 300 split into three segments of 100.
  EXPECT_EQ(filled.track, QRectF(0, 0, 304, 32));
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(filled.segments[i], QRectF(2 + 100.0 * i, 2, 100, 28));
  // A segment wider than its share keeps its width; the others share the rest.
  const auto uneven = RuleStateControl::geometry({60, 70, 120}, 28, true, 304);
  // The even share would be 100, but the third segment needs 120. That leaves 180 for the other
  // two, 90 each, which covers their 60 and 70.
  EXPECT_EQ(uneven.segments[0], QRectF(2, 2, 90, 28));
  EXPECT_EQ(uneven.segments[1], QRectF(92, 2, 90, 28));
  EXPECT_EQ(uneven.segments[2], QRectF(182, 2, 120, 28));
  // Narrower than the segments ask: even shares again (the words then stand alone).
  const auto narrow = RuleStateControl::geometry({60, 70, 120}, 28, true, 154);
  // The segments ask for 250 in all and only 150 is left inside the insets, so the wide one loses
  // its claim and each gets 50.
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(narrow.segments[i].width(), 50);
  // Too narrow a width never gives a negative segment.
  const auto squeezed = RuleStateControl::geometry(natural, 28, true, -10);
  // An offer of -10 less the insets is below zero, so the shares have to be held at zero or more.
  for (const QRectF& segment : squeezed.segments) EXPECT_GE(segment.width(), 0);
}

// A click on the segment already selected is handed on as well; the owner decides whether it means
// anything.
TEST_F(RuleStateControlTests, ClicksHandOnTheSegmentsStateAlsoWhenSelected) {
  auto made = control(RuleState::trying, true);
  for (RuleState state : RuleStateControl::kStates) ASSERT_TRUE(made->isSegmentEnabled(state));
  clickAt(*made, made->segmentRect(RuleState::trying).center());
  EXPECT_EQ(sets, std::vector<RuleState>{RuleState::trying});
  clickAt(*made, made->segmentRect(RuleState::following).center());
  clickAt(*made, made->segmentRect(RuleState::off).center());
  EXPECT_EQ(sets, (std::vector<RuleState>{RuleState::trying, RuleState::following, RuleState::off}));
  // The control keeps no state: the selection moves only when the owner says so.
  EXPECT_EQ(made->state(), RuleState::trying);
  // A press on one segment and a release on another is no click; nor is a click on the inset.
  mouse(*made, QEvent::MouseButtonPress, made->segmentRect(RuleState::off).center());
  // Press and release must fall in the same segment, so a user can still slide off to cancel.
  mouse(*made, QEvent::MouseButtonRelease, made->segmentRect(RuleState::trying).center());
  // The first segment begins 2 points in from the corner, so this point lies on the track but in
  // no segment.
  clickAt(*made, QPointF(0.5, 0.5));
  // Still the three real clicks from above.
  EXPECT_EQ(sets.size(), 3u);
}

// Disabling Follow stops the choice, not the explanation: hovers and tooltips keep working so the
// user can learn why.
TEST_F(RuleStateControlTests, DisabledFollowIgnoresClicksButExplainsAndReportsHover) {
  auto made = control(RuleState::off, false);
  made->show();
  EXPECT_FALSE(made->isSegmentEnabled(RuleState::following));
  const QPointF follow = made->segmentRect(RuleState::following).center();
  clickAt(*made, follow);
  // The direct call has to obey the same rule as the mouse.
  made->click(RuleState::following);
  EXPECT_TRUE(sets.empty());
  clickAt(*made, made->segmentRect(RuleState::trying).center());
  EXPECT_EQ(sets, std::vector<RuleState>{RuleState::trying});

  mouse(*made, QEvent::MouseMove, follow);
  mouse(*made, QEvent::MouseMove, follow + QPointF(1, 0));  // within the segment: no new report
  // Crossing to another segment reports leaving the old one before entering the new one, so the
  // owner never sees two hovered at once.
  mouse(*made, QEvent::MouseMove, made->segmentRect(RuleState::trying).center());
  QEvent leave(QEvent::Leave);
  // Leaving the control closes the last hover; without it the owner would go on treating Test as
  // hovered.
  QApplication::sendEvent(made.get(), &leave);
  EXPECT_EQ(hovers, (std::vector<std::pair<RuleState, bool>>{
                        {RuleState::following, true}, {RuleState::following, false}, {RuleState::trying, true}, {RuleState::trying, false}}));

  EXPECT_EQ(made->toolTipText(RuleState::following), "You can't follow this rule because it has no threshold.");
  QHelpEvent help(QEvent::ToolTip, follow.toPoint(), made->mapToGlobal(follow.toPoint()));
  QApplication::sendEvent(made.get(), &help);
  EXPECT_EQ(QToolTip::text(), QStringLiteral("You can't follow this rule because it has no threshold."));
  // The tooltip is shared by the whole application, so it is hidden before another test reads its
  // text.
  QToolTip::hideText();
}

TEST_F(RuleStateControlTests, PreviewSentencesFollowTheHelp) {
  // Declared before the control because the preview refers to it for as long as the control lives.
  // The angle brackets are there to show whether the text is taken as markup.
  const std::map<RuleState, std::string> sentences = {{RuleState::trying, "Keeps $1,240 <more> in the replay."}};
  auto made = control(RuleState::off, true, false, [&](RuleState s) -> std::optional<std::string> {
    const auto found = sentences.find(s);
    // No value means the state has no sentence, and its tooltip is then the help alone.
    return found == sentences.end() ? std::nullopt : std::optional(found->second);
  });
  // The tooltip joins help and sentence with a space, while the hint holds the sentence alone.
  EXPECT_EQ(made->toolTipText(RuleState::trying), "Add it to the replay to see its result Keeps $1,240 <more> in the replay.");
  EXPECT_EQ(made->hint(RuleState::trying), "Keeps $1,240 <more> in the replay.");
  EXPECT_EQ(made->toolTipText(RuleState::off), "Remove from replay");
  EXPECT_EQ(made->hint(RuleState::off), "");
  // An outside sentence shows as written, never as markup.
  made->show();
  const QPoint at = made->segmentRect(RuleState::trying).center().toPoint();
  QHelpEvent help(QEvent::ToolTip, at, made->mapToGlobal(at));
  QApplication::sendEvent(made.get(), &help);
  // The tooltip holds the brackets escaped, so Qt shows them as characters instead of reading a
  // tag.
  EXPECT_TRUE(QToolTip::text().contains(QStringLiteral("&lt;more&gt;")));
  QToolTip::hideText();

  // With no preview given, the control must not try to call one.
  auto bare = control(RuleState::off, true);
  for (RuleState state : RuleStateControl::kStates) {
    EXPECT_EQ(bare->toolTipText(state), RuleStateControl::help(state, true));
    EXPECT_EQ(bare->hint(state), "");
  }
}

TEST_F(RuleStateControlTests, AssistiveTechnologiesReadOneButtonPerSegment) {
  // Test is selected and Follow cannot be followed, so the loop below expects the selected flag at
  // index 1 and the disabled flag at index 2.
  auto made = control(RuleState::trying, false, false, [](RuleState s) -> std::optional<std::string> {
    if (s == RuleState::off) return "Drops it from the replay.";
    return std::nullopt;
  });
  made->show();
  // Qt's accessibility cache owns this interface, so the test does not delete it.
  QAccessibleInterface* group = QAccessible::queryAccessibleInterface(made.get());
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->text(QAccessible::Name), QStringLiteral("Skip tokens younger than 2 hours"));
  ASSERT_EQ(group->childCount(), 3);
  const QString words[] = {"Off", "Test", "Follow"};
  for (int i = 0; i < 3; ++i) {
    QAccessibleInterface* segment = group->child(i);
    ASSERT_NE(segment, nullptr);
    EXPECT_EQ(segment->role(), QAccessible::Button);
    EXPECT_EQ(segment->text(QAccessible::Name), words[i]);
    EXPECT_EQ(segment->state().selected, i == 1);
    EXPECT_EQ(segment->state().disabled, i == 2);
    // The index must lead back to the same child, or a screen reader could lose its place among
    // the segments.
    EXPECT_EQ(group->indexOfChild(segment), i);
  }
  // The description carries the preview sentence and is empty for a segment without one.
  EXPECT_EQ(group->child(0)->text(QAccessible::Description), QStringLiteral("Drops it from the replay."));
  EXPECT_EQ(group->child(1)->text(QAccessible::Description), QString());
  // Pressing a segment acts as a click; the disabled Follow offers no press.
  group->child(1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(sets, std::vector<RuleState>{RuleState::trying});
  EXPECT_TRUE(group->child(2)->actionInterface()->actionNames().isEmpty());
  // A client may ask for the press without looking at the list of actions first, so the request
  // itself must do nothing here.
  group->child(2)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(sets.size(), 1u);
}

TEST_F(RuleStateControlTests, ASegmentTheAccessibilityCacheDeletedFirstIsNotTouchedAgain) {
  // At exit the cache deletes its interfaces in no set order: a segment may go before the
  // control that made it, and the control (still alive) goes after.
  auto made = control(RuleState::off, true);
  QAccessibleInterface* group = QAccessible::queryAccessibleInterface(made.get());
  ASSERT_NE(group, nullptr);
  // Removes the first segment ahead of its group, so deleting the group next must skip that child
  // and still delete the other two.
  QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(group->child(0)));
  QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(group));
  // The control goes last, when its interfaces are already gone.
  made.reset();
  // The others were deleted with the control's interface, not left registered.
  auto again = control(RuleState::trying, true);
  // A new control must get working interfaces of its own, with nothing left over from the deleted
  // ones.
  QAccessibleInterface* fresh = QAccessible::queryAccessibleInterface(again.get());
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->child(1)->text(QAccessible::Name), QStringLiteral("Test"));
}

// Whether a dot is shown depends on the segment's present width, so the answer changes with a
// resize alone.
TEST_F(RuleStateControlTests, NarrowSegmentsDropTheirDots) {
  auto wide = control(RuleState::off, true, true);
  wide->resize(420, wide->height());
  for (RuleState state : RuleStateControl::kStates) EXPECT_TRUE(wide->showsDot(state));
  wide->resize(wide->minimumSizeHint().width(), wide->height());
  // Follow is the longest of the three words, so it has the least room left beside it.
  EXPECT_FALSE(wide->showsDot(RuleState::following));
  // The natural width always has room for the dots, at every text size.
  TextZoom::shared().setScale(1.5);
  // Made after the zoom is set, so its natural size is worked out at 1.5.
  auto natural = control(RuleState::off, true);
  for (RuleState state : RuleStateControl::kStates) EXPECT_TRUE(natural->showsDot(state));
  EXPECT_EQ(natural->sizeHint().height(), 42 + 4);  // zoomed(28) at 1.5, inset 2 above and below
}

TEST_F(RuleStateControlTests, DrawsTheSelectionAndDimsUnavailableFollow) {
  struct Shot {
    const char* name;
    Appearance appearance;
    double zoom;
    RuleState state;
    bool canFollow;
    bool fill;
  };
  // The shots mix themes, zooms, fill and each selected state, including an unavailable Follow
  // both filled and at natural width.
  const Shot shots[] = {
      {"rule-state-light", Appearance::light, 1.0, RuleState::trying, true, false},
      {"rule-state-dark", Appearance::dark, 1.0, RuleState::following, true, false},
      {"rule-state-no-threshold", Appearance::light, 1.0, RuleState::off, false, true},
      {"rule-state-zoom-1.3", Appearance::light, 1.3, RuleState::following, true, true},
      {"rule-state-zoom-1.3-dark", Appearance::dark, 1.3, RuleState::off, false, false},
  };
  for (const Shot& s : shots) {
    SCOPED_TRACE(s.name);
    // Theme and zoom come before the control is built and before the colours are read, since both
    // depend on them.
    Theme::shared().apply(s.appearance);
    TextZoom::shared().setScale(s.zoom);
    auto made = control(s.state, s.canFollow, s.fill);
    const QImage image = shots::draw(*made, QString::fromUtf8(s.name));
    // Drawing back 3 points on each side keeps the segment's edges out of the counts.
    const QRect selected = made->segmentRect(s.state).toAlignedRect().adjusted(3, 3, -3, -3);
    // Picks a segment that is not selected, and never Follow, so the dimmed one is not what gets
    // measured.
    const QRect other = made->segmentRect(s.state == RuleState::off ? RuleState::trying : RuleState::off)
                            .toAlignedRect().adjusted(3, 3, -3, -3);
    // The raised fill lies only behind the selected segment; the well shows elsewhere.
    const QColor raised = Theme::color(PaletteColor::raised);
    // The word and its dot cover part of the segment, so more than half raised is enough to show
    // the fill is there.
    EXPECT_GT(shots::count(image, raised, selected), selected.width() * selected.height() / 2);
    EXPECT_LT(shots::count(image, raised, other), other.width() * other.height() / 4);
    // The selected word is drawn in the accent ink.
    EXPECT_GT(shots::count(image, Theme::color(PaletteColor::accentInk), selected), 0);
  }
}

}  // namespace rule_state_control_tests
}  // namespace
}  // namespace qx::app
