// The rich edit window class "RICHEDIT50W": a window that edits a rich-text
// document (RichText.h) with the messages, records and notifications of the
// platform's rich edit control. One class serves every caller, whichever
// library name it asks for; it always works with wide characters.
//
// Character positions count a paragraph mark as one character; the text
// length of WM_GETTEXTLENGTH counts it as CR LF (EM_GETTEXTLENGTHEX says
// which). Embedded objects have no interface here: EM_GETOLEINTERFACE answers
// 0 and EM_SETOLECALLBACK keeps the pointer only.
#pragma once
#include "platform/gdi/GdiTypes.h"
#include "platform/rtl/WinDef.h"
#include "platform/win/CommCtrl.h"
#include "platform/win/Messages.h"
#include "platform/win/WinUser.h"

inline constexpr char16_t RICHEDIT_CLASS[] = u"RICHEDIT50W";
// The names the platform's other libraries use; they are registered for the same procedure.
inline constexpr char16_t RICHEDIT_CLASS20W[] = u"RichEdit20W";
inline constexpr char16_t RICHEDIT_CLASS20A[] = u"RichEdit20A";
inline constexpr char16_t RICHEDIT_CLASS10[] = u"RICHEDIT";

// Registers the window class under all its names; true when they are there.
bool RegisterRichEditClass();

// ---- records --------------------------------------------------------------------------------

struct CHARRANGE {
  LONG cpMin = 0;
  LONG cpMax = 0;  // -1: to the end
};

struct TEXTRANGEW {
  CHARRANGE chrg;
  LPWSTR lpstrText = nullptr;  // room for the text and its terminating zero
};

constexpr int LF_FACESIZE_RICH = 32;

struct CHARFORMAT2W {
  UINT cbSize = sizeof(CHARFORMAT2W);
  DWORD dwMask = 0;
  DWORD dwEffects = 0;
  LONG yHeight = 0;  // twips
  LONG yOffset = 0;
  COLORREF crTextColor = 0;
  BYTE bCharSet = 0;
  BYTE bPitchAndFamily = 0;
  WCHAR szFaceName[LF_FACESIZE_RICH] = {};
  WORD wWeight = 0;
  SHORT sSpacing = 0;
  COLORREF crBackColor = 0;
  DWORD lcid = 0;
  DWORD dwReserved = 0;
  SHORT sStyle = 0;
  WORD wKerning = 0;
  BYTE bUnderlineType = 0;
  BYTE bAnimation = 0;
  BYTE bRevAuthor = 0;
  BYTE bReserved1 = 0;
};
using CHARFORMATW = CHARFORMAT2W;

constexpr DWORD CFM_BOLD = 0x00000001;
constexpr DWORD CFM_ITALIC = 0x00000002;
constexpr DWORD CFM_UNDERLINE = 0x00000004;
constexpr DWORD CFM_STRIKEOUT = 0x00000008;
constexpr DWORD CFM_PROTECTED = 0x00000010;
constexpr DWORD CFM_LINK = 0x00000020;
constexpr DWORD CFM_SIZE = 0x80000000;
constexpr DWORD CFM_COLOR = 0x40000000;
constexpr DWORD CFM_FACE = 0x20000000;
constexpr DWORD CFM_OFFSET = 0x10000000;
constexpr DWORD CFM_CHARSET = 0x08000000;
constexpr DWORD CFM_BACKCOLOR = 0x04000000;
constexpr DWORD CFM_WEIGHT = 0x00400000;
constexpr DWORD CFM_HIDDEN = 0x00000100;
constexpr DWORD CFM_SUBSCRIPT = 0x00030000;  // CFE_SUBSCRIPT and CFE_SUPERSCRIPT
constexpr DWORD CFM_SUPERSCRIPT = CFM_SUBSCRIPT;
constexpr DWORD CFM_EFFECTS = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_COLOR | CFM_STRIKEOUT | CFM_PROTECTED | CFM_LINK;
constexpr DWORD CFM_ALL = CFM_EFFECTS | CFM_SIZE | CFM_FACE | CFM_OFFSET | CFM_CHARSET;

constexpr DWORD CFE_BOLD = CFM_BOLD;
constexpr DWORD CFE_ITALIC = CFM_ITALIC;
constexpr DWORD CFE_UNDERLINE = CFM_UNDERLINE;
constexpr DWORD CFE_STRIKEOUT = CFM_STRIKEOUT;
constexpr DWORD CFE_PROTECTED = CFM_PROTECTED;
constexpr DWORD CFE_LINK = CFM_LINK;
constexpr DWORD CFE_AUTOCOLOR = CFM_COLOR;
constexpr DWORD CFE_AUTOBACKCOLOR = CFM_BACKCOLOR;
constexpr DWORD CFE_HIDDEN = CFM_HIDDEN;
constexpr DWORD CFE_SUBSCRIPT = 0x00010000;
constexpr DWORD CFE_SUPERSCRIPT = 0x00020000;

