// The lookup combo's look: the button and the window it sits on, the text
// area beside it, the combo's own painting of a text that cannot be typed
// (list style, a grid cell, a focused grid), the themed push-button look of
// a list-style combo, the Keyflow frame and the mouse-over states.
#include <algorithm>

#include "keyflow/common/KFDrawUtils.h"
#include "keyflow/common/KFIntl.h"
#include "keyflow/common/KFPropAccess.h"
#include "keyflow/lookup/kfdblook.h"
#include "platform/data/DBFields.h"
#include "platform/gdi/Gdi.h"
#include "platform/win/Messages.h"
#include "platform/win/WinUser.h"

namespace {

// The platform edit draws its sunken border inside its client area.
constexpr int kBorderInset = 2;

bool GridHasRowLines(TWinControl* grid) { return kfGridHasOption(grid, u"dgRowLines"); }

// True just while the grid window itself has the input focus. Once the combo inside the grid is
// focused the answer is false, since one window holds the focus at a time. A null parent counts as
// not focused.
bool FocusedKfGrid(TWinControl* parent) {
  return parent && kfObjectInheritsFrom(parent, u"TkfDBGrid") && parent->Focused();
}

}  // namespace

// ---- button host and button --------------------------------------------------------------------

void TkfLookupBtnHost::Dispatch(TMessage& M) {
  // Result 1 tells Windows that the background has been dealt with, so nothing is erased under the
  // button while the combo draws the themed look across its whole face or while updates are held
  // back.
  if (M.Msg == WM_ERASEBKGND && EditControl && (EditControl->UseThemedDropDown() || EditControl->SkipUpdate)) {
    M.Result = 1;
    return;
  }
  TWinControl::Dispatch(M);
}

bool TkfLookupComboButton::ParentThemedLook() {
  TkfDBCustomLookupCombo* combo = Combo();
  return combo && combo->UseThemedDropDown();
}

// Excludes the themed look of a list-style combo, which covers the button as well, and a frame
// that is both enabled and transparent, where a themed part would hide what shows through.
bool TkfLookupComboButton::UseVistaDropDownPart() {
  TkfDBCustomLookupCombo* combo = Combo();
  if (!combo) return false;
  const TkfEditFrame* frame = combo->GetFrame();
  return kfUseThemes(this) && kfIsVistaOrLater() && !combo->UseThemedDropDown() &&
         !(frame->GetEnabled() && frame->GetTransparent());
}

// Reads the combo's flag, which DoMouseEnter and DoMouseLeave keep, and not the button's own
// FMouseInControl.
bool TkfLookupComboButton::ParentMouseInControl() {
  TkfDBCustomLookupCombo* combo = Combo();
  return combo && combo->FMouseInControl;
}

