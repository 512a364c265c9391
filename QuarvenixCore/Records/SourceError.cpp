#include "Records/SourceError.h"

#include <array>

#include "Foundation/Http.h"
#include "Foundation/L10n.h"
#include "Foundation/Redaction.h"

namespace qx {

SourceError::SourceError(Case kind, Network network, std::string detail)
    : case_(kind), network_(network), detail_(Redact::webAddresses(detail)) {
  // Details often carry a service's own text, which may echo the address asked (with an
  // explorer key or a private node's key in it); the failure reaches status lines, the
  // snapshot and the problem log, so only scheme and host of any address are kept.
  // Translator: an error from reading a network: the network's name, then what went wrong.
  // The detail is often the service's own text, so it goes in as a value, never as a format.
  message_ = L10n("%@: %@", {network_.name(), detail_});
}

SourceError SourceError::unreadable(Network network, std::string_view call) {
    // Translator: an error; the placeholder is the name of an API call.
  return {Case::unreadableReply, network, L10n("can't read the response to %@", {call})};
}

SourceError SourceError::retriesExhausted(Network network, std::string_view call) {
    // Translator: an error; the placeholder is the name of an API call.
  return {Case::limited, network, L10n("rate limit exhausted all retries for %@", {call})};
}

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
  if (!error) return Cause::other;
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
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
  return "api";
}

}  // namespace qx
