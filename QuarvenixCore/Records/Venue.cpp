/*
 * Keeps one table of facts about the trading venues and answers every lookup from it: raw text,
 * shown name, program address and whether the venue is a launch curve. The address index and the
 * list of venues are built from that table on first use and kept. Choosing the venue of a
 * transaction goes through the address index, then weighs curves against pools.
 */
#include "Records/Venue.h"

#include <unordered_map>

#include <nlohmann/json.hpp>

#include "Foundation/JsonCoding.h"
#include "Foundation/L10n.h"

namespace qx {

namespace {

struct VenueFacts {
  Venue venue;
  std::string_view raw;
  std::string_view name;
  std::string_view programId;
  bool curve;
};

// Rows must stand in the order of the `Venue` enum, because `factsOf` uses the enum's number as
// the row index; a row out of place would give one venue the facts of another. The `raw` texts are
// what JSON holds, so changing one makes values already written unreadable.
const std::vector<VenueFacts>& facts() {
  static const std::vector<VenueFacts> table = {
      {Venue::pumpCurve, "pumpCurve", "pump.fun curve", "6EF8rrecthR5Dkzon8Nwu78hRvfCKubJ14M5uBEwF6P", true},
      {Venue::pumpSwap, "pumpSwap", "PumpSwap", "pAMMBay6oceH9fJKBRHGP5D4bD4sWpmSwMn52FMfXEA", false},
      {Venue::raydiumAMM, "raydiumAMM", "Raydium AMM", "675kPX9MHTjS2zt1qfr1NYHuzeLXfQM9H24wFSUt1Mp8", false},
      {Venue::raydiumCPMM, "raydiumCPMM", "Raydium CPMM", "CPMMoo8L3F4NbTegBCKVNunggL7H1ZpdTHKxQB5qKP1C", false},
      {Venue::raydiumCLMM, "raydiumCLMM", "Raydium CLMM", "CAMMCzo5YL8w4VFF8KVHrK22GGUsp5VTaW7grrKgrWqK", false},
      {Venue::launchLab, "launchLab", "Raydium LaunchLab", "LanMV9sAd7wArD4vJFi2qDdfnVhFxYSUg6eADduJ3uj", true},
      {Venue::meteoraDLMM, "meteoraDLMM", "Meteora DLMM", "LBUZKhRxPF3XUpBCjp4YzTKgLccjZhTSDM9YuVaPwxo", false},
      {Venue::meteoraDAMM, "meteoraDAMM", "Meteora DAMM", "Eo7WjKq67rjJQSZxS6z3YkapzY3eMj6Xy8X5EQVn5UaB", false},
      {Venue::meteoraDAMM2, "meteoraDAMM2", "Meteora DAMM v2", "cpamdpZCGKUy5JxQXB4dcpGPiikHawvSWAd6mEn1sGG", false},
      {Venue::meteoraDBC, "meteoraDBC", "Meteora DBC", "dbcij3LWUppWqq96dh6gJWwBifmcGfLSB5D4DuSMaqN", true},
      {Venue::moonshot, "moonshot", "Moonshot", "MoonCVVNZFSYkqNXP6bxHLPL6QQJiMagDL3qcqUQTrG", true},
      {Venue::orca, "orca", "Orca", "whirLbMiicVdio4qvUfM5KAg6Ct8VwpYzGff3uctyCc", false},
  };
  return table;
}

// `at` checks the range: a venue with no row throws `std::out_of_range`.
const VenueFacts& factsOf(Venue venue) { return facts().at(static_cast<std::size_t>(venue)); }

// The keys are views of string literals, which last as long as the program, so the map owns no
// text.
const std::unordered_map<std::string_view, Venue>& byProgramId() {
  static const std::unordered_map<std::string_view, Venue> map = [] {
    std::unordered_map<std::string_view, Venue> built;
    for (const auto& entry : facts()) built.emplace(entry.programId, entry.venue);
    return built;
  }();
  return map;
}

// Picks one venue from the programs given. A curve wins over any pool, and among curves the first
// listed wins. Among pools the smallest raw text wins, so their order doesn't matter: Orca and
// Meteora DLMM give "meteoraDLMM" either way round, as it sorts before "orca". Unknown programs
// are skipped; if none is known, the result is none.
template <typename Text>
std::optional<Venue> pickVenue(std::span<const Text> programIds) {
  const auto& map = byProgramId();
  std::optional<Venue> firstCurve;
  std::optional<Venue> smallest;
  for (const auto& id : programIds) {
    auto found = map.find(std::string_view(id));
    if (found == map.end()) continue;
    Venue venue = found->second;
    if (isCurve(venue)) {
      if (!firstCurve) firstCurve = venue;
    } else if (!smallest || rawValue(venue) < rawValue(*smallest)) {
      smallest = venue;
    }
  }
  return firstCurve ? firstCurve : smallest;
}

}  // namespace

const std::vector<Venue>& allVenues() {
  static const std::vector<Venue> all = [] {
    std::vector<Venue> venues;
    for (const auto& entry : facts()) venues.push_back(entry.venue);
    return venues;
  }();
  return all;
}

std::string_view rawValue(Venue venue) { return factsOf(venue).raw; }

// Matches the raw text exactly, case included: "pumpSwap" is found, the shown name "PumpSwap" is
// not.
std::optional<Venue> venueFromRawValue(std::string_view text) {
  for (const auto& entry : facts())
    if (entry.raw == text) return entry.venue;
  return std::nullopt;
}

std::string venueName(Venue venue) {
  // Translators: a trading venue: the launch curve of pump.fun, where a token trades before
  // it has a pool. The other venue names are brand names and stay as they are.
  if (venue == Venue::pumpCurve) return L10n("pump.fun curve");
  return std::string(factsOf(venue).name);
}

std::string_view venueProgramId(Venue venue) { return factsOf(venue).programId; }

bool isCurve(Venue venue) { return factsOf(venue).curve; }

std::optional<Venue> venueOf(std::span<const std::string> programIds) { return pickVenue(programIds); }
std::optional<Venue> venueOf(std::span<const std::string_view> programIds) { return pickVenue(programIds); }

void to_json(nlohmann::json& json, Venue venue) { json = std::string(rawValue(venue)); }

void from_json(const nlohmann::json& json, Venue& venue) {
  auto text = json_coding::toText(json, "");
  auto read = venueFromRawValue(text);
  // Thrown before the assignment, so `venue` keeps its value when the text is unknown.
  if (!read) throw DecodingError::dataCorrupted("Unknown venue \"" + text + "\"");
  venue = *read;
}

}  // namespace qx
