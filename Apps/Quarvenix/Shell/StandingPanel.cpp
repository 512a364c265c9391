/*
 * Builds the tray panel's widgets from the day's standing, the review, the positions and the
 * trader's notes, and builds them anew when a watched value changes. `rebuild` first takes a
 * snapshot into `facts_` with `read`; the functions that take `Facts` turn it into texts and
 * yes-or-no answers, and `top`, `rules`, `beforeYouBuy` and `footer` make the sections under a
 * fresh `body_`. Two widgets outlive a body because they hold what was typed, `morning_` and
 * `beforeYouBuy_`, so they must leave the old body before it is deleted and join the new one
 * afterwards. Clicks change nothing here: they go out through `asks_`.
 */
#include "Shell/StandingPanel.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

#include "Foundation/Fmt.h"
#include "Foundation/L10n.h"
#include "LensViews/StateLine.h"
#include "Model/Day/DayModel.h"
#include "Model/Positions/PositionsModel.h"
#include "Model/Published.h"
#include "Model/RegimeNow.h"
#include "Model/Rules/RulesModel.h"
#include "Onboarding/NeedsYou.h"
#include "Positions/BeforeYouBuy.h"
#include "Positions/MenuRuleRow.h"
#include "Positions/PositionCard.h"
#include "Positions/PreTradeResult.h"
#include "Shell/KeptDayRow.h"
#include "Shell/MorningRow.h"
#include "Shell/StopControl.h"
#include "Standings/Session.h"
#include "Theme/Components.h"
#include "Theme/Display.h"
#include "Theme/Figures.h"
#include "Theme/LimitTrack.h"
#include "Theme/RegimeChip.h"
#include "Theme/RenderMode.h"
#include "Theme/RunsLabel.h"
#include "Theme/Tabs.h"
#include "Theme/TextZoom.h"
#include "Theme/Theme.h"

