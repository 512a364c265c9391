#include "Vault/FirewallQuote.h"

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

}  // namespace qx::FirewallQuote
