// The glow button control: its state machine driven by mouse, keys and focus,
// the fade and repeat timers, groups, drop-down menus and automatic sizing.
#include "sky/visual/SkyGlowButton.h"

#include <algorithm>

#include "platform/classes/ClassRegistry.h"
#include "platform/rtl/Lists.h"
#include "platform/classes/TypInfo.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/ExtCtrlsTimer.h"
#include "platform/vcl/Icon.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/Menus.h"
#include "platform/win/WinUser.h"
#include "sky/visual/SkyGDIPPicture.h"
#include "sky/visual/SkyHintInfo.h"

namespace {

// Each tick moves a fade counter by this much on a scale of 0 to 100. FadeTimerTick ends a fade
// only once the counter passes the limit, so one from 0 goes 20, 40, 60, 80, 100, then 120, which
// is cut back to 100: six ticks in all.
constexpr int kFadeStep = 20;
constexpr int kArrowPressWidth = 14;  // the press test; the hot test uses 12
// Used by MouseMove to light up the arrow part. On a button 100 wide with the arrow at the right,
// the hot strip starts at x = 88.
constexpr int kArrowHotWidth = 12;
constexpr int kDefaultFadeInterval = 20;
// Posted to itself when a fade ended: the timer is freed once its tick returned.
constexpr UINT CM_RELEASEFADETIMER = WM_APP + 0x5C1;

// Shared by every glow button. StartFade reads it when it creates a timer, so a new value applies
// from the next fade and leaves a running one at its old pace.
int gGlowFadeInterval = kDefaultFadeInterval;

void StartGlowUnit() { gGlowFadeInterval = kDefaultFadeInterval; }
void StopGlowUnit() {}

}  // namespace

ORV_UNIT(SkyGlowButton, UnitLevel::SkyVisual, 10, StartGlowUnit, StopGlowUnit);

// Hands out a reference, so callers both read and set the interval through it. A value of zero or
// less turns fading off, since StartFade then creates no timer.
int& GlowFadeInterval() { return gGlowFadeInterval; }

ORV_ENUM_TYPEINFO(TGDIPGradient, u"ggRadial", u"ggVertical", u"ggDiagonalForward", u"ggDiagonalBackward")
ORV_ENUM_TYPEINFO(TSkyButtonStyle, u"bsButton", u"bsCheck")
ORV_ENUM_TYPEINFO(TAntiAlias, u"aaNone", u"aaClearType", u"aaAntiAlias")
ORV_ENUM_TYPEINFO(StringTrimming, u"StringTrimmingNone", u"StringTrimmingCharacter", u"StringTrimmingWord",
                  u"StringTrimmingEllipsisCharacter", u"StringTrimmingEllipsisWord", u"StringTrimmingEllipsisPath")
ORV_ENUM_TYPEINFO(TGlowButtonLayout, u"blGlyphLeft", u"blGlyphTop", u"blGlyphRight", u"blGlyphBottom",
                  u"blGlyphLeftAdjusted", u"blGlyphRightAdjusted", u"blGlyphTopAdjusted", u"blGlyphBottomAdjusted")
ORV_ENUM_TYPEINFO(TDropDownPosition, u"dpRight", u"dpBottom")
ORV_ENUM_TYPEINFO(TDropDownDirection, u"ddDown", u"ddRight")
ORV_ENUM_TYPEINFO(TFocusType, u"ftBorder", u"ftHot", u"ftHotBorder", u"ftNone")
ORV_ENUM_TYPEINFO(TButtonPosition, u"bpStandalone", u"bpLeft", u"bpMiddle", u"bpRight")
ORV_ENUM_TYPEINFO(TButtonSizeState, u"bsGlyph", u"bsLabel", u"bsLarge")
ORV_ENUM_TYPEINFO(TImageListType, u"ipActionList", u"ipOwnLists")
ORV_ENUM_TYPEINFO(TShortCutHintPos, u"shpLeft", u"shpTop", u"shpRight", u"shpBottom", u"shpCenter", u"shpAuto",
                  u"shpTopLeft", u"shpTopRight", u"shpAboveTop", u"shpAboveTopLeft", u"shpAboveTopRight",
                  u"shpBottomLeft", u"shpBottomRight", u"shpBelowBottom", u"shpBelowBottomLeft",
                  u"shpBelowBottomRight", u"shpBelowBottomCenter")

ORV_CLASS_IMPL_PUBLISHED(TGlowButtonAppearance, TPersistent) {
  using A = TGlowButtonAppearance;
  const PTypeInfo color = TypeInfoColor();
  // Colours are in the 0xBBGGRR order of Windows, so 0xFF0000 is blue and 0x800000 a dark blue.
  p.Int("BorderColor", &A::GetBorderColor, &A::SetBorderColor, 0xC0C0C0, color)
      .Int("BorderColorHot", &A::GetBorderColorHot, &A::SetBorderColorHot, 0xFF0000, color)
      .Int("BorderColorDown", &A::GetBorderColorDown, &A::SetBorderColorDown, 0x800000, color)
      .Int("BorderColorChecked", &A::GetBorderColorChecked, &A::SetBorderColorChecked, 0xFF0000, color)
      .Int("BorderColorDisabled", &A::GetBorderColorDisabled, &A::SetBorderColorDisabled, 0x808080, color)
      .Int("Color", &A::GetColor, &A::SetColor, 0xFFFFFF, color)
      .Int("ColorTo", &A::GetColorTo, &A::SetColorTo, 0xFFFFFF, color)
      .Int("ColorMirror", &A::GetColorMirror, &A::SetColorMirror, 0xC0C0C0, color)
      .Int("ColorMirrorTo", &A::GetColorMirrorTo, &A::SetColorMirrorTo, 0xFFFFFF, color)
      // Always stored: their defaults are computed.
      .Int("ColorHot", &A::GetColorHot, &A::SetColorHot, NoDefault, color)
      .Int("ColorHotTo", &A::GetColorHotTo, &A::SetColorHotTo, NoDefault, color)
      .Int("ColorMirrorHot", &A::GetColorMirrorHot, &A::SetColorMirrorHot, NoDefault, color)
      .Int("ColorMirrorHotTo", &A::GetColorMirrorHotTo, &A::SetColorMirrorHotTo, NoDefault, color)
      .Int("ColorDown", &A::GetColorDown, &A::SetColorDown, NoDefault, color)
      .Int("ColorDownTo", &A::GetColorDownTo, &A::SetColorDownTo, NoDefault, color)
      .Int("ColorMirrorDown", &A::GetColorMirrorDown, &A::SetColorMirrorDown, NoDefault, color)
      .Int("ColorMirrorDownTo", &A::GetColorMirrorDownTo, &A::SetColorMirrorDownTo, NoDefault, color)
      .Int("ColorChecked", &A::GetColorChecked, &A::SetColorChecked, NoDefault, color)
      .Int("ColorCheckedTo", &A::GetColorCheckedTo, &A::SetColorCheckedTo, NoDefault, color)
      .Int("ColorMirrorChecked", &A::GetColorMirrorChecked, &A::SetColorMirrorChecked, NoDefault, color)
      .Int("ColorMirrorCheckedTo", &A::GetColorMirrorCheckedTo, &A::SetColorMirrorCheckedTo, NoDefault, color)
      .Int("ColorDisabled", &A::GetColorDisabled, &A::SetColorDisabled, NoDefault, color)
      .Int("ColorDisabledTo", &A::GetColorDisabledTo, &A::SetColorDisabledTo, NoDefault, color)
      .Int("ColorMirrorDisabled", &A::GetColorMirrorDisabled, &A::SetColorMirrorDisabled, NoDefault, color)
      .Int("ColorMirrorDisabledTo", &A::GetColorMirrorDisabledTo, &A::SetColorMirrorDisabledTo, NoDefault, color)
      .Enum("Gradient", &A::GetGradient, &A::SetGradient, ggVertical)
      .Enum("GradientMirror", &A::GetGradientMirror, &A::SetGradientMirror, ggVertical)
      .Enum("GradientHot", &A::GetGradientHot, &A::SetGradientHot, ggRadial)
      .Enum("GradientMirrorHot", &A::GetGradientMirrorHot, &A::SetGradientMirrorHot, ggRadial)
      .Enum("GradientDown", &A::GetGradientDown, &A::SetGradientDown, ggRadial)
      .Enum("GradientMirrorDown", &A::GetGradientMirrorDown, &A::SetGradientMirrorDown, ggRadial)
      .Enum("GradientChecked", &A::GetGradientChecked, &A::SetGradientChecked, ggRadial)
      .Enum("GradientMirrorChecked", &A::GetGradientMirrorChecked, &A::SetGradientMirrorChecked, ggVertical)
      .Enum("GradientDisabled", &A::GetGradientDisabled, &A::SetGradientDisabled, ggRadial)
      .Enum("GradientMirrorDisabled", &A::GetGradientMirrorDisabled, &A::SetGradientMirrorDisabled, ggRadial)
      .Bool("SystemFont", &A::GetSystemFont, &A::SetSystemFont, true)
      .Int("TextColorHot", &A::GetTextColorHot, &A::SetTextColorHot, 0, color)
      .Int("TextColorDown", &A::GetTextColorDown, &A::SetTextColorDown, 0, color)
      .Int("TextColorChecked", &A::GetTextColorChecked, &A::SetTextColorChecked, 0, color);
}

