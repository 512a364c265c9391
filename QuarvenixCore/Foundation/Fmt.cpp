/*
 * Writes money, coin amounts, percentages, durations, dates and lists as text for a locale, reads
 * typed dollar amounts back, and rounds numbers to tidy steps. An empty locale argument means the
 * current one, a process-wide setting that is looked up again on each call. ICU formatters are
 * costly to make, so they are cached per locale (dates also per skeleton and time zone) behind
 * mutexes and never dropped. Most money and number functions render a magnitude or value through
 * the shared formatters and decide the sign themselves, so that an amount that rounds to zero can
 * go unsigned.
 */
#include "Foundation/Fmt.h"

#include "Foundation/DecimalText.h"
#include "Foundation/Inflection.h"
#include "Foundation/L10n.h"

#include <unicode/datefmt.h>
#include <unicode/dcfmtsym.h>
#include <unicode/listformatter.h>
#include <unicode/measunit.h>
#include <unicode/numberformatter.h>
#include <unicode/timezone.h>

#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace qx::Fmt {
namespace {

namespace number = icu::number;

// The true minus sign U+2212, not the ASCII hyphen. It is both put before magnitudes by hand and
// set as ICU's minus symbol, so the two ways of writing a negative look alike.
const char* const kMinus = "\u2212";

std::mutex& localeMutex() {
  static std::mutex mutex;
  return mutex;
}

// Starts as ICU's default locale on first use. The reference may be used only while localeMutex()
// is held.
std::string& currentLocaleStorage() {
  static std::string id = icu::Locale::getDefault().getName();
  return id;
}

// Declared ahead because the LocaleFormatters constructor renders its zero texts with it.
std::string render(const number::LocalizedNumberFormatter& formatter, double value);

// The formatters of one locale, made once. LocalizedNumberFormatter is immutable and
// safe to share between threads. A formatter compiles itself only after a few uses, so the
// precisions the frequent calls ask for are derived here once, with the texts of their zero;
// the rarer calls derive their own from `plain` and `money`.
struct LocaleFormatters {
  icu::Locale locale;
  number::LocalizedNumberFormatter plain;
  number::LocalizedNumberFormatter money;
  // The half-up variants serve amounts of exactly half a unit, which ICU's default half-even
  // rounding can take to zero.
  number::LocalizedNumberFormatter money0{}, money2{}, money0HalfUp{}, money2HalfUp{};
  number::LocalizedNumberFormatter plain0{}, plain1{}, coin{}, price{};
  // What zero looks like at each precision. Comparing a rendered text with these tells whether an
  // amount rounded to zero in this locale, without repeating the rounding rule.
  std::string moneyZero0{}, moneyZero2{}, plainZero0{}, plainZero1{};

