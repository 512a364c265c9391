#include "Theme/Display.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <cctype>
#include <cmath>

#include "Foundation/Fmt.h"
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
  if (magnitude < 0.005) return Fmt::usd(0, locale);
  if (*amount < 0) {
    // The core writes the minus sign; the word joiner keeps it on the number's line.
    std::string text = Fmt::usd(*amount, locale);
    if (text.starts_with(kMinus)) text.insert(kMinus.size(), kWordJoiner);
    return text;
  }
  const std::string text = Fmt::usd(magnitude, locale);
  return withSign ? joined("+", joined(kWordJoiner, text)) : text;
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

namespace {

bool endsWith(const std::string& word, std::string_view tail) { return word.size() > tail.size() && word.ends_with(tail); }

bool isVowel(char c) { return std::string_view("aeiou").find(static_cast<char>(std::tolower(static_cast<unsigned char>(c)))) != std::string_view::npos; }

std::string singular(std::string word) {
  if (endsWith(word, "ies")) return word.substr(0, word.size() - 3) + "y";
  for (std::string_view tail : {"sses", "ches", "shes", "xes", "zes"})
    if (endsWith(word, tail)) return word.substr(0, word.size() - 2);
  if (endsWith(word, "s") && !endsWith(word, "ss") && !endsWith(word, "us")) return word.substr(0, word.size() - 1);
  return word;
}

std::string plural(const std::string& word) {
  const std::string one = singular(word);
  if (endsWith(one, "y") && !isVowel(one[one.size() - 2])) return one.substr(0, one.size() - 1) + "ies";
  for (std::string_view tail : {"s", "x", "z", "ch", "sh"})
    if (endsWith(one, tail)) return one + "es";
  return one + "s";
}

// One marked phrase: the first number and the word after it agree (English count nouns);
// anything else in the phrase stays as written.
std::string agree(const std::string& phrase) {
  std::size_t digit = 0;
  while (digit < phrase.size() && !std::isdigit(static_cast<unsigned char>(phrase[digit]))) ++digit;
  if (digit == phrase.size()) return phrase;
  std::size_t end = digit;
  while (end < phrase.size() && (std::isdigit(static_cast<unsigned char>(phrase[end])) || phrase[end] == ',' || phrase[end] == '.')) ++end;
  const bool one = phrase.substr(digit, end - digit) == "1";
  std::size_t wordStart = end;
  while (wordStart < phrase.size() && phrase[wordStart] == ' ') ++wordStart;
  std::size_t wordEnd = wordStart;
  while (wordEnd < phrase.size() && std::isalpha(static_cast<unsigned char>(phrase[wordEnd]))) ++wordEnd;
  if (wordEnd == wordStart) return phrase;
  const std::string word = phrase.substr(wordStart, wordEnd - wordStart);
  return phrase.substr(0, wordStart) + (one ? singular(word) : plural(word)) + phrase.substr(wordEnd);
}

}  // namespace

std::string inflected(std::string_view text) {
  static constexpr std::string_view kOpen = "^[";
  static constexpr std::string_view kClose = "](inflect: true)";
  std::string result;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t open = text.find(kOpen, at);
    const std::size_t close = open == std::string_view::npos ? open : text.find(kClose, open + kOpen.size());
    if (close == std::string_view::npos) break;
    result += text.substr(at, open - at);
    result += agree(std::string(text.substr(open + kOpen.size(), close - open - kOpen.size())));
    at = close + kClose.size();
  }
  if (at < text.size()) result += text.substr(at);
  return result;
}

std::string firstSentence(std::string_view text) {
  if (const auto stop = text.find(". "); stop != std::string_view::npos) return std::string(text.substr(0, stop)) + ".";
  static constexpr std::string_view kIdeographicStop = "\u3002";
  if (const auto stop = text.find(kIdeographicStop); stop != std::string_view::npos)
    return std::string(text.substr(0, stop + kIdeographicStop.size()));
  return std::string(text);
}

namespace {

icu::UnicodeString replaceAll(const icu::UnicodeString& text, const char16_t* pattern, const char16_t* replacement) {
  UErrorCode status = U_ZERO_ERROR;
  icu::RegexMatcher matcher(icu::UnicodeString(pattern), text, 0, status);
  if (U_FAILURE(status)) return text;
  icu::UnicodeString result = matcher.replaceAll(icu::UnicodeString(replacement), status);
  return U_FAILURE(status) ? text : result;
}

}  // namespace

std::string prose(std::string_view text) {
  icu::UnicodeString tidy = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  tidy = replaceAll(tidy, u"\u2212", u"\u2212\u2060");
  tidy = replaceAll(tidy, u"\\+(?=[$\\d])", u"+\u2060");
  tidy = replaceAll(tidy, u"(\\d)[ \\t]+(?=\\p{L})", u"$1\u00a0");
  tidy = replaceAll(tidy, u"(\\d)\u2013(\\d)", u"$1\u2060\u2013\u2060$2");
  std::string result;
  tidy.toUTF8String(result);
  return result;
}

}  // namespace qx::app::Display
