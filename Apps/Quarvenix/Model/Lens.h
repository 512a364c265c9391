#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qx::app {

/// The twenty ways of slicing a review's results, in their fixed order.
enum class Lens {
  hour, tokenAge, marketCap, line, attempts, sources, sellers, chains, state, sealed,
  network, tags, hold, inside, fees, split, types, tape, holds, ev,
};

const std::vector<Lens>& allLenses();
/// "hour", "tokenAge", …; also the lens's id.
std::string_view rawValue(Lens lens);
/// An exact, case-sensitive match of a raw value; none for any other text.
std::optional<Lens> lensFromRawValue(std::string_view text);
/// "Hour of day", "Token age", …, in the trader's language.
std::string title(Lens lens);

}  // namespace qx::app
