#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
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
#include "Prices/PriceTape.h"
#include "Records/Alert.h"
#include "Records/LedgerPolicy.h"
#include "Records/NotificationCommand.h"

namespace qx::app {

/// The application's central model: one per process, on the GUI thread. It owns the capabilities
/// below over the ground, hands each, when it is made, the fields it reads of the others, and
/// carries out what one asks of another (a new review re-forms the rules' states, the seals and
/// the snapshot; a stop changes the standing). Code that shows one capability includes that
/// capability's header and reaches it through its accessor (`rulesOf(model)`), never this whole.
class AppModel final : public ModelGround,
                       private ReportSource,
                       private GateWatcher,
                       private AdvisorSource,
                       private UndoTarget,
                       private NotesWatcher,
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
  /// Made after the settings and the rules, whose fields it reads, and gone after every other
  /// capability, so nothing that still runs finds it gone.
  std::unique_ptr<ReviewModel> reviews_;

 public:
  explicit AppModel(AppSetup setup = AppSetup::standard());
  ~AppModel();
  AppModel(const AppModel&) = delete;
  AppModel& operator=(const AppModel&) = delete;
  // What the model holds beside its capabilities, and its operations that compose several; those
  // that code outside the model reaches are told in Model/AppModelMaker.h.
  std::shared_ptr<PriceTape> tape;
  /// The loop that records the prices of the assets of the last `recordTape` into `tape`.
  std::unique_ptr<TapeLoop> tapeLoop;
  void recordTape(std::vector<AssetID> assets);
  Observed<std::vector<std::string>> postedAlerts;
  InFlight followUps;
  /// Running while the copied-tokens setting is on for the trader's own wallets.
  std::unique_ptr<ClipboardWatch> clipboardWatch;
  void setUpClipboard();
  std::optional<FactReadings> liveReadings() const;
  void readInbox();
  void run(const NotificationCommand& command);
  std::unique_ptr<FloatingPanel> autopsyPanel = std::make_unique<FloatingPanel>();
  void announce(const std::vector<Alert>& batch);
  /// Restarts the tape loop over the open positions of the last 7 days (no coin, no stablecoin)
  /// and the looks still in their window while looks are kept; none for the sample trader.
  void updateTape();
  LedgerPolicy policy() const;
  void focusAlert(const std::string& id, const std::string& title);
  /// One beat of the model's clock at `at`: the clock moves there, then every time-based feature
  /// runs in its fixed order. The refresh loop beats at each pass and when it starts.
  void tick(Date at);
  /// Leaves the caches and the re-creatable records out of backups; off the GUI thread.
  static void excludeDerivedStorageFromBackup();

