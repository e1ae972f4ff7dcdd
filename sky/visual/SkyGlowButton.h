// TSkyGlowButton: a push button drawn entirely by the program. Its face has an
// upper half and a lower "mirror" half, each a solid colour with a linear
// gradient or an elliptic glow, a rounded border, an optional image or
// picture, a caption with optional notes and an optional drop-down arrow.
// Hot and pressed looks fade in and out on a timer; the button can repeat its
// click while held, work as a check button or as one of a group, open a
// drop-down menu and show a small key hint beside itself.
//
// The unit is split by concern: the control (SkyGlowButton.cpp), its colour
// sets and named styles (SkyGlowButtonAppearance.cpp), the face painting
// (SkyGlowButtonPaint.cpp) and the key hint window with the action link
// (SkyGlowButtonHint.cpp).
#pragma once
#include <memory>

#include "platform/vcl/ActnList.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Forms.h"
#include "sky/visual/SkyGPObjects.h"
#include "sky/visual/SkyStyle.h"

// Forward declarations are enough here because the header only passes these types by pointer or
// holds them through pointers and unique_ptr. Any inline body that used a member of one of them,
// or converted it to a base class, would need the full type included.
class TCustomImageList;
class TChangeLink;
class TPopupMenu;
class TTimer;
class TIcon;
class TStrings;
class TStringList;
class TGDIPPicture;
class TSkyHintInfo;
class TSkyCustomGlowButton;

// These enumerators are unscoped, so the names land directly in the surrounding namespace and the
// short prefixes keep them apart. TGlowButtonState and TGlowButtonLayout are scoped and need their
// type name in front.
enum TSkyButtonStyle { bsButton, bsCheck };
enum TSkyButtonState { absUp, absDisabled, absDown, absDropDown, absExclusive };
enum TGlowState { gsHover, gsPush, gsNone };
enum class TGlowButtonState { gsNormal, gsHot, gsDown };
enum class TGlowButtonLayout {
  blGlyphLeft,
  blGlyphTop,
  blGlyphRight,
  blGlyphBottom,
  blGlyphLeftAdjusted,
  blGlyphRightAdjusted,
  blGlyphTopAdjusted,
  blGlyphBottomAdjusted
};
enum TDropDownPosition { dpRight, dpBottom };
enum TDropDownDirection { ddDown, ddRight };
enum TGDIPGradient { ggRadial, ggVertical, ggDiagonalForward, ggDiagonalBackward };
enum TFocusType { ftBorder, ftHot, ftHotBorder, ftNone };
enum TShortCutHintPos {
  shpLeft,
  shpTop,
  shpRight,
  shpBottom,
  shpCenter,
  shpAuto,
  shpTopLeft,
  shpTopRight,
  shpAboveTop,
  shpAboveTopLeft,
  shpAboveTopRight,
  shpBottomLeft,
  shpBottomRight,
  shpBelowBottom,
  shpBelowBottomLeft,
  shpBelowBottomRight,
  shpBelowBottomCenter
};
enum TButtonPosition { bpStandalone, bpLeft, bpMiddle, bpRight };
// The values run from the smallest form to the largest, 0, 1 and 2, in line with the defaults
// bsGlyph for the minimum and bsLarge for the maximum. Keep that order when adding a value.
enum TButtonSizeState { bsGlyph, bsLabel, bsLarge };
enum TImageListType { ipActionList, ipOwnLists };

// Each specialisation has to be declared before code asks for TypeInfoOf of that enum. Otherwise
// the compiler could instantiate the general template first, which makes the program ill-formed.
template <> PTypeInfo TypeInfoOf<TGDIPGradient>();
template <> PTypeInfo TypeInfoOf<TSkyButtonStyle>();
template <> PTypeInfo TypeInfoOf<TGlowButtonLayout>();
template <> PTypeInfo TypeInfoOf<TDropDownPosition>();
template <> PTypeInfo TypeInfoOf<TDropDownDirection>();
template <> PTypeInfo TypeInfoOf<TFocusType>();
template <> PTypeInfo TypeInfoOf<TButtonPosition>();
template <> PTypeInfo TypeInfoOf<TButtonSizeState>();
template <> PTypeInfo TypeInfoOf<TImageListType>();
template <> PTypeInfo TypeInfoOf<TShortCutHintPos>();

using TGlowButtonDrawEvent = std::function<void(TObject* Sender, TCanvas* Canvas, TRect Rect, TGlowButtonState State)>;
using TSetButtonSizeEvent = std::function<void(TObject* Sender, int& W, int& H)>;
using TOnGetShortCutHintPos =
    std::function<void(TObject* Sender, TButtonSizeState ButtonSizeState, TShortCutHintPos& ShortCutHintPosition)>;

// The fade interval (ms) of every glow button; 0 or less: no fading anywhere.
int& GlowFadeInterval();

// ---- colour helpers of the face painter -------------------------------------------------