  // Order matters: the half-up formatters derive from money0 and money2, and the zero texts need
  // the finished formatters.
  LocaleFormatters(icu::Locale of, number::LocalizedNumberFormatter plainOne, number::LocalizedNumberFormatter moneyOne)
      : locale(std::move(of)), plain(std::move(plainOne)), money(std::move(moneyOne)) {
    money0 = money.precision(number::Precision::fixedFraction(0));
    money2 = money.precision(number::Precision::fixedFraction(2));
    money0HalfUp = money0.roundingMode(UNUM_ROUND_HALFUP);
    money2HalfUp = money2.roundingMode(UNUM_ROUND_HALFUP);
    plain0 = plain.precision(number::Precision::fixedFraction(0));
    plain1 = plain.precision(number::Precision::fixedFraction(1));
    // Significant digits suit amounts of any size: 0.0123456 gives 0.0123, 2 gives 2, and 1234
    // gives 1,230 in English.
    coin = plain.precision(number::Precision::minMaxSignificantDigits(1, 3));
    price = money.precision(number::Precision::minMaxSignificantDigits(1, 4));
    moneyZero0 = render(money0, 0);
    moneyZero2 = render(money2, 0);
    plainZero0 = render(plain0, 0);
    plainZero1 = render(plain1, 0);
  }
};

// The returned reference stays valid for the life of the program: entries are never erased, and
// each sits behind its own pointer. Entries are keyed by locale ID, so a change of the current
// locale needs no clearing of the cache.
const LocaleFormatters& formattersFor(std::string_view requested) {
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<LocaleFormatters>, std::less<>> cache;
  // Resolved before the cache is locked, so the locale mutex and this one are never held together.
  const std::string id = requested.empty() ? currentLocale() : std::string(requested);
  std::lock_guard lock(mutex);
  if (auto found = cache.find(id); found != cache.end()) return *found->second;

  icu::Locale locale(id.c_str());
  UErrorCode status = U_ZERO_ERROR;
  icu::DecimalFormatSymbols symbols(locale, status);
  if (U_FAILURE(status)) {
    // ICU calls return at once when handed a failed status, so it is reset before the root
    // locale's symbols are tried.
    status = U_ZERO_ERROR;
    symbols = icu::DecimalFormatSymbols(icu::Locale::getRoot(), status);
  }
  symbols.setSymbol(icu::DecimalFormatSymbols::kMinusSignSymbol, icu::UnicodeString::fromUTF8(kMinus));
  const auto base = number::NumberFormatter::withLocale(locale).symbols(symbols);
  // The narrow width writes "$" also in locales that would otherwise print "US$".
  auto formatters = std::make_unique<LocaleFormatters>(
      locale, base, base.unit(icu::CurrencyUnit(u"USD", status)).unitWidth(UNUM_UNIT_WIDTH_NARROW));
  return *cache.emplace(id, std::move(formatters)).first->second;
}

// Gives an empty string when ICU fails; nothing is thrown for it.
std::string render(const number::LocalizedNumberFormatter& formatter, double value) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString text = formatter.formatDouble(value, status).toString(status);
  if (U_FAILURE(status)) return {};
  std::string utf8;
  text.toUTF8String(utf8);
  return utf8;
}

// Halves away from zero, as std::round does.
double roundToTenths(double value) { return std::round(value * 10) / 10; }

}  // namespace

std::string currentLocale() {
  std::lock_guard lock(localeMutex());
  return currentLocaleStorage();
}

void setCurrentLocale(std::string localeID) {
  std::lock_guard lock(localeMutex());
  currentLocaleStorage() = std::move(localeID);
}

// Cents show below 100 and whole dollars from there on: 12.5 gives $12.50 and 1234.4 gives $1,234.
// The choice is made before rounding, so 99.999 prints as $100.00 while 100 prints as $100. Only
// the magnitude is rendered, which puts the minus in front of the whole text in every locale.
std::string usd(double amount, std::string_view locale) {
  const LocaleFormatters& formatters = formattersFor(locale);
  const double magnitude = std::abs(amount);
  const bool cents = magnitude < 100;
  const std::string text = render(cents ? formatters.money2 : formatters.money0, magnitude);
  // Anything above −0.005 rounds to zero cents and is shown without a sign.
  if (amount > -0.005) return text;
  // The currency rounds half a cent to even, which would print −0.005 as "−$0.00"; the
  // amount that gets a sign rounds its half cent away from zero instead.
  if (text == (cents ? formatters.moneyZero2 : formatters.moneyZero0))
    return kMinus + render(cents ? formatters.money2HalfUp : formatters.money0HalfUp, magnitude);
  return kMinus + text;
}

// Adds only the plus, since usd already writes the minus: 12.5 gives +$12.50, −12.5 gives −$12.50,
// and 0.004 stays $0.00.
std::string signedUSD(double amount, std::string_view locale) {
  return (amount >= 0.005 ? "+" : "") + usd(amount, locale);
}

