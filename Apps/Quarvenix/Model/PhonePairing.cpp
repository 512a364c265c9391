#include "Model/PhonePairing.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <fstream>
#include <future>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "Foundation/JsonCoding.h"
#include "Foundation/L10n.h"
#include "Foundation/TextTrim.h"
#include "Foundation/UUID.h"

namespace qx::app {

/// One listener and the thread that serves it. `stopping` tells the links' answers, which
/// wait for the GUI thread, that nobody will answer them any more.
struct PhonePairing::Serving {
  std::shared_ptr<PeerListener> listener;
  std::thread thread;
  std::shared_ptr<std::atomic<bool>> stopping = std::make_shared<std::atomic<bool>>(false);
  std::uint16_t port = 0;

  void end() {
    stopping->store(true);
    listener->cancel();
    listener->cancelLinks();
    if (thread.joinable()) thread.join();
  }
};

namespace {
namespace phone_pairing {

/// How long a link's answer waits for the GUI thread before it looks whether the controller
/// still runs.
constexpr auto answerPoll = std::chrono::milliseconds(50);

}  // namespace phone_pairing
}  // namespace

PhonePairing::PhonePairing(Setup setup)
    : setup_(std::move(setup)), logLine_(AppLog::logger("pairing", setup_.log ? *setup_.log : SystemLog::system())) {
  // 1.–5. The log of the file with its keys from the keyring; a file that still held keys is
  // rewritten without them at once (SyncLogFile does both, and records what fails).
  if (setup_.logFile) {
    file_.emplace(*setup_.logFile, *setup_.keychain, setup_.problems.get(), setup_.clock);
    log_ = file_->load(device());
  } else {
    log_ = SyncLog(device());
  }
  // The changes still waiting for the trader, as they were left.
  if (const auto bytes = setup_.keychain->data(heldAccount)) {
    try {
      if (auto json = json_coding::parseBounded(*bytes)) {
        std::vector<SyncItem> waiting;
        for (auto& [key, item] : itemsFromJSON(*json))
          if (SyncState::needsConfirmation(key)) waiting.push_back(std::move(item));
        held.initialise(std::move(waiting));
      }
    } catch (const std::exception&) {
      logLine_.error("The phone's changes waiting for an answer could not be read; they are dropped.");
    }
  }
  // 6. Paired while a phone record reads.
  peer_ = readPeer();
  if (peer_) state.initialise(State{State::Kind::paired, peer_->name, std::nullopt});
}

PhonePairing::~PhonePairing() {
  alive_->store(false);
  stop();
}

std::string PhonePairing::device() {
  if (auto stored = setup_.defaults->text(deviceKey); stored && !stored->empty()) return *stored;
  const std::string made = UUID::random().text();
  setup_.defaults->set(deviceKey, made);
  return made;
}

std::string PhonePairing::systemComputerName() {
  // The pretty name the desktop's settings show, then the host name.
  std::ifstream info("/etc/machine-info");
  for (std::string line; std::getline(info, line);) {
    constexpr std::string_view key = "PRETTY_HOSTNAME=";
    if (line.rfind(key, 0) != 0) continue;
    std::string value = line.substr(key.size());
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    if (!trimWhitespace(value).empty()) return value;
  }
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) == 0) return host;
  return {};
}

std::string PhonePairing::macName(const std::string& computerName) {
  std::string name(trimWhitespace(computerName));
  if (name.empty()) name = L10n("this computer");
  return L10n("Vornacle on %@", {name});
}

