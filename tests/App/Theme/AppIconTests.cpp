// The program's icon: one drawing at every size of the hicolor theme, transparent outside its
// rounded tile, and an SVG of the same shapes.
#include "Theme/AppIcon.h"

#include <gtest/gtest.h>

#include <QXmlStreamReader>

namespace qx::app {
namespace {
namespace app_icon_tests {

TEST(AppIcon, EverySizeIsTheTileOnATransparentSquare) {
  for (const int size : AppIcon::sizes) {
    const QImage image = AppIcon::image(size);
    ASSERT_EQ(image.size(), QSize(size, size)) << size;
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << size << ": the corner lies outside the rounded tile";
    EXPECT_EQ(qAlpha(image.pixel(size - 1, size - 1)), 0) << size;
    // The tile's left edge, half way down, is solid navy.
    const QColor edge = image.pixelColor(size / 8 + 1, size / 2);
    EXPECT_EQ(edge.alpha(), 255) << size;
    EXPECT_GT(edge.blue(), edge.red()) << size;
  }
  const QIcon icon = AppIcon::icon();
  EXPECT_EQ(icon.availableSizes().size(), static_cast<qsizetype>(AppIcon::sizes.size()));
}

TEST(AppIcon, TheScalableFormIsAWellFormedSvgOfTheSameCanvas) {
  const std::string svg = AppIcon::svg();
  QXmlStreamReader reader(QByteArray::fromStdString(svg));
  std::vector<QString> elements;
  while (!reader.atEnd()) {
    if (reader.readNext() == QXmlStreamReader::StartElement) {
      elements.push_back(reader.name().toString());
      if (reader.name() == QLatin1String("svg")) {
        EXPECT_EQ(reader.attributes().value("viewBox").toString(), QStringLiteral("0 0 512 512"));
      }
    }
  }
  ASSERT_FALSE(reader.hasError()) << reader.errorString().toStdString();
  EXPECT_EQ(elements, (std::vector<QString>{"svg", "defs", "linearGradient", "stop", "stop", "rect", "line",
                                            "polyline", "circle"}));
}

}  // namespace app_icon_tests
}  // namespace
}  // namespace qx::app
