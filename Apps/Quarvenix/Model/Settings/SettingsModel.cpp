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
#include "Foundation/ProblemLog.h"
#include "Model/AppSetup.h"
#include "Model/Notifier.h"
#include "Model/Settings/SettingsModel.h"
#include "Model/Undoable.h"
#include "SavedState/SavedState.h"

namespace qx::app {

SettingsModel::SettingsModel(SavedState& saved, const ProblemLog& problems, const AppSetup& setup, Undoable& undo,
                             SettingsPeer& peer)
    : saved_(saved), problems_(problems), setup_(setup), undo_(undo), peer_(peer) {
  using Switch = SettingsPeer::Switch;
  nativeIsPosition.initialise(saved_.nativeIsPosition());
  menuBar.initialise(saved_.menuBar());
  notify.initialise(saved_.notify());
  startHereClosed.initialise(saved_.startHereClosed());
  openedCostliest.initialise(saved_.openedCostliest());
  accountSize.initialise(saved_.accountSize());
  watchClipboard.initialise(saved_.watchClipboard());
  askThesis.initialise(saved_.askThesis());
  cardOnPages.initialise(saved_.cardOnPages());
  comparePublic.initialise(saved_.comparePublic());
  sessionHUD.initialise(saved_.sessionHUD());
  hotKeys.initialise(saved_.hotKeys());

  // Each switch saves on every write, then the others follow it.
  const auto saves = [this](Observed<bool>& field, void (SavedState::*store)(bool), std::optional<Switch> which) {
    field.didSet([this, &field, store, which](const bool&) {
      (saved_.*store)(*field);
      if (which) peer_.switchWritten(*which);
    });
  };
  saves(nativeIsPosition, &SavedState::setNativeIsPosition, Switch::nativeIsPosition);
  saves(menuBar, &SavedState::setMenuBar, Switch::menuBar);
  // Switching notifications on asks the desktop for leave; a refusal, a failed request and a
  // desktop without a notification service all switch them off again.
  notify.didSet([this](const bool& previous) {
    saved_.setNotify(*notify);
    peer_.switchWritten(Switch::notify);
    if (previous || !*notify) return;
    auto& notifier = Notifier::shared();
    Task<Notifier::Permission>::start([&notifier](std::stop_token) { return notifier.requestAuthorization(); },
                                      life_.guard([this](Task<Notifier::Permission>::Outcome outcome) {
                                        const auto* answer = std::get_if<0>(&outcome);
                                        const bool refused = !answer || *answer != Notifier::Permission::granted;
                                        notifyDenied = refused;
                                        if (refused) notify = false;
                                      }));
  });
  saves(watchClipboard, &SavedState::setWatchClipboard, Switch::watchClipboard);
  saves(sessionHUD, &SavedState::setSessionHUD, Switch::sessionHUD);
  saves(cardOnPages, &SavedState::setCardOnPages, Switch::cardOnPages);
  saves(askThesis, &SavedState::setAskThesis, Switch::askThesis);
  accountSize.didSet([this](const std::optional<double>&) { saved_.setAccountSize(*accountSize); });
  saves(hotKeys, &SavedState::setHotKeys, Switch::hotKeys);
  saves(comparePublic, &SavedState::setComparePublic, Switch::comparePublic);
  saves(startHereClosed, &SavedState::setStartHereClosed, std::nullopt);
  saves(openedCostliest, &SavedState::setOpenedCostliest, std::nullopt);
}

SettingsModel::~SettingsModel() { life_.end(); }

void SettingsModel::later(std::function<void()> work) { MainQueue::post(life_.guard(std::move(work))); }

void SettingsModel::readConnections() { connections.initialise(loadConnections()); }

void SettingsModel::refuseSharedGroupFolder(const std::string& shared) {
  if (sharedGroupFolderTold_) return;
  sharedGroupFolderTold_ = true;
  const std::string text =
      L10n("Vornacle does not use the shared folder of its widgets and browser: %@ Make it yours alone (chmod 700) and start Vornacle again.", {shared});
  problems_.record("group folder", text, setup_.clock->now());
  settingsNotice = SettingsNotice{SettingsNotice::Kind::sharedGroupFolder, text};
}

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
  if (told.kind != Defaults::Notice::Kind::writtenAgain) problems_.record("settings", told.message, setup_.clock->now());
  later([this, told] { settingsNotice = settingsNoticeAfter(told, *settingsNotice); });
}

