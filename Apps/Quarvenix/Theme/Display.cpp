#include "Theme/Display.h"

#include <unicode/locid.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>
#include <variant>

#include "Foundation/Fmt.h"
#include "Foundation/HalfCent.h"
#include "Foundation/Inflection.h"
#include "Foundation/L10n.h"

namespace qx::app::Display {
namespace {

std::string joined(std::string_view a, std::string_view b) {
  std::string text(a);
  text += b;
  return text;
}

// The number of a hold or tick with its unit letter, each a text of its own for translators.
std::string withUnit(char unit, const std::string& number) {
  switch (unit) {
    case 's': return L10n("%@s", {number});  // A number of seconds, short: 45s
    case 'm': return L10n("%@m", {number});  // A number of minutes, short: 12m
    case 'h': return L10n("%@h", {number});  // A number of hours, short: 4h
    default: return L10n("%@d", {number});   // A number of days, short: 3d
  }
}

struct Band {
  char unit;
  double value;   // in the band's unit
  bool rounded;   // seconds and minutes count whole
};

Band bandOf(double seconds) {
  if (seconds < 60) return {'s', std::round(seconds), true};
  if (seconds < 3600) return {'m', std::round(seconds / 60), true};
  if (seconds < 86400) return {'h', seconds / 3600, false};
  return {'d', seconds / 86400, false};
}

}  // namespace

std::string usd(std::optional<double> amount, bool withSign, std::string_view locale) {
  if (!amount || !std::isfinite(*amount)) return std::string(kAbsent);
  const double magnitude = std::abs(*amount);
  if (!HalfCent::away(magnitude)) return Fmt::usd(0, locale);
  if (*amount < 0) {
    // The core writes the minus sign; the word joiner keeps it on the number's line.
    std::string text = Fmt::usd(*amount, locale);
    if (text.starts_with(kMinus)) text.insert(kMinus.size(), kWordJoiner);
    return text;
  }
  // The currency rounds half a cent to even, which would show +½¢ as "$0.00" beside the
  // figures it counts in: from half a cent on, an amount reads at least one cent.
  const std::string text = Fmt::usd(std::max(magnitude, 0.01), locale);
  return withSign ? joined("+", joined(kWordJoiner, text)) : text;
}

std::vector<std::string> usdColumn(const std::vector<std::optional<double>>& amounts, bool withSign,
                                   std::string_view locale) {
  const bool dollars = std::any_of(amounts.begin(), amounts.end(), [](const std::optional<double>& amount) {
    return amount && std::isfinite(*amount) && std::abs(*amount) >= 100;
  });
  std::vector<std::string> texts;
  texts.reserve(amounts.size());
  for (const auto& amount : amounts) {
    if (!dollars || !amount || !std::isfinite(*amount) || std::abs(*amount) < 0.5) {
      texts.push_back(usd(amount, withSign, locale));
      continue;
    }
    // Whole dollars as the core writes them, with the minus joined as `usd` joins it.
    std::string text = Fmt::wholeUSD(*amount, locale);
    if (*amount < 0 && text.starts_with(kMinus)) text.insert(kMinus.size(), kWordJoiner);
    else if (*amount > 0 && withSign) text = joined("+", joined(kWordJoiner, text));
    texts.push_back(std::move(text));
  }
  return texts;
}

std::string pct(std::optional<double> fraction, bool withSign, std::string_view locale) {
  if (!fraction || !std::isfinite(*fraction)) return std::string(kAbsent);
  const double magnitude = std::abs(*fraction);
  const bool zero = magnitude < 0.0005;
  const int digits = !zero && magnitude < 0.1 ? 1 : 0;
  const std::string text = Fmt::fixed(zero ? 0.0 : magnitude * 100, digits, locale) + "%";
  if (zero) return text;
  if (*fraction < 0) return joined(kMinus, text);
  return withSign ? "+" + text : text;
}

std::string hold(std::optional<double> seconds, std::string_view locale) {
  if (!seconds) return L10n("open");  // Hold time of a position that is not sold yet
  if (!std::isfinite(*seconds)) return std::string(kAbsent);
  const Band band = bandOf(*seconds);
  return withUnit(band.unit, Fmt::fixed(band.value, band.rounded ? 0 : 1, locale));
}

std::string tick(double seconds, std::string_view locale) {
  if (!std::isfinite(seconds)) return std::string(kAbsent);
  const Band band = bandOf(seconds);
  const bool whole = band.value == std::trunc(band.value);
  return withUnit(band.unit, Fmt::fixed(band.value, whole ? 0 : 1, locale));
}

std::optional<std::string> span(std::optional<Date> from, std::optional<Date> to, const Calendar& calendar,
                                std::string_view locale) {
  if (!from || !to) return std::nullopt;
  const auto first = calendar.dayParts(*from);
  const auto second = calendar.dayParts(*to);
  if (!first || !second) return std::nullopt;
  const std::string start = first->year == second->year ? Fmt::day(*from, calendar, locale) : Fmt::date(*from, calendar, locale);
  return L10n("%@ – %@", {start, Fmt::date(*to, calendar, locale)});  // A range of dates: Mar 3 – Apr 9, 2026
}

std::string qty(double quantity, std::string_view locale) {
  if (!std::isfinite(quantity)) return std::string(kAbsent);
  return Fmt::significant(quantity, 4, quantity >= 1'000'000, locale);
}

std::string inflected(std::string_view text) { return Inflection::inflected(text); }

std::string inflected(std::string_view key, std::initializer_list<L10nArg> args) {
  return Inflection::inflected(key, args);
}

std::string firstSentence(std::string_view text) {
  if (const auto stop = text.find(". "); stop != std::string_view::npos) return std::string(text.substr(0, stop)) + ".";
  static constexpr std::string_view kIdeographicStop = "\u3002";
  if (const auto stop = text.find(kIdeographicStop); stop != std::string_view::npos)
    return std::string(text.substr(0, stop + kIdeographicStop.size()));
  return std::string(text);
}

namespace {

/// A pattern compiled once for the process: compiling is most of what a short text's
/// replacement costs, and a rules page tidies the help of every row. A compiled pattern may be
/// shared between threads; each call makes its own matcher.
const icu::RegexPattern* compiled(const char16_t* pattern) {
  UErrorCode status = U_ZERO_ERROR;
  auto* made = icu::RegexPattern::compile(icu::UnicodeString(pattern), 0, status);
  if (U_FAILURE(status)) {
    delete made;
    return nullptr;
  }
  return made;
}

icu::UnicodeString replaceAll(const icu::UnicodeString& text, const icu::RegexPattern* pattern,
                              const char16_t* replacement) {
  if (!pattern) return text;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(text, status));
  if (U_FAILURE(status) || !matcher) return text;
  icu::UnicodeString result = matcher->replaceAll(icu::UnicodeString(replacement), status);
  return U_FAILURE(status) ? text : result;
}

}  // namespace

