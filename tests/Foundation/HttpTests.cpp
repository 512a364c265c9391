/*
 * Runs the curl-based HTTP client against servers on the local machine and checks replies,
 * transport failures, size caps, time-outs, cancellation and redirects. A typical test scripts a
 * path on a FixtureServer, sends a request through the client, then reads the requests the server
 * recorded to learn what really arrived. Failures mostly go through failureOf, which turns the
 * thrown TransportError into a value whose kind, offline flag and text can be compared. Marker
 * strings such as SECRETKEY are planted in URLs, headers and bodies, so a leak shows up as a plain
 * text match.
 */
#include "Foundation/Http.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <limits>
#include <stdexcept>
#include <thread>

#include "support/FixtureServer.h"
#include "support/PeakHeap.h"
#include "support/NetworkPath.h"

namespace qx {
namespace {

using test::FixtureReply;
using test::FixtureServer;
using test::NetworkPath;

/// A port on 127.0.0.1 that nothing listens on: bound, then closed again.
int closedPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // The port stays 0 from the initialiser, so bind picks a free one and getsockname reads back
  // which. It comes in network byte order, hence the ntohs at the end.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

/// A peer on 127.0.0.1 that accepts one connection, reads the request and hangs up without
/// answering: the connection is lost mid-exchange.
class HangUpPeer {
 public:
  // The socket listens before the thread starts, so url() can be used as soon as the constructor
  // returns: a client that connects before accept runs waits in the kernel's queue.
  HangUpPeer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd_, 4);
    socklen_t length = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] {
      // Accepts once and then the thread ends, so one peer serves one request. A negative result
      // means the listening socket was shut down before a client came.
      int client = ::accept(fd_, nullptr, nullptr);
      if (client < 0) return;
      // The request is read before the close so that the client has sent it and is waiting for a
      // reply when the connection drops. One read is enough for a short GET.
      char buffer[4096];
      (void)::recv(client, buffer, sizeof buffer, 0);
      ::close(client);
    });
  }
  // The order matters: on Linux the shutdown wakes a thread still blocked in accept, and without
  // it the join would hang whenever no client had connected. The join itself is needed because
  // destroying a joinable std::thread ends the program.
  ~HangUpPeer() {
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/x?apikey=SECRETKEY"; }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
};

// Catches TransportError alone; another exception type travels on and fails the calling test. If
// the request succeeds, the test is marked as failed and an error of kind `other` is returned, so
// the caller's comparisons still have something to work on.
TransportError failureOf(const HttpClient& client, const std::string& url, std::stop_token stop = {},
                         std::optional<double> timeout = std::nullopt) {
  try {
    client.get(url, stop, timeout);
  } catch (const TransportError& error) {
    return error;
  }
  ADD_FAILURE() << "the request succeeded";
  return TransportError(TransportFailure::other);
}

TEST(HttpClient, GetSendsUserAgentAndReturnsStatusHeadersAndBody) {
  FixtureServer server;
  FixtureReply reply = FixtureReply::json(R"({"ok":true})", 201);
  reply.headers.emplace_back("X-Rate", "7");
  server.reply("/api", reply);

  auto client = HttpClient::make();
  // The keys are not in alphabetical order, one value holds a space and an ampersand, and one is
  // empty. The server must decode the same pairs in the same order.
  auto response = client->get(withQuery(server.baseURL() + "/api", {{"z", "1"}, {"a", "b c&d"}, {"m", ""}}));

  EXPECT_EQ(response.status, 201);
  EXPECT_EQ(response.body, R"({"ok":true})");
  EXPECT_EQ(response.header("x-rate"), "7");
  EXPECT_EQ(response.header("X-RATE"), "7");
  EXPECT_FALSE(response.header("x-missing"));
  auto seen = server.requests();
  // ASSERT rather than EXPECT, because the lines below index the first element and must not run on
  // an empty list.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(seen[0].headers.at("user-agent"), "Vornacle/0.1");
  std::vector<std::pair<std::string, std::string>> expected{{"z", "1"}, {"a", "b c&d"}, {"m", ""}};
  EXPECT_EQ(seen[0].query, expected);
}

