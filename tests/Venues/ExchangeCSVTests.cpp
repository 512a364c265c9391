/*
 * Tests the exchange CSV import from its smallest readers up to whole files: first line splitting,
 * numbers, dates, pairs and fee codes, then header detection, the four column layouts, awkward
 * quoting and line ends, and last the step from rows to wallet movements. Most tests hand a short
 * literal file to parse, which gives nothing when no layout fits, and otherwise the venue, the
 * accepted rows and a count of rejected lines under each reason. Reason texts and row ids are
 * compared literally, so a change of wording or id form in the importer has to be made here too.
 * The tests share constants but no changing state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>
#include <string_view>
#include <vector>

#include "Venues/ExchangeCSV.h"

namespace qx {
namespace {
namespace exchange_csv_tests {  // the file's own names, apart from its folder's in the unity build

using namespace ImportParser;
using Strings = std::vector<std::string>;

constexpr Date kAt = 1'709'301'909;  // 2024-03-01 14:05:09 UTC

// Quotes switch the meaning of commas off and on, and may do so in the middle of a field: ab"c,d"e
// is the one field abc,de. A doubled quote inside quotes stands for one quote character, spaces
// around a field are kept, an unclosed quote runs to the end of the line, and a comma at the end
// opens a last empty field, so a,b, has three.
TEST(ExchangeCSV, SplitsLinesLikeTheExports) {
  const std::vector<std::pair<std::string, Strings>> cases = {
      {"a,b,c", {"a", "b", "c"}},
      {"\"1,234.50\",x", {"1,234.50", "x"}},
      {"\"say \"\"hi\"\"\",z", {"say \"hi\"", "z"}},
      {"a,b,", {"a", "b", ""}},
      {",", {"", ""}},
      {" a , b", {" a ", " b"}},
      {"ab\"c,d\"e", {"abc,de"}},
      {"\"open", {"open"}},
      {"\"é,ü\",ß", {"é,ü", "ß"}},
      // A quote or comma with a combining mark on it is a letter of the field, not a mark.
      {"a\"\u0301,b", {"a\"\u0301", "b"}},
      {"a,\u0301b", {"a,\u0301b"}},
  };
  for (const auto& [line, fields] : cases) EXPECT_EQ(splitLine(line), fields) << line;
}

// A comma counts as a thousands separator, so 0,5 reads as 5 and not as one half. A minus counts
// only when it touches the number, which is why "- 4" gives 4, and parentheses don't negate. An
// unfinished exponent is left out (1e gives 1), while a number too large for a double gives no
// value instead of infinity.
TEST(ExchangeCSV, ReadsTheFirstNumberInAField) {
  const std::vector<std::pair<std::optional<std::string_view>, std::optional<double>>> cases = {
      {"$1,234.50", 1234.5}, {"0.001BTC", 0.001}, {"0,5", 5.0},     {"(12.50)", 12.5},
      {"1.5e-3", 0.0015},    {"-3.25 USD", -3.25}, {"USD -.5", -0.5}, {"- 4", 4.0},
      {"1e", 1.0},           {"abc", std::nullopt}, {"", std::nullopt}, {std::nullopt, std::nullopt},
      {"1e999", std::nullopt},
  };
  // The comparison is exact, so the reader has to round as the compiler does: 1.5e-3 must be the
  // very double that the literal 0.0015 is.
  for (const auto& [text, expected] : cases) EXPECT_EQ(number(text), expected) << text.value_or("<none>");
}

// The slash form puts the month first (03/01/2024 is 1 March), a two-digit year belongs to this
// century, and a time without a zone is taken as UTC. Spaces and tabs around the text don't
// matter.
TEST(ExchangeCSV, ReadsDatesInEveryExchangeForm) {
  for (const std::string_view text :
       {"2024-03-01T14:05:09Z", "2024-03-01T14:05:09+00:00", "2024-03-01 14:05:09", "2024-03-01 14:05:09 UTC",
        "03/01/2024 14:05:09", "24-03-01 14:05:09", "  2024-03-01 14:05:09\t"}) {
    EXPECT_EQ(date(text), kAt) << text;
  }
  // The fraction of a second is kept whatever its number of digits, here four and then three. The
  // tolerance is needed because doubles near 1.7 billion lie about 0.00000024 apart.
  EXPECT_NEAR(*date("2024-03-01 14:05:09.1234"), kAt + 0.1234, 1e-6);
  EXPECT_NEAR(*date("2024-03-01T14:05:09.123Z"), kAt + 0.123, 1e-6);
  // The offset is taken off the clock time: 16:05:09 at +02:00 is 14:05:09 UTC.
  EXPECT_EQ(date("2024-03-01T16:05:09+02:00"), kAt);
  // A four-digit year is four digits: a five-digit one is no date, nor is a day the calendar lacks.
  for (const std::string_view text : {"1 March 2024", "02024-03-01 14:05:09", "2023-02-29 10:00:00",
                                      "2024-13-01 10:00:00", "2024-03-01 24:00:00", "", "   "}) {
    // An impossible date gives nothing instead of rolling over, so 29 February 2023 doesn't turn
    // into 1 March, nor hour 24 into the next midnight.
    EXPECT_EQ(date(text), std::nullopt) << text;
  }
  EXPECT_EQ(date(std::nullopt), std::nullopt);
}

// With a separator, empty pieces are skipped and exactly two must remain, so -ETH--USD- splits and
// A-B-C doesn't. Without one, the split depends on a known quote at the end: BTCFDUSD must match
// FDUSD before the shorter USD, or the base would come out as BTCFD. USDT alone leaves no base,
// and DOGEFOO ends in no known quote. Kraken's XBT becomes BTC.
TEST(ExchangeCSV, SplitsPairsWithAndWithoutSeparators) {
  using Pair = std::optional<std::pair<std::string, std::string>>;
  const std::vector<std::pair<std::string_view, Pair>> cases = {
      {"XXBTZUSD", Pair({"BTC", "USD"})}, {"XETHXXBT", Pair({"ETH", "BTC"})}, {"SOLUSDT", Pair({"SOL", "USDT"})},
      {"ETHBTC", Pair({"ETH", "BTC"})},   {"BTCFDUSD", Pair({"BTC", "FDUSD"})}, {"btc-usd", Pair({"BTC", "USD"})},
      {"XBT/EUR", Pair({"BTC", "EUR"})},  {"SOL_USDC", Pair({"SOL", "USDC"})}, {"-ETH--USD-", Pair({"ETH", "USD"})},
      {"A-B-C", std::nullopt},            {"USDT", std::nullopt},              {"DOGEFOO", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(pair(text), expected) << text;
}

// What follows the number is returned in upper case but not trimmed, so "0.1 USDT" gives a code
// with a space in front. Digits of other scripts count as part of the amount too. A field with no
// letters after the number has no code, which is no value and not an empty string.
TEST(ExchangeCSV, TakesTheFeeCodeAfterTheAmount) {
  const std::vector<std::pair<std::optional<std::string_view>, std::optional<std::string>>> cases = {
      {"0.0001BNB", "BNB"}, {"1,000.5usdt", "USDT"}, {"0.1 USDT", " USDT"}, {"-0.5eth", "ETH"},
      {"12", std::nullopt}, {"", std::nullopt},       {std::nullopt, std::nullopt}, {"٣٤BNB", "BNB"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(feeCode(text), expected) << text.value_or("<none>");
}

// ---- Header detection -----------------------------------------------------------------------

TEST(ExchangeCSV, FindsTheHeaderPastPreambleInAnyOrderAndCase) {
  // Column names match without regard to case or the spaces around them, and their order is free.
  // The preamble has commas and a blank line of its own, so the header can't simply be the first
  // line or the first one with several fields.
  const auto parsed = parse(
      "You can use this transaction report to inform your likely tax obligations.\n"
      "User,trader@example.com,abc\n"
      "\n"
      "Notes, SUBTOTAL ,Quantity Transacted,Asset,TIMESTAMP,Transaction Type,ID\n"
      "x,\"$1,000.00\",0.5,eth,2024-03-01T14:05:09Z,Buy,cb-1\n");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->venue, Network::coinbase());
  ASSERT_EQ(parsed->rows.size(), 1u);
  // The file has no currency and no fee column, so the quote falls back to USD and the fee to 0.
  // The amount is the subtotal, $1,000.00, and the asset is put in upper case.
  EXPECT_EQ(parsed->rows[0], (ImportRow{"cb-1", kAt, "ETH", "USD", ImportRow::Side::buy, 0.5, 1000, 0, std::nullopt}));
}

TEST(ExchangeCSV, RecognisesLayoutsInTheirOrder) {
  // Both Coinbase layouts in one header: the transaction history wins.
  const auto both = parse("trade id,product,side,size,price,fee,transaction type,asset,quantity transacted\n");
  // A header with no lines under it is still a recognised file: the result exists and is empty,
  // unlike text with unknown columns, which gives no result.
  ASSERT_TRUE(both);
  EXPECT_EQ(both->venue, Network::coinbase());
  EXPECT_TRUE(both->rows.empty());
  EXPECT_TRUE(both->rejected.empty());

  // A layout fits when the columns it needs are there. Kraken's ordertxid, misc and ledgers do no
  // harm, while the Binance header without Fee fits nothing.
  const std::vector<std::pair<std::string_view, std::optional<Network>>> headers = {
      {"txid,ordertxid,pair,time,type,ordertype,price,cost,fee,vol,margin,misc,ledgers", Network::kraken()},
      {"Date(UTC),Pair,Side,Price,Executed,Amount,Fee", Network::binance()},
      {"Trade ID,Product,Side,Created At,Size,Price,Fee,Total", Network::coinbase()},
      {"Date(UTC),Pair,Side,Price,Executed,Amount", std::nullopt},
      {"", std::nullopt},
      {"just,some,columns\n1,2,3", std::nullopt},
  };
  for (const auto& [text, venue] : headers) {
    const auto parsed = parse(text);
    // Putting the venue into an optional lets text that parses to nothing be compared with nullopt
    // by the same check.
    EXPECT_EQ(parsed ? std::optional(parsed->venue) : std::nullopt, venue) << text;
  }
}

TEST(ExchangeCSV, TheVenueListIsTheLayoutsVenuesAndNamesThemInTheTexts) {
  // The order is part of the check, and venueNames below gives the names in this same order.
  // Coinbase stands once although two of the four layouts are its own.
  const std::vector<Network> expected = {Network::coinbase(), Network::kraken(), Network::binance()};
  EXPECT_EQ(venues(), expected);
  // Every layout's venue is on the list: a header of each of the four.
  for (const std::string_view header : {"transaction type,asset,quantity transacted", "trade id,product,side,size,price,fee",
                                        "txid,pair,time,type,price,cost,fee,vol",
                                        "Date(UTC),Pair,Side,Price,Executed,Amount,Fee"}) {
    const auto parsed = parse(header);
    ASSERT_TRUE(parsed) << header;
    // venues() is called several times in this one expression, so it has to refer to the same
    // container each time; a fresh copy per call would compare iterators of unrelated vectors.
    EXPECT_NE(std::find(venues().begin(), venues().end(), parsed->venue), venues().end()) << header;
  }
  EXPECT_EQ(venueNames(), "Coinbase, Kraken or Binance");
  // The argument asks for the comma before "or".
  EXPECT_EQ(venueNames(true), "Coinbase, Kraken, or Binance");
}

TEST(ExchangeCSV, DropsALeadingByteOrderMark) {
  // Left in place, the three bytes would become part of the first column name, and Transaction
  // Type would not be found. The last escape ends at BF because T is no hex digit; a column name
  // that starts with A to F would need the literal broken in two there.
  const auto parsed = parse("\xEF\xBB\xBFTransaction Type,Asset,Quantity Transacted,Timestamp,Subtotal\n"
                            "Sell,BTC,0.01,2024-03-01T14:05:09Z,600\n");
  ASSERT_TRUE(parsed);
  ASSERT_EQ(parsed->rows.size(), 1u);
  EXPECT_EQ(parsed->rows[0].side, ImportRow::Side::sell);
}

// ---- The four layouts, with every reason ------------------------------------------------------

TEST(ExchangeCSV, ReadsCoinbaseHistoryAndCountsWhatItLeavesOut) {
  // Of the eight lines below the header one is a trade, and the other seven are each turned away
  // for a different reason.
  const auto parsed = parse(
      "ID,Timestamp,Transaction Type,Asset,Quantity Transacted,Price Currency,Price at Transaction,Subtotal,"
      "Fees and/or Spread\n"
      "a1,2024-03-01 14:05:09 UTC,Advanced Trade Sell,sol,-2,USD,$100,,$1.50\n"
      "a2,2024-03-01T14:05:09Z,Send,BTC,0.1,USD,60000,6000,0\n"
      "a3,2024-03-01T14:05:09Z,,BTC,0.1,USD,60000,6000,0\n"
      "a4,yesterday,Buy,BTC,0.1,USD,60000,6000,0\n"
      "a5,2024-03-01T14:05:09Z,Buy,BTC,0.1,eur,60000,6000,0\n"
      "a6,2024-03-01T14:05:09Z,Buy,BTC,0,USD,60000,6000,0\n"
      "a7,2024-03-01T14:05:09Z, Receive ,BTC,0.1,USD,60000,6000,0\n"
      "too,short\n");
  ASSERT_TRUE(parsed);
  ASSERT_EQ(parsed->rows.size(), 1u);
  // "Advanced Trade Sell" counts as a sell, and its quantity of -2 is taken as 2. The subtotal is
  // empty, so the amount is worked out as 2 times $100, which is 200, with the fee of $1.50 kept
  // apart.
  EXPECT_EQ(parsed->rows[0], (ImportRow{"a1", kAt, "SOL", "USD", ImportRow::Side::sell, 2, 200, 1.5, std::nullopt}));
  // The reason carries the trimmed transaction type, so " Receive " is reported as Receive, and
  // the currency in upper case, so eur becomes EUR. An empty type has nothing to name and falls
  // under "not a buy or sell". A line is counted under one reason only, which makes the counts add
  // up to the lines left out.
  const std::map<std::string, std::int64_t> reasons = {
      {"not a trade (Send)", 1}, {"not a trade (Receive)", 1},       {"not a buy or sell", 1},
      {"no date", 1},            {"quote isn't in USD (EUR)", 1}, {"no amount", 1},
      {"fewer columns than the header", 1}};
  EXPECT_EQ(parsed->rejected, reasons);
}

// Price and quantity may each read while their product overflows: the row has no amount, and
// no infinite amount reaches the movements or the import store's file.
TEST(ExchangeCSV, APriceTimesQuantityThatOverflowsIsNoAmount) {
  // 1e200 times 1e200 is 1e400, beyond the largest double of about 1.8e308. Both Coinbase layouts
  // can arrive at the amount by this product, so there is a file for each. The good second row
  // shows that reading goes on after the bad one.
  const std::vector<std::string> files = {
      "Timestamp,Transaction Type,Asset,Quantity Transacted,Price at Transaction\n"
      "2024-03-01T14:05:09Z,Buy,BTC,1e200,1e200\n"
      "2024-03-01T14:05:09Z,Buy,BTC,0.1,60000\n",
      "Trade ID,Product,Side,Created At,Size,Price,Fee\n"
      "t1,ETH-USD,BUY,2024-03-01T14:05:09Z,1e200,1e200,1\n"
      "t2,ETH-USD,BUY,2024-03-01T14:05:09Z,0.5,2000,1\n",
  };
  for (const auto& file : files) {
    const auto parsed = parse(file);
    ASSERT_TRUE(parsed) << file;
    ASSERT_EQ(parsed->rows.size(), 1u) << file;
    EXPECT_TRUE(std::isfinite(parsed->rows[0].quoteQty)) << file;
    EXPECT_EQ(parsed->rejected, (std::map<std::string, std::int64_t>{{"no amount", 1}})) << file;
  }
}

TEST(ExchangeCSV, ReadsCoinbaseFills) {
  const auto parsed = parse(
      "Trade ID,Product,Side,Created At,Size,Price,Fee\n"
      "t1,ETH-USDC,BUY,2024-03-01T14:05:09Z,0.5,2000,1\n"
      ",SOL-USD,sell,2024-03-01T14:05:09Z,3,150,0.2\n"
      ",SOL-USD,sell,2024-03-01T14:05:09Z,3,150,0.2\n"
      "t4,A-B-C,BUY,2024-03-01T14:05:09Z,1,1,0\n"
      "t5,ETH-EUR,BUY,2024-03-01T14:05:09Z,1,1,0\n"
      "t6,ETH-USD,HOLD,2024-03-01T14:05:09Z,1,1,0\n"
      "t7,ETH-USD,BUY,2024-03-01T14:05:09Z,-1,1,0\n");
  ASSERT_TRUE(parsed);
  ASSERT_EQ(parsed->rows.size(), 3u);
  // The amount is size times price, 0.5 times 2000, and the id joins the product and the trade id.
  EXPECT_EQ(parsed->rows[0],
            (ImportRow{"ETH-USDC:t1", kAt, "ETH", "USDC", ImportRow::Side::buy, 0.5, 1000, 1, std::nullopt}));
  // Rows whose trade id is empty keep apart under their digest ids.
  EXPECT_TRUE(std::regex_match(parsed->rows[1].id, std::regex("[0-9a-f]{16}\\.1")));
  // The two lines are the same, so they share the 16 hex digits, and the number after the dot
  // counts the repeats. Without that number the second trade would look like the first one read
  // again.
  EXPECT_EQ(parsed->rows[2].id, parsed->rows[1].id.substr(0, 16) + ".2");
  // A negative size is no amount here, although the transaction history accepts a negative
  // quantity on a sell.
  const std::map<std::string, std::int64_t> reasons = {
      {"unknown pair", 1}, {"quote isn't in USD (EUR)", 1}, {"not a buy or sell", 1}, {"no amount", 1}};
  EXPECT_EQ(parsed->rejected, reasons);
}

TEST(ExchangeCSV, ReadsKrakenTrades) {
  // K1 and K3 show that margin is judged as a number: 0.00000 and 0 are both no margin, while 0.5
  // on K2 marks a margin trade. K5 has a volume but a cost of 0, which is no amount.
  const auto parsed = parse(
      "\"txid\",\"ordertxid\",\"pair\",\"time\",\"type\",\"ordertype\",\"price\",\"cost\",\"fee\",\"vol\",\"margin\"\n"
      "\"K1\",\"O1\",\"XXBTZUSD\",\"2024-03-01 14:05:09.1234\",\"buy\",\"limit\",\"60000\",\"600\",\"0.96\",\"0.01\","
      "\"0.00000\"\n"
      "\"K2\",\"O2\",\"XXBTZUSD\",\"2024-03-01 14:05:09\",\"sell\",\"limit\",\"60000\",\"600\",\"0.96\",\"0.01\",\"0.5\"\n"
      "\"K3\",\"O3\",\"XBT/EUR\",\"2024-03-01 14:05:09\",\"buy\",\"limit\",\"1\",\"1\",\"0\",\"1\",\"0\"\n"
      "\"K4\",\"O4\",\"XETHXXBT\",\"2024-03-01 14:05:09\",\"buy\",\"limit\",\"0.05\",\"0.05\",\"0\",\"1\",\"0\"\n"
      "\"K5\",\"O5\",\"XXBTZUSD\",\"2024-03-01 14:05:09\",\"buy\",\"limit\",\"1\",\"0\",\"0\",\"1\",\"0\"\n");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->venue, Network::kraken());
  ASSERT_EQ(parsed->rows.size(), 2u);
  EXPECT_EQ(parsed->rows[0].base, "BTC");
  EXPECT_EQ(parsed->rows[0].quote, "USD");
  EXPECT_DOUBLE_EQ(parsed->rows[0].fee, 0.96);
  EXPECT_EQ(parsed->rows[1].id, "K4");
  // A coin is accepted as the quote where another national currency such as EUR is not, so the
  // cost of K4 is 0.05 BTC.
  EXPECT_EQ(parsed->rows[1].quote, "BTC");
  const std::map<std::string, std::int64_t> reasons = {
      {"margin trade", 1}, {"quote isn't in USD (EUR)", 1}, {"no amount", 1}};
  EXPECT_EQ(parsed->rejected, reasons);
}

TEST(ExchangeCSV, ReadsBinanceTradesWithTheirFeeAsset) {
  // Amounts carry their ticker directly behind the number. The fourth row has the ticker BTC and
  // no number in Executed, so it has no amount.
  const auto parsed = parse(
      "Date(UTC),Pair,Side,Price,Executed,Amount,Fee\n"
      "2024-03-01 14:05:09,BTCUSDT,BUY,60000,0.01BTC,600USDT,0.0001BNB\n"
      "2024-03-01 14:05:09,BTCUSDT,SELL,60000,0.01BTC,600USDT,0.1USDT\n"
      "2024-03-01 14:05:09,BTCTRY,SELL,60000,0.01BTC,600TRY,0.1TRY\n"
      "2024-03-01 14:05:09,BTCUSDT,SELL,60000,BTC,600USDT,0.1USDT\n"
      "not a date,BTCUSDT,SELL,60000,0.01BTC,600USDT,0.1USDT\n");
  ASSERT_TRUE(parsed);
  ASSERT_EQ(parsed->rows.size(), 2u);
  EXPECT_EQ(parsed->rows[0].feeAsset, "BNB");
  EXPECT_DOUBLE_EQ(parsed->rows[0].fee, 0.0001);
  // A fee in the pair's own quote currency leaves feeAsset empty; it is filled when the fee was
  // paid in something else, as with BNB in the first row.
  EXPECT_EQ(parsed->rows[1].feeAsset, std::nullopt);
  EXPECT_DOUBLE_EQ(parsed->rows[1].fee, 0.1);
  const std::map<std::string, std::int64_t> reasons = {
      {"quote isn't in USD (TRY)", 1}, {"no amount", 1}, {"no date", 1}};
  EXPECT_EQ(parsed->rejected, reasons);
}

// These Binance rows have no trade id, so a digest of the row stands in for one, with a running
// number for equal rows. The same file has to give the same ids again, or a second import could
// not recognise its rows.
TEST(ExchangeCSV, DigestIdsAreStableAndCountRepeats) {
  const std::string header = "Date(UTC),Pair,Side,Price,Executed,Amount,Fee";
  const std::string row = "2024-03-01 14:05:09,SOLUSDT,BUY,150,1,150,0.1";
  const auto lf = parse(header + "\n" + row + "\n" + row + "\n" + row + "\n");
  const auto crlf = parse(header + "\r\n" + row + "\r\n" + row + "\r\n" + row + "\r\n");
  ASSERT_TRUE(lf && crlf);
  // The whole results are compared, ids included. A carriage return left in the digested text
  // would give the second file other ids.
  EXPECT_EQ(*lf, *crlf);
  ASSERT_EQ(lf->rows.size(), 3u);
  const auto stem = lf->rows[0].id.substr(0, 16);
  EXPECT_EQ(lf->rows[0].id, stem + ".1");
  EXPECT_EQ(lf->rows[1].id, stem + ".2");
  EXPECT_EQ(lf->rows[2].id, stem + ".3");
}

TEST(ExchangeCSV, ExtraFieldsAreIgnoredAndALaterDuplicateColumnWins) {
  // The line has ten fields for eight columns, and the two beyond the header are dropped. Pair is
  // named twice, and the value under the second one, SOLUSDT, is used in place of "nonsense".
  const auto parsed = parse("Date(UTC),Pair,Side,Price,Executed,Amount,Fee,Pair\n"
                            "2024-03-01 14:05:09,nonsense,BUY,150,1,150,0.1,SOLUSDT,extra,more\n");
  ASSERT_TRUE(parsed);
  ASSERT_EQ(parsed->rows.size(), 1u);
  EXPECT_EQ(parsed->rows[0].base, "SOL");
}

// ---- Exchange files as they are exported ------------------------------------------------------

TEST(ExchangeCSV, BinanceAmountsOfTickersThatStartWithDigits) {
  // The ticker has to be cut off before the number is read, because its leading digits would
  // otherwise join the amount. 5.11INCH less 1INCH leaves 5.1, and 121000SATS less 1000SATS leaves
  // 12, where a plain reading would give 5.11 and 121000.
  const auto parsed = parse(
      "Date(UTC),Pair,Side,Price,Executed,Amount,Fee\n"
      "2024-03-01 14:05:09,1INCHUSDT,BUY,0.5,5.11INCH,2.55USDT,0.11INCH\n"
      "2024-03-01 14:05:09,1000SATSUSDT,SELL,0.0003,121000SATS,0.0036USDT,0.1 USDT\n"
      "2024-03-01 14:05:09,BTCUSDT,BUY,60000,0.01btc,600usdt,0.0001BNB\n");
  ASSERT_TRUE(parsed);
  ASSERT_EQ(parsed->rows.size(), 3u);
  struct Case {
    double qty, quoteQty, fee;
    std::optional<std::string> feeAsset;
  };
  // The first fee is in the base coin and is named; the second is in the quote, written with a
  // space before USDT, and still counts as the quote's own.
  const std::vector<Case> cases = {{5.1, 2.55, 0.1, "1INCH"}, {12, 0.0036, 0.1, std::nullopt}, {0.01, 600, 0.0001, "BNB"}};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_DOUBLE_EQ(parsed->rows[i].qty, cases[i].qty) << i;
    EXPECT_DOUBLE_EQ(parsed->rows[i].quoteQty, cases[i].quoteQty) << i;
    EXPECT_DOUBLE_EQ(parsed->rows[i].fee, cases[i].fee) << i;
    EXPECT_EQ(parsed->rows[i].feeAsset, cases[i].feeAsset) << i;
  }
  // A ticker of digits only is never cut off: it could be the amount's own digits.
  EXPECT_EQ(amount("5.11", {"11"}), 5.11);
  // Nothing is left once the ticker is cut off, which is no amount and not zero.
  EXPECT_EQ(amount("USDT", {"USDT"}), std::nullopt);
}

TEST(ExchangeCSV, ALoneCarriageReturnEndsALine) {
  const std::string lines[] = {"Timestamp,Transaction Type,Asset,Quantity Transacted,Subtotal",
                               "2024-03-01T14:05:09Z,Buy,ETH,0.5,1000", "2024-03-01T14:05:10Z,Sell,ETH,0.5,1100"};
  std::string lf, cr, mixed;
  for (const auto& line : lines) {
    lf += line + "\n";
    cr += line + "\r";
  }
  // This text uses a CRLF, then a lone CR, and ends without any line end. The CRLF has to count as
  // one break, and the last line must be read all the same.
  mixed = lines[0] + "\r\n" + lines[1] + "\r" + lines[2];
  const auto byLF = parse(lf);
  ASSERT_TRUE(byLF);
  EXPECT_EQ(byLF->rows.size(), 2u);
  // There is no ID column, so the digest ids take part in this comparison and must not depend on
  // the line ends.
  EXPECT_EQ(parse(cr), byLF);
  EXPECT_EQ(parse(mixed), byLF);
}

TEST(ExchangeCSV, EveryLineTheSplitterCannotReadIsCounted) {
  // Five of six trades wrapped whole in quotes, as some exports write them.
  const std::string header = "Date(UTC),Pair,Side,Price,Executed,Amount,Fee\n";
  // To the splitter a line wrapped in quotes is one field with commas in it, so it has to be
  // opened and split again. That is done only when it then has exactly as many fields as the
  // header, which is stricter than for a plain line, where extra fields are ignored.
  std::string wrapped = header + "2024-03-01 14:05:09,SOLUSDT,BUY,150,1,150,0.1\n";
  // The days run from 02 to 06. The zero is part of the literal, so more than eight rounds would
  // make a day of three digits.
  for (int i = 0; i < 5; ++i) wrapped += "\"2024-03-0" + std::to_string(i + 2) + " 14:05:09,SOLUSDT,SELL,150,1,150,0.1\"\n";
  const auto read = parse(wrapped);
  ASSERT_TRUE(read);
  ASSERT_EQ(read->rows.size(), 6u);
  EXPECT_TRUE(read->rejected.empty());
  // Row 0 is 1 March, so row 3 is the third wrapped line, 4 March, three days of 86,400 seconds
  // later.
  EXPECT_EQ(read->rows[3].time, kAt + 3 * 86400);

  // Lines with no safe reading are counted, each under its reason.
  const auto broken = parse(header +
                            "\"2024-03-01 14:05:09,SOLUSDT,BUY,150,1\"\n"          // wrapped, too few columns
                            "\"2024-03-01 14:05:09,SOLUSDT,BUY,150,1,150,0.1,x\"\n"  // wrapped, one too many
                            "2024-03-01 14:05:09,SOLUSDT\n"                          // short
                            "2024-03-01 14:05:09,SOLUSDT,BUY,150,1,150,0.1\n");
  ASSERT_TRUE(broken);
  EXPECT_EQ(broken->rows.size(), 1u);
  const std::map<std::string, std::int64_t> reasons = {{"fewer columns than the header", 2},
                                                       {"more columns than the header", 1}};
  EXPECT_EQ(broken->rejected, reasons);
}

TEST(ExchangeCSV, AQuotedCellWithALineBreakGoesOnOverTheNextLine) {
  // The quoted note of a1 opens at the start of its cell and closes on the next line, so the two
  // lines make one row and the comma in "second, line" splits nothing.
  const auto parsed = parse(
      "ID,Timestamp,Transaction Type,Asset,Quantity Transacted,Notes,Subtotal\n"
      "a1,2024-03-01T14:05:09Z,Buy,ETH,0.5,\"first line\r\nsecond, line\",1000\n"
      "a2,2024-03-01T14:05:09Z,Buy,ETH,0.5,stray \" quote,1000\n"
      "a3,2024-03-01T14:05:09Z,Buy,ETH,0.5,\"never closed,1000\n"
      "a4,2024-03-01T14:05:09Z,Sell,ETH,0.5,,1100\n");
  ASSERT_TRUE(parsed);
  // A quote in the middle of a cell, or one never closed, quotes the rest of its own line
  // only (those rows lose their subtotal); no later row is swallowed.
  ASSERT_EQ(parsed->rows.size(), 2u);
  EXPECT_EQ(parsed->rows[0].id, "a1");
  EXPECT_DOUBLE_EQ(parsed->rows[0].quoteQty, 1000);
  EXPECT_EQ(parsed->rows[1].id, "a4");
  // Both damaged rows end up with six fields for seven columns, yet they are reported for the
  // missing amount and not for missing columns.
  EXPECT_EQ(parsed->rejected, (std::map<std::string, std::int64_t>{{"no amount", 2}}));
}

// Two products can each have a trade 7, so the trade id alone would make the second trade pass for
// a repeat of the first.
TEST(ExchangeCSV, CoinbaseFillsAreKeyedByProductAndTradeID) {
  const auto parsed = parse(
      "Trade ID,Product,Side,Created At,Size,Price,Fee\n"
      "7,ETH-USD,BUY,2024-03-01T14:05:09Z,1,3000,1\n"
      "7,SOL-USD,BUY,2024-03-01T14:05:09Z,2,150,0.1\n");
  ASSERT_TRUE(parsed);
  ASSERT_EQ(parsed->rows.size(), 2u);
  EXPECT_NE(parsed->rows[0].id, parsed->rows[1].id);
  EXPECT_EQ(parsed->rows[1].id, "SOL-USD:7");
}

TEST(ExchangeCSV, CoinbaseHistoryOfTheCurrencyNamedColumns) {
  const std::string row = "2021-03-01T14:05:09Z,Buy,ETH,0.5,2000,1000,1010,10,Bought\n";
  const auto usd = parse(
      "Timestamp,Transaction Type,Asset,Quantity Transacted,USD Spot Price at Transaction,USD Subtotal,"
      "USD Total (inclusive of fees),USD Fees,Notes\n" +
      row + "2021-03-01T14:05:09Z,Sell,ETH,0.5,2000,,,3,Sold\n");
  ASSERT_TRUE(usd);
  ASSERT_EQ(usd->rows.size(), 2u);
  EXPECT_EQ(usd->rows[0].quote, "USD");
  // The total of 1010 already contains the fee of 10. The amount has to come from the subtotal, or
  // the fee would be counted twice.
  EXPECT_DOUBLE_EQ(usd->rows[0].quoteQty, 1000);
  EXPECT_DOUBLE_EQ(usd->rows[0].fee, 10);
  EXPECT_DOUBLE_EQ(usd->rows[1].quoteQty, 1000);  // from the spot price, without a subtotal
  EXPECT_TRUE(usd->rejected.empty());

  // Amounts in another currency are never read as dollars.
  for (const std::string code : {"EUR", "SGD"}) {
    // The currency stands only in the column names here, so the importer has to take it from the
    // header; the data line is the same one that was accepted as dollars above.
    const auto other = parse("Timestamp,Transaction Type,Asset,Quantity Transacted," + code +
                             " Spot Price at Transaction," + code + " Subtotal," + code +
                             " Total (inclusive of fees)," + code + " Fees,Notes\n" + row);
    ASSERT_TRUE(other);
    EXPECT_TRUE(other->rows.empty()) << code;
    EXPECT_EQ(other->rejected, (std::map<std::string, std::int64_t>{{"quote isn't in USD (" + code + ")", 1}}));
  }
}

TEST(ExchangeCSV, ReadingReportsItsLinesAndCanKeepNoRows) {
  std::string text = "Date(UTC),Pair,Side,Price,Executed,Amount,Fee\n";
  // The text has to be long enough for a progress report before the end, since the checks below
  // expect at least two.
  for (int i = 0; i < 70'000; ++i) text += "2024-03-01 14:05:09,SOLUSDT,BUY,150,1,150,0.1\n";
  std::vector<std::pair<std::int64_t, std::int64_t>> heard;
  std::int64_t handed = 0;
  const auto summary = read(text, [&](ImportRow&&) { ++handed; },
                            [&](std::int64_t done, std::int64_t of) { heard.emplace_back(done, of); });
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->rows, 70'000);
  EXPECT_EQ(handed, 70'000);
  ASSERT_GE(heard.size(), 2u);
  EXPECT_LT(heard.front().first, heard.front().second);
  // The last report is complete, and its total counts the lines below the header without the
  // header itself.
  EXPECT_EQ(heard.back().first, 70'000);
  EXPECT_EQ(heard.back().second, 70'000);
  // An empty row callback is allowed: the rows are still read and counted, but handed to nobody.
  EXPECT_EQ(read(text, {})->rows, 70'000);
}

// ---- Movements ---------------------------------------------------------------------------------

TEST(ExchangeCSV, TurnsRowsIntoMovements) {
  const std::string account = "import:coinbase:Main";
  const std::vector<ImportRow> rows = {
      {"buy", kAt, "ETH", "USDC", ImportRow::Side::buy, 0.5, 1000, 1, std::nullopt},
      {"sell", kAt + 1, "BTC", "ETH", ImportRow::Side::sell, 0.01, 0.2, 0.001, std::nullopt},
      {"base-fee", kAt + 2, "SOL", "USD", ImportRow::Side::buy, 2, 300, 0.01, "SOL"},
      {"all-fee", kAt + 3, "SOL", "USD", ImportRow::Side::buy, 2, 300, 2, "SOL"},
      {"bnb-fee", kAt + 4, "BTC", "USDT", ImportRow::Side::buy, 0.01, 600, 0.0001, "BNB"},
      {"same", kAt + 5, "BTC", "BTC", ImportRow::Side::buy, 1, 1, 0, std::nullopt},
  };
  const auto moved = movements(rows, account, Network::coinbase());
  // Six rows give five movements, because the one with BTC on both sides is dropped. The assertion
  // guards the fixed indexes used below.
  ASSERT_EQ(moved.size(), 5u);

  // A dollar quote such as USDC is booked under "native" and gets no entry in symbols. The fee of
  // 1 stays in its own field and is not taken from the -1000.
  EXPECT_EQ(moved[0].deltas, (std::map<std::string, double>{{"ETH", 0.5}, {"native", -1000}}));
  EXPECT_EQ(moved[0].fee, 1);
  EXPECT_EQ(moved[0].symbols, (std::map<std::string, std::string>{{"ETH", "ETH"}}));
  EXPECT_EQ(moved[0].wallet, account);
  EXPECT_EQ(moved[0].txID, "buy");
  EXPECT_TRUE(moved[0].initiated);
  EXPECT_EQ(moved[0].network, Network::coinbase());

  EXPECT_DOUBLE_EQ(moved[1].deltas.at("BTC"), -0.01);
  // A fee in a coin quote is taken from what the sale brought in, 0.2 less 0.001, so the
  // movement's own fee is 0; leaving it there as well would charge it twice.
  EXPECT_DOUBLE_EQ(moved[1].deltas.at("ETH"), 0.199);
  EXPECT_EQ(moved[1].fee, 0);
  EXPECT_EQ(moved[1].symbols, (std::map<std::string, std::string>{{"BTC", "BTC"}, {"ETH", "ETH"}}));

  // The fee was paid in the coin bought, so 2 less 0.01 arrives and no separate fee remains.
  EXPECT_DOUBLE_EQ(moved[2].deltas.at("SOL"), 1.99);
  EXPECT_EQ(moved[2].fee, 0);

  // A buy whose whole amount went to its fee moves no SOL at all.
  EXPECT_FALSE(moved[3].deltas.contains("SOL"));

  // BNB is neither side of the BTC/USDT trade, so there is no delta to take the fee from, and it
  // stays a fee with its asset named.
  EXPECT_EQ(moved[4].fee, 0.0001);
  EXPECT_EQ(moved[4].feeAsset, "BNB");
}

}  // namespace exchange_csv_tests
}  // namespace
}  // namespace qx
