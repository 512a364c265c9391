/*
 * Builds Solana vault accounts byte by byte and checks what FirewallState::solana reads from them.
 * VaultAccount holds the values to write; fixed lays out the part with a constant length, and
 * bytes adds the six slots for queued changes, whose lengths vary. Since nothing marks where a
 * slot starts, the decoder has to consume exactly the right number of bytes for one slot to find
 * the next. The last tests cover the answers derived from a state and the little-endian reader.
 */
#include <gtest/gtest.h>

#include "Foundation/Base58.h"
#include "Vault/AccountReader.h"
#include "Vault/FirewallState.h"

namespace qx {
namespace {
namespace firewall_state_tests {

using Bytes = std::vector<std::uint8_t>;

// The vault program's account, field by field as the program writes it.
struct VaultAccount {
  Bytes owner = Bytes(32, 0x11);
  Bytes keeper = Bytes(32, 0x22);
  Bytes cosigner = Bytes(33, 0x03);
  Bytes hash = Bytes(32, 0xAB);
  FirewallLimits limits{1'000'000, 20'000'000, 20, 0, 10, 1500};
  std::int64_t delay = 86400;
  std::int64_t pauseEnd = 0;
  std::uint64_t spent = 5;
  std::uint32_t buys = 2;
  std::int64_t lastBuy = 0;
  std::uint64_t nonce = 9;
  std::vector<std::pair<Bytes, Bytes>> held;  // mint, pool in slot order
  // A queued change. An eta of zero means the slot is empty, but its tag still decides how many
  // payload bytes follow: 62 for tag 1, 33 for tag 2, 8 for tags 4 and 6, 40 for tag 5 and none
  // for tag 0.
  struct Slot {
    std::int64_t eta = 0;
    std::uint8_t owner = 0;
    std::uint8_t tag = 0;
    Bytes payload;
  };
  std::array<Slot, 6> slots{};

