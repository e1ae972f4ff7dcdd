// TCustomMaskEdit: the edit's text kept in the shape of its mask.
#include "platform/vcl/MaskEdit.h"

#include <algorithm>

#include "platform/classes/TypInfo.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/SysConst.h"
#include "platform/rtl/SysUtilsStrings.h"

using namespace orv::detail;

namespace {

bool IsDigit(Char c) { return c >= u'0' && c <= u'9'; }

// A letter: any character that has a case, and the ASCII letters.
bool IsLetter(Char c) {
  if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) return true;
  if (c < 0x80) return false;
  const String s(1, c);
  // A character without separate upper and lower forms, such as a Chinese one, comes out the same
  // both ways and is no letter.
  return AnsiUpperCase(s) != AnsiLowerCase(s);
}

// The mask characters ValidateEdit won't accept as empty; l, a, c, 9 and # may stay blank.
bool IsRequired(Char mask) { return mask == u'L' || mask == u'A' || mask == u'C' || mask == u'0'; }

}  // namespace

ORV_COMPONENT_IMPL_PUBLISHED(TCustomMaskEdit, TCustomEdit) {
  p.Str("EditMask", &TCustomMaskEdit::GetEditMask, &TCustomMaskEdit::SetEditMask);
  p.Str("Text", &TCustomMaskEdit::GetText, &TCustomMaskEdit::SetText);
}
ORV_COMPONENT_IMPL(TMaskEdit, TCustomMaskEdit)

TCustomMaskEdit::TCustomMaskEdit(TComponent* AOwner) : TCustomEdit(AOwner) { FTypeAfterKeyPress = true; }

// ---- the mask

void TCustomMaskEdit::SetEditMask(const String& Value) {
  if (Value == FEditMask) return;
  const bool wasMasked = IsMasked();
  // The text is read before ParseMask runs, because GetText depends on the positions, the blank
  // and the literal setting of the old mask.
  const String old = wasMasked ? GetText() : TCustomEdit::GetText();
  FEditMask = Value;
  ParseMask();
  // A mask limits the text to its positions; a limit set without one stays.
  if (IsMasked()) SetMaxLength(static_cast<int>(FPositions.size()));
  else if (wasMasked) SetMaxLength(0);
  // Puts the old text through the new mask; characters that don't fit their new position turn into
  // blanks.
  SetText(old);
}

// Rebuilds all mask state from FEditMask. "!00/00;0;_" first loses "_" and then "0" from its end,
// so literals are dropped and the blank is "_". The remaining "!00/00" sets FLeadingBlanks and
// gives five positions, the third of them a literal.
void TCustomMaskEdit::ParseMask() {
  FPositions.clear();
  FBlank = u'_';
  FSaveLiterals = true;
  FLeadingBlanks = false;
  String mask = FEditMask;
  // The optional fields at the end: ";save-literals" and ";blank".
  std::vector<Char> fields;
  for (int i = 0; i < 2; ++i) {
    const std::size_t n = mask.size();
    // A field is exactly one character after a semicolon. A backslash before the semicolon makes
    // it part of the mask, so "00\;0" keeps its full length and gets a literal ";".
    if (n >= 2 && mask[n - 2] == u';' && !(n >= 3 && mask[n - 3] == u'\\')) {
      // The fields are peeled off from the back, so inserting at the front restores their written
      // order. With a single field it is the save-literals one.
      fields.insert(fields.begin(), mask[n - 1]);
      mask.resize(n - 2);
    } else {
      break;
    }
  }
  if (!fields.empty()) FSaveLiterals = fields[0] != u'0';
  if (fields.size() > 1) FBlank = fields[1];
  // The case in force; it applies to all later editable positions until another directive changes
  // it.
  int charCase = 0;
  for (std::size_t i = 0; i < mask.size(); ++i) {
    const Char c = mask[i];
    TMaskPosition pos;
    switch (c) {
      case u'!': FLeadingBlanks = true; continue;
      case u'>':
        if (i + 1 < mask.size() && mask[i + 1] == u'<') {
          charCase = 0;
          ++i;
        } else {
          charCase = 1;
        }
        continue;
      case u'<':
        if (i + 1 < mask.size() && mask[i + 1] == u'>') {
          charCase = 0;
          ++i;
        } else {
          charCase = -1;
        }
        continue;
      case u'\\':
        // A backslash at the very end has nothing to turn into a literal and adds no position.
        if (i + 1 >= mask.size()) continue;
        pos.literal = mask[++i];
        break;
      case u'L': case u'l': case u'A': case u'a': case u'C': case u'c':
      case u'0': case u'9': case u'#':
        pos.mask = c;
        pos.charCase = charCase;
        break;
      // The separator is copied while parsing, so a later change of FormatSettings shows up only
      // when a mask is parsed again.
      case u':': pos.literal = FormatSettings.TimeSeparator; break;
      case u'/': pos.literal = FormatSettings.DateSeparator; break;
      default: pos.literal = c; break;
    }
    FPositions.push_back(pos);
  }
}

