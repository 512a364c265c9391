#include "Ledger/Ledger.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Foundation/Boxed.h"
#include "Foundation/Network.h"
#include "Foundation/TextHeads.h"
#include "Ledger/FeeBill.h"
#include "Records/PriceSnapshot.h"

namespace qx {

namespace {

/// Whether the address may be one of the network's stablecoins. Each leg of each swap is
/// asked, nearly all are tokens, and a search of the set compares the address with several
/// of its entries: one word of it against each stablecoin's tells those apart.
bool mayBeStablecoin(const Network& network, std::string_view address) {
  static const std::vector<TextHeads> heads = [] {
    std::vector<TextHeads> byOrder;
    for (const Network& each : Network::all()) {
      const auto place = static_cast<std::size_t>(each.order());
      if (byOrder.size() <= place) byOrder.resize(place + 1);
      for (const std::string& coin : each.stablecoins()) byOrder[place].add(coin);
    }
    return byOrder;
  }();
  const auto place = static_cast<std::size_t>(network.order());
  return place >= heads.size() || heads[place].mayHold(address);
}

}  // namespace

bool Ledger::isDollarAsset(const AssetID& asset) {
  if (asset.isNative()) {
    const auto& symbol = asset.network.nativeSymbol();
    if (symbol == "USDC" || symbol == "USD") return true;
  }
  if (!mayBeStablecoin(asset.network, asset.address)) return false;
  return asset.network.stablecoins().contains(asset.address);
}

namespace {

using Ledger::isDollarAsset;

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

/// The first dollar asset of a swap, else its first native coin, else none (null); the
/// caller tells which sides are dollar assets, which it has worked out already.
const AssetID* anchorOf(const AssetID& out, bool outDollar, const AssetID& in, bool inDollar) {
  if (outDollar) return &out;
  if (inDollar) return &in;
  if (out.isNative()) return &out;
  if (in.isNative()) return &in;
  return nullptr;
}

/// The hash of an asset in a run's table of slots: every letter of its address, eight at a
/// time, and its network's place in the catalogue. Each leg of each activity is looked up
/// here, and the standard hash of the address took a tenth of a run. Tokens of one network
/// often share long runs of letters (made-up and vanity addresses), which a hash of a few
/// bytes would put in one bucket. The last word is the address's last eight letters,
/// overlapping the word before: a copy of a length known only then cost a call.
struct SlotHash {
  std::size_t operator()(const AssetID& asset) const noexcept {
    constexpr std::uint64_t kMultiplier = 0x9e3779b97f4a7c15ULL;
    const std::string& text = asset.address;
    const std::size_t size = text.size();
    std::uint64_t hash = (size + (static_cast<std::uint64_t>(asset.network.order()) << 32)) * 0xff51afd7ed558ccdULL;
    const auto enter = [&](std::size_t at) {
      std::uint64_t word = 0;
      std::memcpy(&word, text.data() + at, 8);
      hash = std::rotl((hash ^ word) * kMultiplier, 29);
    };
    if (size >= 8) {
      for (std::size_t at = 0; at + 8 <= size; at += 8) enter(at);
      if (size % 8 != 0) enter(size - 8);
    } else {
      std::uint64_t word = 0;
      for (std::size_t at = 0; at < size; ++at) word |= static_cast<std::uint64_t>(static_cast<unsigned char>(text[at])) << (8 * at);
      hash = std::rotl((hash ^ word) * kMultiplier, 29);
    }
    hash ^= hash >> 31;
    hash *= 0xbf58476d1ce4e5b9ULL;
    return static_cast<std::size_t>(hash ^ (hash >> 29));
  }
};

/// One distinct asset met in a run: what the run asks of it again and again is worked out
/// once (its cash rules, its price key, its last price) and its open trip is found here.
struct Slot {
  const AssetID* asset = nullptr;  ///< an activity's, or the table's own for a coin
  bool dollar = false;
  bool native = false;
  std::optional<PriceSnapshot::AssetKey> priceKey{};  ///< found on the first price asked
  std::optional<std::string> shortName{};  ///< made on the first symbol asked that no activity named
  std::int64_t pricedBucket = 0;
  std::optional<double> pricedValue{};
  bool priced = false;     ///< pricedValue answers for pricedBucket
  std::size_t open = kNone;  ///< index of the asset's open trip
  // The boxes the fills paid in the asset share, made as the fills are written out: one of
  // the asset, and one of the symbol the last of them named it by.
  Boxed<AssetID> counterBox{};
  Boxed<std::string> symbolBox{};
};

/// The slots of a run, each made on first sight and left where it is while others are
/// added. A token's slot is found by its asset's hash in a flat table of slot numbers that
/// holds each hash beside its number: a look-up reads one entry and, where the hashes agree,
/// the address it names. (A table of nodes read a node for every entry of a bucket, each
/// with its own copy of the address, and hashed that address again to find the bucket's end;
/// a long history has a token for nearly every trip, and those reads were scattered.)
class SlotTable {
 public:
  /// The slot of a token, any asset but a network's coin. The asset must outlive the table:
  /// a new slot points at it.
  Slot& token(const AssetID& asset) {
    const std::uint64_t hash = SlotHash{}(asset);
    std::size_t at = hash & mask_;
    for (;; at = (at + 1) & mask_) {
      const Entry& entry = entries_[at];
      if (entry.slot == 0) break;
      if (entry.hash == hash) {
        Slot& found = (*this)[entry.slot - 1];
        if (*found.asset == asset) return found;
      }
    }
    Slot& made = add(asset);
    entries_[at] = {hash, static_cast<std::uint32_t>(count_)};
    if (2 * count_ > entries_.size()) grow();
    return made;
  }

