/*
 * Finds where a mint is traded and reads reserves, rents and holdings for that market out of raw
 * account bytes. market and keeperMarket choose the pool, and the Market they return is what the
 * other methods take. Its venue decides the byte offsets and the meaning of extra: for pumpSwap
 * the token account is at 0 and the cash account at 1; for Raydium the fee config is at 0, the
 * token account at 1 and the cash account at 2; a curve needs none of them here.
 */
#include <charconv>

#include "Vault/AccountReader.h"
#include "VaultSolana/FirewallSolanaClient.h"

namespace qx {
namespace {

using SolanaMarket = FirewallSolana::Market;

constexpr double kPumpFee = 0.0125;
// Used when the pool's config account is missing or too short to hold a rate.
constexpr double kRaydiumDefaultFee = 0.0025;
// The config states its rate in millionths: 2,500 becomes 0.0025.
constexpr double kRaydiumFeeScale = 1'000'000;
// The byte is zero while the curve still trades.
constexpr std::size_t kCurveCompletedAt = 48;

std::vector<std::uint8_t> marketSeed(std::string_view text) { return {text.begin(), text.end()}; }

// Neither this nor marketKeyAt checks bounds, so callers test the account's size first.
std::uint64_t u64At(const std::vector<std::uint8_t>& data, std::size_t offset) {
  return littleEndianUInt64(std::span(data).subspan(offset, 8));
}

SolanaKey marketKeyAt(const std::vector<std::uint8_t>& data, std::size_t offset) {
  SolanaKey key;
  std::copy(data.begin() + static_cast<std::ptrdiff_t>(offset), data.begin() + static_cast<std::ptrdiff_t>(offset + 32),
            key.bytes.begin());
  return key;
}

// Stops at zero, where an unsigned subtraction would wrap: 100 less 130 gives 0.
UInt128 lessFees(std::uint64_t balance, UInt128 fees) { return balance > fees ? UInt128{balance} - fees : 0; }

// The pool's own token account, which a count of holders leaves out.
SolanaKey poolTokenAccount(const SolanaMarket& market) {
  switch (market.venue) {
    case Attestation::Venue::pumpSwap: return market.extra.at(0);
    case Attestation::Venue::pumpCurve: return SolanaKey::ata(market.pool, market.mint, market.tokenProgram);
    default: return market.extra.at(1);
  }
}

}  // namespace

// A given pool is parsed by the program that owns it and must trade this mint; a curve's address
// is refused there. Without a pool, the curve is tried first and the canonical pumpSwap pool
// second, so a Raydium pool is found only when it is named.
FirewallSolana::Market FirewallSolanaClient::market(const SolanaKey& mint, const std::optional<SolanaKey>& pool) const {
  auto mintAccount = accountInfo(mint);
  if (!mintAccount) throw FirewallFailure::noPool();
  // A mint is owned by its token program, and the addresses of associated token accounts depend on
  // which one that is.
  const SolanaKey tokenProgram = mintAccount->owner;

  if (pool) {
    auto poolAccount = accountInfo(*pool);
    if (!poolAccount) throw FirewallFailure::noPool();
    std::optional<SolanaMarket> found;
    if (poolAccount->owner == FirewallSolana::pumpAMM())
      found = SolanaMarket::pumpSwap(*pool, poolAccount->data, tokenProgram);
    else if (poolAccount->owner == FirewallSolana::raydiumCPMM())
      found = SolanaMarket::raydium(*pool, poolAccount->data);
    if (!found || found->mint != mint) throw FirewallFailure::noPool();
    return *found;
  }

  SolanaMarket curve = SolanaMarket::pumpCurve(mint, tokenProgram);
  auto curveAccount = accountInfo(curve.pool);
  // A completed curve is passed over, and the search moves on to the pool.
  if (curveAccount && curveAccount->owner == FirewallSolana::pump() && curveAccount->data.size() > kCurveCompletedAt &&
      curveAccount->data[kCurveCompletedAt] == 0)
    return curve;
  SolanaKey canonical = FirewallSolana::canonicalPumpSwapPool(mint);
  auto swapAccount = accountInfo(canonical);
  if (swapAccount && swapAccount->owner == FirewallSolana::pumpAMM())
    if (auto found = SolanaMarket::pumpSwap(canonical, swapAccount->data, tokenProgram)) return *found;
  throw FirewallFailure::noPool();
}

// Goes back to the open search when no pool is recorded for the mint, its text is not a key, or
// its account is gone. Otherwise the recorded pool is used, even if the search would have found
// another.
FirewallSolana::Market FirewallSolanaClient::keeperMarket(const SolanaKey& mint) const {
  FirewallState current = state();
  auto recorded = current.boughtPools.find(mint.description());
  if (recorded == current.boughtPools.end()) return market(mint);
  auto pool = SolanaKey::fromText(recorded->second);
  if (!pool) return market(mint);
  auto account = accountInfo(*pool);
  // A recorded curve may have completed since the buy: search afresh.
  if (account && account->owner != FirewallSolana::pump()) return market(mint, *pool);
  return market(mint);
}

FirewallSolanaClient::Reserves FirewallSolanaClient::reserves(const Market& market) const {
  switch (market.venue) {
    case Attestation::Venue::pumpCurve: {
      auto curve = accountInfo(market.pool);
      if (!curve || curve->data.size() < 24) throw FirewallFailure::noPool();
      // Token side first, then cash, then the fee as a fraction; the other venues return the same
      // order.
      return {u64At(curve->data, 8), u64At(curve->data, 16), kPumpFee};
    }
    case Attestation::Venue::pumpSwap: {
      auto pool = accountInfo(market.pool);
      // The adjustment's last byte is 260, so 261 bytes are needed.
      if (!pool || pool->data.size() < 261) throw FirewallFailure::noPool();
      // A signed 128-bit adjustment of the quote side at bytes 245 to 260.
      UInt128 raw = (UInt128{u64At(pool->data, 253)} << 64) | u64At(pool->data, 245);
      bool negative = (raw >> 127) != 0;
      // Two's complement: with all 128 bits set, inverting and adding 1 gives 1, so the adjustment
      // is -1.
      UInt128 magnitude = negative ? ~raw + 1 : raw;
      UInt128 quote = tokenAmount(market.extra.at(1));
      UInt128 cash = 0;
      // Both directions are clamped. A sum that wrapped is smaller than quote and becomes the
      // maximum; 1,000 with an adjustment of -1,200 becomes 0.
      if (!negative) cash = quote + magnitude < quote ? kUInt128Max : quote + magnitude;
      else cash = quote > magnitude ? quote - magnitude : 0;
      UInt128 token = tokenAmount(market.extra.at(0));
      return {token, cash, kPumpFee};
    }
    case Attestation::Venue::raydiumCpmm: {
      double fee = kRaydiumDefaultFee;
      auto config = accountInfo(market.extra.at(0));
      // An unreadable config leaves the default fee in place, while an unreadable pool below is a
      // failure.
      if (config && config->data.size() >= 20) fee = static_cast<double>(u64At(config->data, 12)) / kRaydiumFeeScale;
      auto pool = accountInfo(market.pool);
      if (!pool || pool->data.size() < 413) throw FirewallFailure::noPool();
      const auto& data = pool->data;
      // These sums lie in the pool's token accounts but are not part of its reserves. The two
      // sides alternate in eight-byte fields, the last ending at 413. Widening the first term
      // keeps the additions from overflowing 64 bits.
      UInt128 fees0 = UInt128{u64At(data, 341)} + u64At(data, 357) + u64At(data, 397);
      UInt128 fees1 = UInt128{u64At(data, 349)} + u64At(data, 365) + u64At(data, 405);
      // The pool may hold the mint on either side, and this decides which fees come off which
      // balance.
      bool tokenIs0 = marketKeyAt(data, 168) == market.mint;
      UInt128 tokenFees = tokenIs0 ? fees0 : fees1;
      UInt128 cashFees = tokenIs0 ? fees1 : fees0;
      UInt128 token = lessFees(tokenAmount(market.extra.at(1)), tokenFees);
      UInt128 cash = lessFees(tokenAmount(market.extra.at(2)), cashFees);
      return {token, cash, fee};
    }
    default: throw FirewallFailure::noPool();
  }
}

// Takes off the rent of accounts that a buy may have to create or enlarge. It is an estimate on
// the high side: a curve or pool that is too short counts with the full minimum of its new size,
// not just the difference.
std::uint64_t FirewallSolanaClient::spendable(const Market& market, std::uint64_t lamports) const {
  const SolanaKey purseKey = purse();
  UInt128 rent = 0;
  if (!accountInfo(SolanaKey::ata(purseKey, market.mint, market.tokenProgram)))
    rent += rentMinimum(market.tokenProgram == SolanaKey::token2022() ? 170 : 165);
  if (market.venue == Attestation::Venue::pumpCurve) {
    SolanaKey accumulator = SolanaKey::pda({marketSeed("user_volume_accumulator"), purseKey.data()}, FirewallSolana::pump());
    if (!accountInfo(accumulator)) rent += rentMinimum(137);
    auto curve = accountInfo(market.pool);
    if (!curve || curve->data.size() < 166) rent += rentMinimum(166);
  } else {
    // Counted for both pool venues without looking whether such an account exists.
    rent += rentMinimum(165);
    if (market.venue == Attestation::Venue::pumpSwap) {
      // The seeds are those of the curve's case, but another program gives another address, so it
      // is looked up separately.
      SolanaKey accumulator =
          SolanaKey::pda({marketSeed("user_volume_accumulator"), purseKey.data()}, FirewallSolana::pumpAMM());
      if (!accountInfo(accumulator)) rent += rentMinimum(256);
      auto pool = accountInfo(market.pool);
      if (!pool || pool->data.size() < 287) rent += rentMinimum(287);
    }
  }
  // With 5,000,000 lamports and 2,000,000 of rent, 3,000,000 remain; rent that reaches the amount
  // gives 0 instead of wrapping.
  return rent >= lamports ? 0 : static_cast<std::uint64_t>(lamports - rent);
}

// Adds up the ten largest holdings, in the token's smallest units, without those of the pool and
// the purse. An answer of the wrong shape gives none, an empty list 0.
std::optional<double> FirewallSolanaClient::largestAccounts(const Market& market) const {
  nlohmann::json result = rpc.call("getTokenLargestAccounts",
                                   nlohmann::json::array({market.mint.description(), {{"commitment", "confirmed"}}}), timeout);
  if (!result.is_object() || !result.contains("value") || !result["value"].is_array()) return std::nullopt;
  const nlohmann::json& entries = result["value"];
  if (!std::all_of(entries.begin(), entries.end(), [](const nlohmann::json& entry) { return entry.is_object(); }))
    return std::nullopt;
  const std::string poolAccount = poolTokenAccount(market).description();
  const std::string vaultAccount = SolanaKey::ata(purse(), market.mint, market.tokenProgram).description();
  double sum = 0;
  int taken = 0;
  for (const nlohmann::json& entry : entries) {
    std::string address = entry.contains("address") && entry["address"].is_string() ? entry["address"].get<std::string>() : "";
    if (address == poolAccount || address == vaultAccount) continue;
    if (taken == 10) break;
    // Counted before the amount is read, so an entry with an unreadable amount still uses one of
    // the ten places.
    ++taken;
    if (!entry.contains("amount") || !entry["amount"].is_string()) continue;
    const std::string& text = entry["amount"].get_ref<const std::string&>();
    double amount = 0;
    auto parsed = std::from_chars(text.data(), text.data() + text.size(), amount);
    // The whole text must be a number; 12x is skipped, not read as 12.
    if (parsed.ec != std::errc() || parsed.ptr != text.data() + text.size()) continue;
    sum += amount;
  }
  return sum;
}

// For a pool this is the account whose balance reserves reads as cash. A curve keeps its reserves
// in its own data, so the curve itself is returned.
SolanaKey FirewallSolanaClient::watched(const Market& market) {
  switch (market.venue) {
    case Attestation::Venue::pumpSwap: return market.extra.at(1);
    case Attestation::Venue::pumpCurve: return market.pool;
    default: return market.extra.at(2);
  }
}

// Returns the creator's balance of the token, not the creator's key. The key lies at a venue's own
// offset, and Raydium pools give none.
std::optional<double> FirewallSolanaClient::marketCreator(const Market& market) const {
  std::size_t offset = 0;
  if (market.venue == Attestation::Venue::pumpCurve) offset = 49;
  else if (market.venue == Attestation::Venue::pumpSwap) offset = 211;
  else return std::nullopt;
  auto pool = accountInfo(market.pool);
  if (!pool || pool->data.size() < offset + 32) return std::nullopt;
  SolanaKey creator = marketKeyAt(pool->data, offset);
  // The System Program's key in this field counts as no creator.
  if (creator == SolanaKey::system()) return std::nullopt;
  return static_cast<double>(tokenAmount(SolanaKey::ata(creator, market.mint, market.tokenProgram)));
}

}  // namespace qx
