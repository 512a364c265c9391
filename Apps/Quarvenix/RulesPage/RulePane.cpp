#include "RulesPage/RulePane.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include "Foundation/Fmt.h"
#include "Foundation/L10n.h"
#include "Lenses/LensTexts.h"
#include "Model/AppModel.h"
#include "RuleBooks/OwnRules.h"
#include "Sample/Sample.h"
#include "Seals/Seals.h"
#include "RulesPage/RuleInspector.h"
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
  const auto& all = *model.checkIns;
  return all ? all->each : std::vector<CheckIn>{};
}

/// The rule's sensitivity, kept beside the book by rule id: the review's, else the written
/// rules' own.
std::optional<Sensitivity> sensitivityOf(const AppModel& model, const std::string& id) {
  if (const auto& review = *model.review; review && review->sensitivity) {
    const auto found = review->sensitivity->find(id);
    if (found != review->sensitivity->end()) return found->second;
  }
  if (const auto& own = *model.ownRules) {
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
  watching_.push_back(model_.adopted.subscribe(again));
  watching_.push_back(model_.ruleChoices.subscribe(again));
  watching_.push_back(model_.checkIns.subscribe(again));
  // A rule-book seal made or stamped meanwhile changes the card's seal line.
  watching_.push_back(model_.seals.subscribe(again));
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
    in.state = model_.state(rule);
    in.closed = book_->closed;
    in.frequency = model_.frequency(rule);
    in.sensitivity = sensitivityOf(model_, rule.id());
    AppModel* model = &model_;
    in.close = [model] { model->workspace.pane = std::nullopt; };
    in.set = [model, rule](RuleState state) { model->set(rule, state); };
    in.show = [model](const TradeFocus& focus) { model->workspace.apply(focus); };
    in.edit = [model] { model->editingRules = true; };
    in.followBlend = [model, rule] { model->followBlended(rule); };
    in.preview = [model, rule](RuleState state) { return model->preview(rule, state); };
    in.followAt = [model, rule](const RuleSpec& spec) { model->follow(rule, spec); };
    if (target_.checkIn) {
      in.since = [this] { return card_ = followingCard(model_, *target_.checkIn); };
    }
    in.calendar = model_.setup().calendar;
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
  box->setAutoFillBackground(true);
  QPalette palette = box->palette();
  palette.setColor(QPalette::Window, Theme::color(PaletteColor::surface));
  box->setPalette(palette);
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
  connect(close, &QAbstractButton::clicked, this, [model] { model->workspace.pane = std::nullopt; });
  row->addWidget(close, 0, Qt::AlignTop);
  column->addWidget(head);

  auto* scroll = new QScrollArea(box);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* inner = new QWidget;
  auto* margins = new QVBoxLayout(inner);
  margins->setContentsMargins(18, 18, 18, 18);
  card_ = followingCard(model_, *target_.checkIn);
  card_->setParent(inner);
  margins->addWidget(card_);
  margins->addStretch(1);
  scroll->setWidget(inner);
  column->addWidget(scroll, 1);
  return box;
}

QWidget* RulePane::followingCard(AppModel& model, const CheckIn& checkIn) {
  // Stands in for the following card until it is built: the adopted rule, how it has been
  // kept since its adoption, the rule-book seal in force when it was adopted, and the way to
  // stop following it. The card's test, drift, deposit and free-test inputs come with that
  // card.
  auto* card = new Card(12, 14);
  card->setObjectName("followingCard");
  auto* body = card->body();
  body->setSpacing(6);
  auto* name = new ThemedLabel(qtext(checkIn.rule.name), 13, QFont::DemiBold, PaletteColor::ink, card);
  name->setTextFormat(Qt::PlainText);
  body->addWidget(name);
  // How a followed rule has been kept since the day it was adopted
  const std::string kept = Display::inflected(
      "Followed since %@: kept on %lld of ^[%lld trade](inflect: true).",
      {Fmt::day(checkIn.rule.adoptedAt, model.setup().calendar), static_cast<long long>(std::max<std::int64_t>(0, checkIn.kept())),
       static_cast<long long>(checkIn.trades)});
  auto* line = new ThemedLabel(qtext(kept), 12, QFont::Normal, PaletteColor::body, card);
  line->setTextFormat(Qt::PlainText);
  line->setWordWrap(true);
  body->addWidget(line);
  if (auto* seal = sealLine(model, checkIn, card)) body->addWidget(seal);
  auto* stop = new AppButton(qtext(L10n("Stop Following")), ButtonKind::edged, ControlSize::small, card);
  stop->setObjectName("stopFollowing");
  const std::string id = checkIn.id();
  QObject::connect(stop, &QAbstractButton::clicked, card, [&model, id] { model.drop(id); });
  body->addWidget(stop, 0, Qt::AlignLeft);
  return card;
}

QWidget* RulePane::sealLine(const AppModel& model, const CheckIn& checkIn, QWidget* parent) {
  if (Sample::isSample(*model.wallets)) return nullptr;
  const auto seal = Seals::ruleBook(checkIn.rule.adoptedAt, *model.seals);
  if (!seal) return nullptr;
  // The seal of the rule book that a followed rule is in
  const std::string text = L10n("Sealed with your rules on %@, %@", {Fmt::day(seal->madeAt, model.setup().calendar),
                                                                     sealWhere(*seal)});
  auto* label = new ThemedLabel(symbolGlyph("seal").value_or(QString()) + QStringLiteral(" ") + qtext(text), 12,
                                QFont::Normal, PaletteColor::muted, parent);
  label->setObjectName("sealLine");
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  return label;
}

}  // namespace qx::app
