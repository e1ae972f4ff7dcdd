/*
 * Gives a data-aware edit a button that opens a dialog through OnCustomDlg, or whatever a derived
 * class drops down. The combo holds a small host window, and the host holds the button. A press on
 * the button or on list-style text, F4 and Alt with an arrow lead to ToggleDropDown, which calls
 * CloseUp or DropDown; Patch[2] moves the button's action from the press to the click. Painting is
 * shared between host, button and combo: the combo's SkipUpdate silences the other two while the
 * parent repaints beneath them. UpdateButtonBounds places the host first, because SetEditRect
 * measures the text area from the host's left edge.
 */
#include "keyflow/edits/kfdotdot.h"

#include <algorithm>

#include "keyflow/common/KFDrawUtils.h"
#include "keyflow/common/KFPropAccess.h"
#include "platform/classes/TypInfo.h"
#include "platform/gdi/Gdi.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/win/Messages.h"
#include "platform/win/WinUser.h"

using namespace orv::detail;

template <>
PTypeInfo TypeInfoOf<TkfComboButtonStyle>() {
  // Built on the first call and kept for the whole run, so callers may hold on to the returned
  // address.
  static const TTypeInfo info = MakeEnumType("TkfComboButtonStyle", {u"cbsEllipsis", u"cbsDownArrow", u"cbsCustom"});
  return &info;
}

namespace {

// The inset of the platform edit's own border, drawn inside its client area.
int BorderInset(const TkfDBCustomEdit* edit) { return edit->GetBorderStyle() == bsSingle ? 2 : 0; }

}  // namespace

// ---- TBtnWinControl ------------------------------------------------------------------------------

ORV_COMPONENT_IMPL(TBtnWinControl, TWinControl)

TBtnWinControl::TBtnWinControl(TComponent* AOwner)
    : TWinControl(AOwner), EditControl(dynamic_cast<TkfDBCustomCombo*>(AOwner)) {
  // EditControl is null when the owner is not a TkfDBCustomCombo; Dispatch then leaves the
  // messages to TWinControl.
  FControlStyle.Include(csReplicatable);
}

void TBtnWinControl::Dispatch(TMessage& M) {
  switch (M.Msg) {
    case WM_ERASEBKGND:
      if (EditControl) {
        EraseHostBackground(M);
        return;
      }
      break;
    case CM_MOUSELEAVE:
      TWinControl::Dispatch(M);
      if (EditControl) MouseLeft();
      return;
    default: break;
  }
  TWinControl::Dispatch(M);
}

// Setting Result to 1 tells Windows the background is done, so what lies beneath stays visible.
// Only a combo that is neither a grid's paint copy nor in a transparent frame gets the ordinary
// erase.
void TBtnWinControl::EraseHostBackground(TMessage& M) {
  TkfDBCustomCombo* combo = EditControl;
  if (combo->UseThemedComboPaint() || combo->SkipUpdate) {
    M.Result = 1;
    return;
  }
  const bool gridCopy = kfIsGridPaintCopy(combo);
  const bool transparent = combo->GetFrame()->GetTransparent();
  if (!gridCopy && !transparent) {
    TWinControl::Dispatch(M);
    return;
  }
  M.Result = 1;
  const TkfButtonEffects* effects = combo->GetButtonEffects();
  TWinControl* parent = combo->GetParent();
  if (gridCopy || !parent || !(effects->GetFlat() || effects->GetTransparent())) return;
  // GetKeyState is negative while the key is down, so this goes on only during a real press of the
  // left button on this combo's button.
  if (GetKeyState(VK_LBUTTON) >= 0 || combo->FButton->GetState() != bsDown) return;
  // The press repaints the parent under the host at once, so that the
  // transparent look survives it.
  const TPoint origin = parent->ScreenToClient(ClientToScreen(TPoint{0, 0}));
  // The host's rectangle in the parent's client coordinates, as InvalidateRect on the parent's
  // window needs it.
  const RECT r{origin.x, origin.y, origin.x + GetWidth(), origin.y + GetHeight()};
  // Updating the parent can send this host another erase message; the flag makes that call return
  // at the top and keeps the button from painting. It must be cleared on an exception too, or the
  // button would stay undrawn.
  combo->SkipUpdate = true;
  try {
    InvalidateRect(parent->GetHandle(), &r, TRUE);
    parent->Update();
  } catch (...) {
    combo->SkipUpdate = false;
    throw;
  }
  combo->SkipUpdate = false;
}

