// What the settings store tells of its file: recorded as a problem and shown in the window;
// and what it still holds unsaved when the program is to end.
#include <algorithm>
#include <array>
#include <condition_variable>
#include <mutex>
#include <utility>

#include "Foundation/Keychain.h"
#include "Foundation/L10n.h"
#include "Foundation/TextTrim.h"
#include "Model/AppSetup.h"
#include "Model/Settings/SettingsModel.h"

namespace qx::app {

std::optional<SettingsModel::SettingsNotice> SettingsModel::settingsNoticeAfter(const Defaults::Notice& told,
                                                                           const std::optional<SettingsNotice>& shown) {
  using Kind = Defaults::Notice::Kind;
  const std::string kept = told.keptAs ? told.keptAs->string() : std::string();
  switch (told.kind) {
    case Kind::setAside:
      // The settings file could not be read as the program started
      return SettingsNotice{SettingsNotice::Kind::unreadable,
                            L10n("Your settings file could not be read, so Vornacle started without your wallets, notes "
                                 "and marks. The old file was kept as %@.",
                                 {kept})};
    case Kind::partlyRead:
      return SettingsNotice{SettingsNotice::Kind::unreadable,
                            L10n("Part of your settings file could not be read and was left out. A copy of the whole "
                                 "file was kept as %@.",
                                 {kept})};
    case Kind::leftAsIs:
      return SettingsNotice{SettingsNotice::Kind::unreadable,
                            L10n("Your settings file could not be read and was left as it is. Changes you make now "
                                 "last only until Vornacle quits.")};
    case Kind::notWritten:
      return SettingsNotice{SettingsNotice::Kind::unsaved,
                            L10n("Vornacle can't save your settings: the settings file could not be written (is the "
                                 "disk full?). Your changes are kept while Vornacle runs, and each new change tries "
                                 "to save them all again.")};
    case Kind::writtenAgain:
      // Saved at last: a notice about saving has nothing left to say; any other stays.
      if (shown && shown->kind == SettingsNotice::Kind::unsaved) return std::nullopt;
      return shown;
  }
  return shown;
}

void SettingsModel::settingsTold(const Defaults::Notice& told) {
  // The problem log may be on the very disk that refuses the settings; the window is told
  // either way.
  if (told.kind != Defaults::Notice::Kind::writtenAgain) problems.record("settings", told.message, setup_->clock->now());
  later([this, told] { settingsNotice = settingsNoticeAfter(told, *settingsNotice); });
}

std::vector<std::string> SettingsModel::unsavedSettings() const {
  if (!setup_->defaults) return {};
  // The trader's records by name, in this order; the preferences are counted together.
  static const std::array<std::pair<std::string_view, std::string_view>, 11> named{{
      {"wallets", "your wallets"},
      {"adoptedRules", "your adopted rules"},
      {"ruleChoices", "your rule choices"},
      {"tripNotes", "your trip notes"},
      {"plans", "your trade plans"},
      {"manualStop", "the day's stop"},
      {"stopLog", "the stop log"},
      {"dayLogs", "your day logs"},
      {"bodyDays", "your body readings"},
      {"leftOut", "the tokens you left out"},
      {"vault", "your vault"},
  }};
  const auto keys = setup_->defaults->unsavedKeys();
  std::vector<std::string> out;
  for (const auto& [key, name] : named)
    if (std::find(keys.begin(), keys.end(), key) != keys.end()) out.push_back(L10n(name));
  const auto others = std::count_if(keys.begin(), keys.end(), [](const std::string& key) {
    return std::none_of(named.begin(), named.end(), [&key](const auto& entry) { return entry.first == key; });
  });
  if (others == 1) out.push_back(L10n("1 other setting"));
  if (others > 1) out.push_back(L10n("%lld other settings", {static_cast<long long>(others)}));
  return out;
}

bool SettingsModel::saveSettingsAgain() { return !setup_->defaults || setup_->defaults->saveAgain(); }

void SettingsModel::setStartHere(bool closed) {
  if (*startHereClosed == closed) return;
  startHereClosed = closed;
  if (settingsHooks_.undoable)
    settingsHooks_.undoable(L10n("First steps closed"), [this, closed] { setStartHere(!closed); });
}

Connections SettingsModel::loadConnections() {
  // The keyring may be slow to start or never answer: its items are read on a worker, waited
  // for only briefly, and taken in when they come later (unless the trader saved first).
  struct Read {
    std::mutex mutex;
    std::condition_variable ready;
    std::optional<Connections> value;
    bool taken = false;
  };
  auto read = std::make_shared<Read>();
  auto late = whileAlive([this, read, saves = connectionSaves_] {
    Connections next;
    {
      std::lock_guard lock(read->mutex);
      if (std::exchange(read->taken, true) || !read->value) return;
      next = *read->value;
    }
    if (connectionSaves_ != saves) return;
    next.localModelURL = connections->localModelURL;
    adopt(next);
  });
  Workers::run([read, keychain = setup_->keychain, late = std::move(late)]() mutable {
    Connections loaded = Connections::loadSecrets(*keychain);
    {
      std::lock_guard lock(read->mutex);
      read->value = std::move(loaded);
    }
    read->ready.notify_all();
    MainQueue::post(std::move(late));
  });

  Connections value;
  {
    std::unique_lock lock(read->mutex);
    if (read->ready.wait_for(lock, setup_->keyringWait, [&] { return read->value.has_value(); })) {
      read->taken = true;
      value = *read->value;
    }
  }
  value.localModelURL = saved->localModelURL();
  return value;
}

void SettingsModel::apply(const Connections& next, std::function<void(const Connections::Unsaved&)> done) {
  // 1. The local model address is a setting.
  saved->setLocalModelURL(std::string(trimWhitespace(next.localModelURL)));
  ++connectionSaves_;
  // 2. Keys and the node address go to the secret store only, and off the GUI thread: a
  //    keyring that never answers must not hold the window. Only changed fields are written.
  const Connections stored = *connections;
  const Keychain* keychain = setup_->keychain;
  Task<Connections::Unsaved>::start(
      [keychain, next, stored](std::stop_token) { return next.storeSecrets(*keychain, stored); },
      whileAlive([this, next, stored, done = std::move(done)](Task<Connections::Unsaved>::Outcome outcome) {
        Connections::Unsaved unsaved;
        if (outcome.index() == 0) {
          unsaved = std::get<0>(std::move(outcome));
        } else {
          // A write that threw saved nothing of what changed.
          unsaved = next.changedFrom(stored);
        }
        // A failed write is recorded as a problem naming the account, never the value, and
        // the field keeps what the store holds.
        Connections::recordUnsaved(unsaved, &problems, setup_->clock->now());
        adopt(next.keeping(*connections, unsaved));
        if (done) done(unsaved);
      }));
}

void SettingsModel::adopt(const Connections& next) {
  const Connections old = *connections;
  connections = next;
  // 3. A new Dune key pulls the control trades again.
  if (next.dune(setup_->environment) != old.dune(setup_->environment)) {
    if (settingsHooks_.duneKeyChanged) settingsHooks_.duneKeyChanged();
  }
  // 4. Another explorer key or Solana node: a new reader, and a visible read over it.
  if (!old.sameSources(next)) {
    if (settingsHooks_.sourcesChanged) settingsHooks_.sourcesChanged(next);
    later([this] {
      if (settingsHooks_.runReview) settingsHooks_.runReview();
    });
  }
  // 5. The local model is asked again whatever changed.
  later([this] {
    if (settingsHooks_.probeLocalModel) settingsHooks_.probeLocalModel();
  });
}

SettingsModel::SettingsModel() = default;
SettingsModel::~SettingsModel() = default;

}  // namespace qx::app
