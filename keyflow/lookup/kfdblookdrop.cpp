// The lookup combo's drop-down: opening the grid under the edit, taking a
// row's values, the check of a typed text that is in no record, closing on
// a press elsewhere; and the keys of the edit.
#include <algorithm>

#include "keyflow/common/KFDrawUtils.h"
#include "keyflow/common/KFListFormats.h"
#include "keyflow/common/KFPropAccess.h"
#include "keyflow/edits/kfdropdownhook.h"
#include "keyflow/common/KFStrings.h"
#include "keyflow/lookup/kfdblook.h"
#include "platform/data/DBFields.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/ExtCtrlsTimer.h"
#include "platform/vcl/Forms.h"
#include "platform/win/Messages.h"
#include "platform/win/WinUser.h"

namespace {

constexpr char16_t kNoLookupTable[] = u"No lookup table specified!";
// Marks that Backspace or Delete shortened the text under match-text completion.
constexpr char16_t kDeletedMarker[] = u"~~~~";

// Gives an empty string for a null field, so callers can pass a value or display field that may
// not be assigned.
String FieldText(const TField* field) { return field ? field->GetText() : String(); }

// The point is in screen coordinates, as GetWindowRect returns them. The right and bottom edges
// are outside: a window from x 100 to 300 holds 299 but not 300. A control without a handle holds
// no point, and none is created for the test.
bool InWindow(TWinControl* control, POINT pt) {
  if (!control || !control->HandleAllocated()) return false;
  RECT r{};
  GetWindowRect(control->GetHandle(), &r);
  return pt.x >= r.left && pt.x < r.right && pt.y >= r.top && pt.y < r.bottom;
}

// A key (virtual key code) that changes the text.
bool IsEditKey(WORD key) {
  // The range 0x30 to 0x6F takes in the digits, the letters and the numeric keypad and stops just
  // before F1 (0x70). Codes above Scroll Lock (0x91) take in the punctuation keys.
  return key == VK_BACK || key == VK_SPACE || key == VK_DELETE || (key >= 0x30 && key <= 0x6F) || key > 0x91;
}

// A character that changes the text: a character code is no key code ('p' is
// the number of F1, '!' that of PageUp).
bool IsEditChar(Char ch) { return ch == u'\b' || (ch >= u' ' && ch != 0x7F); }

// Sets a flag for one scope and clears it on every way out, exceptions included. It ends at false,
// not at the earlier value, so an inner guard on the same flag would end the outer one too.
struct TFlagGuard {
  bool& flag;
  explicit TFlagGuard(bool& f) : flag(f) { flag = true; }
  ~TFlagGuard() { flag = false; }
};

}  // namespace

// ---- opening

void TkfDBCustomLookupCombo::DropDown() {
  // The handlers fired below may call DropDown again; such a nested call returns here at once.
  // Opening runs in a fixed order: settle the text, prepare columns, size and place the grid, show
  // it, then hook the mouse.
  if (InDropDownEvent) return;
  TFlagGuard guard(InDropDownEvent);
  // True when typing opens the list rather than a click or a key such as F4. The value is then not
  // looked up again and the text is not selected, so the user can go on typing.
  const bool autoDrop = InAutoDropDown;
  const bool valueIsDisplay = FGrid->GetValueFld() && FGrid->GetValueFld() == FGrid->GetDisplayFld();
  if (valueIsDisplay && !autoDrop) FFieldLink->UpdateRecord();
  // With a custom search assigned, the pending text goes through the link first, and the values
  // that Escape brings back are taken afresh from that state.
  if (OnPerformCustomSearch) {
    FFieldLink->UpdateRecord();
    OldDisplayValue = GetText();
    OldLookupValue = GetLookupValue();
  }
  if (OnBeforeDropDown) OnBeforeDropDown(this);
  // Read after OnBeforeDropDown, so a table that the handler assigns is the one used. Without a
  // table the method leaves before hints or the mouse hook are touched, and nothing has to be
  // undone.
  TDataSet* table = GetLookupTable();
  if (!table) {
    MessageDlg(kNoLookupTable, mtWarning, TMsgDlgButtons{mbOK}, 0);
    RefreshButton();
    return;
  }
  FGrid->SetColor(FDropDownGridOptions->GetColor());
  FGrid->SetTitleLines(FDropDownGridOptions->GetTitleLines());
  FGrid->SetTitleAlignment(FDropDownGridOptions->GetTitleAlignment());
  if (GetDroppedDown() || GetWidth() <= 20) return;

  // No row is highlighted yet. CloseUp copies the second and third values just when this is 0 or
  // more.
  FGrid->FHiliteRow = -1;
  TStrings* selected = GetSelected();
  // With no columns chosen, one is built from the display field of a linked lookup or else the
  // first name in the semicolon list. The entry is name, width and title split by tabs, such as
  // CustName, 30, Customer; GetColumnsWidth reads the same layout.
  if (selected->GetCount() == 0) {
    int pos = 1;
    const String name = IsLinkedLookupField() && FGrid->GetDisplayFld() ? FGrid->GetDisplayFld()->GetFieldName()
                                                                        : Trim(kfNextToken(GetLookupField(), u";", pos));
    if (TField* field = table->FindField(name))
      selected->Add(name + u"\t" + IntToStr(field->GetDisplayWidth()) + u"\t" + field->GetDisplayLabel());
  }
  // An opening by hand moves to the current value with DoLookup. For a query that has a data
  // source of its own, the record is put into edit mode before that lookup, provided its data set
  // can be modified.
  if (!autoDrop) {
    if (kfObjectInheritsFrom(table, u"TkfQuery") && kfGetDataSource(table) && GetDataSource() &&
        GetDataSource()->GetDataSet() && GetDataSource()->GetDataSet()->GetCanModify())
      EditField();
    FGrid->DoLookup(true);
  }
  if (FUseTFields) kfApplySelectedToFields(table, selected);
  else FGrid->LayoutChanged();
  if (OnDropDown) OnDropDown(this);

  FItemCount = FDropDownCount == 0 ? 1 : FDropDownCount;
  const int titleOffset = FGrid->GetListTitleOffset();
  // Captures FItemCount by reference, so calling it again after the count shrinks gives the
  // smaller height. With 8 items, one title line, title offset 1 and rows of 17 pixels plus a row
  // line, it gives (1 + 8) * 18 + 3 + 2 = 167, plus ExtraHeight.
  auto gridHeight = [&] {
    const int rowHeight = FGrid->GetDefaultRowHeight() + (GetOptions().Contains(loRowLines) ? 1 : 0);
    return (titleOffset * FDropDownGridOptions->GetTitleLines() + FItemCount) * rowHeight + 3 * titleOffset +
           ExtraHeight + 2;
  };
  FGrid->BeAccurate = true;
  FGrid->SetHeight(gridHeight());
  // Hints are off while the list is open. The saved setting is put back by the Cleanup object in
  // CloseUp, so each completed opening has to end there.
  if (Application) {
    OldShowHint = Application->GetShowHint();
    Application->SetShowHint(false);
  }
  PositionDropDown();
  FGrid->UpdateRowCount();
  FGrid->BeAccurate = false;

  // A TkfTable with one of these variables set keeps the full height however few records it has
  // now. A variable that gives no Boolean counts as false.
  const bool narrowing = kfObjectInheritsFrom(table, u"TkfTable") &&
                         (VarToBoolDef(kfGetVariable(table, u"SyncSQLByRange"), false) ||
                          VarToBoolDef(kfGetVariable(table, u"isSQLBased"), false) ||
                          VarToBoolDef(kfGetVariable(table, u"NarrowSearch"), false));
  const int records = FGrid->GetDataLink()->GetRecordCount();
  // A short list shrinks to its records: 3 records with room for 8 give 3 rows, and an empty table
  // still gets one. The records are counted after the grid has had its full size, since the data
  // link counts what its buffer holds.
  if (!GetOptions().Contains(loFixedDropDownHeight) && records < FItemCount && !narrowing) {
    FItemCount = std::max(1, records);
    FGrid->BeAccurate = true;
    FGrid->SetHeight(gridHeight());
    {
      // The new window must not make the combo read its value again.
      TFlagGuard skip(SkipDataChange);
      FGrid->SetShowVertScrollBar(false);
      // GetColumnsWidth(1) leaves out the last column, so the horizontal bar appears when the
      // columns before it are already wider than the grid.
      FGrid->SetShowHorzScrollBar(FGrid->GetWidth() < GetColumnsWidth(1));
      // Creates the window now, while SkipDataChange is set. Left to the first GetHandle further
      // down, the creation would fall outside the guard.
      FGrid->HandleNeeded();
    }
    FGrid->BeAccurate = false;
    PositionDropDown();
  } else if (!FGrid->GetShowVertScrollBar()) {
    // An earlier opening may have shrunk the list and removed its vertical bar; a full list gets
    // it back here.
    TFlagGuard skip(SkipDataChange);
    FGrid->SetShowVertScrollBar(true);
    FGrid->HandleNeeded();
  }
  if (GetLookupField().empty()) FGrid->FDisplayValue = GetText();
  FGrid->SetColumnAttributes();
  FGrid->UpdateRowCount();
  FGrid->UpdateScrollBar();
  // Shown without activation, and the focus is then set to the edit. Keys keep arriving at the
  // combo, whose KeyDown hands the moving keys to the grid.
  ShowWindow(FGrid->GetHandle(), SW_SHOWNOACTIVATE);
  FGrid->SetVisible(true);
  // The shown value counts as already searched, so releasing a key that did not change the text
  // starts no search for it.
  FLastSearchKey = FGrid->GetDisplayValue();
  if (HandleAllocated()) ::SetFocus(GetHandle());
  UpdateEditReadOnly();
  if (!autoDrop) {
    // Under match-text, a selection that starts past the first character is the completed tail. It
    // is left alone so that the next letter replaces just that tail; otherwise the whole text is
    // selected.
    if (!(FShowMatchText && GetSelLength() > 0 && GetSelStart() != 0)) SelectAllIfTyping();
  }
  if (HandleAllocated()) ShowCaret(GetHandle());
  Invalidate();
  // One hook for every open drop-down of the process, counted per drop-down:
  // another combo closing or going never takes it from under this one.
  kfDropDownHook::Open(this, [this](UINT message, POINT pt) { DropDownMouse(message, pt); });
  // Tells CloseUp that a hook is to be given back, so one Open is matched by one Close.
  FDropDownHookOpen = true;
}

