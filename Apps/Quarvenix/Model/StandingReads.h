#pragma once

#include <optional>
#include <string>

#include "Model/Async.h"
#include "Trades/TripNotes.h"

namespace qx::app {

class AppModel;

/// What the standing panel reads beside the day, the rules and the positions, read-only: the trip
/// notes (a note settles a position the rules ask about) and how the wallets' read goes (its
/// progress, the error of a read the trader asked for, the error of the last quiet refresh).
/// The panel shows and follows them; a new read it asks of the shell.
struct StandingReads {
  const Observed<TripNotes>& notes;
  const Observed<std::optional<std::string>>& progress;
  const Observed<std::optional<std::string>>& error;
  const Observed<std::optional<std::string>>& refreshError;
};

/// The model's values behind `StandingReads`.
StandingReads standingReadsOf(const AppModel& model);

}  // namespace qx::app
