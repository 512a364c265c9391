/*
 * Sends HTTP requests through libcurl and turns the outcome into a reply or a TransportError. The
 * client's send sets one deadline and loops over hops; perform runs a single hop on its own
 * handles, where onHeader and onBody fill an Exchange, and hands back a redirect target from which
 * redirected builds the next request. Curl's failure codes go through classify, which may consult
 * the built-in host list and the network probe. Those two are process-wide state, each behind its
 * own mutex, so setting them affects all clients at once.
 */
#include "Foundation/Http.h"

#include "Foundation/AsciiText.h"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>
#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace qx {

namespace {

// The result is a view into `text`, so a caller that keeps it must copy it, as onHeader does.
// Trimming CR and LF matters there because curl hands over header lines with their line ending.
std::string_view trimmedField(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r' || text.front() == '\n'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  return text;
}

std::string_view messageOf(TransportFailure failure) {
  switch (failure) {
    case TransportFailure::unsupportedURL: return "unsupported URL";
    case TransportFailure::cannotFindHost: return "A server with the specified hostname could not be found.";
    case TransportFailure::cannotConnectToHost: return "Could not connect to the server.";
    case TransportFailure::notConnectedToInternet: return "The Internet connection appears to be offline.";
    case TransportFailure::networkConnectionLost: return "The network connection was lost.";
    case TransportFailure::timedOut: return "The request timed out.";
    case TransportFailure::secureConnectionFailed:
      return "An SSL error has occurred and a secure connection to the server cannot be made.";
    case TransportFailure::tooManyRedirects: return "too many HTTP redirects";
    case TransportFailure::replyTooLarge: return "The reply is larger than this system accepts.";
    case TransportFailure::cancelled: return "cancelled";
    case TransportFailure::other: return "An unknown error occurred.";
  }
  // Reached only by a value outside the enumeration; the switch has no default, so a compiler can
  // warn when a new case is left out.
  return "An unknown error occurred.";
}

/// A default route in the kernel's IPv4 or IPv6 table that is up, not a reject route, and
/// goes through a device other than loopback.
bool routeTablesHaveDefault() {
  // Flags 0003 have the up bit and no reject bit, so the route counts; 0201 is up but rejecting,
  // so it does not.
  constexpr unsigned long up = 0x0001, reject = 0x0200;
  const auto usable = [&](const std::string& device, const std::string& flags) {
    unsigned long bits = 0;
    try {
      bits = std::stoul(flags, nullptr, 16);
    } catch (const std::exception&) {
      // A flags field that is not a hexadecimal number makes stoul throw; the row is then passed
      // over instead of ending the search.
      return false;
    }
    return device != "lo" && (bits & up) != 0 && (bits & reject) == 0;
  };
  {
    // After the header: device, destination, gateway, flags, ... (hexadecimal fields).
    std::ifstream table("/proc/net/route");
    std::string line;
    // Drops the header row. If the table cannot be opened, this read and the loop below both fail
    // quietly and the IPv6 table decides.
    std::getline(table, line);
    while (std::getline(table, line)) {
      std::istringstream fields(line);
      std::string device, destination, gateway, flags;
      if (fields >> device >> destination >> gateway >> flags && destination == "00000000" && usable(device, flags))
        return true;
    }
  }
  // destination, prefix length, source, source length, next hop, metric, references, use,
  // flags, device.
  std::ifstream table("/proc/net/ipv6_route");
  std::string line;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::vector<std::string> field{std::istream_iterator<std::string>(fields), std::istream_iterator<std::string>()};
    // The size test comes first because fields 8 and 9 are read without a bounds check. Thirty-two
    // zeros with prefix length 00 is the IPv6 default route ::/0.
    if (field.size() >= 10 && field[0] == std::string(32, '0') && field[1] == "00" && usable(field[9], field[8]))
      return true;
  }
  return false;
}