// Zero without decimals, as in $0, where usd(0) gives $0.00.
std::string zeroUSD(std::string_view locale) { return formattersFor(locale).moneyZero0; }

// Whole dollars at any size. The sign is decided after rounding: −0.4 gives $0 and −0.6 gives −$1.
std::string wholeUSD(double amount, std::string_view locale) {
  const LocaleFormatters& formatters = formattersFor(locale);
  const std::string text = render(formatters.money0, std::abs(amount));
  if (text == formatters.moneyZero0) return text;  // rounds to $0: never signed
  return amount < 0 ? kMinus + text : text;
}

// Reads an amount as a person types it in the locale: an optional sign before or after an optional
// "$" or "US$", then digits with the locale's separators. "-$1,234.50" and "$-1,234.50" both give
// −1234.5 in English. Any other character gives none, not a partial number.
std::optional<double> parseUSD(std::string_view text, std::string_view locale) {
  const auto& symbols = formattersFor(locale);
  UErrorCode status = U_ZERO_ERROR;
  const icu::DecimalFormatSymbols table(symbols.locale, status);
  // These stay in use when ICU has no symbols for the locale.
  std::string grouping = ",";
  std::string decimal = ".";
  if (U_SUCCESS(status)) {
    grouping.clear();
    decimal.clear();
    table.getSymbol(icu::DecimalFormatSymbols::kGroupingSeparatorSymbol).toUTF8String(grouping);
    table.getSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol).toUTF8String(decimal);
  }
  std::string rest(text);
  const auto trim = [&rest] {
    const auto first = rest.find_first_not_of(" \t");
    if (first == std::string::npos) {
      rest.clear();
      return;
    }
    rest = rest.substr(first, rest.find_last_not_of(" \t") - first + 1);
  };
  // Removes the prefix if it is there and says whether it was.
  const auto drop = [&rest](std::string_view prefix) {
    if (!rest.starts_with(prefix)) return false;
    rest.erase(0, prefix.size());
    return true;
  };
  trim();
  bool negative = drop(kMinus) || drop("-");
  trim();
  if (!drop("US$")) drop("$");
  trim();
  // Looked for only when no sign came before the currency, so a second sign, as in "-$-5", reaches
  // the loop below and is refused.
  if (!negative) negative = drop(kMinus) || drop("-");
  // Grouping that the locale writes as a no-break space is also typed as a plain one.
  std::string digits;
  // Rewrites the number in a form free of the locale, digits with "." as the decimal mark: the
  // German "1.234,50" becomes "1234.50". Separators can be several bytes long in UTF-8, so they
  // are compared as strings and skipped by their size. Grouping marks are dropped wherever they
  // stand.
  for (std::size_t i = 0; i < rest.size();) {
    if (!grouping.empty() && rest.compare(i, grouping.size(), grouping) == 0) {
      i += grouping.size();
    } else if (!decimal.empty() && rest.compare(i, decimal.size(), decimal) == 0) {
      digits += '.';
      i += decimal.size();
    } else if (rest[i] == ' ' && (grouping == "\u00a0" || grouping == "\u202f")) {
      ++i;
    } else if (rest[i] >= '0' && rest[i] <= '9') {
      digits += rest[i++];
    } else {
      return std::nullopt;
    }
  }
  // A whole part is required: "0.50" is read, ".50" is not.
  if (digits.empty() || digits.front() == '.') return std::nullopt;
  const auto value = parseDecimalText(digits);
  if (!value) return std::nullopt;
  return negative ? -*value : *value;
}

// No check for a rounded zero is needed as in usd, because significant digits always keep the
// first nonzero one. `withSign` governs only the plus; a minus is shown either way.
std::string coin(double amount, bool withSign, std::string_view locale) {
  const std::string text = render(formattersFor(locale).coin, std::abs(amount));
  if (amount < 0) return kMinus + text;
  if (withSign && amount > 0) return "+" + text;
  return text;
}

