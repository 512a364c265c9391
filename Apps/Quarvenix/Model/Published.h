#pragma once

#include <memory>
#include <vector>

#include "Foundation/Calendar.h"
#include "Foundation/Clock.h"
#include "Foundation/Date.h"
#include "Foundation/Wallet.h"
#include "Model/Async.h"
#include "Records/Review.h"
#include "RuleBooks/RuleBook.h"

namespace qx::app {

class AppModel;

/// What the model publishes for the views to read: the trader's wallets, the review shown and
/// its rule book, the model's time, and the calendar and the clock dates are told by. The
/// model's ground holds and writes them (a capability's operation changes them); a view is
/// handed them read-only (`const Published&`), reads them and listens to their changes, and so
/// never reaches the settings store or the rest of the ground. A small header of its own, so
/// that what the ground adds rebuilds none of the views.
class Published {
 public:
  Published(const Published&) = delete;
  Published& operator=(const Published&) = delete;

  Observed<std::vector<Wallet>> wallets;
  Observed<std::shared_ptr<const Review>> review;
  Observed<std::shared_ptr<const RuleBook>> book;
  /// The model's time, which the views read: a write moves it and tells its subscribers; the
  /// time-based features run on a beat of the model (the refresh loop's, `tickClock`).
  Observed<Date> clock;

  /// The calendar that days, weekdays and hours are told in.
  const Calendar& calendar() const { return calendar_; }
  /// The clock on the wall, which dates what happens now (a plan kept, a sheet opened); the
  /// model's `clock` comes to it on each beat.
  const Clock& wallClock() const { return *wallClock_; }
  Date now() const { return wallClock_->now(); }
  /// Whether the wallets shown are the sample trader's, their addresses compared in their
  /// family's normal form: the one check of the sample trader.
  bool showsSample() const;

 protected:
  Published(Calendar calendar, const Clock& wallClock);
  ~Published();

 private:
  Calendar calendar_;
  const Clock* wallClock_;
};

/// The published values of `model`, writable for the code that makes or drives the whole model
/// (the shell, the render harness, the tests); a view is handed them read-only.
Published& publishedOf(AppModel& model);
const Published& publishedOf(const AppModel& model);

}  // namespace qx::app
