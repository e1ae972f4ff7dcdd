// Frame, alpha-blend and bitmap-effect objects of the KLX controls.
#include "klx/controls/KLXBevel.h"

#include <cmath>
#include <iterator>

#include "klx/core/KLXBmp.h"
#include "klx/core/KLXCont.h"
#include "klx/core/KLXFillObject.h"
#include "platform/classes/Filer.h"
#include "platform/classes/TypInfo.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/SysUtilsConvert.h"

// Measures and paints frames, and applies effects to bitmaps. A bevel's setters end in Change,
// which derives the frame's thickness from the settings; ClientRect and PaintBevel then rely on
// those derived values. The effect object owns an alpha object, which in turn owns a fill object,
// and the constructors connect each inner object's change event to its owner. The effect object
// may keep its last result in a buffer, which its own Change marks as out of date.
ORV_ENUM_TYPEINFO(TKLXBevelStyle, u"bvNone", u"bvLowered", u"bvRaised", u"bvFrameLowered", u"bvFrameRaised",
                  u"bvNormal", u"bvShadow", u"bvSpace", u"bvFlat")
ORV_ENUM_TYPEINFO(TKLXBevelMode, u"bmCustom", u"bmStandard", u"bmEdge", u"bmWindows")
ORV_ENUM_TYPEINFO(TKLXBorderStyle, u"lsNone", u"lsSingle", u"lsLowered", u"lsRaised", u"lsRaisedspb",
                  u"lsLoweredspb", u"lsRaisedExt", u"lsLoweredExt", u"lsFrameInset", u"lsFrameOffset",
                  u"lsWindowBorder", u"lsSingleRaised", u"lsSingleLowered", u"lsDoubleRaised", u"lsDoubleLowered")
ORV_ENUM_TYPEINFO(TKLXEdgeStyle, u"etRaisedInner", u"etRaisedOuter", u"etSunkenInner", u"etSunkenOuter", u"etBump",
                  u"etEtched", u"etRaised", u"etSunken")
ORV_ENUM_TYPEINFO(TKLXFrameSide, u"fsBottom", u"fsLeft", u"fsRight", u"fsTop")
ORV_SET_TYPEINFO(TKLXFrameSides, TKLXFrameSide)

ORV_CLASS_IMPL_PUBLISHED_AS(TKLXBevel, TKLXObject, &orv::detail::ConstructKLXObject<TKLXBevel>) {
  p.Int("BorderColor", &TKLXBevel::GetBorderColor, &TKLXBevel::SetBorderColor, clBtnFace, TypeInfoColor())
      .Int("BorderInnerWidth", &TKLXBevel::GetBorderInnerWidth, &TKLXBevel::SetBorderInnerWidth, 0)
      .Set("BorderSides", &TKLXBevel::GetBorderSides, &TKLXBevel::SetBorderSides,
           TKLXFrameSides{fsBottom, fsLeft, fsRight, fsTop})
      .Int("BorderWidth", &TKLXBevel::GetBorderWidth, &TKLXBevel::SetBorderWidth, 0)
      .Enum("EdgeStyle", &TKLXBevel::GetEdgeStyle, &TKLXBevel::SetEdgeStyle, etEtched)
      .Int("LightColor", &TKLXBevel::GetLightColor, &TKLXBevel::SetLightColor, clBtnHighlight, TypeInfoColor())
      .Enum("Mode", &TKLXBevel::GetMode, &TKLXBevel::SetMode)
      .Stored(&TKLXBevel::IsModeStored)
      .Int("ShadowColor", &TKLXBevel::GetShadowColor, &TKLXBevel::SetShadowColor, clBtnShadow, TypeInfoColor())
      .Enum("StandardStyle", &TKLXBevel::GetStandardStyle, &TKLXBevel::SetStandardStyle, lsSingleLowered)
      .Enum("StyleInner", &TKLXBevel::GetStyleInner, &TKLXBevel::SetStyleInner, TKLXBevelStyle::bvNone)
      .Enum("StyleOuter", &TKLXBevel::GetStyleOuter, &TKLXBevel::SetStyleOuter, TKLXBevelStyle::bvNone)
      .Int("WidthInner", &TKLXBevel::GetWidthInner, &TKLXBevel::SetWidthInner, 1)
      .Int("WidthOuter", &TKLXBevel::GetWidthOuter, &TKLXBevel::SetWidthOuter, 1);
}

