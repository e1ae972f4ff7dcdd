// Types and constants of the drawing interface: the handle kinds of drawing
// objects, the logical structures (LOGPEN, LOGBRUSH, LOGFONTW, BITMAP, the
// device-independent bitmap headers, TEXTMETRICW ...) and the flag values of
// the calls declared in Gdi.h. Values are those the platform defines, so that
// numbers stored in form files and passed through messages keep their meaning.
#pragma once
#include <cstdint>

#include "platform/rtl/WinDef.h"

// Every drawing object handle converts implicitly to HGDIOBJ (SelectObject,
// DeleteObject); the way back takes a cast, as on the platform.
struct HGDIOBJ__ {
 protected:
  // The constructor and destructor are protected because only the derived handle structs may use
  // them. There is no virtual destructor, so this also makes a `delete` on an HGDIOBJ a compile
  // error.
  HGDIOBJ__() = default;
  ~HGDIOBJ__() = default;
};
// HPEN, for example, becomes a pointer to its own struct HPEN__. The shared base gives the
// implicit conversion to HGDIOBJ, while the separate structs stop an HPEN from being passed where
// an HBRUSH is expected. The last line has no semicolon, so each use supplies it.
#define ORV_DECLARE_GDI_HANDLE(name) \
  struct name##__ : HGDIOBJ__ {     \
   protected:                        \
    name##__() = default;            \
    ~name##__() = default;           \
  };                                 \
  using name = name##__*
ORV_DECLARE_GDI_HANDLE(HPEN);
ORV_DECLARE_GDI_HANDLE(HBRUSH);
ORV_DECLARE_GDI_HANDLE(HFONT);
ORV_DECLARE_GDI_HANDLE(HBITMAP);
ORV_DECLARE_GDI_HANDLE(HRGN);
ORV_DECLARE_GDI_HANDLE(HPALETTE);
#undef ORV_DECLARE_GDI_HANDLE

using WCHAR = char16_t;
using LPCWSTR = const char16_t*;
using LPWSTR = char16_t*;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using LPVOID = void*;

// ---- colours -------------------------------------------------------------
constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
  // Red sits in the lowest byte: RGB(0x12, 0x34, 0x56) is 0x00563412. The top byte stays zero,
  // which leaves it free for the markers of PALETTERGB and PALETTEINDEX.
  return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}
// The three getters ignore the top byte, so they also work on a PALETTERGB value. On a
// PALETTEINDEX value they return pieces of the index, not a colour.
constexpr BYTE GetRValue(COLORREF c) { return static_cast<BYTE>(c & 0xFF); }
constexpr BYTE GetGValue(COLORREF c) { return static_cast<BYTE>((c >> 8) & 0xFF); }
constexpr BYTE GetBValue(COLORREF c) { return static_cast<BYTE>((c >> 16) & 0xFF); }
// The marker 2 in the top byte keeps the colour readable below it: PALETTERGB(1, 2, 3) is
// 0x02030201.
constexpr COLORREF PALETTERGB(BYTE r, BYTE g, BYTE b) { return 0x02000000u | RGB(r, g, b); }
// The index fills the low 16 bits and cannot reach the marker, since WORD limits it:
// PALETTEINDEX(5) is 0x01000005.
constexpr COLORREF PALETTEINDEX(WORD i) { return 0x01000000u | i; }
// The same bits as CLR_NONE, so a caller must know from the context which of the two is meant. RGB
// never yields this value, because its top byte is zero.
constexpr COLORREF CLR_INVALID = 0xFFFFFFFFu;
constexpr COLORREF CLR_NONE = 0xFFFFFFFFu;
// Compare with this before splitting a colour: the getters would return 0, 0, 0 and make it look
// like black.
constexpr COLORREF CLR_DEFAULT = 0xFF000000u;

// ---- object kinds (GetObjectType) and stock objects -----------------------
enum : DWORD {
  // The kinds start at 1, which leaves 0 free for GetObjectType to report failure.
  OBJ_PEN = 1, OBJ_BRUSH = 2, OBJ_DC = 3, OBJ_METADC = 4, OBJ_PAL = 5, OBJ_FONT = 6,
  OBJ_BITMAP = 7, OBJ_REGION = 8, OBJ_METAFILE = 9, OBJ_MEMDC = 10, OBJ_EXTPEN = 11,
};
enum : int {
  // Indexes for GetStockObject, not handles. The number 9 has no name, so a loop from 0 to 19 must
  // cope with a gap.
  WHITE_BRUSH = 0, LTGRAY_BRUSH = 1, GRAY_BRUSH = 2, DKGRAY_BRUSH = 3, BLACK_BRUSH = 4,
  NULL_BRUSH = 5, HOLLOW_BRUSH = NULL_BRUSH, WHITE_PEN = 6, BLACK_PEN = 7, NULL_PEN = 8,
  OEM_FIXED_FONT = 10, ANSI_FIXED_FONT = 11, ANSI_VAR_FONT = 12, SYSTEM_FONT = 13,
  DEVICE_DEFAULT_FONT = 14, DEFAULT_PALETTE = 15, SYSTEM_FIXED_FONT = 16,
  DEFAULT_GUI_FONT = 17, DC_BRUSH = 18, DC_PEN = 19,
};

