#pragma once

#include <functional>
#include <vector>

#include "Workspace/ChartMaker.h"

namespace qx::app {

class AppModel;

/// The chart tabs the band lists for `review` and `book`, over the whole model: what the
/// chart pages, the command bar and the harness offer.
std::vector<BandTab> bandTabsOf(AppModel& model, const Review& review, const RuleBook& book);

/// The chart pages' tabs and views over the whole model: each view made over the capabilities
/// it reads.
class ModelCharts final : public ChartMaker {
 public:
  explicit ModelCharts(AppModel& model) : model_(model) {}

  std::vector<BandTab> tabs(const Review& review, const RuleBook& book) const override;
  const Slices& slices(const Review& review, const RuleBook& book) const override;
  std::vector<Subscription> watch(const std::function<void()>& changed) const override;

  QWidget* replay(QWidget* parent) override;
  QWidget* habits(ReviewPtr review, BookPtr book, Show show, QWidget* parent) override;
  QWidget* shadows(ReviewPtr review, QWidget* parent) override;
  QWidget* thesis(const Review& review, Show show, QWidget* parent) override;
  QWidget* money(const Review& review, QWidget* parent) override;
  QWidget* outlook(QWidget* parent) override;
  QWidget* people(const Review& review, QWidget* parent) override;
  QWidget* passBook(QWidget* parent) override;

  QWidget* keepsSplit(BookPtr book, std::vector<RoundTrip> trips, std::function<void()> close,
                      QWidget* parent) override;

 private:
  AppModel& model_;
};

}  // namespace qx::app
