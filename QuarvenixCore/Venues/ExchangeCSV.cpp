#include "Venues/ExchangeCSV.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <span>
#include <utility>
#include <variant>

#include <openssl/evp.h>
#include <openssl/sha.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "Foundation/Hex.h"
#include "Foundation/L10n.h"
#include "Foundation/UnicodeText.h"

namespace qx::ImportParser {

namespace {

using Fields = std::map<std::string, std::string, std::less<>>;
using Reject = std::string;
using Read = std::variant<ImportRow, Reject>;
/// A reader takes the row's digest id to keep when the row has no id of its own.
using Reader = Read (*)(const Fields&, std::string);

// ---- Small text helpers ------------------------------------------------------------------

std::string trimmed(std::string_view text) { return std::string(trimmingSpaces(text)); }

bool isAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::optional<std::string_view> value(const Fields& fields, std::string_view column) {
  const auto found = fields.find(column);
  if (found == fields.end()) return std::nullopt;
  return std::string_view(found->second);
}

bool has(const Fields& fields, std::string_view column) { return fields.contains(column); }

std::string upper(std::optional<std::string_view> text) { return text ? uppercased(*text) : std::string(); }

// ---- Reasons -------------------------------------------------------------------------------
// Each explains why rows of an imported exchange file are left out; it is shown after the
// number of rows.

Reject notATrade(std::string_view type) {
  // The placeholder is the file's own name for the row (example: Send).
  return L10n("not a trade (%@)", {trimmed(type)});
}
Reject notBuyOrSell() { return L10n("not a buy or sell"); }
Reject noDate() { return L10n("no date"); }
Reject unknownPair() { return L10n("unknown pair"); }
Reject marginTrade() { return L10n("margin trade"); }
Reject notUSD(std::string_view quote) {
  // The placeholder is a currency (example: EUR).
  return L10n("quote isn't in USD (%@)", {krakenTicker(quote)});
}
Reject noAmount() { return L10n("no amount"); }
Reject fewerColumns() { return L10n("fewer columns than the header"); }
Reject moreColumns() { return L10n("more columns than the header"); }

// ---- The four row readers ------------------------------------------------------------------

/// The currency that names the amount columns of the 2019–21 history ("USD Subtotal",
/// "EUR Spot Price at Transaction"); none when no column is named so.
std::optional<std::string> namingCurrency(const Fields& fields) {
  static constexpr std::array<std::string_view, 4> suffixes = {" subtotal", " spot price at transaction", " fees",
                                                               " total (inclusive of fees)"};
  for (const auto& [name, field] : fields) {
    for (const auto suffix : suffixes) {
      if (name.size() <= suffix.size() || !name.ends_with(suffix)) continue;
      const auto code = std::string_view(name).substr(0, name.size() - suffix.size());
      if (std::all_of(code.begin(), code.end(), [](char c) { return c >= 'a' && c <= 'z'; })) return uppercased(code);
    }
  }
  return std::nullopt;
}

/// The value of the first of `columns` that the file has.
std::optional<std::string_view> firstOf(const Fields& fields, std::initializer_list<std::string_view> columns) {
  for (const auto column : columns) {
    if (has(fields, column)) return value(fields, column);
  }
  return std::nullopt;
}

/// The exchange's own id of a row; an empty cell falls back to the digest id, so rows
/// without one stay apart instead of collapsing into one.
std::string ownID(const Fields& fields, std::string_view column, std::string defaultID) {
  const auto id = value(fields, column);
  return id && !id->empty() ? std::string(*id) : std::move(defaultID);
}

Read readCoinbase(const Fields& fields, std::string defaultID) {
  ImportRow row;
  const auto type = value(fields, "transaction type").value_or("");
  const auto kind = lowercased(type);
  if (kind.ends_with("buy")) {
    row.side = ImportRow::Side::buy;
  } else if (kind.ends_with("sell")) {
    row.side = ImportRow::Side::sell;
  } else {
    return kind.empty() ? notBuyOrSell() : notATrade(type);
  }
  const auto time = date(value(fields, "timestamp"));
  if (!time) return noDate();
  // The quote: a currency column, else the currency the amount columns are named with, else
  // dollars. Amount columns named with another currency than the dollar are never read as
  // dollars.
  std::string quote = "USD";
  std::string named;
  if (has(fields, "price currency")) {
    quote = upper(value(fields, "price currency"));
  } else if (has(fields, "spot price currency")) {
    quote = upper(value(fields, "spot price currency"));
  } else if (auto currency = namingCurrency(fields)) {
    quote = *currency;
    named = lowercased(*currency) + " ";
  }
  if (fiatCodes().contains(quote) || (!named.empty() && quote != "USD")) return notUSD(quote);
  const auto qty = number(value(fields, "quantity transacted"));
  auto quoteQty = number(firstOf(fields, {"subtotal", named + "subtotal"}));
  if (!quoteQty) {
    const auto price =
        number(firstOf(fields, {"price at transaction", "spot price at transaction", named + "spot price at transaction"}));
    if (price && qty) quoteQty = *price * *qty;
  }
  // A price times a quantity can overflow where neither does: that row has no amount either.
  if (!qty || *qty == 0 || !quoteQty || *quoteQty == 0 || !std::isfinite(*quoteQty)) return noAmount();
  row.id = ownID(fields, "id", std::move(defaultID));
  row.time = *time;
  row.base = upper(value(fields, "asset"));
  row.quote = quote;
  row.qty = std::abs(*qty);
  row.quoteQty = std::abs(*quoteQty);
  const auto fee = number(firstOf(fields, {"fees and/or spread", "fees", named + "fees"}));
  row.fee = fee ? std::abs(*fee) : 0;
  return row;
}

std::optional<ImportRow::Side> sideOf(std::string_view text) {
  if (text == "buy") return ImportRow::Side::buy;
  if (text == "sell") return ImportRow::Side::sell;
  return std::nullopt;
}

/// What the three pair layouts check first, in this order: the pair, the date, the side
/// and a dollar quote.
struct Head {
  std::pair<std::string, std::string> assets;
  Date time{};
  ImportRow::Side side{};
};
std::variant<Head, Reject> head(const Fields& fields, std::string_view pairColumn, std::string_view timeColumn,
                                std::string_view sideColumn) {
  auto assets = pair(value(fields, pairColumn).value_or(""));
  if (!assets) return unknownPair();
  const auto time = date(value(fields, timeColumn));
  if (!time) return noDate();
  const auto side = sideOf(lowercased(value(fields, sideColumn).value_or("")));
  if (!side) return notBuyOrSell();
  if (fiatCodes().contains(assets->second)) return notUSD(assets->second);
  return Head{std::move(*assets), *time, *side};
}

double absoluteFee(std::optional<double> fee) { return fee ? std::abs(*fee) : 0; }

Read readCoinbaseFills(const Fields& fields, std::string defaultID) {
  auto checked = head(fields, "product", "created at", "side");
  if (auto* reject = std::get_if<Reject>(&checked)) return std::move(*reject);
  auto& [assets, time, side] = std::get<Head>(checked);
  const auto size = number(value(fields, "size"));
  const auto price = number(value(fields, "price"));
  if (!size || !price || *size <= 0 || !(*price * *size > 0) || !std::isfinite(*price * *size)) return noAmount();
  // Trade ids count per product, so two products share ids: the product is part of the key.
  const auto tradeID = value(fields, "trade id");
  auto id = tradeID && !tradeID->empty() ? upper(value(fields, "product")) + ":" + std::string(*tradeID)
                                         : std::move(defaultID);
  return ImportRow{std::move(id), time, assets.first, assets.second, side, *size,
                   *price * *size, absoluteFee(number(value(fields, "fee"))), std::nullopt};
}

Read readKraken(const Fields& fields, std::string defaultID) {
  if (const auto margin = number(value(fields, "margin")); margin && *margin != 0) return marginTrade();
  auto checked = head(fields, "pair", "time", "type");
  if (auto* reject = std::get_if<Reject>(&checked)) return std::move(*reject);
  auto& [assets, time, side] = std::get<Head>(checked);
  const auto vol = number(value(fields, "vol"));
  const auto cost = number(value(fields, "cost"));
  if (!vol || !cost || *vol <= 0 || *cost <= 0) return noAmount();
  return ImportRow{ownID(fields, "txid", std::move(defaultID)), time, assets.first, assets.second, side, *vol, *cost,
                   absoluteFee(number(value(fields, "fee"))), std::nullopt};
}

Read readBinance(const Fields& fields, std::string defaultID) {
  auto checked = head(fields, "pair", "date(utc)", "side");
  if (auto* reject = std::get_if<Reject>(&checked)) return std::move(*reject);
  auto& [assets, time, side] = std::get<Head>(checked);
  const auto& [base, quote] = assets;
  // Each cell ends with its asset's ticker, which may begin with digits ("5.11INCH" is 5.1 of
  // 1INCH): the ticker comes off before the number is read.
  const auto executed = amount(value(fields, "executed"), {base});
  const auto paid = amount(value(fields, "amount"), {quote});
  if (!executed || !paid || *executed <= 0 || *paid <= 0) return noAmount();
  const auto feeText = value(fields, "fee");
  std::string feeTicker;
  const auto fee = amount(feeText, {base, quote}, &feeTicker);
  if (feeTicker.empty()) {
    if (auto code = feeCode(feeText)) feeTicker = krakenTicker(*code);
  }
  std::optional<std::string> feeAsset;
  if (!feeTicker.empty() && feeTicker != quote) feeAsset = std::move(feeTicker);
  return ImportRow{std::move(defaultID), time, std::move(assets.first), std::move(assets.second), side, *executed,
                   *paid, absoluteFee(fee), std::move(feeAsset)};
}

struct Kind {
  Network venue;
  std::vector<std::string_view> required;
  Reader read;
};

const std::vector<Kind>& kinds() {
  static const std::vector<Kind> table = {
      {Network::coinbase(), {"transaction type", "asset", "quantity transacted"}, &readCoinbase},
      {Network::coinbase(), {"trade id", "product", "side", "size", "price", "fee"}, &readCoinbaseFills},
      {Network::kraken(), {"txid", "pair", "time", "type", "price", "cost", "fee", "vol"}, &readKraken},
      {Network::binance(), {"date(utc)", "pair", "side", "price", "executed", "amount", "fee"}, &readBinance},
  };
  return table;
}

const Kind* headerKind(const std::vector<std::string>& names) {
  for (const auto& kind : kinds()) {
    const bool fits = std::all_of(kind.required.begin(), kind.required.end(), [&](std::string_view column) {
      return std::find(names.begin(), names.end(), column) != names.end();
    });
    if (fits) return &kind;
  }
  return nullptr;
}

}  // namespace

const std::vector<Network>& venues() {
  static const std::vector<Network> list = [] {
    std::vector<Network> out;
    for (const auto& kind : kinds())
      if (std::find(out.begin(), out.end(), kind.venue) == out.end()) out.push_back(kind.venue);
    return out;
  }();
  return list;
}

std::string venueNames(bool serialComma) {
  const auto& list = venues();
  if (list.size() < 2) return list.empty() ? std::string() : list.front().name();
  std::string head;
  for (std::size_t i = 0; i + 1 < list.size(); ++i) head += (i == 0 ? "" : ", ") + list[i].name();
  // Names of exchanges: the first ones, joined by commas, and the last.
  return serialComma && list.size() > 2 ? L10n("%@, or %@", {head, list.back().name()})
                                        : L10n("%@ or %@", {head, list.back().name()});
}

namespace {

/// The lines of a text, one after another: a line feed, a carriage return (as a spreadsheet's
/// "CSV (Macintosh)" writes) and the pair of both each end a line; empty lines are passed
/// over.
class CsvLines {
 public:
  explicit CsvLines(std::string_view text) : text_(text) {}

