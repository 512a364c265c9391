/*
 * Gives access to a split's five amounts by part, finds the costliest one, and converts parts to
 * and from their raw text. The order in allParts drives both the search in worst and the lookup of
 * a part by text.
 */
#include "Records/Split.h"

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "Foundation/DecodingError.h"

namespace qx {

const std::vector<Split::Part>& Split::allParts() {
  static const std::vector<Part> parts = {Part::pick, Part::entry, Part::exit, Part::size, Part::toll};
  return parts;
}

double Split::operator[](Part part) const {
  switch (part) {
    case Part::pick: return pick;
    case Part::entry: return entry;
    case Part::exit: return exit;
    case Part::size: return size;
    case Part::toll: return toll;
  }
  return 0;
}

std::optional<Split::Part> Split::worst() const {
  std::optional<Part> lowest;
  for (Part part : allParts()) {
    // Strict less-than keeps the earlier part on a tie: with pick -5, entry 3 and exit -5, the
    // others 0, the answer is pick. If no part is below 0, the check after the loop gives none.
    if (!lowest || (*this)[part] < (*this)[*lowest]) lowest = part;
  }
  if (lowest && (*this)[*lowest] < 0) return lowest;
  return std::nullopt;
}

std::string_view rawValue(Split::Part part) {
  switch (part) {
    case Split::Part::pick: return "pick";
    case Split::Part::entry: return "entry";
    case Split::Part::exit: return "exit";
    case Split::Part::size: return "size";
    case Split::Part::toll: return "toll";
  }
  return "pick";
}

std::optional<Split::Part> splitPartFromRawValue(std::string_view text) {
  for (Split::Part part : Split::allParts()) {
    if (rawValue(part) == text) return part;
  }
  return std::nullopt;
}

void to_json(nlohmann::json& json, Split::Part part) { json = std::string(rawValue(part)); }

void from_json(const nlohmann::json& json, Split::Part& part) {
  const std::string* text = json.get_ptr<const std::string*>();
  // get_ptr gives null for JSON that is not a string, so a number ends in the same DecodingError
  // as an unknown word.
  auto read = text ? splitPartFromRawValue(*text) : std::nullopt;
  if (!read) throw DecodingError::dataCorrupted("Unknown split part " + json.dump());
  part = *read;
}

}  // namespace qx

std::size_t std::hash<qx::Split>::operator()(const qx::Split& split) const noexcept {
  std::size_t seed = 0;
  for (double part : {split.pick, split.entry, split.exit, split.size, split.toll}) {
    // The shifts of the running seed make position count, so swapping the values of two parts
    // normally changes the hash.
    seed ^= std::hash<double>{}(part) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
  }
  return seed;
}
