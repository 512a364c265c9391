#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qx {

/// One named number that rules read about the trader, the token or the moment: 44 plain
/// facts with fixed keys, and two session facts that carry the gap (seconds) that splits
/// sessions. Equal when the case is the same and the gaps are equal as numbers.
struct Fact {
  /// The cases in their fixed order.
  enum class Case {
    tokenAge, tokenCap, tokenRunup, tokenOnCurve, lineRank, buyTries, tokenLinks, chainHops, chainPnL,
    bookEffectiveBets, bookHaircut, bookMaxOverlap, stateScanVelocity, stateSwitchRate, stateTimeframe,
    stateSlippageX, stateFeeX, stateHrDelta, stateHrvZ, stateSleepDebt, stateDrift, marketRegime, hour, weekday,
    sinceLoss, sinceWin, sinceTrade, sinceStop, streakLosses, dayPnL, dayLow, dayHigh, dayTrades, dayFirstTrade,
    openCount, tokenLossesToday, tokenSinceLoss, tokenHeld, sessionTrades, sessionLength, tradeSize, tradeFees,
    tradeToll, tradeHold, daySleep, dayMood,
  };

  /// What a fact describes: the token and the buy, the trades before the moment, the
  /// finished trade, the trader's day log, or a measurement taken at a time.
  enum class Scope { entry, history, after, life, moment };

  /// Which literals a fact accepts and how its values are shown.
  enum class Unit { seconds, usd, fraction, count, flag, hour, weekday, hours, mood, regime };

  Case kind = Case::tokenAge;
  /// Seconds of quiet that end a session; 0 for every other fact.
  double gap = 0;

  /// A plain fact (any case but the two session facts).
  static Fact plain(Case kind);
  static Fact sessionTrades(double gap);
  static Fact sessionLength(double gap);

  bool isSession() const { return kind == Case::sessionTrades || kind == Case::sessionLength; }
  /// A fact the token has before any buy of it: its age, market cap, run-up, bonding-curve
  /// stage or the place in its line of buyers ("token.age", "token.cap", "token.runup",
  /// "token.on_curve", "line.rank").
  bool isTokenEntry() const {
    return kind == Case::tokenAge || kind == Case::tokenCap || kind == Case::tokenRunup || kind == Case::tokenOnCurve ||
           kind == Case::lineRank;
  }

  /// The fact's text key: "token.age" …; a session fact is "session(", the gap as a
  /// duration ("2h"), and ").trades" or ").length".
  std::string key() const;
  Scope scope() const;
  Unit unit() const;

  /// The fact a word of rule text names, in any case: a plain key, or a session key whose
  /// gap reads as a duration above 0. None for any other word.
  static std::optional<Fact> withKey(std::string_view word);
  /// The sample comparison shown for the fact ("< 30m").
  std::string example() const;

  /// The 46 keys offered to the trader, in the order of the rule-writing reference.
  static const std::vector<std::string>& known();

  friend bool operator==(const Fact& a, const Fact& b) { return a.kind == b.kind && a.gap == b.gap; }
};

/// The duration text of a number of seconds, as fact keys and rule text write it: the
/// seconds cut to a whole number n, then whole days ("1d"), else whole hours ("25h"), else
/// whole minutes ("90m"), else seconds ("45s"); 0 and below are always seconds ("0s"). Any
/// size is written without converting to an integer; a value that is not a number gives
/// "nans", an infinite one "infs" or "-infs".
std::string gapText(double seconds);

}  // namespace qx

template <>
struct std::hash<qx::Fact> {
  std::size_t operator()(const qx::Fact& fact) const noexcept;
};