// Scales each channel by (100 + Percent) / 100, capped at 100 %; a zero channel
// becomes Percent when that is not negative.
TColor DarkenColor(TColor Color, int Percent);
// Takes a percentage for each channel, so unequal values shift the hue as well as the brightness.
// DarkenColor has one percentage for all three.
TColor DarkenColorRGB(TColor Color, int PercentR, int PercentG, int PercentB);
// Percent of Color1 over the rest of Color2; clNone on one side gives the other.
TColor MixColors(TColor Color1, TColor Color2, int Percent);
// Steps bands of solid colour from FromColor to ToColor across R.
void DrawBandGradient(TCanvas* Canvas, TColor FromColor, TColor ToColor, bool Horizontal, const TRect& R, int Steps);
// DT_HIDEPREFIX when the top-most parent of Control hides keyboard accelerators.
UINT GetHidePrefixFlag(TControl* Control);

// ---- appearance --------------------------------------------------------------------------

class TGlowButtonAppearance : public TPersistent {
  ORV_CLASS(TGlowButtonAppearance, TPersistent)

 public:
  TGlowButtonAppearance();
  void Assign(const TPersistent* Source) override;

  // Holds a single handler. Assigning a new one replaces whoever was listening, so an owner that
  // relies on it to repaint would no longer hear of colour changes.
  TNotifyEvent OnChange;

// Writes a getter and a setter for one colour. ORV_GLOW_COLOR(ColorHot) yields GetColorHot and
// SetColorHot working on FColorHot. The field itself is not generated: it must be declared by hand
// in the private section with exactly that name.
#define ORV_GLOW_COLOR(Name)                  \
  TColor Get##Name() const { return F##Name; } \
  void Set##Name(TColor Value) { SetValue(F##Name, Value); }
// The same pattern for gradient kinds. It is a separate macro because the type is spelled out in
// both signatures, and the setter still ends in SetValue and so in OnChange.
#define ORV_GLOW_GRADIENT(Name)                      \
  TGDIPGradient Get##Name() const { return F##Name; } \
  void Set##Name(TGDIPGradient Value) { SetValue(F##Name, Value); }
  // The macros are undefined again after this list, so a new colour or gradient property has to be
  // added inside it, together with its field and default below.
  ORV_GLOW_COLOR(BorderColor)
  ORV_GLOW_COLOR(BorderColorHot)
  ORV_GLOW_COLOR(BorderColorDown)
  ORV_GLOW_COLOR(Color)
  ORV_GLOW_COLOR(ColorTo)
  ORV_GLOW_COLOR(ColorDown)
  ORV_GLOW_COLOR(ColorDownTo)
  ORV_GLOW_COLOR(ColorHot)
  ORV_GLOW_COLOR(ColorHotTo)
  ORV_GLOW_COLOR(ColorCheckedTo)
  ORV_GLOW_COLOR(BorderColorDisabled)
  ORV_GLOW_COLOR(BorderColorChecked)
  ORV_GLOW_COLOR(ColorDisabled)
  ORV_GLOW_COLOR(ColorDisabledTo)
  ORV_GLOW_COLOR(ColorChecked)
  ORV_GLOW_COLOR(ColorMirror)
  ORV_GLOW_COLOR(ColorMirrorTo)
  ORV_GLOW_COLOR(ColorMirrorHot)
  ORV_GLOW_COLOR(ColorMirrorHotTo)
  ORV_GLOW_COLOR(ColorMirrorDown)
  ORV_GLOW_COLOR(ColorMirrorDownTo)
  ORV_GLOW_GRADIENT(GradientDown)
  ORV_GLOW_GRADIENT(GradientMirror)
  ORV_GLOW_GRADIENT(GradientMirrorHot)
  ORV_GLOW_GRADIENT(Gradient)
  ORV_GLOW_GRADIENT(GradientMirrorDown)
  ORV_GLOW_GRADIENT(GradientHot)
  ORV_GLOW_COLOR(ColorMirrorDisabledTo)
  ORV_GLOW_COLOR(ColorMirrorDisabled)
  ORV_GLOW_COLOR(ColorMirrorCheckedTo)
  ORV_GLOW_COLOR(ColorMirrorChecked)
  ORV_GLOW_GRADIENT(GradientChecked)
  ORV_GLOW_GRADIENT(GradientDisabled)
  ORV_GLOW_GRADIENT(GradientMirrorChecked)
  ORV_GLOW_GRADIENT(GradientMirrorDisabled)
  ORV_GLOW_COLOR(TextColorHot)
  ORV_GLOW_COLOR(TextColorDown)
  ORV_GLOW_COLOR(TextColorChecked)
#undef ORV_GLOW_COLOR
#undef ORV_GLOW_GRADIENT
  bool GetSystemFont() const { return FSystemFont; }
  // Goes through SetValue like the colours, so switching the font source also reaches the OnChange
  // listener.
  void SetSystemFont(bool Value) { SetValue(FSystemFont, Value); }
  bool GetTranspHover() const { return FTranspHover; }
  // Stores the flag directly instead of through SetValue, so OnChange does not fire and the new
  // value shows up with the next paint that reads it.
  void SetTranspHover(bool Value) { FTranspHover = Value; }

