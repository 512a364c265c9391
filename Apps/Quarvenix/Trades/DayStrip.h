#pragma once

#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Theme/Palette.h"
#include "Trades/TradePeriod.h"

namespace qx::app {

/// The daily P&L strip: one equal cell per day, the latest at the right, coloured by the
/// day's result with a strength relative to the biggest day in view, a readout line above and
/// date labels below. The trader picks a day or a span with the mouse, the keyboard (Left,
/// Right, Shift, Return, Escape) or assistive technology; the strip hands it to `pick` and
/// shows what the owner passes back as `marked`.
class DayStrip : public QWidget {
  Q_OBJECT
 public:
  using Days = std::vector<DayPnL::Day>;
  /// A closed span of indices into the shown days.
  using Span = std::pair<int, int>;
  static constexpr double inset = 2;
  static constexpr double cellHeight = 26;

  // ---- What one render derives, apart from any window ----------------------------------
  /// How many of the last days fit: max(1, ⌊(width − 2·inset) / 5⌋), at most all of them.
  static std::size_t shownCount(std::size_t days, double width);
  /// The indices of the shown days that overlap `marked` (half-open); none when none does.
  static std::optional<Span> markedSpan(const Days& shown, const std::optional<std::pair<Date, Date>>& marked,
                                        const Calendar& calendar);
  /// The keyboard span between `lead` and `anchor` (the lead alone without one).
  static std::optional<Span> keyRange(std::optional<int> lead, std::optional<int> anchor, std::size_t count);
  /// The largest absolute result of the days, 1 without days, never under 0.01.
  static double top(const Days& shown);
  /// The fill of one day and its opacity.
  struct Fill {
    PaletteColor colour{PaletteColor::well};
    double opacity{1};
    bool operator==(const Fill&) const = default;
  };
  static Fill fill(const DayPnL::Day& day, double top);
  /// The gap between cells of pitch `cw`.
  static double gap(double cw);
  /// The rectangles of one cell: two halves with a gap through the middle for a losing day
  /// when marks beyond colour are asked for and the cell is taller than 6 points.
  static std::vector<QRectF> cellRects(const DayPnL::Day& day, int index, double cw, bool withoutColor);
  /// The day under x, clamped to the shown days.
  static int index(double x, double cw, std::size_t count);
  /// One arrow step: the new lead and anchor.
  static std::pair<std::optional<int>, std::optional<int>> step(std::optional<int> lead, std::optional<int> anchor,
                                                                int by, bool widen, std::size_t count);
  /// The readout of a span, a day or the strip: its text, ending in the figure, which keeps
  /// its own colour.
  struct Readout {
    std::string text{};
    std::string figure{};
    PaletteColor tint{PaletteColor::muted};
    bool operator==(const Readout&) const = default;
  };
  static Readout readout(const Days& shown, std::size_t hidden, const std::optional<Span>& span,
                             std::optional<int> day, const Calendar& calendar);
  /// The date labels: (index, text), the first day, month starts with room, and the last.
  static std::vector<std::pair<int, std::string>> labels(const Days& shown, double cw, const Calendar& calendar,
                                                         Date now);
  /// "Mar 3, 2 trades, +$5.00" for assistive technology.
  static std::string spoken(const Days& shown, const Span& span, const Calendar& calendar);
  /// "Daily P&L across 30 days, Mar 1 to Mar 30", or "No days".
  static std::string summary(const Days& shown, const Calendar& calendar);

  using Pick = std::function<void(Date first, Date last)>;
  DayStrip(Days days, std::optional<std::pair<Date, Date>> marked, Pick pick, std::function<void()> clear,
           Calendar calendar, std::function<Date()> now, QWidget* parent = nullptr);

  void setDays(Days days);
  void setMarked(std::optional<std::pair<Date, Date>> marked);
  /// Sets marks beyond colour (losing days notched).
  void setWithoutColor(bool on);

  // The passing view state, for tests and assistive technology.
  const Days& shownDays() const { return shown_; }
  std::optional<int> lead() const { return lead_; }
  std::optional<int> anchor() const { return anchor_; }
  std::optional<Span> drag() const { return drag_; }
  std::optional<Span> active() const;
  double pitch() const;
  QString readoutText() const;
  QRect cellsRect() const;

  // The named actions of assistive technology.
  void selectThisDay();
  void startRangeHere();
  void selectRangeToHere();
  void adjust(int by);
  QString spokenValue() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;

 private:
  void derive();
  void pickSpan(const Span& span);
  double stripWidth() const;
  void paintCells(QPainter& painter, const QRectF& strip);
  void paintLabels(QPainter& painter, const QRectF& area);

  Days days_;
  std::optional<std::pair<Date, Date>> marked_;
  Pick pick_;
  std::function<void()> clear_;
  Calendar calendar_;
  std::function<Date()> now_;
  bool withoutColor_{false};
  double width_{800};
  Days shown_{};
  std::size_t hidden_{};
  std::optional<Span> markedSpan_{};
  std::optional<Span> drag_{};
  std::optional<int> dragStart_{};
  std::optional<int> hover_{};
  std::optional<int> lead_{};
  std::optional<int> anchor_{};
};

}  // namespace qx::app
