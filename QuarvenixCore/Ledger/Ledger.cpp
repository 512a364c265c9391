#include "Ledger/Ledger.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>

namespace qx {

bool Ledger::isDollarAsset(const AssetID& asset) {
  if (asset.isNative()) {
    const auto& symbol = asset.network.nativeSymbol();
    if (symbol == "USDC" || symbol == "USD") return true;
  }
  return asset.network.stablecoins().contains(asset.address);
}

namespace {

using Ledger::isDollarAsset;

/// The first dollar asset of a swap, else its first native coin, else none.
std::optional<AssetID> anchorOf(const AssetID& out, const AssetID& in) {
  if (isDollarAsset(out)) return out;
  if (isDollarAsset(in)) return in;
  if (out.isNative()) return out;
  if (in.isNative()) return in;
  return std::nullopt;
}

class Run {
 public:
  Run(const PriceSnapshot& prices, const LedgerPolicy& policy, std::optional<Date> from)
      : prices_(prices), policy_(policy), from_(from) {}

  void add(const TxActivity& activity) {
    activity_ = &activity;
    inWindow_ = !from_ || activity.time >= *from_;
    const AssetID feeAsset = activity.feeAsset.value_or(AssetID::native(activity.network));
    const double feePrice = price(feeAsset).value_or(0);
    fullFee_ = activity.fee * feePrice;
    bill_ = Bill::of(activity, feePrice);
    if (inWindow_) {
      auto& counts = result_.byNetwork[activity.network];
      counts.feeUSD += fullFee_;
      counts.bill = counts.bill + bill_;
    }
    std::visit([this](const auto& kind) { dispatch(kind); }, activity.kind());
  }

  LedgerResult finish() && {
    std::vector<RoundTrip> ordered;
    ordered.reserve(trips_.size());
    for (std::size_t index : closed_) ordered.push_back(std::move(trips_[index]));
    for (std::size_t index = 0; index < trips_.size(); ++index) {
      if (!trips_[index].isClosed()) ordered.push_back(std::move(trips_[index]));
    }
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const RoundTrip& a, const RoundTrip& b) { return a.openedAt < b.openedAt; });
    if (from_) {
      const auto before = std::erase_if(ordered, [&](const RoundTrip& trip) { return trip.closedAt && *trip.closedAt < *from_; });
      result_.beforeWindow = static_cast<std::int64_t>(before);
    }
    result_.trips = std::move(ordered);
    return std::move(result_);
  }

 private:
  LedgerResult::Counts* counts() { return inWindow_ ? &result_.byNetwork[activity_->network] : nullptr; }

  std::optional<double> price(const AssetID& asset) const {
    if (isDollarAsset(asset)) return 1.0;
    return prices_.price(asset, activity_->time, Ledger::kPriceGranularity);
  }

  bool isCash(const AssetID& asset) const {
    return isDollarAsset(asset) || (asset.isNative() && !policy_.nativeIsPosition);
  }

  std::string displaySymbol(const AssetID& asset) const {
    auto found = activity_->symbols.find(asset);
    if (found != activity_->symbols.end()) return found->second;
    if (asset.isNative()) return asset.network.nativeSymbol();
    return std::string(utf8Prefix(asset.address, 4)) + "\u2026" + std::string(utf8Suffix(asset.address, 4));
  }

  Fill makeFill(Fill::Side side, double qty, double usd, double feeUSD, double share) const {
    Fill fill;
    fill.id = activity_->txID + ":" + std::string(rawValue(side));
    fill.network = activity_->network;
    fill.txID = activity_->txID;
    fill.time = activity_->time;
    fill.side = side;
    fill.qty = qty;
    fill.usd = usd;
    fill.feeUSD = feeUSD;
    fill.venue = activity_->venue;
    fill.block = activity_->block;
    fill.bill = bill_.scaled(share);
    return fill;
  }

  RoundTrip* openTrip(const AssetID& asset) {
    auto found = open_.find(asset);
    return found == open_.end() ? nullptr : &trips_[found->second];
  }

  void dispatch(const TxActivity::Swap& swap) { onSwap(swap); }
  void dispatch(const TxActivity::Received& received) { receipt(received.asset, received.qty); }
  void dispatch(const TxActivity::Sent& sent) { send(sent.asset, sent.qty); }
  void dispatch(const TxActivity::None&) {}
  void dispatch(const TxActivity::Complex&) { complex(); }

  void unpriced() {
    if (auto* c = counts()) c->unpricedSkipped += 1;
  }

