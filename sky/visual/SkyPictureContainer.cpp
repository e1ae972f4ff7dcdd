// HTML pictures, their frames, the picture cache and the picture container.
#include "sky/visual/SkyPictureContainer.h"

#include <algorithm>
#include <new>

#include "platform/classes/ClassRegistry.h"
#include "platform/classes/Resources.h"
#include "platform/classes/TypInfo.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdiplus/GifDecoder.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/rtl/UnitRegistry.h"
#include "sky/visual/SkyGDIPPicture.h"
#include "sky/visual/SkyGPObjects.h"
#include "sky/visual/SkyStyle.h"

namespace {

constexpr char16_t kNoMemory[] = u"Could not allocate memory for image";
constexpr char16_t kInvalidFormat[] = u"Could not load image. Invalid format";
constexpr int kHimetricPerInch = 2540;
constexpr int kScreenPixelsPerInch = 96;
// An animation tick is a tenth of a second; GIF delays count hundredths.
constexpr int kHundredthsPerTick = 10;

}  // namespace

// The factory ignores the owner it is handed: a THTMLPicture starts empty and belongs to whoever
// asked for it.
ORV_CLASS_IMPL_FACTORY(THTMLPicture, TGraphic, [](TObject*) -> TObject* { return new THTMLPicture; })
ORV_CLASS_IMPL(TDownLoadThread, TThread)
ORV_CLASS_IMPL(THTMLPictureCache, TObject)
ORV_CLASS_IMPL_PUBLISHED_AS(TPictureItem, TCollectionItem, [](TObject* owner) -> TObject* {
  // An owner that is not a TCollection casts to nullptr, and the item is then constructed without
  // a collection.
  return new TPictureItem(dynamic_cast<TCollection*>(owner));
}) {
  p.Object("Picture", &TPictureItem::GetPicture, &TPictureItem::SetPicture)
      .Int("Tag", &TPictureItem::GetTag, &TPictureItem::SetTag, 0)
      .Str("Name", &TPictureItem::GetName, &TPictureItem::SetName);
}
ORV_CLASS_IMPL(TPictureCollection, TCollection)
ORV_COMPONENT_IMPL_PUBLISHED(TPictureContainer, TComponent) {
  // Version is published with a setter that discards its argument, so a value read from form data
  // never replaces the built-in one.
  p.Object("Items", &TPictureContainer::GetItems, &TPictureContainer::SetItems)
      .Str("Version", &TPictureContainer::GetVersion, &TPictureContainer::SetVersion);
}
// Form data creates it by its class name.
ORV_UNIT(TPictureContainerClass, UnitLevel::SkyVisual, 5, [] { RegisterClass(TPictureContainer::StaticClass()); },
         [] { UnRegisterClass(TPictureContainer::StaticClass()); });

// ---- THTMLPicture ------------------------------------------------------------------
THTMLPicture::THTMLPicture() : FDatastream(std::make_unique<TMemoryStream>()) {}
// Defined here, where the types held by unique_ptr are complete. FDownload is declared last and so
// destroyed first: its thread has been waited for before the other fields go.
THTMLPicture::~THTMLPicture() = default;

// Drops only this reference. The bitmap of a GIF frame lives on in FFrameImages and is used again
// when that frame comes back.
void THTMLPicture::ReleasePicture() {
  FPicture.reset();
  FPictureWidth = FPictureHeight = 0;
}

// Must follow every change of FDatastream and precede the next decode, or frames of the old bytes
// would be shown for the new ones. FFrame and the animation counters are left as they are.
void THTMLPicture::ForgetBytes() {
  // New bytes: the frames and their count belong to the old ones.
  FGif.reset();
  FFrameImages.clear();
  FGifRead = false;
  FFrameCount = -1;
}

void THTMLPicture::TakeBytes(TStream* Stream) {
  FDatastream->LoadFromStream(Stream);
  ForgetBytes();
}

