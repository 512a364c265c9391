#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Evaluation/FigureMove.h"
#include "Foundation/Date.h"
#include "Foundation/ReadStop.h"
#include "Foundation/Wallet.h"
#include "Foundation/AppLog.h"
#include "Model/Async.h"
#include "Model/ConnectionWatch.h"
#include "Model/Connections.h"
#include "Model/Lifetime.h"
#include "Model/RefreshLoop.h"
#include "Model/Undoable.h"
#include "Model/ReviewActor.h"
#include "Records/AdoptedRule.h"
#include "Records/LedgerPolicy.h"
#include "Records/Look.h"
#include "Records/Pulse.h"
#include "Records/Review.h"
#include "Records/ReviewMark.h"
#include "Records/ReviewProgress.h"
#include "Records/SourceError.h"
#include "Reports/ControlBook.h"
#include "Review/ReadGrowth.h"
#include "RuleBooks/RuleBook.h"
#include "Solana/SolanaEndpoint.h"
#include "Trades/ReviewMarks.h"

namespace qx {
class ProblemLog;
class PulseBook;
class SavedState;
}  // namespace qx

namespace qx::app {

class AppModel;
struct AppSetup;

/// What the reads take of the other capabilities, handed in read-only when the reviews are made:
/// the adopted rules; the settings the refresh loop follows (the tray, notifications); the saved
/// connections the review object is made over and the price tape it records; whether the reviews
/// compare the trader with the public population.
struct ReviewReads {
  const Observed<std::vector<AdoptedRule>>& adopted;
  const Observed<bool>& menuBar;
  const Observed<bool>& notify;
  const Observed<Connections>& connections;
  const Observed<bool>& comparePublic;
  const std::shared_ptr<PriceTape>& tape;
};

/// What the reads ask of the other capabilities, and what they read of those made after them
/// (positions and the day).
class ReviewPeer {
 public:
  /// The trader's pulses for a read while measuring is on: the saved body days' pulses and
  /// the day logs' nights, and the pulse log whose last 90 days the read takes before them (read
  /// off the GUI thread, with the read); none while no log is kept.
  struct PulseRead {
    std::vector<Pulse> body{};
    std::map<std::string, double> nights{};
    std::shared_ptr<PulseBook> book{};
  };
  /// Applies a vault raise whose wait is over, before a run reads the rules.
  virtual void reviewSettleVault() = 0;
  /// Hands the advisors the wallets and the policy a pass reads.
  virtual void reviewLoadAdvisors(const std::vector<Wallet>& wallets, const LedgerPolicy& policy) = 0;
  /// The ledger policy of every run.
  virtual LedgerPolicy reviewPolicy() const = 0;
  /// The starts of the trader's stops, which the read marks.
  virtual std::vector<Date> reviewStopStarts() const = 0;
  /// The ids of the rules that are on.
  virtual RuleBook::RuleIDs reviewRulesOn() const = 0;
  /// Whether looks are kept, and those kept at `now`.
  virtual bool reviewKeepsLooks() const = 0;
  virtual std::vector<Look> reviewLooks(Date now) const = 0;
  /// Whether measuring is on, and the pulses a read takes then.
  virtual bool reviewExamine() const = 0;
  virtual PulseRead reviewPulses() const = 0;
  /// Whether the trader's stop holds at `now`, which the refresh loop follows.
  virtual bool reviewStopHolds(Date now) const = 0;
  /// One beat of the model's clock at `now`, which the refresh loop gives at each pass and when
  /// it starts: the clock moves there and every time-based feature follows.
  virtual void reviewTick(Date now) = 0;

 protected:
  ~ReviewPeer() = default;
};

/// Reading and reviews: the review runs through the review object, their progress and errors, the
/// older read, the refresh loop's checks for new trades, the control trades and what changed since
/// the last review. It publishes each review it keeps into the ground's `review` and has the
/// model's clock beat on each pass of its refresh loop; the marks of complete reviews are read from
/// the settings store when made and saved there with each new mark, and each new failure text goes
/// to the problem log. The model owns one, over those pieces of the ground, its wallets, rule book,
/// setup and log channel, the book of control trades the review objects read and fill, and what
/// the reads ask of the others.
class ReviewModel {
 public:
  ReviewModel(SavedState& saved, const Observed<std::vector<Wallet>>& wallets,
              Observed<std::shared_ptr<const Review>>& review, const Observed<std::shared_ptr<const RuleBook>>& book,
              const Observed<Date>& clock, const ProblemLog& problems, const AppSetup& setup,
              const AppLog::Logger& log, std::shared_ptr<ControlBook> controls, ReviewReads reads, Undoable& undo,
              ReviewPeer& peer);
  ~ReviewModel();
  ReviewModel(const ReviewModel&) = delete;
  ReviewModel& operator=(const ReviewModel&) = delete;