namespace qx::app {

namespace {

/// A column (on `owner`) or a row without margins: the panel's paddings are its sections'.
QVBoxLayout* bareColumn(QWidget* owner, int spacing) {
  // Passing `owner` to the constructor installs the layout on it, so `owner` must not have a
  // layout yet.
  auto* column = new QVBoxLayout(owner);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(spacing);
  return column;
}

// Made without an owner: the caller has to add the row to another layout, which then owns it and
// gives its widgets their parent.
QHBoxLayout* bareRow(int spacing) {
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(spacing);
  return row;
}

/// A section of the panel: a hairline over its top edge (inset on both sides, or across the
/// full width), then its content padded.
QWidget* ruledSection(QWidget* content, double inset, QMargins padding, QWidget* parent) {
  // `content` may come without a parent: adding it to the layout makes it a child of `section`,
  // and so of `parent`, which deletes it in the end. For a widget that has to outlive the body,
  // such as the check, this means it must be taken out again first.
  auto* section = new QWidget(parent);
  auto* column = bareColumn(section, 0);
  auto* ruleRow = new QHBoxLayout;
  ruleRow->setContentsMargins(static_cast<int>(inset), 0, static_cast<int>(inset), 0);
  ruleRow->addWidget(new HairlineRule(Qt::Horizontal, section));
  column->addLayout(ruleRow);
  auto* padded = new QVBoxLayout;
  padded->setContentsMargins(padding);
  padded->addWidget(content);
  column->addLayout(padded);
  return section;
}

// Looks at the first break alone, as the headline does: a call whose price stop comes second in
// `breaks` is not a price stop here.
bool isPriceStop(const PositionCall& call) {
  return !call.breaks.empty() && call.breaks.front().rule.spec.as<RuleSpec::PriceStop>() != nullptr;
}

// One symbol for each call, in the calls' order, with repeats kept.
std::vector<std::string> symbolsOf(const std::vector<PositionCall>& calls) {
  std::vector<std::string> symbols;
  symbols.reserve(calls.size());
  for (const PositionCall& call : calls) symbols.push_back(call.trip.symbol);
  return symbols;
}

}  // namespace

// ---- The facts ---------------------------------------------------------------------------------

StandingPanel::Facts StandingPanel::read() const {
  // The clock is read first and the summary is computed for that same moment, so times worked out
  // from `facts.now` agree with the standing. The values are gathered once here, so the headline,
  // the line and the note beside them cannot answer from different states within one rebuild.
  Facts facts;
  facts.now = *published_.clock;
  facts.summary = dayModel_.standing(facts.now);
  facts.reviewed = *published_.review != nullptr;
  facts.followsAny = !rulesModel_.adopted->empty();
  facts.progress = *reads_.progress;
  facts.error = *reads_.error;
  facts.stopHolds = dayModel_.stopHolds();
  facts.undecided = positionsModel_.undecided();
  facts.notes = *reads_.notes;
  return facts;
}

// ---- The readings --------------------------------------------------------------------------------

std::string StandingPanel::headline(const Facts& facts, const Overall& look) {
  // Without a summary there are two cases: a review was read but no rule is adopted, which gets
  // its own headline, and all others, where the headline of `look` stands.
  if (!facts.summary) {
    if (facts.reviewed && !facts.followsAny) return L10n("No rules followed");
    return look.headline;
  }
  // Undecided positions decide the wording. One is named by its symbol, with the first of its
  // breaks choosing between target, stop and the plain form; with three, the headline counts them,
  // "Decision on 3 positions".
  if (std::holds_alternative<StandingSummary::Act>(facts.summary->overall)) {
    if (facts.undecided.size() == 1) {
      const PositionCall& call = facts.undecided.front();
      const std::string& symbol = call.trip.symbol;
      if (!call.breaks.empty()) {
        const RuleSpec& spec = call.breaks.front().rule.spec;
        // The placeholder is a token symbol.
        if (spec.as<RuleSpec::TakeProfit>()) return L10n("%@ is past your target", {symbol});
        // The placeholder is a token symbol.
        if (spec.as<RuleSpec::PriceStop>()) return L10n("%@ is past your stop", {symbol});
      }
      // The placeholder is a token symbol.
      return L10n("Decision on %@", {symbol});
    }
    // A rule can call for a decision on trips that no position call breaks (a written rule
    // has no gauge): with no call to count, the summary's own headline stands.
    if (facts.undecided.empty()) return look.headline;
    // One position is named by its symbol, so the count here is at least two.
    return Display::inflected("Decision on ^[%lld position](inflect: true)",
                              {static_cast<long long>(facts.undecided.size())});
  }
  return look.headline;
}

std::string StandingPanel::line(const Facts& facts, std::string_view locale) {
  // The order matters without a summary: a read under way speaks before an earlier error, and an
  // error before the advice to open the window or follow a rule. So a retry after a failure shows
  // its progress and not the old error.
  if (!facts.summary) {
    if (facts.progress) return *facts.progress;
    if (facts.error) return *facts.error;
    if (!facts.reviewed) return L10n("Open Vornacle to read your wallets.");
    return L10n("Follow a rule in Vornacle to see its status here.");
  }
  const auto& overall = facts.summary->overall;
  // The first urgent standing gives the sentence in several cases below, so the order of
  // `summary.each` decides which rule speaks.
  const std::vector<Standing> inTheWay = urgent(facts);
  if (std::holds_alternative<StandingSummary::Wait>(overall) || std::holds_alternative<StandingSummary::Stop>(overall))
    return inTheWay.empty() ? std::string() : inTheWay.front().line;
  // This branch returns in every case, so the notes further down are never mentioned while the
  // overall state asks for a decision.
  if (std::holds_alternative<StandingSummary::Act>(overall)) {
    const auto& calls = facts.undecided;
    if (calls.size() == 1) {
      const PositionCall& call = calls.front();
      const auto openReturn = call.trip.openReturn();
      // Only a price stop with a known return gets the figures: a return and how long the position
      // has been open. A position opened three hours before `facts.now` passes three hours to
      // `roughly`. Other breaks are put in words by `NeedsYou::past`.
      if (openReturn && isPriceStop(call)) {
        // A position's return, then how long it is open.
        Figures::held(nullptr, call.trip, facts.now, facts.now - call.trip.openedAt);
        return L10n("%@ · open %@", {Display::pct(*openReturn, true, locale),
                                     NeedsYou::roughly(facts.now - call.trip.openedAt, locale)});
      }
      if (!call.breaks.empty()) return Display::capitalized(NeedsYou::past(call.breaks.front(), locale));
    }
    // With no call to name, the rule that asks for the decision speaks.
    if (calls.empty()) return inTheWay.empty() ? std::string() : inTheWay.front().line;
    // The placeholder is a list of token symbols ("WIF, BONK and PEPE").
    return L10n("%@ breached limits you follow.", {Standings::names(symbolsOf(calls))});
  }
  // The overall state asks for nothing here, yet a single rule may still be urgent; its line comes
  // before the statement that no rule stops the trader.
  if (!inTheWay.empty()) return inTheWay.front().line;
  // A set, since one position can break several rules and would be named once for each: WIF under
  // two settled rules appears once. It also puts the symbols in sorted order, so the sentence
  // doesn't depend on the order of the rules.
  std::set<std::string> kept;
  for (const Standing& standing : facts.summary->each) {
    if (!settled(standing, facts.notes)) continue;
    for (const RoundTrip& trip : standing.trips) kept.insert(trip.symbol);
  }
  if (!kept.empty()) {
    // The placeholder is a list of token symbols ("WIF, BONK and PEPE").
    return L10n("No rule you follow stops you. You wrote a note to keep %@.",
                {Standings::names(std::vector<std::string>(kept.begin(), kept.end()))});
  }
  return L10n("No rule you follow stops you.");
}

// Leaves out reminders, clear rules and decisions already settled by notes, and keeps the
// summary's order, on which `line` relies when it takes the first. Any other state counts as
// urgent, so a state added to `Standing` would be included until it is excluded here.
std::vector<Standing> StandingPanel::urgent(const Facts& facts) {
  std::vector<Standing> out;
  if (!facts.summary) return out;
  for (const Standing& standing : facts.summary->each) {
    if (std::holds_alternative<Standing::Reminder>(standing.state) ||
        std::holds_alternative<Standing::Clear>(standing.state))
      continue;
    if (std::holds_alternative<Standing::Act>(standing.state) && settled(standing, facts.notes)) continue;
    out.push_back(standing);
  }
  return out;
}

// A decision is settled when each of its trips has a note with text in it; with three trips and
// two notes it is still open. An entry whose note is empty doesn't count. States other than `Act`
// are never settled, and an `Act` without trips is, since `all_of` is true for an empty list.
bool StandingPanel::settled(const Standing& standing, const TripNotes& notes) {
  if (!std::holds_alternative<Standing::Act>(standing.state)) return false;
  return std::all_of(standing.trips.begin(), standing.trips.end(), [&notes](const RoundTrip& trip) {
    const auto found = notes.find(trip.id());
    return found != notes.end() && !found->second.note.empty();
  });
}

// Decides whether the panel may add that no other rule stops the trader, so it has to be false in
// doubt: no summary, or an overall state other than the ones below, gives false.
bool StandingPanel::othersClear(const Facts& facts) {
  if (!facts.summary) return false;
  const auto& overall = facts.summary->overall;
  const std::vector<Standing> inTheWay = urgent(facts);
  // During a wait or a stop the one urgent standing is the reason itself; a second would be
  // another rule in the way. A manual stop also rules the note out.
  if (std::holds_alternative<StandingSummary::Wait>(overall) || std::holds_alternative<StandingSummary::Stop>(overall))
    return !facts.stopHolds && inTheWay.size() < 2;
  // The single undecided position must break a rule, and whatever else is urgent must be a
  // decision too: one waiting or stopping rule among them is enough to withhold the note.
  if (std::holds_alternative<StandingSummary::Act>(overall)) {
    return facts.undecided.size() == 1 && !facts.undecided.front().breaks.empty() &&
           std::all_of(inTheWay.begin(), inTheWay.end(),
                       [](const Standing& standing) { return std::holds_alternative<Standing::Act>(standing.state); });
  }
  return false;
}

// The share of the wait that is left, taken from the first standing's gauge: 900 of 3,600 seconds
// gone gives 0.75. A gauge in another unit has no countdown to show.
std::optional<double> StandingPanel::waitRing(const StandingSummary& summary) {
  if (!std::holds_alternative<StandingSummary::Wait>(summary.overall) || summary.each.empty()) return std::nullopt;
  const auto& gauge = summary.each.front().gauge;
  // Written as `!(limit > 0)` so that a NaN limit is turned away along with zero and negative
  // ones, before the division.
  if (!gauge || gauge->unit != Gauge::Unit::seconds || !(gauge->limit > 0)) return std::nullopt;
  const double left = 1 - gauge->value / gauge->limit;
  if (!std::isfinite(left)) return std::nullopt;
  // A wait that has run past its limit gives 0, an empty ring, and not a negative share. The upper
  // end is left to `Badge::sweep`, which cuts anything above 1.
  return std::max(0.0, left);
}

// The ids of the calls a rule's row stands for. A rule tied to a network takes only calls on that
// network; one without a network takes them all.
std::vector<std::string> StandingPanel::positions(const Standing& standing, const std::vector<PositionCall>& calls) {
  std::vector<std::string> ids;
  if (!Standings::watchesPositions(standing.rule.spec)) return ids;
  for (const PositionCall& call : calls) {
    if (standing.rule.network && call.trip.asset.network.id() != standing.rule.network->id()) continue;
    ids.push_back(call.id());
  }
  return ids;
}

// Compares calendar days, not hours passed: at 00:10 a reading from 23:50 gets its day as well,
// though it is twenty minutes old, while one from this morning shows the time alone at night.
std::string StandingPanel::time(Date date, Date now, const Calendar& calendar, std::string_view locale) {
  if (calendar.startOfDay(date) == calendar.startOfDay(now)) return Fmt::time(date, calendar, locale);
  return Fmt::dayTime(date, calendar, locale);
}

// ---- The badge -----------------------------------------------------------------------------------

StandingPanel::Badge::Badge(Overall look, std::optional<double> ring, QWidget* parent)
    : QWidget(parent), look_(std::move(look)), ring_(ring) {
  setObjectName(QStringLiteral("standingBadge"));
  // The headline beside it says the same.
  setAccessibleName(QString());
  // Clicks and hovers go to the widget beneath, as if the badge were not there.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // The size is fixed when the badge is made; a theme change only repaints it. A new text size
  // takes effect with the next badge, which each rebuild of the panel makes.
  const int side = static_cast<int>(std::lround(zoomed(40)));
  setFixedSize(side, side);
  connect(&Theme::shared(), &Theme::changed, this, [this] { update(); });
}

// Degrees of the arc for a share of the wait: 0.75 gives 270. Values outside 0 to 1 are cut to the
// ends, so the arc never goes round more than once, and a share that isn't finite draws none.
double StandingPanel::Badge::sweep(double ring) {
  if (!std::isfinite(ring)) return 0;
  return std::clamp(ring, 0.0, 1.0) * 360;
}

QSize StandingPanel::Badge::sizeHint() const {
  const int side = static_cast<int>(std::lround(zoomed(40)));
  return {side, side};
}

void StandingPanel::Badge::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect());
  QPainterPath tile;
  tile.addRoundedRect(box, 12, 12);
  // The ring decides between two drawings: with one, a neutral ground, the countdown and a timer
  // glyph; without one, the fill, tint and glyph of `look_`.
  painter.fillPath(tile, Theme::color(ring_ ? PaletteColor::well : look_.fill));
  if (!ring_) {
    painter.setFont(Theme::ui(18, QFont::DemiBold));
    painter.setPen(Theme::color(look_.tint));
    painter.drawText(box, Qt::AlignCenter, symbolGlyph(look_.badge).value_or(QString()));
    return;
  }
  // Eight in from each side leaves a circle of 24 in a badge of 40, with room for the pen, which
  // is drawn half outside the circle's line.
  const QRectF circle = box.adjusted(8, 8, -8, -8);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(Theme::color(PaletteColor::hairline), 3));
  painter.drawEllipse(circle);
  // A span of 270 degrees becomes 4,320 sixteenths, negated below to run clockwise. At zero only
  // the hairline circle stays.
  const double span = sweep(*ring_);
  if (span > 0) {
    QPen arc(Theme::color(PaletteColor::ink), 3);
    arc.setCapStyle(Qt::RoundCap);
    painter.setPen(arc);
    // Qt counts sixteenths of a degree, anticlockwise from three o'clock: from the top,
    // clockwise.
    painter.drawArc(circle, 90 * 16, -static_cast<int>(std::lround(span * 16)));
  }
  painter.setFont(Theme::ui(11, QFont::DemiBold));
  painter.setPen(Theme::color(PaletteColor::ink));
  painter.drawText(box, Qt::AlignCenter, symbolGlyph("timer").value_or(QString()));
}