// Looks only at the signature, which GIF87a and GIF89a share in its first four characters. A true
// result does not promise that the frames can be decoded; Gif() finds that out.
bool THTMLPicture::IsGIF() const {
  if (FDatastream->GetSize() < 5) return false;
  const auto* d = static_cast<const char*>(FDatastream->GetMemory());
  return d[0] == 'G' && d[1] == 'I' && d[2] == 'F' && d[3] == '8';
}

const TGifPicture* THTMLPicture::Gif() {
  if (!FGifRead) {
    // Set before decoding, so that bytes that fail are tried once and not again on each call.
    // Until ForgetBytes, later calls return the stored nullptr.
    FGifRead = true;
    try {
      FGif = std::make_unique<TGifPicture>(
          DecodeGif(FDatastream->GetMemory(), static_cast<std::size_t>(FDatastream->GetSize())));
    } catch (const EInvalidGraphic&) {
      FGif.reset();
    }
  }
  return FGif.get();
}

int THTMLPicture::FrameCount() {
  // -1 means not counted yet. A picture that is no GIF returns -1 without storing anything, while
  // a GIF that cannot be decoded stores 0.
  if (FFrameCount != -1) return FFrameCount;
  if (!IsGIF()) return -1;
  const TGifPicture* gif = Gif();
  FFrameCount = gif ? static_cast<int>(gif->frames.size()) : 0;
  return FFrameCount;
}

// Frame counts from 1, so frame 1 is frames[0]. The delay is in hundredths of a second; -1 means
// no GIF or no such frame.
int THTMLPicture::FrameDelay(int Frame) {
  const TGifPicture* gif = IsGIF() ? Gif() : nullptr;
  if (!gif || Frame < 1 || Frame > static_cast<int>(gif->frames.size())) return -1;
  return gif->frames[Frame - 1].delay;
}

void THTMLPicture::DecodeCurrentFrame() {
  FFrameXPos = FFrameYPos = FAnimMaxX = FAnimMaxY = 0;
  // Released before decoding, so a failure that raises leaves no picture instead of the previous
  // frame.
  ReleasePicture();
  try {
    // A GIF that our own decoder rejects has a count of 0 and goes to the other branch, where GDI+
    // gets a try at the same bytes.
    if (IsGIF() && FrameCount() >= 1) {
      const TGifPicture& gif = *Gif();
      // FFrame may hold any number, since SetFrame stores it unchecked. With 3 frames, 7 gives
      // index 2 and 0 gives index 0; FFrame itself is not corrected.
      const int index = std::clamp(FFrame, 1, static_cast<int>(gif.frames.size())) - 1;
      const TGifFrame& frame = gif.frames[index];
      FAnimMaxX = gif.screenWidth;
      FAnimMaxY = gif.screenHeight;
      FFrameXPos = frame.left;
      FFrameYPos = frame.top;
      FFrameXSize = frame.width;
      FFrameYSize = frame.height;
      // The frame as it shows: the whole logical screen.
      FFrameImages.resize(gif.frames.size());
      // A reference into the vector, so the bitmap made below is kept in the frame's slot. When
      // the animation comes round again the slot is filled and only the pointer is shared.
      std::shared_ptr<TGPImage>& image = FFrameImages[index];
      if (!image) {
        TSurface& pixels = FGif->frames[index].screen;
        GpBitmap* native = nullptr;
        const Status s = GdipCreateBitmapFromScan0(pixels.width, pixels.height, pixels.width * 4,
                                                   PixelFormat32bppARGB,
                                                   reinterpret_cast<BYTE*>(pixels.pixels.data()), &native);
        if (s == OutOfMemory) throw Exception(kNoMemory);
        if (s != Ok) throw Exception(kInvalidFormat);
        image = std::make_shared<TGPBitmap>(native);
        pixels = TSurface();
      }
      FPicture = image;
    } else {
      FDatastream->SetPosition(0);
      auto image = std::make_unique<TGPImage>(FDatastream.get(), false);
      FDatastream->SetPosition(0);
      // The constructor reports a failure through the status, not by raising, so it must be
      // checked before the image is taken over.
      const Status s = TGPAccess::LastStatus(image.get());
      if (s == OutOfMemory) throw Exception(kNoMemory);
      if (s != Ok) throw Exception(kInvalidFormat);
      FPicture = std::move(image);
    }
  } catch (const std::bad_alloc&) {
    // Turned into Exception because that is what LoadFromFile catches; a bare bad_alloc would pass
    // through it.
    throw Exception(kNoMemory);
  } catch (const EOutOfMemory&) {
    throw Exception(kNoMemory);
  }
  FPictureWidth = static_cast<int>(FPicture->GetWidth());
  FPictureHeight = static_cast<int>(FPicture->GetHeight());
}

