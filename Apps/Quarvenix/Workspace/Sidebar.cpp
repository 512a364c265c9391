/*
 * Computes the sidebar's sections as plain data from the review, the rule book and live model
 * state, then turns that data into row widgets. The static functions do the computing, so the same
 * counts and rows can be had without a sidebar. The constructor builds the fixed frame and
 * subscribes to the observed values, whose changes lead to a rebuild. A rebuild compares the new
 * sections, current item and tip with those on show and replaces the rows only when one of them
 * differs. Clicks on rows go to the workspace, while wallets, own rules and the charts tip go
 * through the asks object. The drawn form leaves out the tip, the context menus and the scroll
 * bar.
 */
#include "Workspace/Sidebar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "Evaluation/Outlook.h"
#include "Foundation/L10n.h"
#include "Model/Lenses/LensesModel.h"
#include "Model/Positions/PositionsModel.h"
#include "Model/Published.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Shortcut.h"
#include "Model/Slices.h"
#include "Model/Workspace.h"
#include "RulesPage/RuleSections.h"
#include "Theme/Components.h"
#include "Theme/Display.h"
#include "Theme/Figures.h"
#include "Theme/NetworkMark.h"
#include "Theme/StateDot.h"
#include "Theme/Tabs.h"
#include "Theme/Theme.h"
#include "Trades/RowMenus.h"
#include "Workspace/BandContent.h"