TEST(HttpClient, PostJsonCarriesBodyAndContentType) {
  FixtureServer server;
  server.reply("/rpc", FixtureReply::json(R"({"result":"0x1"})"));
  auto response = HttpClient::make()->postJSON(server.baseURL() + "/rpc", R"({"method":"eth_blockNumber"})");
  EXPECT_EQ(response.status, 200);
  auto seen = server.requests("/rpc");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].body, R"({"method":"eth_blockNumber"})");
  EXPECT_EQ(seen[0].headers.at("content-type"), "application/json");
}

TEST(HttpClient, ScriptedRepliesComeInSequenceAndTheLastRepeats) {
  FixtureServer server;
  server.script("/s", {FixtureReply::json("first", 429), FixtureReply::json("second", 500), FixtureReply::json("last")});
  auto client = HttpClient::make();
  std::vector<std::pair<long, std::string>> got;
  for (int i = 0; i < 4; ++i) {
    // An HTTP error status is a response, not a transport failure: 429, 500 and the 404 below come
    // back from get without a throw.
    auto response = client->get(server.baseURL() + "/s");
    got.emplace_back(response.status, response.body);
  }
  // Four requests meet three scripted replies, so the fourth gets the third reply again.
  std::vector<std::pair<long, std::string>> expected{{429, "first"}, {500, "second"}, {200, "last"}, {200, "last"}};
  EXPECT_EQ(got, expected);
  EXPECT_EQ(client->get(server.baseURL() + "/unscripted").status, 404);
}

TEST(HttpClient, ClientSettingsApply) {
  FixtureServer server;
  server.reply("/a", FixtureReply::json("{}"));
  HttpSettings settings;
  settings.userAgent = "Other/2";
  CurlHttpClient client(settings);
  client.get(server.baseURL() + "/a");
  EXPECT_EQ(server.requests()[0].headers.at("user-agent"), "Other/2");
  EXPECT_EQ(HttpSettings{}.timeoutSeconds, 60.0);
}

