#pragma once

#include <exception>
#include <string>

namespace qx {

/// One piece of rules text, at the line and column (both from 1, counted in
/// user-perceived characters) of its first character.
struct RuleToken {
  enum class Kind {
    word,     ///< keywords, fact keys, weekday and regime words, size.scale, x-multipliers
    name,     ///< a piece of a rule name
    literal,  ///< a number with its unit signs
    op,       ///< a comparison: "<", "<=", ">", ">=", "=", "!="
    open,     ///< "("
    close,    ///< ")"
  };

  Kind kind = Kind::word;
  std::string text{};
  int line = 1;
  int column = 1;

  bool operator==(const RuleToken&) const = default;
};

/// One problem of rules text: where it is and the sentence that says how to write it.
struct RuleProblem {
  int line = 1;
  int column = 1;
  std::string message{};

  /// line, ":", column, ":", message.
  std::string id() const;
  /// "Line 3: " and the message, in the trader's language.
  std::string text() const;

  bool operator==(const RuleProblem&) const = default;
};

/// Raised by the readers of rule text with the problem that stopped them.
class RuleProblemError : public std::exception {
 public:
  explicit RuleProblemError(RuleProblem problem) : problem_(std::move(problem)) {}
  const RuleProblem& problem() const { return problem_; }
  const char* what() const noexcept override { return problem_.message.c_str(); }

 private:
  RuleProblem problem_;
};

}  // namespace qx
