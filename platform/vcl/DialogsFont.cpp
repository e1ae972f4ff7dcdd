// The font dialog: family, size, style and effects of a font, as a modal
// form of our own over the screen's (and the printer's) font families.
#include <algorithm>
#include <memory>

#include "platform/classes/TypInfo.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/SysUtilsFormat.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/DialogsInternal.h"
#include "platform/vcl/Printers.h"
#include "platform/vcl/StdCtrls.h"

// Lets the user edit a font in a modal form and writes the result to the dialog's own TFont.
// Execute gathers the font families, builds the controls, fills them from FFont and hands a
// checking function to ShowCheckedDialog. Name, size, styles and colour are stored after that call
// succeeds, so a cancelled dialog leaves FFont untouched. The options decide which families
// appear, which limits the size has and whether the effects can be changed.
ORV_ENUM_TYPEINFO(TFontDialogOption, u"fdAnsiOnly", u"fdTrueTypeOnly", u"fdEffects", u"fdFixedPitchOnly",
                  u"fdForceFontExist", u"fdNoFaceSel", u"fdNoOEMFonts", u"fdNoSimulations", u"fdNoSizeSel",
                  u"fdNoStyleSel", u"fdNoVectorFonts", u"fdShowHelp", u"fdWysiwyg", u"fdLimitSize",
                  u"fdScalableOnly", u"fdApplyButton")
ORV_SET_TYPEINFO(TFontDialogOptions, TFontDialogOption)
ORV_ENUM_TYPEINFO(TFontDialogDevice, u"fdScreen", u"fdPrinter", u"fdBoth")

ORV_COMPONENT_IMPL_PUBLISHED(TFontDialog, TCommonDialog) {
  p.Object("Font", &TFontDialog::GetFont, &TFontDialog::SetFont)
      .Enum("Device", &TFontDialog::GetDevice, &TFontDialog::SetDevice, fdScreen)
      .Int("MinFontSize", &TFontDialog::GetMinFontSize, &TFontDialog::SetMinFontSize, 0)
      .Int("MaxFontSize", &TFontDialog::GetMaxFontSize, &TFontDialog::SetMaxFontSize, 0)
      .Set("Options", &TFontDialog::GetOptions, &TFontDialog::SetOptions, TFontDialogOptions{fdEffects});
}

namespace {

constexpr int kMargin = 8;
constexpr int kListWidth = 200;
constexpr int kListHeight = 150;
// The right column starts at 8 + 200 + 12 = 220, and the form is 220 + 140 + 8 = 368 wide.
constexpr int kSideLeft = kMargin + kListWidth + 12;
constexpr int kSideWidth = 140;
constexpr int kFormWidth = kSideLeft + kSideWidth + kMargin;
constexpr int kRowHeight = 26;
// Suggestions only: the combo box also accepts a typed size, which accept checks.
constexpr const Char* kSizes[] = {u"8", u"9", u"10", u"11", u"12", u"14", u"16", u"18", u"20", u"22", u"24", u"26",
                                  u"28", u"36", u"48", u"72"};

struct NamedColor {
  const Char* name;
  TColor color;
};
// The combo box lists the colours in this order, and its item index is used directly as an index
// into this table. Both must keep the same order.
constexpr NamedColor kColors[] = {
    {u"Schwarz", clBlack}, {u"Kastanienbraun", clMaroon}, {u"Grün", clGreen}, {u"Olivgrün", clOlive},
    {u"Marineblau", clNavy}, {u"Violett", clPurple},     {u"Blaugrün", clTeal}, {u"Grau", clGray},
    {u"Silber", clSilver}, {u"Rot", clRed},              {u"Hellgrün", clLime}, {u"Gelb", clYellow},
    {u"Blau", clBlue},     {u"Fuchsie", clFuchsia},      {u"Aquamarin", clAqua}, {u"Weiß", clWhite},
};

// Filled with the lower and then the upper limit that accept worked out.
constexpr const Char* kSizeError = u"Geben Sie eine Zahl zwischen %d und %d ein.";
constexpr const Char* kNoSuchFont = u"Es gibt keine Schriftart mit diesem Namen.";
// The upper limit when fdLimitSize is off or sets no maximum.
constexpr int kLargestSize = 1638;

using orv::detail::Put;

}  // namespace

