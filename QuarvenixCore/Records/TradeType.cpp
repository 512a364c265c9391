/*
 * Turns a type's conditions into a rule tree, its text and its id, and hashes types and their
 * statistics. The text is printed from the tree and the id is a hash of that text, so a change to
 * how rules print also changes the ids. Each hash covers the fields that equality compares.
 */
#include "Records/TradeType.h"

#include <charconv>

#include "Foundation/Fmt.h"
#include "Foundation/Inflection.h"
#include "Foundation/L10n.h"
#include "Foundation/TextHash.h"

namespace qx {
namespace {

// The result depends on the order of the calls, so equal objects must mix their fields in the same
// order.
std::size_t mixed(std::size_t seed, std::size_t value) {
  return seed ^ (value + 0x9E3779B97F4A7C15ULL + (seed << 6) + (seed >> 2));
}

}  // namespace

RuleProgram::ExprPtr TradeType::expression() const {
  RuleProgram::ExprPtr tree;
  for (const Condition& condition : conditions) {
    RuleProgram::ExprPtr test = RuleProgram::Expr::test(condition.fact, condition.op,
                                                        RuleProgram::Literal{condition.value, condition.unit});
    // The tree grows to the left: conditions a, b, c give (a and b) and c. Without conditions it
    // stays null, which text() turns into an empty string.
    tree = tree ? RuleProgram::Expr::conjunction(std::move(tree), std::move(test)) : std::move(test);
  }
  return tree;
}

std::string TradeType::text() const {
  const RuleProgram::ExprPtr tree = expression();
  return tree ? tree->source() : std::string();
}

std::string TradeType::label() const {
  // Translator: A type of trade, by its letter: type A
  return L10n("type %@", {letter});
}

std::string TradeType::idOf(const std::string& text) {
  // Sixteen hexadecimal digits are enough for 64 bits. to_chars writes no terminator, so the
  // string's length comes from the returned end: 255 gives "ff".
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits, fnv1aHash(text), 16).ptr;
  return std::string(digits, end);
}

// The prefix keeps one type's statistics on two networks apart, as the type's id is the same on
// both.
std::string TypeStats::id() const { return network ? network->id() + "." + type.id : type.id; }

std::string TypeStats::line() const {
  // Translator: A type of trade by its letter, its conditions as rule text, how many trades and their result
  return Inflection::inflected("Type %@ (%@): ^[%lld trade](inflect: true), %@.",
                               {type.letter, type.text(), trades, Fmt::usd(pnl)});
}

}  // namespace qx

std::size_t std::hash<qx::TradeType::Condition>::operator()(const qx::TradeType::Condition& condition) const noexcept {
  std::size_t seed = std::hash<qx::Fact>{}(condition.fact);
  seed = qx::mixed(seed, std::hash<int>{}(static_cast<int>(condition.op)));
  seed = qx::mixed(seed, std::hash<double>{}(condition.value));
  return qx::mixed(seed, std::hash<int>{}(static_cast<int>(condition.unit)));
}

std::size_t std::hash<qx::TradeType>::operator()(const qx::TradeType& type) const noexcept {
  std::size_t seed = std::hash<std::string>{}(type.id);
  seed = qx::mixed(seed, std::hash<std::string>{}(type.letter));
  for (const auto& condition : type.conditions) seed = qx::mixed(seed, std::hash<qx::TradeType::Condition>{}(condition));
  return seed;
}

std::size_t std::hash<qx::TypeStats>::operator()(const qx::TypeStats& stats) const noexcept {
  std::size_t seed = std::hash<qx::TradeType>{}(stats.type);
  if (stats.network) seed = qx::mixed(seed, std::hash<qx::Network>{}(*stats.network));
  seed = qx::mixed(seed, std::hash<std::int64_t>{}(stats.trades));
  seed = qx::mixed(seed, std::hash<std::int64_t>{}(stats.wins));
  seed = qx::mixed(seed, std::hash<double>{}(stats.pnl));
  // The set iterates in sorted order, so the order in which the ids were inserted does not affect
  // the hash.
  for (const auto& id : stats.ids) seed = qx::mixed(seed, std::hash<std::string>{}(id));
  return seed;
}
