/*
 * Decodes the raw bytes of a Solana vault account into a FirewallState and answers a few questions
 * about such a state. The layout has no field markers: a value is found only by reading what
 * precedes it, so the order and width of the reads are the format. Each step runs only if the one
 * before it succeeded, and a short account ends in none, never in a half-filled state.
 */
#include "Vault/FirewallState.h"

#include <algorithm>
#include <array>
#include <tuple>

#include "Foundation/Base58.h"
#include "Foundation/Hex.h"
#include "Vault/AccountReader.h"

namespace qx {
namespace {

constexpr std::size_t kHeldSlots = 16;

// True for an empty range too, so cosignerRevoked() also holds for a state whose cosigner was
// never filled in.
bool allZero(std::span<const std::uint8_t> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

// Zero or negative seconds mean that the event has not been set, which keeps "never bought" apart
// from a purchase at the epoch.
std::optional<Date> instantAfterZero(std::int64_t seconds) {
  if (seconds <= 0) return std::nullopt;
  return static_cast<Date>(seconds);
}

// One queued-change slot; an empty slot (eta 0) still consumes its payload. The outer
// optional is none when the data runs short or the tag is unknown.
std::optional<std::optional<FirewallState::Pending>> readSlot(AccountReader& reader, FirewallKind kind) {
  // The reads are chained, so a present tag proves that eta and owner were read as well and may be
  // dereferenced below.
  auto eta = reader.i64();
  auto owner = eta ? reader.u8() : std::nullopt;
  auto tag = owner ? reader.u8() : std::nullopt;
  if (!tag) return std::nullopt;
  FirewallState::Pending entry;
  entry.kind = kind;
  entry.byOwner = *owner == 1;
  // The tag decides the payload's width: none for 0, 32 bytes plus the limits for 1, 33 bytes for
  // 2, 32 for 3, 8 for 4 and 6, and 40 for 5. A wrong width would misplace the slots that follow.
  switch (*tag) {
    case 0: break;
    case 1: {
      auto hash = reader.take(32);
      auto limits = hash ? reader.limits() : std::nullopt;
      if (!limits) return std::nullopt;
      entry.policy = FirewallState::Pending::Policy{{hash->begin(), hash->end()}, *limits};
      break;
    }
    case 2: {
      auto key = reader.take(33);
      if (!key) return std::nullopt;
      entry.detail = hexLower(*key);
      break;
    }
    case 3: {
      auto key = reader.take(32);
      if (!key) return std::nullopt;
      entry.detail = base58Encode(*key);
      break;
    }
    case 4:
    case 6: {
      auto number = reader.i64();
      if (!number) return std::nullopt;
      entry.detail = std::to_string(*number);
      break;
    }
    case 5: {
      auto mint = reader.take(32);
      auto amount = mint ? reader.u64() : std::nullopt;
      if (!amount) return std::nullopt;
      // The amount is shown in raw units without decimal scaling: an all-zero mint with amount 5
      // reads "SOL 5".
      entry.detail = (allZero(*mint) ? std::string("SOL") : base58Encode(*mint)) + " " + std::to_string(*amount);
      break;
    }
    default: return std::nullopt;
  }
  // This returns a filled outer optional around an empty inner one: the slot was read and is free.
  // A plain nullopt would make the caller reject the whole account.
  if (*eta == 0) return std::optional<FirewallState::Pending>{};
  entry.eta = static_cast<Date>(*eta);
  return std::optional<FirewallState::Pending>{std::move(entry)};
}

}  // namespace

std::optional<FirewallState::Pending::Policy> FirewallState::queuedPolicy() const {
  for (const Pending& entry : pending)
    if (entry.kind == FirewallKind::policy) return entry.policy;
  return std::nullopt;
}

// The keeper is held as text, so the empty key is matched in both spellings, base58 for Solana and
// "0x" hex for EVM.
bool FirewallState::keeperRevoked() const {
  return keeper == "11111111111111111111111111111111" || keeper == "0x" + std::string(40, '0');
}

bool FirewallState::cosignerRevoked() const { return allZero(cosigner); }

// Compares through one list of fields. A field added to the struct must be added here too, or a
// change in it goes unnoticed.
bool FirewallState::operator==(const FirewallState& other) const {
  auto fields = [](const FirewallState& s) {
    return std::tie(s.owner, s.keeper, s.cosigner, s.policyHash, s.limits, s.delay, s.pausedUntil, s.spentToday,
                    s.buysToday, s.lastBuyAt, s.lastNonce, s.openCount, s.pending, s.cash, s.boughtPools);
  };
  return fields(*this) == fields(other);
}

std::optional<FirewallState> FirewallState::solana(std::span<const std::uint8_t> data, std::uint64_t lamports,
                                                   std::uint64_t rent) {
  AccountReader reader(data);
  FirewallState state;
  // The owner starts at byte 40, the keeper at 72 and the cosigner at 104. After its 33 bytes and
  // another 32 skipped, the policy hash starts at 169.
  if (!reader.skip(8) || !reader.skip(32)) return std::nullopt;
  auto owner = reader.take(32);
  auto keeper = owner ? reader.take(32) : std::nullopt;
  auto cosigner = keeper ? reader.take(33) : std::nullopt;
  if (!cosigner || !reader.skip(32)) return std::nullopt;
  auto hash = reader.take(32);
  auto limits = hash ? reader.limits() : std::nullopt;
  auto delay = limits ? reader.i64() : std::nullopt;
  auto pauseEnd = delay ? reader.i64() : std::nullopt;
  if (!pauseEnd || !reader.skip(8)) return std::nullopt;
  auto spent = reader.u64();
  auto buys = spent ? reader.u32() : std::nullopt;
  auto lastBuy = buys ? reader.i64() : std::nullopt;
  auto nonce = lastBuy ? reader.u64() : std::nullopt;
  // Two parallel tables of 16 keys, 512 bytes each: the mint in slot i belongs to the pool in slot
  // i, so slot 2 lies at bytes 64 to 95 of both.
  auto mints = nonce ? reader.take(32 * kHeldSlots) : std::nullopt;
  auto pools = mints ? reader.take(32 * kHeldSlots) : std::nullopt;
  if (!pools) return std::nullopt;

  for (std::size_t i = 0; i < kHeldSlots; ++i) {
    auto mint = mints->subspan(32 * i, 32);
    if (allZero(mint)) continue;
    state.boughtPools[base58Encode(mint)] = base58Encode(pools->subspan(32 * i, 32));  // the later pool wins
  }
  // The account holds one slot per kind in the order of kAllFirewallKinds; reordering that list
  // would assign changes to the wrong kind.
  for (FirewallKind kind : kAllFirewallKinds) {
    auto slot = readSlot(reader, kind);
    if (!slot) return std::nullopt;
    if (*slot) state.pending.push_back(std::move(**slot));
  }

  state.owner = base58Encode(*owner);
  state.keeper = base58Encode(*keeper);
  state.cosigner.assign(cosigner->begin(), cosigner->end());
  state.policyHash.assign(hash->begin(), hash->end());
  state.limits = *limits;
  state.delay = static_cast<double>(*delay);
  state.pausedUntil = instantAfterZero(*pauseEnd);
  state.spentToday = *spent;
  state.buysToday = *buys;
  state.lastBuyAt = instantAfterZero(*lastBuy);
  state.lastNonce = *nonce;
  // Counts distinct mints, so a mint that fills two slots counts once.
  state.openCount = static_cast<std::int64_t>(state.boughtPools.size());
  // Only lamports above the rent minimum count as cash: 5000000 with a rent of 3000000 leaves
  // 2000000. The comparison keeps the unsigned subtraction from wrapping when the balance is
  // lower.
  state.cash = lamports >= rent ? lamports - rent : 0;
  return state;
}

}  // namespace qx
