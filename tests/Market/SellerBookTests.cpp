#include <fstream>
#include <memory>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Foundation/ReadStop.h"
#include "Market/PlaceInLine.h"
#include "Market/SellerBook.h"
#include "Pools/PoolTestData.h"
#include "Solana/SolanaSource.h"
#include "support/FakeSolanaNode.h"
#include "support/Fakes.h"

namespace qx {
namespace {
namespace seller_book_tests {  // the file's own names, apart from its folder's in the unity build

using nlohmann::json;
using test::FakeSolanaNode;
using test::FixtureReply;

json readFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  return json::parse(in);
}

void writeFile(const std::filesystem::path& path, const json& value) { std::ofstream(path) << value.dump(); }

/// A system transfer of `sol` SOL as the node writes it in parsed form.
json transfer(const std::string& from, const std::string& to, double sol, std::string type = "transfer") {
  return json{{"program", "system"},
              {"programId", "11111111111111111111111111111111"},
              {"parsed", {{"type", type}, {"info", {{"source", from}, {"destination", to}, {"lamports", sol * 1e9}}}}}};
}

/// A parsed transaction holding these outer and inner instructions.
json transactionWith(std::vector<json> outer, std::vector<json> inner = {}) {
  return json{{"transaction", {{"message", {{"instructions", outer}}}}},
              {"meta", {{"err", nullptr}, {"innerInstructions", json::array({{{"index", 0}, {"instructions", inner}}})}}}};
}

/// A trip bought on the pump.fun curve at `openedAt`, closed a minute later.
RoundTrip curveTrip(const std::string& mint, Date openedAt, Network network = Network::solana(),
                    std::optional<Venue> venue = Venue::pumpCurve) {
  using pooltest::fill;
  return pooltest::trip(network, mint,
                        {fill(Fill::Side::buy, 100, 10, openedAt, "b" + mint, std::nullopt, venue),
                         fill(Fill::Side::sell, 100, 8, openedAt + 60, "s" + mint, std::nullopt, venue)});
}

class SellerBookTest : public ::testing::Test {
 protected:
  std::unique_ptr<FakeSolanaNode> node = std::make_unique<FakeSolanaNode>();
  test::FakeSleeper sleeper;
  SolanaSource solana{node->url(), std::nullopt, HttpClient::make(), sleeper};
  test::TempDir dir;
  test::FakeClock continuous{0};
  std::map<std::string, std::string> curveCreators;  // curve account → creator

  SellerBookTest() {
    // Each mint's curve account names its creator; accounts not listed do not exist.
    node->override("getAccountInfo", [this](const json& params) {
      const auto found = curveCreators.find(params.at(0).get<std::string>());
      if (found == curveCreators.end()) return FixtureReply::json(FakeSolanaNode::resultBody({{"value", nullptr}}));
      std::vector<std::uint8_t> data(81, 0);
      const auto creator = SolanaKey::fromText(found->second);
      std::copy(creator->bytes.begin(), creator->bytes.end(), data.begin() + 49);
      return FixtureReply::json(FakeSolanaNode::resultBody(
          {{"value", {{"owner", std::string(PlaceInLine::pumpProgram)},
                      {"data", json::array({pooltest::base64(data), "base64"})}}}}));
    });
  }

  void createdBy(const std::string& mint, const std::string& creator) { curveCreators[*PlaceInLine::curve(mint)] = creator; }

