/*
 * Builds the card that sets a list of trades as made against the same trades replayed under the
 * active rules. The functions in HeroFigures turn trades, tallies and reports into wording, tints
 * and cells without touching a widget; ReplayHero lays the results out. Its rebuild() empties
 * body_, then places the summary column beside or above a ReplayChart with the row of counts
 * below. A change in the subscribed review, book or rule state, or a resize across the breakpoint,
 * runs rebuild() again, so the widget pointers it sets last until the next run. The two popovers
 * hang from those widgets and are closed before the widgets go.
 */
#include "LensViews/ReplayHero.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "Charts/GapFigures.h"
#include "Charts/RangeDraws.h"
#include "Foundation/Fmt.h"
#include "Foundation/HalfCent.h"
#include "Foundation/L10n.h"
#include "LensViews/Hero.h"
#include "LensViews/KeepsSplit.h"
#include "LensViews/LensTexts.h"
#include "LensViews/ReplayChart.h"
#include "Model/Published.h"
#include "Model/Review/ReviewModel.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Wallets/WalletsModel.h"
#include "Model/Workspace.h"
#include "Records/Review.h"
#include "Theme/Components.h"
#include "Theme/Display.h"
#include "Theme/Figures.h"
#include "Theme/RangeBar.h"
#include "Theme/Tabs.h"
#include "Theme/TextFit.h"
#include "Theme/Theme.h"
#include "Trades/TradeFocus.h"

