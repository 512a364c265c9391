#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/Date.h"
#include "Coaching/YearInReview.h"
#include "Foundation/Calendar.h"
#include "Records/AdoptedRule.h"
#include "Records/Insight.h"
#include "Records/PreTradeCheck.h"
#include "Records/CashFlow.h"
#include "Records/Origin.h"
#include "Records/RoundTrip.h"
#include "Records/Seal.h"
#include "Records/TokenFacts.h"
#include "RuleBooks/RuleBook.h"

namespace qx::app {

class AppModel;

/// The sample values the named-surface catalogue works out once while it builds its list and
/// hands to the surfaces that show them. Plain functions of their inputs, so each can be
/// checked apart from the views.
namespace CatalogueValues {

/// What the command bar of "command-rule" has typed: the first five letters, lowercased, of
/// the first rule in Test (by the book's order) that has a keeps figure; "stop" when none has.
std::string commandQuery(const RuleBook& book, const RuleBook::Choices& choices,
                         const std::vector<AdoptedRule>& adopted);

/// When the trades the day's standing reads were read, as the tray's panel says it: the
/// standing's own time at the model's moment; the moment itself without a standing.
Date lastRead(const AppModel& model);

/// The widgets' three followed rules (a 30-minute cooldown, a 15% price stop and a $50 daily
/// stop), adopted 30 days before `at` on a whole second.
std::vector<AdoptedRule> sampleRules(Date at);

/// The money that left unseen in the money card with a gap: 2.4 SOL worth $410, twelve days
/// before `now`.
CashFlow gapFlow(Date now);

/// The line of the vault card whose buy the vault refused for its pause.
std::string refusedLine();

/// The followed market-cap rule of the card checks: no buy on Solana under a $100,000 cap,
/// adopted at `adoptedAt` on a whole second.
AdoptedRule capRule(Date adoptedAt);

/// The check of the token of `trip` at its market cap of $25,000 against the trader's
/// `adopted` rules followed by the cap rule adopted at `now`, over `trips` at `now` with no
/// stop set: the check panel's and the execution card's check.
PreTradeCheck capCheck(const RoundTrip& trip, std::vector<AdoptedRule> adopted, const std::vector<RoundTrip>& trips,
                       const Calendar& calendar, Date now);

/// The one year in review of the year cards and the year sheet (the model itself offers none
/// while it shows the sample): the year of the model's latest closed trip in its rule book,
/// with its insights, adopted rules and trip notes as they stand, asked a day after that trip
/// (the moment it returns). None without a review, a book or enough trades that year.
std::optional<std::pair<YearInReview, Date>> sampleYear(const AppModel& model);

/// The followed place-in-line rule of the line check: no buy on Solana past place 1,000 in a
/// token's line of buyers, adopted at `adoptedAt` on a whole second.
AdoptedRule lineRule(Date adoptedAt);

/// What the card's check knows of the token of `trip`: its market cap of $25,000 and nothing
/// else.
TokenFacts solanaFacts(const RoundTrip& trip);

/// The check panel's two followed rules, adopted at `now` on a whole second: no token whose
/// maker touched two of the trader's losers, and none from `source`.
std::vector<AdoptedRule> sellersRules(const Origin& source, Date now);

/// The seals as the sealed lens shows them once some went out: with two or more, the first
/// anchored in block 925,104 and the second pending; fewer stay as they are.
std::vector<Seal> sentSeals(std::vector<Seal> seals);

}  // namespace CatalogueValues

}  // namespace qx::app
