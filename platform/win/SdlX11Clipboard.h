// The X clipboard for data other than text (pictures as image/png, ...).
//
// SDL carries only text to and from the desktop's clipboard. For other kinds
// of data the back end owns the CLIPBOARD selection itself, on an X
// connection and a hidden window of its own, and a thread of its own answers
// other programs' requests: the list of types (TARGETS) and the data of each,
// large data in steps (the INCR protocol of the X clipboard conventions).
// Reading asks the selection's owner for one type and takes what it sends,
// in steps too. Text stays with SDL: when either takes the selection, the
// other hears of it from the X server and lets its data go.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace orv::detail {

using TClipboardItems = std::vector<std::pair<std::string, std::vector<std::uint8_t>>>;

// Whether the clipboard can be reached: an X display that answers, and the X
// protocol library. Connects on the first call.
bool X11ClipboardAvailable();

// Takes the X clipboard with `items` (MIME type, data), replacing what this
// program offered before; an empty list gives up the clipboard if this
// program holds it. False when the clipboard cannot be reached or another
// program took it at once.
bool X11ClipboardOffer(const TClipboardItems& items);

// The clipboard's data of one MIME type: this program's own when it holds the
// clipboard, otherwise as its holder sends it. False when nobody holds the
// clipboard, its holder has no such data, or it stops answering for seconds.
bool X11ClipboardRead(const std::string& type, std::vector<std::uint8_t>& data);

}  // namespace orv::detail
