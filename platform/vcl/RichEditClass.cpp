// The rich edit window: the document, its layout at the edit rectangle's
// width, the selection, undo and redo, the clipboard, and the messages and
// notifications of the platform's rich edit control.
//
// Every change of the text goes through Replace (a range of positions by a
// piece of document), which keeps the undo steps, lays out again only the
// paragraphs it touched and tells the parent; Replace All, which rebuilds
// whole paragraphs, swaps them in and out (SwapParagraphs) with one undo step
// the same way, or, where only the texts of runs change (every match within
// a run of text), swaps those texts (SwapRunTexts).
#include "platform/vcl/RichEditClass.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/gdi/Gdi.h"
#include "platform/rtl/RtfReader.h"
#include "platform/rtl/RtlString.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/UnicodeCase.h"
#include "platform/vcl/RichEditLayout.h"
#include "platform/vcl/RichText.h"
#include "platform/vcl/RichTextEdit.h"
#include "platform/vcl/StdCtrls.h"

namespace {

constexpr Char kStateProp[] = u"OrvRichEdit";
constexpr int kDefaultLimit = 32767;
constexpr int kDefaultUndoLimit = 100;
constexpr int kInset = 1;  // the edit rectangle inside the client area
constexpr int kWheelLines = 3;
constexpr LRESULT kInvalidArg = static_cast<std::int32_t>(0x80070057u);

UINT ClipFormat(const Char* name) { return RegisterClipboardFormat(name); }
UINT RtfFormat() { return ClipFormat(u"Rich Text Format"); }
UINT RtfUtf8Format() { return ClipFormat(u"RTF in UTF8"); }
UINT RtfNcrFormat() { return ClipFormat(u"RTF with NCRs for nonASCII"); }

// Rich text whose characters beyond ASCII came as they are (UTF-8) or as
// "&#N;" references: turned into the \uN escapes the reader knows.
void AppendUnicodeEscape(std::string& out, Char c) {
  char digits[8];
  const auto end = std::to_chars(digits, digits + sizeof digits, static_cast<short>(c)).ptr;
  out += "\\u";
  out.append(digits, end);
  out += '?';
}

std::string EscapeUtf8Rtf(std::string_view bytes) {
  const String text = Utf8ToString(bytes);
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const Char c = text[i];
    if (c < 0x80) out += static_cast<char>(c);
    else AppendUnicodeEscape(out, c);
  }
  return out;
}

std::string EscapeNcrRtf(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '&' && i + 2 < bytes.size() && bytes[i + 1] == '#') {
      std::size_t k = i + 2;
      long v = 0;
      while (k < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[k])) && v < 0x110000) v = v * 10 + (bytes[k++] - '0');
      if (k < bytes.size() && bytes[k] == ';' && k > i + 2 && v > 0 && v < 0x110000) {
        std::u16string units;
        if (v >= 0x10000) {
          units += static_cast<Char>(0xD800 + ((v - 0x10000) >> 10));
          units += static_cast<Char>(0xDC00 + ((v - 0x10000) & 0x3FF));
        } else {
          units += static_cast<Char>(v);
        }
        for (Char u : units) AppendUnicodeEscape(out, u);
        i = k;
        continue;
      }
    }
    out += bytes[i];
  }
  return out;
}

bool IsWordChar(Char c) {
  return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_' ||
         (c >= 0xC0 && c != 0xD7 && c != 0xF7 && c != kRichObjectChar && !(c >= 0x2000 && c <= 0x206F));
}

Char Fold(Char c) { return FoldChar(c); }

// Whether `needle` stands in `hay` at `i`: the one place where searching
// compares characters, so every search (find, replace all) folds case alike.
bool TextMatchesAt(std::u16string_view hay, std::size_t i, std::u16string_view needle, bool matchCase) {
  if (i > hay.size() || needle.size() > hay.size() - i) return false;
  for (std::size_t k = 0; k < needle.size(); ++k) {
    const Char a = hay[i + k], b = needle[k];
    if (matchCase ? a != b : Fold(a) != Fold(b)) return false;
  }
  return true;
}

struct UndoStep {
  bool paraFormats = false;
  // A replaced range: `old` stood at `pos` where `newLength` positions are now.
  int pos = 0;
  TRichDocument old;
  int newLength = 0;
  // Paragraph formats from `first` on, as they were.
  int first = 0;
  std::vector<TRichParaFormat> formats;
  bool typing = false;
  // Whole paragraphs: `paras` stood from paragraph `first` (at position
  // `pos`) where `count` paragraphs are now.
  bool paragraphs = false;
  std::vector<TRichParagraph> paras;
  int count = 0;
  // The texts of runs, by paragraph and run, in paragraphs
  // [first, first + count) from position `pos`: swapped with the ones there.
  bool texts = false;
  struct RunText {
    int para = 0;
    int run = 0;
    String text;
  };
  std::vector<RunText> runTexts;
};

struct RichEdit {
  HWND wnd = nullptr;
  HWND notify = nullptr;
  UINT_PTR id = 0;
  TRichDocument doc;
  // The layout also answers where positions are (mutable: asking lays out).
  mutable TRichLayout layout;
  HDC measure = nullptr;
  int anchor = 0, caret = 0;
  bool insertFormatSet = false;
  TRichCharFormat insertFormat;
  int top = 0;  // pixels scrolled down
  int left = 0;
  RECT fmt{};  // the edit rectangle, client coordinates
  bool fmtSet = false;
  int targetWidth = 0;  // EM_SETTARGETDEVICE: 0 the window's, 1 no wrap, else twips
  DWORD eventMask = 0;
  bool autoUrl = false;
  bool modified = false;
  int limit = kDefaultLimit;
  int undoLimit = kDefaultUndoLimit;
  std::vector<UndoStep> undo, redo;
  bool focused = false;
  bool dragging = false;
  bool hideSelection = false;  // EM_HIDESELECTION
  COLORREF back = CLR_INVALID;
  void* oleCallback = nullptr;
  DWORD typography = 0;
  bool inChange = false;
  int linkDown = -1;  // the position of a pressed link
  // EM_FORMATRANGE's laid-out pages, kept until released.
  std::unique_ptr<TRichLayout> print;
  HDC printTarget = nullptr;
  int printWidth = 0;
  FORMATRANGE lastRange{};
  bool hasLastRange = false;
  int lastSelNotified0 = -1, lastSelNotified1 = -1;
  // The message being handled, for EN_PROTECTED.
  UINT curMsg = 0;
  WPARAM curWParam = 0;
  LPARAM curLParam = 0;
  bool askProtected = true;  // false while only the protection itself changes

  DWORD Style() const { return static_cast<DWORD>(GetWindowLong(wnd, GWL_STYLE)); }
  bool Has(DWORD s) const { return (Style() & s) != 0; }
  bool ReadOnly() const { return Has(ES_READONLY); }
  bool MultiLine() const { return Has(ES_MULTILINE); }
  int SelMin() const { return std::min(anchor, caret); }
  int SelMax() const { return std::max(anchor, caret); }
  int Count() const { return layout.CharCount(); }

  // ---- geometry ---------------------------------------------------------------------

