// The floating panel of the model's cards: where it goes, how it stays on screen, and its
// close after a time.
#include <gtest/gtest.h>

#include <QLabel>

#include "Model/Async.h"
#include "Model/FloatingPanel.h"

namespace qx::app {
namespace {
namespace floating_panel_tests {

std::unique_ptr<QWidget> card(const char* text = "A card") {
  auto label = std::make_unique<QLabel>(QString::fromUtf8(text));
  label->setFixedHeight(120);
  return label;
}

TEST(FloatingPanelTest, APanelIsKeptInsideTheVisibleAreaEightPointsFromItsEdges) {
  const QRect visible(0, 30, 1280, 770);  // below a 30-point bar
  struct Case {
    QPoint origin;
    QSize size;
    QPoint kept;
  };
  const std::vector<Case> cases = {
      {{500, 300}, {340, 200}, {500, 300}},     // inside: unmoved
      {{1100, 300}, {340, 200}, {932, 300}},    // past the right edge: 1280 − 340 − 8
      {{-50, 10}, {340, 200}, {8, 38}},         // off the left and above the top
      {{500, 700}, {340, 200}, {500, 592}},     // below the bottom: 800 − 200 − 8
      {{300, 300}, {1400, 900}, {8, 38}},       // larger than the area: left and top margins
  };
  for (const auto& c : cases) EXPECT_EQ(FloatingPanel::clamp(c.origin, c.size, visible), c.kept) << c.origin.x();
  EXPECT_EQ(FloatingPanel::cornerOf({340, 200}, visible), QPoint(1280 - 340 - 16, 30 + 12));
}

TEST(FloatingPanelTest, ShowingAgainKeepsThePlaceAndCancelsThePendingClose) {
  FloatingPanel panel;
  panel.show(card(), 340, true, false, std::chrono::milliseconds(30));
  ASSERT_NE(panel.window(), nullptr);
  EXPECT_TRUE(panel.closing());
  const QPoint corner = panel.window()->pos();
  panel.window()->move(panel.window()->pos() - QPoint(100, 0));
  const QPoint moved = panel.window()->pos();
  panel.show(card("Another card"), 340, true, false, std::nullopt);
  EXPECT_EQ(panel.window()->pos(), moved) << "a shown panel stays where it was moved";
  EXPECT_FALSE(panel.closing());
  MainQueue::runUntil([] { return false; }, 0.1);
  EXPECT_NE(panel.window(), nullptr) << "the first card's close never closes the second";
  EXPECT_TRUE(panel.window()->isVisible());

  panel.close();
  EXPECT_EQ(panel.window(), nullptr);
  panel.close();  // nothing on a closed panel
  panel.show(card(), 340, true, false, std::chrono::milliseconds(20));
  EXPECT_EQ(panel.window()->pos(), corner) << "a new panel goes to the corner again";
  ASSERT_TRUE(MainQueue::runUntil([&] { return panel.window() == nullptr; }, 5)) << "closes by itself";
}

}  // namespace floating_panel_tests
}  // namespace
}  // namespace qx::app
