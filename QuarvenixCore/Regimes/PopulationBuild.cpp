/*
 * Turns the swaps of many wallets into a reference population and a report. `build` groups the
 * swaps by wallet and runs the per-wallet step in parallel, then hands the results in wallet order
 * to `assemble`. That standardises the features, fits the rule priors, measures the radius and
 * runs the held-out check, and only then cuts small cells and shuffles. The order matters: the
 * check reads the radius from the header and matches rows to wallets by index. Random choices
 * derive from the one seed in the options, so a rerun on the same input repeats them.
 */
#include "Regimes/PopulationBuild.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "Foundation/ParallelFor.h"
#include "Foundation/SplitMix64.h"
#include "Foundation/Stats.h"
#include "Foundation/TextHash.h"
#include "Regimes/Fingerprint.h"
#include "Regimes/PopulationNeighbours.h"

namespace qx::PopulationBuild {
namespace {

constexpr std::size_t kRadiusCell = 200;        // a row is sampled only from a larger cell
constexpr std::size_t kRadiusDraws = 500;
constexpr std::size_t kRadiusRank = 200;        // the neighbour whose distance is sampled
constexpr double kNoRadius = 1.0;
// The two mixes are XORed into the caller's seed so that the radius sample, the held-out draw and
// the final shuffle, which takes the seed unmixed, start their generators from different states.
constexpr std::uint64_t kRadiusMix = 0x52414449;  // "RADI"
constexpr std::uint64_t kHeldMix = 0x48454C44;    // "HELD"
constexpr std::size_t kHeldRows = 2'000;
constexpr std::size_t kFewestNext = 30;           // neighbour next effects before a comparison
// Effects are stored as whole codes, so a code of 6 means 1.5 median sizes.
constexpr double kCodeUnit = 0.25;                // one effect code in median sizes

constexpr double kSpreadDivisor = 1.349;
constexpr std::size_t kOwnPriors = 30;
constexpr double kStartS2 = 4.0;
constexpr double kStartN0 = 40.0;
constexpr double kS2Factor = 0.5;
constexpr double kS2Floor = 0.25;
constexpr std::size_t kFewestInCell = 5;

// Scales a 64-bit draw to 0 … bound − 1 by keeping the high half of the product: a draw of 2^63
// with bound 10 gives 5. The product can exceed 64 bits, hence the wide type. A bound of 0 would
// give 0, which is no valid index, so callers pass a non-empty range.
std::size_t below(SplitMix64& random, std::size_t bound) {
  __extension__ using Wide = unsigned __int128;
  return static_cast<std::size_t>((static_cast<Wide>(random.next()) * bound) >> 64);
}

// From the back: each position swaps with one drawn at or before it.
template <class T>
void shuffleFromBack(std::vector<T>& items, std::uint64_t seed) {
  SplitMix64 random(seed);
  // The test reads `i` before the decrement, so the body sees size − 1 down to 1, and lists of
  // zero or one item are left alone.
  for (std::size_t i = items.size(); i-- > 1;) {
    const std::size_t j = below(random, i + 1);
    if (i != j) std::swap(items[i], items[j]);
  }
}

// The separator keeps number pairs apart that would otherwise run together, such as 1 and 12
// against 11 and 2.
std::string cellOf(const Population::Row& row) {
  return std::to_string(row.bucket) + "|" + std::to_string(row.family);
}

// A fit without a next effect has no outcome to compare with, so it serves neither the spread nor
// the comparisons.
bool usable(const std::optional<Population::Fit>& fit) { return fit && fit->effectNext; }

// Finer than `cellOf`: the outcome fields are part of the key, so a row must share its result and
// trading state with others, not just its bucket and family.
std::string smallCellKey(const Population::Row& row) {
  return std::to_string(row.bucket) + "|" + std::to_string(row.family) + "|" + std::to_string(row.result) + "|" +
         (row.stillTrading ? "true" : "false");
}

}  // namespace

double radius(const std::vector<Population::Row>& rows, std::uint64_t seed) {
  std::map<std::string, std::vector<std::size_t>> cells;
  for (std::size_t i = 0; i < rows.size(); ++i) cells[cellOf(rows[i])].push_back(i);
  std::vector<std::size_t> eligible;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // The test is strict because the row itself is not its own neighbour: a cell of exactly 200
    // rows leaves 199 others, too few for the 200th distance.
    if (cells[cellOf(rows[i])].size() > kRadiusCell) eligible.push_back(i);
  }
  if (eligible.empty()) return kNoRadius;

