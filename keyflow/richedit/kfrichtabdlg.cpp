// The tab stops dialog: the form, its captions, the list kept in order of
// position, and the tab stops written back with one paragraph format change.
#include "keyflow/richedit/kfrichtabdlg.h"

#include <memory>
#include <vector>

#include "keyflow/common/KFDateScan.h"
#include "keyflow/common/KFIntl.h"
#include "keyflow/common/KFIntlTexts.h"
#include "keyflow/common/KFPropAccess.h"
#include "keyflow/common/KFStrings.h"
#include "keyflow/richedit/kfrichedit.h"
#include "keyflow/richedit/kfrichparadlg.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/StdCtrls.h"

// Edits the tab stops of a paragraph as texts in a list box. kfExecuteRichTabDialog fills the list
// from the paragraph format, shows the form and, after OK, turns the entries back into twips for
// one SetParaFormat call. The list is the working state, so leaving the dialog any other way keeps
// the paragraph as it was. richedit has to be set before the captions are applied or a position is
// entered, as the hints and the conversions depend on it.
ORV_COMPONENT_IMPL(TkfRichTabDialog, TForm)

namespace {

constexpr char16_t kUnitChars[] = u"' cmCM";
constexpr Char kEnter = u'\r';

// The number of a list entry or a typed position; false when it holds none.
bool PositionOf(const String& text, double& value) {
  // The unit characters are trimmed as a set, not as a suffix: "5 cm" loses m, c and the blank and
  // leaves "5", while "cm" leaves nothing and is refused.
  String number = text;
  kfTrimRightSet(number, kUnitChars);
  return !number.empty() && kfIsValidFloatText(number) && TryStrToFloat(number, value);
}

// The owner is the form even for controls inside GroupBox1; the parent decides where the bounds
// are measured from.
template <typename T>
T* Put(TWinControl* parent, TComponent* owner, const char16_t* name, int left, int top, int width, int height) {
  T* control = CreateComponent<T>(owner);
  control->SetName(name);
  control->SetParent(parent);
  control->SetBounds(left, top, width, height);
  return control;
}

}  // namespace

TkfRichTabDialog::TkfRichTabDialog(TComponent* AOwner) : TForm(AOwner) {
  SetName(u"kfRichTabDialog");
  SetCaption(u"Tabs");
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetClientWidth(257);
  SetClientHeight(192);
  GetFont()->SetName(u"MS Sans Serif");
  GetFont()->SetHeight(-11);

  GroupBox1 = Put<TGroupBox>(this, this, u"GroupBox1", 8, 8, 241, 140);
  GroupBox1->SetCaption(u"&Tab Stop Position");
  Edit1 = Put<TEdit>(GroupBox1, this, u"Edit1", 10, 20, 130, 21);
  ListBox1 = Put<TListBox>(GroupBox1, this, u"ListBox1", 10, 46, 130, 84);
  ListBox1->SetMultiSelect(true);
  Button1 = Put<TButton>(GroupBox1, this, u"Button1", 152, 20, 79, 25);
  Button1->SetCaption(u"&Set");
  Button2 = Put<TButton>(GroupBox1, this, u"Button2", 152, 50, 79, 25);
  Button2->SetCaption(u"Cl&ear");
  Edit1->SetTabOrder(0);
  ListBox1->SetTabOrder(1);
  Button1->SetTabOrder(2);
  Button2->SetTabOrder(3);

  OKButton = CreateIntlDialogButton(this, kfbkOK);
  OKButton->SetName(u"OKButton");
  OKButton->SetDefault(true);
  Button3 = CreateIntlDialogButton(this, kfbkCancel);
  Button3->SetName(u"Button3");
  Button4 = Put<TButton>(this, this, u"Button4", 8, 0, 79, 25);
  Button4->SetCaption(u"Clear A&ll");
  // Placed from the right: Button3 ends at 257 - 8 = 249, in line with GroupBox1 (8 + 241), and
  // OKButton ends 6 before Button3.
  Button3->SetLeft(GetClientWidth() - Button3->GetWidth() - 8);
  OKButton->SetLeft(Button3->GetLeft() - OKButton->GetWidth() - 6);
  for (TButton* b : {OKButton, Button3, Button4}) {
    b->SetTop(GetClientHeight() - b->GetHeight() - 8);
    b->SetVisible(true);
  }

  Button1->OnClick = [this](TObject* Sender) { SetButtonClick(Sender); };
  Button2->OnClick = [this](TObject* Sender) { Button2Click(Sender); };
  Button4->OnClick = [this](TObject* Sender) { Button4Click(Sender); };
  OKButton->OnClick = [this](TObject* Sender) { OKButtonClick(Sender); };
  // Enter inside the edit sets the position instead of closing the dialog.
  Edit1->OnEnter = [this](TObject*) { OKButton->SetDefault(false); };
  Edit1->OnExit = [this](TObject*) { OKButton->SetDefault(true); };
  // While the edit has the focus OKButton is not the default, so Enter arrives here. It is
  // swallowed, then sets the typed position, or confirms the dialog when the edit is empty.
  Edit1->OnKeyPress = [this](TObject* Sender, Char& Key) {
    if (Key != kEnter) return;
    Key = 0;
    if (!Edit1->GetText().empty()) SetButtonClick(Sender);
    else SetModalResult(mrOk);
  };
  SetActiveControl(Edit1);
}

