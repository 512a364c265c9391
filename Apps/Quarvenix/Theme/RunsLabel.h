#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Theme/Components.h"

namespace qx::app {

/// A sentence whose parts keep their own weight and colour (a figure set apart in semibold,
/// a loss in its colour) and wraps as one text. Every part is escaped, so outside text shows
/// as written; the colours follow the appearance.
class RunsLabel : public QLabel {
  Q_OBJECT
 public:
  struct Run {
    std::string text;
    /// None: the label's own colour.
    std::optional<PaletteColor> tint{};
    bool semibold = false;
    bool operator==(const Run&) const = default;
  };

  /// A text with "%@" places filled in order by `fills`, each its own run; the rest of the
  /// text in the label's look.
  static std::vector<Run> filled(const std::string& text, const std::vector<Run>& fills);

  RunsLabel(std::vector<Run> runs, double size, QFont::Weight weight, PaletteColor tint, QWidget* parent = nullptr);
  const std::vector<Run>& runs() const { return runs_; }
  /// The text as read, without its styling.
  QString plain() const;
  PaletteColor tint() const { return tint_; }

 private:
  void restyle();
  std::vector<Run> runs_;
  double size_;
  QFont::Weight weight_;
  PaletteColor tint_;
};

}  // namespace qx::app
