// Theme data handles over the installed theme provider.
#include "platform/win/UxTheme.h"

#include "platform/gdi/Gdi.h"

// What an HTHEME points to. It keeps its own provider pointer, so a later SetThemeProvider does
// not affect it, but that provider must outlive the handle.
struct HTHEME__ {
  TThemeProvider* provider;
  String classList;
};

namespace {

constexpr LONG kOk = 0;
constexpr LONG kFail = static_cast<LONG>(0x80004005u);

TThemeProvider* gProvider = nullptr;

}  // namespace

// Rect is the caller's own, so flags that make DrawTextW calculate a rectangle change it for the
// caller.
void TThemeProvider::DrawText(const String&, HDC DC, int, int, const String& Text, DWORD Flags, RECT& Rect) {
  DrawTextW(DC, Text.c_str(), static_cast<int>(Text.size()), &Rect, Flags);
}

void SetThemeProvider(TThemeProvider* Provider) { gProvider = Provider; }

BOOL IsThemeActive() { return gProvider != nullptr; }

BOOL IsAppThemed() { return gProvider != nullptr; }

HTHEME OpenThemeData(HWND, const Char* ClassList) {
  if (!gProvider || !ClassList || !gProvider->HasClass(ClassList)) return nullptr;
  // The caller owns the handle and frees it with CloseThemeData.
  return new HTHEME__{gProvider, ClassList};
}

LONG CloseThemeData(HTHEME Theme) {
  // A null handle is fine, since deleting null does nothing.
  delete Theme;
  return kOk;
}

// The rectangle and size kind are ignored. Out is zeroed before the provider is asked, so one that
// fails without writing leaves 0 x 0.
LONG GetThemePartSize(HTHEME Theme, HDC DC, int Part, int State, const RECT*, THEMESIZE, SIZE* Out) {
  if (!Theme || !Out) return kFail;
  *Out = SIZE{0, 0};
  return Theme->provider->GetPartSize(Theme->classList, DC, Part, State, *Out) ? kOk : kFail;
}

LONG GetThemeMargins(HTHEME Theme, HDC DC, int Part, int State, int PropId, const RECT*, MARGINS* Out) {
  if (!Theme || !Out) return kFail;
  *Out = MARGINS{};
  return Theme->provider->GetMargins(Theme->classList, DC, Part, State, PropId, *Out) ? kOk : kFail;
}

// Unlike the size and margins, Out is not cleared first: it keeps the caller's value if the
// provider does not write it.
LONG GetThemeColor(HTHEME Theme, int Part, int State, int PropId, COLORREF* Out) {
  if (!Theme || !Out) return kFail;
  return Theme->provider->GetColor(Theme->classList, Part, State, PropId, *Out) ? kOk : kFail;
}

BOOL GetThemeSysBool(HTHEME Theme, int BoolId) {
  return Theme && Theme->provider->GetSysBool(Theme->classList, BoolId) ? TRUE : FALSE;
}

// The clip rectangle is ignored, and as the provider reports no result, only a null argument
// fails.
LONG DrawThemeBackground(HTHEME Theme, HDC DC, int Part, int State, const RECT* Rect, const RECT*) {
  if (!Theme || !Rect) return kFail;
  Theme->provider->DrawBackground(Theme->classList, DC, Part, State, *Rect);
  return kOk;
}

LONG DrawThemeTextEx(HTHEME Theme, HDC DC, int Part, int State, const Char* Text, int Count, DWORD Flags, RECT* Rect,
                     const DTTOPTS* Options) {
  if (!Theme || !Text || !Rect) return kFail;
  // A count of 0 or more is taken as it is, so Text must hold that many characters: 3 of "Open
  // file" draws "Ope".
  String text = Count < 0 ? String(Text) : String(Text, static_cast<std::size_t>(Count));
  COLORREF color = 0;
  if (Options && (Options->dwFlags & DTT_TEXTCOLOR)) color = Options->crText;
  else if (!Theme->provider->GetColor(Theme->classList, Part, State, TMT_TEXTCOLOR, color)) color = GetTextColor(DC);
  // The colour is set on the context because the provider's DrawText gets no colour argument; the
  // old one is put back afterwards so that the caller's later drawing is not affected.
  const COLORREF old = SetTextColor(DC, color);
  Theme->provider->DrawText(Theme->classList, DC, Part, State, text, Flags, *Rect);
  SetTextColor(DC, old);
  return kOk;
}
