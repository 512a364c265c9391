#include <QAccessible>
#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QLabel>
#include <QPainter>

#include <gtest/gtest.h>

#include "App/Shots.h"
#include "Theme/StateDot.h"
#include "Theme/Theme.h"

namespace qx::app {
namespace {

class StateDotTests : public testing::Test {
 protected:
  void TearDown() override {
    TextZoom::shared().usual();
    Theme::shared().apply(Appearance::light);
  }
};

// A dot drawn on its own onto a plain background, large enough to count its pixels.
QImage dotImage(RuleState state, bool muted) {
  const int side = static_cast<int>(std::ceil(zoomed(14)));
  QImage image(side, side, QImage::Format_ARGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  StateDot::paint(painter, QRectF(0, 0, side, side), state, muted);
  return image;
}

TEST_F(StateDotTests, MarkPerState) {
  using Look = StateDot::Look;
  EXPECT_EQ(StateDot::look(RuleState::off, false), (Look{false, PaletteColor::muted, 14, 10, 1.3, 0}));
  EXPECT_EQ(StateDot::look(RuleState::trying, false), (Look{false, PaletteColor::accent, 14, 10, 1.8, 0}));
  EXPECT_EQ(StateDot::look(RuleState::following, false), (Look{true, PaletteColor::accent, 14, 0, 0, 10.5}));
  // Muting changes only the pin.
  EXPECT_EQ(StateDot::look(RuleState::following, true), (Look{true, PaletteColor::muted, 14, 0, 0, 10.5}));
  EXPECT_EQ(StateDot::look(RuleState::off, true), StateDot::look(RuleState::off, false));
  EXPECT_EQ(StateDot::look(RuleState::trying, true), StateDot::look(RuleState::trying, false));
  // The box and the rings grow with the text size; the line widths do not.
  TextZoom::shared().setScale(1.3);
  EXPECT_EQ(StateDot::look(RuleState::trying, false), (Look{false, PaletteColor::accent, 18, 13, 1.8, 0}));
  EXPECT_EQ(StateDot(RuleState::off, false).sizeHint(), QSize(18, 18));
}

TEST_F(StateDotTests, DrawsInItsColour) {
  const QColor accent = Theme::color(PaletteColor::accent);
  const QColor muted = Theme::color(PaletteColor::muted);
  EXPECT_GT(shots::count(dotImage(RuleState::trying, false), accent), 4);
  EXPECT_EQ(shots::count(dotImage(RuleState::trying, false), muted), 0);
  EXPECT_GT(shots::count(dotImage(RuleState::off, true), muted), 4);
  // The pin is a small anti-aliased glyph: its darkest pixel takes the colour.
  const auto darkest = [](const QImage& image) {
    QColor found = Qt::white;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (image.pixelColor(x, y).lightnessF() < found.lightnessF()) found = image.pixelColor(x, y);
    return found;
  };
  const QColor pin = darkest(dotImage(RuleState::following, false));
  const QColor mutedPin = darkest(dotImage(RuleState::following, true));
  EXPECT_NE(pin, QColor(Qt::white));
  EXPECT_GT(pin.hsvSaturationF(), 0.4);       // the accent is a strong colour
  EXPECT_LT(mutedPin.hsvSaturationF(), 0.25); // the muted colour is a grey
}

TEST_F(StateDotTests, SidebarHighlight) {
  const auto strong = Tint{PaletteColor::selectedRow, 1.0};
  const auto soft = Tint{PaletteColor::selectedRow, 0.55};
  struct Case {
    bool selected, hovering, active;
    std::optional<Tint> tint;
  };
  const Case cases[] = {
      {true, false, true, strong},   {true, true, true, strong},  // hovering leaves the selection as it is
      {true, false, false, soft},    {true, true, false, soft},   // inactive: as strong as a hovered row
      {false, true, true, soft},     {false, true, false, soft},
      {false, false, true, std::nullopt}, {false, false, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.selected << c.hovering << c.active);
    const auto tint = SidebarRow::highlight(c.selected, c.hovering, c.active);
    ASSERT_EQ(tint.has_value(), c.tint.has_value());
    if (tint) { EXPECT_EQ(*tint, *c.tint); }
  }
}

// The colour of `tint` laid over `ground`, as the highlight is drawn.
QColor over(const QColor& ground, const Tint& tint) {
  const QColor top = Theme::color(tint);
  const double a = top.alphaF();
  return QColor::fromRgbF(static_cast<float>(ground.redF() * (1 - a) + top.redF() * a),
                          static_cast<float>(ground.greenF() * (1 - a) + top.greenF() * a),
                          static_cast<float>(ground.blueF() * (1 - a) + top.blueF() * a));
}

TEST_F(StateDotTests, SidebarRowClicksHoversAndDraws) {
  int clicks = 0;
  auto* label = new QLabel(QStringLiteral("Rules"));
  SidebarRow row(false, [&] { ++clicks; }, {new StateDot(RuleState::following, false), label});
  row.resize(240, row.sizeHint().height());
  // Inside the highlight, left of the content, and in the outer margin beside it.
  const auto inside = [&] { return QRect(row.button()->x() + 3, row.height() / 2 - 2, 2, 4); };
  const auto ground = [&](const QImage& image) { return image.pixelColor(2, row.height() / 2); };

  shots::draw(row, "sidebar-row-plain");
  // The offscreen pointer may rest on the new window; take it away.
  QEvent away(QEvent::Leave);
  QApplication::sendEvent(row.button(), &away);
  const QImage plain = row.grab().toImage();
  EXPECT_EQ(shots::count(plain, ground(plain), inside()), 8);  // neither selected nor hovered: no background
  EXPECT_EQ(row.button()->height(), 30);
  EXPECT_EQ(row.button()->x(), 8);  // the outer margin keeps the highlight off the edge
  row.resize(400, row.height());
  QApplication::processEvents();
  EXPECT_EQ(row.button()->width(), row.button()->sizeHint().width());  // as wide as its content
  EXPECT_EQ(label->font().pointSizeF(), Theme::ui(13).pointSizeF());

  row.button()->click();
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(row.button()->isChecked());  // the owner, not the click, selects
  // A screen reader's only action on the checkable row, "Toggle", flips it without a click:
  // it asks for the row as a click does, once, and the row still shows the owner's state.
  QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(row.button());
  ASSERT_NE(reader, nullptr);
  ASSERT_NE(reader->actionInterface(), nullptr);
  ASSERT_TRUE(reader->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
  reader->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  EXPECT_FALSE(row.button()->isChecked());
  QApplication::processEvents();
  EXPECT_EQ(clicks, 2);
  EXPECT_FALSE(row.button()->isChecked());

  QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), row.button()->mapToGlobal(QPointF(10, 10)));
  QApplication::sendEvent(row.button(), &enter);
  ASSERT_TRUE(row.hovering());
  QImage image = row.grab().toImage();
  EXPECT_EQ(shots::count(image, over(ground(image), {PaletteColor::selectedRow, 0.55}), inside()), 8);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(row.button(), &leave);
  EXPECT_FALSE(row.hovering());

  row.setSelected(true);
  EXPECT_TRUE(row.button()->isChecked());
  Theme::shared().apply(Appearance::dark);
  image = shots::draw(row, "sidebar-row-selected-dark");
  EXPECT_EQ(shots::count(image, over(ground(image), {PaletteColor::selectedRow, 1}), inside()), 8);
  TextZoom::shared().setScale(1.3);
  shots::draw(row, "sidebar-row-selected-zoom-1.3");
  EXPECT_EQ(row.button()->height(), 39);
}

}  // namespace
}  // namespace qx::app
