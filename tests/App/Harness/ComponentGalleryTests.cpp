#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QImage>

#include "Harness/ImageCheck.h"
#include "App/LayoutProblems.h"
#include "Harness/ComponentGallery.h"
#include "Theme/Components.h"
#include "Theme/Tabs.h"
#include "Theme/Theme.h"

namespace qx::app {
namespace {
namespace component_gallery_tests {

class ComponentGalleryTest : public ::testing::Test {
 protected:
  void SetUp() override { TextZoom::shared().usual(); }
  void TearDown() override { TextZoom::shared().usual(); }

  /// The gallery's buttons of one title, in the order the first row lays them.
  static std::vector<AppButton*> buttons(const ComponentGallery& gallery, const QString& title) {
    std::vector<AppButton*> found;
    for (auto* button : gallery.findChildren<AppButton*>()) {
      if (button->text().endsWith(title)) found.push_back(button);
    }
    return found;
  }
};

// At each text size the whole gallery, margins included, is 1,200 points grown by the zoom and
// draws something in light and dark; at the usual size every text and mark fits.
TEST_F(ComponentGalleryTest, TakesItsWidthAtEachTextSizeAndFitsWhatItHolds) {
  for (const auto& [scale, width] : {std::pair{1.0, 1200}, std::pair{1.5, 1800}}) {
    ASSERT_TRUE(TextZoom::shared().setScale(scale));
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
      ComponentGallery gallery;
      std::vector<LayoutCheck::Problem> problems;
      const auto bytes = SurfaceRender::png(gallery, std::nullopt, appearance, false, false, &problems);
      ASSERT_TRUE(bytes) << scale;
      const QImage image = QImage::fromData(*bytes, "PNG");
      EXPECT_EQ(image.width(), width) << scale;
      EXPECT_GT(image.height(), 200) << scale;
      EXPECT_FALSE(imagecheck::blank(image)) << scale;
      // The render runs draw the catalogue at the usual text size, where everything fits.
      if (scale != 1.0) continue;
      std::vector<std::string> lines;
      for (const auto& problem : problems) lines.push_back(LayoutCheck::line("components", problem));
      EXPECT_TRUE(lines.empty()) << (lines.empty() ? "" : lines.front());
    }
  }
}

// The buttons given the small size shifted by the zoom step take the regular size at 1.5, as
// the others keep theirs.
TEST_F(ComponentGalleryTest, TheShiftedSmallButtonsGrowWithTheText) {
  const auto sizeClasses = [&](const ComponentGallery& gallery) {
    std::vector<ButtonMetrics> metrics;
    for (const auto* title : {"Decide", "Follow", "See Trades", "Not today"}) {
      for (auto* button : buttons(gallery, QString::fromUtf8(title))) metrics.push_back(button->metrics());
    }
    return metrics;
  };
  const std::vector<ButtonMetrics> usual = {
      buttonMetrics(ButtonKind::ink, ButtonSizeClass::regular), buttonMetrics(ButtonKind::ink, ButtonSizeClass::small),
      buttonMetrics(ButtonKind::rule, ButtonSizeClass::small), buttonMetrics(ButtonKind::edged, ButtonSizeClass::small),
      buttonMetrics(ButtonKind::quiet, ButtonSizeClass::regular)};
  ComponentGallery atOne;
  EXPECT_EQ(sizeClasses(atOne), usual);

  ASSERT_TRUE(TextZoom::shared().setScale(1.5));
  ComponentGallery large;
  // The text zoom shifts every control a step at 1.5 and the button undoes it, so a button
  // keeps its class unless it asked for the shifted size itself.
  const std::vector<ButtonMetrics> grown = {
      buttonMetrics(ButtonKind::ink, ButtonSizeClass::regular), buttonMetrics(ButtonKind::ink, ButtonSizeClass::regular),
      buttonMetrics(ButtonKind::rule, ButtonSizeClass::regular),
      buttonMetrics(ButtonKind::edged, ButtonSizeClass::regular),
      buttonMetrics(ButtonKind::quiet, ButtonSizeClass::regular)};
  EXPECT_EQ(sizeClasses(large), grown);
  EXPECT_FALSE(buttons(large, "Start").at(0)->isEnabled());
}

// The tab controls start on "Closed trades" and "Replay"; a click moves only its own pick.
TEST_F(ComponentGalleryTest, EachTabControlKeepsItsOwnPick) {
  ComponentGallery gallery;
  EXPECT_EQ(gallery.scopeTabs()->selectedIndex(), 0u);
  EXPECT_EQ(gallery.chartTabs()->selectedIndex(), 0u);
  EXPECT_EQ(gallery.scope(), "closed");
  EXPECT_EQ(gallery.tab(), "replay");
  gallery.scopeTabs()->tab(1)->click();
  EXPECT_EQ(gallery.scope(), "open");
  EXPECT_EQ(gallery.tab(), "replay");
  gallery.chartTabs()->tab(2)->click();
  EXPECT_EQ(gallery.tab(), "habits");
  EXPECT_EQ(gallery.scope(), "open");
}

}  // namespace component_gallery_tests
}  // namespace
}  // namespace qx::app
