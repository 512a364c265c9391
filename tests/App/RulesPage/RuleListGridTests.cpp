// The grid of the rules list: widths that follow the text size, the optional columns by
// page width, the header line and the row frame.
#include <gtest/gtest.h>

#include <QCursor>
#include <QLabel>
#include <QAccessible>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "RulesPage/RuleListGrid.h"
#include "App/Shots.h"
#include "Theme/Theme.h"

namespace qx::app {
namespace {

class RuleListGridTests : public testing::Test {
 protected:
  void TearDown() override {
    TextZoom::shared().usual();
    Theme::shared().apply(Appearance::light);
  }
};

TEST_F(RuleListGridTests, WidthsAtEveryTextSize) {
  struct Row {
    double scale;
    double glyph, bar, keeps, trust, trades, height;
  };
  const std::vector<Row> table = {
      {0.85, 15, 128, 65, 75, 41, 27}, {1.0, 18, 150, 76, 88, 48, 32},   {1.15, 21, 173, 87, 101, 55, 37},
      {1.3, 23, 195, 99, 114, 62, 42}, {1.5, 27, 225, 114, 132, 72, 48},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.scale);
    ASSERT_TRUE(TextZoom::shared().setScale(row.scale));
    EXPECT_EQ(RuleListWidths::glyph(), row.glyph);
    EXPECT_EQ(RuleListWidths::bar(), row.bar);
    EXPECT_EQ(RuleListWidths::keeps(), row.keeps);
    EXPECT_EQ(RuleListWidths::trust(), row.trust);
    EXPECT_EQ(RuleListWidths::trades(), row.trades);
    EXPECT_EQ(RuleRowChrome::height(), row.height);
  }
  // Paused, the widths are the usual ones.
  TextZoom::shared().setPaused(true);
  EXPECT_EQ(RuleListWidths::bar(), 150);
  TextZoom::shared().setPaused(false);
}

TEST_F(RuleListGridTests, OptionalColumnsByWidth) {
  struct Case {
    double scale, width;
    RuleColumns columns;
  };
  const std::vector<Case> cases = {
      {1.0, 0, {false, false, false}},      {1.0, 430, {false, false, false}},    {1.0, 439, {false, false, false}},
      {1.0, 440, {false, true, false}},     {1.0, 519, {false, true, false}},     {1.0, 520, {true, true, false}},
      {1.0, 599, {true, true, false}},      {1.0, 600, {true, true, true}},       {1.0, 610, {true, true, true}},
      {1.15, 505, {false, false, false}},   {1.15, 506, {false, true, false}},    {1.15, 597, {false, true, false}},
      {1.15, 598, {true, true, false}},     {1.15, 600, {true, true, false}},     {1.15, 689, {true, true, false}},
      {1.15, 690, {true, true, true}},      {1.0, RuleColumns::kUnmeasuredWidth, {true, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.scale << " at " << c.width);
    TextZoom::shared().setScale(c.scale);
    EXPECT_EQ(RuleColumns::forWidth(c.width), c.columns);
  }
}

TEST_F(RuleListGridTests, CellsOfTheGrid) {
  const auto wide = RuleGrid::cells(QRectF(0, 0, 610, 32), RuleColumns::forWidth(610));
  EXPECT_EQ(wide.glyph, QRectF(12, 0, 18, 32));
  EXPECT_EQ(wide.keeps.width(), 234);  // 76 + 150 + 8
  EXPECT_EQ(wide.trust.width(), 88);
  ASSERT_TRUE(wide.trades.has_value());
  EXPECT_EQ(wide.trades->width(), 48);
  EXPECT_EQ(wide.trades->right(), 610 - 12);
  // The name takes what is left: 610 less the insets, the fixed cells and four gaps.
  EXPECT_EQ(wide.name.width(), 610 - 24 - (18 + 234 + 88 + 48) - 4 * 12);
  EXPECT_EQ(wide.name.left(), wide.glyph.right() + 12);
  EXPECT_EQ(wide.keeps.left(), wide.name.right() + 12);

  const auto narrow = RuleGrid::cells(QRectF(0, 0, 430, 32), RuleColumns::forWidth(430));
  EXPECT_EQ(narrow.keeps.width(), 76);
  EXPECT_EQ(narrow.trust.width(), 24);
  EXPECT_FALSE(narrow.trades.has_value());
  EXPECT_EQ(narrow.trust.right(), 430 - 12);

  // Too narrow for its fixed cells: the name has no width, never a negative one.
  const auto cramped = RuleGrid::cells(QRectF(0, 0, 100, 32), RuleColumns{true, true, true});
  EXPECT_EQ(cramped.name.width(), 0);
}

TEST_F(RuleListGridTests, HeaderHeadingsByColumns) {
  const auto narrow = RuleListHeader::headings(430, RuleColumns::forWidth(430));
  ASSERT_EQ(narrow.size(), 3U);
  EXPECT_EQ(narrow[0].text, "Rule");
  EXPECT_EQ(narrow[1].text, "Keeps");
  EXPECT_EQ(narrow[1].colour, PaletteColor::accentInk);
  EXPECT_TRUE(narrow[2].text.isEmpty());
  EXPECT_EQ(narrow[2].box.width(), 24);

  const auto wide = RuleListHeader::headings(610, RuleColumns::forWidth(610));
  ASSERT_EQ(wide.size(), 4U);
  EXPECT_EQ(wide[1].text, "Keeps in the replay");
  EXPECT_EQ(wide[1].box.width(), 234);
  EXPECT_EQ(wide[2].text, "Trust");
  EXPECT_EQ(wide[2].colour, PaletteColor::muted);
  EXPECT_EQ(wide[3].text, "Trades");
  EXPECT_EQ(wide[3].alignment, Qt::AlignRight);

  // A heading shrinks to fit, to three quarters at most.
  EXPECT_EQ(RuleListHeader::fittedSize("Trust", 200), RuleListHeader::kFontSize);
  const double advance = QFontMetricsF(Theme::ui(RuleListHeader::kFontSize, QFont::DemiBold)).horizontalAdvance("Trades");
  EXPECT_NEAR(RuleListHeader::fittedSize("Trades", advance * 0.9), RuleListHeader::kFontSize * 0.9, 1e-6);
  EXPECT_EQ(RuleListHeader::fittedSize("Trades", advance * 0.5), RuleListHeader::kFontSize * 0.75);
}

TEST_F(RuleListGridTests, RowFillAndOutlineByState) {
  using A = WindowActivity;
  struct Case {
    bool selected, focused, hovering;
    A activity;
    std::optional<double> fill;  // opacity of the selection colour
    bool outline;
  };
  const std::vector<Case> cases = {
      {true, false, false, A::active, 1.0, false},   // active, not key: full fill, no outline
      {true, true, false, A::active, 1.0, false},
      {true, true, false, A::inactive, 0.55, false},  // inactive: softened, no outline
      {true, true, false, A::key, 1.0, true},         // key and focused: fill and outline
      {true, false, false, A::key, 1.0, false},       // focus elsewhere: the outline goes
      {true, true, true, A::key, 1.0, true},          // hovering a selected row changes nothing
      {false, true, true, A::key, 0.5, false},        // hovering an unselected row
      {false, true, true, A::inactive, 0.5, false},
      {false, true, false, A::key, std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.selected << c.focused << c.hovering << static_cast<int>(c.activity));
    const auto fill = RuleRowChrome::fill(c.selected, c.hovering, c.activity);
    ASSERT_EQ(fill.has_value(), c.fill.has_value());
    if (fill) {
      EXPECT_EQ(fill->color, PaletteColor::selectedRow);
      EXPECT_EQ(fill->opacity, *c.fill);
    }
    EXPECT_EQ(RuleRowChrome::outlined(c.selected, c.focused, c.activity), c.outline);
  }
}

// A press and release at `at` in `widget`, as the pointer gives them.
void click(QWidget* widget, QPoint at) {
  const QPointF global = widget->mapToGlobal(QPointF(at));
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), global, Qt::LeftButton, Qt::LeftButton, {});
  QApplication::sendEvent(widget, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), global, Qt::LeftButton, Qt::NoButton, {});
  QApplication::sendEvent(widget, &release);
}