  std::optional<std::string_view> next() {
    while (at_ < text_.size()) {
      const auto start = at_;
      auto end = start;
      while (end < text_.size() && text_[end] != '\n' && text_[end] != '\r') ++end;
      at_ = end;
      if (at_ < text_.size()) {
        ++at_;
        if (text_[end] == '\r' && at_ < text_.size() && text_[at_] == '\n') ++at_;
      }
      if (end > start) return text_.substr(start, end - start);
    }
    return std::nullopt;
  }

  /// The lines not read yet (an empty line counts too; the number is for progress only).
  std::int64_t left() const {
    std::int64_t count = 0;
    for (std::size_t i = at_; i < text_.size(); ++i) {
      const char c = text_[i];
      if (c == '\n' || (c == '\r' && (i + 1 == text_.size() || text_[i + 1] != '\n'))) ++count;
    }
    return count + (text_.empty() || at_ >= text_.size() || text_.back() == '\n' || text_.back() == '\r' ? 0 : 1);
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

/// SHA-256 of one line after another, with the algorithm fetched once for the whole text
/// (the one-call SHA256 looks it up again for every line, under a lock).
class LineDigests {
 public:
  LineDigests() : algorithm_(EVP_MD_fetch(nullptr, "SHA256", nullptr)), context_(EVP_MD_CTX_new()) {}
  ~LineDigests() {
    EVP_MD_CTX_free(context_);
    EVP_MD_free(algorithm_);
  }
  LineDigests(const LineDigests&) = delete;
  LineDigests& operator=(const LineDigests&) = delete;

  std::array<std::uint8_t, SHA256_DIGEST_LENGTH> of(std::string_view line) {
    std::array<std::uint8_t, SHA256_DIGEST_LENGTH> hash{};
    if (algorithm_ && context_ && EVP_DigestInit_ex2(context_, algorithm_, nullptr) == 1 &&
        EVP_DigestUpdate(context_, line.data(), line.size()) == 1 &&
        EVP_DigestFinal_ex(context_, hash.data(), nullptr) == 1) {
      return hash;
    }
    SHA256(reinterpret_cast<const unsigned char*>(line.data()), line.size(), hash.data());
    return hash;
  }

 private:
  EVP_MD* algorithm_;
  EVP_MD_CTX* context_;
};

/// How often each line digest has come so far: an open-addressing table of the digests' first
/// eight bytes, so a file of a million lines costs one flat array and no node per line.
class DigestCounts {
 public:
  explicit DigestCounts(std::int64_t expected) {
    std::size_t size = 16;
    while (size < static_cast<std::size_t>(std::max<std::int64_t>(expected, 0)) * 2) size *= 2;
    slots_.resize(size);
  }
  /// Counts `key` once more and answers its count, 1 for the first time.
  std::int64_t add(std::uint64_t key) {
    if ((used_ + 1) * 2 > slots_.size()) grow();
    auto& slot = find(key);
    if (slot.count == 0) {
      slot.key = key;
      ++used_;
    }
    return ++slot.count;
  }

 private:
  struct Slot {
    std::uint64_t key = 0;
    std::int64_t count = 0;
  };
  Slot& find(std::uint64_t key) {
    const auto mask = slots_.size() - 1;
    // The key is a digest's bytes: already spread, it is its own hash.
    for (auto at = static_cast<std::size_t>(key) & mask;; at = (at + 1) & mask) {
      if (slots_[at].count == 0 || slots_[at].key == key) return slots_[at];
    }
  }
  void grow() {
    auto old = std::exchange(slots_, std::vector<Slot>(slots_.size() * 2));
    for (const auto& slot : old) {
      if (slot.count != 0) find(slot.key) = slot;
    }
  }
  std::vector<Slot> slots_;
  std::size_t used_ = 0;
};

/// Whether the quote or comma at `at` is a user-perceived character of its own: no mark or
/// joiner after it continues it, and no prepended character before it.
bool standsAlone(std::string_view line, std::size_t at) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(line.data());
  const auto size = static_cast<std::int32_t>(std::min<std::size_t>(line.size(), INT32_MAX));
  if (at + 1 < line.size() && bytes[at + 1] >= 0x80) {
    auto i = static_cast<std::int32_t>(at + 1);
    UChar32 code = 0;
    U8_NEXT(bytes, i, size, code);
    const auto kind = code < 0 ? 0 : u_getIntPropertyValue(code, UCHAR_GRAPHEME_CLUSTER_BREAK);
    if (kind == U_GCB_EXTEND || kind == U_GCB_ZWJ || kind == U_GCB_SPACING_MARK) return false;
  }
  if (at > 0 && bytes[at - 1] >= 0x80) {
    auto i = static_cast<std::int32_t>(at);
    UChar32 code = 0;
    U8_PREV(bytes, 0, i, code);
    if (code >= 0 && u_getIntPropertyValue(code, UCHAR_GRAPHEME_CLUSTER_BREAK) == U_GCB_PREPEND) return false;
  }
  return true;
}

/// Splits a line into `fields`, reusing its strings (see `splitLine`). True when the line
/// ends inside quotes that opened a field: a quoted cell that holds a line break.
bool splitInto(std::string_view line, std::vector<std::string>& fields) {
  std::size_t used = 0;
  const auto nextField = [&]() -> std::string* {
    if (used == fields.size()) fields.emplace_back();
    auto* field = &fields[used++];
    field->clear();
    return field;
  };
  const bool ascii = isAscii(line);
  const auto mark = [&](std::size_t i, char c) { return line[i] == c && (ascii || standsAlone(line, i)); };
  std::string* field = nextField();
  std::size_t fieldStart = 0;
  bool quoted = false;
  bool openedField = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (quoted) {
      if (!mark(i, '"')) {
        *field += line[i];
        continue;
      }
      if (i + 1 == line.size()) {
        quoted = false;
        continue;
      }
      ++i;
      if (mark(i, '"')) {
        *field += '"';
      } else if (mark(i, ',')) {
        field = nextField();
        fieldStart = i + 1;
        quoted = false;
      } else {
        *field += line[i];
        quoted = false;
      }
    } else if (mark(i, '"')) {
      quoted = true;
      openedField = i == fieldStart;
    } else if (mark(i, ',')) {
      field = nextField();
      fieldStart = i + 1;
    } else {
      // The run up to the next quote or comma is the field's, whole.
      auto end = line.find_first_of("\",", i + 1);
      if (end == std::string_view::npos) end = line.size();
      field->append(line.substr(i, end - i));
      i = end - 1;
    }
  }
  fields.resize(used);
  return quoted && openedField;
}

/// A line wrapped whole in quotes, as some exports write every row: it split into one field.
bool wrappedWhole(std::string_view line, const std::vector<std::string>& fields) {
  return fields.size() == 1 && line.size() >= 2 && line.front() == '"' && line.back() == '"' &&
         fields.front().find(',') != std::string::npos;
}

/// Whether a code point is a number of any kind (decimal digit, letter number, other).
bool isNumberCharacter(std::string_view character) {
  std::int32_t at = 0;
  UChar32 code = 0;
  U8_NEXT(reinterpret_cast<const std::uint8_t*>(character.data()), at, static_cast<std::int32_t>(character.size()), code);
  return code >= 0 && (U_GET_GC_MASK(code) & U_GC_N_MASK) != 0;
}

// ---- Dates -----------------------------------------------------------------------------------

/// Reads `text` against a fixed pattern: "yyyy" four digits, "yy" two (this century), "MM",
/// "dd", "HH", "mm", "ss" one or two digits, a run of "S" one or more fraction digits,
/// quoted letters and every other character literally. The whole text must be read.
std::optional<Date> fixedDate(std::string_view text, std::string_view pattern) {
  long long year = 0;
  unsigned month = 0, day = 0, hour = 0, minute = 0, second = 0;
  double fraction = 0;
  std::size_t at = 0;
  const auto digits = [&](std::size_t least, std::size_t most) -> std::optional<long long> {
    std::size_t count = 0;
    long long result = 0;
    while (count < most && at < text.size() && text[at] >= '0' && text[at] <= '9') {
      result = result * 10 + (text[at] - '0');
      ++at;
      ++count;
    }
    if (count < least) return std::nullopt;
    return result;
  };
  std::size_t p = 0;
  while (p < pattern.size()) {
    const char letter = pattern[p];
    if (letter == '\'') {
      const auto close = pattern.find('\'', p + 1);
      const auto literal = pattern.substr(p + 1, close - p - 1);
      if (text.substr(at, literal.size()) != literal) return std::nullopt;
      at += literal.size();
      p = close + 1;
      continue;
    }
    std::size_t run = 1;
    while (p + run < pattern.size() && pattern[p + run] == letter) ++run;
    p += run;
    std::optional<long long> read;
    switch (letter) {
      case 'y':
        read = run == 4 ? digits(4, 4) : digits(2, 2);
        if (read) year = run == 4 ? *read : 2000 + *read;
        break;
      case 'M': read = digits(1, 2); if (read) month = static_cast<unsigned>(*read); break;
      case 'd': read = digits(1, 2); if (read) day = static_cast<unsigned>(*read); break;
      case 'H': read = digits(1, 2); if (read) hour = static_cast<unsigned>(*read); break;
      case 'm': read = digits(1, 2); if (read) minute = static_cast<unsigned>(*read); break;
      case 's': read = digits(1, 2); if (read) second = static_cast<unsigned>(*read); break;
      case 'S': {
        const auto start = at;
        read = digits(1, 9);
        if (read) fraction = static_cast<double>(*read) / std::pow(10.0, static_cast<double>(at - start));
        break;
      }
      default:
        if (text.substr(at, run) != pattern.substr(p - run, run)) return std::nullopt;
        at += run;
        read = 0;
    }
    if (!read) return std::nullopt;
  }
  if (at != text.size()) return std::nullopt;
  static constexpr std::array<unsigned, 12> monthDays = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1 || day > monthDays[month - 1] || hour > 23 || minute > 59 || second > 59) {
    return std::nullopt;
  }
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (month == 2 && day == 29 && !leap) return std::nullopt;
  return static_cast<Date>(daysFromCivil(year, month, day)) * kSecondsPerDay + hour * 3600.0 + minute * 60.0 + second +
         fraction;
}

}  // namespace