// Adds up the pixel width of the columns without the last Skip ones, starting from the room for a
// scroll bar. Display widths are in characters and are measured in digits: with 7-pixel digits, a
// width of 10 and a 1-pixel line give 71. A title of 90 pixels would make that column 90. If Skip
// reaches the column count, just the starting width is left.
int TkfDBCustomLookupCombo::GetColumnsWidth(int Skip) {
  int width = GetSystemMetrics(SM_CXHTHUMB) + 1;
  TCanvas* canvas = FGrid->GetCanvas();
  canvas->SetFont(FGrid->GetFont());
  const int digit = canvas->TextWidth(u"0");
  const int line = FGrid->GetGridLineWidth();
  const bool titles = GetOptions().Contains(loTitles);
  if (FUseTFields) {
    const int n = FGrid->GetFieldCount() - Skip;
    for (int i = 0; i < n; ++i) {
      TField* field = FGrid->GetFields(i);
      int w = digit * field->GetDisplayWidth() + line;
      if (titles) {
        // The title is measured in its own font, and the grid's font is put back for what is drawn
        // or measured next.
        canvas->SetFont(FGrid->GetTitleFont());
        w = std::max(w, canvas->TextWidth(field->GetDisplayLabel()));
        canvas->SetFont(FGrid->GetFont());
      }
      width += w;
    }
  } else {
    TStrings* selected = GetSelected();
    const int n = selected->GetCount() - Skip;
    for (int i = 0; i < n; ++i) {
      int pos = 1;
      const String entry = selected->Get(i);
      // Skips the field name. Each call moves pos to the next token, so name, width and title have
      // to be taken in this order. A width that is no number counts as 0.
      kfNextToken(entry, u"\t", pos);
      int w = StrToIntDef(kfNextToken(entry, u"\t", pos), 0) * digit + line;
      if (titles) {
        canvas->SetFont(FGrid->GetTitleFont());
        w = std::max(w, canvas->TextWidth(kfNextToken(entry, u"\t", pos)));
        canvas->SetFont(FGrid->GetFont());
      }
      width += w;
    }
  }
  return width;
}

// Puts the list under the edit, or above it where the room below is too small. With a bordered
// edit at y 700, 21 high, a list of 167 and a work height of 768, y is 720, and 720 + 167 is past
// 768, so it becomes 700 - 167 + 1 = 534. If it does not fit above either, it goes below again.
void TkfDBCustomLookupCombo::PositionDropDown() {
  if (GetWidth() <= 20) return;
  const TPoint origin = ClientToScreen(TPoint{0, 0});
  const int gridHeight = FGrid->GetHeight();
  int y = origin.y + GetHeight() - (GetBorderStyle() != bsNone ? 1 : 0);
  RECT work{};
  const int workHeight = SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0) ? work.bottom - work.top
                                                                            : GetSystemMetrics(SM_CYSCREEN);
  if (y + gridHeight > workHeight) {
    y = origin.y - gridHeight + 1;
    if (y < 0) y = origin.y + GetHeight() - 1;
  }
  const int line = FGrid->GetGridLineWidth();
  const int buttonWidth = FBtnControl->GetWidth();
  int w = FDropDownWidth;
  // A drop-down width of 0 means as wide as the contents: columns, grid lines and the button.
  if (w == 0) w = GetColumnsWidth(0) + FGrid->GetColCount() * line + buttonWidth;
  int x = origin.x;
  if (FDropDownAlignment == taRightJustify) {
    // Right-justified, the list grows to the left. For an edit at x 300, 200 wide, and a wanted
    // width of 600, it is cut to 498 and starts at x 3. The lower limit is applied last, so the
    // list is not narrower than the edit less 4 pixels.
    w = std::max(GetWidth() - 4, std::min(origin.x + GetWidth() - 2, w));
    x = origin.x + GetWidth() - w + 1;
  } else {
    w = std::max(GetWidth() - 4, std::min(GetSystemMetrics(SM_CXSCREEN) - origin.x - 2, w));
  }
  int h = gridHeight;
  // When the columns before the last do not fit, the height is worked out again with room for the
  // horizontal scroll bar, which would otherwise cover a row.
  if (GetColumnsWidth(1) + FGrid->GetColCount() * line + buttonWidth + 1 >= w && FItemCount > 0) {
    const bool rowLines = GetOptions().Contains(loRowLines);
    h = GetSystemMetrics(SM_CYHSCROLL) +
        (FGrid->GetDefaultRowHeight() + (rowLines ? 1 : 0)) * (FGrid->GetListTitleOffset() + FItemCount) +
        (rowLines ? -2 : 0) + ExtraHeight + 5;
  }
  TCustomForm* form = GetParentForm(this);
  // Over a stay-on-top form an ordinary window would open behind the form, so the list has to be
  // topmost as well.
  const HWND after = form && form->GetFormStyle() == fsStayOnTop ? HWND_TOPMOST : HWND_TOP;
  FGrid->SetBounds(x, y, w, h);
  SetWindowPos(FGrid->GetHandle(), after, x, y, w, h, SWP_NOACTIVATE);
}

