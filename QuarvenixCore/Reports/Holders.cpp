/*
 * Turns a token's largest accounts into shares of the supply per owner, and compares two such
 * results. The reads made in top feed owners, which pairs accounts with records by index, so the
 * addresses have to be asked for in the order of the largest accounts. The comparison in overlap
 * looks at the owners alone, not at the size of their shares.
 */
#include "Reports/Holders.h"

#include <nlohmann/json.hpp>

#include "Records/CashSource.h"
#include "Records/SolanaKey.h"
#include "Solana/SolanaJsonRead.h"
#include "Solana/SolanaSource.h"

namespace qx {

namespace sj = solanajson;

std::optional<Holders::List> Holders::top(const std::string& mint, const SolanaSource& solana, const Texts& own,
                                          double timeout) {
  try {
    const SolanaAccounts accounts(solana);
    // 1.
    const auto largest = accounts.largestAccounts(mint, timeout);
    if (largest.empty()) return std::nullopt;
    // 2.
    std::vector<std::string> addresses;
    for (const auto& holder : largest) addresses.push_back(holder.address);
    const auto records = accounts.parsedAccounts(addresses, timeout);
    // 3.
    const auto supply = solana.tokenSupply(mint);
    // Written as a negated comparison so that a NaN supply is turned away too, before owners
    // divides by it.
    if (!supply || !(*supply > 0)) return std::nullopt;
    // 4.
    return owners(largest, records, own, *supply);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

Holders::List Holders::owners(const std::vector<SolanaAccounts::Holder>& largest,
                              const std::vector<SolanaAccounts::AccountState>& records, const Texts& own,
                              double supply) {
  List list;
  for (std::size_t i = 0; i < largest.size() && i < records.size(); ++i) {
    const auto& record = records[i];
    if (!record || record->empty()) continue;
    const std::string* owner = sj::text(sj::object(sj::object(sj::object(&*record, "data"), "parsed"), "info"), "owner");
    if (owner == nullptr || own.contains(*owner)) continue;
    if (CashSources::isExchange(*owner, Network::Family::solana)) continue;
    // A program-derived owner is a pool or vault, not someone who holds.
    const auto bytes = SolanaKey::base58Decode(*owner);
    if (!bytes || bytes->size() != 32 || !SolanaKey::isOnCurve(*bytes)) continue;
    // A new owner starts at 0, so accounts of 30 and 20 in a supply of 1000 give their owner 0.05.
    list[*owner] += largest[i].amount / supply;
  }
  return list;
}

double Holders::overlap(const List& a, const List& b) {
  std::size_t common = 0;
  for (const auto& [owner, share] : a) common += b.contains(owner) ? 1 : 0;
  // Common owners are counted in both sizes, so they come off once: lists of 3 and 4 sharing 2
  // hold 5 owners, an overlap of 0.4.
  const std::size_t all = a.size() + b.size() - common;
  return all == 0 ? 0 : static_cast<double>(common) / static_cast<double>(all);
}

}  // namespace qx
