// The Metro form: caption band, glyphs, progress stripe, size grip, and the
// hit testing that lets a borderless window be moved and sized.
#include "sky/visual/SkyMetroForm.h"

#include <algorithm>

#include "platform/classes/TypInfo.h"
#include "platform/gdi/Gdi.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/ExtCtrlsTimer.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/ImgList.h"
#include "platform/win/WinUser.h"

namespace {

// Gives a window without a system frame its own caption and borders. Painting fills the client
// area, composes the band in a bitmap and copies it over, then adds the grip. SysIconRect is the
// shared geometry: drawing, hit testing and repainting of the glyphs all take their boxes from it,
// while FMouseOn and FMouseDown carry the hover and press state from the mouse handlers to the
// painter. Window messages enter through Dispatch, where the hit test decides which points move or
// size the window and which stay client area and so reach the glyphs. Colours come from a
// TFormAppearance, whose changes repaint the form.
constexpr int kBand = TSkyMetroForm::kBandHeight;
constexpr int kIconBox = 20;
constexpr int kCloseRightInset = 6;   // close box ends this far from the right edge
constexpr int kIconGap = 1;           // between neighbouring boxes
// (26 - 20) / 2 = 3, so the box is centred in the band.
constexpr int kPlainIconTop = (kBand - kIconBox) / 2;
// At 5 the glyph boxes start below the 3-pixel stripe that the csMetro style paints along the top.
constexpr int kMetroIconTop = kPlainIconTop + 2;
constexpr int kTopStripe = 3;
constexpr int kProgressWidth = 100;
constexpr int kProgressInterval = 10;
constexpr int kProgressStep = 5;
// Makes up for what ReservedSysIconWidth leaves out: the right inset of 6 and two gaps of 1. With
// all three boxes in a 400-pixel window the drag area ends at 400 - 60 - 8 = 332, exactly where
// the minimize box begins.
constexpr int kDragRightMargin = 8;   // the drag area stops this far before the glyphs

// Shared by all Metro forms: SetColorTones writes it and the form's constructor reads it.
TColorTones gMetroFormTones;

// Starts with the empty tone set, which the form's constructor recognises and then leaves the
// default colours alone.
void StartMetroFormUnit() { InitEmptyColorTones(gMetroFormTones); }
void StopMetroFormUnit() {}

// GDI's LineTo leaves out the end pixel, so the end points given here lie one past the last pixel
// drawn.
void Lines(TCanvas* c, std::initializer_list<std::pair<TPoint, TPoint>> lines) {
  for (const auto& [a, b] : lines) {
    c->MoveTo(a.x, a.y);
    c->LineTo(b.x, b.y);
  }
}

// Needs at least one point, because the first is read without a check. The final end pixel is not
// drawn; the glyphs end their outlines on a line that already covers it.
void Polyline(TCanvas* c, std::initializer_list<TPoint> points) {
  auto it = points.begin();
  c->MoveTo(it->x, it->y);
  for (++it; it != points.end(); ++it) c->LineTo(it->x, it->y);
}

}  // namespace

ORV_UNIT(SkyMetroForm, UnitLevel::SkyVisual, 11, StartMetroFormUnit, StopMetroFormUnit);

TColorTones& MetroFormTones() { return gMetroFormTones; }

ORV_ENUM_TYPEINFO(TCaptionStyle, u"csMetro", u"csPlain")