  /// The creator's history: one signature, whose transaction holds these transfers.
  void fundedBy(const std::string& creator, std::vector<json> outer, std::vector<json> inner = {}) {
    node->setSignatures(creator, {FakeSolanaNode::entry("first-" + creator, 1'600'000'000)});
    node->setTransaction("first-" + creator, transactionWith(std::move(outer), std::move(inner)));
  }
};

TEST_F(SellerBookTest, AFirstFormFileForgetsTokensWithoutACreatorAndIsSavedAsVersionTwo) {
  const auto path = dir / "sellers-v1.json";
  writeFile(path, json{{"creators", {{"MintA", ""}, {"MintB", "Creator"}}}, {"funders", {{"Creator", ""}}}, {"other", 1}});
  SellerBook book(path, continuous);
  EXPECT_EQ(book.saved(), (SellerBook::Saved{{{"MintB", "Creator"}}, {{"Creator", ""}}, 2}));
  book.save();
  EXPECT_EQ(readFile(path), (json{{"creators", {{"MintB", "Creator"}}}, {"funders", {{"Creator", ""}}}, {"version", 2}}));

  // A version of the current form, or another number, is taken as it is.
  writeFile(path, json{{"creators", {{"MintA", ""}}}, {"funders", json::object()}, {"version", 3}});
  EXPECT_EQ(SellerBook(path, continuous).saved(), (SellerBook::Saved{{{"MintA", ""}}, {}, 3}));

  // A file lacking either map, or holding a creator that is no text, starts the book empty.
  for (const json& broken : {json{{"creators", json::object()}}, json{{"funders", json::object()}},
                             json{{"creators", {{"M", 5}}}, {"funders", json::object()}}, json::array()}) {
    writeFile(path, broken);
    EXPECT_EQ(SellerBook(path, continuous).saved(), SellerBook::Saved{}) << broken.dump();
  }
}

TEST_F(SellerBookTest, ConsidersTheThreeHundredNewestPumpTokensOnce) {
  // 300 curve tokens (the first the oldest), a second trip on the newest of them, the
  // newest token of all bought in the PumpSwap pool, and trips that are never considered:
  // another Solana venue and an EVM buy.
  std::vector<RoundTrip> trips;
  for (int i = 0; i < 300; ++i) trips.push_back(curveTrip("Mint" + std::to_string(i), 1'000'000 + i));
  trips.push_back(curveTrip("Mint299", 500));
  trips.push_back(curveTrip("PoolMint", 2'000'000, Network::solana(), Venue::pumpSwap));
  trips.push_back(curveTrip("RaydiumMint", 2'000'001, Network::solana(), Venue::raydiumAMM));
  trips.push_back(curveTrip("0x00000000000000000000000000000000000000cc", 2'000'002, Network::base(), std::nullopt));

  // A zero budget reads nothing and counts the 300 newest distinct tokens as pending.
  PlaceInLine lines(std::nullopt);
  SellerBook book(std::nullopt, continuous);
  const auto untouched = book.load(trips, solana, lines, 0);
  EXPECT_EQ(untouched.pending, 300);
  EXPECT_TRUE(untouched.creators.empty());
  EXPECT_TRUE(node->calls("getAccountInfo").empty());

  // With every considered token answered, the oldest of the 301 is never read nor pending.
  const auto path = dir / "sellers-v1.json";
  json creators = json::object();
  for (std::size_t i = 1; i < 300; ++i) creators[trips[i].asset.address] = "";
  creators["PoolMint"] = "";
  writeFile(path, json{{"creators", creators}, {"funders", json::object()}, {"version", 2}});
  SellerBook answered(path, continuous);
  const auto loaded = answered.load(trips, solana, lines, SellerBook::budget);
  EXPECT_EQ(loaded.pending, 0);
  EXPECT_FALSE(loaded.creators.contains(trips[0].asset.address));
  EXPECT_TRUE(node->calls("getAccountInfo").empty());
  EXPECT_EQ(readFile(path)["creators"].size(), 300u) << "nothing stored, nothing written";
}

TEST_F(SellerBookTest, LoadReadsCreatorsAndFundersAndKeepsEmptyAnswersForGood) {
  const std::string withCreator = pooltest::key(1), withoutCreator = pooltest::key(2);
  const std::string creator = pooltest::key(10), small = pooltest::key(11);
  // Two senders of 1.5 SOL each, one of them through an inner instruction: the address
  // that sorts first wins; a smaller sender and a transfer to someone else do not.
  const std::string first = std::min(pooltest::key(12), pooltest::key(13));
  const std::string second = std::max(pooltest::key(12), pooltest::key(13));
  createdBy(withCreator, creator);
  fundedBy(creator, {transfer(second, creator, 1.5), transfer(small, creator, 0.5), transfer(first, small, 9)},
           {transfer(first, creator, 1.5, "transferWithSeed")});

  const auto path = dir / "sellers-v1.json";
  PlaceInLine lines(std::nullopt);
  SellerBook book(path, continuous);
  const std::vector<RoundTrip> trips{curveTrip(withCreator, 2000), curveTrip(withoutCreator, 1000)};
  const auto loaded = book.load(trips, solana, lines, SellerBook::budget);
  EXPECT_EQ(loaded, (SellerBook::Loaded{{{withCreator, creator}, {withoutCreator, ""}}, {{creator, first}}, 0}));
  EXPECT_EQ(readFile(path), (json{{"creators", {{withCreator, creator}, {withoutCreator, ""}}}, {"funders", {{creator, first}}}, {"version", 2}}));

  // Answered tokens, the empty ones included, cost no read in later runs.
  const auto asked = node->calls("getAccountInfo").size() + node->calls("getSignaturesForAddress").size();
  EXPECT_EQ(SellerBook(path, continuous).load(trips, solana, lines, SellerBook::budget).pending, 0);
  EXPECT_EQ(node->calls("getAccountInfo").size() + node->calls("getSignaturesForAddress").size(), asked);
}

TEST_F(SellerBookTest, AFailedReadEndsTheLoadAndWhatWasStoredIsSaved) {
  const std::string mintA = pooltest::key(1), mintB = pooltest::key(2), mintC = pooltest::key(3);
  const std::string creatorA = pooltest::key(10), creatorC = pooltest::key(30);
  createdBy(mintA, creatorA);
  createdBy(mintC, creatorC);
  fundedBy(creatorC, {transfer(pooltest::key(31), creatorC, 1)});
  node->failNext("getAccountInfo", FixtureReply::json(FakeSolanaNode::errorBody(-32000, "node trouble")), 1);

  const auto path = dir / "sellers-v1.json";
  PlaceInLine lines(std::nullopt);
  SellerBook book(path, continuous);
  // Newest first: B fails before anything is stored, then nothing else is read.
  const std::vector<RoundTrip> trips{curveTrip(mintA, 1000), curveTrip(mintB, 3000), curveTrip(mintC, 2000)};
  const auto failed = book.load(trips, solana, lines, SellerBook::budget);
  EXPECT_EQ(failed.pending, 3);
  EXPECT_FALSE(std::filesystem::exists(path)) << "nothing stored, nothing written";

  // The next run finds no creator for B; C's funder read fails, which ends it again.
  node->failNext("getTransaction", FixtureReply::json(FakeSolanaNode::errorBody(-32000, "node trouble")), 1);
  const auto partly = book.load(trips, solana, lines, SellerBook::budget);
  // C stays pending for its funder, and A was never reached.
  EXPECT_EQ(partly.creators, (std::map<std::string, std::string>{{mintB, ""}, {mintC, creatorC}}));
  EXPECT_EQ(partly.pending, 2);
  EXPECT_EQ(readFile(path)["creators"].size(), 2u);
}

TEST_F(SellerBookTest, ADeadlineThatPassesDuringACreatorReadStillLetsItsFunderReadRun) {
  const std::string mintA = pooltest::key(1), mintB = pooltest::key(2);
  const std::string creatorA = pooltest::key(10), funderA = pooltest::key(11);
  createdBy(mintA, creatorA);
  createdBy(mintB, pooltest::key(20));
  fundedBy(creatorA, {transfer(funderA, creatorA, 2)});
  auto answer = [this](const json& params) {
    continuous.advance(60);  // the read takes longer than the whole budget
    const auto found = curveCreators.find(params.at(0).get<std::string>());
    std::vector<std::uint8_t> data(81, 0);
    const auto creator = SolanaKey::fromText(found->second);
    std::copy(creator->bytes.begin(), creator->bytes.end(), data.begin() + 49);
    return FixtureReply::json(FakeSolanaNode::resultBody(
        {{"value", {{"owner", std::string(PlaceInLine::pumpProgram)}, {"data", json::array({pooltest::base64(data), "base64"})}}}}));
  };
  node->override("getAccountInfo", answer);

  PlaceInLine lines(std::nullopt);
  SellerBook book(std::nullopt, continuous);
  const auto loaded = book.load({curveTrip(mintA, 2000), curveTrip(mintB, 1000)}, solana, lines, 30);
  EXPECT_EQ(loaded.creators, (std::map<std::string, std::string>{{mintA, creatorA}}));
  EXPECT_EQ(loaded.funders, (std::map<std::string, std::string>{{creatorA, funderA}}));
  EXPECT_EQ(loaded.pending, 1);

  // A set stop flag reads nothing.
  const auto stop = ReadStop::make();
  stop->stop();
  continuous.set(0);
  EXPECT_EQ(book.load({curveTrip(mintB, 1000)}, solana, lines, 30, stop.get()).pending, 1);
  EXPECT_EQ(node->calls("getAccountInfo").size(), 1u);
}

TEST_F(SellerBookTest, TheFunderIsNoExchangeAndLiesWithinFivePagesOfHistory) {
  const std::string creator = pooltest::key(10), wallet = pooltest::key(11);
  const std::string exchange = "9WzDXwBbmkg8ZTbNMqUxvQRAyrZzDsGYdLVL9zYtAWWM";
  // An exchange's hot wallet as the largest sender gives no funder, even beside a smaller one.
  fundedBy(creator, {transfer(exchange, creator, 5), transfer(wallet, creator, 1)});
  EXPECT_EQ(SellerBook::funder(creator, solana), "");

  // The oldest transaction is the last of the last page, reached with "before" cursors.
  std::vector<json> history;
  for (int i = 0; i < 5000; ++i) history.push_back(FakeSolanaNode::entry("h" + std::to_string(i), 1'600'000'000 - i));
  node->setSignatures(creator, {history.begin(), history.begin() + 4500});
  node->setTransaction("h4499", transactionWith({transfer(wallet, creator, 1)}));
  const auto before = node->calls("getSignaturesForAddress").size();
  EXPECT_EQ(SellerBook::funder(creator, solana), wallet);
  const auto pages = node->calls("getSignaturesForAddress");
  ASSERT_EQ(pages.size(), before + 5);
  EXPECT_FALSE(pages[before].at(1).contains("before"));
  EXPECT_EQ(pages[before + 4].at(1).at("before"), "h3999");

  // Five full pages: the start is out of reach. No history, or no transaction: none.
  node->setSignatures(creator, history);
  EXPECT_EQ(SellerBook::funder(creator, solana), "");
  EXPECT_EQ(SellerBook::funder(pooltest::key(50), solana), "");
  node->setSignatures(creator, {FakeSolanaNode::entry("gone", 1)});
  EXPECT_EQ(SellerBook::funder(creator, solana), "");
}

TEST_F(SellerBookTest, OneTokensCreatorAndFunderAreReadWhenMissing) {
  const std::string mint = pooltest::key(1), creator = pooltest::key(10), funder = pooltest::key(11);
  const auto path = dir / "sellers-v1.json";
  PlaceInLine lines(std::nullopt);
  SellerBook book(path, continuous);

  // No creator: (none, none), and no entry is left behind.
  EXPECT_EQ(book.creatorAndFunder(mint, solana, lines), SellerBook::Links{});
  EXPECT_TRUE(book.saved().creators.empty());

  // A funder read that fails answers without a funder and stores nothing for it.
  createdBy(mint, creator);
  node->failNext("getSignaturesForAddress", FixtureReply::json(FakeSolanaNode::errorBody(-32000, "node trouble")));
  EXPECT_EQ(book.creatorAndFunder(mint, solana, lines), (SellerBook::Links{creator, std::nullopt}));
  EXPECT_EQ(book.saved().funders, (std::map<std::string, std::string>{}));
  EXPECT_FALSE(std::filesystem::exists(path));

  // Then both, saved at once.
  fundedBy(creator, {transfer(funder, creator, 1)});
  EXPECT_EQ(book.creatorAndFunder(mint, solana, lines), (SellerBook::Links{creator, funder}));
  EXPECT_EQ(readFile(path), (json{{"creators", {{mint, creator}}}, {"funders", {{creator, funder}}}, {"version", 2}}));
}

}  // namespace seller_book_tests
}  // namespace
}  // namespace qx
