// The rich edit window: its state found from the window, the edit
// rectangle and the layout at its width, painting, the caret and
// scrolling, notifications to the parent, the selection, keys and mouse,
// and the messages of the platform's rich edit control. Changes, undo,
// the clipboard and find are in RichEditClassEdit.cpp; formats, streams,
// printing and lines in RichEditClassFormats.cpp.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/gdi/Gdi.h"
#include "platform/rtl/RtfReader.h"
#include "platform/rtl/RtlString.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/RichEditClassInternal.h"
#include "platform/vcl/RichTextEdit.h"
#include "platform/vcl/StdCtrls.h"

namespace richedit_class {
namespace {

// The window property that holds the RichEdit pointer. RichEditProc sets it at WM_NCCREATE next to
// the extra bytes, and StateOf reads it when the extra bytes hold null.
constexpr Char kStateProp[] = u"OrvRichEdit";
constexpr int kInset = 1;  // the edit rectangle inside the client area
constexpr int kWheelLines = 3;
// Cast through a signed 32-bit type so that it widens to a negative LRESULT, as a failing HRESULT
// does.
constexpr LRESULT kInvalidArg = static_cast<std::int32_t>(0x80070057u);

}  // namespace

// ---- geometry ---------------------------------------------------------------------

RECT RichEdit::Client() const {
  RECT r{};
  GetClientRect(wnd, &r);
  return r;
}

// A rectangle given by EM_SETRECT is returned as it stands and doesn't follow the window's size.
// Otherwise the client area is shrunk by kInset on each side, and a window too small for that
// gives an empty rectangle, not an inverted one: a client 1 pixel wide gives left 1 and right 0,
// and right is raised to 1.
RECT RichEdit::EditRect() const {
  if (fmtSet) return fmt;
  RECT r = Client();
  r.left += kInset;
  r.top += kInset;
  r.right -= kInset;
  r.bottom -= kInset;
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

// The width in pixels at which lines break. A targetWidth of 1, or a single-line window, gives a
// width so large that text doesn't wrap in practice. A larger targetWidth is in twips, 1440 to the
// inch: 2880 on a 96 dpi measuring DC gives 192 pixels. Anything else wraps at the edit rectangle.
// The result is at least 1.
int RichEdit::WrapWidth() const {
  if (targetWidth == 1 || !MultiLine()) return 1 << 24;
  if (targetWidth > 1) return std::max(1, MulDiv(targetWidth, GetDeviceCaps(measure, LOGPIXELSX), 1440));
  const RECT r = EditRect();
  return std::max(1, static_cast<int>(r.right - r.left));
}

// Needed whenever WrapWidth may give a new answer. It leaves top and left alone, so the message
// handlers that call it go on to UpdateScroll, which brings top back into range for the new
// height.
void RichEdit::Relayout() {
  layout.Reset(&doc, measure, WrapWidth());
  layout.SetDetectUrls(autoUrl);
}

// ---- painting ---------------------------------------------------------------------

void RichEdit::Invalidate() { InvalidateRect(wnd, nullptr, FALSE); }

// Serves both WM_PAINT and WM_PRINTCLIENT. The whole client area is filled first, because
// WM_ERASEBKGND leaves the background to this method; then only the lines that cross the edit
// rectangle are drawn.
void RichEdit::Paint(HDC dc) {
  const RECT client = Client();
  // CLR_INVALID means that no colour was set with EM_SETBKGNDCOLOR. Only then does the background
  // follow the system colours and change when the window is disabled.
  const COLORREF bg = back != CLR_INVALID ? back : GetSysColor(IsWindowEnabled(wnd) ? COLOR_WINDOW : COLOR_BTNFACE);
  HBRUSH b = CreateSolidBrush(bg);
  FillRect(dc, &client, b);
  DeleteObject(b);
  const RECT r = EditRect();
  // The clipping must not outlast this call, since the DC may belong to the sender of the message.
  const int saved = SaveDC(dc);
  IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
  const int first = layout.LineAt(top);
  const int last = layout.LineAt(top + (r.bottom - r.top)) + 1;
  TRichPaintColors colors;
  colors.Text = GetSysColor(COLOR_WINDOWTEXT);
  colors.Back = bg;
  colors.SelBack = GetSysColor(COLOR_HIGHLIGHT);
  colors.SelText = GetSysColor(COLOR_HIGHLIGHTTEXT);
  // EM_HIDESELECTION hides the selection even with the focus; without the focus it shows only
  // under ES_NOHIDESEL. A hidden selection is passed on as the empty range 0 to 0.
  const bool showSel = !hideSelection && (focused || Has(ES_NOHIDESEL));
  // The first line may begin above the edge. With top at 50 and that line starting at 40, it is
  // drawn 10 pixels above the edit rectangle and the clipping cuts it.
  layout.Paint(dc, r.left - left, r.top + layout.LineTop(first) - top, first, last, showSel ? SelMin() : 0,
               showSel ? SelMax() : 0, colors);
  RestoreDC(dc, saved);
}

// ---- caret and scrolling ----------------------------------------------------------

void RichEdit::UpdateScroll() {
  const RECT r = EditRect();
  const int page = std::max(1, static_cast<int>(r.bottom - r.top));
  const int height = layout.Height();
  // Callers may set top to any value and rely on this clamp. With a height of 500 and a page of
  // 200, top stays within 0 to 300; text shorter than the page forces it to 0.
  top = std::clamp(top, 0, std::max(0, height - page));
  if (Has(WS_VSCROLL)) {
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | (Has(ES_DISABLENOSCROLL) ? SIF_DISABLENOSCROLL : 0);
    si.nMin = 0;
    // The range ends at the last pixel, not at the height. The thumb can reach nMax - nPage + 1,
    // so a height of 500 and a page of 200 give 499 - 200 + 1 = 300, the same limit as the clamp
    // on top.
    si.nMax = std::max(0, height - 1);
    si.nPage = static_cast<UINT>(page);
    si.nPos = top;
    SetScrollInfo(wnd, SB_VERT, &si, TRUE);
  }
  if (Has(WS_HSCROLL)) {
    const int width = std::max(1, static_cast<int>(r.right - r.left));
    // The caret after the widest line's end must fit as well.
    const int content = layout.Widest() + 1;
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | (Has(ES_DISABLENOSCROLL) ? SIF_DISABLENOSCROLL : 0);
    si.nMin = 0;
    // ScrollToCaret can leave left beyond what the widest line needs. Stretching the range to left
    // + width keeps the current position valid, where the bar would otherwise pull the thumb back.
    si.nMax = std::max(content, left + width) - 1;
    si.nPage = static_cast<UINT>(width);
    si.nPos = left;
    SetScrollInfo(wnd, SB_HORZ, &si, TRUE);
  }
}

// Scrolls sideways, no further than the widest line needs.
void RichEdit::ScrollLeftTo(int x) {
  const RECT r = EditRect();
  const int width = std::max(1, static_cast<int>(r.right - r.left));
  const int old = left;
  // The extra pixel is room for the caret after the widest line: a line of 600 in a width of 400
  // can scroll to 201.
  left = std::clamp(x, 0, std::max(0, layout.Widest() + 1 - width));
  UpdateScroll();
  if (left != old) {
    Invalidate();
    PlaceCaret();
  }
}

// Does nothing without the focus, because the caret is shared with the other windows of the
// thread. With the focus it must be called after every change of the scroll offset, the layout or
// the caret position, as the caret is set in client coordinates and doesn't move with the text.
void RichEdit::PlaceCaret() {
  if (!focused) return;
  int h = 0;
  const POINT p = layout.PointOf(caret, &h);
  const RECT r = EditRect();
  // The caret is made anew each time because its height follows the line it stands on. A new caret
  // starts hidden, so one ShowCaret is enough whatever was shown or hidden before. With a
  // selection it stays hidden.
  CreateCaret(wnd, nullptr, 1, std::max(h, 1));
  SetCaretPos(r.left + p.x - left, r.top + p.y - top);
  if (anchor == caret) ShowCaret(wnd);
  else HideCaret(wnd);
}

// Vertically it moves just far enough to show the caret's line. Sideways it jumps so that a third
// of the width is left beyond the caret, which saves scrolling on each typed character: with a
// width of 300, left at 0 and the caret at 350, left becomes 150 and the caret stands at 200.
void RichEdit::ScrollToCaret() {
  int h = 0;
  const POINT p = layout.PointOf(caret, &h);
  const RECT r = EditRect();
  const int page = r.bottom - r.top, width = r.right - r.left;
  const int oldTop = top, oldLeft = left;
  if (p.y < top) top = p.y;
  else if (p.y + h > top + page) top = p.y + h - page;
  if (p.x < left) left = std::max(0, p.x - width / 3);
  else if (p.x >= left + width) left = p.x - width + width / 3;
  // Lines wrapped at the window's width: no further than the widest line
  // needs (a caret at a right-aligned line's end stands at the edge).
  if (targetWidth == 0 && MultiLine()) left = std::min(left, std::max(0, layout.Widest() + 1 - width));
  if (top != oldTop || left != oldLeft) Invalidate();
  UpdateScroll();
  PlaceCaret();
}

// Takes any y. UpdateScroll clamps it, and only then is top compared with its old value, so
// scrolling against either end neither repaints nor moves the caret.
void RichEdit::ScrollTo(int y) {
  const int old = top;
  top = y;
  UpdateScroll();
  if (top != old) {
    Invalidate();
    PlaceCaret();
  }
}

// ---- notifications ----------------------------------------------------------------

LRESULT RichEdit::Notify(UINT code, NMHDR& hdr) {
  // The header must be the one inside the full notification structure, since the parent casts the
  // pointer back to reach the other fields. SendMessage returns only when the parent is done, so
  // callers can keep that structure on the stack. Without a living parent the answer is 0, which
  // LinkNotify reads as not taken.
  hdr.hwndFrom = wnd;
  hdr.idFrom = id;
  hdr.code = code;
  if (!notify || !IsWindow(notify)) return 0;
  return SendMessage(notify, WM_NOTIFY, id, reinterpret_cast<LPARAM>(&hdr));
}

// Counts objects and other characters separately and joins their flags: two letters and one object
// give SEL_TEXT, SEL_MULTICHAR and SEL_OBJECT. It fetches the selected text, so the cost grows
// with the selection.
WORD RichEdit::SelectionType() const {
  if (anchor == caret) return static_cast<WORD>(SEL_EMPTY);
  const String text = TextRange(SelMin(), SelMax());
  int objects = 0, chars = 0;
  for (Char c : text) (c == kRichObjectChar ? objects : chars)++;
  WORD t = 0;
  if (chars > 0) t |= chars > 1 ? SEL_TEXT | SEL_MULTICHAR : SEL_TEXT;
  if (objects > 0) t |= objects > 1 ? SEL_OBJECT | SEL_MULTIOBJECT : SEL_OBJECT;
  return t;
}

// Reports a range once. Only its two ends are compared, so swapping anchor and caret over the same
// text isn't a change.
void RichEdit::SelectionChanged() {
  if (SelMin() == lastSelNotified0 && SelMax() == lastSelNotified1) return;
  // The range is recorded before the parent hears of it, so a parent that sets the selection from
  // its handler is compared with the new range. It is also recorded while ENM_SELCHANGE is off, so
  // switching the mask on later doesn't report an old selection.
  lastSelNotified0 = SelMin();
  lastSelNotified1 = SelMax();
  if (!(eventMask & ENM_SELCHANGE)) return;
  SELCHANGE sc;
  sc.chrg.cpMin = SelMin();
  sc.chrg.cpMax = SelMax();
  sc.seltyp = SelectionType();
  Notify(EN_SELCHANGE, sc.nmhdr);
}

// To be called after a change to the document. The resize request goes out before EN_CHANGE, so a
// parent that follows it has already resized the window when it hears of the change. It always
// sets modified; WM_SETTEXT has to clear the flag again.
void RichEdit::Changed() {
  modified = true;
  if (eventMask & ENM_REQUESTRESIZE) RequestResize();
  if ((eventMask & ENM_CHANGE) && notify && IsWindow(notify))
    SendMessage(notify, WM_COMMAND, MAKEWPARAM(static_cast<int>(id), EN_CHANGE), reinterpret_cast<LPARAM>(wnd));
}

void RichEdit::RequestResize() {
  REQRESIZE rr;
  const RECT r = EditRect();
  // Asks for the present width and the full height of the text: with the top at 1 and a layout 120
  // high, the bottom is 121.
  rr.rc = RECT{r.left, r.top, r.right, r.top + layout.Height()};
  Notify(EN_REQUESTRESIZE, rr.nmhdr);
}

// ---- selection --------------------------------------------------------------------

void RichEdit::SetSel(int a, int c, bool scroll) {
  // The first value becomes the anchor and the second the caret, which may lie before it. That
  // direction is kept, so extending with Shift goes on from the same fixed end.
  const int count = Count();
  if (a < 0) {
    // A negative start takes the selection away, leaving the caret at its end.
    a = c = SelMax();
  }
  // A negative or too large caret end means the end of the text, so 0 and -1 select everything.
  if (c < 0 || c > count) c = count;
  a = std::clamp(a, 0, count);
  const bool changed = a != anchor || c != caret;
  anchor = a;
  caret = c;
  if (changed) {
    // The format set aside for the next insertion belongs to the old place, so a real move drops
    // it. Setting the same selection again keeps it.
    insertFormatSet = false;
    Invalidate();
  }
  if (scroll) ScrollToCaret();
  else PlaceCaret();
  SelectionChanged();
}

// ---- keys and mouse ---------------------------------------------------------------

int RichEdit::WordStart(int pos) const {
  // Searches back from pos within its own paragraph, first over characters that aren't part of a
  // word and then over the word. In "one two", position 4 passes the space and gives 0, while
  // position 5 gives 4. At the paragraph's start pos itself comes back.
  int para = 0, offset = 0;
  layout.Locate(pos, para, offset);
  const TRichLocation at{para, offset};
  const String text = TextRange(pos - at.Offset, pos);
  int i = static_cast<int>(text.size());
  while (i > 0 && !IsWordChar(text[static_cast<std::size_t>(i - 1)])) --i;
  while (i > 0 && IsWordChar(text[static_cast<std::size_t>(i - 1)])) --i;
  return pos - at.Offset + i;
}

// Passes one run, either of word characters or of other characters except spaces, and with
// skipSpace the spaces after it. In "foo, bar" position 0 gives 3, and 3 passes the comma and the
// space to give 5.
int RichEdit::WordEnd(int pos, bool skipSpace) const {
  int para = 0, offset = 0;
  layout.Locate(pos, para, offset);
  const TRichLocation at{para, offset};
  const int len = doc.Paragraphs()[static_cast<std::size_t>(at.Paragraph)].Length();
  // At the paragraph's end the step goes over the break, but not past the end of the text. Getting
  // beyond this line also means that at least one character follows, which the look at text[0]
  // below relies on.
  if (at.Offset >= len) return std::min(pos + 1, Count());
  const String text = TextRange(pos, pos + (len - at.Offset));
  std::size_t i = 0;
  if (!IsWordChar(text[0])) {
    while (i < text.size() && !IsWordChar(text[i]) && text[i] != u' ') ++i;
    // Starting on a space the loop above takes nothing. Counting that space here makes the
    // position advance even without skipSpace.
    if (i == 0) ++i;
  } else {
    while (i < text.size() && IsWordChar(text[i])) ++i;
  }
  if (skipSpace)
    while (i < text.size() && text[i] == u' ') ++i;
  return pos + static_cast<int>(i);
}

// Moves by one position, or by two where one would land between surrogates. With a pair at 4 and
// 5, stepping right from 4 reaches 5 and goes on to 6; stepping left from 6 ends at 4.
int RichEdit::Step(int pos, int by) const {
  pos = std::clamp(pos + by, 0, Count());
  // Keep the halves of a surrogate pair together.
  const String around = TextRange(pos - 1, pos + 1);
  // The size test keeps the two index reads valid at the end of the text, where fewer than two
  // characters come back.
  if (pos > 0 && around.size() == 2 && around[0] >= 0xD800 && around[0] < 0xDC00 && around[1] >= 0xDC00 &&
      around[1] < 0xE000)
    pos += by > 0 ? 1 : -1;
  return pos;
}

void RichEdit::MoveTo(int pos, bool extend) { SetSel(extend ? anchor : pos, pos); }

// Only computes the new position; the caller passes it to MoveTo. The column is the caret's
// present x, and the line is clamped, so moving up from the first line looks for that x on the
// first line again.
int RichEdit::VerticalMove(int lines) {
  const POINT p = layout.PointOf(caret);
  const int line = std::clamp(layout.LineOf(caret) + lines, 0, std::max(0, layout.LineCount() - 1));
  return layout.PositionAt(POINT{p.x, layout.LineTop(line)});
}

// Returns true when the key is dealt with, which also covers an editing key refused because the
// text is read-only. False lets WM_KEYDOWN go on to DefWindowProc.
bool RichEdit::Key(WPARAM vk) {
  const bool shift = GetKeyState(VK_SHIFT) < 0;
  const bool ctrl = GetKeyState(VK_CONTROL) < 0;
  const RECT r = EditRect();
  switch (vk) {
    case VK_LEFT:
      // Without Shift, an arrow key first collapses a selection to the side it points to and moves
      // no further.
      if (!shift && anchor != caret) MoveTo(SelMin(), false);
      else MoveTo(ctrl ? WordStart(caret) : Step(caret, -1), shift);
      return true;
    case VK_RIGHT:
      if (!shift && anchor != caret) MoveTo(SelMax(), false);
      else MoveTo(ctrl ? WordEnd(caret, true) : Step(caret, 1), shift);
      return true;
    case VK_UP: MoveTo(VerticalMove(-1), shift); return true;
    case VK_DOWN: MoveTo(VerticalMove(1), shift); return true;
    case VK_PRIOR:
    case VK_NEXT: {
      // A page is counted in lines of the caret line's height: an edit rectangle 200 high with
      // lines of 16 moves 12 lines. Both minimums of 1 keep the division valid and make the key
      // move even in a tiny window.
      const int lines = std::max(1, (r.bottom - r.top) / std::max(1, layout.Line(layout.LineOf(caret)).Height));
      MoveTo(VerticalMove(vk == VK_PRIOR ? -lines : lines), shift);
      return true;
    }
    case VK_HOME:
      MoveTo(ctrl ? 0 : layout.LinePosition(layout.LineOf(caret)), shift);
      return true;
    case VK_END: {
      if (ctrl) {
        MoveTo(Count(), shift);
        return true;
      }
      const int line = layout.LineOf(caret);
      const TRichLine& l = layout.Line(line);
      int end = layout.LinePosition(line) + l.Length;
      // The position after a wrapped line's last character is also the start of the next line,
      // where the caret would appear. So End stops one short there: a wrapped line starting at 10
      // with 8 characters gives 17. The last line of a paragraph gives the full 18.
      if (line + 1 < layout.LineCount() && layout.Line(line + 1).Paragraph == l.Paragraph && l.Length > 0) --end;
      MoveTo(end, shift);
      return true;
    }
    case VK_DELETE: {
      if (ReadOnly()) return true;
      if (shift) {
        Copy();
        if (anchor != caret) Replace(SelMin(), SelMax(), TRichDocument(), true);
        return true;
      }
      // With nothing selected, the anchor is moved by hand to span the character or word to
      // delete. SetSel isn't used, so the parent hears nothing of this passing selection, and the
      // old anchor is put back if Replace refuses.
      const int was = anchor;
      if (anchor == caret) {
        if (caret >= Count()) return true;
        anchor = ctrl ? WordEnd(caret, true) : Step(caret, 1);
      }
      if (!Replace(SelMin(), SelMax(), TRichDocument(), true)) anchor = was;
      return true;
    }
    case VK_INSERT:
      if (ctrl) Copy();
      else if (shift) Paste();
      return true;
    default: break;
  }
  // From here on only shortcuts count. Letter keys have the code of their capital letter, whatever
  // the state of Shift or Caps Lock.
  if (!IsCtrlShortcut(GetShiftState())) return false;
  switch (vk) {
    case 'A': SetSel(0, Count()); return true;
    case 'C': Copy(); return true;
    case 'X':
      if (ReadOnly()) return true;
      Copy();
      if (anchor != caret) Replace(SelMin(), SelMax(), TRichDocument(), true);
      return true;
    case 'V': Paste(); return true;
    case 'Z':
      if (!ReadOnly()) Undo();
      return true;
    case 'Y':
      if (!ReadOnly()) Redo();
      return true;
    default: return false;
  }
}

void RichEdit::Char_(WPARAM ch) {
  // Ctrl with a letter also arrives here as a control character, after Key has seen the key.
  // Without this line Ctrl+H (8), Ctrl+I (9) and Ctrl+M (13) would act as Backspace, Tab and
  // Enter.
  if (IsCtrlShortcut(GetShiftState()) && ch < 0x20) return;
  if (ReadOnly()) {
    // Beeps just for characters that would have changed the text; Escape, for one, stays silent.
    if (ch >= 0x20 || ch == u'\r' || ch == u'\b' || ch == u'\t') MessageBeep(0);
    return;
  }
  if (ch == u'\b') {
    // The anchor is borrowed as for the Delete key in Key: moved back one step to form a range,
    // and restored if Replace refuses.
    const int was = anchor;
    if (anchor == caret) {
      if (caret == 0) return;
      anchor = Step(caret, -1);
    }
    if (!Replace(SelMin(), SelMax(), TRichDocument(), true)) anchor = was;
    return;
  }
  // Either character inserts a single carriage return as the paragraph break. A single-line window
  // ignores both.
  if (ch == u'\r' || ch == u'\n') {
    if (!MultiLine()) return;
    ReplaceSelText(u"\r", true, true);
    return;
  }
  if (ch < 0x20 && ch != u'\t') return;
  const Char c = static_cast<Char>(ch);
  // One UTF-16 unit is inserted at a time, so a character outside the basic plane arrives as two
  // WM_CHAR messages and two insertions.
  ReplaceSelText(std::u16string_view(&c, 1), true, true);
}

// The link range under a point, or false.
bool RichEdit::LinkAt(POINT clientPt, CHARRANGE& range) {
  const RECT r = EditRect();
  // From client to layout coordinates: the edit rectangle's corner is taken off and the scroll
  // offset added. EM_POSFROMCHAR does the reverse.
  const POINT p{clientPt.x - r.left + left, clientPt.y - r.top + top};
  // Space above or below the text belongs to no link, even if the nearest line has one.
  if (p.y < 0 || p.y >= layout.Height()) return false;
  const int pos = layout.PositionAt(p);
  // The character under the point: the one whose box holds it.
  const POINT at = layout.PointOf(pos);
  // PositionAt answers with a place between characters, which may lie to the right of the point.
  // If character 4 spans x 40 to 50 and a point at 47 gives position 5 at x 50, the character
  // meant is 4.
  const int ch = (at.x > p.x && pos > 0) ? pos - 1 : pos;
  TRichLocation loc;
  layout.Locate(ch, loc.Paragraph, loc.Offset);
  for (const TRichLinkRange& l : layout.Links(loc.Paragraph)) {
    if (loc.Offset >= l.Start && loc.Offset < l.End) {
      // Link ranges count from the start of their paragraph. With ch at 25 and an offset of 5 the
      // paragraph starts at 20, so a link from 3 to 9 becomes 23 to 29.
      const int base = ch - loc.Offset;
      range.cpMin = base + l.Start;
      range.cpMax = base + l.End;
      return true;
    }
  }
  return false;
}

// Tells the parent of a mouse message over a link; true when it took it.
bool RichEdit::LinkNotify(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!(eventMask & ENM_LINK)) return false;
  POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  // The lParam of WM_SETCURSOR normally carries a hit-test code and not a point, so the place is
  // taken from the cursor itself.
  if (msg == WM_SETCURSOR) {
    GetCursorPos(&pt);
    ScreenToClient(wnd, &pt);
  }
  ENLINK link;
  if (!LinkAt(pt, link.chrg)) return false;
  link.msg = msg;
  link.wParam = wParam;
  link.lParam = lParam;
  // A nonzero answer means that the parent took the message, and most callers then skip their own
  // handling.
  return Notify(EN_LINK, link.nmhdr) != 0;
}

int RichEdit::PositionAtClient(POINT pt) {
  const RECT r = EditRect();
  return layout.PositionAt(POINT{pt.x - r.left + left, pt.y - r.top + top});
}

namespace {

// The state is found in the window's extra bytes, every message; a class
// made from this one without them finds it by the property.
RichEdit* StateOf(HWND wnd) {
  if (auto* e = reinterpret_cast<RichEdit*>(GetWindowLongPtr(wnd, 0))) return e;
  return static_cast<RichEdit*>(GetProp(wnd, kStateProp));
}

// Cases that return have dealt with the message; those that break out of the switch go on to
// DefWindowProc at the end. Scrolling, selection and editing messages use the same methods as the
// keys and the mouse, so clamping and notifications happen there and not here.
LRESULT Message(RichEdit& e, UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND wnd = e.wnd;
  // The message an EN_PROTECTED notification names.
  e.curMsg = msg;
  e.curWParam = wParam;
  e.curLParam = lParam;
  switch (msg) {
    case WM_PAINT: {
      // A DC in wParam is drawn into directly. BeginPaint is left out, so the window's update
      // region stays as it was.
      if (wParam) {
        e.Paint(reinterpret_cast<HDC>(wParam));
        return 0;
      }
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(wnd, &ps);
      e.Paint(dc);
      EndPaint(wnd, &ps);
      return 0;
    }
    case WM_PRINTCLIENT: e.Paint(reinterpret_cast<HDC>(wParam)); return 0;
    // Claims the erasing as done, since Paint fills the background itself; erasing here as well
    // would flicker.
    case WM_ERASEBKGND: return 1;
    case WM_SIZE:
    case WM_STYLECHANGED: {
      // Only a new wrap width needs a new layout. A change of height alone just moves the scroll
      // limits, while a style change can switch between one line and many.
      const int width = e.WrapWidth();
      if (width != e.layout.Width()) e.Relayout();
      e.UpdateScroll();
      e.Invalidate();
      e.PlaceCaret();
      return 0;
    }
    case WM_SETFONT: e.SetFont(reinterpret_cast<HFONT>(wParam)); return 0;
    case WM_GETDLGCODE: {
      LRESULT code = DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_HASSETSEL;
      // Enter is asked for only with ES_WANTRETURN on a multi-line window; otherwise a dialog
      // keeps it for its default button.
      if (e.MultiLine() && e.Has(ES_WANTRETURN)) code |= DLGC_WANTALLKEYS;
      return code;
    }
    case WM_SETFOCUS:
      e.focused = true;
      e.PlaceCaret();
      e.Invalidate();
      return 0;
    case WM_KILLFOCUS:
      // Cleared before the repaint, because Paint decides by it whether the selection shows, and
      // so that a later PlaceCaret doesn't take the caret back from another window.
      e.focused = false;
      DestroyCaret();
      e.Invalidate();
      return 0;
    // The same count as EM_GETTEXTLENGTHEX gives with GTL_USECRLF; it can differ from Count, which
    // positions are measured in.
    case WM_GETTEXTLENGTH: return e.doc.GetTextLen();
    case WM_GETTEXT: {
      if (!lParam || wParam == 0) return 0;
      const String text = e.doc.GetText();
      // The size in wParam includes the terminator: room for 5 takes 4 characters of "abcdef", and
      // the answer is 4.
      const std::size_t n = std::min<std::size_t>(text.size(), wParam - 1);
      auto* out = reinterpret_cast<Char*>(lParam);
      std::copy_n(text.begin(), n, out);
      out[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case WM_SETTEXT: {
      DefWindowProc(wnd, msg, wParam, lParam);
      const auto* text = reinterpret_cast<const Char*>(lParam);
      TRichDocument d;
      // The new document starts with the old one's default format, so replacing the text doesn't
      // lose it.
      d.DefaultFormat = e.doc.DefaultFormat;
      const String s = text ? String(text) : String();
      // Five characters are the length of the opening {\rtf, so the whole text needn't be
      // converted just for this test.
      if (IsRtf(StringToAnsi(s.substr(0, 5)))) d.LoadRtf(RtfTextToBytes(s));
      else d.SetText(s);
      e.Load(std::move(d));
      e.modified = false;
      // Called for its notifications, but it also sets modified, so the flag is cleared once more
      // after it: text set by the program doesn't count as an edit.
      e.Changed();
      e.modified = false;
      e.SelectionChanged();
      return 1;
    }
    case WM_KEYDOWN: {
      // The old ends are kept so that the selection is offered only when the key really moved it.
      const int anchor = e.anchor, caret = e.caret;
      const bool handled = e.Key(wParam);
      if (e.anchor != anchor || e.caret != caret) e.OfferSelection();
      if (handled) return 0;
      break;
    }
    case WM_MBUTTONDOWN:
      if (GetFocus() != wnd) SetFocus(wnd);
      // Pastes at the point clicked and not at the caret.
      e.PastePrimary(e.PositionAtClient(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}));
      return 0;
    case WM_CHAR: e.Char_(wParam); return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      // The parent is asked first: if it takes a click on a link, neither the focus nor the
      // selection changes.
      if (e.LinkNotify(msg, wParam, lParam)) return 0;
      if (GetFocus() != wnd) SetFocus(wnd);
      const int pos = e.PositionAtClient(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      if (msg == WM_LBUTTONDBLCLK) {
        // WordStart looks to the left, so one is added to find the word that begins at pos. In
        // "one two" a double click at 4 looks from 5 and selects 4 to 7; looking from 4 would find
        // "one". Spaces after the word are selected with it.
        e.SetSel(e.WordStart(std::min(pos + 1, e.Count())), e.WordEnd(e.WordStart(std::min(pos + 1, e.Count())), true));
        e.OfferSelection();
        return 0;
      }
      e.SetSel((wParam & MK_SHIFT) ? e.anchor : pos, pos);
      e.dragging = true;
      // With the capture, moves and the release of the button arrive even outside the window, so
      // the drag can go on there and ends properly.
      SetCapture(wnd);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (e.dragging) {
        const int pos = e.PositionAtClient(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        e.SetSel(e.anchor, pos);
        return 0;
      }
      e.LinkNotify(msg, wParam, lParam);
      return 0;
    case WM_LBUTTONUP:
      if (e.dragging) {
        e.dragging = false;
        if (GetCapture() == wnd) ReleaseCapture();
        e.OfferSelection();
      }
      e.LinkNotify(msg, wParam, lParam);
      return 0;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
      if (e.LinkNotify(msg, wParam, lParam)) return 0;
      break;
    // The capture can be lost without a button release. Ending the drag here keeps later moves
    // from going on selecting.
    case WM_CAPTURECHANGED: e.dragging = false; return 0;
    case WM_SETCURSOR: {
      // The cursor over scroll bars and borders is left to DefWindowProc.
      if (reinterpret_cast<HWND>(wParam) != wnd || LOWORD(lParam) != HTCLIENT) break;
      POINT pt;
      GetCursorPos(&pt);
      ScreenToClient(wnd, &pt);
      CHARRANGE link;
      if (e.LinkAt(pt, link)) {
        // The point is packed as in a mouse message, so the parent finds a position in lParam. If
        // the parent takes the message, the cursor it set is left alone.
        if (e.LinkNotify(msg, wParam, MAKELPARAM(pt.x, pt.y))) return 1;
        SetCursor(LoadCursor(nullptr, IDC_HAND));
      } else {
        SetCursor(LoadCursor(nullptr, IDC_IBEAM));
      }
      return 1;
    }
    case WM_VSCROLL: {
      const RECT r = e.EditRect();
      const int page = std::max(1, static_cast<int>(r.bottom - r.top));
      const int line = std::max(1, e.layout.Line(e.layout.LineAt(e.top)).Height);
      switch (LOWORD(wParam)) {
        case SB_LINEUP: e.ScrollTo(e.top - line); break;
        case SB_LINEDOWN: e.ScrollTo(e.top + line); break;
        case SB_PAGEUP: e.ScrollTo(e.top - page); break;
        case SB_PAGEDOWN: e.ScrollTo(e.top + page); break;
        case SB_TOP: e.ScrollTo(0); break;
        case SB_BOTTOM: e.ScrollTo(e.layout.Height()); break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: {
          SCROLLINFO si;
          // The message itself carries only 16 bits of the position. Asking the bar for the
          // tracked position keeps dragging right in texts higher than 65535 pixels; the 16 bits
          // are just the fallback.
          si.fMask = SIF_TRACKPOS;
          if (GetScrollInfo(wnd, SB_VERT, &si)) e.ScrollTo(si.nTrackPos);
          else e.ScrollTo(HIWORD(wParam));
          break;
        }
        default: break;
      }
      return 0;
    }
    case WM_HSCROLL: {
      const RECT r = e.EditRect();
      const int page = std::max(1, static_cast<int>(r.right - r.left));
      // A sideways line step is a tenth of the width: 40 pixels in a window of 400.
      const int line = std::max(1, page / 10);
      switch (LOWORD(wParam)) {
        case SB_LINELEFT: e.ScrollLeftTo(e.left - line); break;
        case SB_LINERIGHT: e.ScrollLeftTo(e.left + line); break;
        case SB_PAGELEFT: e.ScrollLeftTo(e.left - page); break;
        case SB_PAGERIGHT: e.ScrollLeftTo(e.left + page); break;
        case SB_LEFT: e.ScrollLeftTo(0); break;
        case SB_RIGHT: e.ScrollLeftTo(e.layout.Widest()); break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: {
          SCROLLINFO si;
          si.fMask = SIF_TRACKPOS;
          if (GetScrollInfo(wnd, SB_HORZ, &si)) e.ScrollLeftTo(si.nTrackPos);
          else e.ScrollLeftTo(HIWORD(wParam));
          break;
        }
        default: break;
      }
      return 0;
    }
    case EM_GETSCROLLPOS: {
      auto* p = reinterpret_cast<POINT*>(lParam);
      if (!p) return 0;
      *p = POINT{e.left, e.top};
      return 1;
    }
    case EM_SETSCROLLPOS: {
      const auto* p = reinterpret_cast<const POINT*>(lParam);
      if (!p) return 0;
      e.ScrollTo(p->y);
      e.ScrollLeftTo(p->x);
      return 1;
    }
    case WM_MOUSEWHEEL: {
      const int delta = GET_WHEEL_DELTA_WPARAM(wParam);
      const int line = std::max(1, e.layout.Line(e.layout.LineAt(e.top)).Height);
      e.ScrollTo(e.top - delta / WHEEL_DELTA * kWheelLines * line);
      return 0;
    }
    case WM_COPY: e.Copy(); return 0;
    case WM_CUT:
      if (e.ReadOnly()) return 0;
      e.Copy();
      if (e.anchor != e.caret) e.Replace(e.SelMin(), e.SelMax(), TRichDocument(), true);
      return 0;
    case WM_PASTE: e.Paste(); return 0;
    case WM_CLEAR:
      if (!e.ReadOnly() && e.anchor != e.caret) e.Replace(e.SelMin(), e.SelMax(), TRichDocument(), true);
      return 0;
    case WM_UNDO:
    case EM_UNDO: return e.Undo() ? 1 : 0;
    case EM_REDO: return e.Redo() ? 1 : 0;
    case EM_CANUNDO: return e.undo.empty() ? 0 : 1;
    case EM_CANREDO: return e.redo.empty() ? 0 : 1;
    case EM_EMPTYUNDOBUFFER:
      e.undo.clear();
      e.redo.clear();
      return 0;
    case EM_SETUNDOLIMIT:
      // The limit is capped, and lowering it drops entries from the front of the undo list at
      // once; 0 empties it. The redo list isn't touched.
      e.undoLimit = static_cast<int>(std::min<WPARAM>(wParam, 100000));
      while (static_cast<int>(e.undo.size()) > e.undoLimit) e.undo.erase(e.undo.begin());
      return e.undoLimit;
    case EM_GETSEL: {
      if (wParam) *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(e.SelMin());
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(e.SelMax());
      // The packed answer has 16 bits for each end, so both are capped at 65535. A caller with
      // longer text must read the ends through the two pointers.
      return MAKELONG(std::min(e.SelMin(), 0xFFFF), std::min(e.SelMax(), 0xFFFF));
    }
    case EM_SETSEL: {
      // Both values are taken as signed, so that a start of -1 reaches SetSel as negative and
      // collapses the selection.
      int a = static_cast<int>(static_cast<std::intptr_t>(wParam)), c = static_cast<int>(lParam);
      if (a == 0 && c == -1) c = e.Count();
      e.SetSel(a, c);
      return 0;
    }
    case EM_EXGETSEL: {
      auto* cr = reinterpret_cast<CHARRANGE*>(lParam);
      if (cr) *cr = CHARRANGE{e.SelMin(), e.SelMax()};
      return 0;
    }
    case EM_EXSETSEL: {
      const auto* cr = reinterpret_cast<const CHARRANGE*>(lParam);
      if (!cr) return e.SelMax();
      if (cr->cpMin == 0 && cr->cpMax == -1) e.SetSel(0, e.Count());
      else e.SetSel(cr->cpMin, cr->cpMax);
      return e.SelMax();
    }
    case EM_HIDESELECTION:
      e.hideSelection = wParam != 0;
      e.Invalidate();
      return 0;
    case EM_REPLACESEL: {
      const auto* text = reinterpret_cast<const Char*>(lParam);
      e.ReplaceSelText(text ? std::u16string_view(text) : std::u16string_view(), wParam != 0, false);
      return 0;
    }
    case EM_GETSELTEXT: {
      if (!lParam) return 0;
      String text = e.TextRange(e.SelMin(), e.SelMax());
      // The message has no buffer size. The caller must provide room for the selected characters
      // and the terminator.
      auto* out = reinterpret_cast<Char*>(lParam);
      std::copy(text.begin(), text.end(), out);
      out[text.size()] = 0;
      return static_cast<LRESULT>(text.size());
    }
    case EM_SELECTIONTYPE: return e.SelectionType();
    case EM_GETTEXTRANGE: {
      auto* tr = reinterpret_cast<TEXTRANGEW*>(lParam);
      if (!tr || !tr->lpstrText) return 0;
      // A negative end means the end of the text. As with EM_GETSELTEXT, the buffer must have room
      // for the range and a terminator.
      const int end = tr->chrg.cpMax < 0 ? e.Count() : tr->chrg.cpMax;
      const String text = e.TextRange(tr->chrg.cpMin, end);
      std::copy(text.begin(), text.end(), tr->lpstrText);
      tr->lpstrText[text.size()] = 0;
      return static_cast<LRESULT>(text.size());
    }
    case EM_GETTEXTLENGTHEX: {
      const auto* g = reinterpret_cast<const GETTEXTLENGTHEX*>(wParam);
      const DWORD flags = g ? g->flags : 0;
      int n = (flags & GTL_USECRLF) ? e.doc.GetTextLen() : e.Count();
      // Code page 1200 is UTF-16, where the byte count is simply twice the units: 10 characters
      // give 20. For others the text has to be converted to be measured, with 65001 being UTF-8.
      if (g && g->codepage != 1200 && (flags & GTL_NUMBYTES)) {
        const String text = (flags & GTL_USECRLF) ? e.doc.GetText() : e.doc.GetTextRange(0, e.Count());
        n = static_cast<int>(g->codepage == 65001 ? StringToUtf8(text).size() : StringToAnsi(text).size());
      } else if (flags & GTL_NUMBYTES) {
        n *= 2;
      }
      return n;
    }
    case EM_GETLINECOUNT: return std::max(1, e.layout.LineCount());
    case EM_LINEINDEX: return e.LineIndex(static_cast<int>(static_cast<std::intptr_t>(wParam)));
    case EM_LINELENGTH: {
      const auto pos = static_cast<std::intptr_t>(wParam);
      if (pos < 0) {
        // The characters of the selected lines not selected.
        const int a = e.layout.LinePosition(e.layout.LineOf(e.SelMin()));
        const int bl = e.layout.LineOf(e.SelMax());
        const int b = e.layout.LinePosition(bl) + e.LineLength(e.SelMax());
        // With the first selected line starting at 10, a selection from 13 to 25 and the last line
        // ending at 30, this gives 3 + 5 = 8.
        return (e.SelMin() - a) + (b - e.SelMax());
      }
      return e.LineLength(static_cast<int>(pos));
    }
    case EM_GETLINE: {
      auto* buffer = reinterpret_cast<Char*>(lParam);
      const auto line = static_cast<int>(wParam);
      if (!buffer || line < 0 || line >= e.layout.LineCount()) return 0;
      // The caller puts the room into the first word of the buffer. It must be read before the
      // copy, which overwrites it. No terminator is written, so the caller depends on the count
      // returned.
      const WORD room = *reinterpret_cast<const WORD*>(buffer);
      const String text = e.LineText(line);
      const std::size_t n = std::min<std::size_t>(text.size(), room);
      std::copy_n(text.begin(), n, buffer);
      return static_cast<LRESULT>(n);
    }
    case EM_LINEFROMCHAR:
    case EM_EXLINEFROMCHAR: {
      // The two messages carry the position in different parameters. A negative one asks for the
      // caret's line.
      auto pos = static_cast<std::intptr_t>(msg == EM_EXLINEFROMCHAR ? lParam : static_cast<LPARAM>(wParam));
      if (pos < 0) pos = e.caret;
      return e.layout.LineOf(static_cast<int>(pos));
    }
    case EM_GETFIRSTVISIBLELINE: return e.layout.LineAt(e.top);
    case EM_LINESCROLL: {
      const int line = std::clamp(e.layout.LineAt(e.top) + static_cast<int>(lParam), 0, std::max(0, e.layout.LineCount() - 1));
      e.ScrollTo(e.layout.LineTop(line));
      return 1;
    }
    case EM_SCROLLCARET: e.ScrollToCaret(); return 0;
    case EM_POSFROMCHAR: {
      auto* out = reinterpret_cast<POINT*>(wParam);
      if (!out) return 0;
      const RECT r = e.EditRect();
      const POINT p = e.layout.PointOf(static_cast<int>(lParam));
      *out = POINT{r.left + p.x - e.left, r.top + p.y - e.top};
      return 0;
    }
    case EM_CHARFROMPOS: {
      const auto* pt = reinterpret_cast<const POINT*>(lParam);
      if (!pt) return 0;
      return e.PositionAtClient(*pt);
    }
    case EM_GETRECT: {
      if (auto* r = reinterpret_cast<RECT*>(lParam)) *r = e.EditRect();
      return 0;
    }
    case EM_SETRECT:
    case EM_SETRECTNP: {
      const auto* r = reinterpret_cast<const RECT*>(lParam);
      // A null rectangle returns to the one EditRect works out from the client area. The wrap
      // width may change either way, hence the new layout. EM_SETRECTNP differs only in not asking
      // for a repaint.
      e.fmtSet = r != nullptr;
      if (r) e.fmt = *r;
      e.Relayout();
      e.UpdateScroll();
      if (msg == EM_SETRECT) e.Invalidate();
      e.PlaceCaret();
      return 0;
    }
    case EM_GETCHARFORMAT: {
      auto* cf = reinterpret_cast<CHARFORMAT2W*>(lParam);
      // The shorter CHARFORMAT ends where wWeight begins, so both versions of the structure are
      // accepted and anything smaller is refused.
      if (!cf || cf->cbSize < offsetof(CHARFORMAT2W, wWeight)) return 0;
      e.GetCharFormat(wParam, *cf);
      return cf->dwMask;
    }
    case EM_SETCHARFORMAT: {
      const auto* cf = reinterpret_cast<const CHARFORMAT2W*>(lParam);
      if (!cf || cf->cbSize < offsetof(CHARFORMAT2W, wWeight)) return 0;
      CHARFORMAT2W copy;
      // The caller's structure may be shorter or longer than this one, so the smaller of the two
      // sizes is copied, and a larger cbSize is then cut to what the copy really holds.
      std::memcpy(&copy, cf, std::min<std::size_t>(cf->cbSize, sizeof(copy)));
      if (copy.cbSize > sizeof(copy)) copy.cbSize = sizeof(copy);
      // In a read-only window this refuses to format selected text. A request with SCF_ALL, or one
      // made with an empty selection, still goes through to SetCharFormat.
      if ((wParam & (SCF_SELECTION | SCF_WORD)) && !(wParam & SCF_ALL) && e.ReadOnly() && e.anchor != e.caret) return 0;
      return e.SetCharFormat(wParam, copy) ? 1 : 0;
    }
    case EM_GETPARAFORMAT: {
      auto* pf = reinterpret_cast<PARAFORMAT2*>(lParam);
      if (!pf || pf->cbSize < offsetof(PARAFORMAT2, dySpaceBefore)) return 0;
      e.GetParaFormat(*pf);
      return pf->dwMask;
    }
    case EM_SETPARAFORMAT: {
      const auto* pf = reinterpret_cast<const PARAFORMAT2*>(lParam);
      if (!pf || pf->cbSize < offsetof(PARAFORMAT2, dySpaceBefore)) return 0;
      PARAFORMAT2 copy;
      std::memcpy(&copy, pf, std::min<std::size_t>(pf->cbSize, sizeof(copy)));
      return e.SetParaFormat(copy) ? 1 : 0;
    }
    case EM_STREAMIN: return e.StreamIn(wParam, reinterpret_cast<EDITSTREAM*>(lParam));
    case EM_STREAMOUT: return e.StreamOut(wParam, reinterpret_cast<EDITSTREAM*>(lParam));
    case EM_FINDTEXT:
    case EM_FINDTEXTW: {
      const auto* ft = reinterpret_cast<const FINDTEXTW*>(lParam);
      return ft ? e.Find(wParam, ft->chrg, ft->lpstrText, nullptr) : -1;
    }
    case EM_FINDTEXTEX:
    case EM_FINDTEXTEXW: {
      auto* ft = reinterpret_cast<FINDTEXTEXW*>(lParam);
      if (!ft) return -1;
      // Preset so that a caller who reads the range after a failed search doesn't take an old one
      // for a match.
      ft->chrgText = CHARRANGE{-1, -1};
      return e.Find(wParam, ft->chrg, ft->lpstrText, &ft->chrgText);
    }
    case EM_GETLOSTBREAKS: return e.doc.LostBreaks();
    case EM_GETPAGESETUP: {
      auto* setup = reinterpret_cast<TRichPageSetup*>(lParam);
      if (!setup) return 0;
      *setup = e.doc.Pages.PageSetup();
      return 1;
    }
    case EM_SETPAGESETUP: {
      const auto* setup = reinterpret_cast<const TRichPageSetup*>(lParam);
      if (!setup || e.ReadOnly()) return 0;
      // Kept for comparison: setting the same page setup again neither marks the text as modified
      // nor notifies the parent.
      const TRichPages was = e.doc.Pages;
      e.doc.Pages.SetPageSetup(*setup);
      if (!(e.doc.Pages == was)) e.Changed();
      return 1;
    }
    case EM_REPLACEALLW: {
      const auto* ra = reinterpret_cast<const REPLACEALLW*>(lParam);
      return ra ? e.ReplaceAll(wParam, ra->chrg, ra->lpstrFind, ra->lpstrReplace) : 0;
    }
    case EM_FINDWORDBREAK: {
      const int pos = static_cast<int>(lParam);
      switch (wParam) {
        case 0: /* WB_LEFT */ return e.WordStart(pos);
        case 1: /* WB_RIGHT */ return e.WordEnd(pos, true);
        default: return pos;
      }
    }
    case EM_GETEVENTMASK: return e.eventMask;
    case EM_SETEVENTMASK: {
      const DWORD old = e.eventMask;
      e.eventMask = static_cast<DWORD>(lParam);
      return old;
    }
    case EM_AUTOURLDETECT:
      // Accepts 0, 1 and 3, and refuses other values before anything is changed.
      if (wParam > 1 && wParam != 3) return kInvalidArg;
      e.autoUrl = wParam != 0;
      e.layout.SetDetectUrls(e.autoUrl);
      // The print layout, if there is one, must find the same links as the one on screen.
      if (e.print) e.print->SetDetectUrls(e.autoUrl);
      e.Invalidate();
      return 0;
    case EM_GETAUTOURLDETECT: return e.autoUrl ? 1 : 0;
    case EM_SETTARGETDEVICE:
      // The value is read by WrapWidth: 0 wraps at the window, 1 doesn't wrap, and more is a line
      // width in twips.
      e.targetWidth = static_cast<int>(lParam);
      e.Relayout();
      e.UpdateScroll();
      e.Invalidate();
      e.PlaceCaret();
      return 1;
    case EM_FORMATRANGE: return e.FormatRange(wParam, reinterpret_cast<FORMATRANGE*>(lParam));
    case EM_DISPLAYBAND: return e.DisplayBand(reinterpret_cast<const RECT*>(lParam));
    case EM_SETREADONLY: {
      DWORD style = e.Style();
      style = wParam ? (style | ES_READONLY) : (style & ~ES_READONLY);
      SetWindowLong(wnd, GWL_STYLE, static_cast<LONG>(style));
      return 1;
    }
    case EM_GETMODIFY: return e.modified ? 1 : 0;
    case EM_SETMODIFY: e.modified = wParam != 0; return 0;
    case EM_LIMITTEXT:
    case EM_EXLIMITTEXT: {
      const LPARAM value = msg == EM_LIMITTEXT ? static_cast<LPARAM>(wParam) : lParam;
      // Zero or less means a default, which differs between the two messages. Other values are
      // capped so that they fit an int.
      e.limit = value <= 0 ? (msg == EM_LIMITTEXT ? 0x7FFFFFFE : kDefaultLimit) : static_cast<int>(std::min<LPARAM>(value, 0x7FFFFFFE));
      return 0;
    }
    case EM_GETLIMITTEXT: return e.limit;
    case EM_CANPASTE: return e.CanPaste(static_cast<UINT>(wParam)) ? 1 : 0;
    case EM_PASTESPECIAL: e.Paste(static_cast<UINT>(wParam)); return 0;
    case EM_SETBKGNDCOLOR: {
      // While no colour is set, the answer is the system's window colour and not the CLR_INVALID
      // marker, so the caller gets a real colour.
      const COLORREF old = e.back == CLR_INVALID ? GetSysColor(COLOR_WINDOW) : e.back;
      e.back = wParam ? CLR_INVALID : static_cast<COLORREF>(lParam);
      e.Invalidate();
      return old;
    }
    case EM_SETTYPOGRAPHYOPTIONS:
      // Only the bits named in lParam change: options 1 with value 2 and mask 2 become 3.
      e.typography = (e.typography & ~static_cast<DWORD>(lParam)) | (static_cast<DWORD>(wParam) & static_cast<DWORD>(lParam));
      return 1;
    case EM_GETTYPOGRAPHYOPTIONS: return e.typography;
    case EM_GETOLEINTERFACE:
      // No interface is offered, so the caller's pointer is cleared instead of keeping whatever it
      // held.
      if (lParam) *reinterpret_cast<void**>(lParam) = nullptr;
      return 0;
    case EM_SETOLECALLBACK:
      e.oleCallback = reinterpret_cast<void*>(lParam);
      return 1;
    case EM_REQUESTRESIZE: e.RequestResize(); return 0;
    default: break;
  }
  return DefWindowProc(wnd, msg, wParam, lParam);
}

// Owns the state: it is made at WM_NCCREATE and deleted at WM_NCDESTROY, the last message a window
// gets. Everything between goes to Message with that state.
LRESULT RichEditProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    auto* e = new RichEdit;
    e->wnd = wnd;
    const auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
    e->notify = cs ? cs->hwndParent : nullptr;
    e->id = static_cast<UINT_PTR>(GetWindowLong(wnd, GWL_ID));
    // A DC of its own, independent of painting, so that text can be measured at any time. It must
    // live as long as the layout uses it.
    e->measure = CreateCompatibleDC(nullptr);
    SetProp(wnd, kStateProp, e);
    SetWindowLongPtr(wnd, 0, reinterpret_cast<LONG_PTR>(e));
    e->Relayout();
    if (cs && cs->lpszName && *cs->lpszName) {
      // The initial text goes straight into the document, without notifications and without
      // marking it as modified; the layout is then built again over it.
      e->doc.SetText(cs->lpszName);
      e->Relayout();
    }
    return DefWindowProc(wnd, msg, wParam, lParam);
  }
  RichEdit* e = StateOf(wnd);
  // Some messages arrive before WM_NCCREATE, when there is no state yet.
  if (!e) return DefWindowProc(wnd, msg, wParam, lParam);
  if (msg == WM_NCDESTROY) {
    // Both links are cut first, so a message that comes in during the teardown finds no state
    // instead of one half gone.
    RemoveProp(wnd, kStateProp);
    SetWindowLongPtr(wnd, 0, 0);
    // The layout and the print layout let go before the DC is deleted, as the layout was bound to
    // both the DC and the document.
    e->layout.Reset(nullptr, nullptr, 1);
    e->print.reset();
    DeleteDC(e->measure);
    delete e;
    return DefWindowProc(wnd, msg, wParam, lParam);
  }
  return Message(*e, msg, wParam, lParam);
}

}  // namespace
}  // namespace richedit_class

// Registers one window procedure under several class names. Names already known are skipped, so
// calling it again does no harm. It stops at the first failure, leaving the names before it
// registered.
bool RegisterRichEditClass() {
  for (const Char* name : {RICHEDIT_CLASS, RICHEDIT_CLASS20W, RICHEDIT_CLASS20A, RICHEDIT_CLASS10}) {
    WNDCLASS existing;
    if (GetClassInfo(nullptr, name, &existing)) continue;
    WNDCLASS wc;
    // CS_DBLCLKS is what makes WM_LBUTTONDBLCLK arrive, which selecting a word depends on.
    wc.style = CS_DBLCLKS | CS_GLOBALCLASS;
    wc.lpfnWndProc = &richedit_class::RichEditProc;
    // Room for the state pointer, which RichEditProc writes and StateOf reads at offset 0.
    wc.cbWndExtra = sizeof(richedit_class::RichEdit*);
    wc.hCursor = LoadCursor(nullptr, IDC_IBEAM);
    wc.lpszClassName = name;
    if (!RegisterClass(&wc)) return false;
  }
  return true;
}