ORV_CLASS_IMPL_PUBLISHED_AS(TKLXAlphaObject, TKLXObject, &orv::detail::ConstructKLXObject<TKLXAlphaObject>) {
  p.Int("ImageIndex", &TKLXAlphaObject::GetImageIndex, &TKLXAlphaObject::SetImageIndex, 0)
      .Int("ListIndex", &TKLXAlphaObject::GetListIndex, &TKLXAlphaObject::SetListIndex, 0)
      .Object("FillObject", &TKLXAlphaObject::GetFillObject, &TKLXAlphaObject::SetFillObject)
      .Float("Strength", &TKLXAlphaObject::GetStrength, &TKLXAlphaObject::SetStrength)
      .Stored([](const TObject* o) {
        // Compared in whole millionths, so noise beyond the sixth decimal does not get the value
        // written: 0.6000004 gives 600000 and is left out, while 0.61 gives 610000 and is stored.
        return std::trunc(static_cast<const TKLXAlphaObject*>(o)->GetStrength() * 1000000) != 600000;
      })
      .Object("ImageList", &TKLXAlphaObject::GetImageList, &TKLXAlphaObject::SetImageList)
      .Stored([](const TObject* o) {
        TCustomImageList* list = static_cast<const TKLXAlphaObject*>(o)->GetImageList();
        // A list from a global container is left out here because DefineProperties writes it under
        // "Internal"; a list is thus recorded in one of the two ways, not both.
        return list != nullptr && !IsGlobalContainerList(list);
      });
}

ORV_CLASS_IMPL_PUBLISHED_AS(TKLXBitmapEffectObject, TKLXObject,
                            &orv::detail::ConstructKLXObject<TKLXBitmapEffectObject>) {
  p.Object("AlphaBlend", &TKLXBitmapEffectObject::GetAlphaBlend, &TKLXBitmapEffectObject::SetAlphaBlend)
      .Int("Brightness", &TKLXBitmapEffectObject::GetBrightness, &TKLXBitmapEffectObject::SetBrightness, 0)
      .Bool("FlipHorizontal", &TKLXBitmapEffectObject::GetFlipHorizontal, &TKLXBitmapEffectObject::SetFlipHorizontal,
            false)
      .Bool("FlipVertical", &TKLXBitmapEffectObject::GetFlipVertical, &TKLXBitmapEffectObject::SetFlipVertical,
            false)
      .Bool("GrayScale", &TKLXBitmapEffectObject::GetGrayScale, &TKLXBitmapEffectObject::SetGrayScale, false)
      .Bool("Invert", &TKLXBitmapEffectObject::GetInvert, &TKLXBitmapEffectObject::SetInvert, false)
      .Bool("Buffered", &TKLXBitmapEffectObject::GetBuffered, &TKLXBitmapEffectObject::SetBuffered, false);
}

namespace {
// The border width of the drawn edge in edge mode.
constexpr int kEdgeWidth = 2;
// The frame the window-border mode paints itself when the window does not.
constexpr int kWindowsFrame = 2;
// Letters of the mode prefix ("bm") left out of the summary.
constexpr int kModePrefix = 2;
// The custom drawing of standard and windows modes uses all four sides; only the edge mode looks
// at FBorderSides.
constexpr WORD kAllSides = BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM;

bool IsFrameStyle(TKLXBevelStyle s) {
  return s == TKLXBevelStyle::bvFrameLowered || s == TKLXBevelStyle::bvFrameRaised;
}
// What one bevel of the custom mode takes from each side.
int BevelPart(TKLXBevelStyle s, int width) {
  if (s == TKLXBevelStyle::bvNone) return 0;
  // A frame style takes one pixel more than its width: width 2 costs 3 pixels for bvFrameRaised
  // but 2 for bvRaised.
  return width + (IsFrameStyle(s) ? 1 : 0);
}

UINT EdgeKind(TKLXEdgeStyle style) {
  switch (style) {
    case etRaisedInner: return BDR_RAISEDINNER;
    case etRaisedOuter: return BDR_RAISEDOUTER;
    case etSunkenInner: return BDR_SUNKENINNER;
    case etSunkenOuter: return BDR_SUNKENOUTER;
    case etBump: return EDGE_BUMP;
    case etEtched: return EDGE_ETCHED;
    case etRaised: return EDGE_RAISED;
    case etSunken: return EDGE_SUNKEN;
  }
  // Reached only by a value outside the enumeration, which is drawn as etched.
  return EDGE_ETCHED;
}
}  // namespace

// ---- TKLXBevel ----

TKLXBevel::TKLXBevel(TPersistent* AOwner) : TKLXObject(AOwner) {}

void TKLXBevel::SetStyleInner(TKLXBevelStyle Value) {
  if (Value == FBevelStyleInner) return;
  // The shadow style spans both bevels, so inner and outer carry it together or not at all.
  // Leaving it resets the other bevel to bvNone, and entering it sets the other one too.
  // SetStyleOuter does the same the other way round.
  if (FBevelStyleInner == TKLXBevelStyle::bvShadow) FBevelStyleOuter = TKLXBevelStyle::bvNone;
  if (Value == TKLXBevelStyle::bvShadow) FBevelStyleOuter = TKLXBevelStyle::bvShadow;
  FBevelStyleInner = Value;
  Change();
}

