// The values the model offers the paired phone, and the merged values it takes back.

#include <set>

#include <nlohmann/json.hpp>

#include "Foundation/AppLog.h"
#include "Foundation/JsonCoding.h"
#include "Foundation/L10n.h"
#include "Foundation/ProblemLog.h"
#include "Model/AppSetup.h"
#include "Model/SampleWallets.h"
#include "Model/Sync/SyncModel.h"
#include "SavedState/SavedState.h"

namespace qx::app {

SyncModel::SyncModel(SavedState& saved, Observed<std::vector<Wallet>>& wallets, const ProblemLog& problems,
                     const AppLog::Logger& log, const AppSetup& setup, SyncReads reads, Undoable& undo,
                     SyncPeer& peer)
    : saved_(saved),
      wallets_(wallets),
      problems_(problems),
      log_(log),
      setup_(setup),
      reads_(reads),
      undo_(undo),
      peer_(peer) {}

SyncModel::~SyncModel() { *alive_ = false; }

bool SyncModel::showsSample() const { return areSampleWallets(*wallets_); }

SyncState::Values SyncModel::syncValues() const {
  const Connections links = *reads_.connections;
  return SyncState::current(saved_, {{std::string(SyncState::apiKeys[0]), links.etherscanKey},
                                     {std::string(SyncState::apiKeys[1]), links.solanaRPC}});
}

void SyncModel::takeSynced() {
  // 1. Undo actions refer to values the phone may just have replaced.
  undo_.clearUndo();
  // 2. The merged log into the settings; the connection values come back by name.
  const SyncState::Applied back = SyncState::apply(pairing->log(), saved_);
  // 3.–5. The records, the vault (not the sample trader's) and the left-out tokens, through
  // their setters and storage observers, as any other edit.
  peer_.syncTakeRecords();
  // 6. The two connection values the phone carries; a removed one clears the field.
  const Connections now = *reads_.connections;
  Connections next = now;
  if (const auto found = back.keys.find(std::string(SyncState::apiKeys[0])); found != back.keys.end())
    next.etherscanKey = found->second.value_or("");
  if (const auto found = back.keys.find(std::string(SyncState::apiKeys[1])); found != back.keys.end())
    next.solanaRPC = found->second.value_or("");
  if (next != now) peer_.syncApplyConnections(next);
  // 7. Only another set of addresses is another trader to read; a new label is stored, not read.
  const auto addresses = [](const std::vector<Wallet>& list) {
    std::set<std::string> out;
    for (const auto& wallet : list) out.insert(wallet.address);
    return out;
  };
  if (auto stored = saved_.wallets(); addresses(stored) != addresses(*wallets_)) {
    wallets_ = std::move(stored);
    MainQueue::post([this, alive = std::weak_ptr<bool>(alive_)] {
      if (const auto living = alive.lock(); living && *living) peer_.syncRunReview();
    });
  }
  // 8. The phone's looks, while the trader keeps looks.
  peer_.syncMergeLooks();
}

namespace {
namespace app_model_sync {

/// A held value's text: the bytes of a synced key, or the JSON string of a preference; none
/// for a deletion or a value that is not text.
std::optional<std::string> textOf(const SyncItem& item) {
  if (!item.value) return std::nullopt;
  if (SyncLog::isSecretKey(item.key)) return *item.value;
  try {
    auto json = json_coding::parseBounded(*item.value);
    if (json && json->is_string()) return json->get<std::string>();
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

/// A node's or server's address as the window shows it: scheme and host, the rest cut, as
/// a path or query may carry a key.
std::string whereOf(const std::string& url) {
  const auto scheme = url.find("://");
  const auto start = scheme == std::string::npos ? 0 : scheme + 3;
  const auto end = url.find_first_of("/?#", start);
  const auto at = url.rfind('@', end == std::string::npos ? url.size() : end);
  // Credentials before an "@" are a secret too.
  const auto host = at != std::string::npos && at >= start ? at + 1 : start;
  std::string out = url.substr(0, start) + url.substr(host, end == std::string::npos ? std::string::npos : end - host);
  if (end != std::string::npos && end + 1 < url.size()) out += "/\u2026";
  return out;
}

}  // namespace app_model_sync
}  // namespace

std::string SyncModel::phoneAskText(const SyncItem& item) const {
  using app_model_sync::textOf;
  using app_model_sync::whereOf;
  const auto text = textOf(item);
  if (item.key == "key/solana-rpc") {
    const std::string node = reads_.connections->solanaRPC;
    const std::string now = node.empty() ? L10n("the default node") : whereOf(node);
    if (!text || text->empty())
      return L10n("Your phone asks Vornacle to read Solana from the default node instead of %@.", {now});
    return L10n("Your phone asks Vornacle to read Solana from %@ instead of %@.", {whereOf(*text), now});
  }
  if (item.key == "pref/vault") {
    const auto& vault = *reads_.vault;
    const std::string now = vault ? vault->address : L10n("no vault");
    if (!item.value) return L10n("Your phone asks Vornacle to stop signing trades for the vault %@.", {now});
    std::string address;
    try {
      if (auto json = json_coding::parseBounded(*item.value);
          json && json->is_object() && json->contains("address") && (*json)["address"].is_string())
        address = (*json)["address"].get<std::string>();
    } catch (const std::exception&) {
    }
    if (address.empty()) address = L10n("a vault this version cannot read");
    return L10n("Your phone asks Vornacle to sign trades for the vault %@ instead of %@.", {address, now});
  }
  if (item.key == "pref/stopShortcut" || item.key == "pref/endShortcut") {
    const bool starts = item.key == "pref/stopShortcut";
    if (!text || text->empty())
      return starts ? L10n("Your phone asks Vornacle to run no Shortcut when a stop starts.")
                    : L10n("Your phone asks Vornacle to run no Shortcut when a stop ends.");
    return starts ? L10n("Your phone asks Vornacle to run the Shortcut \u201c%@\u201d when a stop starts.", {*text})
                  : L10n("Your phone asks Vornacle to run the Shortcut \u201c%@\u201d when a stop ends.", {*text});
  }
  // The local model server.
  if (!text || text->empty()) return L10n("Your phone asks Vornacle to stop using your local model server.");
  return L10n("Your phone asks Vornacle to send second-opinion requests to %@.", {whereOf(*text)});
}

void SyncModel::answerPhone(const std::string& key, bool accept) {
  if (pairing) pairing->answer(key, accept);
}

void SyncModel::takeAccepted(const SyncItem& item) {
  const auto text = app_model_sync::textOf(item);
  const std::optional<std::string> name = text && !text->empty() ? text : std::nullopt;
  if (item.key == "pref/stopShortcut") peer_.syncStopShortcut(name);
  if (item.key == "pref/endShortcut") peer_.syncEndShortcut(name);
  if (item.key == "pref/localModelURL") {
    const Connections now = *reads_.connections;
    Connections next = now;
    next.localModelURL = name.value_or("");
    if (next != now) peer_.syncApplyConnections(next);
  }
}

void SyncModel::startPairing() {
  PhonePairing::Setup pairingSetup;
  pairingSetup.keychain = setup_.keychain;
  pairingSetup.defaults = setup_.defaults;
  pairingSetup.clock = setup_.clock;
  pairingSetup.problems = std::make_shared<const ProblemLog>(problems_);
  pairingSetup.log = setup_.log;
  pairingSetup.logFile = setup_.syncLogFile;
  pairingSetup.advertiser = setup_.phoneAdvertiser;
  pairingSetup.host = setup_.phoneHost;
  // Made off the GUI thread: it reads the keyring, which may be slow or never answer.
  pairingTask_ = Task<std::shared_ptr<PhonePairing>>::start(
      [pairingSetup](std::stop_token) { return std::make_shared<PhonePairing>(pairingSetup); },
      [this, alive = std::weak_ptr<bool>(alive_)](Task<std::shared_ptr<PhonePairing>>::Outcome outcome) {
        if (const auto living = alive.lock(); !living || !*living) return;
        if (outcome.index() != 0) {
          log_.error("The phone pairing could not start.");
          return;
        }
        pairing = std::get<0>(std::move(outcome));
        // The model owns the controller, which calls its hooks on the GUI thread only while
        // it lives, so they may hold the model plainly.
        pairing->current = [this] { return syncValues(); };
        pairing->applied = [this] { takeSynced(); };
        pairing->accepted = [this](const SyncItem& item) { takeAccepted(item); };
        phoneAsks = *pairing->held;
        phoneAsksWatch_ = pairing->held.subscribe([this] { phoneAsks = *pairing->held; });
        if (!showsSample()) pairing->listen();
      });
}


}  // namespace qx::app
