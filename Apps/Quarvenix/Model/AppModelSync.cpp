// The values the model offers the paired phone, and the merged values it takes back.

#include <set>

#include <nlohmann/json.hpp>

#include "Foundation/JsonCoding.h"
#include "Foundation/L10n.h"
#include "Model/AppModel.h"

namespace qx::app {

SyncState::Values SyncModel::syncValues() const {
  return SyncState::current(*owner().saved, {{std::string(SyncState::apiKeys[0]), owner().connections->etherscanKey},
                                             {std::string(SyncState::apiKeys[1]), owner().connections->solanaRPC}});
}

void SyncModel::takeSynced() {
  // 1. Undo actions refer to values the phone may just have replaced.
  owner().clearUndo();
  // 2. The merged log into the settings; the connection values come back by name.
  const SyncState::Applied back = SyncState::apply(pairing->log(), *owner().saved);
  // 3. The records, through their setters and storage observers, as any other edit.
  owner().notes = owner().saved->tripNotes();
  owner().ruleChoices = owner().saved->ruleChoices();
  owner().adopted = owner().saved->adoptedRules();
  owner().plans = owner().saved->plans();
  owner().manualStop = owner().saved->manualStop();
  owner().dayLogs = owner().saved->dayLogs();
  // 4. The sample trader's vault is not the trader's.
  if (!Sample::isSample(*wallets)) {
    owner().vault = owner().saved->vault();
    owner().settleVault();
  }
  // 5. Other left-out tokens make another review.
  if (const auto stored = owner().saved->leftOut(); stored != *owner().leftOut) {
    owner().leftOut = stored;
    later([this] { owner().runReview(false, false); });
  }
  // 6. The two connection values the phone carries; a removed one clears the field.
  Connections next = *owner().connections;
  if (const auto found = back.keys.find(std::string(SyncState::apiKeys[0])); found != back.keys.end())
    next.etherscanKey = found->second.value_or("");
  if (const auto found = back.keys.find(std::string(SyncState::apiKeys[1])); found != back.keys.end())
    next.solanaRPC = found->second.value_or("");
  if (next != *owner().connections) owner().apply(next);
  // 7. Only another set of addresses is another trader to read; a new label is stored, not read.
  const auto addresses = [](const std::vector<Wallet>& list) {
    std::set<std::string> out;
    for (const auto& wallet : list) out.insert(wallet.address);
    return out;
  };
  if (auto stored = owner().saved->wallets(); addresses(stored) != addresses(*wallets)) {
    wallets = std::move(stored);
    later([this] { owner().runReview(false, false); });
  }
  // 8. The phone's looks, while the trader keeps looks.
  owner().mergeMirroredLooks();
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
    const std::string now =
        owner().connections->solanaRPC.empty() ? L10n("the default node") : whereOf(owner().connections->solanaRPC);
    if (!text || text->empty())
      return L10n("Your phone asks Vornacle to read Solana from the default node instead of %@.", {now});
    return L10n("Your phone asks Vornacle to read Solana from %@ instead of %@.", {whereOf(*text), now});
  }
  if (item.key == "pref/vault") {
    const std::string now = *owner().vault ? (*owner().vault)->address : L10n("no vault");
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
  if (item.key == "pref/stopShortcut") owner().stopShortcut = name;
  if (item.key == "pref/endShortcut") owner().endShortcut = name;
  if (item.key == "pref/localModelURL") {
    Connections next = *owner().connections;
    next.localModelURL = name.value_or("");
    if (next != *owner().connections) owner().apply(next);
  }
}

void SyncModel::startPairing() {
  PhonePairing::Setup pairingSetup;
  pairingSetup.keychain = setup_.keychain;
  pairingSetup.defaults = setup_.defaults;
  pairingSetup.clock = setup_.clock;
  pairingSetup.problems = std::make_shared<const ProblemLog>(problems);
  pairingSetup.log = setup_.log;
  pairingSetup.logFile = setup_.syncLogFile;
  pairingSetup.advertiser = setup_.phoneAdvertiser;
  pairingSetup.host = setup_.phoneHost;
  // Made off the GUI thread: it reads the keyring, which may be slow or never answer.
  pairingTask_ = Task<std::shared_ptr<PhonePairing>>::start(
      [pairingSetup](std::stop_token) { return std::make_shared<PhonePairing>(pairingSetup); },
      whileAlive([this](Task<std::shared_ptr<PhonePairing>>::Outcome outcome) {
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
      }));
}

}  // namespace qx::app
