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

// A product of two elements, 512 bits, brought below p.
FieldElement folded(const std::array<std::uint64_t, 8>& product) {
  // 2^256 = 38 (mod p): fold the upper half back with that factor.
  FieldElement low{};
  std::uint64_t carry = 0;
  for (int i = 0; i < 4; ++i) {
    Wide t = static_cast<Wide>(product[i + 4]) * 38 + product[i] + carry;
    low[i] = static_cast<std::uint64_t>(t);
    carry = static_cast<std::uint64_t>(t >> 64);
  }
  while (carry != 0) {
    Wide t = static_cast<Wide>(carry) * 38 + low[0];
    low[0] = static_cast<std::uint64_t>(t);
    carry = static_cast<std::uint64_t>(t >> 64);
    for (int i = 1; i < 4 && carry != 0; ++i) {
      Wide u = static_cast<Wide>(low[i]) + carry;
      low[i] = static_cast<std::uint64_t>(u);
      carry = static_cast<std::uint64_t>(u >> 64);
    }
  }
  reduce(low);
  return low;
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
  return folded(product);
}

// a·a: the cross products once each, doubled, then the squares, folded as `multiply` folds.
FieldElement square(const FieldElement& a) {
  std::array<std::uint64_t, 8> product{};
  // The cross products a[i]·a[j] for i < j.
  for (int i = 0; i < 3; ++i) {
    std::uint64_t carry = 0;
    for (int j = i + 1; j < 4; ++j) {
      Wide t = static_cast<Wide>(a[i]) * a[j] + product[i + j] + carry;
      product[i + j] = static_cast<std::uint64_t>(t);
      carry = static_cast<std::uint64_t>(t >> 64);
    }
    product[i + 4] = carry;
  }
  // Doubled: a shift of the whole 512 bits by one (the cross products fit in 511 bits).
  for (int i = 7; i > 0; --i) product[i] = (product[i] << 1) | (product[i - 1] >> 63);
  product[0] <<= 1;
  // Plus the squares a[i]², each at limb 2i.
  std::uint64_t carry = 0;
  for (int i = 0; i < 4; ++i) {
    const Wide sq = static_cast<Wide>(a[i]) * a[i];
    Wide t = static_cast<Wide>(product[2 * i]) + static_cast<std::uint64_t>(sq) + carry;
    product[2 * i] = static_cast<std::uint64_t>(t);
    t = static_cast<Wide>(product[2 * i + 1]) + static_cast<std::uint64_t>(sq >> 64) + static_cast<std::uint64_t>(t >> 64);
    product[2 * i + 1] = static_cast<std::uint64_t>(t);
    carry = static_cast<std::uint64_t>(t >> 64);
  }
  return folded(product);
}

// a^(2^n): n squarings.
FieldElement squaredTimes(FieldElement a, int n) {
  for (int i = 0; i < n; ++i) a = square(a);
  return a;
}

FieldElement power(const FieldElement& base, const FieldElement& exponent) {
  FieldElement result = kOne;
  for (int limb = 3; limb >= 0; --limb) {
    for (int bit = 63; bit >= 0; --bit) {
      result = square(result);
      if ((exponent[limb] >> bit) & 1) result = multiply(result, base);
    }
  }
  return result;
}

// z^((p - 1) / 2) = z^(2^254 - 10), by the chain through z^(2^250 - 1) that inverting in this
// field commonly takes: 254 squarings and 12 products, where the bit-by-bit power above takes
// 254 of each.
FieldElement halfPrimePower(const FieldElement& z) {
  const FieldElement z2 = square(z);                                    // z^2
  const FieldElement z4 = square(z2);                                   // z^4
  const FieldElement z9 = multiply(square(z4), z);                      // z^9
  const FieldElement z11 = multiply(z9, z2);                            // z^11
  const FieldElement z5 = multiply(square(z11), z9);                    // z^(2^5 - 1)
  const FieldElement z10 = multiply(squaredTimes(z5, 5), z5);           // z^(2^10 - 1)
  const FieldElement z20 = multiply(squaredTimes(z10, 10), z10);        // z^(2^20 - 1)
  const FieldElement z40 = multiply(squaredTimes(z20, 20), z20);        // z^(2^40 - 1)
  const FieldElement z50 = multiply(squaredTimes(z40, 10), z10);        // z^(2^50 - 1)
  const FieldElement z100 = multiply(squaredTimes(z50, 50), z50);       // z^(2^100 - 1)
  const FieldElement z200 = multiply(squaredTimes(z100, 100), z100);    // z^(2^200 - 1)
  const FieldElement z250 = multiply(squaredTimes(z200, 50), z50);      // z^(2^250 - 1)
  return multiply(squaredTimes(z250, 4), multiply(z4, z2));             // z^(2^254 - 16 + 6)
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
  return halfPrimePower(w) == kOne;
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
