// The attention list's items about the followed rules, open positions and wallets that look
// like the trader's, and the order the list shows every item in.
#include <QString>

#include <algorithm>
#include <set>

#include "Foundation/Fmt.h"
#include "Foundation/Inflection.h"
#include "Foundation/L10n.h"
#include "Model/Day/DayModel.h"
#include "Model/Positions/PositionGauges.h"
#include "Model/Positions/PositionsModel.h"
#include "Model/Published.h"
#include "Model/Review/ReviewModel.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Wallets/WalletsModel.h"
#include "Model/Week/WeekModel.h"
#include "Model/Workspace.h"
#include "Onboarding/NeedsItems.h"
#include "Onboarding/NeedsYou.h"
#include "Standings/Standing.h"
#include "Theme/Display.h"
#include "Theme/Figures.h"
#include "Theme/Overall.h"

namespace qx::app::NeedsYou {
namespace {

/// A share of trades that broke the rule; a side without trades counts as none broken.
std::string brokeShare(const CheckIn::Comparison::Side& side) {
  return Fmt::pct(side.trades > 0 ? side.brokeShare() : 0.0);
}

// The separator goes in only once some text exists, so an empty list gives an empty string and one
// part comes back unchanged. Three parts "a", "b", "c" with ", " give "a, b, c".
std::string joined(const std::vector<std::string>& parts, std::string_view with) {
  std::string text;
  for (const auto& part : parts) {
    if (!text.empty()) text += with;
    text += part;
  }
  return text;
}

/// Opens the trades behind the check-in item on its list.
void see(const Published& published, Workspace& workspace, RulesModel& rulesModel, const std::vector<CheckIn>& each,
         const std::optional<TradeFocus>& breaks) {
  // The book is read when the button is pressed, not when the item was built, so without a book at
  // that moment the press does nothing.
  const auto book = *published.book;
  if (!book) return;
  TradeFocus focus;
  // One rule gets a focus of its own. With breaks in hand it shows that check-in's breaks; without
  // them it opens the book's rule whose pin matches, and falls back to the breaks focus when the
  // book no longer holds such a rule. Here `breaks` only tells the two cases apart; its trades are
  // not used.
  if (each.size() == 1) {
    const auto& checkIn = each.front();
    const auto pinned = std::find_if(book->rules.begin(), book->rules.end(),
                                     [&](const RuleBook::Rule& rule) { return rule.pinID() == checkIn.rule.id; });
    focus = breaks || pinned == book->rules.end() ? TradeFocus::breaks(checkIn, *book) : TradeFocus::forRule(*pinned);
  } else if (breaks) {
    // With several rules no single check-in covers all the breaks, so the focus that `checkIn`
    // gathered over all of them is applied as it is.
    focus = *breaks;
  } else {
    // Several rules and no break: the trades are replayed under the rules being followed at the
    // moment of the press, which may differ from those the item was built with.
    RuleBook::RuleIDs following;
    for (const auto& rule : book->rules) {
      if (rulesModel.state(rule) == RuleState::following) following.insert(rule.id());
    }
    focus = TradeFocus::replaying(following, *book);
  }
  workspace.apply(focus);
}

}  // namespace

// ---- Phrases of a broken rule ------------------------------------------------------------

std::string BreakText::moved(const PositionCall::Break& broken) {
  const auto& spec = broken.rule.spec;
  const double value = broken.gauge.value;
  // Both time-based kinds share this wording, because the gauge then holds how long the position
  // has been open.
  if (spec.as<RuleSpec::TimeStop>() || spec.as<RuleSpec::ReviewOld>()) return L10n("open %@", {roughly(value)});
  // The words carry the direction and the gauge value is printed as it stands, so a drop of a
  // quarter reads "down 25%" with no minus sign.
  if (spec.as<RuleSpec::PriceStop>()) return L10n("down %@", {Display::pct(value)});
  if (spec.as<RuleSpec::TakeProfit>()) return L10n("up %@", {Display::pct(value)});
  return L10n("past a limit you're following");
}

// Gives the threshold taken from the rule, where `moved` gives how far the position went;
// `positions` puts the first in the detail and the second in the title. A rule kind without a
// phrase here shows its own name.
std::string BreakText::limit(const PositionCall::Break& broken) {
  const auto& spec = broken.rule.spec;
  if (const auto* stop = spec.as<RuleSpec::TimeStop>()) return L10n("Over your limit of %@", {Fmt::duration(stop->limit)});
  if (const auto* old = spec.as<RuleSpec::ReviewOld>()) return L10n("Over your limit of %@", {Fmt::duration(old->limit)});
  if (const auto* stop = spec.as<RuleSpec::PriceStop>()) {
    return L10n("Below your \u2212%@ stop", {Display::pct(stop->stop)});
  }
  if (const auto* target = spec.as<RuleSpec::TakeProfit>()) {
    return L10n("Above your +%@ target", {Display::pct(target->target)});
  }
  return broken.rule.name;
}

// ---- Check-ins -------------------------------------------------------------------------

std::optional<std::string> cost(const Adoption::All& totals) {
  // Trades are collected by id, so one that broke two rules counts once in the sentence.
  std::set<std::string> costed;
  bool upperBound = false;
  for (const auto& checkIn : totals.each) {
    const bool priceStop = checkIn.rule.spec.as<RuleSpec::PriceStop>() != nullptr;
    for (const auto& broken : checkIn.breaks) {
      // A break of unknown cost is left out of the count. That is what can make the count smaller
      // than the number of broken trades and change the subject below.
      if (!broken.cost) continue;
      costed.insert(broken.trip.id());
      // Without a price path the stop's exit is taken at the worst price the trade saw.
      if (priceStop && !broken.trip.path) upperBound = true;
    }
  }
  if (costed.empty()) return std::nullopt;
  const auto counted = static_cast<long long>(costed.size());
  std::string subject;
  // When every broken trade has a known cost the subject speaks of them all; otherwise it admits
  // to being a part. With 5 broken trades of which 3 have a cost it reads "3 of the trades that
  // broke a rule".
  if (counted == totals.broken) {
    subject = counted == 1 ? L10n("the trade that didn't follow")
                           : Inflection::inflected("the ^[%lld trade](inflect: true) that didn't follow", {counted});
  } else {
    subject = L10n("%lld of the trades that broke a rule", {counted});
  }
  std::string sentence;
  // Half a cent either way counts as nothing, so no sentence quotes an amount that rounds to zero
  // cents. A total of 12 reads as a cost, -12 as "made more by chance", and 0.004 as almost no
  // effect. One worst-price exit among the breaks is enough to turn "about" into "up to" for the
  // whole sum.
  if (totals.cost >= 0.005) {
    sentence = upperBound ? L10n("%@ cost up to %@", {subject, Display::usd(totals.cost)})
                          : L10n("%@ cost about %@", {subject, Display::usd(totals.cost)});
  } else if (totals.cost <= -0.005) {
    sentence = L10n("%@ made %@ more by chance", {subject, Display::usd(-totals.cost)});
  } else {
    sentence = L10n("%@ had almost no effect", {subject});
  }
  // The sentence follows others in the item's explanation, so it starts as a sentence does.
  return Display::capitalized(sentence);
}

NeedsItem checkIn(const Context& context, const Adoption::All& totals) {
  const Published& published = context.published;
  Workspace& workspace = context.workspace;
  RulesModel& rulesModel = context.rulesModel;
  // Decides the wording ("it" or "them") and whether a before-and-after comparison can be given,
  // since a comparison belongs to a single check-in.
  const bool one = totals.each.size() == 1;
  const std::string name =
      one ? totals.each.front().rule.name
          : Inflection::inflected("Your ^[%lld rule](inflect: true)", {static_cast<long long>(totals.each.size())});

  std::optional<std::string> adoptedLine;
  std::set<std::string> days;
  // The set holds formatted days, not instants, so rules adopted in the morning and evening of one
  // day leave a single entry. Rules adopted on different days leave several, and then no "Followed
  // since" line is shown, as no one date would be true of them all.
  for (const auto& each : totals.each) days.insert(Fmt::day(each.rule.adoptedAt, context.calendar()));
  if (days.size() == 1) adoptedLine = L10n("Followed since %@", {*days.begin()});

  NeedsItem item{"checkin", "pin", CardTone::rule, Display::prose(name)};
  // Without trades there is nothing to split, price or open, so the item leaves here with no
  // figure, amount or button.
  if (totals.trades == 0) {
    item.title = Display::prose(L10n("%@: no trades yet", {name}));
    item.detail = L10n("The count starts with your next trade");
    item.info = adoptedLine;
    return item;
  }

  std::vector<std::string> lines;
  if (one && totals.each.front().comparison) {
    const auto& comparison = *totals.each.front().comparison;
    const std::string since = brokeShare(comparison.since);
    const std::string before = brokeShare(comparison.before);
    const double sinceShare = comparison.since.trades > 0 ? comparison.since.brokeShare() : 0.0;
    const double beforeShare = comparison.before.trades > 0 ? comparison.before.brokeShare() : 0.0;
    // The printed texts are compared before the numbers, so two shares that differ only beyond the
    // shown digits read "same as before" and not "up from" the very figure beside it. Otherwise 3
    // of 10 before and 1 of 10 since reads "10% not followed, down from 30%".
    const std::string change = since == before          ? L10n("same as before")
                               : beforeShare > sinceShare ? L10n("down from %@", {before})
                                                          : L10n("up from %@", {before});
    lines.push_back(L10n("%@ not followed, %@", {since, change}));
  }
  if (auto sentence = cost(totals)) lines.push_back(std::move(*sentence));
  if (adoptedLine) lines.push_back(*adoptedLine);

  // A trade counts as either followed or broken: 12 trades with 3 broken give "9 of 12 trades
  // followed it" and a bar split 9 to 3.
  const long long followed = totals.trades - totals.broken;
  item.detail = one ? Inflection::inflected("%lld of ^[%lld trade](inflect: true) followed it", {followed, totals.trades})
                    : Inflection::inflected("%lld of ^[%lld trade](inflect: true) followed them", {followed, totals.trades});
  // The lines carry no closing full stop of their own; the separator and the final "." supply
  // them. A line added above must keep to that, or the stops double.
  if (!lines.empty()) item.info = Display::prose(joined(lines, ". ")) + ".";
  item.figure = NeedsItem::Split{followed, totals.broken};
  // Only a real cost gets an amount, negated so that it shows as money lost: a cost of 40 becomes
  // -40. A gain by chance is mentioned in the explanation alone.
  if (totals.cost >= 0.005) {
    item.amount = -totals.cost;
    // What the trades that did not follow it cost: the sidebar gives what the rule keeps over
    // every trade, so the amount says which it is.
    item.amountWords = L10n("Not followed");
  }

  // The button may be pressed long after this builder has returned, so the check-ins are copied
  // and captured by value. The published state, workspace and rules model are captured by
  // reference and must outlive the item.
  const std::vector<CheckIn> each = totals.each;
  if (totals.broken > 0) {
    // Gathers the broken trades of all the rules under one title. `see` applies this focus when
    // several rules are followed and builds its own for a single one.
    TradeFocus focus;
    focus.title = L10n("Not followed");
    for (const auto& checkIn : each) {
      for (const auto& broken : checkIn.breaks) focus.trips.insert(broken.trip.id());
    }
    item.action = NeedsItem::Action{
        Inflection::inflected("Show the %lld", {static_cast<long long>(totals.broken)}), ButtonKind::edged, false,
        one ? L10n("Show trades that broke it") : L10n("Show trades that broke them"),
        [&published, &workspace, &rulesModel, each, focus] { see(published, workspace, rulesModel, each, focus); }};
  } else {
    item.action = NeedsItem::Action{
        L10n("See Trades"), ButtonKind::edged, false, std::nullopt,
        [&published, &workspace, &rulesModel, each] { see(published, workspace, rulesModel, each, std::nullopt); }};
  }
  return item;
}

// ---- The next rule ---------------------------------------------------------------------

NeedsItem ready(const Context& context, const RulesModel::Followed& followed) {
  RulesModel& rulesModel = context.rulesModel;
  const AdoptedRule& rule = followed.rule;
  std::optional<NextRule> next = rulesModel.nextRule();
  // A next rule that isn't ready is treated as none, which drops both its line in the explanation
  // and the follow button; the item can then only be closed.
  if (next && !next->ready) next.reset();

  std::vector<std::string> lines;
  if (const auto& checkIns = *rulesModel.checkIns) {
    // The check-in is matched by rule id and may be absent, or present without a comparison.
    // Either way the line is left out and the item still stands.
    const auto mine = std::find_if(checkIns->each.begin(), checkIns->each.end(),
                                   [&](const CheckIn& checkIn) { return checkIn.rule.id == rule.id; });
    if (mine != checkIns->each.end() && mine->comparison) {
      lines.push_back(L10n("Not followed: %@ of trades before, %@ after.",
                           {brokeShare(mine->comparison->before), brokeShare(mine->comparison->since)}));
    }
  }
  if (next) lines.push_back(L10n("The next rule to follow is %@.", {next->rule.fullName()}));

  NeedsItem item{"ready." + rule.id, "checkmark.seal", CardTone::rule,
                 Display::prose(Inflection::inflected("You followed %@ for ^[%lld day](inflect: true)",
                                                      {rule.name, followed.progress.days}))};
  item.detail = Inflection::inflected("%lld of ^[%lld trade](inflect: true) followed it",
                                      {followed.progress.followed, followed.progress.trades});
  // These lines are whole sentences with their own full stops, so a space is enough between them,
  // unlike in `checkIn`.
  if (!lines.empty()) item.info = joined(lines, " ");
  if (next) {
    // The rule to follow next is copied into the callback, because `next` is a local that is gone
    // by the time the button is pressed.
    item.action = NeedsItem::Action{L10n("Follow %@", {next->rule.name}), ButtonKind::edged, false, std::nullopt,
                                    [&rulesModel, id = rule.id, nextRule = next->rule] {
                                      // The set is read at the press, extended and assigned back
                                      // whole, so ids noted since the item was built are kept. The
                                      // finished rule is noted before the next one starts being
                                      // followed.
                                      auto noted = *rulesModel.readyNoted;
                                      noted.insert(id);
                                      rulesModel.readyNoted = noted;
                                      rulesModel.set(nextRule, RuleState::following);
                                    }};
  }
  // Translator: Closes an item of the attention list
  item.dismiss = NeedsItem::Action{L10n("Close"), ButtonKind::edged, false, std::nullopt,
                                   [&rulesModel, id = rule.id] { rulesModel.noteReady(id); }};
  return item;
}

// ---- Open positions --------------------------------------------------------------------

NeedsItem positions(const Context& context, const std::vector<PositionCall>& calls) {
  const Published& published = context.published;
  Workspace& workspace = context.workspace;
  RulesModel& rulesModel = context.rulesModel;
  NeedsItem item{"positions", "exclamationmark.triangle", CardTone::loss, {}};
  // Builds the button's callback. The id is captured by value because the callback outlives this
  // function; without an id it opens the positions page and leaves selection and pane alone.
  const auto decide = [&workspace](std::optional<std::string> id) {
    return [&workspace, id] {
      workspace.go(Workspace::Page::positions());
      if (!id) return;
      workspace.selection = std::set<std::string>{*id};
      workspace.pane = Workspace::Pane::position(*id);
    };
  };

  // The detailed form reads the first break, so it needs one to exist. A lone call without breaks
  // falls through to the summary below.
  if (calls.size() == 1 && !calls.front().breaks.empty()) {
    const PositionCall& call = calls.front();
    const RoundTrip& trip = call.trip;
    // The first break supplies the title and the detail. The others are only counted, so three
    // breaks give "also at 2 more limits" in the explanation.
    const auto& first = call.breaks.front();
    const std::string open = roughly(*published.clock - trip.openedAt);
    Figures::held(nullptr, trip, *published.clock, *published.clock - trip.openedAt);
    std::vector<std::string> lines{L10n("Open %@", {open})};
    if (const auto usual = PositionGauges::usualHold(trip.asset.network, *published.review)) {
      lines.push_back(L10n("your median hold time is %@", {Fmt::duration(*usual)}));
    }
    if (call.breaks.size() > 1) {
      lines.push_back(Inflection::inflected("also at ^[%lld more limit](inflect: true) you're following",
                                            {static_cast<long long>(call.breaks.size() - 1)}));
    }
    item.title = Display::prose(L10n("%@ is %@", {trip.symbol, BreakText::moved(first)}));
    item.detail = Display::prose(BreakText::limit(first) + " \u00B7 " + L10n("open %@", {open}));
    item.info = Display::prose(joined(lines, " \u00B7 "));
    const auto gaugeLines = PositionGauges::lines(call, *rulesModel.adopted);
    // The track needs both a position and something to measure it against, so it is left out when
    // the open return is unknown or no followed rule gives a line.
    if (const auto value = trip.openReturn(); value && !gaugeLines.empty()) {
      item.figure = NeedsItem::Track{*value, gaugeLines};
    }
    item.action = NeedsItem::Action{L10n("Decide\u2026"), ButtonKind::ink, false, L10n("Hold it, or sell in your wallet"),
                                    decide(trip.id())};
    return item;
  }

  std::vector<std::string> names;
  // At most three symbols are named and the rest counted: five calls read "A, B, C and 2 more."
  for (std::size_t i = 0; i < calls.size() && i < 3; ++i) names.push_back(calls[i].trip.symbol);
  const std::string text = calls.size() > 3
                               ? L10n("%@ and %lld more.", {joined(names, ", "), static_cast<long long>(calls.size() - 3)})
                               : L10n("%@.", {Standings::names(names)});
  item.title = Inflection::inflected("^[%lld position](inflect: true) breached a limit you follow",
                                     {static_cast<long long>(calls.size())});
  item.detail = Display::prose(text);
  // No single position can be chosen for the trader here, so the button goes to the page without
  // selecting one.
  item.action = NeedsItem::Action{L10n("Decide\u2026"), ButtonKind::ink, false, std::nullopt, decide(std::nullopt)};
  return item;
}

// ---- Wallet suggestions ----------------------------------------------------------------

NeedsItem suggestion(const Context& context, const WalletSuggestion& suggestion) {
  WalletsModel& walletsModel = context.walletsModel;
  const QString address = QString::fromStdString(suggestion.address);
  // Shows the first and last four characters, so "ABCD1234WXYZ" becomes "ABCD…WXYZ". The word
  // joiner after the ellipsis keeps a line break from splitting the short form there.
  const std::string shortForm =
      (address.left(4) + QStringLiteral("\u2026\u2060") + address.right(4)).toStdString();
  NeedsItem item{"wallet." + suggestion.address, "wallet.bifold", CardTone::neutral,
                 L10n("Is %@ your wallet?", {shortForm})};
  // A suggestion rests either on positions sent without a sale or on cash sent, and the texts
  // follow whichever applies. Positions win when there are any, and their worth is quoted only
  // from one dollar up.
  if (suggestion.positions > 0) {
    item.detail = Display::prose(
        suggestion.usd >= 1
            ? Inflection::inflected("You sent it ^[%lld position](inflect: true) (%@) without a sale",
                                    {suggestion.positions, Display::usd(suggestion.usd)})
            : Inflection::inflected("You sent it ^[%lld position](inflect: true) without a sale", {suggestion.positions}));
    item.info = suggestion.positions == 1 ? L10n("If this is your wallet, add it to include this position.")
                                          : L10n("If this is your wallet, add it to include these positions.");
  } else {
    item.detail = Display::prose(Inflection::inflected("You sent it %@ in ^[%lld transaction](inflect: true)",
                                                       {Display::usd(suggestion.cashUSD), suggestion.transfers}));
    item.info = L10n("If this is your wallet, add it so Vornacle treats this as an internal transfer instead of an outflow.");
  }
  // The callbacks capture the full address from the suggestion, not the `QString` of the same name
  // above. The wallet is created with an empty label at the press, and nothing is added if
  // creation yields none.
  item.action = NeedsItem::Action{L10n("Add Wallet"), ButtonKind::edged, false, std::nullopt,
                                  [&walletsModel, address = suggestion.address, networks = suggestion.networks] {
                                    if (const auto wallet = Wallet::create(address, "", networks))
                                      walletsModel.add(*wallet);
                                  }};
  item.dismiss =
      NeedsItem::Action{L10n("Not My Wallet"), ButtonKind::edged, false, std::nullopt,
                        [&walletsModel, address = suggestion.address] { walletsModel.setNotMine(address, true); }};
  // The title shows only the short form, so the copy control hands over the whole address.
  item.copy = suggestion.address;
  return item;
}

// ---- The list's order ------------------------------------------------------------------

const Calendar& Context::calendar() const { return published.calendar(); }

// The order of these checks is the order in which items of equal rank appear, since `ordered` only
// moves the loss tone forward. Moving a check therefore moves its item on screen.
std::vector<NeedsItem> found(const Context& context) {
  const Published& published = context.published;
  ReviewModel& reviewModel = context.reviewModel;
  RulesModel& rulesModel = context.rulesModel;
  PositionsModel& positionsModel = context.positionsModel;
  WalletsModel& walletsModel = context.walletsModel;
  WeekModel& weekModel = context.weekModel;
  // The review is dereferenced without a test, so the context must carry one before this is
  // called.
  const Review& review = *context.review;
  std::vector<NeedsItem> list;
  if (const auto& failed = *reviewModel.staleError) list.push_back(stale(context, failed->message, failed->at));
  if (!review.unread.empty()) list.push_back(unread(context, review.unread));
  if (!review.waiting.empty()) list.push_back(waiting(context, review));
  if (review.firstLook) list.push_back(firstLook(context, *review.firstLook));
  if (auto item = keyless(context)) list.push_back(std::move(*item));
  if (const auto note = weekModel.weekNote()) list.push_back(week(context, *note));
  if (const auto since = reviewModel.sinceLast()) list.push_back(sinceLast(context, *since));
  if (const auto& grown = *reviewModel.growth) list.push_back(growth(context, *grown));
  // Rule changes are listed only while the review is not being compared with the first look, and
  // need both the changes and a book to describe them with.
  if (!reviewModel.comparesWithFirstLook()) {
    const auto changes = rulesModel.ruleChanges();
    if (const auto book = *published.book; changes && book) {
      list.push_back(ruleChanges(context, changes->since, changes->changes, *book));
    }
  }
  // `checkIn` expects at least one check-in to talk about, so the item needs an adopted rule,
  // totals that exist and a non-empty list in them. The totals are tested before they are read.
  if (const auto& totals = *rulesModel.checkIns; !rulesModel.adopted->empty() && totals && !totals->each.empty()) {
    list.push_back(checkIn(context, *totals));
  }
  if (const auto followed = rulesModel.readyRule()) list.push_back(ready(context, *followed));
  if (const auto calls = positionsModel.undecided(); !calls.empty()) list.push_back(positions(context, calls));
  for (const auto& each : walletsModel.suggestions()) list.push_back(suggestion(context, each));
  for (auto& warning : warnings(context)) list.push_back(std::move(warning));
  return list;
}

std::vector<NeedsItem> ordered(std::optional<NeedsItem> standing, std::vector<NeedsItem> found) {
  std::vector<NeedsItem> list;
  if (standing) list.push_back(std::move(*standing));
  // The partition must be stable, or items within a group would lose their consultation order.
  // Neutral A, loss B, rule C and loss D come out as B, D, A, C, after the standing, which goes
  // first whatever its tone.
  std::stable_partition(found.begin(), found.end(), [](const NeedsItem& item) { return item.tone == CardTone::loss; });
  for (auto& item : found) list.push_back(std::move(item));
  return list;
}

std::optional<NeedsItem> standing(const Context& context) {
  // The clock is read once, so the standing and its headline describe the same instant even if
  // time moves on in between.
  const Date now = *context.published.clock;
  const auto summary = context.dayModel.standing(now);
  if (!summary) return std::nullopt;
  // The same headline the tray item shows for the day.
  const Overall look(summary, now, context.calendar());
  // The other overload has the last word: a standing that is neither a stop nor a wait still gives
  // no item here.
  return standing(*summary, look.headline, context.calendar());
}

std::vector<NeedsItem> items(const Context& context) { return ordered(standing(context), found(context)); }

}  // namespace qx::app::NeedsYou
