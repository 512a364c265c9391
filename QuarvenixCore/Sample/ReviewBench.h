#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Calendar.h"
#include "Foundation/Clock.h"
#include "Records/Review.h"
#include "Records/ReviewProgress.h"
#include "Sample/Sample.h"

namespace qx {

/// Times one whole review of a sample and the analyses that follow a review in the
/// application, stage by stage: where the time of a review goes. A synthetic sample of a
/// chosen size sets the load; nothing of the program calls it.
namespace ReviewBench {

/// One timed stage.
struct Stage {
  std::string name{};
  double seconds{};
  bool operator==(const Stage&) const = default;
};

/// Ten written rules that the "written rules" stage replays, one a line.
inline constexpr std::string_view writtenRules =
    "rule R1 when buy and since.loss < 30m then skip\n"
    "rule R2 when buy and day.pnl <= -$20 then stop\n"
    "rule R3 when buy and streak.losses >= 3 then skip\n"
    "rule R4 when buy and (hour >= 22 or hour < 4) then stop\n"
    "rule R5 when buy and session(2h).trades >= 5 then stop\n"
    "rule R6 when buy and token.losses_today >= 2 then skip\n"
    "rule R7 when buy and open.count >= 2 and not day.first_trade then size max $60\n"
    "rule R8 when buy and since.win < 1h and weekday = friday then size max x0.5\n"
    "rule R9 when buy and trade.fees > $1 or token.since_loss < 3h then skip\n"
    "rule R10 when buy and day.trades >= 10 then sell after 30m";

/// The name of a review step, without the counts some steps carry ("fees" … "testing").
std::string_view stepName(const ReviewProgress::Step& step);

struct Result {
  Review review{};
  /// "review" (the whole review, making its review object included), then one stage per
  /// step the review reported (a step reported several times in a row is one stage), then
  /// "rule book", "holds", "ev", "check-in", "standing", "written rules", "shadow books".
  std::vector<Stage> stages{};
};

/// A review reporting through the handler; what `run` times.
using Reviewing = std::function<Review(const ReviewProgress::Handler& progress)>;

/// A review of the sample by its own review object (its sources answer from the sample;
/// nothing leaves the process), of the sample's wallets with a 90-second path budget at
/// `clock`'s now, then the follow-ups. Throws what the review throws; no stages then.
Result run(std::shared_ptr<const Sample> sample, const Calendar& calendar, const Clock& clock = Clock::system());
/// The same with the review made by `review`.
Result run(const Sample& sample, const Calendar& calendar, const Reviewing& review, const Clock& clock = Clock::system());

}  // namespace ReviewBench
}  // namespace qx