// Guards the function in probeSlot; the reference that probeSlot returns must be used only while
// this is held.
std::mutex probeLock;
std::function<bool()>& probeSlot() {
  // A local static is built on first use, so a call made during another file's static
  // initialisation still finds it constructed.
  static std::function<bool()> probe;
  return probe;
}

// Guards the list in builtInSlot. The names in it are already lower-cased by setBuiltInHosts,
// which isBuiltInHost relies on when it compares.
std::mutex builtInLock;
std::vector<std::string>& builtInSlot() {
  static std::vector<std::string> hosts;
  return hosts;
}

void initialiseCurlOnce() {
  static std::once_flag once;
  // Global set-up is not thread-safe in all builds of curl, so call_once makes concurrent
  // constructors wait for one run. The client's constructor calls this, so it is done before any
  // transfer of that client.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

/// `host` is the name the request asked to resolve.
TransportFailure classify(CURLcode code, long osErrno, std::string_view host) {
  switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      return TransportFailure::unsupportedURL;
    case CURLE_COULDNT_RESOLVE_HOST:
      // Without any route out, every name fails to resolve: the machine is cut off. So it is
      // when a route exists but not even one of the program's own services' names resolves.
      if (isBuiltInHost(host)) return TransportFailure::notConnectedToInternet;
      [[fallthrough]];
    // A proxy's name is not the requested host, so it is not matched against the built-in list;
    // only the route check decides.
    case CURLE_COULDNT_RESOLVE_PROXY:
      return hasNetworkPath() ? TransportFailure::cannotFindHost : TransportFailure::notConnectedToInternet;
    case CURLE_COULDNT_CONNECT:
      // A refused port is the peer's doing; a missing route means this machine is cut off.
      if (osErrno == ENETUNREACH || osErrno == ENETDOWN || !hasNetworkPath())
        return TransportFailure::notConnectedToInternet;
      return TransportFailure::cannotConnectToHost;
    case CURLE_OPERATION_TIMEDOUT:
      return TransportFailure::timedOut;
    case CURLE_ABORTED_BY_CALLBACK:
      return TransportFailure::cancelled;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
      return TransportFailure::secureConnectionFailed;
    case CURLE_TOO_MANY_REDIRECTS:
      return TransportFailure::tooManyRedirects;
    case CURLE_FILESIZE_EXCEEDED:
      return TransportFailure::replyTooLarge;
    // In this group the exchange had begun but did not complete. The resulting failure is one that
    // isOffline counts as being offline.
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
      return TransportFailure::networkConnectionLost;
    // This also takes in the CURLE_FAILED_INIT that perform sets when the multi interface itself
    // fails.
    default:
      return TransportFailure::other;
  }
}

/// One request and its reply. Every byte of the body counts against the cap after
/// decompression, so a small compressed reply cannot fill the memory.
struct Exchange {
  HttpResponse response;
  std::size_t maxBytes = 0;
  std::size_t received = 0;
  // Remembers why the transfer ended: curl reports a refused write as a plain write error, which
  // classify would turn into `other`.
  bool tooLarge = false;

  bool take(std::size_t bytes) {
    // `received` never exceeds `maxBytes`, so the subtraction cannot wrap, whereas adding first
    // could overflow. With a cap of 100 and 90 received, a chunk of 20 is refused because 20 > 10,
    // and `received` stays 90.
    if (bytes > maxBytes - received) {
      tooLarge = true;
      return false;
    }
    received += bytes;
    return true;
  }
};

// Curl calls this once per chunk, possibly many times for one reply. Any return value other than
// the chunk's size makes curl abort the transfer.
size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* exchange = static_cast<Exchange*>(user);
  if (!exchange->take(size * count)) return 0;  // ends the transfer
  exchange->response.body.append(data, size * count);
  return size * count;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
  // curl bounds the headers itself (100 KB a line, 300 KB in all).
  auto* exchange = static_cast<Exchange*>(user);
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    // A new status line: the headers of an earlier reply (redirect, 100 Continue) are gone.
    exchange->response.headers.clear();
    return size * count;
  }
  auto colon = line.find(':');
  if (colon != std::string_view::npos) {
    exchange->response.headers.emplace_back(asciiLowered(trimmedField(line.substr(0, colon))),
                                            std::string(trimmedField(line.substr(colon + 1))));
  }
  return size * count;
}

struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct MultiDeleter {
  void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
// Frees the whole chain from its head, so the owning pointer must hold the first node and nothing
// else may free a later one.
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

constexpr int kMaxRedirects = 10;
constexpr double kLongestTimeout = 86400.0;

/// A time-out of 0, below 0, infinite or not a number would leave the request without any
/// deadline; one longer than a day is held to a day.
double checkedTimeout(double seconds) {
  if (!std::isfinite(seconds) || !(seconds > 0))
    throw std::invalid_argument("An HTTP time-out must be a positive number of seconds.");
  // A request for 100000 seconds is cut to 86400 without an error.
  return std::min(seconds, kLongestTimeout);
}

/// Scheme, host and port: what secrets are kept to.
struct Origin {
  std::string scheme;
  std::string host;
  std::string port;
  // Plain text comparison is enough because originOf lower-cases scheme and host and fills in a
  // default port.
  bool operator==(const Origin&) const = default;
};

// Curl allocates the part's text, so it is copied into a string and handed back with curl_free. A
// part that the URL lacks gives none.
std::optional<std::string> urlPart(CURLU* url, CURLUPart part, unsigned flags) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, flags) != CURLUE_OK || text == nullptr) return std::nullopt;
  std::string out(text);
  curl_free(text);
  return out;
}

std::optional<Origin> originOf(const std::string& url) {
  std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return std::nullopt;
  auto scheme = urlPart(parsed.get(), CURLUPART_SCHEME, 0);
  auto host = urlPart(parsed.get(), CURLUPART_HOST, 0);
  auto port = urlPart(parsed.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (!scheme || !host || !port) return std::nullopt;
  return Origin{asciiLowered(*scheme), asciiLowered(*host), *port};
}

}  // namespace

std::optional<std::pair<std::string, std::string>> httpHostAndPath(std::string_view url) {
  // The NUL check is needed because curl reads a C string: it would stop at the NUL and parse a
  // shorter URL than the caller passed.
  if (!isHttpURL(url) || url.find('\0') != std::string_view::npos) return std::nullopt;
  std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
  const std::string text(url);
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return std::nullopt;
  auto host = urlPart(parsed.get(), CURLUPART_HOST, 0);
  if (!host || host->empty()) return std::nullopt;
  return std::pair{std::move(*host), urlPart(parsed.get(), CURLUPART_PATH, 0).value_or("")};
}

namespace {

// Other 3xx answers, such as 304, are ordinary replies here and go back to the caller untouched.
bool isRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

/// The request a redirect asks for, or none when following it would hand the body to
/// another origin. Like a browser, 303 turns every method but HEAD into GET, and 301 and
/// 302 turn POST into GET; those drop the body. Another origin gets none of the headers
/// (keys travel in them), only the client's User-Agent.
std::optional<HttpRequest> redirected(const HttpRequest& from, long status, std::string location) {
  // Starts from a full copy, so the reply cap and the other per-request settings carry over to the
  // next hop.
  HttpRequest next = from;
  next.url = std::move(location);
  // A POST answered with 302 becomes a GET without a body and may go to another host. A POST
  // answered with 307 keeps its method and body, so it is followed only within the same origin.
  const bool toGet = (status == 303 && from.method != "HEAD") || ((status == 301 || status == 302) && from.method == "POST");
  if (toGet) {
    next.method = "GET";
    next.body.clear();
    // The content type described the body that was just dropped.
    std::erase_if(next.headers, [](const auto& field) { return asciiLowered(field.first) == "content-type"; });
  }
  // Compares with the previous hop, not the first one. Headers cleared on the way out are not
  // restored when a later hop leads back to the first origin.
  const auto before = originOf(from.url);
  const auto after = originOf(next.url);
  // An origin that cannot be worked out counts as foreign, so headers and body are kept back in
  // case of doubt.
  if (!before || !after || !(*before == *after)) {
    if (!next.body.empty()) return std::nullopt;
    next.headers.clear();
  }
  return next;
}

}  // namespace

