#include "RulesPage/RulePane.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include "Foundation/Fmt.h"
#include "Foundation/L10n.h"
#include "Model/AppSetup.h"
#include "Model/ModelGround.h"
#include "Model/OwnRules/OwnRulesModel.h"
#include "Model/Positions/PositionsModel.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Seals/SealsModel.h"
#include "Model/Settings/SettingsModel.h"
#include "RuleBooks/OwnRules.h"
#include "RulesPage/RuleInspector.h"
#include "Sample/Sample.h"
#include "Seals/Seals.h"
#include "Theme/Components.h"
#include "Theme/Display.h"
#include "Theme/Tabs.h"
#include "Theme/Theme.h"

namespace qx::app {

std::optional<RulePaneTarget> RulePaneTarget::resolve(const RuleBook& book, const std::vector<CheckIn>& checkIns,
                                                      const std::string& id) {
  RulePaneTarget target;
  for (const RuleBook::Rule& rule : book.rules) {
    if (rule.id() == id) {
      target.rule = rule;
      break;
    }
  }
  const auto under = [&](const std::string& key) -> std::optional<CheckIn> {
    for (const CheckIn& checkIn : checkIns) {
      if (checkIn.id() == key) return checkIn;
    }
    return std::nullopt;
  };
  if (target.rule) target.checkIn = under(target.rule->pinID());
  if (!target.checkIn) target.checkIn = under(id);
  if (!target.rule && !target.checkIn) return std::nullopt;
  if (target.rule) {
    target.today = target.rule;
  } else {
    for (const RuleBook::Rule& rule : book.rules) {
      if (rule.pinID() == target.checkIn->id()) {
        target.today = rule;
        break;
      }
    }
  }
  return target;
}

namespace {

std::vector<CheckIn> checkInsOf(const AppModel& model) {
  const auto& all = *rulesOf(model).checkIns;
  return all ? all->each : std::vector<CheckIn>{};
}

/// The rule's sensitivity, kept beside the book by rule id: the review's, else the written
/// rules' own.
std::optional<Sensitivity> sensitivityOf(const AppModel& model, const std::string& id) {
  if (const auto& review = *groundOf(model).review; review && review->sensitivity) {
    const auto found = review->sensitivity->find(id);
    if (found != review->sensitivity->end()) return found->second;
  }
  if (const auto& own = *ownRulesOf(model).ownRules) {
    const auto found = own->sensitivity.find(id);
    if (found != own->sensitivity.end()) return found->second;
  }
  return std::nullopt;
}

}  // namespace

RulePane* RulePane::make(AppModel& model, std::shared_ptr<const RuleBook> book, const std::string& id,
                         QWidget* parent) {
  if (!book) return nullptr;
  auto target = RulePaneTarget::resolve(*book, checkInsOf(model), id);
  if (!target) return nullptr;
  return new RulePane(model, std::move(book), id, std::move(*target), parent);
}

RulePane::RulePane(AppModel& model, std::shared_ptr<const RuleBook> book, std::string id, RulePaneTarget target,
                   QWidget* parent)
    : QWidget(parent), model_(model), book_(std::move(book)), id_(std::move(id)), target_(std::move(target)) {
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(0);
  build();
  const auto again = [this] { refresh(); };
  watching_.push_back(rulesOf(model_).adopted.subscribe(again));
  watching_.push_back(rulesOf(model_).ruleChoices.subscribe(again));
  watching_.push_back(rulesOf(model_).checkIns.subscribe(again));
  // A rule-book seal made or stamped meanwhile changes the card's seal line.
  watching_.push_back(sealsOf(model_).seals.subscribe(again));
  // So do the card's other inputs: a drift found, a pass book priced, shadow books replayed,
  // the sample left.
  watching_.push_back(rulesOf(model_).drifts.subscribe(again));
  watching_.push_back(positionsOf(model_).passBook.subscribe(again));
  watching_.push_back(rulesOf(model_).shadows.subscribe(again));
  watching_.push_back(groundOf(model_).wallets.subscribe(again));
  watching_.push_back(settingsOf(model_).hasTray.subscribe(again));
}

void RulePane::refresh() {
  auto target = RulePaneTarget::resolve(*book_, checkInsOf(model_), id_);
  if (!target) {
    // The rule is neither in the book nor followed any more: the pane draws nothing.
    for (QWidget* shown : {static_cast<QWidget*>(inspector_), notice_}) {
      if (!shown) continue;
      shown->hide();
      shown->deleteLater();
    }
    inspector_ = nullptr;
    notice_ = nullptr;
    card_ = nullptr;
    return;
  }
  target_ = std::move(*target);
  build();
}

void RulePane::build() {
  card_ = nullptr;
  if (target_.rule) {
    if (notice_) {
      notice_->hide();
      notice_->deleteLater();
      notice_ = nullptr;
    }
    const RuleBook::Rule rule = *target_.rule;
    RuleInspector::Inputs in;
    in.rule = rule;
    in.state = rulesOf(model_).state(rule);
    in.closed = book_->closed;
    in.frequency = rulesOf(model_).frequency(rule);
    in.sensitivity = sensitivityOf(model_, rule.id());
    AppModel* model = &model_;
    in.close = [model] { groundOf(*model).workspace.pane = std::nullopt; };
    in.set = [model, rule](RuleState state) { rulesOf(*model).set(rule, state); };
    in.show = [model](const TradeFocus& focus) { groundOf(*model).workspace.apply(focus); };
    in.edit = [model] { ownRulesOf(*model).editingRules = true; };
    in.followBlend = [model, rule] { rulesOf(*model).followBlended(rule); };
    in.preview = [model, rule](RuleState state) { return rulesOf(*model).preview(rule, state); };
    in.followAt = [model, rule](const RuleSpec& spec) { rulesOf(*model).follow(rule, spec); };
    if (target_.checkIn) {
      in.since = [this] { return card_ = followingCard(model_, *book_, *target_.checkIn, target_.today); };
    }
    in.calendar = groundOf(model_).setup().calendar;
    in.clock = groundOf(model_).setup().clock;
    in.tray = *settingsOf(model_).hasTray;
    if (inspector_) {
      inspector_->setInputs(std::move(in));
    } else {
      inspector_ = new RuleInspector(std::move(in), this);
      layout_->addWidget(inspector_);
    }
    return;
  }
  if (inspector_) {
    inspector_->hide();
    inspector_->deleteLater();
    inspector_ = nullptr;
  }
  if (notice_) {
    notice_->hide();
    notice_->deleteLater();
  }
  notice_ = notice();
  layout_->addWidget(notice_);
}

QWidget* RulePane::notice() {
  auto* box = new QWidget(this);
  fillGround(box, PaletteColor::surface);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* head = new QWidget(box);
  auto* row = new QHBoxLayout(head);
  row->setContentsMargins(18, 14, 12, 0);
  auto* lines = new QVBoxLayout;
  lines->setSpacing(4);
  auto* name = new ThemedLabel(qtext(target_.checkIn->rule.name), 20, QFont::Bold, PaletteColor::ink, head);
  name->setTextFormat(Qt::PlainText);
  name->setWordWrap(true);
  QFont font = name->font();
  font.setLetterSpacing(QFont::AbsoluteSpacing, -0.3);
  name->setFont(font);
  markAsHeading(name);
  lines->addWidget(name);
  // A followed rule that the current report no longer proposes
  auto* line = new ThemedLabel(qtext(L10n("This rule doesn't show up in these trades. Its track record continues.")),
                               12.5, QFont::Normal, PaletteColor::muted, head);
  line->setWordWrap(true);
  lines->addWidget(line);
  row->addLayout(lines, 1);
  row->addSpacing(8);
  auto* close = new CloseButton(qtext(L10n("Close the rule")), head);
  AppModel* model = &model_;
  connect(close, &QAbstractButton::clicked, this, [model] { groundOf(*model).workspace.pane = std::nullopt; });
  row->addWidget(close, 0, Qt::AlignTop);
  column->addWidget(head);

  auto* scroll = new QScrollArea(box);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* inner = new QWidget;
  auto* margins = new QVBoxLayout(inner);
  margins->setContentsMargins(18, 18, 18, 18);
  card_ = followingCard(model_, *book_, *target_.checkIn, target_.today);
  card_->setParent(inner);
  margins->addWidget(card_);
  margins->addStretch(1);
  scroll->setWidget(inner);
  column->addWidget(scroll, 1);
  return box;
}

FollowingCard::Inputs RulePane::cardInputs(AppModel& model, const RuleBook& book, const CheckIn& checkIn,
                                           std::optional<RuleBook::Rule> today) {
  FollowingCard::Inputs in;
  in.checkIn = checkIn;
  in.today = std::move(today);
  in.breaks = TradeFocus::breaks(checkIn, book);
  AppModel* m = &model;
  const std::string id = checkIn.id();
  in.show = [m](const TradeFocus& focus) { groundOf(*m).workspace.apply(focus); };
  if (in.today) {
    in.set = [m, rule = *in.today](RuleState state) { rulesOf(*m).set(rule, state); };
  } else {
    in.set = [](RuleState) {};
  }
  in.stop = [m, id] { rulesOf(*m).drop(id); };
  in.result = rulesOf(model).testResult(checkIn.rule);
  in.startTest = [m, id](int weeks) { rulesOf(*m).startTest(id, weeks); };
  in.stopTest = [m, id] { rulesOf(*m).stopTest(id); };
  const auto& drifts = *rulesOf(model).drifts;
  if (const auto found = drifts.find(id); found != drifts.end()) in.moved = found->second;
  // The drift is looked up again at the click: a newer search may have replaced it.
  in.followMoved = [m, id] {
    const auto& now = *rulesOf(*m).drifts;
    if (const auto found = now.find(id); found != now.end()) rulesOf(*m).followDrift(found->second);
  };
  in.deposits = rulesOf(model).reloadDeposits(checkIn.rule);
  if (const auto& passes = *positionsOf(model).passBook) in.freeTest = passes->freeTest(id);
  in.inLens = true;
  if (!Sample::isSample(*groundOf(model).wallets))
    in.sealed = Seals::ruleBook(checkIn.rule.adoptedAt, *sealsOf(model).seals);
  in.inRegime = rulesOf(model).regimeValue(checkIn.rule);
  if (const auto last = rulesOf(model).lastFollowed(); last && last->rule.id == id) in.progress = last->progress;
  in.calendar = groundOf(model).setup().calendar;
  in.now = groundOf(model).setup().clock->now();
  return in;
}

FollowingCard* RulePane::followingCard(AppModel& model, const RuleBook& book, const CheckIn& checkIn,
                                       std::optional<RuleBook::Rule> today) {
  return new FollowingCard(cardInputs(model, book, checkIn, std::move(today)));
}

}  // namespace qx::app
