#pragma once

#include <QPoint>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Coaching/WeekSummary.h"
#include "Coaching/YearInReview.h"
#include "Evaluation/FigureMove.h"
#include "Evaluation/Outlook.h"
#include "Foundation/AppLog.h"
#include "Foundation/Calendar.h"
#include "Foundation/Clock.h"
#include "Foundation/Date.h"
#include "Foundation/Defaults.h"
#include "Foundation/Keychain.h"
#include "Foundation/ProblemLog.h"
#include "Model/FirewallModel.h"
#include "Foundation/ProblemReport.h"
#include "Foundation/ReadStop.h"
#include "Foundation/UUID.h"
#include "Foundation/Wallet.h"
#include "Habits/Experiments.h"
#include "Model/Advisors.h"
#include "Model/Async.h"
#include "Model/ClipboardWatch.h"
#include "Model/ConnectionWatch.h"
#include "Model/Connections.h"
#include "Model/NativeHosts.h"
#include "Model/PhonePairing.h"
#include "Model/PulseWatch.h"
#include "Model/RefreshLoop.h"
#include "Model/TapeLoop.h"
#include "Model/ReviewActor.h"
#include "Model/FloatingPanel.h"
#include "Model/CardState.h"
#include "Model/Slices.h"
#include "Model/SnapshotWriter.h"
#include "Model/UndoManager.h"
#include "Model/Workspace.h"
#include "PositionCalls/PositionCall.h"
#include "PreTrade/Autopsy.h"
#include "PreTrade/LookBook.h"
#include "PreTrade/PassBook.h"
#include "Prices/PriceTape.h"
#include "Records/AdoptedRule.h"
#include "Records/Alert.h"
#include "Records/Attempt.h"
#include "Records/BudgetRaise.h"
#include "Records/BumpEvent.h"
#include "Records/DayLog.h"
#include "Records/Insight.h"
#include "Records/Drift.h"
#include "Records/LedgerPolicy.h"
#include "Records/Look.h"
#include "Records/ManualStop.h"
#include "Records/NotificationCommand.h"
#include "Records/Review.h"
#include "Records/RuleFile.h"
#include "Records/Trust.h"
#include "Records/ReviewMark.h"
#include "Records/ReviewProgress.h"
#include "Records/Seal.h"
#include "Records/SealReport.h"
#include "Records/SourceError.h"
#include "Records/TradePlan.h"
#include "Records/TraderState.h"
#include "Records/TripNote.h"
#include "Records/Vault.h"
#include "Vault/Allowance.h"
#include "Evaluation/ShadowReport.h"
#include "Records/Drift.h"
#include "Records/MarketFamily.h"
#include "Records/Regime.h"
#include "Reports/ControlBook.h"
#include "Review/ReadGrowth.h"
#include "RuleBooks/Adoption.h"
#include "RuleBooks/Frequency.h"
#include "RuleBooks/NextRule.h"
#include "RuleBooks/OwnRules.h"
#include "RuleBooks/RuleBook.h"
#include "Sample/Sample.h"
#include "SavedState/SavedState.h"
#include "Seals/OTSCalendars.h"
#include "Seals/SealBook.h"
#include "Standings/Seismograph.h"
#include "Standings/Session.h"
#include "Standings/StandingWatch.h"
#include "Solana/SolanaEndpoint.h"
#include "Sync/JournalExport.h"
#include "Trades/DayMark.h"
#include "Trades/LookWatch.h"
#include "Trades/ReviewMarks.h"
#include "Trades/TradeFocus.h"
#include "Trades/TripNotes.h"

class QTimer;

namespace qx::app {

class AppModel;
class RulesWatch;

/// What the central model is built over. `standard()` gives the program's: the settings file
/// under the configuration folder, the session's secret store, the system log and clocks, and
/// review objects over the trader's connections. Tests replace any of them.
struct AppSetup {
  /// Builds the review object over the data sources of the connections, with the model's
  /// price tape and control book, comparing with the population file when given.
  using ReviewerMaker = std::function<std::shared_ptr<ReviewActor>(
      const Connections& connections, const Connections::Environment& environment,
      std::optional<std::filesystem::path> population, const std::shared_ptr<PriceTape>& tape,
      const std::shared_ptr<ControlBook>& controls)>;
  /// Builds the sample trader's own review object.
  using SampleReviewerMaker = std::function<std::shared_ptr<ReviewActor>(
      std::shared_ptr<const Sample> sample, std::optional<std::filesystem::path> population)>;

  std::shared_ptr<Defaults> defaults{};
  const Keychain* keychain{};
  SystemLog* log{};
  const Clock* clock{};
  /// Counts the seconds of a pass; never jumps with the wall clock.
  const Clock* continuous{};
  Calendar calendar{Calendar::current()};
  Connections::Environment environment{};
  /// Where the wallet entry's readers go besides the trader's own values: the program's real
  /// services by default, a fixture server in tests.
  ReaderSettings readers{};
  /// The problem log's file; none keeps problems in the system log only.
  std::optional<std::filesystem::path> problemsFile{};
  /// The reference population the trader may be compared with; none when it is missing.
  std::optional<std::filesystem::path> populationFile{};
  /// The folder shared with the satellites, where the snapshot is written; none writes
  /// nothing there. The program's is its group's folder (Model/AppGroup.h).
  std::optional<std::filesystem::path> groupFolder{};
  ReviewerMaker makeReviewer{};
  SampleReviewerMaker makeSampleReviewer{};
  PathMonitorFactory pathMonitors{};
  /// Makes the refresh loop's timer; empty gives the program's, which counts time asleep.
  std::function<std::unique_ptr<LoopTimer>()> loopTimer{};
  /// The price tape loop's recording (the tape's own `record` when empty, which asks
  /// `readers.dexScreenerOrigin`; it runs off the GUI thread) and the timer of its waits (the
  /// program's when empty).
  std::function<void(const std::vector<AssetID>& assets, Date now)> tapeRecorder{};
  std::function<std::unique_ptr<LoopTimer>()> tapeTimer{};
  /// How long building the model waits for the keyring's items before it goes on without
  /// them and takes them in when they come (a keyring that never answers must not hold the
  /// window back).
  std::chrono::milliseconds keyringWait{std::chrono::milliseconds(250)};
  /// The pulse log's file; none keeps the pulses in memory. The program's is the records
  /// folder's "pulse-v1.jsonl".
  std::optional<std::filesystem::path> pulseFile{};
  /// The seal book's file; none keeps the seals in memory. The program's is the data
  /// folder's "Quarvenix/seals-v1.jsonl".
  std::optional<std::filesystem::path> sealFile{};
  /// The timestamp calendars seals are stamped at while the trader allows it. None by
  /// default, so a setup that names none never reaches outside; the program's are the four
  /// public calendars.
  OTS::CalendarSettings sealCalendars{{}, {}};
  /// Runs the trader's Shortcut of a name (already checked by the model) and says whether it
  /// succeeded; it may wait, so it runs off the GUI thread. The program's is
  /// `Shortcuts::run` (Model/ShortcutsRunner.h): the executable of that name in the
  /// configuration folder's "shortcuts", run by argument list with a time-out. Without a
  /// runner every run is logged as failed.
  std::function<bool(const std::string& name)> runShortcut{};
  /// The browsers' native-messaging manifests, refreshed once at start-up; none touches no
  /// manifest. The program's is `NativeHosts::standard()`, which a test build keeps away
  /// from the trader's browsers.
  std::optional<NativeHosts> nativeHosts{};
  /// The clipboard and the desktop the clipboard watch looks at; none gives the desktop's own.
  std::shared_ptr<Clipboard> clipboard{};
  std::shared_ptr<ClipboardDesk> clipboardDesk{};
  /// Evaluates the written rules (`OwnRuleEvaluation::evaluate` when empty); tests replace
  /// it to hold an evaluation back.
  /// The environment the `claude` tool is looked for in and run with; this process's own
  /// when none.
  std::optional<ChildProcess::Environment> toolEnvironment{};
  /// Whether the advisors look for the tool and probe the local server; the render harness
  /// draws fixed states and turns both off.
  bool advisorLookups{true};
  /// Where the advisors' answers of real wallets are saved; the data folder's "feedback"
  /// when none.
  std::optional<std::filesystem::path> feedbackFolder{};
  std::function<OwnRules(const RuleFile& file, const std::vector<RoundTrip>& trips,
                         const std::map<std::string, Date>& seen, const Trust::SkippedLookup& ev,
                         const Calendar& calendar, Date now)>
      evaluateOwnRules{};
  /// Builds the shadow report (`ShadowReport::make` when empty) and finds one rule's drift
  /// (`DriftFinder::find` when empty); tests replace them to hold a run back.
  std::function<std::optional<ShadowReport>(
      const std::vector<AdoptedRule>& adopted, const std::vector<std::pair<std::string, RuleFile>>& books,
      const std::vector<RoundTrip>& trips, const std::optional<CapitalFlows>& capital,
      const std::map<MarketFamily, Regime>& regimes, const Calendar& calendar, Date now)>
      makeShadows{};
  std::function<std::optional<Drift>(const AdoptedRule& rule, const std::vector<RoundTrip>& trips,
                                     const Calendar& calendar, Date now)>
      findDrift{};

