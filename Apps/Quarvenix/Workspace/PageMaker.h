#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Foundation/Network.h"
#include "Model/Band.h"
#include "Records/Review.h"
#include "Records/RoundTrip.h"
#include "RuleBooks/RuleBook.h"

class QWidget;

namespace qx::app {

class ListPage;
class OpenPositions;
class TradesView;

/// Makes the workspace's pages, the lists of its list page and the contents of its pane, each
/// over the pieces of the model it reads, for the containers that show them: a container holds
/// the maker, the navigation model and what it reads itself, never every capability its
/// children read. The shell implements it over the whole model (Shell/ModelPages.h); each page
/// is made over the review and the rule book the container was built with.
class PageMaker {
 public:
  using ReviewPtr = std::shared_ptr<const Review>;
  using BookPtr = std::shared_ptr<const RuleBook>;

  virtual ~PageMaker() = default;

  // ---- The pages -------------------------------------------------------------------------------
  /// The trades page and the open-positions page.
  virtual ListPage* listPage(ReviewPtr review, BookPtr book, QWidget* parent) = 0;
  virtual QWidget* rulesPage(ReviewPtr review, BookPtr book, QWidget* parent) = 0;
  virtual QWidget* overviewPage(ReviewPtr review, BookPtr book, QWidget* parent) = 0;
  /// One chart of the band, and the gallery of every chart.
  virtual QWidget* chartPage(ReviewPtr review, BookPtr book, const BandTab& tab) = 0;
  virtual QWidget* chartGallery(ReviewPtr review, BookPtr book) = 0;

  // ---- The list page's lists -------------------------------------------------------------------
  /// The open positions of `open`, on `networks`.
  virtual OpenPositions* openPositions(ReviewPtr review, BookPtr book, std::vector<RoundTrip> open,
                                       std::vector<Network> networks) = 0;
  virtual TradesView* tradesView(ReviewPtr review, BookPtr book, std::vector<Network> networks) = 0;

  // ---- The pane's contents ---------------------------------------------------------------------
  /// A closed trade's inspector, the rules in `first` listed first; `close` closes the pane.
  virtual QWidget* tradePane(const RoundTrip& trip, ReviewPtr review, BookPtr book, std::set<std::string> first,
                             std::function<void()> close, QWidget* parent) = 0;
  /// The inspector of the open position `id`, its position card on top; none when no open
  /// position has that id.
  virtual QWidget* positionPane(const std::string& id, ReviewPtr review, BookPtr book, std::function<void()> close,
                                QWidget* parent) = 0;
  /// The rule pane of the rule `id`; none when the book holds no such rule.
  virtual QWidget* rulePane(BookPtr book, const std::string& id, QWidget* parent) = 0;
  /// The second opinion on the trader's rules.
  virtual QWidget* opinion(ReviewPtr review) = 0;
};

}  // namespace qx::app