  void onSwap(const TxActivity::Swap& swap) {
    const AssetID& out = swap.out;
    const AssetID& in = swap.in;
    const auto outPrice = price(out);
    const auto inPrice = price(in);
    const std::optional<double> outUSD = outPrice ? std::optional(*outPrice * swap.outQty) : std::nullopt;
    const std::optional<double> inUSD = inPrice ? std::optional(*inPrice * swap.inQty) : std::nullopt;
    const bool outCash = isCash(out);
    const bool inCash = isCash(in);

    std::optional<double> value;
    if (outCash) {
      value = outUSD;
    } else if (inCash) {
      value = inUSD;
    } else if (anchorOf(out, in) == in) {
      value = inUSD ? inUSD : outUSD;
    } else {
      value = outUSD ? outUSD : inUSD;
    }
    if (!value || *value <= 0) return unpriced();

    if (!activity_->initiatedByUser) {
      if (!outUSD || !inUSD) return unpriced();
      const RoundTrip* held = openTrip(out);
      const bool fair = held && !held->basisFromTransfer && *inUSD >= Ledger::kFairTradeRatio * *outUSD;
      if (!outCash && !fair) {
        // Someone else moved these tokens (an airdrop swap, a drain): two transfers, no trade.
        send(out, swap.outQty);
        receipt(in, swap.inQty);
        return;
      }
    }

    if (auto* c = counts()) c->swaps += 1;
    if (outCash && inCash) {
      if (auto* c = counts()) c->cashConversions += 1;
      return;
    }
    if (outCash) {
      buy(in, swap.inQty, *value, fullFee_, 1, out);
    } else if (inCash) {
      sell(out, swap.outQty, *value, fullFee_, 1, in);
    } else {
      sell(out, swap.outQty, *value, Ledger::kFeeSplit * fullFee_, Ledger::kFeeSplit, in);
      buy(in, swap.inQty, *value, Ledger::kFeeSplit * fullFee_, Ledger::kFeeSplit, out);
    }
  }

  void buy(const AssetID& asset, double qty, double usd, double fee, double share, const AssetID& counter) {
    Fill fill = makeFill(Fill::Side::buy, qty, usd, fee, share);
    fill.counter = counter;
    fill.counterSymbol = displaySymbol(counter);
    addToPosition(asset, displaySymbol(asset), std::move(fill), false);
  }

  void sell(const AssetID& asset, double qty, double usd, double fee, double share, const AssetID& counter) {
    Fill fill = makeFill(Fill::Side::sell, qty, usd, fee, share);
    fill.counter = counter;
    fill.counterSymbol = displaySymbol(counter);
    if (!openTrip(asset)) {
      if (auto* c = counts()) c->orphanSells += 1;
      return;
    }
    takeFromPosition(asset, std::move(fill), true);
  }

  void receipt(const AssetID& asset, double qty) {
    if (isCash(asset)) return;
    std::optional<double> value;
    auto given = activity_->values.find(asset);
    if (given != activity_->values.end()) {
      value = given->second;
    } else if (auto unit = price(asset)) {
      value = *unit * qty;
    }
    if (!value || *value < Ledger::kDustUSD) return;
    addToPosition(asset, displaySymbol(asset), makeFill(Fill::Side::received, qty, *value, fullFee_, 1), true);
  }

  void send(const AssetID& asset, double qty) {
    if (isCash(asset)) return;
    RoundTrip* trip = openTrip(asset);
    if (!trip) return;
    std::optional<std::string> recipient;
    if (activity_->initiatedByUser) {
      auto found = activity_->sentTo.find(asset);
      if (found != activity_->sentTo.end()) recipient = found->second;
    }
    const bool burn = recipient && isBurnAddress(*recipient);
    const double averageCost = trip->held > 0 ? trip->remainingCost() / trip->held : 0;
    Fill fill = burn ? makeFill(Fill::Side::sell, qty, 0, fullFee_, 1)
                     : makeFill(Fill::Side::sent, qty, averageCost * qty, fullFee_, 1);
    fill.recipient = recipient;
    takeFromPosition(asset, std::move(fill), burn);
  }

  void complex() {
    auto* c = counts();
    if (!c) return;
    c->complexTxs += 1;
    SkippedTx skipped{activity_->network, activity_->txID, activity_->time, {}, {}};
    for (const auto& [asset, change] : activity_->net) {
      if (change < 0) skipped.sent.push_back({displaySymbol(asset), -change});
      if (change > 0) skipped.got.push_back({displaySymbol(asset), change});
    }
    auto byLeg = [](const SkippedTx::Leg& a, const SkippedTx::Leg& b) {
      return a.symbol != b.symbol ? a.symbol < b.symbol : a.qty < b.qty;
    };
    std::sort(skipped.sent.begin(), skipped.sent.end(), byLeg);
    std::sort(skipped.got.begin(), skipped.got.end(), byLeg);
    result_.skipped.push_back(std::move(skipped));
  }

