// A model harness whose model holds a review of given trips and a rule book over them, for
// the suites that read the review and the book the way the window's views do.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "App/ModelHarness.h"
#include "Model/Published.h"
#include "Trades/BookSupport.h"

namespace qx::app {

class BookHarness : public ModelHarness {
 protected:
  /// The model with a review of `trips` (and `insights`) and a book of `rules` over them.
  AppModel& withBook(const std::vector<RoundTrip>& trips, std::vector<RuleBook::Rule> rules,
                     std::vector<Insight> insights = {}) {
    AppModel& m = model ? *model : build();
    Review r = complete();
    r.trips = trips;
    r.insights = std::move(insights);
    review = std::make_shared<const Review>(r);
    book = std::make_shared<const RuleBook>(testing_trips::bookOf(trips, std::move(rules)));
    publishedOf(m).review = review;
    publishedOf(m).book = book;
    return m;
  }

  std::shared_ptr<const Review> review;
  std::shared_ptr<const RuleBook> book;
};

}  // namespace qx::app
