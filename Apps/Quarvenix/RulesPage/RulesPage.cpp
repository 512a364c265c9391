#include "RulesPage/RulesPage.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "Foundation/L10n.h"
#include "Foundation/RowStep.h"
#include "Model/OwnRules/OwnRulesModel.h"
#include "Model/Published.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Settings/SettingsModel.h"
#include "Model/Shortcut.h"
#include "Model/Workspace.h"
#include "RulesPage/NextRuleBanner.h"
#include "RulesPage/RuleRow.h"
#include "Theme/Components.h"
#include "Theme/NetworkKey.h"
#include "Theme/PageScroll.h"
#include "Theme/RuleStateControl.h"
#include "Theme/Tabs.h"
#include "Theme/TextZoom.h"
#include "Theme/Theme.h"

namespace qx::app {

/// The list column: it takes the keys, draws the focus ring while nothing is picked and
/// tells the page its width.
class RulesList : public QWidget {
 public:
  explicit RulesList(RulesPage& page, QWidget* parent = nullptr) : QWidget(parent), page_(page) {
    setObjectName("rulesList");
    setFocusPolicy(Qt::StrongFocus);
    // A screen reader names the list that takes the rules' keys as the sidebar names its page.
    setAccessibleName(qtext(L10n("Rules")));
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (!page_.key(*event)) QWidget::keyPressEvent(event);
  }
  void focusInEvent(QFocusEvent* event) override {
    QWidget::focusInEvent(event);
    refocus(true);
  }
  void focusOutEvent(QFocusEvent* event) override {
    QWidget::focusOutEvent(event);
    refocus(false);
  }
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    // A change of columns rebuilds the rows (the old ones go later, never inside this event).
    page_.widthChanged(width());
  }
  void paintEvent(QPaintEvent*) override {
    if (!hasFocus() || windowActivity(this) != WindowActivity::key || page_.sections_.picked) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double line = 2.5;
    QPen pen(Theme::color(PaletteColor::focusRing), line);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const QRectF inside = QRectF(rect()).adjusted(line / 2, line / 2, -line / 2, -line / 2);
    painter.drawRoundedRect(inside, 16 - line / 2, 16 - line / 2);
  }

 private:
  void refocus(bool focused) {
    for (auto* row : findChildren<RuleRowChrome*>()) row->setFocused(focused);
    update();
  }
  RulesPage& page_;
};

namespace {

std::string headerText(RuleState state, long long count, const std::string& note) {
  return RuleStateControl::title(state) + " " + std::to_string(count) + " \u00B7 " + note;
}

std::string note(RuleState state, bool tray) {
  switch (state) {
    case RuleState::following: return tray ? L10n("In the replay and the tray") : L10n("In the replay and the panel");
    case RuleState::trying: return L10n("In the replay only");
    case RuleState::off: return L10n("Not in the replay");
  }
  return {};
}

/// What a section's header says after its state: what the state means, and the grade its
/// rules share when they all share one.
std::string sectionNote(RuleState state, bool tray, std::optional<Trust::Grade> shared) {
  std::string text = note(state, tray);
  // A section whose rules all have one trust grade: "all Strong"
  if (shared) text += " \u00B7 " + L10n("all %@", {Trust::name(*shared)});
  return text;
}

/// One section header: the state word, its count, a dot and what the state means.
QWidget* group(RuleState state, long long count, const std::string& what) {
  auto* line = new QWidget;
  line->setObjectName(QString::fromStdString("header:" + std::string(toString(state))));
  auto* row = new QHBoxLayout(line);
  row->setContentsMargins(12, 14, 12, 4);
  row->setSpacing(6);
  auto* word = new ThemedLabel(qtext(RuleStateControl::title(state)), 12, QFont::DemiBold, PaletteColor::ink);
  markAsHeading(word);
  row->addWidget(word);
  row->addWidget(new ThemedLabel(QString::number(count), 12, QFont::Normal, PaletteColor::muted));
  row->addWidget(new ThemedLabel(QStringLiteral("\u00B7"), 12, QFont::Normal, PaletteColor::muted));
  auto* meaning = new ElidingLabel(qtext(what), 12, QFont::Normal, PaletteColor::muted);
  meaning->setProperty("qxShortened", QStringLiteral("sentence"));
  meaning->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  row->addWidget(meaning, 1);
  return line;
}

}  // namespace

