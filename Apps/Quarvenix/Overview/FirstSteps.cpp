/*
 * Builds the getting-started checklist and a general card with a heading, an optional figure and
 * action buttons. For the checklist, model values are copied into plain facts, the facts become
 * three steps, and the view turns the steps into rows. Each watched model change runs the same
 * full rebuild, so rows are replaced rather than updated in place. A step's button only changes
 * the model or navigates; its tick appears once a rebuild reads the new state. The card is laid
 * out once in its constructor and watches nothing.
 */
#include "Overview/FirstSteps.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

#include "Foundation/L10n.h"
#include "Model/Published.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Settings/SettingsModel.h"
#include "Model/Wallets/WalletsModel.h"
#include "Model/Workspace.h"
#include "Sample/Sample.h"
#include "Theme/Components.h"
#include "Theme/Theme.h"

namespace qx::app {

namespace StartHere {

// Depends on the facts alone, so the same facts give the same steps. The ids run 1 to 3 in list
// order, and the view relies on them for the numbered glyph, the dividers and the button lookup.
std::vector<StartHereStep> steps(const StartHereFacts& facts) {
  using Action = StartHereStep::Action;
  std::vector<StartHereStep> list;
  list.push_back({1, L10n("Open the rule for your costliest habit: %@", {facts.habitName}),
                  facts.openedCostliest || facts.ruleRecent, L10n("Show Rule"), Action::openRule});
  // While the sample is shown its followed rules are the sample's, not the trader's doing.
  list.push_back({2, L10n("Set a rule to Test or Off to see the difference"),
                  facts.changedARule || facts.hasRuleChoices || (!facts.sampleShown && facts.hasAdopted),
                  L10n("Show Rules"), Action::showRules});
  // With the sample shown this step is fixed as not done, so at most 2 of 3 can be done and the
  // checklist cannot hide itself. Without the sample, one adopted rule completes both step 2 and
  // step 3.
  if (facts.sampleShown) {
    list.push_back({3, L10n("Add your own wallet"), false, L10n("Add Wallet…"), Action::addWallet});
  } else {
    list.push_back({3, L10n("Follow a rule"), facts.hasAdopted, L10n("Show Rules"), Action::showRules});
  }
  return list;
}

int doneCount(const std::vector<StartHereStep>& steps) {
  return static_cast<int>(std::count_if(steps.begin(), steps.end(), [](const auto& step) { return step.done; }));
}

// The total is part of the translated text, not taken from the list: a fourth step would need a
// new string. The cast gives the argument the width that %lld expects.
std::string countText(int done) {
  // Steps done of the first steps
  return L10n("%lld of 3 done", {static_cast<long long>(done)});
}

bool ruleRecent(const Workspace& workspace, const std::string& id) {
  const auto& recent = workspace.recent();
  return std::any_of(recent.begin(), recent.end(), [&](const Workspace::Recent& entry) {
    // The kind is compared as well as the id, so an entry of another kind that shares the id does
    // not count.
    return entry.kind == Workspace::Recent::Kind::rule && entry.id == id;
  });
}

// Takes a snapshot: later model changes reach the checklist only through another call.
StartHereFacts facts(const Published& published, Workspace& workspace, const RulesModel& rulesModel,
                     const SettingsModel& settingsModel, const RuleBook::Rule& habit) {
  StartHereFacts facts;
  facts.sampleShown = published.showsSample();
  facts.ruleRecent = ruleRecent(workspace, habit.id());
  facts.openedCostliest = *settingsModel.openedCostliest;
  facts.changedARule = *rulesModel.changedARule;
  facts.hasRuleChoices = !rulesModel.ruleChoices->empty();
  facts.hasAdopted = !rulesModel.adopted->empty();
  facts.habitName = habit.fullName();
  return facts;
}

}  // namespace StartHere

namespace {

/// A done step's title: muted and struck through, also after the theme restyles it.
class StruckLabel : public ThemedLabel {
 public:
  using ThemedLabel::ThemedLabel;

 protected:
  void changeEvent(QEvent* event) override {
    ThemedLabel::changeEvent(event);
    // setFont raises another FontChange, which comes back here; the strikeOut test ends that
    // recursion after one round. The base class runs first so that the strike is added to whatever
    // font it leaves.
    if (event->type() == QEvent::FontChange && !font().strikeOut()) {
      QFont struck = font();
      struck.setStrikeOut(true);
      setFont(struck);
    }
  }
};

/// A hairline inset from the leading edge.
class InsetRule : public QWidget {
 public:
  InsetRule(double inset, QWidget* parent) : QWidget(parent), inset_(inset) { setFixedHeight(1); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // A widget narrower than the inset, say 30 wide with an inset of 40, gets a width of 0 instead
    // of −10.
    painter.fillRect(QRectF(inset_, 0, std::max(0.0, width() - inset_), 1), Theme::color(PaletteColor::hairline));
  }

