// TCustomEdit and TCustomMemo: a text field drawn by us, with caret,
// selection by mouse and keys, the clipboard, one level of undo, the edit
// messages, and for the memo wrapped lines, a scroll bar and Lines.
#include <algorithm>

#include "platform/classes/TypInfo.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/StdCtrlsScrollBar.h"

using namespace orv::detail;

namespace {

// Room between the frame and the text.
constexpr int kTextMargin = 1;
// The sunken frame's width.
constexpr int kBorderWidth = 2;
// Characters an edit holds when no limit is set.
constexpr int kDefaultLimit = 0x7FFFFFFE;
// Written for a typed Return in a memo and after each line of Lines. When reading, a single \r or
// \n counts as a break as well.
constexpr const Char* kLineBreak = u"\r\n";

// A context with the control's font, for measuring without a window.
class TMeasureDC {
 public:
  explicit TMeasureDC(TFont* Font) : FDC(CreateCompatibleDC(nullptr)) { FOld = SelectObject(FDC, Font->GetHandle()); }
  ~TMeasureDC() {
    // The font belongs to the TFont. It has to leave the context before the context is deleted.
    SelectObject(FDC, FOld);
    DeleteDC(FDC);
  }
  HDC Handle() const { return FDC; }

 private:
  HDC FDC;
  HGDIOBJ FOld;
};

int TextWidth(HDC dc, const Char* text, int count) {
  // Callers pass empty lines and the column before the first character, so a count of 0 has to
  // give a width of 0.
  if (count <= 0) return 0;
  SIZE size;
  GetTextExtentPoint32(dc, text, count, &size);
  return size.cx;
}

// Anything but blanks, tabs and line breaks counts as part of a word, so "a,b" is a single word
// for Ctrl+arrow and double click.
bool IsWordChar(Char c) { return c != u' ' && c != u'\t' && c != u'\r' && c != u'\n'; }

}  // namespace

// ---- TCustomEdit ---------------------------------------------------------------------------

ORV_COMPONENT_IMPL_PUBLISHED(TCustomEdit, TCustomControl) {
  // Declared as the constructor starts it, so that form data keeps the other value.
  p.Int("Cursor", &TCustomEdit::GetCursor, &TCustomEdit::SetCursor, crIBeam, TypeInfoCursor());
  // An edit keeps its text as Text only.
  p.Str("Caption", &TCustomEdit::GetText, &TCustomEdit::SetText).Stored(false);
  p.Str("Text", &TCustomEdit::GetText, &TCustomEdit::SetText);
  // An edit has a colour of its own to begin with.
  p.Bool("ParentColor", &TCustomEdit::GetParentColor, &TCustomEdit::SetParentColor, false);
  p.Int("MaxLength", &TCustomEdit::GetMaxLength, &TCustomEdit::SetMaxLength, 0);
  p.Bool("ReadOnly", &TCustomEdit::GetReadOnly, &TCustomEdit::SetReadOnly, false);
  p.Ord("PasswordChar", &TCustomEdit::GetPasswordChar, &TCustomEdit::SetPasswordChar, 0);
  p.Enum("CharCase", &TCustomEdit::GetCharCase, &TCustomEdit::SetCharCase, ecNormal);
  p.Bool("AutoSelect", &TCustomEdit::GetAutoSelect, &TCustomEdit::SetAutoSelect, true);
  p.Bool("HideSelection", &TCustomEdit::GetHideSelection, &TCustomEdit::SetHideSelection, true);
  p.Enum("BorderStyle", &TCustomEdit::GetBorderStyle, &TCustomEdit::SetBorderStyle, bsSingle);
  p.Bool("TabStop", &TCustomEdit::GetTabStop, &TCustomEdit::SetTabStop, true);
  p.Event("OnChange", &TCustomEdit::OnChange);
  p.Event("OnEnter", &TCustomEdit::OnEnter);
  p.Event("OnExit", &TCustomEdit::OnExit);
  p.Event("OnKeyDown", &TCustomEdit::OnKeyDown);
  p.Event("OnKeyPress", &TCustomEdit::OnKeyPress);
  p.Event("OnKeyUp", &TCustomEdit::OnKeyUp);
}
ORV_COMPONENT_IMPL(TEdit, TCustomEdit)

TCustomEdit::TCustomEdit(TComponent* AOwner) : TCustomControl(AOwner) {
  FControlStyle = TControlStyle{csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks, csFramed};
  FWidth = 121;
  FHeight = 21;
  FTabStop = true;
  FParentColor = false;
  FColor = clWindow;
  FBrush->SetColor(FColor);
  FCursor = crIBeam;
  // FLines is never empty: Relayout, too, adds at least one line. LineOfChar answers 0 when
  // nothing else fits, and its callers use that index without a test.
  FLines.push_back(TVisualLine{});
}

TCustomEdit::~TCustomEdit() {
  // The flag shows whether this edit made the caret; an edit without the focus must not destroy
  // one belonging to another window.
  if (FCaretCreated) DestroyCaret();
}

void TCustomEdit::CreateParams(TCreateParams& Params) {
  TCustomControl::CreateParams(Params);
  Params.WindowClass.hCursor = LoadCursor(nullptr, IDC_IBEAM);
}

// ---- properties

void TCustomEdit::SetMaxLength(int Value) { FMaxLength = std::max(0, Value); }

void TCustomEdit::SetReadOnly(bool Value) { FReadOnly = Value; }

void TCustomEdit::SetPasswordChar(Char Value) {
  if (FPasswordChar == Value) return;
  FPasswordChar = Value;
  Relayout();
  Invalidate();
}

String TCustomEdit::ApplyCharCase(const String& S) const {
  switch (FCharCase) {
    case ecUpperCase: return AnsiUpperCase(S);
    case ecLowerCase: return AnsiLowerCase(S);
    default: return S;
  }
}

void TCustomEdit::SetCharCase(TEditCharCase Value) {
  if (FCharCase == Value) return;
  FCharCase = Value;
  const String converted = ApplyCharCase(FText);
  // SetText puts the caret back to the start and raises OnChange, so it is called only if the case
  // really changes something.
  if (converted != FText) SetText(converted);
}

void TCustomEdit::SetHideSelection(bool Value) {
  FHideSelection = Value;
  Invalidate();
}

void TCustomEdit::SetBorderStyle(TBorderStyle Value) {
  if (FBorderStyle == Value) return;
  FBorderStyle = Value;
  // The border narrows the text area, which moves the places where wrapped lines break.
  Relayout();
  Invalidate();
}

// ---- selection

int TCustomEdit::GetSelStart() { return std::min(FSelStart, FSelEnd); }
// FSelStart is the end that stays put and FSelEnd the one with the caret, so either may be the
// larger. With the fixed end at 7 and the caret at 3, the selection starts at 3 and has length 4.
// Code that needs an ordered range uses GetSelStart and GetSelLength.
int TCustomEdit::GetSelLength() { return std::abs(FSelEnd - FSelStart); }

