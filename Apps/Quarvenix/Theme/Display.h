#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Foundation/L10n.h"

/// The application's formatters for what every screen shows: dollar amounts, percentages,
/// hold times, axis ticks, date ranges, token quantities and generated sentences. They build
/// on the core's Fmt, so signs, decimals and spacing match the core's texts. Each takes the
/// locale to write in (an ICU id such as "en_US"; empty for the user's current locale).
///
/// Negative figures use the minus sign U+2212. An absent amount or percentage reads "—"; so
/// does one that is not a finite number, which never reaches the screen as "NaN".
namespace qx::app::Display {

inline constexpr std::string_view kMinus = "\u2212";
inline constexpr std::string_view kWordJoiner = "\u2060";
inline constexpr std::string_view kNoBreakSpace = "\u00a0";
inline constexpr std::string_view kEnDash = "\u2013";
inline constexpr std::string_view kAbsent = "\u2014";

/// Dollars: cents below $100, whole dollars from $100; below half a cent reads $0.00 without
/// a sign, and from half a cent on at least one cent. A negative amount gets the minus sign and a word joiner; a positive one "+" and a
/// word joiner when `withSign`.
std::string usd(std::optional<double> amount, bool withSign = false, std::string_view locale = {});
/// Amounts shown side by side (a column of a table, the cells of one calendar), all in one
/// style: as `usd` when every amount is under $100, else whole dollars for all, so "−$199"
/// never stands beside "−$42.91". An amount that whole dollars would show as $0 keeps its
/// cents; an absent or unfinite one reads "—".
std::vector<std::string> usdColumn(const std::vector<std::optional<double>>& amounts, bool withSign = false,
                                   std::string_view locale = {});
/// A fraction (0.25 is 25%): one decimal under 10% (and above 0.05%), none otherwise.
std::string pct(std::optional<double> fraction, bool withSign = false, std::string_view locale = {});
/// A hold time: "45s", "13m", "1.5h", "3.0d"; absent (not sold yet) reads "open".
std::string hold(std::optional<double> seconds, std::string_view locale = {});
/// An axis tick of time: like `hold`, but whole hours and days drop the decimal ("2h").
std::string tick(double seconds, std::string_view locale = {});
/// "Mar 3 – Apr 9, 2026", the year shown once when both dates lie in the same year of
/// `calendar`; none when either date is absent.
std::optional<std::string> span(std::optional<Date> from, std::optional<Date> to, const Calendar& calendar,
                                std::string_view locale = {});
/// A token quantity with 4 significant digits, compact ("1.235M") from a million.
std::string qty(double quantity, std::string_view locale = {});
/// Resolves grammar-agreement markup ("^[3 trade](inflect: true)" reads "3 trades") into
/// plain text: the count and the noun that ends the marked phrase agree ("3 new trades").
std::string inflected(std::string_view text);
/// The localised text of `key` with `args` filled in, where the key's counts are written
/// "^[%lld noun](inflect: true)". The markup is resolved in the key's format before the
/// values go in, so inserted texts (tags, symbols, rule names) are never read as markup.
std::string inflected(std::string_view key, std::initializer_list<L10nArg> args);
/// The text up to its first ". " (with the full stop), or up to and including its first
/// ideographic full stop; the whole text without either.
std::string firstSentence(std::string_view text);
/// Typographic spacing for sentences built from parts: a word joiner after each minus sign
/// and after a "+" before "$" or a digit, a no-break space between a number and the word
/// after it, and word joiners around an en dash between digits.
std::string prose(std::string_view text);
/// The text with its first character upper-cased as a whole code point (a leading sign, joiner
/// or no-break space is left as it is); an empty text stays empty.
std::string capitalized(std::string_view text);

}  // namespace qx::app::Display
