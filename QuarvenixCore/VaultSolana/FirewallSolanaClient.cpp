/*
 * Turns a Solana node's JSON replies into typed values for one vault: balances, rents, the vault's
 * state, its stored market readings and a market's SOL side. Account contents go through
 * `accountInfo`, which checks the reply's shape, after which each caller checks the length before
 * reading little-endian fields at fixed offsets. A missing or malformed account becomes none or
 * zero in the small readers, while `state` and `watch` throw, because they cannot go on without a
 * vault owned by the expected program. `watch` decodes the readings that `Watch::value` later
 * prices without touching the node.
 */
#include "VaultSolana/FirewallSolanaClient.h"

#include <algorithm>
#include <limits>

#include "Foundation/Base64.h"
#include "Vault/AccountReader.h"

namespace qx {
namespace {

// Accepts both of the JSON library's integer kinds, since a non-negative number may be stored as
// signed. Negatives, fractions and numbers sent as text give none.
std::optional<std::uint64_t> unsignedOf(const nlohmann::json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(value.get<std::int64_t>());
  return std::nullopt;
}

// A token account starts with two 32-byte keys, its mint and its owner, so the 64-bit amount
// begins at byte 64.
constexpr std::size_t kTokenAmountAt = 64;
// Four 8-byte fields precede the Unix time in the Clock sysvar's data.
constexpr std::size_t kClockTimeAt = 32;

}  // namespace

// `rpc` is built from the member, not the parameter of the same name, which has been moved from by
// then. This relies on `vault` being declared before `rpc`.
FirewallSolanaClient::FirewallSolanaClient(FirewallVault vault, std::shared_ptr<const HttpClient> session)
    : vault(std::move(vault)), rpc{this->vault.network.rpc, std::move(session)} {}

const SolanaKey& FirewallSolanaClient::clock() {
  static const SolanaKey key = SolanaKey::fromText("SysvarC1ock11111111111111111111111111111111").value();
  return key;
}

VaultNetwork FirewallSolanaClient::network(const std::string& url, std::shared_ptr<const HttpClient> session) {
  FirewallRPC node{url, std::move(session)};
  // The cluster is identified by its genesis hash, as a URL says nothing reliable about the chain
  // behind it.
  nlohmann::json genesis = node.call("getGenesisHash", nlohmann::json::array(), timeout);
  if (!genesis.is_string()) throw FirewallFailure::node("no genesis hash");
  VaultNetwork network{VaultNetwork::Solana{genesis.get<std::string>()}, url};
  if (!network.allowed()) throw FirewallFailure::networkNotAllowed();
  return network;
}

std::optional<FirewallSolanaClient::AccountInfo> FirewallSolanaClient::accountInfo(const SolanaKey& key) const {
  nlohmann::json result =
      rpc.call("getAccountInfo", nlohmann::json::array({key.description(), {{"encoding", "base64"}}}), timeout);
  if (!result.is_object()) return std::nullopt;
  auto value = result.find("value");
  // For an account that does not exist the node sends a null `value`, which ends here as none and
  // not as a failure.
  if (value == result.end() || !value->is_object()) return std::nullopt;
  auto data = value->find("data");
  auto lamports = value->find("lamports");
  auto owner = value->find("owner");
  // With base64 encoding `data` is an array whose first element is the content and whose second
  // names the encoding.
  if (data == value->end() || !data->is_array() || data->empty() || !(*data)[0].is_string()) return std::nullopt;
  if (lamports == value->end() || owner == value->end() || !owner->is_string()) return std::nullopt;
  auto bytes = base64Decode((*data)[0].get<std::string>());
  auto balance = unsignedOf(*lamports);
  auto ownerKey = SolanaKey::fromText(owner->get<std::string>());
  if (!bytes || !balance || !ownerKey) return std::nullopt;
  return AccountInfo{std::move(*bytes), *balance, *ownerKey};
}

// A zero does not tell an empty account from a missing one; callers that care must use
// `accountInfo`.
std::uint64_t FirewallSolanaClient::tokenAmount(const SolanaKey& account) const {
  auto info = accountInfo(account);
  if (!info || info->data.size() < kTokenAmountAt + 8) return 0;
  return littleEndianUInt64(std::span(info->data).subspan(kTokenAmountAt, 8));
}

std::uint64_t FirewallSolanaClient::balance(const SolanaKey& key) const {
  nlohmann::json result =
      rpc.call("getBalance", nlohmann::json::array({key.description(), {{"commitment", "confirmed"}}}), timeout);
  if (!result.is_object() || !result.contains("value")) return 0;
  return unsignedOf(result["value"]).value_or(0);
}

// Reads the associated token account derived from the purse, the mint and the token program;
// before that account exists the result is 0.
std::uint64_t FirewallSolanaClient::held(const FirewallSolana::Market& market) const {
  return tokenAmount(SolanaKey::ata(purse(), market.mint, market.tokenProgram));
}

std::uint64_t FirewallSolanaClient::rentMinimum(std::uint64_t size) const {
  auto rent = unsignedOf(rpc.call("getMinimumBalanceForRentExemption", nlohmann::json::array({size}), timeout));
  if (!rent) throw FirewallFailure::node("no rent");
  return *rent;
}

SolanaKey FirewallSolanaClient::vaultKey() const {
  auto key = SolanaKey::fromText(vault.address);
  if (!key) throw FirewallFailure::failed("no vault at " + vault.address);
  return *key;
}

SolanaKey FirewallSolanaClient::program() const {
  auto key = FirewallSolana::programOf(vault);
  if (!key) throw FirewallFailure::failed("no vault program " + vault.program.value_or(""));
  return *key;
}

bool FirewallSolanaClient::deployed(const FirewallRPC& rpc, const SolanaKey& program) {
  const nlohmann::json found =
      rpc.call("getAccountInfo", nlohmann::json::array({program.description(), {{"encoding", "base64"}}}), timeout);
  return found.is_object() && found.contains("value") && found["value"].is_object() &&
         found["value"].value("executable", false);
}

std::optional<Date> FirewallSolanaClient::chainTime() const {
  auto clockAccount = accountInfo(clock());
  if (!clockAccount || clockAccount->data.size() < kClockTimeAt + 8) return std::nullopt;
  // The field is a signed 64-bit number, so the unsigned bytes are cast back to signed before
  // becoming a date.
  return static_cast<Date>(static_cast<std::int64_t>(littleEndianUInt64(std::span(clockAccount->data).subspan(kClockTimeAt, 8))));
}

FirewallState FirewallSolanaClient::state() const {
  SolanaKey key = vaultKey();
  auto account = accountInfo(key);
  // The owner check comes before any decoding, so that another program's account is never parsed
  // as a vault.
  if (!account || account->owner != program()) throw FirewallFailure::failed("no vault at " + vault.address);
  // The rent is asked for the account's actual size, and an unusable answer is reported as an
  // unreadable vault, unlike in `rentMinimum`.
  auto rent = unsignedOf(rpc.call("getMinimumBalanceForRentExemption",
                                  nlohmann::json::array({account->data.size()}), timeout));
  if (!rent) throw FirewallFailure::failed("unreadable vault");
  auto state = FirewallState::solana(account->data, account->lamports, *rent);
  if (!state) throw FirewallFailure::failed("unreadable vault");
  // The clock is a separate read and may be none without failing the state.
  state->chainTime = chainTime();
  return *state;
}

std::optional<FirewallSolanaClient::Watch> FirewallSolanaClient::watch(const SolanaKey& mint) const {
  constexpr std::size_t kMintsAt = 283;
  constexpr std::size_t kHeldSlots = 16;
  constexpr std::size_t kReadingSize = 20;
  auto account = accountInfo(vaultKey());
  if (!account || account->owner != program()) throw FirewallFailure::failed("no vault at " + vault.address);
  const std::vector<std::uint8_t>& data = account->data;
  // This one bound covers every read below: the mint list ends at 283 + 16 × 32 = 795, before the
  // watch area, which ends at 1552 + 16 × 240 = 5392.
  if (data.size() < FirewallSolana::watchAt + kHeldSlots * FirewallSolana::watchSize)
    throw FirewallFailure::failed("unreadable vault");
  for (std::size_t slot = 0; slot < kHeldSlots; ++slot) {
    // The mint list and the watch area are parallel arrays, so a mint found at index 2 has its
    // record at 1552 + 2 × 240 = 2032.
    if (!std::equal(mint.bytes.begin(), mint.bytes.end(), data.begin() + static_cast<std::ptrdiff_t>(kMintsAt + 32 * slot)))
      continue;
    const auto at = std::span(data).subspan(FirewallSolana::watchAt + FirewallSolana::watchSize * slot,
                                            FirewallSolana::watchSize);
    Watch out;
    out.boughtAt = static_cast<Date>(littleEndianUInt32(at.subspan(0, 4)));
    out.depthToken = littleEndianUInt64(at.subspan(4, 8));
    out.depthCash = littleEndianUInt64(at.subspan(12, 8));
    for (std::size_t i = 0; i < FirewallSolana::watchReadings; ++i) {
      // A 20-byte head (time, then two reserves) and 11 readings of 20 bytes fill the 240-byte
      // slot exactly.
      const auto reading = at.subspan(20 + kReadingSize * i, kReadingSize);
      const std::uint32_t time = littleEndianUInt32(reading.subspan(0, 4));
      // A zero time marks an entry not in use.
      if (time == 0) continue;
      out.readings.push_back({static_cast<Date>(time), littleEndianUInt64(reading.subspan(4, 8)),
                              littleEndianUInt64(reading.subspan(12, 8))});
    }
    std::sort(out.readings.begin(), out.readings.end(), [](const Watch::Reading& a, const Watch::Reading& b) { return a.at < b.at; });
    return out;
  }
  return std::nullopt;
}

std::optional<std::uint64_t> FirewallSolanaClient::Watch::value(std::uint64_t amount, Date now) const {
  // The program's rule, minute by minute over the window ending now.
  if (!(now > FirewallSolana::watchSeconds) || now >= 4294967296.0) return std::nullopt;
  const auto seconds = static_cast<std::int64_t>(now);
  const std::int64_t minute = seconds / FirewallSolana::partSeconds;
  // The window touches eleven calendar minutes: at 1230 seconds it starts at 630, so minutes 10 to
  // 20 are checked.
  const std::int64_t first = (seconds - FirewallSolana::watchSeconds) / FirewallSolana::partSeconds;
  bool covered = true;
  UInt128 best = 0;
  for (std::int64_t m = first; m <= minute; ++m) {
    const auto found = std::find_if(readings.begin(), readings.end(), [&](const Reading& reading) {
      return static_cast<std::int64_t>(reading.at) / FirewallSolana::partSeconds == m;
    });
    if (found == readings.end()) {
      covered = false;
      continue;
    }
    // The oldest minute counts as covered only if its reading is no later than the window's start;
    // at 1230 a reading at 640 still takes part in the maximum but leaves a gap at the beginning.
    if (m == first && static_cast<std::int64_t>(found->at) > seconds - FirewallSolana::watchSeconds) covered = false;
    const UInt128 total = UInt128{found->token} + amount;
    if (total == 0) continue;
    // Constant-product sale, multiplied before dividing to keep precision; two 64-bit factors fit
    // 128 bits. Selling 100 into 300 tokens and 1000 lamports gives 100 × 1000 / 400 = 250.
    const UInt128 worth = UInt128{amount} * found->cash / total;
    if (worth > best) best = worth;
  }
  // A token bought inside the window cannot have readings for all of it, so gaps are then
  // accepted, though at least one reading must still give a non-zero worth.
  const bool boughtWithin = seconds - static_cast<std::int64_t>(boughtAt) < FirewallSolana::watchSeconds;
  if ((!covered && !boughtWithin) || best == 0 || best > std::numeric_limits<std::uint64_t>::max()) return std::nullopt;
  return static_cast<std::uint64_t>(best);
}

UInt128 FirewallSolanaClient::marketExtraRead(Attestation::Venue venue, const SolanaKey& pool,
                                              const std::vector<SolanaKey>& extra, UInt128 fallback) const {
  constexpr std::size_t kRealSolAt = 32;
  switch (venue) {
    case Attestation::Venue::pumpCurve: {
      auto curve = accountInfo(pool);
      if (!curve || curve->data.size() < kRealSolAt + 8) throw FirewallFailure::noPool();
      return littleEndianUInt64(std::span(curve->data).subspan(kRealSolAt, 8));
    }
    case Attestation::Venue::pumpSwap:
      // A market of this venue always carries both pool accounts; one without them has no
      // wrapped-SOL side to read.
      if (extra.size() < 2) throw FirewallFailure::noPool();
      // A pool account that is missing or too short reads as 0 here, whereas the curve case
      // throws.
      return tokenAmount(extra[1]);
    default: return fallback;
  }
}

}  // namespace qx
