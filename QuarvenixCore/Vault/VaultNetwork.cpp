/*
 * Decides whether a vault may use a network, and derives its display name, socket address, cash
 * unit and rule network from the chain and node URL. URLs are parsed by libcurl through one
 * helper, which the host check, the socket address and the JSON reader share. Known test networks
 * are allowed by their chain alone; other chains depend on where the node runs and on the main
 * network lists.
 */
#include "Vault/VaultNetwork.h"

#include <array>
#include <charconv>
#include <memory>
#include <unordered_set>

#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include "Foundation/AsciiText.h"
#include "Foundation/DecodingError.h"

namespace qx {
namespace {

// The same text as FirewallRoute::solanaMainGenesis; the two must stay equal, or the permission
// check and the route choice disagree about the main network.
constexpr std::string_view kSolanaMainGenesis = "5eykt4UsFv8P8NJdTREpY1vzqKqZKvdpKuc147dw2N9d";

const std::unordered_set<std::uint64_t>& mainEVMChains() {
  static const std::unordered_set<std::uint64_t> chains{1,    10,    56,    130,   137,    324,
                                                        8453, 42161, 43114, 59144, 81457, 534352};
  return chains;
}

bool isLocalHost(const std::string& host) {
  static constexpr std::array<std::string_view, 3> local{"127.0.0.1", "localhost", "::1"};
  for (std::string_view name : local)
    if (host == name) return true;
  return false;
}

using URLHandle = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

// Gives an empty handle when the text does not parse. The flag admits schemes this libcurl build
// has no support for, which may include ws and wss. No scheme is guessed, so text without one is
// refused.
URLHandle parsedURL(const std::string& url) {
  URLHandle handle(curl_url(), curl_url_cleanup);
  if (handle && curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    handle.reset();
  return handle;
}

}  // namespace

std::string vaultNodeHost(const std::string& url) {
  URLHandle handle = parsedURL(url);
  if (!handle) return {};
  char* raw = nullptr;
  if (curl_url_get(handle.get(), CURLUPART_HOST, &raw, 0) != CURLUE_OK || !raw) return {};
  std::string host(raw);
  curl_free(raw);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  return host;
}

bool VaultNetwork::allowed() const {
  for (const Chain& test : {sepolia(), baseSepolia(), solanaDevnet()})
    if (chain == test) return true;
  if (!isLocalHost(vaultNodeHost(rpc))) return false;
  if (const auto* solana = std::get_if<Solana>(&chain)) return solana->genesis != kSolanaMainGenesis;
  return !mainEVMChains().contains(std::get<EVM>(chain).chainId);
}

// Any Solana chain other than devnet is labelled local; the node's host is not looked at here.
std::string VaultNetwork::name() const {
  if (isSolana())
    return chain == solanaDevnet() ? "Solana devnet" : "Solana (local)";
  std::uint64_t id = std::get<EVM>(chain).chainId;
  if (id == 11155111) return "Sepolia";
  if (id == 84532) return "Base Sepolia";
  return "Local EVM (" + std::to_string(id) + ")";
}

std::optional<std::string> VaultNetwork::socketURL() const {
  URLHandle handle = parsedURL(rpc);
  if (!handle) return std::nullopt;
  auto part = [&](CURLUPart which) -> std::optional<std::string> {
    // The text belongs to libcurl, so it is copied before curl_free(). A part that is missing and
    // one that cannot be read both give none.
    char* raw = nullptr;
    if (curl_url_get(handle.get(), which, &raw, 0) != CURLUE_OK || !raw) return std::nullopt;
    std::string text(raw);
    curl_free(raw);
    return text;
  };
  std::optional<std::string> scheme = part(CURLUPART_SCHEME);
  std::string lowered = asciiLowered(scheme.value_or(""));
  // A node reached over TLS is reached over TLS again: a secure address never loses it.
  const char* socketScheme = lowered == "https" || lowered == "wss" ? "wss" : "ws";
  if (curl_url_set(handle.get(), CURLUPART_SCHEME, socketScheme, CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return std::nullopt;
  if (std::optional<std::string> port = part(CURLUPART_PORT)) {
    unsigned value = 0;
    auto [end, error] = std::from_chars(port->data(), port->data() + port->size(), value);
    // The whole port text must be a number, and 65535 is refused because the port after it would
    // not exist.
    if (error != std::errc{} || end != port->data() + port->size() || value >= 65535) return std::nullopt;
    if (curl_url_set(handle.get(), CURLUPART_PORT, std::to_string(value + 1).c_str(), 0) != CURLUE_OK) return std::nullopt;
  }
  return part(CURLUPART_URL);
}

// The number is the count of decimals: 1 SOL is 1000000000 base units, and WETH has 18 decimals.
VaultNetwork::Cash VaultNetwork::cash() const { return isSolana() ? Cash{"SOL", 9} : Cash{"WETH", 18}; }

// Of the EVM chains only Sepolia takes the Ethereum rules; the others, local ones included, take
// those of Base.
Network VaultNetwork::ruleNetwork() const {
  if (isSolana()) return Network::solana();
  return chain == sepolia() ? Network::ethereum() : Network::base();
}

// Writes the chain under a single key that names its kind, as in {"chain": {"evm": {"chainId":
// 31337}}, "rpc": "..."}; from_json() relies on that key.
void to_json(nlohmann::json& j, const VaultNetwork& network) {
  nlohmann::json chain;
  if (const auto* evm = std::get_if<VaultNetwork::EVM>(&network.chain))
    chain["evm"] = {{"chainId", evm->chainId}};
  else
    chain["solana"] = {{"genesis", std::get<VaultNetwork::Solana>(network.chain).genesis}};
  j = {{"chain", chain}, {"rpc", network.rpc}};
}

void from_json(const nlohmann::json& j, VaultNetwork& network) {
  if (!j.is_object() || !j.contains("chain") || !j["chain"].is_object())
    throw DecodingError(DecodingError::Case::keyNotFound, "No value associated with key \"chain\".");
  const nlohmann::json& chain = j["chain"];
  const bool evm = chain.contains("evm"), solana = chain.contains("solana");
  // Equal flags mean neither key or both, and either way the kind of chain is undecided.
  if (evm == solana) throw DecodingError::dataCorrupted("Invalid number of keys found, expected one.");
  if (evm) {
    const nlohmann::json& body = chain["evm"];
    // A negative or fractional id is refused here, before get() could convert it to some other
    // unsigned number.
    if (!body.is_object() || !body.contains("chainId") || !body["chainId"].is_number_unsigned())
      throw DecodingError(DecodingError::Case::typeMismatch, "Expected an unsigned 64-bit chain id.");
    network.chain = VaultNetwork::EVM{body["chainId"].get<std::uint64_t>()};
  } else {
    const nlohmann::json& body = chain["solana"];
    if (!body.is_object() || !body.contains("genesis") || !body["genesis"].is_string())
      throw DecodingError(DecodingError::Case::typeMismatch, "Expected the genesis hash as text.");
    network.chain = VaultNetwork::Solana{body["genesis"].get<std::string>()};
  }
  // The type is tested before the text is parsed as a URL. Parsing is only a check: the URL is
  // stored exactly as written.
  if (!j.contains("rpc") || !j["rpc"].is_string() || !parsedURL(j["rpc"].get<std::string>()))
    throw DecodingError(DecodingError::Case::typeMismatch, "Expected the node URL as text.");
  network.rpc = j["rpc"].get<std::string>();
}

}  // namespace qx