// ---- The panel -----------------------------------------------------------------------------------

StandingPanel::StandingPanel(const Published& published, const DayModel& dayModel, const RulesModel& rulesModel,
                             const PositionsModel& positionsModel, StandingReads reads,
                             std::unique_ptr<StandingAsks> asks, QWidget* parent)
    : QWidget(parent),
      published_(published),
      dayModel_(dayModel),
      rulesModel_(rulesModel),
      positionsModel_(positionsModel),
      reads_(reads),
      asks_(std::move(asks)) {
  setObjectName(QStringLiteral("standingPanel"));
  // `rebuild` casts this layout back to `QVBoxLayout` without a check, so it must stay one.
  bareColumn(this, 0);
  // One handler for all the values below: a change to any of them builds the whole body again. A
  // section that starts to read another value needs a subscription here too, or it shows the old
  // one until something else changes.
  const auto again = [this] { rebuild(); };
  watches_.push_back(published_.clock.subscribe(again));
  watches_.push_back(published_.review.subscribe(again));
  watches_.push_back(rulesModel_.adopted.subscribe(again));
  watches_.push_back(reads_.notes.subscribe(again));
  watches_.push_back(dayModel_.manualStop.subscribe(again));
  watches_.push_back(reads_.progress.subscribe(again));
  watches_.push_back(reads_.error.subscribe(again));
  watches_.push_back(reads_.refreshError.subscribe(again));
  watches_.push_back(published_.wallets.subscribe(again));
  watches_.push_back(dayModel_.stateNow.subscribe(again));
  watches_.push_back(dayModel_.dayLogs.subscribe(again));
  watches_.push_back(dayModel_.logDays.subscribe(again));
  watches_.push_back(rulesModel_.checkIns.subscribe(again));
  // Builds the first body, so the panel has its content before any value changes.
  rebuild();
}

