/*
 * Compares and combines two sets of limits field by field, and writes one set out in two byte
 * forms. Lower is tighter except for gap, so gap alone takes the maximum in meet and the reversed
 * test in noLooserThan. The two must stay in step, so that a meet is no looser than either of its
 * inputs.
 */
#include "Vault/FirewallLimits.h"

#include <algorithm>
#include <limits>

#include "Sources/CallData.h"

namespace qx {
namespace {

template <class T>
void appendLittleEndian(std::vector<std::uint8_t>& out, T value) {
  for (std::size_t i = 0; i < sizeof(T); ++i) out.push_back(static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF));
}

// Clamps rather than truncates: 2^64 becomes 2^64 − 1, where a plain cast would give 0.
std::uint64_t saturated64(UInt128 value) {
  constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
  return value > most ? most : static_cast<std::uint64_t>(value);
}

}  // namespace

FirewallLimits FirewallLimits::meet(const FirewallLimits& other) const {
  return {std::min(perBuy, other.perBuy), std::min(perDay, other.perDay), std::min(buysPerDay, other.buysPerDay),
          std::max(gap, other.gap),       std::min(open, other.open),     std::min(exitSlipBps, other.exitSlipBps)};
}

bool FirewallLimits::noLooserThan(const FirewallLimits& other) const {
  return perBuy <= other.perBuy && perDay <= other.perDay && buysPerDay <= other.buysPerDay && gap >= other.gap &&
         open <= other.open && exitSlipBps <= other.exitSlipBps;
}

std::vector<std::uint8_t> FirewallLimits::abiWords() const {
  std::vector<std::uint8_t> out;
  for (UInt128 field : {perBuy, perDay, UInt128{buysPerDay}, UInt128{gap}, UInt128{open}, UInt128{exitSlipBps}}) {
    auto word = ABI::uintWord(field);
    out.insert(out.end(), word.begin(), word.end());
  }
  return out;
}

std::vector<std::uint8_t> FirewallLimits::solanaBytes() const {
  std::vector<std::uint8_t> out;
  // 8 + 8 + 4 + 4 + 4 + 2 bytes: appendLittleEndian takes the width from the argument's type, so
  // changing a field's type shifts what follows it.
  out.reserve(30);
  appendLittleEndian(out, saturated64(perBuy));
  appendLittleEndian(out, saturated64(perDay));
  appendLittleEndian(out, buysPerDay);
  appendLittleEndian(out, gap);
  appendLittleEndian(out, open);
  appendLittleEndian(out, exitSlipBps);
  return out;
}

}  // namespace qx
