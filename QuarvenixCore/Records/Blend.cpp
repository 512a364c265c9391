#include "Records/Blend.h"

#include "Foundation/Fmt.h"
#include "Foundation/L10n.h"

namespace qx {

std::string Blend::line() const {
  return L10n("Yours: %@. Among %lld comparable public wallets: %@. Your trades count for %@.",
              {own.setting(), wallets, blended.setting(), Fmt::pct(weight)});
}

}  // namespace qx
