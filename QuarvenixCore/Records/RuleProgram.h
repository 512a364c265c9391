#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Foundation/Network.h"
#include "Records/Advice.h"
#include "Records/Fact.h"
#include "Records/RuleToken.h"

namespace qx {

/// One rule of the rule language: a name, optionally one network, the event it watches
/// (a buy or a deposit), optional conditions over facts, and one action.
///
/// A rule always carries its canonical text, which is how it is stored and what makes two
/// rules equal: reading the text (Records/RuleFile.cpp) is the rule's coding. A rule whose
/// text does not read is inert: it keeps that text unchanged and the problem that made it
/// inert, and otherwise stands as "when buy then skip" on every network, which no caller
/// acts on. Judging a condition is the rule language's (Rules/RuleTruth.h), and so is moving
/// the rule's setting to other values (Rules/RuleSetting.h).
class RuleProgram {
 public:
  enum class Event { buy, deposit };

  /// The comparisons, in the order of their list of all cases.
  enum class Op { le, ge, ne, lt, gt, eq };

  /// What a condition comes to at a moment: it holds, it does not, or a fact it needs has
  /// no value there, so it cannot be decided.
  enum class Truth { yes, no, unknown };

  /// A number with its unit, as written after a comparison.
  struct Literal {
    enum class Unit {
      seconds,   ///< a duration
      fraction,  ///< 0.3 is 30 %; signed
      usd,       ///< US dollars; signed
      number,    ///< a plain number
      weekday,   ///< 1 Sunday … 7 Saturday
      regime,    ///< the raw value of a market regime
    };

    double value = 0;
    Unit unit = Unit::number;

    /// The literal as rule text: "30m", "-$200", "$50k", "12.5%", "monday", "risk_off".
    std::string source() const;

    /// The value of a literal token's text ("30m", "$1.5m", "-15%", "1,000"); none when it
    /// does not read ("5x", "30mins").
    static std::optional<Literal> read(std::string_view text);

    /// The literal that a comparison with `fact` takes from its value token (a literal or
    /// a weekday or regime word); throws RuleProblemError at the token with the sentence
    /// that shows how to write a value of the fact's unit.
    static Literal typed(const RuleToken& token, const Fact& fact);

    friend bool operator==(const Literal&, const Literal&) = default;
  };

  class Expr;
  using ExprPtr = std::shared_ptr<const Expr>;

  /// One test of a condition: a fact, with an operator and a literal unless the fact is a
  /// flag written alone.
  struct Comparison {
    Fact fact{};
    std::optional<Op> op{};
    std::optional<Literal> literal{};
    friend bool operator==(const Comparison&, const Comparison&) = default;
  };

  /// A condition tree: tests joined by not, and, or. Trees are immutable and shared; they
  /// are made only through the four makers, which keep every tree within kMaxTests tests
  /// and kMaxDepth levels, so walking, comparing and freeing one never recurses deeply.
  class Expr {
   public:
    enum class Kind { test, negation, conjunction, disjunction };

    /// The most tests one condition holds; the rules file reader refuses a longer one.
    static constexpr int kMaxTests = 100;
    /// The deepest tree a condition may be: one level per test joined in a chain, and the
    /// twelve levels of parentheses and "not" that rule text may open at once.
    static constexpr int kMaxDepth = kMaxTests + 13;

    /// Thrown by the makers for a tree beyond those bounds.
    class TooLarge : public std::length_error {
     public:
      using std::length_error::length_error;
    };

    static ExprPtr test(Fact fact, std::optional<Op> op = std::nullopt, std::optional<Literal> literal = std::nullopt);
    static ExprPtr negation(ExprPtr operand);
    static ExprPtr conjunction(ExprPtr left, ExprPtr right);
    static ExprPtr disjunction(ExprPtr left, ExprPtr right);

    Kind kind() const { return kind_; }
    /// The test's parts; meaningful for a test only.
    const Comparison& comparison() const { return comparison_; }
    /// The operand of a negation, or the left side of and/or.
    const ExprPtr& left() const { return left_; }
    const ExprPtr& right() const { return right_; }
    int depth() const { return depth_; }
    int testCount() const { return tests_; }

    /// The condition as rule text at a binding level (0 whole condition, 1 inside or, 2
    /// inside and, 3 inside not), with the fewest parentheses that keep its meaning.
    std::string source(int level = 0) const;

    /// The tests of a condition in the order they stand in its text; none for no condition.
    static std::vector<Comparison> comparisons(const ExprPtr& condition);

    friend bool operator==(const Expr& a, const Expr& b);

   private:
    Expr() = default;
    static ExprPtr joined(Kind kind, ExprPtr left, ExprPtr right);

    Kind kind_ = Kind::test;
    Comparison comparison_{};
    ExprPtr left_{};
    ExprPtr right_{};
    int depth_ = 1;
    int tests_ = 1;
  };

  /// What a rule does.
  struct Action {
    enum class Kind {
      skip,       ///< do not make this buy
      stop,       ///< stop trading
      sizeMax,    ///< a position of at most `value` US dollars
      sizeScale,  ///< a position of `value` (above 0, below 1) of the usual size
      sellAfter,  ///< sell once held `value` seconds
      sellAt,     ///< sell at the price move `value` (negative a stop, positive a target)
      trail,      ///< a trailing stop of `value`, once up `after`
      block,      ///< block (the action of a deposit rule)
    };