namespace qx::app {
namespace {

using Item = Workspace::SidebarItem;
using Page = Workspace::Page;

/// Off without the model's rule book, as every rule's state is.
bool isFollowing(const RulesModel& rulesModel, const RuleBook::Rule& rule) {
  return rulesModel.state(rule) == RuleState::following;
}

// The gallery counts as a chart page as well, so going to it retires the charts tip just as a
// single chart does.
bool chartPage(const Page& page) { return page.kind == Page::Kind::chart || page.kind == Page::Kind::moreCharts; }

// A symbol without a glyph gives an empty string, and the row then keeps a blank icon column.
QString glyph(const std::string& symbol) { return symbolGlyph(symbol).value_or(QString()); }

}  // namespace

bool Sidebar::ready(const NextRule::Progress& p) {
  // Whole numbers: followed / trades >= 4/5 without a rounding step at the boundary.
  return p.days >= 14 && p.trades >= 5 && 5 * p.followed >= 4 * p.trades;
}

std::vector<CheckIn> Sidebar::gone(const RulesModel& rulesModel, const RuleBook& book) {
  // Until the model has check-ins, no rule is reported as gone and the sidebar lists only rules
  // found in the book.
  if (!rulesModel.checkIns->has_value()) return {};
  return goneCheckIns(book.rules, (*rulesModel.checkIns)->each);
}

std::set<std::string> Sidebar::followed(const RulesModel& rulesModel, const RuleBook& book) {
  std::set<std::string> ids;
  // The ids must be the ones sections() gives its followed rows, rule.id() here and the check-in's
  // rule id below, since rebuild() uses this set to find the current row.
  for (const auto& rule : book.rules)
    if (isFollowing(rulesModel, rule)) ids.insert(rule.id());
  for (const auto& checkIn : gone(rulesModel, book)) ids.insert(checkIn.rule.id);
  return ids;
}

namespace {

/// What the chart tabs show besides the lenses; `outlook` is whether the outlook exists.
BandState bandState(bool outlook, const Observed<std::shared_ptr<const ShadowReport>>& shadows,
                    const Observed<bool>& comparePublic, const PositionsModel& positionsModel, const Review& review) {
  BandState state;
  state.shadows = *shadows != nullptr;
  state.comparePublic = *comparePublic;
  state.outlook = outlook;
  state.thesis = BandContent::hasThesis(positionsModel, review);
  // Without a pass book the field keeps its default value.
  if (const auto& book = *positionsModel.passBook) state.passBookLooks = book->looks;
  return state;
}

/// Whether the outlook of the model's review exists, without drawing its thousand paths: a
/// change of the rules draws them again only once the outlook is shown.
bool outlookOf(const Published& published) {
  const auto& current = *published.review;
  // The null checks come first: the review is dereferenced for its trips only once both it and the
  // book are there.
  return current && *published.book && Outlook::exists(current->trips);
}

}  // namespace

std::vector<BandTab> Sidebar::tabs(const Published& published, const BandReads& reads,
                                   const PositionsModel& positionsModel, const LensesModel& lensesModel,
                                   const Review& review, const RuleBook& book) {
  // Whether the outlook exists is judged from the published review, while the lenses come from the
  // review and book passed in.
  return Band::tabs(bandState(outlookOf(published), reads.shadows, reads.comparePublic, positionsModel, review),
                    review, lensesModel.slices(review, book));
}

std::vector<BandTab> Sidebar::shownTabs() {
  // Which lenses have data changes only with what the slices are cut from besides the rules
  // (the review and book are this sidebar's own): following a rule cuts no slice again here.
  const Slicing key{reads_.notes.notifications(), reads_.seals.notifications(), reads_.plans.notifications()};
  // The key is a set of change counters, so equal keys mean that notes, seals and plans have not
  // changed since the lenses were worked out. One more change of the notes gives another key and a
  // fresh cut. Data that the slices come to depend on later has to join this key, or the cached
  // lenses go stale.
  if (!lensesFor_ || !(*lensesFor_ == key)) {
    lenses_ = Band::shownLenses(lensesModel_.slices(*review_, *book_));
    lensesFor_ = key;
  }
  // The outlook of the review this sidebar shows: its chart rows are all of that review's.
  return Band::tabs(
      bandState(Outlook::exists(review_->trips), reads_.shadows, reads_.comparePublic, positionsModel_, *review_),
      *review_, lenses_);
}

long long Sidebar::moreCharts(const Published& published, const BandReads& reads,
                              const PositionsModel& positionsModel, const LensesModel& lensesModel,
                              const Review& review, const RuleBook& book) {
  return moreCharts(tabs(published, reads, positionsModel, lensesModel, review, book));
}

long long Sidebar::moreCharts(const std::vector<BandTab>& all) {
  // Gives the number for the tip, which names Habits and Days itself and so must not count them
  // again: rules, days, habits and 6 further tabs give 6. The exclusions are written out here,
  // whereas sections() leaves out whatever BandTab::sidebar() lists, so a change to that list does
  // not reach this count.
  return std::count_if(all.begin(), all.end(), [](const BandTab& tab) {
    return tab.which != BandTab::Case::rules && tab.which != BandTab::Case::days && tab.which != BandTab::Case::habits;
  });
}

std::vector<Sidebar::Part> Sidebar::sections(const Published& published, const RulesModel& rulesModel,
                                             const BandReads& reads, const PositionsModel& positionsModel,
                                             const LensesModel& lensesModel, const Review& review,
                                             const RuleBook& book) {
  // Works out the tabs and hands over to the other overload, which rebuild() calls directly with
  // tabs it already has.
  return sections(rulesModel, positionsModel, review, book,
                  tabs(published, reads, positionsModel, lensesModel, review, book));
}

std::vector<Sidebar::Part> Sidebar::sections(const RulesModel& rulesModel, const PositionsModel& positionsModel,
                                             const Review& review, const RuleBook& book,
                                             const std::vector<BandTab>& all) {
  // The order in which parts and rows are added is the order on screen, and rebuild() compares
  // them in that order too.
  std::vector<Part> parts;

  // ---- Pages ----
  Part pages{"pages", std::nullopt, false, {}};
  // The empty braces after the symbol mean no tint of its own, so label() colours the icon by
  // selection.
  pages.rows.push_back({Item::of(Page::overview()), L10n("Overview"), "square.grid.2x2", {}, Trailing::none(), {}});
  pages.rows.push_back(
      {Item::of(Page::trades()), L10n("Trades"), "list.bullet", {}, Trailing::of((long long)book.closed.size()), {}});
  const auto undecided = static_cast<long long>(positionsModel.undecided().size());
  Trailing positions;
  // Waiting decisions take the place of the plain count: with 7 open positions and 2 undecided the
  // row shows a badge of 2, and with none undecided it shows 7.
  if (undecided >= 1) {
    positions = Trailing::badge(undecided, Display::inflected("^[%lld decision](inflect: true)", {undecided}));
  } else {
    positions = Trailing::of(std::count_if(review.trips.begin(), review.trips.end(),
                                           [](const RoundTrip& trip) { return !trip.isClosed(); }));
  }
  pages.rows.push_back({Item::of(Page::positions()), L10n("Open positions"), "hourglass", {}, positions, {}});
  parts.push_back(std::move(pages));

  // ---- Rules ----
  Part rules{"rules", L10n("Rules"), true, {}};
  std::optional<std::string> readyID;
  // Only the rule followed last can earn the ready mark, and only once its progress passes
  // ready(); otherwise readyID stays empty and every rule keeps the ordinary pin.
  if (const auto last = rulesModel.lastFollowed(); last && ready(last->progress)) readyID = last->rule.id;
  for (const auto& rule : book.rules) {
    if (!isFollowing(rulesModel, rule)) continue;
    // The comparison goes by pin, the id an adoption carries, while the row itself is keyed by
    // rule.id().
    const bool isReady = readyID && *readyID == rule.pinID();
    // The help grows in steps: name and text, then the kept amount if it reaches half a cent, then
    // the ready note. An amount of 0.004 is left out here, though the figure beside the name still
    // appears.
    std::string help = Display::prose(rule.fullName() + ": " + rule.text);
    // The figure beside the name is what the rule keeps over every trade; the needs-you list
    // gives what the trades that broke it cost.
    if (rule.keeps && std::abs(*rule.keeps) >= 0.005) help += " " + keepsText(*rule.keeps);
    if (isReady) help += " " + L10n("You can follow the next rule.");
    rules.rows.push_back({Item::followed(rule.id()), rule.name, isReady ? "checkmark.seal.fill" : "pin.fill",
                          PaletteColor::accent, rule.keeps ? Trailing::keeps(*rule.keeps) : Trailing::none(), help});
  }
  // These rules have no entry in the book, so name and id come from the check-in, and the row
  // carries a note where a figure would stand.
  for (const auto& checkIn : gone(rulesModel, book)) {
    rules.rows.push_back({Item::followed(checkIn.rule.id), checkIn.rule.name, "pin", PaletteColor::muted,
                          Trailing::note(L10n("Not found")),
                          L10n("This rule doesn't show up in these trades. Its track record continues.")});
  }
  // Added whatever the loops above produced, so the section offers a way to the rules page even
  // when no rule is followed.
  rules.rows.push_back(
      {Item::of(Page::rules()), L10n("All rules"), "checklist", {}, Trailing::of((long long)book.rules.size()), {}});
  parts.push_back(std::move(rules));

  // ---- Charts ----
  Part charts{"charts", L10n("Charts"), false, {}};
  // Counts leaks that are not outcomes, the number shown beside the Habits row.
  const auto habits = std::count_if(review.insights.begin(), review.insights.end(), [](const Insight& insight) {
    return insight.kind == Insight::Kind::leak && !insight.isOutcome();
  });
  const auto& own = BandTab::sidebar();
  // Walks the fixed list rather than the available tabs, so the rows keep their order whichever
  // charts exist; a chart without data is skipped.
  for (const auto& tab : own) {
    if (std::find(all.begin(), all.end(), tab) == all.end()) continue;
    // Only the habits row carries a number, and only from 1 up, so that it never shows a zero.
    const bool counted = tab.which == BandTab::Case::habits && habits >= 1;
    charts.rows.push_back({Item::of(Page::chart(tab)), tab.title(), std::string(tab.symbol()), {},
                           counted ? Trailing::of(habits) : Trailing::none(), {}});
  }
  // Everything available that has no row of its own above, apart from the rules tab, is gathered
  // behind one row. With nothing left over that row is not added.
  const auto rest = std::count_if(all.begin(), all.end(), [&](const BandTab& tab) {
    return tab.which != BandTab::Case::rules && std::find(own.begin(), own.end(), tab) == own.end();
  });
  if (rest > 0)
    charts.rows.push_back({Item::of(Page::moreCharts()), L10n("More Charts"), "square.stack", {}, Trailing::of(rest), {}});
  parts.push_back(std::move(charts));
  return parts;
}

std::string Sidebar::keepsText(double amount) {
  // What a followed rule keeps over every trade, in the help of its row
  return L10n("It keeps %@ over all your trades.", {Display::usd(amount, true)});
}

// ---- The view ---------------------------------------------------------------------------------

Sidebar::Sidebar(Workspace& workspace, RulesModel& rulesModel, const PositionsModel& positionsModel,
                 const LensesModel& lensesModel, BandReads reads, std::unique_ptr<SidebarAsks> asks,
                 std::shared_ptr<const Review> review, std::shared_ptr<const RuleBook> book, bool drawn,
                 QWidget* parent)
    : QWidget(parent),
      workspace_(workspace),
      rulesModel_(rulesModel),
      positionsModel_(positionsModel),
      lensesModel_(lensesModel),
      reads_(reads),
      asks_(std::move(asks)),
      review_(std::move(review)),
      book_(std::move(book)),
      drawn_(drawn) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  auto* scroll = new QScrollArea(this);
  // Named for a screen reader: it takes the focus to scroll the pages' list with the keys.
  scroll->setAccessibleName(qtext(L10n("Sidebar")));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  if (drawn_) scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* content = new QWidget(scroll);
  rows_ = new QVBoxLayout(content);
  rows_->setContentsMargins(0, 4, 0, 4);
  rows_->setSpacing(1);
  // Keeps the rows together at the top when they are shorter than the scroll area, instead of
  // spreading them over its height.
  rows_->setAlignment(Qt::AlignTop);
  scroll->setWidget(content);
  outer->addWidget(scroll, 1);

