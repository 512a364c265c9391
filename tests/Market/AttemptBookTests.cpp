/*
 * Checks how AttemptBook turns failed Solana buys into tries and keeps a record of them per
 * wallet. The first test hands transactions straight to makeTry; most of the others run load
 * against a fake node, a temporary folder and a hand-moved clock. A load lists signatures, picks
 * the failed ones, reads their transactions and writes what it learned to the wallet's JSON file.
 * The tests then compare three views: the result of load, the record in memory and the requests
 * the node saw. Several open a second book over the same folder, which stands for a restart or for
 * another book at work on the same file.
 */
#include "Market/AttemptBook.h"

#include <algorithm>
#include <fstream>
#include <memory>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Foundation/ReadStop.h"
#include "Ledger/SolanaIntent.h"
#include "Pools/PoolTestData.h"
#include "Records/RoundTrip.h"
#include "Solana/FeeAccounts.h"
#include "Solana/SolanaSource.h"
#include "support/FakeSolanaNode.h"
#include "support/Fakes.h"

namespace qx {
namespace {

using nlohmann::json;
using pooltest::fill;
using pooltest::key;
using test::FakeSolanaNode;

const std::string kWallet = key(10);
const std::string kOtherWallet = key(11);
const std::string kMint = key(12);
// The tip test needs makeTry to count a payment to either of these two addresses as a tip, while
// one to a made-up key such as key(30) must count as nothing.
const std::string kJito = "96gYZGLnJYVFmbjzopPSU6QiEV5fGqZNyN9nmNhvrZU5";
const std::string kJito2 = "HFqU5x63VTqvQss8hp11i4wVV8bD44PvwucfZ2bU7gRe";
constexpr Date kT = 1'700'000'000;

// The data of a curve buy instruction: its discriminator, the tokens and the most lamports.
std::string curveBuyData(std::uint64_t tokens, std::uint64_t lamports) {
  // Eight bytes of discriminator come first, then two 64-bit numbers at offsets 8 and 16, which
  // makes 24 bytes. The result is base58 text, the form in which a transaction's JSON carries
  // instruction data.
  std::vector<std::uint8_t> bytes{0x66, 0x06, 0x3d, 0x12, 0x01, 0xda, 0xeb, 0xea};
  bytes.resize(24);
  pooltest::putU64(bytes, 8, tokens);
  pooltest::putU64(bytes, 16, lamports);
  return SolanaKey::base58Encode(bytes);
}

// Builds the parsed form of a system transfer, with source, destination and lamports under "info".
// The amounts used here are whole lamports, so 1'000'000 stands for 0.001 SOL.
json transfer(const std::string& from, const std::string& to, json lamports) {
  return json{{"program", "system"},
              {"programId", "11111111111111111111111111111111"},
              {"parsed", {{"type", "transfer"}, {"info", {{"source", from}, {"destination", to}, {"lamports", lamports}}}}}};
}

// A curve buy paid for by `payer` that failed on its price limit.
json failedBuy(const std::string& payer, Date time, std::int64_t feeLamports = 5000, int signatures = 1) {
  // The number of signatures matters because the network's base fee is 5,000 lamports for each of
  // them; what the fee holds beyond that is the priority part.
  json sigs = json::array();
  for (int i = 0; i < signatures; ++i) sigs.push_back("s" + std::to_string(i));
  const json buy{{"programId", std::string(SolanaIntent::curveProgram)},
                 {"accounts", json::array({key(20), key(21), kMint, key(22)})},
                 {"data", curveBuyData(1'000'000, 2'000'000'000)}};
  // The error names instruction 0, and the buy is the first instruction of the message. A test
  // that adds instructions has to append them, or the index would point at something other than
  // the buy.
  return json{{"slot", 250'000'000},
              {"blockTime", time},
              {"meta", {{"err", {{"InstructionError", json::array({0, {{"Custom", 6002}}})}}},
                        {"fee", feeLamports},
                        {"innerInstructions", json::array()},
                        {"preTokenBalances", json::array()},
                        {"postTokenBalances", json::array()}}},
              {"transaction",
               {{"signatures", sigs},
                {"message", {{"accountKeys", json::array({{{"pubkey", payer}, {"signer", true}}})},
                             {"instructions", json::array({buy})}}}}}};
}

TEST(AttemptBookTry, ReadsFeesPriorityTipsAndTheSlippageFailureOfAFailedBuy) {
  // 15,000 lamports with two signatures: 2 × 5,000 is the base fee, so 5,000 lamports or 0.000005
  // SOL are left as priority, and the whole fee is 0.000015 SOL.
  json tx = failedBuy(kWallet, kT, 15'000, 2);
  tx["transaction"]["message"]["instructions"].push_back(transfer(kWallet, kJito, 1'000'000));
  // The wallet pays this one to an address that is no tip account, and the next one goes to a tip
  // account from someone else. Both source and destination must fit, so neither adds to the tip.
  tx["transaction"]["message"]["instructions"].push_back(transfer(kWallet, key(30), 7'000'000));
  tx["transaction"]["message"]["instructions"].push_back(transfer(key(31), kJito, 9'000'000));
  // An inner instruction, listed under "meta" and not in the message. With the first transfer it
  // makes 2,000,000 lamports, the 0.002 SOL expected below; a reader that looked only at the
  // message would find half.
  tx["meta"]["innerInstructions"] = json::array({{{"index", 0}, {"instructions", json::array({transfer(kWallet, kJito2, 1'000'000)})}}});
  const auto made = AttemptBook::makeTry(tx, "sigA", kWallet);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->network, Network::solana());
  EXPECT_EQ(made->txID, "sigA");
  EXPECT_EQ(made->at, kT);
  EXPECT_EQ(made->wallet, kWallet);
  EXPECT_DOUBLE_EQ(made->fee, 0.000015);
  EXPECT_DOUBLE_EQ(*made->priority, 0.000005);
  // Two tip transfers from the wallet, one of them inner; other transfers add nothing.
  EXPECT_DOUBLE_EQ(*made->tip, 0.002);
  EXPECT_EQ(made->onSlippage, true);
  EXPECT_EQ(made->intent.side, OrderIntent::Side::buy);
  EXPECT_EQ(made->intent.token, kMint);
  EXPECT_EQ(made->asset(), AssetID::token(Network::solana(), kMint));

  // A fee of 4,000 lamports is below the base fee of one signature, so the difference would be
  // −1,000. The priority stops at zero instead, and a transaction without a tip transfer has no
  // tip rather than a tip of zero.
  const auto cheap = AttemptBook::makeTry(failedBuy(kWallet, kT, 4000, 1), "sigB", kWallet);
  ASSERT_TRUE(cheap);
  EXPECT_EQ(cheap->priority, 0.0);
  EXPECT_EQ(cheap->tip, std::nullopt);

  struct Case {
    const char* name;
    json transaction;
  };
  // The refused transactions start from the buy that is accepted above and differ in one respect
  // each, so a refusal can be put down to that respect. The bare array is the exception: it tests
  // the outermost shape.
  json succeeded = failedBuy(kWallet, kT);
  succeeded["meta"]["err"] = nullptr;
  json noTime = failedBuy(kWallet, kT);
  noTime["blockTime"] = nullptr;
  json noKeys = failedBuy(kWallet, kT);
  noKeys["transaction"]["message"]["accountKeys"] = json::object();
  json noMeta = failedBuy(kWallet, kT);
  noMeta.erase("meta");
  const Case refused[] = {{"did not fail", succeeded},
                          {"another payer", failedBuy(kOtherWallet, kT)},
                          {"no block time", noTime},
                          {"keys not a list", noKeys},
                          {"no meta", noMeta},
                          {"not an object", json::array()}};
  // Malformed JSON has to give an empty result, not an exception, since the test has no guard
  // around the call.
  for (const auto& c : refused) EXPECT_EQ(AttemptBook::makeTry(c.transaction, "s", kWallet), std::nullopt) << c.name;
}

class AttemptBookTest : public ::testing::Test {
 protected:
  std::unique_ptr<FakeSolanaNode> node = std::make_unique<FakeSolanaNode>();
  // Members are built in the order they are declared. The clock must come before the sleeper that
  // keeps its address, and the node before the source that asks for its URL.
  test::FakeClock continuous{0};
  test::FakeSleeper sleeper{&continuous};  // every request moves the budget clock 0.05 s
  test::TempDir folder;
  SolanaSource solana{node->url(), std::nullopt, HttpClient::make(), sleeper};

  // `count` signatures named prefix0, prefix1, …, newest first, one second apart from
  // `newest` backwards; those in `failed` failed.
  static std::vector<json> listing(const std::string& prefix, int count, Date newest, const std::set<int>& failed = {}) {
    std::vector<json> out;
    // The index serves as name, age and key into `failed` at once: listing("g", 1500, kT, {10})
    // gives "g10" at kT − 10, marked failed.
    for (int i = 0; i < count; ++i) out.push_back(FakeSolanaNode::entry(prefix + std::to_string(i), newest - i, failed.contains(i)));
    return out;
  }

  // The signature is the first parameter of a getTransaction request, so this gives the signatures
  // in the order the book asked for them.
  std::vector<std::string> readOrder() const {
    std::vector<std::string> out;
    for (const auto& params : node->calls("getTransaction")) out.push_back(params[0].get<std::string>());
    return out;
  }

  // Parses the file directly instead of through a book, so that a test sees the stored form, with
  // its own key names and date base.
  json file(const std::string& wallet) const {
    std::ifstream in(folder / (wallet + ".json"));
    return json::parse(in);
  }
};

TEST_F(AttemptBookTest, WritesItsRecordWithDatesSince2001AndReadsItBackWithoutTheNetwork) {
  // The oldest transaction came at 2024-01-01 00:00:00 UTC.
  const Date newest = 1'704'067'200 + 100;
  // The list holds w0, w1 and w2, one second apart, and then "old", 100 seconds before w0. Only w1
  // failed, so it is the one transaction that is read.
  auto list = listing("w", 3, newest, {1});
  list.push_back(FakeSolanaNode::entry("old", 1'704'067'200));
  node->setSignatures(kWallet, list);
  node->setTransaction("w1", failedBuy(kWallet, newest - 1));

  AttemptBook book(folder.path(), continuous);
  const auto found = book.load({kWallet}, {}, solana, 60);
  ASSERT_EQ(found.tries.size(), 1u);
  EXPECT_EQ(found.tries[0]->txID, "w1");
  // Handed over as the book holds it, not copied.
  EXPECT_TRUE(found.tries[0].sharesWith(book.books().at(kWallet).tries.at("w1")));
  EXPECT_EQ(found.pending, 0);
  // The first read reached the wallet's first transaction.
  EXPECT_EQ(found.coveredSince.at(kWallet), AttemptBook::distantPast);

  const json saved = file(kWallet);
  // Dates are stored as seconds since 2001-01-01: 1,704,067,200 − 978,307,200 = 725,760,000. The
  // value is that of "old", the oldest signature listed.
  EXPECT_EQ(saved["since"], 725'760'000);
  EXPECT_EQ(saved["newest"], "w0");
  EXPECT_EQ(saved["reachedStart"], true);
  EXPECT_EQ(saved["failed"]["w1"], newest - 1 - kReferenceDateOffset);
  EXPECT_EQ(saved["tries"]["w1"]["at"], newest - 1 - kReferenceDateOffset);
  EXPECT_EQ(saved["unread"], json::array());
  EXPECT_FALSE(saved.contains("gap"));

  const auto calls = node->server().requests().size();
  AttemptBook again(folder.path(), continuous);
  // With a budget of zero seconds the answer can come only from the file. The request count taken
  // before must still hold afterwards, and tries, coverage and pending count must match the first
  // load.
  const auto cached = again.load({kWallet}, {}, solana, 0);
  EXPECT_EQ(cached.tries, found.tries);
  EXPECT_EQ(cached.coveredSince, found.coveredSince);
  EXPECT_EQ(cached.pending, found.pending);
  EXPECT_EQ(node->server().requests().size(), calls);
  EXPECT_EQ(again.books().at(kWallet), book.books().at(kWallet));

  // A set stop flag reads nothing either, and a file that does not decode counts as none.
  const auto stop = ReadStop::make();
  stop->stop();
  // This text is valid JSON, so it gets past the parser and fails only when it is turned into a
  // record. Its "reachedStart" must not slip through: the wallet would then count as fully covered
  // although nothing was read.
  std::ofstream(folder / (kOtherWallet + ".json")) << R"({"reachedStart":true,"failed":{},"tries":{}})";
  AttemptBook stopped(folder.path(), continuous);
  const auto none = stopped.load({kOtherWallet, kWallet}, {}, solana, 60, stop.get());
  // The stop flag was set before the load, so even 60 seconds of budget lead to no request. The
  // other wallet's stored try is still returned, because it comes from disk.
  EXPECT_EQ(node->server().requests().size(), calls);
  EXPECT_EQ(none.tries, found.tries);
  EXPECT_EQ(stopped.books().at(kOtherWallet), AttemptBook::Saved{});
  EXPECT_FALSE(none.coveredSince.contains(kOtherWallet));
}

TEST_F(AttemptBookTest, AnEmptyWalletReachesItsStartAndWritesNothing) {
  AttemptBook book(folder.path(), continuous);
  const auto none = book.load({}, {}, solana, 60);
  EXPECT_TRUE(none.tries.empty() && none.coveredSince.empty());
  EXPECT_EQ(none.pending, 0);
  EXPECT_EQ(node->count("getSignaturesForAddress"), 0u);

  // The node has no signatures for this wallet. An empty list is a complete answer, so the wallet
  // counts as covered from the beginning, but only in memory: there is nothing worth a file.
  const auto found = book.load({kWallet}, {}, solana, 60);
  EXPECT_EQ(found.coveredSince.at(kWallet), AttemptBook::distantPast);
  EXPECT_TRUE(book.books().at(kWallet).reachedStart);
  EXPECT_FALSE(std::filesystem::exists(folder / (kWallet + ".json")));
  // A wallet text that is no base58 never names a file.
  EXPECT_EQ(book.fileFor("../x"), std::nullopt);
  EXPECT_EQ(book.fileFor(""), std::nullopt);
}

TEST_F(AttemptBookTest, PagesOfAThousandAskForMoreUpToTenPages) {
  // 999 signatures: one page. 1,000: a second, empty page.
  node->setSignatures(kWallet, listing("a", 999, kT));
  node->setSignatures(kOtherWallet, listing("b", 1000, kT));
  AttemptBook book(folder.path(), continuous);
  book.load({kWallet, kOtherWallet}, {}, solana, 60);
  const auto pages = node->calls("getSignaturesForAddress");
  // A page with fewer than 1,000 entries must be the last, while a full one leaves open whether
  // more follow. So 999 signatures take one request and 1,000 take two, the second starting before
  // the last one listed, b999.
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[2][1]["before"], "b999");
  EXPECT_EQ(pages[2][1]["limit"], 1000);

  // A first read of 10,500 signatures stops after ten pages, short of the start.
  const std::string busy = key(40);
  // Ten pages reach from c0 to c9999. Of the three failed ones, index 10,200 lies beyond them,
  // which leaves two in the record and makes kT − 9999 the oldest time seen.
  node->setSignatures(busy, listing("c", 10'500, kT, {5, 9999, 10'200}));
  book.load({busy}, {}, solana, 60);
  const auto record = book.books().at(busy);
  // Three requests from the two wallets above plus ten for this one.
  EXPECT_EQ(node->count("getSignaturesForAddress"), 13u);
  EXPECT_EQ(record.since, kT - 9999);
  EXPECT_FALSE(record.reachedStart);
  EXPECT_EQ(record.newest, "c0");
  EXPECT_EQ(record.failed.size(), 2u);
}

TEST_F(AttemptBookTest, ReadsNearBuySignaturesFirstAndNewestFirstWithinEachGroup) {
  // Buys at T and T + 5000; failed signatures at T − 600 (near), T − 601 (not), T − 300
  // (near), T + 6000 (after the last buy: never near) and T − 5000 (not).
  const std::vector<std::pair<std::string, Date>> failed{{"late", kT + 6000}, {"near300", kT - 300},
                                                        {"near600", kT - 600}, {"far601", kT - 601},
                                                        {"old", kT - 5000}};
  std::vector<json> list;
  for (const auto& [signature, at] : failed) {
    list.push_back(FakeSolanaNode::entry(signature, at, true));
    node->setTransaction(signature, failedBuy(kWallet, at));
  }
  // Without a time the signature can be neither sorted nor set against a buy, so it must stay out
  // of the reading order below.
  list.push_back(FakeSolanaNode::entry("noTime", std::nullopt, true));
  node->setSignatures(kWallet, list);
  const RoundTrip trip = pooltest::trip(Network::solana(), kMint,
                                        {fill(Fill::Side::buy, 1, 1, kT, "b1"), fill(Fill::Side::buy, 1, 1, kT + 5000, "b2"),
                                         fill(Fill::Side::sell, 2, 3, kT + 7000, "s")});

  AttemptBook book(folder.path(), continuous);
  const auto found = book.load({kWallet}, {trip}, solana, 60);
  // "late" is the newest of all and still comes third, because the near group goes first. The 600
  // seconds are inclusive: near600 lies exactly on the limit, and far601 misses it by one second.
  EXPECT_EQ(readOrder(), (std::vector<std::string>{"near300", "near600", "late", "far601", "old"}));
  EXPECT_EQ(found.tries.size(), 5u);
  // A failed signature without a block time is not recorded at all.
  EXPECT_FALSE(book.books().at(kWallet).failed.contains("noTime"));
}

TEST_F(AttemptBookTest, ReadsAtMostThreeHundredPerLoadAndLeavesTheRestPending) {
  // The inner function fills the set with 0 to 301, so that each of the 302 signatures is a failed
  // one waiting to be read.
  node->setSignatures(kWallet, listing("f", 302, kT, [] {
                        std::set<int> all;
                        for (int i = 0; i < 302; ++i) all.insert(i);
                        return all;
                      }()));
  // Not paid by the wallet: read, and marked unread for good.
  node->override("getTransaction", [](const json&) {
    return test::FixtureReply::json(FakeSolanaNode::resultBody(failedBuy(kOtherWallet, kT - 1)));
  });
  AttemptBook book(folder.path(), continuous);
  const auto first = book.load({kWallet}, {}, solana, 60);
  // At 0.05 s a request, 300 reads take about 15 of the 60 seconds. It is therefore the cap that
  // ends this load and not the budget.
  EXPECT_EQ(node->count("getTransaction"), 300u);
  EXPECT_EQ(first.pending, 2);
  EXPECT_TRUE(first.tries.empty());
  // The two left are the oldest; the wallet counts as read from the newer of them.
  EXPECT_EQ(first.coveredSince.at(kWallet), kT - 300);
  const auto second = book.load({kWallet}, {}, solana, 60);
  // Two more requests, not 302 more: a signature marked unread is settled and is not asked for
  // again. Once none is pending, the coverage goes back to the wallet's start.
  EXPECT_EQ(node->count("getTransaction"), 302u);
  EXPECT_EQ(second.pending, 0);
  EXPECT_EQ(book.books().at(kWallet).unread.size(), 302u);
  EXPECT_EQ(second.coveredSince.at(kWallet), AttemptBook::distantPast);
}

TEST_F(AttemptBookTest, TwoBooksOverOneWalletFileKeepEachOthersSignatures) {
  // Both books take their copy while there is no file yet, so neither copy ever holds the other's
  // signatures. Each store has to merge with what the file holds by then; plain overwriting would
  // leave just one side's 20.
  AttemptBook first(folder.path(), continuous), second(folder.path(), continuous);
  AttemptBook::Saved mine = first.saved(kWallet), theirs = second.saved(kWallet);
  for (int i = 0; i < 20; ++i) {
    mine.failed["first-" + std::to_string(i)] = kT + i;
    first.store(mine, kWallet);
    theirs.failed["second-" + std::to_string(i)] = kT + i;
    theirs.unread.insert("second-" + std::to_string(i));
    second.store(theirs, kWallet);
  }
  // A new book has nothing in memory, so it shows what really reached the file: 20 + 20 failed
  // signatures, and the 20 unread ones that only the second book added.
  const auto kept = AttemptBook(folder.path(), continuous).saved(kWallet);
  EXPECT_EQ(kept.failed.size(), 40u);
  EXPECT_EQ(kept.unread.size(), 20u);

  // A record that cannot be read is set aside at the next store, not written over.
  test::writeFileText(folder / (kOtherWallet + ".json"), R"({"failed":)");
  AttemptBook third(folder.path(), continuous);
  AttemptBook::Saved fresh = third.saved(kOtherWallet);
  EXPECT_EQ(fresh, AttemptBook::Saved{});
  fresh.failed["x"] = kT;
  // The store has to move the damaged file away before it writes the new record, so that the old
  // bytes stay available under the longer name.
  third.store(fresh, kOtherWallet);
  EXPECT_EQ(test::fileText(folder / (kOtherWallet + ".json.unreadable")), R"({"failed":)");
  EXPECT_EQ(AttemptBook(folder.path(), continuous).saved(kOtherWallet).failed.size(), 1u);
}

TEST_F(AttemptBookTest, AFailedReadEndsTheWalletAndLeavesItsSignaturePendingAndCoveredFromThere) {
  // The wallet's first read stopped at 08:00 (since); failed signatures at 10:00 and 12:00.
  const Date eight = kT;
  AttemptBook::Saved record;
  // The node's newest signature will be this same "top", so the listing meets its mark at once and
  // the load has only the two stored signatures to read.
  record.newest = "top";
  record.since = eight;
  record.failed = {{"ten", eight + 7200}, {"twelve", eight + 14'400}};
  std::filesystem::create_directories(folder.path());
  AttemptBook seed(folder.path(), continuous);
  seed.store(record, kWallet);
  node->setSignatures(kWallet, {FakeSolanaNode::entry("top", eight + 20'000)});
  node->setTransaction("ten", failedBuy(kWallet, eight + 7200));
  node->setTransaction("twelve", failedBuy(kWallet, eight + 14'400));
  // Only the next getTransaction fails. The newest signature goes first, so the error hits
  // "twelve"; the wallet ends there, and "ten" is not tried although the node could answer. That
  // makes the two pending.
  node->failNext("getTransaction", test::FixtureReply::json(FakeSolanaNode::errorBody(-32000, "node trouble")));
  node->setSignatures(kOtherWallet, {FakeSolanaNode::entry("x", eight, true)});
  node->setTransaction("x", failedBuy(kOtherWallet, eight));

  AttemptBook book(folder.path(), continuous);
  const auto first = book.load({kWallet, kOtherWallet}, {}, solana, 60);
  EXPECT_EQ(first.pending, 2);
  // Coverage starts at the newest signature still pending. Going further back would claim that the
  // time around "twelve" is known when it is not.
  EXPECT_EQ(first.coveredSince.at(kWallet), eight + 14'400);
  // The next wallet is read as usual.
  ASSERT_EQ(first.tries.size(), 1u);
  EXPECT_EQ(first.tries[0]->wallet, kOtherWallet);

  const auto second = book.load({kWallet}, {}, solana, 60);
  EXPECT_EQ(second.pending, 0);
  // With nothing pending the limit is again the record's `since`, not the distant past, because
  // the stored record never reached the wallet's start.
  EXPECT_EQ(second.coveredSince.at(kWallet), eight);
  EXPECT_EQ(second.tries.size(), 2u);
}

TEST_F(AttemptBookTest, ALoadCutOffBeforeTheOldNewestLeavesNoGapUnread) {
  // The first read lists three signatures; the newest, "n0", becomes the mark.
  const std::vector<json> old = listing("n", 3, kT - 10'000);
  node->setSignatures(kWallet, old);
  AttemptBook book(folder.path(), continuous);
  book.load({kWallet}, {}, solana, 60);
  ASSERT_EQ(book.books().at(kWallet).newest, "n0");

  // 1,500 new signatures arrive; failed ones on both pages of them.
  std::vector<json> list = listing("g", 1500, kT, {10, 1200, 1400});
  list.insert(list.end(), old.begin(), old.end());
  node->setSignatures(kWallet, list);
  for (const char* signature : {"g10", "g1200", "g1400"}) {
    // Skipping the letter leaves the index, which is also the age in seconds: "g1200" gives kT −
    // 1200, the time its list entry has.
    node->setTransaction(signature, failedBuy(kWallet, kT - std::stoi(signature + 1)));
  }

  // The budget runs out after the first page: nothing is read and the mark stays.
  const auto cut = book.load({kWallet}, {}, solana, 0.04);
  const auto record = book.books().at(kWallet);
  // If the mark moved to g0 now, the next load would stop there and g1000 to g1499 would be lost.
  // The gap keeps both ends instead: where to go on, and which signature becomes the mark once the
  // stretch is listed.
  EXPECT_EQ(record.newest, "n0");
  ASSERT_TRUE(record.gap);
  EXPECT_EQ(record.gap->before, "g999");
  EXPECT_EQ(record.gap->top, "g0");
  EXPECT_EQ(record.gap->at, kT - 999);
  // Only g10 was on the page that arrived; g1200 and g1400 are not known yet. As g10 is newer than
  // the gap at kT − 999, it is the one that sets the coverage.
  EXPECT_EQ(cut.pending, 1);
  // Nothing older than the unlisted stretch counts as read.
  EXPECT_EQ(cut.coveredSince.at(kWallet), kT - 10);
  EXPECT_EQ(node->count("getTransaction"), 0u);

  // The stretch survives a restart, and the next load pages it first, then reads it all.
  AttemptBook restarted(folder.path(), continuous);
  const auto whole = restarted.load({kWallet}, {}, solana, 60);
  const auto after = restarted.books().at(kWallet);
  EXPECT_EQ(after.newest, "g0");
  EXPECT_FALSE(after.gap);
  EXPECT_EQ(whole.pending, 0);
  EXPECT_EQ(whole.tries.size(), 3u);
  EXPECT_EQ(whole.coveredSince.at(kWallet), AttemptBook::distantPast);
  const auto pages = node->calls("getSignaturesForAddress");
  // The last request but one continues the gap from g999 down to the old mark. The last one starts
  // at the top again, without "before", to catch signatures that came in since.
  EXPECT_EQ(pages[pages.size() - 2][1]["before"], "g999");
  EXPECT_FALSE(pages.back()[1].contains("before"));

  // A later load that meets its mark at once changes nothing and writes nothing.
  const auto written = std::filesystem::last_write_time(folder / (kWallet + ".json"));
  // Moving the file's time back an hour makes a rewrite visible even where the file system's clock
  // is coarse; without this, a write in the same tick would go unnoticed.
  std::filesystem::last_write_time(folder / (kWallet + ".json"), written - std::chrono::hours(1));
  restarted.load({kWallet}, {}, solana, 60);
  EXPECT_EQ(restarted.books().at(kWallet), after);
  EXPECT_EQ(std::filesystem::last_write_time(folder / (kWallet + ".json")), written - std::chrono::hours(1));
}

}  // namespace
}  // namespace qx