// ---- pens ----------------------------------------------------------------
enum : UINT {
  // A pen style packs four fields that are combined with OR. PS_GEOMETRIC | PS_JOIN_MITER |
  // PS_ENDCAP_FLAT | PS_DASH is 0x00012201, and masking it with PS_STYLE_MASK gives back 1.
  // PS_SOLID, PS_ENDCAP_ROUND, PS_JOIN_ROUND and PS_COSMETIC are zero, so they can be recognised
  // only by masking the field and comparing, not by testing a bit.
  PS_SOLID = 0, PS_DASH = 1, PS_DOT = 2, PS_DASHDOT = 3, PS_DASHDOTDOT = 4, PS_NULL = 5,
  PS_INSIDEFRAME = 6, PS_USERSTYLE = 7, PS_ALTERNATE = 8, PS_STYLE_MASK = 0x0000000F,
  PS_ENDCAP_ROUND = 0x00000000, PS_ENDCAP_SQUARE = 0x00000100, PS_ENDCAP_FLAT = 0x00000200,
  PS_ENDCAP_MASK = 0x00000F00, PS_JOIN_ROUND = 0x00000000, PS_JOIN_BEVEL = 0x00001000,
  PS_JOIN_MITER = 0x00002000, PS_JOIN_MASK = 0x0000F000, PS_COSMETIC = 0x00000000,
  PS_GEOMETRIC = 0x00010000, PS_TYPE_MASK = 0x000F0000,
};
struct LOGPEN {
  UINT lopnStyle = 0;
  POINT lopnWidth;  // only x is used
  COLORREF lopnColor = 0;
};
struct LOGBRUSH {
  UINT lbStyle = 0;
  COLORREF lbColor = 0;
  // The meaning depends on lbStyle: an HS_ value for BS_HATCHED, a bitmap handle for BS_PATTERN.
  // The type is as wide as a pointer so that a handle fits.
  std::uintptr_t lbHatch = 0;
};
struct EXTLOGPEN {
  DWORD elpPenStyle = 0;
  DWORD elpWidth = 0;
  UINT elpBrushStyle = 0;
  COLORREF elpColor = 0;
  std::uintptr_t elpHatch = 0;
  DWORD elpNumEntries = 0;
  // Start of a variable-length array with elpNumEntries dash and gap lengths. The struct has room
  // for one, so a longer pattern needs a larger allocation.
  DWORD elpStyleEntry[1] = {0};
};

// ---- brushes -------------------------------------------------------------
enum : UINT {
  BS_SOLID = 0, BS_NULL = 1, BS_HOLLOW = BS_NULL, BS_HATCHED = 2, BS_PATTERN = 3,
  BS_DIBPATTERN = 5, BS_DIBPATTERNPT = 6, BS_PATTERN8X8 = 7, BS_DIBPATTERN8X8 = 8,
};
enum : int {
  // HS_FDIAGONAL lines fall from left to right and HS_BDIAGONAL lines rise; HS_DIAGCROSS is both
  // together.
  HS_HORIZONTAL = 0, HS_VERTICAL = 1, HS_FDIAGONAL = 2, HS_BDIAGONAL = 3, HS_CROSS = 4,
  HS_DIAGCROSS = 5,
};