// Also removes the selection, so a range is set by SelStart first and SelLength second.
void TCustomEdit::SetSelStart(int Value) {
  const int pos = std::clamp(Value, 0, static_cast<int>(FText.size()));
  FSelStart = FSelEnd = pos;
  ScrollCaretIntoView();
  Invalidate();
}

void TCustomEdit::SetSelLength(int Value) {
  const int start = GetSelStart();
  // The lower end becomes the fixed one and the caret goes to the other. A negative length selects
  // to the left: start 5 and length -2 give the range 3 to 5.
  FSelStart = start;
  FSelEnd = std::clamp(start + Value, 0, static_cast<int>(FText.size()));
  ScrollCaretIntoView();
  Invalidate();
}

String TCustomEdit::GetSelText() {
  return FText.substr(static_cast<std::size_t>(GetSelStart()), static_cast<std::size_t>(GetSelLength()));
}

// The 0 means that the change cannot be undone. The text is passed as a C string and so ends at
// its first null character.
void TCustomEdit::SetSelText(const String& Value) { Perform(EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(Value.c_str())); }

void TCustomEdit::SelectAll() {
  FSelStart = 0;
  FSelEnd = static_cast<int>(FText.size());
  ScrollCaretIntoView();
  Invalidate();
}

// These five go through their messages, so the tests for a selection, read-only and password text
// stand once, in Dispatch.
void TCustomEdit::ClearSelection() { Perform(WM_CLEAR); }
void TCustomEdit::CopyToClipboard() { Perform(WM_COPY); }
void TCustomEdit::CutToClipboard() { Perform(WM_CUT); }
void TCustomEdit::PasteFromClipboard() { Perform(WM_PASTE); }
void TCustomEdit::Undo() { Perform(WM_UNDO); }

// ---- changing the text

void TCustomEdit::SaveUndo() {
  // There is one slot, and a new change overwrites it. It has to be filled before the text and the
  // selection are touched.
  FUndoText = FText;
  FUndoSelStart = FSelStart;
  FUndoSelEnd = FSelEnd;
  FCanUndo = true;
}

// Replaces the selection by Text; an empty Text deletes it. Typing, deleting, cutting and pasting
// all end here. FReadOnly is not tested: the callers for keys, cut, clear and paste do that, while
// EM_REPLACESEL changes a read-only text too. User decides whether a text that is too long beeps.
void TCustomEdit::InsertText(String Text, bool User) {
  // Converted first, so that the limit below counts the characters that will really be stored.
  Text = ApplyCharCase(Text);
  if (!IsMultiLine()) {
    // A single line keeps the text up to the first line break.
    const auto br = Text.find_first_of(u"\r\n");
    // "ab\r\ncd" pasted into a single line gives "ab".
    if (br != String::npos) Text.resize(br);
  }
  const int start = GetSelStart();
  const int length = GetSelLength();
  const int limit = FMaxLength > 0 ? FMaxLength : kDefaultLimit;
  // The selection is about to go, so its characters count as free. With a limit of 10, a text of 8
  // and 3 of them selected, room is 10 - 5 = 5, and of 7 new characters the first 5 are kept.
  const int room = limit - (static_cast<int>(FText.size()) - length);
  if (room < static_cast<int>(Text.size())) {
    if (User) MessageBeep(0);
    // A text set from code may already exceed the limit; room is then negative and nothing is
    // inserted.
    std::size_t keep = static_cast<std::size_t>(std::max(0, room));
    // A character of two units is taken whole or not at all.
    if (keep > 0 && Text[keep - 1] >= 0xD800 && Text[keep - 1] < 0xDC00) --keep;
    Text.resize(keep);
  }
  // Nothing to insert and nothing to delete: the undo slot keeps the last real change and OnChange
  // stays silent.
  if (Text.empty() && length == 0) return;
  SaveUndo();
  FText.replace(static_cast<std::size_t>(start), static_cast<std::size_t>(length), Text);
  FSelStart = FSelEnd = start + static_cast<int>(Text.size());
  // Passes the text straight to the window's default procedure. Sent as an ordinary WM_SETTEXT it
  // would reach Dispatch, whose DoSetText resets the caret, the scroll position and undo.
  if (FHandle) DefWindowProc(FHandle, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(FText.c_str()));
  FModified = true;
  // The lines come first, because ScrollCaretIntoView looks up the caret's line in FLines.
  Relayout();
  ScrollCaretIntoView();
  Invalidate();
  // Last, so that a handler finds text, selection and lines in agreement.
  Change();
}

void TCustomEdit::PasteText(const String& Text) {
  if (!FReadOnly) InsertText(Text, true);
}

// A text set from outside starts afresh: caret at 0, no scrolling, not modified, nothing to undo.
// OnChange is not raised here but in CMTextChanged.
void TCustomEdit::DoSetText(const String& Value) {
  FText = ApplyCharCase(Value);
  FSelStart = FSelEnd = 0;
  FScrollX = 0;
  FTopLine = 0;
  FModified = false;
  FCanUndo = false;
  Relayout();
  UpdateCaret();
}

void TCustomEdit::Change() {
  if (OnChange) OnChange(this);
}

void TCustomEdit::CMTextChanged(TMessage& M) {
  TCustomControl::CMTextChanged(M);
  Change();
}

void TCustomEdit::CMFontChanged(TMessage& M) {
  TCustomControl::CMFontChanged(M);
  // The caret is as high as a line, so a new font needs a new caret. Without the focus there is
  // nothing to replace.
  if (FCaretCreated && Focused()) {
    DestroyCaret();
    CreateCaret(FHandle, nullptr, 1, LineHeight());
    ShowCaret(FHandle);
  }
  Relayout();
}

// ---- layout