std::vector<std::string> SettingsModel::unsavedSettings() const {
  if (!setup_.defaults) return {};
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
  const auto keys = setup_.defaults->unsavedKeys();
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

bool SettingsModel::saveSettingsAgain() { return !setup_.defaults || setup_.defaults->saveAgain(); }

std::shared_ptr<const DataSources> SettingsModel::sources() const {
  return connections->sources(setup_.environment, setup_.readers);
}

const Connections::Environment& SettingsModel::environment() const { return setup_.environment; }

bool SettingsModel::offersPublicComparison() const { return setup_.populationFile.has_value(); }

std::optional<std::string> SettingsModel::settingsTab() const {
  return setup_.defaults ? setup_.defaults->text(settingsTabKey) : std::nullopt;
}

void SettingsModel::keepSettingsTab(const std::string& tab) {
  if (setup_.defaults) setup_.defaults->set(settingsTabKey, tab);
}

bool SettingsModel::chartsTipDone() const {
  return setup_.defaults && setup_.defaults->boolean(chartsTipKey).value_or(false);
}

void SettingsModel::finishChartsTip() {
  if (setup_.defaults) setup_.defaults->set(chartsTipKey, Defaults::Value{true});
}

void SettingsModel::setStartHere(bool closed) {
  if (*startHereClosed == closed) return;
  startHereClosed = closed;
  undo_.undoable(L10n("First steps closed"), [this, closed] { setStartHere(!closed); });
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
  auto late = life_.guard([this, read, saves = connectionSaves_] {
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
  Workers::run([read, keychain = setup_.keychain, late = std::move(late)]() mutable {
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
    if (read->ready.wait_for(lock, setup_.keyringWait, [&] { return read->value.has_value(); })) {
      read->taken = true;
      value = *read->value;
    }
  }
  value.localModelURL = saved_.localModelURL();
  return value;
}

void SettingsModel::apply(const Connections& next, std::function<void(const Connections::Unsaved&)> done) {
  // 1. The local model address is a setting.
  saved_.setLocalModelURL(std::string(trimWhitespace(next.localModelURL)));
  ++connectionSaves_;
  // 2. Keys and the node address go to the secret store only, and off the GUI thread: a
  //    keyring that never answers must not hold the window. Only changed fields are written.
  const Connections stored = *connections;
  const Keychain* keychain = setup_.keychain;
  Task<Connections::Unsaved>::start(
      [keychain, next, stored](std::stop_token) { return next.storeSecrets(*keychain, stored); },
      life_.guard([this, next, stored, done = std::move(done)](Task<Connections::Unsaved>::Outcome outcome) {
        Connections::Unsaved unsaved;
        if (outcome.index() == 0) {
          unsaved = std::get<0>(std::move(outcome));
        } else {
          // A write that threw saved nothing of what changed.
          unsaved = next.changedFrom(stored);
        }
        // A failed write is recorded as a problem naming the account, never the value, and
        // the field keeps what the store holds.
        Connections::recordUnsaved(unsaved, &problems_, setup_.clock->now());
        adopt(next.keeping(*connections, unsaved));
        if (done) done(unsaved);
      }));
}

void SettingsModel::adopt(const Connections& next) {
  const Connections old = *connections;
  connections = next;
  // 3. A new Dune key pulls the control trades again.
  if (next.dune(setup_.environment) != old.dune(setup_.environment)) {
    peer_.settingsDuneKeyChanged();
  }
  // 4. Another explorer key or Solana node: a new reader, and a visible read over it.
  if (!old.sameSources(next)) {
    peer_.settingsSourcesChanged(next);
    later([this] { peer_.settingsRunReview(); });
  }
  // 5. The local model is asked again whatever changed.
  later([this] { peer_.settingsProbeLocalModel(); });
}


}  // namespace qx::app
