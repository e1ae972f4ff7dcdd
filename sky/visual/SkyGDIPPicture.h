// TGDIPPicture: the picture type of the SKY controls. It keeps an image in
// its encoded form (PNG, JPEG, GIF, BMP, ICO) and draws it through the
// drawing objects, so that alpha and smooth scaling work on any canvas. The
// decoded image is kept until the bytes change.
//
// A LoadFromFile that fails (missing file, bytes that do not decode) leaves
// the picture empty without raising; GetLoadError tells why.
#pragma once
#include <memory>

#include "platform/rtl/RtlString.h"
#include "platform/vcl/Graphics.h"

class TMemoryStream;
class TGPGraphics;
class TGPImage;

class TGDIPPicture : public TGraphic {
  ORV_CLASS(TGDIPPicture, TGraphic)

 public:
  TGDIPPicture();
  ~TGDIPPicture() override;

  void Assign(const TPersistent* Source) override;
  bool GetEmpty() const override { return FIsEmpty; }
  int GetWidth() const override { return FWidth; }
  int GetHeight() const override { return FHeight; }
  void SetWidth(int Value) override {}
  void SetHeight(int Value) override {}
  void LoadFromFile(const String& FileName) override;
  void LoadFromStream(TStream* Stream) override;
  void SaveToStream(TStream* Stream) override;
  void LoadFromClipboardFormat() {}
  void SaveToClipboardFormat() {}

  void LoadFromResourceName(HMODULE Instance, const String& ResName);
  void LoadFromResourceID(HMODULE Instance, int ResID);
  // "RES://<name>" (a resource of the program) or "FILE://<path>"; the scheme
  // in any case. Anything else does nothing.
  void LoadFromURL(const String& Url);

  void DrawImage(TGPGraphics* Graphics, int X, int Y);
  void DrawImageRect(TGPGraphics* Graphics, int X, int Y, int W, int H);
  // Decodes and takes the size; false when there are no bytes.
  bool GetImageSizes();

  const String& GetFileName() const { return FFileName; }
  // Why the last LoadFromFile failed; empty after one that worked.
  const String& GetLoadError() const { return FLoadError; }
  bool GetDoubleBuffered() const { return FDoubleBuffered; }
  void SetDoubleBuffered(bool Value) { FDoubleBuffered = Value; }
  TColor GetBackgroundColor() const { return FBackgroundColor; }
  void SetBackgroundColor(TColor Value) { FBackgroundColor = Value; }
  // The encoded bytes as loaded.
  TMemoryStream* GetDataStream() const { return FDatastream.get(); }

  TNotifyEvent OnClear;

 protected:
  void Draw(TCanvas* ACanvas, const TRect& Rect) override;
  void ReadData(TStream* Stream) override;
  void WriteData(TStream* Stream) override;

 private:
  // The decoded image, or nullptr when the bytes do not decode (or there are none).
  TGPImage* Decoded();
  void BytesChanged();
  void DoClear();

  String FFileName;
  std::unique_ptr<TMemoryStream> FDatastream;
  bool FIsEmpty = true;
  int FWidth = 0;
  int FHeight = 0;
  bool FDoubleBuffered = false;
  TColor FBackgroundColor = clNone;
  String FLoadError;
  std::unique_ptr<TGPImage> FDecoded;
  bool FDecodeTried = false;
};
