// The trade export: the CSV and JSON texts as whole files, their rounding, guard and
// quoting, and the default file name.
#include <gtest/gtest.h>

#include <limits>

#include <nlohmann/json.hpp>

#include "Trades/TradeExport.h"
#include "TripSupport.h"

namespace qx {
namespace {
namespace trade_export_tests {  // the file's own names, apart from its folder's in the unity build

using testing_trips::trip;

constexpr Date kMarch7 = 1'741'356'309;  // 2025-03-07T14:05:09Z

/// A closed Solana trade with a result of 12.375 after a fee of 0.125.
RoundTrip closedTrade() {
  RoundTrip t = trip("BONK", kMarch7, kMarch7 + 3600, 12.5, Network::solana(), "BonkMint");
  // 12.5 less 0.125 is 12.375. Both 0.125 and 12.375 are exact in binary, so at two decimals they
  // are true ties and show the rounding to even: 0.12 and 12.38.
  t.feeUSD = 0.125;
  return t;
}

/// An open position in Ethereum's own coin, its symbol beginning with a minus sign.
RoundTrip openPosition() {
  RoundTrip t = trip("-ETH", kMarch7 + 60, std::nullopt, 0, Network::ethereum(), "native");
  t.asset = AssetID::native(Network::ethereum());
  t.costOfSold = 0;
  t.proceeds = 0;
  t.held = 0.123456789;
  // Bought at 400 a unit and marked at 600, so the unrealized result is 0.123456789 × 200 =
  // 24.6913578, a return of 50 %.
  t.lots = {{0.123456789, 400}};
  t.markPrice = 600;
  return t;
}

TripNotes notesFor(const RoundTrip& t) {
  // The leading equals sign calls for the guard, the comma and the quotation marks for quoting.
  return {{t.id(), TripNote::make({"fomo", "late"}, "=SUM(A1), said \"go\"")}};
}

TEST(TradeExport, CsvIsTheWholeFileWithCrLfGuardAndQuoting) {
  const auto closed = closedTrade();
  const auto open = openPosition();
  // Given out of order: the open position opened later and comes second.
  const std::string text = TradeExport::csv({open, closed}, notesFor(closed));
  // The guard's apostrophe is added before the quoting, so it stands inside the quotation marks.
  // USD amounts get two decimals, the held quantity eight. What a trade does not have stays an
  // empty field: the closed one has no held part, the open one no close, no return on sold cost
  // and, being a native coin, no token address.
  EXPECT_EQ(text,
            "Network,Token,Token address,Opened (UTC),Closed (UTC),Bought USD,Sold USD,Cost of sold USD,Fees USD,"
            "Realized P&L USD,Return %,Held,Unrealized P&L USD,Unrealized return %,Tags,Note\r\n"
            "Solana,BONK,BonkMint,2025-03-07T14:05:09Z,2025-03-07T15:05:09Z,100,112.5,100,0.12,12.38,12.38,,,,"
            "\"fomo, late\",\"'=SUM(A1), said \"\"go\"\"\"\r\n"
            "Ethereum,'-ETH,,2025-03-07T14:06:09Z,,100,0,0,0,0,,0.12345679,24.69,50,,\r\n");
}

TEST(TradeExport, NoTripsGiveTheTitleLineAndAnEmptyArray) {
  EXPECT_EQ(TradeExport::csv({}, {}),
            "Network,Token,Token address,Opened (UTC),Closed (UTC),Bought USD,Sold USD,Cost of sold USD,Fees USD,"
            "Realized P&L USD,Return %,Held,Unrealized P&L USD,Unrealized return %,Tags,Note\r\n");
  EXPECT_EQ(TradeExport::json({}, {}), "[]");
}

TEST(TradeExport, JsonIsTheWholeFileWithSortedKeysAndEscapedSlashes) {
  auto closed = closedTrade();
  closed.symbol = "A/B";
  const std::string text = TradeExport::json({closed}, {{closed.id(), TripNote::make({"x"}, "a/b")}});
  // Unlike the CSV, the JSON keeps 0.125 and 12.375 unrounded, and it leaves out the keys of a
  // closed trade's held part instead of writing them empty.
  EXPECT_EQ(text,
            "[\n"
            "  {\n"
            "    \"boughtUSD\" : 100,\n"
            "    \"closedAt\" : \"2025-03-07T15:05:09Z\",\n"
            "    \"costOfSoldUSD\" : 100,\n"
            "    \"feesUSD\" : 0.125,\n"
            "    \"network\" : \"Solana\",\n"
            "    \"note\" : \"a\\/b\",\n"
            "    \"openedAt\" : \"2025-03-07T14:05:09Z\",\n"
            "    \"realizedPnLUSD\" : 12.375,\n"
            "    \"returnPct\" : 12.375,\n"
            "    \"soldUSD\" : 112.5,\n"
            "    \"tags\" : [\n"
            "      \"x\"\n"
            "    ],\n"
            "    \"token\" : \"A\\/B\",\n"
            "    \"tokenAddress\" : \"BonkMint\"\n"
            "  }\n"
            "]");
  // What another program reads back.
  const auto read = nlohmann::json::parse(text);
  EXPECT_EQ(read[0]["token"], "A/B");
}

TEST(TradeExport, JsonOfAnOpenNativePositionLeavesOutWhatItHasNot) {
  const auto read = nlohmann::json::parse(TradeExport::json({openPosition()}, {}));
  const auto& row = read.at(0);
  EXPECT_FALSE(row.contains("closedAt"));
  EXPECT_FALSE(row.contains("tokenAddress"));
  // Nothing was sold, so the cost of sold is 0 and a percentage has no base to be taken from.
  EXPECT_FALSE(row.contains("returnPct"));
  EXPECT_DOUBLE_EQ(row.at("held").get<double>(), 0.123456789);
  EXPECT_NEAR(row.at("unrealizedPnLUSD").get<double>(), 24.6913578, 1e-6);
  EXPECT_NEAR(row.at("unrealizedReturnPct").get<double>(), 50, 1e-9);
  // Tags and note are written even when the trade has no note: an empty array and an empty text,
  // not missing keys.
  EXPECT_EQ(row.at("tags"), nlohmann::json::array());
  EXPECT_EQ(row.at("note"), "");
}

TEST(TradeExport, NumbersThatAreNotFiniteOrNegativeZeroBecomeZero) {
  auto closed = closedTrade();
  closed.feeUSD = std::numeric_limits<double>::infinity();
  auto open = openPosition();
  open.held = std::numeric_limits<double>::quiet_NaN();
  // −0 compares equal to 0, so only the check on the JSON text below can see the sign.
  open.invested = -0.0;
  const auto rows = TradeExport::rows({closed, open}, {});
  EXPECT_EQ(rows[0].feesUSD, 0);
  EXPECT_EQ(rows[0].realizedPnLUSD, 0);  // the result with an infinite fee is no number either
  EXPECT_EQ(rows[1].held, 0.0);
  // A held quantity that is no number gives no unrealized result at all, rather than a 0 that
  // would read as break-even.
  EXPECT_FALSE(rows[1].unrealizedPnLUSD.has_value());
  const std::string json = TradeExport::json({closed, open}, {});
  // The comma is part of the search: without it, 0 would also match the start of a value such as
  // 0.125.
  EXPECT_NE(json.find("\"feesUSD\" : 0,"), std::string::npos);
  EXPECT_NE(json.find("\"held\" : 0,"), std::string::npos);
  EXPECT_NE(json.find("\"boughtUSD\" : 0,"), std::string::npos) << "−0 is written 0";
  EXPECT_TRUE(nlohmann::json::accept(json));
}

TEST(TradeExport, DecimalsRoundHalfToEvenWithoutGroupingOrNegativeZero) {
  // 0.125 is an exact tie and goes to the even 0.12; −0.004 would round to −0 and must lose its
  // sign; 1e21 is written out without an exponent.
  const std::vector<std::tuple<double, int, std::string>> cases = {
      {12.3456, 2, "12.35"}, {0.125, 2, "0.12"},          {7.10, 2, "7.1"},       {3.0, 2, "3"},
      {-0.004, 2, "0"},      {1234567.891, 2, "1234567.89"}, {-12.5, 2, "-12.5"}, {0.123456789, 8, "0.12345679"},
      {1e21, 2, "1000000000000000000000"}, {std::numeric_limits<double>::quiet_NaN(), 2, "0"}};
  for (const auto& [value, decimals, text] : cases) EXPECT_EQ(TradeExport::decimal(value, decimals), text) << value;
}

TEST(TradeExport, TheGuardCoversEveryOutsideTextAndQuotingEveryLineBreak) {
  // A venue's ticker stands where a token address would: it is guarded like the symbol.
  auto venue = trip("+X", kMarch7, kMarch7 + 60, 1, Network::coinbase(), "@SUM");
  venue.asset.address = "@SUM";
  // A leading minus, tab or carriage return gets the apostrophe; a line break, the Unicode ones
  // included, gets quotes, and so the carriage return gets both. Outer spaces are kept and need no
  // quotes.
  const std::vector<std::pair<std::string, std::string>> notes = {
      {"plain note", "plain note"},
      {"-minus", "'-minus"},
      {"\ttab", "'\ttab"},
      {"\rcr", "\"'\rcr\""},
      {"two\nlines", "\"two\nlines\""},
      {"next\u0085line", "\"next\u0085line\""},
      {"line\u2028sep", "\"line\u2028sep\""},
      {"para\u2029sep", "\"para\u2029sep\""},
      {"vt\vff\f", "\"vt\vff\f\""},
      {"  spaced  ", "  spaced  "},
  };
  for (const auto& [note, field] : notes) {
    TripNotes all;
    // Written straight into the record: the export must hold whatever a store hands it.
    all[venue.id()] = TripNote{{}, note};
    const std::string text = TradeExport::csv({venue}, all);
    const std::string line = text.substr(text.find("\r\n") + 2);
    EXPECT_TRUE(line.starts_with("Coinbase,'+X,'@SUM,")) << line;
    // The note is the last column, so it is taken backwards from the row's closing CR LF.
    // Splitting the text into lines would cut the notes that hold line breaks themselves.
    EXPECT_EQ(line.substr(line.size() - 2 - field.size(), field.size()), field) << note;
  }
  // One tag stays unquoted; two are joined with ", " and so always quoted.
  TripNotes one{{venue.id(), TripNote::make({"solo"}, "")}};
  EXPECT_NE(TradeExport::csv({venue}, one).find(",solo,\r\n"), std::string::npos);
}

TEST(TradeExport, TripsOpenedAtOneInstantKeepTheirIdOrderInBothFormats) {
  const auto a = trip("AAA", kMarch7, kMarch7 + 10, 1, Network::solana(), "Amint");
  const auto b = trip("BBB", kMarch7, kMarch7 + 10, 1, Network::solana(), "Bmint");
  // Open and close times are equal, so the id has to decide; giving both input orders shows that
  // the order of arrival does not matter.
  for (const auto& trips : {std::vector<RoundTrip>{a, b}, std::vector<RoundTrip>{b, a}}) {
    const auto rows = TradeExport::rows(trips, {});
    EXPECT_EQ(rows[0].token, "AAA");
    const auto json = nlohmann::json::parse(TradeExport::json(trips, {}));
    EXPECT_EQ(json[0]["token"], "AAA");
    EXPECT_LT(TradeExport::csv(trips, {}).find("AAA"), TradeExport::csv(trips, {}).find("BBB"));
  }
}

TEST(TradeExport, FileNameIsTheDayInTheGivenCalendar) {
  EXPECT_EQ(TradeExport::fileName(kMarch7, Calendar::utc(), "csv"), "Vornacle trades 2025-03-07.csv");
  // 23:30 UTC on the 7th is already the 8th in Tokyo.
  EXPECT_EQ(TradeExport::fileName(1'741'390'200, Calendar("Asia/Tokyo"), "json"), "Vornacle trades 2025-03-08.json");
}

TEST(TradeExport, BrokenUtf8InATextStillGivesValidJson) {
  auto closed = closedTrade();
  // The bytes 0xFF and 0xFE never occur in UTF-8, and each becomes one U+FFFD. The parser below
  // throws on broken UTF-8, so it would fail if they were passed through.
  closed.symbol = std::string("BAD\xff\xfe");
  const std::string text = TradeExport::json({closed}, {});
  const auto read = nlohmann::json::parse(text);
  EXPECT_EQ(read[0]["token"], "BAD\uFFFD\uFFFD");
}

}  // namespace trade_export_tests
}  // namespace
}  // namespace qx
