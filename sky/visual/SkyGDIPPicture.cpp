// The GDI+ picture: encoded bytes, decoded on demand for drawing and sizes.
#include "sky/visual/SkyGDIPPicture.h"

#include <new>

#include "platform/classes/Resources.h"
#include "platform/classes/TypInfo.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/vcl/Icon.h"
#include "sky/visual/SkyGPObjects.h"

namespace {
// Keeps the encoded bytes in FDatastream as the source of the picture and builds a drawing-library
// image from them on first need. The load paths replace the bytes, call BytesChanged to drop the
// old image, set FIsEmpty and then read the size through GetImageSizes, which decodes. Draw,
// DrawImage and DrawImageRect share that decoded image. New loading code must keep this order, or
// an image of the former bytes stays in use.
constexpr char16_t kNoMemory[] = u"Could not allocate memory for image";
}

ORV_CLASS_IMPL_PUBLISHED_AS(TGDIPPicture, TGraphic, [](TObject*) -> TObject* { return new TGDIPPicture; }) {
  p.Event("OnClear", &TGDIPPicture::OnClear);
}

TGDIPPicture::TGDIPPicture() : FDatastream(std::make_unique<TMemoryStream>()) {}
// Defined here, where TMemoryStream and TGPImage are complete types. Members are destroyed in
// reverse order of declaration, so the decoded image goes before the stream it was read from.
TGDIPPicture::~TGDIPPicture() = default;

// Must follow a change of FDatastream. Clearing FDecodeTried is what lets Decoded try again, after
// a failed attempt too.
void TGDIPPicture::BytesChanged() {
  FDecoded.reset();
  FDecodeTried = false;
}

TGPImage* TGDIPPicture::Decoded() {
  if (FIsEmpty || FDatastream->GetSize() == 0) return nullptr;
  if (!FDecodeTried) {
    // Set before the attempt, so that bytes which fail are not decoded anew at each paint. A throw
    // below also leaves it set, and later calls return nullptr until BytesChanged.
    FDecodeTried = true;
    try {
      FDatastream->SetPosition(0);
      FDecoded = std::make_unique<TGPImage>(FDatastream.get(), false);
    } catch (const EOutOfMemory&) {
      throw Exception(kNoMemory);
    } catch (const std::bad_alloc&) {
      throw Exception(kNoMemory);
    }
    FDatastream->SetPosition(0);
    // The library reports undecodable bytes by status; dropping the image makes the result
    // nullptr.
    if (TGPAccess::LastStatus(FDecoded.get()) != Ok) FDecoded.reset();
  }
  return FDecoded.get();
}

// True means that there are bytes, not that they decode: undecodable bytes give true with a size
// of 0 by 0.
bool TGDIPPicture::GetImageSizes() {
  if (FIsEmpty || FDatastream->GetSize() == 0) return false;
  TGPImage* image = Decoded();
  FWidth = image ? static_cast<int>(image->GetWidth()) : 0;
  FHeight = image ? static_cast<int>(image->GetHeight()) : 0;
  return true;
}

void TGDIPPicture::LoadFromStream(TStream* Stream) {
  if (!Stream) return;
  FDatastream->LoadFromStream(Stream);
  BytesChanged();
  FIsEmpty = false;
  GetImageSizes();
  Changed(this);
}

// FFileName changes on success only. The exception thrown for undecodable bytes is caught below
// like a read error, so its text ends up in FLoadError.
void TGDIPPicture::LoadFromFile(const String& FileName) {
  try {
    FDatastream->LoadFromFile(FileName);
    BytesChanged();
    FIsEmpty = false;
    // Bytes that do not decode are as good as no file.
    if (!Decoded()) throw EInvalidGraphic(u"Das Bild in " + FileName + u" kann nicht gelesen werden");
    FLoadError.clear();
    FFileName = FileName;
    DoClear();
    GetImageSizes();
    Changed(this);
  } catch (const Exception& e) {
    FDatastream->Clear();
    BytesChanged();
    FIsEmpty = true;
    FLoadError = e.Message();
  }
}

void TGDIPPicture::DoClear() {
  if (OnClear) OnClear(this);
}

TPictureLocatorKind PictureLocatorKind(const String& Url, String& Rest) {
  static const struct {
    const char16_t* scheme;
    TPictureLocatorKind kind;
  } kSchemes[] = {{u"RES://", plResource}, {u"FILE://", plFile}};
  const String upper = UpperCase(Url);
  for (const auto& s : kSchemes) {
    if (upper.starts_with(s.scheme)) {
      Rest = Url.substr(std::char_traits<char16_t>::length(s.scheme));
      return s.kind;
    }
  }
  Rest.clear();
  return plOther;
}

