// The first read's screen with made-up progress, the step indicator and comparison bars, and
// the problem report window.
#include <QVBoxLayout>
#include <QWidget>

#include "Advisor/ProblemReport.h"
#include "Harness/SurfaceRender.h"
#include "Model/Problems/ProblemsModel.h"
#include "Model/Published.h"
#include "Model/Review/ReviewModel.h"
#include "Onboarding/ReadingView.h"
#include "Theme/ComparisonBars.h"
#include "Theme/DetailList.h"
#include "Theme/StepIndicator.h"
#include "Theme/Theme.h"

namespace qx::app {

namespace {

using Read = ReviewProgress::Read;

// Callers pass freshly made widgets and keep no pointer to them. No colour is named, so the
// backdrop's default shows.
std::unique_ptr<QWidget> ground(const std::vector<QWidget*>& views, int width) {
  return backdrop(views, {.side = 24, .spacing = 24, .width = width});
}

// Six reads, two for each of three wallets, put Finished, Fetching, Skipped, Listing and Waiting
// into one picture; reading-cached covers Cached. The step is not set here, so it keeps its
// default.
ReadingView::Preview midRead() {
  ReviewProgress progress;
  progress.reads = {
      {"Main wallet", "0x51a0…e2f1", Network::ethereum(), Read::Finished{1'284, 0}},
      {"Main wallet", "0x51a0…e2f1", Network::base(), Read::Fetching{412, 980}},
      {"Trading", "7xKp…q9Tz", Network::solana(), Read::Fetching{1'250, 6'400}},
      {"Trading", "7xKp…q9Tz", Network::arbitrum(), Read::Skipped{"no explorer key for this network"}},
      {"Old wallet", "0x9b3c…11d0", Network::polygon(), Read::Listing{}},
      {"Old wallet", "0x9b3c…11d0", Network::optimism(), Read::Waiting{}},
  };
  // The second value is given here and left out in reading-cached, so the view is drawn both with
  // and without it.
  return {progress, 1'260};
}

}  // namespace

// No widget is made here: each entry holds a function that builds its view when called. Those that
// use the model capture it by reference, so it must outlive the entries.
void addReadingSurfaces(AppModel& model, std::vector<SurfaceRender::Surface>& surfaces) {
  const auto add = [&surfaces](std::string name, std::optional<QSizeF> size,
                               std::function<std::unique_ptr<QWidget>()> view) {
    surfaces.push_back({std::move(name), size, [] {}, std::move(view)});
  };
  add("reading-mid", QSizeF(900, 1500), [&model] { return std::make_unique<ReadingView>(reviewOf(model), midRead()); });
  add("reading-cached", QSizeF(900, 700), [&model] {
    ReviewProgress progress;
    progress.reads = {{"Main wallet", "0x51a0…e2f1", Network::ethereum(), Read::Cached{}},
                      {"Main wallet", "0x51a0…e2f1", Network::base(), Read::Cached{}}};
    // Both reads are Cached, so the step is moved on to Pricing by hand.
    progress.step = ReviewProgress::Pricing{320};
    return std::make_unique<ReadingView>(reviewOf(model), ReadingView::Preview{progress, std::nullopt});
  });
  add("reading-steps", std::nullopt, [] {
    const std::vector<StepIndicator::Step> three = {{"Last 7 days", "about 20 min"}, {"Last 30 days", "then"},
                                                    {"All history", "then"}};
    // The steps have indexes 0 to 2, so 3 stands past the last one, with no step current. The bars
    // mix a loss, a gain and 0.004, which is next to nothing beside 1,240.
    return ground({new StepIndicator(three, 0, 0.42), new StepIndicator(three, 1, std::nullopt),
                   new StepIndicator(three, 3, std::nullopt),
                   new ComparisonBars({{"As you traded", "42 trades", -1'240},
                                       {"With your rules", "31 trades", 860},
                                       {"Fees", "paid on every trade", 0.004}},
                                      PaletteColor::well),
                   new DetailList({{"Opened", "Mar 3, 10:42"},
                                   {"Held", "2 h 14 min", std::string("From the first buy to the last sell")},
                                   {"Result", "+$1,204.50", std::nullopt, PaletteColor::gain}})},
                  620);
  });
  add("reading-problem-report", std::nullopt, [&model] {
    // Set before the window is built over the same model. The text stays in the model afterwards.
    problemsOf(model).reportWhat = std::string("The read stopped with this error: the explorer did not answer");
    auto window = std::make_unique<ProblemReportWindow>(
        publishedOf(model), problemsOf(model), std::string("help@example.com"), std::filesystem::path("/nonexistent"));
    // A fixed time, so the filled report does not change with the day of the run.
    window->fill(1'780'000'000);
    return window;
  });
}

}  // namespace qx::app