namespace qx::app {

namespace HeroFigures {

// The finite check comes first so that a result that isn't a number gets neither the loss nor the
// accent colour. Whatever HalfCent::belowMinus doesn't report takes the accent.
PaletteColor keptColor(double kept) {
  if (!std::isfinite(kept)) return PaletteColor::muted;
  return HalfCent::belowMinus(kept) ? PaletteColor::loss : PaletteColor::accent;
}

// Compares sizes, not ids, so it relies on the rows being drawn from the book's closed trades
// without repeats: 40 of 40 must then be the same trades, while 12 of 40 is a subset.
bool coversAll(std::size_t rows, std::size_t closed) { return rows == closed; }

// Keeps the order of `rows`. `replayed` maps a trade's id to its result under the rules.
std::vector<RoundTrip> changed(const std::vector<RoundTrip>& rows, const std::map<std::string, double>& replayed) {
  std::vector<RoundTrip> out;
  for (const auto& row : rows) {
    const double actual = row.realizedPnL();
    const auto found = replayed.find(row.id());
    // A trade with no replayed result falls back to its actual one, which makes the difference 0
    // and leaves it out of the list.
    const double withRules = found == replayed.end() ? actual : found->second;
    // A difference that is not a number changes nothing the trader can see.
    const double difference = withRules - actual;
    if (std::isfinite(difference) && HalfCent::away(difference)) out.push_back(row);
  }
  return out;
}

// The order of the two numbers matters: the first fills the plain slot and the second the
// inflected one, so 3 and 12 read as "on 3 of 12 trades".
std::string changedText(std::size_t changed, std::size_t rows) {
  if (changed == 0) return L10n("The replay doesn't change any of these trades");
  // Under what the rules keep: the trades the replay changes.
  return Display::inflected("on %lld of ^[%lld trade](inflect: true)", {changed, rows});
}

std::string line(const FigureMove& move, Date now, const Calendar& calendar) {
  std::string phrases;
  for (const auto& [kind, part] : move.parts()) {
    const std::string amount = Display::usd(part.usd, true);
    std::string phrase;
    switch (kind) {
      case FigureMove::Kind::fresh:
        phrase = Display::inflected("^[%lld new trade](inflect: true) %@", {part.trades, amount});
        break;
      case FigureMove::Kind::older:
        // A part of why the figure moved: the trades a longer read added.
        phrase = L10n("older history %@", {amount});
        break;
      case FigureMove::Kind::paths:
        phrase = Display::inflected("price history of ^[%lld trade](inflect: true) %@", {part.trades, amount});
        break;
      case FigureMove::Kind::rules:
        // A part of why the figure moved.
        phrase = L10n("changes to your rules %@", {amount});
        break;
    }
    // The separator goes in front of a phrase once something is already there, so a single part
    // gets no comma and the list has none at its end.
    if (!phrases.empty()) phrases += ", ";
    phrases += phrase;
  }
  // Compares calendar days, not elapsed hours: a report from 23:50 read at 00:10 shows its date,
  // though only twenty minutes have passed.
  const std::string since = calendar.startOfDay(move.since) == calendar.startOfDay(now) ? Fmt::time(move.since, calendar)
                                                                                       : Fmt::day(move.since, calendar);
  // Why what the rules keep moved: the change, the date (or, the same day, the time) of the
  // last report, then its parts.
  return L10n("%@ since %@: %@.", {Display::usd(move.total, true), since, phrases});
}

// The fetching line must stay last, because summary() picks it out by position to mute it. With no
// move and nothing pending the result is empty and the caller adds no block.
std::vector<std::string> moved(const std::optional<FigureMove>& move, std::int64_t pending, bool coversAll, Date now,
                               const Calendar& calendar) {
  std::vector<std::string> lines;
  // The move and the pending count aren't narrowed to the rows on the card, so beside a subset
  // they would explain a different figure.
  if (!coversAll) return lines;
  if (move) lines.push_back(line(*move, now, calendar));
  if (pending >= 1)
    // Under what the rules keep, while price paths are read.
    lines.push_back(Display::inflected(
        "Fetching price history for ^[%lld trade](inflect: true). This number may change.", {pending}));
  return lines;
}

// Cells come back in display order. `then` is the tally of the earlier stretch and `when` its
// title; either may be absent, and the cells differ in which of them they need.
std::array<Cell, 4> counts(const Tally& tally, const std::optional<Tally>& then, const std::optional<std::string>& when) {
  std::array<Cell, 4> cells;
  // Trades.
  cells[0].title = L10n("Trades");
  cells[0].value = std::to_string(tally.count);
  // The grey figure needs both a tally and a title, while the tooltip needs just the title and
  // shows 0 when there is no earlier tally.
  if (then && when) cells[0].sub = L10n("was %lld", {then->count});
  if (when) cells[0].help = L10n("%@: %lld", {*when, then ? then->count : std::int64_t{0}});
  // Won.
  cells[1].title = L10n("Won");
  cells[1].value = Display::pct(tally.winRate());
  if (!tally.scored.empty()) {
    const auto wins = static_cast<std::int64_t>(tally.wins.size());
    // Losses are what remains of the scored trades once the wins are taken out: 10 scored with 6
    // wins gives 4 losses. With nothing scored the tooltip stays empty.
    const auto losses = static_cast<std::int64_t>(tally.scored.size()) - wins;
    cells[1].help = Display::inflected("^[%lld win](inflect: true) · ^[%lld loss](inflect: true)", {wins, losses});
  }
  // Each trade.
  cells[2].title = L10n("Each trade");
  const auto perTrade = tally.perTrade();
  cells[2].value = Display::usd(perTrade, true);
  // The tests run in this order so that the value is read only once it is known to exist. A
  // missing, non-finite or less than half-cent average is muted, and the sign decides the rest.
  cells[2].tint = !perTrade || !std::isfinite(*perTrade) || !HalfCent::away(*perTrade) ? PaletteColor::muted
                  : *perTrade > 0                                                       ? PaletteColor::gain
                                                                                        : PaletteColor::loss;
  // Unlike the Trades cell, this one shows its earlier figure without a title; the title is needed
  // for the tooltip alone.
  if (then && then->perTrade()) {
    const std::string was = Display::usd(then->perTrade(), true);
    cells[2].sub = L10n("was %@", {was});
    if (when) cells[2].help = L10n("%@: %@", {*when, was});
  }
  // Fees.
  cells[3].title = L10n("Fees");
  cells[3].value = Display::usd(tally.fees);
  return cells;
}

std::string countsHelp(const std::optional<std::string>& when) {
  if (!when) return {};
  // earlierStretch() capitalised the title to stand at the start of a tooltip; here it falls
  // mid-sentence, so it is lowered again.
  return L10n("The grey figures are for %@.", {QString::fromStdString(*when).toLower().toStdString()});
}

std::optional<std::string> earlierStretch(const std::optional<TradeSpan>& span, const Calendar& calendar) {
  if (!span) return std::nullopt;
  QString title = QString::fromStdString(span->previousTitle(calendar));
  // Indexing the first character needs a non-empty string. Working on a QString also capitalises a
  // letter that takes more than one byte in UTF-8.
  if (!title.isEmpty()) title[0] = title[0].toUpper();
  return title.toStdString();
}

// Gives none for a null report, for one that covers no trades and for a gap that isn't finite, so
// the caller can pass the report pointer unchecked.
std::optional<EVLine> evLine(const EVReport* report) {
  if (!report || report->covered <= 0) return std::nullopt;
  const double gap = report->realized - report->ev;
  if (!std::isfinite(gap)) return std::nullopt;
  EVLine line;
  line.ev = L10n("EV %@", {Display::usd(report->ev, true)});
  // A gap of exactly zero reads as above. The words carry the direction, so the amount loses its
  // sign: 80 realized against an EV of 100 is a gap of -20, written as 20 below.
  line.above = gap >= 0;
  line.gap = line.above ? L10n("%@ above EV", {Display::usd(std::abs(gap))})
                        : L10n("%@ below EV", {Display::usd(std::abs(gap))});
  line.sigma = "· " + sigma(*report);
  // Coverage is mentioned just when the report leaves trades out; 12 covered of 12 adds nothing to
  // the line.
  if (report->covered < report->of)
    line.coverage = Display::inflected("%lld of ^[%lld trade](inflect: true)", {report->covered, report->of});
  return line;
}

// `rules` is the number of rules in the book, not the number switched on. summary() asks for this
// when none of the book's rules is in the replay.
std::string noRuleMessage(std::size_t rules) {
  if (rules == 0) return L10n("No rules found in these trades.");
  return Display::inflected(
      "None of the ^[%lld rule](inflect: true) from your data ^[are](agreeWithArgument: 1) in the replay. Set a rule to Test to see its result.",
      {rules});
}

NoRule noRule(const std::vector<Examined>& examined) {
  NoRule state;
  // A nearest record takes precedence over the count of checks without a cost, and it also sets
  // the flag that makes summary() offer the Add Wallet button.
  if (const auto nearest = Examined::nearest(examined)) {
    state.text = nearest->line();
    state.addWallet = true;
    return state;
  }
  // Records with another kind of result are passed over, so this can be lower than the number of
  // checks examined.
  std::int64_t clean = 0;
  for (const auto& record : examined)
    if (std::holds_alternative<Examined::NoCost>(record.result)) ++clean;
  state.text = Display::inflected("^[%lld check](inflect: true) found no cost. Good result.", {clean});
  return state;
}

// At 336 available, a range with a chip of 100 needs 190 + 14 + 100 = 304 and keeps the wide bar.
// A chip of 150 needs 354, so the narrow bar is tried: 150 + 14 + 150 = 314 fits. A chip of 180
// still needs 344 and is stacked. Without a range the bar and the gap count as 0, and the chip is
// measured alone.
RangeFit fitRange(double available, bool range, std::optional<double> chip) {
  const auto width = [&](double bar) {
    double total = range ? bar : 0;
    if (chip) total += (range ? 14 : 0) + *chip;
    return total;
  };
  for (const double bar : {190.0, 150.0})
    if (width(bar) <= available) return {bar, false};
  // Stacked, the bar no longer shares its row with the chip, so it goes back to the wide size.
  return {190, true};
}

std::string rangeHelp(const Estimate& estimate) {
  if (const auto known = estimate.knownSentence()) return Display::prose(*known);
  // The 1,000 is part of the wording and isn't read from the estimate, so a change to the number
  // of draws has to be made here as well.
  return L10n("Vornacle randomly samples your trading days 1,000 times and replays each sample.");
}

}  // namespace HeroFigures

// ReplayHero

namespace {

// Installs the layout on `owner`, which must not have one yet, and clears the margins the style
// would otherwise add.
QVBoxLayout* column(QWidget* owner, int spacing) {
  auto* layout = new QVBoxLayout(owner);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  return layout;
}

/// Pads a child by `top` points above and `bottom` below; a child that wraps its text
/// takes the full width (an aligned child would not get its height for that width).
QWidget* padded(QWidget* child, int top, int bottom = 0, bool fill = false) {
  // The holder starts without a parent and takes over the child. The caller must add it to a
  // layout, which in turn gives the holder its owner.
  auto* holder = new QWidget;
  auto* layout = new QVBoxLayout(holder);
  layout->setContentsMargins(0, top, 0, bottom);
  if (fill) {
    layout->addWidget(child);
  } else {
    layout->addWidget(child, 0, Qt::AlignLeft);
  }
  return holder;
}

/// A plain, clickable row of coloured texts.
BareButton* linkRow(const std::vector<std::pair<QWidget*, int>>& parts, int spacing) {
  // Each pair is a widget and its stretch factor; with 0 a part gets no extra share of the row's
  // spare width.
  auto* content = new QWidget;
  auto* row = new QHBoxLayout(content);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(spacing);
  for (const auto& [part, stretch] : parts) row->addWidget(part, stretch);
  auto* button = new BareButton(content);
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

ThemedLabel* text(const std::string& value, double size, QFont::Weight weight, PaletteColor tint) {
  return new ThemedLabel(QString::fromStdString(value), size, weight, tint);
}

}  // namespace

// The models are kept by reference and must outlive the widget; the two lists of trades are taken
// over by value. A new selection of trades therefore needs a new ReplayHero, since nothing here
// replaces them later.
ReplayHero::ReplayHero(const Published& published, Workspace& workspace, ReviewModel& reviewModel,
                       RulesModel& rulesModel, WalletsModel& walletsModel, std::vector<RoundTrip> rows,
                       std::optional<std::vector<RoundTrip>> before, QWidget* parent)
    : QWidget(parent),
      published_(published),
      workspace_(workspace),
      reviewModel_(reviewModel),
      rulesModel_(rulesModel),
      walletsModel_(walletsModel),
      rows_(std::move(rows)),
      before_(std::move(before)) {
  auto* outer = column(this, 0);
  auto* card = new Card(16, 0);
  outer->addWidget(card);
  body_ = new QWidget;
  card->body()->addWidget(body_);
  setAccessibleName(QString::fromStdString(L10n("The replay")));
  // There is no laid-out width yet, so the first build assumes 1000. If the real width falls on
  // the other side of the breakpoint, resizeEvent() corrects the arrangement.
  sideBySide_ = 1000 >= zoomed(kBreakpoint);
  rebuild();
  const auto again = [this] { rebuild(); };
  // The callback captures `this`, so the subscriptions are held in a member and share the widget's
  // lifetime.
  watches_.push_back(published_.review.subscribe(again));
  watches_.push_back(published_.book.subscribe(again));
  watches_.push_back(rulesModel_.ruleChoices.subscribe(again));
  watches_.push_back(rulesModel_.adopted.subscribe(again));
}

// Rebuilds when the width crosses the breakpoint, not at each step of a drag, which would recreate
// the widgets and close an open popover over and over.
void ReplayHero::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const bool side = event->size().width() >= zoomed(kBreakpoint);
  if (side != sideBySide_) {
    sideBySide_ = side;
    rebuild();
  }
}

// Popovers close first: they are placed against widgets about to be removed and show figures from
// the previous state.
void ReplayHero::rebuild() {
  if (splitPopover_) splitPopover_->close();
  if (morePopover_) morePopover_->close();
  // Qt won't install a second layout on a widget that has one, so the old layout must be gone
  // before the new one is made below.
  if (auto* old = body_->layout()) {
    while (auto* item = old->takeAt(0)) {
      if (auto* widget = item->widget()) {
        // Hidden at once: it stays a child until the event loop deletes it.
        widget->hide();
        // Deferred deletion keeps a widget alive until control is back in the event loop, which
        // matters if one of its own signals led to this rebuild.
        widget->deleteLater();
      }
      // takeAt() hands the item to the caller. Deleting it frees the layout entry, not the widget
      // it held.
      delete item;
    }
    delete old;
  }
  // These pointed into the tree just taken down. Left null when there is no book, review or
  // headline, they make openSplit() and openMore() return early.
  headline_ = nullptr;
  headlineLabel_ = nullptr;
  more_ = nullptr;
  // summary() records some figures only under certain conditions, so the earlier ones are dropped
  // here; otherwise a kept amount could outlast the last active rule.
  Figures::forget(this);

  const auto book = *published_.book;
  const auto review = *published_.review;
  auto* card = new QVBoxLayout(body_);
  card->setContentsMargins(22, 20, 22, 14);
  card->setSpacing(0);
  // Leaves an empty card until both exist; the subscriptions run this again when either changes.
  // summary() and countRow() dereference the book without checking and depend on this return.
  if (!book || !review) return;

  const auto on = rulesModel_.rulesOn();
  const Tally tally(rows_, *book);
  // The total result of these rows under the active rules, not the amount kept; summary()
  // subtracts the actual result from it.
  const double ruled = resultWithRules(*book, rows_, on);
  // Follows the book's order and drops active ids the book has no rule for, so it can be shorter
  // than `on`.
  std::vector<RuleBook::Rule> inReplay;
  for (const auto& rule : book->rules)
    if (on.contains(rule.id())) inReplay.push_back(rule);

  auto* top = new QWidget;
  // Both branches are cast because the conditional operator finds no common type for two sibling
  // layout pointers.
  QBoxLayout* arrangement = sideBySide_ ? static_cast<QBoxLayout*>(new QHBoxLayout(top))
                                        : static_cast<QBoxLayout*>(new QVBoxLayout(top));
  arrangement->setContentsMargins(0, 0, 0, 0);
  arrangement->setSpacing(sideBySide_ ? 32 : 22);
  auto* summaryColumn = summary(tally, ruled, inReplay);
  if (sideBySide_) {
    // summary() uses the same 336, and the 480 of the other arrangement, to decide what fits
    // beside the range. Change them together.
    summaryColumn->setFixedWidth(static_cast<int>(zoomed(336)));
    arrangement->addWidget(summaryColumn, 0, Qt::AlignTop | Qt::AlignLeft);
  } else {
    // At the leading edge, up to 480 points wide. Held in a row rather than aligned: an
    // aligned column would be given the height its texts wrap to at the card's whole width.
    summaryColumn->setMaximumWidth(static_cast<int>(zoomed(480)));
    auto* lead = new QHBoxLayout;
    lead->setContentsMargins(0, 0, 0, 0);
    lead->setSpacing(0);
    lead->addWidget(summaryColumn, 1);
    lead->addStretch(0);
    arrangement->addLayout(lead);
  }
  // The chart is told how many rows the card covers, so it can state its own number of trades when
  // the book holds a different one.
  auto* chart = new ReplayChart(published_, rulesModel_, static_cast<std::int64_t>(rows_.size()), 230);
  arrangement->addWidget(chart, 1, Qt::AlignTop);
  card->addWidget(top);

  card->addSpacing(16);
  card->addWidget(new HairlineRule);
  card->addSpacing(14);
  card->addWidget(countRow(tally));
  // Rebuilt while shown (a pane opened beside the page narrows the card past its breakpoint),
  // the new parts would only be shown on a later turn of the event loop, and a picture taken
  // at once would draw an empty card: they are shown now.
  for (int i = 0; i < card->count(); ++i)
    if (QWidget* part = card->itemAt(i)->widget()) part->show();
}

// Needs a published book and review. `ruled` must be computed from the same rows as `tally`, since
// their difference is the headline. An empty `inReplay` replaces the headline, bar and range with
// a message.
QWidget* ReplayHero::summary(const Tally& tally, double ruled, const std::vector<RuleBook::Rule>& inReplay) {
  const auto book = *published_.book;
  const auto review = *published_.review;
  auto* summaryColumn = new QWidget;
  auto* stack = column(summaryColumn, 0);

  // Heading.
  auto* heading = new QHBoxLayout;
  heading->setSpacing(4);
  heading->addWidget(text(L10n("Your rules keep"), 13, QFont::DemiBold, PaletteColor::accentInk));
  heading->addWidget(new AboutButton(QString::fromStdString(
      L10n("Replay result minus your result: what these trades make under the rules vs. how you actually traded. "
           "This is an estimate."))));
  heading->addStretch(1);
  stack->addLayout(heading);

  // These figures are recorded under keys without a selection, so a card that shows a subset must
  // not record its own numbers there.
  const bool all = HeroFigures::coversAll(rows_.size(), book->closed.size());
  if (all) {
    Figures::count(this, Figures::Key::closedTrades(), static_cast<long long>(rows_.size()));
    Figures::usd(this, Figures::Key::closedResult(), tally.pnl);
  }
  if (!inReplay.empty()) {
    // The kept amount is a difference, not a profit: a result of -120 that becomes -45 under the
    // rules keeps +75 and is drawn in the accent colour although both totals are losses.
    const double kept = ruled - tally.pnl;
    if (all) {
      Figures::usd(this, Figures::Key::rulesKeep(), kept);
      Figures::count(this, Figures::Key::rulesOn(), static_cast<long long>(inReplay.size()));
    }
    const std::string amount = Display::usd(kept, true);
    headlineLabel_ = text(amount, 46, QFont::DemiBold, HeroFigures::keptColor(kept));
    QFont font = headlineLabel_->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, -1.2);
    headlineLabel_->setFont(font);
    auto* button = new BareButton(headlineLabel_);
    button->setCursor(Qt::PointingHandCursor);
    button->setToolTip(QString::fromStdString(L10n("Show what each rule keeps")));
    button->setAccessibleName(QString::fromStdString(L10n("Your rules keep %@", {amount})));
    button->setAccessibleDescription(QString::fromStdString(L10n("Shows what each rule keeps")));
    connect(button, &QAbstractButton::clicked, this, &ReplayHero::openSplit);
    headline_ = button;
    stack->addWidget(padded(button, 2));

    // The trades the replay changes.
    const auto changed = HeroFigures::changed(rows_, book->withRules(rulesModel_.rulesOn()));
    const std::string changedText = HeroFigures::changedText(changed.size(), rows_.size());
    if (!changed.empty()) {
      auto* label = text(changedText, 12, QFont::Normal, PaletteColor::muted);
      auto* chevron = text(symbolGlyph("chevron.forward").value_or(QStringLiteral(">")).toStdString(), 9,
                           QFont::DemiBold, PaletteColor::muted);
      auto* button = linkRow({{label, 0}, {chevron, 0}}, 3);
      button->setAccessibleName(qtext(changedText));
      button->setToolTip(QString::fromStdString(L10n("Show trades affected by active replay rules")));
      // The rules are read at the moment of the click, while the book is the captured one from
      // which the changed trades were counted.
      connect(button, &QAbstractButton::clicked, this,
              [this, book] { workspace_.apply(TradeFocus::replaying(rulesModel_.rulesOn(), *book)); });
      stack->addWidget(padded(button, 4));
    } else {
      stack->addWidget(padded(text(changedText, 12, QFont::Normal, PaletteColor::muted), 4));
    }

    // Why the figure moved.
    const auto lines = HeroFigures::moved(reviewModel_.figureMove(), review->pathsPending,
                                          HeroFigures::coversAll(rows_.size(), book->closed.size()), published_.now(),
                                          published_.calendar());
    if (!lines.empty()) {
      auto* moved = new QWidget;
      auto* movedStack = column(moved, 2);
      for (std::size_t i = 0; i < lines.size(); ++i) {
        const bool fetching = i + 1 == lines.size() && review->pathsPending >= 1;
        auto* label = text(lines[i], 12, QFont::Normal, fetching ? PaletteColor::muted : PaletteColor::body);
        label->setWordWrap(true);
        movedStack->addWidget(label);
      }
      stack->addWidget(padded(moved, 6, 0, true));
    }

    // As traded against with the rules.
    auto* bar = new GapBar(tally.pnl, ruled,
                           GapBar::Labels{L10n("As you traded"),
                                          Display::inflected("With your ^[%lld rule](inflect: true)", {inReplay.size()})},
                           true);
    auto* barHolder = new QWidget;
    auto* barLayout = column(barHolder, 0);
    barLayout->setContentsMargins(0, 22, 0, 0);
    barLayout->addWidget(bar);
    stack->addWidget(barHolder);

    // The likely range with the held-out chip: beside it with the wide bar, then with the
    // narrow one, else stacked, whichever fits the column first.
    std::optional<Estimate> estimate;
    // The estimate is asked of the whole book and takes no rows, so next to a subset it would give
    // a range for other trades than the headline's.
    if (HeroFigures::coversAll(rows_.size(), book->closed.size())) {
      const Date now = published_.now();
      estimate = book->estimate(rulesModel_.rulesOn(), published_.calendar(), now);
    }
    // Created without a parent because its look and size are needed before it is known where, or
    // whether, it is placed.
    auto* chip = new HeldOutChip(*book, rulesModel_.rulesOn());
    // The 44 is the left and right margin of 22 that rebuild() sets on the card: a widget 400 wide
    // leaves 356. The lower bound keeps a very narrow widget from giving a negative width.
    const double available =
        sideBySide_ ? zoomed(336) : std::min(zoomed(480), std::max(0.0, static_cast<double>(width()) - 44));
    const auto fit = HeroFigures::fitRange(available, estimate.has_value(),
                                           chip->look() ? std::optional<double>(chip->sizeHint().width()) : std::nullopt);
    auto* rangeBlock = new QWidget;
    QBoxLayout* rangeLayout = fit.stacked ? static_cast<QBoxLayout*>(new QVBoxLayout(rangeBlock))
                                          : static_cast<QBoxLayout*>(new QHBoxLayout(rangeBlock));
    rangeLayout->setContentsMargins(0, 18, 0, 0);
    rangeLayout->setSpacing(fit.stacked ? 10 : 14);
    if (estimate) {
      auto* label = new QWidget;
      auto* labelStack = column(label, 5);
      labelStack->addWidget(text(L10n("Likely range"), 11, QFont::Normal, PaletteColor::muted));
      auto* bar = new RangeBar(estimate->value, estimate->low, estimate->high, "");
      bar->setFixedWidth(static_cast<int>(fit.bar));
      labelStack->addWidget(bar);
      auto* draws = new RangeDraws(*estimate, false, label);
      draws->setToolTip(plainToolTip(HeroFigures::rangeHelp(*estimate)));
      rangeLayout->addWidget(draws, 0, fit.stacked ? Qt::AlignLeft : Qt::AlignBottom);
    }
    if (chip->look()) {
      // Side by side, both parts are aligned at the bottom, and the 18 points under the chip raise
      // it from that edge. Stacked, it needs no such lift.
      rangeLayout->addWidget(fit.stacked ? chip : padded(chip, 0, 18), 0, fit.stacked ? Qt::AlignLeft : Qt::AlignBottom);
    } else {
      // A chip with nothing to say never enters a layout, so no parent would delete it.
      delete chip;
    }
    if (!fit.stacked) rangeLayout->addStretch(1);
    stack->addWidget(rangeBlock);
  } else {
    auto* message = text(HeroFigures::noRuleMessage(book->rules.size()), 13, QFont::Normal, PaletteColor::body);
    message->setWordWrap(true);
    stack->addWidget(padded(message, 6, 0, true));
    // Rules that exist but are off lead to the rules page. With no rules at all, the examined
    // checks are shown if there are some; failing that, the message stands alone.
    if (!book->rules.empty()) {
      auto* show = new AppButton(QString::fromStdString(L10n("Show Rules")), ButtonKind::edged,
                                 shifted(ControlSize::small, zoomStep()));
      connect(show, &QAbstractButton::clicked, this, [this] { workspace_.go(Workspace::Page::rules()); });
      stack->addWidget(padded(show, 10));
    } else if (review->examined && !review->examined->empty()) {
      const auto state = HeroFigures::noRule(*review->examined);
      auto* block = new QWidget;
      auto* blockStack = column(block, 8);
      auto* sentence = text(state.text, 12.5, QFont::Normal, PaletteColor::muted);
      sentence->setWordWrap(true);
      blockStack->addWidget(sentence);
      auto* buttons = new QHBoxLayout;
      buttons->setSpacing(8);
      if (state.addWallet) {
        auto* add = new AppButton(QString::fromStdString(L10n("Add Wallet…")), ButtonKind::edged,
                                  shifted(ControlSize::small, zoomStep()));
        // Sets a flag on the wallets model; nothing is opened from here.
        connect(add, &QAbstractButton::clicked, this, [this] { walletsModel_.addingWallet.set(true); });
        buttons->addWidget(add);
      }
      auto* checked = new AppButton(QString::fromStdString(L10n("Show What the Report Checked")), ButtonKind::quiet,
                                    shifted(ControlSize::small, zoomStep()));
      connect(checked, &QAbstractButton::clicked, this,
              [this] { workspace_.page.set(Workspace::Page::chart(BandTab{BandTab::Case::habits})); });
      buttons->addWidget(checked);
      buttons->addStretch(1);
      blockStack->addLayout(buttons);
      stack->addWidget(padded(block, 10, 0, true));
    }
  }