void LoadPictureResource(TGraphic* Picture, HMODULE Instance, const String& ResName) {
  // Looks the name up first, so that an unknown name leaves Picture as it was.
  if (!FindResourceData(Instance, RT_RCDATA, ResName).data()) return;
  TResourceStream stream(Instance, ResName, RT_RCDATA);
  Picture->LoadFromStream(&stream);
}

void LoadPictureResource(TGraphic* Picture, HMODULE Instance, int ResID) {
  TResourceStream stream(Instance, ResID, RT_RCDATA);
  Picture->LoadFromStream(&stream);
}

void TGDIPPicture::LoadFromResourceName(HMODULE Instance, const String& ResName) {
  LoadPictureResource(this, Instance, ResName);
}

void TGDIPPicture::LoadFromResourceID(HMODULE Instance, int ResID) { LoadPictureResource(this, Instance, ResID); }

void TGDIPPicture::LoadFromURL(const String& Url) {
  String rest;
  const TPictureLocatorKind kind = PictureLocatorKind(Url, rest);
  if (rest.empty() || kind == plOther) return;
  if (kind == plResource)
    LoadFromResourceName(MainInstance(), rest);
  else
    LoadFromFile(rest);
}

void TGDIPPicture::SaveToStream(TStream* Stream) {
  if (!Stream) return;
  FDatastream->SaveToStream(Stream);
}

void TGDIPPicture::WriteData(TStream* Stream) { SaveToStream(Stream); }

void TGDIPPicture::ReadData(TStream* Stream) {
  if (!Stream) return;
  FDatastream->LoadFromStream(Stream);
  BytesChanged();
  FIsEmpty = false;
  // The size, as a picture loaded from a file has it.
  GetImageSizes();
}

void TGDIPPicture::Assign(const TPersistent* Source) {
  FIsEmpty = true;
  const TGraphic* graphic = nullptr;
  if (auto* picture = dynamic_cast<const TPicture*>(Source)) {
    graphic = picture->GetGraphic();
    // A picture without a graphic counts as nothing at all.
    if (!graphic) Source = nullptr;
  } else if (dynamic_cast<const TBitmap*>(Source) || dynamic_cast<const TIcon*>(Source)) {
    graphic = static_cast<const TGraphic*>(Source);
  }
  if (!Source) {
    FDatastream->Clear();
    BytesChanged();
    Changed(this);
    DoClear();
    return;
  }
  if (auto* other = dynamic_cast<const TGDIPPicture*>(Source)) {
    FDatastream->Clear();
    other->FDatastream->SaveToStream(FDatastream.get());
    BytesChanged();
    FIsEmpty = FDatastream->GetSize() == 0;
    Changed(this);
  } else if (graphic) {
    // A bitmap, an icon or the graphic inside a TPicture is taken over through the bytes it saves;
    // the graphic itself is not kept. The const_cast is there because SaveToStream is not const.
    TMemoryStream saved;
    const_cast<TGraphic*>(graphic)->SaveToStream(&saved);
    FDatastream->LoadFromStream(&saved);
    BytesChanged();
    FIsEmpty = false;
    Changed(this);
  }
  GetImageSizes();
}

void TGDIPPicture::Draw(TCanvas* ACanvas, const TRect& Rect) {
  TGPImage* image = Decoded();
  if (!image || !ACanvas) return;
  if (image->GetFormat() == ifBMP) {
    // Bitmaps are drawn by the canvas, transparent in their bottom-left colour.
    TBitmap bitmap;
    // The bitmap reads from the stream that Decoded uses too, so it is rewound before the read and
    // again on both ways out.
    FDatastream->SetPosition(0);
    try {
      bitmap.LoadFromStream(FDatastream.get());
    } catch (const EInvalidGraphic&) {
      // Bytes the bitmap refuses draw nothing, as undecodable bytes do.
      FDatastream->SetPosition(0);
      return;
    }
    FDatastream->SetPosition(0);
    bitmap.SetTransparentMode(tmAuto);
    bitmap.SetTransparent(true);
    ACanvas->StretchDraw(Rect, &bitmap);
    return;
  }
  TGPGraphics graphics(ACanvas->GetHandle());
  FWidth = static_cast<int>(image->GetWidth());
  FHeight = static_cast<int>(image->GetHeight());
  graphics.DrawImageRect(image, Rect.left, Rect.top, Rect.right - Rect.left, Rect.bottom - Rect.top);
}

void TGDIPPicture::DrawImage(TGPGraphics* Graphics, int X, int Y) {
  if (TGPImage* image = Decoded(); image && Graphics) Graphics->DrawImage(image, X, Y);
}

void TGDIPPicture::DrawImageRect(TGPGraphics* Graphics, int X, int Y, int W, int H) {
  if (TGPImage* image = Decoded(); image && Graphics) Graphics->DrawImageRect(image, X, Y, W, H);
}
