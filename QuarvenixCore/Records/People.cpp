/*
 * Words the note on where the twins' data comes from. source() passes the first and last month
 * through monthText, which parses, checks and formats each one and hands the text back as it came
 * when a step fails, so the sentence is made either way.
 */
#include "Records/People.h"

#include <charconv>
#include <memory>

#include <unicode/datefmt.h>
#include <unicode/timezone.h>

#include "Foundation/Date.h"
#include "Foundation/Fmt.h"
#include "Foundation/L10n.h"

namespace qx {
namespace {

std::optional<long long> wholeNumber(std::string_view part) {
  long long value{};
  const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
  // from_chars stops at the first character that is no digit, so the end is checked too: "03"
  // gives 3, "3a" gives none.
  if (error != std::errc{} || end != part.data() + part.size() || part.empty()) return std::nullopt;
  return value;
}

}  // namespace

std::string People::source() const {
  return L10n("Data: public swaps from Dune (%@ to %@). No addresses are bundled, and Vornacle sends nothing out.",
              {monthText(twins.from), monthText(twins.to)});
}

std::string People::monthText(const std::string& text) {
  std::vector<long long> numbers;
  std::string_view rest = text;
  while (true) {
    const auto dash = rest.find('-');
    if (const auto number = wholeNumber(rest.substr(0, dash))) numbers.push_back(*number);
    if (dash == std::string_view::npos) break;
    rest.remove_prefix(dash + 1);
  }
  if (numbers.size() != 2) return text;
  const long long year = numbers[0];
  const long long month = numbers[1];
  if (year < 1 || year > 9999 || month < 1 || month > 12) return text;
  const Date first = static_cast<double>(daysFromCivil(year, static_cast<unsigned>(month), 1)) * 86'400;

  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::DateFormat> format(
      icu::DateFormat::createInstanceForSkeleton(u"yMMM", icu::Locale(Fmt::currentLocale().c_str()), status));
  if (U_FAILURE(status) || !format) return text;
  // `first` is midnight UTC on the 1st. In a zone west of UTC that instant still lies in the month
  // before, and "2025-03" would read as February.
  format->adoptTimeZone(icu::TimeZone::createTimeZone("UTC"));
  icu::UnicodeString written;
  // ICU counts dates in milliseconds, `first` in seconds.
  format->format(first * 1000.0, written);
  std::string utf8;
  written.toUTF8String(utf8);
  return utf8;
}

}  // namespace qx
