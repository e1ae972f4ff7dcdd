// The record view's two layouts. The vertical one puts each field on its own
// line with the labels right-aligned in a column on the left; the horizontal
// one flows the fields left to right with each label above its control and
// starts a new row when one is full. Both pick the control by the field's
// kind, borrow the owner form's controls when the control-type list names
// them, and then size the form and its scroll box to the content within the
// desktop's work area.
#include <algorithm>

#include "keyflow/common/KFEditFrame.h"
#include "keyflow/common/KFListFormats.h"
#include "keyflow/common/KFPropAccess.h"
#include "keyflow/common/KFStrings.h"
#include "keyflow/dialogs/kfrcdvw.h"
#include "keyflow/edits/kfdatetimepicker.h"
#include "platform/classes/TypInfo.h"
#include "platform/data/DB.h"
#include "platform/data/DBFields.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/ScrollBox.h"

namespace {

// Room a control gets beyond its characters, and a memo beyond its lines.
constexpr int kControlWidthExtra = 3;
constexpr int kMemoHeightExtra = 8;
// Check boxes get a fixed width because CreateField empties their caption and shows the text in a
// separate label.
constexpr int kCheckBoxWidth = 17;
// Labels sit a little lower than the top of their control.
constexpr int kLabelDrop = 4;
constexpr int kCheckBoxLabelDrop = 1;
// The form's frame allowance is counted twice in the width formulas, less this.
constexpr int kFrameOverlap = 6;
// A lower bound for the horizontal layout alone, and only when no form width is stored.
constexpr int kMinHorizontalFormWidth = 400;
// Kept free between the form and the height of the work area, and also taken off the record
// panel's height before testing whether the records need to scroll.
constexpr int kClippedHeightGap = 12;
// Stands in for a control's height in the vertical scroll step when no field was placed.
constexpr int kInitialLastHeight = 8;

// Only for these kinds is the third part of a control-type line taken as the name of a component
// to borrow. Case is ignored.
bool IsCustomKind(const String& kind) {
  return SameText(kind, u"CustomEdit") || SameText(kind, u"LookupCombo") || SameText(kind, u"Combo") ||
         SameText(kind, u"RichEdit");
}

// The class is tested by its name, and a null control simply gives false.
bool IsCustomRichEdit(const TControl* control) { return control && kfObjectInheritsFrom(control, u"TkfCustomRichEdit"); }

// The parts of one control-type line: field;kind;parameters...
std::vector<String> Parts(const String& line) {
  // Blanks around the semicolons are dropped, so "City ; Combo ; CityBox" matches the same field
  // and kind as the line without them.
  std::vector<String> parts = kfLineItems(line, u';');
  for (String& part : parts) part = Trim(part);
  return parts;
}

struct TFormFit {
  // Set only when the work area cut the height. A smaller stored height does not set it.
  bool clipped;  // the form is lower than its records, within the work area
  bool vertBar;  // the records scroll
};

// Gives the form its height (the stored one when set and smaller, never more
// than the work area holds) and the records' scroll bar its range; a form
// whose records scroll grows by the bar's width.
TFormFit FitFormHeight(TkfRecordViewForm* form, const TkfFormPosition* position, int formHeight, int top,
                       int increment, const TRect& work) {
  // A stored height below 1 counts as not set. With a content height of 500, a stored 300 gives
  // 300, while a stored 700 still gives 500.
  int height = position->GetHeight() >= 1 ? std::min(position->GetHeight(), formHeight) : formHeight;
  bool clipped = false;
  if (height > work.Height() - kClippedHeightGap) {
    height = work.Height() - kClippedHeightGap;
    clipped = true;
  }
  form->SetHeight(height);
  TControlScrollBar* vert = form->ScrollBox->GetVertScrollBar();
  vert->SetIncrement(increment);
  // The range is the full content height, which is why callers must have added the bottom margin
  // to top before calling.
  vert->SetRange(top);
  // Read after SetHeight, since the panel's height is to reflect the form's new one. With a panel
  // of 400 and a gap of 12, content of 390 already counts as scrolling.
  const bool vertBar = form->RecordPanel->GetHeight() - kClippedHeightGap < top;
  if (vertBar) form->SetWidth(form->GetWidth() + GetSystemMetrics(SM_CXHTHUMB));
  return {clipped, vertBar};
}

}  // namespace

