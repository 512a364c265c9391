/*
 * Turns results and sizes into rectangles, points and palette names, and paints nothing itself.
 * Sizes pass through `drawable` and results are checked for values that are not finite before any
 * arithmetic, so the painting code can use the shapes as they come. The functions keep no state:
 * equal input gives an equal shape, so a widget may ask again for each paint and each mouse event.
 */
#include "Theme/MarkGeometry.h"

#include <algorithm>
#include <cmath>

#include "Foundation/L10n.h"
#include "Theme/Axis.h"

namespace qx::app::Marks {
namespace {

double finiteOr(double value, double otherwise) { return std::isfinite(value) ? value : otherwise; }

}  // namespace

// The lower half is placed from the bottom edge, so the two halves fill the rectangle exactly. At
// height 20 the gap is round(2.8) = 3 and each half is 8.5 high, the second starting 11.5 below
// the top.
std::vector<Rect> dayCell(const Rect& raw, bool split) {
  const Rect rect{finiteOr(raw.x, 0), finiteOr(raw.y, 0), drawable(raw.width), drawable(raw.height)};
  if (!split || rect.height <= 6) return {rect};
  const double gap = std::max(2.0, std::round(rect.height * 0.14));
  const double half = (rect.height - gap) / 2;
  return {Rect{rect.x, rect.y, rect.width, half}, Rect{rect.x, rect.y + rect.height - half, rect.width, half}};
}

// With pnl −50, top 200 and width 120, half is 60 and the ratio 0.25, so the bar is 15 long and
// runs from 45 to the centre at 60.
PnLBarShape pnlBar(double pnl, double top, double width) {
  // A result that is not a number draws as zero; a scale that is not a number as none.
  if (std::isnan(pnl)) pnl = 0;
  const double half = drawable(width) / 2;
  // The floor of 0.01 keeps the division below away from zero when every result is zero.
  const double scale = std::isfinite(top) && top > 0.01 ? top : 0.01;
  const double ratio = std::abs(pnl) / scale;
  // The cap at 1 lets an infinite result, or one beyond `top`, fill its half and no more. The 1.5
  // floor keeps a tiny result visible, and gives a zero result a muted stub right of the centre.
  const double length = std::max(1.5, half * std::min(ratio, 1.0));
  PnLBarShape shape;
  shape.centre = half;
  shape.barWidth = length;
  shape.barX = pnl < 0 ? half - length : half;
  shape.tint = pnl > 0 ? PaletteColor::gain : pnl < 0 ? PaletteColor::loss : PaletteColor::muted;
  return shape;
}

DivergingLayout diverging(const std::vector<DivergingBar>& bars, const std::optional<DivergingBand>& band, double width,
                          double plotHeight, double labelSpace, double axisSpace, double maxColumn, double leading) {
  width = drawable(width);
  plotHeight = drawable(plotHeight);
  labelSpace = drawable(labelSpace);
  axisSpace = drawable(axisSpace);
  // Capped at the width so that the room left for columns cannot turn negative.
  leading = std::min(drawable(leading), width);
  DivergingLayout layout;
  double top = 0;
  // Only finite results set the scale; one infinite result would otherwise flatten the other bars
  // to nothing.
  for (const auto& bar : bars)
    if (std::isfinite(bar.pnl)) top = std::max(top, std::abs(bar.pnl));
  layout.top = bars.empty() ? 1 : std::max(top, 0.01);
  layout.leading = leading;
  const double columns = width - leading;
  layout.slot = bars.empty() ? columns : columns / static_cast<double>(bars.size());
  layout.half = plotHeight / 2;
  layout.height = labelSpace + plotHeight + axisSpace;
  const double slot = layout.slot;

  const bool banded = band && band->first <= band->last;
  if (banded) {
    // A double, so that half of an odd count keeps its fraction: positions 2 to 4 give 1.5 + 2 =
    // 3.5 slots as the label's centre.
    const double count = band->last - band->first + 1;
    layout.band = Rect{leading + slot * band->first, 0, slot * count, labelSpace + plotHeight};
    layout.bandLabelCentre = {leading + (count / 2 + band->first) * slot, 10};
  }
  layout.zeroLine = Rect{leading, labelSpace + layout.half, columns, 1};
  if (!bars.empty()) {
    // At least one round value either side of zero: a scale of "$0" alone says nothing.
    std::vector<double> values;
    // Asks for more ticks until at least three come back, and after 12 keeps the last answer.
    for (int count = 4; count <= 12 && values.size() < 3; count += 2) values = Axis::ticks(-layout.top, layout.top, count);
    for (const double value : values)
      layout.ticks.push_back({value, labelSpace + layout.half - value * layout.half / layout.top});
  }

  // A 50-point slot is padded by 8 on each side and leaves 34 for the column; a 20-point slot is
  // padded by 3.6 and leaves 12.8.
  const double padding = std::min(8.0, 0.18 * slot);
  const double columnWidth = std::max(0.0, std::min(drawable(maxColumn), slot - 2 * padding));
  for (std::size_t i = 0; i < bars.size(); ++i) {
    const auto& bar = bars[i];
    DivergingLayout::Column column;
    const double x = leading + slot * static_cast<double>(i);
    column.slot = Rect{x, labelSpace, slot, plotHeight};
    column.column = Rect{x + (slot - columnWidth) / 2, labelSpace, columnWidth, plotHeight};
    const int position = static_cast<int>(i);
    column.inBand = banded && position >= band->first && position <= band->last;
    // An infinite result fills its half; one that is not a number draws nothing.
    const double pnl = std::isnan(bar.pnl) ? 0 : bar.pnl;
    double length = std::min(layout.half, std::abs(pnl) * layout.half / layout.top);
    // Applied to non-zero results only, so a small one stays visible while a zero keeps no bar at
    // all.
    if (pnl != 0 && length < 1.5) length = 1.5;
    if (pnl > 0) {
      column.bar = Rect{column.column.x, labelSpace + layout.half - length, columnWidth, length};
      column.tint = PaletteColor::gain;
    } else if (pnl < 0) {
      column.bar = Rect{column.column.x, labelSpace + layout.half, columnWidth, length};
      column.tint = PaletteColor::loss;
    }
    if (bar.label)
      column.labelCentre = Point{x + 0.5 * slot, labelSpace + plotHeight + 2 + axisSpace / 2};
    layout.columns.push_back(std::move(column));
  }
  return layout;
}

std::string stateTitle(RuleState state) {
  switch (state) {
    case RuleState::off: return L10n("Off");            // A rule's state: not in the replay
    case RuleState::trying: return L10n("Test");        // A rule's state: in the replay, to see its result
    case RuleState::following: return L10n("Follow");   // A rule's state: followed, and compared with each new trade
  }
  return {};
}

// The help text names the state even when the label leaves it out. Only a followed rule's look
// depends on `windowActive`: its fill fades to 0.72 in an inactive window.
RuleChipLook ruleChip(const std::string& name, RuleState state, bool saysState, bool windowActive) {
  RuleChipLook look;
  const std::string titled = name + " \u00b7 " + stateTitle(state);
  look.label = saysState ? titled : name;
  look.help = titled;
  switch (state) {
    case RuleState::following:
      look.text = PaletteColor::onAccent;
      look.fill = {PaletteColor::accent, windowActive ? 1.0 : 0.72};
      look.pin = true;
      break;
    case RuleState::trying:
      look.text = PaletteColor::accentInk;
      look.fill = {PaletteColor::accentSoft, 1};
      break;
    case RuleState::off:
      look.text = PaletteColor::muted;
      look.fill = {PaletteColor::well, 1};
      break;
  }
  return look;
}

}  // namespace qx::app::Marks
