/*
 * Lays out one trade as a fixed header, a scrolling column of sections and a fixed footer. The
 * sections are built from the trip, its review and its rule book, and buildSections throws them
 * all away and makes them again when a plan, a seal, a rule choice or the position card changes.
 * What must outlast a rebuild, such as the picked tick and whether fees and fills are open,
 * therefore lives in members and not in widgets. The chart and the text under it share one
 * selection, which combines the pane's own pick with the moment shared across the workspace;
 * refreshReading redraws both without rebuilding the column.
 */
#include "Inspector/TripFooter.h"
#include "Inspector/TripInspector.h"
#include "Inspector/TripNotesView.h"
#include "Inspector/TripPlanBlock.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include "Charts/GapFigures.h"
#include "Foundation/Fmt.h"
#include "Foundation/L10n.h"
#include "LensViews/LensTexts.h"
#include "Model/Published.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Seals/SealsModel.h"
#include "Model/Workspace.h"
#include "Reports/HoldMap.h"
#include "RuleBooks/ReplayResults.h"
#include "Theme/Components.h"
#include "Theme/Display.h"
#include "Theme/NetworkMark.h"
#include "Theme/RuleStateControl.h"
#include "Theme/StateDot.h"
#include "Theme/Tabs.h"
#include "Theme/TextFit.h"
#include "Theme/TextZoom.h"
#include "Theme/Theme.h"
#include "Trades/RowMenus.h"

