#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Solana/SolanaAccounts.h"

namespace qx {

class SolanaSource;

/// The wallets that own the largest share of a Solana token's supply, leaving out the
/// trader's own wallets, known exchange wallets and accounts owned by programs (pools,
/// vaults), and how much two such lists overlap.
namespace Holders {

/// Owner wallet address → share of the supply (a fraction; one owner's accounts add up).
using List = std::map<std::string, double>;
using Texts = std::set<std::string, std::less<>>;

/// The top holders of `mint`: its largest token accounts, their parsed records and the
/// supply, read in that order through `solana`'s node (`timeout` seconds for the account
/// reads). None when a read fails, the token has no large accounts or its supply is missing
/// or not above 0. Never throws.
std::optional<List> top(const std::string& mint, const SolanaSource& solana, const Texts& own, double timeout);

/// The owners of the largest accounts, each account paired with the record at its place
/// (up to the shorter list): records that cannot be read, owners in `own`, exchange wallets
/// and owners that are no wallet key are passed over; the rest add amount ÷ supply.
List owners(const std::vector<SolanaAccounts::Holder>& largest,
            const std::vector<SolanaAccounts::AccountState>& records, const Texts& own, double supply);

/// The owners both lists hold over the owners either holds; 0 when both are empty.
double overlap(const List& a, const List& b);

}  // namespace Holders
}  // namespace qx