  /// A network's coin's slot, made anew: the caller asks once per network.
  Slot& coin(const Network& network) { return add(coins_.emplace_back(AssetID::native(network))); }

 private:
  struct Entry {
    std::uint64_t hash = 0;
    std::uint32_t slot = 0;  ///< 1 + the slot's place, 0 where the entry is free
  };
  static constexpr std::size_t kBlock = 512;

  Slot& operator[](std::size_t place) { return blocks_[place / kBlock][place % kBlock]; }

  Slot& add(const AssetID& asset) {
    if (count_ % kBlock == 0) blocks_.push_back(std::make_unique<Slot[]>(kBlock));
    Slot& slot = (*this)[count_++];
    slot.asset = &asset;
    slot.dollar = Ledger::isDollarAsset(asset);
    slot.native = asset.isNative();
    return slot;
  }

  void grow() {
    std::vector<Entry> larger(entries_.size() * 2);
    const std::size_t mask = larger.size() - 1;
    for (const Entry& entry : entries_) {
      if (entry.slot == 0) continue;
      std::size_t at = entry.hash & mask;
      while (larger[at].slot != 0) at = (at + 1) & mask;
      larger[at] = entry;
    }
    entries_ = std::move(larger);
    mask_ = mask;
  }

  std::vector<std::unique_ptr<Slot[]>> blocks_;  ///< of kBlock slots each, which stay put
  std::deque<AssetID> coins_;                    ///< the coins' slots point at these
  std::size_t count_ = 0;
  std::vector<Entry> entries_ = std::vector<Entry>(1024);
  std::size_t mask_ = 1023;
};

/// A fill as the pass books it: the amounts the trip's sums need and where the rest of the
/// record comes from. The `Fill` records are written once the pass is over, each once, into
/// lists of their exact size, in the order of the activities: a trader's history holds a
/// hundred thousand of them, and growing every trip's list as it goes would copy them all
/// again, while writing them trip by trip would read the activities in no order at all.
struct Booked {
  const TxActivity* activity = nullptr;
  Fill::Side side = Fill::Side::buy;
  double qty = 0;
  double usd = 0;
  double feeUSD = 0;
  double share = 1;     ///< of the activity's bill
  double feePrice = 0;  ///< of the activity's fee asset, which its bill is made at
  Slot* counter = nullptr;  ///< the counter asset's slot, which stays put for the run
  const std::string* counterSymbol = nullptr;  ///< the activity's or the counter's slot's, both outlive the run
  const std::string* recipient = nullptr;
  std::size_t trip = kNone;  ///< index in the run's trips
};

class Run {
 public:
  Run(const PriceSnapshot& prices, const LedgerPolicy& policy, std::optional<Date> from, std::size_t activities)
      : prices_(prices), policy_(policy), from_(from) {
    booked_.reserve(activities);
    // An activity opens at most one trip (a buy or a receipt of its one incoming leg), so
    // the trips never outgrow this room: a history's trips are made in place once, never
    // moved to a larger list as it grows, and the room past the last trip is never touched.
    trips_.reserve(activities);
    fillCounts_.reserve(activities);
  }

