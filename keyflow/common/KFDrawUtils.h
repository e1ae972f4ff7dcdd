// Small shared helpers of the Keyflow controls: ellipsis and drop-down
// buttons, aligned cell text, tests of where and how a control is painted,
// probes of the platform, keyboard and mouse helpers, and the plain text of
// rich text.
#pragma once
#include <string_view>

#include "platform/classes/Components.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/rtl/RtlString.h"
#include "platform/rtl/WinDef.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/Controls.h"

class TCanvas;
class TControl;
class TCustomEdit;
class TRichEdit;
class TStringStream;
class TWinControl;

// Flags of kfDrawAlignedText.
enum : BYTE {
  kfdtPrefix = 1,        // "&" marks an accelerator
  kfdtEndEllipsis = 2,
  kfdtWordBreak = 4,
  kfdtNoFill = 16,       // leave the background
  kfdtSingleLineVCenter = 32,
};

// ---- drawing ----
void kfDrawEllipsisButton(TCanvas* canvas, const TRect& rect, TButtonState state, bool enabled, bool flat,
                          bool transparent, TControlState controlState);
void kfDrawDropDownArrow(TCanvas* canvas, const TRect& rect, TButtonState state, bool enabled,
                         TControlState controlState);
// The frame-control state kfDrawDropDownArrow draws with.
UINT kfDropDownArrowState(TButtonState state, bool enabled, TControlState controlState);
void kfDrawThemedButtonFace(bool pressed, bool hot, const TRect& rect, TCanvas* canvas);
void kfDrawHighlightFocusRect(TCanvas* canvas, const TRect& rect);
void kfDrawAlignedText(TCanvas* canvas, const TRect& rect, int dx, int dy, const String& text, TAlignment alignment,
                       BYTE flags);
// The DrawText format kfDrawAlignedText uses; `oneLine` tells that the text rectangle holds one line only.
UINT kfAlignedTextFormat(TAlignment alignment, BYTE flags, bool oneLine);
bool kfRectHoldsOneLine(HDC dc, const TRect& rect, UINT format);
inline int kfRectWidth(const TRect& r) { return r.right - r.left; }
inline int kfRectHeight(const TRect& r) { return r.bottom - r.top; }

// ---- control state and placement ----
bool kfIsPaintCopy(TControlState state);
bool kfIsInGrid(const TControl* control);
bool kfIsGridPaintCopy(const TControl* control);
bool kfIsInInspector(const TControl* control);
bool kfIsInspectorPaintCopy(const TControl* control);
// Whether a grid's published Options set holds the option of that name
// (dgRowLines, dgAlwaysShowEditor, goTabs ...); false for a control that
// publishes no such set or whose set has no such element.
bool kfGridHasOption(const TObject* grid, std::u16string_view option);
// Whether a Keyflow grid draws any lines between its rows: with dgRowLines,
// or between its fixed rows unless dgRowLinesDisableFixed turns those off.
bool kfGridHasAnyRowLines(const TObject* grid);
bool kfIsDesigning(TControl* control);
bool kfUseThemes(const TControl* control);
bool kfHasChildOutsideClient(TWinControl* control);
void kfClearClipChildren(TWinControl* control);

// ---- platform probes ----
bool kfIsVistaOrLater();
// (major << 16) | minor of the common-controls library; 0 while it cannot be read.
DWORD kfGetComCtlVersion();
bool kfComCtlVersionIsVistaStyle(DWORD version);
bool kfUseVistaCommonControls();
void kfGetWorkArea(TRect& rect);
int kfScaleByPPI(int value, int pixelsPerInch);
inline bool kfIsLowMemory() { return false; }

// ---- keyboard and mouse ----
bool kfIsEditKey(WORD key);
void kfPostKeyWithShiftState(HWND window, WORD key, WORD shiftKey);
void kfPostPendingLButtonUp();
// Types Key into an edit whose text follows Picture, when the selection
// reaches the end of the text: the text is checked and completed by the
// picture, a rejected key beeps. True (and Key #0) when the key was handled
// here; typing inside the text is left to the caller.
bool kfPictureMaskKeyPress(TCustomEdit* control, const String& picture, bool autoFill, Char& key);

// ---- rich text ----
// Buffer holds rich text and receives its plain text. The stream and the
// hidden rich edit (owned by and placed on `owner`) are made on the first
// call and reused by later ones; they belong to the caller.
void kfRichTextToPlainText(TWinControl* owner, String& buffer, TStringStream*& stream, TRichEdit*& richEdit);
