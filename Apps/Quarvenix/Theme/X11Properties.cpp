/*
 * Asks the X server for atoms and window properties; each call sends one request, waits for its
 * reply and turns a failure into an empty result.
 */
#include "Theme/X11Properties.h"

namespace qx::app::x11 {

xcb_atom_t internAtom(xcb_connection_t* connection, std::string_view name) {
  // The 0 lets the server create a name it does not know yet.
  const auto cookie = xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data());
  xcb_generic_error_t* error = nullptr;
  auto reply = owned(xcb_intern_atom_reply(connection, cookie, &error));
  std::free(error);
  return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

std::string propertyBytes(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                          std::uint32_t words) {
  const auto cookie = xcb_get_property(connection, 0, window, property, type, 0, words);
  xcb_generic_error_t* error = nullptr;
  auto reply = owned(xcb_get_property_reply(connection, cookie, &error));
  std::free(error);
  if (!reply || reply->type == XCB_ATOM_NONE) return {};
  const int length = xcb_get_property_value_length(reply.get());
  // A property of another type than the one asked for arrives without value bytes and ends here.
  if (length <= 0) return {};
  return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())), static_cast<std::size_t>(length));
}

}  // namespace qx::app::x11
