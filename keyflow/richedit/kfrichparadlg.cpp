// The paragraph dialog: the form, its captions, filling it from the
// paragraph and writing the result back with one paragraph format change.
#include "keyflow/richedit/kfrichparadlg.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "keyflow/common/KFDateScan.h"
#include "keyflow/common/KFIntl.h"
#include "keyflow/common/KFIntlTexts.h"
#include "keyflow/common/KFPropAccess.h"
#include "keyflow/common/KFStrings.h"
#include "keyflow/edits/kfdbcombobox.h"
#include "keyflow/richedit/kfrichedit.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"

// Shows one paragraph's format as text in a modal form and turns the confirmed text back into a
// single SetParaFormat call. kfExecuteRichParagraphDialog drives it: it creates the form, hands it
// the editor, applies the captions, fills the edits from twips, runs the form and reads the edits
// back. The captions have to come before the filling, because they rebuild the lists in which the
// selection is then made. OKClick parses the edits first, so the conversions after closing work on
// text already accepted. Two handlers keep the line spacing value in step with the chosen rule.
ORV_COMPONENT_IMPL(TkfRichParagraphDialog, TForm)

namespace {

constexpr int kLargestTwips = 31680;  // 22 inches
constexpr int kTwentiethsPerLine = 20;
constexpr int kSpacingIntervals = 100;
constexpr double kDefaultLineHeightInches = 1.0 / 6;
constexpr double kCentimetersPerInch = 2.54;

// The values serve both as item index in LineSpacingComboBox and as the paragraph format's
// bLineSpacingRule, so the order here, the order in which the items are added and the rule numbers
// 0 to 5 have to stay the same.
enum TLineSpacingItem { lsSingle, lsOneAndHalf, lsDouble, lsAtLeast, lsExactly, lsMultiple };

// The owner frees the control, the parent shows it; the two differ for the controls on Panel1.
template <typename T>
T* Put(TWinControl* parent, TComponent* owner, const char16_t* name, int left, int top, int width, int height) {
  T* control = CreateComponent<T>(owner);
  control->SetName(name);
  control->SetParent(parent);
  control->SetBounds(left, top, width, height);
  return control;
}

TLabel* PutLabel(TWinControl* parent, TComponent* owner, const char16_t* name, const char16_t* caption, int left,
                 int top, TWinControl* focus = nullptr) {
  auto* label = Put<TLabel>(parent, owner, name, left, top, 70, 13);
  label->SetCaption(caption);
  if (focus) label->SetFocusControl(focus);
  return label;
}

String OrDefault(const String& text, const char16_t* fallback) { return text.empty() ? String(fallback) : text; }

// The number of a length text, its unit characters removed; false when there is none.
bool NumberOf(const String& text, double& value) {
  // The split also yields the size of the unit, which is not needed for testing the number.
  double twipsPerUnit = 0;
  const String number = kfRichSplitLength(text, twipsPerUnit);
  return !number.empty() && kfIsValidFloatText(number) && TryStrToFloat(number, value);
}

}  // namespace

// Tests the number first and only then lets the editor convert the whole text, unit included. The
// limit is inclusive: 22 inches, 31680 twips, passes in both directions and 31681 fails. Twips may
// already hold a converted value when the range test returns false, so use it only after true.
bool kfRichUnitTextToTwips(TkfCustomRichEdit* RichEdit, const String& Text, int& Twips) {
  double value = 0;
  if (!NumberOf(Text, value)) return false;
  try {
    Twips = RichEdit->UnitStrToTwips(Text);
  } catch (const EConvertError&) {
    return false;
  }
  return Twips >= -kLargestTwips && Twips <= kLargestTwips;
}

