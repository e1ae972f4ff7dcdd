// Common control window classes:
// - the month calendar "SysMonthCal32": a window that shows one or more
//   months, lets the user pick a day or a range of days, and tells its parent
//   through WM_NOTIFY;
// - the tree view "SysTreeView32": a window of items in a hierarchy with
//   expand buttons, images, selection, label editing and custom drawing;
// - image lists, as the tree view takes and makes them.
// Messages, styles, hit-test codes and notification records carry the
// platform's numbers.
//
// InitCommonControlsEx registers the classes named in dwICC.
#pragma once
#include <cstring>

#include "platform/rtl/WinDef.h"
#include "platform/win/WinUser.h"

// ---- common records --------------------------------------------------------------------

struct SYSTEMTIME {
  WORD wYear = 0;
  WORD wMonth = 0;
  WORD wDayOfWeek = 0;  // 0 = Sunday
  WORD wDay = 0;
  WORD wHour = 0;
  WORD wMinute = 0;
  WORD wSecond = 0;
  WORD wMilliseconds = 0;
};

// The day of a date (serial day number, time of day dropped) as the month
// calendar takes it.
SYSTEMTIME MonthCalDayOf(double date);

struct NMHDR {
  HWND hwndFrom = nullptr;
  UINT_PTR idFrom = 0;
  UINT code = 0;
};

struct INITCOMMONCONTROLSEX {
  DWORD dwSize = sizeof(INITCOMMONCONTROLSEX);
  DWORD dwICC = 0;
};
constexpr DWORD ICC_TREEVIEW_CLASSES = 0x00000002;
constexpr DWORD ICC_DATE_CLASSES = 0x00000100;
// Registers the window classes named in dwICC (the tree view and the date classes here).
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init);

inline constexpr char16_t MONTHCAL_CLASS[] = u"SysMonthCal32";

// ---- styles --------------------------------------------------------------------------------

constexpr DWORD MCS_DAYSTATE = 0x0001;
constexpr DWORD MCS_MULTISELECT = 0x0002;
constexpr DWORD MCS_WEEKNUMBERS = 0x0004;
constexpr DWORD MCS_NOTODAYCIRCLE = 0x0008;
constexpr DWORD MCS_NOTODAY = 0x0010;
constexpr DWORD MCS_NOTRAILINGDATES = 0x0040;
constexpr DWORD MCS_SHORTDAYSOFWEEK = 0x0080;
constexpr DWORD MCS_NOSELCHANGEONNAV = 0x0100;

// ---- messages ------------------------------------------------------------------------------

