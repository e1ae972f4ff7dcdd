// The mask edit's input for numbers, currency amounts, masks and free text:
// typed characters, the key handler, and the hooks of the edit engine's one
// edit step that filter, reformat and place the caret.
#include <algorithm>
#include <limits>
#include <cmath>

#include "klx/core/KLXWideStrings.h"
#include "klx/edits/KLXCurrencySettings.h"
#include "klx/edits/KLXCustomMaskEdit.h"
#include "klx/edits/KLXDateFormat.h"
#include "klx/edits/KLXTimeFormat.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/win/WinUser.h"

namespace {
constexpr char16_t kDigits[] = u"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr Char kMinus = u'-';
constexpr Char kEnter = u'\r';
constexpr Char kBackspace = u'\b';
// Amounts go to the currency settings as whole numbers with four implied decimals, so 12.5 is
// passed as 125000.
constexpr double kCurrencyScale = 10000.0;

bool IsDateTimeType(TKLXMaskType t) { return t == meDate || t == meTime || t == meDateTime; }
bool IsFloatType(TKLXMaskType t) { return t == meFloat || t == meFloatFixed || t == meFloatNumber; }

// Rounds rather than cuts, because a product of doubles may lie just below the whole number that
// is meant.
Int64 Rounded(double v) { return static_cast<Int64>(std::llround(v)); }

// Without an application object the mode counts as insert.
TKLXEditModes AppEditMode() {
  TKLXApplication* app = KLXApplication();
  return app ? app->GetEditMode() : TKLXEditModes{emInsert};
}

// Gives a 1-based position like the caret's, with 0 for a character that is not there. Callers use
// that 0 both as "not found" and in comparisons with the caret.
int PosOf(const String& s, Char c) {
  const size_t at = s.find(c);
  return at == String::npos ? 0 : static_cast<int>(at) + 1;
}
}  // namespace

bool TKLXCustomMaskEdit::IsDigitOfBase(Char c) const {
  // Lower-case letters count as digits too, so "f" is a digit in base 16. The loop also stops at
  // 36, the length of the digit table.
  const Char u = KLXWideUpCase(c);
  for (int i = 0; i < FNumberBase && i < 36; ++i)
    if (kDigits[i] == u) return true;
  return false;
}

void TKLXCustomMaskEdit::WriteTextDirect(const String& S) {
  FText = S;
  // Unequal lengths make the edit lay out its display text afresh at the
  // next change.
  FSpecialText = String(S.size() + 1, u' ');
  // A shorter text must not leave the caret further out than the place behind the last character.
  // FSelStart is not adjusted here; callers that need it set it themselves.
  if (FCurrentChar > GetLength() + 1) FCurrentChar = GetLength() + 1;
}

// ---------------------------------------------------------------- characters

void TKLXCustomMaskEdit::Dispatch(TMessage& Message) {
  // Typed characters go through CharKey first and reach the inherited handler only through
  // AcceptKey. For both focus messages the inherited handling runs before this class does its own
  // part.
  switch (Message.Msg) {
    case WM_CHAR:
      WMChar(Message);
      return;
    case WM_SETFOCUS:
      TKLXCustomEdit::Dispatch(Message);
      FocusGained();
      return;
    case WM_KILLFOCUS:
      TKLXCustomEdit::Dispatch(Message);
      FocusLost();
      return;
    default: TKLXCustomEdit::Dispatch(Message);
  }
}

void TKLXCustomMaskEdit::WMChar(TMessage& M) {
  if (!FEnableKeyInput) return;
  // A key the type does not take is not inserted, but its key press is seen.
  if (!CharKey(M)) DoKeyPress(M);
}

// The qualified call goes past this class's Dispatch, which would send the character back to
// WMChar and CharKey.
void TKLXCustomMaskEdit::AcceptKey(TMessage& M) { TKLXCustomEdit::Dispatch(M); }