int THTMLPicture::GetWidth() const {
  if (!FPicture) return 0;
  // MulDiv rounds to nearest at both steps: 100 pixels become 2646 hundredths of a millimetre, and
  // at 96 pixels per inch 100 pixels again.
  return MulDiv(MulDiv(FPictureWidth, kHimetricPerInch, kScreenPixelsPerInch), FLogPixX, kHimetricPerInch);
}

int THTMLPicture::GetHeight() const {
  if (!FPicture) return 0;
  return MulDiv(MulDiv(FPictureHeight, kHimetricPerInch, kScreenPixelsPerInch), FLogPixY, kHimetricPerInch);
}

int THTMLPicture::MaxWidth() const {
  if (!FPicture) return 0;
  // DecodeCurrentFrame leaves FAnimMaxX at 0 for anything but a decoded GIF, so 0 selects the
  // picture's own width.
  return FAnimMaxX ? FAnimMaxX : GetWidth();
}

int THTMLPicture::MaxHeight() const {
  if (!FPicture) return 0;
  return FAnimMaxY ? FAnimMaxY : GetHeight();
}

void THTMLPicture::LoadFromStream(TStream* Stream) {
  if (!Stream) return;
  TakeBytes(Stream);
  FIsEmpty = false;
  DecodeCurrentFrame();
  // Reached only when decoding succeeded; listeners hear nothing of a load that raised.
  Changed(this);
}

void THTMLPicture::LoadFromFile(const String& FileName) {
  try {
    FDatastream->LoadFromFile(FileName);
    ForgetBytes();
    FIsEmpty = false;
    DecodeCurrentFrame();
    FLoadError.clear();
    Changed(this);
  } catch (const Exception& e) {
    // Bytes, decoded frames and current picture go together, so that nothing of the failed file
    // can be saved or drawn later.
    FDatastream->Clear();
    ForgetBytes();
    ReleasePicture();
    FIsEmpty = true;
    FLoadError = e.Message();
  }
}

// Same steps as LoadFromStream, but without the Changed notification.
void THTMLPicture::ReadData(TStream* Stream) {
  if (!Stream) return;
  TakeBytes(Stream);
  FIsEmpty = false;
  DecodeCurrentFrame();
}

void THTMLPicture::SaveToStream(TStream* Stream) {
  if (Stream) FDatastream->SaveToStream(Stream);
}

void THTMLPicture::WriteData(TStream* Stream) { SaveToStream(Stream); }

void THTMLPicture::LoadFromResourceName(HMODULE Instance, const String& ResName) {
  LoadPictureResource(this, Instance, ResName);
}

void THTMLPicture::LoadFromResourceID(HMODULE Instance, int ResID) { LoadPictureResource(this, Instance, ResID); }

void THTMLPicture::LoadFromURL(const String& Url) {
  String rest;
  const TPictureLocatorKind kind = PictureLocatorKind(Url, rest);
  if (kind != plOther) {
    // Set before loading, so the picture can be found under its locator even if the load fails.
    FID = Url;
    if (rest.empty()) return;
    if (kind == plResource)
      LoadFromResourceName(MainInstance(), rest);
    else
      LoadFromFile(rest);
  } else if (!FAsynch) {
    FURL = Url;
    FID = Url;
  } else if (!FThreadBusy) {
    FURL = Url;
    FThreadBusy = true;
    FDownload = std::make_unique<TDownLoadThread>(this);
  }
}

