// libFuzzer target: the "QUARVENIX_*_URL" values every program reads at start
// (ReviewerRecipe::origins), and what the readers make of an address they were given: its
// host and path as the HTTP client reads them (httpHostAndPath), the host the program shows
// (SolanaEndpoint::hostOf), a request's address with its query items (withQuery), whether it
// names this computer (LocalModelServer::isLoopback), and the address cut to its host as a
// failure shows it (Redact::withoutURLs). The input is the variables' values, split at NUL bytes, in the order of
// originVariables(); the first byte, when it is '*', gives every variable the same value.
//
// Whatever the values: the variables are taken as given, every one an http(s) address, or
// the first that is not is refused by its name; the host the program shows is the host the
// client reaches; a request's query never moves it to another host; an address that counts as
// this computer names this computer; and the address as a failure shows it keeps nothing but
// its host.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Coaching/LocalModelServer.h"
#include "Foundation/AsciiText.h"
#include "Foundation/Http.h"
#include "Foundation/Redaction.h"
#include "Review/ReviewerRecipe.h"
#include "Solana/SolanaEndpoint.h"

namespace {

using namespace qx;

/// The origin each variable sets, by the variable's name.
std::map<std::string, const std::string*> fieldsOf(const ReviewerRecipe::Origins& origins) {
  std::map<std::string, const std::string*> fields = {
      {"QUARVENIX_EXPLORER_URL", &origins.explorers.keyed},
      {"QUARVENIX_KEYLESS_EXPLORER_URL", &origins.explorers.keyless},
      {"QUARVENIX_SOLANA_PUBLIC_URL", &origins.solanaPublic},
      {"QUARVENIX_HYPERLIQUID_URL", &origins.hyperliquid},
      {"QUARVENIX_DEXSCREENER_URL", &origins.dexScreener},
      {"QUARVENIX_GECKOTERMINAL_URL", &origins.geckoTerminal},
      {"QUARVENIX_DUNE_URL", &origins.dune},
      {"QUARVENIX_LOCAL_MODEL_URL", &origins.localModel}};
  for (const auto& [network, node] : origins.nodes.byNetwork) {
    std::string name = "QUARVENIX_";
    for (const char c : network) name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    fields.emplace(name + "_NODE_URL", &node);
  }
  return fields;
}

/// A host of letters, digits, dots and hyphens with a letter in it (no address in number form).
bool plainName(const std::string& host) {
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  return std::any_of(host.begin(), host.end(), letter) && std::all_of(host.begin(), host.end(), [&](char c) {
           return letter(c) || (c >= '0' && c <= '9') || c == '.' || c == '-';
         });
}

/// Says which promise `url` broke, for the one who reads the finding, and ends the run.
[[noreturn]] void broken(const char* promise, const std::string& url) {
  std::fprintf(stderr, "%s: \"%s\"\n", promise, url.c_str());
  std::abort();
}

/// What the readers make of one address the trader (or the environment) gave.
void readAddress(const std::string& url) {
  const auto parts = httpHostAndPath(url);
  if (isHttpURL(url)) {
    // The host a message names is the host the client would reach, for a host written as names
    // are (the client writes the short and number forms of an IPv4 address, "4" or "0x7f.1", as
    // four decimals, and decodes a host's percent signs).
    const std::string shownHost = SolanaEndpoint::hostOf(url);
    if (parts && plainName(parts->first) && shownHost.find('%') == std::string::npos &&
        shownHost != asciiLowered(parts->first))
      broken("the host shown is not the host reached", url);
    // A key added to the query goes to the same host.
    const std::string asked = withQuery(url, {{"apikey", "K"}, {"module", "account"}});
    if (!asked.starts_with(url)) broken("the request lost its address", url);
    const auto askedParts = httpHostAndPath(asked);
    if (parts && (!askedParts || askedParts->first != parts->first)) broken("the query moved the host", url);
  } else if (parts) {
    broken("the client reads an address that is no http(s) one", url);
  }
  // The published key of this computer's model server goes to this computer alone: the host
  // the client reaches, however the address was written.
  if (LocalModelServer::isLoopback(url)) {
    const std::string host = parts ? asciiLowered(parts->first) : std::string();
    if (host != "localhost" && host != "[::1]" && !host.starts_with("127.")) broken("not this computer", url);
  }
  // A failure shows the host at most: what is left holds no address to cut again.
  const std::string shown = Redact::withoutURLs(url);
  if (Redact::withoutURLs(shown) != shown) broken("an address is left to cut", url);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  const bool same = !rest.empty() && rest.front() == '*';
  if (same) rest.remove_prefix(1);
  std::vector<std::string> values;
  for (;;) {
    const auto cut = rest.find('\0');
    values.emplace_back(rest.substr(0, cut));
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 1);
  }
  const std::vector<std::string> names = ReviewerRecipe::originVariables();
  std::map<std::string, std::string> environment;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (same) {
      environment[names[i]] = values.front();
    } else if (i < values.size()) {
      environment[names[i]] = values[i];
    }
  }
  const Folders::Environment read = [&](const char* name) -> std::optional<std::string> {
    const auto found = environment.find(name);
    if (found == environment.end()) return std::nullopt;
    return found->second;
  };

  // The first variable, in their order, that names no http(s) address.
  std::optional<std::string> refused;
  for (const std::string& name : names) {
    const auto found = environment.find(name);
    if (found != environment.end() && !found->second.empty() && !isHttpURL(found->second)) {
      refused = name;
      break;
    }
  }
  try {
    const ReviewerRecipe::Origins origins = ReviewerRecipe::origins(read);
    if (refused) std::abort();
    const ReviewerRecipe::Origins builtIn;
    const auto fields = fieldsOf(origins);
    const auto builtInFields = fieldsOf(builtIn);
    for (const std::string& name : names) {
      const auto given = environment.find(name);
      const std::string& wanted = given != environment.end() && !given->second.empty() ? given->second
                                                                                       : *builtInFields.at(name);
      if (*fields.at(name) != wanted) std::abort();
    }
  } catch (const ReviewerRecipe::SettingError& error) {
    if (!refused || error.variable() != *refused) std::abort();
    if (!std::string_view(error.what()).starts_with(*refused + " must be an http:// or https:// address")) std::abort();
  }
  for (const auto& [name, value] : environment) readAddress(value);
  return 0;
}
