/*
 * Checks how Regime and MarketFamily values travel between C++ and JSON and how text and networks
 * map onto them. Decoding is strict and throws DecodingError, while the lookups by word or network
 * return an empty optional for what they do not know.
 */
#include "Records/Regime.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Foundation/DecodingError.h"
#include "Records/MarketFamily.h"

namespace qx {
namespace {

using nlohmann::json;

TEST(Regime, StoredAsItsIntegerRawValue) {
  struct Case {
    Regime regime;
    int raw;
    const char* key;
    const char* title;
  };
  const Case cases[] = {{Regime::expansion, 1, "expansion", "Expansion"},
                        {Regime::riskOff, 2, "risk_off", "Risk-off"},
                        {Regime::chop, 3, "pvp_chop", "Chop"}};
  for (const auto& c : cases) {
    // The regime goes into JSON as a number; the key is a separate text, so chop is stored as 3
    // and not as "pvp_chop".
    EXPECT_EQ(json(c.regime), json(c.raw));
    EXPECT_EQ(json(c.raw).get<Regime>(), c.regime);
    EXPECT_EQ(key(c.regime), c.key);
    EXPECT_EQ(title(c.regime), c.title);
  }
  EXPECT_EQ(allRegimes(), (std::vector<Regime>{Regime::expansion, Regime::riskOff, Regime::chop}));
}

TEST(Regime, AnythingButOneToThreeDoesNotRead) {
  // Numbers in quotes and key texts are refused along with numbers out of range.
  for (const json& bad : {json(0), json(4), json("1"), json("expansion"), json(1.5), json(nullptr)})
    EXPECT_THROW(bad.get<Regime>(), DecodingError) << bad.dump();
  // A whole number in floating form still reads, so 2.0 gives riskOff where 1.5 above throws.
  EXPECT_EQ(json(2.0).get<Regime>(), Regime::riskOff);
}

TEST(Regime, NamedByItsWordsInAnyCase) {
  const struct {
    const char* word;
    std::optional<Regime> regime;
  } cases[] = {
      {"expansion", Regime::expansion}, {"EXPANSION", Regime::expansion}, {"risk_off", Regime::riskOff}, {"RISKOFF", Regime::riskOff},
      {"riskoff", Regime::riskOff},     {"pvp_chop", Regime::chop},        {"Chop", Regime::chop},          {"risk-off", std::nullopt},
      {"pvp", std::nullopt},            {"", std::nullopt},               {"expansion ", std::nullopt},
  };
  // Case is ignored but nothing is trimmed: "Chop" matches, "expansion " with its trailing space
  // does not.
  for (const auto& c : cases) EXPECT_EQ(regimeNamed(c.word), c.regime) << c.word;
}

TEST(MarketFamily, RawTextsAndTheFamilyOfANetwork) {
  EXPECT_EQ(allMarketFamilies(), (std::vector<MarketFamily>{MarketFamily::solana, MarketFamily::evm}));
  EXPECT_EQ(json(MarketFamily::solana), json("solana"));
  EXPECT_EQ(json("evm").get<MarketFamily>(), MarketFamily::evm);
  // The stored text must match exactly, unlike the regime words, which ignore case.
  EXPECT_THROW(json("EVM").get<MarketFamily>(), DecodingError);
  EXPECT_THROW(json(1).get<MarketFamily>(), DecodingError);
  EXPECT_EQ(marketFamily(Network::base()), MarketFamily::evm);
  EXPECT_EQ(marketFamily(Network::solana()), MarketFamily::solana);
  EXPECT_EQ(marketFamily(Network::hyperliquid()), std::nullopt);
  EXPECT_EQ(marketFamily(Network::kraken()), std::nullopt);
}

}  // namespace
}  // namespace qx
