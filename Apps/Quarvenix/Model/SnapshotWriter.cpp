#include "Model/SnapshotWriter.h"

#include <limits>
#include <sstream>
#include <type_traits>
#include <variant>

#include "AppGroup/DarwinNotice.h"
#include "Foundation/AtomicFile.h"
#include "Foundation/Folders.h"

namespace qx::app {

namespace {

std::string number(double value) {
  std::ostringstream out;
  out.precision(std::numeric_limits<double>::max_digits10);
  out << value;
  return out.str();
}

/// A case of a state with its values, as "name(label: value)" or the bare name.
template <typename State>
std::string described(const State& state) {
  return std::visit(
      [](const auto& which) -> std::string {
        using Case = std::decay_t<decltype(which)>;
        if constexpr (std::is_same_v<Case, Standing::Wait>) return "wait(until: " + number(which.until) + ")";
        else if constexpr (std::is_same_v<Case, Standing::Stop>) return "stop(until: " + number(which.until) + ")";
        else if constexpr (std::is_same_v<Case, StandingSummary::Act>) return "act(trips: " + std::to_string(which.trips) + ")";
        else if constexpr (std::is_same_v<Case, Standing::Act>) return "act";
        else if constexpr (std::is_same_v<Case, Standing::Caution>) return "caution";
        else if constexpr (std::is_same_v<Case, Standing::Reminder>) return "reminder";
        else return "clear";
      },
      state);
}

}  // namespace

SnapshotWriter::SnapshotWriter(std::optional<std::filesystem::path> folder, Calendar calendar)
    : folder_(std::move(folder)), calendar_(std::move(calendar)) {}

std::string SnapshotWriter::stateKey(const Snapshot& snapshot, Date now, const Calendar& calendar) {
  const auto summary = snapshot.summary(now, calendar);
  if (!summary) return "empty";
  std::string key = described(summary->overall);
  for (const auto& standing : summary->each) key += standing.id() + described(standing.state);
  return key;
}

void SnapshotWriter::write(const Snapshot& snapshot, Date now) {
  if (!folder_) return;
  std::string bytes;
  try {
    bytes = snapshot.encoded();
  } catch (const std::exception&) {
    return;
  }
  if (bytes == last_) return;
  // A folder that cannot be made is left to the write, which then fails.
  Folders::makePrivate(*folder_);
  // What others can write in is not where the trader's state is published; the model says so.
  if (Folders::sharedWithOthers(*folder_)) return;
  try {
    // Other processes write in the group folder: a link planted in the file's place is
    // replaced, never followed.
    AtomicFile::write(*folder_ / Snapshot::fileName, bytes, 0600, AtomicFile::Links::replace);
  } catch (const std::exception&) {
    return;
  }
  last_ = std::move(bytes);
  DarwinNotice::post(*folder_, Snapshot::changed);

  auto key = stateKey(snapshot, now, calendar_);
  if (lastState_ == key && now - reloaded_ <= reloadEvery) return;
  reloadWidgets();
  reloaded_ = now;
  lastState_ = std::move(key);
}

void SnapshotWriter::reloadWidgets() {
  ++reloads_;
  DarwinNotice::post(*folder_, widgetsReload);
}

}  // namespace qx::app
