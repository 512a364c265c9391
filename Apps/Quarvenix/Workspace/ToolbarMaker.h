#pragma once

#include <memory>
#include <string>

#include "Model/Workspace.h"
#include "Records/Review.h"
#include "RuleBooks/RuleBook.h"

class QWidget;

namespace qx::app {

class FreshnessButton;
class RulesMenu;

/// Makes the window toolbar's controls that read more of the model than the strip itself, and
/// its page subtitle, so the strip holds the maker and what it follows itself. The shell
/// implements it over the whole model (Shell/ModelToolbar.h).
class ToolbarMaker {
 public:
  virtual ~ToolbarMaker() = default;

  /// The read-again button, its arrow without the words.
  virtual FreshnessButton* freshness() = 0;
  /// The rules page's "More" menu over `review` and `book`, its ellipsis without the word;
  /// its Share Card item opens the rules' share sheet.
  virtual RulesMenu* rulesMenu(std::shared_ptr<const Review> review, std::shared_ptr<const RuleBook> book) = 0;
  /// The window subtitle of `page` over `review` and `book`, its figures recorded as shown in
  /// `shownIn`; empty shows no subtitle line.
  virtual std::string subtitle(const Workspace::Page& page, const Review& review, const RuleBook& book,
                               const QWidget* shownIn) = 0;
};

}  // namespace qx::app