// Takes a fraction: 0.045 gives 4.5%, 0.0402 gives 4%, and 0.123 gives 12% because from 10% up no
// decimal is kept. Unlike in coin, `withSign` governs the minus too, so without it −0.045 also
// reads 4.5%.
std::string pct(double fraction, bool withSign, std::string_view locale) {
  const double percent = std::abs(100 * fraction);
  // A decimal only when it says something: 4.5% keeps it, 4.02% does not.
  const int digits = percent < 10 && std::abs(percent - std::round(percent)) >= 0.05 ? 1 : 0;
  const LocaleFormatters& formatters = formattersFor(locale);
  const std::string text = render(digits == 1 ? formatters.plain1 : formatters.plain0, percent) + "%";
  if (text == (digits == 1 ? formatters.plainZero1 : formatters.plainZero0) + "%") return text;  // rounds to zero: never signed
  if (fraction < 0) return withSign ? kMinus + text : text;
  if (fraction > 0 && withSign) return "+" + text;
  return text;
}

// Exactly this many decimals, zeros included: 1.5 with two digits gives 1.50. The sign of a
// negative value comes from ICU, using the minus set in formattersFor.
std::string fixed(double value, int fractionDigits, std::string_view locale) {
  return render(formattersFor(locale).plain.precision(number::Precision::fixedFraction(fractionDigits)), value);
}

// At most this many decimals, with no trailing zeros: 1.5 stays 1.5 and 2 stays 2.
std::string decimal(double value, int maxFractionDigits, std::string_view locale) {
  return render(formattersFor(locale).plain.precision(number::Precision::minMaxFraction(0, maxFractionDigits)), value);
}

// Keeps trailing zeros to reach the digit count: 1.5 with three digits gives 1.50. Compact
// shortens large values, so 1234567 gives 1.23M in English.
std::string significant(double value, int digits, bool compact, std::string_view locale) {
  auto formatter = formattersFor(locale).plain.precision(number::Precision::fixedSignificantDigits(digits));
  if (compact) formatter = formatter.notation(number::Notation::compactShort());
  return render(formatter, value);
}

// Two significant digits at most, in compact form: 1340000 gives $1.3M and 123000000 gives $120M
// in English.
std::string cap(double amount, std::string_view locale) {
  return render(formattersFor(locale)
                    .money.notation(number::Notation::compactShort())
                    .precision(number::Precision::minMaxSignificantDigits(1, 2)),
                amount);
}

// Two decimals would show a very small price as $0.00, so a price between 0 and 1 keeps up to four
// significant digits instead: 0.000123456 gives $0.0001235.
std::string price(double amount, std::string_view locale) {
  if (amount >= 1 || amount == 0) return usd(amount, locale);
  return render(formattersFor(locale).price, amount);
}

// One unit only, the largest that fits: 45 gives 45 seconds, 5400 gives 1.5 hours, 129600 gives
// 1.5 days. The unit is picked before rounding, so 59.7 reads 60 seconds, not 1 minute.
std::string duration(double seconds, std::string_view locale) {
  struct Unit {
    double seconds;
    icu::MeasureUnit (*unit)();
  };
  const Unit unit = seconds < 60      ? Unit{1, icu::MeasureUnit::getSecond}
                    : seconds < 3600  ? Unit{60, icu::MeasureUnit::getMinute}
                    : seconds < 86400 ? Unit{3600, icu::MeasureUnit::getHour}
                                      : Unit{86400, icu::MeasureUnit::getDay};
  double value = seconds / unit.seconds;
  // Seconds and minutes are shown whole, so 100 seconds read as 2 minutes; hours and days keep a
  // tenth.
  if (unit.seconds <= 60) value = std::round(value);
  const double rounded = roundToTenths(value);
  // The duration is held in whole milliseconds before it is shown, as a duration value is.
  const double milliseconds = std::round(rounded * unit.seconds * 1000);
  const double shown = milliseconds / 1000 / unit.seconds;
  // Decides the decimals and with them the grammar: ICU picks the unit's plural form from the
  // digits shown, and in English "1" takes "hour" but "1.0" takes "hours".
  const bool whole = rounded == std::trunc(rounded);
  const auto formatter = formattersFor(locale)
                             .plain.unit(unit.unit())
                             .unitWidth(UNUM_UNIT_WIDTH_FULL_NAME)
                             .roundingMode(UNUM_ROUND_HALFEVEN)
                             .precision(number::Precision::fixedFraction(whole ? 0 : 1));
  return render(formatter, shown);
}

