#pragma once

#include <cstdint>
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
  /// digest id of the line.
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

/// Recognises the layout (the first line that holds every required column of one, any
/// order and letter case, with a leading byte-order mark dropped) and reads every row after
/// it. None when no line is a known header.
std::optional<ImportParse> parse(std::string_view text);

/// One movement per row on `network`, carried by the wallet text `account`. A row whose
/// base and quote are the same asset has no movement.
std::vector<Movement> movements(const std::vector<ImportRow>& rows, const std::string& account, const Network& network);

// ---- The pieces, for tests ----------------------------------------------------------------

/// The fields of one line: double quotes open a quoted part anywhere, a doubled quote
/// inside is one quote, commas outside quotes end fields; nothing is trimmed.
std::vector<std::string> splitLine(std::string_view line);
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
