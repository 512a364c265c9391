/*
 * Turns a rule id into the content of the pane and keeps it current. make() resolves the id
 * against the book and the check-ins and creates a pane only when something is found; the
 * constructor builds the content, then subscribes to the values it draws on. A change in one of
 * them runs refresh(), which resolves the same id in the same book and has build() update the
 * inspector or replace the notice. A book rule gets the inspector, a check-in alone the notice,
 * and both take their card from followingCard().
 */
#include "RulesPage/RulePane.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include "Foundation/Fmt.h"
#include "Foundation/L10n.h"
#include "Model/OwnRules/OwnRulesModel.h"
#include "Model/Published.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Workspace.h"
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
  // Say a book rule has id "a" and pin id "p". Asked for "a", a check-in under "p" wins over one
  // under "a". Asked for "p", no rule matches, the check-in under "p" is found by the next line,
  // and the rule "a" becomes only `today`.
  if (target.rule) target.checkIn = under(target.rule->pinID());
  if (!target.checkIn) target.checkIn = under(id);
  // Past this line at least one of the two is set. The loop below and notice() rely on it: they
  // read the check-in without a test whenever there is no rule.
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

// A copy of the check-ins, empty while the model holds none, so resolve() can then still find a
// rule of the book.
std::vector<CheckIn> checkInsOf(const RulesModel& rulesModel) {
  const auto& all = *rulesModel.checkIns;
  return all ? all->each : std::vector<CheckIn>{};
}

/// The rule's sensitivity, kept beside the book by rule id: the review's, else the written
/// rules' own.
std::optional<Sensitivity> sensitivityOf(const Published& published, const OwnRulesModel& ownRulesModel,
                                         const std::string& id) {
  // A review that has sensitivities but no entry for this id does not end the search; the written
  // rules are asked next.
  if (const auto& review = *published.review; review && review->sensitivity) {
    const auto found = review->sensitivity->find(id);
    if (found != review->sensitivity->end()) return found->second;
  }
  if (const auto& own = *ownRulesModel.ownRules) {
    const auto found = own->sensitivity.find(id);
    if (found != own->sensitivity.end()) return found->second;
  }
  return std::nullopt;
}

}  // namespace

RulePane* RulePane::make(const Published& published, Workspace& workspace, RulesModel& rulesModel,
                         OwnRulesModel& ownRulesModel, FollowingReads reads, std::shared_ptr<const RuleBook> book,
                         const std::string& id, QWidget* parent) {
  // Tested first because resolving reads the book; the pointer is moved into the pane only after
  // that.
  if (!book) return nullptr;
  auto target = RulePaneTarget::resolve(*book, checkInsOf(rulesModel), id);
  if (!target) return nullptr;
  return new RulePane(published, workspace, rulesModel, ownRulesModel, reads, std::move(book), id, std::move(*target),
                      parent);
}

// The models and the workspace are kept as references, so they must outlive the pane. The book is
// shared, and the pane holds its own share.
RulePane::RulePane(const Published& published, Workspace& workspace, RulesModel& rulesModel,
                   OwnRulesModel& ownRulesModel, FollowingReads reads, std::shared_ptr<const RuleBook> book,
                   std::string id, RulePaneTarget target, QWidget* parent)
    : QWidget(parent),
      published_(published),
      workspace_(workspace),
      rulesModel_(rulesModel),
      ownRulesModel_(ownRulesModel),
      reads_(reads),
      book_(std::move(book)),
      id_(std::move(id)),
      target_(std::move(target)) {
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(0);
  build();
  // The callback captures the pane, so the subscriptions are kept in a member and not beyond the
  // pane's own life.
  const auto again = [this] { refresh(); };
  watching_.push_back(rulesModel_.adopted.subscribe(again));
  watching_.push_back(rulesModel_.ruleChoices.subscribe(again));
  watching_.push_back(rulesModel_.checkIns.subscribe(again));
  // A rule-book seal made or stamped meanwhile changes the card's seal line.
  watching_.push_back(reads_.seals.subscribe(again));
  // So do the card's other inputs: a drift found, a pass book priced, shadow books replayed,
  // the sample left.
  watching_.push_back(rulesModel_.drifts.subscribe(again));
  watching_.push_back(reads_.passBook.subscribe(again));
  watching_.push_back(rulesModel_.shadows.subscribe(again));
  watching_.push_back(published_.wallets.subscribe(again));
  watching_.push_back(reads_.hasTray.subscribe(again));
}

