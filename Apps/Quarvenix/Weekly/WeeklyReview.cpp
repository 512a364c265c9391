/*
 * Shows a dialog that leads through one week's summary in steps: untagged trades, rule results,
 * rule changes, the next rule and a closing page. The constructor picks the steps that have
 * something to show, and that list then stays fixed. rebuild() replaces the whole body with the
 * current step, both on a step change and when the watched notes, book, adopted rules or review
 * change. advance() moves one step on and stores the week as reviewed on reaching the last. The
 * presenter opens one dialog at a time for the week the model names, and clears that week when the
 * dialog finishes.
 */
#include "Weekly/WeeklyReview.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <limits>

#include "Coaching/Weekly.h"
#include "Foundation/Fmt.h"
#include "Foundation/L10n.h"
#include "Model/Notes/NotesModel.h"
#include "Model/Published.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Week/WeekModel.h"
#include "Model/Workspace.h"
#include "RulesPage/ChangeMarks.h"
#include "Theme/Components.h"
#include "Theme/Display.h"
#include "Theme/PlainLabel.h"
#include "Theme/RenderMode.h"
#include "Theme/Tabs.h"
#include "Theme/TextZoom.h"
#include "Theme/Theme.h"
#include "Theme/TrustMeter.h"
#include "Trades/TradeFilter.h"
#include "Trades/TradeFocus.h"
#include "Trades/TripNotes.h"

namespace qx::app {

namespace {

/// Rows of the tagging step; the rest is behind a link to the trades list.
constexpr std::size_t kTagRows = 8;
/// Rule changes the changes step looks at.
constexpr std::size_t kChanges = 6;
/// Tags offered as chips.
constexpr std::size_t kChipTags = 4;

// A symbol without a glyph gives an empty label rather than a failure. The accessible name is
// cleared because the words beside the glyph carry the meaning.
ThemedLabel* symbolLabel(const std::string& symbol, double size, PaletteColor tint, QWidget* parent) {
  auto* label = new ThemedLabel(symbolGlyph(symbol).value_or(QString()), size, QFont::Normal, tint, parent);
  label->setAccessibleName({});
  return label;
}

ThemedLabel* digits(const std::string& text, double size, QFont::Weight weight, PaletteColor tint, QWidget* parent) {
  // The theme's font draws every digit the same width, so figures line up as they change.
  return plainLabel(text, size, weight, tint, parent);
}

/// The colour of a signed amount: a loss only below −0.005, a gain only above 0.005.
PaletteColor amountTint(double amount) {
  // The test is negated so that NaN, which fails any comparison, also ends up muted. An amount of
  // 0.004 is muted, −0.01 is a loss.
  if (!(std::abs(amount) >= 0.005)) return PaletteColor::muted;
  if (amount > 0) return PaletteColor::gain;
  if (amount < 0) return PaletteColor::loss;
  return PaletteColor::muted;
}

// Takes breaks, not follows, and subtracts: 10 trades with 3 breaks read as "7 of 10 trades
// followed it".
std::string followedCount(std::int64_t trades, std::int64_t breaks) {
  // Trades that followed a rule, of all its trades
  return Display::inflected("%lld of ^[%lld trade](inflect: true) followed it", {trades - breaks, trades});
}

}  // namespace

WeeklyReview::WeeklyReview(const Published& published, Workspace& workspace, RulesModel& rulesModel,
                           NotesModel& notesModel, WeekModel& weekModel, WeekSummary week, int at, QWidget* parent)
    : QDialog(parent),
      published_(published),
      workspace_(workspace),
      rulesModel_(rulesModel),
      notesModel_(notesModel),
      weekModel_(weekModel),
      week_(std::move(week)) {
  setObjectName("weeklyReview");
  setWindowTitle(qtext(L10n("Weekly Review")));
  setFixedWidth(static_cast<int>(zoomed(540)));

  // False as well when no review is published yet; the first test keeps the null pointer from
  // being read.
  const bool firstLook = *published_.review && (*published_.review)->firstLook;
  // The order of these pushes is the order of the steps. A step with nothing to show is left out
  // here, and a first look skips tagging altogether.
  if (!firstLook && !untagged(published_, notesModel_, week_).empty()) steps_.push_back(Step::tags);
  if (!week_.rules.empty()) steps_.push_back(Step::rules);
  if (const auto changes = rulesModel_.ruleChanges(); changes && !changes->changes.empty())
    steps_.push_back(Step::changes);
  if (rulesModel_.nextRule()) steps_.push_back(Step::next);
  // The closing step is added unconditionally, so the list is never empty and the upper bound of
  // the clamp below is at least 0.
  steps_.push_back(Step::done);
  at_ = std::clamp(at, 0, static_cast<int>(steps_.size()) - 1);

  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 0);
  // The dialog takes its size from the body, so it grows and shrinks as steps of different height
  // replace each other.
  layout_->setSizeConstraint(QLayout::SetFixedSize);
  bounce_ = new QVariantAnimation(this);
  bounce_->setDuration(450);
  bounce_->setStartValue(0.0);
  bounce_->setEndValue(1.0);
  // seal_ is null until doneStep() makes one, and rebuild() clears it before replacing it, so a
  // tick has to check. The size goes from 15 to 18 at t = 0.5 and back to 15.
  connect(bounce_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    if (!seal_) return;
    // Up and back down once: the seal grows by a fifth at the middle of the bounce.
    const double t = value.toDouble();
    seal_->setFontSize(15 * (1 + 0.2 * std::sin(t * 3.14159265358979)));
  });

  // What the steps read at every draw follows the model.
  watches_.push_back(notesModel_.notes.subscribe([this] { rebuild(); }));
  watches_.push_back(published_.book.subscribe([this] { rebuild(); }));
  watches_.push_back(rulesModel_.adopted.subscribe([this] { rebuild(); }));
  watches_.push_back(published_.review.subscribe([this] { rebuild(); }));
  // A repaint is enough for the dialog's own background, since paintEvent() asks the theme for the
  // surface colour at each draw.
  connect(&Theme::shared(), &Theme::changed, this, [this] { update(); });
  // This first build happens before the dialog is shown. appeared_ is still false, so a closing
  // page built here keeps its marks hidden until appear() builds it again.
  rebuild();
}

