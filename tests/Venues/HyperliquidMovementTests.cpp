/*
 * Checks how a wallet's spot fills and ledger updates become movements, first through the static
 * conversion functions and then through a reader that talks to a scripted info server. Fills are
 * grouped by transaction id and netted into signed deltas, while ledger updates become one signed
 * quantity under the token's USDC pair. The read tests replace the server's replies between calls,
 * so the order of those calls matters. A first read yields a result that is handed back to
 * catchUp, which must merge new ids into it without repeating or changing known ones.
 */
#include <gtest/gtest.h>

#include <set>

#include <nlohmann/json.hpp>

#include "Records/SourceError.h"
#include "Venues/InfoServer.h"

namespace qx {
namespace {
namespace hyperliquid_movement_tests {  // the file's own names, apart from its folder's in the unity build

using nlohmann::json;
using test::fill;
using test::fillJSON;
using test::InfoServer;
using test::kWallet;
using Fill = HyperliquidSource::Fill;
using Deltas = std::map<std::string, double>;

const Network kHL = Network::hyperliquid();
// Unrelated fills can carry this hash, so it can't serve as an id by itself. The tests below
// expect time and coin to be appended to it.
const std::string kZeroHash = "0x" + std::string(64, '0');

TEST(HyperliquidTxID, ZeroHashesGetTimeAndCoin) {
  struct Case {
    std::string hash;
    std::string id;
  };
  // A hash counts as zero when nothing but zeros follows its first two characters, and that
  // includes nothing at all, as in "0x" and "". One nonzero digit is enough to keep it:
  // "0x0000000100" is returned unchanged.
  const Case cases[] = {
      {"0xabc", "0xabc"},
      {kZeroHash, kZeroHash + "-1700000000123-@107"},
      {"0x", "0x-1700000000123-@107"},
      {"", "-1700000000123-@107"},
      {"0x0000000100", "0x0000000100"},
      {"000", "000-1700000000123-@107"},  // the first two characters are skipped whatever they are
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HyperliquidSource::fillTxID(fill("@107", 1'700'000'000'123, 1, c.hash)), c.id) << c.hash;
  }
}

TEST(HyperliquidFills, TransactionsBecomeNetMovements) {
  struct Case {
    const char* what;
    std::vector<Fill> fills;
    Deltas deltas;
    double fee;
  };
  // The numeric strings are price, size and fee. Buying 2 at 1.5 with a fee of 0.01 in the token
  // gives 2 - 0.01 = 1.99 of the coin and -3 native; a USDC fee stays out of the deltas and goes
  // to the fee field. A remainder of 1e-12 is dropped together with its native side, while 0.001
  // stays. A fill whose numbers can't be used adds neither deltas nor its fee of 0.5.
  const Case cases[] = {
      {"buy, fee in the token", {fill("@107", 1000, 1, "0xa", "B", "1.5", "2", "0.01", "HYPE")}, {{"@107", 1.99}, {"native", -3}}, 0},
      {"sell, fee in USDC", {fill("@107", 1000, 1, "0xa", "A", "1.5", "2", "0.02", "USDC")}, {{"@107", -2}, {"native", 3}}, 0.02},
      {"two buys", {fill("@107", 2000, 1, "0xa", "B", "2", "1"), fill("@107", 1000, 2, "0xa", "B", "3", "1")},
       {{"@107", 2}, {"native", -5}}, 0},
      {"buy and sell cancel", {fill("@107", 1000, 1, "0xa", "B"), fill("@107", 1000, 2, "0xa", "S")}, {}, 0},
      {"negligible remainder", {fill("@107", 1000, 1, "0xa", "B", "1", "1"), fill("@107", 1000, 2, "0xa", "S", "1", "0.999999999999")},
       {}, 0},
      {"small remainder stays", {fill("@107", 1000, 1, "0xa", "B", "1", "1"), fill("@107", 1000, 2, "0xa", "S", "1", "0.999")},
       {{"@107", 1 - 0.999}, {"native", -(1 - 0.999)}}, 0},
      {"unreadable price", {fill("@107", 1000, 1, "0xa", "B", "abc", "2", "0.5")}, {}, 0},
      {"infinite size", {fill("@107", 1000, 1, "0xa", "B", "1", "inf", "0.5")}, {}, 0},
  };
  for (const auto& c : cases) {
    const auto made = HyperliquidSource::fillMovements(c.fills, kWallet, {}, kHL);
    // Fills that cancel out or can't be read still make a movement, with empty deltas, so the
    // transaction keeps its id.
    ASSERT_EQ(made.size(), 1u) << c.what;
    const Movement& movement = made[0];
    // The loop below visits expected keys alone, so an extra delta would go unnoticed without this
    // size check. It also has to be an assertion that stops, as at() throws on a missing key.
    ASSERT_EQ(movement.deltas.size(), c.deltas.size()) << c.what;
    for (const auto& [key, value] : c.deltas) EXPECT_NEAR(movement.deltas.at(key), value, 1e-12) << c.what << " " << key;
    EXPECT_DOUBLE_EQ(movement.fee, c.fee) << c.what;
    // Milliseconds become seconds, and the earliest fill sets the time: the "two buys" case lists
    // 2000 before 1000 and still gives 1.0.
    EXPECT_EQ(movement.time, 1.0) << c.what;
    EXPECT_EQ(movement.txID, "0xa");
    EXPECT_TRUE(movement.initiated);
    EXPECT_EQ(movement.wallet, kWallet);
    EXPECT_EQ(movement.network, kHL);
    // With an empty name map the coin stands in as its own symbol.
    EXPECT_EQ(movement.symbols, (std::map<std::string, std::string>{{"@107", "@107"}})) << c.what;
    EXPECT_FALSE(movement.values || movement.sentTo || movement.receivedFrom || movement.feeAsset || movement.programs);
  }
}

TEST(HyperliquidFills, GroupedByTransactionNamedAndSortedByTime) {
  const std::map<std::string, std::string> names{{"@107", "HYPE"}};
  // Five fills make three movements. The two "0xlate" fills join across 3 seconds because they
  // share a real hash, whereas the zero-hash fills split by millisecond into 1000 and 3000. The
  // space that begins " PURR/USDC" must survive in both ids and keys.
  const std::vector<Fill> fills{
      fill("@107", 5000, 1, "0xlate"),       fill(" PURR/USDC", 3000, 2, kZeroHash), fill(" PURR/USDC", 1000, 3, kZeroHash),
      fill(" PURR/USDC", 1000, 4, kZeroHash), fill("@107", 2000, 5, "0xlate"),
  };
  const auto made = HyperliquidSource::fillMovements(fills, kWallet, names, kHL);
  ASSERT_EQ(made.size(), 3u);
  EXPECT_EQ(made[0].txID, kZeroHash + "-1000- PURR/USDC");
  EXPECT_EQ(made[0].deltas.at(" PURR/USDC"), 4);  // two fills of one millisecond are one movement
  EXPECT_EQ(made[1].txID, "0xlate");
  // The group takes its earlier fill's 2000 ms, not the 5000 ms listed first, which places it
  // between the movements at 1 s and 3 s.
  EXPECT_EQ(made[1].time, 2.0);
  EXPECT_EQ(made[1].symbols, (std::map<std::string, std::string>{{"@107", "HYPE"}}));
  EXPECT_EQ(made[2].txID, kZeroHash + "-3000- PURR/USDC");
  EXPECT_EQ(made[2].symbols, (std::map<std::string, std::string>{{" PURR/USDC", " PURR/USDC"}}));
  // No fills means no movement, not one with empty deltas.
  EXPECT_EQ(HyperliquidSource::fillMovement("0x", {}, names, kHL, kWallet), std::nullopt);
}

// ---- ledger updates

HyperliquidSource::LedgerUpdate update(HyperliquidSource::LedgerUpdate::Delta delta, std::string hash = "0xfeed",
                                       std::int64_t time = 1'700'000'000'123) {
  // The default hash and time let the table below vary the delta alone and compare id and time
  // with constants.
  return {time, std::move(hash), std::move(delta)};
}

TEST(HyperliquidLedger, UpdatesOfUsdcPairedTokensBecomeMovements) {
  using Delta = HyperliquidSource::LedgerUpdate::Delta;
  const std::string other = "0x9999999999999999999999999999999999999999";
  const std::string self = "0xabcd000000000000000000000000000000000001";  // kWallet in another case
  // Deltas are keyed by the pair while the symbol shown is the token, so this map decides which
  // tokens can become movements at all.
  const std::map<std::string, std::string> pairOfBase{{"PURR", "PURR/USDC"}};
  struct Case {
    const char* what;
    Delta delta;
    // The signed change of the wallet's balance; nullopt means the update must produce no
    // movement.
    std::optional<double> quantity;
    std::optional<double> value = std::nullopt;
  };
  // The sign follows the direction as seen from the wallet. A transfer to itself changes nothing,
  // unless the destination is another balance: with destinationDex "perp" the 10 leave and count
  // as -10. For staking, a set isDeposit takes tokens out, and an absent flag is treated like
  // false, giving 5.
  const Case cases[] = {
      {"transfer out", {.type = "spotTransfer", .token = "PURR", .amount = "10", .user = self, .destination = other}, -10},
      {"transfer in with value",
       {.type = "spotTransfer", .token = "PURR", .amount = "10", .user = other, .destination = self, .usdcValue = "250.5"},
       10, 250.5},
      {"value of an outgoing transfer is not kept",
       {.type = "send", .token = "PURR", .amount = "10", .user = self, .destination = other, .usdcValue = "250.5"}, -10},
      {"zero value is no value",
       {.type = "send", .token = "PURR", .amount = "10", .user = other, .destination = self, .usdcValue = "0"}, 10},
      {"to itself", {.type = "send", .token = "PURR", .amount = "10", .user = self, .destination = self}, std::nullopt},
      {"to itself, other balance",
       {.type = "send", .token = "PURR", .amount = "10", .user = self, .destination = self, .destinationDex = "perp"}, -10},
      {"from another balance",
       {.type = "send", .token = "PURR", .amount = "10", .user = other, .destination = self, .sourceDex = "x",
        .destinationDex = "spot"},
       10},
      {"between others", {.type = "send", .token = "PURR", .amount = "10", .user = other, .destination = other}, std::nullopt},
      {"USDC", {.type = "send", .token = "USDC", .amount = "10", .user = other, .destination = self}, std::nullopt},
      {"no token", {.type = "spotGenesis", .amount = "10"}, std::nullopt},
      {"no USDC pair", {.type = "spotGenesis", .token = "LONE", .amount = "10"}, std::nullopt},
      {"zero amount", {.type = "spotGenesis", .token = "PURR", .amount = "0"}, std::nullopt},
      {"negative amount", {.type = "spotGenesis", .token = "PURR", .amount = "-5"}, std::nullopt},
      {"amount not a number", {.type = "spotGenesis", .token = "PURR", .amount = "nan"}, std::nullopt},
      {"no amount", {.type = "spotGenesis", .token = "PURR"}, std::nullopt},
      {"unknown type", {.type = "withdraw", .token = "PURR", .amount = "5"}, std::nullopt},
      {"gas auction", {.type = "deployGasAuction", .token = "PURR", .amount = "5"}, -5},
      {"genesis", {.type = "spotGenesis", .token = "PURR", .amount = "5"}, 5},
      {"staking in", {.type = "cStakingTransfer", .token = "PURR", .amount = "5", .isDeposit = true}, -5},
      {"staking out", {.type = "cStakingTransfer", .token = "PURR", .amount = "5", .isDeposit = false}, 5},
      {"staking, no flag", {.type = "cStakingTransfer", .token = "PURR", .amount = "5"}, 5},
  };
  for (const auto& c : cases) {
    const auto made = HyperliquidSource::ledgerMovements({update(c.delta)}, kWallet, pairOfBase, kHL);
    if (!c.quantity) {
      // Leaving the iteration here also keeps the dereferences of c.quantity below valid.
      EXPECT_TRUE(made.empty()) << c.what;
      continue;
    }
    ASSERT_EQ(made.size(), 1u) << c.what;
    const Movement& movement = made[0];
    EXPECT_EQ(movement.deltas, (Deltas{{"PURR/USDC", *c.quantity}})) << c.what;
    // Whatever lowers the balance counts as initiated by the wallet, including the gas auction and
    // a staking deposit.
    EXPECT_EQ(movement.initiated, *c.quantity < 0) << c.what;
    EXPECT_EQ(movement.symbols, (std::map<std::string, std::string>{{"PURR/USDC", "PURR"}}));
    // A value is expected just for an incoming transfer with a nonzero usdcValue, and an absent
    // one is nullopt, not an empty map.
    EXPECT_EQ(movement.values, c.value ? std::optional<Deltas>(Deltas{{"PURR/USDC", *c.value}}) : std::nullopt) << c.what;
    EXPECT_EQ(movement.wallet, kWallet);
    EXPECT_EQ(movement.fee, 0);
    EXPECT_EQ(movement.txID, "0xfeed");
    EXPECT_DOUBLE_EQ(movement.time, 1'700'000'000.123);
  }

  // Under a zero hash the id ends in the token, "PURR", and not in the pair that keys the deltas.
  const auto genesis = Delta{.type = "spotGenesis", .token = "PURR", .amount = "1"};
  EXPECT_EQ(HyperliquidSource::ledgerMovements({update(genesis, kZeroHash)}, kWallet, pairOfBase, kHL)[0].txID,
            kZeroHash + "-1700000000123-PURR");
  // An empty pair map leaves every token without a pair, so an otherwise good update yields
  // nothing.
  EXPECT_TRUE(HyperliquidSource::ledgerMovements({update(genesis)}, kWallet, {}, kHL).empty());
}

// ---- the movement read

struct Venue : InfoServer {
  // Gives each of the three requests a valid answer, so a test need replace only the replies it is
  // about.
  Venue() {
    reply("spotMeta", test::spotMetaJSON());
    reply("userFillsByTime", json::array());
    reply("userNonFundingLedgerUpdates", json::array());
  }
  static json genesis(std::int64_t time, const std::string& hash) {
    return test::ledgerJSON(time, hash, {{"type", "spotGenesis"}, {"token", "PURR"}, {"amount", "5"}});
  }
};

// Keeps the order of the result, so comparing with a literal list checks sorting as well as
// content.
std::vector<std::string> ids(const SourceResult& result) {
  std::vector<std::string> out;
  for (const auto& movement : result.movements) out.push_back(movement.txID);
  return out;
}

TEST(HyperliquidRead, HistoryJoinsFillsAndLedgerMovements) {
  Venue venue;
  // Both lists arrive newest first, so the ascending result below shows that the reader sorts them
  // itself.
  venue.reply("userFillsByTime", json::array({fillJSON("PURR/USDC", 2000, 2, "Buy", "0xfill2"),
                                              fillJSON("@107", 1000, 1, "Buy", "0xfill1")}));
  venue.reply("userNonFundingLedgerUpdates", json::array({Venue::genesis(2000, "0xgen"), Venue::genesis(500, "0xold")}));
  const auto reader = venue.reader();

  const auto read = reader.movements(kWallet, kHL, 1e9, {});
  EXPECT_EQ(ids(read), (std::vector<std::string>{"0xold", "0xfill1", "0xfill2", "0xgen"}));  // fills first at equal times
  EXPECT_EQ(read.movements[1].symbols, (std::map<std::string, std::string>{{"@107", "HYPE"}}));
  // This is the newest fill, although "0xgen" has the same time and comes last. Catch-up resumes
  // fills from it, so a ledger id would not do.
  EXPECT_EQ(read.newest, "0xfill2");
  EXPECT_FALSE(read.truncated);
  EXPECT_EQ(read.olderUnread, 0);
  // The start date is not used: the whole history from 1970, every time.
  for (const auto& body : venue.bodies("userFillsByTime")) EXPECT_EQ(body["startTime"], 0);
  EXPECT_EQ(reader.movements(kWallet, kHL, std::nullopt, {}).movements, read.movements);

  // Without metadata: fills only, named by their pair.
  venue.replyText("spotMeta", "{}", 503);
  // A failed metadata request doesn't fail the read. Ledger updates drop out, since their tokens
  // can't be matched to pairs, and "@107" loses its readable name.
  const auto bare = reader.movements(kWallet, kHL, std::nullopt, {});
  EXPECT_EQ(ids(bare), (std::vector<std::string>{"0xfill1", "0xfill2"}));
  EXPECT_EQ(bare.movements[0].symbols, (std::map<std::string, std::string>{{"@107", "@107"}}));

  // Perpetual fills alone give no newest; a failing ledger read fails the read.
  venue.reply("spotMeta", test::spotMetaJSON());
  venue.reply("userFillsByTime", json::array({fillJSON("BTC", 2000, 2, "Open Long")}));
  const auto perps = reader.movements(kWallet, kHL, std::nullopt, {});
  EXPECT_EQ(perps.newest, std::nullopt);
  EXPECT_EQ(ids(perps), (std::vector<std::string>{"0xold", "0xgen"}));
  // The reply is valid JSON, but its one row lacks the expected fields. That must surface as an
  // error, not pass for an empty ledger.
  venue.replyText("userNonFundingLedgerUpdates", "[{}]");
  EXPECT_THROW(reader.movements(kWallet, kHL, std::nullopt, {}), SourceError);
}

TEST(HyperliquidRead, CatchUpAddsOnlyNewIds) {
  Venue venue;
  const auto reader = venue.reader();
  venue.reply("userFillsByTime", json::array({fillJSON("@107", 1000, 1, "Buy", "0xf1")}));
  venue.reply("userNonFundingLedgerUpdates", json::array({Venue::genesis(3000, "0xg1")}));
  const auto first = reader.movements(kWallet, kHL, std::nullopt, {});
  ASSERT_EQ(ids(first), (std::vector<std::string>{"0xf1", "0xg1"}));

  // Nothing new: the same movements, the same newest.
  venue.server.clearRequests();
  auto again = reader.catchUp(first, kWallet, kHL);
  EXPECT_EQ(again.movements, first.movements);
  EXPECT_EQ(again.newest, "0xf1");

  // A new fill and a new update join; known ids are dropped whatever their content.
  venue.reply("userFillsByTime", json::array({fillJSON("@107", 1000, 1, "Buy", "0xf1", "B", "9", "9"),
                                              fillJSON("@107", 4000, 2, "Buy", "0xf2")}));
  venue.reply("userNonFundingLedgerUpdates", json::array({Venue::genesis(3000, "0xg1"), Venue::genesis(2500, "0xg2")}));
  SourceResult previous = first;
  // These two are set by hand to show that catch-up carries them over from the previous result.
  previous.truncated = true;
  previous.olderUnread = 7;
  const auto caught = reader.catchUp(previous, kWallet, kHL);
  // "0xg2" at 2500 is older than the known update at 3000, so new movements must be sorted in
  // among the old ones, not appended.
  EXPECT_EQ(ids(caught), (std::vector<std::string>{"0xf1", "0xg2", "0xg1", "0xf2"}));
  // The server now reports "0xf1" with price 9 and size 9; the movement already held wins.
  EXPECT_EQ(caught.movements[0], first.movements[0]);
  EXPECT_EQ(caught.newest, "0xf2");
  EXPECT_TRUE(caught.truncated);
  EXPECT_EQ(caught.olderUnread, 7);
  // Ledger updates are requested from the start each time. Asking from the newest known one, at
  // 3000, would have missed "0xg2".
  for (const auto& body : venue.bodies("userNonFundingLedgerUpdates")) EXPECT_EQ(body["startTime"], 0);

  // A result without movements is read whole, whatever it carried.
  venue.server.clearRequests();
  const auto whole = reader.catchUp(SourceResult{{}, true, 3, std::string("0xstale")}, kWallet, kHL);
  EXPECT_EQ(whole.newest, "0xf2");
  EXPECT_FALSE(whole.truncated);
  EXPECT_EQ(whole.olderUnread, 0);
  EXPECT_EQ(venue.bodies("userFillsByTime").front()["startTime"], 0);
}

TEST(HyperliquidRead, CatchUpAfterTheRowCapResumesFromTheNewestFill) {
  // Pages of 20 rows and a cap of 100: the wallet has 105 fills, 1 ms apart from 1,000 on,
  // and a ledger update long after.
  const HyperliquidPaging paging{.pageRows = 20, .rowCap = 100};
  Venue venue;
  // Acts as a paging server: rows from startTime on, that millisecond included, oldest first and
  // at most 20 per answer. As the start is inclusive, a page that begins at the last time read
  // repeats one row.
  venue.answers["userFillsByTime"] = [paging](const json& body) {
    const auto start = body["startTime"].get<std::int64_t>();
    json rows = json::array();
    for (std::int64_t time = std::max<std::int64_t>(start, 1000); time < 1105 && rows.size() < paging.pageRows; ++time) {
      rows.push_back(fillJSON("@107", time, time, "Buy", "0x" + std::to_string(time)));
    }
    return test::FixtureReply::json(rows.dump());
  };
  venue.reply("userNonFundingLedgerUpdates", json::array({Venue::genesis(900'000, "0xlater")}));
  const auto reader = venue.reader(paging);

  const auto first = reader.movements(kWallet, kHL, std::nullopt, {});
  ASSERT_TRUE(first.truncated);
  // Five pages reach the cap: 1000–1019, 1019–1038, 1038–1057, 1057–1076 and 1076–1095. That is
  // 100 rows with four repeats, so 96 different fills, the last at 1095.
  ASSERT_EQ(first.newest, "0x1095");  // the 100-row cap less four repeats
  EXPECT_EQ(first.movements.size(), 96u + 1u);

  venue.server.clearRequests();
  const auto caught = reader.catchUp(first, kWallet, kHL);
  // From the newest fill read, not from the ledger update at 900 s.
  // (A millisecond earlier is fine: repeats are known by their ids.)
  EXPECT_NEAR(venue.bodies("userFillsByTime").front()["startTime"].get<double>(), 1095, 1);
  EXPECT_EQ(caught.newest, "0x1104");
  // The nine fills from 1096 to 1104 join the 96 already held, and the ledger update still counts
  // once.
  EXPECT_EQ(caught.movements.size(), 105u + 1u);
  const auto caughtIDs = ids(caught);
  // A set drops repeats, so equal sizes prove that no id occurs twice after the overlapping pages.
  const std::set<std::string> unique(caughtIDs.begin(), caughtIDs.end());
  EXPECT_EQ(unique.size(), caught.movements.size());
}

}  // namespace hyperliquid_movement_tests
}  // namespace
}  // namespace qx
