// The windowless KLX controls' roots. TKLXBaseControl adds mouse-enter and
// mouse-exit events and the design outline to the graphic control;
// TKLXBaseGraphicControl adds the theme mode, transparency over the parent's
// background, the image-list reference, the background effect, an update
// counter, the bounds-change event, and offers its own background.
#pragma once
#include <functional>
#include <memory>

#include "klx/core/KLXBackground.h"
#include "klx/core/KLXCustomComponent.h"
#include "klx/core/KLXThemes.h"
#include "platform/classes/SetOf.h"
#include "platform/vcl/Controls.h"

// Lays down two layers of controls that draw on their parent's surface and have no window of their
// own. The lower layer holds the mouse events and the KLX component identity; the upper one keeps
// the state that affects drawing and can itself serve as a background for other controls.
// Descendants join in by overriding virtual methods such as IsBlank, ObjectChange and
// DoBoundsChange. BeginUpdate and EndUpdate belong in pairs, and IsUpdating tells whether any
// level is still open.
class TChangeLink;
class TCustomImageList;
class TKLXBitmapEffectObject;

// Used as a set, so one event can report a move and a resize together.
enum TKLXBoundsChangeState { bcSize, bcPos };
using TKLXBoundsChangeStates = SetOf<TKLXBoundsChangeState>;
using TKLXOnBoundsChangeEvent = std::function<void(TObject* Sender, TKLXBoundsChangeStates State)>;

class TKLXBaseControl : public TGraphicControl, public IKLXComponent {
  ORV_CLASS(TKLXBaseControl, TGraphicControl)

 public:
  explicit TKLXBaseControl(TComponent* AOwner);

  // True when the control paints nothing visible.
  virtual bool IsBlank() { return true; }
  virtual void DoMouseEnter();
  virtual void DoMouseExit();
  TKLXPackageID getKLXPackage() override;

  long QueryInterface(const TGUID& iid, void** obj) override;
  // Both reference-counting calls go to the platform control, so a pointer obtained through the
  // KLX interface is counted in the same place as the control itself.
  int _AddRef() override { return TGraphicControl::_AddRef(); }
  int _Release() override { return TGraphicControl::_Release(); }

  const TKLXAboutVar& GetAbout() const { return FAbout; }
  void SetAbout(const TKLXAboutVar& Value) { FAbout = Value; }
  const TNotifyEvent& GetOnMouseEnter() const { return FOnMouseEnter; }
  void SetOnMouseEnter(TNotifyEvent Value) { FOnMouseEnter = std::move(Value); }
  const TNotifyEvent& GetOnMouseExit() const { return FOnMouseExit; }
  void SetOnMouseExit(TNotifyEvent Value) { FOnMouseExit = std::move(Value); }

 protected:
  void Dispatch(TMessage& Message) override;
  void Paint() override;
  void FillBackground();
  void DrawDesignFrame();

 private:
  TKLXAboutVar FAbout;
  TNotifyEvent FOnMouseEnter;
  TNotifyEvent FOnMouseExit;
};

class TKLXBaseGraphicControl : public TKLXBaseControl, public IKLXBackground {
  ORV_CLASS(TKLXBaseGraphicControl, TKLXBaseControl)

 public:
  explicit TKLXBaseGraphicControl(TComponent* AOwner);
  // Needs a body where TChangeLink and TKLXBitmapEffectObject are complete types, because this
  // header only forward-declares them and std::unique_ptr must see the full type to delete it.
  ~TKLXBaseGraphicControl() override;

  // Levels nest: after two calls of BeginUpdate and one of EndUpdate the count is 1 and IsUpdating
  // still answers true.
  void BeginUpdate() { ++FUpdateCount; }
  // Ends one level (never below none); repaints once when the last ends and
  // aRepaint is set.
  void EndUpdate(bool aRepaint);
  bool IsUpdating() const { return FUpdateCount > 0; }
  // Asks UseThemeMode() for the mode in effect instead of reading FThemeMode.
  bool IsThemed() { return UseThemeMode() != ttmNone; }
  bool IMLEmpty() const;
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;

