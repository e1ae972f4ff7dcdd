// Visual styles: theme data per window class list ("MENU"), part sizes and
// margins, theme colours and system settings, background and text drawing.
// This platform draws no visual styles of its own: OpenThemeData answers
// nullptr (the classic look) until a theme provider is installed, which is
// what tests do to reach the themed drawing of the controls.
#pragma once
#include "platform/gdi/GdiTypes.h"
#include "platform/rtl/RtlString.h"
#include "platform/rtl/WinDef.h"
#include "platform/win/WinUser.h"

struct HTHEME__;
using HTHEME = HTHEME__*;

struct MARGINS {
  int cxLeftWidth = 0;
  int cxRightWidth = 0;
  int cyTopHeight = 0;
  int cyBottomHeight = 0;
};

enum THEMESIZE { TS_MIN, TS_TRUE, TS_DRAW };

// Options of DrawThemeTextEx: with DTT_TEXTCOLOR the text takes crText.
constexpr DWORD DTT_TEXTCOLOR = 0x1;
struct DTTOPTS {
  DWORD dwSize = sizeof(DTTOPTS);
  DWORD dwFlags = 0;
  COLORREF crText = 0;
};

// Properties.
constexpr int TMT_FLATMENUS = 1001;
constexpr int TMT_SIZINGMARGINS = 3601;
constexpr int TMT_CONTENTMARGINS = 3602;
constexpr int TMT_TEXTCOLOR = 3803;

// Parts and states of the class "MENU".
enum : int {
  MENU_BARITEM = 8,
  MENU_POPUPBACKGROUND = 9,
  MENU_POPUPCHECK = 11,
  MENU_POPUPCHECKBACKGROUND = 12,
  MENU_POPUPGUTTER = 13,
  MENU_POPUPITEM = 14,
  MENU_POPUPSEPARATOR = 15,
  MENU_POPUPSUBMENU = 16,
};
enum : int { MBI_NORMAL = 1, MBI_HOT = 2, MBI_PUSHED = 3, MBI_DISABLED = 4 };
enum : int { MPI_NORMAL = 1, MPI_HOT = 2, MPI_DISABLED = 3, MPI_DISABLEDHOT = 4 };
enum : int { MC_CHECKMARKNORMAL = 1, MC_CHECKMARKDISABLED = 2, MC_BULLETNORMAL = 3, MC_BULLETDISABLED = 4 };
enum : int { MCB_DISABLED = 1, MCB_NORMAL = 2, MCB_BITMAP = 3 };

// What draws the visual styles. Every call names the class list the theme
// data was opened for.
class TThemeProvider {
 public:
  virtual ~TThemeProvider() = default;
  // Whether the provider has theme data for the class list.
  virtual bool HasClass(const String& ClassList) = 0;
  virtual bool GetPartSize(const String& ClassList, HDC DC, int Part, int State, SIZE& Size) = 0;
  virtual bool GetMargins(const String& ClassList, HDC DC, int Part, int State, int PropId, MARGINS& Margins) = 0;
  virtual bool GetColor(const String& ClassList, int Part, int State, int PropId, COLORREF& Color) = 0;
  virtual bool GetSysBool(const String& ClassList, int BoolId) = 0;
  virtual void DrawBackground(const String& ClassList, HDC DC, int Part, int State, const RECT& Rect) = 0;
  // Draws Text into Rect with the DrawText flags in the colour the caller
  // chose (already set as the context's text colour); this does it with
  // DrawTextW.
  virtual void DrawText(const String& ClassList, HDC DC, int Part, int State, const String& Text, DWORD Flags,
                        RECT& Rect);
};

// Installs the provider (the caller keeps it; nullptr: no visual styles).
// Theme data opened before stays with the provider it was opened from.
void SetThemeProvider(TThemeProvider* Provider);
BOOL IsThemeActive();
BOOL IsAppThemed();

// nullptr when no provider is installed or it has nothing for the class list.
HTHEME OpenThemeData(HWND Wnd, const Char* ClassList);
LONG CloseThemeData(HTHEME Theme);
LONG GetThemePartSize(HTHEME Theme, HDC DC, int Part, int State, const RECT* Rect, THEMESIZE Size, SIZE* Out);
LONG GetThemeMargins(HTHEME Theme, HDC DC, int Part, int State, int PropId, const RECT* Rect, MARGINS* Out);
LONG GetThemeColor(HTHEME Theme, int Part, int State, int PropId, COLORREF* Out);
BOOL GetThemeSysBool(HTHEME Theme, int BoolId);
LONG DrawThemeBackground(HTHEME Theme, HDC DC, int Part, int State, const RECT* Rect, const RECT* Clip);
// Count -1: up to the terminating zero. The text colour is the options'
// colour, else the part's TMT_TEXTCOLOR, else the context's.
LONG DrawThemeTextEx(HTHEME Theme, HDC DC, int Part, int State, const Char* Text, int Count, DWORD Flags, RECT* Rect,
                     const DTTOPTS* Options);
