#include "AppGroup/InboxEvent.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <ctime>

#include <nlohmann/json.hpp>

#include "Foundation/AtomicFile.h"
#include "Foundation/OwnFolder.h"
#include "Foundation/JsonCoding.h"
#include "Foundation/UUID.h"

namespace qx {

namespace {

using Json = nlohmann::json;
using namespace json_coding;

/// The key of each case in the file, in the order of InboxEvent::Kind.
constexpr std::array<std::string_view, std::variant_size_v<InboxEvent::Kind>> kCaseKeys = {
    "tag", "stopForToday", "continued", "looked", "gated", "pulses", "focus", "focusStop"};

/// The object under a case key: its attached values, unnamed ones under "_0".
struct CaseValue {
  Json operator()(const InboxEvent::Tag& c) const { return {{"trip", c.trip}, {"tag", c.tag}}; }
  Json operator()(const InboxEvent::StopForToday&) const { return Json::object(); }
  Json operator()(const InboxEvent::Continued& c) const { return {{"site", c.site}}; }
  Json operator()(const InboxEvent::Looked& c) const { return {{"_0", c.look}}; }
  Json operator()(const InboxEvent::Gated& c) const { return {{"_0", c.event}}; }
  Json operator()(const InboxEvent::Pulses& c) const { return {{"_0", c.pulses}}; }
  Json operator()(const InboxEvent::Focus& c) const { return {{"_0", c.asset}, {"held", c.held}}; }
  Json operator()(const InboxEvent::FocusStop& c) const { return {{"_0", c.on}}; }
};

InboxEvent::Kind decodeCase(std::size_t index, const Json& value) {
  requireObject(value, kCaseKeys[index]);
  switch (index) {
    case 0: return InboxEvent::Tag{text(value, "trip"), text(value, "tag")};
    case 1: return InboxEvent::StopForToday{};
    case 2: return InboxEvent::Continued{text(value, "site")};
    case 3: return InboxEvent::Looked{member(value, "_0").get<Look>()};
    case 4: return InboxEvent::Gated{member(value, "_0").get<GateEvent>()};
    case 5: {
      const Json& list = member(value, "_0");
      if (!list.is_array()) throw DecodingError(DecodingError::Case::typeMismatch, "pulses: expected an array.");
      return InboxEvent::Pulses{list.get<std::vector<Pulse>>()};
    }
    case 6: return InboxEvent::Focus{member(value, "_0").get<AssetID>(), flag(value, "held")};
    default: return InboxEvent::FocusStop{flag(value, "_0")};
  }
}

struct Descriptor {
  int fd{-1};
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

/// The names of the inbox's "*.json" entries (the extension exactly, lower case), hidden
/// ones included; the other entries are none of the drain's business.
std::vector<std::string> eventNames(const OwnFolder& inbox) {
  std::vector<std::string> names;
  for (auto& name : inbox.names().value_or(std::vector<std::string>{}))
    if (std::filesystem::path(name).extension() == ".json") names.push_back(std::move(name));
  return names;
}

/// Counts one event a poster could not leave in the inbox, in its file beside the events,
/// under a lock so that two posters counting at once lose neither. A count that cannot be
/// kept is let go: the poster has already been told.
void countDropped(const OwnFolder& inbox) {
  const Descriptor file{inbox.open(InboxEvent::droppedFile, O_RDWR | O_CREAT, 0600)};
  if (file.fd < 0 || ::flock(file.fd, LOCK_EX) != 0) return;
  struct stat info {};
  if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) return;
  char text[32] = {};
  const ssize_t got = ::pread(file.fd, text, sizeof text - 1, 0);
  std::int64_t count = 0;
  if (got > 0) std::from_chars(text, text + got, count);
  const std::string next = std::to_string(std::max<std::int64_t>(count, 0) + 1) + "\n";
  if (::ftruncate(file.fd, 0) == 0) (void)!::pwrite(file.fd, next.data(), next.size(), 0);
}

/// The count of dropped events, and the count's file removed under its lock.
std::int64_t takeDropped(const OwnFolder& inbox) {
  const Descriptor file{inbox.open(InboxEvent::droppedFile, O_RDWR)};
  if (file.fd < 0 || ::flock(file.fd, LOCK_EX) != 0) return 0;
  struct stat info {};
  if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) return 0;
  char text[32] = {};
  const ssize_t got = ::pread(file.fd, text, sizeof text - 1, 0);
  std::int64_t count = 0;
  if (got > 0) std::from_chars(text, text + got, count);
  inbox.remove(InboxEvent::droppedFile);
  return std::max<std::int64_t>(count, 0);
}

/// Whether `name` is a poster's temporary file: "." + an event's name + "." + six letters or
/// digits, as the atomic write names it.
bool isPosterTemporary(std::string_view name) {
  constexpr std::string_view kEnd = ".json.";
  if (name.size() < 1 + kEnd.size() + 6 || name.front() != '.') return false;
  if (name.substr(name.size() - 6 - kEnd.size(), kEnd.size()) != kEnd) return false;
  return std::all_of(name.end() - 6, name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
}

/// Removes the temporary files of posters that died before their rename: nobody else ever
/// removes them. A poster holds a lock on its file from just after creating it to the
/// rename, so a file a minute old that nobody locks is an orphan.
void removeOrphanedTemporaries(int inbox) {
  constexpr std::time_t kSettled = 60;
  const int listing = ::dup(inbox);
  if (listing < 0) return;
  DIR* entries = ::fdopendir(listing);
  if (!entries) {
    ::close(listing);
    return;
  }
  // The listing's place is shared with every copy of the inbox's descriptor, which the
  // names' listing left at the end.
  ::rewinddir(entries);
  std::vector<std::string> orphans;
  const std::time_t now = std::time(nullptr);
  while (const dirent* entry = ::readdir(entries)) {
    const std::string_view name = entry->d_name;
    if (!isPosterTemporary(name)) continue;
    struct stat info {};
    if (::fstatat(inbox, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) continue;
    if (now - info.st_mtime < kSettled) continue;
    orphans.emplace_back(name);
  }
  ::closedir(entries);
  for (const std::string& name : orphans) {
    Descriptor file{::openat(inbox, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
    if (file.fd < 0 || ::flock(file.fd, LOCK_EX | LOCK_NB) != 0) continue;
    ::unlinkat(inbox, name.c_str(), 0);
  }
}

}  // namespace

std::string InboxEvent::encoded() const {
  DateFormScope dates(DateForm::since1970);
  Json kindObject = Json::object();
  kindObject[std::string(kCaseKeys[kind.index()])] = std::visit(CaseValue{}, kind);
  requireFinite(kindObject);
  // "kind" before "at", in the order of the fields; readers take the keys in any order.
  return R"({"kind":)" + compactText(kindObject) + R"(,"at":)" + compactText(encodeDate(at)) + "}";
}

std::optional<InboxEvent> InboxEvent::decoded(std::string_view text) {
  const auto parsed = parseBounded(text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  try {
    DateFormScope dates(DateForm::since1970);
    const Json& kindObject = member(*parsed, "kind");
    requireObject(kindObject, "kind");
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < kCaseKeys.size(); ++i) {
      if (!kindObject.contains(kCaseKeys[i])) continue;
      if (found) return std::nullopt;  // two cases at once
      found = i;
    }
    if (!found) return std::nullopt;
    InboxEvent event;
    event.kind = decodeCase(*found, kindObject.at(std::string(kCaseKeys[*found])));
    event.at = toDouble(member(*parsed, "at"), "at");
    return event;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

void InboxEvent::post(const std::filesystem::path& group) const {
  const std::string text = encoded();
  // The application would not read an inbox others may write in, nor one reached through a
  // link: an event posted there is lost, so the poster hears so.
  const OwnFolder inbox = OwnFolder(group, OwnFolder::Make::yes).inside(folder, OwnFolder::Make::yes);
  if (!inbox.usable()) {
    const auto path = group / folder;
    throw FileError(path, inbox.refused().value_or("Cannot create folder " + path.string() + "."));
  }
  if (eventNames(inbox).size() >= countLimit) {
    countDropped(inbox);
    throw FileError(inbox.path(), "The inbox " + inbox.path().string() + " already holds " +
                                      std::to_string(countLimit) + " events; this one was dropped.");
  }
  try {
    // AtomicFile writes "." + name + ".XXXXXX" beside the target and renames it: the
    // temporary name does not end in ".json", so a drain running meanwhile leaves it alone.
    AtomicFile::write(inbox.path() / (UUID::random().text() + ".json"), text, 0600, AtomicFile::Links::replace);
  } catch (const FileError&) {
    countDropped(inbox);
    throw;
  }
}

std::vector<InboxEvent> InboxEvent::drain(const std::filesystem::path& group) { return drainAll(group).events; }

InboxEvent::Drained InboxEvent::drainAll(const std::filesystem::path& group) {
  // Every entry is opened and removed relative to the inbox itself, and the inbox is not
  // taken through a link: a link in its place could otherwise have the drain remove the
  // ".json" files of any folder it points at.
  // Events in a folder other users can write may be theirs: none is applied, and the
  // files stay for the trader to look at.
  const OwnFolder inbox = OwnFolder(group).inside(folder);
  if (!inbox.usable()) return {};
  Drained drained;
  try {
    for (const auto& name : eventNames(inbox)) {
      try {
        // Another user's file, or a link, is another user's words: it is removed unread.
        const auto entry = inbox.read(name, readLimit);
        if (entry.refused) ++drained.refused;
        if (entry.text) {
          if (auto event = decoded(*entry.text)) drained.events.push_back(std::move(*event));
        }
      } catch (const std::exception&) {
        // Not a regular file, too large, unreadable, or out of memory for one entry: it is
        // dropped like a damaged one.
      }
      // Removed only now, once it was read and its decoding tried, whatever came of it; a
      // file that cannot be removed comes back at the next drain. From here until the
      // application has applied them, the events live only in the returned list: a crash
      // in that window loses them, and no poster is ever told whether its event was applied.
      inbox.remove(name);
    }
  } catch (const std::exception&) {
    // Out of memory listing the names: what was read so far is still given.
  }
  drained.dropped = takeDropped(inbox);
  try {
    removeOrphanedTemporaries(inbox.fd());
  } catch (const std::exception&) {
    // Out of memory listing them: the next drain tries again.
  }
  std::stable_sort(drained.events.begin(), drained.events.end(),
                   [](const InboxEvent& a, const InboxEvent& b) { return a.at < b.at; });
  return drained;
}

std::optional<NotificationCommand> InboxEvent::command() const {
  if (const auto* tag = std::get_if<Tag>(&kind)) return NotificationCommand{NotificationCommand::Tag{tag->trip, {tag->tag}}};
  if (std::holds_alternative<StopForToday>(kind)) return NotificationCommand{NotificationCommand::StopForToday{}};
  return std::nullopt;
}

}  // namespace qx
