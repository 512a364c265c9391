#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "AppGroup/NativeRequests.h"
#include "Foundation/Date.h"

namespace qx {

class Reviewer;

/// What the two browser front ends (the native-messaging host and the web-extension
/// handler) share around the core's request handler: the resolvers over their review
/// object and the answer to one message.
namespace BrowserFront {

/// The four resolvers, each forwarding one call to the review object that `reviewer` gives
/// at that call (so a front end may make it on first use) and passing its answer on
/// unchanged. They never throw: a call that fails answers none (or facts with nothing
/// known), and the handler words the reply.
NativeRequests::Resolvers resolvers(std::function<Reviewer&()> reviewer);

/// The handler's reply to one message, with the group's snapshot read afresh (none without
/// a group folder or a readable snapshot, so a snapshot the application replaced between two
/// messages is seen by the second).
std::string answer(std::string_view message, const std::optional<std::filesystem::path>& group, Date now,
                   const NativeRequests::Resolvers& resolvers);

}  // namespace BrowserFront
}  // namespace qx