// Required and optional mask characters accept the same input here; the difference matters only in
// ValidateEdit. Literals and positions outside the mask accept nothing.
bool TCustomMaskEdit::FitsPosition(int P, Char C) const {
  if (!IsEditablePosition(P)) return false;
  switch (FPositions[static_cast<std::size_t>(P)].mask) {
    case u'L': case u'l': return IsLetter(C);
    case u'A': case u'a': return IsLetter(C) || IsDigit(C);
    case u'C': case u'c': return C >= u' ';
    case u'0': case u'9': return IsDigit(C);
    case u'#': return IsDigit(C) || C == u'+' || C == u'-';
    default: return false;
  }
}

Char TCustomMaskEdit::ApplyCase(int P, Char C) const {
  const int charCase = FPositions[static_cast<std::size_t>(P)].charCase;
  if (charCase == 0) return C;
  const String s = charCase > 0 ? AnsiUpperCase(String(1, C)) : AnsiLowerCase(String(1, C));
  // A case change that doesn't give exactly one character is dropped, since a position holds a
  // single character.
  return s.size() == 1 ? s[0] : C;
}

// The search includes P itself, while PrevEditable starts one before it. With "00/00",
// NextEditable(2) is 3 and PrevEditable(3) is 1.
int TCustomMaskEdit::NextEditable(int P) const {
  for (int i = std::max(0, P); i < static_cast<int>(FPositions.size()); ++i)
    if (IsEditablePosition(i)) return i;
  return -1;
}

int TCustomMaskEdit::PrevEditable(int P) const {
  for (int i = std::min(P, static_cast<int>(FPositions.size())) - 1; i >= 0; --i)
    if (IsEditablePosition(i)) return i;
  return -1;
}

// The result has exactly one character per position. With "00/00", the value "1x/3" becomes
// "1_/3_": the x doesn't fit, and the last position has no character. Literals come from the mask,
// whatever the value holds there.
String TCustomMaskEdit::FitEditText(const String& Value) const {
  String text;
  for (int i = 0; i < static_cast<int>(FPositions.size()); ++i) {
    const TMaskPosition& pos = FPositions[static_cast<std::size_t>(i)];
    if (!pos.mask) {
      text += pos.literal;
      continue;
    }
    const Char c = i < static_cast<int>(Value.size()) ? Value[static_cast<std::size_t>(i)] : FBlank;
    text += FitsPosition(i, c) ? ApplyCase(i, c) : FBlank;
  }
  return text;
}

// ---- text

void TCustomMaskEdit::SetEditText(const String& Value) {
  TCustomEdit::SetText(IsMasked() ? FitEditText(Value) : Value);
}

String TCustomMaskEdit::GetText() {
  const String edit = GetEditText();
  if (!IsMasked()) return edit;
  String text;
  for (int i = 0; i < static_cast<int>(FPositions.size()) && i < static_cast<int>(edit.size()); ++i) {
    const bool editable = IsEditablePosition(i);
    if (!editable && !FSaveLiterals) continue;
    const Char c = edit[static_cast<std::size_t>(i)];
    // Blanks inside the text become spaces, so characters after a gap keep their place. With
    // "00/00;0", the shown "1_/3_" gives "1 3 " here and "1 3" after trimming.
    text += editable && c == FBlank ? u' ' : c;
  }
  if (!FSaveLiterals) {
    if (FLeadingBlanks) {
      const auto first = text.find_first_not_of(u' ');
      text.erase(0, first == String::npos ? text.size() : first);
    } else {
      const auto last = text.find_last_not_of(u' ');
      text.resize(last == String::npos ? 0 : last + 1);
    }
  }
  return text;
}