 private:
  template <typename T>
  void SetValue(T& Field, T Value) {
    // An equal value ends here, so OnChange reports real changes only. This also stops a handler
    // that writes the same value back from calling itself without end.
    if (Field == Value) return;
    // The field is written before the event fires, because a handler that repaints reads the new
    // value through the getters. Setting five different colours fires the event five times, each
    // time with the earlier ones already in place.
    Field = Value;
    if (OnChange) OnChange(this);
  }

  // Colours are in TColor order, blue in the high byte, then green, then red. The hot border
  // 0xFF0000 below is therefore pure blue, and 0xF5F0E1 has blue F5, green F0 and red E1. Values
  // copied from RRGGBB notation must have their outer bytes swapped.
  TColor FBorderColor = 0xC0C0C0;
  TColor FBorderColorHot = 0xFF0000;
  TColor FBorderColorDown = 0x800000;
  TColor FColor = 0xFFFFFF;
  TColor FColorTo = 0xFFFFFF;
  // Zero is black in this encoding and not the "no colour" value clNone. These initialisers run
  // before the constructor body, so whatever the constructor assigns takes precedence.
  TColor FColorDown = 0;
  TColor FColorDownTo = 0;
  TColor FColorHot = 0xF5F0E1;
  TColor FColorHotTo = 0xF9D2B2;
  TColor FColorCheckedTo = 0;
  TColor FBorderColorDisabled = 0x808080;
  TColor FBorderColorChecked = 0xFF0000;
  TColor FColorDisabled = 0;
  TColor FColorDisabledTo = 0;
  TColor FColorChecked = 0;
  TColor FColorMirror = 0xC0C0C0;
  TColor FColorMirrorTo = 0xFFFFFF;
  TColor FColorMirrorHot = 0xF5C8AD;
  TColor FColorMirrorHotTo = 0xFFF8F4;
  TColor FColorMirrorDown = 0;
  TColor FColorMirrorDownTo = 0;
  TGDIPGradient FGradientDown = ggRadial;
  TGDIPGradient FGradientMirror = ggVertical;
  TGDIPGradient FGradientMirrorHot = ggRadial;
  TGDIPGradient FGradient = ggVertical;
  TGDIPGradient FGradientMirrorDown = ggRadial;
  TGDIPGradient FGradientHot = ggRadial;
  TColor FColorMirrorDisabledTo = 0;
  TColor FColorMirrorDisabled = 0;
  TColor FColorMirrorCheckedTo = 0;
  TColor FColorMirrorChecked = 0;
  TGDIPGradient FGradientChecked = ggRadial;
  TGDIPGradient FGradientDisabled = ggRadial;
  TGDIPGradient FGradientMirrorChecked = ggVertical;
  TGDIPGradient FGradientMirrorDisabled = ggRadial;
  TColor FTextColorHot = 0x000000;
  TColor FTextColorDown = 0x000000;
  bool FSystemFont = true;
  bool FTranspHover = false;
  TColor FTextColorChecked = 0x000000;
};

// ---- key hint window ---------------------------------------------------------------------

class TShortCutHintWindow : public THintWindow {
  ORV_CLASS(TShortCutHintWindow, THintWindow)

 public:
  explicit TShortCutHintWindow(TComponent* AOwner);
  TColor GetColor() const { return FColor; }
  // The setters are out of line, unlike the getters. FColor and FColorTo both start as clWhite, so
  // the two ends are equal until one of them is changed.
  void SetColor(TColor Value);
  TColor GetColorTo() const { return FColorTo; }
  void SetColorTo(TColor Value);

 protected:
  // Runs when the window handle is being created, so the style bits chosen here apply to that
  // handle and later changes need the window to be created again.
  void CreateParams(TCreateParams& Params) override;
  void Paint() override;
  void Resize() override;
  // A result of 1 tells Windows that the background is already erased. This avoids flicker, but it
  // obliges Paint to cover the whole client area, or old pixels stay visible.
  void WMEraseBkgnd(TMessage& M) override { M.Result = 1; }

 private:
  TColor FColor = clWhite;
  TColor FColorTo = clWhite;
};

// ---- action link -------------------------------------------------------------------------

// Ties a glow button to an action: besides the platform's caption, enabled
// and hint, the action's checked state, group index, image index and help
// data follow into the button while they are linked.
class TSkyGlowButtonActionLink : public TControlActionLink {
  ORV_CLASS(TSkyGlowButtonActionLink, TControlActionLink)

