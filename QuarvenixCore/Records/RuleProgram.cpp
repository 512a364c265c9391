/*
 * Writes a rule's parts out as rule text and derives from those parts what is shown for the rule.
 * Literal, Action and Expr each write their own piece with source(), canonicalText joins the
 * pieces, and composed stores the result as the text that equality and JSON rely on. Condition
 * trees are built from the bottom up by makers that check the bounds before they create a node,
 * which keeps the recursive walks shallow. A set problem marks a rule as inert, and line() and
 * primary() test for it before they use the parts.
 */
#include "Records/RuleProgram.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "Foundation/Calendar.h"
#include "Foundation/Fmt.h"
#include "Foundation/JsonCoding.h"
#include "Foundation/L10n.h"
#include "Foundation/NumberText.h"
#include "Foundation/TextTrim.h"
#include "Foundation/UnicodeText.h"
#include "Records/Regime.h"

namespace qx {
namespace {

using rule_text::isWhole;
using rule_text::numberText;

/// The whole part of a value kept within [low, high]; a value that is not a number counts
/// as `low`. Clamping first keeps the conversion to an integer defined.
int wholeWithin(double value, int low, int high) {
  const double whole = std::trunc(value);
  // The comparison is negated on purpose: every comparison with NaN is false, so NaN leaves here
  // as low and never reaches the cast.
  if (!(whole >= low)) return low;
  if (whole > high) return high;
  return static_cast<int>(whole);
}

// The sign is written apart from the magnitude, so numberText sees no negative value: -0.15 gives
// "-15%", and 0.4 gives "+40%" or "40%" depending on the flag. Zero counts as not negative.
std::string signedPercent(double fraction, bool plusWhenNotNegative) {
  const char* sign = fraction < 0 ? "-" : (plusWhenNotNegative ? "+" : "");
  return sign + numberText(100 * std::abs(fraction)) + "%";
}

}  // namespace

// MARK: Texts of the parts

std::string_view toString(RuleProgram::Event event) { return event == RuleProgram::Event::buy ? "buy" : "deposit"; }

std::string_view toString(RuleProgram::Op op) {
  switch (op) {
    case RuleProgram::Op::le: return "<=";
    case RuleProgram::Op::ge: return ">=";
    case RuleProgram::Op::ne: return "!=";
    case RuleProgram::Op::lt: return "<";
    case RuleProgram::Op::gt: return ">";
    case RuleProgram::Op::eq: return "=";
  }
  // Reached only by a value outside the enum; the switch has no default, so compilers can warn
  // when a new operator is not handled.
  return "=";
}

std::string RuleProgram::Literal::source() const {
  static const char* const weekdays[] = {"sunday", "monday", "tuesday", "wednesday", "thursday", "friday", "saturday"};
  const std::string sign = value < 0 ? "-" : "";
  const double m = std::abs(value);
  switch (unit) {
    case Unit::seconds: return sign + gapText(m);
    case Unit::fraction: return sign + numberText(100 * m) + "%";
    case Unit::usd:
      // A suffix is used only when it leaves at most two decimals. 1,500,000 gives 150, which is
      // whole, so it is written in millions; 1,234,000 gives 123.4 and falls through to thousands,
      // where 123,400 is whole. 1,234 gives 123.4 there and is written in full.
      if (m >= 1'000'000 && isWhole(100 * m / 1'000'000)) return sign + "$" + numberText(m / 1'000'000) + "m";
      if (m >= 1'000 && isWhole(100 * m / 1'000)) return sign + "$" + numberText(m / 1'000) + "k";
      return sign + "$" + numberText(m);
    case Unit::number: return sign + numberText(m);
    // Weekdays count from 1 and the table from 0. The clamp keeps the index inside the table for
    // every value, so 9 writes as "saturday" and 0 as "sunday".
    case Unit::weekday: return weekdays[wholeWithin(value, 1, 7) - 1];
    case Unit::regime: {
      // Only the whole part counts, so 1.9 is still "expansion". Everything other than 1 and 2
      // ends at the last word.
      const double whole = std::trunc(m);
      if (whole == 1) return "expansion";
      if (whole == 2) return "risk_off";
      return "pvp_chop";
    }
  }
  return numberText(value);
}

std::string RuleProgram::Action::source() const {
  switch (kind) {
    case Kind::skip: return "skip";
    case Kind::stop: return "stop";
    case Kind::block: return "block";
    case Kind::sizeMax: return "size max " + Literal{value, Literal::Unit::usd}.source();
    case Kind::sizeScale: return "size max x" + numberText(value);
    // gapText gets the magnitude and the minus is put in front, the same split that
    // Literal::source makes for seconds.
    case Kind::sellAfter: return std::string("sell after ") + (value < 0 ? "-" : "") + gapText(std::abs(value));
    case Kind::sellAt: return "sell at " + signedPercent(value, true);
    case Kind::trail: return "trail " + signedPercent(value, false) + " after " + signedPercent(after, true);
  }
  return "skip";
}

std::string RuleProgram::numberText(double value) { return rule_text::numberText(value); }

std::string RuleProgram::settingValue(Fact::Unit unit, const std::optional<Fact>& fact, double value) {
  switch (unit) {
    case Fact::Unit::seconds: return Fmt::duration(std::abs(value));
    case Fact::Unit::usd:
      // A token's market cap has the same unit as other money but its own format, so the fact is
      // needed here and not just the unit.
      if (fact && fact->kind == Fact::Case::tokenCap) return Fmt::cap(value);
      return Fmt::usd(value);
    case Fact::Unit::fraction: return Fmt::pct(value, value < 0);
    // Stored weekdays run from 1 to 7 and the name lookup here takes 0 to 6: 2, Monday, becomes 1.
    case Fact::Unit::weekday: return Calendar::weekdayName(wholeWithin(value - 1, 0, 6));
    case Fact::Unit::regime: {
      const double whole = std::trunc(value);
      // The range is checked before the cast, because converting NaN or a huge double to an
      // integer is undefined. Values outside 1 to 3 are shown as plain numbers.
      if (whole >= 1 && whole <= 3)
        if (auto regime = regimeFromRawValue(static_cast<long long>(whole))) return title(*regime);
      return numberText(value);
    }
    case Fact::Unit::count:
    case Fact::Unit::flag:
    case Fact::Unit::hour:
    case Fact::Unit::hours:
    case Fact::Unit::mood: return numberText(value);
  }
  return numberText(value);
}

// MARK: Condition trees

RuleProgram::ExprPtr RuleProgram::Expr::test(Fact fact, std::optional<Op> op, std::optional<Literal> literal) {
  // The constructor is private, so std::make_shared could not call it; the makers use new
  // directly.
  std::shared_ptr<Expr> node(new Expr());
  node->comparison_ = Comparison{fact, op, literal};
  return node;
}

RuleProgram::ExprPtr RuleProgram::Expr::negation(ExprPtr operand) {
  if (!operand) throw std::invalid_argument("A negation needs an operand.");
  // A negation adds a level but no test, so only the depth can pass its bound here. The operand's
  // figures are read before it is moved into the node.
  if (operand->depth_ + 1 > kMaxDepth) throw TooLarge("A condition is nested too deeply.");
  std::shared_ptr<Expr> node(new Expr());
  node->kind_ = Kind::negation;
  node->depth_ = operand->depth_ + 1;
  node->tests_ = operand->tests_;
  node->left_ = std::move(operand);
  return node;
}

// Depth is one more than the deeper side and tests are the sum of both. Joining a chain of 3 tests
// (depth 3) with a single test gives depth 4 and 4 tests. Both are worked out before the sides are
// moved, and a tree beyond the bounds throws before a node is allocated.
RuleProgram::ExprPtr RuleProgram::Expr::joined(Kind kind, ExprPtr left, ExprPtr right) {
  if (!left || !right) throw std::invalid_argument("A joined condition needs both sides.");
  const int depth = 1 + std::max(left->depth_, right->depth_);
  const int tests = left->tests_ + right->tests_;
  if (depth > kMaxDepth) throw TooLarge("A condition is nested too deeply.");
  if (tests > kMaxTests) throw TooLarge("A condition holds too many tests.");
  std::shared_ptr<Expr> node(new Expr());
  node->kind_ = kind;
  node->depth_ = depth;
  node->tests_ = tests;
  node->left_ = std::move(left);
  node->right_ = std::move(right);
  return node;
}

RuleProgram::ExprPtr RuleProgram::Expr::conjunction(ExprPtr left, ExprPtr right) {
  return joined(Kind::conjunction, std::move(left), std::move(right));
}

RuleProgram::ExprPtr RuleProgram::Expr::disjunction(ExprPtr left, ExprPtr right) {
  return joined(Kind::disjunction, std::move(left), std::move(right));
}

// The walks below recurse once per level; the makers hold every tree to kMaxDepth levels.

std::string RuleProgram::Expr::source(int level) const {
  switch (kind_) {
    case Kind::test: {
      const std::string key = comparison_.fact.key();
      // Without both an operator and a literal the test is a flag written alone, so its key is the
      // whole text.
      if (!comparison_.op || !comparison_.literal) return key;
      return key + " " + std::string(toString(*comparison_.op)) + " " + comparison_.literal->source();
    }
    // Level 3 makes and as well as or put parentheses around themselves, so that "not" covers the
    // whole operand: "not (a and b)".
    case Kind::negation: return "not " + left_->source(3);
    case Kind::conjunction: {
      // Both sides are written at the same level, so "a and (b and c)" comes out as "a and b and
      // c". The meaning stays, but the grouping does not, and Expr's equality tells two such trees
      // apart although their texts match.
      std::string text = left_->source(2) + " and " + right_->source(2);
      return level > 2 ? "(" + text + ")" : text;
    }
    case Kind::disjunction: {
      std::string text = left_->source(1) + " or " + right_->source(1);
      // Inside and, or inside not, an or needs parentheses, as in "(a or b) and c"; at levels 0
      // and 1 it stands bare.
      return level >= 2 ? "(" + text + ")" : text;
    }
  }
  return {};
}

namespace {

void collect(const RuleProgram::Expr& expr, std::vector<RuleProgram::Comparison>& out) {
  if (expr.kind() == RuleProgram::Expr::Kind::test) {
    out.push_back(expr.comparison());
    return;
  }
  collect(*expr.left(), out);
  // A negation has no right side. Taking left before right gives the order of the text, which
  // primary() needs to find the last test.
  if (expr.right()) collect(*expr.right(), out);
}

}  // namespace

std::vector<RuleProgram::Comparison> RuleProgram::Expr::comparisons(const ExprPtr& condition) {
  std::vector<Comparison> out;
  if (condition) collect(*condition, out);
  return out;
}

bool operator==(const RuleProgram::Expr& a, const RuleProgram::Expr& b) {
  // Subtrees are shared, so the same node on both sides settles the answer without a walk. The
  // kind and count checks then reject most differing trees early, and equal kinds ensure that both
  // nodes have the same children to follow.
  if (&a == &b) return true;
  if (a.kind_ != b.kind_ || a.tests_ != b.tests_ || a.depth_ != b.depth_) return false;
  if (a.kind_ == RuleProgram::Expr::Kind::test) return a.comparison_ == b.comparison_;
  if (!(*a.left_ == *b.left_)) return false;
  return !a.right_ || *a.right_ == *b.right_;
}

// MARK: Rules

RuleProgram::RuleProgram()
    : name_(L10n("Your rule")), problem_(L10n("This text has more than one rule.")) {}

// Spacing and line breaks here are part of a rule's identity, since rules compare by text. The
// condition is written at level 0, so a top-level or follows the event without parentheses.
std::string RuleProgram::canonicalText(std::string_view name, const std::optional<Network>& network, Event event,
                                       const ExprPtr& condition, const Action& action) {
  std::string text = "rule ";
  text += name;
  if (network) text += " on " + network->id();
  text += "\n  when ";
  text += toString(event);
  if (condition) text += " and " + condition->source(0);
  text += "\n  then " + action.source();
  return text;
}

RuleProgram RuleProgram::composed(std::string name, std::optional<Network> network, Event event, ExprPtr condition,
                                  Action action) {
  RuleProgram rule;
  // The text must be made first, as the lines below move the name, network and condition away.
  rule.text_ = canonicalText(name, network, event, condition, action);
  rule.name_ = std::move(name);
  rule.network_ = std::move(network);
  rule.event_ = event;
  rule.condition_ = std::move(condition);
  rule.action_ = action;
  // The default constructor leaves a problem set; until it is cleared the rule would count as
  // inert.
  rule.problem_.reset();
  return rule;
}

RuleProgram RuleProgram::inert(std::string name, std::string text, std::string problem) {
  RuleProgram rule;
  rule.name_ = std::move(name);
  rule.text_ = std::move(text);
  rule.problem_ = std::move(problem);
  return rule;
}

std::string RuleProgram::slug() const {
  std::string slug;
  std::string run;
  auto endRun = [&] {
    if (run.empty()) return;
    if (!slug.empty()) slug += '-';
    slug += run;
    run.clear();
  };
  const std::string lower = lowercased(name_);
  // Walking by grapheme keeps a letter together with its combining marks. Other characters end the
  // run, and empty runs add nothing, so "Cooldown [type A]" becomes "cooldown-type-a" with no
  // doubled or trailing "-".
  for (std::string_view character : graphemes(lower)) {
    if (isLetterOrNumber(character)) {
      run += character;
    } else {
      endRun();
    }
  }
  endRun();
  return slug.empty() ? "rule" : slug;
}

std::string RuleProgram::line() const {
  if (!problem_) {
    std::string text = "when " + std::string(toString(event_));
    if (condition_) text += " and " + condition_->source(0);
    return text + " then " + action_.source();
  }
  std::vector<std::string_view> lines;
  std::string_view rest = text_;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    std::string_view piece = rest.substr(0, end);
    // Empty lines are dropped before the first line is left out below, so leading line breaks do
    // not count as that line. A text of one line gives an empty result.
    if (!piece.empty()) lines.push_back(piece);
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  std::string joined;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (i > 1) joined += ' ';
    joined += trimWhitespace(lines[i]);
  }
  return joined;
}

