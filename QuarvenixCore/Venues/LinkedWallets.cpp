/*
 * Two passes tally value per recipient, one over closed positions that ended in a transfer and one
 * over cash withdrawals, and each cuts its ranking to the largest few. `merged` joins two such
 * lists by address, and `withoutContracts` filters a list through a contract check. `suggestions`
 * chains the position pass and the filter alone; cash evidence enters only where a caller runs
 * `byTransfers` and `merged` itself. No state is kept between calls.
 */
#include "Venues/LinkedWallets.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_set>

#include "Records/SolanaKey.h"
#include "Sources/EVMProxy.h"

namespace qx::LinkedWallets {
namespace {

constexpr std::size_t kKept = 3;
constexpr std::int64_t kMinTransfers = 2;
constexpr double kMinCashUSD = 100;

struct Tally {
  std::set<Network> networks{};  // catalogue order
  std::int64_t count{};
  double usd{};
};

std::unordered_set<std::string> ownAddresses(const std::vector<Wallet>& wallets) {
  std::unordered_set<std::string> own;
  for (const Wallet& wallet : wallets) own.insert(wallet.address);
  return own;
}

std::vector<Network> ordered(const std::set<Network>& networks) { return {networks.begin(), networks.end()}; }

// The member pointer picks the figure to rank by, so both passes share this sort. Equal values
// fall back to the address, which makes the cut give the same entries on every run.
void keepLargest(std::vector<WalletSuggestion>& list, double WalletSuggestion::*value) {
  std::sort(list.begin(), list.end(), [value](const WalletSuggestion& a, const WalletSuggestion& b) {
    return a.*value != b.*value ? a.*value > b.*value : a.address < b.address;
  });
  if (list.size() > kKept) list.resize(kKept);
}

}  // namespace

std::vector<WalletSuggestion> byPositions(const std::vector<RoundTrip>& trips, const std::vector<Wallet>& wallets) {
  const auto own = ownAddresses(wallets);
  std::map<std::string, Tally> tallies;
  for (const RoundTrip& trip : trips) {
    // The empty check must stand before `back()` below, which is undefined on an empty vector.
    if (!trip.closedAt || !trip.endedByTransfer || trip.basisFromTransfer || trip.fills.empty()) continue;
    const Fill& last = trip.fills.back();
    if (last.side != Fill::Side::sent || !last.recipient) continue;
    const std::string& recipient = *last.recipient;
    if (!Network::accepts(trip.asset.network.family(), recipient)) continue;
    // The zero address and burn addresses take tokens out of use, so a transfer there points to no
    // wallet.
    if (own.contains(recipient) || recipient == CashSources::kZeroAddress || isBurnAddress(recipient)) continue;
    Tally& tally = tallies[recipient];
    tally.networks.insert(trip.asset.network);
    ++tally.count;
    // Only the closing transfer counts: a trip that sold 400 USD and then sent out 600 adds 600.
    tally.usd += last.usd;
  }
  std::vector<WalletSuggestion> list;
  // The two zeros are the cash count and value, which `merged` fills from the other list.
  for (const auto& [address, tally] : tallies)
    list.push_back(WalletSuggestion{address, ordered(tally.networks), tally.count, tally.usd, 0, 0});
  keepLargest(list, &WalletSuggestion::usd);
  return list;
}

std::vector<WalletSuggestion> byTransfers(const std::vector<CashFlow>& flows, const std::vector<Wallet>& wallets) {
  const auto own = ownAddresses(wallets);
  std::map<std::string, Tally> tallies;
  for (const CashFlow& flow : flows) {
    if (flow.kind != CashFlow::Kind::withdrawal || flow.source.kind != CashSource::Case::wallet || !flow.counterparty) continue;
    const std::string& address = *flow.counterparty;
    if (own.contains(address) || CashSources::isExchange(address, flow.network.family())) continue;
    Tally& tally = tallies[address];
    tally.networks.insert(flow.network);
    ++tally.count;
    tally.usd += flow.usd;
  }
  std::vector<WalletSuggestion> list;
  for (const auto& [address, tally] : tallies) {
    // Either test is enough: two withdrawals of 5 USD stay, one of 150 stays, one of 99 goes. The
    // negated form also drops a single withdrawal whose value is not a number.
    if (tally.count < kMinTransfers && !(tally.usd >= kMinCashUSD)) continue;
    list.push_back(WalletSuggestion{address, ordered(tally.networks), 0, 0, tally.count, tally.usd});
  }
  keepLargest(list, &WalletSuggestion::cashUSD);
  return list;
}

// The result is not cut again, so two lists of three without a common address give six. An address
// with 300 USD in positions and 50 in cash ranks at 350, above one with 320 in cash alone.
std::vector<WalletSuggestion> merged(const std::vector<WalletSuggestion>& positions,
                                     const std::vector<WalletSuggestion>& cash) {
  std::map<std::string, WalletSuggestion> table;
  for (const WalletSuggestion& entry : positions) table.insert_or_assign(entry.address, entry);
  for (const WalletSuggestion& entry : cash) {
    const auto found = table.find(entry.address);
    if (found == table.end()) {
      table.emplace(entry.address, entry);
      continue;
    }
    WalletSuggestion& joined = found->second;
    std::set<Network> networks(joined.networks.begin(), joined.networks.end());
    networks.insert(entry.networks.begin(), entry.networks.end());
    // Going through a set drops networks found in both lists and restores the catalogue order.
    joined.networks = ordered(networks);
    joined.transfers = entry.transfers;
    joined.cashUSD = entry.cashUSD;
  }
  std::vector<WalletSuggestion> list;
  for (auto& [address, entry] : table) list.push_back(std::move(entry));
  std::sort(list.begin(), list.end(), [](const WalletSuggestion& a, const WalletSuggestion& b) {
    const double left = a.usd + a.cashUSD;
    const double right = b.usd + b.cashUSD;
    return left != right ? left > right : a.address < b.address;
  });
  return list;
}

std::vector<WalletSuggestion> withoutContracts(const std::vector<WalletSuggestion>& list,
                                               const ContractOracle& isContract) {
  std::vector<WalletSuggestion> kept;
  for (const WalletSuggestion& entry : list) {
    if (Network::accepts(Network::Family::solana, entry.address)) {
      const auto bytes = SolanaKey::base58Decode(trimmingSpaces(entry.address));
      // The length is checked first, so the curve test sees only 32-byte keys. Program-derived
      // addresses lie off the curve by design.
      if (bytes && bytes->size() == 32 && SolanaKey::isOnCurve(*bytes)) kept.push_back(entry);
      continue;
    }
    bool plain = true;
    // An entry without networks is asked about nowhere and stays.
    for (const Network& network : entry.networks) {
      const std::optional<bool> answer = isContract(entry.address, network);
      if (!answer || *answer) {
        plain = false;
        break;
      }
    }
    if (plain) kept.push_back(entry);
  }
  return kept;
}

std::vector<WalletSuggestion> withoutContracts(const std::vector<WalletSuggestion>& list, const EVMSource& source,
                                               std::stop_token stop) {
  // Capturing by reference is sound because the filter finishes before this function returns.
  return withoutContracts(list, [&source, &stop](const std::string& address, const Network& network) {
    return EVMProxy::isContract(source, address, network, stop);
  });
}

// The cut to three comes before the check, so a contract among them shortens the list and the
// fourth address does not move up.
std::vector<WalletSuggestion> suggestions(const std::vector<RoundTrip>& trips, const std::vector<Wallet>& wallets,
                                          const EVMSource& source, std::stop_token stop) {
  return withoutContracts(byPositions(trips, wallets), source, std::move(stop));
}

}  // namespace qx::LinkedWallets
