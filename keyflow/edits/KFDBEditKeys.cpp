// The keys and the clipboard of TkfDBCustomEdit: which typed keys may change
// the field, the test of typed characters against it, the fill of today's
// date and the current time by the space key, keys handed to a grid the
// edit is the cell editor of, Enter and Escape of a multi-line edit, paste,
// cut and clear.
#include <cmath>

#include "keyflow/common/KFDateScan.h"
#include "keyflow/common/KFDrawUtils.h"
#include "keyflow/common/KFFieldSearch.h"
#include "keyflow/common/KFPropAccess.h"
#include "keyflow/edits/KFDBEdit.h"
#include "platform/classes/TypInfo.h"
#include "platform/data/DBFields.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/vcl/Forms.h"

namespace {

// False for an empty string, so back() is not called on one.
bool EndsWith(const String& s, Char c) { return !s.empty() && s.back() == c; }

int CountOf(const String& s, Char c) {
  int n = 0;
  for (Char x : s)
    if (x == c) ++n;
  return n;
}

// Two separators, and the text does not end in one.
bool HoldsComplete(const String& s, Char separator) { return CountOf(s, separator) >= 2 && !EndsWith(s, separator); }

// Pads on the left to at least two characters, as in 7 to "07"; a longer number comes back
// unchanged.
String TwoDigits(int value) {
  String s = IntToStr(value);
  return s.size() < 2 ? u"0" + s : s;
}

}  // namespace

// Looks at the immediate parent alone and tests its class by name, so an edit on a panel inside a
// grid gets null here and keeps its keys.
TWinControl* TkfDBCustomEdit::ParentGrid() const {
  TWinControl* parent = GetParent();
  return parent && kfObjectInheritsFrom(parent, u"TCustomGrid") ? parent : nullptr;
}

// Focus has to move first, because the key is passed on only if the grid really got the focus. Key
// is zeroed either way, which is how KeyDown learns that the edit must not handle it as well.
void TkfDBCustomEdit::GiveKeyToGrid(WORD& Key, TShiftState Shift) {
  TWinControl* grid = ParentGrid();
  if (!grid) return;
  if (grid->GetVisible() && grid->CanFocus()) grid->SetFocus();
  if (grid->Focused()) grid->Perform(WM_KEYDOWN, Key, 0);
  Key = 0;
}

// ---- typing

