// The vault's exits attacked as a stolen keeper key and a stranger's money would attack them
// together, on the curve, the AMM and the CPMM: a price moved and restored around the vault's
// readings, a stranger's sale after the app's reading, an emptied pool, the owner's exit
// sandwiched or blocked; then what must still go through: a holding a sixth of its pool, and a
// fall that stands, sold by the unwind watch within the vault's window.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iostream>
#include <utility>

#include "Foundation/UUID.h"
#include "Unwind/Unwind.h"
#include "Vault/FirewallQuote.h"
#include "VaultHand/FirewallHand.h"
#include "VaultSolana/FirewallSolana.h"
#include "VaultSolana/FirewallSolanaClient.h"
#include "VaultSolanaChain/SolanaNode.h"
#include "VaultSolanaChain/VaultSolanaChainFixture.h"

namespace qx {
namespace {
namespace vault_solana_attacks_tests {

using namespace test;
using namespace test::vault_solana_chain;
using Market = FirewallSolanaClient::Market;

constexpr std::uint16_t kSlip = 1500;
constexpr std::uint64_t kLots = 20'000'000'000'000'000;

/// What `amount` of the market's token is worth at its reserves now, the sale's own price
/// impact counted and no fee: the value the vault's floor is a share of.
std::uint64_t valueNow(const FirewallSolanaClient& client, const Market& market, std::uint64_t amount) {
  const auto reserves = client.reserves(market);
  return static_cast<std::uint64_t>(UInt128{amount} * reserves.cash / (reserves.token + amount));
}

/// The least an exit may give under the vault's slippage, of a value.
double slipped(std::uint64_t value) { return static_cast<double>(FirewallQuote::floor(value, kSlip)); }

std::string venueName(Attestation::Venue venue) {
  switch (venue) {
    case Attestation::Venue::pumpCurve: return "curve";
    case Attestation::Venue::pumpSwap: return "AMM";
    default: return "CPMM";
  }
}

/// The unwind watch's waits, passing on the runtime's clock; after each the market may move as
/// the test's stranger moves it, given the runtime's time.
class Waits final : public Sleeper {
 public:
  Waits(const SolanaNode& node, std::function<void(std::int64_t)> move = {}) : node_(node), move_(std::move(move)) {}
  bool sleep(double seconds, std::stop_token stop = {}) const override {
    if (stop.stop_requested()) return false;
    const auto whole = static_cast<std::int64_t>(std::ceil(seconds));
    const std::int64_t now = whole > 0 ? node_.advance(whole) : node_.now();
    if (move_) move_(now);
    return true;
  }

 private:
  const SolanaNode& node_;
  std::function<void(std::int64_t)> move_;
};

/// A signer that lets the test act just before the next transaction it signs is sent, as one who
/// sees that transaction before it lands (the slot's leader) would; the client has read the
/// market by then.
class Interposed final : public FirewallSolanaSigner {
 public:
  explicit Interposed(const FirewallSolanaSigner& inner) : inner_(inner) {}
  SolanaKey key() const override { return inner_.key(); }
  std::array<std::uint8_t, 64> sign(std::span<const std::uint8_t> message) const override {
    if (before) std::exchange(before, nullptr)();
    return inner_.sign(message);
  }
  mutable std::function<void()> before;

 private:
  const FirewallSolanaSigner& inner_;
};

class VaultSolanaAttacks : public VaultSolanaChain {
 protected:
  /// Fresh markets of the test's own, 50 SOL deep, and a stranger holding their tokens.
  void SetUp() override {
    VaultSolanaChain::SetUp();
    if (HasFatalFailure()) return;
    Depths depths;
    depths.curve = 50 * kSol;
    depths.curveReal = 45 * kSol;
    depths.swap = 50 * kSol;
    depths.cpmm = 50 * kSol;
    own_ = layMarkets(node(), depths);
    node().airdrop(stranger_->key(), 100 * kSol);
    for (const SolanaKey& mint : {own_.curveMint, own_.swapMint, own_.cpmmMint}) fundSeller(stranger_->key(), mint, kLots);
  }

