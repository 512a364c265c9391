#include "PreTrade/TokenChoice.h"

#include <gtest/gtest.h>

namespace qx {
namespace {

TEST(PreTradeToken, ReadsPastedAddresses) {
  const Network base = Network::base();
  EXPECT_EQ(PreTrade::token("0x6982508145454CE325DDBE47A25D4EC3D2311933\n", base),
            (AssetID{base, "0x6982508145454ce325ddbe47a25d4ec3d2311933"}));
  EXPECT_EQ(PreTrade::token("0x4200000000000000000000000000000000000006", base), AssetID::native(base));
  EXPECT_EQ(PreTrade::token("7EcDhSYGxXyscszYEp35KHN8vvw3svAuLKTzXwCFLtV", base),
            (AssetID{Network::solana(), "7EcDhSYGxXyscszYEp35KHN8vvw3svAuLKTzXwCFLtV"}));
  EXPECT_EQ(PreTrade::token("So11111111111111111111111111111111111111112", base), AssetID::native(Network::solana()));
  for (const char* none : {"0x698250814545ce325ddbe47a25d4ec3d2311933", "0x6982508145454ce325ddbe47a25d4ec3d23119331",
                           "0x6982508145454ce325ddbe47a25d4ec3d231193g", "import:kraken:PEPE", "", " \n "}) {
    EXPECT_EQ(PreTrade::token(none, base), std::nullopt) << none;
  }
}

}  // namespace
}  // namespace qx