  SplitMix64 random(seed ^ kRadiusMix);
  const std::size_t draws = std::min(kRadiusDraws, eligible.size());
  std::vector<double> kept;
  kept.reserve(draws);
  std::vector<double> distances;
  for (std::size_t d = 0; d < draws; ++d) {
    // Drawn with replacement, so one row can count more than once. Drawing from the rows rather
    // than the cells gives larger cells more weight.
    const std::size_t sampled = eligible[below(random, eligible.size())];
    distances.clear();
    for (std::size_t other : cells[cellOf(rows[sampled])]) {
      if (other != sampled) distances.push_back(PopulationNeighbours::distance(rows[sampled].z, rows[other].z));
    }
    // More than 200 rows in the cell leave at least 200 others.
    std::nth_element(distances.begin(), distances.begin() + (kRadiusRank - 1), distances.end());
    kept.push_back(distances[kRadiusRank - 1]);
  }
  // Infinite and NaN distances go before the median is taken; if no median results, the fallback
  // radius of 1 applies.
  std::erase_if(kept, [](double d) { return !std::isfinite(d); });
  return Stats::quantileOne(kept, 0.5).value_or(kNoRadius);
}

std::optional<EffectCheck> effectCheck(const std::vector<Population::Row>& rows, const std::vector<std::string>& wallets,
                                       const Population::Header& header, std::uint64_t seed) {
  const std::size_t kinds = Population::kinds().size();
  std::vector<std::size_t> held;
  std::vector<std::size_t> training;
  // The split hashes the wallet, not the row, so all windows of one wallet land on the same side
  // and a held-out wallet never finds its own windows among its neighbours. About one wallet in
  // ten is held out, independent of the seed.
  for (std::size_t i = 0; i < rows.size() && i < wallets.size(); ++i) {
    (fnv1aHash("held|" + wallets[i]) % 10 == 0 ? held : training).push_back(i);
  }

  // Per kind, how far a wallet's next effect typically lies from its own.
  std::vector<double> spread(kinds, 0.0);
  for (std::size_t r = 0; r < kinds; ++r) {
    double sum = 0;
    std::size_t count = 0;
    for (std::size_t i : training) {
      const auto& fits = rows[i].fits;
      if (r >= fits.size() || !usable(fits[r])) continue;
      const double change = (*fits[r]->effectNext - fits[r]->effect) * kCodeUnit;
      sum += change * change;
      ++count;
    }
    // This is a mean square, not a root, since it serves as a variance below. Changes of 2 and 4
    // codes are 0.5 and 1.0 median sizes and give (0.25 + 1) / 2 = 0.625.
    spread[r] = count == 0 ? 0.0 : sum / static_cast<double>(count);
  }

  // Shuffling first makes the leading rows taken below a random sample without repeats, rather
  // than the first wallets in order.
  shuffleFromBack(held, seed ^ kHeldMix);
  double priorSum = 0;
  double ownSum = 0;
  std::int64_t comparisons = 0;
  for (std::size_t h : std::span(held).first(std::min(kHeldRows, held.size()))) {
    const auto& row = rows[h];
    if (std::none_of(row.fits.begin(), row.fits.end(), usable)) continue;
    const auto neighbours =
        PopulationNeighbours::neighbours(row.z, row.bucket, row.family, rows, training, header.radius);
    if (!neighbours) continue;
    for (std::size_t r = 0; r < kinds && r < row.fits.size(); ++r) {
      const double s = spread[r];
      // Written as a negation so that a NaN spread is skipped along with zero; `s` is a divisor
      // below.
      if (!usable(row.fits[r]) || !(s > 0)) continue;
      const double e = row.fits[r]->effect * kCodeUnit;
      const double y = *row.fits[r]->effectNext * kCodeUnit;
      std::vector<double> next;
      for (std::size_t n : *neighbours) {
        const auto& fits = rows[n].fits;
        if (r < fits.size() && usable(fits[r])) next.push_back(*fits[r]->effectNext * kCodeUnit);
      }
      // Besides demanding enough evidence, this keeps the divisor size − 1 of the variance above
      // zero.
      if (next.size() < kFewestNext) continue;
      double mean = 0;
      for (double value : next) mean += value;
      mean /= static_cast<double>(next.size());
      double squares = 0;
      for (double value : next) squares += (value - mean) * (value - mean);
      const double variance = squares / static_cast<double>(next.size() - 1);
      if (!(variance > 0)) continue;
      ++comparisons;
      // Weights the own effect and the neighbours' mean by the inverse of their variances, so the
      // less certain one counts less. With e = 2, s = 1, mean = 0 and variance = 3 the prediction
      // is 2 / (4/3) = 1.5.
      const double predicted = (e / s + mean / variance) / (1 / s + 1 / variance);
      // Both errors are summed over the same comparisons, which makes their means directly
      // comparable.
      priorSum += (predicted - y) * (predicted - y);
      ownSum += (e - y) * (e - y);
    }
  }
  if (comparisons == 0) return std::nullopt;
  const auto n = static_cast<double>(comparisons);
  return EffectCheck{priorSum / n, ownSum / n, comparisons};
}