void TkfDBCustomEdit::KeyPress(Char& Key) {
  // The grid's handler sees the character before the edit does; the steps below work with what it
  // leaves in Key.
  if (TWinControl* grid = ParentGrid()) {
    if (grid->OnKeyPress) grid->OnKeyPress(grid, Key);
  }
  if (Key == u'\t') {
    Key = 0;
    return;
  }
  TDataSource* ds = GetDataSource();
  TField* field = GetField();
  // These are the characters that change text: printable ones, Backspace, and Enter where returns
  // are wanted. Other control codes, such as 3 for Ctrl+C, skip the editing checks.
  if (Key >= u' ' || Key == u'\b' || (Key == u'\r' && GetWantReturns())) {
    // With AutoEdit off, typing may not start an edit: the dataset has to be in edit or insert
    // state already, otherwise the character is dropped.
    if (ds && !ds->GetAutoEdit() && ds->GetState() != dsEdit && ds->GetState() != dsInsert) {
      Key = 0;
      return;
    }
    // A zeroed Key still runs on through the inherited KeyPress and ends in case 0 of the switch,
    // before the record is put into edit.
    if (ds && EffectiveReadOnly()) Key = 0;
    if (!ds) {
      // Without a data source just the edit's own ReadOnly counts, and the window's read-only
      // state is lifted here so that the character can go in.
      if (GetReadOnly()) return;
      SetWindowReadOnly(false);
    }
    // For a calculated or lookup field the dataset is put into edit directly, once the field and
    // the dataset both allow a change; otherwise the method ends before the inherited KeyPress.
    if (ds && !GetReadOnly() && field && kfIsCalcOrLookupField(field)) {
      TDataSet* dataSet = FDataLink->GetDataSet();
      if (field->GetReadOnly() || !dataSet || !dataSet->GetCanModify()) return;
      dataSet->Edit();
      SetWindowReadOnly(false);
    }
  }
  // A picture mask that fills by itself has its own use for the space, so the date fill gives way
  // to it.
  const bool pictureFills = HavePictureMask() && GetPicture()->GetAutoFill();
  // The fill edits the record itself; a space the field then refuses leaves it as it was.
  if (Key == u' ' && FAutoFillDate && !pictureFills) {
    // A negative key state means the key is down: Ctrl+Space bypasses the fill and goes on as a
    // typed character. When DateFill returns false the space goes on in the same way.
    if (GetKeyState(VK_CONTROL) >= 0 && DateFill(Key)) {
      DoRefreshValidationDisplay(String());
      return;
    }
  }
  TkfCustomMaskEdit::KeyPress(Key);
  if (ModifiedInKeyPress) SetModifiedState(true);
  // Typed characters that the field cannot hold.
  String mapped;
  // Runs after the inherited KeyPress, which may have dropped the character. A field whose value
  // has a mapped text is not tested, since what is typed then need not look like the stored value;
  // Patch[4] turns the test off.
  if (Key != 0 && field && !GetFieldMapText(field->GetAsString(), mapped) && !Patch[4]) {
    const bool integer = dynamic_cast<TIntegerField*>(field) != nullptr;
    const bool floating = dynamic_cast<TFloatField*>(field) != nullptr;
    bool ok = true;
    // Signs and digits pass for both kinds; a float with a display format also takes E, e and the
    // decimal separator. So "5" passes in an integer field and "e" beeps. A float without a
    // display format is left to the field's own IsValidChar. Control codes are not tested here.
    if (integer || (floating && !GetEffectiveDisplayFormat().empty())) {
      if (Key >= u' ') {
        ok = Key == u'+' || Key == u'-' || (Key >= u'0' && Key <= u'9');
        if (floating) ok = ok || Key == u'E' || Key == u'e' || Key == FormatSettings.DecimalSeparator;
      }
    } else if (Key >= u' ') {
      ok = field->IsValidChar(Key);
    }
    if (!ok) {
      MessageBeep(0);
      Key = 0;
    }
  }
  switch (Key) {
    // These codes leave without touching the record. Missing from the list are 8 (Backspace), 22
    // (Ctrl+V) and 24 (Ctrl+X), which change text and so reach the default branch that starts
    // editing.
    case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 7:
    case 10: case 11: case 12: case 14: case 15: case 16: case 17: case 18: case 19: case 20: case 21:
    case 23: case 25: case 26: case 28: case 29: case 30: case 31:
      return;
    case u'\r':
      // An Enter that is not text is swallowed inside a Keyflow grid and otherwise left in Key for
      // the caller.
      if (EffectiveReadOnly() || !GetWantReturns()) {
        if (ParentIs(u"TkfCustomDBGrid")) Key = 0;
      } else {
        FDataLink->Edit();
        SetModifiedState(true);
      }
      return;
    case 27:
      // Escape takes the change back, then is consumed, and the focus returns to the Keyflow grid
      // if the edit sits in one.
      Reset();
      Invalidate();
      Key = 0;
      if (ParentIs(u"TkfCustomDBGrid") && GetParent()->CanFocus()) GetParent()->SetFocus();
      return;
    default:
      // The edit is started and marked as modified even when the text itself cannot be typed into;
      // in that case the character alone is dropped.
      FDataLink->Edit();
      SetModifiedState(true);
      if (!CanEditText()) Key = 0;
      return;
  }
}

bool TkfDBCustomEdit::ParentIs(const String& className) const {
  return GetParent() && kfObjectInheritsFrom(GetParent(), className);
}

// ---- date and time fill

