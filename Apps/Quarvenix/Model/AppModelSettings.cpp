// What the settings store tells of its file: recorded as a problem and shown in the window.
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

}  // namespace qx::app