WeeklyReview::~WeeklyReview() = default;

// Collects the week's trades that have no note, or a note without tags, latest close first.
// Without a published review the list is empty. The constructor uses it to decide on the tagging
// step and appear() to fill it.
std::vector<RoundTrip> WeeklyReview::untagged(const Published& published, const NotesModel& notesModel,
                                              const WeekSummary& week) {
  if (!*published.review) return {};
  std::vector<RoundTrip> list;
  for (RoundTrip& trip : Weekly::trades((*published.review)->trips, week.start, week.weeks, Calendar::current())) {
    const auto note = notesModel.notes->find(trip.id());
    if (note == notesModel.notes->end() || note->second.tags.empty()) list.push_back(std::move(trip));
  }
  // A trade without a closing date counts as the lowest possible date and so sorts last. The
  // stable sort keeps the incoming order among trades closed at the same moment.
  std::stable_sort(list.begin(), list.end(), [](const RoundTrip& a, const RoundTrip& b) {
    const Date lowest = std::numeric_limits<Date>::lowest();
    return a.closedAt.value_or(lowest) > b.closedAt.value_or(lowest);
  });
  return list;
}

// Takes the first four tags in the order tagsInUse() gives them. With fewer in use the list is
// just shorter; the four default words appear only when no tag is in use at all.
std::vector<std::string> WeeklyReview::chipTags(const NotesModel& notesModel) {
  std::vector<std::string> tags;
  for (const TagUse& use : tagsInUse(*notesModel.notes)) {
    if (tags.size() == kChipTags) break;
    tags.push_back(use.tag);
  }
  if (tags.empty()) return {L10n("Prepared"), L10n("FOMO"), L10n("News"), L10n("Revenge")};
  return tags;
}

// With 2 breaks in 10 judged trades, and 3 in 12 before, a single week reads "Not followed: 2 of
// 10 trades. The week before: 3 of 12 trades." A summary of 3 weeks words the second part as
// "Prior 3 weeks: …".
std::string WeeklyReview::resultText(const WeekSummary& week) {
  std::string text = Display::inflected("Not followed: %lld of ^[%lld trade](inflect: true).", {week.broke, week.judged});
  // An earlier period without judged trades is left out, which avoids a sentence about 0 of 0.
  if (week.before && week.before->judged > 0) {
    const auto& before = *week.before;
    text += " ";
    text += week.weeks < 2
                ? Display::inflected("The week before: %lld of ^[%lld trade](inflect: true).", {before.broke, before.judged})
                : Display::inflected("Prior ^[%lld week](inflect: true): %lld of ^[%lld trade](inflect: true).",
                                     {week.weeks, before.broke, before.judged});
  }
  return text;
}

// An index outside the list reads as the closing step, so callers can switch on the result without
// checking bounds.
WeeklyReview::Step WeeklyReview::shown() const {
  return at_ >= 0 && static_cast<std::size_t>(at_) < steps_.size() ? steps_[static_cast<std::size_t>(at_)] : Step::done;
}

