/*
 * Turns round trips and their notes into CSV or JSON text. Both writers take the same path: trips
 * are sorted into rows, each row is cleaned of values that are not finite, and the row's fields
 * are then written out as text. Text for CSV passes through a formula guard and then quoting,
 * while JSON goes through a small object writer that handles separators and indentation. Since the
 * cleaning happens while the row is built, both forms show the same figures, though CSV rounds
 * them and JSON does not.
 */
#include "Trades/TradeExport.h"

#include <unicode/locid.h>
#include <unicode/numberformatter.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "Foundation/JsonCoding.h"
#include "Foundation/UnicodeText.h"

namespace qx::TradeExport {

namespace {

// For required amounts, which have no way to say "unknown": NaN and both infinities become 0,
// because JSON has no literal for them.
double exportFinite(double value) { return std::isfinite(value) ? value : 0; }

// For optional figures, where a missing value is more honest than a 0 that could be read as a real
// result.
std::optional<double> exportFiniteOrNone(std::optional<double> value) {
  if (value && std::isfinite(*value)) return value;
  return std::nullopt;
}

// ---- CSV -------------------------------------------------------------------------------------

/// Whether a spreadsheet would read the field as a formula: it starts with "=", "+", "-",
/// "@", a tab or a carriage return.
bool exportLooksLikeFormula(std::string_view field) {
  // `front()` on an empty view is undefined, so this test has to come before the switch.
  if (field.empty()) return false;
  switch (field.front()) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r': return true;
    default: return false;
  }
}

// A leading apostrophe makes the spreadsheet treat the field as text, so "=A1" becomes "'=A1". It
// is applied to text columns alone: a negative amount such as "-12.5" also starts with a listed
// character and has to stay a number.
std::string exportGuarded(std::string field) {
  if (exportLooksLikeFormula(field)) field.insert(field.begin(), '\'');
  return field;
}

/// A comma, a double quote, or any line-breaking character: LF, VT, FF, CR, NEL (U+0085),
/// LINE SEPARATOR (U+2028) and PARAGRAPH SEPARATOR (U+2029).
bool exportNeedsQuotes(std::string_view field) {
  for (std::size_t i = 0; i < field.size(); ++i) {
    // Plain `char` may be signed, in which case comparing it with 0xC2 or 0xE2 would never match.
    // The cast makes the byte tests below work on any platform.
    const auto c = static_cast<unsigned char>(field[i]);
    if (c == ',' || c == '"' || c == '\n' || c == '\v' || c == '\f' || c == '\r') return true;
    // NEL is the two bytes C2 85 in UTF-8. The length test keeps a field that ends in a lone C2
    // from being read past its end.
    if (c == 0xC2 && i + 1 < field.size() && static_cast<unsigned char>(field[i + 1]) == 0x85) return true;
    // The two Unicode separators share the prefix E2 80 and differ in the last byte, A8 or A9.
    // Other characters with that prefix, such as dashes and curly quotes, need no quoting.
    if (c == 0xE2 && i + 2 < field.size() && static_cast<unsigned char>(field[i + 1]) == 0x80) {
      const auto last = static_cast<unsigned char>(field[i + 2]);
      if (last == 0xA8 || last == 0xA9) return true;
    }
  }
  return false;
}

// Wraps the field in quotes when needed and doubles each quote inside it: a"b becomes "a""b". A
// field without special characters is returned unchanged.
std::string exportQuoted(std::string_view field) {
  if (!exportNeedsQuotes(field)) return std::string(field);
  std::string out = "\"";
  for (const char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::string exportDateText(std::optional<Date> date) { return date ? iso8601(*date) : std::string(); }

// None gives an empty cell, which a reader can tell apart from a real "0".
std::string exportOptionalDecimal(std::optional<double> value, int decimals) {
  return value ? decimal(*value, decimals) : std::string();
}

// Two tags "Fomo" and "Late" give "Fomo, Late". The comma then makes the CSV writer quote the
// field, so the tags stay in one column.
std::string exportJoinedTags(const std::vector<std::string>& tags) {
  std::string out;
  for (const auto& tag : tags) {
    if (!out.empty()) out += ", ";
    out += tag;
  }
  return out;
}

// ---- JSON ------------------------------------------------------------------------------------

/// A JSON string literal: quote, backslash and "/" escaped, control characters as their short
/// escapes or \u00XX, everything else written as UTF-8.
void exportAppendString(std::string& out, std::string_view raw) {
  json_coding::appendQuoted(out, validUTF8(raw), true);
}

/// The shortest decimal text that reads back to the same double; a whole number has no
/// point, and −0 is written 0. The rows hold finite numbers only.
void exportAppendNumber(std::string& out, double value) {
  // Negative zero compares equal to 0, so this assignment drops its sign before the digits are
  // written.
  if (value == 0) value = 0;  // −0
  char buffer[32];
  // Without a format argument `to_chars` picks the shorter of fixed and scientific notation, so
  // 100000 comes out as 1e+05, which is still valid JSON. The longest double takes 24 characters,
  // so the buffer is large enough.
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, exportFinite(value));
  out.append(buffer, error == std::errc() ? end : buffer);
}

/// One object's members, written in key order by the caller.
class ExportObjectWriter {
 public:
  // Opens the object at once and keeps a reference to the caller's string, which must outlive the
  // writer. Nothing closes the object automatically: the caller must call `close` after the last
  // member.
  explicit ExportObjectWriter(std::string& out) : out_(out) { out_ += "  {\n"; }
  void key(std::string_view name) {
    // The separator goes in front of each member but the first. Optional members can therefore be
    // left out anywhere without leaving a stray comma.
    if (!first_) out_ += ",\n";
    first_ = false;
    out_ += "    ";
    exportAppendString(out_, name);
    out_ += " : ";
  }
  void number(std::string_view name, double value) {
    key(name);
    exportAppendNumber(out_, value);
  }
  void number(std::string_view name, std::optional<double> value) {
    // None leaves the key out altogether rather than writing null; dates behave the same way.
    if (value) number(name, *value);
  }
  void text(std::string_view name, std::string_view value) {
    key(name);
    exportAppendString(out_, value);
  }
  void date(std::string_view name, std::optional<Date> value) {
    if (value) text(name, iso8601(*value));
  }
  void texts(std::string_view name, const std::vector<std::string>& values) {
    key(name);
    if (values.empty()) {
      out_ += "[]";
      return;
    }
    out_ += "[\n";
    for (std::size_t i = 0; i < values.size(); ++i) {
      out_ += "      ";
      exportAppendString(out_, values[i]);
      out_ += i + 1 < values.size() ? ",\n" : "\n";
    }
    out_ += "    ]";
  }
  void close() { out_ += "\n  }"; }

 private:
  std::string& out_;
  bool first_ = true;
};

}  // namespace

Row Row::of(const RoundTrip& trip, const TripNote* note) {
  Row row;
  row.network = trip.asset.network.name();
  row.token = trip.symbol;
  if (trip.asset.address != AssetID::kNative) row.tokenAddress = trip.asset.address;
  row.openedAt = trip.openedAt;
  row.closedAt = trip.closedAt;
  row.boughtUSD = exportFinite(trip.invested);
  row.soldUSD = exportFinite(trip.proceeds);
  row.costOfSoldUSD = exportFinite(trip.costOfSold);
  row.feesUSD = exportFinite(trip.feeUSD);
  row.realizedPnLUSD = exportFinite(trip.realizedPnL());
  // A return needs a positive cost to divide by; otherwise it stays none. For example, a gain of
  // 25 on a cost of 200 gives 12.5 percent.
  if (trip.costOfSold > 0) row.returnPct = exportFiniteOrNone(trip.realizedPnL() / trip.costOfSold * 100);
  if (!trip.isClosed()) row.held = exportFinite(trip.held);
  row.unrealizedPnLUSD = exportFiniteOrNone(trip.unrealizedPnL());
  // The open return is a fraction and the column is a percentage, so 0.08 becomes 8.
  if (const auto open = trip.openReturn()) row.unrealizedReturnPct = exportFiniteOrNone(*open * 100);
  if (note) {
    row.tags = note->tags;
    row.note = note->note;
  }
  return row;
}

const std::array<std::string_view, 16>& columns() {
  // The order here must match the order of the fields in `csv`, which fills its lines by position.
  static const std::array<std::string_view, 16> titles = {
      "Network",         "Token",    "Token address", "Opened (UTC)",     "Closed (UTC)",
      "Bought USD",      "Sold USD", "Cost of sold USD", "Fees USD",      "Realized P&L USD",
      "Return %",        "Held",     "Unrealized P&L USD", "Unrealized return %", "Tags",
      "Note"};
  return titles;
}

std::vector<Row> rows(const std::vector<RoundTrip>& trips, const TripNotes& notes) {
  // The id texts are built once per trip, because the sort compares them repeatedly and the note
  // lookup needs them again.
  std::vector<std::string> ids(trips.size());
  for (std::size_t i = 0; i < trips.size(); ++i) ids[i] = trips[i].id();
  std::vector<std::size_t> index(trips.size());
  for (std::size_t i = 0; i < index.size(); ++i) index[i] = i;
  // Sorting positions instead of trips leaves the caller's list untouched and moves no records.
  // The sort is stable, so trips equal in both opening time and id keep their input order.
  std::stable_sort(index.begin(), index.end(), [&](std::size_t a, std::size_t b) {
    if (trips[a].openedAt != trips[b].openedAt) return trips[a].openedAt < trips[b].openedAt;
    return ids[a] < ids[b];
  });
  std::vector<Row> out;
  out.reserve(trips.size());
  for (const std::size_t i : index) {
    const auto found = notes.find(ids[i]);
    out.push_back(Row::of(trips[i], found == notes.end() ? nullptr : &found->second));
  }
  return out;
}

std::string csv(const std::vector<RoundTrip>& trips, const TripNotes& notes) {
  std::string out;
  // Quoting happens here, after the guard was applied to the field. In the reverse order a quoted
  // field would start with a quote mark, and the guard would miss the "=" behind it.
  const auto line = [&out](const std::array<std::string, 16>& fields) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i > 0) out += ',';
      out += exportQuoted(fields[i]);
    }
    out += "\r\n";
  };
  std::array<std::string, 16> titles;
  std::copy(columns().begin(), columns().end(), titles.begin());
  // The titles are written before any row, so an empty list still gives a file with its header
  // line.
  line(titles);
  for (const Row& row : rows(trips, notes)) {
    // Every text that reaches a spreadsheet from outside is guarded, the network's name and
    // the token's address too: an imported venue's ticker lands in that column.
    line({exportGuarded(row.network), exportGuarded(row.token), exportGuarded(row.tokenAddress.value_or("")), exportDateText(row.openedAt),
          exportDateText(row.closedAt), decimal(row.boughtUSD, 2), decimal(row.soldUSD, 2), decimal(row.costOfSoldUSD, 2),
          decimal(row.feesUSD, 2), decimal(row.realizedPnLUSD, 2), exportOptionalDecimal(row.returnPct, 2),
          exportOptionalDecimal(row.held, 8), exportOptionalDecimal(row.unrealizedPnLUSD, 2),
          exportOptionalDecimal(row.unrealizedReturnPct, 2), exportGuarded(exportJoinedTags(row.tags)), exportGuarded(row.note)});
  }
  return out;
}

