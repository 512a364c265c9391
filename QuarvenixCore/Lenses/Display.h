#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "Foundation/L10n.h"

/// The figures the views show, as the views show them: amounts and shares with the sign
/// kept beside its digits (a word joiner after it), hold times in short units, and counts
/// whose noun agrees with the number. In the user's current locale.
namespace qx::Display {

/// Money as the core writes it (cents below $100); below half a cent it is zero without a
/// sign; a negative amount starts with "−" and a word joiner, a positive one with "+" and a
/// word joiner when `withSign`; an absent amount is "—".
std::string usd(std::optional<double> amount, bool withSign = false);

/// A fraction as a percentage: one decimal below 10 % (zero excepted), none from there;
/// below 0.05 % it is zero; "−" in front of a negative value, "+" of a positive one when
/// `withSign`; an absent value is "—".
std::string pct(std::optional<double> fraction, bool withSign = false);

/// A hold time in one short unit: "45s", "12m", "3.5h", "2.0d"; "open" when absent.
std::string hold(std::optional<double> seconds);

/// L10n of a key whose counts are written "^[%lld noun](inflect: true)": the noun agrees
/// with its count ("1 trade", "2 trades"). The markup is resolved in the key's format before
/// the values go in, so inserted texts (tags, symbols, rule names) are never read as markup.
std::string inflected(std::string_view key, std::initializer_list<L10nArg> args);

}  // namespace qx::Display
