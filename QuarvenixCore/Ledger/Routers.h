#pragma once

#include <map>
#include <string>
#include <string_view>

namespace qx::Routers {

/// The contract or program id that marks the sample trader's made-up trading app.
inline constexpr std::string_view kSampleApp = "Samp1eTradingApp1111111111111111111111111111";

/// The routers whose names are known, by id as the chains write them.
const std::map<std::string, std::string, std::less<>>& known();

/// The name to show for a router: the sample app's, a known router's (its id as written or
/// lower-cased), a short id as it is, or a long one cut to its first six and last four
/// characters around "…".
std::string name(std::string_view id);

}  // namespace qx::Routers
