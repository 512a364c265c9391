/*
 * Answers whether a fill is a burn, completes its bill with a price impact, and turns its side
 * into text and back. The side's spellings stand once, in `rawValue`; parsing and both JSON
 * functions go through it.
 */
#include "Records/Fill.h"

#include <array>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "Foundation/DecodingError.h"

namespace qx {

bool isBurnAddress(std::string_view address) {
  static const std::array<std::string_view, 2> burns = {"0x000000000000000000000000000000000000dead",
                                                        "0xdead000000000000000000042069420694206942"};
  return address == burns[0] || address == burns[1];
}

// The recipient is tested before it is dereferenced, and a `sent` fill never counts, even to a
// burn address.
bool Fill::isBurn() const { return side == Side::sell && recipient && isBurnAddress(*recipient); }

Bill Fill::billWithImpact(double impact) const {
  Bill out;
  if (bill) {
    out = *bill;
  } else {
    out.network = feeUSD;
  }
  out.impact = impact;
  return out;
}

std::string_view rawValue(Fill::Side side) {
  switch (side) {
    case Fill::Side::buy: return "buy";
    case Fill::Side::sell: return "sell";
    case Fill::Side::received: return "received";
    case Fill::Side::sent: return "sent";
  }
  return "buy";
}

std::optional<Fill::Side> fillSideFromRawValue(std::string_view text) {
  // A new side must be added to this list too, or its text will not parse.
  for (auto side : {Fill::Side::buy, Fill::Side::sell, Fill::Side::received, Fill::Side::sent}) {
    if (rawValue(side) == text) return side;
  }
  return std::nullopt;
}

void to_json(nlohmann::json& json, Fill::Side side) { json = std::string(rawValue(side)); }

void from_json(const nlohmann::json& json, Fill::Side& side) {
  // `get_ptr` gives null for JSON that is not a string, so a number ends in the same DecodingError
  // as an unknown word.
  const std::string* text = json.get_ptr<const std::string*>();
  auto read = text ? fillSideFromRawValue(*text) : std::nullopt;
  if (!read) throw DecodingError::dataCorrupted("Unknown fill side " + json.dump());
  side = *read;
}

}  // namespace qx

// Some compared fields, such as `txID` and `counter`, are left out: equal fills still hash alike,
// and `==` tells the rest apart.
std::size_t std::hash<qx::Fill>::operator()(const qx::Fill& fill) const noexcept {
  std::size_t seed = std::hash<std::string>{}(fill.id);
  auto mix = [&seed](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
  mix(fill.network.idHash());
  mix(std::hash<double>{}(fill.time));
  mix(static_cast<std::size_t>(fill.side));
  mix(std::hash<double>{}(fill.qty));
  mix(std::hash<double>{}(fill.usd));
  mix(std::hash<double>{}(fill.feeUSD));
  if (fill.bill) mix(std::hash<qx::Bill>{}(*fill.bill));
  if (fill.toll) mix(std::hash<qx::Toll>{}(*fill.toll));
  return seed;
}
