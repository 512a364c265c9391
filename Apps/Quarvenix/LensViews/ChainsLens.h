#pragma once

#include <QWidget>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Calendar.h"
#include "LensViews/LensColumns.h"
#include "Records/RoundTrip.h"
#include "Records/Rotation.h"

namespace qx::app {

class FocusLink;
class ThemedLabel;

/// The chains lens: each chain of three or more trades that rolled the same money along, as
/// one lane of dots (one per trade, sized by what went in) joined by strokes as thick as the
/// dollars passed on. A lane opens the chain's trades.
class ChainsLens : public LensView {
  Q_OBJECT
 public:
  static constexpr std::size_t kLanes = 12;
  static constexpr std::size_t kLeastTrades = 3;

  /// What the lens derives from the review before drawing.
  struct Plan {
    /// Chains of three or more trades, in the review's order.
    std::vector<Chain> shown;
    /// Over every shown chain, not only those with a lane.
    double total = 0;
    /// The largest `invested` among the listed chains' trips, never below 1.
    double biggest = 1;
    /// The first `kLanes` shown chains.
    std::size_t listed() const { return std::min(shown.size(), kLanes); }
  };
  static Plan plan(const std::vector<Chain>& chains, const std::map<std::string, RoundTrip>& trips);

  /// One trade's dot: 7 points for no size up to 16 for the biggest trade. The ratio is held
  /// to 0…1, so a negative or oversized `invested` cannot make a dot vanish or swamp the lane.
  static double dotDiameter(double invested, double biggest);
  /// 1 point for no dollars up to 6 for the widest link.
  static double linkWidth(double usd, double widest);
  /// The largest `usd` of the chain's edges, never below 1.
  static double widestLink(const Chain& chain);
  /// Where position `index` of `steps + 1` sits across a lane `width` wide, 9 points in
  /// from either end.
  static double place(std::size_t index, std::size_t legs, double width);

  /// "Chain from Mar 5, 3:07 PM": the chain's trades in the trade list.
  static TradeFocus focus(const Chain& chain, const Calendar& calendar);

  ChainsLens(std::vector<Chain> chains, std::map<std::string, RoundTrip> trips, ShowFocus show,
             Calendar calendar = Calendar::current(), QWidget* parent = nullptr);

  /// One link per listed chain, in order.
  const std::vector<FocusLink*>& lanes() const { return lanes_; }

 private:
  std::vector<FocusLink*> lanes_;
};

/// The drawing of one lane: the links first, then the dots over their ends. A losing scored
/// trade drawn without colour is a ring whose centre lets the background through.
class ChainLane : public QWidget {
  Q_OBJECT
 public:
  struct Dot {
    double diameter = 7;
    PaletteColor color = PaletteColor::muted;
    bool losing = false;  ///< scored with a negative result
  };
  struct Link {
    std::size_t from = 0;
    std::size_t to = 0;
    double width = 1;
  };
  ChainLane(std::vector<Dot> dots, std::vector<Link> links, QWidget* parent = nullptr);
  const std::vector<Dot>& dots() const { return dots_; }
  const std::vector<Link>& links() const { return links_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<Dot> dots_;
  std::vector<Link> links_;
};

}  // namespace qx::app