std::string json(const std::vector<RoundTrip>& trips, const TripNotes& notes) {
  const auto all = rows(trips, notes);
  if (all.empty()) return "[]";
  std::string out = "[\n";
  for (std::size_t i = 0; i < all.size(); ++i) {
    const Row& row = all[i];
    ExportObjectWriter object(out);
    // The writer does not sort, so these calls must stay in alphabetical order of their keys; a
    // new member belongs at its sorted place.
    object.number("boughtUSD", row.boughtUSD);
    object.date("closedAt", row.closedAt);
    object.number("costOfSoldUSD", row.costOfSoldUSD);
    object.number("feesUSD", row.feesUSD);
    object.number("held", row.held);
    object.text("network", row.network);
    object.text("note", row.note);
    object.date("openedAt", row.openedAt);
    object.number("realizedPnLUSD", row.realizedPnLUSD);
    object.number("returnPct", row.returnPct);
    object.number("soldUSD", row.soldUSD);
    object.texts("tags", row.tags);
    object.text("token", row.token);
    if (row.tokenAddress) object.text("tokenAddress", *row.tokenAddress);
    object.number("unrealizedPnLUSD", row.unrealizedPnLUSD);
    object.number("unrealizedReturnPct", row.unrealizedReturnPct);
    object.close();
    out += i + 1 < all.size() ? ",\n" : "\n";
  }
  out += "]";
  return out;
}

