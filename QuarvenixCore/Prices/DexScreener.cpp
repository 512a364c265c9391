#include "Prices/DexScreener.h"

#include <algorithm>

#include "Foundation/Base58.h"
#include "Foundation/Hex.h"

namespace qx::DexScreener {

namespace {


std::optional<std::string> withPath(std::string_view origin, std::string_view path) {
  while (origin.ends_with('/')) origin.remove_suffix(1);
  std::string url(origin);
  url += path;
  if (!isHttpURL(url)) return std::nullopt;
  return url;
}

}  // namespace

bool acceptsAddress(const Network& network, std::string_view address) {
  switch (network.family()) {
    case Network::Family::evm:
    case Network::Family::hyperliquid:
      return address.size() > 2 && address.starts_with("0x") && std::all_of(address.begin() + 2, address.end(), isHexDigit);
    case Network::Family::solana:
      return !address.empty() && address.find_first_not_of(kBase58Alphabet) == std::string_view::npos;
    case Network::Family::venue:
      return false;
  }
  return false;
}

std::optional<std::string> tokensURL(std::string_view origin, const Network& network,
                                     const std::vector<std::string>& addresses) {
  if (addresses.empty()) return std::nullopt;
  std::string path = "/tokens/v1/" + network.id() + "/";
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    if (!acceptsAddress(network, addresses[i])) return std::nullopt;
    if (i > 0) path += ",";
    path += addresses[i];
  }
  return withPath(origin, path);
}

std::optional<std::string> pairsURL(std::string_view origin, const Network& network, std::string_view pool) {
  if (!acceptsAddress(network, pool)) return std::nullopt;
  return withPath(origin, "/latest/dex/pairs/" + network.id() + "/" + std::string(pool));
}

std::optional<HttpResponse> get(const HttpClient& http, const std::string& url, double timeoutSeconds,
                                std::stop_token stop) {
  HttpRequest request;
  request.url = url;
  request.headers = {{"User-Agent", "Vornacle/0.1"}};
  request.timeoutSeconds = timeoutSeconds;
  try {
    return http.send(request, std::move(stop));
  } catch (const TransportError&) {
    return std::nullopt;
  }
}

}  // namespace qx::DexScreener