RulesPage::RulesPage(const Published& published, Workspace& workspace, RulesModel& rulesModel,
                     OwnRulesModel& ownRulesModel, SettingsModel& settingsModel, std::shared_ptr<const Review> review,
                     std::shared_ptr<const RuleBook> book, QWidget* parent)
    : QWidget(parent),
      published_(published),
      workspace_(workspace),
      rulesModel_(rulesModel),
      ownRulesModel_(ownRulesModel),
      settingsModel_(settingsModel),
      review_(std::move(review)),
      book_(std::move(book)) {
  if (!book_) book_ = std::make_shared<const RuleBook>();
  setObjectName("rulesPage");
  columns_ = RuleColumns::forWidth(width_);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  scroll_ = new PageScroll(14, this);
  outer->addWidget(scroll_);

  auto* bar = new QWidget;
  auto* barRow = new QHBoxLayout(bar);
  barRow->setContentsMargins(0, 0, 0, 0);
  barRow->setSpacing(10);
  // The label of the filter tabs of the rules page
  tabs_ = new SegmentedTabs(qtext(L10n("Show")), {}, filter_.value(), SegmentedTabs::Look::rounded,
                            PaletteColor::well);
  connect(tabs_, &SegmentedTabs::selectionChanged, this,
          [this](const std::string& value) { setFilter(RulesFilter::fromValue(value)); });
  barRow->addWidget(tabs_, 0, Qt::AlignVCenter);
  barRow->addStretch(1);
  barRow->addSpacing(8);
  write_ = new AppButton(symbolGlyph("square.and.pencil").value_or(QString()) + " " +
                             qtext(L10n("Write Your Own Rules…")),
                         ButtonKind::edged);
  write_->setToolTip(plainToolTip(L10n(
      "Write rules in plain text (%@). Vornacle replays them against your trades and lists them here with your "
      "other rules.",
      {Shortcut::ownRules.label()})));
  write_->setAccessibleName(write_->text());
  // The window's presenter opens the editor's sheet for the flag.
  connect(write_, &QAbstractButton::clicked, this, [this] { ownRulesModel_.editingRules = true; });
  barRow->addWidget(write_, 0, Qt::AlignVCenter);
  scroll_->addSection(bar);

  bannerHost_ = new QWidget;
  auto* bannerLayout = new QVBoxLayout(bannerHost_);
  bannerLayout->setContentsMargins(0, 0, 0, 0);
  scroll_->addSection(bannerHost_);

  list_ = new RulesList(*this);
  body_ = new QVBoxLayout(list_);
  body_->setContentsMargins(0, 0, 0, 0);
  body_->setSpacing(0);
  scroll_->addSection(list_);
  // The key to the network marks beside the rules' names, under the list.
  keyHost_ = new QWidget;
  auto* keyLayout = new QVBoxLayout(keyHost_);
  keyLayout->setContentsMargins(12, 0, 12, 0);
  scroll_->addSection(keyHost_);

  const auto again = [this] { rebuild(); };
  watching_.push_back(published_.book.subscribe(again));
  watching_.push_back(rulesModel_.adopted.subscribe(again));
  watching_.push_back(rulesModel_.ruleChoices.subscribe(again));
  watching_.push_back(rulesModel_.checkIns.subscribe(again));
  watching_.push_back(rulesModel_.seenChanges.subscribe(again));
  watching_.push_back(published_.review.subscribe(again));
  watching_.push_back(settingsModel_.hasTray.subscribe(again));
  // Only the rule pane picks a row: a trade or position pane opening on another page leaves
  // the rows as they are, so a walk through the trades does not rebuild this page each step.
  watching_.push_back(workspace_.pane.subscribe([this] {
    std::optional<std::string> picked;
    if (const auto& pane = *workspace_.pane; pane && pane->kind == Workspace::Pane::Kind::rule) picked = pane->id;
    if (picked != shownPick_) rebuild();
  }));
  rebuild();
}

RulesPage::~RulesPage() = default;

QWidget* RulesPage::list() const { return list_; }

