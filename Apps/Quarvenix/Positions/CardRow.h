#pragma once

#include <QString>
#include <QWidget>

#include <optional>
#include <string>

#include "Theme/Palette.h"

namespace qx::app {

class ThemedLabel;

/// One line of the execution card: a tinted symbol tile on the left, then a caption, the main
/// line, an optional smaller line and an optional extra view under them. The texts wrap (the
/// row grows, nothing is cut) and a hairline lies over the row's top edge, so stacked rows are
/// parted by single lines.
class CardRow : public QWidget {
  Q_OBJECT
 public:
  struct Content {
    std::string symbol;
    PaletteColor tint{PaletteColor::ink};
    PaletteColor fill{PaletteColor::well};
    QString label;
    QString main;
    std::optional<QString> sub{};
    std::optional<QString> help{};
  };

  /// `extra` (may be null) becomes the row's child under the texts.
  explicit CardRow(Content content, QWidget* extra = nullptr, QWidget* parent = nullptr);

  QWidget* tile() const { return tile_; }
  ThemedLabel* labelText() const { return label_; }
  ThemedLabel* mainText() const { return main_; }
  /// Null when the row has no second line.
  ThemedLabel* subText() const { return sub_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QWidget* tile_ = nullptr;
  ThemedLabel* label_ = nullptr;
  ThemedLabel* main_ = nullptr;
  ThemedLabel* sub_ = nullptr;
};

}  // namespace qx::app