std::optional<std::string> HttpResponse::header(std::string_view name) const {
  auto wanted = asciiLowered(name);
  for (const auto& [key, value] : headers) {
    // Names stored by onHeader are lower-case already, but the fields are public and a response
    // may be filled in elsewhere, so both sides are lowered. With repeated headers the first one
    // wins.
    if (asciiLowered(key) == wanted) return value;
  }
  return std::nullopt;
}

// Gives the enumerator's own name as a short identifier, unlike messageOf, which gives the
// sentence carried by the exception.
std::string_view toText(TransportFailure failure) {
  switch (failure) {
    case TransportFailure::unsupportedURL: return "unsupportedURL";
    case TransportFailure::cannotFindHost: return "cannotFindHost";
    case TransportFailure::cannotConnectToHost: return "cannotConnectToHost";
    case TransportFailure::notConnectedToInternet: return "notConnectedToInternet";
    case TransportFailure::networkConnectionLost: return "networkConnectionLost";
    case TransportFailure::timedOut: return "timedOut";
    case TransportFailure::secureConnectionFailed: return "secureConnectionFailed";
    case TransportFailure::tooManyRedirects: return "tooManyRedirects";
    case TransportFailure::replyTooLarge: return "replyTooLarge";
    case TransportFailure::cancelled: return "cancelled";
    case TransportFailure::other: return "other";
  }
  return "other";
}

TransportError::TransportError(TransportFailure failure, int curlCode)
    : failure_(failure), curlCode_(curlCode), message_(messageOf(failure)) {}

bool hasNetworkPath() {
  std::function<bool()> probe;
  {
    std::scoped_lock lock(probeLock);
    probe = probeSlot();
  }
  // Runs on a copy with the lock released, so a slow probe blocks nobody and a probe may itself
  // call setNetworkPathProbe without deadlock.
  return probe ? probe() : routeTablesHaveDefault();
}

void setNetworkPathProbe(std::function<bool()> probe) {
  std::scoped_lock lock(probeLock);
  probeSlot() = std::move(probe);
}

void setBuiltInHosts(std::vector<std::string> hosts) {
  // Lowering is done on the caller's copy before the lock is taken, which keeps the locked part to
  // a single move.
  for (auto& host : hosts) host = asciiLowered(host);
  std::scoped_lock lock(builtInLock);
  builtInSlot() = std::move(hosts);
}

bool isBuiltInHost(std::string_view host) {
  // In perform, an empty host stands for a failure other than name resolution, or for a URL whose
  // origin could not be read.
  if (host.empty()) return false;
  const std::string wanted = asciiLowered(host);
  std::scoped_lock lock(builtInLock);
  const auto& hosts = builtInSlot();
  return std::find(hosts.begin(), hosts.end(), wanted) != hosts.end();
}

void throwCancelled() { throw TransportError(TransportFailure::cancelled); }

TransportError TransportError::replyTooLarge(std::string_view host, std::size_t maxBytes) {
  // Built by the ordinary constructor, so curlCode stays 0 whichever way the cap was hit; only the
  // message is replaced.
  TransportError error(TransportFailure::replyTooLarge);
  error.message_ = "The reply from " + std::string(host.empty() ? "the server" : host) + " is larger than " +
                   std::to_string(maxBytes) + " bytes.";
  return error;
}

bool TransportError::isOffline() const noexcept {
  // A time-out or an unknown host does not count, since a single failing peer can cause either on
  // a working connection.
  return failure_ == TransportFailure::notConnectedToInternet ||
         failure_ == TransportFailure::networkConnectionLost;
}

