/*
 * Writes a pool swap as a JSON object and reads it back, with each amount checked on the way out
 * and the caller's swap replaced only once every key has been read.
 */
#include "Records/PoolSwap.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "Foundation/JsonCoding.h"

namespace qx {

using nlohmann::json;
using namespace json_coding;

namespace {

double swapNumber(double value) {
  // JSON has no form for NaN or infinity, and nlohmann would write null in their place, losing the
  // amount silently.
  if (!std::isfinite(value)) throw EncodingError("A pool swap amount that is not finite cannot be written.");
  return value;
}

}  // namespace

void to_json(json& out, const PoolSwap& swap) {
  out = json::object();
  out["time"] = encodeDate(swap.time);
  out["block"] = swap.block;
  out["index"] = swap.index;
  // Front and tail are joined here; an id read back is all front, yet compares equal.
  out["txID"] = swap.txID.str();
  if (swap.trader) out["trader"] = swap.trader->view();
  out["tokenIn"] = swapNumber(swap.tokenIn);
  out["cashIn"] = swapNumber(swap.cashIn);
  out["token"] = swapNumber(swap.token);
  out["cash"] = swapNumber(swap.cash);
}

void from_json(const json& in, PoolSwap& swap) {
  PoolSwap read;
  read.time = date(in, "time");
  read.block = integer(in, "block");
  read.index = integer(in, "index");
  read.txID = text(in, "txID");
  read.trader = optionalText(in, "trader");
  read.tokenIn = number(in, "tokenIn");
  read.cashIn = number(in, "cashIn");
  read.token = number(in, "token");
  read.cash = number(in, "cash");
  swap = std::move(read);
}

}  // namespace qx
