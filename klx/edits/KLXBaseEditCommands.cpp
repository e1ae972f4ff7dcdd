// The edit engine's commands on top of SetSelText: undo and redo, the
// clipboard, the context menu, search and replace, range and word helpers,
// and the answers to the edit-control messages.
#include <algorithm>
#include <memory>

#include "klx/core/KLXBuffer.h"
#include "klx/core/KLXGraph.h"
#include "klx/edits/KLXBaseEdit.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/win/WinUser.h"

namespace {
// The edit's own user-interface texts.
constexpr const Char* kUndo = u"&Undo";
constexpr const Char* kCut = u"&Cut";
constexpr const Char* kCopy = u"&Copy";
constexpr const Char* kPaste = u"&Paste";
constexpr const Char* kDelete = u"&Delete";
constexpr const Char* kSelectAll = u"Select all";
constexpr const Char* kSearch = u"Search";
constexpr const Char* kAtTop = u"At top ... restart from bottom?";
constexpr const Char* kAtBottom = u"At bottom ... restart from top?";
constexpr const Char* kReplace = u"Replace";

// Only the 26 ASCII letters change, by the fixed distance of 32 ('a' 97 becomes 'A' 65); accented
// and other letters pass through. The length therefore stays the same, which Upper and Lower rely
// on when they write the result back over the same range.
Char AsciiUpper(Char c) { return c >= u'a' && c <= u'z' ? Char(c - 32) : c; }
Char AsciiLower(Char c) { return c >= u'A' && c <= u'Z' ? Char(c + 32) : c; }
String AsciiUpper(String s) {
  for (Char& c : s) c = AsciiUpper(c);
  return s;
}
String AsciiLower(String s) {
  for (Char& c : s) c = AsciiLower(c);
  return s;
}
}  // namespace

// ---------------------------------------------------------------- undo and redo

void TKLXBaseEdit::Undo() {
  if (!FCanUndo || FUndoBuffer->IsEmpty()) return;
  // The popped record is owned here and freed on return, so whatever is needed from it must be
  // read before the method ends.
  std::unique_ptr<TKLXUndoRecord> r(static_cast<TKLXUndoRecord*>(FUndoBuffer->Get()));
  FUndoing = true;
  // The range the step had written is selected by setting the fields directly, then overwritten
  // with what the step had removed. If "ab" was put over "xyz" at 3, the record holds start 3,
  // newlength 2 and oldText "xyz", so two characters from 3 on turn back into "xyz".
  FSelStart = r->start;
  FSelLength = r->newlength;
  SetSelText(r->oldText);
  FUndoing = false;
  FCanUndo = !FUndoBuffer->IsEmpty();
  // The caret goes first and the selection after it, so the recorded selection is what stands at
  // the end, whatever the caret move does to it.
  SetCurrentChar(r->current);
  FSelStart = r->selstart;
  SetSelLength(r->sellength);
  RepaintText(-1);
}

// Mirrors Undo with the other stack and flag. A redo record is read the same way: newlength
// characters from start on give way to oldText, which here is the text the undo took out.
void TKLXBaseEdit::Redo() {
  if (!FCanRedo || FRedoBuffer->IsEmpty()) return;
  std::unique_ptr<TKLXUndoRecord> r(static_cast<TKLXUndoRecord*>(FRedoBuffer->Get()));
  FRedoing = true;
  FSelStart = r->start;
  FSelLength = r->newlength;
  SetSelText(r->oldText);
  FRedoing = false;
  FCanRedo = !FRedoBuffer->IsEmpty();
  SetCurrentChar(r->current);
  FSelStart = r->selstart;
  SetSelLength(r->sellength);
  RepaintText(-1);
}

// The flags have to fall together with the stacks, because the context menu and EM_CANUNDO look at
// FCanUndo alone.
void TKLXBaseEdit::ClearUndo() {
  FUndoBuffer->Clear();
  FRedoBuffer->Clear();
  FCanUndo = false;
  FCanRedo = false;
}

// ---------------------------------------------------------------- clipboard

void TKLXBaseEdit::CopyToClipboard() {
  if (FOptions.Contains(eoAllowCopy)) KLXClipboardSetText(GetSelText());
}

// Goes by eoAllowCut alone and writes the clipboard itself instead of calling CopyToClipboard, so
// cutting works even when eoAllowCopy is off. The copy has to come before SetSelText removes the
// selection.
void TKLXBaseEdit::CutToClipboard() {
  if (!FOptions.Contains(eoAllowCut)) return;
  KLXClipboardSetText(GetSelText());
  SetSelText(String());
}

