#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Foundation/Date.h"
#include "Foundation/Http.h"
#include "Solana/SolanaSource.h"

namespace qx {

/// What a quick look at a Solana node found.
struct EndpointCheck {
  std::optional<std::string> provider;
  /// Answered "getHealth" with "ok" and at least one "getSlot".
  bool healthy = false;
  /// Median of five "getSlot" round trips, in seconds; 15 when none answered.
  double latency = 15;
  /// The node keeps blocks from near the start of the chain.
  bool fullHistory = false;
  /// Transactions per second the reader can expect from it.
  double perSecond = 0;
  bool operator==(const EndpointCheck&) const = default;
};

/// What the connection settings say about Solana endpoints. No state.
namespace SolanaEndpoint {

struct Provider {
  std::string name;
  std::string signUp;
  bool operator==(const Provider&) const = default;
};

inline constexpr std::string_view publicURL = SolanaSource::publicEndpointDefault;
inline constexpr double publicPerSecond = 0.9;
inline constexpr double freeKeyPerSecond = 10;
/// Each request of the check gives up after this many seconds.
inline constexpr double checkTimeout = 15;

/// The providers offered for sign-up, in order.
const std::vector<Provider>& providers();

/// Seconds to read `transactions` at `perSecond` (never slower than 0.1 a second).
double estimate(long long transactions, double perSecond);

/// The provider a node URL belongs to, by the ending of its host; none for unknown hosts.
std::optional<std::string> providerName(std::string_view url);

/// The host of an http(s) URL, lower-cased as written; empty when there is none. Keys in
/// the path or query never reach it.
std::string hostOf(std::string_view url);

/// What the check makes of its samples: `perSecond` from the median latency.
double perSecondFor(std::string_view url, bool answered, double latency);

/// One request of the check: POST with only the content type, no pacing, no retry; the
/// reply's "result" of a 200 reply, else none. Never throws.
std::optional<nlohmann::json> call(std::string_view method, const std::string& url, const HttpClient& session);

/// Health, five "getSlot" timings and the first available block, one after another.
/// Never throws. The session should send no User-Agent (`checkSession`).
EndpointCheck check(const std::string& url, const HttpClient& session);

/// A client for the check: no User-Agent, 15-second time-out.
std::shared_ptr<const HttpClient> checkSession();

}  // namespace SolanaEndpoint

/// Estimates the seconds left of a long read from its average pace since a reference point.
struct ReadPace {
  std::optional<std::pair<Date, long long>> start;
  long long last = 0;

  /// None until more than 19 items were done since the reference; a count that went back
  /// (a new read) starts a new reference.
  std::optional<double> secondsLeft(long long done, long long of, Date at);
  bool operator==(const ReadPace&) const = default;
};

}  // namespace qx
