/*
 * Runs the Hyperliquid reader over HTTP against a local fixture server that picks its answer by
 * the "type" in the request body and keeps what it was sent. A test sets a reply, calls the
 * reader, and then checks the value returned, the requests recorded or both; the recorded start
 * times show how paging moves and where it stops. Replies are replaced between calls on the same
 * reader, so the order of steps within a test matters. Failures are checked in two forms: most
 * calls throw, while hasActivity gives no answer.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "DataSources/DataSources.h"
#include "Records/SourceError.h"
#include "Venues/InfoServer.h"
#include "support/Thrown.h"

namespace qx {
namespace {

using nlohmann::json;
using test::fillJSON;
using test::InfoServer;
using test::kWallet;

const Network kHL = Network::hyperliquid();

// ---- the request routine and its six bodies

TEST(HyperliquidRequests, SixBodiesGoOutAsJsonPosts) {
  InfoServer info;
  info.reply("userFills", json::array());
  info.reply("userFillsByTime", json::array());
  info.reply("userNonFundingLedgerUpdates", json::array());
  info.reply("spotMeta", test::spotMetaJSON());
  info.reply("allMids", {{"PURR/USDC", "0.2"}});
  info.reply("candleSnapshot", json::array({{{"t", 1000}, {"c", "1.5"}, {"o", "1.4"}}}));
  const auto reader = info.reader();

  // hasActivity returns an optional, so the comparison with false asks for a definite no; an empty
  // optional, which stands for no answer, would fail here.
  EXPECT_EQ(reader.hasActivity(kWallet, kHL), false);
  reader.fills(kWallet, 1.0019, kHL);  // truncated toward zero: 1001 ms
  reader.ledgerUpdates(kWallet, 0, kHL);
  reader.spotNames(kHL);
  EXPECT_EQ(reader.postMids({{"type", "allMids"}}, kHL), (std::map<std::string, std::string>{{"PURR/USDC", "0.2"}}));
  // nlohmann json turns a braced list into an object when each item is a pair that starts with a
  // string, so both the body and the nested "req" come out as objects and not as arrays.
  const json candleBody{{"type", "candleSnapshot"},
                        {"req", {{"coin", "@107"}, {"interval", "1h"}, {"startTime", 1}, {"endTime", 2}}}};
  EXPECT_EQ(reader.postCandles(candleBody, kHL), (std::vector<HyperliquidSource::Candle>{{1000, "1.5"}}));

  const std::vector<json> expected{
      {{"type", "userFills"}, {"user", kWallet}, {"aggregateByTime", false}},
      {{"type", "userFillsByTime"}, {"user", kWallet}, {"startTime", 1001}, {"aggregateByTime", false}},
      {{"type", "userNonFundingLedgerUpdates"}, {"user", kWallet}, {"startTime", 0}},
      {{"type", "spotMeta"}},
      {{"type", "allMids"}},
      candleBody,
  };
  // The bodies are expected in the order of the calls above. They are compared as JSON values, so
  // the order of keys within a body doesn't matter.
  EXPECT_EQ(info.bodies(), expected);
  for (const auto& request : info.server.requests()) {
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.headers.at("content-type"), "application/json");
    EXPECT_EQ(request.headers.at("user-agent"), "Vornacle/0.1");
  }
}

TEST(HyperliquidRequests, FailuresAreNamedAndNeverRetried) {
  InfoServer info;
  const auto reader = info.reader();
  const json body{{"type", "allMids"}};

  // 429 invites a retry and 204 lies in the success range, but both have to fail at once, just
  // like 500.
  for (int status : {429, 204, 500}) {
    // Requests of the round before are dropped, so the count of one below belongs to this status
    // alone.
    info.server.clearRequests();
    info.replyText("allMids", "{}", status);
    const auto error = sourceErrorOf([&] { reader.postMids(body, kHL); });
    EXPECT_EQ(error.kind(), SourceError::Case::api);
    EXPECT_EQ(std::string(error.what()), "Hyperliquid: Hyperliquid API returned status " + std::to_string(status) + ".");
    EXPECT_EQ(SourceError::cause(error), SourceError::Cause::other);
    EXPECT_EQ(info.server.requests().size(), 1u) << status;
  }

  // Bodies that do not read as the expected type.
  for (const std::string text : {"not json", "[]", R"({"PURR/USDC": 0.2})"}) {
    // Valid JSON is not enough: an array in place of the map, and a price given as a number
    // instead of text, fail with the same message as text that is no JSON.
    info.replyText("allMids", text);
    EXPECT_STREQ(sourceErrorOf([&] { reader.postMids(body, kHL); }).what(),
                 "Hyperliquid: Vornacle couldn't parse the Hyperliquid API response.")
        << text;
  }

  // A transport failure comes through unchanged.
  std::string gone;
  {
    // The server is destroyed at the end of this block and only the text of its address lives on,
    // so the requests below go to a port where it no longer listens.
    test::FixtureServer closed;
    gone = closed.baseURL() + "/info";
  }
  HyperliquidSource unreachable(HttpClient::make(), gone);
  EXPECT_THROW(unreachable.postMids(body, kHL), TransportError);
  // The failure that postMids throws becomes no answer here, which keeps an unreachable server
  // apart from a wallet without trades.
  EXPECT_EQ(unreachable.hasActivity(kWallet, kHL), std::nullopt);
}

TEST(HyperliquidRequests, EndpointMustBeHttpsOrThisMachine) {
  struct Case {
    std::string url;
    bool accepted;
  };
  // Plain http is accepted for this machine only, and the host has to match as a whole: one
  // refused address merely begins with the loopback number, and another has it as the user name
  // before the @. A user name is refused over https too, and the scheme may be in capitals.
  const Case cases[] = {
      {"https://api.hyperliquid.xyz/info", true},  {"HTTPS://api.hyperliquid.xyz/info", true},
      {"http://127.0.0.1:8080/info", true},        {"http://localhost/info", true},
      {"http://[::1]:9/info", true},               {"http://api.hyperliquid.xyz/info", false},
      {"http://127.0.0.1.example.com/info", false}, {"http://127.0.0.1@example.com/info", false},
      {"https://user@api.hyperliquid.xyz/info", false}, {"ftp://127.0.0.1/info", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(HyperliquidSource::acceptsEndpoint(c.url), c.accepted) << c.url;

  // A refused setting sends nothing and says why.
  InfoServer info;
  std::string plain = info.server.baseURL();
  // The new host still resolves to this machine through the public nip.io service, so a request
  // sent in spite of the refusal could reach the fixture and be counted. The 9 is the length of
  // the text replaced, and the port after it is kept.
  plain.replace(plain.find("127.0.0.1"), 9, "127.0.0.1.nip.io");
  HyperliquidSource refused(HttpClient::make(), plain + "/info");
  EXPECT_FALSE(refused.status(kHL).available);
  EXPECT_EQ(refused.status(kHL).note, "The Hyperliquid API address must start with https://.");
  EXPECT_EQ(sourceErrorOf([&] { refused.newest(kWallet, kHL); }).kind(), SourceError::Case::unavailable);
  EXPECT_EQ(refused.hasActivity(kWallet, kHL), std::nullopt);
  // This comes after the calls to newest and hasActivity, because it has to show that neither sent
  // a request.
  EXPECT_TRUE(info.server.requests().empty());
  // The fixture's own address is plain http as well, and is accepted because it is on this
  // machine; the other tests depend on that.
  EXPECT_EQ(info.reader().status(kHL), (SourceStatus{true, std::nullopt}));
  EXPECT_EQ(HyperliquidSource().endpoint(), "https://api.hyperliquid.xyz/info");
}

// ---- records

TEST(HyperliquidRecords, RepliesReadStrictly) {
  InfoServer info;
  const auto reader = info.reader();
  const std::string parse = "Hyperliquid: Vornacle couldn't parse the Hyperliquid API response.";

  auto noTid = fillJSON("@107", 1, 1);
  noTid.erase("tid");
  auto textTid = fillJSON("@107", 1, 1);
  textTid["tid"] = "1";
  for (const auto& bad : {noTid, textTid}) {
    // A good row comes before the bad one, so the check also shows that one unreadable row fails
    // the whole reply instead of being left out.
    info.reply("userFillsByTime", json::array({fillJSON("@107", 1, 2), bad}));
    EXPECT_STREQ(sourceErrorOf([&] { reader.fills(kWallet, 0, kHL); }).what(), parse.c_str());
  }

  // Keys the records do not name are ignored; a delta of only "type" reads.
  auto extra = fillJSON("@107", 5, 9);
  extra["closedPnl"] = "0.0";
  extra["crossed"] = true;
  info.reply("userFillsByTime", json::array({extra}));
  const auto read = reader.fills(kWallet, 0, kHL);
  ASSERT_EQ(read.fills.size(), 1u);
  // The time is 5 and the tid 9, in the order they were given to fillJSON. Price, size and fee
  // stay text, so no digits are lost to rounding.
  EXPECT_EQ(read.fills[0], (HyperliquidSource::Fill{"@107", "1.5", "2", "B", 5, "Buy", "0xabc1", "0", "USDC", 9}));

  info.reply("userNonFundingLedgerUpdates",
             json::array({test::ledgerJSON(7, "0x1", {{"type", "deposit"}, {"usdc", "10"}}),
                          test::ledgerJSON(8, "0x2", {{"type", "send"}, {"token", nullptr}, {"isDeposit", nullptr}})}));
  const auto updates = reader.ledgerUpdates(kWallet, 0, kHL);
  ASSERT_EQ(updates.size(), 2u);
  // The "usdc" key of the deposit is ignored, and in the next update explicit nulls read like keys
  // that are not there.
  EXPECT_EQ(updates[0].delta, (HyperliquidSource::LedgerUpdate::Delta{.type = "deposit"}));
  EXPECT_EQ(updates[1].delta, (HyperliquidSource::LedgerUpdate::Delta{.type = "send"}));

  // The text "true" is not converted to a boolean, so an optional key that is present still has to
  // have the right type.
  info.reply("userNonFundingLedgerUpdates",
             json::array({test::ledgerJSON(7, "0x1", {{"type", "cStakingTransfer"}, {"isDeposit", "true"}})}));
  EXPECT_STREQ(sourceErrorOf([&] { reader.ledgerUpdates(kWallet, 0, kHL); }).what(), parse.c_str());

  // The close is a number here where text is expected; the reader accepted "1.5" in the request
  // test above.
  info.reply("candleSnapshot", json::array({{{"t", 1}, {"c", 1.5}}}));
  EXPECT_STREQ(sourceErrorOf([&] { reader.postCandles({{"type", "candleSnapshot"}}, kHL); }).what(), parse.c_str());
}

// ---- activity and the newest trade

TEST(HyperliquidRecent, ActivityAndNewestFollowSpotTrades) {
  InfoServer info;
  const auto reader = info.reader();

  // A bare null is valid JSON but not a list of fills, so it counts as no answer and not as an
  // empty history.
  info.replyText("userFills", "null");
  EXPECT_EQ(reader.hasActivity(kWallet, kHL), std::nullopt);
  EXPECT_EQ(sourceErrorOf([&] { reader.newest(kWallet, kHL); }).kind(), SourceError::Case::api);

  info.reply("userFills", json::array());
  EXPECT_EQ(reader.hasActivity(kWallet, kHL), false);
  EXPECT_EQ(reader.newest(kWallet, kHL), std::nullopt);

  // Perpetuals, and spot coins with another direction, are no spot trades.
  info.reply("userFills", json::array({fillJSON("BTC", 9, 1, "Open Long"), fillJSON("ETH", 9, 2, "Sell"),
                                       fillJSON("@107", 9, 3, "Spot Dust Conversion")}));
  // Both the coin and the direction have to fit: ETH fails although its direction is Sell, and
  // @107 fails because a dust conversion is neither Buy nor Sell.
  EXPECT_EQ(reader.hasActivity(kWallet, kHL), false);
  EXPECT_EQ(reader.newest(kWallet, kHL), std::nullopt);

  // The BTC fill at 99 is the latest of all but a perpetual, so it must not be taken as the newest
  // trade. The two spot fills at 20 leave the choice to their tid.
  info.reply("userFills", json::array({fillJSON("PURR/USDC", 10, 1, "Sell", "0xa"), fillJSON("@107", 20, 7, "Buy", "0xb"),
                                       fillJSON("@107", 20, 8, "Buy", "0xc"), fillJSON("BTC", 99, 9, "Open Long", "0xd")}));
  EXPECT_EQ(reader.hasActivity(kWallet, kHL), true);
  EXPECT_EQ(reader.newest(kWallet, kHL), "0xc");  // equal times: the greater tid

  info.replyText("userFills", "{}", 500);
  // The yes from the reply before is not reused: a failed request gives no answer.
  EXPECT_EQ(reader.hasActivity(kWallet, kHL), std::nullopt);
}

TEST(HyperliquidRecent, FacadeAsksTheVenueReader) {
  InfoServer info;
  info.reply("userFills", json::array({fillJSON("@107", 20, 7)}));
  DataSources sources(EVMSource(), SolanaSource(), info.reader());
  EXPECT_EQ(sources.hasActivity(kWallet, kHL), true);
  // Comparing addresses shows that source() hands out the member itself and not a copy of it.
  EXPECT_EQ(&sources.source(kHL), &sources.hyperliquid);
  EXPECT_EQ(info.bodies("userFills").size(), 1u);
}

// ---- paging

/// A fills endpoint whose pages are made by `page(startTime)`.
void serveFills(InfoServer& info, std::function<json(std::int64_t)> page) {
  // The handler is stored and runs long after this function has returned, so it has to own the
  // page function; a reference to the parameter would dangle.
  info.answers["userFillsByTime"] = [page = std::move(page)](const json& body) {
    return test::FixtureReply::json(page(body["startTime"].get<std::int64_t>()).dump());
  };
}

// Gives the start times in the order the requests came in. The type must be one whose bodies have
// a startTime, because operator[] on a constant json does not check for a missing key.
std::vector<std::int64_t> startTimes(const InfoServer& info, const std::string& type) {
  std::vector<std::int64_t> times;
  for (const auto& body : info.bodies(type)) times.push_back(body["startTime"].get<std::int64_t>());
  return times;
}

/// The venue's paging shrunk a hundredfold: pages of 20 rows, the fills read capped at 100.
constexpr HyperliquidPaging kSmallPages{.pageRows = 20, .rowCap = 100};

TEST(HyperliquidPaging, DefaultsAreTheVenuesLimitsAndZeroIsRefused) {
  EXPECT_EQ(HyperliquidSource().paging(), (HyperliquidPaging{2000, 10000}));
  EXPECT_EQ(InfoServer().reader(kSmallPages).paging(), kSmallPages);
  // Zero is tried in each field on its own, and the constructor itself refuses it, before any
  // request can be made.
  for (const HyperliquidPaging paging : {HyperliquidPaging{0, 10000}, HyperliquidPaging{2000, 0}}) {
    EXPECT_THROW(HyperliquidSource(HttpClient::make(), std::string(HyperliquidSource::kDefaultEndpoint), paging),
                 std::invalid_argument);
  }
}

TEST(HyperliquidPaging, FillsStopBelowAFullPageOrAtTheRowCap) {
  InfoServer info;
  const auto reader = info.reader(kSmallPages);

  // One row short of a full page: one request.
  serveFills(info, [](std::int64_t) {
    json rows = json::array();
    // 19 rows against a page size of 20 mean that nothing is left to fetch, so the read is
    // complete and not marked as truncated.
    for (int i = 0; i < 19; ++i) rows.push_back(fillJSON("@107", 1000 + i, i));
    return rows;
  });
  auto read = reader.fills(kWallet, 0, kHL);
  EXPECT_EQ(startTimes(info, "userFillsByTime"), std::vector<std::int64_t>{0});
  EXPECT_EQ(read.fills.size(), 19u);
  EXPECT_FALSE(read.truncated);

  // Full pages of 20 going forward in time: five requests, each from the newest time of the
  // one before; the overlapping row of that millisecond is skipped by its tid.
  info.server.clearRequests();
  serveFills(info, [](std::int64_t start) {
    json rows = json::array();
    // The same number is both time and tid, so a row that comes back on the next page has the tid
    // it had before and can be recognised.
    for (int i = 0; i < 20; ++i) rows.push_back(fillJSON("@107", start + i, start + i));
    return rows;
  });
  read = reader.fills(kWallet, 0, kHL);
  // The first page covers 0 to 19, the next one asks from 19 and covers 19 to 38, and the fifth
  // covers 76 to 95, which makes 96 different rows.
  EXPECT_EQ(startTimes(info, "userFillsByTime"), (std::vector<std::int64_t>{0, 19, 38, 57, 76}));
  EXPECT_TRUE(read.truncated);
  EXPECT_EQ(read.fills.size(), 96u);  // the 100-row cap less four repeats

  // Every row at the start time: asked again from the same time until the cap.
  info.server.clearRequests();
  serveFills(info, [](std::int64_t start) {
    json rows = json::array();
    for (int i = 0; i < 20; ++i) rows.push_back(fillJSON("@107", start, i));
    return rows;
  });
  read = reader.fills(kWallet, 5, kHL);
  // The start of 5 seconds is sent as 5000 milliseconds and can't move forward. The cap counts
  // rows received and not rows kept: five pages of 20 reach 100, though only 20 are different.
  EXPECT_EQ(startTimes(info, "userFillsByTime"), std::vector<std::int64_t>(5, 5000));
  EXPECT_EQ(read.fills.size(), 20u);
  EXPECT_TRUE(read.truncated);
}

TEST(HyperliquidPaging, FillsKeepSpotTradesOnceSortedByTimeThenTid) {
  InfoServer info;
  // Five rows leave three: the BTC perpetual is dropped and the second copy of tid 5 is skipped.
  // The reply is out of order, so the result's order comes from the reader's sort.
  info.reply("userFillsByTime", json::array({fillJSON("@107", 30, 5), fillJSON("BTC", 10, 6, "Open Long"),
                                             fillJSON("@107", 10, 9), fillJSON("@107", 10, 4), fillJSON("@107", 30, 5)}));
  const auto read = info.reader().fills(kWallet, 0, kHL);
  std::vector<std::pair<std::int64_t, std::int64_t>> order;
  for (const auto& fill : read.fills) order.emplace_back(fill.time, fill.tid);
  EXPECT_EQ(order, (std::vector<std::pair<std::int64_t, std::int64_t>>{{10, 4}, {10, 9}, {30, 5}}));
}

TEST(HyperliquidPaging, LedgerUpdatesPageUntilTimeStandsStill) {
  InfoServer info;
  const auto reader = info.reader(kSmallPages);
  // First page full, ending at 3,020; the second full page ends at its start time.
  info.answers["userNonFundingLedgerUpdates"] = [](const json& body) {
    const auto start = body["startTime"].get<std::int64_t>();
    json rows = json::array();
    for (int i = 0; i < 20; ++i) {
      // The first page runs from 3001 to 3020. The second lies wholly at 3020, so asking again
      // from its newest time would repeat the same request, and the reader stops there; the fills
      // read goes on to its cap instead.
      const std::int64_t time = start == 0 ? 3001 + i : start;
      // The hash contains the start time, so the rows of the second page are new and all 40 are
      // kept.
      rows.push_back(test::ledgerJSON(time, "0x" + std::to_string(i) + "-" + std::to_string(start),
                                      {{"type", "send"}, {"token", "PURR"}}));
    }
    return test::FixtureReply::json(rows.dump());
  };
  const auto updates = reader.ledgerUpdates(kWallet, 0, kHL);
  EXPECT_EQ(startTimes(info, "userNonFundingLedgerUpdates"), (std::vector<std::int64_t>{0, 3020}));
  EXPECT_EQ(updates.size(), 40u);
  EXPECT_TRUE(std::is_sorted(updates.begin(), updates.end(),
                             [](const auto& a, const auto& b) { return a.time < b.time; }));

  // Rows equal in hash, time, type and token are one, whatever their amounts; no token and
  // an empty token are the same.
  info.reply("userNonFundingLedgerUpdates",
             json::array({test::ledgerJSON(9, "0xh", {{"type", "send"}, {"token", "PURR"}, {"amount", "1"}}),
                          test::ledgerJSON(9, "0xh", {{"type", "send"}, {"token", "PURR"}, {"amount", "2"}}),
                          test::ledgerJSON(9, "0xh", {{"type", "send"}}),
                          test::ledgerJSON(9, "0xh", {{"type", "send"}, {"token", ""}}),
                          test::ledgerJSON(4, "0xh", {{"type", "send"}, {"token", "PURR"}})}));
  const auto kept = reader.ledgerUpdates(kWallet, 0, kHL);
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept[0].time, 4);
  // The first of the equal rows is kept, so the amount stays 1 and the row with 2 is dropped.
  EXPECT_EQ(kept[1].delta.amount, "1");
  // The row without a token came before the one with an empty token, so it is the one that
  // remains.
  EXPECT_EQ(kept[2].delta.token, std::nullopt);
}

TEST(HyperliquidPaging, AFailedPageFailsTheWholeRead) {
  InfoServer info;
  int calls = 0;
  info.answers["userFillsByTime"] = [&calls](const json& body) {
    // The first page is full, which makes the reader ask for a second, and that one fails.
    if (++calls == 2) return test::FixtureReply::json("{}", 502);
    json rows = json::array();
    const auto start = body["startTime"].get<std::int64_t>();
    for (int i = 0; i < 20; ++i) rows.push_back(fillJSON("@107", start + i, start + i));
    return test::FixtureReply::json(rows.dump());
  };
  // The 20 rows already read are not returned as a partial result. detail() gives the message
  // without the "Hyperliquid: " that what() puts in front.
  EXPECT_EQ(sourceErrorOf([&] { info.reader(kSmallPages).fills(kWallet, 0, kHL); }).detail(),
            "Hyperliquid API returned status 502.");
  EXPECT_EQ(calls, 2);
}

// ---- spot names

TEST(HyperliquidSpotNames, NameMapsFromTheMetadata) {
  InfoServer info;
  const auto reader = info.reader();
  // Pairs refer to tokens by their index field, with the base first and the quote second. Index 1
  // is given twice and the first name, PURR, counts. Names are trimmed, but one of blanks alone is
  // kept as it is.
  info.reply("spotMeta",
             {{"tokens", json::array({{{"name", "USDC"}, {"index", 0}},
                                      {{"name", " PURR\n"}, {"index", 1}},
                                      {{"name", "  "}, {"index", 2}},
                                      {{"name", "LATE"}, {"index", 1}},
                                      {{"name", "SOLO"}, {"index", 3}}})},
              {"universe", json::array({{{"name", "PURR/USDC"}, {"tokens", {1, 0}}},
                                        {{"name", "@1"}, {"tokens", {2, 0}}},
                                        {{"name", "@2"}, {"tokens", {1, 0}}},
                                        {{"name", "@3"}, {"tokens", {3, 1}}},
                                        {{"name", "@4"}, {"tokens", json::array()}},
                                        {{"name", "@5"}, {"tokens", {42, 0}}},
                                        {{"name", "@6"}, {"tokens", {3, 0, 1}}}})}});
  const auto names = reader.spotNames(kHL);
  // @4 has no tokens and @5 names the unknown token 42, so neither has a base. A second pair of
  // the same base, @2, is still listed here.
  EXPECT_EQ(names.baseOfPair, (std::map<std::string, std::string>{
                                  {"PURR/USDC", "PURR"}, {"@1", "  "}, {"@2", "PURR"}, {"@3", "SOLO"}, {"@6", "SOLO"}}));
  // This way round a pair needs exactly two tokens with USDC as the quote. @3 is quoted in PURR
  // and @6 has three tokens, so SOLO gets no pair, and PURR keeps the first of its two.
  EXPECT_EQ(names.pairOfBase, (std::map<std::string, std::string>{{"PURR", "PURR/USDC"}, {"  ", "@1"}}));

  // Without a token named "USDC" no pair is a USDC pair.
  info.reply("spotMeta", {{"tokens", json::array({{{"name", "USDT"}, {"index", 0}}, {{"name", "PURR"}, {"index", 1}}})},
                          {"universe", json::array({{{"name", "PURR/USDT"}, {"tokens", {1, 0}}}})}});
  // USDC is found by its name and not by its place: USDT has index 0 here and is not taken for it.
  const auto withoutUSDC = reader.spotNames(kHL);
  EXPECT_EQ(withoutUSDC.baseOfPair, (std::map<std::string, std::string>{{"PURR/USDT", "PURR"}}));
  EXPECT_TRUE(withoutUSDC.pairOfBase.empty());
}

}  // namespace
}  // namespace qx
