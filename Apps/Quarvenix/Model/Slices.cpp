/*
 * Cuts one review and its rule book into the figures the lenses show. The constructor does nearly
 * all the work: it picks out the scored trips first, since fees, buckets, stages and tags are
 * built from them, and then takes the drawdown from all closed trips. `has` reads these figures
 * and the review to decide whether a lens has content, and the insight getters filter the review's
 * insights on each call. The field results are the exception: they may be worked out only when
 * first read.
 */
#include "Model/Slices.h"

#include <cmath>
#include <limits>
#include <utility>

#include "Foundation/L10n.h"
#include "Ledger/SplitReport.h"
#include "Market/KnownSellers.h"
#include "Records/AttemptReport.h"
#include "Records/CapitalFlows.h"
#include "Records/Rotation.h"
#include "Records/SourceReport.h"
#include "Reports/EVReport.h"
#include "Standings/StateReport.h"

namespace qx::app {
namespace {

// All three lists get the same length, so one row index is valid in each of them.
Buckets emptySliceBuckets(std::size_t rows) {
  return Buckets{std::vector<double>(rows, 0), std::vector<std::vector<std::string>>(rows),
                 std::vector<std::int64_t>(rows, 0), 0};
}

// `row` must lie within the table the buckets were sized for; it isn't checked here. A trip that
// breaks even is placed but is no win.
void placeInBucket(Buckets& buckets, std::size_t row, const RoundTrip& trip) {
  const double result = trip.realizedPnL();
  buckets.pnl[row] += result;
  buckets.ids[row].push_back(trip.id());
  if (result > 0) ++buckets.wins[row];
  ++buckets.placed;
}

bool insightCarriesKind(const Insight& insight, std::string_view key) { return insight.spec && insight.spec->key() == key; }

}  // namespace

// The table is built on the first call and kept, so its labels are looked up once per process.
// Bounds are in seconds and exclusive: a token exactly 3,600 seconds old belongs to the second
// row.
const std::vector<BucketRow>& Slices::ageBuckets() {
  // Labels: "A token age range, as a label"; short forms: "A token age range, in a sentence".
  static const std::vector<BucketRow> rows{
      {L10n("Less than 1 hour"), L10n("less than 1 hour"), 3'600},
      {L10n("1\u201324 hours"), L10n("1\u201324 hours"), 86'400},
      {L10n("1\u20137 days"), L10n("1\u20137 days"), 604'800},
      {L10n("7\u201330 days"), L10n("7\u201330 days"), 2'592'000},
      {L10n("More than 30 days"), L10n("more than 30 days"), std::numeric_limits<double>::infinity()},
  };
  return rows;
}

const std::vector<BucketRow>& Slices::capBuckets() {
  // "A market cap range"
  static const std::vector<BucketRow> rows = [] {
    std::vector<BucketRow> out{
        {L10n("Below $100K"), {}, 100'000},
        {L10n("$100K\u2013$1M"), {}, 1'000'000},
        {L10n("$1M\u2013$10M"), {}, 10'000'000},
        {L10n("More than $10M"), {}, std::numeric_limits<double>::infinity()},
    };
    // These ranges read the same inside a sentence, so the short form is a copy of the label.
    for (auto& row : out) row.shortName = row.name;
    return out;
  }();
  return rows;
}

const std::vector<BucketRow>& Slices::lineBuckets() {
  // "A range of transactions before a buy"
  static const std::vector<BucketRow> rows = [] {
    std::vector<BucketRow> out{
        {L10n("Less than 50"), {}, 50},
        {L10n("50\u2013300"), {}, 300},
        {L10n("300\u20131,000"), {}, 1'000},
        {L10n("1,000\u20133,000"), {}, 3'000},
        {L10n("3,000 or more"), {}, static_cast<double>(std::numeric_limits<std::int64_t>::max())},
    };
    for (auto& row : out) row.shortName = row.name;
    return out;
  }();
  return rows;
}

std::optional<std::size_t> Slices::row(const std::vector<BucketRow>& table, double value) {
  // Every comparison with NaN is false, so without this check NaN would land in the last row.
  if (std::isnan(value) || table.empty()) return std::nullopt;
  for (std::size_t i = 0; i + 1 < table.size(); ++i)
    if (table[i].upper > value) return i;
  // The last row is unbounded: the largest values and +∞ belong to it.
  return table.size() - 1;
}

std::optional<std::size_t> Slices::row(const std::vector<BucketRow>& table, std::int64_t value) {
  if (table.empty()) return std::nullopt;
  // The bounds before the last are small whole numbers, exact as doubles.
  for (std::size_t i = 0; i + 1 < table.size(); ++i)
    if (table[i].upper > static_cast<double>(value)) return i;
  return table.size() - 1;
}

Slices::FieldResults::FieldResults(std::vector<Field::Result> results, bool pulled)
    : result_(std::make_shared<Result>(Result{{}, std::move(results)})), pulled_(pulled) {}

// `make` is only stored here. Copies hold the same pointer, so the first read through any of them
// fills the results for all.
Slices::FieldResults Slices::FieldResults::later(std::function<std::vector<Field::Result>()> make, bool pulled) {
  FieldResults out;
  out.result_ = std::make_shared<Result>(Result{std::move(make), {}});
  out.pulled_ = pulled;
  return out;
}

const std::vector<Field::Result>& Slices::FieldResults::results() const {
  // A default-constructed object has no shared result; this gives it an empty list that outlives
  // the call, since a reference is returned.
  static const std::vector<Field::Result> none;
  if (!result_) return none;
  if (result_->make) {
    // Taken out before the call: the work runs once even if it reads these results again.
    auto make = std::exchange(result_->make, nullptr);
    result_->value = make();
  }
  return result_->value;
}

Slices::Slices(const Review& review, const RuleBook& book, const TripNotes& notes, const Calendar& calendar)
    : review(review), fees(std::vector<RoundTrip>{}) {
  for (const auto& trip : book.closed)
    if (trip.isScored()) scored.push_back(trip);
  // The member started out with an empty list because `scored` is filled only in the loop above.
  fees = FeeReport(scored);

  hours = emptySliceBuckets(24);
  ages = emptySliceBuckets(ageBuckets().size());
  caps = emptySliceBuckets(capBuckets().size());
  lines = emptySliceBuckets(lineBuckets().size());
  const auto& lineRows = lineBuckets();
  // The bound before the last, 3,000, is where the last row begins.
  const auto lastLineBound = static_cast<std::int64_t>(lineRows[lineRows.size() - 2].upper);

  for (const auto& trip : scored) {
    // The range check guards the indexing into the 24 rows; a trip without a usable hour is left
    // out of `hours` but stays in the other slices.
    if (auto hour = calendar.hour(trip.openedAt); hour && *hour >= 0 && *hour < 24) {
      const auto at = static_cast<std::size_t>(*hour);
      hours.pnl[at] += trip.realizedPnL();
      hours.ids[at].push_back(trip.id());
      if (trip.realizedPnL() > 0) ++hours.wins[at];
      ++hours.placed;
    }
    // Trips whose basis came from a transfer count by hour, stage and tag, but not by age, market
    // cap or place in line.
    if (trip.basisFromTransfer) continue;
    if (trip.tokenAgeAtEntry)
      if (auto at = row(ageBuckets(), *trip.tokenAgeAtEntry)) placeInBucket(ages, *at, trip);
    if (trip.marketCapAtEntry)
      if (auto at = row(capBuckets(), *trip.marketCapAtEntry)) placeInBucket(caps, *at, trip);
    if (trip.lineAtEntry) {
      // A count known only as a lower bound is placed only when that bound reaches the last row.
      const std::int64_t n = *trip.lineAtEntry;
      // "At least 500" could belong to any of the last three rows and is left out; "at least
      // 3,000" can only be the last. The dereference is fine because the table is never empty.
      if (!trip.lineAtLeast) placeInBucket(lines, *row(lineRows, n), trip);
      else if (n >= lastLineBound) placeInBucket(lines, lineRows.size() - 1, trip);
    }
  }

  // Both entries are added even when no trip matches, so `stages` keeps its fixed size and order.
  for (LaunchStage stage : {LaunchStage::curve, LaunchStage::graduated}) {
    Stage entry{stage, {}, 0};
    for (const auto& trip : scored) {
      if (trip.launchStage() != stage) continue;
      entry.ids.push_back(trip.id());
      entry.pnl += trip.realizedPnL();
    }
    stages.push_back(std::move(entry));
  }

  tags = TagRecord::of(scored, notes);

  double sum = 0;
  double peak = 0;
  // Depends on the order of `closed`. Results of +100, -30, -50 and +40 give sums of 100, 70, 20
  // and 60; the peak stays 100 and the drawdown is -80. A first trip of -10 already gives -10, as
  // the peak starts at 0.
  for (const auto& trip : book.closed) {
    sum += trip.realizedPnL();
    peak = std::max(peak, sum);
    drawdown = std::min(drawdown, sum - peak);
  }
}

bool Slices::has(Lens lens) const {
  switch (lens) {
    case Lens::hour:
    case Lens::hold:
    case Lens::tape: return !scored.empty();
    // The count is of placed trips, not scored ones: with 40 scored trips but only 11 of known
    // age, this lens stays empty.
    case Lens::tokenAge: return ages.placed >= 12;
    case Lens::marketCap: return caps.placed >= 12;
    case Lens::line: return lines.placed >= 12;
    case Lens::attempts: return review.attempts && review.attempts->failed > 0;
    case Lens::sources: return review.sources.has_value();
    case Lens::sellers: return review.knownSellers.has_value();
    case Lens::chains:
      return review.chains && std::any_of(review.chains->begin(), review.chains->end(),
                                          [](const Chain& chain) { return chain.trips.size() >= 3; });
    case Lens::state: return review.state.has_value();
    // False right after construction, since the seal report is set from outside later.
    case Lens::sealed: return sealed.has_value();
    case Lens::network: return review.byNetwork.size() >= 2;
    case Lens::tags: return !tags.empty();
    case Lens::inside: return !review.excursions.empty();
    case Lens::fees: return fees.bill.total() > 0;
    case Lens::split: return review.split.has_value();
    case Lens::types: return review.byType && !review.byType->empty();
    case Lens::holds: return review.holds && review.holds->graded > 0;
    case Lens::ev: return review.ev && review.ev->covered > 0;
  }
  // Reached only by a lens value without a case above.
  return false;
}

std::optional<Insight> Slices::hoursInsight() const {
  for (const auto& insight : review.insights)
    if (insight.baseID() == "hours") return insight;
  return std::nullopt;
}

// Keeps the review's order and returns copies; insights without a rule spec are passed over.
std::vector<Insight> Slices::ageLeaks() const {
  std::vector<Insight> out;
  for (const auto& insight : review.insights)
    if (insightCarriesKind(insight, "newtoken")) out.push_back(insight);
  return out;
}

std::vector<Insight> Slices::capLeaks() const {
  std::vector<Insight> out;
  for (const auto& insight : review.insights)
    if (insightCarriesKind(insight, "mcap")) out.push_back(insight);
  return out;
}

std::vector<Insight> Slices::lineLeaks() const {
  std::vector<Insight> out;
  for (const auto& insight : review.insights)
    if (insightCarriesKind(insight, "line")) out.push_back(insight);
  return out;
}

}  // namespace qx::app
