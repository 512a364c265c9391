#pragma once

#include <QPainter>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Model/Async.h"
#include "Model/ColumnSort.h"
#include "RuleBooks/RuleBook.h"
#include "Theme/ButtonMetrics.h"
#include "Theme/Components.h"
#include "Theme/Palette.h"
#include "Trades/TradePeriod.h"
#include "Trades/TradeQuery.h"

class QAbstractItemView;
class QLabel;
class QVBoxLayout;

namespace qx::app {

class Published;
class Workspace;
class NotesModel;

/// A column header of a list: its title, and on the column the list is sorted by a chevron
/// that points up while the order is ascending. A click sorts by the column, or flips the
/// direction when the list is sorted by it already (`ColumnSort::clicked`).
///
/// The button is not a template: it reads the list's order through `Binding::state` and
/// changes it through `Binding::click`. `over` binds it to an observed `ColumnSort` of any
/// key type and repaints it whenever that order changes.
class SortButton : public HoverButton {
  Q_OBJECT
 public:
  struct Binding {
    /// None while another column sorts the list; else whether the order is ascending.
    std::function<std::optional<bool>()> state;
    /// What a click does.
    std::function<void()> click;
  };

  /// `trailing` pushes the title to the trailing edge (numeric columns); `tint` is the
  /// title's colour while the list is sorted by another column.
  SortButton(const QString& title, Binding binding, bool trailing = false, PaletteColor tint = PaletteColor::muted,
             QWidget* parent = nullptr);

  /// A header for `key` over the list's order `sort`.
  template <typename Key>
  static SortButton* over(const QString& title, Key key, Observed<ColumnSort<Key>>& sort, bool trailing = false,
                          PaletteColor tint = PaletteColor::muted, QWidget* parent = nullptr) {
    Binding binding;
    binding.state = [&sort, key]() -> std::optional<bool> {
      if (!(sort->key == key)) return std::nullopt;
      return sort->ascending;
    };
    binding.click = [&sort, key] { sort = sort->clicked(key); };
    auto* button = new SortButton(title, std::move(binding), trailing, tint, parent);
    button->watch_ = sort.subscribe([button] { button->refresh(); });
    return button;
  }

  QString title() const { return title_; }
  bool trailing() const { return trailing_; }
  /// None while another column sorts the list; else whether the order is ascending.
  std::optional<bool> order() const;
  bool active() const { return order().has_value(); }
  /// Ink on the sorting column, the tint on the others.
  PaletteColor foreground() const;
  /// "Sort by size": the title in lower case.
  static QString help(const QString& title);

  /// Re-reads the order: repaints and retells assistive technologies.
  void refresh();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

  /// Where the title and the chevron go in a header `width` wide, for a title `titleWidth`
  /// wide at full size: the title shrinks to 75% of its size before it is cut.
  struct Layout {
    double titleX = 0;
    double titleWidth = 0;
    /// The font scale the title is drawn at, from 0.75 to 1.
    double titleScale = 1;
    /// The chevron's left edge; none on the other columns.
    std::optional<double> chevronX;
    bool operator==(const Layout&) const = default;
  };
  static Layout layout(double width, double titleWidth, double chevronWidth, bool trailing, bool active);
  /// The chevron's box at the current text size, and the gap between it and the title.
  static double chevronWidth();
  static constexpr double kGap = 3;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString title_;
  Binding binding_;
  bool trailing_;
  PaletteColor tint_;
  Subscription watch_;
};

/// The rounded panel that frames a list: a header of column titles pinned at its top, the
/// list under it. The list scrolls under the header, which never moves. With "qxFlatPanels"
/// set above it the panel has no shadow and a hairline border over its content.
class ListPanel : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kRadius = 16;
  static constexpr double kHeaderPadding = 16;

  explicit ListPanel(QWidget* header = nullptr, QAbstractItemView* list = nullptr, QWidget* parent = nullptr);

  /// The column headers; the panel sets their font (12 points, medium), which the sort
  /// buttons inherit.
  void setHeader(QWidget* header);
  /// The rows: a list view (or any item view) whose viewport the panel draws on its surface.
  void setList(QAbstractItemView* list);
  QWidget* header() const { return header_; }
  QAbstractItemView* list() const { return list_; }
  bool flat() const { return flat_; }

  /// zoomed(32).
  static int headerHeight();
  /// The panel's rounded rectangle inside the room kept for its shadow.
  QRect panelRect() const;

  QSize sizeHint() const override;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  class Border;
  void refresh();
  void relayout();

  QWidget* header_ = nullptr;
  QAbstractItemView* list_ = nullptr;
  Border* border_;
  bool flat_ = false;
};

/// The frame of one row, painted by the list's delegate under the row's columns.
struct RowChrome {
  static constexpr double kPadding = 16;
  static constexpr double kSpacing = 16;
  static constexpr double kFontSize = 13;
  static constexpr double kHairlineInset = 12;

  /// zoomed(34): the height of every row.
  static int height();
  /// The font of a row's columns (13 points).
  static QFont font();
  /// The background, first rule that applies: selected: the row highlight, at 0.55 in a
  /// window that is not active; hovered: the row highlight at 0.5; otherwise none.
  static std::optional<Tint> background(bool selected, bool hovered, bool windowActive);
  /// Where the columns go: the row less 16 points at both sides.
  static QRectF content(const QRectF& row);
  /// The 1-point hairline at 0.7 along the bottom, inset 12 points at both sides.
  static QRectF hairline(const QRectF& row);
  /// Paints the background and the hairline of a row.
  static void paint(QPainter& painter, const QRect& row, bool selected, bool hovered, bool windowActive);
};

/// The empty state of a list: a symbol with the headline, an explanation, and buttons that
/// widen the list: the ways out (each dropping one part of the query) and the caller's
/// button that shows everything.
class EmptyList : public QWidget {
  Q_OBJECT
 public:
  /// A button: its finished title (shown as written) and what it does.
  struct Action {
    std::string title;
    std::function<void()> run;
  };

  /// How the parts of a query are named in the ways out: a filter's title in the list's
  /// rule book, and the title of a span of picked days.
  struct PartNames {
    std::function<std::string(const TradeFilter&)> filter;
    std::function<std::string(const DayRange&)> days;
  };

  EmptyList(const QString& title, const std::string& systemImage, const QString& detail, std::optional<Action> showAll,
            std::vector<Action> ways, QWidget* parent = nullptr);

  /// At most two ways out of an empty list, each dropping the one part of `query` that shows
  /// the most rows of `trips` ("Without “Wins”: 3 trades"; "… positions" for the open
  /// positions), most rows first. A way drops its part through `Workspace::loosen`, so Back
  /// returns to the narrower list. No part to drop, or none that shows a row: none.
  static std::vector<Action> ways(const TradeQuery& query, const std::vector<RoundTrip>& trips,
                                  const Published& published, Workspace& workspace, NotesModel& notesModel,
                                  const RuleBook& book, bool positions, const PartNames& names);

  /// The buttons in order: the ways out, then the show-all button.
  const std::vector<AppButton*>& buttons() const { return buttons_; }
  QString symbol() const;


 private:
  std::vector<AppButton*> buttons_;
  QLabel* symbol_;
};

}  // namespace qx::app
