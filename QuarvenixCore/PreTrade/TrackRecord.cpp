/*
 * Finds the past trades that resemble a planned buy, and words and hashes the traits they share.
 * `match` turns the traits it is given into a list of dimensions, tests each scored trip against
 * the list through `Dimension::matches`, and shortens the list from its end until enough trips
 * remain. The finished record is then read by `kinds` and `line`, which build their text from
 * `Dimension::phrase`. Three switches, in matching, wording and hashing, follow the same five
 * cases, so a new case needs a branch in each.
 */
#include "PreTrade/TrackRecord.h"

#include <algorithm>
#include <functional>

#include "Foundation/Fmt.h"
#include "Foundation/Inflection.h"
#include "Foundation/L10n.h"
#include "Foundation/UnicodeText.h"
#include "Rules/TripSets.h"

namespace qx {
namespace {

// The shifted seed goes back into the result, so the order in which values are mixed in counts.
std::size_t mixHash(std::size_t seed, std::size_t value) {
  return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

}  // namespace

// `kind()` is the index of the variant, so the enum numbers must follow the order of the
// alternatives. If one list were reordered alone, `std::get` would throw here.
bool TrackRecord::Dimension::matches(const RoundTrip& trip, const std::map<std::string, ThesisClass>& stamps) const {
  switch (kind()) {
    case Case::origin: {
      const Origin& wanted = std::get<Origin>(value);
      // The label is left out of this test, although equality and the hash both count it: trips
      // from one source match even when it was labelled differently.
      return trip.origin && trip.origin->kind == wanted.kind && trip.origin->id == wanted.id;
    }
    case Case::thesis: {
      // A trip without a stamp matches no thesis at all.
      const auto found = stamps.find(trip.id());
      return found != stamps.end() && found->second == std::get<ThesisClass>(value);
    }
    case Case::seller: {
      // A missing link count is treated like a count of 0, so such a trip matches the wanted value
      // false.
      const bool linked = trip.links && *trip.links >= 1;
      return linked == std::get<bool>(value);
    }
    case Case::regime:
      return trip.regime && *trip.regime == std::get<Regime>(value);
    case Case::drift: {
      const TraderState* state = trip.state();
      // Drift is compared by band and not by number, so two different values in one band match.
      return state && state->drift && StateReport::band(*state->drift) == std::get<StateReport::Band>(value);
    }
  }
  return false;
}

std::string TrackRecord::Dimension::phrase() const {
  switch (kind()) {
    case Case::origin:
      // Trades from where the token was found
      return L10n("from %@", {std::get<Origin>(value).title()});
    case Case::thesis:
      return L10n("stamped %@", {lowercased(title(std::get<ThesisClass>(value)))});
    case Case::seller:
      return std::get<bool>(value) ? L10n("with a maker linked to your losses") : L10n("with no known maker");
    case Case::regime:
      // Trades made in a market regime
      return L10n("in %@", {lowercased(title(std::get<Regime>(value)))});
    case Case::drift:
      // Trades made with a drift band
      return L10n("with %@", {lowercased(StateReport::title(std::get<StateReport::Band>(value)))});
  }
  return {};
}

std::optional<TrackRecord> TrackRecord::match(const std::vector<RoundTrip>& trips,
                                              const std::map<std::string, ThesisClass>& stamps,
                                              const std::optional<Origin>& origin, std::optional<ThesisClass> thesis,
                                              std::optional<bool> linked, std::optional<Regime> regime,
                                              std::optional<double> drift) {
  // The record reads in the order the trades ended.
  std::vector<RoundTrip> candidates = TripSets::countedClosedSorted(trips);
  // `closedAt` is read without a check, so the list may hold closed trips only. Trips that closed
  // at the same moment keep their earlier order.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const RoundTrip& a, const RoundTrip& b) { return *a.closedAt < *b.closedAt; });
  if (candidates.size() < enough) return std::nullopt;

  // The order of these lines sets what is given up first: drift, then regime, seller and thesis,
  // with origin kept longest.
  std::vector<Dimension> dimensions;
  if (origin) dimensions.push_back({*origin});
  if (thesis) dimensions.push_back({*thesis});
  if (linked) dimensions.push_back({*linked});
  if (regime) dimensions.push_back({*regime});
  if (drift) dimensions.push_back({StateReport::band(*drift)});

  // Suppose origin, thesis and drift are given, 3 trips share all three, 4 share the first two and
  // 9 share the origin. Two rounds fall short of 5, and the third returns the 9 trips with origin
  // as the only dimension.
  while (true) {
    // The pointers lead into `candidates`, which must not change while they are in use.
    std::vector<const RoundTrip*> selected;
    for (const RoundTrip& trip : candidates) {
      const bool all = std::all_of(dimensions.begin(), dimensions.end(),
                                   [&](const Dimension& dimension) { return dimension.matches(trip, stamps); });
      if (all) selected.push_back(&trip);
    }
    if (selected.size() >= enough) {
      TrackRecord record;
      record.dimensions = dimensions;
      for (const RoundTrip* trip : selected) {
        record.trips.push_back(trip->id());
        record.results.push_back(trip->realizedPnL());
        record.pnl += record.results.back();
      }
      return record;
    }
    // With no dimension left every candidate is selected, and the size check above has already
    // ensured enough of them. This test also keeps `pop_back` from running on an empty list.
    if (dimensions.empty()) return std::nullopt;
    dimensions.pop_back();
  }
}

std::vector<std::string> TrackRecord::kinds() const {
  std::vector<std::string> out;
  for (const Dimension& dimension : dimensions) out.push_back(dimension.phrase());
  return out;
}

std::string TrackRecord::line() const {
  std::string joined;
  for (const std::string& kind : kinds()) joined += (joined.empty() ? "" : ", ") + kind;
  const std::string head = joined.empty() ? L10n("Your trades") : L10n("Your trades %@", {joined});
  // Always 5 trades or more
  return Inflection::inflected("%@: ^[%lld trade](inflect: true), %@.",
                               {head, static_cast<long long>(trips.size()), Fmt::usd(pnl)});
}

}  // namespace qx

// The function is noexcept, so a `std::get` that does not fit the kind would end the program
// instead of throwing.
std::size_t std::hash<qx::TrackRecord::Dimension>::operator()(const qx::TrackRecord::Dimension& dimension) const noexcept {
  using Case = qx::TrackRecord::Dimension::Case;
  std::size_t seed = std::hash<int>{}(static_cast<int>(dimension.kind()));
  switch (dimension.kind()) {
    case Case::origin: {
      const auto& origin = std::get<qx::Origin>(dimension.value);
      seed = qx::mixHash(seed, std::hash<std::string_view>{}(qx::toString(origin.kind)));
      seed = qx::mixHash(seed, std::hash<std::string>{}(origin.id));
      return qx::mixHash(seed, std::hash<std::string>{}(origin.label.value_or(std::string())));
    }
    case Case::thesis:
      return qx::mixHash(seed, std::hash<std::string_view>{}(qx::toString(std::get<qx::ThesisClass>(dimension.value))));
    case Case::seller:
      return qx::mixHash(seed, std::hash<bool>{}(std::get<bool>(dimension.value)));
    case Case::regime:
      return qx::mixHash(seed, std::hash<int>{}(qx::rawValue(std::get<qx::Regime>(dimension.value))));
    case Case::drift:
      return qx::mixHash(seed, std::hash<int>{}(static_cast<int>(std::get<qx::StateReport::Band>(dimension.value))));
  }
  return seed;
}