  // The bottom bar: the charts tip (window only) above the footer.
  auto* bottom = new QVBoxLayout;
  bottom->setSpacing(0);
  bottom->setContentsMargins(0, 0, 0, 0);
  // The tip widgets are created only for the window, which is why later code tests tip_ and
  // tipText_ before using them.
  if (!drawn_) {
    tip_ = new QWidget(this);
    auto* tipLayout = new QHBoxLayout(tip_);
    tipLayout->setContentsMargins(8, 0, 8, 8);
    auto* icon = new QLabel(glyph("sparkles"), tip_);
    tipText_ = new QLabel(tip_);
    tipText_->setTextFormat(Qt::PlainText);
    tipText_->setWordWrap(true);
    tipLayout->addWidget(icon, 0, Qt::AlignTop);
    tipLayout->addWidget(tipText_, 1);
    tip_->setVisible(tipShown());
    bottom->addWidget(tip_);
  }
  bottom->addWidget(footer());
  outer->addLayout(bottom);

  // Rebuild whenever a value the rows read changes; the page watch also retires the tip.
  auto again = [this] { rebuild(); };
  // The handlers capture this, so the subscriptions are kept in a member of the sidebar rather
  // than in a local. Several values may change in a row and call rebuild() each time; its
  // comparison makes the repeats cheap in widgets.
  watching_.push_back(rulesModel_.adopted.subscribe(again));
  watching_.push_back(rulesModel_.checkIns.subscribe(again));
  watching_.push_back(reads_.shadows.subscribe(again));
  watching_.push_back(reads_.notes.subscribe(again));
  watching_.push_back(workspace_.pane.subscribe(again));
  // Chart pages that come after the review (the pass book, the public comparison) count too.
  watching_.push_back(positionsModel_.passBook.subscribe(again));
  watching_.push_back(reads_.comparePublic.subscribe(again));
  watching_.push_back(workspace_.page.subscribe([this] {
    const Page page = *workspace_.page;
    // The tip ends only on a real move to a chart page. A notification that repeats the same page
    // does nothing to it, nor does a sidebar that starts out on a chart, since that page is
    // already stored as the last one.
    if (lastPage_ && !(*lastPage_ == page) && chartPage(page)) {
      asks_->finishChartsTip();
      if (tip_) tip_->setVisible(false);
    }
    lastPage_ = page;
    rebuild();
  }));
  // Sets the page that the first later change is compared with. Without it that change would find
  // no earlier page and could not retire the tip.
  lastPage_ = *workspace_.page;
  rebuild();
}

