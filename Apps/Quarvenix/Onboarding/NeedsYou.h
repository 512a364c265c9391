#pragma once

#include <string>
#include <string_view>

#include "PositionCalls/PositionCall.h"

/// Texts of the attention list that other views share.
namespace qx::app::NeedsYou {

/// The seconds a rounded span shows: from two days on, the nearest whole day; from two hours
/// on, the nearest whole hour (halves away from zero); a shorter or negative span as given.
double roundedSeconds(double seconds);

/// A span of time as a short rounded text in its largest fitting unit ("3 days", "5 hours",
/// "1.5 hours"), in `locale` (empty: the user's current locale). Nothing like "about" is
/// added; callers that want it say it in their own text. A span that is not a finite number
/// reads "—" rather than a made-up figure.
std::string roughly(double seconds, std::string_view locale = {});

/// How the position broke one rule, as a short clause starting lower-case: "down 24%, below
/// your −20% stop", "up 55%, above your +50% target", "open 5 hours, past your 4 hours
/// limit", or "past your " and the rule's name in lower case and " limit" for other kinds.
std::string past(const PositionCall::Break& broken, std::string_view locale = {});

}  // namespace qx::app::NeedsYou
