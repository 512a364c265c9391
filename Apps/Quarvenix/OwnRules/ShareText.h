#pragma once

#include <string>
#include <string_view>

#include "Records/RuleSpec.h"

namespace qx::app {

/// The one-line sentence under a rule's name on the shared picture of the trader's rules.
/// Kinds whose settings are amounts, sizes, limits or sources get a fixed sentence without
/// the setting; every other kind the tidied first sentence of its advice (`fallback`). The
/// picture promises no dollar amounts, so any sentence that would still carry one is
/// replaced by a fixed sentence naming only the kind.
std::string shareText(const RuleSpec& spec, std::string_view fallback);

/// The name a rule goes by on the shared picture: its own `name`, or, when that shows a
/// dollar amount, the kind's display name (for a written rule, "A rule I wrote").
std::string shareName(const RuleSpec& spec, std::string_view name);

/// Whether a text shows a dollar amount: a "$" anywhere, or a number next to "USD" or
/// "dollar(s)".
bool holdsDollars(std::string_view text);

}  // namespace qx::app
