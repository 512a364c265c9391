/*
 * Groups closed trades by the drift they were opened at and works out how each group went.
 * StateReport::make filters the trips down to the counted closed ones that carry a drift, then
 * walks the bands and fills one row for each with ids, total and range. StateReport::last goes
 * back from such a row to full trips by matching the ids, so it can be given another list of trips
 * than the report was made of.
 */
#include "Standings/StateReport.h"

#include <algorithm>
#include <set>

#include "Foundation/L10n.h"
#include "Rules/TripSets.h"
#include "Rules/TripTable.h"

namespace qx {

StateReport::Band StateReport::band(double drift) {
  if (drift < 0.5) return Band::calm;
  if (drift < 1.5) return Band::restless;
  return Band::drifting;
}

std::optional<StateReport::Band> StateReport::bandFromRawValue(std::int64_t raw) {
  if (raw < 0 || raw > 2) return std::nullopt;
  return static_cast<Band>(raw);
}

const std::vector<StateReport::Band>& StateReport::allBands() {
  static const std::vector<Band> bands{Band::calm, Band::restless, Band::drifting};
  return bands;
}

std::string StateReport::title(Band band) {
  switch (band) {
    case Band::calm:
      // Trades made when the trader's signs were near their usual: drift below 0.5
      return L10n("Low drift");
    case Band::restless:
      // Trades made with a drift from 0.5 to 1.5
      return L10n("Medium drift");
    case Band::drifting:
      // Trades made with a drift of 1.5 or more
      return L10n("High drift");
  }
  return L10n("Low drift");
}

std::optional<StateReport> StateReport::make(const std::vector<RoundTrip>& trips, const TripTable* ids) {
  // Read in place, in the counted order: the report keeps only ids and sums.
  const std::vector<std::size_t> counted = TripSets::countedClosedOrder(trips);
  // Indices into trips, kept in counted order. Because a state and a drift are checked here, the
  // loop below can dereference both without asking again.
  std::vector<std::size_t> known;  // rows
  for (const std::size_t i : counted) {
    const RoundTrip& trip = trips[i];
    if (trip.state() && trip.state()->drift) known.push_back(i);
  }
  if (known.size() < minKnown) return std::nullopt;
  // The table is read by row index, so it serves only when it fits these very trips; otherwise
  // each id is built from its trip.
  const bool tabled = TripTable::fits(ids, trips);

  StateReport report;
  for (Band each : allBands()) {
    Row row{each};
    std::vector<double> results;
    for (const std::size_t i : known) {
      const RoundTrip* trip = &trips[i];
      if (band(*trip->state()->drift) != each) continue;
      row.trips.push_back(tabled ? ids->id(i) : trip->id());
      results.push_back(trip->realizedPnL());
      row.pnl += results.back();
    }
    // Seeded by the band alone, so the same trades give the same range on every run.
    row.perTrade = Stats::bootstrapMean(results, "state." + std::to_string(static_cast<int>(each)));
    report.rows.push_back(std::move(row));
  }
  report.known = static_cast<std::int64_t>(known.size());
  report.scored = static_cast<std::int64_t>(counted.size());
  return report;
}

std::optional<StateReport::Recent> StateReport::last(Band band, const std::vector<RoundTrip>& trips,
                                                     std::int64_t count) const {
  std::set<std::string> ids;
  const auto row = std::find_if(rows.begin(), rows.end(), [band](const Row& each) { return each.band == band; });
  // A report without a row for the band leaves ids empty, which ends in none below.
  if (row != rows.end()) ids.insert(row->trips.begin(), row->trips.end());

  std::vector<const RoundTrip*> picked;
  for (const RoundTrip& trip : trips)
    if (ids.contains(trip.id())) picked.push_back(&trip);
  std::stable_sort(picked.begin(), picked.end(),
                   [](const RoundTrip* a, const RoundTrip* b) { return a->openedAt > b->openedAt; });
  // The clamp to zero comes before the cast, since a negative count would turn into a huge
  // unsigned number. With 8 matching trips, a count of 6 takes 6, while a count of 4 takes 4 and
  // so gives none.
  const auto taken = std::min(picked.size(), static_cast<std::size_t>(std::max<std::int64_t>(count, 0)));
  if (taken < minRecent) return std::nullopt;
  double sum = 0;
  for (std::size_t i = 0; i < taken; ++i) sum += picked[i]->realizedPnL();
  return Recent{static_cast<std::int64_t>(taken), sum / static_cast<double>(taken)};
}

}  // namespace qx
