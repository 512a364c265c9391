#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Theme/Geometry.h"

namespace qx::app {

/// The wrapping layout of chips and tags: children left to right at their ideal sizes, a
/// new row when the next child would pass the right edge (never for the first in a row),
/// `spacing` between children and between rows. Sizes that are not finite count as 0.
namespace Flow {

/// The size the layout asks for in `offeredWidth` (none: unbounded, one row).
Size measure(const std::vector<Size>& children, std::optional<double> offeredWidth, double spacing);
/// The top-left corner of each child in `bounds`.
std::vector<Point> place(const std::vector<Size>& children, const Rect& bounds, double spacing);

}  // namespace Flow

/// What a one-line summary shows: the whole text up to 140 characters; past that its first
/// sentence, with the whole text behind an information button.
struct SummaryText {
  static constexpr int kLimit = 140;
  std::string shown;
  bool shortened = false;

  static SummaryText of(std::string_view text);
};

/// Characters as a reader counts them (grapheme clusters) in UTF-8 text.
int characterCount(std::string_view text);

}  // namespace qx::app