void TKLXBevel::SetStyleOuter(TKLXBevelStyle Value) {
  if (Value == FBevelStyleOuter) return;
  if (FBevelStyleOuter == TKLXBevelStyle::bvShadow) FBevelStyleInner = TKLXBevelStyle::bvNone;
  if (Value == TKLXBevelStyle::bvShadow) FBevelStyleInner = TKLXBevelStyle::bvShadow;
  FBevelStyleOuter = Value;
  Change();
}

void TKLXBevel::SetWidthInner(TKLXBevelWidth Value) {
  if (Value == FBevelWidthInner) return;
  FBevelWidthInner = Value;
  Change();
}

void TKLXBevel::SetWidthOuter(TKLXBevelWidth Value) {
  if (Value == FBevelWidthOuter) return;
  FBevelWidthOuter = Value;
  Change();
}

void TKLXBevel::SetColor(int Index, TColor Value) {
  // Index 0 is the border, 1 the light and 2 the shadow colour. Another index alters no colour but
  // still reaches Change.
  TColor* slot = Index == 0 ? &FBorderColor : Index == 1 ? &FLightColor : Index == 2 ? &FShadowColor : nullptr;
  if (slot != nullptr) {
    if (*slot == Value) return;
    *slot = Value;
  }
  Change();
}

void TKLXBevel::SetBorderInnerWidth(TKLXBorderWidth Value) {
  if (Value == FBorderSpace) return;
  FBorderSpace = Value;
  Change();
}

void TKLXBevel::SetBorderWidth(TKLXBorderWidth Value) {
  if (Value == FBorderWidth) return;
  FBorderWidth = Value;
  Change();
}

void TKLXBevel::SetBorderSides(TKLXFrameSides Value) {
  if (Value == FBorderSides) return;
  FBorderSides = Value;
  Change();
}

void TKLXBevel::SetEdgeStyle(TKLXEdgeStyle Value) {
  if (Value == FEdgeStyle) return;
  FEdgeStyle = Value;
  Change();
}

void TKLXBevel::SetMode(TKLXBevelMode Value) {
  if (Value == FMode) return;
  FMode = Value;
  // The flag is true just while Change runs, so handlers can tell a change of mode from other
  // changes. It is cleared on an exception as well, or later changes would look like a change of
  // mode.
  FModeChanging = true;
  try {
    Change();
  } catch (...) {
    FModeChanging = false;
    throw;
  }
  FModeChanging = false;
}

void TKLXBevel::SetStandardStyle(TKLXBorderStyle Value) {
  if (Value == FStyle) return;
  FStyle = Value;
  // The other modes do not use this style, so there is nothing to report. The value is kept, and
  // SetMode has the thickness worked out again when the standard mode is chosen.
  if (FMode == bmStandard) Change();
}

void TKLXBevel::SetSupportWindowsMode(bool Value) {
  if (Value == FSupport) return;
  FSupport = Value;
  Change();
}

// Gives the pixels the frame takes from a side. In custom mode with border width 1, inner space 2,
// an outer bvRaised of width 1 and an inner bvFrameLowered of width 1 the sum is 1 + 2 + 1 + 2 =
// 6.
int TKLXBevel::Extent() const {
  switch (FMode) {
    case bmCustom:
      // For a shadow this is the left and top side only; Change works out the thicker right and
      // bottom side in FExtr.
      if (FBevelStyleInner == TKLXBevelStyle::bvShadow) return FBevelWidthInner + FBorderSpace;
      return FBorderWidth + FBorderSpace + BevelPart(FBevelStyleOuter, FBevelWidthOuter) +
             BevelPart(FBevelStyleInner, FBevelWidthInner);
    case bmStandard: return KLXBorderStyleWidth(FStyle) + FBorderSpace;
    case bmEdge: return (FBorderSides.Empty() ? 0 : kEdgeWidth) + FBorderSpace;
    // With window support on, the window draws the frame itself and the bevel takes no room.
    case bmWindows: return FSupport ? 0 : FBorderSpace + kWindowsFrame;
  }
  return 0;
}

void TKLXBevel::Change() {
  // Both thicknesses are renewed before the inherited Change reports, so a handler that asks for
  // the client rectangle gets the new one. With inner width 2, outer width 3 and space 1, a shadow
  // gives FExt 3 and FExtr 6.
  FExt = Extent();
  FExtr = IsShadow() ? FBevelWidthInner + FBevelWidthOuter + FBorderSpace : FExt;
  TKLXObject::Change();
}