Sidebar::~Sidebar() = default;

bool Sidebar::tipShown() const {
  // The drawn form answers first, without consulting the asks object.
  if (drawn_) return false;
  return !asks_->chartsTipDone();
}

void Sidebar::recordFigures() const {
  if (!Figures::recording()) return;
  // Drops what this widget recorded for the previous rows, so a rule that is no longer followed
  // leaves no figure behind.
  Figures::forget(this);
  std::vector<std::string> followed;
  for (const auto& part : parts_) {
    for (const auto& row : part.rows) {
      if (row.item == Item::of(Page::trades())) Figures::count(this, Figures::Key::closedTrades(), row.trailing.count);
      if (row.item.kind != Item::Kind::followed) continue;
      // The row is keyed by rule.id(), but the figures are recorded by pin, so the rule has to be
      // looked up in the book to translate one into the other.
      const auto rule = std::find_if(book_->rules.begin(), book_->rules.end(),
                                     [&](const RuleBook::Rule& each) { return each.id() == row.item.rule; });
      // A rule no longer in the trades is listed by its adoption's id, which is its pin.
      if (rule == book_->rules.end()) {
        followed.push_back(row.item.rule);
        continue;
      }
      followed.push_back(rule->pinID());
      if (row.trailing.kind == Trailing::Kind::keeps)
        Figures::usd(this, Figures::Key::followedKeeps(rule->pinID()), row.trailing.amount);
    }
  }
  Figures::text(this, Figures::Key::followedRules(), Figures::list(std::move(followed)));
}

