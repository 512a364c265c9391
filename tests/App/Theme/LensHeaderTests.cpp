// The lens header in its own form and inside a panel: which parts show, where the
// information button stands, and how a long caption wraps.
#include <gtest/gtest.h>

#include <QApplication>
#include <QVBoxLayout>
#include <QWidget>

#include "Theme/Components.h"
#include "Theme/LensHeader.h"
#include "Theme/TextZoom.h"

namespace qx::app {
namespace {
namespace lens_header_tests {

/// A header laid out at `width` inside a host, which sets "qxInPanel" when asked.
struct Hosted {
  // Owns the header, its child in Qt's sense, so the plain pointer below is valid as long as the
  // header stays in this host.
  QWidget host;
  LensHeader* header;
  Hosted(std::optional<QString> about, bool inPanel, int width = 600,
         QString caption = QStringLiteral("27 of 31 trades with signals")) {
    // Set before the header is made. The header is seen to go by this mark when it gets a parent;
    // no test changes the mark around a header already in place.
    if (inPanel) host.setProperty("qxInPanel", true);
    auto* column = new QVBoxLayout(&host);
    column->setContentsMargins(0, 0, 0, 0);
    header = new LensHeader(QStringLiteral("Your trades by drift at entry"), caption, std::move(about), &host);
    column->addWidget(header);
    // The stretch takes the height left over, so the header keeps its own and a wrapped caption
    // can be measured by it.
    column->addStretch(1);
    host.resize(width, 300);
    host.show();
    // Showing the host only queues part of the layout work. Without these two steps the tests
    // could read positions from before the layout.
    QApplication::processEvents();
    host.layout()->activate();
  }
  // In the host's coordinates, so that widgets with different parents can be compared.
  QRect frame(QWidget* widget) const { return QRect(widget->mapTo(&host, QPoint(0, 0)), widget->size()); }
};

TEST(LensHeader, TheButtonFollowsTheTitleOrTheCaptionAndOnlyWhenThereIsAnExplanation) {
  for (const bool inPanel : {false, true}) {
    SCOPED_TRACE(inPanel);
    Hosted bare(std::nullopt, inPanel);
    EXPECT_EQ(bare.header->aboutButton(), nullptr);
    EXPECT_EQ(bare.header->inPanel(), inPanel);
    // Inside a panel the title is never drawn.
    EXPECT_EQ(bare.header->titleLabel()->isVisible(), !inPanel);
    EXPECT_TRUE(bare.header->captionLabel()->isVisible());

    Hosted explained(QStringLiteral("Drift measures how far your signals deviated."), inPanel);
    auto* about = explained.header->aboutButton();
    // The pointer is used right below, so a missing button has to end the test here.
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->isVisible());
    EXPECT_EQ(about->explanation(), QStringLiteral("Drift measures how far your signals deviated."));
    const QRect button = explained.frame(about);
    const QRect caption = explained.frame(explained.header->captionLabel());
    if (inPanel) {
      // Caption, then the button, 4 points on.
      EXPECT_GE(button.left(), caption.right());
    } else {
      const QRect title = explained.frame(explained.header->titleLabel());
      EXPECT_GE(button.left(), title.right());
      EXPECT_LE(button.right(), caption.left());
      // The caption's text stands flush right.
      EXPECT_TRUE(explained.header->captionLabel()->alignment() & Qt::AlignRight);
    }
  }
}

TEST(LensHeader, ALongCaptionWrapsKeepingItsDistanceOrGrowingDown) {
  const QString longCaption = QStringLiteral(
      "A caption far longer than the room beside the title, so that it has to go on over several lines "
      "to be read whole by the trader");
  Hosted own(std::nullopt, false, 360, longCaption);
  const QRect title = own.frame(own.header->titleLabel());
  const QRect caption = own.frame(own.header->captionLabel());
  // QRect::right() is the last column inside, left + width - 1, hence the extra 1: a title ending
  // at column 99 and a caption starting at 116 are 16 apart.
  EXPECT_GE(caption.left() - title.right() - 1, 16);
  // At least two lines high: with lines of 17, the caption has to reach 34.
  EXPECT_GT(caption.height(), 2 * QFontMetrics(own.header->captionLabel()->font()).height() - 1);
  EXPECT_LE(caption.right(), own.host.width());

  Hosted panel(std::nullopt, true, 360, longCaption);
  const QRect wrapped = panel.frame(panel.header->captionLabel());
  EXPECT_GT(wrapped.height(), 2 * QFontMetrics(panel.header->captionLabel()->font()).height() - 1);
  EXPECT_LE(wrapped.right(), panel.host.width());
}

TEST(LensHeader, ItTakesThePanelFormWhenMovedIntoAPanel) {
  Hosted moved(QStringLiteral("More."), false);
  EXPECT_FALSE(moved.header->inPanel());
  QWidget panel;
  panel.setProperty("qxInPanel", true);
  moved.header->setParent(&panel);
  EXPECT_TRUE(moved.header->inPanel());
  // Asked relative to the header, because setParent hides a widget and the panel is never shown;
  // isVisible would be false whatever the form.
  EXPECT_FALSE(moved.header->titleLabel()->isVisibleTo(moved.header));
  // This also hands the header back to its host. The panel is destroyed first and would delete it
  // if it were still a child.
  moved.header->setParent(&moved.host);
  EXPECT_FALSE(moved.header->inPanel());
  EXPECT_TRUE(moved.header->titleLabel()->isVisibleTo(moved.header));
}

}  // namespace lens_header_tests
}  // namespace
}  // namespace qx::app
