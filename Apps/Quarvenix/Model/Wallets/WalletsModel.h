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
#include <vector>

#include "Foundation/AssetID.h"
#include "Foundation/Wallet.h"
#include "Model/Async.h"
#include "Model/ModelGround.h"
#include "Records/WalletSuggestion.h"

namespace qx {
struct Sample;
}

namespace qx::app {

class AppModel;

/// The trader's wallets: watching and dropping them, the imported exchange files, the left-out
/// tokens, the suggested and not-mine wallets, and the sample trader. Part of the application's
/// model: `AppModel` owns it and wires what it tells the others.
class WalletsModel : public virtual ModelGround {
 public:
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

 private:
  void restoreToken(const AssetID& token, const std::string& symbol);
  void restore(const Wallet& wallet, std::size_t at);
  /// Through `walletsHooks_`: the undo history forgotten, a review, an undoable change; each
  /// does nothing while unwired.
  void forgetUndoHistory();
  void reread();
  void recordUndo(const std::string& name, const std::optional<std::string>& shown, std::function<void()> revert);

 public:
  /// Switches the model to the made-up sample trader (the wallets are already the sample's).
  void showSample();
  /// Wallets that look like the trader's, less the ones they said are not.
  std::vector<WalletSuggestion> suggestions() const;
  void setNotMine(const std::string& address, bool notMine);

 protected:
  WalletsModel();
  ~WalletsModel();
  /// What the wallets ask of the other capabilities; wired by the model that owns this
  /// capability.
  struct Hooks {
    /// Forgets the undo history, which refers to the records being replaced.
    std::function<void()> forgetUndo;
    /// A review of the wallets shown.
    std::function<void()> runReview;
    /// Records an undoable change: its name, the toast's text when it differs, the revert.
    std::function<void(const std::string& name, const std::optional<std::string>& shown, std::function<void()> revert)>
        undoable;
    /// Makes the reviewer of `sample`; none drops it.
    std::function<void(const std::shared_ptr<const Sample>& sample)> sampleReviewer;
    /// The adopted rules, the rule choices and the notes: the sample's, or the trader's stored
    /// ones when none is given.
    std::function<void(const Sample* sample)> records;
    /// The vault: none for the sample trader, the stored one for the trader.
    std::function<void(bool sample)> vault;
  };
  Hooks walletsHooks_{};

 private:
  friend class AppModel;
};

/// The capability of `model`, for code that holds the model without seeing it whole.
WalletsModel& walletsOf(AppModel& model);
const WalletsModel& walletsOf(const AppModel& model);

}  // namespace qx::app