// ---- closing

void TkfDBCustomLookupCombo::DropDownMouse(UINT message, POINT pt) {
  // Called by the hook for presses anywhere, so it first drops what is no left press and what
  // comes while this combo is not the active control with an open list. The message is posted, so
  // the press is dealt with before the list closes. Its LParam of 0 names no sender, and
  // CMCancelMode therefore takes it as a press elsewhere.
  if ((message != WM_LBUTTONDOWN && message != WM_NCLBUTTONDOWN) || !Screen) return;
  if (Screen->GetActiveControl() != this || !GetDroppedDown() || !HandleAllocated()) return;
  if (!InWindow(FGrid, pt) && !InWindow(this, pt)) PostMessage(GetHandle(), CM_CANCELMODE, 0, 0);
}

void TkfDBCustomLookupCombo::CMCancelMode(TMessage& M) {
  // Typed text that came from no row marks the link as modified before the sender is looked at, so
  // this also happens for a press on the combo's own parts.
  if (GetModified() && !InList) {
    EditField();
    if (FFieldLink->GetEditing()) FFieldLink->Modified();
  }
  auto* sender = reinterpret_cast<TObject*>(M.LParam);
  // LParam carries the control that was pressed. A press on the edit, its button or the grid
  // belongs to the combo and leaves the list open.
  if (sender == this || sender == FBtnControl || sender == FButton || sender == FGrid) return;
  if (GetDroppedDown()) {
    TakeHighlightedRecord();
    if (InList) ApplyListChoice(this);
  }
  // Also reached with the list closed; CloseUp then just checks the typed text.
  CloseUp(true);
}

// Puts the grid's display value into the edit as a choice from the list. Edit mode is asked for
// first, because a bound combo that did not get it must keep its text. A linked field goes ahead
// without edit mode, but not over a read-only table or in a read-only combo.
void TkfDBCustomLookupCombo::ApplyListChoice(TObject*) {
  InList = true;
  if (!FFieldLink->GetDataSource() || FFieldLink->GetEditing() || GetModified()) FFieldLink->Edit();
  const bool linked = IsLinkedLookupField();
  TDataSet* dataSet = GetDataSource() ? GetDataSource()->GetDataSet() : nullptr;
  const bool readOnlyTable = dataSet && kfObjectInheritsFrom(dataSet, u"TTable") && kfGetReadOnly(dataSet);
  if ((!FFieldLink->GetDataSource() || FFieldLink->GetEditing() || linked) &&
      (!linked || (!readOnlyTable && !GetReadOnly()))) {
    FFieldLink->Modified();
    {
      TFlagGuard modifiedInChange(SetModifiedInChangeEvent);
      SetText(FGrid->GetDisplayValue());
    }
    SelectAllIfTyping();
    if (HandleAllocated()) ShowCaret(GetHandle());
    // The chosen text counts as searched, so releasing the key that chose it does not search for
    // it again.
    FLastSearchKey = GetText();
  }
}

// Goes back to the values saved on entry, on opening or at the last accepted change. The text is
// set by hand just when SetDisplayValue did not bring it back. A linked field's stored value is
// left as it is.
void TkfDBCustomLookupCombo::RestoreOld() {
  SetDisplayValue(OldDisplayValue);
  if (GetText() != OldDisplayValue) SetText(OldDisplayValue);
  if (!IsLinkedLookupField()) FGrid->FValue = OldLookupValue;
  FGrid->FDisplayValue = OldDisplayValue;
}

// Runs when CloseUp is called with the list already closed, such as on losing the focus. With
// OnNotInList assigned, the handler decides about a text that no record matches. Without it, a
// typing combo that stores another field goes back to the old text. Where the stored field is the
// displayed one, free text stays.
void TkfDBCustomLookupCombo::CheckTypedText() {
  TField* display = FGrid->GetDisplayFld();
  if (!display) return;
  const bool valueIsDisplay = FGrid->GetValueFld() == display;
  if (OnNotInList) {
    // A handler that opens a dialog takes the focus away and so leads back here;
    // ProcessingNotInList stops a second question about the same text.
    if (GetText() == OldDisplayValue || ProcessingNotInList) return;
    if (!IsLinkedLookupField() && display->GetCalculated()) return;
    SetSearchOrder(true);
    if (!GetText().empty()) {
      // An empty last key differs from the text, so the text counts as not yet searched. InList
      // after the search says whether a record was found.
      FLastSearchKey.clear();
      RunSearch(this);
    } else {
      InList = false;
    }
    if (!InList) {
      // A handler that leaves the argument untouched accepts the text.
      bool accepted = true;
      {
        TFlagGuard processing(ProcessingNotInList);
        if (!GetText().empty()) {
          OnNotInList(this, GetLookupTable(), GetText(), accepted);
          kfPostPendingLButtonUp();
        }
        if (!accepted) {
          RestoreOld();
          if (Focused()) SelectAll();
        }
      }
    }
    // The text now counts as settled, and the next call with the same text returns early without
    // asking again.
    OldDisplayValue = GetText();
    return;
  }
  if (FStyle == csDropDown && !valueIsDisplay && GetText() != OldDisplayValue && !ProcessingNotInList) {
    if (!GetText().empty()) {
      FLastSearchKey.clear();
      RunSearch(this);
    } else {
      InList = false;
    }
    if (!InList) RestoreOld();
  }
}

