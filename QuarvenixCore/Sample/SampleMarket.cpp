#include "Sample/SampleMarket.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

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

/// A JSON string as the JSON library writes it. Plain printable ASCII is copied as it is;
/// anything else goes through the library, which throws on text that is not UTF-8.
void writeString(std::string& out, std::string_view text) {
  const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
    return c >= 0x20 && c <= 0x7E && c != '"' && c != '\\';
  });
  if (plain) {
    out += '"';
    out += text;
    out += '"';
  } else {
    out += nlohmann::json(std::string(text)).dump();
  }
}

/// A JSON number as the JSON library writes a double: its own shortest digits, "null" for
/// a value that is not finite.
void writeNumber(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  char buffer[64];
  out.append(buffer, nlohmann::detail::to_chars(buffer, buffer + sizeof buffer, value));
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
  std::string body = "[";
  try {
    for (const auto address : splitPieces(path[3], ',')) {
      const std::size_t before = body.size();
      if (before > 1) body += ',';
      if (!writePair(body, address, *network, sample, now)) body.resize(before);
    }
  } catch (const nlohmann::json::exception&) {
    // Only text that is not UTF-8 fails to write; the reply then carries no pairs.
    return std::pair{200L, std::string()};
  }
  body += ']';
  return std::pair{200L, std::move(body)};
}

bool SampleMarket::writePair(std::string& out, std::string_view address, const Network& network, const Sample& sample,
                             Date now) {
  const auto key = AssetID::token(network, address).priceKey();
  const auto listed = sample.listed.find(key);
  if (listed == sample.listed.end()) return false;
  const auto symbol = sample.symbols.find(key);
  if (symbol == sample.symbols.end()) return false;
  const double price = sample.price(key, now).value_or(0);
  // The members in the order of their names, as the JSON library writes an object.
  out += R"({"baseToken":{"address":)";
  writeString(out, address);
  out += R"(,"symbol":)";
  writeString(out, symbol->second);
  out += R"(},"dexId":)";
  out += network.id() == Network::solana().id() ? R"("pumpswap")" : R"("uniswap")";
  out += R"(,"fdv":)";
  writeNumber(out, price * 1e9);
  out += R"(,"liquidity":{"usd":)";
  out += std::to_string(kLiquidityUSD);
  out += R"(},"pairAddress":)";
  writeString(out, "pool-" + std::string(address));
  out += R"(,"pairCreatedAt":)";
  writeNumber(out, listed->second * 1000.0);
  out += R"(,"priceUsd":)";
  writeString(out, shortest(price));
  out += '}';
  return true;
}

}  // namespace qx
