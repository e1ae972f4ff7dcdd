// Classic decorations in the system colours: three-dimensional edges
// (DrawEdge) and the frame controls (buttons, check boxes, radio buttons,
// caption buttons, scroll arrows, size grip, menu marks).
#include <algorithm>
#include <climits>
#include <vector>

#include "platform/gdi/GdiInternal.h"

using namespace orv::detail;

namespace {

// Paints three-dimensional edges and standard frame controls out of one-colour fills, single
// pixels and elliptic regions, asking for the system colours afresh on every call.
// DrawFrameControl chooses a painter by type and state; push, caption and scroll buttons first get
// their face from ButtonFace, which goes through DrawEdge, and then a glyph on top, so the face
// must come first. DrawEdge works inwards on a copy of the rectangle: outer ring, inner ring,
// middle. No state is kept between calls, and each function deletes the brushes, pens and regions
// it creates. Fill drops empty or inverted rectangles, which lets the glyph painters compute sizes
// without checking them.
void Fill(HDC hdc, int l, int t, int r, int b, COLORREF c) {
  if (r <= l || b <= t) return;
  HBRUSH br = CreateSolidBrush(c);
  RECT rc{l, t, r, b};
  FillRect(hdc, &rc, br);
  DeleteObject(br);
}

void Pixel(HDC hdc, int x, int y, COLORREF c) { SetPixelV(hdc, x, y, c); }

COLORREF Sys(int index) { return GetSysColor(index); }

// One ring of an edge: top and left in `lt`, bottom and right in `rb`.
void Ring(HDC hdc, const RECT& r, UINT flags, COLORREF lt, COLORREF rb) {
  // The corner pixels at top right and bottom left belong to `rb`: with BF_RECT on {0,0,10,10} the
  // top row covers columns 0 to 8 and the right column takes column 9. Without BF_RIGHT the top
  // row runs the full ten.
  if (flags & BF_TOP) Fill(hdc, r.left, r.top, (flags & BF_RIGHT) ? r.right - 1 : r.right, r.top + 1, lt);
  if (flags & BF_LEFT) Fill(hdc, r.left, r.top, r.left + 1, (flags & BF_BOTTOM) ? r.bottom - 1 : r.bottom, lt);
  if (flags & BF_BOTTOM) Fill(hdc, r.left, r.bottom - 1, r.right, r.bottom, rb);
  if (flags & BF_RIGHT) Fill(hdc, r.right - 1, r.top, r.right, r.bottom, rb);
}

// Only the sides that were drawn move in, so a second ring still reaches the border where a side
// was left out.
void Shrink(RECT& r, UINT flags) {
  if (flags & BF_LEFT) ++r.left;
  if (flags & BF_TOP) ++r.top;
  if (flags & BF_RIGHT) --r.right;
  if (flags & BF_BOTTOM) --r.bottom;
}

void DiagonalEdge(HDC hdc, RECT r, UINT edge, UINT flags) {
  // A line from one corner to the opposite one, in the raised or sunken colour.
  const bool raised = edge & (BDR_RAISEDOUTER | BDR_RAISEDINNER);
  // One raised bit is enough to count as raised, so an edge that mixes raised and sunken borders
  // takes the shadow colour.
  const COLORREF c = Sys(raised ? COLOR_BTNSHADOW : COLOR_BTNHIGHLIGHT);
  HPEN pen = CreatePen(PS_SOLID, 1, c);
  HGDIOBJ old = SelectObject(hdc, pen);
  const bool toRight = flags & BF_RIGHT, toTop = flags & BF_TOP;
  // With BF_RIGHT and BF_TOP on {0,0,10,10} the line goes from (0,9) to (9,0); each missing flag
  // swaps the ends on its axis.
  const POINT from{toRight ? r.left : r.right - 1, toTop ? r.bottom - 1 : r.top};
  const POINT to{toRight ? r.right - 1 : r.left, toTop ? r.top : r.bottom - 1};
  MoveToEx(hdc, from.x, from.y, nullptr);
  LineTo(hdc, to.x, to.y);
  // LineTo leaves out its end point, so the last corner is set by hand.
  SetPixelV(hdc, to.x, to.y, c);
  // The pen has to leave the context before it can be deleted.
  SelectObject(hdc, old);
  DeleteObject(pen);
}

}  // namespace

