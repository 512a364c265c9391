#pragma once

#include <optional>
#include <string>

#include "Foundation/Folders.h"

namespace qx::app {

/// What kind of desktop session the program runs in, told by the session's own variables
/// rather than by the toolkit's platform: on a Wayland desktop the toolkit may well run
/// through XWayland, where an X11 key grab and the X11 window properties see only the other
/// X11 windows and so fail without a word.
namespace DesktopSession {

enum class Kind { x11, wayland, none };

/// XDG_SESSION_TYPE when it says "wayland" or "x11"; otherwise WAYLAND_DISPLAY, then DISPLAY;
/// none without any of them (a test run, the offscreen platform).
Kind kind(const Folders::Environment& environment = Folders::processEnvironment());

/// What a session offers of the three desktop features that reach beyond the program's own
/// windows, one sentence each for a feature that does not fully work there (none where it
/// does): the global stamp keys, seeing which application is in front, and the clipboard
/// watch. `portalKeys` says whether the desktop portal binds global shortcuts.
struct Offers {
  std::optional<std::string> hotKeys;
  /// Whether the program can hold the global stamp keys there at all.
  bool hotKeysHeld = true;
  std::optional<std::string> switches;
  std::optional<std::string> clipboard;
  bool operator==(const Offers&) const = default;
};
Offers offers(Kind kind, bool portalKeys);

}  // namespace DesktopSession

}  // namespace qx::app
