#include <gtest/gtest.h>

#include "Vault/FirewallPolicySteps.h"
#include "support/Fakes.h"

namespace qx {
namespace {
namespace policy_steps_tests {

using Step = FirewallPolicy::Step;
using Bytes = std::vector<std::uint8_t>;

const Bytes kHashA(32, 0xAA);
const Bytes kHashB(32, 0xBB);
const Bytes kHashC(32, 0xCC);

FirewallLimits wantedLimits() { return {1'000'000, 20'000'000, 20, 0, 10, 1500}; }

FirewallLimits withPerBuy(UInt128 perBuy) {
  FirewallLimits limits = wantedLimits();
  limits.perBuy = perBuy;
  return limits;
}

TEST(PolicySteps, ComparisonCoreTable) {
  const FirewallLimits wanted = wantedLimits();
  FirewallLimits mixed = wanted;
  mixed.perBuy = 2'000'000;  // looser
  mixed.open = 5;            // tighter
  FirewallLimits mixedMet = wanted;
  mixedMet.open = 5;

  struct Case {
    const char* name;
    Bytes hash;
    FirewallLimits limits;
    std::optional<FirewallState::Pending::Policy> queued;
    std::vector<Step> steps;
  };
  const std::vector<Case> cases{
      {"in line", kHashA, wanted, std::nullopt, {}},
      {"3 % below, within the band", kHashA, withPerBuy(970'000), std::nullopt, {}},
      {"6 % below, outside the band", kHashA, withPerBuy(940'000), std::nullopt, {{Step::Queue{kHashA, wanted}}}},
      {"above the wanted cap", kHashA, withPerBuy(1'200'000), std::nullopt, {{Step::Tighten{wanted}}}},
      {"another hash, looser and tighter", kHashB, mixed, std::nullopt,
       {{Step::Tighten{mixedMet}}, {Step::Queue{kHashA, wanted}}}},
      {"the wanted hash already queued", kHashB, wanted, FirewallState::Pending::Policy{kHashA, withPerBuy(7)}, {}},
      {"another hash queued", kHashB, wanted, FirewallState::Pending::Policy{kHashC, wanted},
       {{Step::Queue{kHashA, wanted}}}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FirewallPolicy::steps(c.hash, c.limits, std::nullopt, c.queued, kHashA, wanted, std::nullopt), c.steps)
        << c.name;

  // The pause comes last and never shortens one the vault already has.
  auto paused = FirewallPolicy::steps(kHashB, mixed, 500.0, std::nullopt, kHashA, wanted, 900.0);
  ASSERT_EQ(paused.size(), 3u);
  EXPECT_EQ(paused[2], (Step{Step::Pause{900}}));
  EXPECT_TRUE(FirewallPolicy::steps(kHashA, wanted, 900.0, std::nullopt, kHashA, wanted, 900.0).empty());
  EXPECT_TRUE(FirewallPolicy::steps(kHashA, wanted, 1000.0, std::nullopt, kHashA, wanted, 900.0).empty());
}

TEST(PolicySteps, RepriceBandIsExactForTheLargestCaps) {
  // Products of caps this large pass 2^128; they must still compare as the numbers they are.
  FirewallLimits wanted = wantedLimits();
  wanted.perBuy = kUInt128Max;
  FirewallLimits near = wanted;
  near.perBuy = kUInt128Max - kUInt128Max / 100;  // 1 % below
  FirewallLimits far = wanted;
  far.perBuy = kUInt128Max / 2;
  EXPECT_TRUE(FirewallPolicy::inRepriceBand(near, wanted));
  EXPECT_FALSE(FirewallPolicy::inRepriceBand(far, wanted));
  FirewallLimits otherCount = near;
  otherCount.buysPerDay = 19;
  EXPECT_FALSE(FirewallPolicy::inRepriceBand(otherCount, wanted));
}

// The vault side of the sync: a book, its wanted policy at a price, and the state read back.
struct VaultSync {
  test::TempDir temp;
  FirewallBooks books{temp / "books"};
  Seals::RuleBook book;
  VaultNetwork network{VaultNetwork::baseSepolia(), "http://127.0.0.1:8545"};
  static constexpr double price = 2500;
  static constexpr Date now = 1'700'000'000;

  FirewallPolicy::Wanted wanted() { return FirewallPolicy::wanted(book, network, price, books).value(); }
  std::vector<Step> steps(const FirewallState& state, std::optional<ManualStop> manual = std::nullopt) {
    return FirewallPolicy::steps(state, book, network, price, books, {}, manual, now, Calendar::utc());
  }
  FirewallState carrying(const Bytes& hash, const FirewallLimits& limits) {
    FirewallState state;
    state.policyHash = hash;
    state.limits = limits;
    state.chainTime = now;
    return state;
  }
};

TEST(PolicySteps, WantedPolicyOfTheBook) {
  VaultSync sync;
  auto wanted = sync.wanted();
  EXPECT_EQ(wanted.limits, (FirewallLimits{UInt128{40'000'000'000'000'000}, UInt128{800'000'000'000'000'000}, 20, 0, 10, 1500}));
  EXPECT_EQ(wanted.hash, sync.books.keep(sync.book));
  EXPECT_TRUE(std::filesystem::exists(sync.temp / "books" / (FirewallBooks::hex(wanted.hash) + ".json")));

  // No price: nothing is kept and nothing is asked.
  test::TempDir empty;
  FirewallBooks untouched{empty / "books"};
  EXPECT_FALSE(FirewallPolicy::wanted(sync.book, sync.network, 0, untouched));
  EXPECT_TRUE(FirewallPolicy::steps(FirewallState{}, sync.book, sync.network, 0, untouched, {}, std::nullopt, sync.now,
                                    Calendar::utc())
                  .empty());
  EXPECT_FALSE(std::filesystem::exists(empty / "books"));
}

TEST(PolicySteps, QueuedPoliciesDueExpiredOrForeign) {
  VaultSync sync;
  auto wanted = sync.wanted();
  Bytes hash(wanted.hash.begin(), wanted.hash.end());
  FirewallLimits looser = wanted.limits;
  looser.perDay = wanted.limits.perDay * 2;

  // Due with the wanted hash while the vault carries another: run it, then correct it.
  FirewallState state = sync.carrying(kHashB, wanted.limits);
  state.pending = {{FirewallKind::policy, sync.now - 60, true, FirewallState::Pending::Policy{hash, looser}, ""}};
  EXPECT_EQ(sync.steps(state), (std::vector<Step>{{Step::RunQueued{}}, {Step::Tighten{wanted.limits}}}));
  FirewallLimits farBelow = wanted.limits;
  farBelow.perBuy = wanted.limits.perBuy / 2;
  state.pending[0].policy->limits = farBelow;
  EXPECT_EQ(sync.steps(state), (std::vector<Step>{{Step::RunQueued{}}, {Step::Queue{hash, wanted.limits}}}));

  // Not yet due: it only stands as queued, so nothing is queued again.
  state.pending[0].eta = sync.now + 60;
  EXPECT_TRUE(sync.steps(state).empty());

  // Lapsed more than 48 hours ago: as if nothing were queued.
  state.pending[0].eta = sync.now - 172801;
  EXPECT_EQ(sync.steps(state), (std::vector<Step>{{Step::Queue{hash, wanted.limits}}}));

  // Due with a foreign hash, the vault on a third: queue the wanted one, run nothing.
  FirewallState foreign = sync.carrying(kHashC, wanted.limits);
  foreign.pending = {{FirewallKind::policy, sync.now - 60, false, FirewallState::Pending::Policy{kHashB, wanted.limits}, ""}};
  EXPECT_EQ(sync.steps(foreign), (std::vector<Step>{{Step::Queue{hash, wanted.limits}}}));
}

TEST(PolicySteps, ManualStopPausesAtMostSevenDays) {
  VaultSync sync;
  auto wanted = sync.wanted();
  Bytes hash(wanted.hash.begin(), wanted.hash.end());
  FirewallState state = sync.carrying(hash, wanted.limits);
  const Date tomorrow = sync.now + 86400;

  EXPECT_EQ(sync.steps(state, ManualStop{sync.now - 3600, tomorrow}), (std::vector<Step>{{Step::Pause{tomorrow}}}));
  state.pausedUntil = tomorrow;
  EXPECT_TRUE(sync.steps(state, ManualStop{sync.now - 3600, tomorrow}).empty());
  state.pausedUntil.reset();
  EXPECT_EQ(sync.steps(state, ManualStop{sync.now - 3600, sync.now + 10 * 86400}),
            (std::vector<Step>{{Step::Pause{sync.now + 604800}}}));
  // A stop set for later, or one that has ended, asks for nothing.
  EXPECT_TRUE(sync.steps(state, ManualStop{sync.now + 60, tomorrow}).empty());
  EXPECT_TRUE(sync.steps(state, ManualStop{sync.now - 7200, sync.now}).empty());
}

}  // namespace policy_steps_tests
}  // namespace
}  // namespace qx
