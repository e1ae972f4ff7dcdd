// The find and replace dialogs: forms of our own that stay open beside the
// window they search in and report each button through their events.
#include <memory>

#include "platform/classes/TypInfo.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/DialogsInternal.h"
#include "platform/vcl/StdCtrls.h"

// Shows the find and replace dialogs, which stay open while the program goes on working. The form
// is built on the first Execute and then only hidden and shown again. Execute copies the stored
// texts and options into the controls; a click on a search or replace button makes ReadChoices
// copy them back before the event fires, so a handler reads the current choices from the dialog.
// Both dialogs share this code, and IsReplaceDialog decides whether the replace controls are
// created.
ORV_ENUM_TYPEINFO(TFindOption, u"frDown", u"frFindNext", u"frHideMatchCase", u"frHideWholeWord", u"frHideUpDown",
                  u"frMatchCase", u"frDisableMatchCase", u"frDisableUpDown", u"frDisableWholeWord", u"frReplace",
                  u"frReplaceAll", u"frWholeWord", u"frShowHelp")
ORV_SET_TYPEINFO(TFindOptions, TFindOption)

ORV_COMPONENT_IMPL_PUBLISHED(TFindDialog, TCommonDialog) {
  p.Str("FindText", &TFindDialog::GetFindText, &TFindDialog::SetFindText)
      .Set("Options", &TFindDialog::GetOptions, &TFindDialog::SetOptions, TFindOptions{frDown})
      .Event("OnFind", &TFindDialog::OnFind);
}
ORV_COMPONENT_IMPL_PUBLISHED(TReplaceDialog, TFindDialog) {
  p.Str("ReplaceText", &TReplaceDialog::GetReplaceText, &TReplaceDialog::SetReplaceText)
      .Event("OnReplace", &TReplaceDialog::OnReplace);
}

namespace {

constexpr int kMargin = 8;
constexpr int kLabelWidth = 96;
constexpr int kEditWidth = 190;
constexpr int kRowHeight = 26;
constexpr int kButtonWidth = 96;
constexpr int kButtonHeight = 25;
// The button column starts at 8 + 96 + 190 + 8 = 302, which makes the form 302 + 96 + 8 = 406
// wide.
constexpr int kButtonLeft = kMargin + kLabelWidth + kEditWidth + kMargin;
constexpr int kFormWidth = kButtonLeft + kButtonWidth + kMargin;

using orv::detail::Put;

// Looks a control up by name instead of keeping a pointer to it. The result is null before the
// form is built, for a control this dialog doesn't have, or for one of another type, so optional
// controls need a test.
template <class T>
T* Child(TForm* form, const Char* name) {
  return form ? dynamic_cast<T*>(form->FindComponent(name)) : nullptr;
}

}  // namespace

TFindDialog::TFindDialog(TComponent* AOwner) : TCommonDialog(AOwner) {}

TFindDialog::~TFindDialog() {
  // The form's handler captures this dialog and is still attached while the form is torn down
  // after this body; clearing it keeps it from calling into a dialog that is being destroyed.
  if (FForm) FForm->OnClose = nullptr;
}

// Null while the dialog is hidden, even though the form still exists.
HWND TFindDialog::GetHandle() const { return FForm && FForm->GetVisible() ? FForm->GetHandle() : nullptr; }

void TFindDialog::SetFindText(const String& Value) {
  FFindText = Value;
  // Updates an open dialog at once. Before the first Execute there is no edit to find, and the
  // stored text is copied in when the dialog is shown.
  if (auto* edit = Child<TEdit>(FForm.get(), u"FindEdit")) edit->SetText(Value);
}

void TReplaceDialog::SetReplaceText(const String& Value) {
  FReplaceText = Value;
  if (auto* edit = Child<TEdit>(FForm.get(), u"ReplaceEdit")) edit->SetText(Value);
}

