// The picture control: its layout modes and painting.
#include "sky/visual/SkyGDIPPictureControl.h"

#include <cmath>

#include "platform/classes/ClassRegistry.h"
#include "platform/classes/TypInfo.h"
#include "platform/rtl/UnitRegistry.h"
#include "sky/visual/SkyStyle.h"

namespace {

// Shows one owned TGDIPPicture and works out where to draw it. The constructor ties the picture's
// change event to PictureChanged, which resizes the control when auto-size is on and asks for a
// repaint. Paint then refreshes the picture's size and hands it to PictureRect, which turns the
// layout flags and the control's size into the target rectangle.
constexpr unsigned kVersion = 0x01020000u;  // 1.2.0.0
constexpr int kDefaultSize = 100;

// Integer halving toward zero; rounding to the nearest, ties to even.
int Half(int v) { return v / 2; }
int RoundEven(double v) { return static_cast<int>(std::nearbyint(v)); }

}  // namespace

// The names stand in the order of the enum's values, smAlways being 0; keep both in step.
ORV_ENUM_TYPEINFO(TStretchMode, u"smAlways", u"smStretchOnly", u"smShrinkOnly")

ORV_COMPONENT_IMPL_PUBLISHED(TSkyGDIPPicture, TGraphicControl) {
  p.Bool("AutoSize", &TSkyGDIPPicture::GetAutoSize, &TSkyGDIPPicture::SetAutoSize, false)
      .Bool("Center", &TSkyGDIPPicture::GetCenter, &TSkyGDIPPicture::SetCenter, false)
      .Bool("Cropping", &TSkyGDIPPicture::GetCropping, &TSkyGDIPPicture::SetCropping, false)
      .Object("Picture", &TSkyGDIPPicture::GetPicture, &TSkyGDIPPicture::SetPicture)
      .Bool("Proportional", &TSkyGDIPPicture::GetProportional, &TSkyGDIPPicture::SetProportional, false)
      .Bool("Stretch", &TSkyGDIPPicture::GetStretch, &TSkyGDIPPicture::SetStretch, false)
      .Enum("StretchMode", &TSkyGDIPPicture::GetStretchMode, &TSkyGDIPPicture::SetStretchMode, smAlways)
      .Str("Version", &TSkyGDIPPicture::GetVersion, &TSkyGDIPPicture::SetVersion);
}
// Form data creates it by its class name.
ORV_UNIT(TSkyGDIPPictureClass, UnitLevel::SkyVisual, 5, [] { RegisterClass(TSkyGDIPPicture::StaticClass()); },
         [] { UnRegisterClass(TSkyGDIPPicture::StaticClass()); });

TSkyGDIPPicture::TSkyGDIPPicture(TComponent* AOwner)
    : TGraphicControl(AOwner), FIPicture(std::make_unique<TGDIPPicture>()) {
  FIPicture->OnChange = [this](TObject* Sender) { PictureChanged(Sender); };
  FIPicture->OnClear = [this](TObject* Sender) { PictureCleared(Sender); };
  SetBounds(GetLeft(), GetTop(), kDefaultSize, kDefaultSize);
}

TSkyGDIPPicture::~TSkyGDIPPicture() = default;

void TSkyGDIPPicture::Loaded() { TGraphicControl::Loaded(); }

// Does nothing for an empty picture or one that reports a zero size, so undecodable bytes do not
// collapse the control.
void TSkyGDIPPicture::ApplyAutoSize() {
  if (FIPicture->GetEmpty() || !FIPicture->GetImageSizes()) return;
  if (FIPicture->GetWidth() > 0 && FIPicture->GetHeight() > 0)
    SetBounds(GetLeft(), GetTop(), FIPicture->GetWidth(), FIPicture->GetHeight());
}

void TSkyGDIPPicture::SetAutoSize(bool Value) {
  TGraphicControl::SetAutoSize(Value);
  if (Value) ApplyAutoSize();
}

void TSkyGDIPPicture::SetCenter(bool Value) {
  if (FCenter == Value) return;
  FCenter = Value;
  Invalidate();
}

void TSkyGDIPPicture::SetProportional(bool Value) {
  if (FProportional == Value) return;
  FProportional = Value;
  Invalidate();
}

void TSkyGDIPPicture::SetStretch(bool Value) {
  if (FStretch == Value) return;
  FStretch = Value;
  Invalidate();
}

void TSkyGDIPPicture::SetStretchMode(TStretchMode Value) {
  if (FStrechMode == Value) return;
  FStrechMode = Value;
  Invalidate();
}

void TSkyGDIPPicture::SetCropping(bool Value) {
  if (FCropping == Value) return;
  FCropping = Value;
  Perform(CM_CHANGED);
}