// Ends the drop-down: true takes over the text or row, false gives it up. Typed text outside the
// list is settled first, then the result goes to the edit, the linked fields or the bound field,
// and last the lookup table is brought in step and OnCloseUp is told.
void TkfDBCustomLookupCombo::CloseUp(bool modified) {
  if (InCloseUpEvent) return;
  if (!GetDroppedDown()) {
    CheckTypedText();
    return;
  }
  // Runs on each way out from here on, including the return after a refused text and an exception
  // from the field. Without it the grid could stay visible, or the hook and the hidden hints
  // outlive the drop-down.
  struct Cleanup {
    TkfDBCustomLookupCombo* self;
    ~Cleanup() {
      self->FGrid->SetVisible(false);
      self->InCloseUpEvent = false;
      if (self->FDropDownHookOpen) {
        kfDropDownHook::Close(self);
        self->FDropDownHookOpen = false;
      }
      if (Application) Application->SetShowHint(self->OldShowHint);
    }
  } cleanup{this};
  InCloseUpEvent = true;
  // Kept because InList is set to true further down for typed text too; the later branches need to
  // know whether a row was really chosen.
  const bool inList = InList;
  bool accepted = false;
  const bool linked = IsLinkedLookupField();
  TDataSet* dataSet = GetDataSource() ? GetDataSource()->GetDataSet() : nullptr;
  TField* display = FGrid->GetDisplayFld();
  const bool valueIsDisplay = FGrid->GetValueFld() && FGrid->GetValueFld() == display;

  if (modified && !inList) {
    if (FFieldLink->GetEditing() || linked || (!dataSet && !GetReadOnly())) {
      // The list is hidden before the handler runs, so it does not cover a dialog the handler
      // shows.
      FGrid->SetVisible(false);
      Invalidate();
      InList = true;
      if ((FStyle == csDropDown && valueIsDisplay) || OnNotInList) {
        accepted = true;
        if (OnNotInList && !GetText().empty()) {
          TFlagGuard processing(ProcessingNotInList);
          OnNotInList(this, GetLookupTable(), GetText(), accepted);
          kfPostPendingLButtonUp();
        }
        if (accepted) OldDisplayValue = GetText();
        // A refused text brings back both old values and leaves at once: no field is written and
        // OnCloseUp is not fired.
        if (!accepted) {
          SetDisplayValue(OldDisplayValue);
          if (GetText() != OldDisplayValue) SetText(OldDisplayValue);
          SetValue(OldLookupValue);
          return;
        }
        if (valueIsDisplay) {
          SetValue(GetText());
          SetDisplayValue(GetText());
          if (GetField() && GetField()->GetText() != GetText()) GetField()->SetAsString(GetText());
        } else if (!linked) {
          // An accepted text stands for a key in another field, which is read from the lookup
          // table's current record. A handler that adds a record must therefore leave the table on
          // it.
          FGrid->FValue = FieldText(FGrid->GetValueFld());
          if (!dataSet) SetText(TypedInText);
        }
      }
    }
  } else if (FStyle == csDropDown && !valueIsDisplay && GetText() != OldDisplayValue && !inList) {
    // Giving up: a text changed by typing goes back to the old one, and the stored value with it
    // unless the field is linked.
    SetDisplayValue(OldDisplayValue);
    if (!linked) FGrid->FValue = OldLookupValue;
    SetText(OldDisplayValue);
  }

  // If the link did not reach edit mode, a bound combo has nothing it may write, and a read-only
  // one neither. A linked field is exempt, as it is written through WriteLinkedFields.
  if (modified && !FFieldLink->GetEditing() && !linked && (dataSet || GetReadOnly())) modified = false;
  if (modified) {
    if (!dataSet) {
      if (inList && !accepted) SetText(valueIsDisplay ? GetLookupValue() : FieldText(display));
      if (inList) {
        ApplyListChoice(this);
      } else if ((!accepted && FStyle == csDropDownList) || !valueIsDisplay) {
        // An unbound combo with a text neither chosen nor accepted is emptied where clearing is
        // allowed, and otherwise goes back to its old values.
        if (FAllowClearKey && !accepted) {
          SetText(String());
          FGrid->FValue.clear();
        } else if (!FAllowClearKey && !accepted) {
          if (FStyle == csDropDownList && GetText() != OldDisplayValue) SetText(OldDisplayValue);
          SetDisplayValue(OldDisplayValue);
          SetValue(OldLookupValue);
        }
      }
    } else if (linked) {
      FGrid->SetVisible(false);
      Update();
      WriteLinkedFields(GetLookupTable(), modified);
      // The text is read back from the field after the write, so the edit shows what the field
      // really holds.
      if (GetField()) SetText(GetField()->GetText());
      SelectAll();
    } else {
      // Worked out afresh from the fields: closing on the row that is already stored counts as no
      // change. With a row highlighted, the second and third values go to the fields of the same
      // name in the combo's own data set; names it lacks are skipped.
      modified = false;
      if (FGrid->GetHiliteRow() >= 0) {
        for (TField* lookupField : {FGrid->GetValueFld2(), FGrid->GetValueFld3()}) {
          if (!lookupField) continue;
          if (TField* own = dataSet->FindField(lookupField->GetFieldName())) {
            if (own->GetText() != lookupField->GetText()) modified = true;
            own->SetAsString(lookupField->GetText());
          }
        }
      }
      if (TField* field = GetField()) {
        if (field->GetText() != FGrid->GetValue()) modified = true;
        if (modified) {
          // Marks the field change below as the combo's own while the write lasts.
          TFlagGuard changing(ChangingFromLink);
          try {
            if (FStyle == csDropDownList && !InList && !valueIsDisplay) SetText(FGrid->GetDisplayValue());
            field->SetAsString(FGrid->GetValue());
          } catch (...) {
            // The field may refuse the value with an exception. With the focus gone, the old text
            // and values return; with the focus still here, the text stays to be corrected. The
            // exception goes on to the caller either way.
            if (!Focused()) {
              FGrid->FDisplayValue = OldDisplayValue;
              FGrid->FValue = OldLookupValue;
              SetText(OldDisplayValue);
            }
            Invalidate();
            throw;
          }
        } else if (FStyle == csDropDownList && !InList) {
          SetText(OldDisplayValue);
          FGrid->FDisplayValue = OldDisplayValue;
        }
      }
      Invalidate();
    }
  }

  FGrid->SetVisible(false);
  Invalidate();
  if (!AllowsTyping() && HandleAllocated()) HideCaret(GetHandle());
  if (modified) {
    if (TDataSet* table = GetLookupTable()) {
      const bool tkf = kfObjectInheritsFrom(table, u"TkfTable");
      if (tkf) kfSetVariable(table, u"INFINDRECORDCOUNT_INC", true);
      // Pairs the INC above with a DEC even when the resync throws.
      struct Dec {
        TDataSet* table;
        bool on;
        ~Dec() {
          if (on) kfSetVariable(table, u"INFINDRECORDCOUNT_DEC", true);
        }
      } dec{table, tkf};
      if (table->GetActive()) {
        table->UpdateCursorPos();
        table->Resync({});
      }
    }
    // From now on Escape goes back to the value just taken. These are read after the fields were
    // written.
    OldDisplayValue = GetText();
    OldLookupValue = GetLookupValue();
  }
  SetModified(modified);
  // InCloseUpEvent is still set here, since Cleanup runs later; a handler that calls CloseUp gets
  // an immediate return.
  if (OnCloseUp) OnCloseUp(this, GetLookupTable(), dataSet, modified);
}

// A press on a combo whose text is not edited by clicking opens or closes the list. If the focus
// is refused, as when another control will not let it go, nothing more happens.
void TkfDBCustomLookupCombo::ToggleDropDown(TMessage& M) {
  if (!Focused()) {
    if (CanFocus()) SetFocus();
    if (!Focused()) return;
  }
  if (HandleAllocated()) HideCaret(GetHandle());
  if (GetDroppedDown()) CloseUp(true);
  else DropDown();
  // The press is not passed to the base class, so the click state and MouseDown are supplied here;
  // the button release can then still produce a click.
  if (FControlStyle.Contains(csClickEvents)) FControlState.Include(csClicked);
  MouseDown(mbLeft, KeysToShiftState(static_cast<WORD>(M.WParam)), GET_X_LPARAM(M.LParam),
            GET_Y_LPARAM(M.LParam));
}

// ---- the mouse over the edit, the button and the open grid

