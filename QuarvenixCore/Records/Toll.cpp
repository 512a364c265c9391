/*
 * Hashes a toll over the same five fields that its equality compares, mixing in a fixed number of
 * its own for each optional that is absent.
 */
#include "Records/Toll.h"

#include <functional>

std::size_t std::hash<qx::Toll>::operator()(const qx::Toll& toll) const noexcept {
  std::size_t seed = 0;
  auto mix = [&seed](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
  mix(std::hash<double>{}(toll.impact));
  mix(std::hash<double>{}(toll.impactShare));
  mix(toll.sandwich ? std::hash<double>{}(*toll.sandwich) : 1);
  mix(toll.bot ? std::hash<std::string>{}(*toll.bot) : 2);
  mix(toll.order ? std::hash<qx::SwapOrder>{}(*toll.order) : 3);
  return seed;
}