void TBtnWinControl::MouseLeft() {
  TkfDBCustomCombo* combo = EditControl;
  // Only a flat button looks different once the pointer has gone, and a focused combo keeps its
  // raised look.
  if (!combo->GetButtonEffects()->GetFlat() || combo->Focused()) return;
  if (combo->GetFrame()->GetTransparent()) {
    if (IsParentTransparent(this)) {
      InvalidateTransparentArea(this, false);
    } else if (TWinControl* parent = combo->GetParent(); parent && parent->HandleAllocated()) {
      // The border around the host is redrawn as well: with an offset of 2, a host 17 wide
      // invalidates 21 pixels of the parent.
      const int offset = combo->GetBorderStyle() == bsSingle ? 2 : 0;
      const TPoint origin = parent->ScreenToClient(ClientToScreen(TPoint{0, 0}));
      const RECT r{origin.x - offset, origin.y - offset, origin.x + GetWidth() + offset,
                   origin.y + GetHeight() + offset};
      InvalidateRect(parent->GetHandle(), &r, TRUE);
    }
  }
  Repaint();
}

// ---- TkfComboDlgButton ---------------------------------------------------------------------------

ORV_COMPONENT_IMPL(TkfComboDlgButton, TkfComboButton)

TkfDBCustomCombo* TkfComboDlgButton::Combo() const { return dynamic_cast<TkfDBCustomCombo*>(GetOwner()); }

bool TkfComboDlgButton::ParentThemedLook() {
  TkfDBCustomCombo* combo = Combo();
  return combo && combo->UseThemedComboPaint();
}

bool TkfComboDlgButton::UseVistaDropDownPart() {
  TkfDBCustomCombo* combo = Combo();
  if (!combo) return false;
  const TkfEditFrame* frame = combo->GetFrame();
  // The themed drop-down part is ruled out when the whole combo is painted themed, and when an
  // enabled frame is transparent, as the part would cover what shows through.
  return kfUseThemes(combo) && kfIsVistaOrLater() && !combo->UseThemedComboPaint() &&
         !(frame->GetEnabled() && frame->GetTransparent());
}

bool TkfComboDlgButton::ParentMouseInControl() {
  TkfDBCustomCombo* combo = Combo();
  // Reads the copy that Paint stores in the combo, not the button's own FMouseInControl.
  return combo && combo->FMouseInButtonControl;
}

bool TkfComboDlgButton::ParentDroppedDown() {
  TkfDBCustomCombo* combo = Combo();
  return combo && combo->GetDroppedDown();
}

void TkfComboDlgButton::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TkfDBCustomCombo* combo = Combo();
  // With Patch[2] set, the press does only the base work and ButtonClick opens the combo later.
  // ButtonClick returns at once without Patch[2], so one click does not act twice.
  if (!combo || combo->Patch[2] || Button != mbLeft) {
    TkfComboButton::MouseDown(Button, Shift, X, Y);
    if (combo) combo->RefreshButtonArea();
    return;
  }
  // The press itself toggles the combo.
  if (combo->GetDroppedDown() && !combo->Focused()) {
    // An open combo may have lost the focus to what it dropped down. It takes the focus back
    // before closing, and if that fails the press is given up.
    if (combo->CanFocus()) combo->SetFocus();
    if (!combo->Focused()) return;
  }
  // The base call may run code that opens the combo. Comparing with the state before it keeps the
  // toggle below from closing what this same press has just opened.
  const bool wasDropped = combo->GetDroppedDown();
  TkfComboButton::MouseDown(Button, Shift, X, Y);
  // The pressed look has to appear now: the toggle may run a dialog that returns only when the
  // user closes it.
  if (!IsParentTransparent(combo)) Repaint();
  if (combo->GetDroppedDown() && !wasDropped) return;
  combo->ToggleDropDown();
}

void TkfComboDlgButton::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TkfComboButton::MouseUp(Button, Shift, X, Y);
  if (TkfDBCustomCombo* combo = Combo()) combo->RefreshButtonArea();
}

