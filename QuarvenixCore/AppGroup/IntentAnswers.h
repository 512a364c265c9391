#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "AppGroup/InboxEvent.h"
#include "AppGroup/Snapshot.h"
#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Foundation/TokenLink.h"
#include "PreTrade/CheckNeeds.h"
#include "Records/Look.h"
#include "Records/PreTradeCheck.h"
#include "Records/TokenFacts.h"

/// The short answers the intents speak from the shared snapshot: whether the trader can
/// trade now, what the followed rules say about a token, and the tag of the trade closed
/// last. No state and no input or output: the caller reads the snapshot and posts what it
/// is handed back. Every failure is an answer text; nothing throws.
namespace qx::IntentAnswers {

/// "Open Vornacle and follow a rule first."
std::string noSnapshot();
/// The answer of "can I trade" and "examine" while the application shows the sample
/// trader: says so, and what to do for the trader's own answer.
std::string sampleShown();

/// Whether the trader can trade at `now`: clear, decisions due, a wait (rounded up to whole
/// minutes) or a stop, with the first standing's line of that state, or the manual stop's.
/// `answered`, when given, tells whether the text answers the question (whatever the
/// verdict) or says why it cannot be answered (no snapshot, the sample shown).
std::string canITrade(const std::optional<Snapshot>& snapshot, Date now, const Calendar& calendar,
                      bool* answered = nullptr);

/// The readers an examination asks: the token of a parsed link, the facts of a token.
using Resolve = std::function<std::optional<AssetID>(const TokenLink&)>;
using Facts = std::function<TokenFacts(const AssetID&, const PreTrade::Needs&)>;
using Looked = std::function<void(const Look&)>;

/// What the followed rules say about the token `text` names (an address or a trading-site
/// link). With looks kept (and a read snapshot) the look is handed to `looked`, also when
/// the snapshot holds no rules; without, an empty snapshot asks neither reader. `answered`,
/// when given, tells whether the text is the check's lines or the look's being added, rather
/// than why there is neither (no snapshot, the sample shown, a text that names no token, a
/// token not found).
std::string examine(std::string_view text, const std::optional<Snapshot>& snapshot, Date now, const Resolve& resolve,
                    const Facts& facts, const Looked& looked, const Calendar& calendar = Calendar::current(),
                    bool* answered = nullptr);
/// A check as lines: its headline, then "<rule>: <text>" per line.
std::string examine(const PreTradeCheck& check);

/// The event that tags the trade closed last within 24 hours, and the answer; no event for
/// a blank tag, without a read snapshot or without such a trade.
struct Tagging {
  std::optional<InboxEvent> event{};
  std::string answer{};
};
Tagging tagLast(std::string_view tag, const std::optional<Snapshot>& snapshot, Date now);

}  // namespace qx::IntentAnswers
