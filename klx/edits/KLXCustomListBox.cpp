// The KLX list box: item painting, measuring, the horizontal extent, the
// long-text hint, the border, background mode and the in-place editor.
#include "klx/edits/KLXCustomListBox.h"

#include <algorithm>

#include "klx/controls/KLXControl.h"
#include "klx/core/KLX3DCaption.h"
#include "klx/core/KLXClass.h"
#include "klx/core/KLXGraph.h"
#include "klx/core/KLXGraphUtils.h"
#include "platform/classes/ClassRegistry.h"
#include "platform/classes/Filer.h"
#include "platform/classes/TypInfo.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/Forms.h"

// Implements an owner-drawn list box that paints its own rows, measures them, shows hints for long
// text and edits items in place. Painting runs from Paint through PaintItem, which lays down
// background, text, grid line and focus frame in that order, and DrawItem fetches the text. The
// fields for long-text handling, multi-line text and the horizontal extent depend on one another
// and are kept in step by their setters and by the item insert, delete and clear hooks. The editor
// lives from ShowEditor to CloseEditor; CommitEditor and CancelEditor both end in CloseEditor,
// which hides it at once and leaves its deletion to a posted message.
ORV_ENUM_TYPEINFO(TKLXListBoxEditOption, u"lboAllowDelete", u"lboAllowEdit", u"lboAllowInsert", u"lboNo3DFrame",
                  u"lboSelectText")
ORV_SET_TYPEINFO(TKLXListBoxEditOptions, TKLXListBoxEditOption)
ORV_ENUM_TYPEINFO(TKLXListBoxLargeTextOptions, u"lbltNone", u"lbltEndEllipsis", u"lbltPathEllipsis",
                  u"lbltHorzScrollBar", u"lbltShowHint")

namespace {
// States of the themed edit field.
constexpr int kEditTextNormal = 2;
constexpr int kEditTextHot = 3;
constexpr int kEditTextDisabled = 5;
constexpr int kEditTextFocused = 6;
// An editor tag of this or more marks an item inserted for the editor.
constexpr int kInsertedTag = 255;
// Posted to free a closed editor once its own handlers have returned.
constexpr UINT kFreeEditor = WM_USER + 0x1D0;
}  // namespace

ORV_COMPONENT_IMPL(TKLXCustomListBoxEdit, TMemo)

ORV_COMPONENT_IMPL_PUBLISHED(TKLXCustomListBox, TCustomListBox) {
  using C = TKLXCustomListBox;
  p.Bool("BeveledFocus", &C::GetBeveledFocus, &C::SetBeveledFocus, false)
      .Int("BevelFocusShadowColor", &C::GetBevelFocusShadowColor, &C::SetBevelFocusShadowColor, clGray)
      .Int("BevelFocusLightColor", &C::GetBevelFocusLightColor, &C::SetBevelFocusLightColor, clWhite)
      .Bool("MeasureItemEvent", &C::GetMeasureItemEvent, &C::SetMeasureItemEvent, false)
      .Str("About", &C::GetAbout, &C::SetAbout)
      .Object("Font3D", &C::GetFont3D, &C::SetFont3D)
      .Bool("Transparent", &C::GetTransparent, &C::SetTransparent, false)
      .Bool("HideSelection", &C::GetHideSelection, &C::SetHideSelection, false)
      .Int("Margin", &C::GetMargin, &C::SetMargin, 1)
      .Int("HorzGridColor", &C::GetHorzGridColor, &C::SetHorzGridColor, clSilver)
      .Enum("HorzGridStyle", &C::GetHorzGridStyle, &C::SetHorzGridStyle, psSolid)
      .Bool("HorzGridLine", &C::GetHorzGridLine, &C::SetHorzGridLine, false)
      .Bool("VerticalScrollBar", &C::GetVerticalScrollBar, &C::SetVerticalScrollBar, true)
      .Bool("Flat", &C::GetFlat, &C::SetFlat, false)
      .Int("SelectedColor", &C::GetSelectedColor, &C::SetSelectedColor, clHighlight)
      .Int("DisabledColor", &C::GetDisabledColor, &C::SetDisabledColor, clWindow)
      .Int("SelectedFontColor", &C::GetSelectedFontColor, &C::SetSelectedFontColor, clHighlightText)
      .Set("SelectedFontStyle", &C::GetSelectedFontStyle, &C::SetSelectedFontStyle, TFontStyles{})
      .Bool("HideFocus", &C::GetHideFocus, &C::SetHideFocus, false)
      .Event("OnSelect", &C::OnSelect);
}

ORV_COMPONENT_IMPL_PUBLISHED(TKLXExtListBox, TKLXCustomListBox) {
  // Declared as the constructor starts it, so that form data keeps the other value.
  p.Enum("Style", &TKLXExtListBox::GetStyle, &TKLXExtListBox::SetStyle, lbOwnerDrawFixed);
  using C = TKLXExtListBox;
  p.Bool("VirtualMode", &C::GetVirtualMode, &C::SetVirtualMode, false)
      .Bool("AutoComplete", &C::GetAutoComplete, &C::SetAutoComplete, true)
      .Int("Columns", &C::GetColumns, &C::SetColumns, 0)
      .Bool("ItemAutoHeight", &C::GetItemAutoHeight, &C::SetItemAutoHeight, false)
      .Set("EditOptions", &C::GetEditOptions, &C::SetEditOptions, TKLXListBoxEditOptions{})
      .Enum("LargeTextOptions", &C::GetLargeTextOptions, &C::SetLargeTextOptions, lbltNone)
      .Bool("MultiLine", &C::GetMultiLine, &C::SetMultiLine, false)
      .Enum("ThemeMode", &C::GetThemeMode, &C::SetThemeMode, ttmPlatform)
      .Bool("ThemeGlobalMode", &C::GetThemeGlobalMode, &C::SetThemeGlobalMode, false)
      .Event("OnEditShow", &C::OnEditShow)
      .Event("OnEditMeasure", &C::OnEditMeasure)
      .Event("OnEditChange", &C::OnEditChange)
      .Event("OnEditHide", &C::OnEditHide);
}
// Form data creates it by its class name.
ORV_UNIT(TKLXExtListBoxClass, UnitLevel::KlxEdits, 5, [] { RegisterClass(TKLXExtListBox::StaticClass()); },
         [] { UnRegisterClass(TKLXExtListBox::StaticClass()); });