QWidget* RulesPage::row(const std::string& id) const {
  const auto found = rows_.find(id);
  return found == rows_.end() ? nullptr : found->second;
}

std::vector<std::string> RulesPage::headers() const { return headers_; }

void RulesPage::refreshKey(const std::vector<Network>& networks) {
  const auto shown = NetworkKey::distinct(networks);
  if (key_ && key_->networks().size() == shown.size() &&
      std::equal(shown.begin(), shown.end(), key_->networks().begin(),
                 [](const Network& a, const Network& b) { return a.id() == b.id(); }))
    return;
  if (key_) {
    key_->hide();
    key_->deleteLater();
    key_ = nullptr;
  }
  if (shown.empty()) return;
  key_ = new NetworkKey(shown, keyHost_);
  keyHost_->layout()->addWidget(key_);
  key_->show();
}

std::optional<Trust::Grade> RulesPage::sharedGrade(const std::vector<const RuleBook::Rule*>& rules) {
  std::optional<Trust::Grade> grade;
  int graded = 0;
  for (const auto* rule : rules) {
    if (!rule || !rule->trust) continue;
    if (grade && *grade != rule->trust->grade) return std::nullopt;
    grade = rule->trust->grade;
    ++graded;
  }
  return graded >= 2 ? grade : std::nullopt;
}

void RulesPage::setFilter(RulesFilter filter) {
  if (filter == filter_) return;
  filter_ = filter;
  tabs_->setSelection(filter_.value());
  rebuild();
}

void RulesPage::open(const std::string& id) {
  const auto& pane = *workspace_.pane;
  if (pane && pane->kind == Workspace::Pane::Kind::rule && pane->id == id)
    workspace_.pane = std::nullopt;
  else
    workspace_.pane = Workspace::Pane::rule(id);
  list_->setFocus(Qt::OtherFocusReason);
}

std::vector<std::string> RulesPage::gradeRotor(Trust::Grade grade) const {
  std::vector<std::string> ids;
  for (const auto& rule : book_->rules)
    if (rule.trust && rule.trust->grade == grade) ids.push_back(rule.id());
  return ids;
}

bool RulesPage::key(QKeyEvent& event) {
  const auto modifiers = event.modifiers() & ~Qt::KeypadModifier;
  if (event.key() == Qt::Key_Escape) {
    workspace_.pane = std::nullopt;
    return true;
  }
  if (event.key() == Qt::Key_Up || event.key() == Qt::Key_Down) {
    const int step = event.key() == Qt::Key_Up ? -1 : 1;
    const auto next = RowStep::from(sections_.picked, step, sections_.rowOrder);
    if (!next) return false;
    workspace_.pane = Workspace::Pane::rule(*next);
    return true;
  }
  if ((event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) && modifiers == Qt::NoModifier) {
    // Opens the picked rule (its pane stays open), or with none picked the first row.
    const auto& order = sections_.rowOrder;
    const bool listed = sections_.picked && std::find(order.begin(), order.end(), *sections_.picked) != order.end();
    if (!listed && order.empty()) return false;
    workspace_.pane = Workspace::Pane::rule(listed ? *sections_.picked : order.front());
    return true;
  }
  if (KeysHelpKey::handle(event)) return true;
  if ((modifiers & ~Qt::ShiftModifier) != Qt::NoModifier) return false;
  const auto text = event.text().toLower();
  std::optional<RuleState> to;
  if (text == QStringLiteral("f")) to = RuleState::following;
  if (text == QStringLiteral("t")) to = RuleState::trying;
  if (text == QStringLiteral("o")) to = RuleState::off;
  if (!to) return false;
  const auto* rule = sections_.pickedRule();
  if (!rule) return false;
  // Only a rule with a kind (its insight carries a spec) can be followed.
  if (*to == RuleState::following && !rule->insight.spec) return false;
  const RuleBook::Rule copy = *rule;  // the change rebuilds the lists the pointer points into
  rulesModel_.set(copy, *to);
  return true;
}

