/*
 * Judges a Solana node from its URL and a few short requests, and estimates how long a read will
 * take. check() sends its requests through call(), which turns every failure it meets into none,
 * and then combines the timings with what the host name tells through providerName and
 * perSecondFor. Host comparisons go through hostOf, so keys, ports and letter case do not affect
 * them. ReadPace is separate: it keeps a reference point between calls and derives the remaining
 * time from it.
 */
#include "Solana/SolanaEndpoint.h"

#include <algorithm>
#include <cctype>
#include <chrono>

#include <nlohmann/json.hpp>

#include "Foundation/AsciiText.h"
#include "Foundation/L10n.h"

namespace qx {

using nlohmann::json;

namespace SolanaEndpoint {

namespace {

/// The host is the domain itself or ends in "." and the domain.
bool hostIn(std::string_view host, std::string_view domain) {
  if (host == domain) return true;
  // The length test keeps the index from wrapping below zero, and the dot test refuses a longer
  // name that merely ends in the same letters: "mainnet.helius-rpc.com" has its dot at 22 - 14 - 1
  // = 7 and matches, "myhelius-rpc.com" does not.
  return host.size() > domain.size() && host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.';
}

}  // namespace

const std::vector<Provider>& providers() {
  static const std::vector<Provider> list{{"Helius", "https://dashboard.helius.dev/signup"},
                                          {"QuickNode", "https://dashboard.quicknode.com/signup"},
                                          {"Alchemy", "https://dashboard.alchemy.com/signup"}};
  return list;
}

double estimate(long long transactions, double perSecond) {
  // The floor also avoids a division by zero: 1000 transactions at 0 per second give 10000
  // seconds.
  return static_cast<double>(transactions) / std::max(perSecond, 0.1);
}

std::string hostOf(std::string_view url) {
  auto scheme = url.find("://");
  if (scheme == std::string_view::npos) return {};
  std::string_view rest = url.substr(scheme + 3);
  // The path and query go first, because an "@" inside them would otherwise be taken for the end
  // of the credentials.
  rest = rest.substr(0, rest.find_first_of("/?#"));
  // Credentials before an "@" are never part of the host.
  if (auto at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
  // An IPv6 host contains colons itself, so it is cut at its bracket, which stays in the result,
  // before the port rule below could split it.
  if (!rest.empty() && rest.front() == '[') {
    auto close = rest.find(']');
    return close == std::string_view::npos ? std::string() : asciiLowered(rest.substr(0, close + 1));
  }
  return asciiLowered(rest.substr(0, rest.find(':')));
}

std::optional<std::string> providerName(std::string_view url) {
  const std::string host = hostOf(url);
  if (hostIn(host, "helius-rpc.com") || hostIn(host, "helius.xyz")) return "Helius";
  if (hostIn(host, "quiknode.pro") || hostIn(host, "quicknode.pro")) return "QuickNode";
  if (hostIn(host, "alchemy.com")) return "Alchemy";
  if (hostIn(host, "rpcpool.com")) return "Triton";
  if (host == hostOf(publicURL)) {
    // Translator: the free Solana RPC server, named where a provider's name goes.
    return L10n("Solana public endpoint");
  }
  return std::nullopt;
}

double perSecondFor(std::string_view url, bool answered, double latency) {
  if (!answered) return 0;
  if (hostOf(url) == hostOf(publicURL)) return publicPerSecond;
  // A median of 0.15 seconds gives 4 / 0.2 = 20 per second; the floor of 0.02 caps the result at
  // about 57.
  return 4.0 / (std::max(latency, 0.02) + 0.05);
}

std::optional<json> call(std::string_view method, const std::string& url, const HttpClient& session) {
  HttpRequest request;
  request.method = "POST";
  request.url = url;
  request.timeoutSeconds = checkTimeout;
  request.headers = {{"content-type", "application/json"}};
  request.body = json{{"jsonrpc", "2.0"}, {"id", 1}, {"method", method}, {"params", json::array()}}.dump();
  try {
    HttpResponse response = session.send(request);
    if (response.status != 200) return std::nullopt;
    // Parsing without exceptions yields a discarded value for bad text, which the object test then
    // refuses.
    json body = json::parse(response.body, nullptr, false);
    if (!body.is_object()) return std::nullopt;
    auto result = body.find("result");
    if (result == body.end()) return std::nullopt;
    return *result;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

EndpointCheck check(const std::string& url, const HttpClient& session) {
  EndpointCheck result;
  auto health = call("getHealth", url, session);
  const bool healthOK = health && health->is_string() && health->get<std::string>() == "ok";

  std::vector<double> samples;
  for (int i = 0; i < 5; ++i) {
    auto start = std::chrono::steady_clock::now();
    // Only answered requests are timed, so a time-out does not enter the median but leaves fewer
    // samples.
    if (call("getSlot", url, session)) {
      samples.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
  }
  std::sort(samples.begin(), samples.end());
  // With an even number of samples this takes the upper middle one: of four, the third smallest.
  result.latency = samples.empty() ? checkTimeout : samples[samples.size() / 2];

  auto first = call("getFirstAvailableBlock", url, session);
  // An unsigned number is compared as unsigned, since a huge one read as signed could turn
  // negative and pass as an early block.
  result.fullHistory = first && (first->is_number_integer() || first->is_number_unsigned()) &&
                       (first->is_number_unsigned() ? first->get<std::uint64_t>() < 1'000'000
                                                    : first->get<std::int64_t>() < 1'000'000);
  result.provider = providerName(url);
  result.perSecond = perSecondFor(url, !samples.empty(), result.latency);
  result.healthy = !samples.empty() && healthOK;
  return result;
}

std::shared_ptr<const HttpClient> checkSession() {
  static const std::shared_ptr<const HttpClient> session = HttpClient::make(HttpSettings{"", checkTimeout});
  return session;
}

}  // namespace SolanaEndpoint

std::optional<double> ReadPace::secondsLeft(long long done, long long of, Date at) {
  if (start && done >= last) {
    auto [since, doneThen] = *start;
    double elapsed = at - since;
    last = done;
    if (done - doneThen > 19 && elapsed > 0) {
      // With the reference at 100 items and 160 of 400 done 30 seconds later, 60 items took 30
      // seconds, so the 240 left need 120. The reference stays put, which makes this an average
      // over the whole read and not the latest speed.
      return elapsed * static_cast<double>(std::max(of - done, 0LL)) / static_cast<double>(done - doneThen);
    }
    return std::nullopt;
  }
  start = std::make_pair(at, done);
  last = done;
  return std::nullopt;
}

}  // namespace qx