// One entry of the field list both layouts walk. The field is null when a selected name is not in
// the dataset; the vertical layout skips such an entry and the horizontal one starts a new row at
// it.
struct TkfRecordViewDialog::TFieldItem {
  TField* field = nullptr;
  int displayWidth = 0;
  String label;
  bool readOnly = false;
};

// What a layout works out before it creates controls and then hands down to CreateField and
// SetUpEdit. Both widths must be filled in before the first CreateField call, because the controls
// are sized from them.
struct TkfRecordViewDialog::TLayoutState {
  TkfRecordViewForm* form = nullptr;
  TDataSet* dataSet = nullptr;
  // Width left for a control between EditStartOffset and the right margin, taken from the form's
  // actual width.
  int availW = 0;
  // The widest normal width among the shown fields, measured before any control exists.
  int editW = 0;
};

// Builds the list from the selected lines when there are some and FUseTFields is off, otherwise
// from the dataset's own fields in their order. A selected line holds name, width, label and
// read-only flag separated by tabs, so "Name", "20", "Full name", "T" gives a read-only field 20
// characters wide labelled Full name.
std::vector<TkfRecordViewDialog::TFieldItem> TkfRecordViewDialog::FieldItems(TDataSet* dataSet) {
  std::vector<TFieldItem> items;
  if (FSelected->GetCount() > 0 && !FUseTFields) {
    for (int i = 0; i < FSelected->GetCount(); ++i) {
      const String line = FSelected->Get(i);
      int pos = 1;
      TFieldItem item;
      const String name = kfNextToken(line, u"\t", pos);
      // A position that is no longer above 0 means the line has run out. The remaining parts then
      // take defaults: width 0, the name as label, and not read-only. Text that is no number also
      // gives width 0.
      item.displayWidth = pos > 0 ? StrToIntDef(kfNextToken(line, u"\t", pos), 0) : 0;
      item.label = pos > 0 ? kfNextToken(line, u"\t", pos) : name;
      item.readOnly = pos > 0 && kfNextToken(line, u"\t", pos) == u"T";
      // An unknown name is kept with a null field instead of being dropped, because the horizontal
      // layout uses it as a row break.
      item.field = dataSet->FindField(name);
      items.push_back(item);
    }
  } else {
    for (int i = 0; i < dataSet->FieldCount(); ++i) {
      TField* field = dataSet->Fields()[i];
      items.push_back(TFieldItem{field, field->GetDisplayWidth(), field->GetDisplayLabel(), field->GetReadOnly()});
    }
  }
  // Done before any measuring, so label widths are taken from the text that is really displayed.
  for (TFieldItem& item : items) item.label = kfReplaceChar(item.label, u'~', u' ');
  return items;
}

// A null field gives false, so code past this test may use item.field freely. The measuring and
// the placing loops must both use it, or room would be reserved for fields that never appear.
bool TkfRecordViewDialog::Shown(const TFieldItem& item) const {
  return item.field && !(item.readOnly && FOptions.Contains(rvoHideReadOnly)) &&
         !(item.field->GetCalculated() && FOptions.Contains(rvoHideCalculated));
}

// The dataset's list wins when the option is on and it has one; otherwise the dialog's own list
// serves. The caller only borrows the pointer and must not delete it.
TStrings* TkfRecordViewDialog::ControlTypeList(TDataSet* dataSet) {
  if (FControlInfoInDataset && dataSet)
    if (TStrings* list = kfGetControlType(dataSet)) return list;
  return FControlType.get();
}

// Looks for a line such as "Active;CheckBox;Y;N", which gives Y and N as the two stored values.
// The two output strings are written only when the result is true.
bool TkfRecordViewDialog::IsCheckBoxField(TDataSet* dataSet, const String& fieldName, String& checked,
                                          String& unchecked) {
  if (!FOptions.Contains(rvoUseCustomControls)) return false;
  TStrings* list = ControlTypeList(dataSet);
  for (int i = 0; i < list->GetCount(); ++i) {
    const std::vector<String> parts = Parts(list->Get(i));
    if (parts.size() >= 4 && SameText(parts[0], fieldName) && SameText(parts[1], u"CheckBox")) {
      checked = parts[2];
      unchecked = parts[3];
      return true;
    }
  }
  return false;
}

