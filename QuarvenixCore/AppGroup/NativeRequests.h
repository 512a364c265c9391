#pragma once

// The core's handler of the browser extension's messages, shared by the native-messaging
// host and the web-extension front end: one JSON message in, one JSON answer out. It keeps no
// state; what the application must learn is posted as inbox events into the group folder.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "AppGroup/InboxEvent.h"
#include "AppGroup/Snapshot.h"
#include "Foundation/AssetID.h"
#include "Foundation/Date.h"
#include "Foundation/TokenLink.h"
#include "Market/KnownSellers.h"
#include "PreTrade/CheckNeeds.h"
#include "Records/GateRequest.h"
#include "Records/Origin.h"
#include "Records/PreTradeCheck.h"
#include "Records/Pulse.h"
#include "Records/TokenFacts.h"

namespace qx::NativeRequests {

/// The four lookups a front end lends the handler, each forwarding one call to its review
/// actor; none may throw.
struct Resolvers {
  std::function<std::optional<AssetID>(const TokenLink&)> resolve;
  std::function<TokenFacts(const AssetID&, const PreTrade::Needs&)> facts;
  std::function<std::optional<std::int64_t>(const AssetID&, const std::optional<KnownSellers::Live>&)> links;
  std::function<std::optional<GateRequest>(std::string_view)> read;
};

/// Answers one browser message (UTF-8 JSON bytes), or `unsafeGroup` while the group folder
/// is refused; never throws.
std::string handle(std::string_view message, const std::optional<Snapshot>& snapshot,
                   const std::optional<std::filesystem::path>& group, Date now, const Resolvers& resolvers);

// The steps of `handle`, open to both front ends and the tests.

/// Reads the message and runs the request it names; gives the answer object.
nlohmann::json dispatch(std::string_view message, const std::optional<Snapshot>& snapshot,
                        const std::optional<std::filesystem::path>& group, Date now, const Resolvers& resolvers);
/// The answer's bytes: compact, keys sorted; "{}" when it cannot be written.
std::string reply(const nlohmann::json& answer);

/// The three web-search hosts whose referrals name no origin.
const std::vector<std::string>& searchHosts();

/// A site origin from a value's "host" (lower-cased; 1 to 100 letters, numbers, "." or "-")
/// and optional "label" (trimmed, first 80 characters); none for anything else.
std::optional<Origin> siteOrigin(const nlohmann::json& value);
/// Asset key → origin from the first 50 items of a "seen" list; a later item replaces an
/// earlier one with the same key.
std::map<std::string, Origin> seenOrigins(const nlohmann::json& value);
/// The site that sent the trader to a token page; none for trading sites, search engines
/// and anything that is not a valid host.
std::optional<Origin> referrerOrigin(const nlohmann::json& value);
/// One item of a "pulses" list, within the accepted times and values around `now`.
std::optional<Pulse> pulse(const nlohmann::json& value, Date now);

/// Writes the event into the group folder and then sends the inbox notice, also after a
/// failed write. False when the event was not kept (the inbox full, or a write that failed;
/// the poster counts it for the application, InboxEvent::post): the request's answer then
/// tells the browser.
bool post(const InboxEvent& event, const std::filesystem::path& group);
/// The pulses as one event, timed at the latest of them; true when there are none.
bool postPulses(const std::vector<Pulse>& pulses, const std::filesystem::path& group);

/// The answer to every message while the group folder cannot be trusted
/// (GroupFolder::refusal): nothing is read from it nor written into it.
inline constexpr std::string_view unsafeGroup = R"({"error":"unsafe group folder","ok":false})";

/// The short text the extension shows on a token page for a check's verdict.
std::string badge(const PreTradeCheck& check, Date now);

}  // namespace qx::NativeRequests