void Sidebar::rebuild() {
  // Worked out once and used for both the rows and the number in the tip, so the two describe the
  // same set of charts.
  const auto all = shownTabs();
  auto parts = sections(rulesModel_, positionsModel_, *review_, *book_, all);
  // The tip counts the chart pages there are now, as the rows do: the other-rules report and
  // the pass book arrive after the review.
  std::optional<std::string> tip;
  if (tipText_) tip = L10n("Each chart has a place") + "\n" + L10n("Habits, Days and %lld more.", {moreCharts(all)});
  auto current = workspace_.sidebarItem(followed(rulesModel_, *book_));
  // Leaves the widgets, and the focus one of them may have, untouched when a notification changed
  // nothing on show. built_ makes the first call go through even if everything equals its initial
  // value.
  if (built_ && parts == parts_ && current == current_ && tip == tipShownText_) return;
  built_ = true;
  ++builds_;
  parts_ = std::move(parts);
  current_ = std::move(current);
  if (tip != tipShownText_) {
    tipShownText_ = tip;
    if (tipText_) tipText_->setText(qtext(*tip));
  }
  // takeAt hands over the layout item, which must be deleted here, but not the widget inside it.
  // The widget goes through deleteLater because a click on a row selects a page, which can bring
  // control here while that row's own signal is still being delivered.
  while (auto* item = rows_->takeAt(0)) {
    if (auto* widget = item->widget()) widget->deleteLater();
    delete item;
  }
  // Must follow the assignment of parts_, since it reads the rows from there.
  recordFigures();
  for (const auto& part : parts_) {
    if (part.title) rows_->addWidget(header(*part.title, part.write));
    for (const auto& row : part.rows) {
      const bool selected = row.item == current_;
      // The click handler gets its own copy, as the row it came from is replaced when parts_
      // changes.
      const Item item = row.item;
      auto* widget = new SidebarRow(
          selected, [this, item] { workspace_.select(item); }, {label(row, selected)}, rows_->parentWidget());
      widget->setToolTip(row.help ? plainToolTip(*row.help) : QString());
      widget->setAccessibleName(qtext(row.title));
      // The button is what a reader lands on: it carries the row's name too.
      widget->button()->setAccessibleName(qtext(row.title));
      // Only rules have a menu, and menu() repeats the same test for other callers.
      if (!drawn_ && row.item.kind == Item::Kind::followed) {
        widget->setContextMenuPolicy(Qt::CustomContextMenu);
        const Row copy = row;
        connect(widget, &QWidget::customContextMenuRequested, widget, [this, copy, widget](const QPoint& at) {
          if (QMenu* m = menu(copy, widget)) {
            // A new menu is made for each request, so it must delete itself on closing or the
            // closed ones would pile up under the row. popup() returns at once, so deleting the
            // menu right after that call would take it off the screen.
            m->setAttribute(Qt::WA_DeleteOnClose);
            m->popup(widget->mapToGlobal(at));
          }
        });
      }
      rows_->addWidget(widget);
    }
  }
}

