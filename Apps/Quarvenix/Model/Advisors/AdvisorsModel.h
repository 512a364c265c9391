#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "Coaching/LocalModelServer.h"
#include "Foundation/Wallet.h"
#include "Model/Advisors.h"
#include "Model/Async.h"
#include "Model/Connections.h"
#include "Records/LedgerPolicy.h"
#include "Trades/TripNotes.h"

namespace qx {
class ProblemLog;
}  // namespace qx

namespace qx::app {

class AppModel;
class Published;
struct AppSetup;

/// What a question to an advisor has the other capabilities work out when it is asked: the ledger
/// policy now and the local model server of the saved connections.
class AdvisorSource {
 public:
  virtual LedgerPolicy advisePolicy() const = 0;
  virtual LocalModelServer adviseServer() const = 0;

 protected:
  ~AdvisorSource() = default;
};

/// The advisors that give a second opinion on the current review, and the local model server's
/// probe. The model owns one, over the published review and wallets, the problem log, the setup's
/// tools and folder, the wallets the review covers and the trip notes, which a question reads, and what its
/// questions have the others work out.
class AdvisorsModel {
 public:
  AdvisorsModel(const Published& published, const ProblemLog& problems, const AppSetup& setup,
                const Observed<std::vector<Wallet>>& reviewedWallets, const Observed<TripNotes>& notes,
                const AdvisorSource& source);
  ~AdvisorsModel();
  AdvisorsModel(const AdvisorsModel&) = delete;
  AdvisorsModel& operator=(const AdvisorsModel&) = delete;

  /// The advisors that give a second opinion; made once, outlives nothing but its requests.
  std::shared_ptr<Advisors> advisors;
  /// Asks `advisor` about the current review, with its wallets, the trip notes and the saved
  /// connections' local server; its answer is shown only while the wallets and the ledger
  /// policy are still the review's. Nothing without a review. `done` runs on the GUI thread
  /// when the request ended.
  void ask(Advisor advisor, std::function<void()> done = {});
  /// Asks the local server of the saved connections which model it offers, for
  /// `advisors->localModel`; the probe started last decides, however long an earlier one
  /// takes. `done` runs on the GUI thread when this probe ended.
  void probeLocalModel(std::function<void()> done = {});
  /// The advisor the second opinion asks, kept in the settings store between runs (Claude Code
  /// until the trader chose another, or when the stored name is none of them).
  static constexpr std::string_view chosenKey = "advisor";
  Advisor chosen() const;
  void choose(Advisor advisor);
  /// The local model server `draft` names, over the setup's environment and origins.
  LocalModelServer localServer(const Connections& draft) const;

 private:
  const Published& published_;
  const AppSetup& setup_;
  const Observed<std::vector<Wallet>>& reviewedWallets_;
  const Observed<TripNotes>& notes_;
  const AdvisorSource& source_;
  /// Counts the local model's probes, so that only the newest one's answer is taken.
  std::uint64_t modelProbes_ = 0;
  /// Work that comes back after this object is gone does nothing.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

/// The capability of `model`, for code that holds the model without seeing it whole.
AdvisorsModel& advisorsOf(AppModel& model);
const AdvisorsModel& advisorsOf(const AppModel& model);

}  // namespace qx::app
