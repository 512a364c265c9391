/*
 * Builds the translated sentence that tells the trader what moving a followed rule would have
 * gained.
 */
#include "Records/Drift.h"

#include "Foundation/Fmt.h"
#include "Foundation/Inflection.h"
#include "Foundation/L10n.h"

namespace qx {

std::string Drift::line() const {
  std::string amount = Fmt::usd(gain);
  // Smaller gains get no plus: 0.004 stays unsigned, 0.005 gets one.
  if (gain >= 0.005) amount = "+" + amount;
  return Inflection::inflected("On your last ^[%lld trade](inflect: true), %@ at %@ gives %@ more than at %@.",
                               {static_cast<long long>(trades), to.name(), to.setting(), amount, rule.spec.setting()});
}

}  // namespace qx
