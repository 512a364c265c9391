/*
 * Cuts the authority out of the URL text and compares its host as a whole, so "localhost.example"
 * is refused over plain http.
 */
#include "Venues/ServiceEndpoint.h"

#include <string>

#include "Foundation/AsciiText.h"
#include "Foundation/Http.h"

namespace qx {

bool acceptsServiceEndpoint(std::string_view url) {
  if (!isHttpURL(url)) return false;
  const bool secure = asciiLowered(url.substr(0, 8)) == "https://";
  std::string_view rest = url.substr(secure ? 8 : 7);
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (authority.find('@') != std::string_view::npos) return false;
  if (secure) return !authority.empty();
  std::string_view host = authority;
  if (host.starts_with('[')) {
    // Keeps the brackets and drops the port: "[::1]:8080" becomes "[::1]", where a cut at the
    // first colon would leave "[".
    host = host.substr(0, host.find(']') == std::string_view::npos ? host.size() : host.find(']') + 1);
  } else {
    host = host.substr(0, host.find(':'));
  }
  const std::string lowered = asciiLowered(host);
  return lowered == "127.0.0.1" || lowered == "localhost" || lowered == "[::1]";
}

}  // namespace qx
