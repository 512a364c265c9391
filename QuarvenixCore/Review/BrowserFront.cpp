/*
 * Wraps four calls on a review object so that a standard exception becomes an empty answer, and
 * hands such resolvers to the request handler for each browser message. The review object is
 * fetched inside each try block, so failing to make it ends the same way as a failed call.
 */
#include "Review/BrowserFront.h"

#include <utility>

#include "AppGroup/Snapshot.h"
#include "Review/Reviewer.h"

namespace qx::BrowserFront {

NativeRequests::Resolvers resolvers(std::function<Reviewer&()> reviewer) {
  // The four closures share one copy of the function, which lives as long as any of them does.
  auto get = std::make_shared<const std::function<Reviewer&()>>(std::move(reviewer));
  NativeRequests::Resolvers out;
  out.resolve = [get](const TokenLink& link) -> std::optional<AssetID> {
    try {
      return (*get)().resolve(link);
    } catch (const std::exception&) {
      return std::nullopt;
    }
  };
  out.facts = [get](const AssetID& asset, const PreTrade::Needs& needs) -> TokenFacts {
    try {
      return (*get)().facts(asset, needs);
    } catch (const std::exception&) {
      // The asset is filled in even on failure, so the facts still name the token asked about.
      TokenFacts unknown;
      unknown.asset = asset;
      return unknown;
    }
  };
  out.links = [get](const AssetID& asset, const std::optional<KnownSellers::Live>& known) -> std::optional<std::int64_t> {
    try {
      return (*get)().links(asset, known);
    } catch (const std::exception&) {
      return std::nullopt;
    }
  };
  out.read = [get](std::string_view request) -> std::optional<GateRequest> {
    try {
      return (*get)().read(request);
    } catch (const std::exception&) {
      return std::nullopt;
    }
  };
  return out;
}

std::string answer(std::string_view message, const std::optional<std::filesystem::path>& group, Date now,
                   const NativeRequests::Resolvers& resolvers) {
  const std::optional<Snapshot> snapshot = group ? Snapshot::read(*group) : std::nullopt;
  return NativeRequests::handle(message, snapshot, group, now, resolvers);
}

}  // namespace qx::BrowserFront