TFontDialog::TFontDialog(TComponent* AOwner) : TCommonDialog(AOwner), FFont(std::make_unique<TFont>()) {}
TFontDialog::~TFontDialog() = default;

void TFontDialog::SetFont(TFont* Value) {
  // Copies the settings into the dialog's own font, so the caller keeps ownership of Value. Null
  // is ignored and leaves the font as it is.
  if (Value) FFont->Assign(Value);
}

bool TFontDialog::Execute() {
  std::unique_ptr<TForm> owner(CreateComponent<TForm>(Application));
  TForm* form = owner.get();
  form->SetBorderStyle(bsDialog);
  form->SetPosition(poDesigned);
  form->SetText(u"Schriftart");

  // The families: the screen's, or those the printer prints as well.
  std::vector<String> families = Screen ? Screen->GetFonts() : std::vector<String>{};
  // Keeps the screen families that the printer knows too. The printer is not asked unless one of
  // these settings calls for it.
  if (FOptions.Contains(fdWysiwyg) || FDevice == fdPrinter) {
    TStrings* printed = Printer()->GetFonts();
    families.erase(std::remove_if(families.begin(), families.end(), [&](const String& f) { return printed->IndexOf(f) < 0; }),
                   families.end());
  }
  std::sort(families.begin(), families.end(), [](const String& a, const String& b) { return CompareText(a, b) < 0; });

  int top = kMargin;
  auto* nameEdit = Put<TEdit>(form, u"NameEdit", kMargin, top, kListWidth, 21);
  auto* nameList = Put<TListBox>(form, u"NameList", kMargin, top + 24, kListWidth, kListHeight);
  for (const String& f : families) nameList->GetItems()->Add(f);
  auto* sizeCombo = Put<TComboBox>(form, u"SizeCombo", kSideLeft, top, kSideWidth, 21);
  sizeCombo->SetStyle(csDropDown);
  for (const Char* s : kSizes) sizeCombo->GetItems()->Add(s);
  top += kRowHeight + 4;
  auto* boldCheck = Put<TCheckBox>(form, u"BoldCheck", kSideLeft, top, kSideWidth, 20);
  boldCheck->SetCaption(u"&Fett");
  top += kRowHeight;
  auto* italicCheck = Put<TCheckBox>(form, u"ItalicCheck", kSideLeft, top, kSideWidth, 20);
  italicCheck->SetCaption(u"&Kursiv");
  top += kRowHeight;
  auto* underlineCheck = Put<TCheckBox>(form, u"UnderlineCheck", kSideLeft, top, kSideWidth, 20);
  underlineCheck->SetCaption(u"&Unterstrichen");
  top += kRowHeight;
  auto* strikeCheck = Put<TCheckBox>(form, u"StrikeOutCheck", kSideLeft, top, kSideWidth, 20);
  strikeCheck->SetCaption(u"&Durchgestrichen");
  top += kRowHeight;
  auto* colorCombo = Put<TComboBox>(form, u"ColorCombo", kSideLeft, top, kSideWidth, 21);
  colorCombo->SetStyle(csDropDownList);
  for (const NamedColor& c : kColors) colorCombo->GetItems()->Add(c.name);

  // The list on the left ends at 8 + 24 + 150 = 182, lower than the colour box on the right, so it
  // sets the height at which the buttons start.
  const int bottom = kMargin + 24 + kListHeight + kMargin;
  auto* okButton = orv::detail::PutOkCancel(form, kFormWidth, bottom);

  // The current font.
  nameEdit->SetText(FFont->GetName());
  // A font that isn't in the list gives -1 and leaves nothing selected; its name still stands in
  // the edit field.
  nameList->SetItemIndex(nameList->GetItems()->IndexOf(FFont->GetName()));
  nameList->OnClick = [nameList, nameEdit](TObject*) {
    if (nameList->GetItemIndex() >= 0) nameEdit->SetText(nameList->GetItems()->Get(nameList->GetItemIndex()));
  };
  sizeCombo->SetText(IntToStr(FFont->GetSize()));
  // Kept for the end of the function, where underline and strikeout come from it if the effects
  // are hidden.
  const TFontStyles style = FFont->GetStyle();
  boldCheck->SetChecked(style.Contains(fsBold));
  italicCheck->SetChecked(style.Contains(fsItalic));
  underlineCheck->SetChecked(style.Contains(fsUnderline));
  strikeCheck->SetChecked(style.Contains(fsStrikeOut));
  const bool effects = FOptions.Contains(fdEffects);
  for (TControl* c : std::initializer_list<TControl*>{underlineCheck, strikeCheck, colorCombo}) c->SetVisible(effects);
  // Turns a system colour into its actual RGB value, since the table holds plain colours. A colour
  // that is not in the table leaves the box without a selection.
  const TColor rgb = ColorToRGB(FFont->GetColor());
  int colorIndex = -1;
  for (std::size_t i = 0; i < std::size(kColors); ++i)
    if (kColors[i].color == rgb) colorIndex = static_cast<int>(i);
  colorCombo->SetItemIndex(colorIndex);
  nameEdit->SetEnabled(!FOptions.Contains(fdNoFaceSel));
  form->SetActiveControl(nameEdit);

  // Declared outside accept because the number parsed there is used after the dialog has closed.
  int size = 0;
  auto accept = [&]() -> bool {
    // A limit of 0 means none. With fdLimitSize, a minimum of 8 and a maximum of 0, sizes from 8
    // to 1638 pass; without the option the range is 1 to 1638.
    const int low = FOptions.Contains(fdLimitSize) && FMinFontSize > 0 ? FMinFontSize : 1;
    const int high = FOptions.Contains(fdLimitSize) && FMaxFontSize > 0 ? FMaxFontSize : kLargestSize;
    // The conversion must stand first: size is compared only if the text really was a number.
    if (!TryStrToInt(Trim(sizeCombo->GetText()), size) || size < low || size > high) {
      MessageDlg(Format(kSizeError, {low, high}), mtWarning, TMsgDlgButtons{mbOK});
      sizeCombo->SetFocus();
      return false;
    }
    const String name = Trim(nameEdit->GetText());
    // A name that is not in the list is accepted unless fdForceFontExist is set; an empty one is
    // refused in either case.
    if (name.empty() || (FOptions.Contains(fdForceFontExist) && nameList->GetItems()->IndexOf(name) < 0)) {
      MessageDlg(kNoSuchFont, mtWarning, TMsgDlgButtons{mbOK});
      nameEdit->SetFocus();
      return false;
    }
    return true;
  };
  if (!orv::detail::ShowCheckedDialog(this, form, okButton, accept)) return false;

  FFont->SetName(Trim(nameEdit->GetText()));
  FFont->SetSize(size);
  // Starts from an empty set, so a style whose box was cleared is removed from the font.
  TFontStyles chosen;
  if (boldCheck->GetChecked()) chosen.Include(fsBold);
  if (italicCheck->GetChecked()) chosen.Include(fsItalic);
  // Without the effects the font keeps its own.
  if (effects ? underlineCheck->GetChecked() : style.Contains(fsUnderline)) chosen.Include(fsUnderline);
  if (effects ? strikeCheck->GetChecked() : style.Contains(fsStrikeOut)) chosen.Include(fsStrikeOut);
  FFont->SetStyle(chosen);
  // Without a selected entry the font keeps its colour, so one that the table lacks survives a
  // click on OK.
  if (effects && colorCombo->GetItemIndex() >= 0)
    FFont->SetColor(kColors[static_cast<std::size_t>(colorCombo->GetItemIndex())].color);
  return true;
}