  void addToPosition(const AssetID& asset, std::string symbol, Fill fill, bool fromTransfer) {
    RoundTrip* trip = openTrip(asset);
    if (!trip) {
      open_.emplace(asset, trips_.size());
      RoundTrip& started = trips_.emplace_back();
      started.asset = asset;
      started.symbol = std::move(symbol);
      started.openedAt = fill.time;
      trip = &started;
    }
    const double unitCost = fill.qty > 0 ? fill.usd / fill.qty : 0;
    trip->lots.push_back({fill.qty, unitCost});
    trip->held += fill.qty;
    trip->peak = std::max(trip->peak, trip->held);
    trip->invested += fill.usd;
    trip->feeUSD += fill.feeUSD;
    if (fromTransfer) trip->basisFromTransfer = true;
    trip->fills.push_back(std::move(fill));
  }

  void takeFromPosition(const AssetID& asset, Fill fill, bool asSale) {
    auto slot = open_.find(asset);
    RoundTrip& trip = trips_[slot->second];
    const double qty = fill.qty;
    const double usd = fill.usd;
    const Date time = fill.time;
    trip.feeUSD += fill.feeUSD;
    trip.fills.push_back(std::move(fill));

    // First in, first out; emptied lots are dropped together once the loop is done.
    double remaining = qty;
    double cost = 0;
    std::size_t used = 0;
    while (remaining > 0 && used < trip.lots.size()) {
      auto& lot = trip.lots[used];
      const double take = std::min(lot.qty, remaining);
      cost += take * lot.unitCost;
      lot.qty -= take;
      if (lot.qty <= 0) ++used;
      remaining -= take;
    }
    trip.lots.erase(trip.lots.begin(), trip.lots.begin() + static_cast<std::ptrdiff_t>(used));

    const double matched = qty - remaining;
    trip.held = std::max(0.0, trip.held - matched);
    trip.unmatchedQty += remaining;
    if (asSale) {
      trip.costOfSold += cost;
      if (qty > 0) trip.proceeds += matched * usd / qty;
    }
    if (trip.held <= Ledger::kCloseShare * trip.peak) {
      trip.closedAt = time;
      trip.endedByTransfer = !asSale;
      trip.lots.clear();
      trip.held = 0;
      closed_.push_back(slot->second);
      open_.erase(slot);
    }
  }

  const PriceSnapshot& prices_;
  const LedgerPolicy& policy_;
  std::optional<Date> from_;

  const TxActivity* activity_ = nullptr;
  bool inWindow_ = false;
  double fullFee_ = 0;
  Bill bill_;

  std::vector<RoundTrip> trips_;  ///< every trip, in the order it was opened
  std::unordered_map<AssetID, std::size_t> open_;
  std::vector<std::size_t> closed_;  ///< closing order
  LedgerResult result_;
};

}  // namespace

LedgerResult Ledger::run(const std::vector<TxActivity>& activities, const PriceSnapshot& prices,
                         const LedgerPolicy& policy, std::optional<Date> from) {
  Run run(prices, policy, from);
  for (const auto& activity : activities) run.add(activity);
  return std::move(run).finish();
}

std::vector<PriceWant> Ledger::priceWants(const std::vector<TxActivity>& activities) {
  std::vector<PriceWant> wants;
  for (const auto& activity : activities) {
    auto want = [&](const AssetID& asset, bool received) {
      wants.push_back(PriceWant{asset, activity.time, activity.txID, activity.block, received});
    };
    want(AssetID::native(activity.network), false);
    if (activity.feeAsset) want(*activity.feeAsset, false);
    const auto kind = activity.kind();
    if (const auto* received = std::get_if<TxActivity::Received>(&kind)) {
      if (!isDollarAsset(received->asset)) want(received->asset, true);
    } else if (const auto* swap = std::get_if<TxActivity::Swap>(&kind)) {
      const auto anchor = anchorOf(swap->out, swap->in);
      std::vector<AssetID> candidates;
      if (activity.initiatedByUser && anchor) {
        candidates.push_back(*anchor);
      } else {
        candidates = {swap->out, swap->in};
      }
      for (const auto& candidate : candidates) {
        if (!isDollarAsset(candidate)) want(candidate, !activity.initiatedByUser);
      }
    }
  }
  return wants;
}

}  // namespace qx
