#pragma once

#include <string>

namespace qx {

/// How often a random shuffle gives a result: "in almost all shuffles", "7 times in 10",
/// "1 time in 40". Meant for shares above 0 (callers pass at least 1/1001).
std::string shuffleText(double share);

}  // namespace qx