 public:
  explicit TSkyGlowButtonActionLink(TSkyCustomGlowButton* AClient);
  // In the VCL scheme an Is...Linked query tells whether the control still follows the action for
  // that property, and the matching Set... below passes a value on only while it does. A value the
  // user set on the control by hand is thus not overwritten.
  bool IsCheckedLinked() const override;
  bool IsGroupIndexLinked() const override;
  bool IsImageIndexLinked() const override;
  bool IsHelpLinked() const override;

 protected:
  void SetChecked(bool Value) override;
  void SetGroupIndex(int Value) override;
  void SetImageIndex(int Value) override;
  void SetHelpContext(int Value) override;
  void SetHelpKeyword(const String& Value) override;
  void SetHelpType(THelpType Value) override;

 private:
  // A plain pointer to the client: the link does not own the button and must not delete it.
  TSkyCustomGlowButton* FButton;
  // Starts at -1, the same "no image" value that the button's own FImageIndex starts with, because
  // 0 is a valid index.
  int FImageIndex = -1;
};

// ---- the button --------------------------------------------------------------------------

class TSkyCustomGlowButton : public TCustomControl, public ISKYComponentStyle, public ISKYColorTones {
  ORV_CLASS(TSkyCustomGlowButton, TCustomControl)

 public:
  explicit TSkyCustomGlowButton(TComponent* AOwner);
  // Declared here and defined where TGDIPPicture, TSkyHintInfo, TStringList, TIcon and TChangeLink
  // are complete types. A unique_ptr needs the full type to delete its object, so a defaulted
  // destructor in this header would not compile against the forward declarations.
  ~TSkyCustomGlowButton() override;

  void Assign(const TPersistent* Source) override;
  // The VCL calls this once the form's stream has been read. Before that, properties arrive one by
  // one in stream order, so decisions that combine several of them, such as group index and down
  // state, are only reliable from here on.
  void Loaded() override;
  void Click() override;
  void DoDropDown();
  void ShowShortCutHint();
  void HideShortCutHint();

  void SetComponentStyle(TSKYStyle AStyle) override;
  void SetColorTones(TColorTones ATones) override;
  long QueryInterface(const TGUID& iid, void** obj) override;
  // One override serves the control and both style interfaces, so all of them share a single
  // reference count. The qualified call is not virtual, which is what keeps it from calling
  // itself.
  int _AddRef() override { return TCustomControl::_AddRef(); }
  int _Release() override { return TCustomControl::_Release(); }