void TKLXBaseEdit::PasteFromClipboard() {
  if (!FOptions.Contains(eoAllowPaste)) return;
  String s;
  KLXClipboardGetText(s);
  // The flag covers just the insertion, so code reached from SetSelText can tell pasted text from
  // typed text.
  FIsPasting = true;
  SetSelText(s);
  FIsPasting = false;
}

// ---------------------------------------------------------------- range helpers

void TKLXBaseEdit::Replace(int start, int count, const String& s) {
  // The selection is borrowed to mark the range for SetSelText and afterwards set back to the same
  // start and length.
  const int ss = FSelStart, sl = FSelLength;
  FSelStart = start;
  FSelLength = count;
  SetSelText(s);
  FSelStart = ss;
  SetSelLength(sl);
}

// The converted text is as long as the original, so the selection that Replace restores still
// covers the same positions.
void TKLXBaseEdit::Upper(int start, int count) { Replace(start, count, AsciiUpper(Copy(start, count))); }
void TKLXBaseEdit::Lower(int start, int count) { Replace(start, count, AsciiLower(Copy(start, count))); }

// Unlike Replace, this gives up the previous selection, and the clipboard is not involved. The
// text must be fetched before SetSelText empties the range.
String TKLXBaseEdit::Cut(int start, int count) {
  FSelStart = start;
  FSelLength = count;
  const String s = GetSelText();
  SetSelText(String());
  return s;
}

// A start outside 1 to Length or a count of zero or less yields an empty string; the 1-based start
// becomes a 0-based index, so start 3 reads from index 2.
String TKLXBaseEdit::Copy(int start, int count) const {
  if (start < 1 || start > GetLength() || count <= 0) return String();
  return FText.substr(start - 1, count);
}

// Goes through SetText with the whole new text rather than through SetSelText, so AcceptsText can
// refuse it and leave the text as it was.
void TKLXBaseEdit::Add(const String& S) { SetText(FText.str() + S); }

void TKLXBaseEdit::Insert(int at, const String& S) {
  // Dropping the selection length first keeps text that was selected from being replaced by S.
  FSelLength = 0;
  FSelStart = at;
  SetSelText(S);
}

// The optional caret move comes before the selection fields are set, so it cannot disturb them.
// Without FCursor2EndOnSelectAll the caret stays where it is.
void TKLXBaseEdit::SelectAll() {
  if (FCursor2EndOnSelectAll) GotoParaEnd();
  FSelStart = 1;
  FSelLength = GetLength();
  RepaintText(-1);
}

void TKLXBaseEdit::Clear() {
  SelectAll();
  SetSelText(String());
}

// A null buffer counts as an empty string and so deletes the selection.
void TKLXBaseEdit::SetSelTextBuf(const Char* Buffer) { SetSelText(Buffer ? String(Buffer) : String()); }

// Copies at most BufSize characters and adds no terminating zero; the caller has to use the
// returned count as the length. A negative size copies nothing.
int TKLXBaseEdit::GetSelTextBuf(Char* Buffer, int BufSize) {
  const String s = GetSelText();
  const int n = std::min<int>(static_cast<int>(s.size()), std::max(BufSize, 0));
  std::copy_n(s.data(), n, Buffer);
  return n;
}

// ---------------------------------------------------------------- words

void TKLXBaseEdit::GotoParaStart() {
  // Index i - 2 is the character left of the caret. The walk stops just behind a line feed, while
  // GotoParaEnd stops just before a carriage return, so neither leaves the caret inside a CR/LF
  // pair.
  int i = FCurrentChar;
  while (i > 1 && FText[i - 2] != u'\n') --i;
  SetCurrentChar(i);
}

void TKLXBaseEdit::GotoParaEnd() {
  int i = FCurrentChar;
  while (i <= GetLength() && FText[i - 1] != u'\r') ++i;
  SetCurrentChar(i);
}

void TKLXBaseEdit::GotoNextWord() {
  int i = FCurrentChar;
  const int len = GetLength();
  // Steps over one delimiter at the caret, then runs to the end of the word. In "ab cd" the caret
  // goes from 1 to 3, and from 3 to 6, which is Length + 1.
  if (i < len && IsDelimiter(FText[i - 1])) ++i;
  while (i <= len && !IsDelimiter(FText[i - 1])) ++i;
  SetCurrentChar(i);
}

