/*
 * Holds the veto countdowns in one map keyed by position id. `start` puts an entry in, `veto`
 * flips its flag but leaves it there, and `end` takes it out and turns that flag into the decision
 * to sell. Time comes in only as arguments and no lock is taken, so calls from several threads
 * need a lock outside.
 */
#include "Unwind/UnwindCountdowns.h"

#include <cmath>

#include "Unwind/Unwind.h"

namespace qx {

long long UnwindCountdowns::Countdown::secondsLeft(Date now) const {
  const double left = std::ceil(ends - now);
  // The negated test also sends a NaN to 0, which must not reach the integer cast. With 2.1
  // seconds to go the result is 3.
  if (!(left > 0)) return 0;
  return static_cast<long long>(left);
}

std::optional<UnwindCountdowns::Countdown> UnwindCountdowns::operator[](const UUID& id) const {
  const auto found = all.find(id);
  if (found == all.end()) return std::nullopt;
  return found->second;
}

void UnwindCountdowns::start(const ArmedPosition& position, const UnwindGuard& tripped, const UnwindReading& reading,
                             Date start) {
  all.insert_or_assign(position.id, Countdown{position, tripped, reading, start + Unwind::countdown, false});
}

std::optional<UnwindCountdowns::Countdown> UnwindCountdowns::on(std::string_view token) const {
  const Countdown* best = nullptr;
  // Pairs compare the flag first and false sorts before true: a running countdown ending at 40
  // beats a vetoed one ending at 10.
  for (const auto& [id, countdown] : all) {
    if (countdown.position.token != token) continue;
    // Strictly before: a full tie keeps the first met.
    if (!best || std::pair(countdown.vetoed, countdown.ends) < std::pair(best->vetoed, best->ends)) best = &countdown;
  }
  if (!best) return std::nullopt;
  return *best;
}

bool UnwindCountdowns::veto(const UUID& id) {
  const auto found = all.find(id);
  if (found == all.end() || found->second.vetoed) return false;
  found->second.vetoed = true;
  return true;
}

bool UnwindCountdowns::end(const UUID& id) {
  const auto found = all.find(id);
  if (found == all.end()) return true;
  // Read before the erase, which invalidates `found`.
  const bool sell = !found->second.vetoed;
  all.erase(found);
  return sell;
}

}  // namespace qx
