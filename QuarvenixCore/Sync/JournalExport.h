#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Records/AdoptedRule.h"
#include "Records/BumpEvent.h"
#include "Records/RoundTrip.h"
#include "Records/StopEvent.h"
#include "Records/TripNote.h"

namespace qx {

/// Writes the journal's day pages into the trader's folder. The day's section comes from
/// `Journal`; this decides which days are written and keeps every page's other text. Runs
/// on any thread; it only reads and writes the day pages, so callers that may start two
/// exports must run them one after the other.
namespace JournalExport {

/// Copies of what an export writes from, taken when it is started.
struct Inputs {
  std::vector<RoundTrip> trips;
  std::map<std::string, TripNote> notes;
  std::vector<AdoptedRule> adopted;
  std::vector<StopEvent> stops;
  std::vector<BumpEvent> bumps;
};

/// How an export ended.
struct Outcome {
  /// The pages written or changed; none when a page could not be written (those written
  /// before it stay written), or when the folder is missing.
  std::optional<long long> written;
  /// The pages left alone because they exist but could not be read whole as UTF-8 text:
  /// the trader's text in them is never written over. File names, in no fixed order.
  std::vector<std::string> unreadable;
  /// Why the export stopped, when it did.
  std::string failure;

  bool operator==(const Outcome&) const = default;
};

/// The days with something to show: the close day of every closed trip, the day of every
/// stop and every bump event, as start-of-day dates in `calendar`, sorted. Unless `all`,
/// only today and the 14 days before it (by `now`).
std::vector<Date> days(const Inputs& inputs, bool all, const Calendar& calendar, Date now);

/// Writes the section of each of those days into its page in `folder`. A page whose merged
/// text equals what it holds is not rewritten and not counted; a rewritten page keeps its
/// permissions (a new one gets 0644). `now` is read again for each day through `clock`.
Outcome run(const Inputs& inputs, const std::filesystem::path& folder, bool all, const Calendar& calendar,
            const std::function<Date()>& clock);

}  // namespace JournalExport
}  // namespace qx