  // The line on expected value.
  if (const auto ev = HeroFigures::evLine(review->ev.get())) {
    // This row follows both branches above, so it appears with or without an active rule.
    auto* evRow = new QHBoxLayout;
    evRow->setSpacing(4);
    std::vector<std::pair<QWidget*, int>> parts{
        {text(ev->ev, 13, QFont::DemiBold, PaletteColor::ink), 0},
        {text("·", 13, QFont::Normal, PaletteColor::muted), 0},
        {text(ev->gap, 13, QFont::Normal, ev->above ? PaletteColor::ink : PaletteColor::lossInk), 0},
        {text(ev->sigma, 13, QFont::Normal, PaletteColor::muted), 0}};
    if (ev->coverage) {
      parts.push_back({text("·", 13, QFont::Normal, PaletteColor::muted), 0});
      parts.push_back({text(*ev->coverage, 13, QFont::Normal, PaletteColor::muted), 0});
    }
    parts.push_back({text(symbolGlyph("chevron.forward").value_or(QStringLiteral(">")).toStdString(), 10,
                          QFont::DemiBold, PaletteColor::body),
                     0});
    auto* button = linkRow(parts, 6);
    button->setToolTip(QString::fromStdString(L10n("Show your results vs. EV")));
    connect(button, &QAbstractButton::clicked, this, [this] { workspace_.show(BandTab::of(Lens::ev)); });
    evRow->addWidget(button);
    // Kept outside the parts of the link, so that asking what EV means doesn't also open the EV
    // view.
    evRow->addWidget(new AboutButton(QString::fromStdString(
        L10n("EV is what comparable tokens returned (same network, token age, entry time, and hold duration, net of "
             "your fees). Your PnL minus EV reflects your token selection, timing, and luck. σ shows the spread of "
             "1,000 random buyers across those same tokens around EV."))));
    evRow->addStretch(1);
    auto* evHolder = new QWidget;
    evRow->setContentsMargins(0, 16, 0, 0);
    evHolder->setLayout(evRow);
    stack->addWidget(evHolder);
  }
  stack->addStretch(1);
  return summaryColumn;
}