// The key handling by type; true when the key was handled (inserted, or a
// step that ends without a key press).
bool TKLXCustomMaskEdit::CharKey(TMessage& M) {
  Char Key = static_cast<Char>(M.WParam);
  // Control characters (Backspace, Ctrl+V) come with keys handled already;
  // they neither cut a selection nor move the caret.
  const bool printable = Key >= u' ';
  if (FMaskType == meMask) {
    // A mask has one place per character, so a typed key replaces a single character even when
    // more are selected.
    if (FSelLength > 1 && printable) SetSelLength(1);
    // The blank character is swallowed here: it is neither inserted nor passed on as a key press.
    if (!FProcessBlankChar && Key == FBlankChar) return true;
  }
  // The comparison relies on the order of the enum, in which the five number types come first. The
  // upper-case key is also stored in the message, because AcceptKey passes on the message and not
  // Key.
  if (FMaskType >= meInteger && FMaskType <= meFloatNumber) {
    Key = KLXWideUpCase(Key);
    M.WParam = Key;
  }
  if (FForceMaskCheck && Key == kEnter) {
    ForceMaskValidation();
    return true;
  }
  // The character at the caret, or 0 when the caret stands behind the text or the text is empty.
  const Char C = FCurrentChar >= 1 && FCurrentChar <= GetLength() ? FText[FCurrentChar - 1] : Char(0);
  const bool digit = IsDigitOfBase(Key);
  switch (FMaskType) {
    case meInteger: {
      // A minus is never inserted as a character here; it switches the sign. With the text "0" the
      // zero is removed first, so the result is "-", which ReformatNumber leaves alone as the
      // start of a negative number.
      if (Key == kMinus) {
        ReplaceLeadingZero(GetAsInteger(), Key);
        ToggleMinus();
        return true;
      }
      // A digit is refused while the sign is the character at the caret, since it would land in
      // front of it.
      if (!digit || (!FText.empty() && C == kMinus)) return false;
      // The lone zero goes only for a key that takes its place.
      ReplaceLeadingZero(GetAsInteger(), Key);
      AcceptKey(M);
      return true;
    }
    case meWord:
      if (!digit) return false;
      ReplaceLeadingZero(GetAsCardinal(), Key);
      AcceptKey(M);
      return true;
    case meFloat:
    case meFloatFixed:
    case meFloatNumber: {
      if (Key == kMinus) {
        if (!FForceOverwriteMode) ReplaceLeadingZero(GetAsFloat(), Key);
        ToggleMinus();
        return true;
      }
      const int D = PosOf(FText, FDecimalDelim);
      // A digit is taken unless it would overwrite the separator or stand before the sign; a
      // selection from position 1 is the exception, as it takes the sign away with it. The decimal
      // separator is taken when the text has none and the caret is behind the sign: in "-5" it is
      // refused at position 1 and taken at 2.
      const bool accepted =
          (digit && !(C == FDecimalDelim && FForceOverwriteMode) &&
           (FText.empty() || C != kMinus || (FSelStart == 1 && FSelLength > 0))) ||
          (Key == FDecimalDelim && D == 0 && PosOf(FText, kMinus) < FCurrentChar);
      if (!accepted) {
        // A refused printable key at the separator moves the caret behind it. In "12,50" with the
        // caret at 3, typing another "," moves it to 4, so the decimals can be typed next.
        if (C == FDecimalDelim && D > 0 && !FIsDeleting && printable) SetCurrentChar(D + 1);
        return false;
      }
      if (!FForceOverwriteMode) ReplaceLeadingZero(GetAsFloat(), Key);
      AcceptKey(M);
      return true;
    }
    case meCurrency: {
      ReplaceLeadingZero(GetAsCurrency(), Key);
      // Remembers a minus typed into an amount that is already negative. It has to be worked out
      // before AcceptKey changes the text; DoTextChange passes it to toStr and clears it after
      // writing the amount.
      FMinus = Key == kMinus && FCurSet->IsNegative(FText);
      const bool plainMinus = Key == kMinus && FSelLength == 0;
      // Formatting an amount with another sign can shift its digits, so the caret is remembered by
      // counting amount characters and found again after the key.
      const int amountChars = plainMinus ? CountAmountChars() : 0;
      if (Key == FDecimalDelim && FSelLength == 0) {
        // The separator moves to the caret.
        const int D = PosOf(FText, FDecimalDelim);
        if (D > 0) {
          String s = FText;
          s.erase(D - 1, 1);
          // Removing a separator in front of the caret shifts the text by one. In "12,345" with
          // the caret at 5, on the 4, the text becomes "12345" and the caret 4, still on the 4,
          // and the key then puts the separator there.
          const int caret = D < FCurrentChar ? FCurrentChar - 1 : FCurrentChar;
          WriteTextDirect(s);
          FCurrentChar = FSelStart = std::clamp(caret, 1, GetLength() + 1);
        }
        AcceptKey(M);
        return true;
      }
      if (Key == FDecimalDelim) {
        const int D = PosOf(FText, FDecimalDelim);
        if (D != FSelStart && D != FSelStart + FSelLength) return false;
      }
      AcceptKey(M);
      if (plainMinus) RestoreAmountCaret(amountChars);
      return true;
    }
    case meDate: return DateKey(Key);
    case meTime: return TimeKey(Key);
    case meDateTime: {
      if (FCurrentChar < DateLengthOfText()) return DateKey(Key);
      // TimeKey reads the time format directly and expects the offset to be in place, so it is set
      // around the whole call.
      FTimeSet->SetOffset(DateLengthOfText());
      const bool handled = TimeKey(Key);
      FTimeSet->SetOffset(0);
      return handled;
    }
    case meMask: {
      // Characters in a mask overwrite each other, because each has its own place. The mode
      // belongs to the application and not to this edit, so the switch outlasts the key and is not
      // undone here.
      if (TKLXApplication* app = KLXApplication()) {
        TKLXEditModes m = app->GetEditMode();
        m.Exclude(emInsert);
        app->SetEditMode(m);
      }
      if (IsAcceptedMaskChar(FSelStart, Key)) {
        AcceptKey(M);
        return true;
      }
      // A literal under the caret is stepped over and the key tried behind it.
      if (FCurrentChar < GetLength() && Key != kBackspace && printable && GetMaskCharClass(FCurrentChar) == 0) {
        // The key is tried again one place further on. The repetition ends at the last character
        // at the latest, because the test above needs the caret before it.
        SetCurrentChar(FCurrentChar + 1);
        return CharKey(M);
      }
      return false;
    }
    case meNone: AcceptKey(M); return true;
  }
  return false;
}

