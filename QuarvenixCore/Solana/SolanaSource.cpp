/*
 * Reads the Solana chain over JSON-RPC and turns the replies into plain records. Each typed
 * request builds its parameters, hands them to `post` and then checks the shape of the returned
 * JSON itself, while `post` owns pacing, retries, throttle counting and the sorting of failures.
 * Some readers throw on a reply of the wrong shape and others answer with none, so callers depend
 * on which one they use. The throttle counter is the only reader state these requests change; a
 * raised transaction version travels through the caller's variable instead.
 */
#include "Solana/SolanaSource.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include <nlohmann/json.hpp>

#include "Foundation/AsciiText.h"
#include "Foundation/Base64.h"
#include "Foundation/Folders.h"
#include "Foundation/L10n.h"
#include "Records/SourceError.h"
#include "Solana/SolanaEndpoint.h"
#include "Solana/SolanaJsonRead.h"
#include "Sources/SolanaPrograms.h"

namespace qx {

namespace sj = solanajson;
using nlohmann::json;

namespace {

// Counts the first try too: eight sends with seven waits between them.
constexpr int kMaxAttempts = 8;
// Seconds waited once before each call, not before each attempt; retries have their own longer
// waits.
constexpr double kPublicPace = 0.35;
constexpr double kPrivatePace = 0.05;
// Applies to each attempt, not to the whole call: eight attempts that all ran to this limit, plus
// 126 seconds of waits between them, take about ten minutes.
constexpr double kRequestTimeout = 60;
// 0001-01-01 00:00:00 UTC, the platform's far past, in seconds since 1970.
constexpr Date kDistantPast = -62135769600.0;

// Case-sensitive, so `post` lowers the message first and passes its phrases in lower case.
bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

/// The number a node names as the transaction version it wants:
/// maxSupportedTransactionVersion, an optional quote mark, a colon, white space, digits.
std::optional<std::string> wantedVersionDigits(std::string_view message) {
  constexpr std::string_view key = "maxSupportedTransactionVersion";
  // A mention of the key without a number after it does not end the search; the next mention is
  // tried.
  for (std::size_t at = message.find(key); at != std::string_view::npos; at = message.find(key, at + 1)) {
    std::size_t i = at + key.size();
    if (i < message.size() && message[i] == '"') ++i;
    if (i >= message.size() || message[i] != ':') continue;
    ++i;
    while (i < message.size() && (message[i] == ' ' || message[i] == '\t' || message[i] == '\n' ||
                                  message[i] == '\r' || message[i] == '\f' || message[i] == '\v')) {
      ++i;
    }
    std::size_t start = i;
    while (i < message.size() && message[i] >= '0' && message[i] <= '9') ++i;
    // The text `maxSupportedTransactionVersion": 2` gives "2". The digits stay text here because a
    // long run may not fit an int; the caller checks that.
    if (i > start) return std::string(message.substr(start, i - start));
  }
  return std::nullopt;
}

// Failures that `post` reports on the first attempt instead of retrying, since the request never
// reached a node.
bool isConnectFailure(TransportFailure failure) {
  return failure == TransportFailure::unsupportedURL || failure == TransportFailure::cannotFindHost ||
         failure == TransportFailure::cannotConnectToHost;
}

}  // namespace

const std::set<std::string, std::less<>>& SolanaSource::orderPrograms() { return solana::orderPrograms(); }

const std::set<std::string, std::less<>>& SolanaSource::infrastructurePrograms() {
  return solana::infrastructurePrograms();
}

// A failure to find the caches folder becomes none, so a reader can still be built and simply has
// no cache folder.
std::optional<std::filesystem::path> SolanaSource::defaultCacheDirectory() {
  try {
    return Folders::cache() / "solana-v3";
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

SolanaSource::SolanaSource() : SolanaSource(std::nullopt) {}

// A null `session` is replaced by the shared client before `post` uses it. The sleeper is held as
// a bare pointer, and copies of the reader carry the same pointer.
SolanaSource::SolanaSource(std::optional<std::string> rpcURL, std::optional<std::filesystem::path> cacheDirectory,
                           std::shared_ptr<const HttpClient> session, const Sleeper& sleeper,
                           std::string publicEndpoint)
    : session_(session ? std::move(session) : HttpClient::shared()),
      cacheDirectory_(std::move(cacheDirectory)),
      throttled_(std::make_shared<Count>()),
      sleeper_(&sleeper) {
  // Only http and https reach a node; anything else reads through the public endpoint.
  if (rpcURL && !rpcURL->empty() && isHttpURL(*rpcURL)) {
    rpcURL_ = *rpcURL;
    // Records which branch chose the URL, not what the address is. It selects the pace in `post`
    // and the text in `status`.
    isPublic_ = false;
  } else {
    rpcURL_ = std::move(publicEndpoint);
    isPublic_ = true;
  }
}

std::string SolanaSource::retrySentence(const TransportError& error) const {
  if (error.failure() == TransportFailure::timedOut) {
    // Translator: the server's address; the read goes on.
    return L10n("%@ did not answer in time. Vornacle keeps trying.", {host()});
  }
  // Translator: the server's address, then the system's reason; the read goes on.
  return L10n("%@ dropped the connection: %@ Vornacle keeps trying.", {host(), std::string(error.what())});
}

// Messages built from this always have a subject: a URL that yields no host gives a general phrase
// instead of an empty gap.
std::string SolanaSource::host() const {
  std::string host = SolanaEndpoint::hostOf(rpcURL_);
  return host.empty() ? L10n("the Solana node") : host;
}

std::optional<json> SolanaSource::post(std::string_view method, json params, const Network& network, int& version,
                                       std::stop_token stop, const SourceProgressHandler* progress) const {
  if (!params.is_array()) params = json::array();
  // The version is written only into a trailing options object, so other methods, which still must
  // pass a `version` variable, never send it.
  const bool carriesVersion = method == "getTransaction" && !params.empty() && params.back().is_object();
  std::optional<TransportError> lastTransport;

  if (!sleeper_->sleep(isPublic_ ? kPublicPace : kPrivatePace, stop)) throwCancelled();
  for (int attempts = 0;;) {
    // Set again on each pass, because the previous reply may have raised `version`; the body below
    // is rebuilt for the same reason.
    if (carriesVersion) params.back()["maxSupportedTransactionVersion"] = version;
    HttpRequest request;
    request.method = "POST";
    request.url = rpcURL_;
    request.timeoutSeconds = kRequestTimeout;
    request.headers = {{"content-type", "application/json"}, {"User-Agent", "Vornacle/0.1"}};
    request.body = json{{"jsonrpc", "2.0"}, {"id", 1}, {"method", method}, {"params", params}}.dump();

    // Every path of the exchange below either returns, throws or falls through to a retry.
    try {
      HttpResponse response = session_->send(request, stop);
      // Any reply, even an error status, clears an earlier transport failure. The last attempt
      // alone therefore decides which error is thrown when the attempts run out.
      lastTransport.reset();
      // Status 429 and the 5xx range both fall through to a retry, but only 429 counts as
      // throttling. Statuses not named in this chain, such as 404, are read as a JSON-RPC body.
      if (response.status == 429) {
        throttled_->add();
      } else if (response.status >= 500) {
      } else if (response.status == 401 || response.status == 403) {
        // Translator: an error; the placeholder is an HTTP status number.
        throw SourceError::keyRefused(network,
                                      L10n("RPC endpoint rejected the request (status %lld)", {response.status}));
      } else {
        // Parsing with exceptions off gives a discarded value for malformed text, which the next
        // line turns into a `SourceError` without a retry.
        json body = json::parse(response.body, nullptr, false);
        if (body.is_discarded() || !body.is_object()) throw SourceError::unreadable(network, method);
        const json* error = sj::object(&body, "error");
        if (error == nullptr) {
          auto result = body.find("result");
          // A missing "result" gives none, while a JSON null result is returned as a value;
          // callers that need an object must test for both.
          if (result == body.end()) return std::nullopt;
          return *result;
        }
        // Without a code the value is 0, which matches none of the codes below, so the message
        // text decides.
        std::int64_t code = sj::integer(error, "code").value_or(0);
        std::string message;
        if (const std::string* text = sj::text(error, "message")) {
          message = *text;
        } else {
          // Translator: an error the server gave with only its number.
          message = L10n("error %lld", {code});
        }
        std::string low = asciiLowered(message);
        bool handled = false;
        if (code == -32015) {
          // The version must strictly rise. With `version` 1, a node asking for 2 gets a retry
          // with 2; one asking for 1 again would gain nothing from a repeat, so it goes on to the
          // text checks. Digits too large for an int fail the conversion and end up there too.
          if (auto digits = wantedVersionDigits(message)) {
            int wanted = 0;
            auto [end, parseError] = std::from_chars(digits->data(), digits->data() + digits->size(), wanted);
            if (parseError == std::errc() && end == digits->data() + digits->size() && wanted > version) {
              version = wanted;
              handled = true;
            }
          }
        } else if (code == -32005) {
          // This code is retried in either case, but raises the throttle counter only when the
          // text speaks of too many requests.
          if (contains(low, "too many")) throttled_->add();
          handled = true;
        } else if (code == -32429) {
          throttled_->add();
          handled = true;
        }
        if (!handled) {
          // Throttle and time-out phrases are tested before the key phrases, so a message holding
          // both is retried. Text that matches neither group ends the call at once.
          if (contains(low, "too many") || contains(low, "time-out") || contains(low, "timed out")) {
            throttled_->add();
          } else if (contains(low, "api key") || contains(low, "unauthorized")) {
            throw SourceError::keyRefused(network, message);
          } else {
            throw SourceError::api(network, message);
          }
        }
      }
    } catch (const TransportError& error) {
      // Cancellation must leave unchanged and before the other checks, or a stopped read would be
      // retried or reported as a node failure.
      if (error.failure() == TransportFailure::cancelled) throw;
      // A computer that is offline stays so for longer than any wait here; the window reads
      // again by itself once the network is back, so the trader is told at once.
      if (error.failure() == TransportFailure::notConnectedToInternet) throw;
      if (isConnectFailure(error.failure())) {
        // Translator: an error: the server's address, then the system's reason.
        throw SourceError::unreachable(network, L10n("can't connect to %@: %@", {host(), std::string(error.what())}));
      }
      // Kept past the catch block so that the final error can name the system's reason if no later
      // attempt gets a reply.
      lastTransport = error;
      // A node that drops every connection would otherwise keep the read silent through all
      // of its attempts: the trouble is told now, and the attempts go on.
      if (progress && *progress && attempts + 1 < kMaxAttempts) (*progress)(SourceProgress::retrying(retrySentence(error)));
    }
    ++attempts;
    // Checked before the wait, so the last failure is reported without a pointless delay.
    if (attempts == kMaxAttempts) {
      if (!lastTransport) throw SourceError::retriesExhausted(network, method);
      if (lastTransport->isOffline()) throw *lastTransport;
      // Translator: an error: the name of an API call, then the system's reason.
      throw SourceError::unreachable(network, L10n("no response to %@ after retries: %@",
                                                   {std::string(method), std::string(lastTransport->what())}));
    }
    // Doubles from 2 seconds and stops growing at 32: the seven waits are 2, 4, 8, 16, 32, 32 and
    // 32, or 126 seconds in all.
    double wait = static_cast<double>(1 << std::min(attempts, 5));
    if (!sleeper_->sleep(wait, stop)) throwCancelled();
  }
}

std::vector<SolanaSource::Signature> SolanaSource::signatures(const std::string& address,
                                                              std::optional<std::string> before,
                                                              std::optional<std::string> until, int limit,
                                                              std::stop_token stop,
                                                              const SourceProgressHandler* progress) const {
  json options{{"limit", limit}};
  // Absent bounds are left out of the options rather than sent as null.
  if (before) options["before"] = *before;
  if (until) options["until"] = *until;
  int version = 1;
  const Network network = Network::solana();
  auto result = post("getSignaturesForAddress", json::array({address, options}), network, version, stop, progress);
  // One element that is not an object rejects the whole listing. An empty array is a valid answer
  // and gives an empty list.
  if (!result || !result->is_array() ||
      !std::all_of(result->begin(), result->end(), [](const json& e) { return e.is_object(); })) {
    throw SourceError::unreadable(network, "getSignaturesForAddress");
  }
  std::vector<Signature> out;
  out.reserve(result->size());
  for (const json& entry : *result) {
    const std::string* signature = sj::text(&entry, "signature");
    // An object without a signature is skipped, so the result can be shorter than the node's
    // reply; a caller comparing its size with `limit` must allow for that.
    if (signature == nullptr) continue;
    Signature decoded;
    decoded.signature = *signature;
    decoded.time = sj::number(&entry, "blockTime");
    const json* err = sj::member(&entry, "err");
    // Any "err" value other than null marks the transaction as failed, whatever its form.
    decoded.failed = err != nullptr && !err->is_null();
    decoded.slot = sj::integer(&entry, "slot");
    out.push_back(std::move(decoded));
  }
  return out;
}

std::optional<json> SolanaSource::transaction(const std::string& signature, std::stop_token stop) const {
  int version = 1;
  auto result = post("getTransaction",
                     json::array({signature, json{{"encoding", "jsonParsed"}, {"commitment", "confirmed"}}}),
                     Network::solana(), version, stop);
  // Covers both a missing and a null result. Failures of the request itself still throw from
  // `post`.
  if (!result || !result->is_object()) return std::nullopt;
  return result;
}

std::optional<double> SolanaSource::tokenSupply(const std::string& mint, std::stop_token stop) const {
  int version = 1;
  auto result = post("getTokenSupply", json::array({mint}), Network::solana(), version, stop);
  if (!result) return std::nullopt;
  // Reads the amount from its text form; a reply without that text gives none rather than a supply
  // of zero.
  const std::string* amount = sj::text(sj::object(&*result, "value"), "uiAmountString");
  if (amount == nullptr) return std::nullopt;
  return sj::decimal(*amount);
}

std::optional<SolanaSource::AccountInfo> SolanaSource::accountInfo(const std::string& address,
                                                                   std::stop_token stop) const {
  int version = 1;
  auto result =
      post("getAccountInfo", json::array({address, json{{"encoding", "base64"}}}), Network::solana(), version, stop);
  if (!result) return std::nullopt;
  const json* value = sj::object(&*result, "value");
  const std::string* owner = sj::text(value, "owner");
  const json* data = sj::array(value, "data");
  // The bytes arrive as an array whose first element is the base64 text; any other form gives
  // none, as does text that does not decode.
  if (owner == nullptr || data == nullptr || data->empty() || !data->front().is_string()) return std::nullopt;
  auto bytes = base64Decode(data->front().get<std::string>());
  if (!bytes) return std::nullopt;
  return AccountInfo{*owner, std::move(*bytes)};
}

double SolanaSource::balance(const std::string& address, std::stop_token stop) const {
  int version = 1;
  const Network network = Network::solana();
  auto result = post("getBalance", json::array({address}), network, version, stop);
  std::optional<double> lamports = result ? sj::number(&*result, "value") : std::nullopt;
  // Throws instead of answering 0, which would look like an empty wallet. A value of 1,500,000,000
  // lamports returns 1.5.
  if (!lamports) throw SourceError::unreadable(network, "getBalance");
  return *lamports / kLamportsPerSol;
}

std::optional<SolanaSource::TokenAccount> SolanaSource::TokenAccount::read(const json& entry) {
  const std::string* address = sj::text(&entry, "pubkey");
  const json* account = sj::object(&entry, "account");
  // Each nested lookup hands its pointer to the next, so one check further down covers a gap at
  // any level.
  const json* info = sj::object(sj::object(sj::object(account, "data"), "parsed"), "info");
  const std::string* mint = sj::text(info, "mint");
  const std::string* amountText = sj::text(sj::object(info, "tokenAmount"), "uiAmountString");
  if (address == nullptr || mint == nullptr || amountText == nullptr) return std::nullopt;
  auto amount = sj::decimal(*amountText);
  if (!amount) return std::nullopt;
  // Only the lamports are optional: without them the account is kept with `sol` 0, while a missing
  // address, mint or amount rejects the entry.
  return TokenAccount{*address, *mint, *amount, sj::number(account, "lamports").value_or(0) / kLamportsPerSol};
}

// Covers the accounts of one token program per call; an owner's accounts under another program
// need a call of their own.
std::vector<SolanaSource::TokenAccount> SolanaSource::tokenAccounts(const std::string& owner, std::string_view program,
                                                                    std::stop_token stop,
                                                                    const SourceProgressHandler* progress) const {
  int version = 1;
  const Network network = Network::solana();
  auto result = post("getTokenAccountsByOwner",
                     json::array({owner, json{{"programId", program}}, json{{"encoding", "jsonParsed"}}}), network,
                     version, stop, progress);
  const json* value = result ? sj::array(&*result, "value") : nullptr;
  if (value == nullptr || !std::all_of(value->begin(), value->end(), [](const json& e) { return e.is_object(); })) {
    throw SourceError::unreadable(network, "getTokenAccountsByOwner");
  }
  std::vector<TokenAccount> out;
  for (const json& entry : *value) {
    // Entries that `TokenAccount::read` cannot decode are dropped silently, while an entry that is
    // not an object has already failed the whole reply above.
    if (auto account = TokenAccount::read(entry)) out.push_back(std::move(*account));
  }
  return out;
}

SolanaSource::Fetched SolanaSource::fetchMovement(const std::string& signature, int version, const std::string& wallet,
                                                  const Network& network, std::stop_token stop,
                                                  const SourceProgressHandler* progress) const {
  auto result = post("getTransaction",
                     json::array({signature, json{{"encoding", "jsonParsed"}, {"commitment", "confirmed"}}}), network,
                     version, stop, progress);
  // Must follow the call: `version` is this method's own copy, which `post` may have raised, and
  // `Fetched` is how the new value gets back to the caller.
  Fetched fetched{signature, std::nullopt, version};
  // No movement here means the node had nothing to give, which stays distinct from the placeholder
  // below.
  if (!result || !result->is_object()) return fetched;
  if (auto decoded = movement(wallet, network, signature, *result)) {
    fetched.movement = std::move(decoded);
    return fetched;
  }
  // Kept so that a transaction that cannot be decoded is not fetched on every read.
  Movement placeholder;
  placeholder.network = network;
  placeholder.txID = signature;
  placeholder.wallet = wallet;
  // The far-past time marks no real moment of the transaction; code that sorts or filters by time
  // will meet it as the oldest entry.
  placeholder.time = kDistantPast;
  fetched.movement = std::move(placeholder);
  return fetched;
}

// Sends no request and ignores the network: the answer depends only on how the reader was
// constructed.
SourceStatus SolanaSource::status(const Network&) const {
  if (!isPublic_) return {true, std::nullopt};
  return {true, L10n("the public RPC is limited to ~1 tx/sec; a private RPC URL is much faster.")};
}

}  // namespace qx
