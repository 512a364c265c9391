/*
 * Checks how the setting for comparing with a public population reaches the review objects, at
 * start and when it is switched. The fixture replaces both review factories of the setup, so the
 * model works with two scripted objects, one for the trader and one for the sample. What a factory
 * is handed at start goes to startedWith, while files handed over later go through compare() into
 * one shared log, which keeps the order between the two objects. The tests write the setting,
 * settle the queue and then read the log and the run counts under the shared mutex.
 */
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "App/ModelHarness.h"
#include "Model/Review/ReviewModel.h"
#include "Model/Settings/SettingsModel.h"
#include "Sample/Sample.h"
#include "SavedState/SavedState.h"

namespace qx::app {
namespace {

namespace fs = std::filesystem;

using Compared = std::vector<std::pair<std::string, std::optional<fs::path>>>;

// A review object that notes, in one log shared by several, which of them was handed which
// population and when it reviewed.
class LoggingReviewer final : public ReviewActor {
 public:
  LoggingReviewer(std::string name, std::shared_ptr<Compared> log, std::shared_ptr<std::mutex> mutex)
      : name_(std::move(name)), log_(std::move(log)), mutex_(std::move(mutex)) {}

  Review review(const std::vector<Wallet>&, const Reviewer::Request&, const ReviewProgress::Handler&,
                std::stop_token) override {
    std::lock_guard lock(*mutex_);
    ++reviews;
    Review made;
    made.generatedAt = kNow;
    return made;
  }
  void forget() override {}
  SourceStatus status(const Network&) const override { return SourceStatus{true, std::nullopt}; }
  void compare(std::optional<fs::path> file) override {
    std::lock_guard lock(*mutex_);
    // An empty file is logged like any other, so taking the population away shows up as an entry
    // of its own.
    log_->emplace_back(name_, std::move(file));
  }

  int reviews = 0;

 private:
  std::string name_;
  std::shared_ptr<Compared> log_;
  std::shared_ptr<std::mutex> mutex_;
};

class ModelPublic : public ModelHarness {
 protected:
  // The sample's wallets are stored before the model is built, and settle() then ends the runs
  // that building started, so a count taken afterwards is a steady starting point.
  AppModel& buildWith(std::optional<fs::path> population, bool sample) {
    if (sample) storeWallets(Sample::wallets());
    AppSetup made = setup();
    made.populationFile = std::move(population);
    made.makeReviewer = [this](const Connections&, const Connections::Environment&, std::optional<fs::path> file,
                               const std::shared_ptr<PriceTape>&, const std::shared_ptr<ControlBook>&) {
      startedWith.push_back(file);
      return trader;
    };
    made.makeSampleReviewer = [this](std::shared_ptr<const Sample>, std::optional<fs::path> file) {
      startedWith.push_back(file);
      return sampleActor;
    };
    build(made);
    settle();
    return *model;
  }
  // Sums both objects, since the tests ask only whether some review ran, not which object made it.
  int reviews() {
    std::lock_guard lock(*mutex);
    return trader->reviews + sampleActor->reviews;
  }
  Compared compared() {
    std::lock_guard lock(*mutex);
    return *log;
  }

  // The log and the mutex must stay declared above the two reviewers: members are initialised in
  // this order, and both reviewers copy these pointers.
  std::shared_ptr<Compared> log = std::make_shared<Compared>();
  std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();
  std::shared_ptr<LoggingReviewer> trader = std::make_shared<LoggingReviewer>("trader", log, mutex);
  std::shared_ptr<LoggingReviewer> sampleActor = std::make_shared<LoggingReviewer>("sample", log, mutex);
  std::vector<std::optional<fs::path>> startedWith;
  // LoggingReviewer never opens this path; it only travels through the model and is compared as a
  // value.
  const fs::path file = "/opt/vornacle/Population.qpop";
};

TEST_F(ModelPublic, SwitchingOnHandsTheFileToEveryReviewObjectTradersFirstAndReviews) {
  SavedState(*defaults).setComparePublic(false);
  AppModel& m = buildWith(file, true);
  ASSERT_NE(*reviewOf(m).sampleReviewer, nullptr);
  // Stored off: the review objects start without a population.
  EXPECT_FALSE(*settingsOf(m).comparePublic);
  ASSERT_EQ(startedWith.size(), 2u);
  for (const auto& started : startedWith) EXPECT_EQ(started, std::nullopt);

  const int before = reviews();
  settingsOf(m).comparePublic = true;
  settle();
  EXPECT_TRUE(SavedState(*defaults).comparePublic());
  EXPECT_EQ(compared(), (Compared{{"trader", file}, {"sample", file}}));
  EXPECT_GT(reviews(), before);

  // The same value again still stores it, hands the file on and reviews again.
  SavedState(*defaults).setComparePublic(false);
  // The store was just put back to off while the model still holds on, so the stored value checked
  // below can only come from the repeated write.
  const int again = reviews();
  settingsOf(m).comparePublic = true;
  settle();
  EXPECT_TRUE(SavedState(*defaults).comparePublic());
  // Two entries from the first switch and two from the repeated one.
  EXPECT_EQ(compared().size(), 4u);
  EXPECT_GT(reviews(), again);

  // Off takes the file away.
  settingsOf(m).comparePublic = false;
  settle();
  // The trader's object is told first, so the sample's entry is the last in the log.
  EXPECT_EQ(compared().back(), (std::pair<std::string, std::optional<fs::path>>{"sample", std::nullopt}));
  EXPECT_FALSE(SavedState(*defaults).comparePublic());
}

TEST_F(ModelPublic, AStoredSettingStartsTheReviewObjectsWithTheFile) {
  SavedState(*defaults).setComparePublic(true);
  buildWith(file, true);
  ASSERT_EQ(startedWith.size(), 2u);
  for (const auto& started : startedWith) EXPECT_EQ(started, file);
}

TEST_F(ModelPublic, WithoutAShippedPopulationTheSettingStaysOnAndReviewsRunWithoutOne) {
  AppModel& m = buildWith(std::nullopt, true);
  settingsOf(m).comparePublic = true;
  settle();
  EXPECT_TRUE(*settingsOf(m).comparePublic);
  // With no file to give, both objects are still told, in the same order, with an empty value.
  EXPECT_EQ(compared(), (Compared{{"trader", std::nullopt}, {"sample", std::nullopt}}));
}

TEST(ModelPublicResource, FindsThePopulationFileInTheResourceFolder) {
  ::qx::test::TempDir bundle;
  EXPECT_EQ(ReviewModel::populationResource(std::nullopt), std::nullopt);
  EXPECT_EQ(ReviewModel::populationResource(bundle.path()), std::nullopt);
  fs::create_directory(bundle.path() / "Population.qpop");  // a folder is not the file
  EXPECT_EQ(ReviewModel::populationResource(bundle.path()), std::nullopt);
  // The folder has to go first, because the file written next takes the same name.
  fs::remove(bundle.path() / "Population.qpop");
  ::qx::test::writeFileText(bundle.path() / "Population.qpop", "QPOP1\n");
  EXPECT_EQ(ReviewModel::populationResource(bundle.path()), bundle.path() / "Population.qpop");
  // Worked out once and kept.
  EXPECT_EQ(&ReviewModel::bundledPopulation(), &ReviewModel::bundledPopulation());
}

}  // namespace
}  // namespace qx::app
