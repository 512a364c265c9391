/*
 * Holds the fixed table that links a coin price key to its Chainlink feeds. `CoinPrices` uses it
 * twice: a key found here counts as a coin, and `extend` reads the rounds of the feed at the front
 * of its list. Order within a list therefore matters, and here it puts an Arbitrum feed first for
 * each coin.
 */
#include "Prices/CoinFeed.h"

namespace qx {

const std::map<std::string, std::vector<CoinFeed>, std::less<>>& CoinFeed::byCoin() {
  // Built on the first call, which the language makes safe across threads, and kept until the
  // program ends, so callers may hold references into it. The `std::less<>` comparison lets
  // `isCoin` search with a string view without building a string.
  static const std::map<std::string, std::vector<CoinFeed>, std::less<>> table = {
      {"coingecko:bitcoin",
       {{Network::arbitrum(), "0x6ce185860a4963106506c203335a2910413708e9"},
        {Network::ethereum(), "0xf4030086522a5beea4988f8ca5b36dbc97bee88c"}}},
      {"coingecko:ethereum",
       {{Network::arbitrum(), "0x639fe6ab55c921f74e7fac1ee960c0b6293ba612"},
        {Network::ethereum(), "0x5f4ec3df9cbd43714fe2740f5e3616155c5b8419"}}},
      {"coingecko:solana",
       {{Network::arbitrum(), "0x24cea4b8ce57cda5058b924b9b9987992450590c"},
        {Network::ethereum(), "0x4ffc43a60e009b551865a93d232e33fce9f01507"}}},
      {"coingecko:binancecoin",
       {{Network::arbitrum(), "0x6970460aabf80c5be983c6b74e5d06dedca95d4a"},
        {Network::ethereum(), "0x14e613ac84a31f709eadbdf89c6cc390fdc9540a"}}},
      {"coingecko:avalanche-2",
       {{Network::arbitrum(), "0x8bf61728eedce2f32c456454d87b5d6ed6150208"},
        {Network::ethereum(), "0xff3eeb22b5e3de6e705b44749c2559d704923fd7"}}},
      {"coingecko:polygon-ecosystem-token",
       {{Network::arbitrum(), "0x82ba56a2fadf9c14f17d08bc51bda0bdb83a8934"},
        {Network::arbitrum(), "0x52099d4523531f678dfc568a7b1e5038aadce1d6"},
        {Network::ethereum(), "0x7bac85a8a13a4bcd8abb3eb7d6b4d632c5a57676"}}},
  };
  return table;
}

}  // namespace qx