void TKLXBevel::Assign(const TPersistent* Source) {
  if (Source == this) return;
  if (const auto* s = dynamic_cast<const TKLXBevel*>(Source)) {
    // The fields are copied directly, not through the setters, so a single Change follows. It also
    // recomputes the thickness, which is why FExt and FExtr are not copied. A new setting must be
    // added to this list.
    FBevelStyleInner = s->FBevelStyleInner;
    FBevelStyleOuter = s->FBevelStyleOuter;
    FBevelWidthInner = s->FBevelWidthInner;
    FBevelWidthOuter = s->FBevelWidthOuter;
    FBorderSides = s->FBorderSides;
    FBorderSpace = s->FBorderSpace;
    FBorderWidth = s->FBorderWidth;
    FBorderColor = s->FBorderColor;
    FLightColor = s->FLightColor;
    FShadowColor = s->FShadowColor;
    FMode = s->FMode;
    FStyle = s->FStyle;
    FEdgeStyle = s->FEdgeStyle;
    FSupport = s->FSupport;
    Change();
    return;
  }
  TKLXObject::Assign(Source);
}

String TKLXBevel::GetSetStr() const {
  // Cuts the two-letter prefix off the name, so bmEdge becomes "{Edge}".
  return u"{" + GetEnumName(TypeInfoOf<TKLXBevelMode>(), FMode).substr(kModePrefix) + u"}";
}

TRect TKLXBevel::ClientRect(const TRect& ControlRect) const {
  TRect r = ControlRect;
  // A shadow frame is uneven. With inner width 2, outer width 3 and space 1, a control of 100 by
  // 50 leaves the rectangle from (3, 3) to (94, 44).
  if (IsShadow()) {
    const int lead = FBevelWidthInner + FBorderSpace;
    r.left += lead;
    r.top += lead;
    r.right -= FExtr;
    r.bottom -= FExtr;
    return r;
  }
  r.left += FExt;
  r.top += FExt;
  r.right -= FExt;
  r.bottom -= FExt;
  return r;
}

void TKLXBevel::DrawBand(TCanvas* aCanvas, TRect& R, int N, bool Transparent) const {
  // R shrinks by N on each side whether or not anything is painted, so later steps land in the
  // same place: N = 2 turns (0, 0, 100, 50) into (2, 2, 98, 48) both ways.
  if (Transparent) {
    R.left += N;
    R.top += N;
    R.right -= N;
    R.bottom -= N;
    return;
  }
  aCanvas->GetBrush()->SetStyle(bsSolid);
  aCanvas->GetBrush()->SetColor(FBorderColor);
  for (int i = 0; i < N; ++i) {
    aCanvas->FrameRect(R);
    R.left += 1;
    R.top += 1;
    R.right -= 1;
    R.bottom -= 1;
  }
}

void TKLXBevel::PaintEdge(TCanvas* aCanvas, TRect& R, bool Transparent) const {
  if (FBorderSides.Empty()) return;
  UINT flags = 0;
  // The inner rectangle moves in by two pixels on each chosen side and becomes the result. The
  // outer one moves out by as much, which serves only to find the strips of the sides not chosen.
  TRect outer = R, inner = R;
  if (FBorderSides.Contains(fsBottom)) {
    flags |= BF_BOTTOM;
    outer.bottom += kEdgeWidth;
    inner.bottom -= kEdgeWidth;
  }
  if (FBorderSides.Contains(fsTop)) {
    flags |= BF_TOP;
    outer.top -= kEdgeWidth;
    inner.top += kEdgeWidth;
  }
  if (FBorderSides.Contains(fsRight)) {
    flags |= BF_RIGHT;
    outer.right += kEdgeWidth;
    inner.right -= kEdgeWidth;
  }
  if (FBorderSides.Contains(fsLeft)) {
    flags |= BF_LEFT;
    outer.left -= kEdgeWidth;
    inner.left += kEdgeWidth;
  }
  HDC dc = aCanvas->GetHandle();
  // DrawEdge takes a rectangle it may write to, so it gets a copy and R stays whole for the region
  // below.
  RECT edge = R;
  DrawEdge(dc, &edge, EdgeKind(FEdgeStyle), flags);
  if (!Transparent) {
    // The 2-pixel strips of the absent sides take the canvas brush.
    const TRect kept{outer.left + kEdgeWidth, outer.top + kEdgeWidth, outer.right - kEdgeWidth,
                     outer.bottom - kEdgeWidth};
    // The strips are the area of R minus the kept part. With only the top side chosen on (0, 0,
    // 100, 50), the kept part is (2, 0, 98, 48), so the left, right and bottom strips are filled
    // and the drawn top edge is not painted over.
    HRGN band = CreateRectRgn(R.left, R.top, R.right, R.bottom);
    HRGN hole = CreateRectRgn(kept.left, kept.top, kept.right, kept.bottom);
    CombineRgn(band, band, hole, RGN_DIFF);
    SelectClipRgn(dc, band);
    aCanvas->FillRect(R);
    // Removes the clip region, or later drawing on this canvas would stay confined to the strips.
    SelectClipRgn(dc, nullptr);
    DeleteObject(hole);
    DeleteObject(band);
  }
  R = inner;
}