// Builds the form in code with English captions at fixed pixel positions; ApplyIntlCaptions
// replaces the texts later. RichEdit is still null here, so nothing in the constructor may ask the
// editor for anything.
TkfRichParagraphDialog::TkfRichParagraphDialog(TComponent* AOwner) : TForm(AOwner) {
  SetName(u"kfRichParagraphDialog");
  SetCaption(u"Paragraph");
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetClientWidth(331);
  SetClientHeight(229);
  GetFont()->SetName(u"MS Sans Serif");
  GetFont()->SetHeight(-11);

  Panel1 = Put<TPanel>(this, this, u"Panel1", 0, 0, 331, 186);
  Panel1->SetCaption(String());
  AlignmentCombo = Put<TkfDBComboBox>(Panel1, this, u"AlignmentCombo", 96, 10, 121, 21);
  AlignmentCombo->SetStyle(csDropDownList);
  for (const char16_t* item : {u"Left", u"Center", u"Right"}) AlignmentCombo->GetItems()->Add(item);
  Label4 = PutLabel(Panel1, this, u"Label4", u"Ali&gnment", 10, 14, AlignmentCombo);

  GroupBox1 = PutLabel(Panel1, this, u"GroupBox1", u"Indentation", 10, 44);
  Bevel1 = Put<TBevel>(Panel1, this, u"Bevel1", 10, 60, 150, 2);
  LeftEdit = Put<TEdit>(Panel1, this, u"LeftEdit", 88, 68, 72, 21);
  Label1 = PutLabel(Panel1, this, u"Label1", u"&Left:", 18, 72, LeftEdit);
  RightEdit = Put<TEdit>(Panel1, this, u"RightEdit", 88, 96, 72, 21);
  Label2 = PutLabel(Panel1, this, u"Label2", u"&Right:", 18, 100, RightEdit);
  FirstLineEdit = Put<TEdit>(Panel1, this, u"FirstLineEdit", 88, 124, 72, 21);
  Label3 = PutLabel(Panel1, this, u"Label3", u"First line:", 18, 128, FirstLineEdit);

  SpacingGroup = PutLabel(Panel1, this, u"SpacingGroup", u"Spacing", 172, 44);
  Bevel2 = Put<TBevel>(Panel1, this, u"Bevel2", 172, 60, 150, 2);
  BeforeParagraphEdit = Put<TEdit>(Panel1, this, u"BeforeParagraphEdit", 250, 68, 72, 21);
  BeforeParagraphLabel = PutLabel(Panel1, this, u"BeforeParagraphLabel", u"&Before:", 180, 72, BeforeParagraphEdit);
  AfterParagraphEdit = Put<TEdit>(Panel1, this, u"AfterParagraphEdit", 250, 96, 72, 21);
  AfterParagraphLabel = PutLabel(Panel1, this, u"AfterParagraphLabel", u"Aft&er:", 180, 100, AfterParagraphEdit);
  LineSpacingComboBox = Put<TComboBox>(Panel1, this, u"LineSpacingComboBox", 180, 152, 86, 21);
  LineSpacingComboBox->SetStyle(csDropDownList);
  for (const char16_t* item : {u"Single", u"1.5 Lines", u"Double", u"At least", u"Exactly", u"Multiple"})
    LineSpacingComboBox->GetItems()->Add(item);
  WithinParagraphLabel =
      PutLabel(Panel1, this, u"WithinParagraphLabel", u"Li&ne spacing:", 180, 134, LineSpacingComboBox);
  WithinParagraphEdit = Put<TEdit>(Panel1, this, u"WithinParagraphEdit", 286, 152, 36, 21);
  WithinParagraphAt = PutLabel(Panel1, this, u"WithinParagraphAt", u"&At", 270, 134, WithinParagraphEdit);

  int tab = 0;
  for (TWinControl* c : std::initializer_list<TWinControl*>{AlignmentCombo, LeftEdit, RightEdit, FirstLineEdit,
                                                            BeforeParagraphEdit, AfterParagraphEdit,
                                                            LineSpacingComboBox, WithinParagraphEdit})
    c->SetTabOrder(tab++);

  OKBtn = CreateIntlDialogButton(this, kfbkOK);
  OKBtn->SetName(u"OKBtn");
  OKBtn->SetDefault(true);
  OKBtn->OnClick = [this](TObject* Sender) { OKClick(Sender); };
  CancelBtn = CreateIntlDialogButton(this, kfbkCancel);
  CancelBtn->SetName(u"CancelBtn");
  // Placed from the right edge inwards, because the position of OK is worked out from Cancel's.
  CancelBtn->SetLeft(GetClientWidth() - CancelBtn->GetWidth() - 8);
  OKBtn->SetLeft(CancelBtn->GetLeft() - OKBtn->GetWidth() - 8);
  for (TButton* b : {OKBtn, CancelBtn}) {
    b->SetTop(GetClientHeight() - b->GetHeight() - 8);
    b->SetVisible(true);
  }

  LineSpacingComboBox->OnClick = [this](TObject*) { LineSpacingClick(); };
  LineSpacingComboBox->OnChange = [this](TObject*) { LineSpacingChange(); };
  WithinParagraphEdit->OnKeyPress = [this](TObject*, Char&) {
    // Typing a value turns a fixed rule into a multiple of lines.
    if (LineSpacingComboBox->GetItemIndex() <= lsDouble) LineSpacingComboBox->SetItemIndex(lsMultiple);
  };
  SetActiveControl(AlignmentCombo);
}