constexpr UINT MCM_FIRST = 0x1000;
constexpr UINT MCM_GETCURSEL = MCM_FIRST + 1;        // lParam SYSTEMTIME*
constexpr UINT MCM_SETCURSEL = MCM_FIRST + 2;        // lParam const SYSTEMTIME*; FALSE outside the range
constexpr UINT MCM_GETMAXSELCOUNT = MCM_FIRST + 3;
constexpr UINT MCM_SETMAXSELCOUNT = MCM_FIRST + 4;   // wParam count
constexpr UINT MCM_GETSELRANGE = MCM_FIRST + 5;      // lParam SYSTEMTIME[2]
constexpr UINT MCM_SETSELRANGE = MCM_FIRST + 6;      // lParam const SYSTEMTIME[2]
constexpr UINT MCM_GETMONTHRANGE = MCM_FIRST + 7;    // wParam GMR_*, lParam SYSTEMTIME[2]; answers the count
constexpr UINT MCM_SETDAYSTATE = MCM_FIRST + 8;      // wParam count, lParam const DWORD*
constexpr UINT MCM_GETMINREQRECT = MCM_FIRST + 9;    // lParam RECT*
constexpr UINT MCM_SETCOLOR = MCM_FIRST + 10;        // wParam MCSC_*, lParam COLORREF; answers the old one
constexpr UINT MCM_GETCOLOR = MCM_FIRST + 11;
constexpr UINT MCM_SETTODAY = MCM_FIRST + 12;        // lParam const SYSTEMTIME* or nullptr for the clock's day
constexpr UINT MCM_GETTODAY = MCM_FIRST + 13;
constexpr UINT MCM_HITTEST = MCM_FIRST + 14;         // lParam MCHITTESTINFO*
constexpr UINT MCM_SETFIRSTDAYOFWEEK = MCM_FIRST + 15;  // lParam 0 Monday .. 6 Sunday
constexpr UINT MCM_GETFIRSTDAYOFWEEK = MCM_FIRST + 16;
constexpr UINT MCM_GETRANGE = MCM_FIRST + 17;        // lParam SYSTEMTIME[2]; answers GDTR_* flags
constexpr UINT MCM_SETRANGE = MCM_FIRST + 18;        // wParam GDTR_* flags, lParam const SYSTEMTIME[2] (min, max)
constexpr UINT MCM_GETMONTHDELTA = MCM_FIRST + 19;
constexpr UINT MCM_SETMONTHDELTA = MCM_FIRST + 20;
constexpr UINT MCM_GETCURRENTVIEW = MCM_FIRST + 22;  // always MCMV_MONTH here
constexpr UINT MCM_GETCALENDARCOUNT = MCM_FIRST + 23;

constexpr WPARAM MCSC_BACKGROUND = 0;
constexpr WPARAM MCSC_TEXT = 1;
constexpr WPARAM MCSC_TITLEBK = 2;
constexpr WPARAM MCSC_TITLETEXT = 3;
constexpr WPARAM MCSC_MONTHBK = 4;
constexpr WPARAM MCSC_TRAILINGTEXT = 5;

constexpr DWORD GDTR_MIN = 0x0001;
constexpr DWORD GDTR_MAX = 0x0002;
constexpr DWORD GMR_VISIBLE = 0;   // whole months only
constexpr DWORD GMR_DAYSTATE = 1;  // with the partly shown months before and after
constexpr DWORD MCMV_MONTH = 0;

// ---- hit testing ---------------------------------------------------------------------------

struct MCHITTESTINFO {
  UINT cbSize = sizeof(MCHITTESTINFO);
  POINT pt{};
  UINT uHit = 0;
  SYSTEMTIME st{};
};
static_assert(sizeof(MCHITTESTINFO) == 32);

constexpr UINT MCHT_NOWHERE = 0x00000000;
constexpr UINT MCHT_TITLE = 0x00010000;
constexpr UINT MCHT_CALENDAR = 0x00020000;
constexpr UINT MCHT_TODAYLINK = 0x00030000;
constexpr UINT MCHT_NEXT = 0x01000000;
constexpr UINT MCHT_PREV = 0x02000000;
constexpr UINT MCHT_TITLEBK = MCHT_TITLE;
constexpr UINT MCHT_TITLEMONTH = MCHT_TITLE | 0x0001;
constexpr UINT MCHT_TITLEYEAR = MCHT_TITLE | 0x0002;
constexpr UINT MCHT_TITLEBTNNEXT = MCHT_TITLE | MCHT_NEXT | 0x0003;
constexpr UINT MCHT_TITLEBTNPREV = MCHT_TITLE | MCHT_PREV | 0x0003;
constexpr UINT MCHT_CALENDARBK = MCHT_CALENDAR;
constexpr UINT MCHT_CALENDARDATE = MCHT_CALENDAR | 0x0001;
constexpr UINT MCHT_CALENDARDATENEXT = MCHT_CALENDARDATE | MCHT_NEXT;
constexpr UINT MCHT_CALENDARDATEPREV = MCHT_CALENDARDATE | MCHT_PREV;
constexpr UINT MCHT_CALENDARDAY = MCHT_CALENDAR | 0x0002;  // the day-of-week header
constexpr UINT MCHT_CALENDARWEEKNUM = MCHT_CALENDAR | 0x0003;

