/*
 * Runs EVMCosts against a local fixture server and checks which swaps still need a receipt, what
 * is asked for, and how the answers reach the activities and the cache file. A test usually
 * scripts the replies with receipts(), builds activities with swap(), calls apply(), and then
 * compares the hashes the server was asked for, the fees and the saved JSON. The cache, the
 * sleeper and the source share one fake clock, so a time budget is spent without real waiting. The
 * later tests write, damage or share the cache file to pin down how loading and saving behave.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <fstream>
#include <stdexcept>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Foundation/AssetID.h"
#include "Foundation/ReadStop.h"
#include "Sources/EVMCosts.h"
#include "support/Fakes.h"
#include "support/FixtureServer.h"

namespace qx {
namespace {

using nlohmann::json;
using test::FakeClock;
using test::FakeSleeper;
using test::FixtureReply;
using test::FixtureRequest;
using test::FixtureServer;
using test::TempDir;

const std::string kApi = "/v2/api";

// The defaults describe a swap that qualifies for a receipt read: the user sent it, it carries a
// fee, and one asset leaves while another arrives. A test changes one argument at a time to see
// what disqualifies it.
TxActivity swap(Network network, std::string tx, Date time, double fee = 0.0001, bool initiated = true) {
  TxActivity activity;
  activity.network = network;
  activity.txID = std::move(tx);
  activity.time = time;
  activity.initiatedByUser = initiated;
  activity.fee = fee;
  activity.net = {{AssetID::native(network), -0.5}, {AssetID::token(network, "0x00000000000000000000000000000000000000aa"), 1000}};
  return activity;
}

// Differs from swap() in its net alone: the fee and the initiated flag stay, but nothing leaves
// the wallet. When this one is not wanted, the missing outgoing side is the reason.
TxActivity received(Network network, std::string tx) {
  TxActivity activity = swap(network, std::move(tx), 5);
  activity.net = {{AssetID::token(network, "0x00000000000000000000000000000000000000aa"), 1000}};
  return activity;
}

// A file that cannot be opened gives an empty text rather than an error here; json::parse then
// throws on it, so a cache that was never written still fails the test.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The stream is a temporary, so it is flushed and closed by the end of the statement, and a cache
// built on the next line reads the whole text.
void writeFile(const std::filesystem::path& path, const std::string& text) { std::ofstream(path) << text; }

// Members are built in the order they are declared, and that order matters: the file path needs
// the directory, the sleeper needs the clock, and the source needs both the server's address and
// the sleeper.
class EVMCostsTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::filesystem::path file = dir / "evm-costs-v1.json";
  FixtureServer server;
  FakeClock clock{0};
  FakeSleeper sleeper{&clock};
  // Both explorer origins point at the fixture server, so a request to either one is recorded
  // there.
  EVMSource source{"KEY", HttpClient::make(), EVMExplorerOrigins{server.baseURL(), server.baseURL()}, sleeper};

  // Receipts by hash: an l1Fee text, "none" for a receipt without one, "null" for no
  // receipt, "fail" for an explorer error.
  void receipts(std::map<std::string, std::string> fees) {
    // The map is captured by value because the handler runs long after receipts() has returned. A
    // hash that is not in the map is answered like "fail".
    server.handle(kApi, [fees](const FixtureRequest& request) {
      const auto found = fees.find(request.param("txhash"));
      const std::string fee = found == fees.end() ? "fail" : found->second;
      if (fee == "null") return FixtureReply::json(R"({"result":null})");
      if (fee == "fail") return FixtureReply::json(R"({"status":"0","message":"NOTOK","result":"Error! Invalid hash"})");
      if (fee == "none") return FixtureReply::json(R"({"result":{"blockNumber":"0x1"}})");
      // The raw string ends just after the opening quote of the l1Fee value, so the fee text lands
      // inside quotes and the last literal closes them: 0x10 becomes "l1Fee":"0x10".
      return FixtureReply::json(R"({"result":{"blockNumber":"0x1","l1Fee":")" + fee + "\"}}");
    });
  }

  // Keeps the order of the server's record, which is what lets a test check that the newest swap
  // was asked first.
  std::vector<std::string> askedHashes() const {
    std::vector<std::string> hashes;
    for (const auto& request : server.requests(kApi)) hashes.push_back(request.param("txhash"));
    return hashes;
  }
};

TEST_F(EVMCostsTest, WantedSwapsOnRollupsOnly) {
  // A stored 0 is an answer too: it means the receipt was read and had no fee, so 0xknownzero must
  // not be wanted again.
  writeFile(file, R"({"base:0xknownzero":0})");
  EVMCosts costs(file);
  const std::vector<TxActivity> activities = {
      swap(Network::base(), "0xwanted", 1),
      swap(Network::base(), "0xknownzero", 1),
      swap(Network::arbitrum(), "0xarb", 1),
      swap(Network::ethereum(), "0xeth", 1),
      received(Network::base(), "0xreceived"),
      swap(Network::optimism(), "0xfree", 1, 0),
      swap(Network::optimism(), "0xnotmine", 1, 0.0001, false),
      swap(Network::optimism(), "0xop", 1),
  };
  std::vector<std::string> wanted;
  for (const auto& activity : costs.wanted(activities)) wanted.push_back(activity.txID);
  // Of the eight, six drop out: one is already known, two are on networks that are not read for
  // this fee, one only receives, one has no fee and one was not sent by the user. The two left
  // keep their input order.
  EXPECT_EQ(wanted, (std::vector<std::string>{"0xwanted", "0xop"}));
}

// 0x12309ce54000 is 20,000,000,000,000 wei, or 0.00002 of the coin. Added to the fee of 0.0001 it
// gives 0.00012, with the two parts kept apart in costs as base and l1.
TEST_F(EVMCostsTest, ApplyReadsNewestFirstAndFillsCosts) {
  receipts({{"0x10", "0x12309ce54000"}, {"0x30", "none"}, {"0x20", "fail"}});
  EVMCosts costs(file, &clock);
  std::vector<TxActivity> activities = {swap(Network::base(), "0x10", 10), swap(Network::base(), "0x30", 30),
                                        swap(Network::base(), "0x20", 20)};
  // The count of wanted swaps is told before the first receipt is asked.
  std::vector<std::size_t> told;
  const auto tell = [&](std::size_t wanted) {
    EXPECT_TRUE(askedHashes().empty());
    told.push_back(wanted);
  };
  costs.apply(activities, source, EVMCosts::budget, nullptr, tell);

  EXPECT_EQ(told, std::vector<std::size_t>{3});
  // The times are 10, 30 and 20, so newest first is 0x30, 0x20, 0x10, although the activities
  // stand in another order and must keep it.
  EXPECT_EQ(askedHashes(), (std::vector<std::string>{"0x30", "0x20", "0x10"}));
  EXPECT_DOUBLE_EQ(activities[0].fee, 0.00012);
  ASSERT_TRUE(activities[0].costs);
  Costs expected;
  expected.base = 0.0001;
  expected.l1 = 0.00002;
  EXPECT_EQ(*activities[0].costs, expected);
  // A receipt without a fee stores 0 and changes nothing; a failed read stores nothing.
  EXPECT_EQ(activities[1].fee, 0.0001);
  EXPECT_FALSE(activities[1].costs);
  EXPECT_EQ(json::parse(readFile(file)), json::parse(R"({"base:0x10":2e-05,"base:0x30":0})"));

  // Only the failed one is asked again, and with no new value the file is not rewritten.
  std::filesystem::remove(file);
  // The recorded requests have to be cleared before the second apply, because tell expects that
  // nothing has been asked when it is called.
  server.clearRequests();
  std::vector<TxActivity> next = {swap(Network::base(), "0x10", 10), swap(Network::base(), "0x30", 30),
                                  swap(Network::base(), "0x20", 20)};
  told.clear();
  costs.apply(next, source, EVMCosts::budget, nullptr, tell);
  EXPECT_EQ(told, std::vector<std::size_t>{1});
  EXPECT_EQ(askedHashes(), (std::vector<std::string>{"0x20"}));
  EXPECT_FALSE(std::filesystem::exists(file));
  // The cache file was deleted above, so this fee comes from the values the object holds in
  // memory.
  EXPECT_DOUBLE_EQ(next[0].fee, 0.00012);
}

TEST_F(EVMCostsTest, ANetworkTheSourceCannotReadIsAskedNothingAndStaysWanted) {
  receipts({{"0x10", "0x12309ce54000"}, {"0x20", "0x12309ce54000"}});
  writeFile(file, R"({"optimism:0xold":2e-05})");
  EVMCosts costs(file, &clock);
  // Without a key neither rollup can be read: no request, nothing stored, every swap still
  // wanted, and what was known before is still added.
  const EVMSource keyless{std::nullopt, HttpClient::make(), EVMExplorerOrigins{server.baseURL(), server.baseURL()},
                          sleeper};
  std::vector<TxActivity> activities = {swap(Network::base(), "0x10", 10), swap(Network::optimism(), "0xold", 15),
                                        swap(Network::base(), "0x20", 20)};
  // Three swaps, but 0xold is already in the file, so two are wanted. The same count after the
  // key-less apply shows that a network that cannot be read is not stored as a 0.
  EXPECT_EQ(costs.wantedCount(activities), 2u);
  costs.apply(activities, keyless, EVMCosts::budget);
  EXPECT_TRUE(askedHashes().empty());
  EXPECT_EQ(costs.wantedCount(activities), 2u);
  EXPECT_EQ(costs.known(), (std::map<std::string, double>{{"optimism:0xold", 2e-05}}));
  EXPECT_EQ(activities[0].fee, 0.0001);
  EXPECT_DOUBLE_EQ(activities[1].fee, 0.00012);

  // The same swaps with a key are read, newest first.
  costs.apply(activities, source, EVMCosts::budget);
  EXPECT_EQ(askedHashes(), (std::vector<std::string>{"0x20", "0x10"}));
  EXPECT_EQ(costs.wantedCount(activities), 0u);
  // With nothing wanted there is nothing to tell.
  costs.apply(activities, source, EVMCosts::budget, nullptr, [](std::size_t) { ADD_FAILURE() << "nothing is wanted"; });
}

TEST_F(EVMCostsTest, ZeroBudgetAndStopFlagSendNothingButStillFill) {
  writeFile(file, R"({"base:0xold":0.00003})");
  receipts({{"0xnew", "0x12309ce54000"}});
  EVMCosts costs(file, &clock);

  std::vector<TxActivity> activities = {swap(Network::base(), "0xold", 1), swap(Network::base(), "0xnew", 2)};
  // A budget of 0 is used up before the first request. Filling from the cache needs no request, so
  // 0xold still gets 0.0001 + 0.00003 = 0.00013 while 0xnew keeps its own fee.
  costs.apply(activities, source, 0);
  EXPECT_TRUE(server.requests().empty());
  EXPECT_DOUBLE_EQ(activities[0].fee, 0.00013);
  EXPECT_EQ(activities[1].fee, 0.0001);

  ReadStop stop;
  stop.stop();
  std::vector<TxActivity> stopped = {swap(Network::base(), "0xold", 1), swap(Network::base(), "0xnew", 2)};
  // The budget is the full one here, so the stop flag alone keeps the request for 0xnew from being
  // sent.
  costs.apply(stopped, source, EVMCosts::budget, &stop);
  EXPECT_TRUE(server.requests().empty());
  EXPECT_DOUBLE_EQ(stopped[0].costs->l1, 0.00003);
}

TEST_F(EVMCostsTest, BudgetIsCheckedBeforeEachRequest) {
  receipts({{"0x1", "none"}, {"0x2", "none"}, {"0x3", "none"}, {"0x4", "none"}});
  EVMCosts costs(std::nullopt, &clock);
  std::vector<TxActivity> activities = {swap(Network::base(), "0x1", 1), swap(Network::base(), "0x2", 2),
                                        swap(Network::base(), "0x3", 3), swap(Network::base(), "0x4", 4)};
  // Each request waits the reader's 0.4 seconds on the fake clock: three start within 1.0.
  costs.apply(activities, source, 1.0);
  // The checks see 0, 0.4 and 0.8 seconds spent and let a request go; the fourth sees 1.2 and ends
  // the read. The oldest swap, 0x1, is the one left for a later apply.
  EXPECT_EQ(askedHashes(), (std::vector<std::string>{"0x4", "0x3", "0x2"}));
  EXPECT_EQ(costs.known().size(), 3u);
}

// By default nlohmann::json throws when it dumps a string that is not UTF-8, so apply has to deal
// with such a key itself. Both fees must be filled and both entries saved; the text the odd key
// gets in the file is left open.
TEST_F(EVMCostsTest, ApplyNeverThrowsEvenWhenAKeyHasNoJSONText) {
  // A transaction id from the explorer that is not UTF-8 cannot be written as JSON text.
  const std::string odd = "0x\xff";
  receipts({{odd, "0x12309ce54000"}, {"0x10", "0x12309ce54000"}});
  EVMCosts costs(file, &clock);
  std::vector<TxActivity> activities = {swap(Network::base(), odd, 2), swap(Network::base(), "0x10", 1)};
  EXPECT_NO_THROW(costs.apply(activities, source, EVMCosts::budget));
  EXPECT_DOUBLE_EQ(activities[0].fee, 0.00012);
  EXPECT_DOUBLE_EQ(activities[1].fee, 0.00012);
  const json saved = json::parse(readFile(file));
  EXPECT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved["base:0x10"], 2e-05);
}

TEST_F(EVMCostsTest, KnownCanBeWritten) {
  EVMCosts costs(file, &clock);
  // With both keys known, the zero one included, nothing is wanted. The 0.00003 raises its fee to
  // 0.00013 and the 0 leaves its fee as it was.
  costs.setKnown({{"base:0xa", 0.00003}, {"base:0xb", 0}});
  EXPECT_EQ(costs.known(), (std::map<std::string, double>{{"base:0xa", 0.00003}, {"base:0xb", 0}}));
  std::vector<TxActivity> activities = {swap(Network::base(), "0xa", 1), swap(Network::base(), "0xb", 2)};
  EXPECT_TRUE(costs.wanted(activities).empty());
  costs.apply(activities, source, 0);
  EXPECT_DOUBLE_EQ(activities[0].fee, 0.00013);
  EXPECT_EQ(activities[1].fee, 0.0001);
  costs.save();
  EXPECT_EQ(EVMCosts(file).known(), costs.known());

  // A fee that is no number has no place in the file: refused, and nothing changes.
  EXPECT_THROW(costs.setKnown({{"base:0xc", std::nan("")}}), std::invalid_argument);
  // JSON has no way to write NaN. The refusal must come before the old values are replaced, so the
  // two from above are still there.
  EXPECT_EQ(costs.known().size(), 2u);
}

TEST_F(EVMCostsTest, CorruptCacheStartsEmptyAndIsReplacedOnSave) {
  // One member that is not a number rejects the whole file. The readable 0.1 for 0xa goes with it,
  // which is why 0xa is asked again below and ends up as 2e-05.
  writeFile(file, R"({"base:0xa":0.1,"base:0xb":"text"})");
  EVMCosts costs(file, &clock);
  EXPECT_TRUE(costs.known().empty());

  receipts({{"0xa", "0x12309ce54000"}});
  std::vector<TxActivity> activities = {swap(Network::base(), "0xa", 1)};
  costs.apply(activities, source, EVMCosts::budget);
  EXPECT_EQ(json::parse(readFile(file)), json::parse(R"({"base:0xa":2e-05})"));

  // A fresh cache over the written file knows the value.
  EXPECT_EQ(EVMCosts(file).known(), (std::map<std::string, double>{{"base:0xa", 0.00002}}));
  writeFile(file, "not json");
  EXPECT_TRUE(EVMCosts(file).known().empty());
}

// What the cache could not read is moved aside before a save writes over it, and left
// where it is when it cannot be moved.
TEST_F(EVMCostsTest, TwoCachesOverOneFileKeepEachOthersFees) {
  // Both caches load before the file exists, so neither starts with the other's keys. A save has
  // to bring in what the other has written since.
  EVMCosts first(file, &clock), second(file, &clock);
  for (int i = 0; i < 20; ++i) {
    auto mine = first.known();
    mine["base:0xa" + std::to_string(i)] = 0.5;
    first.setKnown(mine);
    first.save();
    auto theirs = second.known();
    theirs["optimism:0xb" + std::to_string(i)] = 0.25;
    second.setKnown(theirs);
    second.save();
  }
  // Twenty rounds add one key from each cache, 40 in all. A save that wrote just its own keys
  // would leave the last writer's 20.
  EXPECT_EQ(EVMCosts(file, &clock).known().size(), 40u);
}

TEST_F(EVMCostsTest, UnreadableCacheIsSetAsideNotWrittenOver) {
  writeFile(file, R"({"base:0xa":"text"})");
  // The second case puts a folder with something in it where the file should be, which cannot be
  // read or overwritten as a file.
  std::filesystem::create_directories(dir / "folder" / "evm-costs-v1.json" / "inside");
  for (const auto& path : {file, dir / "folder" / "evm-costs-v1.json"}) {
    SCOPED_TRACE(path.string());
    EVMCosts costs(path, &clock);
    EXPECT_TRUE(costs.known().empty());
    costs.save();
    auto aside = path;
    // Appending with += extends the file name itself; the / operator would make a path below it.
    aside += ".unreadable";
    EXPECT_TRUE(std::filesystem::exists(aside));
    EXPECT_FALSE(std::filesystem::exists(path)) << "nothing to save: nothing written";
  }
  EXPECT_EQ(readFile(dir / "evm-costs-v1.json.unreadable"), R"({"base:0xa":"text"})");
  EXPECT_TRUE(std::filesystem::is_directory(dir / "folder" / "evm-costs-v1.json.unreadable" / "inside"));

  // The plain .unreadable name is taken since the loop above, and -2 to -9 are filled here, so no
  // name is left to move the damaged file to.
  writeFile(file, "damaged");
  for (int n = 2; n <= 9; ++n) writeFile(dir / ("evm-costs-v1.json.unreadable-" + std::to_string(n)), "taken");
  EVMCosts stuck(file, &clock);
  // With nowhere to move the file, the cache gives up its path when it is built. The save below
  // then writes nothing and the damaged text stays.
  EXPECT_EQ(stuck.cacheURL(), std::nullopt);
  stuck.save();
  EXPECT_EQ(readFile(file), "damaged");
}

}  // namespace
}  // namespace qx
