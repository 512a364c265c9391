/*
 * Spells ordinals with ICU's rule-based formatter. If that fails or gives empty text, the plain
 * digits are returned, so the result is never empty.
 */
#include "Habits/Ordinal.h"

#include <unicode/locid.h>
#include <unicode/rbnf.h>
#include <unicode/unistr.h>

#include "Foundation/Fmt.h"

namespace qx::Checks {

std::string ordinal(std::int64_t n, std::string_view locale) {
  // The copy also provides the terminating null that `c_str()` needs and a `string_view` doesn't
  // promise.
  const std::string id = locale.empty() ? Fmt::currentLocale() : std::string(locale);
  UErrorCode status = U_ZERO_ERROR;
  icu::RuleBasedNumberFormat formatter(icu::URBNF_ORDINAL, icu::Locale(id.c_str()), status);
  if (U_SUCCESS(status)) {
    icu::UnicodeString text;
    formatter.format(static_cast<int64_t>(n), text);
    std::string utf8;
    text.toUTF8String(utf8);
    if (!utf8.empty()) return utf8;
  }
  return std::to_string(n);
}

}  // namespace qx::Checks
