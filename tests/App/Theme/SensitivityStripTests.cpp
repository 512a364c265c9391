/*
 * Checks how a strip of bars, one per candidate value of a rule, is computed, worded, clicked and
 * drawn. Most tests call the static functions with plain numbers: `layout` turns points and a
 * width into columns, and `placeLabels` then settles the label positions on those same columns.
 * The later tests build the widget, size and show it, and compare its buttons, help tags and
 * pixels with the same columns. Text size and theme are process-wide state, so tests that change
 * them rely on the fixture to put them back.
 */
#include <QAccessible>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QToolTip>

#include <gtest/gtest.h>

#include <vector>

#include "App/LayoutProblems.h"
#include "Theme/SensitivityStrip.h"
#include "App/Shots.h"
#include "Theme/Theme.h"

namespace qx::app {
namespace {
namespace sensitivity_strip_tests {  // the file's own names, apart from its folder's in the unity build

using Point = Sensitivity::Point;
using Look = SensitivityStrip::Look;

// U+2060 is the word joiner: it has no width and forbids a line break, so a sign cannot be parted
// from its amount. Expected texts must include it to match.
const std::string kPlus = "+\u2060";
// This is the minus sign U+2212, not the ASCII hyphen; the two look alike in a failure message but
// do not compare equal.
const std::string kMinus = "\u2212\u2060";

class SensitivityStripTests : public testing::Test {
 protected:
  // Runs after each test of this fixture, even one ended early by a failed ASSERT, so a zoom or
  // dark theme set there cannot leak into the next test.
  void TearDown() override {
    TextZoom::shared().usual();
    Theme::shared().apply(Appearance::light);
  }
};

// Five settings of a loss limit, the rule's own in the middle.
Sensitivity fiveSettings() {
  // Each point is a label, an amount and a flag for the rule's own value, which is false when left
  // out. The best amount, 64, sets the bar scale, and the last point is a loss, so both kinds of
  // bar occur.
  return {{{"$40", 12.5}, {"$45", 30}, {"$50", 64, true}, {"$55", 48}, {"$60", -7.25}}, true, ""};
}

std::vector<double> barHeights(const std::vector<SensitivityStrip::Column>& columns) {
  std::vector<double> heights;
  for (const auto& column : columns) heights.push_back(column.bar.height());
  return heights;
}

TEST_F(SensitivityStripTests, BarsScaleToTheBestPointAndStubsStandForNothingKept) {
  // The heights follow from amount / top × 54, where top is the largest amount but at least 0.01,
  // and no bar is lower than 2. For example 50 of 100 gives 27, while 1 of 1000 would give 0.054
  // and so becomes 2. The not-a-number point must neither become the top nor spoil its neighbour's
  // height.
  const struct {
    const char* name;
    std::vector<Point> points;
    std::vector<double> heights;
  } cases[] = {
      {"mixed", {{"a", 100}, {"b", 50}, {"c", -20}}, {54, 27, 2}},
      {"all at or below zero", {{"a", 0}, {"b", -5}, {"c", -0.001}}, {2, 2, 2}},
      {"one cent is the least top", {{"a", 0.005}, {"b", 0.01}}, {27, 54}},
      {"a sliver is a stub", {{"a", 1000}, {"b", 1}}, {54, 2}},
      {"not a number keeps a stub", {{"a", std::nan("")}, {"b", 10}}, {2, 54}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The numbers are, in order, bar width, height of the bar area, label height and strip width.
    // Only the bar area's 54 matters to the heights checked here.
    const auto columns = SensitivityStrip::layout({c.points, false, ""}, std::nullopt, 26, 54, 14, 200);
    EXPECT_EQ(barHeights(columns), c.heights);
    // Every bar stands on the base line.
    for (const auto& column : columns) EXPECT_DOUBLE_EQ(column.bar.bottom(), 54);
  }
  // The floor holds with no points too, so the scale is never zero.
  EXPECT_EQ(SensitivityStrip::scaleTop({}), 0.01);
  EXPECT_DOUBLE_EQ(SensitivityStrip::layout(fiveSettings(), std::nullopt, 26, 54, 14, 300)[0].bar.height(), 54 * 12.5 / 64);
}

TEST_F(SensitivityStripTests, ColumnsSpreadFromEdgeToEdge) {
  // Each column starts one bar and one space after the previous one: 26 + 50 = 76.
  const auto five = SensitivityStrip::layout(fiveSettings(), std::nullopt, 26, 54, 14, 330);
  ASSERT_EQ(five.size(), 5u);
  // 330 − 5 × 26 = 200 left for four equal spaces.
  for (std::size_t i = 0; i < five.size(); ++i) EXPECT_DOUBLE_EQ(five[i].area.left(), static_cast<double>(i) * 76);
  // The last column starts at 4 × 76 = 304 and ends at 304 + 26 = 330, exactly the strip's width.
  EXPECT_DOUBLE_EQ(five.back().area.right(), 330);
  EXPECT_EQ(five.front().labelAlignment, Qt::AlignLeft);
  EXPECT_EQ(five.back().labelAlignment, Qt::AlignRight);
  EXPECT_EQ(five[2].labelAlignment, Qt::AlignHCenter);
  // A column's area covers the bars, a gap of 5 and the label, 73 in all; the label box therefore
  // starts at 54 + 5 = 59.
  EXPECT_DOUBLE_EQ(five[0].area.height(), 54 + 5 + 14);
  EXPECT_DOUBLE_EQ(five[0].labelBox.top(), 59);

  // Narrower than the bars: the spaces shrink to nothing, never below.
  const auto tight = SensitivityStrip::layout(fiveSettings(), std::nullopt, 26, 54, 14, 50);
  // Five bars need 130, so an even split would give (50 − 130) / 4 = −20 per space and overlapping
  // columns. With the space held at 0 the second column starts right after the first.
  EXPECT_DOUBLE_EQ(tight[1].area.left(), 26);

  // One point: at the leading edge, its label leading.
  const auto one = SensitivityStrip::layout({{{"$50", 10, true}}, false, ""}, std::nullopt, 26, 54, 14, 300);
  // A single column has no spaces to divide the spare width by, so it is a case of its own.
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].area.left(), 0);
  EXPECT_EQ(one[0].labelAlignment, Qt::AlignLeft);
  EXPECT_TRUE(one[0].labelShown);

