#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Harness/SurfaceRender.h"
#include "Records/RoundTrip.h"

namespace qx::app::surfacelists {

// A trade on Base that lost 19 of its 100 dollars, closed at `closed` (none: still open).
inline RoundTrip surfaceTrip(Date opened, std::optional<Date> closed) {
  RoundTrip trip;
  trip.asset = AssetID::token(Network::base(), "0x4ed4e862860bed51a9570b96d89af5e1b0efefed");
  trip.symbol = "DEGEN";
  trip.openedAt = opened;
  trip.closedAt = closed;
  trip.invested = 100;
  trip.costOfSold = closed ? 100 : 0;
  trip.proceeds = closed ? 81 : 0;
  return trip;
}

inline std::vector<std::string> names(const std::vector<SurfaceRender::Surface>& surfaces) {
  std::vector<std::string> list;
  for (const auto& surface : surfaces) list.push_back(surface.name);
  return list;
}

inline std::vector<std::string> joined(const std::vector<std::vector<std::string>>& parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

}  // namespace qx::app::surfacelists