namespace qx::app {

namespace {

/// The fee toggle's title: its chevron, then "Show" or "Hide Fee Breakdown".
QString feeToggleTitle(bool shown) {
  const QString chevron = symbolGlyph(shown ? "chevron.up" : "chevron.down").value_or(QString());
  return chevron + QStringLiteral(" ") + qtext(shown ? L10n("Hide Fee Breakdown") : L10n("Show Fee Breakdown"));
}

/// A column with no margins and the given spacing.
QVBoxLayout* column(QWidget* owner, int spacing) {
  auto* layout = new QVBoxLayout(owner);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  return layout;
}

// The parent may be null for a label that is itself a section; buildSections then gives it one.
ThemedLabel* wrapped(const std::string& text, double size, QFont::Weight weight, PaletteColor tint, QWidget* parent) {
  auto* label = new ThemedLabel(qtext(text), size, weight, tint, parent);
  label->setWordWrap(true);
  return label;
}

}  // namespace

// The review and the rule book are held by shared pointer, so the pane keeps reading the ones it
// was opened with. Either may be null, and whatever depends on it is then left out. The models are
// kept as references and have to outlive the pane.
TripInspector::TripInspector(RoundTrip trip, const Published& published, Workspace& workspace, RulesModel& rulesModel,
                             SealsModel& sealsModel, NotesModel& notesModel, TripMenu::HooksSource menus,
                             std::shared_ptr<const Review> review, std::shared_ptr<const RuleBook> book,
                             std::set<std::string> leading, std::function<void()> close, QWidget* parent)
    : QWidget(parent),
      trip_(std::move(trip)),
      published_(published),
      workspace_(workspace),
      rulesModel_(rulesModel),
      sealsModel_(sealsModel),
      notesModel_(notesModel),
      menus_(std::move(menus)),
      review_(std::move(review)),
      book_(std::move(book)),
      leading_(std::move(leading)),
      close_(std::move(close)) {
  const std::string id = trip_.id();
  const HoldReport* holds = review_ ? review_->holds.get() : nullptr;
  if (holds) {
    // A trip without an entry leaves ticks_ empty, which later means no strip under the chart and
    // no reading.
    if (const auto entry = holds->byTrip.find(id); entry != holds->byTrip.end()) ticks_ = entry->second;
  }
  moments_ = TripView::momentsOf(holds, id);

  fillGround(this, PaletteColor::surface);

  auto* frame = column(this, 0);
  // Header and footer sit outside the scroll area and are built once, so a rebuild of the sections
  // does not reset them; the header's "Done" mark relies on that.
  auto* top = header();
  frame->addWidget(top);

  auto* scroll = new QScrollArea(this);
  // Named for a screen reader: it takes the focus to scroll the trade with the keys.
  scroll->setAccessibleName(qtext(L10n("Trade")));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  // A bar that is there from the start keeps the text width the same when opening the fees or
  // fills makes the column taller.
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* inner = new QWidget;
  // The layout has to exist before buildSections runs, which fills it and finds the inner widget
  // through it.
  sections_ = new QVBoxLayout(inner);
  sections_->setContentsMargins(18, 6, 18, 24);
  sections_->setSpacing(18);
  buildSections();
  scroll->setWidget(inner);
  frame->addWidget(scroll, 1);
  frame->addWidget(new HairlineRule(Qt::Horizontal, this));
  frame->addWidget(footer());

  // The shared moment takes over the selection when it moves onto this trip.
  momentWatch_ = workspace_.moment.subscribe([this] {
    const auto& moment = *workspace_.moment;
    // Dropping the pane's own pick lets the shared moment show through. A moment on another trip
    // leaves the pick alone, but the reading is refreshed in both cases.
    if (moment && moment->trip == trip_.id()) tick_.reset();
    refreshReading();
  });
  // A plan written or sealed elsewhere shows in its block at once.
  plansWatch_ = sealsModel_.plans.subscribe([this] { buildSections(); });
  sealsWatch_ = sealsModel_.seals.subscribe([this] { buildSections(); });
  // Rule states are read only where there is a book, for the stop line in the chart and the replay
  // section, so without one there is nothing to watch.
  if (book_) {
    choicesWatch_ = rulesModel_.ruleChoices.subscribe([this] { buildSections(); });
    adoptedWatch_ = rulesModel_.adopted.subscribe([this] { buildSections(); });
  }
}

// Replaces every section with a fresh one. It runs from the constructor, from the model watches
// and from showPosition, and may be called any number of times, because it first clears what the
// last run left.
void TripInspector::buildSections() {
  // takeAt hands the layout item to the caller, and deleting the item does not delete its widget,
  // so each is disposed of separately. The widget is hidden at once, as deleteLater keeps it alive
  // until the event loop runs again; that delay also matters when the rebuild starts from a signal
  // of a widget inside a section.
  while (auto* item = sections_->takeAt(0)) {
    if (auto* widget = item->widget()) {
      widget->hide();
      widget->deleteLater();
    }
    delete item;
  }
  // These point into the sections just discarded. The builders set them only under conditions, for
  // example chart_ only with a price path, so a stale pointer would otherwise survive and be used
  // by refreshReading or setShowCosts.
  chart_ = nullptr;
  reading_ = nullptr;
  costsBox_ = nullptr;
  costsToggle_ = nullptr;
  auto* inner = sections_->parentWidget();
  // The card comes from a function so that each rebuild gets a new widget; the previous one was
  // discarded with the other sections.
  QWidget* card = position_.card ? position_.card() : nullptr;
  plan_ = nullptr;
  // A braced list is evaluated from left to right, so the order here is both the order of building
  // and the order on screen. A builder returns null when its section has nothing to show, and the
  // loop skips it.
  for (QWidget* section : {result(), card, price(), rules(), planBlock(), details(), split(), notes(), fills()}) {
    if (!section) continue;
    section->setParent(inner);
    sections_->addWidget(section);
  }
  sections_->addStretch(1);
  // details() makes the fee box closed, so the remembered choice is applied again after each
  // rebuild.
  setShowCosts(showCosts_);
}

// Needs a full rebuild, not just a new card, because the notes section also asks the part whether
// the card carries the note.
void TripInspector::showPosition(PositionPart part) {
  position_ = std::move(part);
  buildSections();
}

const std::vector<HoldReport::Tick>& TripInspector::ticks() const { return ticks_; }

// Gives the chart and the reading one way to read and set the picked tick. The binding captures
// the pane itself, so it must not be used after the pane is gone.
TickBinding TripInspector::selection() {
  // Both halves read the pane's state when called, never a value taken when the binding
  // was made, so a later pick or a moved shared moment shows at once.
  return TickBinding{
      [this] { return TripView::picked(tick_, *workspace_.moment, trip_.id(), moments_, ticks_.size()); },
      [this](std::optional<int> index) {
        // Clearing the pick sets tick_ to none and leaves the shared moment as it was. A tick that
        // belongs to no moment is picked in this pane only; one that does is passed on to the rest
        // of the workspace.
        tick_ = index;
        if (index) {
          if (const auto moment = TripView::momentAt(moments_, *index)) workspace_.moment = moment;
        }
        refreshReading();
      }};
}

// Remembers the choice even when the trade has no fee section, and brings the box and the toggle's
// title in line with it when they exist.
void TripInspector::setShowCosts(bool show) {
  showCosts_ = show;
  if (costsBox_) costsBox_->setVisible(show);
  // qobject_cast gives null for a null pointer too, so this also covers a trade without a toggle.
  if (auto* toggle = qobject_cast<AppButton*>(costsToggle_)) {
    toggle->setText(feeToggleTitle(show));
  }
}

// ---- Header -------------------------------------------------------------------------------

QWidget* TripInspector::header() {
  auto* box = new QWidget(this);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(18, 16, 14, 8);
  row->setSpacing(2);

  auto* titles = new QWidget(box);
  auto* stack = column(titles, 2);
  auto* line = new QHBoxLayout;
  line->setSpacing(8);
  auto* symbol = new ThemedLabel(qtext(trip_.symbol), 20, QFont::Bold, PaletteColor::ink, titles);
  QFont font = symbol->font();
  font.setLetterSpacing(QFont::AbsoluteSpacing, -0.3);
  symbol->setFont(font);
  markAsHeading(symbol);
  line->addWidget(symbol);
  line->addWidget(new NetworkMark(trip_.asset.network, 18, titles));
  line->addStretch(1);
  stack->addLayout(line);
  const std::string when = TripView::when(trip_, published_.now(), published_.calendar());
  // The dates and times wrap rather than end in an ellipsis: the last time is what a narrow
  // pane would have hidden.
  auto* dates = wrapped(when, 12, QFont::Normal, PaletteColor::muted, titles);
  dates->setTextFormat(Qt::PlainText);
  dates->setToolTip(plainToolTip(when));
  stack->addWidget(dates);
  row->addWidget(titles, 1, Qt::AlignTop);

  // The network's own coin has no contract address, so it gets neither copy button.
  if (trip_.asset.address != "native") {
    auto* copy = new IconButton(symbolGlyph("doc.on.doc").value_or("⧉"), qtext(L10n("Copy the Address")), 26, 13, box);
    copy->setToolTip(plainToolTip(trip_.asset.address));
    // Once copied, the button shows a check and reads "Done" for as long as the pane lives.
    auto* done = new IconButton(symbolGlyph("checkmark").value_or("✓"), qtext(L10n("Done")), 26, 13, box);
    done->setObjectName("copiedAddress");
    done->setToolTip(plainToolTip(trip_.asset.address));
    done->hide();
    // Two buttons trade places instead of one changing its look. Both copy the address, so a
    // second click on the check still works.
    connect(copy, &QAbstractButton::clicked, this, [this, copy, done] {
      QGuiApplication::clipboard()->clear();
      QGuiApplication::clipboard()->setText(qtext(trip_.asset.address));
      copied_ = true;
      copy->hide();
      done->show();
    });
    connect(done, &QAbstractButton::clicked, this, [this] {
      QGuiApplication::clipboard()->clear();
      QGuiApplication::clipboard()->setText(qtext(trip_.asset.address));
    });
    copy->setObjectName("copyAddress");
    row->addWidget(copy, 0, Qt::AlignTop);
    row->addWidget(done, 0, Qt::AlignTop);
  }
  // The link button exists only when an explorer page could be made for the trip; its URL is
  // copied into the handler because the optional ends with this block.
  if (const auto link = explorerLink(trip_)) {
    auto* open = new IconButton(symbolGlyph("arrow.up.right.square").value_or("↗"), qtext(link->title), 26, 13, box);
    const QUrl url = link->url;
    connect(open, &QAbstractButton::clicked, this, [url] { openInBrowser(url); });
    row->addWidget(open, 0, Qt::AlignTop);
  }
  auto* close = new CloseButton(qtext(L10n("Close")), box);
  connect(close, &QAbstractButton::clicked, this, [this] {
    if (close_) close_();
  });
  row->addWidget(close, 0, Qt::AlignTop);
  return box;
}

// ---- Result -------------------------------------------------------------------------------

QWidget* TripInspector::result() {
  auto* box = new QWidget;
  auto* stack = column(box, 3);
  auto* top = new QWidget(box);
  auto* flow = new FlowLayout(top, 10);
  const double pnl = TripView::figure(trip_);
  auto* figure = new ThemedLabel(qtext(Display::usd(pnl, true)), 30, QFont::DemiBold, TripView::figureTint(pnl), top);
  QFont font = figure->font();
  font.setLetterSpacing(QFont::AbsoluteSpacing, -0.6);
  figure->setFont(font);
  flow->addWidget(figure);
  auto* line = new ThemedLabel(qtext(Display::prose(TripView::resultLine(trip_))), 12.5, QFont::Normal,
                               PaletteColor::muted, top);
  flow->addWidget(line);
  stack->addWidget(top);
  // The line needs a review, its ev part and an entry for this very trip; if one of them is
  // missing the line is left out without a placeholder.
  if (review_ && review_->ev) {
    if (const auto entry = review_->ev->trades.find(trip_.id()); entry != review_->ev->trades.end()) {
      stack->addSpacing(4);
      stack->addWidget(wrapped(TripView::evLine(entry->second), 12.5, QFont::Normal, PaletteColor::body, box));
    }
  }
  if (const auto note = TripView::transferNote(trip_)) {
    stack->addSpacing(4);
    stack->addWidget(wrapped(symbolGlyph("arrow.left.arrow.right").value_or(QString()).toStdString() + " " + *note, 12, QFont::Normal, PaletteColor::muted, box));
  }
  return box;
}

// ---- Price --------------------------------------------------------------------------------

QWidget* TripInspector::price() {
  const PricePath* path = trip_.path.get();
  // Without a path an open trade shows what other wallets did instead, which may be nothing at
  // all, while a closed one says that the history is missing.
  if (!path) {
    if (!trip_.isClosed()) return others();
    return wrapped(L10n("This trade has no price history."), 12, QFont::Normal, PaletteColor::muted, nullptr);
  }
  auto* box = new QWidget;
  auto* stack = column(box, 8);
  std::optional<PathChart::Stop> stop;
  if (book_) {
    // The stop depends on which rules are on and on each rule's state, which is why the rule
    // watches rebuild the sections.
    stop = TripView::priceStop(trip_, *book_, rulesModel_.rulesOn(),
                               [this](const RuleBook::Rule& rule) { return rulesModel_.state(rule); });
  }
  std::optional<PathChart::Strip> strip;
  // The strip gets the pane's ticks and, as a set of indices, those that carry a moment. With no
  // ticks it stays unset, and the chart is made without one.
  if (!ticks_.empty()) {
    PathChart::Strip s;
    s.ticks = ticks_;
    for (const auto& moment : moments_) s.moments.insert(static_cast<int>(moment.id.tick));
    strip = std::move(s);
  }
  // The chart gets the same kind of binding the reading uses, so a pick in one shows in the other.
  chart_ = new PricePathChart(trip_, *path, stop, strip, selection(), box);
  if (const std::string help = TripView::pathHelp(*path); !help.empty()) chart_->setToolTip(plainToolTip(help));
  stack->addWidget(chart_);
  if (!ticks_.empty()) {
    auto* reading = new QWidget(box);
    reading_ = column(reading, 5);
    stack->addWidget(reading);
    // Fills the reading right away, since a rebuild does not cause a change of selection that
    // would do it.
    refreshReading();
  }
  if (const auto line = TripView::excursionLine(trip_, *path)) {
    stack->addWidget(wrapped(*line, 12.5, QFont::Normal, PaletteColor::body, box));
  }
  if (const auto line = TripView::roomLine(trip_)) {
    stack->addWidget(symbolLine("person.2", PaletteColor::body, *line, PaletteColor::body, box));
  }
  return box;
}

// Repaints the chart and its strip and writes the text below again for the current pick. It is
// safe to call in any state of the column: without a chart or a reading the matching part is
// skipped.
void TripInspector::refreshReading() {
  if (chart_) {
    chart_->update();
    if (chart_->strip()) chart_->strip()->update();
  }
  if (!reading_) return;
  // Only the reading's own labels are replaced here; the chart above stays the same object, so a
  // pick made on it does not destroy it.
  while (auto* item = reading_->takeAt(0)) {
    if (auto* widget = item->widget()) widget->deleteLater();
    delete item;
  }
  auto* owner = reading_->parentWidget();
  // Asks the binding rather than tick_, because the pick may come from the shared moment while
  // tick_ is empty.
  const auto shown = selection().get();
  if (!shown) {
    reading_->addWidget(wrapped(TripView::unselectedReading(ticks_), 12.5, QFont::Normal, PaletteColor::body, owner));
  } else {
    // The index counts into ticks_, the list the strip was given. The reading exists only when
    // that list is not empty.
    const auto& tick = ticks_[static_cast<std::size_t>(*shown)];
    reading_->addWidget(
        wrapped(EvalStrip::describe(tick, trip_.openedAt), 12.5, QFont::DemiBold, PaletteColor::ink, owner));
    for (const auto& sentence : HoldMap::lines(tick)) {
      reading_->addWidget(wrapped(sentence, 12.5, QFont::Normal, PaletteColor::body, owner));
    }
    for (const auto& moment : moments_) {
      // At most one moment is used: the first on the picked tick ends the loop, even when it has
      // no earlier trades to link to.
      if (moment.id.tick != *shown) continue;
      if (!moment.trades.empty()) {
        TradeFocus focus;
        // A chip over the earlier trades behind a costly moment
        focus.title = L10n("Earlier trades at a similar moment");
        // The trips go into a set, so a trade listed twice counts once in the focus.
        focus.trips = std::set<std::string>(moment.trades.begin(), moment.trades.end());
        auto* link = new ShowTrades(focus, owner);
        connect(link, &ShowTrades::showFocus, this, [this](const TradeFocus& f) { workspace_.apply(f); });
        reading_->addSpacing(2);
        reading_->addWidget(link, 0, Qt::AlignLeft);
      }
      break;
    }
  }
  // The caution closes the reading whether or not a tick is picked.
  reading_->addWidget(wrapped(L10n("Based on your earlier trades. When you exited, you may have known things the strip "
                                   "doesn't capture."),
                              11.5, QFont::Normal, PaletteColor::muted, owner));
}

QWidget* TripInspector::others() {
  const Room* room = trip_.room.get();
  // No room or no members means no section; the null return makes buildSections leave it out.
  if (!room || room->members <= 0) return nullptr;
  const double share = room->now();
  auto* box = new QWidget;
  auto* stack = column(box, 8);
  stack->addWidget(new SectionLabel(qtext(L10n("Others in it")), box));
  auto* row = new QWidget(box);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(10);
  line->addWidget(new ThemedLabel(symbolGlyph("person.2").value_or(QString()), 13, QFont::Normal, PaletteColor::muted, row));
  auto* middle = new QWidget(row);
  auto* middleStack = column(middle, 5);
  middleStack->addWidget(new ThemedLabel(
      qtext(Display::inflected("^[%lld wallet](inflect: true) bought near you", {room->members})), 12.5,
      QFont::Normal, PaletteColor::ink, middle));
  // The two parts add up to the whole: a share of 0.3 fills 0.3 of the bar in the loss colour and
  // leaves 0.7 as the background.
  auto* bar = new SplitBar(share, 1 - share, PaletteColor::loss, PaletteColor::well, 6, middle);
  bar->setMaximumWidth(static_cast<int>(zoomed(180)));
  middleStack->addWidget(bar);
  line->addWidget(middle, 1);
  auto* right = new QWidget(row);
  auto* rightStack = column(right, 0);
  rightStack->addWidget(new ThemedLabel(qtext(Display::pct(share)), 15, QFont::Bold,
                                        share >= 0.5 ? PaletteColor::loss : PaletteColor::ink, right),
                        0, Qt::AlignRight);
  // Under the part of their tokens that other wallets sold
  rightStack->addWidget(new ThemedLabel(qtext(L10n("sold")), 11, QFont::Normal, PaletteColor::muted, right), 0,
                        Qt::AlignRight);
  line->addWidget(right);
  const std::string spoken =
      Display::inflected("^[%lld wallet](inflect: true) bought around your entry and sold %@ of those tokens.",
                         {room->members, Display::pct(share)});
  // The icon, the bar and the separate figures make little sense read one by one, so the row
  // carries one full sentence for screen readers and as its tooltip.
  row->setAccessibleName(qtext(spoken));
  row->setToolTip(plainToolTip(spoken));
  stack->addWidget(row);
  return box;
}

// ---- Rules --------------------------------------------------------------------------------

QWidget* TripInspector::rules() {
  if (!book_) return nullptr;
  // pairs holds the rules shown for this trade, whether on or off, and onPairs those of them that
  // are on. The list below shows the first; the total uses only the second.
  const auto pairs = TripView::pairs(trip_, *book_, leading_);
  if (pairs.empty()) return nullptr;
  const auto on = rulesModel_.rulesOn();
  const auto onPairs = TripView::onPairs(pairs, on);

  auto* box = new QWidget;
  auto* stack = column(box, 8);
  stack->addWidget(new SectionLabel(qtext(L10n("In the replay")), box));
  auto* card = new FilledBox(PaletteColor::accentSoft, 12, box);
  auto* inside = new QVBoxLayout(card);
  inside->setContentsMargins(12, 12, 12, 12);
  inside->setSpacing(10);
  // With no rule on that touches the trade there is no difference to show, so a sentence takes the
  // place of the figure and the bar.
  if (!onPairs.empty()) {
    std::vector<Replay::Effect> effects;
    for (const auto& pair : onPairs) effects.push_back(pair.effect);
    const double outcome = ReplayResults::outcome(trip_, effects);
    // The difference between the replayed and the real result: a trade that lost 120 and would
    // have lost 50 gives -50 - (-120) = 70 kept. A negative figure means the rules would have done
    // worse.
    const double keep = outcome - trip_.realizedPnL();
    auto* keepRow = new QWidget(card);
    auto* keepLine = new QHBoxLayout(keepRow);
    keepLine->setContentsMargins(0, 0, 0, 0);
    keepLine->addWidget(
        new ThemedLabel(qtext(L10n("Your rules keep")), 12.5, QFont::DemiBold, PaletteColor::accentInk, keepRow),
        0, Qt::AlignBaseline);
    keepLine->addStretch(1);
    keepLine->addWidget(new ThemedLabel(qtext(Display::usd(keep, true)), 17, QFont::DemiBold,
                                        TripView::keepTint(keep), keepRow),
                        0, Qt::AlignBaseline);
    inside->addWidget(keepRow);
    inside->addWidget(new GapBar(trip_.realizedPnL(), outcome,
                                 GapBar::Labels{L10n("As you traded"), L10n("With your rules")}, false, card));
  } else {
    inside->addWidget(
        new ThemedLabel(qtext(L10n("Your replay rules don't change it")), 12.5, QFont::DemiBold, PaletteColor::body, card));
  }
  inside->addWidget(new HairlineRule(Qt::Horizontal, card));
  auto* list = new QWidget(card);
  auto* rows = column(list, 0);
  for (const auto& pair : pairs) {
    const RuleState state = rulesModel_.state(*pair.rule);
    // A rule that is off stays in the list in muted colours, so the trader still sees what it
    // would have done.
    const bool isOn = on.contains(pair.rule->id());
    auto* row = new QWidget(list);
    row->setObjectName(qtext(pair.rule->id()));
    row->setFixedHeight(static_cast<int>(zoomed(28)));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    line->addWidget(new StateDot(state, !isOn, row));
    auto* name = new ThemedLabel(qtext(pair.rule->name), 12.5, QFont::Medium,
                                 isOn ? PaletteColor::ink : PaletteColor::muted, row);
    name->setMinimumWidth(0);
    // An ignored width hint lets a long rule name give way, so the state, the symbol and the
    // effect beside it keep their space.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    line->addWidget(name, 1);
    line->addWidget(new ThemedLabel(qtext(RuleStateControl::title(state)), 11, QFont::Normal, PaletteColor::muted, row));
    line->addSpacing(4);
    // Each row is worked out from its own effect alone, while the figure at the top passes all
    // active effects together, so the rows are not meant as parts of that sum.
    const auto change = ReplayResults::change(trip_, {pair.effect});
    line->addWidget(new ThemedLabel(symbolGlyph(TripView::changeSymbol(change)).value_or(QString()), 11,
                                    QFont::Medium, PaletteColor::muted, row));
    line->addWidget(new ThemedLabel(qtext(TripView::shortText(pair.effect, trip_)), 12.5, QFont::Normal,
                                    isOn ? PaletteColor::body : PaletteColor::muted, row));
    row->setToolTip(plainToolTip(TripView::rowHelp(pair, trip_)));
    rows->addWidget(row);
  }
  inside->addWidget(list);
  auto* estimate = new QWidget(card);
  auto* estimateLine = new QHBoxLayout(estimate);
  estimateLine->setContentsMargins(0, 0, 0, 0);
  estimateLine->setSpacing(2);
  estimateLine->addWidget(
      new ThemedLabel(qtext(L10n("This is an estimate.")), 11.5, QFont::Normal, PaletteColor::muted, estimate));
  estimateLine->addWidget(new AboutButton(qtext(TripView::estimateText(pairs, onPairs, trip_)), nullptr, estimate));
  estimateLine->addStretch(1);
  inside->addWidget(estimate);
  stack->addWidget(card);
  return box;
}

// ---- Plan and seal --------------------------------------------------------------------------

QWidget* TripInspector::planBlock() {
  // The block appears only for a trade with a plan. The seal may be missing and is passed on as it
  // is.
  const std::optional<TradePlan> plan = sealsModel_.plan(trip_);
  if (!plan) return nullptr;
  const Calendar& calendar = published_.calendar();
  // The report is worked out against the time of this build, and plan_ points to the block until
  // the next rebuild clears it.
  plan_ = new TripPlanBlock(trip_, *plan, Plans::report(*plan, trip_, calendar, published_.now()),
                            sealsModel_.seal(*plan), calendar);
  return plan_;
}

// ---- Details ------------------------------------------------------------------------------

QWidget* TripInspector::details() {
  auto* box = new QWidget;
  auto* stack = column(box, 8);
  stack->addWidget(new SectionLabel(qtext(L10n("Details")), box));
  stack->addWidget(new DetailList(TripView::facts(trip_, review_.get()), box));
  if (TripView::hasCosts(trip_)) {
    // The toggle starts with the closed title to match the hidden box below; buildSections then
    // sets both from showCosts_.
    auto* toggle = new AppButton(feeToggleTitle(false), ButtonKind::quiet,
                                 shifted(ControlSize::small, zoomStep()), box);
    costsToggle_ = toggle;
    // Goes through setShowCosts so the member, the box and the title change together.
    connect(toggle, &QAbstractButton::clicked, this, [this] { setShowCosts(!showCosts_); });
    stack->addWidget(toggle, 0, Qt::AlignLeft);
    auto* costs = new FilledBox(PaletteColor::well, 10, box);
    auto* rows = new QVBoxLayout(costs);
    rows->setContentsMargins(12, 12, 12, 12);
    rows->setSpacing(6);
    for (const auto& line : TripView::costRows(trip_)) {
      // An empty value marks a row that is a sentence and not a figure; it gets one wrapping label
      // across the full width instead of two cells.
      if (line.value.empty()) {
        // A sentence under the figures: the router, the venue.
        auto* sentence = new ThemedLabel(qtext(line.text()), 12.5, QFont::Normal, line.tint, costs);
        sentence->setWordWrap(true);
        rows->addSpacing(2);
        rows->addWidget(sentence);
        continue;
      }
      auto* row = new QWidget(costs);
      auto* cells = new QHBoxLayout(row);
      cells->setContentsMargins(0, 0, 0, 0);
      auto* title = new ThemedLabel(qtext(line.title), 12.5, QFont::Normal, line.tint, row);
      title->setTextFormat(Qt::PlainText);
      cells->addWidget(title);
      cells->addSpacing(8);
      cells->addStretch(1);
      cells->addWidget(new ThemedLabel(qtext(line.value), 12.5, QFont::Normal, line.tint, row));
      row->setToolTip(plainToolTip(line.help));
      rows->addWidget(row);
    }
    costsBox_ = costs;
    costs->hide();
    stack->addWidget(costs);
  }
  return box;
}

QWidget* TripInspector::split() {
  // The least of the split rows: one labelled row per part.
  if (!trip_.split) return nullptr;
  auto* box = new QWidget;
  auto* stack = column(box, 8);
  stack->addWidget(new SectionLabel(qtext(L10n("Where the result came from")), box));
  stack->addWidget(new DetailList(TripView::splitRows(*trip_.split), box));
  return box;
}

// ---- Tags and note, fills and footer ------------------------------------------------------

QWidget* TripInspector::notes() {
  // While the position card carries the note, this section keeps only the tags.
  const bool cardKeepsNote = position_.decides && position_.decides();
  // The title and the last argument change together: with the card carrying the note the section
  // is called "Tags" and gets false, otherwise "Tags and note" and true. That avoids two places to
  // edit the same note.
  return new TripNotesView(published_, notesModel_, trip_.id(), cardKeepsNote ? L10n("Tags") : L10n("Tags and note"),
                           !cardKeepsNote);
}

// Lists the trade's fills as cards under a header that opens and closes them. The cards are all
// built up front and only hidden, so the toggle has nothing to load.
QWidget* TripInspector::fills() {
  auto* box = new QWidget;
  auto* stack = column(box, 10);
  stack->addWidget(new HairlineRule(Qt::Horizontal, box));
  auto* head = new QWidget;
  auto* headRow = new QHBoxLayout(head);
  headRow->setContentsMargins(0, 0, 0, 0);
  auto* headText = new ThemedLabel(qtext(L10n("Fills and explorer links · %lld", {static_cast<long long>(trip_.fills.size())})),
                                   12.5, QFont::DemiBold, PaletteColor::body, head);
  headRow->addWidget(headText);
  headRow->addStretch(1);
  auto* chevron = new ThemedLabel(QString(), 11, QFont::DemiBold, PaletteColor::body, head);
  headRow->addWidget(chevron);
  auto* toggle = new BareButton(head, box);
  toggle->setObjectName("fillsToggle");
  toggle->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  stack->addWidget(toggle);
  auto* list = new QWidget(box);
  auto* cards = column(list, 10);
  const Calendar calendar = published_.calendar();
  for (const auto& fill : trip_.fills) {
    auto* card = new FilledBox(PaletteColor::well, 10, list);
    card->setObjectName(qtext(fill.id));
    auto* lines = new QVBoxLayout(card);
    lines->setContentsMargins(12, 12, 12, 12);
    lines->setSpacing(3);
    auto* top = new QHBoxLayout;
    top->addWidget(new ThemedLabel(qtext(TripView::fillLabel(fill)), 13, QFont::DemiBold, PaletteColor::ink, card));
    top->addStretch(1);
    top->addWidget(new ThemedLabel(qtext(Display::usd(fill.usd)), 13, QFont::DemiBold, PaletteColor::ink, card));
    lines->addLayout(top);
    auto* bottom = new QHBoxLayout;
    // The time, amount and price wrap rather than lose their last figures to an ellipsis.
    auto* when = wrapped(TripView::fillLine(fill, calendar), 12, QFont::Normal, PaletteColor::muted, card);
    when->setTextFormat(Qt::PlainText);
    bottom->addWidget(when, 1);
    // A fill without an explorer page simply gets no button, and its line of text takes the full
    // width.
    if (const auto url = TripView::fillLink(fill)) {
      auto* open = new IconButton(symbolGlyph("arrow.up.right.square").value_or("↗"), qtext(L10n("Open in block explorer")),
                                  22, 12, card);
      open->setObjectName("fillLink");
      open->setToolTip(qtext(L10n("Open in block explorer")));
      // The link is copied into the handler, since the optional it comes from ends with this pass
      // of the loop.
      connect(open, &QAbstractButton::clicked, this, [link = *url] { openInBrowser(link); });
      bottom->addWidget(open);
    }
    lines->addLayout(bottom);
    cards->addWidget(card);
  }
  // Brings the list, the chevron and the spoken state in line with showFills_. As that is a
  // member, a rebuilt section opens the way the trader left it.
  const auto refresh = [this, list, chevron, toggle] {
    list->setVisible(showFills_);
    // The chevron points down while the cards are shown.
    chevron->setText(symbolGlyph(showFills_ ? "chevron.down" : "chevron.forward").value_or(showFills_ ? "⌄" : "›"));
    toggle->setAccessibleDescription(qtext(showFills_ ? L10n("shown") : L10n("not shown")));
  };
  // Called once by hand before any click, because the chevron is made empty and the list visible.
  refresh();
  stack->addWidget(list);
  connect(toggle, &QAbstractButton::clicked, this, [this, refresh] {
    showFills_ = !showFills_;
    refresh();
  });
  return box;
}

QWidget* TripInspector::footer() {
  // The hooks are fetched once, when the footer is made. Without a source it gets empty ones,
  // which leave the replay and the token's removal disabled but keep copying the address and
  // saving a proof available.
  return new TripFooter(trip_, published_, sealsModel_, menus_ ? menus_() : TripMenu::Hooks{}, close_, this);
}

}  // namespace qx::app