  /// The phone sync: the log's file (none keeps the log in memory), where the listener is
  /// announced (the desktop's when none) and the address it listens on (every one when none).
  /// The program's file is the data folder's "sync-log.json".
  std::optional<std::filesystem::path> syncLogFile{};
  ServiceAdvertiser* phoneAdvertiser{};
  std::optional<std::string> phoneHost{};

  /// The firewall model's files, key store and session; none gives a model that touches no
  /// key, chain, setting or file. The program's: the default files and the application's keys.
  std::optional<FirewallSetup> firewall{};

  /// The saved field study of real wallets; none finds no study. The program's is the data
  /// folder's "field-v1.json".
  std::optional<std::filesystem::path> fieldFile{};

  static AppSetup standard();
};

/// The application's central model: one per process, on the GUI thread. It keeps the
/// trader's settings and collections, owns the stores and services of the application side,
/// runs review runs through the review object and publishes each new review to the rest of
/// the application. Every `Observed` member notifies its subscribers when it changes; its
/// storage observer (saving to the settings store and the follow-ups) runs on every write.
class AppModel {
 public:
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

  /// The toast of one undoable change at the foot of the window: what changed and, when it
  /// moved, what the rules that are on keep before and after (USD).
  struct UndoToast {
    struct Keeps {
      double was{};
      double now{};
      bool operator==(const Keeps&) const = default;
    };
    UUID id{};
    std::string text{};
    std::optional<Keeps> keeps{};
    bool operator==(const UndoToast&) const = default;
  };
  /// Reverts one change; given the model when the trader undoes.
  using Undo = std::function<void(AppModel&)>;
  /// Rule id → its choice before a change (none: it had no choice).
  using ChoiceUndo = std::map<std::string, std::optional<bool>>;
  /// Adopted rule id → the entry before a change (none: not adopted) and its position then
  /// (the length of the list after when it was not adopted).
  struct AdoptedEntry {
    std::optional<AdoptedRule> rule{};
    std::size_t index{};
  };
  using AdoptedUndo = std::map<std::string, AdoptedEntry>;
  /// The adopted rule followed last, and how far the trader has come with it.
  struct Followed {
    AdoptedRule rule{};
    NextRule::Progress progress{};
  };
  /// The proposed rules whose grade or setting changed since the comparison's base.
  struct RuleChanges {
    Date since{};
    std::vector<RuleChange> changes{};
  };

  /// The seconds of the first, shallow read of a long history, and the shorter one taken
  /// while Solana is read through the public endpoint.
  static constexpr double firstLookSpan = 2'592'000;
  static constexpr double firstGlanceSpan = 604'800;

  explicit AppModel(AppSetup setup = AppSetup::standard());
  ~AppModel();
  AppModel(const AppModel&) = delete;
  AppModel& operator=(const AppModel&) = delete;

  // ---- State: settings, collections and the review ----------------------------------
  Observed<std::vector<Wallet>> wallets;
  Workspace workspace;
  Observed<std::optional<TradeFocus>> focus;
  Observed<bool> nativeIsPosition;
  Observed<bool> menuBar;
  /// Whether the desktop has a tray now (the shell follows it as it appears and goes);
  /// without one the standing panel opens from the main window, and no text promises the
  /// tray. Taken as there until the shell has looked.
  Observed<bool> hasTray{true};
  Observed<bool> notify;
  Observed<bool> notifyDenied;
  Observed<bool> askTags;
  Observed<bool> watchClipboard;
  Observed<bool> sessionHUD;
  std::shared_ptr<PriceTape> tape;
  /// The running loop that records the prices of `assets` into `tape`; none while no token
  /// is recorded.
  std::unique_ptr<TapeLoop> tapeLoop;
  /// Replaces the tape loop by one over `assets`; an empty list leaves none running.
  void recordTape(std::vector<AssetID> assets);
  Observed<std::shared_ptr<const Review>> review;
  Observed<std::shared_ptr<const RuleBook>> book;
  Observed<std::optional<ManualStop>> manualStop;
  Observed<std::vector<AdoptedRule>> adopted;
  Observed<std::map<std::string, bool>> ruleChoices;
  Observed<TripNotes> notes;
  Observed<std::vector<std::string>> tagSlots;
  Observed<std::map<std::string, std::string>> leftOut;
  Observed<std::optional<Vault>> vault;
  Observed<std::set<std::string>> notMine;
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
  Observed<Date> clock;
  Observed<std::vector<std::string>> postedAlerts;
  ProblemLog problems;
  /// What the window says above its content about the settings file until the trader closes
  /// it: the file could not be read (and where the old one was kept), or changes cannot be
  /// saved (until a write goes through again); or that the group folder is not used because
  /// other users can write in it.
  struct SettingsNotice {
    enum class Kind { unreadable, unsaved, sharedGroupFolder };
    Kind kind{};
    std::string text{};
    bool operator==(const SettingsNotice&) const = default;
  };
  Observed<std::optional<SettingsNotice>> settingsNotice;
  /// The notice shown after the settings store told `told` while `shown` was up; the store's
  /// problems are also recorded in the problem log (area "settings").
  static std::optional<SettingsNotice> settingsNoticeAfter(const Defaults::Notice& told,
                                                            const std::optional<SettingsNotice>& shown);
  /// The settings changes no write has saved, as the trader names them ("your wallets",
  /// "your trip notes", …, then "2 other settings"): what is lost if the program ends now.
  std::vector<std::string> unsavedSettings() const;
  /// Tries to write the held settings changes again; whether all of them are saved now.
  bool saveSettingsAgain();
  std::unique_ptr<SavedState> saved;
  Observed<Connections> connections;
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
  Observed<std::shared_ptr<ReviewActor>> reviewer;
  std::shared_ptr<ControlBook> controls;
  /// The last or running pull of control trades; none until the first pull after start-up
  /// and again after the Dune key changed.
  Observed<std::optional<ControlsPull>> controlsPull;
  /// The shadow books of the current review; none without a review or with too short a
  /// history. Kept until a newer run finishes.
  Observed<std::shared_ptr<const ShadowReport>> shadows;
  /// The drift of each followed rule that has one, by rule id.
  Observed<std::map<std::string, Drift>> drifts;
  Observed<std::shared_ptr<ReviewActor>> sampleReviewer;
  Observed<bool> cardOnPages;
  Observed<bool> askThesis;
  Observed<std::optional<double>> accountSize;
  Observed<std::string> rulesText;
  Observed<std::shared_ptr<const OwnRules>> ownRules;
  /// The results that follow a published review and are computed after it (the own rules'
  /// result, and the shadow report and the pass book as their services join): each such
  /// computation holds a ticket while it runs. The render harness waits while any is held.
  InFlight followUps;
  Observed<std::filesystem::path> rulesFolder;
  Observed<bool> editingRules;
  Observed<bool> sharingCard;

  // ---- The own rules file, its drafts and the rule books (AppModelOwnRules.cpp) -----
  /// The live rules file: "rules.txt" in the rules folder.
  std::filesystem::path rulesFile() const;
  /// The live file's text: the sample's rules while the sample trader is shown, else the
  /// file read as UTF-8; the empty text when it is missing or cannot be read. Never fails.
  std::string readRulesFile() const;
  /// Tests the current `rulesText` on the review's trips off the GUI thread and stores the
  /// result in `ownRules`; a newer call drops the result of an older one. Nothing without
  /// a review (`ownRules` keeps its value).
  void testOwnRules();
  /// Tests `text` as `testOwnRules` would, changing nothing, and hands the result to `done`
  /// on the GUI thread (none without a review). Overlapping calls each get their own.
  void testRules(const std::string& text, std::function<void(std::shared_ptr<const OwnRules>)> done);
  /// Writes the live file atomically (keeping the mode of the file it replaces), then
  /// re-reads it; nothing for the sample trader. Throws FileError; `rulesText` is unchanged
  /// then.
  void saveRules(const std::string& text);
  /// Makes `folder` the rules folder: copies the current "rules.txt" into it when it has
  /// none, remembers it, re-arms the watch and reads its file. Throws FileError; the folder
  /// stays as it was then.
  void setRulesFolder(const std::filesystem::path& folder);
  /// (Re)arms the watch of the rules folder and the live file.
  void watchRules();
  /// A watched path changed: reloads the file once things are quiet for `rulesQuiet`.
  void rulesChanged();
  static constexpr std::chrono::milliseconds rulesQuiet{300};
  /// How many watch sources are armed (the folder's and the file's; for tests).
  std::size_t rulesWatched() const;