void TkfDBCustomLookupCombo::PassMouseToGrid(TControl* Control, int X, int Y) {
  // Lets the user press on the combo and drag into the list in one movement. Inside the grid, the
  // control gets a button release first, which ends its own press, and the grid then gets a press
  // at the same screen point.
  if (!Control || !FGrid->GetVisible() || !FGrid->HandleAllocated()) return;
  const TPoint screen = Control->ClientToScreen(TPoint{X, Y});
  const TPoint local = FGrid->ScreenToClient(screen);
  const TRect client = FGrid->GetClientRect();
  if (local.x < client.left || local.x > client.right || local.y < client.top || local.y > client.bottom) return;
  Control->Perform(WM_LBUTTONUP, 0, MAKELPARAM(X, Y));
  FGrid->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(local.x, local.y));
}

void TkfDBCustomLookupCombo::MouseMove(TShiftState Shift, int X, int Y) {
  TCustomEdit::MouseMove(Shift, X, Y);
  // Where typing is allowed, dragging selects text instead.
  if (Shift.Contains(ssLeft) && !AllowsTyping() && GetMouseCapture()) PassMouseToGrid(this, X, Y);
}

// The base class is asked first. A negative delta means the wheel was turned towards the user,
// which goes down the list.
bool TkfDBCustomLookupCombo::DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos) {
  if (TCustomEdit::DoMouseWheel(Shift, WheelDelta, MousePos)) return true;
  if (WheelDelta == 0) return false;
  return WheelDelta < 0 ? DoMouseWheelDown(Shift, MousePos) : DoMouseWheelUp(Shift, MousePos);
}

// With the list closed the answer is false, so the wheel is left to others. Open, a step acts as
// the Down key in the grid, and the wheel counts as handled even when the lookup data is not
// active.
bool TkfDBCustomLookupCombo::DoMouseWheelDown(TShiftState Shift, TPoint) {
  if (!GetDroppedDown()) return false;
  TDataSource* source = FGrid->GetLookupSource();
  if (source && source->GetDataSet() && source->GetDataSet()->GetActive()) {
    EditField();
    WORD key = VK_DOWN;
    FGrid->KeyDown(key, Shift);
  }
  return true;
}

bool TkfDBCustomLookupCombo::DoMouseWheelUp(TShiftState Shift, TPoint) {
  if (!GetDroppedDown()) return false;
  TDataSource* source = FGrid->GetLookupSource();
  if (source && source->GetDataSet() && source->GetDataSet()->GetActive()) {
    EditField();
    WORD key = VK_UP;
    FGrid->KeyDown(key, Shift);
  }
  return true;
}

void TkfLookupComboButton::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TkfDBCustomLookupCombo* combo = Combo();
  if (!combo) {
    TkfComboButton::MouseDown(Button, Shift, X, Y);
    return;
  }
  // Noted before the base class runs, because its mouse handling may itself open the list; in that
  // case the list stays open instead of being closed by the same press.
  const bool wasDropped = combo->GetDroppedDown();
  if (!wasDropped && !combo->Focused() && combo->CanFocus()) {
    combo->SetFocus();
    if (!combo->Focused()) return;
  }
  TkfComboButton::MouseDown(Button, Shift, X, Y);
  if (!kfGetTransparent(combo->GetParent())) Repaint();
  combo->RefreshButtonArea();
  if (Button != mbLeft) return;
  if (!wasDropped && combo->GetDroppedDown()) return;
  if (combo->GetDroppedDown()) {
    if (combo->InList) combo->ApplyListChoice(this);
    combo->CloseUp(true);
  } else {
    combo->DropDown();
  }
}

void TkfLookupComboButton::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TkfComboButton::MouseUp(Button, Shift, X, Y);
  if (TkfDBCustomLookupCombo* combo = Combo()) combo->RefreshButtonArea();
}

void TkfLookupComboButton::MouseMove(TShiftState Shift, int X, int Y) {
  TkfComboButton::MouseMove(Shift, X, Y);
  TkfDBCustomLookupCombo* combo = Combo();
  TWinControl* host = GetParent();
  // The mouse capture is held by the host window, not by the button, so the host's handle is
  // compared before a drag is passed on.
  if (combo && host && Shift.Contains(ssLeft) && host->HandleAllocated() && GetCapture() == host->GetHandle())
    combo->PassMouseToGrid(this, X, Y);
}

// ---- focus and messages

void TkfDBCustomLookupCombo::DoEnter() {
  FGrid->FDisplayValue = GetText();
  TCustomEdit::DoEnter();
  if (kfObjectInheritsFrom(GetParent(), u"TkfDBGrid")) SelectAll();
  // While OnNotInList runs, coming back into the combo must neither clear the modified mark nor
  // make the text in question the old value, or a refusal would have nothing to go back to.
  if (!ProcessingNotInList) SetModified(false);
  if (!GetDroppedDown() && !ProcessingNotInList) {
    OldDisplayValue = GetText();
    OldLookupValue = GetLookupValue();
  }
}

void TkfDBCustomLookupCombo::Dispatch(TMessage& M) {
  switch (M.Msg) {
    case CM_CANCELMODE:
      CMCancelMode(M);
      return;
    case WM_KILLFOCUS:
      // The base class handles the loss of focus before the list closes. If the user emptied the
      // text and clearing is not allowed, the highlighted row supplies a value first.
      TCustomEdit::Dispatch(M);
      if (GetDroppedDown() && GetModified() && !FAllowClearKey && GetText().empty()) TakeHighlightedRecord();
      CloseUp(true);
      return;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (!ClickEditsText()) {
        ToggleDropDown(M);
        return;
      }
      break;
    case WM_LBUTTONUP:
      if (!ClickEditsText()) SetMouseCapture(false);
      break;
    case WM_SETFOCUS:
      TCustomEdit::Dispatch(M);
      // The edit control makes its caret on each gain of focus, so a combo without typing has to
      // hide it again here.
      if (!AllowsTyping() && HandleAllocated()) {
        HideCaret(GetHandle());
        Invalidate();
      }
      return;
    case WM_PASTE: PasteText(GetClipboardText()); return;
    case WM_CUT:
      // The cut goes on to the base class just when the value can be edited after edit mode was
      // asked for.
      if (AllowsTyping()) EditField();
      if (CanEditValue()) break;
      return;
    case WM_KEYDOWN:
      if (!WindowKeyDown(M)) TCustomEdit::Dispatch(M);
      // The mark lasts for this one key message. While it is set, CM_WANTSPECIALKEY claims the key
      // for the combo.
      FKeyKeptFromForm = 0;
      return;
    case CM_WANTSPECIALKEY:
      if (FKeyKeptFromForm != 0 && M.WParam == FKeyKeptFromForm) {
        M.Result = 1;
        return;
      }
      break;
    case WM_CHAR:
      if (IsEditChar(static_cast<Char>(M.WParam)) && FAutoDropDown && !GetDroppedDown() &&
          kfObjectInheritsFrom(GetParent(), u"TkfCustomDBGrid"))
        InAutoDropDown = true;
      break;
    case CM_EXIT:
      // The waiting search comes first so that the record gets the value found, not the half-typed
      // text. An exception from UpdateRecord ends the exit before the base class handles it.
      if (!ProcessingNotInList) {
        RunPendingSearch();
        FFieldLink->UpdateRecord();
        SetSelStart(0);
      }
      TCustomEdit::Dispatch(M);
      LookExit();
      return;
    case CM_ENTER:
      TCustomEdit::Dispatch(M);
      LookEnter();
      return;
    case CM_MOUSEENTER:
      TCustomEdit::Dispatch(M);
      DoMouseEnter();
      return;
    case CM_MOUSELEAVE:
      if (HandleAllocated()) {
        // Still over the combo: the mouse went onto its button.
        POINT pt{};
        GetCursorPos(&pt);
        const TPoint local = ScreenToClient(TPoint{pt.x, pt.y});
        const TRect client = GetClientRect();
        if (local.x >= client.left && local.x < client.right && local.y >= client.top && local.y < client.bottom)
          return;
      }
      TCustomEdit::Dispatch(M);
      DoMouseLeave();
      return;
    case CM_ENABLEDCHANGED:
      TCustomEdit::Dispatch(M);
      FButton->SetEnabled(GetEnabled());
      return;
    case CM_FONTCHANGED:
      TCustomEdit::Dispatch(M);
      if (!ComponentState().Contains(csLoading)) SetEditRect();
      return;
    default:
      break;
  }
  TCustomEdit::Dispatch(M);
}