void RulesPage::fitWriteButton() {
  // On a narrow page the button gives way before the tabs do: its pencil alone, which its
  // tooltip and accessible name still name.
  const QString pencil = symbolGlyph("square.and.pencil").value_or(QString());
  write_->setText(pencil + " " + qtext(L10n("Write Your Own Rules…")));
  // What the row leaves beside the tabs and the gaps of the bar between them (10, 8 and 10).
  const int room = static_cast<int>(width_) - tabs_->sizeHint().width() - 28;
  if (write_->sizeHint().width() > room) write_->setText(pencil);
}

void RulesPage::widthChanged(double width) {
  width_ = width;
  fitWriteButton();
  const auto columns = RuleColumns::forWidth(width_);
  if (columns == columns_) return;
  columns_ = columns;
  rebuildBody();
}

void RulesPage::rebuild() {
  std::optional<std::string> picked;
  if (const auto& pane = *workspace_.pane; pane && pane->kind == Workspace::Pane::Kind::rule) picked = pane->id;
  shownPick_ = picked;
  const std::vector<CheckIn> none;
  const auto& checkIns = rulesModel_.checkIns->has_value() ? (*rulesModel_.checkIns)->each : none;
  sections_ = RuleSections::derive(
      *book_, [this](const RuleBook::Rule& rule) { return rulesModel_.state(rule); }, checkIns, picked, filter_,
      offOpen_);
  unseen_ = unseenChanges(rulesModel_);

  tabs_->setItems({
      {"all", L10n("All"), std::to_string(sections_.countAll()), std::nullopt},
      {"following", RuleStateControl::title(RuleState::following), std::to_string(sections_.countFollowing()),
       std::nullopt},
      {"trying", RuleStateControl::title(RuleState::trying), std::to_string(sections_.countTrying()), std::nullopt},
      {"off", RuleStateControl::title(RuleState::off), std::to_string(sections_.countOff()), std::nullopt},
  });
  tabs_->setSelection(filter_.value());
  fitWriteButton();

  if (banner_) {
    banner_->hide();
    banner_->deleteLater();
    banner_ = nullptr;
  }
  const auto next = rulesModel_.nextRule();
  if (nextBannerShown(next.has_value(), filter_)) {
    const std::string id = next->rule.id();
    const RuleBook::Rule rule = next->rule;
    banner_ = new NextRuleBanner(
        *next, [this, id] { open(id); }, [this, rule] { rulesModel_.set(rule, RuleState::following); }, bannerHost_);
    bannerHost_->layout()->addWidget(banner_);
  }
  bannerHost_->setVisible(banner_ != nullptr);

  rebuildBody();
  if (picked != lastPicked_) {
    lastPicked_ = picked;
    pickChanged();
  }
}

std::optional<RulesPage::BodyKey> RulesPage::bodyKey() const {
  BodyKey key;
  for (const auto& line : sections_.lines()) {
    if (line.kind == RuleSections::Line::Kind::gone) return std::nullopt;
    key.lines.emplace_back(line.kind, line.state, line.count, line.rule);
  }
  key.top = sections_.top;
  key.picked = sections_.picked;
  for (const auto& [id, change] : unseen_)
    if (sections_.states.contains(id)) key.unseen.emplace(id, change);
  key.tray = *settingsModel_.hasTray;
  key.columns = columns_;
  key.focused = list_->hasFocus();
  return key;
}