// ---- Tables --------------------------------------------------------------------------------

const std::set<std::string, std::less<>>& dollarCodes() {
  static const std::set<std::string, std::less<>> codes = {"USD",  "ZUSD", "USDT", "USDC",  "FDUSD",
                                                           "BUSD", "TUSD", "DAI",  "PYUSD", "USDE"};
  return codes;
}

const std::set<std::string, std::less<>>& fiatCodes() {
  static const std::set<std::string, std::less<>> codes = {
      "EUR", "ZEUR", "GBP", "ZGBP", "CAD", "ZCAD", "AUD", "ZAUD", "JPY", "ZJPY", "CHF",
      "TRY", "BRL",  "ARS", "MXN",  "PLN", "UAH",  "ZAR", "IDR",  "NGN", "RUB", "KRW"};
  return codes;
}

const std::map<std::string, std::string, std::less<>>& krakenCodes() {
  static const std::map<std::string, std::string, std::less<>> codes = {
      {"XXBT", "BTC"}, {"XBT", "BTC"},  {"XETH", "ETH"}, {"XXDG", "DOGE"}, {"XDG", "DOGE"}, {"ZCAD", "CAD"},
      {"XXRP", "XRP"}, {"XLTC", "LTC"}, {"XXLM", "XLM"}, {"XETC", "ETC"},  {"XZEC", "ZEC"}, {"ZJPY", "JPY"},
      {"XXMR", "XMR"}, {"XREP", "REP"}, {"ZUSD", "USD"}, {"ZEUR", "EUR"},  {"ZGBP", "GBP"}, {"ZAUD", "AUD"}};
  return codes;
}

