// A trader's own exchange files reviewed by the programs' own review object, on a computer
// without a network: every origin unreachable.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/Folders.h"
#include "Foundation/Http.h"
#include "Foundation/Network.h"
#include "Foundation/ReadStop.h"
#include "Foundation/Wallet.h"
#include "Records/Review.h"
#include "Review/Reviewer.h"
#include "Review/ReviewerRecipe.h"
#include "Venues/ImportStore.h"
#include "support/FakeEnvironment.h"
#include "support/Fakes.h"
#include "support/NetworkPath.h"
#include "support/TemporaryFolders.h"

namespace qx {
namespace {

using test::environmentOf;

constexpr const char* kKraken =
    "txid,ordertxid,pair,time,type,ordertype,price,cost,fee,vol,margin,misc,ledgers\n"
    "TQ4ZRF-7MJ6X-LD3QGN,OB5VZC-2UQ4N-7RJIXB,XXBTZUSD,2019-03-08 14:31:07.5021,buy,market,3900.1,15.21039,0.03954,0.0039,"
    "0.00000,,\n"
    "TB2NIW-3RJKL-QT7DVM,OP6HGD-XLZ2W-N4YQAC,XXBTZUSD,2019-03-08 14:31:07.5021,sell,market,3882.4,16.18961,0.04209,0.00417,"
    "0.00000,,\n";

struct Offline {
  test::TemporaryFolders folders;
  test::NetworkPath noPath{false};
  std::shared_ptr<Reviewer> reviewer;

  Offline() {
    // Every origin at a port nothing listens on: with no network path, each read is offline.
    std::map<std::string, std::string> variables;
    for (const auto& name : ReviewerRecipe::originVariables()) variables[name] = "http://127.0.0.1:9";
    reviewer = ReviewerRecipe::satellite(environmentOf(variables));
  }

