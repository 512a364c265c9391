#include "Vault/WideMath.h"

namespace qx::WideMath {

UInt256 multiply(UInt128 a, std::uint64_t b) {
  constexpr UInt128 kLow64 = (UInt128{1} << 64) - 1;
  UInt128 lowPart = (a & kLow64) * b;      // < 2^128
  UInt128 highPart = (a >> 64) * b;        // < 2^128, weighs 2^64
  UInt256 out;
  out.low = lowPart + (highPart << 64);
  UInt128 carry = out.low < lowPart ? 1 : 0;
  out.high = (highPart >> 64) + carry;
  return out;
}

UInt128 mulDiv(UInt128 a, std::uint64_t b, std::uint64_t d) {
  UInt256 product = multiply(a, b);
  if (product.high >= d) return kUInt128Max;  // the quotient needs more than 128 bits
  // Long division of the 256-bit product by a 64-bit divisor, bit by bit over the low half:
  // the remainder stays below d, so it never overflows 128 bits.
  UInt128 remainder = product.high;
  UInt128 quotient = 0;
  for (int bit = 127; bit >= 0; --bit) {
    remainder = (remainder << 1) | ((product.low >> bit) & 1);
    quotient <<= 1;
    if (remainder >= d) {
      remainder -= d;
      quotient |= 1;
    }
  }
  return quotient;
}

}  // namespace qx::WideMath