void TKLXCustomMaskEdit::ReplaceLeadingZero(double X, Char Key) {
  if (FText.empty()) return;
  const int D = PosOf(FText, FDecimalDelim);
  // Two cases qualify: a zero without a decimal separator, and a zero integer part with the caret
  // at or before the separator. In "0,5" with the caret at 1, typing 3 removes the zero and leaves
  // ",5", and the inserted key then makes "3,5" instead of "30,5".
  if (!(X == 0 && D == 0) && !(std::trunc(X) == 0 && D > 1 && FCurrentChar <= D)) return;
  // In overwrite mode the key replaces the zero by itself. The decimal separator keeps the zero,
  // so that "0" becomes "0,", and control characters bring no digit that could take its place.
  if (FSelLength != 0 || Key <= u'\x1f' || Key == FDecimalDelim || !AppEditMode().Contains(emInsert)) return;
  int P = D == 0 ? 1 : D - 1;
  // In "-0" the first position holds the sign, so the zero is looked for one place further on.
  if (P >= 1 && P <= GetLength() && FText[P - 1] == kMinus) ++P;
  // Only a zero is replaced, never the sign or the separator.
  if (P < 1 || P > GetLength() || FText[P - 1] != u'0') return;
  String s = FText;
  s.erase(P - 1, 1);
  // Written without an edit step on purpose: a step would run ReformatNumber, which turns an empty
  // whole number straight back into "0".
  WriteTextDirect(s);
  FCurrentChar = FSelStart = P;
}

void TKLXCustomMaskEdit::ToggleMinus() {
  if (FReadOnly) return;
  // With a selection the sign replaces the selected text, and the caret goes to position 2,
  // directly behind a leading sign.
  if (FSelLength > 0) {
    TKLXBaseEdit::SetSelText(u"-");
    SetCurrentChar(2);
    SetSelStart(2);
    SetSelLength(1);
    return;
  }
  const int caret = FCurrentChar;
  if (const int at = PosOf(FText, kMinus); at > 0) {
    String s = FText;
    s.erase(at - 1, 1);
    SetText(s);
    // The caret moves along with the text: "-12" with the caret at 3 becomes "12" with the caret
    // at 2, on the same digit. The other branch does the reverse.
    SetCurrentChar(caret - 1);
  } else {
    SetText(u"-" + FText.str());
    SetCurrentChar(caret + 1);
  }
}

int TKLXCustomMaskEdit::CountAmountChars() const {
  // The full digit table is used here, not the digits of the current number base.
  const auto isAmount = [this](Char c) { return c == FDecimalDelim || String(kDigits).find(c) != String::npos; };
  const Char atCaret = FCurrentChar >= 1 && FCurrentChar <= GetLength() ? FText[FCurrentChar - 1] : Char(0);
  // A caret on a character that is neither part of the amount nor the sign, or behind the text,
  // counts as 1, which later leads to the first amount character.
  if (atCaret != kMinus && !isAmount(atCaret)) return 1;
  // Thousand separators are left out, so that the count survives regrouping. In "1.234,50" with
  // the caret at 4 the count is 3; if the text becomes "-1.234,50", the third amount character is
  // at 5, the same digit.
  int n = 0;
  for (int i = 1; i <= std::min(FCurrentChar, GetLength()); ++i) n += isAmount(FText[i - 1]);
  return n;
}

void TKLXCustomMaskEdit::RestoreAmountCaret(int N) {
  const auto isAmount = [this](Char c) { return c == FDecimalDelim || String(kDigits).find(c) != String::npos; };
  // A count of 0, or one larger than the number of amount characters, finds nothing and leaves the
  // caret where it is.
  int seen = 0;
  for (int i = 1; i <= GetLength(); ++i)
    if (isAmount(FText[i - 1]) && ++seen == N) {
      SetCurrentChar(i);
      return;
    }
}

// ---------------------------------------------------------------- keys

