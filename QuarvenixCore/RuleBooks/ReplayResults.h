#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "Records/Replay.h"
#include "Records/TripRefs.h"

namespace qx {

struct RoundTrip;

/// What replays do to the trips they touch: their results, the change they make and the
/// sentences that tell it.
namespace ReplayResults {

/// A replay from (trip, effect) pairs in the checker's order; a trip that comes again
/// keeps its first effect.
Replay make(const std::vector<std::pair<RoundTrip, Replay::Effect>>& pairs,
            std::optional<double> holdLimit = std::nullopt, std::optional<double> lossLimit = std::nullopt);

/// The trip's realised result in US dollars had the effects applied: a skip makes it 0;
/// otherwise the earliest exit, or the smallest early-exit share of the gross, less the
/// fees, no worse than the highest floor, times the smallest scale.
double outcome(const RoundTrip& trip, const std::vector<Replay::Effect>& effects);
/// The same over effects given as a span.
double outcomeOf(const RoundTrip& trip, std::span<const Replay::Effect> effects);
/// Each touched trip's result under all the replays together, by trip id.
std::map<std::string, double> apply(const std::vector<Replay>& replays, TripView trips);
/// The same for one replay, without copying it into a list.
std::map<std::string, double> applyOf(const Replay& replay, TripView trips);
/// How much the trips' total realised result changes under all the replays together;
/// positive when the rules would have made more.
double delta(const std::vector<Replay>& replays, TripView trips);
/// The same for one replay, without copying it into a list.
double deltaOf(const Replay& replay, TripView trips);
Replay::Change change(const RoundTrip& trip, const std::vector<Replay::Effect>& effects);

/// What one effect did to the trip, as a sentence that follows the rule's name
/// ("sold at −15%: −$77.00, not −$202.").
std::string sentence(const Replay::Effect& effect, const RoundTrip& trip);
/// What all the effects did to the trip together ("Together: …").
std::string together(const std::vector<Replay::Effect>& effects, const RoundTrip& trip);

}  // namespace ReplayResults
}  // namespace qx
