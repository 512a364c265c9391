// The rule pane on its own: the inspector of the run's fullest rule as the model has it, the
// same rule followed (with its following card) and switched off, a reminder rule, a value
// tried at once, and the notice of a followed rule the report no longer proposes.
#include <QWidget>

#include "Harness/SurfaceRender.h"
#include "Model/AppSetup.h"
#include "Model/FollowingReads.h"
#include "Model/ModelGround.h"
#include "Model/OwnRules/OwnRulesModel.h"
#include "Model/Positions/PositionsModel.h"
#include "Model/Published.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Seals/SealsModel.h"
#include "Model/Settings/SettingsModel.h"
#include "Model/Workspace.h"
#include "Rules/RuleVariants.h"
#include "RulesPage/RuleInspector.h"
#include "RulesPage/RulePane.h"

namespace qx::app {

namespace {

constexpr int kWidth = 400;
constexpr int kHeight = 1300;

std::optional<Sensitivity> sensitivityOf(const AppModel& model, const std::string& id) {
  const auto& review = *publishedOf(model).review;
  if (!review || !review->sensitivity) return std::nullopt;
  const auto found = review->sensitivity->find(id);
  if (found == review->sensitivity->end()) return std::nullopt;
  return found->second;
}

/// The rule that fills the most sections: keeps, trust, a sensitivity, a blend.
const RuleBook::Rule* fullest(const AppModel& model, const RuleBook& book) {
  const RuleBook::Rule* best = nullptr;
  int bestScore = -1;
  for (const RuleBook::Rule& rule : book.rules) {
    const int score = (rule.keeps ? 4 : 0) + (rule.trust ? 2 : 0) + (sensitivityOf(model, rule.id()) ? 4 : 0) +
                      (rule.blend ? 1 : 0) + (rule.range ? 1 : 0) + (rule.insight.spec ? 1 : 0);
    if (score > bestScore) {
      best = &rule;
      bestScore = score;
    }
  }
  return best;
}

RuleInspector::Inputs inputsOf(const AppModel& model, const RuleBook& book, const RuleBook::Rule& rule, RuleState state) {
  RuleInspector::Inputs in;
  in.rule = rule;
  in.state = state;
  in.closed = book.closed;
  in.frequency = rulesOf(model).frequency(rule);
  in.sensitivity = sensitivityOf(model, rule.id());
  in.close = [] {};
  in.set = [](RuleState) {};
  in.show = [](const TradeFocus&) {};
  in.edit = [] {};
  in.followBlend = [] {};
  in.followAt = [](const RuleSpec&) {};
  in.calendar = publishedOf(model).calendar();
  in.clock = groundOf(model).setup().clock;
  return in;
}

/// A follow-up of the rule `name` as if it had been followed at `spec` twelve days ago.
CheckIn madeUpCheckIn(const AppModel& model, std::string id, std::string name, RuleSpec spec) {
  CheckIn checkIn;
  checkIn.rule = AdoptedRule::make(std::move(id), std::move(spec), std::nullopt, std::move(name), {},
                                   *publishedOf(model).clock - 12 * 86'400);
  checkIn.trades = 9;
  checkIn.breaks.resize(2);
  return checkIn;
}

std::unique_ptr<QWidget> sized(QWidget* view) {
  view->setFixedSize(kWidth, kHeight);
  // The scroll column takes the pane's width once its layout has run.
  view->show();
  return std::unique_ptr<QWidget>(view);
}

}  // namespace

void addRuleSurfaces(AppModel& model, std::vector<SurfaceRender::Surface>& surfaces) {
  const auto add = [&surfaces](std::string name, std::function<std::unique_ptr<QWidget>()> view) {
    surfaces.push_back({std::move(name), std::nullopt, [] {}, std::move(view)});
  };
  const auto book = *publishedOf(model).book;
  if (!book || book->rules.empty()) return;
  const RuleBook::Rule* rich = fullest(model, *book);
  if (!rich) return;
  const RuleBook::Rule rule = *rich;
  AppModel* m = &model;

  add("rule-pane", [m, book, rule]() -> std::unique_ptr<QWidget> {
    auto* pane = RulePane::make(publishedOf(*m), workspaceOf(*m), rulesOf(*m), ownRulesOf(*m), followingReadsOf(*m),
                                book, rule.id());
    if (!pane) return nullptr;
    return sized(pane);
  });
  add("rule-inspector-followed", [m, book, rule] {
    auto in = inputsOf(*m, *book, rule, RuleState::following);
    // At the rule's own value: the card's heading says what the inspector above it proposes.
    const CheckIn checkIn =
        madeUpCheckIn(*m, rule.pinID(), rule.name, rule.insight.spec.value_or(RuleSpec{RuleSpec::PriceStop{0.15}}));
    in.since = [m, book, rule, checkIn] {
      return RulePane::followingCard(publishedOf(*m), workspaceOf(*m), rulesOf(*m), followingReadsOf(*m), *book,
                                     checkIn, rule);
    };
    return sized(new RuleInspector(std::move(in)));
  });
  add("rule-inspector-off", [m, book, rule] { return sized(new RuleInspector(inputsOf(*m, *book, rule, RuleState::off))); });
  add("rule-inspector-trying", [m, book, rule] {
    auto* inspector = new RuleInspector(inputsOf(*m, *book, rule, RuleState::trying));
    if (const auto& sensitivity = inspector->inputs().sensitivity) {
      for (const auto& point : sensitivity->points) {
        if (!point.isFitted) {
          inspector->pick(point);
          break;
        }
      }
    }
    return sized(inspector);
  });
  // The blend line with its follow button: the rule's own value against a nearby one.
  if (rule.insight.spec) {
    if (const auto variants = RuleVariants::of(*rule.insight.spec)) {
      for (const RuleVariant& variant : *variants) {
        if (variant.isFitted) continue;
        auto blended = rule;
        blended.blend = Blend{*rule.insight.spec, variant.spec, 0.62, 40};
        add("rule-inspector-blend", [m, book, blended] {
          return sized(new RuleInspector(inputsOf(*m, *book, blended, RuleState::trying)));
        });
        break;
      }
    }
  }
  for (const RuleBook::Rule& reminder : book->rules) {
    if (reminder.keeps || reminder.trips.empty()) continue;
    add("rule-inspector-reminder", [m, book, reminder] {
      return sized(new RuleInspector(inputsOf(*m, *book, reminder, rulesOf(*m).state(reminder))));
    });
    break;
  }
  add("rule-pane-checkin-only", [m, book] {
    RulePaneTarget target;
    target.checkIn = madeUpCheckIn(*m, "made-up.losses", "Stop after two losses", RuleSpec{RuleSpec::TokenLimit{2}});
    return sized(new RulePane(publishedOf(*m), workspaceOf(*m), rulesOf(*m), ownRulesOf(*m), followingReadsOf(*m), book,
                              "made-up.losses", target));
  });
}

}  // namespace qx::app