void TKLXCustomMaskEdit::ProcessKey(WORD& Key, TShiftState Shift) {
  // Kept for StepCaret and CanChangeText, which run later in the edit step and need to know
  // whether Backspace or Delete caused it.
  FCommandKey = Key;
  const String suffix = GetSuffix();
  // The position of the last character before the suffix: for "12 kg" with the suffix " kg" it is
  // 5 - 3 = 2.
  const int suffixStart = GetLength() - static_cast<int>(suffix.size());
  // A date, alone or with a time, ignores Backspace and Delete, because its fields are filled by
  // digits only. A time on its own passes both keys on.
  const bool dateLike = FMaskType == meDate || FMaskType == meDateTime;
  switch (Key) {
    case VK_BACK:
      // A selection that reaches into the suffix is cut back to the text before it. In "12 kg" a
      // selection of three from position 2 is cut to 2 - 2 + 1 = 1, the digit 2.
      if (!suffix.empty() && suffixStart < FSelStart + FSelLength) FSelLength = std::max(0, suffixStart - FSelStart + 1);
      if (FMaskType == meMask) BlankFill(true);
      else if (!dateLike) TKLXCustomEdit::ProcessKey(Key, Shift);
      return;
    case VK_DELETE:
      if (!suffix.empty() && suffixStart < FSelStart + FSelLength - 1) {
        // Without a selection the caret is inside the suffix here, and Delete does nothing. Below,
        // the same holds for a selection with nothing left after cutting off the suffix.
        if (FSelLength == 0) return;
        FSelLength = std::max(0, suffixStart - FSelStart + 1);
        if (FSelLength == 0) return;
      }
      if (FMaskType == meFloatNumber || FMaskType == meCurrency) {
        // Removing a thousand separator would achieve nothing, as the grouping writes it again.
        // The caret moves past it, so in "1.234" with the caret at 2 Delete removes the 2.
        if (FCurrentChar < GetLength() && FText[FCurrentChar - 1] == FThousandDelim) SetCurrentChar(FCurrentChar + 1);
        TKLXCustomEdit::ProcessKey(Key, Shift);
      } else if (FMaskType == meMask) {
        BlankFill(false);
        Key = 0;  // handled here: no menu item on the key runs too
      } else if (!dateLike) {
        TKLXCustomEdit::ProcessKey(Key, Shift);
      }
      return;
    case VK_HOME:
    case VK_END:
      if (!IsDateTimeType(FMaskType)) TKLXCustomEdit::ProcessKey(Key, Shift);
      return;
    case VK_LEFT:
    case VK_RIGHT:
      if (IsDateTimeType(FMaskType))
        DateTimeKeyLeftRight(Key == VK_RIGHT);
      else
        TKLXCustomEdit::ProcessKey(Key, Shift);
      return;
    case VK_UP: StepUp(1); return;
    case VK_DOWN: StepDown(1); return;
    default: TKLXCustomEdit::ProcessKey(Key, Shift);
  }
}

// Backspace and Delete in a mask put blanks in place of characters, so the
// text keeps its length and its literals.
void TKLXCustomMaskEdit::BlankFill(bool Backspace) {
  if (FReadOnly || !FEnableKeyInput) return;
  // The caret position after the change: the start of the blanked range for Backspace, the present
  // caret for Delete.
  int S;
  if (Backspace) {
    if (FText.empty()) return;
    if (FSelLength == 0) {
      // Backspace without a selection takes the character before the caret, so at the first
      // position there is nothing to take.
      if (FSelStart <= 1) return;
      FSelStart -= 1;
      FSelLength = 1;
    }
    S = FSelStart;
  } else {
    // Behind the last place of the mask there is nothing to blank.
    if (static_cast<int>(GetEmptyMaskText().size()) < FSelStart) return;
    if (FSelLength == 0) FSelLength = 1;
    S = FCurrentChar;
  }
  String R;
  for (int i = FSelStart; i < FSelStart + FSelLength; ++i) {
    // Literals are written again in their own places: in "12-34" a selection from 2 to 4 is
    // replaced by "_-_", giving "1_-_4". With FSuppressBlankCharOnDelete no blanks are added, and
    // the replacement is shorter than the selection.
    if (IsLiteralPos(i))
      R += GetMaskLiteral(i);
    else if (!FSuppressBlankCharOnDelete)
      R += FBlankChar;
  }
  TKLXBaseEdit::SetSelText(R);
  SetCurrentChar(S);
}

void TKLXCustomMaskEdit::StepCaret() {
  // Moves the caret the way the key would have moved it when CanChangeText does not let the change
  // itself happen. Delete leaves it in place, Backspace goes left, other keys go right. It stays
  // between 1 and the last character, or at 1 in an empty text.
  if (FCommandKey == VK_DELETE) return;
  const int c = FCommandKey == VK_BACK ? FCurrentChar - 1 : FCurrentChar + 1;
  SetCurrentChar(std::clamp(c, 1, std::max(1, GetLength())));
}

int TKLXCustomMaskEdit::NextEditChar() {
  if (IsDateTimeType(FMaskType)) {
    const int L = DateLengthOfText();
    if (FMaskType == meDate) {
      // Clearing dep marks the start of a new field, so that DateKey treats the next digit as the
      // first.
      dep = 0;
      return FDateSet->NextEditPos(FCurrentChar, FText);
    }
    if (FMaskType == meTime) {
      dep = 0;
      return FTimeSet->NextEditPos(FCurrentChar, FText);
    }
    int R = 1;
    if (FCurrentChar < L) {
      R = FDateSet->NextEditPos(FCurrentChar, FText);
      dep = 0;
    }
    // An unchanged position means that the date has no further field, so the search goes on in the
    // time part, with the date length as its offset.
    if (FCurrentChar == R || FCurrentChar > L) {
      FTimeSet->SetOffset(L);
      R = FTimeSet->NextEditPos(FCurrentChar, FText);
      FTimeSet->SetOffset(0);
      dep = 0;
    }
    return R;
  }
  if (FMaskType != meMask) return 1;
  // A caret that is not on a literal is returned unchanged. The search ends at the last place of
  // the mask even if that is a literal.
  int i = FCurrentChar;
  while (IsLiteralPos(i) && i < static_cast<int>(GetEmptyMaskText().size())) ++i;
  return i;
}