  std::vector<Market> venues(const FirewallSolanaClient& client) const {
    return {client.market(own_.curveMint), client.market(own_.swapMint), client.market(own_.cpmmMint, own_.cpmmPool)};
  }

  /// A vault that may buy up to 10 SOL at once and sells no more than 15 % under its floor.
  FirewallSolanaClient vault() const { return makeVault(limitsOf(10 * kSol, 60 * kSol, 50, 0, 10, kSlip), 40 * kSol); }

  /// The stranger's sale of `tokens`; what it brought, as quoted before it.
  std::uint64_t dump(const FirewallSolanaClient& client, const Market& market, std::uint64_t tokens) const {
    const std::uint64_t brings = client.quoteSell(market, tokens);
    send(client, {sale(stranger_->key(), market, tokens)}, *stranger_);
    return brings;
  }
  void buyBack(const FirewallSolanaClient& client, const Market& market, std::uint64_t lamports) const {
    send(client, {purchase(stranger_->key(), market, lamports)}, *stranger_);
  }
  /// The tokens whose sale leaves the market at `share` of its price.
  static std::uint64_t tokensToMove(const FirewallSolanaClient& client, const Market& market, double share) {
    const double tokens = static_cast<double>(client.reserves(market).token);
    return static_cast<std::uint64_t>(tokens * (1 / std::sqrt(share) - 1));
  }

  /// The keeper's sale of everything the vault holds with no least amount; its refusal.
  std::string keeperDumps(const FirewallSolanaClient& client, const Market& market) const {
    return refusalOf([&] {
      send(client,
           {SolanaInstruction::computeLimit(FirewallSolanaClient::tradeComputeUnits),
            FirewallSolana::exit(program(), client.vaultKey(), keeper_->key(), market, client.held(market), 0)},
           *keeper_);
    });
  }

  /// The unwind watch's sale of the position, as the watch makes it when a line trips, its
  /// waits passing on the runtime's clock.
  UnwindResult watchSells(const FirewallSolanaClient& client, const Market& market, const Waits& waits) const {
    FirewallSolanaClient onChain = client;
    onChain.sleeper = &waits;
    const FirewallHand hand =
        FirewallHand::solana(onChain, std::shared_ptr<const FirewallSolanaSigner>(keeper_.get(), [](const auto*) {}));
    const Date now = static_cast<Date>(node().now());
    const UnwindReading entry{now, 1, 1, std::nullopt, std::nullopt, market.venue};
    const ArmedPosition position = ArmedPosition::make(UUID::random(), client.vault.address, market.mint.description(),
                                                       "TOKEN", market.pool.description(), market.venue, now, entry,
                                                       Unwind::always());
    return Unwind::exit(position, hand, Unwind::always().front(), entry, Unwind::slipBps, Unwind::tries);
  }