std::string krakenTicker(std::string_view code) {
  const auto found = krakenCodes().find(code);
  return found == krakenCodes().end() ? std::string(code) : found->second;
}

// ---- Value readers -------------------------------------------------------------------------

std::vector<std::string> splitLine(std::string_view line) {
  std::vector<std::string> fields;
  splitInto(line, fields);
  return fields;
}

std::optional<double> number(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  const auto s = *text;
  const auto digit = [&](std::size_t i) { return i < s.size() && s[i] >= '0' && s[i] <= '9'; };
  // The first match of: an optional minus, a digit, digits and commas, an optional fraction
  // and exponent; or an optional minus, a point and digits.
  for (std::size_t start = 0; start < s.size(); ++start) {
    std::size_t at = start;
    if (s[at] == '-') ++at;
    std::size_t end = 0;
    if (digit(at)) {
      end = at + 1;
      while (end < s.size() && (digit(end) || s[end] == ',')) ++end;
      if (end < s.size() && s[end] == '.' && digit(end + 1)) {
        end += 2;
        while (digit(end)) ++end;
      }
      if (end < s.size() && (s[end] == 'e' || s[end] == 'E')) {
        std::size_t exponent = end + 1;
        if (exponent < s.size() && (s[exponent] == '-' || s[exponent] == '+')) ++exponent;
        if (digit(exponent)) {
          end = exponent + 1;
          while (digit(end)) ++end;
        }
      }
    } else if (at < s.size() && s[at] == '.' && digit(at + 1)) {
      end = at + 2;
      while (digit(end)) ++end;
    } else {
      continue;
    }
    // Commas are thousands separators: read without them (in place when there are none).
    auto match = s.substr(start, end - start);
    std::string plain;
    if (match.find(',') != std::string_view::npos) {
      std::copy_if(match.begin(), match.end(), std::back_inserter(plain), [](char c) { return c != ','; });
      match = plain;
    }
    double result = 0;
    const auto [last, error] = std::from_chars(match.data(), match.data() + match.size(), result);
    if (error != std::errc() || last != match.data() + match.size() || !std::isfinite(result)) return std::nullopt;
    return result;
  }
  return std::nullopt;
}

