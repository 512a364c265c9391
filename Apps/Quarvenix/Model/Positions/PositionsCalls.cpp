// The open positions' calls and those that wait for the trader, the network a bare token address
// is assumed on and the buy size from which a thesis is asked.
#include "Model/Positions/PositionsModel.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>

#include "Model/AppSetup.h"
#include "PreTrade/TokenChoice.h"
#include "RuleBooks/RuleBook.h"

namespace qx::app {

const std::vector<PositionCall>& PositionsModel::positionCalls() const {
  static const std::vector<PositionCall> none;
  const auto& current = *review_;
  if (!current) return none;
  const Date now = setup_.clock->now();
  // Whole minutes since 1970, truncated toward zero: a new minute recomputes the calls.
  const auto minute = static_cast<std::int64_t>(now / 60);
  // Owner equality: a review that ended keeps its control block while the memo names it, so
  // a later review never passes for it.
  const auto same = [&](const std::weak_ptr<const Review>& kept) {
    return !kept.owner_before(current) && !current.owner_before(kept);
  };
  if (callsMemo_ && same(callsMemo_->review) && callsMemo_->minute == minute && callsMemo_->adopted == *reads_.adopted)
    return callsMemo_->result;
  static const std::map<std::string, TokenFacts> noFacts;
  const auto& facts = current->openFacts ? *current->openFacts : noFacts;
  auto result = PositionCalls::make(current->trips, *reads_.adopted, book_->get(), now, facts, setup_.calendar);
  callsMemo_ = CallsMemo{current, minute, *reads_.adopted, std::move(result)};
  return callsMemo_->result;
}

std::vector<PositionCall> PositionsModel::undecided() const { return undecided(positionCalls(), *reads_.notes); }

std::vector<PositionCall> PositionsModel::undecided(const std::vector<PositionCall>& calls, const TripNotes& notes) {
  std::vector<PositionCall> waiting;
  for (const auto& call : calls) {
    const auto found = notes.find(call.id());
    if (call.needsDecision() && (found == notes.end() || found->second.note.empty())) waiting.push_back(call);
  }
  return waiting;
}

Network PositionsModel::defaultTokenNetwork() const {
  static const std::vector<RoundTrip> none;
  return PreTrade::defaultTokenNetwork(*wallets_, *review_ ? (*review_)->trips : none);
}

std::optional<double> PositionsModel::thesisFloor() const {
  if (!*review_) return std::nullopt;
  std::vector<double> invested;
  for (const auto& trip : (*review_)->trips) {
    if (trip.isScored()) invested.push_back(trip.invested);
  }
  if (invested.size() < 4) return std::nullopt;
  std::sort(invested.begin(), invested.end());
  return invested[invested.size() / 4];
}

}  // namespace qx::app