// ---- DC state ------------------------------------------------------------
enum : int { TRANSPARENT = 1, OPAQUE = 2 };
enum : int {
  // Each value minus 1 is a truth table whose bit number is 2 * pen + destination. R2_XORPEN is 7,
  // and 6 is binary 0110: the result is 1 where exactly one of pen and destination is 1.
  // R2_COPYPEN is 13, and 12 is binary 1100: the result follows the pen.
  R2_BLACK = 1, R2_NOTMERGEPEN = 2, R2_MASKNOTPEN = 3, R2_NOTCOPYPEN = 4, R2_MASKPENNOT = 5,
  R2_NOT = 6, R2_XORPEN = 7, R2_NOTMASKPEN = 8, R2_MASKPEN = 9, R2_NOTXORPEN = 10, R2_NOP = 11,
  R2_MERGENOTPEN = 12, R2_COPYPEN = 13, R2_MERGEPENNOT = 14, R2_MERGEPEN = 15, R2_WHITE = 16,
};
enum : int {
  // The STRETCH_ names are aliases with equal values, so a switch may list only one name of each
  // pair.
  BLACKONWHITE = 1, WHITEONBLACK = 2, COLORONCOLOR = 3, HALFTONE = 4,
  STRETCH_ANDSCANS = BLACKONWHITE, STRETCH_ORSCANS = WHITEONBLACK,
  STRETCH_DELETESCANS = COLORONCOLOR, STRETCH_HALFTONE = HALFTONE,
};
enum : int {
  // MM_TEXT counts pixels with y growing downwards. The fixed metric and English modes and
  // MM_TWIPS have y growing upwards, so a height changes sign between them and MM_TEXT.
  MM_TEXT = 1, MM_LOMETRIC = 2, MM_HIMETRIC = 3, MM_LOENGLISH = 4, MM_HIENGLISH = 5,
  MM_TWIPS = 6, MM_ISOTROPIC = 7, MM_ANISOTROPIC = 8,
};
// The two differ where an outline crosses itself: in a five-pointed star drawn with one line,
// ALTERNATE leaves the middle empty and WINDING fills it.
enum : int { ALTERNATE = 1, WINDING = 2 };
enum : int { AD_COUNTERCLOCKWISE = 1, AD_CLOCKWISE = 2 };
enum : int {
  // Indexes for GetDeviceCaps, neither contiguous nor listed in order. HORZSIZE and VERTSIZE are
  // in millimetres, HORZRES and VERTRES in pixels. LOGPIXELSY turns points into pixels: 12 points
  // at 96 per inch are 12 * 96 / 72 = 16.
  HORZSIZE = 4, VERTSIZE = 6, HORZRES = 8, VERTRES = 10, BITSPIXEL = 12, PLANES = 14,
  NUMCOLORS = 24, RASTERCAPS = 38, LOGPIXELSX = 88, LOGPIXELSY = 90, SIZEPALETTE = 104,
  NUMRESERVED = 106, COLORRES = 108, PHYSICALWIDTH = 110, PHYSICALHEIGHT = 111,
  PHYSICALOFFSETX = 112, PHYSICALOFFSETY = 113, TECHNOLOGY = 2, DESKTOPVERTRES = 117,
  DESKTOPHORZRES = 118, SHADEBLENDCAPS = 120,
};
// Answers to the TECHNOLOGY query. They share the DT_ prefix with the DrawText flags but not the
// meaning: DT_RASDISPLAY and DT_CENTER are both 1, and both enums convert to int without
// complaint.
enum : int { DT_PLOTTER = 0, DT_RASDISPLAY = 1, DT_RASPRINTER = 2 };
enum : int { RC_BITBLT = 1, RC_PALETTE = 0x0100, RC_DI_BITMAP = 0x0080, RC_STRETCHBLT = 0x0800 };

// ---- raster operations of the blits ---------------------------------------
enum : DWORD {
  // Bits 16 to 23 are the truth table of the operation, with 0xF0 standing for the pattern, 0xCC
  // for the source and 0xAA for the destination. SRCAND is 0xCC & 0xAA = 0x88, SRCINVERT is 0xCC ^
  // 0xAA = 0x66.
  SRCCOPY = 0x00CC0020, SRCPAINT = 0x00EE0086, SRCAND = 0x008800C6, SRCINVERT = 0x00660046,
  SRCERASE = 0x00440328, NOTSRCCOPY = 0x00330008, NOTSRCERASE = 0x001100A6,
  MERGECOPY = 0x00C000CA, MERGEPAINT = 0x00BB0226, PATCOPY = 0x00F00021, PATPAINT = 0x00FB0A09,
  PATINVERT = 0x005A0049, DSTINVERT = 0x00550009, BLACKNESS = 0x00000042, WHITENESS = 0x00FF0062,
  // These two are flags to be combined with an operation above, so mask them off before comparing
  // a value with SRCCOPY and the like.
  NOMIRRORBITMAP = 0x80000000, CAPTUREBLT = 0x40000000,
};
// The MaskBlt raster operation: foreground (mask 1) in the low byte, background above.
constexpr DWORD MAKEROP4(DWORD fore, DWORD back) { return ((back << 8) & 0xFF000000u) | fore; }

