/*
 * Paints one menu item, from the background up to the shortcut text. AdvancedDrawItem first gives
 * way to drawing handlers, then asks kfMenuWindowsVersion which look applies and opens the MENU
 * theme for the length of the call. With version 6.0 or later and a theme it draws themed parts,
 * otherwise the classic look. Both paths lay the item out left to right and reflect rectangles
 * when they are used. The pinned version is shared by the items, and a change to it shows when an
 * item is next drawn.
 */
#include "keyflow/edits/kfmenuitem.h"

#include <algorithm>
#include <utility>

#include "platform/gdi/Gdi.h"
#include "platform/os/SysInfo.h"
#include "platform/vcl/ImgList.h"
#include "platform/win/UxTheme.h"

ORV_COMPONENT_IMPL(TkfMenuItem, TMenuItem)

namespace {

// Packed as (major << 8) | minor, versions order as plain integers: 5.1 is 0x0501 and sorts below
// 0x0600.
constexpr WORD kWin40 = 0x0400;
constexpr WORD kWin51 = 0x0501;
constexpr WORD kWin60 = 0x0600;
constexpr int kGlyphSize = 16;           // the glyph box without an image list, and the bitmap box
constexpr int kTextGap = 3;              // between the framed glyph box and the caption
constexpr int kShortCutInset = 10;       // the shortcut's right edge inside the item
constexpr COLORREF kCheckedImageBack = RGB(255, 214, 105);

WORD gPinnedVersion = 0;

// The theme data of the class MENU, closed when it goes.
class TMenuTheme {
 public:
  // The handle is null when there is no theme for the class. The methods below hand FTheme on
  // unchecked, so test the object first, as AdvancedDrawItem does.
  TMenuTheme() : FTheme(OpenThemeData(nullptr, u"MENU")) {}
  ~TMenuTheme() {
    if (FTheme) CloseThemeData(FTheme);
  }
  TMenuTheme(const TMenuTheme&) = delete;
  TMenuTheme& operator=(const TMenuTheme&) = delete;
  explicit operator bool() const { return FTheme != nullptr; }
  HTHEME Get() const { return FTheme; }

  SIZE PartSize(HDC dc, int part, int state) const {
    SIZE s{0, 0};
    GetThemePartSize(FTheme, dc, part, state, nullptr, TS_TRUE, &s);
    return s;
  }
  MARGINS Margins(HDC dc, int part, int state, int prop) const {
    MARGINS m;
    GetThemeMargins(FTheme, dc, part, state, prop, nullptr, &m);
    return m;
  }
  TColor TextColor(int part, int state, TColor fallback) const {
    COLORREF c = 0;
    return GetThemeColor(FTheme, part, state, TMT_TEXTCOLOR, &c) == 0 ? static_cast<TColor>(c) : fallback;
  }
  void Draw(HDC dc, int part, int state, const TRect& r) const {
    RECT rc = r;
    DrawThemeBackground(FTheme, dc, part, state, &rc, nullptr);
  }

