// The fill panel.
#include "klx/controls/KLXPanelFill.h"

#include "klx/controls/KLXBevel.h"
#include "klx/controls/KLXControl.h"
#include "klx/core/KLXCont.h"
#include "klx/core/KLXFXCaption.h"
#include "klx/core/KLXFillObject.h"
#include "klx/core/KLXGraphUtils.h"
#include "platform/classes/ClassRegistry.h"
#include "platform/classes/TypInfo.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"

// Fills a panel's background buffer from its fill object and effect, then paints bevel and caption
// over a copy of it. Changes to font, fill, effect or bevel arrive in ObjectChange, which rebuilds
// the buffer through UpdateBack unless only the font changed. Bevel and caption are not part of
// the buffer, so transparent children that copy it see the fill without the text. UpdateBack does
// nothing before the window handle exists, so CreateWnd builds the first buffer.
ORV_COMPONENT_IMPL(TKLXCustomPanelFill, TKLXCustomParentPanel)
ORV_COMPONENT_IMPL_PUBLISHED(TKLXPanelFill, TKLXCustomPanelFill) {
  using C = TKLXPanelFill;
  // The last argument is the declared default. For Alignment and TransparentBorder it equals the
  // field's initial value in the class, and the two must be changed together.
  p.Enum("Alignment", &C::GetAlignment, &C::SetAlignment, agCenter)
      .Object("Bevel", &C::GetBevel, &C::SetBevel)
      .Object("FillObject", &C::GetFillObject, &C::SetFillObject)
      .Object("FontFX", &C::GetFontFX, &C::SetFontFX)
      .Bool("TransparentBorder", &C::GetTransparentBorder, &C::SetTransparentBorder, false)
      .Bool("Locked", &C::GetPanelLocked, &C::SetPanelLocked, false)
      .Bool("FDSupport", &C::GetFDSupport, &C::SetFDSupport, false)
      .Bool("NoHandleUpdate", &C::GetNoHandleUpdate, &C::SetNoHandleUpdate, false)
      .Bool("ParentBackground", &C::GetParentBackground, &C::SetParentBackground, false)
      .Bool("ParentColor", &C::GetParentColor, &C::SetParentColor, false);
}
// Form data creates it by its class name.
ORV_UNIT(TKLXPanelFillClass, UnitLevel::KlxControls, 5, [] { RegisterClass(TKLXPanelFill::StaticClass()); },
         [] { UnRegisterClass(TKLXPanelFill::StaticClass()); });

namespace {
bool LoadingOrGoing(const TComponent* c) {
  const TComponentState s = c->ComponentState();
  return s.Contains(csLoading) || s.Contains(csReading) || s.Contains(csDestroying);
}
}  // namespace

// ---- TKLXCustomPanelFill ----

TKLXCustomPanelFill::TKLXCustomPanelFill(TComponent* AOwner)
    : TKLXCustomParentPanel(AOwner),
      FFontFx(std::make_unique<TKLXFxCaption>(nullptr)),
      FFillObject(std::make_unique<TKLXFillObject>(nullptr)) {
  TControlStyle style = GetControlStyle();
  style.Include(csSetCaption);
  SetControlStyle(style);
  FFontFx->SetOnChange([this](TObject* sender) { ObjectChange(sender); });
  FFillObject->SetOnChange([this](TObject* sender) { ObjectChange(sender); });
}

TKLXCustomPanelFill::~TKLXCustomPanelFill() {
  // The helpers are members and are destroyed only after this body, so their handlers are cut
  // first; a late change would otherwise call ObjectChange on a panel already being destroyed.
  FFontFx->SetOnChange(nullptr);
  FFillObject->SetOnChange(nullptr);
}

void TKLXCustomPanelFill::SetAlignment(TKLXAlignment Value) {
  if (Value == FAlignment) return;
  FAlignment = Value;
  ObjectChange(GetFont());
}

void TKLXCustomPanelFill::SetFontFX(TKLXFxCaption* Value) { FFontFx->Assign(Value); }

void TKLXCustomPanelFill::SetFillObject(TKLXFillObject* Value) { FFillObject->Assign(Value); }

void TKLXCustomPanelFill::SetTransparentBorder(bool Value) {
  if (Value == FTransparentBorder) return;
  FTransparentBorder = Value;
  Invalidate();
}