// The closing step is not counted: with four steps and at_ at 1 the line is "Step 2 of 3". There
// is no line on the closing step, or when it is the only one.
std::optional<std::string> WeeklyReview::stepLine() const {
  if (steps_.size() < 2 || shown() == Step::done) return std::nullopt;
  return L10n("Step %lld of %lld", {at_ + 1, static_cast<long long>(steps_.size()) - 1});
}

// Does nothing on the last step, so at_ stays a valid index however often this is called.
void WeeklyReview::advance() {
  if (static_cast<std::size_t>(at_) + 1 >= steps_.size()) return;
  ++at_;
  // Reaching the closing step is what marks the week as reviewed. Leaving the dialog from an
  // earlier step stores nothing.
  if (static_cast<std::size_t>(at_) == steps_.size() - 1) recordWeek();
  rebuild();
}

// The stored value is the last Monday the summary covers, so a summary of several weeks marks its
// latest week.
void WeeklyReview::recordWeek() { weekModel_.weekReviewed = week_.lastMonday(Calendar::current()); }

void WeeklyReview::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  appear();
}

void WeeklyReview::appear() {
  // A window can get several show events; the work below must run once, or the tagging list would
  // be taken again.
  if (appeared_) return;
  appeared_ = true;
  // The list is frozen at first showing. untagged() drops a trade as soon as it has a tag, so a
  // live list would make rows vanish under the pointer; with the frozen one a tagged row stays and
  // shows its tags.
  if (!tagging_) tagging_ = untagged(published_, notesModel_, week_);
  // With the closing step alone, advance() never moves, so the week has to be recorded here.
  if (steps_.size() == 1) recordWeek();
  // Built again now that tagging_ and appeared_ are set; on a closing step this is the build that
  // reveals the marks.
  rebuild();
}

void WeeklyReview::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // Return and Enter press whichever main button the current step has, and the event stops here.
    // Other keys, Escape included, keep QDialog's handling.
    AppButton* primary = shown() == Step::done ? done_ : next_;
    if (primary) primary->click();
    return;
  }
  QDialog::keyPressEvent(event);
}

void WeeklyReview::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.fillRect(rect(), Theme::color(PaletteColor::surface));
  QDialog::paintEvent(event);
}

// Counts by the same test doneStep() uses to skip rules, so the number matches the mark rows it
// draws when there are judged trades.
std::size_t WeeklyReview::rulesWithTrades() const {
  return static_cast<std::size_t>(
      std::count_if(week_.rules.begin(), week_.rules.end(), [](const WeekSummary::RuleWeek& r) { return r.trades > 0; }));
}

// revealMarks() compares this before and after it sets marks_ and bounces the seal on a change
// from false to true. With 3 rules that had trades it turns true when marks_ goes from 0 to 3.
// With none it is true from the start if breaks fell, so there is no change and no bounce.
bool WeeklyReview::sealTrigger() const {
  return week_.fewerBreaks() && static_cast<std::size_t>(marks_) >= rulesWithTrades() && !reduceMotion_;
}