// ---- notifications -------------------------------------------------------------------------

constexpr UINT MCN_SELCHANGE = static_cast<UINT>(-749);
constexpr UINT MCN_GETDAYSTATE = static_cast<UINT>(-747);
constexpr UINT MCN_SELECT = static_cast<UINT>(-746);

struct NMSELCHANGE {
  NMHDR nmhdr;
  SYSTEMTIME stSelStart;
  SYSTEMTIME stSelEnd;
};
using NMSELECT = NMSELCHANGE;

// The window asks for the bold days of cDayState months from stStart on (the
// months it shows, partly shown ones included; never more than
// kMonthCalMaxDayStates). The parent points prgDayState at one mask per month
// (bit d-1 = day d is bold); a request left unanswered shows no bold days.
struct NMDAYSTATE {
  NMHDR nmhdr;
  SYSTEMTIME stStart;
  int cDayState = 0;
  DWORD* prgDayState = nullptr;
};
constexpr int kMonthCalMaxDayStates = 14;
// Whole months shown at most, so that with the partly shown month before and
// after a day-state request stays within kMonthCalMaxDayStates.
constexpr int kMonthCalMaxMonths = kMonthCalMaxDayStates - 2;

// The first day of the week of the user's locale, 0 Monday .. 6 Sunday (the
// digit LOCALE_IFIRSTDAYOFWEEK holds).
int LocaleFirstDayOfWeek();

// ---- custom draw ---------------------------------------------------------------------------

// Stages of NM_CUSTOMDRAW.
constexpr DWORD CDDS_PREPAINT = 0x00000001;
constexpr DWORD CDDS_POSTPAINT = 0x00000002;
constexpr DWORD CDDS_ITEM = 0x00010000;
constexpr DWORD CDDS_ITEMPREPAINT = CDDS_ITEM | CDDS_PREPAINT;
constexpr DWORD CDDS_ITEMPOSTPAINT = CDDS_ITEM | CDDS_POSTPAINT;

// Answers to NM_CUSTOMDRAW.
constexpr LRESULT CDRF_DODEFAULT = 0x00000000;
constexpr LRESULT CDRF_NEWFONT = 0x00000002;      // the item uses the font selected into hdc and the colours given back
constexpr LRESULT CDRF_SKIPDEFAULT = 0x00000004;  // the window draws nothing of the item (or of anything at all)
constexpr LRESULT CDRF_NOTIFYPOSTPAINT = 0x00000010;
constexpr LRESULT CDRF_NOTIFYITEMDRAW = 0x00000020;

// Item states of a custom-draw notification.
constexpr UINT CDIS_SELECTED = 0x0001;
constexpr UINT CDIS_GRAYED = 0x0002;
constexpr UINT CDIS_DISABLED = 0x0004;
constexpr UINT CDIS_CHECKED = 0x0008;
constexpr UINT CDIS_FOCUS = 0x0010;
constexpr UINT CDIS_DEFAULT = 0x0020;
constexpr UINT CDIS_HOT = 0x0040;
constexpr UINT CDIS_MARKED = 0x0080;
constexpr UINT CDIS_INDETERMINATE = 0x0100;

struct NMCUSTOMDRAW {
  NMHDR hdr;
  DWORD dwDrawStage = 0;
  HDC hdc = nullptr;
  RECT rc{};
  DWORD_PTR dwItemSpec = 0;  // the item (an HTREEITEM for a tree view)
  UINT uItemState = 0;       // CDIS_*
  LPARAM lItemlParam = 0;
};

// ---- common notification codes -------------------------------------------------------------

