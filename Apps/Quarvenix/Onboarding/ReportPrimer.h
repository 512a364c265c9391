#pragma once

#include <QWidget>

#include <string>

namespace qx::app {

class IconButton;
class ThemedLabel;

/// The card "About your report": three pages the trader steps through with the arrows or
/// the arrow keys, on trust grades, rule states and what the rules keep. It reads no model.
class ReportPrimer : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kPages = 3;

  explicit ReportPrimer(int page = 0, QWidget* parent = nullptr);
  int page() const { return page_; }
  /// Moves `step` pages (−1 or +1), held within the pages.
  void move(int step);
  /// The page after moving `step` from `page`, held within the pages.
  static int moved(int page, int step);
  /// "Page 1 of 3".
  static std::string spokenPage(int page);
  static std::string title(int page);
  /// Whether the focus ring shows.
  bool ringShown() const { return hasFocus() && window() && window()->isActiveWindow(); }
  IconButton* backButton() const { return back_; }
  IconButton* nextButton() const { return next_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void show(int page);
  QWidget* content(int page);

  int page_;
  IconButton* back_ = nullptr;
  IconButton* next_ = nullptr;
  QWidget* dots_ = nullptr;
  QWidget* content_ = nullptr;
};

}  // namespace qx::app