  void add(const TxActivity& activity) {
    activity_ = &activity;
    bucket_ = PriceSnapshot::bucket(activity.time, Ledger::kPriceGranularity);
    const bool inWindow = !from_ || activity.time >= *from_;
    counts_ = inWindow ? &countsOf(activity.network) : nullptr;
    Slot& feeSlot = activity.feeAsset ? slot(*activity.feeAsset) : nativeSlot(activity.network);
    feePrice_ = price(feeSlot).value_or(0);
    fullFee_ = activity.fee * feePrice_;
    if (counts_) {
      counts_->feeUSD += fullFee_;
      counts_->bill += FeeBill::of(activity, feePrice_);
    }
    const TxActivity::Shape legs = activity.shape();
    using Pattern = TxActivity::Shape::Pattern;
    switch (legs.pattern) {
      case Pattern::swap:
        return onSwap(slot(legs.out->first), -legs.out->second, slot(legs.in->first), legs.in->second);
      case Pattern::received:
        return receipt(slot(legs.in->first), legs.in->second);
      case Pattern::sent:
        return send(slot(legs.out->first), -legs.out->second);
      case Pattern::none:
        return;
      case Pattern::complex:
        return complex();
    }
  }

  /// Every activity, in the order given except at a tie: of the activities at one time, a
  /// sale that more than empties its position waits for a later buy of the same asset at
  /// that time, so it closes that buy's trip. Readers often give one time (a second, a
  /// block) to a buy and the sale that closes it, listed either way round; no sale takes
  /// from a buy that comes later in fact, so a position never opens on the buy it was sold
  /// from.
  void addAll(const std::vector<TxActivity>& activities) {
    for (std::size_t first = 0; first < activities.size();) {
      std::size_t end = first + 1;
      while (end < activities.size() && activities[end].time == activities[first].time) ++end;
      if (end - first == 1) {
        add(activities[first]);
      } else {
        addTied(std::span(activities).subspan(first, end - first));
      }
      first = end;
    }
  }

  LedgerResult finish() && {
    // Closed trips in closing order, then the open ones, stably by opening time.
    std::vector<std::size_t> order = std::move(closed_);
    for (std::size_t index = 0; index < trips_.size(); ++index) {
      if (!trips_[index].isClosed()) order.push_back(index);
    }
    std::stable_sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) {
      return trips_[a].openedAt < trips_[b].openedAt;
    });
    std::vector<std::size_t> kept;
    kept.reserve(order.size());
    for (std::size_t index : order) {
      const RoundTrip& trip = trips_[index];
      if (from_ && trip.closedAt && *trip.closedAt < *from_) {
        result_.beforeWindow += 1;
      } else {
        kept.push_back(index);
      }
    }
    // The trips take their places in the run's own list, swapped there, the dropped ones
    // left at its end: a history's trips are not moved to new memory, which every review
    // would fault in afresh. The list keeps the run's room, whose pages past its last trip
    // were never touched. `at` is where each trip is now, `holds` which trip a place holds.
    std::vector<RoundTrip>& trips = result_.trips = std::move(trips_);
    std::vector<std::size_t> at(trips.size());
    std::vector<std::size_t> holds(trips.size());
    for (std::size_t index = 0; index < trips.size(); ++index) at[index] = holds[index] = index;
    for (std::size_t place = 0; place < kept.size(); ++place) {
      const std::size_t from = at[kept[place]];
      if (from == place) continue;
      std::swap(trips[place], trips[from]);
      const std::size_t displaced = holds[place];
      holds[from] = displaced;
      at[displaced] = from;
      holds[place] = kept[place];
      at[kept[place]] = place;
    }
    trips.erase(trips.begin() + static_cast<std::ptrdiff_t>(kept.size()), trips.end());
    // Each kept trip's own fills, which stay put; none for a dropped trip.
    std::vector<std::vector<Fill>*> fillsOf(at.size(), nullptr);
    for (std::size_t place = 0; place < kept.size(); ++place) {
      fillsOf[kept[place]] = &trips[place].fills.edit();
      fillsOf[kept[place]]->reserve(fillCounts_[kept[place]]);
    }
    for (Booked& booked : booked_) {
      if (auto* fills = fillsOf[booked.trip]) writeFill(booked, fills->emplace_back());
    }
    return std::move(result_);
  }

