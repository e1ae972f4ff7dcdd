// The windowless KLX control bases.
#include "klx/controls/KLXBaseGraphicControl.h"

#include "klx/controls/KLXBevel.h"
#include "klx/controls/KLXControl.h"
#include "klx/core/KLXClass.h"
#include "klx/core/KLXCont.h"
#include "platform/classes/Filer.h"
#include "platform/classes/TypInfo.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/ImgList.h"

// Supplies the shared behaviour of windowless controls: hover events, a design-time frame,
// transparency over the parent's background, theme switching and an image list reference. Messages
// enter through Dispatch, which handles theme and transparency changes itself and hands the rest
// down to the base, where mouse enter and leave become events. Effect changes and background
// updates meet in ObjectChange, which drops them while the control is updating, loading or being
// destroyed, and otherwise lets RedrawNow choose between invalidating and painting at once. The
// image list is not owned, so its change link and free notification must stay in step with the
// stored pointer.
ORV_COMPONENT_IMPL_PUBLISHED(TKLXBaseControl, TGraphicControl) {
  p.Str("About", &TKLXBaseControl::GetAbout, &TKLXBaseControl::SetAbout)
      .Event("OnMouseEnter", &TKLXBaseControl::GetOnMouseEnter, &TKLXBaseControl::SetOnMouseEnter)
      .Event("OnMouseExit", &TKLXBaseControl::GetOnMouseExit, &TKLXBaseControl::SetOnMouseExit);
}
ORV_COMPONENT_IMPL(TKLXBaseGraphicControl, TKLXBaseControl)

namespace {
// The size of a new control.
constexpr int kDefaultSize = 30;

bool Loading(const TComponent* c) { return c->ComponentState().Contains(csLoading); }
}  // namespace

// ---- TKLXBaseControl ----

TKLXBaseControl::TKLXBaseControl(TComponent* AOwner) : TGraphicControl(AOwner) {}

TKLXPackageID TKLXBaseControl::getKLXPackage() { return KLXCorePackage; }

long TKLXBaseControl::QueryInterface(const TGUID& iid, void** obj) {
  if (ORV_QUERY_INTERFACES(iid, obj, IKLXComponent)) return S_OK;
  return TGraphicControl::QueryInterface(iid, obj);
}

void TKLXBaseControl::DoMouseEnter() {
  if (GetEnabled() && FOnMouseEnter) FOnMouseEnter(this);
}

void TKLXBaseControl::DoMouseExit() {
  if (GetEnabled() && FOnMouseExit) FOnMouseExit(this);
}

// The inherited handling runs first, so the hooks see the control after the base has processed the
// message. At design time neither hook is called.
void TKLXBaseControl::Dispatch(TMessage& Message) {
  TGraphicControl::Dispatch(Message);
  const bool designing = ComponentState().Contains(csDesigning);
  if (Message.Msg == CM_MOUSEENTER && !designing) DoMouseEnter();
  if (Message.Msg == CM_MOUSELEAVE && !designing) DoMouseExit();
}

void TKLXBaseControl::Paint() {
  if (ComponentState().Contains(csDesigning)) DrawDesignFrame();
}

void TKLXBaseControl::FillBackground() {
  TCanvas* canvas = GetCanvas();
  // DrawDesignFrame leaves the brush of this same canvas at bsClear, so the solid style is set
  // again before filling.
  canvas->GetBrush()->SetStyle(bsSolid);
  canvas->GetBrush()->SetColor(GetColor());
  canvas->GetPen()->SetStyle(psClear);
  canvas->FillRect(GetClientRect());
}

void TKLXBaseControl::DrawDesignFrame() {
  TCanvas* canvas = GetCanvas();
  canvas->GetPen()->SetColor(clBlack);
  canvas->GetPen()->SetWidth(1);
  canvas->GetPen()->SetStyle(psDash);
  canvas->GetPen()->SetMode(pmCopy);
  // Rectangle fills its interior with the brush; the clear style leaves what is already drawn
  // inside the frame.
  canvas->GetBrush()->SetStyle(bsClear);
  canvas->Rectangle(0, 0, GetWidth(), GetHeight());
}

// ---- TKLXBaseGraphicControl ----

TKLXBaseGraphicControl::TKLXBaseGraphicControl(TComponent* AOwner)
    : TKLXBaseControl(AOwner),
      FChangeLink(std::make_unique<TChangeLink>()),
      FBackFX(std::make_unique<TKLXBitmapEffectObject>(this)) {
  TControlStyle style = GetControlStyle();
  style.Exclude(csOpaque);
  style.Include(csReplicatable);
  SetControlStyle(style);
  FChangeLink->OnChange = [this](TObject* sender) { ImageListChange(sender); };
  FBackFX->SetOnChange([this](TObject* sender) { ObjectChange(sender); });
  // Comes last because SetBounds is virtual and can reach DoBoundsChange. During construction the
  // call stops at this class's versions, so a derived override does not see the initial size.
  SetBounds(GetLeft(), GetTop(), kDefaultSize, kDefaultSize);
}

