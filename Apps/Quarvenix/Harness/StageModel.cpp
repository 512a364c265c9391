#include "Harness/StageModel.h"

#include <stdexcept>

#include "Harness/SurfaceRender.h"
#include "Model/AppModelMaker.h"
#include "Model/AppSetup.h"
#include "Model/ReviewActor.h"
#include "Platform/SecretStoreMemory.h"
#include "Platform/SystemLog.h"

namespace qx::app {

namespace {

/// A review object that reads nothing: the states are set by hand, never by a read.
class NoReads final : public ReviewActor {
 public:
  Review review(const std::vector<Wallet>&, const Reviewer::Request&, const ReviewProgress::Handler&,
                std::stop_token) override {
    throw std::runtime_error("The render harness's states read no wallet.");
  }
  void forget() override {}
  SourceStatus status(const Network&) const override { return SourceStatus{true, std::nullopt}; }
  void compare(std::optional<std::filesystem::path>) override {}
};

/// A log that keeps nothing: the failures shown are made up.
class NoLog final : public SystemLog {
 public:
  void write(LogLevel, std::string_view, std::string_view, std::string_view) override {}
};

/// A network watch that never reports: the states do not depend on the machine's network.
class NoPath final : public PathMonitor {
 public:
  void start(std::function<void(Status)>) override {}
  void cancel() override {}
};

}  // namespace

struct StageModel::Parts {
  SecretStoreMemory secrets;
  Keychain keychain{secrets, Keychain::service()};
  NoLog log;
  AppModelPtr model;
};

StageModel::StageModel() : parts_(std::make_unique<Parts>()) {
  AppSetup setup;
  setup.defaults = std::make_shared<Defaults>();
  setup.keychain = &parts_->keychain;
  setup.log = &parts_->log;
  const auto reviewer = [](auto&&...) -> std::shared_ptr<ReviewActor> { return std::make_shared<NoReads>(); };
  setup.makeReviewer = reviewer;
  setup.makeSampleReviewer = reviewer;
  setup.pathMonitors = [] { return std::unique_ptr<PathMonitor>(std::make_unique<NoPath>()); };
  // The run's moment, as the run's own model has it: a state made up here shows the same
  // times of day as the surfaces over the sample.
  if (const Clock* clock = SurfaceRender::clock()) setup.clock = clock;
  parts_->model = makeAppModel(std::move(setup));
}

StageModel::~StageModel() = default;

AppModel& StageModel::model() const { return *parts_->model; }

}  // namespace qx::app
