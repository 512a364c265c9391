#pragma once

#include <QIcon>
#include <QImage>

#include <array>
#include <string>

namespace qx::app {

/// The program's icon, drawn here rather than kept as pictures: a rounded navy tile with a
/// round trip's price line (up, a pullback, up to the exit) and a green mark at the exit. The
/// window, the tray, the notifications and the desktop's entries all show this one drawing;
/// the build writes it as the desktop's hicolor pictures (`image` at each of `sizes`) and as
/// their scalable form (`svg`), which traces the same shapes with the same numbers.
namespace AppIcon {

/// The sizes of the hicolor theme's pictures, in pixels.
inline constexpr std::array<int, 9> sizes{16, 22, 24, 32, 48, 64, 128, 256, 512};

/// The icon drawn on a transparent square of `size` pixels.
QImage image(int size);
/// The icon at every one of `sizes`, for windows and the tray.
QIcon icon();
/// The scalable picture of the same drawing, an SVG document of 512 by 512 units.
std::string svg();

}  // namespace AppIcon

}  // namespace qx::app
