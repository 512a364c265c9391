/*
 * Computes the share lost when selling at the quoted price and moves quotes to and from JSON. The
 * method travels as text through rawValue() and exitQuoteMethodFromRawValue(), which must list the
 * same words for a written quote to be read back.
 */
#include "Records/ExitQuote.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "Foundation/JsonCoding.h"

namespace qx {

using nlohmann::json;
using namespace json_coding;

std::string_view rawValue(ExitQuote::Method method) {
  return method == ExitQuote::Method::quoter ? "quoter" : "exact";
}

std::optional<ExitQuote::Method> exitQuoteMethodFromRawValue(std::string_view text) {
  if (text == "exact") return ExitQuote::Method::exact;
  if (text == "quoter") return ExitQuote::Method::quoter;
  return std::nullopt;
}

void to_json(json& out, ExitQuote::Method method) { out = std::string(rawValue(method)); }

void from_json(const json& in, ExitQuote::Method& method) {
  const std::string raw = toText(in, "method");
  auto parsed = exitQuoteMethodFromRawValue(raw);
  if (!parsed) throw DecodingError(DecodingError::Case::dataCorrupted, "Cannot initialize Method from invalid String value " + raw);
  method = *parsed;
}

double ExitQuote::haircut() const {
  // Written as a negation so that a NaN mid price also gives 0, and the division below never sees
  // a zero.
  if (!(atMid > 0)) return 0;
  const double share = 1 - cash / atMid;
  // Cash 90 against 100 at mid gives 0.1; cash 105 gives -0.05 and so 0. A NaN share fails the
  // comparison and gives 0 too.
  return share > 0 ? share : 0;
}

namespace {

// JSON has no NaN or infinity and the library would write null, which could not be read back as an
// amount.
double quoteNumber(double value) {
  if (!std::isfinite(value)) throw EncodingError("An exit quote amount that is not finite cannot be written.");
  return value;
}

}  // namespace

void to_json(json& out, const ExitQuote& quote) {
  out = json::object();
  out["cash"] = quoteNumber(quote.cash);
  out["cashAsset"] = quote.cashAsset;
  out["atMid"] = quoteNumber(quote.atMid);
  out["method"] = quote.method;
  out["pool"] = quote.pool;
}

void from_json(const json& in, ExitQuote& quote) {
  // Filled apart from the target, so a throw on a bad member leaves the caller's quote as it was.
  ExitQuote read;
  read.cash = number(in, "cash");
  read.cashAsset = member(in, "cashAsset").get<AssetID>();
  read.atMid = number(in, "atMid");
  read.method = member(in, "method").get<ExitQuote::Method>();
  read.pool = text(in, "pool");
  quote = std::move(read);
}

}  // namespace qx
