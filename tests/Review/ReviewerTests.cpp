/*
 * Runs a Reviewer against a local fixture server and checks both what it answers and which
 * requests it sends. Seller and control files are written before ReviewerParts is built, because
 * those books read them at construction, and make() then joins the parts into the object under
 * test. The contract tests share a fixture whose handler logs the addresses it is asked about,
 * which tells a remembered answer from a new question. Several other tests expect an empty request
 * list, which shows that the result needed no network.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>

#include <nlohmann/json.hpp>

#include "Records/CashSource.h"
#include "Reports/ReportsTestData.h"
#include "Review/ReviewerFixture.h"
#include "Sample/SampleSource.h"

namespace qx {
namespace {

using test::FixtureReply;
using test::FixtureRequest;
using test::ReviewerParts;

void writeFile(const std::filesystem::path& path, const std::string& text) {
  // The temporary stream closes at the end of the statement, so the file is complete when the
  // function returns. Opening it this way also replaces old content, which lets a test write the
  // same queries.json several times.
  std::ofstream(path, std::ios::binary) << text;
}

std::string hexAddress(int n) {
  // Room for "0x", 40 hex digits and the terminator. The number is padded with zeros in lower
  // case, so 10 ends in "0a".
  char address[43];
  std::snprintf(address, sizeof address, "0x%040x", n);
  return address;
}

/// A plain receipt of `qty` of `asset` from `sender` at `time`.
TxActivity receipt(const AssetID& asset, const std::string& sender, Date time, std::string txID = "") {
  TxActivity activity;
  activity.network = asset.network;
  // The default id comes from the time: 1000 gives "0xtx1000". Two receipts with equal times would
  // share an id, so the tests give the receipts of one list different times.
  activity.txID = txID.empty() ? "0xtx" + std::to_string(static_cast<long long>(time)) : txID;
  activity.time = time;
  activity.net = AssetMap<double>{{asset, 1.0}};
  activity.receivedFrom = AssetMap<std::string>{{asset, sender}};
  return activity;
}

// ---- Building the object ------------------------------------------------------------

TEST(ReviewerBuild, PoolFactsFileBesideThePriceBook) {
  // Holds exactly one pool and one block time, so the single expected number in each case serves
  // for both maps.
  const std::string saved =
      R"({"pools":{"base:0x00000000000000000000000000000000000000aa":{"kind":"v2","token0":"0x0000000000000000000000000000000000000000",)"
      R"("token1":"0x00000000000000000000000000000000000000bb","decimals0":18,"decimals1":6}},"blocks":{"base@1700000000":42}})";
  struct Case {
    const char* name;
    std::optional<std::string> file;  // none: no file written
    std::size_t pools;
  };
  // A missing file, text that is not JSON, and valid JSON whose "pools" is an array must all give
  // an empty store rather than an exception from make().
  for (const Case& c : {Case{"missing", std::nullopt, 0}, Case{"garbage", std::string("\x01{not json"), 0},
                        Case{"wrong shape", std::string(R"({"pools":[1,2]})"), 0},
                        Case{"saved facts", saved, 1}}) {
    // A new folder for each case, so that no file is left over from the one before.
    test::TempDir folder;
    if (c.file) writeFile(folder / "pool-facts-v1.json", *c.file);
    // Only the folder of this path matters here. No price file is written; the pool store must
    // look for its own file next to where that one would be.
    ReviewerParts parts(folder / "prices-v3.json");
    const auto reviewer = parts.make();
    const auto& store = reviewer->poolPriceStore();
    ASSERT_TRUE(store) << c.name;
    EXPECT_EQ(store->cacheURL(), folder / "pool-facts-v1.json") << c.name;
    EXPECT_EQ(store->pools().size(), c.pools) << c.name;
    EXPECT_EQ(store->blocks().size(), c.pools) << c.name;
  }

  // With no price file there is no folder to sit beside, so the store must have no cache path and
  // start empty.
  ReviewerParts memoryOnly;
  const auto reviewer = memoryOnly.make();
  EXPECT_EQ(reviewer->poolPriceStore()->cacheURL(), std::nullopt);
  EXPECT_TRUE(reviewer->poolPriceStore()->pools().empty());
}

TEST(ReviewerBuild, GivenPoolPriceStoreIsKept) {
  ReviewerParts parts;
  auto fixed = std::make_shared<PoolPrices>([](const AssetID&, Date) { return std::optional<double>(1.0); });
  const auto reviewer = parts.make(fixed);
  // Compares the shared pointers, so it must be the very same object and not an equal copy.
  EXPECT_EQ(reviewer->poolPriceStore(), fixed);
}

// ---- Contract checks ----------------------------------------------------------------

class ReviewerContracts : public ::testing::Test {
 protected:
  /// Answers eth_getCode: code for addresses in `contracts`, "0x" for the rest, and an
  /// explorer error for addresses in `unanswered`.
  void SetUp() override {
    // Stands in for the explorer. The log and asked() share the mutex; contracts_ and unanswered_
    // are read without it, so tests change them only between calls to contractChecks().
    parts_.server.handle("/v2/api", [this](const FixtureRequest& request) {
      const std::string address = request.param("address");
      {
        std::lock_guard lock(mutex_);
        asked_.push_back(address);
      }
      // Comes after the logging, so a question that gets no usable answer is still counted as
      // asked. It also comes before the contracts_ lookup, so an address in both sets gets the
      // error.
      if (unanswered_.contains(address)) {
        return FixtureReply::json(R"({"jsonrpc":"2.0","id":1,"error":{"code":-32000,"message":"header not found"}})");
      }
      const bool code = contracts_.contains(address);
      // An account without code answers a bare "0x"; some bytes after it mean a contract.
      return FixtureReply::json(std::string(R"({"jsonrpc":"2.0","id":1,"result":")") + (code ? "0x6080" : "0x") + "\"}");
    });
    reviewer_ = parts_.make();
  }

  std::vector<std::string> asked() {
    std::lock_guard lock(mutex_);
    // Copies the log and empties it, so each call returns only the questions asked since the
    // previous one.
    auto out = asked_;
    asked_.clear();
    return out;
  }

  ReviewerParts parts_;
  std::unique_ptr<Reviewer> reviewer_;
  std::set<std::string> contracts_;
  std::set<std::string> unanswered_;
  std::mutex mutex_;
  std::vector<std::string> asked_;
  const Network base_ = Network::base();
  const AssetID eth_ = AssetID::native(Network::base());
};

// Builds 25 senders at times 1000 to 1024, of which the 13 odd-numbered ones are contracts. One
// call may ask about 20 senders at most, so the five oldest have to wait for the second call.
TEST_F(ReviewerContracts, AsksTheTwentyNewestAndTheRestLater) {
  std::vector<TxActivity> activities;
  for (int i = 0; i < 25; ++i) {
    activities.push_back(receipt(eth_, hexAddress(i + 1), 1000.0 + i));
    if (i % 2 == 0) contracts_.insert(hexAddress(i + 1));
  }
  const auto first = reviewer_->contractChecks(activities, {}, true);
  auto asked = this->asked();
  ASSERT_EQ(asked.size(), 20U);
  // Newest first: senders 25 down to 6.
  EXPECT_EQ(asked.front(), hexAddress(25));
  EXPECT_EQ(asked.back(), hexAddress(6));

  // The result must hold all 13 contracts, although this call asks about only five senders:
  // answers from the first call are remembered and merged in.
  const auto second = reviewer_->contractChecks(activities, {}, true);
  asked = this->asked();
  EXPECT_EQ(asked, (std::vector<std::string>{hexAddress(5), hexAddress(4), hexAddress(3), hexAddress(2), hexAddress(1)}));
  EXPECT_EQ(second, contracts_);
  // Counts the plain wallets as well, which are kept with the value false.
  EXPECT_EQ(reviewer_->contractsNow().size(), 25U);

  // Everything answered: a third call asks nothing.
  EXPECT_EQ(reviewer_->contractChecks(activities, {}, true), contracts_);
  EXPECT_TRUE(this->asked().empty());
  // The first result can only hold contracts among senders 6 to 25, so it must be a subset of the
  // second. std::includes needs sorted ranges, which std::set provides.
  EXPECT_TRUE(std::includes(second.begin(), second.end(), first.begin(), first.end()));
}

TEST_F(ReviewerContracts, NeverAsksAboutOwnZeroCashSourceOrOtherActivities) {
  const std::string exchange = "0x71660c4005ba85c37ccec55d0c4493e66fe775d3";
  // Makes sure the address really is a known cash source; otherwise the silence expected below
  // would prove nothing about that rule.
  ASSERT_TRUE(CashSources::known(exchange, Network::Family::evm));
  const std::string own = hexAddress(7);
  const AssetID usdc = AssetID::token(base_, *base_.stablecoins().begin());
  const AssetID meme = AssetID::token(base_, hexAddress(0xabc));

  std::vector<TxActivity> activities = {
      receipt(eth_, own, 1),
      receipt(eth_, std::string(CashSources::kZeroAddress), 2),
      receipt(eth_, "0x71660C4005BA85C37CCEC55D0C4493E66FE775D3", 3),  // the exchange, as the chain wrote it
      receipt(meme, hexAddress(8), 4),                                 // not cash
      receipt(AssetID::native(Network::solana()), "SoLanaSender1111111111111111111111111111111", 5),
  };
  TxActivity swap = receipt(eth_, hexAddress(9), 6);
  // Cash came in but another token went out, so this is a trade and not a plain receipt. The
  // sender stays recorded, which leaves the second leg as the only reason to skip it.
  swap.net = AssetMap<double>{{eth_, 1.0}, {meme, -5.0}};
  TxActivity sent = receipt(eth_, hexAddress(10), 7);
  // Again the sender is kept and only the sign of the amount differs.
  sent.net = AssetMap<double>{{eth_, -1.0}};
  TxActivity noSender = receipt(eth_, hexAddress(11), 8);
  noSender.receivedFrom = {};
  activities.insert(activities.end(), {swap, sent, noSender});
  // All eight activities go in together, so a question about any one of them would show up in the
  // log.
  EXPECT_TRUE(reviewer_->contractChecks(activities, {own}, true).empty());
  EXPECT_TRUE(asked().empty());

  // A stable receipt from a stranger is asked about.
  contracts_.insert(hexAddress(12));
  // The counterpart to the silence above: with the same own address passed in, a stablecoin
  // receipt from an unknown sender does get through the filters.
  EXPECT_EQ(reviewer_->contractChecks({receipt(usdc, hexAddress(12), 9)}, {own}, true),
            (std::set<std::string>{hexAddress(12)}));
  EXPECT_EQ(asked(), (std::vector<std::string>{hexAddress(12)}));
}

// Separates three outcomes: no answer, an answer of "no code", and a contract. The times 3, 2 and
// 1 fix the order of asking as silent, wallet, router.
TEST_F(ReviewerContracts, UnansweredAskedAgainFalseRememberedAndAskFlagOff) {
  const std::string silent = hexAddress(1);
  const std::string wallet = hexAddress(2);
  const std::string router = hexAddress(3);
  unanswered_.insert(silent);
  contracts_.insert(router);
  const std::vector<TxActivity> activities = {receipt(eth_, silent, 3), receipt(eth_, wallet, 2),
                                              receipt(eth_, router, 1)};

  EXPECT_EQ(reviewer_->contractChecks(activities, {}, true), (std::set<std::string>{router}));
  EXPECT_EQ(asked(), (std::vector<std::string>{silent, wallet, router}));
  // The silent sender must be absent, not stored as false. A stored false would count as an
  // answer, and the sender would not be asked about again.
  EXPECT_EQ(reviewer_->contractsNow(), (std::map<std::string, bool>{{wallet, false}, {router, true}}));

  // The flag off: what was learnt, nothing asked.
  EXPECT_EQ(reviewer_->contractChecks(activities, {}, false), (std::set<std::string>{router}));
  EXPECT_TRUE(asked().empty());

  // Only the sender that got no answer is asked again.
  unanswered_.clear();
  // The silent address now answers "0x", so it turns out to be a wallet and the set of contracts
  // stays the same.
  EXPECT_EQ(reviewer_->contractChecks(activities, {}, true), (std::set<std::string>{router}));
  EXPECT_EQ(asked(), (std::vector<std::string>{silent}));
}

TEST_F(ReviewerContracts, ForgetEmptiesWhatWasLearntButKeepsSupplyMissesAndPopulation) {
  const std::string router = hexAddress(3);
  contracts_.insert(router);
  const AssetID missed = AssetID::token(base_, hexAddress(0x51));
  reviewer_->noteSupplyMisses({missed});
  // No file is created at this path; the test only reads the stored value back.
  reviewer_->compare(std::filesystem::path("/tmp/population.qpop"));
  EXPECT_EQ(reviewer_->contractChecks({receipt(eth_, router, 1)}, {}, true), (std::set<std::string>{router}));
  // Throws away the log so far, so that the check after forget() sees only new questions.
  asked();

  reviewer_->forget();
  EXPECT_TRUE(reviewer_->contractsNow().empty());
  EXPECT_EQ(reviewer_->supplyMissesNow(), (std::set<AssetID>{missed}));
  EXPECT_EQ(reviewer_->populationFileNow(), std::filesystem::path("/tmp/population.qpop"));
  // The same receipt has to cause a fresh question, which proves the earlier answer is really
  // gone.
  EXPECT_EQ(reviewer_->contractChecks({receipt(eth_, router, 1)}, {}, true), (std::set<std::string>{router}));
  EXPECT_EQ(asked(), (std::vector<std::string>{router}));

  reviewer_->compare(std::nullopt);
  EXPECT_EQ(reviewer_->populationFileNow(), std::nullopt);
}

// ---- Controls -----------------------------------------------------------------------

TEST(ReviewerControls, StoredControlsOnlyForAnsweredAsks) {
  const auto answered = reporttest::trade("TokA", 1'700'000'000, 1'700'003'600);
  const auto unanswered = reporttest::trade("TokB", 1'700'000'000, 1'700'090'000);
  auto open = reporttest::trade("TokC", 1'700'000'000, 1'700'003'600);
  open.closedAt.reset();
  const auto key = Controls::ask(answered)->key();
  ASSERT_TRUE(Controls::ask(unanswered));
  ASSERT_FALSE(Controls::ask(open));

  test::TempDir folder;
  ControlBook::Stored stored;
  stored.controls[key] = {Controls::Control{"T", 1.5, 2.0}};
  // Must be on disk before ReviewerParts is built, because the control book reads the file then.
  writeFile(folder / "controls-v1.json", nlohmann::json(stored).dump());
  ReviewerParts parts(std::nullopt, std::nullopt, folder / "controls-v1.json");
  const auto reviewer = parts.make();

  // With nothing to find, the result is still a valid pointer to an empty table, so callers can
  // use it without a null check.
  EXPECT_TRUE(reviewer->storedControls({open})->empty());
  EXPECT_TRUE(reviewer->storedControls({})->empty());
  const auto found = reviewer->storedControls({open, unanswered, answered});
  ASSERT_EQ(found->size(), 1U);
  const auto at = found->find(key);
  ASSERT_TRUE(at);
  Controls::Room room;
  const auto read = found->read(*at, room);
  ASSERT_EQ(read.size(), 1U);
  EXPECT_EQ(read[0].token, "T");
  EXPECT_EQ(read[0].exitPrice, 2.0);
  EXPECT_FALSE(found->find(Controls::ask(unanswered)->key()));
  // Stored controls come from the book alone; looking them up must not start a query.
  EXPECT_TRUE(parts.server.requests().empty());
}

// Goes through three reasons to return 0: no query named ev_controls, one whose id is 0, and
// sources that stand for the sample. The request check at the end covers all three calls.
TEST(ReviewerControls, PullWithoutQueryOrForTheSampleReadsNothing) {
  const std::vector<RoundTrip> trips = {reporttest::trade("TokA", 1'700'000'000, 1'700'003'600)};
  test::TempDir bundle;
  ReviewerParts parts;
  // Has to be set before make(), which passes the settings to the Reviewer's constructor.
  parts.settings.bundle = bundle.path();
  writeFile(bundle / "queries.json", R"({"queries":[{"name":"other","id":7}]})");
  EXPECT_EQ(parts.make()->pullControls(trips, "DUNEKEY", 3, nullptr), 0);
  writeFile(bundle / "queries.json", R"({"queries":[{"name":"ev_controls","id":0}]})");
  EXPECT_EQ(parts.make()->pullControls(trips, "DUNEKEY", 3, nullptr), 0);

  // The query is valid from here on, so the sample source is the only thing left that can stop the
  // pull.
  writeFile(bundle / "queries.json", R"({"queries":[{"name":"ev_controls","id":4242}]})");
  // Works on a copy, so setting standIn leaves the shared sources in parts unchanged.
  auto sample = std::make_shared<DataSources>(*parts.sources);
  sample->standIn = std::make_shared<SampleSource>(Sample{});
  EXPECT_EQ(parts.make(nullptr, sample)->pullControls(trips, "DUNEKEY", 3, nullptr), 0);
  EXPECT_TRUE(parts.server.requests().empty());
}

TEST(ReviewerControls, PullRunsTheStoredQuery) {
  const auto trip = reporttest::trade("TokA", 1'700'000'000, 1'700'003'600);
  test::TempDir bundle;
  writeFile(bundle / "queries.json", R"({"queries":[{"name":"ev_controls","id":4242}]})");
  ReviewerParts parts;
  parts.settings.bundle = bundle.path();
  // The run takes two requests: execute returns an execution id, and the results are then read
  // under that id. The canned result is already finished, so no further polling is needed.
  parts.server.reply("/dune/query/4242/execute", FixtureReply::json(R"({"execution_id":"01EXEC","state":"QUERY_STATE_PENDING"})"));
  parts.server.reply("/dune/execution/01EXEC/results", FixtureReply::json(R"({"is_execution_finished":true,"state":"QUERY_STATE_COMPLETED","result":{"rows":[],"metadata":{}}})"));
  const auto reviewer = parts.make();
  // The return value is left unchecked because the result has no rows; what counts is that the
  // query ran once and carried the key.
  reviewer->pullControls({trip}, "DUNEKEY", 1, nullptr);
  const auto executed = parts.server.requests("/dune/query/4242/execute");
  ASSERT_EQ(executed.size(), 1U);
  EXPECT_EQ(executed[0].headers.at("x-dune-api-key"), "DUNEKEY");
}

// ---- Links and resolving ------------------------------------------------------------

TEST(ReviewerLinks, CountsTheCreatorsLinksOnSolanaOnly) {
  const std::string mint = "7EcDhSYGxXyscszYEp35KHN8vvw3svAuLKTzXwCFLtV";
  test::TempDir folder;
  SellerBook::Saved saved;
  // Lays out the chain the count follows: the mint leads to its creator, and the creator to the
  // wallet that funded it.
  saved.creators = {{mint, "DevWallet111111111111111111111111111111111"}};
  saved.funders = {{"DevWallet111111111111111111111111111111111", "Funder11111111111111111111111111111111111"}};
  writeFile(folder / "sellers-v1.json", nlohmann::json(saved).dump());
  ReviewerParts parts(std::nullopt, folder / "sellers-v1.json");
  const auto reviewer = parts.make();

  KnownSellers::Live known;
  known.salt = "salt";
  // Counts are stored under a salted digest and not the plain address. The salt used here must
  // equal known.salt, or the lookup would miss and the 3 would not be found.
  known.counts[KnownSellers::Live::digest("Funder11111111111111111111111111111111111", "salt")] = 3;
  const AssetID token{Network::solana(), mint};
  EXPECT_EQ(reviewer->links(token, known), 3);
  // Without the known sellers the answer is "unknown" and not zero. The Base token below gives the
  // same, even with the counts present.
  EXPECT_EQ(reviewer->links(token, std::nullopt), std::nullopt);
  EXPECT_EQ(reviewer->links(AssetID::token(Network::base(), hexAddress(1)), known), std::nullopt);
  // Creator and funder were both in the saved file, so nothing had to be fetched.
  EXPECT_TRUE(parts.server.requests().empty());
}

TEST(ReviewerLinks, ResolvesTokenAndPoolLinks) {
  ReviewerParts parts;
  const std::string pool = hexAddress(0x9001);
  const std::string token = hexAddress(0x7777);
  // The pool address is in the path, and the base token's address in the reply is the one
  // resolve() must return.
  parts.server.reply("/latest/dex/pairs/base/" + pool,
                     FixtureReply::json(R"({"pairs":[{"pairAddress":")" + pool + R"(","baseToken":{"address":")" + token +
                                        R"(","symbol":"TKN"}}]})"));
  const auto reviewer = parts.make();
  const AssetID asset = AssetID::token(Network::base(), hexAddress(5));
  // A token link already names its asset, so it must come back unchanged and without a request.
  EXPECT_EQ(reviewer->resolve(TokenLink::token(asset)), asset);
  EXPECT_TRUE(parts.server.requests().empty());
  EXPECT_EQ(reviewer->resolve(TokenLink::pool(Network::base(), pool)), AssetID::token(Network::base(), token));
  // The server has no reply set up for this pool, and the failed lookup must give an empty result
  // instead of an exception.
  EXPECT_EQ(reviewer->resolve(TokenLink::pool(Network::base(), hexAddress(0x9002))), std::nullopt);
}

}  // namespace
}  // namespace qx
