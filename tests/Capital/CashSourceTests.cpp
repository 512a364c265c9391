/*
 * Checks the lookup of known addresses and the value type it returns. A table of address and
 * family pairs goes through CashSources::known, where nullopt stands for no match, and isExchange
 * is then asked about an exchange and a bridge. The second test leaves the lookup out and pins
 * equality and hashing of CashSource, which have to agree before it can serve as a key in a hash
 * container.
 */
#include <functional>

#include <gtest/gtest.h>

#include "Records/CashSource.h"

namespace qx {
namespace {

using Family = Network::Family;

TEST(CashSources, KnownAddressesByFamily) {
  struct Case {
    const char* address;
    Family family;
    std::optional<CashSource> source;
  };
  const Case cases[] = {
      {"0x28c6c06298d514db089934071355e5743bf21d60", Family::evm, CashSource::exchange("Binance")},
      {"0x28C6c06298d514Db089934071355E5743bf21d60", Family::evm, CashSource::exchange("Binance")},  // any case
      {"0x2df1c51e09aecf9cacb7bc98cb1742757f163df7", Family::evm, CashSource::bridge("Hyperliquid")},
      {"H8sMJSCQxfKiFTCfDR3DUMLPwcRbM61LGFJ8N4dK3WjS", Family::solana, CashSource::exchange("Coinbase")},
      {"AC5RDfQFmDS1deWZos921JfqscXdByf8BKHs5ACWjtW2", Family::solana, CashSource::exchange("Bybit")},
      // base58 is case-sensitive
      {"h8smjscqxfkiftcfdr3dumlpwcrbm61lgfj8n4dk3wjs", Family::solana, std::nullopt},
      // the tables belong to their own families
      {"0x28c6c06298d514db089934071355e5743bf21d60", Family::hyperliquid, std::nullopt},
      {"0x28c6c06298d514db089934071355e5743bf21d60", Family::venue, std::nullopt},
      {"H8sMJSCQxfKiFTCfDR3DUMLPwcRbM61LGFJ8N4dK3WjS", Family::evm, std::nullopt},
      {"0x0000000000000000000000000000000000000001", Family::evm, std::nullopt},
  };
  // Whole optionals are compared, so a wrong kind, a wrong name and an unexpected match each fail.
  // The address is printed because all rows fail on this same line.
  for (const auto& c : cases) EXPECT_EQ(CashSources::known(c.address, c.family), c.source) << c.address;

  EXPECT_TRUE(CashSources::isExchange("9WzDXwBbmkg8ZTbNMqUxvQRAyrZzDsGYdLVL9zYtAWWM", Family::solana));
  EXPECT_FALSE(CashSources::isExchange("0xf70da97812cb96acdf810712aa562db8dfa3dbef", Family::evm)) << "a bridge";
  // The same bridge address under another family: finding no match has to answer false, just as
  // finding a bridge does.
  EXPECT_FALSE(CashSources::isExchange("0xf70da97812cb96acdf810712aa562db8dfa3dbef", Family::solana));
}

TEST(CashSources, BridgesWithAndWithoutANameDiffer) {
  EXPECT_NE(CashSource::bridge("Across"), CashSource::bridge(std::nullopt));
  EXPECT_NE(CashSource::exchange("Kraken"), CashSource::exchange("OKX"));
  EXPECT_EQ(CashSource::wallet(), CashSource::wallet());
  EXPECT_NE(CashSource::wallet(), CashSource::app());
  const std::hash<CashSource> hash;
  // Unequal keys may share a hash in general; this pins that a name, or its absence, changes the
  // hash for this pair.
  EXPECT_NE(hash(CashSource::bridge("Across")), hash(CashSource::bridge(std::nullopt)));
  EXPECT_EQ(hash(CashSource::exchange("OKX")), hash(CashSource::exchange("OKX")));
}

}  // namespace
}  // namespace qx
