#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

// Reading window properties on an X11 desktop over the toolkit's own connection.
namespace qx::app::x11 {

/// Replies and errors of xcb are malloc'd and freed by their receiver.
template <typename T>
using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
XcbReply<T> owned(T* reply) {
  return XcbReply<T>(reply, &std::free);
}

/// The atom of `name`; none when the server gives none.
xcb_atom_t internAtom(xcb_connection_t* connection, std::string_view name);

/// The bytes of a window's property, at most `words` 32-bit units; empty when the window or
/// the property is gone. An error is taken here, so it never reaches the toolkit's handler
/// (a window may close between the event and the read).
std::string propertyBytes(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                          std::uint32_t words);

}  // namespace qx::app::x11
