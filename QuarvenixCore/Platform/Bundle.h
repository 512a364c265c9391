#pragma once

#include <optional>
#include <string>

namespace qx::Bundle {

/// Names the running program, in the reverse-domain form the desktop file and the
/// D-Bus name use ("app.quarvenix.app", or a name beginning "app.quarvenix.test" in test
/// builds). Programs set it once at start, before anything reads it; a process that never
/// sets it has none, as a tool without a bundle has none.
void setIdentifier(std::string identifier);

/// The identifier set by the program, or none.
std::optional<std::string> identifier();

}  // namespace qx::Bundle
