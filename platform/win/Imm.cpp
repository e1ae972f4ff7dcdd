// The thread's input context and the input-method messages.
#include "platform/win/Imm.h"

#include <algorithm>
#include <cstring>

#include "platform/win/Messages.h"
#include "platform/win/WinUser.h"
#include "platform/win/WindowInternal.h"

// Holds one input context per thread, with the text being composed, the last committed text and
// the composition window's place. ImeUpdate writes the strings, the Imm calls read them through
// the handle, and DefaultComposition turns a committed string into WM_CHAR messages.
struct HIMC__ {
  String composition;
  String result;
  COMPOSITIONFORM form;
  bool composing = false;
};

namespace orv::detail {

namespace {
HIMC__& Context() {
  thread_local HIMC__ context;
  return context;
}
}  // namespace

bool ImeUpdate(const String& text, bool committed) {
  HIMC__& c = Context();
  // Read before the flag changes; a commit with no composition before it also counts as starting.
  const bool starting = !c.composing;
  if (committed) {
    c.composition.clear();
    c.result = text;
    c.composing = false;
  } else {
    c.composition = text;
    c.composing = true;
  }
  return starting;
}

void DefaultComposition(HWND wnd, LPARAM flags) {
  if (!(flags & GCS_RESULTSTR)) return;
  // A copy, since a WM_CHAR handler may run code that changes the context during the loop.
  const String result = Context().result;
  for (Char ch : result) SendMessage(wnd, WM_CHAR, ch, 1);
}

}  // namespace orv::detail

HIMC ImmGetContext(HWND wnd) {
  orv::detail::Wnd* w = orv::detail::Lookup(wnd);
  // The context is thread_local, so a window of another thread's queue has to be refused.
  if (!w || w->queue != &orv::detail::CurrentQueue()) return nullptr;
  return &orv::detail::Context();
}

BOOL ImmReleaseContext(HWND, HIMC imc) { return imc != nullptr; }

LONG ImmGetCompositionStringW(HIMC imc, DWORD index, void* buf, DWORD bufBytes) {
  if (!imc) return -1;
  const String* s = index == GCS_RESULTSTR ? &imc->result : index == GCS_COMPSTR ? &imc->composition : nullptr;
  if (!s) return -1;
  const DWORD need = static_cast<DWORD>(s->size() * sizeof(Char));
  if (bufBytes == 0 || !buf) return static_cast<LONG>(need);
  // Rounds down to whole characters: with two-byte characters, 10 bytes needed and a 7-byte
  // buffer, 6 are copied.
  const DWORD n = std::min(need, bufBytes) / sizeof(Char) * sizeof(Char);
  std::memcpy(buf, s->data(), n);
  return static_cast<LONG>(n);
}

BOOL ImmSetCompositionWindow(HIMC imc, const COMPOSITIONFORM* form) {
  if (!imc || !form) return FALSE;
  imc->form = *form;
  return TRUE;
}

BOOL ImmGetCompositionWindow(HIMC imc, COMPOSITIONFORM* form) {
  if (!imc || !form) return FALSE;
  *form = imc->form;
  return TRUE;
}