// A kept widget that sits in the body is deleted with it by Qt. One without a parent belongs to
// nobody else, as the check does after a rebuild that found no summary.
StandingPanel::~StandingPanel() {
  // Kept apart from the body while the panel rebuilds; gone with the panel.
  if (beforeYouBuy_ && !beforeYouBuy_->parent()) delete beforeYouBuy_;
  if (morning_ && !morning_->parent()) delete morning_;
}

// The early return matters: showing the check during a rebuild can report its state again, and
// without the comparison that report would start another rebuild from within the first.
void StandingPanel::setChecked(bool checked) {
  if (checked == checked_) return;
  checked_ = checked;
  rebuild();
}

void StandingPanel::rebuild() {
  // Comes before any section is made, since `top`, `header`, `rules` and `footer` read `facts_`
  // and don't take it as an argument.
  facts_ = read();
  const Overall look(facts_.summary, facts_.now, published_.calendar());
  // The morning row keeps what the trader has typed: it leaves the old body before that goes.
  if (morning_) morning_->setParent(nullptr);
  // So is what was pasted into the check, and the field keeps the keyboard while the clock
  // moves on.
  const bool typing = beforeYouBuy_ && beforeYouBuy_->field()->hasFocus();
  if (beforeYouBuy_) beforeYouBuy_->setParent(nullptr);
  if (body_) {
    // Out of the panel at once, so nothing reads the old state; deleted later, since a button
    // of it may be the one whose click led here.
    layout()->removeWidget(body_);
    body_->hide();
    body_->setParent(nullptr);
    body_->deleteLater();
  }
  body_ = new QWidget(this);
  body_->setObjectName(QStringLiteral("panelBody"));
  // At the normal size, 340 less the sections' padding of 16 on each side leaves 308 for their
  // content. The fixed width makes long texts wrap and the panel grow downwards.
  body_->setFixedWidth(static_cast<int>(std::lround(zoomed(340))));
  if (RenderMode::drawingImages()) {
    // Drawn alone to an image, the panel needs the ground the tray's window gives it.
    body_->setAutoFillBackground(true);
    QPalette ground = body_->palette();
    ground.setColor(QPalette::Window, Theme::color(PaletteColor::surface));
    body_->setPalette(ground);
  }
  auto* column = bareColumn(body_, 0);
  column->addWidget(top(facts_.summary, look));
  // The rules and the check need a summary. Without one the check keeps no parent, but it isn't
  // deleted, so what was pasted is still there when a summary returns.
  if (facts_.summary) {
    column->addWidget(rules(*facts_.summary));
    column->addWidget(beforeYouBuy());
  }
  column->addWidget(footer(facts_.summary));
  static_cast<QVBoxLayout*>(layout())->addWidget(body_);
  // Only after the new body is in the panel, because the field must belong to the window again
  // before it can take the keyboard.
  if (typing) beforeYouBuy_->field()->setFocus();
  // `top` gives the row a parent when today still asks for it, so no parent at this point means
  // that it wasn't used.
  if (morning_ && !morning_->parent()) {
    // No longer asked for today.
    delete morning_;
    morning_ = nullptr;
  }
  body_->show();
  // The new body may be taller or shorter than the last, and the panel has to follow it.
  adjustSize();
}

