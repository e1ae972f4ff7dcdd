// The X clipboard and primary selection, text and other data (pictures as
// image/png, ...).
//
// The back end owns the CLIPBOARD and PRIMARY selections itself, on an X
// connection and a hidden window of its own, and a thread of its own answers
// other programs' requests: the list of types (TARGETS) and the data of each,
// large data in steps (the INCR protocol of the X clipboard conventions).
// Reading asks the selection's owner for one type and takes what it sends,
// in steps too, at any size up to a limit far above any text, and for a
// bounded time in all: the window that pastes takes no input meanwhile.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace orv::detail {

using TClipboardItems = std::vector<std::pair<std::string, std::vector<std::uint8_t>>>;

// The X selections this program offers and reads: the clipboard (copy and
// paste) and the primary selection (the text selected last, pasted by the
// middle button).
enum class TX11Selection { Clipboard, Primary };

enum class TX11ReadResult {
  Read,        // the data came
  NoOwner,     // nobody holds the selection
  NoSuchType,  // its holder has no data of the type
  Failed,      // its holder stopped sending, sent more than is taken or took too long
  Cancelled,   // the reader gave up waiting (its window is being closed)
};

// Called every few milliseconds while a read waits for another program: the
// program's windows paint meanwhile. False ends the wait (Cancelled).
using TX11WhileWaiting = std::function<bool()>;

// Whether the clipboard can be reached: an X display that answers, and the X
// protocol library. Connects on the first call.
bool X11ClipboardAvailable();

// Takes the X clipboard with `items` (MIME type, data), replacing what this
// program offered before; with an empty list the program holds it with
// nothing to offer (as an emptied clipboard is held by who emptied it).
// False when the clipboard cannot be reached or another program took it at
// once.
bool X11ClipboardOffer(const TClipboardItems& items, TX11Selection which = TX11Selection::Clipboard);

// Whether this program holds the selection now (the X server says): false
// once another program took it, even when its holder has gone since.
bool X11SelectionHeld(TX11Selection which = TX11Selection::Clipboard);

// The clipboard's data of one MIME type: this program's own when it holds the
// clipboard, otherwise as its holder sends it. False when nobody holds the
// clipboard, its holder has no such data, it stops answering for seconds or
// takes longer than a read may in all; a holder that failed so a moment ago
// is not waited for again. `whileWaiting`, when given, is called during the
// wait (see TX11WhileWaiting); a read asked for from there gets nothing.
bool X11ClipboardRead(const std::string& type, std::vector<std::uint8_t>& data,
                      TX11Selection which = TX11Selection::Clipboard, const TX11WhileWaiting& whileWaiting = nullptr);
// The same, telling why nothing came.
TX11ReadResult X11SelectionRead(const std::string& type, std::vector<std::uint8_t>& data,
                                TX11Selection which = TX11Selection::Clipboard,
                                const TX11WhileWaiting& whileWaiting = nullptr);

}  // namespace orv::detail
