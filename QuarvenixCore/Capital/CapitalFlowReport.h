#pragma once

#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Foundation/AssetID.h"
#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Foundation/Network.h"
#include "Records/CapitalFlows.h"
#include "Records/PriceSnapshot.h"
#include "Records/TxActivity.h"

namespace qx {

struct RoundTrip;

/// The build of a review's capital flows: the money moved in and out matched across the
/// trader's networks, valued, and walked into units, tranches and the value series.
namespace CapitalFlowReport {

/// The capital flows of a review; none when no EVM or Solana activity lies at or before
/// `now`. Transfers worth less than 1 USD, or whose value is not a number, are dust. Pure.
std::optional<CapitalFlows> make(const std::vector<TxActivity>& activity, const std::vector<RoundTrip>& trips,
                                 const PriceSnapshot& prices, const std::unordered_map<AssetID, double>& current,
                                 const CapitalFlows::CashNow& cashNow, const std::vector<Network>& networks,
                                 const std::set<std::string>& apps, const std::vector<Date>& stopStarts,
                                 const Calendar& calendar, Date now);

/// The native-coin prices the build will value cash with: every network's coin at every
/// day end and at a week after every cash receipt that is a week old.
std::vector<std::pair<AssetID, Date>> wants(const std::vector<TxActivity>& activity, const Calendar& calendar,
                                            Date now);

}  // namespace CapitalFlowReport
}  // namespace qx
