// The painting of TkfDBCustomEdit: the edit draws its text itself when the
// platform edit cannot show it as wanted (unfocused with a frame or with
// right or centred text, a list that cannot be edited, a cell of a focused
// grid, a copy painted into a grid cell), and it handles the transparent
// look and the mouse-over state.
#include <algorithm>

#include "keyflow/common/KFDrawUtils.h"
#include "keyflow/common/KFEditFrame.h"
#include "keyflow/common/KFPropAccess.h"
#include "keyflow/edits/KFDBEdit.h"
#include "platform/data/DBFields.h"
#include "platform/gdi/Gdi.h"


// The one test for the transparent look, shared by erasing, painting and window creation. At
// design time it is false, so the edit is then drawn opaque.
bool TkfDBCustomEdit::isTransparentEffective() {
  const TkfEditFrame* frame = GetFrame();
  return frame->GetTransparent() && frame->IsFrameEffective() && !kfIsDesigning(this);
}

// An inspector shows its values left-aligned whatever the edit is set to; elsewhere the alignment
// depends on whether a field is bound.
TAlignment TkfDBCustomEdit::EffectiveAlignment() {
  if (kfIsInInspector(this)) return taLeftJustify;
  return GetField() ? FAlignment : FUnboundAlignment;
}

// True while the focus is on the Keyflow grid itself and not on this edit inside it; the edit then
// draws itself highlighted, like a selected cell.
bool TkfDBCustomEdit::FocusedGridCase() {
  TWinControl* parent = GetParent();
  return parent && kfObjectInheritsFrom(parent, u"TkfDBGrid") && parent->Focused();
}

TRect TkfDBCustomEdit::GetTextClientRect() {
  TRect r = GetClientRect();
  const int button = ButtonWidth();
  if (button > 0 && GetShowButton()) {
    // An enabled frame costs one more pixel beside the button: a client width of 100 with a 17
    // pixel button leaves the text 82. Right-to-left reading has the cut on the left side.
    const int cut = button + (GetFrame()->GetEnabled() ? 1 : 0);
    if (GetBiDiMode() == bdRightToLeft) r.left += cut;
    else r.right -= cut;
  }
  return r;
}

// The offset moves the top left corner alone; right and bottom stay, so shifted text is still
// clipped at the original edges.
void TkfDBCustomEdit::DrawEditText(TCanvas* canvas, TRect rect, UINT flags, const String& text, int x, int y) {
  rect.left += x;
  rect.top += y;
  canvas->TextRect(rect, rect.left, rect.top, text);
  (void)flags;
}

void TkfDBCustomEdit::PaintFrame(TCanvas* canvas) { PaintEditFrame(this, GetFrame(), canvas, FFocused); }

void TkfDBCustomEdit::DrawFocusRect(const TRect& rect) {
  if (TCanvas* canvas = GetCanvas()) canvas->DrawFocusRect(rect);
}

bool TkfDBCustomEdit::NeedsCustomPaint() {
  const bool frameEffective = GetFrame()->IsFrameEffective();
  // Focus lifts just the first reason, alignment or frame. The other three hold with focus too.
  return ((EffectiveAlignment() != taLeftJustify || frameEffective) && !FFocused) || !CanEditText() ||
         FocusedGridCase() || kfIsPaintCopy(GetControlState());
}

void TkfDBCustomEdit::Paint() {
  if (!NeedsCustomPaint()) {
    TkfCustomMaskEdit::Paint();
    // The frame goes on after the inherited painting, which could otherwise cover it.
    if (GetFrame()->IsFrameEffective() || kfObjectInheritsFrom(this, u"TkfImageCombo")) {
      AfterPaint();
      PaintFrame(GetCanvas());
    }
    return;
  }
  CustomPaint(nullptr, 0);
}