QWidget* ReplayHero::countRow(const Tally& tally) {
  const auto book = *published_.book;
  const auto span = workspace_.span();
  const auto when = HeroFigures::earlierStretch(span, published_.calendar());
  std::optional<Tally> then;
  // Both tallies use the same current book. An absent list means no comparison, whereas an empty
  // one still produces an earlier tally.
  if (before_) then = Tally(*before_, *book);
  const auto cells = HeroFigures::counts(tally, then, when);

  auto* row = new QWidget;
  row->setToolTip(QString::fromStdString(HeroFigures::countsHelp(when)));
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(20);
  for (const auto& cell : cells) {
    auto* view = new QWidget;
    // The cells keep the width they have at the usual size as the text grows, beyond which
    // their figures decide: at the largest size four zoomed widths left "More Figures" no room.
    view->setMinimumWidth(static_cast<int>(std::min(zoomed(90), 90.0)));
    auto* stack = column(view, 1);
    stack->addWidget(text(cell.title, 11.5, QFont::Normal, PaletteColor::muted));
    stack->addWidget(text(cell.value, 17, QFont::DemiBold, cell.tint));
    if (cell.sub) stack->addWidget(text(*cell.sub, 11, QFont::Normal, PaletteColor::muted));
    stack->addStretch(1);
    if (!cell.help.empty()) view->setToolTip(QString::fromStdString(cell.help));
    // Joins the parts into one phrase for assistive technology, such as "Trades 12, was 9".
    view->setAccessibleName(QString::fromStdString(cell.title + " " + cell.value + (cell.sub ? ", " + *cell.sub : "")));
    line->addWidget(view, 0, Qt::AlignTop);
  }
  line->addStretch(1);
  auto* more = new AppButton(QString::fromStdString(L10n("More Figures")), ButtonKind::quiet,
                             shifted(ControlSize::small, zoomStep()));
  more->setToolTip(QString::fromStdString(L10n("Show more stats across all your trades")));
  connect(more, &QAbstractButton::clicked, this, &ReplayHero::openMore);
  more_ = more;
  line->addWidget(more, 0, Qt::AlignTop);
  return row;
}

