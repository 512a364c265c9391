#include "Overview/HabitsPage.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <variant>

#include "Foundation/L10n.h"
#include "Model/Day/DayModel.h"
#include "Model/Rules/RulesModel.h"
#include "Overview/HabitRow.h"
#include "Theme/Components.h"
#include "Theme/Display.h"
#include "Theme/Figures.h"
#include "Theme/Tabs.h"
#include "Theme/Theme.h"

namespace qx::app {

namespace Habits {

namespace {

/// A figure for ordering and summing: 0 when absent or not a finite number.
double figure(const Insight& insight) {
  return insight.impactUSD && std::isfinite(*insight.impactUSD) ? *insight.impactUSD : 0;
}

}  // namespace

int luck(const Insight& insight, const RuleBook& book) {
  for (const auto& rule : book.rules) {
    if (rule.insight.id == insight.id) return rule.trust && rule.trust->grade == Trust::Grade::luck ? 1 : 0;
  }
  return 0;
}

Lists lists(const Review& review, const RuleBook& book, const std::vector<Insight>& extraNotes) {
  Lists lists;
  for (const auto& insight : review.insights) {
    const bool edge = insight.baseID() == "edge";
    if (insight.kind == Insight::Kind::leak && !insight.isOutcome()) lists.habits.push_back(insight);
    if (insight.kind == Insight::Kind::strength) lists.good.push_back(insight);
    if (insight.kind == Insight::Kind::note || (edge && insight.kind == Insight::Kind::leak)) lists.other.push_back(insight);
  }
  // A stable sort over keys taken once: figures that are not numbers would break the order.
  std::vector<std::pair<std::pair<int, double>, Insight>> keyed;
  for (auto& insight : lists.habits) keyed.push_back({{luck(insight, book), figure(insight)}, std::move(insight)});
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  lists.habits.clear();
  for (auto& entry : keyed) lists.habits.push_back(std::move(entry.second));
  lists.other.insert(lists.other.end(), extraNotes.begin(), extraNotes.end());
  return lists;
}

double topCost(const std::vector<Insight>& habits) {
  std::optional<double> top;
  for (const auto& insight : habits) {
    if (!insight.impactUSD || !std::isfinite(*insight.impactUSD)) continue;
    top = std::max(top.value_or(0), std::abs(*insight.impactUSD));
  }
  return top.value_or(1);
}

std::size_t shownCount(std::size_t count, bool all) { return all ? count : std::min<std::size_t>(count, 5); }

std::optional<std::string> moreTitle(std::size_t count, bool all) {
  if (count < 6) return std::nullopt;
  if (all) return L10n("Less");
  return Display::inflected("^[%lld more habit](inflect: true)", {static_cast<long long>(count - 5)});
}

std::size_t summaryCount(std::size_t count) { return std::min<std::size_t>(count, 5); }

double summaryCost(const std::vector<Insight>& habits) {
  double sum = 0;
  for (std::size_t i = 0; i < summaryCount(habits.size()); ++i) sum += figure(habits[i]);
  return sum;
}

std::optional<std::string> summaryUnder(std::size_t count) {
  if (count < 2) return std::nullopt;
  // Under the costliest habits' figures added up: a trade two of them flag counts in each
  return L10n("Summed: a trade two of them share counts in each");
}

bool examinedOpen(std::optional<bool> choice, bool noHabits) { return choice.value_or(noHabits); }

std::size_t examinedRun(const std::vector<Examined>& examined) {
  return static_cast<std::size_t>(std::count_if(examined.begin(), examined.end(), [](const Examined& entry) {
    return std::holds_alternative<Examined::Cost>(entry.result) || std::holds_alternative<Examined::NoCost>(entry.result);
  }));
}

std::string subtitle(const Insight& insight, bool full) {
  const std::string text = full ? insight.detail : Display::firstSentence(insight.detail);
  // A finding's network, then what it found
  if (insight.network) return L10n("On %@ · %@", {insight.network->name(), text});
  return text;
}

int otherColumns(double width) { return width >= zoomed(640) ? 2 : 1; }

bool summarySideBySide(double figuresWidth, double noteWidth, double available) {
  return figuresWidth + 18 + 12 + 18 + std::min(noteWidth, zoomed(330)) <= available;
}

}  // namespace Habits

namespace {

ThemedLabel* label(const std::string& text, double size, QFont::Weight weight, PaletteColor tint, QWidget* parent,
                   bool wrap = false) {
  auto* view = new ThemedLabel(qtext(text), size, weight, tint, parent);
  view->setTextFormat(Qt::PlainText);
  view->setWordWrap(wrap);
  return view;
}

ThemedLabel* glyph(const std::string& symbol, double size, QFont::Weight weight, PaletteColor tint, double width,
                   QWidget* parent) {
  auto* view = new ThemedLabel(symbolGlyph(symbol).value_or(QString()), size, weight, tint, parent);
  view->setFixedWidth(static_cast<int>(std::ceil(width)));
  view->setAccessibleName(QString());
  return view;
}

/// A small label over a large figure, and under it, when given, a line that says what the
/// figure adds up, wrapped to the width of the two above.
QWidget* figureView(const std::string& caption, const std::string& value, PaletteColor tint, QWidget* parent,
                    const std::optional<std::string>& under = std::nullopt) {
  auto* holder = new QWidget(parent);
  auto* stack = new QVBoxLayout(holder);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(1);
  auto* top = label(caption, 12, QFont::Normal, PaletteColor::muted, holder);
  stack->addWidget(top);
  auto* number = label(value, 24, QFont::Bold, tint, holder);
  QFont font = number->font();
  font.setLetterSpacing(QFont::AbsoluteSpacing, -0.4);
  number->setFont(font);
  stack->addWidget(number);
  if (under) {
    auto* line = label(*under, 11, QFont::Normal, PaletteColor::muted, holder, true);
    line->setObjectName("figure-under");
    line->setFixedWidth(std::max(top->sizeHint().width(), number->sizeHint().width()));
    stack->addWidget(line);
  }
  holder->setAccessibleName(qtext(caption + " " + value + (under ? ", " + *under : std::string())));
  holder->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  return holder;
}

}  // namespace

namespace {

/// The pages alive now, oldest first.
std::vector<HabitsPage*>& livePages() {
  static std::vector<HabitsPage*> pages;
  return pages;
}

}  // namespace

HabitsPage::HabitsPage(RulesModel& rulesModel, DayModel& dayModel, std::shared_ptr<const Review> review,
                       std::shared_ptr<const RuleBook> book, Show show, QWidget* parent)
    : QWidget(parent),
      rulesModel_(rulesModel),
      dayModel_(dayModel),
      review_(std::move(review)),
      book_(std::move(book)),
      show_(std::move(show)) {
  setObjectName("habits-page");
  auto& live = livePages();
  for (auto it = live.rbegin(); it != live.rend(); ++it) {
    if (&(*it)->rulesModel_ != &rulesModel_) continue;
    // A new review keeps the trader's choices on the page it replaces.
    all_ = (*it)->all_;
    examinedOpen_ = (*it)->examinedOpen_;
    break;
  }
  live.push_back(this);
  setMaximumWidth(static_cast<int>(std::round(zoomed(1170))));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  const auto redraw = [this] { rebuild(); };
  // The rules that are on decide the summary's second figure and the rows' chips.
  watches_.push_back(rulesModel_.ruleChoices.subscribe(redraw));
  watches_.push_back(rulesModel_.adopted.subscribe(redraw));
  // The day logs decide the notes on sleep and mood.
  watches_.push_back(dayModel_.dayLogs.subscribe(redraw));
  rebuild();
}

HabitsPage::~HabitsPage() {
  closePopover();
  auto& live = livePages();
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

HabitsPage::LayoutKey HabitsPage::layoutKey(double width) const {
  const auto columns = HabitRowLook::columns(width);
  return {columns.bar.value_or(0) + (columns.trades ? 0.5 : 0), Habits::otherColumns(width),
          Habits::summarySideBySide(figuresWidth_, noteWidth_, width - 36)};
}

void HabitsPage::setPageWidth(double width) {
  width_ = width;
  if (layoutKey(width_) != key_) rebuild();
}

void HabitsPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  setPageWidth(event->size().width());
}

void HabitsPage::closePopover() {
  if (!popover_) return;
  auto* closing = popover_;
  popover_ = nullptr;
  closing->removeEventFilter(this);
  closing->hide();
  closing->deleteLater();
}

void HabitsPage::rebuild() {
  closePopover();
  if (body_) {
    body_->hide();
    body_->deleteLater();
  }
  rows_.clear();
  tiles_.clear();
  more_ = nullptr;
  examinedHeader_ = nullptr;
  examinedRows_ = nullptr;
  summary_ = nullptr;
  body_ = new QWidget(this);
  layout()->addWidget(body_);
  stack_ = new QVBoxLayout(body_);
  stack_->setContentsMargins(0, 0, 0, 0);
  stack_->setSpacing(24);
  if (!review_ || !book_) return;

  // The notes the trader's day logs add to the other results.
  lists_ = Habits::lists(*review_, *book_, dayModel_.extraNotes());
  const auto& habits = lists_.habits;

  if (!habits.empty()) {
    summary_ = summary();
    stack_->addWidget(summary_);
  }

  auto* list = new QWidget(body_);
  auto* rows = new QVBoxLayout(list);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  if (habits.empty()) {
    auto* none = label(L10n("No costly habits found in these trades."), 13, QFont::Normal, PaletteColor::muted, list);
    none->setContentsMargins(14, 0, 14, 0);
    none->setObjectName("no-habits");
    rows->addWidget(none);
  } else {
    const double top = Habits::topCost(habits);
    const std::size_t shown = Habits::shownCount(habits.size(), all_);
    for (std::size_t i = 0; i < shown; ++i) {
      auto* row = new HabitRow(
          rulesModel_, i, habits[i], *book_, top, width_,
          [this](const std::string& id, bool entered) { hover(id, entered); }, list);
      if (row->facts().clickable()) {
        const TradeFocus focus = TradeFocus::forRule(*row->facts().rule);
        connect(row, &QAbstractButton::clicked, this, [this, focus] {
          if (show_) show_(focus);
        });
      }
      row->setHighlighted(hovered_ == row->id());
      rows->addWidget(row);
      rows_.push_back(row);
    }
    if (const auto title = Habits::moreTitle(habits.size(), all_)) {
      const std::string symbol = all_ ? "chevron.up" : "chevron.down";
      more_ = new AppButton(symbolGlyph(symbol).value_or(QString()) + " " + qtext(*title), ButtonKind::quiet,
                            shifted(ControlSize::small, zoomStep()), list);
      more_->setObjectName("more-habits");
      connect(more_, &QAbstractButton::clicked, this, [this] { toggleAll(); });
      auto* holder = new QHBoxLayout();
      holder->setContentsMargins(6, 0, 0, 0);
      holder->addWidget(more_);
      holder->addStretch(1);
      rows->addLayout(holder);
    }
  }
  std::optional<std::string> trailing;
  if (habits.size() > 1) trailing = L10n("Largest first");
  stack_->addWidget(section(L10n("Habits that cost money"), habits.size(), trailing, list));

  if (!lists_.good.empty()) {
    auto* good = new QWidget(body_);
    auto* goodRows = new QVBoxLayout(good);
    goodRows->setContentsMargins(0, 0, 0, 0);
    goodRows->setSpacing(0);
    for (const auto& insight : lists_.good) goodRows->addWidget(goodRow(insight));
    stack_->addWidget(section(L10n("Good habits"), lists_.good.size(), std::nullopt, good));
  }

  if (!lists_.other.empty()) {
    auto* grid = new QWidget(body_);
    auto* cells = new QGridLayout(grid);
    cells->setContentsMargins(0, 0, 0, 0);
    cells->setHorizontalSpacing(8);
    cells->setVerticalSpacing(8);
    const int columns = Habits::otherColumns(width_);
    for (int c = 0; c < columns; ++c) cells->setColumnStretch(c, 1);
    for (std::size_t i = 0; i < lists_.other.size(); ++i) {
      cells->addWidget(otherTile(lists_.other[i]), static_cast<int>(i) / columns, static_cast<int>(i) % columns,
                       Qt::AlignTop);
    }
    stack_->addWidget(section(L10n("Other results"), lists_.other.size(), std::nullopt, grid));
  }

  if (review_->examined && !review_->examined->empty()) stack_->addWidget(examined(Habits::examinedOpen(examinedOpen_, habits.empty())));
  stack_->addStretch(1);
  key_ = layoutKey(width_);
}

QWidget* HabitsPage::section(const std::string& title, std::size_t count, std::optional<std::string> trailing,
                             QWidget* content) {
  auto* holder = new QWidget(body_);
  auto* stack = new QVBoxLayout(holder);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(6);
  auto* header = new QHBoxLayout();
  header->setContentsMargins(14, 0, 14, 4);
  header->setSpacing(8);
  auto* heading = label(title, 15, QFont::DemiBold, PaletteColor::ink, holder);
  markAsHeading(heading);
  header->addWidget(heading, 0, Qt::AlignBaseline);
  auto* number = new ThemedLabel(QLocale().toString(static_cast<qlonglong>(count)), 13, QFont::Normal,
                                 PaletteColor::muted, holder);
  number->setObjectName("count");
  header->addWidget(number, 0, Qt::AlignBaseline);
  header->addStretch(1);
  header->addSpacing(8);
  if (trailing) {
    auto* after = label(*trailing, 12, QFont::Normal, PaletteColor::muted, holder);
    after->setObjectName("trailing");
    header->addWidget(after, 0, Qt::AlignBaseline);
  }
  stack->addLayout(header);
  content->setParent(holder);
  stack->addWidget(content);
  holder->setObjectName(QString::fromStdString("section:" + title));
  return holder;
}

QWidget* HabitsPage::summary() {
  const auto& habits = lists_.habits;
  const auto on = rulesModel_.rulesOn();
  auto* card = new FilledBox(PaletteColor::well, 14, body_);
  card->setObjectName("habits-summary");

  auto* figures = new QWidget(card);
  auto* row = new QHBoxLayout(figures);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(18);
  const std::size_t costliest = Habits::summaryCount(habits.size());
  auto* first = figureView(Display::inflected("The ^[%lld costliest habit](inflect: true)",
                                              {static_cast<long long>(costliest)}),
                           Display::usd(Habits::summaryCost(habits), true), PaletteColor::loss, figures,
                           Habits::summaryUnder(costliest));
  first->setObjectName("figure-cost");
  Figures::usd(first, Figures::Key::costliestHabits(Habits::summaryCount(habits.size())), Habits::summaryCost(habits));
  row->addWidget(first);
  row->addWidget(new HairlineRule(Qt::Vertical, figures));
  QWidget* second = nullptr;
  if (!on.empty()) {
    second = figureView(Display::inflected("All ^[%lld rule](inflect: true) in the replay keep",
                                           {static_cast<long long>(on.size())}),
                        Display::usd(book_->delta(on), true), PaletteColor::accent, figures);
  } else {
    second = figureView(L10n("No rules in the replay"), std::string(Display::kAbsent), PaletteColor::muted, figures);
  }
  second->setObjectName("figure-keeps");
  if (!on.empty()) {
    Figures::usd(second, Figures::Key::rulesKeep(), book_->delta(on));
    Figures::count(second, Figures::Key::rulesOn(), static_cast<long long>(on.size()));
  }
  row->addWidget(second);
  figures->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

  auto* note = label(L10n("Habits overlap on trades. The combined replay counts each trade once, so the individual "
                          "numbers won't sum to the total."),
                     12, QFont::Normal, PaletteColor::muted, card, true);
  note->setObjectName("summary-note");
  figuresWidth_ = figures->sizeHint().width();
  noteWidth_ = QFontMetricsF(note->font()).horizontalAdvance(note->text());
  beside_ = Habits::summarySideBySide(figuresWidth_, noteWidth_, width_ - 36);

  if (beside_) {
    auto* line = new QHBoxLayout(card);
    line->setContentsMargins(18, 14, 18, 14);
    line->setSpacing(18);
    line->addWidget(figures);
    line->addStretch(1);
    line->addSpacing(12);
    note->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    note->setMaximumWidth(static_cast<int>(std::round(zoomed(330))));
    line->addWidget(note);
  } else {
    auto* stack = new QVBoxLayout(card);
    stack->setContentsMargins(18, 14, 18, 14);
    stack->setSpacing(10);
    stack->addWidget(figures);
    stack->addWidget(note);
  }
  return card;
}

QWidget* HabitsPage::goodRow(const Insight& insight) {
  auto* row = new QWidget(body_);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(14, 10, 14, 10);
  line->setSpacing(14);
  line->addWidget(glyph("checkmark.circle.fill", 17, QFont::Normal, PaletteColor::gain, zoomed(24), row), 0, Qt::AlignTop);
  auto* text = new QVBoxLayout();
  text->setSpacing(3);
  text->addWidget(label(Display::prose(insight.title), 14, QFont::DemiBold, PaletteColor::ink, row, true));
  text->addWidget(label(Display::prose(Habits::subtitle(insight, true)), 12, QFont::Normal, PaletteColor::muted, row, true));
  line->addLayout(text, 1);
  row->setAccessibleName(qtext(Display::prose(insight.title)));
  row->setObjectName(QString::fromStdString("good:" + insight.id));
  return row;
}

QWidget* HabitsPage::otherTile(const Insight& insight) {
  auto* tile = new Card(10, 0, nullptr);
  auto* content = new QWidget(tile);
  tile->body()->addWidget(content);
  content->setMinimumHeight(static_cast<int>(std::ceil(zoomed(52))));
  auto* line = new QHBoxLayout(content);
  line->setContentsMargins(12, 10, 12, 10);
  line->setSpacing(10);
  const bool leak = insight.kind == Insight::Kind::leak;
  auto* icon = glyph(leak ? "exclamationmark.triangle" : "lightbulb", 14, QFont::Medium,
                     leak ? PaletteColor::loss : PaletteColor::muted, zoomed(18), content);
  icon->setObjectName("icon");
  line->addWidget(icon);
  auto* text = new QVBoxLayout();
  text->setSpacing(1);
  auto* title = label(Display::prose(insight.title), 12.5, QFont::DemiBold, PaletteColor::ink, content, true);
  title->setMaximumHeight(static_cast<int>(std::ceil(QFontMetricsF(title->font()).lineSpacing() * 2 + 2)));
  text->addWidget(title);
  // The first sentence of the finding wraps under the title: cut to one line it would end in
  // an ellipsis just where its figures stand (the popover still holds the whole finding).
  auto* under = label(Display::prose(Habits::subtitle(insight, false)), 11.5, QFont::Normal, PaletteColor::muted,
                      content, true);
  under->setObjectName("subtitle");
  under->setMinimumWidth(10);
  text->addWidget(under);
  line->addLayout(text, 1);
  line->addWidget(glyph("chevron.forward", 11, QFont::DemiBold, PaletteColor::muted, zoomed(8), content));
  for (auto* child : tile->findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);

  auto* button = new TileButton(tile, 10, body_);
  button->setObjectName(QString::fromStdString("other:" + insight.id));
  button->setToolTip(plainToolTip(L10n("Show full text")));
  button->setAccessibleName(qtext(Display::prose(insight.title)));
  const std::string id = insight.id;
  connect(button, &QAbstractButton::clicked, this, [this, id] { openResult(id); });
  tiles_.emplace_back(id, button);
  return button;
}

void HabitsPage::openResult(const std::string& id) {
  closePopover();
  const auto tile = std::find_if(tiles_.begin(), tiles_.end(), [&](const auto& entry) { return entry.first == id; });
  const auto found = std::find_if(lists_.other.begin(), lists_.other.end(), [&](const Insight& i) { return i.id == id; });
  opened_ = id;
  // A stale id matches no tile and shows nothing.
  if (tile == tiles_.end() || found == lists_.other.end()) return;
  popover_ = new QFrame(this, Qt::Popup);
  popover_->setObjectName("result-popover");
  fillGround(popover_, PaletteColor::surface);
  popover_->setFrameShape(QFrame::StyledPanel);
  auto* stack = new QVBoxLayout(popover_);
  stack->setContentsMargins(16, 16, 16, 16);
  stack->setSpacing(6);
  stack->addWidget(label(Display::prose(found->title), 13, QFont::DemiBold, PaletteColor::ink, popover_, true));
  auto* body = label(Display::prose(Habits::subtitle(*found, true)), 12.5, QFont::Normal, PaletteColor::body, popover_, true);
  body->setObjectName("popover-text");
  stack->addWidget(body);
  const int width = static_cast<int>(std::round(zoomed(340)));
  popover_->setFixedWidth(width);
  popover_->adjustSize();
  QWidget* anchor = tile->second;
  // Beside the tile's trailing edge; before its leading edge when the screen ends first.
  QPoint at = anchor->mapToGlobal(QPoint(anchor->width() + 6, 0));
  if (const QScreen* screen = anchor->screen()) {
    const QRect room = screen->availableGeometry();
    if (at.x() + popover_->width() > room.right()) at.setX(anchor->mapToGlobal(QPoint(0, 0)).x() - popover_->width() - 6);
    at.setX(std::max(at.x(), room.left()));
  }
  popover_->move(at);
  popover_->installEventFilter(this);
  popover_->show();
}

bool HabitsPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == popover_ && event->type() == QEvent::Hide) {
    // Dismissed: the page forgets which result was open.
    popover_->removeEventFilter(this);
    popover_->deleteLater();
    popover_ = nullptr;
    opened_.reset();
  }
  return QWidget::eventFilter(watched, event);
}