ORV_CLASS_IMPL_PUBLISHED(TFormAppearance, TPersistent) {
  using A = TFormAppearance;
  const PTypeInfo color = TypeInfoColor();
  // Each default given here equals the field's initialiser in the header, so change the two
  // together.
  p.Int("Color", &A::GetColor, &A::SetColor, 0xFFFFFF, color)
      .Int("CaptionColor", &A::GetCaptionColor, &A::SetCaptionColor, 0xB0A374, color)
      .Int("CaptionActiveColor", &A::GetCaptionActiveColor, &A::SetCaptionActiveColor, 0xF2BC00, color)
      .Enum("CaptionStyle", &A::GetCaptionStyle, &A::SetCaptionStyle, csMetro)
      .Object("CaptionFont", &A::GetCaptionFont, &A::SetCaptionFont)
      .Object("Font", &A::GetFont, &A::SetFont)
      .Enum("TextAlign", &A::GetTextAlign, &A::SetTextAlign, taRightJustify)
      .Int("TextColor", &A::GetTextColor, &A::SetTextColor, 0, color)
      .Int("SystemIconColor", &A::GetSystemIconColor, &A::SetSystemIconColor, 0xA0A0A0, color)
      .Int("SystemIconColorHot", &A::GetSystemIconColorHot, &A::SetSystemIconColorHot, 0xC0C0C0, color)
      .Int("SystemIconColorDown", &A::GetSystemIconColorDown, &A::SetSystemIconColorDown, 0x808080, color)
      .Int("SystemIconColorDisabled", &A::GetSystemIconColorDisabled, &A::SetSystemIconColorDisabled, 0x5A5A5A,
           color)
      .Int("SizeGripColor", &A::GetSizeGripColor, &A::SetSizeGripColor, 0xF2BC00, color)
      .Int("ProgressColor", &A::GetProgressColor, &A::SetProgressColor, 0xFFFFFF, color)
      .Bool("ShowAppIcon", &A::GetShowAppIcon, &A::SetShowAppIcon, true);
}

ORV_COMPONENT_IMPL_PUBLISHED(TSkyMetroForm, TForm) {
  using F = TSkyMetroForm;
  // An ImageIndex of -1 stands for no image; the band draws one only for an index of 0 or more and
  // with a list set.
  p.Bool("SizeGrip", &F::GetSizeGrip, &F::SetSizeGrip, false)
      .Bool("NoDropShadow", &F::GetNoDropShadow, &F::SetNoDropShadow, false)
      .Object("Images", &F::GetImages, &F::SetImages)
      .Int("ImageIndex", &F::GetImageIndex, &F::SetImageIndex, -1)
      .Bool("ShowProgress", &F::GetShowProgress, &F::SetShowProgress, false)
      .Str("Text", &F::GetMetroText, &F::SetMetroText);
}

// ---- appearance --------------------------------------------------------------------------

TFormAppearance::TFormAppearance() : FCaptionFont(std::make_unique<TFont>()), FFont(std::make_unique<TFont>()) {
  // OnChange is attached last, so setting the initial name and colour reports nothing. Later edits
  // made directly on either font reach the form through Changed. Capturing this is sound because
  // the appearance owns both fonts.
  for (TFont* f : {FCaptionFont.get(), FFont.get()}) {
    f->SetName(GetDefaultUIFontName());
    f->SetColor(0xFFFFFF);
    f->OnChange = [this](TObject*) { Changed(); };
  }
}

TFormAppearance::~TFormAppearance() = default;

void TFormAppearance::Assign(const TPersistent* Source) {
  const auto* s = dynamic_cast<const TFormAppearance*>(Source);
  // A source of another class is left to the base, and neither the fields nor OnChange are touched
  // here.
  if (!s) {
    TPersistent::Assign(Source);
    return;
  }
  // The fields are written directly instead of through their setters, so the colours do not each
  // raise OnChange; one Changed at the end covers them.
  FColor = s->FColor;
  FCaptionStyle = s->FCaptionStyle;
  FSizeGripColor = s->FSizeGripColor;
  FSystemIconColor = s->FSystemIconColor;
  FSystemIconColorHot = s->FSystemIconColorHot;
  FSystemIconColorDown = s->FSystemIconColorDown;
  FSystemIconColorDisabled = s->FSystemIconColorDisabled;
  FCaptionColor = s->FCaptionColor;
  FCaptionActiveColor = s->FCaptionActiveColor;
  FCaptionFont->Assign(s->FCaptionFont.get());
  FFont->Assign(s->FFont.get());
  Changed();
}

// ---- form --------------------------------------------------------------------------------