QWidget* StandingPanel::top(const std::optional<StandingSummary>& summary, const Overall& look) {
  auto* section = new QWidget(body_);
  section->setObjectName(QStringLiteral("panelTop"));
  auto* column = new QVBoxLayout(section);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(12);
  column->addWidget(header(summary, look));

  if (summary && othersClear(facts_)) {
    auto* note = new FilledBox(PaletteColor::gainSoft, 10, section);
    note->setObjectName(QStringLiteral("othersClear"));
    // A minimum and not a fixed height: the sentence may wrap onto more lines, and the box grows
    // with it.
    note->setMinimumHeight(static_cast<int>(std::lround(zoomed(32))));
    auto* row = new QHBoxLayout(note);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(6);
    row->addWidget(new ThemedLabel(symbolGlyph("checkmark.circle").value_or(QString()), 12.5, QFont::Normal,
                                   PaletteColor::gain, note));
    // "You can trade" in the gain colour, then the rest of the sentence in the body colour, as
    // one text that wraps as a sentence does: two labels side by side left the rest's last
    // word alone on a line under its start at a small text size.
    // Follows "You can trade" in the tray panel's note.
    std::string rest = L10n(" · no other rule stops you");
    // Its last two words keep together, so a wrap never leaves one word alone on a line.
    if (const auto last = rest.rfind(' '); last != std::string::npos && last > 0)
      rest.replace(last, 1, std::string(Display::kNoBreakSpace));
    auto* sentence = new RunsLabel({{L10n("You can trade"), PaletteColor::gain, true}, {rest}}, 12.5, QFont::Normal,
                                   PaletteColor::body, note);
    sentence->setObjectName(QStringLiteral("othersClearText"));
    sentence->setWordWrap(true);
    row->addWidget(sentence, 1);
    note->setAccessibleName(sentence->plain());
    column->addWidget(note);
  }

  // The stop control has one place at a time: here while a stop holds or there is no summary, and
  // under the rules otherwise. The condition in `rules` is the other half of this one and must
  // change with it.
  if (facts_.stopHolds || !summary) {
    auto* stop = asks_->stopControl(section);
    stop->setObjectName(QStringLiteral("topStop"));
    if (stop->appearance() != StopControl::Appearance::nothing) column->addWidget(stop);
  }

  // Shown only while the state reports a drift. Without a review the line gets no report and an
  // empty list of trips.
  if (const auto& state = *dayModel_.stateNow; state && state->state.drift) {
    const auto& review = *published_.review;
    std::optional<StateReport> report;
    if (review && review->state) report = *review->state;
    static const std::vector<RoundTrip> noTrips;
    auto* drift = new StateLine(state->state, report, review ? review->trips : noTrips, section);
    drift->setObjectName(QStringLiteral("panelStateLine"));
    column->addWidget(drift);
  }

  if (dayModel_.asksForToday()) {
    // Asked for once and then used again at each rebuild, which is what preserves the typed text.
    if (!morning_) morning_ = asks_->morningRow();
    morning_->setParent(section);
    column->addWidget(morning_);
    // Taking a widget out of its parent hides it, so a kept row has to be shown again explicitly.
    morning_->show();
  }

  if (summary) {
    if (const auto mark = rulesModel_.yesterday()) {
      // A copy, because the button's handler runs long after `mark` has gone.
      const DayMark day = *mark;
      column->addWidget(new KeptDayRow(day, [this, day] { showDay(day); }, section));
    }
  }
  return section;
}

