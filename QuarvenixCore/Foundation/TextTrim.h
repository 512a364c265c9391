#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace qx {

/// The text without the Unicode white space and line breaks at both ends (space
/// separators, tab, U+000A to U+000D, U+0085, U+2028, U+2029); such characters inside the
/// text stay. The input is UTF-8; a broken sequence at an end is kept as it is.
std::string_view trimWhitespace(std::string_view text);

/// Decodes the UTF-8 sequence at `pos` of `bytes` into `out` and gives its length in bytes;
/// 0 (and `out` untouched) when the sequence there is broken, overlong or a surrogate.
std::size_t decodeUtf8(std::string_view bytes, std::size_t pos, char32_t& out);

/// Whether `bytes` is well-formed UTF-8 (no overlong forms, no surrogates).
bool isValidUtf8(std::string_view bytes);

/// Whether `bytes` is well-formed UTF-8 without control characters (U+0000 to U+001F,
/// U+007F to U+009F): a name a person typed, which reads back as it was written.
bool isPrintableUtf8(std::string_view bytes);

/// Whether `text` is 1 to `maxLength` ASCII letters and digits and nothing else: an address
/// from outside that may then stand as one file name or URL path segment as it is.
bool isPlainAddress(std::string_view text, std::size_t maxLength = 128);

/// The pieces of `text` between `separator`s, empty pieces dropped.
std::vector<std::string_view> splitPieces(std::string_view text, char separator);

}  // namespace qx