void TFindDialog::BuildForm() {
  const bool replace = IsReplaceDialog();
  // Created without an owner, since FForm alone is responsible for freeing it.
  FForm.reset(CreateComponent<TForm>(nullptr));
  TForm* form = FForm.get();
  form->SetBorderStyle(bsDialog);
  form->SetPosition(poDesigned);
  form->SetFormStyle(fsStayOnTop);
  form->SetText(replace ? u"Ersetzen" : u"Suchen");

  int top = kMargin;
  // Reads top by reference, so it must be called while top still stands at the row of its edit
  // field.
  auto addLabel = [&](const Char* caption, TWinControl* focus) {
    auto* l = CreateComponent<TLabel>(form);
    l->SetParent(form);
    l->SetCaption(caption);
    l->SetBounds(kMargin, top + 3, kLabelWidth, 17);
    l->SetFocusControl(focus);
  };
  auto* findEdit = Put<TEdit>(form, u"FindEdit", kMargin + kLabelWidth, top, kEditWidth, 21);
  addLabel(u"&Suchen nach:", findEdit);
  if (replace) {
    top += kRowHeight;
    auto* replaceEdit = Put<TEdit>(form, u"ReplaceEdit", kMargin + kLabelWidth, top, kEditWidth, 21);
    addLabel(u"Ersetzen &durch:", replaceEdit);
  }
  top += kRowHeight + 6;
  Put<TCheckBox>(form, u"WholeWordCheck", kMargin, top, 180, 20)->SetCaption(u"Nur &ganzes Wort suchen");
  Put<TRadioButton>(form, u"UpRadio", kMargin + 190, top, 90, 20)->SetCaption(u"&Aufwärts");
  top += kRowHeight;
  Put<TCheckBox>(form, u"MatchCaseCheck", kMargin, top, 180, 20)->SetCaption(u"&Groß-/Kleinschreibung");
  Put<TRadioButton>(form, u"DownRadio", kMargin + 190, top, 90, 20)->SetCaption(u"A&bwärts");

  int buttonTop = kMargin;
  auto addButton = [&](const Char* name, const Char* caption) {
    auto* b = Put<TButton>(form, name, kButtonLeft, buttonTop, kButtonWidth, kButtonHeight);
    b->SetCaption(caption);
    buttonTop += kButtonHeight + 6;
    return b;
  };
  auto* findNext = addButton(u"FindNextButton", u"&Weitersuchen");
  findNext->SetDefault(true);
  findNext->OnClick = [this](TObject*) {
    // Has to run before the event, or the handler would see the texts and options of the previous
    // click.
    ReadChoices(frFindNext);
    if (OnFind) OnFind(this);
  };
  if (replace) {
    // The button handlers capture fire by value because they outlive this function. The cast holds
    // because this branch runs for a replace dialog only.
    auto fire = [this](TFindOption action) {
      ReadChoices(action);
      auto* self = static_cast<TReplaceDialog*>(this);
      if (self->OnReplace) self->OnReplace(this);
    };
    addButton(u"ReplaceButton", u"&Ersetzen")->OnClick = [fire](TObject*) { fire(frReplace); };
    addButton(u"ReplaceAllButton", u"&Alle ersetzen")->OnClick = [fire](TObject*) { fire(frReplaceAll); };
  }
  auto* cancel = addButton(u"CancelButton", u"Abbrechen");
  cancel->SetCancel(true);
  cancel->OnClick = [this](TObject*) { CloseDialog(); };
  // The buttons that search need something to search for.
  findEdit->OnChange = [form](TObject* Sender) {
    const bool any = !static_cast<TEdit*>(Sender)->GetText().empty();
    // The plain find dialog lacks the two replace buttons; Child returns null for them and they
    // are skipped.
    for (const Char* name : {u"FindNextButton", u"ReplaceButton", u"ReplaceAllButton"})
      if (auto* b = Child<TButton>(form, name)) b->SetEnabled(any);
  };
  form->OnClose = [this](TObject*, TCloseAction& Action) {
    // Hides the form instead of freeing it, so the next Execute finds it again.
    Action = caHide;
    if (OnClose) OnClose(this);
  };
  form->SetClientWidth(kFormWidth);
  // The taller column counts. With replace, the controls reach 118 and the four buttons 132, so
  // the height is 140; without it, 92 and 70 give 100.
  form->SetClientHeight(std::max(top + kRowHeight, buttonTop) + kMargin);
}

