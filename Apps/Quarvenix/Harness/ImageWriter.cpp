// The harness's image writer: one view drawn offscreen, in one appearance, to PNG bytes (or,
// for a gate whose images nobody opens, to a line that says what the image was).
#include <QBuffer>
#include <QCoreApplication>
#include <QHash>
#include <QImage>
#include <QLayout>
#include <QPixmap>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>

#include "Harness/ImageCheck.h"
#include "Harness/SurfaceRender.h"
#include "Theme/Theme.h"

namespace qx::app {

namespace {

/// The palette's appearance for a look; the system setting resolves as the theme resolves it.
AppearanceName appearanceName(Appearance appearance, bool highContrast) {
  if (appearance == Appearance::system) {
    Theme::shared().apply(Appearance::system);
    appearance = Theme::shared().appearance() == AppearanceName::dark ? Appearance::dark : Appearance::light;
  }
  if (appearance == Appearance::dark) return highContrast ? AppearanceName::highContrastDark : AppearanceName::dark;
  return highContrast ? AppearanceName::highContrastLight : AppearanceName::light;
}

/// Puts the theme's appearance back when the image is made, so an image never changes the
/// appearance the application draws in.
class AppearanceScope {
 public:
  AppearanceScope() : previous_(Theme::shared().appearance()) {}
  ~AppearanceScope() { Theme::shared().setAppearance(previous_); }
  AppearanceScope(const AppearanceScope&) = delete;
  AppearanceScope& operator=(const AppearanceScope&) = delete;

 private:
  std::optional<AppearanceName> previous_;
};

/// Lets the layouts of the view (and the widgets they hold) take their geometry now, without
/// running any other queued work.
void settle(QWidget& view) {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  if (QLayout* layout = view.layout()) layout->activate();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

/// The size the view asks for: its size hint within its minimum and maximum, with the height
/// its width needs when the height follows the width.
QSize fittingSize(const QWidget& view) {
  QSize size = view.sizeHint();
  if (!size.isValid()) size = view.size();
  size = size.expandedTo(view.minimumSizeHint()).expandedTo(view.minimumSize()).boundedTo(view.maximumSize());
  if (view.hasHeightForWidth()) {
    const int height = view.heightForWidth(size.width());
    if (height > 0) size.setHeight(height);
  }
  return size;
}

}  // namespace

std::optional<QImage> SurfaceRender::grabbed(QWidget& view, const std::optional<QSizeF>& size, Appearance appearance,
                                             bool highContrast, bool withoutColor,
                                             std::vector<LayoutCheck::Problem>* layout) {
  const AppearanceScope scope;
  Theme::shared().setAppearance(appearanceName(appearance, highContrast));
  // Always set, true or false: the image never depends on how this machine is set up.
  view.setProperty("qxWithoutColor", withoutColor);

  // Shown as a window that is never put on screen, so it is polished and laid out as the
  // trader would see it; closing it must not end the application.
  view.setAttribute(Qt::WA_DontShowOnScreen, true);
  view.setAttribute(Qt::WA_QuitOnClose, false);
  if (size) {
    if (!std::isfinite(size->width()) || !std::isfinite(size->height())) return std::nullopt;
    view.resize(static_cast<int>(std::lround(std::clamp(size->width(), 0.0, 32'000.0))),
                static_cast<int>(std::lround(std::clamp(size->height(), 0.0, 32'000.0))));
  }
  view.show();
  settle(view);
  if (!size) {
    view.resize(fittingSize(view));
    settle(view);
  }
  if (view.width() <= 0 || view.height() <= 0) {
    view.hide();
    return std::nullopt;
  }

  // The painters say which of their texts missed their boxes while the image is drawn.
  if (layout) TextFit::startRecording();
  const QImage image = view.grab().toImage();
  if (layout) {
    for (const TextFit::Miss& miss : TextFit::stopRecording()) layout->push_back(LayoutCheck::fromMiss(miss));
    for (LayoutCheck::Problem& problem : LayoutCheck::walk(view)) layout->push_back(std::move(problem));
  }
  view.hide();
  if (image.isNull()) return std::nullopt;
  return image;
}

std::optional<QByteArray> SurfaceRender::png(QWidget& view, const std::optional<QSizeF>& size, Appearance appearance,
                                             bool highContrast, bool withoutColor,
                                             std::vector<LayoutCheck::Problem>* layout) {
  const auto image = grabbed(view, size, appearance, highContrast, withoutColor, layout);
  if (!image) return std::nullopt;
  QByteArray bytes;
  QBuffer buffer(&bytes);
  if (!buffer.open(QIODevice::WriteOnly) || !image->save(&buffer, "PNG")) return std::nullopt;
  return bytes;
}

std::string SurfaceRender::drawnLine(const std::string& file, QImage image) {
  // Both checks read the pixels in one format. Converted once here, in place when nothing else
  // holds the image, each finds it in that format and converts nothing; else each would make a
  // copy of every pixel of its own.
  const QImage pixels = std::move(image).convertToFormat(QImage::Format_ARGB32);
  return file + ' ' + std::to_string(pixels.width()) + 'x' + std::to_string(pixels.height()) + ' ' +
         imagecheck::digest(pixels) + (imagecheck::blank(pixels) ? " blank" : " drawn");
}

bool SurfaceRender::write(QWidget& view, const std::optional<QSizeF>& size, const std::filesystem::path& file,
                          Appearance appearance, bool highContrast, std::vector<LayoutCheck::Problem>* layout) {
  if (options().noPng) {
    const auto image = grabbed(view, size, appearance, highContrast, options().withoutColor, layout);
    if (!image) return false;
    // A line at a time and flushed, so that whoever watches the run can count what it drew.
    std::ofstream out(file.parent_path() / "drawn.txt", std::ios::binary | std::ios::app);
    out << drawnLine(file.filename().string(), std::move(*image)) << '\n';
    out.close();
    return static_cast<bool>(out);
  }
  const auto bytes = png(view, size, appearance, highContrast, options().withoutColor, layout);
  if (!bytes) return false;
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(bytes->constData(), bytes->size());
  out.close();
  if (out) return true;
  // A half-written image would pass for a drawing; leave none.
  std::error_code ignored;
  std::filesystem::remove(file, ignored);
  return false;
}

}  // namespace qx::app