// The one place that fires OnFrameChange; Step reports a new frame through its result instead.
// Without stored bytes only the number is kept, for a later load to use.
void THTMLPicture::SetFrame(int Value) {
  FFrame = Value;
  if (FDatastream->GetSize() > 0) {
    DecodeCurrentFrame();
    if (OnFrameChange) OnFrameChange(this);
  }
}

// Moves the number only, wrapping from the last frame to 1. FPicture still shows the old frame
// until DecodeCurrentFrame runs.
void THTMLPicture::FrameNext() { FFrame = FFrame < FrameCount() ? FFrame + 1 : 1; }

void THTMLPicture::FramePrev() { FFrame = FFrame >= 2 ? FFrame - 1 : FrameCount(); }

bool THTMLPicture::Step() {
  // Reads the stored count, which DecodeCurrentFrame has filled for a GIF. Still pictures have -1
  // and leave here.
  if (FFrameCount < 2 || FIsEmpty) return false;
  if (FNextCount == -1) FNextCount = FrameDelay(FFrame);
  bool changed = false;
  // FNextCount is a running deadline on the same clock as FTimerCount, not a single delay. With
  // delays of 20 and the counter starting at -1, the calls compare -10, 0, 10 and 20 with 20, so
  // the fourth changes the frame. The deadline becomes 40 and is met two ticks later.
  if (FTimerCount * kHundredthsPerTick >= FNextCount) {
    FrameNext();
    DecodeCurrentFrame();
    FNextCount += FrameDelay(FFrame);
    changed = true;
  }
  ++FTimerCount;
  return changed;
}

void THTMLPicture::Assign(const TPersistent* Source) {
  FIsEmpty = true;
  ReleasePicture();
  // Back to -1, so Step starts its clock afresh and fetches the first delay again.
  FFrameCount = FNextCount = FTimerCount = -1;
  SetFrame(1);
  if (!Source) {
    FDatastream->Clear();
    ForgetBytes();
    return;
  }
  if (auto* other = dynamic_cast<const THTMLPicture*>(Source)) {
    FStretched = other->FStretched;
    FFrame = other->FFrame;
    FID = other->FID;
    FDatastream->Clear();
    // Only the encoded bytes are copied. This picture decodes its own frames and shares no bitmap
    // with the source.
    other->FDatastream->SaveToStream(FDatastream.get());
    ForgetBytes();
    // An empty picture gives an empty one; there is nothing to decode.
    FIsEmpty = FDatastream->GetSize() == 0;
    if (!FIsEmpty) DecodeCurrentFrame();
    Changed(this);
  } else if (auto* picture = dynamic_cast<const TPicture*>(Source)) {
    if (TGraphic* graphic = picture->GetGraphic()) {
      TMemoryStream saved;
      graphic->SaveToStream(&saved);
      // Saving leaves the position at the end; loading has to start at the first byte.
      saved.SetPosition(0);
      LoadFromStream(&saved);
    }
  }
}

void THTMLPicture::Draw(TCanvas* ACanvas, const TRect& Rect) {
  // Both tests are needed: LoadFromStream clears FIsEmpty before decoding, so a load that raised
  // leaves it false with no FPicture.
  if (FIsEmpty || !FPicture || !ACanvas) return;
  const HDC dc = ACanvas->GetHandle();
  TGPGraphics graphics(dc);
  if (FStretched) {
    graphics.DrawImage(FPicture.get(), TGPRectF{static_cast<float>(Rect.left), static_cast<float>(Rect.top),
                                                static_cast<float>(Rect.right - Rect.left),
                                                static_cast<float>(Rect.bottom - Rect.top)});
    return;
  }
  // The natural size for the canvas's resolution.
  const int w = MulDiv(MulDiv(FPictureWidth, kHimetricPerInch, kScreenPixelsPerInch), GetDeviceCaps(dc, LOGPIXELSX),
                       kHimetricPerInch);
  const int h = MulDiv(MulDiv(FPictureHeight, kHimetricPerInch, kScreenPixelsPerInch), GetDeviceCaps(dc, LOGPIXELSY),
                       kHimetricPerInch);
  graphics.DrawImage(FPicture.get(), TGPRectF{static_cast<float>(Rect.left), static_cast<float>(Rect.top),
                                              static_cast<float>(w), static_cast<float>(h)});
}