// Without a text set the form keeps the captions from the constructor. Both lists are cleared and
// refilled, which drops any selection, so call it before an item is chosen. Set RichEdit first:
// its options decide on the hints and the justify item, and with a null editor both are left out.
void TkfRichParagraphDialog::ApplyIntlCaptions() {
  const TkfIntl* intl = kfGlobalIntl();
  if (!intl) return;
  const TkfRichEditParagraphDlg& t = *intl->GetRichEdit()->GetParagraphDialog();
  SetCaption(t.ParagraphDlgCaption);
  kfSetStrPropByName(OKBtn, u"Caption", intl->BtnOKCaption);
  kfSetStrPropByName(CancelBtn, u"Caption", intl->BtnCancelCaption);
  GroupBox1->SetCaption(t.IndentationGroupBoxCaption);
  Label1->SetCaption(t.LeftEditCaption);
  Label2->SetCaption(t.RightEditCaption);
  Label3->SetCaption(t.FirstLineEditCaption);
  Label4->SetCaption(t.AlignmentCaption);
  SpacingGroup->SetCaption(t.SpacingGroupCaption);
  BeforeParagraphLabel->SetCaption(t.BeforeParagraphCaption);
  AfterParagraphLabel->SetCaption(t.AfterParagraphCaption);
  WithinParagraphLabel->SetCaption(t.WithinParagraphCaption);
  WithinParagraphAt->SetCaption(t.WithinParagraphAtCaption);
  if (RichEdit && RichEdit->GetEditorOptions().Contains(reoShowHints)) {
    const std::pair<TControl*, String> hints[] = {{LeftEdit, t.LeftEditHint},
                                                  {RightEdit, t.RightEditHint},
                                                  {FirstLineEdit, t.FirstLineEditHint},
                                                  {AlignmentCombo, t.AlignmentHint}};
    for (const auto& [control, hint] : hints) {
      control->SetShowHint(true);
      control->SetHint(hint);
    }
  }
  TStrings* align = AlignmentCombo->GetItems();
  align->Clear();
  align->Add(t.AlignLeft);
  align->Add(t.AlignCenter);
  align->Add(t.AlignRight);
  if (RichEdit && RichEdit->GetEditorOptions().Contains(reoShowJustifyButton)) align->Add(t.AlignJustify);
  TStrings* spacing = LineSpacingComboBox->GetItems();
  spacing->Clear();
  spacing->Add(OrDefault(t.SpacingSingle, u"Single"));
  spacing->Add(OrDefault(t.Spacing1_5, u"1.5 Lines"));
  spacing->Add(OrDefault(t.SpacingDouble, u"Double"));
  spacing->Add(OrDefault(t.SpacingAtLeast, u"At least"));
  spacing->Add(OrDefault(t.SpacingExactly, u"Exactly"));
  spacing->Add(OrDefault(t.SpacingMultiple, u"Multiple"));
}

