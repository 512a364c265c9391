#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "Foundation/AssetID.h"
#include "Foundation/Date.h"
#include "Model/RefreshLoop.h"

namespace qx {
class PriceTape;
}

namespace qx::app {

/// Records the prices of a fixed list of tokens into the price tape: a sample, then a wait of
/// 15 s (60 s while the machine saves power) on the continuous clock, again and again until
/// cancelled. The sample runs on a worker; the wait starts only when it has ended, so samples
/// never overlap. The tokens are fixed for the life of a loop: a new list means a new loop.
class TapeLoop {
 public:
  static constexpr double interval = 15;
  static constexpr double lowPowerInterval = 60;

  struct Setup {
    std::shared_ptr<PriceTape> tape;
    /// The sampling itself; by default the tape's `record`. Runs on a worker and must not
    /// throw (a throw is caught: the tape keeps its own failures, and the loop goes on).
    std::function<void(const std::vector<AssetID>&, Date)> record{};
    std::function<Date()> now;
    std::function<bool()> lowPower;
    std::unique_ptr<LoopTimer> timer;
  };

  /// Takes the first sample at once.
  TapeLoop(Setup setup, std::vector<AssetID> assets);
  /// Cancels: a sample under way finishes, no wait or sample follows.
  ~TapeLoop();
  TapeLoop(const TapeLoop&) = delete;
  TapeLoop& operator=(const TapeLoop&) = delete;

  void cancel();
  bool cancelled() const;
  const std::vector<AssetID>& assets() const { return assets_; }

 private:
  struct State;
  static void pass(const std::shared_ptr<State>& state);
  std::vector<AssetID> assets_;
  std::shared_ptr<State> state_;
};

}  // namespace qx::app
