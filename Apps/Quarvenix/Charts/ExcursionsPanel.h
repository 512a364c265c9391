#pragma once

#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/Network.h"
#include "Records/Excursions.h"
#include "RuleBooks/RuleBook.h"
#include "Theme/Palette.h"

namespace qx::app {

class SegmentedTabs;

/// What the excursions panel shows, apart from any window.
namespace ExcursionPlan {

/// The set of the picked network: the first whose network equals it (no network matching no
/// network), else the first of the list, which must hold one.
const Excursions& shown(const std::vector<Excursions>& sets, const std::optional<Network>& network);

/// The stop of the book's first price-stop rule on that network (whatever its state), as a
/// positive fraction under the entry; none without such a rule.
std::optional<double> stop(const RuleBook& book, const std::optional<Network>& network);

/// One plotted trade, clamped into the plot.
struct Dot {
  std::string id{};
  double low{};
  double peak{};
  bool won{};
  bool operator==(const Dot&) const = default;
};

/// The chart's domains, dots and ticks.
struct Plot {
  double left{};  ///< L, the deepest low shown
  double top{};   ///< H, the highest peak shown
  std::pair<double, double> x{};
  std::pair<double, double> y{};
  std::vector<Dot> dots{};
  std::vector<double> xTicks{};
  std::vector<double> yTicks{};
};
/// The horizontal axis reaches at least 5% under the entry and the deepest low or the stop
/// with a tenth to spare, never past −105%; the vertical axis the 98th-percentile peak with
/// 15% to spare, at least 5%. Points whose low or peak is not a number are left out.
Plot plot(const Excursions& set, std::optional<double> stop);

/// The tick values from `from` to `to`: the first step of 1%, 2%, 5%, 10%, 20%, 25%, 50%,
/// 100%, 200%, 500%, 1,000% that gives at most 6 steps (else 2,000%), from the first multiple
/// of it at or above `from`, while below `to` (`to` itself only when hit exactly).
std::vector<double> ticks(double from, double to);
/// A tick's label: "0%", "+20%", "−13%".
std::string tick(double value);

/// The header's caption.
std::string caption(const Excursions& set);

/// One headline figure's text and colour: "—" in muted without a value, "0%" under 0.05%,
/// else the signed percentage, both in the figure's tint.
struct FigureText {
  std::string text{};
  PaletteColor color{PaletteColor::muted};
  bool operator==(const FigureText&) const = default;
};
FigureText figureText(std::optional<double> value, PaletteColor tint);

/// What assistive technologies read as the chart's value.
std::string spokenValue(const std::vector<Dot>& dots, std::optional<double> stop);

}  // namespace ExcursionPlan

/// The dots of the trades' lows and highs on fixed scales, with the price stop as a dashed
/// line and its tag above the plot.
class ExcursionsChart : public QWidget {
  Q_OBJECT
 public:
  ExcursionsChart(ExcursionPlan::Plot plot, std::optional<double> stop, bool withoutColor, QWidget* parent = nullptr);
  QRectF plotRect() const;
  const ExcursionPlan::Plot& plot() const { return plot_; }
  /// The stop's tag; none without a stop.
  QWidget* stopTag() const { return tag_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  double leftInset() const;
  void placeTag();
  ExcursionPlan::Plot plot_;
  std::optional<double> stop_;
  bool withoutColor_;
  QWidget* tag_{};
};

/// How far the closed trades moved while open: a dot per priced trade at its low and high,
/// the price stop, and three figures on how high winners went, how deep they dipped and how
/// deep losers fell; a network picker when the review has a set per network.
class ExcursionsPanel : public QWidget {
  Q_OBJECT
 public:
  ExcursionsPanel(std::vector<Excursions> sets, std::shared_ptr<const RuleBook> book, QWidget* parent = nullptr);

  /// The width the layout is chosen by (what the panel last measured).
  void setPanelWidth(double width);
  bool sideBySide() const;
  const Excursions& shownSet() const;
  /// The network picker; none with one set.
  SegmentedTabs* picker() const { return picker_; }
  ExcursionsChart* chart() const { return chart_; }
  /// The three figures' value texts and captions, as shown.
  std::vector<std::pair<QString, QString>> figures() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void rebuild();

  std::vector<Excursions> sets_;
  std::shared_ptr<const RuleBook> book_;
  double width_ = 900;
  std::optional<Network> network_{};
  bool builtSideBySide_ = false;
  bool builtWithoutColor_ = false;
  QWidget* content_{};
  SegmentedTabs* picker_{};
  ExcursionsChart* chart_{};
  std::vector<std::pair<QString, QString>> figures_{};
};

}  // namespace qx::app