void WeeklyReview::rebuild() {
  // rebuild() often runs inside the click of a button that belongs to the old body, such as Next
  // or a tag chip. Deleting the body at once would destroy the sender during its own signal, so
  // deletion waits for the event loop. Hiding it first takes it out of the layout's size
  // meanwhile.
  if (body_) {
    body_->hide();
    body_->deleteLater();
  }
  // These all point into the old body and would dangle once it is deleted. The step builders fill
  // in just the ones they create, so the others stay null.
  chips_.clear();
  markRows_.clear();
  next_ = close_ = done_ = follow_ = notNow_ = more_ = nullptr;
  seal_ = nullptr;

  body_ = new QWidget(this);
  auto* column = new QVBoxLayout(body_);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(18);
  body_->setFixedWidth(static_cast<int>(zoomed(540)));

  auto* heading = new QVBoxLayout;
  heading->setSpacing(4);
  auto* title = new ThemedLabel(qtext(L10n("Weekly Review")), 20, QFont::Bold, PaletteColor::ink, body_);
  QFont titleFont = title->font();
  titleFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.3);
  title->setFont(titleFont);
  heading->addWidget(title);
  heading->addWidget(plainLabel(week_.title(), 13, QFont::Normal, PaletteColor::body, body_, true));
  column->addLayout(heading);
  if (const auto line = stepLine()) column->addWidget(digits(*line, 11.5, QFont::Medium, PaletteColor::muted, body_));

  area_ = new QWidget(body_);
  area_->setObjectName("weeklyStep");
  // A minimum height keeps the buttons from jumping up on steps with little content; the stretch
  // below takes the spare room.
  area_->setMinimumHeight(static_cast<int>(zoomed(160)));
  auto* areaLayout = new QVBoxLayout(area_);
  areaLayout->setContentsMargins(0, 0, 0, 0);
  QWidget* content = nullptr;
  switch (shown()) {
    case Step::tags: content = tagsStep(area_); break;
    case Step::rules: content = rulesStep(area_); break;
    case Step::changes: content = changesStep(area_); break;
    case Step::next: content = nextStep(area_); break;
    case Step::done: content = doneStep(area_); break;
  }
  if (content) areaLayout->addWidget(content);
  areaLayout->addStretch(1);
  column->addWidget(area_);

  // The button size follows the text zoom, like the widths scaled through zoomed().
  const ControlSize size = shifted(ControlSize::large, zoomStep());
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(10);
  buttons->addStretch(1);
  // The closing step has a single button that accepts. The others offer Close, which rejects, and
  // Next; keyPressEvent() relies on either done_ or next_ being set here.
  if (shown() == Step::done) {
    done_ = new AppButton(qtext(L10n("Done")), ButtonKind::ink, size, body_);
    connect(done_, &QAbstractButton::clicked, this, &QDialog::accept);
    buttons->addWidget(done_);
  } else {
    close_ = new AppButton(qtext(L10n("Close")), ButtonKind::edged, size, body_);
    connect(close_, &QAbstractButton::clicked, this, &QDialog::reject);
    next_ = new AppButton(qtext(L10n("Next")), ButtonKind::ink, size, body_);
    connect(next_, &QAbstractButton::clicked, this, [this] { advance(); });
    buttons->addWidget(close_);
    buttons->addWidget(next_);
  }
  column->addLayout(buttons);
  layout_->addWidget(body_);
  body_->show();
  // Lay the new step out now, so its buttons have their places before the next event.
  layout_->activate();

  // The reveal belongs to the first closing page built after the dialog appeared. doneShown_ keeps
  // later rebuilds, for instance after a note change, from starting it again.
  if (shown() == Step::done && !doneShown_ && appeared_) {
    doneShown_ = true;
    if (marks_ == 0) revealMarks();
  }
}

// Makes the title and wrapped subtitle that open the tags, rules, changes and next-rule steps. The
// caller puts the returned box into its own layout.
QWidget* WeeklyReview::header(const std::string& title, const std::string& subtitle, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* stack = new QVBoxLayout(box);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(3);
  auto* heading = plainLabel(title, 14, QFont::DemiBold, PaletteColor::ink, box);
  heading->setAccessibleDescription(QStringLiteral("heading"));
  stack->addWidget(heading);
  stack->addWidget(plainLabel(subtitle, 12.5, QFont::Normal, PaletteColor::body, box, true));
  return box;
}