  RECT Client() const {
    RECT r{};
    GetClientRect(wnd, &r);
    return r;
  }
  RECT EditRect() const {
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
  int WrapWidth() const {
    if (targetWidth == 1 || !MultiLine()) return 1 << 24;
    if (targetWidth > 1) return std::max(1, MulDiv(targetWidth, GetDeviceCaps(measure, LOGPIXELSX), 1440));
    const RECT r = EditRect();
    return std::max(1, static_cast<int>(r.right - r.left));
  }
  void Relayout() {
    layout.Reset(&doc, measure, WrapWidth());
    layout.SetDetectUrls(autoUrl);
  }

  // ---- painting ---------------------------------------------------------------------

  void Invalidate() { InvalidateRect(wnd, nullptr, FALSE); }

  void Paint(HDC dc) {
    const RECT client = Client();
    const COLORREF bg = back != CLR_INVALID ? back : GetSysColor(IsWindowEnabled(wnd) ? COLOR_WINDOW : COLOR_BTNFACE);
    HBRUSH b = CreateSolidBrush(bg);
    FillRect(dc, &client, b);
    DeleteObject(b);
    const RECT r = EditRect();
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
    const int first = layout.LineAt(top);
    const int last = layout.LineAt(top + (r.bottom - r.top)) + 1;
    TRichPaintColors colors;
    colors.Text = GetSysColor(COLOR_WINDOWTEXT);
    colors.Back = bg;
    colors.SelBack = GetSysColor(COLOR_HIGHLIGHT);
    colors.SelText = GetSysColor(COLOR_HIGHLIGHTTEXT);
    const bool showSel = !hideSelection && (focused || Has(ES_NOHIDESEL));
    layout.Paint(dc, r.left - left, r.top + layout.LineTop(first) - top, first, last, showSel ? SelMin() : 0,
                 showSel ? SelMax() : 0, colors);
    RestoreDC(dc, saved);
  }

  // ---- caret and scrolling ----------------------------------------------------------

  void UpdateScroll() {
    const RECT r = EditRect();
    const int page = std::max(1, static_cast<int>(r.bottom - r.top));
    const int height = layout.Height();
    top = std::clamp(top, 0, std::max(0, height - page));
    if (Has(WS_VSCROLL)) {
      SCROLLINFO si;
      si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | (Has(ES_DISABLENOSCROLL) ? SIF_DISABLENOSCROLL : 0);
      si.nMin = 0;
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
      si.nMax = std::max(content, left + width) - 1;
      si.nPage = static_cast<UINT>(width);
      si.nPos = left;
      SetScrollInfo(wnd, SB_HORZ, &si, TRUE);
    }
  }

  // Scrolls sideways, no further than the widest line needs.
  void ScrollLeftTo(int x) {
    const RECT r = EditRect();
    const int width = std::max(1, static_cast<int>(r.right - r.left));
    const int old = left;
    left = std::clamp(x, 0, std::max(0, layout.Widest() + 1 - width));
    UpdateScroll();
    if (left != old) {
      Invalidate();
      PlaceCaret();
    }
  }

  void PlaceCaret() {
    if (!focused) return;
    int h = 0;
    const POINT p = layout.PointOf(caret, &h);
    const RECT r = EditRect();
    CreateCaret(wnd, nullptr, 1, std::max(h, 1));
    SetCaretPos(r.left + p.x - left, r.top + p.y - top);
    if (anchor == caret) ShowCaret(wnd);
    else HideCaret(wnd);
  }

  void ScrollToCaret() {
    int h = 0;
    const POINT p = layout.PointOf(caret, &h);
    const RECT r = EditRect();
    const int page = r.bottom - r.top, width = r.right - r.left;
    const int oldTop = top, oldLeft = left;
    if (p.y < top) top = p.y;
    else if (p.y + h > top + page) top = p.y + h - page;
    if (p.x < left) left = std::max(0, p.x - width / 3);
    else if (p.x >= left + width) left = p.x - width + width / 3;
    if (top != oldTop || left != oldLeft) Invalidate();
    UpdateScroll();
    PlaceCaret();
  }

  void ScrollTo(int y) {
    const int old = top;
    top = y;
    UpdateScroll();
    if (top != old) {
      Invalidate();
      PlaceCaret();
    }
  }

  // ---- notifications ----------------------------------------------------------------

  LRESULT Notify(UINT code, NMHDR& hdr) {
    hdr.hwndFrom = wnd;
    hdr.idFrom = id;
    hdr.code = code;
    if (!notify || !IsWindow(notify)) return 0;
    return SendMessage(notify, WM_NOTIFY, id, reinterpret_cast<LPARAM>(&hdr));
  }

  WORD SelectionType() const {
    if (anchor == caret) return static_cast<WORD>(SEL_EMPTY);
    const String text = TextRange(SelMin(), SelMax());
    int objects = 0, chars = 0;
    for (Char c : text) (c == kRichObjectChar ? objects : chars)++;
    WORD t = 0;
    if (chars > 0) t |= chars > 1 ? SEL_TEXT | SEL_MULTICHAR : SEL_TEXT;
    if (objects > 0) t |= objects > 1 ? SEL_OBJECT | SEL_MULTIOBJECT : SEL_OBJECT;
    return t;
  }

  void SelectionChanged() {
    if (SelMin() == lastSelNotified0 && SelMax() == lastSelNotified1) return;
    lastSelNotified0 = SelMin();
    lastSelNotified1 = SelMax();
    if (!(eventMask & ENM_SELCHANGE)) return;
    SELCHANGE sc;
    sc.chrg.cpMin = SelMin();
    sc.chrg.cpMax = SelMax();
    sc.seltyp = SelectionType();
    Notify(EN_SELCHANGE, sc.nmhdr);
  }

  void Changed() {
    modified = true;
    if (eventMask & ENM_REQUESTRESIZE) RequestResize();
    if ((eventMask & ENM_CHANGE) && notify && IsWindow(notify))
      SendMessage(notify, WM_COMMAND, MAKEWPARAM(static_cast<int>(id), EN_CHANGE), reinterpret_cast<LPARAM>(wnd));
  }

  void RequestResize() {
    REQRESIZE rr;
    const RECT r = EditRect();
    rr.rc = RECT{r.left, r.top, r.right, r.top + layout.Height()};
    Notify(EN_REQUESTRESIZE, rr.nmhdr);
  }

  // ---- selection --------------------------------------------------------------------

  void SetSel(int a, int c, bool scroll = true) {
    const int count = Count();
    if (a < 0) {
      // A negative start takes the selection away, leaving the caret at its end.
      a = c = SelMax();
    }
    if (c < 0 || c > count) c = count;
    a = std::clamp(a, 0, count);
    const bool changed = a != anchor || c != caret;
    anchor = a;
    caret = c;
    if (changed) {
      insertFormatSet = false;
      Invalidate();
    }
    if (scroll) ScrollToCaret();
    else PlaceCaret();
    SelectionChanged();
  }

  // ---- changes ----------------------------------------------------------------------

  void PushUndo(UndoStep step) {
    if (undoLimit <= 0) return;
    undo.push_back(std::move(step));
    if (static_cast<int>(undo.size()) > undoLimit) undo.erase(undo.begin());
  }

  // Puts `part` in place of [a, b) and answers the positions it takes. A
  // change inside one paragraph touches only it (typing in a long document
  // costs what it costs in a short one).
  int Apply(int a, int b, const TRichDocument& part) {
    int pa = 0, oa = 0, pb = 0, ob = 0;
    layout.Locate(a, pa, oa);
    layout.Locate(b, pb, ob);
    if (pa == pb && part.Paragraphs().size() == 1) {
      const TRichParagraph& runs = part.Paragraphs().front();
      const int n = runs.Length();
      RichReplaceRuns(doc.Paragraphs()[static_cast<std::size_t>(pa)], oa, ob, runs);
      layout.ParagraphEdited(pa, n - (ob - oa));
      return n;
    }
    RichDelete(doc, a, b);
    const int n = RichInsert(doc, a, part);
    layout.ParagraphsChanged(pa, pb - pa + 1, static_cast<int>(part.Paragraphs().size()));
    return n;
  }

  // [a, b) as a document of its own.
  TRichDocument Copy(int a, int b) {
    int pa = 0, oa = 0, pb = 0, ob = 0;
    layout.Locate(a, pa, oa);
    layout.Locate(b, pb, ob);
    if (pa != pb) return RichCopy(doc, a, b);
    TRichDocument out;
    out.DefaultFormat = doc.DefaultFormat;
    out.Paragraphs().front() = RichCopyRuns(doc.Paragraphs()[static_cast<std::size_t>(pa)], oa, ob);
    return out;
  }

  // The text of [a, b), a paragraph mark as CR, without building the whole text for a short range.
  String TextRange(int a, int b) const {
    if (b < a) std::swap(a, b);
    a = std::max(a, 0);
    b = std::min(b, Count());
    if (a >= b) return String();
    int pa = 0, oa = 0, pb = 0, ob = 0;
    layout.Locate(a, pa, oa);
    layout.Locate(b, pb, ob);
    if (pa != pb) return doc.GetTextRange(a, b);
    String out;
    for (const TRichRun& r : RichCopyRuns(doc.Paragraphs()[static_cast<std::size_t>(pa)], oa, ob).Runs) {
      if (r.Kind == TRichRunKind::Text) out += r.Text;
      else if (r.Length() > 0) out += kRichObjectChar;
    }
    return out;
  }

  // Whether [a, b) holds protected text, or a caret at `a` stands inside a protected run.
  bool TouchesProtected(int a, int b) const {
    if (a == b) {
      if (a <= 0 || a >= Count()) return false;
      int pa = 0, oa = 0;
      layout.Locate(a, pa, oa);
      if (oa == 0) return false;
      const TRichParagraph& p = doc.Paragraphs()[static_cast<std::size_t>(pa)];
      bool before = false, after = false;
      int at = 0;
      for (const TRichRun& r : p.Runs) {
        const int n = r.Length();
        if (n == 0) continue;
        if (at < oa && oa <= at + n) before = r.Format.Protected;
        if (at <= oa && oa < at + n) after = r.Format.Protected;
        at += n;
      }
      return before && after;
    }
    bool any = false;
    RichVisitFormats(doc, a, b, [&](const TRichCharFormat& f) { any = any || f.Protected; });
    return any;
  }

  // An edit of protected text goes ahead only when the parent lets it.
  bool ProtectedRefused(int a, int b) {
    if (!(eventMask & ENM_PROTECTED) || !askProtected || !TouchesProtected(a, b)) return false;
    ENPROTECTED ep;
    ep.msg = curMsg;
    ep.wParam = curWParam;
    ep.lParam = curLParam;
    ep.chrg.cpMin = a;
    ep.chrg.cpMax = b;
    return Notify(EN_PROTECTED, ep.nmhdr) != 0;
  }

  // The one way text changes: [a, b) becomes `part`. The selection ends as a
  // caret after the new text. False when the parent refused a change of protected text.
  bool Replace(int a, int b, const TRichDocument& part, bool canUndo, bool typing = false) {
    if (b < a) std::swap(a, b);
    if (ProtectedRefused(a, b)) return false;
    UndoStep step;
    step.pos = a;
    step.typing = typing;
    if (canUndo && b > a) step.old = Copy(a, b);
    const int n = Apply(a, b, part);
    if (canUndo) {
      step.newLength = n;
      UndoStep* prev = undo.empty() ? nullptr : &undo.back();
      if (typing && prev && prev->typing && !prev->paraFormats && prev->pos + prev->newLength == a && b == a) {
        prev->newLength += n;
      } else {
        PushUndo(std::move(step));
      }
      redo.clear();
    } else {
      // Steps recorded before a change that cannot be undone would land on the wrong text.
      undo.clear();
      redo.clear();
    }
    anchor = caret = a + n;
    insertFormatSet = false;
    UpdateScroll();
    Invalidate();
    ScrollToCaret();
    Changed();
    SelectionChanged();
    return true;
  }

  TRichDocument TextPart(std::u16string_view text, const TRichCharFormat& f, int at) const {
    TRichDocument part;
    part.DefaultFormat = f;
    part.SetText(text);
    int para = 0, offset = 0;
    layout.Locate(at, para, offset);
    const TRichParaFormat pf = doc.Paragraphs()[static_cast<std::size_t>(para)].Format;
    for (TRichParagraph& p : part.Paragraphs()) p.Format = pf;
    return part;
  }

  TRichCharFormat TypingFormat() const {
    if (insertFormatSet) return insertFormat;
    int para = 0, offset = 0;
    layout.Locate(SelMin(), para, offset);
    TRichCharFormat f;
    if (RichParagraphFormatAt(doc.Paragraphs()[static_cast<std::size_t>(para)], offset, f)) return f;
    return RichFormatAt(doc, SelMin());
  }

  bool RoomFor(int adding) const { return Count() - (SelMax() - SelMin()) + adding <= limit; }

  void ReplaceSelText(std::u16string_view text, bool canUndo, bool user) {
    TRichDocument part = TextPart(text, TypingFormat(), SelMin());
    if (user && !RoomFor(part.CharCount())) {
      MessageBeep(0);
      return;
    }
    Replace(SelMin(), SelMax(), part, canUndo, user && text.size() <= 2 && anchor == caret);
  }

  void Load(TRichDocument d) {
    doc = std::move(d);
    anchor = caret = 0;
    top = left = 0;
    undo.clear();
    redo.clear();
    insertFormatSet = false;
    Relayout();
    UpdateScroll();
    Invalidate();
    PlaceCaret();
  }

  bool Undo() {
    if (undo.empty()) return false;
    UndoStep step = std::move(undo.back());
    undo.pop_back();
    redo.push_back(Reverse(std::move(step)));
    return true;
  }

  bool Redo() {
    if (redo.empty()) return false;
    UndoStep step = std::move(redo.back());
    redo.pop_back();
    undo.push_back(Reverse(std::move(step)));
    return true;
  }

  // Undoes a step and answers the step that does it again.
  // Paragraphs [first, first + count) give way to `with` (moved, not
  // copied); answers the ones taken out. Only the new ones are laid out again.
  std::vector<TRichParagraph> SwapParagraphs(int first, int count, std::vector<TRichParagraph> with) {
    auto& paras = doc.Paragraphs();
    const auto at = paras.begin() + first;
    const int added = static_cast<int>(with.size());
    const int common = std::min(count, added);
    std::swap_ranges(at, at + common, with.begin());
    if (count > added) {
      with.insert(with.end(), std::make_move_iterator(at + common), std::make_move_iterator(at + count));
      paras.erase(at + common, at + count);
    } else if (added > count) {
      paras.insert(at + common, std::make_move_iterator(with.begin() + common), std::make_move_iterator(with.end()));
      with.erase(with.begin() + common, with.end());
    }
    layout.ParagraphsChanged(first, count, added);
    return with;
  }

  // The positions of whole paragraphs, the marks between them counted.
  static int PositionsOf(const std::vector<TRichParagraph>& paras) {
    int n = paras.empty() ? 0 : static_cast<int>(paras.size()) - 1;
    for (const TRichParagraph& p : paras) n += p.Length();
    return n;
  }
  int PositionsOf(int first, int count) const {
    int n = count > 0 ? count - 1 : 0;
    for (int i = first; i < first + count; ++i) n += doc.Paragraphs()[static_cast<std::size_t>(i)].Length();
    return n;
  }

  // The texts of paragraphs of one run change places with the ones given.
  void SwapRunTexts(std::vector<UndoStep::RunText>& texts) {
    auto& paras = doc.Paragraphs();
    int last = -1;
    for (auto& [index, run, text] : texts) {
      std::swap(paras[static_cast<std::size_t>(index)].Runs[static_cast<std::size_t>(run)].Text, text);
      if (index != last) layout.ParagraphsChanged(index, 1, 1);
      last = index;
    }
  }

  // After a change of [pos, ...) that left `newLength` positions there: the
  // caret (or the selection) moves, the view follows and the parent hears of it once.
  void Changed(int newAnchor, int newCaret) {
    anchor = newAnchor;
    caret = newCaret;
    insertFormatSet = false;
    UpdateScroll();
    Invalidate();
    ScrollToCaret();
    Changed();
    SelectionChanged();
  }

  UndoStep Reverse(UndoStep step) {
    if (step.texts) {
      SwapRunTexts(step.runTexts);
      Changed(step.pos, step.pos + PositionsOf(step.first, step.count));
      return step;
    }
    UndoStep back;
    back.paraFormats = step.paraFormats;
    if (step.paragraphs) {
      back.paragraphs = true;
      back.pos = step.pos;
      back.first = step.first;
      back.count = static_cast<int>(step.paras.size());
      const int length = PositionsOf(step.paras);
      back.paras = SwapParagraphs(step.first, step.count, std::move(step.paras));
      Changed(step.pos, step.pos + length);
      return back;
    }
    if (step.paraFormats) {
      back.first = step.first;
      auto& paras = doc.Paragraphs();
      for (std::size_t i = 0; i < step.formats.size(); ++i) {
        const std::size_t k = static_cast<std::size_t>(step.first) + i;
        if (k >= paras.size()) break;
        back.formats.push_back(paras[k].Format);
        paras[k].Format = step.formats[i];
      }
      layout.ParagraphsChanged(step.first, static_cast<int>(step.formats.size()), static_cast<int>(step.formats.size()));
      Invalidate();
      UpdateScroll();
      Changed();
      return back;
    }
    back.pos = step.pos;
    back.old = Copy(step.pos, step.pos + step.newLength);
    back.newLength = Apply(step.pos, step.pos + step.newLength, step.old);
    anchor = step.pos;
    caret = step.pos + back.newLength;
    UpdateScroll();
    Invalidate();
    ScrollToCaret();
    Changed();
    SelectionChanged();
    return back;
  }

  // ---- clipboard --------------------------------------------------------------------

  static void Put(UINT format, const void* bytes, std::size_t size) {
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    if (!mem) return;
    if (void* p = GlobalLock(mem)) {
      if (size) std::memcpy(p, bytes, size);
      GlobalUnlock(mem);
    }
    SetClipboardData(format, mem);
  }

  void Copy() {
    if (anchor == caret || !OpenClipboard(wnd)) return;
    EmptyClipboard();
    const TRichDocument part = RichCopy(doc, SelMin(), SelMax());
    const String text = part.GetText();
    Put(CF_UNICODETEXT, text.c_str(), (text.size() + 1) * sizeof(Char));
    // The rich text written is 7-bit: the same bytes serve all three forms.
    const std::string rtf = part.SaveRtf();
    for (UINT f : {RtfFormat(), RtfUtf8Format(), RtfNcrFormat()}) Put(f, rtf.c_str(), rtf.size() + 1);
    CloseClipboard();
  }

  static std::string Bytes(HANDLE h) {
    std::string out;
    if (!h) return out;
    const std::size_t size = GlobalSize(h);
    if (const char* p = static_cast<const char*>(GlobalLock(h))) {
      out.assign(p, size);
      GlobalUnlock(h);
    }
    const std::size_t zero = out.find('\0');
    if (zero != std::string::npos) out.resize(zero);
    return out;
  }

  // What the clipboard offers as a document (rich text first); false when nothing.
  bool ClipboardPart(TRichDocument& part, UINT only = 0) {
    if (!OpenClipboard(wnd)) return false;
    bool found = false;
    const struct {
      UINT format;
      int kind;
    } order[] = {{RtfFormat(), 0}, {RtfUtf8Format(), 1}, {RtfNcrFormat(), 2}, {CF_UNICODETEXT, 3}};
    for (const auto& o : order) {
      if (only && o.format != only) continue;
      if (!IsClipboardFormatAvailable(o.format)) continue;
      HANDLE h = GetClipboardData(o.format);
      if (!h) continue;
      if (o.kind == 3) {
        const std::size_t size = GlobalSize(h) / sizeof(Char);
        String text;
        if (const Char* p = static_cast<const Char*>(GlobalLock(h))) {
          text.assign(p, size);
          GlobalUnlock(h);
        }
        const std::size_t zero = text.find(u'\0');
        if (zero != String::npos) text.resize(zero);
        part = TextPart(text, TypingFormat(), SelMin());
      } else {
        std::string rtf = Bytes(h);
        if (o.kind == 1) rtf = EscapeUtf8Rtf(rtf);
        if (o.kind == 2) rtf = EscapeNcrRtf(rtf);
        part.LoadRtf(rtf);
      }
      found = true;
      break;
    }
    CloseClipboard();
    return found;
  }

  void Paste(UINT only = 0) {
    if (ReadOnly()) {
      MessageBeep(0);
      return;
    }
    TRichDocument part;
    if (!ClipboardPart(part, only)) return;
    if (!RoomFor(part.CharCount())) {
      MessageBeep(0);
      return;
    }
    Replace(SelMin(), SelMax(), part, true);
  }

  bool CanPaste(UINT format) const {
    if (format) return IsClipboardFormatAvailable(format) != 0;
    for (UINT f : {RtfFormat(), RtfUtf8Format(), RtfNcrFormat(), CF_UNICODETEXT, CF_TEXT})
      if (IsClipboardFormatAvailable(f)) return true;
    return false;
  }

  // ---- keys and mouse ---------------------------------------------------------------

  int WordStart(int pos) const {
    int para = 0, offset = 0;
    layout.Locate(pos, para, offset);
    const TRichLocation at{para, offset};
    const String text = TextRange(pos - at.Offset, pos);
    int i = static_cast<int>(text.size());
    while (i > 0 && !IsWordChar(text[static_cast<std::size_t>(i - 1)])) --i;
    while (i > 0 && IsWordChar(text[static_cast<std::size_t>(i - 1)])) --i;
    return pos - at.Offset + i;
  }

  int WordEnd(int pos, bool skipSpace) const {
    int para = 0, offset = 0;
    layout.Locate(pos, para, offset);
    const TRichLocation at{para, offset};
    const int len = doc.Paragraphs()[static_cast<std::size_t>(at.Paragraph)].Length();
    if (at.Offset >= len) return std::min(pos + 1, Count());
    const String text = TextRange(pos, pos + (len - at.Offset));
    std::size_t i = 0;
    if (!IsWordChar(text[0])) {
      while (i < text.size() && !IsWordChar(text[i]) && text[i] != u' ') ++i;
      if (i == 0) ++i;
    } else {
      while (i < text.size() && IsWordChar(text[i])) ++i;
    }
    if (skipSpace)
      while (i < text.size() && text[i] == u' ') ++i;
    return pos + static_cast<int>(i);
  }

  int Step(int pos, int by) const {
    pos = std::clamp(pos + by, 0, Count());
    // Keep the halves of a surrogate pair together.
    const String around = TextRange(pos - 1, pos + 1);
    if (pos > 0 && around.size() == 2 && around[0] >= 0xD800 && around[0] < 0xDC00 && around[1] >= 0xDC00 &&
        around[1] < 0xE000)
      pos += by > 0 ? 1 : -1;
    return pos;
  }

  void MoveTo(int pos, bool extend) { SetSel(extend ? anchor : pos, pos); }

  int VerticalMove(int lines) {
    const POINT p = layout.PointOf(caret);
    const int line = std::clamp(layout.LineOf(caret) + lines, 0, std::max(0, layout.LineCount() - 1));
    return layout.PositionAt(POINT{p.x, layout.LineTop(line)});
  }

  bool Key(WPARAM vk) {
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    const bool ctrl = GetKeyState(VK_CONTROL) < 0;
    const RECT r = EditRect();
    switch (vk) {
      case VK_LEFT:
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
    if (!ctrl) return false;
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

  void Char_(WPARAM ch) {
    if (GetKeyState(VK_CONTROL) < 0 && GetKeyState(VK_MENU) >= 0 && ch < 0x20) return;
    if (ReadOnly()) {
      if (ch >= 0x20 || ch == u'\r' || ch == u'\b' || ch == u'\t') MessageBeep(0);
      return;
    }
    if (ch == u'\b') {
      const int was = anchor;
      if (anchor == caret) {
        if (caret == 0) return;
        anchor = Step(caret, -1);
      }
      if (!Replace(SelMin(), SelMax(), TRichDocument(), true)) anchor = was;
      return;
    }
    if (ch == u'\r' || ch == u'\n') {
      if (!MultiLine()) return;
      ReplaceSelText(u"\r", true, true);
      return;
    }
    if (ch < 0x20 && ch != u'\t') return;
    const Char c = static_cast<Char>(ch);
    ReplaceSelText(std::u16string_view(&c, 1), true, true);
  }

  // The link range under a point, or false.
  bool LinkAt(POINT clientPt, CHARRANGE& range) {
    const RECT r = EditRect();
    const POINT p{clientPt.x - r.left + left, clientPt.y - r.top + top};
    if (p.y < 0 || p.y >= layout.Height()) return false;
    const int pos = layout.PositionAt(p);
    // The character under the point: the one whose box holds it.
    const POINT at = layout.PointOf(pos);
    const int ch = (at.x > p.x && pos > 0) ? pos - 1 : pos;
    TRichLocation loc;
    layout.Locate(ch, loc.Paragraph, loc.Offset);
    for (const TRichLinkRange& l : layout.Links(loc.Paragraph)) {
      if (loc.Offset >= l.Start && loc.Offset < l.End) {
        const int base = ch - loc.Offset;
        range.cpMin = base + l.Start;
        range.cpMax = base + l.End;
        return true;
      }
    }
    return false;
  }

  // Tells the parent of a mouse message over a link; true when it took it.
  bool LinkNotify(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!(eventMask & ENM_LINK)) return false;
    POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    if (msg == WM_SETCURSOR) {
      GetCursorPos(&pt);
      ScreenToClient(wnd, &pt);
    }
    ENLINK link;
    if (!LinkAt(pt, link.chrg)) return false;
    link.msg = msg;
    link.wParam = wParam;
    link.lParam = lParam;
    return Notify(EN_LINK, link.nmhdr) != 0;
  }

  int PositionAtClient(POINT pt) {
    const RECT r = EditRect();
    return layout.PositionAt(POINT{pt.x - r.left + left, pt.y - r.top + top});
  }

  // ---- find -------------------------------------------------------------------------

  // The first match of `what` in [min, max) (backward: the last), or -1.
  LONG Find(WPARAM flags, CHARRANGE range, const Char* what, CHARRANGE* found) {
    if (!what || !*what) return -1;
    const String needle(what);
    const bool down = (flags & FR_DOWN) != 0;
    const int count = Count();
    int from = range.cpMin, to = range.cpMax;
    if (from < 0) from = 0;
    if (down) {
      if (to < 0 || to > count) to = count;
    } else {
      // Backwards from cpMin towards cpMax.
      if (to < 0) to = 0;
      std::swap(from, to);
      if (to > count) to = count;
    }
    if (from >= to && !(from == to && needle.empty())) return -1;
    const String hay = doc.GetTextRange(from, to);
    const bool matchCase = (flags & FR_MATCHCASE) != 0;
    const bool whole = (flags & FR_WHOLEWORD) != 0;
    auto matchesAt = [&](std::size_t i) {
      if (!TextMatchesAt(hay, i, needle, matchCase)) return false;
      if (whole) {
        const String around = TextRange(from + static_cast<int>(i) - 1, from + static_cast<int>(i));
        if (from + static_cast<int>(i) > 0 && !around.empty() && IsWordChar(around[0]) && IsWordChar(needle.front())) return false;
        const int after = from + static_cast<int>(i + needle.size());
        const String next = TextRange(after, after + 1);
        if (!next.empty() && IsWordChar(next[0]) && IsWordChar(needle.back())) return false;
      }
      return true;
    };
    if (hay.size() < needle.size()) return -1;
    const std::size_t lastStart = hay.size() - needle.size();
    if (down) {
      for (std::size_t i = 0; i <= lastStart; ++i)
        if (matchesAt(i)) {
          if (found) *found = CHARRANGE{from + static_cast<LONG>(i), from + static_cast<LONG>(i + needle.size())};
          return from + static_cast<LONG>(i);
        }
    } else {
      for (std::size_t i = lastStart + 1; i-- > 0;)
        if (matchesAt(i)) {
          if (found) *found = CHARRANGE{from + static_cast<LONG>(i), from + static_cast<LONG>(i + needle.size())};
          return from + static_cast<LONG>(i);
        }
    }
    return -1;
  }

  // Every match of `what` in `range` becomes `with`, left to right and each
  // once: text a replacement brings is not searched again. The text is read
  // and the new text built in one pass, and the whole change is one undo
  // step. The caret ends behind the last replacement. Answers the number of
  // replacements (0 also when protected text refused the change).
  LONG ReplaceAll(WPARAM flags, CHARRANGE range, const Char* what, const Char* with) {
    if (!what || !*what) return 0;
    const std::u16string_view needle(what);
    const std::u16string_view replacement = with ? std::u16string_view(with) : std::u16string_view();
    const int count = Count();
    const int from = std::clamp<int>(range.cpMin, 0, count);
    const int to = range.cpMax < 0 ? count : std::clamp<int>(range.cpMax, from, count);
    const bool matchCase = (flags & FR_MATCHCASE) != 0, whole = (flags & FR_WHOLEWORD) != 0;
    // Characters compared folded (as TextMatchesAt does): ASCII on the spot,
    // others through a small cache, since a text repeats few of them.
    String target(needle);
    if (!matchCase)
      for (Char& c : target) c = Fold(c);
    struct Folded {
      Char key = 0, value = 0;
    };
    std::vector<Folded> cache(256);
    const auto fold = [&](Char c) {
      if (matchCase) return c;
      if (c < 0x80) return c >= u'A' && c <= u'Z' ? static_cast<Char>(c + 32) : c;
      Folded& f = cache[c & 0xFF];
      if (f.key != c) f = Folded{c, Fold(c)};
      return f.value;
    };
    const auto matchesAt = [&](std::u16string_view hay, std::size_t i) {
      for (std::size_t k = 0; k < target.size(); ++k)
        if (fold(hay[i + k]) != target[k]) return false;
      return true;
    };
    // Bit 0 for an ASCII character that is the search text's first one, bit 1
    // for one that is its second; both for any other character, which the
    // comparison of the whole text then tells. Two characters at a time let
    // few places through to it.
    unsigned char classes[0x81] = {};
    for (Char c = 0; c < 0x80; ++c)
      classes[c] = static_cast<unsigned char>((fold(c) == target[0] ? 1 : 0) |
                                              (target.size() > 1 && fold(c) == target[1] ? 2 : 0));
    classes[0x80] = 3;
    std::vector<int> matches;
    // The paragraphs searched one by one that hold matches, and whether each
    // of them is one run of text.
    std::vector<Hit> hits;

    // The matches in hay[lo, hi), hay starting at position `base`; the
    // characters of hay outside those bounds tell whole words at the ends.
    const auto scan = [&](std::u16string_view hay, int base, std::size_t lo, std::size_t hi) {
      const auto wordAt = [&](std::size_t i) {
        if (!whole) return true;
        if (i > 0 && IsWordChar(hay[i - 1]) && IsWordChar(needle.front())) return false;
        const std::size_t after = i + needle.size();
        return !(after < hay.size() && IsWordChar(hay[after]) && IsWordChar(needle.back()));
      };
      const std::size_t size = needle.size();
      if (hi < size) return;
      const Char* chars = hay.data();
      const unsigned char* cls = classes;
      const auto classOf = [cls](Char c) -> unsigned { return cls[std::min<unsigned>(c, 0x80)]; };
      const std::size_t second = size > 1 ? 1 : 0;
      const std::size_t last = hi - size;
      std::size_t i = lo;
#if defined(__SSE2__)
      // Eight places at a time, by the same rule as the classes: the place's
      // character is the first (or folds to it) and the next one the second.
      if (size > 1) {
        const auto lane = [](int v) { return _mm_set1_epi16(static_cast<short>(v)); };
        const auto lowerLetter = [&](Char c) { return !matchCase && c >= u'a' && c <= u'z'; };
        const __m128i first = lane(target[0]), secondChar = lane(target[1]);
        const __m128i firstBit = lane(lowerLetter(target[0]) ? 0x20 : 0), secondBit = lane(lowerLetter(target[1]) ? 0x20 : 0);
        // Characters beyond ASCII, unless the case counts.
        const __m128i beyond = lane(matchCase ? 0 : 0xFF80), zero = _mm_setzero_si128();
        const auto may = [&](__m128i c, __m128i bit, __m128i want) {
          const __m128i other = _mm_andnot_si128(_mm_cmpeq_epi16(_mm_and_si128(c, beyond), zero),
                                                 _mm_cmpeq_epi16(beyond, beyond));
          return _mm_or_si128(_mm_cmpeq_epi16(_mm_or_si128(c, bit), want), other);
        };
        std::size_t next = i;  // places before it lie in the last match
        for (; i + 7 <= last && i + 9 <= hay.size(); i += 8) {
          const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars + i));
          const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars + i + 1));
          auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(may(a, firstBit, first), may(b, secondBit, secondChar))));
          while (mask) {
            const std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(mask)) / 2;
            mask &= mask - 1;
            mask &= mask - 1;  // a place has two bits
            if (at >= next && matchesAt(hay, at) && wordAt(at)) {
              matches.push_back(base + static_cast<int>(at));
              next = at + size;
            }
          }
        }
        i = std::max(i, next);
      }
