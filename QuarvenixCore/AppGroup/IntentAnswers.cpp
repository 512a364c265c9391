/*
 * Turns a snapshot and the current time into answer text, testing the refusals first and returning
 * at the first that applies. The trading answer takes its words from the summary's overall state.
 * The token answer goes from text to link, asset, facts and check, handing a look to the callback
 * on the way. Tagging picks one recent close and returns the event for the caller to post. Where
 * `answered` is given, it is cleared on entry and set only once no refusal is left.
 */
#include "AppGroup/IntentAnswers.h"

#include <cmath>

#include "Foundation/Fmt.h"
#include "Foundation/Inflection.h"
#include "Foundation/L10n.h"
#include "Foundation/UUID.h"
#include "PreTrade/Check.h"
#include "Standings/Alerts.h"

namespace qx::IntentAnswers {

namespace {

/// The line of the first standing in the state `State`, after a blank; empty without one.
template <typename State>
std::string firstLine(const StandingSummary& summary) {
  // The blank in front lets callers append the result straight to a headline; without a match
  // nothing is added, not even the blank.
  for (const auto& standing : summary.each) {
    if (std::holds_alternative<State>(standing.state)) return " " + standing.line;
  }
  return {};
}

/// White space and line breaks off both ends.
std::string trimmedTag(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first < last && blank(text[first])) ++first;
  while (last > first && blank(text[last - 1])) --last;
  return std::string(text.substr(first, last - first));
}

}  // namespace

std::string noSnapshot() { return L10n("Open Vornacle and follow a rule first."); }

std::string sampleShown() {
  return L10n("Vornacle is showing the sample trader. Add your wallet in Vornacle and follow a rule to check your "
              "own trading.");
}

namespace {

bool showsSample(const std::optional<Snapshot>& snapshot) { return snapshot && snapshot->sample.value_or(false); }

}  // namespace

std::string canITrade(const std::optional<Snapshot>& snapshot, Date now, const Calendar& calendar, bool* answered) {
  if (answered) *answered = false;
  // Tested before emptiness, so a sample snapshot gets the sample text even when it holds no
  // rules.
  if (showsSample(snapshot)) return sampleShown();
  if (!snapshot || snapshot->isEmpty()) return noSnapshot();
  const auto summary = snapshot->summary(now, calendar);
  if (!summary) return noSnapshot();
  if (answered) *answered = true;
  if (std::holds_alternative<StandingSummary::Clear>(summary->overall)) return L10n("You can trade.");
  if (const auto* act = std::get_if<StandingSummary::Act>(&summary->overall)) {
    return Inflection::inflected("Decision needed on ^[%lld position](inflect: true).",
                                 {static_cast<long long>(act->trips)}) +
           firstLine<Standing::Act>(*summary);
  }
  if (const auto* wait = std::get_if<StandingSummary::Wait>(&summary->overall)) {
    // Rounds up to the next whole minute: 61 seconds left give ceil(61 / 60) * 60 = 120, and
    // exactly 60 stay 60.
    const double seconds = std::ceil((wait->until - now) / 60) * 60;
    return L10n("Wait %@.", {Fmt::duration(seconds)}) + firstLine<Standing::Wait>(*summary);
  }
  // The cases above have all returned, so the state must be Stop here; std::get would throw on any
  // other alternative.
  const auto& stop = std::get<StandingSummary::Stop>(summary->overall);
  const std::string headline = Alerts::done(stop.until, calendar, now);
  if (summary->manual) {
    // A stop headline ("Stop for today"), then when the trader set it: "You set a stop at 15:20."
    return L10n("%@. %@", {headline, summary->manual->line(calendar)});
  }
  // A stop headline as a sentence: "Stop for today."
  return L10n("%@.", {headline}) + firstLine<Standing::Stop>(*summary);
}

std::string examine(std::string_view text, const std::optional<Snapshot>& snapshot, Date now, const Resolve& resolve,
                    const Facts& facts, const Looked& looked, const Calendar& calendar, bool* answered) {
  if (answered) *answered = false;
  if (showsSample(snapshot)) return sampleShown();
  if (!snapshot) return noSnapshot();
  // An empty snapshot passes the next test only when this is true; its token is then still
  // resolved and checked, because the look records the verdict.
  const bool keepLook = snapshot->keepLooks.value_or(false) && snapshot->readAt.has_value();
  if (!keepLook && snapshot->isEmpty()) return noSnapshot();
  const Network network = Network::named(snapshot->defaultTokenNetwork).value_or(Network::ethereum());
  const auto link = TokenLink::parse(text, network);
  if (!link) return L10n("Vornacle couldn't read this token address.");
  const auto asset = resolve ? resolve(*link) : std::nullopt;
  if (!asset) return L10n("Vornacle couldn't find the token for this pool.");
  const auto needs = PreTrade::needs(snapshot->adopted, *asset);
  // Without a facts reader the check still runs, on default facts.
  const TokenFacts read = facts ? facts(*asset, needs) : TokenFacts{};
  const auto check =
      PreTrade::check(read, snapshot->adopted, snapshot->roundTrips(), calendar, now, snapshot->manualStop);
  // Comes before the emptiness test below, so the look is handed over even when the answer holds
  // no check lines.
  if (keepLook && looked) {
    looked(Look(UUID::random().text(), *asset, now, Look::Source::shortcut, read.symbol, read.marketCap,
                Look::saidNo(check), std::nullopt));
  }
  if (answered) *answered = true;
  if (snapshot->isEmpty()) return L10n("Vornacle added the token to your checked tokens.");
  return examine(check);
}

std::string examine(const PreTradeCheck& check) {
  std::string text = check.headline;
  for (const auto& line : check.lines) text += "\n" + line.labelled();
  return text;
}

Tagging tagLast(std::string_view tag, const std::optional<Snapshot>& snapshot, Date now) {
  const std::string trimmed = trimmedTag(tag);
  if (trimmed.empty()) return {std::nullopt, L10n("Add a tag.")};
  if (!snapshot || !snapshot->readAt) return {std::nullopt, noSnapshot()};
  // Points into the snapshot's own list, so nothing is copied until the event and the answer are
  // built.
  const RecentClose* last = nullptr;
  for (const auto& close : snapshot->recentCloses) {
    // The latest close; of equal ones, the first listed.
    if (!last || close.closedAt > last->closedAt) last = &close;
  }
  // The limit is inclusive: a trade closed exactly 86,400 seconds ago can still be tagged, one
  // closed 86,401 seconds ago cannot.
  if (!last || now - last->closedAt > 86'400) return {std::nullopt, L10n("No trades closed in the last 24 hours.")};
  // The placeholders are the trader's tag and a token symbol.
  return {InboxEvent{InboxEvent::Tag{last->id, trimmed}, now},
          L10n("Vornacle will add the tag %@ to your %@ trade.", {trimmed, last->symbol})};
}

}  // namespace qx::IntentAnswers
