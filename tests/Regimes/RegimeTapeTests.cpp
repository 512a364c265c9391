/*
 * Checks which hours and launches a RegimeTape records from a Solana node and up to two EVM nodes,
 * all served locally, and what it keeps in its JSON file. Most tests set up the nodes and perhaps
 * a stored file, run load with a chosen budget and current time, then compare saved(), the file
 * and the requests the nodes received. Three pieces of state recur: counts of launches by hour,
 * ranges of covered hours, and a cursor that tells the next read where to go on. An hour without
 * launches is zero only when it is covered; otherwise its value is unknown. The last test calls
 * the range functions directly.
 */
#include "Regimes/RegimeTape.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <set>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "Foundation/AtomicFile.h"
#include "support/FakeSolanaNode.h"
#include "support/Fakes.h"
#include "support/FixtureServer.h"

namespace qx {
namespace {
namespace regime_tape_tests {  // the file's own names, apart from its folder's in the unity build

using nlohmann::json;
using test::FakeSolanaNode;
using test::FixtureReply;
using Ranges = std::vector<HourRange>;

// An hour number, counted in 3,600-second steps from time 0. As block 0 of a ChainNode falls
// exactly on its start, hours can be worked out from block numbers at 300 blocks an hour.
constexpr std::int64_t kH0 = 480'000;
constexpr std::string_view kLaunches = RegimeTape::solanaLaunchAddress;

Date at(std::int64_t hour, double seconds = 0) { return static_cast<Date>(hour) * 3'600 + seconds; }
// Lower-case digits without leading zeros, so that 2,800 becomes 0xaf0. The tests compare these
// strings literally with what the tape sends.
std::string hex(std::int64_t n) {
  std::ostringstream out;
  out << "0x" << std::hex << n;
  return out.str();
}

/// An EVM node of one chain: blocks every 12 seconds from hour kH0, pool logs stored by
/// block, every call recorded.
class ChainNode {
 public:
  // Atomic because the test sets it while the server's handler reads it. It only limits what
  // eth_blockNumber reports: launches may be stored for higher blocks and come out once a log
  // request reaches that far.
  std::atomic<std::int64_t> latest{0};
  // When false, logs carry a block number but no blockTimestamp, so the log alone does not tell
  // the hour of its launch.
  bool stampLogs = true;

  ChainNode() {
    server_.handle("/rpc", [this](const test::FixtureRequest& request) { return answer(request); });
  }
  // Block 300 is the first of hour kH0 + 1, and block 400, 4,800 seconds in, also lies in that
  // hour. Times are whole seconds, so the integer cast in the replies loses nothing.
  static Date blockTime(std::int64_t block) { return at(kH0) + 12.0 * static_cast<double>(block); }
  void launchAt(std::int64_t block) {
    std::lock_guard lock(mutex_);
    launches_.push_back(block);
  }
  EVMNode node() const { return EVMNode(server_.baseURL() + "/rpc", HttpClient::shared()); }
  // Returns copies taken under the lock, since the handler may still be appending. Each element is
  // the whole params array of one call: calls(m)[0][0] is the first parameter of the first call.
  std::vector<json> calls(const std::string& method) const {
    std::lock_guard lock(mutex_);
    std::vector<json> out;
    for (const auto& [m, params] : calls_)
      if (m == method) out.push_back(params);
    return out;
  }
  // Forgets the recorded calls but keeps the launches, so a test can look at the requests of its
  // next load alone.
  void clearCalls() {
    std::lock_guard lock(mutex_);
    calls_.clear();
  }

 private:
  FixtureReply answer(const test::FixtureRequest& request) {
    const json body = json::parse(request.body);
    const std::string method = body.at("method");
    const json& params = body.at("params");
    // Held until the reply is built, as launches_ and calls_ are shared with the test's own
    // thread. The call is recorded before it is answered, so a method without a branch here is
    // recorded too and gets a null result.
    std::lock_guard lock(mutex_);
    calls_.emplace_back(method, params);
    json result;
    if (method == "eth_blockNumber") {
      result = hex(latest);
    } else if (method == "eth_getBlockByNumber") {
      // substr(2) drops the 0x before the hex digits are parsed. A block tag such as "latest"
      // would make stoll throw.
      const std::int64_t block = std::stoll(params[0].get<std::string>().substr(2), nullptr, 16);
      result = json{{"number", hex(block)}, {"timestamp", hex(static_cast<std::int64_t>(blockTime(block)))}};
    } else if (method == "eth_getLogs") {
      const std::int64_t from = std::stoll(params[0]["fromBlock"].get<std::string>().substr(2), nullptr, 16);
      const std::int64_t to = std::stoll(params[0]["toBlock"].get<std::string>().substr(2), nullptr, 16);
      result = json::array();
      for (std::int64_t block : launches_) {
        // Both ends are inclusive, as in eth_getLogs itself. Address and topics are not filtered
        // on here, so a test that cares about them must check the recorded parameters.
        if (block < from || block > to) continue;
        json log{{"blockNumber", hex(block)}, {"topics", json::array({RegimeTape::poolTopics()[1]})}};
        if (stampLogs) log["blockTimestamp"] = hex(static_cast<std::int64_t>(blockTime(block)));
        result.push_back(log);
      }
    }
    return FixtureReply::json(json{{"jsonrpc", "2.0"}, {"id", body.at("id")}, {"result", result}}.dump());
  }

  test::FixtureServer server_;
  mutable std::mutex mutex_;
  std::vector<std::int64_t> launches_;
  std::vector<std::pair<std::string, json>> calls_;
};

/// Hourly coin prices for the keys it is told are coins.
class HourlyCoins final : public PriceBook::Coins {
 public:
  // Open to change by a test: erasing a key before the load makes that coin unknown, which is how
  // a family without prices is set up.
  std::set<std::string, std::less<>> coins{AssetID::native(Network::solana()).priceKey(),
                                           AssetID::native(Network::ethereum()).priceKey()};
  bool isCoin(std::string_view key) const override { return coins.contains(key); }
  // This and current() answer with nothing, so the hourly prices behind a family's hours come from
  // series() alone.
  std::map<std::string, std::map<std::int64_t, double>> prices(const std::map<std::string, std::vector<std::int64_t>>&,
                                                               std::stop_token) override {
    return {};
  }
  std::map<std::string, double> current(const std::vector<std::string>&, std::stop_token) override { return {}; }
  std::vector<PricePath::Sample> series(const std::string&, Date from, Date to, double step, std::stop_token) override {
    std::vector<PricePath::Sample> out;
    // Samples sit on multiples of step, not on from: with from 5,000 and step 3,600 the first is
    // at 7,200. A sample exactly at to is included, and a span that holds no multiple gives an
    // empty list.
    for (Date t = std::ceil(from / step) * step; t <= to; t += step) out.push_back({t, 100});
    return out;
  }
};

json signature(const std::string& name, Date time, bool failed = false) { return FakeSolanaNode::entry(name, time, failed); }

// Order of the members matters: solana is built from solanaNode and sleeper, and prices from
// coins, so those must be declared first.
struct TapeTest : ::testing::Test {
  test::TempDir dir;
  std::filesystem::path file = dir / "Quarvenix" / "regime-v1.json";
  FakeSolanaNode solanaNode;
  test::FakeSleeper sleeper;
  SolanaSource solana{solanaNode.url(), std::nullopt, HttpClient::shared(), sleeper};
  ChainNode ethereum;
  ChainNode base;
  bool withBase = false;
  std::shared_ptr<HourlyCoins> coins = std::make_shared<HourlyCoins>();
  PriceBook prices{std::nullopt, HttpClient::shared(), coins};
  test::FakeClock monotonic{100};

  RegimeTape::NodeFor nodes() {
    // withBase is looked up when the function is called, not when it is made. A network that gets
    // nullopt has no node to read, which leaves Ethereum the only EVM chain unless a test turns
    // Base on.
    return [this](const Network& network) -> std::optional<EVMNode> {
      if (network == Network::ethereum()) return ethereum.node();
      if (network == Network::base() && withBase) return base.node();
      return std::nullopt;
    };
  }
  // Builds a fresh tape over the same file at every call, so a second one knows only what the
  // first has stored.
  RegimeTape tape() { return RegimeTape(file, nodes(), monotonic); }
  void store(const json& saved) { AtomicFile::write(file, saved.dump()); }
  // Dereferences the result of the read, so the file must already exist.
  json stored() const { return json::parse(*AtomicFile::read(file)); }
};

TEST_F(TapeTest, NoBudgetReadsAndWritesNothing) {
  // The JSON library turns a brace list into an object when every element is a pair starting with
  // a string, and into an array otherwise. Hour keys are therefore written as strings, while
  // ranges such as {{kH0, kH0 + 1}} stay arrays of pairs.
  store({{"counts", {{"solana", {{"480000", 2}}}}}, {"covered", json::object()}, {"cursors", {{"solana", "old"}}}});
  const std::string before = *AtomicFile::read(file);
  solanaNode.setSignatures(std::string(kLaunches), {signature("new", at(kH0 + 1))});
  ethereum.latest = 1'000;
  auto tape = this->tape();
  // NaN is in the list because every ordered comparison with it is false: a guard written as
  // budget <= 0 would let it through, whereas one asking for budget > 0 stops it.
  for (double budget : {0.0, -1.0, std::nan("")}) EXPECT_TRUE(tape.load(prices, solana, budget, at(kH0 + 2)).empty());
  EXPECT_EQ(*AtomicFile::read(file), before);
  EXPECT_EQ(solanaNode.count("getSignaturesForAddress"), 0u);
  EXPECT_TRUE(ethereum.calls("eth_blockNumber").empty());
  EXPECT_EQ(tape.saved().counts.at("solana").at(kH0), 2);
}

TEST_F(TapeTest, SolanaCoversFromTheOldestSignatureThenFromTheCursor) {
  const std::string address(kLaunches);
  // Newest first, the order in which the node lists signatures. The failed one shares its hour
  // with a good one, so counting it would show as 2 at kH0 + 3.
  solanaNode.setSignatures(address, {signature("c", at(kH0 + 3, 10)), signature("b", at(kH0 + 3, 5), true),
                                     signature("a", at(kH0 + 1, 7))});
  {
    auto tape = this->tape();
    const auto hours = tape.load(prices, solana, RegimeTape::budget, at(kH0 + 5, 1));
    const auto saved = tape.saved();
    EXPECT_EQ(saved.counts.at("solana"), (std::map<std::int64_t, double>{{kH0 + 1, 1}, {kH0 + 3, 1}}))
        << "the failed transaction is no launch";
    EXPECT_EQ(saved.cursors.at("solana"), "c");
    EXPECT_EQ(saved.covered.at("solana"), (Ranges{{kH0 + 2, kH0 + 5}})) << "the oldest hour was read only in part";
    ASSERT_TRUE(hours.contains(MarketFamily::solana));
    const MarketHours& sol = hours.at(MarketFamily::solana);
    // The index is the hour minus first, the hour of element 0. The three checks tell the cases
    // apart: covered with a launch, covered without one, and not covered. The launch at kH0 + 1 is
    // in the counts, yet its hour has no value.
    EXPECT_EQ(sol.launches[static_cast<std::size_t>(kH0 + 3 - sol.first)], 1.0);
    EXPECT_EQ(sol.launches[static_cast<std::size_t>(kH0 + 4 - sol.first)], 0.0);
    EXPECT_EQ(sol.launches[static_cast<std::size_t>(kH0 + 1 - sol.first)], std::nullopt);
    ASSERT_TRUE(hours.contains(MarketFamily::evm)) << "prices alone give the family its hours";
    EXPECT_EQ(hours.at(MarketFamily::evm).launches.back(), std::nullopt);
  }
  EXPECT_EQ(stored().at("covered"), json::parse(R"({"solana":[[480002,480005]]})"));

  // A new tape over the file lists only what is newer than the cursor and covers on from
  // the last covered hour.
  solanaNode.setSignatures(address, {signature("d", at(kH0 + 7)), signature("c", at(kH0 + 3, 10)),
                                     signature("b", at(kH0 + 3, 5), true), signature("a", at(kH0 + 1, 7))});
  auto tape = this->tape();
  tape.load(prices, solana, RegimeTape::budget, at(kH0 + 9));
  const auto saved = tape.saved();
  // The second parameter holds the options of the request, and until makes the listing stop before
  // the signature it names.
  EXPECT_EQ(solanaNode.calls("getSignaturesForAddress").back()[1].at("until"), "c");
  EXPECT_EQ(saved.counts.at("solana").at(kH0 + 7), 1);
  EXPECT_EQ(saved.counts.at("solana").at(kH0 + 3), 1) << "counted once";
  EXPECT_EQ(saved.cursors.at("solana"), "d");
  // The old range ended at kH0 + 5, the hour of the first load. The second load covers on from
  // that hour, so the two join into one range without a gap.
  EXPECT_EQ(saved.covered.at("solana"), (Ranges{{kH0 + 2, kH0 + 9}}));
}

TEST_F(TapeTest, EmptySolanaPageWithACursorAndNoCoveredHoursMarksNothing) {
  store({{"counts", json::object()}, {"covered", json::object()}, {"cursors", {{"solana", "x"}}}});
  auto tape = this->tape();
  // An empty page shows no oldest signature, and no covered hour is stored to go on from, so there
  // is no hour from which coverage could be said to start.
  tape.load(prices, solana, RegimeTape::budget, at(kH0));
  EXPECT_FALSE(tape.saved().covered.contains("solana"));
  EXPECT_EQ(tape.saved().cursors.at("solana"), "x");
}

TEST_F(TapeTest, SolanaReadStopsAfterEightFullPages) {
  const std::string address(kLaunches);
  std::vector<json> listing;
  // 8,500 launches a minute apart, newest first, above the stored cursor "old".
  for (int k = 8'500; k >= 1; --k) listing.push_back(signature("s" + std::to_string(k), at(kH0) + 60.0 * k));
  listing.push_back(signature("old", at(kH0)));
  solanaNode.setSignatures(address, listing);
  store({{"counts", json::object()}, {"covered", {{"solana", {{kH0 - 10, kH0}}}}}, {"cursors", {{"solana", "old"}}}});
  auto tape = this->tape();
  const Date now = at(kH0) + 60.0 * 8'500 + 30;
  tape.load(prices, solana, RegimeTape::budget, now);
  const auto saved = tape.saved();
  EXPECT_EQ(solanaNode.count("getSignaturesForAddress"), 8u);
  double counted = 0;
  // Eight pages of 1,000 reach from s8500 down to s501. The cursor still moves to the newest, so
  // the 500 launches below are not listed by a later read from it, and only the gap in the covered
  // hours tells of them.
  for (const auto& [hour, n] : saved.counts.at("solana")) counted += n;
  EXPECT_EQ(counted, 8'000);
  EXPECT_EQ(saved.cursors.at("solana"), "s8500");
  // The oldest signature read is s501; the hours from the old cursor to it stay uncovered.
  const std::int64_t oldest = *hourNumber(at(kH0) + 60.0 * 501);
  EXPECT_EQ(saved.covered.at("solana"), (Ranges{{kH0 - 10, kH0}, {oldest + 1, *hourNumber(now)}}));
}

TEST_F(TapeTest, AFailedSolanaPageKeepsWhatTheFullPagesBeforeItListed) {
  // One full page, then the node fails: the cursor moves past what was listed, and only the
  // hours after the oldest signature seen become covered.
  solanaNode.override("getSignaturesForAddress", [](const json& params) {
    // Only requests after the first carry before, so page one succeeds and page two fails. The
    // first page must hold 1,000 entries, a full page, or no second one would be asked for.
    if (params[1].contains("before")) return FixtureReply::json(FakeSolanaNode::errorBody(-32005, "busy"), 500);
    json page = json::array();
    for (int k = 1'000; k >= 1; --k) page.push_back(signature("s" + std::to_string(k), at(kH0) + 60.0 * k));
    return FixtureReply::json(FakeSolanaNode::resultBody(page));
  });
  auto tape = this->tape();
  tape.load(prices, solana, RegimeTape::budget, at(kH0 + 20));
  const auto saved = tape.saved();
  EXPECT_EQ(saved.cursors.at("solana"), "s1000");
  // The oldest signature listed, s1, is one minute into kH0. That hour was read only in part and
  // coverage starts with the next.
  EXPECT_EQ(saved.covered.at("solana"), (Ranges{{kH0 + 1, kH0 + 20}}));
  double counted = 0;
  for (const auto& [hour, n] : saved.counts.at("solana")) counted += n;
  EXPECT_EQ(counted, 1'000);
}

TEST_F(TapeTest, SolanaReadEndsWithTheBudgetAndSkipsTheEVMReads) {
  // A clock that moves ten seconds each time it is read: the first page fits in the budget,
  // the next does not, nor does any EVM read.
  struct Ticking final : Clock {
    // Mutable because now() is const in Clock and still has to move the time on.
    mutable double t = 0;
    Date now() const override { return t += 10; }
  } ticking;
  std::vector<json> listing;
  for (int k = 1'500; k >= 1; --k) listing.push_back(signature("s" + std::to_string(k), at(kH0) + 60.0 * k));
  solanaNode.setSignatures(std::string(kLaunches), listing);
  ethereum.latest = 100;
  RegimeTape tape(file, nodes(), ticking);
  // With a budget of 15, one step of the clock uses 10 and still leaves room, while two use 20 and
  // end the read.
  tape.load(prices, solana, 15, at(kH0 + 30));
  EXPECT_EQ(solanaNode.count("getSignaturesForAddress"), 1u);
  EXPECT_EQ(tape.saved().cursors.at("solana"), "s1500");
  EXPECT_TRUE(ethereum.calls("eth_blockNumber").empty());
  EXPECT_TRUE(std::filesystem::exists(file)) << "what was read is saved";
}

TEST_F(TapeTest, EVMReadsPagesFromTheCursorAndCoversWholeHours) {
  const auto id = Network::ethereum().id();
  ethereum.latest = 10'000;
  // The launches sit on both sides of the limits. A day is 7,200 blocks, so the read runs from
  // 2,800 to 10,000 inclusive: 2,799 is too old and 10,200 is above the latest block, which leaves
  // four to count.
  for (std::int64_t block : {2'799, 2'800, 5'000, 9'999, 10'000, 10'200}) ethereum.launchAt(block);
  auto tape = this->tape();
  tape.load(prices, solana, RegimeTape::budget, at(kH0 + 40));

  // A first read goes one day of blocks back, in pages of 2,000.
  std::vector<std::pair<std::string, std::string>> pages;
  for (const json& params : ethereum.calls("eth_getLogs")) {
    pages.emplace_back(params[0]["fromBlock"], params[0]["toBlock"]);
    EXPECT_EQ(params[0]["address"], json(RegimeTape::evmMarkets()[0].contracts));
    EXPECT_EQ(params[0]["topics"], json::array({RegimeTape::poolTopics()}));
  }
  // In decimal 2,800–4,799, 4,800–6,799, 6,800–8,799 and 8,800–10,000. The pages neither overlap
  // nor leave a block out, and the last is cut at the latest block.
  EXPECT_EQ(pages, (std::vector<std::pair<std::string, std::string>>{
                       {"0xaf0", "0x12bf"}, {"0x12c0", "0x1a8f"}, {"0x1a90", "0x225f"}, {"0x2260", "0x2710"}}));
  auto saved = tape.saved();
  EXPECT_EQ(saved.cursors.at(id), "10000");
  const auto hourOf = [](std::int64_t block) { return *hourNumber(ChainNode::blockTime(block)); };
  // Not the hour of block 2,800: its earlier blocks were not read.
  EXPECT_EQ(saved.covered.at(id), (Ranges{{hourOf(2'800) + 1, hourOf(10'000)}}));
  double counted = 0;
  for (const auto& [hour, n] : saved.counts.at("evm")) counted += n;
  EXPECT_EQ(counted, 4);

  // Less than a page behind: one page, and the hour of its first block completes the
  // hour the last read ended in.
  ethereum.clearCalls();
  ethereum.latest = 10'250;
  tape.load(prices, solana, RegimeTape::budget, at(kH0 + 40));
  ASSERT_EQ(ethereum.calls("eth_getLogs").size(), 1u);
  // 0x2711 is 10,001, the block after the cursor. It lies in hour kH0 + 33 like block 10,000, so
  // that hour is now read on without a break and the range can grow to kH0 + 34.
  EXPECT_EQ(ethereum.calls("eth_getLogs")[0][0]["fromBlock"], "0x2711");
  saved = tape.saved();
  EXPECT_EQ(saved.covered.at(id), (Ranges{{hourOf(2'800) + 1, hourOf(10'250)}}));
  EXPECT_EQ(saved.cursors.at(id), "10250");

  // No new block: nothing is asked for logs and nothing changes.
  ethereum.clearCalls();
  tape.load(prices, solana, RegimeTape::budget, at(kH0 + 40));
  EXPECT_TRUE(ethereum.calls("eth_getLogs").empty());
  EXPECT_EQ(tape.saved(), saved);
}

TEST_F(TapeTest, EVMReadAfterAGapStartsWithTheNextHour) {
  const auto id = Network::ethereum().id();
  store({{"counts", json::object()}, {"covered", {{id, {{kH0, kH0 + 1}}}}}, {"cursors", {{id, "100"}}}});
  ethereum.latest = 9'000;
  auto tape = this->tape();
  tape.load(prices, solana, RegimeTape::budget, at(kH0 + 40));
  // The cursor at 100 is more than a day of blocks behind, so the read starts at 1,800 and skips
  // those between. Block 1,800 opens hour kH0 + 6 exactly, yet coverage still begins at kH0 + 7.
  const std::int64_t first = 9'000 - 7'200;
  EXPECT_EQ(ethereum.calls("eth_getLogs").front()[0]["fromBlock"], hex(first));
  EXPECT_EQ(tape.saved().covered.at(id),
            (Ranges{{kH0, kH0 + 1}, {*hourNumber(ChainNode::blockTime(first)) + 1, *hourNumber(ChainNode::blockTime(9'000))}}));
}

TEST_F(TapeTest, LogsWithoutATimeLeaveTheirHoursUncovered) {
  const auto id = Network::ethereum().id();
  ethereum.stampLogs = false;
  ethereum.latest = 3'000;
  ethereum.launchAt(2'500);
  auto tape = this->tape();
  tape.load(prices, solana, RegimeTape::budget, at(kH0 + 40));
  auto saved = tape.saved();
  // Even the first page, blocks 0 to 1,999, adds no covered hours, although the launch without a
  // time is in the second. The cursor moves on all the same.
  EXPECT_FALSE(saved.covered.contains(id)) << "a launch that cannot be placed is no hour of zero launches";
  EXPECT_FALSE(saved.counts.contains("evm"));
  EXPECT_EQ(saved.cursors.at(id), "3000");

  // The next read continues at the cursor, but the hour it starts in was read only in part.
  ethereum.stampLogs = true;
  ethereum.latest = 3'600;
  tape.load(prices, solana, RegimeTape::budget, at(kH0 + 40));
  saved = tape.saved();
  // Block 3,001 is 12 seconds into kH0 + 10, so the range runs from kH0 + 11 to kH0 + 12, the hour
  // block 3,600 opens.
  EXPECT_EQ(saved.covered.at(id), (Ranges{{*hourNumber(ChainNode::blockTime(3'001)) + 1,
                                           *hourNumber(ChainNode::blockTime(3'600))}}));
}

TEST_F(TapeTest, BothEVMNetworksAddIntoOneFamilyCoveredWhereBothAre) {
  withBase = true;
  ethereum.latest = 600;  // blocks 0…600: hours kH0 … kH0 + 2
  base.latest = 900;
  ethereum.launchAt(400);
  base.launchAt(401);
  // The stored ranges overlap only from kH0 - 70 to kH0 - 50. With no cursors, both networks make
  // a first read from block 0, and the stored ranges stay beside the new ones.
  store({{"counts", json::object()},
         {"covered", {{"ethereum", {{kH0 - 100, kH0 - 50}}}, {"base", {{kH0 - 70, kH0 - 30}}}}},
         {"cursors", json::object()}});
  auto tape = this->tape();
  const auto hours = tape.load(prices, solana, RegimeTape::budget, at(kH0 + 3));
  const auto saved = tape.saved();
  const std::int64_t launchHour = *hourNumber(ChainNode::blockTime(400));
  ASSERT_EQ(launchHour, *hourNumber(ChainNode::blockTime(401)));
  // Counts are kept by family and not by network: blocks 400 and 401 both fall in kH0 + 1 and add
  // up to 2. Covered ranges and cursors are kept for each network.
  EXPECT_EQ(saved.counts.at("evm"), (std::map<std::int64_t, double>{{launchHour, 2}}));
  EXPECT_EQ(saved.covered.at("ethereum"), (Ranges{{kH0 - 100, kH0 - 50}, {kH0 + 1, kH0 + 2}}));
  EXPECT_EQ(saved.covered.at("base"), (Ranges{{kH0 - 70, kH0 - 30}, {kH0 + 1, kH0 + 3}}));
  const MarketHours& evm = hours.at(MarketFamily::evm);
  const auto slot = [&](std::int64_t hour) { return evm.launches[static_cast<std::size_t>(hour - evm.first)]; };
  // Both networks cover this hour and neither has a launch in it, so it is a true zero.
  EXPECT_EQ(slot(kH0 - 60), 0.0);
  EXPECT_EQ(slot(kH0 - 40), std::nullopt) << "Base alone";
  EXPECT_EQ(slot(launchHour), 2.0);
  EXPECT_EQ(slot(kH0 + 3), std::nullopt) << "Ethereum has not reached it";
}

TEST_F(TapeTest, ACoinWithoutPricesGivesItsFamilyNoHours) {
  coins->coins.erase(AssetID::native(Network::solana()).priceKey());
  store({{"counts", {{"solana", {{"480000", 4}}}}}, {"covered", {{"solana", {{kH0, kH0}}}}}, {"cursors", json::object()}});
  auto tape = this->tape();
  const auto hours = tape.load(prices, solana, RegimeTape::budget, at(kH0 + 3));
  // The stored launches and covered hours are not enough: without prices the family is absent from
  // the result, and the other family is unaffected.
  EXPECT_FALSE(hours.contains(MarketFamily::solana));
  EXPECT_TRUE(hours.contains(MarketFamily::evm));
}

TEST_F(TapeTest, LoadsRunOneAtATime) {
  // Two loads at once would both list from the same cursor and count every launch twice.
  const std::string address(kLaunches);
  solanaNode.override("getSignaturesForAddress", [](const json& params) {
    json page = json::array();
    // Only a request without a cursor gets the three launches. A load that waited its turn asks
    // with until set to s3 and gets an empty page.
    if (!params[1].contains("until"))
      for (int k = 3; k >= 1; --k) page.push_back(signature("s" + std::to_string(k), at(kH0) + k));
    FixtureReply reply = FixtureReply::json(FakeSolanaNode::resultBody(page));
    // Keeps one load waiting on its reply long enough for the other to start meanwhile. Without
    // the wait they could run one after the other by chance and the test would prove nothing.
    reply.delaySeconds = 0.2;
    return reply;
  });
  auto tape = this->tape();
  std::thread other([&] { tape.load(prices, solana, RegimeTape::budget, at(kH0 + 1)); });
  tape.load(prices, solana, RegimeTape::budget, at(kH0 + 1));
  other.join();
  EXPECT_EQ(tape.saved().counts.at("solana").at(kH0), 3);
  // One request from each load, as a page of three is not full. Which thread goes first makes no
  // difference.
  EXPECT_EQ(solanaNode.count("getSignaturesForAddress"), 2u);
}

TEST_F(TapeTest, FileFormAndUnreadableFiles) {
  // The ranges are stored out of order on purpose. As ends are inclusive, 4 adjoins both 3 and 5,
  // and reading the file joins the three into 1 to 7.
  const json good = json::parse(
      R"({"counts":{"evm":{"480000":2.0}},"covered":{"base":[[5,7],[1,3],[4,4]]},"cursors":{"base":"12"}})");
  store(good);
  EXPECT_EQ(tape().saved(), (RegimeTape::Saved{{{"evm", {{kH0, 2}}}}, {{"base", {{1, 7}}}}, {{"base", "12"}}}));

  // Each breaks the form in one place: no cursors, an hour that is no number, a range with one
  // end, a fractional hour, a cursor that is no string, and a list at the top. All read as an
  // empty record, without an exception reaching the caller.
  const json bad[] = {json::parse(R"({"counts":{},"covered":{}})"),
                      json::parse(R"({"counts":{"evm":{"x":1}},"covered":{},"cursors":{}})"),
                      json::parse(R"({"counts":{},"covered":{"base":[[1]]},"cursors":{}})"),
                      json::parse(R"({"counts":{},"covered":{"base":[[1,2.5]]},"cursors":{}})"),
                      json::parse(R"({"counts":{},"covered":{},"cursors":{"base":12}})"), json::array()};
  for (const json& b : bad) {
    store(b);
    EXPECT_EQ(tape().saved(), RegimeTape::Saved{}) << b.dump();
  }
  AtomicFile::write(file, "not json");
  {
    auto tape = this->tape();
    tape.load(prices, solana, RegimeTape::budget, at(kH0));
    EXPECT_EQ(test::fileText(file), "not json") << "a load that read nothing new writes nothing";
  }
  // A load that reads something sets the unreadable file aside before it writes its own.
  solanaNode.setSignatures(std::string(kLaunches), {signature("a", at(kH0 + 1, 7))});
  auto tape = this->tape();
  tape.load(prices, solana, RegimeTape::budget, at(kH0 + 3));
  EXPECT_EQ(test::fileText(file.string() + ".unreadable"), "not json");
  // Ethereum has no cursor here, as its latest block is still 0.
  EXPECT_EQ(stored().at("cursors"), json::parse(R"({"solana":"a"})"));
}

TEST(RegimeTape, RangeLists) {
  // 12 and 13 are neighbouring hours, so the ranges join. In the next case 13 lies between 12 and
  // 14 and belongs to neither, so the first range stays apart while the new one joins 30 to 40.
  EXPECT_EQ(RegimeTape::merge({{10, 12}}, {13, 20}), (Ranges{{10, 20}}));
  EXPECT_EQ(RegimeTape::merge({{10, 12}, {30, 40}}, {14, 31}), (Ranges{{10, 12}, {14, 40}}));
  EXPECT_EQ(RegimeTape::merge({{3, 5}}, {1, 9}), (Ranges{{1, 9}}));
  EXPECT_EQ(RegimeTape::intersect({{100, 200}}, {{150, 300}}), (Ranges{{150, 200}}));
  // One range may overlap several of the other list: 4 to 12 gives 4 to 5 and 10 to 12. Touching
  // is not enough here, as 10 to 20 and 21 to 30 share no hour.
  EXPECT_EQ(RegimeTape::intersect({{1, 5}, {10, 20}}, {{4, 12}, {21, 30}}), (Ranges{{4, 5}, {10, 12}}));
  EXPECT_TRUE(RegimeTape::intersect({{1, 5}}, {}).empty());
}

}  // namespace regime_tape_tests
}  // namespace
}  // namespace qx