BOOL DrawEdge(HDC hdc, RECT* rc, UINT edge, UINT flags) {
  if (!CheckDC(hdc) || !rc) return 0;
  RECT r = *rc;
  // A diagonal ends the call here: BF_MIDDLE and BF_ADJUST have no effect with it.
  if (flags & BF_DIAGONAL) {
    DiagonalEdge(hdc, r, edge, flags);
    return 1;
  }
  // Either half may be zero; that ring is then neither drawn nor taken off the rectangle, and the
  // colours chosen for it go unused.
  const UINT outer = edge & BDR_OUTER, inner = edge & BDR_INNER;
  COLORREF outerLT = 0, outerRB = 0, innerLT = 0, innerRB = 0;
  // BF_MONO wins over BF_FLAT, and both ignore whether the edge is raised or sunken.
  if (flags & BF_MONO) {
    outerLT = outerRB = Sys(COLOR_WINDOWFRAME);
    innerLT = innerRB = Sys(COLOR_WINDOW);
  } else if (flags & BF_FLAT) {
    outerLT = outerRB = Sys(COLOR_BTNSHADOW);
    innerLT = innerRB = Sys(COLOR_BTNFACE);
  } else {
    // BF_SOFT exchanges the top-left colours of the two rings and leaves the bottom-right ones as
    // they are.
    const bool soft = flags & BF_SOFT;
    if (outer & BDR_RAISEDOUTER) {
      outerLT = Sys(soft ? COLOR_BTNHIGHLIGHT : COLOR_3DLIGHT);
      outerRB = Sys(COLOR_3DDKSHADOW);
    } else {
      outerLT = Sys(soft ? COLOR_3DDKSHADOW : COLOR_BTNSHADOW);
      outerRB = Sys(COLOR_BTNHIGHLIGHT);
    }
    if (inner & BDR_RAISEDINNER) {
      innerLT = Sys(soft ? COLOR_3DLIGHT : COLOR_BTNHIGHLIGHT);
      innerRB = Sys(COLOR_BTNSHADOW);
    } else {
      innerLT = Sys(soft ? COLOR_BTNSHADOW : COLOR_3DDKSHADOW);
      innerRB = Sys(COLOR_3DLIGHT);
    }
  }
  if (outer) {
    Ring(hdc, r, flags, outerLT, outerRB);
    Shrink(r, flags);
  }
  // The rectangle has already shrunk past the outer ring: EDGE_RAISED with BF_RECT on {0,0,20,20}
  // draws rings at 0 and 1 and leaves {2,2,18,18} for the middle.
  if (inner) {
    Ring(hdc, r, flags, innerLT, innerRB);
    Shrink(r, flags);
  }
  if (flags & BF_MIDDLE) Fill(hdc, r.left, r.top, r.right, r.bottom, Sys((flags & (BF_MONO | BF_FLAT)) ? COLOR_WINDOW : COLOR_BTNFACE));
  if (flags & BF_ADJUST) *rc = r;
  return 1;
}

namespace {

// The 7x7 check mark of check boxes and menus, one byte per row, bit 6 leftmost.
constexpr BYTE kCheckMark[7] = {0x01, 0x03, 0x47, 0x6E, 0x7C, 0x38, 0x10};

// Each row is one byte with its pixels in the low `w` bits, so `w` can be 8 at most. For a width
// of 7, column 0 tests 0x40 and column 6 tests 0x01.
void Bits(HDC hdc, int x, int y, const BYTE* rows, int h, int w, COLORREF c) {
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i)
      if (rows[j] & (0x80 >> (8 - w + i))) Pixel(hdc, x + i, y + j, c);
}

void CheckMark(HDC hdc, int cx, int cy, COLORREF c) { Bits(hdc, cx - 3, cy - 3, kCheckMark, 7, 7, c); }