TKLXCustomListBox::TKLXCustomListBox(TComponent* AOwner) : TCustomListBox(AOwner) {
  FFont3D = std::make_unique<TKLX3DCaption>(this);
  // The callback captures this; the list owns the caption object, so the callback goes away with
  // the list.
  FFont3D->SetOnChange([this](TObject* s) { ObjectChange(s); });
  SetItemHeight(16);
  FStyle = lbOwnerDrawFixed;
  FControlStyle.Include(csOpaque);
}

TKLXCustomListBox::~TKLXCustomListBox() {
  // The hint window is created without an owner, so nothing but this destructor deletes it.
  if (FHintWindow) {
    FHintWindow->ReleaseHandle();
    delete FHintWindow;
    FHintWindow = nullptr;
  }
}

long TKLXCustomListBox::QueryInterface(const TGUID& iid, void** obj) {
  if (ORV_QUERY_INTERFACES(iid, obj, IKLXBackground, IKLXErrorMessageDisplay)) return S_OK;
  return TCustomListBox::QueryInterface(iid, obj);
}

void TKLXCustomListBox::DefineProperties(TFiler* Filer) {
  TCustomListBox::DefineProperties(Filer);
  // The flag is only read: with no writer and false as the last argument it is never stored, and
  // its value lives on as the theme mode that SetCtlXP chooses.
  Filer->DefineProperty(u"CtlXP", [this](TReader* r) { SetCtlXP(r->ReadBoolean()); }, nullptr, false);
}

TKLXThemeMode TKLXCustomListBox::UseThemeMode() {
  // The application's mode replaces the list's own one while FThemeGlobalMode is set; either is
  // then passed through the theme services, so callers get the mode to draw with.
  const TKLXThemeMode mode = FThemeGlobalMode ? KLXApplication()->GetThemeGlobalMode() : FThemeMode;
  return GetThemeServices()->UseTheme(mode);
}

// ---- properties ----

void TKLXCustomListBox::ObjectChange(TObject*) { Invalidate(); }

void TKLXCustomListBox::SetBeveledFocus(bool Value) {
  if (FBeveledFocus == Value) return;
  FBeveledFocus = Value;
  // The bevel is drawn only as part of the focus frame, so without the focus there is nothing to
  // repaint.
  if (Focused()) Invalidate();
}

void TKLXCustomListBox::SetBevelFocusShadowColor(TColor Value) {
  if (FBevelFocusDarkColor == Value) return;
  FBevelFocusDarkColor = Value;
  if (FBeveledFocus && Focused()) Invalidate();
}

void TKLXCustomListBox::SetBevelFocusLightColor(TColor Value) {
  if (FBevelFocusLightColor == Value) return;
  FBevelFocusLightColor = Value;
  if (FBeveledFocus && Focused()) Invalidate();
}

void TKLXCustomListBox::SetMeasureItemEvent(bool Value) {
  if (FMeasureItem == Value) return;
  FMeasureItem = Value;
  UpdateStyle();
}

void TKLXCustomListBox::SetItemAutoHeight(bool Value) {
  if (FAutoHeight == Value) return;
  FAutoHeight = Value;
  UpdateStyle();
}

void TKLXCustomListBox::UpdateStyle() {
  // Virtual mode wins over both height options; otherwise either of them needs the variable style,
  // because rows are measured one by one only there.
  if (FVirtual) SetStyle(lbVirtualOwnerDraw);
  else SetStyle(FAutoHeight || FMeasureItem ? lbOwnerDrawVariable : lbOwnerDrawFixed);
}

void TKLXCustomListBox::SetVirtualMode(bool Value) {
  if (FVirtual == Value) return;
  // The editor is closed while the list still has its old style, since its item index refers to
  // the items of that style.
  CloseEditor();
  FVirtual = Value;
  SetStyle(Value ? lbVirtualOwnerDraw : (FAutoHeight ? lbOwnerDrawVariable : lbOwnerDrawFixed));
}

void TKLXCustomListBox::SetFont3D(TKLX3DCaption* Value) { FFont3D->Assign(Value); }

void TKLXCustomListBox::SetTransparent(bool Value) {
  if (FTransparent == Value) return;
  FTransparent = Value;
  // A list that shows its parent through does not fill its whole area itself, so it must not claim
  // to be opaque.
  if (Value) FControlStyle.Exclude(csOpaque);
  else FControlStyle.Include(csOpaque);
  FLast = -20;
  Invalidate();
}

void TKLXCustomListBox::SetHideSelection(bool Value) {
  // Hiding the selection of a multi-select list is not offered.
  if ((Value && !FMultiSelect) == FHideSelection) return;
  // For a multi-select list the flag always ends up false, even when true is asked for.
  FHideSelection = Value && !FMultiSelect;
  Invalidate();
}