// ---- regions and clipping -----------------------------------------------
enum : int { ERROR = 0, NULLREGION = 1, SIMPLEREGION = 2, COMPLEXREGION = 3, RGN_ERROR = ERROR };
// The order of the sources matters for RGN_DIFF, which takes the second from the first, and for
// RGN_COPY, which uses just the first.
enum : int { RGN_AND = 1, RGN_OR = 2, RGN_XOR = 3, RGN_DIFF = 4, RGN_COPY = 5 };

// ---- bitmaps -------------------------------------------------------------
struct BITMAP {
  LONG bmType = 0;
  LONG bmWidth = 0;
  LONG bmHeight = 0;
  // Bytes from one row to the next, padding included. Step through rows with this and not with the
  // width times the pixel size.
  LONG bmWidthBytes = 0;
  WORD bmPlanes = 0;
  WORD bmBitsPixel = 0;
  void* bmBits = nullptr;
};
struct RGBQUAD {
  // Blue comes first, the reverse of COLORREF. Reinterpreting one as the other swaps red and blue,
  // so convert by field.
  BYTE rgbBlue = 0;
  BYTE rgbGreen = 0;
  BYTE rgbRed = 0;
  BYTE rgbReserved = 0;
};
struct BITMAPINFOHEADER {
  // The size tells a reader which header it was given, so it must remain the first field.
  DWORD biSize = sizeof(BITMAPINFOHEADER);
  LONG biWidth = 0;
  LONG biHeight = 0;  // positive: bottom-up rows; negative: top-down
  WORD biPlanes = 1;
  WORD biBitCount = 0;
  DWORD biCompression = 0;
  // May be 0 for BI_RGB, and the size is then worked out from rows padded to 4 bytes: 5 pixels of
  // 24 bits are 15 bytes, padded to 16, so 3 rows take 48.
  DWORD biSizeImage = 0;
  LONG biXPelsPerMeter = 0;
  LONG biYPelsPerMeter = 0;
  // Zero stands for the full table of the bit depth, not for an empty one: 256 entries at 8 bits.
  DWORD biClrUsed = 0;
  DWORD biClrImportant = 0;
};
// The colour table follows the header; callers allocate room for as many
// entries as the bit depth needs (2, 16 or 256) or three masks for BI_BITFIELDS.
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  // One entry is already counted in sizeof(BITMAPINFO), so a table of 256 needs room for 255 more.
  RGBQUAD bmiColors[1];
};
struct DIBSECTION {
  // Comes first so that a caller who asks GetObject for a plain BITMAP gets the leading part of
  // the same data.
  BITMAP dsBm;
  BITMAPINFOHEADER dsBmih;
  DWORD dsBitfields[3] = {0, 0, 0};
  HANDLE dshSection = nullptr;
  DWORD dsOffset = 0;
};
enum : DWORD { BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3 };
// With DIB_PAL_COLORS the colour table holds 16-bit indexes into the selected palette instead of
// RGBQUAD entries.
enum : UINT { DIB_RGB_COLORS = 0, DIB_PAL_COLORS = 1 };
constexpr DWORD CBM_INIT = 4;

struct BLENDFUNCTION {
  // The defaults describe a plain opaque copy: AC_SRC_OVER, full constant alpha and no alpha per
  // pixel.
  BYTE BlendOp = 0;
  BYTE BlendFlags = 0;
  // Scales the whole source: at 128, a source value of 200 over 100 gives (200 * 128 + 100 * 127)
  // / 255, about 150.
  BYTE SourceConstantAlpha = 255;
  // With AC_SRC_ALPHA the source's colour values must already be multiplied by their alpha.
  BYTE AlphaFormat = 0;
};
enum : BYTE { AC_SRC_OVER = 0, AC_SRC_ALPHA = 1 };

// ---- palettes ------------------------------------------------------------
struct PALETTEENTRY {
  // Red comes first here but blue in RGBQUAD, so a colour table cannot be copied into a palette
  // byte by byte.
  BYTE peRed = 0;
  BYTE peGreen = 0;
  BYTE peBlue = 0;
  BYTE peFlags = 0;
};
struct LOGPALETTE {
  WORD palVersion = 0x300;
  WORD palNumEntries = 0;
  // Room for one entry; allocate palNumEntries - 1 more behind the struct before filling a larger
  // palette.
  PALETTEENTRY palPalEntry[1];
};
enum : BYTE { PC_RESERVED = 1, PC_EXPLICIT = 2, PC_NOCOLLAPSE = 4 };