RECT Square(const RECT& r) {
  // The shorter side gives the size and the rest is halved, rounding down: {0,0,20,13} becomes
  // {3,0,16,13}.
  const int size = std::min(r.right - r.left, r.bottom - r.top);
  const int l = r.left + (r.right - r.left - size) / 2, t = r.top + (r.bottom - r.top - size) / 2;
  return RECT{l, t, l + size, t + size};
}

void CheckBox(HDC hdc, const RECT& rc, UINT state) {
  RECT box = Square(rc);
  const bool inactive = state & DFCS_INACTIVE;
  if (state & (DFCS_FLAT | DFCS_MONO)) {
    HBRUSH frame = CreateSolidBrush(Sys((state & DFCS_MONO) ? COLOR_WINDOWFRAME : COLOR_BTNSHADOW));
    FrameRect(hdc, &box, frame);
    DeleteObject(frame);
    // A flat frame takes one pixel per side and the sunken edge two, so a 13-pixel box keeps 11 or
    // 9 pixels inside. The fill below relies on `box` having moved in, or it would cover the
    // frame.
    box = RECT{box.left + 1, box.top + 1, box.right - 1, box.bottom - 1};
  } else {
    DrawEdge(hdc, &box, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  }
  // Three-state and checked together mean the undecided state: a shadow-coloured mark on the face
  // colour.
  const bool grey = (state & DFCS_BUTTON3STATE) && (state & DFCS_CHECKED);
  Fill(hdc, box.left, box.top, box.right, box.bottom, Sys((state & DFCS_PUSHED) || inactive || grey ? COLOR_BTNFACE : COLOR_WINDOW));
  if (state & DFCS_CHECKED)
    CheckMark(hdc, (box.left + box.right) / 2, (box.top + box.bottom) / 2,
              Sys(inactive || grey ? COLOR_BTNSHADOW : COLOR_WINDOWTEXT));
}

void RadioButton(HDC hdc, const RECT& rc, UINT state) {
  const RECT box = Square(rc);
  const bool inactive = state & DFCS_INACTIVE;
  // Only the rows the context shows are drawn: a button far larger than its
  // surface costs no more than the rows it covers there.
  RECT shown{};
  const int clipKind = GetClipBox(hdc, &shown);
  if (clipKind == NULLREGION) return;
  // If the clip box can't be had, the limits are opened wide and the region alone decides the
  // rows.
  if (clipKind == ERROR) shown = RECT{INT_MIN, INT_MIN, INT_MAX, INT_MAX};
  auto disc = [&](int inset, COLORREF lt, COLORREF rb, bool split) {
    // Pixels above the rising diagonal take the top-left colour: each row
    // of the disc is at most two runs.
    HRGN rgn = CreateEllipticRgn(box.left + inset, box.top + inset, box.right - inset, box.bottom - inset);
    // The first call only asks for the count, to size the buffer the second one fills.
    std::vector<RECT> rr(static_cast<std::size_t>(GetRegionRects(rgn, nullptr, 0)));
    const int n = GetRegionRects(rgn, rr.data(), static_cast<int>(rr.size()));
    // In row y the columns left of `diag - y` take `lt`. For a 13-pixel box at the origin `diag`
    // is 12, so row 0 changes colour at column 12, row 6 at 6 and row 12 at 0.
    const int diag = box.left + box.top + (box.right - box.left) - 1;
    HBRUSH ltBrush = CreateSolidBrush(lt);
    HBRUSH rbBrush = split ? CreateSolidBrush(rb) : nullptr;
    for (int i = 0; i < n; ++i) {
      if (!split) {
        FillRect(hdc, &rr[i], ltBrush);
        continue;
      }
      const int top = std::max<int>(rr[i].top, shown.top), bottom = std::min<int>(rr[i].bottom, shown.bottom);
      for (int y = top; y < bottom; ++y) {
        // Clamping keeps both runs inside this rectangle of the region; at either end one run is
        // empty and is skipped.
        const int cut = std::clamp<int>(diag - y, rr[i].left, rr[i].right);
        const RECT left{rr[i].left, y, cut, y + 1}, right{cut, y, rr[i].right, y + 1};
        if (left.right > left.left) FillRect(hdc, &left, ltBrush);
        if (right.right > right.left) FillRect(hdc, &right, rbBrush);
      }
    }
    DeleteObject(ltBrush);
    if (rbBrush) DeleteObject(rbBrush);
    DeleteObject(rgn);
  };
  if (state & (DFCS_FLAT | DFCS_MONO)) {
    disc(0, Sys((state & DFCS_MONO) ? COLOR_WINDOWFRAME : COLOR_BTNSHADOW), 0, false);
  } else {
    // The discs go from the outside in, each covering all but a rim of the one before. These two
    // leave one-pixel rims, while the flat form above leaves a single rim of two pixels.
    disc(0, Sys(COLOR_BTNSHADOW), Sys(COLOR_BTNHIGHLIGHT), true);
    disc(1, Sys(COLOR_3DDKSHADOW), Sys(COLOR_3DLIGHT), true);
  }
  disc(2, Sys((state & DFCS_PUSHED) || inactive ? COLOR_BTNFACE : COLOR_WINDOW), 0, false);
  if (state & DFCS_CHECKED) {
    const int size = box.right - box.left;
    // The dot is a third of the size but at least 2 pixels: a 13-pixel button gets a dot of 4,
    // starting 4 pixels in.
    const int dot = std::max(2, size / 3);
    const int l = box.left + (size - dot) / 2, t = box.top + (size - dot) / 2;
    HRGN rgn = CreateEllipticRgn(l, t, l + dot, t + dot);
    HBRUSH br = CreateSolidBrush(Sys(inactive ? COLOR_BTNSHADOW : COLOR_WINDOWTEXT));
    FillRgn(hdc, rgn, br);
    DeleteObject(br);
    DeleteObject(rgn);
  }
}

void ButtonFace(HDC hdc, RECT& r, UINT state) {
  // BF_ADJUST hands the area inside the edge back through `r`; callers that must keep their
  // rectangle pass a copy.
  UINT flags = BF_RECT | BF_MIDDLE | BF_ADJUST;
  if (state & DFCS_FLAT) flags |= BF_FLAT;
  if (state & DFCS_MONO) flags |= BF_MONO;
  if (state & (DFCS_PUSHED | DFCS_CHECKED)) {
    if (state & (DFCS_FLAT | DFCS_MONO))
      DrawEdge(hdc, &r, EDGE_SUNKEN, flags);
    else {
      // A pushed button: shadow frame inside a dark one, face in the middle.
      DrawEdge(hdc, &r, BDR_SUNKENOUTER | BDR_SUNKENINNER, flags | BF_SOFT);
    }
  } else {
    // BF_SOFT does nothing when BF_FLAT or BF_MONO is also set, as DrawEdge tests those first.
    DrawEdge(hdc, &r, EDGE_RAISED, flags | BF_SOFT);
  }
}

// A filled triangle pointing in `dir` (0 up, 1 down, 2 left, 3 right) centred in r.
void Arrow(HDC hdc, const RECT& r, int dir, COLORREF c, int dx = 0) {
  const int w = r.right - r.left, h = r.bottom - r.top;
  // A 16 by 16 button gives a size of 5: lines of 1, 3, 5, 7 and 9 pixels, drawn from the tip to
  // the base.
  const int size = std::max(2, std::min(w, h) / 4 + 1);
  // `dx` shifts both axes, so a pushed arrow moves right and down together.
  const int cx = r.left + w / 2 + dx, cy = r.top + h / 2 + dx;
  for (int i = 0; i < size; ++i) {
    const int len = 2 * i + 1;
    switch (dir) {
      case 0: Fill(hdc, cx - i, cy - size / 2 + i, cx - i + len, cy - size / 2 + i + 1, c); break;
      case 1: Fill(hdc, cx - i, cy + size / 2 - i, cx - i + len, cy + size / 2 - i + 1, c); break;
      case 2: Fill(hdc, cx - size / 2 + i, cy - i, cx - size / 2 + i + 1, cy - i + len, c); break;
      default: Fill(hdc, cx + size / 2 - i, cy - i, cx + size / 2 - i + 1, cy - i + len, c); break;
    }
  }
}

void CaptionGlyph(HDC hdc, const RECT& r, UINT kind, COLORREF c, int off) {
  const int w = r.right - r.left, h = r.bottom - r.top;
  // Three pixels stay free on each side of the shorter dimension, but the glyph never gets smaller
  // than 4. A 16 by 14 button gives 8, starting at (4,3).
  const int s = std::max(4, std::min(w, h) - 6);
  const int l = r.left + (w - s) / 2 + off, t = r.top + (h - s) / 2 + off;
  // The glyph kind sits in the low four bits, below the pushed and inactive flags; an unknown kind
  // draws nothing.
  switch (kind & 0xF) {
    case DFCS_CAPTIONCLOSE:
      for (int i = 0; i < s; ++i) {
        // Both strokes are two pixels wide per row. With `s` at 8, row 0 covers columns 0-1 and
        // 6-7, and in row 3 they meet on 3-4.
        Fill(hdc, l + i, t + i, l + i + 2, t + i + 1, c);
        Fill(hdc, l + s - 2 - i, t + i, l + s - i, t + i + 1, c);
      }
      break;
    case DFCS_CAPTIONMIN: Fill(hdc, l + 1, t + s - 2, l + s - 2, t + s, c); break;
    case DFCS_CAPTIONMAX: {
      RECT box{l, t, l + s, t + s};
      HBRUSH br = CreateSolidBrush(c);
      FrameRect(hdc, &box, br);
      Fill(hdc, l, t + 1, l + s, t + 2, c);
      DeleteObject(br);
      break;
    }
    case DFCS_CAPTIONRESTORE: {
      HBRUSH br = CreateSolidBrush(c);
      const int b = s * 2 / 3;
      RECT back{l + s - b, t, l + s, t + b}, front{l, t + s - b, l + b, t + s};
      FrameRect(hdc, &back, br);
      Fill(hdc, back.left, back.top + 1, back.right, back.top + 2, c);
      // The front window is filled before it is framed, to hide the part of the back one behind
      // it. With `s` at 8 the windows are 5 pixels wide and overlap.
      Fill(hdc, front.left, front.top, front.right, front.bottom, Sys(COLOR_BTNFACE));
      FrameRect(hdc, &front, br);
      Fill(hdc, front.left, front.top + 1, front.right, front.top + 2, c);
      DeleteObject(br);
      break;
    }
    case DFCS_CAPTIONHELP: {
      // A question mark: hook and dot.
      const int cx = l + s / 2;
      Fill(hdc, cx - 2, t, cx + 2, t + 1, c);
      Fill(hdc, cx - 3, t + 1, cx - 1, t + 2, c);
      Fill(hdc, cx + 1, t + 1, cx + 3, t + s / 2, c);
      Fill(hdc, cx - 1, t + s / 2, cx + 1, t + s / 2 + 1, c);
      // The columns are fixed and only the heights follow `s`. The row below the stem stays empty
      // to set off the dot; at the smallest size the stem is empty too and Fill drops it.
      Fill(hdc, cx - 1, t + s / 2 + 1, cx + 1, t + s - 2, c);
      Fill(hdc, cx - 1, t + s - 1, cx + 1, t + s, c);
      break;
    }
  }
}

void SizeGrip(HDC hdc, const RECT& r) {
  Fill(hdc, r.left, r.top, r.right, r.bottom, Sys(COLOR_BTNFACE));
  const int size = std::min(r.right - r.left, r.bottom - r.top);
  // Three diagonal double lines, highlight and shadow, in the bottom-right corner.
  for (int k = 0; k < 3; ++k) {
    // The lines start 4 pixels apart, at 1, 5 and 9: one highlight pixel, two shadow pixels and
    // one of face between them. A larger start makes a shorter line, and a small grip may get
    // fewer than three.
    const int d = 4 * k + 1;
    for (int i = 0; i + d < size; ++i) {
      const int x = r.right - 1 - i, y = r.bottom - size + d + i;
      Pixel(hdc, x, y, Sys(COLOR_BTNHIGHLIGHT));
      Pixel(hdc, x, y + 1, Sys(COLOR_BTNSHADOW));
      Pixel(hdc, x, y + 2, Sys(COLOR_BTNSHADOW));
    }
  }
}

}  // namespace

