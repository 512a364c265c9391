// The report primer's pages: stepping with the buttons and the arrow keys, held at both
// ends, and arrows with a modifier left to others.
#include <gtest/gtest.h>

#include <QKeyEvent>

#include "Onboarding/ReportPrimer.h"
#include "Theme/Components.h"

namespace qx::app {
namespace {

TEST(ReportPrimer, MovesAreHeldWithinThePages) {
  EXPECT_EQ(ReportPrimer::moved(0, -1), 0);
  EXPECT_EQ(ReportPrimer::moved(0, 1), 1);
  EXPECT_EQ(ReportPrimer::moved(2, 1), 2);
  EXPECT_EQ(ReportPrimer::moved(2, -1), 1);
  // A card made on a page out of range starts on the nearest page.
  EXPECT_EQ(ReportPrimer(7).page(), 2);
  EXPECT_EQ(ReportPrimer(-3).page(), 0);
}

TEST(ReportPrimer, ButtonsFollowThePage) {
  ReportPrimer card;
  EXPECT_FALSE(card.backButton()->isEnabled());
  EXPECT_TRUE(card.nextButton()->isEnabled());
  EXPECT_EQ(card.accessibleName(), QStringLiteral("About your report"));
  EXPECT_EQ(card.accessibleDescription(), QStringLiteral("Page 1 of 3"));
  card.nextButton()->click();
  card.nextButton()->click();
  EXPECT_EQ(card.page(), 2);
  EXPECT_TRUE(card.backButton()->isEnabled());
  EXPECT_FALSE(card.nextButton()->isEnabled());
  EXPECT_EQ(card.accessibleDescription(), QStringLiteral("Page 3 of 3"));
}

TEST(ReportPrimer, ArrowKeysStepAndModifiedArrowsPassOn) {
  struct Case {
    int start;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int page;
    bool handled;
  };
  const std::vector<Case> cases = {
      {0, Qt::Key_Right, Qt::NoModifier, 1, true},
      {1, Qt::Key_Left, Qt::NoModifier, 0, true},
      {0, Qt::Key_Left, Qt::NoModifier, 0, true},   // held at the first page, still handled
      {2, Qt::Key_Right, Qt::NoModifier, 2, true},  // held at the last page
      {0, Qt::Key_Right, Qt::ShiftModifier, 0, false},
      {1, Qt::Key_Left, Qt::ControlModifier, 1, false},
      {1, Qt::Key_Right, Qt::AltModifier, 1, false},
      {1, Qt::Key_Right, Qt::KeypadModifier, 2, true},  // the keypad's arrows are plain arrows
      {1, Qt::Key_Up, Qt::NoModifier, 1, false},
  };
  for (const auto& c : cases) {
    ReportPrimer card(c.start);
    QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers);
    QCoreApplication::sendEvent(&card, &press);
    EXPECT_EQ(card.page(), c.page) << c.start << " " << c.key << " " << c.modifiers.toInt();
    EXPECT_EQ(press.isAccepted(), c.handled) << c.start << " " << c.key << " " << c.modifiers.toInt();
  }
}

TEST(ReportPrimer, NoFocusRingWithoutFocus) {
  ReportPrimer card;
  EXPECT_FALSE(card.ringShown());
}

}  // namespace
}  // namespace qx::app