namespace {

/// A date written by an ICU skeleton in a locale and the calendar's zone.
std::string skeletonDate(Date date, const Calendar& calendar, std::string_view locale, const char16_t* skeleton) {
  // Held through the lookup and the formatting, since the cached format itself is changed by use.
  static std::mutex mutex;
  // A date format keeps a working calendar inside, so one instance serves one call at a time.
  static std::map<std::string, std::unique_ptr<icu::DateFormat>, std::less<>> cache;
  const std::string localeID = locale.empty() ? currentLocale() : std::string(locale);
  // The zone is part of the key because it is set on the cached format; without it, calendars in
  // different zones would share one.
  std::string key;
  icu::UnicodeString(skeleton).toUTF8String(key);
  key += "|" + localeID + "|" + calendar.timeZoneID();
  std::lock_guard lock(mutex);
  auto found = cache.find(key);
  if (found == cache.end()) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createInstanceForSkeleton(skeleton, icu::Locale(localeID.c_str()), status));
    // A failure is not cached, so the next call tries again. Callers get an empty string, which
    // dayTime checks for.
    if (U_FAILURE(status) || !format) return {};
    format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(calendar.timeZoneID())));
    found = cache.emplace(key, std::move(format)).first;
  }
  icu::UnicodeString text;
  // ICU counts milliseconds, Date seconds.
  found->second->format(date * 1000.0, text);
  std::string utf8;
  text.toUTF8String(utf8);
  return utf8;
}

}  // namespace

// A skeleton names only the fields wanted; ICU picks their order and punctuation for the locale,
// such as "Mar 5" in US English.
std::string day(Date date, const Calendar& calendar, std::string_view locale) { return skeletonDate(date, calendar, locale, u"MMMd"); }

// "j" stands for the hour in the locale's own cycle: 3:07 PM in US English, 15:07 in German.
std::string time(Date date, const Calendar& calendar, std::string_view locale) {
  return skeletonDate(date, calendar, locale, u"jmm");
}

std::string timeWithSeconds(Date date, const Calendar& calendar, std::string_view locale) {
  return skeletonDate(date, calendar, locale, u"jmmss");
}

std::string weekdayDay(Date date, const Calendar& calendar, std::string_view locale) {
  return skeletonDate(date, calendar, locale, u"EEEEMMMd");
}

std::string shortWeekdayDay(Date date, const Calendar& calendar, std::string_view locale) {
  return skeletonDate(date, calendar, locale, u"EEEMMMd");
}

std::string longWeekdayDay(Date date, const Calendar& calendar, std::string_view locale) {
  return skeletonDate(date, calendar, locale, u"EEEEMMMMd");
}

std::string monthYear(Date date, const Calendar& calendar, std::string_view locale) {
  return skeletonDate(date, calendar, locale, u"yMMMM");
}

std::string shortMonthYear(Date date, const Calendar& calendar, std::string_view locale) {
  return skeletonDate(date, calendar, locale, u"yMMM");
}

std::string dayTime(Date date, const Calendar& calendar, std::string_view locale) {
  auto text = skeletonDate(date, calendar, locale, u"MMMdjmm");
  return text.empty() ? day(date, calendar, locale) : text;
}