// Without a global TkfIntl the captions from the constructor stay.
void TkfRichTabDialog::ApplyIntlCaptions() {
  const TkfIntl* intl = kfGlobalIntl();
  if (!intl) return;
  const TkfRichEditTabDlg& t = *intl->GetRichEdit()->GetTabDialog();
  SetCaption(t.TabDlgCaption);
  GroupBox1->SetCaption(t.TabGroupBoxCaption);
  Button1->SetCaption(t.SetTabButtonCaption);
  Button2->SetCaption(t.ClearTabButtonCaption);
  Button4->SetCaption(t.ClearAllButtonCaption);
  kfSetStrPropByName(OKButton, u"Caption", intl->BtnOKCaption);
  kfSetStrPropByName(Button3, u"Caption", intl->BtnCancelCaption);
  if (richedit && richedit->GetEditorOptions().Contains(reoShowHints)) {
    const std::pair<TControl*, String> hints[] = {{Edit1, t.TabPositionEditHint},
                                                  {ListBox1, t.ListBoxHint},
                                                  {Button1, t.SetButtonHint},
                                                  {Button2, t.ClearButtonHint},
                                                  {Button4, t.ClearAllButtonHint}};
    for (const auto& [control, hint] : hints) {
      control->SetShowHint(true);
      control->SetHint(hint);
    }
  }
}

void TkfRichTabDialog::SetButtonClick(TObject*) {
  const String typed = Edit1->GetText();
  if (typed.empty()) return;
  double value = 0;
  int twips = 0;
  if (!PositionOf(typed, value) || !kfRichUnitTextToTwips(richedit, typed, twips) || twips < 0) return;
  // The position in the unit it was typed in ("5 cm", "30 mm", "1 in"),
  // listed in the editor's unit to the thousandth.
  value = static_cast<double>(Round(static_cast<double>(twips) * 1e6 / richedit->UnitsToTwips(1000))) / 1000;
  // For 5 cm in an editor set to inches, 2835 twips at 1440 an inch give 1.96875, listed as 1.969.
  const String entry = richedit->FormatUnitStr(value);
  TStrings* items = ListBox1->GetItems();
  // Compared as formatted text, so two positions that round to the same thousandth count as one.
  if (items->IndexOf(entry) >= 0) return;
  // The entry goes before the first larger one, or at the end if there is none: 2 put between 1
  // and 3 gets index 1.
  Integer at = items->GetCount();
  for (Integer i = 0; i < items->GetCount(); ++i) {
    double other = 0;
    if (PositionOf(items->Get(i), other) && other > value) {
      at = i;
      break;
    }
  }
  items->Insert(at, entry);
  Edit1->SetText(String());
}

// After a Delete the next entry has moved to index i, so i advances only past entries that stay.
void TkfRichTabDialog::Button2Click(TObject*) {
  Integer i = 0;
  while (i < ListBox1->GetItems()->GetCount()) {
    if (ListBox1->GetSelected(i)) ListBox1->GetItems()->Delete(i);
    else ++i;
  }
}

void TkfRichTabDialog::Button4Click(TObject*) { ListBox1->GetItems()->Clear(); }

// A position still in the edit is added as if Set had been clicked, so OK does not lose it; mrNone
// keeps the dialog open.
void TkfRichTabDialog::OKButtonClick(TObject* Sender) {
  if (Edit1->GetText().empty()) return;
  int twips = 0;
  // A text without a number (empty once its unit is removed) is refused here, not after closing.
  if (!kfRichUnitTextToTwips(richedit, Edit1->GetText(), twips)) {
    Edit1->SetFocus();
    SetModalResult(mrNone);
    return;
  }
  SetButtonClick(Sender);
}

bool kfExecuteRichTabDialog(TkfCustomRichEdit* RichEdit) {
  std::unique_ptr<TkfRichTabDialog> form(CreateComponent<TkfRichTabDialog>(Application));
  form->richedit = RichEdit;
  form->ApplyIntlCaptions();
  TkfParaFormat2 pf;
  RichEdit->GetParaFormat(pf);
  // The count is also held to MAX_TAB_STOPS, the size of rgxTabs.
  for (int i = 0; i < pf.cTabCount && i < MAX_TAB_STOPS; ++i)
    form->ListBox1->GetItems()->Add(RichEdit->FormatUnitStr(RichEdit->TwipsToUnits(pf.rgxTabs[i])));
  if (ShowDialogModal(form.get(), String(), 0) != mrOk) return false;
  TStrings* items = form->ListBox1->GetItems();
  std::vector<int> tabs;
  for (Integer i = 0; i < items->GetCount() && tabs.size() < MAX_TAB_STOPS; ++i) {
    // Entries are in the editor's own unit, so UnitStrToTwips gets the bare number.
    String entry = items->Get(i);
    kfTrimRightSet(entry, kUnitChars);
    tabs.push_back(RichEdit->UnitStrToTwips(entry));
  }
  // An emptied list gives a count of 0 with rpoTabs still named, so clearing all stops goes
  // through the same call.
  RichEdit->SetParaFormat(TkfRichEditParaOptions{rpoTabs}, String(), false, 0, 0, 0, static_cast<int>(tabs.size()),
                          tabs.data(), 0, 0, 0, 0);
  return true;
}
