#pragma once

#include <set>
#include <string>

namespace qx::solana {

/// Order programs that fill a trader's orders from an escrow account. A plain table, so the
/// activity build can use it without the reader.
const std::set<std::string, std::less<>>& orderPrograms();
/// Programs every transaction uses and that never name what it did.
const std::set<std::string, std::less<>>& infrastructurePrograms();

}  // namespace qx::solana
