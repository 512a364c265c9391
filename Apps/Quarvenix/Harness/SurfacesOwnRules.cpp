// The own rules editor over the run's review: as it opens on the rules text with the
// model's own result as its replay, on a text with a faulty line, with a draft whose file
// changed in another app, with its find bar open, and before any replay gave a finding. The
// shadow books tab is the catalogue's (CatalogueChecks.cpp).
#include <QLineEdit>

#include "Harness/SurfaceRender.h"
#include "Model/OwnRules/OwnRulesModel.h"
#include "Model/Published.h"
#include "Model/Rules/RulesModel.h"
#include "OwnRules/FindBar.h"
#include "OwnRules/OwnRulesEditor.h"
#include "OwnRules/ShadowBooksTab.h"

namespace qx::app {

void addOwnRulesSurfaces(AppModel& model, std::vector<SurfaceRender::Surface>& surfaces) {
  const QSizeF size(1000, 680);
  const auto preview = *ownRulesOf(model).ownRules;
  surfaces.push_back({"own-rules", size, [&model] { ownRulesOf(model).setRulesDraft(std::nullopt); },
                      [&model, preview] {
                        return std::make_unique<OwnRulesEditor>(publishedOf(model), rulesOf(model), ownRulesOf(model),
                                                                std::nullopt, preview);
                      }});
  surfaces.push_back({"own-rules-problem", size, [&model] { ownRulesOf(model).setRulesDraft(std::nullopt); },
                      [&model, preview] {
                        const std::string text = *ownRulesOf(model).rulesText + "\n\nrule Late night\nwhen buy and hour >= 23\nthen skp\n";
                        return std::make_unique<OwnRulesEditor>(publishedOf(model), rulesOf(model), ownRulesOf(model),
                                                                text, preview);
                      }});
  surfaces.push_back({"own-rules-changed", size,
                      [&model] {
                        // Edits begun on a text the file no longer holds.
                        ownRulesOf(model).setRulesDraft(RulesDraft{*ownRulesOf(model).rulesText + "\n# a note to myself\n", "an older text"});
                      },
                      [&model, preview] {
                        auto editor = std::make_unique<OwnRulesEditor>(publishedOf(model), rulesOf(model),
                                                                       ownRulesOf(model), std::nullopt, preview);
                        return editor;
                      }});
  // The find bar open over the text, on the second of the words it found.
  surfaces.push_back({"own-rules-find", size, [&model] { ownRulesOf(model).setRulesDraft(std::nullopt); },
                      [&model, preview] {
                        auto editor = std::make_unique<OwnRulesEditor>(publishedOf(model), rulesOf(model),
                                                                       ownRulesOf(model), std::nullopt, preview);
                        FindBar* bar = editor->findBar();
                        bar->perform(FindAction::show);
                        bar->field()->setText(QStringLiteral("rule"));
                        bar->perform(FindAction::next);
                        bar->perform(FindAction::next);
                        return editor;
                      }});
  surfaces.push_back({"own-rules-empty", size, [&model] { ownRulesOf(model).setRulesDraft(std::nullopt); },
                      [&model] {
                        // A replay in which no rule gave a finding: the placeholder shows.
                        return std::make_unique<OwnRulesEditor>(publishedOf(model), rulesOf(model), ownRulesOf(model),
                                                                "# nothing yet\n", std::make_shared<const OwnRules>());
                      }});
}

}  // namespace qx::app