void HabitsPage::hover(const std::string& id, bool entered) {
  if (entered) {
    hovered_ = id;
  } else if (hovered_ == id) {
    hovered_.reset();
  }
  for (auto* row : rows_) row->setHighlighted(hovered_ == row->id());
}

void HabitsPage::toggleAll() {
  all_ = !all_;
  rebuild();
}

void HabitsPage::toggleExamined() {
  examinedOpen_ = !Habits::examinedOpen(examinedOpen_, lists_.habits.empty());
  rebuild();
}

QWidget* HabitsPage::examined(bool open) {
  const auto& entries = *review_->examined;
  auto* holder = new QWidget(body_);
  holder->setObjectName("examined");
  auto* stack = new QVBoxLayout(holder);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(8);

  auto* content = new QWidget();
  auto* line = new QHBoxLayout(content);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(8);
  auto* chevron = glyph(open ? "chevron.down" : "chevron.forward", 11, QFont::DemiBold, PaletteColor::muted, 10, content);
  line->addWidget(chevron, 0, Qt::AlignBaseline);
  line->addWidget(label(L10n("What the report checked"), 15, QFont::DemiBold, PaletteColor::ink, content), 0,
                  Qt::AlignBaseline);
  // Counts of the habit checks of the report
  auto* counts = label(Display::inflected("%lld of ^[%lld check](inflect: true) ran",
                                          {static_cast<long long>(Habits::examinedRun(entries)),
                                           static_cast<long long>(entries.size())}),
                       13, QFont::Normal, PaletteColor::muted, content);
  counts->setObjectName("examined-count");
  line->addWidget(counts, 0, Qt::AlignBaseline);
  line->addStretch(1);
  for (auto* child : content->findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* header = new BareButton(content, holder);
  header->setAccessibleName(qtext(L10n("What the report checked")));
  header->setAccessibleDescription(qtext(open ? L10n("Open") : L10n("Closed")));
  markAsHeading(header);
  connect(header, &QAbstractButton::clicked, this, [this] { toggleExamined(); });
  examinedHeader_ = header;
  auto* headerRow = new QHBoxLayout();
  headerRow->setContentsMargins(14, 0, 14, 0);
  headerRow->addWidget(header);
  headerRow->addStretch(1);
  stack->addLayout(headerRow);

  if (open) {
    examinedRows_ = new QWidget(holder);
    examinedRows_->setObjectName("examined-rows");
    auto* rows = new QVBoxLayout(examinedRows_);
    rows->setContentsMargins(14, 0, 14, 0);
    rows->setSpacing(5);
    for (const auto& entry : entries) {
      auto* row = new QWidget(examinedRows_);
      auto* cells = new QHBoxLayout(row);
      cells->setContentsMargins(0, 0, 0, 0);
      cells->setSpacing(8);
      std::string symbol = "checkmark.circle";
      PaletteColor tint = PaletteColor::gain;
      if (std::holds_alternative<Examined::Cost>(entry.result)) {
        symbol = "exclamationmark.circle.fill";
        tint = PaletteColor::loss;
      } else if (entry.needs()) {
        symbol = "hourglass";
        tint = PaletteColor::muted;
      }
      auto* icon = glyph(symbol, 12.5, QFont::Normal, tint, zoomed(16), row);
      icon->setObjectName("icon");
      cells->addWidget(icon, 0, Qt::AlignTop);
      auto* text = label(entry.line(), 12.5, QFont::Normal, entry.needs() ? PaletteColor::muted : PaletteColor::body,
                         row, true);
      text->setObjectName("line");
      cells->addWidget(text, 1);
      row->setObjectName(QString::fromStdString("examined:" + entry.id()));
      rows->addWidget(row);
    }
    stack->addWidget(examinedRows_);
  }
  return holder;
}

}  // namespace qx::app