bool TkfDBCustomEdit::DateFill(Char& Key) {
  const bool date = IsDateEdit();
  const bool time = IsTimeEdit();
  const bool dateTime = IsDateTimeEdit();
  // A false result means the space was not used and is typed as usual; true means it was consumed.
  // One press adds one piece: with month first and no leading zeros, 5 March 2024 grows as "3/",
  // "3/5/", "3/5/2024".
  if (!(date || time || dateTime) || WindowReadOnly()) return false;
  String text = GetEditText();
  const int length = static_cast<int>(text.size());
  // An empty text counts as fully selected, so both cases start a new value. Otherwise the
  // selection must reach the end of the text, since the fill can only append.
  const bool allSelected = length == 0 || (GetSelStart() == 0 && GetSelLength() == length);
  if (!allSelected && GetSelStart() + GetSelLength() < length) return false;
  if (GetReadOnly()) {
    MessageBeep(0);
    return false;
  }
  // From here on the space is consumed, even if the edit turns out to be read-only and nothing is
  // filled.
  Key = 0;
  if (EffectiveReadOnly()) return true;
  FDataLink->Edit();
  if (allSelected) text.clear();
  const TDateTime now = Now();
  WORD year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
  DecodeDate(now, year, month, day);
  DecodeTime(now, hour, minute, second, ms);
  const Char ds = FormatSettings.DateSeparator;
  const Char ts = FormatSettings.TimeSeparator;
  const String& shortDate = FormatSettings.ShortDateFormat;
  const String lowerDate = AnsiLowerCase(shortDate);
  // Writes the whole text back with the caret at its end, where the next press expects it, and
  // yields DateFill's true result.
  auto finish = [&] {
    ReplaceEditText(text, static_cast<int>(text.size()));
    SetModifiedState(true);
    return true;
  };
  TkfDateTimePart part;
  if (time) {
    part = kfTimePartAtCaret(static_cast<int>(text.size()), text);
  } else if (allSelected) {
    // A new value begins with the part that comes first in the short date format.
    switch (kfGetDateOrder(shortDate)) {
      case kfdoDMY: part = kfdtpDay; break;
      case kfdoYMD: part = kfdtpYear; break;
      default: part = kfdtpMonth; break;
    }
  } else if (!HoldsComplete(text, ds) && !EndsWith(text, ds)) {
    // The last part was typed without its separator, so this press adds just that: "3/5" becomes
    // "3/5/".
    text += ds;
    return finish();
  } else {
    part = kfDateTimePartAtCaret(static_cast<int>(text.size()), text, false);
  }
  const bool completeDate = !time && HoldsComplete(text, ds);
  // Once the date is complete, as in "3/5/2024", a date part at the caret is read as the hour, so
  // that a date-time edit goes on with the time instead of appending a second year.
  if ((completeDate || time) && (part == kfdtpDay || part == kfdtpMonth || part == kfdtpYear)) part = kfdtpHour;
  auto dateSeparator = [&] {
    // Adds no third separator, so the last part of the date stays bare.
    if (!EndsWith(text, ds) && CountOf(text, ds) < 2) text += ds;
  };
  switch (part) {
    case kfdtpDay:
      // A "dd" in the format asks for the leading zero: the 5th gives "05", with a single "d" it
      // gives "5". The month below follows "mm" in the same way.
      text += lowerDate.find(u"dd") != String::npos ? TwoDigits(day) : IntToStr(day);
      dateSeparator();
      return finish();
    case kfdtpMonth:
      text += lowerDate.find(u"mm") != String::npos ? TwoDigits(month) : IntToStr(month);
      dateSeparator();
      return finish();
    case kfdtpYear:
      // Without "yyyy" the year is cut to two digits, 2005 giving "05".
      text += shortDate.find(u"yyyy") != String::npos ? IntToStr(year) : TwoDigits(year % 100);
      dateSeparator();
      return finish();
    default: break;
  }
  // A date edit ends here: a complete date is written back unchanged.
  if (date) return finish();
  const String& am = FormatSettings.TimeAMString;
  const String& pm = FormatSettings.TimePMString;
  const String upper = AnsiUpperCase(text);
  // On a 24-hour clock (no AM string) the time is finished at two separators with digits after
  // them, as in "14:05:09". With an AM string it is finished once a marker is found, whatever its
  // case.
  const bool finished = am.empty() ? HoldsComplete(text, ts)
                                   : (upper.find(AnsiUpperCase(am)) != String::npos ||
                                      (!pm.empty() && upper.find(AnsiUpperCase(pm)) != String::npos));
  if (finished) return finish();
  // On a 12-hour clock "2:05:09" still lacks its marker, so the seconds are not appended a second
  // time.
  if (part == kfdtpSecond && !am.empty() && HoldsComplete(text, ts)) part = kfdtpAMPM;
  switch (part) {
    case kfdtpHour:
      // The date and the time are parted by a space, which takes a press of its own; the hour
      // follows on the next.
      if (dateTime && !time && !EndsWith(text, u' ')) {
        text += u' ';
        return finish();
      }
      // The 12-hour clock has no hour 0: 0 and 12 give 12, and 13 gives 1.
      if (!am.empty()) text += IntToStr(hour % 12 == 0 ? 12 : hour % 12);
      else text += IntToStr(hour);
      text += ts;
      return finish();
    case kfdtpMinute:
      // A typed hour such as "14" first gets its separator; from "14:" the next press gives
      // "14:05:".
      if (!EndsWith(text, ts)) {
        text += ts;
        return finish();
      }
      text += TwoDigits(minute) + ts;
      return finish();
    case kfdtpSecond:
      text += TwoDigits(second);
      return finish();
    case kfdtpAMPM:
      if (!EndsWith(text, u' ')) text += u' ';
      // Noon, hour 12, counts as PM and midnight, hour 0, as AM.
      text += hour < 12 ? u"AM" : u"PM";
      return finish();
    default: return finish();
  }
}

