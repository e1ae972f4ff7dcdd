#include "wizard/xStyle.h"

#include "klx/controls/KLXBevel.h"
#include "klx/controls/KLXCheckBox.h"
#include "klx/controls/KLXHTMLLabel.h"
#include "klx/controls/KLXPanelFill.h"
#include "klx/controls/KLXRadioGroup.h"
#include "klx/controls/KLXSpeedButton.h"
#include "klx/core/KLXFillObject.h"
#include "klx/core/KLXGradient.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/StdCtrls.h"
#include "wizard/xFIcons2010.h"

namespace {

constexpr TColor kBarGrey = 0xA4A0A0;
constexpr TColor kLightBlueGrey = 0xFF8484;
constexpr TColor kPale = 0xFFF7EC;
constexpr TColor kLightBlue = 0xFDDFBB;
constexpr TColor kDeepBlue = 0xB56504;
constexpr TColor kDarkGrey = 0x5F5F5F;
constexpr TColor kMidGrey = 0x7C7C7C;
constexpr TColor kLightGrey = 0xE6E6E6;
constexpr TColor kPageGrey = 0xEAEAEA;
constexpr TColor kClassicStart = 0xFEF0D8;
constexpr TColor kClassicEnd = 0xFCCE54;
constexpr TColor kBorderGrey = 0x808080;
constexpr int kGradientSteps = 128;

bool Has(const String& Name, const char16_t* Part) { return Name.find(Part) != String::npos; }

bool HasAny(const String& Name, std::initializer_list<const char16_t*> Parts) {
  for (const char16_t* part : Parts)
    if (Has(Name, part)) return true;
  return false;
}

String ParentName(TControl* Control) {
  TWinControl* parent = Control->GetParent();
  return parent ? parent->GetName() : String();
}

// Name and size from the form font; its style only where the control has none.
void TakeFontFace(TFont* Font, const TFont* FormFont) {
  Font->SetName(FormFont->GetName());
  Font->SetSize(FormFont->GetSize());
  if (Font->GetStyle().Empty()) Font->SetStyle(FormFont->GetStyle());
}

// Font colour of labels and rich labels on a parent of the given name.
TColor LabelFontColor(int Style, const String& Parent) {
  switch (Style) {
    case 3: return clWhite;
    case 7: return clBlack;
    case 9:
    case 10: return HasAny(Parent, {u"Black", u"AppBar", u"NavBar"}) ? clWhite : clBlack;
    default: return HasAny(Parent, {u"Black", u"AppBar"}) ? clWhite : clBlack;
  }
}

void StyleSpeedButton(TKLXSpeedButton* Button, int Style, const TFont* FormFont) {
  if (Button->GetTag() != 0) return;
  TakeFontFace(Button->GetFont(), FormFont);
  if (Style < kMinAppStyle || Style > kMaxAppStyle) return;
  const String parent = ParentName(Button);
  TxFrmIcons2010* icons = xFrmIcons2010();
  const bool dark = Style == 10 ? !HasAny(parent, {u"panMenu", u"panMaske"}) : Style == 5 && Has(parent, u"panAppBar");
  TCustomImageList* list = nullptr;
  if (icons) {
    switch (Style) {
      case 0: case 1: case 2: case 3: case 8: case 9: list = icons->pngImageListClassic; break;
      default: list = dark ? icons->pngImageListWhite32 : icons->pngImageListBlack32; break;
    }
  }
  const bool classic = Style <= 3 || Style == 8;
  Button->SetThemeMode(classic ? ttmNative : ttmNone);
  Button->SetButtonStyle(classic ? ubsWin40 : ubsOfficeTransp);
  TColor color = clNone;
  if (Style == 3) color = clBtnFace;
  if (Style == 10) color = HasAny(parent, {u"panAppBar", u"panMenu"}) ? kBarGrey : kLightBlueGrey;
  Button->SetColor(color);
  Button->GetFont()->SetColor(dark ? clWhite : clBlack);
  TCustomImageList* current = Button->GetImageList();
  if (list && current && !current->GetName().empty()) Button->SetImageList(list);
}

void SetSolid(TKLXPanelFill* Panel, TColor Color) {
  Panel->GetFillObject()->SetStyle(sfNone);
  Panel->SetColor(Color);
}

void SetGradient(TKLXPanelFill* Panel, TColor From, TColor To) {
  TKLXFillObject* fill = Panel->GetFillObject();
  TKLXGradient* gradient = fill->GetGradient();
  gradient->SetColor(From);
  gradient->SetEndColor(To);
  gradient->SetColorCount(kGradientSteps);
  fill->SetStyle(sfGradient);
}

void StylePanel(TKLXPanelFill* Panel, int Style, const TFont* FormFont) {
  TakeFontFace(Panel->GetFont(), FormFont);
  if (Panel->GetTag() != 0 || Style < kMinAppStyle || Style > kMaxAppStyle) return;
  using enum TKLXBevelStyle;
  TKLXBevel* bevel = Panel->GetBevel();
  bevel->SetStyleOuter(bvNone);
  const String name = Panel->GetName();
  TKLXBevelStyle outer = bvNone;
  bool transparent = false;
  switch (Style) {
    case 0: case 1: case 4: case 8:
      SetGradient(Panel, kClassicStart, kClassicEnd);
      break;
    case 2: case 5:
      if (Has(name, u"panAppBar")) SetGradient(Panel, kMidGrey, kDarkGrey);
      else SetGradient(Panel, kLightGrey, kMidGrey);
      break;
    case 3:
      if (Has(name, u"Black")) SetSolid(Panel, clBlack);
      else SetGradient(Panel, kMidGrey, clBlack);
      break;
    case 6:
      SetSolid(Panel, kPageGrey);
      outer = bvNormal;
      break;
    case 7:
      if (HasAny(name, {u"panAppBar", u"panNavBar"})) {
        SetSolid(Panel, clWhite);
        outer = bvNormal;
      } else {
        SetSolid(Panel, Has(name, u"Black") ? clBlack : clWhite);
      }
      break;
    case 9:
      if (Has(name, u"Black")) {
        SetGradient(Panel, kLightBlue, kDeepBlue);
        outer = bvNormal;
      } else if (Has(name, u"panAppBar")) {
        SetGradient(Panel, kPale, kLightBlue);
      } else if (Has(name, u"panNavBar")) {
        SetSolid(Panel, kLightBlueGrey);
      } else if (Panel->GetTransparent()) {
        // Off and on again so that the panel takes its parent's face anew.
        Panel->SetParentColor(false);
        Panel->SetTransparent(false);
        transparent = true;
      } else {
        SetGradient(Panel, kPale, kLightBlue);
        outer = bvNormal;
      }
      break;
    default:  // 10
      if (Has(name, u"Black")) SetSolid(Panel, clBlack);
      else if (Has(name, u"AppBar")) SetSolid(Panel, kBarGrey);
      else if (Has(name, u"NavBar")) SetSolid(Panel, kLightBlueGrey);
      else SetSolid(Panel, clWhite);
      break;
  }
  Panel->SetTransparent(transparent);
  bevel->SetStyleOuter(outer);
  if (Has(name, u"panMen")) {
    bevel->SetMode(bmCustom);
    bevel->SetStyleOuter(bvNone);
    bevel->SetStandardStyle(lsNone);
    bevel->SetBorderColor(Style == 2 || Style == 3 || Style == 5 ? clWhite : kBorderGrey);
    bevel->SetBorderWidth(2);
  }
}

void StyleLabel(TLabel* Label, int Style, const TFont* FormFont) {
  const bool inRange = Style >= kMinAppStyle && Style <= kMaxAppStyle;
  if (Label->GetTag() == 0) {
    TFont* font = Label->GetFont();
    const int size = font->GetSize();
    if (size >= 11 && size <= 14) {
      font->SetName(FormFont->GetName());
      font->SetSize(FormFont->GetSize());
    }
    if (font->GetStyle().Empty()) font->SetStyle(FormFont->GetStyle());
    if (inRange) {
      font->SetColor(LabelFontColor(Style, ParentName(Label)));
      Label->SetTransparent(true);
    }
  }
  if (inRange && Label->GetTransparent()) {
    Label->SetParentColor(false);
    Label->SetTransparent(false);
    Label->SetTransparent(true);
  }
}

void StyleHTMLLabel(TKLXHTMLLabel* Label, int Style, const TFont* FormFont) {
  if (Label->GetTag() != 0) return;
  TakeFontFace(Label->GetFont(), FormFont);
  if (Style < kMinAppStyle || Style > kMaxAppStyle) return;
  Label->GetFont()->SetColor(LabelFontColor(Style, ParentName(Label)));
  Label->SetTransparent(true);
}

void StyleRadioGroup(TKLXRadioGroup* Group, int Style, TFont* FormFont) {
  Group->GetFont()->Assign(FormFont);
  if (Group->GetTag() != 0 || Style < kMinAppStyle || Style > kMaxAppStyle) return;
  Group->SetThemeMode(ttmNone);
  TWinControl* parent = Group->GetParent();
  const String parentName = ParentName(Group);
  TColor fontColor = clBlack;
  switch (Style) {
    case 1: case 2: case 5:
      if (HasAny(parentName, {u"Black", u"panAppBar"})) fontColor = clWhite;
      break;
    case 3:
      Group->SetColor(clBlack);
      fontColor = clWhite;
      break;
    case 9: case 10:
      if (HasAny(parentName, {u"Black", u"AppBar"})) {
        Group->SetColor(clBlack);
        fontColor = clWhite;
      } else if (parent && parent->GetTag() == 2) {
        fontColor = clWhite;
      }
      break;
    default:
      break;
  }
  Group->GetFont()->SetColor(fontColor);
  Group->GetCaptionFont()->SetColor(fontColor);
}

void StyleCheckBox(TKLXCheckBox* Box, int Style, TFont* FormFont) {
  TFont* font = Box->GetFont();
  const bool onlyBold = font->GetStyle() == TFontStyles{fsBold};
  font->Assign(FormFont);
  font->SetStyle(onlyBold ? TFontStyles{fsBold} : TFontStyles{});
  if (Style < kMinAppStyle || Style > kMaxAppStyle) return;
  Box->SetThemeMode(ttmNone);
  Box->SetFlat(true);
  Box->SetBoolean(2, true);
  Box->SetCtlXP(false);
  Box->SetGlyphSize(16);
  TColor color = clBlack;
  if (Style == 3) color = clWhite;
  if ((Style == 2 || Style == 5 || Style == 9 || Style == 10) &&
      HasAny(ParentName(Box), {u"Black", u"panAppBar", u"panNavBar"}))
    color = clWhite;
  font->SetColor(color);
  if (Box->GetTransparent()) {
    Box->SetParentBackground(false);
    Box->SetParentColor(false);
    Box->SetTransparent(false);
    Box->SetTransparent(true);
  }
}

}  // namespace

void ApplyAppStyle(TForm* Form, int Style, TFont* FormFont, TFont* /*GridFont*/) {
  if (Form->GetFont() != FormFont) Form->GetFont()->Assign(FormFont);
  for (int i = 0; i < Form->ComponentCount(); ++i) {
    TComponent* component = Form->Components(i);
    if (auto* button = dynamic_cast<TKLXSpeedButton*>(component)) StyleSpeedButton(button, Style, FormFont);
    if (auto* panel = dynamic_cast<TKLXPanelFill*>(component)) StylePanel(panel, Style, FormFont);
    if (auto* label = dynamic_cast<TLabel*>(component)) StyleLabel(label, Style, FormFont);
    if (auto* label = dynamic_cast<TKLXHTMLLabel*>(component)) StyleHTMLLabel(label, Style, FormFont);
    if (auto* group = dynamic_cast<TKLXRadioGroup*>(component)) StyleRadioGroup(group, Style, FormFont);
    if (auto* box = dynamic_cast<TKLXCheckBox*>(component)) StyleCheckBox(box, Style, FormFont);
  }
}