constexpr UINT NM_CLICK = static_cast<UINT>(-2);
constexpr UINT NM_DBLCLK = static_cast<UINT>(-3);
constexpr UINT NM_RETURN = static_cast<UINT>(-4);
constexpr UINT NM_RCLICK = static_cast<UINT>(-5);
constexpr UINT NM_RDBLCLK = static_cast<UINT>(-6);
constexpr UINT NM_SETFOCUS = static_cast<UINT>(-7);
constexpr UINT NM_KILLFOCUS = static_cast<UINT>(-8);
constexpr UINT NM_CUSTOMDRAW = static_cast<UINT>(-12);

// A tool-tip window asking its owner for a tool's text.
constexpr UINT TTN_NEEDTEXTA = static_cast<UINT>(-520);
constexpr UINT TTN_NEEDTEXTW = static_cast<UINT>(-530);
constexpr UINT TTF_IDISHWND = 0x0001;  // idFrom is the tool's window
struct NMTTDISPINFOW {
  NMHDR hdr;
  LPWSTR lpszText = nullptr;
  Char szText[80]{};
  HINSTANCE hinst = nullptr;
  UINT uFlags = 0;
  LPARAM lParam = 0;
};

// ---- image lists ---------------------------------------------------------------------------

// A row of images of one size, each with an optional mask. The tree view
// reads the size of the lists it is given and makes one for a drag image.
struct IMAGELIST;
using HIMAGELIST = IMAGELIST*;
constexpr UINT ILC_MASK = 0x0001;
constexpr UINT ILC_COLOR32 = 0x0020;
HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);
BOOL ImageList_Destroy(HIMAGELIST list);
BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy);
int ImageList_GetImageCount(HIMAGELIST list);
// Blank images are added or the last ones dropped.
BOOL ImageList_SetImageCount(HIMAGELIST list, UINT count);
// Adds the images `image` holds side by side; the mask's white pixels are
// transparent (nullptr: opaque). Answers the first new index, -1 on failure.
int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask);
// Draws image `index` at (x, y); ILD_NORMAL style (the mask applied when there is one).
BOOL ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y, UINT style);

// ---- tree view -----------------------------------------------------------------------------

inline constexpr char16_t WC_TREEVIEW[] = u"SysTreeView32";

struct TREEITEM;
using HTREEITEM = TREEITEM*;
// Insertion places and the root, as hParent and hInsertAfter of TVINSERTSTRUCT.
inline HTREEITEM const TVI_ROOT = reinterpret_cast<HTREEITEM>(static_cast<std::intptr_t>(-0x10000));
inline HTREEITEM const TVI_FIRST = reinterpret_cast<HTREEITEM>(static_cast<std::intptr_t>(-0x0FFFF));
inline HTREEITEM const TVI_LAST = reinterpret_cast<HTREEITEM>(static_cast<std::intptr_t>(-0x0FFFE));
inline HTREEITEM const TVI_SORT = reinterpret_cast<HTREEITEM>(static_cast<std::intptr_t>(-0x0FFFD));

// Styles.
constexpr DWORD TVS_HASBUTTONS = 0x0001;
constexpr DWORD TVS_HASLINES = 0x0002;
constexpr DWORD TVS_LINESATROOT = 0x0004;
constexpr DWORD TVS_EDITLABELS = 0x0008;
constexpr DWORD TVS_DISABLEDRAGDROP = 0x0010;
constexpr DWORD TVS_SHOWSELALWAYS = 0x0020;
constexpr DWORD TVS_RTLREADING = 0x0040;
constexpr DWORD TVS_NOTOOLTIPS = 0x0080;
constexpr DWORD TVS_CHECKBOXES = 0x0100;
constexpr DWORD TVS_TRACKSELECT = 0x0200;
constexpr DWORD TVS_SINGLEEXPAND = 0x0400;
constexpr DWORD TVS_INFOTIP = 0x0800;
constexpr DWORD TVS_FULLROWSELECT = 0x1000;

