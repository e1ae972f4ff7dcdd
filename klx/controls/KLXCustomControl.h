// The windowed KLX control bases. TKLXBaseCustomControl adds an update
// count, an own hint, mouse-enter and mouse-exit events and the KLX package;
// TKLXCustomControl adds transparency over the parent's background (and
// offers its own to its children), the background effect, the theme mode,
// the flat and active borders, the face-controller link, the image-list
// reference and moving and sizing by the user at run time.
#pragma once
#include <functional>
#include <memory>

#include "klx/controls/KLXFaceController.h"
#include "klx/core/KLXBackground.h"
#include "klx/core/KLXCustomComponent.h"
#include "klx/core/KLXThemes.h"
#include "platform/vcl/Controls.h"

// Declares two layers of windowed control. The base layer counts nested updates and carries mouse
// events; the upper one adds appearance, background sharing and run-time movement. Windows
// messages enter through Dispatch, while painting starts at Paint, with PaintBackground and the
// border methods as overridable steps. A face controller sees the control through the
// IKLXFaceControlled queries, and children reach its background through IKLXBackground. Much of
// the visible state, such as FMouseAbove, FTransparent and FThemeMode, sits in private fields that
// derived classes read through getters.
class TChangeLink;
class TCustomImageList;
class TKLX3DCaption;
class TKLXBevel;
class TKLXBitmapEffectObject;
class TKLXFillObject;

// Joins the platform's windowed control with the IKLXComponent interface. Both bring in reference
// counting and QueryInterface, so the class overrides them itself to give one answer whichever
// base a caller comes through.
class TKLXBaseCustomControl : public TCustomControl, public IKLXComponent {
  ORV_CLASS(TKLXBaseCustomControl, TCustomControl)

 public:
  explicit TKLXBaseCustomControl(TComponent* AOwner);

  virtual void ObjectChange(TObject* Sender);
  virtual void DoMouseEnter();
  virtual void DoMouseExit();
  // Calls nest, so each one needs its own EndUpdate. After two calls the count is 2; one EndUpdate
  // leaves 1 and IsUpdating still returns true, and the second brings it to 0.
  void BeginUpdate() { ++FUpdateCount; }
  // Ends one level (never below none); repaints when none is left and aRepaint is set.
  virtual void EndUpdate(bool aRepaint);
  bool IsUpdating() const { return FUpdateCount > 0; }
  TKLXPackageID getKLXPackage() override;

  long QueryInterface(const TGUID& iid, void** obj) override;
  // Forwards to the control's own counting, so a reference taken through the interface and one
  // taken through the control are handled alike.
  int _AddRef() override { return TCustomControl::_AddRef(); }
  int _Release() override { return TCustomControl::_Release(); }

  const TKLXString& GetHint() const { return FHint; }
  void SetHint(const TKLXString& Value);
  const TKLXAboutVar& GetAbout() const { return FAbout; }
  void SetAbout(const TKLXAboutVar& Value) { FAbout = Value; }
  const TNotifyEvent& GetOnMouseEnter() const { return FOnMouseEnter; }
  // The handler is taken by value and moved into the field, so a caller that passes a temporary
  // pays for no extra copy. Assigning an empty handler removes the event.
  void SetOnMouseEnter(TNotifyEvent Value) { FOnMouseEnter = std::move(Value); }
  const TNotifyEvent& GetOnMouseExit() const { return FOnMouseExit; }
  void SetOnMouseExit(TNotifyEvent Value) { FOnMouseExit = std::move(Value); }

 protected:
  void Dispatch(TMessage& Message) override;

  bool FNeedInvalidate = true;

 private:
  TKLXString FHint;
  TKLXAboutVar FAbout;
  // Unsigned, so a decrement at 0 would wrap to 65535 and leave IsUpdating true for a very long
  // time. That is why EndUpdate has to stop at zero.
  WORD FUpdateCount = 0;
  TNotifyEvent FOnMouseEnter;
  TNotifyEvent FOnMouseExit;
};