ORV_CLASS_IMPL(TSkyCustomGlowButton, TCustomControl)

ORV_COMPONENT_IMPL_PUBLISHED(TSkyGlowButton, TSkyCustomGlowButton) {
  // Declared as the constructor starts it, so that form data keeps the other value.
  p.Bool("DoubleBuffered", &TSkyGlowButton::GetDoubleBuffered, &TSkyGlowButton::SetDoubleBuffered, true);
  using B = TSkyCustomGlowButton;
  // The last argument is the default that form data leaves out. It has to match the value a new
  // button starts with: otherwise a property equal to the default here is not stored, and the
  // loaded button shows its starting value instead.
  p.Bool("AllowAllUp", &B::GetAllowAllUp, &B::SetAllowAllUp, false)
      .Object("Appearance", &B::GetAppearance, &B::SetAppearance)
      .Enum("AntiAlias", &B::GetAntiAlias, &B::SetAntiAlias, aaClearType)
      .Enum("BorderStyle", &B::GetBorderStyle, &B::SetBorderStyle, bsSingle)
      .Bool("Cancel", &B::GetCancel, &B::SetCancel, false)
      .Bool("Default", &B::GetDefault, &B::SetDefault, false)
      .Object("DisabledImages", &B::GetDisabledImages, &B::SetDisabledImages)
      .Object("DisabledPicture", &B::GetDisabledPicture, &B::SetDisabledPicture)
      .Bool("Down", &B::GetDown, &B::SetDown, false)
      .Bool("DropDownButton", &B::GetDropDownButton, &B::SetDropDownButton, false)
      .Enum("DropDownDirection", &B::GetDropDownDirection, &B::SetDropDownDirection, ddDown)
      .Object("DropDownMenu", &B::GetDropDownMenu, &B::SetDropDownMenu)
      .Enum("DropDownPosition", &B::GetDropDownPosition, &B::SetDropDownPosition, dpRight)
      .Bool("DropDownSplit", &B::GetDropDownSplit, &B::SetDropDownSplit, true)
      .Enum("FocusType", &B::GetFocusType, &B::SetFocusType, ftBorder)
      .Int("GroupIndex", &B::GetGroupIndex, &B::SetGroupIndex, 0)
      .Object("HotImages", &B::GetHotImages, &B::SetHotImages)
      .Object("HotPicture", &B::GetHotPicture, &B::SetHotPicture)
      .Int("ImageIndex", &B::GetImageIndex, &B::SetImageIndex, -1)
      .Object("Images", &B::GetImages, &B::SetImages)
      .Enum("ImageListType", &B::GetImageListType, &B::SetImageListType, ipActionList)
      .Int("InitRepeatPause", &B::GetInitRepeatPause, &B::SetInitRepeatPause, 400)
      .Int("MarginHorz", &B::GetMarginHorz, &B::SetMarginHorz, 1)
      .Int("MarginVert", &B::GetMarginVert, &B::SetMarginVert, 1)
      .Enum("MaxButtonSizeState", &B::GetMaxButtonSizeState, &B::SetMaxButtonSizeState, bsLarge)
      .Enum("MinButtonSizeState", &B::GetMinButtonSizeState, &B::SetMinButtonSizeState, bsGlyph)
      .Int("ModalResult", &B::GetModalResult, &B::SetModalResult, 0)
      .Object("Notes", &B::GetNotes, &B::SetNotes)
      .Object("NotesFont", &B::GetNotesFont, &B::SetNotesFont)
      .Object("OfficeHint", &B::GetOfficeHint, &B::SetOfficeHint)
      .Object("Picture", &B::GetPicture, &B::SetPicture)
      .Enum("Position", &B::GetPosition, &B::SetPosition, bpStandalone)
      .Bool("RepeatClick", &B::GetRepeatClick, &B::SetRepeatClick, false)
      .Int("RepeatPause", &B::GetRepeatPause, &B::SetRepeatPause, 100)
      .Bool("Rounded", &B::GetRounded, &B::SetRounded, true)
      .Str("ShortCutHint", &B::GetShortCutHint, &B::SetShortCutHint)
      .Enum("ShortCutHintPos", &B::GetShortCutHintPos, &B::SetShortCutHintPos, shpTop)
      .Bool("ShowCaption", &B::GetShowCaption, &B::SetShowCaption, true)
      .Bool("ShowDisabled", &B::GetShowDisabled, &B::SetShowDisabled, true)
      .Int("Spacing", &B::GetSpacing, &B::SetSpacing, 2)
      .Bool("StaticButton", &B::GetStaticButton, &B::SetStaticButton, false)
      .Enum("Style", &B::GetStyle, &B::SetStyle, bsButton)
      .Enum("Layout", &B::GetLayout, &B::SetLayout, TGlowButtonLayout::blGlyphLeft)
      .Bool("Transparent", &B::GetTransparent, &B::SetTransparent, false)
      .Enum("Trimming", &B::GetTrimming, &B::SetTrimming, StringTrimmingNone)
      .Str("Version", &B::GetVersion, &B::SetVersion)
      .Str("WideCaption", &B::GetWideCaption, &B::SetWideCaption)
      .Bool("WordWrap", &B::GetWordWrap, &B::SetWordWrap, true)
      .Event("OnDropDown", &B::OnDropDown);
}
// Form data creates it by its class name.
ORV_UNIT(TSkyGlowButtonClass, UnitLevel::SkyVisual, 5, [] { RegisterClass(TSkyGlowButton::StaticClass()); },
         [] { UnRegisterClass(TSkyGlowButton::StaticClass()); });

