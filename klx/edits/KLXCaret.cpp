// The KLX caret over the thread's system caret.
#include "klx/edits/KLXCaret.h"

#include "klx/controls/KLXCustomControl.h"
#include "klx/core/KLXCont.h"
#include "klx/core/KLXGraph.h"
#include "platform/classes/TypInfo.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/ImgList.h"
#include "platform/win/WinUser.h"

// Shapes, shows and moves the one caret Windows gives a thread, on behalf of an owner control. The
// size and style setters just store values; BuildCaret turns them into a system caret, and Enable
// calls it when none is built yet. FCreated records that this object built a caret, so a new style
// or size shows after DestroyCaret and Enable, or after another BuildCaret.
ORV_ENUM_TYPEINFO(TKLXCaretStyles, u"csDefault", u"csBlock", u"csUnder", u"csOver", u"csBitmap", u"csUnderBlock")
ORV_ENUM_TYPEINFO(TKLXCaretBitmap, u"cbBmpSize", u"cbTile", u"cbStretch")

// The blink rate has no stored default: it starts as the system's rate.
ORV_CLASS_IMPL_PUBLISHED(TKLXCaret, TKLXObject) {
  using C = TKLXCaret;
  p.Int("BlinkRate", &C::GetBlinkRate, &C::SetBlinkRate)
      .Enum("Style", &C::GetStyle, &C::SetStyle, csDefault)
      .Int("Width", &C::GetWidth, &C::SetWidth, 2)
      .Int("Height", &C::GetHeight, &C::SetHeight, 10)
      .Object("ImageList", &C::GetImageList, &C::SetImageList)
      .Int("ImageIndex", &C::GetImageIndex, &C::SetImageIndex, 0)
      .Int("ListIndex", &C::GetListIndex, &C::SetListIndex, 0)
      .Enum("CaretBmpMode", &C::GetCaretBmpMode, &C::SetCaretBmpMode, cbBmpSize)
      .Object("Bitmap", &C::GetBitmap, &C::SetBitmap)
      .Bool("CanEnable", &C::GetCanEnable, &C::SetCanEnable, true);
}

namespace {
// Thickness of the line carets (default, under and over).
constexpr int kLineCaret = 1;
}  // namespace

TKLXCaret::TKLXCaret(TKLXCustomControl* AOwner)
    : TKLXObject(AOwner), FBitmap(std::make_unique<TBitmap>()), FOwner(AOwner) {
  FOldBlinkRate = static_cast<WORD>(GetCaretBlinkTime());
  FBlinkRate = FOldBlinkRate;
}

// The owner must still be alive here, because DestroyCaret asks it for its window.
TKLXCaret::~TKLXCaret() { DestroyCaret(); }

// Takes over rate, size and style; the picture, the image list and the position stay. A source of
// another type is ignored.
void TKLXCaret::Assign(const TPersistent* Source) {
  if (auto* c = dynamic_cast<const TKLXCaret*>(Source)) {
    FBlinkRate = c->FBlinkRate;
    FWidth = c->FWidth;
    FHeight = c->FHeight;
    FStyle = c->FStyle;
  }
}

bool TKLXCaret::OwnerHasWindow() const { return FOwner && FOwner->HandleAllocated(); }

void TKLXCaret::SetWord(int Index, WORD Value) {
  switch (Index) {
    case 0: FWidth = Value; break;
    case 1: FHeight = Value; break;
    case 2: FImageIndex = Value; break;
    case 3: FListIndex = Value; break;
    case 4: FFontHeight = Value; break;
    default: break;
  }
}

void TKLXCaret::SetInteger(int Index, int Value) {
  if (Index == 0)
    FPos.y = Value;
  else
    FPos.x = Value;
}

void TKLXCaret::SetImageList(TCustomImageList* Value) {
  FImageList = Value;
  if (Value && FOwner) Value->FreeNotification(FOwner);
}

void TKLXCaret::SetBitmap(TBitmap* Value) {
  if (!FBitmap) FBitmap = std::make_unique<TBitmap>();
  FBitmap->Assign(Value);
}

void TKLXCaret::BuildCaret() {
  if (!OwnerHasWindow()) return;
  const HWND wnd = FOwner->GetHandle();
  FCreated = true;
  switch (FStyle) {
    // The line caret takes its height from FontHeight, not from Height.
    case csDefault: ::CreateCaret(wnd, nullptr, kLineCaret, FFontHeight); break;
    case csBlock:
    case csUnderBlock: ::CreateCaret(wnd, nullptr, FWidth, FHeight); break;
    case csUnder:
    case csOver: ::CreateCaret(wnd, nullptr, FWidth, kLineCaret); break;
    case csBitmap:
      if (FCaretBmp == cbBmpSize) {
        ::CreateCaret(wnd, FBitmap->GetHandle(), FBitmap->GetWidth(), FBitmap->GetHeight());
      } else {
        ::DestroyCaret();
        // The system caret may still use the old FHBmp, so it is destroyed before that bitmap is
        // replaced. FHBmp is a member because its handle must live as long as the caret does.
        FHBmp = std::make_unique<TBitmap>();
        FHBmp->SetSize(FWidth, FHeight);
        TRect out;
        KLXDrawBitmapExt(FHBmp->GetCanvas(), TRect{0, 0, FWidth, FHeight}, FBitmap.get(), out, clNone,
                         FCaretBmp == cbTile ? KLXDrawTile : KLXDrawStretch);
        ::CreateCaret(wnd, FHBmp->GetHandle(), FWidth, FHeight);
      }
      break;
  }
  // The caret blinks at its own rate; the shared blink time stays as it is.
  SetCaretOwnBlinkTime(FBlinkRate);
}

void TKLXCaret::Enable() {
  if (!FOwner || FOwner->ComponentState().Contains(csDesigning) || !FCanEnable) return;
  FEnabled = true;
  // Without a window nothing is built and FCreated stays false, so a later Enable tries again.
  if (!FCreated) BuildCaret();
  if (!OwnerHasWindow()) return;
  SetCaretOwnBlinkTime(FBlinkRate);
  ::ShowCaret(FOwner->GetHandle());
}

void TKLXCaret::Disable() {
  FEnabled = false;
  // Windows adds up hides: two calls here need two ShowCaret calls before the caret is seen again.
  if (OwnerHasWindow()) ::HideCaret(FOwner->GetHandle());
}

void TKLXCaret::SetCaretPos(int X, int Y) {
  // The thread has one caret, so without this check an unfocused control would move the caret of
  // another one.
  if (FOwner && FOwner->Focused()) ::SetCaretPos(X, Y);
}

void TKLXCaret::DestroyCaret() {
  // Only a caret this object built: the thread's caret may be another window's by now.
  if (FCreated && OwnerHasWindow()) ::DestroyCaret();
  // Cleared even when the window is gone, so the next Enable builds a caret on the new window.
  FCreated = false;
  FEnabled = false;
}

void TKLXCaret::GetIMLChange(TObject*) {
  if (!FBitmap) FBitmap = std::make_unique<TBitmap>();
  // Without a list the picture set through Bitmap stays.
  if (FImageList) GetImageListBitmap(FImageList, FListIndex, FImageIndex, FBitmap.get());
}
