// Text measuring and output, clipboard text and window placement helpers of
// the KLX graphics unit.
#include <algorithm>
#include <cstring>
#include <vector>

#include "klx/core/KLXGraph.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/Exceptions.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/win/WinUser.h"

// The names stand in the order of the CF_ numbers, which begin at 1, so format f is found at index
// f - 1: CF_UNICODETEXT is 13 and its name sits at index 12.
const char16_t* const KLXClipboardFormatNames[16] = {
    u"TEXT", u"BITMAP", u"METAFILEPICT", u"SYLK",      u"DIF",  u"TIFF",        u"OEMTEXT", u"DIB",
    u"PALETTE", u"PENDATA", u"RIFF",     u"WAVE", u"UNICODETEXT", u"ENHMETAFILE", u"HDROP",   u"LOCALE"};

int KLXTextWidth(TCanvas* Canvas, const String& Text) { return Canvas->TextExtent(Text).cx; }

int KLXTextHeight(TCanvas* Canvas, const String& Text) { return Canvas->TextExtent(Text).cy; }

int KLXFontTextHeight(TFont* Font) {
  if (Font == nullptr) return 0;
  HDC dc = GetDC(nullptr);
  if (dc == nullptr) return 0;
  // The font has to be selected out again before the context is released, so the old object is put
  // back whether or not the measuring worked.
  HGDIOBJ old = SelectObject(dc, Font->GetHandle());
  SIZE size{};
  const bool measured = GetTextExtentPoint32W(dc, u"Wq", 2, &size);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return measured ? size.cy : 0;
}

bool KLXExtTextOut(TCanvas* Canvas, int X, int Y, int Options, const TRect* Rect, const String& Text, int Count) {
  // A negative Count gives 0 characters here, while KLXDrawText takes it for the whole text; a
  // Count past the end is cut to the length.
  const int n = std::clamp(Count, 0, static_cast<int>(Text.size()));
  return ExtTextOutW(Canvas->GetHandle(), X, Y, static_cast<UINT>(Options), Rect, Text.c_str(),
                     static_cast<UINT>(n), nullptr) != 0;
}

// Returns what DrawText returns. Rect is changed when Format holds DT_CALCRECT and when there is
// nothing to draw; Shortened is written only when it is given together with DT_MODIFYSTRING and
// some text is left to draw.
int KLXDrawText(HDC DC, const String& Text, int Count, TRect& Rect, UINT Format, String* Shortened) {
  Format &= ~KLXDrawTextEmulate;
  // For a text of 5 characters, a Count of -1 gives 5, 3 gives 3 and 9 gives 5.
  const int n = Count < 0 ? static_cast<int>(Text.size()) : std::min(Count, static_cast<int>(Text.size()));
  if (n == 0) {
    // Nothing to draw: an empty rectangle at the top-left corner.
    Rect.right = Rect.left;
    Rect.bottom = Rect.top;
    return 0;
  }
  // DT_MODIFYSTRING lets Windows write into the text it is given. Text is constant, so the flag is
  // taken off unless the copy made below can receive the change.
  if (!(Format & DT_MODIFYSTRING) || Shortened == nullptr)
    return DrawTextW(DC, Text.c_str(), n, &Rect, Format & ~DT_MODIFYSTRING);
  // The shortened text goes into a buffer of our own with room for the dots.
  std::vector<Char> buffer(Text.begin(), Text.begin() + n);
  // The added characters are zero, so a text that was not shortened still ends after its n
  // characters when it is read back.
  buffer.resize(static_cast<std::size_t>(n) + 4, 0);
  const int result = DrawTextExW(DC, buffer.data(), n, &Rect, Format, nullptr);
  *Shortened = String(buffer.data());
  return result;
}

// ---- clipboard ----

namespace {

// Opens the clipboard for the time of a scope.
class TOpenClipboard {
 public:
  TOpenClipboard() {
    // Throwing from the constructor means the destructor does not run, so a clipboard that was
    // never opened is not closed.
    if (!OpenClipboard(nullptr)) throw Exception(u"Cannot open clipboard");
  }
  ~TOpenClipboard() { CloseClipboard(); }
  TOpenClipboard(const TOpenClipboard&) = delete;
  TOpenClipboard& operator=(const TOpenClipboard&) = delete;
};

// A movable memory block holding `bytes`.
HGLOBAL BlockOf(const void* bytes, std::size_t size) {
  // Clipboard data has to lie in movable memory, whose address is valid only between GlobalLock
  // and GlobalUnlock.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
  if (block == nullptr) throw EOutOfMemory(u"Out of memory");
  std::memcpy(GlobalLock(block), bytes, size);
  GlobalUnlock(block);
  return block;
}

}  // namespace

