// The made-up vault model the render harness draws: what it holds, its countdown, and that
// none of the model's operations reach a chain, a key store or a file from it.
#include <gtest/gtest.h>

#include "Harness/FirewallStandIn.h"
#include "Model/Vault/FirewallModel.h"
#include "Unwind/Unwind.h"
#include "VaultViews/FirewallSection.h"

namespace qx::app {
namespace {
namespace firewall_stand_in_tests {

// A fixed instant, so that etas and countdown ends can be checked as exact distances from it.
constexpr Date kAt = 1'780'000'000;

TEST(FirewallStandIn, HoldsOneDevnetVaultWithItsStateKeysAPositionAndAnExit) {
  const auto model = firewallStandIn(kAt);
  // Sizes and keys are asserted before front(), at() or an index is used: on an empty container
  // those would be undefined or throw instead of failing the test at this line.
  ASSERT_EQ(model->vaults->size(), 1u);
  const FirewallVault& vault = model->vaults->front();
  EXPECT_EQ(vault.network.chain, VaultNetwork::solanaDevnet());
  EXPECT_EQ(vault.address, "Vau1tVau1tVau1tVau1tVau1tVau1tVau1tVau1tVau1");
  EXPECT_FALSE(model->live());

  ASSERT_EQ(model->states->count(vault.address), 1u);
  const FirewallState& state = model->states->at(vault.address);
  EXPECT_EQ(FirewallSection::coins(state.cash, vault.network), "4.9912 SOL");
  EXPECT_EQ(FirewallSection::coins(state.limits.perBuy, vault.network), "0.2 SOL");
  EXPECT_EQ(state.buysToday, 3u);
  EXPECT_EQ(state.limits.buysPerDay, 20u);
  ASSERT_EQ(state.pending.size(), 2u);
  EXPECT_EQ(state.pending[0].kind, FirewallKind::policy);
  // 50 * 60 is 3000 seconds: the etas must be laid out from the instant passed in, not from a
  // clock.
  EXPECT_EQ(state.pending[0].eta - kAt, 50 * 60);
  EXPECT_FALSE(state.pending[0].byOwner);
  EXPECT_EQ(state.pending[1].kind, FirewallKind::withdraw);
  EXPECT_EQ(state.pending[1].eta - kAt, 30 * 60);
  EXPECT_TRUE(state.pending[1].byOwner);
  EXPECT_EQ(state.pending[1].detail, "SOL 1000000000");

  ASSERT_TRUE(*model->keys);
  EXPECT_EQ((*model->keys)->solanaKeeper, vault.keeper);
  ASSERT_EQ(model->armed->size(), 1u);
  EXPECT_EQ(model->armed->front().symbol, "SPIRAL");
  ASSERT_EQ(model->unwinds->size(), 1u);
  EXPECT_EQ(model->unwinds->front().position.symbol, "POPCAT");
  EXPECT_EQ(model->unwinds->front().guardTripped, Unwind::always().front());
  EXPECT_NE(model->armed->front().id, model->unwinds->front().position.id) << "each its own id";
  EXPECT_TRUE(model->countdowns->isEmpty());
  EXPECT_TRUE(model->problems->empty());
}

TEST(FirewallStandIn, TheTripCountsTwelveSecondsForTheArmedPositionAndNothingWithout) {
  const auto model = firewallStandIn(kAt);
  int heard = 0;
  // Set before the trip is added, so that a report sent while adding it would be counted; the 0
  // checked further down shows that none is.
  model->onUnwind = [&](const UnwindWatch::Event&) { ++heard; };
  addStandInTrip(*model, kAt);
  const auto countdown = (*model->countdowns)[model->armed->front().id];
  ASSERT_TRUE(countdown);
  EXPECT_EQ(countdown->ends, kAt + 12);
  EXPECT_EQ(countdown->secondsLeft(kAt), 12);
  EXPECT_EQ(countdown->tripped, Unwind::always().front());
  EXPECT_EQ(countdown->reading.price, 0.000000016);
  EXPECT_FALSE(countdown->reading.holders);
  EXPECT_EQ(heard, 0);

  const auto bare = firewallStandIn(kAt);
  // Emptied before the trip is added: with no armed position there is no id to file a countdown
  // under, so the map must stay empty.
  bare->armed = std::vector<ArmedPosition>{};
  addStandInTrip(*bare, kAt);
  EXPECT_TRUE(bare->countdowns->isEmpty());
}

TEST(FirewallStandIn, TheModelsOperationsDoNothingOnIt) {
  const auto model = firewallStandIn(kAt);
  // The value as it was before the calls, held apart from the model so that the comparison below
  // is not of the states with themselves.
  const auto states = *model->states;
  bool refreshed = false, watched = false;
  // No event loop runs between these calls and the checks, so both callbacks must be called before
  // the functions return; a caller that waits for one is then not left hanging.
  model->refresh([&] { refreshed = true; });
  model->watchPositions([&] { watched = true; });
  model->loadKeys();
  EXPECT_TRUE(refreshed);
  EXPECT_TRUE(watched);
  EXPECT_EQ(*model->states, states);
  EXPECT_FALSE(*model->working);
  EXPECT_TRUE(model->problems->empty());
}

}  // namespace firewall_stand_in_tests
}  // namespace
}  // namespace qx::app