BOOL DrawFrameControl(HDC hdc, RECT* rc, UINT type, UINT state) {
  if (!CheckDC(hdc) || !rc) return 0;
  const COLORREF text = Sys((state & DFCS_INACTIVE) ? COLOR_BTNSHADOW : COLOR_BTNTEXT);
  switch (type) {
    case DFC_BUTTON: {
      // The order of these tests matters: a check box is what remains when no other kind matches,
      // since DFCS_BUTTONCHECK is zero and can't be tested as a bit.
      if (state & DFCS_BUTTONPUSH) {
        RECT r = *rc;
        ButtonFace(hdc, r, state);
        if (state & DFCS_ADJUSTRECT) *rc = r;
        return 1;
      }
      if (state & (DFCS_BUTTONRADIO | DFCS_BUTTONRADIOIMAGE)) {
        RadioButton(hdc, *rc, state);
        return 1;
      }
      if (state & DFCS_BUTTONRADIOMASK) {
        RECT box = Square(*rc);
        HRGN rgn = CreateEllipticRgn(box.left, box.top, box.right, box.bottom);
        // Only the disc is painted; the corners of the square keep what they had.
        FillRgn(hdc, rgn, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        DeleteObject(rgn);
        return 1;
      }
      CheckBox(hdc, *rc, state);
      return 1;
    }
    case DFC_CAPTION: {
      RECT r = *rc;
      ButtonFace(hdc, r, state);
      const int off = (state & DFCS_PUSHED) ? 1 : 0;
      if (state & DFCS_INACTIVE) {
        // The highlight copy, one pixel further right and down, goes first so that the shadow copy
        // covers it and leaves an engraved look. Both use `*rc`, not the shrunken `r`.
        CaptionGlyph(hdc, *rc, state, Sys(COLOR_BTNHIGHLIGHT), off + 1);
        CaptionGlyph(hdc, *rc, state, Sys(COLOR_BTNSHADOW), off);
      } else {
        CaptionGlyph(hdc, *rc, state, Sys(COLOR_BTNTEXT), off);
      }
      return 1;
    }
    case DFC_SCROLL: {
      const UINT kind = state & 0x1F;
      if (kind == DFCS_SCROLLSIZEGRIP || kind == DFCS_SCROLLSIZEGRIPRIGHT) {
        SizeGrip(hdc, *rc);
        return 1;
      }
      RECT r = *rc;
      ButtonFace(hdc, r, state);
      // Any kind not named here, the down arrow among them, points down.
      const int dir = kind == DFCS_SCROLLUP ? 0 : kind == DFCS_SCROLLLEFT ? 2 : kind == DFCS_SCROLLRIGHT ? 3 : 1;
      const int off = (state & DFCS_PUSHED) ? 1 : 0;
      if (state & DFCS_INACTIVE) {
        Arrow(hdc, *rc, dir, Sys(COLOR_BTNHIGHLIGHT), off + 1);
        Arrow(hdc, *rc, dir, Sys(COLOR_BTNSHADOW), off);
      } else {
        Arrow(hdc, *rc, dir, text, off);
      }
      return 1;
    }
    case DFC_MENU: {
      // Menu marks are drawn black on white, ready to be used as masks.
      Fill(hdc, rc->left, rc->top, rc->right, rc->bottom, RGB(255, 255, 255));
      const int cx = (rc->left + rc->right) / 2, cy = (rc->top + rc->bottom) / 2;
      switch (state & 0xF) {
        case DFCS_MENUCHECK: CheckMark(hdc, cx, cy, RGB(0, 0, 0)); break;
        case DFCS_MENUBULLET: {
          // The right and bottom bounds are exclusive, so this is a 5 by 5 box with (cx, cy) in
          // its middle.
          HRGN rgn = CreateEllipticRgn(cx - 2, cy - 2, cx + 3, cy + 3);
          FillRgn(hdc, rgn, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
          DeleteObject(rgn);
          break;
        }
        case DFCS_MENUARROWRIGHT: Arrow(hdc, *rc, 2, RGB(0, 0, 0)); break;
        default: Arrow(hdc, *rc, 3, RGB(0, 0, 0)); break;
      }
      return 1;
    }
    default: return 0;
  }
}