QWidget* StandingPanel::header(const std::optional<StandingSummary>& summary, const Overall& look) {
  auto* block = new QWidget(body_);
  auto* column = bareColumn(block, 10);
  auto* row = bareRow(12);
  // The ring appears only during a wait with a usable gauge; in other cases the badge draws its
  // glyph.
  row->addWidget(new Badge(look, summary ? waitRing(*summary) : std::nullopt, block), 0, Qt::AlignTop);

  auto* texts = new QVBoxLayout;
  texts->setContentsMargins(0, 0, 0, 0);
  texts->setSpacing(2);
  auto* title = new ThemedLabel(qtext(headline(facts_, look)), 16, QFont::Bold, PaletteColor::ink, block);
  title->setObjectName(QStringLiteral("panelHeadline"));
  QFont font = title->font();
  font.setLetterSpacing(QFont::AbsoluteSpacing, -0.2);
  title->setFont(font);
  title->setWordWrap(true);
  markAsHeading(title);
  texts->addWidget(title);
  auto* sentence = new ThemedLabel(qtext(Display::prose(line(facts_))), 12.5, QFont::Normal, PaletteColor::body, block);
  sentence->setObjectName(QStringLiteral("panelLine"));
  sentence->setWordWrap(true);
  texts->addWidget(sentence);
  row->addLayout(texts, 1);

  const bool acting = summary && std::holds_alternative<StandingSummary::Act>(summary->overall);
  if (acting) {
    auto* open = new AppButton(qtext(L10n("Open")), ButtonKind::ink, ControlSize::small, block);
    open->setObjectName(QStringLiteral("decide"));
    open->setToolTip(plainToolTip(L10n("Open Positions")));
    connect(open, &QAbstractButton::clicked, this, [this] { asks_->openPositions(); });
    row->addWidget(open, 0, Qt::AlignTop);
  }
  column->addLayout(row);

  // The track is for one position, so it needs exactly one undecided call, a known return to mark
  // and at least one followed limit to mark it against. With two positions the sentence above has
  // to do.
  if (acting && facts_.undecided.size() == 1) {
    const PositionCall& call = facts_.undecided.front();
    const auto openReturn = call.trip.openReturn();
    const auto lines = PositionCard::lines(call, rulesModel_);
    const bool followed = std::any_of(lines.begin(), lines.end(), [](const auto& l) { return l.followed; });
    if (openReturn && followed) {
      auto* track = new LimitTrack(*openReturn, lines, PositionCard::scale({call}, rulesModel_), true, block);
      track->setObjectName(QStringLiteral("panelTrack"));
      // The left margin of 52 is the badge's 40 plus the row's spacing of 12; a change to either
      // has to be made here as well.
      auto* under = new QHBoxLayout;
      // Under the text column, past the badge.
      under->setContentsMargins(52, 0, 6, 0);
      under->addWidget(track);
      column->addLayout(under);
    }
  }
  return block;
}

