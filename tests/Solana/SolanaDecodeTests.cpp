/*
 * Feeds hand-built transactions to SolanaSource::movement and checks the record that comes out:
 * net amounts per asset, counterparties, programs and costs. A test adds keys with their lamports
 * before and after, then token balances that refer to keys by index, then instructions; decode
 * passes the JSON on and reads it from the side of one wallet. Native amounts go in as lamports
 * and come out as SOL, at 1e9 to one. No network is used.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Solana/SolanaSource.h"
#include "SolanaTxBuilder.h"

namespace qx {
namespace {

using test::address;
using test::TxBuilder;

const std::string W = address(1);
const std::string R = address(2);
const std::string O = address(3);
// Addresses made with false are not ordinary wallets. The decoder treats payments to them
// differently: they are not listed as unnamed.
const std::string Pool = address(4, false);
const std::string Mint = address(5, false);
const std::string TokenAcct = address(6, false);
const std::string PoolTokenAcct = address(7, false);

// Gives nothing when the frame of the transaction cannot be read. The wallet need not be among the
// keys.
std::optional<Movement> decode(const TxBuilder& tx, const std::string& wallet = W) {
  return SolanaSource::movement(wallet, Network::solana(), "SIG", tx.json());
}

TEST(SolanaDecode, PlainTransferFromTheFeePayer) {
  TxBuilder tx(1700000000, 5000);
  // The balance falls by 1,000,005,000 lamports, the payment plus the fee.
  tx.key(W, 2e9, 2e9 - 1e9 - 5000, true);
  tx.key(R, 0, 1e9);
  tx.transfer(W, R, 1e9);
  auto m = decode(tx);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->txID, "SIG");
  EXPECT_EQ(m->time, 1700000000);
  EXPECT_TRUE(m->initiated);
  EXPECT_DOUBLE_EQ(m->fee, 0.000005);
  ASSERT_EQ(m->deltas.size(), 1u);
  // The fee is reported on its own and taken out of the delta: -1.000005 + 0.000005 = -1. Counting
  // it in both places would charge it twice.
  EXPECT_NEAR(m->deltas.at("native"), -1, 1e-12);
  EXPECT_EQ(m->sentTo, (std::map<std::string, std::string>{{"native", R}}));
  EXPECT_FALSE(m->receivedFrom);
  EXPECT_EQ(m->peersRead, true);
  EXPECT_FALSE(m->programs);  // the system program names nothing
  ASSERT_TRUE(m->costs);
  EXPECT_DOUBLE_EQ(m->costs->base, 0.000005);
  EXPECT_DOUBLE_EQ(m->costs->priority, 0);
  EXPECT_EQ(m->costs->rentPaid + m->costs->rentOther + m->costs->rentRefunded, 0);
  // The main recipient of a plain send is listed here as well as in sentTo.
  EXPECT_EQ(m->costs->unnamed, (std::map<std::string, double>{{R, 1}}));
  EXPECT_TRUE(m->costs->paidTo.empty());  // a plain send is no trade
}

// Builds a swap in which W buys 100 tokens for 1 SOL, tips 0.01 SOL and pays O a chosen amount.
// That amount decides whether O counts as a cost of the trade.
TxBuilder swapWithPayment(double paymentLamports) {
  TxBuilder tx(1700000100, 1'000'000);
  // Everything W sends except the network fee. With a payment of 2e6 this is 1,012,000,000
  // lamports, and the fee of 1,000,000 comes off separately in the balance.
  double spent = 1e9 + 1e7 + paymentLamports;
  int w = tx.key(W, 5e9, 5e9 - spent - 1'000'000, true);
  tx.key(Pool, 80e9, 81e9);
  tx.key(test::kJitoTip, 1e12, 1e12 + 1e7);
  tx.key(O, 0, paymentLamports);
  int mine = tx.key(TokenAcct, 2039280, 2039280);
  int pools = tx.key(PoolTokenAcct, 2039280, 2039280);
  (void)w;
  // W goes from 50 to 150 while the pool's account loses the same 100, which is what makes Pool
  // the source of the tokens.
  tx.token(mine, Mint, W, 50, 150).token(pools, Mint, Pool, 1e6, 1e6 - 100);
  tx.signatures(2);
  tx.call(test::kPumpSwap);
  tx.transfer(W, Pool, 1e9, true);
  tx.transfer(W, test::kJitoTip, 1e7);
  tx.transfer(W, O, paymentLamports);
  return tx;
}

TEST(SolanaDecode, SwapWithATipAndASmallPayment) {
  auto m = decode(swapWithPayment(2e6));
  ASSERT_TRUE(m && m->costs);
  // The tip and the payment are part of the amount, 1 + 0.01 + 0.002, but the network fee is not.
  EXPECT_NEAR(m->deltas.at("native"), -1.012, 1e-12);
  EXPECT_NEAR(m->deltas.at(Mint), 100, 1e-9);
  EXPECT_EQ(m->receivedFrom, (std::map<std::string, std::string>{{Mint, Pool}}));
  // Pool is named although three accounts received SOL, because it took 1 of the 1.012.
  EXPECT_EQ(m->sentTo, (std::map<std::string, std::string>{{"native", Pool}}));
  EXPECT_EQ(m->programs, std::vector<std::string>{test::kPumpSwap});
  // Two signatures: base 10,000 lamports, the rest of the 1,000,000 is priority.
  EXPECT_DOUBLE_EQ(m->costs->base, 0.00001);
  EXPECT_DOUBLE_EQ(m->costs->priority, 0.00099);
  // The pool's vault is no ordinary wallet: it is neither paid nor unnamed.
  EXPECT_EQ(m->costs->unnamed, (std::map<std::string, double>{{O, 0.002}}));
  ASSERT_EQ(m->costs->paidTo.size(), 2u);
  EXPECT_DOUBLE_EQ(m->costs->paidTo.at(test::kJitoTip), 0.01);
  // A small payment beside a trade is added to paidTo and also stays in unnamed, so the two maps
  // overlap and must not be summed together.
  EXPECT_DOUBLE_EQ(m->costs->paidTo.at(O), 0.002);
}

TEST(SolanaDecode, LargePaymentBesideASwapStaysUnnamed) {
  auto m = decode(swapWithPayment(3e8));
  ASSERT_TRUE(m && m->costs);
  // 0.3 SOL beside a swap of 1 SOL is too large to pass for a fee, so it stays out of paidTo and
  // only the tip is left there.
  EXPECT_EQ(m->costs->unnamed, (std::map<std::string, double>{{O, 0.3}}));
  EXPECT_EQ(m->costs->paidTo, (std::map<std::string, double>{{test::kJitoTip, 0.01}}));
}

TEST(SolanaDecode, KeptWalletAnswersFollowTheAddress) {
  // Whether a payee is an ordinary wallet is kept between decodes; asked again, in turns,
  // each address keeps its own answer.
  const std::string vault = address(9, false);
  auto payTo = [](const std::string& payee) {
    TxBuilder tx(1700000300, 5000);
    tx.key(W, 2e9, 2e9 - 1e8 - 5000, true);
    tx.key(payee, 0, 1e8);
    tx.transfer(W, payee, 1e8);
    return tx;
  };
  // The second round asks for addresses already answered. Switching between the two would expose
  // an answer kept without its address.
  for (int round = 0; round < 2; ++round) {
    auto toWallet = decode(payTo(R));
    ASSERT_TRUE(toWallet && toWallet->costs);
    EXPECT_EQ(toWallet->costs->unnamed, (std::map<std::string, double>{{R, 0.1}})) << round;
    auto toVault = decode(payTo(vault));
    ASSERT_TRUE(toVault && toVault->costs);
    // With no ordinary wallet among the payees the map is absent, not empty.
    EXPECT_EQ(toVault->costs->unnamed, std::nullopt) << round;
  }
}

TEST(SolanaDecode, FailedTransactionKeepsFeeAndProgramsOnly) {
  TxBuilder tx = swapWithPayment(2e6);
  // The balances in the built transaction still show the swap, so the empty deltas below come from
  // the error mark alone. The fee is charged even on failure: 1,000,000 lamports, or 0.001 SOL.
  tx.failed();
  auto m = decode(tx);
  ASSERT_TRUE(m);
  EXPECT_TRUE(m->deltas.empty());
  EXPECT_FALSE(m->costs);
  EXPECT_FALSE(m->sentTo);
  EXPECT_FALSE(m->receivedFrom);
  EXPECT_DOUBLE_EQ(m->fee, 0.001);
  EXPECT_EQ(m->programs, std::vector<std::string>{test::kPumpSwap});

  // "err": null is a success.
  TxBuilder ok = swapWithPayment(2e6);
  ok.json()["meta"]["err"] = nullptr;
  EXPECT_FALSE(decode(ok)->deltas.empty());
}

TEST(SolanaDecode, UnwrapCountsOnlyTheRentAsRefunded) {
  const std::string wrapped = address(8, false);
  TxBuilder tx(1700000200, 5000);
  // W receives the 0.5 SOL that was wrapped and the 2,039,280 lamports of rent, less the fee.
  tx.key(W, 1e9, 1e9 + 5e8 + 2039280 - 5000, true);
  int account = tx.key(wrapped, 5e8 + 2039280, 0);
  tx.token(account, test::kWrappedSOL, W, 0.5, std::nullopt);
  tx.closeAccount(wrapped, W, W);
  auto m = decode(tx);
  ASSERT_TRUE(m && m->costs);
  // Wrapped SOL counts as native, so losing 0.5 wrapped and gaining 0.5 in lamports cancel out.
  // What is left is the rent, and there is no separate entry for the wrapped mint.
  EXPECT_NEAR(m->deltas.at("native"), 0.00203928, 1e-12);
  EXPECT_EQ(m->deltas.size(), 1u);
  EXPECT_NEAR(m->costs->rentRefunded, 0.00203928, 1e-12);
}

TEST(SolanaDecode, RentOfCreatedAndClosedAccounts) {
  const std::string temp = address(9, false);
  const std::string other = address(10);
  const std::string othersAccount = address(11, false);
  TxBuilder tx;
  // Pays rent for two accounts, W's own and one owned by another wallet. The temporary account
  // gives its rent back, so it leaves no trace in this balance.
  tx.key(W, 1e9, 1e9 - 2 * 2039280 - 5000, true);
  int t = tx.key(temp, 0, 0);
  int mine = tx.key(TokenAcct, 0, 2039280);
  int theirs = tx.key(othersAccount, 0, 2039280);
  tx.token(t, test::kWrappedSOL, W, std::nullopt, std::nullopt);
  tx.token(mine, Mint, W, std::nullopt, 0).token(theirs, Mint, other, std::nullopt, 0);
  // Created and closed within the transaction: no rent anywhere.
  tx.createAccount(W, temp, 2039280).closeAccount(temp, W, W);
  tx.createAccount(W, TokenAcct, 2039280).createAccount(W, othersAccount, 2039280);
  auto m = decode(tx);
  ASSERT_TRUE(m && m->costs);
  EXPECT_NEAR(m->costs->rentPaid, 0.00203928, 1e-12);
  // The owner of the new token account decides the field: 0.00203928 for W's own goes to rentPaid
  // and the same amount for the other's goes here.
  EXPECT_NEAR(m->costs->rentOther, 0.00203928, 1e-12);
  EXPECT_EQ(m->costs->rentRefunded, 0);
}

TEST(SolanaDecode, AnUnreadableAccountKeyKeepsItsPlaceAndMatchesNothing) {
  TxBuilder tx;
  tx.key(W, 1e9, 1e9 + 2039280 - 5000, true);
  // Takes index 1, so TokenAcct gets index 2. Token balances point to keys by index; dropping the
  // unreadable key would shift TokenAcct to 1 and break that link.
  int blank = tx.key("", 3e6, 0);
  tx.json()["transaction"]["message"]["accountKeys"][blank].erase("pubkey");
  int account = tx.key(TokenAcct, 2039280, 0);
  tx.token(account, Mint, W, 0, std::nullopt);
  tx.closeAccount(TokenAcct, W, W);
  // An instruction naming an empty account must not find the unreadable key.
  tx.closeAccount("", W, W);
  auto m = decode(tx);
  ASSERT_TRUE(m && m->costs);
  // Had the empty name matched the blank key, its 3,000,000 lamports would be counted too and the
  // refund would be 0.00503928.
  EXPECT_NEAR(m->costs->rentRefunded, 0.00203928, 1e-12);
}

TEST(SolanaDecode, SignerThatIsNotTheFeePayer) {
  TxBuilder tx(1700000000, 5000);
  tx.key(O, 1e9, 1e9 - 5000, true);
  // W signs as the second key. Signing is enough for initiated, but the fee belongs to the first
  // key, so fee, base and priority are zero for W.
  tx.key(W, 1e9, 0.5e9, true);
  tx.key(R, 0, 0.5e9);
  tx.transfer(W, R, 0.5e9);
  auto m = decode(tx);
  ASSERT_TRUE(m && m->costs);
  EXPECT_TRUE(m->initiated);
  EXPECT_EQ(m->fee, 0);
  EXPECT_EQ(m->costs->base, 0);
  EXPECT_EQ(m->costs->priority, 0);
  EXPECT_NEAR(m->deltas.at("native"), -0.5, 1e-12);
}

TEST(SolanaDecode, WalletAbsentFromTheKeysReceivesTokensByOwner) {
  const std::string sender = address(12);
  const std::string second = address(13);
  TxBuilder tx;
  tx.key(sender, 1e9, 1e9 - 5000, true);
  int a = tx.key(TokenAcct, 2039280, 2039280);
  int b = tx.key(PoolTokenAcct, 2039280, 2039280);
  int c = tx.key(address(14, false), 2039280, 2039280);
  // W is found only as the owner of a token account. It gains 5, while sender loses 3 and second
  // loses 2.
  tx.token(a, Mint, W, 0, 5).token(b, Mint, sender, 10, 7).token(c, Mint, second, 4, 2);
  auto m = decode(tx);
  ASSERT_TRUE(m);
  EXPECT_FALSE(m->initiated);
  EXPECT_EQ(m->fee, 0);
  EXPECT_EQ(m->deltas, (std::map<std::string, double>{{Mint, 5}}));
  // Two owners lost the token: no single counterparty, but both drew.
  EXPECT_FALSE(m->receivedFrom);
  EXPECT_EQ(m->drawnFrom, (std::map<std::string, std::map<std::string, double>>{{Mint, {{sender, 3}, {second, 2}}}}));
}

TEST(SolanaDecode, NativeOutflowWithoutADominantRecipient) {
  TxBuilder tx;
  tx.key(W, 2e9, 1e9 - 5000, true);
  tx.key(R, 0, 0.4e9);
  tx.key(O, 0, 0.3e9);
  tx.key(address(15), 0, 0.3e9);
  // The largest share is 0.4 of 1 SOL, which is not enough to name one recipient for the whole
  // amount.
  tx.transfer(W, R, 0.4e9).transfer(W, O, 0.3e9).transfer(W, address(15), 0.3e9);
  auto m = decode(tx);
  ASSERT_TRUE(m);
  EXPECT_FALSE(m->sentTo);
}

TEST(SolanaDecode, RoundingLeftoversAreDropped) {
  const std::string wrapped = address(16, false);
  TxBuilder tx;
  tx.key(W, 1e9, 6e9 - 5000, true);
  int a = tx.key(wrapped, 0, 0);
  // W loses 5.000000000001 wrapped and gains 5 in lamports. The difference of 1e-12 SOL is less
  // than one lamport, so it can only be rounding and must not show up as a delta.
  tx.token(a, test::kWrappedSOL, W, 5.000000000001, std::nullopt);
  auto m = decode(tx);
  ASSERT_TRUE(m);
  EXPECT_TRUE(m->deltas.empty());
}

TEST(SolanaDecode, UnreadableFramesGiveNothingAndWrongTypesNeverThrow) {
  TxBuilder base;
  base.key(W, 1e9, 1e9 - 5000, true);
  // Each change is made on a copy of the valid base, so the damage from one check does not carry
  // over to the next.
  auto without = [&](auto&& change) {
    TxBuilder tx = base;
    change(tx.json());
    return decode(tx);
  };
  EXPECT_FALSE(without([](nlohmann::json& j) { j.erase("blockTime"); }));
  EXPECT_FALSE(without([](nlohmann::json& j) { j["blockTime"] = "yesterday"; }));
  EXPECT_FALSE(without([](nlohmann::json& j) { j["meta"] = "none"; }));
  EXPECT_FALSE(without([](nlohmann::json& j) { j["transaction"]["message"]["accountKeys"] = 7; }));
  EXPECT_FALSE(SolanaSource::movement(W, Network::solana(), "S", nlohmann::json::array()));

  // Every member of the wrong kind only drops its own part.
  auto odd = without([](nlohmann::json& j) {
    j["meta"]["fee"] = "5000";
    // The balance after the transaction is still there. Taking the unreadable one before it as
    // zero would show a gain of almost 1 SOL, which the empty deltas below rule out.
    j["meta"]["preBalances"] = {"x"};
    // Covers an entry that is no object, an owner that is no text, and an index of -1, which must
    // not be used to look up a key.
    j["meta"]["preTokenBalances"] = {1, {{"owner", 3}}, {{"accountIndex", -1}, {"owner", "x"}, {"mint", 2}}};
    j["meta"]["innerInstructions"] = {{{"instructions", "none"}}, 5};
    j["transaction"]["message"]["instructions"] = {
        nullptr, {{"program", "system"}, {"parsed", {{"type", "transfer"}, {"info", {{"source", 1}}}}}}};
    j["transaction"]["message"]["accountKeys"].push_back("not an object");
    j["transaction"]["signatures"] = "one";
  });
  ASSERT_TRUE(odd);
  EXPECT_EQ(odd->fee, 0);
  EXPECT_TRUE(odd->deltas.empty());
}

TEST(SolanaDecode, PaymentRuleCountsSmallPaymentsOnlyBesideTrades) {
  struct Case {
    std::map<std::string, double> deltas;
    double rent;
    std::map<std::string, double> unnamed;
    bool merged;
  };
  const std::map<std::string, double> tip{{test::kJitoTip, 0.01}};
  // A payment is merged only if it is small and a trade took place. 0.05 passes even beside a swap
  // of about 0.1 SOL because of the floor, while 0.3 beside 1 SOL does not. With only native
  // moving there is no trade. In the last case M and N move in opposite directions, which is a
  // trade although little SOL is spent.
  const std::vector<Case> cases{
      {{{"native", -1.012}, {"M", 100}}, 0, {{"O", 0.002}}, true},
      {{{"native", -1.31}, {"M", 100}}, 0, {{"O", 0.3}}, false},
      {{{"native", -0.16}, {"M", 100}}, 0, {{"O", 0.05}}, true},   // at the 0.05 SOL floor
      {{{"native", -1.01}}, 0, {{"O", 1}}, false},                  // a plain send
      {{{"native", -0.012}, {"M", 100}, {"N", -5}}, 0, {{"O", 0.002}}, true},  // token for token
  };
  for (const auto& c : cases) {
    auto paid = SolanaSource::paidTo(tip, c.unnamed, c.deltas, c.rent);
    EXPECT_EQ(paid.contains("O"), c.merged) << c.unnamed.begin()->second;
    // The tip is kept unchanged whether or not the payment to O is merged.
    EXPECT_DOUBLE_EQ(paid.at(test::kJitoTip), 0.01);
  }
}

}  // namespace
}  // namespace qx