  /// The draft of the live file: in memory for the sample trader, else in the settings.
  std::optional<RulesDraft> rulesDraft() const;
  void setRulesDraft(const std::optional<RulesDraft>& draft);
  std::optional<RulesDraft> bookDraft(const std::string& name) const;
  void setBookDraft(const std::optional<RulesDraft>& draft, const std::string& name);

  /// One rule book as handed to callers: its name (the file's, less ".txt") and its text.
  struct Book {
    std::string name{};
    std::string text{};
    bool operator==(const Book&) const = default;
  };
  /// At most this many books are used.
  static constexpr std::size_t maxBooks = 3;
  /// The books there are, at most three, in the file manager's name order ("Book 9" before
  /// "Book 10"); the sample's own while the sample trader is shown. Never fails: an
  /// unreadable folder gives none, an unreadable file is left out.
  std::vector<Book> books() const;
  /// Where the book of `name` lies: "books/<name>.txt" in the rules folder.
  std::filesystem::path bookURL(const std::string& name) const;
  /// Whether `name` may name a book file: not empty, no "/" or NUL, not "." or "..", not
  /// beginning with "." (which would hide the file or lead out of the books folder).
  static bool validBookName(std::string_view name);
  /// Writes a new book under `name` or its first free numbered variant ("Calm 2", "Calm
  /// 3", …) and returns the name used; the name alone for the sample trader. Throws
  /// FileError (a name that cannot name a file among them).
  std::string newBook(const std::string& name, const std::string& text);
  /// Overwrites (or creates) the book of exactly `name`; nothing for the sample trader.
  /// Throws FileError.
  void saveBook(const std::string& name, const std::string& text);
  /// Makes the book's valid rules the adopted rules in one undoable change ("Book %@ in
  /// use"): adopted rules with the same rule text stay as they were, the rest go, new ones
  /// are added in file order. Nothing for the sample trader.
  void useBook(const std::string& text, const std::string& name);
  Observed<bool> hotKeys;
  Observed<bool> comparePublic;
  Observed<bool> keepLooks;
  std::shared_ptr<LookBook> lookBook;
  /// The looks shown and counted; rebuilt whole by each refresh of the looks, empty until the
  /// first one.
  Observed<std::vector<Look>> lookList;
  /// The looks priced into picks and passes; none without a review or while looks are not
  /// kept (AppModelLooks.cpp).
  Observed<std::optional<PassBook>> passBook;
  Observed<bool> examine;
  Observed<std::set<std::string>> readyNoted;
  Observed<std::vector<TradePlan>> plans;
  /// Whether seals may go to the outside timestamp calendars; writing it (either way) starts
  /// a stamping run, which does nothing while it is off.
  Observed<bool> sealOutside;
  /// The model's copy of the seal book's list, in the book's order: read when the model is
  /// built, a new rule-book seal appended at once, and replaced by the book's list after a
  /// plan seal and after every stamping run that changed something.
  Observed<std::vector<Seal>> seals;
  /// The one writer of the seals file; shared with the stamping runs on the workers.
  std::shared_ptr<SealBook> sealBook;
  /// The trader's trading vaults, this computer's vault keys and the watch over bought
  /// positions; one for the life of the model.
  std::unique_ptr<FirewallModel> firewall;
  Observed<std::optional<std::filesystem::path>> journalFolder;
  Observed<bool> journalAuto;
  Observed<bool> blockSites;
  Observed<bool> gate;
  Observed<bool> logDays;
  Observed<std::map<std::string, DayLog>> dayLogs;
  Observed<std::optional<std::string>> stopShortcut;
  Observed<std::optional<std::string>> endShortcut;
  Observed<bool> showingYear;
  Observed<std::optional<Date>> weekReviewed;
  Observed<std::optional<Date>> weekClosed;
  /// The week whose weekly review sheet is open; never saved.
  Observed<std::optional<WeekSummary>> reviewingWeek;
  Observed<bool> addingWallet;
  Observed<std::optional<std::string>> walletToAdd;
  /// Trade files being imported off the GUI thread (`importFiles`); 0 when none.
  Observed<std::int64_t> importing;

  // ---- The weekly override budget and the checked tokens' deletion (AppModelBudget.cpp) --
  /// The most overrides a week may allow.
  static constexpr std::int64_t maxOverrideBudget = 10;
  /// Raised by one on every call of `setOverrideBudget`: the budget lives in the settings
  /// store, not in an observed value, so views read it again when this moves.
  Observed<std::int64_t> budgetTick;
  /// The budget in force at the model's clock and the raise still waiting, from the store.
  BudgetInForce budgetInForce() const;
  /// Asks for `wanted` overrides a week, clamped to 0 to 10: a lower (or equal) budget takes
  /// effect at once and drops a pending raise; a higher one waits for next Monday at the
  /// model's clock. Stores both, raises `budgetTick` and republishes the snapshot.
  void setOverrideBudget(std::int64_t wanted);
  /// Empties the look book off the GUI thread, removing its file, then lists the looks again;
  /// `done` runs on the GUI thread after that.
  void deleteLooks(std::function<void()> done = {});

  // ---- Trader state and pulses -------------------------------------------------------
  /// A measured trader state and when it was measured.
  struct StateNow {
    TraderState state{};
    Date at{};
    bool operator==(const StateNow&) const = default;
  };
  /// The latest measured state; none before the first measurement of this launch, and
  /// after measuring was switched off or the pulses were deleted.
  Observed<std::optional<StateNow>> stateNow;
  /// The minute loop over the pulse log, running while the examine setting is on for the
  /// trader's own wallets.
  std::unique_ptr<PulseWatch> pulseWatch;
  /// The watch over tokens copied in other applications, running while the copied-tokens
  /// setting is on for the trader's own wallets.
  std::unique_ptr<ClipboardWatch> clipboardWatch;
  /// Starts the clipboard watch over the trader's wallets and the default token network while
  /// the setting is on and the wallets are not the sample; otherwise stops it.
  void setUpClipboard();
  /// The readings the rules see now: the review's readings merged with the state's (the
  /// state's win), or the state's alone.
  std::optional<FactReadings> liveReadings() const;
  /// Measures the state from the pulse log and the review's trades at the wall-clock time,
  /// stores and writes it and posts the drift alerts; nothing while examine is off, for the
  /// sample trader or without a review. `done` runs on the GUI thread when it has ended.
  void measureState(std::function<void()> done = {});
  /// Stores a state measured at `now` (none: no state), writes "state.json" in the group
  /// folder and, with notifications on, posts the drift alerts of the adopted rules against
  /// the drift measured before.
  void measured(std::optional<TraderState> state, Date now);
  /// The log of the last 90 days, handed to `done` on the GUI thread: the book's pulses
  /// (read off the GUI thread) and the saved body days' pulses, the day logs' sleep hours.
  void pulseLog(std::function<void(Seismograph::Log)> done);
  /// Deletes every pulse of the book, then clears the state and removes "state.json".
  void deletePulses(std::function<void()> done = {});
  /// The drift alerts of the adopted drift caps that `state` crossed upward: rule by rule,
  /// one for each cap whose threshold the drift now exceeds and the drift before (0 when
  /// none was measured) did not.
  static std::vector<Alert> driftAlerts(const std::vector<AdoptedRule>& rules, std::optional<double> previous,
                                        const TraderState& state, Date now);