std::optional<Pairing::Peer> PhonePairing::readPeer() const {
  const auto bytes = setup_.keychain->data(peerAccount);
  if (!bytes) return std::nullopt;
  try {
    auto json = json_coding::parseBounded(*bytes);
    if (!json) return std::nullopt;
    return json->get<Pairing::Peer>();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<std::uint16_t> PhonePairing::port() const {
  if (!serving_) return std::nullopt;
  return serving_->port;
}

void PhonePairing::listen() {
  // 1. Nothing without a phone record.
  const auto phone = peer_;
  if (!phone) return;
  // 2. The running listener goes first; its ending is no unpair.
  stop();
  // 3. A new listener keyed with the phone's key, announced under this computer's name.
  const std::uint64_t generation = ++generation_;
  auto serving = std::make_shared<Serving>();
  try {
    const std::string computer = setup_.computerName ? setup_.computerName() : systemComputerName();
    serving->listener = std::make_shared<PeerListener>(phone->key, macName(computer), 0,
                                                       PeerListenerOptions{setup_.host, setup_.advertiser});
    serving->port = serving->listener->start();
  } catch (const std::exception& error) {
    // No retry: the trader's next start (or the next listen) tries again.
    logLine_.error(std::string("The phone link could not listen: ") + error.what());
    return;
  }
  serving_ = serving;

  // 4. Each link carries one exchange; the answer is worked out on the GUI thread.
  const auto alive = alive_;
  const auto stopping = serving->stopping;
  const Pairing::Answer answer = [this, alive, stopping](const std::vector<SyncItem>& items,
                                                         const std::optional<HLC>& since) {
    auto promise = std::make_shared<std::promise<std::vector<SyncItem>>>();
    auto future = promise->get_future();
    MainQueue::post([this, alive, stopping, promise, items, since] {
      try {
        if (!alive->load() || stopping->load()) throw Pairing::Failure(Pairing::Failure::Case::closed);
        promise->set_value(sync(items, since));
      } catch (...) {
        promise->set_exception(std::current_exception());
      }
    });
    while (future.wait_for(phone_pairing::answerPoll) != std::future_status::ready)
      if (stopping->load()) throw Pairing::Failure(Pairing::Failure::Case::closed);
    return future.get();
  };
  serving->thread = std::thread([listener = serving->listener, answer, alive, stopping, generation, this] {
    const bool unpaired = listener->serve([&](PeerLink& link) { return Pairing::serveAsMac(link, answer); });
    // 5. The phone unpaired: forgotten on the GUI thread, unless this listener was replaced.
    if (unpaired && !stopping->load())
      MainQueue::post([this, alive, generation] {
        if (alive->load()) forgetPhone(generation);
      });
  });
}

void PhonePairing::stop() {
  if (!serving_) return;
  auto serving = std::move(serving_);
  serving->end();
}

void PhonePairing::forgetPhone(std::uint64_t generation) {
  if (generation != generation_) return;
  stop();
  peer_.reset();
  // The keyring may be slow; the window does not wait for it.
  Workers::run([keychain = setup_.keychain, logLine = logLine_] {
    if (!keychain->store(peerAccount, std::nullopt))
      logLine.error("The paired phone's record could not be removed from the keyring.");
    if (!keychain->store(SyncLogFile::secretsAccount, std::nullopt))
      logLine.error("The synced keys could not be removed from the keyring.");
    if (!keychain->store(heldAccount, std::nullopt))
      logLine.error("The phone's changes waiting for an answer could not be removed from the keyring.");
  });
  // What a forgotten phone asked for is no longer asked.
  held.set({});
  state.set(State{});
}

std::vector<SyncItem> PhonePairing::sync(const std::vector<SyncItem>& items, const std::optional<HLC>& since) {
  const Date now = setup_.clock->now();
  // 1. This computer's own changes first, so the phone's newer ones win over them and its
  // older ones lose.
  if (current) SyncState::record(current(), log_, now);
  // 2.–3. The phone's items; the model applies what changed. A change of what this computer
  // reads, signs or runs waits for the trader instead, newest first per key.
  auto screened = SyncState::screen(log_, items, now);
  if (!screened.held.empty()) {
    std::map<std::string, SyncItem> waiting;
    for (const auto& item : *held) waiting.emplace(item.key, item);
    for (auto& item : screened.held) {
      auto [at, fresh] = waiting.emplace(item.key, item);
      if (!fresh && at->second.stamp < item.stamp) at->second = std::move(item);
    }
    std::vector<SyncItem> next;
    for (auto& [key, item] : waiting) next.push_back(std::move(item));
    held.set(std::move(next));
    saveHeld();
  }
  if (!log_.merge(screened.merge, now).empty() && applied) applied();
  // 4.–5. Stored, and the time noted.
  save();
  lastSync.set(now);
  // 6. Everything the phone has not seen, secret items included: they travel only inside
  // the encrypted link.
  return log_.since(since);
}

void PhonePairing::answer(const std::string& key, bool accept) {
  auto waiting = *held;
  const auto found = std::find_if(waiting.begin(), waiting.end(), [&key](const SyncItem& item) { return item.key == key; });
  if (found == waiting.end()) return;
  const SyncItem item = *found;
  waiting.erase(found);
  // Written before it is applied: the phone hears the answer at its next sync either way.
  SyncState::answer(log_, item, accept, setup_.clock->now());
  save();
  held.set(std::move(waiting));
  saveHeld();
  if (!accept) return;
  if (applied) applied();
  if (accepted) accepted(item);
}

void PhonePairing::saveHeld() {
  std::map<std::string, SyncItem> byKey;
  for (const auto& item : *held) byKey.emplace(item.key, item);
  const bool stored = byKey.empty() ? setup_.keychain->store(heldAccount, std::nullopt)
                                    : setup_.keychain->store(heldAccount, itemsJSON(byKey).dump());
  if (!stored && setup_.problems)
    setup_.problems->record("sync", "The phone's changes waiting for an answer could not be kept in the keyring; they last until Vornacle quits.",
                            setup_.clock->now());
}

void PhonePairing::save() {
  // A refused keyring writes no file either, and each failure is recorded (SyncLogFile).
  if (file_) file_->save(log_);
}

}  // namespace qx::app
