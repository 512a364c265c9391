#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Model/Advisors/AdvisorsModel.h"
#include "Model/AppSetup.h"
#include "Model/Async.h"
#include "Model/ClipboardWatch.h"
#include "Model/Day/DayModel.h"
#include "Model/FloatingPanel.h"
#include "Model/Gate/GateModel.h"
#include "Model/Journal/JournalModel.h"
#include "Model/Lenses/LensesModel.h"
#include "Model/ModelGround.h"
#include "Model/Notes/NotesModel.h"
#include "Model/OwnRules/OwnRulesModel.h"
#include "Model/Positions/PositionsModel.h"
#include "Model/Problems/ProblemsModel.h"
#include "Model/Review/ReviewModel.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Seals/SealsModel.h"
#include "Model/Settings/SettingsModel.h"
#include "Model/SnapshotWriter.h"
#include "Model/Sync/SyncModel.h"
#include "Model/TapeLoop.h"
#include "Model/Undo/UndoModel.h"
#include "Model/Vault/VaultModel.h"
#include "Model/Wallets/WalletsModel.h"
#include "Model/Week/WeekModel.h"
#include "PreTrade/Autopsy.h"
#include "Prices/PriceTape.h"
#include "Records/Alert.h"
#include "Records/LedgerPolicy.h"
#include "Records/MarketFamily.h"
#include "Records/NotificationCommand.h"
#include "Records/Regime.h"
#include "Records/Review.h"
#include "Trades/TradeFocus.h"

