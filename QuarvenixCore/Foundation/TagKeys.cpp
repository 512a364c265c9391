/*
 * Assigns trip tags to a fixed row of number keys and reads the row back. `arrange` builds the row
 * from a saved layout and the tags in use, `shown` turns a row into what each key displays, and
 * `move` edits one. Nothing is kept between calls.
 */
#include "Foundation/TagKeys.h"

#include <algorithm>

#include "Foundation/UnicodeText.h"

namespace qx::TagKeys {

std::string folded(std::string_view tag) { return lowercased(tag); }

namespace {

bool sameTag(std::string_view a, std::string_view b) { return a == b || folded(a) == folded(b); }

// The pointer leads into `inUse`, so it holds only while that list is alive and unchanged; with
// several matches the first wins.
const std::string* findInUse(std::string_view tag, const std::vector<std::string>& inUse) {
  auto found = std::find_if(inUse.begin(), inUse.end(), [&](const std::string& used) { return sameTag(used, tag); });
  return found == inUse.end() ? nullptr : &*found;
}

}  // namespace

std::vector<std::string> arrange(const std::optional<std::vector<std::string>>& saved,
                                 const std::vector<std::string>& inUse) {
  std::vector<std::string> keys = saved ? *saved : inUse;
  // Pads a short list with free keys and drops what lies past the ninth.
  keys.resize(count);
  if (!saved) return keys;

  for (auto& key : keys) {
    if (key.empty()) continue;
    if (const std::string* used = findInUse(key, inUse)) key = *used;
  }
  // Runs after the respelling above. A new tag takes the first free key, then the first key whose
  // tag is no longer used; with neither left, the remaining tags get no key.
  for (const auto& tag : inUse) {
    bool hasKey = std::any_of(keys.begin(), keys.end(), [&](const std::string& key) { return sameTag(key, tag); });
    if (hasKey) continue;
    auto slot = std::find_if(keys.begin(), keys.end(), [](const std::string& key) { return key.empty(); });
    if (slot == keys.end()) {
      slot = std::find_if(keys.begin(), keys.end(), [&](const std::string& key) { return !findInUse(key, inUse); });
    }
    if (slot == keys.end()) return keys;
    *slot = tag;
  }
  return keys;
}

std::vector<std::optional<std::string>> shown(const std::vector<std::string>& keys,
                                              const std::vector<std::string>& inUse) {
  std::vector<std::optional<std::string>> result;
  result.reserve(keys.size());
  for (const auto& key : keys) {
    const std::string* used = findInUse(key, inUse);
    result.push_back(used ? std::optional<std::string>(*used) : std::nullopt);
  }
  return result;
}

std::vector<std::string> move(std::string_view tag, int key, std::vector<std::string> keys) {
  if (key < 1 || key > count || keys.size() != static_cast<std::size_t>(count)) return keys;
  auto found = std::find_if(keys.begin(), keys.end(), [&](const std::string& held) { return sameTag(held, tag); });
  std::size_t target = static_cast<std::size_t>(key - 1);
  // Taken out before the overwrite, so a swap can hand it to the tag's old key.
  std::string previous = std::move(keys[target]);
  keys[target] = std::string(tag);
  if (found != keys.end() && static_cast<std::size_t>(found - keys.begin()) != target) *found = std::move(previous);
  return keys;
}

}  // namespace qx::TagKeys