  /// A visible read failed, wholly or for some wallets, and the earlier review was kept.
  struct StaleError {
    std::string message{};
    Date at{};
    bool operator==(const StaleError&) const = default;
  };
  /// The mark the attention list compares against after a longer read: the key of the
  /// reviewed wallets and the mark of the replaced review.
  struct ReadBase {
    std::string key{};
    ReviewMark mark{};
    bool operator==(const ReadBase&) const = default;
  };
  /// The kinds of pass of a review run.
  struct Run {
    enum class Kind { older, paths, user, quiet, book };
    Kind kind{Kind::user};
    /// `older`: where the read starts; none reads the whole rest.
    std::optional<Date> since{};
    /// `paths`: the pending count that this pass must bring down, and the trades left.
    std::int64_t left{};
    std::int64_t trades{};
    /// The text the log names the kind with.
    std::string_view name() const;
    bool operator==(const Run&) const = default;
  };
  using ReadTask = Task<Review>;
  /// How the last pull of control trades from Dune went, or that one is under way.
  struct ControlsPull {
    enum class State { added, failed, running };
    State state{State::running};
    std::int64_t count{};
    std::string message{};
    Date at{};
    bool operator==(const ControlsPull&) const = default;
  };
  /// The seconds of the first, shallow read of a long history, and the shorter one taken
  /// while Solana is read through the public endpoint.
  static constexpr double firstLookSpan = 2'592'000;
  static constexpr double firstGlanceSpan = 604'800;
  Observed<std::map<std::string, ReviewMark>> previousMarks;
  Observed<std::vector<Wallet>> reviewedWallets;
  Observed<std::optional<std::string>> progress;
  Observed<std::optional<ReviewProgress>> reading;
  Observed<std::optional<std::string>> error;
  Observed<std::optional<StaleError>> staleError;
  Observed<std::optional<std::string>> refreshError;
  Observed<std::optional<SourceError::Cause>> errorCause;
  ConnectionWatch connection;
  Observed<std::optional<std::string>> olderError;
  Observed<std::optional<std::int64_t>> olderLeft;
  Observed<std::optional<std::int64_t>> olderOf;
  Observed<std::optional<double>> olderSecondsLeft;
  Observed<std::optional<Date>> olderSince;
  Observed<std::shared_ptr<ReadTask>> olderRead;
  std::shared_ptr<ReadTask> currentRead;
  Observed<std::optional<double>> readSecondsLeft;
  ReadPace pace;
  std::shared_ptr<ReadStop> followUpStop;
  Observed<bool> rerun;
  Observed<bool> refetchNext;
  std::optional<std::vector<Wallet>> bookReadFor;
  Observed<std::int64_t> updatesRead;
  Observed<std::int64_t> updatesReviewed;
  Observed<std::optional<Date>> checkedAt;
  Observed<bool> lookFailed;
  Observed<std::shared_ptr<ReviewActor>> reviewer;
  std::shared_ptr<ControlBook> controls;
  /// The last or running pull of control trades; none until the first pull after start-up
  /// and again after the Dune key changed.
  Observed<std::optional<ControlsPull>> controlsPull;
  Observed<std::shared_ptr<ReviewActor>> sampleReviewer;
  /// A check for new trades is under way.
  Observed<bool> looking;
  /// The running refresh loop; none while it is not wanted.
  Observed<std::shared_ptr<RefreshLoop>> refreshLoop;

  /// Pulls the missing control trades from Dune when the review lacks some, a key and the
  /// query exist, no pull runs and none failed within the hour; a pull that added any runs
  /// a quiet review.
  void pullControls();
  /// After the Dune key changed: the running pull is dropped, its state forgotten, and a new
  /// pull starts when one is due.
  void duneKeyChanged();
  /// After the connections changed: a new review object over `next`, and the running read
  /// stopped.
  void sourcesChanged(const Connections& next);
  /// The review object of the sample (none drops it), made over the population compared with.
  void sampleShown(const std::shared_ptr<const Sample>& sample);
  Observed<std::optional<ReadGrowth>> growth;
  Observed<std::optional<ReadBase>> readBase;
  Observed<bool> notifyRead;
  Observed<bool> notifyRefused;
  /// The trading wallets' value from the review's capital flows, when they have no gaps and
  /// it is at least 1 USD.
  std::optional<double> walletSize() const;
  /// Asks for a review run. A visible one (`quiet` false) shows its progress and errors; a
  /// quiet one reports failures in `refreshError`. While a run goes, a quiet request is
  /// dropped and a visible one is folded into one later visible pass. `finished` runs on the
  /// GUI thread when the run this call started has ended, or at once when it started none.
  void runReview(bool refetch, bool quiet, std::function<void()> finished = {});
  /// The failure causes of the reads that just failed (empty: every read succeeded): waits
  /// for the network to come back after an offline failure and then reads again quietly.
  void watchConnection(const std::vector<SourceError::Cause>& causes);
  /// The state of a running older read, for the render harness; starts no read.
  void previewOlderRead(std::int64_t left, std::int64_t of, double secondsLeft);
  /// Saves the mark of a complete review for the set of wallets.
  void saveMark(const Review& review, const std::vector<Wallet>& forWallets);
  std::optional<SinceLast> sinceLast() const;
  /// True while the comparisons measure against the first report of a longer read.
  bool comparesWithFirstLook() const;
  std::optional<FigureMove> figureMove() const;
  void closeGrowth();
  /// Asks the desktop for leave to notify when the read is done: sets `notifyRead` when it
  /// is given, `notifyRefused` otherwise. `done` runs on the GUI thread afterwards.
  void askToNotifyRead(std::function<void()> done = {});

