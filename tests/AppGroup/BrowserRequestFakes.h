#pragma once

// What the browser-request tests share: a review that counts what it is asked, the
// snapshots the requests need, and the answer of one message as JSON.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "AppGroup/NativeRequests.h"
#include "AppGroup/Snapshot.h"
#include "Foundation/Network.h"
#include "Records/AdoptedRule.h"
#include "Records/FactReadings.h"

namespace qx::browser_request_fakes {

using Json = nlohmann::json;

constexpr Date kNow = 1'731'945'600;  // 2024-11-18 16:00 UTC
constexpr std::string_view kMint = "DezXAZ8z7PnrnRJjz3wXBoRgixCa6xjnB7YaB1pPB263";

inline AssetID mintToken() { return AssetID{Network::solana(), std::string(kMint)}; }

/// The front end's review as the handler sees it: each lookup counted, its arguments kept.
struct FakeReview {
  int resolveCalls = 0;
  int factsCalls = 0;
  int linksCalls = 0;
  int readCalls = 0;
  std::vector<TokenLink> asked{};
  std::optional<PreTrade::Needs> needs{};
  std::optional<KnownSellers::Live> known{};
  /// What the facts lookup gives, its asset set to the token asked for.
  TokenFacts facts{};
  std::optional<std::int64_t> linkCount{};
  /// A pool resolves to this token; none leaves pools unresolved.
  std::optional<AssetID> poolToken{};
  /// The readings bound while the facts were read.
  std::optional<FactReadings> readingsSeen{};
  /// What the transaction reader makes of any request, and the bytes it was last given.
  std::optional<GateRequest> gateRequest{};
  std::string readBytes{};

  NativeRequests::Resolvers resolvers() {
    return {
        [this](const TokenLink& link) -> std::optional<AssetID> {
          ++resolveCalls;
          asked.push_back(link);
          if (const AssetID* token = link.asToken()) return *token;
          return poolToken;
        },
        [this](const AssetID& asset, const PreTrade::Needs& needs) {
          ++factsCalls;
          this->needs = needs;
          if (const FactReadings* bound = FactReadingsScope::current()) readingsSeen = *bound;
          TokenFacts given = facts;
          given.asset = asset;
          return given;
        },
        [this](const AssetID&, const std::optional<KnownSellers::Live>& known) {
          ++linksCalls;
          this->known = known;
          return linkCount;
        },
        [this](std::string_view bytes) -> std::optional<GateRequest> {
          ++readCalls;
          readBytes = std::string(bytes);
          return gateRequest;
        },
    };
  }
  int calls() const { return resolveCalls + factsCalls + linksCalls + readCalls; }
};

inline AdoptedRule adoptedRule(std::string id, RuleSpec spec, std::optional<Network> network = std::nullopt) {
  return AdoptedRule::make(id, std::move(spec), std::move(network), "Rule " + id, Advice{}, kNow - 30 * 86'400);
}

/// A snapshot read a minute ago, with one rule that every token passes after a day.
inline Snapshot readSnapshot(std::vector<AdoptedRule> rules = {adoptedRule("age", RuleSpec::TokenAge{86'400})}) {
  Snapshot snapshot;
  snapshot.readAt = kNow - 60;
  snapshot.adopted = std::move(rules);
  snapshot.defaultTokenNetwork = Network::base().id();
  return snapshot;
}

inline Json answerOf(const Json& message, const std::optional<Snapshot>& snapshot,
                     const std::optional<std::filesystem::path>& group, FakeReview& review, Date now = kNow) {
  return Json::parse(NativeRequests::handle(message.dump(), snapshot, group, now, review.resolvers()));
}

}  // namespace qx::browser_request_fakes
