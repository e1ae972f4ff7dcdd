// The shared vocabulary of the SKY controls' looks: the named styles, the
// colour-tone sets, the two interfaces through which any component takes a
// tone set or a named style, and the user-interface font.
#pragma once
#include "platform/classes/Interfaces.h"
#include "platform/rtl/RtlString.h"
#include "platform/vcl/Graphics.h"

enum TSKYStyle {
  tsOffice2003Blue,
  tsOffice2003Silver,
  tsOffice2003Olive,
  tsOffice2003Classic,
  tsOffice2007Luna,
  tsOffice2007Obsidian,
  tsWindowsXP,
  tsWhidbey,
  tsCustom,
  tsOffice2007Silver,
  tsWindowsVista,
  tsWindows7,
  tsTerminal,
  tsOffice2010Blue,
  tsOffice2010Silver,
  tsOffice2010Black,
  tsWindows8,
  tsOffice2013White,
  tsOffice2013LightGray,
  tsOffice2013Gray,
};
template <> PTypeInfo TypeInfoOf<TSKYStyle>();

struct TColorTone {
  TColor BrushColor = clNone;
  TColor BorderColor = clNone;
  TColor TextColor = clNone;
  friend bool operator==(const TColorTone&, const TColorTone&) = default;
};

struct TColorTones {
  TColorTone Background;
  TColorTone Foreground;
  TColorTone Selected;
  TColorTone Hover;
  TColorTone Disabled;
  friend bool operator==(const TColorTones&, const TColorTones&) = default;
};

struct ISKYColorTones : IInterface {
  ORV_INTERFACE("{1F492643-6699-4F25-8B34-3233FA735036}")
  virtual void SetColorTones(TColorTones ATones) = 0;

 protected:
  ~ISKYColorTones() = default;
};

struct ISKYComponentStyle : IInterface {
  ORV_INTERFACE("{11AC2DDC-C087-4298-AB6E-EA1B5017511B}")
  virtual void SetComponentStyle(TSKYStyle AStyle) = 0;

 protected:
  ~ISKYComponentStyle() = default;
};

// Whether the system offers the locale information by locale names; the
// controls take it as their sign of a current system. Always so here.
bool HasGetLocaleInfoEx();
// "Segoe UI" on a current system, else "Tahoma".
String GetDefaultUIFontName();
String DefaultUIFontNameFor(bool HasLocaleInfoEx);

void InitDefaultColorTones(TColorTones& ATones);
void InitEmptyColorTones(TColorTones& ATones);
// Empty when the three colours of the background tone are all clNone.
bool IsEmptyColorTones(const TColorTones& ATones);