// ---- fonts and text ------------------------------------------------------
constexpr int LF_FACESIZE = 32;
struct LOGFONTW {
  // Negative asks for a character height, positive for a cell height that includes internal
  // leading, and 0 for a default. 10 points at 96 per inch are 10 * 96 / 72, rounded to 13, passed
  // as -13.
  LONG lfHeight = 0;
  LONG lfWidth = 0;
  // In tenths of a degree, counterclockwise: 900 makes the text run upwards.
  LONG lfEscapement = 0;
  LONG lfOrientation = 0;
  LONG lfWeight = 0;
  BYTE lfItalic = 0;
  BYTE lfUnderline = 0;
  BYTE lfStrikeOut = 0;
  // The default 0 is ANSI_CHARSET; DEFAULT_CHARSET is 1 and has to be set explicitly.
  BYTE lfCharSet = 0;
  BYTE lfOutPrecision = 0;
  BYTE lfClipPrecision = 0;
  BYTE lfQuality = 0;
  // Pitch in the low two bits combined with the family in the high four: FIXED_PITCH | FF_MODERN
  // is 0x31.
  BYTE lfPitchAndFamily = 0;
  WCHAR lfFaceName[LF_FACESIZE] = {};
};
using LOGFONT = LOGFONTW;
enum : LONG {
  FW_DONTCARE = 0, FW_THIN = 100, FW_EXTRALIGHT = 200, FW_LIGHT = 300, FW_NORMAL = 400,
  FW_REGULAR = 400, FW_MEDIUM = 500, FW_SEMIBOLD = 600, FW_BOLD = 700, FW_EXTRABOLD = 800,
  FW_HEAVY = 900,
};
enum : BYTE {
  ANSI_CHARSET = 0, DEFAULT_CHARSET = 1, SYMBOL_CHARSET = 2, OEM_CHARSET = 255,
  EASTEUROPE_CHARSET = 238, RUSSIAN_CHARSET = 204, GREEK_CHARSET = 161, TURKISH_CHARSET = 162,
  BALTIC_CHARSET = 186, HEBREW_CHARSET = 177, ARABIC_CHARSET = 178, SHIFTJIS_CHARSET = 128,
};
enum : BYTE {
  DEFAULT_QUALITY = 0, DRAFT_QUALITY = 1, PROOF_QUALITY = 2, NONANTIALIASED_QUALITY = 3,
  ANTIALIASED_QUALITY = 4, CLEARTYPE_QUALITY = 5, CLEARTYPE_NATURAL_QUALITY = 6,
};
enum : BYTE {
  OUT_DEFAULT_PRECIS = 0, OUT_TT_PRECIS = 4, OUT_TT_ONLY_PRECIS = 7, CLIP_DEFAULT_PRECIS = 0,
  DEFAULT_PITCH = 0, FIXED_PITCH = 1, VARIABLE_PITCH = 2, FF_DONTCARE = 0x00, FF_ROMAN = 0x10,
  FF_SWISS = 0x20, FF_MODERN = 0x30, FF_SCRIPT = 0x40, FF_DECORATIVE = 0x50,
};
// tmPitchAndFamily bits (TMPF_FIXED_PITCH set means variable pitch, as on the platform).
enum : BYTE { TMPF_FIXED_PITCH = 0x01, TMPF_VECTOR = 0x02, TMPF_DEVICE = 0x08, TMPF_TRUETYPE = 0x04 };