  // ---- Day logs, stop days, Shortcuts and the standing ------------------------------
  /// Records today's (wall clock) sleep and mood; an absent value keeps the one logged.
  /// Nothing for the sample trader.
  void logToday(std::optional<double> sleep, std::optional<std::int64_t> mood);
  /// The log of the day of `on`; none when there is none.
  std::optional<DayLog> dayLog(Date on) const;
  /// Whether the morning row asks for today's log (the model's clock).
  bool asksForToday() const;
  /// The start of the day of every stop start.
  std::set<Date> stopDays() const;
  /// The insight the day logs give over the review's trades; empty without one or for the
  /// sample trader.
  std::vector<Insight> extraNotes() const;
  /// The summary of the followed rules at `at`, trips with a note taken as dealt with; none
  /// before the first review, and none when no rule can answer (a wallet unread, nothing
  /// adopted) and no manual stop holds.
  std::optional<StandingSummary> standing(Date at) const;
  /// Runs the trader's Shortcut `name` off the GUI thread and logs the bump event of `kind`
  /// at `at` back on it. A name that could reach outside the Shortcuts (see
  /// `shortcutNameAllowed`) runs nothing: its event is logged as failed and the problem
  /// recorded. Nothing for the sample trader or an empty name (no Shortcut set).
  void runShortcut(const std::string& name, BumpEvent::Kind kind, Date at);
  /// A Shortcut name is a plain name: not empty, no "/", no control character (NUL
  /// included), no "..", not starting with ".".
  static bool shortcutNameAllowed(std::string_view name);
  // ---- The stop for today (AppModelStop.cpp) ----------------------------------------------
  /// Stops trading until the next start of day; nothing for the sample trader.
  void stopForToday();
  /// Ends the trader's stop early (it stays on record for the day); nothing without a stop.
  void endStop();
  /// The trader's own stop holds at the model's clock; false for the sample trader.
  bool stopHolds() const;
  /// A Focus of the desktop began (`on`) or ended at `at`. A start on today's date sets the
  /// stop for today, unless the trader's own stop holds already, and remembers the stop as the
  /// Focus's; an end, on any day, ends the stop only while the Focus's own stop still holds.
  /// Applied also while the sample trader is shown: the stop is the trader's own.
  void focusStop(bool on, Date at);

  // ---- The inbox and notification commands (AppModelInbox.cpp) ---------------------------
  /// Drains the group folder's inbox and applies its events, oldest first.
  void readInbox();
  /// Applies one command of a notification response or an inbox event.
  void run(const NotificationCommand& command);
  /// Brings the main window forward, opening it again when it was closed; set by the shell.
  std::function<void()> showMainWindow{};
  /// Opens the floating check card of the token a pasted text names, as a check link does;
  /// set by the shell, so every door of the window reaches the one check.
  std::function<void(const std::string& text)> checkText{};
  /// Whether the day's standing is offered (the tray item, or the window's control where
  /// the desktop has no tray): the setting is on, a rule is followed or the trader's own
  /// stop holds, and the wallets are not the sample's.
  bool standingOffered() const;
  /// Opens the standing panel beside `near` (global coordinates), or closes it when it is
  /// open: what the tray item's click does. Set by the shell.
  std::function<void(QPoint near)> toggleStanding{};
  /// The floating panel of a finished session's card, kept for the life of the model.
  std::unique_ptr<FloatingPanel> autopsyPanel = std::make_unique<FloatingPanel>();
  /// Builds the card of a finished session with its close action; set by the shell, which
  /// can build views. Without it the session's end is only posted.
  std::function<std::unique_ptr<QWidget>(const Autopsy& autopsy, std::function<void()> close)> autopsyCard{};
  /// A check for new trades is under way.
  Observed<bool> looking;
  /// The running refresh loop; none while it is not wanted.
  Observed<std::shared_ptr<RefreshLoop>> refreshLoop;

  // ---- The execution card, its hot keys, the token checks and the session panel
  //      (AppModelCard.cpp) ---------------------------------------------------------------
  /// The open execution card; none while no card is shown. The model is its only writer.
  Observed<std::optional<CardState>> card;
  std::unique_ptr<FloatingPanel> cardPanel = std::make_unique<FloatingPanel>();
  /// The card's own closing time on the continuous clock; none while no close is pending.
  std::optional<Date> cardClosesAt() const { return cardClosesAt_; }
  /// Builds the live card over this model; set by the shell. Without it the card is kept in
  /// `card` but no panel is shown.
  std::function<std::unique_ptr<QWidget>()> liveCard{};
  /// How long the card stays when it opens, unless the plan form is opened: held or not.
  static constexpr double cardStaysHeld = 120;
  static constexpr double cardStays = 20;
  /// Opens (or replaces) the card for a token and fills it as the check and the reads answer;
  /// `done` runs on the GUI thread when the last stage ended or the call stopped early.
  void showCard(const AssetID& asset, const std::optional<Origin>& origin, bool held,
                std::function<void()> done = {});
  /// Closes the card at once: its timer, its panel, its value and its hot keys.
  void closeCard();
  /// Tells the trader of a vault's automatic exit: the sale about to happen (and the card of
  /// its token), or its end (and the open card of that token, which then closes in 20 s).
  void unwound(const UnwindWatch::Event& event);
  /// The catalogue network of the vault that holds an armed position; none when this
  /// computer knows no such vault.
  std::optional<Network> vaultNetwork(const ArmedPosition& position) const;
  /// The seconds a vault sale waits for the trader's veto, as its notice says.
  static constexpr long long unwindVetoSeconds = 15;
  /// Drops the card's pending close (the trader opened the plan form).
  void cancelCardClosing();
  /// The pending close is due when the continuous clock has reached it (the timer's wake-up).
  void cardClosingDue();
  /// Stamps the open card with a kind of trade, keeping the figures of its current plan.
  void stamp(ThesisClass thesis);
  /// The anchor suggested for a kind, from the trader's stamped history.
  ThesisAnchor suggestAnchor(ThesisClass thesis) const;
  /// Makes `plan` the open card's plan; a plan naming no kind keeps the card's earlier one.
  void keepCardPlan(const TradePlan& plan);
  /// The plans thesis work reads: the sample's made-up stamps for the sample trader.
  std::vector<TradePlan> stampPlans() const;
  /// The pre-trade check of a token against the followed rules, handed to `done` on the GUI
  /// thread; none when nothing is to be checked (no rule and no stop, or no review).
  void checkToken(const AssetID& asset, const std::optional<Origin>& origin,
                  std::function<void(std::optional<PreTradeCheck>)> done);
  /// Where a checked token came from: the origin of its looks of the last 7 days while looks
  /// are kept (the trader's own trail beats what the caller guessed), else `given`.
  static std::optional<Origin> factsOrigin(const AssetID& asset, const std::optional<Origin>& given, bool keptLooks,
                                           const std::vector<Look>& looks, Date now);
  /// Records that the trader looked at a token: a look pulse, and a look with what the rules
  /// said when looks are kept. `done` runs on the GUI thread once recorded.
  void noteLook(const AssetID& asset, Look::Source source, const std::optional<Origin>& origin,
                std::function<void()> done = {});
  /// A token link found on the clipboard: resolved, recorded as a look and shown on the card.
  /// A resolution that answers after newer clipboard input is dropped.
  void examineCopied(const TokenLink& link, const std::optional<Origin>& origin);
  /// A global hot key: 0 closes the card, 1 to 4 stamp the kind of that key.
  void hotKeyPressed(int id);
  /// The floating panel of the session heads-up strip, kept for the life of the model.
  std::unique_ptr<FloatingPanel> sessionPanel = std::make_unique<FloatingPanel>();
  /// Builds the session strip; set by the shell.
  std::function<std::unique_ptr<QWidget>(const SessionStatus& status, std::optional<double> drift,
                                         std::optional<Regime> regime)>
      sessionView{};
  /// Shows the session strip while its setting is on, the trader is real, a review exists and
  /// a session rule has a running session; closes it otherwise.
  void showSession();

 private:
  /// A step the commands reach in a service that is not part of the application yet; it does
  /// nothing until its service exists: the weekly review opened on the week's note.
  /// The stop for today, whoever asks (the sample trader shown or not).
  void setStopForToday();
  /// Opens the weekly review sheet on the week's note; nothing without a note.
  void openWeekReview();

 public:

  /// Hands a batch of alerts to the trader: the reload Shortcut at a reload alert, then,
  /// with notifications on, the alerts not posted yet (trade alerts beyond the digest
  /// limit folded into one) and their ids remembered. Nothing for the sample trader.
  void announce(const std::vector<Alert>& batch);

  // ---- Week closing and the film room (AppModelWeek.cpp) --------------------------------
  /// Sets both weekly marks in one undoable step ("Week closed"); its undo sets the old pair
  /// back the same way, so that undo's own step is the redo.
  void closeWeek(std::optional<Date> reviewed, std::optional<Date> closed);
  /// The weekly review on offer: the stretch of weeks since the last reviewed one, with the
  /// stretch before it to compare; none without a review, for the sample trader, for a
  /// stretch without trades, and once its last week was reviewed (nine days on) or closed.
  std::optional<WeekSummary> weekNote() const;
  /// Opens the film room on a day key ("yyyy-MM-dd"); set by the shell, which owns windows.
  std::function<void(const std::string& dayKey)> playDay{};