// Takes over `content` through the layout. A popup window closes on a click outside it, and the
// attribute set here then deletes the frame together with its content.
QFrame* ReplayHero::popover(QWidget* anchor, QWidget* content) {
  auto* frame = new QFrame(this, Qt::Popup);
  frame->setAttribute(Qt::WA_DeleteOnClose);
  frame->setAutoFillBackground(true);
  frame->setFrameShape(QFrame::Box);
  QPalette colours = frame->palette();
  colours.setColor(QPalette::Window, Theme::color(PaletteColor::surface));
  colours.setColor(QPalette::WindowText, Theme::color(PaletteColor::hairline));
  frame->setPalette(colours);
  auto* box = new QVBoxLayout(frame);
  box->setContentsMargins(0, 0, 0, 0);
  box->addWidget(content);
  // The frame needs its final size now, because the position below is worked out from its width
  // and height.
  frame->adjustSize();
  // Above the anchor (the arrow on the popover's bottom edge), kept on the screen.
  QPoint at = anchor->mapToGlobal(QPoint(anchor->width() / 2 - frame->width() / 2, -frame->height()));
  if (const QScreen* screen = this->screen()) {
    const QRect room = screen->availableGeometry();
    // std::clamp needs a lower bound no greater than the upper. For a frame wider than the screen
    // the inner maximum makes both bounds the left edge, so the frame starts there.
    at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() - frame->width())));
    // Without enough room above, the frame moves below the anchor: on a screen starting at 0, an
    // anchor at 100 and a frame 300 high would give -200.
    if (at.y() < room.top()) at.setY(anchor->mapToGlobal(QPoint(0, anchor->height())).y());
  }
  frame->move(at);
  frame->show();
  return frame;
}