HttpResponse HttpClient::get(std::string url, std::stop_token stop, std::optional<double> timeoutSeconds) const {
  HttpRequest request;
  request.url = std::move(url);
  request.timeoutSeconds = timeoutSeconds;
  // Goes through the virtual send, so any other implementation of the interface gets get and
  // postJSON without writing them again.
  return send(request, std::move(stop));
}

HttpResponse HttpClient::postJSON(std::string url, std::string jsonBody, std::stop_token stop,
                                  std::optional<double> timeoutSeconds) const {
  HttpRequest request;
  request.method = "POST";
  request.url = std::move(url);
  request.body = std::move(jsonBody);
  request.headers.emplace_back("Content-Type", "application/json");
  request.timeoutSeconds = timeoutSeconds;
  return send(request, std::move(stop));
}

std::shared_ptr<const HttpClient> HttpClient::make(HttpSettings settings) {
  return std::make_shared<CurlHttpClient>(std::move(settings));
}

std::shared_ptr<const HttpClient> HttpClient::shared() {
  // Initialisation of a local static is thread-safe, so simultaneous first callers get the same
  // client.
  static const std::shared_ptr<const HttpClient> client = make();
  return client;
}

CurlHttpClient::CurlHttpClient(HttpSettings settings) : settings_(std::move(settings)) {
  // Called only for its exception; the result is dropped and the stored setting keeps its value.
  // The limit of a day is applied in send.
  checkedTimeout(settings_.timeoutSeconds);
  if (settings_.maxReplyBytes == 0) throw std::invalid_argument("An HTTP reply cap must allow at least one byte.");
  initialiseCurlOnce();
}

HttpResponse CurlHttpClient::send(const HttpRequest& request, std::stop_token stop) const {
  using Clock = std::chrono::steady_clock;
  // Checked before the URL and the stop token, so a bad time-out throws std::invalid_argument even
  // when the request would fail anyway.
  const double timeout = checkedTimeout(request.timeoutSeconds.value_or(settings_.timeoutSeconds));
  if (!isHttpURL(request.url)) throw TransportError(TransportFailure::unsupportedURL);
  if (stop.stop_requested()) throw TransportError(TransportFailure::cancelled);

  // One deadline for the whole exchange, however many redirects it takes.
  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeout));
  HttpRequest hop = request;
  for (int redirects = 0;; ++redirects) {
    // Each hop gets only what is left: if a 60-second request spends 45 seconds on its first hop,
    // about 15000 ms remain for the next.
    const double leftMs = std::chrono::duration<double, std::milli>(deadline - Clock::now()).count();
    if (leftMs <= 0) throw TransportError(TransportFailure::timedOut, CURLE_OPERATION_TIMEDOUT);
    // Rounding up with a floor of 1 keeps a remainder such as 0.3 ms from becoming 0, which curl
    // takes as no time-out at all.
    auto [response, location] = perform(hop, static_cast<long>(std::max(1.0, std::ceil(leftMs))), stop);
    // A redirect status without a usable Location also ends here, as a normal reply. The explicit
    // move is needed because a structured binding is not moved from implicitly on return.
    if (!location || !request.followRedirects) return std::move(response);
    // The count starts at 0, so ten redirects are followed and the eleventh reply is still read;
    // the failure comes only if that one redirects too.
    if (redirects == kMaxRedirects) throw TransportError(TransportFailure::tooManyRedirects, CURLE_TOO_MANY_REDIRECTS);
    // Curl itself no longer judges the target, since it does not follow redirects here, so each
    // one must pass the same test as the first URL.
    if (!isHttpURL(*location)) throw TransportError(TransportFailure::unsupportedURL, CURLE_UNSUPPORTED_PROTOCOL);
    auto next = redirected(hop, response.status, std::move(*location));
    // Following would have sent the body to another origin, so the caller receives the redirect
    // reply itself.
    if (!next) return std::move(response);
    hop = std::move(*next);
  }
}

