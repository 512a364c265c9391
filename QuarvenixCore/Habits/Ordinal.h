#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qx::Checks {

/// The ordinal form of n in the locale (the trader's current one when empty): "1st",
/// "2nd", "3rd" in English; the plain number when the locale has no ordinal form.
std::string ordinal(std::int64_t n, std::string_view locale = {});

}  // namespace qx::Checks
