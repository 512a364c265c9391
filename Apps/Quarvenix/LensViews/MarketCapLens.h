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

/// The market-cap lens: the scored trades by the token's market cap at the buy, the buckets a
/// market-cap habit's rule would have avoided shaded, its leaks, and the trades bought on a
/// launch curve against those bought in a pool.
class MarketCapLens : public LensView {
  Q_OBJECT
 public:
  static std::vector<LensColumn> columns(const Slices& slices);
  static std::optional<Marks::DivergingBand> band(const Slices& slices);

  /// A launch stage's link: its label and its trades.
  struct StageLink {
    std::string label;
    TradeFocus focus;
    bool operator==(const StageLink&) const = default;
  };
  /// The two stages' links; none unless both stages have trades.
  static std::vector<StageLink> stageLinks(const Slices& slices);

  MarketCapLens(const Slices& slices, const RuleBook& book, ShowFocus show, QWidget* parent = nullptr);
  const std::vector<FocusLink*>& stages() const { return stages_; }

 private:
  std::vector<FocusLink*> stages_;
};

/// The columns of a bucket table's slice: the label of each row, its trades titled by
/// `title`, and their trades, wins and result in the help.
std::vector<LensColumn> bucketColumns(const std::vector<BucketRow>& table, const Buckets& buckets,
                                      const std::function<std::string(const BucketRow&)>& title);

}  // namespace qx::app