void TKLXCustomListBox::SetMargin(BYTE Value) {
  if (FMargin == Value) return;
  FMargin = Value;
  Invalidate();
}

void TKLXCustomListBox::SetHorzGridColor(TColor Value) {
  if (FHorzGridColor == Value) return;
  FHorzGridColor = Value;
  Invalidate();
}

void TKLXCustomListBox::SetHorzGridStyle(TPenStyle Value) {
  if (FHorzGridStyle == Value) return;
  FHorzGridStyle = Value;
  Invalidate();
}

void TKLXCustomListBox::SetHorzGridLine(bool Value) {
  if (FHorzGridline == Value) return;
  FHorzGridline = Value;
  Invalidate();
}

void TKLXCustomListBox::SetVerticalScrollBar(bool Value) {
  if (FVertical == Value) return;
  FVertical = Value;
  FVertScrollAllowed = Value;
  Invalidate();
}

void TKLXCustomListBox::SetFlat(bool Value) {
  if (FFlat == Value) return;
  FFlat = Value;
  Invalidate();
}

void TKLXCustomListBox::SetSelectedColor(TColor Value) {
  if (FSelectedColor == Value) return;
  FSelectedColor = Value;
  Invalidate();
}

void TKLXCustomListBox::SetDisabledColor(TColor Value) {
  if (FDisabledColor == Value) return;
  FDisabledColor = Value;
  Invalidate();
}

void TKLXCustomListBox::SetSelectedFontColor(TColor Value) {
  if (FSelectedFontColor == Value) return;
  FSelectedFontColor = Value;
  Invalidate();
}

void TKLXCustomListBox::SetSelectedFontStyle(TFontStyles Value) {
  if (FSelectedFontStyle == Value) return;
  FSelectedFontStyle = Value;
  Invalidate();
}

void TKLXCustomListBox::SetHideFocus(bool Value) {
  if (FHideFocus == Value) return;
  FHideFocus = Value;
  Invalidate();
}

void TKLXCustomListBox::SetEditOptions(TKLXListBoxEditOptions Value) { FEditOptions = Value; }

void TKLXCustomListBox::SetLargeTextOptions(TKLXListBoxLargeTextOptions Value) {
  if (FLargeTextOptions == Value) return;
  FLargeTextOptions = Value;
  // Multi-line text and a long-text option exclude each other. The flag must be cleared before
  // RecalcScrollWidth runs, because ApplyScrollWidth sends no extent while it is set.
  if (Value != lbltNone) FMultiLine = false;
  // PaintItem widens the text rectangle by this value, so a width left from the scroll bar option
  // would stretch the rows of the next one.
  FHorzWidth = 0;
  if (Value == lbltHorzScrollBar) RecalcScrollWidth();
  else Perform(LB_SETHORIZONTALEXTENT, 0, 0);
  if (Value != lbltShowHint) HideLongTextHint();
  Invalidate();
}

void TKLXCustomListBox::SetMultiLine(bool Value) {
  if (FMultiLine == Value) return;
  FMultiLine = Value;
  // This call cannot undo the flag just set, since SetLargeTextOptions clears FMultiLine only for
  // values other than lbltNone.
  if (Value) SetLargeTextOptions(lbltNone);
  ApplyScrollWidth();
  Invalidate();
}

void TKLXCustomListBox::SetCtlXP(bool Value) {
  if (Value != GetCtlXP()) SetThemeMode(Value ? ttmPlatform : ttmNone);
}

void TKLXCustomListBox::SetThemeMode(TKLXThemeMode Value) {
  if (FThemeMode == Value) return;
  FThemeMode = Value;
  // While the global mode rules, the list's own mode has no effect on drawing and is only stored.
  if (!FThemeGlobalMode) DoThemeChanged();
}

void TKLXCustomListBox::SetThemeGlobalMode(bool Value) {
  if (FThemeGlobalMode == Value) return;
  FThemeGlobalMode = Value;
  if (UseThemeMode() != FThemeMode) DoThemeChanged();
}

void TKLXCustomListBox::DoThemeChanged() {
  const TComponentState s = ComponentState();
  // Properties are still arriving from form data at this stage, so a repaint would show a
  // half-read state.
  if (s.Contains(csLoading) || s.Contains(csReading)) return;
  Invalidate();
}

void TKLXCustomListBox::DoSelect() {
  if (OnSelect) OnSelect(this);
}

void TKLXCustomListBox::SelectionChangedByUser() {
  TCustomListBox::SelectionChangedByUser();
  DoSelect();
}

// ---- items ----

void TKLXCustomListBox::ClearSelection() {
  GetItems()->BeginUpdate();
  TCustomListBox::ClearSelection();
  GetItems()->EndUpdate();
}

void TKLXCustomListBox::DeleteSelected() {
  if (FMultiSelect) {
    GetItems()->BeginUpdate();
    // Runs from the end because each deletion shifts the items after it. With items 1 and 3
    // selected, 3 goes first and 1 still has its index; going upwards, the old item 3 would have
    // moved to 2.
    for (int i = GetCount() - 1; i >= 0; --i)
      if (GetSelected(i)) GetItems()->Delete(i);
    GetItems()->EndUpdate();
    return;
  }
  const int i = FItemIndex;
  if (i < 0) return;
  GetItems()->Delete(i);
  // The selection stays at the same position, or moves to the new last item. Of five items,
  // deleting 1 selects the former item 2, now at 1; deleting 4 leaves four items and selects 3.
  if (GetCount() > 0) SetItemIndex(i < GetCount() ? i : i - 1);
}

void TKLXCustomListBox::MoveHorz(WORD Flag) { Perform(WM_HSCROLL, Flag, 0); }