TRect TCustomEdit::TextRect() {
  TRect r = GetClientRect();
  // A rectangle given by EM_SETRECTNP replaces the border and its inset, but the left and right
  // margins still come off it.
  if (FHasFormatRect) {
    r = FFormatRect;
  } else {
    // With a border the inset is 2 + 1 = 3, so a client area of 121 by 21 leaves a text area of
    // 115 by 15.
    const int inset = (DrawsBorder() ? kBorderWidth : 0) + kTextMargin;
    r.left += inset;
    r.top += inset;
    r.right -= inset;
    r.bottom -= inset;
  }
  r.left += FLeftMargin;
  r.right -= FRightMargin;
  // In a control that is too small the area becomes empty rather than turned inside out, so its
  // width and height are never negative.
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

int TCustomEdit::LineHeight() {
  TMeasureDC dc(GetFont());
  TEXTMETRICW tm;
  GetTextMetrics(dc.Handle(), &tm);
  // Callers divide by this height, so it is at least 1.
  return std::max<int>(1, tm.tmHeight);
}

String TCustomEdit::DisplayText() const {
  // The masked text has exactly as many characters as FText, so positions measured in one are
  // valid in the other.
  if (FPasswordChar && !IsMultiLine()) return String(FText.size(), FPasswordChar);
  return FText;
}

// Rebuilds FLines from the shown text. It has to run after each change of text, font, width or
// wrapping, and before anything that turns positions into points. The lines are stored in
// ascending order of start, which LineOfChar relies on. Their lengths leave out the line break.
void TCustomEdit::Relayout() {
  FLines.clear();
  const String text = DisplayText();
  const int n = static_cast<int>(text.size());
  if (!IsMultiLine()) {
    FLines.push_back(TVisualLine{0, n});
    return;
  }
  const int width = TextRect().Width();
  TMeasureDC dc(GetFont());
  int start = 0;
  while (true) {
    int end = start;
    while (end < n && text[end] != u'\r' && text[end] != u'\n') ++end;
    // Break [start, end) into pieces that fit when wrapping.
    int pieceStart = start;
    // A single remaining character is never split, and an area without width does not wrap at all.
    while (WrapsWords() && width > 0 && end - pieceStart > 1) {
      int fit = 0;
      SIZE size;
      // fit receives the number of characters from pieceStart on that have room in width.
      GetTextExtentExPoint(dc.Handle(), text.c_str() + pieceStart, end - pieceStart, width, &fit, nullptr, &size);
      if (fit >= end - pieceStart) break;
      // A character wider than the area still gets a line of its own; with 0 the loop would never
      // move on.
      fit = std::max(1, fit);
      int cut = pieceStart + fit;
      // Prefer the last space inside the piece; the spaces stay on the line they end.
      int space = cut;
      while (space > pieceStart && text[space - 1] != u' ') --space;
      // With room for 11 characters, "hello big world" is first cut after the w. The last blank
      // before that is at index 9, so the piece becomes "hello big " with 10 characters and the
      // next line starts with "world". A word without blanks is cut where the room ends.
      if (space > pieceStart) cut = space;
      FLines.push_back(TVisualLine{pieceStart, cut - pieceStart});
      pieceStart = cut;
    }
    FLines.push_back(TVisualLine{pieceStart, end - pieceStart});
    if (end >= n) break;
    // \r\n is passed over as one break, a lone \r or \n as one character.
    start = end + ((text[end] == u'\r' && end + 1 < n && text[end + 1] == u'\n') ? 2 : 1);
    // A break at the very end opens an empty line for the caret: "a\r\n" gives the lines {0, 1}
    // and {3, 0}. The Split of TMemoStrings does not count that line.
    if (start >= n) {
      FLines.push_back(TVisualLine{n, 0});
      break;
    }
  }
}

int TCustomEdit::LineOfChar(int Pos) const {
  for (int i = static_cast<int>(FLines.size()) - 1; i >= 0; --i)
    if (FLines[static_cast<std::size_t>(i)].start <= Pos) return i;
  return 0;
}

TPoint TCustomEdit::PosOfChar(int Pos) {
  const TRect tr = TextRect();
  const int line = LineOfChar(Pos);
  const TVisualLine& l = FLines[static_cast<std::size_t>(line)];
  const String text = DisplayText();
  TMeasureDC dc(GetFont());
  // A position inside the line break lies beyond the line's length and is shown at its end.
  const int column = std::min(Pos - l.start, l.length);
  const int x = TextWidth(dc.Handle(), text.c_str() + l.start, column);
  // The point is in client coordinates and may lie outside the text area when the line is scrolled
  // away.
  return TPoint{tr.left + x - FScrollX, tr.top + (line - FTopLine) * LineHeight()};
}

int TCustomEdit::CharFromPoint(int X, int Y) {
  const TRect tr = TextRect();
  const int lh = LineHeight();
  int line = FTopLine + (Y < tr.top ? -1 : (Y - tr.top) / lh);
  line = std::clamp(line, 0, static_cast<int>(FLines.size()) - 1);
  const TVisualLine& l = FLines[static_cast<std::size_t>(line)];
  const String text = DisplayText();
  TMeasureDC dc(GetFont());
  const int x = X - tr.left + FScrollX;
  int best = 0;
  // The caret goes before the character whose middle lies right of the point.
  for (int i = 1; i <= l.length; ++i) {
    const int left = TextWidth(dc.Handle(), text.c_str() + l.start, i - 1);
    const int right = TextWidth(dc.Handle(), text.c_str() + l.start, i);
    // For a character from 10 to 18 the middle is 14: a point at 13 puts the caret before it, one
    // at 14 after it. A point beyond the line gives the line's end.
    if (x < (left + right) / 2) break;
    best = i;
  }
  return l.start + best;
}

void TCustomEdit::ScrollCaretIntoView() {
  const TRect tr = TextRect();
  const int lh = LineHeight();
  if (IsMultiLine()) {
    // Counts whole lines only, but at least one, so that a very low control can still scroll.
    const int visible = std::max(1, tr.Height() / lh);
    const int line = LineOfChar(FSelEnd);
    if (line < FTopLine) FTopLine = line;
    else if (line >= FTopLine + visible) FTopLine = line - visible + 1;
    // After a deletion the old first line may no longer exist.
    FTopLine = std::clamp(FTopLine, 0, std::max(0, static_cast<int>(FLines.size()) - 1));
  }
  // Wrapped lines fit the width, so sideways scrolling is left to text that does not wrap.
  if (!WrapsWords()) {
    const int line = LineOfChar(FSelEnd);
    const TVisualLine& l = FLines[static_cast<std::size_t>(line)];
    const String text = DisplayText();
    TMeasureDC dc(GetFont());
    const int x = TextWidth(dc.Handle(), text.c_str() + l.start, FSelEnd - l.start);
    // One pixel is kept free for the caret behind the last character.
    const int width = std::max(1, tr.Width() - 1);
    // Jump by a quarter of the width so that typing does not scroll at every key.
    if (x < FScrollX) FScrollX = std::max(0, x - width / 4);
    else if (x > FScrollX + width) FScrollX = x - width + width / 4;
  } else {
    FScrollX = 0;
  }
  UpdateCaret();
  Invalidate();
}

void TCustomEdit::UpdateCaret() {
  // Windows has one caret for the whole message queue, so it may be moved only while this edit has
  // made it.
  if (!FCaretCreated || !FHandle) return;
  const TPoint p = PosOfChar(FSelEnd);
  SetCaretPos(p.x, p.y);
}

void TCustomEdit::OfferSelection() {
  // Offers the marked text for pasting with the middle button. A password is never offered, just
  // as WM_COPY and WM_CUT refuse it.
  if (GetSelLength() > 0 && !FPasswordChar) SetPrimarySelectionText(GetSelText());
}

// Moves the end with the caret. With Extend the other end stays and the selection grows or
// shrinks; without it both ends meet. Pos may lie outside the text, as after Right at the end, and
// is held within it.
void TCustomEdit::MoveCaret(int Pos, bool Extend) {
  Pos = std::clamp(Pos, 0, static_cast<int>(FText.size()));
  FSelEnd = Pos;
  if (!Extend) FSelStart = Pos;
  ScrollCaretIntoView();
}

// ---- painting

void TCustomEdit::Paint() {
  TCanvas* canvas = GetCanvas();
  HDC dc = canvas->GetHandle();
  TRect client = GetClientRect();
  // background
  canvas->GetBrush()->SetStyle(bsSolid);
  canvas->GetBrush()->SetColor(FEnabled ? FColor : clBtnFace);
  canvas->FillRect(client);
  // frame
  if (DrawsBorder()) DrawEdge(dc, &client, EDGE_SUNKEN, BF_RECT);
  // text with the selection, clipped to the text area
  const TRect tr = TextRect();
  // Clipping, font and colours are set on the context itself and must not carry over to later
  // drawing; RestoreDC at the end takes them back.
  const int saved = SaveDC(dc);
  IntersectClipRect(dc, tr.left, tr.top, tr.right, tr.bottom);
  canvas->SetFont(GetFont());
  // Selected into this handle directly, because TextWidth and TextOut below use dc and have to
  // measure and draw with the same font.
  SelectObject(dc, GetFont()->GetHandle());
  const String text = DisplayText();
  const int lh = LineHeight();
  const int selFrom = GetSelStart();
  const int selTo = selFrom + GetSelLength();
  // With HideSelection the selection still exists without the focus but is drawn as plain text.
  const bool showSel = selTo > selFrom && (!FHideSelection || Focused());
  SetBkMode(dc, TRANSPARENT);
  for (int i = FTopLine; i < static_cast<int>(FLines.size()); ++i) {
    const int y = tr.top + (i - FTopLine) * lh;
    // The last line may be partly visible: it is drawn and clipped.
    if (y >= tr.bottom) break;
    const TVisualLine& l = FLines[static_cast<std::size_t>(i)];
    int x = tr.left - FScrollX;
    // Three runs: before, inside and after the selection.
    const int bounds[4] = {l.start, std::clamp(selFrom, l.start, l.start + l.length),
                           std::clamp(selTo, l.start, l.start + l.length), l.start + l.length};
    // Limiting the selection to the line leaves some runs empty. For a line from 10 to 30 and a
    // selection from 15 to 40 the bounds are 10, 15, 30, 30: five plain characters, fifteen
    // selected, none after. A line outside the selection has a single run.
    for (int run = 0; run < 3; ++run) {
      const int from = bounds[run];
      const int count = bounds[run + 1] - from;
      if (count <= 0) continue;
      const int w = TextWidth(dc, text.c_str() + from, count);
      const bool selected = run == 1 && showSel;
      if (selected) {
        RECT sr{x, y, x + w, y + lh};
        FillRect(dc, &sr, GetSysColorBrush(COLOR_HIGHLIGHT));
        SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
      } else {
        SetTextColor(dc, static_cast<COLORREF>(ColorToRGB(ControlTextColor(this))));
      }
      TextOut(dc, x, y, text.c_str() + from, count);
      x += w;
    }
  }
  RestoreDC(dc, saved);
}

// ---- focus and caret

void TCustomEdit::WMSetFocus(TMessage& M) {
  TCustomControl::WMSetFocus(M);
  // Without a window there is nothing a caret could belong to.
  if (!FHandle) return;
  // The caret exists just while the edit has the focus; WMKillFocus destroys it again.
  CreateCaret(FHandle, nullptr, 1, LineHeight());
  FCaretCreated = true;
  UpdateCaret();
  ShowCaret(FHandle);
  Invalidate();
}

void TCustomEdit::WMKillFocus(TMessage& M) {
  TCustomControl::WMKillFocus(M);
  if (FCaretCreated) {
    DestroyCaret();
    FCaretCreated = false;
  }
  // Ends a selection by dragging; otherwise later mouse moves would go on changing it.
  FSelecting = false;
  Invalidate();
}

void TCustomEdit::DoEnter() {
  // Tabbing into a one-line field selects its text; a click places the caret instead.
  if (FAutoSelect && !IsMultiLine() && GetKeyState(VK_LBUTTON) >= 0) SelectAll();
  // Comes after the selection, so that an OnEnter handler can still set a different one.
  TCustomControl::DoEnter();
}

void TCustomEdit::WMSize(TMessage& M) {
  TCustomControl::WMSize(M);
  // A new width breaks wrapped lines elsewhere, so the lines are rebuilt before the caret's line
  // is looked up.
  Relayout();
  ScrollCaretIntoView();
}

// ---- keyboard

void TCustomEdit::KeyDown(WORD& Key, TShiftState Shift) {
  TCustomControl::KeyDown(Key, Shift);
  // The inherited call gives handlers the key first, and 0 means that it is used up. With
  // FTypeAfterKeyPress the edit waits and acts in DefaultHandler instead.
  if (Key != 0 && !FTypeAfterKeyPress) EditKeyDown(Key, Shift);
}

void TCustomEdit::EditKeyDown(WORD& Key, TShiftState Shift) {
  const bool shift = Shift.Contains(ssShift);
  const bool ctrl = Shift.Contains(ssCtrl);
  const int n = static_cast<int>(FText.size());
  const int line = LineOfChar(FSelEnd);
  const TVisualLine& l = FLines[static_cast<std::size_t>(line)];
  // Skips blanks to the left, then the word: from the end of "one two" to 4, from there to 0.
  // wordRight takes the word first and then the blanks, so from 0 it stops at 4.
  auto wordLeft = [&](int p) {
    while (p > 0 && !IsWordChar(FText[static_cast<std::size_t>(p - 1)])) --p;
    while (p > 0 && IsWordChar(FText[static_cast<std::size_t>(p - 1)])) --p;
    return p;
  };
  auto wordRight = [&](int p) {
    while (p < n && IsWordChar(FText[static_cast<std::size_t>(p)])) ++p;
    while (p < n && !IsWordChar(FText[static_cast<std::size_t>(p)])) ++p;
    return p;
  };
  // Up and Down follow the caret's pixel position and not its column, so with letters of different
  // widths the caret stays roughly below where it was.
  auto lineMove = [&](int delta) {
    const int target = std::clamp(line + delta, 0, static_cast<int>(FLines.size()) - 1);
    const TPoint p = PosOfChar(FSelEnd);
    const TRect tr = TextRect();
    return CharFromPoint(p.x, tr.top + (target - FTopLine) * LineHeight());
  };
  // Stays -1 when no caret move results, as for Up in a single line or Left at position 0. Key
  // then keeps its value and others may use it.
  int pos = -1;
  switch (Key) {
    case VK_LEFT:
      // Without Shift an existing selection is just dropped, with the caret going to its left end,
      // or for Right to its right end.
      if (!shift && GetSelLength() > 0) pos = GetSelStart();
      else pos = ctrl ? wordLeft(FSelEnd) : FSelEnd - 1;
      // The caret must not rest between \r and \n. In "a\r\nb", Left from 3 reaches the \n at 2
      // and goes on to 1; Right goes from 1 over 2 to 3.
      if (pos > 0 && FText[static_cast<std::size_t>(pos)] == u'\n' && FText[static_cast<std::size_t>(pos - 1)] == u'\r')
        --pos;
      break;
    case VK_RIGHT:
      if (!shift && GetSelLength() > 0) pos = GetSelStart() + GetSelLength();
      else pos = ctrl ? wordRight(FSelEnd) : FSelEnd + 1;
      if (pos < n && pos > 0 && FText[static_cast<std::size_t>(pos)] == u'\n' &&
          FText[static_cast<std::size_t>(pos - 1)] == u'\r')
        ++pos;
      break;
    // In a memo Home and End stay on the visible line, which may be part of a wrapped one; with
    // Ctrl they go to the ends of the text.
    case VK_HOME: pos = ctrl || !IsMultiLine() ? 0 : l.start; break;
    case VK_END: pos = ctrl || !IsMultiLine() ? n : l.start + l.length; break;
    case VK_UP:
      if (IsMultiLine()) pos = lineMove(-1);
      break;
    case VK_DOWN:
      if (IsMultiLine()) pos = lineMove(1);
      break;
    case VK_PRIOR:
    case VK_NEXT:
      if (IsMultiLine()) {
        const int page = std::max(1, TextRect().Height() / LineHeight());
        pos = lineMove(Key == VK_PRIOR ? -page : page);
      }
      break;
    case VK_DELETE:
      if (shift) Perform(WM_CUT);
      else if (!FReadOnly) {
        // Without a selection the character after the caret is selected first, \r\n counting as
        // one, so InsertText deletes it in the usual way with undo and limits. At the end of the
        // text nothing is selected and InsertText returns.
        if (GetSelLength() == 0 && FSelEnd < n) {
          FSelStart = FSelEnd;
          FSelEnd = FSelEnd + ((FText[static_cast<std::size_t>(FSelEnd)] == u'\r' && FSelEnd + 1 < n &&
                                FText[static_cast<std::size_t>(FSelEnd + 1)] == u'\n')
                                   ? 2
                                   : 1);
        }
        InsertText(String(), true);
      }
      Key = 0;
      return;
    case VK_INSERT:
      if (ctrl) Perform(WM_COPY);
      else if (shift) Perform(WM_PASTE);
      Key = 0;
      return;
    default:
      if (IsCtrlShortcut(Shift)) {
        switch (Key) {
          case 'A':
            SelectAll();
            OfferSelection();
            break;
          case 'C': Perform(WM_COPY); break;
          case 'X': Perform(WM_CUT); break;
          case 'V': Perform(WM_PASTE); break;
          case 'Z': Perform(WM_UNDO); break;
          // Other shortcuts keep their Key, so that menus or the form can act on them.
          default: return;
        }
        Key = 0;
      }
      return;
  }
  if (pos >= 0) {
    MoveCaret(pos, shift);
    if (shift) OfferSelection();
    Key = 0;
  }
}

void TCustomEdit::KeyPress(Char& Key) {
  TCustomControl::KeyPress(Key);
  if (Key != 0 && !FTypeAfterKeyPress) EditKeyPress(Key);
}

void TCustomEdit::DefaultHandler(TMessage& Message) {
  // With FTypeAfterKeyPress the edit acts here, when the message has passed the other handlers. A
  // key it uses ends here; one it leaves goes on to the inherited handler with the value as it now
  // stands.
  if (FTypeAfterKeyPress && Message.Msg == WM_CHAR) {
    Char key = static_cast<Char>(Message.WParam);
    if (key != 0) EditKeyPress(key);
    if (key == 0) return;
    Message.WParam = key;
  } else if (FTypeAfterKeyPress && Message.Msg == WM_KEYDOWN) {
    WORD key = static_cast<WORD>(Message.WParam);
    if (key != 0) EditKeyDown(key, KeyDataToShiftState(Message.LParam));
    if (key == 0) return;
    Message.WParam = key;
  }
  TCustomControl::DefaultHandler(Message);
}

void TCustomEdit::ReplaceEditText(const String& Text, int Caret) {
  // Undo is saved for a different text only; otherwise a mere caret move would overwrite the last
  // change. OnChange is raised in both cases. Case and MaxLength are not applied here, so the
  // caller's text is taken as it is.
  if (Text != FText) {
    SaveUndo();
    FText = Text;
  }
  FSelStart = FSelEnd = std::clamp(Caret, 0, static_cast<int>(FText.size()));
  if (FHandle) DefWindowProc(FHandle, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(FText.c_str()));
  FModified = true;
  Relayout();
  ScrollCaretIntoView();
  Invalidate();
  Change();
}

void TCustomEdit::EditKeyPress(Char& Key) {
  if (Key == u'\b') {
    if (!FReadOnly) {
      if (GetSelLength() == 0 && FSelEnd > 0) {
        // Backspace selects the character before the caret and lets InsertText delete it. After
        // "a\r\n" it first reaches the \n at 2, then takes in the \r at 1, so the whole break goes
        // at once.
        FSelStart = FSelEnd - 1;
        if (FSelStart > 0 && FText[static_cast<std::size_t>(FSelStart)] == u'\n' &&
            FText[static_cast<std::size_t>(FSelStart - 1)] == u'\r')
          --FSelStart;
      }
      InsertText(String(), true);
    }
    Key = 0;
    return;
  }
  String insert;
  if (Key == u'\r') {
    // Returns with Key unchanged, so Return can still serve someone else when the edit has no use
    // for it.
    if (!IsMultiLine() || !WantsReturns()) return;
    insert = kLineBreak;
  } else if (Key == u'\t') {
    // Shift+Tab and Ctrl+Tab went on to another control, even where Tab is text.
    if (!WantsTabs() || !(Perform(WM_GETDLGCODE, VK_TAB, 0) & DLGC_WANTTAB)) return;
    insert = u"\t";
  } else if (Key < u' ' || Key == 0x7F) {
    return;  // control characters (Ctrl+letter) are commands, not text
  } else {
    insert = String(1, Key);
  }
  if (FReadOnly) {
    // A refused character still counts as used, since Key is set to 0 below.
    MessageBeep(0);
  } else {
    InsertText(insert, true);
  }
  Key = 0;
}

// ---- mouse

void TCustomEdit::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (Button == mbLeft) {
    // The focus comes first, because entering may change the selection; the position clicked is
    // applied afterwards and wins.
    if (CanFocus() && !Focused()) SetFocus();
    const int pos = CharFromPoint(X, Y);
    if (Shift.Contains(ssDouble)) {
      // A double click selects the word under the mouse.
      int from = pos;
      int to = pos;
      const int n = static_cast<int>(FText.size());
      while (from > 0 && IsWordChar(FText[static_cast<std::size_t>(from - 1)])) --from;
      while (to < n && IsWordChar(FText[static_cast<std::size_t>(to)])) ++to;
      FSelStart = from;
      // FSelStart is already at the word's start, so extending to its end selects the word and
      // leaves the caret behind it.
      MoveCaret(to, true);
      OfferSelection();
    } else {
      MoveCaret(pos, Shift.Contains(ssShift));
      // From here on MouseMove extends the selection, until the button is released or the focus
      // goes.
      FSelecting = true;
    }
  } else if (Button == mbMiddle) {
    // The middle button pastes the primary selection where it is clicked.
    if (CanFocus() && !Focused()) SetFocus();
    // Fetched before the caret moves, so that dropping this edit's own selection cannot affect
    // what is pasted.
    const String selected = GetPrimarySelectionText();
    MoveCaret(CharFromPoint(X, Y), false);
    if (!selected.empty()) PasteText(selected);
    Invalidate();
  }
  TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TCustomEdit::MouseMove(TShiftState Shift, int X, int Y) {
  if (FSelecting) MoveCaret(CharFromPoint(X, Y), true);
  TCustomControl::MouseMove(Shift, X, Y);
}

void TCustomEdit::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (Button == mbLeft && FSelecting) {
    FSelecting = false;
    // Offered once, when the selection is complete, not at each step of the drag.
    OfferSelection();
  }
  TCustomControl::MouseUp(Button, Shift, X, Y);
}

