/*
 * Derives an attempt's id, time span and raises from its first and last tries, so the results
 * depend on tries being ordered oldest first.
 */
#include "Records/Attempt.h"

namespace qx {

std::string Attempt::id() const {
  return asset.network.id() + ":" + (tries.empty() ? std::string() : tries.front()->txID);
}

Date Attempt::start() const { return tries.empty() ? 0 : tries.front()->at; }

Date Attempt::end() const {
  if (const auto* landedBuy = std::get_if<Landed>(&outcome)) return landedBuy->at;
  return tries.empty() ? 0 : tries.back()->at;
}

namespace {

std::optional<double> raise(const std::optional<double>& first, const std::optional<double>& last) {
  // The negated comparison turns away NaN as well as a first value of zero or below.
  if (!first || !last || !(*first > 0)) return std::nullopt;
  return *last / *first;
}

}  // namespace

std::optional<double> Attempt::feeRaise() const {
  if (tries.size() < 2) return std::nullopt;
  return raise(tries.front()->priority, tries.back()->priority);
}

std::optional<double> Attempt::limitRaise() const {
  if (tries.size() < 2) return std::nullopt;
  auto ratio = raise(tries.front()->intent.limitPrice, tries.back()->intent.limitPrice);
  if (!ratio) return std::nullopt;
  // Limits of 0.10 then 0.15 give a ratio of 1.5, returned as 0.5.
  return *ratio - 1;
}

}  // namespace qx
