// The later stages of a review run: what the context passes leave on the trips, the notes
// on orders and on closes without a clean sell, the suggested wallets and their cache.

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <utility>

#include <nlohmann/json.hpp>

#include "Review/RunFixtures.h"
#include "support/FakeSolanaNode.h"

namespace qx {
namespace {
namespace review_run_report_tests {  // the file's own names, apart from its folder's in the unity build

using test::Engine;
using test::FixtureReply;
using test::FixtureRequest;
using test::Reports;
using test::wallet;

const std::string kA = "0x00000000000000000000000000000000000000aa";
const std::string kElsewhere = "0x00000000000000000000000000000000000000ee";
constexpr Date kDay = 86'400;

RoundTrip trip(const std::string& token, Date opened, std::optional<Date> closed) {
  RoundTrip made;
  made.asset = AssetID::token(Network::base(), token);
  made.openedAt = opened;
  made.closedAt = closed;
  made.costOfSold = closed ? 10 : 0;
  made.peak = 100;
  Fill buy;
  buy.network = Network::base();
  buy.txID = "0xbuy" + token.substr(token.size() - 2);
  buy.time = opened;
  buy.side = Fill::Side::buy;
  buy.qty = 100;
  buy.usd = 10;
  made.fills.push_back(buy);
  return made;
}

ReviewRun runOf(Engine& engine, ReviewProgress::Handler progress = {}) {
  return ReviewRun(*engine.reviewer, {wallet(kA, {Network::base()})}, engine.request(), std::move(progress), {});
}

TEST(ReviewRunContext, TripsOpenedWithin120SecondsOfTheCoverageCountNoTries) {
  Engine engine;
  auto run = runOf(engine);
  const Date covered = engine.clock.now() - 10 * kDay;
  SourceResult made;
  made.movements = {test::movement(Network::base(), kA, "0x1", covered + 5000, {{"native", -1}}),
                    test::movement(Network::base(), kA, "0x2", covered, {{"native", -1}})};
  const auto read = std::make_shared<const SourceResult>(std::move(made));
  for (const Movement& movement : read->movements) run.movements.push_back(&movement);
  run.usedReads.push_back(read);
  run.ledger.trips = {trip("0x0000000000000000000000000000000000000011", covered + 119, covered + kDay),
                      trip("0x0000000000000000000000000000000000000012", covered + 120, covered + kDay)};
  run.readTries();
  // The earliest movement on the network starts its coverage: a failed buy up to two
  // minutes before a trip's buy would have been seen only from there on.
  EXPECT_EQ(run.ledger.trips[0].tries, std::nullopt);
  EXPECT_EQ(run.ledger.trips[1].tries, 0);
  EXPECT_EQ(run.attemptsPending, 0);
}

TEST(ReviewRunContext, ASolanaWalletListedTwiceIsSearchedForFailedTriesOnce) {
  // Read twice, its failed tries would be handed over twice and counted double.
  Engine engine;
  test::FakeSolanaNode node;
  engine.sources->solana = SolanaSource(node.url(), std::nullopt, engine.http, engine.sleeper);
  const std::string sol = "7xKXtg2CW87d97TXJSDpbD5jBkheTqA83TZRuJosgAsU";
  ReviewRun run(*engine.reviewer, {wallet(sol, {Network::solana()}, "Main"), wallet(sol, {Network::solana()}, "Copy")},
                engine.request(60), {}, {});
  run.seenPairs = {"solana|" + sol};
  run.readTries();
  const auto listed = node.calls("getSignaturesForAddress");
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0][0], sol);
}

TEST(ReviewRunContext, OnlyContextTripsKeepAPath) {
  Engine engine;
  const Date now = engine.clock.now();
  PricePath path;
  path.samples = {PricePath::Sample{now - 2 * kDay, 1}, PricePath::Sample{now - kDay, 2}};
  RoundTrip open = trip("0x0000000000000000000000000000000000000021", now - 2 * kDay, std::nullopt);
  open.path = path;
  RoundTrip transferred = trip("0x0000000000000000000000000000000000000022", now - 2 * kDay, now - kDay);
  transferred.endedByTransfer = true;
  transferred.path = path;
  Reports reports;
  auto reporting = runOf(engine, reports.handler());
  reporting.ledger.trips = {open, transferred};
  reporting.readPaths();
  // Neither counts: both lose the path they came with, and no trade's history is asked for.
  EXPECT_FALSE(reporting.ledger.trips[0].path);
  EXPECT_FALSE(reporting.ledger.trips[1].path);
  ASSERT_EQ(reports.seen.size(), 1u);
  EXPECT_EQ(reports.seen[0].step, (ReviewProgress::Step{ReviewProgress::Paths{0, 0, 0}}));
}

TEST(ReviewRunContext, TheIDsTheContextStepsHandOnAreTheTripsOwnWhenTheChecksStart) {
  // The paths build the trips' ids once, for the pools, the book and the checks: no step
  // between may change an id, or those steps would find trips under ids they no longer have.
  // Two trips of one token share all but the end of their ids, one is listed twice.
  Engine engine;
  const Date now = engine.clock.now();
  auto run = runOf(engine);
  const RoundTrip open = trip("0x0000000000000000000000000000000000000041", now - 2 * kDay, std::nullopt);
  run.ledger.trips = {trip("0x0000000000000000000000000000000000000041", now - 3 * kDay, now - kDay), open,
                      trip("0x0000000000000000000000000000000000000042", now - kDay, now - 100), open};
  for (const auto stage : {&ReviewRun::readPaths, &ReviewRun::readPools, &ReviewRun::readAndCheckBesideEV})
    (run.*stage)();
  ASSERT_EQ(run.tripIds.size(), run.ledger.trips.size());
  for (std::size_t row = 0; row < run.ledger.trips.size(); ++row)
    EXPECT_EQ(run.tripIds.id(row), run.ledger.trips[row].id()) << row;
}

TEST(ReviewRunContext, OrderNotesCountMatchedOrdersOnceAndKeepTheirOrder) {
  Engine engine;
  auto run = runOf(engine);
  RoundTrip sold = trip("0x0000000000000000000000000000000000000031", 1000, 5000);
  for (const char* tx : {"0xf1", "0xf2", "0xf3"}) {
    Fill fill;
    fill.txID = tx;
    fill.side = Fill::Side::sell;
    sold.fills.push_back(fill);
  }
  run.ledger.trips = {sold};
  // Three fills of one placed order, none open, two partly filled.
  run.orderFills.filled = {{"0xf1", "0xorder"}, {"0xf2", "0xorder"}, {"0xf3", "0xorder"}};
  run.orderFills.partlyFilled = 2;
  run.warnings = {"earlier"};
  run.addOrderNotes();
  EXPECT_EQ(run.warnings,
            (std::vector<std::string>{"earlier", "1 limit or trigger orders match their fills. Vornacle counts them as sells.",
                                      "2 orders are partially filled. The remaining tokens stay in those positions."}));
  EXPECT_EQ(run.chainNetworks, std::vector<Network>{Network::base()});
}

/// A closed trip whose last fill sent the tokens to another wallet, one that sold more than
/// it bought, and a payment that bought nothing.
void leftOut(ReviewRun& run, Date now) {
  RoundTrip moved = trip("0x0000000000000000000000000000000000000041", now - 3 * kDay, now - 2 * kDay);
  moved.endedByTransfer = true;
  Fill sent;
  sent.network = Network::base();
  sent.txID = "0xsent";
  sent.time = now - 2 * kDay;
  sent.side = Fill::Side::sent;
  sent.qty = 100;
  sent.usd = 12;
  sent.recipient = kElsewhere;
  moved.fills.push_back(sent);
  RoundTrip oversold = trip("0x0000000000000000000000000000000000000042", now - 3 * kDay, now - 2 * kDay);
  oversold.unmatchedQty = 6;  // above 5 % of the peak
  run.ledger.trips = {moved, oversold};

  TxActivity paid;
  paid.network = Network::base();
  paid.txID = "0xpaid";
  paid.time = now - kDay;
  paid.initiatedByUser = true;
  paid.venue = Venue::pumpSwap;
  paid.net.insert_or_assign(AssetID::native(Network::base()), -0.5);
  run.activities = {paid};
}

TEST(ReviewRunReport, ClosesWithoutACleanSellAreNotedAndSuggestionsReused) {
  Engine engine;
  std::mutex mutex;
  int codeChecks = 0;
  bool contract = true;
  engine.server.handle("/v2/api", [&](const FixtureRequest& request) {
    std::lock_guard lock(mutex);
    if (request.param("action") == "eth_getCode") ++codeChecks;
    return FixtureReply::json(nlohmann::json{{"jsonrpc", "2.0"}, {"id", 1}, {"result", contract ? "0x6080" : "0x"}}.dump());
  });
  const Date now = engine.clock.now();
  const std::string note =
      "1 position left the wallet without a sell in the same transaction, so it isn't counted here. Burns, "
      "transfers, and limit or trigger orders that fill later can cause this.";
  const std::vector<std::string> later{
      "In 1 position, you sold more than these wallets bought, so Vornacle excludes it.",
      "1 transaction paid for a swap or LP deposit, but nothing came back to this wallet. A swap can route output "
      "to another wallet, so it isn't counted here. If you trade from another wallet, add it."};

  const auto review = [&](Reports& reports) {
    auto run = runOf(engine, reports.handler());
    leftOut(run, now);
    run.runChecks();
    return run.finish();
  };

  // The receiver is a contract: nothing to suggest, and the note asks the trader to add the
  // wallet a position moved to.
  Reports first;
  const Review one = review(first);
  EXPECT_EQ(codeChecks, 1);
  EXPECT_TRUE(one.suggestedWallets->empty());
  std::vector<std::string> expected{note + " If a position moved to another wallet you own, add it."};
  expected.insert(expected.end(), later.begin(), later.end());
  EXPECT_EQ(one.warnings, expected);
  using P = ReviewProgress;
  std::vector<P::Step> steps;
  for (const auto& report : first.seen) steps.push_back(report.step);
  EXPECT_EQ(steps, (std::vector<P::Step>{P::Checking{}, P::Linking{1}, P::Testing{}}));
  // The book is there even with no position open.
  EXPECT_TRUE(one.book);

  // The same candidates again: the earlier answer is reused without asking, and the
  // linking step is still reported.
  contract = false;
  Reports second;
  const Review two = review(second);
  EXPECT_EQ(codeChecks, 1);
  EXPECT_EQ(two.warnings, expected);
  EXPECT_EQ(second.seen.size(), 3u);

  // After forgetting, the candidates are asked about again; a plain wallet that took a
  // position is suggested, and the note no longer asks to add one.
  engine.reviewer->forget();
  Reports third;
  const Review three = review(third);
  EXPECT_EQ(codeChecks, 2);
  ASSERT_EQ(three.suggestedWallets->size(), 1u);
  EXPECT_EQ(three.suggestedWallets->front().address, kElsewhere);
  EXPECT_EQ(three.suggestedWallets->front().positions, 1);
  expected.front() = note;
  EXPECT_EQ(three.warnings, expected);
}

}  // namespace review_run_report_tests
}  // namespace
}  // namespace qx