// Does nothing while a split is open or when there is no headline. A headline also implies that
// the last rebuild had a book, which is dereferenced here.
void ReplayHero::openSplit() {
  if (splitPopover_ || !headline_) return;
  // The callback reads the member when it runs, as the frame doesn't exist until popover() returns
  // below.
  auto* split = new KeepsSplit(published_, workspace_, rulesModel_, *published_.book, rows_, [this] {
    if (splitPopover_) splitPopover_->close();
  });
  splitPopover_ = popover(headline_, split);
}

void ReplayHero::openMore() {
  if (morePopover_ || !more_) return;
  const auto review = *published_.review;
  if (!review) return;
  auto* content = new QWidget;
  auto* stack = new QVBoxLayout(content);
  stack->setContentsMargins(20, 20, 20, 20);
  stack->setSpacing(14);
  content->setFixedWidth(static_cast<int>(zoomed(480)));
  stack->addWidget(text(L10n("All your trades"), 14, QFont::DemiBold, PaletteColor::ink));
  // These figures come from the whole review and not from the card's rows, in line with the
  // heading. Missing benchmarks are passed on as an empty list.
  stack->addWidget(new MoreFigures(review->stats, review->benchmarks ? *review->benchmarks : std::vector<CoinBenchmark>{}));
  morePopover_ = popover(more_, content);
}

}  // namespace qx::app
