#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Coaching/LocalModelServer.h"
#include "Foundation/Wallet.h"
#include "Model/Advisors.h"
#include "Model/ModelGround.h"
#include "Records/LedgerPolicy.h"
#include "Trades/TripNotes.h"

namespace qx::app {

class AppModel;

/// The advisors that give a second opinion on the current review, and the local model server's
/// probe. Part of the application's model: `AppModel` owns it and wires what it tells the others.
class AdvisorsModel : public virtual ModelGround {
 public:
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

 private:
  /// Counts the local model's probes, so that only the newest one's answer is taken.
  std::uint64_t modelProbes_ = 0;

 protected:
  AdvisorsModel();
  ~AdvisorsModel();
  /// What a question to an advisor reads of other capabilities: the wallets the review covers,
  /// the ledger policy now, the trip notes and the local model server of the saved connections.
  /// Wired by the model that owns this capability.
  struct AdvisorsReads {
    std::function<std::vector<Wallet>()> reviewedWallets;
    std::function<LedgerPolicy()> policy;
    std::function<TripNotes()> notes;
    std::function<LocalModelServer()> localServer;
  };
  AdvisorsReads advisorsReads_{};

 private:
  friend class AppModel;
};

/// The capability of `model`, for code that holds the model without seeing it whole.
AdvisorsModel& advisorsOf(AppModel& model);
const AdvisorsModel& advisorsOf(const AppModel& model);

}  // namespace qx::app