void RulePane::refresh() {
  auto target = RulePaneTarget::resolve(*book_, checkInsOf(rulesModel_), id_);
  if (!target) {
    // The rule is neither in the book nor followed any more: the pane draws nothing.
    for (QWidget* shown : {static_cast<QWidget*>(inspector_), notice_}) {
      if (!shown) continue;
      // deleteLater leaves the widget alive until control is back in the event loop, which matters
      // when the change began with a click inside it. Until then it must be hidden, or it would
      // stay on show.
      shown->hide();
      shown->deleteLater();
    }
    // Cleared so that build() starts afresh: the id and the subscriptions remain, and a later
    // change that makes the id resolve again brings the content back.
    inspector_ = nullptr;
    notice_ = nullptr;
    card_ = nullptr;
    return;
  }
  target_ = std::move(*target);
  build();
}

void RulePane::build() {
  // The old card may go away with the content it sits in. The pointer is set again only when
  // `in.since` is called or notice() makes a new card.
  card_ = nullptr;
  if (target_.rule) {
    if (notice_) {
      notice_->hide();
      notice_->deleteLater();
      notice_ = nullptr;
    }
    // A copy, because the callbacks below keep the rule while refresh() replaces `target_`.
    const RuleBook::Rule rule = *target_.rule;
    RuleInspector::Inputs in;
    in.rule = rule;
    in.state = rulesModel_.state(rule);
    in.closed = book_->closed;
    in.frequency = rulesModel_.frequency(rule);
    in.sensitivity = sensitivityOf(published_, ownRulesModel_, rule.id());
    // Local references let the callbacks capture the models themselves instead of the pane; they
    // stay valid after build() returns.
    Workspace& workspace = workspace_;
    RulesModel& rulesModel = rulesModel_;
    OwnRulesModel& ownRulesModel = ownRulesModel_;
    in.close = [&workspace] { workspace.pane = std::nullopt; };
    in.set = [&rulesModel, rule](RuleState state) { rulesModel.set(rule, state); };
    in.show = [&workspace](const TradeFocus& focus) { workspace.apply(focus); };
    in.edit = [&ownRulesModel] { ownRulesModel.editingRules = true; };
    in.followBlend = [&rulesModel, rule] { rulesModel.followBlended(rule); };
    in.preview = [&rulesModel, rule](RuleState state) { return rulesModel.preview(rule, state); };
    in.followAt = [&rulesModel, rule](const RuleSpec& spec) { rulesModel.follow(rule, spec); };
    if (target_.checkIn) {
      // Unlike the other callbacks this one needs the pane: it reads the target at the time of the
      // call and records the new card in `card_`.
      in.since = [this] {
        return card_ =
                   followingCard(published_, workspace_, rulesModel_, reads_, *book_, *target_.checkIn, target_.today);
      };
    }
    in.calendar = published_.calendar();
    in.clock = &published_.wallClock();
    in.tray = *reads_.hasTray;
    // An inspector already there is given new inputs and stays the same widget across refreshes,
    // whereas the notice is made anew each time.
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
  // The old notice takes its card with it, as the card is its descendant.
  if (notice_) {
    notice_->hide();
    notice_->deleteLater();
  }
  notice_ = notice();
  layout_->addWidget(notice_);
}

// Builds the heading and the scrolled card for a target without a rule; `target_.checkIn` must be
// set. The heading stays outside the scroll area, so the close button remains in reach however
// long the card is.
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
  // A name that happens to look like markup is shown letter for letter.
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
  Workspace& workspace = workspace_;
  connect(close, &QAbstractButton::clicked, this, [&workspace] { workspace.pane = std::nullopt; });
  row->addWidget(close, 0, Qt::AlignTop);
  column->addWidget(head);

  auto* scroll = new QScrollArea(box);
  // Named for a screen reader: it takes the focus to scroll the rule's card with the keys.
  scroll->setAccessibleName(qtext(L10n("Rule")));
  scroll->setFrameShape(QFrame::NoFrame);
  // The content follows the width of the viewport, which it has to, since there is no horizontal
  // scroll bar to reach anything beyond it.
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* inner = new QWidget;
  auto* margins = new QVBoxLayout(inner);
  margins->setContentsMargins(18, 18, 18, 18);
  card_ = followingCard(published_, workspace_, rulesModel_, reads_, *book_, *target_.checkIn, target_.today);
  card_->setParent(inner);
  margins->addWidget(card_);
  // Takes the spare height, so a short card stays at the top.
  margins->addStretch(1);
  scroll->setWidget(inner);
  column->addWidget(scroll, 1);
  return box;
}