 private:
  /// What one of a tie's activities takes from a position and gives to one.
  struct Tied {
    Slot* takes = nullptr;
    double qty = 0;
    Slot* gives = nullptr;
  };

  Tied tiedLegs(const TxActivity& activity) {
    Tied legs;
    const TxActivity::Shape shape = activity.shape();
    using Pattern = TxActivity::Shape::Pattern;
    if ((shape.pattern == Pattern::swap || shape.pattern == Pattern::sent) && shape.out) {
      Slot& out = slot(shape.out->first);
      if (!isCash(out)) legs = {&out, -shape.out->second, nullptr};
    }
    if ((shape.pattern == Pattern::swap || shape.pattern == Pattern::received) && shape.in) {
      Slot& in = slot(shape.in->first);
      if (!isCash(in)) legs.gives = &in;
    }
    return legs;
  }

  /// Whether the open position holds what the activity takes.
  bool covers(const Tied& legs) const {
    if (legs.takes->open == kNone) return false;
    return trips_[legs.takes->open].held >= legs.qty * (1 - 1e-9);
  }

  void addTied(std::span<const TxActivity> tie) {
    std::vector<Tied> legs(tie.size());
    std::unordered_map<const Slot*, std::size_t> giversLeft;
    for (std::size_t at = 0; at < tie.size(); ++at) {
      legs[at] = tiedLegs(tie[at]);
      if (legs[at].gives) ++giversLeft[legs[at].gives];
    }
    const auto later = [&](const Tied& of) {
      const auto found = giversLeft.find(of.takes);
      return found != giversLeft.end() && found->second > 0;
    };
    // Most ties have no sale of an asset that the tie buys too: they go as given.
    if (std::none_of(legs.begin(), legs.end(), [&](const Tied& of) { return of.takes && later(of); })) {
      for (const auto& activity : tie) add(activity);
      return;
    }
    // Sales waiting for a buy, by asset, in the order given; each runs once its position
    // covers it or no buy of its asset is left in the tie.
    std::unordered_map<const Slot*, std::vector<std::size_t>> waiting;
    std::vector<bool> done(tie.size(), false);
    std::vector<std::size_t> work;
    const auto take = [&](std::size_t at) {
      work.push_back(at);
      while (!work.empty()) {
        const std::size_t next = work.back();
        work.pop_back();
        if (done[next]) continue;
        add(tie[next]);
        done[next] = true;
        const Slot* gives = legs[next].gives;
        if (!gives) continue;
        --giversLeft[gives];
        auto queue = waiting.find(gives);
        if (queue == waiting.end()) continue;
        // Those now covered, or with no buy left to wait for, in their order.
        std::vector<std::size_t> ready;
        auto& sales = queue->second;
        std::size_t kept = 0;
        for (; kept < sales.size(); ++kept) {
          const std::size_t sale = sales[kept];
          if (done[sale]) continue;
          if (giversLeft[gives] > 0 && !covers(legs[sale])) break;
          ready.push_back(sale);
        }
        sales.erase(sales.begin(), sales.begin() + static_cast<std::ptrdiff_t>(kept));
        work.insert(work.end(), ready.rbegin(), ready.rend());
      }
    };
    for (std::size_t at = 0; at < tie.size(); ++at) {
      if (legs[at].takes && later(legs[at]) && !covers(legs[at])) {
        waiting[legs[at].takes].push_back(at);
      } else {
        take(at);
      }
    }
    // Sales whose buys never came (they waited on one another): in the order given.
    for (std::size_t at = 0; at < tie.size(); ++at) {
      if (!done[at]) take(at);
    }
  }

