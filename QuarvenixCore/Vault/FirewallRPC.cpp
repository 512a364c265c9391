#include "Vault/FirewallRPC.h"

#include <curl/curl.h>

#include "Foundation/Hex.h"
#include "Foundation/Keccak.h"
#include "Foundation/Redaction.h"
#include "Sources/EVMNode.h"
#include "Vault/FirewallRoute.h"

namespace qx {
namespace {

std::string failureDescription(FirewallFailure::Case kind, const std::string& text) {
  switch (kind) {
    case FirewallFailure::Case::node: return "The node: " + text;
    case FirewallFailure::Case::refused: return "Refused: " + text;
    case FirewallFailure::Case::failed: return "Failed: " + text;
    case FirewallFailure::Case::notLanded: return "Not seen in a block: " + text;
    case FirewallFailure::Case::networkNotAllowed:
      return "The vault works only on Sepolia, Base Sepolia, Solana devnet and a local node.";
    case FirewallFailure::Case::noPool: return "No pool of a kind the vault trades in.";
    case FirewallFailure::Case::policyChanged: return "The policy on-chain changed.";
  }
  return text;
}

/// The libcurl code of a transfer failure; those raised before or after libcurl ran get the
/// code libcurl gives the same failure.
CURLcode transferCode(const TransportError& error) {
  if (error.curlCode() != 0) return static_cast<CURLcode>(error.curlCode());
  switch (error.failure()) {
    case TransportFailure::unsupportedURL: return CURLE_UNSUPPORTED_PROTOCOL;
    case TransportFailure::timedOut: return CURLE_OPERATION_TIMEDOUT;
    case TransportFailure::tooManyRedirects: return CURLE_TOO_MANY_REDIRECTS;
    case TransportFailure::replyTooLarge: return CURLE_FILESIZE_EXCEEDED;
    case TransportFailure::cancelled: return CURLE_ABORTED_BY_CALLBACK;
    default: return CURLE_RECV_ERROR;
  }
}

std::optional<std::string> knownErrorOf(const std::string& data) {
  std::string_view hex = data;
  if (hex.starts_with("0x")) hex.remove_prefix(2);
  auto bytes = bytesFromHex(hex);
  if (!bytes || bytes->size() < 4) return std::nullopt;
  std::array<std::uint8_t, 4> selector{(*bytes)[0], (*bytes)[1], (*bytes)[2], (*bytes)[3]};
  const auto& table = FirewallRPC::knownErrors();
  auto found = table.find(selector);
  if (found == table.end()) return std::nullopt;
  return found->second;
}

}  // namespace

FirewallFailure::FirewallFailure(Case kind, std::string text)
    : case_(kind), text_(std::move(text)), description_(failureDescription(case_, text_)) {}

std::shared_ptr<const HttpClient> FirewallRPC::defaultSession() {
  static const std::shared_ptr<const HttpClient> session = [] {
    HttpSettings settings;
    settings.maxReplyBytes = maxReplyBytes;
    return HttpClient::make(settings);
  }();
  return session;
}

const std::map<std::array<std::uint8_t, 4>, std::string>& FirewallRPC::knownErrors() {
  static const std::map<std::array<std::uint8_t, 4>, std::string> table = [] {
    std::map<std::array<std::uint8_t, 4>, std::string> out;
    for (const std::string& name : firewallErrorNames()) {
      auto digest = Keccak::hash256(name + "()");
      out.emplace(std::array<std::uint8_t, 4>{digest[0], digest[1], digest[2], digest[3]}, name);
    }
    return out;
  }();
  return table;
}

nlohmann::json FirewallRPC::call(std::string_view method, const nlohmann::json& params, double timeoutSeconds) const {
  const HttpClient& client = session ? *session : *defaultSession();
  // A node may quote its own address back in an error, key and all; like every reader's
  // address, the vault's is known to the redaction before any of its words are.
  Redact::addSecret(url);
  try {
    auto result = EVMNode::rpc(client, url, method, params, timeoutSeconds);
    return result ? std::move(*result) : nlohmann::json();
  } catch (const EVMNode::Failure& failure) {
    if (failure.errorData)
      if (auto name = knownErrorOf(*failure.errorData)) throw FirewallFailure::refused(*name);
    throw FirewallFailure::node(failure.message);
  } catch (const TransportError& error) {
    // libcurl's own words for the transfer and nothing else: a node URL may carry a key.
    throw FirewallFailure::node(curl_easy_strerror(transferCode(error)));
  }
}

}  // namespace qx
