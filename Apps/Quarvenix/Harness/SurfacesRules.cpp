// The rules page's parts on their own: the next-rule banner ready and waiting, rule rows of
// each look, gone rows and the Off fold.
#include <QVBoxLayout>
#include <QWidget>

#include "Harness/SurfaceRender.h"
#include "Model/Rules/RulesModel.h"
#include "RulesPage/NextRuleBanner.h"
#include "RulesPage/RuleRow.h"
#include "Theme/Theme.h"

namespace qx::app {

namespace {

/// `views` stacked `width` points wide on the pane's surface, 18 points in from the edges.
std::unique_ptr<QWidget> stacked(const std::vector<QWidget*>& views, int width, int spacing) {
  // No side is named here, so the inset is the backdrop's default, and a change to that default
  // moves these views too.
  return backdrop(views, {.colour = PaletteColor::surface, .spacing = spacing, .width = width});
}

// Text and trips are the same for each sample, so rows differ only by what the caller passes. An
// empty `keeps` stays empty and is not turned into 0: row "c" has no amount, row "d" has an amount
// of zero.
RuleBook::Rule sampleRule(std::string id, std::string name, std::optional<double> keeps,
                          std::optional<Trust::Grade> grade, long long touches) {
  RuleBook::Rule rule;
  rule.insight.id = std::move(id);
  rule.name = std::move(name);
  rule.text = "Sell when the price falls 15% below what you paid.";
  rule.keeps = keeps;
  rule.touches = touches;
  rule.trips = {"a", "b", "c"};
  // Without a grade the whole trust stays unset, since even a default Trust would count as one
  // being there.
  if (grade) rule.trust = Trust{.grade = *grade};
  return rule;
}

// Only the rule's id and name are filled in; its other members keep their defaults. The breaks are
// default ones, there for their count: 5 trades with 1 break makes a list of one.
CheckIn goneCheckIn(std::string id, std::string name, std::int64_t trades, std::size_t breaks) {
  CheckIn checkIn;
  checkIn.rule.id = std::move(id);
  checkIn.rule.name = std::move(name);
  checkIn.trades = trades;
  checkIn.breaks.resize(breaks);
  return checkIn;
}

}  // namespace

// The model is read only while the entries are added. The views work from copies or literals, so
// later changes to the model do not reach them.
void addRulesSurfaces(AppModel& model, std::vector<SurfaceRender::Surface>& surfaces) {
  const auto add = [&surfaces](std::string name, std::function<std::unique_ptr<QWidget>()> view) {
    surfaces.push_back({std::move(name), std::nullopt, [] {}, std::move(view)});
  };
  // The run's own next rule when it has one, else a made-up one.
  NextRule next;
  if (auto own = rulesOf(model).nextRule()) next = *own;
  else next.rule = sampleRule("stop", "Price stop", 1240.5, Trust::Grade::solid, 12);
  // Also covers a rule of the run's own that comes without a line.
  if (next.line.empty()) next.line = "Start with this rule. It has the highest lower bound.";

  // Captured by value, because `next` is gone by the time the view is built.
  add("rules-next-banner", [next] {
    // Both flags are set outright, so the two looks are drawn whatever the run's own rule says.
    NextRule ready = next, waiting = next;
    ready.ready = true;
    waiting.ready = false;
    waiting.line = "Stick with Take profit for 9 more days and 3 more trades before you add another rule.";
    // Copied after the waiting line is set, so it differs from the waiting banner only in having
    // no amount.
    NextRule plain = waiting;
    plain.rule.keeps.reset();
    return stacked({new NextRuleBanner(ready, {}, {}), new NextRuleBanner(waiting, {}, {}),
                    new NextRuleBanner(plain, {}, {})},
                   640, 12);
  });
  add("rules-rows", [] {
    // One top for all rows, above the largest amount among them: 1,240.5 is about 83% of it.
    const double top = 1500;
    // A header and the rows under it must get the same columns to line up. The narrow ones are
    // laid out for 420 points though the stack is 700 wide.
    const RuleColumns wide = RuleColumns::forWidth(700), narrow = RuleColumns::forWidth(420);
    std::vector<QWidget*> rows;
    rows.push_back(new RuleListHeader(wide));
    rows.push_back(new RuleRow(sampleRule("a", "Price stop", 1240.5, Trust::Grade::solid, 12), RuleState::following,
                               top, wide, true, nullptr, {}, nullptr));
    rows.push_back(new RuleRow(sampleRule("b", "Take profit early", -310, Trust::Grade::shaky, 7), RuleState::trying,
                               top, wide, false, nullptr, {}, nullptr));
    rows.push_back(new RuleRow(sampleRule("c", "No buys after midnight", std::nullopt, std::nullopt, 0),
                               RuleState::trying, top, wide, false, nullptr, {}, nullptr));
    rows.push_back(new RuleRow(sampleRule("d", "Skip thin pools", 0, Trust::Grade::luck, 3), RuleState::off, top,
                               wide, false, nullptr, {}, nullptr));
    rows.push_back(new RuleRow(sampleRule("e", "Price stop", 420, Trust::Grade::solid, 12), RuleState::off, top,
                               wide, false, nullptr, {}, nullptr));
    rows.push_back(new RuleListHeader(narrow));
    rows.push_back(new RuleRow(sampleRule("f", "Price stop on a narrow page", 1240.5, Trust::Grade::solid, 12),
                               RuleState::following, top, narrow, false, nullptr, {}, nullptr));
    rows.push_back(new RuleRow(sampleRule("g", "A reminder on a narrow page", std::nullopt, std::nullopt, 0),
                               RuleState::trying, top, narrow, false, nullptr, {}, nullptr));
    // No spacing, so the rows sit directly under each other in the order they were added.
    return stacked(rows, 700, 0);
  });
  add("rules-gone-rows", [] {
    // The second check-in has no trades and no breaks, the empty case. Each kind of row is made
    // with its flag both off and on.
    return stacked({new GoneRow(goneCheckIn("x", "Sell half at double", 5, 1), false, {}),
                    new GoneRow(goneCheckIn("y", "Wait an hour after a loss", 0, 0), true, {}),
                    new OffToggle(3, false, {}), new OffToggle(3, true, {})},
                   640, 0);
  });
}

}  // namespace qx::app
