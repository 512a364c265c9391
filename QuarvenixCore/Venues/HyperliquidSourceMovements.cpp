// The movement read of the Hyperliquid reader: spot fills and ledger updates made into
// movements, the whole-history read and the catch-up.

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "Foundation/AssetID.h"
#include "Foundation/AsciiText.h"
#include "Foundation/DecimalText.h"
#include "Venues/HyperliquidSource.h"

namespace qx {

namespace {

// Stable, so movements of equal time keep the order they were collected in: fills before ledger
// updates, and in the catch-up the previous movements before the new ones.
void sortByTime(std::vector<Movement>& movements) {
  std::stable_sort(movements.begin(), movements.end(),
                   [](const Movement& a, const Movement& b) { return a.time < b.time; });
}

// Divides as a double, so the milliseconds survive as a fraction: 1500 becomes 1.5.
Date seconds(std::int64_t milliseconds) { return static_cast<double>(milliseconds) / 1000.0; }

/// The signed quantity an update moves in or out of the wallet's spot balance; none for a
/// type that is not read.
std::optional<double> quantityOf(const HyperliquidSource::LedgerUpdate::Delta& delta, double amount,
                                 const std::string& wallet) {
  // `wallet` must arrive in lower case, since only the update's own addresses are lowered here.
  // `amount` is positive, so the sign of the result comes from the type and direction alone.
  const std::string& type = delta.type;
  if (type == "send" || type == "spotTransfer") {
    // A side counts only when its dex is "spot" or absent. Moving 5 from spot to another dex of
    // the same wallet therefore gives out without in, which is -5.
    const bool out = delta.user && asciiLowered(*delta.user) == wallet && delta.sourceDex.value_or("spot") == "spot";
    const bool in = delta.destination && asciiLowered(*delta.destination) == wallet &&
                    delta.destinationDex.value_or("spot") == "spot";
    // A transfer from spot to spot within one wallet sets both flags and nets to 0, as does one
    // that touches neither side; the caller drops zeros.
    return (in ? amount : 0.0) - (out ? amount : 0.0);
  }
  if (type == "deployGasAuction") return -amount;
  // An absent isDeposit reads as false and so counts as tokens coming back to the spot balance.
  if (type == "cStakingTransfer") return delta.isDeposit.value_or(false) ? -amount : amount;
  if (type == "spotGenesis") return amount;
  return std::nullopt;
}

}  // namespace

std::string HyperliquidSource::txID(const std::string& hash, std::int64_t time, const std::string& coin) {
  // The search starts behind the two-character prefix. "0x00" holds nothing but zeros there, so at
  // time 1700 and coin "@1" the id becomes "0x00-1700-@1", while "0x0a" is returned as it is.
  const bool real = hash.size() > 2 && hash.find_first_not_of('0', 2) != std::string::npos;
  if (real) return hash;
  // No real transaction hash: one id per millisecond and coin.
  return hash + "-" + std::to_string(time) + "-" + coin;
}

std::string HyperliquidSource::fillTxID(const Fill& fill) { return txID(fill.hash, fill.time, fill.coin); }

std::optional<Movement> HyperliquidSource::fillMovement(const std::string& txID, const std::vector<Fill>& fills,
                                                        const std::map<std::string, std::string>& names,
                                                        const Network& network, const std::string& wallet) {
  if (fills.empty()) return std::nullopt;
  // For each asset, `first` gathers what came in and `second` what went out, both as positive
  // amounts.
  Movement::Gross flows;
  double usdcFee = 0;
  std::int64_t earliest = fills.front().time;
  std::map<std::string, std::string> symbols;
  for (const auto& fill : fills) {
    earliest = std::min(earliest, fill.time);
    const auto name = names.find(fill.coin);
    // Entered before the numbers are parsed, so even a fill that is skipped below names its coin.
    // A pair missing from the names shows its own pair name.
    symbols.emplace(fill.coin, name == names.end() ? fill.coin : name->second);

    const auto px = parseDecimalText(fill.px);
    const auto sz = parseDecimalText(fill.sz);
    const auto fee = parseDecimalText(fill.fee);
    if (!px || !sz || !fee) continue;  // a fill that does not read adds nothing
    // Buying 2 at 10 with a fee of 0.01 in the coin gives the coin 2 in and 0.01 out, and native
    // 20 out.
    const double notional = *px * *sz;
    auto& coin = flows[fill.coin];
    auto& usdc = flows[std::string(AssetID::kNative)];
    if (fill.side == "B") {
      coin.first += *sz;
      usdc.second += notional;
    } else {
      coin.second += *sz;
      usdc.first += notional;
    }
    // A USDC fee is handed over separately and stays out of the native flow; a fee in another
    // token counts as an outflow of the traded coin.
    if (fill.feeToken == "USDC") {
      usdcFee += *fee;
    } else {
      coin.second += *fee;
    }
  }
  // The movement carries the time of its earliest fill, which the catch-up later uses as its
  // starting point.
  return Movement::fromFlows(network, txID, seconds(earliest), wallet, true, usdcFee, flows, std::move(symbols));
}

std::vector<Movement> HyperliquidSource::fillMovements(const std::vector<Fill>& fills, const std::string& wallet,
                                                       const std::map<std::string, std::string>& names,
                                                       const Network& network) {
  // Groups in order of first appearance, so equal times come out the same on every read.
  std::unordered_map<std::string, std::size_t> groupOf;
  std::vector<std::pair<std::string, std::vector<Fill>>> groups;
  for (const auto& fill : fills) {
    std::string id = fillTxID(fill);
    // The map copies `id` because it is passed as an lvalue, so moving it into the group
    // afterwards leaves the key intact. The map stores positions rather than pointers, since
    // `groups` may reallocate as it grows.
    auto [at, added] = groupOf.try_emplace(id, groups.size());
    if (added) groups.emplace_back(std::move(id), std::vector<Fill>{});
    groups[at->second].second.push_back(fill);
  }
  std::vector<Movement> movements;
  movements.reserve(groups.size());
  for (const auto& [id, members] : groups) {
    if (auto movement = fillMovement(id, members, names, network, wallet)) movements.push_back(std::move(*movement));
  }
  sortByTime(movements);
  return movements;
}

std::vector<Movement> HyperliquidSource::ledgerMovements(const std::vector<LedgerUpdate>& updates,
                                                         const std::string& wallet,
                                                         const std::map<std::string, std::string>& pairOfBase,
                                                         const Network& network) {
  // Lowered for comparing addresses only; the movements keep the wallet as the caller spelled it.
  const std::string self = asciiLowered(wallet);
  std::vector<Movement> movements;
  for (const auto& update : updates) {
    const auto& delta = update.delta;
    if (!delta.token || *delta.token == "USDC") continue;
    // The pair name is the key under which fills book the same token, so a token without a USDC
    // pair has no key to share and is left out.
    const auto pair = pairOfBase.find(*delta.token);
    if (pair == pairOfBase.end()) continue;
    const auto amount = delta.amount ? parseDecimalText(*delta.amount) : std::nullopt;
    // Written as a negation so that NaN is rejected too, along with zero and negative amounts.
    if (!amount || !(*amount > 0)) continue;
    const auto quantity = quantityOf(delta, *amount, self);
    if (!quantity || *quantity == 0) continue;

    const std::string& key = pair->second;
    Movement movement;
    movement.network = network;
    movement.txID = txID(update.hash, update.time, *delta.token);
    movement.time = seconds(update.time);
    movement.wallet = wallet;
    movement.initiated = *quantity < 0;
    movement.fee = 0;
    // Keyed by pair but shown under the token's name: 5 received of a token traded as "@7" adds 5
    // to "@7", the asset its fills change.
    movement.deltas = {{key, *quantity}};
    movement.symbols = {{key, *delta.token}};
    if (*quantity > 0 && delta.usdcValue) {
      // Only an incoming movement takes the venue's USDC value, and only a positive one; otherwise
      // `values` stays unset.
      if (const auto value = parseDecimalText(*delta.usdcValue); value && *value > 0) {
        movement.values = std::map<std::string, double>{{key, *value}};
      }
    }
    movements.push_back(std::move(movement));
  }
  return movements;
}

SourceResult HyperliquidSource::history(const std::string& wallet, const Network& network, std::stop_token stop) const {
  SpotNames names;
  try {
    names = spotNames(network, stop);
  } catch (const std::exception&) {
    // Without names no ledger update is read and fills name themselves; the read goes on.
  }
  // Unlike the names, a failure here or in the ledger read leaves the function as an exception, so
  // no partial history is returned.
  const Fills read = fills(wallet, 0, network, stop);
  const auto updates = ledgerUpdates(wallet, 0, network, stop);

  SourceResult result;
  result.movements = fillMovements(read.fills, wallet, names.baseOfPair, network);
  auto ledger = ledgerMovements(updates, wallet, names.pairOfBase, network);
  result.movements.insert(result.movements.end(), std::make_move_iterator(ledger.begin()),
                          std::make_move_iterator(ledger.end()));
  sortByTime(result.movements);
  result.truncated = read.truncated;
  result.olderUnread = 0;
  // The fills are ordered by time and then tid, so the last is the newest. Ledger updates never
  // set this marker.
  if (!read.fills.empty()) result.newest = fillTxID(read.fills.back());
  return result;
}

SourceResult HyperliquidSource::movements(const std::string& wallet, const Network& network, std::optional<Date>,
                                          const SourceProgressHandler&, std::stop_token stop) const {
  return history(wallet, network, std::move(stop));
}

SourceResult HyperliquidSource::catchUp(const SourceResult& previous, const std::string& wallet,
                                        const Network& network, std::stop_token stop) const {
  // Without earlier movements there is no time to start from, so everything is read.
  if (previous.movements.empty()) return history(wallet, network, std::move(stop));

  Date latest = previous.movements.front().time;
  for (const auto& movement : previous.movements) latest = std::max(latest, movement.time);
  // Fills are read again from the previous newest fill, not from the newest movement: after a
  // read that stopped at the row cap, ledger updates run far past the last fill read, and
  // starting there would skip the fills between for good. Repeats are known by their ids.
  Date fillStart = latest;
  if (previous.newest) {
    // If the newest fill's movement is at 100 and a ledger update at 900, the read starts at 100.
    // If no movement carries that id, it starts at 900.
    for (const auto& movement : previous.movements) {
      if (movement.txID == *previous.newest) fillStart = std::min(fillStart, movement.time);
    }
  }

  SpotNames names;
  try {
    names = spotNames(network, stop);
  } catch (const std::exception&) {
    // As in the whole-history read: the catch-up goes on without names.
  }
  const Fills read = fills(wallet, fillStart, network, stop);
  // Read from 1970 again, so an update left out earlier, for instance because the names could not
  // be fetched, is still picked up now.
  const auto updates = ledgerUpdates(wallet, 0, network, stop);

  std::unordered_set<std::string> known;
  known.reserve(previous.movements.size());
  // Holds the previous ids only, so new movements that share an id with each other are all kept.
  for (const auto& movement : previous.movements) known.insert(movement.txID);

  SourceResult result;
  result.movements = previous.movements;
  auto fresh = fillMovements(read.fills, wallet, names.baseOfPair, network);
  auto ledger = ledgerMovements(updates, wallet, names.pairOfBase, network);
  fresh.insert(fresh.end(), std::make_move_iterator(ledger.begin()), std::make_move_iterator(ledger.end()));
  for (auto& movement : fresh) {
    // A movement already known keeps its previous form; the copy just read is discarded.
    if (!known.contains(movement.txID)) result.movements.push_back(std::move(movement));
  }
  sortByTime(result.movements);
  result.truncated = previous.truncated;
  result.olderUnread = previous.olderUnread;
  // With no fills in this read the old marker stays, so the next catch-up still has its starting
  // point.
  result.newest = read.fills.empty() ? previous.newest : std::optional<std::string>(fillTxID(read.fills.back()));
  return result;
}

}  // namespace qx
