#pragma once

#include <string>
#include <string_view>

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

}  // namespace qx::app::NeedsYou