TSkyMetroForm::TSkyMetroForm(TComponent* AOwner) : TForm(AOwner), FAppearance(std::make_unique<TFormAppearance>()) {
  // Any reported appearance change repaints the whole form, not just the band.
  FAppearance->OnChange = [this](TObject*) { Invalidate(); };
  SetText(u"SkyMetroForm");
  SetBorderWidth(0);
  SetCtl3D(false);
  SetBorderStyle(bsNone);
  // The height can't go below the 26 pixels of the band, so the caption stays whole.
  GetConstraints()->SetMinHeight(kBand);
  GetConstraints()->SetMinWidth(100);
  // The tones are passed by value, which matters here: SetColorTones assigns its argument back to
  // the very variable it came from.
  if (!IsEmptyColorTones(MetroFormTones())) SetColorTones(MetroFormTones());
}

TSkyMetroForm::~TSkyMetroForm() = default;

long TSkyMetroForm::QueryInterface(const TGUID& iid, void** obj) {
  if (ORV_QUERY_INTERFACES(iid, obj, ISKYColorTones)) return S_OK;
  return TForm::QueryInterface(iid, obj);
}

// Besides colouring this form, this replaces the shared tone set, so forms created later start
// with it; forms that already exist keep their colours. The disabled glyph colour and the caption
// style are not part of the tones and stay as they are.
void TSkyMetroForm::SetColorTones(TColorTones ATones) {
  MetroFormTones() = ATones;
  TFormAppearance* a = FAppearance.get();
  a->SetColor(ATones.Background.BrushColor);
  a->SetCaptionColor(ATones.Foreground.BrushColor);
  a->SetCaptionActiveColor(ATones.Selected.BrushColor);
  a->GetCaptionFont()->SetColor(ATones.Selected.TextColor);
  a->GetCaptionFont()->SetName(GetDefaultUIFontName());
  a->SetProgressColor(ATones.Hover.BrushColor);
  a->SetTextColor(ATones.Background.TextColor);
  a->SetSystemIconColor(ATones.Background.TextColor);
  // The hot and pressed colours are stored without a notification; the setters around them raise
  // one for each value that really changes.
  a->StoreSystemIconColorHot(ATones.Hover.BrushColor);
  a->StoreSystemIconColorDown(ATones.Selected.BrushColor);
  a->SetSizeGripColor(ATones.Selected.BrushColor);
  GetFont()->SetColor(ATones.Background.TextColor);
  GetFont()->SetName(GetDefaultUIFontName());
}

void TSkyMetroForm::SetSizeGrip(bool Value) {
  if (FSizeGrip == Value) return;
  // The flag has to change before the width is nudged, since AdjustClientRect reads it to decide
  // whether to keep the grip's strip free.
  FSizeGrip = Value;
  Invalidate();
  // Lays the client area out again.
  SetWidth(GetWidth() - 1);
  SetWidth(GetWidth() + 1);
}

void TSkyMetroForm::SetImages(TCustomImageList* Value) {
  if (FImages == Value) return;
  FImages = Value;
  // The list is not owned. Asking for the free notification lets Notification clear the pointer
  // when the list is destroyed first.
  if (Value) Value->FreeNotification(this);
  Invalidate();
}

void TSkyMetroForm::SetImageIndex(int Value) {
  if (FImageIndex == Value) return;
  FImageIndex = Value;
  Invalidate();
}

void TSkyMetroForm::SetMetroText(const String& Value) {
  if (FText == Value) return;
  FText = Value;
  Invalidate();
}

// There is no test for an unchanged value: setting true again makes a new timer and starts the
// stripe at 0. The painter goes by FTimer, not by FShowProgress.
void TSkyMetroForm::SetShowProgress(bool Value) {
  FShowProgress = Value;
  if (Value) {
    FProgressPos = 0;
    FTimer = std::make_unique<TTimer>(nullptr);
    FTimer->SetInterval(kProgressInterval);
    // The callback holds a bare this, which is sound because the form owns the timer.
    FTimer->SetOnTimer([this](TObject* s) { ProgressTick(s); });
    FTimer->SetEnabled(true);
  } else {
    FTimer.reset();
  }
}