// EM_SETCHARFORMAT / EM_GETCHARFORMAT: where the format goes or comes from.
constexpr WPARAM SCF_DEFAULT = 0x0000;
constexpr WPARAM SCF_SELECTION = 0x0001;
constexpr WPARAM SCF_WORD = 0x0002;
constexpr WPARAM SCF_ALL = 0x0004;

constexpr int MAX_TAB_STOPS = 32;

struct PARAFORMAT2 {
  UINT cbSize = sizeof(PARAFORMAT2);
  DWORD dwMask = 0;
  WORD wNumbering = 0;
  WORD wEffects = 0;
  LONG dxStartIndent = 0;  // twips
  LONG dxRightIndent = 0;
  LONG dxOffset = 0;
  WORD wAlignment = 0;
  SHORT cTabCount = 0;
  LONG rgxTabs[MAX_TAB_STOPS] = {};
  LONG dySpaceBefore = 0;
  LONG dySpaceAfter = 0;
  LONG dyLineSpacing = 0;
  SHORT sStyle = 0;
  BYTE bLineSpacingRule = 0;
  BYTE bOutlineLevel = 0;
  WORD wShadingWeight = 0;
  WORD wShadingStyle = 0;
  WORD wNumberingStart = 0;
  WORD wNumberingStyle = 0;
  WORD wNumberingTab = 0;
  WORD wBorderSpace = 0;
  WORD wBorderWidth = 0;
  WORD wBorders = 0;
};
using PARAFORMAT = PARAFORMAT2;

constexpr DWORD PFM_STARTINDENT = 0x00000001;
constexpr DWORD PFM_RIGHTINDENT = 0x00000002;
constexpr DWORD PFM_OFFSET = 0x00000004;
constexpr DWORD PFM_ALIGNMENT = 0x00000008;
constexpr DWORD PFM_TABSTOPS = 0x00000010;
constexpr DWORD PFM_NUMBERING = 0x00000020;
constexpr DWORD PFM_OFFSETINDENT = 0x80000000;
constexpr DWORD PFM_SPACEBEFORE = 0x00000040;
constexpr DWORD PFM_SPACEAFTER = 0x00000080;
constexpr DWORD PFM_LINESPACING = 0x00000100;
constexpr DWORD PFM_NUMBERINGSTYLE = 0x00002000;
constexpr DWORD PFM_NUMBERINGTAB = 0x00004000;
constexpr DWORD PFM_NUMBERINGSTART = 0x00008000;
constexpr DWORD PFM_ALL = PFM_STARTINDENT | PFM_RIGHTINDENT | PFM_OFFSET | PFM_ALIGNMENT | PFM_TABSTOPS | PFM_NUMBERING;
constexpr DWORD PFM_ALL2 = PFM_ALL | PFM_SPACEBEFORE | PFM_SPACEAFTER | PFM_LINESPACING | PFM_NUMBERINGSTYLE |
                           PFM_NUMBERINGTAB | PFM_NUMBERINGSTART;

constexpr WORD PFA_LEFT = 1;
constexpr WORD PFA_RIGHT = 2;
constexpr WORD PFA_CENTER = 3;
constexpr WORD PFA_JUSTIFY = 4;

constexpr WORD PFN_BULLET = 1;
constexpr WORD PFN_ARABIC = 2;
constexpr WORD PFN_LCLETTER = 3;
constexpr WORD PFN_UCLETTER = 4;
constexpr WORD PFN_LCROMAN = 5;
constexpr WORD PFN_UCROMAN = 6;

constexpr WORD PFNS_PAREN = 0x0000;
constexpr WORD PFNS_PARENS = 0x0100;
constexpr WORD PFNS_PERIOD = 0x0200;
constexpr WORD PFNS_PLAIN = 0x0300;

struct FINDTEXTW {
  CHARRANGE chrg;  // cpMax -1: to the end (forward) or the start (backward)
  LPCWSTR lpstrText = nullptr;
};
struct FINDTEXTEXW {
  CHARRANGE chrg;
  LPCWSTR lpstrText = nullptr;
  CHARRANGE chrgText;  // the match
};
// EM_REPLACEALLW: every match of lpstrFind in chrg becomes lpstrReplace.
struct REPLACEALLW {
  CHARRANGE chrg;  // cpMax -1: to the end
  LPCWSTR lpstrFind = nullptr;
  LPCWSTR lpstrReplace = nullptr;
};
using FINDTEXT = FINDTEXTW;
using FINDTEXTEX = FINDTEXTEXW;