  // Properties.
  bool GetAllowAllUp() const { return FAllowAllUp; }
  void SetAllowAllUp(bool Value);
  // Answers the object the button owns. Changes made through the pointer act on this button
  // directly, the caller must not delete it, and it is invalid once the button is gone. The same
  // holds for the picture, notes font and office hint getters.
  TGlowButtonAppearance* GetAppearance() const { return FAppearance.get(); }
  void SetAppearance(TGlowButtonAppearance* Value);
  TAntiAlias GetAntiAlias() const { return FAntiAlias; }
  void SetAntiAlias(TAntiAlias Value);
  void SetAutoSize(bool Value) override;
  TBorderStyle GetBorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle Value);
  bool GetCancel() const { return FCancel; }
  void SetCancel(bool Value) { FCancel = Value; }
  bool GetDefault() const { return FDefault; }
  void SetDefault(bool Value) { FDefault = Value; }
  // Down is the latched, checked state in FDownChecked. It is not FDown, which GetPressed answers.
  // GetChecked reads the same field and SetChecked calls SetDown, so an action's Checked and the
  // button's Down are one value.
  bool GetDown() const { return FDownChecked; }
  void SetDown(bool Value);
  TCustomImageList* GetImages() const { return FImages; }
  void SetImages(TCustomImageList* Value);
  TCustomImageList* GetDisabledImages() const { return FDisabledImages; }
  void SetDisabledImages(TCustomImageList* Value);
  TCustomImageList* GetHotImages() const { return FHotImages; }
  void SetHotImages(TCustomImageList* Value);
  int GetImageIndex() const { return FImageIndex; }
  void SetImageIndex(int Value);
  TGDIPPicture* GetPicture() const { return FIPicture.get(); }
  void SetPicture(TGDIPPicture* Value);
  TGDIPPicture* GetDisabledPicture() const { return FIDisabledPicture.get(); }
  void SetDisabledPicture(TGDIPPicture* Value);
  TGDIPPicture* GetHotPicture() const { return FIHotPicture.get(); }
  void SetHotPicture(TGDIPPicture* Value);
  bool GetDropDownButton() const { return FDropDownButton; }
  void SetDropDownButton(bool Value);
  TDropDownDirection GetDropDownDirection() const { return FDropDownDirection; }
  void SetDropDownDirection(TDropDownDirection Value);
  TPopupMenu* GetDropDownMenu() const { return FDropDownMenu; }
  void SetDropDownMenu(TPopupMenu* Value);
  TDropDownPosition GetDropDownPosition() const { return FDropDownPosition; }
  void SetDropDownPosition(TDropDownPosition Value);
  bool GetDropDownSplit() const { return FDropDownSplit; }
  void SetDropDownSplit(bool Value) { FDropDownSplit = Value; }
  bool GetDroppedDown() const { return FDroppedDown; }
  TFocusType GetFocusType() const { return FFocusType; }
  void SetFocusType(TFocusType Value) { FFocusType = Value; }
  int GetGroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(int Value);
  TImageListType GetImageListType() const { return FImageListType; }
  void SetImageListType(TImageListType Value);
  int GetInitRepeatPause() const { return FInitRepeatPause; }
  // The repeat setters only store their value and do not touch a timer that already exists. With
  // the defaults of 400 and 100 ms, the first wait is the long one, so a press of 350 ms ends
  // before any repeat.
  void SetInitRepeatPause(int Value) { FInitRepeatPause = Value; }
  int GetRepeatPause() const { return FRepeatPause; }
  void SetRepeatPause(int Value) { FRepeatPause = Value; }
  bool GetRepeatClick() const { return FRepeatClick; }
  void SetRepeatClick(bool Value) { FRepeatClick = Value; }
  TGlowButtonLayout GetLayout() const { return FLayout; }
  void SetLayout(TGlowButtonLayout Value);
  int GetMarginHorz() const { return FMarginHorz; }
  void SetMarginHorz(int Value);
  int GetMarginVert() const { return FMarginVert; }
  void SetMarginVert(int Value);
  TButtonSizeState GetMaxButtonSizeState() const { return FMaxButtonSizeState; }
  void SetMaxButtonSizeState(TButtonSizeState Value);
  TButtonSizeState GetMinButtonSizeState() const { return FMinButtonSizeState; }
  void SetMinButtonSizeState(TButtonSizeState Value);
  TButtonSizeState GetButtonSizeState() const { return FButtonSizeState; }
  void ChangeButtonSizeState(TButtonSizeState Value);
  TModalResult GetModalResult() const { return FModalResult; }
  void SetModalResult(TModalResult Value) { FModalResult = Value; }
  // Defined out of line because FNotes holds a TStringList and the result is its base TStrings.
  // That conversion needs the complete class, which is only forward declared here.
  TStrings* GetNotes() const;
  void SetNotes(TStrings* Value);
  TFont* GetNotesFont() const { return FNotesFont.get(); }
  void SetNotesFont(TFont* Value);
  TSkyHintInfo* GetOfficeHint() const { return FOfficeHint.get(); }
  void SetOfficeHint(TSkyHintInfo* Value);
  TButtonPosition GetPosition() const { return FButtonPosition; }
  void SetPosition(TButtonPosition Value);
  bool GetRounded() const { return FRounded; }
  void SetRounded(bool Value);
  const String& GetShortCutHint() const { return FShortCutHintText; }
  // Stores the text and nothing else, so a hint window that is already on screen is not updated by
  // this call. The text lives in FShortCutHintText, while the similarly named FShortCutHint is the
  // window.
  void SetShortCutHint(const String& Value) { FShortCutHintText = Value; }
  TShortCutHintPos GetShortCutHintPos() const { return FShortCutHintPos; }
  void SetShortCutHintPos(TShortCutHintPos Value) { FShortCutHintPos = Value; }
  bool GetShowCaption() const { return FShowCaption; }
  void SetShowCaption(bool Value);
  bool GetShowDisabled() const { return FShowDisabled; }
  void SetShowDisabled(bool Value);
  int GetSpacing() const { return FSpacing; }
  void SetSpacing(int Value);
  TSkyButtonState GetState() const { return FState; }
  // A plain store: setting the state neither repaints the button nor raises a click, and it leaves
  // FDown and FDownChecked as they are. Callers that want a visible change have to see to the
  // repaint themselves.
  void SetState(TSkyButtonState Value) { FState = Value; }
  bool GetStaticButton() const { return FStaticButton; }
  void SetStaticButton(bool Value) { FStaticButton = Value; }
  TSkyButtonStyle GetStyle() const { return FStyle; }
  void SetStyle(TSkyButtonStyle Value) { FStyle = Value; }
  bool GetTransparent() const { return FTransparent; }
  void SetTransparent(bool Value);
  StringTrimming GetTrimming() const { return FTrimming; }
  void SetTrimming(StringTrimming Value);
  String GetVersion() const;
  // Accepts a value and drops it, so Version can be treated as a read and write property while its
  // content still comes from GetVersion.
  void SetVersion(const String&) {}
  const String& GetWideCaption() const { return FWideCaption; }
  void SetWideCaption(const String& Value);
  bool GetWordWrap() const { return FWordWrap; }
  void SetWordWrap(bool Value);
  int GetHelpContext() const { return FHelpContext; }
  void SetHelpContext(int Value) { FHelpContext = Value; }
  const String& GetHelpKeyword() const { return FHelpKeyword; }
  void SetHelpKeyword(const String& Value) { FHelpKeyword = Value; }
  THelpType GetHelpType() const { return FHelpType; }
  void SetHelpType(THelpType Value) { FHelpType = Value; }
  // Null as long as no hint window has been created, so test the result before using it.
  TShortCutHintWindow* GetShortCutHintWindow() const { return FShortCutHint; }
  TSKYStyle GetComponentStyle() const { return FCompStyle; }

  // The hot look is on; the latched down state is the face's (tests and painters).
  bool GetHot() const { return FHot; }
  bool GetPressed() const { return FDown; }
  int GetStepHover() const { return FStepHover; }
  int GetStepPush() const { return FStepPush; }
  // The timer pointer doubles as the running flag. Whatever ends a fade must set FTimer back to
  // null, because a timer that is merely disabled would still count as running.
  bool FadeRunning() const { return FTimer != nullptr; }

  TNotifyEvent OnDropDown;
  TGlowButtonDrawEvent OnDrawButton;

  // Hooks a containing control may set.
  TNotifyEvent FOnInternalClick;
  // An empty hook is a normal state, since a container sets just the ones it needs. Test a hook
  // before calling it: invoking an empty std::function throws.
  TKeyEvent FOnInternalKeyDown;
  TNotifyEvent FOnInternalDropDown;
  // Width and height come in by reference, so the handler edits the proposed size in place. The
  // hint position hook below works the same way with its last argument.
  TSetButtonSizeEvent FOnSetButtonSize;
  TOnGetShortCutHintPos FOnGetShortCutHintPos;

 protected:
  // Gives the link access to private state without public accessors, such as FCheckLinked and
  // FGroupIndexLinked.
  friend class TSkyGlowButtonActionLink;

  virtual void RepeatTimerTick(TObject* Sender);
  // Empty by default, as is PrepareCustomBitmap, so a derived class can override one without
  // having to call the inherited version.
  virtual void DoAfterPaint() {}
  virtual void PrepareCustomBitmap(TBitmap* Bitmap) {}
  virtual int GetVersionNumber() const { return 0x02020000; }
  virtual bool IsDropDownOnly() const { return false; }
  virtual bool IsBorderVisible() const { return FBorderStyle == bsSingle; }
  // Needs both the focus and a focus type that includes a border. A focused button with ftHot or
  // ftNone answers false, while ftBorder and ftHotBorder answer true. It does not look at
  // FBorderStyle, so a button without a normal border can still show this one.
  virtual bool IsFocusBorderVisible() const { return FHasFocus && (FFocusType == ftBorder || FFocusType == ftHotBorder); }

  // The VCL reports here when another component is being removed. Image lists and the drop-down
  // menu are held as plain pointers, so a reference to the removed one must be cleared, or the
  // next paint or click would use freed memory.
  void Notification(TComponent* AComponent, TOperation Operation) override;
  // Can run more than once in a button's life, because the VCL recreates the handle after certain
  // property changes. Work done here must therefore bear repeating.
  void CreateWnd() override;
  void Paint() override;
  void Dispatch(TMessage& M) override;
  // With CheckDefaults true, the VCL convention is to take over only those action values whose
  // button property still has its default, so that settings stored with the form win over the
  // action.
  void ActionChange(TObject* Sender, bool CheckDefaults) override;
  TControlActionLinkClass GetActionLinkClass() const override;
  bool IsCheckedLinked() const override;
  void SetChecked(bool Value) override { SetDown(Value); }
  bool GetChecked() const override { return FDownChecked; }
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void KeyDown(WORD& Key, TShiftState Shift) override;
  void KeyUp(WORD& Key, TShiftState Shift) override;
  void KeyPress(Char& Key) override;
  void DoEnter() override;
  void DoExit() override;
  void CMMouseEnter(TMessage& M) override;
  void CMMouseLeave(TMessage& M) override;
  // The VCL form passes dialog keys such as Enter and Escape around its controls, so this can
  // arrive while another control has the focus. That is how a default or cancel button reacts. A
  // nonzero result marks the key as handled and stops the search.
  void CMDialogKey(TMessage& M) override;
  // Handles accelerator characters, which also reach buttons without the focus. The same caution
  // applies: only a button that really matches may claim the character, or it would take it from
  // the others.
  void CMDialogChar(TMessage& M) override;
  void CMFocusChanged(TMessage& M) override;
  void CMEnabledChanged(TMessage& M) override;
  void CMTextChanged(TMessage& M) override;
  // Background erasing is suppressed for the button too. Areas the face does not cover, such as
  // those outside rounded corners or behind a transparent face, have to be filled during painting.
  void WMEraseBkgnd(TMessage& M) override { M.Result = 1; }
  void WMKillFocus(TMessage& M) override;
  void WMLButtonDown(TMessage& M) override;
  void WMLButtonUp(TMessage& M) override;
  // Windows asks here which keys the control wants for itself. Keys that are not claimed may be
  // used for dialog navigation and then never reach KeyDown.
  void WMGetDlgCode(TMessage& M) override;

 private:
  void StartFade();
  void FadeTimerTick(TObject* Sender);
  void ReleaseFadeTimer();
  void RefreshMouseTracking();
  void RefreshAutoSize();
  void BroadcastGroupPress();
  void ButtonPressed(TMessage& M);
  void ActivateFromKeyboard();
  void RunDropDownMenu();
  TPoint DropDownPoint() const;
  // Has the signature of TNotifyEvent, so it fits the OnChange event of the appearance object.
  void AppearanceChanged(TObject* Sender);
  void PaintParentBackground(HRGN Region);

  bool FActive = false;
  bool FDown = false;
  bool FLeftDown = false;
  bool FMouseDown = false;
  // A plain pointer, unlike the unique_ptr members, so nothing deletes the timer automatically.
  // Its lifetime is in the hands of ReleaseFadeTimer and the VCL owner, and null means that no
  // fade is running.
  TTimer* FTimer = nullptr;
  // Hover and press progress are counted separately, so a press that begins halfway through a
  // hover fade does not overwrite how far that fade has come.
  int FStepHover = 0;
  int FStepPush = 0;
  int FTimeInc = 20;
  TGlowState FGlowState = gsNone;
  // The image lists belong to others and can be shared by several buttons. They must not be
  // deleted here.
  TCustomImageList* FImages = nullptr;
  int FImageIndex = -1;
  TSkyButtonState FState = absUp;
  bool FMouseInControl = false;
  bool FMouseEnter = false;
  bool FDownChecked = false;
  bool FInitialDown = false;
  bool FDragging = false;
  TSkyButtonStyle FStyle = bsButton;
  int FGroupIndex = 0;
  bool FAllowAllUp = false;
  bool FTransparent = false;
  TGlowButtonLayout FLayout = TGlowButtonLayout::blGlyphLeft;
  bool FDropDownButton = false;
  bool FDropDownSplit = true;
  TDropDownDirection FDropDownDirection = ddDown;
  TPopupMenu* FDropDownMenu = nullptr;
  TDropDownPosition FDropDownPosition = dpRight;
  // Owned by the button for its whole life, as are the other unique_ptr members. These are
  // destroyed in reverse order of declaration after the destructor body has run.
  std::unique_ptr<TGlowButtonAppearance> FAppearance;
  TCustomImageList* FDisabledImages = nullptr;
  TCustomImageList* FInternalImages = nullptr;
  TCustomImageList* FHotImages = nullptr;
  std::unique_ptr<TGDIPPicture> FIPicture;
  std::unique_ptr<TGDIPPicture> FIDisabledPicture;
  std::unique_ptr<TGDIPPicture> FIHotPicture;
  bool FShowCaption = true;
  TAntiAlias FAntiAlias = aaClearType;
  TModalResult FModalResult = mrNone;
  bool FDefault = false;
  bool FCancel = false;
  bool FInButton = false;
  TBorderStyle FBorderStyle = bsSingle;
  TButtonPosition FButtonPosition = bpStandalone;
  std::unique_ptr<TSkyHintInfo> FOfficeHint;
  bool FCheckLinked = false;
  bool FGroupIndexLinked = false;
  TFocusType FFocusType = ftBorder;
  TShortCutHintWindow* FShortCutHint = nullptr;
  TShortCutHintPos FShortCutHintPos = shpTop;
  String FShortCutHintText;
  bool FShowDisabled = true;
  bool FDroppedDown = false;
  bool FOverlappedText = false;
  int FSpacing = 2;
  bool FWordWrap = true;
  bool FDoAutoSize = false;
  bool FFirstPaint = true;
  int FMarginVert = 1;
  int FMarginHorz = 1;
  bool FRounded = true;
  String FWideCaption;
  StringTrimming FTrimming = StringTrimmingNone;
  TTimer* FRepeatTimer = nullptr;
  int FInitRepeatPause = 400;
  int FRepeatPause = 100;
  bool FRepeatClick = false;
  bool FPainting = false;
  TButtonSizeState FButtonSizeState = bsLarge;
  TButtonSizeState FMaxButtonSizeState = bsLarge;
  TGlowButtonLayout FOldLayout = TGlowButtonLayout::blGlyphLeft;
  TDropDownPosition FOldDropDownPosition = dpRight;
  TButtonSizeState FMinButtonSizeState = bsGlyph;
  // A reference to the form and not ownership of it, since it is the form that contains the
  // button.
  TCustomForm* FParentForm = nullptr;
  bool FIsVista = true;
  std::unique_ptr<TStringList> FNotes;
  std::unique_ptr<TFont> FNotesFont;
  bool FGotButtonClick = false;
  bool FHasFocus = false;
  bool FStaticButton = false;
  bool FKeepDown = false;
  // One link for each public image list, so replacing the hot images does not disturb the change
  // notices of the normal or disabled ones.
  std::unique_ptr<TChangeLink> FImageChangeLink;
  std::unique_ptr<TChangeLink> FDisabledImageChangeLink;
  std::unique_ptr<TChangeLink> FHotImageChangeLink;
  TImageListType FImageListType = ipActionList;
  bool FInternalIsOnGlassQAT = false;
  TSKYStyle FCompStyle = tsCustom;
  bool FHot = false;
  bool FDefaultPicDrawing = true;
  bool FDefaultCaptionDrawing = true;
  std::unique_ptr<TIcon> FIcon;
  int FHelpContext = 0;
  String FHelpKeyword;
  THelpType FHelpType = htContext;
  bool FDialogKeyTaken = false;
};

