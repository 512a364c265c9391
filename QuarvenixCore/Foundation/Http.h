#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qx {

/// Name/value pairs in the order they were given (query items, headers).
using HttpFields = std::vector<std::pair<std::string, std::string>>;

/// What every request of the system carries unless a caller says otherwise.
struct HttpSettings {
  std::string userAgent = "Vornacle/0.1";
  /// The whole exchange, from connecting to the last byte of the reply, redirects included.
  /// A positive number of seconds; held to a day at most.
  double timeoutSeconds = 60.0;
  /// The most bytes one reply's body may hold, counted after decompression; a longer reply
  /// fails with `replyTooLarge`. The largest pages the readers ask for are a few megabytes.
  std::size_t maxReplyBytes = std::size_t{64} << 20;
  bool operator==(const HttpSettings&) const = default;
};

struct HttpRequest {
  std::string method = "GET";
  /// Absolute http or https URL. It may carry a key in its query, so it never goes into an
  /// error text or a log line.
  std::string url;
  HttpFields headers;
  std::string body;
  /// Replaces the client's time-out for this request (a positive number of seconds).
  std::optional<double> timeoutSeconds;
  /// False for a peer whose redirect is never to be taken (a timestamp calendar must answer
  /// itself, not hand the request on): the redirect's reply is then returned as it is.
  bool followRedirects = true;
  /// Lowers the client's reply cap for this request: a peer whose answers are known to be
  /// small is cut off as soon as it sends more, rather than read whole and then dropped.
  std::optional<std::size_t> maxReplyBytes;
};

struct HttpResponse {
  long status = 0;
  /// Header names lower-cased, values trimmed, in the order received (the last reply's
  /// headers when redirects were followed).
  HttpFields headers;
  std::string body;

  /// The first header of that name (any case), if any.
  std::optional<std::string> header(std::string_view name) const;
};

/// Why a request got no reply at all. The cases follow what a URL-loading layer reports, so
/// callers can tell a machine that lost its connection from a peer that misbehaves.
enum class TransportFailure {
  unsupportedURL,        // not http/https, or not a URL
  cannotFindHost,        // name resolution failed
  cannotConnectToHost,   // refused, or no route to that one host
  notConnectedToInternet,// the machine has no usable network
  networkConnectionLost, // the connection dropped before the reply was complete
  timedOut,
  secureConnectionFailed,
  tooManyRedirects,
  replyTooLarge,         // the reply outgrew the client's cap
  cancelled,
  other,
};

std::string_view toText(TransportFailure failure);

/// A request that got no HTTP reply. The message is one of our own fixed sentences; it never
/// holds the URL (keys travel in query strings) nor text from the peer. Only a reply that
/// outgrew the cap names the host, so the trader can tell which service sent it.
class TransportError : public std::exception {
 public:
  TransportError(TransportFailure failure, int curlCode = 0);
  static TransportError replyTooLarge(std::string_view host, std::size_t maxBytes);
  TransportFailure failure() const noexcept { return failure_; }
  /// The libcurl code behind the failure, 0 when none (for logs and tests).
  int curlCode() const noexcept { return curlCode_; }
  /// True for the failures that mean the machine is offline rather than that a peer failed.
  bool isOffline() const noexcept;
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  TransportFailure failure_;
  int curlCode_;
  std::string message_;
};

/// Whether this machine has a usable network path: a default route other than through the
/// loopback device. A name that does not resolve or a host that cannot be reached counts as
/// `notConnectedToInternet` when there is none, so a machine cut off from every network is
/// told apart from one service that is down.
bool hasNetworkPath();
/// Replaces how `hasNetworkPath` finds out (the routing tables by default); an empty
/// function restores the default. For tests that play a machine without a network.
void setNetworkPathProbe(std::function<bool()> probe);

/// Names the hosts of the program's built-in origins: the services it reaches when neither
/// the environment nor the trader named another address. Those names are known to exist, so
/// when one of them does not resolve the resolver cannot reach the world, and the failure is
/// `notConnectedToInternet`, as with no route at all. A name that is not among them and does
/// not resolve stays `cannotFindHost`: an address someone typed may simply be wrong. Hosts
/// compare without regard to letter case; the list is empty until a program names its own
/// (it replaces the earlier one).
void setBuiltInHosts(std::vector<std::string> hosts);
/// Whether `host` is one of the names `setBuiltInHosts` gave.
bool isBuiltInHost(std::string_view host);

/// Throws the transport failure of a read that was stopped.
[[noreturn]] void throwCancelled();

/// The one way the system speaks HTTP. Readers hold a shared client and take their base URLs
/// from settings, so tests hand them a client pointed at a local fixture server.
class HttpClient {
 public:
  virtual ~HttpClient() = default;

  /// Sends the request and returns whatever status the server answered. Throws
  /// TransportError when no reply came, including when `stop` was requested (`cancelled`),
  /// and std::invalid_argument, before sending anything, for a time-out that is not a
  /// positive number (it would set no deadline at all).
  ///
  /// Redirects are followed up to 10 times, unless the request says not to. One to another origin (scheme, host or port)
  /// carries none of the request's headers; one that would have to send the body there
  /// (307, 308) is not followed, and its reply is returned as it is.
  virtual HttpResponse send(const HttpRequest& request, std::stop_token stop = {}) const = 0;

  HttpResponse get(std::string url, std::stop_token stop = {},
                   std::optional<double> timeoutSeconds = std::nullopt) const;
  /// POST with "Content-Type: application/json"; `jsonBody` is already encoded.
  HttpResponse postJSON(std::string url, std::string jsonBody, std::stop_token stop = {},
                        std::optional<double> timeoutSeconds = std::nullopt) const;

  /// The libcurl client with the given settings.
  static std::shared_ptr<const HttpClient> make(HttpSettings settings = {});
  /// A client with the default settings, made once.
  static std::shared_ptr<const HttpClient> shared();
};

/// The libcurl client. Safe to use from many threads at once: every call has its own handle.
class CurlHttpClient final : public HttpClient {
 public:
  /// Throws std::invalid_argument for a time-out that is not a positive number or a cap of 0.
  explicit CurlHttpClient(HttpSettings settings = {});
  HttpResponse send(const HttpRequest& request, std::stop_token stop = {}) const override;
  const HttpSettings& settings() const { return settings_; }

 private:
  /// One request without following redirects: the reply, and where a redirect points.
  std::pair<HttpResponse, std::optional<std::string>> perform(const HttpRequest& request, long timeoutMs,
                                                              std::stop_token stop) const;

  HttpSettings settings_;
};

/// Percent-encodes a query component (everything but unreserved characters).
std::string urlEncode(std::string_view text);

/// `base` followed by "?" (or "&" when it already has a query) and the items, encoded, in the
/// given order.
std::string withQuery(std::string_view base, const HttpFields& items);

/// True when `url` starts with "http://" or "https://" (any case) and names a host.
bool isHttpURL(std::string_view url);

/// The host (as written) and the raw path of an http(s) URL; none when it does not parse
/// or names no host.
std::optional<std::pair<std::string, std::string>> httpHostAndPath(std::string_view url);

}  // namespace qx
