#include "Foundation/ProgramAddress.h"

#include <string_view>

#include <openssl/sha.h>

namespace qx {

namespace {

__extension__ typedef unsigned __int128 Wide;

// An integer modulo p = 2^255 - 19: four 64-bit limbs, least significant first, always below p.
using FieldElement = std::array<std::uint64_t, 4>;

constexpr FieldElement kPrime = {0xFFFFFFFFFFFFFFEDULL, 0xFFFFFFFFFFFFFFFFULL, 0xFFFFFFFFFFFFFFFFULL, 0x7FFFFFFFFFFFFFFFULL};
constexpr FieldElement kPrimeMinusTwo = {0xFFFFFFFFFFFFFFEBULL, 0xFFFFFFFFFFFFFFFFULL, 0xFFFFFFFFFFFFFFFFULL,
                                  0x7FFFFFFFFFFFFFFFULL};
constexpr FieldElement kHalfPrimeMinusOne = {0xFFFFFFFFFFFFFFF6ULL, 0xFFFFFFFFFFFFFFFFULL, 0xFFFFFFFFFFFFFFFFULL,
                                      0x3FFFFFFFFFFFFFFFULL};
constexpr FieldElement kOne = {1, 0, 0, 0};

bool belowPrime(const FieldElement& a) {
  for (int i = 3; i >= 0; --i) {
    if (a[i] != kPrime[i]) return a[i] < kPrime[i];
  }
  return false;
}

// Subtracts p, ignoring the borrow out of the top limb: the callers know the value is at least p.
void subtractPrime(FieldElement& a) {
  std::uint64_t borrow = 0;
  for (int i = 0; i < 4; ++i) {
    Wide difference = static_cast<Wide>(a[i]) - kPrime[i] - borrow;
    a[i] = static_cast<std::uint64_t>(difference);
    borrow = static_cast<std::uint64_t>(difference >> 64) & 1;
  }
}

void reduce(FieldElement& a) {
  while (!belowPrime(a)) subtractPrime(a);
}

FieldElement add(const FieldElement& a, const FieldElement& b) {
  FieldElement sum{};
  std::uint64_t carry = 0;
  for (int i = 0; i < 4; ++i) {
    Wide t = static_cast<Wide>(a[i]) + b[i] + carry;
    sum[i] = static_cast<std::uint64_t>(t);
    carry = static_cast<std::uint64_t>(t >> 64);
  }
  // Both inputs are below 2^255, so the sum fits in 256 bits.
  reduce(sum);
  return sum;
}

FieldElement subtract(const FieldElement& a, const FieldElement& b) {
  FieldElement difference{};
  std::uint64_t borrow = 0;
  for (int i = 0; i < 4; ++i) {
    Wide t = static_cast<Wide>(a[i]) - b[i] - borrow;
    difference[i] = static_cast<std::uint64_t>(t);
    borrow = static_cast<std::uint64_t>(t >> 64) & 1;
  }
  if (borrow) {
    // a < b: the wrapped value plus p is a - b + p, and the 2^256 wrap cancels.
    std::uint64_t carry = 0;
    for (int i = 0; i < 4; ++i) {
      Wide t = static_cast<Wide>(difference[i]) + kPrime[i] + carry;
      difference[i] = static_cast<std::uint64_t>(t);
      carry = static_cast<std::uint64_t>(t >> 64);
    }
  }
  reduce(difference);
  return difference;
}

FieldElement multiply(const FieldElement& a, const FieldElement& b) {
  std::array<std::uint64_t, 8> product{};
  for (int i = 0; i < 4; ++i) {
    std::uint64_t carry = 0;
    for (int j = 0; j < 4; ++j) {
      Wide t = static_cast<Wide>(a[i]) * b[j] + product[i + j] + carry;
      product[i + j] = static_cast<std::uint64_t>(t);
      carry = static_cast<std::uint64_t>(t >> 64);
    }
    product[i + 4] = carry;
  }
  // 2^256 = 38 (mod p): fold the upper half back with that factor.
  FieldElement folded{};
  std::uint64_t carry = 0;
  for (int i = 0; i < 4; ++i) {
    Wide t = static_cast<Wide>(product[i + 4]) * 38 + product[i] + carry;
    folded[i] = static_cast<std::uint64_t>(t);
    carry = static_cast<std::uint64_t>(t >> 64);
  }
  while (carry != 0) {
    Wide t = static_cast<Wide>(carry) * 38 + folded[0];
    folded[0] = static_cast<std::uint64_t>(t);
    carry = static_cast<std::uint64_t>(t >> 64);
    for (int i = 1; i < 4 && carry != 0; ++i) {
      Wide u = static_cast<Wide>(folded[i]) + carry;
      folded[i] = static_cast<std::uint64_t>(u);
      carry = static_cast<std::uint64_t>(u >> 64);
    }
  }
  reduce(folded);
  return folded;
}

FieldElement power(const FieldElement& base, const FieldElement& exponent) {
  FieldElement result = kOne;
  for (int limb = 3; limb >= 0; --limb) {
    for (int bit = 63; bit >= 0; --bit) {
      result = multiply(result, result);
      if ((exponent[limb] >> bit) & 1) result = multiply(result, base);
    }
  }
  return result;
}

FieldElement small(std::uint64_t value) { return {value, 0, 0, 0}; }

// d = -121665 / 121666 (mod p), the Ed25519 curve constant.
const FieldElement& curveD() {
  static const FieldElement d = multiply(subtract(kPrime, small(121665)), power(small(121666), kPrimeMinusTwo));
  return d;
}

}  // namespace

bool isOnCurve(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 32) return false;
  FieldElement y{};
  for (int limb = 0; limb < 4; ++limb) {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = (value << 8) | bytes[static_cast<std::size_t>(limb * 8 + i)];
    y[limb] = value;
  }
  y[3] &= 0x7FFFFFFFFFFFFFFFULL;  // the sign of x
  reduce(y);