// Stops at the first edit that does not parse and sets mrNone, so that the modal loop goes on. No
// value is kept from here; kfExecuteRichParagraphDialog reads the edits again after closing.
void TkfRichParagraphDialog::OKClick(TObject*) {
  for (TEdit* edit : {LeftEdit, FirstLineEdit, RightEdit, BeforeParagraphEdit, AfterParagraphEdit, WithinParagraphEdit}) {
    // An empty value is allowed, because single, 1.5 and double spacing leave this edit blank.
    if (edit == WithinParagraphEdit && edit->GetText().empty()) continue;
    int twips = 0;
    bool valid;
    if (edit == WithinParagraphEdit && LineSpacingComboBox->GetItemIndex() == lsMultiple) {
      // A count of lines, not a length.
      double lines = 0;
      valid = NumberOf(edit->GetText(), lines);
    } else {
      // Empty or unit-only texts hold no length: they are refused here, not after closing.
      valid = kfRichUnitTextToTwips(RichEdit, edit->GetText(), twips);
    }
    if (!valid) {
      edit->SetFocus();
      SetModalResult(mrNone);
      return;
    }
  }
}

// Clears the value that belonged to the previous rule. LineSpacingChange puts in the start value
// of the new one, which stays only if this runs before it.
void TkfRichParagraphDialog::LineSpacingClick() { WithinParagraphEdit->SetText(String()); }

// Gives the value edit a start value that fits the rule. One sixth of an inch is cut to 0.16 inch,
// or as 0.423 cm to 0.42 cm; a multiple starts at one line; the fixed rules take no value.
void TkfRichParagraphDialog::LineSpacingChange() {
  switch (LineSpacingComboBox->GetItemIndex()) {
    case lsAtLeast:
    case lsExactly: {
      double height = kDefaultLineHeightInches;
      if (RichEdit->GetMeasurementUnits() == muCentimeters) height *= kCentimetersPerInch;
      WithinParagraphEdit->SetText(RichEdit->FormatUnitStr(std::trunc(height * 100) / 100));
      break;
    }
    case lsMultiple: WithinParagraphEdit->SetText(u"1"); break;
    default: WithinParagraphEdit->SetText(String()); break;
  }
}

