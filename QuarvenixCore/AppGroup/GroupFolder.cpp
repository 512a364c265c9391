/*
 * Turns a group id into the path of the shared folder and judges whether what lies there may be
 * believed. A host starts at forHost, which takes the id from an information file and hands it to
 * url; the resulting path is what refusal inspects, and refusedText wraps its reason. No state is
 * kept between calls. An empty result means opposite things: no folder from url and forHost, but
 * no objection from refusal.
 */
#include "AppGroup/GroupFolder.h"

#include <nlohmann/json.hpp>

#include "AppGroup/DarwinNotice.h"
#include "AppGroup/InboxEvent.h"
#include "AppGroup/Snapshot.h"
#include "Foundation/AtomicFile.h"
#include "Foundation/JsonCoding.h"
#include "Foundation/L10n.h"
#include "Foundation/OwnFolder.h"
#include "PreTrade/GateTries.h"
#include "PreTrade/OverrideSlots.h"
#include "Standings/Seismograph.h"

namespace qx::GroupFolder {

namespace {

/// An information file is a few lines; anything bigger is not one.
constexpr std::size_t kInfoLimit = std::size_t{64} << 10;

}  // namespace

std::optional<std::filesystem::path> url(std::string_view group, const Folders::Environment& environment) {
  if (group.empty()) return std::nullopt;
  try {
    const std::filesystem::path data = Folders::data(environment);
    if (group.ends_with(kTestSuffix)) return data.parent_path() / "Quarvenix-test" / "group";
    return data / "group";
  } catch (const std::exception&) {
    return std::nullopt;  // no data home is known
  }
}

std::filesystem::path installedInfoFile(const std::filesystem::path& programFolder) {
  // Normalised as text alone, without following links: "/usr/bin" gives
  // "/usr/share/Quarvenix/Info.json".
  return (programFolder / kInstalledDataFolder / kInfoFile).lexically_normal();
}

std::optional<std::filesystem::path> forHost(const std::filesystem::path& executable,
                                             const Folders::Environment& environment) {
  try {
    auto info = executable.parent_path().parent_path() / kInfoFile;
    std::error_code missing;
    // The error code keeps a failed lookup from throwing, so it falls through to the installed
    // file instead of ending in none.
    if (!std::filesystem::exists(info, missing)) info = installedInfoFile(executable.parent_path());
    const auto text = AtomicFile::read(info, kInfoLimit);
    if (!text) return std::nullopt;
    const auto parsed = json_coding::parseBounded(*text);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    const auto found = parsed->find(kGroupKey);
    if (found == parsed->end() || !found->is_string()) return std::nullopt;
    return url(found->get_ref<const std::string&>(), environment);
  } catch (const std::exception&) {
    return std::nullopt;  // unreadable: not a regular file, too large, no permission
  }
}

std::optional<std::string> refusal(const std::filesystem::path& group) {
  try {
    const OwnFolder folder(group);
    // Asked before usable(): a refused folder tested the other way round could pass as one that is
    // merely absent.
    if (folder.refused()) return folder.refused();
    if (!folder.usable()) return std::nullopt;  // not there yet: nothing in it to trust
    for (const std::string_view inside : {InboxEvent::folder, DarwinNotice::kFolder, OverrideSlots::kFolder,
                                          GateTries::kFolder}) {
      const OwnFolder within = folder.inside(inside);
      if (within.refused()) return within.refused();
    }
    for (const std::string_view file : {Snapshot::fileName, Seismograph::stateFile}) {
      if (auto why = folder.notOwn(file)) return why;
    }
    return std::nullopt;
  } catch (const std::exception&) {
    // A failed check must yield a reason, since none would tell the caller to go ahead and read.
    return "The folder " + group.string() + " could not be checked.";
  }
}

std::string refusedText(const std::string& why) {
  return L10n("Vornacle does not use the shared folder of its widgets and browser: %@ Make it yours alone (chmod 700).",
              {why});
}

}  // namespace qx::GroupFolder