  // Wallets, hidden tokens, imports, connections and looks
  /// The folder of the trader's imported exchange files; none when no records folder is
  /// known (the import store then keeps its own private folder).
  static std::optional<std::filesystem::path> importsFolder();
  /// Imports one exchange trade-history file as the exchange's pseudo-wallet and says what
  /// came of it in one or two sentences for the trader. Reads the file once, here: the GUI
  /// thread uses `importFiles`.
  std::string importTrades(const std::filesystem::path& file);
  /// Imports the files one after another on a worker thread, each read once; then, on the
  /// GUI thread, adds their accounts (which starts the read of the review, whose progress
  /// the reading screen shows) and hands `done` what each file gave, the files' sentences
  /// apart by one empty line. `importing` counts the calls under way.
  void importFiles(std::vector<std::filesystem::path> files, std::function<void(const std::string&)> done);
  /// Watches a wallet: merges it into the entry of the same address (networks joined in
  /// catalogue order, a non-empty label taken) or appends it; leaves the sample first; saves
  /// the list and reads again. Forgets the undo history.
  void add(const Wallet& wallet);
  /// Puts the trader's saved state back in place of the sample trader's; the callers have
  /// emptied the wallet list already.
  void leaveSample();
  /// Shows the sample trader in place of the watched wallets, saved as the wallet list, and
  /// reads it; one undoable step ("Use the Sample Trader") whose undo puts the wallet list
  /// back exactly as it was, saved, with the trader's own state.
  void useSample();
  /// Stops watching a wallet (an import's files are deleted, without undo).
  void remove(const Wallet& wallet);
  /// Leaves a token out of the review, undoably; `showAgain` takes a saved key back in.
  void removeToken(const AssetID& token, const std::string& symbol);
  void showAgain(const std::string& savedKey);
  /// Saves new connection values and rebuilds what depends on the changed ones: the reader
  /// and a visible review when the explorer key or the Solana node changed. The keyring is
  /// written off the GUI thread, only for the fields that changed; a field it did not save
  /// keeps its stored value in `connections` and is recorded as a problem. `done` then runs
  /// on the GUI thread with the accounts that were not saved (empty when all were).
  void apply(const Connections& next, std::function<void(const Connections::Unsaved&)> done = {});
  /// The phone's looks, as the stored look mirror holds them: merged into the look book, then
  /// the looks refreshed, while the trader keeps looks and the mirror holds any.
  void mergeMirroredLooks();
  /// The look for one given-up buy attempt, or none when one of `looks` already covers it
  /// (the same id, or a look of the same token at most 30 minutes before its start).
  static std::optional<Look> gaveUpLook(const Attempt& attempt, const std::vector<Look>& looks);
  /// The looks for the review's given-up buy attempts, in their order, that neither `looks`
  /// nor an earlier attempt of the list already covers; none without an attempt report.
  static std::vector<Look> gaveUpLooks(const Review& review, const std::vector<Look>& looks);
  /// The price samples stored for a look's key; empty when there are none.
  static std::vector<PricePath::Sample> samplesFor(
      const std::string& key, const std::map<std::string, std::vector<PricePath::Sample>>& samples);

  // ---- Looked-at tokens' prices, the price tape and the look watch (AppModelLooks.cpp) ----
  /// Ids of looks whose prices the review object found none of; asked for no more while the
  /// process runs.
  std::set<std::string> lookMisses;
  /// Restarts the price tape loop over the fresh open positions (opened within 7 days, no
  /// coin, no stablecoin) and, while looks are kept, the looks still inside their window;
  /// none for the sample trader or when the list is empty.
  void updateTape();
  /// The looks of the trader at the overview; in memory only.
  LookWatch looks;
  /// Set by the overview page while it is on screen.
  Observed<bool> overviewShown;
  /// Tells the look watch whether the overview is in front now (shown, the application
  /// active and the machine not going to sleep). Nothing for the sample trader.
  void lookFront(bool asleep);
  /// The trader is back (activated, woken): after a long absence the marks seen last become
  /// the base of what changed; then the overview's state is told again.
  void lookBack();

  // ---- The allowance vault and its rule (AppModelVault.cpp) --------------------------------
  // Each stamps the change at the wall clock, not the model's `clock`, and does nothing while
  // the sample trader is shown.
  /// Sets, replaces or (with none) removes the vault. The old vault's settled limit is
  /// remembered under its address and given back to a vault set again at that address; a
  /// removed vault takes the allowance rule with it.
  void setVault(std::optional<Vault> value);
  /// Asks for a daily limit on the current vault: a cut moves the rule at once, a raise waits.
  void setAllowance(double usd);
  /// Applies a raise whose wait is over and moves the rule to it; writes nothing otherwise.
  void settleVault();
  /// The daily limit the adopted rules and the current review's trips suggest; none when the
  /// core finds none.
  std::optional<AllowanceVault::Plan> allowancePlan() const;
  /// The money the vault sent to the trading wallet by day, against its limit once any due
  /// raise is applied; none without a vault, a review or the review's capital report.
  std::optional<AllowanceVault::TopUps> topUps() const;

 private:
  /// Makes the one adopted allowance rule carry `perDay`, with its toast and undo step;
  /// nothing when it carries it already.
  void followAllowance(double perDay);

 public:
  // ---- The journal export (AppModelJournal.cpp) --------------------------------------------
  /// Writes the journal's day pages (all days, or today and the 14 before it) off the GUI
  /// thread, after the export started before it has ended, from copies of the review's trips,
  /// the notes, the adopted rules and the stop and bump logs taken now. `done` gets the
  /// outcome on the GUI thread, which is also kept in `journalResult`. False, with nothing
  /// started, when no folder is set, there is no review or the sample trader is shown.
  bool exportJournal(bool all, std::function<void(const JournalExport::Outcome&)> done = {});
  /// How the last export ended; none before the first.
  Observed<std::optional<JournalExport::Outcome>> journalResult;
  /// Makes `folder` the journal folder and stores it (as its absolute path) for the next
  /// start; a folder whose path cannot be made absolute serves this run only.
  void chooseJournalFolder(const std::filesystem::path& folder);

 private:
  /// The last export started: the next one waits for it before it reads a page.
  std::shared_future<void> journalTask_{};

 public:
  // ---- The paired phone (AppModelSync.cpp) ------------------------------------------------
  /// Serves the phone paired earlier: made at start-up off the GUI thread (none until then),
  /// listening unless the sample is shown.
  std::shared_ptr<PhonePairing> pairing;
  /// The paired phone's changes of what this computer reads, signs or runs, waiting for the
  /// trader's answer (`PhonePairing::held`); the window asks about the first.
  Observed<std::vector<SyncItem>> phoneAsks;
  /// What the window says of a held change: what the phone asks this computer to do
  /// instead of what it does now. A node's address shows only its scheme and host, since
  /// the rest may carry a key.
  std::string phoneAskText(const SyncItem& item) const;
  /// The trader's answer to the held change of `key` (PhonePairing::answer).
  void answerPhone(const std::string& key, bool accept);

 private:
  /// Applies an accepted change the merged log does not write: the Shortcuts, the local
  /// model server.
  void takeAccepted(const SyncItem& item);
  Subscription phoneAsksWatch_{};
  /// The values offered to the phone: the synced settings and the explorer key and Solana
  /// node as typed.
  SyncState::Values syncValues() const;
  /// Takes the merged log back into the settings and the model: the records, the vault (not
  /// for the sample trader), the left-out tokens and the wallets (each with a review when it
  /// changed), the two connection values, the mirrored looks. Forgets the undo history.
  void takeSynced();
  /// Makes the controller, installs its hooks and listens unless the sample is shown.
  void startPairing();
  std::shared_ptr<Task<std::shared_ptr<PhonePairing>>> pairingTask_{};

 public:

 private:
  void restoreToken(const AssetID& token, const std::string& symbol);
  void restore(const Wallet& wallet, std::size_t at);
  /// Pulls the missing control trades from Dune when the review lacks some, a key and the
  /// query exist, no pull runs and none failed within the hour; a pull that added any runs
  /// a quiet review.
  void pullControls();
  /// Lists the looks again and prices them into `passBook`, from the recorded tape or the
  /// prices stored with each look (the sample's made-up ones for the sample trader).
  void refreshLooks();
  /// Starts the pulse watch while examine is on for the trader's own wallets; otherwise
  /// stops it, clears the state and removes "state.json".
  void watchPulses();
  /// The pulses of the 90 days before `now` in the book followed by `extra`.
  static std::vector<Pulse> loggedPulses(PulseBook& book, Date now, std::vector<Pulse> extra);
  /// The saved body days' pulses, and the day logs' sleep hours by day key.
  std::vector<Pulse> bodyPulses() const;
  std::map<std::string, double> nights() const;
  /// Appends one event to the saved bump log.
  void logBump(const BumpEvent& event);

