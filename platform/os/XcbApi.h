// The X protocol library (libxcb), loaded with dlopen at its first use: the
// functions the platform's own X connections call (the clipboard's, the
// screen's size, the watch on a started program's window), in one table.
#pragma once
#include <xcb/xcb.h>

namespace orv::detail {

struct TXcbApi {
  decltype(&::xcb_connect) connect = nullptr;
  decltype(&::xcb_connection_has_error) hasError = nullptr;
  decltype(&::xcb_disconnect) disconnect = nullptr;
  decltype(&::xcb_get_setup) setup = nullptr;
  decltype(&::xcb_setup_roots_iterator) roots = nullptr;
  decltype(&::xcb_screen_next) nextScreen = nullptr;
  decltype(&::xcb_generate_id) generateId = nullptr;
  decltype(&::xcb_create_window) createWindow = nullptr;
  decltype(&::xcb_intern_atom) internAtom = nullptr;
  decltype(&::xcb_intern_atom_reply) internAtomReply = nullptr;
  decltype(&::xcb_set_selection_owner) setSelectionOwner = nullptr;
  decltype(&::xcb_get_selection_owner) getSelectionOwner = nullptr;
  decltype(&::xcb_get_selection_owner_reply) getSelectionOwnerReply = nullptr;
  decltype(&::xcb_convert_selection) convertSelection = nullptr;
  decltype(&::xcb_change_property) changeProperty = nullptr;
  decltype(&::xcb_delete_property) deleteProperty = nullptr;
  decltype(&::xcb_get_property) getProperty = nullptr;
  decltype(&::xcb_get_property_reply) getPropertyReply = nullptr;
  decltype(&::xcb_get_property_value) propertyValue = nullptr;
  decltype(&::xcb_get_property_value_length) propertyValueLength = nullptr;
  decltype(&::xcb_send_event) sendEvent = nullptr;
  decltype(&::xcb_change_window_attributes) changeWindowAttributes = nullptr;
  decltype(&::xcb_flush) flush = nullptr;
  decltype(&::xcb_poll_for_event) pollForEvent = nullptr;
  decltype(&::xcb_get_file_descriptor) fileDescriptor = nullptr;
  decltype(&::xcb_get_maximum_request_length) maximumRequestLength = nullptr;
};

// The loaded table, or nullptr where the library or one of its functions is missing.
const TXcbApi* XcbApi();

}  // namespace orv::detail
