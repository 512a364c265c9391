#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Records/AdoptedRule.h"
#include "Records/ManualStop.h"
#include "Records/PreTradeCheck.h"
#include "Records/RoundTrip.h"
#include "Records/RuleProgram.h"
#include "Records/TokenFacts.h"

// The lines of the pre-trade check that the rule language can give by itself: every rule
// kind judged by the token's facts, the trader's trips and the rule's own settings. The kinds
// judged by their standing (the day and pause rules, a reload wait, a size after a loss and a
// written deposit rule) are worded above the standings, by the check (PreTrade/Check.h). The
// rule checker runs these lines for the buy-again rule, whose rules are token-entry rules.
namespace qx::PreTrade {

/// The name a check shows for the token: its symbol, or without one its asset's short name.
std::string tokenName(const TokenFacts& facts);

/// The trader's usual position size in USD: the upper median of `invested` over the last 50
/// counted closed trips; none with 4 or fewer.
std::optional<double> usualSize(const std::vector<RoundTrip>& trips);

/// Whether a buy of `size` breaks a size limit: a known size more than 1 % over it.
bool beyond(const std::optional<double>& size, double limit);
/// "This buy is $506. Your limit is $500." when a buy of `size` breaks the limit; none when
/// it keeps within 1 % of it or its size is not known.
std::optional<std::string> overLimit(const std::optional<double>& size, double limit);

/// "Your stop: sell if it drops 10% (to $0.0018)." for a stop fraction and the price now.
std::string stopText(double price, double stop);
/// "Your target: sell if it's up 30% (to $0.0026)." for a target fraction and the price now.
std::string targetText(double price, double target);

/// Whether a rule's line comes from its standing (cooldown, daily stop, trading hours,
/// weekday, session trades, session length, profit lock, reload wait, size after a loss, and
/// a written deposit rule without a problem).
bool judgedByStanding(const RuleSpec& spec);

/// The rule's line, with the off-day frame of a rule under test: "Today is an off day of
/// your test." on an off day of its schedule, whatever its kind; otherwise the kind's own
/// line. None for a rule `judgedByStanding` on a day it is on. `token` is the name the check
/// shows; the line's rule is `rule` unchanged. Pure; never fails.
std::optional<PreTradeCheck::Line> factLine(const AdoptedRule& rule, Date now, const Calendar& calendar,
                                            const std::vector<RoundTrip>& trips,
                                            const std::optional<ManualStop>& manual, const TokenFacts& facts,
                                            const std::string& token);

/// Whether the rule's line says `no` to the buy now: the state `factLine` gives with no trips
/// and no manual stop, decided without writing the sentence of the token-entry kinds (a
/// walk over a trade's prices asks this at every sample).
bool refuses(const AdoptedRule& rule, Date now, const Calendar& calendar, const TokenFacts& facts);

}  // namespace qx::PreTrade

namespace qx {

/// A written rule's verdict on a buy of the token now: (`unknown`, can't-run sentence) for an
/// inert rule; otherwise its condition at the moment, then its action (a size limit, a wait
/// until the rule stops applying, or no), worded with the facts the condition read. Never
/// `plan`. Pure; reads no clock.
std::pair<PreTradeCheck::State, std::string> preTradeLine(const RuleProgram& rule, const TokenFacts& facts,
                                                          const std::string& token,
                                                          const std::vector<RoundTrip>& trips,
                                                          const Calendar& calendar, Date now,
                                                          const std::optional<ManualStop>& manual);

}  // namespace qx