void TKLXCustomListBox::DisplayEditor(int Index) {
  if (Index < 0 || Index >= GetCount()) return;
  SetItemIndex(Index);
  // With Insert false the index argument is not used: ShowEditor takes the item from FItemIndex,
  // which the line above has just set.
  ShowEditor(false, -1);
}

void TKLXCustomListBox::GetItemRect(int Index, TRect& Rect) { Rect = ItemRect(Index); }

void TKLXCustomListBox::GetItemText(int Index, String& Text) { Text = ItemText(Index); }

int TKLXCustomListBox::GetItemWidth(int Index) {
  String text;
  GetItemText(Index, text);
  TRect r{0, 0, 0, 0};
  // Measuring starts from an empty rectangle that the call enlarges to fit the unwrapped text,
  // including the 3D caption settings.
  KLXCalcCaptionRectCanvas(GetCanvas(), text, FFont3D.get(), r, GetFont(), false, false, 0, DT_EXPANDTABS);
  // ItemDeleted adds the same 4 pixels when it compares a removed text with the extent, so both
  // places must change together.
  return r.Width() + 4;
}

int TKLXCustomListBox::CalcItemsHeight(bool FromTopIndex, bool SetHeights) {
  const int start = FromTopIndex ? FTopIndex : 0;
  int sum = 0;
  // The loop covers the items above the start too, since SetHeights applies to every item; only
  // those from the start on are summed. With heights of 16 and a top index of 2 in a list of five,
  // the result is 48.
  for (int i = 0; i < GetCount(); ++i) {
    int h = GetItemHeight();
    // MeasureItem may only adjust the height it is given, so each item begins with the default
    // height and not with its predecessor's.
    MeasureItem(i, h);
    if (SetHeights) Perform(LB_SETITEMHEIGHT, static_cast<WPARAM>(i), h);
    if (i >= start) sum += h;
  }
  return sum;
}

void TKLXCustomListBox::SetErrorMessage(const String& Value, int) {
  // The list serves as an error log: each message becomes a new last item, which
  // GetLastErrorMessage reads back. Empty messages add nothing.
  if (!Value.empty()) GetItems()->Add(Value);
}

void TKLXCustomListBox::GetLastErrorMessage(String& Value) {
  Value = GetCount() > 0 && !IsVirtual() ? GetItems()->Get(GetCount() - 1) : String();
}

// ---- horizontal extent ----

void TKLXCustomListBox::ApplyScrollWidth() {
  // Every change of FHorzWidth can call this freely, as it does nothing unless the scroll bar
  // option is active with single-line text.
  if (FLargeTextOptions == lbltHorzScrollBar && !FMultiLine)
    Perform(LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(FHorzWidth), 0);
}

void TKLXCustomListBox::RecalcScrollWidth() {
  FHorzWidth = 0;
  for (int i = 0; i < GetCount(); ++i) FHorzWidth = std::max(FHorzWidth, GetItemWidth(i));
  ApplyScrollWidth();
}

void TKLXCustomListBox::ItemInserted(int Index) {
  if (FLargeTextOptions != lbltHorzScrollBar) return;
  // A new item can only widen the extent, so measuring it alone is enough: with an extent of 120,
  // an item of 90 changes nothing and one of 150 raises it to 150.
  FHorzWidth = std::max(FHorzWidth, GetItemWidth(Index));
  ApplyScrollWidth();
}

void TKLXCustomListBox::ItemDeleted(int, const String& Text) {
  if (FLargeTextOptions != lbltHorzScrollBar) return;
  // The item is already gone from the list, so its width is worked out from the text passed in and
  // not through GetItemWidth.
  TRect r{0, 0, 0, 0};
  KLXCalcCaptionRectCanvas(GetCanvas(), Text, FFont3D.get(), r, GetFont(), false, false, 0, DT_EXPANDTABS);
  // Only the widest item's going can narrow the extent.
  if (r.Width() + 4 < FHorzWidth) return;
  // The view goes back to the left edge before the extent is measured anew, so that it does not
  // stay scrolled past a narrower width.
  MoveHorz(SB_LEFT);
  RecalcScrollWidth();
}

void TKLXCustomListBox::ItemsCleared() {
  if (FLargeTextOptions != lbltHorzScrollBar) return;
  FHorzWidth = 0;
  ApplyScrollWidth();
  MoveHorz(SB_LEFT);
}

// ---- painting ----

bool TKLXCustomListBox::BackBitmapCheck() { return ParentBackgroundAvailable(this); }
TBitmap* TKLXCustomListBox::BackBitmap() { return KLXGetParentBackBitmap(this); }
HPALETTE TKLXCustomListBox::BackBitmapPalette() { return KLXParentBackBitmapPalette(this); }

TPoint TKLXCustomListBox::BackMapPoint(const TPoint& aValue) {
  if (!BackBitmapCheck()) return aValue;
  const TPoint p = KLXParentBackMapPoint(this, aValue);
  // The parent's mapping is shifted by the border width, because points here count from the client
  // area, which begins inside the border. With a border of 2, a mapped point of (10, 10) becomes
  // (12, 12).
  const int b = FBorderStyle != bsNone ? KLXCtlBorderWidth(true, FBorderStyle, IsThemed()) : 0;
  return TPoint{p.x + b, p.y + b};
}

bool TKLXCustomListBox::BackDrawArea(TCanvas* Canvas, const TRect& dest, const TPoint& src, WORD) {
  TBitmap* back = BackBitmap();
  // False tells the caller that nothing was drawn because the parent has no background bitmap to
  // offer.
  if (!back) return false;
  const TPoint at = BackMapPoint(src);
  // The source has the size of the destination, so the background is copied one to one and never
  // scaled.
  Canvas->CopyRect(dest, back->GetCanvas(), TRect{at.x, at.y, at.x + dest.Width(), at.y + dest.Height()});
  return true;
}