// The unique_ptr destroys the form on cancel, on success and when a conversion throws, although
// Application is named as its owner.
bool kfExecuteRichParagraphDialog(TkfCustomRichEdit* RichEdit) {
  std::unique_ptr<TkfRichParagraphDialog> form(CreateComponent<TkfRichParagraphDialog>(Application));
  form->RichEdit = RichEdit;
  form->ApplyIntlCaptions();
  const TkfIntl* intl = kfGlobalIntl();
  // Supplies the alignment names when there is no text set. It has to outlive t, which may refer
  // to it.
  const TkfRichEditParagraphDlg defaults;
  const TkfRichEditParagraphDlg& t = intl ? *intl->GetRichEdit()->GetParagraphDialog() : defaults;
  const auto rounded = [&](int twips, int intervals) {
    return RichEdit->RoundedFormatUnitStr(RichEdit->TwipsToUnits(twips), intervals);
  };

  int offset = 0, right = 0, start = 0;
  // The paragraph stores where the first line starts and how far the following lines are offset
  // from it; the form shows the left edge of the following lines and the first line relative to
  // that. Start 720 and offset 360 are shown as the lengths of 1080 and -360 twips.
  RichEdit->GetParaIndent(offset, right, start);
  form->LeftEdit->SetText(rounded(offset + start, 0));
  form->FirstLineEdit->SetText(rounded(-offset, 0));
  form->RightEdit->SetText(rounded(right, 0));
  TkfParaFormat2 pf;
  RichEdit->GetParaFormat(pf);
  if (RichEdit->GetRichEditVersion() > 1) {
    form->BeforeParagraphEdit->SetText(rounded(pf.dySpaceBefore, kSpacingIntervals));
    form->AfterParagraphEdit->SetText(rounded(pf.dySpaceAfter, kSpacingIntervals));
    form->LineSpacingComboBox->SetItemIndex(pf.bLineSpacingRule);
    // A stored 30 is shown as 1.5. For the fixed rules the edit stays empty as created.
    if (pf.bLineSpacingRule == lsMultiple)
      form->WithinParagraphEdit->SetText(FloatToStr(static_cast<double>(pf.dyLineSpacing) / kTwentiethsPerLine));
    else if (pf.bLineSpacingRule == lsAtLeast || pf.bLineSpacingRule == lsExactly)
      form->WithinParagraphEdit->SetText(rounded(pf.dyLineSpacing, kSpacingIntervals));
  }
  String alignment;
  switch (pf.wAlignment) {
    case PFA_JUSTIFY: alignment = t.AlignJustify; break;
    case PFA_RIGHT: alignment = t.AlignRight; break;
    case PFA_CENTER: alignment = t.AlignCenter; break;
    default: alignment = t.AlignLeft; break;
  }
  // The justify item may be missing from the list. The text is then set directly, and alignment is
  // kept as the fallback for the write below.
  const int alignmentItem = form->AlignmentCombo->GetItems()->IndexOf(alignment);
  if (alignmentItem >= 0) form->AlignmentCombo->SetItemIndex(alignmentItem);
  else form->AlignmentCombo->SetText(alignment);
  if (RichEdit->GetRichEditVersion() < 2) {
    for (TEdit* edit : {form->BeforeParagraphEdit, form->AfterParagraphEdit}) {
      // The zeros are needed even in disabled edits, because OKClick refuses an empty length and
      // both texts are converted after closing.
      edit->SetText(u"0");
      edit->SetEnabled(false);
    }
    form->WithinParagraphEdit->SetText(String());
    form->WithinParagraphEdit->SetEnabled(false);
    form->LineSpacingComboBox->SetItemIndex(0);
    form->LineSpacingComboBox->SetEnabled(false);
  }

  if (ShowDialogModal(form.get(), String(), 0) != mrOk) return false;
  const int left = RichEdit->UnitStrToTwips(form->LeftEdit->GetText());
  const int firstLine = RichEdit->UnitStrToTwips(form->FirstLineEdit->GetText());
  const int rightIndent = RichEdit->UnitStrToTwips(form->RightEdit->GetText());
  const int before = RichEdit->UnitStrToTwips(form->BeforeParagraphEdit->GetText());
  const int after = RichEdit->UnitStrToTwips(form->AfterParagraphEdit->GetText());
  // An index of -1, no item chosen, counts as single spacing.
  const int rule = std::max(0, form->LineSpacingComboBox->GetItemIndex());
  const String at = form->WithinParagraphEdit->GetText();
  int lineSpacing = 0;
  // For a multiple, 1.5 gives 30 and an empty text counts as one line, 20. For the other rules the
  // text is a length, and an empty one leaves 0.
  if (rule == lsMultiple) {
    double lines = 0;
    lineSpacing = NumberOf(at, lines) ? static_cast<int>(std::trunc(lines * kTwentiethsPerLine)) : kTwentiethsPerLine;
  } else if (!at.empty()) {
    lineSpacing = RichEdit->UnitStrToTwips(at);
  }
  // A justified paragraph keeps its alignment when the list offers no justify item.
  const String chosen = form->AlignmentCombo->GetText().empty() ? alignment : form->AlignmentCombo->GetText();
  // Reverses the split made when filling: a left indent of 1080 and a first line of -360 give the
  // offset min(360, 1080) = 360 and the start 720 again. The offset is capped at the left indent.
  RichEdit->SetParaFormat(TkfRichEditParaOptions{rpoAlignment, rpoLeftIndent, rpoRightIndent, rpoFirstLineIndent,
                                                 rpoSpaceBefore, rpoSpaceAfter, rpoLineSpacing},
                          chosen, false, std::min(-firstLine, left), rightIndent, firstLine + left, 0, nullptr, before,
                          after, lineSpacing, rule);
  return true;
}