int TKLXCustomMaskEdit::PrevEditChar() {
  if (IsDateTimeType(FMaskType)) {
    if (FMaskType == meDate) {
      dep = 0;
      return FDateSet->PrevEditPos(FCurrentChar, FText);
    }
    if (FMaskType == meTime) {
      dep = 0;
      return FTimeSet->PrevEditPos(FCurrentChar, FText);
    }
    const int L = DateLengthOfText();
    int R = 1;
    if (FCurrentChar > L) {
      FTimeSet->SetOffset(L);
      R = FTimeSet->PrevEditPos(FCurrentChar, FText);
      FTimeSet->SetOffset(0);
      dep = 0;
    }
    // No earlier time field was found, or the caret is in the date: the search goes on among the
    // date fields.
    if (FCurrentChar == R || FCurrentChar <= L) {
      R = FDateSet->PrevEditPos(FCurrentChar, FText);
      dep = 0;
    }
    if (FCurrentChar >= L && R == 1) {
      // From the first time field back to the last date field.
      const int lastDate = FDateSet->PrevEditPos(L - 1, FText);
      R = FDateSet->NextEditPos(std::max(1, std::max(lastDate, L - 1)), FText);
      dep = 0;
    }
    return R;
  }
  if (FMaskType != meMask) return 1;
  // Mirrors NextEditChar: the search goes left over literals and ends at 1, even if a literal
  // stands there.
  int i = FCurrentChar;
  while (IsLiteralPos(i) && i > 1) --i;
  return i;
}

// ---------------------------------------------------------------- the edit step

bool TKLXCustomMaskEdit::CanChangeText(const String& S) {
  // Called before the text changes. False does not always mean a plain refusal: some branches
  // carry out something else in its place, such as writing a zero or moving the caret, and then
  // stop the original change. Others move caret and selection and let the change go on from there.
  if (!TKLXCustomEdit::CanChangeText(S)) return false;
  const bool overwrites = !AppEditMode().Contains(emInsert) || FForceOverwriteMode;
  // Undo and redo bring back text from earlier steps, so neither the special cases nor the filter
  // are applied to them.
  const bool replaying = FUndoing || FRedoing;
  const Char sep = FormatSettings.DecimalSeparator;
  if (!replaying && (FMaskType == meFloatFixed || FMaskType == meFloatNumber || FMaskType == meCurrency) &&
      FCurrentChar >= 1 && FCurrentChar <= GetLength()) {
    const auto isA = [this](Char c) {
      return c == FDecimalDelim || c == kMinus || String(kDigits).find(c) != String::npos;
    };
    const int after = FSelStart + FSelLength;
    const Char before = FSelStart > 1 && FSelStart - 1 <= GetLength() ? FText[FSelStart - 2] : Char(0);
    const bool digitBefore = (before >= u'1' && before <= u'9') || (before >= u'A' && before <= u'Z');
    // With "," as separator, removing the 5 from "5,20" or "-5,20" gives a zero in its place. In
    // "15,20" a digit from 1 to 9 stands before it, so the 5 is simply removed. A zero in front
    // does not count as such a digit.
    if (S.empty() && FSelLength == 1 && after <= GetLength() && FText[after - 1] == sep &&
        (FSelStart == 1 || !digitBefore)) {
      // The only integer digit becomes a zero instead of going.
      TKLXBaseEdit::SetSelText(u"0");
      // The zero was written as a change of its own, so only the caret is left to place before the
      // original change is stopped.
      SetSelLength(0);
      StepCaret();
      SetSelStart(FCurrentChar);
      return false;
    }
    if (FText[FCurrentChar - 1] == FDecimalDelim && overwrites) {
      // Overwriting never replaces the decimal separator.
      if (FMaskType == meCurrency && S == u"-") {
        SetCurrentChar(PosOf(FText, FCurSet->GetSymbol().empty() ? Char(0) : FCurSet->GetSymbol()[0]));
      } else {
        StepCaret();
        // StepCaret does not move for Delete, so the step over the separator is made here.
        if (FCommandKey == VK_DELETE) SetCurrentChar(FCurrentChar + 1);
        if (FCurrentChar >= GetLength()) return false;
      }
      SetSelStart(FCurrentChar);
      // The change goes on behind the separator with nothing selected: overwriting at position 3
      // of "12,34" with a 5 replaces the 3 and gives "12,54".
      SetSelLength(0);
    } else if (GetSelText() == String(1, sep) && S.empty()) {
      // The separator is not removed on its own. Backspace just moves the caret to its left, and
      // Delete leaves the caret where it is.
      SetSelLength(0);
      StepCaret();
      SetSelStart(FCurrentChar);
      return false;
    } else if (!isA(FText[FCurrentChar - 1]) && overwrites && FMaskType == meCurrency &&
               FText.str().find(sep, FCurrentChar) != String::npos) {
      // The caret is on a character that is not part of the amount, such as a thousand separator,
      // with the decimal separator still to come. The character is stepped over and not
      // overwritten. The search above starts at index FCurrentChar, which is the character behind
      // the caret, since positions count from 1.
      SetSelLength(0);
      StepCaret();
      SetSelStart(FCurrentChar);
      return false;
    } else if (S == u"-" && overwrites) {
      SetSelLength(0);
      SetCurrentChar(PosOf(FText, FCurSet->GetSymbol().empty() ? Char(0) : FCurSet->GetSymbol()[0]));
      SetSelStart(FCurrentChar);
    }
  }
  const String suffix = GetSuffix();
  if ((FMaskType == meInteger || IsFloatType(FMaskType)) && !S.empty() && !GetPureText().empty() &&
      FSelLength < GetLength() && !suffix.empty()) {
    // Inserting is still possible directly before the suffix, overwriting is not, as it would
    // replace the suffix's first character. For "12 kg" with the suffix " kg", insertion is
    // refused from position 4 on and overwriting from 3 on.
    const int k = overwrites ? 1 : 2;
    if (FCurrentChar >= GetLength() - static_cast<int>(suffix.size()) + k) return false;
  }
  // A removal brings no new text, so there is nothing to filter.
  if (S.empty() || replaying) return true;
  // A paste into a mask overwrites as many characters as it brings.
  const int oldSelLength = FSelLength;
  if (FMaskType == meMask && FIsPasting && FSelLength == 0)
    FSelLength = std::min<int>(static_cast<int>(S.size()), GetLength() + 1 - std::max(FSelStart, 1));
  // The filter runs on the text as the step would leave it, so that text the
  // type refuses leaves the selection in place.
  const int len = GetLength();
  const int start = std::clamp(FSelStart, 1, len + 1);
  int count = std::clamp(FSelLength, 0, len + 1 - start);
  // Overwriting without a selection replaces the character at the caret, so the trial text has to
  // lose that character too. Behind the last character there is none to lose.
  if (count == 0 && overwrites && !FIsPasting && start <= len) count = 1;
  String rest = FText;
  rest.erase(start - 1, count);
  // DoInsertText filters with the same method, so a change let through here is judged by the same
  // rules when the text is inserted.
  if (FilterInsert(rest, start, S).empty()) {
    FSelLength = oldSelLength;
    return false;
  }
  return true;
}

