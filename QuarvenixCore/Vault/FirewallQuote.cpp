#include "Vault/FirewallQuote.h"

#include <cmath>

#include "Vault/WideMath.h"

namespace qx::FirewallQuote {
namespace {

constexpr std::uint64_t kWhole = 10000;

std::uint64_t factor(std::uint16_t slipBps) { return slipBps <= kWhole ? kWhole - slipBps : 0; }

}  // namespace

std::uint64_t floor(std::uint64_t amount, std::uint16_t slipBps) {
  return static_cast<std::uint64_t>(UInt128{amount} * factor(slipBps) / kWhole);
}

UInt128 floor(UInt128 amount, std::uint16_t slipBps) {
  // amount × factor can pass 2^128; the quotient never does, since factor ≤ 10000.
  return WideMath::mulDiv(amount, factor(slipBps), kWhole);
}

UInt128 out(UInt128 amount, UInt128 from, UInt128 to, double fees) {
  constexpr std::uint64_t kMillion = 1'000'000;
  // A fee that is no number of parts per million leaves nothing to quote, never a guess.
  if (!std::isfinite(fees) || fees < 0) return 0;
  double ppm = std::ceil(fees * static_cast<double>(kMillion));
  std::uint64_t keep = ppm >= static_cast<double>(kMillion) ? 0 : kMillion - static_cast<std::uint64_t>(ppm);
  UInt128 input = WideMath::mulDiv(amount, keep, kMillion);
  WideMath::UInt256 denominator = WideMath::add(from, input);
  if (denominator == WideMath::UInt256{}) return 0;
  return WideMath::divide(WideMath::multiply(input, to), denominator);
}

}  // namespace qx::FirewallQuote
