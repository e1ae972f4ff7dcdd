// TSkyMetroForm: a borderless form that draws its own flat caption band (a
// 26-pixel strip with icon, caption, a second text, drawn minimize, maximize
// and close glyphs and a moving progress stripe) and an optional size grip,
// and answers the window manager's hit tests itself, so that the band drags
// the window and the edges size it. Maximizing stops at the work area.
//
// MetroFormTones is the tone set every new Metro form takes over: the last
// one any Metro form was given.
#pragma once
#include <memory>

#include "platform/vcl/Forms.h"
#include "sky/visual/SkyStyle.h"

class TCustomImageList;
class TTimer;

enum TCaptionStyle { csMetro, csPlain };
enum TSysIcon { siNone, siMin, siMax, siClose };

template <> PTypeInfo TypeInfoOf<TCaptionStyle>();

TColorTones& MetroFormTones();

class TFormAppearance : public TPersistent {
  ORV_CLASS(TFormAppearance, TPersistent)

 public:
  TFormAppearance();
  ~TFormAppearance() override;
  void Assign(const TPersistent* Source) override;

  TNotifyEvent OnChange;

#define ORV_METRO_COLOR(Name)                  \
  TColor Get##Name() const { return F##Name; } \
  void Set##Name(TColor Value) { SetValue(F##Name, Value); }
  ORV_METRO_COLOR(SystemIconColorDown)
  ORV_METRO_COLOR(SizeGripColor)
  ORV_METRO_COLOR(Color)
  ORV_METRO_COLOR(SystemIconColor)
  ORV_METRO_COLOR(SystemIconColorHot)
  ORV_METRO_COLOR(CaptionColor)
  ORV_METRO_COLOR(SystemIconColorDisabled)
  ORV_METRO_COLOR(CaptionActiveColor)
  ORV_METRO_COLOR(ProgressColor)
  ORV_METRO_COLOR(TextColor)
#undef ORV_METRO_COLOR
  TCaptionStyle GetCaptionStyle() const { return FCaptionStyle; }
  void SetCaptionStyle(TCaptionStyle Value) { SetValue(FCaptionStyle, Value); }
  TFont* GetCaptionFont() const { return FCaptionFont.get(); }
  void SetCaptionFont(TFont* Value) { FCaptionFont->Assign(Value); }
  TFont* GetFont() const { return FFont.get(); }
  void SetFont(TFont* Value) { FFont->Assign(Value); }
  TAlignment GetTextAlign() const { return FTextAlign; }
  void SetTextAlign(TAlignment Value) { SetValue(FTextAlign, Value); }
  bool GetShowAppIcon() const { return FShowAppIcon; }
  void SetShowAppIcon(bool Value) { SetValue(FShowAppIcon, Value); }

  // Stores without telling the form (the hot and pressed glyph colours of a tone set).
  void StoreSystemIconColorHot(TColor Value) { FSystemIconColorHot = Value; }
  void StoreSystemIconColorDown(TColor Value) { FSystemIconColorDown = Value; }

 private:
  template <typename T>
  void SetValue(T& Field, T Value) {
    if (Field == Value) return;
    Field = Value;
    Changed();
  }
  void Changed() {
    if (OnChange) OnChange(this);
  }

  std::unique_ptr<TFont> FCaptionFont;
  TColor FSystemIconColorDown = 0x808080;
  TColor FSizeGripColor = 0xF2BC00;
  TColor FColor = 0xFFFFFF;
  TColor FSystemIconColor = 0xA0A0A0;
  TColor FSystemIconColorHot = 0xC0C0C0;
  TColor FCaptionColor = 0xB0A374;
  TCaptionStyle FCaptionStyle = csMetro;
  TColor FSystemIconColorDisabled = 0x5A5A5A;
  TColor FCaptionActiveColor = 0xF2BC00;
  std::unique_ptr<TFont> FFont;
  TAlignment FTextAlign = taRightJustify;
  TColor FProgressColor = 0xFFFFFF;
  TColor FTextColor = 0;
  bool FShowAppIcon = true;
};

class TSkyMetroForm : public TForm, public ISKYColorTones {
  ORV_CLASS(TSkyMetroForm, TForm)

 public:
  // The height of the caption band, the edge zones and the grip.
  static constexpr int kBandHeight = 26;
  static constexpr int kGripSize = 14;

  explicit TSkyMetroForm(TComponent* AOwner);
  ~TSkyMetroForm() override;

  void SetColorTones(TColorTones ATones) override;
  long QueryInterface(const TGUID& iid, void** obj) override;
  int _AddRef() override { return TForm::_AddRef(); }
  int _Release() override { return TForm::_Release(); }

  TFormAppearance* GetAppearance() const { return FAppearance.get(); }
  void SetAppearance(TFormAppearance* Value) { FAppearance->Assign(Value); }
  bool GetSizeGrip() const { return FSizeGrip; }
  void SetSizeGrip(bool Value);
  bool GetNoDropShadow() const { return FNoDropShadow; }
  void SetNoDropShadow(bool Value) { FNoDropShadow = Value; }
  TCustomImageList* GetImages() const { return FImages; }
  void SetImages(TCustomImageList* Value);
  int GetImageIndex() const { return FImageIndex; }
  void SetImageIndex(int Value);
  bool GetShowProgress() const { return FShowProgress; }
  void SetShowProgress(bool Value);
  const String& GetMetroText() const { return FText; }
  void SetMetroText(const String& Value);
  bool GetNoResize() const { return FNoResize; }
  void SetNoResize(bool Value) { FNoResize = Value; }

  bool MinimizeAllowed() const;
  bool MaximizeAllowed() const;
  // The 20 x 20 box of a system glyph in client coordinates (empty for siNone).
  TRect SysIconRect(TSysIcon Icon);
  // The width the glyphs take at the band's right.
  int ReservedSysIconWidth() const;
  TSysIcon GetMouseOn() const { return FMouseOn; }
  TSysIcon GetMouseDownIcon() const { return FMouseDown; }
  int GetProgressPos() const { return FProgressPos; }

 protected:
  void Loaded() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void AdjustClientRect(TRect& Rect) override;
  void AlignControls(TControl* AControl, TRect& Rect) override;
  void CreateParams(TCreateParams& Params) override;
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void Dispatch(TMessage& M) override;
  void CMMouseLeave(TMessage& M) override;
  void CMTextChanged(TMessage& M) override;
  void WMEraseBkgnd(TMessage& M) override { M.Result = 1; }

  void PaintCaptionBand();
  void PaintSizeGrip();

 private:
  void WMNCHitTest(TMessage& M);
  void WMGetMinMaxInfo(TMessage& M);
  void WMLButtonDblClkBand(TMessage& M);
  TSysIcon IconAt(int X, int Y);
  void RepaintIcon(TSysIcon Icon);
  void DrawSysIcons(TCanvas* Canvas);
  void ProgressTick(TObject* Sender);

  TCustomImageList* FImages = nullptr;
  bool FNoDropShadow = false;
  bool FSizeGrip = false;
  std::unique_ptr<TFormAppearance> FAppearance;
  TSysIcon FMouseOn = siNone;
  TSysIcon FMouseDown = siNone;
  String FText;
  bool FShowProgress = false;
  std::unique_ptr<TTimer> FTimer;
  int FProgressPos = 0;
  int FImageIndex = -1;
  bool FNoResize = false;
};