// Finds the owner form's control named in a line such as "City;Combo;CityBox". Null means that
// nothing is borrowed and CreateField makes a control of its own. The horizontal layout also calls
// this ahead of CreateField to estimate the width.
TWinControl* TkfRecordViewDialog::CustomControlOf(TDataSet* dataSet, const String& fieldName) {
  if (!FOptions.Contains(rvoUseCustomControls)) return nullptr;
  TStrings* list = ControlTypeList(dataSet);
  for (int i = 0; i < list->GetCount(); ++i) {
    const std::vector<String> parts = Parts(list->Get(i));
    if (parts.size() < 3 || !SameText(parts[0], fieldName) || !IsCustomKind(parts[1])) continue;
    TComponent* container = kfGetOwnerContainer(this);
    // The first matching line decides: if its component is not found or is not a windowed control,
    // later lines for the same field are not tried.
    return container ? dynamic_cast<TWinControl*>(container->FindComponent(parts[2])) : nullptr;
  }
  return nullptr;
}

// Measures on a temporary bitmap's canvas, so no control has to be there yet. Display widths count
// characters, and the digit zero in the form's font serves as the average one.
int TkfRecordViewDialog::ZeroWidth() const {
  TBitmap bitmap;
  bitmap.GetCanvas()->SetFont(RecordViewForm->GetFont());
  return bitmap.GetCanvas()->TextWidth(u"0");
}

// Uses the label font and not the form's, since CreateField assigns that font to the labels.
int TkfRecordViewDialog::LabelTextWidth(const String& text) const {
  TBitmap bitmap;
  bitmap.GetCanvas()->SetFont(FLabelFont.get());
  return bitmap.GetCanvas()->TextWidth(text);
}

// One character more than the display width, plus the fixed extra. With a zero 7 pixels wide and a
// display width of 10 this is 7 * 11 + 3 = 80.
int TkfRecordViewDialog::NormalWidth(const TFieldItem& item) const {
  int width = ZeroWidth() * (item.displayWidth + 1) + kControlWidthExtra;
  // A date/time picker's text leaves room for its drop-down button.
  if (dynamic_cast<TDateTimeField*>(item.field) && FOptions.Contains(rvoUseDateTimePicker))
    width += TkfDBCustomDateTimePicker::DefaultButtonWidth();
  return width;
}

// Shortening only caps the width and consistency only raises it, so with both options on each
// control ends at exactly availW. For availW 200, a width of 300 is cut to 200 and one of 120 is
// raised to 200.
void TkfRecordViewDialog::LimitWidth(int& width, int availW) const {
  if (FOptions.Contains(rvoShortenEditBox)) width = std::min(width, availW);
  if (FOptions.Contains(rvoConsistentEditWidth)) width = std::max(width, availW);
}

TWinControl* TkfRecordViewDialog::NewFieldControl(TField* field) {
  TScrollBox* box = RecordViewForm->ScrollBox;
  if (dynamic_cast<TDateTimeField*>(field) && FOptions.Contains(rvoUseDateTimePicker))
    return CreateComponent<TkfDBDateTimePicker>(box);
  // Tested ahead of the memo types, so a memo field that qualifies as rich text gets the rich edit
  // and not the plain memo.
  if (kfIsRichEditField(field, true)) return kfCreateRecordViewRichEdit(box);
  if (field->GetDataType() == ftMemo || field->GetDataType() == ftWideMemo) return CreateComponent<TkfDBEditMemo>(box);
  if (field->GetDataType() == ftGraphic) return CreateComponent<TkfDBImage>(box);
  return CreateEditControl(box);
}