QWidget* StandingPanel::rules(const StandingSummary& summary) {
  // No parent yet: `ruledSection` at the end puts it into the body.
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("panelRules"));
  auto* column = bareColumn(content, 4);
  auto* head = new QHBoxLayout;
  head->setContentsMargins(0, 0, 0, 0);
  head->addWidget(new SectionLabel(qtext(L10n("Rules you follow")), content), 0, Qt::AlignVCenter);
  head->addStretch(1);
  head->addSpacing(8);
  if (const auto regime = regimeNow(*published_.review)) {
    auto* chip = new RegimeChip(regime->second, regime->first, content);
    chip->setObjectName(QStringLiteral("panelRegime"));
    head->addWidget(chip, 0, Qt::AlignVCenter);
  }
  column->addLayout(head);

  std::vector<std::string> followed;
  for (const Standing& standing : summary.each) {
    followed.push_back(standing.rule.id);
    Figures::text(content, Figures::Key::followedSetting(standing.rule.id), standing.rule.spec.setting());
  }
  Figures::text(content, Figures::Key::followedRules(), Figures::list(std::move(followed)));
  // Pointers into `summary.each`, good only while `summary` lives, so they must not reach a
  // handler that runs later.
  std::vector<const Standing*> live;
  std::vector<const Standing*> always;
  // Reminders go to the group at the end and all other states come first; each group keeps the
  // summary's order.
  for (const Standing& standing : summary.each)
    (std::holds_alternative<Standing::Reminder>(standing.state) ? always : live).push_back(&standing);
  auto* list = new QWidget;
  list->setObjectName(QStringLiteral("ruleList"));
  auto* rows = bareColumn(list, 0);
  // Fetched once for all the rows, and `positions` then picks those that belong to each rule.
  const std::vector<PositionCall> calls = positionsModel_.positionCalls();
  const auto rowOf = [&](const Standing& standing, bool settledRow) {
    // The click handler gets its own copy of the id, since the standing may be gone by the time
    // the row is clicked.
    const std::string id = standing.rule.id;
    auto* row = new MenuRuleRow(standing, facts_.now, settledRow, positions(standing, calls),
                                [this, id] { asks_->openRule(id); }, list);
    row->setObjectName(QStringLiteral("ruleRow"));
    rows->addWidget(row);
  };
  for (const Standing* standing : live) rowOf(*standing, settled(*standing, facts_.notes));
  if (!always.empty()) {
    auto* label = new SectionLabel(qtext(L10n("Always")), list);
    label->setObjectName(QStringLiteral("alwaysLabel"));
    // Eight above the label separates it from the rows before it; when it is the first thing in
    // the list, two is enough.
    label->setContentsMargins(0, live.empty() ? 2 : 8, 0, 2);
    rows->addWidget(label);
    for (const Standing* standing : always) rowOf(*standing, false);
  }
  auto* scroll = new BoundedScroll(rulesLimit(), list, content);
  scroll->setObjectName(QStringLiteral("ruleScroll"));
  // Named for a screen reader: it takes the focus to scroll the rules with the keys.
  scroll->setAccessibleName(qtext(L10n("Rules")));
  column->addWidget(scroll);

  if (!facts_.stopHolds) {
    auto* stop = asks_->stopControl(content);
    stop->setObjectName(QStringLiteral("rulesStop"));
    if (stop->appearance() != StopControl::Appearance::nothing) {
      column->addSpacing(2);
      column->addWidget(stop);
    }
  }
  auto* section = ruledSection(content, 16, QMargins(16, 12, 16, 12), body_);
  section->setObjectName(QStringLiteral("rulesSection"));
  return section;
}