TRect TKLXBevel::PaintBevel(TCanvas* aCanvas, const TRect& aRect, bool Transparent) {
  // Relies on the thickness from the last Change. Zero means no frame, which includes the windows
  // mode when the window draws it.
  if (FExt == 0) return aRect;
  TRect R = aRect;
  switch (FMode) {
    case bmCustom:
      if (FBevelStyleOuter == TKLXBevelStyle::bvShadow) {
        KLXDrawShadowBevel(aCanvas, R, FLightColor, FShadowColor, FBorderColor, static_cast<BYTE>(FBevelWidthOuter),
                           static_cast<BYTE>(FBevelWidthInner), Transparent);
      } else {
        // Works from outside to inside: each call receives R as the previous one left it, so outer
        // bevel, border band and inner bevel nest. Changing the order would change the look of the
        // frame.
        KLXDrawBevel(aCanvas, R, FBevelStyleOuter, FLightColor, FShadowColor, FBevelWidthOuter);
        DrawBand(aCanvas, R, FBorderWidth, Transparent);
        KLXDrawBevel(aCanvas, R, FBevelStyleInner, FLightColor, FShadowColor, FBevelWidthInner);
      }
      break;
    case bmStandard: KLXDrawBorderStyle(aCanvas, R, FStyle, kAllSides); break;
    case bmEdge: PaintEdge(aCanvas, R, Transparent); break;
    case bmWindows: KLXDrawBorderStyle(aCanvas, R, lsLoweredExt, kAllSides); break;
  }
  // The inner space comes last in each mode, and R is then the area left for the content.
  DrawBand(aCanvas, R, FBorderSpace, Transparent);
  return R;
}

// ---- TKLXAlphaObject ----

// Clears the reference to an image list that is freed.
class TKLXAlphaObject::TWatcher : public TComponent {
 public:
  // Free notifications pass between components, so this small component without an owner receives
  // them on behalf of the alpha object.
  explicit TWatcher(TKLXAlphaObject* owner) : TComponent(nullptr), FOwner(owner) {}

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TComponent::Notification(AComponent, Operation);
    // Notices also come for other components, hence the comparison with the list in use.
    if (Operation == opRemove && AComponent == FOwner->FImageList) FOwner->ImageListGone();
  }

 private:
  TKLXAlphaObject* FOwner;
};

TKLXAlphaObject::TKLXAlphaObject(TPersistent* AOwner)
    : TKLXObject(AOwner),
      FFillObject(std::make_unique<TKLXFillObject>(this)),
      FChangeLink(std::make_unique<TChangeLink>()),
      FWatcher(std::make_unique<TWatcher>(this)) {
  FChangeLink->OnChange = [this](TObject*) { UpdateFillBitmap(); };
  // Changes inside the fill object are thereby reported as changes of this object.
  FFillObject->SetOnChange(SubObjectHandler());
}

TKLXAlphaObject::~TKLXAlphaObject() {
  // Unlinked first, while the change link and the watcher still exist; otherwise the list would
  // keep a registration for objects already destroyed. The handlers are cleared next, so no late
  // event reaches this object.
  LinkImageList(nullptr);
  FChangeLink->OnChange = nullptr;
  FFillObject->SetOnChange(nullptr);
}

void TKLXAlphaObject::LinkImageList(TCustomImageList* Value) {
  // Registration and free notification are always added and removed as a pair, and the old list is
  // let go before the pointer is overwritten.
  if (FImageList != nullptr) {
    FImageList->UnRegisterChanges(FChangeLink.get());
    FWatcher->RemoveFreeNotification(FImageList);
  }
  FImageList = Value;
  if (FImageList != nullptr) {
    FImageList->RegisterChanges(FChangeLink.get());
    FWatcher->FreeNotification(FImageList);
  }
}

void TKLXAlphaObject::ImageListGone() {
  // The list is already on its way out, so it is not asked to unregister anything. The pointer and
  // the link's sender are cleared before the fill bitmap is renewed, which then finds no image.
  FImageList = nullptr;
  FChangeLink->SetSender(nullptr);
  UpdateFillBitmap();
}

void TKLXAlphaObject::SetImageList(TCustomImageList* Value) {
  // Linking is skipped for the same list, but the fill bitmap is renewed in any case.
  if (Value != FImageList) LinkImageList(Value);
  UpdateFillBitmap();
}

void TKLXAlphaObject::SetIndex(int Index, int Value) {
  (Index == 0 ? FImageIndex : FListIndex) = Value;
  UpdateFillBitmap();
}

void TKLXAlphaObject::SetStrength(double Value) {
  if (Value == FStrength) return;
  FStrength = Value;
  Change();
}

// Copies the settings into the object owned here; the caller keeps its own.
void TKLXAlphaObject::SetFillObject(TKLXFillObject* Value) { FFillObject->Assign(Value); }

bool TKLXAlphaObject::IsImageEmpty() const {
  // The null test comes first, so the item check always receives a list.
  return FImageList == nullptr || !KLXImageListValidItem(FImageList, FListIndex, FImageIndex);
}

