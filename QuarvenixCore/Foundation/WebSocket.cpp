/*
 * Splits an address into scheme, host, port and target, then lets the scheme pick the plain or the
 * TLS opener. An address the parser refuses becomes a WebSocketError before either opener runs.
 * Other standard exceptions from the openers are turned into WebSocketError as well, naming only
 * the host.
 */
#include "Foundation/WebSocket.h"

#include <charconv>
#include <exception>
#include <optional>

#include "Foundation/AsciiText.h"

namespace qx {

std::optional<WebSocketURL> WebSocketURL::parse(std::string_view url) {
  WebSocketURL out;
  auto schemeEnd = url.find("://");
  if (schemeEnd == std::string_view::npos) return std::nullopt;
  std::string scheme = asciiLowered(url.substr(0, schemeEnd));
  if (scheme == "wss") {
    out.secure = true;
  } else if (scheme != "ws") {
    return std::nullopt;
  }
  std::string_view rest = url.substr(schemeEnd + 3);
  // Cutting here first keeps a ':' or '@' in the path or query from being read as a port or
  // credentials.
  std::size_t authorityEnd = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, authorityEnd);
  std::string_view target = authorityEnd == std::string_view::npos ? std::string_view{} : rest.substr(authorityEnd);
  if (auto fragment = target.find('#'); fragment != std::string_view::npos) target = target.substr(0, fragment);
  // Credentials in the authority are never sent on.
  if (authority.find('@') != std::string_view::npos) return std::nullopt;
  std::string_view portText;
  if (!authority.empty() && authority.front() == '[') {
    auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    out.host = std::string(authority.substr(1, close - 1));
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      portText = after.substr(1);
    }
  } else {
    // An IPv6 literal needs its brackets: "::1" splits at its first colon, leaving an empty host
    // that is refused below.
    auto colon = authority.find(':');
    out.host = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos) portText = authority.substr(colon + 1);
  }
  if (out.host.empty()) return std::nullopt;
  out.port = out.secure ? 443 : 80;
  if (!portText.empty()) {
    unsigned value = 0;
    auto [end, error] = std::from_chars(portText.data(), portText.data() + portText.size(), value);
    // Parsing stops at the first non-digit, so "80x" fails on `end`; the range test comes before
    // the cast, which would turn 65536 into 0.
    if (error != std::errc{} || end != portText.data() + portText.size() || value == 0 || value > 65535) return std::nullopt;
    out.port = static_cast<std::uint16_t>(value);
  }
  out.target = target.empty() ? "/" : std::string(target);
  if (out.target.front() == '?') out.target.insert(0, "/");
  return out;
}

std::unique_ptr<WebSocket> WebSocket::open(std::string_view url, const Options& options) {
  auto parts = WebSocketURL::parse(url);
  if (!parts) throw WebSocketError("The web socket address is not a ws or wss address.");
  try {
    if (parts->secure) return openSecure(*parts, options);
    return openPlain(*parts, options);
  } catch (const WebSocketError&) {
    // WebSocketError is itself a std::exception, so the next handler would otherwise replace its
    // message.
    throw;
  } catch (const std::exception&) {
    // Asio reports some failures (a TLS context it cannot make) by throwing.
    throw WebSocketError("The web socket to " + parts->host + " failed: the connection could not be made");
  }
}

}  // namespace qx