void TKLXCustomListBox::BackUpdate() {
  const TComponentState s = ComponentState();
  if (!s.Contains(csLoading) && !s.Contains(csDestroying)) Invalidate();
}

void TKLXCustomListBox::PaintBack(const TRect& R) {
  if (IsBackTransparent()) BackDrawArea(GetCanvas(), R, TPoint{R.left, R.top}, 0);
}

void TKLXCustomListBox::Paint() {
  if (IsBackTransparent() && FTopIndex != FLast) FLast = FTopIndex;
  TCustomListBox::Paint();
  // The border comes after the items so that their backgrounds cannot cover it.
  if (FFlat || IsThemed()) DrawBorder();
}

void TKLXCustomListBox::DrawBorder() {
  if (FBorderStyle == bsNone) return;
  TCanvas* canvas = GetCanvas();
  TRect r{0, 0, GetWidth(), GetHeight()};
  if (IsThemed()) {
    // Later tests override earlier ones: disabled beats hot, and hot beats focused.
    int state = kEditTextNormal;
    if (Focused()) state = kEditTextFocused;
    if (FMouseOver) state = kEditTextHot;
    if (!FEnabled) state = kEditTextDisabled;
    HDC dc = canvas->GetHandle();
    HRGN outer = CreateRectRgn(0, 0, r.right, r.bottom);
    HRGN inner = CreateRectRgn(1, 1, r.right - 1, r.bottom - 1);
    // Subtracting the inner region leaves a frame one pixel wide. For a list of 100 by 50 the
    // inner part runs from (1, 1) to (99, 49), so drawing the themed field changes only the
    // outermost pixels and leaves the items alone.
    CombineRgn(outer, outer, inner, RGN_DIFF);
    SelectClipRgn(dc, outer);
    GetThemeServices()->DrawElement(UseThemeMode(), dc, static_cast<TThemedEdit>(state), r);
    // The clip has to be lifted here, or later drawing on the same canvas would be limited to the
    // frame.
    SelectClipRgn(dc, nullptr);
    DeleteObject(inner);
    DeleteObject(outer);
  } else if (Focused() || FMouseOver) {
    KLXDrawBorderStyle(canvas, r, lsLoweredExt, BF_RECT);
  } else {
    canvas->GetBrush()->SetStyle(bsClear);
    canvas->GetPen()->SetStyle(psSolid);
    canvas->GetPen()->SetWidth(3);
    // Without focus or mouse the frame takes the colour of the list's own background, which is
    // what gives the flat look.
    canvas->GetPen()->SetColor(FEnabled ? FColor : FDisabledColor);
    canvas->Rectangle(r);
    // The pen belongs to the shared canvas, and the bevelled focus frame in PaintItem sets only
    // style and colour, so it relies on this width of 1.
    canvas->GetPen()->SetWidth(1);
    canvas->GetBrush()->SetStyle(bsSolid);
  }
}

void TKLXCustomListBox::PaintItem(int Index, const TRect& ItemRect, TOwnerDrawState State) {
  TCanvas* canvas = GetCanvas();
  TRect rect = ItemRect;
  // Font and brush are set afresh for each item, because painting a selected item changes both on
  // the shared canvas.
  canvas->SetFont(GetFont());
  canvas->GetBrush()->SetStyle(bsSolid);
  canvas->GetBrush()->SetColor(FColor);
  bool hideFocus;
  TColor sel;
  if (FEnabled) {
    hideFocus = FHideFocus;
    // clNone stands for a selection that is not shown: the item is then painted like an unselected
    // one. Here that is the case while the list lacks the focus; a disabled list never shows its
    // selection.
    sel = FHideSelection && !Focused() ? clNone : FSelectedColor;
  } else {
    canvas->GetBrush()->SetColor(FDisabledColor);
    sel = clNone;
    hideFocus = true;
  }
  // With no items there may still be a row to paint; -1 keeps its background and focus frame but
  // skips the text.
  if (GetCount() == 0) Index = -1;
  const bool selected = State.Contains(odSelected) && Index >= 0;
  auto selectColours = [&] {
    canvas->GetBrush()->SetColor(FSelectedColor);
    canvas->GetFont()->SetColor(FSelectedFontColor);
    canvas->GetFont()->SetStyle(FSelectedFontStyle);
  };
  if (!IsBackTransparent()) {
    if (selected && sel != clNone) selectColours();
    canvas->FillRect(rect);
  } else {
    if (Index == GetCount() - 1 || Index < 0) {
      // No later item paints the space below the last one, so the last item, or the empty row,
      // fills the background down to the end of the client area.
      PaintBack(TRect{rect.left, rect.top, rect.right, GetClientRect().bottom});
    } else if (!selected || sel == clNone) {
      PaintBack(rect);
    }
    if (selected && sel != clNone) {
      selectColours();
      // The selection colour covers only the item's own rectangle, on top of any background drawn
      // further down.
      canvas->FillRect(rect);
    }
  }
  if (Index >= 0) {
    TRect r = rect;
    // Text wider than the list needs room beyond the visible row. With a margin of 1 and an extent
    // of 300 in a list 200 wide, the rectangle becomes 302 wide, and DrawItem takes the margins
    // off again, leaving 300.
    if (FHorzWidth > GetWidth()) r.right = r.left + 2 * FMargin + FHorzWidth;
    DrawItem(Index, r, State);
  }
  if (FHorzGridline) {
    canvas->GetBrush()->SetStyle(bsClear);
    canvas->GetPen()->SetWidth(1);
    canvas->GetPen()->SetStyle(FHorzGridStyle);
    canvas->GetPen()->SetColor(FHorzGridColor);
    canvas->MoveTo(rect.left, rect.bottom - 1);
    canvas->LineTo(rect.right, rect.bottom - 1);
    canvas->GetBrush()->SetStyle(bsSolid);
  }
  if (State.Contains(odFocused) && !hideFocus) {
    // A row without height would give no visible focus frame, so it gets the default item height.
    if (rect.bottom <= rect.top) rect.bottom = rect.top + GetItemHeight();
    if (FBeveledFocus) {
      canvas->GetPen()->SetStyle(psSolid);
      canvas->GetPen()->SetColor(FBevelFocusDarkColor);
      // One continuous path draws the frame: up the left side and along the top in the shadow
      // colour, then down the right side and back along the bottom in the light colour. The pen
      // position carries over the colour change.
      canvas->MoveTo(rect.left, rect.bottom - 1);
      canvas->LineTo(rect.left, rect.top);
      canvas->LineTo(rect.right - 1, rect.top);
      canvas->GetPen()->SetColor(FBevelFocusLightColor);
      canvas->LineTo(rect.right - 1, rect.bottom - 1);
      canvas->LineTo(rect.left, rect.bottom - 1);
    } else {
      canvas->DrawFocusRect(rect);
    }
  }
}