void TKLXAlphaObject::UpdateFillBitmap() {
  // A missing list or an invalid index removes the fill's bitmap, so no image from an earlier
  // choice remains. Either way Change follows, since the outcome may look different.
  if (IsImageEmpty()) {
    FFillObject->SetListBitmap(nullptr);
  } else {
    TBitmap image;
    GetImageListBitmap(FImageList, FListIndex, FImageIndex, &image);
    FFillObject->SetListBitmap(&image);
  }
  Change();
}

// A strength of exactly 1.0 counts as no effect, as does a fill without a style.
bool TKLXAlphaObject::Enabled() const { return FFillObject->GetStyle() != sfNone && FStrength != 1.0; }

HPALETTE TKLXAlphaObject::GetPalette() const {
  return FFillObject->GetStyle() != sfNone ? FFillObject->GetPalette() : nullptr;
}

void TKLXAlphaObject::Assign(const TPersistent* Source) {
  if (Source == this) return;
  if (const auto* s = dynamic_cast<const TKLXAlphaObject*>(Source)) {
    // The copy reports nothing, but its list reference is linked and watched
    // so that it never outlives the list.
    BeginUpdate();
    try {
      FFillObject->Assign(s->FFillObject.get());
    } catch (...) {
      EndUpdate(false);
      throw;
    }
    // Ends the update without a report, as the error path above does too, so the update level is
    // balanced however the copying ends.
    EndUpdate(false);
    FStrength = s->FStrength;
    FImageIndex = s->FImageIndex;
    FListIndex = s->FListIndex;
    // Goes through LinkImageList so that this object registers with the list itself; the source's
    // registration does not cover it.
    if (s->FImageList != FImageList) LinkImageList(s->FImageList);
    return;
  }
  TKLXObject::Assign(Source);
}

String TKLXAlphaObject::GetSetStr() const {
  const TKLXFillStyle style = FFillObject->GetStyle();
  if (style == sfNone) return u"{Disabled}";
  String kind;
  switch (style) {
    case sfBrush: kind = u"brush"; break;
    case sfBitmap:
    case sfBitmapList: kind = u"bmp"; break;
    case sfGradient: kind = u"grad"; break;
    default: break;
  }
  // The strength is shown with three decimals: a brush fill at 0.6 reads "{Enabled (brush),
  // strength: 0.600}" where the decimal separator is a point.
  return u"{Enabled (" + kind + u"), strength: " + FloatToStrF(FStrength, ffFixed, 5, 3) + u"}";
}

void TKLXAlphaObject::DefineProperties(TFiler* Filer) {
  TKLXObject::DefineProperties(Filer);
  Filer->DefineProperty(
      u"Internal", [this](TReader* r) { SetImageList(KLXReadGlobalListRef(r)); },
      [this](TWriter* w) { KLXWriteGlobalListRef(w, FImageList); },
      FImageList != nullptr && IsGlobalContainerList(FImageList));
}

void TKLXAlphaObject::AlphaBlend(TBitmap* Target) {
  if (FFillObject->GetStyle() == sfNone) return;
  const int w = Target->GetWidth(), h = Target->GetHeight();
  const TRect r{0, 0, w - 1, h - 1};
  TBitmap fill(w, h);
  FFillObject->FillCanvas(fill.GetCanvas(), fill.GetCanvas()->GetClipRect(), ColorOf(0xFFFFFF));
  // The fill takes over the transparent colour of its source bitmap.
  if (TBitmap* b = FFillObject->GetBitmap()) fill.SetTransparentColor(b->GetTransparentColor());
  // Both bitmaps are brought to the same 24-bit format before they are blended.
  Target->SetPixelFormat(pf24bit);
  fill.SetPixelFormat(pf24bit);
  KLXBmpAlphaBlendRect(Target, &fill, r, r, Target, static_cast<float>(FStrength), r);
}

void TKLXAlphaObject::ControlBlend(TBitmap* OriginalBack, const TRect& ControlsRect, const TRect& DestinationRect,
                                   TCanvas* Target, const TRect& Src) {
  const int w = ControlsRect.right - ControlsRect.left, h = ControlsRect.bottom - ControlsRect.top;
  // The blend runs on a copy of the control's part of the background, so OriginalBack stays
  // unchanged. Src therefore counts from the corner of ControlsRect, not from that of the
  // background.
  TBitmap temp(w, h);
  temp.GetCanvas()->CopyRect(TRect{0, 0, w, h}, OriginalBack->GetCanvas(), ControlsRect);
  AlphaBlend(&temp);
  Target->CopyRect(DestinationRect, temp.GetCanvas(), Src);
}

// ---- TKLXBitmapEffectObject ----

