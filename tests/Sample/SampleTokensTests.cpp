/*
 * Checks the small building blocks of the sample: token creation with its symbols and addresses,
 * the costs added to Solana movements, and the day and order in which trades close. The random
 * parts run on seeded generators, so a change in the number of draws shows up as well as a change
 * in the results. Two helpers prepare input for the costs test: one builds a movement with known
 * fields, the other finds a transaction id that does or does not lead to a tip.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation/Base58.h"
#include "Foundation/Stats.h"
#include "Sample/Sample.h"

namespace qx {
namespace {

constexpr std::string_view kTipAccount = "96gYZGLnJYVFmbjzopPSU6QiEV5fGqZNyN9nmNhvrZU5";
constexpr std::string_view kCurveProgram = "6EF8rrecthR5Dkzon8Nwu78hRvfCKubJ14M5uBEwF6P";
constexpr std::string_view kSwapProgram = "pAMMBay6oceH9fJKBRHGP5D4bD4sWpmSwMn52FMfXEA";

TEST(SampleTokens, SymbolsCountPerNetworkAndNumberTheLaps) {
  std::vector<Sample::Token> tokens;
  SplitMix64 generator(1);
  std::vector<std::string> base;
  std::vector<std::string> solana;
  // The 102 Solana tokens run one past the 101 names, so the last shows the first repeat. The 25
  // Base tokens pass through 12 names twice and begin a third lap: index 12 is BUOY2 and index 24
  // is BUOY3.
  for (int i = 0; i < 102; ++i) {
    // Interleaved: each network counts only its own tokens.
    if (i < 25) base.push_back(tokens[Sample::newToken(Network::base(), tokens, generator)].symbol);
    solana.push_back(tokens[Sample::newToken(Network::solana(), tokens, generator)].symbol);
  }
  EXPECT_EQ(base[0], "BUOY");
  EXPECT_EQ(base[11], "CLAMBAKE");
  EXPECT_EQ(base[12], "BUOY2");
  EXPECT_EQ(base[13], "KELP2");
  EXPECT_EQ(base[24], "BUOY3");
  EXPECT_EQ(solana[0], "GLORP");
  EXPECT_EQ(solana[100], "ZIPPY");
  EXPECT_EQ(solana[101], "GLORP2");

  for (const auto& token : tokens) {
    ASSERT_TRUE(token.trades.empty());
    if (token.network == Network::base()) {
      ASSERT_EQ(token.address.size(), 42u);
      EXPECT_EQ(token.address.find_first_not_of("0123456789abcdef", 2), std::string::npos) << token.address;
    } else {
      const auto bytes = base58Decode(token.address);
      ASSERT_TRUE(bytes);
      EXPECT_EQ(bytes->size(), 32u);
    }
  }
  // One draw per address byte: 20 on Base, 32 on Solana.
  SplitMix64 counted(1);
  std::vector<Sample::Token> two;
  Sample::newToken(Network::base(), two, counted);
  Sample::newToken(Network::solana(), two, counted);
  SplitMix64 expected(1);
  // 20 + 32 draws. Equal generator states prove that symbols take no draw; an extra draw in
  // newToken would shift whatever is drawn after it.
  for (int i = 0; i < 52; ++i) expected.next();
  EXPECT_EQ(counted, expected);
}

Movement movementWithID(const Network& network, const std::string& txID) {
  Movement movement;
  movement.network = network;
  movement.txID = txID;
  movement.time = 1'700'000'000;
  movement.wallet = std::string(Sample::walletAddress(network));
  movement.initiated = true;
  // The fee stands for the whole amount paid, from which solanaCosts splits off a tip. There is no
  // native delta here, so the one found afterwards comes from the costs alone.
  movement.fee = 0.001;
  movement.deltas = {{"Tok", 5}};
  movement.symbols = {{"Tok", "TOK"}};
  movement.peersRead = true;
  movement.block = 7;
  return movement;
}

/// An id whose hash modulo 5 is within or outside {0, 1}, as asked.
std::string idWithTip(bool tipped) {
  // The loop has no bound and ends at the first id whose hash fits; about two ids in five are
  // tipped.
  for (int i = 0;; ++i) {
    const std::string id = "tx" + std::to_string(i);
    if ((Stats::seed(id) % 5 <= 1) == tipped) return id;
  }
}

TEST(SampleTokens, SolanaCostsDressOnlySolanaMovements) {
  const Movement base = movementWithID(Network::base(), "0xabc");
  EXPECT_EQ(Sample::solanaCosts(base, true, true), base);

  struct Case {
    bool tipped;
    bool opening;
    bool onCurve;
  };
  for (const Case c : {Case{true, true, true}, Case{true, false, false}, Case{false, true, false},
                       Case{false, false, true}}) {
    SCOPED_TRACE(testing::Message() << "tipped " << c.tipped << " opening " << c.opening << " onCurve " << c.onCurve);
    const Movement before = movementWithID(Network::solana(), idWithTip(c.tipped));
    const Movement after = Sample::solanaCosts(before, c.opening, c.onCurve);
    // The tip is 40% of what exceeds the base fee: 0.4 × 0.000995 = 0.000398. The fee then falls
    // to 0.000602, of which 0.000597 is priority.
    const double tip = c.tipped ? 0.4 * (0.001 - 0.000005) : 0;
    // Rent leaves the wallet on opening and comes back otherwise. A tipped opening therefore moves
    // the coin by -0.00203928 - 0.000398 = -0.00243728.
    const double rent = c.opening ? -0.00203928 : 0.00203928;

    EXPECT_EQ(after.txID, before.txID);
    EXPECT_EQ(after.time, before.time);
    EXPECT_EQ(after.symbols, before.symbols);
    EXPECT_DOUBLE_EQ(after.fee, 0.001 - tip);
    ASSERT_EQ(after.deltas.size(), 2u);
    EXPECT_DOUBLE_EQ(after.deltas.at("native"), rent - tip);  // added with 0 first
    EXPECT_EQ(after.deltas.at("Tok"), 5);
    EXPECT_FALSE(after.peersRead);
    EXPECT_FALSE(after.block);
    EXPECT_EQ(after.programs, std::vector<std::string>{std::string(c.onCurve ? kCurveProgram : kSwapProgram)});
    ASSERT_TRUE(after.costs);
    EXPECT_EQ(after.costs->base, 0.000005);
    EXPECT_DOUBLE_EQ(after.costs->priority, after.fee - 0.000005);
    EXPECT_EQ(after.costs->rentPaid, c.opening ? 0.00203928 : 0);
    EXPECT_EQ(after.costs->rentRefunded, c.opening ? 0 : 0.00203928);
    if (c.tipped) {
      ASSERT_EQ(after.costs->paidTo.size(), 1u);
      EXPECT_DOUBLE_EQ(after.costs->paidTo.at(std::string(kTipAccount)), tip);
    } else {
      EXPECT_TRUE(after.costs->paidTo.empty());
    }
  }
}

TEST(SampleTokens, CloseDaysAndTheOrderByClose) {
  const Calendar berlin("Europe/Berlin");
  Sample::Trade late;
  late.open = 1'743'289'200 - 1'800;  // 23:30 the evening before a Berlin spring-forward day
  // The hour carries the close to 00:30 on the next Berlin day, so the expected value is that
  // day's midnight, not the opening day's.
  late.hold = 3'600;
  EXPECT_EQ(Sample::closeDay(late, berlin), 1'743'289'200);

  std::vector<Sample::Trade> trades(4);
  const double opens[] = {100, 0, 50, 10};
  const double holds[] = {10, 110, 60, 30};
  for (std::size_t i = 0; i < trades.size(); ++i) {
    trades[i].open = opens[i];
    trades[i].hold = holds[i];
    trades[i].usd = static_cast<double>(i);  // tells them apart
  }
  Sample::byClose(trades);  // closes 110, 110, 110, 40: the three equal ones keep their order
  std::vector<double> order;
  for (const auto& trade : trades) order.push_back(trade.usd);
  EXPECT_EQ(order, (std::vector<double>{3, 0, 1, 2}));
}

}  // namespace
}  // namespace qx