// ---- keys inside a grid

void TkfDBCustomEdit::KeyDown(WORD& Key, TShiftState Shift) {
  TWinControl* grid = ParentGrid();
  const int length = static_cast<int>(GetEditText().size());
  const int selStart = GetSelStart();
  const int selEnd = selStart + GetSelLength();
  const bool allSelected = selStart == 0 && selEnd == length;
  // A text blob with a partial selection or a caret inside its text keeps its keys, as the user is
  // moving within it. Fully selected or empty, it behaves like any other cell.
  if (grid && !(IsTextBlobField() && !allSelected)) {
    const bool alt = Shift.Contains(ssAlt);
    const bool ctrl = Shift.Contains(ssCtrl);
    const bool shift = Shift.Contains(ssShift);
    const bool inspector = kfIsInInspector(this);
    const bool alwaysShowEditor =
        kfObjectInheritsFrom(grid, u"TkfDBGrid") && kfGridHasOption(grid, u"dgAlwaysShowEditor");
    // The caret can go no further left: it is at the start, the whole text is selected, or a
    // masked edit has its first character selected.
    const bool atStart = selStart == 0 && (selEnd == 0 || selEnd == length || (IsMasked() && selEnd == 1));
    const bool atEnd = (selStart == 0 || selStart == selEnd) && selEnd == length;
    bool toGrid = false;
    switch (Key) {
      // An unchanged edit lets the grid have Escape; a changed one keeps it, and KeyPress then
      // resets the text.
      case VK_ESCAPE: toGrid = !GetModified(); break;
      case VK_PRIOR: case VK_NEXT: case VK_UP: case VK_DOWN: toGrid = !alt; break;
      case VK_HOME: toGrid = alwaysShowEditor && (ctrl || atStart); break;
      case VK_LEFT: toGrid = !inspector && alwaysShowEditor && (ctrl || atStart); break;
      case VK_END: toGrid = alwaysShowEditor && (ctrl || atEnd); break;
      case VK_RIGHT: toGrid = !inspector && alwaysShowEditor && (ctrl || atEnd); break;
      // Shift+Insert is the paste key and stays with the edit; plain Insert goes to the grid.
      case VK_INSERT: toGrid = !shift; break;
      case VK_DELETE: toGrid = ctrl; break;
      case VK_F2:
        // If the grid's handler leaves F2 alone, the key drops the selection and puts the caret at
        // its end, so that typing no longer replaces the cell.
        if (grid->OnKeyDown) grid->OnKeyDown(grid, Key, Shift);
        if (Key == VK_F2) {
          if (CanEditText()) Perform(EM_SETSEL, static_cast<WPARAM>(selEnd), selEnd);
          Key = 0;
          return;
        }
        break;
      default: break;
    }
    // A text that cannot be edited has no use for caret keys, so these go to the grid even where
    // the rules above kept them.
    if (!CanEditText() && (Key == VK_END || Key == VK_HOME || Key == VK_LEFT || Key == VK_RIGHT)) toGrid = true;
    if (toGrid) {
      GiveKeyToGrid(Key, Shift);
    } else if (Key != 0 && grid->OnKeyDown) {
      TCustomForm* form = GetParentForm(this);
      const bool active = form && form->GetActiveControl() == this;
      // The grid's handler also sees keys the edit keeps, except Enter and Tab arriving while the
      // edit is not the form's active control.
      if (!((Key == VK_RETURN || Key == VK_TAB) && !active)) grid->OnKeyDown(grid, Key, Shift);
    }
  }
  if (Key == 0) return;
  TkfCustomMaskEdit::KeyDown(Key, Shift);
  // Delete and Shift+Insert change the text without a typed character, so KeyPress does not start
  // the edit for them; it is done here.
  if (Key == VK_DELETE || (Key == VK_INSERT && Shift.Contains(ssShift))) {
    if (GetDataSource()) {
      if (EffectiveReadOnly()) {
        Key = 0;
      } else {
        FDataLink->Edit();
        SetModifiedState(true);
      }
    } else if (!GetReadOnly()) {
      SetWindowReadOnly(false);
    }
  }
}

// ---- window-level keys and the clipboard