// The pictures, appearance, hint, notes and change links belong to the button and live as long as
// it does. The image lists and the drop-down menu are components owned elsewhere; the button only
// points at them and lets go in Notification.
TSkyCustomGlowButton::TSkyCustomGlowButton(TComponent* AOwner)
    : TCustomControl(AOwner),
      FAppearance(std::make_unique<TGlowButtonAppearance>()),
      FIPicture(std::make_unique<TGDIPPicture>()),
      FIDisabledPicture(std::make_unique<TGDIPPicture>()),
      FIHotPicture(std::make_unique<TGDIPPicture>()),
      FOfficeHint(std::make_unique<TSkyHintInfo>()),
      FNotes(std::make_unique<TStringList>()),
      FNotesFont(std::make_unique<TFont>()),
      FImageChangeLink(std::make_unique<TChangeLink>()),
      FDisabledImageChangeLink(std::make_unique<TChangeLink>()),
      FHotImageChangeLink(std::make_unique<TChangeLink>()) {
  // A quick second click is a second press.
  FControlStyle.Exclude(csDoubleClicks);
  SetDoubleBuffered(true);
  SetBounds(GetLeft(), GetTop(), 100, 41);
  SetParentFont(true);
  // A new picture can change the size the button needs, so the change goes through
  // RefreshAutoSize, which falls back to a plain Invalidate when auto sizing is off.
  FIPicture->OnChange = [this](TObject*) { RefreshAutoSize(); };
  FIDisabledPicture->OnChange = [this](TObject*) { RefreshAutoSize(); };
  FAppearance->OnChange = [this](TObject* s) { AppearanceChanged(s); };
  FNotesFont->SetName(u"Tahoma");
  FNotesFont->SetSize(8);
  // A shared image list can change before this button has a window, hence the test for a handle.
  FImageChangeLink->OnChange = [this](TObject*) {
    if (HandleAllocated()) Invalidate();
  };
  FDisabledImageChangeLink->OnChange = [this](TObject*) { Invalidate(); };
  FHotImageChangeLink->OnChange = [this](TObject*) { Invalidate(); };
}

// The image lists can outlive the button, so each one must forget its change link before the links
// are destroyed with the members; otherwise the next change of a list would call into freed
// memory. The timers need no line here: they were created with the button as owner and go with it.
TSkyCustomGlowButton::~TSkyCustomGlowButton() {
  if (FImages) FImages->UnRegisterChanges(FImageChangeLink.get());
  if (FDisabledImages) FDisabledImages->UnRegisterChanges(FDisabledImageChangeLink.get());
  if (FHotImages) FHotImages->UnRegisterChanges(FHotImageChangeLink.get());
  delete FShortCutHint;
  FShortCutHint = nullptr;
}

// Answers for the two interfaces the button adds itself and leaves every other id to the base
// class.
long TSkyCustomGlowButton::QueryInterface(const TGUID& iid, void** obj) {
  if (ORV_QUERY_INTERFACES(iid, obj, ISKYComponentStyle, ISKYColorTones)) return S_OK;
  return TCustomControl::QueryInterface(iid, obj);
}

String TSkyCustomGlowButton::GetVersion() const { return PackedVersion(static_cast<unsigned>(GetVersionNumber())); }

// ---- property setters --------------------------------------------------------------------

void TSkyCustomGlowButton::AppearanceChanged(TObject*) {
  Invalidate();
  // The hint window is optional. Its colours run from white to the main colour of the appearance,
  // so it has to be recoloured whenever the appearance changes.
  if (FShortCutHint) {
    FShortCutHint->SetColor(clWhite);
    FShortCutHint->SetColorTo(FAppearance->GetColor());
  }
}

// Copies the contents into the appearance the button owns, so the caller keeps Value and the
// OnChange handler set in the constructor stays attached to the same object.
void TSkyCustomGlowButton::SetAppearance(TGlowButtonAppearance* Value) {
  FAppearance->Assign(Value);
  AppearanceChanged(this);
}

// The flag is kept per button: SetDown looks at the flag of the button being released, and the
// broadcast does not carry it to the others in the group.
void TSkyCustomGlowButton::SetAllowAllUp(bool Value) {
  if (FAllowAllUp == Value) return;
  FAllowAllUp = Value;
  BroadcastGroupPress();
}

void TSkyCustomGlowButton::SetAntiAlias(TAntiAlias Value) {
  if (FAntiAlias == Value) return;
  FAntiAlias = Value;
  Invalidate();
}

// The base class must store the flag first, because RefreshAutoSize reads it back through
// GetAutoSize to decide between measuring and merely invalidating.
void TSkyCustomGlowButton::SetAutoSize(bool Value) {
  if (GetAutoSize() == Value) return;
  TCustomControl::SetAutoSize(Value);
  RefreshAutoSize();
}

void TSkyCustomGlowButton::SetBorderStyle(TBorderStyle Value) {
  FBorderStyle = Value;
  Invalidate();
}

// If this button is down when it joins a group, the broadcast releases a button of the new group
// that is down too. For index 0 the broadcast does nothing.
void TSkyCustomGlowButton::SetGroupIndex(int Value) {
  if (FGroupIndex == Value) return;
  FGroupIndex = Value;
  BroadcastGroupPress();
}

namespace {
// Moves one image list reference to another list. The old list must drop the link before the field
// changes, which also keeps the link from being registered twice when the same list is set again.
// FreeNotification makes the list announce its end, so that Notification can clear the field. A
// null Value just unlinks.
void Relink(TCustomImageList*& Field, TCustomImageList* Value, TChangeLink* Link, TComponent* Self) {
  if (Field) Field->UnRegisterChanges(Link);
  Field = Value;
  if (Field) {
    Field->RegisterChanges(Link);
    Field->FreeNotification(Self);
  }
}
}  // namespace

void TSkyCustomGlowButton::SetImages(TCustomImageList* Value) {
  Relink(FImages, Value, FImageChangeLink.get(), this);
  RefreshAutoSize();
  Invalidate();
}

void TSkyCustomGlowButton::SetDisabledImages(TCustomImageList* Value) {
  Relink(FDisabledImages, Value, FDisabledImageChangeLink.get(), this);
  Invalidate();
}

void TSkyCustomGlowButton::SetHotImages(TCustomImageList* Value) {
  Relink(FHotImages, Value, FHotImageChangeLink.get(), this);
  Invalidate();
}

void TSkyCustomGlowButton::SetImageIndex(int Value) {
  FImageIndex = Value;
  RefreshAutoSize();
}

void TSkyCustomGlowButton::SetPicture(TGDIPPicture* Value) {
  FIPicture->Assign(Value);
  Invalidate();
}

void TSkyCustomGlowButton::SetDisabledPicture(TGDIPPicture* Value) {
  FIDisabledPicture->Assign(Value);
  Invalidate();
}

void TSkyCustomGlowButton::SetHotPicture(TGDIPPicture* Value) { FIHotPicture->Assign(Value); }

void TSkyCustomGlowButton::SetDropDownButton(bool Value) {
  if (FDropDownButton == Value) return;
  FDropDownButton = Value;
  AdjustSize();
  Invalidate();
}

void TSkyCustomGlowButton::SetDropDownDirection(TDropDownDirection Value) {
  if (FDropDownDirection == Value) return;
  FDropDownDirection = Value;
  Invalidate();
}