  FieldElement ySquared = multiply(y, y);
  FieldElement u = subtract(ySquared, kOne);
  FieldElement v = add(multiply(curveD(), ySquared), kOne);
  FieldElement w = multiply(u, v);
  if (w == FieldElement{}) return true;
  // Euler's criterion: u/v has a square root exactly when u·v does.
  return power(w, kHalfPrimeMinusOne) == kOne;
}

std::array<std::uint8_t, 32> findProgramAddress(const std::vector<std::vector<std::uint8_t>>& seeds,
                                                std::span<const std::uint8_t> programId) {
  return findProgramAddressAndBump(seeds, programId).first;
}

std::pair<std::array<std::uint8_t, 32>, std::uint8_t> findProgramAddressAndBump(
    const std::vector<std::vector<std::uint8_t>>& seeds, std::span<const std::uint8_t> programId) {
  static constexpr std::string_view kMarker = "ProgramDerivedAddress";
  std::vector<std::uint8_t> input;
  for (const auto& seed : seeds) input.insert(input.end(), seed.begin(), seed.end());
  const std::size_t bumpAt = input.size();
  input.push_back(0);
  input.insert(input.end(), programId.begin(), programId.end());
  input.insert(input.end(), kMarker.begin(), kMarker.end());

  std::array<std::uint8_t, 32> hash{};
  for (int bump = 255; bump >= 0; --bump) {
    input[bumpAt] = static_cast<std::uint8_t>(bump);
    SHA256(input.data(), input.size(), hash.data());
    if (!isOnCurve(hash)) return {hash, static_cast<std::uint8_t>(bump)};
  }
  // Unreachable in practice; the caller's failure, never the end of the process.
  throw SolanaKeyError(SolanaKeyError::Case::noProgramAddress,
                       "No bump seed gives a program address off the curve");
}

}  // namespace qx