std::pair<Population, Report> build(const std::vector<Swap>& swaps, const std::vector<TokenStart>& starts,
                                    const Options& options, unsigned threads) {
  // 1–2. Token starts by asset; the swaps by wallet, each in input order, wallets sorted.
  const auto started = startsByAsset(starts);
  std::map<std::string, std::vector<Swap>> byWallet;
  for (const Swap& swap : swaps) byWallet[swap.w].push_back(swap);
  // These pointers refer into `byWallet`, which must therefore stay unchanged and alive until the
  // parallel step has ended.
  std::vector<const std::string*> wallets;
  std::vector<const std::vector<Swap>*> groups;
  for (const auto& [wallet, rows] : byWallet) {
    wallets.push_back(&wallet);
    groups.push_back(&rows);
  }

  // 3. Each wallet's step, stored by its position so any finishing order gives one answer.
  std::vector<WalletWindows> slots(wallets.size());
  const std::size_t workers = threads == 0 ? defaultWorkers(wallets.size()) : std::max(1u, threads);
  // Each call writes only its own preallocated slot and reads shared data that no call changes, so
  // no lock is needed.
  parallelFor(wallets.size(), workers,
              [&](std::size_t i) { slots[i] = windows(*groups[i], *wallets[i], started, options.cutoff); });
  return assemble(std::move(slots), options);
}

// A missing check or a tie answers false, so borrowing from neighbours has to be strictly better.
bool effectPrior(const std::optional<EffectCheck>& check) {
  return check && check->rules >= 200 && check->own > check->prior;
}

