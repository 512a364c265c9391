#pragma once

// Builders of fills, trips and pool swaps for the ledger's enrichment suites.

#include <optional>
#include <string>
#include <vector>

#include "Records/PoolSwap.h"
#include "Records/RoundTrip.h"

namespace qx::ledgertest {

inline Fill fill(Fill::Side side, double qty, double usd, Date time, std::string txID = "tx", double feeUSD = 0) {
  Fill out;
  out.side = side;
  out.qty = qty;
  out.usd = usd;
  out.time = time;
  out.txID = std::move(txID);
  out.feeUSD = feeUSD;
  out.id = out.txID + ":" + std::string(rawValue(side));
  return out;
}

/// A trip of `address` on base over its fills; closed at its last fill when `closed`.
inline RoundTrip trip(std::vector<Fill> fills, bool closed = true, std::string address = "0xtoken") {
  RoundTrip out;
  out.asset = AssetID{Network::base(), std::move(address)};
  out.symbol = "TOK";
  out.fills = std::move(fills);
  out.openedAt = out.fills.front().time;
  if (closed) out.closedAt = out.fills.back().time;
  return out;
}

/// A closed, scored trip with the given cost and result and nothing else.
inline RoundTrip scored(Date openedAt, Date closedAt, double cost, double result, std::string address = "0xtoken") {
  RoundTrip out =
      trip({fill(Fill::Side::buy, 100, cost, openedAt, "b"), fill(Fill::Side::sell, 100, cost + result, closedAt, "s")},
           true, std::move(address));
  out.costOfSold = cost;
  out.proceeds = cost + result;
  out.peak = 100;
  return out;
}

/// A swap with its amounts and the reserves after it.
inline PoolSwap swapAt(Date time, std::string txID, double tokenIn, double cashIn, double token, double cash,
                       std::optional<std::string> trader = std::nullopt, std::int64_t block = 0) {
  PoolSwap out;
  out.time = time;
  out.block = block;
  out.txID = std::move(txID);
  out.trader = std::move(trader);
  out.tokenIn = tokenIn;
  out.cashIn = cashIn;
  out.token = token;
  out.cash = cash;
  return out;
}

/// A constant-product pool that records each swap as the tape holds it: amounts signed
/// from the pool's side, reserves after the swap.
struct Pool {
  double token = 1'000;
  double cash = 1'000;

  PoolSwap buy(double cashIn, std::string txID, std::int64_t block, std::optional<std::string> trader = std::nullopt,
               Date time = 0) {
    const double out = token * cashIn / (cash + cashIn);
    token -= out;
    cash += cashIn;
    return record(-out, cashIn, std::move(txID), block, std::move(trader), time);
  }

  PoolSwap sell(double tokenIn, std::string txID, std::int64_t block, std::optional<std::string> trader = std::nullopt,
                Date time = 0) {
    const double out = cash * tokenIn / (token + tokenIn);
    token += tokenIn;
    cash -= out;
    return record(tokenIn, -out, std::move(txID), block, std::move(trader), time);
  }

  PoolSwap record(double tokenIn, double cashIn, std::string txID, std::int64_t block,
                  std::optional<std::string> trader, Date time) const {
    return swapAt(time, std::move(txID), tokenIn, cashIn, token, cash, std::move(trader), block);
  }
};

}  // namespace qx::ledgertest
