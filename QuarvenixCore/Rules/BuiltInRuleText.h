#pragma once

#include <optional>
#include <string>

#include "Foundation/Network.h"
#include "Records/RuleSpec.h"

/// Built-in rules said in the rule language.
namespace qx::BuiltInRuleText {

/// The rule in the words of the rules file, with its settings, on `network` unless it
/// concerns the whole account; none for the kinds the rule language cannot say (hold rule,
/// position age, add limit, room, buy again, source, allowance) and for a written rule.
std::optional<std::string> programText(const RuleSpec& spec, const std::optional<Network>& network);

/// The same rule as a program of the rule language, as reading `programText` back gives it
/// (inert when its text would not read back); none where `programText` has none.
std::optional<RuleProgram> program(const RuleSpec& spec, const std::optional<Network>& network);

}  // namespace qx::BuiltInRuleText