  /// The slot of an asset, made on first sight. A network's coin, a side of most swaps, is
  /// found without hashing.
  Slot& slot(const AssetID& asset) { return asset.isNative() ? nativeSlot(asset.network) : slots_.token(asset); }

  /// Every activity prices its network's coin (the usual fee asset): found without hashing.
  Slot& nativeSlot(const Network& network) {
    const auto order = static_cast<std::size_t>(network.order());
    if (order >= nativeSlots_.size()) nativeSlots_.resize(order + 1, nullptr);
    if (!nativeSlots_[order]) nativeSlots_[order] = &slots_.coin(network);
    return *nativeSlots_[order];
  }

  LedgerResult::Counts& countsOf(const Network& network) {
    if (lastCounts_ && lastNetwork_ == network) return *lastCounts_;
    lastNetwork_ = network;
    lastCounts_ = &result_.byNetwork[network];  // map nodes stay where they are
    return *lastCounts_;
  }

  /// The price of the slot's asset at the activity's time: 1 for a dollar asset, otherwise
  /// the snapshot's, asked once per asset and bucket in a row.
  std::optional<double> price(Slot& slot) {
    if (slot.dollar) return 1.0;
    if (!bucket_) return std::nullopt;
    if (slot.priced && slot.pricedBucket == *bucket_) return slot.pricedValue;
    if (!slot.priceKey) slot.priceKey = prices_.keyOf(*slot.asset);
    slot.pricedValue = prices_.cached(*slot.priceKey, *slot.asset, *bucket_);
    slot.pricedBucket = *bucket_;
    slot.priced = true;
    return slot.pricedValue;
  }

  bool isCash(const Slot& slot) const { return slot.dollar || (slot.native && !policy_.nativeIsPosition); }

  /// The activity's symbol for the asset; without one, the network's coin symbol or the
  /// address's ends. The text stays put for the run: the activities outlive it, and a slot
  /// stays where it is.
  const std::string& displaySymbol(Slot& slot) const {
    auto found = activity_->symbols.find(*slot.asset);
    if (found != activity_->symbols.end()) return found->second;
    if (!slot.shortName) slot.shortName = slot.asset->shortName();
    return *slot.shortName;
  }

  RoundTrip* openTrip(const Slot& slot) { return slot.open == kNone ? nullptr : &trips_[slot.open]; }

  void unpriced() {
    if (counts_) counts_->unpricedSkipped += 1;
  }

  /// The USD value of one side of a swap, priced only when asked: most swaps are valued by
  /// one side alone, and a price lookup is the dearest step of a run.
  class Leg {
   public:
    Leg(Run& run, Slot& slot, double qty) : run_(run), slot_(slot), qty_(qty) {}
    std::optional<double> usd() {
      if (!asked_) {
        const auto unit = run_.price(slot_);
        priced_ = unit.has_value();
        usd_ = priced_ ? *unit * qty_ : 0;
        asked_ = true;
      }
      return priced_ ? std::optional(usd_) : std::nullopt;
    }

   private:
    Run& run_;
    Slot& slot_;
    double qty_;
    bool asked_ = false;
    bool priced_ = false;
    double usd_ = 0;
  };