// A digit that would carry the number past its type's range is refused, so
// that the number typed so far stays.
bool TKLXCustomMaskEdit::FitsAfterInsert(const String& rest, int Pos, const String& S) const {
  String T = rest;
  T.insert(std::min<size_t>(Pos - 1, T.size()), S);
  // The suffix is no part of the number and has to go before the conversion, which throws on
  // characters that are no digits.
  const String suffix = GetSuffix();
  if (!suffix.empty())
    if (const size_t at = T.find(suffix); at != String::npos) T.erase(at, suffix.size());
  // An empty text or a lone sign is a number about to be typed and is let through.
  if (T.empty() || T == u"-") return true;
  try {
    const Int64 v = StrToIntBase(FNumberBase, T);
    // With a 32-bit Cardinal, "429496729" takes a 5, giving 4294967295, but refuses a 6. A number
    // beyond 64 bits arrives in the handler below as an exception and is refused as well.
    return FMaskType == meWord ? v >= 0 && v <= std::numeric_limits<Cardinal>::max()
                               : v >= -std::numeric_limits<Integer>::max() && v <= std::numeric_limits<Integer>::max();
  } catch (const EConvertError&) {
    return false;
  }
}

// A whole number past the range of its type is refused when set as text, as
// a digit typed past it is: it would read back as 0. The refusal is
// reported. Other text that is no number is taken and reported when read.
bool TKLXCustomMaskEdit::AcceptsText(const String& Value) {
  if (FMaskType != meInteger && FMaskType != meWord) return true;
  String T = Value;
  const String suffix = GetSuffix();
  if (!suffix.empty())
    if (const size_t at = T.find(suffix); at != String::npos) T.erase(at, suffix.size());
  // A leading sign is skipped, and a text with nothing behind it is accepted without a conversion.
  const size_t from = !T.empty() && T[0] == u'-' ? 1 : 0;
  if (T.size() == from) return true;
  for (size_t i = from; i < T.size(); ++i)
    if (!IsDigitOfBase(T[i])) return true;
  bool fits = false;
  try {
    const Int64 v = StrToIntBase(FNumberBase, T);
    // Unlike FitsAfterInsert, this takes the lowest Integer as well.
    fits = FMaskType == meWord ? v >= 0 && v <= std::numeric_limits<Cardinal>::max()
                               : v >= std::numeric_limits<Integer>::min() && v <= std::numeric_limits<Integer>::max();
  } catch (const EConvertError&) {
    // Digits only, so past 64 bits.
  }
  if (!fits) DoValidationError();
  return fits;
}

