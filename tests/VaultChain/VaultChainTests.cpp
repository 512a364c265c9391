#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iostream>
#include <sstream>

#include "FirewallKeys.h"
#include "Foundation/ChildProcess.h"
#include "Foundation/Keccak.h"
#include "Foundation/Keychain.h"
#include "Platform/SecretStoreMemory.h"
#include "Sources/CallData.h"
#include "Vault/ExitWindow.h"
#include "Vault/FirewallVault.h"
#include "VaultChain/LocalChain.h"
#include "VaultChain/VaultChainFixture.h"
#include "VaultEVM/FirewallEVM.h"
#include "VaultEVM/FirewallEVMClient.h"
#include "VaultHand/FirewallHand.h"
#include "support/Fakes.h"
#include "support/Thrown.h"

namespace qx::test::vault_chain {

LocalChain* VaultChain::chain_ = nullptr;
Markets* VaultChain::markets_ = nullptr;
std::string* VaultChain::problem_ = nullptr;

TEST(VaultContract, CommittedCodeIsThePinnedCompileAndReachesTheBundle) {
  const char* source = std::getenv("QX_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  const std::filesystem::path root(source);
  ChildProcess::Launch launch;
  launch.program = "/usr/bin/env";
  launch.arguments = {"node", (root / "OnChain" / "EVMVault" / "compile").string(), "--print"};
  const auto compiled = ChildProcess::run(launch);
  ASSERT_TRUE(compiled.succeeded()) << compiled.error;
  std::ifstream in(root / "OnChain" / "EVMVault" / "QuarvenixVault.bin");
  std::stringstream committed;
  committed << in.rdbuf();
  const std::string text = committed.str();
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(compiled.out.substr(0, text.size()), text) << "rebuild it with OnChain/EVMVault/compile";
  std::cout << compiled.out.substr(text.size());

  // What the system deploys is that code followed by the sixteen constructor words.
  const auto code = FirewallEVM::creationCode();
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, *FirewallEVM::creationCodeFromText(text));
  const std::array<std::uint8_t, 32> word{};
  const auto deployed = FirewallEVM::deploy(Address{}, FirewallEVM::Chain{}, Address{}, word, word, word,
                                            limitsOf(1, 2, 3, 4, 5, 6), 7);
  ASSERT_TRUE(deployed.has_value());
  EXPECT_EQ(deployed->size(), code->size() + 16 * 32);
}

TEST_F(VaultChain, CreatesFundsAndReadsTheWholeStateBack) {
  const auto limits = limitsOf(kEther, 5 * kEther, 20, 0, 10, 1500);
  const UInt128 keeperBefore = chain().client().balance(keeper_->address());
  const Vault vault = makeVault(limits, 3600, 7 * kEther);

  // Both creation transactions landed: the code stands at the predicted address and the
  // keeper got its gas money.
  EXPECT_FALSE(chain().code(vault.address).empty());
  EXPECT_EQ(chain().client().balance(keeper_->address()) - keeperBefore, kEther);
  EXPECT_EQ(vault.record.owner, hex0x(owner().address()));
  EXPECT_EQ(vault.record.keeper, hex0x(keeper_->address()));
  EXPECT_EQ(vault.record.evm, markets().chain());
  TempDir temp;
  FirewallStore store(temp.path() / "vaults-v1.json");
  store.save(vault.record);
  ASSERT_EQ(store.all().size(), 1u);
  EXPECT_EQ(store.all()[0], vault.record);

  // The deposit is WETH held by the vault.
  EXPECT_EQ(balanceOf(markets().weth, vault.address), 7 * kEther);

  const auto state = vault.client().state();
  const auto [x, y] = cosigner_->coordinates();
  EXPECT_EQ(state.owner, vault.record.owner);
  EXPECT_EQ(state.keeper, vault.record.keeper);
  EXPECT_EQ(state.cosigner, joined({Bytes(x.begin(), x.end()), Bytes(y.begin(), y.end())}));
  EXPECT_EQ(state.policyHash, bytesOf(hashOf("the trader's book")));
  EXPECT_EQ(state.limits, limits);
  EXPECT_EQ(state.delay, 3600);
  EXPECT_FALSE(state.pausedUntil.has_value());
  EXPECT_EQ(state.spentToday, 0);
  EXPECT_EQ(state.buysToday, 0u);
  EXPECT_FALSE(state.lastBuyAt.has_value());
  EXPECT_EQ(state.openCount, 0);
  EXPECT_TRUE(state.pending.empty());
  EXPECT_EQ(state.cash, 7 * kEther);
  ASSERT_TRUE(state.chainTime.has_value());
  EXPECT_EQ(static_cast<std::uint64_t>(*state.chainTime), chain().now());

  // The way the application admits a vault: the node's network, then keeper and co-signer.
  EXPECT_EQ(FirewallEVMClient::network(chain().url(), chain().session()), chain().network());
}

TEST_F(VaultChain, PolicyStepsRunInOrderAndLooserChangesWaitTheDelay) {
  const auto start = limitsOf(kEther, 10 * kEther, 20, 0, 10, 1500);
  const Vault vault = makeVault(start, 3600, 0);
  const auto tighter = limitsOf(kEther / 2, 10 * kEther, 20, 0, 8, 1500);
  const auto looser = limitsOf(2 * kEther, 20 * kEther, 20, 0, 10, 1500);
  const auto newBook = bytesOf(hashOf("the trader's next book"));
  const std::uint64_t pauseEnd = chain().now() + 7200;

  const auto ids = vault.hand->apply({{FirewallPolicy::Step::Tighten{tighter}},
                                      {FirewallPolicy::Step::Queue{newBook, looser}},
                                      {FirewallPolicy::Step::Pause{static_cast<Date>(pauseEnd)}}});
  ASSERT_EQ(ids.size(), 3u);
  auto state = vault.client().state();
  EXPECT_EQ(state.limits, tighter);
  EXPECT_EQ(state.policyHash, bytesOf(hashOf("the trader's book")));
  ASSERT_TRUE(state.pausedUntil.has_value());
  EXPECT_EQ(static_cast<std::uint64_t>(*state.pausedUntil), pauseEnd);
  ASSERT_EQ(state.pending.size(), 1u);
  EXPECT_EQ(state.pending[0].kind, FirewallKind::policy);
  EXPECT_FALSE(state.pending[0].byOwner);
  EXPECT_NEAR(state.pending[0].eta, static_cast<double>(chain().now() + 3600), 5);
  ASSERT_TRUE(state.pending[0].policy.has_value());
  EXPECT_EQ(state.pending[0].policy->hash, newBook);
  EXPECT_EQ(state.pending[0].policy->limits, looser);
  // Read back from the chain, the queued change is what the policy waits for: no step more.
  EXPECT_TRUE(FirewallPolicy::steps(state.policyHash, state.limits, state.pausedUntil, state.queuedPolicy(), newBook,
                                    looser, std::nullopt)
                  .empty());

  // Before the delay the looser policy cannot run; a looser tighten is refused outright, and
  // nobody but the keeper and the owner may act.
  EXPECT_EQ(refusalOf([&] { vault.hand->apply({{FirewallPolicy::Step::RunQueued{}}}); }), "TooEarly");
  EXPECT_EQ(refusalOf([&] { vault.hand->tighten(looser); }), "NotTighter");
  EXPECT_EQ(refusalOf([&] { vault.hand->pause(static_cast<Date>(pauseEnd - 60)); }), "NotTighter");
  EXPECT_EQ(refusalOf([&] { vault.client().act(FirewallEVM::tighten(tighter), stranger()); }), "NotAllowed");
  EXPECT_EQ(refusalOf([&] { vault.hand->execute(FirewallKind::keeper); }), "NothingQueued");
  EXPECT_EQ(refusalOf([&] {
              vault.client().act(FirewallEVM::queue(FirewallKind::withdraw,
                                                    FirewallEVM::withdraw(markets().weth, kEther)),
                                 *keeper_);
            }),
            "NotAllowed");
  EXPECT_EQ(vault.client().state().limits, tighter);

  chain().advance(3601);
  ASSERT_EQ(vault.hand->apply({{FirewallPolicy::Step::RunQueued{}}}).size(), 1u);
  state = vault.client().state();
  EXPECT_EQ(state.policyHash, newBook);
  EXPECT_EQ(state.limits, looser);
  EXPECT_TRUE(state.pending.empty());

  // A change left past its window lapses.
  vault.hand->queuePolicy(bytesOf(hashOf("a third book")), looser);
  chain().advance(3600 + 172800 + 60);
  EXPECT_EQ(refusalOf([&] { vault.hand->execute(FirewallKind::policy); }), "TooLate");
  EXPECT_EQ(vault.client().state().policyHash, newBook);
}

TEST_F(VaultChain, OwnersQueuedWithdrawalIsTheOwnersAlone) {
  const Vault vault = makeVault(limitsOf(kEther, 10 * kEther, 20, 0, 10, 1500), 600, 3 * kEther);
  vault.client().act(FirewallEVM::queue(FirewallKind::withdraw, FirewallEVM::withdraw(markets().weth, 2 * kEther)), owner());
  auto state = vault.client().state();
  ASSERT_EQ(state.pending.size(), 1u);
  EXPECT_EQ(state.pending[0].kind, FirewallKind::withdraw);
  EXPECT_TRUE(state.pending[0].byOwner);
  EXPECT_EQ(state.pending[0].detail, hex0x(markets().weth) + " 2000000000000000000");
  EXPECT_EQ(refusalOf([&] { vault.client().act(FirewallEVM::cancel(FirewallKind::withdraw), *keeper_); }), "OwnersItem");

  const UInt128 before = balanceOf(markets().weth, owner().address());
  chain().advance(601);
  vault.hand->execute(FirewallKind::withdraw);
  EXPECT_EQ(balanceOf(markets().weth, owner().address()) - before, 2 * kEther);
  EXPECT_EQ(balanceOf(markets().weth, vault.address), kEther);
}

TEST_F(VaultChain, BrakesNoFlowSendsStillHold) {
  const Vault vault = makeVault(limitsOf(kEther, 10 * kEther, 20, 0, 10, 1500), 600, kEther);

  // The keeper withdraws its own queued change; a longer delay is the owner's alone.
  vault.hand->queuePolicy(bytesOf(hashOf("a looser book")), limitsOf(2 * kEther, 20 * kEther, 20, 0, 10, 1500));
  vault.client().act(FirewallEVM::cancel(FirewallKind::policy), *keeper_);
  EXPECT_TRUE(vault.client().state().pending.empty());
  EXPECT_EQ(refusalOf([&] { vault.client().act(FirewallEVM::raiseDelay(7200), *keeper_); }), "NotAllowed");
  EXPECT_EQ(refusalOf([&] { vault.client().act(FirewallEVM::raiseDelay(300), owner()); }), "NotTighter");
  EXPECT_EQ(refusalOf([&] { vault.client().act(FirewallEVM::raiseDelay(31 * 86400), owner()); }), "BadValue");
  vault.client().act(FirewallEVM::raiseDelay(7200), owner());
  EXPECT_EQ(vault.client().state().delay, 7200);

  // Only the pool of the swap in flight may ask the vault to pay, and nobody may exit but the
  // keeper and the owner.
  const Bytes callback = calldata("uniswapV3SwapCallback(int256,int256,bytes)",
                                  {word(kEther), word(0), word(96), word(0)});
  EXPECT_EQ(refusalOf([&] { vault.client().act(callback, stranger()); }), "NotAllowed");
  EXPECT_EQ(refusalOf([&] { vault.client().act(callback, *keeper_); }), "NotAllowed");
  EXPECT_EQ(refusalOf([&] {
              vault.client().act(FirewallEVM::exit(markets().tokenA, Attestation::Venue::uniswapV2, markets().pairA, 1, 0),
                                 stranger());
            }),
            "NotAllowed");
  EXPECT_EQ(balanceOf(markets().weth, vault.address), kEther);

  // Revoking the co-signer stops every buy; revoking the keeper leaves it nothing to do.
  vault.client().act(FirewallEVM::revokeCosigner(), *keeper_);
  EXPECT_TRUE(vault.client().state().cosignerRevoked());
  EXPECT_EQ(refusalOf([&] { buy(vault, markets().tokenA, Attestation::Venue::uniswapV2, markets().pairA, kEther / 10); }),
            "CosignerMissing");
  vault.client().act(FirewallEVM::revokeKeeper(), owner());
  EXPECT_TRUE(vault.client().state().keeperRevoked());
  EXPECT_EQ(refusalOf([&] { vault.hand->pause(static_cast<Date>(chain().now() + 3600)); }), "NotAllowed");
}

TEST_F(VaultChain, BuysOnBothVenuesValuesAtSpotAndExitsToWETH) {
  chain().startNextDay();
  const Vault vault = makeVault(limitsOf(kEther, 5 * kEther, 20, 0, 10, 1500), 3600, 4 * kEther);
  const Address& token = markets().tokenA;

  // The client finds both markets; each buy is named in its own attestation.
  const auto best = vault.client().pool(token, kEther / 2);
  EXPECT_TRUE(best.pool == markets().pairA || best.pool == markets().poolA);
  EXPECT_EQ(vault.client().venueOf(markets().pairA), Attestation::Venue::uniswapV2);
  EXPECT_EQ(vault.client().venueOf(markets().poolA), Attestation::Venue::uniswapV3);

  const UInt128 spend = kEther / 2;
  const UInt128 quoteV2 = vault.client().quote(Attestation::Venue::uniswapV2, markets().pairA, markets().weth, token, spend);
  const auto first = buy(vault, token, Attestation::Venue::uniswapV2, markets().pairA, spend);
  EXPECT_FALSE(first.sellChecked);  // the local chain has no eth_simulateV1
  EXPECT_EQ(first.got, quoteV2);    // the vault's V2 swap pays out exactly the quoted amount
  EXPECT_EQ(balanceOf(token, vault.address), first.got);
  EXPECT_EQ(balanceOf(markets().weth, vault.address), 4 * kEther - spend);
  auto state = vault.client().state();
  EXPECT_EQ(state.spentToday, spend);
  EXPECT_EQ(state.buysToday, 1u);
  EXPECT_EQ(state.openCount, 1);
  ASSERT_TRUE(state.lastBuyAt.has_value());
  EXPECT_EQ(static_cast<std::uint64_t>(*state.lastBuyAt), chain().now());
  ASSERT_TRUE(vault.client().heldPool(token).has_value());
  EXPECT_EQ(vault.client().heldPool(token)->pool, markets().pairA);

  const UInt128 quoteV3 = vault.client().quote(Attestation::Venue::uniswapV3, markets().poolA, markets().weth, token, spend);
  const auto second = buy(vault, token, Attestation::Venue::uniswapV3, markets().poolA, spend);
  EXPECT_EQ(second.got, quoteV3);
  EXPECT_EQ(balanceOf(token, vault.address), first.got + second.got);
  EXPECT_EQ(balanceOf(markets().weth, vault.address), 4 * kEther - 2 * spend);
  state = vault.client().state();
  EXPECT_EQ(state.spentToday, 2 * spend);
  EXPECT_EQ(state.buysToday, 2u);
  EXPECT_EQ(state.openCount, 1);  // one token, bought twice
  const auto held = vault.client().heldPool(token);
  ASSERT_TRUE(held.has_value());
  EXPECT_EQ(held->pool, markets().poolA);
  EXPECT_EQ(held->venue, Attestation::Venue::uniswapV3);

  // The armed position valued at spot by the client, against the vault's own valuation.
  const UInt128 holding = balanceOf(token, vault.address);
  const auto spot = vault.client().spot(held->venue, held->pool, token);
  EXPECT_NEAR(spot.cash, static_cast<double>(balanceOf(markets().weth, markets().poolA)), 1);
  const double value = spot.price * static_cast<double>(holding);
  const UInt128 vaultValue =
      number(vault.client().ethCall(vault.address, FirewallEVM::spotValue(held->venue, held->pool, token, holding)));
  EXPECT_NEAR(value / static_cast<double>(vaultValue), 1.0, 1e-6);
  EXPECT_NEAR(value / static_cast<double>(2 * spend), 1.0, 0.05);  // both buys moved the price

  // Out again, back to WETH only: half by the keeper, the rest by the owner, each sale valued
  // by the seller's own mark once that mark is the window old, through whichever of the
  // token's pools gives the most. The token counts as open until none of it is left.
  const UInt128 wethBefore = balanceOf(markets().weth, vault.address);
  const UInt128 half = holding / 2;
  EXPECT_EQ(refusalOf([&] {
              vault.client().exit(*keeper_, token, held->venue, held->pool, half, 0, FirewallRoute::publicNode());
            }),
            "TooEarly");
  markedWindow(vault, *keeper_, token);
  const auto byKeeper = vault.client().reference(token, half, false);
  const auto soldV3 = vault.client().exit(*keeper_, token, byKeeper.market.venue, byKeeper.market.pool, half,
                                          byKeeper.value / 100 * 97, FirewallRoute::publicNode());
  EXPECT_GE(soldV3.got, byKeeper.value / 100 * 97);
  EXPECT_LE(soldV3.got, byKeeper.value + byKeeper.value / 1000);
  EXPECT_EQ(balanceOf(markets().weth, vault.address) - wethBefore, soldV3.got);
  EXPECT_EQ(balanceOf(token, vault.address), holding - half);
  EXPECT_EQ(vault.client().state().openCount, 1);
  // The keeper's mark is not the owner's.
  EXPECT_EQ(refusalOf([&] { vault.client().reference(token, holding - half, true); }), "TooEarly");
  markedWindow(vault, owner(), token);
  const auto byOwner = vault.client().reference(token, holding - half, true);
  const auto sold = vault.client().exit(owner(), token, Attestation::Venue::uniswapV2, markets().pairA, std::nullopt,
                                        byOwner.value / 100 * 80, FirewallRoute::publicNode());
  EXPECT_GT(sold.got, byOwner.value / 100 * 80);
  EXPECT_EQ(balanceOf(markets().weth, vault.address) - wethBefore, soldV3.got + sold.got);
  EXPECT_EQ(balanceOf(token, vault.address), 0);
  state = vault.client().state();
  EXPECT_EQ(state.openCount, 0);
  EXPECT_FALSE(vault.client().heldPool(token).has_value());
  EXPECT_EQ(refusalOf([&] {
              vault.client().exit(*keeper_, token, Attestation::Venue::uniswapV2, markets().pairA, std::nullopt, 0,
                                  FirewallRoute::publicNode());
            }),
            "not refused: Failed: the vault holds none");

  std::cout << "gas: buy V2 " << chain().gasUsed(first.hash) << ", buy V3 " << chain().gasUsed(second.hash)
            << ", keeper's exit " << chain().gasUsed(soldV3.hash) << ", owner's exit V2 " << chain().gasUsed(sold.hash)
            << "\n";
}

TEST_F(VaultChain, RefusesEachBuyOutsideItsLimitsByName) {
  chain().startNextDay();
  const Vault vault = makeVault(limitsOf(kEther, kEther * 3 / 2, 20, 0, 1, 1500), 3600, 4 * kEther);
  const Address& a = markets().tokenA;
  const UInt128 tenth = kEther / 10;
  const auto v2 = Attestation::Venue::uniswapV2;

  // Refusals that spend nothing.
  struct Case {
    std::string name;
    std::function<void()> attempt;
  };
  const FirewallEVMClient::CosignFunction late = [&](std::span<const std::uint8_t> digest) {
    chain().advance(120);  // the attestation runs out before the buy is sent
    return cosign()(digest);
  };
  const FirewallEVMClient::CosignFunction none;
  const std::vector<Case> cases = {
      {"CosignerMissing", [&] { buy(vault, a, v2, markets().pairA, tenth, none); }},
      {"CosignerMissing",
       [&] {
         auto attestation = attestationFor(vault, tenth, 7);
         const auto signature = cosign()(attestation.evmDigest(LocalChain::chainId, markets().pairA));
         vault.client().act(FirewallEVM::buy(attestation, signature), *keeper_);
       }},
      {"OverBuyCap", [&] { buy(vault, a, v2, markets().pairA, 2 * kEther); }},
      {"TooLittle", [&] { buy(vault, a, v2, markets().pairA, tenth, std::nullopt, 1'000'000 * kTokenUnit); }},
      {"NotThePool", [&] { buy(vault, a, v2, markets().poolA, tenth); }},
      {"NotThePool", [&] { buy(vault, a, Attestation::Venue::uniswapV3, markets().pairA, tenth); }},
      {"BadVenue", [&] { buy(vault, a, Attestation::Venue::pumpSwap, markets().pairA, tenth, std::nullopt, 1); }},
      {"NotAToken", [&] { buy(vault, markets().weth, v2, markets().pairA, tenth, std::nullopt, 1); }},
      {"Expired", [&] { buy(vault, a, v2, markets().pairA, tenth, late); }},
      {"WrongPolicy",
       [&] {
         auto attestation = attestationFor(vault, tenth, 8);
         attestation.policyHash = hashOf("another book");
         sendAttestation(vault, attestation);
       }},
  };
  for (const Case& c : cases) EXPECT_EQ(refusalOf(c.attempt), c.name);
  auto state = vault.client().state();
  EXPECT_EQ(state.buysToday, 0u);
  EXPECT_EQ(state.spentToday, 0);
  EXPECT_EQ(state.cash, 4 * kEther);
  EXPECT_EQ(balanceOf(a, vault.address), 0);

  // The client itself will not sign for another policy than the vault runs.
  EXPECT_EQ(thrownOf<FirewallFailure>([&] {
              vault.client().buy(*keeper_, a, v2, markets().pairA, tenth, 1, hashOf("commit"), hashOf("another book"),
                                 cosign(), 1.0e9);
            })->kind(),
            FirewallFailure::Case::policyChanged);

  // Within the limits, then over the day's cap and the open count.
  buy(vault, a, v2, markets().pairA, kEther);
  EXPECT_EQ(refusalOf([&] { buy(vault, a, v2, markets().pairA, kEther * 6 / 10); }), "OverDayCap");
  EXPECT_EQ(refusalOf([&] { buy(vault, markets().tokenB, v2, markets().pairB, tenth); }), "TooManyOpen");

  // A nonce serves once.
  const auto once = attestationFor(vault, tenth, 42);
  sendAttestation(vault, once);
  EXPECT_EQ(refusalOf([&] { sendAttestation(vault, once); }), "NonceUsed");

  // The spacing between buys, then the day's count.
  auto limits = vault.client().state().limits;
  limits.gap = 600;
  vault.hand->tighten(limits);
  EXPECT_EQ(refusalOf([&] { buy(vault, a, v2, markets().pairA, tenth); }), "TooSoon");
  chain().advance(601);
  buy(vault, a, v2, markets().pairA, tenth);
  limits.buysPerDay = 3;
  vault.hand->tighten(limits);
  chain().advance(601);
  EXPECT_EQ(refusalOf([&] { buy(vault, a, v2, markets().pairA, tenth); }), "TooManyBuys");
  state = vault.client().state();
  EXPECT_EQ(state.buysToday, 3u);
  EXPECT_EQ(state.spentToday, kEther + 2 * tenth);
  EXPECT_EQ(state.cash, 4 * kEther - kEther - 2 * tenth);

  // A new UTC day starts the counts again; a pause stops buys but not exits.
  chain().startNextDay();
  state = vault.client().state();
  EXPECT_EQ(state.buysToday, 0u);
  EXPECT_EQ(state.spentToday, 0);
  buy(vault, a, v2, markets().pairA, tenth);
  vault.hand->pause(static_cast<Date>(chain().now() + 3600));
  chain().advance(601);
  EXPECT_EQ(refusalOf([&] { buy(vault, a, v2, markets().pairA, tenth); }), "Paused");

  // An exit only through the factory's own pool of the token.
  EXPECT_EQ(refusalOf([&] {
              vault.client().exit(*keeper_, a, v2, markets().poolA, std::nullopt, 0, FirewallRoute::publicNode());
            }),
            "NotThePool");

  // An exit that would sell further below the vault's reference than it allows: a stranger
  // sells a hundredth of the pair's tokens into it in the block before.
  limits.exitSlipBps = 10;
  vault.hand->tighten(limits);
  markedWindow(vault, *keeper_, a);
  const auto& lp = chain().accounts()[1];
  swapIn(chain(), markets(), lp, v2, markets().pairA, a, balanceOf(a, markets().pairA) / 100);
  EXPECT_EQ(refusalOf([&] {
              vault.client().exit(*keeper_, a, v2, markets().pairA, std::nullopt, 0, FirewallRoute::publicNode());
            }),
            "UnderFloor");
  EXPECT_GT(balanceOf(a, vault.address), 0);
}


// ---- What a keeper key alone, or a stranger, could do to a vault ----------------------------

// A stranger's V3 pool of the token at another fee tier, a thousandth of the price, 0.01 WETH
// deep: the keeper, with no co-signature, must not sell the holding through it. The floor comes
// from the best of the token's pools, so a pool of anybody's making can only raise it.
TEST_F(VaultChain, AStrangersPoolAtAnotherTierSetsNoFloor) {
  chain().startNextDay();
  const Vault vault = makeVault(limitsOf(kEther, 5 * kEther, 20, 0, 10, 1500), 600, 2 * kEther);
  const Address& token = markets().tokenA;
  const auto v2 = Attestation::Venue::uniswapV2;
  const auto v3 = Attestation::Venue::uniswapV3;
  buy(vault, token, v2, markets().pairA, kEther);
  const UInt128 held = balanceOf(token, vault.address);
  const UInt128 worth = vault.client().quote(v2, markets().pairA, token, markets().weth, held);

  const auto& lp = chain().accounts()[1];
  chain().send(lp, token, calldata("transfer(address,uint256)", {word(stranger().address()), word(1'000'000 * kTokenUnit)}));
  wrap(chain(), stranger(), markets().weth, kEther / 100);
  const Address rigged = v3Pool(chain(), markets(), stranger(), token, 1'000'000 * kTokenUnit, kEther / 100, 500);
  const UInt128 cash = balanceOf(markets().weth, vault.address);

  markedWindow(vault, *keeper_, token);
  const auto reference = vault.client().reference(token, held, false);
  EXPECT_NE(reference.market.pool, rigged);
  EXPECT_GE(reference.value, worth / 100 * 99);
  const std::string refused =
      refusalOf([&] { vault.client().act(FirewallEVM::exit(token, v3, rigged, held, 0), *keeper_); });
  const UInt128 got = balanceOf(markets().weth, vault.address) - cash;
  EXPECT_EQ(refused, "UnderFloor") << "the vault sold a holding worth " << static_cast<double>(worth) / 1e18
                                   << " WETH for " << static_cast<double>(got) / 1e18 << " WETH";
  EXPECT_EQ(balanceOf(token, vault.address), held);
  // Through the honest V3 pool, which the vault did not buy in, the keeper sells for what the
  // best pool gives.
  const auto sold = vault.client().exit(*keeper_, token, v3, markets().poolA, held / 2, 0, FirewallRoute::publicNode());
  EXPECT_GE(sold.got, reference.value / 2 / 100 * 85);

  // The owner keeps its way out: its own exit once its own mark serves...
  markedWindow(vault, owner(), token);
  const auto soldByOwner =
      vault.client().exit(owner(), token, v3, markets().poolA, held / 4, 0, FirewallRoute::publicNode());
  EXPECT_GT(soldByOwner.got, 0);
  // ...and the tokens themselves after the delay.
  const UInt128 rest = balanceOf(token, vault.address);
  vault.client().act(FirewallEVM::queue(FirewallKind::withdraw, FirewallEVM::withdraw(token, rest)), owner());
  chain().advance(601);
  const UInt128 ownerBefore = balanceOf(token, owner().address());
  vault.hand->execute(FirewallKind::withdraw);
  EXPECT_EQ(balanceOf(token, owner().address()) - ownerBefore, rest);
  EXPECT_EQ(vault.client().state().openCount, 0);
}

// The keeper's mark has stood its window; a stranger dumps the token into the pair and the
// keeper's sale follows in the same block. The floor is the pair's price over the window since
// the mark, which the dump cannot reach, nor can it in the block after. A mark serves only
// from the window's end to its slack's, never in its own block.
TEST_F(VaultChain, AnExitsFloorIsNotMovedByTradesInItsOwnBlock) {
  chain().startNextDay();
  const Vault vault = makeVault(limitsOf(kEther, 5 * kEther, 20, 0, 10, 1500), 600, 2 * kEther);
  const Address& token = markets().tokenB;
  const auto v2 = Attestation::Venue::uniswapV2;
  buy(vault, token, v2, markets().pairB, kEther);
  const UInt128 held = balanceOf(token, vault.address);
  const UInt128 cash = balanceOf(markets().weth, vault.address);
  const std::string marked = vault.client().mark(*keeper_, token, FirewallRoute::publicNode());
  chain().advance(static_cast<std::uint64_t>(ExitWindow::seconds));

  // Ten times the pair's tokens: the price falls to about a hundredth.
  const auto& lp = chain().accounts()[1];
  const UInt128 dump = 10 * balanceOf(token, markets().pairB);
  chain().send(lp, token, calldata("transfer(address,uint256)", {word(stranger().address()), word(dump)}));
  const UInt128 tokensIn = balanceOf(token, markets().pairB), wethIn = balanceOf(markets().weth, markets().pairB);
  const UInt128 out = dump * 997 / 1000 * wethIn / (tokensIn + dump * 997 / 1000) * 99 / 100;
  const bool tokenFirst = token < markets().weth;
  chain().holdBlocks();
  chain().sendUnmined(stranger(), token, calldata("transfer(address,uint256)", {word(markets().pairB), word(dump)}), 3'000'000'000);
  const std::string dumped = chain().sendUnmined(
      stranger(), markets().pairB,
      calldata("swap(uint256,uint256,address,bytes)",
               {word(tokenFirst ? 0 : out), word(tokenFirst ? out : 0), word(stranger().address()), word(128), word(0)}),
      2'000'000'000);
  const std::string sold = chain().sendUnmined(*keeper_, vault.address, FirewallEVM::exit(token, v2, markets().pairB, held, 0));
  chain().mineHeld();
  ASSERT_TRUE(chain().succeeded(dumped));
  EXPECT_FALSE(chain().succeeded(sold)) << "the vault sold for "
                                        << static_cast<double>(balanceOf(markets().weth, vault.address) - cash) / 1e18
                                        << " WETH what the vault paid 1 WETH for";
  EXPECT_EQ(balanceOf(token, vault.address), held);
  // The block after, the dump counts for a second of the window: still under.
  EXPECT_EQ(refusalOf([&] { vault.client().act(FirewallEVM::exit(token, v2, markets().pairB, held, 0), *keeper_); }),
            "UnderFloor");
  // A mark past its slack is no floor, nor is one in the sale's own block.
  chain().advance(static_cast<std::uint64_t>(ExitWindow::slack));
  EXPECT_EQ(refusalOf([&] { vault.client().act(FirewallEVM::exit(token, v2, markets().pairB, held, 0), *keeper_); }),
            "TooLate");
  chain().holdBlocks();
  chain().sendUnmined(*keeper_, vault.address, FirewallEVM::mark(token), 2'000'000'000);
  const std::string same = chain().sendUnmined(*keeper_, vault.address, FirewallEVM::exit(token, v2, markets().pairB, held, 0));
  chain().mineHeld();
  EXPECT_FALSE(chain().succeeded(same));
  EXPECT_EQ(balanceOf(token, vault.address), held);
  // A price that stood the whole window is the market's: the sale after it goes through.
  chain().advance(static_cast<std::uint64_t>(ExitWindow::seconds));
  const auto exited = vault.client().exit(*keeper_, token, v2, markets().pairB, std::nullopt, 0, FirewallRoute::publicNode());
  EXPECT_GT(exited.got, 0);
  EXPECT_EQ(balanceOf(token, vault.address), 0);
  EXPECT_EQ(vault.client().state().openCount, 0);
  std::cout << "gas: mark " << chain().gasUsed(marked) << ", keeper's exit V2 " << chain().gasUsed(exited.hash) << "\n";
}

// The keeper's floor is the pool's own sale value, its fee and the sale's impact counted, on
// either venue: an honest sale passes at a slippage of 0.1 %; after a stranger's sale of a
// hundredth of the pool's tokens, which takes 2 % off the price, it is refused at 0.5 % and
// passes at 3 %.
TEST_F(VaultChain, TheKeepersFloorIsThePoolsOwnSaleValueOnBothVenues) {
  chain().startNextDay();
  const auto& lp = chain().accounts()[1];
  struct Case {
    std::uint16_t slip;
    bool moved;
    const char* outcome;
  };
  for (const auto venue : {Attestation::Venue::uniswapV2, Attestation::Venue::uniswapV3}) {
    for (const Case c : {Case{10, false, "no failure"}, Case{50, true, "UnderFloor"}, Case{300, true, "no failure"}}) {
      // A token of its own, its pair and pool at one price: the buy makes its venue's the best.
      const Market market = freshMarket(chain(), markets(), 2'000'000 * kTokenUnit, 20 * kEther);
      const Address& token = market.token;
      const Address& pool = market.at(venue);
      const Vault vault = makeVault(limitsOf(kEther, 5 * kEther, 20, 0, 10, c.slip), 600, kEther);
      buy(vault, token, venue, pool, kEther / 10);
      const UInt128 little = balanceOf(token, vault.address) / 1000;
      const std::string marked = vault.client().mark(*keeper_, token, FirewallRoute::publicNode());
      chain().advance(static_cast<std::uint64_t>(ExitWindow::seconds));
      if (c.moved) swapIn(chain(), markets(), lp, venue, pool, token, balanceOf(token, pool) / 100);
      EXPECT_EQ(refusalOf([&] { vault.client().act(FirewallEVM::exit(token, venue, pool, little, 0), *keeper_); }),
                c.outcome)
          << "venue " << static_cast<int>(venue) << ", slippage " << c.slip;
      if (!c.moved)
        std::cout << "gas: mark of a pair and a pool " << (venue == Attestation::Venue::uniswapV2 ? "(V2 sale) " : "(V3 sale) ")
                  << chain().gasUsed(marked) << "\n";
    }
  }
}

// Anyone may send the vault a base unit of a token it holds just before its full exit: a rest
// the pool gives nothing for must not keep the token's open slot.
TEST_F(VaultChain, DustSentInDoesNotHoldAnOpenSlot) {
  chain().startNextDay();
  const Vault vault = makeVault(limitsOf(kEther, 5 * kEther, 20, 0, 1, 1500), 600, 2 * kEther);
  const Address& token = markets().tokenA;
  const auto v2 = Attestation::Venue::uniswapV2;
  buy(vault, token, v2, markets().pairA, kEther / 10);
  const UInt128 held = balanceOf(token, vault.address);
  const auto& lp = chain().accounts()[1];
  chain().send(lp, token, calldata("transfer(address,uint256)", {word(vault.address), word(1)}));

  markedWindow(vault, *keeper_, token);
  vault.client().exit(*keeper_, token, v2, markets().pairA, held, 0, FirewallRoute::publicNode());
  EXPECT_EQ(balanceOf(token, vault.address), 1);
  EXPECT_EQ(vault.client().state().openCount, 0);
  EXPECT_FALSE(vault.client().heldPool(token).has_value());
  // The slot is free for the next token.
  EXPECT_EQ(refusalOf([&] { buy(vault, markets().tokenB, v2, markets().pairB, kEther / 10); }), "no failure");
  EXPECT_EQ(vault.client().state().openCount, 1);
}

// An owner's change that lapsed can never run, so it must not stand in the way of the keeper's
// own policy, which the client queues once it sees the change lapsed.
TEST_F(VaultChain, ALapsedOwnersChangeDoesNotHoldTheKeepersQueue) {
  const auto limits = limitsOf(kEther, 10 * kEther, 20, 0, 10, 1500);
  const Vault vault = makeVault(limits, 600, 0);
  const auto ownersBook = hashOf("the owner's book");
  vault.client().act(FirewallEVM::queue(FirewallKind::policy, FirewallEVM::policy(ownersBook, limits)), owner());
  const auto keepersBook = bytesOf(hashOf("the keeper's book"));
  const auto looser = limitsOf(2 * kEther, 10 * kEther, 20, 0, 10, 1500);
  EXPECT_EQ(refusalOf([&] { vault.hand->queuePolicy(keepersBook, looser); }), "OwnersItem");

  chain().advance(600 + 172800 + 60);
  EXPECT_EQ(refusalOf([&] { vault.hand->execute(FirewallKind::policy); }), "TooLate");
  auto state = vault.client().state();
  ASSERT_EQ(state.pending.size(), 1u);
  const std::vector<FirewallPolicy::Step> steps = {{FirewallPolicy::Step::Queue{keepersBook, looser}}};
  EXPECT_EQ(refusalOf([&] { vault.hand->apply(steps); }), "no failure");
  state = vault.client().state();
  ASSERT_EQ(state.pending.size(), 1u);
  EXPECT_FALSE(state.pending[0].byOwner);
  ASSERT_TRUE(state.pending[0].policy.has_value());
  EXPECT_EQ(state.pending[0].policy->hash, keepersBook);
}

// Native coin forced in by a contract that destroys itself can be taken out by the owner.
TEST_F(VaultChain, NativeCoinForcedInCanLeave) {
  const Vault vault = makeVault(limitsOf(kEther, 10 * kEther, 20, 0, 10, 1500), 600, 0);
  Bytes destroyer = {0x73};
  destroyer.insert(destroyer.end(), vault.address.begin(), vault.address.end());
  destroyer.push_back(0xFF);  // SELFDESTRUCT to the vault, from the creation code itself
  chain().client().transact(stranger(), std::nullopt, destroyer, static_cast<std::uint64_t>(kEther / 2),
                            FirewallRoute::publicNode());
  ASSERT_EQ(chain().client().balance(vault.address), kEther / 2);

  const Bytes native(20, 0);
  EXPECT_EQ(refusalOf([&] {
              vault.client().act(FirewallEVM::queue(FirewallKind::withdraw, FirewallEVM::withdraw(native, kEther / 2)),
                                 owner());
            }),
            "no failure");
  chain().advance(601);
  const UInt128 before = chain().client().balance(owner().address());
  EXPECT_EQ(refusalOf([&] { vault.hand->execute(FirewallKind::withdraw); }), "no failure");
  EXPECT_EQ(chain().client().balance(vault.address), 0);
  EXPECT_EQ(chain().client().balance(owner().address()) - before, kEther / 2);
}

}  // namespace qx::test::vault_chain