// Copies the content into the control's own picture. Value stays the caller's, and a null Value
// clears the picture.
void TSkyGDIPPicture::SetPicture(TGDIPPicture* Value) {
  FIPicture->Assign(Value);
  Invalidate();
}

String TSkyGDIPPicture::GetVersion() const { return PackedVersion(kVersion); }

// Kept in the control and passed on to the picture, one way: a value set on the picture directly
// is not seen here.
void TSkyGDIPPicture::SetDoubleBuffered(bool Value) {
  FDoubleBuffered = Value;
  FIPicture->SetDoubleBuffered(Value);
}

void TSkyGDIPPicture::SetBackgroundColor(TColor Value) {
  FBackgroundColor = Value;
  FIPicture->SetBackgroundColor(Value);
}

void TSkyGDIPPicture::PictureChanged(TObject*) {
  if (GetAutoSize() && !FIPicture->GetEmpty()) ApplyAutoSize();
  Invalidate();
}

void TSkyGDIPPicture::PictureCleared(TObject*) { Repaint(); }

TRect TSkyGDIPPicture::PictureRect(int pw, int ph) const {
  const int W = GetWidth(), H = GetHeight();
  // Proportional alone has no effect: without Stretch or Cropping the picture keeps its size. A
  // centred 40 by 20 picture in a 100 by 100 control gives x 30 and y 40; an axis larger than the
  // control starts at 0.
  if (!FStretch && !FCropping) {
    if (!FCenter) return TRect{0, 0, pw, ph};
    const int x = pw < W ? Half(W - pw) : 0;
    const int y = ph < H ? Half(H - ph) : 0;
    return TRect{x, y, x + pw, y + ph};
  }
  // Each axis is taken by itself and Center is ignored. For a 300 by 50 picture in a 100 by 100
  // control, smShrinkOnly gives 100 by 50, smStretchOnly 300 by 100 and the default 100 by 100.
  if (!FProportional && !FCropping) {
    // A plain stretch.
    switch (FStrechMode) {
      case smShrinkOnly: return TRect{0, 0, W < pw ? W : pw, H < ph ? H : ph};
      case smStretchOnly: return TRect{0, 0, W > pw ? W : pw, H > ph ? H : ph};
      default: return TRect{0, 0, W, H};
    }
  }
  int w = pw, h = ph;
  // The longer side of the picture picks the fitted axis: 200 by 100 in a 100 by 100 control
  // becomes 100 by 50.
  if (ph <= pw && pw > 0) {
    w = W;
    h = RoundEven(static_cast<double>(W) / pw * ph);
  } else if (pw <= ph && ph > 0) {
    h = H;
    w = RoundEven(static_cast<double>(H) / ph * pw);
  }
  // Width over height of the fitted picture and of the control. A zero height gives 1.0, which
  // avoids dividing by zero.
  const double r = h != 0 ? static_cast<double>(w) / h : 1.0;
  const double c = H != 0 ? static_cast<double>(W) / H : 1.0;
  if (FCropping) {
    // Cover the whole control; what overflows is cut off.
    if (r < 1 || c > r) {
      w = W;
      h = RoundEven(W / r);
    } else {
      h = H;
      w = RoundEven(H * r);
    }
  }
  int x = 0, y = 0;
  if (FCenter || FCropping) {
    // Negative when the picture is the larger one: a width of 200 in 100 gives x -50, so that both
    // sides overflow equally.
    x = Half(W - w);
    y = Half(H - h);
  }
  if (FStretch) {
    if (FStrechMode == smShrinkOnly) {
      if (pw < W && ph < H) w = pw, h = ph;
    } else if (FStrechMode == smStretchOnly) {
      if (W < pw && ph > H) {
        w = pw, h = ph;
      } else {
        if (W > pw) w = W, h = RoundEven(W / r);
        if (H > ph) h = H, w = RoundEven(H * r);
      }
    }
  }
  return TRect{x, y, x + w, y + h};
}

void TSkyGDIPPicture::Paint() {
  TCanvas* canvas = GetCanvas();
  if (!FIPicture->GetEmpty() && FIPicture->GetImageSizes())
    canvas->StretchDraw(PictureRect(FIPicture->GetWidth(), FIPicture->GetHeight()), FIPicture.get());
  if (ComponentState().Contains(csDesigning)) {
    canvas->GetPen()->SetStyle(psDashDot);
    canvas->GetPen()->SetColor(clBlack);
    canvas->GetPen()->SetWidth(1);
    canvas->GetBrush()->SetStyle(bsClear);
    canvas->Rectangle(GetClientRect());
  }
}