TKLXBaseGraphicControl::~TKLXBaseGraphicControl() {
  // Both callbacks capture this, so they are cut before members are torn down. The list holds a
  // pointer to the link and must drop it before the unique_ptr frees it.
  FBackFX->SetOnChange(nullptr);
  FChangeLink->OnChange = nullptr;
  if (FImageList != nullptr) FImageList->UnRegisterChanges(FChangeLink.get());
}

long TKLXBaseGraphicControl::QueryInterface(const TGUID& iid, void** obj) {
  if (ORV_QUERY_INTERFACES(iid, obj, IKLXBackground)) return S_OK;
  return TKLXBaseControl::QueryInterface(iid, obj);
}

// Updates nest, and only the call that brings the count to zero redraws. With a count of 2, the
// first call leaves 1 and does nothing, the second reaches 0 and redraws if aRepaint is set. A
// surplus call is ignored, so the count never goes negative here.
void TKLXBaseGraphicControl::EndUpdate(bool aRepaint) {
  if (FUpdateCount == 0) return;
  --FUpdateCount;
  if (FUpdateCount == 0 && aRepaint) ObjectChange(nullptr);
}

bool TKLXBaseGraphicControl::IMLEmpty() const { return !KLXImageListValidItem(FImageList, FListIndex, FIndex); }

// Compares the bounds read back after the inherited call, not the arguments, so a size the base
// adjusted or refused is reported as it really is. Moving a 30 by 30 control from left 0 to left 5
// reports bcPos alone. Nothing is reported while loading.
void TKLXBaseGraphicControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  const int oldLeft = GetLeft(), oldTop = GetTop(), oldWidth = GetWidth(), oldHeight = GetHeight();
  TKLXBaseControl::SetBounds(ALeft, ATop, AWidth, AHeight);
  TKLXBoundsChangeStates state;
  if (GetLeft() != oldLeft || GetTop() != oldTop) state.Include(bcPos);
  if (GetWidth() != oldWidth || GetHeight() != oldHeight) state.Include(bcSize);
  if (!state.Empty() && !Loading(this)) DoBoundsChange(state);
}

bool TKLXBaseGraphicControl::IsBackTransparent() { return FTransparent && ParentBackgroundAvailable(this); }

void TKLXBaseGraphicControl::DoThemeChanged() {
  if (FThemeMode != ttmNone) Invalidate();
}

void TKLXBaseGraphicControl::DoBoundsChange(TKLXBoundsChangeStates State) {
  if (FOnBoundsChange) FOnBoundsChange(this, State);
}

void TKLXBaseGraphicControl::ObjectChange(TObject*) {
  const TComponentState cs = ComponentState();
  if (IsUpdating() || cs.Contains(csLoading) || cs.Contains(csReading) || cs.Contains(csDestroying)) return;
  RedrawNow();
}

void TKLXBaseGraphicControl::RedrawNow() {
  if (IsUpdating() || GetParent() == nullptr || !GetParent()->HandleAllocated()) return;
  // A transparent control needs the parent to draw beneath it first, which Invalidate brings
  // about; otherwise it can paint straight over its old image.
  if (FTransparent)
    Invalidate();
  else
    Paint();
}

TKLXThemeMode TKLXBaseGraphicControl::UseThemeMode() {
  const TKLXThemeMode mode = FThemeGlobalMode ? KLXApplication()->GetThemeGlobalMode() : FThemeMode;
  return GetThemeServices()->UseTheme(mode);
}

TRect TKLXBaseGraphicControl::ClientRectToScreen(const TRect& Rect) {
  const TPoint tl = ClientToScreen(TPoint{Rect.left, Rect.top});
  const TPoint br = ClientToScreen(TPoint{Rect.right, Rect.bottom});
  return TRect{tl.x, tl.y, br.x, br.y};
}

void TKLXBaseGraphicControl::SetThemeMode(TKLXThemeMode Value) {
  if (Value == FThemeMode) return;
  FThemeMode = Value;
  // While the global mode rules, the new value is only stored, since UseThemeMode does not read it
  // then.
  if (!FThemeGlobalMode) DoThemeChanged();
}

void TKLXBaseGraphicControl::SetThemeGlobalMode(bool Value) {
  if (Value == FThemeGlobalMode) return;
  FThemeGlobalMode = Value;
  DoThemeChanged();
}

void TKLXBaseGraphicControl::SetCtlXP(bool Value) {
  if (Value == GetCtlXP()) return;
  SetThemeMode(Value ? ttmPlatform : ttmNone);
}

