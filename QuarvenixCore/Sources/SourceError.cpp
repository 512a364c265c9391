/*
 * Carries a reader's failure as a kind, a network and a detail text, and sorts any exception into
 * a small set of causes. The causes have text names that can be turned back into values; the kinds
 * are only written out here.
 */
#include "Sources/SourceError.h"

#include <array>

#include "Foundation/Http.h"

namespace qx {

SourceError::SourceError(Case kind, Network network, std::string detail)
    : case_(kind), network_(network), detail_(std::move(detail)) {
  // Plain joining: the detail is often the service's own text and is never a format.
  message_ = network_.name();
  message_ += ": ";
  message_ += detail_;
}

SourceError SourceError::unreadable(Network network, std::string_view call) {
  return {Case::unreadableReply, network, "can't read the response to " + std::string(call)};
}

SourceError SourceError::retriesExhausted(Network network, std::string_view call) {
  return {Case::limited, network, "rate limit exhausted all retries for " + std::string(call)};
}

// Pointer casts yield null on a mismatch instead of throwing, which suits noexcept. Transport
// failures split into offline and other; kinds without a cause of their own, unavailable and api,
// also end as other.
SourceError::Cause SourceError::cause(const std::exception& error) noexcept {
  if (const auto* transport = dynamic_cast<const TransportError*>(&error)) {
    return transport->isOffline() ? Cause::offline : Cause::other;
  }
  if (const auto* source = dynamic_cast<const SourceError*>(&error)) {
    switch (source->kind()) {
      case Case::limited: return Cause::rateLimited;
      case Case::keyRefused: return Cause::keyRefused;
      case Case::unreachable: return Cause::endpoint;
      case Case::unreadableReply: return Cause::unreadable;
      case Case::unavailable:
      case Case::api: return Cause::other;
    }
  }
  return Cause::other;
}

SourceError::Cause SourceError::cause(std::exception_ptr error) noexcept {
  // Rethrowing a null pointer is undefined, so it is answered before the try.
  if (!error) return Cause::other;
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    // Caught by reference, so the dynamic type survives for the casts in the other overload.
    // Anything not derived from std::exception falls to the second handler.
    return cause(e);
  } catch (...) {
    return Cause::other;
  }
}

std::string_view toText(SourceError::Cause cause) {
  switch (cause) {
    case SourceError::Cause::rateLimited: return "rateLimited";
    case SourceError::Cause::offline: return "offline";
    case SourceError::Cause::keyRefused: return "keyRefused";
    case SourceError::Cause::endpoint: return "endpoint";
    case SourceError::Cause::unreadable: return "unreadable";
    case SourceError::Cause::other: return "other";
  }
  return "other";
}

// Searches by comparing against toText, so the names live in one place, but a new cause must also
// join this array to be readable. The match is exact: "rateLimited" is found, while "limited", the
// name of a kind, gives none.
std::optional<SourceError::Cause> sourceErrorCauseFromText(std::string_view text) {
  static constexpr std::array causes{SourceError::Cause::rateLimited, SourceError::Cause::offline,
                                     SourceError::Cause::keyRefused,  SourceError::Cause::endpoint,
                                     SourceError::Cause::unreadable,  SourceError::Cause::other};
  for (auto cause : causes) {
    if (toText(cause) == text) return cause;
  }
  return std::nullopt;
}

std::string_view toText(SourceError::Case kind) {
  switch (kind) {
    case SourceError::Case::unavailable: return "unavailable";
    case SourceError::Case::api: return "api";
    case SourceError::Case::limited: return "limited";
    case SourceError::Case::keyRefused: return "keyRefused";
    case SourceError::Case::unreachable: return "unreachable";
    case SourceError::Case::unreadableReply: return "unreadableReply";
  }
  // Reached only by a value outside the cases above, which then reads as a general api failure.
  return "api";
}

}  // namespace qx
