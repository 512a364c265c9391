#pragma once

#include <QWidget>

#include <string>
#include <vector>

#include "Coaching/YearInReview.h"
#include "Foundation/Date.h"
#include "Theme/Palette.h"

namespace qx::app {

/// What the year card says, worked out apart from its drawing so that what a shared picture
/// may and may not show is plain to read.
struct YearCardTexts {
  struct Figure {
    std::string value;
    std::string caption;
    PaletteColor tint = PaletteColor::ink;
  };
  struct Tile {
    std::string title;
    /// The value, or the fallback when the summary has none (then `muted`).
    std::string value;
    bool muted = false;
  };

  std::string title;
  std::string subtitle;
  /// Two to four, in their order on the card.
  std::vector<Figure> figures;
  /// Six, row by row.
  std::vector<Tile> tiles;
  std::string footer;

  /// The texts for `year`, hiding dollar amounts unless `dollars` and token names unless
  /// `names`; `now` dates the title of a year that is not over.
  static YearCardTexts make(const YearInReview& year, bool dollars, bool names, Date now);
};

/// The year in review as a picture card, 1200 × 675 points, drawn for the card renderer.
class YearCard : public QWidget {
 public:
  static constexpr int width = 1200;
  static constexpr int height = 675;

  YearCard(YearInReview year, bool dollars, bool names, Date now, QWidget* parent = nullptr);

  const YearCardTexts& texts() const { return texts_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  YearCardTexts texts_;
};

}  // namespace qx::app