// Item fields (TVITEM mask).
constexpr UINT TVIF_TEXT = 0x0001;
constexpr UINT TVIF_IMAGE = 0x0002;
constexpr UINT TVIF_PARAM = 0x0004;
constexpr UINT TVIF_STATE = 0x0008;
constexpr UINT TVIF_HANDLE = 0x0010;
constexpr UINT TVIF_SELECTEDIMAGE = 0x0020;
constexpr UINT TVIF_CHILDREN = 0x0040;
constexpr UINT TVIF_DI_SETITEM = 0x1000;  // in TVN_GETDISPINFO: the window keeps the answer

// Item states.
constexpr UINT TVIS_FOCUSED = 0x0001;
constexpr UINT TVIS_SELECTED = 0x0002;
constexpr UINT TVIS_CUT = 0x0004;
constexpr UINT TVIS_DROPHILITED = 0x0008;
constexpr UINT TVIS_BOLD = 0x0010;
constexpr UINT TVIS_EXPANDED = 0x0020;
constexpr UINT TVIS_EXPANDEDONCE = 0x0040;
constexpr UINT TVIS_OVERLAYMASK = 0x0F00;
constexpr UINT TVIS_STATEIMAGEMASK = 0xF000;
constexpr UINT TVIS_USERMASK = 0xF000;
constexpr UINT INDEXTOSTATEIMAGEMASK(int i) { return static_cast<UINT>(i) << 12; }
constexpr UINT INDEXTOOVERLAYMASK(int i) { return static_cast<UINT>(i) << 8; }

// Values the window asks its parent for through TVN_GETDISPINFO.
inline LPWSTR const LPSTR_TEXTCALLBACKW = reinterpret_cast<LPWSTR>(static_cast<std::intptr_t>(-1));
inline LPWSTR const LPSTR_TEXTCALLBACK = LPSTR_TEXTCALLBACKW;
constexpr int I_IMAGECALLBACK = -1;
constexpr int I_IMAGENONE = -2;
constexpr int I_CHILDRENCALLBACK = -1;

struct TVITEMW {
  UINT mask = 0;
  HTREEITEM hItem = nullptr;
  UINT state = 0;
  UINT stateMask = 0;
  LPWSTR pszText = nullptr;
  int cchTextMax = 0;
  int iImage = 0;
  int iSelectedImage = 0;
  int cChildren = 0;
  LPARAM lParam = 0;
};
using TVITEM = TVITEMW;

struct TVINSERTSTRUCTW {
  HTREEITEM hParent = nullptr;       // nullptr or TVI_ROOT: a top item
  HTREEITEM hInsertAfter = nullptr;  // TVI_FIRST, TVI_LAST, TVI_SORT or a sibling
  TVITEMW item;
};
using TVINSERTSTRUCT = TVINSERTSTRUCTW;