QWidget* WeeklyReview::tagsStep(QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* stack = new QVBoxLayout(box);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(12);
  stack->addWidget(header(L10n("Add tags"),
                          week_.weeks < 2 ? L10n("Tags track the reason behind each trade. These trades from this week are "
                                                 "untagged.")
                                          : L10n("Tags track the reason behind each trade. These trades from recent weeks "
                                                 "are untagged."),
                          box));
  // Before the first showing there is no frozen list yet, so the live one stands in.
  const std::vector<RoundTrip> trades = tagging_ ? *tagging_ : untagged(published_, notesModel_, week_);
  if (trades.empty()) {
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    row->addWidget(symbolLabel("checkmark", 12.5, PaletteColor::accentInk, box));
    row->addWidget(plainLabel(L10n("Every trade this week is tagged"), 12.5, QFont::Normal, PaletteColor::accentInk, box));
    row->addStretch(1);
    stack->addLayout(row);
  }
  // Remembers whether the chips are the default words. The click handler passes the opposite on to
  // addTag(), which then knows if the chips came from tags in use.
  const bool defaults = tagsInUse(*notesModel_.notes).empty();
  const std::vector<std::string> chipList = chipTags(notesModel_);
  for (std::size_t i = 0; i < trades.size() && i < kTagRows; ++i) {
    const RoundTrip& trip = trades[i];
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* symbol = plainLabel(trip.symbol, 12.5, QFont::DemiBold, PaletteColor::ink, box);
    symbol->setFixedWidth(static_cast<int>(zoomed(64)));
    row->addWidget(symbol);
    auto* amount = digits(Display::usd(trip.realizedPnL(), true), 12.5, QFont::Normal, amountTint(trip.realizedPnL()), box);
    amount->setFixedWidth(static_cast<int>(zoomed(72)));
    amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(amount);
    row->addSpacing(6);
    row->addStretch(1);
    // The note is read afresh at each build, although the list of trades is frozen. After a chip
    // is clicked, the change of notes triggers a rebuild and the row swaps its chips for a check
    // mark and the tags.
    const TripNote note = notesModel_.note(trip.id());
    if (note.tags.empty()) {
      for (const std::string& tag : chipList) {
        auto* chip = new AppButton(qtext(tag), ButtonKind::edged, shifted(ControlSize::small, zoomStep()), box);
        chip->setProperty("trip", QString::fromStdString(trip.id()));
        // A button in the weekly review
        chip->setToolTip(plainToolTip(L10n("Add the tag %@ to this trade", {tag})));
        // The trade and tag are captured by value because the loop's references end with this
        // function. addTag() receives references to those copies, and they survive the rebuild it
        // causes because the old chip is deleted later.
        connect(chip, &QAbstractButton::clicked, this, [this, trip, tag, defaults] { addTag(trip, tag, !defaults); });
        chips_.push_back(chip);
        row->addWidget(chip);
      }
    } else {
      std::string joined;
      for (const std::string& tag : note.tags) joined += (joined.empty() ? "" : ", ") + tag;
      row->addWidget(symbolLabel("checkmark", 12.5, PaletteColor::accentInk, box));
      row->addWidget(plainLabel(joined, 12.5, QFont::Normal, PaletteColor::accentInk, box));
    }
    stack->addLayout(row);
  }
  // Trades past the eighth are counted only while they have no tag. With 11 listed and one of the
  // last three tagged meanwhile, the button offers 2 more; with all three tagged there is no
  // button.
  if (trades.size() > kTagRows) {
    std::vector<std::string> rest;
    for (std::size_t i = kTagRows; i < trades.size(); ++i)
      if (notesModel_.note(trades[i].id()).tags.empty()) rest.push_back(trades[i].id());
    if (!rest.empty()) {
      more_ = new AppButton(
          qtext(Display::inflected("Show ^[%lld More Trade](inflect: true) in Trades", {static_cast<long long>(rest.size())})),
          ButtonKind::quiet, shifted(ControlSize::small, zoomStep()), box);
      more_->setToolTip(plainToolTip(L10n("Open these trades in Trades with No tag selected. Keys 1–9 add your tags.")));
      connect(more_, &QAbstractButton::clicked, this, [this, rest] { showRest(rest); });
      auto* row = new QHBoxLayout;
      row->addWidget(more_);
      row->addStretch(1);
      stack->addLayout(row);
    }
  }
  return box;
}

// The tags in use are handed to addingTags() only if the chips came from them; for default chips
// the list stays empty. No redraw is needed here, since the subscription to the notes rebuilds the
// step.
void WeeklyReview::addTag(const RoundTrip& trip, const std::string& tag, bool known) {
  std::vector<std::string> inUse;
  if (known) inUse = chipTags(notesModel_);
  const TripNote added = addingTags(notesModel_.note(trip.id()), tag, inUse);
  notesModel_.changeNotes({{trip.id(), added}},
                          Display::inflected("Tag %@ added to ^[%lld row](inflect: true)", {tag, 1}));
}

void WeeklyReview::showRest(const std::vector<std::string>& rest) {
  // The trades of a weekly review that have no tag
  TradeFocus focus;
  focus.title = L10n("No tag in the review");
  focus.trips = {rest.begin(), rest.end()};
  focus.list = TradeFocus::List::trades;
  workspace_.apply(focus);
  // Set after the focus is applied, so that the untagged filter is the one left in place whatever
  // applying the focus does to the filters.
  workspace_.filters = std::vector<TradeFilter>{TradeFilter::untagged()};
  // Closes by rejecting from the tagging step, which is never the last, so the week is not
  // recorded as reviewed.
  reject();
}