// FreeNotification lets Notification clear the pointer when the menu is destroyed. A menu replaced
// earlier may still announce its end; that does no harm, since the pointers no longer match.
void TSkyCustomGlowButton::SetDropDownMenu(TPopupMenu* Value) {
  FDropDownMenu = Value;
  if (Value) Value->FreeNotification(this);
}

// The side of the arrow matters to the size only while there is an arrow, so AdjustSize is skipped
// without one.
void TSkyCustomGlowButton::SetDropDownPosition(TDropDownPosition Value) {
  if (FDropDownPosition == Value) return;
  FDropDownPosition = Value;
  if (FDropDownButton) AdjustSize();
  Invalidate();
}

void TSkyCustomGlowButton::SetImageListType(TImageListType Value) {
  if (FImageListType == Value) return;
  FImageListType = Value;
  RefreshAutoSize();
  Invalidate();
}

void TSkyCustomGlowButton::SetLayout(TGlowButtonLayout Value) {
  FLayout = Value;
  Invalidate();
}

void TSkyCustomGlowButton::SetMarginHorz(int Value) {
  if (FMarginHorz == Value) return;
  FMarginHorz = Value;
  RefreshAutoSize();
}

void TSkyCustomGlowButton::SetMarginVert(int Value) {
  if (FMarginVert == Value) return;
  FMarginVert = Value;
  RefreshAutoSize();
}

// Setting the maximum moves the button straight to that state, whether this makes it larger or
// smaller.
void TSkyCustomGlowButton::SetMaxButtonSizeState(TButtonSizeState Value) {
  if (FMaxButtonSizeState == Value) return;
  FMaxButtonSizeState = Value;
  ChangeButtonSizeState(Value);
}

// The minimum only pushes upwards and relies on the states being ordered from small to large. With
// a minimum of bsLabel, a bsGlyph button becomes bsLabel while a bsLarge one stays as it is.
void TSkyCustomGlowButton::SetMinButtonSizeState(TButtonSizeState Value) {
  if (FMinButtonSizeState == Value) return;
  FMinButtonSizeState = Value;
  if (FButtonSizeState < Value) ChangeButtonSizeState(Value);
}

// Layout and arrow side are saved on leaving bsLarge and put back on returning to it. An
// auto-sized large button with blGlyphTop and dpBottom turns into blGlyphLeft and dpRight as
// bsLabel, keeps those as bsGlyph, and gets blGlyphTop and dpBottom back as bsLarge. Moves between
// the two small states leave the saved pair alone. Without auto sizing the layout is not touched.
void TSkyCustomGlowButton::ChangeButtonSizeState(TButtonSizeState Value) {
  if (FButtonSizeState == Value) return;
  if (FButtonSizeState == bsLarge) {
    FOldLayout = FLayout;
    FOldDropDownPosition = FDropDownPosition;
  }
  FButtonSizeState = Value;
  if (GetAutoSize()) {
    if (Value == bsLarge) {
      FLayout = FOldLayout;
      FDropDownPosition = FOldDropDownPosition;
    } else {
      FLayout = TGlowButtonLayout::blGlyphLeft;
      FDropDownPosition = dpRight;
    }
  }
  FFirstPaint = true;
  Repaint();
}

TStrings* TSkyCustomGlowButton::GetNotes() const { return FNotes.get(); }

void TSkyCustomGlowButton::SetNotes(TStrings* Value) {
  FNotes->Assign(Value);
  Invalidate();
}

void TSkyCustomGlowButton::SetNotesFont(TFont* Value) {
  FNotesFont->Assign(Value);
  Invalidate();
}

void TSkyCustomGlowButton::SetOfficeHint(TSkyHintInfo* Value) { FOfficeHint->Assign(Value); }

void TSkyCustomGlowButton::SetPosition(TButtonPosition Value) {
  FButtonPosition = Value;
  Invalidate();
}

void TSkyCustomGlowButton::SetRounded(bool Value) {
  if (FRounded == Value) return;
  FRounded = Value;
  Invalidate();
}

void TSkyCustomGlowButton::SetShowCaption(bool Value) {
  FShowCaption = Value;
  RefreshAutoSize();
  Invalidate();
}

void TSkyCustomGlowButton::SetShowDisabled(bool Value) {
  FShowDisabled = Value;
  Invalidate();
}

void TSkyCustomGlowButton::SetSpacing(int Value) {
  if (FSpacing == Value) return;
  FSpacing = Value;
  Invalidate();
}

void TSkyCustomGlowButton::SetTransparent(bool Value) {
  if (FTransparent == Value) return;
  FTransparent = Value;
  Invalidate();
}

void TSkyCustomGlowButton::SetTrimming(StringTrimming Value) {
  if (FTrimming == Value) return;
  FTrimming = Value;
  Invalidate();
}

void TSkyCustomGlowButton::SetWideCaption(const String& Value) {
  if (FWideCaption == Value) return;
  FWideCaption = Value;
  if (GetAutoSize()) {
    // The flag is up only while Repaint runs. It has to be Repaint, which paints at once:
    // Invalidate would only queue the painting until after the flag was down again.
    FDoAutoSize = true;
    Repaint();
    FDoAutoSize = false;
  } else {
    Invalidate();
  }
}

void TSkyCustomGlowButton::SetWordWrap(bool Value) {
  if (FWordWrap == Value) return;
  FWordWrap = Value;
  Invalidate();
}

void TSkyCustomGlowButton::SetDown(bool Value) {
  // Keeps a value set during loading or before the window exists. Loaded applies it once the other
  // properties are in, and CreateWnd leaves the state alone when it is true.
  if (ComponentState().Contains(csLoading) || !HandleAllocated()) FInitialDown = Value;
  // A plain button outside a group cannot stay down, so a request for it is turned into up.
  if (FGroupIndex == 0 && FStyle == bsButton) Value = false;
  // A check button has no group rules: it takes the value at once, shows checked as absDown rather
  // than absExclusive, and tells no other button.
  if (FStyle == bsCheck) {
    FDownChecked = Value;
    FState = Value ? absDown : absUp;
    Repaint();
    return;
  }
  // A button that is down in a group without FAllowAllUp cannot be released through here; it goes
  // up when another one is pressed. With A down, SetDown(false) on A is ignored, while
  // SetDown(true) on B broadcasts and A then releases itself in ButtonPressed.
  if (Value == FDownChecked || (FDownChecked && !FAllowAllUp)) return;
  // Must be set before the broadcast below, because the receivers read this field from the sender
  // to decide whether to go up.
  FDownChecked = Value;
  if (Value) {
    if (FState == absUp) Invalidate();
    FState = absExclusive;
    BroadcastGroupPress();
  } else {
    FState = absUp;
    Repaint();
  }
}

// ---- component life ----------------------------------------------------------------------

