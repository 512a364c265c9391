#pragma once

#include <QSize>
#include <QString>

#include <string>
#include <string_view>
#include <vector>

#include "Theme/TextFit.h"

class QWidget;

namespace qx::app {

/// The render harness's layout check: what a program can find wrong in a drawn surface without
/// an eye on it. A text that needs more room than it is given and is not shortened on purpose,
/// and two sibling widgets that cover each other where neither floats on purpose.
namespace LayoutCheck {

struct Problem {
  enum class Kind { cut, overlap };
  Kind kind = Kind::cut;
  /// The widget (its class, and the view it sits in) or the painter; for an overlap both widgets.
  QString who;
  /// The text cut, or the texts of the two widgets that overlap.
  QString text;
  /// A cut text: the room it needs and the room it has (the part of the widget that shows).
  /// An overlap: the rectangle the two share, and the smaller widget's size.
  QSize needed;
  QSize had;
  /// A painter's shortening: what its ellipsis hid, and whether the text was a sentence.
  QString hidden{};
  bool sentence = false;
  bool operator==(const Problem&) const = default;
};

/// Every problem among the shown widgets under `root` (itself included), which must be shown
/// and laid out: text widgets (labels, buttons, tabs; wrapped labels by the height their width
/// gives them) whose text is cut, and overlapping siblings. Widgets that draw their own text,
/// hidden and empty widgets, rich text and widgets marked as overlays are left out; so is the
/// clipping of a scroll area's viewport, whose content is meant to scroll, except at the sides
/// of one without a sideways scroll bar, whose content is meant to fit its width.
std::vector<Problem> walk(const QWidget& root);

/// A painter's miss as a problem of the surface.
Problem fromMiss(const TextFit::Miss& miss);

/// One line of the report: "surface, who, "text", needs W×H, has W×H" (an overlap: "overlap
/// W×H of W×H"; a shortening ends in "hides "…" of a name" or "of a sentence").
std::string line(std::string_view surface, const Problem& problem);

}  // namespace LayoutCheck

}  // namespace qx::app