// Adds no behaviour. It gives forms a concrete class to name, while variants can derive from the
// custom class. The using line brings in its constructor, so the two are created in the same way.
class TSkyGlowButton : public TSkyCustomGlowButton {
  ORV_CLASS(TSkyGlowButton, TSkyCustomGlowButton)

 public:
  using TSkyCustomGlowButton::TSkyCustomGlowButton;
};

// ---- face painting -----------------------------------------------------------------------

// What the face painter draws and with which colours; one paint of the button.
struct TGlowFace {
  // Each field has a default, so a caller fills in only what differs. The pointers in this struct
  // are borrowed and have to stay valid until PaintGlowFace returns.
  TRect R;
  TColor Color = clWhite, ColorTo = clWhite, ColorMirror = clWhite, ColorMirrorTo = clWhite, BorderColor = clGray;
  TGDIPGradient Gradient = ggVertical, GradientMirror = ggVertical;
  String Caption;
  String WideCaption;
  bool DrawCaption = true;
  TFont* Font = nullptr;
  TCustomImageList* Images = nullptr;
  int ImageIndex = -1;
  bool ImageEnabled = true;
  TGlowButtonLayout Layout = TGlowButtonLayout::blGlyphLeft;
  bool DropDownButton = false;
  bool Active = false;
  bool Enabled = true;
  bool FocusFrame = false;
  TDropDownPosition DropDownPosition = dpRight;
  TGDIPPicture* Picture = nullptr;
  TIcon* Icon = nullptr;
  TSize ForcedSize{0, 0};
  TAntiAlias AntiAlias = aaClearType;
  bool DrawPicture = true;
  TBitmap* Bitmap = nullptr;
  int DropDownHot = 0;
  bool NoBackground = false;
  bool MouseInside = false;
  TButtonPosition Position = bpStandalone;
  bool DropDownSplit = true;
  bool DrawBorder = true;
  bool OverlappedText = false;
  bool WordWrap = true;
  // Shares the whole struct with real painting, so a size is measured with the same caption, font,
  // layout and spacing that are later drawn. Passing different values to the two calls would make
  // the measured size wrong for the face.
  bool MeasureOnly = false;
  bool Rounded = true;
  bool ArrowDown = true;
  int Spacing = 2;
  StringTrimming Trimming = StringTrimmingNone;
  TStrings* Notes = nullptr;
  TFont* NotesFont = nullptr;
  bool DownChecked = false;
  bool DroppedDown = false;
  bool TranspHover = false;
  bool OnGlass = false;
};