void TkfDBCustomEdit::Dispatch(TMessage& M) {
  switch (M.Msg) {
    case WM_KEYDOWN: {
      if (kfIsDesigning(this)) break;
      const WORD key = static_cast<WORD>(M.WParam);
      if (key != VK_RETURN && key != VK_TAB && key != VK_ESCAPE) break;
      const bool ctrl = GetKeyState(VK_CONTROL) < 0;
      // A wanted return is text and goes on to the inherited handling; Ctrl+Enter continues below
      // as a command.
      if (key == VK_RETURN && GetWantReturns() && !ctrl) break;
      // Returning here keeps the message from the inherited Dispatch, so the edit does not act on
      // a key the grid was given. Tab goes to the grid only if goTabs is set; Enter needs no
      // option.
      if (TWinControl* grid = ParentGrid(); grid && (key == VK_RETURN || (key == VK_TAB && kfGridHasOption(grid, u"goTabs")))) {
        if (grid->CanFocus()) grid->SetFocus();
        if (grid->Focused()) grid->Perform(WM_KEYDOWN, key, M.LParam);
        return;
      }
      if (!Patch[3] && (key == VK_RETURN || key == VK_ESCAPE) && IsMultiLine() &&
          (!GetModified() || (key == VK_RETURN && !GetWantReturns()))) {
        // A multi-line window keeps every key: the form's default and cancel buttons get them here.
        if (TCustomForm* form = GetParentForm(this); form && form->Perform(CM_DIALOGKEY, key, M.LParam) != 0) return;
      }
      break;
    }
    case CM_WANTSPECIALKEY:
      // A changed text keeps Escape: it takes the change back.
      if (M.WParam == VK_ESCAPE && GetModified()) {
        M.Result = 1;
        return;
      }
      break;
    case WM_PAINT:
      // A grid paints a copy of the edit into a cell: its context, and the cell's height.
      if (M.WParam && GetControlState().Contains(csPaintCopy)) {
        CustomPaint(reinterpret_cast<HDC>(M.WParam), static_cast<int>(M.LParam));
        return;
      }
      break;
    case WM_VSCROLL:
      // Scrolling an unfocused transparent edit, or one inside a Keyflow grid, edits it.
      if (HandleAllocated() && !Focused() && CanFocus() && (isTransparentEffective() || ParentIs(u"TkfCustomDBGrid")))
        SetFocus();
      break;
    case WM_ERASEBKGND:
      // Result 1 tells Windows that the background is dealt with, so what lies behind the edit
      // stays visible.
      if (isTransparentEffective() && !FFocused) {
        M.Result = 1;
        return;
      }
      break;
    case CM_TEXTCHANGED:
      // In this state WM_ERASEBKGND erases nothing, so a new text needs the frame's refresh.
      if (isTransparentEffective() && !FFocused) GetFrame()->RefreshTransparentText(false, true, false);
      break;
    case WM_PASTE: PasteText(GetClipboardText()); return;
    case WM_CUT:
      // A read-only edit drops the cut as a whole, before the inherited handler can run.
      if (EffectiveReadOnly()) return;
      // Editing has to begin before the inherited handler changes the text.
      EnsureEditing();
      TkfCustomMaskEdit::Dispatch(M);
      SetModifiedState(true);
      DoRefreshValidationDisplay(String());
      return;
    case WM_CLEAR:
      if (EffectiveReadOnly()) return;
      EnsureEditing();
      TkfCustomMaskEdit::Dispatch(M);
      SetModifiedState(true);
      return;
    default: break;
  }
  TkfCustomMaskEdit::Dispatch(M);
}

void TkfDBCustomEdit::PasteText(const String& Text) {
  if (!GetDataSource()) {
    if (GetReadOnly()) return;
    SetWindowReadOnly(false);
  }
  // Tested again for the unbound edit too, after its window state was lifted.
  if (EffectiveReadOnly()) return;
  // A borderless edit is a multi-line window: it takes only the first line.
  String text = Text;
  if (GetBorderStyle() == bsNone && !GetWordWrap() && !GetPasswordChar()) text = text.substr(0, text.find(u'\r'));
  // Caret and length are taken before the paste, as the caret correction below compares them with
  // the state after it.
  const int caret = GetSelStart();
  const int before = static_cast<int>(GetEditText().size());
  EnsureEditing();
  TkfCustomMaskEdit::PasteText(text);
  SetModifiedState(true);
  // The mask comes before the caret correction, so that characters it adds are counted.
  if (HavePictureMask()) ApplyMask();
  // A caret still at 0 is moved behind the pasted text: with nothing selected, a length going from
  // 3 to 8 puts it at 5.
  if (caret == 0 && GetSelStart() == 0) SetSelStart(static_cast<int>(GetEditText().size()) - before);
  DoRefreshValidationDisplay(String());
}
