/*
 * Checks how a digest is stamped at calendar servers and how the promises they give are later
 * upgraded to block proofs. Stamping hashes the digest with a nonce, posts the resulting
 * commitment to the calendars and grafts the usable answers under it; upgrading asks the calendars
 * named in a proof for something better. Real HTTP exchanges run against a local fixture server,
 * while a scripted client records requests where only their shape or number matters. The helpers
 * build replies at the edges of what is read: one byte too long, one node too deep, or with bytes
 * left over.
 */
#include "Seals/OTSCalendars.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include "Foundation/Hex.h"
#include "Seals/OtsHelpers.h"
#include "support/FixtureServer.h"

namespace qx {
namespace {
namespace ots_calendar_tests {

using namespace seal_test;
using OTS::Attestation;
using OTS::Failure;
using OTS::Op;
using OTS::Timestamp;
using test::FixtureReply;
using test::FixtureRequest;
using test::FixtureServer;

const Bytes kDigest(32, 0xd1);
// Handed to the stamp explicitly, so the commitment it sends can be worked out beforehand and
// compared.
const Bytes kNonce(16, 0x4e);

// The message a calendar is asked to promise: SHA-256 over the digest followed by the nonce, here
// 32 + 16 = 48 bytes in and 32 out.
Bytes commitmentOf(const Bytes& digest, const Bytes& nonce) {
  Bytes message = cat({digest, nonce});
  Bytes out(32);
  SHA256(message.data(), message.size(), out.data());
  return out;
}

FixtureReply proofReply(const Bytes& proof, int status = 200) {
  FixtureReply reply;
  reply.status = status;
  reply.body = text(proof);
  reply.contentType = "application/octet-stream";
  return reply;
}

/// A calendar at `path` that answers every submission with a promise for what was sent.
void calendarAt(FixtureServer& server, const std::string& path, int status = 200) {
  // Path and status are captured by value because the handler runs after this call has returned.
  // The path is also part of the promise's address, so calendars at different paths give promises
  // that stay apart when merged.
  server.handle(path, [path, status](const FixtureRequest& request) {
    return proofReply(calendarPromise(bytes(request.body), "https://a.cal.test" + path, 1).serialized(), status);
  });
}

/// A proof of exactly `size` bytes for `commitment`: two attestations of another kind whose
/// payloads fill it up.
Bytes proofOfSize(const Bytes& commitment, std::size_t size) {
  Timestamp proof(commitment);
  proof.attestations.insert(Attestation::unknown(Bytes(8, 0x41), Bytes(8000, 0x01)));
  // The two payloads share 23 bytes of framing: a marker, an 8-byte tag and a 2-byte length for
  // each, plus one separator. For 10,000 bytes this payload is 1,977 long: 8,000 + 1,977 + 23. The
  // sum holds only while this length takes two bytes, from 128 to 16,383; a size under 8,023 would
  // wrap around.
  proof.attestations.insert(Attestation::unknown(Bytes(8, 0x42), Bytes(size - 8023, 0x02)));
  Bytes out = proof.serialized();
  EXPECT_EQ(out.size(), size);
  return out;
}

/// A promise for any commitment whose path down to it holds `nodes` nodes: sha256 ops, one
/// below the other, down to the pending attestation.
Bytes promiseNodesDeep(std::size_t nodes, const std::string& uri) {
  // Written byte by byte, since a sha256 op is a single byte that does not depend on the message.
  // Each op leads to one more node below the first, so 254 nodes need 253 ops; `nodes` must be at
  // least 1.
  Bytes out(nodes - 1, static_cast<std::uint8_t>(Op::Kind::sha256));
  out.push_back(0x00);
  out.insert(out.end(), Attestation::pendingTag().begin(), Attestation::pendingTag().end());
  Bytes payload;
  OTS::writeVarbytes(payload, bytes(uri));
  // The address is length-prefixed inside a payload that is length-prefixed itself.
  OTS::writeVarbytes(out, payload);
  return out;
}

TEST(OtsStamp, CountsTheCalendarsThatAnsweredWithAProof) {
  FixtureServer server;
  const auto client = HttpClient::make();
  const Bytes commitment = commitmentOf(kDigest, kNonce);
  // The redirect leads to a calendar that does answer with a proof, so following it would raise
  // the count in its row from 1 to 2.
  FixtureReply moved = FixtureReply::json("{}", 302);
  moved.headers.emplace_back("Location", "/good/digest");
  calendarAt(server, "/good/digest");
  calendarAt(server, "/other/digest");
  // The body is a good promise; only the status 201 keeps it from counting.
  calendarAt(server, "/created/digest", 201);
  server.reply("/moved/digest", moved);
  server.reply("/trailing/digest", proofReply(cat({calendarPromise(commitment, "https://t.cal.test", 1).serialized(), {0x00}})));
  server.reply("/fits/digest", proofReply(proofOfSize(commitment, 10'000)));
  server.reply("/over/digest", proofReply(proofOfSize(commitment, 10'001)));
  server.reply("/garbage/digest", FixtureReply::json("<html>busy</html>"));
  // The stamp sets two nodes above an answer, and a proof is read at most 256 nodes deep.
  server.reply("/deepest/digest", proofReply(promiseNodesDeep(254, "https://d.cal.test")));
  // 255 nodes and the two above them make 257, one past the limit. Such an answer must be dropped
  // by itself, leaving the other calendars' answers in the stamp.
  server.reply("/deep/digest", proofReply(promiseNodesDeep(255, "https://e.cal.test")));
  const auto at = [&](const std::string& name) { return server.baseURL() + "/" + name; };

  struct Row {
    const char* name;
    std::vector<std::string> calendars;
    // Counts calendars with a usable answer, not distinct promises: "good" and "good/" count as
    // two although their promises merge into one.
    int answered;
  };
  const std::vector<Row> rows{
      {"four answer", {at("good"), at("other"), at("good/"), at("other/")}, 4},
      {"two of four", {at("good"), at("missing"), at("created"), at("other")}, 2},
      {"one", {at("good"), at("missing")}, 1},
      {"none", {at("missing"), at("created"), at("garbage")}, 0},
      {"a redirect is not taken", {at("moved"), at("good")}, 1},
      {"bytes after the proof", {at("trailing"), at("good")}, 1},
      {"10,000 bytes are read, 10,001 not", {at("fits"), at("over")}, 1},
      {"an answer as deep as the stamp still reads", {at("deepest"), at("good")}, 2},
      {"an answer too deep to read under the stamp", {at("deep"), at("good"), at("other")}, 2},
      {"no calendars", {}, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The server is shared by all rows, so requests left from an earlier row would spoil the count
    // below.
    server.clearRequests();
    if (row.answered < OTS::quorum) {
      const auto failure = failureOf([&] { OTS::stamp(kDigest, row.calendars, *client, 5, kNonce); });
      ASSERT_TRUE(failure);
      EXPECT_EQ(*failure, Failure::calendars(row.answered));
      // Each listed calendar is asked once, whether its answer was usable or not.
      EXPECT_EQ(server.requests().size(), row.calendars.size());
      continue;
    }
    const Timestamp root = OTS::stamp(kDigest, row.calendars, *client, 5, kNonce);
    // digest —append(nonce)→ digest‖nonce —sha256→ the commitment, holding the answers.
    EXPECT_EQ(root.msg(), kDigest);
    EXPECT_TRUE(root.attestations.empty());
    ASSERT_EQ(root.ops.size(), 1u);
    EXPECT_EQ(root.ops.begin()->first, Op::append(kNonce));
    const Timestamp& hashed = root.ops.begin()->second;
    ASSERT_EQ(hashed.ops.size(), 1u);
    EXPECT_EQ(hashed.ops.begin()->first, Op::of(Op::Kind::sha256));
    EXPECT_EQ(hashed.ops.begin()->second.msg(), commitment);
    EXPECT_EQ(root.pending().size(), 2u);  // two of "good", "other" and "deepest", whatever the slash
    // The finished stamp must be readable again. The row with "deepest" is the tight one: 254 + 2
    // nodes reach exactly 256.
    EXPECT_EQ(Timestamp::parse(root.serialized(), kDigest), root);
  }
}

TEST(OtsStamp, SendsTheCommitmentAsTheCalendarsExpectIt) {
  FixtureServer server;
  calendarAt(server, "/a/digest");
  calendarAt(server, "/b/digest");
  const auto client = HttpClient::make();
  (void)OTS::stamp(kDigest, {server.baseURL() + "/a", server.baseURL() + "/b/"}, *client, 5, kNonce);
  const Bytes other(16, 0x4f);
  (void)OTS::stamp(kDigest, {server.baseURL() + "/a", server.baseURL() + "/b/"}, *client, 5, other);

  for (const std::string path : {"/a/digest", "/b/digest"}) {
    SCOPED_TRACE(path);
    const auto requests = server.requests(path);
    // One request from each stamp, in the order the stamps were made.
    ASSERT_EQ(requests.size(), 2u);
    const auto& request = requests[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(bytes(request.body), commitmentOf(kDigest, kNonce));
    EXPECT_EQ(request.headers.at("accept"), "application/vnd.opentimestamps.v1");
    EXPECT_EQ(request.headers.at("user-agent"), "quarvenix");
    EXPECT_EQ(request.headers.at("content-type"), "application/x-www-form-urlencoded");
    // Another nonce, another commitment: the digest itself never leaves.
    EXPECT_EQ(bytes(requests[1].body), commitmentOf(kDigest, other));
    EXPECT_EQ(request.body.find(text(kDigest)), std::string::npos);
  }
}

TEST(OtsCalendars, EveryCalendarRequestCarriesTheReplyLimit) {
  // A calendar that goes on past the limit is cut off as it sends, never read whole first.
  ScriptedClient client([](const HttpRequest&) { return HttpResponse{404, {}, ""}; });
  // With 404 from both calendars the stamp fails; the failure itself is not looked at, only the
  // two requests it leaves. The upgrade below adds the third.
  failureOf([&] { OTS::stamp(kDigest, {"https://a.cal.test", "https://b.cal.test"}, client, 5, kNonce); });
  Timestamp proof(Bytes(32, 0xab));
  proof.attestations.insert(Attestation::pending("https://a.cal.test"));
  OTS::upgrade(proof, client, 5, {".cal.test"});
  const auto requests = client.requests();
  ASSERT_EQ(requests.size(), 3u);
  for (const auto& request : requests) EXPECT_EQ(request.maxReplyBytes, OTS::replyLimit) << request.url;
}

TEST(OtsCalendars, DefaultsAreHttpsAndBadTextsAreLeftOut) {
  const auto defaults = OTS::calendars();
  ASSERT_EQ(defaults.size(), 4u);
  for (const auto& url : defaults) EXPECT_TRUE(url.starts_with("https://")) << url;
  OTS::CalendarSettings settings;
  settings.calendars = {"https://a.cal.test", "not a url", "", "http://127.0.0.1:1/"};
  // The usable addresses keep their order, and plain http is accepted from the settings, unlike in
  // the upgrade.
  EXPECT_EQ(OTS::calendars(settings), (std::vector<std::string>{"https://a.cal.test", "http://127.0.0.1:1/"}));
  EXPECT_EQ(OTS::withPathComponent("https://a.cal.test", "digest"), "https://a.cal.test/digest");
  EXPECT_EQ(OTS::withPathComponent("https://a.cal.test/", "digest"), "https://a.cal.test/digest");
}

TEST(OtsUpgrade, AsksOnlyHttpsCalendarsUnderAnAllowedHost) {
  const Bytes m(32, 0xab);
  struct Row {
    std::string uri;
    bool asked;
  };
  // The allowed host starts with a dot, so "cal.test" and "evilcal.test" both fall outside it.
  // Letter case is ignored in the host but not in the scheme, and text before an "@" or after the
  // host's slash does not count as the host.
  const std::vector<Row> rows{
      {"https://a.cal.test", true},
      {"https://a.cal.test/", true},
      {"https://A.Cal.Test", true},
      {"https://a.cal.test:8443", true},
      {"http://a.cal.test", false},
      {"HTTPS://a.cal.test", false},
      {"wss://a.cal.test", false},
      {"https://x.cal.test@evil/", false},
      {"https://evil/a.cal.test", false},
      {"https://a.cal.test.evil", false},
      {"https://evilcal.test", false},
      {"https://cal.test", false},
      {"https://", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.uri);
    ScriptedClient client([](const HttpRequest&) { return HttpResponse{404, {}, ""}; });
    Timestamp proof(m);
    proof.attestations.insert(Attestation::pending(row.uri));
    // A 404 adds nothing to the proof, so the result is false even where the calendar was asked.
    EXPECT_FALSE(OTS::upgrade(proof, client, 15, {".cal.test"}));
    const auto requests = client.requests();
    ASSERT_EQ(requests.size(), row.asked ? 1u : 0u);
    if (!row.asked) continue;
    const std::string base = row.uri.ends_with('/') ? row.uri : row.uri + "/";
    EXPECT_EQ(requests[0].url, base + "timestamp/" + hexLower(m));
    EXPECT_EQ(requests[0].method, "GET");
    // A redirect could lead to a host that was never held against the allowed list.
    EXPECT_FALSE(requests[0].followRedirects);
    EXPECT_EQ(requests[0].timeoutSeconds, 15.0);
  }
  // A proof that has only a block attestation holds no promise, so there is nobody to ask.
  ScriptedClient client([](const HttpRequest&) { return HttpResponse{404, {}, ""}; });
  Timestamp anchored(m);
  anchored.attestations.insert(Attestation::bitcoin(1));
  EXPECT_FALSE(OTS::upgrade(anchored, client, 15, {".cal.test"}));
  EXPECT_TRUE(client.requests().empty());
}

/// Sends https requests for the test calendars to the fixture server, over plain http.
class ToFixture final : public HttpClient {
 public:
  explicit ToFixture(const FixtureServer& server) : server_(server), client_(HttpClient::make()) {}
  HttpResponse send(const HttpRequest& request, std::stop_token stop = {}) const override {
    HttpRequest local = request;
    local.url = server_.baseURL() + request.url.substr(request.url.find('/', std::string("https://").size()));
    return client_->send(local, stop);
  }

 private:
  // Held by reference: the server must outlive this client.
  const FixtureServer& server_;
  std::shared_ptr<const HttpClient> client_;
};

TEST(OtsUpgrade, GraftsEachAnswerWhereItsMessageStands) {
  FixtureServer server;
  const ToFixture client(server);
  const Bytes commitment = commitmentOf(kDigest, kNonce);
  Timestamp proof(commitment);
  proof.merge(calendarPromise(commitment, "https://a.cal.test", 1));
  proof.merge(calendarPromise(commitment, "https://b.cal.test", 2));
  const auto promised = proof.pending();
  ASSERT_EQ(promised.size(), 2u);
  // The message to upgrade is the one at each promise's own node, not the commitment at the root,
  // so the two calendars are asked under different paths.
  const std::string first = "/timestamp/" + hexLower(promised[0].first);
  const std::string second = "/timestamp/" + hexLower(promised[1].first);

  // The first calendar is down, the second has a block: the second's answer counts.
  server.reply(first, FixtureReply::json("not found", 404));
  server.reply(second, proofReply(blockAnswer(promised[1].first, 840'000).serialized()));
  Timestamp upgraded = proof;
  EXPECT_TRUE(OTS::upgrade(upgraded, client, 5, {".cal.test"}));
  EXPECT_EQ(upgraded.bitcoinHeight(), 840'000u);
  EXPECT_EQ(server.requests(first).size(), 1u);
  EXPECT_EQ(server.requests(second).size(), 1u);
  EXPECT_EQ(server.requests(second)[0].headers.at("user-agent"), "quarvenix");
  EXPECT_EQ(upgraded.pending().size(), 2u);  // the promises stay beside the answer

  // Asked again, the second repeats itself and the first now fails on its body: nothing new.
  server.reply(first, proofReply(cat({blockAnswer(promised[0].first, 1).serialized(), {0x00}})));
  // Upgrading works in place, so a copy is used and `upgraded` stays for the comparison.
  Timestamp again = upgraded;
  EXPECT_FALSE(OTS::upgrade(again, client, 5, {".cal.test"}));
  EXPECT_EQ(again, upgraded);

  // An answer for the first that is good, while the second's reply is too long.
  server.reply(first, proofReply(blockAnswer(promised[0].first, 839'990).serialized()));
  // One byte over the limit: this reply is dropped, yet the first calendar's answer still makes
  // the upgrade succeed.
  server.reply(second, proofReply(Bytes(10'001, 0x00)));
  EXPECT_TRUE(OTS::upgrade(again, client, 5, {".cal.test"}));
  // The proof now holds blocks 840,000 and 839,990, and the lower height is the one reported.
  EXPECT_EQ(again.bitcoinHeight(), 839'990u);
}

}  // namespace ots_calendar_tests
}  // namespace
}  // namespace qx
