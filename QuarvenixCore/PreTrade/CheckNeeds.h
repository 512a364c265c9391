#pragma once

// What the rules of a pre-trade check read, so that dear facts are read only when needed.

#include <cstdint>
#include <optional>
#include <vector>

#include "Foundation/AssetID.h"
#include "Records/AdoptedRule.h"

namespace qx::PreTrade {

/// Which dear facts the rules of a check will read, so that the facts reader skips the
/// reads no rule needs.
struct Needs {
  /// How far into the token's line of buyers the facts must reach; none when no applying
  /// rule reads the place in line.
  std::optional<std::int64_t> lineLimit{};
  /// The facts must hold the token's price a week ago.
  bool weekAgo{};
  bool operator==(const Needs&) const = default;
};

// What the rules of a check read. The rules are those the check will run, whatever their
// state; a written rule whose program has a problem counts as absent. A rule applies to
// the token when it has no network or the token's network.

/// `lineLimit` and `needsWeekAgo` together.
Needs needs(const std::vector<AdoptedRule>& rules, const AssetID& token);
/// The largest place-in-line bound an applying rule compares with: a place-in-line rule's
/// `max`, a written rule's line.rank literal rounded up plus 1.
std::optional<std::int64_t> lineLimit(const std::vector<AdoptedRule>& rules, const AssetID& token);
/// An applying run-up entry filter, or an applying written rule reading token.runup.
bool needsWeekAgo(const std::vector<AdoptedRule>& rules, const AssetID& token);
/// Only for Solana tokens: an applying known-seller rule, or an applying written rule
/// reading token.links.
bool needsLinks(const std::vector<AdoptedRule>& rules, const AssetID& token);
/// A written rule on any network reads one of the moment facts (book, trader state,
/// market regime).
bool readsMoment(const std::vector<AdoptedRule>& rules);

}  // namespace qx::PreTrade
