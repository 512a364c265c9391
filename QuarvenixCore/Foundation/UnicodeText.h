#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qx {

/// The user-perceived characters (extended grapheme clusters) of a UTF-8 text, in order,
/// as views into `text`, which must outlive them. A broken UTF-8 sequence stands as its
/// own bytes.
std::vector<std::string_view> graphemes(std::string_view text);

/// The first `limit` characters of `graphemes(text)` at most, found without walking the
/// rest of the text: what a cut of outside text of any length needs.
std::vector<std::string_view> graphemes(std::string_view text, std::size_t limit);

/// Gives the characters of `graphemes(text)` to `take` in order, one at a time, until it
/// answers false; nothing is kept, so a walk over a huge text takes no memory of its size.
void eachGrapheme(std::string_view text, const std::function<bool(std::string_view)>& take);

/// Bytes read as UTF-8 text, every invalid sequence replaced by U+FFFD.
std::string validUTF8(std::string_view bytes);

/// The text in lower case by the root locale's rules ("RISKOFF" gives "riskoff").
std::string lowercased(std::string_view text);

/// The text in upper case by the root locale's rules.
std::string uppercased(std::string_view text);

/// Whether two texts are equal once ASCII letters are folded to lower case; other bytes
/// must match exactly. Exact case-insensitive equality for texts known to be ASCII.
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);

/// Whether the first code point of a character is a letter or a number in the Unicode
/// sense (general categories L and N), of any script.
bool isLetterOrNumber(std::string_view character);

/// Whether the first code point of a character is white space; a line feed is, and so is
/// a carriage return joined with its line feed.
bool isWhiteSpace(std::string_view character);

/// How many bytes of invisible characters start the text: white space and format
/// characters (general category Cf: the zero-width space U+200B, the byte-order mark
/// U+FEFF, the direction marks U+200E and U+200F, the word joiner U+2060, ...). A broken
/// UTF-8 sequence ends the run.
std::size_t leadingInvisibleLength(std::string_view text);

/// The text in canonical composition (NFC); unchanged when it is not valid UTF-8.
std::string nfc(std::string_view text);

}  // namespace qx