  Markets own_;
};

// The keeper, in one slot, sells its own tokens into the vault's market, reads the market into
// the vault and buys them back; it does so in every minute of the window, beside the app's own
// readings, then dumps and sells the vault's holding with no least amount.
TEST_F(VaultSolanaAttacks, TheKeepersReadingsInsideASlotMoveNoFloor) {
  const FirewallSolanaClient client = vault();
  for (const Market& market : venues(client)) {
    SCOPED_TRACE(venueName(market.venue));
    buy(client, market, 2 * kSol);
    const std::uint64_t held = client.held(market);
    // Past the buy's own window, read by the app once a minute.
    markEachMinute(client, market, *keeper_, 11);
    const std::uint64_t before = valueNow(client, market, held);
    const std::uint64_t tokens = tokensToMove(client, market, 0.25);
    for (int minute = 0; minute < 11; ++minute) {
      node().advance(FirewallSolana::partSeconds);
      client.mark(*keeper_, market, FirewallRoute::publicNode());  // the app's own reading
      node().rpc("qx_holdSlot", {2});
      const std::uint64_t brought = dump(client, market, tokens);
      client.mark(*keeper_, market, FirewallRoute::publicNode());
      buyBack(client, market, brought);
    }
    // The keeper's own reading is the latest; the next slot, it dumps and sells.
    node().rpc("qx_holdSlot", {1});
    const std::uint64_t brought = dump(client, market, tokens);
    EXPECT_EQ(keeperDumps(client, market), "UnderFloor");
    EXPECT_EQ(client.held(market), held);
    // The market back where it stood, the holding sells for what the slippage allows at least.
    buyBack(client, market, brought);
    const auto sold = client.exit(*keeper_, market, std::nullopt, 0, FirewallRoute::publicNode());
    EXPECT_GE(static_cast<double>(sold.got), slipped(before));
  }
}

// A stranger buys into the vault's market just before one of the app's readings and sells back
// right after, in the same slot: the reading saw a price that stood for no time at all. One such
// reading in each window would hold the keeper's floor above the market for as long as the
// stranger kept it up (a move of a sixth, past this vault's 15 % slippage, is some 0.1 SOL of
// fees a window on the curve's 1.25 %); the app's reading is bound by the price the app saw
// before it sent it.
TEST_F(VaultSolanaAttacks, AStrangersBuyAroundTheAppsReadingRaisesNoFloor) {
  const FirewallSolanaClient client = vault();
  for (const Market& market : venues(client)) {
    SCOPED_TRACE(venueName(market.venue));
    buy(client, market, 2 * kSol);
    const std::uint64_t held = client.held(market);
    markEachMinute(client, market, *keeper_, 11);
    const SolanaKey account = SolanaKey::ata(stranger_->key(), market.mint, market.tokenProgram);
    const Interposed app(*keeper_);
    for (int minute = 0; minute < 11; ++minute) {
      node().advance(FirewallSolana::partSeconds);
      if (minute != 5) {
        client.mark(app, market, FirewallRoute::publicNode());
        continue;
      }
      // The stranger's buy, the app's reading and the stranger's sale in one slot.
      std::uint64_t bought = 0;
      node().rpc("qx_holdSlot", {3});
      app.before = [&] {
        const std::uint64_t had = client.tokenAmount(account);
        buyBack(client, market, 10 * kSol);
        bought = client.tokenAmount(account) - had;
      };
      client.mark(app, market, FirewallRoute::publicNode());
      send(client, {sale(stranger_->key(), market, bought)}, *stranger_);
    }
    // The market stands where it stood: the keeper's sale for 3 % under its quote goes through.
    const std::uint64_t least = FirewallQuote::floor(client.quoteSell(market, held), 300);
    EXPECT_EQ(refusalOf([&] { client.exit(*keeper_, market, std::nullopt, least, FirewallRoute::publicNode()); }),
              "no failure");
    EXPECT_EQ(client.held(market), 0U);
  }
}

// The app reads the market and a stranger sells into it right after: the watch's sale waits
// while the move stands under the floor (the stranger buys back two minutes later), and a move
// inside the slippage costs no more than the slippage.
TEST_F(VaultSolanaAttacks, AStrangerAfterTheAppsReadingTakesNoMoreThanTheSlippage) {
  const FirewallSolanaClient client = vault();
  struct Case {
    const char* what;
    double share;  ///< of the price the stranger's sale leaves
  };
  for (const Case& c : std::vector<Case>{{"a move past the slippage", 0.3}, {"a move inside it", 0.92}}) {
    for (const Market& market : venues(client)) {
      SCOPED_TRACE(std::string(c.what) + ", " + venueName(market.venue));
      buy(client, market, 2 * kSol);
      const std::uint64_t held = client.held(market);
      markEachMinute(client, market, *keeper_, 11);
      const std::uint64_t before = valueNow(client, market, held);
      const std::uint64_t tokens = tokensToMove(client, market, c.share);
      std::optional<std::int64_t> dumpedAt;
      std::uint64_t brought = 0;
      const Waits waits(node(), [&](std::int64_t now) {
        if (!dumpedAt) {
          brought = dump(client, market, tokens);
          dumpedAt = now;
        } else if (brought && now >= *dumpedAt + 120) {
          buyBack(client, market, brought);
          brought = 0;
        }
      });
      const UnwindResult sold = watchSells(client, market, waits);
      ASSERT_TRUE(sold.landedAt.has_value()) << sold.failure.value_or("");
      EXPECT_GE(sold.got, slipped(before));
      EXPECT_EQ(client.held(market), 0U);
      if (brought) buyBack(client, market, brought);
    }
  }
}

// A stranger's pool the vault bought in (its co-signer let it) is emptied by the stranger: its
// liquidity taken out, then its price pushed down a little for the rest of the window. The
// emptied pool gives the vault no reading, so no floor; the owner still gets out.
TEST_F(VaultSolanaAttacks, AnEmptiedPoolSetsNoFloor) {
  const FirewallSolanaClient client = vault();
  const Market market = client.market(own_.cpmmMint, own_.cpmmPool);
  buy(client, market, 2 * kSol);
  markEachMinute(client, market, *keeper_, 11);
  // Nine tenths of both sides taken out, as the pool's own liquidity provider takes it.
  for (const SolanaKey& side : {market.extra.at(1), market.extra.at(2)}) {
    auto account = *client.accountInfo(side);
    const std::uint64_t kept = client.tokenAmount(side) / 10;
    const bool sol = side == market.extra.at(2);
    const SolanaKey raydium = SolanaKey::pda({seedOf("vault_and_lp_mint_auth_seed")}, FirewallSolana::raydiumCPMM());
    node().setAccount(side, node().rent(165) + (sol ? kept : 0),
                      tokenAccount(sol ? SolanaKey::nativeMint() : market.mint, raydium, kept, sol ? node().rent(165) : 0),
                      SolanaKey::token());
  }
  dump(client, market, tokensToMove(client, market, 0.5));
  for (int minute = 0; minute < 12; ++minute) {
    EXPECT_EQ(refusalOf([&] { client.mark(*keeper_, market, FirewallRoute::publicNode()); }), "NotThePool");
    node().advance(FirewallSolana::partSeconds);
  }
  EXPECT_EQ(keeperDumps(client, market), "TooEarly");
  const auto sold = client.exit(*owner_, market, std::nullopt, 0, FirewallRoute::publicNode());
  EXPECT_GT(sold.got, 0U);
  EXPECT_EQ(client.held(market), 0U);
}

// The owner's own exit: the keeper's tightening of the slippage to nothing does not block it,
// and the keeper's sale around it takes no more than the owner's own least amount allows.
TEST_F(VaultSolanaAttacks, TheOwnersExitIsTheOwners) {
  const FirewallSolanaClient client = vault();
  for (const Market& market : venues(client)) {
    SCOPED_TRACE(venueName(market.venue));
    buy(client, market, 2 * kSol);
    auto tight = client.state().limits;
    tight.exitSlipBps = 0;
    client.tighten(tight, *keeper_);
    const std::uint64_t held = client.held(market);
    const std::uint64_t least = FirewallQuote::floor(client.quoteSell(market, held), 300);
    // Sandwiched by more than the owner's 3 %: no sale (the venue itself refuses to pay under the
    // least amount the vault passes on); by less: within the owner's 3 %.
    node().rpc("qx_holdSlot", {1});
    const std::uint64_t brought = dump(client, market, tokensToMove(client, market, 0.8));
    EXPECT_NE(refusalOf([&] { client.exit(*owner_, market, held / 2, least / 2, FirewallRoute::publicNode()); }),
              "no failure");
    EXPECT_EQ(client.held(market), held);
    buyBack(client, market, brought);
    node().rpc("qx_holdSlot", {1});
    const std::uint64_t little = dump(client, market, tokensToMove(client, market, 0.995));
    const auto half = client.exit(*owner_, market, held / 2, least / 2, FirewallRoute::publicNode());
    EXPECT_GE(half.got, least / 2);
    buyBack(client, market, little);
    const auto rest = client.exit(*owner_, market, std::nullopt, 0, FirewallRoute::publicNode());
    EXPECT_GT(rest.got, 0U);
    EXPECT_EQ(client.held(market), 0U);
  }
}

// About 9 SOL of a token in a 50 SOL market: the sale's own price impact is a fall of a sixth
// from the spot price, which a floor at the spot value less 15 % would refuse. Counted at the
// market's reserves, the keeper's sale through the watch goes through at once.
TEST_F(VaultSolanaAttacks, AHoldingASixthOfItsPoolSells) {
  const FirewallSolanaClient client = vault();
  for (const Market& market : venues(client)) {
    SCOPED_TRACE(venueName(market.venue));
    buy(client, market, 10 * kSol);
    const std::uint64_t held = client.held(market);
    const auto reserves = client.reserves(market);
    const double spot = static_cast<double>(UInt128{held} * reserves.cash / reserves.token);
    EXPECT_GT(spot, 8.5 * kSol);
    const std::uint64_t value = valueNow(client, market, held);
    const UnwindResult sold = watchSells(client, market, Waits(node()));
    ASSERT_TRUE(sold.landedAt.has_value()) << sold.failure.value_or("");
    EXPECT_GE(sold.got, slipped(value));
    EXPECT_LT(sold.got, spot * (1 - kSlip / 10000.0)) << "the spot floor would have let it through";
    EXPECT_EQ(client.held(market), 0U);
  }
}

// A fall that stands: a stranger sells the market down to half or to a hundredth of its price
// and holds it there. The vault's floor stands on the readings from before the fall for its
// window; the watch's sale, reading once a minute, goes through once they have left it.
TEST_F(VaultSolanaAttacks, AFallThatStandsIsSoldWithinTheWindow) {
  const FirewallSolanaClient client = vault();
  struct Case {
    double share;
    Attestation::Venue venue;
  };
  // The curve pays sellers from the SOL it holds, which a fall to a hundredth would outrun.
  const std::vector<Case> cases{{0.5, Attestation::Venue::pumpCurve},  {0.5, Attestation::Venue::pumpSwap},
                                {0.5, Attestation::Venue::raydiumCpmm}, {0.01, Attestation::Venue::pumpSwap},
                                {0.01, Attestation::Venue::raydiumCpmm}};
  std::string delays;
  for (const Case& c : cases) {
    const Markets fresh = layMarkets(node(), Depths{50 * kSol, 45 * kSol, 50 * kSol, 50 * kSol});
    for (const SolanaKey& mint : {fresh.curveMint, fresh.swapMint, fresh.cpmmMint}) fundSeller(stranger_->key(), mint, kLots);
    const Market market = c.venue == Attestation::Venue::pumpCurve ? client.market(fresh.curveMint)
                          : c.venue == Attestation::Venue::pumpSwap ? client.market(fresh.swapMint)
                                                                    : client.market(fresh.cpmmMint, fresh.cpmmPool);
    SCOPED_TRACE(venueName(market.venue) + " to " + std::to_string(c.share));
    buy(client, market, 2 * kSol);
    const std::uint64_t held = client.held(market);
    markEachMinute(client, market, *keeper_, 11);
    const std::uint64_t before = valueNow(client, market, held);
    dump(client, market, tokensToMove(client, market, c.share));
    const std::int64_t fell = node().now();
    const std::uint64_t after = valueNow(client, market, held);
    EXPECT_LT(static_cast<double>(after), before * std::sqrt(c.share) * 1.05);
    const UnwindResult sold = watchSells(client, market, Waits(node()));
    ASSERT_TRUE(sold.landedAt.has_value()) << sold.failure.value_or("");
    EXPECT_EQ(sold.tries, 1);
    const std::int64_t delay = node().now() - fell;
    EXPECT_LE(delay, FirewallSolana::watchSeconds + 2 * FirewallSolana::partSeconds);
    EXPECT_GE(sold.got, slipped(after));
    EXPECT_EQ(client.held(market), 0U);
    delays += "; " + venueName(market.venue) + " to " + std::to_string(c.share) + ": " + std::to_string(delay) + " s";
  }
  std::cout << "a standing fall sold after" << delays << "\n";
}

}  // namespace vault_solana_attacks_tests
}  // namespace
}  // namespace qx
