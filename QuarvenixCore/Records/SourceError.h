#pragma once

#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "Foundation/Network.h"

namespace qx {

/// The failure every reader throws: a case, the network and a detail text. The message is
/// the network's name, ": " and the detail.
class SourceError : public std::exception {
 public:
  enum class Case { unavailable, api, limited, keyRefused, unreachable, unreadableReply };

  /// What callers make of a failure, for status lines and retries.
  enum class Cause { rateLimited, offline, keyRefused, endpoint, unreadable, other };

  SourceError(Case kind, Network network, std::string detail);

  static SourceError unavailable(Network network, std::string detail) { return {Case::unavailable, network, std::move(detail)}; }
  static SourceError api(Network network, std::string detail) { return {Case::api, network, std::move(detail)}; }
  static SourceError keyRefused(Network network, std::string detail) { return {Case::keyRefused, network, std::move(detail)}; }
  static SourceError unreachable(Network network, std::string detail) { return {Case::unreachable, network, std::move(detail)}; }
  /// "can't read the response to " and the call name.
  static SourceError unreadable(Network network, std::string_view call);
  /// "rate limit exhausted all retries for " and the call name.
  static SourceError retriesExhausted(Network network, std::string_view call);

  /// Sorts any failure: transport failures of a lost connection are `offline`, other
  /// transport failures (time-outs, refused ports, cancellation) are `other`.
  static Cause cause(const std::exception& error) noexcept;
  static Cause cause(std::exception_ptr error) noexcept;

  Case kind() const noexcept { return case_; }
  const Network& network() const noexcept { return network_; }
  const std::string& detail() const noexcept { return detail_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  Case case_;
  Network network_;
  std::string detail_;
  std::string message_;
};

std::string_view toText(SourceError::Cause cause);
/// Exactly the six raw values; anything else gives none.
std::optional<SourceError::Cause> sourceErrorCauseFromText(std::string_view text);
std::string_view toText(SourceError::Case kind);

}  // namespace qx