// ---- keys

TWinControl* TkfDBCustomLookupCombo::ParentGrid() const {
  TWinControl* parent = GetParent();
  return parent && kfObjectInheritsFrom(parent, u"TCustomGrid") ? parent : nullptr;
}

// Moving the focus first makes the combo settle its text through WM_KILLFOCUS before the grid
// changes cell or row. The key is then zeroed so the caller does nothing more with it. Without a
// parent grid the key stays as it was.
void TkfDBCustomLookupCombo::GiveKeyToGrid(WORD& Key, TShiftState) {
  TWinControl* grid = ParentGrid();
  if (!grid) return;
  if (grid->GetVisible() && grid->CanFocus()) grid->SetFocus();
  grid->Perform(WM_KEYDOWN, Key, 0);
  Key = 0;
}

void TkfDBCustomLookupCombo::FireGridKeyDown(TWinControl* grid, WORD& Key, TShiftState Shift) {
  if (!grid->OnKeyDown) return;
  // Enter and Tab may already have moved the focus on; the grid's handler is then left out.
  if ((Key == VK_RETURN || Key == VK_TAB) && Screen && Screen->GetActiveControl() != this) return;
  grid->OnKeyDown(grid, Key, Shift);
}

// Sees a key before KeyDown does. True means the message is used up; false lets it go on to the
// base class and so to KeyDown and KeyPress.
bool TkfDBCustomLookupCombo::WindowKeyDown(TMessage& M) {
  if (kfIsDesigning(this)) return false;
  const WORD key = static_cast<WORD>(M.WParam);
  TWinControl* parent = GetParent();
  const bool inKfGrid = kfObjectInheritsFrom(parent, u"TkfCustomDBGrid");
  if (key == VK_ESCAPE && !inKfGrid) {
    // Open, the grid closes through KeyDown and KeyPress.
    if (GetDroppedDown()) return false;
    if (GetModified()) {
      FGrid->FDisplayValue = OldDisplayValue;
      FGrid->FValue = OldLookupValue;
      SetText(OldDisplayValue);
      SetModified(GetField() != nullptr);
      {
        // Resetting the link reports a data change, which is ignored here because the old text and
        // values have just been put back.
        TFlagGuard skip(SkipDataChange);
        FFieldLink->Reset();
      }
      // The key still reaches KeyDown and KeyPress, but not the form's cancel button.
      FKeyKeptFromForm = key;
      return false;
    }
  }
  if (InAutoDropDown) {
    FKeyKeptFromForm = key;
    return false;
  }
  const auto* kfGrid = inKfGrid ? dynamic_cast<const TkfCustomDBGrid*>(parent) : nullptr;
  const bool enterToTab = key == VK_RETURN && kfGrid && kfGrid->GetKeyOptions().Contains(dgEnterToTab);
  if ((key == VK_TAB || enterToTab) && GetDroppedDown()) {
    // Takes the row shown and lets the focus move on.
    TakeHighlightedRecord();
    if (InList) ApplyListChoice(this);
    CloseUp(true);
    SelectAllIfTyping();
  }
  if (key == VK_TAB || key == VK_RETURN) {
    RunPendingSearch();
    if (GetDroppedDown()) {
      FKeyKeptFromForm = key;
      return false;
    }
    if (TWinControl* grid = ParentGrid()) {
      const auto* platformGrid = dynamic_cast<const TCustomGrid*>(grid);
      const bool gridTabs = platformGrid && platformGrid->GetOptions().Contains(goTabs);
      if (key == VK_RETURN || gridTabs) {
        // The grid gets the key once it really has the focus. An Enter that does not stand for Tab
        // just moves the focus to the grid, except in an inspector.
        if (grid->CanFocus()) grid->SetFocus();
        if (grid->Focused() && (kfIsInInspector(this) || key == VK_TAB || enterToTab))
          grid->Perform(WM_KEYDOWN, key, M.LParam);
        return true;
      }
    }
  }
  // (The combo's window is one line here; a multi-line one would want every key.)
  if (IsMultiLine() && (key == VK_RETURN || (key == VK_ESCAPE && !GetModified()))) {
    // A multi-line window keeps these keys: the form's default and cancel buttons get them here.
    if (TCustomForm* form = GetParentForm(this); form && form->Perform(CM_DIALOGKEY, key, M.LParam) != 0) {
      M.Result = 1;
      return true;
    }
  }
  return false;
}

// Starts the search for text typed with the list closed, and tells whether it did. Match-text
// completion leaves out deletions, because it would put the deleted letters back; automatic
// drop-down searches after them too. With an open list or an empty text the answer is false.
bool TkfDBCustomLookupCombo::SearchTypedText(bool deletion) {
  const String text = GetText();
  const bool matchSearch =
      !GetDroppedDown() && !FAutoDropDown && FShowMatchText && FStyle == csDropDown && !text.empty() && !deletion;
  const bool autoSearch = !GetDroppedDown() && FAutoDropDown && !text.empty();
  if (!matchSearch && !autoSearch) return false;
  // Stops the waiting timer, or the same text would be searched a second time.
  FTimer->SetEnabled(false);
  FTypedSearchPending = false;
  SetSearchOrder(true);
  // Makes DropDown treat the opening as caused by typing. The callers, KeyUp and SearchTimerFired,
  // clear it afterwards.
  InAutoDropDown = true;
  RunSearchGivingWay(this);
  return true;
}

void TkfDBCustomLookupCombo::SearchTimerFired(TObject* Sender) {
  // Taken and cleared before the search, so a character typed meanwhile can set it again. A typed
  // character with the list closed follows the same path as a key release; otherwise the plain
  // search runs.
  const bool typed = FTypedSearchPending;
  FTypedSearchPending = false;
  if (typed && !GetDroppedDown()) {
    const bool searched = SearchTypedText(false);
    InAutoDropDown = false;
    if (searched) return;
  }
  RunSearchGivingWay(Sender);
}