void TKLXCustomListBox::DrawItem(int Index, TRect Rect, TOwnerDrawState State) {
  // The last pixel row is kept free for the grid line: for a row from 0 to 16 the text ends before
  // 15, where PaintItem draws the line.
  TRect r{Rect.left + FMargin, Rect.top, Rect.right - FMargin, Rect.bottom - 1};
  if (OnDrawItem) {
    // A handler replaces only the text drawing; PaintItem still does the background before it and
    // the grid line and focus frame after it.
    OnDrawItem(this, Index, r, State);
    return;
  }
  String text;
  GetItemText(Index, text);
  UINT flags = DT_NOPREFIX | DT_VCENTER | (FMultiLine ? DT_WORDBREAK : DT_SINGLELINE);
  // The ellipsis flags go with single-line text, since the setters switch multi-line off for every
  // option other than lbltNone.
  if (FLargeTextOptions == lbltEndEllipsis) flags |= DT_END_ELLIPSIS;
  else if (FLargeTextOptions == lbltPathEllipsis) flags |= DT_PATH_ELLIPSIS;
  TCanvas* canvas = GetCanvas();
  // PaintItem has already filled the background, possibly with the parent's bitmap, and a solid
  // brush could paint over it behind the letters.
  canvas->GetBrush()->SetStyle(bsClear);
  KLXDrawCaptionText(canvas, text, FFont3D.get(), r, flags,
                     KLXDrawTextBit(FEnabled ? dtEnabled : dtDisabled) | KLXDrawTextBit(dt3DDisabled), nullptr);
  canvas->GetBrush()->SetStyle(bsSolid);
}

void TKLXCustomListBox::MeasureItem(int Index, int& Height) {
  TCustomListBox::MeasureItem(Index, Height);
  if (Index == -1 || !FAutoHeight) return;
  TRect r{0, 0, 0, 0};
  if (FMultiLine) {
    String text;
    GetItemText(Index, text);
    // Wrapping needs a positive width, so a list too narrow to have one is measured as 1 pixel
    // wide.
    r.right = std::max<int>(1, ListRect().Width());
    KLXCalcCaptionRect(text, FFont3D.get(), r, GetFont(), true, false, 0, DT_WORDBREAK | DT_EXPANDTABS);
  } else {
    // Unwrapped rows share one height whatever their text, so a sample with a tall letter and a
    // descender stands in for it.
    KLXCalcCaptionRect(u"Wq", FFont3D.get(), r, GetFont(), false, false, 0, DT_EXPANDTABS);
  }
  // The height only grows. From 16, a text height of 13 or 16 leaves it at 16, while 20 makes it
  // 21, one pixel more than the text.
  if (Height < r.bottom) Height = r.bottom + 1;
}

void TKLXCustomListBox::UpdateMultiLineScrollBar() {
  if (!FAutoHeight || !FMultiLine) return;
  // The height of wrapped text depends on the list's width, so the stored row heights must be
  // worked out again after a resize.
  CalcItemsHeight(true, true);
  Invalidate();
}

// ---- long-text hint ----

void TKLXCustomListBox::HideLongTextHint() {
  if (FHintWindow && FHintWindow->IsHintShown()) FHintWindow->ReleaseHandle();
}

void TKLXCustomListBox::UpdateLongTextHint() {
  TPoint p;
  GetCursorPos(&p);
  p = ScreenToClient(p);
  const int index = ItemAtPos(p, true);
  // The current item and other selected items get no hint, nor does the space below the last item.
  if (index < 0 || index == FItemIndex || (FMultiSelect && GetSelected(index))) {
    HideLongTextHint();
    return;
  }
  TRect r;
  GetItemRect(index, r);
  // A hint is wanted only when the text, with its 4 extra pixels, is at least as wide as the row.
  if (r.Width() > GetItemWidth(index)) {
    HideLongTextHint();
    return;
  }
  String text;
  GetItemText(index, text);
  const TPoint at = ClientToScreen(TPoint{r.left, r.top});
  if (FHintWindow && FHintWindow->IsHintShown()) {
    // A shown hint whose top matches the row already belongs to it and stays, which avoids flicker
    // as the mouse moves. If its text differs it is only hidden, and a later mouse message shows
    // the new one. For another row the code goes on and moves the existing window there.
    if (FHintWindow->GetBoundsRect().top == at.y) {
      if (FHintWindow->GetText() != text) HideLongTextHint();
      return;
    }
  }
  if (!FHintWindow) {
    FHintWindow = new THintWindow(nullptr);
    FHintWindow->SetColor(Application ? Application->GetHintColor() : clInfoBk);
  }
  const int maxWidth = FParent ? FParent->GetWidth() : GetWidth();
  TRect hr = FHintWindow->CalcHintRect(maxWidth, text);
  hr = TRect{at.x, at.y, at.x + hr.Width(), at.y + hr.Height()};
  FHintWindow->ActivateHint(hr, text);
}