// A row with a few cells, as a rule row fills it.
RuleRowChrome* sampleRow(QWidget* parent, int& taps) {
  auto* row = new RuleRowChrome([&taps] { ++taps; }, parent);
  auto* name = new QLabel("Price stop on Solana", row);
  row->cells()->addWidget(name, 1);
  row->cells()->addWidget(new QLabel("+$42.50", row));
  return row;
}

TEST_F(RuleListGridTests, RowClicksAnywhereAndKeepsItsHeight) {
  TextZoom::shared().setScale(1.5);
  QWidget page;
  auto* column = new QVBoxLayout(&page);
  int taps = 0;
  RuleRowChrome* row = sampleRow(&page, taps);
  column->addWidget(row);
  page.resize(500, 100);
  shots::draw(page, "rule-row-click");
  EXPECT_EQ(row->height(), 48);
  EXPECT_EQ(row->cells()->contentsMargins().left(), 12);
  EXPECT_EQ(row->cells()->spacing(), 12);
  // On a cell and on the empty middle of the row alike.
  QWidget* cell = row->cells()->itemAt(0)->widget();
  click(cell, cell->rect().center());
  click(row, QPoint(row->width() - 4, row->height() / 2));
  EXPECT_EQ(taps, 2);

  // Selection is told to assistive technologies.
  EXPECT_FALSE(QAccessible::queryAccessibleInterface(row)->state().selected);
  row->setSelected(true);
  EXPECT_TRUE(QAccessible::queryAccessibleInterface(row)->state().selected);
}