std::string prose(std::string_view text) {
  // Kept for the life of the process.
  static const icu::RegexPattern* const minus = compiled(u"\u2212");
  static const icu::RegexPattern* const plus = compiled(u"\\+(?=[$\\d])");
  static const icu::RegexPattern* const unit = compiled(u"(\\d)[ \\t]+(?=\\p{L})");
  static const icu::RegexPattern* const range = compiled(u"(\\d)\u2013(\\d)");
  icu::UnicodeString tidy = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  tidy = replaceAll(tidy, minus, u"\u2212\u2060");
  tidy = replaceAll(tidy, plus, u"+\u2060");
  tidy = replaceAll(tidy, unit, u"$1\u00a0");
  tidy = replaceAll(tidy, range, u"$1\u2060\u2013\u2060$2");
  std::string result;
  tidy.toUTF8String(result);
  return result;
}

std::string capitalized(std::string_view text) {
  if (text.empty()) return {};
  icu::UnicodeString whole = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  const UChar32 first = whole.char32At(0);
  const int32_t length = U16_LENGTH(first);
  icu::UnicodeString head(whole, 0, length);
  head.toUpper(icu::Locale::getRoot());
  head.append(whole, length, whole.length() - length);
  std::string result;
  head.toUTF8String(result);
  return result;
}

}  // namespace qx::app::Display
