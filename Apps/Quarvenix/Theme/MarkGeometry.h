#pragma once

#include <optional>
#include <string>
#include <vector>

#include "RuleBooks/RuleBook.h"
#include "Theme/ButtonMetrics.h"
#include "Theme/Geometry.h"
#include "Theme/Palette.h"

/// The shapes and lengths of the small marks beside figures, apart from their drawing. Every
/// length that comes out is finite and not negative, whatever the results put in.
namespace qx::app::Marks {

/// A day cell: the whole rectangle, or two halves with a gap of 14% of the height (at least
/// 2) when split and taller than 6 points.
std::vector<Rect> dayCell(const Rect& rect, bool split);

/// One result bar around a centred zero mark: gains grow right, losses left.
struct PnLBarShape {
  double centre = 0;
  double barX = 0;
  double barWidth = 0;
  PaletteColor tint = PaletteColor::muted;
  bool operator==(const PnLBarShape&) const = default;
};
PnLBarShape pnlBar(double pnl, double top, double width);

/// A bar of a row of results that go up for gains and down for losses.
struct DivergingBar {
  int id = 0;
  std::optional<std::string> label;
  double pnl = 0;
  bool linked = false;  // opens a set of trades when clicked
  std::string help;
};

/// A highlighted run of bar positions (from 0, both ends included) with its label.
struct DivergingBand {
  int first = 0;
  int last = 0;
  std::string label;
};

struct DivergingLayout {
  struct Column {
    Rect slot;                  // the whole slot: takes clicks
    Rect column;                // padded and at most zoomed(144) wide, centred in its slot
    std::optional<Rect> bar;    // none for a zero result
    PaletteColor tint = PaletteColor::gain;
    bool inBand = false;
    std::optional<Point> labelCentre;
  };
  /// A round value up the leading side and the height it stands at.
  struct Tick {
    double value = 0;
    double y = 0;
    bool operator==(const Tick&) const = default;
  };
  double top = 1;
  double slot = 0;
  double half = 0;
  double height = 0;
  /// Where the columns begin: the room the value axis takes on the leading side.
  double leading = 0;
  std::optional<Rect> band;
  Point bandLabelCentre;
  Rect zeroLine;
  std::vector<Column> columns;
  /// Round values from −top to top, zero and at least one either side of it when the bars
  /// show any result, for the value axis.
  std::vector<Tick> ticks;
};

/// `maxColumn` is zoomed(144) at the current text size; the columns share the width after the
/// first `leading` points, which the value axis's labels take.
DivergingLayout diverging(const std::vector<DivergingBar>& bars, const std::optional<DivergingBand>& band, double width,
                          double plotHeight, double labelSpace, double axisSpace, double maxColumn, double leading = 0);

/// A rule's name chip: its label, help text and colours for its state.
struct RuleChipLook {
  std::string label;
  std::string help;
  PaletteColor text = PaletteColor::muted;
  Tint fill;
  bool pin = false;
};
RuleChipLook ruleChip(const std::string& name, RuleState state, bool saysState, bool windowActive);
/// "Off", "Test" or "Follow".
std::string stateTitle(RuleState state);

}  // namespace qx::app::Marks