void TSkyMetroForm::ProgressTick(TObject*) {
  FProgressPos += kProgressStep;
  // The stripe runs until its left edge has passed the right border. At a client width of 400 it
  // still shows position 400, and the next step, 405, becomes 0.
  if (FProgressPos > GetClientRect().right) FProgressPos = 0;
  // Paints at once instead of invalidating, so a tick redraws only the band. Without a window
  // handle only the position moves on.
  if (HandleAllocated()) PaintCaptionBand();
}

// FNoResize overrides the border icons, here and for maximizing.
bool TSkyMetroForm::MinimizeAllowed() const { return GetBorderIcons().Contains(biMinimize) && !FNoResize; }
bool TSkyMetroForm::MaximizeAllowed() const { return GetBorderIcons().Contains(biMaximize) && !FNoResize; }

// Gives 20 for the close box alone, or 60 as soon as either of the other two is allowed, because
// those are shown as a pair. Inset and gaps are not included.
int TSkyMetroForm::ReservedSysIconWidth() const {
  return kIconBox + ((MinimizeAllowed() || MaximizeAllowed()) ? 2 * kIconBox : 0);
}

TRect TSkyMetroForm::SysIconRect(TSysIcon Icon) {
  const int W = GetClientWidth();
  const int top = FAppearance->GetCaptionStyle() == csPlain ? kPlainIconTop : kMetroIconTop;
  // The boxes are placed from the right edge inwards. For a client width of 400 the close box
  // starts at 374, maximize at 353 and minimize at 332.
  const int closeLeft = W - kCloseRightInset - kIconBox;
  const int maxLeft = closeLeft - kIconGap - kIconBox;
  const int minLeft = maxLeft - kIconGap - kIconBox;
  switch (Icon) {
    case siClose: return Rect(closeLeft, top, closeLeft + kIconBox, top + kIconBox);
    case siMax: return Rect(maxLeft, top, maxLeft + kIconBox, top + kIconBox);
    case siMin: return Rect(minLeft, top, minLeft + kIconBox, top + kIconBox);
    default: return Rect(0, 0, 0, 0);
  }
}

void TSkyMetroForm::Loaded() {
  TForm::Loaded();
  if (!ComponentState().Contains(csDesigning)) {
    // Designed positions don't allow for the band, which is not painted at design time. At run
    // time each direct child moves down by 26, so a Top of 10 becomes 36.
    for (int i = 0; i < ControlCount(); ++i) {
      TControl* c = Controls(i);
      if (c->GetParent() == this) c->SetTop(c->GetTop() + kBand);
    }
  }
  // The designed style must be read before it is replaced by bsNone below; read afterwards, it
  // would make every loaded form non-resizable. Apart from this, only SetNoResize changes
  // FNoResize, which starts as false.
  const TFormBorderStyle designed = GetBorderStyle();
  FNoResize = designed == bsNone || designed == bsSingle || designed == bsDialog;
  if (!ComponentState().Contains(csDesigning)) SetBorderStyle(bsNone);
}

void TSkyMetroForm::Notification(TComponent* AComponent, TOperation Operation) {
  TForm::Notification(AComponent, Operation);
  // Drops the pointer to a list that is going away, so that painting doesn't use it afterwards.
  if (Operation == opRemove && AComponent == FImages) FImages = nullptr;
}

void TSkyMetroForm::AdjustClientRect(TRect& Rect) {
  TForm::AdjustClientRect(Rect);
  // Keeps aligned controls off the band and the grip: a client area 300 high leaves them 26 to 286
  // with the grip, 26 to 300 without.
  Rect.top += kBand;
  if (FSizeGrip) Rect.bottom -= kGripSize;
}

void TSkyMetroForm::AlignControls(TControl* AControl, TRect& Rect) {
  TForm::AlignControls(AControl, Rect);
  // Added after the base has run, so it changes the rectangle handed back to the caller and not
  // what the base did with it.
  Rect.top += kBand;
}

void TSkyMetroForm::CreateParams(TCreateParams& Params) {
  TForm::CreateParams(Params);
  // The shadow is a window class style, so NoDropShadow counts only when the window is created;
  // setting it later does nothing to an existing window.
  if (!ComponentState().Contains(csDesigning) && !FNoDropShadow) Params.WindowClass.style |= CS_DROPSHADOW;
}