 public:
  Observed<bool> startHereClosed;
  Observed<bool> openedCostliest;
  Observed<bool> changedARule;
  Observed<std::optional<ReadGrowth>> growth;
  Observed<std::optional<ReadBase>> readBase;
  Observed<bool> notifyRead;
  Observed<bool> notifyRefused;
  /// The follow-up of every adopted rule since its adoption; none without a review.
  Observed<std::optional<Adoption::All>> checkIns;
  /// The undo history of the main window; none while no window exists.
  std::weak_ptr<UndoManager> undoManager;
  /// The reverting actions not run yet, by key.
  std::map<UUID, Undo> undos;
  Observed<std::optional<UndoToast>> toast;
  /// Ids of rule changes the rules page has shown the trader in this visit.
  Observed<std::set<std::string>> seenChanges;
  /// The first words of the next problem report, set by the read help.
  Observed<std::optional<std::string>> reportWhat;

  // ---- Derived values ---------------------------------------------------------------
  /// The ledger policy of every review run: the native-coin choice and the left-out tokens
  /// whose keys name a known network.
  LedgerPolicy policy() const;
  /// The ids of the rules that are on; empty without a rule book.
  RuleBook::RuleIDs rulesOn() const;
  /// The trading wallets' value from the review's capital flows, when they have no gaps and
  /// it is at least 1 USD.
  std::optional<double> walletSize() const;
  /// The summary of the current year in the current calendar; none with the sample trader
  /// shown, without a review or a rule book, or with too few counted trades.
  std::optional<YearInReview> thisYear() const;
  /// The start times of the trader's stops, from the saved stop log.
  std::vector<Date> stopStarts() const;
  /// The market family of the newest trade and the review's regime for it; none without a
  /// trade, for Hyperliquid and the import venues, or when the review holds no regime there.
  std::optional<std::pair<MarketFamily, Regime>> regimeNow() const;
  /// The deposits held back by a reload rule: none for a rule without reload settings, the
  /// empty list without capital flows.
  std::optional<std::vector<Tranche>> reloadDeposits(const AdoptedRule& rule) const;
  /// A followed rule's 30-day value in the regime of its market (the regime now for a rule
  /// on every network, Hyperliquid or a venue); none without a shadow report, when the rule
  /// is not in it or when that window holds no trade.
  std::optional<std::pair<Regime, ShadowReport::RuleValue::Window>> regimeValue(const AdoptedRule& rule) const;

  // ---- Operations -------------------------------------------------------------------
  /// Switches the model to the made-up sample trader (the wallets are already the sample's).
  void showSample();
  /// A notification the trader opened: the overview for read and digest notices, else the
  /// trades behind the alert.
  void focusAlert(const std::string& id, const std::string& title);
  /// Marks the caches folder and the re-creatable files of the records folder as left out of
  /// backups. Runs off the GUI thread; every failure is skipped.
  static void excludeDerivedStorageFromBackup();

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

  // ---- Rule states, trials and following --------------------------------------------
  /// A rule's state: off without a book.
  RuleState state(const RuleBook::Rule& rule) const;
  /// Puts a proposed rule in a state (Off, Test or Follow); nothing without a book.
  void set(const RuleBook::Rule& rule, RuleState to);
  /// Moves every rule in Test to Follow.
  void followAllTrying();
  /// Forgets the choices of the book's rules; followed rules stay followed.
  void resetRules();
  /// Stops following the adopted rule of an id.
  void drop(const std::string& id);
  /// Starts (or restarts) a random-day test of an adopted rule, or stops it.
  void startTest(const std::string& id, int weeks);
  void stopTest(const std::string& id);
  /// The random-day test's result so far; none without a review or a test.
  std::optional<ExperimentResult> testResult(const AdoptedRule& rule) const;
  /// Whether some rule of the book has a choice; false without a book.
  bool hasRuleChoices() const;
  /// The book's rules in Test, in book order.
  std::vector<RuleBook::Rule> tryingRules() const;
  /// Follows a rule at a chosen value, or at its blend's value (the value equivalent
  /// wallets use); nothing without a book (or a blend).
  void follow(const RuleBook::Rule& rule, const RuleSpec& at);
  void followBlended(const RuleBook::Rule& rule);
  /// Moves a followed rule to the value its trading drifted to.
  void followDrift(const Drift& drift);
  /// What putting the rule in a state would do to what the rules keep; none when nothing
  /// would change or nothing can be said.
  std::optional<std::string> preview(const RuleBook::Rule& rule, RuleState to) const;
  /// How often the rule acted on the trader's closed trades; none without a book.
  std::optional<Frequency> frequency(const RuleBook::Rule& rule) const;
  /// How yesterday's judged trades kept the followed rules; none without check-ins.
  std::optional<DayMark> yesterday() const;
  /// Per day of close, whether its judged trades kept every followed rule.
  std::map<Date, bool> keptDays() const;

  // ---- Next rule, ready rule and outlook ---------------------------------------------
  /// The next 100 trades as traded and with the rules that are on; none without a review
  /// or a book. Kept while the review, the rules that are on and the size stay the same.
  std::optional<Outlook> outlook() const;
  /// The adopted rule followed last with its progress; none when nothing is adopted.
  std::optional<Followed> lastFollowed() const;
  /// `lastFollowed` once it is ready and not yet announced; none for the sample.
  std::optional<Followed> readyRule() const;
  /// The rule to start with next, or the progress of the current one; none without a book.
  std::optional<NextRule> nextRule() const;

  // ---- Since the last review ---------------------------------------------------------
  std::optional<SinceLast> sinceLast() const;
  /// True while the comparisons measure against the first report of a longer read.
  bool comparesWithFirstLook() const;
  std::optional<RuleChanges> ruleChanges() const;
  std::optional<FigureMove> figureMove() const;

  // ---- Notes, tags and the number keys -----------------------------------------------
  /// The trip's note; the empty note when it has none.
  TripNote note(const std::string& tripID) const;
  /// Stores a note (an empty one removes the trip's entry).
  void setNote(const TripNote& note, const std::string& tripID);
  /// Stores a note as one undoable change named `text`.
  void changeNote(const TripNote& note, const std::string& tripID, const std::string& text);
  /// Stores several notes as one undoable change named `text`.
  void changeNotes(const TripNotes& changes, const std::string& text);
  /// Number key `key` (1 to 9) tags or untags the selected rows among `rows` (the visible
  /// rows, in order), or the cursor row; true when something changed.
  bool tagKey(int key, const std::vector<std::string>& rows);
  /// Binds a tag to a number key.
  void moveTag(const std::string& tag, int key);
  /// Per number key, its tag when some note uses it, in the spelling the notes use.
  std::vector<std::optional<std::string>> keyedTags() const;
  /// The tags of the first three keys, free keys skipped.
  std::vector<std::string> topTags() const;
  /// The open positions' calls of the followed rules: the model's own list, valid until the
  /// next call (copy what must outlive a change of the review, minute or adopted rules).
  const std::vector<PositionCall>& positionCalls() const;
  /// The calls that wait for the trader's decision and carry no note text yet.
  std::vector<PositionCall> undecided() const;
  static std::vector<PositionCall> undecided(const std::vector<PositionCall>& calls, const TripNotes& notes);

  // ---- Attention items and notifications ---------------------------------------------
  /// Wallets that look like the trader's, less the ones they said are not.
  std::vector<WalletSuggestion> suggestions() const;
  void setNotMine(const std::string& address, bool notMine);
  void setStartHere(bool closed);
  void closeGrowth();
  void noteReady(const std::string& ruleID);
  /// Asks the desktop for leave to notify when the read is done: sets `notifyRead` when it
  /// is given, `notifyRefused` otherwise. `done` runs on the GUI thread afterwards.
  void askToNotifyRead(std::function<void()> done = {});

  // ---- Undo --------------------------------------------------------------------------
  /// Forgets every undo step of the model and the toast.
  void clearUndo();
  /// Takes what the settings store tells, from any thread: recorded in the problem log at
  /// once, shown in the window from the GUI thread.
  void settingsTold(const Defaults::Notice& told);

  /// The wallets with every address in its family's normal form (EVM addresses in lower
  /// case): the form in which the model matches and keys wallets.
  static std::vector<Wallet> normalised(std::vector<Wallet> list);
  /// Two wallet lists are the same list once their addresses are normalised.
  static bool sameWallets(const std::vector<Wallet>& a, const std::vector<Wallet>& b);

  /// The model's system log channel (category "review").
  const AppLog::Logger& log() const { return log_; }
  const AppSetup& setup() const { return setup_; }

