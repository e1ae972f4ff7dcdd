// TKLXCustomScrollBox: the platform's scroll box with a KLX bevel as its
// window border, the KLX theme mode, transparency over the parent's
// background (repainted every few scroll messages), an OnPaint event, and a
// mode that keeps window handles only for the children in view. It offers
// its background to its transparent children. TKLXScrollBox publishes it.
#pragma once
#include <memory>

#include "klx/controls/KLXBevel.h"
#include "klx/core/KLXBackground.h"
#include "klx/core/KLXCustomComponent.h"
#include "klx/core/KLXThemes.h"
#include "platform/vcl/ScrollBox.h"

class TControlCanvas;

// The bevel of the scroll box: the window's own border by default.
class TKLXScrollBoxBevel : public TKLXBevel {
  ORV_CLASS(TKLXScrollBoxBevel, TKLXBevel)

 public:
  explicit TKLXScrollBoxBevel(TPersistent* AOwner);
};

// Destroys the window of Control when there is one.
void DestroyControlHandle(TWinControl* Control);

class TKLXCustomScrollBox : public TScrollBox, public IKLXBackground {
  ORV_CLASS(TKLXCustomScrollBox, TScrollBox)

 public:
  explicit TKLXCustomScrollBox(TComponent* AOwner);
  ~TKLXCustomScrollBox() override;

  bool IsThemed() { return UseThemeMode() != ttmNone; }
  TKLXThemeMode UseThemeMode();
  bool IsBackTransparent() { return FTransparent && BackBitmapCheck(); }

  virtual void ObjectChange(TObject* Sender);
  virtual void DoThemeChanged();
  TBitmap* BackBitmap() override;
  bool BackBitmapCheck() override;
  TPoint BackMapPoint(const TPoint& aValue) override;
  bool BackDrawArea(TCanvas* Canvas, const TRect& dest, const TPoint& src, WORD flags) override;
  bool isTransparentSet() override { return FTransparent; }
  HPALETTE BackBitmapPalette() override;
  void BackUpdate() override;
  TControl* BackControl(int index) override { return Controls(index); }
  int BackControlCount() override { return ControlCount(); }
  long QueryInterface(const TGUID& iid, void** obj) override;
  int _AddRef() override { return TScrollBox::_AddRef(); }
  int _Release() override { return TScrollBox::_Release(); }

  TCanvas* GetCanvas() const;
  TKLXScrollBoxBevel* GetBevel() const { return FBevel.get(); }
  void SetBevel(TKLXBevel* Value);
  bool GetOptScrollCodes() const { return FOptScrollCodes; }
  void SetOptScrollCodes(bool Value) { FOptScrollCodes = Value; }
  bool GetTransparent() const { return FTransparent; }
  void SetTransparent(bool Value);
  bool GetInstantUpdate() const { return FInstantUpdate; }
  void SetInstantUpdate(bool Value) { FInstantUpdate = Value; }
  bool GetFullRepaint() const { return FFullRepaint; }
  void SetFullRepaint(bool Value) { FFullRepaint = Value; }
  BYTE GetUpdateDelta() const { return FDelta; }
  void SetUpdateDelta(BYTE Value);
  bool GetSaveResources() const { return FSaveResources; }
  void SetSaveResources(bool Value);
  bool GetThemeGlobalMode() const { return FThemeGlobalMode; }
  void SetThemeGlobalMode(bool Value);
  TKLXThemeMode GetThemeMode() const { return FThemeMode; }
  void SetThemeMode(TKLXThemeMode Value);
  bool GetCtlXP() const { return FThemeMode == ttmPlatform; }
  void SetCtlXP(bool Value);
  const TKLXAboutVar& GetAbout() const { return FAbout; }
  void SetAbout(const TKLXAboutVar& Value) { FAbout = Value; }
  const TNotifyEvent& GetOnPaint() const { return FOnPaint; }
  void SetOnPaint(TNotifyEvent Value) { FOnPaint = std::move(Value); }
  const TNotifyEvent& GetOnScroll() const { return FOnScroll; }
  void SetOnScroll(TNotifyEvent Value) { FOnScroll = std::move(Value); }

 protected:
  void CreateParams(TCreateParams& Params) override;
  void Dispatch(TMessage& Message) override;
  void PaintWindow(HDC DC) override;
  void DefineProperties(TFiler* Filer) override;
  virtual void PaintBorder();
  virtual void PaintThemedBorder();
  virtual void PaintClient();
  // Gives windows to the children in view and takes them from the others.
  void ReleaseHiddenHandles();

  TKLXThemeMode FThemeMode = ttmPlatform;

 private:
  void ScrollHandler(TMessage& Message, bool vertical);
  // The frame's width on the left and top, as the children see the background.
  int FrameShift();

  TKLXAboutVar FAbout;
  std::unique_ptr<TKLXScrollBoxBevel> FBevel;
  std::unique_ptr<TControlCanvas> FCanvas;
  bool FOptScrollCodes = true;
  bool FTransparent = false;
  bool FInstantUpdate = true;
  bool FFullRepaint = false;
  BYTE FDelta = 1;
  BYTE FInternal = 0;
  TNotifyEvent FOnPaint;
  TNotifyEvent FOnScroll;
  bool FSaveResources = false;
  bool FFirstTimePaint = false;
  bool FThemeGlobalMode = false;
};

class TKLXScrollBox : public TKLXCustomScrollBox {
  ORV_CLASS(TKLXScrollBox, TKLXCustomScrollBox)

 public:
  using TKLXCustomScrollBox::TKLXCustomScrollBox;
};