void TkfDBCustomEdit::CustomPaint(HDC copyDC, int cellHeight) {
  TCanvas* canvas = GetCanvas();
  // Two kinds of copy are told apart below: paintCopy decides where the text comes from, gridCopy
  // leaves out background and button.
  const bool paintCopy = kfIsPaintCopy(GetControlState());
  const bool gridCopy = kfIsGridPaintCopy(this);
  const bool inGrid = kfIsInGrid(this);
  const bool inspector = kfIsInInspector(this);
  const bool frameEffective = GetFrame()->IsFrameEffective();
  const bool transparent = isTransparentEffective();
  const bool focused = HandleAllocated() && Focused();
  TWinControl* parent = GetParent();
  const bool parentKfGrid = parent && kfObjectInheritsFrom(parent, u"TkfDBGrid");
  const bool bordered = DrawsBorder();
  TkfEditFrame* frame = GetFrame();
  TField* field = GetField();

  // A copy for a grid draws on the grid's context.
  TCanvas copyCanvas;
  if (copyDC) {
    copyCanvas.SetHandle(copyDC);
    canvas = &copyCanvas;
  }
  canvas->SetFont(GetFont());
  TRect r = GetClientRect();
  // The first match wins: grey for a disabled edit, then the colour the grid has set on its
  // context, then the font colour of the parent grid.
  if (!GetEnabled() && GetFont()->GetColor() != clGrayText) canvas->GetFont()->SetColor(clGrayText);
  else if (gridCopy && copyDC) canvas->GetFont()->SetColor(static_cast<TColor>(GetTextColor(copyDC)));
  else if (inGrid && parent) canvas->GetFont()->SetColor(parent->GetFont()->GetColor());

  // The border: the platform edit's sunken one, a plain line inside the Keyflow grid.
  int inset = 0;
  if (bordered) {
    if (!paintCopy && parentKfGrid) {
      canvas->GetBrush()->SetColor(clWindowFrame);
      canvas->FrameRect(r);
      inset = 1;
    } else {
      // Without BF_ADJUST the call leaves r as it is, so the border's width is kept in inset and
      // taken off later, from the fill area and the text area alike.
      DrawEdge(canvas->GetHandle(), &r, EDGE_SUNKEN, BF_RECT);
      inset = 2;
    }
  }
  canvas->GetBrush()->SetStyle(bsSolid);
  canvas->GetBrush()->SetColor(GetColor());
  r = {r.left + inset, r.top + inset, r.right - inset, r.bottom - inset};
  // A transparent edit without focus must leave its background alone, and a grid copy leaves it to
  // the grid.
  if (!(transparent && !FFocused) && !gridCopy) {
    if (!frame->GetEnabled() || FFocused || frame->NonFocusColor == clNone) {
      canvas->FillRect(r);
    } else {
      canvas->GetBrush()->SetColor(frame->NonFocusColor);
      canvas->FillRect(GetClientRect());
    }
  }

  // A grid copy shows no button, so its text may use the full width.
  TRect textRect = (!GetShowButton() || gridCopy) ? GetClientRect() : GetTextClientRect();
  textRect = {textRect.left + inset, textRect.top + inset, textRect.right - inset, textRect.bottom - inset};

  String text;
  // A copy reads the field instead of the edit's text: the mapped text first, then the blob's
  // content, then the display text.
  if (paintCopy && field) {
    String mapped;
    if (GetFieldMapText(field->GetAsString(), mapped)) text = mapped;
    else if (IsTextBlobField()) text = field->GetAsString();
    else text = field->GetDisplayText();
  } else if (field && IsTextBlobField()) {
    text = field->GetAsString();
  } else {
    text = GetEditText();
  }

  // A copy is not highlighted. Otherwise the highlight marks a focused edit whose text cannot be
  // typed into, while its list is closed, or the cell of a focused grid.
  const bool highlight = !paintCopy && ((!CanEditText() && focused && !GetDroppedDown()) || FocusedGridCase());
  if (highlight) {
    canvas->GetBrush()->SetColor(clHighlight);
    canvas->GetFont()->SetColor(clHighlightText);
  }

  int margin;
  // The margin serves twice: as the top offset of the text and as its distance from the right edge
  // when right-aligned.
  if (inspector) margin = 1;
  else if (inGrid) margin = parentKfGrid && kfGridHasAnyRowLines(parent) ? 2 : 1;
  else if (FocusedGridCase() || (focused && parentKfGrid)) margin = bordered ? 3 : 2;
  else margin = 1;
  int x;
  if (inGrid) {
    x = 2;
  } else if (frameEffective) {
    frame->GetFrameTextPosition(x, margin, FFocused);
  } else {
    x = margin + 1;
  }
  const TAlignment alignment = EffectiveAlignment();
  // Replaced before the width is measured, so that alignment fits the characters really drawn.
  if (GetPasswordChar()) text = String(text.size(), GetPasswordChar());
  const int textWidth = canvas->TextWidth(text);
  if (alignment == taRightJustify) {
    int right = gridCopy ? GetClientRect().right : GetShowButton() ? TextRightEdge() : textRect.right;
    if (GetShowButton() && !gridCopy && frame->GetTransparent()) --right;
    // From the text rectangle's left edge, where the text is laid out.
    x = right - textRect.left - textWidth - margin - 1;
    if (frameEffective) x -= frame->NonFocusTextOffsetX;
  } else if (alignment == taCenter) {
    // A text 30 wide in a rectangle from 0 to 100 starts at 35.
    x = (textRect.left + textRect.right - textWidth) / 2;
  }
  int y = margin;
  if (paintCopy && !inGrid) --x;
  --x;

  BYTE flags = 0;
  if (GetWordWrap()) flags |= kfdtWordBreak;
  if (gridCopy || (transparent && !FFocused)) flags |= kfdtNoFill;
  // Inside a grid the text area reaches down to the cell's height as passed in, or to the bottom
  // of the client area if none was given.
  if (inGrid) textRect.bottom = (paintCopy && cellHeight > 0) ? textRect.top + cellHeight : GetClientRect().bottom;

  if (!FFocused) {
    // The transparent font colour goes before the frame's non-focus colour; clNone means that no
    // colour is set and the next choice applies.
    if (transparent && frame->NonFocusTransparentFontColor != clNone)
      canvas->GetFont()->SetColor(frame->NonFocusTransparentFontColor);
    else if (frame->GetEnabled() && frame->NonFocusFontColor != clNone)
      canvas->GetFont()->SetColor(frame->NonFocusFontColor);
  }
  int dx = x;
  int dy = y - 1;
  // With focus the frame takes one pixel on each side for a single border and two for others. The
  // text then sits at a fixed offset, replacing the x and y worked out above.
  if (frameEffective && FFocused) {
    const int shrink = TkfEditFrame::IsSingleBorderStyle(frame->FocusStyle) ? 1 : 2;
    textRect = {textRect.left + shrink, textRect.top + shrink, textRect.right - shrink, textRect.bottom - shrink};
    dx = 1;
    dy = 0;
  }
  if (IsOwnerDraw() || HasCustomDraw()) {
    DrawEditText(canvas, textRect, 0, text, dx, dy);
  } else {
    TAlignment drawn = alignment;
    // Right-to-left reading turns left alignment into right.
    if (GetBiDiMode() == bdRightToLeft && alignment == taLeftJustify) drawn = taRightJustify;
    // The right-aligned start is worked out above: the text is laid out from there.
    if (drawn == taRightJustify && GetBiDiMode() != bdRightToLeft) drawn = taLeftJustify;
    kfDrawAlignedText(canvas, textRect, dx, dy, text, drawn, flags);
  }
  if (frameEffective) PaintFrame(canvas);
  if (highlight) {
    TRect focus = textRect;
    if (bordered) focus = {focus.left + 1, focus.top + 1, focus.right, focus.bottom - 1};
    // The focus rectangle is inset for the border, and one pixel narrower on the right unless the
    // edit is in a grid or has a focused frame.
    if (!(frameEffective && FFocused) && !inGrid) --focus.right;
    canvas->GetBrush()->SetColor(clHighlight);
    canvas->FrameRect(focus);
    // The highlight colours are replaced by black on white before the dotted rectangle is drawn
    // over the frame.
    canvas->GetFont()->SetColor(clBlack);
    canvas->GetBrush()->SetColor(clWhite);
    canvas->DrawFocusRect(focus);
  }
  // The context belongs to the caller, so it is detached before copyCanvas goes out of scope.
  if (copyDC) copyCanvas.SetHandle(nullptr);
}

