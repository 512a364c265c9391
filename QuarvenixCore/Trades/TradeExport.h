#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Records/RoundTrip.h"
#include "Trades/TripNotes.h"

namespace qx {

/// The trader's round trips, with their tags and notes, as a file for a spreadsheet (CSV) or
/// another program (JSON), and the file's default name. Pure functions over values: no state,
/// no file access, callable from any thread.
namespace TradeExport {

/// One exported trip, the record behind the JSON form. Every float in a row is finite:
/// a required one that is not is stored as 0 (so is the held quantity of an open trip), an
/// optional one as none.
struct Row {
  std::string network{};
  std::string token{};
  /// None for a network's own coin.
  std::optional<std::string> tokenAddress{};
  Date openedAt{};
  std::optional<Date> closedAt{};
  double boughtUSD{};
  double soldUSD{};
  double costOfSoldUSD{};
  double feesUSD{};
  double realizedPnLUSD{};
  std::optional<double> returnPct{};
  /// Only while the trip is open.
  std::optional<double> held{};
  std::optional<double> unrealizedPnLUSD{};
  std::optional<double> unrealizedReturnPct{};
  std::vector<std::string> tags{};
  std::string note{};

  /// The row of a trip with its note (none: no tags, an empty note).
  static Row of(const RoundTrip& trip, const TripNote* note);
  bool operator==(const Row&) const = default;
};

/// The 16 column titles of the CSV text, in order.
const std::array<std::string_view, 16>& columns();

/// The rows of `trips` in export order: by opening time, trips opened at the same instant by
/// their id text. The caller's list is not changed.
std::vector<Row> rows(const std::vector<RoundTrip>& trips, const TripNotes& notes);

/// The CSV text: the title line, then one line per trip, every line ended by CR LF. Text
/// fields that a spreadsheet would take for a formula get an apostrophe in front; fields
/// with a comma, a quote or a line break are quoted. Never fails.
std::string csv(const std::vector<RoundTrip>& trips, const TripNotes& notes);

/// The JSON text: an array of one object per trip, two-space indented, keys sorted, dates
/// in ISO 8601, numbers as the shortest text that reads back to the same value, "/"
/// written "\/". Never fails: every float of a row is finite, and text that is not valid
/// UTF-8 is written with U+FFFD in place of the bad bytes.
std::string json(const std::vector<RoundTrip>& trips, const TripNotes& notes);

/// "Vornacle trades 2025-03-07.csv" for the day of `now` in `calendar` and the extension
/// (given without its dot).
std::string fileName(Date now, const Calendar& calendar, std::string_view ext);

/// `value` in decimal with at most `decimals` decimals, rounded half to even, trailing zeros
/// dropped, "." as point, "-" as minus, no grouping; "-0" is written "0". Not finite: "0".
std::string decimal(double value, int decimals);

}  // namespace TradeExport

}  // namespace qx