void TkfDBCustomLookupCombo::RunPendingSearch() {
  // Typed text whose search still waits for the timer is searched before the
  // focus leaves or the value is taken, as a part of a name (as typing
  // searches): leaving never throws it away. The drop-down stays closed.
  if (!FTimer->GetEnabled() || GetDroppedDown() || GetText().empty()) return;
  FTimer->SetEnabled(false);
  FTypedSearchPending = false;
  // Clears both flags even when the search throws, so later typing is not taken for a search on
  // leaving.
  struct Restore {
    TkfDBCustomLookupCombo* self;
    ~Restore() {
      self->InAutoDropDown = false;
      self->FSearchOnLeaving = false;
    }
  } restore{this};
  FSearchOnLeaving = true;
  InAutoDropDown = true;
  SetSearchOrder(true);
  RunSearch(this);
}

void TkfDBCustomLookupCombo::StartSearchTimer() {
  if (FSearchDelay > 0) FTimer->SetInterval(static_cast<Cardinal>(FSearchDelay));
  // Off and on again starts the wait from the beginning. With a delay of 200 ms and keys at 0 and
  // 150, one search runs at 350. A delay of 0 or less keeps the timer's present interval.
  FTimer->SetEnabled(false);
  FTimer->SetEnabled(true);
}

// A key passes through in stages: the parent grid may take it, the base class handles it, the
// record is put into edit mode for a change of text, and then the list is moved or opened. A stage
// that uses the key up sets it to 0.
void TkfDBCustomLookupCombo::KeyDown(WORD& Key, TShiftState Shift) {
  if (GetKeyState(VK_MENU) < 0) Shift.Include(ssAlt);
  if (TWinControl* grid = ParentGrid(); grid && !GetDroppedDown()) {
    // The cell editor of a grid: the grid moves between cells and rows.
    const bool ctrl = Shift.Contains(ssCtrl);
    const int length = static_cast<int>(GetText().size());
    const int selStart = GetSelStart();
    const int selLength = GetSelLength();
    const int selEnd = selStart + selLength;
    const bool alwaysShowEditor =
        kfObjectInheritsFrom(grid, u"TkfDBGrid") && kfGridHasOption(grid, u"dgAlwaysShowEditor");
    bool toGrid = false;
    switch (Key) {
      case VK_ESCAPE:
        if (!GetModified()) {
          // The flag keeps the loss of focus from searching or asking about the text, since Escape
          // on an unchanged cell just returns to the grid.
          TFlagGuard processing(ProcessingNotInList);
          GiveKeyToGrid(Key, Shift);
        }
        break;
      case VK_PRIOR: case VK_NEXT: case VK_UP: case VK_DOWN: toGrid = !Shift.Contains(ssAlt); break;
      case VK_INSERT: toGrid = true; break;
      case VK_END: case VK_RIGHT:
        // The key leaves the cell at the end of the text or with all of it selected. For a text of
        // 3, a caret at 3 or a selection of all 3 goes to the grid, while a selection from 1 to 3
        // stays in the edit. Home and Left mirror this at the start.
        toGrid = alwaysShowEditor && (ctrl || (selEnd == length && (selLength == 0 || selStart == 0)));
        break;
      case VK_HOME: case VK_LEFT:
        toGrid = alwaysShowEditor && (ctrl || (selStart == 0 && (selLength == 0 || selEnd == length)));
        break;
      case VK_DELETE: toGrid = ctrl; break;
      case VK_F2:
        FireGridKeyDown(grid, Key, Shift);
        if (Key == VK_F2) {
          // If the grid's handler left F2 alone, the selection is removed, so typing adds to the
          // cell instead of replacing it.
          Perform(EM_SETSEL, static_cast<WPARAM>(-1), 0);
          return;
        }
        break;
      default: break;
    }
    // Without typing there is no caret to move, so these keys go to the grid whatever the
    // selection.
    if (!AllowsTyping() && (Key == VK_END || Key == VK_HOME || Key == VK_LEFT || Key == VK_RIGHT)) toGrid = true;
    if (toGrid) GiveKeyToGrid(Key, Shift);
    if (Key != 0) FireGridKeyDown(grid, Key, Shift);
  }
  if ((Key == VK_BACK || Key == VK_DELETE) && FStyle == csDropDownList && !FAllowClearKey && !GetDroppedDown())
    Key = 0;
  if (Key != 0) {
    if (IsEditKey(Key) && FAutoDropDown && !GetDroppedDown()) InAutoDropDown = true;
    TCustomEdit::KeyDown(Key, Shift);
    if (Key == VK_BACK || Key == VK_INSERT || Key == VK_DELETE) {
      // Edit mode is asked for first; a key that would change a value that still cannot be edited
      // is dropped.
      if (AllowsTyping()) EditField();
      if (!CanEditValue()) Key = 0;
    } else if ((Key == VK_END || Key == VK_HOME || Key == VK_LEFT || Key == VK_RIGHT) && !AllowsTyping() &&
               !IsLinkedLookupField()) {
      Key = 0;
    }
  }
  if (Key == VK_PRIOR || Key == VK_NEXT || Key == VK_UP || Key == VK_DOWN || Key == VK_F4) {
    // With an open list these keys move the grid's row and not the caret. Closed, Alt with a
    // moving key opens the list, and so does F4 without Alt.
    if (GetDroppedDown()) {
      EditField();
      if ((!GetDataSource() || FFieldLink->GetEditing() || IsLinkedLookupField()) && !GetReadOnly())
        FGrid->KeyDown(Key, Shift);
      Key = 0;
    } else if ((Shift.Contains(ssAlt) && Key != VK_F4) || (Key == VK_F4 && !Shift.Contains(ssAlt))) {
      DropDown();
      Key = 0;
    }
  } else if (Key == VK_ESCAPE && GetDroppedDown()) {
    // Escape is handled as a character: the grid closes and the old text returns.
  }
  if (FShowMatchText && (Key == VK_BACK || Key == VK_DELETE)) {
    if (GetDroppedDown()) FLastSearchKey = kDeletedMarker;
  } else {
    // After other keys no text counts as searched, so KeyPress and KeyUp find the new text
    // different from this one.
    FLastSearchKey.clear();
  }
}

