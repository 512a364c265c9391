#pragma once

#include <cstddef>
#include <string_view>

namespace qx {

/// Asks the processor for the cache lines of `bytes` bytes from `at`, ahead of a read: the
/// walks over a long history's records, which lie far apart and do not fit the cache.
inline void prefetchBytes(const void* at, std::size_t bytes) {
  for (std::size_t line = 0; line < bytes; line += 64) __builtin_prefetch(static_cast<const char*>(at) + line);
}

/// Asks for a text's first and last bytes: a long id or address may reach into a second
/// line, and a comparison or a hash reads it to its end.
inline void prefetchText(std::string_view text) {
  __builtin_prefetch(text.data());
  if (!text.empty()) __builtin_prefetch(text.data() + text.size() - 1);
}

}  // namespace qx
