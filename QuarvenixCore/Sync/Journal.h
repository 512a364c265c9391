#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Records/AdoptedRule.h"
#include "Records/BumpEvent.h"
#include "Records/RoundTrip.h"
#include "Records/StopEvent.h"
#include "Records/TripNote.h"

namespace qx {

/// The trading journal: one Markdown page per trading day, with the system's section
/// between two marker comments so that whatever the trader writes around it survives every
/// update. Pure: it writes the day's text, merges it into a page's text and names the page;
/// reading and writing the folder is its caller's. Safe on any thread.
namespace Journal {

inline constexpr std::string_view begin = "<!-- quarvenix:begin -->";
inline constexpr std::string_view end = "<!-- quarvenix:end -->";

/// The Markdown of the calendar day that holds `day`: its closed trips (with the rules each
/// broke, its tags and notes), the stop changes and the speed bumps of that day; none when
/// it has none of them. The lists may cover any period. `now` goes to the rules' check.
std::optional<std::string> day(Date day, const std::vector<RoundTrip>& trips, const std::map<std::string, TripNote>& notes,
                               const std::vector<AdoptedRule>& adopted, const std::vector<StopEvent>& stops,
                               const std::vector<BumpEvent>& bumps, const Calendar& calendar, Date now);

/// `existing` with `block` between the markers: in place of the first complete section, or
/// appended after a blank line when there is none. The rest of the page stays as it was.
std::string merge(std::string_view block, std::string_view existing);

/// "2026-01-05.md": the page of the day that holds `day` in `calendar`. Throws
/// std::invalid_argument for a time that is not finite.
std::string fileName(Date day, const Calendar& calendar);

/// Free text made safe for one line of the page: line breaks folded into single spaces
/// (empty pieces dropped), and every "<!--", "<" and "![" written so that it shows as typed
/// but opens no comment (a forged marker would cut the system's section short), no HTML
/// tag and no image.
std::string cleaned(std::string_view text);
/// `cleaned` with every "|" preceded by a backslash, for table cells and the other places
/// a bar would end a cell.
std::string escaped(std::string_view text);

}  // namespace Journal
}  // namespace qx
