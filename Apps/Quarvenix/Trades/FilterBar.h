#pragma once

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Model/Async.h"
#include "Theme/Components.h"
#include "Theme/FocusLink.h"
#include "Theme/Palette.h"
#include "Trades/TradeFilter.h"
#include "Trades/TradeFocus.h"

class QBoxLayout;
class QHBoxLayout;
class QMenu;
class QVBoxLayout;

namespace qx::app {

class Published;
class Workspace;

class FilterField;

/// A capsule of one line of text in `tint` on `fill`, `height` points high (zoomed), with a
/// close button ("xmark") when `remove` is given. `edge` draws a thin outline.
class RemovableChip : public QWidget {
  Q_OBJECT
 public:
  struct Look {
    PaletteColor tint{PaletteColor::ink};
    PaletteColor fill{PaletteColor::well};
    double height{24};
    double textSize{12};
    double markSize{9};
    double leading{10};
    double trailing{8};
    std::optional<PaletteColor> edge{};
  };
  /// `help` is the close button's tooltip, `spoken` its accessible name.
  RemovableChip(const QString& text, Look look, std::function<void()> remove, const QString& help,
                const QString& spoken, QWidget* parent = nullptr);
  QString text() const { return text_; }
  const Look& look() const { return look_; }
  /// The close button; null when the chip cannot be removed.
  QAbstractButton* closeButton() const { return close_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
  Look look_;
  QAbstractButton* close_{};
};

/// The "Filter" pull-down that turns offered filters on and off.
class FilterMenu : public AppButton {
  Q_OBJECT
 public:
  using Title = std::function<std::string(const TradeFilter&)>;
  /// One entry of the menu as it is built now.
  struct Entry {
    enum class Kind { section, toggle, divider, removeAll };
    Kind kind{Kind::toggle};
    std::string text{};
    std::optional<TradeFilter> filter{};
    bool on{};
    bool operator==(const Entry&) const = default;
  };
  /// "Result", "Not followed", "Network", "Tags", then "Remove the Filters" while any is on.
  /// Filters of a named rule are never listed.
  static std::vector<Entry> entries(const std::vector<TradeFilter>& filters, const std::vector<TradeFilter>& offered,
                                    const Title& title);
  /// "Filter", or "Filter · 2" counting every active filter.
  static std::string face(const std::vector<TradeFilter>& filters);

  FilterMenu(Observed<std::vector<TradeFilter>>& filters, std::vector<TradeFilter> offered, Title title,
             QWidget* parent = nullptr);
  QMenu* popup() const { return menu_; }
  /// Turns one offered filter on (appended) or off (every equal one removed).
  void toggle(const TradeFilter& filter, bool on);

 private:
  void rebuild();
  Observed<std::vector<TradeFilter>>& filters_;
  std::vector<TradeFilter> offered_;
  Title title_;
  QMenu* menu_;
};

/// One removable chip per active filter, in their order; a named rule's in the accent colours.
class ActiveFilters : public QWidget {
  Q_OBJECT
 public:
  /// The chip colours of a filter: text and fill.
  static std::pair<PaletteColor, PaletteColor> colours(const TradeFilter& filter);

  ActiveFilters(Observed<std::vector<TradeFilter>>& filters, const FilterMenu::Title& title, QWidget* parent = nullptr);
  std::vector<RemovableChip*> chips() const;
};

/// The filled chip that names the focus set a list is narrowed to, with a button that clears it.
class FocusChip : public RemovableChip {
  Q_OBJECT
 public:
  FocusChip(const std::string& text, const std::string& help, std::function<void()> clear, QWidget* parent = nullptr);
};

/// The strip of controls above the trade list: the filter field with the focus chip, the
/// filter menu, the active filter chips and the link to the skipped transactions, in one row
/// on a wide list and in two rows on a narrow one.
class FilterBar : public QWidget {
  Q_OBJECT
 public:
  /// The width from which the bar takes one row: 1000 points while a focus set narrows the
  /// list, 820 otherwise (raw widths, not zoomed).
  static double threshold(bool focused) { return focused ? 1000 : 820; }
  /// From the threshold on; above text size 1 from the zoomed threshold, since the field,
  /// the menu and the chips of one row grow with the text and would run into each other.
  static bool oneRow(double width, bool focused);

  FilterBar(const Published& published, Workspace& workspace, std::shared_ptr<const RuleBook> book, long long skipped,
            QWidget* parent = nullptr);
  ~FilterBar() override;

  /// Builds the bar for the trips of the focus set (or all trips) and the listed rows, at
  /// the list width the page measured.
  void update(const std::vector<RoundTrip>& set, const std::vector<RoundTrip>& rows,
              const std::vector<TradeFilter>& offered, double width);
  /// The link to the skipped transactions; the bar keeps it through its rebuilds.
  void setSkippedLink(QWidget* link);

  FilterField* field() const { return field_; }
  FilterMenu* menu() const { return menu_; }
  ActiveFilters* chips() const { return chips_; }
  FocusChip* focusChip() const { return focusChip_; }
  AboutButton* focusAbout() const { return about_; }
  /// Whether the bar lays out in one row now; how many rows it shows.
  bool inOneRow() const { return oneRow_; }
  int rowCount() const;

 private:
  std::string title(const TradeFilter& filter) const;
  void rebuildLead(const std::vector<RoundTrip>& set, const std::vector<RoundTrip>& rows);

  const Published& published_;
  Workspace& workspace_;
  std::shared_ptr<const RuleBook> book_;
  long long skipped_;
  bool oneRow_{true};
  bool secondRow_{false};
  QWidget* lead_{};
  QHBoxLayout* leadRow_{};
  FilterField* field_{};
  FilterMenu* menu_{};
  ActiveFilters* chips_{};
  FocusChip* focusChip_{};
  AboutButton* about_{};
  QWidget* skippedLink_{};
  QVBoxLayout* column_{};
};

}  // namespace qx::app
