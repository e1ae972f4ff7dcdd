// Pictures of the mini-HTML engine: THTMLPicture keeps the encoded bytes of
// one image (PNG, JPEG, GIF, BMP, ICO), decodes the current frame and steps
// through the frames of an animated GIF; the picture cache of an HTML control
// and the picture container component keep them under keys and names.
//
// GIF frames are read from the file's block structure and drawn over one
// another with their disposal methods, so every frame shows the whole
// picture. Web locators are never fetched: such pictures stay empty.
#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "platform/classes/Collections.h"
#include "platform/classes/Components.h"
#include "platform/rtl/RtlString.h"
#include "platform/vcl/Graphics.h"
#include "platform/win/Threads.h"

class TMemoryStream;
class TGPImage;
class TDownLoadThread;
struct TGifPicture;

using TDownloadProgressEvent = std::function<void(TObject* Sender, DWORD BytesRead, DWORD Size)>;
using TDownloadCancelEvent = std::function<void(TObject* Sender, bool& Cancel)>;
using TDownloadErrorEvent = std::function<void(TObject* Sender, const String& Err)>;

class THTMLPicture : public TGraphic {
  ORV_CLASS(THTMLPicture, TGraphic)

 public:
  THTMLPicture();
  ~THTMLPicture() override;

  void Assign(const TPersistent* Source) override;
  bool GetEmpty() const override { return FIsEmpty; }
  // The decoded picture's size at 96 pixels per inch; 0 without one.
  int GetWidth() const override;
  int GetHeight() const override;
  void SetWidth(int Value) override {}
  void SetHeight(int Value) override {}
  // Decoding failures raise (see the unit's messages).
  void LoadFromStream(TStream* Stream) override;
  void SaveToStream(TStream* Stream) override;
  // A failure leaves the picture empty without raising; GetLoadError tells why.
  void LoadFromFile(const String& FileName) override;
  void LoadFromClipboardFormat() {}
  void SaveToClipboardFormat() {}
  void LoadFromResourceName(HMODULE Instance, const String& ResName);
  void LoadFromResourceID(HMODULE Instance, int ResID);
  void LoadFromURL(const String& Url);

  // The GIF's logical screen when it has one, else the picture's size.
  int MaxWidth() const;
  int MaxHeight() const;
  bool IsGIF() const;
  // Frames of a GIF (counted once); -1 for other pictures.
  int FrameCount();
  int GetFrame() const { return FFrame; }
  void SetFrame(int Value);
  void FrameNext();
  void FramePrev();
  // One animation tick of a tenth of a second; true when the frame changed.
  bool Step();

  bool GetStretch() const { return FStretched; }
  void SetStretch(bool Value) { FStretched = Value; }
  const String& GetID() const { return FID; }
  void SetID(const String& Value) { FID = Value; }
  bool GetIsDB() const { return FIsDB; }
  void SetIsDB(bool Value) { FIsDB = Value; }
  bool GetAsynch() const { return FAsynch; }
  void SetAsynch(bool Value) { FAsynch = Value; }
  bool GetBusy() const { return FThreadBusy; }
  const String& GetURL() const { return FURL; }
  int FrameXPos() const { return FFrameXPos; }
  int FrameYPos() const { return FFrameYPos; }
  int FrameXSize() const { return FFrameXSize; }
  int FrameYSize() const { return FFrameYSize; }
  const String& GetLoadError() const { return FLoadError; }

  TNotifyEvent OnFrameChange;
  TDownloadProgressEvent OnDownLoadProgress;
  TDownloadCancelEvent OnDownLoadCancel;
  TNotifyEvent OnDownLoadComplete;
  TDownloadErrorEvent OnDownLoadError;

 protected:
  void Draw(TCanvas* ACanvas, const TRect& Rect) override;
  void ReadData(TStream* Stream) override;
  void WriteData(TStream* Stream) override;

 private:
  void DecodeCurrentFrame();
  // The frames of the stored GIF, read once; nullptr when it does not read.
  const TGifPicture* Gif();
  int FrameDelay(int Frame);
  void ReleasePicture();
  void ForgetBytes();
  void TakeBytes(TStream* Stream);

