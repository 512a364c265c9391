#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "Foundation/L10n.h"

/// Grammatical agreement of counted phrases, as the localised texts mark them:
/// "^[%lld trade](inflect: true)" reads "1 trade" or "3 trades". English count nouns agree;
/// other languages only lose the markup.
namespace qx::Inflection {

/// Resolves the markup of a text whose counts are already written in ("^[3 trade](inflect:
/// true)" reads "3 trades"): the count and the noun that ends the marked phrase agree
/// ("3 new trades").
std::string inflected(std::string_view text);
/// The localised text of `key` with `args` filled in, where the key's counts are written
/// "^[%lld noun](inflect: true)". The markup is resolved in the key's format before the
/// values go in, so inserted texts (tags, symbols, rule names) are never read as markup.
std::string inflected(std::string_view key, std::initializer_list<L10nArg> args);

}  // namespace qx::Inflection
