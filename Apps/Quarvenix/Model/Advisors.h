#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Coaching/Coach.h"
#include "Coaching/Coaching.h"
#include "Coaching/LocalModelServer.h"
#include "Coaching/SavedCoaching.h"
#include "Foundation/ChildProcess.h"
#include "Foundation/Clock.h"
#include "Foundation/ProblemLog.h"
#include "Foundation/Wallet.h"
#include "Model/Async.h"
#include "Records/LedgerPolicy.h"
#include "Records/Review.h"
#include "Trades/TripNotes.h"

namespace qx::app {

/// The advisors that give a second opinion on a review: the answers shown for the wallets
/// under review, who is being asked right now, each advisor's last failure, where the
/// `claude` tool was found and which model the local server offers. GUI thread only; the
/// requests run on the worker pool.
class Advisors : public std::enable_shared_from_this<Advisors> {
 public:
  struct Setup {
    /// Where failures are recorded; none records nothing. A copy, since a request may end
    /// after the model that started it.
    std::optional<ProblemLog> problems{};
    const Clock* clock{&Clock::system()};
    /// The environment the `claude` tool is looked for in and run with; this process's own
    /// when none.
    std::optional<ChildProcess::Environment> environment{};
    /// Where answers of real wallets are saved; `SavedCoaching::folder()` when none.
    std::optional<std::filesystem::path> folder{};
    /// Whether the tool search starts at creation (the render harness leaves it off).
    bool findTool{true};
  };

  /// Starts the one search for the `claude` tool, which holds the model weakly.
  static std::shared_ptr<Advisors> make(Setup setup);

  Observed<std::map<Advisor, SavedCoaching>> feedback;
  Observed<std::set<Advisor>> asking;
  Observed<std::map<Advisor, std::string>> errors;
  Observed<std::optional<std::string>> localModel;
  Observed<std::optional<std::filesystem::path>> claudeCode;
  /// Answers given while the sample trader is shown, by review key; never written to disk.
  Observed<std::map<std::string, std::map<Advisor, SavedCoaching>>> sampleFeedback;

  /// Shows the answers saved for this wallet set (the rules advisor's excepted) and clears
  /// every error text.
  void load(const std::vector<Wallet>& wallets, const LedgerPolicy& policy);

  /// Asks one advisor about one review, unless it is being asked already. The answer is
  /// saved for `wallets` and the review's policy, and shown only when `current` still holds
  /// on its return; a failure becomes the advisor's error text. `done` runs on the GUI
  /// thread when the request ended (at once when it was refused).
  void ask(Advisor advisor, std::shared_ptr<const Review> review, TripNotes notes, std::vector<Wallet> wallets,
           LocalModelServer server, std::function<bool()> current, std::function<void()> done = {});

  /// The folder answers of real wallets go to.
  std::optional<std::filesystem::path> folder() const;

 private:
  explicit Advisors(Setup setup);
  void recordNewErrors(const std::map<Advisor, std::string>& previous);

  Setup setup_;
  /// The key of the server of the request that failed, kept out of the problem log.
  std::map<Advisor, std::optional<std::string>> keys_{};
};

}  // namespace qx::app