String TKLXCustomMaskEdit::FilterInsert(const String& rest, int Pos, String S) const {
  // Works on the trial text only and changes nothing in the edit, so it can be called both to ask
  // and to insert. Apart from a paste into a mask, which may be shortened, S is either returned
  // whole or refused whole.
  const auto allDigits = [this](const String& s) {
    for (Char c : s)
      if (!IsDigitOfBase(c)) return false;
    return true;
  };
  switch (FMaskType) {
    case meInteger: {
      const bool neg = !S.empty() && S[0] == kMinus;
      const String body = neg ? S.substr(1) : S;
      // A sign is accepted only at the very start and only when the remaining text has none.
      if (neg && ((!rest.empty() && rest[0] == kMinus) || Pos != 1)) return String();
      // Digits never go in front of the sign.
      if (!neg && Pos == 1 && !rest.empty() && rest[0] == kMinus) return String();
      if (!allDigits(body)) return String();
      return FitsAfterInsert(rest, Pos, S) ? S : String();
    }
    case meWord: return allDigits(S) && FitsAfterInsert(rest, Pos, S) ? S : String();
    case meFloat: {
      for (Char c : S)
        if (c != kMinus && c != FDecimalDelim && !IsDigitOfBase(c)) return String();
      const size_t minus = S.find(kMinus);
      // The sign has to be the first character of S, stand at the start of the text and occur
      // once.
      if (minus != String::npos && (minus != 0 || Pos > 1 || S.find(kMinus, 1) != String::npos)) return String();
      const auto clash = [&](Char c) {
        if (S.find(c) == String::npos) return false;
        const size_t at = rest.find(c);
        return at != String::npos && static_cast<int>(at) + 1 != Pos;
      };
      if (clash(FDecimalDelim) || clash(kMinus)) return String();
      if (minus == 0 && !rest.empty() && rest[0] == kMinus) return String();
      return S;
    }
    case meMask: {
      String T = rest;
      if (FIsPasting) {
        // The pasted text is cut to the places still free: in a mask of ten with six characters
        // left, four are taken.
        const int room = static_cast<int>(GetEmptyMaskText().size()) - static_cast<int>(T.size());
        S = S.substr(0, std::max(0, room));
      }
      if (S.empty()) return String();
      T.insert(std::min<size_t>(Pos - 1, T.size()), S);
      // The whole resulting text is checked and not just S, because an insertion also shifts the
      // characters behind it. The cast is needed as IsTextMaskValid is not const.
      return const_cast<TKLXCustomMaskEdit*>(this)->IsTextMaskValid(T) ? S : String();
    }
    // The other types take S as it comes. Fixed and grouped numbers and amounts are put into shape
    // by DoTextChange, and digits for dates and times were chosen by DateKey and TimeKey.
    default: return S;
  }
}

void TKLXCustomMaskEdit::GetClearText(String& S) {
  // In a mask a cleared range gets the matching part of the empty text, so the literals stay: with
  // "__-__", a range of two from position 2 gives "_-". While deleting with
  // FSuppressBlankCharOnDelete, nothing is put in.
  if (FMaskType == meMask && !(FSuppressBlankCharOnDelete && FIsDeleting)) {
    const String empty = GetEmptyMaskText();
    S = FSelStart >= 1 && FSelStart <= static_cast<int>(empty.size()) ? empty.substr(FSelStart - 1, FSelLength) : String();
  } else {
    S.clear();
  }
}

void TKLXCustomMaskEdit::BeforeTextChange() {
  TKLXCustomEdit::BeforeTextChange();
  // Taken before the change, with the old caret; AfterTextChange moves the caret by the
  // difference.
  FTDelims = CountThousandSeparators(FText, FCurrentChar);
}

namespace {
// The position of the amount's first digit in a text written with `pattern`.
int FirstDigitInText(const TKLXCurrencySettings* c, Int64 cur) {
  // The position counts within the pattern, where the symbol takes a single character. A symbol in
  // front of the digits adds its real length less one: with "EUR" and a first digit at 3 in the
  // pattern, the digit stands at 3 + 3 - 1 = 5 in the text.
  const int p = c->firstDigitPos(cur);
  const String& pattern = cur >= 0 ? c->GetPositiveFormatStr() : c->GetNegativeFormatStr();
  const size_t symbol = pattern.find(u'\u00A4');
  const bool symbolFirst = symbol != String::npos && static_cast<int>(symbol) + 1 < p;
  return p + (symbolFirst ? static_cast<int>(c->GetSymbol().size()) - 1 : 0);
}
}  // namespace

void TKLXCustomMaskEdit::DoDeleteText(int Pos, const String& S) {
  // DoTextChange writes this text back when the mask does not accept the result.
  FOldText = FText;
  const String& symbol = FCurSet->GetSymbol();
  // The search from Pos on limits this to a symbol that stands before the decimal separator. Only
  // the first characters of the removed text and the symbol are compared.
  if (FMaskType == meCurrency && !S.empty() && !symbol.empty() && S[0] == symbol[0] &&
      FText.str().find(FDecimalDelim, Pos - 1) != String::npos) {
    // Removing the symbol puts the caret on the first digit.
    FCurrentChar = FSelStart = FirstDigitInText(FCurSet.get(), Rounded(GetAsCurrency() * kCurrencyScale));
  }
  TKLXCustomEdit::DoDeleteText(Pos, S);
}

void TKLXCustomMaskEdit::DoInsertText(int Pos, String& S) {
  // CanChangeText answers only yes or no, so the text is filtered again here, where a paste into a
  // mask is actually shortened.
  if (!S.empty() && !FUndoing && !FRedoing) S = FilterInsert(FText, Pos, S);
  TKLXCustomEdit::DoInsertText(Pos, S);
}