 private:
  double inset_;
};

ThemedLabel* glyphLabel(const std::string& symbol, double size, PaletteColor tint, QWidget* parent) {
  auto* label = new ThemedLabel(symbolGlyph(symbol).value_or(QString()), size, QFont::Normal, tint, parent);
  label->setAccessibleName(QString());
  return label;
}

}  // namespace

// The models are held by reference and must outlive the view; the habit is the view's own copy.
StartHereView::StartHereView(const Published& published, Workspace& workspace, RulesModel& rulesModel,
                             WalletsModel& walletsModel, SettingsModel& settingsModel, RuleBook::Rule habit,
                             QWidget* parent)
    : QWidget(parent),
      published_(published),
      workspace_(workspace),
      rulesModel_(rulesModel),
      walletsModel_(walletsModel),
      settingsModel_(settingsModel),
      habit_(std::move(habit)) {
  setObjectName("start-here");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);

  auto* header = new QHBoxLayout();
  header->setSpacing(8);
  auto* title = new ThemedLabel(qtext(L10n("Start here")), 13, QFont::DemiBold, PaletteColor::ink, this);
  markAsHeading(title);
  count_ = new ThemedLabel(QString(), 12, QFont::Normal, PaletteColor::muted, this);
  close_ = new IconButton(symbolGlyph("xmark").value_or("x"), qtext(L10n("Close")), 24, 10.5, this);
  close_->setToolTip(plainToolTip(L10n("Hide getting started")));
  // The click only records the choice in the settings. None of the subscriptions below watches it,
  // and this view does not hide itself in response.
  connect(close_, &QAbstractButton::clicked, this, [this] { settingsModel_.setStartHere(true); });
  header->addWidget(title);
  header->addWidget(count_);
  header->addStretch(1);
  header->addSpacing(8);
  header->addWidget(close_);
  column->addLayout(header);

  auto* card = new Card(12, 0, this);
  auto* inner = new QWidget(card);
  rows_ = new QVBoxLayout(inner);
  rows_->setContentsMargins(0, 0, 0, 0);
  rows_->setSpacing(0);
  card->body()->addWidget(inner);
  column->addWidget(card);

  // Rebuilding uses count_ and rows_, so both are created before the first subscription.
  const auto redraw = [this] { rebuild(); };
  watches_.push_back(published_.wallets.subscribe(redraw));
  watches_.push_back(rulesModel_.adopted.subscribe(redraw));
  watches_.push_back(rulesModel_.ruleChoices.subscribe(redraw));
  watches_.push_back(rulesModel_.changedARule.subscribe(redraw));
  watches_.push_back(settingsModel_.openedCostliest.subscribe(redraw));
  // Opening a pane or a page is what fills the recent list.
  watches_.push_back(workspace_.pane.subscribe(redraw));
  watches_.push_back(workspace_.page.subscribe(redraw));
  rebuild();
}

// The pointer is good only until the next rebuild, which replaces the buttons. An unknown id gives
// null, as a done step does.
AppButton* StartHereView::stepButton(int id) const {
  for (const auto& [step, button] : buttons_) {
    if (step == id) return button;
  }
  return nullptr;
}

void StartHereView::run(StartHereStep::Action action) {
  switch (action) {
    case StartHereStep::Action::openRule:
      settingsModel_.openedCostliest = true;
      workspace_.openRule(habit_.id());
      break;
    case StartHereStep::Action::showRules:
      workspace_.select(Workspace::SidebarItem::of(Workspace::Page::rules()));
      break;
    case StartHereStep::Action::addWallet:
      walletsModel_.addingWallet = true;
      break;
  }
}

void StartHereView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Turns a visit found in the recent list into the stored flag, so step 1 stays done even if the
  // entry later leaves that list. The first test avoids writing a flag that is already set.
  if (!*settingsModel_.openedCostliest && StartHere::ruleRecent(workspace_, habit_.id()))
    settingsModel_.openedCostliest = true;
}