// Messages.
constexpr UINT TV_FIRST = 0x1100;
constexpr UINT TVM_DELETEITEM = TV_FIRST + 1;      // lParam item or TVI_ROOT (all)
constexpr UINT TVM_EXPAND = TV_FIRST + 2;          // wParam TVE_*, lParam item
constexpr UINT TVM_GETITEMRECT = TV_FIRST + 4;     // wParam TRUE: the text only; lParam RECT* holding the item
constexpr UINT TVM_GETCOUNT = TV_FIRST + 5;
constexpr UINT TVM_GETINDENT = TV_FIRST + 6;
constexpr UINT TVM_SETINDENT = TV_FIRST + 7;
constexpr UINT TVM_GETIMAGELIST = TV_FIRST + 8;    // wParam TVSIL_*
constexpr UINT TVM_SETIMAGELIST = TV_FIRST + 9;    // wParam TVSIL_*, lParam HIMAGELIST; answers the old one
constexpr UINT TVM_GETNEXTITEM = TV_FIRST + 10;    // wParam TVGN_*, lParam item
constexpr UINT TVM_SELECTITEM = TV_FIRST + 11;     // wParam TVGN_CARET, TVGN_DROPHILITE or TVGN_FIRSTVISIBLE
constexpr UINT TVM_GETEDITCONTROL = TV_FIRST + 15;
constexpr UINT TVM_GETVISIBLECOUNT = TV_FIRST + 16;
constexpr UINT TVM_HITTEST = TV_FIRST + 17;        // lParam TVHITTESTINFO*
constexpr UINT TVM_CREATEDRAGIMAGE = TV_FIRST + 18;  // lParam item; the caller destroys the list
constexpr UINT TVM_SORTCHILDREN = TV_FIRST + 19;   // wParam recurse, lParam parent item (nullptr: top items)
constexpr UINT TVM_ENSUREVISIBLE = TV_FIRST + 20;
constexpr UINT TVM_SORTCHILDRENCB = TV_FIRST + 21;  // lParam TVSORTCB*
constexpr UINT TVM_ENDEDITLABELNOW = TV_FIRST + 22;  // wParam TRUE: cancel
constexpr UINT TVM_SETTOOLTIPS = TV_FIRST + 24;
constexpr UINT TVM_GETTOOLTIPS = TV_FIRST + 25;
constexpr UINT TVM_SETITEMHEIGHT = TV_FIRST + 27;  // wParam height, -1: the font's
constexpr UINT TVM_GETITEMHEIGHT = TV_FIRST + 28;
constexpr UINT TVM_SETBKCOLOR = TV_FIRST + 29;     // lParam COLORREF, CLR_NONE: the system's
constexpr UINT TVM_SETTEXTCOLOR = TV_FIRST + 30;
constexpr UINT TVM_GETBKCOLOR = TV_FIRST + 31;
constexpr UINT TVM_GETTEXTCOLOR = TV_FIRST + 32;
constexpr UINT TVM_GETITEMSTATE = TV_FIRST + 39;   // wParam item, lParam mask
constexpr UINT TVM_SETLINECOLOR = TV_FIRST + 40;
constexpr UINT TVM_GETLINECOLOR = TV_FIRST + 41;
constexpr UINT TVM_INSERTITEMW = TV_FIRST + 50;    // lParam TVINSERTSTRUCTW*; answers the item
constexpr UINT TVM_GETITEMW = TV_FIRST + 62;       // lParam TVITEMW*
constexpr UINT TVM_SETITEMW = TV_FIRST + 63;
constexpr UINT TVM_EDITLABELW = TV_FIRST + 65;     // lParam item; answers the edit window
constexpr UINT TVM_INSERTITEM = TVM_INSERTITEMW;
constexpr UINT TVM_GETITEM = TVM_GETITEMW;
constexpr UINT TVM_SETITEM = TVM_SETITEMW;
constexpr UINT TVM_EDITLABEL = TVM_EDITLABELW;

// TVM_GETITEMRECT: the rectangle goes holding the item and comes back with
// its row (or, with textOnly, its label); FALSE for an item in a closed branch.
inline BOOL TreeView_GetItemRect(HWND tree, HTREEITEM item, RECT* rect, BOOL textOnly) {
  std::memcpy(static_cast<void*>(rect), &item, sizeof item);
  return static_cast<BOOL>(
      SendMessage(tree, TVM_GETITEMRECT, static_cast<WPARAM>(textOnly), reinterpret_cast<LPARAM>(rect)));
}

constexpr WPARAM TVSIL_NORMAL = 0;
constexpr WPARAM TVSIL_STATE = 2;

constexpr WPARAM TVE_COLLAPSE = 0x0001;
constexpr WPARAM TVE_EXPAND = 0x0002;
constexpr WPARAM TVE_TOGGLE = 0x0003;
constexpr WPARAM TVE_COLLAPSERESET = 0x8000;  // with TVE_COLLAPSE: the children are deleted