  Wallet imported(const std::string& name, const std::string& bytes) {
    const auto path = folders.home() / name;
    test::writeFileText(path, bytes);
    const auto added = ImportStore().add(path, name);
    EXPECT_TRUE(added);
    Wallet wallet;
    wallet.address = ImportStore::account(added->venue, name);
    wallet.label = name;
    wallet.networks = {added->venue};
    return wallet;
  }
};

// Listed newest first, as Binance exports: SOL bought and sold at a profit, DOGE at a loss
// with its fees paid in BNB, ETH bought and held, and a BTC bought for USDT of which half went
// for ETH quoted in BTC.
constexpr const char* kBinance =
    "Date(UTC),Pair,Side,Price,Executed,Amount,Fee\n"
    "2024-05-04 11:00:00,ETHBTC,BUY,0.05,0.1ETH,0.005BTC,0.0001ETH\n"
    "2024-05-04 10:00:00,BTCUSDT,BUY,60000,0.01BTC,600USDT,0.6USDT\n"
    "2024-05-03 08:00:00,ETHUSDT,BUY,3000,0.5ETH,1500USDT,1.5USDT\n"
    "2024-05-02 12:00:00,DOGEUSDT,SELL,0.14,1000DOGE,140USDT,0.00025BNB\n"
    "2024-05-02 10:00:00,DOGEUSDT,BUY,0.15,1000DOGE,150USDT,0.00025BNB\n"
    "2024-05-01 15:30:00,SOLUSDT,SELL,165,2SOL,330USDT,0.33USDT\n"
    "2024-05-01 09:00:00,SOLUSDT,BUY,150,2SOL,300USDT,0.3USDT\n";

const RoundTrip* tripOf(const Review& review, const std::string& symbol, bool open) {
  for (const auto& trip : review.trips) {
    if (trip.symbol == symbol && trip.isClosed() != open) return &trip;
  }
  return nullptr;
}

// The Kraken export that buys 0.0039 BTC and sells 0.00417 at one second: one round trip of
// about −$0.07 before fees, kept out of the scores as oversold, and nothing open. Only the
// prices around the trade need the network.
TEST(ReviewRunOffline, AKrakenOversellIsOneTripAndOnlyItsContextWaits) {
  Offline offline;
  const auto wallet = offline.imported("kraken.csv", kKraken);
  Reviewer::Request request;
  request.now = 1'790'000'000;
  const Review review = offline.reviewer->review({wallet}, request);
  ASSERT_EQ(review.trips.size(), 1u);
  const RoundTrip& trip = review.trips[0];
  EXPECT_TRUE(trip.isClosed());
  EXPECT_FALSE(trip.isScored());
  EXPECT_NEAR(trip.unmatchedQty, 0.00027, 1e-12);
  EXPECT_NEAR(trip.proceeds - trip.costOfSold, 16.18961 * 0.0039 / 0.00417 - 15.21039, 1e-9);
  EXPECT_NEAR(trip.feeUSD, 0.03954 + 0.04209, 1e-9);
  EXPECT_TRUE(review.unread.empty());
  EXPECT_EQ(review.waiting, (std::vector<Review::Waiting>{Review::Waiting::marketContext}));
  EXPECT_NE(std::find(review.warnings.begin(), review.warnings.end(),
                      "In 1 position, you sold more than these wallets bought, so Vornacle excludes it."),
            review.warnings.end());
}

// A file's dollar trades are whole without the network: their results, fees in the quote and
// the positions still held. What needs a coin's price (a fee paid in BNB, a trade quoted in
// BTC, today's price of what is held) waits, and the review says so.
TEST(ReviewRunOffline, AFilesDollarTradesAreReviewedAndWhatNeedsACoinWaits) {
  Offline offline;
  const auto wallet = offline.imported("binance.csv", kBinance);
  Reviewer::Request request;
  request.now = 1'790'000'000;
  const Review review = offline.reviewer->review({wallet}, request);
  EXPECT_TRUE(review.unread.empty());
  EXPECT_EQ(review.waiting, (std::vector<Review::Waiting>{Review::Waiting::coinPrices, Review::Waiting::currentPrices,
                                                          Review::Waiting::marketContext}));

  const RoundTrip* sol = tripOf(review, "SOL", false);
  ASSERT_NE(sol, nullptr);
  EXPECT_NEAR(sol->realizedPnL(), 30 - 0.63, 1e-9);
  const RoundTrip* doge = tripOf(review, "DOGE", false);
  ASSERT_NE(doge, nullptr);
  EXPECT_NEAR(doge->realizedPnL(), -10, 1e-9);  // its BNB fees are unpriced
  const RoundTrip* eth = tripOf(review, "ETH", true);
  ASSERT_NE(eth, nullptr);
  EXPECT_DOUBLE_EQ(eth->held, 0.5);
  EXPECT_NEAR(eth->invested, 1500, 1e-9);
  EXPECT_FALSE(eth->unrealizedPnL());  // no price today
  // The BTC trip keeps what the swap quoted in BTC would take: that swap waits for a price.
  const RoundTrip* btc = tripOf(review, "BTC", true);
  ASSERT_NE(btc, nullptr);
  EXPECT_DOUBLE_EQ(btc->held, 0.01);
  EXPECT_EQ(review.stats.unpricedSkipped, 1);
  EXPECT_EQ(review.trips.size(), 4u);
}

// Coinbase's transaction history, oldest first: ETH bought twice and sold whole, a send (no
// trade), and SOL still held.
constexpr const char* kCoinbase =
    "ID,Timestamp,Transaction Type,Asset,Quantity Transacted,Price Currency,Price at Transaction,Subtotal,"
    "Total (inclusive of fees and/or spread),Fees and/or Spread,Notes\n"
    "6627a1,2024-04-01 10:00:00 UTC,Buy,ETH,0.2,USD,$3000.00,$600.00,$606.00,$6.00,\n"
    "6627a2,2024-04-02 10:00:00 UTC,Advanced Trade Buy,ETH,0.3,USD,$3100.00,$930.00,$939.30,$9.30,\n"
    "6627a3,2024-04-05 10:00:00 UTC,Sell,ETH,-0.5,USD,$3300.00,$1650.00,$1633.50,$16.50,\n"
    "6627a4,2024-04-06 10:00:00 UTC,Send,ETH,-0.01,USD,$3300.00,$33.00,$33.00,$0.00,\n"
    "6627a5,2024-04-07 10:00:00 UTC,Buy,SOL,3,USD,$150.00,$450.00,$454.50,$4.50,\n";

// The three files at once, in the follow-up reads that take their time (price paths, the
// open positions' pools): offline, they too give the review, with what waits named once.
TEST(ReviewRunOffline, TheFollowUpReadsOfThreeFilesGiveTheReviewOffline) {
  Offline offline;
  const std::vector<Wallet> wallets = {offline.imported("kraken.csv", kKraken),
                                       offline.imported("binance.csv", kBinance),
                                       offline.imported("coinbase.csv", kCoinbase)};
  for (const bool book : {false, true}) {
    SCOPED_TRACE(book ? "the pools of the open positions" : "price paths");
    Reviewer::Request request;
    request.now = 1'790'000'000;
    request.pathBudget = book ? 0 : 90;
    request.watchBook = book;
    request.stop = std::make_shared<ReadStop>();
    const Review review = offline.reviewer->review(wallets, request);
    EXPECT_TRUE(review.unread.empty());
    EXPECT_EQ(review.waiting, (std::vector<Review::Waiting>{Review::Waiting::coinPrices,
                                                            Review::Waiting::currentPrices,
                                                            Review::Waiting::marketContext}));
    EXPECT_EQ(review.trips.size(), 1u + 4u + 2u);
    const RoundTrip* eth = nullptr;
    for (const auto& trip : review.trips) {
      if (trip.asset.network == Network::coinbase() && trip.symbol == "ETH") eth = &trip;
    }
    ASSERT_NE(eth, nullptr);
    EXPECT_TRUE(eth->isScored());
    EXPECT_NEAR(eth->realizedPnL(), 1650 - 1530 - (6 + 9.3 + 16.5), 1e-9);
  }
}

// A second export of an exchange joins the account's first: the next run reads the account's
// files again rather than what it kept of them, so the import's trades show at once.
TEST(ReviewRunOffline, AFileAddedToAnImportedAccountIsReadByTheNextRun) {
  Offline offline;
  const Wallet kraken = offline.imported("kraken.csv", kKraken);
  Reviewer::Request request;
  request.now = 1'790'000'000;
  ASSERT_EQ(offline.reviewer->review({kraken}, request).trips.size(), 1u);
  const auto later = offline.folders.home() / "kraken-later.csv";
  test::writeFileText(later,
                      "txid,ordertxid,pair,time,type,ordertype,price,cost,fee,vol,margin,misc,ledgers\n"
                      "TZ7QXC-4PLMN-HW2KDA,OC3NRV-8TYQS-M5LFPE,XSOLZUSD,2024-05-01 09:00:00.0000,buy,market,150,"
                      "300,0.6,2,0.00000,,\n");
  ASSERT_TRUE(ImportStore().add(later, "kraken.csv"));
  EXPECT_EQ(offline.reviewer->review({kraken}, request).trips.size(), 2u);
}

}  // namespace
}  // namespace qx