void TkfDBCustomEdit::CreateParams(TCreateParams& Params) {
  TkfCustomMaskEdit::CreateParams(Params);
  // The style is read when the window is created, so a later change of CreateTransparent takes
  // effect only once the window is created anew, as DoMouseLeave does. Otherwise the bit is
  // removed, even if the inherited method set it.
  if (isTransparentEffective() && GetFrame()->CreateTransparent) Params.ExStyle |= WS_EX_TRANSPARENT;
  else Params.ExStyle &= ~static_cast<DWORD>(WS_EX_TRANSPARENT);
}

void TkfDBCustomEdit::CreateWnd() {
  TkfCustomMaskEdit::CreateWnd();
  // A parent that clips its children does not paint beneath them, and a transparent edit would
  // then have no background to show.
  if (isTransparentEffective() && GetParent()) kfClearClipChildren(GetParent());
}

void TkfDBCustomEdit::CMMouseEnter(TMessage& M) {
  try {
    TkfCustomMaskEdit::CMMouseEnter(M);
  } catch (...) {
    // An exception of the event ends the handling, unreported.
    return;
  }
  DoMouseEnter();
}

void TkfDBCustomEdit::CMMouseLeave(TMessage& M) {
  // A leave message can arrive with the pointer still over the edit; it is then ignored, or the
  // hot look would flicker. Right and bottom are exclusive: in a width of 100, 99 is inside and
  // 100 is outside.
  if (HandleAllocated()) {
    POINT p{};
    GetCursorPos(&p);
    const TPoint local = ScreenToClient(TPoint{p.x, p.y});
    const TRect client = GetClientRect();
    if (local.x >= client.left && local.x < client.right && local.y >= client.top && local.y < client.bottom) return;
  }
  try {
    TkfCustomMaskEdit::CMMouseLeave(M);
  } catch (...) {
    return;
  }
  DoMouseLeave();
}

void TkfDBCustomEdit::DoMouseEnter() {
  TkfEditFrame* frame = GetFrame();
  // With this setting the frame is drawn at once as if focused, and FMouseInControl is left
  // untouched; DoMouseLeave tests the same condition to undo it.
  if (frame->IsFrameEffective() && !FFocused && frame->MouseEnterSameAsFocus) {
    PaintEditFrame(this, frame, GetCanvas(), true);
    return;
  }
  FMouseInControl = true;
}

void TkfDBCustomEdit::DoMouseLeave() {
  TkfEditFrame* frame = GetFrame();
  if (frame->IsFrameEffective() && !FFocused && frame->MouseEnterSameAsFocus) {
    PaintEditFrame(this, frame, GetCanvas(), false);
    if (isTransparentEffective()) {
      // Must be set before RecreateWnd, because CreateParams reads it while the new window is
      // made.
      frame->CreateTransparent = true;
      RecreateWnd();
    }
    return;
  }
  FMouseInControl = false;
}