namespace qx::app {

/// The application's central model: one per process, on the GUI thread. It keeps the
/// trader's settings and collections, owns the stores and services of the application side,
/// runs review runs through the review object and publishes each new review to the rest of
/// the application. Every `Observed` member notifies its subscribers when it changes; its
/// storage observer (saving to the settings store and the follow-ups) runs on every write.
/// It owns the capabilities below and wires what one tells another: a new review re-forms the
/// rules' states, the seals and the snapshot, a stop changes the standing. Code that shows one
/// capability includes that capability's header and reaches it through its accessor
/// (`rulesOf(model)`), never this whole.
class AppModel final : public ModelGround,
                       private ReportSource,
                       private GateWatcher,
                       private AdvisorSource,
                       private UndoTarget,
                       private NotesWatcher,
                       private LensesSource,
                       private WeekSource,
                       private SyncPeer,
                       private WalletsPeer,
                       private RulesPeer,
                       private SettingsPeer,
                       private OwnRulesPeer,
                       private VaultPeer,
                       private PositionsPeer,
                       private DayPeer,
                       private ReviewPeer {
 private:
  /// Made right after the settings store, which it reads, before every other capability and
  /// the model's own members; gone after all of them, so nothing that still runs finds it gone.
  std::unique_ptr<ReviewModel> reviews_;

 public:
  explicit AppModel(AppSetup setup = AppSetup::standard());
  ~AppModel();
  AppModel(const AppModel&) = delete;
  AppModel& operator=(const AppModel&) = delete;
  std::shared_ptr<PriceTape> tape;
  /// The running loop that records the prices of `assets` into `tape`; none while no token
  /// is recorded.
  std::unique_ptr<TapeLoop> tapeLoop;
  /// Replaces the tape loop by one over `assets`; an empty list leaves none running.
  void recordTape(std::vector<AssetID> assets);
  Observed<std::vector<std::string>> postedAlerts;
  /// The results that follow a published review and are computed after it (the own rules'
  /// result, and the shadow report and the pass book as their services join): each such
  /// computation holds a ticket while it runs. The render harness waits while any is held.
  InFlight followUps;
  /// The watch over tokens copied in other applications, running while the copied-tokens
  /// setting is on for the trader's own wallets.
  std::unique_ptr<ClipboardWatch> clipboardWatch;
  /// Starts the clipboard watch over the trader's wallets and the default token network while
  /// the setting is on and the wallets are not the sample; otherwise stops it.
  void setUpClipboard();
  /// The readings the rules see now: the review's readings merged with the state's (the
  /// state's win), or the state's alone.
  std::optional<FactReadings> liveReadings() const;
  /// Drains the group folder's inbox and applies its events, oldest first.
  void readInbox();
  /// Applies one command of a notification response or an inbox event.
  void run(const NotificationCommand& command);
  /// The floating panel of a finished session's card, kept for the life of the model.
  std::unique_ptr<FloatingPanel> autopsyPanel = std::make_unique<FloatingPanel>();
  /// Hands a batch of alerts to the trader: the reload Shortcut at a reload alert, then,
  /// with notifications on, the alerts not posted yet (trade alerts beyond the digest
  /// limit folded into one) and their ids remembered. Nothing for the sample trader.
  void announce(const std::vector<Alert>& batch);
  /// Restarts the price tape loop over the fresh open positions (opened within 7 days, no
  /// coin, no stablecoin) and, while looks are kept, the looks still inside their window;
  /// none for the sample trader or when the list is empty.
  void updateTape();
  /// The ledger policy of every review run: the native-coin choice and the left-out tokens
  /// whose keys name a known network.
  LedgerPolicy policy() const;
  /// A notification the trader opened: the overview for read and digest notices, else the
  /// trades behind the alert.
  void focusAlert(const std::string& id, const std::string& title);
  /// Marks the caches folder and the re-creatable files of the records folder as left out of
  /// backups. Runs off the GUI thread; every failure is skipped.
  static void excludeDerivedStorageFromBackup();
  /// Each capability the model owns, for the shell, the harness and the model's own code that
  /// hand a view the capabilities it shows.
  ReviewModel& reviewModel() { return *reviews_; }
  const ReviewModel& reviewModel() const { return *reviews_; }
  RulesModel& rulesModel() { return *rules_; }
  const RulesModel& rulesModel() const { return *rules_; }
  OwnRulesModel& ownRulesModel() { return *ownRules_; }
  const OwnRulesModel& ownRulesModel() const { return *ownRules_; }
  DayModel& dayModel() { return *day_; }
  const DayModel& dayModel() const { return *day_; }
  PositionsModel& positionsModel() { return *positions_; }
  const PositionsModel& positionsModel() const { return *positions_; }
  SealsModel& sealsModel() { return *seals_; }
  const SealsModel& sealsModel() const { return *seals_; }
  VaultModel& vaultModel() { return *vault_; }
  const VaultModel& vaultModel() const { return *vault_; }
  WalletsModel& walletsModel() { return *walletsModel_; }
  const WalletsModel& walletsModel() const { return *walletsModel_; }
  SyncModel& syncModel() { return *sync_; }
  const SyncModel& syncModel() const { return *sync_; }
  NotesModel& notesModel() { return *notes_; }
  const NotesModel& notesModel() const { return *notes_; }
  AdvisorsModel& advisorsModel() { return *advisors_; }
  const AdvisorsModel& advisorsModel() const { return *advisors_; }
  JournalModel& journalModel() { return *journal_; }
  const JournalModel& journalModel() const { return *journal_; }
  GateModel& gateModel() { return *gate_; }
  const GateModel& gateModel() const { return *gate_; }
  WeekModel& weekModel() { return *week_; }
  const WeekModel& weekModel() const { return *week_; }
  SettingsModel& settingsModel() { return *settings_; }
  const SettingsModel& settingsModel() const { return *settings_; }
  UndoModel& undoModel() { return undo_; }
  const UndoModel& undoModel() const { return undo_; }
  LensesModel& lensesModel() { return lenses_; }
  const LensesModel& lensesModel() const { return lenses_; }
  ProblemsModel& problemsModel() { return problemReport_; }
  const ProblemsModel& problemsModel() const { return problemReport_; }
  /// The writer of the snapshot, which remembers what it wrote last.
  const SnapshotWriter& snapshots() const { return snapshots_; }

 private:
  void wireObservers();
  void readSettings();
  /// Publishes the current review, which replaced `replaced`.
  void publish(const std::shared_ptr<const Review>& replaced);
  /// The proposed rule book of the current review with the own rules' findings; none
  /// without a review.
  void rebuildBook();
  /// The clock observer: every time-based feature, in its fixed order, after every
  /// assignment to `clock`.
  void clockTicked();
  /// Posts the end of the last trading session once, within 3 hours of its end, and shows
  /// its card in `autopsyPanel` (AppModelNotices.cpp).
  void postAutopsy();
  /// Shows the badge and writes the snapshot of the model's state for the satellites: the
  /// empty one without a review, for the sample trader, or while a wallet is unread and no
  /// stop holds; then the follow-ups that move with the shared state.
  void publishSnapshot();
  SnapshotWriter snapshots_;
  /// What the problem report reads of the capabilities.
  ReportReads reportReads() const override;
  ProblemsModel problemReport_{*this, *this};
  /// The satellites see each change of the gate.
  void gateChanged() override { publishSnapshot(); }
  /// Made once the settings store is, which it reads.
  std::unique_ptr<GateModel> gate_;
  std::unique_ptr<JournalModel> journal_;
  /// What a question to an advisor reads.
  std::vector<Wallet> adviseWallets() const override { return *reviews_->reviewedWallets; }
  LedgerPolicy advisePolicy() const override { return policy(); }
  TripNotes adviseNotes() const override { return *notes_->notes; }
  LocalModelServer adviseServer() const override;
  std::unique_ptr<AdvisorsModel> advisors_;
  /// Each revert runs on the whole model.
  void revert(const UndoModel::Undo& undo) override { undo(*this); }
  UndoModel undo_{*this};
  /// The trip badge counts the trips still undecided after each write of the notes.
  void notesWritten() override;
  /// Made once the settings store is, which it reads.
  std::unique_ptr<NotesModel> notes_;
  std::unique_ptr<SealsModel> seals_;
  /// What the slices read.
  const std::vector<AdoptedRule>& lensAdopted() const override { return *rules_->adopted; }
  std::size_t lensSeals() const override { return seals_->seals->size(); }
  std::size_t lensPlans() const override { return seals_->plans->size(); }
  const TripNotes& lensNotes() const override { return *notes_->notes; }
  std::optional<SealReport> lensSealReport(const Review& of) const override { return seals_->sealReport(of); }
  LensesModel lenses_{wallets, review, *setup_, *this};
  /// What the week reads and asks of the others.
  const std::vector<AdoptedRule>& weekAdopted() const override { return *rules_->adopted; }
  std::optional<NextRule> weekNextRule() const override { return rules_->nextRule(); }
  const ShadowReport* weekShadows() const override { return rules_->shadows->get(); }
  const TripNotes& weekNotes() const override { return *notes_->notes; }
  const std::vector<TradePlan>& weekPlans() const override { return *seals_->plans; }
  bool weekKeepsLooks() const override { return *positions_->keepLooks; }
  const std::vector<Look>& weekLooks() const override { return *positions_->lookList; }
  void weekAnnounce(const std::vector<Alert>& batch) override { announce(batch); }
  std::unique_ptr<WeekModel> week_;
  /// What the phone's values ask of the others.
  void syncForgetUndo() override;
  void syncTakeRecords() override;
  Connections syncConnections() const override { return *settings_->connections; }
  void syncApplyConnections(const Connections& next) override { settings_->apply(next); }
  void syncRunReview() override { reviews_->runReview(false, false); }
  void syncMergeLooks() override { positions_->mergeMirroredLooks(); }
  std::optional<std::string> syncVaultAddress() const override;
  void syncStopShortcut(const std::optional<std::string>& name) override { day_->stopShortcut = name; }
  void syncEndShortcut(const std::optional<std::string>& name) override { day_->endShortcut = name; }
  std::unique_ptr<SyncModel> sync_;
  /// What the wallets ask of the others.
  void walletsForgetUndo() override { undo_.clearUndo(); }
  void walletsRunReview() override { reviews_->runReview(false, false); }
  void walletsUndoable(const std::string& name, const std::optional<std::string>& shown,
                       std::function<void()> revert) override;
  void walletsSampleReviewer(const std::shared_ptr<const Sample>& sample) override;
  void walletsRecords(const Sample* sample) override;
  void walletsVault(bool sample) override;
  std::unique_ptr<WalletsModel> walletsModel_;
  /// What the rules read and ask of the others.
  StandingShown rulesStandingShown() const override;
  std::optional<double> rulesAccountSize() const override { return *settings_->accountSize; }
  std::optional<double> rulesWalletSize() const override { return reviews_->walletSize(); }
  void rulesRegisterUndo(const std::string& text, const std::optional<std::string>& shown,
                         const std::optional<std::string>& spoken, const std::optional<std::pair<double, double>>& keeps,
                         std::function<void(AppModel&)> undo) override;
  std::vector<std::pair<std::string, std::string>> rulesBooks() const override;
  std::vector<Date> rulesStopStarts() const override { return day_->stopStarts(); }
  InFlight::Ticket rulesFollowUp() override { return followUps.start(); }
  std::optional<ReviewMark> rulesChangeBase() const override { return reviews_->changeBase(); }
  void rulesAdoptedWritten() override;
  std::unique_ptr<RulesModel> rules_;
  /// What the settings ask of the others.
  void switchWritten(Switch which) override;
  void settingsDuneKeyChanged() override;
  void settingsSourcesChanged(const Connections& next) override;
  void settingsRunReview() override { reviews_->runReview(false, false); }
  void settingsProbeLocalModel() override { advisors_->probeLocalModel(); }
  /// Made first, as the settings store is, so that what the store tells reaches it.
  std::unique_ptr<SettingsModel> settings_;
  /// What the own rules read and ask of the others.
  InFlight::Ticket ownRulesFollowUp() override { return followUps.start(); }
  const std::vector<AdoptedRule>& ownRulesAdopted() const override { return *rules_->adopted; }
  void ownRulesAdopt(const std::string& text, std::vector<AdoptedRule> next) override;
  void ownRulesRunShadows() override { rules_->runShadows(); }
  void ownRulesWritten() override { rebuildBook(); }
  std::unique_ptr<OwnRulesModel> ownRules_;
  /// What the vaults read and ask of the others.
  const std::vector<AdoptedRule>& vaultAdopted() const override { return *rules_->adopted; }
  std::optional<ManualStop> vaultManualStop() const override { return *day_->manualStop; }
  std::string vaultRulesText() const override { return *ownRules_->rulesText; }
  std::shared_ptr<ReviewActor> vaultReviewer() const override { return *reviews_->reviewer; }
  bool vaultNotify() const override { return *settings_->notify; }
  bool vaultAskThesis() const override { return *settings_->askThesis; }
  std::optional<double> vaultThesisFloor() const override { return positions_->thesisFloor(); }
  std::optional<FactReadings> vaultReadings() const override { return liveReadings(); }
  void vaultKeepPlan(const TradePlan& plan) override { seals_->keepPlan(plan); }
  std::optional<Seal> vaultSeal(const TradePlan& plan) const override { return seals_->seal(plan); }
  std::optional<CardState> vaultCard() const override { return *positions_->card; }
  void vaultSetCard(CardState next) override { positions_->card = std::move(next); }
  void vaultCloseCardSoon() override { positions_->closeCard(PositionsModel::cardStays); }
  void vaultShowCard(const AssetID& asset) override { positions_->showCard(asset, std::nullopt, false); }
  void vaultCancelCardClosing() override { positions_->cancelCardClosing(); }
  void vaultChangeAdopted(const std::string& text,
                          const std::function<void(std::vector<AdoptedRule>&)>& edit) override;
  /// Made where the firewall model was opened before: right after the clipboard watch.
  std::unique_ptr<VaultModel> vault_;
  /// What positions and the pre-trade check read and ask of the others.
  const std::vector<AdoptedRule>& positionsAdopted() const override { return *rules_->adopted; }
  bool positionsStopHolds() const override { return day_->stopHolds(); }
  std::optional<ManualStop> positionsManualStop() const override { return *day_->manualStop; }
  std::optional<FactReadings> positionsReadings() const override { return liveReadings(); }
  const std::shared_ptr<ReviewActor>& positionsReviewer() const override { return *reviews_->reviewer; }
  const std::vector<TradePlan>& positionsPlans() const override { return *seals_->plans; }
  void positionsSetPlans(std::vector<TradePlan> next) override { seals_->plans = std::move(next); }
  void positionsKeepPlan(const TradePlan& plan) override { seals_->keepPlan(plan); }
  std::optional<double> positionsDrift() const override {
    return *day_->stateNow ? (*day_->stateNow)->state.drift : std::nullopt;
  }
  bool positionsHotKeys() const override { return *settings_->hotKeys; }
  bool positionsExamine() const override { return *day_->examine; }
  bool positionsSessionHUD() const override { return *settings_->sessionHUD; }
  void positionsPulse(const Pulse& pulse) override;
  void positionsOfferVaultBuy(const AssetID& asset, std::optional<double> price, std::function<void()> done) override {
    vault_->offerVaultBuy(asset, price, std::move(done));
  }
  void positionsPublishSnapshot() override { publishSnapshot(); }
  void positionsUpdateTape() override { updateTape(); }
  const std::shared_ptr<PriceTape>& positionsTape() const override { return tape; }
  InFlight::Ticket positionsFollowUp() override { return followUps.start(); }
  const TripNotes& positionsNotes() const override { return *notes_->notes; }
  void positionsMarksBack(std::map<std::string, ReviewMark> marks) override;
  /// Made with the clipboard watch, over the same desk.
  std::unique_ptr<PositionsModel> positions_;
  /// What the day reads and asks of the others.
  const std::vector<AdoptedRule>& dayAdopted() const override { return *rules_->adopted; }
  const TripNotes& dayNotes() const override { return *notes_->notes; }
  bool dayNotify() const override { return *settings_->notify; }
  bool dayMenuBar() const override { return *settings_->menuBar; }
  bool dayAskTags() const override { return *notes_->askTags; }
  std::optional<Date> dayCheckedAt() const override { return *reviews_->checkedAt; }
  const std::vector<Wallet>& dayReviewedWallets() const override { return *reviews_->reviewedWallets; }
  std::optional<FactReadings> dayReadings() const override { return liveReadings(); }
  void dayAnnounce(const std::vector<Alert>& batch) override { announce(batch); }
  void daySyncFirewall() override { vault_->syncFirewall(true); }
  void dayStopChanged() override { reviews_->scheduleRefresh(); }
  void daySnapshot() override { publishSnapshot(); }
  void dayTick(Date at) override { clock = at; }
  /// Made right after the settings store and the settings, which it reads, and before the
  /// capabilities that ask it of the stop (positions, the vaults). It is declared after them, so
  /// it goes before them; nothing calls the day while they go, and what still comes back later
  /// from its tasks and its pulse watch ends with its own lifetime. The model's destructor, which
  /// cancels the running read, runs while it is still here.
  std::unique_ptr<DayModel> day_;
  /// What the reads take of the others and ask of them.
  void reviewSettleVault() override { vault_->settleVault(); }
  void reviewLoadAdvisors(const std::vector<Wallet>& list, const LedgerPolicy& read) override {
    advisors_->advisors->load(list, read);
  }
  LedgerPolicy reviewPolicy() const override { return policy(); }
  std::vector<Date> reviewStopStarts() const override { return day_->stopStarts(); }
  const std::vector<AdoptedRule>& reviewAdopted() const override { return *rules_->adopted; }
  RuleBook::RuleIDs reviewRulesOn() const override { return rules_->rulesOn(); }
  bool reviewKeepsLooks() const override { return *positions_->keepLooks; }
  std::vector<Look> reviewLooks(Date now) const override { return positions_->lookBook->all(now); }
  bool reviewExamine() const override { return *day_->examine; }
  PulseRead reviewPulses() const override;
  bool reviewMenuBar() const override { return *settings_->menuBar; }
  bool reviewNotify() const override { return *settings_->notify; }
  bool reviewStopHolds(Date now) const override {
    return day_->manualStop->has_value() && (*day_->manualStop)->holds(now);
  }
  const Connections& reviewConnections() const override { return *settings_->connections; }
  std::shared_ptr<PriceTape> reviewTape() const override { return tape; }
  bool reviewComparePublic() const override { return *settings_->comparePublic; }
  void reviewRegisterUndo(const std::string& name, UndoModel::Undo undo) override {
    undo_.registerUndo(name, std::nullopt, std::nullopt, std::nullopt, std::move(undo));
  }

};

}  // namespace qx::app
