/*
 * Tells the session kind from environment variables, then turns it and the portal's answer into
 * sentences for the features limited there.
 */
#include "Model/DesktopSession.h"

#include "Foundation/L10n.h"

namespace qx::app::DesktopSession {

Kind kind(const Folders::Environment& environment) {
  const auto set = [&](const char* name) {
    const auto value = environment(name);
    return value && !value->empty();
  };
  const auto type = environment("XDG_SESSION_TYPE");
  if (type == "wayland") return Kind::wayland;
  if (type == "x11") return Kind::x11;
  // An unset or other type, such as "tty", falls through to here. XWayland sets DISPLAY too, so
  // the Wayland variable is asked first.
  if (set("WAYLAND_DISPLAY")) return Kind::wayland;
  if (set("DISPLAY")) return Kind::x11;
  return Kind::none;
}

Offers offers(Kind kind, bool portalKeys) {
  // Kind::none gets the same defaults as X11: no sentences, and `hotKeysHeld` true.
  if (kind != Kind::wayland) return {};
  Offers out;
  // `hotKeys` gets a sentence either way, so only this flag tells whether keys can be held.
  out.hotKeysHeld = portalKeys;
  out.hotKeys = portalKeys
                    ? L10n("Your desktop asks you to allow these keys the first time and lets you change them in its "
                           "shortcut settings.")
                    : L10n("This desktop gives apps no global keys: use the buttons on the card instead.");
  out.switches = L10n("This desktop doesn't tell apps which app is in front, so app switches aren't recorded.");
  out.clipboard = L10n("This desktop lets Vornacle read the clipboard only while its window is in front, so links "
                       "you copy in other apps aren't checked.");
  return out;
}

}  // namespace qx::app::DesktopSession
