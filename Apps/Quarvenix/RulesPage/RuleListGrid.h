#pragma once

#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "Theme/Components.h"
#include "Theme/Palette.h"

class QHBoxLayout;
class QPainter;

namespace qx::app {

/// The fixed column widths of the rules list, in points at the current text size (each
/// base width through `zoomed` every time it is read).
struct RuleListWidths {
  static constexpr double kGlyph = 18;   // the state dot
  static constexpr double kBar = 150;    // the keeps bar
  static constexpr double kKeeps = 76;   // the keeps amount
  static constexpr double kTrust = 88;   // the trust meter with its grade word
  static constexpr double kTrades = 48;  // the trade count

  static double glyph();
  static double bar();
  static double keeps();
  static double trust();
  static double trades();
};

/// Which optional columns of the rules list fit the page's width.
struct RuleColumns {
  /// The keeps bar shows, and the keeps column widens to hold it.
  bool bar = false;
  /// The trust column shows the grade word beside the meter; without it the column is a
  /// narrow box with the meter alone.
  bool trustWord = false;
  bool trades = false;

  /// The width the page assumes until it has measured itself.
  static constexpr double kUnmeasuredWidth = 900;
  /// The columns at a page `width` points wide (each threshold included): the trust word
  /// from 440, the bar from 520, the trades from 600, each zoomed.
  static RuleColumns forWidth(double width);

  bool operator==(const RuleColumns&) const = default;
};

/// The column grid shared by the list's header and every row: 12 points between cells and
/// 12 points of inset at both sides; the rule name takes the free width.
struct RuleGrid {
  static constexpr double kSpacing = 12;
  static constexpr double kInset = 12;
  /// The trust column without its word.
  static constexpr double kNarrowTrust = 24;

  /// The keeps amount, plus the bar and 8 points when the bar shows.
  static double keepsWidth(const RuleColumns& columns);
  static double trustWidth(const RuleColumns& columns);

  struct Cells {
    QRectF glyph;
    QRectF name;
    QRectF keeps;
    QRectF trust;
    /// Only when the trades column shows.
    std::optional<QRectF> trades;
  };
  /// The cells of a row or header drawn in `row`; the name never gets a negative width.
  static Cells cells(const QRectF& row, const RuleColumns& columns);
};

/// The header line of the rules list: "Rule", the keeps heading in the accent ink, "Trust"
/// and "Trades" as the columns allow, over a hairline across the full width.
class RuleListHeader : public QWidget {
  Q_OBJECT
 public:
  struct Heading {
    QString text;
    PaletteColor colour = PaletteColor::muted;
    Qt::Alignment alignment = Qt::AlignLeft;
    QRectF box;
  };

  static constexpr double kFontSize = 11.5;
  /// How far a heading may shrink to fit its box.
  static constexpr double kLeastScale = 0.75;
  static constexpr double kBottomInset = 6;

  /// "Keeps in the replay" when the bar shows, "Keeps" otherwise.
  static QString keepsTitle(const RuleColumns& columns);
  /// The headings in order, with their boxes in a header `width` wide. The trust cell is an
  /// empty heading when its word does not fit; the trades cell is left out when it does not show.
  static std::vector<Heading> headings(double width, const RuleColumns& columns);
  static double height();
  /// The largest size of `font` (down to three quarters of it) at which `text` fits `width`.
  static double fittedSize(const QString& text, double width);
  static void paint(QPainter& painter, const QRectF& box, const RuleColumns& columns);

  explicit RuleListHeader(RuleColumns columns = {}, QWidget* parent = nullptr);
  RuleColumns columns() const { return columns_; }
  void setColumns(RuleColumns columns);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  RuleColumns columns_;
};

/// How the window holding a view takes part: the key window (it takes the keys), an active
/// window of the active application, or an inactive one.
enum class WindowActivity { key, active, inactive };
/// The activity of the window that holds `widget`.
WindowActivity windowActivity(const QWidget* widget);

/// The frame every row of the rules list is drawn in: a plain button over the whole row with
/// a selection fill, a hover fill and a focus outline.
class RuleRowChrome : public HoverButton {
  Q_OBJECT
 public:
  static constexpr double kRadius = 8;
  /// The row's height: 32 points, zoomed.
  static double height();
  /// The fill behind the row: the selection (softer in an inactive window), else the hover
  /// wash, else nothing.
  static std::optional<Tint> fill(bool selected, bool hovering, WindowActivity activity);
  /// The accent outline shows on the selected row while the list has the keys.
  static bool outlined(bool selected, bool focused, WindowActivity activity);
  /// The fill of a row in `row` (a list's delegate draws it this way, before the cells).
  static void paintBehind(QPainter& painter, const QRectF& row, bool selected, bool hovering, WindowActivity activity);
  /// The outline of a row in `row`, after the cells.
  static void paintOver(QPainter& painter, const QRectF& row, bool selected, bool focused, WindowActivity activity);

  /// A row that calls `tap` when clicked; its cells go into `cells()`.
  explicit RuleRowChrome(std::function<void()> tap, QWidget* parent = nullptr);
  /// The row's cells, left to right, 12 points apart and inset 12 points at both sides.
  QHBoxLayout* cells() const { return cells_; }

  bool selected() const { return selected_; }
  void setSelected(bool selected);
  bool focused() const { return focused_; }
  void setFocused(bool focused);
  WindowActivity activity() const { return windowActivity(this); }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void childEvent(QChildEvent* event) override;
  /// The height the row is fixed at: the list's row height, unless a row needs more to show
  /// its cells whole.
  virtual int fittedHeight() const { return static_cast<int>(height()); }
  /// Fixes the row at `fittedHeight`.
  void fitHeight() { setFixedHeight(fittedHeight()); }

 private:
  // Set before the layout: adding it already tells childEvent.
  QWidget* outline_ = nullptr;
  QHBoxLayout* cells_;
  bool selected_ = false;
  bool focused_ = false;
};

}  // namespace qx::app