void TSkyCustomGlowButton::Assign(const TPersistent* Source) {
  // Only another glow button can be copied; any other source, null included, is ignored without an
  // error. The group index, style, down state and drop-down settings have no call here, so the
  // target keeps its own except where the assigned action changes them.
  const auto* s = dynamic_cast<const TSkyCustomGlowButton*>(Source);
  if (!s) return;
  auto* src = const_cast<TSkyCustomGlowButton*>(s);
  SetAlign(s->GetAlign());
  // The action comes before the caption and the image index. Linking it runs ActionChange, which
  // writes the image index of the action, and the values copied from the source afterwards have
  // the last word.
  SetAction(src->GetAction());
  SetAnchors(s->GetAnchors());
  SetAntiAlias(s->FAntiAlias);
  SetAutoSize(s->GetAutoSize());
  SetBorderStyle(s->FBorderStyle);
  SetCancel(s->FCancel);
  SetCaption(src->GetCaption());
  SetConstraints(s->GetConstraints());
  SetDefault(s->FDefault);
  SetFont(s->GetFont());
  SetImageIndex(s->FImageIndex);
  // The image lists are shared components: the contents are copied only
  // into lists this button already has.
  if (FImages && s->FImages) FImages->Assign(s->FImages);
  if (FDisabledImages && s->FDisabledImages) FDisabledImages->Assign(s->FDisabledImages);
  SetDisabledPicture(s->FIDisabledPicture.get());
  SetDragMode(s->GetDragMode());
  SetFocusType(s->FFocusType);
  if (FHotImages && s->FHotImages) FHotImages->Assign(s->FHotImages);
  SetHotPicture(s->FIHotPicture.get());
  SetMarginVert(s->FMarginVert);
  SetMarginHorz(s->FMarginHorz);
  SetModalResult(s->FModalResult);
  SetNotes(s->FNotes.get());
  SetNotesFont(s->FNotesFont.get());
  SetOfficeHint(s->FOfficeHint.get());
  // Has to follow SetFont, since setting a font of one's own switches ParentFont off in the VCL.
  // The same holds for SetShowHint and SetParentShowHint below.
  SetParentFont(s->GetParentFont());
  SetPicture(s->FIPicture.get());
  SetPopupMenu(src->GetPopupMenu());
  SetPosition(s->FButtonPosition);
  SetInitRepeatPause(s->FInitRepeatPause);
  SetRepeatPause(s->FRepeatPause);
  SetRepeatClick(s->FRepeatClick);
  SetRounded(s->FRounded);
  SetShortCutHint(s->FShortCutHintText);
  SetShortCutHintPos(s->FShortCutHintPos);
  SetShowCaption(s->FShowCaption);
  SetShowDisabled(s->FShowDisabled);
  SetSpacing(s->FSpacing);
  SetTransparent(s->FTransparent);
  SetTrimming(s->FTrimming);
  SetWordWrap(s->FWordWrap);
  SetShowHint(s->GetShowHint());
  SetParentShowHint(s->GetParentShowHint());
  SetTabOrder(src->GetTabOrder());
  SetTabStop(s->GetTabStop());
  SetVisible(s->GetVisible());
}

void TSkyCustomGlowButton::Loaded() {
  TCustomControl::Loaded();
  // Applied only now because SetDown depends on the group index and the style: had it run for good
  // while the group index was still 0, a plain button would have been forced up.
  if (FInitialDown != FDownChecked) SetDown(FInitialDown);
  // GetLocaleInfoEx first came with Windows Vista, so its presence tells the system generation
  // without asking for a version number.
  FIsVista = HasGetLocaleInfoEx();
  if (GetAutoSize()) RefreshAutoSize();
}

void TSkyCustomGlowButton::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomControl::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  // Each field is compared on its own, without else, because one image list may serve as the
  // normal, hot and disabled list at once and all the pointers must then go.
  if (AComponent == FImages) FImages = nullptr;
  if (AComponent == FDisabledImages) FDisabledImages = nullptr;
  if (AComponent == FHotImages) FHotImages = nullptr;
  if (AComponent == FDropDownMenu) FDropDownMenu = nullptr;
  if (AComponent == FTimer) FTimer = nullptr;
  if (AComponent == FRepeatTimer) FRepeatTimer = nullptr;
}

void TSkyCustomGlowButton::CreateWnd() {
  TCustomControl::CreateWnd();
  FActive = FDefault;
  FParentForm = GetParentForm(this);
  // The window can be created more than once in the life of a button, so whatever belonged to a
  // press, hover or fade on the previous one is reset here. A button that is to start down keeps
  // its FState and FDown.
  FGlowState = gsNone;
  FLeftDown = FMouseInControl = FMouseEnter = FMouseDown = FHot = FDragging = false;
  if (!FInitialDown) {
    FState = absUp;
    FDown = false;
  }
  FFirstPaint = true;
  FStepHover = 0;
  if (GetCapture() == GetHandle()) ReleaseCapture();
  // Fades start over with the new window: with FTimer back at null, the next StartFade creates a
  // fresh timer.
  delete FTimer;
  FTimer = nullptr;
}

void TSkyCustomGlowButton::RefreshAutoSize() {
  if (!GetAutoSize()) {
    Invalidate();
    return;
  }
  // Both paints below run with the flag up, so it may be lowered only after the second one. That
  // second paint is left out while designing or loading and without a parent or a window.
  FDoAutoSize = true;
  Repaint();
  if (GetParent() && !ComponentState().Contains(csDesigning) && !ComponentState().Contains(csLoading) &&
      HandleAllocated())
    Repaint();
  FDoAutoSize = false;
}

// ---- fades -------------------------------------------------------------------------------

void TSkyCustomGlowButton::StartFade() {
  // A running timer is kept and simply picks up whatever FGlowState and FTimeInc hold at its next
  // tick. That is why callers may set the two after this call, and why a fade can turn round
  // halfway without a restart.
  if (FTimer || GlowFadeInterval() <= 0) return;
  FTimer = new TTimer(this);
  FTimer->SetInterval(static_cast<Cardinal>(GlowFadeInterval()));
  FTimer->SetOnTimer([this](TObject* s) { FadeTimerTick(s); });
  FTimer->SetEnabled(true);
}

void TSkyCustomGlowButton::FadeTimerTick(TObject* Sender) {
  // Advances one counter and reports whether it ran past the end it was heading for. From 100 with
  // a step of -20 it goes 80, 60, 40, 20, 0, and then -20 is cut back to 0 and true is returned.
  auto step = [this](int& value) {
    value += FTimeInc;
    if ((value > 100 && FTimeInc > 0) || (value < 0 && FTimeInc < 0)) {
      value = std::clamp(value, 0, 100);
      return true;
    }
    return false;
  };
  bool ended = false;
  switch (FGlowState) {
    case gsHover: ended = step(FStepHover); break;
    case gsPush:
      ended = step(FStepPush);
      // The press flags are dropped only when the push fade has run all the way down, so FDown can
      // outlast the release of the mouse button by the length of the fade.
      if (ended && FTimeInc < 0) FDown = FLeftDown = false;
      break;
    case gsNone: return;
  }
  if (!ended) {
    Invalidate();
    return;
  }
  FGlowState = gsNone;
  ReleaseFadeTimer();
}

// The timer is inside its own tick here: it is stopped and handed over, and
// freed once the tick has returned.
void TSkyCustomGlowButton::ReleaseFadeTimer() {
  if (!FTimer) return;
  FTimer->SetEnabled(false);
  TTimer* done = FTimer;
  // Cleared right away, so that StartFade can create a new timer even before the old one has been
  // freed.
  FTimer = nullptr;
  done->SetOnTimer(nullptr);
  // Without a window there is nothing to post to. The stopped timer then stays owned by the button
  // and is freed along with it.
  if (HandleAllocated()) PostMessage(GetHandle(), CM_RELEASEFADETIMER, 0, reinterpret_cast<LPARAM>(done));
}

// ---- messages ----------------------------------------------------------------------------