void TKLXBaseEdit::GotoPrevWord() {
  // A caret behind the last character is pulled onto it so the index stays valid. In "ab cd" the
  // caret goes from 6 to 3, in front of the space, and then to 1. With empty text i is 0, the
  // loops are skipped and the final max gives 1.
  int i = std::min(FCurrentChar, GetLength());
  if (i > 1 && IsDelimiter(FText[i - 1])) --i;
  while (i > 1 && !IsDelimiter(FText[i - 1])) --i;
  SetCurrentChar(std::max(i, 1));
}

// Selects the word around the caret, or the one ending there when the caret stands before a
// delimiter: in "ab cd", caret 4 selects "cd" and caret 3 selects "ab". Sets the fields without
// repainting.
void TKLXBaseEdit::SelectCurrentWord() {
  if (FText.empty()) return;
  const int len = GetLength();
  int i = std::min(FCurrentChar, len);
  if (i > 1 && IsDelimiter(FText[i - 1])) --i;
  while (i > 1 && !IsDelimiter(FText[i - 1])) --i;
  // The walk left ends either on a delimiter, so the word begins one further right, or on position
  // 1 as part of the word. The test of the first character separates the two cases when i is 1.
  const int start = i > 1 || IsDelimiter(FText[0]) ? i + 1 : 1;
  int j = FCurrentChar;
  while (j <= len && !IsDelimiter(FText[j - 1])) ++j;
  FSelStart = start;
  // With a delimiter at position 1 and the caret before it, start is 2 and j is 1; the max turns
  // that -1 into an empty selection.
  FSelLength = std::max(0, j - start);
}

// Finds the word by the same walk as SelectCurrentWord but leaves the selection alone; the two
// must be changed together to keep agreeing on what the current word is.
String TKLXBaseEdit::GetCurrentWord() const {
  if (FText.empty()) return String();
  const int len = GetLength();
  int i = std::min(FCurrentChar, len);
  if (i > 1 && IsDelimiter(FText[i - 1])) --i;
  while (i > 1 && !IsDelimiter(FText[i - 1])) --i;
  const int start = i > 1 || IsDelimiter(FText[0]) ? i + 1 : 1;
  int j = FCurrentChar;
  while (j <= len && !IsDelimiter(FText[j - 1])) ++j;
  return j > start ? FText.substr(start - 1, j - start) : String();
}

void TKLXBaseEdit::SelectRightWord() {
  SetSelLength(0);
  const int len = GetLength();
  int i = FCurrentChar;
  if (i > len) return;
  while (i < len && !IsDelimiter(FText[i - 1])) ++i;
  // The loop stops on the delimiter or on the last character, and only the delimiter has to be
  // left out. In "ab cd" from caret 1, i stops at 3 and goes back to 2, giving length 2; a caret
  // on the space gives length 0.
  if (IsDelimiter(FText[i - 1])) --i;
  FSelStart = FCurrentChar;
  SetSelLength(std::max(0, i - FSelStart + 1));
}

void TKLXBaseEdit::SelectLeftWord() {
  SetSelLength(0);
  const int len = GetLength();
  if (len == 0) return;
  // At the end of the text the word left of the caret is meant.
  int i = std::min(FCurrentChar, len);
  while (i > 1 && !IsDelimiter(FText[i - 1])) --i;
  // Takes only the part of the word left of the caret: in "ab cd", caret 6 selects "cd" and caret
  // 5 selects "c". On a delimiter i ends up right of the caret, and the max below makes the length
  // 0.
  if (IsDelimiter(FText[i - 1])) ++i;
  FSelStart = i;
  SetSelLength(std::max(0, FCurrentChar - i));
}

int TKLXBaseEdit::CountWords() const {
  // A word is counted at its first character after a delimiter or the start of the text, so runs
  // of delimiters add nothing.
  int words = 0;
  bool inWord = false;
  for (std::size_t i = 0; i < FText.size(); ++i) {
    const bool d = IsDelimiter(FText[i]);
    if (!d && !inWord) ++words;
    inWord = !d;
  }
  return words;
}

// ---------------------------------------------------------------- search

