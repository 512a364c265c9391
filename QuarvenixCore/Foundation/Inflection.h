#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "Foundation/L10n.h"

/// Grammatical agreement of counted phrases, as the localised texts mark them:
/// "^[%lld trade](inflect: true)" reads "1 trade" or "3 trades", and words marked
/// "^[are](agreeWithArgument: 1)" agree with the count of the first value ("1 trade is",
/// "3 trades are"). English nouns, verbs and pronouns agree; other languages only lose the
/// markup.
/// Every text that takes a count goes through here (a test reads them all with 1 and 2).
namespace qx::Inflection {

/// Resolves the markup of a text whose counts are already written in ("^[3 trade](inflect:
/// true)" reads "3 trades"): the count and the noun that ends the marked phrase agree
/// ("3 new trades").
std::string inflected(std::string_view text);
/// The localised text of `key` with `args` filled in, where the key's counts are written
/// "^[%lld noun](inflect: true)". The markup is resolved in the key's format before the
/// values go in, so inserted texts (tags, symbols, rule names) are never read as markup.
/// Words elsewhere that agree with a count (a verb, a pronoun, "those trades") are written
/// as they read for many and marked "^[are](agreeWithArgument: N)", N counting the values
/// from 1: when the Nth value is 1 each word takes its form for one ("are" reads "is", "them"
/// "it", "those trades" "that trade", a regular verb takes an "s").
std::string inflected(std::string_view key, std::initializer_list<L10nArg> args);

}  // namespace qx::Inflection