QWidget* Sidebar::label(const Row& row, bool selected) const {
  // Created without a parent; the caller takes it over, here by handing it to the SidebarRow.
  auto* box = new QWidget;
  auto* layout = new QHBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);

  auto* icon = new QLabel(glyph(row.symbol), box);
  icon->setFont(Theme::ui(13.5));
  // The fixed width lines up the titles whatever the width of each glyph, and it grows with the
  // zoom.
  icon->setFixedWidth(static_cast<int>(zoomed(18)));
  icon->setAlignment(Qt::AlignCenter);
  // A tint given by the row wins over the selection, so a followed rule's pin keeps its colour
  // whether or not it is selected.
  const QColor iconColor = Theme::color(row.tint.value_or(selected ? PaletteColor::ink : PaletteColor::muted));
  // The form with alpha is needed because the default colour name drops any transparency.
  icon->setStyleSheet(QStringLiteral("color: %1").arg(iconColor.name(QColor::HexArgb)));
  icon->setAccessibleName({});
  layout->addWidget(icon);

  auto* title = new QLabel(box);
  title->setTextFormat(Qt::PlainText);
  title->setText(qtext(row.title));
  title->setFont(Theme::ui(13, selected ? QFont::DemiBold : QFont::Medium));
  layout->addWidget(title, 1);
  layout->addSpacing(4);

  // Shared styling for the trailing texts. The fixed horizontal policy keeps a figure at its full
  // width, so a lack of room falls on the title.
  auto muted = [&](QLabel* text, double size, QFont::Weight weight, PaletteColor color) {
    text->setTextFormat(Qt::PlainText);
    QFont font = Theme::ui(size, weight);
    text->setFont(font);
    text->setStyleSheet(QStringLiteral("color: %1").arg(Theme::color(color).name(QColor::HexArgb)));
    text->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    layout->addWidget(text);
  };
  switch (row.trailing.kind) {
    case Trailing::Kind::count:
      muted(new QLabel(QString::number(row.trailing.count), box), 12, QFont::Normal, PaletteColor::muted);
      break;
    case Trailing::Kind::badge: {
      auto* badge = new AttentionBadge(row.trailing.count, box);
      // The badge shows just a number, so a screen reader gets the phrase with its noun instead.
      badge->setAccessibleName(qtext(row.trailing.text));
      layout->addWidget(badge);
      break;
    }
    case Trailing::Kind::keeps:
      muted(new QLabel(qtext(Display::usd(row.trailing.amount, true)), box), 12, QFont::DemiBold,
            row.trailing.amount < 0 ? PaletteColor::lossInk : PaletteColor::accentInk);
      break;
    case Trailing::Kind::note:
      muted(new QLabel(qtext(row.trailing.text), box), 11.5, QFont::Normal, PaletteColor::muted);
      break;
    case Trailing::Kind::none:
      break;
  }
  return box;
}

