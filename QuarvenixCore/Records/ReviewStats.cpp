/*
 * Carries the review's statistics to JSON and back under keys equal to the field names. The two
 * functions mirror each other field by field, so a new field needs a line in both, or a round trip
 * resets it to its default. Both build a local value first and hand it over in their last
 * statement.
 */
#include "Records/ReviewStats.h"

#include <nlohmann/json.hpp>

#include "Foundation/JsonCoding.h"

namespace qx {

using nlohmann::json;
using namespace json_coding;

void to_json(json& out, const ReviewStats& s) {
  json j = json::object();
  j["scored"] = s.scored;
  j["wins"] = s.wins;
  j["losses"] = s.losses;
  // Figures that may not exist go through putOptional and are read back with optionalNumber, which
  // keeps "no win rate" apart from a win rate of 0.
  putOptional(j, "winRate", s.winRate);
  j["realizedPnL"] = s.realizedPnL;
  j["unrealizedPnL"] = s.unrealizedPnL;
  j["feeUSD"] = s.feeUSD;
  j["closedPnL"] = s.closedPnL;
  j["closedFees"] = s.closedFees;
  j["grossWin"] = s.grossWin;
  j["grossLoss"] = s.grossLoss;
  putOptional(j, "profitFactor", s.profitFactor);
  putOptional(j, "avgWin", s.avgWin);
  putOptional(j, "avgLoss", s.avgLoss);
  putOptional(j, "expectancy", s.expectancy);
  putOptional(j, "breakEvenWinRate", s.breakEvenWinRate);
  putOptional(j, "medianHoldWinDays", s.medianHoldWinDays);
  putOptional(j, "medianHoldLossDays", s.medianHoldLossDays);
  putOptional(j, "medianSize", s.medianSize);
  j["openPositions"] = s.openPositions;
  j["openUnpriced"] = s.openUnpriced;
  j["tokens"] = s.tokens;
  j["networks"] = s.networks;
  // Dates need encodeDate before they are stored, so the presence test is written out here; a
  // review without activity has neither key.
  if (s.firstActivity) j["firstActivity"] = encodeDate(*s.firstActivity);
  if (s.lastActivity) j["lastActivity"] = encodeDate(*s.lastActivity);
  j["swaps"] = s.swaps;
  j["complexTxs"] = s.complexTxs;
  j["unpricedSkipped"] = s.unpricedSkipped;
  j["orphanSells"] = s.orphanSells;
  // The whole object passes the finite-number check at once, after the last field is in place.
  assignFinite(out, std::move(j));
}

void from_json(const json& in, ReviewStats& stats) {
  // Starting from defaults means optional figures missing in the JSON end up empty, rather than
  // keeping what the caller's object held before.
  ReviewStats s;
  // Counts are read as integers and dollar amounts as numbers; these plain readers are for the
  // keys the writer always puts in.
  s.scored = integer(in, "scored");
  s.wins = integer(in, "wins");
  s.losses = integer(in, "losses");
  s.winRate = optionalNumber(in, "winRate");
  s.realizedPnL = number(in, "realizedPnL");
  s.unrealizedPnL = number(in, "unrealizedPnL");
  s.feeUSD = number(in, "feeUSD");
  s.closedPnL = number(in, "closedPnL");
  s.closedFees = number(in, "closedFees");
  s.grossWin = number(in, "grossWin");
  s.grossLoss = number(in, "grossLoss");
  s.profitFactor = optionalNumber(in, "profitFactor");
  s.avgWin = optionalNumber(in, "avgWin");
  s.avgLoss = optionalNumber(in, "avgLoss");
  s.expectancy = optionalNumber(in, "expectancy");
  s.breakEvenWinRate = optionalNumber(in, "breakEvenWinRate");
  s.medianHoldWinDays = optionalNumber(in, "medianHoldWinDays");
  s.medianHoldLossDays = optionalNumber(in, "medianHoldLossDays");
  s.medianSize = optionalNumber(in, "medianSize");
  s.openPositions = integer(in, "openPositions");
  s.openUnpriced = integer(in, "openUnpriced");
  s.tokens = integer(in, "tokens");
  s.networks = texts(in, "networks");
  s.firstActivity = optionalDate(in, "firstActivity");
  s.lastActivity = optionalDate(in, "lastActivity");
  s.swaps = integer(in, "swaps");
  s.complexTxs = integer(in, "complexTxs");
  s.unpricedSkipped = integer(in, "unpricedSkipped");
  s.orphanSells = integer(in, "orphanSells");
  // Reached only when every field was read, so a failure midway leaves the caller's statistics
  // whole.
  stats = std::move(s);
}

}  // namespace qx
