// The tree view's label editor: a one-line text editor that a tree view
// places over an item's label. Typing replaces the selection; arrows, Home
// and End (with Shift to select), Backspace and Delete edit; Enter and Escape
// end the edit through the tree that owns it, and so does losing the focus.
#include <algorithm>

#include "platform/gdi/Gdi.h"
#include "platform/win/CommCtrl.h"
#include "platform/win/Messages.h"
#include "platform/win/WindowInternal.h"

namespace {

constexpr Char kEditClass[] = u"OrvTreeLabelEdit";
constexpr Char kEditProp[] = u"OrvTreeLabelEdit";
constexpr int kTextPad = 2;     // before the text, as the tree's label has it
constexpr int kMaxText = 260;   // the longest text, as the tree asks for its labels
// The editor answers the edit control's selection and limit messages.
constexpr UINT kEmGetSel = 0x00B0;
constexpr UINT kEmSetSel = 0x00B1;
constexpr UINT kEmLimitText = 0x00C5;

struct LabelEdit {
  HWND wnd = nullptr;
  // Borrowed from whoever sends WM_SETFONT and not deleted here; while it is null, measuring and
  // painting both use the stock GUI font.
  HFONT font = nullptr;
  // Positions between characters, from 0 to the text length. The selection lies between the two,
  // in either order, and equal values mean there is none; the caret is the end that Shift+arrow
  // moves.
  int anchor = 0, caret = 0;
  int limit = kMaxText;

  String Text() const { return GetWindowText(wnd); }
  int Lo() const { return std::min(anchor, caret); }
  int Hi() const { return std::max(anchor, caret); }
  // Goes straight to DefWindowProc, because a WM_SETTEXT sent through LabelEditProc would put the
  // anchor and caret back to 0 in the middle of an edit.
  void SetText(const String& s) { DefWindowProc(wnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(s.c_str())); }