 private:
  HTHEME FTheme;
};

// Reflects a rectangle given left to right inside Item when Mirror is set.
TRect Mirrored(const TRect& r, const TRect& item, bool mirror) {
  if (!mirror) return r;
  // In an item from 0 to 200, a box from 10 to 30 lands at 170 to 190. Reflecting twice gives the
  // first box back, so a rectangle that is mirrored already must not be passed again.
  return TRect{item.left + item.right - r.right, r.top, item.left + item.right - r.left, r.bottom};
}

TRect Centred(const TRect& box, int width, int height) {
  const int left = box.left + (box.Width() - width) / 2;
  const int top = box.top + (box.Height() - height) / 2;
  return TRect{left, top, left + width, top + height};
}

// The DrawText flags of a caption: the pop-up menu's alignment, one line, tab
// expansion, hidden prefixes when the state asks; right to left reads and
// aligns right.
UINT CaptionFlags(TMenu* menu, TOwnerDrawState state, bool rtl) {
  UINT flags = DT_LEFT;
  if (auto* popup = dynamic_cast<TPopupMenu*>(menu)) {
    if (popup->GetAlignment() == paRight) flags = DT_RIGHT;
    else if (popup->GetAlignment() == paCenter) flags = DT_CENTER;
  }
  flags |= DT_SINGLELINE | DT_EXPANDTABS;
  if (state.Contains(odNoAccel)) flags |= DT_HIDEPREFIX;
  // Right to left beats the pop-up menu's alignment: the centre and right bits are cleared before
  // right is set, so that two alignments are not asked for at once.
  if (rtl) flags = (flags & ~static_cast<UINT>(DT_CENTER | DT_RIGHT)) | DT_RTLREADING | DT_RIGHT;
  return flags;
}

// The caption as measured: an empty caption or a lone "&" counts as a blank.
String MeasuredCaption(const String& caption) { return caption.empty() || caption == u"&" ? String(u" ") : caption; }

// Rect narrowed to a band as high as the caption measures, centred vertically.
TRect VerticallyCentred(const TRect& rect, int height) {
  const int top = rect.top + (rect.Height() - height) / 2;
  return TRect{rect.left, top, rect.right, top + height};
}

// The bitmap stretched into a 16 x 16 box centred in Area; a smaller bitmap
// keeps its size, centred.
void DrawItemBitmap(TCanvas* canvas, TBitmap* bitmap, const TRect& area) {
  // Width and height are capped one by one, so a 32 x 8 bitmap is squeezed to 16 x 8 and loses its
  // proportions.
  const int w = std::min(bitmap->GetWidth(), kGlyphSize);
  const int h = std::min(bitmap->GetHeight(), kGlyphSize);
  canvas->StretchDraw(Centred(area, w, h), bitmap);
}

// The check box of 3-D menus: a checkered pattern of button face and highlight.
void FillCheckered(TCanvas* canvas, const TRect& r) {
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) canvas->SetPixel(x, y, ((x + y) & 1) ? clBtnHighlight : clBtnFace);
}

}  // namespace

WORD kfMenuWindowsVersion() {
  if (gPinnedVersion) return gPinnedVersion;
  // The platform reports the release of its kernel, which says nothing about
  // menus: any answer counts as 6.0 or later.
  OSVERSIONINFO info;
  // A release such as 10.0 packs to 0x0A00. The minor number is capped at 0xFF because a larger
  // one would run into the major byte and change how versions compare.
  if (!GetVersionEx(&info) || info.dwMajorVersion < 6 || info.dwMajorVersion >= 0xFF) return kWin60;
  return static_cast<WORD>((info.dwMajorVersion << 8) | std::min<DWORD>(info.dwMinorVersion, 0xFF));
}

void kfSetMenuWindowsVersion(WORD Version) { gPinnedVersion = Version; }