 private:
  /// Each capability's accessor (`rulesOf(model)`, declared in its header) reaches it here.
  friend struct Capabilities;
  void wireObservers();
  /// Publishes the current review, which replaced `replaced`.
  void publish(const std::shared_ptr<const Review>& replaced);
  /// The proposed rule book of the current review with the own rules' findings, or none.
  void rebuildBook();
  /// The trader's stop changed, whoever wrote it: the refresh follows it, the clock comes to
  /// the change, then the standing's alerts, one snapshot and the stop's Shortcut.
  void stopChanged();
  /// The end of the last trading session, posted once with its card (AppModelNotices.cpp).
  void postAutopsy();
  /// The badge, the satellites' snapshot and the follow-ups that move with it
  /// (AppModelSnapshot.cpp).
  void publishSnapshot();
  SnapshotWriter snapshots_;
  ReportReads reportReads() const override;
  ProblemsModel problemReport_{*this, problems, *this};
  void gateChanged() override { publishSnapshot(); }
  std::unique_ptr<GateModel> gate_;
  std::unique_ptr<JournalModel> journal_;
  LedgerPolicy advisePolicy() const override { return policy(); }
  LocalModelServer adviseServer() const override;
  std::unique_ptr<AdvisorsModel> advisors_;
  void revert(const UndoModel::Undo& undo) override { undo(*this); }
  UndoModel undo_{*this};
  void notesWritten() override;
  std::unique_ptr<NotesModel> notes_;
  std::unique_ptr<SealsModel> seals_;
  std::unique_ptr<LensesModel> lenses_;
  std::optional<NextRule> weekNextRule() const override { return rules_->nextRule(); }
  void weekAnnounce(const std::vector<Alert>& batch) override { announce(batch); }
  std::unique_ptr<WeekModel> week_;
  // What the others ask of each other, beside each capability; the reads are handed in.
  void syncTakeRecords() override;
  void syncApplyConnections(const Connections& next) override { settings_->apply(next); }
  void syncRunReview() override { reviews_->runReview(false, false); }
  void syncMergeLooks() override { positions_->mergeMirroredLooks(); }
  void syncStopShortcut(const std::optional<std::string>& name) override { day_->stopShortcut = name; }
  void syncEndShortcut(const std::optional<std::string>& name) override { day_->endShortcut = name; }
  std::unique_ptr<SyncModel> sync_;
  void walletsRunReview() override { reviews_->runReview(false, false); }
  void walletsSampleReviewer(const std::shared_ptr<const Sample>& sample) override { reviews_->sampleShown(sample); }
  void walletsRecords(const Sample* sample) override;
  void walletsVault(bool sample) override { vault_->readBack(sample); }
  std::unique_ptr<WalletsModel> walletsModel_;
  std::optional<double> rulesWalletSize() const override { return reviews_->walletSize(); }
  std::vector<std::pair<std::string, std::string>> rulesBooks() const override;
  std::vector<Date> rulesStopStarts() const override { return day_->stopStarts(); }
  std::optional<ReviewMark> rulesChangeBase() const override { return reviews_->changeBase(); }
  void rulesAdoptedWritten() override;
  std::unique_ptr<RulesModel> rules_;
  void switchWritten(Switch which) override;
  void settingsDuneKeyChanged() override { reviews_->duneKeyChanged(); }
  void settingsSourcesChanged(const Connections& next) override { reviews_->sourcesChanged(next); }
  void settingsRunReview() override { reviews_->runReview(false, false); }
  void settingsProbeLocalModel() override { advisors_->probeLocalModel(); }
  /// Made first after the settings store, so that what the store tells reaches it.
  std::unique_ptr<SettingsModel> settings_;
  void ownRulesAdopt(const std::string& text, std::vector<AdoptedRule> next) override;
  void ownRulesRunShadows() override { rules_->runShadows(); }
  void ownRulesWritten() override { rebuildBook(); }
  std::unique_ptr<OwnRulesModel> ownRules_;
  std::optional<double> vaultThesisFloor() const override { return positions_->thesisFloor(); }
  void vaultChangeAdopted(const std::string& text,
                          const std::function<void(std::vector<AdoptedRule>&)>& edit) override;
  std::unique_ptr<VaultModel> vault_;
  bool positionsStopHolds() const override { return day_->stopHolds(); }
  void positionsPulse(const Pulse& pulse) override;
  void positionsOfferVaultBuy(const AssetID& asset, std::optional<double> price, std::function<void()> done) override;
  void positionsPublishSnapshot() override { publishSnapshot(); }
  void positionsUpdateTape() override { updateTape(); }
  void positionsMarksBack(std::map<std::string, ReviewMark> marks) override;
  std::unique_ptr<PositionsModel> positions_;
  void dayAnnounce(const std::vector<Alert>& batch) override { announce(batch); }
  void daySyncFirewall() override { vault_->syncFirewall(true); }
  void dayStopChanged() override { stopChanged(); }
  void daySnapshot() override { publishSnapshot(); }
  /// Made before positions and the vaults, which read its stop, and gone before them: nothing calls
  /// the day while they go, and what comes back from its tasks and pulse watch ends with it.
  std::unique_ptr<DayModel> day_;
  // What the reviews ask of the others, and read of those made after them.
  void reviewSettleVault() override { vault_->settleVault(); }
  void reviewLoadAdvisors(const std::vector<Wallet>& list, const LedgerPolicy& read) override;
  LedgerPolicy reviewPolicy() const override { return policy(); }
  std::vector<Date> reviewStopStarts() const override { return day_->stopStarts(); }
  RuleBook::RuleIDs reviewRulesOn() const override { return rules_->rulesOn(); }
  bool reviewKeepsLooks() const override { return *positions_->keepLooks; }
  std::vector<Look> reviewLooks(Date now) const override { return positions_->lookBook->all(now); }
  bool reviewExamine() const override { return *day_->examine; }
  PulseRead reviewPulses() const override;
  bool reviewStopHolds(Date now) const override;
  void reviewTick(Date now) override { tick(now); }
};

}  // namespace qx::app