void RulesPage::rebuildBody() {
  auto key = bodyKey();
  if (key && key == builtKey_) return;
  builtKey_ = std::move(key);
  ++bodyBuilds_;
  rows_.clear();
  headers_.clear();
  toggle_ = nullptr;
  // The rows of rules whose look stays are kept for the new list; every other line goes.
  std::vector<std::pair<RowLook, QWidget*>> kept;
  while (auto* item = body_->takeAt(0)) {
    if (auto* widget = item->widget()) {
      if (const auto look = looks_.find(widget); look != looks_.end()) {
        kept.emplace_back(look->second, widget);
      } else {
        widget->hide();
        widget->deleteLater();
      }
    }
    delete item;
  }
  looks_.clear();
  // Each line is shown as it is added: a child added to a shown list would wait for the next
  // turn of the event loop to show, and until then the list is laid out (and scrolled, and
  // drawn) without it, one relayout for each line.
  const auto add = [this](QWidget* line) {
    body_->addWidget(line);
    line->show();
  };
  add(new RuleListHeader(columns_));
  const bool focused = list_->hasFocus();
  // A grade every rule of a section shares is said once, in its header, not on every row.
  std::map<RuleState, std::vector<const RuleBook::Rule*>> bySection;
  for (const auto& line : sections_.lines())
    if (line.kind == RuleSections::Line::Kind::rule) bySection[line.state].push_back(line.rule);
  std::map<RuleState, std::optional<Trust::Grade>> shared;
  for (const auto& [state, rules] : bySection) shared[state] = sharedGrade(rules);
  for (const auto& line : sections_.lines()) {
    using Kind = RuleSections::Line::Kind;
    switch (line.kind) {
      case Kind::header: {
        const std::string what = sectionNote(line.state, *settingsModel_.hasTray, shared[line.state]);
        headers_.push_back(headerText(line.state, line.count, what));
        add(group(line.state, line.count, what));
        break;
      }
      case Kind::emptyLine: {
        auto* empty = new ThemedLabel(qtext(L10n("Follow a rule to check each new trade against it.")), 12.5,
                                      QFont::Normal, PaletteColor::muted);
        empty->setObjectName("followEmpty");
        empty->setContentsMargins(12, 6, 12, 6);
        add(empty);
        break;
      }
      case Kind::rule: {
        const auto& rule = *line.rule;
        const auto change = unseen_.find(rule.id());
        const std::string id = rule.id();
        RowLook look{&rule,
                     line.state,
                     sections_.top,
                     columns_,
                     sections_.picked == id,
                     change == unseen_.end() ? std::nullopt : std::optional(change->second),
                     focused,
                     TextZoom::shared().scale(),
                     !shared[line.state].has_value()};
        QWidget* row = nullptr;
        if (const auto same = std::find_if(kept.begin(), kept.end(), [&](const auto& entry) { return entry.first == look; });
            same != kept.end()) {
          row = same->second;
          kept.erase(same);
        } else {
          auto* made = new RuleRow(
              rule, line.state, sections_.top, columns_, sections_.picked == id,
              change == unseen_.end() ? nullptr : &change->second, [this, id] { open(id); }, &rulesModel_);
          made->setFocused(focused);
          made->setGradeWord(!shared[line.state].has_value());
          ++rowsMade_;
          row = made;
        }
        looks_.emplace(row, std::move(look));
        rows_[id] = row;
        add(row);
        break;
      }
      case Kind::gone: {
        const std::string id = line.checkIn->rule.id;
        auto* row = new GoneRow(*line.checkIn, sections_.picked == id, [this, id] { open(id); });
        row->setFocused(focused);
        rows_[id] = row;
        add(row);
        break;
      }
      case Kind::offToggle:
        toggle_ = new OffToggle(line.count, sections_.offShown, [this] {
          offOpen_ = !offOpen_;
          // Queued: the click's own button is among the rows rebuilt.
          QTimer::singleShot(0, this, [this] { rebuild(); });
        });
        add(toggle_);
        break;
    }
  }
  for (const auto& [look, widget] : kept) {
    widget->hide();
    widget->deleteLater();
  }
  std::vector<Network> networks;
  for (const auto& line : sections_.lines())
    if (line.kind == RuleSections::Line::Kind::rule && line.rule->network()) networks.push_back(*line.rule->network());
  refreshKey(networks);
  list_->update();
}

void RulesPage::pickChanged() {
  const auto picked = sections_.picked;
  if (!picked) return;
  // Queued behind this update, so a row the pick just listed exists before the scroll. Before
  // the page first shows, its first appearance follows the pick instead.
  if (appeared_) QTimer::singleShot(0, this, [this, id = *picked] { scrollTo(id); });
  if (unseen_.contains(*picked)) markSeen(rulesModel_, picked);
}

void RulesPage::scrollTo(const std::string& id) {
  if (auto* target = row(id)) {
    scroll_->reveal(target);
    scrolledTo_ = id;
  }
}

void RulesPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (appeared_ || event->spontaneous()) return;
  appeared_ = true;
  // A page built with a rule picked (opened from elsewhere) shows with that rule's row in view.
  if (sections_.picked) scrollTo(*sections_.picked);
}

}  // namespace qx::app