// ---- messages

void TCustomEdit::Dispatch(TMessage& M) {
  const int n = static_cast<int>(FText.size());
  switch (M.Msg) {
    case WM_SETTEXT:
      DefaultHandler(M);
      // Applies CharCase and resets caret, scrolling and undo for the text that the default
      // handler has left in FText.
      DoSetText(FText);
      // The window still holds the text as sent. If CharCase changed it, say from "abc" to "ABC",
      // the window is given the new one.
      if (FHandle && FText != GetWindowText(FHandle))
        DefWindowProc(FHandle, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(FText.c_str()));
      Invalidate();
      M.Result = 1;
      return;
    case WM_GETDLGCODE:
      M.Result = DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_HASSETSEL;
      if (IsMultiLine()) M.Result |= DLGC_WANTALLKEYS;
      return;
    case EM_GETSEL: {
      const int a = GetSelStart();
      const int b = a + GetSelLength();
      // Both pointers may be null. They receive the full positions, while the result has 16 bits
      // for each and stops at 65535.
      if (M.WParam) *reinterpret_cast<DWORD*>(M.WParam) = static_cast<DWORD>(a);
      if (M.LParam) *reinterpret_cast<DWORD*>(M.LParam) = static_cast<DWORD>(b);
      M.Result = static_cast<LRESULT>(MAKELONG(static_cast<WORD>(std::min(a, 0xFFFF)), static_cast<WORD>(std::min(b, 0xFFFF))));
      return;
    }
    case EM_SETSEL: {
      const int start = static_cast<int>(static_cast<std::intptr_t>(M.WParam));
      const int end = static_cast<int>(M.LParam);
      if (start < 0) {
        FSelStart = FSelEnd;  // -1 removes the selection and keeps the caret
      } else {
        FSelStart = std::clamp(start, 0, n);
        // An end of -1 means the end of the text, so 0 and -1 select all. A start beyond the end
        // is allowed and leaves the caret at the lower position.
        FSelEnd = end < 0 ? n : std::clamp(end, 0, n);
      }
      ScrollCaretIntoView();
      return;
    }
    case EM_REPLACESEL: {
      const auto* text = reinterpret_cast<const Char*>(M.LParam);
      InsertText(text ? String(text) : String(), false);
      // InsertText has saved an undo step by now; it is taken back unless the sender asked for one
      // through WParam.
      if (!M.WParam) FCanUndo = false;
      return;
    }
    case EM_LIMITTEXT: SetMaxLength(static_cast<int>(M.WParam)); return;
    case EM_GETLIMITTEXT: M.Result = FMaxLength > 0 ? FMaxLength : kDefaultLimit; return;
    case EM_SETREADONLY:
      SetReadOnly(M.WParam != 0);
      M.Result = 1;
      return;
    case EM_GETMODIFY: M.Result = FModified ? 1 : 0; return;
    case EM_SETMODIFY: FModified = M.WParam != 0; return;
    case EM_SETPASSWORDCHAR: SetPasswordChar(static_cast<Char>(M.WParam)); return;
    case EM_GETPASSWORDCHAR: M.Result = FPasswordChar; return;
    case EM_CANUNDO: M.Result = FCanUndo ? 1 : 0; return;
    case EM_EMPTYUNDOBUFFER: FCanUndo = false; return;
    case EM_UNDO:
    case WM_UNDO: {
      if (!FCanUndo) {
        M.Result = 0;
        return;
      }
      // One level: undoing twice brings the change back.
      std::swap(FText, FUndoText);
      // The selection is swapped together with the text it belongs to, so its positions stay valid
      // for that text.
      std::swap(FSelStart, FUndoSelStart);
      std::swap(FSelEnd, FUndoSelEnd);
      if (FHandle) DefWindowProc(FHandle, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(FText.c_str()));
      FModified = true;
      Relayout();
      ScrollCaretIntoView();
      Change();
      M.Result = 1;
      return;
    }
    case EM_GETLINECOUNT: M.Result = static_cast<LRESULT>(FLines.size()); return;
    case EM_LINEINDEX: {
      const int line = static_cast<int>(static_cast<std::intptr_t>(M.WParam));
      // -1 asks for the line with the caret. Lines here are the visible ones, so wrapped pieces
      // count singly.
      const int target = line < 0 ? LineOfChar(FSelEnd) : line;
      M.Result = target < static_cast<int>(FLines.size()) ? FLines[static_cast<std::size_t>(target)].start : -1;
      return;
    }
    case EM_LINEFROMCHAR: {
      const int pos = static_cast<int>(static_cast<std::intptr_t>(M.WParam));
      M.Result = LineOfChar(pos < 0 ? FSelEnd : pos);
      return;
    }
    case EM_LINELENGTH: {
      const int pos = static_cast<int>(static_cast<std::intptr_t>(M.WParam));
      M.Result = FLines[static_cast<std::size_t>(LineOfChar(pos < 0 ? FSelEnd : pos))].length;
      return;
    }
    case EM_GETLINE: {
      const int line = static_cast<int>(M.WParam);
      auto* buffer = reinterpret_cast<Char*>(M.LParam);
      if (!buffer || line < 0 || line >= static_cast<int>(FLines.size())) {
        M.Result = 0;
        return;
      }
      // The first word of the buffer holds its size in characters; no terminator is written.
      const int size = *reinterpret_cast<WORD*>(buffer);
      const TVisualLine& l = FLines[static_cast<std::size_t>(line)];
      const int count = std::min(size, l.length);
      std::copy_n(FText.c_str() + l.start, count, buffer);
      M.Result = count;
      return;
    }
    case EM_GETRECT:
      if (M.LParam) *reinterpret_cast<RECT*>(M.LParam) = TextRect();
      return;
    case EM_SETRECTNP:
      // No rectangle goes back to the one the border and the control's size give.
      FHasFormatRect = M.LParam != 0;
      if (FHasFormatRect) FFormatRect = *reinterpret_cast<const RECT*>(M.LParam);
      Relayout();
      ScrollCaretIntoView();
      return;
    case EM_SETMARGINS: {
      // The halves are signed 16-bit numbers; a negative margin becomes 0 below.
      int left = static_cast<short>(LOWORD(static_cast<std::uintptr_t>(M.LParam)));
      int right = static_cast<short>(HIWORD(static_cast<std::uintptr_t>(M.LParam)));
      // EC_USEFONTINFO has the bits of both sides set, so it is compared as a whole before the
      // single bits are tested. An average character width of 7 gives margins of 3.
      if (M.WParam == EC_USEFONTINFO) {
        TMeasureDC dc(GetFont());
        TEXTMETRICW tm;
        GetTextMetrics(dc.Handle(), &tm);
        left = right = std::max<int>(1, tm.tmAveCharWidth / 2);
        FLeftMargin = left;
        FRightMargin = right;
      } else {
        // A side whose bit is missing keeps its margin.
        if (M.WParam & EC_LEFTMARGIN) FLeftMargin = std::max(0, left);
        if (M.WParam & EC_RIGHTMARGIN) FRightMargin = std::max(0, right);
      }
      Relayout();
      ScrollCaretIntoView();
      return;
    }
    case EM_GETMARGINS:
      M.Result = static_cast<LRESULT>(MAKELONG(static_cast<WORD>(FLeftMargin), static_cast<WORD>(FRightMargin)));
      return;
    case EM_GETFIRSTVISIBLELINE: M.Result = FTopLine; return;
    case EM_SCROLLCARET: ScrollCaretIntoView(); M.Result = 1; return;
    case WM_COPY:
      if (GetSelLength() > 0 && !FPasswordChar) SetClipboardText(GetSelText());
      return;
    case WM_CUT:
      if (GetSelLength() > 0 && !FPasswordChar && !FReadOnly) {
        SetClipboardText(GetSelText());
        InsertText(String(), false);
      }
      return;
    case WM_PASTE:
      if (!FReadOnly) InsertText(GetClipboardText(), true);
      return;
    case WM_CLEAR:
      if (!FReadOnly && GetSelLength() > 0) InsertText(String(), false);
      return;
    default: TCustomControl::Dispatch(M); return;
  }
}