  // The snapshot the satellites read
  /// The EVM network assumed for a bare token address: of the wallets' token networks, the
  /// one with the most trips of the review.
  Network defaultTokenNetwork() const;
  /// The buy size from which a thesis is asked: the lower quartile of the review's scored
  /// trips' invested amounts (the one at position count ÷ 4, counting from 0, in ascending
  /// order); none without a review or with fewer than 4 scored trips.
  std::optional<double> thesisFloor() const;
  // Seals and trade plans
  /// Keeps a trade plan and seals it: nothing for the sample trader or an empty plan;
  /// otherwise the plan is appended to `plans` (saved) and sealed at the model's clock with
  /// a fresh salt; the seal goes to the seal book off the GUI thread, then `seals` takes the
  /// book's list and a stamping run starts. A plan that cannot be sealed stays kept.
  void keepPlan(const TradePlan& plan);
  /// How trades under sealed plans fared against the rest; none for the sample trader,
  /// without plans, or when no scored trip carries a sealed plan.
  std::optional<SealReport> sealReport(const Review& review) const;
  /// The plan attached to a trip of the review (the plans and trips of its token only); none
  /// without plans, without a review, or when no plan belongs to it.
  std::optional<TradePlan> plan(const RoundTrip& trip) const;
  /// Stamps and upgrades the seals at the calendars: first fills `seals` from the book when
  /// it is empty; then, while `sealOutside` is on and no run is going, runs the book's
  /// stamping off the GUI thread at the model's clock and takes the book's list when it
  /// changed something. A request while a run goes does nothing; the running one covers it.
  void stampSeals();
  /// A stamping run is under way.
  bool stamping() const { return stamping_; }
  /// The lens slices of a review and its rule book, with the seal report of `sealReport`.
  /// Kept while the review (its time and trip count), the book's rule count, the notes and
  /// `slicesExtras` stay the same; the reference holds until a call with other inputs.
  const Slices& slices(const Review& review, const RuleBook& book) const;
  /// What else the slices are built from: the seal count, ".", the plan count, ".", then each
  /// adopted rule's id followed by its setting text, joined by ",".
  std::string slicesExtras() const;
  /// The field study of a review's trade types: its results and whether a study exists for
  /// these wallets (the sample's own made-up one for the sample); empty and not pulled
  /// without trade types or without a study.
  Slices::FieldResults field(const Review& review) const;

  /// The writer of the snapshot, which remembers what it wrote last.
  const SnapshotWriter& snapshots() const { return snapshots_; }

  // Problem report
  /// The diagnostic report of a problem: version and system, the main settings as on or
  /// off, a few counts and the problem log's entries (oldest first); no crash reports, which
  /// the report window adds. Never fails.
  ProblemReport problemReport() const;
  /// The report's settings and counts alone, from the model's values.
  std::vector<ProblemReport::Setting> reportSettings() const;
  std::vector<ProblemReport::Count> reportCounts() const;
  /// "version (build)", leaving out a value that is not known (empty when neither is).
  static std::string reportVersion(std::string_view version, std::string_view build);
  /// The operating system, its release, the machine's model name and the architecture; a
  /// release or name that is not known is left out.
  static std::string reportSystem(std::string_view release, std::string_view machine);

  // ---- The trading vault: its sync, the unwind alerts and veto, and the buy through it
  //      (AppModelFirewall.cpp, AppModelVault.cpp) ---------------------------------------
  /// Brings the vaults' limits in line with the followed rules, the trips and the stop (at
  /// most once a minute unless forced; never on partial trips unless a stop holds), then
  /// brings the unwind watch up to date; `done` runs on the GUI thread when both are done or
  /// the call ended early.
  void syncFirewall(bool force = false, std::function<void()> done = {});
  /// Posts the unwind alerts of the open positions the vault does not hold and keeps their
  /// first readings under "unwindFirsts"; nothing while notifications are off or for the
  /// sample trader.
  void alertLines(const Review& current);
  /// The trader holds the position whose vault sale counts down: the firewall model keeps it
  /// and a plan records why. Nothing without a running, unvetoed countdown or under the Hard
  /// Lock.
  void vetoUnwind(const UUID& id);
  /// The seal of a trade plan; none when it was never sealed.
  std::optional<Seal> seal(const TradePlan& plan) const;
  /// Puts the vault buy on offer on the open card of `asset`: the vault's per-buy limit or
  /// the size the followed rules allow, the smaller, in whole cents.
  void offerVaultBuy(const AssetID& asset, std::optional<double> price, std::function<void()> done = {});
  /// The card's vault buy: the line says it is under way, then the outcome.
  void buyWithVault();
  /// What a tap on the card's vault buy fixes.
  struct VaultTap {
    AssetID asset{};
    std::string symbol{};
    std::optional<Origin> origin{};
    double amount{};
    std::array<std::uint8_t, 32> commit{};
    std::vector<UnwindGuard> guards{};
    bool stampRequired{};
    std::optional<TradePlan> stamp{};
    std::vector<RoundTrip> trips{};
    std::optional<ManualStop> manual{};
  };
  /// The tap on the open card; none without a card, an offer, a vault for its network or a
  /// review.
  std::optional<VaultTap> vaultTap() const;
  /// The last check of a tapped buy against the rule book live in the vault.
  FirewallModel::Judge vaultJudge(const VaultTap& tap);
  /// An amount cut down to whole cents.
  static double wholeCents(double amount);
  /// The attestation's plan commitment: the seal's digest when it is exactly 32 bytes of
  /// hexadecimal, otherwise 32 zero bytes.
  static std::array<std::uint8_t, 32> planCommitment(const std::optional<Seal>& sealed);

 private:
  /// What a pass that replaces a first look keeps of the earlier review, to tell what the
  /// longer read changed.
  struct Snapshot {
    std::shared_ptr<const Review> review;
    std::shared_ptr<const RuleBook> book;
    RuleBook::RuleIDs on;
  };
  void wireObservers();
  void readSettings();
  void buildReviewer();
  /// Publishes the current review, which replaced `replaced`.
  void publish(const std::shared_ptr<const Review>& replaced);
  /// Hands the change of the standing since the replaced review to the standing watch and
  /// announces its alerts.
  void watchStanding(const std::shared_ptr<const Review>& replaced);
  /// Hands the standing at the new clock time to the standing watch and announces its
  /// alerts.
  void clockMoved();
  /// The proposed rule book of the current review with the own rules' findings; none
  /// without a review.
  void rebuildBook();
  /// The reference population reviews compare with: the file while `comparePublic` is on.
  std::optional<std::filesystem::path> population() const;

  // Public comparison and the reference population
  /// After every assignment of `comparePublic`: hands the chosen file (none while off) to
  /// the trader's review object, then to the sample trader's, and runs a new review so the
  /// comparison shows or goes at once.
  void comparePublicSet();

 public:
  /// "Population.qpop" in a resource folder, when that folder holds it as a file.
  static std::optional<std::filesystem::path> populationResource(const std::optional<std::filesystem::path>& bundle);
  /// The population shipped in the application's resource folder, worked out on first use
  /// and kept for the life of the process; none when the resources hold none.
  static const std::optional<std::filesystem::path>& bundledPopulation();

 private:
  void recordProblem(std::string_view area, const std::optional<std::string>& now, const std::optional<std::string>& was);
  /// Runs `work` later on the GUI thread, unless the model is gone by then.
  void later(std::function<void()> work);
  /// The stored connection values, read off the GUI thread and waited for at most
  /// `AppSetup::keyringWait`; when they come later they are taken in then.
  Connections loadConnections();
  /// Makes `next` the connection values and rebuilds what depends on the changed ones.
  void adopt(const Connections& next);
  /// Counts the saves of connection values, so that keyring items that come late never
  /// replace values the trader saved meanwhile.
  std::uint64_t connectionSaves_ = 0;
  /// `work` made to do nothing once the model is gone (for work that comes back later).
  template <typename Work>
  auto whileAlive(Work work) const {
    return [alive = std::weak_ptr<bool>(alive_), work = std::move(work)](auto&&... args) {
      const auto living = alive.lock();
      if (living && *living) work(std::forward<decltype(args)>(args)...);
    };
  }
  bool showsSample() const;
  /// A failure text as the trader may see it: no key, node address or wallet in it.
  static std::string shown(std::string_view text);

  // The review loop.
  void runPass();
  void passEnded(std::optional<Run> next);
  void passResult(const Run& run, const std::vector<Wallet>& passWallets,
                  const LedgerPolicy& passPolicy, bool sampleRun, bool budgeted, std::int64_t updates,
                  Review fresh);
  void passFailed(const Run& run, const std::vector<Wallet>& passWallets, const LedgerPolicy& passPolicy,
                  const std::shared_ptr<ReadTask>& task, std::exception_ptr failure);
  std::optional<Run> nextAfter(const Run& run, const Review& stored, const std::vector<Wallet>& passWallets,
                               bool sampleRun) const;
  void applyProgress(const Run& run, const ReviewProgress& report);
  std::int64_t elapsedSeconds() const;

