#pragma once

#include <string>
#include <string_view>

#include "Records/KeepsMark.h"
#include "RuleBooks/RuleBook.h"

namespace qx {

/// The key a trip has in a keeps mark: the 64-bit FNV-1a hash of its id in base 36 (digits
/// and lower-case letters, no leading zeros), much shorter than the id itself.
std::string markKey(std::string_view tripID);

/// What the rules that are on keep on each closed trip of the book (their result with the
/// rules less their realised result, 0 where no rule changes them), and which closed trips
/// had no price path. When two trips share a key the first one's amount stays.
KeepsMark keepsMark(const RuleBook& book, const RuleBook::RuleIDs& on);

}  // namespace qx
