#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "Foundation/AppLog.h"
#include "Foundation/ProblemLog.h"
#include "Model/Lifetime.h"
#include "Model/Published.h"
#include "Model/Workspace.h"
#include "Records/MarketFamily.h"
#include "Records/Regime.h"
#include "SavedState/SavedState.h"

namespace qx::app {

class AppModel;
struct AppSetup;
class Navigator;

/// The ground every capability of the application's model stands on: what the model publishes
/// for the views (the wallets, the review and its rule book, the model's time, the calendar),
/// the navigation model, the setup, the system log channel, the settings store, the problem log
/// and the navigator that carries requests to the shell. `AppModel` makes it once and hands each
/// capability, when it makes it, the pieces it stands on; the views are handed what they read
/// (`Published`, `Workspace`, `Navigator`), never this whole.
class ModelGround : public Published {
 public:
  ModelGround(const ModelGround&) = delete;
  ModelGround& operator=(const ModelGround&) = delete;

  Workspace workspace;
  ProblemLog problems;
  /// The settings store: every setting and collection the capabilities keep between runs.
  std::unique_ptr<SavedState> saved;
  /// The model's system log channel (category "review").
  const AppLog::Logger& log() const { return log_; }
  const AppSetup& setup() const { return *setup_; }
  /// The market family of the newest trade and the review's regime for it; none without a
  /// trade, for Hyperliquid and the import venues, or when the review holds no regime there.
  std::optional<std::pair<MarketFamily, Regime>> regimeNow() const;
  /// What the model asks of the shell, which connects to it (Model/Navigator.h).
  Navigator& navigator() const { return *navigator_; }

 protected:
  /// Runs `work` later on the GUI thread, unless the model is gone by then.
  void later(std::function<void()> work);
  /// A failure text as the trader may see it: no key, node address or wallet in it.
  static std::string shown(std::string_view text);
  /// Held apart so that the capabilities' headers need not see the setup's whole world.
  std::unique_ptr<AppSetup> setup_;
  AppLog::Logger log_;
  /// Work that comes back later does nothing once this object is gone.
  Lifetime life_;
  std::unique_ptr<Navigator> navigator_;

 protected:
  /// Over `setup`, whose settings store, keyring and clocks are the program's where it names none.
  explicit ModelGround(AppSetup setup);
  ~ModelGround();

 private:
  friend class AppModel;
};

/// The capability of `model`, for code that holds the model without seeing it whole.
ModelGround& groundOf(AppModel& model);
const ModelGround& groundOf(const AppModel& model);

}  // namespace qx::app