std::string date(Date date, const Calendar& calendar, std::string_view locale) {
  return skeletonDate(date, calendar, locale, u"yMMMd");
}

std::string day(Date date) { return day(date, Calendar::current()); }

std::string fullDate(Date date, const Calendar& calendar, std::string_view locale) {
  return skeletonDate(date, calendar, locale, u"yMMMMEEEEd");
}

// Joins items as the locale writes a list: "a, b, and c" in US English. No items give an empty
// string and a single item comes back as it is. If ICU fails, the items are joined with plain
// commas.
std::string conjunction(const std::vector<std::string>& items, std::string_view locale) {
  const auto joined = [&items] {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) text += (i == 0 ? "" : ", ") + items[i];
    return text;
  };
  if (items.size() < 2) return items.empty() ? std::string() : items.front();

  static std::mutex mutex;
  // One list formatter per locale, made once; calls on one are serialised by the mutex.
  static std::map<std::string, std::unique_ptr<icu::ListFormatter>, std::less<>> cache;
  const std::string localeID = locale.empty() ? currentLocale() : std::string(locale);
  std::vector<icu::UnicodeString> parts;
  parts.reserve(items.size());
  for (const std::string& item : items) parts.push_back(icu::UnicodeString::fromUTF8(item));

  std::lock_guard lock(mutex);
  auto found = cache.find(localeID);
  if (found == cache.end()) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::ListFormatter> formatter(icu::ListFormatter::createInstance(
        icu::Locale(localeID.c_str()), ULISTFMT_TYPE_AND, ULISTFMT_WIDTH_WIDE, status));
    if (U_FAILURE(status) || !formatter) return joined();
    found = cache.emplace(localeID, std::move(formatter)).first;
  }
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString text;
  found->second->format(parts.data(), static_cast<int32_t>(parts.size()), text, status);
  if (U_FAILURE(status)) return joined();
  std::string utf8;
  text.toUTF8String(utf8);
  return utf8;
}

// Rounds to two significant digits, to the nearest and not upwards: 1234 has a step of 100 and
// gives 1200. The negated test also sends NaN to 0, along with zero and negatives, which have no
// usable logarithm.
double niceUSD(double amount) {
  if (!(amount > 0)) return 0;
  const double step = std::pow(10.0, std::floor(std::log10(amount)) - 1);
  return std::round(amount / step) * step;
}

// The smallest ladder step not below the value: 100 gives 120, and anything up to 30 gives 30.
// Past the last step the answer is 31536000, however long the duration.
double niceDuration(double seconds) {
  // Must stay in ascending order, as the first step that is large enough wins.
  static constexpr std::array<double, 30> kLadder = {
      30,     60,     120,    180,    300,     600,     900,     1200,    1800,    2700,
      3600,   7200,   10800,  14400,  21600,   28800,   43200,   86400,   172800,  259200,
      432000, 604800, 864000, 1209600, 1814400, 2592000, 3888000, 5184000, 7776000, 15552000};
  // The nudge keeps a value already on a step (up to rounding noise) on that step.
  const double target = seconds - 1e-6;
  for (double step : kLadder)
    if (step >= target) return step;
  return 31536000;
}

// Rounds a fraction up the same way: 0.06 gives 0.075, and anything past 0.6 gives 0.75.
double nicePct(double fraction) {
  static constexpr std::array<double, 14> kLadder = {0.01, 0.02, 0.03, 0.04, 0.05, 0.075, 0.1,
                                                     0.15, 0.2,  0.25, 0.3,  0.4,  0.5,   0.6};
  // Keeps 0.1 + 0.2, which is slightly above 0.3 as a double, on the 0.3 step instead of moving it
  // to 0.4.
  const double target = fraction - 1e-9;
  for (double step : kLadder)
    if (step >= target) return step;
  return 0.75;
}

std::string trades(long long count) { return Inflection::inflected("^[%lld trade](inflect: true)", {count}); }

}  // namespace qx::Fmt