constexpr WPARAM TVGN_ROOT = 0x0000;
constexpr WPARAM TVGN_NEXT = 0x0001;
constexpr WPARAM TVGN_PREVIOUS = 0x0002;
constexpr WPARAM TVGN_PARENT = 0x0003;
constexpr WPARAM TVGN_CHILD = 0x0004;
constexpr WPARAM TVGN_FIRSTVISIBLE = 0x0005;
constexpr WPARAM TVGN_NEXTVISIBLE = 0x0006;
constexpr WPARAM TVGN_PREVIOUSVISIBLE = 0x0007;
constexpr WPARAM TVGN_DROPHILITE = 0x0008;
constexpr WPARAM TVGN_CARET = 0x0009;
constexpr WPARAM TVGN_LASTVISIBLE = 0x000A;

// How a selection or expansion came about (NMTREEVIEW action).
constexpr UINT TVC_UNKNOWN = 0x0000;
constexpr UINT TVC_BYMOUSE = 0x0001;
constexpr UINT TVC_BYKEYBOARD = 0x0002;

struct TVHITTESTINFO {
  POINT pt{};
  UINT flags = 0;
  HTREEITEM hItem = nullptr;
};
constexpr UINT TVHT_NOWHERE = 0x0001;
constexpr UINT TVHT_ONITEMICON = 0x0002;
constexpr UINT TVHT_ONITEMLABEL = 0x0004;
constexpr UINT TVHT_ONITEMINDENT = 0x0008;
constexpr UINT TVHT_ONITEMBUTTON = 0x0010;
constexpr UINT TVHT_ONITEMRIGHT = 0x0020;
constexpr UINT TVHT_ONITEMSTATEICON = 0x0040;
constexpr UINT TVHT_ONITEM = TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMSTATEICON;
constexpr UINT TVHT_ABOVE = 0x0100;
constexpr UINT TVHT_BELOW = 0x0200;
constexpr UINT TVHT_TORIGHT = 0x0400;
constexpr UINT TVHT_TOLEFT = 0x0800;

// Answers below 0 put lParam1's item first.
using PFNTVCOMPARE = int (*)(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort);
struct TVSORTCB {
  HTREEITEM hParent = nullptr;  // nullptr or TVI_ROOT: the top items
  PFNTVCOMPARE lpfnCompare = nullptr;
  LPARAM lParam = 0;
};