void TKLXBaseGraphicControl::SetTransparent(bool Value) {
  if (Value == FTransparent) return;
  TControlStyle style = GetControlStyle();
  if (Value)
    style.Exclude(csOpaque);
  else
    style.Include(csOpaque);
  SetControlStyle(style);
  // Style and flag are both set before Perform, which runs the handler at once: RedrawNow there
  // already reads FTransparent.
  FTransparent = Value;
  Perform(CM_KLXTRANSPARENTCHANGED, 0, 0);
}

void TKLXBaseGraphicControl::SetImageList(TCustomImageList* Value) {
  if (Value == FImageList) return;
  if (FImageList != nullptr) FImageList->UnRegisterChanges(FChangeLink.get());
  FImageList = Value;
  if (FImageList != nullptr) {
    FImageList->RegisterChanges(FChangeLink.get());
    // Makes the list's destruction reach Notification, even when the list has another owner.
    FImageList->FreeNotification(this);
  }
  ImageListChange(nullptr);
}

// Index 0 selects FIndex, where -1 is allowed; any other Index selects FListIndex, which starts at
// 0. So SetIndex(0, -1) is stored while SetIndex(1, -1) is silently ignored.
void TKLXBaseGraphicControl::SetIndex(int Index, int Value) {
  int& slot = Index == 0 ? FIndex : FListIndex;
  const int lowest = Index == 0 ? -1 : 0;
  if (Value < lowest || Value == slot) return;
  slot = Value;
  if (FImageList != nullptr) ImageListChange(nullptr);
}

void TKLXBaseGraphicControl::SetBackFX(TKLXBitmapEffectObject* Value) { FBackFX->Assign(Value); }

TBitmap* TKLXBaseGraphicControl::BackBitmap() { return KLXGetParentBackBitmap(this); }

bool TKLXBaseGraphicControl::BackBitmapCheck() { return ParentBackgroundAvailable(this); }

TPoint TKLXBaseGraphicControl::BackMapPoint(const TPoint& aValue) {
  return BackBitmapCheck() ? KLXParentBackMapPoint(this, aValue) : aValue;
}

bool TKLXBaseGraphicControl::BackDrawArea(TCanvas* Canvas, const TRect& dest, const TPoint& src, WORD) {
  TBitmap* back = BackBitmap();
  if (back == nullptr) return false;
  const TPoint at = BackMapPoint(src);
  // The source takes its size from dest, so the copy is not stretched: a 20 by 10 dest mapped to
  // (5, 5) reads from (5, 5) to (25, 15).
  const TRect source{at.x, at.y, at.x + dest.Width(), at.y + dest.Height()};
  Canvas->CopyRect(dest, back->GetCanvas(), source);
  return true;
}

void TKLXBaseGraphicControl::BackUpdate() {
  if (!GetVisible()) return;
  if (!Loading(this) && IsBackTransparent()) ObjectChange(nullptr);
  FBackFX->DestroyBuffer();
}

void TKLXBaseGraphicControl::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case CM_KLXTRANSPARENTCHANGED:
      if (GetVisible()) RedrawNow();
      return;
    case CM_KLXTHEMECHANGED: DoThemeChanged(); return;
    case WM_THEMECHANGED:
      if (ComponentState().Contains(csDesigning)) return;
      DoThemeChanged();
      Message.Result = 1;
      return;
    default: TKLXBaseControl::Dispatch(Message);
  }
}

void TKLXBaseGraphicControl::Notification(TComponent* AComponent, TOperation Operation) {
  TKLXBaseControl::Notification(AComponent, Operation);
  // The list is past its own destructor here: it is only forgotten. The
  // effect's alpha object watches its list itself.
  if (Operation != opRemove || AComponent == nullptr || AComponent != FImageList) return;
  // Cleared before ImageListChange so that nothing called from there can reach the dying list.
  FImageList = nullptr;
  FChangeLink->SetSender(nullptr);
  if (!ComponentState().Contains(csDestroying)) ImageListChange(nullptr);
}

void TKLXBaseGraphicControl::Loaded() {
  TKLXBaseControl::Loaded();
  // Runs after the inherited Loaded has ended the loading state, because ObjectChange discards
  // redraw requests made before that.
  if (IsGlobalContainerList(FImageList)) ImageListChange(nullptr);
}

void TKLXBaseGraphicControl::DefineProperties(TFiler* Filer) {
  TKLXBaseControl::DefineProperties(Filer);
  Filer->DefineProperty(
      u"Internal", [this](TReader* r) { SetImageList(KLXReadGlobalListRef(r)); },
      [this](TWriter* w) { KLXWriteGlobalListRef(w, FImageList); }, IsGlobalContainerList(FImageList));
  // Read but not written: there is no writer, and a stored value ends up in the theme mode through
  // SetCtlXP.
  Filer->DefineProperty(u"CtlXP", [this](TReader* r) { SetCtlXP(r->ReadBoolean()); }, nullptr, false);
}
