#include "PreTrade/OverrideSlots.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <system_error>
#include <vector>

#include "Foundation/OwnFolder.h"

namespace qx::OverrideSlots {
namespace {

namespace fs = std::filesystem;

enum class Created { created, exists, failed };

/// Creates the empty slot file, write-only and for the owner alone; never opens one that is
/// already there, nor a link in its place.
Created createExclusively(const OwnFolder& folder, const std::string& name) {
  const int descriptor = folder.open(name, O_WRONLY | O_CREAT | O_EXCL, S_IRUSR | S_IWUSR);
  if (descriptor < 0) return errno == EEXIST ? Created::exists : Created::failed;
  ::close(descriptor);
  return Created::created;
}

/// The slots' folder inside the group folder that was checked, never reached through a link:
/// one planted in its place would have the claimer delete the files wherever it points.
OwnFolder slotsFolder(const fs::path& group, OwnFolder::Make make) { return OwnFolder(group, make).inside(kFolder, make); }

}  // namespace

std::optional<std::string> weekKey(Date now, const Calendar& calendar) {
  const auto start = weekStart(now, calendar);
  if (!start || !(std::fabs(*start) < 9.0e15)) return std::nullopt;
  return std::to_string(static_cast<std::int64_t>(std::trunc(*start))) + "-";
}

std::int64_t used(const fs::path& group, Date now, const Calendar& calendar) {
  const auto key = weekKey(now, calendar);
  if (!key) return 0;
  const auto names = slotsFolder(group, OwnFolder::Make::no).names();
  if (!names) return 0;
  std::int64_t count = 0;
  for (const std::string& name : *names)
    if (name.starts_with(*key)) ++count;
  return count;
}

bool claim(const fs::path& group, std::int64_t budget, Date now, const Calendar& calendar) {
  // Without a week there is no slot to name, and no override is granted.
  const auto key = weekKey(now, calendar);
  if (!key) return false;
  const OwnFolder folder = slotsFolder(group, OwnFolder::Make::yes);
  if (!folder.usable()) return false;
  // The slots of earlier weeks (and anything else left here) go, so the week starts afresh;
  // another claimer deleting the same files at once is harmless.
  for (const std::string& name : folder.names().value_or(std::vector<std::string>{})) {
    if (name.starts_with(*key)) continue;
    folder.remove(name);
  }
  if (budget < 1) return false;
  for (std::int64_t slot = 1; slot <= budget; ++slot) {
    switch (createExclusively(folder, *key + std::to_string(slot))) {
      case Created::created: return true;
      case Created::exists: continue;
      case Created::failed: return false;
    }
  }
  return false;
}

}  // namespace qx::OverrideSlots
