#pragma once

// The gate's tries: one empty file per token and moment in the group folder's "tries"
// folder, so that the browser front ends, each in its own process, count together how
// often the trader has just tried to buy a token.

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "Foundation/AssetID.h"
#include "Foundation/Date.h"

namespace qx::GateTries {

/// The folder of the tries inside the group folder.
inline constexpr std::string_view kFolder = "tries";
/// Tries older than this are deleted by the next record, of any token.
inline constexpr double kKeep = 3'600;
/// The most time between two tries of one run.
inline constexpr double kRunGap = 120;

/// Records a try of `token` at `now` ("<network id>_<address>_<milliseconds>", empty, for
/// the owner alone) and gives how many earlier tries of the token form an unbroken run back
/// from `now`, each within 120 seconds of the next. Tries more than an hour old are deleted
/// on the way. A token whose address is neither "native" nor an address of its network's
/// family names no safe file: nothing is read or written and the count is 0. Every file
/// failure counts as no try.
std::int64_t record(const AssetID& token, const std::filesystem::path& group, Date now);

}  // namespace qx::GateTries