void TSkyCustomGlowButton::Dispatch(TMessage& M) {
  switch (M.Msg) {
    case CM_BUTTONPRESSED: ButtonPressed(M); return;
    case CN_COMMAND:
      // The high word holds the notification code, and 0 is BN_CLICKED. Other codes end here
      // without reaching the base class.
      if (HIWORD(M.WParam) == 0) Click();
      return;
    case CM_RELEASEFADETIMER: {
      auto* done = reinterpret_cast<TTimer*>(M.LParam);
      // Still ours unless the button went away with it meanwhile.
      if (done && done->GetOwner() == this) delete done;
      return;
    }
    default: TCustomControl::Dispatch(M); return;
  }
}

void TSkyCustomGlowButton::CMMouseEnter(TMessage& M) {
  TCustomControl::CMMouseEnter(M);
  // FMouseEnter makes a repeated enter message harmless; without it every repeat would start the
  // hover fade again. In the designer the button does not react to the mouse.
  if (ComponentState().Contains(csDesigning) || FMouseEnter) return;
  FHot = true;
  // FLeftDown was set by CMMouseLeave when the pointer left with the button held, so coming back
  // shows the press again.
  if (FLeftDown) FDown = true;
  StartFade();
  // A press outranks hovering: the hover fade starts only if no push fade is under way and the
  // button is not held.
  if (!FDown && FGlowState != gsPush) {
    FTimeInc = kFadeStep;
    FGlowState = gsHover;
  }
  Invalidate();
  FMouseInControl = true;
  FMouseEnter = true;
}

void TSkyCustomGlowButton::CMMouseLeave(TMessage& M) {
  TCustomControl::CMMouseLeave(M);
  if (ComponentState().Contains(csDesigning) || !FMouseEnter) return;
  FMouseEnter = FMouseInControl = FHot = FInButton = false;
  // The pointer left during a press. The pressed look goes, but FLeftDown remembers the press for
  // CMMouseEnter. In the other branch the hover fade always starts from full strength, even if the
  // fade-in had not finished.
  if (FDown && FMouseDown) {
    FDown = false;
    FTimeInc = -kFadeStep;
    FGlowState = gsHover;
    Invalidate();
    FLeftDown = true;
  } else {
    FDown = false;
    FStepHover = 100;
    FTimeInc = -kFadeStep;
    FGlowState = gsHover;
    Invalidate();
  }
  StartFade();
}

void TSkyCustomGlowButton::RefreshMouseTracking() {
  if (!GetEnabled()) return;
  POINT p{};
  GetCursorPos(&p);
  TControl* under = FindDragTarget(TPoint{p.x, p.y}, true);
  const bool outside = under != this;
  if (outside == FMouseInControl) return;
  FMouseInControl = outside;
  Perform(outside ? CM_MOUSELEAVE : CM_MOUSEENTER, 0, 0);
}

void TSkyCustomGlowButton::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TCustomControl::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft) return;
  // The repeat timer is created at the first press that needs it and then reused. Each press
  // starts again with the longer first pause, which RepeatTimerTick replaces by the shorter one:
  // with 400 and 100, a held button clicks after about 400, 500 and 600 milliseconds.
  if (FRepeatClick) {
    if (!FRepeatTimer) {
      FRepeatTimer = new TTimer(this);
      FRepeatTimer->SetOnTimer([this](TObject* s) { RepeatTimerTick(s); });
    }
    FRepeatTimer->SetInterval(static_cast<Cardinal>(FInitRepeatPause));
    FRepeatTimer->SetEnabled(true);
  }
  FDown = true;
  FMouseDown = true;
  if (GetTabStop() && CanFocus()) SetFocus();
  StartFade();
  FTimeInc = kFadeStep;
  FGlowState = gsPush;
  // On the default size of 100 by 41 the arrow takes x from 87 on, or y from 28 on when it sits at
  // the bottom.
  const bool inArrow = (FDropDownPosition == dpRight && X > GetWidth() - kArrowPressWidth) ||
                       (FDropDownPosition == dpBottom && Y > GetHeight() - kArrowPressWidth);
  // A press opens the menu in three cases: there is no arrow part and the button only drops down;
  // the arrow is split off and was hit; or the arrow is not split off and the button is a plain
  // one outside a group, where a press anywhere counts.
  const bool opens = (!FDropDownButton && IsDropDownOnly()) || (FDropDownButton && FDropDownSplit && inArrow) ||
                     (FDropDownButton && !FDropDownSplit && FStyle == bsButton && FGroupIndex <= 0);
  if (opens) {
    // This path returns with FDragging still false, so WMLButtonUp skips its changes of state for
    // the press. OnDropDown runs before the menu is tested and opened, which gives the handler the
    // chance to set the menu up first.
    FMouseInControl = false;
    if (OnDropDown) OnDropDown(this);
    if (FDropDownMenu) RunDropDownMenu();
    Invalidate();
    return;
  }
  // A check button toggles on the press, not on the release. SetDown leaves absUp when the press
  // unchecked it, so absDown is set again below to show the button as held either way.
  if (FStyle == bsCheck) SetDown(!FDownChecked);
  if (!FDownChecked) {
    FState = absDown;
    Invalidate();
  }
  if (FStyle == bsCheck) {
    FState = absDown;
    Repaint();
  }
  FDragging = true;
}

// Left and top are relative to the parent, so it is the parent that converts them to the screen. A
// button at 10, 20 of size 100 by 41 drops down from 10, 61 or opens to the right from 110, 20. A
// menu aligned paRight or paCenter hangs from its right edge or middle, so the point moves by 100
// or 50 to match.
TPoint TSkyCustomGlowButton::DropDownPoint() const {
  TPoint p = FDropDownDirection == ddDown ? TPoint{GetLeft(), GetTop() + GetHeight()}
                                          : TPoint{GetLeft() + GetWidth(), GetTop()};
  if (GetParent()) p = GetParent()->ClientToScreen(p);
  if (FDropDownMenu) {
    if (FDropDownMenu->GetAlignment() == paRight) p.x += GetWidth();
    else if (FDropDownMenu->GetAlignment() == paCenter) p.x += GetWidth() / 2;
  }
  return p;
}

// Needs a menu; the caller tests for it. Popup returns only once the menu has closed, so the flags
// set before it hold for as long as the menu is open. FDroppedDown keeps WMLButtonUp from clicking
// in that time, and a split button is not drawn as pressed because only its arrow was used.
void TSkyCustomGlowButton::RunDropDownMenu() {
  FDropDownMenu->SetPopupComponent(this);
  FDown = !FDropDownSplit;
  FDroppedDown = true;
  FMouseEnter = false;
  Repaint();
  const TPoint p = DropDownPoint();
  FDropDownMenu->Popup(p.x, p.y);
  FDown = false;
  FDroppedDown = false;
  // The menu may have been closed by a click elsewhere, with no leave message for the button, so
  // the cursor position is checked by hand and the hover flags are cleared if it is outside.
  POINT c{};
  GetCursorPos(&c);
  const TPoint local = const_cast<TSkyCustomGlowButton*>(this)->ScreenToClient(TPoint{c.x, c.y});
  const TRect cr = const_cast<TSkyCustomGlowButton*>(this)->GetClientRect();
  if (local.x < cr.left || local.x >= cr.right || local.y < cr.top || local.y >= cr.bottom) FMouseEnter = FMouseInControl = FHot = FInButton = false;
  Repaint();
}

// The way in from the keyboard: F4, the accelerator and ActivateFromKeyboard. Both drop-down
// events come before Popup, so handlers can still fill the menu, and the button looks pressed
// until the menu closes. Without a menu nothing opens.
void TSkyCustomGlowButton::DoDropDown() {
  if (!IsDropDownOnly() && !FDropDownMenu) return;
  if (FDropDownMenu) {
    if (FOnInternalDropDown) FOnInternalDropDown(this);
    FDropDownMenu->SetPopupComponent(this);
    FState = absDown;
    if (OnDropDown) OnDropDown(this);
    Invalidate();
    const TPoint p = DropDownPoint();
    FDropDownMenu->Popup(p.x, p.y);
    FState = absUp;
    Repaint();
  }
  Invalidate();
}

