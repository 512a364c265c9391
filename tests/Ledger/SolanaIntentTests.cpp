/*
 * Checks how SolanaIntent reads what a transaction set out to do: side, token, amounts, limit
 * price, slippage and router. The helpers build a transaction's JSON from instructions with base58
 * data, and SI::read is run on it for the wallet W. Curve and pool instructions come first; where
 * none can be read, the wallet's token balances decide what they can. The last tests cover
 * readRequest, the cause of a failure and the integer reader.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Foundation/Base58.h"
#include "Ledger/SolanaIntent.h"

namespace qx {
namespace {

using nlohmann::json;
namespace SI = SolanaIntent;

const std::string W = "WaLLet1111111111111111111111111111111111111";
const std::string Token = "TokenMint111111111111111111111111111111111";
const std::string Other = "OtherMint111111111111111111111111111111111";
const std::string WSOL = "So11111111111111111111111111111111111111112";
const std::string USDC = "EPjFWdd5AufqSSqeM2qN1xzybapC8G4wEGGkZwyTDt1v";
const std::string ComputeBudget = "ComputeBudget111111111111111111111111111111";

std::vector<std::uint8_t> bytesOf(const std::string& hex) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// Lays out the discriminator, then both amounts as 64-bit little-endian numbers and `extra` zero
// bytes. An amount of 1000 becomes e8 03 followed by six zero bytes.
std::string data(const std::string& discriminator, std::uint64_t a, std::uint64_t b, std::size_t extra = 0) {
  auto bytes = bytesOf(discriminator);
  for (std::uint64_t v : {a, b}) {
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  bytes.resize(bytes.size() + extra, 0);
  return base58Encode(bytes);
}

/// Jupiter route data of `length` bytes whose basis points end one byte before the end.
std::string jupiter(std::size_t length, int bps) {
  std::vector<std::uint8_t> bytes(length, 7);
  // Low byte first: in hex, 50 gives 32 00 and 20000 gives 20 4e. The last byte keeps the filler
  // 7, and `length` must be at least 3 or the index wraps.
  bytes[length - 3] = static_cast<std::uint8_t>(bps & 0xff);
  bytes[length - 2] = static_cast<std::uint8_t>(bps >> 8);
  return base58Encode(bytes);
}

json ix(std::string_view program, const std::string& data, std::vector<std::string> accounts) {
  return {{"programId", program}, {"data", data}, {"accounts", accounts}};
}

json tx(std::vector<json> outer, std::vector<json> inner = {}, json meta = json::object()) {
  json t{{"transaction", {{"message", {{"instructions", outer}}}}}, {"meta", meta}};
  if (!inner.empty()) t["meta"]["innerInstructions"] = json::array({{{"index", 0}, {"instructions", inner}}});
  return t;
}

TEST(SolanaIntent, CurveInstructions) {
  // The compute budget instruction ahead is passed over and the curve program itself is the
  // router. The limit price is cash per token, 5000 / 1000 = 5, and account 2 names the token.
  auto buy = SI::read(tx({ix(ComputeBudget, "3", {}), ix(SI::curveProgram, data("66063d1201daebea", 1000, 5000), {"g", "f", Token})}), W,
                      Network::solana());
  EXPECT_EQ(buy.side, OrderIntent::Side::buy);
  EXPECT_EQ(buy.token, Token);
  EXPECT_EQ(buy.tokenAmount, 1000);
  EXPECT_EQ(buy.cashAmount, 5000);
  EXPECT_EQ(buy.limitPrice, 5);
  EXPECT_EQ(buy.router, std::string(SI::curveProgram));
  EXPECT_FALSE(buy.quote);

  // buy_exact_sol_in with no minimum: no limit price.
  auto cash = SI::read(tx({ix(SI::curveProgram, data("38fc74089edfcd5f", 2000, 0), {"g", "f", Token})}), W, Network::solana());
  EXPECT_EQ(cash.side, OrderIntent::Side::buy);
  // This form puts the cash first and the smallest token amount second. That amount is read as 0,
  // not as absent, but no price can be worked out from it.
  EXPECT_EQ(cash.cashAmount, 2000);
  EXPECT_EQ(cash.tokenAmount, 0);
  EXPECT_FALSE(cash.limitPrice);

  // Too few accounts, or a zero first amount, pass the instruction over.
  auto skipped = SI::read(tx({ix(SI::curveProgram, data("66063d1201daebea", 1000, 5000), {"g", "f"}),
                              ix(SI::curveProgram, data("33e685a4017f83ad", 0, 9), {"g", "f", Token}),
                              ix(SI::curveProgram, data("33e685a4017f83ad", 400, 100), {"g", "f", Other})}),
                          W, Network::solana());
  // The third instruction is the first that qualifies, with a limit of 100 / 400.
  EXPECT_EQ(skipped.side, OrderIntent::Side::sell);
  EXPECT_EQ(skipped.token, Other);
  EXPECT_EQ(skipped.limitPrice, 0.25);

  // The quoted forms name the quote mint in account 2 and the token in account 1.
  auto quoted = SI::read(tx({ix(SI::curveProgram, data("c2ab1c46684d5b2f", 300, 60), {"g", Token, USDC})}), W, Network::solana());
  EXPECT_EQ(quoted.side, OrderIntent::Side::buy);
  EXPECT_EQ(quoted.token, Token);
  EXPECT_EQ(quoted.quote, USDC);
  EXPECT_EQ(quoted.limitPrice, 5);
}

TEST(SolanaIntent, JupiterRouteAroundAPoolSwap) {
  auto t = tx({ix(ComputeBudget, "3", {}), ix(SI::jupiterProgram, jupiter(40, 50), {})},
              {ix(SI::poolProgram, data("33e685a4017f83ad", 800, 200), {"p", "u", "g", Token, WSOL})});
  // Two instructions share the answer: the outer route gives the router and the slippage, 50 /
  // 10000, while the inner pool swap gives side, token, quote and amounts.
  auto intent = SI::read(t, W, Network::solana());
  EXPECT_EQ(intent.router, std::string(SI::jupiterProgram));
  EXPECT_EQ(intent.slippage, 0.005);
  EXPECT_EQ(intent.side, OrderIntent::Side::sell);
  EXPECT_EQ(intent.token, Token);
  EXPECT_EQ(intent.quote, WSOL);
  EXPECT_EQ(intent.tokenAmount, 800);
  EXPECT_EQ(intent.cashAmount, 200);

  // 26 bytes carry no slippage; no upper bound is applied.
  EXPECT_FALSE(SI::read(tx({ix(SI::jupiterProgram, jupiter(26, 50), {})}), W, Network::solana()).slippage);
  // One byte more is enough for the slippage to be read, and 20000 basis points come out as 2.0.
  EXPECT_EQ(SI::read(tx({ix(SI::jupiterProgram, jupiter(27, 20000), {})}), W, Network::solana()).slippage, 2.0);
}

TEST(SolanaIntent, AccountsKeepTheirPositionsPastUnreadableEntries) {
  const std::string buyTokens = data("66063d1201daebea", 1000, 5000);
  const std::string sell = data("33e685a4017f83ad", 800, 200);
  struct Case {
    const char* what;
    json instruction;
    std::optional<std::string> token;
    std::optional<std::string> quote;
  };
  // If the null were dropped, Other would slide into account 2 and be taken for the token; that is
  // why it follows. An unreadable quote leaves the token empty as well, so a pool instruction
  // counts only when both can be read.
  const std::vector<Case> cases{
      {"a null ahead of the curve's token", {{"programId", SI::curveProgram}, {"data", buyTokens}, {"accounts", {nullptr, "f", Token, Other}}},
       Token, std::nullopt},
      {"a number ahead of the pool's token and quote",
       {{"programId", SI::poolProgram}, {"data", sell}, {"accounts", {"p", 7, "g", Token, WSOL, Other}}}, Token, WSOL},
      {"the token's own entry unreadable", {{"programId", SI::curveProgram}, {"data", buyTokens}, {"accounts", {"g", "f", {{"k", 1}}, Other}}},
       std::nullopt, std::nullopt},
      {"the quote's own entry unreadable", {{"programId", SI::poolProgram}, {"data", sell}, {"accounts", {"p", "u", "g", Token, nullptr}}},
       std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    auto intent = SI::read(tx({c.instruction}), W, Network::solana());
    EXPECT_EQ(intent.token, c.token) << c.what;
    EXPECT_EQ(intent.quote, c.quote) << c.what;
  }
}

TEST(SolanaIntent, InfrastructureIsNeverTheRouter) {
  auto t = tx({ix(ComputeBudget, "3", {}), ix("11111111111111111111111111111111", "3", {}),
               ix("TokenkegQfeZyiNwAJbNbGKPFXCWuBvf9Ss623VQ5DA", "3", {}), ix(SI::associatedTokenProgram, "", {})});
  EXPECT_FALSE(SI::read(t, W, Network::solana()).router);
}

json balance(const std::string& owner, const std::string& mint, const std::string& amount) {
  return {{"owner", owner}, {"mint", mint}, {"uiTokenAmount", {{"uiAmountString", amount}}}};
}

TEST(SolanaIntent, BalanceFallback) {
  // An unknown pool instruction whose account 4 is a stablecoin still leaves the quote.
  json unknownPool = ix(SI::poolProgram, data("0102030405060708", 5, 5), {"p", "u", "g", Token, USDC});
  // The wallet held none before and holds some after, so it is a buy. The amounts stay empty,
  // because balances do not supply them.
  auto fresh = SI::read(tx({unknownPool}, {}, {{"preTokenBalances", json::array()}, {"postTokenBalances", {balance(W, Token, "10")}}}), W,
                        Network::solana());
  EXPECT_EQ(fresh.token, Token);
  EXPECT_EQ(fresh.side, OrderIntent::Side::buy);
  EXPECT_EQ(fresh.quote, USDC);
  EXPECT_FALSE(fresh.tokenAmount);

  // Another owner's entry and the wrapped SOL must not count, which leaves Token as the only
  // candidate. Its balance falls from 12.5 to 2, yet the side stays empty: a smaller balance alone
  // is not read as a sale.
  json held{{"preTokenBalances", {balance(W, Token, "12.5"), balance("someone", Other, "3"), balance(W, WSOL, "1")}},
            {"postTokenBalances", {balance(W, Token, "2")}}};
  auto sold = SI::read(tx({}, {}, held), W, Network::solana());
  EXPECT_EQ(sold.token, Token);
  EXPECT_FALSE(sold.side);

  // A token account created for the wallet makes it a buy even with a pre-balance.
  json created = {{"programId", SI::associatedTokenProgram}, {"parsed", {{"type", "create"}, {"info", {{"wallet", W}, {"mint", Token}}}}}};
  EXPECT_EQ(SI::read(tx({created}, {}, held), W, Network::solana()).side, OrderIntent::Side::buy);

  json two{{"postTokenBalances", {balance(W, Token, "1"), balance(W, Other, "1")}}};
  auto none = SI::read(tx({}, {}, two), W, Network::solana());
  // Two tokens qualify, so neither is picked.
  EXPECT_FALSE(none.token);
  EXPECT_FALSE(none.side);

  // Nothing readable at all never throws.
  for (const json& odd : {json(nullptr), json::array(), json{{"meta", "x"}, {"transaction", 5}},
                          json{{"transaction", {{"message", {{"instructions", {1, "x", nullptr}}}}}}}}) {
    EXPECT_EQ(SI::read(odd, W, Network::solana()), OrderIntent{});
    EXPECT_FALSE(SI::instructionError(odd));
  }
}

TEST(SolanaIntent, RequestsCompareStablecoinsNormalised) {
  // The quote mint is padded with spaces. readRequest still knows it as USDC, while read does not
  // accept the padded text and gives no token.
  json pool = ix(SI::poolProgram, data("66063d1201daebea", 100, 50), {"p", "u", "g", Token, " " + USDC + " "});
  EXPECT_EQ(SI::readRequest(tx({pool}), W, Network::solana()).token, Token);
  EXPECT_FALSE(SI::read(tx({pool}), W, Network::solana()).token);
}

TEST(SolanaIntent, FailureOnAPriceLimit) {
  // Puts the program under test at position 2, the index most errors below point to. The answer
  // has three states: true for a price limit, false for another failure, empty when there was no
  // error.
  auto failed = [](json err, std::string_view program = SI::jupiterProgram) {
    json t = tx({ix(ComputeBudget, "3", {}), ix(ComputeBudget, "3", {}), ix(program, "3", {})});
    t["meta"]["err"] = std::move(err);
    return SI::instructionError(t);
  };
  EXPECT_EQ(failed({{"InstructionError", {2, {{"Custom", 6001}}}}}), true);
  // A code counts only together with its program: 6001 for Jupiter, 6042 for the curve.
  EXPECT_EQ(failed({{"InstructionError", {2, {{"Custom", 6001}}}}}, SI::curveProgram), false);
  EXPECT_EQ(failed({{"InstructionError", {2, {{"Custom", 6042}}}}}, SI::curveProgram), true);
  EXPECT_EQ(failed({{"InstructionError", {2, "InvalidAccountData"}}}), false);
  // Neither 7 nor -1 names one of the three instructions, so the code cannot be tied to a program.
  EXPECT_EQ(failed({{"InstructionError", {7, {{"Custom", 6001}}}}}), false);
  EXPECT_EQ(failed({{"InstructionError", {-1, {{"Custom", 6001}}}}}), false);
  EXPECT_EQ(failed("AccountInUse"), false);
  EXPECT_EQ(failed(nullptr), std::nullopt);
}

TEST(SolanaIntent, U64At) {
  std::vector<std::uint8_t> bytes{1, 0, 0, 0, 0, 0, 0, 0, 0xff};
  EXPECT_EQ(SI::u64At(bytes, 0), 1);
  // Read from offset 1, the 0xff is the highest of eight little-endian bytes. A start at 2 would
  // need a tenth byte, so the result is empty, as it is for a negative offset.
  EXPECT_EQ(SI::u64At(bytes, 1), 0xff00000000000000ULL * 1.0);
  EXPECT_FALSE(SI::u64At(bytes, 2));
  EXPECT_FALSE(SI::u64At(bytes, -1));
}

}  // namespace
}  // namespace qx