  // Typing, Backspace and Delete all edit through here. With "abcdef", anchor 4 and caret 1,
  // replacing by "X" removes "bcd", gives "aXef" and leaves both positions at 2. A result longer
  // than the limit is dropped whole, with text and selection unchanged.
  void Replace(const String& with) {
    String s = Text();
    const int lo = Lo();
    s.replace(static_cast<std::size_t>(lo), static_cast<std::size_t>(Hi() - lo), with);
    if (static_cast<int>(s.size()) > limit) return;
    SetText(s);
    anchor = caret = lo + static_cast<int>(with.size());
    Fit();
    Changed();
  }
  // Grows to show the whole text, up to the right edge of the tree.
  void Fit() {
    RECT r, bounds;
    GetWindowRect(wnd, &r);
    GetClientRect(GetParent(wnd), &bounds);
    POINT at{r.left, r.top};
    ScreenToClient(GetParent(wnd), &at);
    // XOf already contains the left padding. Text 50 pixels wide needs 2 + 50 + 4 + 2 = 58; if the
    // editor is 40 wide and starts 20 into a tree 70 wide, it grows to min(58, 50) = 50. It never
    // shrinks, even when the room to the edge is less than its present width.
    const int needed = XOf(static_cast<int>(Text().size())) + 2 * kTextPad + 2;
    const int width = r.right - r.left;
    if (needed <= width) return;
    SetWindowPos(wnd, nullptr, 0, 0, std::max<int>(width, std::min<int>(needed, bounds.right - at.x)), r.bottom - r.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  void Changed() {
    InvalidateRect(wnd, nullptr, TRUE);
    PlaceCaret();
  }
  // Client x of the position before character pos, padding included. It measures with the same
  // font as Paint, so caret, selection and clicks line up with the drawn text; pos must not exceed
  // the text length.
  int XOf(int pos) {
    HDC dc = GetDC(wnd);
    HGDIOBJ old = SelectObject(dc, font ? font : GetStockObject(DEFAULT_GUI_FONT));
    SIZE ext{0, 0};
    const String s = Text();
    GetTextExtentPoint32W(dc, s.c_str(), pos, &ext);
    // The old font goes back in before the DC is released, so that the DC does not keep hold of
    // the editor's font.
    SelectObject(dc, old);
    ReleaseDC(wnd, dc);
    return kTextPad + ext.cx;
  }
  void PlaceCaret() {
    // The caret is shared between windows, so without the focus this would move another window's
    // caret.
    if (GetFocus() == wnd) SetCaretPos(XOf(caret), 1);
  }
  void Paint(HDC dc) {
    RECT r;
    GetClientRect(wnd, &r);
    FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
    HGDIOBJ old = SelectObject(dc, font ? font : GetStockObject(DEFAULT_GUI_FONT));
    const String s = Text();
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    RECT tr{kTextPad, 0, r.right, r.bottom};
    DrawText(dc, s.c_str(), static_cast<int>(s.size()), &tr, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    // Inverting the finished drawing shows the selection in reversed colours without drawing the
    // text a second time.
    if (Lo() != Hi()) {
      RECT sel{XOf(Lo()), 0, XOf(Hi()), r.bottom};
      InvertRect(dc, &sel);
    }
    SelectObject(dc, old);
  }
  // Without Shift the anchor follows the caret, which drops the selection: from anchor 1 and caret
  // 4, Left puts both at 3.
  void Key(WPARAM vk) {
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    const int len = static_cast<int>(Text().size());
    int to = caret;
    switch (vk) {
      case VK_LEFT: to = std::max(0, caret - 1); break;
      case VK_RIGHT: to = std::min(len, caret + 1); break;
      case VK_HOME: to = 0; break;
      case VK_END: to = len; break;
      case VK_DELETE:
        // With nothing selected, the next character is selected first so that Replace removes it.
        // In "abc" with both at 1, the caret goes to 2, "b" is removed and both end at 1.
        if (Lo() == Hi() && caret < len) caret = caret + 1;
        Replace(String());
        return;
      case VK_RETURN:
      case VK_ESCAPE:
        // TRUE cancels the edit, FALSE keeps the text. If the tree destroys the editor during this
        // call, WM_NCDESTROY deletes this object, so no member may be used afterwards.
        SendMessage(GetParent(wnd), TVM_ENDEDITLABELNOW, vk == VK_ESCAPE, 0);
        return;
      default: return;
    }
    caret = to;
    if (!shift) anchor = caret;
    Changed();
  }
};

// Each window has one LabelEdit, made at WM_NCCREATE, found through the window property and
// deleted at WM_NCDESTROY. Messages before or after that span get the default handling.
LRESULT LabelEditProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* e = static_cast<LabelEdit*>(GetProp(wnd, kEditProp));
  if (msg == WM_NCCREATE) {
    e = new LabelEdit;
    e->wnd = wnd;
    SetProp(wnd, kEditProp, e);
    return DefWindowProc(wnd, msg, wParam, lParam);
  }
  if (!e) return DefWindowProc(wnd, msg, wParam, lParam);
  switch (msg) {
    case WM_NCDESTROY:
      RemoveProp(wnd, kEditProp);
      delete e;
      return DefWindowProc(wnd, msg, wParam, lParam);
    case WM_SETTEXT: {
      const LRESULT r = DefWindowProc(wnd, msg, wParam, lParam);
      e->anchor = e->caret = 0;
      e->Changed();
      return r;
    }
    case WM_SETFONT:
      e->font = reinterpret_cast<HFONT>(wParam);
      if (lParam) InvalidateRect(wnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(e->font);
    // Keeps a dialog's keyboard handling from taking Enter, Escape and the arrows before the
    // editor sees them.
    case WM_GETDLGCODE: return DLGC_WANTALLKEYS | DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    // Paint fills the whole client area itself, so erasing first would only add flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(wnd, &ps);
      e->Paint(dc);
      EndPaint(wnd, &ps);
      return 0;
    }
    case WM_PRINTCLIENT:
      e->Paint(reinterpret_cast<HDC>(wParam));
      return 0;
    case WM_SETFOCUS: {
      int h = 0;
      RECT r;
      GetClientRect(wnd, &r);
      // One pixel is left free above and below, matching the y of 1 in PlaceCaret: a client height
      // of 18 gives a caret of 16.
      h = std::max(1, static_cast<int>(r.bottom) - 2);
      CreateCaret(wnd, nullptr, 1, h);
      e->PlaceCaret();
      ShowCaret(wnd);
      return 0;
    }
    case WM_KILLFOCUS:
      DestroyCaret();
      // Leaving the editor keeps the text, as Enter does.
      SendMessage(GetParent(wnd), TVM_ENDEDITLABELNOW, FALSE, 0);
      return 0;
    case WM_KEYDOWN:
      e->Key(wParam);
      return 0;
    case WM_CHAR: {
      const Char ch = static_cast<Char>(wParam);
      // Backspace arrives here as a character, Delete as a key. The other control characters are
      // ignored, among them those of Enter and Escape, which Key has already handled.
      if (ch == 0x08) {
        if (e->Lo() == e->Hi() && e->caret > 0) e->anchor = e->caret - 1;
        e->Replace(String());
      } else if (ch >= 0x20 && ch != 0x7F) {
        e->Replace(String(1, ch));
      }
      return 0;
    }
    case WM_LBUTTONDOWN: {
      const int x = GET_X_LPARAM(lParam);
      const int len = static_cast<int>(e->Text().size());
      // A click goes to the nearer side of a character. With 8-pixel characters starting at x = 2,
      // the first midpoint is 6, so x = 6 gives position 0 and x = 7 gives 1.
      int pos = 0;
      while (pos < len && (e->XOf(pos) + e->XOf(pos + 1)) / 2 < x) ++pos;
      e->anchor = e->caret = pos;
      e->Changed();
      return 0;
    }
    case kEmGetSel:
      if (wParam) *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(e->Lo());
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(e->Hi());
      // The packed result has 16 bits for each end; the pointers receive the full values.
      return MAKELONG(static_cast<WORD>(e->Lo()), static_cast<WORD>(e->Hi()));
    case kEmSetSel: {
      const int len = static_cast<int>(e->Text().size());
      // A negative start collapses the selection to its upper end. A negative or too large end
      // means the end of the text, so (0, -1) selects everything.
      int a = static_cast<int>(static_cast<std::intptr_t>(wParam)), b = static_cast<int>(lParam);
      if (a < 0) {
        e->anchor = e->caret = e->Hi();
      } else {
        if (b < 0 || b > len) b = len;
        e->anchor = std::min(a, len);
        e->caret = b;
      }
      e->Changed();
      return 0;
    }
    case kEmLimitText:
      // Zero lifts the limit. Text already there is not shortened; only Replace checks the limit.
      e->limit = wParam ? static_cast<int>(wParam) : 0x7FFFFFFE;
      return 0;
    default: break;
  }
  return DefWindowProc(wnd, msg, wParam, lParam);
}

bool RegisterEditClass() {
  WNDCLASS existing;
  // Registering a name that is taken fails, so edits after the first must find the class here.
  if (GetClassInfo(nullptr, kEditClass, &existing)) return true;
  WNDCLASS wc;
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = &LabelEditProc;
  wc.hCursor = LoadCursor(nullptr, IDC_IBEAM);
  wc.lpszClassName = kEditClass;
  return RegisterClass(&wc) != 0;
}

}  // namespace

namespace orv::detail {

HWND CreateTreeLabelEdit(HWND tree, const String& text, HFONT font, POINT at) {
  if (!RegisterEditClass()) return nullptr;
  // Created hidden and with no size, so the caller must size and show it; at is in the tree's
  // client coordinates.
  HWND e = CreateWindowEx(0, kEditClass, text.c_str(), WS_CHILD | WS_BORDER, at.x, at.y, 0, 0, tree, nullptr,
                          nullptr, nullptr);
  if (!e) return nullptr;
  SendMessage(e, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
  // Selects the whole label, so the first character typed replaces it.
  SendMessage(e, kEmSetSel, 0, -1);
  return e;
}

}  // namespace orv::detail
