#pragma once

#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "Theme/Palette.h"

namespace qx::app {

/// Labelled facts, one a row: the label in the muted colour on the left, the value in its
/// tint on the right, the row's help as the tooltip of both.
class DetailList : public QWidget {
  Q_OBJECT
 public:
  struct Row {
    std::string label{};
    std::string value{};
    std::optional<std::string> help{};
    PaletteColor tint{PaletteColor::ink};
    bool operator==(const Row&) const = default;
  };

  explicit DetailList(std::vector<Row> rows, QWidget* parent = nullptr);
  const std::vector<Row>& rows() const { return rows_; }
  /// What a screen reader says for a row: the label, a comma and a space, the value.
  static std::string spoken(const Row& row);

 private:
  std::vector<Row> rows_;
};

}  // namespace qx::app
