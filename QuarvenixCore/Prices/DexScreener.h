#pragma once

#include <exception>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "Foundation/Http.h"
#include "Foundation/Network.h"

/// The two DexScreener requests that the current prices and the token facts make, built in
/// one place so that outside text enters their paths only in a safe form.
namespace qx::DexScreener {

/// The API host; a setting, so tests point it at a local server.
inline constexpr std::string_view kDefaultOrigin = "https://api.dexscreener.com";

/// Whether a token or pool address may go into a request path: "0x" and hexadecimal digits
/// on the EVM and Hyperliquid families, base58 characters on Solana, nothing on the venues.
/// Only the character set is checked, not the length, since pool ids can be longer than
/// token addresses.
bool acceptsAddress(const Network& network, std::string_view address);

/// origin + "/tokens/v1/<network id>/" + the addresses joined by ","; none when the list is
/// empty, an address is refused, or the origin is not an http(s) address.
std::optional<std::string> tokensURL(std::string_view origin, const Network& network,
                                     const std::vector<std::string>& addresses);

/// origin + "/latest/dex/pairs/<network id>/" + the pool; none as for `tokensURL`.
std::optional<std::string> pairsURL(std::string_view origin, const Network& network, std::string_view pool);

/// A GET with the system's User-Agent and the given time-out; none when no reply came
/// (no connection, time-out, cancelled). Any status is returned.
std::optional<HttpResponse> get(const HttpClient& http, const std::string& url, double timeoutSeconds,
                                std::stop_token stop = {});

/// Walks JSON text of the plainest kind (strings of printable ASCII without escapes, and
/// numbers, literals, arrays and objects) and hands `sax` the events the JSON library's
/// parser would. None, at any point of the walk, when the text steps outside that kind or
/// is not JSON: the library must then read it afresh with a fresh handler. Otherwise
/// whether `sax` took every event.
std::optional<bool> walkPlain(std::string_view text, nlohmann::json_sax<nlohmann::json>& sax);

/// A reply that must be a JSON array, each element read by `readOne` (which throws on an
/// element it cannot read); none when the body is not such an array: one bad pair voids the
/// reply.
template <class T, class ReadOne>
std::optional<std::vector<T>> readArray(std::string_view body, ReadOne readOne) {
  const auto json = nlohmann::json::parse(body, nullptr, false);
  if (json.is_discarded() || !json.is_array()) return std::nullopt;
  std::vector<T> out;
  out.reserve(json.size());
  try {
    for (const auto& element : json) out.push_back(readOne(element));
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return out;
}

}  // namespace qx::DexScreener