#endif
      while (i <= last) {
        const unsigned may = classOf(chars[i]) & (classOf(chars[i + second]) >> second);
        if ((may & 1) && matchesAt(hay, i) && wordAt(i)) {
          matches.push_back(base + static_cast<int>(i));
          i += size;
        } else {
          ++i;
        }
      }
    };
    if (needle.find(u'\r') != std::u16string_view::npos) {
      // A match may take paragraph marks: the range's text at once, one
      // character either side of it for whole words at its ends.
      const int lead = from > 0 ? 1 : 0, tail = to < count ? 1 : 0;
      const String text = doc.GetTextRange(from - lead, to + tail);
      scan(text, from - lead, static_cast<std::size_t>(lead), text.size() - static_cast<std::size_t>(tail));
    } else {
      // Paragraph by paragraph in one buffer; a mark is no word character.
      int pi = 0, offset = 0;
      layout.Locate(from, pi, offset);
      const auto& paras = doc.Paragraphs();
      String line;
      for (int at = from - offset; at <= to && pi < static_cast<int>(paras.size()); ++pi) {
        const auto& runs = paras[static_cast<std::size_t>(pi)].Runs;
        std::u16string_view text;
        const bool oneRun = runs.size() == 1 && runs.front().Kind == TRichRunKind::Text;
        const std::size_t before = matches.size();
        if (oneRun) {
          // The usual paragraph of one run is searched where it is.
          text = runs.front().Text;
        } else {
          line.clear();
          for (const TRichRun& r : runs) {
            if (r.Kind == TRichRunKind::Text) line += r.Text;
            else if (r.Length() > 0) line += kRichObjectChar;
          }
          text = line;
        }
        const int len = static_cast<int>(text.size());
        scan(text, at, static_cast<std::size_t>(std::max(from - at, 0)), static_cast<std::size_t>(std::min(to - at, len)));
        if (matches.size() > before) hits.push_back(Hit{pi, at, len});
        at += len + 1;
      }
    }
    if (matches.empty()) return 0;

    const int length = static_cast<int>(needle.size());
    if (!hits.empty() && replacement.find_first_of(u"\r\n") == std::u16string_view::npos) {
      const int replaced = ReplaceInRunTexts(hits, matches, length, replacement);
      if (replaced >= 0) return replaced;
    }
    int pa = 0, oa = 0, pb = 0, ob = 0;
    layout.Locate(matches.front(), pa, oa);
    layout.Locate(matches.back() + length, pb, ob);
    const auto& paras = doc.Paragraphs();
    const int a = matches.front() - oa;
    // Whole paragraphs from the first match's to the last one's, made anew
    // and put in place of the old ones, which the undo step keeps.
    std::vector<TRichParagraph> fresh;
    fresh.reserve(static_cast<std::size_t>(pb - pa + 1));
    TRichParagraph out;
    // The text of out's last run while it grows, in a buffer kept from run
    // to run: each run's text is then allocated once, at its size.
    String growing;
    bool pending = false;
    const auto settle = [&out, &growing, &pending] {
      if (!pending) return;
      out.Runs.back().Text.assign(growing);
      growing.clear();
      pending = false;
    };
    int outPos = 0, lastEnd = 0;
    std::size_t k = 0;
    bool emitted = false;
    // The format the growing run was started with or last found equal to:
    // pieces of one source run then join it without comparing formats.
    const TRichCharFormat* growingFormat = nullptr;
    const auto appendText = [&](const TRichCharFormat& format, std::u16string_view piece) {
      outPos += static_cast<int>(piece.size());
      if (piece.empty()) return;
      if (pending && (&format == growingFormat || out.Runs.back().Format == format)) {
        growingFormat = &format;
        growing.append(piece);
        return;
      }
      settle();
      TRichRun run;
      run.Format = format;
      out.Runs.push_back(std::move(run));
      growing.assign(piece);
      growingFormat = &format;
      pending = true;
    };
    const auto append = [&](const TRichRun& r, int offset, int n) {
      if (r.Kind == TRichRunKind::Text) {
        if (n > 0) appendText(r.Format, std::u16string_view(r.Text).substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(n)));
        return;
      }
      outPos += r.Length();
      settle();
      out.Runs.push_back(r);
    };
    // The paragraph being built ends: it takes the format of the source
    // paragraph it ends in (paragraphs joined by a match take the later one's).
    const auto close = [&](const TRichParaFormat& format) {
      settle();
      out.Format = format;
      fresh.push_back(std::move(out));
      out = TRichParagraph();
    };
    // The replacement, in the format of the match's first character; a line
    // break in it starts a paragraph in the format of the one it lands in.
    const auto emit = [&](const TRichCharFormat& format, const TRichParaFormat& paraFormat) {
      std::size_t i = 0;
      while (i <= replacement.size()) {
        std::size_t j = replacement.find_first_of(u"\r\n", i);
        if (j == std::u16string_view::npos) j = replacement.size();
        appendText(format, replacement.substr(i, j - i));
        if (j == replacement.size()) break;
        close(paraFormat);
        ++outPos;
        i = j + (replacement[j] == u'\r' && j + 1 < replacement.size() && replacement[j + 1] == u'\n' ? 2 : 1);
      }
      lastEnd = outPos;
      emitted = true;
    };
    int pos = a;
    for (int pi = pa; pi <= pb; ++pi) {
      const TRichParagraph& src = paras[static_cast<std::size_t>(pi)];
      for (const TRichRun& r : src.Runs) {
        const int len = r.Length();
        if (len == 0) {
          // A hidden group stays unless a match covers its place.
          if (!(k < matches.size() && matches[k] < pos && pos < matches[k] + length)) {
            settle();
            out.Runs.push_back(r);
          }
          continue;
        }
        int at = pos;
        while (at < pos + len) {
          if (k < matches.size() && matches[k] <= at) {
            if (!emitted) emit(r.Format, src.Format);
            const int stop = std::min(pos + len, matches[k] + length);
            at = stop;
            if (stop == matches[k] + length) {
              ++k;
              emitted = false;
            }
          } else {
            const int stop = k < matches.size() ? std::min(pos + len, matches[k]) : pos + len;
            append(r, at - pos, stop - at);
            at = stop;
          }
        }
        pos += len;
      }
      if (pi == pb) break;
      // The paragraph mark: kept, or taken by a match (the paragraphs join).
      if (k < matches.size() && matches[k] <= pos) {
        if (!emitted) {
          TRichCharFormat format = doc.DefaultFormat;
          RichParagraphFormatAt(src, src.Length(), format);
          emit(format, src.Format);
          growingFormat = nullptr;  // `format` ends here
        }
        if (pos + 1 == matches[k] + length) {
          ++k;
          emitted = false;
        }
      } else {
        close(src.Format);
        ++outPos;
      }
      ++pos;
    }
    close(paras[static_cast<std::size_t>(pb)].Format);
    const int b = pos;
    if (ProtectedRefused(a, b)) return 0;
    UndoStep step;
    step.paragraphs = true;
    step.pos = a;
    step.first = pa;
    step.count = static_cast<int>(fresh.size());
    step.paras = SwapParagraphs(pa, pb - pa + 1, std::move(fresh));
    PushUndo(std::move(step));
    redo.clear();
    Changed(a + lastEnd, a + lastEnd);
    return static_cast<LONG>(matches.size());
  }

  // A paragraph Replace All found matches in: its index, position and length.
  struct Hit {
    int para = 0;
    int at = 0;
    int length = 0;
  };

  // Replace All where it changes only texts: every match lies within one
  // run of text (the replacement takes its format) and the replacement has
  // no line break (no paragraph splits). Each such run gets its new text,
  // made at its size; the old one goes to the undo step as it is. Answers
  // the replacements (0 when protected text refused them), or -1, having
  // changed nothing, when a match spans runs.
  int ReplaceInRunTexts(const std::vector<Hit>& hits, const std::vector<int>& matches, int length,
                        std::u16string_view replacement) {
    auto& paras = doc.Paragraphs();
    // The run of every match, and where in it the match starts.
    struct InRun {
      int run = 0;
      int offset = 0;
    };
    std::vector<InRun> where(matches.size());
    std::size_t k = 0;
    for (const Hit& hit : hits) {
      const auto& runs = paras[static_cast<std::size_t>(hit.para)].Runs;
      int start = hit.at;
      std::size_t r = 0;
      for (; k < matches.size() && matches[k] < hit.at + hit.length; ++k) {
        while (r < runs.size() && start + runs[r].Length() <= matches[k]) start += runs[r++].Length();
        if (r == runs.size() || runs[r].Kind != TRichRunKind::Text || matches[k] + length > start + runs[r].Length())
          return -1;
        where[k] = InRun{static_cast<int>(r), matches[k] - start};
      }
    }
    const int a = hits.front().at, b = hits.back().at + hits.back().length;
    if (ProtectedRefused(a, b)) return 0;
    UndoStep step;
    step.texts = true;
    step.pos = a;
    step.first = hits.front().para;
    step.count = hits.back().para - hits.front().para + 1;
    step.runTexts.reserve(hits.size());
    const int grows = static_cast<int>(replacement.size()) - length;
    k = 0;
    std::vector<TRichLayout::TTextChange> changes;
    for (const Hit& hit : hits) {
      auto& runs = paras[static_cast<std::size_t>(hit.para)].Runs;
      const std::size_t first = k;
      const std::size_t firstText = step.runTexts.size();
      while (k < matches.size() && matches[k] < hit.at + hit.length) {
        // The matches in one run.
        const int run = where[k].run;
        std::size_t end = k;
        while (end < matches.size() && matches[end] < hit.at + hit.length && where[end].run == run) ++end;
        String& old = runs[static_cast<std::size_t>(run)].Text;
        // Made at its size and filled in place: pieces of a few characters
        // each would spend more on appending than on their characters.
        String text(static_cast<std::size_t>(static_cast<std::ptrdiff_t>(old.size()) +
                                             static_cast<std::ptrdiff_t>(end - k) * grows),
                    u'\0');
        Char* out = text.data();
        std::size_t from = 0;
        for (; k < end; ++k) {
          const auto offset = static_cast<std::size_t>(where[k].offset);
          out = std::copy(old.data() + from, old.data() + offset, out);
          out = std::copy(replacement.begin(), replacement.end(), out);
          from = offset + static_cast<std::size_t>(length);
        }
        std::copy(old.data() + from, old.data() + old.size(), out);
        std::swap(old, text);
        step.runTexts.push_back(UndoStep::RunText{hit.para, run, std::move(text)});
      }
      if (runs.size() == 1) {
        layout.RunTextReplaced(hit.para, step.runTexts.back().text,
                               std::span<const int>(matches.data() + first, k - first), hit.at, length, replacement);
        continue;
      }
      // What each match took from its run's old text, and the replacement.
      changes.clear();
      std::size_t text = firstText;
      for (std::size_t m = first; m < k; ++m) {
        while (step.runTexts[text].run != where[m].run) ++text;
        changes.push_back(TRichLayout::TTextChange{
            where[m].run, std::u16string_view(step.runTexts[text].text).substr(static_cast<std::size_t>(where[m].offset),
                                                                              static_cast<std::size_t>(length)),
            replacement});
      }
      layout.RunTextsReplaced(hit.para, changes);
    }
    PushUndo(std::move(step));
    redo.clear();
    const int caret = matches.back() + static_cast<int>(matches.size() - 1) * grows + static_cast<int>(replacement.size());
    Changed(caret, caret);
    return static_cast<int>(matches.size());
  }

  // ---- formats ----------------------------------------------------------------------

  static void ToCharFormat(const TRichCharFormat& f, CHARFORMAT2W& cf) {
    cf.dwEffects = 0;
    if (f.Bold) cf.dwEffects |= CFE_BOLD;
    if (f.Italic) cf.dwEffects |= CFE_ITALIC;
    if (f.Underline) cf.dwEffects |= CFE_UNDERLINE;
    if (f.StrikeOut) cf.dwEffects |= CFE_STRIKEOUT;
    if (f.Protected) cf.dwEffects |= CFE_PROTECTED;
    if (!f.Link.empty()) cf.dwEffects |= CFE_LINK;
    if (f.Color == kRichColorAuto) cf.dwEffects |= CFE_AUTOCOLOR;
    if (f.Highlight == kRichColorAuto) cf.dwEffects |= CFE_AUTOBACKCOLOR;
    cf.yHeight = f.Height;
    cf.crTextColor = f.Color == kRichColorAuto ? 0 : static_cast<COLORREF>(f.Color);
    cf.crBackColor = f.Highlight == kRichColorAuto ? 0 : static_cast<COLORREF>(f.Highlight);
    cf.bCharSet = static_cast<BYTE>(f.Charset);
    cf.wWeight = f.Bold ? FW_BOLD : FW_NORMAL;
    std::fill(std::begin(cf.szFaceName), std::end(cf.szFaceName), u'\0');
    const std::size_t n = std::min<std::size_t>(f.Face.size(), LF_FACESIZE_RICH - 1);
    std::copy_n(f.Face.begin(), n, cf.szFaceName);
  }

  static void FromCharFormat(const CHARFORMAT2W& cf, TRichCharFormat& f) {
    const DWORD m = cf.dwMask;
    const bool wide = cf.cbSize >= sizeof(CHARFORMAT2W);
    if (m & CFM_BOLD) f.Bold = (cf.dwEffects & CFE_BOLD) != 0;
    if (wide && (m & CFM_WEIGHT)) f.Bold = cf.wWeight >= FW_BOLD;
    if (m & CFM_ITALIC) f.Italic = (cf.dwEffects & CFE_ITALIC) != 0;
    if (m & CFM_UNDERLINE) f.Underline = (cf.dwEffects & CFE_UNDERLINE) != 0;
    if (m & CFM_STRIKEOUT) f.StrikeOut = (cf.dwEffects & CFE_STRIKEOUT) != 0;
    if (m & CFM_PROTECTED) f.Protected = (cf.dwEffects & CFE_PROTECTED) != 0;
    if ((m & CFM_SIZE) && cf.yHeight > 0) f.Height = std::min<LONG>(cf.yHeight, 1638 * 20);
    if (m & CFM_COLOR)
      f.Color = (cf.dwEffects & CFE_AUTOCOLOR) ? kRichColorAuto : static_cast<std::int32_t>(cf.crTextColor & 0xFFFFFF);
    if (wide && (m & CFM_BACKCOLOR))
      f.Highlight = (cf.dwEffects & CFE_AUTOBACKCOLOR) ? kRichColorAuto : static_cast<std::int32_t>(cf.crBackColor & 0xFFFFFF);
    if (m & CFM_CHARSET) f.Charset = cf.bCharSet;
    if (m & CFM_FACE) {
      std::size_t n = 0;
      while (n < LF_FACESIZE_RICH && cf.szFaceName[n]) ++n;
      if (n > 0) f.Face.assign(cf.szFaceName, n);
    }
  }

  // The format of the selection (or the default): the mask tells which
  // properties are the same all over it.
  void GetCharFormat(WPARAM which, CHARFORMAT2W& cf) {
    const UINT size = cf.cbSize;
    TRichCharFormat first;
    DWORD same = CFM_ALL | CFM_BACKCOLOR | CFM_WEIGHT;
    if (which == SCF_DEFAULT) {
      first = doc.DefaultFormat;
    } else if (anchor == caret) {
      first = TypingFormat();
    } else {
      bool any = false;
      RichVisitFormats(doc, SelMin(), SelMax(), [&](const TRichCharFormat& f) {
        if (!any) {
          first = f;
          any = true;
          return;
        }
        if (f.Bold != first.Bold) same &= ~(CFM_BOLD | CFM_WEIGHT);
        if (f.Italic != first.Italic) same &= ~CFM_ITALIC;
        if (f.Underline != first.Underline) same &= ~CFM_UNDERLINE;
        if (f.StrikeOut != first.StrikeOut) same &= ~CFM_STRIKEOUT;
        if (f.Protected != first.Protected) same &= ~CFM_PROTECTED;
        if (f.Link.empty() != first.Link.empty()) same &= ~CFM_LINK;
        if (f.Height != first.Height) same &= ~CFM_SIZE;
        if (f.Color != first.Color) same &= ~CFM_COLOR;
        if (f.Highlight != first.Highlight) same &= ~CFM_BACKCOLOR;
        if (f.Charset != first.Charset) same &= ~CFM_CHARSET;
        if (f.Face != first.Face) same &= ~CFM_FACE;
      });
      if (!any) first = TypingFormat();
    }
    CHARFORMAT2W out;
    ToCharFormat(first, out);
    out.cbSize = size;
    out.dwMask = same;
    if (size < sizeof(CHARFORMAT2W)) {
      out.dwMask &= ~(CFM_BACKCOLOR | CFM_WEIGHT);
      std::memcpy(&cf, &out, std::min<std::size_t>(size, sizeof(CHARFORMAT2W)));
    } else {
      cf = out;
    }
  }

  bool SetCharFormat(WPARAM which, const CHARFORMAT2W& cf) {
    const auto change = [&](TRichCharFormat& f) { FromCharFormat(cf, f); };
    // Protecting or unprotecting text is not an edit of it.
    askProtected = (cf.dwMask & ~CFM_PROTECTED) != 0;
    struct Ask {
      bool& flag;
      ~Ask() { flag = true; }
    } ask{askProtected};
    if (which & SCF_ALL) {
      change(doc.DefaultFormat);
      if (Count() > 0) {
        const int oldA = anchor, oldC = caret;
        ChangeFormat(0, Count(), change);
        anchor = oldA;
        caret = oldC;
      }
      Relayout();
      UpdateScroll();
      Invalidate();
      PlaceCaret();
      return true;
    }
    if (!(which & (SCF_SELECTION | SCF_WORD))) {
      change(doc.DefaultFormat);
      if (Count() == 0) {
        insertFormatSet = false;
        Relayout();
      }
      Invalidate();
      return true;
    }
    int a = SelMin(), b = SelMax();
    if ((which & SCF_WORD) && a == b) {
      a = WordStart(a);
      b = WordEnd(b, false);
    }
    if (a == b) {
      TRichCharFormat f = TypingFormat();
      change(f);
      insertFormat = f;
      insertFormatSet = true;
      return true;
    }
    const int oldA = anchor, oldC = caret;
    ChangeFormat(a, b, change);
    anchor = oldA;
    caret = oldC;
    PlaceCaret();
    return true;
  }

  // Changes the format of [a, b) as one undo step.
  void ChangeFormat(int a, int b, const std::function<void(TRichCharFormat&)>& change) {
    TRichDocument part = RichCopy(doc, a, b);
    // The copy's last paragraph takes the target's format on the way back in;
    // its other paragraphs keep theirs.
    for (TRichParagraph& p : part.Paragraphs())
      for (TRichRun& r : p.Runs)
        if (r.Kind != TRichRunKind::Hidden) change(r.Format);
    Replace(a, b, part, true);
  }

  void GetParaFormat(PARAFORMAT2& pf) {
    int first = 0, last = 0;
    RichParagraphSpan(doc, SelMin(), SelMax(), first, last);
    const auto& paras = doc.Paragraphs();
    const TRichParaFormat& f = paras[static_cast<std::size_t>(first)].Format;
    DWORD same = PFM_ALL2;
    for (int i = first + 1; i <= last; ++i) {
      const TRichParaFormat& g = paras[static_cast<std::size_t>(i)].Format;
      if (g.Alignment != f.Alignment) same &= ~PFM_ALIGNMENT;
      if (g.StartIndent != f.StartIndent) same &= ~PFM_STARTINDENT;
      if (g.RightIndent != f.RightIndent) same &= ~PFM_RIGHTINDENT;
      if (g.Offset != f.Offset) same &= ~PFM_OFFSET;
      if (g.Tabs != f.Tabs) same &= ~PFM_TABSTOPS;
      if (g.SpaceBefore != f.SpaceBefore) same &= ~PFM_SPACEBEFORE;
      if (g.SpaceAfter != f.SpaceAfter) same &= ~PFM_SPACEAFTER;
      if (g.LineSpacingRule != f.LineSpacingRule || g.LineSpacing != f.LineSpacing) same &= ~PFM_LINESPACING;
      if (g.Numbering != f.Numbering) same &= ~PFM_NUMBERING;
      if (g.NumberingStyle != f.NumberingStyle) same &= ~PFM_NUMBERINGSTYLE;
      if (g.NumberingStart != f.NumberingStart) same &= ~PFM_NUMBERINGSTART;
      if (g.NumberingTab != f.NumberingTab) same &= ~PFM_NUMBERINGTAB;
    }
    const UINT size = pf.cbSize;
    PARAFORMAT2 out;
    out.cbSize = size;
    out.dwMask = same;
    out.wAlignment = static_cast<WORD>(static_cast<int>(f.Alignment) + 1);
    out.dxStartIndent = f.StartIndent;
    out.dxRightIndent = f.RightIndent;
    out.dxOffset = f.Offset;
    out.cTabCount = static_cast<SHORT>(std::min<std::size_t>(f.Tabs.size(), MAX_TAB_STOPS));
    for (int i = 0; i < out.cTabCount; ++i) out.rgxTabs[i] = f.Tabs[static_cast<std::size_t>(i)];
    out.wNumbering = static_cast<WORD>(f.Numbering == TRichNumbering::None ? 0 : static_cast<int>(f.Numbering));
    out.dySpaceBefore = f.SpaceBefore;
    out.dySpaceAfter = f.SpaceAfter;
    out.bLineSpacingRule = static_cast<BYTE>(f.LineSpacingRule);
    out.dyLineSpacing = f.LineSpacing;
    out.wNumberingStart = static_cast<WORD>(f.NumberingStart);
    out.wNumberingStyle = static_cast<WORD>(static_cast<int>(f.NumberingStyle) << 8);
    out.wNumberingTab = static_cast<WORD>(f.NumberingTab);
    if (size < sizeof(PARAFORMAT2)) {
      out.dwMask &= PFM_ALL;
      std::memcpy(&pf, &out, std::min<std::size_t>(size, sizeof(PARAFORMAT2)));
    } else {
      pf = out;
    }
  }

  bool SetParaFormat(const PARAFORMAT2& pf) {
    const DWORD m = pf.dwMask;
    const bool wide = pf.cbSize >= sizeof(PARAFORMAT2);
    if ((m & PFM_ALIGNMENT) && (pf.wAlignment < PFA_LEFT || pf.wAlignment > PFA_JUSTIFY)) return false;
    if ((m & PFM_TABSTOPS) && (pf.cTabCount < 0 || pf.cTabCount > MAX_TAB_STOPS)) return false;
    int first = 0, last = 0;
    RichParagraphSpan(doc, SelMin(), SelMax(), first, last);
    UndoStep step;
    step.paraFormats = true;
    step.first = first;
    auto& paras = doc.Paragraphs();
    for (int i = first; i <= last; ++i) {
      TRichParaFormat& f = paras[static_cast<std::size_t>(i)].Format;
      step.formats.push_back(f);
      if (m & PFM_ALIGNMENT) f.Alignment = static_cast<TRichAlignment>(pf.wAlignment - 1);
      if (m & PFM_OFFSETINDENT) f.StartIndent += pf.dxStartIndent;
      else if (m & PFM_STARTINDENT) f.StartIndent = pf.dxStartIndent;
      if (m & PFM_RIGHTINDENT) f.RightIndent = pf.dxRightIndent;
      if (m & PFM_OFFSET) f.Offset = pf.dxOffset;
      if (m & PFM_TABSTOPS) {
        f.Tabs.assign(pf.rgxTabs, pf.rgxTabs + pf.cTabCount);
        for (int& t : f.Tabs) t &= 0x00FFFFFF;
      }
      if (m & PFM_NUMBERING) f.Numbering = pf.wNumbering <= PFN_UCROMAN ? static_cast<TRichNumbering>(pf.wNumbering) : TRichNumbering::Arabic;
      if (wide) {
        if (m & PFM_SPACEBEFORE) f.SpaceBefore = std::max<LONG>(0, pf.dySpaceBefore);
        if (m & PFM_SPACEAFTER) f.SpaceAfter = std::max<LONG>(0, pf.dySpaceAfter);
        if ((m & PFM_LINESPACING) && pf.bLineSpacingRule <= 5) {
          f.LineSpacingRule = static_cast<TRichLineSpacing>(pf.bLineSpacingRule);
          f.LineSpacing = pf.dyLineSpacing;
        }
        if (m & PFM_NUMBERINGSTART) f.NumberingStart = pf.wNumberingStart;
        if ((m & PFM_NUMBERINGSTYLE) && (pf.wNumberingStyle >> 8) <= 3)
          f.NumberingStyle = static_cast<TRichNumberingStyle>(pf.wNumberingStyle >> 8);
        if (m & PFM_NUMBERINGTAB) f.NumberingTab = pf.wNumberingTab;
      }
    }
    PushUndo(std::move(step));
    redo.clear();
    layout.ParagraphsChanged(first, last - first + 1, last - first + 1);
    UpdateScroll();
    Invalidate();
    PlaceCaret();
    Changed();
    return true;
  }

  // ---- streams ----------------------------------------------------------------------

  LRESULT StreamIn(WPARAM format, EDITSTREAM* es) {
    if (!es || !es->pfnCallback) return 0;
    std::string bytes;
    es->dwError = 0;
    BYTE buffer[4096];
    for (;;) {
      LONG got = 0;
      const DWORD err = es->pfnCallback(es->dwCookie, buffer, sizeof(buffer), &got);
      if (err != 0) {
        es->dwError = err;
        break;
      }
      if (got <= 0) break;
      bytes.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(std::min<LONG>(got, sizeof(buffer))));
    }
    const bool rtf = (format & 0x3) == SF_RTF || (format & 0x3) == SF_RTFNOOBJS;
    TRichDocument part;
    part.DefaultFormat = doc.DefaultFormat;
    if (rtf) {
      if (!IsRtf(bytes)) {
        // Not rich text: nothing is read, as the callers expect to retry as text.
        if (es->dwError == 0) es->dwError = static_cast<DWORD>(-16);
        return 0;
      }
      part.LoadRtf(bytes);
    } else {
      String text;
      if (format & SF_UNICODE) {
        text.resize(bytes.size() / 2);
        std::memcpy(text.data(), bytes.data(), text.size() * 2);
      } else if ((format & SF_USECODEPAGE) && (format >> 16) == 65001) {
        text = Utf8ToString(bytes);
      } else {
        text = AnsiToString(bytes);
      }
      part.DefaultFormat = (format & SFF_SELECTION) ? TypingFormat() : doc.DefaultFormat;
      part.SetText(text);
    }
    const int count = part.CharCount();
    if (format & SFF_SELECTION) {
      if (!rtf) {
        const TRichParaFormat pf = doc.Paragraphs()[static_cast<std::size_t>(doc.Locate(SelMin()).Paragraph)].Format;
        for (TRichParagraph& p : part.Paragraphs()) p.Format = pf;
      }
      Replace(SelMin(), SelMax(), part, true);
    } else {
      part.DefaultFormat = doc.DefaultFormat;
      Load(std::move(part));
      modified = false;
      Changed();
      modified = false;
      SelectionChanged();
    }
    return count;
  }

  LRESULT StreamOut(WPARAM format, EDITSTREAM* es) {
    if (!es || !es->pfnCallback) return 0;
    const bool selection = (format & SFF_SELECTION) != 0;
    TRichDocument selected;
    if (selection) selected = RichCopy(doc, SelMin(), SelMax());
    const TRichDocument& part = selection ? selected : doc;
    std::string bytes;
    const bool rtf = (format & 0x3) == SF_RTF || (format & 0x3) == SF_RTFNOOBJS;
    if (rtf) {
      bytes = part.SaveRtf();
    } else {
      const String text = part.GetText();
      if (format & SF_UNICODE) bytes.assign(reinterpret_cast<const char*>(text.data()), text.size() * 2);
      else if ((format & SF_USECODEPAGE) && (format >> 16) == 65001) bytes = StringToUtf8(text);
      else bytes = StringToAnsi(text);
    }
    es->dwError = 0;
    std::size_t done = 0;
    while (done < bytes.size()) {
      const LONG chunk = static_cast<LONG>(std::min<std::size_t>(bytes.size() - done, 4096));
      LONG wrote = 0;
      const DWORD err = es->pfnCallback(es->dwCookie, reinterpret_cast<BYTE*>(bytes.data() + done), chunk, &wrote);
      if (err != 0) {
        es->dwError = err;
        break;
      }
      if (wrote <= 0) break;
      done += static_cast<std::size_t>(std::min(wrote, chunk));
    }
    return static_cast<LRESULT>(done);
  }

  // ---- printing ---------------------------------------------------------------------

  LRESULT FormatRange(WPARAM render, FORMATRANGE* fr) {
    if (!fr) {
      print.reset();
      printTarget = nullptr;
      return 0;
    }
    HDC target = fr->hdcTarget ? fr->hdcTarget : fr->hdc;
    if (!target) return 0;
    const int dpiX = std::max(1, GetDeviceCaps(target, LOGPIXELSX));
    const int dpiY = std::max(1, GetDeviceCaps(target, LOGPIXELSY));
    const int width = std::max(1, MulDiv(fr->rc.right - fr->rc.left, dpiX, 1440));
    const int height = MulDiv(fr->rc.bottom - fr->rc.top, dpiY, 1440);
    if (!print || printTarget != target || printWidth != width) {
      print = std::make_unique<TRichLayout>();
      print->Reset(&doc, target, width);
      print->SetDetectUrls(autoUrl);
      printTarget = target;
      printWidth = width;
    }
    const int count = Count();
    const int start = std::clamp<int>(fr->chrg.cpMin, 0, count);
    const int end = fr->chrg.cpMax < 0 || fr->chrg.cpMax > count ? count : fr->chrg.cpMax;
    if (start >= end && count > 0) return start;
    const int first = print->LineOf(start);
    const int firstTop = print->LineTop(first);
    int last = first;
    const int lines = print->LineCount();
    while (last < lines && print->LinePosition(last) < end) {
      const int bottom = print->LineTop(last) + print->Line(last).Height - firstTop;
      if (bottom > height && last > first) break;
      if (bottom > height && last == first && height <= 0) break;
      ++last;
    }
    const int next = last >= lines ? count : print->LinePosition(last);
    lastRange = *fr;
    hasLastRange = true;
    if (render && fr->hdc) {
      const int hdcDpiX = std::max(1, GetDeviceCaps(fr->hdc, LOGPIXELSX));
      const int hdcDpiY = std::max(1, GetDeviceCaps(fr->hdc, LOGPIXELSY));
      const int x = MulDiv(fr->rc.left, hdcDpiX, 1440), y = MulDiv(fr->rc.top, hdcDpiY, 1440);
      const int saved = SaveDC(fr->hdc);
      IntersectClipRect(fr->hdc, x, y, MulDiv(fr->rc.right, hdcDpiX, 1440), MulDiv(fr->rc.bottom, hdcDpiY, 1440));
      TRichPaintColors colors;
      colors.Text = 0;
      print->Paint(fr->hdc, x, y, first, last, 0, 0, colors);
      RestoreDC(fr->hdc, saved);
    }
    return std::min(next, end);
  }

  BOOL DisplayBand(const RECT* band) {
    if (!band || !hasLastRange || !lastRange.hdc) return FALSE;
    FORMATRANGE fr = lastRange;
    const int dpiX = std::max(1, GetDeviceCaps(fr.hdc, LOGPIXELSX));
    const int dpiY = std::max(1, GetDeviceCaps(fr.hdc, LOGPIXELSY));
    fr.rc = RECT{MulDiv(band->left, 1440, dpiX), MulDiv(band->top, 1440, dpiY), MulDiv(band->right, 1440, dpiX),
                 MulDiv(band->bottom, 1440, dpiY)};
    FormatRange(1, &fr);
    return TRUE;
  }

  // ---- lines ------------------------------------------------------------------------

  int LineIndex(int line) {
    if (line < 0) line = layout.LineOf(caret);
    if (line >= layout.LineCount()) return -1;
    return layout.LinePosition(line);
  }

  int LineLength(int pos) {
    if (pos < 0) return 0;
    const TRichLine& l = layout.Line(layout.LineOf(pos));
    // The break a line ends with (a soft line break) is no part of its length.
    const int start = layout.LinePosition(layout.LineOf(pos));
    if (l.Length > 0 && TextRange(start + l.Length - 1, start + l.Length) == u"\v") return l.Length - 1;
    return l.Length;
  }

  // The text of a line with its end: CR for a paragraph's last line.
  String LineText(int line) {
    const int start = layout.LinePosition(line);
    const TRichLine& l = layout.Line(line);
    String text = TextRange(start, start + l.Length);
    if (!text.empty() && text.back() == u'\v') text.back() = u'\r';
    const bool lastOfPara = line + 1 >= layout.LineCount() || layout.Line(line + 1).Paragraph != l.Paragraph;
    if (lastOfPara && l.Paragraph + 1 < static_cast<int>(doc.Paragraphs().size())) text += u'\r';
    return text;
  }

  void SetFont(HFONT font) {
    LOGFONTW lf{};
    if (!font || !GetObjectW(font, sizeof(lf), &lf)) return;
    const int dpi = std::max(1, GetDeviceCaps(measure, LOGPIXELSY));
    TRichCharFormat& f = doc.DefaultFormat;
    std::size_t n = 0;
    while (n < LF_FACESIZE && lf.lfFaceName[n]) ++n;
    if (n > 0) f.Face.assign(lf.lfFaceName, n);
    if (lf.lfHeight != 0) f.Height = MulDiv(std::abs(static_cast<int>(lf.lfHeight)), 1440, dpi);
    f.Bold = lf.lfWeight >= FW_BOLD;
    f.Italic = lf.lfItalic != 0;
    f.Underline = lf.lfUnderline != 0;
    f.StrikeOut = lf.lfStrikeOut != 0;
    f.Charset = lf.lfCharSet;
    // The window's font goes to all of its text, as a change of nothing else.
    const TRichCharFormat d = f;
    for (TRichParagraph& p : doc.Paragraphs())
      for (TRichRun& r : p.Runs) {
        r.Format.Face = d.Face;
        r.Format.Height = d.Height;
        r.Format.Bold = d.Bold;
        r.Format.Italic = d.Italic;
        r.Format.Charset = d.Charset;
      }
    insertFormatSet = false;
    Relayout();
    UpdateScroll();
    Invalidate();
    PlaceCaret();
  }
};

