/*
 * Fills one sentence template with both settings, the wallet count its noun inflects by, and the
 * weight as a percentage.
 */
#include "Records/Blend.h"

#include "Foundation/Fmt.h"
#include "Foundation/Inflection.h"
#include "Foundation/L10n.h"

namespace qx {

std::string Blend::line() const {
  return Inflection::inflected(
      "Yours: %@. Among ^[%lld comparable public wallet](inflect: true): %@. Your trades count for %@.",
      {own.setting(), wallets, blended.setting(), Fmt::pct(weight)});
}

}  // namespace qx