std::pair<HttpResponse, std::optional<std::string>> CurlHttpClient::perform(const HttpRequest& request, long timeoutMs,
                                                                            std::stop_token stop) const {
  if (stop.stop_requested()) throw TransportError(TransportFailure::cancelled);
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  // The multi interface is used even for one transfer because its wait can be woken from another
  // thread, which cancellation needs.
  std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
  if (!easy || !multi) throw TransportError(TransportFailure::other);

  Exchange exchange;
  // A request can lower the cap but not raise it: asking for 128 MiB under the default of 64 MiB
  // gives 64 MiB. A 0 becomes 1, because curl reads a size limit of 0 as no limit.
  const std::size_t replyCap =
      request.maxReplyBytes ? std::max<std::size_t>(1, std::min(*request.maxReplyBytes, settings_.maxReplyBytes))
                            : settings_.maxReplyBytes;
  exchange.maxBytes = replyCap;
  CURL* h = easy.get();

  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_USERAGENT, settings_.userAgent.c_str());
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, timeoutMs);
  // Stops curl from using signals for its time-outs, which would be unsafe in a program with
  // several threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects are followed by `send`, which decides what may go along to the next host.
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
  // A reply that announces more than the cap is refused before its body is read.
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(std::min<std::size_t>(
                                                     replyCap, std::numeric_limits<curl_off_t>::max())));
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &onBody);
  // Curl keeps this bare pointer, and the header one below, so `exchange` must stay in place until
  // the transfer has ended.
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &exchange);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &onHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &exchange);

  std::unique_ptr<curl_slist, ListDeleter> headers;
  for (const auto& [name, value] : request.headers) {
    std::string line = name + ": " + value;
    // Append copies the line and returns the head of the list. On failure it returns null and
    // leaves the old list alone, which `headers` still owns and frees when the exception leaves.
    curl_slist* next = curl_slist_append(headers.get(), line.c_str());
    if (!next) throw TransportError(TransportFailure::other);
    (void)headers.release();
    // For a list that is not empty, `next` is the same head that `headers` held. Without the
    // release before it, this reset would leave the pointer owning a node that is freed twice or
    // used after being freed.
    headers.reset(next);
  }
  // Keep curl from adding "Expect: 100-continue" to larger bodies; peers here answer at once.
  {
    curl_slist* next = curl_slist_append(headers.get(), "Expect:");
    if (!next) throw TransportError(TransportFailure::other);
    (void)headers.release();
    headers.reset(next);
  }
  // Curl does not copy the list, so `headers` has to outlive the transfer.
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());

  if (request.method == "GET") {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else if (request.method == "POST") {
    // The size must be set before the body: COPYPOSTFIELDS copies that many bytes, and without it
    // curl would measure up to the first NUL and cut a binary body short.
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(h, CURLOPT_COPYPOSTFIELDS, request.body.c_str());
  } else {
    // Replaces only the method word on the wire. For a PUT with a body, the post fields below make
    // curl send the body and this line makes the request say PUT.
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    if (!request.body.empty()) {
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
      curl_easy_setopt(h, CURLOPT_COPYPOSTFIELDS, request.body.c_str());
    }
  }

  curl_multi_add_handle(multi.get(), h);
  CURLcode result = CURLE_OK;
  bool cancelled = false;
  {
    // Wakes the wait below at once when the caller cancels.
    CURLM* m = multi.get();
    // The callback's destructor waits for a call that is running on another thread, so this block
    // must close before the multi handle is destroyed. If stop was requested already, the callback
    // runs right here and the wake-up is kept for the next poll.
    std::stop_callback onStop(stop, [m] { curl_multi_wakeup(m); });
    int running = 1;
    while (true) {
      CURLMcode mc = curl_multi_perform(m, &running);
      if (mc != CURLM_OK) {
        // No result exists for the transfer itself in this case; this code ends up as `other`.
        result = CURLE_FAILED_INIT;
        break;
      }
      if (running == 0) {
        int left = 0;
        // Stands if curl reports no finished transfer, so a missing message is taken as a lost
        // connection and not as success.
        result = CURLE_GOT_NOTHING;
        while (CURLMsg* message = curl_multi_info_read(m, &left)) {
          if (message->msg == CURLMSG_DONE) result = message->data.result;
        }
        break;
      }
      // Tested after the completion check, so a transfer that has already finished keeps its
      // result even if stop arrives at the last moment.
      if (stop.stop_requested()) {
        cancelled = true;
        break;
      }
      // Returns early on socket activity, on one of curl's own timers or on the wake-up; the 1000
      // ms is only an upper bound on one wait.
      curl_multi_poll(m, nullptr, 0, 1000, nullptr);
    }
  }
  long osErrno = 0;
  curl_easy_getinfo(h, CURLINFO_OS_ERRNO, &osErrno);
  // Detaching ends a transfer that was broken off, so curl makes no more calls into `exchange` for
  // it.
  curl_multi_remove_handle(multi.get(), h);

  if (cancelled) throw TransportError(TransportFailure::cancelled, CURLE_ABORTED_BY_CALLBACK);
  // Covers both ways of hitting the cap: a length announced in advance, and bytes counted by take.
  // It must precede the general check, where the second would appear as an unexplained write
  // error.
  if (exchange.tooLarge || result == CURLE_FILESIZE_EXCEEDED) {
    const auto origin = originOf(request.url);
    throw TransportError::replyTooLarge(origin ? origin->host : std::string(), replyCap);
  }
  if (result != CURLE_OK) {
    // Only a failed name lookup needs the host, so the URL is not parsed again for other failures.
    const auto origin = result == CURLE_COULDNT_RESOLVE_HOST ? originOf(request.url) : std::nullopt;
    throw TransportError(classify(result, osErrno, origin ? std::string_view(origin->host) : std::string_view()),
                         static_cast<int>(result));
  }

  // Statuses such as 404 or 500 are replies, not failures, and reach the caller this way.
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &exchange.response.status);
  std::optional<std::string> location;
  if (isRedirect(exchange.response.status)) {
    // curl resolves the Location header against the request's URL.
    char* target = nullptr;
    // The target text belongs to the easy handle, so it is copied into `location` before that
    // handle is cleaned up on return.
    if (curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &target) == CURLE_OK && target != nullptr) location = target;
  }
  return {std::move(exchange.response), std::move(location)};
}


std::string urlEncode(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  // Taking the bytes as unsigned keeps those above 0x7F from becoming negative indexes into the
  // digit table. Encoding goes byte by byte: a space gives %20, and the UTF-8 pair C3 A9 gives
  // %C3%A9.
  for (unsigned char c : text) {
    bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '_' || c == '.' || c == '~';
    if (unreserved) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

std::string withQuery(std::string_view base, const HttpFields& items) {
  std::string url(base);
  if (items.empty()) return url;
  url.push_back(url.find('?') == std::string::npos ? '?' : '&');
  bool first = true;
  for (const auto& [name, value] : items) {
    if (!first) url.push_back('&');
    first = false;
    url += urlEncode(name);
    url.push_back('=');
    url += urlEncode(value);
  }
  return url;
}

bool isHttpURL(std::string_view url) {
  auto lower = asciiLowered(url.substr(0, std::min<size_t>(url.size(), 8)));
  size_t start = 0;
  if (lower.starts_with("http://")) {
    start = 7;
  } else if (lower.starts_with("https://")) {
    start = 8;
  } else {
    return false;
  }
  if (url.size() <= start) return false;
  char c = url[start];
  return c != '/' && c != '?' && c != '#' && c != ' ';
}

}  // namespace qx