// Binds, colours, sizes and lists a control made for a field; false (the
// control then takes no space) when it cannot be bound.
bool TkfRecordViewDialog::SetUpEdit(TLayoutState& state, TWinControl* control, const TFieldItem& item, int left,
                                    int top) {
  TField* field = item.field;
  // Links the label to the control, so that the label's accelerator key moves the focus there.
  if (CurLabel) CurLabel->SetFocusControl(control);
  control->SetParent(RecordViewForm->ScrollBox);
  if (!kfSetControlDataSource(control, GetDataSource()) || !kfSetControlDataField(control, field->GetFieldName()))
    return false;
  // Calculated fields get the read-only colour and lose their tab stop, but only fields marked
  // read-only are disabled as well.
  if (item.readOnly || field->GetCalculated()) {
    control->SetColor(FReadOnlyColor);
    control->SetTabStop(false);
  }
  if (item.readOnly) control->SetEnabled(false);
  auto* dbEdit = dynamic_cast<TkfDBEdit*>(control);
  // Typing is limited to the field's size only for string fields without an edit mask.
  if (dbEdit && dynamic_cast<TStringField*>(field) && field->GetEditMask().empty())
    dbEdit->SetMaxLength(field->GetSize());
  const bool singleLine = IsSingleLineEdit(control);
  const bool maximize = !singleLine && FOptions.Contains(rvoMaximizeMemoWidth);
  int width = NormalWidth(item);
  if (maximize) {
    // In the vertical layout this is the same sum as availW, worked out again from the form's
    // current width. The horizontal one takes at least the widest normal width, which LimitWidth
    // may then cut back.
    if (FStyle == rvsVertical)
      width = RecordViewForm->GetWidth() - EditStartOffset - FMargin->GetRightOffset() - FixedEditWidthConst;
    else
      width = std::max(state.editW, state.availW);
  }
  // Memos give up the Enter key for line breaks, so that it can move to the next field. Both memo
  // classes are tried because the control may be of either.
  if (FOptions.Contains(rvoEnterToTab)) {
    if (auto* memo = dynamic_cast<TCustomMemo*>(control)) memo->SetWantReturns(false);
    if (auto* memo = dynamic_cast<TkfDBEditMemo*>(control)) memo->SetWantReturns(false);
  }
  LimitWidth(width, state.availW);
  if (FStyle == rvsHorizontal && FOptions.Contains(rvoSetControlMinWidth) && CurLabel &&
      width < CurLabel->GetWidth())
    width = CurLabel->GetWidth() + 1;
  // Height for the configured number of lines: 5 lines of 13 pixels give 13 * 5 + 8 = 73. It must
  // be set before SetBounds, which passes the current height on.
  if (!singleLine) {
    TBitmap bitmap;
    bitmap.GetCanvas()->SetFont(RecordViewForm->GetFont());
    control->SetHeight(bitmap.GetCanvas()->TextHeight(u"0") * FLinesPerMemoControl + kMemoHeightExtra);
  }
  control->SetBounds(left, top, width, control->GetHeight());
  if (auto* edit = dynamic_cast<TkfDBCustomEdit*>(control)) {
    String mask;
    bool autoFill = false, usePictureMask = false;
    kfGetFieldPictureMask(kfGetPictureMaskComponent(this, state.dataSet), field->GetFieldName(), true, mask, autoFill,
                          usePictureMask);
    edit->GetPicture()->SetPictureMaskFromDataSet(false);
    edit->GetPicture()->SetPictureMask(mask);
    edit->GetPicture()->SetAutoFill(autoFill);
    edit->GetPicture()->SetAllowInvalidExit(false);
  }
  // Listed before the handler runs, and only once the control is bound; a failed binding has
  // returned by now.
  FControlList.push_back(control);
  DoAfterCreateControl(RecordViewForm, field, control);
  // The handler may have resized the control. Its width is taken over but limited again, so with
  // shortening on and 300 available, a handler's 500 becomes 300.
  if (control->GetWidth() != width) {
    width = control->GetWidth();
    LimitWidth(width, state.availW);
  }
  control->SetWidth(width);
  return true;
}

