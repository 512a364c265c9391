#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Model/Async.h"
#include "Theme/Components.h"
#include "Trades/TradeFilter.h"

class QHBoxLayout;
class QLineEdit;
class QVBoxLayout;

namespace qx::app {

class FieldChrome;

/// The search box at the head of a row list: typed text narrows the list by token symbol at
/// once, and a floating list under the field suggests the offered filters whose names match;
/// Return takes the first, a click any, and the text is cleared. It edits the list's filters
/// and text where they live (the workspace) and keeps nothing of its own.
class FilterField : public QWidget {
  Q_OBJECT
 public:
  using Title = std::function<std::string(const TradeFilter&)>;
  static constexpr std::size_t maxSuggestions = 6;

  /// The offered filters the text suggests: not active yet, their lower-cased title holding
  /// the trimmed, lower-cased text; those with a word starting with it first, then the rest,
  /// each in offered order; at most six. None for a text of blanks.
  static std::vector<TradeFilter> suggestions(std::string_view text, const std::vector<TradeFilter>& filters,
                                              const std::vector<TradeFilter>& offered, const Title& title);

  /// `lead` (may be null) stands after the magnifier, before the text entry.
  FilterField(Observed<std::vector<TradeFilter>>& filters, Observed<std::string>& text, Title title,
              QWidget* lead = nullptr, QWidget* parent = nullptr);
  ~FilterField() override;

  /// The filters suggestions are taken from, in the caller's order.
  void setOffered(std::vector<TradeFilter> offered);
  /// A fixed width, or none to take what the row gives (the entry keeps zoomed(80)).
  void setFixedFieldWidth(std::optional<int> width);
  /// Moves the keyboard focus into the text entry.
  void focusEntry();
  /// Draws the field as focused whatever holds the focus (the render harness draws windows
  /// that are never active).
  void drawFocused(bool on);

  QLineEdit* entry() const { return entry_; }
  /// The suggestions shown now (empty while the list is hidden).
  std::vector<TradeFilter> shownSuggestions() const;
  /// The floating list, while shown; null otherwise.
  QWidget* suggestionList() const;
  /// The clear button while text is typed, else null.
  QWidget* clearButton() const { return clear_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void add(const TradeFilter& filter);
  void textChanged();
  void rebuildTrailing();
  void refreshList();
  void placeList();

  Observed<std::vector<TradeFilter>>& filters_;
  Observed<std::string>& text_;
  Title title_;
  std::vector<TradeFilter> offered_{};
  std::vector<TradeFilter> listed_{};
  bool drawFocused_{false};
  FieldChrome* chrome_{};
  QHBoxLayout* row_{};
  QLineEdit* entry_{};
  QWidget* trailing_{};
  QWidget* clear_{};
  /// The floating list lives on the window, above the rows; it may go before the field.
  QPointer<FloatingGlass> list_{};
  std::vector<Subscription> watches_{};
};

}  // namespace qx::app