// Lists all rules of the summary, those without trades included, unlike the closing page, which
// skips them.
QWidget* WeeklyReview::rulesStep(QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* stack = new QVBoxLayout(box);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(12);
  stack->addWidget(header(L10n("Your rules this week"), L10n("How this week's trades held up against each rule you follow."), box));
  for (const auto& rule : week_.rules) {
    auto* line = new QWidget(box);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // Three cases: trades and no break give a check, trades with at least one break a cross, and
    // no trades a neutral dash, so an unused rule does not look like a kept one.
    if (rule.trades > 0 && rule.breaks == 0) row->addWidget(symbolLabel("checkmark.circle", 12.5, PaletteColor::accentInk, line));
    else if (rule.trades > 0) row->addWidget(symbolLabel("xmark.circle", 12.5, PaletteColor::loss, line));
    else row->addWidget(symbolLabel("minus.circle", 12.5, PaletteColor::muted, line));
    row->addWidget(plainLabel(rule.name, 12.5, QFont::DemiBold, PaletteColor::ink, line));
    row->addSpacing(8);
    row->addStretch(1);
    std::string count = rule.trades > 0 ? followedCount(rule.trades, rule.breaks) : L10n("No trades");
    // Builds one spoken sentence for the whole line, for example the rule's name, "7 of 10 trades
    // followed it" and the cost if one is shown.
    std::string spoken = rule.name + ", " + count;
    row->addWidget(digits(count, 12.5, QFont::Normal, PaletteColor::body, line));
    // A cost is a negative amount. Anything from −0.005 upward is left out, as it would show as
    // zero: −0.004 adds nothing, −12.5 adds a label and goes into the spoken text.
    if (rule.cost < -0.005) {
      const std::string cost = Display::usd(rule.cost, true);
      row->addWidget(digits(cost, 12.5, QFont::Normal, PaletteColor::loss, line));
      spoken += ", " + cost;
    }
    line->setAccessibleName(QString::fromStdString(spoken));
    stack->addWidget(line);
  }
  return box;
}

QWidget* WeeklyReview::changesStep(QWidget* parent) {
  auto* box = new QWidget(parent);
  const auto changes = rulesModel_.ruleChanges();
  const auto book = *published_.book;
  // The step was chosen when the dialog was made, but the changes or the book may be gone by a
  // later rebuild. An empty box then keeps the step in place, with its buttons still working.
  if (!changes || !book) return box;
  auto* stack = new QVBoxLayout(box);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(10);
  stack->addWidget(header(L10n("Changes to your rules"),
                          L10n("Since %@, with your new trades.", {Fmt::day(changes->since, Calendar::current())}), box));
  // The limit applies to changes looked at, not rows drawn. If one of the first six names a rule
  // the book no longer has, five rows appear and the seventh change is not pulled up.
  for (std::size_t i = 0; i < changes->changes.size() && i < kChanges; ++i) {
    const RuleChange& change = changes->changes[i];
    const auto rule = std::find_if(book->rules.begin(), book->rules.end(),
                                   [&](const RuleBook::Rule& r) { return r.id() == change.id; });
    if (rule == book->rules.end()) continue;
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* kind = plainLabel(RuleChangeText::title(change.kind), 11, QFont::DemiBold, PaletteColor::muted, box);
    kind->setFixedWidth(static_cast<int>(zoomed(64)));
    row->addWidget(kind, 0, Qt::AlignTop);
    row->addWidget(plainLabel(Display::prose(RuleChangeText::line(change, *rule)), 12.5, QFont::Normal, PaletteColor::body,
                              box, true),
                   1);
    stack->addLayout(row);
  }
  return box;
}

QWidget* WeeklyReview::nextStep(QWidget* parent) {
  auto* box = new QWidget(parent);
  const auto next = rulesModel_.nextRule();
  // As in the changes step, the model may have no next rule by the time of a later rebuild.
  if (!next) return box;
  auto* stack = new QVBoxLayout(box);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(10);
  stack->addWidget(header(L10n("Next rule"), next->ready ? L10n("Your last rule finished its run. You can follow the next one now.")
                                                         : L10n("Follow your latest rule a bit longer first."),
                          box));
  auto* name = new QHBoxLayout;
  name->setSpacing(7);
  name->addWidget(plainLabel(next->rule.name, 15, QFont::DemiBold, PaletteColor::ink, box));
  // A rule without trust data passes an empty grade to the meter.
  std::optional<Trust::Grade> grade;
  if (next->rule.trust) grade = next->rule.trust->grade;
  name->addWidget(new TrustMeter(grade, false, box));
  if (next->rule.keeps) name->addWidget(digits(Display::usd(*next->rule.keeps, true), 13, QFont::Normal, PaletteColor::accent, box));
  name->addStretch(1);
  stack->addLayout(name);
  stack->addWidget(plainLabel(Display::prose(next->ready ? next->rule.text : next->line), 12.5, QFont::Normal,
                              PaletteColor::body, box, true));
  // Only a ready rule gets the frequency lines and the two buttons. Otherwise the text above is
  // the model's waiting line, and Next is the way on.
  if (next->ready) {
    if (const auto frequency = rulesModel_.frequency(next->rule))
      stack->addWidget(new FrequencyLines(*frequency, rulesModel_.standingShown() != StandingShown::panel, box));
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    const ControlSize size = shifted(ControlSize::regular, zoomStep());
    follow_ = new AppButton(symbolGlyph("pin.fill").value_or(QString()) + QStringLiteral(" ") + qtext(L10n("Follow")),
                            ButtonKind::ink, size, box);
    notNow_ = new AppButton(qtext(L10n("Not Now")), ButtonKind::edged, size, box);
    // A copy for the click handler, because `next` is local to this function.
    const RuleBook::Rule rule = next->rule;
    // The rule is set before moving on, so the step built by advance() already reads the new
    // state. If setting it changes the adopted rules, a rebuild also runs within this click, which
    // the delayed deletion of the old body allows.
    connect(follow_, &QAbstractButton::clicked, this, [this, rule] {
      rulesModel_.set(rule, RuleState::following);
      advance();
    });
    connect(notNow_, &QAbstractButton::clicked, this, [this] { advance(); });
    buttons->addWidget(follow_);
    buttons->addWidget(notNow_);
    buttons->addStretch(1);
    stack->addLayout(buttons);
  }
  return box;
}