// ---- painting ----------------------------------------------------------------------------

void TSkyMetroForm::Paint() {
  TForm::Paint();
  TCanvas* c = GetCanvas();
  c->GetBrush()->SetColor(FAppearance->GetColor());
  c->GetPen()->SetColor(FAppearance->GetColor());
  // WMEraseBkgnd reports the background as erased without erasing it, so this fill is what clears
  // old pixels. It must come before the band and the grip.
  c->FillRect(GetClientRect());
  PaintCaptionBand();
  PaintSizeGrip();
}

void TSkyMetroForm::PaintCaptionBand() {
  if (ComponentState().Contains(csDesigning)) return;
  const int W = GetClientWidth();
  if (W <= 0) return;
  const TFormAppearance& a = *FAppearance;
  const bool foreground = HandleAllocated() && GetForegroundWindow() == GetHandle();
  const TColor captionColor = foreground ? a.GetCaptionActiveColor() : a.GetCaptionColor();
  // Everything is drawn off screen and copied in one step at the end, which keeps the band from
  // flickering while the progress timer repaints it every few milliseconds.
  TBitmap band(W, kBand);
  TCanvas* c = band.GetCanvas();
  c->GetBrush()->SetColor(a.GetCaptionStyle() == csPlain ? captionColor : a.GetColor());
  c->FillRect(Rect(0, 0, W, kBand));

  int iconSpace = 4;
  // Where the caption text starts: an image 16 wide is drawn at 4, ends at 20 and puts the text at
  // 24. Without an image the text starts at 4.
  if (FImages && FImageIndex >= 0) iconSpace = FImages->GetWidth() + 8;
  c->SetFont(a.GetCaptionFont());
  const String caption = GetText();
  int titleWidth = 0;
  if (a.GetCaptionStyle() == csMetro && captionColor != clNone) {
    // Measured after the caption font is selected, or the block would not fit the text. A caption
    // 100 wide with an iconSpace of 24 gives a block of 132.
    titleWidth = c->TextWidth(caption) + iconSpace + 8;
    c->GetBrush()->SetColor(captionColor);
    c->FillRect(Rect(0, 0, W, kTopStripe));
    c->FillRect(Rect(0, 0, titleWidth, kBand));
  }
  if (!caption.empty()) {
    if (FImages && FImageIndex >= 0) {
      // An image higher than the band starts at 0 instead of above it.
      const int y = std::max(0, (kBand - FImages->GetHeight()) / 2);
      FImages->Draw(c, 4, y, FImageIndex);
    }
    // A clear brush lets the text stand on the colours already painted.
    c->GetBrush()->SetStyle(bsClear);
    RECT r{iconSpace, 0, W, kBand};
    DrawTextW(c->GetHandle(), caption.c_str(), -1, &r, DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER);
  }
  if (FTimer) {
    // The caption text may have left the brush clear, and the stripe needs a solid one.
    c->GetBrush()->SetStyle(bsSolid);
    c->GetBrush()->SetColor(a.GetProgressColor());
    c->FillRect(Rect(FProgressPos, 0, FProgressPos + kProgressWidth, kTopStripe));
  }
  if (!FText.empty()) {
    c->GetBrush()->SetStyle(bsClear);
    c->GetFont()->SetColor(a.GetTextColor());
    // The second text lies between the title block and the glyphs. With a width of 400, a title
    // block of 132, an iconSpace of 24 and 60 reserved, it runs from 156 to 316.
    RECT r{titleWidth + iconSpace, 0, W - ReservedSysIconWidth() - iconSpace, kBand};
    UINT align = a.GetTextAlign() == taRightJustify ? DT_RIGHT : a.GetTextAlign() == taCenter ? DT_CENTER : DT_LEFT;
    DrawTextW(c->GetHandle(), FText.c_str(), -1, &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | align);
  }
  // Drawn last, so the glyphs lie on top of text and stripe.
  DrawSysIcons(c);
  GetCanvas()->Draw(0, 0, &band);
}

