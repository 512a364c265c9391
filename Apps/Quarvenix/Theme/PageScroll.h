#pragma once

#include <QScrollArea>

class QVBoxLayout;

namespace qx::app {

/// The scrolling frame of a page: its sections in a column 24 points in from each side, 16
/// from the top and 32 from the bottom, at most `zoomed(1240)` wide and centred. Panels in it
/// draw flat.
class PageScroll : public QScrollArea {
  Q_OBJECT
 public:
  explicit PageScroll(double spacing, QWidget* parent = nullptr);
  /// Adds a section under the others; a stretch above 0 lets it take the page's height.
  void addSection(QWidget* section, int stretch = 0);
  QWidget* column() const { return column_; }
  /// Scrolls the least that shows `section` (a widget inside a section), after laying out
  /// what changed in the sections since the last turn of the event loop: a row just added
  /// is scrolled to where it will be drawn, not where it was made.
  void reveal(QWidget* section);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void fit();
  QWidget* page_;
  QWidget* column_;
  QVBoxLayout* sections_;
};

}  // namespace qx::app
