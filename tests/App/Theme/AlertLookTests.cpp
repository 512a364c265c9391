// The window's questions and alerts in its own look: the mark for the tone in place of the
// stock icon, the texts at the window's size, and room for lines of a normal length.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QPushButton>
#include <QLabel>
#include <QMessageBox>

#include "Theme/AlertLook.h"
#include "Theme/TextZoom.h"
#include "Theme/Theme.h"

namespace qx::app {
namespace {

TEST(AlertLook, ADressedBoxHasItsOwnMarkFontsAndRoomForItsText) {
  for (const double zoom : {1.0, 1.5}) {
    SCOPED_TRACE(zoom);
    ASSERT_TRUE(TextZoom::shared().setScale(zoom));
    QWidget host;
    QMessageBox box(QMessageBox::Warning, "End Stop", "End your stop now?", QMessageBox::NoButton, &host);
    box.setInformativeText("You set this stop to protect your day. Vornacle logs that you ended it.");
    auto* keep = box.addButton("Keep the Stop", QMessageBox::RejectRole);
    box.setDefaultButton(keep);
    AlertLook::dress(&box);
    // The stock triangle gives way to the palette's mark; the default button stays.
    EXPECT_EQ(box.icon(), QMessageBox::NoIcon);
    EXPECT_FALSE(box.iconPixmap().isNull());
    EXPECT_EQ(box.defaultButton(), keep);
    // Wide enough for its text in lines of a normal length, where it stood at 223 × 142. (Laid
    // out in place, as the harness draws it: a window would be held to the small test screen.)
    box.setWindowFlags(Qt::Widget);
    box.adjustSize();
    EXPECT_GE(box.width(), AlertLook::textWidth());
    const auto* headline = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    ASSERT_NE(headline, nullptr);
    EXPECT_EQ(headline->font().weight(), QFont::DemiBold);
    EXPECT_DOUBLE_EQ(headline->font().pointSizeF(), Theme::ui(14, QFont::DemiBold).pointSizeF());
    EXPECT_EQ(box.palette().color(QPalette::Window), Theme::color(PaletteColor::surface));
    // Each button has room around its title at the text size.
    EXPECT_GE(keep->minimumWidth(), QFontMetrics(keep->font()).horizontalAdvance(keep->text()) + 20);
  }
  TextZoom::shared().usual();
}

}  // namespace
}  // namespace qx::app