  virtual bool IsBackTransparent();
  virtual void DoThemeChanged();
  virtual void DoBoundsChange(TKLXBoundsChangeStates State);
  virtual void ObjectChange(TObject* Sender);
  // Forwards to ObjectChange, so a descendant that overrides only ObjectChange, as TKLXBaseLabel
  // does to measure and repaint, also reacts to changes of the image list.
  virtual void ImageListChange(TObject* Sender) { ObjectChange(Sender); }

  // The background offered to transparent controls.
  TBitmap* BackBitmap() override;
  bool BackBitmapCheck() override;
  // True when something was copied.
  bool BackDrawArea(TCanvas* Canvas, const TRect& dest, const TPoint& src, WORD flags) override;
  // Reports the stored switch as it is; IsBackTransparent is the virtual question that a
  // descendant may answer differently.
  bool isTransparentSet() override { return FTransparent; }
  TPoint BackMapPoint(const TPoint& aValue) override;
  HPALETTE BackBitmapPalette() override { return nullptr; }
  void BackUpdate() override;
  TControl* BackControl(int) override { return nullptr; }
  // Has to agree with BackControl, which has no control to give for any index.
  int BackControlCount() override { return 0; }

  long QueryInterface(const TGUID& iid, void** obj) override;
  // Overridden again because IKLXBackground is one more interface base; the calls still end in the
  // one count of the platform control.
  int _AddRef() override { return TKLXBaseControl::_AddRef(); }
  int _Release() override { return TKLXBaseControl::_Release(); }

  TKLXThemeMode GetThemeMode() const { return FThemeMode; }
  void SetThemeMode(TKLXThemeMode Value);
  bool GetThemeGlobalMode() const { return FThemeGlobalMode; }
  void SetThemeGlobalMode(bool Value);
  bool GetTransparent() const { return FTransparent; }
  void SetTransparent(bool Value);
  TCustomImageList* GetImageList() const { return FImageList; }
  void SetImageList(TCustomImageList* Value);
  int GetImageIndex() const { return FIndex; }
  // Both index setters share SetIndex: selector 0 is the image, selector 1 the list.
  void SetImageIndex(int Value) { SetIndex(0, Value); }
  int GetListIndex() const { return FListIndex; }
  void SetListIndex(int Value) { SetIndex(1, Value); }
  TKLXBitmapEffectObject* GetBackFX() const { return FBackFX.get(); }
  void SetBackFX(TKLXBitmapEffectObject* Value);
  // The old switch for the platform theme.
  bool GetCtlXP() const { return FThemeMode == ttmPlatform; }
  void SetCtlXP(bool Value);
  const TKLXOnBoundsChangeEvent& GetOnBoundsChange() const { return FOnBoundsChange; }
  void SetOnBoundsChange(TKLXOnBoundsChangeEvent Value) { FOnBoundsChange = std::move(Value); }

 protected:
  void Dispatch(TMessage& Message) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void Loaded() override;
  void DefineProperties(TFiler* Filer) override;
  void RedrawNow();
  TKLXThemeMode UseThemeMode();
  TRect ClientRectToScreen(const TRect& Rect);

  bool Painting = false;

 private:
  void SetIndex(int Index, int Value);

  TKLXOnBoundsChangeEvent FOnBoundsChange;
  // Number of open update levels; the control counts as updating while it is above zero.
  int FUpdateCount = 0;
  bool FTransparent = true;
  // A plain pointer, unlike the two owned objects below: the list belongs to someone else.
  TCustomImageList* FImageList = nullptr;
  int FIndex = 0;
  int FListIndex = 0;
  std::unique_ptr<TChangeLink> FChangeLink;
  std::unique_ptr<TKLXBitmapEffectObject> FBackFX;
  bool FThemeGlobalMode = false;
  TKLXThemeMode FThemeMode = ttmNone;
};