TKLXBitmapEffectObject::TKLXBitmapEffectObject(TPersistent* AOwner)
    : TKLXObject(AOwner), FAlphaObject(std::make_unique<TKLXAlphaObject>(this)) {
  FAlphaObject->SetOnChange(SubObjectHandler());
}

TKLXBitmapEffectObject::~TKLXBitmapEffectObject() { FAlphaObject->SetOnChange(nullptr); }

void TKLXBitmapEffectObject::Change() {
  // Must come before the report, or a handler that redraws at once would get the old buffered
  // picture.
  FBufferValid = false;
  TKLXObject::Change();
}

bool TKLXBitmapEffectObject::GetFlag(int Index) const {
  switch (Index) {
    case 0: return FFlipVert;
    case 1: return FFlipHoriz;
    case 2: return FGrayScale;
    case 3: return FInvert;
    case 4: return FBuffered;
    case 5: return FMonochrome;
    default: return false;
  }
}

void TKLXBitmapEffectObject::SetFlag(int Index, bool Value) {
  // The order has to match the numbers in GetFlag. An index outside the table, or a value already
  // set, ends here without a report.
  bool* flags[] = {&FFlipVert, &FFlipHoriz, &FGrayScale, &FInvert, &FBuffered, &FMonochrome};
  if (Index < 0 || Index >= static_cast<int>(std::size(flags)) || *flags[Index] == Value) return;
  *flags[Index] = Value;
  if (Index == 4) {
    // The buffer bitmap exists only while buffering is on, and a new one starts out invalid until
    // FillBuffer has stored a result.
    FBufferValid = false;
    if (Value)
      FBitmap = std::make_unique<TBitmap>();
    else
      FBitmap.reset();
  }
  Change();
}

void TKLXBitmapEffectObject::SetBrightness(TKLXBrightness Value) {
  if (Value == FBrightness) return;
  FBrightness = Value;
  Change();
}

void TKLXBitmapEffectObject::Assign(const TPersistent* Source) {
  if (Source == this) return;
  if (const auto* s = dynamic_cast<const TKLXBitmapEffectObject*>(Source)) {
    FFlipVert = s->FFlipVert;
    FFlipHoriz = s->FFlipHoriz;
    FGrayScale = s->FGrayScale;
    FInvert = s->FInvert;
    FBrightness = s->FBrightness;
    // Uses the setter because this switch comes with a bitmap that has to be created or dropped.
    SetBuffered(s->FBuffered);
    FAlphaObject->Assign(s->FAlphaObject.get());
    return;
  }
  TKLXObject::Assign(Source);
}

bool TKLXBitmapEffectObject::Enabled() const {
  return FFlipVert || FFlipHoriz || FGrayScale || FInvert || FAlphaObject->Enabled() || FBrightness != 0;
}

String TKLXBitmapEffectObject::GetSetStr() const {
  String text;
  // Puts the comma before each part except the first, so vertical flip with grey scale reads
  // "{FV,GS}".
  const auto add = [&text](const char16_t* part) {
    if (!text.empty()) text += u",";
    text += part;
  };
  if (FAlphaObject->GetFillObject()->GetStyle() != sfNone) add(u"alpha");
  if (FFlipVert) add(u"FV");
  if (FFlipHoriz) add(u"FH");
  if (FGrayScale) add(u"GS");
  if (FInvert) add(u"INV");
  if (FBrightness != 0) add(u"B");
  if (text.empty()) text = u"Disabled";
  return u"{" + text + u"}";
}

bool TKLXBitmapEffectObject::DrawBuffer(TBitmap* target) {
  // True means the finished picture has been drawn and the caller must stop; applying the effects
  // again would, for example, flip it back.
  if (!(FBuffered && FBufferValid && FBitmap)) return false;
  target->GetCanvas()->Draw(0, 0, FBitmap.get());
  return true;
}

void TKLXBitmapEffectObject::FillBuffer(TBitmap* target) {
  // Stores a result only when none is valid, so the first one drawn after a change is reused until
  // the next Change.
  if (!FBuffered || FBufferValid || !FBitmap) return;
  FBitmap->Assign(target);
  FBufferValid = true;
}

void TKLXBitmapEffectObject::Draw(TBitmap* target) {
  if (DrawBuffer(target)) return;
  const TRect all{0, 0, target->GetWidth(), target->GetHeight()};
  // The effects work in place, each on the result of the one before, so their order matters:
  // brightening before inverting would give another picture.
  if (FFlipVert) KLXBmpFlipRectVertical(target, all, target, all);
  if (FFlipHoriz) KLXBmpMirrorRect(target, all, target, all);
  if (FGrayScale) KLXBmpGrayscale(target, all, target, all);
  if (FInvert) KLXBmpInvertRect(target, all, target, all);
  if (FMonochrome) target->SetMonochrome(true);
  if (FBrightness != 0) KLXBmpBrightnessRect(target, all, target, all, FBrightness);
  // The blend comes last, so the fill is laid over the treated image and is not itself flipped,
  // greyed or inverted.
  FAlphaObject->AlphaBlend(target);
  FillBuffer(target);
}