// Creates the label and the control of one shown field at left, top; the
// control, or nullptr when the field was refused or could not be bound.
TControl* TkfRecordViewDialog::CreateField(TLayoutState& state, const TFieldItem& item, int left, int top,
                                           bool& placed) {
  placed = false;
  TField* field = item.field;
  bool accept = true;
  // The handler is asked before anything is created. On refusal CurLabel stays null, as the
  // layouts cleared it beforehand, and that is how they tell a refused field from one that could
  // not be bound.
  DoBeforeCreateControl(RecordViewForm, field, accept);
  if (!accept) return nullptr;
  TScrollBox* box = RecordViewForm->ScrollBox;
  String checked, unchecked;
  const bool checkBox = IsCheckBoxField(state.dataSet, field->GetFieldName(), checked, unchecked);
  TLabel* label = checkBox ? CreateComponent<TkfLabel>(box) : CreateComponent<TLabel>(box);
  label->SetParent(box);
  label->GetFont()->Assign(FLabelFont.get());
  // The layouts set the label's bounds themselves. Automatic sizing would shrink it to its text
  // and spoil the right alignment in the vertical label column.
  label->SetAutoSize(false);
  label->SetCaption(item.label);
  label->SetTransparent(FControlOptions.Contains(rvcTransparentLabels));
  // Shared with SetUpEdit, which links the label to its control, and with the layouts, which
  // position the label after this method returns and then reset the member.
  CurLabel = label;
  // The handler is called once for the label and later again for the control, so it has to tell
  // them apart by the control it receives.
  DoAfterCreateControl(RecordViewForm, field, label);

  if (checkBox) {
    auto* box2 = CreateComponent<TkfDBCheckBox>(box);
    box2->LabelControl = label;
    label->SetFocusControl(box2);
    box2->SetParent(box);
    // The text is shown by the separate label, so the box has no caption of its own.
    box2->SetCaption(String());
    box2->SetValueChecked(checked);
    box2->SetValueUnchecked(unchecked);
    box2->SetDataSource(GetDataSource());
    box2->SetDataField(field->GetFieldName());
    box2->SetBounds(left, top, kCheckBoxWidth, box2->GetHeight());
    if (item.readOnly || field->GetCalculated()) box2->SetTabStop(false);
    DoAfterCreateControl(RecordViewForm, field, box2);
    placed = true;
    return box2;
  }

  if (TWinControl* custom = CustomControlOf(state.dataSet, field->GetFieldName())) {
    // Notes the borrowed control's place, size, parent and visibility so that they can be put back
    // later. This has to happen before the control is moved to the scroll box below, which
    // overwrites them.
    auto entry = std::make_unique<TkfCustomControlItem>();
    entry->control = custom;
    entry->Left = custom->GetLeft();
    entry->Top = custom->GetTop();
    entry->Width = custom->GetWidth();
    entry->Height = custom->GetHeight();
    entry->OldParent = custom->GetParent();
    entry->OldVisible = custom->GetVisible();
    // The property is looked up first because not every control publishes it. Without it the cast
    // yields null and the entry keeps its defaults.
    if (auto* effects = dynamic_cast<TkfButtonEffects*>(
            GetPropInfo(custom, u"ButtonEffects") ? GetObjectProp(custom, u"ButtonEffects") : nullptr)) {
      entry->ButtonFlat = effects->GetFlat();
      entry->ButtonTransparent = effects->GetTransparent();
    }
    // Asks to be notified when the old parent or the control itself is destroyed, as the entry
    // holds plain pointers to both.
    if (entry->OldParent) entry->OldParent->FreeNotification(this);
    custom->FreeNotification(this);
    // The entry is moved into the list, so it must not be used after this line.
    CustomControlList.push_back(std::move(entry));
    label->SetFocusControl(custom);
    custom->SetParent(box);
    custom->SetVisible(true);
    if (!kfSetControlDataSource(custom, GetDataSource()) || !kfSetControlDataField(custom, field->GetFieldName()))
      return nullptr;
    if (!field->GetCalculated() && !field->GetLookup() && kfObjectInheritsFrom(custom, u"TkfDBCustomLookupCombo"))
      kfRefreshLookupComboDisplay(custom);
    custom->SetCtl3D(true);
    // An enabled edit frame draws its own border. The standard one is turned on only where there
    // is no such frame, so that the control does not get two.
    auto* frame = GetPropInfo(custom, u"Frame") ? dynamic_cast<TkfEditFrame*>(GetObjectProp(custom, u"Frame")) : nullptr;
    if (!frame || !frame->GetEnabled()) kfSetBorderStyle(custom, true);
    int width;
    if (IsCustomRichEdit(custom)) {
      width = FStyle == rvsVertical
                  ? RecordViewForm->GetWidth() - EditStartOffset - FixedEditWidthConst - FMargin->GetRightOffset()
                  : (FOptions.Contains(rvoMaximizeMemoWidth) ? std::max(state.editW, state.availW) : NormalWidth(item));
    } else {
      width = NormalWidth(item);
      // The control becomes at least one pixel wider than its label: a label of 90 turns a normal
      // width of 80 into 91.
      if (FOptions.Contains(rvoSetControlMinWidth)) width = std::max(width, LabelTextWidth(item.label) + 1);
    }
    // The vertical layout applies both width options. The horizontal one only shortens, and it
    // leaves a maximized rich edit at its full width.
    if (FStyle == rvsVertical) LimitWidth(width, state.availW);
    else if (FOptions.Contains(rvoShortenEditBox) && !(IsCustomRichEdit(custom) && FOptions.Contains(rvoMaximizeMemoWidth)))
      width = std::min(width, state.availW);
    custom->SetBounds(left, top, width, custom->GetHeight());
    // Creates the window handle now, so it exists when the handler below is called.
    custom->HandleNeeded();
    FControlList.push_back(custom);
    DoAfterCreateControl(RecordViewForm, field, custom);
    // A width set by the handler is limited again in the vertical layout only; the horizontal one
    // keeps it as it is.
    if (FStyle == rvsVertical) {
      width = custom->GetWidth();
      LimitWidth(width, state.availW);
      custom->SetWidth(width);
    }
    placed = true;
    return custom;
  }

  TWinControl* control = NewFieldControl(field);
  if (!SetUpEdit(state, control, item, left, top)) return nullptr;
  placed = true;
  return control;
}

