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
#include "Model/Navigator.h"
#include "Model/InboxWatch.h"
#include "Model/Notifier.h"
#include "Model/PowerMode.h"
#include "Model/RulesWatch.h"
#include "Model/ShortcutsRunner.h"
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
  if (!setup_->defaults) setup_->defaults = std::make_shared<Defaults>();
  if (!setup_->keychain) setup_->keychain = &Keychain::standard();
  if (!setup_->clock) setup_->clock = &Clock::system();
  if (!setup_->continuous) setup_->continuous = &Clock::continuous();
  // The settings store, and the settings' own capability, which reads its switches from it.
  saved = std::make_unique<SavedState>(*setup_->defaults, &problems, setup_->clock);
  // The reviews first, over the store: every capability made after them may ask for a run, a
  // review object or a mark, and they ask nothing of the others while they are made.
  reviews_ = std::make_unique<ReviewModel>(*saved, wallets, review, book, clock, problems, *setup_, log_,
                                           std::make_shared<ControlBook>(ControlBook::defaultURL(), *setup_->clock),
                                           static_cast<ReviewPeer&>(*this));
  settings_ = std::make_unique<SettingsModel>(*saved, problems, *setup_, undo_, static_cast<SettingsPeer&>(*this));
  // What the settings store met before the model existed (a file set aside as it was read)
  // is told now; later problems as they happen.
  setup_->defaults->setProblemSink([this](const Defaults::Notice& told) { settings_->settingsTold(told); });

  // 1. The fields' first values and the stores the model holds.
  tape = std::make_shared<PriceTape>(PriceTape::defaultDirectory(),
                                     setup_->readers.session ? setup_->readers.session : HttpClient::shared(),
                                     setup_->readers.origins.dexScreener);
  // The day reads its settings and makes its pulse watch; positions and the vaults ask it of the
  // stop from here on.
  day_ = std::make_unique<DayModel>(*saved, wallets, review, clock, problems, *setup_, static_cast<DayPeer&>(*this));
  {
    auto board = setup_->clipboard ? setup_->clipboard : std::shared_ptr<Clipboard>(Clipboard::system());
    auto desk = setup_->clipboardDesk
                    ? setup_->clipboardDesk
                    : std::shared_ptr<ClipboardDesk>(ClipboardDesk::system(setup_->log ? *setup_->log : SystemLog::system()));
    // The look watch follows the same desk's activation, sleep and wake.
    positions_ = std::make_unique<PositionsModel>(*saved, wallets, review, book, clock, *setup_, log_, navigator(), desk,
                                                  static_cast<PositionsPeer&>(*this));
    clipboardWatch = std::make_unique<ClipboardWatch>(std::move(board), std::move(desk));
  }
  vault_ = std::make_unique<VaultModel>(*saved, wallets, review, clock, problems, *setup_,
                                        static_cast<VaultPeer&>(*this));
  advisors_ = std::make_unique<AdvisorsModel>(*this, static_cast<const AdvisorSource&>(*this));
  clock.initialise(setup_->clock->now());
  wireObservers();

  // 2.–12. Every setting and collection.
  gate_ = std::make_unique<GateModel>(*this, static_cast<GateWatcher&>(*this));
  seals_ = std::make_unique<SealsModel>(*saved, wallets, review, clock, problems, *setup_);
  week_ = std::make_unique<WeekModel>(*saved, wallets, review, book, clock, *setup_, undo_, static_cast<WeekSource&>(*this));
  rules_ = std::make_unique<RulesModel>(*saved, wallets, review, book, clock, *setup_, log_, static_cast<RulesPeer&>(*this));
  ownRules_ = std::make_unique<OwnRulesModel>(*saved, wallets, review, *setup_, log_, static_cast<OwnRulesPeer&>(*this));
  walletsModel_ = std::make_unique<WalletsModel>(*saved, wallets, review, *setup_, static_cast<WalletsPeer&>(*this));
  sync_ = std::make_unique<SyncModel>(*saved, wallets, problems, log_, *setup_, static_cast<SyncPeer&>(*this));
  notes_ = std::make_unique<NotesModel>(*saved, wallets, review, workspace, undo_, static_cast<NotesWatcher&>(*this));
  journal_ = std::make_unique<JournalModel>(*this, notes_->notes, rules_->adopted);
  readSettings();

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
  for (const auto& wallet : normalised(*wallets)) mine.insert(wallet.address);
  clipboardWatch->mine = std::move(mine);
  clipboardWatch->evm = positions_->defaultTokenNetwork();
  clipboardWatch->found = life_.guard([this](const TokenLink& link, const std::optional<Origin>& origin) {
    positions_->examineCopied(link, origin);
  });
  clipboardWatch->start();
}

