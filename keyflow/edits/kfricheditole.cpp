/*
 * Wraps the two messages that exchange OLE interfaces with a rich edit window and returns the
 * window's answer unchanged.
 */
#include "keyflow/edits/kfricheditole.h"

#include "platform/vcl/ComCtrls.h"

LRESULT kfRichEditSetOleCallback(HWND Wnd, IRichEditOleCallback* Callback) {
  // A new callback holds no reference, so without this one a reference taken and dropped during
  // the call would free it too early. If the window keeps none, the release below lets it go.
  if (Callback) Callback->_AddRef();
  const LRESULT answer = SendMessage(Wnd, EM_SETOLECALLBACK, 0, reinterpret_cast<LPARAM>(Callback));
  if (Callback) Callback->_Release();
  return answer;
}

LRESULT kfRichEditGetOleInterface(HWND Wnd, IRichEditOle** RichEditOle) {
  if (RichEditOle) *RichEditOle = nullptr;
  return SendMessage(Wnd, EM_GETOLEINTERFACE, 0, reinterpret_cast<LPARAM>(RichEditOle));
}