// ---- TDownLoadThread --------------------------------------------------------------------
TDownLoadThread::TDownLoadThread(THTMLPicture* Picture) : TThread(true), HTMLPicture(Picture) { Start(); }

TDownLoadThread::~TDownLoadThread() {
  Terminate();
  // Must happen in this destructor: once it ends, the derived part whose Execute the thread runs
  // is gone.
  WaitFor();
}

// ---- THTMLPictureCache ---------------------------------------------------------------------
THTMLPictureCache::~THTMLPictureCache() { ClearPictures(); }

// The cache keeps ownership. The returned pointer survives further additions, as the vector moves
// only the unique_ptrs, and ends with ClearPictures.
THTMLPicture* THTMLPictureCache::AddPicture() {
  FItems.push_back(std::make_unique<THTMLPicture>());
  return FItems.back().get();
}

THTMLPicture* THTMLPictureCache::FindPicture(const String& ID) const {
  for (const auto& p : FItems)
    if (p->GetID() == ID) return p.get();
  return nullptr;
}

void THTMLPictureCache::ClearPictures() { FItems.clear(); }

bool THTMLPictureCache::Animate() {
  bool changed = false;
  // Step stands first on purpose: with changed on the left, the first change would short-circuit
  // and stop the clocks of the remaining pictures.
  for (const auto& p : FItems) changed = p->Step() || changed;
  return changed;
}

// ---- items, collection, container -------------------------------------------------------------
TPictureItem::TPictureItem(TCollection* Collection)
    : TCollectionItem(Collection), FPicture(std::make_unique<THTMLPicture>()) {}
TPictureItem::~TPictureItem() = default;

void TPictureItem::Assign(const TPersistent* Source) {
  const auto* other = dynamic_cast<const TPictureItem*>(Source);
  // Raised for nullptr too, and before any field is touched, so a refused source leaves the item
  // as it was.
  if (!other) throw EInvalidCast(u"Ungültige Typumwandlung");
  FName = other->FName;
  FTag = other->FTag;
  FPicture->Assign(other->FPicture.get());
}

// Copies the content into the item's own picture; the caller keeps Value, and pointers from
// GetPicture stay valid.
void TPictureItem::SetPicture(THTMLPicture* Value) { FPicture->Assign(Value); }

TPictureCollection::TPictureCollection(TComponent* AOwner)
    : TCollection(TPictureItem::StaticClass()), FOwner(AOwner) {}

TPersistent* TPictureCollection::GetOwner() const { return FOwner; }

bool TPictureCollection::Animate() {
  bool changed = false;
  // As in the cache, Step comes first so that every item gets its tick.
  for (int i = 0; i < Count(); ++i) changed = GetItem(i)->GetPicture()->Step() || changed;
  return changed;
}

TPictureContainer::TPictureContainer(TComponent* AOwner)
    : TComponent(AOwner), FItems(std::make_unique<TPictureCollection>(this)) {}
TPictureContainer::~TPictureContainer() = default;

THTMLPicture* TPictureContainer::FindPicture(const String& Name) {
  // Folded once here, while item names are folded at each comparison. An empty Name finds the
  // first item without a name.
  const String key = UpperCase(Name);
  for (int i = 0; i < FItems->Count(); ++i)
    if (UpperCase(FItems->GetItem(i)->GetName()) == key) return FItems->GetItem(i)->GetPicture();
  return nullptr;
}

// Copies the items into the container's own collection; Value stays with the caller.
void TPictureContainer::SetItems(TPictureCollection* Value) { FItems->Assign(Value); }

String TPictureContainer::GetVersion() const { return PackedVersion(0x01000000u); }