void AppModel::readSettings() {
  SavedState& s = *saved;
  postedAlerts.initialise(s.postedAlerts());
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

void AppModel::settingsDuneKeyChanged() { reviews_->duneKeyChanged(); }

void AppModel::settingsSourcesChanged(const Connections& next) { reviews_->sourcesChanged(next); }

void AppModel::ownRulesAdopt(const std::string& text, std::vector<AdoptedRule> next) {
  rules_->changingRules(text, [&] { rules_->adopted = std::move(next); });
}

StandingShown AppModel::rulesStandingShown() const {
  // Without a tray the main window opens the standing panel, whatever the tray item's switch.
  if (!*settings_->hasTray) return StandingShown::panel;
  return *settings_->menuBar ? StandingShown::tray : StandingShown::nowhere;
}

void AppModel::rulesRegisterUndo(const std::string& text, const std::optional<std::string>& shown,
                                 const std::optional<std::string>& spoken,
                                 const std::optional<std::pair<double, double>>& keeps,
                                 std::function<void(AppModel&)> undo) {
  std::optional<UndoModel::UndoToast::Keeps> kept;
  if (keeps) kept = UndoModel::UndoToast::Keeps{keeps->first, keeps->second};
  undo_.registerUndo(text, shown, spoken, kept, std::move(undo));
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

void AppModel::walletsUndoable(const std::string& name, const std::optional<std::string>& shown,
                               std::function<void()> revert) {
  undo_.registerUndo(name, shown, std::nullopt, std::nullopt, [revert = std::move(revert)](AppModel&) { revert(); });
}

void AppModel::walletsSampleReviewer(const std::shared_ptr<const Sample>& sample) { reviews_->sampleShown(sample); }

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

void AppModel::positionsPulse(const Pulse& pulse) {
  if (day_->pulseWatch->running()) day_->pulseWatch->add({pulse});
}

void AppModel::positionsMarksBack(std::map<std::string, ReviewMark> marks) {
  reviews_->previousMarks = std::move(marks);
  rules_->seenChanges = std::set<std::string>{};
  reviews_->readBase = std::nullopt;
}

void AppModel::walletsVault(bool sample) { vault_->readBack(sample); }

void AppModel::vaultChangeAdopted(const std::string& text, const std::function<void(std::vector<AdoptedRule>&)>& edit) {
  rules_->changingRules(text, [&] {
    auto list = *rules_->adopted;
    edit(list);
    rules_->apply({*rules_->ruleChoices, std::move(list)});
  });
}

void AppModel::syncForgetUndo() { undo_.clearUndo(); }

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

std::optional<std::string> AppModel::syncVaultAddress() const {
  if (!*vault_->vault) return std::nullopt;
  return (*vault_->vault)->address;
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
    focus = std::nullopt;
    reviews_->growth = std::nullopt;
    reviews_->readBase = std::nullopt;
    reviews_->notifyRead = false;
    workspace.reset(std::nullopt, {});
    reviews_->scheduleRefresh();
    // The watch ignores the trader's own addresses, and never watches for the sample.
    if (clipboardWatch) setUpClipboard();
  });
  review.didSet([this](const std::shared_ptr<const Review>& replaced) { publish(replaced); });
  clock.didSet([this](const auto&) { clockTicked(); });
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

std::optional<FactReadings> AppModel::liveReadings() const {
  std::optional<FactReadings> state;
  if (*day_->stateNow) state = (*day_->stateNow)->state.readings((*day_->stateNow)->at);
  if (*review) {
    if (auto readings = (*review)->readings()) return readings->merging(state);
  }
  return state;
}

// ---- Operations of the start ---------------------------------------------------------------

void AppModel::focusAlert(const std::string& id, const std::string& title) {
  if (id.starts_with("read|") || id.starts_with("digest|")) {
    workspace.select(Workspace::SidebarItem::of(Workspace::Page::overview()));
    return;
  }
  if (!*review || !*book) return;
  if (auto found = TradeFocus::alert(id, title, (*review)->trips, **book, *rules_->adopted)) focus = std::move(found);
}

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

void AppModel::clockTicked() {
  day_->clockMoved();
  // Only while the panel is wanted: switching it off closed it already.
  if (*settings_->sessionHUD) positions_->showSession();
  publishSnapshot();
  week_->postWeek();
  postAutopsy();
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

ModelGround& groundOf(AppModel& model) { return model; }
const ModelGround& groundOf(const AppModel& model) { return model; }

ReviewModel& reviewOf(AppModel& model) { return model.reviewModel(); }
const ReviewModel& reviewOf(const AppModel& model) { return model.reviewModel(); }

RulesModel& rulesOf(AppModel& model) { return model.rulesModel(); }
const RulesModel& rulesOf(const AppModel& model) { return model.rulesModel(); }

OwnRulesModel& ownRulesOf(AppModel& model) { return model.ownRulesModel(); }
const OwnRulesModel& ownRulesOf(const AppModel& model) { return model.ownRulesModel(); }

DayModel& dayOf(AppModel& model) { return model.dayModel(); }
const DayModel& dayOf(const AppModel& model) { return model.dayModel(); }

PositionsModel& positionsOf(AppModel& model) { return model.positionsModel(); }
const PositionsModel& positionsOf(const AppModel& model) { return model.positionsModel(); }

SealsModel& sealsOf(AppModel& model) { return model.sealsModel(); }
const SealsModel& sealsOf(const AppModel& model) { return model.sealsModel(); }

VaultModel& vaultOf(AppModel& model) { return model.vaultModel(); }
const VaultModel& vaultOf(const AppModel& model) { return model.vaultModel(); }

WalletsModel& walletsOf(AppModel& model) { return model.walletsModel(); }
const WalletsModel& walletsOf(const AppModel& model) { return model.walletsModel(); }

SyncModel& syncOf(AppModel& model) { return model.syncModel(); }
const SyncModel& syncOf(const AppModel& model) { return model.syncModel(); }

NotesModel& notesOf(AppModel& model) { return model.notesModel(); }
const NotesModel& notesOf(const AppModel& model) { return model.notesModel(); }

AdvisorsModel& advisorsOf(AppModel& model) { return model.advisorsModel(); }
const AdvisorsModel& advisorsOf(const AppModel& model) { return model.advisorsModel(); }

JournalModel& journalOf(AppModel& model) { return model.journalModel(); }
const JournalModel& journalOf(const AppModel& model) { return model.journalModel(); }

GateModel& gateOf(AppModel& model) { return model.gateModel(); }
const GateModel& gateOf(const AppModel& model) { return model.gateModel(); }

WeekModel& weekOf(AppModel& model) { return model.weekModel(); }
const WeekModel& weekOf(const AppModel& model) { return model.weekModel(); }

SettingsModel& settingsOf(AppModel& model) { return model.settingsModel(); }
const SettingsModel& settingsOf(const AppModel& model) { return model.settingsModel(); }

UndoModel& undoOf(AppModel& model) { return model.undoModel(); }
const UndoModel& undoOf(const AppModel& model) { return model.undoModel(); }

LensesModel& lensesOf(AppModel& model) { return model.lensesModel(); }
const LensesModel& lensesOf(const AppModel& model) { return model.lensesModel(); }

ProblemsModel& problemsOf(AppModel& model) { return model.problemsModel(); }
const ProblemsModel& problemsOf(const AppModel& model) { return model.problemsModel(); }

}  // namespace qx::app