  /// Makes the trader's review object over the saved connections, when the setup can.
  void buildReviewer();
  /// The reference population reviews compare with: the file while `comparePublic` is on.
  std::optional<std::filesystem::path> population() const;
  // Public comparison and the reference population
  /// After every assignment of `comparePublic`: hands the chosen file (none while off) to
  /// the trader's review object, then to the sample trader's, and runs a new review so the
  /// comparison shows or goes at once.
  void comparePublicSet();
  /// Starts the refresh loop when it is wanted and none runs, or cancels it when it is not
  /// wanted; a running loop that is still wanted keeps its deadlines. A loop that starts has the
  /// clock beat at once (it stood still while none ran): true then.
  bool scheduleRefresh();
  /// The base the attention list compares against: the first report of a longer read over
  /// the same wallets, else the saved mark of these wallets; none for a first look.
  std::optional<ReviewMark> changeBase() const;
  /// "Population.qpop" in a resource folder, when that folder holds it as a file.
  static std::optional<std::filesystem::path> populationResource(const std::optional<std::filesystem::path>& bundle);
  /// The population shipped in the application's resource folder, worked out on first use
  /// and kept for the life of the process; none when the resources hold none.
  static const std::optional<std::filesystem::path>& bundledPopulation();

 private:
  /// What a pass that replaces a first look keeps of the earlier review, to tell what the
  /// longer read changed.
  struct Snapshot {
    std::shared_ptr<const Review> review;
    std::shared_ptr<const RuleBook> book;
    RuleBook::RuleIDs on;
  };
  // The review loop.
  void runPass();
  void passEnded(std::optional<Run> next);
  void passResult(const Run& run, const std::vector<Wallet>& passWallets, const LedgerPolicy& passPolicy,
                  bool sampleRun, bool budgeted, std::int64_t updates, Review fresh);
  void passFailed(const Run& run, const std::vector<Wallet>& passWallets, const LedgerPolicy& passPolicy,
                  const std::shared_ptr<ReadTask>& task, std::exception_ptr failure);
  std::optional<Run> nextAfter(const Run& run, const Review& stored, const std::vector<Wallet>& passWallets,
                               bool sampleRun) const;
  void applyProgress(const Run& run, const ReviewProgress& report);
  std::int64_t elapsedSeconds() const;
  /// One check for new trades of the watched wallets.
  void lookForTrades();
  /// Whether the refresh loop should run now (the stop counts at the system time).
  bool refreshWanted() const;
  /// One pass of the refresh loop: the clock beats, then the work that is due starts.
  void refreshPass();
  /// The answer of a check for new trades of `asked`.
  void looked(const std::vector<Wallet>& asked, const Reviewer::Update& answer);
  std::shared_ptr<Task<std::int64_t>> controlsTask_{};
  std::optional<ReviewMark> rereadMark() const;
  std::string currentKey() const;
  std::optional<Run> nextRun_{};
  std::vector<std::function<void()>> finished_{};
  /// The troubles of the readers told in the problem log in this pass, each once.
  std::set<std::string> troublesTold_{};
  std::uint64_t passCounter_{};
  std::uint64_t currentPass_{};
  Date passStart_{};

 private:
  /// Records a new failure text of `area` in the problem log.
  void recordProblem(std::string_view area, const std::optional<std::string>& now,
                     const std::optional<std::string>& was);
  bool showsSample() const;
  /// Runs `work` later on the GUI thread, unless this object is gone by then.
  void later(std::function<void()> work);
  SavedState& saved_;
  const Observed<std::vector<Wallet>>& wallets_;
  Observed<std::shared_ptr<const Review>>& review_;
  const Observed<std::shared_ptr<const RuleBook>>& book_;
  const Observed<Date>& clock_;
  const ProblemLog& problems_;
  const AppSetup& setup_;
  const AppLog::Logger& log_;
  ReviewReads reads_;
  /// Records a closed attention item, which the trader can bring back.
  Undoable& undo_;
  ReviewPeer& peer_;
  /// Work that comes back later does nothing once this object is gone.
  Lifetime life_;
};

/// The capability of `model`, for code that holds the model without seeing it whole.
ReviewModel& reviewOf(AppModel& model);
const ReviewModel& reviewOf(const AppModel& model);

}  // namespace qx::app