QWidget* StandingPanel::beforeYouBuy() {
  if (!beforeYouBuy_) {
    // Made at the first summary and kept from then on, so the connection below is also made just
    // once; connecting at each rebuild would run the handler several times for one change.
    beforeYouBuy_ = new BeforeYouBuy(asks_->checks());
    // The check says "no result" each time it comes on screen, which it does again at every
    // rebuild of the panel: its own state is what counts, so a result on screen keeps its room.
    connect(beforeYouBuy_, &BeforeYouBuy::checkedChanged, this, [this](bool) { setChecked(beforeYouBuy_->checked()); });
  }
  auto* section = ruledSection(beforeYouBuy_, 16, QMargins(16, 16, 16, 16), body_);
  section->setObjectName(QStringLiteral("beforeYouBuySection"));
  // `rebuild` took it out of the old body, which hid it; a new parent alone doesn't bring it back.
  beforeYouBuy_->show();
  return section;
}

QWidget* StandingPanel::footer(const std::optional<StandingSummary>& summary) {
  auto* content = new QWidget;
  auto* column = bareColumn(content, 6);
  auto* row = bareRow(6);
  if (summary) {
    const std::string at = time(summary->asOf, facts_.now, published_.calendar());
    // When the wallets were read.
    auto* read = new ThemedLabel(qtext(L10n("Read at %@", {at})), 12, QFont::Normal, PaletteColor::muted, content);
    read->setObjectName(QStringLiteral("readAt"));
    Figures::time(read, Figures::Key::lastRead(), summary->asOf);
    read->setToolTip(
        plainToolTip(L10n("This status uses your trades as of %@. Trades after that aren't included.", {at})));
    row->addWidget(read, 0, Qt::AlignVCenter);
  }
  // Either the spinner or the button, so while a read is under way the footer offers no way to ask
  // for another.
  if (facts_.progress) {
    auto* spinner = new QProgressBar(content);
    spinner->setObjectName(QStringLiteral("readSpinner"));
    // Equal minimum and maximum make Qt show a busy indicator instead of a share done.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setAccessibleName(qtext(*facts_.progress));
    spinner->setFixedSize(static_cast<int>(std::lround(zoomed(28))), static_cast<int>(std::lround(zoomed(6))));
    row->addWidget(spinner, 0, Qt::AlignVCenter);
  } else {
    auto* again = new IconButton(symbolGlyph("arrow.clockwise").value_or(QString()), qtext(L10n("Read Again")), 24, 12,
                                 content);
    again->setObjectName(QStringLiteral("readAgain"));
    again->setToolTip(plainToolTip(L10n("Read your wallets again")));
    connect(again, &QAbstractButton::clicked, this, [this] { asks_->readAgain(); });
    row->addWidget(again, 0, Qt::AlignVCenter);
  }
  row->addStretch(1);
  auto* open = new AppButton(qtext(L10n("Open Vornacle")), ButtonKind::edged, ControlSize::small, content);
  open->setObjectName(QStringLiteral("openVornacle"));
  connect(open, &QAbstractButton::clicked, this, [this] { asks_->openWindow(); });
  row->addWidget(open, 0, Qt::AlignVCenter);
  column->addLayout(row);
  // Read directly and not from `facts_`. It stands below the time of the last read, so a failed
  // refresh leaves the earlier status on the panel and adds the reason.
  if (const auto& failed = *reads_.refreshError) {
    auto* error = new ThemedLabel(qtext(L10n("Vornacle can't read your wallets: %@", {*failed})), 12, QFont::Normal,
                                  PaletteColor::loss, content);
    error->setObjectName(QStringLiteral("refreshError"));
    error->setWordWrap(true);
    column->addWidget(error);
  }
  // An inset of 0 runs the hairline across the full width, unlike the sections above, whose line
  // keeps 16 from both sides.
  auto* section = ruledSection(content, 0, QMargins(16, 10, 16, 10), body_);
  section->setObjectName(QStringLiteral("panelFooter"));
  return section;
}

// ---- Actions -------------------------------------------------------------------------------------

void StandingPanel::showDay(const DayMark& mark) {
  TradeFocus focus;
  // A list of trades, those of yesterday.
  focus.title = L10n("Yesterday");
  // A day with broken rules opens on the trades that broke them: of five trades with two in
  // `broke`, the list shows two. A day without any shows all five.
  focus.trips = mark.broke.empty() ? mark.tripIDs : mark.broke;
  focus.list = TradeFocus::List::trades;
  asks_->openTrades(focus);
}

}  // namespace qx::app
