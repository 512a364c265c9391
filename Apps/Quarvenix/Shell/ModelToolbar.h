#pragma once

#include <memory>
#include <string>

#include "Workspace/ToolbarMaker.h"

namespace qx::app {

class AppModel;

/// The window toolbar's controls and subtitle over the whole model. Not final: a test gives the
/// strip a subtitle of its own.
class ModelToolbar : public ToolbarMaker {
 public:
  explicit ModelToolbar(AppModel& model) : model_(model) {}

  FreshnessButton* freshness() override;
  RulesMenu* rulesMenu(std::shared_ptr<const Review> review, std::shared_ptr<const RuleBook> book) override;
  std::string subtitle(const Workspace::Page& page, const Review& review, const RuleBook& book,
                       const QWidget* shownIn) override;

 private:
  AppModel& model_;
};

}  // namespace qx::app