void TkfMenuItem::AdvancedDrawItem(TCanvas* ACanvas, const TRect& ARect, TOwnerDrawState State, bool TopLevel) {
  const bool selected = State.Contains(odSelected);
  const bool hot = State.Contains(odHotLight);
  const WORD version = kfMenuWindowsVersion();
  const bool newLook = version > kWin40;
  const bool xp = version >= kWin51;
  const bool vista = version >= kWin60;
  TMenu* menu = GetParentMenu();
  auto* images = menu ? dynamic_cast<TCustomImageList*>(menu->GetImages()) : nullptr;

  // Handlers count just in menus that are owner-drawn or have an image list. DrawItem runs first,
  // so what OnAdvancedDrawItem paints lies on top. The font is still untouched here, so nothing
  // needs putting back.
  if (menu && (menu->GetOwnerDraw() || images) && (OnDrawItem || OnAdvancedDrawItem)) {
    DrawItem(ACanvas, ARect, selected);
    if (OnAdvancedDrawItem) OnAdvancedDrawItem(this, ACanvas, ARect, State);
    return;
  }

  TMenuTheme theme;
  const bool rtl = !menu || menu->IsRightToLeft();
  const bool hasImage = images && GetImageIndex() >= 0 && GetImageIndex() < images->GetCount();
  const UINT flags = CaptionFlags(menu, State, menu && menu->IsRightToLeft());
  const bool enabled = GetEnabled();
  // Kept because a default item turns the canvas font bold. Each return below sets this style
  // again; a new return must do the same, or the bold carries over to whatever is drawn next on
  // the canvas.
  const TFontStyles fontStyle = ACanvas->GetFont()->GetStyle();
  if (GetDefault()) ACanvas->GetFont()->SetStyle(fontStyle + TFontStyles{fsBold});

  if (vista && theme) {
    const bool mirror = menu && menu->IsRightToLeft();
    HDC dc = ACanvas->GetHandle();
    // 1. Background and text colour.
    if (TopLevel) {
      ACanvas->GetBrush()->SetColor(selected || hot ? clMenuHighlight : clMenuBar);
      ACanvas->FillRect(ARect);
      ACanvas->GetFont()->SetColor(
          theme.TextColor(MENU_BARITEM, enabled ? MBI_NORMAL : MBI_DISABLED, ACanvas->GetFont()->GetColor()));
    } else {
      theme.Draw(dc, MENU_POPUPBACKGROUND, 0, ARect);
      ACanvas->GetFont()->SetColor(
          theme.TextColor(MENU_POPUPITEM, enabled ? MPI_NORMAL : MPI_DISABLED, ACanvas->GetFont()->GetColor()));
    }
    // 2. Check area at the item's start.
    const int checkState = GetRadioItem() ? (enabled ? MC_BULLETNORMAL : MC_BULLETDISABLED)
                                          : (enabled ? MC_CHECKMARKNORMAL : MC_CHECKMARKDISABLED);
    const SIZE check = theme.PartSize(dc, MENU_POPUPCHECK, checkState);
    const MARGINS checkMargins = theme.Margins(dc, MENU_POPUPCHECK, checkState, TMT_CONTENTMARGINS);
    // The right and bottom margins stand for both sides: a check 16 wide with a right margin of 3
    // gives an area 22 wide.
    TRect area{ARect.left, ARect.top, ARect.left + check.cx + 2 * checkMargins.cxRightWidth,
               ARect.top + check.cy + 2 * checkMargins.cyBottomHeight};
    if (images) {
      // An image larger than the area widens it and then shifts it by half the growth. An image 32
      // wide turns an area from 0 to 22 into one from 5 to 37, and the gutter, which starts at
      // area.left, follows.
      const int growX = std::max(0, images->GetWidth() - area.Width());
      const int growY = std::max(0, images->GetHeight() - area.Height());
      area.right += growX;
      area.bottom += growY;
      area = TRect{area.left + growX / 2, area.top + growY / 2, area.right + growX / 2, area.bottom + growY / 2};
    }
    // 3. Gutter.
    const SIZE gutter = theme.PartSize(dc, MENU_POPUPGUTTER, 0);
    const MARGINS gutterSizing = theme.Margins(dc, MENU_POPUPGUTTER, 0, TMT_SIZINGMARGINS);
    // Kept unmirrored, because the separator and the caption take their start from its right edge
    // and are reflected on their own. checkArea is mirrored already and goes straight to the
    // drawing calls.
    const TRect gutterRect{area.left, ARect.top,
                           area.right + gutter.cx + checkMargins.cxLeftWidth + gutterSizing.cxLeftWidth, ARect.bottom};
    if (!TopLevel) theme.Draw(dc, MENU_POPUPGUTTER, 0, Mirrored(gutterRect, ARect, mirror));
    const TRect checkArea = Mirrored(area, ARect, mirror);
    // 4. Image, check or bitmap.
    if (!IsLine()) {
      if (hasImage) {
        if (GetChecked()) {
          // An image takes the place of the check mark, so the checked state shows as a coloured
          // field behind it.
          ACanvas->GetBrush()->SetColor(static_cast<TColor>(kCheckedImageBack));
          ACanvas->FillRect(checkArea);
        }
        const TRect at = Centred(checkArea, images->GetWidth(), images->GetHeight());
        images->Draw(ACanvas, at.left, at.top, GetImageIndex(), enabled);
      } else if (images) {
        if (GetChecked() && !HasBitmap() && !TopLevel) {
          dc = ACanvas->GetHandle();
          theme.Draw(dc, MENU_POPUPCHECKBACKGROUND, enabled ? MCB_NORMAL : MCB_DISABLED, checkArea);
          theme.Draw(dc, MENU_POPUPCHECK, checkState, checkArea);
        }
      } else if (HasBitmap()) {
        DrawItemBitmap(ACanvas, GetBitmap(), checkArea);
      }
    }
    // The highlight covers the whole item, so it comes after the gutter, which would hide it, and
    // before the caption, which it would paint over.
    dc = ACanvas->GetHandle();
    // 5. Hot item.
    if (selected && !TopLevel) theme.Draw(dc, MENU_POPUPITEM, MPI_HOT, ARect);
    // 6. Separator.
    if (IsLine()) {
      const MARGINS sepSizing = theme.Margins(dc, MENU_POPUPSEPARATOR, 0, TMT_SIZINGMARGINS);
      const TRect sep{gutterRect.right, ARect.top, ARect.right, ARect.bottom - sepSizing.cyBottomHeight};
      theme.Draw(dc, MENU_POPUPSEPARATOR, 0, Mirrored(sep, ARect, mirror));
      ACanvas->GetFont()->SetStyle(fontStyle);
      return;
    }
    // 7. Caption.
    TRect text{gutterRect.right + gutterSizing.cxLeftWidth, ARect.top, ARect.right, ARect.bottom};
    // Room for the submenu arrow is taken off before mirroring, so in a right-to-left menu it ends
    // up on the left.
    if (Count() > 0) text.right -= theme.PartSize(dc, MENU_POPUPSUBMENU, 0).cx;
    text = Mirrored(text, ARect, mirror);
    const int textState = enabled ? MPI_NORMAL : MPI_DISABLED;
    DTTOPTS options;
    options.dwFlags = DTT_TEXTCOLOR;
    options.crText = static_cast<COLORREF>(ColorToRGB(ACanvas->GetFont()->GetColor()));
    ACanvas->GetBrush()->SetStyle(bsClear);
    dc = ACanvas->GetHandle();
    const String measured = MeasuredCaption(GetCaption());
    RECT calc = text;
    // Measures without drawing. The blank in place of an empty caption gives a line height, while
    // the real caption is what gets drawn into the band.
    DrawTextW(dc, measured.c_str(), static_cast<int>(measured.size()), &calc, flags | DT_CALCRECT);
    RECT band = VerticallyCentred(text, calc.bottom - calc.top);
    const String& caption = GetCaption();
    DrawThemeTextEx(theme.Get(), dc, MENU_POPUPITEM, textState, caption.c_str(), static_cast<int>(caption.size()),
                    flags, &band, &options);
    // 8. Shortcut.
    if (!TopLevel && GetShortCut() != 0 && Count() == 0) {
      const String sc = ShortCutToText(GetShortCut());
      // DT_NOPREFIX keeps an ampersand in the shortcut text as a character. The shortcut shares
      // the caption's band, so both stand on one line.
      const UINT scFlags = DT_SINGLELINE | DT_EXPANDTABS | DT_NOPREFIX | (mirror ? DT_LEFT | DT_RTLREADING : DT_RIGHT);
      RECT r = band;
      DrawThemeTextEx(theme.Get(), dc, MENU_POPUPITEM, textState, sc.c_str(), static_cast<int>(sc.size()), scFlags,
                      &r, &options);
    }
    ACanvas->GetBrush()->SetStyle(bsSolid);
    ACanvas->GetFont()->SetStyle(fontStyle);
    return;
  }

  // Classic look, left to right or mirrored.
  const bool mirror = rtl;
  // From 6.0 on, an item with a theme has returned above, so a theme gets here just when an older
  // look is pinned.
  const bool flatMenus = xp && theme && GetThemeSysBool(theme.Get(), TMT_FLATMENUS);
  // 1. Colours and fill.
  if (xp && (flatMenus || theme)) {
    if (selected || hot) {
      ACanvas->GetBrush()->SetColor(theme ? clMenuHighlight : clHighlight);
      ACanvas->GetFont()->SetColor(clHighlightText);
    } else if (TopLevel) {
      ACanvas->GetBrush()->SetColor(clMenuBar);
    }
  }
  // In the 3-D look a selected item is not filled here; step 4 paints its bar, which starts right
  // of the frame when there is a glyph.
  if (xp || !selected) ACanvas->FillRect(ARect);
  if (IsLine()) {
    TRect r = ARect;
    DoDrawText(ACanvas, GetCaption(), r, false, flags);
    ACanvas->GetFont()->SetStyle(fontStyle);
    return;
  }
  // 2. Glyph box and glyph.
  const int boxW = images ? images->GetWidth() : kGlyphSize;
  const int boxH = images ? images->GetHeight() : kGlyphSize;
  // Inset by one pixel to leave room for the frame. In an item starting at 0 without an image list
  // the box is 1 to 17, the frame 0 to 19, and the caption starts at 22.
  TRect box{ARect.left + 1, ARect.top + 1, ARect.left + 1 + boxW, ARect.top + 1 + boxH};
  // A checked box in the 3-D look grows by one pixel and, once its ground is filled, moves down
  // and right by one: 1 to 17 is filled as 1 to 18, then the glyph goes to 2 to 19. Frame and
  // caption follow, since both are measured from box.
  if (!xp && GetChecked()) {
    box.right += 1;
    box.bottom += 1;
    const TRect fill = Mirrored(box, ARect, mirror);
    if (selected) {
      ACanvas->GetBrush()->SetColor(clBtnFace);
      ACanvas->FillRect(fill);
    } else {
      FillCheckered(ACanvas, fill);
    }
    box = TRect{box.left + 1, box.top + 1, box.right + 1, box.bottom + 1};
  }
  const TRect glyphBox = Mirrored(box, ARect, mirror);
  bool hasGlyph = false;
  if (hasImage) {
    images->Draw(ACanvas, glyphBox.left, glyphBox.top, GetImageIndex(), enabled);
    hasGlyph = true;
  } else if (images && GetChecked()) {
    const SIZE mark{GetSystemMetrics(SM_CXMENUCHECK), GetSystemMetrics(SM_CYMENUCHECK)};
    RECT r = Centred(glyphBox, mark.cx, mark.cy);
    const COLORREF old = SetTextColor(ACanvas->GetHandle(), static_cast<COLORREF>(ColorToRGB(clBtnText)));
    DrawFrameControl(ACanvas->GetHandle(), &r, DFC_MENU, GetRadioItem() ? DFCS_MENUBULLET : DFCS_MENUCHECK);
    SetTextColor(ACanvas->GetHandle(), old);
    hasGlyph = true;
  } else if (HasBitmap()) {
    DrawItemBitmap(ACanvas, GetBitmap(), glyphBox);
    hasGlyph = true;
  }
  // 3. Frame of the glyph box.
  const TRect frame{box.left - 1, box.top - 1, box.right + 2, box.bottom + 2};
  if (!xp && !TopLevel) {
    RECT f = Mirrored(frame, ARect, mirror);
    if (GetChecked()) DrawEdge(ACanvas->GetHandle(), &f, BDR_SUNKENOUTER, BF_RECT);
    else if (selected && hasGlyph) DrawEdge(ACanvas->GetHandle(), &f, BDR_RAISEDINNER, BF_RECT);
  }
  // 4. Selection.
  TRect item = ARect;
  if (selected) {
    // With a glyph the bar begins at the frame, so the image stays visible; without one it covers
    // the item.
    const TRect part = Mirrored(TRect{hasGlyph ? frame.right : ARect.left, ARect.top, ARect.right, ARect.bottom},
                                ARect, mirror);
    if (!(TopLevel && newLook)) ACanvas->GetBrush()->SetColor(clHighlight);
    ACanvas->FillRect(part);
  }
  // Menu bar items without flat menus look like buttons, sunken when selected and raised when hot.
  // The caption of an unselected one sits a pixel higher, so selecting it moves the text down.
  if (TopLevel && newLook && !(flatMenus && xp)) {
    RECT r = ARect;
    if (selected) DrawEdge(ACanvas->GetHandle(), &r, BDR_SUNKENOUTER, BF_RECT);
    else if (hot) DrawEdge(ACanvas->GetHandle(), &r, BDR_RAISEDINNER, BF_RECT);
    if (!selected) item = TRect{item.left, item.top - 1, item.right, item.bottom - 1};
  }
  // 5. Caption.
  TRect text{frame.right + kTextGap, item.top, item.right, item.bottom};
  if (!xp && selected && TopLevel && newLook) text = TRect{text.left + 1, text.top, text.right + 1, text.bottom};
  text = Mirrored(text, ARect, mirror);
  TRect calc = text;
  DoDrawText(ACanvas, MeasuredCaption(GetCaption()), calc, selected, flags | DT_CALCRECT);
  TRect band = VerticallyCentred(text, calc.Height());
  DoDrawText(ACanvas, GetCaption(), band, selected, flags);
  // 6. Shortcut.
  if (!TopLevel && GetShortCut() != 0 && !(vista && Count() > 0)) {
    // In an item from 0 to 200 the shortcut's box ends at 190; mirrored, it starts at 10.
    TRect r = Mirrored(TRect{frame.right + kTextGap, band.top, ARect.right - kShortCutInset, band.bottom}, ARect,
                       mirror);
    const UINT scFlags = DT_SINGLELINE | DT_EXPANDTABS | DT_NOPREFIX | (mirror ? DT_LEFT | DT_RTLREADING : DT_RIGHT);
    DoDrawText(ACanvas, ShortCutToText(GetShortCut()), r, selected, scFlags);
  }
  ACanvas->GetBrush()->SetStyle(bsSolid);
  ACanvas->GetFont()->SetStyle(fontStyle);
}