// Moving and sizing a control by the user at run time.
struct IKLXRuntimeMoveSize : public IInterface {
  ORV_INTERFACE("{EE3AFF62-E73A-41F2-B04D-D24710377EBD}")
  virtual bool GetAllowMove() = 0;
  virtual void SetAllowMove(bool Value) = 0;
  virtual bool GetAllowSize() = 0;
  virtual void SetAllowSize(bool Value) = 0;
  virtual bool GetLocked() = 0;
  virtual void SetLocked(bool Value) = 0;
  // The result is written into the caller's rectangle; there is no return value to test.
  virtual void GetHitTestRect(TRect& R) = 0;
  virtual void SetOnMove(TNotifyEvent Value) = 0;
  virtual TNotifyEvent GetOnMove() = 0;

 protected:
  // Protected and not virtual: code holding just this interface cannot delete the object through
  // it. The lifetime belongs to the control that implements the interface.
  ~IKLXRuntimeMoveSize() = default;
};

// Implements three interfaces on top of the base control. Most of their methods are short forwards
// to the control's state, so a derived class changes behaviour by overriding the virtual methods,
// not by keeping second copies of the flags.
class TKLXCustomControl : public TKLXBaseCustomControl,
                          public IKLXFaceControlled,
                          public IKLXBackground,
                          public IKLXRuntimeMoveSize {
  ORV_CLASS(TKLXCustomControl, TKLXBaseCustomControl)

 public:
  explicit TKLXCustomControl(TComponent* AOwner);
  // Defined outside the header because FChangeLink and FBackFX own types that are just
  // forward-declared here. An inline or defaulted body at this point would need their full
  // definitions to delete them.
  ~TKLXCustomControl() override;

  // Tests the mode that UseThemeMode returns, not the stored FThemeMode, so drawing code should
  // ask this and not compare GetThemeMode itself.
  bool IsThemed() { return UseThemeMode() != ttmNone; }
  TKLXThemeMode UseThemeMode();
  void FillAreaWithBackground(const TRect& R);
  void DrawDesignFrame();
  // Sets the flag and nothing more: no event is raised, no repaint is requested and the face
  // controller is not told. DoMouseEnter is the separate entry point for the event.
  void MarkMouseAbove() { FMouseAbove = true; }

  virtual void DoThemeChanged();
  virtual void DoMove();
  void GetHitTestRect(TRect& R) override;
  virtual void GetGripRect(TRect& R);
  bool IsFocused() override { return Focused(); }
  bool IsMouseAbove() override { return FMouseAbove; }
  bool IsTransparent() override { return FTransparent; }
  bool IsCtlXP() override { return GetCtlXP(); }
  bool IsCtl3D() override { return GetCtl3D(); }
  bool IsEnabled() override { return GetEnabled(); }
  // The TControl qualifier is needed. An unqualified GetColor would call this override again and
  // recurse without end.
  TColor GetColor() override { return TControl::GetColor(); }
  // Goes through the property setter, so a link made by the controller and one made through the
  // property follow the same path.
  void AssignFaceController(TKLXFaceController* Value) override { SetFaceController(Value); }
  virtual TFont* GetFaceFont();
  virtual TKLX3DCaption* GetFaceFont3D();
  virtual bool GetFaceTransparent();
  virtual bool GetFaceBorderCtlXP();
  virtual TColor GetFaceBackColor();
  virtual TKLXFillObject* GetFaceFillObject();
  virtual TKLXBitmapEffectObject* GetFaceBackFX();
  virtual bool GetFaceBorderCtl3D();
  virtual TKLXBevel* GetFaceBevel();
  // This hook and FlatChanged do nothing here; derived classes override them to react, and need
  // not call the inherited version.
  virtual void BackFXPassChanged() {}
  virtual void FlatChanged() {}
  virtual bool IsBackTransparent();
  virtual void PaintBackground();
  virtual bool GetEmpty() { return true; }
  virtual bool IsFrameReadOnly() { return false; }
  // Treats a change in the image list like a change in any other attached object, so a class that
  // overrides ObjectChange sees the image list as one more possible sender.
  virtual void ImageListChange(TObject* Sender) { ObjectChange(Sender); }
  virtual bool IsImageEmpty();
  virtual void DrawFrame(TKLXThemeMode Mode, TCanvas* Canvas, const TRect& R);
  virtual void PaintFlatBorder();
  virtual void PaintActiveBorder();

  TBitmap* BackBitmap() override;
  bool BackBitmapCheck() override;
  // Returns false and leaves the canvas untouched, which tells the caller that nothing was drawn
  // here. A derived class that paints the area itself overrides this.
  bool BackDrawArea(TCanvas*, const TRect&, const TPoint&, WORD) override { return false; }
  bool isTransparentSet() override { return FTransparent; }
  // Identity mapping: a point such as (10, 20) comes back as (10, 20). A control whose background
  // is shifted against its client area must override it.
  TPoint BackMapPoint(const TPoint& aValue) override { return aValue; }
  HPALETTE BackBitmapPalette() override;
  void BackUpdate() override;
  // Used together with BackControlCount to walk the children; valid indexes run from 0 to the
  // count minus 1.
  TControl* BackControl(int index) override { return Controls(index); }
  int BackControlCount() override { return ControlCount(); }

  bool GetAllowMove() override { return FAllowMove; }
  // Like SetAllowSize and SetLocked, this just stores the flag. It neither repaints nor interrupts
  // a move already under way.
  void SetAllowMove(bool Value) override { FAllowMove = Value; }
  bool GetAllowSize() override { return FAllowSize; }
  void SetAllowSize(bool Value) override { FAllowSize = Value; }
  bool GetLocked() override { return FLocked; }
  void SetLocked(bool Value) override { FLocked = Value; }
  void SetOnMove(TNotifyEvent Value) override { FOnMove = std::move(Value); }
  TNotifyEvent GetOnMove() override { return FOnMove; }

  long QueryInterface(const TGUID& iid, void** obj) override;
  // Each added interface has its own reference-counting methods. This override serves them all and
  // passes the call on to the base class.
  int _AddRef() override { return TKLXBaseCustomControl::_AddRef(); }
  int _Release() override { return TKLXBaseCustomControl::_Release(); }

  bool GetTransparent() const { return FTransparent; }
  void SetTransparent(bool Value);
  // Hides the platform's setter so that the opaque style follows.
  void SetParentBackground(bool Value);
  bool GetFlat() const { return FFlat; }
  void SetFlat(bool Value);
  bool GetBackFXPass() const { return FFwdBackFX; }
  void SetBackFXPass(bool Value);
  // Hands out a borrowed pointer. The control keeps ownership through its unique_ptr, so the
  // caller must not delete the object or keep the pointer beyond the control's life.
  TKLXBitmapEffectObject* GetBackFX() const { return FBackFX.get(); }
  void SetBackFX(TKLXBitmapEffectObject* Value);
  TKLXThemeMode GetThemeMode() const { return FThemeMode; }
  void SetThemeMode(TKLXThemeMode Value);
  bool GetThemeGlobalMode() const { return FThemeGlobalMode; }
  void SetThemeGlobalMode(bool Value);
  // There is no separate field: the result is true exactly when the theme mode is ttmPlatform. It
  // therefore starts out true, and reads false for any other mode, ttmNone included.
  bool GetCtlXP() const { return FThemeMode == ttmPlatform; }
  void SetCtlXP(bool Value);
  TCustomImageList* GetImageList() const { return FImageList; }
  void SetImageList(TCustomImageList* Value);
  int GetImageIndex() const { return FIndex; }
  // Shares one setter with SetListIndex. The first argument picks the property, 0 for the image
  // index and 1 for the list index, so the two numbers must stay in step with SetIndex.
  void SetImageIndex(int Value) { SetIndex(0, Value); }
  int GetListIndex() const { return FListIndex; }
  void SetListIndex(int Value) { SetIndex(1, Value); }
  TKLXFaceController* GetFaceController() const { return FFaceController; }
  void SetFaceController(TKLXFaceController* Value);
  bool GetMouseAbove() const { return FMouseAbove; }
  bool GetShowGrip() const { return FShowGrip; }
  void SetShowGrip(bool Value);
  bool GetAutoBring() const { return FAutoBring; }
  void SetAutoBring(bool Value) { FAutoBring = Value; }
  bool GetWindowed() const { return FWindowed; }
  void SetWindowed(bool Value) { FWindowed = Value; }
  BYTE GetBorderSense() const { return FBorderSense; }
  // Stored without a range check or repaint; the BYTE type limits it to 0 through 255.
  void SetBorderSense(BYTE Value) { FBorderSense = Value; }
  const TNotifyEvent& GetOnAfterEnter() const { return FOnAfterEnter; }
  void SetOnAfterEnter(TNotifyEvent Value) { FOnAfterEnter = std::move(Value); }
  const TNotifyEvent& GetOnAfterExit() const { return FOnAfterExit; }
  void SetOnAfterExit(TNotifyEvent Value) { FOnAfterExit = std::move(Value); }

  void DoMouseEnter() override;
  void DoMouseExit() override;

 protected:
  void Dispatch(TMessage& Message) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void Loaded() override;
  void DefineProperties(TFiler* Filer) override;
  void CreateParams(TCreateParams& Params) override;
  void Paint() override;
  void DoEnter() override;
  void DoExit() override;
  // Removes csOpaque when transparent or themed over the parent's
  // background, adds it otherwise; true when that changed the style.
  bool UpdateOpaqueStyle();
  // Tells the face controller the control's state changed.
  void RefreshFace();
  // Focus has arrived (DoEnter) and not left since.
  bool GetEntered() const { return FEntered; }

  bool FMoving = false;

 private:
  void SetIndex(int Index, int Value);
  void HitTest(TMessage& Message);
  void WMEraseBackground(TMessage& Message);
  void BringToTop();
  // The themed frame on the canvas, or drawOnWindow on the window's own
  // device context with the window rectangle at (0, 0).
  void PaintBorder(const std::function<void(HDC, TRect&)>& drawOnWindow);
  // The face controller's hot state follows the mouse.
  void FaceMouseChanged(bool Above);

  bool FAutoBring = true;
  bool FInternalMouseAbove = false;
  bool FFwdBackFX = false;
  bool FMouseAbove = false;
  bool FEntered = false;
  bool FFlat = false;
  bool FTransparent = false;
  // A plain pointer, null until a list is set. Destroying the control's members does not free the
  // list, unlike FChangeLink and FBackFX, which are owned.
  TCustomImageList* FImageList = nullptr;
  int FIndex = 0;
  int FListIndex = 0;
  std::unique_ptr<TChangeLink> FChangeLink;
  TNotifyEvent FOnAfterEnter;
  TNotifyEvent FOnAfterExit;
  bool FAllowMove = false;
  bool FAllowSize = false;
  bool FShowGrip = false;
  bool FWindowed = false;
  bool FLocked = false;
  BYTE FBorderSense = 4;
  TNotifyEvent FOnMove;
  // Null while no controller is linked, so code that uses it must test it first. The control's
  // member cleanup does not delete the controller.
  TKLXFaceController* FFaceController = nullptr;
  std::unique_ptr<TKLXBitmapEffectObject> FBackFX;
  bool FThemeGlobalMode = false;
  TKLXThemeMode FThemeMode = ttmPlatform;
};