Advice RuleProgram::advice() const {
  // Translator: A written rule's name, then the rule on one line.
  return Advice{L10n("%@: %@.", {name_, line()}), "", ""};
}

std::vector<Fact> RuleProgram::facts() const {
  std::vector<Fact> facts;
  // Repeated facts are kept out by a linear search, which stays cheap because a condition holds at
  // most kMaxTests tests.
  for (const Comparison& comparison : Expr::comparisons(condition_))
    if (std::find(facts.begin(), facts.end(), comparison.fact) == facts.end()) facts.push_back(comparison.fact);
  return facts;
}

std::optional<RuleProgram::Primary> RuleProgram::primary() const {
  if (problem_) return std::nullopt;
  switch (action_.kind) {
    case Action::Kind::sizeMax: return Primary{{action_.value, Literal::Unit::usd}, std::nullopt};
    case Action::Kind::sizeScale: return Primary{{action_.value, Literal::Unit::number}, std::nullopt};
    case Action::Kind::sellAfter: return Primary{{action_.value, Literal::Unit::seconds}, std::nullopt};
    case Action::Kind::sellAt: return Primary{{action_.value, Literal::Unit::fraction}, std::nullopt};
    case Action::Kind::trail: return Primary{{action_.value, Literal::Unit::fraction}, std::nullopt};
    case Action::Kind::skip:
    case Action::Kind::stop:
    case Action::Kind::block: break;
  }
  const auto tests = Expr::comparisons(condition_);
  // Searches from the end and lets the first test with a literal decide. A flag written alone is
  // passed over, but a weekday, regime or hour ends the search with none, even if an earlier test
  // has a number to tune.
  for (auto test = tests.rbegin(); test != tests.rend(); ++test) {
    if (!test->literal) continue;
    const auto unit = test->literal->unit;
    if (unit == Literal::Unit::weekday || unit == Literal::Unit::regime || test->fact.kind == Fact::Case::hour ||
        test->fact.unit() == Fact::Unit::flag)
      return std::nullopt;
    return Primary{*test->literal, test->fact};
  }
  return std::nullopt;
}

