/*
 * Computes a RIPEMD-160 digest over a padded copy of the whole input. `hash` builds the padding
 * and feeds the 64-byte blocks in order to `compress`, which folds each into five chaining words;
 * the tables steer its two parallel lines of 80 steps. No mutable state outlives a call. Words are
 * assembled and written out by shifts, low byte first, so the result does not depend on the host's
 * byte order.
 */
#include "Foundation/Ripemd160.h"

#include <bit>
#include <cstring>
#include <vector>

namespace qx::RIPEMD160 {
namespace {

// Message-word order and rotation of each of the 80 steps, left and right lines.
constexpr std::uint8_t kLeftWord[80] = {
    0, 1, 2,  3,  4,  5,  6,  7,  8, 9, 10, 11, 12, 13, 14, 15, 7,  4,  13, 1,  10, 6,  15, 3,  12, 0, 9,
    5, 2, 14, 11, 8,  3,  10, 14, 4, 9, 15, 8,  1,  2,  7,  0,  6,  13, 11, 5,  12, 1,  9,  11, 10, 0, 8,
    12, 4, 13, 3, 7,  15, 14, 5,  6, 2, 4,  0,  5,  9,  7,  12, 2,  10, 14, 1,  3,  8,  11, 6,  15, 13};
// Each run of 16 entries holds 0 to 15 once, so every round uses each message word exactly once.
constexpr std::uint8_t kRightWord[80] = {
    5,  14, 7,  0, 9, 2,  11, 4,  13, 6,  15, 8,  1,  10, 3,  12, 6,  11, 3,  7, 0,  13, 5,  10, 14, 15, 8,
    12, 4,  9,  1, 2, 15, 5,  1,  3,  7,  14, 6,  9,  11, 8,  12, 2,  10, 0,  4, 13, 8,  6,  4,  1,  3,  11,
    15, 0,  5,  12, 2, 13, 9,  7,  10, 14, 12, 15, 10, 4,  1,  5,  8,  7,  6,  2, 13, 14, 0,  3,  9,  11};
constexpr std::uint8_t kLeftShift[80] = {
    11, 14, 15, 12, 5,  8,  7,  9,  11, 13, 14, 15, 6,  7,  9,  8,  7,  6,  8,  13, 11, 9,  7,  15, 7,  12, 15,
    9,  11, 7,  13, 12, 11, 13, 6,  7,  14, 9,  13, 15, 14, 8,  13, 6,  5,  12, 7,  5,  11, 12, 14, 15, 14, 15,
    9,  8,  9,  14, 5,  6,  8,  6,  5,  12, 9,  15, 5,  11, 6,  8,  13, 12, 5,  12, 13, 14, 11, 8,  5,  6};
constexpr std::uint8_t kRightShift[80] = {
    8,  9,  9,  11, 13, 15, 15, 5,  7,  7,  8,  11, 14, 14, 12, 6,  9,  13, 15, 7,  12, 8,  9,  11, 7,  7,  12,
    7,  6,  15, 13, 11, 9,  7,  15, 11, 8,  6,  6,  14, 12, 13, 5,  14, 13, 13, 7,  5,  15, 5,  8,  11, 14, 14,
    6,  14, 6,  9,  12, 9,  12, 5,  15, 8,  8,  5,  12, 9,  12, 5,  14, 6,  8,  13, 6,  5,  15, 13, 11, 11};
constexpr std::uint32_t kLeftConstant[5] = {0x00000000, 0x5a827999, 0x6ed9eba1, 0x8f1bbcdc, 0xa953fd4e};
constexpr std::uint32_t kRightConstant[5] = {0x50a28be6, 0x5c4dd124, 0x6d703ef3, 0x7a6d76e9, 0x00000000};

// The five bitwise functions; the right line uses them in reverse order.
std::uint32_t f(int j, std::uint32_t x, std::uint32_t y, std::uint32_t z) {
  switch (j) {
    case 0: return x ^ y ^ z;
    case 1: return (x & y) | (~x & z);
    case 2: return (x | ~y) ^ z;
    case 3: return (x & z) | (y & ~z);
    default: return x ^ (y | ~z);
  }
}

// Updates `h` in place; `block` must have 64 readable bytes.
void compress(std::array<std::uint32_t, 5>& h, const std::uint8_t* block) {
  std::uint32_t x[16];
  for (int i = 0; i < 16; ++i)
    x[i] = std::uint32_t{block[4 * i]} | std::uint32_t{block[4 * i + 1]} << 8 | std::uint32_t{block[4 * i + 2]} << 16 |
           std::uint32_t{block[4 * i + 3]} << 24;

  std::uint32_t al = h[0], bl = h[1], cl = h[2], dl = h[3], el = h[4];
  std::uint32_t ar = h[0], br = h[1], cr = h[2], dr = h[3], er = h[4];
  for (int step = 0; step < 80; ++step) {
    const int round = step / 16;
    std::uint32_t t = std::rotl(al + f(round, bl, cl, dl) + x[kLeftWord[step]] + kLeftConstant[round], kLeftShift[step]) + el;
    // The oldest value moves first, so each variable is read before it is overwritten; `t` already
    // holds the new `bl`.
    al = el, el = dl, dl = std::rotl(cl, 10), cl = bl, bl = t;
    // With `4 - round`, steps 0 to 15 use function 4 here while the left line uses function 0.
    t = std::rotl(ar + f(4 - round, br, cr, dr) + x[kRightWord[step]] + kRightConstant[round], kRightShift[step]) + er;
    ar = er, er = dr, dr = std::rotl(cr, 10), cr = br, br = t;
  }
  // The new `h[0]` waits in `t` because the old one is still needed for `h[4]`.
  const std::uint32_t t = h[1] + cl + dr;
  h[1] = h[2] + dl + er;
  h[2] = h[3] + el + ar;
  h[3] = h[4] + al + br;
  h[4] = h[0] + bl + cr;
  h[0] = t;
}

}  // namespace

Digest hash(std::span<const std::uint8_t> bytes) {
  // Room for the 0x80 byte and the 8-byte length, rounded up to whole blocks.
  const std::size_t paddedSize = (bytes.size() + 9 + 63) / 64 * 64;
  // 55 input bytes still fit one block (127 / 64 = 1), 56 need two, and empty input takes one. The
  // zero fill supplies the gap before the length.
  std::vector<std::uint8_t> padded(paddedSize, 0);
  // An empty span may hold a null pointer, which `memcpy` must not get even for zero bytes.
  if (!bytes.empty()) std::memcpy(padded.data(), bytes.data(), bytes.size());
  padded[bytes.size()] = 0x80;
  const std::uint64_t bitLength = static_cast<std::uint64_t>(bytes.size()) * 8;
  // The bit length goes in low byte first: 3 input bytes give 24, so 0x18 lands at `paddedSize -
  // 8`.
  for (int i = 0; i < 8; ++i) padded[paddedSize - 8 + i] = static_cast<std::uint8_t>(bitLength >> (8 * i));

  std::array<std::uint32_t, 5> h = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0};
  for (std::size_t offset = 0; offset < paddedSize; offset += 64) compress(h, &padded[offset]);

  Digest digest{};
  for (std::size_t i = 0; i < 5; ++i)
    for (std::size_t k = 0; k < 4; ++k) digest[4 * i + k] = static_cast<std::uint8_t>(h[i] >> (8 * k));
  return digest;
}

// Hashes exactly `size()` bytes, embedded zeros included, without needing a terminator.
Digest hash(std::string_view bytes) {
  return hash(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace qx::RIPEMD160