// Draws the face (or with MeasureOnly only measures it); answers the content size.
TSize PaintGlowFace(TSkyCustomGlowButton* Button, TCanvas* Canvas, const TGlowFace& Face);
// ColorB comes before ColorA in the list. Both are TColor, so the compiler accepts them swapped
// and the gradient would simply run the wrong way.
void DrawGlowHalf(TCanvas* Canvas, TGPGraphics* Graphics, const TRect& R, TColor ColorB, TColor ColorA,
                  TGDIPGradient Kind, bool Upper);
// The outline helpers take width and height, not right and bottom. A rectangle from (10, 5) to
// (110, 35) is passed as 10, 5, 100, 30.
void DrawRoundRect(TGPGraphics* Graphics, TColor Color, int X, int Y, int W, int H, int Radius);
void DrawDottedRoundRect(TGPGraphics* Graphics, TColor Color, int X, int Y, int W, int H, int Radius);
void DrawLeftButtonBorder(TGPGraphics* Graphics, TColor Color, int X, int Y, int W, int H, int Radius);
// The middle and right shapes take a Hot flag that the left one lacks, so the three border helpers
// cannot be swapped behind one function pointer type.
void DrawMiddleButtonBorder(TGPGraphics* Graphics, TColor Color, int X, int Y, int W, int H, int Radius, bool Hot);
void DrawRightButtonBorder(TGPGraphics* Graphics, TColor Color, int X, int Y, int W, int H, int Radius, bool Hot);
void DrawDropDownArrow(TCanvas* Canvas, TPoint P, TColor Color, bool Down, TColor ShadowColor);