FollowingCard::Inputs RulePane::cardInputs(const Published& published, Workspace& workspace, RulesModel& rulesModel,
                                           const FollowingReads& reads, const RuleBook& book, const CheckIn& checkIn,
                                           std::optional<RuleBook::Rule> today) {
  FollowingCard::Inputs in;
  in.checkIn = checkIn;
  in.today = std::move(today);
  in.breaks = TradeFocus::breaks(checkIn, book);
  // The actions hold this copy of the id, not the check-in, which is only a reference from the
  // caller and may be gone by the time of a click.
  const std::string id = checkIn.id();
  in.show = [&workspace](const TradeFocus& focus) { workspace.apply(focus); };
  if (in.today) {
    in.set = [&rulesModel, rule = *in.today](RuleState state) { rulesModel.set(rule, state); };
  } else {
    // With no book rule to switch, the action is still callable and does nothing.
    in.set = [](RuleState) {};
  }
  in.stop = [&rulesModel, id] { rulesModel.drop(id); };
  in.result = rulesModel.testResult(checkIn.rule);
  in.startTest = [&rulesModel, id](int weeks) { rulesModel.startTest(id, weeks); };
  in.stopTest = [&rulesModel, id] { rulesModel.stopTest(id); };
  const auto& drifts = *rulesModel.drifts;
  // `in.moved` is filled only when a drift is known for this check-in.
  if (const auto found = drifts.find(id); found != drifts.end()) in.moved = found->second;
  // The drift is looked up again at the click: a newer search may have replaced it.
  in.followMoved = [&rulesModel, id] {
    // If the drift is gone by then, the click does nothing.
    const auto& now = *rulesModel.drifts;
    if (const auto found = now.find(id); found != now.end()) rulesModel.followDrift(found->second);
  };
  in.deposits = rulesModel.reloadDeposits(checkIn.rule);
  if (const auto& passes = *reads.passBook) in.freeTest = passes->freeTest(id);
  in.inLens = true;
  if (!published.showsSample()) in.sealed = Seals::ruleBook(checkIn.rule.adoptedAt, *reads.seals);
  in.inRegime = rulesModel.regimeValue(checkIn.rule);
  // The model remembers one last followed rule; its progress goes only to the card of that rule,
  // and other cards get none.
  if (const auto last = rulesModel.lastFollowed(); last && last->rule.id == id) in.progress = last->progress;
  in.calendar = published.calendar();
  in.now = published.now();
  // This flag comes from where the standing is shown, while the inspector's `in.tray` in build()
  // is read from `hasTray`.
  in.tray = rulesModel.standingShown() != StandingShown::panel;
  return in;
}

FollowingCard* RulePane::followingCard(const Published& published, Workspace& workspace, RulesModel& rulesModel,
                                       const FollowingReads& reads, const RuleBook& book, const CheckIn& checkIn,
                                       std::optional<RuleBook::Rule> today) {
  // The card is created without a parent here, so the caller must place it in one, as notice()
  // does.
  return new FollowingCard(cardInputs(published, workspace, rulesModel, reads, book, checkIn, std::move(today)));
}

}  // namespace qx::app