void TCustomMaskEdit::SetText(const String& Value) {
  if (!IsMasked()) {
    TCustomEdit::SetText(Value);
    return;
  }
  // A value with literals is matched position by position, so it has to contain them at their
  // places.
  if (FSaveLiterals) {
    SetEditText(Value);
    return;
  }
  // Without literals the characters fill the editable positions in order; a
  // short text with "!" fills the last ones.
  int editable = 0;
  for (int i = 0; i < static_cast<int>(FPositions.size()); ++i)
    if (IsEditablePosition(i)) ++editable;
  // Number of editable positions left blank at the start. With "!0000;0" and "42", four positions
  // minus two characters skip two, and the edit shows "__42". A value longer than the mask skips
  // none, and its surplus at the end is ignored.
  const int skip = FLeadingBlanks ? std::max(0, editable - static_cast<int>(Value.size())) : 0;
  String edit(FPositions.size(), FBlank);
  int taken = 0;
  int seen = 0;
  for (int i = 0; i < static_cast<int>(FPositions.size()); ++i) {
    if (!IsEditablePosition(i)) continue;
    if (seen++ < skip) continue;
    if (taken < static_cast<int>(Value.size())) edit[static_cast<std::size_t>(i)] = Value[static_cast<std::size_t>(taken++)];
  }
  // The literal positions still hold blanks here; FitEditText, called from SetEditText, puts the
  // literals in and blanks what doesn't fit.
  SetEditText(edit);
}

void TCustomMaskEdit::ValidateEdit() {
  if (!IsMasked()) return;
  const String edit = GetEditText();
  for (int i = 0; i < static_cast<int>(FPositions.size()); ++i) {
    if (!IsEditablePosition(i)) continue;
    const Char c = i < static_cast<int>(edit.size()) ? edit[static_cast<std::size_t>(i)] : FBlank;
    // A space counts as empty like the blank character, so a space in a required position is
    // refused even under "C".
    const bool empty = c == FBlank || c == u' ';
    const bool bad = empty ? IsRequired(FPositions[static_cast<std::size_t>(i)].mask) : !FitsPosition(i, c);
    if (bad) {
      // The caret is moved before the throw, so the faulty position is already marked when the
      // error is handled.
      SetSelStart(i);
      throw EDBEditError(SMaskEditErr);
    }
  }
}

// ---- typing

void TCustomMaskEdit::BlankRange(int From, int To) {
  String edit = GetEditText();
  // Characters are overwritten, not removed, and literals are skipped. The text keeps its length,
  // and what follows the range stays at its mask positions.
  for (int i = From; i < To && i < static_cast<int>(edit.size()); ++i)
    if (IsEditablePosition(i)) edit[static_cast<std::size_t>(i)] = FBlank;
  ReplaceEditText(edit, From);
}

void TCustomMaskEdit::EditKeyPress(Char& Key) {
  if (!IsMasked()) {
    TCustomEdit::EditKeyPress(Key);
    return;
  }
  if (Key == 27) {
    // Escape takes back what was typed since the edit took the focus.
    if (GetModified()) {
      // FEnterText was taken from the edit text, so it already has the shape of the mask and goes
      // straight to the base class.
      TCustomEdit::SetText(FEnterText);
      SelectAll();
    }
    Key = 0;
    return;
  }
  // Other control characters go back with Key untouched, for the caller to deal with.
  if (Key != u'\b' && Key < u' ') return;
  const Char key = Key;
  // Key is cleared before any check, so refused characters are swallowed too and can't be inserted
  // by default handling.
  Key = 0;
  if (GetReadOnly()) {
    MessageBeep(0);
    return;
  }
  int caret = GetSelStart();
  const int selected = GetSelLength();
  if (key == u'\b') {
    if (selected > 0) {
      BlankRange(caret, caret + selected);
      return;
    }
    const int p = PrevEditable(caret);
    if (p < 0) {
      MessageBeep(0);
      return;
    }
    BlankRange(p, p + 1);
    return;
  }
  const int p = NextEditable(caret);
  // The key is checked before anything changes, so a refused one leaves the text and the selection
  // alone.
  if (p < 0 || !FitsPosition(p, key)) {
    MessageBeep(0);
    return;
  }
  String edit = GetEditText();
  // The selection is blanked before the new character is written, or it would wipe that character.
  // With "12/34" fully selected, typing 7 gives "7_/__" and the caret goes to 1.
  for (int i = caret; i < caret + selected && i < static_cast<int>(edit.size()); ++i)
    if (IsEditablePosition(i)) edit[static_cast<std::size_t>(i)] = FBlank;
  edit[static_cast<std::size_t>(p)] = ApplyCase(p, key);
  // Finding the next editable position carries the caret over literals: in "00/00", typing at 1
  // searches from 2 and lands on 3.
  const int next = NextEditable(p + 1);
  ReplaceEditText(edit, next < 0 ? static_cast<int>(edit.size()) : next);
}