struct TEXTMETRICW {
  // Height is ascent plus descent and already contains the internal leading. The external leading
  // is not included, so lines are tmHeight + tmExternalLeading apart.
  LONG tmHeight = 0;
  LONG tmAscent = 0;
  LONG tmDescent = 0;
  LONG tmInternalLeading = 0;
  LONG tmExternalLeading = 0;
  LONG tmAveCharWidth = 0;
  LONG tmMaxCharWidth = 0;
  LONG tmWeight = 0;
  LONG tmOverhang = 0;
  LONG tmDigitizedAspectX = 0;
  LONG tmDigitizedAspectY = 0;
  WCHAR tmFirstChar = 0;
  WCHAR tmLastChar = 0;
  WCHAR tmDefaultChar = 0;
  WCHAR tmBreakChar = 0;
  BYTE tmItalic = 0;
  BYTE tmUnderlined = 0;
  BYTE tmStruckOut = 0;
  // The low four bits are TMPF_ flags and the high four an FF_ family. Bit 0 has the opposite
  // sense to FIXED_PITCH in LOGFONTW, so do not copy the pitch across unchanged.
  BYTE tmPitchAndFamily = 0;
  BYTE tmCharSet = 0;
};
using TEXTMETRIC = TEXTMETRICW;
// What EnumFontFamiliesExW reports per family; the callback receives a
// pointer to the leading LOGFONTW.
struct ENUMLOGFONTEXW {
  // Must stay the first member: a callback casts its LOGFONTW pointer back to this struct to reach
  // the names.
  LOGFONTW elfLogFont;
  WCHAR elfFullName[64] = {};
  WCHAR elfStyle[32] = {};
  WCHAR elfScript[32] = {};
};
constexpr DWORD RASTER_FONTTYPE = 0x0001;
constexpr DWORD DEVICE_FONTTYPE = 0x0002;
constexpr DWORD TRUETYPE_FONTTYPE = 0x0004;
using FONTENUMPROCW = int (*)(const LOGFONTW* lf, const TEXTMETRICW* tm, DWORD fontType, LPARAM lParam);

struct ABC {
  // The advance of a character is A + B + C. A and C are signed because a glyph may overhang its
  // cell: -1 + 8 + 1 advances by 8.
  int abcA = 0;
  UINT abcB = 0;
  int abcC = 0;
};

enum : UINT {
  // TA_CENTER (6) contains the bit of TA_RIGHT (2), and TA_BASELINE (24) that of TA_BOTTOM (8).
  // Mask with the larger value and compare; testing the single bit would take centred text for
  // right-aligned.
  TA_NOUPDATECP = 0, TA_UPDATECP = 1, TA_LEFT = 0, TA_RIGHT = 2, TA_CENTER = 6, TA_TOP = 0,
  TA_BOTTOM = 8, TA_BASELINE = 24, TA_RTLREADING = 256,
};
enum : UINT {
  // With ETO_PDY the spacing array holds pairs of x and y steps, twice as many numbers as
  // characters.
  ETO_OPAQUE = 0x0002, ETO_CLIPPED = 0x0004, ETO_GLYPH_INDEX = 0x0010, ETO_RTLREADING = 0x0080,
  ETO_IGNORELANGUAGE = 0x1000, ETO_PDY = 0x2000,
};
enum : UINT {
  // DT_TOP and DT_LEFT are zero and cannot be tested as bits. DT_VCENTER and DT_BOTTOM take effect
  // only together with DT_SINGLELINE, and DT_CALCRECT measures without drawing.
  DT_TOP = 0x00000000, DT_LEFT = 0x00000000, DT_CENTER = 0x00000001, DT_RIGHT = 0x00000002,
  DT_VCENTER = 0x00000004, DT_BOTTOM = 0x00000008, DT_WORDBREAK = 0x00000010,
  DT_SINGLELINE = 0x00000020, DT_EXPANDTABS = 0x00000040, DT_TABSTOP = 0x00000080,
  DT_NOCLIP = 0x00000100, DT_EXTERNALLEADING = 0x00000200, DT_CALCRECT = 0x00000400,
  DT_NOPREFIX = 0x00000800, DT_INTERNAL = 0x00001000, DT_EDITCONTROL = 0x00002000,
  DT_PATH_ELLIPSIS = 0x00004000, DT_END_ELLIPSIS = 0x00008000, DT_MODIFYSTRING = 0x00010000,
  DT_RTLREADING = 0x00020000, DT_WORD_ELLIPSIS = 0x00040000, DT_NOFULLWIDTHCHARBREAK = 0x00080000,
  DT_HIDEPREFIX = 0x00100000, DT_PREFIXONLY = 0x00200000,
};
struct DRAWTEXTPARAMS {
  UINT cbSize = sizeof(DRAWTEXTPARAMS);
  int iTabLength = 0;  // in units of the average character width
  int iLeftMargin = 0;
  int iRightMargin = 0;
  // Filled in by the call with the number of characters processed; the other fields are input.
  UINT uiLengthDrawn = 0;
};

