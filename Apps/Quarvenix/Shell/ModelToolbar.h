#pragma once

#include <memory>
#include <string>

#include "Workspace/ToolbarMaker.h"

namespace qx::app {

class AppModel;

/// The one line under a page's title (Workspace/Subtitle.h) over the whole model: the
/// toolbar's subtitle and the command bar's page preview.
std::string pageSubtitleOf(AppModel& model, const Workspace::Page& page, const Review& review, const RuleBook& book,
                           const QWidget* shownIn = nullptr);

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
