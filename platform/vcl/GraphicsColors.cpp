// Colours: system colours resolved to RGB, the table of colour names, and
// conversions between colours and their text form.
#include <span>

#include "platform/classes/Idents.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysConst.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/SysUtilsFormat.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/Graphics.h"

namespace {

// Translates colours between numbers, names and the RGB values the platform draws with. Two static
// tables drive the names: the main one serves both directions, while the aliases are consulted
// just for reading. ColorToString and StringToColor try the tables first and fall back to numeric
// text. At unit start the same lookups are registered for the colour type, so that code working
// through type information can use the names too.
struct ColorName {
  TColor value;
  const char16_t* name;
};

// Plain colours first, then the system colours and the markers; a value
// named twice (clSilver/clLtGray) is written with its first name.
std::span<const ColorName> ColorNames() {
  // Searches run from the top and stop at the first hit, so the order decides which name a shared
  // value is written with.
  static const ColorName names[] = {
      {clBlack, u"clBlack"},
      {clMaroon, u"clMaroon"},
      {clGreen, u"clGreen"},
      {clOlive, u"clOlive"},
      {clNavy, u"clNavy"},
      {clPurple, u"clPurple"},
      {clTeal, u"clTeal"},
      {clGray, u"clGray"},
      {clSilver, u"clSilver"},
      {clRed, u"clRed"},
      {clLime, u"clLime"},
      {clYellow, u"clYellow"},
      {clBlue, u"clBlue"},
      {clFuchsia, u"clFuchsia"},
      {clAqua, u"clAqua"},
      {clWhite, u"clWhite"},
      {clMoneyGreen, u"clMoneyGreen"},
      {clSkyBlue, u"clSkyBlue"},
      {clCream, u"clCream"},
      {clMedGray, u"clMedGray"},
      {clActiveBorder, u"clActiveBorder"},
      {clActiveCaption, u"clActiveCaption"},
      {clAppWorkSpace, u"clAppWorkSpace"},
      {clBackground, u"clBackground"},
      {clBtnFace, u"clBtnFace"},
      {clBtnHighlight, u"clBtnHighlight"},
      {clBtnShadow, u"clBtnShadow"},
      {clBtnText, u"clBtnText"},
      {clCaptionText, u"clCaptionText"},
      {clDefault, u"clDefault"},
      {clGradientActiveCaption, u"clGradientActiveCaption"},
      {clGradientInactiveCaption, u"clGradientInactiveCaption"},
      {clGrayText, u"clGrayText"},
      {clHighlight, u"clHighlight"},
      {clHighlightText, u"clHighlightText"},
      {clHotLight, u"clHotLight"},
      {clInactiveBorder, u"clInactiveBorder"},
      {clInactiveCaption, u"clInactiveCaption"},
      {clInactiveCaptionText, u"clInactiveCaptionText"},
      {clInfoBk, u"clInfoBk"},
      {clInfoText, u"clInfoText"},
      {clMenu, u"clMenu"},
      {clMenuBar, u"clMenuBar"},
      {clMenuHighlight, u"clMenuHighlight"},
      {clMenuText, u"clMenuText"},
      {clNone, u"clNone"},
      {clScrollBar, u"clScrollBar"},
      {cl3DDkShadow, u"cl3DDkShadow"},
      {cl3DLight, u"cl3DLight"},
      {clWindow, u"clWindow"},
      {clWindowFrame, u"clWindowFrame"},
      {clWindowText, u"clWindowText"},
  };
  return names;
}

// The alternative names read but never written.
std::span<const ColorName> ColorAliases() {
  static const ColorName aliases[] = {{clLtGray, u"clLtGray"}, {clDkGray, u"clDkGray"}};
  return aliases;
}

void RegisterColorIdents() {
  RegisterIntegerConsts(
      TypeInfoColor(),
      [](std::u16string_view ident, Int64& value) {
        // The lookup works on a 32-bit Integer, while the registry passes Int64; value is written
        // only after a hit.
        Integer color = 0;
        if (!IdentToColor(String(ident), color)) return false;
        value = color;
        return true;
      },
      [](Int64 value, String& ident) { return ColorToIdent(static_cast<Integer>(value), ident); });
}

}  // namespace

PTypeInfo TypeInfoColor() {
  // The range is the full signed 32 bits, -2147483648 to 2147483647, because system colours are
  // negative. The static is built on the first call, and later calls return the same address.
  static const TTypeInfo info = MakeOrdinalType(tkInteger, "TColor", -0x7FFFFFFFLL - 1, 0x7FFFFFFF);
  return &info;
}

Integer ColorToRGB(TColor Color) {
  // A set top bit marks a system colour, whose low byte is the index to ask for: 0xFF00000F asks
  // for index 15. The answer follows the current system settings, so it should not be kept for
  // long.
  if (Color < 0) return static_cast<Integer>(GetSysColor(Color & 0xFF));
  return Color;
}

bool ColorToIdent(Integer Color, String& Ident) {
  for (const ColorName& c : ColorNames())
    if (c.value == Color) {
      Ident = c.name;
      return true;
    }
  // Without a hit Ident is left as it was.
  return false;
}

bool IdentToColor(const String& Ident, Integer& Color) {
  for (const ColorName& c : ColorNames())
    if (orv::detail::SameIdent(Ident, c.name)) {
      Color = c.value;
      return true;
    }
  // Aliases come after the main names, and a value read through one is written back under its main
  // name if it has one.
  for (const ColorName& c : ColorAliases())
    if (orv::detail::SameIdent(Ident, c.name)) {
      Color = c.value;
      return true;
    }
  return false;
}

String ColorToString(TColor Color) {
  String name;
  if (ColorToIdent(Color, name)) return name;
  // An unnamed colour is written with eight hex digits, so 0x123456 becomes $00123456.
  return u"$" + IntToHex(static_cast<Integer>(Color), 8);
}

TColor StringToColor(const String& S) {
  Integer color = 0;
  if (IdentToColor(S, color)) return color;
  // Text that is no known name is taken as a number, and StrToInt decides what happens with
  // anything else.
  return StrToInt(S);
}

void GetColorValues(const TGetStrProc& Proc) {
  if (!Proc) return;
  // Aliases are not offered, so a list filled from here shows just the names that ColorToIdent can
  // write.
  for (const ColorName& c : ColorNames()) Proc(c.name);
}

ORV_UNIT(GraphicsColors, UnitLevel::Vcl, 0, [] { RegisterColorIdents(); }, [] {});
