#include "Sync/JournalExport.h"

#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <system_error>

#include "Foundation/AtomicFile.h"
#include "Foundation/UnicodeText.h"
#include "Sync/Journal.h"

namespace qx::JournalExport {

namespace {

// Today and the 14 days before it stay in an export that is not of all days.
constexpr int kRecentDays = 14;
// A page the export creates: the trader's own notes, readable by their other tools.
constexpr unsigned kNewPageMode = 0644;


}  // namespace

std::vector<Date> days(const Inputs& inputs, bool all, const Calendar& calendar, Date now) {
  std::set<Date> found;
  for (const auto& trip : inputs.trips) {
    if (trip.closedAt) found.insert(calendar.startOfDay(*trip.closedAt));
  }
  for (const auto& stop : inputs.stops) found.insert(calendar.startOfDay(stop.at));
  for (const auto& bump : inputs.bumps) found.insert(calendar.startOfDay(bump.at));
  std::vector<Date> result(found.begin(), found.end());
  if (!all) {
    const auto cutoff = calendar.addingDays(calendar.startOfDay(now), -kRecentDays);
    if (cutoff) std::erase_if(result, [&](Date day) { return day < *cutoff; });
  }
  return result;
}

Outcome run(const Inputs& inputs, const std::filesystem::path& folder, bool all, const Calendar& calendar,
            const std::function<Date()>& clock) {
  Outcome outcome;
  std::error_code error;
  // The folder is the trader's choice: the export never makes one in its place.
  if (!std::filesystem::is_directory(folder, error)) {
    outcome.failure = "The journal folder " + folder.string() + " does not exist.";
    return outcome;
  }
  long long written = 0;
  for (const Date day : days(inputs, all, calendar, clock())) {
    const auto section =
        Journal::day(day, inputs.trips, inputs.notes, inputs.adopted, inputs.stops, inputs.bumps, calendar, clock());
    if (!section) continue;
    const auto name = Journal::fileName(day, calendar);
    const auto page = folder / name;
    std::string existing;
    try {
      // Only a page that is not there yet reads as empty; any other failure to read it
      // whole leaves the trader's page as it is.
      existing = AtomicFile::read(page).value_or(std::string{});
    } catch (const FileError&) {
      outcome.unreadable.push_back(name);
      continue;
    }
    if (validUTF8(existing) != existing) {
      outcome.unreadable.push_back(name);
      continue;
    }
    const auto merged = Journal::merge(*section, existing);
    if (merged == existing) continue;
    try {
      AtomicFile::write(page, merged, AtomicFile::existingMode(page).value_or(kNewPageMode));
    } catch (const FileError& thrown) {
      outcome.failure = thrown.what();
      return outcome;
    }
    ++written;
  }
  outcome.written = written;
  return outcome;
}

}  // namespace qx::JournalExport
