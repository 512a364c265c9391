#pragma once

namespace qx::app {

/// Lengths in points, free of any toolkit so the theme's measures are tested without a window.
struct Size {
  double width = 0;
  double height = 0;
  bool operator==(const Size&) const = default;
};

struct Point {
  double x = 0;
  double y = 0;
  bool operator==(const Point&) const = default;
};

struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const Rect&) const = default;
};

/// A length that is safe to draw: NaN and negative lengths give 0, infinity gives `limit`.
double drawable(double length, double limit = 1e6);

}  // namespace qx::app
