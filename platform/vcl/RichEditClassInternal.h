// The state of a rich edit window and the members that act on it, shared by
// the class's source files: the window, its geometry, painting, caret,
// keys and mouse and the message dispatch in RichEditClass.cpp; changes,
// undo and redo, the clipboard, find and Replace All in
// RichEditClassEdit.cpp; formats, streams, printing and lines in
// RichEditClassFormats.cpp. Internal to platform/vcl.
//
// Every change of the text goes through Replace (a range of positions by a
// piece of document), which keeps the undo steps, lays out again only the
// paragraphs it touched and tells the parent; Replace All, which rebuilds
// whole paragraphs, swaps them in and out (SwapParagraphs) with one undo step
// the same way, or, where only the texts of runs change (every match within
// a run of text), swaps the paragraphs' texts and those runs' sizes (SwapRunTexts).
#pragma once
#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/vcl/RichEditClass.h"
#include "platform/vcl/RichEditLayout.h"
#include "platform/vcl/RichText.h"

namespace richedit_class {

inline constexpr int kDefaultLimit = 32767;
inline constexpr int kDefaultUndoLimit = 100;

inline bool IsWordChar(Char c) {
  return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_' ||
         (c >= 0xC0 && c != 0xD7 && c != 0xF7 && c != kRichObjectChar && !(c >= 0x2000 && c <= 0x206F));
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
  // The texts of paragraphs in [first, first + count) from position `pos`,
  // each with the sizes its changed runs had: swapped with the ones there.
  // A text changed in its own storage was copied to `chars`, one after
  // another; one made anew is kept as it was, in `strings`.
  bool texts = false;
  struct ParaText {
    int para = 0;
    bool whole = false;  // in strings[at], else chars[at, at + length)
    std::size_t at = 0;
    std::size_t length = 0;
    std::size_t sizes = 0;  // its runs' entries in runSizes, up to the next one's
  };
  struct RunSize {
    int run = 0;
    int size = 0;
  };
  std::vector<ParaText> paraTexts;
  std::vector<RunSize> runSizes;
  String chars;
  std::vector<String> strings;
  void ClearRunTexts() {
    paraTexts.clear();
    runSizes.clear();
    chars.clear();
    strings.clear();
  }
};

// One window's state, kept from WM_NCCREATE to WM_NCDESTROY.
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
  // (defined in RichEditClass.cpp)
  RECT Client() const;
  RECT EditRect() const;
  int WrapWidth() const;
  void Relayout();

  // ---- painting ---------------------------------------------------------------------
  void Invalidate();
  void Paint(HDC dc);

  // ---- caret and scrolling ----------------------------------------------------------
  void UpdateScroll();
  void ScrollLeftTo(int x);
  void PlaceCaret();
  void ScrollToCaret();
  void ScrollTo(int y);

  // ---- notifications ----------------------------------------------------------------
  LRESULT Notify(UINT code, NMHDR& hdr);
  WORD SelectionType() const;
  void SelectionChanged();
  void Changed();
  void RequestResize();

  // ---- selection --------------------------------------------------------------------
  void SetSel(int a, int c, bool scroll = true);

  // ---- changes ----------------------------------------------------------------------
  // (defined in RichEditClassEdit.cpp)
  void PushUndo(UndoStep step);
  int Apply(int a, int b, const TRichDocument& part);
  TRichDocument Copy(int a, int b);
  String TextRange(int a, int b) const;
  bool TouchesProtected(int a, int b) const;
  bool ProtectedRefused(int a, int b);
  bool Replace(int a, int b, const TRichDocument& part, bool canUndo, bool typing = false);
  TRichDocument TextPart(std::u16string_view text, const TRichCharFormat& f, int at) const;
  TRichCharFormat TypingFormat() const;
  bool RoomFor(int adding) const;
  void ReplaceSelText(std::u16string_view text, bool canUndo, bool user);
  void Load(TRichDocument d);
  bool Undo();
  bool Redo();
  std::vector<TRichParagraph> SwapParagraphs(int first, int count, std::vector<TRichParagraph> with);
  static int PositionsOf(const std::vector<TRichParagraph>& paras);
  int PositionsOf(int first, int count) const;
  void SwapRunTexts(UndoStep& step);
  void Changed(int newAnchor, int newCaret);
  UndoStep Reverse(UndoStep step);

  // ---- clipboard --------------------------------------------------------------------
  static void Put(UINT format, const void* bytes, std::size_t size);
  void Copy();
  static std::string Bytes(HANDLE h);
  bool ClipboardPart(TRichDocument& part, UINT only = 0);
  void Paste(UINT only = 0);
  // The desktop's primary selection: the text selected by the user is
  // offered as it; the middle button pastes it at a position.
  void OfferSelection();
  void PastePrimary(int pos);
  bool CanPaste(UINT format) const;

  // ---- keys and mouse ---------------------------------------------------------------
  int WordStart(int pos) const;
  int WordEnd(int pos, bool skipSpace) const;
  int Step(int pos, int by) const;
  void MoveTo(int pos, bool extend);
  int VerticalMove(int lines);
  bool Key(WPARAM vk);
  void Char_(WPARAM ch);
  bool LinkAt(POINT clientPt, CHARRANGE& range);
  bool LinkNotify(UINT msg, WPARAM wParam, LPARAM lParam);
  int PositionAtClient(POINT pt);

  // ---- find -------------------------------------------------------------------------
  LONG Find(WPARAM flags, CHARRANGE range, const Char* what, CHARRANGE* found);
  LONG ReplaceAll(WPARAM flags, CHARRANGE range, const Char* what, const Char* with);
  // A paragraph Replace All found matches in: its index, position and
  // length, and its matches [begin, end) in the list of them.
  struct Hit {
    int para = 0;
    int at = 0;
    int length = 0;
    std::size_t begin = 0;
    std::size_t end = 0;
  };
  // `where`: the run of each match in its paragraph.
  bool MatchRuns(const Hit& hit, const std::vector<int>& matches, int length, std::vector<int>& where) const;
  void ReplaceRunTexts(const Hit& hit, const std::vector<int>& matches, std::span<const int> where, int length,
                       std::u16string_view replacement, UndoStep& step);
  // The changes ReplaceRunTexts tells the layout of, kept from paragraph to paragraph.
  std::vector<TRichLayout::TTextChange> changes;

  // ---- formats ----------------------------------------------------------------------
  // (defined in RichEditClassFormats.cpp)
  static void ToCharFormat(const TRichCharFormat& f, CHARFORMAT2W& cf);
  static void FromCharFormat(const CHARFORMAT2W& cf, TRichCharFormat& f);
  void GetCharFormat(WPARAM which, CHARFORMAT2W& cf);
  bool SetCharFormat(WPARAM which, const CHARFORMAT2W& cf);
  void ChangeFormat(int a, int b, const std::function<void(TRichCharFormat&)>& change);
  void GetParaFormat(PARAFORMAT2& pf);
  bool SetParaFormat(const PARAFORMAT2& pf);

  // ---- streams ----------------------------------------------------------------------
  LRESULT StreamIn(WPARAM format, EDITSTREAM* es);
  LRESULT StreamOut(WPARAM format, EDITSTREAM* es);

  // ---- printing ---------------------------------------------------------------------
  LRESULT FormatRange(WPARAM render, FORMATRANGE* fr);
  BOOL DisplayBand(const RECT* band);

  // ---- lines ------------------------------------------------------------------------
  int LineIndex(int line);
  int LineLength(int pos);
  String LineText(int line);
  void SetFont(HFONT font);
};

}  // namespace richedit_class