bool TKLXBaseEdit::Search(const String& s, TKLXSearchStart from, bool caseSensitive, bool wholeWords,
                          TKLXSearchDirection direction) {
  // Zero means no hit, since positions start at 1; it is cleared before the early returns so that
  // a failed search never leaves an old position behind.
  FFoundAtPos = 0;
  const int len = GetLength();
  const int m = static_cast<int>(s.size());
  if (len == 0 || m == 0) return false;
  // Stays set while the wrap question is on screen; both exits below have to lower it again.
  FSearching = true;
  const String key = caseSensitive ? s : AsciiUpper(s);
  // Down from a caret at the very end there is nothing left to look at: the
  // window must not start on the character left of the caret.
  int p = from == stTop      ? 1
          : from == stBottom ? len
          : direction == sdDown ? FCurrentChar
                                : std::min(FCurrentChar, len);
  // Needs st to st + m - 1 inside the text, which holds because the window counts only characters
  // the scan has passed. For whole words, index st - 2 is the character before the hit and index
  // en the one after it; the text's ends count as word boundaries.
  const auto matchesAt = [&](int st) {
    for (int k = 0; k < m; ++k) {
      const Char c = FText[st - 1 + k];
      if ((caseSensitive ? c : AsciiUpper(c)) != key[k]) return false;
    }
    if (!wholeWords) return true;
    const int en = st + m - 1;
    return (st == 1 || IsDelimiter(FText[st - 2])) && (en == len || IsDelimiter(FText[en]));
  };
  int count = 0;  // characters in the sliding window
  bool wrapped = false;
  int start = 0;
  while (true) {
    if (direction == sdDown) {
      if (p > len) {
        // A second pass over the whole text finds nothing new.
        if (wrapped || !FAskForLoop ||
            ::MessageBox(GetHandle(), kAtBottom, kSearch, MB_YESNO | MB_ICONQUESTION) != IDYES)
          break;
        wrapped = true;
        p = 1;
        // Emptying the window keeps a match from being pieced together from the end and the start
        // of the text.
        count = 0;
        continue;
      }
      ++p;
      if (++count == m) {
        // p already points behind the window, which therefore starts at p - m. Looking for "ab" in
        // "abcab" from the top, p is 3 when the window fills, so position 1 is tested.
        if (matchesAt(p - m)) {
          start = p - m;
          break;
        }
        // Keeps m - 1 characters in the window, so the next step completes one that lies a single
        // position further on.
        --count;
      }
    } else {
      if (p < 1) {
        if (wrapped || !FAskForLoop || ::MessageBox(GetHandle(), kAtTop, kSearch, MB_YESNO | MB_ICONQUESTION) != IDYES)
          break;
        wrapped = true;
        p = len;
        count = 0;
        continue;
      }
      --p;
      if (++count == m) {
        // Upwards p has moved to the left of the window, so the window starts at p + 1. In "abcab"
        // from the bottom, p is 3 when "ab" is complete and position 4 is tested.
        if (matchesAt(p + 1)) {
          start = p + 1;
          break;
        }
        --count;
      }
    }
  }
  if (start == 0) {
    FSearching = false;
    return false;
  }
  FSelMode = false;
  SetCurrentChar(start);
  // The caret rests where a search from the cursor goes on: behind the hit downwards, one left of
  // it upwards, but not below 1. Successive hits therefore do not overlap. The selection is
  // written after both caret moves so that the hit is what ends up selected.
  SetCurrentChar(direction == sdDown ? p : std::max(p, 1));
  FFoundAtPos = start;
  FSelStart = start;
  FSelLength = m;
  RepaintText(-1);
  FSearching = false;
  return true;
}