constexpr WPARAM FR_DOWN = 0x00000001;
constexpr WPARAM FR_WHOLEWORD = 0x00000002;
constexpr WPARAM FR_MATCHCASE = 0x00000004;

struct FORMATRANGE {
  HDC hdc = nullptr;        // drawn on
  HDC hdcTarget = nullptr;  // measured with; the drawing context when null
  RECT rc{};                // twips: the area the text goes in
  RECT rcPage{};            // twips: the whole page
  CHARRANGE chrg;
};

using EDITSTREAMCALLBACK = DWORD (*)(DWORD_PTR cookie, BYTE* buffer, LONG cb, LONG* pcb);
struct EDITSTREAM {
  DWORD_PTR dwCookie = 0;
  DWORD dwError = 0;
  EDITSTREAMCALLBACK pfnCallback = nullptr;
};

constexpr WPARAM SF_TEXT = 0x0001;
constexpr WPARAM SF_RTF = 0x0002;
constexpr WPARAM SF_RTFNOOBJS = 0x0003;
constexpr WPARAM SF_TEXTIZED = 0x0004;
constexpr WPARAM SF_UNICODE = 0x0010;
constexpr WPARAM SF_USECODEPAGE = 0x0020;
constexpr WPARAM SFF_PLAINRTF = 0x4000;
constexpr WPARAM SFF_SELECTION = 0x8000;

struct GETTEXTLENGTHEX {
  DWORD flags = 0;
  UINT codepage = 1200;
};
constexpr DWORD GTL_DEFAULT = 0;
constexpr DWORD GTL_USECRLF = 1;
constexpr DWORD GTL_PRECISE = 2;
constexpr DWORD GTL_CLOSE = 4;
constexpr DWORD GTL_NUMCHARS = 8;
constexpr DWORD GTL_NUMBYTES = 16;

// ---- messages -------------------------------------------------------------------------------
// The edit messages the window answers as well (EM_GETSEL ... EM_CHARFROMPOS)
// are declared with the standard controls (StdCtrls.h).

constexpr UINT EM_SETRECT = 0x00B3;
constexpr UINT EM_LINESCROLL = 0x00B6;  // lParam lines down

constexpr UINT EM_CANPASTE = WM_USER + 50;
constexpr UINT EM_DISPLAYBAND = WM_USER + 51;
constexpr UINT EM_EXGETSEL = WM_USER + 52;
constexpr UINT EM_EXLIMITTEXT = WM_USER + 53;
constexpr UINT EM_EXLINEFROMCHAR = WM_USER + 54;
constexpr UINT EM_EXSETSEL = WM_USER + 55;
constexpr UINT EM_FINDTEXT = WM_USER + 56;
constexpr UINT EM_FORMATRANGE = WM_USER + 57;
constexpr UINT EM_GETCHARFORMAT = WM_USER + 58;
constexpr UINT EM_GETEVENTMASK = WM_USER + 59;
constexpr UINT EM_GETOLEINTERFACE = WM_USER + 60;
constexpr UINT EM_GETPARAFORMAT = WM_USER + 61;
constexpr UINT EM_GETSELTEXT = WM_USER + 62;
constexpr UINT EM_HIDESELECTION = WM_USER + 63;
constexpr UINT EM_PASTESPECIAL = WM_USER + 64;
constexpr UINT EM_REQUESTRESIZE = WM_USER + 65;
constexpr UINT EM_SELECTIONTYPE = WM_USER + 66;
constexpr UINT EM_SETBKGNDCOLOR = WM_USER + 67;
constexpr UINT EM_SETCHARFORMAT = WM_USER + 68;
constexpr UINT EM_SETEVENTMASK = WM_USER + 69;
constexpr UINT EM_SETOLECALLBACK = WM_USER + 70;
constexpr UINT EM_SETPARAFORMAT = WM_USER + 71;
constexpr UINT EM_SETTARGETDEVICE = WM_USER + 72;
constexpr UINT EM_STREAMIN = WM_USER + 73;
constexpr UINT EM_STREAMOUT = WM_USER + 74;
constexpr UINT EM_GETTEXTRANGE = WM_USER + 75;
constexpr UINT EM_FINDWORDBREAK = WM_USER + 76;
constexpr UINT EM_FINDTEXTEX = WM_USER + 79;
constexpr UINT EM_SETUNDOLIMIT = WM_USER + 82;
constexpr UINT EM_REDO = WM_USER + 84;
constexpr UINT EM_CANREDO = WM_USER + 85;
constexpr UINT EM_AUTOURLDETECT = WM_USER + 91;
constexpr UINT EM_GETAUTOURLDETECT = WM_USER + 92;
constexpr UINT EM_GETTEXTEX = WM_USER + 94;
constexpr UINT EM_GETTEXTLENGTHEX = WM_USER + 95;
constexpr UINT EM_FINDTEXTW = WM_USER + 123;
constexpr UINT EM_FINDTEXTEXW = WM_USER + 124;
constexpr UINT EM_SETTYPOGRAPHYOPTIONS = WM_USER + 202;
constexpr UINT EM_GETTYPOGRAPHYOPTIONS = WM_USER + 203;
constexpr UINT EM_GETSCROLLPOS = WM_USER + 221;  // lParam POINT*: pixels scrolled right and down
constexpr UINT EM_SETSCROLLPOS = WM_USER + 222;  // lParam const POINT*
// This window's own: wParam FR_MATCHCASE and FR_WHOLEWORD, lParam REPLACEALLW*.
// Replaces every match in one pass as one undo step; answers the number of matches replaced.
constexpr UINT EM_REPLACEALLW = WM_USER + 0x0400;
// This window's own: answers how many sections and page breaks the rich text
// loaded last began that edits took away since; saving writes it without them.
constexpr UINT EM_GETLOSTBREAKS = WM_USER + 0x0401;
// This window's own: the paper, margins and orientation of the document's
// first pages (TRichPageSetup of RichText.h, lParam pointing to it).
// EM_GETPAGESETUP fills it; EM_SETPAGESETUP makes the values it gives the
// document's, which saving writes, and answers 1, or 0 when the window is
// read-only.
constexpr UINT EM_GETPAGESETUP = WM_USER + 0x0402;
constexpr UINT EM_SETPAGESETUP = WM_USER + 0x0403;

