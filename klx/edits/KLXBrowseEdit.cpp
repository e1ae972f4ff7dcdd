// The browse edit base and the folder edit.
#include "klx/edits/KLXBrowseEdit.h"

#include "klx/core/KLXGlyphTextLayout.h"
#include "klx/edits/KLXSBtn.h"
#include "platform/classes/ClassRegistry.h"
#include "platform/classes/TypInfo.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/FileCtrl.h"
#include "platform/vcl/Graphics.h"


// Embeds a browse button in an edit and, in the folder edit, makes its click run the folder
// dialog, whose result becomes the text. FText is what the edit shows and FFullText the whole path
// behind it; they can differ while MinimizeName is on and the edit lacks the focus. Gaining the
// focus puts the whole path back into FText; losing it saves FText to FFullText and then shortens
// what is shown.
ORV_COMPONENT_IMPL_PUBLISHED(TKLXCustomBrowseEdit, TKLXCustomEdit) {
  using C = TKLXCustomBrowseEdit;
  p.Object("CustomButtons", &C::GetCustomButtons, &C::SetCustomButtons)
      .Enum("CustomButtonsStyle", &C::GetCustomButtonsStyle, &C::SetCustomButtonsStyle, ubsIntegrated)
      .Int("CustomButtonWidth", &C::GetCustomButtonWidth, &C::SetCustomButtonWidth, 18)
      .Bool("CustomButtonParentCtlXP", &C::GetCustomButtonParentCtlXP, &C::SetCustomButtonParentCtlXP, true)
      // Always stored: an edit that is not themed starts without it, so the
      // declared True would otherwise be lost on reading.
      .NoDefaultValue()
      .Event("OnDlgChange", &C::OnDlgChange)
      .Event("OnBeforeBrowse", &C::OnBeforeBrowse)
      .Event("OnBrowse", &C::OnBrowse);
}
ORV_COMPONENT_IMPL_PUBLISHED(TKLXBrowseEdit, TKLXCustomBrowseEdit) {
  using C = TKLXBrowseEdit;
  p.Set("Options", &C::GetOptions, &C::SetOptions, TKLXBrowseDlgOptions{doReturnFileSysDirs, doShowPath})
      .Enum("StartFolder", &C::GetStartFolder, &C::SetStartFolder, bfoDesktopExpanded)
      .Bool("MinimizeName", &C::GetMinimizeName, &C::SetMinimizeName, false)
      .Bool("StartWithLast", &C::GetStartWithLast, &C::SetStartWithLast, false)
      .Str("Path", &C::GetPath, &C::SetPath)
      .Bool("ReadOnly", &C::GetReadOnly, &C::SetReadOnly, false)
      .Event("OnExecute", &C::GetOnExecute, &C::SetOnExecute);
}
// Form data creates it by its class name.
ORV_UNIT(TKLXBrowseEditClass, UnitLevel::KlxEdits, 5, [] { RegisterClass(TKLXBrowseEdit::StaticClass()); },
         [] { UnRegisterClass(TKLXBrowseEdit::StaticClass()); });

namespace {
// The folder glyph of the standard glyph strip.
constexpr BYTE kFolderGlyph = 3;
constexpr int kBrowseButtonWidth = 18;
}  // namespace

// ---------------------------------------------------------------- browse edit

TKLXCustomBrowseEdit::TKLXCustomBrowseEdit(TComponent* AOwner) : TKLXCustomEdit(AOwner) {
  // The browse button is item 0. It has to exist before a descendant's constructor body runs,
  // since TKLXBrowseEdit sets its glyph there.
  GetCustomButtons()->Add();
  SetCustomButtonWidth(kBrowseButtonWidth);
  GetCustomButtons()->Items(0)->SetThemeMode(ttmNone);
}

void TKLXCustomBrowseEdit::Loaded() {
  TKLXCustomEdit::Loaded();
  // The button browses, whatever handler the form data gave it.
  if (GetCustomButtons()->Count() > 0)
    GetCustomButtons()->Items(0)->SetOnClick([this](TObject* s, int i) { BrowseButtonClick(s, i); });
}