// ---- TCustomMemo -----------------------------------------------------------------------------

namespace {

// Lines of a memo: a view of its text split at line breaks.
class TMemoStrings : public TStrings {
 public:
  // Stores no lines: each call splits the memo's text anew, and each change writes the whole text
  // back with SetText, which resets caret and undo. Reading all lines in a loop therefore splits
  // the text once per line; several changes are cheaper made on the text as a whole.
  explicit TMemoStrings(TCustomMemo* Memo) : FMemo(Memo) {}

  String Get(Integer index) const override {
    const auto lines = Split();
    if (index < 0 || index >= static_cast<Integer>(lines.size())) Error(index);
    return lines[static_cast<std::size_t>(index)];
  }
  Integer GetCount() const override { return static_cast<Integer>(Split().size()); }
  void Put(Integer index, const String& s) override {
    auto lines = Split();
    if (index < 0 || index >= static_cast<Integer>(lines.size())) Error(index);
    lines[static_cast<std::size_t>(index)] = s;
    Join(lines);
  }
  void Insert(Integer index, const String& s) override {
    auto lines = Split();
    // Here an index equal to the number of lines is valid and appends; Get, Put and Delete refuse
    // it.
    if (index < 0 || index > static_cast<Integer>(lines.size())) Error(index);
    lines.insert(lines.begin() + index, s);
    Join(lines);
  }
  void Delete(Integer index) override {
    auto lines = Split();
    if (index < 0 || index >= static_cast<Integer>(lines.size())) Error(index);
    lines.erase(lines.begin() + index);
    Join(lines);
  }
  void Clear() override { FMemo->SetText(String()); }
  // Gives the text as it stands, with its own line breaks, and not one put together by Join.
  String GetText() const override { return FMemo->GetText(); }
  void SetText(const String& text) override { FMemo->SetText(text); }