void TSkyCustomGlowButton::MouseMove(TShiftState Shift, int X, int Y) {
  TCustomControl::MouseMove(Shift, X, Y);
  if (ComponentState().Contains(csDesigning)) return;
  const bool inButton = FDropDownButton && ((FDropDownPosition == dpRight && X >= GetWidth() - kArrowHotWidth) ||
                                            (FDropDownPosition == dpBottom && Y >= GetHeight() - kArrowHotWidth));
  // Repaints only when the pointer crosses the border of the arrow part, not on every move.
  if (inButton != FInButton) {
    FInButton = inButton;
    Invalidate();
  }
  // While held, the button follows the pointer: a plain one goes up when the pointer leaves and
  // down when it returns. A group button that is down stays absExclusive throughout, and a checked
  // check button stays absDown.
  if (FDragging) {
    TSkyButtonState wanted = FDownChecked ? absExclusive : absUp;
    if (X >= 0 && X < GetClientWidth() && Y >= 0 && Y <= GetClientHeight())
      wanted = FDownChecked ? absExclusive : absDown;
    if (FStyle == bsCheck && FDownChecked) wanted = absDown;
    if (wanted != FState) {
      FState = wanted;
      Invalidate();
    }
  } else if (!FMouseInControl) {
    RefreshMouseTracking();
  }
}

void TSkyCustomGlowButton::WMLButtonDown(TMessage& M) {
  // Marks that the press began on this button; WMLButtonUp turns the mark into csClicked. It must
  // come before the base call, because that leads to MouseDown, which may open a menu and return
  // only after it closes.
  FGotButtonClick = true;
  TCustomControl::WMLButtonDown(M);
}

void TSkyCustomGlowButton::WMLButtonUp(TMessage& M) {
  const int X = GET_X_LPARAM(M.LParam);
  const int Y = GET_Y_LPARAM(M.LParam);
  FTimeInc = -kFadeStep;
  FGlowState = gsPush;
  FMouseDown = false;
  FLeftDown = false;
  StartFade();
  bool inheritedRan = false;
  const bool inside = X >= 0 && X < GetClientWidth() && Y >= 0 && Y <= GetClientHeight();
  // The release that ends the mouse-up: the capture goes, and a press that
  // started here clicks when it ends inside (bottom row included).
  auto release = [&] {
    // Run at most once per mouse-up; inheritedRan keeps the end of the method from clicking a
    // second time. The capture is given up before Click, so a handler that opens a window does not
    // do so with the mouse still captured, and csClicked is cleared first so that one press yields
    // one click.
    inheritedRan = true;
    DefaultHandler(M);
    if (GetMouseCapture()) SetMouseCapture(false);
    const bool clicked = FControlState.Contains(csClicked);
    FControlState.Exclude(csClicked);
    if (clicked && inside) Click();
    DoMouseUp(M, mbLeft);
  };
  bool stop = false;
  if ((FDropDownButton || !IsDropDownOnly()) && FDragging) {
    FDragging = false;
    auto* action = dynamic_cast<TCustomAction*>(GetAction());
    if (FGroupIndex == 0) {
      FState = absUp;
      FMouseInControl = false;
      if (FStyle == bsCheck) {
        if (GetAction()) {
          release();
          // With a linked or self-checking action, the click just made has let the action settle
          // the checked state, so the button must not lay its own change over it.
          if (FCheckLinked || FGroupIndexLinked || (action && dynamic_cast<TAction*>(action) && action->GetAutoCheck()))
            stop = true;
        }
        if (!stop) {
          // A check button was already toggled by the press, so letting go outside clears the
          // check again.
          if (!inside && FDownChecked) SetDown(false);
          FMouseInControl = true;
          Repaint();
        }
      }
      if (!stop && inside && FState != absDown && FState != absExclusive) Invalidate();
    } else {
      if (GetAction() && (FCheckLinked || FGroupIndexLinked)) {
        release();
        stop = true;
      } else if (inside) {
        // A group button toggles on the release, and only inside. SetDown still refuses to let the
        // last one up if the group does not allow it.
        SetDown(!FDownChecked);
        if (FDownChecked) Repaint();
      } else {
        // Released outside: a button that was down returns to its resting state and the check is
        // left as it was.
        if (FDownChecked) FState = absExclusive;
        Repaint();
      }
    }
    if (!stop) RefreshMouseTracking();
  }
  // The release has already run on this path, click included.
  if (stop) return;
  if (FGotButtonClick) FControlState.Include(csClicked);
  FGotButtonClick = false;
  if (!inheritedRan && !FDroppedDown) release();
  if (FStyle == bsCheck || FGroupIndex > 0) Repaint();
  Invalidate();
}

void TSkyCustomGlowButton::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TCustomControl::MouseUp(Button, Shift, X, Y);
  // The timer is stopped but kept for the next press.
  if (FRepeatTimer) FRepeatTimer->SetEnabled(false);
}

void TSkyCustomGlowButton::RepeatTimerTick(TObject* Sender) {
  FRepeatTimer->SetInterval(static_cast<Cardinal>(FRepeatPause));
  // CMMouseLeave clears FDown, so repeating pauses when the pointer leaves with the button held
  // and goes on when CMMouseEnter sets it again. The timer itself keeps ticking meanwhile.
  if (FDown && GetMouseCapture()) {
    try {
      Click();
    } catch (...) {
      // Stops the timer before passing the exception on, or a failing handler would raise it again
      // at every tick.
      FRepeatTimer->SetEnabled(false);
      throw;
    }
  }
}

void TSkyCustomGlowButton::Click() {
  // The modal result is set before the handlers run, so OnClick can still put it back to 0 and
  // keep the dialog open.
  if (TCustomForm* form = GetParentForm(this)) form->SetModalResult(FModalResult);
  if (FOnInternalClick) FOnInternalClick(this);
  TCustomControl::Click();
}

// ---- groups ------------------------------------------------------------------------------

void TSkyCustomGlowButton::BroadcastGroupPress() {
  // Index 0 means no group. The message goes to the controls of the same parent, this button
  // included, which ButtonPressed sorts out by comparing the sender. Buttons under different
  // parents therefore do not affect one another, even with equal indexes.
  if (FGroupIndex == 0 || !GetParent()) return;
  TMessage m{CM_BUTTONPRESSED, static_cast<WPARAM>(FGroupIndex), reinterpret_cast<LPARAM>(this), 0};
  GetParent()->Broadcast(m);
}

void TSkyCustomGlowButton::ButtonPressed(TMessage& M) {
  if (static_cast<int>(M.WParam) != FGroupIndex) return;
  auto* sender = reinterpret_cast<TSkyCustomGlowButton*>(M.LParam);
  if (!sender || sender == this) return;
  // The fields are set directly because SetDown would refuse to release a button whose group must
  // keep one down. A sender that is up changes nothing. M.Result stays 0, since Broadcast stops at
  // the first control that sets it.
  if (sender->FDownChecked && FDownChecked) {
    FDownChecked = false;
    FState = absUp;
    Invalidate();
  }
}

// ---- keys and focus ----------------------------------------------------------------------

