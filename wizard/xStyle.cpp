#include "wizard/xStyle.h"

#include <cstdint>
#include <initializer_list>

#include "klx/controls/KLXBevel.h"
#include "klx/controls/KLXCheckBox.h"
#include "klx/controls/KLXHTMLLabel.h"
#include "klx/controls/KLXPNGImageList.h"
#include "klx/controls/KLXPanelFill.h"
#include "klx/controls/KLXRadioGroup.h"
#include "klx/controls/KLXSpeedButton.h"
#include "klx/controls/KLXTechnicalLine.h"
#include "klx/core/KLXFillObject.h"
#include "klx/core/KLXGradient.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/StdCtrls.h"
#include "wizard/xFIcons2010.h"

namespace {

// Darker than the grey first chosen ($A4A0A0), on which the white texts and
// icons of the action bar were hard to read.
constexpr TColor kBarGrey = 0x6C6868;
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

// A parent that keeps a light colour of its own: no fill panel, which the
// styles colour, but for example a scroll box in the colour of notes.
bool OnOwnLightColour(TControl* Control) {
  TWinControl* parent = Control->GetParent();
  if (!parent || dynamic_cast<TKLXPanelFill*>(parent)) return false;
  const auto rgb = static_cast<std::uint32_t>(ColorToRGB(parent->GetColor()));
  const int light = static_cast<int>((rgb & 0xFF) * 299 + (rgb >> 8 & 0xFF) * 587 + (rgb >> 16 & 0xFF) * 114) / 1000;
  return light >= 160;
}

// Font colour of labels and rich labels on a parent of the given name.
// Style 3 darkens the panels and writes white on them; on a light colour of
// its own a text stays black.
TColor LabelFontColor(int Style, TControl* Control) {
  const String Parent = ParentName(Control);
  switch (Style) {
    case 3: return OnOwnLightColour(Control) ? clBlack : clWhite;
    case 7: return clBlack;
    case 9:
    case 10: return HasAny(Parent, {u"Black", u"AppBar", u"NavBar"}) ? clWhite : clBlack;
    default: return HasAny(Parent, {u"Black", u"AppBar"}) ? clWhite : clBlack;
  }
}

bool InRange(int Style) { return Style >= kMinAppStyle && Style <= kMaxAppStyle; }

// A speed button's look on a parent of the given name, for a style in range.
struct ButtonLook {
  bool classic;  // native theme and the plain raised frame
  TColor color, font;
  bool dark;     // white icons
};

ButtonLook ButtonLookFor(int Style, const String& Parent) {
  ButtonLook look{};
  look.classic = Style <= 3 || Style == 8;
  look.dark = Style == 10 ? !HasAny(Parent, {u"panMenu", u"panMaske"}) : Style == 5 && Has(Parent, u"panAppBar");
  look.color = clNone;
  if (Style == 3) look.color = clBtnFace;
  if (Style == 10) look.color = HasAny(Parent, {u"panAppBar", u"panMenu"}) ? kBarGrey : kLightBlueGrey;
  look.font = look.dark ? clWhite : clBlack;
  return look;
}

void StyleSpeedButton(TKLXSpeedButton* Button, int Style, const TFont* FormFont) {
  if (Button->GetTag() != 0) return;
  TakeFontFace(Button->GetFont(), FormFont);
  if (!InRange(Style)) return;
  const String parent = ParentName(Button);
  const ButtonLook look = ButtonLookFor(Style, parent);
  Button->SetThemeMode(look.classic ? ttmNative : ttmNone);
  Button->SetButtonStyle(look.classic ? ubsWin40 : ubsOfficeTransp);
  Button->SetColor(look.color);
  Button->GetFont()->SetColor(look.font);
  TCustomImageList* list = StyleButtonImageList(Style, parent);
  TCustomImageList* current = Button->GetImageList();
  if (list && current && !current->GetName().empty()) Button->SetImageList(list);
}

// A fill panel's face for a style in range.
struct PanelLook {
  bool keepFill;  // a transparent page in style 9 keeps its fill and stays transparent
  TKLXFillStyle fill;
  TColor from, to;  // the gradient, or with sfNone the colour in from
  TKLXBevelStyle outer;
};

PanelLook PanelLookFor(int Style, const String& Name, bool Transparent) {
  using enum TKLXBevelStyle;
  const auto solid = [](TColor c, TKLXBevelStyle outer = bvNone) { return PanelLook{false, sfNone, c, c, outer}; };
  const auto gradient = [](TColor a, TColor b, TKLXBevelStyle outer = bvNone) {
    return PanelLook{false, sfGradient, a, b, outer};
  };
  switch (Style) {
    case 0: case 1: case 4: case 8:
      return gradient(kClassicStart, kClassicEnd);
    case 2: case 5:
      return Has(Name, u"panAppBar") ? gradient(kMidGrey, kDarkGrey) : gradient(kLightGrey, kMidGrey);
    case 3:
      return Has(Name, u"Black") ? solid(clBlack) : gradient(kMidGrey, clBlack);
    case 6:
      return solid(kPageGrey, bvNormal);
    case 7:
      if (HasAny(Name, {u"panAppBar", u"panNavBar"})) return solid(clWhite, bvNormal);
      return solid(Has(Name, u"Black") ? clBlack : clWhite);
    case 9:
      if (Has(Name, u"Black")) return gradient(kLightBlue, kDeepBlue, bvNormal);
      if (Has(Name, u"panAppBar")) return gradient(kPale, kLightBlue);
      if (Has(Name, u"panNavBar")) return solid(kLightBlueGrey);
      if (Transparent) return PanelLook{true, sfNone, clNone, clNone, bvNone};
      return gradient(kPale, kLightBlue, bvNormal);
    default:  // 10
      if (Has(Name, u"Black")) return solid(clBlack);
      if (Has(Name, u"AppBar")) return solid(kBarGrey);
      if (Has(Name, u"NavBar")) return solid(kLightBlueGrey);
      return solid(clWhite);
  }
}

void StylePanel(TKLXPanelFill* Panel, int Style, const TFont* FormFont) {
  TakeFontFace(Panel->GetFont(), FormFont);
  if (Panel->GetTag() != 0 || !InRange(Style)) return;
  TKLXBevel* bevel = Panel->GetBevel();
  bevel->SetStyleOuter(TKLXBevelStyle::bvNone);
  const String name = Panel->GetName();
  const PanelLook look = PanelLookFor(Style, name, Panel->GetTransparent());
  if (look.keepFill) {
    // Off and on again so that the panel takes its parent's face anew.
    Panel->SetParentColor(false);
    Panel->SetTransparent(false);
    Panel->SetTransparent(true);
  } else {
    TKLXFillObject* fill = Panel->GetFillObject();
    if (look.fill == sfGradient) {
      TKLXGradient* gradient = fill->GetGradient();
      gradient->SetColor(look.from);
      gradient->SetEndColor(look.to);
      gradient->SetColorCount(kGradientSteps);
    } else {
      Panel->SetColor(look.from);
    }
    fill->SetStyle(look.fill);
    Panel->SetTransparent(false);
  }
  bevel->SetStyleOuter(look.outer);
  if (Has(name, u"panMen")) {
    bevel->SetMode(bmCustom);
    bevel->SetStyleOuter(TKLXBevelStyle::bvNone);
    bevel->SetStandardStyle(lsNone);
    bevel->SetBorderColor(Style == 2 || Style == 3 || Style == 5 ? clWhite : kBorderGrey);
    bevel->SetBorderWidth(2);
  }
}

void StyleLabel(TLabel* Label, int Style, const TFont* FormFont) {
  const bool inRange = InRange(Style);
  if (Label->GetTag() == 0) {
    TFont* font = Label->GetFont();
    const int size = font->GetSize();
    if (size >= 11 && size <= 14) {
      font->SetName(FormFont->GetName());
      font->SetSize(FormFont->GetSize());
    }
    if (font->GetStyle().Empty()) font->SetStyle(FormFont->GetStyle());
    if (inRange) {
      font->SetColor(LabelFontColor(Style, Label));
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
  if (!InRange(Style)) return;
  Label->GetFont()->SetColor(LabelFontColor(Style, Label));
  Label->SetTransparent(true);
}

// A radio group's font colour; Color becomes the group's colour where the
// style sets one, else it is left as it was.
TColor RadioGroupFontColor(int Style, TControl* Group, TColor& Color) {
  TWinControl* parent = Group->GetParent();
  const String parentName = ParentName(Group);
  switch (Style) {
    case 1: case 2: case 5:
      return HasAny(parentName, {u"Black", u"panAppBar"}) ? clWhite : clBlack;
    case 3:
      Color = clBlack;
      return clWhite;
    case 9: case 10:
      if (HasAny(parentName, {u"Black", u"AppBar"})) {
        Color = clBlack;
        return clWhite;
      }
      return parent && parent->GetTag() == 2 ? clWhite : clBlack;
    default:
      return clBlack;
  }
}

TColor CheckBoxFontColor(int Style, const String& Parent) {
  if (Style == 3) return clWhite;
  if ((Style == 2 || Style == 5 || Style == 9 || Style == 10) &&
      HasAny(Parent, {u"Black", u"panAppBar", u"panNavBar"}))
    return clWhite;
  return clBlack;
}

// Bold stays bold; any other mix of styles is dropped.
void TakeCheckBoxFont(TFont* Font, TFont* FormFont) {
  const bool onlyBold = Font->GetStyle() == TFontStyles{fsBold};
  Font->Assign(FormFont);
  Font->SetStyle(onlyBold ? TFontStyles{fsBold} : TFontStyles{});
}

void StyleRadioGroup(TKLXRadioGroup* Group, int Style, TFont* FormFont) {
  Group->GetFont()->Assign(FormFont);
  if (Group->GetTag() != 0 || !InRange(Style)) return;
  Group->SetThemeMode(ttmNone);
  TColor color = clNone;
  const TColor fontColor = RadioGroupFontColor(Style, Group, color);
  if (color != clNone) Group->SetColor(color);
  Group->GetFont()->SetColor(fontColor);
  Group->GetCaptionFont()->SetColor(fontColor);
}

void StyleCheckBox(TKLXCheckBox* Box, int Style, TFont* FormFont) {
  TakeCheckBoxFont(Box->GetFont(), FormFont);
  if (!InRange(Style)) return;
  Box->SetThemeMode(ttmNone);
  Box->SetFlat(true);
  Box->SetBoolean(2, true);
  Box->SetCtlXP(false);
  Box->SetGlyphSize(16);
  Box->GetFont()->SetColor(CheckBoxFontColor(Style, ParentName(Box)));
  if (Box->GetTransparent()) {
    Box->SetParentBackground(false);
    Box->SetParentColor(false);
    Box->SetTransparent(false);
    Box->SetTransparent(true);
  }
}

// The technical lines that lead from a text to its button stand out as the
// texts do: where the style writes white, they are drawn white.
void StyleTechnicalLine(TKLXTechnicalLine* Line, int Style) {
  if (Line->GetTag() != 0 || !InRange(Style)) return;
  if (LabelFontColor(Style, Line) == clWhite) Line->GetLineSettings()->SetColor(clWhite);
}

}  // namespace

TCustomImageList* StyleButtonImageList(int Style, const String& ParentName) {
  TxFrmIcons2010* icons = xFrmIcons2010();
  if (!icons || !InRange(Style)) return nullptr;
  switch (Style) {
    case 0: case 1: case 2: case 3: case 8: case 9: return icons->pngImageListClassic;
    default: return ButtonLookFor(Style, ParentName).dark ? icons->pngImageListWhite32 : icons->pngImageListBlack32;
  }
}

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
    if (auto* line = dynamic_cast<TKLXTechnicalLine*>(component)) StyleTechnicalLine(line, Style);
  }
}