void TKLXCustomMaskEdit::ReformatNumber() {
  const String P = GetPureText();
  // A lone sign is the start of a negative number.
  if (P == u"-") {
    TKLXCustomEdit::DoTextChange(1);
    return;
  }
  const Char F = FText.empty() ? u' ' : FText[0];
  String N;
  if (FMaskType == meInteger) {
    // A whole number is never left empty: removing the last digit leaves "0".
    if (P.empty()) {
      SetTextWithSuffix(u"0");
      return;
    }
    N = IntToStrBase(FNumberBase, GetAsInteger());
    // Zero has no sign of its own, so a sign already typed is put back: "-0" stays "-0", and a
    // digit typed next can make it a negative number.
    if (!N.empty() && F == kMinus && N[0] != kMinus) N = u"-" + N;
  } else {
    FormatFloatBase(FMaskType == meFloatFixed ? 2 : 3, FNumberBase, FDecimals, N,
                    FMaskType == meFloatFixed ? FDecimals : 0, GetAsFloat());
    // A limit of 0 means no limit.
    if (FMaxLength > 0 && static_cast<int>(N.size()) > FMaxLength) N.resize(FMaxLength);
    if (N.size() > 1 && F == kMinus && N[0] != kMinus) N = u"-" + N;
  }
  // Equality ends the repetition. "007" is formatted as "7" and set as text; on the second run "7"
  // equals the text, and the change is passed on.
  if (N == P) {
    TKLXCustomEdit::DoTextChange(1);
    return;
  }
  // Setting the text runs this step again, which passes the change on.
  SetTextWithSuffix(N);
}

void TKLXCustomMaskEdit::DoTextChange(int At) {
  if (IsDateTimeType(FMaskType)) {
    if (LoadingOrReading() && FText.empty()) return;
    // The editing form is written while the user edits; the display form
    // written when the focus leaves stays.
    if (HasFocus() && !FLeaving) {
      // A combined date and time is not rewritten here while it is being edited.
      if (FMaskType == meDate) ReformatDate();
      if (FMaskType == meTime) ReformatTime();
    }
    TKLXCustomEdit::DoTextChange(At);
    return;
  }
  switch (FMaskType) {
    case meInteger:
    case meFloatFixed:
    case meFloatNumber: ReformatNumber(); return;
    case meCurrency: {
      // The amount is read and formatted again, and the text is replaced only if the result
      // differs, so a text that already has its proper form is left alone.
      const Int64 amount = Rounded(GetAsCurrency() * kCurrencyScale);
      String N = FCurSet->toStr(amount, FMinus);
      if (FMaxLength > 0 && static_cast<int>(N.size()) > FMaxLength) N.resize(FMaxLength);
      if (N != FText) {
        // The amount written back keeps to the length limit as the one
        // compared does.
        String W = FCurSet->toStr(FCurSet->toCur(FText), FMinus);
        if (FMaxLength > 0 && static_cast<int>(W.size()) > FMaxLength) W.resize(FMaxLength);
        WriteTextDirect(W);
        FMinus = false;
      }
      break;
    }
    case meMask:
      if (!IsTextMaskValid(FText)) WriteTextDirect(FOldText);
      break;
    // Word numbers, plain decimal numbers and free text have no canonical form to return to and
    // stay as entered.
    default: break;
  }
  TKLXCustomEdit::DoTextChange(At);
}

void TKLXCustomMaskEdit::AfterTextChange() {
  TKLXCustomEdit::AfterTextChange();
  if (FMaskType == meCurrency) {
    const int P = FirstDigitInText(FCurSet.get(), Rounded(GetAsCurrency() * kCurrencyScale));
    // After an insertion the caret must not stay in front of the first digit, where the symbol may
    // stand. With "$" in front, typing 5 gives "$5" with the first digit at 2, and the caret moves
    // to 3.
    if (P >= FCurrentChar && !FIsDeleting) {
      SetCurrentChar(P + 1);
      SetSelStart(FCurrentChar);
    }
  }
  if (FMaskType == meFloatNumber || FMaskType == meCurrency) {
    const int N = CountThousandSeparators(FText, FCurrentChar);
    // Regrouping can add a separator in front of the caret: typing 4 behind "123" gives "1.234",
    // the count goes from 0 to 1 and the caret moves one further. On deletion the difference may
    // be negative and moves it back.
    if (FIsDeleting || N > FTDelims) {
      SetSelStart(FSelStart + N - FTDelims);
      SetCurrentChar(FSelStart);
    }
  }
}

void TKLXCustomMaskEdit::CutToClipboard() {
  const String suffix = GetSuffix();
  // The selection must end before the suffix. For "12 kg" with the suffix " kg" the limit is 5 - 3
  // + 1 = 3, so cutting positions 1 to 2 is allowed, and cutting 1 to 3 does nothing.
  if (suffix.empty() || GetLength() - static_cast<int>(suffix.size()) + 1 >= FSelStart + FSelLength)
    TKLXCustomEdit::CutToClipboard();
}

void TKLXCustomMaskEdit::PasteFromClipboard() {
  // Same limit as for cutting; without a selection it lets the caret stand at most directly before
  // the suffix.
  const String suffix = GetSuffix();
  if (suffix.empty() || GetLength() - static_cast<int>(suffix.size()) + 1 >= FSelStart + FSelLength)
    TKLXCustomEdit::PasteFromClipboard();
}