  void onSwap(Slot& out, double outQty, Slot& in, double inQty) {
    Leg outLeg(*this, out, outQty);
    Leg inLeg(*this, in, inQty);
    const bool outCash = isCash(out);
    const bool inCash = isCash(in);

    std::optional<double> value;
    if (outCash) {
      value = outLeg.usd();
    } else if (inCash) {
      value = inLeg.usd();
    } else if (anchorOf(*out.asset, out.dollar, *in.asset, in.dollar) == in.asset) {
      value = inLeg.usd();
      if (!value) value = outLeg.usd();
    } else {
      value = outLeg.usd();
      if (!value) value = inLeg.usd();
    }
    if (!value || *value <= 0) return unpriced();

    if (!activity_->initiatedByUser) {
      const auto outUSD = outLeg.usd();
      const auto inUSD = inLeg.usd();
      if (!outUSD || !inUSD) return unpriced();
      const RoundTrip* held = openTrip(out);
      const bool fair = held && !held->basisFromTransfer && *inUSD >= Ledger::kFairTradeRatio * *outUSD;
      if (!outCash && !fair) {
        // Someone else moved these tokens (an airdrop swap, a drain): two transfers, no trade.
        send(out, outQty);
        receipt(in, inQty);
        return;
      }
    }

    if (counts_) counts_->swaps += 1;
    if (outCash && inCash) {
      if (counts_) counts_->cashConversions += 1;
      return;
    }
    if (outCash) {
      buy(in, inQty, *value, fullFee_, 1, out);
    } else if (inCash) {
      sell(out, outQty, *value, fullFee_, 1, in);
    } else {
      sell(out, outQty, *value, Ledger::kFeeSplit * fullFee_, Ledger::kFeeSplit, in);
      buy(in, inQty, *value, Ledger::kFeeSplit * fullFee_, Ledger::kFeeSplit, out);
    }
  }

  void buy(Slot& asset, double qty, double usd, double fee, double share, Slot& counter) {
    Booked& fill = book(openOrStart(asset), Fill::Side::buy, qty, usd, fee, share);
    fill.counter = &counter;
    fill.counterSymbol = &displaySymbol(counter);
    addToPosition(asset, fill, false);
  }

  void sell(Slot& asset, double qty, double usd, double fee, double share, Slot& counter) {
    if (asset.open == kNone) {
      if (counts_) counts_->orphanSells += 1;
      return;
    }
    Booked& fill = book(asset.open, Fill::Side::sell, qty, usd, fee, share);
    fill.counter = &counter;
    fill.counterSymbol = &displaySymbol(counter);
    takeFromPosition(asset, fill, true);
  }

  void receipt(Slot& asset, double qty) {
    if (isCash(asset)) return;
    std::optional<double> value;
    auto given = activity_->values.find(*asset.asset);
    if (given != activity_->values.end()) {
      value = given->second;
    } else if (auto unit = price(asset)) {
      value = *unit * qty;
    }
    if (!value || *value < Ledger::kDustUSD) return;
    Booked& fill = book(openOrStart(asset), Fill::Side::received, qty, *value, fullFee_, 1);
    addToPosition(asset, fill, true);
  }

  void send(Slot& asset, double qty) {
    if (isCash(asset)) return;
    const RoundTrip* trip = openTrip(asset);
    if (!trip) return;
    const std::string* recipient = nullptr;
    if (activity_->initiatedByUser) {
      auto found = activity_->sentTo.find(*asset.asset);
      if (found != activity_->sentTo.end()) recipient = &found->second;
    }
    const bool burn = recipient && isBurnAddress(*recipient);
    const double averageCost = trip->held > 0 ? trip->remainingCost() / trip->held : 0;
    Booked& fill = burn ? book(asset.open, Fill::Side::sell, qty, 0, fullFee_, 1)
                        : book(asset.open, Fill::Side::sent, qty, averageCost * qty, fullFee_, 1);
    fill.recipient = recipient;
    takeFromPosition(asset, fill, burn);
  }

