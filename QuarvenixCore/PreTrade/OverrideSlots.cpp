#include "PreTrade/OverrideSlots.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <system_error>
#include <vector>

#include "Foundation/Folders.h"

namespace qx::OverrideSlots {
namespace {

namespace fs = std::filesystem;

/// The names in a folder; none when it cannot be listed.
std::optional<std::vector<std::string>> slotNames(const fs::path& folder) {
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  if (error) return std::nullopt;
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : entries) names.push_back(entry.path().filename().string());
  return names;
}

enum class Created { created, exists, failed };

/// Creates the empty slot file, write-only and for the owner alone; never opens one that is
/// already there.
Created createExclusively(const fs::path& file) {
  const int descriptor = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (descriptor < 0) return errno == EEXIST ? Created::exists : Created::failed;
  ::close(descriptor);
  return Created::created;
}

}  // namespace

std::optional<std::string> weekKey(Date now, const Calendar& calendar) {
  const auto start = weekStart(now, calendar);
  if (!start || !(std::fabs(*start) < 9.0e15)) return std::nullopt;
  return std::to_string(static_cast<std::int64_t>(std::trunc(*start))) + "-";
}

std::int64_t used(const fs::path& group, Date now, const Calendar& calendar) {
  const auto key = weekKey(now, calendar);
  if (!key) return 0;
  const auto names = slotNames(group / kFolder);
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
  const fs::path folder = group / kFolder;
  Folders::makePrivate(folder);
  // The slots of earlier weeks (and anything else left here) go, so the week starts afresh;
  // another claimer deleting the same files at once is harmless.
  for (const std::string& name : slotNames(folder).value_or(std::vector<std::string>{})) {
    if (name.starts_with(*key)) continue;
    std::error_code ignored;
    fs::remove(folder / name, ignored);
  }
  if (budget < 1) return false;
  for (std::int64_t slot = 1; slot <= budget; ++slot) {
    switch (createExclusively(folder / (*key + std::to_string(slot)))) {
      case Created::created: return true;
      case Created::exists: continue;
      case Created::failed: return false;
    }
  }
  return false;
}

}  // namespace qx::OverrideSlots