// ---- decorations -----------------------------------------------------------
enum : UINT {
  // An edge pairs one outer with one inner line: EDGE_ETCHED is 2 | 4 = 6 and EDGE_BUMP is 1 | 8 =
  // 9. EDGE_RAISED equals BDR_RAISED, both 5.
  BDR_RAISEDOUTER = 0x0001, BDR_SUNKENOUTER = 0x0002, BDR_RAISEDINNER = 0x0004,
  BDR_SUNKENINNER = 0x0008, BDR_OUTER = 0x0003, BDR_INNER = 0x000C, BDR_RAISED = 0x0005,
  BDR_SUNKEN = 0x000A, EDGE_RAISED = BDR_RAISEDOUTER | BDR_RAISEDINNER,
  EDGE_SUNKEN = BDR_SUNKENOUTER | BDR_SUNKENINNER, EDGE_ETCHED = BDR_SUNKENOUTER | BDR_RAISEDINNER,
  EDGE_BUMP = BDR_RAISEDOUTER | BDR_SUNKENINNER,
};
enum : UINT {
  // The diagonal forms reuse the side bits to name the end point, so check BF_DIAGONAL before
  // reading BF_TOP and the others as sides.
  BF_LEFT = 0x0001, BF_TOP = 0x0002, BF_RIGHT = 0x0004, BF_BOTTOM = 0x0008,
  BF_TOPLEFT = BF_TOP | BF_LEFT, BF_TOPRIGHT = BF_TOP | BF_RIGHT,
  BF_BOTTOMLEFT = BF_BOTTOM | BF_LEFT, BF_BOTTOMRIGHT = BF_BOTTOM | BF_RIGHT,
  BF_RECT = BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM, BF_DIAGONAL = 0x0010,
  BF_DIAGONAL_ENDTOPRIGHT = BF_DIAGONAL | BF_TOP | BF_RIGHT,
  BF_DIAGONAL_ENDTOPLEFT = BF_DIAGONAL | BF_TOP | BF_LEFT,
  BF_DIAGONAL_ENDBOTTOMLEFT = BF_DIAGONAL | BF_BOTTOM | BF_LEFT,
  BF_DIAGONAL_ENDBOTTOMRIGHT = BF_DIAGONAL | BF_BOTTOM | BF_RIGHT, BF_MIDDLE = 0x0800,
  BF_SOFT = 0x1000, BF_ADJUST = 0x2000, BF_FLAT = 0x4000, BF_MONO = 0x8000,
};
enum : UINT { DFC_CAPTION = 1, DFC_MENU = 2, DFC_SCROLL = 3, DFC_BUTTON = 4, DFC_POPUPMENU = 5 };
enum : UINT {
  // The low values mean something only together with the DFC_ kind: 1 is minimise, check mark,
  // scroll down or radio image. The flags from DFCS_INACTIVE upwards can be added to any kind.
  DFCS_CAPTIONCLOSE = 0x0000, DFCS_CAPTIONMIN = 0x0001, DFCS_CAPTIONMAX = 0x0002,
  DFCS_CAPTIONRESTORE = 0x0003, DFCS_CAPTIONHELP = 0x0004,
  DFCS_MENUARROW = 0x0000, DFCS_MENUCHECK = 0x0001, DFCS_MENUBULLET = 0x0002,
  DFCS_MENUARROWRIGHT = 0x0004,
  DFCS_SCROLLUP = 0x0000, DFCS_SCROLLDOWN = 0x0001, DFCS_SCROLLLEFT = 0x0002,
  DFCS_SCROLLRIGHT = 0x0003, DFCS_SCROLLCOMBOBOX = 0x0005, DFCS_SCROLLSIZEGRIP = 0x0008,
  DFCS_SCROLLSIZEGRIPRIGHT = 0x0010,
  DFCS_BUTTONCHECK = 0x0000, DFCS_BUTTONRADIOIMAGE = 0x0001, DFCS_BUTTONRADIOMASK = 0x0002,
  DFCS_BUTTONRADIO = 0x0004, DFCS_BUTTON3STATE = 0x0008, DFCS_BUTTONPUSH = 0x0010,
  DFCS_INACTIVE = 0x0100, DFCS_PUSHED = 0x0200, DFCS_CHECKED = 0x0400, DFCS_TRANSPARENT = 0x0800,
  DFCS_HOT = 0x1000, DFCS_ADJUSTRECT = 0x2000, DFCS_FLAT = 0x4000, DFCS_MONO = 0x8000,
};

