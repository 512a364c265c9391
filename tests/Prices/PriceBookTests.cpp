// The price book's tables, its cache file and its migration.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <vector>

#include <nlohmann/json.hpp>

#include "Foundation/AtomicFile.h"
#include "Prices/PriceFixtures.h"
#include "support/Fakes.h"

namespace qx {
namespace {
namespace price_book_tests {  // the file's own names, apart from its folder's in the unity build

using nlohmann::json;
using test::ethToken;
using test::FakeClock;
using test::FakeCoins;
using test::kPepe;
using test::kUSDC;
using test::TempDir;

constexpr Date kNow = 497'222.0 * 3600;  // a whole hour: 1,789,999,200

struct BookFiles {
  TempDir dir;
  FakeClock clock{kNow};
  std::shared_ptr<FakeCoins> coins = std::make_shared<FakeCoins>();

  std::filesystem::path file() const { return dir.path() / "prices-v3.json"; }
  std::filesystem::path oldFile() const { return dir.path() / "prices-v2.json"; }
  PriceBook book() { return PriceBook(file(), HttpClient::make(), coins, {}, clock); }
  json saved() const { return json::parse(*AtomicFile::read(file())); }
  void write(const std::filesystem::path& path, const json& content) const { AtomicFile::write(path, content.dump()); }
};

PriceWant want(const AssetID& asset, Date at, bool received = false, std::optional<std::string> txID = std::nullopt) {
  PriceWant wanted;
  wanted.asset = asset;
  wanted.at = at;
  wanted.received = received;
  wanted.txID = std::move(txID);
  return wanted;
}

std::string key(const AssetID& asset, Date bucket) { return asset.priceKey() + "@" + std::to_string(static_cast<std::int64_t>(bucket)); }

TEST(PriceBookUnknown, OneWantPerKeyOfLowestRankInFirstPlace) {
  BookFiles files;
  auto book = files.book();
  const AssetID pepe = ethToken(kPepe);
  const AssetID other = ethToken("0x1111111111111111111111111111111111111111");
  const AssetID sol = AssetID::token(Network::solana(), "DezXAZ8z7PnrnRJjz3wXBoRgixCa6xjnB7YaB1pPB263");
  const Date hour = kNow - 7200;
  book.add({{want(other, hour - 3600), 2.0}}, {want(other, hour - 7200)}, 3600);

  const std::vector<PriceWant> wants = {
      want(pepe, hour + 100, true),                   // rank 3, first: holds the place
      want(sol, hour),                                // rank 1
      want(pepe, hour + 200, true, "0xt"),            // rank 2 replaces
      want(pepe, hour - 100),                         // rank 1 replaces
      want(pepe, hour + 300, false, "0xu"),           // rank 0 replaces
      want(pepe, hour + 400),                         // rank 1: the kept one stays
      want(pepe, kNow + 10),                          // future
      want(AssetID::native(Network::ethereum()), hour),  // native
      want(ethToken(kUSDC), hour),                    // stablecoin
      want(test::hyperliquidCoin("@107"), hour),      // never pool-priced
      want(AssetID::token(Network::coinbase(), "DOGE"), hour),
      want(other, hour - 3600),                       // cached
      want(other, hour - 7200),                       // missed
  };
  const auto kept = book.unknown(wants, 3600);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].asset, pepe);
  EXPECT_EQ(kept[0].txID, "0xu");
  EXPECT_EQ(kept[0].at, hour);  // moved to the bucket
  EXPECT_EQ(kept[1].asset, sol);

  // Wants that point at their texts keep the same wants, as wants of their own.
  std::vector<PriceWantRef> pointing;
  for (const auto& wanted : wants) {
    pointing.push_back({&wanted.asset, wanted.at, wanted.txID ? &*wanted.txID : nullptr, wanted.block, wanted.received});
  }
  EXPECT_EQ(book.unknown(pointing, 3600), kept);