  // ---- The refresh loop and the clock (AppModelRefresh.cpp) ------------------------------
  /// Starts the refresh loop when it is wanted and none runs, or cancels it when it is not
  /// wanted; a running loop that is still wanted keeps its deadlines.
  void scheduleRefresh();
  /// One check for new trades of the watched wallets.
  void lookForTrades();
  /// The clock observer: every time-based feature, in its fixed order, after every
  /// assignment to `clock`.
  void clockTicked();
  /// Whether the refresh loop should run now (the stop counts at the system time).
  bool refreshWanted() const;
  /// One pass of the refresh loop: the clock moves, then the work that is due starts.
  void refreshPass();
  /// The answer of a check for new trades of `asked`.
  void looked(const std::vector<Wallet>& asked, const Reviewer::Update& answer);
  /// Marks the week that is due as handled and, when it had trades or a rule is adopted,
  /// announces its summary (AppModelNotices.cpp).
  void postWeek();
  /// The stamped trades of the week's plans and how many kept their line.
  void weekStamps(WeekSummary& summary, const DateInterval& week) const;
  /// The looks of the week and how many of them were bought (from 60 s before a look to an
  /// hour after it); none while looks are not kept or without a review.
  std::pair<std::int64_t, std::int64_t> weekLooks(const DateInterval& week) const;
  /// The week's gate overrides and what followed them, and the override budget in force.
  void weekGate(WeekSummary& summary, const DateInterval& week) const;
  /// Posts the end of the last trading session once, within 3 hours of its end, and shows
  /// its card in `autopsyPanel` (AppModelNotices.cpp).
  void postAutopsy();

  // ---- The stop for today and its edges (AppModelStop.cpp) -------------------------------
  /// On every tick: runs the stop or end Shortcut when the day's overall standing entered or
  /// left a stop since the last tick.
  void bump();
  /// The day's overall standing at the previous tick; none until the first tick.
  std::optional<StandingSummary::Overall> lastOverall_{};

  // Steps of later services; each does nothing until its service exists.
  /// Shows the badge and writes the snapshot of the model's state for the satellites: the
  /// empty one without a review, for the sample trader, or while a wallet is unread and no
  /// stop holds; then the follow-ups that move with the shared state.
  void publishSnapshot();
  /// Seals the rule book (the adopted rules and the rules text) at the model's clock when
  /// `Seals::ruleBookDue` says so against the last rule-book seal; never for the sample
  /// trader or without a review. The seal joins `seals` at once, then the book, then a
  /// stamping run starts.
  void sealRulesIfDue();
  /// Hands a new seal to the book off the GUI thread; then, back on it, `seals` takes the
  /// book's list when `reload` is set, and a stamping run starts.
  void fileSeal(const Seal& seal, bool reload);
  /// The vault's follow-up of a publication with a review: the unforced sync, then the
  /// unwind alerts.
  void followVault(const std::shared_ptr<const Review>& current);
  /// Opens the firewall model over the setup's files, the model's problem log, settings and
  /// clock (AppModelFirewall.cpp).
  void openFirewall();
  /// Replays the rule books as shadow books off the GUI thread; only the newest run
  /// publishes. Without a review `shadows` goes at once.
  void runShadows();
  /// Looks for the drift of every followed rule off the GUI thread; only the newest search
  /// publishes. Without a review or a followed rule `drifts` empties at once.
  void findDrifts();
  std::shared_ptr<Task<std::optional<ShadowReport>>> shadowTask_{};
  std::shared_ptr<Task<std::map<std::string, Drift>>> driftTask_{};
  std::shared_ptr<Task<std::int64_t>> controlsTask_{};
  /// Recomputes the follow-up of the adopted rules.
  void recheck();

  // Undo and rule changes.
  /// Records one undoable change: the action name, the toast text when it differs, one more
  /// sentence to speak, the kept figures, and the revert.
  void registerUndo(const std::string& name, const std::optional<std::string>& shown,
                    const std::optional<std::string>& spoken, const std::optional<UndoToast::Keeps>& keeps, Undo undo);
  void runUndo(const UUID& key);
  /// Runs a change of the choices and adopted rules and records its undo with a toast.
  void changingRules(const std::string& text, const std::function<void()>& change);
  void restore(const ChoiceUndo& choices, const AdoptedUndo& rules);
  /// Writes each of the two only when it differs.
  void apply(const std::pair<RuleBook::Choices, std::vector<AdoptedRule>>& state);
  /// Follows the rule at `value`, the change named `text`.
  void followAt(const RuleBook::Rule& rule, const RuleSpec& value, const std::string& text);
  /// The position of the first adopted rule with the id.
  std::optional<std::size_t> adoptedIndex(const std::string& id) const;
  void arrangeTagKeys();
  std::optional<ReviewMark> rereadMark() const;
  std::optional<ReviewMark> changeBase() const;
  std::string currentKey() const;

  /// What `testOwnRules` and `testRules` hand to the evaluation, taken on the GUI thread.
  struct OwnRulesInput {
    RuleFile file{};
    std::shared_ptr<const Review> review{};
    std::map<std::string, Date> seen{};
    Date now{};
  };
  /// The input of a test of `text`; none without a review. `store` keeps the first-seen
  /// dates (filtered and extended) in the settings.
  std::optional<OwnRulesInput> ownRulesInput(const std::string& text, bool store);
  /// Runs the evaluation of an input (the setup's, else the core's).
  std::function<OwnRules(std::stop_token)> evaluation(OwnRulesInput input) const;
  /// Ends the watch's sources and the pending reload.
  void unwatchRules();
  /// The debounced reload itself.
  void reloadRules();
  std::shared_ptr<Task<OwnRules>> ownTask_{};
  /// Counts the local model's probes, so that only the newest one's answer is taken.
  std::uint64_t modelProbes_ = 0;
  std::optional<RulesDraft> sampleRulesDraft_{};
  std::map<std::string, RulesDraft> sampleBookDrafts_{};
  std::unique_ptr<RulesWatch> rulesWatch_{};
  std::unique_ptr<QTimer> rulesReload_{};

  struct OutlookMemo {
    std::string key{};
    std::optional<Outlook> value{};
  };
  mutable std::optional<OutlookMemo> outlookMemo_{};
  /// The position calls of one review (by identity: two reviews of one time and trip count
  /// are still two), minute and list of adopted rules.
  struct CallsMemo {
    std::weak_ptr<const Review> review{};
    std::int64_t minute{};
    std::vector<AdoptedRule> adopted{};
    std::vector<PositionCall> result{};
  };
  mutable std::optional<CallsMemo> callsMemo_{};
  /// The slices of one review, rule count and note state; `slicesSeals_` the extras they
  /// were built with.
  struct SlicesMemo {
    Date reviewTime{};
    std::int64_t trips{};
    std::int64_t rules{};
    TripNotes notes{};
    Slices result;
  };
  mutable std::optional<SlicesMemo> slicesMemo_{};
  mutable std::string slicesSeals_{};
  /// The field study's results of one review (time and trip count, as the slices), list of
  /// adopted rules, wallets and state of the study file: a note leaves them as they are, and
  /// a study pulled anew or removed is read again.
  struct FieldMemo {
    Date reviewTime{};
    std::int64_t trips{};
    std::vector<AdoptedRule> adopted{};
    std::vector<std::string> wallets{};
    std::string file{};
    Slices::FieldResults result{};
  };
  mutable std::optional<FieldMemo> fieldMemo_{};
  bool stamping_ = false;

  AppSetup setup_;
  /// The standing seen at the last look, between reviews and clock ticks.
  StandingWatch watch_{};
  AppLog::Logger log_;
  SnapshotWriter snapshots_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::optional<Run> nextRun_{};
  /// Counts the stops of the pulse watch and the deletions of the pulses: a measurement
  /// that started before one of them drops its state.
  std::uint64_t measurements_{};
  std::vector<std::function<void()>> finished_{};
  std::uint64_t passCounter_{};
  std::uint64_t currentPass_{};
  Date passStart_{};
  /// The desk the clipboard and look watches follow, and the look watch's subscription.
  std::shared_ptr<ClipboardDesk> desk_{};
  Subscription lookEvents_{};
  /// Subscribes the look watch to activation, sleep and wake; once, at start-up.
  void watchLooks();

  // The execution card (AppModelCard.cpp).
  std::optional<Date> cardClosesAt_{};
  std::unique_ptr<QTimer> cardTimer_{};
  /// Counts clipboard finds, so that a late resolution of an older one is dropped.
  std::uint64_t copiedInput_ = 0;
  void closeCard(double after);
  void hotKeysSet();
  void registerHotKeys();
  bool hotKeysRefusalTold_ = false;
  bool sharedGroupFolderTold_ = false;
};

}  // namespace qx::app