std::optional<Date> date(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  const auto trimmedText = trimmingSpaces(*text);
  if (trimmedText.empty()) return std::nullopt;
  if (auto iso = parseIso8601(trimmedText)) return iso;
  static constexpr std::array<std::string_view, 7> patterns = {
      "yyyy-MM-dd HH:mm:ss.SSSS",      "yyyy-MM-dd HH:mm:ss",   "yyyy-MM-dd HH:mm:ss 'UTC'",
      "yyyy-MM-dd'T'HH:mm:ss.SSS'Z'", "yyyy-MM-dd'T'HH:mm:ss'Z'", "MM/dd/yyyy HH:mm:ss",
      "yy-MM-dd HH:mm:ss"};
  for (const auto pattern : patterns) {
    if (auto read = fixedDate(trimmedText, pattern)) return read;
  }
  return std::nullopt;
}

namespace {

std::optional<std::pair<std::string, std::string>> pairOf(std::string_view text) {
  const auto upperText = uppercased(text);
  std::optional<char> separator;
  for (const char candidate : {'-', '/', '_'}) {
    if (upperText.find(candidate) != std::string::npos) {
      separator = candidate;
      break;
    }
  }
  if (separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= upperText.size()) {
      const auto end = upperText.find(*separator, start);
      auto part = upperText.substr(start, end == std::string::npos ? std::string::npos : end - start);
      if (!part.empty()) parts.push_back(std::move(part));
      if (end == std::string::npos) break;
      start = end + 1;
    }
    if (parts.size() != 2) return std::nullopt;
    return std::pair(krakenTicker(parts[0]), krakenTicker(parts[1]));
  }
  static const std::vector<std::string> candidates = [] {
    std::vector<std::string> codes(dollarCodes().begin(), dollarCodes().end());
    codes.insert(codes.end(), fiatCodes().begin(), fiatCodes().end());
    std::stable_sort(codes.begin(), codes.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
    for (const char* coin : {"XXBT", "XBT", "BTC", "XETH", "ETH", "BNB", "SOL"}) codes.emplace_back(coin);
    return codes;
  }();
  for (const auto& quote : candidates) {
    if (upperText.size() > quote.size() && upperText.ends_with(quote)) {
      return std::pair(krakenTicker(std::string_view(upperText).substr(0, upperText.size() - quote.size())),
                       krakenTicker(quote));
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::pair<std::string, std::string>> pair(std::string_view text) {
  // An export names a few pairs over and over: each thread keeps its last answer.
  thread_local std::string lastText;
  thread_local std::optional<std::pair<std::string, std::string>> lastPair;
  thread_local bool known = false;
  if (known && text == lastText) return lastPair;
  auto result = pairOf(text);
  lastText.assign(text);
  lastPair = result;
  known = true;
  return result;
}

std::optional<std::string> feeCode(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  std::size_t skipped = 0;
  const auto leading = [](std::string_view character) {
    return character == "." || character == "-" || character == "," || isNumberCharacter(character);
  };
  if (isAscii(*text)) {
    while (skipped < text->size() && leading(text->substr(skipped, 1))) ++skipped;
  } else {
    for (const auto character : graphemes(*text)) {
      if (!leading(character)) break;
      skipped += character.size();
    }
  }
  auto rest = uppercased(text->substr(skipped));
  if (rest.empty()) return std::nullopt;
  return rest;
}

std::optional<double> amount(std::optional<std::string_view> cell, std::initializer_list<std::string_view> tickers,
                             std::string* asset) {
  if (!cell) return std::nullopt;
  const auto text = trimmingSpaces(*cell);
  std::array<std::string_view, 4> longestFirst{};
  const auto count = std::min(tickers.size(), longestFirst.size());
  std::copy_n(tickers.begin(), count, longestFirst.begin());
  std::stable_sort(longestFirst.begin(), longestFirst.begin() + static_cast<std::ptrdiff_t>(count),
                   [](auto a, auto b) { return a.size() > b.size(); });
  for (const auto ticker : std::span(longestFirst.data(), count)) {
    // A ticker of digits only could be the amount's own last digits.
    const bool named = std::any_of(ticker.begin(), ticker.end(), [](char c) { return c < '0' || c > '9'; });
    if (!named || text.size() <= ticker.size()) continue;
    if (!equalsIgnoringAsciiCase(text.substr(text.size() - ticker.size()), ticker)) continue;
    const auto read = number(trimmingSpaces(text.substr(0, text.size() - ticker.size())));
    if (!read) continue;
    if (asset) *asset = std::string(ticker);
    return read;
  }
  return number(cell);
}

bool isDigestID(std::string_view id) {
  const auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
  if (id.size() < 18 || id[16] != '.') return false;
  return std::all_of(id.begin(), id.begin() + 16, hex) &&
         std::all_of(id.begin() + 17, id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// ---- Reading a text --------------------------------------------------------------------------

std::optional<ImportSummary> read(std::string_view text, const RowSink& sink, const ReadProgress& progress) {
  // A byte-order mark would otherwise stay in the first column's name and hide the header.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  CsvLines lines(text);
  std::vector<std::string> fields;
  std::string inner;

  // 1. The header: the first line that names every column of a layout.
  const Kind* kind = nullptr;
  std::vector<std::string> names;
  while (!kind) {
    const auto line = lines.next();
    if (!line) return std::nullopt;
    splitInto(*line, fields);
    if (wrappedWhole(*line, fields)) {
      inner = fields.front();
      splitInto(inner, fields);
    }
    names.clear();
    for (const auto& name : fields) names.push_back(lowercased(trimmingSpaces(name)));
    kind = headerKind(names);
  }

  // 2. A field map reused by every row that has all the columns: each position writes to
  //    its column's entry, so a later column of the same name wins.
  Fields full;
  std::vector<std::string*> slots;
  for (const auto& name : names) slots.push_back(&full[name]);

  ImportSummary summary;
  summary.venue = kind->venue;
  const std::int64_t of = lines.left();
  std::int64_t done = 0;
  DigestCounts seen(of);
  LineDigests digests;
  std::string joined;
  constexpr int kMostLinesPerRecord = 16;
  constexpr std::int64_t kLinesPerReport = 1 << 16;
  while (const auto line = lines.next()) {
    ++done;
    if (progress && done % kLinesPerReport == 0) progress(std::min(done, of), of);
    // 3. The record: a quoted cell that holds a line break goes on over the next lines, as
    //    long as it closes within a few lines and the columns do not overflow the header.
    std::string_view record = *line;
    if (splitInto(record, fields)) {
      const auto from = lines;
      joined.assign(record);
      bool open = true;
      for (int count = 1; open && count < kMostLinesPerRecord && fields.size() <= names.size(); ++count) {
        const auto more = lines.next();
        if (!more) break;
        joined += '\n';
        joined += *more;
        open = splitInto(joined, fields);
      }
      if (open || fields.size() > names.size()) {
        lines = from;
        splitInto(record, fields);
      } else {
        record = joined;
      }
    }
    // 4. A line wrapped whole in quotes is read inside them when that gives the header's
    //    columns; no other reading of it is safe.
    if (names.size() > 1 && wrappedWhole(record, fields)) {
      inner = fields.front();
      splitInto(inner, fields);
      if (fields.size() != names.size()) {
        ++summary.rejected[fields.size() < names.size() ? fewerColumns() : moreColumns()];
        continue;
      }
    }
    if (fields.size() < names.size() / 2) {
      ++summary.rejected[fewerColumns()];
      continue;
    }
    // 5. The field map and the digest id (the digest of the whole line, quotes and all).
    Fields partial;
    const Fields* map = &full;
    if (fields.size() >= names.size()) {
      for (std::size_t i = 0; i < names.size(); ++i) slots[i]->assign(trimmingSpaces(fields[i]));
    } else {
      for (std::size_t i = 0; i < fields.size(); ++i) partial[names[i]] = trimmed(fields[i]);
      map = &partial;
    }
    const auto hash = digests.of(record);
    std::uint64_t key = 0;
    std::memcpy(&key, hash.data(), sizeof key);
    const auto count = seen.add(key);
    auto digest = hexLower(std::span<const std::uint8_t>(hash.data(), 8));
    digest += '.';
    digest += std::to_string(count);
    // 6. The layout's reader.
    auto result = kind->read(*map, std::move(digest));
    if (auto* row = std::get_if<ImportRow>(&result)) {
      ++summary.rows;
      if (sink) sink(std::move(*row));
    } else {
      ++summary.rejected[std::get<Reject>(result)];
    }
  }
  if (progress) progress(of, of);
  return summary;
}

std::optional<ImportParse> parse(std::string_view text, const ReadProgress& progress) {
  ImportParse result;
  // Room for a row per line at once: growing by doubling would hold two copies at the end.
  result.rows.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')));
  auto summary = read(text, [&](ImportRow&& row) { result.rows.push_back(std::move(row)); }, progress);
  if (!summary) return std::nullopt;
  result.venue = summary->venue;
  result.rejected = std::move(summary->rejected);
  return result;
}

// ---- Rows to movements -------------------------------------------------------------------------

std::vector<Movement> movements(const std::vector<ImportRow>& rows, const std::string& account, const Network& network) {
  std::vector<Movement> result;
  result.reserve(rows.size());
  for (const auto& row : rows) {
    const bool dollarQuote = dollarCodes().contains(row.quote);
    const std::string quoteKey = dollarQuote ? "native" : row.quote;
    // The same asset on both sides moves nothing that can be told apart.
    if (quoteKey == row.base) continue;
    Movement::Gross flows;
    if (row.side == ImportRow::Side::buy) {
      flows[row.base] = {row.qty, 0};
      flows[quoteKey] = {0, row.quoteQty};
    } else {
      flows[row.base] = {0, row.qty};
      flows[quoteKey] = {row.quoteQty, 0};
    }
    double fee = 0;
    std::optional<std::string> feeAsset;
    if (row.feeAsset && *row.feeAsset == row.base) {
      flows[row.base].second += row.fee;
    } else if (row.feeAsset && dollarCodes().contains(*row.feeAsset)) {
      fee = row.fee;
    } else if (row.feeAsset) {
      fee = row.fee;
      feeAsset = row.feeAsset;
    } else if (dollarQuote) {
      fee = row.fee;
    } else {
      flows[quoteKey].second += row.fee;
    }
    std::map<std::string, std::string> symbols;
    for (const auto& key : {row.base, quoteKey}) {
      if (key != "native") symbols.emplace(key, key);
    }
    auto movement = Movement::fromFlows(network, row.id, row.time, account, true, fee, flows, std::move(symbols));
    movement.feeAsset = std::move(feeAsset);
    result.push_back(std::move(movement));
  }
  return result;
}

}  // namespace qx::ImportParser
