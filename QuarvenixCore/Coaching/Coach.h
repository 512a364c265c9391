#pragma once

#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "Coaching/Coaching.h"
#include "Coaching/LocalModelServer.h"
#include "Coaching/SavedCoaching.h"
#include "Foundation/Calendar.h"
#include "Foundation/ChildProcess.h"
#include "Foundation/Clock.h"
#include "Records/Review.h"
#include "Trades/TripNotes.h"

namespace qx {

class HttpClient;

/// The one way to a second opinion on a review: the texts the model advisors are given, and
/// the request that asks an advisor and stamps its answer.
namespace Coach {

/// The strict JSON schema of a `Coaching` answer: every object lists all its properties as
/// required (sorted) and allows no others; a leak's cost is a number or null. Built once,
/// then only read, from any thread.
const nlohmann::json& answerSchema();

/// The fixed instructions (system prompt) of the model advisors.
const std::string& instructions();

/// The coaching record of a review: one pretty-printed JSON text, keys sorted, amounts
/// rounded to cents (non-finite ones null), with the tags that could name a wallet left out.
/// Dates are written in `calendar`'s time zone. No side effects, no failure.
std::string brief(const Review& review, const TripNotes& notes, const Calendar& calendar = Calendar::current());

/// The record wrapped for the advisor: "This is a trading record from Vornacle. Examine
/// it.", a blank line, then the record between "<record>" and "</record>" lines.
std::string recordMessage(const std::string& record);

/// Whether a trip tag may leave the computer (on a record or a shared picture): it holds no
/// EVM address, no base58 string of 32 to 44 characters and no name ending in ".eth" or ".sol".
bool tagShareable(const std::string& tag);

/// What a request may be given in place of this process's own services.
struct Setup {
  /// Stamps the answer; the system clock when none.
  const Clock* clock = nullptr;
  /// The environment the command-line tool is looked for in and started with; this process's
  /// own at the time of the call when none.
  std::optional<ChildProcess::Environment> environment{};
  /// The session for the local model server; `LocalModelAdvisor::session()` when none.
  std::shared_ptr<const HttpClient> http{};
  /// The time zone the record's dates are written in; the system's when none.
  std::optional<Calendar> calendar{};
  /// Ends a running tool or request (the application asks when it quits).
  std::stop_token stop{};
};

/// Asks `advisor` about `review` and returns its answer stamped with the advisor, who wrote it,
/// now, and the review's scored closed trades. `notes` reach only the record; `server` is used
/// only by the local advisor. Throws CoachError, ChildProcessError or TransportError; keeps and
/// writes nothing, so saving the answer is the caller's task.
SavedCoaching coach(const Review& review, const TripNotes& notes, Advisor advisor, const LocalModelServer& server,
                    const Setup& setup = {});

}  // namespace Coach

}  // namespace qx
