/*
 * Turns optional figures and counted phrases into display text, keeping nothing between calls. The
 * figure functions settle absent values first, then choose sign, unit and precision from the raw
 * number, and format the digits last. Counted phrases take two passes: the plural markup in the
 * translated pattern is resolved while its value specifiers stay in place, and only then does
 * l10n::format fill them. The specifier reader and that pass share a running argument index, so
 * the pattern has to be read from left to right.
 */
#include "Lenses/Display.h"

#include <cmath>
#include <cstdint>

#include <unicode/locid.h>
#include <unicode/numberformatter.h>

#include "Foundation/Fmt.h"

namespace qx::Display {
namespace {

constexpr std::string_view kDisplayMinus = "\u2212";
// Invisible, and forbids a line break where it stands, so a sign cannot end up on the line above
// its digits.
constexpr std::string_view kDisplayWordJoiner = "\u2060";
constexpr std::string_view kDisplayEmDash = "\u2014";

/// A number with a fixed count of fraction digits and the locale's grouping.
std::string displayNumber(double value, int fractionDigits) {
  UErrorCode status = U_ZERO_ERROR;
  const std::string locale = Fmt::currentLocale();
  auto formatted = icu::number::NumberFormatter::withLocale(icu::Locale(locale.c_str()))
                       .precision(icu::number::Precision::fixedFraction(fractionDigits))
                       .formatDouble(value, status);
  icu::UnicodeString text = formatted.toString(status);
  std::string out;
  // A formatter failure gives an empty string, to which callers still add their sign or unit.
  if (U_FAILURE(status)) return out;
  text.toUTF8String(out);
  return out;
}

/// Rounded to a whole number, halves away from zero.
double displayWhole(double value) { return std::round(value); }

}  // namespace

std::string usd(std::optional<double> amount, bool withSign) {
  if (!amount) return std::string(kDisplayEmDash);
  const double value = *amount;
  // Written as a negated comparison so that NaN also lands here and shows as zero; -0.004 likewise
  // loses its sign.
  if (!(std::abs(value) >= 0.005)) return Fmt::usd(0);
  std::string digits = Fmt::usd(std::abs(value));
  if (value < 0) return std::string(kDisplayMinus) + std::string(kDisplayWordJoiner) + digits;
  return withSign ? "+" + std::string(kDisplayWordJoiner) + digits : digits;
}

std::string pct(std::optional<double> fraction, bool withSign) {
  if (!fraction || std::isnan(*fraction)) return std::string(kDisplayEmDash);
  const double value = *fraction;
  const double magnitude = std::abs(value) < 0.0005 ? 0 : std::abs(value);
  // The precision follows the fraction before scaling: 0.043 gives "4.3%", 0.25 gives "25%", and a
  // magnitude set to zero above gives "0%".
  const int digits = magnitude != 0 && magnitude < 0.1 ? 1 : 0;
  std::string text = displayNumber(magnitude * 100, digits) + "%";
  if (magnitude == 0) return text;
  if (value < 0) return std::string(kDisplayMinus) + text;
  return withSign ? "+" + text : text;
}

std::string hold(std::optional<double> seconds) {
  // Hold time of a position that is not sold yet.
  if (!seconds || std::isnan(*seconds)) return L10n("open");
  const double value = *seconds;
  if (value < 60) return L10n("%@s", {displayNumber(displayWhole(value), 0)});
  // Rounded before formatting because ICU by default takes halves to the even digit: 150 seconds
  // are 2.5 minutes and show as "3m", not "2m".
  if (value < 3'600) return L10n("%@m", {displayNumber(displayWhole(value / 60), 0)});
  if (value < 86'400) return L10n("%@h", {displayNumber(value / 3'600, 1)});
  return L10n("%@d", {displayNumber(value / 86'400, 1)});
}

namespace {

bool isEnglishVowel(char c) { return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u'; }

/// The English plural of the last word of a noun phrase.
std::string englishPlural(std::string phrase) {
  if (phrase.empty()) return phrase;
  const char last = phrase.back();
  // The space stands for "no letter before", so a lone "y" becomes "ys" rather than "ies".
  const char before = phrase.size() > 1 ? phrase[phrase.size() - 2] : ' ';
  if (last == 'y' && !isEnglishVowel(before) && before != ' ') {
    phrase.pop_back();
    return phrase + "ies";
  }
  // "loss" becomes "losses" and "match" becomes "matches", while "month" only takes an "s".
  if (last == 's' || last == 'x' || (last == 'h' && (before == 'c' || before == 's'))) return phrase + "es";
  return phrase + "s";
}

}  // namespace

namespace {

/// One "%[N$][.P][length]conversion" specifier of a format, read from `at` (just after its
/// "%"): which value it takes, as l10n::format counts them.
struct FormatSpecifier {
  std::size_t end{};                  ///< just after the conversion
  std::optional<std::size_t> index{};  ///< the value it takes, when it takes one
};

FormatSpecifier readFormatSpecifier(std::string_view text, std::size_t at, std::size_t& nextArg) {
  std::size_t i = at;
  auto digits = [&] {
    std::size_t first = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return text.substr(first, i - first);
  };
  std::optional<std::size_t> position;
  // Digits are a position only when "$" follows; otherwise the cursor goes back to where they
  // began.
  if (auto displayNumber = digits(); !displayNumber.empty() && i < text.size() && text[i] == '$') {
    std::size_t value = 0;
    for (char c : displayNumber) value = value * 10 + static_cast<std::size_t>(c - '0');
    // Positions count from 1 and indexes from 0, so "%2$@" takes value 1.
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
  // Only a specifier without a position moves the running index; a positioned one leaves it alone.
  if (!position) ++nextArg;
  return {i, index};
}

}  // namespace

std::string inflected(std::string_view key, std::initializer_list<L10nArg> args) {
  static constexpr std::string_view open = "^[";
  static constexpr std::string_view close = "](inflect: true)";
  // The translated format with its specifiers still unfilled.
  const std::string pattern = L10n(key);
  std::string_view text = pattern;
  std::string resolved;
  std::size_t nextArg = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '%') {
      if (i + 1 < text.size() && text[i + 1] == '%') {
        // Stays doubled because l10n::format reads this text again.
        resolved.append("%%");
        i += 2;
        continue;
      }
      // Read even outside the markup to keep the index in step: in "%@: ^[%lld trade](inflect:
      // true)" the count is value 1.
      const FormatSpecifier spec = readFormatSpecifier(text, i + 1, nextArg);
      resolved.append(text.substr(i, spec.end - i));
      i = spec.end;
      continue;
    }
    if (text.substr(i, open.size()) != open) {
      resolved.push_back(text[i++]);
      continue;
    }
    const std::size_t end = text.find(close, i + open.size());
    const std::size_t inner = i + open.size();
    // Without a closing mark or a leading specifier, the opening is copied as plain text, one
    // character at a time.
    if (end == std::string_view::npos || inner >= text.size() || text[inner] != '%') {
      resolved.push_back(text[i++]);
      continue;
    }
    // "%lld noun": keep the specifier for the count, and the noun in the number's form.
    const FormatSpecifier spec = readFormatSpecifier(text, inner + 1, nextArg);
    if (spec.end > end) {
      resolved.push_back(text[i++]);
      continue;
    }
    std::string noun(text.substr(spec.end, end - spec.end));
    if (!noun.empty() && noun.front() == ' ') noun.erase(0, 1);
    bool one = false;
    if (spec.index && *spec.index < args.size()) {
      const auto& value = (args.begin() + *spec.index)->value();
      // Only an integer argument equal to 1 keeps the singular; zero, other types and a missing
      // argument take the plural.
      if (const auto* count = std::get_if<long long>(&value)) one = *count == 1;
    }
    // With a count of 2, "^[%lld trade](inflect: true)" becomes "%lld trades" here, and "2 trades"
    // once formatted.
    resolved.append(text.substr(inner, spec.end - inner)).append(" ").append(one ? noun : englishPlural(std::move(noun)));
    i = end + close.size();
  }
  return l10n::format(resolved, args);
}

}  // namespace qx::Display