// Builds the closing page. Without judged trades it is just the heading and the line about the
// next review; markRows_ then stays empty and revealMarks() has no rows to fade in.
QWidget* WeeklyReview::doneStep(QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* stack = new QVBoxLayout(box);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(12);
  auto* top = new QHBoxLayout;
  top->setSpacing(8);
  // The filled seal is for a week with fewer breaks, the same condition sealTrigger() needs for
  // the bounce; other weeks get a plain filled circle.
  seal_ = symbolLabel(week_.fewerBreaks() ? "checkmark.seal.fill" : "checkmark.circle.fill", 15, PaletteColor::accentInk, box);
  top->addWidget(seal_);
  top->addWidget(plainLabel(L10n("Review done"), 15, QFont::DemiBold, PaletteColor::accentInk, box));
  top->addStretch(1);
  stack->addLayout(top);
  if (week_.judged > 0) {
    auto* resultBox = new QWidget(box);
    auto* lines = new QVBoxLayout(resultBox);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(4);
    const std::string text = resultText(week_);
    lines->addWidget(plainLabel(text, 13, QFont::DemiBold, PaletteColor::ink, resultBox, true));
    std::string spoken = text;
    if (week_.fewerBreaks()) {
      const std::string fewer = week_.weeks < 2 ? L10n("A smaller share of your trades broke your rules this week.")
                                                : L10n("Over these weeks, fewer of your trades broke your rules.");
      lines->addWidget(plainLabel(fewer, 12.5, QFont::Normal, PaletteColor::accentInk, resultBox, true));
      spoken += " " + fewer;
    }
    resultBox->setAccessibleName(QString::fromStdString(spoken));
    stack->addWidget(resultBox);

    auto* marksBox = new QWidget(box);
    auto* marks = new QVBoxLayout(marksBox);
    marks->setContentsMargins(0, 0, 0, 0);
    marks->setSpacing(6);
    for (const auto& rule : week_.rules) {
      if (rule.trades <= 0) continue;
      QWidget* row = mark(rule, marksBox);
      // Before the reveal marks_ is 0, so each row starts transparent and, unless motion is
      // reduced, 4 pixels low. Afterwards marks_ equals the number of rows, and a rebuild draws
      // them all in place at once.
      const bool shownRow = static_cast<int>(markRows_.size()) < marks_;
      auto* fade = new QGraphicsOpacityEffect(row);
      fade->setOpacity(shownRow ? 1 : 0);
      row->setGraphicsEffect(fade);
      row->setContentsMargins(0, shownRow || reduceMotion_ ? 0 : 4, 0, 0);
      markRows_.push_back(row);
      marks->addWidget(row);
    }
    stack->addWidget(marksBox);
  }
  stack->addWidget(plainLabel(L10n("Next review: Sunday."), 12.5, QFont::Normal, PaletteColor::body, box));
  return box;
}

// Makes one rule's line for the closing page. Its callers pass only rules that had trades, so
// there is no case for a rule without them.
QWidget* WeeklyReview::mark(const WeekSummary::RuleWeek& rule, QWidget* parent) {
  auto* line = new QWidget(parent);
  auto* row = new QHBoxLayout(line);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  row->addWidget(rule.breaks != 0 ? symbolLabel("xmark.circle", 12.5, PaletteColor::loss, line)
                                  : symbolLabel("checkmark.circle", 12.5, PaletteColor::accentInk, line));
  row->addWidget(plainLabel(rule.name, 12.5, QFont::DemiBold, PaletteColor::ink, line));
  row->addSpacing(8);
  row->addStretch(1);
  const std::string count = followedCount(rule.trades, rule.breaks);
  row->addWidget(digits(count, 12.5, QFont::Normal, PaletteColor::body, line));
  std::string spoken = rule.name + ", " + count;
  // The earlier count appears only if the rule existed in that period and had trades. With 5
  // trades and 2 breaks then, it reads "before: 3 of 5".
  if (week_.before) {
    const auto previous = week_.before->rules.find(rule.id);
    if (previous != week_.before->rules.end() && previous->second.trades >= 1) {
      // The same count for the week before, after a rule's count this week
      const std::string before =
          L10n("before: %lld of %lld", {previous->second.trades - previous->second.breaks, previous->second.trades});
      row->addWidget(digits(before, 12, QFont::Normal, PaletteColor::muted, line));
      spoken += ", " + before;
    }
  }
  line->setAccessibleName(QString::fromStdString(spoken));
  return line;
}

