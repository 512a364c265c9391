#include "Theme/Display.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <cctype>
#include <cmath>
#include <variant>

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

// The noun that ends a marked phrase ("new trade" in "3 new trade") in the number's form;
// the words before it and anything around it stay as written.
std::string agreeNoun(std::string_view phrase, bool one) {
  std::size_t wordEnd = phrase.size();
  while (wordEnd > 0 && !std::isalpha(static_cast<unsigned char>(phrase[wordEnd - 1]))) --wordEnd;
  std::size_t wordStart = wordEnd;
  while (wordStart > 0 && std::isalpha(static_cast<unsigned char>(phrase[wordStart - 1]))) --wordStart;
  if (wordEnd == wordStart) return std::string(phrase);
  const std::string word(phrase.substr(wordStart, wordEnd - wordStart));
  return std::string(phrase.substr(0, wordStart)) + (one ? singular(word) : plural(word)) + std::string(phrase.substr(wordEnd));
}

// One marked phrase: the first number and the noun that ends the phrase agree (English
// count nouns).
std::string agree(const std::string& phrase) {
  std::size_t digit = 0;
  while (digit < phrase.size() && !std::isdigit(static_cast<unsigned char>(phrase[digit]))) ++digit;
  if (digit == phrase.size()) return phrase;
  std::size_t end = digit;
  while (end < phrase.size() && (std::isdigit(static_cast<unsigned char>(phrase[end])) || phrase[end] == ',' || phrase[end] == '.')) ++end;
  const bool one = phrase.substr(digit, end - digit) == "1";
  return phrase.substr(0, end) + agreeNoun(std::string_view(phrase).substr(end), one);
}

/// One "%[N$][.P][length]conversion" specifier of a format, read from just after its "%":
/// which value it takes, counted as l10n::format counts them.
struct FormatSpecifier {
  std::size_t end{};                   // just after the conversion
  std::optional<std::size_t> index{};  // the value it takes, when it takes one
};

FormatSpecifier readFormatSpecifier(std::string_view text, std::size_t at, std::size_t& nextArg) {
  std::size_t i = at;
  auto digits = [&] {
    const std::size_t first = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return text.substr(first, i - first);
  };
  std::optional<std::size_t> position;
  if (const auto number = digits(); !number.empty() && i < text.size() && text[i] == '$') {
    std::size_t value = 0;
    for (char c : number) value = value * 10 + static_cast<std::size_t>(c - '0');
    if (value > 0) position = value - 1;
    ++i;
  } else {
    i = at;
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    digits();
  }
  while (i < text.size() && (text[i] == 'l' || text[i] == 'h' || text[i] == 'q' || text[i] == 'z')) ++i;
  if (i >= text.size()) return {i, std::nullopt};
  const char conversion = text[i++];
  if (std::string_view("@sdiuf").find(conversion) == std::string_view::npos) return {i, std::nullopt};
  const std::size_t index = position.value_or(nextArg);
  if (!position) ++nextArg;
  return {i, index};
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

std::string inflected(std::string_view key, std::initializer_list<L10nArg> args) {
  static constexpr std::string_view kOpen = "^[";
  static constexpr std::string_view kClose = "](inflect: true)";
  // The translated format with its specifiers still unfilled.
  const std::string pattern = L10n(key);
  const std::string_view text = pattern;
  std::string resolved;
  std::size_t nextArg = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '%') {
      if (i + 1 < text.size() && text[i + 1] == '%') {
        resolved.append("%%");
        i += 2;
        continue;
      }
      const FormatSpecifier spec = readFormatSpecifier(text, i + 1, nextArg);
      resolved.append(text.substr(i, spec.end - i));
      i = spec.end;
      continue;
    }
    if (text.substr(i, kOpen.size()) != kOpen) {
      resolved.push_back(text[i++]);
      continue;
    }
    const std::size_t close = text.find(kClose, i + kOpen.size());
    const std::size_t inner = i + kOpen.size();
    if (close == std::string_view::npos || inner >= text.size() || text[inner] != '%') {
      resolved.push_back(text[i++]);
      continue;
    }
    // "%lld noun": the specifier stays for the count, the noun takes the count's form.
    std::size_t specArg = nextArg;
    const FormatSpecifier spec = readFormatSpecifier(text, inner + 1, specArg);
    if (spec.end > close) {
      resolved.push_back(text[i++]);
      continue;
    }
    nextArg = specArg;
    bool one = false;
    if (spec.index && *spec.index < args.size()) {
      const auto& value = (args.begin() + *spec.index)->value();
      if (const auto* count = std::get_if<long long>(&value)) one = *count == 1;
    }
    resolved.append(text.substr(inner, spec.end - inner)).append(agreeNoun(text.substr(spec.end, close - spec.end), one));
    i = close + kClose.size();
  }
  return l10n::format(resolved, args);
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
