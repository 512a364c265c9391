#pragma once

#include <memory>

#include "Foundation/Date.h"

namespace qx::app {

class FirewallModel;

/// A made-up vault model of one Solana devnet vault with its state, this computer's keys, one
/// armed position and one finished exit, as the render harness draws it; it touches no chain,
/// key store, setting or file.
std::unique_ptr<FirewallModel> firewallStandIn(Date now);
/// Takes the co-signer, the vaults and the positions out of a model made by `firewallStandIn`:
/// the keys as a computer has them before the trader makes the co-signer.
void withoutCosigner(FirewallModel& model);
/// Adds to a model made by `firewallStandIn` the countdown of a vault sale: its first armed
/// position tripped by the first guard every position carries, at a reading taken `now`,
/// ending 12 seconds later. Nothing is reported to `onUnwind`; a model without an armed
/// position is left as it is.
void addStandInTrip(FirewallModel& model, Date now);

}  // namespace qx::app