TEST_F(RuleListGridTests, DrawsTheHeaderAndRowsInEveryLook) {
  // The rows' hover is set by hand: a pointer left over the page by an earlier test would
  // move it.
  QCursor::setPos(5000, 5000);
  for (const auto appearance : {Appearance::light, Appearance::dark}) {
    Theme::shared().apply(appearance);
    for (const double scale : {1.0, 1.3}) {
      TextZoom::shared().setScale(scale);
      for (const double width : {430.0, 610.0}) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(appearance) << " " << scale << " " << width);
        const RuleColumns columns = RuleColumns::forWidth(width);
        QWidget page;
        page.setAutoFillBackground(true);
        QPalette ground = page.palette();
        ground.setColor(QPalette::Window, Theme::color(PaletteColor::surface));
        page.setPalette(ground);
        auto* column = new QVBoxLayout(&page);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        auto* header = new RuleListHeader(columns, &page);
        column->addWidget(header);
        int taps = 0;
        RuleRowChrome* plain = sampleRow(&page, taps);
        RuleRowChrome* selected = sampleRow(&page, taps);
        selected->setSelected(true);
        selected->setFocused(true);
        RuleRowChrome* hovered = sampleRow(&page, taps);
        hovered->setHovered(true);
        for (auto* row : {plain, selected, hovered}) column->addWidget(row);
        page.setFixedWidth(static_cast<int>(width));
        const QString name = QString("rule-list-%1-%2-%3")
                                 .arg(appearance == Appearance::dark ? "dark" : "light")
                                 .arg(scale)
                                 .arg(static_cast<int>(width));
        const QImage image = shots::draw(page, name);

        // The hairline along the header's foot, across the full width.
        const QColor hairline = image.pixelColor(width / 2, header->geometry().bottom());
        EXPECT_NE(hairline, image.pixelColor(width / 2, header->geometry().bottom() - 2));
        // The key window's focused selection carries the accent outline; the others none.
        const QPoint top(selected->geometry().center().x(), selected->geometry().top() + 1);
        const QPoint inside(selected->geometry().center().x(), selected->geometry().top() + 6);
        EXPECT_NE(image.pixelColor(top), image.pixelColor(inside));  // the outline over the fill
        const QPoint hoverTop(hovered->geometry().center().x(), hovered->geometry().top() + 1);
        const QPoint hoverInside(hovered->geometry().center().x(), hovered->geometry().top() + 6);
        EXPECT_EQ(image.pixelColor(hoverTop), image.pixelColor(hoverInside));  // a fill, no outline
        // The fills differ: full selection, half-opaque hover, nothing on the plain row.
        const QColor plainGround = image.pixelColor(plain->geometry().center().x(), plain->geometry().top() + 6);
        EXPECT_NE(image.pixelColor(inside), image.pixelColor(hoverInside));
        EXPECT_NE(image.pixelColor(hoverInside), plainGround);
      }
    }
  }
}

}  // namespace
}  // namespace qx::app
