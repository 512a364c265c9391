// The moments self-check: walks the review's hold moments with "]" and "[" through the real
// navigation model, as the trader does on the trades list, and says after every step whether
// the pane, the row and the inspected moment followed ("moments.txt").
#include <algorithm>
#include <map>
#include <set>

#include "Foundation/Fmt.h"
#include "Harness/SelfChecks.h"
#include "Model/Published.h"
#include "Model/Workspace.h"
#include "Reports/HoldMap.h"
#include "RuleBooks/RuleBook.h"

namespace qx::app {

namespace {

using MomentID = HoldReport::Moment::ID;

/// Ten lines are enough to read how the walk goes; later steps still count for the totals.
constexpr std::size_t kStepLines = 10;

const char* verdict(bool passed) { return passed ? "ok" : "FAIL"; }

}  // namespace

void checkMoments(AppModel& model, const std::filesystem::path& folder, const MomentStep& stepper) {
  const auto review = *publishedOf(model).review;
  const auto book = *publishedOf(model).book;
  if (!review || !review->holds || !book) return;
  const HoldReport& report = *review->holds;
  const MomentStep step = stepper ? stepper : MomentStep(HoldMap::step);
  Workspace& workspace = workspaceOf(model);

  workspace.reset(std::nullopt, {});
  workspace.go(Workspace::Page::trades());

  // The list as the trades page shows it: the closed trades, newest close first.
  std::vector<const RoundTrip*> closed;
  for (const RoundTrip& trip : book->closed) closed.push_back(&trip);
  std::stable_sort(closed.begin(), closed.end(), [](const RoundTrip* a, const RoundTrip* b) {
    return a->closedAt.value_or(0) > b->closedAt.value_or(0);
  });
  std::vector<std::string> rows;
  std::map<std::string, std::size_t> position;
  for (const RoundTrip* trip : closed) {
    rows.push_back(trip->id());
    position.emplace(rows.back(), rows.size() - 1);
  }
  std::map<std::string, std::string> symbols;
  for (const RoundTrip& trip : review->trips) symbols.emplace(trip.id(), trip.symbol);
  std::vector<HoldReport::Moment> kept;
  for (const HoldReport::Moment& moment : report.moments) {
    if (position.contains(moment.id.trip)) kept.push_back(moment);
  }
  // Row order first, then the tick within the trip.
  const auto before = [&position](const MomentID& a, const MomentID& b) {
    const auto rowA = position.at(a.trip);
    const auto rowB = position.at(b.trip);
    return rowA < rowB || (rowA == rowB && a.tick < b.tick);
  };
  // What the trades list does with a step's moment: back to its page when needed, the
  // moment's trade opened and the moment inspected.
  const auto follow = [&workspace](const HoldReport::Moment& moment) {
    if (!(*workspace.page == Workspace::Page::trades())) workspace.go(Workspace::Page::trades());
    workspace.open(moment.id.trip);
    if (*workspace.moment != std::optional<MomentID>(moment.id)) workspace.moment = moment.id;
    settleWindow();
  };

  std::vector<std::string> lines;
  const auto counted = std::count_if(report.moments.begin(), report.moments.end(),
                                     [](const HoldReport::Moment& moment) { return moment.counted; });
  lines.push_back(std::to_string(report.moments.size()) + " moments, " + std::to_string(counted) +
                  " counted · holds " + Fmt::usd(report.holdCost) + " · early sales " + Fmt::usd(report.earlySaleCost) +
                  " · " + std::to_string(report.graded) + " of " + std::to_string(report.of) + " trades graded");

  // "]": one step more than there are moments to reach, so a step that never ends shows.
  std::vector<MomentID> walked;
  bool followed = true;
  while (walked.size() <= kept.size()) {
    const auto next = step(report, *workspace.moment, workspace.cursor(), rows, true);
    if (!next) break;
    follow(*next);
    const bool ok = *workspace.pane == std::optional(Workspace::Pane::trade(next->id.trip)) &&
                    *workspace.moment == std::optional<MomentID>(next->id) &&
                    *workspace.selection == std::set<std::string>{next->id.trip};
    if (!ok) followed = false;
    walked.push_back(next->id);
    if (walked.size() <= kStepLines) {
      const auto symbol = symbols.find(next->id.trip);
      lines.push_back("] " + (symbol == symbols.end() ? std::string("?") : symbol->second) + " tick " +
                      std::to_string(next->id.tick) + " " +
                      (next->kind == HoldReport::Moment::Kind::earlySale ? "early sale" : "hold") + " " +
                      Fmt::usd(next->cost) + " " + verdict(ok));
    }
  }
  bool inOrder = true;
  for (std::size_t i = 0; i + 1 < walked.size(); ++i) {
    // A walked moment outside the kept ones is out of any order the list can show.
    if (!position.contains(walked[i].trip) || !position.contains(walked[i + 1].trip) ||
        !before(walked[i], walked[i + 1]))
      inOrder = false;
  }
  lines.push_back("] reached " + std::to_string(walked.size()) + " of " + std::to_string(kept.size()) +
                  " moments: " + verdict(walked.size() == kept.size()));
  lines.push_back(std::string("] in row order, then time: ") + verdict(inOrder));
  lines.push_back(std::string("pane, row and moment followed each step: ") + verdict(followed));

  // "[": back the way "]" came.
  std::vector<MomentID> back;
  if (!kept.empty()) {
    while (back.size() < kept.size()) {
      const auto previous = step(report, *workspace.moment, workspace.cursor(), rows, false);
      if (!previous) break;
      follow(*previous);
      back.push_back(previous->id);
    }
  }
  std::vector<MomentID> expectedBack = walked;
  if (!expectedBack.empty()) expectedBack.pop_back();
  std::reverse(expectedBack.begin(), expectedBack.end());
  lines.push_back(std::string("[ goes back the same way: ") + verdict(back == expectedBack));

  // A row of its own, without moments: opening it lets the moment go, and "]" from it goes
  // to the first moment at or below it.
  std::set<std::string> withMoments;
  for (const HoldReport::Moment& moment : kept) withMoments.insert(moment.id.trip);
  const auto current = *workspace.moment;
  const auto other = std::find_if(rows.begin(), rows.end(), [&](const std::string& id) {
    return (!current || current->trip != id) && !withMoments.contains(id);
  });
  if (other != rows.end()) {
    const std::string row = *other;
    workspace.open(row);
    lines.push_back(std::string("another row lets the moment go: ") + verdict(!workspace.moment->has_value()));
    const auto from = step(report, std::nullopt, row, rows, true);
    std::optional<MomentID> expected;
    for (const HoldReport::Moment& moment : kept) {
      if (position.at(moment.id.trip) < position.at(row)) continue;
      if (!expected || before(moment.id, *expected)) expected = moment.id;
    }
    const std::optional<MomentID> found = from ? std::optional(from->id) : std::nullopt;
    lines.push_back(std::string("] from a row goes to the next moment below it: ") + verdict(found == expected));
  }

  writeCheckLines(folder / "moments.txt", lines, true);
  workspace.reset(std::nullopt, {});
}

}  // namespace qx::app
