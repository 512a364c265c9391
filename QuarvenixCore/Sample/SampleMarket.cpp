#include "Sample/SampleMarket.h"

#include <charconv>

#include "Foundation/AssetID.h"
#include "Foundation/TextTrim.h"

namespace qx {

namespace {

/// The shortest decimal text that reads back to the same double.
std::string shortest(double value) {
  char buffer[64];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return error == std::errc{} ? std::string(buffer, end) : std::string("0");
}

}  // namespace

SampleMarket::SampleMarket(std::shared_ptr<const Sample> sample, std::string dexScreenerOrigin, const Clock& clock)
    : sample_(sample ? std::move(sample) : std::make_shared<const Sample>()),
      host_(hostOf(dexScreenerOrigin)),
      clock_(&clock) {}

std::string SampleMarket::hostOf(std::string_view url) {
  auto parts = httpHostAndPath(url);
  return parts ? std::move(parts->first) : std::string();
}

HttpResponse SampleMarket::send(const HttpRequest& request, std::stop_token stop) const {
  if (stop.stop_requested()) throw TransportError(TransportFailure::cancelled);
  {
    std::lock_guard lock(mutex_);
    asked_.push_back(request.url);
    while (asked_.size() > kAskedKept) asked_.pop_front();
  }
  auto answer = host_.empty() ? std::nullopt : reply(request.url, *sample_, host_, clock_->now());
  if (!answer) throw TransportError(TransportFailure::notConnectedToInternet);
  HttpResponse response;
  response.status = answer->first;
  response.body = std::move(answer->second);
  return response;
}

std::vector<std::string> SampleMarket::asked() const {
  std::lock_guard lock(mutex_);
  return {asked_.begin(), asked_.end()};
}

std::optional<std::pair<long, std::string>> SampleMarket::reply(std::string_view url, const Sample& sample,
                                                                std::string_view host, Date now) {
  const auto parts = httpHostAndPath(url);
  if (!parts || parts->first != host) return std::nullopt;
  const auto path = splitPieces(parts->second, '/');
  if (path.size() != 4 || path[0] != "tokens" || path[1] != "v1") return std::nullopt;
  const auto network = Network::named(path[2]);
  if (!network) return std::nullopt;
  auto pairs = nlohmann::json::array();
  for (const auto address : splitPieces(path[3], ',')) {
    if (auto one = pair(address, *network, sample, now)) pairs.push_back(std::move(*one));
  }
  try {
    return std::pair{200L, pairs.dump()};
  } catch (const nlohmann::json::exception&) {
    // Only text that is not UTF-8 fails to write; the reply then carries no pairs.
    return std::pair{200L, std::string()};
  }
}

std::optional<nlohmann::json> SampleMarket::pair(std::string_view address, const Network& network,
                                                 const Sample& sample, Date now) {
  const auto key = AssetID::token(network, address).priceKey();
  const auto listed = sample.listed.find(key);
  const auto symbol = sample.symbols.find(key);
  if (listed == sample.listed.end() || symbol == sample.symbols.end()) return std::nullopt;
  const double price = sample.price(key, now).value_or(0);
  const std::string written(address);
  return nlohmann::json{
      {"baseToken", {{"address", written}, {"symbol", symbol->second}}},
      {"pairCreatedAt", listed->second * 1000.0},
      {"dexId", network.id() == Network::solana().id() ? "pumpswap" : "uniswap"},
      {"pairAddress", "pool-" + written},
      {"priceUsd", shortest(price)},
      {"fdv", price * 1e9},
      {"liquidity", {{"usd", kLiquidityUSD}}},
  };
}

}  // namespace qx