void TSkyCustomGlowButton::KeyDown(WORD& Key, TShiftState Shift) {
  TCustomControl::KeyDown(Key, Shift);
  // These keys only show the press here; the click comes from KeyPress and the look is lifted in
  // KeyUp.
  if (Key == VK_RETURN || Key == VK_SPACE) {
    FDown = true;
    FState = absDown;
    Repaint();
  } else if (Key == VK_F4) {
    DoDropDown();
  }
  if (FOnInternalKeyDown) FOnInternalKeyDown(this, Key, Shift);
}

void TSkyCustomGlowButton::KeyUp(WORD& Key, TShiftState Shift) {
  TCustomControl::KeyUp(Key, Shift);
  if (Key == VK_RETURN || Key == VK_SPACE) {
    if (FGroupIndex == 0) {
      FDown = false;
      FState = absUp;
    } else {
      FDown = !FDown;
      FDownChecked = !FDownChecked;
      if (FDown) FState = absExclusive;
      BroadcastGroupPress();
    }
  }
  Repaint();
}

void TSkyCustomGlowButton::KeyPress(Char& Key) {
  TCustomControl::KeyPress(Key);
  // The mark set by CMDialogKey is used up by the next character, whichever it is, so it cannot
  // swallow a later Enter.
  const bool taken = FDialogKeyTaken;
  FDialogKeyTaken = false;
  if (taken && Key == u'\r') return;
  if (Key == u' ' || Key == u'\r') {
    if (TCustomForm* form = GetParentForm(this)) form->SetModalResult(FModalResult);
    // Calls the handler directly instead of Click, so FOnInternalClick is not raised on this
    // route.
    if (OnClick) OnClick(this);
  }
}

void TSkyCustomGlowButton::WMGetDlgCode(TMessage& M) {
  // A handler for internal keys needs the arrow keys, which a dialog would otherwise use to move
  // the focus.
  if (FOnInternalKeyDown) M.Result = DLGC_WANTARROWS;
  else TCustomControl::WMGetDlgCode(M);
}

void TSkyCustomGlowButton::CMDialogKey(TMessage& M) {
  const WORD key = static_cast<WORD>(M.WParam);
  const bool noShift = GetKeyState(VK_SHIFT) >= 0 && GetKeyState(VK_CONTROL) >= 0 && GetKeyState(VK_MENU) >= 0;
  // Enter belongs to the active button and Escape to the cancel button, both only without Shift,
  // Ctrl or Alt; GetKeyState is negative while a key is held. A result of 1 tells the form that
  // the key has been dealt with.
  if (((key == VK_RETURN && FActive) || (key == VK_ESCAPE && FCancel)) && noShift && CanFocus()) {
    ActivateFromKeyboard();
    if (FGroupIndex == 0) FState = absUp;
    // The character of this key is the dialog's, not a second press.
    FDialogKeyTaken = key == VK_RETURN;
    M.Result = 1;
    return;
  }
  TCustomControl::CMDialogKey(M);
}

void TSkyCustomGlowButton::CMDialogChar(TMessage& M) {
  if (GetKeyState(VK_MENU) < 0) {
    // WideCaption supplies the accelerator only when the ordinary caption is empty.
    const String accel = GetCaption().empty() ? FWideCaption : GetCaption();
    if (IsAccel(static_cast<WORD>(M.WParam), accel) && CanFocus()) {
      if (IsDropDownOnly() || FDropDownMenu) DoDropDown();
      else Click();
      M.Result = 1;
      return;
    }
  }
  TCustomControl::CMDialogChar(M);
}

// Chooses between menu and click much as MouseDown does, but a key hits no particular spot, so a
// button with a split-off arrow clicks. A check button is toggled before Click, so that OnClick
// already sees the new value.
void TSkyCustomGlowButton::ActivateFromKeyboard() {
  if ((!FDropDownButton && IsDropDownOnly()) ||
      (FDropDownButton && FStyle == bsButton && FGroupIndex <= 0 && !FDropDownSplit)) {
    if (FDropDownMenu) DoDropDown();
    else Click();
    return;
  }
  if (FStyle == bsCheck) {
    SetDown(!FDownChecked);
    FState = absDown;
    Repaint();
  }
  Click();
}

void TSkyCustomGlowButton::DoEnter() {
  TCustomControl::DoEnter();
  Invalidate();
  FHasFocus = true;
}

void TSkyCustomGlowButton::DoExit() {
  TCustomControl::DoExit();
  // If the focus goes while a key is held, the key-up lands in another control, so the press is
  // dropped here. A group button keeps its state, which may be its lasting down look.
  FDown = false;
  if (FGroupIndex == 0) FState = absUp;
  FHasFocus = false;
  Invalidate();
}

void TSkyCustomGlowButton::WMKillFocus(TMessage& M) {
  TCustomControl::WMKillFocus(M);
  // The focus can also go to another application, which does not run DoExit, so the mark is
  // cleared here as well.
  FHasFocus = false;
  Invalidate();
}

void TSkyCustomGlowButton::CMFocusChanged(TMessage& M) {
  auto* focused = reinterpret_cast<TWinControl*>(M.LParam);
  // FActive decides who answers Enter. A focused glow button takes it, even from the default one;
  // when the focus is on some other kind of control, or on none, it falls back to the default
  // button.
  FActive = dynamic_cast<TSkyCustomGlowButton*>(focused) ? focused == this : FDefault;
  TCustomControl::CMFocusChanged(M);
}

void TSkyCustomGlowButton::CMEnabledChanged(TMessage& M) {
  TCustomControl::CMEnabledChanged(M);
  Invalidate();
}

void TSkyCustomGlowButton::CMTextChanged(TMessage& M) {
  TCustomControl::CMTextChanged(M);
  Invalidate();
  if (GetAutoSize()) RefreshAutoSize();
}

// ---- actions -----------------------------------------------------------------------------

bool TSkyCustomGlowButton::IsCheckedLinked() const {
  // Counts as linked only while the button and its action agree on the checked state; without an
  // action the answer is false.
  auto* action = dynamic_cast<TCustomAction*>(GetAction());
  return action && action->GetChecked() == FDownChecked;
}

TControlActionLinkClass TSkyCustomGlowButton::GetActionLinkClass() const {
  return [](TControl* client) -> TControlActionLink* {
    return new TSkyGlowButtonActionLink(static_cast<TSkyCustomGlowButton*>(client));
  };
}

void TSkyCustomGlowButton::ActionChange(TObject* Sender, bool CheckDefaults) {
  auto* action = dynamic_cast<TCustomAction*>(Sender);
  // Whether the group index is linked is decided on the values before the change.
  FGroupIndexLinked = action && action->GetGroupIndex() == FGroupIndex;
  TCustomControl::ActionChange(Sender, CheckDefaults);
  if (!action) return;
  // Compared before SetDown below copies the action's value; afterwards the two could agree merely
  // because of the copy.
  FCheckLinked = action->GetChecked() == FDownChecked;
  // A group index given to the button itself is kept unless CheckDefaults is set. This must come
  // before SetDown: with an action of group 3 that is checked, a plain button still at index 0
  // would have been forced up.
  if (CheckDefaults || FGroupIndex == 0) SetGroupIndex(action->GetGroupIndex());
  SetImageIndex(action->GetImageIndex());
  SetDown(action->GetChecked());
  if (GetAutoSize() && GetParent() && HandleAllocated()) {
    FDoAutoSize = true;
    Repaint();
    FDoAutoSize = false;
  }
}