// EM_SELECTIONTYPE
constexpr LRESULT SEL_EMPTY = 0x0000;
constexpr LRESULT SEL_TEXT = 0x0001;
constexpr LRESULT SEL_OBJECT = 0x0002;
constexpr LRESULT SEL_MULTICHAR = 0x0004;
constexpr LRESULT SEL_MULTIOBJECT = 0x0008;

// ---- notifications --------------------------------------------------------------------------
// Sent to the parent as WM_NOTIFY (EN_CHANGE as WM_COMMAND), each when its
// ENM_ bit is in the event mask.

constexpr UINT EN_MSGFILTER = 0x0700;
constexpr UINT EN_REQUESTRESIZE = 0x0701;
constexpr UINT EN_SELCHANGE = 0x0702;
constexpr UINT EN_PROTECTED = 0x0704;
constexpr UINT EN_LINK = 0x070B;

constexpr DWORD ENM_NONE = 0x00000000;
constexpr DWORD ENM_CHANGE = 0x00000001;
constexpr DWORD ENM_UPDATE = 0x00000002;
constexpr DWORD ENM_SCROLL = 0x00000004;
constexpr DWORD ENM_KEYEVENTS = 0x00010000;
constexpr DWORD ENM_MOUSEEVENTS = 0x00020000;
constexpr DWORD ENM_REQUESTRESIZE = 0x00040000;
constexpr DWORD ENM_SELCHANGE = 0x00080000;
constexpr DWORD ENM_PROTECTED = 0x00200000;
constexpr DWORD ENM_LINK = 0x04000000;

struct SELCHANGE {
  NMHDR nmhdr;
  CHARRANGE chrg;
  WORD seltyp = 0;
};

struct ENLINK {
  NMHDR nmhdr;
  UINT msg = 0;  // the mouse or cursor message over the link
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  CHARRANGE chrg;  // the link's characters
};

struct ENPROTECTED {
  NMHDR nmhdr;
  UINT msg = 0;  // the message that would change protected text
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  CHARRANGE chrg;
};

struct REQRESIZE {
  NMHDR nmhdr;
  RECT rc{};  // the size the whole content needs
};

// ---- styles ---------------------------------------------------------------------------------

constexpr DWORD ES_MULTILINE = 0x0004;
constexpr DWORD ES_AUTOVSCROLL = 0x0040;
constexpr DWORD ES_AUTOHSCROLL = 0x0080;
constexpr DWORD ES_NOHIDESEL = 0x0100;
constexpr DWORD ES_READONLY = 0x0800;
constexpr DWORD ES_WANTRETURN = 0x1000;
constexpr DWORD ES_SAVESEL = 0x00008000;
constexpr DWORD ES_SUNKEN = 0x00004000;
constexpr DWORD ES_DISABLENOSCROLL = 0x00002000;
constexpr DWORD ES_SELECTIONBAR = 0x01000000;
constexpr DWORD ES_NOOLEDRAGDROP = 0x00000008;
