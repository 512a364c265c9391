#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Foundation/Date.h"
#include "Foundation/Network.h"
#include "Records/Field.h"
#include "Venues/Dune.h"

namespace qx::Field {

/// A question or seed that cannot be sent to Dune. Dune writes query parameters into the
/// query's text as they come, so only values this system formed and checked are sent.
class AskError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

/// The most points one entry keeps after thinning is 121: every step-th of at most 120,
/// and the last.
inline constexpr std::size_t thinnedPoints = 120;
/// How far before the buy a price observation may lie and still count (as the buy's), in
/// seconds.
inline constexpr double earlyObservation = 60;

/// The nine text parameters of one execution of the field query: "chain", "windows"
/// ("from-to" in whole Unix seconds, joined by ","), "age_min", "age_max", "line_min",
/// "line_max" (empty when absent), "horizon" (whole seconds), "per_type" ("400") and "seed".
/// Throws AskError for a chain Dune does not name, a number that is not finite or not
/// within the 64-bit range, or a seed that is not 1 to 64 letters, digits, ".", "_", "-"
/// or ":".
std::map<std::string, std::string> parameters(const Ask& ask, const std::string& seed);

/// The entries of one execution's rows for a question of this horizon: one per token with
/// at least two usable observations, by buy time and then token. A row is skipped when a
/// column is missing or does not read, its price is not above 0 and finite, it lies more
/// than 60 s before the buy or after the horizon, or (with a family) its token is not an
/// address of that family.
std::vector<Entry> entries(const std::vector<nlohmann::json>& rows, double horizon,
                           std::optional<Network::Family> family = std::nullopt);

/// The address family of the networks Dune names `chain`; none for a name it does not give.
std::optional<Network::Family> chainFamily(std::string_view chain);

/// Receives "Type <type>: <rows> rows, <entries> tokens" after each question.
using PullProgress = std::function<void(const std::string& line)>;

/// Runs every question against the field query, one execution ("medium") after another,
/// and answers the whole study made for `wallets` at `now`. All questions are checked
/// before the first execution starts (AskError). Any failure of the Dune client, or the
/// stop of `bounds`, ends the pull with that failure and no study: the executions already
/// paid for are lost with it.
File pull(const std::vector<Ask>& asks, std::vector<std::string> wallets, const Dune& dune, std::int64_t query,
          const std::string& seed, double poll, Date now, const PullProgress& progress = {},
          const Dune::Bounds& bounds = {});

}  // namespace qx::Field
