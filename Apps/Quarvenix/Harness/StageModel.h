#pragma once

#include <memory>

namespace qx::app {

class AppModel;

/// A second model for surfaces whose states the run's model (the sample trader and its
/// review) cannot take: its settings and keys in memory, no log, no watch of the network,
/// and a review object that refuses every review, so the states are set by hand only.
class StageModel {
 public:
  StageModel();
  ~StageModel();
  StageModel(const StageModel&) = delete;
  StageModel& operator=(const StageModel&) = delete;

  AppModel& model() const;

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace qx::app