TEST(HttpClient, TransportFailuresAreSortedAndNeverShowTheUrl) {
  // Held for the whole test because the closed-port case depends on it: with the path reported as
  // down, the same refused connection would count as offline.
  const NetworkPath online(true);
  FixtureServer server;
  FixtureReply slow = FixtureReply::json("{}");
  slow.delaySeconds = 5;
  server.reply("/slow", slow);
  HangUpPeer peer;
  auto client = HttpClient::make();

  struct Case {
    std::string name;
    std::string url;
    std::optional<double> timeout;
    TransportFailure failure;
    // Set for the hang-up alone: a connection lost midway counts as offline, while a refused
    // connection and a time-out do not.
    bool offline;
  };
  // libcurl itself can speak file and ftp, so those two cases show that the client narrows the
  // schemes. The slow path answers after 5 seconds against a time-out of 0.3, so the deadline is
  // sure to come first.
  std::vector<Case> cases{
      {"closed port", "http://127.0.0.1:" + std::to_string(closedPort()) + "/v?apikey=SECRETKEY", std::nullopt,
       TransportFailure::cannotConnectToHost, false},
      {"stall past time-out", server.baseURL() + "/slow?apikey=SECRETKEY", 0.3, TransportFailure::timedOut, false},
      {"hang-up", peer.url(), std::nullopt, TransportFailure::networkConnectionLost, true},
      {"file scheme", "file:///etc/passwd?apikey=SECRETKEY", std::nullopt, TransportFailure::unsupportedURL, false},
      {"ftp scheme", "ftp://127.0.0.1/x?apikey=SECRETKEY", std::nullopt, TransportFailure::unsupportedURL, false},
      {"no host", "http:///x?apikey=SECRETKEY", std::nullopt, TransportFailure::unsupportedURL, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto error = failureOf(*client, c.url, {}, c.timeout);
    EXPECT_EQ(error.failure(), c.failure) << toText(error.failure());
    EXPECT_EQ(error.isOffline(), c.offline);
    // The message may hold neither the key from the query nor the address, since error texts can
    // end up where a URL must not.
    EXPECT_EQ(std::string(error.what()).find("SECRETKEY"), std::string::npos);
    EXPECT_EQ(std::string(error.what()).find("127.0.0.1"), std::string::npos);
  }
}

TEST(HttpClient, AHostThatCannotBeReachedOnAMachineWithoutANetworkMeansOffline) {
  auto client = HttpClient::make();
  // Both halves ask for the same refused address, so the different outcome can come only from the
  // network path.
  const std::string url = "http://127.0.0.1:" + std::to_string(closedPort()) + "/v";
  {
    // The block ends this object's life before the next one is made, so the two settings do not
    // overlap.
    const NetworkPath online(true);
    const auto error = failureOf(*client, url);
    EXPECT_EQ(error.failure(), TransportFailure::cannotConnectToHost) << toText(error.failure());
    EXPECT_FALSE(error.isOffline());
  }
  const NetworkPath cutOff(false);
  const auto error = failureOf(*client, url);
  EXPECT_EQ(error.failure(), TransportFailure::notConnectedToInternet) << toText(error.failure());
  EXPECT_TRUE(error.isOffline());
  EXPECT_STREQ(error.what(), "The Internet connection appears to be offline.");
}

TEST(HttpClient, ANameOfTheProgramsOwnServicesThatDoesNotResolveMeansOffline) {
  const NetworkPath online(true);
  // Registered in mixed case and asked for in lower and upper case below, so the match must ignore
  // case. Names under .invalid are reserved never to resolve, which makes the lookup fail without
  // any real host being involved.
  const test::BuiltInHosts builtIn({"World.invalid"});
  FixtureServer server;
  FixtureReply away;
  away.status = 302;
  // The URL asked for belongs to the fixture server, and only the redirect's target fails to
  // resolve. The client must therefore judge the host it was trying to reach, not the one in the
  // request.
  away.headers = {{"Location", "http://world.invalid/next"}};
  server.reply("/away", away);
  auto client = HttpClient::make();

  struct Case {
    std::string name;
    std::string url;
    TransportFailure failure;
  };
  // The match is on the whole name: "api.world.invalid" is not covered by "world.invalid" and
  // stays a plain lookup failure, which is not offline.
  const std::vector<Case> cases = {
      {"built-in host", "http://world.invalid/v?apikey=SECRETKEY", TransportFailure::notConnectedToInternet},
      {"built-in host in other letter case", "https://WORLD.INVALID/v", TransportFailure::notConnectedToInternet},
      {"redirected to a built-in host", server.baseURL() + "/away", TransportFailure::notConnectedToInternet},
      // An address the trader or the environment set may just be mistyped.
      {"a host someone set", "http://typo.invalid/v", TransportFailure::cannotFindHost},
      {"a name under a built-in one", "http://api.world.invalid/v", TransportFailure::cannotFindHost},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto error = failureOf(*client, c.url);
    EXPECT_EQ(error.failure(), c.failure) << toText(error.failure());
    EXPECT_EQ(error.isOffline(), c.failure == TransportFailure::notConnectedToInternet);
    EXPECT_EQ(std::string(error.what()).find("invalid"), std::string::npos) << error.what();
  }
  EXPECT_TRUE(isBuiltInHost("world.INVALID"));
  EXPECT_FALSE(isBuiltInHost(""));
}

TEST(HttpClient, CancellationEndsAWaitingRequestPromptly) {
  FixtureServer server;
  FixtureReply slow = FixtureReply::json("{}");
  slow.delaySeconds = 10;
  server.reply("/slow", slow);
  auto client = HttpClient::make();

  // The stop comes after 200 ms and the reply after 10 seconds. The bound of 5 seconds lies
  // between them, so a client that noticed the stop only when the reply came would fail.
  std::stop_source source;
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    source.request_stop();
  });
  auto started = std::chrono::steady_clock::now();
  auto error = failureOf(*client, server.baseURL() + "/slow", source.get_token());
  canceller.join();
  EXPECT_EQ(error.failure(), TransportFailure::cancelled);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));

  // A token stopped beforehand sends nothing at all.
  server.clearRequests();
  // A stop cannot be taken back, so this token is still stopped. The records were cleared just
  // above, so the request cancelled earlier cannot show up in the next check.
  EXPECT_EQ(failureOf(*client, server.baseURL() + "/slow", source.get_token()).failure(), TransportFailure::cancelled);
  EXPECT_TRUE(server.requests().empty());
}

