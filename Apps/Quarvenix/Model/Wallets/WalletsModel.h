#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Model/Lifetime.h"
#include "Foundation/AssetID.h"
#include "Foundation/Wallet.h"
#include "Model/Async.h"
#include "Model/Undoable.h"
#include "Records/WalletSuggestion.h"

namespace qx {
class SavedState;
struct Review;
struct Sample;
}  // namespace qx

namespace qx::app {

class AppModel;
struct AppSetup;

/// What the wallets ask of the other capabilities.
class WalletsPeer {
 public:
  /// A review of the wallets shown.
  virtual void walletsRunReview() = 0;
  /// Makes the reviewer of `sample`; none drops it.
  virtual void walletsSampleReviewer(const std::shared_ptr<const Sample>& sample) = 0;
  /// The adopted rules, the rule choices and the notes: the sample's, or the trader's stored
  /// ones when none is given.
  virtual void walletsRecords(const Sample* sample) = 0;
  /// The vault: none for the sample trader, the stored one for the trader.
  virtual void walletsVault(bool sample) = 0;

 protected:
  ~WalletsPeer() = default;
};

/// The trader's wallets: watching and dropping them, the imported exchange files, the left-out
/// tokens, the suggested and not-mine wallets, and the sample trader. The left-out tokens and the
/// not-mine wallets are read from the settings store when made and saved there on every write (the
/// left-out tokens only while the trader's own wallets are shown). The model owns one, over the
/// ground's settings store, its wallet list and review (which this capability replaces), the
/// setup's clock and calendar, the undo history and what the wallets ask of the others.
class WalletsModel {
 public:
  WalletsModel(SavedState& saved, Observed<std::vector<Wallet>>& wallets,
               Observed<std::shared_ptr<const Review>>& review, const AppSetup& setup, Undoable& undo,
               WalletsPeer& peer);
  ~WalletsModel();
  WalletsModel(const WalletsModel&) = delete;
  WalletsModel& operator=(const WalletsModel&) = delete;

  Observed<std::map<std::string, std::string>> leftOut;
  Observed<std::set<std::string>> notMine;
  Observed<bool> addingWallet;
  Observed<std::optional<std::string>> walletToAdd;
  /// Trade files being imported off the GUI thread (`importFiles`); 0 when none.
  Observed<std::int64_t> importing;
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
  /// Removes the sample trader ("Remove Sample"): the wallet list empties, and is saved so, and
  /// the trader's own saved state comes back in place of the sample's.
  void removeSample();
  /// Shows the sample trader in place of the watched wallets, saved as the wallet list, and
  /// reads it; one undoable step ("Use the Sample Trader") whose undo puts the wallet list
  /// back exactly as it was, saved, with the trader's own state.
  void useSample();
  /// Stops watching a wallet (an import's files are deleted, without undo).
  void remove(const Wallet& wallet);
  /// Leaves a token out of the review, undoably; `showAgain` takes a saved key back in.
  void removeToken(const AssetID& token, const std::string& symbol);
  void showAgain(const std::string& savedKey);

 private:
  /// Puts the trader's saved state back in place of the sample trader's; the callers have
  /// emptied the wallet list already.
  void leaveSample();
  void restoreToken(const AssetID& token, const std::string& symbol);
  void restore(const Wallet& wallet, std::size_t at);
  /// The undo history forgotten (its steps refer to the records being replaced), a review of the
  /// wallets shown, an undoable change with the toast's text when it differs from its name.
  void forgetUndoHistory();
  void reread();
  void recordUndo(const std::string& name, const std::optional<std::string>& shown, std::function<void()> revert);

 public:
  /// Switches the model to the made-up sample trader (the wallets are already the sample's).
  void showSample();
  /// Wallets that look like the trader's, less the ones they said are not.
  std::vector<WalletSuggestion> suggestions() const;
  void setNotMine(const std::string& address, bool notMine);

 private:
  bool showsSample() const;
  /// Runs `work` later on the GUI thread, unless this object is gone by then.
  void later(std::function<void()> work);
  SavedState& saved_;
  Observed<std::vector<Wallet>>& wallets_;
  Observed<std::shared_ptr<const Review>>& review_;
  const AppSetup& setup_;
  Undoable& undo_;
  WalletsPeer& peer_;
  /// Work that comes back later does nothing once this object is gone.
  Lifetime life_;
};

/// The capability of `model`, for code that holds the model without seeing it whole.
WalletsModel& walletsOf(AppModel& model);
const WalletsModel& walletsOf(const AppModel& model);

}  // namespace qx::app
