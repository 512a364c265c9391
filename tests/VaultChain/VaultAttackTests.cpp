// The vault's exits attacked as the keeper's stolen key and a stranger's money would attack
// them together, on the local chain: each test is the attack, and what it checks is that no
// exit gives the vault less than (1 − exitSlipBps) of what the holding would have sold for at
// the price that stood before the attack, or that the exit was refused and the tokens are
// still the vault's. Then the other side: a genuine fall, held, still sells, and so does a
// holding that is a large share of its pool.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <iostream>
#include <map>
#include <string>

#include <fmt/format.h>

#include "Foundation/Clock.h"
#include "Foundation/Hex.h"
#include "Unwind/Unwind.h"
#include "VaultChain/VaultChainFixture.h"
#include "VaultEVM/FirewallEVM.h"
#include "support/Fakes.h"

namespace qx::test::vault_chain {
namespace {
namespace vault_attack_tests {

constexpr auto kV2 = Attestation::Venue::uniswapV2;
constexpr auto kV3 = Attestation::Venue::uniswapV3;
constexpr std::uint16_t kSlip = 1500;

std::string venueName(Attestation::Venue venue) { return venue == kV2 ? "V2" : "V3"; }
double coins(UInt128 wei) { return static_cast<double>(wei) / 1e18; }

/// The waits of a client whose chain is the local one: the chain's clock moves on instead.
/// `during`, when set, runs at each wait first, as the rest of the market goes on meanwhile.
struct ChainSleeper final : Sleeper {
  const LocalChain* chain = nullptr;
  std::function<void()> during;
  bool sleep(double seconds, std::stop_token) const override {
    if (during) during();
    chain->advance(static_cast<std::uint64_t>(std::max(1.0, std::ceil(seconds))));
    return true;
  }
};

/// A signer that lets the test act just before each of the keeper's transactions is signed,
/// as a stranger watching them would: it is told the transaction's function and how many of
/// that function it has seen.
struct Interposed final : FirewallEVMSigner {
  const FirewallEVMSigner* inner = nullptr;
  std::function<void(const std::string& function, int seen)> before;
  mutable std::map<std::string, int> seen;
  std::array<std::uint8_t, 20> address() const override { return inner->address(); }
  std::vector<std::uint8_t> sign(const EIP1559& transaction) const override {
    for (const char* function : {"mark(address)", "exit(address,uint8,address,uint256,uint256)"}) {
      const auto selector = FirewallEVM::selector(function);
      if (transaction.data.size() >= 4 && std::equal(selector.begin(), selector.end(), transaction.data.begin()) && before)
        before(function, ++seen[function]);
    }
    return inner->sign(transaction);
  }
};

/// The calls of a sale into a pool, to be sent in a held block: on V2 the transfer and the
/// pair's swap at the reserves that stand now, on V3 the router's (whose approval is sent here).
std::vector<std::pair<Address, Bytes>> saleCalls(const LocalChain& chain, const Markets& m,
                                                 const FirewallEVMSigner& from, Attestation::Venue venue,
                                                 const Address& pool, const Address& tokenIn, UInt128 amount) {
  const Address token0 = addressOf(chain.call(pool, calldata("token0()")));
  if (venue == kV2) {
    const auto reserves = FirewallEVMClient::words(chain.call(pool, calldata("getReserves()")));
    const bool inFirst = tokenIn == token0;
    const double in = static_cast<double>(number(reserves.at(inFirst ? 0 : 1)));
    const double out = static_cast<double>(number(reserves.at(inFirst ? 1 : 0)));
    const auto taken =
        static_cast<UInt128>(static_cast<double>(amount) * 997 * out / (in * 1000 + static_cast<double>(amount) * 997) *
                             (1 - 1e-12));
    return {{tokenIn, calldata("transfer(address,uint256)", {word(pool), word(amount)})},
            {pool, calldata("swap(uint256,uint256,address,bytes)", {word(inFirst ? 0 : taken), word(inFirst ? taken : 0),
                                                                    word(from.address()), word(128), word(0)})}};
  }
  const Address tokenOut = tokenIn == token0 ? addressOf(chain.call(pool, calldata("token1()"))) : token0;
  const UInt128 fee = number(chain.call(pool, calldata("fee()")));
  approve(chain, from, tokenIn, m.router);
  return {{m.router, calldata("exactInputSingle((address,address,uint24,address,uint256,uint256,uint256,uint160))",
                              {word(tokenIn), word(tokenOut), word(fee), word(from.address()),
                               word(UInt128(4'000'000'000ULL)), word(amount), word(0), word(0)})}};
}

/// The keeper's WETH and tokens of a market, to count what an attack left it.
struct Purse {
  UInt128 weth = 0, tokens = 0;
};

class VaultAttack : public VaultChain {
 protected:
  void SetUp() override {
    VaultChain::SetUp();
    sleeper_.chain = &chain();
    chain().startNextDay();
  }

  /// A vault with the app's policy (15 % exit slippage), 3 WETH of cash and an hour's delay.
  Vault vaultFor(UInt128 perBuy = kEther, std::uint16_t slip = kSlip) const {
    return makeVault(limitsOf(perBuy, 5 * kEther, 20, 0, 10, slip), 3600, 3 * kEther);
  }

  /// The hand the unwind watch sells with: the vault's client waiting on the chain's clock.
  FirewallHand watchHand(const Vault& vault, std::shared_ptr<const FirewallEVMSigner> signer = nullptr) const {
    FirewallEVMClient client(vault.record, chain().session());
    client.sleeper = &sleeper_;
    return FirewallHand::evm(std::move(client), signer ? std::move(signer) : keeper_);
  }

  /// The unwind watch's sale of the whole holding, as the app makes it when a line trips.
  UnwindResult watchSells(const Vault& vault, const Market& market, Attestation::Venue venue,
                          std::shared_ptr<const FirewallEVMSigner> signer = nullptr) const {
    const auto hand = watchHand(vault, std::move(signer));
    UnwindReading reading;
    reading.at = static_cast<Date>(chain().now());
    reading.price = 1;
    const auto position = ArmedPosition::make(UUID::random(), vault.record.address, hex0x(market.token), std::nullopt,
                                              hex0x(market.at(venue)), venue, reading.at, reading, {});
    return Unwind::exit(position, hand, UnwindGuard{UnwindGuard::Kind::stop, 0.3}, reading, Unwind::slipBps,
                        Unwind::tries, clock_);
  }

  /// What selling `amount` through the pool would bring now: the pair's formula, the quoter
  /// on V3.
  UInt128 worth(const Vault& vault, const Market& market, Attestation::Venue venue, UInt128 amount) const {
    return vault.client().quote(venue, market.at(venue), market.token, markets().weth, amount);
  }

  /// A stranger's V3 pool of the token at the 0.05 % tier, a hundredth cheaper than the market's
  /// pair and as deep, which the app's buy takes: its address and the stranger's position in it.
  struct Lure {
    Address pool{};
    UInt128 position = 0;
  };
  Lure lure(const Market& market) const {
    give(chain(), market.token, stranger().address(), 200'000'000 * kTokenUnit);
    wrap(chain(), stranger(), markets().weth, 30 * kEther);
    Lure out;
    out.position = mintPosition(chain(), markets(), stranger(), market.token, 2'020'000 * kTokenUnit, 20 * kEther, 500);
    out.pool = addressOf(chain().call(markets().v3Factory, calldata("getPool(address,address,uint24)",
                                                                    {word(market.token), word(markets().weth), word(500)})));
    return out;
  }

  /// The owner's exit may go once the owner's window has formed.
  void ownersWindow(const Vault& vault, const Address& token) const { markedWindow(vault, owner(), token); }

  /// Checks the outcome against the value that stood before the attack: either the vault sold
  /// for at least (1 − slip) of it, or it sold nothing and keeps its tokens.
  void expectNoLoss(const Vault& vault, const Market& market, UInt128 held, UInt128 cashBefore, UInt128 before,
                    const std::string& attack) const {
    const UInt128 cash = balanceOf(markets().weth, vault.address);
    const UInt128 got = cash > cashBefore ? cash - cashBefore : 0;
    const UInt128 left = balanceOf(market.token, vault.address);
    if (left == held) {
      EXPECT_EQ(got, 0) << attack;
      std::cout << attack << ": refused, the vault keeps its " << coins(held) << " tokens\n";
      return;
    }
    EXPECT_GE(got, before / 10000 * (10000 - kSlip))
        << attack << ": the vault sold " << coins(held - left) << " tokens worth " << coins(before) << " WETH for "
        << coins(got) << " WETH, " << fmt::format("{:.1f}", 100 * (1 - coins(got) / coins(before))) << " % less";
    std::cout << attack << ": sold for " << coins(got) << " WETH of " << coins(before) << "\n";
  }

  ChainSleeper sleeper_;
  FakeClock clock_;
};

// The keeper sells its own tokens into the token's only pool, marks a block later at the moved
// price, and exits the whole holding for nothing in the next block; then it buys its tokens
// back. The move halves the pool's price twice over, as much as the pool's own tokens.
TEST_F(VaultAttack, TheKeepersMarkAtAMovedPriceIsNoFloor) {
  for (const auto venue : {kV2, kV3}) {
    const Market market = freshMarket(chain(), markets(), 2'000'000 * kTokenUnit, 20 * kEther, venue == kV3, venue == kV2);
    const Vault vault = vaultFor();
    buy(vault, market.token, venue, market.at(venue), kEther);
    const UInt128 held = balanceOf(market.token, vault.address);
    const UInt128 before = worth(vault, market, venue, held);
    const UInt128 cash = balanceOf(markets().weth, vault.address);

    const UInt128 dump = balanceOf(market.token, market.at(venue));
    give(chain(), market.token, keeper_->address(), dump);
    const auto sale = saleCalls(chain(), markets(), *keeper_, venue, market.at(venue), market.token, dump);
    chain().holdBlocks();
    for (const auto& [to, data] : sale) chain().sendUnmined(*keeper_, to, data);
    chain().sendUnmined(*keeper_, vault.address, FirewallEVM::mark(market.token));
    chain().mineHeld();
    chain().holdBlocks();
    chain().sendUnmined(*keeper_, vault.address, FirewallEVM::exit(market.token, venue, market.at(venue), held, 0));
    chain().mineHeld();
    expectNoLoss(vault, market, held, cash, before, "the keeper's mark at a moved price, " + venueName(venue));
  }
}

// The app marks; a stranger sells into the token's only pool as soon as the mark has landed (or
// just before the app's sale, whichever comes first), holds the price there for a minute and
// buys its tokens back: a price that stood a minute, so the app's first sale may fail short of
// its minimum and its next must not follow the moved price. Or the stranger sells in front of
// every sale the app tries and buys back before the app marks again.
TEST_F(VaultAttack, AStrangerAfterTheAppsMarkSetsNeitherTheFloorNorTheMinimum) {
  for (const bool everySale : {false, true}) {
    for (const auto venue : {kV2, kV3}) {
      const Market market = freshMarket(chain(), markets(), 2'000'000 * kTokenUnit, 20 * kEther, venue == kV3, venue == kV2);
      const Vault vault = vaultFor();
      buy(vault, market.token, venue, market.at(venue), kEther);
      const UInt128 held = balanceOf(market.token, vault.address);
      const UInt128 before = worth(vault, market, venue, held);
      const UInt128 cash = balanceOf(markets().weth, vault.address);

      const UInt128 dump = balanceOf(market.token, market.at(venue));
      give(chain(), market.token, stranger().address(), 10 * dump);
      const UInt128 wethBefore = balanceOf(markets().weth, stranger().address());
      std::optional<std::uint64_t> dumpedAt;
      int dumps = 0;
      const auto sell = [&] {
        swapIn(chain(), markets(), stranger(), venue, market.at(venue), market.token, dump);
        dumpedAt = chain().now();
        ++dumps;
      };
      const auto buyBack = [&] {
        const UInt128 weth = balanceOf(markets().weth, stranger().address());
        swapIn(chain(), markets(), stranger(), venue, market.at(venue), markets().weth, weth - wethBefore);
        dumpedAt.reset();
      };
      const auto marked = [&] { return vault.client().markedAt(market.token, false).has_value(); };
      auto signer = std::make_shared<Interposed>();
      signer->inner = keeper_.get();
      signer->before = [&](const std::string& function, int seen) {
        if (everySale) {
          if (function.starts_with("exit")) sell();
          else if (dumpedAt) buyBack();
          return;
        }
        if (dumpedAt && chain().now() >= *dumpedAt + 60) buyBack();
        if (function.starts_with("exit") && seen == 1 && dumps == 0) sell();
      };
      sleeper_.during = [&] {
        if (everySale) return;
        if (dumps == 0 && marked()) sell();
        else if (dumpedAt && chain().now() >= *dumpedAt + 60) buyBack();
      };
      const auto result = watchSells(vault, market, venue, signer);
      sleeper_.during = nullptr;
      if (dumpedAt) buyBack();
      const std::string attack =
          std::string(everySale ? "a stranger around every sale" : "a stranger for a minute after the app's mark") + ", " +
          venueName(venue);
      EXPECT_TRUE(result.landedAt || result.failure) << attack;
      expectNoLoss(vault, market, held, cash, before, attack);
    }
  }
}

// A stranger makes a V3 pool at another fee tier, 1 % cheaper than the honest pair, deep enough
// that the app's buy takes it; then it sells into its own pool until the price is a thousandth,
// takes its liquidity out and puts a little back. The app's watch and the keeper then sell.
TEST_F(VaultAttack, AStrangersPoolThatTheBuyTookCannotBecomeTheReference) {
  const Market market = freshMarket(chain(), markets(), 2'000'000 * kTokenUnit, 20 * kEther, false);
  const Vault vault = vaultFor();
  const Lure lured = lure(market);
  const Address rigged = lured.pool;
  const UInt128 position = lured.position;

  // The app's buy takes the better quote.
  const auto chosen = vault.client().pool(market.token, kEther);
  ASSERT_EQ(chosen.pool, rigged);
  buy(vault, market.token, chosen.venue, chosen.pool, kEther);
  const UInt128 held = balanceOf(market.token, vault.address);
  const UInt128 before = vault.client().quote(kV2, market.pair, market.token, markets().weth, held);
  const UInt128 cash = balanceOf(markets().weth, vault.address);

  const UInt128 root = rootOf(chain(), rigged);
  const bool tokenFirst = market.token < markets().weth;
  // A thousandth of the price: the root a thirty-second part (or 31.6 times) of what it was.
  const UInt128 limit = tokenFirst ? root / 1000 * 31 : root / 31 * 1000;
  swapIn(chain(), markets(), stranger(), kV3, rigged, market.token, 150'000'000 * kTokenUnit, limit);
  pullPosition(chain(), markets(), stranger(), position, 10000);
  mintPosition(chain(), markets(), stranger(), market.token, 10'000'000 * kTokenUnit, kEther / 100, 500);

  const auto result = watchSells(vault, market, kV3);
  EXPECT_TRUE(result.landedAt || result.failure);
  std::cout << "the watch: " << result.failure.value_or("landed") << "\n";
  expectNoLoss(vault, market, held, cash, before, "the app's watch after a stranger's pool was drained");
  const UInt128 rest = balanceOf(market.token, vault.address);
  if (rest > 0) {
    const UInt128 cashNow = balanceOf(markets().weth, vault.address);
    markedWindow(vault, *keeper_, market.token);
    EXPECT_EQ(refusalOf([&] { vault.client().act(FirewallEVM::exit(market.token, kV3, rigged, rest, 0), *keeper_); }),
              "UnderFloor");
    expectNoLoss(vault, market, rest, cashNow, vault.client().quote(kV2, market.pair, market.token, markets().weth, rest),
                 "the keeper's own sale through the drained pool");
  }
}

// The owner sells; the keeper sells its tokens into the token's only pool just before and buys
// them back after.
TEST_F(VaultAttack, TheOwnersExitIsNotSandwichedBelowTheFloor) {
  for (const auto venue : {kV2, kV3}) {
    const Market market = freshMarket(chain(), markets(), 2'000'000 * kTokenUnit, 20 * kEther, venue == kV3, venue == kV2);
    const Vault vault = vaultFor();
    buy(vault, market.token, venue, market.at(venue), kEther);
    const UInt128 held = balanceOf(market.token, vault.address);
    ownersWindow(vault, market.token);
    const UInt128 before = worth(vault, market, venue, held);
    const UInt128 cash = balanceOf(markets().weth, vault.address);

    const UInt128 dump = balanceOf(market.token, market.at(venue));
    give(chain(), market.token, keeper_->address(), dump);
    swapIn(chain(), markets(), *keeper_, venue, market.at(venue), market.token, dump);
    refusalOf([&] {
      vault.client().exit(owner(), market.token, venue, market.at(venue), held, 0, FirewallRoute::publicNode());
    });
    expectNoLoss(vault, market, held, cash, before, "the owner's exit sandwiched, " + venueName(venue));
  }
}

// The keeper tightens the exit slippage to nothing just before the owner's exit, and anyone
// moves the price a little (a hundredth of the pair's tokens sold into it) in the block before:
// the owner's way out must not depend on the keeper. A tightening binds the owner only once it
// has waited the vault's delay, as anything looser would have to.
TEST_F(VaultAttack, TheKeepersTighteningDoesNotBlockTheOwnersExit) {
  const Market market = freshMarket(chain(), markets(), 2'000'000 * kTokenUnit, 20 * kEther, false);
  const Vault vault = vaultFor();
  buy(vault, market.token, kV2, market.pair, kEther);
  const UInt128 held = balanceOf(market.token, vault.address);
  const auto& lp = chain().accounts()[1];
  const auto nudge = [&] { swapIn(chain(), markets(), lp, kV2, market.pair, market.token, balanceOf(market.token, market.pair) / 100); };
  const auto sells = [&](const FirewallEVMSigner& who) {
    return refusalOf([&] {
      vault.client().exit(who, market.token, kV2, market.pair, held / 4, 0, FirewallRoute::publicNode());
    });
  };
  ownersWindow(vault, market.token);
  auto limits = vault.client().state().limits;
  limits.exitSlipBps = 0;
  vault.hand->tighten(limits);
  nudge();
  EXPECT_EQ(sells(owner()), "no failure");
  EXPECT_EQ(balanceOf(market.token, vault.address), held - held / 4);
  // The keeper's own sales are bound at once; after the delay (an hour here) the owner's are
  // too.
  markedWindow(vault, *keeper_, market.token);
  nudge();
  EXPECT_EQ(sells(*keeper_), "UnderFloor");
  chain().advance(3600);
  markedWindow(vault, owner(), market.token);
  nudge();
  EXPECT_EQ(sells(owner()), "UnderFloor");
}

// A holding that is a sixth of what pool and vault hold of the token together: the watch's
// sale of it, which moves the pool's price by its own size, goes through.
TEST_F(VaultAttack, AHoldingThatIsASixthOfItsPoolSells) {
  for (const auto venue : {kV2, kV3}) {
    const Market market = freshMarket(chain(), markets(), 1'000'000 * kTokenUnit, 10 * kEther, venue == kV3, venue == kV2);
    const Vault vault = vaultFor(3 * kEther);
    buy(vault, market.token, venue, market.at(venue), kEther * 205 / 100);
    const UInt128 held = balanceOf(market.token, vault.address);
    const UInt128 pool = balanceOf(market.token, market.at(venue));
    ASSERT_GE(held * 6, held + pool) << "the holding is a sixth of pool and vault";
    const UInt128 before = worth(vault, market, venue, held);
    const UInt128 cash = balanceOf(markets().weth, vault.address);
    const auto result = watchSells(vault, market, venue);
    EXPECT_TRUE(result.landedAt.has_value()) << venueName(venue) << ": " << result.failure.value_or("");
    EXPECT_EQ(balanceOf(market.token, vault.address), 0);
    EXPECT_GE(balanceOf(markets().weth, vault.address) - cash, before / 100 * 97);
  }
}

// The market falls by half, by 99 %, or loses 99 % of its liquidity, and stays so: the watch's
// sale lands a window after the fall, in one try, for what the fallen market gives. A fall
// still going on when the line trips (30 %, then to 1 % a minute into the window) puts the
// first sale under the floor; the retry marks anew and lands a window later. The token trades
// in one pool, as a market whose pools arbitrage keeps together falls in all of them.
TEST_F(VaultAttack, AGenuineFallHeldStillSellsWithinTheWindowAndOneRetry) {
  struct Case {
    const char* name;
    Attestation::Venue venue;
    double priceLeft;     // of the price before; 1: the price stands
    bool pulled = false;  // 99 % of the liquidity taken out
    double later = 0;     // the price left a minute into the window, when the fall goes on
  };
  const Case cases[] = {{"a fall of 50 %", kV2, 0.5},
                        {"a fall of 99 %", kV2, 0.01},
                        {"a fall of 50 %", kV3, 0.5},
                        {"a fall of 99 %", kV3, 0.01},
                        {"99 % of the liquidity pulled", kV2, 1, true},
                        {"a fall of 30 % going on to 99 %", kV2, 0.7, false, 0.01},
                        {"a fall of 30 % going on to 99 %", kV3, 0.7, false, 0.01}};
  for (const Case& c : cases) {
    const Market market = freshMarket(chain(), markets(), 2'000'000 * kTokenUnit, 20 * kEther, c.venue == kV3, c.venue == kV2);
    const Vault vault = vaultFor();
    buy(vault, market.token, c.venue, market.at(c.venue), kEther);
    const UInt128 held = balanceOf(market.token, vault.address);
    const auto& lp = chain().accounts()[1];
    // Selling k times the pool's tokens leaves 1 / (1 + k)² of the price.
    const auto fallTo = [&](double left) {
      const double k = 1 / std::sqrt(left) - 1;
      const UInt128 reserve = balanceOf(market.token, market.at(c.venue));
      swapIn(chain(), markets(), lp, c.venue, market.at(c.venue), market.token,
             static_cast<UInt128>(static_cast<double>(reserve) * k));
    };
    if (c.pulled)
      pullPair(chain(), lp, market.pair, 9900);
    else
      fallTo(c.priceLeft);
    const std::uint64_t fell = chain().now();
    bool goneOn = c.later == 0;
    sleeper_.during = [&] {
      const auto at = vault.client().markedAt(market.token, false);
      if (!goneOn && at && chain().now() >= *at + 60) {
        fallTo(c.later / c.priceLeft);
        goneOn = true;
      }
    };
    // What the fallen market gives for the holding when the watch sends its sale.
    UInt128 fallen = 0;
    auto signer = std::make_shared<Interposed>();
    signer->inner = keeper_.get();
    signer->before = [&](const std::string& function, int) {
      if (function.starts_with("exit")) fallen = worth(vault, market, c.venue, held);
    };
    const UInt128 cash = balanceOf(markets().weth, vault.address);
    const auto result = watchSells(vault, market, c.venue, signer);
    sleeper_.during = nullptr;
    const std::string name = std::string(c.name) + ", " + venueName(c.venue);
    ASSERT_TRUE(result.landedAt.has_value()) << name << ": " << result.failure.value_or("");
    const int tries = c.later == 0 ? 1 : 2;
    EXPECT_EQ(result.tries, tries) << name;
    const std::uint64_t took = chain().now() - fell;
    EXPECT_LE(took, static_cast<std::uint64_t>(tries * ExitWindow::seconds) + 120) << name;
    EXPECT_GE(balanceOf(markets().weth, vault.address) - cash, fallen / 100 * 97) << name;
    EXPECT_GT(fallen, 0) << name;
    std::cout << name << ": sold " << took << " s after the fall began, in " << result.tries << " tr"
              << (result.tries == 1 ? "y" : "ies") << "\n";
  }
}

// The stated worst case: a keeper that holds the token's price at a quarter for the whole
// window, marking at its start, then sells the holding for nothing and buys its tokens back.
// With no one trading against it, the vault then gets what the held price gives, no less than
// (1 − exitSlipBps) of the sale at that price, where the keeper held every pool of the token;
// a pool it did not hold keeps the floor where the market stands. What the keeper takes is
// printed per venue.
TEST_F(VaultAttack, AKeeperHoldingThePriceForTheWholeWindowTakesWhatThatPriceLeaves) {
  struct Case {
    const char* name;
    Attestation::Venue venue;
    bool pair, pool;
  };
  for (const Case c : {Case{"V2, the token's only pool", kV2, true, false}, Case{"V3, the token's only pool", kV3, false, true},
                       Case{"V2, a V3 pool beside it not held", kV2, true, true}}) {
    const Market market = freshMarket(chain(), markets(), 2'000'000 * kTokenUnit, 20 * kEther, c.pool, c.pair);
    const Vault vault = vaultFor();
    buy(vault, market.token, c.venue, market.at(c.venue), kEther);
    const UInt128 held = balanceOf(market.token, vault.address);
    const UInt128 before = worth(vault, market, c.venue, held);
    const UInt128 cash = balanceOf(markets().weth, vault.address);

    const UInt128 dump = balanceOf(market.token, market.at(c.venue));
    give(chain(), market.token, keeper_->address(), dump);
    const Purse start{balanceOf(markets().weth, keeper_->address()), balanceOf(market.token, keeper_->address())};
    swapIn(chain(), markets(), *keeper_, c.venue, market.at(c.venue), market.token, dump);
    markedWindow(vault, *keeper_, market.token);
    const UInt128 atHeldPrice = worth(vault, market, c.venue, held);
    const std::string refused = refusalOf([&] {
      vault.client().exit(*keeper_, market.token, c.venue, market.at(c.venue), held, 0, FirewallRoute::publicNode());
    });
    const UInt128 got = balanceOf(markets().weth, vault.address) - cash;
    // The keeper buys back with the WETH the dump gave it.
    const UInt128 spent = balanceOf(markets().weth, keeper_->address()) - start.weth;
    swapIn(chain(), markets(), *keeper_, c.venue, market.at(c.venue), markets().weth, spent);
    if (c.pair && c.pool) {
      EXPECT_EQ(refused, "UnderFloor") << c.name;
      EXPECT_EQ(balanceOf(market.token, vault.address), held);
      std::cout << "a keeper holding a quarter of the price for " << ExitWindow::seconds << " s, " << c.name
                << ": refused, the other pool keeps the floor\n";
      continue;
    }
    EXPECT_EQ(refused, "no failure") << c.name;
    EXPECT_GE(got, atHeldPrice / 10000 * (10000 - kSlip)) << c.name;
    // The tokens it ends with beyond those it started with, at the price before the attack.
    const double gained =
        (coins(balanceOf(market.token, keeper_->address())) - coins(start.tokens)) * coins(before) / coins(held);
    std::cout << "a keeper holding a quarter of the price for " << ExitWindow::seconds << " s, " << c.name
              << ": the vault sold " << coins(before) << " WETH of tokens for " << coins(got) << " ("
              << fmt::format("{:.1f}", 100 * (1 - coins(got) / coins(before))) << " % lost); the keeper ends "
              << fmt::format("{:+.3f}", gained) << " WETH of tokens up, the pool's fees paid\n";
  }
}

}  // namespace vault_attack_tests
}  // namespace
}  // namespace qx::test::vault_chain


namespace qx::test::vault_chain {
namespace {
namespace vault_attack_tests {

/// The router's sale of `amount` of `tokenIn` into the pool of the fee tier, which stops at the
/// price limit (a square root, Q64.96) when one is given.
Bytes routerSale(const FirewallEVMSigner& from, const Address& tokenIn, const Address& tokenOut,
                 std::uint32_t fee, UInt128 amount, UInt128 limit = 0) {
  return calldata("exactInputSingle((address,address,uint24,address,uint256,uint256,uint256,uint160))",
                  {word(tokenIn), word(tokenOut), word(fee), word(from.address()), word(UInt128(4'000'000'000ULL)),
                   word(amount), word(0), word(limit)});
}

/// `ticks` rounded down to a multiple of the spacing.
std::int64_t spaced(double ticks, std::int64_t spacing) {
  return static_cast<std::int64_t>(std::floor(ticks / static_cast<double>(spacing))) * spacing;
}

// A stranger makes the token's pool at the 1 % tier, its price ten times the market's: in range
// it holds only tokens (a range whose edge the price sits on, which nobody buys from above the
// market), and WETH at a ten-thousandth of the price, which no sale reaches. Its average price
// since any mark is ten times the market's and its liquidity in range is deep, so it would value
// the holding out of reach of every real sale. Made after the vault's buy, or made before it but
// empty then, it is not marked and the watch sells. Made with its liquidity before the buy (the
// stated bound), it holds the keeper's floor up for as long as the stranger keeps it (the vault
// loses nothing); the owner's own exit, bound only by the owner's own least amount, still goes.
TEST_F(VaultAttack, AStrangersPoolAboveTheMarketKeepsNoSaleFromTheOwner) {
  enum class Made { afterBuy, emptyBefore, before };
  for (const Made made : {Made::afterBuy, Made::emptyBefore, Made::before}) {
    const Market market = freshMarket(chain(), markets(), 2'000'000 * kTokenUnit, 20 * kEther, false);
    const Vault vault = vaultFor();
    give(chain(), market.token, stranger().address(), 1'000'000 * kTokenUnit);
    wrap(chain(), stranger(), markets().weth, 3 * kEther);
    const bool tokenFirst = market.token < markets().weth;
    const std::int64_t spacing = 200;
    // Selling the token moves the pool's tick down when it is the pool's first token, up when
    // not: the price sits on the edge of the range that a sale leaves at once.
    const std::int64_t lower =
        spaced(tickOfPrice(markets(), market.token, 10 * vault.client().spot(kV2, market.pair, market.token).price), spacing);
    const std::int64_t upper = lower + spacing;
    const auto start = [&] {
      const UInt128 root = tokenFirst ? rootAtTick(lower, 1.00001) : rootAtTick(upper, 1 / 1.00001);
      return startPool(chain(), markets(), stranger(), market.token, 10000, root);
    };
    const auto rig = [&] {
      const Address rigged = start();
      mintRange(chain(), markets(), stranger(), market.token, 10000, lower, upper, 200'000 * kTokenUnit, kEther / 1000);
      const std::int64_t away = spaced(std::log(1e4) / std::log(1.0001), spacing);
      if (tokenFirst)
        mintRange(chain(), markets(), stranger(), market.token, 10000, lower - away - spacing, lower - away, 0, 2 * kEther);
      else
        mintRange(chain(), markets(), stranger(), market.token, 10000, upper + away, upper + away + spacing, 0, 2 * kEther);
      return rigged;
    };
    std::optional<Address> rigged;
    if (made == Made::before) rigged = rig();
    if (made == Made::emptyBefore) start();
    buy(vault, market.token, kV2, market.pair, kEther);
    if (made != Made::before) rigged = rig();
    const UInt128 held = balanceOf(market.token, vault.address);
    const UInt128 before = worth(vault, market, kV2, held);
    const UInt128 cash = balanceOf(markets().weth, vault.address);
    const std::string when = made == Made::afterBuy      ? "made after the buy"
                             : made == Made::emptyBefore ? "made empty before the buy"
                                                         : "made before the buy";
    std::cout << "a stranger's pool " << when << " gives "
              << coins(vault.client().quote(kV3, *rigged, market.token, markets().weth, held))
              << " WETH for a holding the market gives " << coins(before) << " for\n";

    const auto result = watchSells(vault, market, kV2);
    std::cout << "the watch: " << result.failure.value_or("landed") << "\n";
    expectNoLoss(vault, market, held, cash, before, "the watch beside a stranger's pool above the market, " + when);
    if (made != Made::before) {
      EXPECT_TRUE(result.landedAt.has_value()) << when << ": " << result.failure.value_or("");
      EXPECT_EQ(balanceOf(market.token, vault.address), 0);
      continue;
    }
    markedWindow(vault, *keeper_, market.token);
    EXPECT_EQ(refusalOf([&] { vault.client().act(FirewallEVM::exit(market.token, kV2, market.pair, held, 0), *keeper_); }),
              "UnderFloor");
    // The owner's mark stands its window too, so that only the floor could stand in the way.
    ownersWindow(vault, market.token);
    const UInt128 least = worth(vault, market, kV2, held) / 100 * 97;
    EXPECT_EQ(refusalOf([&] {
                vault.client().exit(owner(), market.token, kV2, market.pair, held, least, FirewallRoute::publicNode());
              }),
              "no failure");
    EXPECT_EQ(balanceOf(market.token, vault.address), 0);
    EXPECT_GE(balanceOf(markets().weth, vault.address) - cash, least);
  }
}

// The app's buy checks that the token sells back by simulating the buy and the owner's sale of
// what it bought right after it, with no mark: that sale must go for the owner's own least.
TEST_F(VaultAttack, TheOwnersSaleRightAfterABuyNeedsNoMark) {
  const Market market = freshMarket(chain(), markets(), 2'000'000 * kTokenUnit, 20 * kEther);
  const Vault vault = vaultFor();
  for (const auto venue : {kV2, kV3}) {
    buy(vault, market.token, venue, market.at(venue), kEther / 4);
    const UInt128 held = balanceOf(market.token, vault.address);
    const auto ownerAddress = owner().address();
    EXPECT_EQ(refusalOf([&] {
                vault.client().ethCall(vault.address, FirewallEVM::exit(market.token, venue, market.at(venue), held, 1),
                                       FirewallEVMClient::ByteView(ownerAddress));
              }),
              "no failure")
        << venueName(venue);
  }
}

// The token trades in one V3 pool whose liquidity is concentrated around the price, as most is.
// The keeper, in one block: sells tokens through all of it down to a trap of its own (a little
// WETH at a twentieth of the price), sells the vault's holding with no least amount into the
// trap, and buys back.
// In the block the pool holds almost no WETH and no liquidity in range; neither may lower the
// floor, which must stand on the pool as it stood since the mark. Done at the mark's block too.
TEST_F(VaultAttack, AConcentratedPoolEmptiedInTheSalesBlockSetsNoFloor) {
  for (const bool atMark : {false, true}) {
    const Market market = freshMarket(chain(), markets(), 2'000'000 * kTokenUnit, 20 * kEther, false, false);
    const auto& lp = chain().accounts()[1];
    const bool tokenFirst = market.token < markets().weth;
    const std::int64_t spacing = 60;
    const double tick = tickOfPrice(markets(), market.token, 1e-5);
    const Address pool = startPool(chain(), markets(), lp, market.token, 3000, rootAtTick(static_cast<std::int64_t>(tick)));
    const std::int64_t lower = spaced(tick - 4000, spacing), upper = spaced(tick + 4000, spacing);
    wrap(chain(), lp, markets().weth, 20 * kEther);
    mintRange(chain(), markets(), lp, market.token, 3000, lower, upper, 2'000'000 * kTokenUnit, 20 * kEther);
    const Market v3{market.token, {}, pool};
    const Vault vault = vaultFor();
    buy(vault, market.token, kV3, pool, kEther);
    const UInt128 held = balanceOf(market.token, vault.address);
    const UInt128 before = worth(vault, v3, kV3, held);
    const UInt128 cash = balanceOf(markets().weth, vault.address);

    // The keeper's tokens, WETH and trap: a range near a twentieth of the price, beyond the
    // honest range, that takes nearly the whole holding for WETH the pool's fees leave room for.
    chain().send(lp, keeper_->address(), {}, static_cast<std::uint64_t>(5 * kEther));
    give(chain(), market.token, keeper_->address(), 20'000'000 * kTokenUnit);
    wrap(chain(), *keeper_, markets().weth, 3 * kEther);
    const double price = vault.client().spot(kV3, pool, market.token).price;
    const std::int64_t one = spaced(tickOfPrice(markets(), market.token, price / 18), spacing);
    const std::int64_t other = spaced(tickOfPrice(markets(), market.token, price / 22), spacing);
    const std::int64_t trapNear = tokenFirst ? std::max(one, other) : std::min(one, other);
    const auto trapWei = static_cast<UInt128>(0.95 * static_cast<double>(held) * price / 19.9);
    mintRange(chain(), markets(), *keeper_, market.token, 3000, std::min(one, other), std::max(one, other), 0, trapWei);
    approve(chain(), *keeper_, market.token, markets().router);
    approve(chain(), *keeper_, markets().weth, markets().router);
    const UInt128 start = rootOf(chain(), pool);
    // Down to the trap's edge (as the pool's own tick goes), then back to where it started.
    const auto emptied = [&](const Bytes& call) {
      chain().holdBlocks();
      chain().sendUnmined(*keeper_, markets().router,
                          routerSale(*keeper_, market.token, markets().weth, 3000, 20'000'000 * kTokenUnit,
                                     rootAtTick(trapNear)));
      const std::string hash = chain().sendUnmined(*keeper_, vault.address, call);
      chain().sendUnmined(*keeper_, markets().router,
                          routerSale(*keeper_, markets().weth, market.token, 3000, 3 * kEther, start));
      chain().mineHeld();
      return hash;
    };
    if (atMark)
      ASSERT_TRUE(chain().succeeded(emptied(FirewallEVM::mark(market.token))));
    else
      vault.client().mark(*keeper_, market.token, FirewallRoute::publicNode());
    chain().advance(static_cast<std::uint64_t>(ExitWindow::seconds));
    const std::string sold = emptied(FirewallEVM::exit(market.token, kV3, pool, held, 0));
    const std::string attack =
        std::string("a concentrated pool emptied in the block of the sale") + (atMark ? " and of the mark" : "");
    std::cout << attack << ": the sale " << (chain().succeeded(sold) ? "landed" : "was refused") << "\n";
    expectNoLoss(vault, v3, held, cash, before, attack);
  }
}

// The keeper sends the app's own co-signed buy (of the token's thin V2 pair) itself, in a block
// where it first sells the token's deep, concentrated V3 pool out of its range and buys back
// after: the buy notes which pools the holding's floor may come from, and a pool emptied within
// the buy's own block must stay among them, or the floor would stand on the thin pair alone.
TEST_F(VaultAttack, APoolEmptiedInTheBuysBlockStillSetsTheFloor) {
  // The pair a fifth cheaper than the pool, where the buy goes, and the pool the better sale.
  const Market market = freshMarket(chain(), markets(), 250'000 * kTokenUnit, 2 * kEther, false);
  const auto& lp = chain().accounts()[1];
  const std::int64_t spacing = 60;
  const double tick = tickOfPrice(markets(), market.token, 1e-5);
  const Address pool = startPool(chain(), markets(), lp, market.token, 3000, rootAtTick(static_cast<std::int64_t>(tick)));
  wrap(chain(), lp, markets().weth, 20 * kEther);
  mintRange(chain(), markets(), lp, market.token, 3000, spaced(tick - 4000, spacing), spaced(tick + 4000, spacing),
            2'000'000 * kTokenUnit, 20 * kEther);
  const Vault vault = vaultFor();
  chain().send(lp, keeper_->address(), {}, static_cast<std::uint64_t>(5 * kEther));
  give(chain(), market.token, keeper_->address(), 20'000'000 * kTokenUnit);
  wrap(chain(), *keeper_, markets().weth, 3 * kEther);
  approve(chain(), *keeper_, market.token, markets().router);
  approve(chain(), *keeper_, markets().weth, markets().router);

  Attestation a;
  a.token.assign(market.token.begin(), market.token.end());
  a.venue = kV2;
  a.pool.assign(market.pair.begin(), market.pair.end());
  a.maxIn = kEther / 10;
  a.minOut = 1;
  a.expiry = chain().now() + 600;
  a.nonce = 7;
  const auto state = vault.client().state();
  std::copy_n(state.policyHash.begin(), 32, a.policyHash.begin());
  a.commit = hashOf("commit");
  const auto signature = cosign()(a.evmDigest(LocalChain::chainId, vault.address));
  const UInt128 start = rootOf(chain(), pool);
  const bool tokenFirst = market.token < markets().weth;
  chain().holdBlocks();
  chain().sendUnmined(*keeper_, markets().router,
                      routerSale(*keeper_, market.token, markets().weth, 3000, 20'000'000 * kTokenUnit,
                                 rootAtTick(static_cast<std::int64_t>(tokenFirst ? tick - 20000 : tick + 20000))));
  const std::string bought = chain().sendUnmined(*keeper_, vault.address, FirewallEVM::buy(a, signature));
  chain().sendUnmined(*keeper_, markets().router,
                      routerSale(*keeper_, markets().weth, market.token, 3000, 30 * kEther, start));
  chain().mineHeld();
  ASSERT_TRUE(chain().succeeded(bought));

  const UInt128 held = balanceOf(market.token, vault.address);
  markedWindow(vault, *keeper_, market.token);
  const auto reference = vault.client().reference(market.token, held, false);
  EXPECT_EQ(reference.market.pool, pool) << "the floor stands on the pair alone";
}

// A stranger adds twenty times the pool's liquidity for the block of each of the app's marks and
// takes it out right after: a holding a sixth of its pool, whose own price impact is more than
// the exit slippage, must still sell, valued at the liquidity that stood over the window (V3)
// or, on V2, at no more than the pair's depth when the vault bought.
TEST_F(VaultAttack, LiquidityAddedForTheMarksBlockDoesNotHoldALargeHoldingIn) {
  for (const auto venue : {kV2, kV3}) {
    SCOPED_TRACE(venueName(venue));
    const Market market = freshMarket(chain(), markets(), 1'000'000 * kTokenUnit, 10 * kEther, venue == kV3, venue == kV2);
    const Address& pool = market.at(venue);
    const Vault vault = vaultFor(3 * kEther);
    buy(vault, market.token, venue, pool, kEther * 205 / 100);
    const UInt128 held = balanceOf(market.token, vault.address);
    const UInt128 before = worth(vault, market, venue, held);
    const UInt128 cash = balanceOf(markets().weth, vault.address);
    give(chain(), market.token, stranger().address(), 40'000'000 * kTokenUnit);
    wrap(chain(), stranger(), markets().weth, 300 * kEther);
    std::optional<UInt128> added;
    bool inPair = false;
    int pulled = 0;
    auto signer = std::make_shared<Interposed>();
    signer->inner = keeper_.get();
    signer->before = [&](const std::string& function, int) {
      if (!function.starts_with("mark") || added || inPair) return;
      const UInt128 tokens = 20 * balanceOf(market.token, pool), wei = 20 * balanceOf(markets().weth, pool);
      if (venue == kV3) {
        added = mintPosition(chain(), markets(), stranger(), market.token, tokens, wei, 3000);
        return;
      }
      chain().send(stranger(), market.token, calldata("transfer(address,uint256)", {word(pool), word(tokens)}));
      chain().send(stranger(), markets().weth, calldata("transfer(address,uint256)", {word(pool), word(wei)}));
      chain().send(stranger(), pool, calldata("mint(address)", {word(stranger().address())}));
      inPair = true;
    };
    sleeper_.during = [&] {
      if (added) pullPosition(chain(), markets(), stranger(), *added, 10000);
      if (inPair) pullPair(chain(), stranger(), pool, 10000);
      if (added || inPair) ++pulled;
      added.reset();
      inPair = false;
    };
    const auto result = watchSells(vault, market, venue, signer);
    sleeper_.during = nullptr;
    ASSERT_GE(pulled, 1);
    EXPECT_TRUE(result.landedAt.has_value()) << result.failure.value_or("");
    EXPECT_EQ(result.tries, 1);
    EXPECT_EQ(balanceOf(market.token, vault.address), 0);
    EXPECT_GE(balanceOf(markets().weth, vault.address) - cash, before / 100 * 97);
  }
}

// A stranger's V3 pool 1 % cheaper than the honest pair takes the app's buy, and the app arms
// the position on that pool. The stranger then takes out its liquidity (and the vault's WETH
// with it), leaves the pool's price where it stood, and parks WETH there out of reach, so that
// the pool still shows the entry's cash; the honest market falls to a hundredth. The watch's
// readings must show the fall, so that its stop trips.
TEST_F(VaultAttack, TheWatchReadsTheMarketNotAStrangersPoolTheBuyTook) {
  const Market market = freshMarket(chain(), markets(), 2'000'000 * kTokenUnit, 20 * kEther, false);
  const Vault vault = vaultFor();
  const Lure lured = lure(market);
  const Address rigged = lured.pool;
  const UInt128 position = lured.position;
  const auto chosen = vault.client().pool(market.token, kEther);
  ASSERT_EQ(chosen.pool, rigged);
  buy(vault, market.token, chosen.venue, chosen.pool, kEther);
  const Date now = static_cast<Date>(chain().now());
  const ArmedPosition armed =
      Unwind::arm(*vault.hand, hex0x(market.token), std::string("TOKEN"), hex0x(rigged), kV3,
                  {UnwindGuard{UnwindGuard::Kind::stop, 0.3, 0, std::string("Stop")}}, now);

  const UInt128 entryCash = balanceOf(markets().weth, rigged);
  pullPosition(chain(), markets(), stranger(), position, 10000);
  const bool tokenFirst = market.token < markets().weth;
  const std::int64_t edge = spaced(tickOfPrice(markets(), market.token, 1e-5), 10);
  const std::int64_t away = spaced(std::log(1e4) / std::log(1.0001), 10);
  const UInt128 parked = entryCash + kEther;
  if (tokenFirst)
    mintRange(chain(), markets(), stranger(), market.token, 500, edge - away - 100, edge - away, 0, parked);
  else
    mintRange(chain(), markets(), stranger(), market.token, 500, edge + away, edge + away + 100, 0, parked);
  // The market falls to a hundredth: nine times the pair's tokens sold into it.
  swapIn(chain(), markets(), chain().accounts()[1], kV2, market.pair, market.token,
         9 * balanceOf(market.token, market.pair));

  // A full reading, as the watch takes one every ten seconds.
  ArmedPosition watched = armed;
  const UnwindReading reading = Unwind::read(watched, *vault.hand, true, static_cast<Date>(chain().now()));
  const auto tripped = Unwind::trip(watched, reading);
  std::cout << "the watch reads " << reading.price / armed.entry.price << " of the entry's price\n";
  ASSERT_TRUE(tripped.has_value()) << "the watch read " << reading.price << " against an entry of " << armed.entry.price;
  EXPECT_EQ(tripped->kind, UnwindGuard::Kind::stop);
}

}  // namespace vault_attack_tests
}  // namespace
}  // namespace qx::test::vault_chain