// The state is found in the window's extra bytes, every message; a class
// made from this one without them finds it by the property.
RichEdit* StateOf(HWND wnd) {
  if (auto* e = reinterpret_cast<RichEdit*>(GetWindowLongPtr(wnd, 0))) return e;
  return static_cast<RichEdit*>(GetProp(wnd, kStateProp));
}

LRESULT Message(RichEdit& e, UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND wnd = e.wnd;
  // The message an EN_PROTECTED notification names.
  e.curMsg = msg;
  e.curWParam = wParam;
  e.curLParam = lParam;
  switch (msg) {
    case WM_PAINT: {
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
    case WM_ERASEBKGND: return 1;
    case WM_SIZE:
    case WM_STYLECHANGED: {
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
      if (e.MultiLine() && e.Has(ES_WANTRETURN)) code |= DLGC_WANTALLKEYS;
      return code;
    }
    case WM_SETFOCUS:
      e.focused = true;
      e.PlaceCaret();
      e.Invalidate();
      return 0;
    case WM_KILLFOCUS:
      e.focused = false;
      DestroyCaret();
      e.Invalidate();
      return 0;
    case WM_GETTEXTLENGTH: return e.doc.GetTextLen();
    case WM_GETTEXT: {
      if (!lParam || wParam == 0) return 0;
      const String text = e.doc.GetText();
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
      d.DefaultFormat = e.doc.DefaultFormat;
      const String s = text ? String(text) : String();
      if (IsRtf(StringToAnsi(s.substr(0, 5)))) d.LoadRtf(RtfTextToBytes(s));
      else d.SetText(s);
      e.Load(std::move(d));
      e.modified = false;
      e.Changed();
      e.modified = false;
      e.SelectionChanged();
      return 1;
    }
    case WM_KEYDOWN:
      if (e.Key(wParam)) return 0;
      break;
    case WM_CHAR: e.Char_(wParam); return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (e.LinkNotify(msg, wParam, lParam)) return 0;
      if (GetFocus() != wnd) SetFocus(wnd);
      const int pos = e.PositionAtClient(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      if (msg == WM_LBUTTONDBLCLK) {
        e.SetSel(e.WordStart(std::min(pos + 1, e.Count())), e.WordEnd(e.WordStart(std::min(pos + 1, e.Count())), true));
        return 0;
      }
      e.SetSel((wParam & MK_SHIFT) ? e.anchor : pos, pos);
      e.dragging = true;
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
      }
      e.LinkNotify(msg, wParam, lParam);
      return 0;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
      if (e.LinkNotify(msg, wParam, lParam)) return 0;
      break;
    case WM_CAPTURECHANGED: e.dragging = false; return 0;
    case WM_SETCURSOR: {
      if (reinterpret_cast<HWND>(wParam) != wnd || LOWORD(lParam) != HTCLIENT) break;
      POINT pt;
      GetCursorPos(&pt);
      ScreenToClient(wnd, &pt);
      CHARRANGE link;
      if (e.LinkAt(pt, link)) {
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
      e.undoLimit = static_cast<int>(std::min<WPARAM>(wParam, 100000));
      while (static_cast<int>(e.undo.size()) > e.undoLimit) e.undo.erase(e.undo.begin());
      return e.undoLimit;
    case EM_GETSEL: {
      if (wParam) *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(e.SelMin());
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(e.SelMax());
      return MAKELONG(std::min(e.SelMin(), 0xFFFF), std::min(e.SelMax(), 0xFFFF));
    }
    case EM_SETSEL: {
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
      auto* out = reinterpret_cast<Char*>(lParam);
      std::copy(text.begin(), text.end(), out);
      out[text.size()] = 0;
      return static_cast<LRESULT>(text.size());
    }
    case EM_SELECTIONTYPE: return e.SelectionType();
    case EM_GETTEXTRANGE: {
      auto* tr = reinterpret_cast<TEXTRANGEW*>(lParam);
      if (!tr || !tr->lpstrText) return 0;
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
        return (e.SelMin() - a) + (b - e.SelMax());
      }
      return e.LineLength(static_cast<int>(pos));
    }
    case EM_GETLINE: {
      auto* buffer = reinterpret_cast<Char*>(lParam);
      const auto line = static_cast<int>(wParam);
      if (!buffer || line < 0 || line >= e.layout.LineCount()) return 0;
      const WORD room = *reinterpret_cast<const WORD*>(buffer);
      const String text = e.LineText(line);
      const std::size_t n = std::min<std::size_t>(text.size(), room);
      std::copy_n(text.begin(), n, buffer);
      return static_cast<LRESULT>(n);
    }
    case EM_LINEFROMCHAR:
    case EM_EXLINEFROMCHAR: {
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
      if (!cf || cf->cbSize < offsetof(CHARFORMAT2W, wWeight)) return 0;
      e.GetCharFormat(wParam, *cf);
      return cf->dwMask;
    }
    case EM_SETCHARFORMAT: {
      const auto* cf = reinterpret_cast<const CHARFORMAT2W*>(lParam);
      if (!cf || cf->cbSize < offsetof(CHARFORMAT2W, wWeight)) return 0;
      CHARFORMAT2W copy;
      std::memcpy(&copy, cf, std::min<std::size_t>(cf->cbSize, sizeof(copy)));
      if (copy.cbSize > sizeof(copy)) copy.cbSize = sizeof(copy);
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
      ft->chrgText = CHARRANGE{-1, -1};
      return e.Find(wParam, ft->chrg, ft->lpstrText, &ft->chrgText);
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
      if (wParam > 1 && wParam != 3) return kInvalidArg;
      e.autoUrl = wParam != 0;
      e.layout.SetDetectUrls(e.autoUrl);
      if (e.print) e.print->SetDetectUrls(e.autoUrl);
      e.Invalidate();
      return 0;
    case EM_GETAUTOURLDETECT: return e.autoUrl ? 1 : 0;
    case EM_SETTARGETDEVICE:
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
      e.limit = value <= 0 ? (msg == EM_LIMITTEXT ? 0x7FFFFFFE : kDefaultLimit) : static_cast<int>(std::min<LPARAM>(value, 0x7FFFFFFE));
      return 0;
    }
    case EM_GETLIMITTEXT: return e.limit;
    case EM_CANPASTE: return e.CanPaste(static_cast<UINT>(wParam)) ? 1 : 0;
    case EM_PASTESPECIAL: e.Paste(static_cast<UINT>(wParam)); return 0;
    case EM_SETBKGNDCOLOR: {
      const COLORREF old = e.back == CLR_INVALID ? GetSysColor(COLOR_WINDOW) : e.back;
      e.back = wParam ? CLR_INVALID : static_cast<COLORREF>(lParam);
      e.Invalidate();
      return old;
    }
    case EM_SETTYPOGRAPHYOPTIONS:
      e.typography = (e.typography & ~static_cast<DWORD>(lParam)) | (static_cast<DWORD>(wParam) & static_cast<DWORD>(lParam));
      return 1;
    case EM_GETTYPOGRAPHYOPTIONS: return e.typography;
    case EM_GETOLEINTERFACE:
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

LRESULT RichEditProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    auto* e = new RichEdit;
    e->wnd = wnd;
    const auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
    e->notify = cs ? cs->hwndParent : nullptr;
    e->id = static_cast<UINT_PTR>(GetWindowLong(wnd, GWL_ID));
    e->measure = CreateCompatibleDC(nullptr);
    SetProp(wnd, kStateProp, e);
    SetWindowLongPtr(wnd, 0, reinterpret_cast<LONG_PTR>(e));
    e->Relayout();
    if (cs && cs->lpszName && *cs->lpszName) {
      e->doc.SetText(cs->lpszName);
      e->Relayout();
    }
    return DefWindowProc(wnd, msg, wParam, lParam);
  }
  RichEdit* e = StateOf(wnd);
  if (!e) return DefWindowProc(wnd, msg, wParam, lParam);
  if (msg == WM_NCDESTROY) {
    RemoveProp(wnd, kStateProp);
    SetWindowLongPtr(wnd, 0, 0);
    e->layout.Reset(nullptr, nullptr, 1);
    e->print.reset();
    DeleteDC(e->measure);
    delete e;
    return DefWindowProc(wnd, msg, wParam, lParam);
  }
  return Message(*e, msg, wParam, lParam);
}

}  // namespace

bool RegisterRichEditClass() {
  for (const Char* name : {RICHEDIT_CLASS, RICHEDIT_CLASS20W, RICHEDIT_CLASS20A, RICHEDIT_CLASS10}) {
    WNDCLASS existing;
    if (GetClassInfo(nullptr, name, &existing)) continue;
    WNDCLASS wc;
    wc.style = CS_DBLCLKS | CS_GLOBALCLASS;
    wc.lpfnWndProc = &RichEditProc;
    wc.cbWndExtra = sizeof(RichEdit*);
    wc.hCursor = LoadCursor(nullptr, IDC_IBEAM);
    wc.lpszClassName = name;
    if (!RegisterClass(&wc)) return false;
  }
  return true;
}
