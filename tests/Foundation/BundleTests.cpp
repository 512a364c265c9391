/*
 * Writes one file into a bundle folder under a temporary directory and checks that a lookup
 * returns its exact bytes, or an empty string when the file or bundle is absent.
 */
#include "Foundation/Bundle.h"

#include <fstream>

#include <gtest/gtest.h>

#include "support/Fakes.h"

namespace qx {
namespace {

TEST(BundleResource, WholeFileOrEmpty) {
  test::TempDir dir;
  const auto bundle = dir.path() / "Quarvenix_QuarvenixCore.bundle";
  std::filesystem::create_directories(bundle);
  std::ofstream(bundle / "CoinPrices.bin", std::ios::binary) << std::string("bv\0x$", 5);

  EXPECT_EQ(bundleResource(bundle, "CoinPrices", "bin"), std::string("bv\0x$", 5));
  EXPECT_EQ(bundleResource(bundle, "ChainlinkRounds", "bin"), "");
  EXPECT_EQ(bundleResource(std::nullopt, "CoinPrices", "bin"), "");
}

}  // namespace
}  // namespace qx