TKLX3DCaption* TKLXCustomPanelFill::GetFaceFont3D() {
  TKLX3DCaption* caption = TKLXCustomParentPanel::GetFaceFont3D();
  return caption != nullptr ? caption : FFontFx.get();
}

// An object supplied by the parent class wins over the panel's own. The own one is created in the
// constructor and lives as long as the panel, so the result is not null and callers use it
// unchecked.
TKLXFillObject* TKLXCustomPanelFill::GetFaceFillObject() {
  TKLXFillObject* fill = TKLXCustomParentPanel::GetFaceFillObject();
  return fill != nullptr ? fill : FFillObject.get();
}

HPALETTE TKLXCustomPanelFill::GetPalette() { return GetFaceFillObject()->GetPalette(); }

bool TKLXCustomPanelFill::GetEmpty() {
  return TKLXCustomParentPanel::GetEmpty() && GetCaption().empty() && GetFaceFillObject()->GetEmpty();
}

// Keeps a buffer in two cases: an opaque panel whose fill is not empty, and a transparent one
// whose effect is enabled and allowed to pass. Otherwise the buffer is dropped and painting falls
// back to the inherited background.
void TKLXCustomPanelFill::UpdateBack(bool Force) {
  if (!HandleAllocated()) return;
  TKLXFillObject* fill = GetFaceFillObject();
  const bool transp = GetFaceTransparent();
  TKLXBitmapEffectObject* fx = GetFaceBackFX();
  const bool passFX = fx->Enabled() && GetBackFXPass();
  if ((fill->GetEmpty() && !transp) || (transp && !passFX)) {
    DropBack();
    return;
  }
  // An unforced call keeps a buffer that still covers the client area. A gradient is the
  // exception: it stretches with the panel, so a new size changes the whole picture.
  if (!FBack) FBack = std::make_unique<TBitmap>();
  else if (!Force && fill->GetStyle() != sfGradient && BackCoversClient()) return;
  FBack->SetSize(GetWidth(), GetHeight());
  if (transp) {
    // TakeParentBack replaces FBack with a new bitmap; when it fails FBack is null and nothing
    // below may run.
    if (!TakeParentBack()) return;
  } else {
    fill->FillCanvas(FBack->GetCanvas(), TRect{0, 0, GetWidth(), GetHeight()}, TControl::GetColor());
  }
  // The effects take 24- and 32-bit pictures; a 32-bit buffer is copied to
  // the screen without conversion.
  const TPixelFormat format = FBack->GetPixelFormat();
  if (format != pf24bit && format != pf32bit) FBack->SetPixelFormat(pf32bit);
  if (fx->Enabled()) fx->Draw(FBack.get());
}

void TKLXCustomPanelFill::ObjectChange(TObject* Sender) {
  if (IsUpdating()) return;
  if (Sender == FFontFx.get() || Sender == GetFont()) {
    GetCanvas()->SetFont(GetFont());
    // GDI cannot turn a bitmap font to an arbitrary angle, so for a rotated caption a font that is
    // not TrueType is replaced.
    if (FFontFx->GetAngle() != 0 && HandleAllocated() && !KLXIsTrueTypeFont(GetCanvas()))
      GetFont()->SetName(u"Arial");
    BackUpdate();
    return;
  }
  if (LoadingOrGoing(this)) return;
  UpdateBack(true);
  if (Sender == GetBevel()) {
    Perform(CM_KLXBEVELCHANGED, 0, 0);
    NotifyControls(CM_COLORCHANGED);
    return;
  }
  Invalidate();
  // Of the changes that get this far, only a new fill or effect goes on to BackUpdate, as these
  // alter the picture offered to children.
  if (Sender == GetFaceFillObject() || Sender == GetFaceBackFX()) BackUpdate();
}

void TKLXCustomPanelFill::ImageListChange(TObject*) {
  TKLXFillObject* fill = GetFaceFillObject();
  if (IsImageEmpty()) {
    TBitmap empty;
    fill->SetListBitmap(&empty);
  } else {
    TBitmap image;
    GetImageListBitmap(GetImageList(), GetListIndex(), GetImageIndex(), &image);
    fill->SetListBitmap(&image);
  }
  // Naming the fill as sender makes ObjectChange rebuild the buffer and end in BackUpdate. While
  // loading it stops early, but the image is already in the fill for the later build.
  ObjectChange(fill);
}