QWidget* Sidebar::header(const std::string& title, bool write) {
  auto* box = new QWidget(rows_->parentWidget());
  auto* layout = new QHBoxLayout(box);
  layout->setSpacing(0);
  // The drawn layout adds the extra paddings (10 leading, 14 top, 4 below, then 8 on both sides).
  if (drawn_) layout->setContentsMargins(18, 14, 8, 4);
  else layout->setContentsMargins(8, 8, 8, 2);
  auto* text = new QLabel(box);
  text->setTextFormat(Qt::PlainText);
  text->setText(qtext(title));
  text->setFont(Theme::ui(11, QFont::DemiBold));
  text->setStyleSheet(QStringLiteral("color: %1").arg(Theme::color(PaletteColor::muted).name(QColor::HexArgb)));
  text->setAccessibleName(qtext(title));
  layout->addWidget(text);
  layout->addStretch(1);
  // The pencil appears only beside a section whose write flag is set, which sections() does for
  // the rules.
  if (write) {
    auto* button = new IconButton(glyph("square.and.pencil"), qtext(L10n("Write Your Own Rules")), 22, 12.5, box);
    button->setToolTip(plainToolTip(L10n("Write Your Own Rules (%@)", {Shortcut::ownRules.label()})));
    connect(button, &QAbstractButton::clicked, this, [this] { asks_->writeOwnRules(); });
    layout->addWidget(button);
  }
  return box;
}

QWidget* Sidebar::footer() {
  auto* box = new QWidget(this);
  auto* layout = new QHBoxLayout(box);
  // Zoomed with the column, so the wallets tile keeps the room its title needs at every size.
  const int edge = static_cast<int>(std::lround(zoomed(8)));
  layout->setContentsMargins(edge, edge, edge, edge);
  layout->setSpacing(static_cast<int>(std::lround(zoomed(6))));
  // The wallets menu is supplied by the asks object with this box as its parent; the sidebar only
  // places it and gives it the width the add button leaves.
  auto* wallets = asks_->walletsMenu(box);
  wallets->setObjectName("walletsMenu");
  layout->addWidget(wallets, 1);
  auto* add = new IconButton(glyph("plus"), qtext(L10n("Add Wallet")), zoomed(28), 14, box);
  add->setObjectName("addWallet");
  add->setToolTip(plainToolTip(L10n("Add Wallet (%@)", {Shortcut::addWallet.label()})));
  connect(add, &QAbstractButton::clicked, this, [this] { asks_->addWallet(); });
  layout->addWidget(add);
  return box;
}

QMenu* Sidebar::menu(const Row& row, QWidget* parent) {
  if (drawn_ || row.item.kind != Item::Kind::followed) return nullptr;
  const Item item = row.item;
  auto open = [this, item] { workspace_.select(item); };
  const auto& rules = book_->rules;
  const auto found = std::find_if(rules.begin(), rules.end(), [&](const RuleBook::Rule& r) { return r.id() == item.rule; });
  // A rule found in the book gets the full rule menu. For one that is gone there is no rule object
  // to pass on, so a small menu offers just opening it and dropping it by id.
  if (found != rules.end()) return new RuleMenu(*found, rulesModel_, open, parent);
  auto* m = new QMenu(parent);
  auto* openAction = m->addAction(glyph("sidebar.right") + " " + qtext(L10n("Open")));
  connect(openAction, &QAction::triggered, m, open);
  auto* drop = m->addAction(qtext(L10n("Do Not Follow")));
  // Copied because the row may be replaced while the menu is open. The connection is bound to the
  // menu and ends when the menu is deleted.
  const std::string id = item.rule;
  connect(drop, &QAction::triggered, m, [this, id] { rulesModel_.drop(id); });
  return m;
}

}  // namespace qx::app
