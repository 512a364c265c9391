#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "Model/Async.h"
#include "Model/Band.h"
#include "Model/Slices.h"
#include "Records/Review.h"
#include "Records/RoundTrip.h"
#include "RuleBooks/RuleBook.h"
#include "Trades/TradeFocus.h"

class QWidget;

namespace qx::app {

/// Makes what the chart pages show of the model beyond the review, the rule book and the
/// workspace: which tabs the band offers, the lenses' slices, and the tab views that read or
/// write a capability, each over the pieces it reads. A chart page and its body hold the maker
/// and what they read themselves. The shell implements it over the whole model
/// (Shell/ModelCharts.h).
class ChartMaker {
 public:
  using ReviewPtr = std::shared_ptr<const Review>;
  using BookPtr = std::shared_ptr<const RuleBook>;
  /// Shows the trades of a focus in the trade list.
  using Show = std::function<void(const TradeFocus&)>;

  virtual ~ChartMaker() = default;

  // ---- What decides the band -------------------------------------------------------------------
  /// The chart tabs that exist for the review, as the chart band lists them.
  virtual std::vector<BandTab> tabs(const Review& review, const RuleBook& book) const = 0;
  /// The lenses' slices of the review.
  virtual const Slices& slices(const Review& review, const RuleBook& book) const = 0;
  /// Tells `changed` of every change of what the tabs and the views made here are built from:
  /// the shadow books, the public comparison, the pass book, the account size, the rules
  /// followed, tested and chosen, and the day logs.
  [[nodiscard]] virtual std::vector<Subscription> watch(const std::function<void()>& changed) const = 0;

  // ---- The tabs' views; none when the tab has nothing to show ---------------------------------
  /// The rules tab: the replay of the rules followed.
  virtual QWidget* replay(QWidget* parent) = 0;
  virtual QWidget* habits(ReviewPtr review, BookPtr book, Show show, QWidget* parent) = 0;
  /// The shadow books; none while the model holds no report.
  virtual QWidget* shadows(ReviewPtr review, QWidget* parent) = 0;
  /// The thesis grades of the stamped trades; none under 5 graded trades.
  virtual QWidget* thesis(const Review& review, Show show, QWidget* parent) = 0;
  /// The money card; none when the review carries no capital flows.
  virtual QWidget* money(const Review& review, QWidget* parent) = 0;
  /// The outlook card, which sets the account size; none without an outlook.
  virtual QWidget* outlook(QWidget* parent) = 0;
  /// The wallets like the trader's; none without them or while public comparison is off.
  virtual QWidget* people(const Review& review, QWidget* parent) = 0;
  /// The pass book; none before the looks are priced.
  virtual QWidget* passBook(QWidget* parent) = 0;

  // ---- The picked days -------------------------------------------------------------------------
  /// What each rule keeps of `trips`; `close` closes the popover it sits in.
  virtual QWidget* keepsSplit(BookPtr book, std::vector<RoundTrip> trips, std::function<void()> close,
                              QWidget* parent) = 0;
};

}  // namespace qx::app
