#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Records/RuleProgram.h"
#include "Records/RuleToken.h"

namespace qx {

/// The written rules of a rules text and the problems found in it. Reading is forgiving:
/// a rule with a problem is left out and the next one is read as usual. A rule is stored as
/// its text, so this reader is the coding of written rules, and it sits with the records
/// that decode them.
struct RuleFile {
  using Problem = RuleProblem;

  /// A rule that read, with the line of its word "rule".
  struct Entry {
    RuleProgram program{};
    int line = 1;
    friend bool operator==(const Entry& a, const Entry& b) { return a.line == b.line && a.program == b.program; }
  };

  /// The rules that read, in file order.
  std::vector<Entry> rules{};
  /// Every problem, sorted by line and then column; problems at one place in the order
  /// they were found.
  std::vector<Problem> problems{};

  /// Reads a rules text. Never fails.
  static RuleFile read(std::string_view text);

  /// Cuts rules text into tokens. Counts lines and columns in user-perceived characters;
  /// a character the language does not use is a problem and is skipped. A carriage return
  /// joined with its line feed ends a line as the line feed alone does.
  static std::pair<std::vector<RuleToken>, std::vector<Problem>> tokenize(std::string_view text);

  /// The problem of a rule whose canonical text does not read back to the same rule.
  static std::string readBackProblem(std::string_view canonicalText);

  bool operator==(const RuleFile&) const = default;
};

}  // namespace qx