// Notifications (wide forms; the window sends these, the 8-bit numbers are
// listed for parents that answer both).
constexpr UINT TVN_SELCHANGINGA = static_cast<UINT>(-401);
constexpr UINT TVN_SELCHANGEDA = static_cast<UINT>(-402);
constexpr UINT TVN_GETDISPINFOA = static_cast<UINT>(-403);
constexpr UINT TVN_SETDISPINFOA = static_cast<UINT>(-404);
constexpr UINT TVN_ITEMEXPANDINGA = static_cast<UINT>(-405);
constexpr UINT TVN_ITEMEXPANDEDA = static_cast<UINT>(-406);
constexpr UINT TVN_BEGINDRAGA = static_cast<UINT>(-407);
constexpr UINT TVN_BEGINRDRAGA = static_cast<UINT>(-408);
constexpr UINT TVN_DELETEITEMA = static_cast<UINT>(-409);
constexpr UINT TVN_BEGINLABELEDITA = static_cast<UINT>(-410);
constexpr UINT TVN_ENDLABELEDITA = static_cast<UINT>(-411);
constexpr UINT TVN_KEYDOWN = static_cast<UINT>(-412);
constexpr UINT TVN_GETINFOTIPA = static_cast<UINT>(-413);
constexpr UINT TVN_GETINFOTIPW = static_cast<UINT>(-414);
constexpr UINT TVN_SELCHANGINGW = static_cast<UINT>(-450);
constexpr UINT TVN_SELCHANGEDW = static_cast<UINT>(-451);
constexpr UINT TVN_GETDISPINFOW = static_cast<UINT>(-452);
constexpr UINT TVN_SETDISPINFOW = static_cast<UINT>(-453);
constexpr UINT TVN_ITEMEXPANDINGW = static_cast<UINT>(-454);
constexpr UINT TVN_ITEMEXPANDEDW = static_cast<UINT>(-455);
constexpr UINT TVN_BEGINDRAGW = static_cast<UINT>(-456);
constexpr UINT TVN_BEGINRDRAGW = static_cast<UINT>(-457);
constexpr UINT TVN_DELETEITEMW = static_cast<UINT>(-458);
constexpr UINT TVN_BEGINLABELEDITW = static_cast<UINT>(-459);
constexpr UINT TVN_ENDLABELEDITW = static_cast<UINT>(-460);
constexpr UINT TVN_SELCHANGING = TVN_SELCHANGINGW;
constexpr UINT TVN_SELCHANGED = TVN_SELCHANGEDW;
constexpr UINT TVN_GETDISPINFO = TVN_GETDISPINFOW;
constexpr UINT TVN_SETDISPINFO = TVN_SETDISPINFOW;
constexpr UINT TVN_ITEMEXPANDING = TVN_ITEMEXPANDINGW;
constexpr UINT TVN_ITEMEXPANDED = TVN_ITEMEXPANDEDW;
constexpr UINT TVN_BEGINDRAG = TVN_BEGINDRAGW;
constexpr UINT TVN_BEGINRDRAG = TVN_BEGINRDRAGW;
constexpr UINT TVN_DELETEITEM = TVN_DELETEITEMW;
constexpr UINT TVN_BEGINLABELEDIT = TVN_BEGINLABELEDITW;
constexpr UINT TVN_ENDLABELEDIT = TVN_ENDLABELEDITW;
constexpr UINT TVN_GETINFOTIP = TVN_GETINFOTIPW;

// TVN_SELCHANGING/ED (a non-zero answer to SELCHANGING keeps the old
// selection), ITEMEXPANDING/ED (a non-zero answer to EXPANDING refuses; action
// TVE_EXPAND or TVE_COLLAPSE), DELETEITEM (itemOld), BEGINDRAG (itemNew, ptDrag).
struct NMTREEVIEWW {
  NMHDR hdr;
  UINT action = 0;
  TVITEMW itemOld;
  TVITEMW itemNew;
  POINT ptDrag{};
};
using NMTREEVIEW = NMTREEVIEWW;

// TVN_GETDISPINFO (fill the fields in item.mask), TVN_SETDISPINFO,
// TVN_BEGINLABELEDIT (a non-zero answer refuses) and TVN_ENDLABELEDIT
// (item.pszText the new text, nullptr when cancelled; a non-zero answer keeps it).
struct NMTVDISPINFOW {
  NMHDR hdr;
  TVITEMW item;
};
using NMTVDISPINFO = NMTVDISPINFOW;

struct NMTVKEYDOWN {
  NMHDR hdr;
  WORD wVKey = 0;
  UINT flags = 0;
};

// TVN_GETINFOTIP: the parent writes up to cchTextMax characters into pszText
// (which starts empty); an empty answer shows no tip.
struct NMTVGETINFOTIPW {
  NMHDR hdr;
  LPWSTR pszText = nullptr;
  int cchTextMax = 0;
  HTREEITEM hItem = nullptr;
  LPARAM lParam = 0;
};
using NMTVGETINFOTIP = NMTVGETINFOTIPW;

// NM_CUSTOMDRAW from a tree view. An item's pre-paint may change clrText and
// clrTextBk (and the font in hdc, answering CDRF_NEWFONT).
struct NMTVCUSTOMDRAW {
  NMCUSTOMDRAW nmcd;
  COLORREF clrText = 0;
  COLORREF clrTextBk = 0;
  int iLevel = 0;
};
