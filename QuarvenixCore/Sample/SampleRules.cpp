// The sample's written rules, its rule book and the plans it stamped before buying.

#include <cstdint>

#include "Foundation/SplitMix64.h"
#include "Foundation/Stats.h"
#include "Records/RoundTrip.h"
#include "Sample/Sample.h"

namespace qx {

// Adjacent literals join into one text, so each line needs its own line break; a blank line parts
// the rules.
const std::string_view Sample::rulesText =
    "# Rules that you write. Vornacle replays each one on your trades.\n"
    "# A line that starts with # is a note.\n"
    "\n"
    "rule Revenge wait\n"
    "  when buy and since.loss < 20m\n"
    "  then skip\n"
    "\n"
    "rule Late night\n"
    "  when buy and (hour >= 23 or hour < 5)\n"
    "  then size max $50\n"
    "\n"
    "rule Young tokens on solana\n"
    "  when buy and token.age < 1d\n"
    "  then sell at -20%\n"
    "\n"
    "rule Wait after a stop\n"
    "  when deposit and since.stop < 72h\n"
    "  then block";

// The list is built on the first call and shared by later ones, so the returned reference stays
// valid.
const std::vector<Sample::Book>& Sample::books() {
  static const std::vector<Book> list{{"Quick profit",
                                       "rule Price stop on solana\n"
                                       "  when buy\n"
                                       "  then sell at -15%\n"
                                       "\n"
                                       "rule Quick profit\n"
                                       "  when buy\n"
                                       "  then sell at +20%"}};
  return list;
}

// Plans keep the order of the trips, but may be fewer: unscored trips are passed over and a scored
// one may get no stamp.
std::vector<TradePlan> Sample::stamps(const std::vector<RoundTrip>& trips) {
  std::vector<TradePlan> plans;
  for (const auto& trip : trips) {
    if (!trip.isScored()) continue;
    if (auto plan = stamp(trip)) plans.push_back(std::move(*plan));
  }
  return plans;
}

// The generator is seeded from the trip's id alone, so a trip draws the same values whatever other
// trips are stamped and in whichever order.
std::optional<TradePlan> Sample::stamp(const RoundTrip& trip) {
  SplitMix64 generator(Stats::seed("stamp." + trip.id()));
  const double u1 = Stats::unit(generator);
  const double u2 = Stats::unit(generator);
  const std::uint64_t z3 = generator.next();
  const std::uint64_t z4 = generator.next();
  // About 40% of closed trips get a plan. An open trip gets none, as the hold below needs its
  // closing time.
  if (u1 >= 0.4 || !trip.closedAt) return std::nullopt;

  const double hold = *trip.closedAt - trip.openedAt;
  ThesisClass thesis = ThesisClass::scalp;
  // A hold of up to 30 minutes stays a scalp. At 45 minutes a trip in the curve stage becomes
  // curve and another reversion; from one day on, the latter becomes narrative.
  if (hold > 1'800) {
    if (trip.launchStage() == LaunchStage::curve) {
      thesis = ThesisClass::curve;
    } else {
      thesis = hold >= 86'400 ? ThesisClass::narrative : ThesisClass::reversion;
    }
  }
  // About a quarter of the plans are made scalps whatever the hold, so a two-day trip with u2 =
  // 0.1 is one too. This must come before the anchor is chosen from the thesis.
  if (u2 < 0.25) thesis = ThesisClass::scalp;

  TradePlan plan;
  for (int i = 0; i < 8; ++i) {
    // Shifting takes the low byte first, so the id does not depend on the machine's byte order.
    plan.id.bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(z3 >> (8 * i));
    plan.id.bytes[static_cast<std::size_t>(i + 8)] = static_cast<std::uint8_t>(z4 >> (8 * i));
  }
  plan.asset = trip.asset;
  plan.symbol = trip.symbol;
  // One minute before the buy, so the plan precedes the trade it is for.
  plan.madeAt = trip.openedAt - 60;
  plan.thesis = thesis;
  switch (thesis) {
    case ThesisClass::scalp: plan.anchor = ThesisAnchor{ThesisAnchor::Case::time, 900}; break;
    case ThesisClass::curve: plan.anchor = ThesisAnchor{ThesisAnchor::Case::roomExit, 0.5}; break;
    case ThesisClass::narrative: plan.anchor = ThesisAnchor{ThesisAnchor::Case::price, -0.3}; break;
    case ThesisClass::reversion: plan.anchor = ThesisAnchor{ThesisAnchor::Case::price, -0.12}; break;
  }
  return plan;
}

}  // namespace qx
