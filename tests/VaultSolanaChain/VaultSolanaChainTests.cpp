#include <gtest/gtest.h>
#include <openssl/rand.h>

#include <fstream>
#include <iostream>
#include <regex>

#include "FirewallKeys.h"
#include "Foundation/Hex.h"
#include "Foundation/Keychain.h"
#include "Platform/SecretStoreMemory.h"
#include "Unwind/Unwind.h"
#include "Vault/FirewallBooks.h"
#include "Vault/FirewallPolicy.h"
#include "Vault/AccountReader.h"
#include "Vault/FirewallQuote.h"
#include "VaultSolana/FirewallSolana.h"
#include "VaultSolana/FirewallSolanaClient.h"
#include "VaultSolana/FirewallSolanaDeploy.h"
#include "VaultSolanaChain/SolanaNode.h"
#include "VaultSolanaChain/VaultSolanaChainFixture.h"
#include "support/FakeSolanaNode.h"
#include "support/Fakes.h"
#include "support/VaultToolDesk.h"

#ifndef QX_CLI_PROGRAM
#error "QX_CLI_PROGRAM names the vault tool the suite runs; the build sets it"
#endif

namespace qx {
namespace {
namespace vault_solana_chain_tests {

using namespace test;
using namespace test::vault_solana_chain;

TEST_F(VaultSolanaChain, CreatesTradesOnEachVenueAndExits) {
  node().startNextDay();
  const auto limits = limitsOf(3 * kSol, 20 * kSol, 20, 0, 10, 1500);
  const FirewallSolanaClient client = makeVault(limits);
  const auto landed = node().landed();
  ASSERT_GE(landed.size(), 3U);
  const auto createUnits = node().unitsOf(landed[landed.size() - 3], program());

  // The state the client reads back is what the owner made.
  auto state = client.state();
  EXPECT_EQ(state.owner, owner_->key().description());
  EXPECT_EQ(state.keeper, keeper_->key().description());
  const auto compressed = cosigner_->compressed();
  EXPECT_EQ(state.cosigner, Bytes(compressed.begin(), compressed.end()));
  EXPECT_EQ(state.limits, limits);
  EXPECT_EQ(state.delay, kDelay);
  EXPECT_EQ(state.cash, 20 * kSol);
  EXPECT_TRUE(state.pending.empty());
  EXPECT_GT(node().lamports(keeper_->key()), 0U);  // the float, less the table's rent and the fees
  ASSERT_TRUE(client.vault.table.has_value());
  // The size whose rent the vault tool asks the owner for.
  EXPECT_EQ(client.accountInfo(client.vaultKey())->data.size(), FirewallSolana::vaultSize);

  // One buy and one exit on each venue, each market found the way the trader's buy finds it.
  const std::vector<FirewallSolanaClient::Market> found{client.market(markets().curveMint),
                                                        client.market(markets().swapMint),
                                                        client.market(markets().cpmmMint, markets().cpmmPool)};
  EXPECT_EQ(found[0].venue, Attestation::Venue::pumpCurve);
  EXPECT_EQ(found[1].venue, Attestation::Venue::pumpSwap);
  EXPECT_EQ(found[2].venue, Attestation::Venue::raydiumCpmm);
  std::string units;
  for (const auto& market : found) {
    SCOPED_TRACE(static_cast<int>(market.venue));
    const std::uint64_t quoted = client.quoteBuy(market, kSol);
    const std::uint64_t cashBefore = client.state().cash;
    const auto bought = buy(client, market, kSol);
    EXPECT_GE(bought.got, FirewallQuote::floor(quoted, 500));
    EXPECT_EQ(client.held(market), bought.got);
    units += "; venue " + std::to_string(rawValue(market.venue)) + ": buy " +
             std::to_string(node().unitsOf(bought.signature, program()));
    state = client.state();
    EXPECT_LE(cashBefore - state.cash, kSol);
    EXPECT_EQ(state.boughtPools.at(market.mint.description()), market.pool.description());

    const std::uint64_t proceeds = client.quoteSell(market, bought.got);
    const auto sold = client.exit(*keeper_, market, std::nullopt, FirewallQuote::floor(proceeds, 500), FirewallRoute::publicNode());
    EXPECT_GE(sold.got, FirewallQuote::floor(proceeds, 500));
    EXPECT_EQ(client.held(market), 0U);
    // The emptied token account is closed, its rent back in the vault rather than the purse.
    EXPECT_FALSE(client.accountInfo(SolanaKey::ata(client.purse(), market.mint, market.tokenProgram)).has_value());
    EXPECT_EQ(node().lamports(client.purse()), 0U);
    // The keeper's exit is the transaction after its mark of the market.
    const auto trail = node().landed();
    ASSERT_EQ(trail.back(), sold.signature);
    units += ", mark " + std::to_string(node().unitsOf(trail[trail.size() - 2], program())) + ", exit " +
             std::to_string(node().unitsOf(sold.signature, program()));
    EXPECT_EQ(client.state().boughtPools.count(market.mint.description()), 0U);
  }
  state = client.state();
  EXPECT_EQ(state.buysToday, 3U);
  EXPECT_EQ(state.openCount, 0);

  std::ifstream built(SolanaNode::sourceRoot() / "OnChain" / "SolanaVault" / "QuarvenixVault.so", std::ios::binary | std::ios::ate);
  std::cout << "vault program " << built.tellg() << " bytes; compute units: create " << createUnits << units << "\n";
}

TEST_F(VaultSolanaChain, TightensAtOnceAndLoosensOnlyAfterTheDelay) {
  const FirewallSolanaClient client = makeVault(limitsOf(3 * kSol, 20 * kSol, 20, 0, 10, 1500), 2 * kSol);
  const auto tighter = limitsOf(2 * kSol, 10 * kSol, 10, 60, 5, 1000);
  client.tighten(tighter, *keeper_);
  EXPECT_EQ(client.state().limits, tighter);
  EXPECT_EQ(refusalOf([&] { client.tighten(limitsOf(3 * kSol, 10 * kSol, 10, 60, 5, 1000), *keeper_); }), "NotTighter");

  // A looser policy waits the delay, comes due, and lapses two days after.
  const auto looser = limitsOf(4 * kSol, 40 * kSol, 20, 0, 10, 1500);
  client.queue(FirewallSolana::Change{FirewallSolana::Change::Policy{policy("the next book"), looser}}, *keeper_);
  auto pending = client.state().pending;
  ASSERT_EQ(pending.size(), 1U);
  EXPECT_EQ(pending[0].kind, FirewallKind::policy);
  EXPECT_FALSE(pending[0].byOwner);
  EXPECT_EQ(refusalOf([&] { client.execute(FirewallKind::policy, *keeper_, std::nullopt); }), "TooEarly");
  node().advance(kDelay + 1);
  client.execute(FirewallKind::policy, *keeper_, std::nullopt);
  auto state = client.state();
  EXPECT_EQ(state.limits, looser);
  const auto next = policy("the next book");
  EXPECT_EQ(state.policyHash, Bytes(next.begin(), next.end()));
  EXPECT_TRUE(state.pending.empty());
  EXPECT_EQ(refusalOf([&] { client.execute(FirewallKind::policy, *keeper_, std::nullopt); }), "NothingQueued");

  client.queue(FirewallSolana::Change{FirewallSolana::Change::Policy{policy(), looser}}, *keeper_);
  node().advance(kDelay + 172800 + 2);
  EXPECT_EQ(refusalOf([&] { client.execute(FirewallKind::policy, *keeper_, std::nullopt); }), "TooLate");
  // An owner's change holds the keeper's queue until it lapses, and no longer.
  client.queue(FirewallSolana::Change{FirewallSolana::Change::Policy{policy("the owner's book"), looser}}, *owner_);
  EXPECT_EQ(refusalOf([&] { client.queue(FirewallSolana::Change{FirewallSolana::Change::Policy{policy(), looser}}, *keeper_); }),
            "OwnersItem");
  node().advance(kDelay + 172800 + 2);
  // A lapsed item of the owner's can never run: the keeper queues over it, but cancels it no
  // more than a live one, as on the EVM contract.
  EXPECT_EQ(refusalOf([&] { send(client, {FirewallSolana::cancel(program(), client.vaultKey(), keeper_->key(), 0)}, *keeper_); }),
            "OwnersItem");
  client.queue(FirewallSolana::Change{FirewallSolana::Change::Policy{policy(), looser}}, *keeper_);
  EXPECT_FALSE(client.state().pending.at(0).byOwner);

  // The pause stops buys at once and only the queue can shorten it.
  const Date until = static_cast<Date>(node().now() + 7200);
  client.pause(until, *keeper_);
  EXPECT_EQ(client.state().pausedUntil, until);
  EXPECT_EQ(refusalOf([&] { client.pause(until - 60, *keeper_); }), "NotTighter");
  EXPECT_EQ(refusalOf([&] { client.queue(FirewallSolana::Change{FirewallSolana::Change::Delay{31 * 86400}}, *owner_); }),
            "BadValue");
}

TEST_F(VaultSolanaChain, OwnerWithdrawsCancelsAndRevokes) {
  const FirewallSolanaClient client = makeVault(limitsOf(3 * kSol, 20 * kSol, 20, 0, 10, 1500));
  const auto bought = buy(client, curve(), kSol);
  ASSERT_GT(bought.got, 0U);

  // The owner's items are the owner's: the keeper can neither replace nor cancel them.
  const FirewallSolana::Change unpause{FirewallSolana::Change::Unpause{node().now()}};
  client.queue(unpause, *owner_);
  EXPECT_TRUE(client.state().pending.at(0).byOwner);
  EXPECT_EQ(refusalOf([&] { client.queue(unpause, *keeper_); }), "OwnersItem");
  EXPECT_EQ(refusalOf([&] { send(client, {FirewallSolana::cancel(program(), client.vaultKey(), keeper_->key(), 5)}, *keeper_); }),
            "OwnersItem");
  client.cancel(FirewallKind::unpause, *owner_);
  EXPECT_TRUE(client.state().pending.empty());
  EXPECT_EQ(refusalOf([&] { client.cancel(FirewallKind::unpause, *owner_); }), "NothingQueued");

  // Lamports and tokens leave only to the owner, after the delay.
  client.queue(FirewallSolana::Change{FirewallSolana::Change::Withdraw{std::nullopt, 2 * kSol}}, *owner_);
  client.queue(FirewallSolana::Change{FirewallSolana::Change::Withdraw{markets().curveMint, bought.got}}, *owner_);
  EXPECT_EQ(client.state().pending.size(), 1U);  // one slot per kind: the later withdrawal stands
  node().advance(kDelay + 1);
  client.execute(FirewallKind::withdraw, *owner_, markets().curveMint);
  EXPECT_EQ(client.held(curve()), 0U);
  EXPECT_EQ(client.tokenAmount(SolanaKey::ata(owner_->key(), markets().curveMint, SolanaKey::token())), bought.got);
  EXPECT_EQ(client.state().openCount, 0);
  // The emptied token account is closed and its rent is the vault's cash again.
  EXPECT_FALSE(client.accountInfo(SolanaKey::ata(client.purse(), markets().curveMint, SolanaKey::token())).has_value());
  EXPECT_EQ(node().lamports(client.purse()), 0U);
  const std::uint64_t cash = client.state().cash;
  client.queue(FirewallSolana::Change{FirewallSolana::Change::Withdraw{std::nullopt, cash + 1}}, *owner_);
  node().advance(kDelay + 1);
  EXPECT_EQ(refusalOf([&] { client.execute(FirewallKind::withdraw, *owner_, std::nullopt); }), "BelowRent");
  client.queue(FirewallSolana::Change{FirewallSolana::Change::Withdraw{std::nullopt, 2 * kSol}}, *owner_);
  node().advance(kDelay + 1);
  const std::uint64_t ownerBefore = node().lamports(owner_->key());
  client.execute(FirewallKind::withdraw, *owner_, std::nullopt);
  EXPECT_GT(node().lamports(owner_->key()), ownerBefore + 2 * kSol - kSol / 100);
  EXPECT_EQ(client.state().cash, cash - 2 * kSol);

  // Without a co-signer no signature can be checked, so the buy goes without one.
  auto uncosigned = [&] {
    client.buy(*keeper_, curve(), kSol / 10, 0, policy("commit"), policy(), {}, static_cast<Date>(node().now()));
  };
  client.revokeCosigner(*owner_);
  EXPECT_TRUE(client.state().cosignerRevoked());
  EXPECT_EQ(refusalOf(uncosigned), "CosignerMissing");
  client.revokeKeeper(*owner_);
  EXPECT_TRUE(client.state().keeperRevoked());
  EXPECT_EQ(refusalOf(uncosigned), "NotAllowed");
}

TEST_F(VaultSolanaChain, RefusesEachLimitAndEachBadTradeByName) {
  node().startNextDay();
  const FirewallSolanaClient client = makeVault(limitsOf(2 * kSol, 3 * kSol, 3, 600, 1, 100));
  const auto swap = client.market(markets().swapMint);
  EXPECT_EQ(refusalOf([&] { buy(client, curve(), 2 * kSol + 1); }), "OverBuyCap");
  const auto first = buy(client, curve(), kSol);
  EXPECT_EQ(refusalOf([&] { buy(client, curve(), kSol); }), "TooSoon");
  node().advance(601);
  EXPECT_EQ(refusalOf([&] { buy(client, swap, kSol / 2); }), "TooManyOpen");
  buy(client, curve(), kSol);
  // An exit far under the market's value: the fee alone is more than the 1 % the vault allows.
  EXPECT_EQ(refusalOf([&] { client.exit(*keeper_, curve(), first.got, 0, FirewallRoute::publicNode()); }), "UnderFloor");
  node().advance(601);
  EXPECT_EQ(refusalOf([&] { buy(client, curve(), 2 * kSol); }), "OverDayCap");
  // Ten minutes after the buy, the vault's readings must cover the last ten minutes, one a minute.
  EXPECT_EQ(refusalOf([&] { client.exit(*keeper_, curve(), first.got, 0, FirewallRoute::publicNode()); }), "TooEarly");
  client.queue(FirewallSolana::Change{FirewallSolana::Change::Policy{policy(), limitsOf(2 * kSol, 10 * kSol, 3, 0, 3, 1500)}},
               *owner_);
  node().advance(kDelay + 1);
  client.execute(FirewallKind::policy, *owner_, std::nullopt);
  buy(client, curve(), kSol / 2);
  EXPECT_EQ(refusalOf([&] { buy(client, curve(), kSol / 2); }), "TooManyBuys");
  node().advance(86400);

  // Pauses, tokens the vault does not trade, pools that are not the market's, wrong policies.
  client.pause(static_cast<Date>(node().now() + 600), *keeper_);
  EXPECT_EQ(refusalOf([&] { buy(client, curve(), kSol / 2); }), "Paused");
  node().advance(601);
  auto frozen = FirewallSolanaClient::Market::pumpCurve(markets().frozenMint, SolanaKey::token());
  EXPECT_EQ(refusalOf([&] { send(client, buyInstructions(client, frozen, kSol / 2, 1ULL << 60), *keeper_); }), "RefusedMint");
  auto native = FirewallSolanaClient::Market::pumpCurve(SolanaKey::nativeMint(), SolanaKey::token());
  EXPECT_EQ(refusalOf([&] { send(client, buyInstructions(client, native, kSol / 2, 1ULL << 60), *keeper_); }), "NotAToken");
  auto elsewhere = curve();
  elsewhere.pool = FirewallSolanaClient::Market::pumpCurve(markets().swapMint, SolanaKey::token()).pool;
  EXPECT_EQ(refusalOf([&] { send(client, buyInstructions(client, elsewhere, kSol / 2, 1ULL << 60), *keeper_); }), "NotThePool");
  auto unknown = client.market(markets().cpmmMint, markets().cpmmPool);
  unknown.venue = Attestation::Venue::uniswapV2;
  EXPECT_EQ(refusalOf([&] { send(client, buyInstructions(client, unknown, kSol / 2, 1ULL << 60), *keeper_); }), "BadVenue");
  EXPECT_EQ(refusalOf([&] {
              auto instructions = buyInstructions(client, curve(), kSol / 2, 1ULL << 60);
              instructions[2].data[41] ^= 1;  // the attestation's policy hash
              send(client, instructions, *keeper_);
            }),
            "WrongPolicy");
  // A vault holding less than the buy asks for.
  const FirewallSolanaClient poor = makeVault(limitsOf(3 * kSol, 20 * kSol, 20, 0, 10, 1500), kSol);
  EXPECT_EQ(refusalOf([&] { buy(poor, curve(), 2 * kSol); }), "BelowRent");
}

TEST_F(VaultSolanaChain, CountsWhatTheVenueReallyDid) {
  const FirewallSolanaClient client = makeVault(limitsOf(3 * kSol, 20 * kSol, 20, 0, 10, 1500));
  const SolanaKey curveKey = curve().pool;
  auto curveAccount = *client.accountInfo(curveKey);
  auto mood = [&](std::uint8_t value) {
    curveAccount = *client.accountInfo(curveKey);
    curveAccount.data[81] = value;
    node().setAccount(curveKey, curveAccount.lamports, curveAccount.data, FirewallSolana::pump());
  };
  mood(1);  // the curve sends half the tokens it quotes
  EXPECT_EQ(refusalOf([&] { buy(client, curve(), kSol); }), "TooLittle");
  mood(0);
  const auto bought = buy(client, curve(), kSol);
  mood(2);  // the curve takes twice the tokens it is sold
  EXPECT_EQ(refusalOf([&] { client.exit(*keeper_, curve(), bought.got / 2, 0, FirewallRoute::publicNode()); }),
            "TamperedAccount");
  mood(0);
  // A sale under the venue's own minimum is the venue's refusal, not the vault's.
  EXPECT_EQ(refusalOf([&] { client.exit(*keeper_, curve(), bought.got, 100 * kSol, FirewallRoute::publicNode()); })
                .rfind("not refused: Failed: ", 0),
            0U);
}

TEST_F(VaultSolanaChain, RefusesReplayedExpiredAndWronglySignedAttestations) {
  const FirewallSolanaClient client = makeVault(limitsOf(3 * kSol, 20 * kSol, 20, 0, 10, 1500));
  const auto instructions = buyInstructions(client, curve(), kSol / 4, 1ULL << 60);
  send(client, instructions, *keeper_);
  EXPECT_EQ(refusalOf([&] { send(client, instructions, *keeper_); }), "NonceUsed");
  EXPECT_EQ(refusalOf([&] { send(client, buyInstructions(client, curve(), kSol / 4, (1ULL << 60) + 1, node().now() - 1), *keeper_); }),
            "Expired");
  const auto other = P256SigningKey::generate();
  EXPECT_EQ(refusalOf([&] { send(client, buyInstructions(client, curve(), kSol / 4, (1ULL << 60) + 2, std::nullopt, &other), *keeper_); }),
            "CosignerMissing");
  EXPECT_EQ(refusalOf([&] {
              auto mismatched = buyInstructions(client, curve(), kSol / 4, (1ULL << 60) + 3);
              mismatched[2].data[17] ^= 1;  // minOut differs from what was signed
              send(client, mismatched, *keeper_);
            }),
            "CosignerMissing");
  EXPECT_EQ(refusalOf([&] {
              auto unsigned_ = buyInstructions(client, curve(), kSol / 4, (1ULL << 60) + 4);
              unsigned_.erase(unsigned_.begin() + 1);
              send(client, unsigned_, *keeper_);
            }),
            "CosignerMissing");
}

// Pools a stranger can make: a CPMM pool of the token at a thousandth of its price, and an AMM
// pool of it beside the canonical one. The keeper neither sells nor reads in one, nor moves a
// holding's market to one by buying a little there; and a price moved in the exit's own
// transaction, or read by a mark beside a trade, sets no floor.
TEST_F(VaultSolanaChain, TheKeeperTradesOnlyInTheMarketItBoughtIn) {
  const FirewallSolanaClient client = makeVault(limitsOf(3 * kSol, 20 * kSol, 20, 0, 10, 1500));
  const auto honest = client.market(markets().cpmmMint, markets().cpmmPool);
  const auto bought = buy(client, honest, kSol);
  ASSERT_GT(bought.got, 0U);
  const SolanaKey vault = client.vaultKey(), seller = stranger_->key();
  const FirewallRoute route = FirewallRoute::publicNode();
  const auto exitNow = [&](const FirewallSolanaClient::Market& market, std::vector<SolanaInstruction> first = {}) {
    std::vector<const FirewallSolanaSigner*> others;
    if (!first.empty()) others.push_back(stranger_.get());
    first.insert(first.begin(), SolanaInstruction::computeLimit(FirewallSolanaClient::tradeComputeUnits));
    first.push_back(FirewallSolana::exit(program(), vault, keeper_->key(), market, bought.got, 0));
    send(client, first, *keeper_, others);
  };

  // The stranger's CPMM pool: the honest pool's configuration, 0.01 SOL against a thousand times
  // the tokens that SOL buys in the honest pool.
  const auto reserves = client.reserves(honest);
  Bytes state = client.accountInfo(markets().cpmmPool)->data;
  const SolanaKey rigged = randomKey(), tokenVault = randomKey(), solVault = randomKey(), observation = randomKey();
  putKey(state, 72, tokenVault);
  putKey(state, 104, solVault);
  putKey(state, 296, observation);
  for (std::size_t at : {341, 349, 357, 365, 397, 405}) put64(state, at, 0);
  const SolanaKey raydium = SolanaKey::pda({seedOf("vault_and_lp_mint_auth_seed")}, FirewallSolana::raydiumCPMM());
  const std::uint64_t tokenRent = node().rent(165);
  node().setAccount(rigged, node().rent(state.size()), state, FirewallSolana::raydiumCPMM());
  node().setAccount(observation, node().rent(8), Bytes(8, 0), FirewallSolana::raydiumCPMM());
  const auto riggedTokens = static_cast<std::uint64_t>(reserves.token * 1000 * (kSol / 100) / reserves.cash);
  node().setAccount(tokenVault, tokenRent, tokenAccount(markets().cpmmMint, raydium, riggedTokens), SolanaKey::token());
  node().setAccount(solVault, tokenRent + kSol / 100, tokenAccount(SolanaKey::nativeMint(), raydium, kSol / 100, tokenRent),
                    SolanaKey::token());
  const auto strangers = *FirewallSolanaClient::Market::raydium(rigged, state);
  client.mark(*keeper_, honest, route);
  EXPECT_EQ(refusalOf([&] { exitNow(strangers); }), "NotThePool");
  EXPECT_EQ(refusalOf([&] { client.mark(*keeper_, strangers, route); }), "NotThePool");
  // A small co-signed buy there would have made it the holding's market for every later exit.
  EXPECT_EQ(refusalOf([&] { send(client, buyInstructions(client, strangers, kSol / 100, 1ULL << 60), *keeper_); }),
            "NotThePool");

  // An AMM pool of the AMM's token that is not the one the curve's migration made: the vault
  // buys in none such, even co-signed.
  const SolanaKey otherPool = randomKey(), base = randomKey(), quote = randomKey();
  Bytes poolData(300, 0);
  putKey(poolData, 43, markets().swapMint);
  putKey(poolData, 75, SolanaKey::nativeMint());
  putKey(poolData, 139, base);
  putKey(poolData, 171, quote);
  node().setAccount(otherPool, node().rent(poolData.size()), poolData, FirewallSolana::pumpAMM());
  const auto other = *FirewallSolanaClient::Market::pumpSwap(otherPool, poolData, SolanaKey::token());
  EXPECT_EQ(refusalOf([&] { send(client, buyInstructions(client, other, kSol / 100, (1ULL << 60) + 1), *keeper_); }),
            "NotThePool");

  // A seller dumps three times the pool's tokens into it in the exit's own transaction; nor can
  // a mark read a price its own transaction moved, or stand in the transaction of a sale.
  const auto dump = static_cast<std::uint64_t>(reserves.token * 3);
  fundSeller(seller, markets().cpmmMint, 2 * dump);
  EXPECT_EQ(refusalOf([&] { exitNow(honest, {sale(seller, honest, dump)}); }), "UnderFloor");
  EXPECT_EQ(refusalOf([&] {
              send(client, {sale(seller, honest, dump), FirewallSolana::mark(program(), vault, keeper_->key(), honest)},
                   *keeper_, {stranger_.get()});
            }),
            "NotAllowed");
  EXPECT_EQ(refusalOf([&] {
              send(client,
                   {SolanaInstruction::computeLimit(FirewallSolanaClient::tradeComputeUnits),
                    FirewallSolana::mark(program(), vault, keeper_->key(), honest),
                    FirewallSolana::exit(program(), vault, keeper_->key(), honest, bought.got, 0)},
                   *keeper_);
            }),
            "NotAllowed");
  EXPECT_EQ(client.held(honest), bought.got);

  // The owner's way out: any market of the venue, for the owner's own least amount. A base unit
  // sent in by anyone just before the sale leaves a rest worth nothing, which holds no slot:
  // it goes to the market, and the emptied account is closed.
  const SolanaKey purseToken = SolanaKey::ata(client.purse(), markets().cpmmMint, SolanaKey::token());
  Bytes transfer{3};
  transfer.resize(9, 0);
  put64(transfer, 1, 1);
  send(client,
       {SolanaInstruction{SolanaKey::token(),
                          {SolanaInstruction::Meta::w(SolanaKey::ata(seller, markets().cpmmMint, SolanaKey::token())),
                           SolanaInstruction::Meta::w(purseToken), SolanaInstruction::Meta::r(seller, true)},
                          transfer}},
       *stranger_);
  const auto sold = client.exit(*owner_, honest, bought.got, 0, route);
  EXPECT_GT(sold.got, 0U);
  EXPECT_FALSE(client.accountInfo(purseToken).has_value());
  const auto after = client.state();
  EXPECT_EQ(after.openCount, 0);
  EXPECT_EQ(after.boughtPools.count(markets().cpmmMint.description()), 0U);
}

// The unwind watch's position as the app arms it after a buy (its entry read with the token's
// largest holders), and its sale when a line trips: the watch reads the pool the vault bought in
// into the vault, then sells there in the next transaction.
TEST_F(VaultSolanaChain, TheUnwindWatchArmsMarksAndSells) {
  const FirewallSolanaClient client = makeVault(limitsOf(3 * kSol, 20 * kSol, 20, 0, 10, 1500));
  const auto swap = client.market(markets().swapMint);
  fundSeller(stranger_->key(), markets().swapMint, 1'000'000);
  const auto bought = buy(client, swap, kSol / 2);
  ASSERT_GT(bought.got, 0U);
  const FirewallHand hand =
      FirewallHand::solana(client, std::shared_ptr<const FirewallSolanaSigner>(keeper_.get(), [](const auto*) {}));
  const Date now = static_cast<Date>(node().now());
  const ArmedPosition position =
      Unwind::arm(hand, swap.mint.description(), "SWAP", swap.pool.description(), swap.venue, Unwind::always(), now);
  // The holders beside the pool and the vault: the stranger's account at least.
  ASSERT_TRUE(position.entry.holders.has_value());
  EXPECT_GE(*position.entry.holders, 1'000'000.0);
  const UnwindResult sold =
      Unwind::exit(position, hand, Unwind::always().front(), position.entry, Unwind::slipBps, Unwind::tries);
  ASSERT_TRUE(sold.landedAt.has_value()) << sold.failure.value_or("");
  EXPECT_EQ(sold.tries, 1);
  EXPECT_GT(sold.got, 0.0);
  EXPECT_EQ(client.held(swap), 0U);
  EXPECT_EQ(client.state().openCount, 0);
}

TEST_F(VaultSolanaChain, ChecksEverySignerAndAccount) {
  const FirewallSolanaClient client = makeVault(limitsOf(3 * kSol, 20 * kSol, 20, 0, 10, 1500));
  const SolanaKey vault = client.vaultKey(), who = stranger_->key();
  const auto bought = buy(client, curve(), kSol / 2);

  // Every instruction with a signer that is neither the owner nor the keeper.
  const std::vector<std::pair<std::string, SolanaInstruction>> strangers{
      {"tighten", FirewallSolana::tighten(program(), vault, who, limitsOf(1, 1, 1, 1, 1, 1))},
      {"queue", FirewallSolana::queue(program(), vault, who, FirewallSolana::Change{FirewallSolana::Change::Unpause{0}})},
      {"cancel", FirewallSolana::cancel(program(), vault, who, 0)},
      {"execute", FirewallSolana::execute(program(), vault, who, owner_->key(), 0, std::nullopt)},
      {"pause", FirewallSolana::pause(program(), vault, who, node().now() + 600)},
      {"raise_delay", FirewallSolana::raiseDelay(program(), vault, who, kDelay * 2)},
      {"revoke_keeper", FirewallSolana::revokeKeeper(program(), vault, who)},
      {"revoke_cosigner", FirewallSolana::revokeCosigner(program(), vault, who)},
      {"exit", FirewallSolana::exit(program(), vault, who, curve(), bought.got, 0)},
      {"mark", FirewallSolana::mark(program(), vault, who, curve())},
  };
  for (const auto& entry : strangers) {
    SCOPED_TRACE(entry.first);
    EXPECT_EQ(refusalOf([&] { send(client, {entry.second}, *stranger_); }), "NotAllowed");
  }
  EXPECT_EQ(refusalOf([&] { send(client, {FirewallSolana::raiseDelay(program(), vault, keeper_->key(), kDelay * 2)}, *keeper_); }),
            "NotAllowed");
  EXPECT_EQ(refusalOf([&] {
              auto instructions = buyInstructions(client, curve(), kSol / 4, 1ULL << 60);
              instructions[2].accounts[1].key = who;
              send(client, instructions, *stranger_);
            }),
            "NotAllowed");
  EXPECT_EQ(refusalOf([&] {
              std::array<std::uint8_t, 32> id = randomBytes();
              std::array<std::uint8_t, 33> key{};
              auto create = FirewallSolana::create(program(), owner_->key(), id, vault, keeper_->key(), key, policy(),
                                                   limitsOf(1, 1, 1, 1, 1, 1), 0);
              create.accounts[0].signer = false;
              send(client, {create}, *stranger_);
            }),
            "NotAllowed");
  // A vault without a keeper could never trade: it is not made.
  EXPECT_EQ(refusalOf([&] {
              const std::array<std::uint8_t, 32> id = randomBytes();
              send(client,
                   {FirewallSolana::create(program(), owner_->key(), id, vault, SolanaKey{}, cosigner_->compressed(), policy(),
                                           limitsOf(1, 1, 1, 1, 1, 1), 0)},
                   *owner_);
            }),
            "BadValue");

  // A foreign account in each of the buy's own positions, and in those of the venue's it checks.
  const std::vector<std::pair<std::size_t, std::string>> positions{
      {0, "WrongAccount"},  {2, "WrongAccount"},  {3, "NotAToken"},    {4, "NotThePool"},   {5, "WrongAccount"},
      {6, "WrongAccount"},  {7, "WrongAccount"},  {8, "WrongAccount"}, {9, "WrongAccount"}, {10, "WrongAccount"},
      {11, "WrongAccount"}, {12, "BadVenue"},     {13, "WrongAccount"}, {14 + 5, "WrongAccount"},
      {14 + 8, "WrongAccount"}, {14 + 9, "WrongAccount"}};
  for (const auto& entry : positions) {
    SCOPED_TRACE(entry.first);
    auto instructions = buyInstructions(client, curve(), kSol / 4, (1ULL << 60) + entry.first);
    instructions[2].accounts[entry.first].key = randomKey();
    EXPECT_EQ(refusalOf([&] { send(client, instructions, *keeper_); }), entry.second);
  }
  for (std::size_t position : {0, 2, 3, 4}) {
    SCOPED_TRACE(position);
    auto instruction = FirewallSolana::execute(program(), vault, owner_->key(), owner_->key(), 0, std::nullopt);
    instruction.accounts[position].key = randomKey();
    EXPECT_EQ(refusalOf([&] { send(client, {instruction}, *owner_); }), "WrongAccount");
  }
  // Another owner's vault is not this one's, and a vault of another program is none.
  auto tighten = FirewallSolana::tighten(program(), vault, keeper_->key(), limitsOf(1, 1, 1, 1, 1, 1));
  tighten.accounts[0].key = client.purse();
  EXPECT_EQ(refusalOf([&] { send(client, {tighten}, *keeper_); }), "WrongAccount");
}

// quarvenix-cli as a trader runs it against the runtime, with this computer's keys on its
// command line as Vornacle shows them (the keyring's part is the scenario's: tests/Scenario).

/// A wallet's key pair as solana-keygen writes it: the JSON array of the private half, then the
/// public one.
std::string keypairFile(const std::array<std::uint8_t, 32>& seed, const SolanaKey& key) {
  std::string out = "[";
  for (std::uint8_t byte : seed) out += std::to_string(byte) + ",";
  for (std::size_t i = 0; i < key.bytes.size(); ++i) out += std::to_string(key.bytes[i]) + (i + 1 < key.bytes.size() ? "," : "]");
  return out;
}

// The trader's way on a cluster where no vault program runs yet, as on devnet: the tool deploys
// this installation's build at a new id, a vault is made of that id, added (its lookup table
// made, as Vornacle does) and traded in.
TEST_F(VaultSolanaChain, TheToolDeploysTheProgramAndAVaultOfItTrades) {
  const VaultToolDesk desk(QX_CLI_PROGRAM);
  const auto seed = randomBytes();
  const Ed25519Signer wallet{std::span<const std::uint8_t, 32>(seed)};
  node().airdrop(wallet.key(), 10 * kSol);
  const std::string owner = desk.keyFile("id.json", keypairFile(seed, wallet.key()));
  const ToolRun deployed = desk.run({"--firewall", "deploy", "solana", "--rpc", node().url(), "--owner-key", owner,
                                     "--cluster", "local"});
  ASSERT_EQ(deployed.status, 0) << deployed.error;
  // "Deployed the vault program <id> on Solana (local)."
  std::smatch found;
  ASSERT_TRUE(std::regex_search(deployed.out, found,
                                std::regex("Deployed the vault program ([1-9A-HJ-NP-Za-km-z]{32,44}) on Solana \\(local\\)\\.")))
      << deployed.out;
  const auto id = SolanaKey::fromText(found[1].str());
  ASSERT_TRUE(id.has_value());
  EXPECT_NE(*id, program());
  EXPECT_NE(deployed.out.find("--program " + id->description()), std::string::npos) << deployed.out;
  const std::uint64_t deployCost = 10 * kSol - node().lamports(wallet.key());

  const ToolRun made = desk.run({"--firewall", "create", "solana", "--rpc", node().url(), "--owner-key", owner, "--price",
                                 "150", "--cosigner", hexLower(cosigner_->compressed()), "--keeper",
                                 keeper_->key().description(), "--cluster", "local", "--delay", "1", "--deposit", "2",
                                 "--program", id->description()});
  ASSERT_EQ(made.status, 0) << made.error;
  ASSERT_TRUE(std::regex_search(made.out, found, std::regex("Made vault ([1-9A-HJ-NP-Za-km-z]{32,44}) on Solana \\(local\\)\\.")))
      << made.out;
  EXPECT_NE(made.out.find("program    " + id->description()), std::string::npos) << made.out;
  EXPECT_NE(made.out.find("press Add Vault"), std::string::npos) << made.out;

  // What the runtime holds is what was asked: an account of the deployed program, this
  // computer's keys, the owner's wallet, the first limits at $150 a SOL, an hour's delay, 2 SOL
  // of cash and the keeper's money.
  FirewallVault record;
  record.network = FirewallSolanaClient::network(node().url(), node().session());
  record.address = found[1].str();
  record.program = id->description();
  const auto client = [&](const FirewallVault& of) {
    FirewallSolanaClient out(of, node().session());
    out.sleeper = &sleeper_;
    return out;
  };
  EXPECT_EQ(client(record).accountInfo(*SolanaKey::fromText(record.address))->owner, *id);
  const auto state = client(record).state();
  EXPECT_EQ(state.owner, wallet.key().description());
  EXPECT_EQ(state.keeper, keeper_->key().description());
  const auto compressed = cosigner_->compressed();
  EXPECT_EQ(state.cosigner, Bytes(compressed.begin(), compressed.end()));
  FirewallPolicy::Numbers none{100, 2000, 20, 10, std::nullopt, std::nullopt, std::nullopt};
  EXPECT_EQ(state.limits, FirewallPolicy::limits(none, 150, 9, FirewallPolicy::solanaOpen));
  EXPECT_EQ(state.delay, 3600);
  EXPECT_EQ(state.cash, 2 * kSol);
  EXPECT_EQ(node().lamports(keeper_->key()), kSol / 20);
  const FirewallBooks books{desk.folder / "data" / "Quarvenix" / "firewall" / "books"};
  EXPECT_TRUE(books.book(state.policyHash).has_value());

  // Added: the keeper's lookup table, then a co-signed buy and the keeper's exit in the AMM.
  FirewallSolanaClient trading = client(record);
  trading.vault.owner = state.owner;
  trading.vault.keeper = state.keeper;
  trading.vault.table = trading.makeTable(*keeper_).description();
  const auto swap = trading.market(markets().swapMint);
  const std::uint64_t spend = state.limits.perBuy;
  const auto bought = trading.buy(*keeper_, swap, spend, FirewallQuote::floor(trading.quoteBuy(swap, spend), 500),
                                  policy("commit"), std::span<const std::uint8_t, 32>(state.policyHash.data(), 32),
                                  cosign(), static_cast<Date>(node().now()));
  ASSERT_GT(bought.got, 0U);
  const auto sold = trading.exit(*keeper_, swap, std::nullopt, FirewallQuote::floor(trading.quoteSell(swap, bought.got), 500),
                                 FirewallRoute::publicNode());
  EXPECT_GT(sold.got, 0U);
  EXPECT_EQ(trading.held(swap), 0U);
  EXPECT_EQ(trading.state().openCount, 0);
  std::cout << "deploying the vault program cost " << static_cast<double>(deployCost) / kSol << " SOL\n";
}

TEST_F(VaultSolanaChain, TheToolSaysWhatStopsItAndMakesNothing) {
  const VaultToolDesk desk(QX_CLI_PROGRAM);
  const DeadPort dead;
  const auto seed = randomBytes();
  const Ed25519Signer wallet{std::span<const std::uint8_t, 32>(seed)};
  node().airdrop(wallet.key(), 10 * kSol);
  const std::string pair = keypairFile(seed, wallet.key()), owner = desk.keyFile("id.json", pair);
  const auto poorSeed = randomBytes();
  const Ed25519Signer poor{std::span<const std::uint8_t, 32>(poorSeed)};
  const std::string poorFile = desk.keyFile("poor.json", keypairFile(poorSeed, poor.key()));
  // Nodes on this computer of the main cluster, and of a cluster without the vault program.
  FakeSolanaNode mainCluster, bare;
  mainCluster.setResult("getGenesisHash", "5eykt4UsFv8P8NJdTREpY1vzqKqZKvdpKuc147dw2N9d");
  bare.setResult("getGenesisHash", randomKey().description());
  bare.setResult("getAccountInfo", {{"context", {{"slot", 1}}}, {"value", nullptr}});
  const auto bareCommand = [&](const std::string& rpc, const std::string& key, std::vector<std::string> more = {}) {
    std::vector<std::string> out = {"--firewall", "create", "solana", "--rpc", rpc, "--owner-key", key, "--price", "150",
                                    "--cosigner", hexLower(cosigner_->compressed()), "--keeper", keeper_->key().description()};
    out.insert(out.end(), more.begin(), more.end());
    return out;
  };
  const auto command = [&](const std::string& rpc, const std::string& key, std::vector<std::string> more = {}) {
    more.insert(more.begin(), {"--program", program().description()});
    return bareCommand(rpc, key, more);
  };
  const auto deploy = [&](const std::string& rpc, const std::string& key) {
    return std::vector<std::string>{"--firewall", "deploy", "solana", "--rpc", rpc, "--owner-key", key};
  };
  std::string mismatched = pair;  // the public half no longer the private half's
  mismatched.replace(mismatched.rfind(',') + 1, std::string::npos, mismatched.ends_with("7]") ? "8]" : "7]");
  // This build, deployed with an upgrade authority that could still replace it.
  const SolanaKey changeable = randomKey(), changeableData = FirewallSolanaDeploy::programData(changeable);
  {
    const std::vector<std::uint8_t> code = FirewallSolanaDeploy::vaultProgram();
    ASSERT_FALSE(code.empty());
    Bytes programAccount(36, 0), dataAccount(45 + code.size(), 0);
    programAccount[0] = 2;
    putKey(programAccount, 4, changeableData);
    dataAccount[0] = 3;
    dataAccount[12] = 1;
    putKey(dataAccount, 13, wallet.key());
    std::copy(code.begin(), code.end(), dataAccount.begin() + 45);
    node().setAccount(changeable, node().rent(36), programAccount, FirewallSolanaDeploy::loader());
    node().setAccount(changeableData, node().rent(dataAccount.size()), dataAccount, FirewallSolanaDeploy::loader());
  }
  struct Case {
    std::string what;
    std::vector<std::string> arguments;
    int status;
    std::string says;
  };
  const std::vector<Case> cases = {
      {"a key file others can read", command(node().url(), desk.keyFile("open.json", pair, 0644)), 1,
       "can be read or changed by others (its permissions are 0644)"},
      {"a key pair whose halves differ", command(node().url(), desk.keyFile("bad.json", mismatched)), 1,
       "holds no Solana key pair"},
      {"no node", command("http://127.0.0.1:" + std::to_string(dead.port), owner), 1,
       "no Solana node answers at http://127.0.0.1:" + std::to_string(dead.port)},
      {"the wrong cluster", command(node().url(), owner, {"--cluster", "devnet"}), 1,
       "is on Solana (local), not Solana devnet: check --rpc and --cluster"},
      {"the main cluster", command(mainCluster.url(), owner), 1, "is on a cluster where no vault may be made: the main cluster"},
      {"no vault program", bareCommand(bare.url(), owner), 1,
       "is not deployed on Solana (local), so no vault can be made there: deploy it with quarvenix-cli --firewall deploy"},
      {"a program id where nothing runs", bareCommand(node().url(), owner, {"--program", randomKey().description()}), 1,
       "no program is deployed at"},
      {"a program id of another program", bareCommand(node().url(), owner, {"--program", FirewallSolana::pump().description()}),
       1, "is not this installation's vault program"},
      {"a program id of this build that can still be changed",
       bareCommand(node().url(), owner, {"--program", changeable.description()}), 1, "someone can still replace its code"},
      {"a program id that is no key", bareCommand(node().url(), owner, {"--program", "0OIl"}), 2,
       "--program takes the base58 id of the vault program"},
      {"too little SOL", command(node().url(), poorFile), 1, "holds 0.0000 SOL; making the vault needs about"},
      {"no money for the keeper's table", command(node().url(), owner, {"--keeper-gas", "0"}), 1,
       "leaves the keeper too little for the lookup table"},
      {"an EVM option", command(node().url(), owner, {"--chain", "local"}), 2, "--chain goes only with create evm"},
      {"a deployment the wallet cannot pay", deploy(node().url(), poorFile), 1,
       "holds 0.0000 SOL; deploying the vault program needs about"},
      {"a deployment on the main cluster", deploy(mainCluster.url(), owner), 1,
       "is on a cluster where no vault may be made: the main cluster"},
      {"a deployment of an EVM vault", {"--firewall", "deploy", "evm", "--rpc", node().url()}, 2,
       "only the Solana vault is a program to deploy"},
  };
  const auto before = node().landed().size();
  for (const Case& c : cases) {
    const ToolRun ran = desk.run(c.arguments);
    EXPECT_EQ(ran.status, c.status) << c.what << ": " << ran.error;
    EXPECT_NE(ran.error.find(c.says), std::string::npos) << c.what << ": " << ran.error;
  }
  EXPECT_EQ(node().landed().size(), before) << "a refused run sent something";
}

}  // namespace vault_solana_chain_tests
}  // namespace
}  // namespace qx
