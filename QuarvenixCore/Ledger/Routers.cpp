#include "Ledger/Routers.h"

#include <vector>

#include "Foundation/AsciiText.h"
#include "Foundation/L10n.h"
#include "Foundation/UnicodeText.h"

namespace qx::Routers {

namespace {
/// Ids at least this long are shortened.
constexpr std::size_t kShortenFrom = 13;
}  // namespace

const std::map<std::string, std::string, std::less<>>& known() {
  static const std::map<std::string, std::string, std::less<>> table = {
      {"0x7a250d5630b4cf539739df2c5dacb4c659f2488d", "Uniswap v2"},
      {"0x66a9893cc07d91d95644aedd05d03f95e1dba8af", "Uniswap"},
      {"0x3fc91a3afd70395cd496c647d5a6cc9d4b2b7fad", "Uniswap"},
      {"JUP6LkbZbjS1jKKwapdHNy74zcZ3tLUZoi5QNyVTaV4", "Jupiter"},
      {"6EF8rrecthR5Dkzon8Nwu78hRvfCKubJ14M5uBEwF6P", "pump.fun"},
      {"pAMMBay6oceH9fJKBRHGP5D4bD4sWpmSwMn52FMfXEA", "PumpSwap"},
  };
  return table;
}

std::string name(std::string_view id) {
  // Translators: the name of the made-up trading app that the sample trader uses.
  if (id == kSampleApp) return L10n("Sample app");
  const auto& table = known();
  if (const auto found = table.find(id); found != table.end()) return found->second;
  if (const auto found = table.find(asciiLowered(id)); found != table.end()) return found->second;
  // Counted in characters as the trader sees them, so a cut never splits one.
  const std::vector<std::string_view> characters = graphemes(id);
  if (characters.size() < kShortenFrom) return std::string(id);
  std::string out;
  for (std::size_t i = 0; i < 6; ++i) out += characters[i];
  out += "\u2026";
  for (std::size_t i = characters.size() - 4; i < characters.size(); ++i) out += characters[i];
  return out;
}

}  // namespace qx::Routers