  std::unique_ptr<TMemoryStream> FDatastream;
  bool FIsEmpty = true;
  bool FStretched = false;
  std::shared_ptr<TGPImage> FPicture;  // the decoded current frame
  // A GIF's frames as bitmaps, each made once when first shown (its screen
  // in the decoded GIF is then given up): animating copies no pixels.
  std::vector<std::shared_ptr<TGPImage>> FFrameImages;
  int FPictureWidth = 0, FPictureHeight = 0;
  int FLogPixX = 96, FLogPixY = 96;
  String FURL;
  String FID;
  bool FIsDB = false;
  bool FAsynch = true;
  bool FThreadBusy = false;
  int FFrame = 1;
  int FFrameCount = -1;
  int FFrameXPos = 0, FFrameYPos = 0, FFrameXSize = 0, FFrameYSize = 0;
  int FAnimMaxX = 0, FAnimMaxY = 0;
  int FNextCount = -1;
  int FTimerCount = -1;
  String FLoadError;
  std::unique_ptr<TGifPicture> FGif;
  bool FGifRead = false;
  // The download thread, ended and freed with the picture (so that no thread
  // outlives the program's units).
  std::unique_ptr<TDownLoadThread> FDownload;
};

// Stands for loading a picture from the web: it starts at once and does
// nothing; its picture frees it.
class TDownLoadThread : public TThread {
  ORV_CLASS(TDownLoadThread, TThread)

 public:
  explicit TDownLoadThread(THTMLPicture* Picture);
  // Waits for the thread while it is still a download thread.
  ~TDownLoadThread() override;
  THTMLPicture* GetPicture() const { return HTMLPicture; }

 protected:
  void Execute() override {}

 private:
  THTMLPicture* HTMLPicture;
};

// The pictures an HTML control loaded from locators, owned by the cache.
class THTMLPictureCache : public TObject {
  ORV_CLASS(THTMLPictureCache, TObject)

 public:
  ~THTMLPictureCache() override;
  THTMLPicture* AddPicture();
  // The first picture whose ID is exactly ID (case matters), or nullptr.
  THTMLPicture* FindPicture(const String& ID) const;
  void ClearPictures();
  // Steps every picture; true when any changed its frame.
  bool Animate();
  int GetCount() const { return static_cast<int>(FItems.size()); }
  THTMLPicture* GetItem(int Index) const { return FItems.at(Index).get(); }

 private:
  std::vector<std::unique_ptr<THTMLPicture>> FItems;
};

class TPictureItem : public TCollectionItem {
  ORV_CLASS(TPictureItem, TCollectionItem)

 public:
  explicit TPictureItem(TCollection* Collection);
  ~TPictureItem() override;
  void Assign(const TPersistent* Source) override;
  THTMLPicture* GetPicture() const { return FPicture.get(); }
  void SetPicture(THTMLPicture* Value);
  int GetTag() const { return FTag; }
  void SetTag(int Value) { FTag = Value; }
  const String& GetName() const { return FName; }
  void SetName(const String& Value) { FName = Value; }

 private:
  std::unique_ptr<THTMLPicture> FPicture;
  int FTag = 0;
  String FName;
};

class TPictureCollection : public TCollection {
  ORV_CLASS(TPictureCollection, TCollection)

 public:
  explicit TPictureCollection(TComponent* AOwner);
  TPictureItem* Add() { return static_cast<TPictureItem*>(TCollection::Add()); }
  TPictureItem* Insert(int Index) { return static_cast<TPictureItem*>(TCollection::Insert(Index)); }
  TPictureItem* GetItem(int Index) const { return static_cast<TPictureItem*>(Items(Index)); }
  TPersistent* GetOwner() const override;
  bool Animate();

 private:
  TComponent* FOwner;
};

class TPictureContainer : public TComponent {
  ORV_CLASS(TPictureContainer, TComponent)

 public:
  explicit TPictureContainer(TComponent* AOwner);
  ~TPictureContainer() override;
  // The picture of the first item whose name matches without regard to case.
  virtual THTMLPicture* FindPicture(const String& Name);
  TPictureCollection* GetItems() const { return FItems.get(); }
  void SetItems(TPictureCollection* Value);
  String GetVersion() const;
  void SetVersion(const String&) {}

 private:
  std::unique_ptr<TPictureCollection> FItems;
};