void TSkyMetroForm::DrawSysIcons(TCanvas* c) {
  if (!GetBorderIcons().Contains(biSystemMenu) || ComponentState().Contains(csDesigning)) return;
  const TFormAppearance& a = *FAppearance;
  // The order of the tests sets the priority: disabled beats pressed, and pressed beats hovered.
  auto colourOf = [&](TSysIcon icon, bool allowed) {
    if (!allowed) return a.GetSystemIconColorDisabled();
    if (FMouseDown == icon) return a.GetSystemIconColorDown();
    if (FMouseOn == icon) return a.GetSystemIconColorHot();
    return a.GetSystemIconColor();
  };
  // One allowed glyph is enough to show both; the other appears in the disabled colour.
  if (MinimizeAllowed() || MaximizeAllowed()) {
    TRect r = SysIconRect(siMin);
    c->GetPen()->SetColor(colourOf(siMin, MinimizeAllowed()));
    int x = r.left + 6, y = r.bottom - 10;
    Lines(c, {{{x, y}, {x + 8, y}}, {{x, y + 1}, {x + 8, y + 1}}, {{x, y + 2}, {x + 8, y + 2}}});
    r = SysIconRect(siMax);
    c->GetPen()->SetColor(colourOf(siMax, MaximizeAllowed()));
    x = r.left + 6, y = r.top + 6;
    // A maximized window gets two overlapping frames, the sign for restoring; otherwise a single
    // frame with a thick top is drawn.
    if (GetWindowState() == wsMaximized) {
      Lines(c, {{{x + 2, y}, {x + 8, y}}, {{x + 2, y + 1}, {x + 8, y + 1}}, {{x + 8, y}, {x + 8, y + 6}},
                {{x, y + 3}, {x + 7, y + 3}}, {{x, y + 4}, {x + 7, y + 4}}});
      Polyline(c, {{x, y + 4}, {x, y + 8}, {x + 6, y + 8}, {x + 6, y + 4}});
    } else {
      Lines(c, {{{x, y}, {x + 9, y}}, {{x, y + 1}, {x + 9, y + 1}}, {{x, y + 2}, {x + 9, y + 2}}});
      Polyline(c, {{x, y + 2}, {x, y + 8}, {x + 8, y + 8}, {x + 8, y + 2}});
    }
  }
  const TRect r = SysIconRect(siClose);
  c->GetPen()->SetColor(colourOf(siClose, true));
  const int x = r.left + 6, y = r.top + 6;
  // Each diagonal is drawn as three neighbouring strokes to make it thicker.
  Lines(c, {{{x, y + 7}, {x + 8, y}},
            {{x + 1, y + 7}, {x + 7, y}},
            {{x + 2, y + 7}, {x + 9, y}},
            {{x, y + 1}, {x + 8, y + 8}},
            {{x + 1, y + 1}, {x + 7, y + 8}},
            {{x + 2, y + 1}, {x + 9, y + 8}}});
}

void TSkyMetroForm::PaintSizeGrip() {
  // A maximized window shows no grip, matching the hit test, which offers no sizing then.
  if (!FSizeGrip || ComponentState().Contains(csDesigning) || GetWindowState() == wsMaximized) return;
  TCanvas* c = GetCanvas();
  const TRect r = GetClientRect();
  const int right = r.right - 2, bottom = r.bottom - 2;
  c->GetBrush()->SetColor(FAppearance->GetSizeGripColor());
  // Rows of 2 x 2 dots on a 3-pixel grid: 4 at the bottom, one fewer each row up.
  for (int row = 0; row < 4; ++row)
    for (int dot = 0; dot < 4 - row; ++dot) {
      // In a 400 x 300 client area the corner dot is at 396, 296 and the top row at y 287, just
      // inside the 14 pixels AdjustClientRect keeps free.
      const int x = right - 2 - 3 * dot;
      const int y = bottom - 2 - 3 * row;
      c->FillRect(Rect(x, y, x + 2, y + 2));
    }
}

// ---- mouse on the band -------------------------------------------------------------------

