// The attention list's items about reading, the review and rule changes.
#include <QString>

#include <algorithm>
#include <cmath>
#include <set>

#include "Advisor/ProblemReport.h"
#include "Foundation/Fmt.h"
#include "Foundation/Inflection.h"
#include "Foundation/L10n.h"
#include "Foundation/Redaction.h"
#include "Model/Connections.h"
#include "Model/Notes/NotesModel.h"
#include "Model/Problems/ProblemsModel.h"
#include "Model/Published.h"
#include "Model/Review/ReviewModel.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Week/WeekModel.h"
#include "Model/Workspace.h"
#include "Onboarding/NeedsItems.h"
#include "Onboarding/NeedsYou.h"
#include "Onboarding/ReadHelp.h"
#include "Onboarding/Waiting.h"
#include "Onboarding/WalletEntry.h"
#include "RulesPage/ChangeMarks.h"
#include "Theme/Display.h"
#include "Theme/FocusTexts.h"

namespace qx::app::NeedsYou {
namespace {

/// Line ends of every kind a failure text may carry.
bool endsLine(char32_t c) {
  // A CR LF pair counts as two line ends with an empty line between them, which does no harm
  // because firstLineOf passes over empty lines.
  return c == U'\n' || c == U'\v' || c == U'\f' || c == U'\r' || c == U'\u0085' || c == U'\u2028' || c == U'\u2029';
}

/// The first line of the message that holds anything, without one trailing full stop and cut
/// to 120 characters; the whole message when no line holds anything.
std::string firstLineOf(const std::string& message) {
  // The work is done on UTF-32 so that each code point is one element: endsLine can compare it
  // directly, and the cut below can't split a character's encoding.
  const std::u32string text = QString::fromStdString(message).toStdU32String();
  std::u32string first;
  bool found = false;
  std::size_t start = 0;
  // Start may equal the size, as it does for an empty message or after a trailing line end. That
  // pass finds an empty line and moves start past the size, which ends the loop. For "\n\nTimed
  // out." the passes at 0 and 1 find nothing and the one at 2 takes "Timed out.".
  while (start <= text.size()) {
    std::size_t end = start;
    while (end < text.size() && !endsLine(text[end])) ++end;
    if (end > start) {
      first = text.substr(start, end - start);
      found = true;
      break;
    }
    start = end + 1;
  }
  if (!found) first = text;
  // The stop goes because stale() sets its own after this text; "Timed out." would otherwise end
  // in two. Only one is removed, so "Wait..." keeps two.
  if (!first.empty() && first.back() == U'.') first.pop_back();
  // 119 characters plus the ellipsis make exactly 120. The full stop is already gone here, so a
  // line of 121 characters that ends in one is kept whole.
  if (first.size() > 120) first = first.substr(0, 119) + U"\u2026";
  return QString::fromStdU32String(first).toStdString();
}

// Both firstLook() and warnings() take the day count from here. warnings() rebuilds the scan
// warning from it to recognise that text, so a different rounding here would let the warning
// through as a second item about the same scan.
long long daysOfScan(const Review& review, const Review::FirstLook& look) {
  return std::llround((review.generatedAt - look.since) / 86'400);
}

bool sameCalendarDay(const Calendar& calendar, Date a, Date b) { return calendar.startOfDay(a) == calendar.startOfDay(b); }

// The action runs long after this call, so it captures the workspace and not the context. The
// workspace has to outlive the item; the context need not.
NeedsItem::Action showChanges(const Context& context) {
  Workspace& workspace = context.workspace;
  // Translator: A button that opens the Rules page with its changed rules marked
  return {L10n("Show Changes"), ButtonKind::edged, false, L10n("Show the Rules page with changed rules marked"),
          [&workspace] { workspace.go(Workspace::Page::rules()); }};
}

}  // namespace

// stale(), unread() and firstLook() pass their failure texts through here before they show them.
// Secrets are taken out first and URLs second, from what is left.
std::string shownError(const std::string& text) { return Redact::withoutURLs(withoutSecrets(text)); }

// Picks the button for a failed read: another read when there is no help or the help says so, the
// settings when the help points there, and a problem report for any other step. The error goes
// into the report as given, so the caller passes it through shownError first, as stale() does.
NeedsItem::Action helpAction(const Context& context, const std::optional<ReadHelp>& help, const std::string& error) {
  const Published& published = context.published;
  ReviewModel& reviewModel = context.reviewModel;
  ProblemsModel& problemsModel = context.problemsModel;
  if (!help || help->step == ReadHelp::Step::readAgain) {
    // The flag is a snapshot of whether a read is in progress when the item is built, so the item
    // must be built again to follow a change. The first argument of runReview is true here but
    // false in readAgain(), though both buttons have the same label.
    return {L10n("Read Again"), ButtonKind::edged, reviewModel.progress->has_value(), std::nullopt,
            [&reviewModel] { reviewModel.runReview(true, false); }};
  }
  // The last member, the code to run, starts empty; each of the two branches below must fill it.
  NeedsItem::Action action{help->button(), ButtonKind::edged, false, std::nullopt, {}};
  if (help->step == ReadHelp::Step::settings) {
    // The opener is copied into the action. A context that supplies none gets the standard
    // settings window.
    action.run = [open = context.openSettings] { open ? open() : openSettingsWindow(); };
  } else {
    // The text is stored in the model before the report opens, so the report can start with it.
    // The error is copied, while the published state and the model are held by reference and must
    // outlive the action.
    action.run = [open = context.openReport, &published, &problemsModel, error] {
      // Translator: The first words of a problem report
      problemsModel.reportWhat = L10n("The read stopped with this error: ") + error;
      // The cast makes both arms of the conditional void, as the operator needs matching types.
      open ? open() : static_cast<void>(openProblemReport(published, problemsModel));
    };
  }
  return action;
}

NeedsItem::Action readAgain(const Context& context) {
  ReviewModel& reviewModel = context.reviewModel;
  return {L10n("Read Again"), ButtonKind::edged, reviewModel.progress->has_value(), std::nullopt,
          [&reviewModel] { reviewModel.runReview(false, false); }};
}

// The overall state decides which item appears, and the entries in the summary only supply its
// text. The item starts out dressed as a stop; a wait then replaces icon and tone, and any other
// state gives no item.
std::optional<NeedsItem> standing(const StandingSummary& summary, const std::string& headline,
                                  const Calendar& calendar) {
  NeedsItem item{"standing", "hand.raised.fill", CardTone::loss, headline};
  if (std::holds_alternative<StandingSummary::Stop>(summary.overall)) {
    const auto stop = std::find_if(summary.each.begin(), summary.each.end(), [](const Standing& each) {
      return std::holds_alternative<Standing::Stop>(each.state);
    });
    // The first rule that stops explains the stop. The manual one is used only when no rule does,
    // so it stays hidden while both hold.
    if (stop != summary.each.end()) {
      item.info = stop->line;
    } else if (summary.manual) {
      item.info = summary.manual->line(calendar);
    }
    return item;
  }
  if (std::holds_alternative<StandingSummary::Wait>(summary.overall)) {
    item.icon = "timer";
    item.tone = CardTone::neutral;
    const auto wait = std::find_if(summary.each.begin(), summary.each.end(), [](const Standing& each) {
      return std::holds_alternative<Standing::Wait>(each.state);
    });
    // Only the first waiting rule is shown, even if several wait. Without a gauge the item has no
    // progress figure, and without a waiting rule it has just the headline.
    if (wait != summary.each.end()) {
      item.detail = wait->rule.name;
      item.info = wait->line;
      if (wait->gauge) item.figure = NeedsItem::Progress{wait->gauge->share()};
    }
    return item;
  }
  return std::nullopt;
}

NeedsItem stale(const Context& context, const std::string& message, Date at) {
  const Review& review = *context.review;
  const Calendar& calendar = context.calendar();
  // The time of the read is what tells how old the data is; the time the report was generated
  // stands in when no read time is known.
  const Date report = review.readAt.value_or(review.generatedAt);
  // The day is added only if the report and the failure fall on different calendar days. A report
  // from 23:50 with a failure at 00:10 shows its day, though only 20 minutes lie between them.
  const std::string when =
      sameCalendarDay(calendar, report, at) ? Fmt::time(report, calendar) : Fmt::dayTime(report, calendar);
  // The whole message is cleaned before firstLineOf shortens it for the item, and the same cleaned
  // text goes uncut to helpAction for the report.
  const std::string shown = shownError(message);
  const auto help = ReadHelp::of(*context.reviewModel.errorCause);

  NeedsItem item{"stale", "exclamationmark.triangle", CardTone::loss,
                 L10n("Vornacle can't read your wallets (%@)", {Fmt::time(at, calendar)})};
  item.detail = L10n("This report is from %@.", {when});
  // Translator: The first placeholder is the error message of the failed read
  std::string info = L10n("%@. This report is from %@.", {firstLineOf(shown), when});
  if (help) info += " " + help->sentence;
  item.info = info;
  item.action = helpAction(context, help, shown);
  return item;
}

NeedsItem unread(const Context& context, const std::vector<Review::Unread>& entries) {
  // Two texts are built for each wallet: the short one for the sentence in the detail, and one
  // with its error for the list in the info.
  std::vector<std::string> named;
  std::vector<std::string> lines;
  for (const auto& entry : entries) {
    named.push_back(L10n("%@ (%@)", {entry.wallet, entry.network.name()}));
    lines.push_back(L10n("%@ (%@): %@", {entry.wallet, entry.network.name(), shownError(entry.why)}));
  }
  NeedsItem item{"unread", "exclamationmark.triangle", CardTone::loss,
                 Inflection::inflected("Vornacle can't read ^[%lld wallet](inflect: true)",
                                       {static_cast<long long>(entries.size())})};
  // Translator: The placeholder is a list of wallets
  item.detail = L10n("This report doesn't include %@.", {Fmt::conjunction(named)});
  std::string info;
  for (const auto& line : lines) info += (info.empty() ? "" : "\n") + line;
  // Only the first entry's cause picks the help sentence, so entries with different causes still
  // get one sentence, below the list.
  if (!entries.empty()) {
    if (const auto help = ReadHelp::of(entries.front().cause)) info += "\n" + help->sentence;
  }
  item.info = info;
  item.action = readAgain(context);
  return item;
}

NeedsItem waiting(const Context& context, const Review& review) {
  NeedsItem item{"waiting", "network", CardTone::neutral, L10n("Parts of this report wait for the network")};
  const auto parts = Waiting::parts(review);
  item.detail = Inflection::inflected("^[%lld part](inflect: true) not read", {static_cast<long long>(parts.size())});
  // Translator: The placeholder lists what of the report a read without the network left out
  std::string info = L10n("Waiting: %@.", {Fmt::conjunction(parts)});
  // No error is at hand here, so the cause is given outright as offline to get the matching help.
  if (const auto help = ReadHelp::of(SourceError::Cause::offline)) info += " " + help->sentence;
  item.info = info;
  item.action = readAgain(context);
  return item;
}

// Describes the scan while older history is still missing. A failure takes precedence over
// progress; otherwise the live counts of the review model are used, with the count stored in the
// review as the fallback.
NeedsItem firstLook(const Context& context, const Review::FirstLook& look) {
  const ReviewModel& reviewModel = context.reviewModel;
  const long long days = daysOfScan(*context.review, look);
  NeedsItem item{"firstlook", "arrow.down.circle", CardTone::neutral,
                 Inflection::inflected("Initial scan: your last ^[%lld day](inflect: true)", {days})};

  // The outer star reads the model's current value, which is itself optional. This branch returns
  // early, so a failed read shows no progress figure or time left.
  if (const auto& failed = *reviewModel.olderError) {
    const std::int64_t n = look.olderUnread;
    const std::string error = shownError(*failed);
    item.icon = "exclamationmark.triangle";
    item.tone = CardTone::loss;
    item.detail = Inflection::inflected("^[%lld transaction](inflect: true) not read", {n});
    // One transaction has its own sentence because the inflection covers only the noun, not "it's"
    // and "they're".
    item.info = n == 1 ? L10n("Vornacle can't read the remaining transaction, so it's excluded. %@", {error})
                       : Inflection::inflected(
                             "Vornacle can't read the remaining ^[%lld transaction](inflect: true), so they're "
                             "excluded. %@",
                             {n, error});
    item.action = readAgain(context);
    return item;
  }

  const std::int64_t left = reviewModel.olderLeft->value_or(look.olderUnread);
  // Without a known total, the larger of the two counts is used so that the number done can't fall
  // below zero. With 400 unread in the review and 450 left in the model, the total is 450 and the
  // detail starts at 0 of 450.
  const std::int64_t of = reviewModel.olderOf->value_or(std::max(look.olderUnread, left));
  std::string info;
  // With olderSince unset, the read is on the rest of the history. With it set, the last 30 days
  // come first, and their count appears once the model has one.
  if (!*reviewModel.olderSince) {
    info = left < 1 ? L10n("Reading the rest of your history. This report will update once finished.")
                    : Inflection::inflected(
                          "Reading the remaining ^[%lld transaction](inflect: true). This report will update once "
                          "finished.",
                          {left});
  } else if (!*reviewModel.olderLeft) {
    info = L10n("Vornacle reads your last 30 days first, then the rest of your history.");
  } else {
    info = Inflection::inflected(
        "Reading your last 30 days (^[%lld transaction](inflect: true) left), then the rest of your history.",
        {**reviewModel.olderLeft});
  }
  // A total below 1 gets plain words instead of "0 of 0", and the same test keeps the division for
  // the figure below from running on zero. With 125 left of 500, this reads 375 of 500 and the
  // figure is 0.75.
  std::string detail = of < 1 ? L10n("Reading the rest of your history")
                              : Inflection::inflected("%lld of ^[%lld transaction](inflect: true)", {of - left, of});
  // At 30 seconds or less no time is given.
  if (const auto& seconds = *reviewModel.olderSecondsLeft; seconds && *seconds > 30) {
    const std::string rough = roughly(*seconds);
    info += " " + L10n("About %@ left on the read.", {rough});
    // Translator: How long the read of the older history goes on
    detail += " \u00B7 " + L10n("about %@", {rough});
  }
  item.info = info;
  item.detail = detail;
  if (of >= 1) item.figure = NeedsItem::Progress{1 - static_cast<double>(left) / static_cast<double>(of)};
  return item;
}

std::optional<NeedsItem> keyless(const Context& context) {
  const Published& published = context.published;
  const ReviewModel& reviewModel = context.reviewModel;
  // The item is for a report without a single trade, and only if an EVM wallet is present and a
  // reviewer exists to ask about the networks.
  if (!context.review->trips.empty()) return std::nullopt;
  const auto& wallets = *published.wallets;
  const bool evm = std::any_of(wallets.begin(), wallets.end(),
                               [](const Wallet& wallet) { return wallet.family() == Network::Family::evm; });
  const auto& reviewer = *reviewModel.reviewer;
  if (!evm || !reviewer) return std::nullopt;
  std::vector<std::string> readable;
  std::vector<Network> missing;
  for (const auto& network : Network::of(Network::Family::evm)) {
    if (reviewer->status(network).available) {
      readable.push_back(network.name());
    } else {
      missing.push_back(network);
    }
  }
  // If every EVM network can be read already, a key would add nothing, so there is no item.
  if (missing.empty()) return std::nullopt;
  // Translator: The placeholder is a list of networks
  NeedsItem item{"keyless", "key", CardTone::neutral, L10n("No trades found on %@", {Fmt::conjunction(readable)})};
  item.detail = L10n("Without a key, Vornacle only reads these networks.");
  item.info = EtherscanPlans::line(missing);
  item.action = NeedsItem::Action{L10n("Add Key"), ButtonKind::ink, false, std::nullopt,
                                  [open = context.openSettings] { open ? open() : openSettingsWindow(); }};
  return item;
}

NeedsItem week(const Context& context, const WeekSummary& summary) {
  WeekModel& weekModel = context.weekModel;
  const Calendar& calendar = context.calendar();
  const Date lastWeek = summary.lastMonday(calendar);
  // The stored date is matched by calendar day against last Monday, so a review of an earlier week
  // doesn't count for this one.
  const bool reviewed =
      weekModel.weekReviewed->has_value() && sameCalendarDay(calendar, **weekModel.weekReviewed, lastWeek);
  NeedsItem item{"week", "calendar", CardTone::neutral, summary.title()};
  item.info = summary.body();
  // A reviewed week returns before the buttons are set, and so has neither an action nor a way to
  // close it.
  if (reviewed) {
    item.detail = L10n("Review done");
    return item;
  }
  // The summary is copied into the action, so the review opens on the week this item shows even if
  // a newer summary exists by then.
  item.action = NeedsItem::Action{L10n("Start Review"), ButtonKind::edged, false,
                                  L10n("Tag this week's trades, review your rules and pick your next one"),
                                  [&weekModel, summary] { weekModel.reviewingWeek = summary; }};
  // Translator: Closes the weekly review item without a review
  item.dismiss = NeedsItem::Action{L10n("Close"), ButtonKind::edged, false, std::nullopt,
                                   [&weekModel, lastWeek] { weekModel.closeWeek(lastWeek, lastWeek); }};
  return item;
}

NeedsItem sinceLast(const Context& context, const SinceLast& since) {
  Workspace& workspace = context.workspace;
  RulesModel& rulesModel = context.rulesModel;
  NotesModel& notesModel = context.notesModel;
  const auto count = static_cast<long long>(since.trades.size());
  NeedsItem item{"since", "clock.arrow.circlepath", CardTone::neutral,
                 Display::prose(Inflection::inflected("^[%lld new trade](inflect: true) since %@",
                                                      {count, Fmt::day(since.since, context.calendar())}))};
  std::string detail = Inflection::inflected("^[%lld win](inflect: true), ^[%lld loss](inflect: true)",
                                             {since.wins, since.losses()});
  // With no rule turned on, the detail stops after wins and losses; "all followed the rules" would
  // say nothing.
  if (!rulesModel.rulesOn().empty()) {
    detail += " \u00B7 ";
    detail += since.brokeRules > 0 ? Inflection::inflected("^[%lld trade](inflect: true) broke a rule", {since.brokeRules})
                                   : L10n("all followed the rules");
  }
  item.detail = Display::prose(detail);
  item.amount = since.pnl;

  TradeFocus focus;
  focus.title = L10n("Since your last report");
  for (const auto& trip : since.trades) focus.trips.insert(trip.id());
  long long untagged = 0;
  // During the first look untagged trades aren't counted, so the item offers to show the trades
  // instead of asking for tags on them.
  if (!context.review->firstLook) {
    for (const auto& trip : since.trades) {
      if (notesModel.note(trip.id()).tags.empty()) ++untagged;
    }
  }
  if (untagged > 0) {
    item.action = NeedsItem::Action{
        L10n("Add Tags"), ButtonKind::edged, false,
        Inflection::inflected("Show ^[%lld new trade](inflect: true) without a tag. Press 1–9 to tag.", {untagged}),
        [&workspace, focus] {
          // The filters are assigned after the focus is applied and replace the whole list, so the
          // untagged filter is the only one left whatever was set before.
          workspace.apply(focus);
          workspace.filters = std::vector<TradeFilter>{TradeFilter::untagged()};
        }};
  } else {
    item.action = NeedsItem::Action{count == 1 ? L10n("See It") : L10n("See Them"), ButtonKind::edged, false,
                                    focusHelp(focus), [&workspace, focus] { workspace.askedFocus = focus; }};
  }
  return item;
}

NeedsItem growth(const Context& context, const ReadGrowth& growth) {
  ReviewModel& reviewModel = context.reviewModel;
  RulesModel& rulesModel = context.rulesModel;
  NeedsItem item{"growth", "arrow.down.circle.fill", CardTone::rule, growth.title()};
  item.detail = growth.line().value_or(L10n("No change to your rules"));
  // Translator: The placeholder is a rule's name
  if (growth.costliest) item.info = L10n("The rule for your costliest habit is now %@.", {*growth.costliest});
  // The button appears only when there are rule changes to show; the item can be closed either
  // way.
  if (rulesModel.ruleChanges()) item.action = showChanges(context);
  // Translator: Closes an item of the attention list
  item.dismiss = NeedsItem::Action{L10n("Close"), ButtonKind::edged, false, std::nullopt,
                                   [&reviewModel] { reviewModel.closeGrowth(); }};
  return item;
}

NeedsItem ruleChanges(const Context& context, Date since, const std::vector<RuleChange>& changes,
                      const RuleBook& book) {
  const RulesModel& rulesModel = context.rulesModel;
  std::set<std::string> followed;
  for (const auto& rule : book.rules) {
    if (rulesModel.state(rule) == RuleState::following) followed.insert(rule.id());
  }
  std::vector<const RuleChange*> lead;
  std::vector<const RuleChange*> rest;
  for (const auto& change : changes) {
    // A change leads only if the rule got weaker, its grade is now luck and the user follows it.
    // One such change also turns the item's tone to loss.
    if (change.kind == RuleChange::Kind::weaker && change.grade == Trust::Grade::luck && followed.contains(change.id)) {
      lead.push_back(&change);
    }
  }
  for (const auto& change : changes) {
    // The match is by rule id and not by pointer, so a rule that already leads isn't listed again
    // among the rest.
    const bool leads = std::any_of(lead.begin(), lead.end(), [&](const RuleChange* l) { return l->id == change.id; });
    if (!leads) rest.push_back(&change);
  }
  std::vector<std::string> lines;
  for (const auto* group : {&lead, &rest}) {
    for (const RuleChange* change : *group) {
      const auto rule = std::find_if(book.rules.begin(), book.rules.end(),
                                     [&](const RuleBook::Rule& r) { return r.id() == change->id; });
      // A change whose rule isn't in the book gets no line, since the text needs both.
      if (rule != book.rules.end()) lines.push_back(RuleChangeText::line(*change, *rule));
    }
  }
  NeedsItem item{"rulechanges", "arrow.triangle.2.circlepath", lead.empty() ? CardTone::rule : CardTone::loss,
                 Inflection::inflected("^[%lld rule](inflect: true) changed since %@",
                                       {static_cast<long long>(changes.size()), Fmt::day(since, context.calendar())})};
  if (!lines.empty()) item.detail = lines.front();
  // A single line is already the detail, so the info is filled only from two lines on.
  if (lines.size() >= 2) {
    std::string info;
    for (const auto& line : lines) info += (info.empty() ? "" : "\n") + line;
    item.info = info;
  }
  item.action = showChanges(context);
  return item;
}

std::vector<NeedsItem> warnings(const Context& context) {
  const Review& review = *context.review;
  // Warnings are plain text without a kind, so the two to leave out are rebuilt with the functions
  // that word them and compared whole. Their wording and numbers must match exactly.
  const std::string skipped = Review::skippedWarning(review.stats.complexTxs);
  // Without a first look this stays empty, and a text never equals an empty optional, so nothing
  // is left out on its account.
  const std::optional<std::string> scan =
      review.firstLook ? std::optional(Review::firstLookWarning(daysOfScan(review, *review.firstLook))) : std::nullopt;
  std::vector<NeedsItem> found;
  for (const auto& text : review.warnings) {
    if (text == skipped || text == scan) continue;
    const std::string first = Display::firstSentence(text);
    // The text is part of the id, so a warning keeps its id for as long as its wording stays the
    // same.
    NeedsItem item{"warning." + text, "info.circle", CardTone::neutral, Display::prose(first)};
    // A warning of one sentence is already complete in the headline; a longer one is repeated in
    // full in the info.
    if (first != text) item.info = text;
    found.push_back(std::move(item));
  }
  return found;
}

}  // namespace qx::app::NeedsYou
