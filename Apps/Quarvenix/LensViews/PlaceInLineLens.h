#pragma once

#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "LensViews/LensColumns.h"
#include "Model/Slices.h"
#include "RuleBooks/RuleBook.h"

namespace qx::app {

class FocusLink;

/// The place-in-line lens: the scored trades by how many transactions the token had seen
/// before the buy, the buckets at or above a place-in-line habit's limit shaded, its leaks,
/// and how often a whale or the creator sold right after a losing launch-curve buy.
class PlaceInLineLens : public LensView {
  Q_OBJECT
 public:
  static std::vector<LensColumn> columns(const Slices& slices);
  static std::optional<Marks::DivergingBand> band(const Slices& slices);
  /// The buckets whose whole range lies at or above `limit` transactions: from the second
  /// bucket on; none when no bucket is.
  static std::optional<std::pair<int, int>> markedFrom(std::int64_t limit);

  /// The link to the losing trades after which a whale or the creator sold; none under 5
  /// losing trades with a record of those sells. Disabled when none of them was flagged.
  struct SoldNearLink {
    std::string label;
    TradeFocus focus;
    bool enabled{};
    bool operator==(const SoldNearLink&) const = default;
  };
  static std::optional<SoldNearLink> soldNearLink(const Slices& slices);

  PlaceInLineLens(const Slices& slices, const RuleBook& book, ShowFocus show, QWidget* parent = nullptr);
  /// None when the lens shows no sold-near link.
  FocusLink* soldNear() const { return soldNear_; }

 private:
  FocusLink* soldNear_ = nullptr;
};

}  // namespace qx::app