 private:
  // Does not return, so the callers may use the index straight after their test.
  [[noreturn]] static void Error(Integer index) {
    throw EStringListError(u"Listenindex überschreitet das Maximum (" + IntToStr(index) + u")");
  }
  // The lines of the text; a break at the very end opens no further line.
  std::vector<String> Split() const {
    std::vector<String> lines;
    const String text = FMemo->GetText();
    std::size_t start = 0;
    // "a\r\n\r\nb\r\n" gives "a", "" and "b", and an empty text gives no lines at all.
    while (start < text.size()) {
      std::size_t end = text.find_first_of(u"\r\n", start);
      if (end == String::npos) {
        lines.push_back(text.substr(start));
        break;
      }
      lines.push_back(text.substr(start, end - start));
      start = end + ((text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n') ? 2 : 1);
    }
    return lines;
  }
  void Join(const std::vector<String>& lines) {
    String text;
    // Each line gets a break, the last one too: "a" and "b" become "a\r\nb\r\n", which Split turns
    // back into the same two. A line that itself contains a break comes back as two.
    for (const String& l : lines) text += l + kLineBreak;
    FMemo->SetText(text);
  }
  TCustomMemo* FMemo;
};

}  // namespace

ORV_COMPONENT_IMPL_PUBLISHED(TCustomMemo, TCustomEdit) {
  // A memo keeps its text as Lines.
  p.Str("Text", &TCustomMemo::GetText, &TCustomMemo::SetText).Stored(false);
  p.Object("Lines", &TCustomMemo::GetLines, &TCustomMemo::SetLines);
  p.Bool("WordWrap", &TCustomMemo::GetWordWrap, &TCustomMemo::SetWordWrap, true);
  p.Enum("ScrollBars", &TCustomMemo::GetScrollBars, &TCustomMemo::SetScrollBars, ssNone);
  p.Bool("WantReturns", &TCustomMemo::GetWantReturns, &TCustomMemo::SetWantReturns, true);
  p.Bool("WantTabs", &TCustomMemo::GetWantTabs, &TCustomMemo::SetWantTabs, false);
  p.Enum("Alignment", &TCustomMemo::GetAlignment, &TCustomMemo::SetAlignment, taLeftJustify);
}
// A memo starts without selecting all on entry.
ORV_COMPONENT_IMPL_PUBLISHED(TMemo, TCustomMemo) {
  p.Bool("AutoSelect", &TMemo::GetAutoSelect, &TMemo::SetAutoSelect, false);
}

TCustomMemo::TCustomMemo(TComponent* AOwner) : TCustomEdit(AOwner) {
  FWidth = 185;
  FHeight = 89;
  SetAutoSelect(false);
  FLinesList = std::make_unique<TMemoStrings>(this);
  Relayout();
}

TCustomMemo::~TCustomMemo() = default;

// Copies the contents, so the caller keeps its own list.
void TCustomMemo::SetLines(TStrings* Value) { FLinesList->Assign(Value); }

void TCustomMemo::SetWordWrap(bool Value) {
  if (FWordWrap == Value) return;
  FWordWrap = Value;
  // Wrapping decides how many lines there are, so FTopLine may no longer fit until the caret is
  // scrolled into view.
  Relayout();
  ScrollCaretIntoView();
}

void TCustomMemo::SetScrollBars(TScrollStyle Value) {
  if (FScrollBars == Value) return;
  FScrollBars = Value;
  Relayout();
  Invalidate();
}

void TCustomMemo::SetAlignment(TAlignment Value) {
  FAlignment = Value;
  Invalidate();
}

TPoint TCustomMemo::GetCaretPos() {
  const int line = LineOfChar(FSelEnd);
  // x is the number of characters before the caret on its line, y the number of that visible line,
  // both from 0.
  return TPoint{FSelEnd - FLines[static_cast<std::size_t>(line)].start, line};
}

TRect TCustomMemo::TextRect() {
  TRect r = TCustomEdit::TextRect();
  // The text ends a margin before the scroll bar. Wrapping, clipping and mouse positions all use
  // this rectangle, so they follow when the bar comes or goes.
  if (HasVertBar()) r.right = std::max(r.left, static_cast<LONG>(VertBarRect().left - kTextMargin));
  return r;
}

TRect TCustomMemo::VertBarRect() {
  TRect r = GetClientRect();
  const int inset = DrawsBorder() ? kBorderWidth : 0;
  r.top += inset;
  r.bottom -= inset;
  r.right -= inset;
  r.left = std::max(r.left, r.right - ScrollBarSize());
  return r;
}

void TCustomMemo::ScrollTo(int TopLine) {
  const int visible = std::max(1, TextRect().Height() / LineHeight());
  // The last page stays full: with 20 lines and 5 visible the first line is at most 15, and with
  // fewer lines than fit it is 0. Callers may pass any number. The caret keeps its place in the
  // text and may scroll out of view.
  FTopLine = std::clamp(TopLine, 0, std::max(0, static_cast<int>(FLines.size()) - visible));
  UpdateCaret();
  Invalidate();
}

void TCustomMemo::Paint() {
  TCustomEdit::Paint();
  if (!HasVertBar()) return;
  TScrollBarState bar;
  bar.Bounds = VertBarRect();
  // Positions count lines from 0, so the maximum is the last line's index. MouseDown and MouseMove
  // fill in the same values; they have to match these for a click to meet what is drawn.
  bar.Max = static_cast<int>(FLines.size()) - 1;
  bar.Page = std::max(1, TextRect().Height() / LineHeight());
  bar.Pos = FTopLine;
  bar.Enabled = FEnabled;
  DrawScrollBar(GetCanvas()->GetHandle(), bar);
}

void TCustomMemo::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (Button == mbLeft && HasVertBar()) {
    TScrollBarState bar;
    bar.Bounds = VertBarRect();
    bar.Max = static_cast<int>(FLines.size()) - 1;
    bar.Page = std::max(1, TextRect().Height() / LineHeight());
    bar.Pos = FTopLine;
    const int part = ScrollBarHitTest(bar, TPoint{X, Y});
    // A click in the bar's column that meets no part is taken too, so that it does not move the
    // caret in the text. It is sent as SB_ENDSCROLL, which scrolls nothing.
    if (part >= 0 || (X >= bar.Bounds.left && X < bar.Bounds.right)) {
      Perform(WM_VSCROLL, static_cast<WPARAM>(part < 0 ? SB_ENDSCROLL : part), 0);
      if (part == SB_THUMBTRACK) {
        FDraggingThumb = true;
        // Remembers where the thumb was gripped. With its top at 40 and a click at 46 this is 6,
        // and a mouse at 60 later asks for a top of 54, so the thumb does not jump.
        FThumbGrab = Y - ScrollBarThumb(bar).top;
      }
      // The inherited MouseDown is left out, so a click on the bar neither sets the focus nor
      // starts a selection.
      return;
    }
  }
  TCustomEdit::MouseDown(Button, Shift, X, Y);
}

void TCustomMemo::MouseMove(TShiftState Shift, int X, int Y) {
  if (FDraggingThumb) {
    TScrollBarState bar;
    bar.Bounds = VertBarRect();
    bar.Max = static_cast<int>(FLines.size()) - 1;
    bar.Page = std::max(1, TextRect().Height() / LineHeight());
    bar.Pos = FTopLine;
    // The thumb's wanted position is turned back into a first line, which ScrollTo holds within
    // range.
    ScrollTo(ScrollBarPosFromThumb(bar, Y - FThumbGrab));
    return;
  }
  TCustomEdit::MouseMove(Shift, X, Y);
}

void TCustomMemo::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  // Released with any button, so a drag cannot outlast the click that began it.
  FDraggingThumb = false;
  TCustomEdit::MouseUp(Button, Shift, X, Y);
}

