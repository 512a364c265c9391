#include "Standings/Standing.h"

namespace qx::Standings {

// Placeholder until this group's kinds are written: it claims no kind, so the frame falls
// back to the rule's reminder.
std::optional<KindStanding> dayKinds(const StandingContext&) { return std::nullopt; }

}  // namespace qx::Standings
