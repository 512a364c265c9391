/*
 * Exercises a folder-backed store of exchange CSV exports, from accepting a file to the round
 * trips a ledger builds out of it. Adding a file parses it, files a copy under venue and label,
 * and reports rows and rejections; reading an account parses the stored copies again and merges
 * them by row id. ImportSource presents those rows as movements, which the last groups of tests
 * pass through ActivityBuilder into Ledger. Other tests hold the store to its own folder, whatever
 * the label, account text or symbolic link. The fixture gives each test fresh directories, so
 * nothing carries over between them.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "Foundation/AtomicFile.h"
#include "Ledger/Ledger.h"
#include "Sources/ActivityBuilder.h"
#include "Venues/ImportSource.h"
#include "Venues/ImportStore.h"
#include "support/Fakes.h"

namespace qx {
namespace {

namespace fs = std::filesystem;
using namespace test;

// Header and rows are kept apart so a test can join them in any order or overlap. Rows A, B and C
// fall on three successive days, which fixes the order expected after merging.
const std::string kHeader = "Date(UTC),Pair,Side,Price,Executed,Amount,Fee\n";
const std::string kRowA = "2024-03-01 10:00:00,SOLUSDT,BUY,150,1,150,0.1\n";
const std::string kRowB = "2024-03-02 10:00:00,SOLUSDT,SELL,160,1,160,0.1\n";
const std::string kRowC = "2024-03-03 10:00:00,ETHUSDT,BUY,3000,0.1,300,0.1\n";
// Quoted in EUR, so the parser counts it as rejected and not as a row.
const std::string kFiat = "2024-03-03 10:00:00,ETHEUR,BUY,3000,0.1,300,0.1\n";

class ImportStoreTest : public ::testing::Test {
 protected:
  // Writes the bytes as given, which the Latin-1 test relies on, and returns the path to hand to
  // the store.
  fs::path file(const std::string& name, const std::string& bytes) {
    const auto path = files / name;
    writeFileText(path, bytes);
    return path;
  }
  // Counts what is really on disk, so a duplicate is checked independently of what add reports.
  // The error_code forms don't throw on file-system errors: a missing folder counts as 0, and an
  // error midway ends the count.
  std::size_t filesUnder(const fs::path& folder) const {
    std::size_t count = 0;
    std::error_code error;
    for (fs::recursive_directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
      count += entry->is_regular_file() ? 1 : 0;
    }
    return count;
  }

  // The exports to be imported live apart from the store's root, so they are not counted among its
  // copies.
  TempDir files;
  TempDir root;
  // Built from root, so it must stay declared after it: members are initialised in the order of
  // declaration and destroyed in reverse.
  ImportStore store{root.path() / "imports"};
  // The text that names venue and label together; it matches files added under the label
  // "Binance".
  std::string account = ImportStore::account(Network::binance(), "Binance");
};

TEST_F(ImportStoreTest, KeepsEachContentOnceAndReportsWhatItRead) {
  const auto csv = file("trades.csv", kHeader + kRowA + kRowB + kFiat);
  const auto first = store.add(csv, "Binance");
  ASSERT_TRUE(first);
  // Two USDT rows are kept and the EUR one is reported with its reason; the final false means the
  // content was new.
  EXPECT_EQ(*first, (ImportStore::Added{Network::binance(), 2, {{"quote isn't in USD (EUR)", 1}}, false}));
  const auto again = store.add(csv, "Binance");
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->duplicate);
  // A duplicate still reports its counts, so a caller can show the same summary as the first time.
  EXPECT_EQ(again->rows, 2);
  EXPECT_EQ(again->rejected, first->rejected);
  EXPECT_EQ(filesUnder(store.folder()), 1u);

  // The same bytes under another label are that label's own copy; "a/b" and "a-b" share one.
  EXPECT_FALSE(store.add(csv, "Other")->duplicate);
  EXPECT_FALSE(store.add(csv, "a/b")->duplicate);
  EXPECT_TRUE(store.add(csv, "a-b")->duplicate);
  // One copy each for "Binance", "Other" and the directory shared by "a/b" and "a-b".
  EXPECT_EQ(filesUnder(store.folder()), 3u);
  EXPECT_TRUE(fs::is_directory(store.folder() / "binance" / "a-b"));
}

TEST_F(ImportStoreTest, OverlappingExportsMergeByRowID) {
  // This file lists B before A, so the rising times below come from sorting, not from file order.
  ASSERT_TRUE(store.add(file("old.csv", kHeader + kRowB + kRowA), "Binance"));
  ASSERT_TRUE(store.add(file("new.csv", kHeader + kRowA + kRowB + kRowC), "Binance"));
  const auto rows = store.rows(account);
  // The two files hold five rows, but A and B occur in both and count once.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_LT(rows[0].time, rows[1].time);
  EXPECT_LT(rows[1].time, rows[2].time);
  EXPECT_EQ(rows[2].base, "ETH");

  const ImportSource source(store);
  // The start date lies far beyond the rows, yet all three come back: it doesn't filter an import.
  const auto read = source.movements(account, Network::binance(), Date{1e12}, {});
  EXPECT_EQ(read.movements.size(), 3u);
  EXPECT_FALSE(read.truncated);
  EXPECT_EQ(read.olderUnread, 0);
  // The marker joins a count, here 3, to the id of the latest row. The cheaper newest() has to
  // build the same text, as the next check compares the two.
  EXPECT_EQ(read.newest, "3|" + rows[2].id);
  EXPECT_EQ(source.newest(account, Network::binance()), read.newest);
  EXPECT_EQ(source.catchUp(read, account, Network::binance()).movements, read.movements);
  // Holds for a venue that has no files here.
  EXPECT_TRUE(source.status(Network::kraken()).available);

  // Removes the account's rows but leaves the venue's directory, which other labels may share.
  store.remove(account);
  EXPECT_TRUE(store.rows(account).empty());
  EXPECT_EQ(source.newest(account, Network::binance()), std::nullopt);
  EXPECT_TRUE(fs::is_directory(store.folder() / "binance"));
}

TEST_F(ImportStoreTest, UnknownFilesLeaveNothingAndUnreadableOnesThrow) {
  EXPECT_EQ(store.add(file("notes.csv", "name,amount\nx,1\n"), "Binance"), std::nullopt);
  // The file is recognised before anything is created, so a rejected one doesn't even leave an
  // empty imports folder.
  EXPECT_FALSE(fs::exists(store.folder()));
  // A file that can't be read is an error, unlike one that was read and not recognised, which
  // gives nullopt.
  EXPECT_THROW(store.add(files / "missing.csv", "Binance"), FileError);
}

TEST_F(ImportStoreTest, ALatin1FileIsReadBackAsItWasAccepted) {
  // "Café" in ISO Latin-1 is not UTF-8; the row must still count once stored.
  const std::string latin1 = "Transaction Type,Asset,Quantity Transacted,Timestamp,Subtotal,Notes\n"
                             "Buy,BTC,0.01,2024-03-01T14:05:09Z,600,Caf\xE9\n";
  const auto added = store.add(file("latin1.csv", latin1), "Main");
  ASSERT_TRUE(added);
  // This count comes from the file as offered and the next from the stored copy; both have to
  // survive the byte that isn't UTF-8.
  EXPECT_EQ(added->rows, 1);
  EXPECT_EQ(store.rows(ImportStore::account(Network::coinbase(), "Main")).size(), 1u);
}

TEST_F(ImportStoreTest, AccountTextsNeverLeadOutOfTheFolder) {
  // A file outside the imports folder that a careless path would reach.
  const auto outside = root / "keep.txt";
  writeFileText(outside, "keep");
  const auto csv = file("trades.csv", kHeader + kRowA);
  // The explicit length 3 keeps the NUL inside the label; built from the literal alone, the string
  // would end after "a".
  for (const std::string& label : std::vector<std::string>{"..", ".", "../..", "..\\..", std::string("a\0b", 3), "/", ""}) {
    const auto added = store.add(csv, label);
    ASSERT_TRUE(added) << label;
    const auto text = ImportStore::account(Network::binance(), label);
    const auto dir = store.directory(text);
    ASSERT_TRUE(dir) << label;
    // Each label must land exactly two levels down, venue then name. With ".." taken literally,
    // the path would collapse to the imports folder itself. weakly_canonical resolves dots and
    // links, and accepts a path whose end doesn't exist.
    EXPECT_EQ(fs::weakly_canonical(*dir).parent_path().parent_path(), fs::weakly_canonical(store.folder())) << label;
    EXPECT_EQ(store.rows(text).size(), 1u) << label;
  }
  // These texts go straight to remove, where a wrong path would delete something. Some carry dots
  // in the venue part, some in the label, and some lack the expected form altogether.
  for (const std::string text : {"import:..:..", "import:..", "import:binance:..", "import:./..:x", "..", "",
                                 "import:kraken:../../..", "import:other:..", "/etc"}) {
    store.remove(text);
    EXPECT_TRUE(fs::exists(outside)) << text;
    // Guards the other side: a text that resolved to the imports folder itself would wipe out
    // every account.
    EXPECT_TRUE(fs::is_directory(store.folder())) << text;
  }
  // An unknown venue goes to "other" with the whole text as its name.
  const auto unknown = store.directory("import:nasdaq:Main");
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->parent_path().filename(), "other");
  // An empty label leaves two parts: the "other" directory, read back under the same text.
  EXPECT_EQ(store.directory(ImportStore::account(Network::kraken(), ""))->parent_path().filename(), "other");
  // Only the first two colons separate parts; later ones belong to the label.
  EXPECT_EQ(store.directory("import:kraken:a:b")->filename(), "a:b");
}

TEST_F(ImportStoreTest, AVenueDirectoryLinkedElsewhereIsRefused) {
  const auto csv = file("trades.csv", kHeader + kRowA);
  // Adding a file first creates the imports folder, which must exist before a link can be placed
  // in it.
  ASSERT_TRUE(store.add(csv, "Binance"));
  TempDir elsewhere;
  writeFileText(elsewhere / "Main" / "keep.csv", kHeader + kRowA);
  // The link stands at the venue level, so the name "Main" beneath it looks ordinary and leads to
  // a real directory elsewhere.
  fs::create_directory_symlink(elsewhere.path(), store.folder() / "kraken");
  const auto text = ImportStore::account(Network::kraken(), "Main");
  EXPECT_EQ(store.directory(text), std::nullopt);
  store.remove(text);
  // Removal must not follow the link, and the rows check after it shows that reading doesn't
  // either.
  EXPECT_TRUE(fs::exists(elsewhere / "Main" / "keep.csv"));
  EXPECT_TRUE(store.rows(text).empty());
}

TEST_F(ImportStoreTest, ATradeInExportsOfTwoCoinbaseLayoutsCountsOnce) {
  const auto coinbase = ImportStore::account(Network::coinbase(), "Coinbase");
  // The 2022–23 layout has no ID column (its rows take digest ids); the 2024 one has.
  ASSERT_TRUE(store.add(file("2023.csv",
                             "Timestamp,Transaction Type,Asset,Quantity Transacted,Spot Price Currency,"
                             "Spot Price at Transaction,Subtotal,Total (inclusive of fees and/or spread),"
                             "Fees and/or Spread,Notes\n"
                             "2023-05-01T10:00:00Z,Buy,ETH,0.5,USD,2000,1000,1010,10,\n"
                             "2023-05-01T10:00:00Z,Buy,ETH,0.5,USD,2000,1000,1010,10,\n"
                             "2023-05-02T10:00:00Z,Sell,ETH,0.5,USD,2100,1050,1040,10,\n"),
                        "Coinbase"));
  // The same trades are written differently here: another time format, dollar signs and a negative
  // quantity for the sale. Matching them with the older rows has to see past all of that.
  ASSERT_TRUE(store.add(file("2024.csv",
                             "ID,Timestamp,Transaction Type,Asset,Quantity Transacted,Price Currency,"
                             "Price at Transaction,Subtotal,Total (inclusive of fees and/or spread),"
                             "Fees and/or Spread,Notes\n"
                             "65a1,2023-05-01 10:00:00 UTC,Buy,ETH,0.5,USD,$2000.00,$1000.00,$1010.00,$10.00,\n"
                             "65a2,2023-05-02 10:00:00 UTC,Sell,ETH,-0.5,USD,$2100.00,$1050.00,$1040.00,$10.00,\n"
                             "65a3,2024-01-02 10:00:00 UTC,Buy,SOL,1,USD,$100.00,$100.00,$101.00,$1.00,\n"),
                        "Coinbase"));
  const auto rows = store.rows(coinbase);
  // The same buy twice in the older export is two trades; the newer one names one of them.
  std::vector<std::string> ids;
  // Digest ids are replaced by one fixed word, so the expectation needn't spell out a computed
  // value.
  for (const auto& row : rows) ids.push_back(ImportParser::isDigestID(row.id) ? "digest" : row.id);
  // Two of the rows share a time, so sorting by id makes the comparison independent of their
  // order.
  std::sort(ids.begin(), ids.end());
  // Three older and three newer rows make six, less two matched pairs: one buy with 65a1 and the
  // sale with 65a2. The second identical buy keeps its digest id.
  EXPECT_EQ(ids, (std::vector<std::string>{"65a1", "65a2", "65a3", "digest"}));
}

TEST_F(ImportStoreTest, CoinbaseFillsOfTwoProductsWithOneTradeIDAreBothKept) {
  ASSERT_TRUE(store.add(file("fills.csv",
                             "Trade ID,Product,Side,Created At,Size,Price,Fee\n"
                             "101,ETH-USD,BUY,2024-03-01T14:05:09Z,1,3000,1\n"
                             "101,SOL-USD,BUY,2024-03-01T14:05:10Z,2,150,0.1\n"),
                        "Coinbase"));
  const auto rows = store.rows(ImportStore::account(Network::coinbase(), "Coinbase"));
  // Rows merge by id, so an id made from "101" alone would have lost one of these trades.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].base, "SOL");
}

TEST_F(ImportStoreTest, TheReadReportsTheLinesOfTheFilesAsItsProgress) {
  ASSERT_TRUE(store.add(file("a.csv", kHeader + kRowA + kRowB), "Binance"));
  ASSERT_TRUE(store.add(file("b.csv", kHeader + kRowC), "Binance"));
  std::vector<SourceProgress> heard;
  const ImportSource source(store);
  const auto read = source.movements(account, Network::binance(), std::nullopt,
                                     [&](const SourceProgress& progress) { heard.push_back(progress); });
  EXPECT_EQ(read.movements.size(), 3u);
  ASSERT_FALSE(heard.empty());
  // Two data lines in one file and one in the other make 3; the header lines aren't counted. The
  // last report must show the work as complete.
  EXPECT_EQ(heard.back(), SourceProgress::fetching(3, 3));
}

TEST_F(ImportStoreTest, LoadReadsOnceAndKeepStoresWhatWasLoaded) {
  const auto csv = file("trades.csv", kHeader + kRowA + kRowB + kFiat);
  // Loading is static and needs no store, so a file can be summarised before anything is kept.
  const auto loaded = ImportStore::load(csv);
  EXPECT_TRUE(loaded.utf8);
  ASSERT_TRUE(loaded.summary);
  EXPECT_EQ(loaded.summary->rows, 2);
  // The file may change or go after it was loaded: what is kept is what was checked.
  fs::remove(csv);
  const auto kept = store.keep(loaded, "Binance");
  ASSERT_TRUE(kept);
  // Loading and then keeping ends in the same report as a single add of this content.
  EXPECT_EQ(*kept, (ImportStore::Added{Network::binance(), 2, {{"quote isn't in USD (EUR)", 1}}, false}));
  EXPECT_EQ(store.rows(account).size(), 2u);
}

// ---- Trades at one time, as the review's ledger meets them -------------------------------------

/// One buy or sale line of a layout at one time; the quantities in BTC, the amount in dollars.
struct Layout {
  const char* name;
  Network venue;
  std::string header;
  // Builds one CSV line from day, side, quantity and dollar amount. The id is ignored by the
  // layouts that have no such column.
  std::function<std::string(const std::string& id, const std::string& time, bool buy, const std::string& qty,
                            const std::string& usd)>
      line;
};

std::vector<Layout> layouts() {
  return {
      {"Coinbase", Network::coinbase(),
       "Timestamp,Transaction Type,Asset,Quantity Transacted,Spot Price Currency,Spot Price at Transaction,"
       "Subtotal,Total (inclusive of fees and/or spread),Fees and/or Spread,Notes\n",
       [](const std::string&, const std::string& time, bool buy, const std::string& qty, const std::string& usd) {
         // The price column stays at 3500 whatever the amount. A sale of 0.00417 for 13.58 doesn't
         // fit that price, so the tests also show that the amount column decides.
         return time + "T10:00:00Z," + (buy ? "Buy" : "Sell") + ",BTC," + qty + ",USD,3500," + usd + "," + usd +
                ",0,\n";
       }},
      {"Coinbase Advanced", Network::coinbase(), "Trade ID,Product,Side,Created At,Size,Price,Fee\n",
       [](const std::string& id, const std::string& time, bool buy, const std::string& qty, const std::string& usd) {
         // The price that gives the amount: size × price.
         return id + ",BTC-USD," + (buy ? "BUY" : "SELL") + "," + time + "T10:00:00Z," + qty + "," +
                std::to_string(std::stod(usd) / std::stod(qty)) + ",0\n";
       }},
      {"Kraken", Network::kraken(), "txid,ordertxid,pair,time,type,ordertype,price,cost,fee,vol,margin,misc,ledgers\n",
       [](const std::string& id, const std::string& time, bool buy, const std::string& qty, const std::string& usd) {
         // The time carries a fraction of a second, and cost comes before volume, so the two
         // numbers swap places compared with the arguments.
         return id + ",O" + id + ",XXBTZUSD," + time + " 10:00:00.1234," + (buy ? "buy" : "sell") + ",market,3500," +
                usd + ",0," + qty + ",0.00000,,\n";
       }},
      {"Binance", Network::binance(), "Date(UTC),Pair,Side,Price,Executed,Amount,Fee\n",
       [](const std::string&, const std::string& time, bool buy, const std::string& qty, const std::string& usd) {
         // Quantity, amount and fee carry their unit as a suffix, as in "0.0039BTC", which the
         // parser must strip.
         return time + " 10:00:00,BTCUSDT," + (buy ? "BUY" : "SELL") + ",3500," + qty + "BTC," + usd + "USDT,0USDT\n";
       }},
  };
}

/// The account's trades as a review's ledger builds them from the import reader.
LedgerResult tripsOf(const ImportStore& store, const std::string& account, const Network& venue) {
  // No start date and no progress callback: the whole account is read. The ledger then runs on a
  // default price snapshot and policy, so the trips rest on the imported trades.
  const auto read = ImportSource(store).movements(account, venue, std::nullopt, {});
  return Ledger::run(ActivityBuilder::build(read.movements), PriceSnapshot{}, LedgerPolicy{});
}

// A trader's file buys 0.0039 BTC and sells 0.00417 at one second: one round trip that sold
// 0.00027 more than it bought, closed, and nothing left open, whichever way round the file
// lists the two. The sale's id sorts before the buy's where the layout has ids.
TEST_F(ImportStoreTest, AnOversellAtOneSecondIsOneClosedTripOnEveryLayout) {
  for (const auto& layout : layouts()) {
    for (const bool buyFirst : {true, false}) {
      SCOPED_TRACE(std::string(layout.name) + (buyFirst ? ", buy first" : ", sale first"));
      const std::string buy = layout.line("TZBUY1", "2019-01-02", true, "0.0039", "13.65");
      const std::string sale = layout.line("TASELL", "2019-01-02", false, "0.00417", "13.58");
      // Each order of the lines gets its own label. Under a shared one the two files would merge
      // into a single account and hide a difference.
      const std::string label = std::string(layout.name) + (buyFirst ? "-a" : "-b");
      ASSERT_TRUE(store.add(file(label + ".csv", layout.header + (buyFirst ? buy + sale : sale + buy)), label));
      const auto result = tripsOf(store, ImportStore::account(layout.venue, label), layout.venue);
      ASSERT_EQ(result.trips.size(), 1u);
      const RoundTrip& trip = result.trips[0];
      EXPECT_TRUE(trip.isClosed());
      EXPECT_FALSE(trip.isScored());  // the review's oversold kind
      // 0.00417 sold less 0.0039 bought.
      EXPECT_NEAR(trip.unmatchedQty, 0.00027, 1e-12);
      // Only the matched part of the sale earns proceeds: 13.58 × 0.0039 / 0.00417 is about 12.70,
      // against a cost of 13.65. The tolerance leaves room for the layout whose price is a
      // quotient rounded to six decimals.
      EXPECT_NEAR(trip.proceeds - trip.costOfSold, 13.58 * 0.0039 / 0.00417 - 13.65, 1e-4);  // about −$0.95
      // The excess stays with the trip as unmatched quantity and isn't counted again as a sale
      // without a buy.
      EXPECT_EQ(result.counts(layout.venue).orphanSells, 0);
    }
  }
}

// Held from an earlier day, sold whole and bought again in one second: the sale ends the
// first trip and the buy opens the next, as the file lists them, also when the buy's id sorts
// first; a file listed newest first (as Binance exports) is read from its end.
TEST_F(ImportStoreTest, ASaleAndABuyAtOneSecondKeepTheFilesOrder) {
  for (const auto& layout : layouts()) {
    for (const bool newestFirst : {false, true}) {
      SCOPED_TRACE(std::string(layout.name) + (newestFirst ? ", newest first" : ", oldest first"));
      // Buy 1 for 3500, sell it the next day for 3600, and buy 0.5 for 1800 in that same second.
      // The earlier day's line is what shows which way round the file runs.
      std::vector<std::string> lines = {layout.line("TC0", "2019-01-01", true, "1", "3500"),
                                        layout.line("TZSELL", "2019-01-02", false, "1", "3600"),
                                        layout.line("TABUY", "2019-01-02", true, "0.5", "1800")};
      if (newestFirst) std::reverse(lines.begin(), lines.end());
      const std::string label = std::string(layout.name) + (newestFirst ? "-new" : "-old");
      ASSERT_TRUE(store.add(file(label + ".csv", layout.header + lines[0] + lines[1] + lines[2]), label));
      const auto result = tripsOf(store, ImportStore::account(layout.venue, label), layout.venue);
      // Taking the second buy before the sale would raise the holding to 1.5 and leave 0.5 in a
      // single trip, so two trips prove the order was kept.
      ASSERT_EQ(result.trips.size(), 2u);
      EXPECT_TRUE(result.trips[0].isScored());
      // 3600 - 3500, with the later buy's cost kept out of the first trip.
      EXPECT_DOUBLE_EQ(result.trips[0].proceeds - result.trips[0].costOfSold, 100);
      EXPECT_FALSE(result.trips[1].isClosed());
      EXPECT_DOUBLE_EQ(result.trips[1].held, 0.5);
    }
  }
}

TEST(ImportStoreScratch, WithoutAFolderKeepsFilesInAPrivateDirectory) {
  // With no folder given the store has to provide its own, and it still supports adding, reading
  // and removing.
  const ImportStore store{std::nullopt};
  EXPECT_NE(store.folder(), fs::temp_directory_path() / "quarvenix-imports");
  TempDir files;
  writeFileText(files / "t.csv", kHeader + kRowA);
  ASSERT_TRUE(store.add(files / "t.csv", "Sample"));
  struct stat info {};
  // lstat looks at the entry itself, so a symbolic link in the folder's place would not pass for
  // the directory it points to.
  ASSERT_EQ(::lstat(store.folder().c_str(), &info), 0);
  // The mask keeps the permission bits and drops the file type; 0700 gives access to the owner
  // alone.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  const auto text = ImportStore::account(Network::binance(), "Sample");
  EXPECT_EQ(store.rows(text).size(), 1u);
  store.remove(text);
  EXPECT_TRUE(store.rows(text).empty());
}

}  // namespace
}  // namespace qx