// Returns at once with true, without waiting for the user. What the user chooses arrives later
// through the events.
bool TFindDialog::Execute() {
  if (!FForm) BuildForm();
  TForm* form = FForm.get();
  auto* findEdit = Child<TEdit>(form, u"FindEdit");
  findEdit->SetText(FFindText);
  // Called directly so that the buttons match the text from the start, whether or not SetText
  // reports a change.
  findEdit->OnChange(findEdit);
  if (auto* replaceEdit = Child<TEdit>(form, u"ReplaceEdit")) replaceEdit->SetText(FReplaceText);
  auto* wholeWord = Child<TCheckBox>(form, u"WholeWordCheck");
  wholeWord->SetChecked(FOptions.Contains(frWholeWord));
  wholeWord->SetVisible(!FOptions.Contains(frHideWholeWord));
  wholeWord->SetEnabled(!FOptions.Contains(frDisableWholeWord));
  auto* matchCase = Child<TCheckBox>(form, u"MatchCaseCheck");
  matchCase->SetChecked(FOptions.Contains(frMatchCase));
  matchCase->SetVisible(!FOptions.Contains(frHideMatchCase));
  matchCase->SetEnabled(!FOptions.Contains(frDisableMatchCase));
  for (const Char* name : {u"UpRadio", u"DownRadio"}) {
    auto* radio = Child<TRadioButton>(form, name);
    radio->SetVisible(!FOptions.Contains(frHideUpDown));
    radio->SetEnabled(!FOptions.Contains(frDisableUpDown));
  }
  Child<TRadioButton>(form, u"DownRadio")->SetChecked(FOptions.Contains(frDown));
  Child<TRadioButton>(form, u"UpRadio")->SetChecked(!FOptions.Contains(frDown));
  // A dialog that is already open stays where the user moved it. Otherwise it is centred across
  // and placed a third of the way down: 400 by 150 on a screen of 1920 by 1080 gives left 760 and
  // top 310.
  if (!form->GetVisible()) {
    const int sw = Screen ? Screen->GetWidth() : form->GetWidth();
    const int sh = Screen ? Screen->GetHeight() : form->GetHeight();
    form->SetBounds((sw - form->GetWidth()) / 2, (sh - form->GetHeight()) / 3, form->GetWidth(), form->GetHeight());
  }
  if (OnShow) OnShow(this);
  form->Show();
  findEdit->SetFocus();
  findEdit->SelectAll();
  return true;
}

// Needs a built form, as the lookups below are used without a test, except for the replace field.
void TFindDialog::ReadChoices(TFindOption Action) {
  TForm* form = FForm.get();
  FFindText = Child<TEdit>(form, u"FindEdit")->GetText();
  if (auto* replaceEdit = Child<TEdit>(form, u"ReplaceEdit")) FReplaceText = replaceEdit->GetText();
  // The three action flags exclude each other: the old one goes before Action is set, so a handler
  // can tell from the options which button was pressed.
  FOptions.Exclude(frFindNext);
  FOptions.Exclude(frReplace);
  FOptions.Exclude(frReplaceAll);
  FOptions.Include(Action);
  auto keep = [&](TFindOption option, bool on) {
    if (on)
      FOptions.Include(option);
    else
      FOptions.Exclude(option);
  };
  keep(frMatchCase, Child<TCheckBox>(form, u"MatchCaseCheck")->GetChecked());
  keep(frWholeWord, Child<TCheckBox>(form, u"WholeWordCheck")->GetChecked());
  // With the direction hidden the user can't choose one, and the search counts as downwards even
  // if frDown was not set before.
  keep(frDown, Child<TRadioButton>(form, u"DownRadio")->GetChecked() || FOptions.Contains(frHideUpDown));
}

void TFindDialog::CloseDialog() {
  // Closing twice, or before the first Execute, does nothing, so OnClose is not raised for a
  // dialog that isn't showing.
  if (!FForm || !FForm->GetVisible()) return;
  FForm->Hide();
  if (OnClose) OnClose(this);
}
