/*
 * Builds the row of controls that narrows the trade list: a field, a drop-down of toggles, a
 * removable chip per active filter and a chip for the focused set. The parts share state through
 * the workspace's observed `filters` and `set`: menu entries and chips write there and do not
 * change one another. `FilterBar::update` then reads those values, replaces the menu and chips,
 * and lays everything out in one or two rows by width. The constructor leaves the layout empty, so
 * `update` has to run before the bar shows its parts.
 */
#include "Trades/FilterBar.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

#include "Foundation/L10n.h"
#include "Model/Published.h"
#include "Model/Workspace.h"
#include "Theme/Display.h"
#include "Theme/FocusTexts.h"
#include "Theme/Tabs.h"
#include "Theme/TextFit.h"
#include "Theme/TextZoom.h"
#include "Theme/Theme.h"
#include "Trades/FilterField.h"
#include "Trades/ReplaySummary.h"
#include "Trades/TradesList.h"

namespace qx::app {

namespace {
namespace filter_bar {

// True only for a broken-rule filter that carries a rule. The general broke filter, without one,
// gives false and so stays in the menu.
bool namesRule(const TradeFilter& filter) { return filter.which == TradeFilter::Case::broke && filter.rule.has_value(); }

// Takes out each copy of the filter, so a duplicate cannot survive a click. The erase runs on a
// copy of the list, which keeps `filter` valid even if it refers to an element of the observed
// list, and the result is stored in a single assignment.
void removeEvery(Observed<std::vector<TradeFilter>>& filters, const TradeFilter& filter) {
  auto next = *filters;
  std::erase(next, filter);
  filters = std::move(next);
}

}  // namespace filter_bar
}  // namespace

// ---- The chip -----------------------------------------------------------------------------------

RemovableChip::RemovableChip(const QString& text, Look look, std::function<void()> remove, const QString& help,
                             const QString& spoken, QWidget* parent)
    : QWidget(parent), text_(text), look_(look) {
  auto* row = new QHBoxLayout(this);
  // Without a close button the right margin repeats the leading one, which keeps the text centred.
  // `remove` is tested here and below before it is moved into the click handler; after the move it
  // could no longer be relied on.
  row->setContentsMargins(static_cast<int>(look_.leading), 0, static_cast<int>(remove ? look_.trailing : look_.leading), 0);
  row->setSpacing(5);
  auto* label = new ThemedLabel(text, look_.textSize, QFont::DemiBold, look_.tint, this);
  label->setTextFormat(Qt::PlainText);
  label->setAccessibleName(text);
  row->addWidget(label);
  if (remove) {
    auto* mark = new ThemedLabel(symbolGlyph("xmark").value_or(QStringLiteral("✕")), look_.markSize, QFont::Bold, look_.tint);
    auto* button = new BareButton(mark, this);
    button->setToolTip(plainToolTip(help.toStdString()));
    button->setAccessibleName(spoken);
    connect(button, &QAbstractButton::clicked, this, [remove = std::move(remove)] { remove(); });
    close_ = button;
    row->addWidget(button);
  }
  setFixedHeight(static_cast<int>(zoomed(look_.height)));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void RemovableChip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QRectF box = QRectF(rect());
  painter.setBrush(Theme::color(look_.fill));
  if (look_.edge) {
    // A pen 0.5 wide paints 0.25 to each side of its path, so the box shrinks by 0.25 all round to
    // keep the edge inside the widget.
    box.adjust(0.25, 0.25, -0.25, -0.25);
    painter.setPen(QPen(Theme::color(*look_.edge), 0.5));
  } else {
    painter.setPen(Qt::NoPen);
  }
  // A radius of half the height makes the ends full semicircles: a box 20 high gets a radius of
  // 10.
  painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
}

// ---- The filter menu ------------------------------------------------------------------------------

std::vector<FilterMenu::Entry> FilterMenu::entries(const std::vector<TradeFilter>& filters,
                                                   const std::vector<TradeFilter>& offered, const Title& title) {
  using C = TradeFilter::Case;
  std::vector<Entry> out;
  // The tick comes from the active filters, not from the offered ones. An active filter that is
  // not offered therefore gets no row here.
  const auto toggle = [&](const TradeFilter& filter) {
    const bool on = std::find(filters.begin(), filters.end(), filter) != filters.end();
    out.push_back({Entry::Kind::toggle, title(filter), filter, on});
  };
  // Adds one group in the order of `offered`. A group without matches adds nothing, not even its
  // heading, so the menu has no empty sections.
  const auto part = [&](const std::string& heading, const std::function<bool(const TradeFilter&)>& within) {
    std::vector<TradeFilter> picked;
    for (const auto& filter : offered) {
      if (within(filter)) picked.push_back(filter);
    }
    if (picked.empty()) return;
    if (!heading.empty()) out.push_back({Entry::Kind::section, heading, std::nullopt, false});
    for (const auto& filter : picked) toggle(filter);
  };
  // A section of the filter menu: won, lost or not counted
  part(L10n("Result"), [](const TradeFilter& f) { return f.which == C::won || f.which == C::lost || f.which == C::unscored; });
  // The broke filter without a rule has no heading of its own and so follows directly after the
  // result entries.
  part({}, [](const TradeFilter& f) { return f.which == C::broke && !f.rule; });
  // A section of the filter menu: the networks
  part(L10n("Network"), [](const TradeFilter& f) { return f.which == C::network; });
  // A section of the filter menu: the trader's tags
  part(L10n("Tags"), [](const TradeFilter& f) { return f.which == C::tag || f.which == C::untagged; });
  // Depends on the active filters alone, so they can all be cleared even when none of them has a
  // toggle in this menu.
  if (!filters.empty()) {
    out.push_back({Entry::Kind::divider, {}, std::nullopt, false});
    out.push_back({Entry::Kind::removeAll, L10n("Remove the Filters"), std::nullopt, false});
  }
  return out;
}

// Counts all active filters, including those the menu leaves out. With won and one named rule
// active, the button reads "Filter · 2" while the menu ticks only won.
std::string FilterMenu::face(const std::vector<TradeFilter>& filters) {
  if (filters.empty()) return L10n("Filter");
  return L10n("Filter · %lld", {static_cast<long long>(filters.size())});
}

// Keeps a reference to the observed list, which must outlive this button. The button's text is set
// here once and `rebuild` refreshes only the menu's entries, so a new count needs a new
// FilterMenu, which `FilterBar::update` makes.
FilterMenu::FilterMenu(Observed<std::vector<TradeFilter>>& filters, std::vector<TradeFilter> offered, Title title,
                       QWidget* parent)
    : AppButton(QString(), ButtonKind::edged, shifted(ControlSize::small, zoomStep()), parent),
      filters_(filters),
      offered_(std::move(offered)),
      title_(std::move(title)),
      menu_(new QMenu(this)) {
  setObjectName("filterMenu");
  const auto glyph = symbolGlyph("line.3.horizontal.decrease");
  const QString face = (glyph ? *glyph + QStringLiteral(" ") : QString()) + qtext(FilterMenu::face(*filters_));
  setText(face);
  setAccessibleName(qtext(FilterMenu::face(*filters_)));
  setToolTip(qtext(L10n("Show only trades matching a filter")));
  // Filling the menu again just before it opens brings the ticks in line with filters changed
  // elsewhere, such as through a chip.
  connect(menu_, &QMenu::aboutToShow, this, &FilterMenu::rebuild);
  connect(this, &QAbstractButton::clicked, this, [this] { menu_->popup(mapToGlobal(QPoint(0, height()))); });
  rebuild();
}

void FilterMenu::toggle(const TradeFilter& filter, bool on) {
  if (on) {
    // A new filter goes to the end, so the chips, which follow this list, appear in the order the
    // filters were switched on.
    auto next = *filters_;
    next.push_back(filter);
    filters_ = std::move(next);
  } else {
    filter_bar::removeEvery(filters_, filter);
  }
}

void FilterMenu::rebuild() {
  menu_->clear();
  for (const auto& entry : entries(*filters_, offered_, title_)) {
    switch (entry.kind) {
      case Entry::Kind::section: menu_->addSection(qtext(menuText(entry.text))); break;
      case Entry::Kind::divider: menu_->addSeparator(); break;
      case Entry::Kind::removeAll: {
        QAction* action = menu_->addAction(qtext(menuText(entry.text)));
        // The bar is built again from this change: the menu's own work is done first.
        connect(action, &QAction::triggered, this, [this] { filters_ = std::vector<TradeFilter>{}; });
        break;
      }
      case Entry::Kind::toggle: {
        QAction* action = menu_->addAction(qtext(menuText(entry.text)));
        action->setCheckable(true);
        action->setChecked(entry.on);
        // Copied because the entries live in a temporary list that is gone once this method
        // returns, while the action's handler runs later.
        const TradeFilter filter = *entry.filter;
        // `triggered` fires on the user's choice and passes the state after the click. The
        // `setChecked` above does not emit it, so filling the menu never writes to the filters.
        connect(action, &QAction::triggered, this, [this, filter](bool on) { toggle(filter, on); });
        break;
      }
    }
  }
}

// ---- The chips ------------------------------------------------------------------------------------

std::pair<PaletteColor, PaletteColor> ActiveFilters::colours(const TradeFilter& filter) {
  // A filter that names a rule gets the accent colours; the others share the neutral pair.
  if (filter_bar::namesRule(filter)) return {PaletteColor::accentInk, PaletteColor::accentSoft};
  return {PaletteColor::ink, PaletteColor::well};
}

ActiveFilters::ActiveFilters(Observed<std::vector<TradeFilter>>& filters, const FilterMenu::Title& title,
                             QWidget* parent)
    : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  // Chips are made once from the list as it is now. Their handlers hold the observed list by
  // reference and their filter by value, so the list must outlive them.
  for (const auto& filter : *filters) {
    const auto [tint, fill] = colours(filter);
    RemovableChip::Look look;
    look.tint = tint;
    look.fill = fill;
    const QString name = qtext(title(filter));
    auto* chip = new RemovableChip(
        name, look,
        [&filters, filter] { filter_bar::removeEvery(filters, filter); },
        qtext(L10n("Remove this filter")), qtext(L10n("Remove %@", {title(filter)})), this);
    row->addWidget(chip, 0, Qt::AlignVCenter);
  }
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

std::vector<RemovableChip*> ActiveFilters::chips() const {
  const auto found = findChildren<RemovableChip*>(Qt::FindDirectChildrenOnly);
  return std::vector<RemovableChip*>(found.begin(), found.end());
}

// `help` serves twice, as the close button's tooltip and as its accessible name.
FocusChip::FocusChip(const std::string& text, const std::string& help, std::function<void()> clear, QWidget* parent)
    : RemovableChip(qtext(Display::prose(text)),
                    Look{PaletteColor::onInkFill, PaletteColor::inkFill, 22, 12, 9, 10, 8, std::nullopt},
                    std::move(clear), qtext(help), qtext(help), parent) {
  setObjectName("focusChip");
}

// ---- The focus link -------------------------------------------------------------------------------

// ---- The bar --------------------------------------------------------------------------------------

FilterBar::FilterBar(const Published& published, Workspace& workspace, std::shared_ptr<const RuleBook> book,
                     long long skipped, QWidget* parent)
    : QWidget(parent), published_(published), workspace_(workspace), book_(std::move(book)), skipped_(skipped) {
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(8);
  // Must exist before the field, which receives it as its leading part. It stays hidden until
  // `rebuildLead` finds a focused set.
  lead_ = new QWidget;
  leadRow_ = new QHBoxLayout(lead_);
  leadRow_->setContentsMargins(0, 0, 0, 0);
  leadRow_->setSpacing(6);
  lead_->hide();
  field_ = new FilterField(
      workspace_.filters, workspace_.text, [this](const TradeFilter& filter) { return title(filter); }, lead_, this);
}

FilterBar::~FilterBar() = default;

std::string FilterBar::title(const TradeFilter& filter) const {
  // Stands in when there is no rule book, since the title function needs one to refer to; being
  // static, it is built only once.
  static const RuleBook none;
  return TradesList::title(filter, book_ ? *book_ : none);
}

void FilterBar::setSkippedLink(QWidget* link) {
  skippedLink_ = link;
  // Changing the parent hides a widget in Qt, so the link stays unseen until `update` places and
  // shows it.
  if (link) link->setParent(this);
}

bool FilterBar::oneRow(double width, bool focused) {
  // Zoom can raise the needed width but never lower it. If the threshold were 700 and zoomed to
  // 840, a width of 800 would give two rows; zoomed down to 600, it would still need 700.
  return width >= std::max(threshold(focused), zoomed(threshold(focused)));
}

int FilterBar::rowCount() const { return oneRow_ ? 1 : (secondRow_ ? 2 : 1); }

void FilterBar::rebuildLead(const std::vector<RoundTrip>& set, const std::vector<RoundTrip>& rows) {
  // The layout hands over its items but does not own their widgets, so both are disposed of.
  // Widgets go through `deleteLater` because a chip's own click may have led here; spacing items
  // have no widget.
  while (auto* item = leadRow_->takeAt(0)) {
    if (auto* widget = item->widget()) {
      widget->hide();
      widget->deleteLater();
    }
    delete item;
  }
  // Cleared before the early return below, so that neither pointer is left on a widget about to be
  // deleted.
  focusChip_ = nullptr;
  about_ = nullptr;
  const auto& focus = *workspace_.set;
  lead_->setVisible(focus.has_value());
  if (!focus) return;
  const std::string text =
      focus->title + " · " + Display::inflected("^[%lld trade](inflect: true)", {static_cast<long long>(set.size())});
  focusChip_ = new FocusChip(
      text, L10n("Show all trades"), [this] { workspace_.set = std::nullopt; }, lead_);
  leadRow_->addWidget(focusChip_);
  // The explanation needs both rules in the focus and a book to describe them; otherwise the chip
  // stands alone.
  if (!focus->rules.empty() && book_) {
    const auto sentence = ReplaySummary::replaySentence(*focus, rows, set, *book_);
    about_ = new AboutButton(qtext(Display::prose(sentence.text())), nullptr, lead_);
    // Pulled closer to the chip than the field's other parts.
    leadRow_->addSpacing(-2);
    leadRow_->addWidget(about_);
  }
}

void FilterBar::update(const std::vector<RoundTrip>& set, const std::vector<RoundTrip>& rows,
                       const std::vector<TradeFilter>& offered, double width) {
  // The field and the link stay (the field keeps its focus and text); the rest is rebuilt.
  while (auto* item = column_->takeAt(0)) {
    // Empties the inner row without deleting its widgets, since the field and the skipped link are
    // placed again below.
    if (auto* layout = item->layout()) {
      while (auto* inner = layout->takeAt(0)) delete inner;
    }
    delete item;
  }
  if (menu_) {
    menu_->hide();
    menu_->deleteLater();
  }
  if (chips_) {
    chips_->hide();
    chips_->deleteLater();
  }
  rebuildLead(set, rows);
  field_->setOffered(offered);
  std::vector<TradeFilter> menuFilters;
  for (const auto& filter : offered) {
    // Filters naming a rule are kept out of the menu, though the field above is offered the full
    // list.
    if (!filter_bar::namesRule(filter)) menuFilters.push_back(filter);
  }
  const auto titleOf = [this](const TradeFilter& filter) { return title(filter); };
  menu_ = new FilterMenu(workspace_.filters, std::move(menuFilters), titleOf, this);
  chips_ = new ActiveFilters(workspace_.filters, titleOf, this);

  const bool focused = workspace_.set->has_value();
  oneRow_ = oneRow(width, focused);
  if (oneRow_) {
    secondRow_ = false;
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    // The field is wider with a focused set because it also holds the lead chip.
    field_->setFixedFieldWidth(static_cast<int>(zoomed(focused ? 480 : 300)));
    row->addWidget(field_, 0, Qt::AlignVCenter);
    row->addWidget(menu_, 0, Qt::AlignVCenter);
    row->addWidget(chips_, 0, Qt::AlignVCenter);
    row->addStretch(1);
    if (skippedLink_) row->addWidget(skippedLink_, 0, Qt::AlignVCenter);
    column_->addLayout(row);
  } else {
    auto* first = new QHBoxLayout;
    first->setSpacing(8);
    field_->setFixedFieldWidth(std::nullopt);
    first->addWidget(field_, 1, Qt::AlignVCenter);
    first->addWidget(menu_, 0, Qt::AlignVCenter);
    column_->addLayout(first);
    // A second row needs an active filter or a skipped trade. With no filters and 3 skipped, it
    // holds just the link at the right.
    secondRow_ = !workspace_.filters->empty() || skipped_ > 0;
    if (secondRow_) {
      auto* second = new QHBoxLayout;
      second->setSpacing(8);
      second->addWidget(chips_, 0, Qt::AlignVCenter);
      second->addStretch(1);
      if (skippedLink_) second->addWidget(skippedLink_, 0, Qt::AlignVCenter);
      column_->addLayout(second);
    } else {
      // No layout holds these two now, so they are hidden explicitly; otherwise they could appear
      // unplaced when the bar is shown.
      chips_->hide();
      if (skippedLink_) skippedLink_->hide();
    }
  }
  if (secondRow_ || oneRow_) {
    // A child made after its parent became visible stays hidden until shown, so the new chips, and
    // the menu below, need this call.
    chips_->show();
    if (skippedLink_ && skipped_ > 0) skippedLink_->show();
  }
  field_->show();
  menu_->show();
}

}  // namespace qx::app