void TkfComboDlgButton::Paint() {
  TkfDBCustomCombo* combo = Combo();
  if (!combo) {
    TkfComboButton::Paint();
    return;
  }
  // Nothing may be drawn while the parent repaints under the host, or the button would cover the
  // background being renewed. A grid's paint copy shows no button except in the designer.
  if (combo->SkipUpdate || (kfIsGridPaintCopy(combo) && !kfIsDesigning(combo))) return;
  // Stored for ParentMouseInControl, which the base button's code can ask while painting.
  combo->FMouseInButtonControl = FMouseInControl;
  const bool themes = kfUseThemes(combo);
  const bool focused = combo->Focused();
  const bool inGrid = combo->ParentIs(u"TkfDBGrid");
  const TkfButtonEffects* effects = combo->GetButtonEffects();
  const TkfComboButtonStyle style = combo->GetButtonStyle();
  // DrawButtonFace clears this when it has drawn the whole face itself. It stays true for
  // cbsCustom, for themes and for an idle button with a glyph, and then the base Paint draws.
  bool drawGlyph = true;
  if ((GetGlyph()->GetEmpty() || FMouseInControl || focused || inGrid) &&
      !(effects->GetTransparent() && style == cbsDownArrow) && !themes)
    combo->DrawButtonFace(GetCanvas(), GetClientRect(), drawGlyph, GetControlState(), FState);
  if (drawGlyph) {
    SetEllipsis(style == cbsEllipsis);
    TkfComboButton::Paint();
  }
  // A flat button shows its edge only under the pointer, with focus or in a grid; one that is not
  // flat shows it at rest too. Themes bring their own edge.
  if ((FMouseInControl || !effects->GetFlat() || focused || inGrid) && !themes) {
    RECT r = GetClientRect();
    DrawEdge(GetCanvas()->GetHandle(), &r, FState == bsDown ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
  }
}

// ---- TkfDBCustomCombo ----------------------------------------------------------------------------

ORV_COMPONENT_IMPL_PUBLISHED(TkfDBCustomCombo, TkfDBCustomEdit) {
  p.Object("ButtonEffects", &TkfDBCustomCombo::GetButtonEffects, &TkfDBCustomCombo::SetButtonEffects);
}

TkfDBCustomCombo::TkfDBCustomCombo(TComponent* AOwner) : TkfDBCustomEdit(AOwner) {
  // The host's constructor casts its owner to TkfDBCustomCombo. That works here because the object
  // already has this type once this constructor's body runs.
  auto* host = new TBtnWinControl(this);
  FBtnControl = host;
  host->SetBounds(0, 0, std::max(GetSystemMetrics(SM_CXVSCROLL) + 4, 17), 17);
  host->SetVisible(true);
  host->SetParent(this);
  // Owner and parent differ on purpose: Combo() finds the combo through the owner, while the host
  // as parent gives the button its window to draw in.
  FButton = new TkfComboDlgButton(this);
  FButton->SetBounds(0, 0, host->GetWidth(), host->GetHeight());
  FButton->SetWidth(AutoButtonWidth());
  FButton->SetParent(host);
  FButton->OnClick = [this](TObject* sender) { ButtonClick(sender); };
  FButton->OnMouseDown = [](TObject*, TMouseButton, TShiftState, int, int) {};
  FButton->OnMouseUp = [](TObject*, TMouseButton, TShiftState, int, int) {};
  // Turning on a flat or transparent look can call for a loaded arrow glyph, so the glyph is
  // refreshed before the redraw.
  FButtonEffects = std::make_unique<TkfComboButtonEffects>(this, FButton, [this] {
    RefreshButtonGlyph();
    Invalidate();
  });
}

TkfDBCustomCombo::~TkfDBCustomCombo() {
  // The effects object holds the button's pointer and goes first. The host is not deleted here; it
  // goes with the components the combo owns.
  FButtonEffects.reset();
  delete FButton;
  FButton = nullptr;
}

// As wide as the system's scroll bar, but at least 15: a scroll bar of 17 gives 17, one of 13
// gives 15.
int TkfDBCustomCombo::AutoButtonWidth() const { return std::max(GetSystemMetrics(SM_CXVSCROLL), 15); }

void TkfDBCustomCombo::SetStyle(TkfDBLookupComboStyle value) {
  // Other styles are ignored without an error, and the old one stays.
  if (value != csDropDown && value != csDropDownList) return;
  if (value == FStyle) return;
  FStyle = value;
  Invalidate();
}

void TkfDBCustomCombo::SetShowButton(bool value) {
  if (FBtnControl->GetVisible() == value) return;
  FBtnControl->SetVisible(value);
  // While the form loads this can wait, because Loaded lays out the button and the text area.
  if (!ComponentState().Contains(csLoading)) SetEditRect();
  Invalidate();
}

void TkfDBCustomCombo::SetButtonStyle(TkfComboButtonStyle value) {
  if (value == FButtonStyle) return;
  FButtonStyle = value;
  RefreshButtonGlyph();
  FButton->Invalidate();
}

void TkfDBCustomCombo::RefreshButtonGlyph() {
  if (FButtonStyle == cbsCustom) return;
  // A transparent arrow button skips DrawButtonFace, and a flat one with a glyph does so at rest,
  // so the base Paint needs a real arrow bitmap. A custom style keeps the bitmap given to
  // SetButtonGlyph.
  if (FButtonStyle == cbsDownArrow && (FButtonEffects->GetFlat() || FButtonEffects->GetTransparent()))
    kfLoadDropDownGlyph(FButton);
}

void TkfDBCustomCombo::SetButtonGlyph(TBitmap* value) {
  FButton->SetGlyph(value);
  FButton->Invalidate();
}

void TkfDBCustomCombo::SetButtonWidth(int value) {
  if (value == FButtonWidth) return;
  FButtonWidth = value;
  // 0 stands for automatic and is stored as 0, so Loaded can work the width out again from the
  // system's current metrics.
  FButton->SetWidth(value == 0 ? AutoButtonWidth() : value);
  UpdateButtonBounds();
}

void TkfDBCustomCombo::SetLimitEditRect(bool value) {
  if (value == FLimitEditRect) return;
  FLimitEditRect = value;
  Relayout();
  // A combo without a window needs no more than the stored flag, which is there when the window is
  // first made.
  if (HandleAllocated()) RecreateWnd();
}

bool TkfDBCustomCombo::UseThemedComboPaint() {
  // The pointer is null until the end of the constructor and again from the start of the
  // destructor, and this may be asked at those times too.
  if (FButtonEffects && FButtonEffects->GetFlat()) return false;
  return kfUseThemes(this) && kfIsVistaOrLater() && !CanEditText() && !GetFrame()->GetEnabled();
}

void TkfDBCustomCombo::Loaded() {
  if (FButtonWidth == 0) FButton->SetWidth(AutoButtonWidth());
  if (GetParent() || GetOwner()) UpdateButtonBounds();
  TkfDBCustomEdit::Loaded();
}

void TkfDBCustomCombo::SetEditRect() {
  if (!HandleAllocated()) return;
  // Laid out inside the border the platform edit draws in its client area.
  const int border = BorderInset(this);
  const int width = GetClientWidth() - 2 * border;
  const int height = GetClientHeight() - 2 * border;
  TRect r{0, 0, 0, height + 1};
  if (UseRightToLeftAlignment()) r.right = width;
  else if (GetShowButton()) r.right = FBtnControl->GetLeft() - border - 2;
  else r.right = width - 2;
  if (GetFrame()->IsFrameEffective()) {
    TRect f{0, 0, 0, 0};
    // Only the left and top of the frame's rectangle are used; right and bottom stay as worked out
    // from the button and the client height.
    GetFrame()->GetEditRectForFrame(f);
    r.left = f.left;
    r.top = f.top;
  } else if (GetBorderStyle() == bsNone) {
    r.left = r.top = kfIsInInspector(this) ? 1 : 2;
  }
  const RECT rect{border + r.left, border + r.top, border + r.right, border + r.bottom};
  Perform(EM_SETRECTNP, 0, reinterpret_cast<LPARAM>(&rect));
}

void TkfDBCustomCombo::UpdateButtonBounds() {
  const int f = GetFrame()->IsFrameEffective() ? 2 : 0;
  const int border = BorderInset(this);
  const bool frame3D = GetBorderStyle() == bsSingle && GetCtl3D();
  const int bw = FButton->GetWidth();
  // The client size inside the platform edit's border.
  const int clientHeight = GetClientHeight() - 2 * border;
  const int clientWidth = GetClientWidth() - 2 * border;
  if (UseRightToLeftAlignment()) {
    if (frame3D) FBtnControl->SetBounds(border, border + f, bw, clientHeight - f);
    else FBtnControl->SetBounds(border + 1, border + f, bw, clientHeight - 2 * f);
  } else if (frame3D) {
    // Flush with the inner edge of the border: a client 100 wide less 2 on each side leaves 96, so
    // a button of 17 starts at 2 + 96 - 17 = 81.
    FBtnControl->SetBounds(border + clientWidth - bw, border + f, bw, clientHeight - f);
  } else {
    FBtnControl->SetBounds(GetWidth() - bw - f, f, bw, clientHeight - 2 * f);
  }
  // Without a border the button starts one pixel above the host and is one taller, so the host
  // clips its top row: in a host 20 high it spans -1 to 20.
  if (GetBorderStyle() != bsNone) FButton->SetBounds(0, 0, bw, FBtnControl->GetHeight());
  else FButton->SetBounds(0, -1, bw, FBtnControl->GetHeight() + 1);
  // Must come last, as it reads the host's new left edge.
  SetEditRect();
}

void TkfDBCustomCombo::WMSize(TMessage& M) {
  TkfDBCustomEdit::WMSize(M);
  UpdateButtonBounds();
}

void TkfDBCustomCombo::RefreshButtonArea() {
  // A flat or transparent button shows the parent through it, so that part of the parent is
  // redrawn first and the button on top of it.
  if (FButtonEffects->GetFlat() || FButtonEffects->GetTransparent()) {
    if (TWinControl* parent = GetParent(); parent && parent->HandleAllocated()) {
      const TPoint origin = parent->ScreenToClient(FBtnControl->ClientToScreen(TPoint{0, 0}));
      const RECT r{origin.x, origin.y, origin.x + FBtnControl->GetWidth(), origin.y + FBtnControl->GetHeight()};
      InvalidateRect(parent->GetHandle(), &r, TRUE);
      if (!IsParentTransparent(this)) parent->Update();
    }
  }
  FButton->Repaint();
}

void TkfDBCustomCombo::DrawButtonFace(TCanvas* Canvas, const TRect& Rect, bool& DrawGlyph,
                                      TControlState ControlState, TButtonState ButtonState) {
  // DrawGlyph is left as the caller set it, which tells Paint that the base class still has to
  // draw the button.
  if (FButtonStyle == cbsCustom) return;
  DrawGlyph = false;
  if (FButtonStyle == cbsDownArrow) {
    kfDrawDropDownArrow(Canvas, Rect, ButtonState, GetEnabled(), ControlState);
  } else {
    // The ellipsis is drawn flat only at rest; the pointer or the focus brings back its raised
    // face.
    const bool flat = FButton->GetFlat() && !FButton->GetMouseInControl() && !Focused();
    kfDrawEllipsisButton(Canvas, Rect, ButtonState, GetEnabled(), flat, FButtonEffects->GetTransparent(),
                         ControlState);
  }
}

void TkfDBCustomCombo::DropDown() {
  // Without a handler there is nothing to open, and the combo's state does not change.
  if (!OnCustomDlg) return;
  FDroppedDown = true;
  Invalidate();
  // Runs on both ways out, so an exception from EnsureEditing or the handler does not leave the
  // combo marked as open. The flag is cleared before the redraw, which may depend on it.
  auto finish = [this] {
    FDroppedDown = false;
    // Closed, a combo whose text cannot be typed shows no caret.
    if (!CanEditText() && HandleAllocated()) HideCaret(GetHandle());
    Invalidate();
  };
  try {
    // The dataset goes into edit mode before the dialog opens, so the handler can write its result
    // to the field.
    if (FAutoEnableEdit && GetDataLink()->GetDataSet()) EnsureEditing();
    OnCustomDlg(this);
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

// FDroppedDown is not touched here: DropDown clears it once the handler returns. Cancelling leaves
// the modified state alone.
void TkfDBCustomCombo::CloseUp(bool Accept) {
  if (Accept) SetModified(true);
}

void TkfDBCustomCombo::ToggleDropDown() {
  // Toggling an open combo shut counts as accepting, unlike Escape in KeyDown.
  if (GetDroppedDown()) CloseUp(true);
  else DropDown();
}

void TkfDBCustomCombo::ButtonClick(TObject*) {
  if (!Patch[2]) return;
  if (GetDroppedDown()) {
    CloseUp(true);
    return;
  }
  // A combo painted by the theme opens without taking the focus first; any other must have it by
  // the time DropDown is called.
  const bool themed = UseThemedComboPaint();
  if (CanFocus() && !themed) SetFocus();
  TCustomForm* form = GetParentForm(this);
  // In an MDI child, being the form's active control is enough, even when the window itself does
  // not report the focus.
  if (!form || form->GetFormStyle() != fsMDIChild) {
    if (Focused() || themed) DropDown();
  } else if (Focused() || form->GetActiveControl() == this) {
    DropDown();
  }
}

void TkfDBCustomCombo::KeyDown(WORD& Key, TShiftState Shift) {
  const bool alt = GetKeyState(VK_MENU) < 0;
  // Alt+F4 is left alone, since Windows uses it to close the window.
  if (Key == VK_F4 && !alt) {
    ToggleDropDown();
    Key = 0;
  } else if ((Key == VK_UP || Key == VK_DOWN) && alt) {
    ToggleDropDown();
    Key = 0;
  } else if ((Key == VK_RETURN || Key == VK_ESCAPE) && GetDroppedDown() && !alt) {
    // Return accepts and Escape cancels. Both are swallowed only while the combo is open, so a
    // closed one passes them on to the form's default and cancel buttons.
    CloseUp(Key == VK_RETURN);
    Key = 0;
  }
  if (Key == 0) return;
  TkfDBCustomEdit::KeyDown(Key, Shift);
  // The key is tested again because the base handler may have used it up and set it to 0.
  if (Key != 0 && kfIsEditKey(Key) && !CanEditText()) {
    // The list alone chooses the text: the key changes nothing there, and a
    // menu item on it runs as from any control that takes no text.
    if (!ClearsByKey(Key)) RunMenuShortCut(this, ShortCut(Key, Shift));
    Key = 0;
  }
}

void TkfDBCustomCombo::KeyPress(Char& Key) {
  // The tab character skips the base handler here, so a mask does not treat it as input.
  if (Key == u'\t' && IsMasked()) return;
  TkfDBCustomEdit::KeyPress(Key);
}

void TkfDBCustomCombo::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (Button != mbLeft || HasEditableText()) {
    TkfDBCustomEdit::MouseDown(Button, Shift, X, Y);
    return;
  }
  // A list-style text places no caret: the press toggles the combo.
  if (!ParentIs(u"TkfCustomDBGrid") && !UseThemedComboPaint()) {
    if (CanFocus() && !Focused()) SetFocus();
    if (!GetDroppedDown() && !Focused()) {
      TControl::MouseDown(Button, Shift, X, Y);
      return;
    }
  }
  ToggleDropDown();
  // TControl is called directly, past the edit's own handling, which would place a caret or start
  // a selection.
  TControl::MouseDown(Button, Shift, X, Y);
}

void TkfDBCustomCombo::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (Button == mbLeft && !HasEditableText()) SetMouseCapture(false);
  TkfDBCustomEdit::MouseUp(Button, Shift, X, Y);
}

void TkfDBCustomCombo::CMEnter(TMessage& M) {
  TkfDBCustomEdit::CMEnter(M);
  if (FButtonEffects->GetFlat()) {
    UpdateButtonBounds();
    FButton->Invalidate();
  }
}

void TkfDBCustomCombo::CMExit(TMessage& M) {
  TkfDBCustomEdit::CMExit(M);
  if (FButtonEffects->GetFlat()) FButton->Invalidate();
}

void TkfDBCustomCombo::Dispatch(TMessage& M) {
  switch (M.Msg) {
    case WM_PAINT:
      TkfDBCustomEdit::Dispatch(M);
      // The host and its button cover part of the edit, so they are drawn after it, and at once
      // except in the inspector.
      FButton->Invalidate();
      if (!kfIsInInspector(this)) FBtnControl->Update();
      return;
    case WM_SETFOCUS:
      TkfDBCustomEdit::Dispatch(M);
      Invalidate();
      return;
    case CM_ENABLEDCHANGED:
      TkfDBCustomEdit::Dispatch(M);
      // The button is a separate control and does not follow the combo's enabled state by itself.
      FButton->SetEnabled(GetEnabled());
      FButton->Invalidate();
      return;
    case WM_GETDLGCODE:
      // A text that only the list chooses takes no editing keys (KeyDown
      // drops them): a menu item on Delete or Shift+Ins runs for it.
      TkfDBCustomEdit::Dispatch(M);
      // Only the bit announcing a selectable text is removed; the base's other answers about the
      // keys it wants stay.
      if (!CanEditText()) M.Result &= ~DLGC_HASSETSEL;
      return;
    default: break;
  }
  TkfDBCustomEdit::Dispatch(M);
}
