#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "Foundation/ProgramAddress.h"

namespace qx {
namespace {

/// The bytes of 256 points drawn from a fixed generator of the test's own, so that the
/// table below stays the same whatever the library's generators do.
std::vector<std::array<std::uint8_t, 32>> drawnPoints() {
  std::vector<std::array<std::uint8_t, 32>> points(256);
  std::uint64_t state = 0x243F6A8885A308D3ULL;
  for (auto& point : points) {
    for (std::size_t i = 0; i < point.size(); i += 8) {
      state += 0x9E3779B97F4A7C15ULL;
      std::uint64_t z = state;
      z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
      z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
      z ^= z >> 31;
      for (std::size_t b = 0; b < 8; ++b) point[i + b] = static_cast<std::uint8_t>(z >> (8 * b));
    }
  }
  return points;
}

// Which of the drawn points lie on the curve, bit k of word k / 64 for point k, as the
// bit-by-bit power of Euler's criterion answered before the test's quicker chain; about half
// of all values do.
constexpr std::array<std::uint64_t, 4> kOnCurve = {0x0F6765B720E119FCULL, 0x6BDAD292BEB9E8CBULL, 0x0030B147D9030CCDULL,
                                                    0x26B21DCFD6A9A609ULL};

TEST(ProgramAddress, CurveMembershipOfDrawnPointsIsUnchanged) {
  const auto points = drawnPoints();
  std::array<std::uint64_t, 4> found{};
  for (std::size_t k = 0; k < points.size(); ++k) {
    if (isOnCurve(points[k])) found[k / 64] |= std::uint64_t{1} << (k % 64);
  }
  EXPECT_EQ(found, kOnCurve);
}

TEST(ProgramAddress, CurveMembershipAtTheEdgesOfTheField) {
  // y = 0 and y = 1 are on the curve (−1 is a square modulo p, and y = 1 gives x = 0);
  // y = p reads as 0 and y = p + 1 as 1; the top bit is x's sign and never part of y.
  struct Case {
    const char* name;
    std::array<std::uint8_t, 32> bytes;
  };
  std::array<std::uint8_t, 32> zero{};
  std::array<std::uint8_t, 32> one{};
  one[0] = 1;
  std::array<std::uint8_t, 32> prime{};
  prime.fill(0xFF);
  prime[0] = 0xED;
  prime[31] = 0x7F;
  std::array<std::uint8_t, 32> primePlusOne = prime;
  primePlusOne[0] = 0xEE;
  std::array<std::uint8_t, 32> signedOne = one;
  signedOne[31] = 0x80;
  for (const Case& c : {Case{"zero", zero}, Case{"one", one}, Case{"p", prime}, Case{"p + 1", primePlusOne},
                        Case{"one with x's sign", signedOne}}) {
    EXPECT_TRUE(isOnCurve(c.bytes)) << c.name;
  }
  EXPECT_FALSE(isOnCurve(std::vector<std::uint8_t>(31, 0))) << "too short";
}

}  // namespace
}  // namespace qx