// ---- vertical

void TkfRecordViewDialog::LayoutVertical() {
  // Runs in two passes: the first measures labels and controls to find the label column and the
  // form's width, the second creates the fields from top to bottom. The form's height and scroll
  // ranges follow from what was really placed.
  TkfRecordViewForm* form = RecordViewForm;
  TDataSet* dataSet = GetPrimaryDataSet();
  TLayoutState state{form, dataSet};
  const TRect work = Screen->GetWorkAreaRect();
  const TkfVertEditSpacing* spacing = FEditSpacing->GetVerticalView();
  int top = FMargin->GetTopOffset();
  const int navW = form->NavigatorPanel ? form->Navigator->GetWidth() : 0;
  const int buttonsH = form->ButtonPanel ? form->ButtonPanel->GetHeight() : 0;
  const std::vector<TFieldItem> items = FieldItems(dataSet);
  CurLabel = nullptr;

  int labelW = 0, editW = 0;
  for (const TFieldItem& item : items) {
    if (!Shown(item)) continue;
    labelW = std::max(labelW, LabelTextWidth(item.label));
    editW = std::max(editW, NormalWidth(item));
  }
  state.editW = editW;
  // The common left edge of all controls. A margin of 8, a widest label of 60 and a gap of 6 put
  // it at 74.
  EditStartOffset = FMargin->GetLeftOffset() + labelW + spacing->GetBetweenLabelEdit();
  const int right = FMargin->GetRightOffset();
  // The least form width that still shows the whole navigator. It also overrides a smaller stored
  // width.
  const int navMin = FixedEditWidthConst + navW + right - kFrameOverlap;
  const int boxLeft = form->RecordPanel->GetLeft() + form->ScrollBox->GetLeft();
  if (FFormPosition->GetWidth() >= 1) FormWidth = std::max(FFormPosition->GetWidth(), navMin);
  else FormWidth = std::max(boxLeft + EditStartOffset + editW + FixedEditWidthConst + right - kFrameOverlap, navMin);
  form->SetWidth(std::min(FormWidth, work.Width() - FixedEditWidthConst - right + kFrameOverlap));
  // Taken from the form after SetWidth, because the work area may have made it narrower than
  // FormWidth.
  state.availW = form->GetWidth() - FixedEditWidthConst - right - EditStartOffset;
  int maxW = 0, lastH = kInitialLastHeight;

  for (const TFieldItem& item : items) {
    if (!Shown(item)) continue;
    bool placed = false;
    TControl* control = CreateField(state, item, EditStartOffset, top, placed);
    // A refused field leaves no label; a field that could not be bound keeps
    // its label where the next field's will go.
    TLabel* label = CurLabel;
    if (label && label->GetParent()) {
      const bool checkBox = dynamic_cast<TkfDBCheckBox*>(control) != nullptr;
      // Every label gets the full column width, which is what makes the right alignment line them
      // up against the controls.
      label->SetBounds(FMargin->GetLeftOffset(), top + (checkBox ? kCheckBoxLabelDrop : kLabelDrop), labelW,
                       label->GetHeight());
      label->SetAlignment(taRightJustify);
    }
    CurLabel = nullptr;
    if (!placed) {
      // The label of a field that could not be bound takes no space either.
      if (label && label->GetParent()) label->SetVisible(false);
      continue;
    }
    maxW = std::max(maxW, control->GetWidth());
    // Uses the height after the handlers have run, so a control resized there pushes the following
    // rows down.
    top += control->GetHeight() + spacing->GetBetweenRow();
    lastH = control->GetHeight();
  }
  // The last row's gap is swapped for the bottom margin. Two controls of 21 from top 8 with a gap
  // of 6 leave top at 62, and a bottom margin of 8 makes it 64.
  top += FMargin->GetBottomOffset() - spacing->GetBetweenRow();

  FormHeight = GetSystemMetrics(SM_CYCAPTION) + form->RecordPanel->GetTop() + top + FixedEditWidthConst + buttonsH;
  const bool clipped = FitFormHeight(form, FFormPosition.get(), FormHeight, top, spacing->GetBetweenRow() + lastH, work).clipped;
  // Worked out again from the widest control really placed, since handlers may have refused or
  // resized fields after the first measuring.
  FormWidth = boxLeft + EditStartOffset + maxW + FixedEditWidthConst + right - kFrameOverlap;
  if (form->GetWidth() > work.Width()) form->SetWidth(work.Width());
  // A form narrower than its content gets a horizontal scroll bar, and the extra height keeps that
  // bar from covering the last row.
  if (form->GetWidth() < FormWidth) form->SetHeight(form->GetHeight() + GetSystemMetrics(SM_CYVTHUMB));
  int range = FOptions.Contains(rvoConsistentEditWidth) ? maxW : EditStartOffset + maxW + right;
  if (clipped) range -= GetSystemMetrics(SM_CXHTHUMB);
  form->ScrollBox->GetHorzScrollBar()->SetRange(range);
  // Comes last because the steps above can still change the form's width.
  if (form->ButtonPanel) PlaceButtons(form->GetWidth());
}