void WeeklyReview::revealMarks() {
  // A count other than 0 means the reveal has already happened.
  if (marks_ != 0) return;
  // Must be read before marks_ changes; the comparison at the end depends on the old value.
  const bool before = sealTrigger();
  marks_ = static_cast<int>(rulesWithTrades());
  // With reduced motion, or when the view is drawn into an image, rows go straight to their final
  // look, as no later timer can be waited for.
  const bool still = reduceMotion_ || RenderMode::drawingImages();
  // Row 0 starts after 150 ms, row 1 after 270, row 2 after 390. The timer has the row's effect as
  // context, so if a rebuild deletes the row first, the callback does not run.
  for (std::size_t i = 0; i < markRows_.size(); ++i) {
    QWidget* row = markRows_[i];
    auto* fade = qobject_cast<QGraphicsOpacityEffect*>(row->graphicsEffect());
    if (still || !fade) {
      if (fade) fade->setOpacity(1);
      row->setContentsMargins(0, 0, 0, 0);
      continue;
    }
    // The rows rise into place one after another.
    QTimer::singleShot(static_cast<int>(150 + 120 * i), fade, [fade, row] {
      auto* rise = new QPropertyAnimation(fade, "opacity", fade);
      rise->setDuration(250);
      rise->setStartValue(0.0);
      rise->setEndValue(1.0);
      rise->setEasingCurve(QEasingCurve::OutBack);
      rise->start(QAbstractAnimation::DeleteWhenStopped);
      // The offset is removed in one step as the fade begins; only the opacity is animated.
      row->setContentsMargins(0, 0, 0, 0);
    });
  }
  // Only the change to true counts, so the seal bounces at most once per reveal. The counter goes
  // up even when images are drawn and the animation is not started.
  if (!before && sealTrigger()) {
    ++bounces_;
    if (!RenderMode::drawingImages()) bounce_->start();
  }
}

// ---- Presenter ---------------------------------------------------------------------------------

WeeklyReviewPresenter::WeeklyReviewPresenter(const Published& published, Workspace& workspace, RulesModel& rulesModel,
                                             NotesModel& notesModel, WeekModel& weekModel, QWidget* window,
                                             std::function<bool()> reduceMotion)
    : QObject(window),
      published_(published),
      workspace_(workspace),
      rulesModel_(rulesModel),
      notesModel_(notesModel),
      weekModel_(weekModel),
      window_(window),
      reduceMotion_(std::move(reduceMotion)) {
  // The dialog is opened through a queued call, so it is built from the event loop and not inside
  // the model's notification. Clearing the week also notifies, and the first test ignores that.
  watch_ = weekModel_.reviewingWeek.subscribe([this] {
    if (*weekModel_.reviewingWeek && !sheet_)
      QMetaObject::invokeMethod(
          this, [this] { present(); }, Qt::QueuedConnection);
  });
}

void WeeklyReviewPresenter::present() {
  // Checked again because time passes between queuing and running: two calls may be waiting, or
  // the week may have been cleared.
  if (sheet_ || !*weekModel_.reviewingWeek) return;
  // The dialog takes the summary by value, so clearing reviewingWeek later does not touch the one
  // it shows.
  sheet_ = new WeeklyReview(published_, workspace_, rulesModel_, notesModel_, weekModel_, **weekModel_.reviewingWeek, 0,
                            window_);
  // Has to come before open(): showing the dialog leads to appear(), whose rebuild reads the
  // setting. An empty function counts as motion allowed.
  sheet_->setReduceMotion(reduceMotion_ && reduceMotion_());
  sheet_->setAttribute(Qt::WA_DeleteOnClose);
  sheet_->setWindowModality(Qt::WindowModal);
  // Accepting and rejecting both end here. Clearing the week lets the same week be asked for again
  // later.
  connect(sheet_, &QDialog::finished, this, [this] { weekModel_.reviewingWeek = std::nullopt; });
  // Closing deletes the dialog, and this resets the pointer so that present() can make a new one.
  connect(sheet_, &QObject::destroyed, this, [this] { sheet_ = nullptr; });
  sheet_->open();
}

}  // namespace qx::app
