#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qx::TagKeys {

/// Trip tags sit on the number keys 1 to 9; an empty text is a free key. Tags compare
/// ignoring letter case throughout.
inline constexpr int count = 9;

/// The 9 keys for the tags in use (in the caller's order of preference), keeping each
/// saved tag on its key where it is still used, even when renamed in case.
std::vector<std::string> arrange(const std::optional<std::vector<std::string>>& saved,
                                 const std::vector<std::string>& inUse);

/// Per key, the in-use tag it stands for, spelled as the in-use list spells it; none for a
/// free key or a tag no longer used.
std::vector<std::optional<std::string>> shown(const std::vector<std::string>& keys,
                                              const std::vector<std::string>& inUse);

/// `tag` placed on `key` (1…9): it swaps with the key's tag when it already had a key,
/// otherwise the key's old tag loses its key. Unchanged for a key out of range or a list
/// that is not 9 long.
std::vector<std::string> move(std::string_view tag, int key, std::vector<std::string> keys);

/// Lower case, the way tags are compared.
std::string folded(std::string_view tag);

}  // namespace qx::TagKeys