// ---- system colours and metrics ---------------------------------------------
enum : int {
  // Several names share a number, such as COLOR_BTNFACE and COLOR_3DFACE, so a table filled by
  // name may write the same slot twice.
  COLOR_SCROLLBAR = 0, COLOR_BACKGROUND = 1, COLOR_DESKTOP = 1, COLOR_ACTIVECAPTION = 2,
  COLOR_INACTIVECAPTION = 3, COLOR_MENU = 4, COLOR_WINDOW = 5, COLOR_WINDOWFRAME = 6,
  COLOR_MENUTEXT = 7, COLOR_WINDOWTEXT = 8, COLOR_CAPTIONTEXT = 9, COLOR_ACTIVEBORDER = 10,
  COLOR_INACTIVEBORDER = 11, COLOR_APPWORKSPACE = 12, COLOR_HIGHLIGHT = 13,
  COLOR_HIGHLIGHTTEXT = 14, COLOR_BTNFACE = 15, COLOR_3DFACE = 15, COLOR_BTNSHADOW = 16,
  COLOR_3DSHADOW = 16, COLOR_GRAYTEXT = 17, COLOR_BTNTEXT = 18, COLOR_INACTIVECAPTIONTEXT = 19,
  COLOR_BTNHIGHLIGHT = 20, COLOR_3DHIGHLIGHT = 20, COLOR_3DHILIGHT = 20, COLOR_BTNHILIGHT = 20,
  COLOR_3DDKSHADOW = 21, COLOR_3DLIGHT = 22, COLOR_INFOTEXT = 23, COLOR_INFOBK = 24,
  COLOR_HOTLIGHT = 26, COLOR_GRADIENTACTIVECAPTION = 27, COLOR_GRADIENTINACTIVECAPTION = 28,
  COLOR_MENUHILIGHT = 29, COLOR_MENUBAR = 30,
};
// One more than the highest index, 30, as the size of a table indexed by COLOR_ values. Index 25
// has no name here but still takes a slot.
constexpr int COLOR_COUNT = 31;

enum : int {
  // Indexes with gaps and not in strict order, so they do not suit a dense loop. SM_XVIRTUALSCREEN
  // and SM_YVIRTUALSCREEN are positions and may be negative when a monitor lies left of or above
  // the primary one.
  SM_CXSCREEN = 0, SM_CYSCREEN = 1, SM_CXVSCROLL = 2, SM_CYHSCROLL = 3, SM_CYCAPTION = 4,
  SM_CXBORDER = 5, SM_CYBORDER = 6, SM_CXDLGFRAME = 7, SM_CYDLGFRAME = 8, SM_CYVTHUMB = 9,
  SM_CXHTHUMB = 10, SM_CXICON = 11, SM_CYICON = 12, SM_CXCURSOR = 13, SM_CYCURSOR = 14,
  SM_CYMENU = 15, SM_CXFULLSCREEN = 16, SM_CYFULLSCREEN = 17, SM_CYKANJIWINDOW = 18,
  SM_MOUSEPRESENT = 19, SM_CYVSCROLL = 20, SM_CXHSCROLL = 21, SM_DEBUG = 22,
  SM_SWAPBUTTON = 23, SM_CXMIN = 28, SM_CYMIN = 29, SM_CXSIZE = 30, SM_CYSIZE = 31,
  SM_CXFRAME = 32, SM_CYFRAME = 33, SM_CXMINTRACK = 34, SM_CYMINTRACK = 35,
  SM_CXDOUBLECLK = 36, SM_CYDOUBLECLK = 37, SM_CXICONSPACING = 38, SM_CYICONSPACING = 39,
  SM_MENUDROPALIGNMENT = 40, SM_CMOUSEBUTTONS = 43, SM_CXEDGE = 45, SM_CYEDGE = 46,
  SM_CXSMICON = 49, SM_CYSMICON = 50, SM_CYSMCAPTION = 51, SM_CXSMSIZE = 52, SM_CYSMSIZE = 53,
  SM_CXMENUSIZE = 54, SM_CYMENUSIZE = 55, SM_CXMAXTRACK = 59, SM_CYMAXTRACK = 60,
  SM_CXMAXIMIZED = 61, SM_CYMAXIMIZED = 62, SM_CXMENUCHECK = 71, SM_CYMENUCHECK = 72,
  SM_CXDRAG = 68, SM_CYDRAG = 69, SM_MOUSEWHEELPRESENT = 75, SM_XVIRTUALSCREEN = 76,
  SM_YVIRTUALSCREEN = 77, SM_CXVIRTUALSCREEN = 78, SM_CYVIRTUALSCREEN = 79,
  SM_CMONITORS = 80, SM_CXFOCUSBORDER = 83, SM_CYFOCUSBORDER = 84,
  SM_CXFIXEDFRAME = SM_CXDLGFRAME, SM_CYFIXEDFRAME = SM_CYDLGFRAME,
  SM_CXSIZEFRAME = SM_CXFRAME, SM_CYSIZEFRAME = SM_CYFRAME,
};
