// The card look that panels of every page sit on.
#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "App/Shots.h"
#include "Theme/Components.h"
#include "Theme/Theme.h"

namespace qx::app {
namespace {

class CardTests : public testing::Test {
 protected:
  void TearDown() override {
    TextZoom::shared().usual();
    Theme::shared().apply(Appearance::light);
  }
};

// A block of one solid colour, to see where the content lies.
class Block final : public QWidget {
 public:
  Block(QColor colour, QSize size) : colour_(colour), size_(size) {}
  QSize sizeHint() const override { return size_; }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), colour_); }

 private:
  QColor colour_;
  QSize size_;
};

bool near(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) <= 6 && std::abs(a.green() - b.green()) <= 6 && std::abs(a.blue() - b.blue()) <= 6;
}

TEST_F(CardTests, PaddingInsetsTheContentAndTheOuterSizeIsThePaddedContent) {
  for (const double padding : {0.0, 14.0, 20.0}) {
    SCOPED_TRACE(padding);
    auto* content = new Block(Qt::transparent, {120, 40});
    Card card(content, 16, padding);
    card.show();
    QApplication::processEvents();
    card.adjustSize();
    QApplication::processEvents();
    const int pad = static_cast<int>(padding);
    EXPECT_EQ(content->geometry(), QRect(pad, pad, 120, 40));
    EXPECT_EQ(card.size(), QSize(120 + 2 * pad, 40 + 2 * pad));
  }
  // The text zoom leaves both lengths alone.
  TextZoom::shared().setScale(1.3);
  Card zoomed(12, 14);
  EXPECT_EQ(zoomed.body()->contentsMargins(), QMargins(14, 14, 14, 14));
  EXPECT_EQ(zoomed.radius(), 12);
}

TEST_F(CardTests, SurfaceFillHairlineInsideTheEdgeAndNoClipping) {
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark);
    Theme::shared().apply(dark ? Appearance::dark : Appearance::light);
    QWidget host;
    host.setAutoFillBackground(true);
    auto* column = new QVBoxLayout(&host);
    column->setContentsMargins(10, 10, 10, 10);
    auto* empty = new Card(new Block(Qt::transparent, {160, 60}), 16, 20);
    column->addWidget(empty);
    auto* label = new QLabel(QStringLiteral("Panel text on a card"));
    column->addWidget(new Card(label, 12, 14));
    const QImage image = shots::draw(host, QStringLiteral("card-%1").arg(dark ? "dark" : "light"));

    const QRect box = empty->geometry();
    const QColor surface = Theme::color(PaletteColor::surface);
    EXPECT_TRUE(near(image.pixelColor(box.center()), surface));
    // The hairline lies inside the outline: the outermost pixel row of the side is the line.
    const QColor edge = image.pixelColor(box.left(), box.center().y());
    EXPECT_FALSE(near(edge, surface));
    EXPECT_TRUE(near(image.pixelColor(box.left() + 2, box.center().y()), surface));
    // The rounded corner leaves the ground showing.
    EXPECT_FALSE(near(image.pixelColor(box.topLeft()), surface));
  }

  // Content reaching into a corner is drawn whole: the card does not clip it.
  auto* red = new Block(QColor(255, 0, 0), {80, 40});
  Card card(red, 16, 0);
  const QImage image = shots::draw(card, QStringLiteral("card-unclipped"));
  EXPECT_TRUE(near(image.pixelColor(0, 0), QColor(255, 0, 0)));
}

}  // namespace
}  // namespace qx::app
