#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Model/Lifetime.h"
#include "Foundation/AppLog.h"
#include "Foundation/Date.h"
#include "Foundation/Defaults.h"
#include "Foundation/ProblemLog.h"
#include "Foundation/Wallet.h"
#include "Model/Async.h"
#include "Model/Workspace.h"
#include "Records/MarketFamily.h"
#include "Records/Regime.h"
#include "Records/Review.h"
#include "RuleBooks/RuleBook.h"
#include "SavedState/SavedState.h"
#include "Trades/TradeFocus.h"

namespace qx::app {

class AppModel;
struct AppSetup;
class Navigator;

/// The ground every capability of the application's model stands on: the setup, the system log
/// channel, the settings store, the clock, the trader's wallets, the published review and its rule
/// book, the navigation model, the problem log and the navigator that carries requests to the
/// shell. Every capability stands on it; `AppModel` makes it once.
class ModelGround {
 public:
  ModelGround(const ModelGround&) = delete;
  ModelGround& operator=(const ModelGround&) = delete;

  Observed<std::vector<Wallet>> wallets;
  Workspace workspace;
  Observed<std::optional<TradeFocus>> focus;
  Observed<std::shared_ptr<const Review>> review;
  Observed<std::shared_ptr<const RuleBook>> book;
  /// The model's time, which the views read: a write moves it and tells its subscribers; the
  /// time-based features run on a beat of the model (the refresh loop's, `tickClock`).
  Observed<Date> clock;
  ProblemLog problems;
  /// The settings store: every setting and collection the capabilities keep between runs.
  std::unique_ptr<SavedState> saved;
  /// The wallets with every address in its family's normal form (EVM addresses in lower
  /// case): the form in which the model matches and keys wallets.
  static std::vector<Wallet> normalised(std::vector<Wallet> list);
  /// Two wallet lists are the same list once their addresses are normalised.
  static bool sameWallets(const std::vector<Wallet>& a, const std::vector<Wallet>& b);
  /// When the trades of `review` were read, as every place that says so tells it (the day's
  /// standing, the satellites' snapshot): its own read time, or the later check `checked`
  /// that found them still current.
  static Date readAsOf(const Review& review, const std::optional<Date>& checked);
  /// The folder a stored folder bookmark names (an absolute path, as bookmarks are stored
  /// here); none when it names no folder there now.
  static std::optional<std::filesystem::path> bookmarkedFolder(const std::optional<Defaults::Bytes>& bytes);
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
  bool showsSample() const;
  /// A failure text as the trader may see it: no key, node address or wallet in it.
  static std::string shown(std::string_view text);
  /// Held apart so that the capabilities' headers need not see the setup's whole world.
  std::unique_ptr<AppSetup> setup_;
  AppLog::Logger log_;
  /// Work that comes back later does nothing once this object is gone.
  Lifetime life_;
  std::unique_ptr<Navigator> navigator_;

 protected:
  explicit ModelGround(AppSetup setup);
  ~ModelGround();

 private:
  friend class AppModel;
};

/// The capability of `model`, for code that holds the model without seeing it whole.
ModelGround& groundOf(AppModel& model);
const ModelGround& groundOf(const AppModel& model);

}  // namespace qx::app
