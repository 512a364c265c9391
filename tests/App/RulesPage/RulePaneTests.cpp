// The rule pane: which rule and follow-up an id finds, and the pane over a model: the
// inspector of a book rule, the notice of a followed rule the book no longer proposes, and
// the actions wired to the model.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QAbstractScrollArea>
#include <QTest>

#include "App/ModelHarness.h"
#include "Foundation/Fmt.h"
#include "Model/Advisors/AdvisorsModel.h"
#include "Model/FollowingReads.h"
#include "Model/Navigator.h"
#include "Model/Notes/NotesModel.h"
#include "Model/OwnRules/OwnRulesModel.h"
#include "Model/Positions/PositionsModel.h"
#include "Model/Published.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Seals/SealsModel.h"
#include "Model/Settings/SettingsModel.h"
#include "Model/Wallets/WalletsModel.h"
#include "Model/Workspace.h"
#include "RulesPage/RuleInspector.h"
#include "RulesPage/RulePane.h"
#include "Seals/Seals.h"
#include "Shell/ModelPages.h"
#include "Theme/Components.h"
#include "Theme/RuleStateControl.h"
#include "Trades/BookSupport.h"
#include "Workspace/WorkspaceView.h"

namespace qx::app {
namespace {

using testing_trips::bookOf;
using testing_trips::floorRule;

const RuleSpec kStop{RuleSpec::PriceStop{0.15}};

CheckIn checkIn(std::string id, std::string name = "Adopted") {
  CheckIn c;
  c.rule.id = std::move(id);
  c.rule.name = std::move(name);
  return c;
}

/// A rule pinned to a network: its pin id differs from its id.
RuleBook::Rule homed(std::string id) {
  auto r = floorRule(std::move(id), {}, 0, kStop);
  r.home = Network::base();
  return r;
}

TEST(RulePaneTarget, ResolvesByIdThenByPinId) {
  const auto plain = floorRule("plain", {}, 0, kStop);
  const auto pinned = homed("pinned");
  ASSERT_NE(pinned.pinID(), pinned.id());
  const RuleBook book = bookOf({}, {plain, pinned});

  // A book rule nobody follows.
  auto t = RulePaneTarget::resolve(book, {}, "plain");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->rule->id(), "plain");
  EXPECT_FALSE(t->checkIn);

  // A followed book rule: its check-in under the pin id, and the card's rule is the same.
  t = RulePaneTarget::resolve(book, {checkIn(pinned.pinID())}, "pinned");
  ASSERT_TRUE(t && t->rule && t->checkIn && t->today);
  EXPECT_EQ(t->checkIn->id(), pinned.pinID());
  EXPECT_EQ(t->today->id(), "pinned");

  // Two check-ins, under the pin id and under the id: the pin id wins.
  t = RulePaneTarget::resolve(book, {checkIn("pinned", "by id"), checkIn(pinned.pinID(), "by pin")}, "pinned");
  EXPECT_EQ(t->checkIn->rule.name, "by pin");

  // Opened by its pin id: no rule by that id, so the notice; the card still finds the rule.
  t = RulePaneTarget::resolve(book, {checkIn(pinned.pinID())}, pinned.pinID());
  ASSERT_TRUE(t);
  EXPECT_FALSE(t->rule);
  ASSERT_TRUE(t->today);
  EXPECT_EQ(t->today->id(), "pinned");

  // A check-in only: no rule and no card rule.
  t = RulePaneTarget::resolve(book, {checkIn("gone")}, "gone");
  ASSERT_TRUE(t);
  EXPECT_FALSE(t->rule);
  EXPECT_FALSE(t->today);
  EXPECT_EQ(t->checkIn->id(), "gone");

