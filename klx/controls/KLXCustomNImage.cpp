// The bitmap image control.
#include "klx/controls/KLXCustomNImage.h"

#include "klx/controls/KLXBevel.h"
#include "klx/controls/KLXTransparent.h"
#include "platform/classes/ClassRegistry.h"
#include "platform/classes/TypInfo.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/Graphics.h"

// Shows a bitmap inside a bevel, drawing it by a placement style, a transparency mode and an
// optional effect. Changes in the own bitmap or the transparency settings reach ObjectChange
// through handlers set in the constructor. Paint settles the size first, then draws background and
// bevel, then gathers the flags for one KLXClipDrawBitmap call. The picture comes from GetBitmap,
// which may hand over a linked control's bitmap, so painting must not alter it.
ORV_COMPONENT_IMPL(TKLXCustomNImage, TKLXBaseImage)
ORV_COMPONENT_IMPL_PUBLISHED(TKLXNImage, TKLXCustomNImage) {
  using C = TKLXNImage;
  // Bitmap is published through GetOwnBitmap, so a linked control's picture is not taken for this
  // control's own.
  p.Object("BackFX", &C::GetBackFX, &C::SetBackFX)
      .Object("Bevel", &C::GetBevel, &C::SetBevel)
      .Object("Bitmap", &C::GetOwnBitmap, &C::SetBitmap)
      .Object("Control", &C::GetControl, &C::SetControl)
      .Bool("QuickDraw", &C::GetQuickDraw, &C::SetQuickDraw, true)
      .Enum("Style", &C::GetStyle, &C::SetStyle, sbNone)
      .Bool("Transparent", &C::GetTransparent, &C::SetTransparent, true)
      .Object("TransparentStyle", &C::GetTransparentStyle, &C::SetTransparentStyle);
}
// Form data creates it by its class name.
ORV_UNIT(TKLXNImageClass, UnitLevel::KlxControls, 5, [] { RegisterClass(TKLXNImage::StaticClass()); },
         [] { UnRegisterClass(TKLXNImage::StaticClass()); });

namespace {
// Placement flags of each style, with the clip bit as a bevelled image uses it.
constexpr WORD kStyleFlags[] = {0x0001, 0x0001, 0x0009, 0x0010, 0x0021, 0x0610, 0x0211, 0x0411};
}  // namespace

TKLXCustomNImage::TKLXCustomNImage(TComponent* AOwner)
    : TKLXBaseImage(AOwner),
      FBitmap(std::make_unique<TBitmap>()),
      FTransparentStyle(std::make_unique<TKLXTransparent>(nullptr)) {
  FBitmap->OnChange = [this](TObject* sender) { ObjectChange(sender); };
  FTransparentStyle->SetOnChange([this](TObject* sender) { ObjectChange(sender); });
  SetColor(clWindow);
  SetParentColor(true);
}

// The handlers capture this, so they are cut off before the members go; a late change would
// otherwise call into a half-destroyed control.
TKLXCustomNImage::~TKLXCustomNImage() {
  FBitmap->OnChange = nullptr;
  FTransparentStyle->SetOnChange(nullptr);
}

void TKLXCustomNImage::SetBitmap(TBitmap* Value) {
  FBitmap->Assign(Value);
}

void TKLXCustomNImage::SetTransparentStyle(TKLXTransparent* Value) { FTransparentStyle->Assign(Value); }

// Linking a control to itself is refused because GetBitmap would call itself without end. The free
// notification lets Notification clear the pointer when the linked control is freed.
void TKLXCustomNImage::SetControl(TKLXCustomNImage* Value) {
  if (Value == this || Value == FControl) return;
  if (FControl != nullptr) FControl->RemoveFreeNotification(this);
  FControl = Value;
  if (FControl != nullptr) FControl->FreeNotification(this);
  RedrawNow();
}

void TKLXCustomNImage::Notification(TComponent* AComponent, TOperation Operation) {
  TKLXBaseImage::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FControl) {
    FControl = nullptr;
    RedrawNow();
  }
}