void StartHereView::rebuild() {
  steps_ = StartHere::steps(StartHere::facts(published_, workspace_, rulesModel_, settingsModel_, habit_));
  const int done = StartHere::doneCount(steps_);
  count_->setText(qtext(StartHere::countText(done)));
  // Cleared before the rows go, so that stepButton cannot return a button that is about to be
  // deleted.
  buttons_.clear();
  // takeAt hands over the layout item but not its widget, so each is disposed of separately.
  // Deletion of the widget is deferred because a rebuild can start from the click of a button in
  // one of these rows; hiding it at once keeps the old row from showing until then.
  while (auto* item = rows_->takeAt(0)) {
    if (auto* widget = item->widget()) {
      widget->hide();
      widget->deleteLater();
    }
    delete item;
  }
  auto* host = rows_->parentWidget();
  for (const auto& step : steps_) {
    if (step.id > 1) rows_->addWidget(new InsetRule(40, host));
    auto* row = new QWidget(host);
    row->setMinimumHeight(static_cast<int>(zoomed(44)));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(12, 0, 12, 0);
    line->setSpacing(12);
    // Step 2 shows "2.circle" while open and the filled check mark once done.
    const std::string symbol = step.done ? "checkmark.circle.fill" : std::to_string(step.id) + ".circle";
    auto* icon = glyphLabel(symbol, 17, step.done ? PaletteColor::accent : PaletteColor::muted, row);
    // The glyph grows with the text size; so does its column.
    icon->setFixedWidth(static_cast<int>(zoomed(20)));
    icon->setAlignment(Qt::AlignCenter);
    line->addWidget(icon);
    ThemedLabel* title = step.done
                             ? new StruckLabel(qtext(step.title), 13, QFont::Normal, PaletteColor::muted, row)
                             : new ThemedLabel(qtext(step.title), 13, QFont::Medium, PaletteColor::ink, row);
    title->setWordWrap(true);
    line->addWidget(title, 1);
    if (!step.done) {
      auto* button = new AppButton(qtext(step.button), ButtonKind::edged, shifted(ControlSize::small, zoomStep()), row);
      // Copied because `step` refers into steps_, which the next rebuild replaces; the handler
      // must not hold that reference.
      const auto action = step.action;
      connect(button, &QAbstractButton::clicked, this, [this, action] { run(action); });
      line->addWidget(button);
      buttons_.emplace_back(step.id, button);
    }
    // The row itself carries the title and the state, which is otherwise shown only by glyph,
    // colour and strike-through.
    row->setAccessibleName(qtext(step.title));
    row->setAccessibleDescription(qtext(step.done ? L10n("Done") : L10n("Not done")));
    rows_->addWidget(row);
  }
  // Hidden while every step is done; shown again (when it was shown before) once one is not.
  const bool allDone = done == static_cast<int>(steps_.size());
  // The flag marks a hide made here. If other code hid the view, the flag stays false and an
  // undone step does not bring the view back.
  if (allDone && !isHidden()) {
    hiddenAllDone_ = true;
    hide();
  } else if (!allDone && hiddenAllDone_) {
    hiddenAllDone_ = false;
    show();
  }
}

// `content` may be null, but the entries of `actions` may not. Both are reparented to the card's
// body, which then deletes them with itself. `under` is ignored when there is no figure.
NextStepCard::NextStepCard(const std::string& systemImage, CardTone tone, const std::string& label,
                           std::optional<CardFigure> figure, std::optional<std::string> under, QWidget* content,
                           const std::vector<QWidget*>& actions, QWidget* parent)
    : QWidget(parent) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* card = new Card(16, 0, this);
  outer->addWidget(card);
  auto* body = new QWidget(card);
  card->body()->addWidget(body);
  auto* stack = new QVBoxLayout(body);
  stack->setContentsMargins(18, 16, 18, 16);
  stack->setSpacing(14);

  auto* top = new QHBoxLayout();
  top->setSpacing(14);
  top->addWidget(new IconTile(systemImage, tone, 36, body), 0, Qt::AlignTop);
  auto* middle = new QVBoxLayout();
  middle->setSpacing(3);
  label_ = new ThemedLabel(qtext(label), 11.5, QFont::DemiBold, PaletteColor::muted, body);
  markAsHeading(label_);
  middle->addWidget(label_);
  if (content) {
    content->setParent(body);
    middle->addWidget(content);
  }
  middle->addStretch(1);
  top->addLayout(middle, 1);
  if (figure) {
    auto* right = new QVBoxLayout();
    right->setSpacing(1);
    figure_ = new ThemedLabel(qtext(figure->text), 20, QFont::DemiBold, figure->color, body);
    figure_->setAlignment(Qt::AlignRight);
    // The label's own alignment places text inside the label; this one places the label in the
    // column, so a short figure and a longer under-line share the right edge.
    right->addWidget(figure_, 0, Qt::AlignRight);
    if (under) {
      under_ = new ThemedLabel(qtext(*under), 11, QFont::Normal, PaletteColor::muted, body);
      under_->setAlignment(Qt::AlignRight);
      right->addWidget(under_, 0, Qt::AlignRight);
    }
    right->addStretch(1);
    top->addLayout(right);
  }
  stack->addLayout(top);

  auto* buttons = new QHBoxLayout();
  buttons->setSpacing(8);
  // 50 is the 36 wide icon tile plus the 14 spacing after it, so the buttons start level with the
  // heading; change the three together.
  buttons->setContentsMargins(50, 0, 0, 0);
  for (auto* action : actions) {
    action->setParent(body);
    buttons->addWidget(action);
  }
  buttons->addStretch(1);
  stack->addLayout(buttons);
  // Takes up spare height, keeping the contents at the top when the card is stretched.
  stack->addStretch(1);
  setAccessibleName(qtext(label));
}

}  // namespace qx::app