  EXPECT_TRUE(SensitivityStrip::layout({}, std::nullopt, 26, 54, 14, 300).empty());
}

TEST_F(SensitivityStripTests, LooksAndLabelsFollowTheFittedAndThePickedPoint) {
  // Labels are wanted for both ends, the rule's own value and the picked one. Being the rule's own
  // value outranks being picked, and a picked label that matches no point changes nothing.
  const struct {
    const char* name;
    std::optional<std::string> picked;
    std::vector<Look> looks;
    std::vector<bool> labels;
  } cases[] = {
      {"nothing picked", std::nullopt,
       {Look::plain, Look::plain, Look::fitted, Look::plain, Look::plain}, {true, false, true, false, true}},
      {"a middle point", "$45",
       {Look::plain, Look::tried, Look::fitted, Look::plain, Look::plain}, {true, true, true, false, true}},
      {"the fitted point keeps its look", "$50",
       {Look::plain, Look::plain, Look::fitted, Look::plain, Look::plain}, {true, false, true, false, true}},
      {"a label of no point", "$70",
       {Look::plain, Look::plain, Look::fitted, Look::plain, Look::plain}, {true, false, true, false, true}},
      {"the last point", "$60",
       {Look::plain, Look::plain, Look::fitted, Look::plain, Look::tried}, {true, false, true, false, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Look> looks;
    std::vector<bool> labels;
    for (const auto& column : SensitivityStrip::layout(fiveSettings(), c.picked, 26, 54, 14, 300)) {
      looks.push_back(column.look);
      labels.push_back(column.labelShown);
    }
    EXPECT_EQ(looks, c.looks);
    EXPECT_EQ(labels, c.labels);
  }
  EXPECT_EQ(SensitivityStrip::barFill(Look::fitted), Theme::color(PaletteColor::accent));
  EXPECT_EQ(SensitivityStrip::barFill(Look::tried), Theme::color(PaletteColor::accent, 0.55));
  EXPECT_EQ(SensitivityStrip::barFill(Look::plain), Theme::color(PaletteColor::muted, 0.35));
  EXPECT_EQ(SensitivityStrip::labelColor(Look::tried), PaletteColor::accentInk);
  EXPECT_EQ(SensitivityStrip::labelColor(Look::plain), PaletteColor::muted);
}

TEST_F(SensitivityStripTests, LabelsMakeRoomForEachOtherOrGiveWay) {
  // Four values of a rule whose own value is the second: its label, centred under its bar,
  // would run into the first one's.
  const Sensitivity drift{{{"drift 0.8, 25%", 10}, {"drift 1.0, 25%", 40, true}, {"drift 1.5, 25%", 30},
                           {"drift 2.0, 25%", 20}},
                          true, ""};
  // Fixed widths stand in for measured text, so the expected positions do not depend on the fonts
  // of the machine.
  const std::vector<double> widths(4, 85);
  struct Case {
    const char* what;
    std::optional<std::string> picked;
    double width;
    std::vector<bool> shown;
    // Left empty, the exact positions are not compared, and only the general rules on range, bar
    // and spacing are checked.
    std::vector<double> lefts;  // of the shown labels
  };
  // At 300 the own label, centred, would start at 91⅓ + 13 − 42.5 ≈ 61.8, inside the first label's
  // 0 to 85, hence the move to 91⅓. At 150 two labels of 85 cannot fit, so just the own value
  // keeps its label. With a tried value at 300, the two centred labels would span about 61.8 to
  // 146.8 and 153.2 to 238.2, which leaves no room for the ends at 0 to 85 and 214 to 299.
  const std::vector<Case> cases = {
      // 300 − 4 × 26 = 196 for three spaces: bars at 0, 91⅓, 182⅔, 274.
      // The last label ends a point short of the edge: it is drawn a point wider than its text.
      {"the own value moves to its bar's leading edge", std::nullopt, 300, {true, true, false, true}, {0, 91 + 1.0 / 3, 214}},
      // 600 − 104 = 496 for three spaces: the own value's bar at 191⅓, its label centred.
      {"wide: every label in its own place", std::nullopt, 600, {true, true, false, true}, {0, 204 + 1.0 / 3 - 42.5, 514}},
      {"too narrow for more than the own value", std::nullopt, 150, {false, true, false, false}, {}},
      {"the value tried comes before the ends", "drift 1.5, 25%", 300, {false, true, true, false}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto columns = SensitivityStrip::layout(drift, c.picked, 26, 54, 14, c.width);
    // Works on the columns in place and needs `layout` first: that marks the labels wanted, and
    // this step gives them a left edge or clears `labelShown` where there is no room.
    SensitivityStrip::placeLabels(columns, widths, c.width);
    std::vector<bool> shown;
    std::vector<std::pair<double, double>> spans;
    for (const auto& column : columns) {
      shown.push_back(column.labelShown);
      if (!column.labelShown) continue;
      spans.emplace_back(column.labelLeft, column.labelLeft + 85);
      // Inside the strip, and under (or beside) its own bar.
      EXPECT_GE(column.labelLeft, 0);
      EXPECT_LE(column.labelLeft + 85, c.width);
      // The label's span must touch its bar's span; a label pushed clear of its bar would seem to
      // belong to another column.
      EXPECT_TRUE(column.labelLeft <= column.bar.right() && column.labelLeft + 85 >= column.bar.left());
    }
    EXPECT_EQ(shown, c.shown);
    // Starting at 1 compares each label with the one before it, and skips the loop when fewer than
    // two are shown.
    for (std::size_t i = 1; i < spans.size(); ++i)
      EXPECT_GE(spans[i].first, spans[i - 1].second + SensitivityStrip::kLabelSpacing) << "labels " << i - 1 << " and " << i;
    if (!c.lefts.empty()) {
      std::vector<double> lefts;
      for (const auto& span : spans) lefts.push_back(span.first);
      // Stops the test before the loop below could index past the shorter list.
      ASSERT_EQ(lefts.size(), c.lefts.size());
      // The tolerance is for the positions in thirds, which are written rounded.
      for (std::size_t i = 0; i < lefts.size(); ++i) EXPECT_NEAR(lefts[i], c.lefts[i], 0.01) << i;
    }
  }
  // The column buttons lie within the strip whatever its width and number of columns.
  for (std::size_t count = 3; count <= 7; ++count) {
    Sensitivity values;
    for (std::size_t i = 0; i < count; ++i) values.points.push_back({"v" + std::to_string(i), 10.0 * static_cast<double>(i), i == 1});
    SensitivityStrip strip(values, std::nullopt, [](const Point&) {}, 26, 54);
    // Lets `show()` run the usual sizing and events without putting a window on the screen.
    strip.setAttribute(Qt::WA_DontShowOnScreen);
    strip.show();
    // Column positions are mostly fractions while button geometry is in whole pixels, so rounding
    // could push an edge button outside. Stepping through every width in the range meets many
    // different fractions.
    for (int width = 250; width <= 420; ++width) {
      strip.resize(width, strip.sizeHint().height());
      for (const auto* button : strip.buttons())
        ASSERT_TRUE(strip.rect().contains(button->geometry())) << count << " columns, " << width;
    }
  }
  // Drawn in the rule inspector's 300-point strip, at both text sizes, no label covers another.
  for (const double zoom : {1.0, 1.3}) {
    ASSERT_TRUE(TextZoom::shared().setScale(zoom));
    SensitivityStrip strip(drift, std::nullopt, [](const Point&) {}, 26, 54);
    // The width grows with the text, 300 to 390 at 1.3, so the labels keep about the same share of
    // the strip.
    const auto problems = layoutProblems(strip, QSizeF(300 * zoom, strip.sizeHint().height()));
    // The message, and with it `front()`, is evaluated only when the check fails, which is when
    // the list has an entry.
    EXPECT_TRUE(problems.empty()) << zoom << ": " << problems.front();
  }
}

TEST_F(SensitivityStripTests, Texts) {
  const Point fitted{"$50", 64, true};
  const Point loss{"$60", -7.25, false};
  // The second argument says whether the column can be selected; it adds the invitation to
  // preview, except for the rule's own value.
  EXPECT_EQ(SensitivityStrip::helpText(loss, false), "At $60: " + kMinus + "$7.25");
  EXPECT_EQ(SensitivityStrip::helpText(loss, true),
            "At $60: " + kMinus + "$7.25. Select to preview the rule at this value.");
  // The rule's own value is never offered as a preview.
  EXPECT_EQ(SensitivityStrip::helpText(fitted, true), "At $50: " + kPlus + "$64.00");
  // An amount that rounds to zero cents carries no sign, although it is above zero.
  EXPECT_EQ(SensitivityStrip::helpText({"$55", 0.001}, false), "At $55: $0.00");

  EXPECT_EQ(SensitivityStrip::buttonLabel(loss), "$60: " + kMinus + "$7.25");
  EXPECT_EQ(SensitivityStrip::buttonHint(fitted), "This rule's value");
  EXPECT_EQ(SensitivityStrip::buttonHint(loss), "Shows the rule at this value");

  const Sensitivity three{{{"$45", 30}, fitted, loss}, false, ""};
  // The entries are joined by a full stop and a space with none at the end; the summary below adds
  // the last one itself.
  const std::string spoken =
      "$45: " + kPlus + "$30.00. $50: " + kPlus + "$64.00 (this rule's value). $60: " + kMinus + "$7.25";
  EXPECT_EQ(SensitivityStrip::spoken(three), spoken);
  EXPECT_EQ(SensitivityStrip::accessibleSummary(three), "Replay at nearby values. " + spoken + ".");
  EXPECT_EQ(SensitivityStrip::spoken({}), "");
}

TEST_F(SensitivityStripTests, ButtonsPickTheirPointAndCarryTheSelection) {
  // Declared before the strip because the callback keeps a reference to it, so it outlives the
  // strip.
  std::vector<std::string> picks;
  SensitivityStrip strip(fiveSettings(), "$45", [&](const Point& point) { picks.push_back(point.label); }, 26, 54);
  strip.resize(330, strip.sizeHint().height());
  strip.show();  // a hidden widget is told of its size when shown
  ASSERT_EQ(strip.buttons().size(), 5u);
  EXPECT_EQ(strip.accessibleName(), "Replay at nearby values");
  // At 330 the second column starts at 76. The button takes the strip's full height, so the label
  // below the bar can be clicked as well.
  EXPECT_EQ(strip.buttons()[1]->geometry(), QRect(76, 0, 26, strip.height()));

  std::vector<bool> checked;
  for (auto* button : strip.buttons()) checked.push_back(button->isChecked());
  EXPECT_EQ(checked, (std::vector<bool>{false, true, false, false, false}));
  EXPECT_EQ(strip.buttons()[1]->accessibleName(), QString::fromStdString("$45: " + kPlus + "$30.00"));
  EXPECT_EQ(strip.buttons()[1]->accessibleDescription(), "Shows the rule at this value");
  EXPECT_TRUE(strip.buttons()[1]->toolTip().contains("Select to preview"));
  EXPECT_EQ(strip.buttons()[2]->accessibleDescription(), "This rule's value");
  EXPECT_FALSE(strip.buttons()[2]->toolTip().contains("Select to preview"));

  // Every column picks, the fitted one and the tried one included; a click alone never
  // changes what is shown as tried.
  strip.buttons()[2]->click();
  // This point is already the picked one; the click must still reach the callback, and its button
  // must stay checked afterwards.
  strip.buttons()[1]->click();
  strip.buttons()[4]->click();
  EXPECT_EQ(picks, (std::vector<std::string>{"$50", "$45", "$60"}));
  EXPECT_TRUE(strip.buttons()[1]->isChecked());
  EXPECT_FALSE(strip.buttons()[4]->isChecked());

  // The owner tries the fitted value: its button is selected, its look unchanged.
  strip.setPicked("$50");
  // Only `setPicked` moves the selection, so exactly one of these two buttons is checked before
  // and after the change.
  EXPECT_TRUE(strip.buttons()[2]->isChecked());
  EXPECT_FALSE(strip.buttons()[1]->isChecked());
  EXPECT_EQ(strip.columns()[2].look, Look::fitted);
}

TEST_F(SensitivityStripTests, ReadOnlyStripIsOneElementWithHelpTagsPerColumn) {
  // A null callback makes the strip read-only: no buttons are created, and the strip itself
  // answers for its columns.
  SensitivityStrip strip(fiveSettings(), std::nullopt, nullptr, 26, 54);
  EXPECT_TRUE(strip.buttons().empty());
  // Searches the widget tree as well, so a button that was created but not listed in `buttons()`
  // would be found.
  EXPECT_TRUE(strip.findChildren<QAbstractButton*>().isEmpty());
  // With no buttons for a screen reader to visit, the strip's own name has to carry every value;
  // the clickable strip has just the short title.
  EXPECT_EQ(strip.accessibleName(), QString::fromStdString(SensitivityStrip::accessibleSummary(fiveSettings())));
  strip.resize(330, strip.sizeHint().height());
  // The second column spans 76 to 102 and the last one 304 to 330. The y of 70 in the next check
  // lies in the label, which counts as part of its column.
  EXPECT_EQ(strip.columnAt(QPointF(80, 10)), 1u);
  EXPECT_EQ(strip.columnAt(QPointF(320, 70)), 4u);
  EXPECT_EQ(strip.columnAt(QPointF(60, 10)), std::nullopt);  // between columns

  strip.show();
  QHelpEvent help(QEvent::ToolTip, QPoint(80, 10), strip.mapToGlobal(QPoint(80, 10)));
  // `sendEvent` delivers the event before it returns, so the tooltip's text can be read on the
  // next line.
  QApplication::sendEvent(&strip, &help);
  EXPECT_EQ(QToolTip::text(), plainToolTip("At $45: " + kPlus + "$30.00"));
  // The tooltip belongs to the whole application and would otherwise outlast this strip.
  QToolTip::hideText();
}

TEST_F(SensitivityStripTests, DrawsBarsLabelsAndTheBaseLine) {
  struct Shot {
    const char* name;
    Sensitivity sensitivity;
    std::optional<std::string> picked;
  };
  const Shot shots[] = {
      {"picked", fiveSettings(), "$45"},
      {"plain", fiveSettings(), std::nullopt},
      {"one", {{{"$50", 10, true}}, false, ""}, std::nullopt},
      {"losses", {{{"0.5%", -3}, {"1%", -1, true}, {"1.5%", 0}}, false, ""}, std::nullopt},
  };
  for (const auto appearance : {Appearance::light, Appearance::dark})
    for (const double zoom : {1.0, 1.3}) {
      // Theme and text size are set before the widgets are built, so each picture is made wholly
      // under one pair of settings.
      Theme::shared().apply(appearance);
      TextZoom::shared().setScale(zoom);
      for (const Shot& shot : shots) {
        const QString name = QString("strip-%1-%2-%3").arg(shot.name, appearance == Appearance::dark ? "dark" : "light").arg(zoom);
        SCOPED_TRACE(name.toStdString());
        QWidget window;
        auto* layout = new QHBoxLayout(&window);
        layout->setContentsMargins(12, 12, 12, 12);
        auto* strip = new SensitivityStrip(shot.sensitivity, shot.picked, [](const Point&) {}, 26, 54);
        // Adding the strip to the window's layout makes the window its parent, so the strip is
        // deleted with the window at the end of each round.
        layout->addWidget(strip);
        window.setMinimumWidth(330);
        window.setAutoFillBackground(true);
        QPalette ground = window.palette();
        ground.setColor(QPalette::Window, Theme::color(PaletteColor::surface));
        window.setPalette(ground);
        const QImage image = shots::draw(window, name);
        // Column rectangles are in the strip's coordinates but the image shows the whole window
        // with its margins; this offset converts one to the other.
        const QPoint origin = strip->mapTo(&window, QPoint(0, 0));
        const auto columns = strip->columns();
        // The fitted bar is drawn in the accent colour.
        for (const auto& column : columns)
          if (column.look == Look::fitted) {
            // The inset leaves out the bar's edges, where a border or smoothing may change the
            // colour, and more than half of the remaining pixels must match exactly.
            const QRect bar = column.bar.adjusted(4, 4, -4, -1).toAlignedRect().translated(origin);
            EXPECT_GT(shots::count(image, Theme::color(PaletteColor::accent), bar), bar.width() * bar.height() / 2);
          }
        // The base line runs under the bars across the strip.
        const QRect line(origin.x() + 2, origin.y() + 54, strip->width() - 4, 1);
        EXPECT_GT(shots::count(image, Theme::color(PaletteColor::hairline), line), 0);
        // The focused column shows the keyboard's ring.
        QAbstractButton* last = strip->buttons().back();
        last->setFocus();
        // This picture is of the strip alone, so button geometry applies to it without the window
        // offset.
        const QImage focused = strip->grab().toImage();
        EXPECT_GT(shots::count(focused, Theme::color(PaletteColor::focusRing), last->geometry()), 20);
        // With a single column the first and last button are the same one, which does have the
        // ring.
        if (strip->buttons().size() > 1) {
          EXPECT_EQ(shots::count(focused, Theme::color(PaletteColor::focusRing), strip->buttons().front()->geometry()), 0);
        }
        // The tried bar's border.
        if (shot.picked) {
          // Index 1 is right because the one shot with a picked value picks "$45", the second of
          // the five settings.
          const QRect border = columns[1].bar.toAlignedRect().translated(origin);
          EXPECT_GT(shots::count(image, Theme::color(PaletteColor::accentInk), border), 20);
        }
      }
    }
}

}  // namespace sensitivity_strip_tests
}  // namespace
}  // namespace qx::app