TEST(HttpClient, RepliesPastTheSizeCapAreRefusedNamingTheHost) {
  FixtureServer server;
  // 2 MiB of letters plus four characters of JSON, 2097156 bytes in all, about twice the cap of
  // 1048576 set below.
  const std::string big = "[\"" + std::string(2 << 20, 'a') + "\"]";
  // With a charset the server sends the body as it is; as plain JSON it compresses it, so a
  // few kilobytes on the wire inflate to the whole body.
  FixtureReply plain = FixtureReply::json(big);
  FixtureReply packed = plain;
  packed.contentType = "application/json";
  server.reply("/plain", plain);
  server.reply("/packed", packed);

  HttpSettings settings;
  settings.maxReplyBytes = 1 << 20;
  const CurlHttpClient capped(settings);
  for (const std::string path : {"/plain", "/packed"}) {
    SCOPED_TRACE(path);
    const auto error = failureOf(capped, server.baseURL() + path + "?apikey=SECRETKEY");
    EXPECT_EQ(error.failure(), TransportFailure::replyTooLarge) << toText(error.failure());
    // The one failure here whose text names the host, so that the reader can tell which service
    // sent too much. The query with its key still stays out.
    EXPECT_NE(std::string(error.what()).find("127.0.0.1"), std::string::npos) << error.what();
    EXPECT_EQ(std::string(error.what()).find("SECRETKEY"), std::string::npos);
    EXPECT_FALSE(error.isOffline());
  }

  // A reply of exactly the cap is read whole, inflated or not; one byte less is too little.
  settings.maxReplyBytes = big.size();
  // With the cap at 2097156 the body passes, and at 2097155 it is refused, so only a body larger
  // than the cap is too much.
  const CurlHttpClient exact(settings);
  const auto inflated = exact.get(server.baseURL() + "/packed");
  EXPECT_TRUE(inflated.header("content-encoding").has_value()) << "the reply did not come compressed";
  EXPECT_EQ(inflated.body, big);
  EXPECT_EQ(exact.get(server.baseURL() + "/plain").body, big);
  settings.maxReplyBytes = big.size() - 1;
  // Far fewer bytes than this travel on the wire, so the refusal shows that the cap counts the
  // inflated body.
  EXPECT_EQ(failureOf(CurlHttpClient(settings), server.baseURL() + "/packed").failure(), TransportFailure::replyTooLarge);
  EXPECT_GE(HttpSettings{}.maxReplyBytes, std::size_t{64} << 20) << "the default cap must leave room for every reader";
}

