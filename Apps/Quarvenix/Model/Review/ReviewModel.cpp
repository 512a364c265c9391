// The review loop of the central model: visible and quiet runs, the follow-up passes that
// keep reading after a first result (older history, pending price paths, the pools of open
// positions), and what the trader is told of each.

#include "Model/Review/ReviewModel.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "Foundation/Http.h"
#include "Foundation/ProblemLog.h"
#include "Model/AppSetup.h"
#include "Model/Costliest.h"
#include "Model/Notifier.h"
#include "Model/PulseWatch.h"
#include "Model/SampleWallets.h"
#include "Model/WalletList.h"
#include "Paths/PricePaths.h"
#include "PreTrade/CheckNeeds.h"
#include "Records/CapitalFlows.h"
#include "SavedState/SavedState.h"
#include "Standings/Session.h"
#include "Theme/Display.h"
#include "Trades/ReviewMarks.h"

namespace qx::app {

namespace {

bool isOffline(SourceError::Cause cause) { return cause == SourceError::Cause::offline; }

/// Every wallet read and nothing left for the network.
bool isWhole(const Review& review) { return review.unread.empty() && review.waiting.empty(); }

}  // namespace

std::string_view ReviewModel::Run::name() const {
  switch (kind) {
    case Kind::older:
      return "older history";
    case Kind::paths:
      return "price paths";
    case Kind::user:
      return "user";
    case Kind::quiet:
      return "quiet";
    case Kind::book:
      return "pools";
  }
  return "user";
}

std::int64_t ReviewModel::elapsedSeconds() const {
  return static_cast<std::int64_t>(std::max(0.0, setup_.continuous->now() - passStart_));
}

// ---- Entry --------------------------------------------------------------------------------

void ReviewModel::runReview(bool refetch, bool quiet, std::function<void()> finished) {
  peer_.reviewSettleVault();
  if (progress->has_value()) {
    // A run goes: a quiet request has no effect, a visible one is folded into one later
    // visible pass and stops the running follow-up read early.
    if (!quiet) {
      if (refetch) refetchNext = true;
      rerun = true;
      if (*olderRead) (*olderRead)->cancel();
      if (followUpStop) followUpStop->stop();
    }
    if (finished) finished();
    return;
  }
  if (refetch) refetchNext = true;
  if (finished) finished_.push_back(std::move(finished));
  nextRun_ = Run{quiet ? Run::Kind::quiet : Run::Kind::user};
  runPass();
}

// ---- One pass -------------------------------------------------------------------------------

void ReviewModel::runPass() {
  const Run run = *std::exchange(nextRun_, std::nullopt);
  if (*rerun) rerun = false;
  peer_.reviewLoadAdvisors(*wallets_, peer_.reviewPolicy());
  if (wallets_->empty()) {
    review_ = nullptr;
    passEnded(std::nullopt);
    return;
  }
  if (run.kind == Run::Kind::user) error = std::nullopt;

  passStart_ = setup_.continuous->now();
  troublesTold_.clear();
  log_.info(fmt::format("Read started: {}, wallets: {}", run.name(), wallets_->size()));

  // The first line of the pass.
  switch (run.kind) {
    case Run::Kind::user:
    case Run::Kind::quiet:
      progress = L10n("The read starts…");
      break;
    case Run::Kind::older:
      progress = run.since ? L10n("Reading your last 30 days…") : L10n("Reading the rest of your history…");
      olderError = std::nullopt;
      olderLeft = std::nullopt;
      olderOf = std::nullopt;
      olderSecondsLeft = std::nullopt;
      olderSince = run.since;
      break;
    case Run::Kind::paths:
      if (run.trades >= 1) {
        progress = Display::inflected("Price history: ^[%lld remaining trade](inflect: true)…", {run.trades});
      } else {
        ReviewProgress market;
        market.step = ReviewProgress::Market{};
        progress = market.line();
      }
      break;
    case Run::Kind::book:
      progress = L10n("Checking pools for your open positions…");
      break;
  }
  pace = ReadPace{};
  readSecondsLeft = std::nullopt;

  // The read's inputs, fixed for the pass.
  const Date now = setup_.clock->now();
  double span = firstLookSpan;
  if (!*sampleReviewer && *reviewer && (*reviewer)->status(Network::solana()).note) span = firstGlanceSpan;
  Reviewer::Request request;
  request.since = run.kind == Run::Kind::older ? run.since : std::optional<Date>(now - span);
  const std::vector<Wallet> passWallets = *wallets_;
  const LedgerPolicy passPolicy = peer_.reviewPolicy();
  request.policy = passPolicy;
  const bool sampleRun = static_cast<bool>(*sampleReviewer);
  const std::shared_ptr<ReviewActor> actor = sampleRun ? *sampleReviewer : *reviewer;
  const std::int64_t updates = *updatesRead;
  request.stopStarts = sampleRun ? std::vector<Date>{} : peer_.reviewStopStarts();
  const bool forget = *refetchNext;
  if (forget) refetchNext = false;
  if (run.kind == Run::Kind::paths) {
    request.pathBudget = PricePaths::geckoBudget;
    request.stop = std::make_shared<ReadStop>();
  } else {
    request.pathBudget = sampleRun ? PricePaths::geckoBudget : 0;
    if (run.kind == Run::Kind::book) request.stop = std::make_shared<ReadStop>();
  }
  followUpStop = request.stop;
  if (run.kind == Run::Kind::quiet) {
    // What the followed rules must read live about the open positions of the last review;
    // written rules that read the book's moment facts need the book as well.
    static const std::vector<RoundTrip> noTrips;
    const auto& reviewedTrips = *review_ ? (*review_)->trips : noTrips;
    request.watchRooms = Standings::watchesRooms(*reads_.adopted, reviewedTrips);
    request.watchBook =
        Standings::watchesPrices(*reads_.adopted, reviewedTrips) || PreTrade::readsMoment(*reads_.adopted);
  } else {
    request.watchBook = run.kind == Run::Kind::book;
  }
  if (!sampleRun && peer_.reviewKeepsLooks()) request.looks = peer_.reviewLooks(now);
  // The trader's pulses and nights while measuring is on: the saved ones here, the book's
  // read with the review.
  std::shared_ptr<PulseBook> pulseBook;
  if (!sampleRun && peer_.reviewExamine()) {
    ReviewPeer::PulseRead read = peer_.reviewPulses();
    pulseBook = std::move(read.book);
    request.pulses = std::move(read.body);
    request.nights = std::move(read.nights);
  }

  const bool budgeted = request.pathBudget > 0 || request.watchBook;
  if (!actor) {
    passFailed(run, passWallets, passPolicy, nullptr,
               std::make_exception_ptr(std::runtime_error("No review object is available.")));
    return;
  }

  // The progress handler: the review object calls it on its own threads; each report is
  // applied on the GUI thread, in order, and only while its pass still goes.
  const std::uint64_t pass = ++passCounter_;
  currentPass_ = pass;
  auto apply = life_.guard([this, pass, run](const ReviewProgress& report) {
    if (pass == currentPass_) applyProgress(run, report);
  });
  ReviewProgress::Handler handler = [apply](const ReviewProgress& report) {
    MainQueue::post([apply, report] { apply(report); });
  };

  const Clock* wallClock = setup_.clock;
  auto task = ReadTask::start(
      [actor, passWallets, request, handler, forget, wallClock, pulseBook](std::stop_token stop) mutable {
        if (forget) actor->forget();
        request.now = wallClock->now();
        if (pulseBook) request.pulses = loggedPulses(*pulseBook, request.now, std::move(request.pulses));
        return actor->review(passWallets, request, handler, stop);
      },
      life_.guard([this, run, passWallets, passPolicy, sampleRun, budgeted, updates](ReadTask::Outcome outcome) {
        const auto task = currentRead;
        if (auto* fresh = std::get_if<Review>(&outcome)) {
          passResult(run, passWallets, passPolicy, sampleRun, budgeted, updates, std::move(*fresh));
        } else {
          passFailed(run, passWallets, passPolicy, task, std::get<std::exception_ptr>(outcome));
          passEnded(std::nullopt);
        }
      }));
  currentRead = task;
  if (run.kind == Run::Kind::older) {
    olderRead = task;
    if (*rerun) task->cancel();
  }
}

void ReviewModel::applyProgress(const Run& run, const ReviewProgress& report) {
  // A reader that gets no reply says so while its attempts go on: told at once, and kept in
  // the problem log once a pass, where the failure would come only when the attempts run out.
  const std::optional<std::string> trouble = report.trouble();
  if (trouble && troublesTold_.insert(*trouble).second) problems_.record("reading", *trouble, setup_.clock->now());
  switch (run.kind) {
    case Run::Kind::user:
    case Run::Kind::quiet: {
      progress = report.line();
      reading = report;
      const auto fetching = report.fetching();
      readSecondsLeft =
          fetching ? pace.secondsLeft(fetching->first, fetching->second, setup_.clock->now()) : std::nullopt;
      break;
    }
    case Run::Kind::older: {
      if (trouble) {
        progress = *trouble;
        return;
      }
      const auto fetching = report.fetching();
      if (!fetching) return;
      const auto [done, of] = *fetching;
      olderLeft = of - done;
      olderOf = of;
      olderSecondsLeft = pace.secondsLeft(done, of, setup_.clock->now());
      progress = run.since
                     ? Display::inflected("Last 30 days: %lld of ^[%lld transaction](inflect: true)…", {done, of})
                     : Display::inflected("Remaining history: %lld of ^[%lld transaction](inflect: true)…", {done, of});
      break;
    }
    case Run::Kind::paths:
    case Run::Kind::book:
      break;  // the first line stays
  }
}

// ---- A returned review -------------------------------------------------------------------------

void ReviewModel::passResult(const Run& run, const std::vector<Wallet>& passWallets, const LedgerPolicy& passPolicy,
                             bool sampleRun, bool budgeted, std::int64_t updates, Review fresh) {
  // 1. The end message.
  log_.info(fmt::format("Read ended: {} in {} s, {} trades, {} unread", run.name(), elapsedSeconds(),
                        fresh.trips.size(), fresh.unread.size()));

  std::vector<SourceError::Cause> causes;
  for (const auto& unread : fresh.unread) causes.push_back(unread.cause);
  // What a review made offline left out is read again once the network is back.
  if (!fresh.waiting.empty()) causes.push_back(SourceError::Cause::offline);

  // 2. Keeping the earlier review when this read missed wallets, or parts, that one had read.
  if (!isWhole(fresh) && sameWallets(passWallets, *reviewedWallets) && *review_ && isWhole(**review_) &&
      (*review_)->policy == passPolicy) {
    const std::string message =
        fresh.unread.empty() ? TransportError(TransportFailure::notConnectedToInternet).what()
                             : withoutSecrets(fresh.unread.front().wallet + ": " + fresh.unread.front().why);
    const SourceError::Cause cause = fresh.unread.empty() ? SourceError::Cause::offline : fresh.unread.front().cause;
    if (run.kind == Run::Kind::user) {
      staleError = StaleError{message, setup_.clock->now()};
      errorCause = cause;
      Announcer::shared().announce(L10n("The read stopped with an error."));
    } else if (run.kind == Run::Kind::older) {
      olderError = message;
    } else {
      refreshError = message;
    }
    watchConnection(causes);
    passEnded(std::nullopt);
    return;
  }

  // 3. A result read for other wallets (or another policy) than the ones shown now.
  if (areSampleWallets(passWallets) != showsSample() ||
      (run.kind != Run::Kind::user && (!sameWallets(passWallets, *wallets_) || passPolicy != peer_.reviewPolicy()))) {
    passEnded(std::nullopt);
    return;
  }

  // 4. What the longer read replaces, to tell what it changed.
  std::optional<Snapshot> snapshot;
  if (run.kind == Run::Kind::older && *review_ && (*review_)->firstLook && *book_) {
    snapshot = Snapshot{*review_, *book_, peer_.reviewRulesOn()};
  }

  // 5. The review is stored; its observer publishes it.
  auto stored = std::make_shared<const Review>(std::move(fresh));
  reviewedWallets = passWallets;
  checkedAt = std::nullopt;
  review_ = stored;

  // 6. The read growth.
  if (snapshot && *book_) {
    ReadGrowth::Costliest costliest;
    if (auto was = OverviewPage::costliest(*snapshot->review, *snapshot->book)) costliest.was = was->insight.id;
    if (auto now = OverviewPage::costliest(*stored, **book_)) costliest.now = now->rule;
    growth = ReadGrowth(*snapshot->review, *snapshot->book, snapshot->on, *stored, **book_, costliest, setup_.calendar);
  }

  // 7. Telling the trader the report is ready, or that the whole history is read.
  const auto scored = static_cast<std::int64_t>(
      std::count_if(stored->trips.begin(), stored->trips.end(), [](const RoundTrip& trip) { return trip.isScored(); }));
  if (*notifyRead && (run.kind == Run::Kind::user || (run.kind == Run::Kind::older && !stored->firstLook))) {
    if (run.kind == Run::Kind::user) {
      std::optional<std::int64_t> days;
      if (stored->firstLook) days = std::llround((stored->generatedAt - stored->firstLook->since) / 86'400);
      Notifier::shared().post(Alerts::reportReady(scored, days));
    } else {
      Notifier::shared().post(Alerts::historyRead(scored));
    }
    if (!stored->firstLook) notifyRead = false;
  }

  // 8. The mark of a complete review of the trader's own wallets.
  if (isWhole(*stored) && !stored->firstLook && !areSampleWallets(passWallets)) {
    saveMark(*stored, passWallets);
  }

  // 9. The errors are over.
  error = std::nullopt;
  errorCause = std::nullopt;
  refreshError = std::nullopt;
  lookFailed = false;

  // 10. The connection watch, and the updates this review covers.
  if (!isWhole(*stored)) {
    watchConnection(causes);
  } else {
    updatesReviewed = std::max(*updatesReviewed, updates);
    watchConnection({});
  }

  // 11. What a visible read says when it ends.
  if (run.kind == Run::Kind::user) {
    Announcer::shared().announce(stored->unread.empty()
                                     ? Display::inflected("Read complete: ^[%lld trade](inflect: true).", {scored})
                                     : Display::inflected("Read complete for some wallets: ^[%lld trade](inflect: true).",
                                                          {scored}));
  }

  // 12. The pools of open positions are read for these wallets.
  if (budgeted) bookReadFor = passWallets;

  // 13. The next pass.
  passEnded(nextAfter(run, *stored, passWallets, sampleRun));
}

std::optional<ReviewModel::Run> ReviewModel::nextAfter(const Run& run, const Review& stored,
                                                    const std::vector<Wallet>& passWallets, bool sampleRun) const {
  if (stored.firstLook) {
    const Date recent = setup_.clock->now() - firstLookSpan;
    if (stored.firstLook->since > recent + 86'400) return Run{Run::Kind::older, recent};
    return Run{Run::Kind::older};
  }
  // The timed reads of a review made offline would meet the same want of a network: the run
  // once it is back reads them.
  if (!stored.waiting.empty()) return std::nullopt;
  const std::int64_t pending =
      stored.pathsPending + stored.linePending + stored.poolsPending + stored.attemptsPending + stored.sellersPending;
  const bool falling = run.kind != Run::Kind::paths || pending < run.left;
  if (pending > 0 && falling) return Run{Run::Kind::paths, std::nullopt, pending, stored.pathsPending};
  if (run.kind == Run::Kind::book) return std::nullopt;
  if ((bookReadFor && sameWallets(*bookReadFor, passWallets)) || sampleRun) return std::nullopt;
  const bool openPosition = std::any_of(stored.trips.begin(), stored.trips.end(), [](const RoundTrip& trip) {
    return !trip.isClosed() && trip.held > 0 && trip.asset.address != "native" && !trip.asset.isStable();
  });
  if (openPosition) return Run{Run::Kind::book};
  return std::nullopt;
}

// ---- A failed read ------------------------------------------------------------------------------

void ReviewModel::passFailed(const Run& run, const std::vector<Wallet>& passWallets, const LedgerPolicy& passPolicy,
                             const std::shared_ptr<ReadTask>& task, std::exception_ptr failure) {
  if (task && task->cancelled()) {
    log_.info(fmt::format("Read stopped: {}", run.name()));
    return;
  }
  notifyRead = false;
  const SourceError::Cause cause = SourceError::cause(failure);
  std::string text;
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& thrown) {
    text = withoutSecrets(thrown.what());
  } catch (...) {
    text = L10n("The read failed.");
  }
  switch (run.kind) {
    case Run::Kind::user:
      if (*review_ && sameWallets(passWallets, *reviewedWallets) && (*review_)->policy == passPolicy) {
        staleError = StaleError{text, setup_.clock->now()};
      } else {
        error = text;
        review_ = nullptr;
      }
      errorCause = cause;
      Announcer::shared().announce(L10n("The read stopped with an error."));
      break;
    case Run::Kind::older:
      olderError = text;
      break;
    case Run::Kind::quiet:
    case Run::Kind::paths:
    case Run::Kind::book:
      refreshError = text;
      break;
  }
  watchConnection({cause});
}

// ---- End of a pass ------------------------------------------------------------------------------

void ReviewModel::passEnded(std::optional<Run> next) {
  currentPass_ = 0;
  olderRead = nullptr;
  currentRead = nullptr;
  followUpStop = nullptr;
  progress = std::nullopt;
  reading = std::nullopt;
  readSecondsLeft = std::nullopt;
  if (*rerun) next = Run{Run::Kind::user};
  if (next) {
    nextRun_ = next;
    runPass();
    return;
  }
  for (auto& done : std::exchange(finished_, {})) done();
}

// ---- The connection watch and the harness --------------------------------------------------------

void ReviewModel::watchConnection(const std::vector<SourceError::Cause>& causes) {
  if (std::any_of(causes.begin(), causes.end(), isOffline)) {
    // The watch is the model's own: it ends with the model, and its action with it.
    connection.wait([this] {
      log_.info("Connection back: reading again");
      later([this] { runReview(false, true); });
    });
  } else {
    connection.stop();
  }
}

void ReviewModel::previewOlderRead(std::int64_t left, std::int64_t of, double secondsLeft) {
  olderSince = setup_.clock->now() - firstLookSpan;
  olderLeft = left;
  olderOf = of;
  olderSecondsLeft = secondsLeft;
}

// ---- Building and marking ------------------------------------------------------------------

// The watch of the connection follows the setup's path monitors, the system's when it names none.
ReviewModel::ReviewModel(SavedState& saved, const Observed<std::vector<Wallet>>& wallets,
                         Observed<std::shared_ptr<const Review>>& review,
                         const Observed<std::shared_ptr<const RuleBook>>& book, const Observed<Date>& clock,
                         const ProblemLog& problems, const AppSetup& setup, const AppLog::Logger& log,
                         std::shared_ptr<ControlBook> controls, ReviewReads reads, Undoable& undo, ReviewPeer& peer)
    : connection(setup.pathMonitors ? setup.pathMonitors : systemPathMonitors()),
      controls(std::move(controls)),
      saved_(saved),
      wallets_(wallets),
      review_(review),
      book_(book),
      clock_(clock),
      problems_(problems),
      setup_(setup),
      log_(log),
      reads_(reads),
      undo_(undo),
      peer_(peer) {
  previousMarks.initialise(saved_.reviewMarks());
  // Each new failure text goes to the problem log.
  error.didSet([this](const auto& was) { recordProblem("review", *error, was); });
  staleError.didSet([this](const std::optional<StaleError>& was) {
    recordProblem("review", *staleError ? std::optional((*staleError)->message) : std::nullopt,
                  was ? std::optional(was->message) : std::nullopt);
  });
  refreshError.didSet([this](const auto& was) { recordProblem("refresh", *refreshError, was); });
  olderError.didSet([this](const auto& was) { recordProblem("older history", *olderError, was); });
  // A new growth item compares against the report it replaced, for these wallets.
  growth.didSet([this](const auto&) {
    if (*growth && *review_) {
      readBase = ReadBase{ReviewKey::of(normalisedWallets(*reviewedWallets), (*review_)->policy), (*growth)->base};
    }
  });
}

ReviewModel::~ReviewModel() { life_.end(); }

void ReviewModel::recordProblem(std::string_view area, const std::optional<std::string>& now,
                                const std::optional<std::string>& was) {
  if (!now || now == was) return;
  problems_.record(area, *now, setup_.clock->now());
}

bool ReviewModel::showsSample() const { return areSampleWallets(*wallets_); }

void ReviewModel::later(std::function<void()> work) { MainQueue::post(life_.guard(std::move(work))); }

void ReviewModel::sourcesChanged(const Connections& next) {
  if (setup_.makeReviewer) {
    reviewer = setup_.makeReviewer(next, setup_.environment, population(), reads_.tape, controls);
  }
  if (currentRead) currentRead->cancel();
}

void ReviewModel::sampleShown(const std::shared_ptr<const Sample>& sample) {
  if (!sample) {
    sampleReviewer = nullptr;
  } else if (setup_.makeSampleReviewer) {
    sampleReviewer = setup_.makeSampleReviewer(sample, population());
  }
}

void ReviewModel::buildReviewer() {
  if (setup_.makeReviewer) {
    reviewer.initialise(
        setup_.makeReviewer(*reads_.connections, setup_.environment, population(), reads_.tape, controls));
  }
}

std::optional<std::filesystem::path> ReviewModel::population() const {
  return *reads_.comparePublic ? setup_.populationFile : std::nullopt;
}

void ReviewModel::saveMark(const Review& reviewed, const std::vector<Wallet>& forWallets) {
  ReviewMark mark = *book_ ? reviewMark(reviewed, **book_, peer_.reviewRulesOn()) : reviewMark(reviewed);
  auto marks = *previousMarks;
  marks[ReviewKey::of(normalisedWallets(forWallets), reviewed.policy)] = std::move(mark);
  saved_.setReviewMarks(marks);
  previousMarks = std::move(marks);
}

std::optional<double> ReviewModel::walletSize() const {
  if (!*review_ || !(*review_)->capital) return std::nullopt;
  const auto& flows = *(*review_)->capital;
  if (!flows.gaps.empty() || !(flows.navNow >= 1)) return std::nullopt;
  return flows.navNow;
}

}  // namespace qx::app
