// The developer's side of the population file: its check report, the address scan and a
// seeded made-up population.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>

#include <fmt/format.h>

#include "Foundation/LZFSE.h"
#include "Regimes/Fingerprint.h"
#include "Regimes/PopulationFile.h"
#include "Regimes/PopulationNeighbours.h"

namespace qx {
namespace {
namespace population_check {

/// The characters of a run: base58's alphabet and the digit 0 (which an EVM address may hold
/// but a base58 key never does).
bool inRun(std::uint8_t byte) {
  static constexpr std::string_view alphabet = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz0";
  return byte != 0 && alphabet.find(static_cast<char>(byte)) != std::string_view::npos;
}

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

/// The first "0x" and 40 hex digits in a run; none without one.
std::optional<std::string> hexAddress(std::string_view run) {
  for (std::size_t at = 0; at + 42 <= run.size(); ++at) {
    if (run[at] != '0' || run[at + 1] != 'x') continue;
    if (std::all_of(run.begin() + static_cast<long>(at) + 2, run.begin() + static_cast<long>(at) + 42, isHex))
      return std::string(run.substr(at, 42));
  }
  return std::nullopt;
}

std::string joined(const std::vector<std::int64_t>& counts) {
  std::string out = "[";
  for (std::size_t i = 0; i < counts.size(); ++i) out += (i ? ", " : "") + std::to_string(counts[i]);
  return out + "]";
}

double uniform(SplitMix64& random) { return static_cast<double>(random.next() >> 11) * 0x1.0p-53; }

std::int64_t roundedWithin(double x, std::int64_t lo, std::int64_t hi) {
  return std::clamp(static_cast<std::int64_t>(std::round(x)), lo, hi);
}

}  // namespace population_check
}  // namespace

using namespace population_check;

std::map<std::string, std::vector<Population::Row>> Population::cells(const std::vector<Row>& rows) {
  std::map<std::string, std::vector<Row>> out;
  for (const auto& row : rows)
    out[fmt::format("{}|{}|{}|{}", row.bucket, row.family, row.result, row.stillTrading ? "true" : "false")].push_back(row);
  return out;
}

std::vector<std::string> Population::scan(std::span<const std::uint8_t> image) {
  // 1.–3. The raw bytes, the decompressed rows after them, and a zero byte to end the last run.
  std::vector<std::uint8_t> bytes(image.begin(), image.end());
  const std::size_t body = 6 + static_cast<std::size_t>(headerLength(image)) + 4;
  if (image.size() > body) {
    try {
      const auto rows = LZFSE::decode(image.subspan(body));
      bytes.insert(bytes.end(), rows.begin(), rows.end());
    } catch (const std::exception&) {
      // Only shrinks what is scanned.
    }
  }
  bytes.push_back(0);
  // 4. Runs of base58 characters (and 0): a hex address inside one, else a key of 32 to 44.
  std::vector<std::string> hits;
  std::string run;
  for (const std::uint8_t byte : bytes) {
    if (inRun(byte)) {
      run.push_back(static_cast<char>(byte));
      continue;
    }
    if (run.size() >= 32) {
      if (auto hex = hexAddress(run)) {
        hits.push_back(std::move(*hex));
      } else if (run.find('0') == std::string::npos && run.size() <= 44) {
        hits.push_back(run);
      }
    }
    run.clear();
  }
  return hits;
}

Population::Check Population::check(std::span<const std::uint8_t> image) {
  Check out;
  // 1. Nothing else is tried on a file that does not read.
  const auto population = decode(image);
  if (!population) {
    out.problems.push_back("The file is not a population this build can read (magic, schema, features or checksum).");
    return out;
  }
  const Header& h = population->header;
  const auto& rows = population->rows;
  // 2.–3. The header.
  out.lines.push_back(fmt::format("Schema {}, swaps from {} to {}, {} rows, by age bucket {}.", h.schema, h.from, h.to,
                                  h.rows, joined(h.counts)));
  out.lines.push_back(fmt::format("Radius {:.2f}. Effect prior: {}.", h.radius, h.effectPrior ? "yes" : "no"));
  // 4. The fits of each kind. A trade count the file cannot state as a whole number is said
  // so rather than printed.
  for (std::size_t k = 0; k < h.kinds.size(); ++k) {
    std::size_t fits = 0;
    for (const auto& row : rows) fits += k < row.fits.size() && row.fits[k].has_value();
    const double s2 = k < h.s2.size() ? h.s2[k] : std::numeric_limits<double>::quiet_NaN();
    const double n0 = k < h.n0.size() ? h.n0[k] : std::numeric_limits<double>::quiet_NaN();
    const bool n0Whole = std::isfinite(n0) && std::abs(n0) < 9.2e18;
    out.lines.push_back(fmt::format("  {}: {} fits, s² {:.2f} at {} trades", h.kinds[k], fits, s2,
                                    n0Whole ? std::to_string(static_cast<std::int64_t>(n0)) : std::string("(unreadable)")));
  }
  // 5. Addresses.
  const auto hits = scan(image);
  for (const auto& hit : hits) out.problems.push_back("Address scan: " + hit);
  if (hits.empty()) out.lines.push_back("Address scan: none found.");
  // 6. The smallest cell.
  const auto grouped = cells(rows);
  if (!grouped.empty()) {
    const auto smallest = std::min_element(grouped.begin(), grouped.end(),
                                           [](const auto& a, const auto& b) { return a.second.size() < b.second.size(); });
    if (smallest->second.size() >= fewestInCell) {
      out.lines.push_back(fmt::format("Smallest cell: {} rows.", smallest->second.size()));
    } else {
      out.problems.push_back(
          fmt::format("Cell {} has {} rows, less than {}.", smallest->first, smallest->second.size(), fewestInCell));
    }
  }
  // 7.–8. The mean of up to 20 neighbour searches over every row.
  const std::size_t timed = std::min<std::size_t>(20, rows.size());
  const auto start = std::chrono::steady_clock::now();
  for (std::size_t i = 0; i < timed; ++i)
    (void)PopulationNeighbours::neighbours(rows[i].z, rows[i].bucket, rows[i].family, rows, 0, rows.size(), h.radius);
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  out.match = timed ? elapsed / static_cast<double>(timed) : 0;
  out.lines.push_back(fmt::format("One match: {}ms.", static_cast<std::int64_t>(std::round(out.match * 1000))));
  return out;
}

double Population::gaussian(SplitMix64& random) {
  const double u1 = uniform(random);
  const double u2 = uniform(random);
  return std::cos(2 * std::numbers::pi * u2) * std::sqrt(-2 * std::log(std::max(u1, 1e-12)));
}

Population Population::synthetic(std::int64_t rows, std::uint64_t seed) {
  if (rows < 0) throw std::invalid_argument("A population cannot have a negative number of rows.");
  static constexpr std::array<double, 14> base{10, 6, 8, 2, 4, -6, 4, 8, 2, 10, 8, 10, 10, 4};
  static constexpr std::array<double, 15> centers{2.48, 3.26, 3.86, 0.9, 0.6, 3.73, 2.18, 0.4,
                                                  0.3,  0.15, 2.0,  4.94, 0.4, 0.6, 0.8};
  static constexpr std::array<double, 15> scales{0.4, 0.4, 0.4, 0.3, 0.25, 0.4, 0.4, 0.2,
                                                 0.15, 0.1, 1.5, 0.8, 0.25, 0.15, 0.3};
  const auto& names = Fingerprint::names();
  const auto afterLoss = static_cast<std::size_t>(std::find(names.begin(), names.end(), "after_loss") - names.begin());

  SplitMix64 random(seed);
  Population built;
  built.rows.reserve(static_cast<std::size_t>(rows));
  for (std::int64_t r = 0; r < rows; ++r) {
    Row row;
    // 1.–3. The fingerprint, the hidden skill and what the wallet made after its window.
    for (std::size_t i = 0; i < names.size(); ++i) row.z.push_back(static_cast<float>(gaussian(random)));
    const double w = gaussian(random) - 0.8 * (afterLoss < row.z.size() ? row.z[afterLoss] : 0.0f);
    const double outcome = 2 * gaussian(random) + 6 * w;
    // 4. About a third of the kinds fitted.
    for (std::size_t k = 0; k < kinds().size(); ++k) {
      if (uniform(random) >= 0.35) {
        row.fits.emplace_back(std::nullopt);
        continue;
      }
      const double g1 = gaussian(random), g2 = gaussian(random), g3 = gaussian(random);
      const std::int64_t n = random.index(80);
      Fit fit;
      fit.threshold = static_cast<std::int8_t>(roundedWithin(2 * g3 + base[k], -60, 60));
      fit.effect = static_cast<std::int8_t>(roundedWithin(4 * g1 + 8, -127, 127));
      fit.effectNext = static_cast<std::int8_t>(roundedWithin(6 * g2 + 6, -127, 127));
      fit.trades = static_cast<std::uint16_t>(20 + n);
      row.fits.emplace_back(fit);
    }
    // 5.–8. Family (60 %, 25 %, 15 %), age bucket, still trading, result bucket.
    const std::int64_t c = random.index(20);
    row.family = c < 12 ? 0 : c < 17 ? 1 : 2;
    row.bucket = static_cast<std::uint8_t>(random.index(4));
    row.stillTrading = (w + gaussian(random)) > -0.5;
    row.result = PopulationNeighbours::bin(outcome);
    built.rows.push_back(std::move(row));
  }

  Header& h = built.header;
  h.schema = 1;
  h.from = "2024-01";
  h.to = "2026-05";
  h.rows = rows;
  h.counts = {0, 0, 0, 0};
  for (const auto& row : built.rows) ++h.counts[row.bucket];
  h.features = names;
  h.centers.assign(centers.begin(), centers.end());
  h.scales.assign(scales.begin(), scales.end());
  h.centers.resize(names.size(), 0);
  h.scales.resize(names.size(), 1);
  h.kinds = kinds();
  h.s2.assign(h.kinds.size(), 2.5);
  h.n0.assign(h.kinds.size(), 40);
  h.radius = 0.9;
  h.effectPrior = true;

  // Through the file and back: the z values on the file's grid, the digest filled in.
  try {
    if (auto read = decode(built.encoded())) return std::move(*read);
  } catch (const std::exception&) {
    // The population as built.
  }
  return built;
}

}  // namespace qx
