// The Solana reading of the live pool state: the bonding curve, listed PumpSwap pools and
// the pool of the trader's buy.

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "Market/PlaceInLine.h"
#include "Pools/PoolNow.h"
#include "Pools/PoolReader.h"
#include "Records/SolanaKey.h"
#include "Solana/SolanaAccounts.h"
#include "Solana/SolanaJsonRead.h"

namespace qx {
namespace {

namespace sj = solanajson;

// Bonding-curve account layout.
constexpr std::size_t kCurveTokenReserve = 8;
// Both reserves are little-endian 64-bit integers in raw units, so this one takes up bytes 16 to
// 23.
constexpr std::size_t kCurveCashReserve = 16;
constexpr std::size_t kCurveComplete = 48;
constexpr std::size_t kCurveQuoteMint = 83;
// End of the quote mint: 83 + 32 = 115. An account shorter than this has no complete quote mint to
// read.
constexpr std::size_t kCurveWithQuote = 115;
constexpr double kCurveTokenScale = 1e6;
// The three fees in this file are fixed values put into the state as they are; none is read from
// the pool's account.
constexpr double kCurveFee = 0.0125;

// PumpSwap pool account layout.
constexpr std::size_t kPumpSwapSize = 203;
constexpr std::size_t kPumpSwapBaseMint = 43;
constexpr std::size_t kPumpSwapQuoteMint = 75;
constexpr std::size_t kPumpSwapBaseVault = 139;
constexpr std::size_t kPumpSwapQuoteVault = 171;
constexpr std::size_t kPumpSwapExtra = 245;
// End of the signed 128-bit amount: 245 + 16 = 261 bytes.
constexpr std::size_t kPumpSwapWithExtra = 261;
constexpr double kPumpSwapFee = 0.003;
constexpr double kBuyPoolFee = 0.0025;

// Reads eight bytes, lowest first, without a bounds check, so the caller must have checked the
// size. Bytes 10 27 (hex) followed by zeros give 16 + 39 * 256 = 10000.
std::uint64_t u64(const std::vector<std::uint8_t>& data, std::size_t offset) {
  std::uint64_t value = 0;
  // The byte is widened before the shift; as a plain int it could not be shifted by 32 or more.
  for (std::size_t i = 0; i < 8; ++i) value |= std::uint64_t{data[offset + i]} << (8 * i);
  return value;
}

// Takes 32 bytes from the offset unchecked; each caller compares the data size with the field's
// end first.
std::string keyText(const std::vector<std::uint8_t>& data, std::size_t offset) {
  return SolanaKey::base58Encode(std::span<const std::uint8_t>(data.data() + offset, 32));
}

/// A mint under the cash rule: trimmed, and "native" for the wrapped coin.
AssetID cashOf(std::string_view mint) {
  const Network solana = Network::solana();
  std::string address = AssetID::normalizedAddress(mint, solana.family());
  // The alias test needs the normalised address, so it comes after the normalising.
  if (solana.nativeAliases().contains(address)) address = std::string(AssetID::kNative);
  return AssetID{solana, std::move(address)};
}

/// Both vaults' balances, in order; none for a failed read or a vault without an amount.
std::optional<std::pair<PoolNow::TokenBalance, PoolNow::TokenBalance>> vaults(const SolanaSource& solana,
                                                                              const std::string& first,
                                                                              const std::string& second) {
  std::vector<SolanaAccounts::AccountState> states;
  try {
    states = SolanaAccounts(solana).parsedAccounts({first, second}, PoolNow::accountTimeout);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  // Both entries are indexed below, so a reply of any other length counts as a failed read.
  if (states.size() != 2) return std::nullopt;
  auto a = PoolNow::tokenBalance(states[0]);
  auto b = PoolNow::tokenBalance(states[1]);
  if (!a.amount || !b.amount) return std::nullopt;
  return std::pair{std::move(a), std::move(b)};
}

// A thrown read becomes none here, so one unreachable account lets `solanaState` go on to its next
// stage instead of ending the whole reading.
std::optional<SolanaSource::AccountInfo> account(const SolanaSource& solana, const std::string& address) {
  try {
    return solana.accountInfo(address);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

// Builds the magnitude from the highest byte down. A negative number has its bits inverted and one
// added: sixteen FF bytes invert to 0 and give -(0 + 1) = -1. A double holds about 53 significant
// bits, so large amounts are rounded.
double PoolNow::signed128(const std::uint8_t* bytes) {
  const bool negative = (bytes[15] & 0x80) != 0;
  double value = 0;
  for (int i = 15; i >= 0; --i) {
    const std::uint8_t byte = negative ? static_cast<std::uint8_t>(~bytes[i]) : bytes[i];
    value = value * 256 + byte;
  }
  return negative ? -(value + 1) : value;
}

PoolNow::TokenBalance PoolNow::tokenBalance(const std::optional<nlohmann::json>& account) {
  TokenBalance out;
  if (!account) return out;
  const nlohmann::json* info = sj::object(sj::object(sj::object(&*account, "data"), "parsed"), "info");
  const nlohmann::json* amount = sj::object(info, "tokenAmount");
  // This text is already scaled by the token's decimals, so the amount is in whole tokens and
  // needs no further division.
  if (const std::string* text = sj::text(amount, "uiAmountString")) out.amount = sj::decimal(*text);
  // Without a readable number the decimals are 0, which makes the divisor in `pumpSwapState` 10^0
  // = 1.
  out.decimals = sj::integer(amount, "decimals").value_or(0);
  if (const std::string* mint = sj::text(info, "mint")) out.mint = *mint;
  return out;
}

std::optional<PoolState> PoolNow::solanaState(const std::string& mint, const Fill* buy, const Texts& own,
                                              const std::vector<TokenInfo::Pool>& pools, Date now) {
  // Each stage reads only after the one before found nothing.
  if (auto state = curveState(mint, now)) return state;
  for (const auto& listed : pools) {
    if (listed.dex != "pumpswap") continue;
    // A listed pool that fails any check gives none, and the loop tries the next one in list
    // order.
    if (auto state = pumpSwapState(mint, listed, now)) return state;
  }
  if (buy == nullptr) return std::nullopt;
  return buyPoolState(mint, *buy, own, now);
}

std::optional<PoolState> PoolNow::curveState(const std::string& mint, Date now) {
  const auto curve = PlaceInLine::curve(mint);
  if (!curve) return std::nullopt;
  const auto info = account(sources_.solana, *curve);
  // Only an account owned by this program can be taken to have the curve layout the offsets
  // describe.
  if (!info || info->owner != PlaceInLine::pumpProgram) return std::nullopt;
  const auto& data = info->data;
  // A finished curve trades no more; its token moved on to a pool.
  if (data.size() <= kCurveComplete || data[kCurveComplete] != 0) return std::nullopt;
  // The size check above guarantees at least 49 bytes, which covers both reserves, the last ending
  // at byte 24.
  const std::uint64_t tokenReserve = u64(data, kCurveTokenReserve);
  const std::uint64_t cashReserve = u64(data, kCurveCashReserve);
  if (tokenReserve == 0 || cashReserve == 0) return std::nullopt;

  AssetID cash = AssetID::native(Network::solana());
  if (data.size() >= kCurveWithQuote) {
    const auto first = data.begin() + static_cast<std::ptrdiff_t>(kCurveQuoteMint);
    // A quote mint of 32 zero bytes means none is set, and the cash stays the native coin, as it
    // does for a shorter account.
    if (std::any_of(first, first + 32, [](std::uint8_t byte) { return byte != 0; })) {
      cash = cashOf(keyText(data, kCurveQuoteMint));
    }
  }
  PoolState state;
  state.kind = PoolState::Kind::curve;
  state.pool = *curve;
  state.token = static_cast<double>(tokenReserve) / kCurveTokenScale;
  // The native coin has nine decimals, and any other quote mint is taken to have six:
  // 30,000,000,000 raw units are 30 coins, or 30,000 of another cash. This must run before `cash`
  // is moved from on the next line.
  state.cash = static_cast<double>(cashReserve) / (cash.isNative() ? 1e9 : 1e6);
  state.cashAsset = std::move(cash);
  state.fee = kCurveFee;
  // The caller's time, not the time of the reply; `fresh` measures the state's age from it.
  state.at = now;
  return state;
}

std::optional<PoolState> PoolNow::pumpSwapState(const std::string& mint, const TokenInfo::Pool& pool, Date now) {
  const auto info = account(sources_.solana, pool.address);
  if (!info || info->owner != pumpSwapProgram) return std::nullopt;
  const auto& data = info->data;
  // The size is tested first, so every key read here and below lies inside the data. The token
  // must be the pool's base mint; a pool that has it on the quote side is passed over.
  if (data.size() < kPumpSwapSize || keyText(data, kPumpSwapBaseMint) != mint) return std::nullopt;
  const auto read = vaults(sources_.solana, keyText(data, kPumpSwapBaseVault), keyText(data, kPumpSwapQuoteVault));
  if (!read) return std::nullopt;
  const auto& [base, quote] = *read;
  // Read only when all 16 bytes are there; a shorter account adds 0.
  const double extra = data.size() >= kPumpSwapWithExtra ? signed128(data.data() + kPumpSwapExtra) : 0;

  PoolState state;
  state.kind = PoolState::Kind::product;
  state.pool = pool.address;
  state.token = *base.amount;
  // The vault balance is in whole units but the extra amount is raw, so it is scaled by the quote
  // vault's decimals first. With 50 in the vault, nine decimals and an extra of -2,000,000,000,
  // the cash is 48.
  state.cash = *quote.amount + extra / std::pow(10.0, static_cast<double>(quote.decimals));
  state.cashAsset = cashOf(keyText(data, kPumpSwapQuoteMint));
  state.fee = kPumpSwapFee;
  state.at = now;
  return state;
}

std::optional<PoolState> PoolNow::buyPoolState(const std::string& mint, const Fill& buy, const Texts& own, Date now) {
  std::optional<nlohmann::json> transaction;
  try {
    transaction = sources_.solana.transaction(buy.txID);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!transaction) return std::nullopt;
  const Network solana = Network::solana();
  // Native aliases and stablecoins together are the mints `poolOfBuy` is given as cash.
  Texts cash(solana.nativeAliases().begin(), solana.nativeAliases().end());
  cash.insert(solana.stablecoins().begin(), solana.stablecoins().end());
  const auto pool = PoolReader::poolOfBuy(*transaction, mint, cash, own);
  if (!pool) return std::nullopt;
  // The old transaction only tells which vaults to look at; the balances are read afresh, so the
  // state is that of the pool now.
  const auto read = vaults(sources_.solana, pool->tokenVault, pool->cashVault);
  if (!read) return std::nullopt;
  const auto& [tokenVault, cashVault] = *read;

  PoolState state;
  state.kind = PoolState::Kind::product;
  // The token vault's address stands for the pool here, whereas the other two readers store the
  // curve's or pool's own account.
  state.pool = pool->tokenVault;
  state.token = *tokenVault.amount;
  state.cash = *cashVault.amount;
  // The cash vault's own mint decides, not the one the transaction suggested.
  state.cashAsset = cashVault.mint ? cashOf(*cashVault.mint) : AssetID::native(solana);
  state.fee = kBuyPoolFee;
  state.at = now;
  return state;
}

}  // namespace qx
