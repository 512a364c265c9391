#include "Model/AppModel.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include <QTimer>
#include <utility>

#include "DataSources/DataSources.h"
#include "Foundation/AssetID.h"
#include "Foundation/Backup.h"
#include "Foundation/Folders.h"
#include "Foundation/Http.h"
#include "Foundation/TagKeys.h"
#include "Model/AppGroup.h"
#include "Model/AppSetup.h"
#include "Model/BandReads.h"
#include "Model/FollowingReads.h"
#include "Model/InboxWatch.h"
#include "Model/Navigator.h"
#include "Model/Notifier.h"
#include "Model/OverviewReads.h"
#include "Model/PowerMode.h"
#include "Model/RulesWatch.h"
#include "Model/ShortcutsRunner.h"
#include "Model/StandingReads.h"
#include "Model/ToolbarReads.h"
#include "Model/WalletList.h"
#include "OpenBook/BookReader.h"
#include "Pools/PoolNow.h"
#include "Pools/PoolPrices.h"
#include "PreTrade/LookPricing.h"
#include "Regimes/FieldStudyFile.h"
#include "Review/ReviewerRecipe.h"
#include "Sample/SampleReviewer.h"
#include "Standings/PulseBook.h"
#include "Trades/ReviewMarks.h"

namespace qx::app {

// ---- The program's setup ----------------------------------------------------------------

AppSetup AppSetup::standard() { return standard(Folders::processEnvironment()); }

AppSetup AppSetup::standard(const Folders::Environment& environment) {
  AppSetup setup;
  const auto folder = Defaults::standardFolder();
  setup.defaults = folder ? std::make_shared<Defaults>(*folder) : std::make_shared<Defaults>();
  setup.keychain = &Keychain::standard();
  setup.log = &SystemLog::system();
  setup.clock = &Clock::system();
  setup.continuous = &Clock::continuous();
  setup.environment = Connections::environment();
  setup.problemsFile = ProblemLog::defaultLocation();
  setup.populationFile = ReviewModel::bundledPopulation();
  // Every outside origin from the same variables the satellites read; a trader sets none.
  setup.readers.origins = ReviewerRecipe::origins(environment);
  // A built-in service's name that does not resolve means the computer is offline.
  setBuiltInHosts(ReviewerRecipe::builtInHosts());
  setup.makeReviewer = [readers = setup.readers](const Connections& connections,
                                                 const Connections::Environment& environment,
                                                 std::optional<std::filesystem::path> population,
                                                 const std::shared_ptr<PriceTape>& tape,
                                                 const std::shared_ptr<ControlBook>& controls) -> std::shared_ptr<ReviewActor> {
    const auto sources = connections.sources(environment, readers);
    // The open book reads live pools through the same readers as the review, so a key or
    // node the trader typed serves it too, not only one from the environment.
    auto book = std::make_shared<BookReader>(
        std::make_shared<PoolNow>(*sources, PoolPrices::publicNodes(readers.session, readers.origins.nodes)));
    auto reviewer = ReviewerRecipe::make(sources, std::move(book), tape, std::move(population), controls,
                                         readers.session, readers.origins);
    return std::make_shared<CoreReviewActor>(std::move(reviewer));
  };
  setup.makeSampleReviewer = [](std::shared_ptr<const Sample> sample,
                                std::optional<std::filesystem::path> population) -> std::shared_ptr<ReviewActor> {
    return std::make_shared<CoreReviewActor>(SampleReviewer::make(std::move(sample), std::move(population)));
  };
  setup.pathMonitors = systemPathMonitors();
  setup.groupFolder = AppGroup::folder();
  setup.pulseFile = PulseBook::defaultURL();
  setup.sealFile = SealBook::defaultURL();
  setup.syncLogFile = Folders::dataFile(std::string(SyncLogFile::fileName));
  setup.sealCalendars = OTS::CalendarSettings{};
  setup.runShortcut = Shortcuts::run;
  setup.nativeHosts = NativeHosts::standard();
  setup.firewall = std::make_shared<const FirewallSetup>();
  setup.fieldFile = FieldStudyFile::url();
  return setup;
}

// ---- Building the model -------------------------------------------------------------------

AppModel::AppModel(AppSetup setup) : ModelGround(std::move(setup)), snapshots_(setup_->groupFolder, setup_->calendar) {
  // The settings store, and the settings' own capability, which reads its switches from it.
  saved = std::make_unique<SavedState>(*setup_->defaults, &problems, setup_->clock);
  settings_ = std::make_unique<SettingsModel>(*saved, problems, *setup_, undo_, static_cast<SettingsPeer&>(*this));
  // What the settings store met before the model existed (a file set aside as it was read)
  // is told now; later problems as they happen.
  setup_->defaults->setProblemSink([this](const Defaults::Notice& told) { settings_->settingsTold(told); });

  // 1. The fields' first values and the stores the model holds. Each capability is made after
  // those whose fields it reads, which it is handed; what it asks of the others comes through
  // the model, and none asks anything while it is made.
  tape = std::make_shared<PriceTape>(PriceTape::defaultDirectory(),
                                     setup_->readers.session ? setup_->readers.session : HttpClient::shared(),
                                     setup_->readers.origins.dexScreener);
  auto& settings = *settings_;
  notes_ = std::make_unique<NotesModel>(*saved, wallets, review, workspace, undo_, static_cast<NotesWatcher&>(*this));
  seals_ = std::make_unique<SealsModel>(*saved, wallets, review, clock, problems, *setup_);
  rules_ = std::make_unique<RulesModel>(*saved, wallets, review, book, clock, *setup_, log_,
                                        RulesReads{settings.menuBar, settings.hasTray, settings.accountSize}, followUps, undo_,
                                        static_cast<RulesPeer&>(*this));
  walletsModel_ = std::make_unique<WalletsModel>(*saved, wallets, review, *setup_, undo_, static_cast<WalletsPeer&>(*this));
  // The reviews, over the store: every capability made after them may ask for a run, a review
  // object or a mark.
  reviews_ = std::make_unique<ReviewModel>(
      *saved, wallets, review, book, clock, problems, *setup_, log_,
      std::make_shared<ControlBook>(ControlBook::defaultURL(), *setup_->clock),
      ReviewReads{rules_->adopted, settings.menuBar, settings.notify, settings.connections, settings.comparePublic, tape},
      undo_, static_cast<ReviewPeer&>(*this));
  // The day reads its settings and makes its pulse watch; positions and the vaults read its stop.
  day_ = std::make_unique<DayModel>(*saved, wallets, review, clock, problems, *setup_,
                                    DayReads{rules_->adopted, notes_->notes, settings.notify, settings.menuBar,
                                             notes_->askTags, reviews_->checkedAt, reviews_->reviewedWallets},
                                    static_cast<DayPeer&>(*this));
  {
    auto board = setup_->clipboard ? setup_->clipboard : std::shared_ptr<Clipboard>(Clipboard::system());
    auto desk = setup_->clipboardDesk
                    ? setup_->clipboardDesk
                    : std::shared_ptr<ClipboardDesk>(ClipboardDesk::system(setup_->log ? *setup_->log : SystemLog::system()));
    // The look watch follows the same desk's activation, sleep and wake.
    positions_ = std::make_unique<PositionsModel>(
        *saved, wallets, review, book, clock, *setup_, log_, navigator(), desk,
        PositionsReads{rules_->adopted, day_->manualStop, day_->examine, day_->stateNow, reviews_->reviewer,
                       seals_->plans, settings.hotKeys, settings.sessionHUD, notes_->notes, tape},
        *seals_, followUps, static_cast<PositionsPeer&>(*this));
    clipboardWatch = std::make_unique<ClipboardWatch>(std::move(board), std::move(desk));
  }
  ownRules_ = std::make_unique<OwnRulesModel>(*saved, wallets, review, *setup_, log_, rules_->adopted, followUps,
                                              static_cast<OwnRulesPeer&>(*this));
  vault_ = std::make_unique<VaultModel>(*saved, wallets, review, clock, problems, *setup_,
                                        VaultReads{rules_->adopted, day_->manualStop, day_->stateNow,
                                                   ownRules_->rulesText, reviews_->reviewer, settings.notify,
                                                   settings.askThesis, positions_->card},
                                        *seals_, *positions_, static_cast<VaultPeer&>(*this));
  advisors_ = std::make_unique<AdvisorsModel>(*this, problems, *setup_, reviews_->reviewedWallets, notes_->notes,
                                              static_cast<const AdvisorSource&>(*this));
  clock.initialise(setup_->clock->now());
  wireObservers();

  // 2.–12. Every setting and collection.
  gate_ = std::make_unique<GateModel>(*saved, *this, setup_->nativeHosts, static_cast<GateWatcher&>(*this));
  week_ = std::make_unique<WeekModel>(*saved, wallets, review, book, clock, *setup_, undo_,
                                      WeekReads{rules_->adopted, rules_->shadows, notes_->notes, seals_->plans,
                                                positions_->keepLooks, positions_->lookList},
                                      static_cast<WeekSource&>(*this));
  sync_ = std::make_unique<SyncModel>(*saved, wallets, problems, log_, *setup_,
                                      SyncReads{settings.connections, vault_->vault}, undo_, static_cast<SyncPeer&>(*this));
  journal_ = std::make_unique<JournalModel>(*saved, *this, log_, notes_->notes, rules_->adopted);
  lenses_ = std::make_unique<LensesModel>(wallets, review, *setup_,
                                          LensesReads{rules_->adopted, seals_->seals, seals_->plans, notes_->notes},
                                          *seals_);
  postedAlerts.initialise(saved->postedAlerts());

  // 13.–15. The connections and the review object over them.
  settings_->readConnections();
  reviews_->buildReviewer();

  // 16.–18. The wallets through their property, then the sample when they are the sample's.
  wallets = saved->wallets();
  if (showsSample()) walletsModel_->showSample();
  reviews_->scheduleRefresh();
  // The live rules text of the wallets shown (the sample's own for the sample trader).
  ownRules_->rulesText.initialise(ownRules_->readRulesFile());

  // 19. The notifier's callbacks, which hold the model weakly: a notification the trader
  // clicks brings the window forward on its trades, any other response is a command.
  Notifier::shared().opened = life_.guard([this](const std::string& id, const std::string& title) {
    navigator().showMainWindow();
    focusAlert(id, title);
  });
  Notifier::shared().command = life_.guard([this](const NotificationCommand& command) { run(command); });
  // 20.–21. The clipboard watch while its setting is on; the inbox observer drains the inbox
  // at each notice of a satellite.
  setUpClipboard();
  InboxWatch::start(life_.guard([this] { readInbox(); }), setup_->groupFolder);
  // 22. The browsers' manifests are repaired (the application may have moved) and the
  // backup marks set off the GUI thread: both touch files of other programs' folders.
  Workers::run([hosts = setup_->nativeHosts] {
    if (hosts) hosts->refresh();
    excludeDerivedStorageFromBackup();
  });
  // 23. The paired phone is listened for unless the sample is shown.
  sync_->startPairing();
  // 24. The inbox is drained once, for what the satellites posted while the application was
  // not running.
  readInbox();
  // 25.–26. The rules file's watch, the pulse watch and the look watch.
  ownRules_->watchRules();
  day_->watchPulses();
  positions_->watchLooks();
}

AppModel::~AppModel() {
  // The phone's links first: their answers call into the model.
  sync_->pairing.reset();
  setup_->defaults->setProblemSink({});
  life_.end();
  if (reviews_->currentRead) reviews_->currentRead->cancel();
}

void AppModel::setUpClipboard() {
  if (!*settings_->watchClipboard || showsSample()) {
    clipboardWatch->stop();
    return;
  }
  std::set<std::string> mine;
  for (const auto& wallet : normalisedWallets(*wallets)) mine.insert(wallet.address);
  clipboardWatch->mine = std::move(mine);
  clipboardWatch->evm = positions_->defaultTokenNetwork();
  clipboardWatch->found = life_.guard([this](const TokenLink& link, const std::optional<Origin>& origin) {
    positions_->examineCopied(link, origin);
  });
  clipboardWatch->start();
}

void AppModel::rebuildBook() {
  if (*review) {
    book = std::make_shared<const RuleBook>(adding(**review, ownRules_->ownRules->get()), setup_->calendar);
  } else {
    book = nullptr;
  }
}

LocalModelServer AppModel::adviseServer() const {
  return settings_->connections->localServer(setup_->environment, setup_->readers.origins.localModel);
}

ReportReads AppModel::reportReads() const {
  const auto& links = *settings_->connections;
  ReportReads read;
  read.tray = *settings_->menuBar;
  read.notifications = *settings_->notify;
  read.askTags = *notes_->askTags;
  read.copiedTokens = *settings_->watchClipboard;
  read.sessionPanel = *settings_->sessionHUD;
  read.examine = *day_->examine;
  read.keepLooks = *positions_->keepLooks;
  read.blockSites = *gate_->blockSites;
  read.walletGate = *gate_->gate;
  read.askThesis = *settings_->askThesis;
  read.cardOnPages = *settings_->cardOnPages;
  read.sealOutside = *seals_->sealOutside;
  read.comparePublic = *settings_->comparePublic;
  read.nativeIsPosition = *settings_->nativeIsPosition;
  read.journal = *journal_->journalAuto;
  read.ownEtherscanKey = !links.etherscanKey.empty();
  read.ownSolanaRPC = !links.solanaRPC.empty();
  read.ownDuneKey = links.dune().has_value();
  read.followedRules = static_cast<std::int64_t>(rules_->adopted->size());
  read.vaults = static_cast<std::int64_t>(vault_->firewall->vaults->size());
  return read;
}

void AppModel::notesWritten() { Badge::shared().show(showsSample() ? 0 : static_cast<long long>(positions_->undecided().size())); }

void AppModel::switchWritten(Switch which) {
  switch (which) {
    case Switch::nativeIsPosition: later([this] { reviews_->runReview(false, false); }); break;
    case Switch::menuBar:
    case Switch::notify: reviews_->scheduleRefresh(); break;
    case Switch::watchClipboard: setUpClipboard(); break;
    case Switch::sessionHUD: positions_->showSession(); break;
    case Switch::cardOnPages:
    case Switch::askThesis: publishSnapshot(); break;
    case Switch::hotKeys: positions_->hotKeysSet(); break;
    case Switch::comparePublic: reviews_->comparePublicSet(); break;
  }
}

void AppModel::ownRulesAdopt(const std::string& text, std::vector<AdoptedRule> next) {
  rules_->changingRules(text, [&] { rules_->adopted = std::move(next); });
}

std::vector<std::pair<std::string, std::string>> AppModel::rulesBooks() const {
  std::vector<std::pair<std::string, std::string>> list;
  for (auto& book : ownRules_->books()) list.emplace_back(std::move(book.name), std::move(book.text));
  return list;
}

void AppModel::rulesAdoptedWritten() {
  reviews_->scheduleRefresh();
  publishSnapshot();
}

void AppModel::walletsRecords(const Sample* sample) {
  if (sample) {
    rules_->adopted = sample->adopted;
    rules_->ruleChoices.set({});
    notes_->readBack(true);
  } else {
    rules_->adopted = saved->adoptedRules();
    rules_->ruleChoices = saved->ruleChoices();
    notes_->readBack(false);
  }
}

ReviewPeer::PulseRead AppModel::reviewPulses() const {
  // The book's pulses are read with the review, off the GUI thread.
  return {day_->bodyPulses(), day_->nights(), day_->pulseWatch->book()};
}

bool AppModel::reviewStopHolds(Date now) const { return *day_->manualStop && (*day_->manualStop)->holds(now); }

void AppModel::reviewLoadAdvisors(const std::vector<Wallet>& list, const LedgerPolicy& read) {
  advisors_->advisors->load(list, read);
}

void AppModel::positionsOfferVaultBuy(const AssetID& asset, std::optional<double> price, std::function<void()> done) {
  vault_->offerVaultBuy(asset, price, std::move(done));
}

void AppModel::positionsPulse(const Pulse& pulse) {
  if (day_->pulseWatch->running()) day_->pulseWatch->add({pulse});
}

void AppModel::positionsMarksBack(std::map<std::string, ReviewMark> marks) {
  reviews_->previousMarks = std::move(marks);
  rules_->seenChanges = std::set<std::string>{};
  reviews_->readBase = std::nullopt;
}

void AppModel::vaultChangeAdopted(const std::string& text, const std::function<void(std::vector<AdoptedRule>&)>& edit) {
  rules_->changingRules(text, [&] {
    auto list = *rules_->adopted;
    edit(list);
    rules_->apply({*rules_->ruleChoices, std::move(list)});
  });
}

void AppModel::syncTakeRecords() {
  notes_->readBack(false);
  rules_->readBack();
  seals_->readBack();
  day_->readBack();
  if (!Sample::isSample(*wallets)) {
    vault_->readBack(false);
    vault_->settleVault();
  }
  if (const auto stored = saved->leftOut(); stored != *walletsModel_->leftOut) {
    walletsModel_->leftOut = stored;
    later([this] { reviews_->runReview(false, false); });
  }
}

void AppModel::wireObservers() {
  // A setting that saves on every write, and does `then` after it.
  const auto saves = [this](auto& field, auto store, std::function<void()> then = {}) {
    field.didSet([this, &field, store, then](const auto&) {
      (saved.get()->*store)(*field);
      if (then) then();
    });
  };

  wallets.didSet([this](const auto&) {
    workspace.askedFocus = std::nullopt;
    reviews_->growth = std::nullopt;
    reviews_->readBase = std::nullopt;
    reviews_->notifyRead = false;
    workspace.reset(std::nullopt, {});
    reviews_->scheduleRefresh();
    // The watch ignores the trader's own addresses, and never watches for the sample.
    if (clipboardWatch) setUpClipboard();
  });
  review.didSet([this](const std::shared_ptr<const Review>& replaced) { publish(replaced); });
  saves(postedAlerts, &SavedState::setPostedAlerts);
}

// ---- Derived values -----------------------------------------------------------------------

LedgerPolicy AppModel::policy() const {
  LedgerPolicy policy;
  policy.nativeIsPosition = *settings_->nativeIsPosition;
  for (const auto& [key, symbol] : *walletsModel_->leftOut) {
    if (auto asset = AssetID::fromSavedKey(key)) policy.leftOut.insert(*asset);
  }
  return policy;
}

std::optional<FactReadings> AppModel::liveReadings() const { return qx::app::liveReadings(*day_->stateNow, *review); }

// ---- Operations of the start ---------------------------------------------------------------

void AppModel::focusAlert(const std::string& id, const std::string& title) {
  if (id.starts_with("read|") || id.starts_with("digest|")) {
    workspace.select(Workspace::SidebarItem::of(Workspace::Page::overview()));
    return;
  }
  if (!*review || !*book) return;
  if (auto found = TradeFocus::alert(id, title, (*review)->trips, **book, *rules_->adopted))
    workspace.askedFocus = std::move(found);
}

// Marks the caches folder and the re-creatable files of the records folder as left out of
// backups; every failure is skipped.
void AppModel::excludeDerivedStorageFromBackup() {
  try {
    const auto caches = Folders::cache();
    std::error_code ignored;
    std::filesystem::create_directories(caches, ignored);
    excludeFromBackup(caches);
  } catch (const std::exception&) {
    // No caches folder is known: nothing to mark.
  }
  try {
    const auto records = Folders::data();
    for (const char* name : {"pulse-v1.jsonl", "controls-v1.json", "sellers-v1.json", "field-v1.json"}) {
      excludeFromBackup(records / name);
    }
  } catch (const std::exception&) {
    // No records folder is known: nothing to mark.
  }
}

// ---- Publishing a review ----------------------------------------------------------------------

void AppModel::publish(const std::shared_ptr<const Review>& replaced) {
  // 1. A stored review (or none) ends the stale-read notice.
  reviews_->staleError = std::nullopt;
  // 2. The proposed rule book of the review with the own rules' findings.
  rebuildBook();
  // 3. The navigation state keeps only trips and rules that still exist.
  std::set<std::string> trips;
  if (*review) {
    for (const auto& trip : (*review)->trips) trips.insert(trip.id());
  }
  std::set<std::string> rules;
  if (*book) {
    for (const auto& rule : (*book)->rules) rules.insert(rule.id());
  }
  for (const auto& rule : *rules_->adopted) rules.insert(rule.id);
  workspace.reset(trips, rules);
  // 4. The rules file read again (the wallets may have changed between the sample's and the
  // trader's) and its rules tested on the new review.
  const auto text = ownRules_->readRulesFile();
  if (text != *ownRules_->rulesText) ownRules_->rulesText = text;
  ownRules_->testOwnRules();
  // 5.–14. The shadow books, the follow-up of the adopted rules, the standing watch, the
  // price tape, the control trades the report still misses and the looks; then the journal,
  // for a review that read every wallet whole.
  rules_->runShadows();
  rules_->recheck();
  day_->watchStanding(replaced);
  updateTape();
  publishSnapshot();
  rules_->findDrifts();
  reviews_->pullControls();
  positions_->refreshLooks();
  if (*journal_->journalAuto && *review && (*review)->unread.empty()) journal_->exportJournal(false);
}

// ---- The clock and the price tape ------------------------------------------------------------

void AppModel::tick(Date at) {
  clock = at;
  day_->clockMoved();
  // Only while the panel is wanted: switching it off closed it already.
  if (*settings_->sessionHUD) positions_->showSession();
  publishSnapshot();
  week_->postWeek();
  postAutopsy();
  day_->bump();
}

void AppModel::stopChanged() {
  // 1. The refresh follows the stop's schedule. A loop it starts has the clock beat at once,
  // which brings the clock, the standing's alerts, the snapshot and the Shortcut: nothing is left.
  if (reviews_->scheduleRefresh()) return;
  // 2. The clock comes to the change, so that every view, the snapshot and the Shortcut read the
  // stop as it now stands (the clock stands up to a pass of the loop behind).
  if (const Date now = setup_->clock->now(); now > *clock) clock = now;
  // 3. The standing's alerts at the change, one snapshot for the satellites, the stop's Shortcut.
  day_->clockMoved();
  publishSnapshot();
  day_->bump();
}

void AppModel::recordTape(std::vector<AssetID> assets) {
  // One loop at a time, over a list fixed for its life.
  if (tapeLoop) tapeLoop->cancel();
  tapeLoop.reset();
  if (assets.empty()) return;
  TapeLoop::Setup made;
  made.tape = tape;
  made.record = setup_->tapeRecorder;
  made.now = [clock = setup_->clock] { return clock->now(); };
  made.lowPower = [] { return PowerMode::low(); };
  made.timer = setup_->tapeTimer ? setup_->tapeTimer() : LoopTimer::boot();
  tapeLoop = std::make_unique<TapeLoop>(std::move(made), std::move(assets));
}

namespace {

/// The running looks the price tape records at most.
constexpr std::size_t kTapeLooks = 50;
/// A position is recorded while it is younger than this, in seconds (7 days).
constexpr double kTapeFresh = 604'800;

}  // namespace

void AppModel::updateTape() {
  // 1.–2. The trader's fresh open positions, in trip order: no coin, no stablecoin.
  std::vector<AssetID> assets;
  if (!showsSample()) {
    const Date now = setup_->clock->now();
    const std::vector<RoundTrip> none;
    const auto& trips = *review ? (*review)->trips : none;
    for (const RoundTrip& trip : trips) {
      if (trip.isClosed() || trip.asset.isNative() || trip.asset.isStable()) continue;
      if (trip.openedAt > now - kTapeFresh) assets.push_back(trip.asset);
    }
    // 3. The looks still inside their window, newest first; a token may come twice.
    if (*positions_->keepLooks) {
      for (const Look& look : LookPricing::running(*positions_->lookList, LookPricing::holds(trips), now, kTapeLooks))
        assets.push_back(look.asset);
    }
  }
  // 4.–5.
  recordTape(std::move(assets));
}

// ---- The capabilities ----------------------------------------------------------------------

struct Capabilities {
  static ReviewModel& review(const AppModel& model) { return *model.reviews_; }
  static RulesModel& rules(const AppModel& model) { return *model.rules_; }
  static OwnRulesModel& ownRules(const AppModel& model) { return *model.ownRules_; }
  static DayModel& day(const AppModel& model) { return *model.day_; }
  static PositionsModel& positions(const AppModel& model) { return *model.positions_; }
  static SealsModel& seals(const AppModel& model) { return *model.seals_; }
  static VaultModel& vault(const AppModel& model) { return *model.vault_; }
  static WalletsModel& wallets(const AppModel& model) { return *model.walletsModel_; }
  static SyncModel& sync(const AppModel& model) { return *model.sync_; }
  static NotesModel& notes(const AppModel& model) { return *model.notes_; }
  static AdvisorsModel& advisors(const AppModel& model) { return *model.advisors_; }
  static JournalModel& journal(const AppModel& model) { return *model.journal_; }
  static GateModel& gate(const AppModel& model) { return *model.gate_; }
  static WeekModel& week(const AppModel& model) { return *model.week_; }
  static SettingsModel& settings(const AppModel& model) { return *model.settings_; }
  static UndoModel& undo(AppModel& model) { return model.undo_; }
  static const UndoModel& undo(const AppModel& model) { return model.undo_; }
  static LensesModel& lenses(const AppModel& model) { return *model.lenses_; }
  static ProblemsModel& problems(AppModel& model) { return model.problemReport_; }
  static const ProblemsModel& problems(const AppModel& model) { return model.problemReport_; }
};

ModelGround& groundOf(AppModel& model) { return model; }
const ModelGround& groundOf(const AppModel& model) { return model; }
Published& publishedOf(AppModel& model) { return model; }
const Published& publishedOf(const AppModel& model) { return model; }
Workspace& workspaceOf(AppModel& model) { return model.workspace; }
const Workspace& workspaceOf(const AppModel& model) { return model.workspace; }
Navigator& navigatorOf(AppModel& model) { return model.navigator(); }

ReviewModel& reviewOf(AppModel& model) { return Capabilities::review(model); }
const ReviewModel& reviewOf(const AppModel& model) { return Capabilities::review(model); }

RulesModel& rulesOf(AppModel& model) { return Capabilities::rules(model); }
const RulesModel& rulesOf(const AppModel& model) { return Capabilities::rules(model); }

OwnRulesModel& ownRulesOf(AppModel& model) { return Capabilities::ownRules(model); }
const OwnRulesModel& ownRulesOf(const AppModel& model) { return Capabilities::ownRules(model); }

DayModel& dayOf(AppModel& model) { return Capabilities::day(model); }
const DayModel& dayOf(const AppModel& model) { return Capabilities::day(model); }

PositionsModel& positionsOf(AppModel& model) { return Capabilities::positions(model); }
const PositionsModel& positionsOf(const AppModel& model) { return Capabilities::positions(model); }

SealsModel& sealsOf(AppModel& model) { return Capabilities::seals(model); }
const SealsModel& sealsOf(const AppModel& model) { return Capabilities::seals(model); }

VaultModel& vaultOf(AppModel& model) { return Capabilities::vault(model); }
const VaultModel& vaultOf(const AppModel& model) { return Capabilities::vault(model); }

WalletsModel& walletsOf(AppModel& model) { return Capabilities::wallets(model); }
const WalletsModel& walletsOf(const AppModel& model) { return Capabilities::wallets(model); }

SyncModel& syncOf(AppModel& model) { return Capabilities::sync(model); }
const SyncModel& syncOf(const AppModel& model) { return Capabilities::sync(model); }

NotesModel& notesOf(AppModel& model) { return Capabilities::notes(model); }
const NotesModel& notesOf(const AppModel& model) { return Capabilities::notes(model); }

AdvisorsModel& advisorsOf(AppModel& model) { return Capabilities::advisors(model); }
const AdvisorsModel& advisorsOf(const AppModel& model) { return Capabilities::advisors(model); }

JournalModel& journalOf(AppModel& model) { return Capabilities::journal(model); }
const JournalModel& journalOf(const AppModel& model) { return Capabilities::journal(model); }

GateModel& gateOf(AppModel& model) { return Capabilities::gate(model); }
const GateModel& gateOf(const AppModel& model) { return Capabilities::gate(model); }

WeekModel& weekOf(AppModel& model) { return Capabilities::week(model); }
const WeekModel& weekOf(const AppModel& model) { return Capabilities::week(model); }

SettingsModel& settingsOf(AppModel& model) { return Capabilities::settings(model); }
const SettingsModel& settingsOf(const AppModel& model) { return Capabilities::settings(model); }

BandReads bandReadsOf(const AppModel& model) {
  const RulesModel& rules = rulesOf(model);
  const SealsModel& seals = sealsOf(model);
  return {.shadows = rules.shadows,
          .comparePublic = settingsOf(model).comparePublic,
          .notes = notesOf(model).notes,
          .adopted = rules.adopted,
          .checkIns = rules.checkIns,
          .ruleChoices = rules.ruleChoices,
          .plans = seals.plans,
          .seals = seals.seals};
}

OverviewReads overviewReadsOf(const AppModel& model) {
  return {.startHereClosed = settingsOf(model).startHereClosed, .notes = notesOf(model).notes};
}

FollowingReads followingReadsOf(const AppModel& model) {
  return {.passBook = positionsOf(model).passBook,
          .seals = sealsOf(model).seals,
          .hasTray = settingsOf(model).hasTray};
}

StandingReads standingReadsOf(const AppModel& model) {
  const ReviewModel& review = reviewOf(model);
  return {.notes = notesOf(model).notes,
          .progress = review.progress,
          .error = review.error,
          .refreshError = review.refreshError};
}

ToolbarReads toolbarReadsOf(const AppModel& model) {
  const RulesModel& rules = rulesOf(model);
  const SettingsModel& settings = settingsOf(model);
  return {.progress = reviewOf(model).progress,
          .adopted = rules.adopted,
          .ruleChoices = rules.ruleChoices,
          .notes = notesOf(model).notes,
          .hasTray = settings.hasTray,
          .menuBar = settings.menuBar};
}

UndoModel& undoOf(AppModel& model) { return Capabilities::undo(model); }
const UndoModel& undoOf(const AppModel& model) { return Capabilities::undo(model); }

LensesModel& lensesOf(AppModel& model) { return Capabilities::lenses(model); }
const LensesModel& lensesOf(const AppModel& model) { return Capabilities::lenses(model); }

ProblemsModel& problemsOf(AppModel& model) { return Capabilities::problems(model); }
const ProblemsModel& problemsOf(const AppModel& model) { return Capabilities::problems(model); }

}  // namespace qx::app