std::string RuleProgram::setting() const {
  const auto found = primary();
  if (!found) return action_.source();
  // Handled before the general path, which would show the multiplier as a bare number, 0.5, and
  // not as a share of the size.
  if (action_.kind == Action::Kind::sizeScale) {
    // Translator: A written rule's setting: a position at 50% of the size
    return L10n("%@ of the size", {Fmt::pct(action_.value)});
  }
  // With a fact, its own unit decides the format; an action's value has no fact, so its literal
  // unit is mapped to the matching fact unit below.
  if (found->fact) return settingValue(found->fact->unit(), found->fact, found->literal.value);
  Fact::Unit unit = Fact::Unit::count;
  switch (found->literal.unit) {
    case Literal::Unit::seconds: unit = Fact::Unit::seconds; break;
    case Literal::Unit::fraction: unit = Fact::Unit::fraction; break;
    case Literal::Unit::usd: unit = Fact::Unit::usd; break;
    case Literal::Unit::number: unit = Fact::Unit::count; break;
    case Literal::Unit::weekday: unit = Fact::Unit::weekday; break;
    case Literal::Unit::regime: unit = Fact::Unit::regime; break;
  }
  return settingValue(unit, std::nullopt, found->literal.value);
}

void to_json(nlohmann::json& j, const RuleProgram& program) { j = program.text(); }

// All parts are rebuilt from the text, so no other field needs storing.
void from_json(const nlohmann::json& j, RuleProgram& program) { program = RuleProgram::read(json_coding::toText(j, "program")); }

}  // namespace qx
