// The rules card in both its layouts and its share sheet, over the sample trader's rule book.
#include <QWidget>

#include "Harness/SurfaceRender.h"
#include "Model/AppSetup.h"
#include "Model/Published.h"
#include "Model/Rules/RulesModel.h"
#include "OwnRules/RulesShareCard.h"
#include "OwnRules/ShareRulesSheet.h"

namespace qx::app {

namespace {
namespace surfaces_share {

/// Every rule of the sample's book that has a kind, as if all were in Test: enough rules for
/// the two-column, compact layout with "and … more".
ShareRules allRules(const AppModel& model) {
  const auto book = *publishedOf(model).book;
  if (!book) return {};
  RuleBook::RuleIDs on;
  for (const auto& rule : book->rules) on.insert(rule.id());
  return ShareRules::make({}, {}, *book, on, publishedOf(model).calendar());
}

/// The first nine of those as if followed for a few weeks, each with a follow line: the rows
/// grow by a line, and six of them no longer fit the roomy layout.
ShareRules followedRules(const AppModel& model) {
  const auto book = *publishedOf(model).book;
  if (!book) return {};
  const Date now = publishedOf(model).now();
  std::vector<AdoptedRule> adopted;
  std::vector<CheckIn> checkIns;
  for (const auto& rule : book->rules) {
    if (!rule.insight.spec) continue;
    adopted.push_back(AdoptedRule::make(rule.id(), *rule.insight.spec, rule.insight.network, rule.name, rule.advice,
                                        now - 21 * 86'400.0));
    CheckIn checkIn;
    checkIn.rule = adopted.back();
    checkIn.trades = 4 + static_cast<std::int64_t>(adopted.size());
    checkIns.push_back(std::move(checkIn));
    if (adopted.size() == 9) break;
  }
  return ShareRules::make(adopted, checkIns, *book, {}, publishedOf(model).calendar());
}

}  // namespace surfaces_share
}  // namespace

void addShareSurfaces(AppModel& model, std::vector<SurfaceRender::Surface>& surfaces) {
  const QSizeF card(RulesShareCard::width, RulesShareCard::height);
  surfaces.push_back({"rules-card-roomy", card, [] {}, [&model]() -> std::unique_ptr<QWidget> {
                        ShareRules rules = surfaces_share::allRules(model);
                        if (rules.shown.empty()) return nullptr;
                        if (rules.shown.size() > 3) rules.shown.resize(3);
                        rules.more = 0;
                        return std::make_unique<RulesShareCard>(rules, publishedOf(model).now(),
                                                                publishedOf(model).calendar());
                      }});
  surfaces.push_back({"rules-card-compact", card, [] {}, [&model]() -> std::unique_ptr<QWidget> {
                        const auto rules = surfaces_share::followedRules(model);
                        if (rules.shown.empty()) return nullptr;
                        return std::make_unique<RulesShareCard>(rules, publishedOf(model).now(),
                                                                publishedOf(model).calendar());
                      }});
  surfaces.push_back({"rules-sheet", std::nullopt, [] {},
                      [&model]() -> std::unique_ptr<QWidget> {
                        return std::make_unique<ShareRulesSheet>(publishedOf(model), rulesOf(model),
                                                                 *publishedOf(model).book);
                      }});
}

}  // namespace qx::app
