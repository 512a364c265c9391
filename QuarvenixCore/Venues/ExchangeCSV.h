#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Foundation/Date.h"
#include "Foundation/Network.h"
#include "Sources/Movement.h"

namespace qx {

/// One buy or sell of an exchange's trade-history file.
struct ImportRow {
  enum class Side { buy, sell };

  /// The file's own trade id where the layout has one (and it is not empty), else the
  /// digest id of the line. Coinbase Advanced numbers trades per product: its id is the
  /// product, ":" and the trade id.
  std::string id{};
  Date time{};
  /// Tickers, upper case.
  std::string base{};
  std::string quote{};
  Side side{Side::buy};
  /// Always positive.
  double qty{};
  double quoteQty{};
  /// Never negative; 0 when the row gives none.
  double fee{};
  /// Absent: the fee was paid in `quote`.
  std::optional<std::string> feeAsset{};

  bool operator==(const ImportRow&) const = default;
};

/// What reading one exchange file gave: its venue, the accepted rows in file order and the
/// rows left out, counted by the (localised) reason.
struct ImportParse {
  Network venue{};
  std::vector<ImportRow> rows{};
  std::map<std::string, std::int64_t> rejected{};

  bool operator==(const ImportParse&) const = default;
};

/// What reading one exchange file gave without its rows: what a check of a file before it is
/// kept needs, in memory that does not grow with the file's rows.
struct ImportSummary {
  Network venue{};
  std::int64_t rows{};
  std::map<std::string, std::int64_t> rejected{};

  bool operator==(const ImportSummary&) const = default;
};

/// Reads the trade-history CSV exports of Coinbase (transaction history and Advanced fills),
/// Kraken and Binance. Pure functions: no state, no side effects, safe on any thread.
namespace ImportParser {

/// Codes that count as US dollars (the venue's native coin), and other fiat currencies,
/// whose trades are left out.
const std::set<std::string, std::less<>>& dollarCodes();
const std::set<std::string, std::less<>>& fiatCodes();
/// Kraken's asset codes to plain tickers ("XXBT" → "BTC"); other codes stay as they are.
const std::map<std::string, std::string, std::less<>>& krakenCodes();
std::string krakenTicker(std::string_view code);

/// The venues whose exports the layouts read, each once, in the layouts' order (Coinbase,
/// Kraken, Binance): the one list every text naming them is made from.
const std::vector<Network>& venues();
/// Their names as a sentence lists them, the last after "or": "Coinbase, Kraken or Binance";
/// `serialComma` also puts a comma before the "or" ("Coinbase, Kraken, or Binance").
std::string venueNames(bool serialComma = false);

/// Each accepted row, in file order.
using RowSink = std::function<void(ImportRow&&)>;
/// Lines read after the header so far, of the lines after it; called now and then and once
/// at the end, on the reading thread.
using ReadProgress = std::function<void(std::int64_t done, std::int64_t of)>;

/// Recognises the layout (the first line that holds every required column of one, any
/// order and letter case, with a leading byte-order mark dropped) and reads every row after
/// it. A line feed, a carriage return and the pair of both each end a line; a quoted field
/// that opens a field and holds a line break goes on over the next lines. A line whose
/// fields cannot be matched with the header's columns is counted under a reason, as every
/// row left out is; a line wrapped whole in quotes is read inside them when that gives the
/// header's columns. None when no line is a known header.
std::optional<ImportParse> parse(std::string_view text, const ReadProgress& progress = {});
/// The same reading, handing each row to `sink` instead of keeping it.
std::optional<ImportSummary> read(std::string_view text, const RowSink& sink, const ReadProgress& progress = {});

/// Whether an id is a digest id (16 hexadecimal digits, a full stop and a count): the row's
/// layout had no id of the exchange's own.
bool isDigestID(std::string_view id);

/// One movement per row on `network`, carried by the wallet text `account`. A row whose
/// base and quote are the same asset has no movement.
std::vector<Movement> movements(const std::vector<ImportRow>& rows, const std::string& account, const Network& network);

// ---- The pieces, for tests ----------------------------------------------------------------

/// The fields of one line: double quotes open a quoted part anywhere, a doubled quote
/// inside is one quote, commas outside quotes end fields; nothing is trimmed. Quotes and
/// commas count only as whole user-perceived characters.
std::vector<std::string> splitLine(std::string_view line);
/// The number of an amount cell, read after the ticker at its end is cut off when it is one
/// of `tickers` (letter case aside): "5.11INCH" of 1INCH is 5.1, not 5.11. `asset` takes the
/// ticker cut off. Without such a ticker, the first number of the cell.
std::optional<double> amount(std::optional<std::string_view> cell, std::initializer_list<std::string_view> tickers,
                             std::string* asset = nullptr);
/// The first number in the text, commas read as thousands separators ("$1,234.50" is
/// 1234.5, "0,5" is 5); none without one.
std::optional<double> number(std::optional<std::string_view> text);
/// ISO 8601 or one of the exchanges' fixed forms, all in UTC.
std::optional<Date> date(std::optional<std::string_view> text);
/// Base and quote of a pair text ("XXBTZUSD" → BTC, USD; "SOL-USDT" → SOL, USDT).
std::optional<std::pair<std::string, std::string>> pair(std::string_view text);
/// The asset code after a fee amount ("0.0001BNB" → "BNB").
std::optional<std::string> feeCode(std::optional<std::string_view> text);

}  // namespace ImportParser
}  // namespace qx
