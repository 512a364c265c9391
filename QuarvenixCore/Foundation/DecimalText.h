#pragma once

#include <optional>
#include <string_view>

namespace qx {

/// A number that a service sent as decimal text ("0.25", "-3", "1.5e-7", "+2"), read the
/// same whatever locale the process runs in. None when the text is empty, starts with white
/// space or NUL, holds anything after the number, is not decimal (hexadecimal forms are
/// refused), or reads as infinity or NaN; a value beyond the range of a double is none too.
std::optional<double> parseDecimalText(std::string_view text);

}  // namespace qx
