// What the settings store tells of its file: recorded as a problem and shown in the window;
// and what it still holds unsaved when the program is to end.
#include <algorithm>
#include <array>
#include <utility>

#include "Foundation/L10n.h"
#include "Model/AppModel.h"

namespace qx::app {

std::optional<AppModel::SettingsNotice> SettingsModel::settingsNoticeAfter(const Defaults::Notice& told,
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
  if (told.kind != Defaults::Notice::Kind::writtenAgain) problems.record("settings", told.message, setup_.clock->now());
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

}  // namespace qx::app
