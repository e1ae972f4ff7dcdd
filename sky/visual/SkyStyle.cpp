// Named styles, colour tones and the user-interface font.
#include "sky/visual/SkyStyle.h"

#include "platform/classes/TypInfo.h"

// Gives each style its name as text, picks the user-interface font, and fills, clears and tests
// sets of colour tones. The names stand in the same order as the enumerators of TSKYStyle, so a
// style added to one list needs the same place in the other.
ORV_ENUM_TYPEINFO(TSKYStyle, u"tsOffice2003Blue", u"tsOffice2003Silver", u"tsOffice2003Olive", u"tsOffice2003Classic",
                  u"tsOffice2007Luna", u"tsOffice2007Obsidian", u"tsWindowsXP", u"tsWhidbey", u"tsCustom",
                  u"tsOffice2007Silver", u"tsWindowsVista", u"tsWindows7", u"tsTerminal", u"tsOffice2010Blue",
                  u"tsOffice2010Silver", u"tsOffice2010Black", u"tsWindows8", u"tsOffice2013White",
                  u"tsOffice2013LightGray", u"tsOffice2013Gray")

bool HasGetLocaleInfoEx() { return true; }

String DefaultUIFontNameFor(bool HasLocaleInfoEx) { return HasLocaleInfoEx ? u"Segoe UI" : u"Tahoma"; }

String GetDefaultUIFontName() { return DefaultUIFontNameFor(HasGetLocaleInfoEx()); }

void InitDefaultColorTones(TColorTones& ATones) {
  ATones.Background = {clWindow, clHighlight, clWindowText};
  ATones.Foreground = {clSilver, clSilver, clBlack};
  ATones.Selected = {clHighlight, clHighlight, clHighlightText};
  ATones.Hover = {clGray, clGray, clWhite};
  ATones.Disabled = {clWindow, clSilver, clSilver};
}

// A value-initialised set takes clNone for every colour from the member defaults of TColorTone,
// which is what IsEmptyColorTones looks for.
void InitEmptyColorTones(TColorTones& ATones) { ATones = TColorTones{}; }

// The other four tones are not looked at: a set with colours only in Selected or Hover still
// counts as empty.
bool IsEmptyColorTones(const TColorTones& ATones) {
  const TColorTone& b = ATones.Background;
  return b.BrushColor == clNone && b.BorderColor == clNone && b.TextColor == clNone;
}
