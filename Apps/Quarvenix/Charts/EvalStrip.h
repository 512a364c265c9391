#pragma once

#include <QWidget>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Foundation/Date.h"
#include "Records/HoldReport.h"
#include "Theme/Palette.h"

namespace qx::app {

/// A shared selected index: read afresh on every `get`, written through `set`. The owner of
/// the value decides what a write means; the views only pass it on.
struct TickBinding {
  std::function<std::optional<int>()> get;
  std::function<void(std::optional<int>)> set;
};

/// The thin timeline under a trade's price path that grades each hold moment: a glyph per
/// tick at its time since the buy, a bar at every sale, the counted moments drawn larger and
/// one tick selectable by click, the arrow keys or the accessibility adjust action.
class EvalStrip : public QWidget {
  Q_OBJECT
 public:
  using Verdict = HoldReport::Verdict::Case;

  /// The glyph of a verdict: its shape, colour and size before the text zoom.
  struct Glyph {
    enum class Shape { ring, dot, down, up };
    Shape shape{Shape::ring};
    PaletteColor color{PaletteColor::muted};
    double size{};
    bool operator==(const Glyph&) const = default;
  };
  static Glyph mark(Verdict verdict, bool large);
  /// Draws a glyph centred on `centre` (the holds lens draws its rows with it too).
  static void paintMark(QPainter& painter, const QPointF& centre, Verdict verdict, bool large);

  /// "After 2h, at +12%, 5.0% below the high: a sale did better", or for a sale "Your sale
  /// after 2h, at +12%: holding did better".
  static std::string describe(const HoldReport::Tick& tick, Date openedAt);
  /// "Moments: 12. Selling did better: 3. Holding did better: 1."
  static std::string summary(const std::vector<HoldReport::Tick>& ticks);

  /// Where a tick sits, as a share of the strip's width: its time since `openedAt` over
  /// `hold`, held to 0…1.
  static double fraction(Date at, Date openedAt, double hold);
  /// The tick closest to `x` on a strip `width` wide; the lower index wins a tie. None
  /// without ticks.
  static std::optional<int> nearest(const std::vector<HoldReport::Tick>& ticks, Date openedAt, double hold, double x,
                                    double width);
  /// The selection after an arrow key (`step` +1 right, −1 left) over `count` ticks: from none
  /// the first or the last tick, else one step held inside the ticks.
  static int stepped(std::optional<int> selected, int step, int count);
  /// The selection after the accessibility adjust action, none when it would leave the ticks.
  static std::optional<int> adjusted(std::optional<int> selected, int step, int count);

  EvalStrip(std::vector<HoldReport::Tick> ticks, std::set<int> moments, Date openedAt, double hold,
            TickBinding selected, QWidget* parent = nullptr);

  const std::vector<HoldReport::Tick>& ticks() const { return ticks_; }
  /// The accessibility value: the selected tick's reading, else the overview.
  std::string spokenValue() const;
  /// Whether the focus ring is drawn now.
  bool ringShown() const;
  /// The selected index when it lies inside the ticks.
  std::optional<int> shownSelection() const;
  /// The accessibility adjust action: +1 increments, −1 decrements.
  void adjust(int step);

  /// Room the widget keeps on each side of its time scale, so that a glyph, the selection box
  /// and the focus ring at either end are drawn whole. The scale itself spans the width less
  /// twice this; the chart widens the widget by it on both sides of its plot area.
  void setOverhang(double overhang);
  double overhang() const { return overhang_; }
  /// The horizontal extent of the time scale in the widget.
  double scaleWidth() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void select(std::optional<int> index);
  void refreshSpoken();

  std::vector<HoldReport::Tick> ticks_;
  std::set<int> moments_;
  Date openedAt_;
  double hold_;
  TickBinding selected_;
  double overhang_ = 0;
};

}  // namespace qx::app
