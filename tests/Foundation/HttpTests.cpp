#include "Foundation/Http.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "support/FixtureServer.h"

namespace qx {
namespace {

using test::FixtureReply;
using test::FixtureServer;

/// A port on 127.0.0.1 that nothing listens on: bound, then closed again.
int closedPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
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
      int client = ::accept(fd_, nullptr, nullptr);
      if (client < 0) return;
      char buffer[4096];
      (void)::recv(client, buffer, sizeof buffer, 0);
      ::close(client);
    });
  }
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
  auto response = client->get(withQuery(server.baseURL() + "/api", {{"z", "1"}, {"a", "b c&d"}, {"m", ""}}));

  EXPECT_EQ(response.status, 201);
  EXPECT_EQ(response.body, R"({"ok":true})");
  EXPECT_EQ(response.header("x-rate"), "7");
  EXPECT_EQ(response.header("X-RATE"), "7");
  EXPECT_FALSE(response.header("x-missing"));
  auto seen = server.requests();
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
    auto response = client->get(server.baseURL() + "/s");
    got.emplace_back(response.status, response.body);
  }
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
    bool offline;
  };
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
    EXPECT_EQ(std::string(error.what()).find("SECRETKEY"), std::string::npos);
    EXPECT_EQ(std::string(error.what()).find("127.0.0.1"), std::string::npos);
  }
}

TEST(HttpClient, CancellationEndsAWaitingRequestPromptly) {
  FixtureServer server;
  FixtureReply slow = FixtureReply::json("{}");
  slow.delaySeconds = 10;
  server.reply("/slow", slow);
  auto client = HttpClient::make();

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
  EXPECT_EQ(failureOf(*client, server.baseURL() + "/slow", source.get_token()).failure(), TransportFailure::cancelled);
  EXPECT_TRUE(server.requests().empty());
}

TEST(HttpClient, QueryEncodingAndUrlCheck) {
  EXPECT_EQ(urlEncode("a b/c?d=é~"), "a%20b%2Fc%3Fd%3D%C3%A9~");
  EXPECT_EQ(withQuery("http://h/p?x=1", {{"k", "v"}}), "http://h/p?x=1&k=v");
  EXPECT_EQ(withQuery("http://h/p", {}), "http://h/p");
  EXPECT_TRUE(isHttpURL("HTTPS://example.org/x"));
  EXPECT_FALSE(isHttpURL("https://"));
  EXPECT_FALSE(isHttpURL("javascript:alert(1)"));
}

}  // namespace
}  // namespace qx