String TKLXCustomBrowseEdit::MinimizedText(const String& S) {
  TCanvas* canvas = GetCanvas();
  // MinimizeName measures with the canvas font, so the edit's font goes in first; otherwise the
  // text would be fitted to the wrong width.
  canvas->GetFont()->Assign(GetFaceFont());
  return MinimizeName(S, canvas, TextRect().right - TextRect().left);
}

bool TKLXCustomBrowseEdit::ShowsFullText(const String& Full) { return FText == Full || FText == MinimizedText(Full); }

void TKLXCustomBrowseEdit::ResetScroll() {
  FHiddenLeft = 0;
  SetCurrentChar(1);
}

// ---------------------------------------------------------------- folder edit

TKLXBrowseEdit::TKLXBrowseEdit(TComponent* AOwner) : TKLXCustomBrowseEdit(AOwner) {
  TBitmap glyph;
  KLXLoadStdGlyph(&glyph, kFolderGlyph);
  GetCustomButtons()->Items(0)->SetGlyph(&glyph);
}

String TKLXBrowseEdit::GetPath() { return HasFocus() || !FMinimizeName ? FText : FFullText; }

void TKLXBrowseEdit::SetPath(const String& Value) {
  SetText(Value);
  if (!HasFocus()) UpdateDisplayText();
}

void TKLXBrowseEdit::SetMinimizeName(bool Value) {
  if (Value == FMinimizeName) return;
  // What is shown may be the shortened form. Once the flag is off GetText returns FText, so the
  // whole path has to be back in it.
  if (FMinimizeName) SetText(FFullText);
  FMinimizeName = Value;
  if (Value) UpdateDisplayText();
}

// FText must hold the whole path on entry: it is saved first and shortened after, so a call on an
// already shortened text would lose the path.
void TKLXBrowseEdit::UpdateDisplayText() {
  FFullText = FText;
  if (FMinimizeName) SetText(MinimizedText(FText));
}

void TKLXBrowseEdit::DoEnter() {
  TKLXCustomBrowseEdit::DoEnter();
  if (FMinimizeName) SetText(FFullText);
}

void TKLXBrowseEdit::DoExit() {
  ResetScroll();
  UpdateDisplayText();
  TKLXCustomBrowseEdit::DoExit();
}

void TKLXBrowseEdit::TextAssigned() {
  // The shortened form is assigned as text too and must not overwrite the whole path. With
  // C:\Work\Data\Maps in FFullText, its own shortened form leaves it alone, while D:\New replaces
  // it.
  if (!HasFocus() && (FFullText.empty() || !ShowsFullText(FFullText))) FFullText = FText;
  TKLXCustomBrowseEdit::TextAssigned();
}

void TKLXBrowseEdit::DoBrowse() {
  // Taking the focus brings the whole path back into FText through DoEnter, before FText is used
  // as the first selection.
  if (!HasFocus() && CanFocus()) SetFocus();
  std::unique_ptr<TKLXBrowseDlg> dlg = std::make_unique<TKLXBrowseDlg>(GetOwner());
  dlg->SetStartFolder(FStartFolder);
  dlg->SetOptions(FOptions);
  if (FStartWithLast && !FText.empty()) dlg->SetSelectedFolder(FText);
  // Both events run after the properties are set, so a handler can override them for this run. The
  // dialog is freed on return; a handler must not keep the pointer.
  if (FOnExecute) FOnExecute(this, dlg.get());
  if (OnBeforeBrowse) OnBeforeBrowse(dlg.get());
  // A choice without a folder (a computer) would empty the path: the text
  // stays as it was.
  if (dlg->Execute() && !dlg->GetSelectedFolder().empty()) {
    SetText(dlg->GetSelectedFolder());
    if (OnDlgChange) OnDlgChange(this);
  }
  // Fires after a cancelled dialog too, unlike OnDlgChange.
  if (OnBrowse) OnBrowse(dlg.get());
}
