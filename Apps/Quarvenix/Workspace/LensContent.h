#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "Model/Lens.h"
#include "Model/Slices.h"
#include "Records/Review.h"
#include "Records/HoldReport.h"
#include "RuleBooks/RuleBook.h"
#include "Trades/TradeFocus.h"

namespace qx::app {

/// The content of a lens tab: exactly one lens view, handed the parts of the review, the
/// slices and the rule book that lens reads, and the two actions through which lenses talk
/// back. It decides nothing about layout.
namespace LensContent {

using Show = std::function<void(const TradeFocus&)>;
using Open = std::function<void(const HoldReport::Moment&)>;

/// Every trip of the review, open and closed, by id; when two share an id the first wins.
std::map<std::string, RoundTrip> tripTable(const Review& review);
/// The closed trips of the review counted by network; open positions count nowhere.
std::map<Network, std::int64_t> closedByNetwork(const Review& review);
/// The view of `lens`; none when the review lacks the report the lens draws.
QWidget* make(Lens lens, const Slices& slices, const Review& review, std::shared_ptr<const RuleBook> book, Show show,
              Open open, const Calendar& calendar, QWidget* parent);

}  // namespace LensContent
}  // namespace qx::app