// ---- horizontal

void TkfRecordViewDialog::LayoutHorizontal() {
  // Measures the widest field to size the form, then flows the fields in one pass, breaking rows
  // by an estimated width and advancing by the real one.
  TkfRecordViewForm* form = RecordViewForm;
  TDataSet* dataSet = GetPrimaryDataSet();
  TLayoutState state{form, dataSet};
  const TRect work = Screen->GetWorkAreaRect();
  const TkfHorzEditSpacing* spacing = FEditSpacing->GetHorizontalView();
  int top = FMargin->GetTopOffset();
  const int navW = form->NavigatorPanel ? form->Navigator->GetWidth() : 0;
  const int buttonsH = form->ButtonPanel ? form->ButtonPanel->GetHeight() : 0;
  const std::vector<TFieldItem> items = FieldItems(dataSet);
  CurLabel = nullptr;

  int editW = 0;
  for (const TFieldItem& item : items)
    if (Shown(item)) editW = std::max(editW, NormalWidth(item));
  state.editW = editW;
  EditStartOffset = FMargin->GetLeftOffset();
  const int right = FMargin->GetRightOffset();
  const int navMin = FixedEditWidthConst + navW + right - kFrameOverlap;
  const int boxLeft = form->RecordPanel->GetLeft() + form->ScrollBox->GetLeft();
  if (FFormPosition->GetWidth() >= 1)
    FormWidth = std::max(FFormPosition->GetWidth(), navMin);
  else
    FormWidth = std::max({boxLeft + EditStartOffset + editW + FixedEditWidthConst + right - kFrameOverlap, navMin,
                          kMinHorizontalFormWidth});
  form->SetWidth(std::min(FormWidth, work.Width() - FixedEditWidthConst - right + kFrameOverlap));
  state.availW = form->GetWidth() - form->ScrollBox->GetLeft() - FixedEditWidthConst - right - EditStartOffset;
  // The next control's offset within the row, the row's tallest control, the last label's height,
  // the widest control and the widest row.
  int rowX = 0, rowH = 0, labelH = 0, maxW = 0, rowW = 0;
  auto newRow = [&] {
    rowX = 0;
    // Moves top past label, control and both gaps. From top 8, with a label of 13, a label gap of
    // 2, a control of 21 and a row gap of 6, the next row starts at 50. The label height is not
    // reset, so a second break in a row still moves down.
    top += spacing->GetBetweenLabelEdit() + rowH + spacing->GetBetweenRow() + labelH;
    rowH = 0;
  };

  for (const TFieldItem& item : items) {
    if (!item.field) {
      if (FSelected->GetCount() > 0) newRow();
      continue;
    }
    if (!Shown(item)) continue;
    int lw = LabelTextWidth(item.label);
    TWinControl* custom = CustomControlOf(dataSet, item.field->GetFieldName());
    // Must agree with the widths CreateField will choose, because the row break is decided before
    // the control exists.
    const bool wide = FOptions.Contains(rvoMaximizeMemoWidth) &&
                      (custom ? IsCustomRichEdit(custom) : dynamic_cast<TBlobField*>(item.field) != nullptr);
    int cw = wide ? state.availW : NormalWidth(item);
    // The first field of a row never breaks, however wide it is. With 400 available, rowX 300 and
    // a gap of 10, a field of 80 fits at 390 and one of 100 starts a new row.
    if (rowX > 0 && state.availW < std::max(cw, spacing->GetLabelIndent() + lw) + spacing->GetBetweenEditsInRow() + rowX)
      newRow();
    const int labelTop = top;
    // The control's top needs the label's height, which the label has once made.
    bool placed = false;
    const int controlLeft = EditStartOffset + rowX;
    // The control is created at the label's top for now and moved to its final place below, once
    // the label's height is known.
    TControl* control = CreateField(state, item, controlLeft, top, placed);
    TLabel* label = CurLabel;
    CurLabel = nullptr;
    if (!label || !label->GetParent()) continue;  // refused by its handler
    label->SetBounds(FMargin->GetLeftOffset() + rowX + spacing->GetLabelIndent(), labelTop,
                     LabelTextWidth(item.label), label->GetHeight());
    label->SetAlignment(taLeftJustify);
    if (!placed) {
      label->SetVisible(false);
      continue;
    }
    labelH = label->GetHeight();
    lw = label->GetWidth() + spacing->GetLabelIndent();
    const int controlTop = labelTop + spacing->GetBetweenLabelEdit() + label->GetHeight();
    // Control and label swap places: a control of 21 moved to the label's top at 8, with a gap of
    // 2, puts the label at 8 + 21 + 2 - 1 = 30.
    if (FOptions.Contains(rvoLabelsBeneathControl)) {
      control->SetTop(label->GetTop());
      label->SetTop(control->GetTop() + control->GetHeight() + spacing->GetBetweenLabelEdit() - 1);
    } else {
      control->SetTop(controlTop);
    }
    if (auto* check = dynamic_cast<TkfDBCheckBox*>(control)) {
      // CreateField does not list check boxes itself, so it is done here.
      FControlList.push_back(check);
      cw = check->GetWidth();
      maxW = std::max(maxW, cw);
      rowH = std::max(rowH, check->GetHeight());
      // Stretches the box to the tallest control placed in this row so far.
      check->SetHeight(rowH);
    } else {
      cw = control->GetWidth();
      maxW = std::max(maxW, cw);
      rowH = std::max(rowH, control->GetHeight());
    }
    // Advances by the wider of control and indented label, so that a long label does not run into
    // the next field.
    rowX = std::max(cw, lw) + rowX + spacing->GetBetweenEditsInRow();
    // The gap after the last field does not count towards the row's width.
    rowW = std::max(rowW, rowX - spacing->GetBetweenEditsInRow());
  }
  // Closes the last row, which no newRow call has added to top.
  top += spacing->GetBetweenLabelEdit() + rowH + labelH + FMargin->GetBottomOffset();

  FormHeight = GetSystemMetrics(SM_CYCAPTION) + form->RecordPanel->GetTop() + top + FixedEditWidthConst + buttonsH;
  const auto [clipped, vertBar] =
      FitFormHeight(form, FFormPosition.get(), FormHeight, top, spacing->GetBetweenRow() + rowH, work);
  FormWidth = boxLeft + EditStartOffset + rowW + FixedEditWidthConst + right - kFrameOverlap;
  if (form->GetWidth() > work.Width()) form->SetWidth(work.Width());
  // Either the form is too narrow and grows in height for the horizontal scroll bar, or it is
  // fitted to the widest row. That second case replaces the width FitFormHeight had set, so the
  // vertical bar's share is added again.
  if (form->GetWidth() < FormWidth)
    form->SetHeight(form->GetHeight() + GetSystemMetrics(SM_CYVTHUMB));
  else
    form->SetWidth(FormWidth + (vertBar ? GetSystemMetrics(SM_CXHTHUMB) : 0));
  int range = EditStartOffset + maxW + right;
  if (clipped) range -= GetSystemMetrics(SM_CXHTHUMB);
  form->ScrollBox->GetHorzScrollBar()->SetRange(range);
  if (form->ButtonPanel) PlaceButtons(form->GetWidth());
}