// Links are followed along the chain: if A links to B and B to C, A shows C's own bitmap.
TBitmap* TKLXCustomNImage::GetBitmap() { return FControl != nullptr ? FControl->GetBitmap() : FBitmap.get(); }

bool TKLXCustomNImage::IsBlank() {
  if (GetControlState().Contains(csPaintCopy) && !ComponentState().Contains(csDesigning)) return false;
  return GetBitmap()->GetEmpty();
}

// Returns true only when it set new bounds. With BevelExt2() at 4, a 100 x 50 bitmap asks for 104
// x 54 and a blank one for 24 x 24; once the bounds match, it returns false and Paint goes on.
bool TKLXCustomNImage::AdjustImageSize() {
  if (GetStyle() != sbAutosize) return false;
  TBitmap* bitmap = GetBitmap();
  const bool blank = IsBlank();
  const int w = (blank ? 20 : bitmap->GetWidth()) + BevelExt2();
  const int h = (blank ? 20 : bitmap->GetHeight()) + BevelExt2();
  if (w == GetWidth() && h == GetHeight()) return false;
  SetBounds(GetLeft(), GetTop(), w, h);
  return true;
}

void TKLXCustomNImage::Paint() {
  if (ComponentState().Contains(csLoading)) return;
  if (AdjustImageSize()) return;  // the new size brings a new paint
  const bool blank = IsBlank();
  if (!GetTransparent()) {
    FillBackground();
  } else if (blank && BevelExt() == 0) {
    TKLXGraphicControl::Paint();
    return;
  }
  // The bevel is drawn for a blank image too, and the rectangle it returns is the area left for
  // the picture.
  const TRect inner = GetBevel()->PaintBevel(GetCanvas(), GetClientRect(), GetTransparent());
  if (blank) return;

  TBitmap* bitmap = GetBitmap();
  WORD flags = 0;
  TColor transColor = clNone;
  switch (FTransparentStyle->GetMode()) {
    case tpRestoreBack:
      flags = KLXDrawTransColor;
      transColor = bitmap->GetTransparentColor();
      break;
    case tpTransparentColor:
      flags = KLXDrawBrushCopy;
      transColor = FTransparentStyle->GetColor();
      break;
    case tpRBTranspColor:
      flags = KLXDrawTransColor;
      transColor = FTransparentStyle->GetColor();
      break;
    default: break;
  }
  TBitmap copy;
  try {
    // The style is the index into kStyleFlags, so the table must keep the enum's order. Without a
    // bevel the clip bit is flipped, not cleared: an entry that has it loses it, one that lacks it
    // gains it.
    WORD placement = kStyleFlags[GetStyle()];
    if (BevelExt() == 0) placement ^= KLXDrawClip;
    flags |= placement;
    if (!GetQuickDraw()) {
      HDC dc = GetCanvas()->GetHandle();
      SelectPalette(dc, bitmap->GetPalette(), TRUE);
      RealizePalette(dc);
    }
    // The effects work on a 24-bit copy; without one the bitmap is drawn as it is.
    TBitmap* source = bitmap;
    TKLXBitmapEffectObject* fx = GetBackFX();
    if (fx != nullptr && fx->Enabled()) {
      copy.Assign(bitmap);
      copy.SetPixelFormat(pf24bit);
      fx->Draw(&copy);
      source = &copy;
    }
    // Top goes in the high word and Left in the low one: Top 3 and Left 5 give 0x00030005. The
    // mask keeps the sign bits of a negative Left out of Top's half.
    const Integer pos = static_cast<Integer>((static_cast<std::uint32_t>(GetTop()) << 16) |
                                             (static_cast<std::uint32_t>(GetLeft()) & 0xFFFF));
    KLXClipDrawBitmap(GetCanvas(), inner, source, transColor, pos, flags);
  } catch (const Exception&) {
    // A picture that cannot be drawn is left as far as it got.
  }
}
