#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "Records/Review.h"
#include "Records/RoundTrip.h"
#include "RuleBooks/RuleBook.h"

class QWidget;

namespace qx::app {

class NeedsYouList;
class ReplayHero;
class StartHereView;

/// Makes the overview's sections that read more of the model than the page itself, each over
/// the pieces it reads, so the page holds the maker and what it reads itself. The shell
/// implements it over the whole model (Shell/ModelPages.h).
class OverviewMaker {
 public:
  virtual ~OverviewMaker() = default;

  /// The first-steps checklist, starting from the costliest habit's rule.
  virtual StartHereView* startHere(RuleBook::Rule habit, QWidget* parent) = 0;
  /// The needs-you list over `review`.
  virtual NeedsYouList* needsYou(std::shared_ptr<const Review> review, QWidget* parent) = 0;
  /// The replay hero over the trades of the period shown and those of the period before.
  virtual ReplayHero* hero(std::vector<RoundTrip> rows, std::optional<std::vector<RoundTrip>> before,
                           QWidget* parent) = 0;
};

}  // namespace qx::app