// ---- input ----

void TKLXCustomListBox::KeyDown(WORD& Key, TShiftState Shift) {
  HideLongTextHint();
  if (Key == VK_INSERT && FEditOptions.Contains(lboAllowInsert)) {
    // Insert opens the new item before the current one, Ctrl+Insert after it: with item 2 current
    // the index is 2 or 3. With no current item, plain Insert passes -1, which ShowEditor turns
    // into an append.
    ShowEditor(true, Shift.Contains(ssCtrl) ? FItemIndex + 1 : FItemIndex);
    // Clearing the key marks it as used, and the early return keeps the inherited handling from
    // acting on it as well.
    Key = 0;
    return;
  }
  if (Key == VK_DELETE && FEditOptions.Contains(lboAllowDelete)) {
    DeleteSelected();
    Key = 0;
    return;
  }
  if (Key == VK_F2 && FEditOptions.Contains(lboAllowEdit)) {
    ShowEditor(false, -1);
    Key = 0;
    return;
  }
  TCustomListBox::KeyDown(Key, Shift);
}

void TKLXCustomListBox::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TCustomListBox::MouseDown(Button, Shift, X, Y);
  HideLongTextHint();
}

void TKLXCustomListBox::WMKillFocus(TMessage& M) {
  TCustomListBox::WMKillFocus(M);
  if (FMultiSelect && FHideSelection) Invalidate();
}

void TKLXCustomListBox::Dispatch(TMessage& M) {
  switch (M.Msg) {
    case WM_SETCURSOR:
      // Windows sends this message as the mouse moves over the list, so it serves to follow the
      // mouse for the hint. An open editor or design mode suppresses the hint.
      if (FLargeTextOptions == lbltShowHint && !FEdit && !ComponentState().Contains(csDesigning)) {
        if (LOWORD(M.LParam) != HTCLIENT) HideLongTextHint();
        else UpdateLongTextHint();
      }
      break;
    case WM_SIZE:
      TCustomListBox::Dispatch(M);
      // The editor was placed for the old row rectangle, so it is closed and not moved, and this
      // comes before the row heights change.
      CloseEditor();
      UpdateMultiLineScrollBar();
      if (FLargeTextOptions == lbltEndEllipsis || FLargeTextOptions == lbltPathEllipsis) Invalidate();
      return;
    case CM_FONTCHANGED:
      TCustomListBox::Dispatch(M);
      // The stored extent was measured with the old font; the inherited handling runs first so
      // that the new font is in place.
      if (FLargeTextOptions == lbltHorzScrollBar) RecalcScrollWidth();
      return;
    case CM_MOUSEENTER:
    case CM_MOUSELEAVE:
      TCustomListBox::Dispatch(M);
      FMouseOver = M.Msg == CM_MOUSEENTER;
      if (!FMouseOver) HideLongTextHint();
      if (FFlat && !Focused()) Invalidate();
      return;
    case CM_ENABLEDCHANGED:
      TCustomListBox::Dispatch(M);
      HideLongTextHint();
      Invalidate();
      return;
    case CM_KLXTHEMECHANGED: DoThemeChanged(); return;
    case kFreeEditor:
      // Sent by CloseEditor through the message queue, so the key or focus handler that closed the
      // editor has returned by now.
      delete FDeadEdit;
      FDeadEdit = nullptr;
      return;
    case CM_KLXPARENTSCROLLED:
      if (IsBackTransparent()) Invalidate();
      return;
    default: break;
  }
  TCustomListBox::Dispatch(M);
}

// ---- in-place editor ----

