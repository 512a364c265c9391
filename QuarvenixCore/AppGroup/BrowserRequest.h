#pragma once

// What each browser request's answer is made from, shared by the files that answer the
// requests of the browser handler (AppGroup/NativeRequests.h).

#include <filesystem>
#include <optional>

#include <nlohmann/json.hpp>

#include "AppGroup/NativeRequests.h"
#include "AppGroup/Snapshot.h"
#include "Foundation/Date.h"
#include "Foundation/Network.h"

namespace qx::NativeRequests {

/// One browser message being answered: the message object and what `handle` was given.
struct BrowserRequest {
  const nlohmann::json& message;
  const std::optional<Snapshot>& snapshot;
  const std::optional<std::filesystem::path>& group;
  Date now;
  const Resolvers& resolvers;
};

/// {"ok": false}: a known request that cannot be served, with no reason.
nlohmann::json refused();
/// {"ok": true}.
nlohmann::json accepted();
/// {"ok": true} when the request's event was kept in the inbox, else {"error": "not kept",
/// "ok": false}: the application will never hear of it.
nlohmann::json acceptedIf(bool kept);
/// `answer` with "kept": false added when an event it posted on the side was not kept.
nlohmann::json markedKept(nlohmann::json answer, bool kept);
/// Milliseconds since 1970 for the browser, a whole number when the instant has no fraction
/// of a millisecond, so that the answer reads as the browser's own clock values do.
nlohmann::json browserTime(Date date);
/// The message's text under `key`; none when missing or not a text.
const std::string* textMember(const nlohmann::json& message, std::string_view key);
/// The first `count` characters (grapheme clusters) of `text`.
std::string firstCharacters(std::string_view text, std::size_t count);
/// The EVM network a bare address or an EVM token page is read on: the snapshot's default
/// token network, or Ethereum when that names none.
Network tokenNetwork(const Snapshot& snapshot);

// The token requests. A check with nothing to check by (no snapshot, or an empty one)
// answers {"ok": false, "reason": …}, the sentence the intents program gives for it.
nlohmann::json check(const BrowserRequest& request);
nlohmann::json look(const BrowserRequest& request);
nlohmann::json seen(const BrowserRequest& request);

}  // namespace qx::NativeRequests
