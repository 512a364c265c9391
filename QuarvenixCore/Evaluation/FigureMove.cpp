/*
 * Explains the change in a book's kept amount by comparing a stored mark with a new one, trade key
 * by trade key. make() first places the keys present now, then takes out those only the mark
 * holds; each counted amount lands in one part, so the parts add up to the total. parts() orders
 * them for display.
 */
#include "Evaluation/FigureMove.h"
#include "Foundation/HalfCent.h"

#include <algorithm>
#include <cmath>
#include <map>


namespace qx {
std::optional<FigureMove> FigureMove::make(const KeepsMark& mark, Date at, const RuleBook& book,
                                           const RuleBook::RuleIDs& on, bool reread) {
  const KeepsMark now = keepsMark(book, on);
  std::map<std::string, Date> closedAt;
  if (reread)
    for (const auto& trip : book.closed)
      if (trip.closedAt) closedAt.emplace(markKey(trip.id()), *trip.closedAt);

  FigureMove move;
  move.since = at;
  for (const auto& [key, amount] : now.keeps) {
    if (auto old = mark.keeps.find(key); old != mark.keeps.end()) {
      const double change = amount - old->second;
      if (!HalfCent::away(change)) continue;
      const bool pathArrived = mark.noPath.contains(key) && !now.noPath.contains(key);
      Part& part = pathArrived ? move.paths : move.rules;
      ++part.trades;
      part.usd += change;
    } else {
      auto closed = closedAt.find(key);
      Part& part = closed != closedAt.end() && closed->second <= at ? move.older : move.fresh;
      ++part.trades;
      part.usd += amount;
    }
  }
  for (const auto& [key, amount] : mark.keeps) {
    if (now.keeps.contains(key)) continue;
    if (reread) {
      // Taken out of the older part so that a trade found again under another key nets out: 5 gone
      // and 8 found with an earlier close is a move of 3, with the count back at 0.
      --move.older.trades;
      move.older.usd -= amount;
    } else if (HalfCent::away(amount)) {
      ++move.rules.trades;
      move.rules.usd -= amount;
    }
  }
  move.total = move.fresh.usd + move.older.usd + move.paths.usd + move.rules.usd;
  // Parts that cancel out give none: 3 fresh and -3 from the rules total 0.
  if (!HalfCent::away(move.total)) return std::nullopt;
  // Removals can outnumber finds, so the count is held at zero while the amount keeps its sign.
  move.older.trades = std::max<std::int64_t>(move.older.trades, 0);
  return move;
}

std::vector<std::pair<FigureMove::Kind, FigureMove::Part>> FigureMove::parts() const {
  std::vector<std::pair<Kind, Part>> out;
  for (auto [kind, part] : {std::pair{Kind::fresh, fresh}, std::pair{Kind::older, older}, std::pair{Kind::paths, paths},
                            std::pair{Kind::rules, rules}})
    if (HalfCent::away(part.usd)) out.emplace_back(kind, part);
  std::stable_sort(out.begin(), out.end(),
                   [](const auto& a, const auto& b) { return std::abs(a.second.usd) > std::abs(b.second.usd); });
  return out;
}

}  // namespace qx