TSysIcon TSkyMetroForm::IconAt(int X, int Y) {
  // The conditions here mirror those in DrawSysIcons, so that only a glyph that is drawn can be
  // hit. A disabled one is still reported; MouseUp decides whether it acts.
  if (!GetBorderIcons().Contains(biSystemMenu)) return siNone;
  const TPoint p{X, Y};
  auto in = [&](TSysIcon i) {
    const TRect r = SysIconRect(i);
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
  };
  if (in(siClose)) return siClose;
  if (MinimizeAllowed() || MaximizeAllowed()) {
    if (in(siMax)) return siMax;
    if (in(siMin)) return siMin;
  }
  return siNone;
}

void TSkyMetroForm::RepaintIcon(TSysIcon Icon) {
  if (Icon == siNone || !HandleAllocated()) return;
  const TRect r = SysIconRect(Icon);
  RECT rr = r;
  // FALSE skips the erase, as the band is repainted in full anyway.
  InvalidateRect(GetHandle(), &rr, FALSE);
}

void TSkyMetroForm::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TForm::MouseDown(Button, Shift, X, Y);
  if (ComponentState().Contains(csDesigning)) return;
  // Only arms the glyph; the action waits for MouseUp over the same one.
  FMouseDown = IconAt(X, Y);
  RepaintIcon(FMouseDown);
}

void TSkyMetroForm::MouseMove(TShiftState Shift, int X, int Y) {
  TForm::MouseMove(Shift, X, Y);
  if (ComponentState().Contains(csDesigning)) return;
  const TSysIcon on = IconAt(X, Y);
  // Without this test every mouse move would repaint a glyph. On a change both the glyph left and
  // the one entered are redrawn.
  if (on == FMouseOn) return;
  RepaintIcon(FMouseOn);
  FMouseOn = on;
  RepaintIcon(FMouseOn);
}

void TSkyMetroForm::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TForm::MouseUp(Button, Shift, X, Y);
  if (ComponentState().Contains(csDesigning)) return;
  const TSysIcon pressed = FMouseDown;
  // The press ends before any action runs, so the glyph loses its pressed colour even when the
  // release is elsewhere and nothing else happens.
  FMouseDown = siNone;
  RepaintIcon(pressed);
  if (pressed == siNone || pressed != IconAt(X, Y) || GetBorderIcons().Empty() ||
      !GetBorderIcons().Contains(biSystemMenu))
    return;
  switch (pressed) {
    case siMin:
      if (MinimizeAllowed()) SetWindowState(wsMinimized);
      break;
    case siMax:
      if (MaximizeAllowed()) {
        SetWindowState(GetWindowState() == wsMaximized ? wsNormal : wsMaximized);
        Invalidate();
      }
      break;
    case siClose: Close(); break;
    default: break;
  }
}

void TSkyMetroForm::CMMouseLeave(TMessage& M) {
  TForm::CMMouseLeave(M);
  // MouseMove no longer comes once the pointer is outside, so the hover colour has to be taken
  // back here.
  if (FMouseOn == siNone) return;
  RepaintIcon(FMouseOn);
  FMouseOn = siNone;
}

void TSkyMetroForm::CMTextChanged(TMessage& M) {
  TForm::CMTextChanged(M);
  if (HandleAllocated()) {
    // The caption is part of the band drawn here, so a new text needs the band repainted, but not
    // the rest of the form.
    RECT band{0, 0, GetClientWidth(), kBand};
    InvalidateRect(GetHandle(), &band, FALSE);
  }
}

// ---- window manager ----------------------------------------------------------------------

