// The input-method calls of the window manager. A text input method (on
// SDL2, its text-editing events) composes a string and then commits it; the
// focus window hears WM_IME_STARTCOMPOSITION, WM_IME_COMPOSITION (with
// GCS_COMPSTR while composing, GCS_RESULTSTR for the committed string) and
// WM_IME_ENDCOMPOSITION, and reads the strings from the thread's input
// context. A window that does not handle the result gets it from
// DefWindowProc as one WM_CHAR per character.
#pragma once
#include "platform/rtl/RtlString.h"
#include "platform/rtl/WinDef.h"

struct HIMC__;
using HIMC = HIMC__*;

constexpr DWORD GCS_COMPSTR = 0x0008;
constexpr DWORD GCS_RESULTSTR = 0x0800;
constexpr DWORD CFS_DEFAULT = 0x0000;
constexpr DWORD CFS_RECT = 0x0001;
constexpr DWORD CFS_POINT = 0x0002;

struct COMPOSITIONFORM {
  DWORD dwStyle = CFS_DEFAULT;
  POINT ptCurrentPos{};
  RECT rcArea{};
};

// The thread's input context, or nullptr for a window of another thread.
HIMC ImmGetContext(HWND wnd);
BOOL ImmReleaseContext(HWND wnd, HIMC imc);
// Copies the string of `index` (GCS_COMPSTR or GCS_RESULTSTR), without a
// terminating null, into `buf` of `bufBytes` bytes and answers the bytes
// copied; with bufBytes 0 answers the bytes the string needs. Negative for
// an unknown index.
LONG ImmGetCompositionStringW(HIMC imc, DWORD index, void* buf, DWORD bufBytes);
// Where the composition is shown; kept for the back end to place its window.
BOOL ImmSetCompositionWindow(HIMC imc, const COMPOSITIONFORM* form);
BOOL ImmGetCompositionWindow(HIMC imc, COMPOSITIONFORM* form);
