/*
 * Fills the table of libxcb functions on the first call and hands the same table to every later
 * caller. Each field is paired with its exported symbol by a string, which the compiler cannot
 * check against the field's type, so a new function needs both a field in TXcbApi and a matching
 * line here.
 */
#include "platform/os/XcbApi.h"

#include "platform/rtl/SharedLibrary.h"

namespace orv::detail {

const TXcbApi* XcbApi() {
  // A function-local static is initialised once even when several threads arrive together, and a
  // failed load is kept too: later calls return nullptr without another try.
  static const TBoundLibrary<TXcbApi> loaded = OpenBoundLibrary<TXcbApi>("libxcb.so.1", [](TXcbApi& a, auto bind) {
    bind(a.connect, "xcb_connect");
    bind(a.hasError, "xcb_connection_has_error");
    bind(a.disconnect, "xcb_disconnect");
    bind(a.setup, "xcb_get_setup");
    bind(a.roots, "xcb_setup_roots_iterator");
    bind(a.nextScreen, "xcb_screen_next");
    bind(a.generateId, "xcb_generate_id");
    bind(a.createWindow, "xcb_create_window");
    bind(a.internAtom, "xcb_intern_atom");
    bind(a.internAtomReply, "xcb_intern_atom_reply");
    bind(a.setSelectionOwner, "xcb_set_selection_owner");
    bind(a.getSelectionOwner, "xcb_get_selection_owner");
    bind(a.getSelectionOwnerReply, "xcb_get_selection_owner_reply");
    bind(a.convertSelection, "xcb_convert_selection");
    bind(a.changeProperty, "xcb_change_property");
    bind(a.deleteProperty, "xcb_delete_property");
    bind(a.getProperty, "xcb_get_property");
    bind(a.getPropertyReply, "xcb_get_property_reply");
    bind(a.propertyValue, "xcb_get_property_value");
    bind(a.propertyValueLength, "xcb_get_property_value_length");
    bind(a.sendEvent, "xcb_send_event");
    bind(a.changeWindowAttributes, "xcb_change_window_attributes");
    bind(a.flush, "xcb_flush");
    bind(a.pollForEvent, "xcb_poll_for_event");
    bind(a.fileDescriptor, "xcb_get_file_descriptor");
    bind(a.maximumRequestLength, "xcb_get_maximum_request_length");
  });
  return loaded.ok ? &loaded.api : nullptr;
}

}  // namespace orv::detail