TEST(HttpClient, ARequestsOwnCapCutsTheReplyOffAsItComes) {
  FixtureServer server;
  const std::string big(std::size_t{8} << 20, 'x');
  server.reply("/big", FixtureReply::json(big));
  server.reply("/small", FixtureReply::json(std::string(10'000, 'y')));
  const auto client = HttpClient::make();
  HttpRequest request;
  request.url = server.baseURL() + "/small";
  request.maxReplyBytes = 10'000;
  EXPECT_EQ(client->send(request).body.size(), 10'000u) << "a reply of the cap is read";
  request.url = server.baseURL() + "/big";
  // The smaller of the two caps holds: the request allows 2^40 bytes and this client 2^20, so the
  // body of 2^23 bytes is refused.
  request.maxReplyBytes = std::size_t{1} << 40;  // never above the client's own cap
  EXPECT_THROW(CurlHttpClient(HttpSettings{.maxReplyBytes = 1 << 20}).send(request), TransportError);

  request.maxReplyBytes = 10'000;
  std::optional<TransportFailure> failure;
  // The body is 8 MiB and the bound below 1 MiB, so a client that read the whole reply and checked
  // its size afterwards would fail here. The error is caught inside the lambda so that the
  // measurement runs to its end.
  const long long peak = test::peakHeapOf([&] {
    try {
      client->send(request);
    } catch (const TransportError& error) {
      failure = error.failure();
    }
  });
  EXPECT_EQ(failure, TransportFailure::replyTooLarge);
  if (test::canMeasureHeap) {
    EXPECT_LT(peak, 1 << 20) << "the reply was read far past the cap";
  }
}

TEST(HttpClient, ATimeOutThatSetsNoDeadlineIsRefused) {
  FixtureServer server;
  server.reply("/a", FixtureReply::json("{}"));
  const auto client = HttpClient::make();
  // NaN compares false with everything, so a test for "zero or less" would let it through, and
  // infinity is positive. Each value is tried on both request calls and on the constructor.
  for (double bad : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(client->get(server.baseURL() + "/a", {}, bad), std::invalid_argument);
    EXPECT_THROW(client->postJSON(server.baseURL() + "/a", "{}", {}, bad), std::invalid_argument);
    HttpSettings settings;
    settings.timeoutSeconds = bad;
    EXPECT_THROW(CurlHttpClient{settings}, std::invalid_argument);
  }
  HttpSettings noRoom;
  noRoom.maxReplyBytes = 0;
  EXPECT_THROW(CurlHttpClient{noRoom}, std::invalid_argument);
  // The refusal comes before anything is sent: not one of the calls above reached the server.
  EXPECT_TRUE(server.requests().empty());
  // A time-out past a day is held to a day, not refused.
  EXPECT_EQ(client->get(server.baseURL() + "/a", {}, 1e300).status, 200);
}

TEST(HttpClient, RedirectsKeepSecretsToTheHostTheyWereMeantFor) {
  FixtureServer origin;
  FixtureServer other;  // another port: another host as far as secrets go
  const FixtureReply landed = FixtureReply::json(R"({"landed":true})");
  origin.reply("/landing", landed);
  other.reply("/landing", landed);
  // Builds a redirect reply. The location may be a bare path, which stays on the origin, or a full
  // URL, which leads to the other server.
  auto moved = [](int status, const std::string& location) {
    FixtureReply reply = FixtureReply::json("{}", status);
    reply.headers.emplace_back("Location", location);
    return reply;
  };

  struct Case {
    std::string name;
    int status;
    std::string method;
    bool sameHost;
    long finalStatus;          // what the caller gets
    std::string landedMethod;  // "" when nothing reached the landing page
    bool landedWithSecrets;    // the key header and the body came along
  };
  // After 301, 302 or 303 these requests go on as a GET without a body, so they may be followed
  // elsewhere once the key header is dropped. 307 and 308 keep the method and body, so they are
  // followed only on the same host; otherwise the caller gets the redirect itself, as finalStatus
  // 307 shows.
  const std::vector<Case> cases{
      {"GET 302 elsewhere", 302, "GET", false, 200, "GET", false},
      {"GET 301 elsewhere", 301, "GET", false, 200, "GET", false},
      {"POST 303 elsewhere", 303, "POST", false, 200, "GET", false},
      {"POST 302 elsewhere", 302, "POST", false, 200, "GET", false},
      // The body would have to go along: the redirect is not followed.
      {"POST 307 elsewhere", 307, "POST", false, 307, "", false},
      {"POST 308 elsewhere", 308, "POST", false, 308, "", false},
      {"POST 307 same host", 307, "POST", true, 200, "POST", true},
      {"GET 302 same host", 302, "GET", true, 200, "GET", true},
  };
  const auto client = HttpClient::make();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both servers live through the whole loop, so old records are cleared to let the landings
    // counted below belong to this case alone.
    origin.clearRequests();
    other.clearRequests();
    origin.reply("/moved", moved(c.status, c.sameHost ? "/landing" : other.baseURL() + "/landing"));
    HttpRequest request;
    request.method = c.method;
    request.url = origin.baseURL() + "/moved";
    request.headers = {{"X-API-Key", "SECRETKEY"}, {"Content-Type", "application/json"}};
    if (c.method == "POST") request.body = R"({"key":"SECRETBODY"})";

    const auto response = client->send(request);
    EXPECT_EQ(response.status, c.finalStatus);
    const auto landings = (c.sameHost ? origin : other).requests("/landing");
    // Nothing landed, so there is no first request to look at and the remaining checks are
    // skipped.
    if (c.landedMethod.empty()) {
      EXPECT_TRUE(landings.empty());
      continue;
    }
    ASSERT_EQ(landings.size(), 1u);
    const auto& seen = landings[0];
    EXPECT_EQ(seen.method, c.landedMethod);
    EXPECT_EQ(seen.headers.count("x-api-key"), c.landedWithSecrets ? 1u : 0u);
    // The GET cases send no body, so the marker is expected only for a POST that was allowed to
    // carry its secrets.
    EXPECT_EQ(seen.body.find("SECRETBODY") != std::string::npos, c.landedWithSecrets && c.method == "POST");
    EXPECT_EQ(seen.headers.at("user-agent"), "Vornacle/0.1");
  }

  // The path redirects to itself, so only a limit on the number of hops ends the request.
  origin.reply("/loop", moved(302, "/loop"));
  EXPECT_EQ(failureOf(*client, origin.baseURL() + "/loop").failure(), TransportFailure::tooManyRedirects);
  // The scheme rule holds for redirect targets too: an http reply cannot lead the client to a
  // local file.
  origin.reply("/file", moved(302, "file:///etc/passwd"));
  EXPECT_EQ(failureOf(*client, origin.baseURL() + "/file").failure(), TransportFailure::unsupportedURL);
}

TEST(HttpClient, ARequestThatFollowsNoRedirectGetsTheRedirectItself) {
  FixtureServer server;
  server.reply("/landing", FixtureReply::json(R"({"landed":true})"));
  for (int status : {301, 302, 303, 307, 308}) {
    SCOPED_TRACE(status);
    server.clearRequests();
    FixtureReply moved = FixtureReply::json("{}", status);
    moved.headers.emplace_back("Location", "/landing");
    server.reply("/moved", moved);
    HttpRequest request;
    request.method = "POST";
    request.url = server.baseURL() + "/moved";
    request.body = "x";
    // With this off the five statuses are treated alike, including those that would otherwise be
    // followed, and the Location header is left for the caller to read.
    request.followRedirects = false;

    const auto response = HttpClient::make()->send(request);
    EXPECT_EQ(response.status, status);
    EXPECT_EQ(response.header("location"), "/landing");
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_TRUE(server.requests("/landing").empty());
  }
}

TEST(HttpClient, QueryEncodingAndUrlCheck) {
  // The é is two bytes in UTF-8, C3 and A9, and each is escaped on its own. A space becomes %20
  // rather than a plus, and the tilde is left as it is.
  EXPECT_EQ(urlEncode("a b/c?d=é~"), "a%20b%2Fc%3Fd%3D%C3%A9~");
  // The URL already has a query, so the new pair is joined with an ampersand. With no pairs, as on
  // the next line, not even a question mark is added.
  EXPECT_EQ(withQuery("http://h/p?x=1", {{"k", "v"}}), "http://h/p?x=1&k=v");
  EXPECT_EQ(withQuery("http://h/p", {}), "http://h/p");
  EXPECT_TRUE(isHttpURL("HTTPS://example.org/x"));
  // A known scheme is not enough: a host must follow it.
  EXPECT_FALSE(isHttpURL("https://"));
  EXPECT_FALSE(isHttpURL("javascript:alert(1)"));
}

}  // namespace
}  // namespace qx