  // Writes the lowest byte first: 0x1234 with width 2 becomes 34 12. Signed values are cast before
  // the call, so negative ones go out in two's complement.
  static void put(Bytes& out, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  }
  static void append(Bytes& out, const Bytes& bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

  Bytes fixed() const {
    // Filler that no expectation refers to, like the 32 bytes of 0x55 below. It only has to take
    // up its place, because a wrong length here would shift every later field.
    Bytes out(40, 0x7E);
    append(out, owner);
    append(out, keeper);
    append(out, cosigner);
    append(out, Bytes(32, 0x55));
    append(out, hash);
    append(out, limits.solanaBytes());
    put(out, static_cast<std::uint64_t>(delay), 8);
    put(out, static_cast<std::uint64_t>(pauseEnd), 8);
    put(out, 0, 8);
    put(out, spent, 8);
    put(out, buys, 4);
    put(out, static_cast<std::uint64_t>(lastBuy), 8);
    put(out, nonce, 8);
    // The 16 mints come first and then the 16 pools, so a pool lies 512 bytes after its mint.
    // Unused places are written as zeros, which keeps the length constant however few are held.
    Bytes mints, pools;
    for (std::size_t i = 0; i < 16; ++i) {
      append(mints, i < held.size() ? held[i].first : Bytes(32, 0));
      append(pools, i < held.size() ? held[i].second : Bytes(32, 0));
    }
    append(out, mints);
    append(out, pools);
    return out;
  }

  // A default slot takes 10 bytes: eight of eta, the owner byte and the tag. Six of them bring the
  // account from 1307 to 1367 bytes.
  Bytes bytes() const {
    Bytes out = fixed();
    for (const Slot& slot : slots) {
      put(out, static_cast<std::uint64_t>(slot.eta), 8);
      out.push_back(slot.owner);
      out.push_back(slot.tag);
      append(out, slot.payload);
    }
    return out;
  }
};

// An eight-byte payload, as used for a delay or an unpause time and for the amount at the end of a
// withdrawal.
Bytes number(std::int64_t value) {
  Bytes out;
  VaultAccount::put(out, static_cast<std::uint64_t>(value), 8);
  return out;
}

TEST(FirewallState, DecodesTheSolanaVaultAccount) {
  VaultAccount account;
  account.pauseEnd = 1'700'100'000;
  account.lastBuy = 1'700'000'000;
  // A policy payload is the 32-byte hash followed by the limits, which take 30 bytes, so 62 in
  // all.
  Bytes policy(32, 0xCD);
  VaultAccount::append(policy, FirewallLimits{1, 2, 3, 4, 5, 6}.solanaBytes());
  account.slots[0] = {1'700'050'000, 1, 1, policy};
  account.slots[1] = {1'700'060'000, 0, 2, Bytes(33, 0xEF)};
  Bytes withdraw(32, 0);
  VaultAccount::append(withdraw, number(1'500'000'000));
  account.slots[4] = {1'700'070'000, 1, 5, withdraw};
  // A negative number shows that the payload is read as signed: the detail must be "-3" and not a
  // huge positive value.
  account.slots[5] = {1'700'080'000, 0, 6, number(-3)};
  Bytes data = account.bytes();
  data.push_back(0x99);  // what follows the sixth slot is not read

  // The second argument is the account's balance and the third the rent it has to keep; cash is
  // the difference, here 2,000,000.
  auto state = FirewallState::solana(data, 3'000'000, 1'000'000);
  ASSERT_TRUE(state);
  EXPECT_EQ(state->owner, base58Encode(account.owner));
  EXPECT_EQ(state->keeper, base58Encode(account.keeper));
  EXPECT_EQ(state->cosigner, account.cosigner);
  EXPECT_EQ(state->policyHash, account.hash);
  EXPECT_EQ(state->limits, account.limits);
  EXPECT_EQ(state->delay, 86400);
  EXPECT_EQ(state->pausedUntil, 1'700'100'000);
  EXPECT_EQ(state->spentToday, 5u);
  EXPECT_EQ(state->buysToday, 2u);
  EXPECT_EQ(state->lastBuyAt, 1'700'000'000);
  EXPECT_EQ(state->lastNonce, 9u);
  EXPECT_EQ(state->cash, 2'000'000u);
  // The account holds no clock, so decoding leaves the chain time unset.
  EXPECT_FALSE(state->chainTime);
  // Slots 2 and 3 are empty and leave no entry, so pending[2] comes from slot 4 and pending[3]
  // from slot 5.
  ASSERT_EQ(state->pending.size(), 4u);
  EXPECT_EQ(state->pending[0].kind, FirewallKind::policy);
  EXPECT_TRUE(state->pending[0].byOwner);
  ASSERT_TRUE(state->pending[0].policy);
  EXPECT_EQ(state->pending[0].policy->limits, (FirewallLimits{1, 2, 3, 4, 5, 6}));
  // A policy's content is in its own field, and the text detail stays empty.
  EXPECT_EQ(state->pending[0].detail, "");
  // An entry expires 172800 seconds, two days, after its eta.
  EXPECT_EQ(state->pending[0].expires(), 1'700'050'000 + 172800);
  EXPECT_EQ(state->pending[1].kind, FirewallKind::cosigner);
  std::string expected;
  for (int i = 0; i < 33; ++i) expected += "ef";
  EXPECT_EQ(state->pending[1].detail, expected);
  EXPECT_EQ(state->pending[2].kind, FirewallKind::withdraw);
  EXPECT_EQ(state->pending[2].detail, "SOL 1500000000");
  EXPECT_EQ(state->pending[3].kind, FirewallKind::unpause);  // the slot decides the kind, not the tag
  EXPECT_EQ(state->pending[3].detail, "-3");
  ASSERT_TRUE(state->queuedPolicy());
  EXPECT_EQ(state->queuedPolicy()->hash, Bytes(32, 0xCD));
}

TEST(FirewallState, AccountEdges) {
  VaultAccount account;
  // Exactly every fixed field and no slot: unreadable.
  EXPECT_FALSE(FirewallState::solana(account.fixed(), 10, 0));
  // Limits take 30 bytes, mints and pools 1024, and the other fields 253. A change in the layout
  // shows up here first.
  EXPECT_EQ(account.fixed().size(), 1307u);

  // An unknown tag fails the whole account, even in an empty slot.
  VaultAccount tagged = account;
  tagged.slots[3] = {0, 0, 7, number(1)};
  EXPECT_FALSE(FirewallState::solana(tagged.bytes(), 10, 0));

  // An empty slot's payload is consumed: the next slot is read after its 62 bytes.
  VaultAccount empty = account;
  empty.slots[0] = {0, 0, 1, Bytes(62, 0x44)};
  empty.slots[3] = {1'700'000'000, 0, 4, number(3600)};
  auto state = FirewallState::solana(empty.bytes(), 10, 0);
  ASSERT_TRUE(state);
  ASSERT_EQ(state->pending.size(), 1u);
  EXPECT_EQ(state->pending[0].kind, FirewallKind::delay);
  EXPECT_EQ(state->pending[0].detail, "3600");
  EXPECT_FALSE(state->queuedPolicy());

  // A slot cut short fails the account.
  Bytes cut = empty.bytes();
  // The last slot is empty, so the byte removed is its tag. Even a slot that holds nothing must be
  // complete.
  cut.pop_back();
  EXPECT_FALSE(FirewallState::solana(cut, 10, 0));
}

TEST(FirewallState, PausesBuysPoolsAndCash) {
  struct Case {
    std::int64_t pauseEnd;
    std::int64_t lastBuy;
    std::uint64_t lamports;
    std::uint64_t rent;
    bool paused;
    std::uint64_t cash;
  };
  // Zero and negative times count as not set. A balance of 99 under a rent of 100 gives zero cash,
  // where a plain unsigned subtraction would wrap to a huge number.
  for (const Case& c : {Case{0, 0, 100, 100, false, 0}, Case{-5, -1, 99, 100, false, 0},
                        Case{1'700'000'001, 1, 101, 100, true, 1}}) {
    VaultAccount account;
    account.pauseEnd = c.pauseEnd;
    account.lastBuy = c.lastBuy;
    auto state = FirewallState::solana(account.bytes(), c.lamports, c.rent);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->pausedUntil.has_value(), c.paused) << c.pauseEnd;
    EXPECT_EQ(state->lastBuyAt.has_value(), c.lastBuy > 0) << c.lastBuy;
    EXPECT_EQ(state->cash, c.cash) << c.lamports;
  }

  VaultAccount none;
  auto idle = FirewallState::solana(none.bytes(), 1, 0);
  ASSERT_TRUE(idle);
  EXPECT_TRUE(idle->boughtPools.empty());
  EXPECT_EQ(idle->openCount, 0);

  VaultAccount twice;
  // The first and third places hold the same mint with different pools. It counts as one position,
  // so the total is two, and the later pool, 0x0C, replaces the earlier.
  twice.held = {{Bytes(32, 0x01), Bytes(32, 0x0A)}, {Bytes(32, 0x02), Bytes(32, 0x0B)}, {Bytes(32, 0x01), Bytes(32, 0x0C)}};
  auto state = FirewallState::solana(twice.bytes(), 1, 0);
  ASSERT_TRUE(state);
  EXPECT_EQ(state->openCount, 2);
  EXPECT_EQ(state->boughtPools.at(base58Encode(Bytes(32, 0x01))), base58Encode(Bytes(32, 0x0C)));
}

TEST(FirewallState, DerivedAnswersAndEquality) {
  FirewallState state;
  state.keeper = "11111111111111111111111111111111";
  EXPECT_TRUE(state.keeperRevoked());
  state.keeper = "0x" + std::string(40, '0');
  EXPECT_TRUE(state.keeperRevoked());
  // The address is compared as exact text, so a capital X in the prefix already makes it a
  // different keeper.
  state.keeper = "0X" + std::string(40, '0');
  EXPECT_FALSE(state.keeperRevoked());
  EXPECT_TRUE(state.cosignerRevoked());  // empty
  state.cosigner = Bytes(33, 0);
  EXPECT_TRUE(state.cosignerRevoked());
  // A single non-zero byte at the very end is enough, so the check has to look at the whole key.
  state.cosigner[32] = 1;
  EXPECT_FALSE(state.cosignerRevoked());

  state.pausedUntil = 100;
  // The pause ends at its time and not after it: at 100 it is over, at 99.5 it still holds.
  EXPECT_FALSE(state.paused(100));
  EXPECT_TRUE(state.paused(99.5));

  state.pending = {FirewallState::Pending{FirewallKind::delay, 1, false, std::nullopt, "5"},
                   FirewallState::Pending{FirewallKind::policy, 2, false, std::nullopt, ""},
                   FirewallState::Pending{FirewallKind::policy, 3, false, FirewallState::Pending::Policy{Bytes(32, 1), {}}, ""}};
  EXPECT_FALSE(state.queuedPolicy());  // the first policy entry decides, even without payload

  FirewallState later = state;
  // The chain time is left out of equality, so two reads of an unchanged vault compare equal
  // although time has passed. The bought pools do count.
  later.chainTime = 123;
  EXPECT_EQ(later, state);
  later.boughtPools["mint"] = "pool";
  EXPECT_NE(later, state);
}

TEST(AccountReader, LittleEndianReadsAndShortTakes) {
  // The free functions accept any length: missing high bytes count as zero and extra ones are
  // ignored. Here 1 + 2 × 256 is 513.
  EXPECT_EQ(littleEndianUInt64(Bytes{0x01, 0x02}), 513u);
  EXPECT_EQ(littleEndianUInt64(Bytes{1, 0, 0, 0, 0, 0, 0, 0, 0xFF}), 1u);
  EXPECT_EQ(littleEndianUInt64(Bytes{}), 0u);
  EXPECT_EQ(littleEndianUInt32(Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0x01}), 0xFFFFFFFFu);
  EXPECT_EQ(littleEndianUInt16(Bytes{0x34, 0x12}), 0x1234u);

  Bytes data{1, 2, 3};
  AccountReader reader(data);
  // Unlike those functions, the reader refuses a short read and does not move. After the failed
  // u16 below, the one byte left can still be read as 3.
  EXPECT_FALSE(reader.take(4));
  EXPECT_EQ(reader.position(), 0u);
  EXPECT_TRUE(reader.skip(2));
  EXPECT_FALSE(reader.u16());
  EXPECT_EQ(reader.u8(), 3);
}

}  // namespace firewall_state_tests
}  // namespace
}  // namespace qx
