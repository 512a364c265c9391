#include <gtest/gtest.h>

#include <regex>

#include "Venues/ExchangeCSV.h"

namespace qx {
namespace {
namespace exchange_csv_tests {  // the file's own names, apart from its folder's in the unity build

using namespace ImportParser;
using Strings = std::vector<std::string>;

constexpr Date kAt = 1'709'301'909;  // 2024-03-01 14:05:09 UTC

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
  };
  for (const auto& [line, fields] : cases) EXPECT_EQ(splitLine(line), fields) << line;
}

TEST(ExchangeCSV, ReadsTheFirstNumberInAField) {
  const std::vector<std::pair<std::optional<std::string_view>, std::optional<double>>> cases = {
      {"$1,234.50", 1234.5}, {"0.001BTC", 0.001}, {"0,5", 5.0},     {"(12.50)", 12.5},
      {"1.5e-3", 0.0015},    {"-3.25 USD", -3.25}, {"USD -.5", -0.5}, {"- 4", 4.0},
      {"1e", 1.0},           {"abc", std::nullopt}, {"", std::nullopt}, {std::nullopt, std::nullopt},
      {"1e999", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(number(text), expected) << text.value_or("<none>");
}

TEST(ExchangeCSV, ReadsDatesInEveryExchangeForm) {
  for (const std::string_view text :
       {"2024-03-01T14:05:09Z", "2024-03-01T14:05:09+00:00", "2024-03-01 14:05:09", "2024-03-01 14:05:09 UTC",
        "03/01/2024 14:05:09", "24-03-01 14:05:09", "  2024-03-01 14:05:09\t"}) {
    EXPECT_EQ(date(text), kAt) << text;
  }
  EXPECT_NEAR(*date("2024-03-01 14:05:09.1234"), kAt + 0.1234, 1e-6);
  EXPECT_NEAR(*date("2024-03-01T14:05:09.123Z"), kAt + 0.123, 1e-6);
  EXPECT_EQ(date("2024-03-01T16:05:09+02:00"), kAt);
  // A four-digit year is four digits: a five-digit one is no date, nor is a day the calendar lacks.
  for (const std::string_view text : {"1 March 2024", "02024-03-01 14:05:09", "2023-02-29 10:00:00",
                                      "2024-13-01 10:00:00", "2024-03-01 24:00:00", "", "   "}) {
    EXPECT_EQ(date(text), std::nullopt) << text;
  }
  EXPECT_EQ(date(std::nullopt), std::nullopt);
}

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

TEST(ExchangeCSV, TakesTheFeeCodeAfterTheAmount) {
  const std::vector<std::pair<std::optional<std::string_view>, std::optional<std::string>>> cases = {
      {"0.0001BNB", "BNB"}, {"1,000.5usdt", "USDT"}, {"0.1 USDT", " USDT"}, {"-0.5eth", "ETH"},
      {"12", std::nullopt}, {"", std::nullopt},       {std::nullopt, std::nullopt}, {"٣٤BNB", "BNB"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(feeCode(text), expected) << text.value_or("<none>");
}

// ---- Header detection -----------------------------------------------------------------------

TEST(ExchangeCSV, FindsTheHeaderPastPreambleInAnyOrderAndCase) {
  const auto parsed = parse(
      "You can use this transaction report to inform your likely tax obligations.\n"
      "User,trader@example.com,abc\n"
      "\n"
      "Notes, SUBTOTAL ,Quantity Transacted,Asset,TIMESTAMP,Transaction Type,ID\n"
      "x,\"$1,000.00\",0.5,eth,2024-03-01T14:05:09Z,Buy,cb-1\n");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->venue, Network::coinbase());
  ASSERT_EQ(parsed->rows.size(), 1u);
  EXPECT_EQ(parsed->rows[0], (ImportRow{"cb-1", kAt, "ETH", "USD", ImportRow::Side::buy, 0.5, 1000, 0, std::nullopt}));
}

TEST(ExchangeCSV, RecognisesLayoutsInTheirOrder) {
  // Both Coinbase layouts in one header: the transaction history wins.
  const auto both = parse("trade id,product,side,size,price,fee,transaction type,asset,quantity transacted\n");
  ASSERT_TRUE(both);
  EXPECT_EQ(both->venue, Network::coinbase());
  EXPECT_TRUE(both->rows.empty());
  EXPECT_TRUE(both->rejected.empty());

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
    EXPECT_EQ(parsed ? std::optional(parsed->venue) : std::nullopt, venue) << text;
  }
}

TEST(ExchangeCSV, DropsALeadingByteOrderMark) {
  const auto parsed = parse("\xEF\xBB\xBFTransaction Type,Asset,Quantity Transacted,Timestamp,Subtotal\n"
                            "Sell,BTC,0.01,2024-03-01T14:05:09Z,600\n");
  ASSERT_TRUE(parsed);
  ASSERT_EQ(parsed->rows.size(), 1u);
  EXPECT_EQ(parsed->rows[0].side, ImportRow::Side::sell);
}

// ---- The four layouts, with every reason ------------------------------------------------------

TEST(ExchangeCSV, ReadsCoinbaseHistoryAndCountsWhatItLeavesOut) {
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
  EXPECT_EQ(parsed->rows[0], (ImportRow{"a1", kAt, "SOL", "USD", ImportRow::Side::sell, 2, 200, 1.5, std::nullopt}));
  const std::map<std::string, std::int64_t> reasons = {{"not a trade (Send)", 1},     {"not a trade (Receive)", 1},
                                                       {"not a buy or sell", 1},      {"no date", 1},
                                                       {"quote isn't in USD (EUR)", 1}, {"no amount", 1}};
  EXPECT_EQ(parsed->rejected, reasons);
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
  EXPECT_EQ(parsed->rows[0], (ImportRow{"t1", kAt, "ETH", "USDC", ImportRow::Side::buy, 0.5, 1000, 1, std::nullopt}));
  // Rows whose trade id is empty keep apart under their digest ids.
  EXPECT_TRUE(std::regex_match(parsed->rows[1].id, std::regex("[0-9a-f]{16}\\.1")));
  EXPECT_EQ(parsed->rows[2].id, parsed->rows[1].id.substr(0, 16) + ".2");
  const std::map<std::string, std::int64_t> reasons = {
      {"unknown pair", 1}, {"quote isn't in USD (EUR)", 1}, {"not a buy or sell", 1}, {"no amount", 1}};
  EXPECT_EQ(parsed->rejected, reasons);
}

TEST(ExchangeCSV, ReadsKrakenTrades) {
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
  EXPECT_EQ(parsed->rows[1].quote, "BTC");
  const std::map<std::string, std::int64_t> reasons = {
      {"margin trade", 1}, {"quote isn't in USD (EUR)", 1}, {"no amount", 1}};
  EXPECT_EQ(parsed->rejected, reasons);
}

TEST(ExchangeCSV, ReadsBinanceTradesWithTheirFeeAsset) {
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
  EXPECT_EQ(parsed->rows[1].feeAsset, std::nullopt);
  EXPECT_DOUBLE_EQ(parsed->rows[1].fee, 0.1);
  const std::map<std::string, std::int64_t> reasons = {
      {"quote isn't in USD (TRY)", 1}, {"no amount", 1}, {"no date", 1}};
  EXPECT_EQ(parsed->rejected, reasons);
}

TEST(ExchangeCSV, DigestIdsAreStableAndCountRepeats) {
  const std::string header = "Date(UTC),Pair,Side,Price,Executed,Amount,Fee";
  const std::string row = "2024-03-01 14:05:09,SOLUSDT,BUY,150,1,150,0.1";
  const auto lf = parse(header + "\n" + row + "\n" + row + "\n" + row + "\n");
  const auto crlf = parse(header + "\r\n" + row + "\r\n" + row + "\r\n" + row + "\r\n");
  ASSERT_TRUE(lf && crlf);
  EXPECT_EQ(*lf, *crlf);
  ASSERT_EQ(lf->rows.size(), 3u);
  const auto stem = lf->rows[0].id.substr(0, 16);
  EXPECT_EQ(lf->rows[0].id, stem + ".1");
  EXPECT_EQ(lf->rows[1].id, stem + ".2");
  EXPECT_EQ(lf->rows[2].id, stem + ".3");
  // A lone carriage return is no line end: header and row make one line, which is no header.
  EXPECT_EQ(parse(header + "\r" + row), std::nullopt);
}

TEST(ExchangeCSV, ExtraFieldsAreIgnoredAndALaterDuplicateColumnWins) {
  const auto parsed = parse("Date(UTC),Pair,Side,Price,Executed,Amount,Fee,Pair\n"
                            "2024-03-01 14:05:09,nonsense,BUY,150,1,150,0.1,SOLUSDT,extra,more\n");
  ASSERT_TRUE(parsed);
  ASSERT_EQ(parsed->rows.size(), 1u);
  EXPECT_EQ(parsed->rows[0].base, "SOL");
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
  ASSERT_EQ(moved.size(), 5u);

  EXPECT_EQ(moved[0].deltas, (std::map<std::string, double>{{"ETH", 0.5}, {"native", -1000}}));
  EXPECT_EQ(moved[0].fee, 1);
  EXPECT_EQ(moved[0].symbols, (std::map<std::string, std::string>{{"ETH", "ETH"}}));
  EXPECT_EQ(moved[0].wallet, account);
  EXPECT_EQ(moved[0].txID, "buy");
  EXPECT_TRUE(moved[0].initiated);
  EXPECT_EQ(moved[0].network, Network::coinbase());

  EXPECT_DOUBLE_EQ(moved[1].deltas.at("BTC"), -0.01);
  EXPECT_DOUBLE_EQ(moved[1].deltas.at("ETH"), 0.199);
  EXPECT_EQ(moved[1].fee, 0);
  EXPECT_EQ(moved[1].symbols, (std::map<std::string, std::string>{{"BTC", "BTC"}, {"ETH", "ETH"}}));

  EXPECT_DOUBLE_EQ(moved[2].deltas.at("SOL"), 1.99);
  EXPECT_EQ(moved[2].fee, 0);

  // A buy whose whole amount went to its fee moves no SOL at all.
  EXPECT_FALSE(moved[3].deltas.contains("SOL"));

  EXPECT_EQ(moved[4].fee, 0.0001);
  EXPECT_EQ(moved[4].feeAsset, "BNB");
}

}  // namespace exchange_csv_tests
}  // namespace
}  // namespace qx
