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

UInt256 multiply(UInt128 a, UInt128 b) {
  constexpr UInt128 kLow64 = (UInt128{1} << 64) - 1;
  UInt128 a0 = a & kLow64, a1 = a >> 64, b0 = b & kLow64, b1 = b >> 64;
  UInt128 low = a0 * b0;
  UInt128 middle1 = a0 * b1;
  UInt128 middle2 = a1 * b0;
  UInt128 high = a1 * b1;
  // Sum the middle products at weight 2^64, keeping their carries.
  UInt128 middle = middle1 + middle2;
  UInt128 middleCarry = middle < middle1 ? UInt128{1} << 64 : 0;
  UInt256 out;
  out.low = low + (middle << 64);
  UInt128 lowCarry = out.low < low ? 1 : 0;
  out.high = high + (middle >> 64) + middleCarry + lowCarry;
  return out;
}

UInt256 add(UInt128 a, UInt128 b) {
  UInt256 out;
  out.low = a + b;
  out.high = out.low < a ? 1 : 0;
  return out;
}

UInt128 divide(const UInt256& n, const UInt256& d) {
  if (d.high == 0 && d.low == 0) return 0;
  if (n < d) return 0;
  // Bit-by-bit long division; the remainder stays below d, and a bit shifted out of it
  // means it passed d.
  UInt256 remainder;
  UInt256 quotient;
  for (int bit = 255; bit >= 0; --bit) {
    bool carried = (remainder.high >> 127) != 0;
    remainder.high = (remainder.high << 1) | (remainder.low >> 127);
    UInt128 nextBit = bit >= 128 ? (n.high >> (bit - 128)) & 1 : (n.low >> bit) & 1;
    remainder.low = (remainder.low << 1) | nextBit;
    quotient.high = (quotient.high << 1) | (quotient.low >> 127);
    quotient.low <<= 1;
    if (carried || !(remainder < d)) {
      UInt128 borrow = remainder.low < d.low ? 1 : 0;
      remainder.low -= d.low;
      remainder.high -= d.high + borrow;
      quotient.low |= 1;
    }
  }
  return quotient.high != 0 ? kUInt128Max : quotient.low;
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