std::pair<Population, Report> assemble(std::vector<WalletWindows> slots, const Options& options) {
  const auto& kinds = Population::kinds();
  const auto& features = Fingerprint::names();
  Report report;
  // Entering zeros first keeps kinds without a single pair visible in the report.
  for (const auto& key : kinds) report.pairs[key] = 0;
  report.wallets = static_cast<std::int64_t>(slots.size());

  // 4–5. Drops and the windows in wallet order.
  std::vector<Window> all;
  for (auto& slot : slots) {
    if (slot.reason) ++report.dropped[*slot.reason];
    for (auto& window : slot.windows) all.push_back(std::move(window));
  }
  report.windows = static_cast<std::int64_t>(all.size());

  // 6. Robust centre and scale of every feature over all windows.
  std::vector<double> centers(features.size(), 0.0);
  std::vector<double> scales(features.size(), 1.0);
  for (std::size_t k = 0; k < features.size(); ++k) {
    std::vector<double> values;
    for (const auto& window : all) {
      if (k < window.values.size() && window.values[k]) values.push_back(*window.values[k]);
    }
    const std::vector<double> at = {0.25, 0.5, 0.75};
    const auto q = Stats::quantiles(values, at);
    if (!q) continue;
    centers[k] = (*q)[1];
    const double spread = (*q)[2] - (*q)[0];
    // For normally distributed values the quartiles lie about 1.349 standard deviations apart, so
    // this estimates the deviation while outliers barely move it. Quartiles 2 and 4.698 give scale
    // 2; with median 3, a value of 7 becomes z = 2. Equal quartiles fall back to 1 to avoid
    // dividing by zero.
    scales[k] = spread > 0 ? spread / kSpreadDivisor : 1.0;
  }

  // 7. Rows on the file's grid, as a written file gives them back.
  std::vector<Population::Row> rows;
  std::vector<std::string> rowWallets;
  rows.reserve(all.size());
  for (const auto& window : all) {
    Population::Row row;
    row.bucket = static_cast<std::uint8_t>(window.bucket);
    row.family = static_cast<std::uint8_t>(window.family);
    row.z.resize(features.size(), std::numeric_limits<float>::quiet_NaN());
    for (std::size_t k = 0; k < features.size(); ++k) {
      const bool present = k < window.values.size() && window.values[k];
      const float z = present ? static_cast<float>((*window.values[k] - centers[k]) / scales[k])
                              : std::numeric_limits<float>::quiet_NaN();
      // The round trip through the quantised form makes the radius and the effect check measure
      // the distances a reader of the file will get, not slightly finer ones.
      row.z[k] = Population::restored(Population::quantised(z));
    }
    row.stillTrading = window.stillTrading;
    row.result = window.result;
    row.fits = window.fits;
    rows.push_back(std::move(row));
    // Must grow in step with `rows`, because `effectCheck` pairs the two by index.
    rowWallets.push_back(window.wallet);
  }

  // 8. Each kind's priors from its pairs.
  std::vector<double> s2(kinds.size(), kStartS2);
  std::vector<double> n0(kinds.size(), kStartN0);
  for (std::size_t r = 0; r < kinds.size(); ++r) {
    std::vector<double> squares;
    std::vector<double> trades;
    for (const auto& window : all) {
      for (const auto& pair : window.pairs) {
        if (pair.kind != r) continue;
        squares.push_back(pair.difference * pair.difference);
        trades.push_back(static_cast<double>(pair.trades));
      }
    }
    // Recorded before the size test, so the report also shows kinds whose pairs were too few to
    // replace the starting priors.
    report.pairs[kinds[r]] = static_cast<std::int64_t>(squares.size());
    if (squares.size() < kOwnPriors) continue;
    double sum = 0;
    for (double square : squares) sum += square;
    // Half the mean squared difference, but at least 0.25: a mean of 3 gives 1.5, while 0.2 would
    // give 0.1 and is raised to the floor.
    s2[r] = std::max(kS2Floor, kS2Factor * sum / static_cast<double>(squares.size()));
    n0[r] = Stats::quantileOne(trades, 0.5).value_or(kStartN0);
  }

  // 9–11. The header the calibration reads, then the effect check over all rows.
  Population::Header header;
  header.schema = Population::Header::currentSchema;
  header.from = options.from;
  header.to = options.to;
  header.rows = static_cast<std::int64_t>(rows.size());
  header.features = features;
  header.centers = centers;
  header.scales = scales;
  header.kinds = kinds;
  header.s2 = s2;
  header.n0 = n0;
  // Has to be set before the next line, since `effectCheck` takes its neighbour radius from this
  // header.
  header.radius = radius(rows, options.seed);
  report.effectCheck = effectCheck(rows, rowWallets, header, options.seed);
  header.effectPrior = effectPrior(report.effectCheck);

  // 12. Cells too small to stay anonymous go; the calibration above saw every row.
  std::map<std::string, std::size_t> cellSizes;
  // Sizes are complete before any row is moved out below. A cell of 4 rows disappears whole and
  // one of 5 stays whole.
  for (const auto& row : rows) ++cellSizes[smallCellKey(row)];
  std::vector<Population::Row> kept;
  for (auto& row : rows) {
    if (cellSizes[smallCellKey(row)] >= kFewestInCell) kept.push_back(std::move(row));
  }
  report.cut = static_cast<std::int64_t>(rows.size() - kept.size());

  // 13–14. The order of the file says nothing about the wallets.
  shuffleFromBack(kept, options.seed);
  // Replaces the count from before the cut, so the header matches the rows that are returned.
  header.rows = static_cast<std::int64_t>(kept.size());
  header.counts.assign(4, 0);
  for (const auto& row : kept) {
    if (row.bucket < 4) ++header.counts[row.bucket];
  }
  header.sha256.clear();
  return {Population{std::move(header), std::move(kept)}, std::move(report)};
}

}  // namespace qx::PopulationBuild
