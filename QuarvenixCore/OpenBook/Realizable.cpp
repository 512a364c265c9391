/*
 * Works out what share of a marked value a sale would lose, and codes the record as JSON with
 * strict checks in both directions.
 */
#include "OpenBook/Realizable.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "Foundation/JsonCoding.h"

namespace qx {

using nlohmann::json;
using namespace json_coding;

double Realizable::haircut() const {
  // The negated test also catches a mark that is not a number, so the division below has a
  // positive divisor. With marked 200 and usd 150 the share is 0.25.
  if (!(marked > 0)) return 0;
  double share = 1 - usd / marked;
  // A quote above the mark (or one that is not a number) loses nothing.
  return share > 0 ? share : 0;
}

namespace {

double finite(double value) {
  // JSON has no form for NaN or infinity; nlohmann would write null, which is no number to read
  // back.
  if (!std::isfinite(value)) throw EncodingError("A realisable value that is not finite cannot be written.");
  return value;
}

}  // namespace

void to_json(json& out, const Realizable& realizable) {
  out = json::object();
  out["qty"] = finite(realizable.qty);
  out["usd"] = finite(realizable.usd);
  out["marked"] = finite(realizable.marked);
  out["method"] = realizable.method;
  out["state"] = realizable.state;
  out["cashUSD"] = finite(realizable.cashUSD);
}

void from_json(const json& in, Realizable& realizable) {
  // Filled aside and moved over last, so a member that throws leaves the caller's record as it
  // was.
  Realizable read;
  read.qty = number(in, "qty");
  read.usd = number(in, "usd");
  read.marked = number(in, "marked");
  read.method = member(in, "method").get<ExitQuote::Method>();
  read.state = member(in, "state").get<PoolState>();
  read.cashUSD = number(in, "cashUSD");
  realizable = std::move(read);
}

}  // namespace qx
