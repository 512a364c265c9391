// The Solana reading of the live pool state: the bonding curve, listed PumpSwap pools and
// the pool of the trader's buy.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Market/PlaceInLine.h"
#include "PoolPricesFixture.h"
#include "Pools/PoolNow.h"

namespace qx {
namespace {
namespace pool_now_solana_tests {  // the file's own names, apart from its folder's in the unity build

using namespace pooltest;
using nlohmann::json;
using Kind = PoolState::Kind;

// Every read in these tests happens at this one moment, so the time of a returned state can be
// compared along with its other fields.
constexpr Date kNow = 1'700'000'000;
const std::string kWSOL = "So11111111111111111111111111111111111111112";
const std::string kSolUSDC = "EPjFWdd5AufqSSqeM2qN1xzybapC8G4wEGGkZwyTDt1v";
const std::string kTokenProgram = "TokenkegQfeZyiNwAJbNbGKPFXCWuBvf9Ss623VQ5DA";

// The decoded value is dereferenced without a check, so callers must pass a well-formed base58
// address.
std::vector<std::uint8_t> bytesOf(const std::string& address) { return *SolanaKey::base58Decode(address); }

// Overwrites the bytes from `at` on with the decoded key. The buffer must already be long enough,
// because std::copy does not grow it.
void putKey(std::vector<std::uint8_t>& data, std::size_t at, const std::string& address) {
  const auto key = bytesOf(address);
  std::copy(key.begin(), key.end(), data.begin() + static_cast<std::ptrdiff_t>(at));
}

/// A bonding-curve account of `size` bytes.
std::vector<std::uint8_t> curveData(std::size_t size, std::uint64_t tokens, std::uint64_t cash, bool complete = false,
                                    std::optional<std::string> quote = std::nullopt) {
  // The account starts as zeros, so a field that is not written reads as zero. The size must be at
  // least 49 for the flag at byte 48, and at least 115 with a quote mint, whose 32 bytes fill 83
  // to 114.
  std::vector<std::uint8_t> data(size, 0);
  putU64(data, 8, tokens);
  putU64(data, 16, cash);
  data[48] = complete ? 1 : 0;
  if (quote) putKey(data, 83, *quote);
  return data;
}

/// A PumpSwap pool account of `size` bytes; the 128-bit amount only when it fits.
std::vector<std::uint8_t> pumpSwapData(std::size_t size, const std::string& base, const std::string& quote,
                                       const std::string& baseVault, const std::string& quoteVault,
                                       std::int64_t extra = 0) {
  // The last key ends at 171 + 32 = 203, so the buffer starts with at least that many bytes and is
  // cut to `size` at the end. A size of 202 therefore gives an account whose quote vault lacks its
  // last byte.
  std::vector<std::uint8_t> data(std::max<std::size_t>(size, 203), 0);
  putKey(data, 43, base);
  putKey(data, 75, quote);
  putKey(data, 139, baseVault);
  putKey(data, 171, quoteVault);
  if (size >= 261) {
    for (std::size_t i = 0; i < 16; ++i) {
      // The amount is little-endian two's complement: the low eight bytes come from `extra`, the
      // high eight repeat its sign. For -500'000'000 the high bytes are all 0xff, for a positive
      // amount all 0.
      const std::uint64_t limb = i < 8 ? static_cast<std::uint64_t>(extra) : (extra < 0 ? ~0ULL : 0ULL);
      data[245 + i] = static_cast<std::uint8_t>(limb >> (8 * (i % 8)));
    }
  }
  data.resize(size);
  return data;
}

/// A token account in parsed form.
json tokenAccount(const std::string& amount, int decimals, std::optional<std::string> mint = std::nullopt) {
  // The raw `amount` is fixed at "0", so a reserve other than zero in the tests can only have come
  // from `uiAmountString`.
  json info{{"tokenAmount", {{"uiAmountString", amount}, {"decimals", decimals}, {"amount", "0"}}}};
  if (mint) info["mint"] = *mint;
  return json{{"owner", kTokenProgram}, {"lamports", 2039280},
              {"data", {{"program", "spl-token"}, {"parsed", {{"type", "account"}, {"info", info}}}}}};
}

// Serves account reads from two maps: raw bytes for getAccountInfo, parsed token accounts for
// getMultipleAccounts. The handlers look the maps up when a request arrives, so a test can change
// an account between two reads.
class PoolNowSolana : public PoolPricesTest {
 protected:
  std::map<std::string, std::pair<std::string, std::vector<std::uint8_t>>> accounts;  // address → owner, data
  std::map<std::string, json> tokenAccounts;                                       // address → parsed