void KLXClipboardGetText(String& Text) {
  TOpenClipboard open;
  Text.clear();
  // The Unicode form comes first and the ANSI form is a fallback. With neither present, Text stays
  // empty.
  if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
    const auto* chars = static_cast<const Char*>(GlobalLock(h));
    // The block can be larger than its text, so reading stops at the first zero, or at the end of
    // the block if there is none.
    const std::size_t n = GlobalSize(h) / sizeof(Char);
    Text.assign(chars, std::find(chars, chars + n, Char(0)));
    GlobalUnlock(h);
  } else if (HANDLE a = GetClipboardData(CF_TEXT)) {
    const auto* bytes = static_cast<const char*>(GlobalLock(a));
    const std::size_t n = GlobalSize(a);
    Text = AnsiToString(std::string_view(bytes, std::find(bytes, bytes + n, '\0') - bytes));
    GlobalUnlock(a);
  }
}

void KLXClipboardSetText(const String& Text, bool) {
  TOpenClipboard open;
  EmptyClipboard();
  // The closing zero is part of the data: "Hi" is handed over as three characters.
  const std::u16string wide = Text + Char(0);
  SetClipboardData(CF_UNICODETEXT, BlockOf(wide.data(), wide.size() * sizeof(Char)));
  const AnsiString ansi = StringToAnsi(Text);
  SetClipboardData(CF_TEXT, BlockOf(ansi.c_str(), ansi.size() + 1));
}

// ---- windows ----

namespace {
TRect ScreenRect() {
  // Without a Screen object the size of the primary monitor serves.
  if (Screen) return Screen->GetDesktopRect();
  return TRect{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}
}  // namespace

void KLXGetRelativeRect(TKLXDlgPosRel Rel, TRect& Rect) {
  // The screen is set first as the fallback: a missing main form or active form leaves it in
  // place.
  Rect = ScreenRect();
  switch (Rel) {
    case brScreen:
      break;
    case brScreenWorkArea:
      if (Screen) Rect = Screen->GetWorkAreaRect();
      break;
    case brMainForm:
      if (Application && Application->GetMainForm()) Rect = Application->GetMainForm()->GetBoundsRect();
      break;
    case brActiveWindow:
      if (Screen && Screen->GetActiveForm()) Rect = Screen->GetActiveForm()->GetBoundsRect();
      break;
  }
}

void KLXPositionWindow(HWND Wnd, const TRect& Rect, TKLXDlgPosition Position, bool) {
  TRect window{};
  if (!GetWindowRect(Wnd, &window)) return;
  const int w = window.Width(), h = window.Height();
  // In a Rect from 0 to 1000, a window 200 wide gets left 0, hcentre 400 and right 800; the
  // vertical values follow the same pattern.
  const int left = Rect.left, right = Rect.right - w, hcentre = Rect.left + (Rect.Width() - w) / 2;
  const int top = Rect.top, bottom = Rect.bottom - h, vcentre = Rect.top + (Rect.Height() - h) / 2;
  int x = left, y = top;
  switch (Position) {
    case bpCustom: case bpTopLeft: break;
    case bpTopCenter: x = hcentre; break;
    case bpTopRight: x = right; break;
    case bpCenterLeft: y = vcentre; break;
    case bpCenter: x = hcentre, y = vcentre; break;
    case bpCenterRight: x = right, y = vcentre; break;
    case bpBottomLeft: y = bottom; break;
    case bpBottomCenter: x = hcentre, y = bottom; break;
    case bpBottomRight: x = right, y = bottom; break;
  }
  // Kept on the desktop: bottom and right edges first, then left and top.
  const TRect desktop = ScreenRect();
  if (y + h > desktop.Height()) y = desktop.Height() - h;
  if (x + w > desktop.Width()) x = desktop.Width() - w;
  // Left and top have the last word, so a window larger than the desktop keeps its top-left corner
  // in view: 1000 wide on a desktop of 800 from 0, x becomes -200 above and 0 here.
  x = std::max(x, static_cast<int>(desktop.left));
  y = std::max(y, static_cast<int>(desktop.top));
  // The flags make Windows ignore the zero size and the null window order, so only the position
  // changes.
  SetWindowPos(Wnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Parent itself keeps its state. Each direct child is switched, and the walk goes deeper only into
// windowed children that accept controls.
void KLXEnableChildControls(TWinControl* Parent, bool Value) {
  if (Parent == nullptr) return;
  for (int i = 0; i < Parent->ControlCount(); ++i) {
    TControl* control = Parent->Controls(i);
    control->SetEnabled(Value);
    auto* windowed = dynamic_cast<TWinControl*>(control);
    if (windowed && windowed->GetControlStyle().Contains(csAcceptsControls)) KLXEnableChildControls(windowed, Value);
  }
}

// A null Rect marks the whole client area for repainting.
void KLXInvalidateRect(HWND Wnd, const TRect* Rect, bool Erase) { InvalidateRect(Wnd, Rect, Erase); }
