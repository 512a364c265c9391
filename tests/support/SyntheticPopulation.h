#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "Regimes/Fingerprint.h"
#include "Regimes/PopulationFile.h"

namespace qx::testpop {

/// A header the reader accepts: the fingerprint's features with centre 0 and scale 1 (so a
/// z-score is the value itself), the population's kinds with s2 1 and n0 40.
inline Population::Header header(double radius = 0.5, bool effectPrior = true) {
  Population::Header h;
  h.from = "2024-01";
  h.to = "2026-05";
  h.counts = {0, 0, 0, 0};
  h.features = Fingerprint::names();
  h.centers.assign(h.features.size(), 0.0);
  h.scales.assign(h.features.size(), 1.0);
  h.kinds = Population::kinds();
  h.s2.assign(h.kinds.size(), 1.0);
  h.n0.assign(h.kinds.size(), 40.0);
  h.radius = radius;
  h.effectPrior = effectPrior;
  return h;
}

/// A row of the given bucket and family whose every z is `z`, with no fits.
inline Population::Row row(float z, std::uint8_t bucket = 0, std::uint8_t family = 0, std::uint8_t result = 4) {
  Population::Row r;
  r.bucket = bucket;
  r.family = family;
  r.z.assign(Fingerprint::names().size(), z);
  r.result = result;
  r.fits.assign(Population::kinds().size(), std::nullopt);
  return r;
}

/// A row whose every z is missing.
inline Population::Row blankRow(std::uint8_t bucket = 0, std::uint8_t family = 0) {
  return row(std::numeric_limits<float>::quiet_NaN(), bucket, family);
}

}  // namespace qx::testpop