  void complex() {
    if (!counts_) return;
    counts_->complexTxs += 1;
    SkippedTx skipped{activity_->network, activity_->txID, activity_->time, {}, {}};
    for (const auto& [asset, change] : activity_->net) {
      if (change < 0) skipped.sent.push_back({displaySymbol(slot(asset)), -change});
      if (change > 0) skipped.got.push_back({displaySymbol(slot(asset)), change});
    }
    auto byLeg = [](const SkippedTx::Leg& a, const SkippedTx::Leg& b) {
      return a.symbol != b.symbol ? a.symbol < b.symbol : a.qty < b.qty;
    };
    std::sort(skipped.sent.begin(), skipped.sent.end(), byLeg);
    std::sort(skipped.got.begin(), skipped.got.end(), byLeg);
    result_.skipped.push_back(std::move(skipped));
  }

  /// The index of the asset's open trip, or of a new one opened at the activity's time.
  std::size_t openOrStart(Slot& asset) {
    if (asset.open != kNone) return asset.open;
    asset.open = trips_.size();
    RoundTrip& started = trips_.emplace_back();
    fillCounts_.push_back(0);
    started.asset = *asset.asset;
    started.symbol = displaySymbol(asset);
    started.openedAt = activity_->time;
    return asset.open;
  }

  /// Books a fill of the activity at the end of the trip's fills.
  Booked& book(std::size_t trip, Fill::Side side, double qty, double usd, double feeUSD, double share) {
    Booked& fill = booked_.emplace_back();
    fill.activity = activity_;
    fill.side = side;
    fill.qty = qty;
    fill.usd = usd;
    fill.feeUSD = feeUSD;
    fill.share = share;
    fill.feePrice = feePrice_;
    fill.trip = trip;
    fillCounts_[trip] += 1;
    return fill;
  }

  /// Adds a fill booked to the asset's open trip to its position.
  void addToPosition(const Slot& asset, const Booked& fill, bool fromTransfer) {
    RoundTrip& trip = trips_[asset.open];
    const double unitCost = fill.qty > 0 ? fill.usd / fill.qty : 0;
    trip.lots.edit().push_back({fill.qty, unitCost});
    trip.held += fill.qty;
    trip.peak = std::max(trip.peak, trip.held);
    trip.invested += fill.usd;
    trip.feeUSD += fill.feeUSD;
    if (fromTransfer) trip.basisFromTransfer = true;
  }

  /// Takes a fill booked to the asset's open trip from its position, first in, first out.
  void takeFromPosition(Slot& asset, const Booked& fill, bool asSale) {
    RoundTrip& trip = trips_[asset.open];
    const double qty = fill.qty;
    trip.feeUSD += fill.feeUSD;

    // Emptied lots are dropped together once the loop is done.
    std::vector<RoundTrip::Lot>& lots = trip.lots.edit();
    double remaining = qty;
    double cost = 0;
    std::size_t used = 0;
    while (remaining > 0 && used < lots.size()) {
      auto& lot = lots[used];
      const double take = std::min(lot.qty, remaining);
      cost += take * lot.unitCost;
      lot.qty -= take;
      if (lot.qty <= 0) ++used;
      remaining -= take;
    }
    lots.erase(lots.begin(), lots.begin() + static_cast<std::ptrdiff_t>(used));

    const double matched = qty - remaining;
    trip.held = std::max(0.0, trip.held - matched);
    trip.unmatchedQty += remaining;
    if (asSale) {
      trip.costOfSold += cost;
      if (qty > 0) trip.proceeds += matched * fill.usd / qty;
    }
    if (trip.held <= Ledger::kCloseShare * trip.peak) {
      trip.closedAt = fill.activity->time;
      trip.endedByTransfer = !asSale;
      trip.lots.clear();
      trip.held = 0;
      closed_.push_back(asset.open);
      asset.open = kNone;
    }
  }