  // Neither.
  EXPECT_FALSE(RulePaneTarget::resolve(book, {checkIn("gone")}, "nothing"));
  EXPECT_FALSE(RulePaneTarget::resolve(RuleBook{}, {}, "plain"));
}

class RulePaneTest : public ModelHarness {
 protected:
  void SetUp() override {
    AppModel& m = build();
    auto fol = floorRule("fol", {}, 0, kStop);
    auto off = floorRule("off", {}, 0, kStop);
    book = std::make_shared<const RuleBook>(bookOf({}, {fol, off}));
    publishedOf(m).review = std::make_shared<const Review>(complete());
    publishedOf(m).book = book;
    rulesOf(m).ruleChoices = std::map<std::string, bool>{{"off", false}};
    gone = AdoptedRule::make("gone", kStop, std::nullopt, "Gone stop", {}, kNow - 86'400);
    rulesOf(m).adopted = {AdoptedRule::make(fol.pinID(), kStop, std::nullopt, "Stop", {}, kNow - 86'400), gone};
    CheckIn followed;
    followed.rule = (*rulesOf(m).adopted)[0];
    CheckIn left;
    left.rule = gone;
    rulesOf(m).checkIns = Adoption::All{{followed, left}};
    workspaceOf(m).go(Workspace::Page::rules());
  }
  std::shared_ptr<const RuleBook> book;
  AdoptedRule gone;
};

TEST_F(RulePaneTest, BookRulesOpenTheInspectorWiredToTheModel) {
  AppModel& m = *model;
  std::unique_ptr<RulePane> off(
      RulePane::make(publishedOf(m), workspaceOf(m), rulesOf(m), ownRulesOf(m), followingReadsOf(m), book, "off"));
  ASSERT_TRUE(off && off->inspector());
  EXPECT_FALSE(off->card()) << "no following card for a rule the trader does not follow";
  EXPECT_EQ(off->inspector()->inputs().state, RuleState::off);

  // Its state control sets the rule through the model, and the pane follows the new state.
  off->inspector()->stateControl()->click(RuleState::trying);
  EXPECT_EQ(rulesOf(m).state(book->rules[1]), RuleState::trying);
  EXPECT_EQ(off->inspector()->inputs().state, RuleState::trying);

  std::unique_ptr<RulePane> fol(
      RulePane::make(publishedOf(m), workspaceOf(m), rulesOf(m), ownRulesOf(m), followingReadsOf(m), book, "fol"));
  ASSERT_TRUE(fol && fol->inspector());
  ASSERT_TRUE(fol->card());
  EXPECT_EQ(fol->inspector()->sectionTitles().back(), "Lightweight signals, stored on this computer only for 90 days");

  workspaceOf(m).pane = Workspace::Pane::rule("fol");
  fol->inspector()->inputs().close();
  EXPECT_FALSE(*workspaceOf(m).pane);
  fol->inspector()->inputs().edit();
  EXPECT_TRUE(*ownRulesOf(m).editingRules);
}

TEST_F(RulePaneTest, AFollowedRuleOutsideTheBookShowsTheNoticeWithItsCard) {
  AppModel& m = *model;
  std::unique_ptr<RulePane> pane(
      RulePane::make(publishedOf(m), workspaceOf(m), rulesOf(m), ownRulesOf(m), followingReadsOf(m), book, "gone"));
  ASSERT_TRUE(pane);
  EXPECT_FALSE(pane->inspector());
  ASSERT_TRUE(pane->card());
  std::vector<QString> texts;
  for (auto* label : pane->findChildren<QLabel*>()) texts.push_back(label->text());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Gone stop"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(),
                      "This rule doesn't show up in these trades. Its track record continues."),
            texts.end());

  workspaceOf(m).pane = Workspace::Pane::rule("gone");
  auto* close = pane->findChild<CloseButton*>();
  ASSERT_TRUE(close);
  close->click();
  EXPECT_FALSE(*workspaceOf(m).pane);

  // The report no longer proposes it, so the card offers Do Not Follow, which drops the
  // adopted rule by the check-in's id.
  auto* stop = pane->card()->findChild<QAbstractButton*>("doNotFollow");
  ASSERT_TRUE(stop);
  stop->click();
  for (const auto& rule : *rulesOf(m).adopted) EXPECT_NE(rule.id, "gone");
  // Once its check-in goes, the rule is neither proposed nor followed: the pane empties.
  CheckIn followed;
  followed.rule = (*rulesOf(m).adopted)[0];
  rulesOf(m).checkIns = Adoption::All{{followed}};
  EXPECT_FALSE(pane->card());
  EXPECT_FALSE(pane->inspector());

  EXPECT_FALSE(
      RulePane::make(publishedOf(m), workspaceOf(m), rulesOf(m), ownRulesOf(m), followingReadsOf(m), book, "nothing"));
}

TEST_F(RulePaneTest, TheCardShowsTheRuleBookSealInForceWhenTheRuleWasAdopted) {
  const std::string locale = Fmt::currentLocale();
  Fmt::setCurrentLocale("en_US");
  AppModel& m = *model;
  const auto lineOf = [](const RulePane& pane) -> std::optional<QString> {
    auto* label = pane.card() ? pane.card()->findChild<QLabel*>("sealLine") : nullptr;
    if (!label) return std::nullopt;
    return label->text();
  };
  std::unique_ptr<RulePane> pane(
      RulePane::make(publishedOf(m), workspaceOf(m), rulesOf(m), ownRulesOf(m), followingReadsOf(m), book, "fol"));
  ASSERT_TRUE(pane && pane->card());
  // The model sealed the adopted rules as the review was shown.
  ASSERT_TRUE(lineOf(*pane));
  sealsOf(m).seals = std::vector<Seal>{};
  EXPECT_EQ(lineOf(*pane), std::nullopt) << "no rule-book seal";

  // A seal made before the adoption is not the one in force; a plan seal never is.
  const Date adopted = (*rulesOf(m).adopted)[0].adoptedAt;
  const Seal before = Seals::make(Seal::Kind::rules, "rules", Seals::RuleBook{{}, "a"}, adopted - 1.5);
  const Seal plan = Seals::make(Seal::Kind::plan, "rules", Seals::RuleBook{{}, "a"}, adopted);
  sealsOf(m).seals = {before, plan};
  EXPECT_EQ(lineOf(*pane), std::nullopt);

  Seal inForce = Seals::make(Seal::Kind::rules, "rules", Seals::RuleBook{*rulesOf(m).adopted, ""}, adopted);
  sealsOf(m).seals = {before, plan, inForce};
  const QString day = QString::fromStdString(Fmt::day(inForce.madeAt, publishedOf(m).calendar()));
  auto text = lineOf(*pane);
  ASSERT_TRUE(text);
  EXPECT_TRUE(text->endsWith("Sealed with your rules on " + day + ", on this computer only")) << text->toStdString();

  // Stamped meanwhile: the line follows.
  inForce.state = Seal::State::anchored(840'123);
  sealsOf(m).seals = {before, plan, inForce};
  text = lineOf(*pane);
  ASSERT_TRUE(text);
  EXPECT_TRUE(text->contains("840,123")) << text->toStdString();
  Fmt::setCurrentLocale(locale);
}

TEST_F(RulePaneTest, TheCardGetsTheModelsFiguresAndActsThroughTheModel) {
  AppModel& m = *model;
  const AdoptedRule followed = (*rulesOf(m).adopted)[0];
  const Drift first{followed, RuleSpec{RuleSpec::PriceStop{0.2}}, 12, 34};
  rulesOf(m).drifts = std::map<std::string, Drift>{{followed.id, first}};
  std::unique_ptr<RulePane> pane(
      RulePane::make(publishedOf(m), workspaceOf(m), rulesOf(m), ownRulesOf(m), followingReadsOf(m), book, "fol"));
  ASSERT_TRUE(pane && pane->card());
  const auto& in = pane->card()->inputs();
  EXPECT_TRUE(in.inLens);
  ASSERT_TRUE(in.today);
  EXPECT_EQ(in.today->id(), "fol");
  EXPECT_EQ(in.moved, first);
  EXPECT_EQ(in.deposits, rulesOf(m).reloadDeposits(followed));
  EXPECT_EQ(in.progress, rulesOf(m).lastFollowed() ? std::optional(rulesOf(m).lastFollowed()->progress) : std::nullopt);
  EXPECT_EQ(in.breaks, TradeFocus::breaks(in.checkIn, *book));

  // Follow reads the drift again at the click: the newer one is followed.
  const Drift newer{followed, RuleSpec{RuleSpec::PriceStop{0.25}}, 20, 40};
  rulesOf(m).drifts = std::map<std::string, Drift>{{followed.id, newer}};
  auto* follow = pane->card()->findChild<QAbstractButton*>("followDrift");
  ASSERT_TRUE(follow);
  follow->click();
  ASSERT_FALSE(rulesOf(m).adopted->empty());
  EXPECT_EQ((*rulesOf(m).adopted)[0].spec, newer.to) << "the drift at the click, not the one the card was built with";

  // The start menu plans a test of the chosen length on the adopted rule.
  QApplication::processEvents();
  ASSERT_TRUE(pane->card() && pane->card()->testMenu());
  const auto items = pane->card()->testMenu()->actions();
  ASSERT_EQ(items.size(), 4);
  items[1]->trigger();
  ASSERT_TRUE((*rulesOf(m).adopted)[0].experiment);
  EXPECT_EQ((*rulesOf(m).adopted)[0].experiment->on.size(), 28u);
  QApplication::processEvents();

  // The test box ends it.
  rulesOf(m).checkIns = Adoption::All{{CheckIn{(*rulesOf(m).adopted)[0]}, CheckIn{gone}}};
  auto* stop = pane->card()->findChild<QAbstractButton*>("stopTest");
  ASSERT_TRUE(stop);
  stop->click();
  EXPECT_FALSE((*rulesOf(m).adopted)[0].experiment);
}

TEST_F(RulePaneTest, TheWorkspacePaneDrawsTheRulePane) {
  AppModel& m = *model;
  ModelPages pages(m);
  WorkspacePane host(workspaceOf(m), pages, publishedOf(m).review.get(), book);
  workspaceOf(m).pane = Workspace::Pane::rule("off");
  EXPECT_EQ(host.showing(), "rule");
  workspaceOf(m).pane = Workspace::Pane::rule("gone");
  EXPECT_EQ(host.showing(), "rule");
  workspaceOf(m).pane = Workspace::Pane::rule("nothing");
  EXPECT_EQ(host.showing(), "");
}

// Esc from inside a pane, where the list's own keys never see it, closes the pane: the
// Second Opinion pane kept it open.
TEST_F(RulePaneTest, EscapeInsideAnyPaneClosesIt) {
  AppModel& m = *model;
  ModelPages pages(m);
  WorkspacePane host(workspaceOf(m), pages, publishedOf(m).review.get(), book);
  host.resize(360, 640);
  for (const auto& pane : {Workspace::Pane::opinion(), Workspace::Pane::rule("off")}) {
    workspaceOf(m).pane = pane;
    ASSERT_FALSE(host.showing().empty());
    QWidget* inside = nullptr;
    for (QWidget* child : host.findChildren<QWidget*>()) {
      if (child->focusPolicy() != Qt::NoFocus && !qobject_cast<QAbstractScrollArea*>(child)) {
        inside = child;
        break;
      }
    }
    ASSERT_NE(inside, nullptr) << host.showing();
    QTest::keyClick(inside, Qt::Key_Escape);
    EXPECT_FALSE(*workspaceOf(m).pane) << host.showing();
  }
}

}  // namespace
}  // namespace qx::app
