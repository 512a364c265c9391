/*
 * Computes a wrapping row layout in two passes, one for the total size and one for the corners,
 * and decides how much of a summary text to show. Both layout passes clean their lengths first and
 * apply the same wrapping test, so a change to one must be made in the other or the children will
 * not fit the measured size.
 */
#include "Theme/Flow.h"

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "Theme/Display.h"

namespace qx::app {

double drawable(double length, double limit) {
  // NaN needs its own test because every comparison with it is false and it would pass through the
  // minimum below.
  if (std::isnan(length) || length <= 0) return 0;
  return std::min(length, limit);
}

namespace {

Size safe(const Size& size) { return {drawable(size.width), drawable(size.height)}; }

}  // namespace

namespace Flow {

// Three children 40 wide and 10 high, with spacing 5 in a width of 90, give 85 by 25: two fit in
// the first row, and the third would reach 130 and wraps.
Size measure(const std::vector<Size>& children, std::optional<double> offeredWidth, double spacing) {
  spacing = drawable(spacing);
  const bool bounded = offeredWidth && !std::isnan(*offeredWidth);
  const double offered = bounded ? std::max(0.0, *offeredWidth) : 0;
  double x = 0, rowHeight = 0, finished = 0, widest = 0;
  for (const Size& raw : children) {
    const Size child = safe(raw);
    if (bounded && x > 0 && x + child.width > offered) {
      finished += rowHeight + spacing;
      x = 0;
      rowHeight = 0;
    }
    widest = std::max(widest, x + child.width);
    x += child.width + spacing;
    rowHeight = std::max(rowHeight, child.height);
  }
  // Only a child wider than the offer can push the widest row past it, hence the cap.
  return {bounded ? std::min(widest, offered) : widest, finished + rowHeight};
}

std::vector<Point> place(const std::vector<Size>& children, const Rect& bounds, double spacing) {
  spacing = drawable(spacing);
  const double left = std::isfinite(bounds.x) ? bounds.x : 0;
  const double top = std::isfinite(bounds.y) ? bounds.y : 0;
  const double right = left + drawable(bounds.width);
  std::vector<Point> corners;
  corners.reserve(children.size());
  double x = left, y = top, rowHeight = 0;
  for (const Size& raw : children) {
    const Size child = safe(raw);
    if (x > left && x + child.width > right) {
      x = left;
      y += rowHeight + spacing;
      rowHeight = 0;
    }
    corners.push_back({x, y});
    x += child.width + spacing;
    rowHeight = std::max(rowHeight, child.height);
  }
  return corners;
}

}  // namespace Flow

int characterCount(std::string_view text) {
  const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> characters(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status) || !characters) return unicode.countChar32();
  characters->setText(unicode);
  int count = 0;
  // Each step ends one cluster, so "e" with a combining accent counts 1, where the code point
  // fallback above gives 2. Empty text gives 0.
  for (int32_t at = characters->next(); at != icu::BreakIterator::DONE; at = characters->next()) ++count;
  return count;
}

SummaryText SummaryText::of(std::string_view text) {
  if (characterCount(text) <= kLimit) return {std::string(text), false};
  std::string shown = Display::firstSentence(text);
  // A long text that is a single sentence may come back unchanged, and then nothing counts as
  // shortened.
  const bool shortened = shown != text;
  return {std::move(shown), shortened};
}

}  // namespace qx::app
