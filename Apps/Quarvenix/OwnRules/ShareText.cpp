#include "OwnRules/ShareText.h"

#include <regex>

#include "Foundation/L10n.h"
#include "Records/RuleProgram.h"
#include "Standings/Standing.h"
#include "Theme/Display.h"

namespace qx::app {

bool holdsDollars(std::string_view text) {
  if (text.find('$') != std::string_view::npos) return true;
  static const std::regex amount(R"((\d\s*(USD|usd|dollars?)\b)|((USD|usd)\s*\d))");
  return std::regex_search(text.begin(), text.end(), amount);
}

std::string shareText(const RuleSpec& spec, std::string_view fallback) {
  using Case = RuleSpec::Case;
  switch (spec.kind()) {
    case Case::dailyStop: return L10n("Stop for the day after a set loss.");
    case Case::feeCap: return L10n("Don't trade if fees eat up too much of a typical win.");
    case Case::sizeCap: return L10n("Cap each position at a fixed size.");
    case Case::sizeAfterLoss: return L10n("After a loss, size down your next position.");
    case Case::profitLock: return L10n("Stop for the day after a set profit.");
    case Case::reloadWait: return L10n("After a red day, wait before adding funds.");
    case Case::sourceMute: return L10n("Don't buy tokens from sources that lose me money.");
    case Case::allowance: return L10n("Keep funds in a vault with a daily limit.");
    case Case::program: {
      const std::string line = spec.as<RuleProgram>()->line();
      // A written line can name an amount without a "$" ("size max 500 USD") too.
      if (holdsDollars(line)) return L10n("Follow a rule I wrote.");
      return line;
    }
    default: break;
  }
  std::string sentence = Display::prose(Standings::reminder(std::string(fallback)));
  // An advice text may quote its own setting in dollars ("Stop after −$200"); the picture
  // must not carry it.
  if (holdsDollars(sentence)) return L10n("Follow my %@ rule.", {spec.name()});
  return sentence;
}

std::string shareName(const RuleSpec& spec, std::string_view name) {
  if (!holdsDollars(name)) return std::string(name);
  // A written rule's kind name is its own name, which may be the very text that shows the amount.
  if (spec.kind() == RuleSpec::Case::program) return L10n("A rule I wrote");
  return spec.name();
}

}  // namespace qx::app