    Kind kind = Kind::skip;
    double value = 0;
    double after = 0;

    static Action skip() { return {Kind::skip}; }
    static Action stop() { return {Kind::stop}; }
    static Action block() { return {Kind::block}; }
    static Action sizeMax(double usd) { return {Kind::sizeMax, usd}; }
    static Action sizeScale(double share) { return {Kind::sizeScale, share}; }
    static Action sellAfter(double seconds) { return {Kind::sellAfter, seconds}; }
    static Action sellAt(double move) { return {Kind::sellAt, move}; }
    static Action trail(double trail, double after) { return {Kind::trail, trail, after}; }

    /// The action as rule text: "skip", "size max $200", "sell at -15%", "trail 20% after +40%".
    std::string source() const;

    friend bool operator==(const Action&, const Action&) = default;
  };

  /// The inert rule "Your rule" with no text, so that records holding a rule can be built
  /// before they are decoded.
  RuleProgram();

  /// A rule from its parts, with its canonical text. The text is read back at once: a rule
  /// that would not read back to the same text (a value it cannot write exactly, such as
  /// "sell after 0.5s", which it writes as 0s) comes back inert with the problem, rather than
  /// turning inert only once stored and read again. A rule that reads back takes its values
  /// from the text, so it behaves the same before and after it is stored.
  static RuleProgram make(std::string name, std::optional<Network> network, Event event, ExprPtr condition,
                          Action action);

  /// Reads one rule from rules text. Never fails: a text that is not exactly one rule that
  /// reads gives an inert rule carrying its first problem.
  static RuleProgram read(std::string_view text);

  /// An inert rule: the text it was made from and the problem that stops it.
  static RuleProgram inert(std::string name, std::string text, std::string problem);

  /// The canonical three-line text of a rule's parts: "rule <name>[ on <network>]",
  /// "  when <event>[ and <condition>]", "  then <action>".
  static std::string canonicalText(std::string_view name, const std::optional<Network>& network, Event event,
                                   const ExprPtr& condition, const Action& action);

  const std::string& name() const { return name_; }
  const std::optional<Network>& network() const { return network_; }
  Event event() const { return event_; }
  const ExprPtr& condition() const { return condition_; }
  const Action& action() const { return action_; }
  const std::string& text() const { return text_; }
  const std::optional<std::string>& problem() const { return problem_; }

  bool isInert() const { return problem_.has_value(); }
  /// Whether the rule was rewritten for one trade type: its name ends with "]" and holds
  /// " [" ("Cooldown [type A]").
  bool isTyped() const { return name_.ends_with("]") && name_.find(" [") != std::string::npos; }
  /// The name in lower case cut into runs of letters and digits joined by "-" ("Time stop"
  /// gives "time-stop"); "rule" when the name has no letter or digit.
  std::string slug() const;
  /// The rule on one line without name and network ("when buy and since.loss < 30m then
  /// skip"); for an inert rule, the lines of its text after the first, trimmed and joined.
  std::string line() const;
  /// The advice naming the rule: "<name>: <line>." with no why and no measure.
  Advice advice() const;
  /// The distinct facts the condition reads, in the order they stand in it.
  std::vector<Fact> facts() const;

  /// The one number a trader would tune: the action's amount, duration or level, or, for
  /// skip, stop and block, the literal of the last test that has one (with its fact).
  struct Primary {
    Literal literal{};
    std::optional<Fact> fact{};
    friend bool operator==(const Primary&, const Primary&) = default;
  };
  /// None for an inert rule, and when the last test with a literal compares an hour, a
  /// weekday, a regime or a flag.
  std::optional<Primary> primary() const;
  /// The setting as shown on the rules page: the primary value in its unit ("30 minutes",
  /// "$60"), "50% of the size" for a size multiplier, or the action ("stop") without one.
  std::string setting() const;

  /// A number inside rule text (see rule_text::numberText).
  static std::string numberText(double value);
  /// The display text of a value of a fact or setting, in the trader's language: a
  /// duration, money (a market cap for token.cap), a percentage, a weekday name, a regime
  /// title, or a plain number.
  static std::string settingValue(Fact::Unit unit, const std::optional<Fact>& fact, double value);

  /// Equal exactly when the texts are equal; nothing else counts.
  friend bool operator==(const RuleProgram& a, const RuleProgram& b) { return a.text_ == b.text_; }

 private:
  friend class RuleFileReader;

  /// The rule of these parts with its canonical text, taken as it is.
  static RuleProgram composed(std::string name, std::optional<Network> network, Event event, ExprPtr condition,
                              Action action);

  std::string name_{};
  std::optional<Network> network_{};
  Event event_ = Event::buy;
  ExprPtr condition_{};
  Action action_{};
  std::string text_{};
  std::optional<std::string> problem_{};
};

/// "buy", "deposit".
std::string_view toString(RuleProgram::Event event);
/// "<=", ">=", "!=", "<", ">", "=".
std::string_view toString(RuleProgram::Op op);

/// A rule is stored as one JSON string, its text; reading a string never fails (a text
/// that no longer reads gives an inert rule), anything else is a type mismatch.
void to_json(nlohmann::json& j, const RuleProgram& program);
void from_json(const nlohmann::json& j, RuleProgram& program);

}  // namespace qx

template <>
struct std::hash<qx::RuleProgram> {
  std::size_t operator()(const qx::RuleProgram& program) const noexcept { return std::hash<std::string>{}(program.text()); }
};