void TKLXBitmapEffectObject::DrawCopy(TBitmap* source, TBitmap* target) {
  const TRect r{0, 0, source->GetWidth() - 1, source->GetHeight() - 1};
  target->GetCanvas()->CopyRect(r, source->GetCanvas(), r);
  Draw(target);
}

void TKLXBitmapEffectObject::DrawCopyFromRect(TBitmap* source, const TRect& sourceRect, TBitmap* target) {
  // The part is moved to the target's corner: (10, 20, 60, 50) is copied to (0, 0, 50, 30).
  const TRect dest{0, 0, sourceRect.right - sourceRect.left, sourceRect.bottom - sourceRect.top};
  target->GetCanvas()->CopyRect(dest, source->GetCanvas(), sourceRect);
  Draw(target);
}

void TKLXBitmapEffectObject::DrawCopyRect(TBitmap* source, const TRect& sourceRect, TBitmap* target,
                                          const TPoint& targetPt) {
  if (DrawBuffer(target)) return;
  // Keeps the size of the source part and moves it to targetPt: (10, 20, 60, 50) drawn at (5, 5)
  // fills (5, 5, 55, 35).
  const TRect dest{targetPt.x, targetPt.y, targetPt.x + sourceRect.right - sourceRect.left,
                   targetPt.y + sourceRect.bottom - sourceRect.top};
  target->GetCanvas()->CopyRect(dest, source->GetCanvas(), sourceRect);
  if (FFlipVert) KLXBmpFlipRectVertical(source, sourceRect, target, dest);
  if (FFlipHoriz) KLXBmpMirrorRect(source, sourceRect, target, dest);
  if (FGrayScale) KLXBmpGrayscale(source, sourceRect, target, dest);
  if (FInvert) KLXBmpInvertRect(source, sourceRect, target, dest);
  if (FBrightness != 0) KLXBmpBrightnessRect(target, sourceRect, target, dest, FBrightness);
  FillBuffer(target);
}

void TKLXBitmapEffectObject::DrawCutRect(TBitmap* source, const TRect& sourceRect, TBitmap* target,
                                         const TRect& targetRect) {
  const int w = sourceRect.right - sourceRect.left, h = sourceRect.bottom - sourceRect.top;
  // The effects are worked out on a separate copy of the whole source part. The target first
  // receives the plain picture, and then only targetRect is taken from the treated copy, at the
  // same coordinates, so the rest stays without effects.
  TBitmap temp(w, h);
  temp.SetPixelFormat(pf24bit);
  temp.GetCanvas()->CopyRect(TRect{0, 0, w, h}, source->GetCanvas(), sourceRect);
  Draw(&temp);
  target->GetCanvas()->CopyRect(target->GetCanvas()->GetClipRect(), source->GetCanvas(), sourceRect);
  target->GetCanvas()->CopyRect(targetRect, temp.GetCanvas(), targetRect);
}

void TKLXBitmapEffectObject::DrawCutRect2(TBitmap* source, const TRect& sourceRect, TBitmap* target,
                                          const TRect& targetRect) {
  if (DrawBuffer(target)) return;
  const int w = sourceRect.right - sourceRect.left, h = sourceRect.bottom - sourceRect.top;
  // Unlike DrawCutRect, this copies the plain picture to the target and applies the effects there,
  // each limited to targetRect, which spares the second bitmap unless a fill has to be blended.
  target->GetCanvas()->CopyRect(TRect{0, 0, w, h}, source->GetCanvas(), sourceRect);
  if (FFlipVert) KLXBmpFlipRectVertical(target, targetRect, target, targetRect);
  if (FFlipHoriz) KLXBmpMirrorRect(target, targetRect, target, targetRect);
  if (FGrayScale) KLXBmpGrayscale(target, targetRect, target, targetRect);
  if (FInvert) KLXBmpInvertRect(target, targetRect, target, targetRect);
  if (FBrightness != 0) KLXBmpBrightnessRect(target, targetRect, target, targetRect, FBrightness);
  TKLXFillObject* fill = FAlphaObject->GetFillObject();
  if (fill->GetStyle() != sfNone) {
    // The margin keeps the blend inside the filled area at every edge.
    constexpr int kMargin = 2;
    TBitmap temp(w + kMargin, h + kMargin);
    temp.SetPixelFormat(pf24bit);
    fill->FillCanvas(temp.GetCanvas(), temp.GetCanvas()->GetClipRect(), ColorOf(0xFFFFFF));
    target->SetPixelFormat(pf24bit);
    // Blends within targetRect only, with the same coordinates in the fill and the target.
    KLXBmpAlphaBlendRect(target, &temp, targetRect, targetRect, target,
                         static_cast<float>(FAlphaObject->GetStrength()), targetRect);
  }
  FillBuffer(target);
}
