#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace qx {

/// The trading venue of a Solana swap, recognised from the programs a transaction called.
enum class Venue {
  pumpCurve,
  pumpSwap,
  raydiumAMM,
  raydiumCPMM,
  raydiumCLMM,
  launchLab,
  meteoraDLMM,
  meteoraDAMM,
  meteoraDAMM2,
  meteoraDBC,
  moonshot,
  orca,
};

/// Every venue in declaration order.
const std::vector<Venue>& allVenues();

std::string_view rawValue(Venue venue);
/// The case whose raw text matches exactly.
std::optional<Venue> venueFromRawValue(std::string_view text);

/// The name shown to the trader.
std::string venueName(Venue venue);
/// The program id whose call marks the venue.
std::string_view venueProgramId(Venue venue);
/// True for the bonding-curve launch venues.
bool isCurve(Venue venue);

/// The venue of a transaction from the program ids it called, in the order collected: the
/// first launch-curve venue when there is one, else the venue with the smallest raw text.
std::optional<Venue> venueOf(std::span<const std::string> programIds);
std::optional<Venue> venueOf(std::span<const std::string_view> programIds);

void to_json(nlohmann::json& json, Venue venue);
void from_json(const nlohmann::json& json, Venue& venue);

}  // namespace qx
