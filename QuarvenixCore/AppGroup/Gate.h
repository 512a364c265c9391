#pragma once

// The gate of swap and funding requests that the browser extension holds on trading sites:
// it lets through what it cannot read or what the followed rules allow, and holds the rest
// with a title and lines. It reads only the snapshot the application wrote and what the
// front end's resolvers deliver; the one thing it writes is a try file in the group folder.
// It lives beside the snapshot it reads, below the browser handler that calls it.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AppGroup/Snapshot.h"
#include "Foundation/AssetID.h"
#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Foundation/TokenLink.h"
#include "PreTrade/CheckNeeds.h"
#include "Records/GateRequest.h"
#include "Records/Origin.h"
#include "Records/TokenFacts.h"

namespace qx::Gate {

/// The gate's answer to one request: a pass, or a hold with what the browser shows over it.
struct Decision {
  /// The request waits for the trader.
  bool hold;
  std::string title{};
  /// In display order.
  std::vector<std::string> lines{};
  /// The id of the adopted rule that holds, or "thesis" when a thesis stamp is missing.
  std::optional<std::string> rule{};
  /// When the hold ends by itself (a stop or a wait of the rules).
  std::optional<Date> until{};
  /// The token that needs a thesis stamp; only on the thesis hold.
  std::optional<AssetID> thesis{};

  explicit Decision(bool hold, std::string title = {}, std::vector<std::string> lines = {},
                    std::optional<std::string> rule = std::nullopt, std::optional<Date> until = std::nullopt,
                    std::optional<AssetID> thesis = std::nullopt)
      : hold(hold), title(std::move(title)), lines(std::move(lines)), rule(std::move(rule)), until(until),
        thesis(std::move(thesis)) {}

  /// The one pass: not held, every other field empty.
  static const Decision& pass();

  bool operator==(const Decision&) const = default;
};

/// The lookups the front end lends the gate; none may throw.
using Resolve = std::function<std::optional<AssetID>(const TokenLink&)>;
using Facts = std::function<TokenFacts(const AssetID&, const PreTrade::Needs&)>;
using Links = std::function<std::optional<std::int64_t>(const AssetID&)>;

/// Whether the request made on the page at `url` may go through now. `family` is the
/// browser's name of the wallet's family ("solana" or another); `request` the transaction
/// as the front end read it; `group` the group folder, none for a repeated ask, which
/// records no try. Passes whatever it cannot read; holds an unreadable request only while a
/// stop or a wait of the rules runs. Awaits `resolve`, `facts` and `links` at most once
/// each, in that order; never throws.
Decision decide(std::string_view url, const std::optional<std::string>& family, const std::optional<Snapshot>& snapshot,
                const std::optional<GateRequest>& request, Date now, const Calendar& calendar,
                const std::optional<std::filesystem::path>& group, const std::map<std::string, Origin>& seen,
                const Links& links, const Resolve& resolve, const Facts& facts);

/// The token the page at `url` names, for the events of an override or a cancel: a swap's
/// token, or a page's token as `resolve` finds it; none for anything else.
std::optional<AssetID> resolveIntent(std::string_view url, const Snapshot& snapshot, const Resolve& resolve);

/// The overrides left this week and the week's budget (the snapshot's, 2 when it carries
/// none): the budget less the week's slots in the group folder, never below 0.
struct Overrides {
  std::int64_t left{};
  std::int64_t budget{};
  bool operator==(const Overrides&) const = default;
};
Overrides overrides(const Snapshot& snapshot, const std::optional<std::filesystem::path>& group, Date now,
                    const Calendar& calendar);

/// The budget when the snapshot carries none.
inline constexpr std::int64_t kDefaultBudget = 2;

}  // namespace qx::Gate
