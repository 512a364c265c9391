/*
 * Covers the choice of a route for sending an exit, the text shown for a failed Solana
 * transaction, the search for program addresses, and slippage floors. The first two tests run
 * tables of cases through one function each. The other two compare results with values worked out
 * separately in the test: a SHA-256 over the address parts, and products split so that they stay
 * within 128 bits.
 */
#include <gtest/gtest.h>

#include <openssl/sha.h>

#include "Vault/FirewallQuote.h"
#include "Vault/FirewallRoute.h"
#include "Vault/FirewallSolanaKeys.h"
#include "Vault/WideMath.h"

namespace qx {
namespace {
namespace route_helpers_tests {

TEST(FirewallRoute, ExitRoutes) {
  const std::string main = FirewallRoute::solanaMainGenesis;
  struct Case {
    VaultNetwork network;
    FirewallRoute route;
  };
  const std::vector<Case> cases{
      {{VaultNetwork::sepolia(), "https://sepolia.example"}, FirewallRoute::publicNode()},
      {{VaultNetwork::baseSepolia(), "http://127.0.0.1:8545"}, FirewallRoute::publicNode()},
      {{VaultNetwork::solanaDevnet(), "https://api.devnet.example"}, FirewallRoute::publicNode()},
      {{VaultNetwork::EVM{31337}, "http://localhost:8545"}, FirewallRoute::publicNode()},
      {{VaultNetwork::Solana{"4uhcVJyU9pJkvQyS88uRDiswHXSCkY3zQawwpjk2NsNY"}, "http://127.0.0.1:8899"},
       FirewallRoute::publicNode()},
      {{VaultNetwork::EVM{1}, "http://127.0.0.1:8545"}, FirewallRoute::flashbots(FirewallRoute::privateEndpoint)},
      {{VaultNetwork::Solana{main}, "http://127.0.0.1:8899"}, FirewallRoute::jito(FirewallRoute::jitoEndpoint, 100000)},
  };
  for (const Case& c : cases) EXPECT_EQ(FirewallRoute::exit(c.network), c.route) << c.network.name();
  // Equality covers the arguments as well as the kind of route, so a different second argument is
  // enough to make two jito routes unequal.
  EXPECT_NE(FirewallRoute::jito("https://engine", 1), FirewallRoute::jito("https://engine", 2));
  EXPECT_NE(FirewallRoute::publicNode(), FirewallRoute::flashbots(""));
  EXPECT_EQ(FirewallRoute::publicNode(), FirewallRoute::publicNode());
}

TEST(FirewallRoute, SolanaFailureTexts) {
  const SolanaKey vault = FirewallSolana::builtInProgram();
  const SolanaKey token = SolanaKey::token();
  // The pair is the index of the failed instruction, 2, and its error. Custom codes count from
  // 6000, so 6003 is entry 3 of the error names, "Expired".
  const nlohmann::json expired = {{"InstructionError", {2, {{"Custom", 6003}}}}};
  const std::vector<std::string> anchorLog{
      "Program log: AnchorError occurred. Error Code: TooSoon. Error Number: 6014. Error Message: Too soon."};
  // The last line has the marker but no name after it. The search ends there, without going back
  // to TooSoon, and the custom code is used instead.
  const std::vector<std::string> anchorWithout{"Program log: AnchorError occurred. Error Code: TooSoon.",
                                               "Program log: Error Code: ."};
  const std::vector<std::string> fourLines{"Program 7s2q invoke [1]", "Program log: Instruction: Buy",
                                           "Program log: the pool moved", "Program 7s2q failed: custom program error: 0x1"};

  struct Case {
    const char* name;
    nlohmann::json error;
    std::vector<std::string> logs;
    std::vector<SolanaKey> programs;
    FirewallFailure failure;
  };
  // The name in an Anchor log line comes first. Next comes the custom code, which is read as a
  // name if the program at the failed index is this vault's own. Failing both, the log lines are
  // joined, and with no lines to show the error itself is given as JSON. Invoke and "Instruction:"
  // lines are dropped before the last three are taken, which is why "one" is missing from the
  // final case.
  const std::vector<Case> cases{
      {"anchor name", expired, anchorLog, {token, token, vault}, FirewallFailure::refused("TooSoon")},
      {"the last anchor line names nothing: no earlier line is searched", expired, anchorWithout, {token, token, vault},
       FirewallFailure::refused("Expired")},
      {"the vault program's custom code", expired, {}, {token, token, vault}, FirewallFailure::refused("Expired")},
      {"a token program's custom code", expired, {}, {token, token, token},
       FirewallFailure::failed(R"({"InstructionError":[2,{"Custom":6003}]})")},
      {"another deployment of the vault program is not this vault's", expired, {}, {token, token, SolanaKey::system()},
       FirewallFailure::failed(R"({"InstructionError":[2,{"Custom":6003}]})")},
      {"an index past the end", expired, fourLines, {vault},
       FirewallFailure::failed("the pool moved / Program 7s2q failed: custom program error: 0x1")},
      {"code 6026 is the EVM side's alone", {{"InstructionError", {0, {{"Custom", 6026}}}}}, {"Program x failed"}, {vault},
       FirewallFailure::failed("Program x failed")},
      {"no logs, no instruction error", "BlockhashNotFound", {}, {vault}, FirewallFailure::failed(R"("BlockhashNotFound")")},
      {"the last two log lines", nullptr,
       {"Program log: one", "Program log: two", "Program log: Instruction: Exit", "Program log: three", "done"}, {},
       FirewallFailure::failed("two / three / done")},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FirewallRoute::solanaFailureText(c.error, c.logs, c.programs, vault), c.failure) << c.name;
  // The 27 names cover codes 6000 to 6026, and a name's position is its code less 6000. An
  // insertion in the middle would shift the later names, which the check of entry 14 against 6014
  // guards.
  EXPECT_EQ(firewallErrorNames().size(), 27u);
  EXPECT_EQ(firewallErrorNames()[14], "TooSoon");
}

TEST(SolanaVaultHelpers, ProgramAddressWithBump) {
  // Seeds whose bump 255 lies on the curve: the search goes on to the first one off it.
  const SolanaKey program = FirewallSolana::builtInProgram();
  // Works out the address for one bump by hand: SHA-256 over the seed, the bump byte, the program
  // and the marker, in that order.
  auto digestAt = [&](const std::vector<std::uint8_t>& seed, int bump) {
    std::vector<std::uint8_t> input = seed;
    input.push_back(static_cast<std::uint8_t>(bump));
    input.insert(input.end(), program.bytes.begin(), program.bytes.end());
    const std::string marker = "ProgramDerivedAddress";
    input.insert(input.end(), marker.begin(), marker.end());
    std::array<std::uint8_t, 32> out{};
    SHA256(input.data(), input.size(), out.data());
    return out;
  };
  int found = 0;
  // Stops after two seeds whose bump is below 255. About half of all digests lie on the curve, so
  // 64 seeds are ample.
  for (std::uint8_t first = 0; first < 64 && found < 2; ++first) {
    std::vector<std::uint8_t> seed{first, 0x51};
    auto [key, bump] = FirewallSolana::findProgramAddress({seed}, program);
    EXPECT_EQ(key, SolanaKey::pda({seed}, program));
    EXPECT_EQ(key.bytes, digestAt(seed, bump));
    EXPECT_FALSE(SolanaKey::isOnCurve(key.bytes));
    // The bump must be the highest one that is off the curve, so each one above it has to be on
    // it. With a bump of 255 this loop checks nothing, hence the count of seeds that went lower.
    for (int higher = 255; higher > bump; --higher) EXPECT_TRUE(SolanaKey::isOnCurve(digestAt(seed, higher)));
    if (bump < 255) ++found;
  }
  EXPECT_GE(found, 1) << "no seed with bump 255 on the curve among those tried";
}

TEST(SolanaVaultHelpers, SlippageFloors) {
  // 50 basis points off 1000 leaves 1000 × 9950 / 10000 = 995. A slippage of 10000 or more gives
  // 0; the subtraction must not wrap around for 20000.
  EXPECT_EQ(FirewallQuote::floor(std::uint64_t{1000}, 50), 995u);
  EXPECT_EQ(FirewallQuote::floor(std::uint64_t{1000}, 10000), 0u);
  EXPECT_EQ(FirewallQuote::floor(std::uint64_t{1000}, 20000), 0u);
  const std::uint64_t most = ~std::uint64_t{0};
  // The product passes 64 bits, so the expected value is worked out in 128.
  EXPECT_EQ(FirewallQuote::floor(most, 1), static_cast<std::uint64_t>(UInt128{most} * 9999 / 10000));
  // The 128-bit form stays exact where the product passes 2^128.
  EXPECT_EQ(FirewallQuote::floor(kUInt128Max, 1), kUInt128Max / 10000 * 9999 + (kUInt128Max % 10000) * 9999 / 10000);
  EXPECT_EQ(FirewallQuote::floor(UInt128{1000}, 50), UInt128{995});
  EXPECT_EQ(FirewallQuote::floor(kUInt128Max, 0), kUInt128Max);
  EXPECT_EQ(WideMath::mulDiv(kUInt128Max, 3, 2), kUInt128Max);  // a quotient past 128 bits saturates
}

}  // namespace route_helpers_tests
}  // namespace
}  // namespace qx