void TCustomMaskEdit::EditKeyDown(WORD& Key, TShiftState Shift) {
  // With Shift or Ctrl held, the base class handles the key, so selecting by keyboard works as in
  // a plain edit.
  if (!IsMasked() || Shift.Contains(ssShift) || Shift.Contains(ssCtrl)) {
    TCustomEdit::EditKeyDown(Key, Shift);
    return;
  }
  const int n = static_cast<int>(GetEditText().size());
  int pos = -1;
  switch (Key) {
    case VK_LEFT: {
      // The caret stops only before editable positions.
      if (GetSelLength() > 0) {
        // With a selection, Left collapses it to its start and Right to its end, without a further
        // step.
        pos = GetSelStart();
        break;
      }
      const int p = PrevEditable(FSelEnd);
      pos = p < 0 ? FSelEnd : p;
      break;
    }
    case VK_RIGHT: {
      if (GetSelLength() > 0) {
        pos = GetSelStart() + GetSelLength();
        break;
      }
      // Starts one past the caret so that it moves on: in "00/00", Right at 1 searches from 2 and
      // reaches 3. After the last editable position it goes to the end of the text.
      const int p = NextEditable(FSelEnd + 1);
      pos = p < 0 ? n : p;
      break;
    }
    case VK_HOME: {
      const int p = NextEditable(0);
      pos = p < 0 ? 0 : p;
      break;
    }
    case VK_DELETE: {
      Key = 0;
      if (GetReadOnly()) return;
      const int from = GetSelStart();
      const int selected = GetSelLength();
      if (selected > 0) {
        BlankRange(from, from + selected);
      } else if (const int p = NextEditable(from); p >= 0) {
        BlankRange(p, p + 1);
        // BlankRange left the caret at p, which may lie beyond a literal; Delete returns it to
        // where it was.
        SetSelStart(from);
      }
      return;
    }
    default: TCustomEdit::EditKeyDown(Key, Shift); return;
  }
  MoveCaret(pos, false);
  Key = 0;
}

// Works on a copy that is put back once at the end, so characters taken before a misfit remain.
// With "00/00" and the caret at 0, both "12/34" and "1234" give "12/34".
void TCustomMaskEdit::PasteMasked(const String& Value) {
  String edit = GetEditText();
  const int from = GetSelStart();
  const int selected = GetSelLength();
  for (int i = from; i < from + selected && i < static_cast<int>(edit.size()); ++i)
    if (IsEditablePosition(i)) edit[static_cast<std::size_t>(i)] = FBlank;
  int pos = from;
  for (const Char c : Value) {
    // Only the first line of the pasted text is used.
    if (c == u'\r' || c == u'\n') break;
    // A literal of the pasted text that matches the literal at the caret is stepped over.
    if (pos < static_cast<int>(edit.size()) && !IsEditablePosition(pos) &&
        FPositions[static_cast<std::size_t>(pos)].literal == c) {
      ++pos;
      continue;
    }
    const int p = NextEditable(pos);
    if (p < 0) break;
    if (!FitsPosition(p, c)) {
      MessageBeep(0);
      break;
    }
    edit[static_cast<std::size_t>(p)] = ApplyCase(p, c);
    pos = p + 1;
  }
  const int next = NextEditable(pos);
  ReplaceEditText(edit, next < 0 ? static_cast<int>(edit.size()) : next);
}

void TCustomMaskEdit::PasteText(const String& Text) {
  if (!IsMasked()) {
    TCustomEdit::PasteText(Text);
    return;
  }
  if (!GetReadOnly()) PasteMasked(Text);
}

void TCustomMaskEdit::DoEnter() {
  FEnterText = GetEditText();
  TCustomEdit::DoEnter();
}

void TCustomMaskEdit::Dispatch(TMessage& M) {
  if (IsMasked()) {
    switch (M.Msg) {
      case WM_PASTE:
        if (!GetReadOnly()) PasteMasked(GetClipboardText());
        return;
      case WM_CUT:
        // While a password character is set, nothing is cut, which keeps the hidden text off the
        // clipboard. The message ends here in either case.
        if (GetSelLength() > 0 && !GetPasswordChar() && !GetReadOnly()) {
          SetClipboardText(GetSelText());
          BlankRange(GetSelStart(), GetSelStart() + GetSelLength());
        }
        return;
      case WM_CLEAR:
        if (!GetReadOnly() && GetSelLength() > 0) BlankRange(GetSelStart(), GetSelStart() + GetSelLength());
        return;
      case CM_WANTSPECIALKEY:
        // A changed masked edit keeps Escape for itself.
        if (M.WParam == VK_ESCAPE && GetModified()) {
          M.Result = 1;
          return;
        }
        break;
      default: break;
    }
  }
  TCustomEdit::Dispatch(M);
}