  // A coin key never goes to the pools, whatever its network.
  files.coins->coinKeys.insert(pepe.priceKey());
  EXPECT_EQ(book.unknown({want(pepe, hour)}, 3600).size(), 0u);
}

TEST(PriceBookUnknown, EachWantIsLookedUpUnderItsOwnAssetWhenAssetsAlternate) {
  // Wants of one asset in a row share its key; a switch to another asset and back must look
  // up the new asset's prices and misses, never the last one's.
  BookFiles files;
  auto book = files.book();
  const AssetID a = ethToken("0x1111111111111111111111111111111111111111");
  const AssetID b = ethToken("0x2222222222222222222222222222222222222222");
  const AssetID c = ethToken("0x3333333333333333333333333333333333333333");
  const Date h = kNow - 20 * 3600;
  const auto at = [&](int hours) { return h + hours * 3600.0; };
  book.add({{want(a, at(1)), 2.0}, {want(b, at(5)), 3.0}}, {want(a, at(2))}, 3600);

  struct Case {
    AssetID asset;
    int hour;
    bool kept;
  };
  const std::vector<Case> cases{
      {a, 1, false}, {a, 2, false}, {a, 3, true},  // a price, a miss, nothing
      {b, 5, false}, {b, 1, true},  {b, 2, true},  // b's own price; a's price and miss are not b's
      {a, 2, false}, {a, 5, true},                 // back to a: its miss, and b's price is not a's
      {c, 1, true},  {c, 1, false},                // a key neither table has; the same bucket again
  };
  std::vector<PriceWant> wants;
  std::vector<std::string> expected;
  for (const auto& one : cases) {
    wants.push_back(want(one.asset, at(one.hour)));
    if (one.kept) expected.push_back(key(one.asset, at(one.hour)));
  }
  std::vector<std::string> kept;
  for (const auto& wanted : book.unknown(wants, 3600)) kept.push_back(key(wanted.asset, wanted.at));
  EXPECT_EQ(kept, expected);
}

TEST(PriceBookFile, MissesAreSavedOnceSettledAndExpire) {
  BookFiles files;
  const AssetID soon = ethToken("0x1111111111111111111111111111111111111111");
  const AssetID settled = ethToken("0x2222222222222222222222222222222222222222");
  {
    auto book = files.book();
    book.add({}, {want(soon, kNow - 3600), want(settled, kNow - 3 * 86'400)}, 3600);
    // Both block this book.
    EXPECT_TRUE(book.unknown({want(soon, kNow - 3600), want(settled, kNow - 3 * 86'400)}, 3600).empty());
  }
  EXPECT_EQ(files.saved()["misses"], (json{{key(settled, kNow - 3 * 86'400), kNow}}));

  const auto stillWanted = [&](Date readAt) {
    files.clock.set(readAt);
    auto book = files.book();
    std::vector<std::string> out;
    for (const auto& wanted : book.unknown({want(soon, kNow - 3600), want(settled, kNow - 3 * 86'400)}, 3600)) {
      out.push_back(wanted.asset.address);
    }
    return out;
  };
  EXPECT_EQ(stillWanted(kNow + 29 * 86'400), std::vector<std::string>{soon.address});
  EXPECT_EQ(stillWanted(kNow + 31 * 86'400), (std::vector<std::string>{soon.address, settled.address}));
}

TEST(PriceBookFile, HyperliquidMissesBeforeTheCutoffAreDropped) {
  BookFiles files;
  files.clock.set(1'795'740'000);
  files.write(files.file(), {{"prices", json::object()},
                             {"misses",
                              {{"hyperliquid:@107@1795464000", 1'795'729'000},
                               {"hyperliquid:@108@1795464000", 1'795'730'000},
                               {"ethereum:" + kPepe + "@1795464000", 1'795'729'000}}}});
  auto book = files.book();
  book.save();
  EXPECT_EQ(files.saved()["misses"], (json{{"hyperliquid:@108@1795464000", 1'795'730'000},
                                          {"ethereum:" + kPepe + "@1795464000", 1'795'729'000}}));
}

TEST(PriceBookFile, AddStoresWhatItIsGivenAndSavesOnlyThen) {
  BookFiles files;
  auto book = files.book();
  book.add({}, {}, 3600);
  EXPECT_FALSE(std::filesystem::exists(files.file()));

  const AssetID pepe = ethToken(kPepe);
  const AssetID eth = AssetID::native(Network::ethereum());
  book.add({{want(pepe, kNow - 3500), 0.5},
            {want(ethToken("0x3333333333333333333333333333333333333333"), kNow - 3600),
             std::numeric_limits<double>::quiet_NaN()},
            {want(eth, kNow - 3600), 3000.0}},
           {}, 3600);
  // A coin price is found in memory but belongs to the coin store's file; a price that is
  // not a number is no price.
  EXPECT_EQ(book.snapshot().price(pepe, kNow - 3600, 3600), 0.5);
  EXPECT_EQ(book.snapshot().price(eth, kNow - 3600, 3600), 3000.0);
  EXPECT_EQ(book.snapshot().size(), 2u);
  EXPECT_EQ(files.saved(), (json{{"prices", {{key(pepe, kNow - 3600), 0.5}}}, {"misses", json::object()}}));

  // Read back by a new book.
  PriceSnapshot readBack;
  readBack.set(pepe, static_cast<std::int64_t>(kNow - 3600), 0.5);
  EXPECT_EQ(files.book().snapshot(), readBack);
}

TEST(PriceBookFile, TwoBooksOverOneFileEachAddingTwentyPricesKeepAllForty) {
  BookFiles files;
  auto first = files.book();
  auto second = files.book();
  for (int i = 0; i < 20; ++i) {
    const Date at = kNow - 3600 * (i + 2);
    first.add({{want(ethToken("0x1111111111111111111111111111111111111111"), at), 1.0 + i}}, {}, 3600);
    second.add({{want(ethToken("0x2222222222222222222222222222222222222222"), at), 2.0 + i}}, {}, 3600);
  }
  EXPECT_EQ(files.saved()["prices"].size(), 40u);
  EXPECT_EQ(files.book().snapshot().size(), 40u);

  // A book with nothing new writes nothing, and what another book wrote stays.
  std::filesystem::remove(files.file());
  first.save();
  EXPECT_FALSE(std::filesystem::exists(files.file()));
}

TEST(PriceBookFile, ReadingAndTheMigrationFromTheOlderFile) {
  const std::string hl = "hyperliquid:@107@1789996000";
  const std::string eth = "ethereum:" + kPepe + "@1789996000";
  const Date missAt = 1'795'790'000;  // after the Hyperliquid cutoff
  const json old{{"prices", {{hl, 12.5}, {eth, 0.25}}},
                 {"misses", {{"hyperliquid:@5@1789000000", missAt}, {"ethereum:0x1@1789000000", missAt}}}};

  {  // No "misses": no misses.
    BookFiles files;
    files.write(files.file(), {{"prices", {{eth, 0.25}}}});
    EXPECT_EQ(files.book().snapshot().size(), 1u);
  }
  {  // The older file's Hyperliquid entries move over; the older file goes.
    BookFiles files;
    files.clock.set(missAt + 100);
    files.write(files.oldFile(), old);
    auto book = files.book();
    PriceSnapshot moved;
    moved.set("hyperliquid:@107", 1'789'996'000, 12.5);
    EXPECT_EQ(book.snapshot(), moved);
    EXPECT_EQ(files.saved(), (json{{"prices", {{hl, 12.5}}}, {"misses", {{"hyperliquid:@5@1789000000", missAt}}}}));
    EXPECT_FALSE(std::filesystem::exists(files.oldFile()));
  }
  {  // A new file without "prices" is unreadable: the migration runs.
    BookFiles files;
    files.write(files.file(), {{"misses", json::object()}});
    files.write(files.oldFile(), old);
    EXPECT_EQ(files.book().snapshot().size(), 1u);
    EXPECT_EQ(files.saved()["prices"], (json{{hl, 12.5}}));
  }
  {  // When the new file cannot be written, the older one stays for the next start: here a
     // folder stands in its place and every name it could be set aside under is taken.
    BookFiles files;
    std::filesystem::create_directory(files.file());
    for (const char* taken : {"", "-2", "-3", "-4", "-5", "-6", "-7", "-8", "-9"})
      std::ofstream(files.file().string() + ".unreadable" + taken) << "taken";
    files.write(files.oldFile(), old);
    EXPECT_EQ(files.book().snapshot().size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(files.oldFile()));
  }
  {  // Neither file reads: an empty book.
    BookFiles files;
    std::ofstream(files.file()) << "{\"prices\": {\"k\": \"1\"}}";
    EXPECT_TRUE(files.book().snapshot().empty());
  }
}

TEST(PriceBookSnapshot, ASnapshotKeepsThePricesOfItsTimeAndAnUnchangedBookSharesOne) {
  BookFiles files;
  PriceBook book(std::nullopt, HttpClient::make(), files.coins, {}, files.clock);
  const AssetID pepe = ethToken(kPepe);
  book.add({{want(pepe, kNow - 3600), 1.0}}, {}, 3600);
  const PriceSnapshot before = book.snapshot();
  EXPECT_EQ(book.snapshot(), before);
  book.add({{want(pepe, kNow - 3600), 2.0}, {want(pepe, kNow - 7200), 3.0}}, {want(pepe, kNow - 10'800)}, 3600);
  EXPECT_EQ(before.price(pepe, kNow - 3600, 3600), 1.0);
  EXPECT_FALSE(before.price(pepe, kNow - 7200, 3600));
  const PriceSnapshot after = book.snapshot();
  EXPECT_EQ(after.price(pepe, kNow - 3600, 3600), 2.0);
  EXPECT_EQ(after.price(pepe, kNow - 7200, 3600), 3.0);
  // A miss is no price, but the book knows it and asks no pool for it.
  EXPECT_FALSE(after.price(pepe, kNow - 10'800, 3600));
  EXPECT_TRUE(book.unknown({want(pepe, kNow - 10'800), want(pepe, kNow - 3600)}, 3600).empty());
}

TEST(PriceBookFile, AKeyNoLookupAsksForIsKeptInTheFile) {
  BookFiles files;
  const std::string odd = "ethereum:" + kPepe + "@01789996000";
  files.write(files.file(), {{"prices", {{odd, 0.25}}}});
  auto book = files.book();
  EXPECT_TRUE(book.snapshot().empty());
  book.add({{want(ethToken(kPepe), kNow - 3600), 1.0}}, {}, 3600);
  EXPECT_EQ(files.saved()["prices"], (json{{odd, 0.25}, {key(ethToken(kPepe), kNow - 3600), 1.0}}));
}

TEST(PriceBookLoad, EachKeysBucketsAreAskedOnceAndInOrderWhateverOrderTheWantsCome) {
  // Wants of two coins interleaved, out of time order, with repeats of a bucket and a return
  // to a coin asked before; the book has no file, and what it holds is not asked again.
  BookFiles files;
  PriceBook book(std::nullopt, HttpClient::make(), files.coins, {}, files.clock);
  const AssetID eth = AssetID::native(Network::ethereum());
  const AssetID sol = AssetID::native(Network::solana());
  const std::int64_t h = static_cast<std::int64_t>(kNow) - 20 * 3600;
  const auto at = [&](int hours, int seconds = 0) { return static_cast<Date>(h + hours * 3600 + seconds); };
  files.coins->history["coingecko:ethereum"][h + 3 * 3600] = 3000;

  book.load({{eth, at(5)}, {eth, at(3)}, {sol, at(4)}, {eth, at(5, 100)}, {sol, at(1)}, {eth, at(1)}, {sol, at(4, -200)}},
            3600);
  using Asked = std::map<std::string, std::vector<std::int64_t>>;
  ASSERT_EQ(files.coins->pricesAsked.size(), 1u);
  EXPECT_EQ(files.coins->pricesAsked[0], (Asked{{"coingecko:ethereum", {h + 3600, h + 3 * 3600, h + 5 * 3600}},
                                                {"coingecko:solana", {h + 3600, h + 4 * 3600}}}));
  EXPECT_EQ(book.snapshot().price(eth, at(3), 3600), 3000);

  book.load({{eth, at(3)}, {eth, at(2)}, {eth, at(3, 60)}}, 3600);
  ASSERT_EQ(files.coins->pricesAsked.size(), 2u);
  EXPECT_EQ(files.coins->pricesAsked[1], (Asked{{"coingecko:ethereum", {h + 2 * 3600}}}));
}

/// A coin store whose every reading of past prices takes an hour of the clock.
class SlowCoins final : public PriceBook::Coins {
 public:
  SlowCoins(std::shared_ptr<FakeCoins> coins, FakeClock& clock) : coins_(std::move(coins)), clock_(clock) {}
  bool isCoin(std::string_view priceKey) const override { return coins_->isCoin(priceKey); }
  std::map<std::string, std::map<std::int64_t, double>> prices(
      const std::map<std::string, std::vector<std::int64_t>>& wanted, std::stop_token stop) override {
    clock_.advance(3600);
    return coins_->prices(wanted, stop);
  }
  std::map<std::string, double> current(const std::vector<std::string>& keys, std::stop_token stop) override {
    return coins_->current(keys, stop);
  }
  std::vector<PricePath::Sample> series(const std::string& key, Date from, Date to, double step,
                                        std::stop_token stop) override {
    return coins_->series(key, from, to, step, stop);
  }

 private:
  std::shared_ptr<FakeCoins> coins_;
  FakeClock& clock_;
};

TEST(PriceBookLoad, LoadingAndAskingTheUnknownInOnePassKeepsWhatTheTwoCallsKeep) {
  // Two books alike, one loading and then asking what it does not know, the other doing both
  // at once; the coins' reading moves the clock past a want that lay ahead of it at the load.
  const AssetID pepe = ethToken(kPepe);
  const AssetID other = ethToken("0x1111111111111111111111111111111111111111");
  const AssetID sol = AssetID::token(Network::solana(), "DezXAZ8z7PnrnRJjz3wXBoRgixCa6xjnB7YaB1pPB263");
  const AssetID eth = AssetID::native(Network::ethereum());
  const Date hour = kNow - 7200;
  const std::vector<PriceWant> owned = {
      want(pepe, hour + 100, true),      // rank 3 holds the place
      want(other, hour - 3600),          // priced
      want(pepe, hour + 300, false, "0xu"),  // rank 0 replaces it
      want(other, hour - 7200),          // missed
      want(eth, hour),                   // a coin: loaded, never unknown
      want(sol, hour),
      want(pepe, kNow + 1800),           // ahead of the clock at the load, behind it after
      want(ethToken(kUSDC), hour),       // stable
      want(pepe, kNow + 7200),           // ahead of the clock throughout
      want(other, hour),
  };
  std::vector<PriceWantRef> wants;
  for (const auto& wanted : owned) {
    wants.push_back({&wanted.asset, wanted.at, wanted.txID ? &*wanted.txID : nullptr, wanted.block, wanted.received});
  }
  const std::vector<std::pair<AssetID, Date>> also{{eth, hour - 3600}, {pepe, hour - 3600}};

  struct Side {
    FakeClock clock{kNow};
    std::shared_ptr<FakeCoins> coins = std::make_shared<FakeCoins>();
    PriceBook book{std::nullopt, HttpClient::make(), std::make_shared<SlowCoins>(coins, clock), {}, clock};
    explicit Side(const AssetID& other, Date hour) {
      coins->history["coingecko:ethereum"][static_cast<std::int64_t>(hour)] = 3000;
      book.add({{want(other, hour - 3600), 2.0}}, {want(other, hour - 7200)}, 3600);
    }
  };
  Side apart(other, hour);
  apart.book.load(wants, also, 3600);
  const auto expected = apart.book.unknown(wants, 3600);
  Side together(other, hour);
  const auto kept = together.book.loadAndUnknown(wants, also, 3600);

  EXPECT_EQ(kept, expected);
  std::vector<std::string> keys;
  for (const auto& wanted : kept) keys.push_back(key(wanted.asset, wanted.at) + (wanted.txID ? " " + *wanted.txID : ""));
  EXPECT_EQ(keys, (std::vector<std::string>{key(pepe, hour) + " 0xu", key(sol, hour), key(pepe, kNow + 3600),
                                            key(other, hour)}));
  EXPECT_EQ(together.coins->pricesAsked, apart.coins->pricesAsked);
  EXPECT_EQ(together.book.snapshot(), apart.book.snapshot());
}

TEST(PriceBookFile, WithoutAFileNothingIsWritten) {
  BookFiles files;
  PriceBook book(std::nullopt, HttpClient::make(), files.coins, {}, files.clock);
  const AssetID other = ethToken("0x1111111111111111111111111111111111111111");
  book.add({{want(ethToken(kPepe), kNow - 3600), 1.0}}, {want(other, kNow - 3600)}, 3600);
  EXPECT_EQ(book.snapshot().size(), 1u);
  EXPECT_TRUE(std::filesystem::is_empty(files.dir.path()));
  // It still holds the price and the miss it was given.
  EXPECT_TRUE(book.unknown({want(ethToken(kPepe), kNow - 3600), want(other, kNow - 3600)}, 3600).empty());
}

}  // namespace price_book_tests
}  // namespace
}  // namespace qx

namespace qx {
namespace {
namespace price_book_tests {

// Without a store given, the book keeps its own coin prices store beside its file; it knows
// the feed table's coins and reads nothing when built.
TEST(PriceBookCoins, WithoutAStoreTheBookBuildsItsOwnBesideItsFile) {
  test::TempDir dir;
  test::FakeClock clock{kNow};
  PriceBook book(dir.path() / "prices-v3.json", HttpClient::make(), nullptr, {}, clock);
  ASSERT_NE(book.coins(), nullptr);
  EXPECT_TRUE(book.coins()->isCoin(AssetID::native(Network::ethereum()).priceKey()));
  EXPECT_FALSE(book.coins()->isCoin(test::ethToken(test::kPepe).priceKey()));
  std::stop_source stopped;
  stopped.request_stop();
  EXPECT_TRUE(book.coins()->current({AssetID::native(Network::ethereum()).priceKey()}, stopped.get_token()).empty());
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "coin-prices.bin"));
}

}  // namespace price_book_tests
}  // namespace
}  // namespace qx