  /// Writes out a booked fill; its counter's slot keeps the boxes the fill shares.
  static void writeFill(Booked& booked, Fill& fill) {
    const TxActivity& activity = *booked.activity;
    const std::string_view side = rawValue(booked.side);
    fill.id.reserve(activity.txID.size() + 1 + side.size());
    fill.id = activity.txID;
    fill.id += ':';
    fill.id += side;
    fill.network = activity.network;
    fill.txID = activity.txID;
    fill.time = activity.time;
    fill.side = booked.side;
    fill.qty = booked.qty;
    fill.usd = booked.usd;
    fill.feeUSD = booked.feeUSD;
    if (Slot* counter = booked.counter) {
      // Fills in one asset share its box, and those that name it alike share their symbol's.
      if (!counter->counterBox) counter->counterBox = *counter->asset;
      if (!counter->symbolBox || *counter->symbolBox != *booked.counterSymbol) counter->symbolBox = *booked.counterSymbol;
      fill.counterSymbol = counter->symbolBox;
      fill.counter = counter->counterBox;
    }
    if (booked.recipient) fill.recipient = *booked.recipient;
    fill.venue = activity.venue;
    fill.bill = FeeBill::of(activity, booked.feePrice).scaled(booked.share);
    fill.block = activity.block;
  }

  const PriceSnapshot& prices_;
  const LedgerPolicy& policy_;
  std::optional<Date> from_;

  // The activity being added.
  const TxActivity* activity_ = nullptr;
  std::optional<std::int64_t> bucket_{};
  LedgerResult::Counts* counts_ = nullptr;  ///< its network's, inside the window only
  double feePrice_ = 0;
  double fullFee_ = 0;

  SlotTable slots_;
  std::vector<Slot*> nativeSlots_;  ///< by network order
  Network lastNetwork_{};
  LedgerResult::Counts* lastCounts_ = nullptr;

  std::vector<RoundTrip> trips_;         ///< every trip, in the order it was opened
  std::vector<std::size_t> fillCounts_;  ///< the fills booked to each
  std::vector<std::size_t> closed_;    ///< closing order
  std::vector<Booked> booked_;         ///< every fill, in the order it was booked
  LedgerResult result_;
};

}  // namespace

LedgerResult Ledger::run(const std::vector<TxActivity>& activities, const PriceSnapshot& prices,
                         const LedgerPolicy& policy, std::optional<Date> from) {
  Run run(prices, policy, from, activities.size());
  run.addAll(activities);
  return std::move(run).finish();
}

std::vector<PriceWantRef> Ledger::priceWants(const std::vector<TxActivity>& activities) {
  // Each network's coin, made once for every review: the wants point at it.
  static const std::vector<AssetID> coins = [] {
    std::vector<AssetID> made;
    for (const Network& network : Network::all()) {
      const auto place = static_cast<std::size_t>(network.order());
      if (made.size() <= place) made.resize(place + 1, AssetID::native(network));
      made[place] = AssetID::native(network);
    }
    return made;
  }();
  std::vector<PriceWantRef> wants;
  wants.reserve(activities.size() * 2);
  for (const auto& activity : activities) {
    auto want = [&](const AssetID& asset, bool received) {
      wants.push_back(PriceWantRef{&asset, activity.time, &activity.txID, activity.block, received});
    };
    want(coins[static_cast<std::size_t>(activity.network.order())], false);
    if (activity.feeAsset) want(*activity.feeAsset, false);
    const TxActivity::Shape legs = activity.shape();
    if (legs.pattern == TxActivity::Shape::Pattern::received) {
      if (!isDollarAsset(legs.in->first)) want(legs.in->first, true);
    } else if (legs.pattern == TxActivity::Shape::Pattern::swap) {
      const AssetID& out = legs.out->first;
      const AssetID& in = legs.in->first;
      const bool outDollar = isDollarAsset(out);
      const bool inDollar = isDollarAsset(in);
      const AssetID* anchor = anchorOf(out, outDollar, in, inDollar);
      // The anchor alone when the trader swapped; both sides otherwise. No dollar asset is asked.
      if (activity.initiatedByUser && anchor) {
        if (!(anchor == &out ? outDollar : inDollar)) want(*anchor, false);
      } else {
        if (!outDollar) want(out, !activity.initiatedByUser);
        if (!inDollar) want(in, !activity.initiatedByUser);
      }
    }
  }
  return wants;
}

}  // namespace qx
