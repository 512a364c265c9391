/*
 * Runs addresses through CashSources::known and isExchange, then compares CashSource values
 * directly. The lookup takes an address together with its family, so the table repeats an address
 * under several families and expects a match under just one of them. The last test needs no
 * lookup: it builds sources by hand and checks the equality and std::hash that an unordered
 * container would rely on.
 */
#include "Capital/CashSources.h"

#include <gtest/gtest.h>

namespace qx {
namespace {

using Family = Network::Family;

TEST(CashSources, KnownAddressesByFamily) {
  struct Case {
    const char* address;
    Family family;
    // nullopt means that this address must find nothing under this family.
    std::optional<CashSource> source;
  };
  const Case cases[] = {
      {"0xb5d85cbf7cb3ee0d56b3bb207d5fc4b82f43f511", Family::evm, CashSource::exchange("Coinbase")},
      {"0xB5D85CBF7CB3EE0D56B3BB207D5FC4B82F43F511", Family::evm, CashSource::exchange("Coinbase")},
      {"0xf89d7b9c864f589bbf53a82105107622b35eaa40", Family::evm, CashSource::exchange("Bybit")},
      {"0x5c7bcd6e7de5423a257d81b442095a1a6ced35c5", Family::evm, CashSource::bridge("Across")},
      {"0x2df1c51e09aecf9cacb7bc98cb1742757f163df7", Family::evm, CashSource::bridge("Hyperliquid")},
      {"H8sMJSCQxfKiFTCfDR3DUMLPwcRbM61LGFJ8N4dK3WjS", Family::solana, CashSource::exchange("Coinbase")},
      {"AC5RDfQFmDS1deWZos921JfqscXdByf8BKHs5ACWjtW2", Family::solana, CashSource::exchange("Bybit")},
      {"h8smjscqxfkiftcfdr3ddumlpwcrbm61lgfj8n4dk3wjs", Family::solana, std::nullopt},  // base58 keeps its case
      {"H8sMJSCQxfKiFTCfDR3DUMLPwcRbM61LGFJ8N4dK3WjS", Family::evm, std::nullopt},
      {"0xb5d85cbf7cb3ee0d56b3bb207d5fc4b82f43f511", Family::hyperliquid, std::nullopt},
      {"0xb5d85cbf7cb3ee0d56b3bb207d5fc4b82f43f511", Family::venue, std::nullopt},
      {"0x0000000000000000000000000000000000000000", Family::evm, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(CashSources::known(c.address, c.family), c.source) << c.address;
}

TEST(CashSources, OnlyExchangesAreExchanges) {
  EXPECT_TRUE(CashSources::isExchange("9WzDXwBbmkg8ZTbNMqUxvQRAyrZzDsGYdLVL9zYtAWWM", Family::solana));
  EXPECT_FALSE(CashSources::isExchange("0xf70da97812cb96acdf810712aa562db8dfa3dbef", Family::evm));  // Relay, a bridge
  // Text that matches no entry is a plain false, not an error the caller has to handle.
  EXPECT_FALSE(CashSources::isExchange("SomeoneElse", Family::solana));
}

TEST(CashSources, SourcesCompareByCaseAndName) {
  // A bridge without a name is a value of its own: equal to another unnamed bridge, but not to a
  // named one.
  EXPECT_NE(CashSource::bridge("Across"), CashSource::bridge());
  EXPECT_NE(CashSource::exchange("Kraken"), CashSource::exchange("OKX"));
  EXPECT_EQ(CashSource::bridge(), CashSource::bridge());
  const std::hash<CashSource> hash;
  EXPECT_EQ(hash(CashSource::exchange("OKX")), hash(CashSource::exchange("OKX")));
  // Neither source is given a name here, so the kind alone has to make the hashes differ.
  EXPECT_NE(hash(CashSource{CashSource::Kind::wallet}), hash(CashSource{CashSource::Kind::app}));
}

}  // namespace
}  // namespace qx
