#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "Foundation/Folders.h"

/// The folder the application and its satellites share: they meet only through files in it
/// (the snapshot, the inbox, the readings) and through notices (AppGroup/DarwinNotice.h).
///
/// Where it lives here, on Linux:
/// - a group id ending in ".test" (case-sensitive, on the whole id): the group folder of a
///   test build, `<XDG data home>/Quarvenix-test/group`, beside the test build's own data;
/// - any other non-empty id: `<XDG data home>/Quarvenix/group`, the one group folder of
///   this user (the platform's per-group container has no counterpart here);
/// - an empty id: none.
/// `<XDG data home>` is $XDG_DATA_HOME, or ~/.local/share, as Folders::data reads it; none
/// when neither is known. Nothing here creates the folder or looks whether it exists: each
/// writer creates what it needs inside it, readable by the user alone (0700).
///
/// Both operations are pure apart from reading; they never throw.
namespace qx::GroupFolder {

/// The key of the information file whose text value is the group id.
inline constexpr std::string_view kGroupKey = "QuarvenixAppGroup";
/// The suffix of a test build's group id.
inline constexpr std::string_view kTestSuffix = ".test";
/// The information file that stands in for an application bundle's property list.
inline constexpr std::string_view kInfoFile = "Info.json";
/// An installed tree keeps the information file and the core's bundle in its data folder,
/// "<prefix>/share/Quarvenix", whatever folder of the prefix ("bin", "libexec") a program is in.
inline constexpr std::string_view kInstalledDataFolder = "../share/Quarvenix";

/// The information file of an installed tree, for a program in `programFolder` (one level
/// below the prefix).
std::filesystem::path installedInfoFile(const std::filesystem::path& programFolder);

/// The group folder of `group`.
std::optional<std::filesystem::path> url(std::string_view group,
                                         const Folders::Environment& environment = Folders::processEnvironment());

/// The group folder of the application that encloses the native-messaging host at
/// `executable`. In a build the host sits two levels below the folder holding the
/// application's information file ("<app>/libexec/quarvenix-host" reads "<app>/Info.json");
/// installed, it reads the file in the tree's data folder (`installedInfoFile`). The file is
/// a JSON object whose text value under "QuarvenixAppGroup" is the group id, which then
/// goes through `url`. A missing or unreadable file, one that is no object, or a key that
/// is missing or holds no text gives none.
std::optional<std::filesystem::path> forHost(const std::filesystem::path& executable,
                                             const Folders::Environment& environment = Folders::processEnvironment());

/// Why the files of the group folder `group` cannot be taken for the application's and its
/// satellites' own, as a sentence: the folder, or one of the folders in it that the
/// satellites write (the inbox, the notices, the override slots, the tries), is a link,
/// another user's or one others may write in; or the snapshot or the readings file is a
/// link or another user's file. Another user could otherwise lift a stop or unblock sites
/// through a file planted there. None when all is the user's own, or not there yet. Every
/// reader of the group folder asks this before it reads, and says so when refused.
std::optional<std::string> refusal(const std::filesystem::path& group);

/// The sentence a satellite (the browser's host, the intents, the widgets) tells the trader
/// when it refuses the group folder for `why` (`refusal`): that it does not use the folder,
/// why, and how to make the folder the trader's alone.
std::string refusedText(const std::string& why);

}  // namespace qx::GroupFolder