void TSkyMetroForm::Dispatch(TMessage& M) {
  switch (M.Msg) {
    case WM_NCHITTEST: WMNCHitTest(M); return;
    case WM_GETMINMAXINFO: WMGetMinMaxInfo(M); return;
    case WM_LBUTTONDBLCLK: WMLButtonDblClkBand(M); return;
    case WM_NCLBUTTONDBLCLK:
      // The band answers the hit test as the caption, so its double click
      // comes as one on the caption.
      if (M.WParam == HTCAPTION && GetBorderIcons().Contains(biSystemMenu) && GetBorderIcons().Contains(biMaximize)) {
        // The message ends here without the base, so default caption handling can't change the
        // window state a second time.
        SetWindowState(GetWindowState() == wsMaximized ? wsNormal : wsMaximized);
        M.Result = 0;
        return;
      }
      TForm::Dispatch(M);
      return;
    case WM_ACTIVATE:
    case WM_NCACTIVATE:
      TForm::Dispatch(M);
      // The band's caption colour follows the activation.
      if (HandleAllocated()) {
        RECT band{0, 0, GetClientWidth(), kBand};
        InvalidateRect(GetHandle(), &band, FALSE);
      }
      return;
    default: TForm::Dispatch(M); return;
  }
}

void TSkyMetroForm::WMNCHitTest(TMessage& M) {
  // The base answer comes first and stands wherever no zone below applies, including the glyph
  // boxes, which thus keep getting client mouse messages. A window that is not in the normal state
  // is neither sized nor dragged.
  TForm::Dispatch(M);
  if (ComponentState().Contains(csDesigning) || GetWindowState() != wsNormal) return;
  const TPoint p = ScreenToClient(TPoint{GET_X_LPARAM(M.LParam), GET_Y_LPARAM(M.LParam)});
  const int x = p.x, y = p.y, W = GetWidth(), H = GetHeight();
  if (!FNoResize) {
    // Later tests overwrite earlier ones, so corners win over edges: the point 2, 2 goes from
    // HTTOP to HTLEFT and ends as HTTOPLEFT.
    if (y < 3) M.Result = HTTOP;
    if (x < 3) M.Result = HTLEFT;
    if (x > W - 5) M.Result = HTRIGHT;
    if (y > H - 3) M.Result = HTBOTTOM;
    if (x > W - 12 && y > H - 12) M.Result = HTBOTTOMRIGHT;
    if (x < 10 && y < 10) M.Result = HTTOPLEFT;
    if (x > W - 5 && y < 5) M.Result = HTTOPRIGHT;
    if (x < 5 && y > H - 5) M.Result = HTBOTTOMLEFT;
  }
  // Comes last and so beats the sizing zones inside the band: the point 2, 10 was HTLEFT and
  // becomes HTCAPTION. Rows 0 to 3 stay with the sizing tests.
  if (y > 3 && y < kBand && x < W - ReservedSysIconWidth() - kDragRightMargin) M.Result = HTCAPTION;
}

void TSkyMetroForm::WMGetMinMaxInfo(TMessage& M) {
  TForm::Dispatch(M);
  if (ComponentState().Contains(csDesigning)) return;
  auto* info = reinterpret_cast<MINMAXINFO*>(M.LParam);
  RECT work{};
  // If the work area can't be had, the values the base filled in remain.
  if (!info || !SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0)) return;
  // The work area of the one monitor; its origin is the monitor's. Systems
  // that draw no frame of their own need no allowance around it.
  const int c = HasGetLocaleInfoEx() ? 0 : 3;
  // For a work area of 1920 x 1040 at 0, 0 this gives that same rectangle with c = 0, and -3, -3
  // with 1926 x 1046 with c = 3.
  info->ptMaxPosition = POINT{work.left - c, work.top - c};
  info->ptMaxSize.x = (work.right - work.left) + 2 * c;
  info->ptMaxSize.y = (work.bottom - work.top) + 2 * c;
  if (GetWindowState() == wsMaximized && GetBorderStyle() == bsNone) info->ptMaxSize.y -= 1;
}

void TSkyMetroForm::WMLButtonDblClkBand(TMessage& M) {
  TForm::Dispatch(M);
  // Handles double clicks on the band that arrive as client messages. That is the case when
  // maximized, where the hit test returns early and the band is no caption, so this is the path
  // that restores the window.
  const int y = GET_Y_LPARAM(M.LParam);
  if (y >= 0 && y < kBand && GetBorderIcons().Contains(biSystemMenu) && GetBorderIcons().Contains(biMaximize))
    SetWindowState(GetWindowState() == wsMaximized ? wsNormal : wsMaximized);
}
