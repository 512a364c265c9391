#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Foundation/AssetID.h"
#include "Foundation/Network.h"
#include "Records/Insight.h"
#include "Records/Review.h"
#include "Records/RoundTrip.h"
#include "support/Fakes.h"

// Small reviews and programs for the coaching suites.
namespace qx::coaching_fixtures {

inline constexpr Date kMarch2024 = 1'709'294'400;  // 2024-03-01 12:00:00 UTC

/// A closed trip of `symbol` bought for `cost` and sold for `cost + result` (fees none).
inline RoundTrip closedTrip(const std::string& symbol, Date opened, double result, double cost = 100,
                            const Network& network = Network::solana()) {
  RoundTrip trip;
  trip.asset = AssetID::token(network, "Mint" + symbol);
  trip.symbol = symbol;
  trip.openedAt = opened;
  trip.closedAt = opened + 7'200;
  trip.invested = cost;
  trip.costOfSold = cost;
  trip.proceeds = cost + result;
  trip.peak = 10;
  Fill buy;
  buy.side = Fill::Side::buy;
  Fill sell;
  sell.side = Fill::Side::sell;
  trip.fills.edit() = {buy, sell};
  return trip;
}

/// An open trip still holding `qty` tokens at `unitCost`.
inline RoundTrip openTrip(const std::string& symbol, Date opened, double qty, double unitCost) {
  RoundTrip trip;
  trip.asset = AssetID::token(Network::solana(), "Mint" + symbol);
  trip.symbol = symbol;
  trip.openedAt = opened;
  trip.invested = qty * unitCost;
  trip.held = qty;
  trip.peak = qty;
  if (qty > 0) trip.lots.edit() = {RoundTrip::Lot{qty, unitCost}};
  return trip;
}

inline Insight insight(const std::string& id, Insight::Kind kind, const std::string& title,
                       std::optional<double> impact = std::nullopt, bool withAdvice = false) {
  Insight found;
  found.id = id;
  found.kind = kind;
  found.title = title;
  found.detail = title + " detail.";
  found.impactUSD = impact;
  if (withAdvice) found.advice = Advice{"Rule for " + id + ".", "Why " + id + ".", "Measure " + id + "."};
  return found;
}

/// An executable shell script: the stand-in for an outside program in a test.
inline std::filesystem::path writeScript(const std::filesystem::path& file, const std::string& body) {
  test::writeFileText(file, "#!/bin/sh\n" + body);
  ::chmod(file.c_str(), 0755);
  return file;
}

}  // namespace qx::coaching_fixtures