bool TKLXBaseEdit::SearchAndReplace(const String& s, const String& r, TKLXSearchStart from, bool caseSensitive,
                                    bool wholeWords, TKLXSearchDirection direction, bool ask, bool all) {
  bool result = false;
  // One pass over the text: once a hit was found, reaching the end does not
  // restart the search, which would find the replacements themselves.
  const bool askForLoop = FAskForLoop;
  // The destructor puts the caller's FAskForLoop back on every way out, including an exception
  // from the dialog or the edit.
  struct TRestore {
    TKLXBaseEdit* edit;
    bool value;
    ~TRestore() { edit->FAskForLoop = value; }
  } restore{this, askForLoop};
  while (Search(s, from, caseSensitive, wholeWords, direction)) {
    from = stCursor;
    FAskForLoop = false;
    // Kept locally because the upward step below needs the position of the hit after the text has
    // been changed.
    const int hit = FFoundAtPos;
    bool replaced = false;
    if (!ask) {
      SetSelText(r);
      result = replaced = true;
    } else {
      TMsgDlgButtons buttons{mbYes, mbNo, mbCancel};
      // The All button is offered only when the caller has not already asked for every hit.
      if (!all) buttons.Include(mbAll);
      const int answer = MessageDlg(String(kReplace) + u"?", mtConfirmation, buttons);
      if (answer == mrCancel) {
        // Cancel makes the whole call return false, even if earlier hits were replaced.
        result = false;
        break;
      }
      if (answer == mrYes || answer == mrAll) {
        // "All" replaces this hit as well as the ones after it.
        SetSelText(r);
        result = replaced = true;
        if (answer == mrAll) all = true;
      }
    }
    if (!all) break;
    SetSelLength(0);
    if (direction == sdUp) {
      // Upwards the search goes on left of the hit, never over its replacement.
      if (hit <= 1) break;
      // After a refused hit Search has already left the caret one left of it; a replacement may
      // have moved it, so it is set again. A hit at 5 continues from 4.
      if (replaced) SetCurrentChar(hit - 1);
    }
  }
  return result;
}

// ---------------------------------------------------------------- context menu

void TKLXBaseEdit::ContextMenu(TMessage& M) {
  if (!GetEnabled()) return;
  // The halves are cast to signed 16 bits so that a coordinate left of or above the edit stays
  // negative. The point is treated as client coordinates and converted only for the popup.
  const TPoint at{static_cast<SHORT>(LOWORD(M.LParam)), static_cast<SHORT>(HIWORD(M.LParam))};
  bool handled = false;
  if (OnContextPopup) OnContextPopup(this, at, handled);
  if (handled || FOptions.Contains(eoSuppressDefaultMenu)) return;
  if (GetPopupMenu()) {
    // A menu assigned to the control takes precedence; the call names the base class so that it
    // bypasses the Dispatch override of this one.
    TKLXCustomBevelPanel::Dispatch(M);
    return;
  }
  auto menu = std::make_unique<TPopupMenu>(this);
  const auto add = [&](const Char* caption, bool enabled, std::function<void()> action) {
    // The menu owns its items, so they are freed with it. The click handler holds its own copy of
    // the action, because the parameter is gone by the time the user clicks; separators pass no
    // action and get no handler.
    auto* item = new TMenuItem(menu.get());
    item->SetCaption(caption);
    item->SetEnabled(enabled);
    if (action) item->OnClick = [action](TObject*) { action(); };
    menu->GetItems()->Add(item);
  };
  const bool hasSel = FSelLength > 0;
  add(kUndo, FCanUndo, [this] { Undo(); });
  add(u"-", true, nullptr);
  if (FOptions.Contains(eoAllowCut)) add(kCut, hasSel && !FReadOnly, [this] { CutToClipboard(); });
  if (FOptions.Contains(eoAllowCopy)) add(kCopy, hasSel, [this] { CopyToClipboard(); });
  if (FOptions.Contains(eoAllowPaste)) {
    const bool canPaste =
        (IsClipboardFormatAvailable(CF_TEXT) || IsClipboardFormatAvailable(CF_UNICODETEXT)) && !FReadOnly;
    add(kPaste, canPaste, [this] { PasteFromClipboard(); });
  }
  add(kDelete, hasSel, [this] { ClearSelection(); });
  add(u"-", true, nullptr);
  add(kSelectAll, !FText.empty(), [this] { SelectAll(); });
  const TPoint screen = ClientToScreen(at);
  menu->Popup(screen.x, screen.y);
  // Runs pending messages while the menu still exists, so a click that arrives through the queue
  // finds its item; the menu is destroyed when the method returns.
  if (Application) Application->ProcessMessages();
}

// ---------------------------------------------------------------- edit messages