void TkfDBCustomLookupCombo::KeyPress(Char& Key) {
  if (TWinControl* grid = ParentGrid(); grid && grid->OnKeyPress) grid->OnKeyPress(grid, Key);
  TCustomEdit::KeyPress(Key);
  if (Key == 0) return;
  const String picture = FPicture->GetPictureMask();
  if (!picture.empty() && Key > 31 && Key != 255) {
    if (AllowsTyping()) EditField();
    // The mask may add characters itself, so the caret goes to the end and the search runs at
    // once. A Key of 0 afterwards means the mask has dealt with the character.
    if (CanEditValue() && kfPictureMaskKeyPress(this, picture, FPicture->GetAutoFill(), Key)) {
      SetSelStart(static_cast<int>(GetText().size()));
      if (GetDroppedDown() || FShowMatchText) {
        const bool wasAuto = InAutoDropDown;
        InAutoDropDown = true;
        // Puts back the value the flag had before, which may have been true from KeyDown.
        struct Restore {
          bool& flag;
          bool value;
          ~Restore() { flag = value; }
        } restore{InAutoDropDown, wasAuto};
        FLastSearchKey.clear();
        RunSearchGivingWay(this);
      }
    }
    if (Key == 0) return;
  }
  if (FAutoDropDown && (Key == VK_BACK || Key == 0x18) && FStyle == csDropDownList && !FAllowClearKey &&
      !GetDroppedDown()) {
    Key = 0;
    return;
  }
  // Works out the text as it will be once the key takes effect, as the edit has not changed yet.
  // Smith with its last two letters selected and a typed o gives Smio; Backspace gives Smi.
  String next = GetText();
  const int selStart = GetSelStart();
  const int selLength = GetSelLength();
  if (Key == VK_BACK) {
    if (selLength > 0) next.erase(static_cast<std::size_t>(selStart), static_cast<std::size_t>(selLength));
    else if (selStart > 0) next.erase(static_cast<std::size_t>(selStart - 1), 1);
  } else if (Key >= 32) {
    next.replace(static_cast<std::size_t>(selStart), static_cast<std::size_t>(selLength), 1, Key);
  }
  const bool printable = Key > 31;
  // A text already searched is not searched again, except after a one-letter search. Backspace
  // counts just when the option asks for it.
  const bool searchable = ((next != FLastSearchKey || FLastSearchKey.size() == 1) && printable) ||
                          (Key == VK_BACK && GetOptions().Contains(loSearchOnBackspace));
  FTypedSearchPending = printable && Key != VK_BACK;
  if (Key == VK_RETURN && GetDroppedDown()) {
    TakeHighlightedRecord();
    if (InList) ApplyListChoice(this);
    CloseUp(true);
    SelectAllIfTyping();
    if (HandleAllocated()) ShowCaret(GetHandle());
    Key = 0;
    return;
  }
  if (Key == VK_ESCAPE) {
    // Closing with false writes nothing; the old values are then restored for a bound or an
    // unbound combo.
    if (GetDroppedDown()) CloseUp(false);
    if (GetField()) {
      FGrid->FDisplayValue = OldDisplayValue;
      FGrid->FValue = OldLookupValue;
      SetText(OldDisplayValue);
      SetModified(false);
      {
        TFlagGuard skip(SkipDataChange);
        FFieldLink->Reset();
      }
      SelectAllIfTyping();
    } else {
      SetDisplayValue(OldDisplayValue);
      SetValue(OldLookupValue);
      if (FNavigator) FGrid->DoLookup(false);
      SelectAllIfTyping();
    }
    Key = 0;
    return;
  }
  // The field judges a typed character only where the typed text is what it
  // stores: a combo storing a key under a describing text takes any letter.
  const bool textIsValue = FGrid->GetValueFld() && FGrid->GetValueFld() == FGrid->GetDisplayFld();
  if (!GetDroppedDown() && Key >= 32 && !FAutoDropDown && GetField() && textIsValue &&
      !GetField()->IsValidChar(Key) && AllowsTyping() && !FShowMatchText) {
    MessageBeep(0);
    Key = 0;
    return;
  }
  if (Key == VK_BACK || Key == 0x16 || Key == 0x18 || Key >= 32) {
    if (AllowsTyping()) EditField();
    if (!CanEditValue()) Key = 0;
  } else if (Key == VK_TAB || Key == VK_RETURN) {
    Key = 0;
  }
  // A typed character is searched when its key is released; one that comes
  // without a key (no key of the keyboard makes it) when the timer ends. Both
  // once the character has put the record into edit mode: the first letter
  // of a bound combo can be searched only then.
  if (Key != 0 && searchable &&
      (GetDroppedDown() || (FShowMatchText && CanEditValue()) || (FAutoDropDown && FTypedSearchPending && CanEditValue()))) {
    TDataSet* table = GetLookupTkfTable();
    if (FShowMatchText && table && !kfIsQueryTable(table) && Key == VK_BACK &&
        GetOptions().Contains(loSearchOnBackspace) && VarToBoolDef(kfGetVariable(table, u"NarrowSearch"), false) &&
        next.empty()) {
      // Nothing is left to search for, so the narrowed range is cancelled straight away instead of
      // waiting for the timer.
      kfSetVariable(table, u"FastCancelRange", true);
    } else {
      StartSearchTimer();
    }
  }
}

// Pasted text (the clipboard's, or the primary selection a middle click
// pastes) puts the record into edit mode as a typed key does.
void TkfDBCustomLookupCombo::PasteText(const String& Text) {
  if (AllowsTyping()) EditField();
  // A closed list-style combo with automatic drop-down takes no pasted text. When the list is
  // open, the search follows at once, without the timer.
  if (!CanEditValue() || (FAutoDropDown && !GetDroppedDown() && FStyle == csDropDownList)) return;
  TCustomEdit::PasteText(Text);
  FFieldLink->Modified();
  if (GetDroppedDown()) PerformSearch();
}

void TkfDBCustomLookupCombo::KeyUp(WORD& Key, TShiftState Shift) {
  if (FAllowClearKey && (Key == VK_DELETE || Key == VK_BACK)) {
    TDataSource* source = GetDataSource();
    // Clearing is allowed for an unbound combo, for a record already being edited or inserted, and
    // where the source enters edit mode by itself.
    const bool mayEdit = !source || GetDataField().empty() || source->GetState() == dsEdit ||
                         source->GetState() == dsInsert || source->GetAutoEdit();
    if (mayEdit) {
      if (GetDroppedDown()) {
        // With the list open, an emptied text also empties the stored value and the highlight, so
        // CloseUp does not take the row that was lit before.
        if (GetText().empty() && !IsLinkedLookupField()) {
          if (GetField()) {
            EditField();
            FFieldLink->Modified();
          }
          FGrid->FValue.clear();
          FGrid->FDisplayValue.clear();
          FGrid->FHiliteRow = -1;
          FGrid->Invalidate();
          Key = 0;
        }
      } else if (GetSelLength() == static_cast<int>(GetText().size()) || FStyle == csDropDownList) {
        if (IsLinkedLookupField()) {
          SetText(String());
          // All three values are emptied before WriteLinkedFields runs, as it would otherwise
          // still have the old ones to write.
          FGrid->FValue.clear();
          FGrid->FValue2.clear();
          FGrid->FValue3.clear();
          bool modified = false;
          WriteLinkedFields(GetLookupTable(), modified);
        } else {
          SetText(String());
          if (GetField()) {
            EditField();
            FFieldLink->Modified();
            FGrid->FValue.clear();
          } else {
            SetValue(String());
          }
        }
        // Clearing is complete; with the key at 0, the search below is passed over.
        Key = 0;
      }
    }
  }
  TCustomEdit::KeyUp(Key, Shift);
  const String text = GetText();
  if ((text != FLastSearchKey || FLastSearchKey.size() == 1) && IsEditKey(Key)) {
    const bool deletion = FShowMatchText && (Key == VK_BACK || Key == VK_DELETE);
    if (deletion) {
      TDataSet* table = GetLookupTkfTable();
      if (table && !kfIsQueryTable(table) && VarToBoolDef(kfGetVariable(table, u"NarrowSearch"), false) &&
          text.empty())
        kfSetVariable(table, u"FastCancelRange", true);
    }
    if ((Key == VK_BACK || Key == VK_DELETE) && !GetDroppedDown() && FStyle == csDropDownList && !FAllowClearKey) {
      Key = 0;
      return;
    }
    SearchTypedText(deletion);
  }
  // The keystroke is over, so the next opening counts as one by hand unless another key sets the
  // flag again.
  InAutoDropDown = false;
  if (IsEditKey(Key) && !GetDroppedDown()) FFieldLink->Modified();
}
