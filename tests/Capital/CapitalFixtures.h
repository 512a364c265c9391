/*
 * Builds small records for the capital tests, filling in only what a test passes and leaving every
 * other field at its default. The activity builders share one base and record movements as signed
 * quantities per asset, positive for what came in and negative for what went out. Tests set fees
 * on the result themselves.
 */
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "Foundation/AssetID.h"
#include "Records/CapitalFlows.h"
#include "Records/PriceSnapshot.h"
#include "Records/RoundTrip.h"
#include "Records/SolanaKey.h"
#include "Records/TxActivity.h"

namespace qx::test {

// 2023-11-14 22:13:20 UTC.
inline constexpr Date kT0 = 1'700'000'000.0;
// Times are counted in seconds, so kT0 + kDay is one day later.
inline constexpr double kDay = 86'400;
inline constexpr double kWeek = 604'800;

// Only Ethereum has its own address here; any other network gets the one used for Base.
inline AssetID usdcOn(const Network& network) {
  return AssetID::token(network, network == Network::ethereum() ? "0xa0b86991c6218b36c1d19d4a2e9eb0ce3606eb48"
                                                                : "0x833589fcd6edb6e08f4c7c32d4f71b54bda02913");
}

/// A price cached for the asset in the time's bucket at the granularity.
inline void cachePrice(PriceSnapshot& snapshot, const AssetID& asset, Date time, double price, double granularity) {
  snapshot.set(asset, *PriceSnapshot::bucket(time, granularity), price);
}

/// A deposit on base at `time` ("d" and its whole seconds as the transaction id), worth
/// `usd` × (1 + `week`) now.
inline Tranche deposit(Date time, double usd, std::optional<double> week = std::nullopt,
                       CashSource source = CashSource::wallet()) {
  Tranche tranche;
  tranche.flow.network = Network::base();
  // The fraction is cut off, so two deposits within the same second share an id.
  tranche.flow.txID = "d" + std::to_string(static_cast<long long>(time));
  tranche.flow.time = time;
  tranche.flow.usd = usd;
  tranche.flow.kind = CashFlow::Kind::deposit;
  tranche.flow.source = std::move(source);
  tranche.week = week;
  // 1,000 with a week of 0.05 is worth 1,050 now. Without a week it stays 1,000, and the week
  // itself stays empty rather than 0.
  tranche.valueNow = usd * (1 + week.value_or(0));
  return tranche;
}

inline TxActivity activity(const Network& network, std::string txID, Date time) {
  TxActivity a;
  a.network = network;
  a.txID = std::move(txID);
  a.time = time;
  return a;
}

inline TxActivity receipt(const Network& network, std::string txID, Date time, const AssetID& asset, double qty,
                          std::optional<std::string> from = std::nullopt) {
  TxActivity a = activity(network, std::move(txID), time);
  a.net[asset] = qty;
  if (from) a.receivedFrom[asset] = *from;
  return a;
}

// The quantity is passed as a positive number and negated here: sending 50 is stored as -50.
inline TxActivity send(const Network& network, std::string txID, Date time, const AssetID& asset, double qty,
                       std::optional<std::string> to = std::nullopt) {
  TxActivity a = activity(network, std::move(txID), time);
  a.net[asset] = -qty;
  if (to) a.sentTo[asset] = *to;
  return a;
}

// The two assets must differ, since for the same one the second assignment would replace the
// first.
inline TxActivity swap(const Network& network, std::string txID, Date time, const AssetID& out, double outQty,
                       const AssetID& in, double inQty) {
  TxActivity a = activity(network, std::move(txID), time);
  a.net[out] = -outQty;
  a.net[in] = inQty;
  return a;
}

inline Fill fill(const Network& network, std::string txID, Date time, Fill::Side side, double qty, double usd) {
  Fill f;
  f.network = network;
  f.txID = std::move(txID);
  f.time = time;
  f.side = side;
  f.qty = qty;
  f.usd = usd;
  return f;
}

/// A 32-byte key that is (or is not) a point of the curve: a wallet (or a program address).
inline std::string solanaKey(bool onCurve) {
  std::array<std::uint8_t, 32> bytes{};
  // Tries first bytes from 1 upward until one gives the kind asked for. The search is the same
  // every time, so equal arguments give equal keys, and a test that needs two different wallets
  // can't get them here.
  for (std::uint8_t i = 1;; ++i) {
    bytes[0] = i;
    bytes[1] = 7;
    if (SolanaKey::isOnCurve(bytes) == onCurve) return SolanaKey::base58Encode(bytes);
  }
}

}  // namespace qx::test