std::string fileName(Date now, const Calendar& calendar, std::string_view ext) {
  // When the calendar cannot split the date, the default day parts are used, so a name is still
  // produced.
  const auto day = calendar.dayParts(now).value_or(Calendar::DayParts{});
  char stamp[48];
  // Month and day are padded to two digits, so names sort by date: 2025, 3, 7 gives 2025-03-07.
  // Three ints of any size plus the dashes fit the buffer.
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d", day.year, day.month, day.day);
  return "Vornacle trades " + std::string(stamp) + "." + std::string(ext);
}

std::string decimal(double value, int decimals) {
  if (!std::isfinite(value)) return "0";
  using namespace icu::number;
  UErrorCode status = U_ZERO_ERROR;
  // A fixed locale, whatever the trader's own: "." as the point, no grouping.
  static const LocalizedNumberFormatter base =
      NumberFormatter::withLocale(icu::Locale("en_US_POSIX")).grouping(UNUM_GROUPING_OFF).roundingMode(UNUM_ROUND_HALFEVEN);
  // The shared formatter is built once, and each call derives its own precision from it. Half to
  // even turns 0.125 into 0.12 and 0.375 into 0.38 at two decimals.
  const icu::UnicodeString formatted =
      base.precision(Precision::maxFraction(decimals)).formatDouble(value, status).toString(status);
  if (U_FAILURE(status)) return "0";
  std::string text;
  formatted.toUTF8String(text);
  // A small negative value can round to nothing: -0.004 at two decimals is formatted as "-0".
  if (text == "-0") return "0";
  return text;
}

}  // namespace qx::TradeExport