void TKLXCustomPanelFill::Paint() {
  if (ComponentState().Contains(csLoading)) return;
  if (GetOwner() != nullptr && GetOwner()->InheritsFrom(TCustomForm::StaticClass()) && !Showing()) return;
  PaintBackground();
  if (GetEmpty()) {
    if (ComponentState().Contains(csDesigning)) DrawDesignFrame();
    return;
  }
  TRect inner = GetClientRect();
  TKLXBevel* faceBevel = TKLXCustomParentPanel::GetFaceBevel();
  // The bevel is left out only when the panel is flat, not entered and the inherited lookup gives
  // no bevel; the caption then has the whole client area, otherwise the rectangle returned by
  // PaintBevel.
  if (!(GetFlat() && !GetEntered() && faceBevel == nullptr))
    inner = GetFaceBevel()->PaintBevel(GetCanvas(), GetClientRect(), FTransparentBorder);
  DrawCaption(inner, FAlignment);
}

void TKLXCustomPanelFill::DrawCaption(const TRect& Rect, TKLXAlignment Alignment) {
  TCanvas* canvas = GetCanvas();
  canvas->GetBrush()->SetStyle(bsClear);
  canvas->GetBrush()->SetColor(TControl::GetColor());
  canvas->SetFont(GetFaceFont());
  UINT flags = DrawTextBiDiModeFlags(0);
  TKLX3DCaption* caption = GetFaceFont3D();
  TRect r = Rect;
  const String text = GetCaption();
  auto* fx = dynamic_cast<TKLXFxCaption*>(caption);
  // DrawText cannot place rotated text by its alignment flags, so its rectangle is computed first.
  // Other captions keep the full rectangle and are aligned by the flags.
  if (fx != nullptr && fx->GetAngle() != 0 && Alignment != agTopLeft)
    KLXGetAlignedCaptionRect(Alignment, text, caption, Rect, canvas->GetFont(), false, false, flags, r);
  flags |= KLXAlignmentTextFormat[Alignment] | DT_SINGLELINE | DT_EXPANDTABS | DT_NOPREFIX;
  const WORD styles = KLXDrawTextBit(GetEnabled() ? dtEnabled : dtDisabled) | KLXDrawTextBit(dtClip);
  KLXDrawCaptionText(canvas, text, caption, r, flags, styles, nullptr);
}

void TKLXCustomPanelFill::CreateWnd() {
  TKLXCustomParentPanel::CreateWnd();
  // The handle exists only after the inherited call; an earlier UpdateBack, such as the one made
  // by the inherited Loaded, returns at once without it.
  UpdateBack(true);
}

void TKLXCustomPanelFill::Resize() {
  TKLXCustomParentPanel::Resize();
  // Transparent children pick up the stretched gradient.
  if (GetFaceFillObject()->GetStyle() == sfGradient) NotifyControls(CM_COLORCHANGED);
}

void TKLXCustomPanelFill::Loaded() {
  TKLXCustomParentPanel::Loaded();
  if (ComponentState().Contains(csDesigning) && IsBackTransparent()) BackUpdate();
  if (GetBackFXPass()) BackFXPassChanged();
}

void TKLXCustomPanelFill::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case CM_ENABLEDCHANGED:
    case CM_TEXTCHANGED:
      TKLXCustomParentPanel::Dispatch(Message);
      ObjectChange(nullptr);
      return;
    case CM_FONTCHANGED:
      TKLXCustomParentPanel::Dispatch(Message);
      SetParentFont(false);
      ObjectChange(FFontFx.get());
      return;
    default: TKLXCustomParentPanel::Dispatch(Message);
  }
}

// ---- TKLXPanelFill ----

TKLXPanelFill::TKLXPanelFill(TComponent* AOwner) : TKLXCustomPanelFill(AOwner) {
  SetThemeMode(ttmPlatform);
  TControlStyle style = GetControlStyle();
  // csOpaque promises that the panel paints its whole area itself, which goes together with
  // leaving csParentBackground out.
  style.Exclude(csParentBackground);
  style.Include(csOpaque);
  SetControlStyle(style);
}