  void SetUp() override {
    solanaNode->override("getAccountInfo", [this](const json& params) {
      const auto found = accounts.find(params.at(0).get<std::string>());
      // An address that is not in the map is answered with a null value, which is how the node
      // reports an account that does not exist.
      if (found == accounts.end()) return test::FixtureReply::json(test::FakeSolanaNode::resultBody({{"value", nullptr}}));
      const json value{{"owner", found->second.first}, {"data", {base64(found->second.second), "base64"}},
                       {"lamports", 1}, {"executable", false}};
      return test::FixtureReply::json(test::FakeSolanaNode::resultBody({{"value", value}}));
    });
    solanaNode->override("getMultipleAccounts", [this](const json& params) {
      json value = json::array();
      // The reply keeps the order of the request and puts null in the place of a missing account,
      // so the reader can match vaults by position.
      for (const auto& address : params.at(0)) {
        const auto found = tokenAccounts.find(address.get<std::string>());
        value.push_back(found == tokenAccounts.end() ? json(nullptr) : found->second);
      }
      return test::FixtureReply::json(test::FakeSolanaNode::resultBody({{"context", {{"slot", 1}}}, {"value", value}}));
    });
  }

  std::unique_ptr<PoolNow> makeNow() {
    // No network gets an EVM node here, so a state can only come from the Solana side.
    return std::make_unique<PoolNow>(DataSources(evmSource(), solanaSource()),
                                     [](const Network&) { return std::optional<EVMNode>(); });
  }

  std::optional<PoolState> read(const std::vector<TokenInfo::Pool>& pools, const Fill* buy = nullptr) {
    // Each read builds a new PoolNow. A shared one could answer the next case from its kept state,
    // since the time does not move between reads.
    return makeNow()->state(AssetID{Network::solana(), mint}, buy, {kWalletKey}, pools, kNow);
  }