void TKLXCustomListBox::ShowEditor(bool Insert, int Index) {
  HideLongTextHint();
  if (!CanEdit()) return;
  // An editor still open is closed without storing its text.
  CloseEditor();
  auto* edit = new TKLXCustomListBoxEdit(this);
  edit->SetParent(this);
  if (FEditOptions.Contains(lboNo3DFrame)) edit->SetCtl3D(false);
  bool cancel = false;
  if (OnEditShow) OnEditShow(this, FItemIndex, cancel);
  if (cancel) {
    // The handler is asked before any item is inserted and before FEdit is set, so a refusal needs
    // nothing undone but the editor itself.
    delete edit;
    return;
  }
  FEdit = edit;
  if (Insert) {
    // A sorted list chooses the position itself, and an index outside the items means append. In a
    // list of three, Ctrl+Insert on the last item gives 3, which is not below the count, so the
    // item is added and gets index 3.
    if (Index >= 0 && Index < GetCount() && !FSorted) {
      GetItems()->Insert(Index, String());
      FEditIndex = Index;
    } else {
      FEditIndex = GetItems()->Add(String());
    }
  } else {
    FEditIndex = FItemIndex;
  }
  // The edited row must not be drawn as selected underneath the editor. FEditIndex has to be taken
  // before this, because FItemIndex no longer names the item afterwards; CloseEditor selects it
  // again.
  SetItemIndex(-1);
  if (FMultiSelect) TCustomListBox::ClearSelection();
  edit->OnExit = [this](TObject* s) { EditExit(s); };
  edit->OnKeyDown = [this](TObject* s, WORD& k, TShiftState sh) { EditKeyDown(s, k, sh); };
  // Tab is routed to EditKeyDown, which swallows it, while Enter is kept from adding a line break
  // so that it can commit.
  edit->SetWantTabs(true);
  edit->SetWantReturns(false);
  // The tag records both that the item was inserted and where: index 3 gives 258, from which
  // CancelEditor gets 3 back. An editor for an existing item keeps a tag below 255.
  if (Insert) edit->SetTag(FEditIndex + kInsertedTag);
  if (FEditIndex >= 0) {
    edit->SetText(GetItems()->Get(FEditIndex));
    const TRect client = ListRect();
    const TRect r = ItemRect(FEditIndex);
    // Scrolling has to come before the rectangle is read below, or the editor would be placed at
    // the row's old position.
    if (r.top < client.top || r.top >= client.bottom) SetTopIndex(FEditIndex);
  }
  if (FEditOptions.Contains(lboSelectText)) edit->SelectAll();
  TRect r;
  GetItemRect(FEditIndex, r);
  // The extra pixel makes up for starting one pixel higher: a row from 32 to 48 gets an editor
  // from 31 with height 17, ending at 48 as well. OnEditMeasure may change the height but not the
  // top.
  int h = r.Height() + 1;
  if (OnEditMeasure) OnEditMeasure(this, FEditIndex, h);
  edit->SetBounds(r.left, r.top - 1, r.right, h);
  edit->SetFocus();
}

void TKLXCustomListBox::CommitEditor() {
  if (!FEdit) return;
  const String text = FEdit->GetText();
  int index = FEditIndex;
  if (FSorted) {
    // In a sorted list the text decides the position, so the old item is removed and the new text
    // added. Changing "a" to "z" in a, b, c gives b, c, z, and FEditIndex moves from 0 to 2.
    if (index >= 0 && index < GetCount()) GetItems()->Delete(index);
    index = GetItems()->Add(text);
    FEditIndex = index;
    ScrollIntoView(index);
  } else if (index < 0) {
    // Editing without a current item leaves the index at -1, and the text then becomes a new item.
    FEditIndex = GetItems()->Add(text);
  } else {
    GetItems()->Put(index, text);
  }
  // The event must come before CloseEditor, which resets FEditIndex to -1.
  if (OnEditChange) OnEditChange(this, FEditIndex);
  CloseEditor();
}

void TKLXCustomListBox::CancelEditor() {
  if (!FEdit) return;
  const int tag = static_cast<int>(FEdit->GetTag());
  // Only an item inserted for the editor is removed again; an existing one keeps its old text, as
  // nothing is written to the list before the commit.
  if (tag >= kInsertedTag && tag - kInsertedTag < GetCount()) {
    GetItems()->Delete(tag - kInsertedTag);
    // The index is cleared so that CloseEditor does not select the item that moved into the
    // deleted one's place.
    FEditIndex = -1;
  }
  CloseEditor();
}

void TKLXCustomListBox::EditKeyDown(TObject*, WORD& Key, TShiftState) {
  switch (Key) {
    // Tab is swallowed, so it neither leaves the editor nor puts a tab character into the text.
    case VK_TAB: Key = 0; break;
    case VK_RETURN:
      Key = 0;
      CommitEditor();
      break;
    case VK_ESCAPE:
      Key = 0;
      CancelEditor();
      break;
    default: break;
  }
}

void TKLXCustomListBox::EditExit(TObject*) {
  // Leaving the editor ends it as Enter does; an item inserted for it and
  // left empty goes again, as with Escape.
  if (!FEdit || FClosing) return;
  const int tag = static_cast<int>(FEdit->GetTag());
  if (tag >= kInsertedTag && FEdit->GetText().empty()) CancelEditor();
  else CommitEditor();
}

void TKLXCustomListBox::CloseEditor() {
  // FClosing stops a second entry, since hiding the editor can move the focus and the event
  // handler called below can run code that closes it again.
  if (!FEdit || FClosing) return;
  FClosing = true;
  TKLXCustomListBoxEdit* edit = FEdit;
  // The field and the handlers are cleared before the editor is hidden, so that losing the focus
  // cannot commit or cancel it a second time.
  FEdit = nullptr;
  edit->OnExit = nullptr;
  edit->OnKeyDown = nullptr;
  // Has to be read before hiding, because a hidden window no longer holds the focus.
  const bool hadFocus = edit->Focused();
  // The editor may be closing from inside its own key or focus handling, so
  // it is hidden now and freed when that is over.
  edit->SetVisible(false);
  // At most one closed editor waits for deletion; one still waiting from an earlier close is freed
  // here.
  delete FDeadEdit;
  FDeadEdit = edit;
  if (HandleAllocated()) PostMessage(GetHandle(), kFreeEditor, 0, 0);
  if (OnEditHide) OnEditHide(this);
  // Gives the edited row back the selection that ShowEditor removed. The range check covers a
  // cancelled insertion, where the index is -1, and items removed by the handler.
  if (FEditIndex >= 0 && FEditIndex < GetCount()) {
    if (FMultiSelect) SetSelected(FEditIndex, true);
    else SetItemIndex(FEditIndex);
  }
  FEditIndex = -1;
  FClosing = false;
  // The focus returns to the list only if the editor had it, so a user who has moved on to another
  // control is not pulled back.
  if (hadFocus && CanFocus()) SetFocus();
}