void TCustomMemo::Dispatch(TMessage& M) {
  switch (M.Msg) {
    case WM_GETDLGCODE:
      TCustomEdit::Dispatch(M);
      if (FWantTabs) M.Result |= DLGC_WANTTAB;
      else M.Result &= ~DLGC_WANTTAB;
      // Without WantReturns the memo no longer claims all keys, which leaves Return to the dialog.
      if (!FWantReturns) M.Result &= ~DLGC_WANTALLKEYS;
      M.Result = TabDlgCode(M.WParam, M.Result);
      return;
    case WM_VSCROLL: {
      const int page = std::max(1, TextRect().Height() / LineHeight());
      switch (LOWORD(M.WParam)) {
        case SB_LINEUP: ScrollTo(FTopLine - 1); break;
        case SB_LINEDOWN: ScrollTo(FTopLine + 1); break;
        case SB_PAGEUP: ScrollTo(FTopLine - page); break;
        case SB_PAGEDOWN: ScrollTo(FTopLine + page); break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK:
          // MouseDown sends SB_THUMBTRACK with no position when the thumb is gripped. Taking that
          // 0 as a position would jump to the top, so it is ignored unless LParam is set.
          if (HIWORD(M.WParam) || M.LParam) ScrollTo(HIWORD(M.WParam));
          break;
        case SB_TOP: ScrollTo(0); break;
        // Asks for more than is possible; ScrollTo brings it back to the last full page.
        case SB_BOTTOM: ScrollTo(static_cast<int>(FLines.size())); break;
        default: break;
      }
      return;
    }
    case WM_MOUSEWHEEL: {
      const int delta = GET_WHEEL_DELTA_WPARAM(M.WParam);
      // One notch is 120, so turning up by one gives 120 / 120 * 3 = 3 lines up, and -240 gives 6
      // down. The division drops fractions, so a delta below a full notch does not scroll.
      ScrollTo(FTopLine - delta / WHEEL_DELTA * 3);
      M.Result = 1;
      return;
    }
    default: TCustomEdit::Dispatch(M); return;
  }
}
