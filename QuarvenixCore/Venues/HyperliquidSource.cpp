/*
 * Reads a wallet's spot trades, its ledger updates and market data from the Hyperliquid API by
 * sending JSON bodies with HTTP POST. Every request passes through post, which checks the endpoint
 * and the status; the reply is then decoded, and a reply of the wrong shape ends in the one error
 * thrown by unparsable. The history reads, fills and ledgerUpdates, ask page by page with
 * overlapping start times, drop the repeated rows and sort what is left by time. The methods here
 * change no member, so a call's progress lives in its local variables.
 */
#include "Venues/HyperliquidSource.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "Foundation/JsonCoding.h"
#include "Foundation/L10n.h"
#include "Foundation/TextTrim.h"
#include "Records/SourceError.h"
#include "Venues/ServiceEndpoint.h"

namespace qx {

namespace {

[[noreturn]] void unparsable(const Network& network) {
  throw SourceError::api(network, L10n("Vornacle couldn't parse the Hyperliquid API response."));
}

/// The reply read as a list of records; null only when `allowNull` (then none).
template <class T>
std::optional<std::vector<T>> readList(const std::string& body, const Network& network, bool allowNull = false) {
  // With exceptions switched off, malformed JSON comes back as a discarded value, so it has to be
  // tested before anything else is asked of it.
  const auto json = nlohmann::json::parse(body, nullptr, false);
  if (json.is_discarded()) unparsable(network);
  if (allowNull && json.is_null()) return std::nullopt;
  if (!json.is_array()) unparsable(network);
  std::vector<T> out;
  out.reserve(json.size());
  // One bad element fails the whole list; a partly decoded reply is never returned. Callers that
  // leave allowNull false may therefore dereference the result without a test, since each other
  // path throws.
  try {
    for (const auto& element : json) {
      json_coding::requireObject(element);
      from_json(element, out.emplace_back());
    }
  } catch (const std::exception&) {
    // The decoder's own words are dropped; the trader sees one sentence for every shape fault.
    unparsable(network);
  }
  return out;
}

nlohmann::json recentFillsBody(const std::string& wallet) {
  return {{"type", "userFills"}, {"user", wallet}, {"aggregateByTime", false}};
}

}  // namespace

HyperliquidSource::HyperliquidSource(std::shared_ptr<const HttpClient> http, std::string endpoint,
                                     HyperliquidPaging paging)
    : http_(std::move(http)), endpoint_(std::move(endpoint)), paging_(paging) {
  // The paging loops rely on this: with pageRows at least 1, an empty page counts as short and
  // ends the read.
  if (paging_.pageRows < 1 || paging_.rowCap < 1) {
    throw std::invalid_argument("Hyperliquid paging needs at least one row a page and one row in all");
  }
}

bool HyperliquidSource::acceptsEndpoint(std::string_view url) { return acceptsServiceEndpoint(url); }

// Checks only the form of the configured address and sends nothing. It uses the same test as post,
// so an endpoint refused here also makes each request throw.
SourceStatus HyperliquidSource::status(const Network&) const {
  if (!acceptsEndpoint(endpoint_)) {
    // Translator: why a Hyperliquid wallet cannot be read: the endpoint setting is refused.
    return {false, L10n("The Hyperliquid API address must start with https://.")};
  }
  return {true, std::nullopt};
}

std::string HyperliquidSource::post(const nlohmann::json& body, const Network& network, std::stop_token stop) const {
  // Wallet texts go out in this body; they are never sent in the clear to a remote host.
  if (!acceptsEndpoint(endpoint_)) {
    throw SourceError::unavailable(network, L10n("The Hyperliquid API address must start with https://."));
  }
  HttpRequest request;
  request.method = "POST";
  request.url = endpoint_;
  request.body = body.dump();
  request.headers = {{"Content-Type", "application/json"}, {"User-Agent", "Vornacle/0.1"}};
  request.timeoutSeconds = kTimeoutSeconds;
  const HttpResponse response = http_->send(request, std::move(stop));
  if (response.status != 200) {
    // Translator: An error; the placeholder is an HTTP status code
    throw SourceError::api(network, L10n("Hyperliquid API returned status %lld.", {static_cast<long long>(response.status)}));
  }
  return response.body;
}

// Prices stay as the text the API sent, so no digits are lost to rounding here. A single value
// that is not a string rejects the whole reply.
std::map<std::string, std::string> HyperliquidSource::postMids(const nlohmann::json& body, const Network& network,
                                                               std::stop_token stop) const {
  const auto json = nlohmann::json::parse(post(body, network, std::move(stop)), nullptr, false);
  if (json.is_discarded() || !json.is_object()) unparsable(network);
  std::map<std::string, std::string> mids;
  for (const auto& [coin, mid] : json.items()) {
    if (!mid.is_string()) unparsable(network);
    mids.emplace(coin, mid.get<std::string>());
  }
  return mids;
}

std::vector<HyperliquidSource::Candle> HyperliquidSource::postCandles(const nlohmann::json& body,
                                                                      const Network& network,
                                                                      std::stop_token stop) const {
  return *readList<Candle>(post(body, network, std::move(stop)), network);
}

// Both conditions are needed: the coin must start with "@" or contain "/", and the direction must
// be exactly "Buy" or "Sell". So "@107" with "Buy" passes, while "BTC" with "Buy" does not.
bool HyperliquidSource::isSpotTrade(const Fill& fill) {
  const bool spotCoin = fill.coin.starts_with('@') || fill.coin.find('/') != std::string::npos;
  return spotCoin && (fill.dir == "Buy" || fill.dir == "Sell");
}

// Fractions of a millisecond are cut toward zero: 1.2345 seconds gives 1234. NaN gives 0, and the
// limits sit just inside the 64-bit range because converting a double outside it is undefined
// behaviour.
std::int64_t HyperliquidSource::milliseconds(Date date) {
  const double ms = std::trunc(date * 1000.0);
  if (std::isnan(ms)) return 0;
  // Callers pass real dates; anything beyond the 64-bit range is held at its edge.
  if (ms <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
  if (ms >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(ms);
}

// False means a list was read and held no spot trade. A null reply, or a failure thrown as a
// standard exception, gives no value instead, so callers must keep "unknown" apart from "no".
std::optional<bool> HyperliquidSource::hasActivity(const std::string& wallet, const Network& network,
                                                    std::stop_token stop) const {
  try {
    const auto fills = readList<Fill>(post(recentFillsBody(wallet), network, std::move(stop)), network, true);
    if (!fills) return std::nullopt;
    return std::any_of(fills->begin(), fills->end(), isSpotTrade);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<std::string> HyperliquidSource::newest(const std::string& wallet, const Network& network,
                                                     std::stop_token stop) const {
  const auto fills = *readList<Fill>(post(recentFillsBody(wallet), network, std::move(stop)), network);
  const Fill* best = nullptr;
  for (const auto& fill : fills) {
    if (!isSpotTrade(fill)) continue;
    // The larger tid decides between fills of the same millisecond, so the answer does not depend
    // on the reply's order: of (time 500, tid 7), (500, 9) and (400, 12), the second wins.
    if (!best || fill.time > best->time || (fill.time == best->time && fill.tid > best->tid)) best = &fill;
  }
  if (!best) return std::nullopt;
  return fillTxID(*best);
}

HyperliquidSource::Fills HyperliquidSource::fills(const std::string& wallet, Date start, const Network& network,
                                                  std::stop_token stop) const {
  std::int64_t startTime = milliseconds(start);
  std::size_t received = 0;
  std::unordered_set<std::int64_t> seen;
  Fills out;
  while (true) {
    const nlohmann::json body{
        {"type", "userFillsByTime"}, {"user", wallet}, {"startTime", startTime}, {"aggregateByTime", false}};
    const auto rows = *readList<Fill>(post(body, network, stop), network);
    // Counts rows as delivered, repeats and non-spot rows included. Each full page thus moves the
    // loop toward rowCap, even when startTime stays the same.
    received += rows.size();
    for (const auto& row : rows) {
      if (!seen.insert(row.tid).second) continue;
      if (isSpotTrade(row)) out.fills.push_back(row);
    }
    // This test must come before rows.front(), which needs a page that is not empty.
    if (rows.size() < paging_.pageRows) break;
    std::int64_t newest = rows.front().time;
    for (const auto& row : rows) newest = std::max(newest, row.time);
    // With three rows a page and times 10, 20, 20, the next request starts at 20, not 21. A third
    // fill at 20 that did not fit is then still found, while the two known ones are dropped by
    // tid.
    if (newest < startTime || received >= paging_.rowCap) break;
    // The next page starts at the newest millisecond already seen; its rows come again and
    // are known by their tid.
    startTime = newest;
  }
  std::stable_sort(out.fills.begin(), out.fills.end(),
                   [](const Fill& a, const Fill& b) { return a.time != b.time ? a.time < b.time : a.tid < b.tid; });
  out.truncated = received >= paging_.rowCap;
  return out;
}

std::vector<HyperliquidSource::LedgerUpdate> HyperliquidSource::ledgerUpdates(const std::string& wallet, Date start,
                                                                              const Network& network,
                                                                              std::stop_token stop) const {
  std::int64_t startTime = milliseconds(start);
  std::unordered_set<std::string> seen;
  std::vector<LedgerUpdate> kept;
  while (true) {
    const nlohmann::json body{{"type", "userNonFundingLedgerUpdates"}, {"user", wallet}, {"startTime", startTime}};
    auto rows = *readList<LedgerUpdate>(post(body, network, stop), network);
    const std::size_t count = rows.size();
    // An empty page has no first row, so startTime stands in and the read ends below.
    std::int64_t newest = rows.empty() ? startTime : rows.front().time;
    for (auto& row : rows) {
      newest = std::max(newest, row.time);
      // Rows that agree in hash, time, type and token count as one, and the first is kept; a
      // missing token counts as empty text. The key is built before the row is moved away.
      std::string key = row.hash + "|" + std::to_string(row.time) + "|" + row.delta.type + "|" +
                        row.delta.token.value_or("");
      if (seen.insert(std::move(key)).second) kept.push_back(std::move(row));
    }
    // Unlike the fills, a full page whose newest row lies at the start time ends the read.
    if (count < paging_.pageRows || newest <= startTime) break;
    startTime = newest;
  }
  std::stable_sort(kept.begin(), kept.end(), [](const LedgerUpdate& a, const LedgerUpdate& b) { return a.time < b.time; });
  return kept;
}

HyperliquidSource::SpotNames HyperliquidSource::spotNames(const Network& network, std::stop_token stop) const {
  const auto json = nlohmann::json::parse(post({{"type", "spotMeta"}}, network, std::move(stop)), nullptr, false);
  if (json.is_discarded() || !json.is_object()) unparsable(network);
  Meta meta;
  try {
    from_json(json, meta);
  } catch (const std::exception&) {
    unparsable(network);
  }

  std::map<std::int64_t, std::string> tokenNames;
  std::optional<std::int64_t> usdc;
  for (const auto& token : meta.tokens) {
    const std::string_view trimmed = trimWhitespace(token.name);
    tokenNames.emplace(token.index, trimmed.empty() ? token.name : std::string(trimmed));
    // Compares the name as sent, untrimmed, and keeps the first match. Without one, pairOfBase
    // stays empty while baseOfPair is still filled.
    if (!usdc && token.name == "USDC") usdc = token.index;
  }

  SpotNames names;
  for (const auto& pair : meta.universe) {
    if (pair.tokens.empty()) continue;
    const auto base = tokenNames.find(pair.tokens.front());
    if (base == tokenNames.end()) continue;
    names.baseOfPair.emplace(pair.name, base->second);
    // Only two-token pairs with USDC second get this reverse entry, and emplace lets the first
    // pair of a base win. With USDC at index 0 and PURR at 1, a pair "PURR/USDC" of tokens [1, 0]
    // maps both ways; with tokens [1, 2] it would only give its base.
    if (usdc && pair.tokens.size() == 2 && pair.tokens[1] == *usdc) names.pairOfBase.emplace(base->second, pair.name);
  }
  return names;
}

}  // namespace qx
