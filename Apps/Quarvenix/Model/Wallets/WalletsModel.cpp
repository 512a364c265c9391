// The watched wallets and the tokens left out of the review, exchange imports, the sample
// trader and the wallets the review suggests.
#include "Model/Wallets/WalletsModel.h"

#include <algorithm>
#include <utility>

#include "Foundation/AtomicFile.h"
#include "Foundation/L10n.h"
#include "Model/AppSetup.h"
#include "Model/SampleWallets.h"
#include "Records/Review.h"
#include "Sample/Sample.h"
#include "SavedState/SavedState.h"
#include "Theme/Display.h"
#include "Venues/ExchangeCSV.h"
#include "Venues/ImportStore.h"

namespace qx::app {

namespace {

/// "<file>: Vornacle can't read this file. …", the answer to a file that is not a known
/// exchange export in UTF-8.
std::string unreadable(const std::string& name) {
  // The first part is a file name, the second the names of the exchanges whose files can be read.
  return L10n("%@: Vornacle can't read this file. Use a trade history CSV from %@.", {name, ImportParser::venueNames()});
}

/// The name of a removed wallet or token in its toast and undo action.
std::string removedText(const std::string& name) {
  // A wallet's or a token's name.
  return L10n("%@ removed", {name});
}

/// "0x12…cdef": the first and last four characters of an address.
std::string shortAddress(const std::string& address) {
  if (address.size() <= 8) return address;
  return address.substr(0, 4) + "\u2026" + address.substr(address.size() - 4);
}

}  // namespace

std::optional<std::filesystem::path> WalletsModel::importsFolder() { return ImportStore::defaultFolder(); }

// ---- Imports -----------------------------------------------------------------------------------

namespace {

/// What the worker made of one file: the sentences for the trader and the exchange whose
/// account is to be added, if any.
struct FileImport {
  std::vector<std::string> sentences{};
  std::optional<Network> venue{};
};

/// "Not included: …", most frequent reason first; none when nothing was left out.
std::optional<std::string> leftOutSentence(const std::map<std::string, std::int64_t>& rejected) {
  if (rejected.empty()) return std::nullopt;
  std::vector<std::pair<std::string, std::int64_t>> reasons(rejected.begin(), rejected.end());
  std::stable_sort(reasons.begin(), reasons.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  std::string list;
  for (const auto& [reason, count] : reasons) {
    if (!list.empty()) list += ", ";
    list += std::to_string(count) + " " + reason;
  }
  // Counts of rows, each with why it was left out.
  return L10n("Not included: %@.", {list});
}

/// Steps 1.–6. of an import, on any thread: the file read and checked once, then kept.
FileImport importOne(const std::filesystem::path& file, const std::optional<std::filesystem::path>& folder) {
  // 1.–3. The file as UTF-8 text in a layout the parser knows, and its venue.
  const auto name = file.filename().string();
  ImportStore::Loaded loaded;
  try {
    loaded = ImportStore::load(file);
  } catch (const std::exception&) {
    return {{unreadable(name)}, std::nullopt};
  }
  if (!loaded.utf8 || !loaded.summary) return {{unreadable(name)}, std::nullopt};
  const auto& summary = *loaded.summary;
  const auto venue = summary.venue;

  // A file that gives no trade (a header alone, or nothing but rows left out) is no import:
  // nothing is kept and no empty account is added.
  if (summary.rows == 0) {
    // The first part is a file name.
    FileImport none{{L10n("%@: this file holds no trades Vornacle can read.", {name})}, std::nullopt};
    if (auto sentence = leftOutSentence(summary.rejected)) none.sentences.push_back(std::move(*sentence));
    return none;
  }

  // 4. A copy in the imports folder under the venue's name, of the bytes just read.
  std::optional<ImportStore::Added> added;
  try {
    added = ImportStore(folder).keep(loaded, venue.name());
  } catch (const std::exception& failure) {
    return {{name + ": " + failure.what()}, std::nullopt};
  }
  if (!added) return {{unreadable(name)}, std::nullopt};

  // 5.–6. What was read, and what was left out.
  FileImport result{{}, venue};
  if (added->duplicate) {
    // The first part is a file name.
    result.sentences.push_back(L10n("%@: you've already imported this file.", {name}));
  } else {
    // A file name, a number of fills and an exchange. Its rows are fills, which the review
    // pairs into trades: the window's trades are round trips, so the count says what it counts.
    result.sentences.push_back(
        Display::inflected("%@: ^[%lld fill](inflect: true) from %@.", {name, added->rows, venue.name()}));
  }
  if (auto sentence = leftOutSentence(added->rejected)) result.sentences.push_back(std::move(*sentence));
  return result;
}

/// Steps 7.–8. on the GUI thread: the import wallet (also for a file imported before: the
/// list is merged and saved and read again all the same) and the sentences joined.
std::string finishImport(WalletsModel& model, const FileImport& imported) {
  if (imported.venue) {
    const auto& venue = *imported.venue;
    if (auto wallet = Wallet::create(ImportStore::account(venue, venue.name()), venue.name(), {venue})) model.add(*wallet);
  }
  std::string message;
  for (const auto& sentence : imported.sentences) message += (message.empty() ? "" : " ") + sentence;
  return message;
}

}  // namespace

std::string WalletsModel::importTrades(const std::filesystem::path& file) {
  return finishImport(*this, importOne(file, importsFolder()));
}

void WalletsModel::importFiles(std::vector<std::filesystem::path> files, std::function<void(const std::string&)> done) {
  importing = *importing + 1;
  Task<std::vector<FileImport>>::start(
      [files = std::move(files), folder = importsFolder()](std::stop_token) {
        std::vector<FileImport> each;
        for (const auto& file : files) each.push_back(importOne(file, folder));
        return each;
      },
      life_.guard([this, done = std::move(done)](Task<std::vector<FileImport>>::Outcome outcome) {
        std::vector<std::string> said;
        if (auto* each = std::get_if<std::vector<FileImport>>(&outcome)) {
          for (const auto& imported : *each) said.push_back(finishImport(*this, imported));
        } else {
          try {
            std::rethrow_exception(std::get<std::exception_ptr>(outcome));
          } catch (const std::exception& failure) {
            said.push_back(failure.what());
          }
        }
        importing = *importing - 1;
        std::string report;
        for (const auto& text : said) report += (report.empty() ? "" : "\n\n") + text;
        if (done) done(report);
      }));
}

// ---- Adding a wallet and leaving the sample -------------------------------------------------------

void WalletsModel::add(const Wallet& wallet) {
  // 1.–2. The undo history refers to the list being replaced; the sample makes way.
  forgetUndoHistory();
  if (showsSample()) {
    wallets_ = std::vector<Wallet>{};
    leaveSample();
  }
  // 3. Merged into the entry of the same address, which keeps its id and place, or appended.
  auto list = *wallets_;
  const auto found =
      std::find_if(list.begin(), list.end(), [&](const Wallet& entry) { return entry.address == wallet.address; });
  if (found != list.end()) {
    const auto at = static_cast<std::size_t>(found - list.begin());
    auto networks = list[at].networks;
    for (const auto& network : wallet.networks) {
      if (std::find(networks.begin(), networks.end(), network) == networks.end()) networks.push_back(network);
    }
    std::sort(networks.begin(), networks.end());
    list[at].networks = std::move(networks);
    wallets_ = list;
    if (!wallet.label.empty()) {
      list[at].label = wallet.label;
      wallets_ = list;
    }
  } else {
    list.push_back(wallet);
    wallets_ = std::move(list);
  }
  // 4.–5.
  saved_.setWallets(*wallets_);
  later([this] { reread(); });
}

void WalletsModel::removeSample() {
  wallets_ = std::vector<Wallet>{};
  saved_.setWallets({});
  leaveSample();
}

void WalletsModel::leaveSample() {
  forgetUndoHistory();
  peer_.walletsSampleReviewer(nullptr);
  review_ = nullptr;
  peer_.walletsRecords(nullptr);
  leftOut = saved_.leftOut();
  peer_.walletsVault(false);
}

void WalletsModel::useSample() {
  // The list as it is saved, not only as shown: the undo writes back exactly what was there.
  const std::vector<Wallet> shown = *wallets_;
  const std::vector<Wallet> stored = saved_.wallets();
  wallets_ = Sample::wallets();
  saved_.setWallets(Sample::wallets());
  // Forgets the undo history, which refers to the trader's records being replaced.
  showSample();
  reread();
  const std::string name = L10n("Use the Sample Trader");
  recordUndo(name, L10n("Sample trader shown"), [this, shown, stored, name] {
    if (!showsSample()) return;
    wallets_ = shown;
    saved_.setWallets(stored);
    // Also forgets the history; the step recorded after it is this undo's redo.
    leaveSample();
    later([this] { reread(); });
    recordUndo(name, std::nullopt, [this] { useSample(); });
  });
}

// ---- Removing and restoring wallets ----------------------------------------------------------------

void WalletsModel::remove(const Wallet& wallet) {
  // 1. Where it stood, for the undo.
  const auto& list = *wallets_;
  const auto found = std::find_if(list.begin(), list.end(), [&](const Wallet& entry) { return entry.id == wallet.id; });
  const bool known = found != list.end();
  const auto at = known ? static_cast<std::size_t>(found - list.begin()) : std::size_t{0};
  // 2. An imported account's files go with it.
  const bool imported = wallet.family() == Network::Family::venue;
  if (imported) ImportStore(importsFolder()).remove(wallet.address);
  // 3.–4.
  auto kept = list;
  std::erase_if(kept, [&](const Wallet& entry) { return entry.id == wallet.id; });
  wallets_ = std::move(kept);
  saved_.setWallets(*wallets_);
  later([this] { reread(); });
  // 5.–6. Deleted files cannot come back, so an import's removal offers no undo.
  if (imported || !known) return;
  const auto text = removedText(wallet.title());
  recordUndo(text, std::nullopt, [this, wallet, at] { restore(wallet, at); });
}

void WalletsModel::restore(const Wallet& wallet, std::size_t at) {
  auto list = *wallets_;
  if (std::any_of(list.begin(), list.end(), [&](const Wallet& entry) { return entry.address == wallet.address; })) return;
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(std::min(at, list.size())), wallet);
  wallets_ = std::move(list);
  saved_.setWallets(*wallets_);
  later([this] { reread(); });
  recordUndo(removedText(wallet.title()), std::nullopt, [this, wallet] { remove(wallet); });
}

// ---- Tokens left out ---------------------------------------------------------------------------------

void WalletsModel::removeToken(const AssetID& token, const std::string& symbol) {
  // The observer of `leftOut` saves it unless the sample is shown.
  auto map = *leftOut;
  map[token.savedKey()] = symbol;
  leftOut = std::move(map);
  later([this] { reread(); });
  recordUndo(removedText(symbol), std::nullopt, [this, token, symbol] { restoreToken(token, symbol); });
}

void WalletsModel::restoreToken(const AssetID& token, const std::string& symbol) {
  auto map = *leftOut;
  if (map.erase(token.savedKey()) == 0) return;
  leftOut = std::move(map);
  later([this] { reread(); });
  recordUndo(removedText(symbol), std::nullopt, [this, token, symbol] { removeToken(token, symbol); });
}

void WalletsModel::showAgain(const std::string& savedKey) {
  auto map = *leftOut;
  map.erase(savedKey);
  leftOut = std::move(map);
  later([this] { reread(); });
}

// ---- The sample trader and the suggested wallets ---------------------------------------------------

void WalletsModel::showSample() {
  forgetUndoHistory();
  auto sample = std::make_shared<const Sample>(setup_.clock->now(), setup_.calendar);
  peer_.walletsSampleReviewer(sample);
  peer_.walletsRecords(sample.get());
  leftOut.set({});
  peer_.walletsVault(true);
}

std::vector<WalletSuggestion> WalletsModel::suggestions() const {
  std::vector<WalletSuggestion> list;
  if (!*review_ || !(*review_)->suggestedWallets) return list;
  for (const auto& suggestion : *(*review_)->suggestedWallets) {
    if (!notMine->contains(suggestion.address)) list.push_back(suggestion);
  }
  return list;
}

void WalletsModel::setNotMine(const std::string& address, bool mine) {
  if (notMine->contains(address) == mine) return;
  auto set = *notMine;
  if (mine) {
    set.insert(address);
  } else {
    set.erase(address);
  }
  notMine = std::move(set);
  // A short wallet address
  const auto text = mine ? L10n("%@ is not your wallet", {shortAddress(address)})
                         : L10n("%@ can show again", {shortAddress(address)});
  recordUndo(text, std::nullopt, [this, address, mine] { setNotMine(address, !mine); });
}

void WalletsModel::forgetUndoHistory() {
  undo_.clearUndo();
}

void WalletsModel::reread() {
  peer_.walletsRunReview();
}

void WalletsModel::recordUndo(const std::string& name, const std::optional<std::string>& shown,
                            std::function<void()> revert) {
  undo_.undoable(name, {shown}, std::move(revert));
}

WalletsModel::WalletsModel(SavedState& saved, Observed<std::vector<Wallet>>& wallets,
                           Observed<std::shared_ptr<const Review>>& review, const AppSetup& setup, Undoable& undo,
                           WalletsPeer& peer)
    : saved_(saved), wallets_(wallets), review_(review), setup_(setup), undo_(undo), peer_(peer) {
  notMine.initialise(saved_.notMine());
  leftOut.initialise(saved_.leftOut());
  leftOut.didSet([this](const std::map<std::string, std::string>&) {
    if (!showsSample()) saved_.setLeftOut(*leftOut);
  });
  notMine.didSet([this](const std::set<std::string>&) { saved_.setNotMine(*notMine); });
}

WalletsModel::~WalletsModel() { life_.end(); }

bool WalletsModel::showsSample() const { return areSampleWallets(*wallets_); }

void WalletsModel::later(std::function<void()> work) { MainQueue::post(life_.guard(std::move(work))); }

}  // namespace qx::app