void TkfLookupComboButton::Paint() {
  TkfDBCustomLookupCombo* combo = Combo();
  if (!combo) {
    TkfComboButton::Paint();
    return;
  }
  // A grid's paint copy shows its cells without a button, except at design time. PaintText matches
  // this by giving the text of such a copy the full width.
  if (combo->SkipUpdate || (kfIsGridPaintCopy(combo) && !kfIsDesigning(combo))) return;
  // Handed over before any drawing, because DrawButtonFace reads it to decide whether an ellipsis
  // button still looks flat.
  combo->FMouseInButtonControl = FMouseInControl;
  const bool themes = kfUseThemes(combo);
  const bool focused = combo->Focused();
  const bool inGrid = kfObjectInheritsFrom(combo->GetParent(), u"TkfDBGrid");
  const TkfButtonEffects* effects = combo->GetButtonEffects();
  const TkfComboButtonStyle style = combo->GetButtonStyle();
  const TRect rect = GetClientRect();
  bool defaultDraw = true;
  // The combo draws the face only with themes off, and not for a transparent down arrow. A button
  // with a glyph of its own keeps it until the mouse, the focus or a grid cell calls for the drawn
  // face.
  if ((GetGlyph()->GetEmpty() || FMouseInControl || focused || inGrid) &&
      !(effects->GetTransparent() && style == cbsDownArrow) && !themes)
    combo->DrawButtonFace(GetCanvas(), rect, FState, GetControlState(), defaultDraw);
  // Still true when the condition above failed or the style is cbsCustom, which DrawButtonFace
  // leaves alone; then the inherited painting shows the glyph or the ellipsis.
  if (defaultDraw) {
    SetEllipsis(style == cbsEllipsis);
    TkfComboButton::Paint();
  }
  // A flat button gets its edge only under the mouse, with the focus or in a grid. The edge comes
  // last so that the face does not cover it.
  if ((FMouseInControl || !effects->GetFlat() || focused || inGrid) && !themes) {
    RECT r = rect;
    DrawEdge(GetCanvas()->GetHandle(), &r, FState == bsDown ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
  }
}

// ---- settings ----------------------------------------------------------------------------------

int TkfDBCustomLookupCombo::AutoButtonWidth() const { return std::max(GetSystemMetrics(SM_CXVSCROLL), 15); }

void TkfDBCustomLookupCombo::SetButtonStyle(TkfComboButtonStyle Value) {
  FButtonStyle = Value;
  UpdateButtonGlyph();
  FButton->Invalidate();
}

void TkfDBCustomLookupCombo::SetButtonGlyph(TBitmap* Value) {
  FButton->SetGlyph(Value);
  Invalidate();
}

// Zero is stored as zero and stands for the automatic width, the system's scroll bar width but at
// least 15: a scroll bar of 17 gives 17, one of 12 gives 15. UpdateButtonBounds follows because
// both the host and the text area depend on the button's width.
void TkfDBCustomLookupCombo::SetButtonWidth(int Value) {
  FButtonWidth = Value;
  FButton->SetWidth(Value == 0 ? AutoButtonWidth() : Value);
  UpdateButtonBounds();
}

// The text area ends at the button when there is one, so it has to be laid out again after the
// host is shown or hidden.
void TkfDBCustomLookupCombo::SetShowButton(bool Value) {
  FBtnControl->SetVisible(Value);
  SetEditRect();
  Invalidate();
}

void TkfDBCustomLookupCombo::SetController(TkfController* Value) {
  if (Value == FController) return;
  // The frame takes over the controller's settings when one is attached; detaching leaves the
  // frame as it is. An existing window is built again because CreateParams reads the frame.
  kfSetController(FController, Value, this);
  if (FController) {
    FFrame->Assign(FController->GetFrame());
    if (HandleAllocated()) RecreateWnd();
  }
}

void TkfDBCustomLookupCombo::SetPreciseEditRegion(bool Value) {
  if (Value == FPreciseEditRegion) return;
  FPreciseEditRegion = Value;
  if (HandleAllocated()) RecreateWnd();
}

// The condition for drawing the whole combo as one themed push button. Only a list style without
// automatic drop-down qualifies; the host's erasing, the button, PaintText and the mouse-over
// repaints all ask here, so they agree on the look.
bool TkfDBCustomLookupCombo::UseThemedDropDown() {
  return kfUseThemes(this) && kfIsVistaOrLater() && FStyle == csDropDownList && !FAutoDropDown;
}

// Design time counts as opaque whatever the frame says. The answer does not depend on the focus;
// callers add FFocused themselves where a focused combo is to be filled.
bool TkfDBCustomLookupCombo::isTransparentEffective() {
  return FFrame->GetTransparent() && FFrame->IsFrameEffective() && !kfIsDesigning(this);
}

void TkfDBCustomLookupCombo::UpdateButtonGlyph() {
  if (FButtonStyle == cbsCustom) return;
  if (FButtonStyle == cbsDownArrow && (FButtonEffects->GetFlat() || FButtonEffects->GetTransparent()))
    kfLoadDropDownGlyph(FButton);
}

void TkfDBCustomLookupCombo::CreateParams(TCreateParams& Params) {
  TCustomEdit::CreateParams(Params);
  // The edit window here honours a formatting rectangle on one line as well.
  Params.Style |= WS_CLIPCHILDREN;
  // CreateTransparent is read while the window's parameters are built. LookEnter and LookExit
  // switch it, so a window created while the combo is focused comes out opaque.
  if (isTransparentEffective() && FFrame->CreateTransparent) Params.ExStyle |= WS_EX_TRANSPARENT;
}

// Layout and painting both ask this, and must: if one counted the border and the other did not,
// text and button would sit two pixels off the drawn edge.
bool TkfDBCustomLookupCombo::DrawsBorder() const {
  return GetBorderStyle() == bsSingle && !FFrame->GetEnabled();
}

// ---- layout ------------------------------------------------------------------------------------

void TkfDBCustomLookupCombo::SetEditRect() {
  // Without a window there is no client area to measure and nothing to receive the message.
  if (!HandleAllocated()) return;
  // Laid out inside the border the edit draws in its client area; an
  // enabled frame draws its edges there instead of the border.
  const int border = DrawsBorder() ? kBorderInset : 0;
  const int width = GetClientWidth() - 2 * border;
  const int height = GetClientHeight() - 2 * border;
  // The rectangle is relative to the inside of the border, which is added back at the end. A
  // client height of 20 with a border of 2 gives height 16 and bottom 17, sent as 19.
  TRect r{0, 0, 0, height + 1};
  // Right to left, the area spans the full width. Otherwise it stops two pixels before the button:
  // with the host's left at 80 and a border of 2, right is 76 here and 78 once the border is added
  // back.
  if (UseRightToLeftAlignment()) r.right = width;
  else if (GetShowButton()) r.right = FBtnControl->GetLeft() - border - 2;
  else r.right = width - 2;
  TWinControl* parent = GetParent();
  // In a borderless grid cell the text keeps two pixels from the left. The top is 1 in a TkfDBGrid
  // without row lines and 2 otherwise, as in PaintText, which raises its top by one for row lines.
  if (GetBorderStyle() == bsNone && parent && kfObjectInheritsFrom(parent, u"TkfCustomDBGrid")) {
    r.left = 2;
    r.top = kfObjectInheritsFrom(parent, u"TkfDBGrid") && !GridHasRowLines(parent) ? 1 : 2;
  } else if (FFrame->IsFrameEffective()) {
    // Only left and top come from the frame; right and bottom keep the values set above, so the
    // text still stops before the button.
    TRect f{0, 0, 0, 0};
    FFrame->GetEditRectForFrame(f);
    r.left = f.left;
    r.top = f.top;
  } else if (GetBorderStyle() == bsNone) {
    r.left = r.top = 1;
  }
  const RECT rect{border + r.left, border + r.top, border + r.right, border + r.bottom};
  // This message sets the rectangle without repainting the edit, so a caller that needs a repaint
  // invalidates the combo itself.
  Perform(EM_SETRECTNP, 0, reinterpret_cast<LPARAM>(&rect));
}

// Works from the outside in: the host is placed in the combo, the button in the host, and the text
// area last, since SetEditRect measures from the host's left edge. It returns early while the host
// or the button does not exist yet.
void TkfDBCustomLookupCombo::UpdateButtonBounds() {
  if (!FBtnControl || !FButton) return;
  if (ComponentState().Contains(csDesigning) && FGrid) FGrid->SetBounds(0, GetHeight() + 1, 10, 10);
  // An effective frame draws its edges in the outer two pixels, so the host keeps clear of them.
  const int c = FFrame->IsFrameEffective() ? 2 : 0;
  const int border = DrawsBorder() ? kBorderInset : 0;
  const bool frame3D = DrawsBorder() && GetCtl3D();
  const int bw = FButton->GetWidth();
  const int clientHeight = GetClientHeight() - 2 * border;
  const int clientWidth = GetClientWidth() - 2 * border;
  if (UseRightToLeftAlignment()) {
    if (frame3D) FBtnControl->SetBounds(border, border + c, bw + 4, clientHeight - c);
    else FBtnControl->SetBounds(border + 1, border + c, bw + c, clientHeight - 2 * c);
  } else if (frame3D) {
    // Puts the host against the inside of the right border: a client width of 100, a border of 2
    // and a button of 17 give 2 + 96 - 17 = 81, so it ends at 98.
    FBtnControl->SetBounds(border + clientWidth - bw, border + c, bw, clientHeight - c);
  } else {
    // Here the place is measured from the control's full width. With a width of 100, a button of
    // 17 and an effective frame the host starts at 81 and leaves two pixels for the frame; without
    // a frame it reaches the edge.
    FBtnControl->SetBounds(GetWidth() - bw - c, c, bw, clientHeight - 2 * c);
  }
  // Without a border the button starts one pixel above its host and is one pixel taller, so the
  // host clips its top row while the bottoms still meet.
  if (GetBorderStyle() != bsNone) FButton->SetBounds(0, 0, bw, FBtnControl->GetHeight());
  else FButton->SetBounds(0, -1, bw, FBtnControl->GetHeight() + 1);
  SetEditRect();
}

void TkfDBCustomLookupCombo::RefreshButtonArea() {
  // Where the look is flat or transparent the parent may show through, so the same area of the
  // parent is invalidated too. The host's corner goes through screen coordinates to reach the
  // parent's client coordinates.
  if (FButtonEffects->GetFlat() || FButtonEffects->GetTransparent()) {
    if (TWinControl* parent = GetParent(); parent && parent->HandleAllocated()) {
      const TPoint origin = parent->ScreenToClient(FBtnControl->ClientToScreen(TPoint{0, 0}));
      const RECT r{origin.x, origin.y, origin.x + FBtnControl->GetWidth(), origin.y + FBtnControl->GetHeight()};
      InvalidateRect(parent->GetHandle(), &r, FALSE);
    }
  }
  FButton->Invalidate();
}

// ---- painting ----------------------------------------------------------------------------------

void TkfDBCustomLookupCombo::DrawButtonFace(TCanvas* Canvas, const TRect& Rect, TButtonState State,
                                            TControlState ControlState, bool& DefaultDraw) {
  // Leaves DefaultDraw as the caller set it, so a custom button is painted by the inherited code;
  // for the other styles it is cleared and this drawing stands alone.
  if (FButtonStyle == cbsCustom) return;
  DefaultDraw = false;
  if (FButtonStyle == cbsDownArrow) {
    kfDrawDropDownArrow(Canvas, Rect, State, GetEnabled(), ControlState);
  } else {
    const bool flat = FButtonEffects->GetFlat() && !FMouseInButtonControl && !Focused();
    kfDrawEllipsisButton(Canvas, Rect, State, GetEnabled(), flat, FButtonEffects->GetTransparent(), ControlState);
  }
}

void TkfDBCustomLookupCombo::PaintFrame(TCanvas* Canvas) { PaintEditFrame(this, FFrame.get(), Canvas, FFocused); }

// The platform edit paints only where typing is allowed, outside a focused Keyflow grid and
// outside a paint copy, and then only if the combo is focused or shows left-aligned text without
// an effective frame. A right-aligned display field is thus painted here until the combo gets the
// focus.
bool TkfDBCustomLookupCombo::PaintsItself() {
  TField* display = FGrid->GetDisplayFld();
  const bool leftText = !display || display->GetAlignment() == taLeftJustify;
  const bool focused = HandleAllocated() && Focused();
  return !(((leftText && !FFrame->IsFrameEffective()) || focused) && AllowsTyping() && !FocusedKfGrid(GetParent()) &&
           !kfIsPaintCopy(GetControlState()));
}

void TkfDBCustomLookupCombo::Paint() {
  if (!PaintsItself()) {
    if (GetDroppedDown()) PositionDropDown();
    TCustomEdit::Paint();
    // The edit's own painting would cover the frame, so the frame follows it. PaintText ends with
    // the frame for the same reason.
    if (FFrame->IsFrameEffective()) PaintFrame(GetCanvas());
  } else {
    PaintText();
  }
  if (GetShowButton()) FButton->Invalidate();
}

// Paints from back to front: border, background, then text, focus rectangle and frame. Each stage
// may shrink r, and the later ones work within what is left, so the order of the steps matters.
void TkfDBCustomLookupCombo::PaintText() {
  TCanvas* canvas = GetCanvas();
  const bool paintCopy = kfIsPaintCopy(GetControlState());
  const bool gridCopy = kfIsGridPaintCopy(this);
  TWinControl* parent = GetParent();
  const bool inGrid = kfIsInGrid(this);
  const bool inKfGrid = parent && kfObjectInheritsFrom(parent, u"TkfDBGrid");
  const bool focused = HandleAllocated() && Focused();
  const bool frameEffective = FFrame->IsFrameEffective();
  const bool transparent = isTransparentEffective();
  const bool themed = UseThemedDropDown();
  TField* field = GetField();
  TField* display = FGrid->GetDisplayFld();

  canvas->SetFont(GetFont());
  // Disabled text turns grey unless the combo's own colour is that grey, where it would vanish. In
  // a grid the text otherwise takes the grid's font colour.
  if (!GetEnabled() && GetColor() != clGrayText) canvas->GetFont()->SetColor(clGrayText);
  else if (inGrid && parent) canvas->GetFont()->SetColor(parent->GetFont()->GetColor());

  TRect r = GetClientRect();
  if (DrawsBorder()) {
    // A live cell of a Keyflow grid gets a one-pixel line, anything else the sunken edge of two
    // pixels; r is reduced by the same amount.
    if (inKfGrid && !paintCopy) {
      canvas->GetBrush()->SetColor(clWindowFrame);
      canvas->FrameRect(r);
      r = {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    } else {
      RECT edge = r;
      DrawEdge(canvas->GetHandle(), &edge, EDGE_SUNKEN, BF_RECT);
      r = {r.left + kBorderInset, r.top + kBorderInset, r.right - kBorderInset, r.bottom - kBorderInset};
    }
  }
  bool faceDrawn = false;
  canvas->GetBrush()->SetStyle(bsSolid);
  // An unfocused transparent combo and a grid's paint copy keep the background that is already
  // there.
  if (!(transparent && !FFocused) && !gridCopy) {
    // NonFocusColor applies only with an enabled frame, without the focus and when a colour is
    // set; otherwise the themed face or the combo's colour is used.
    if (!FFrame->GetEnabled() || FFocused || FFrame->NonFocusColor == clNone) {
      if (themed && kfUseThemes(this)) {
        const TRect face{r.left - 1, r.top - 1, r.right + 1, r.bottom + 1};
        kfDrawThemedButtonFace(GetDroppedDown(), FMouseInControl, face, canvas);
        // Remembered so that the fill before the text does not wipe out the themed face.
        faceDrawn = true;
      } else {
        canvas->GetBrush()->SetColor(GetColor());
        canvas->FillRect(r);
      }
    } else {
      canvas->GetBrush()->SetColor(FFrame->NonFocusColor);
      canvas->FillRect(GetClientRect());
      r = {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    }
  }
  if (GetShowButton() && !gridCopy) r.right = std::min(r.right, FBtnControl->GetLeft());

  String text;
  if (paintCopy && field) {
    // The field's own text will do when value and display are the same field, the value is null,
    // or the field is itself a lookup or calculated one. Otherwise the lookup data is positioned
    // first and the display field read from there.
    const bool ownText = FGrid->GetValueFld() == display || field->IsNull() || field->GetLookup() ||
                         field->GetCalculated();
    if (ownText) {
      text = field->GetDisplayText();
    } else {
      FGrid->SeekDataValue();
      text = display ? display->GetText() : String();
    }
  } else {
    text = GetText();
  }

  // A paint copy is never highlighted. The themed look shows no highlight colours either, as they
  // would clash with the button face.
  const bool highlight = !paintCopy && ((FStyle == csDropDownList && focused) || FocusedKfGrid(parent));
  if (highlight && !themed) {
    canvas->GetBrush()->SetColor(clHighlight);
    canvas->GetFont()->SetColor(clHighlightText);
  } else {
    canvas->GetBrush()->SetColor(GetColor());
  }

  int top = inKfGrid && GridHasRowLines(parent) ? 2 : 1;
  int left;
  if (inGrid) {
    left = 2;
  } else if (frameEffective) {
    FFrame->GetFrameTextPosition(left, top, FFocused);
  } else {
    left = top + 1;
  }
  // The position is computed here, which is why the text is later drawn with taLeftJustify. In a
  // width of 100, a text of 30 starts at 68 when right-aligned, or 69 beside a shown button of an
  // opaque frame, and at 35 when centred.
  if (field && !kfIsInInspector(this) && display) {
    const int textWidth = canvas->TextWidth(text);
    if (display->GetAlignment() == taRightJustify) {
      left = (r.right - r.left) - textWidth - 2;
      if (GetShowButton() && !kfIsInspectorPaintCopy(this) && !FFrame->GetTransparent()) ++left;
      if (frameEffective) left -= FFrame->NonFocusTextOffsetX;
    } else if (display->GetAlignment() == taCenter) {
      left = ((r.right - r.left) - textWidth) / 2;
    }
  }
  // Comes after the grey, grid and highlight colours and so overrides them. The transparent font
  // colour is tried first, then the frame's general colour for the unfocused state.
  if (!FFocused) {
    if (transparent && FFrame->NonFocusTransparentFontColor != clNone)
      canvas->GetFont()->SetColor(FFrame->NonFocusTransparentFontColor);
    else if (FFrame->GetEnabled() && FFrame->NonFocusFontColor != clNone)
      canvas->GetFont()->SetColor(FFrame->NonFocusFontColor);
  }
  BYTE flags = 0;
  // Set where the background must survive: a themed face, a grid's copy or an unfocused
  // transparent combo. Otherwise r is filled with the brush chosen above, which also paints the
  // highlight.
  if (faceDrawn || gridCopy || (transparent && !FFocused)) flags |= kfdtNoFill;
  if (!(flags & kfdtNoFill)) canvas->FillRect(r);
  kfDrawAlignedText(canvas, r, left - 1, top - 1, text, taLeftJustify, flags);

  if (highlight && !themed) {
    TRect focus = r;
    if (DrawsBorder()) focus = {focus.left + 1, focus.top + 1, focus.right, focus.bottom - 1};
    canvas->GetFont()->SetColor(clBlack);
    canvas->GetBrush()->SetColor(clWhite);
    canvas->DrawFocusRect(focus);
  }
  if (frameEffective) PaintFrame(canvas);
}

// ---- focus and mouse looks ---------------------------------------------------------------------

void TkfDBCustomLookupCombo::LookEnter() {
  SetEditRect();
  if (FButtonEffects->GetFlat()) FButton->Invalidate();
  // Switched off while focused and back on in LookExit. FFocused is set before the repaint runs,
  // so PaintText already fills the background.
  if (isTransparentEffective()) FFrame->CreateTransparent = false;
  FFocused = true;
  Invalidate();
}

void TkfDBCustomLookupCombo::LookExit() {
  if (FButtonEffects->GetFlat()) FButton->Invalidate();
  FFocused = false;
  Invalidate();
  if (isTransparentEffective()) {
    FFrame->CreateTransparent = true;
    SetEditRect();
  }
  // With an enabled frame, the area around and behind the combo may hold remains of the focused
  // look, so it is refreshed as well.
  if (FFrame->GetEnabled()) InvalidateTransparentArea(this, true);
}

void TkfDBCustomLookupCombo::DoMouseEnter() {
  try {
    if (OnMouseEnter) OnMouseEnter(this);
  } catch (...) {
    // An exception of the handler ends the mouse-over, unreported.
    return;
  }
  // A frame that treats the mouse like the focus is painted at once in its focused look.
  // FMouseInControl then stays unset, and DoMouseLeave takes the matching branch to paint the
  // unfocused look.
  if (FFrame->IsFrameEffective() && !FFocused && FFrame->MouseEnterSameAsFocus) {
    PaintEditFrame(this, FFrame.get(), GetCanvas(), true);
    return;
  }
  FMouseInControl = true;
  // Only the themed face changes with the mouse, so the other looks need no repaint.
  if (UseThemedDropDown()) Invalidate();
}

void TkfDBCustomLookupCombo::DoMouseLeave() {
  if (OnMouseLeave) OnMouseLeave(this);
  if (FFrame->IsFrameEffective() && !FFocused && FFrame->MouseEnterSameAsFocus) {
    PaintEditFrame(this, FFrame.get(), GetCanvas(), false);
    if (isTransparentEffective()) FFrame->CreateTransparent = true;
    SetEditRect();
    return;
  }
  FMouseInControl = false;
  if (UseThemedDropDown()) Invalidate();
}
