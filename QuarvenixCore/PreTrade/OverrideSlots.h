#pragma once

// The week's override slots: one empty file per override granted, in the group folder's
// "overrides" folder, named after the week and the slot number. The browser front ends run
// in separate processes and share no lock; creating a slot file exclusively is what keeps
// two of them from ever granting the same slot.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "Foundation/Calendar.h"
#include "Foundation/Date.h"

namespace qx::OverrideSlots {

/// The folder of the slots inside the group folder.
inline constexpr std::string_view kFolder = "overrides";

/// The prefix of the slot names of the week that holds `now`: the start of its ISO week in
/// the calendar's time zone, in whole seconds since 1970, then "-". None when the calendar
/// gives no week for `now` (a time that is not finite).
std::optional<std::string> weekKey(Date now, const Calendar& calendar);

/// How many slots of the week of `now` exist; 0 when the folder cannot be listed.
std::int64_t used(const std::filesystem::path& group, Date now, const Calendar& calendar);

/// Takes the first free slot of the week of `now`, from 1 up to `budget`, after deleting
/// whatever in the folder belongs to no slot of this week. False when every slot is taken,
/// the budget is below 1, or a slot file cannot be created for another reason than that it
/// exists (so no override is granted without a slot).
bool claim(const std::filesystem::path& group, std::int64_t budget, Date now, const Calendar& calendar);

}  // namespace qx::OverrideSlots