void TKLXBaseEdit::EditMessage(TMessage& M) {
  const int len = GetLength();
  switch (M.Msg) {
    case EM_GETSEL: {
      // Edit messages count from 0 and give the end as the position behind the selection: start 3
      // with length 2 is reported as 2 and 4. The packed result holds only 16 bits of each, the
      // pointers receive the full values.
      const DWORD a = static_cast<DWORD>(FSelStart - 1), b = static_cast<DWORD>(FSelStart + FSelLength - 1);
      if (M.WParam) *reinterpret_cast<DWORD*>(M.WParam) = a;
      if (M.LParam) *reinterpret_cast<DWORD*>(M.LParam) = b;
      M.Result = MAKELONG(static_cast<WORD>(a), static_cast<WORD>(b));
      break;
    }
    case EM_SETSEL: {
      // As a standard edit takes them: -1 as start removes the selection,
      // (0, -1) selects all, -1 or a value past the end means the end, and
      // the ends may come in either order.
      int a = static_cast<int>(M.WParam), b = static_cast<int>(M.LParam);
      if (a == -1) {
        SetSelLength(0);
        break;
      }
      if (a == 0 && b == -1) {
        SelectAll();
        break;
      }
      // In a text of 10 characters, (5, 2) becomes 2 and 5: caret and selection start at 3 with
      // length 3. An end of -1 or 50 becomes 10.
      const auto fit = [len](int v) { return v < 0 || v > len ? len : v; };
      a = fit(a);
      b = fit(b);
      if (a > b) std::swap(a, b);
      FSelMode = false;
      const bool dragging = FDragging;
      // Dragging is switched off around the caret move so that the move is not taken as part of a
      // mouse selection, then restored for a drag still under way.
      FDragging = false;
      SetCurrentChar(a + 1);
      FDragging = dragging;
      FSelStart = a + 1;
      FSelLength = -1;  // forces the repaint of the new length
      SetSelLength(b - a);
      break;
    }
    case EM_GETRECT:
      if (M.LParam) *reinterpret_cast<RECT*>(M.LParam) = FTextRect;
      break;
    case EM_GETMODIFY: M.Result = FModified; break;
    case EM_SETMODIFY: SetModified(M.WParam != 0); break;
    case EM_GETLINECOUNT: M.Result = 1; break;
    // With a single line, line numbers and the line's start index are 0; the other queries in this
    // group also get 0.
    case EM_LINEINDEX:
    case EM_GETHANDLE:
    case EM_GETTHUMB:
    case EM_LINEFROMCHAR:
    case EM_GETFIRSTVISIBLELINE:
    case EM_GETWORDBREAKPROC:
    case EM_GETMARGINS: M.Result = 0; break;
    case EM_LINELENGTH: M.Result = len; break;
    case EM_REPLACESEL:
      SetSelTextBuf(reinterpret_cast<const Char*>(M.LParam));
      // A zero WParam marks the replacement as not undoable. Earlier steps go too, since their
      // recorded positions refer to the text before it.
      if (M.WParam == 0) ClearUndo();
      break;
    case EM_GETLINE: {
      // The first word of the buffer holds its capacity in characters.
      auto* buf = reinterpret_cast<Char*>(M.LParam);
      if (!buf) break;
      // The capacity must be read before the copy, which overwrites that same first word. The
      // result is the number of characters copied.
      const int n = std::min<int>(len, *reinterpret_cast<WORD*>(buf));
      FText.CopyTo(0, n, buf);
      M.Result = n;
      break;
    }
    case EM_LIMITTEXT: SetMaxLength(static_cast<int>(M.WParam)); break;
    case EM_GETLIMITTEXT: M.Result = FMaxLength; break;
    case EM_CANUNDO: M.Result = FCanUndo; break;
    case EM_UNDO:
      Undo();
      M.Result = FCanUndo;
      break;
    case EM_EMPTYUNDOBUFFER:
      // Empties the undo stack only; the redo stack stays, unlike in ClearUndo.
      FUndoBuffer->Clear();
      FCanUndo = false;
      break;
    case EM_SETREADONLY:
      SetReadOnly(M.WParam != 0);
      M.Result = 1;
      break;
    case EM_GETPASSWORDCHAR: M.Result = 0; break;
    case EM_POSFROMCHAR:
      if (M.WParam) {
        auto* pt = reinterpret_cast<POINT*>(M.WParam);
        // The x position is the left edge plus the width of the text before the character, less
        // the part scrolled out: 2 + 40 - 10 gives 32. Indexes outside the text are clamped to its
        // ends.
        pt->x = FTextRect.left + GetTextWidth(FText.substr(0, std::clamp<int>(M.LParam, 0, len))) - FHiddenLeft;
        pt->y = 0;
      }
      break;
    case EM_CHARFROMPOS:
      // The low word carries the character position and the high word the line.
      M.Result = MAKELONG(static_cast<WORD>(GetCharFromPosX(LOWORD(M.LParam))),
                          static_cast<WORD>(GetLineFromPosY(HIWORD(M.LParam))));
      break;
    default: break;  // the other edit messages mean nothing to a single line drawn here
  }
}
