#include "Foundation/Keccak.h"
#include "Foundation/Hex.h"

#include <bit>
#include <cstring>
#include <vector>

namespace qx::Keccak {
namespace {

constexpr std::size_t kRate = 136;  // bytes: 17 lanes, leaving a 512-bit capacity

constexpr std::array<std::uint64_t, 24> kRoundConstants = {
    0x0000000000000001ULL, 0x0000000000008082ULL, 0x800000000000808aULL, 0x8000000080008000ULL,
    0x000000000000808bULL, 0x0000000080000001ULL, 0x8000000080008081ULL, 0x8000000000008009ULL,
    0x000000000000008aULL, 0x0000000000000088ULL, 0x0000000080008009ULL, 0x000000008000000aULL,
    0x000000008000808bULL, 0x800000000000008bULL, 0x8000000000008089ULL, 0x8000000000008003ULL,
    0x8000000000008002ULL, 0x8000000000000080ULL, 0x000000000000800aULL, 0x800000008000000aULL,
    0x8000000080008081ULL, 0x8000000000008080ULL, 0x0000000080000001ULL, 0x8000000080008008ULL,
};

// Rotation offset of each lane, indexed x + 5y.
constexpr std::array<int, 25> kRotations = {
    0,  1,  62, 28, 27,  //
    36, 44, 6,  55, 20,  //
    3,  10, 43, 25, 39,  //
    41, 45, 15, 21, 8,   //
    18, 2,  61, 56, 14,
};

std::uint64_t loadLittleEndian(const std::uint8_t* bytes) {
  std::uint64_t word = 0;
  for (int i = 7; i >= 0; --i) word = (word << 8) | bytes[i];
  return word;
}

}  // namespace

void permute(State& a) {
  for (std::uint64_t roundConstant : kRoundConstants) {
    // Theta: mix each column's parity into its neighbours.
    std::array<std::uint64_t, 5> c{};
    for (int x = 0; x < 5; ++x) c[x] = a[x] ^ a[x + 5] ^ a[x + 10] ^ a[x + 15] ^ a[x + 20];
    for (int x = 0; x < 5; ++x) {
      const std::uint64_t d = c[(x + 4) % 5] ^ std::rotl(c[(x + 1) % 5], 1);
      for (int y = 0; y < 25; y += 5) a[x + y] ^= d;
    }
    // Rho and pi: rotate each lane and move (x, y) to (y, 2x + 3y).
    State b{};
    for (int x = 0; x < 5; ++x)
      for (int y = 0; y < 5; ++y) b[y + 5 * ((2 * x + 3 * y) % 5)] = std::rotl(a[x + 5 * y], kRotations[x + 5 * y]);
    // Chi: the only non-linear step, along each row.
    for (int y = 0; y < 25; y += 5)
      for (int x = 0; x < 5; ++x) a[x + y] = b[x + y] ^ (~b[(x + 1) % 5 + y] & b[(x + 2) % 5 + y]);
    // Iota.
    a[0] ^= roundConstant;
  }
}

Digest hash256(std::span<const std::uint8_t> bytes) {
  // Inputs are short, so one padded copy keeps the absorb loop simple.
  const std::size_t paddedSize = (bytes.size() / kRate + 1) * kRate;
  std::vector<std::uint8_t> padded(paddedSize, 0);
  if (!bytes.empty()) std::memcpy(padded.data(), bytes.data(), bytes.size());
  padded[bytes.size()] |= 0x01;
  padded[paddedSize - 1] |= 0x80;  // the same byte as the 0x01 when one byte is free: 0x81

  State state{};
  for (std::size_t offset = 0; offset < paddedSize; offset += kRate) {
    for (std::size_t lane = 0; lane < kRate / 8; ++lane) state[lane] ^= loadLittleEndian(&padded[offset + 8 * lane]);
    permute(state);
  }

  Digest digest{};
  for (std::size_t lane = 0; lane < 4; ++lane)
    for (std::size_t i = 0; i < 8; ++i) digest[8 * lane + i] = static_cast<std::uint8_t>(state[lane] >> (8 * i));
  return digest;
}

Digest hash256(std::string_view bytes) {
  return hash256(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::string hexOfText(std::string_view text) {
  return "0x" + hexLower(hash256(text));
}

}  // namespace qx::Keccak