  const std::string mint = key(1);
  // Derived from `mint`, which must stay declared above it: members are initialised in the order
  // of their declaration.
  const std::string curve = *PlaceInLine::curve(mint);
  const std::string kWalletKey = key(2);
  const std::string poolAccount = key(3);
  const std::string baseVault = key(4);
  const std::string quoteVault = key(5);
};

// The raw reserves are the same in each case: 10^15 units at 6 decimals are 1e9 tokens. The 3 ×
// 10^10 cash units are 30 at the coin's 9 decimals but 30'000 at the 6 of USDC, so a wrongly
// chosen cash asset also shows in the reserve.
TEST_F(PoolNowSolana, TheCurvesSizeDecidesItsCash) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> data;
    AssetID cash;
    double cashReserve;
  };
  const AssetID sol = AssetID::native(Network::solana());
  const Case cases[] = {
      {"100 bytes: the coin", curveData(100, 1'000'000'000'000'000, 30'000'000'000), sol, 30},
      {"115 bytes, no quote mint: the coin", curveData(115, 1'000'000'000'000'000, 30'000'000'000), sol, 30},
      {"115 bytes quoted in USDC", curveData(115, 1'000'000'000'000'000, 30'000'000'000, false, kSolUSDC),
       AssetID{Network::solana(), kSolUSDC}, 30'000},
      {"quoted in the wrapped coin", curveData(150, 1'000'000'000'000'000, 30'000'000'000, false, kWSOL), sol, 30},
  };
  for (const auto& c : cases) {
    accounts[curve] = {std::string(PlaceInLine::pumpProgram), c.data};
    const auto state = read({});
    ASSERT_TRUE(state) << c.what;
    EXPECT_EQ(*state, (PoolState{Kind::curve, curve, 1e9, c.cashReserve, c.cash, 0.0125, kNow})) << c.what;
  }
}

// Each curve here is unusable for a different reason, while the listed pool stays readable
// throughout. The result must therefore be the same state five times, with the pool's own address,
// kind and fee instead of the curve's.
TEST_F(PoolNowSolana, ACurveThatIsFinishedEmptyShortOrForeignGoesOnToTheListedPumpSwapPool) {
  accounts[poolAccount] = {std::string(PoolNow::pumpSwapProgram), pumpSwapData(203, mint, kWSOL, baseVault, quoteVault)};
  tokenAccounts[baseVault] = tokenAccount("250000000.5", 6, mint);
  tokenAccounts[quoteVault] = tokenAccount("84.25", 9, kWSOL);
  const std::vector<TokenInfo::Pool> pools{{poolAccount, "pumpswap", std::nullopt, std::nullopt}};
  struct Case {
    const char* what;
    std::optional<std::pair<std::string, std::vector<std::uint8_t>>> curveAccount;
  };
  const Case cases[] = {
      {"finished", std::pair{std::string(PlaceInLine::pumpProgram), curveData(151, 1'000'000, 30'000, true)}},
      {"no token reserve", std::pair{std::string(PlaceInLine::pumpProgram), curveData(151, 0, 30'000)}},
      {"48 bytes", std::pair{std::string(PlaceInLine::pumpProgram), std::vector<std::uint8_t>(48, 1)}},
      {"another owner", std::pair{std::string(PoolNow::pumpSwapProgram), curveData(151, 1'000'000, 30'000)}},
      {"no account", std::nullopt},
  };
  for (const auto& c : cases) {
    if (c.curveAccount) {
      accounts[curve] = *c.curveAccount;
    } else {
      // The account of the case before is still in the map and has to be removed for the curve to
      // be missing.
      accounts.erase(curve);
    }
    const auto state = read(pools);
    ASSERT_TRUE(state) << c.what;
    EXPECT_EQ(*state, (PoolState{Kind::product, poolAccount, 250'000'000.5, 84.25, AssetID::native(Network::solana()),
                                 0.003, kNow}))
        << c.what;
  }
  // The vaults are read in one request, base first.
  EXPECT_EQ(solanaNode->calls("getMultipleAccounts").back().at(0), (json{baseVault, quoteVault}));
}

// The extra is in raw quote units of 9 decimals and is added to the vault's balance: 10 - 0.5 =
// 9.5 and 10 + 2 = 12. It takes bytes 245 to 260, so 261 is the first size that holds it whole.
TEST_F(PoolNowSolana, APumpSwapPoolOf261BytesOrMoreCountsItsSignedExtraQuote) {
  tokenAccounts[baseVault] = tokenAccount("1000", 6, mint);
  tokenAccounts[quoteVault] = tokenAccount("10", 9, kWSOL);
  const std::vector<TokenInfo::Pool> pools{{poolAccount, "pumpswap", std::nullopt, std::nullopt}};
  struct Case {
    std::size_t size;
    std::int64_t extra;
    double cash;
  };
  // Below 261 bytes pumpSwapData leaves `extra` out, so the first two cases expect the plain vault
  // balance of 10.
  const Case cases[] = {{203, -500'000'000, 10}, {260, -500'000'000, 10}, {261, -500'000'000, 9.5}, {300, 2'000'000'000, 12}};
  for (const auto& c : cases) {
    accounts[poolAccount] = {std::string(PoolNow::pumpSwapProgram),
                             pumpSwapData(c.size, mint, kWSOL, baseVault, quoteVault, c.extra)};
    const auto state = read(pools);
    ASSERT_TRUE(state) << c.size;
    EXPECT_DOUBLE_EQ(state->cash, c.cash) << c.size;
  }
  // The two's complement, byte by byte from the top.
  std::uint8_t minusOne[16];
  std::fill(std::begin(minusOne), std::end(minusOne), 0xff);
  EXPECT_EQ(PoolNow::signed128(minusOne), -1);
}

// Each listed pool fails on one point while the rest of its data is good, so a check that went
// missing would let read() return a state.
TEST_F(PoolNowSolana, ListedPoolsThatAreNotThisTokensPumpSwapPoolAreSkipped) {
  const std::string other = key(9);
  accounts[poolAccount] = {std::string(PoolNow::pumpSwapProgram), pumpSwapData(203, other, kWSOL, baseVault, quoteVault)};
  accounts[key(6)] = {std::string(PoolNow::pumpSwapProgram), pumpSwapData(203, mint, kWSOL, baseVault, quoteVault)};
  accounts[key(7)] = {std::string(PoolNow::pumpSwapProgram), pumpSwapData(202, mint, kWSOL, baseVault, quoteVault)};
  // key(10) has no entry in `tokenAccounts`, so the reply holds null for this pool's quote vault.
  accounts[key(8)] = {std::string(PoolNow::pumpSwapProgram), pumpSwapData(203, mint, kWSOL, baseVault, key(10))};
  tokenAccounts[baseVault] = tokenAccount("1000", 6, mint);
  tokenAccounts[quoteVault] = tokenAccount("10", 9, kWSOL);
  const std::vector<TokenInfo::Pool> pools{
      {poolAccount, "pumpswap", std::nullopt, std::nullopt},  // another token's pool
      {key(6), "PumpSwap", std::nullopt, std::nullopt},       // the name must match exactly
      {key(7), "pumpswap", std::nullopt, std::nullopt},       // too short
      {key(8), "pumpswap", std::nullopt, std::nullopt},       // its quote vault does not exist
      {key(6), "raydium", std::nullopt, std::nullopt},
  };
  EXPECT_FALSE(read(pools));
  // key(6) was never asked, under either name; no buy, so no transaction either.
  std::vector<std::string> asked;
  for (const auto& params : solanaNode->calls("getAccountInfo")) asked.push_back(params.at(0).get<std::string>());
  // The order matters too: the curve is asked first, then the pools as they are listed, each one
  // tried after the one before it failed.
  EXPECT_EQ(asked, (std::vector<std::string>{curve, poolAccount, key(7), key(8)}));
  EXPECT_EQ(solanaNode->count("getTransaction"), 0u);
}

TEST_F(PoolNowSolana, WithoutCurveOrPumpSwapPoolTheBuysPoolIsReadFromItsVaults) {
  // The buy: the pool's owner gave 100 tokens from its token vault and took 1 wrapped SOL.
  json tx = transaction(kWalletKey, {});
  // The trader's side of the swap: the wallet's token account goes from 0 to 100, matching the 100
  // that leave the pool's vault.
  account(tx, key(20), kWalletKey, mint, 0, 100);
  // Both vaults share one owner and move in opposite directions, 1'000 to 900 tokens and 10 to 11
  // wrapped SOL.
  account(tx, baseVault, "PoolOwner", mint, 1'000, 900);
  account(tx, quoteVault, "PoolOwner", kWSOL, 10, 11);
  solanaNode->setTransaction("5buy", tx);
  // The present balances are served apart from the transaction, which names the vaults but holds
  // only the balances around the buy.
  tokenAccounts[baseVault] = tokenAccount("900", 6, mint);
  tokenAccounts[quoteVault] = tokenAccount("11", 9, kWSOL);
  // The fill carries the signature under which the transaction was stored above; that is the link
  // from the buy to its vaults.
  const Fill buy = fill(Fill::Side::buy, 100, 150, kNow - 60, "5buy");

  const auto state = read({}, &buy);
  // Must hold before the state is dereferenced. The expected fee is 0.0025, not the 0.003 of a
  // listed PumpSwap pool.
  ASSERT_TRUE(state);
  // The pool is the token vault, the cash the wrapped coin's own coin.
  EXPECT_EQ(*state, (PoolState{Kind::product, baseVault, 900, 11, AssetID::native(Network::solana()), 0.0025, kNow}));

  // A cash vault without a mint counts as the coin; one without an amount is no pool.
  tokenAccounts[quoteVault] = tokenAccount("11", 9);
  EXPECT_EQ(read({}, &buy)->cashAsset, AssetID::native(Network::solana()));
  // The transaction still names this vault, so the missing state shows that its current balance is
  // needed and the recorded 11 does not stand in for it.
  tokenAccounts.erase(quoteVault);
  EXPECT_FALSE(read({}, &buy));
  // An unknown transaction is no pool.
  const Fill unknown = fill(Fill::Side::buy, 100, 150, kNow - 60, "5unknown");
  // The signature is answered with null, as for a transaction the node does not know.
  solanaNode->setTransaction("5unknown", nullptr);
  EXPECT_FALSE(read({}, &unknown));
}

}  // namespace pool_now_solana_tests
}  // namespace
}  // namespace qx
