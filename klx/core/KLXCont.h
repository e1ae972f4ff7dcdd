// Containers and KLX image lists: non-visual lists of items (named string
// lists, WAV sounds, whole bitmaps, image strips) with one way of managing
// them, their stream and file forms, the global container that owns one list
// of each kind, and the routines through which controls reach any image list
// (a KLX list by list index and image index, a plain one by image index).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "klx/core/KLXBaseController.h"
#include "klx/core/KLXGraph.h"
#include "klx/core/KLXProcs.h"
#include "platform/vcl/ImgList.h"

class TStringList;
class TStrings;
class TKLXWave;
class TKLXImageListItem;

enum TKLXContainerSource { sdComponent, sdFile, sdAppResource, sdLibResource, sdPath };
template <> PTypeInfo TypeInfoOf<TKLXContainerSource>();
template <> PTypeInfo TypeInfoOf<TKLXSavePixelFormat>();

// The list kinds; each selects a file marker.
inline constexpr BYTE KLXImageListKind = 0;
inline constexpr BYTE KLXBitmapListKind = 1;
inline constexpr BYTE KLXWaveListKind = 2;
inline constexpr BYTE KLXStringListKind = 3;
// What KLXReadContainerHeader answers for a file without a known marker.
inline constexpr BYTE KLXUnknownListKind = 6;

// Flags of an item record's first byte.
inline constexpr BYTE KLXItemCompressed = 0x01;
inline constexpr BYTE KLXItemDescription = 0x02;
inline constexpr BYTE KLXItemIdent = 0x04;
inline constexpr BYTE KLXItemData = 0x08;

// ---- items --------------------------------------------------------------------------

class TKLXListItem : public TKLXCustomComponent {
  ORV_CLASS(TKLXListItem, TKLXCustomComponent)

 public:
  explicit TKLXListItem(TComponent* AOwner);

  const String& GetDescription() const { return FDescription; }
  void SetDescription(const String& value);
  WORD GetIdent() const { return FIdent; }
  void SetIdent(WORD value);
  bool GetCompressed() const { return FCompressed; }
  void SetCompressed(bool value);
  // The position in the owning container; -1 when the owner is not a container.
  int GetListIndex() const;

  virtual bool GetEmpty() const { return false; }
  // The item record: the header, then the data of the item's class.
  virtual void ReadItemData(TStream* stream);
  virtual void WriteItemData(TStream* stream);
  // The first byte of the record.
  virtual BYTE GetItemFlags() const;
  // Drops the item's data.
  virtual void FreeData() {}

  void LoadFromStream(TStream* stream) { ReadItemData(stream); }
  void SaveToStream(TStream* stream) { WriteItemData(stream); }

  void ReadState(TReader* reader) override;
  void Change() override;
  void DefineProperties(TFiler* filer) override;
  bool HasParent() const override { return true; }

 protected:
  // Reads the header; answers the flags.
  BYTE ReadHeader(TStream* stream);
  void WriteHeader(TStream* stream);
  // Copies description, ident and the compressed flag.
  void AssignHeader(const TKLXListItem* source);
  // Sets the field without announcing a change (record reading).
  bool FCompressed = false;

 private:
  String FDescription;
  WORD FIdent = 0;
};

// The colour count a bitmap is written at for a save pixel format (-1: its own form).
int KLXSaveColors(TKLXSavePixelFormat format);
// The record flag of a save pixel format, and the format of record flags.
BYTE KLXPixelFormatFlag(TKLXSavePixelFormat format);
TKLXSavePixelFormat KLXPixelFormatOfFlags(BYTE flags);

class TKLXStringListItem : public TKLXListItem {
  ORV_CLASS(TKLXStringListItem, TKLXListItem)

 public:
  explicit TKLXStringListItem(TComponent* AOwner);
  ~TKLXStringListItem() override;
  void Assign(const TPersistent* source) override;
  TStrings* GetItems() const;
  void SetItems(TStrings* value);
  bool GetEmpty() const override;
  void FreeData() override;
  BYTE GetItemFlags() const override;
  void ReadItemData(TStream* stream) override;
  void WriteItemData(TStream* stream) override;

 private:
  std::unique_ptr<TStringList> FItems;
};

class TKLXWaveListItem : public TKLXListItem {
  ORV_CLASS(TKLXWaveListItem, TKLXListItem)

 public:
  explicit TKLXWaveListItem(TComponent* AOwner);
  ~TKLXWaveListItem() override;
  void Assign(const TPersistent* source) override;
  TKLXWave* GetWave() const { return FWave.get(); }
  void SetWave(TKLXWave* value);
  bool GetEmpty() const override;
  void FreeData() override;
  BYTE GetItemFlags() const override;
  void ReadItemData(TStream* stream) override;
  void WriteItemData(TStream* stream) override;

 private:
  std::unique_ptr<TKLXWave> FWave;
};

class TKLXBitmapListItem : public TKLXListItem {
  ORV_CLASS(TKLXBitmapListItem, TKLXListItem)

 public:
  explicit TKLXBitmapListItem(TComponent* AOwner);
  ~TKLXBitmapListItem() override;
  void Assign(const TPersistent* source) override;
  TBitmap* GetBitmap() const { return FBitmap.get(); }
  void SetBitmap(TBitmap* value);
  TKLXSavePixelFormat GetPixelFormat() const { return FPixelFormat; }
  void SetPixelFormat(TKLXSavePixelFormat value);
  bool GetEmpty() const override;
  void FreeData() override;
  BYTE GetItemFlags() const override;
  void ReadItemData(TStream* stream) override;
  void WriteItemData(TStream* stream) override;
  void ReadState(TReader* reader) override;

 private:
  std::unique_ptr<TBitmap> FBitmap;
  TKLXSavePixelFormat FPixelFormat = spfDefault;
};

// ---- item management shared by both list families ---------------------------------------

// The items of a container or KLX image list. The items are components owned
// by the list; the list frees the items it removes.
class TKLXItemList {
 public:
  struct TEvents {
    std::function<void()> beginUpdate;
    std::function<void(bool)> endUpdate;  // true: announce the change
    std::function<void()> change;
  };
  TKLXItemList(TComponent* owner, TClass itemClass, BYTE kind, TEvents events);
  ~TKLXItemList();

  int Count() const { return static_cast<int>(FItems.size()); }
  // Raises EListError for an index outside the list.
  TKLXListItem* Get(int index) const;
  TClass ItemClass() const { return FItemClass; }
  BYTE Kind() const { return FKind; }

  int Add(TKLXListItem* value);
  void AddList(const TKLXItemList& other);
  // Clear, then copies of the other list's items, announced once.
  void AssignItems(const TKLXItemList& other);
  void Clear();
  void Delete(int index);
  int IndexOf(const TKLXListItem* value) const;
  void Insert(int index, TKLXListItem* value);
  void Move(int oldIndex, int newIndex);
  // Forgets an item that is being freed elsewhere.
  void Forget(TComponent* item);
  void GetChildren(const TGetChildProc& proc) const;

  void SaveItems(TStream* stream, bool withOffsets) const;
  void LoadItems(TStream* stream, bool withOffsets);
  // The list file: marker, count, offset table, records. `className` names the
  // list in the error of a wrong marker.
  void SaveToFile(const String& fileName) const;
  void LoadFromFile(const String& fileName, const String& className);

 private:
  TKLXListItem* NewItem();
  // Runs `step` inside the owner's update bracket, which ends with a change
  // notification also when the step fails.
  template <class Step>
  void InUpdate(Step step) {
    FEvents.beginUpdate();
    try {
      step();
    } catch (...) {
      FEvents.endUpdate(true);
      throw;
    }
    FEvents.endUpdate(true);
  }
  TComponent* FOwner;
  TClass FItemClass;
  BYTE FKind;
  TEvents FEvents;
  std::vector<TKLXListItem*> FItems;
};

// ---- containers ---------------------------------------------------------------------------

class TKLXCustomContainer : public TKLXBaseController {
  ORV_CLASS(TKLXCustomContainer, TKLXBaseController)

 public:
  ~TKLXCustomContainer() override;
  void Assign(const TPersistent* source) override;

  virtual int GetCount() const { return FItems.Count(); }
  virtual bool GetEmpty() const { return FItems.Count() == 0; }
  virtual TKLXListItem* GetListItem(int index) const { return FItems.Get(index); }
  virtual void LoadItems(TStream* stream, bool withOffsets) { FItems.LoadItems(stream, withOffsets); }
  virtual void SaveItems(TStream* stream, bool withOffsets) { FItems.SaveItems(stream, withOffsets); }

  int Add(TKLXListItem* value) { return FItems.Add(value); }
  void AddList(TKLXCustomContainer* value) { FItems.AddList(value->FItems); }
  void Clear() { FItems.Clear(); }
  void Delete(int index) { FItems.Delete(index); }
  int IndexOf(const TKLXListItem* value) const { return FItems.IndexOf(value); }
  void Insert(int index, TKLXListItem* value) { FItems.Insert(index, value); }
  void Move(int oldIndex, int newIndex) { FItems.Move(oldIndex, newIndex); }

  void LoadFromFile(const String& fileName) { FItems.LoadFromFile(fileName, ClassName()); }
  void SaveToFile(const String& fileName) { FItems.SaveToFile(fileName); }
  void LoadFromStream(TStream* stream) { LoadItems(stream, false); }
  void SaveToStream(TStream* stream) { SaveItems(stream, false); }

  bool GetDefaultCompressed() const { return FDefaultCompressed; }
  void SetDefaultCompressed(bool value) { FDefaultCompressed = value; }
  TKLXPathPrefix GetFilePrefix() const { return FFilePrefix; }
  void SetFilePrefix(TKLXPathPrefix value);
  TKLXContainerSource GetSource() const { return FSource; }
  void SetSource(TKLXContainerSource value);
  const String& GetFileName() const { return FFileName; }
  void SetFileName(const String& value) { FFileName = value; }
  BYTE GetListKind() const { return FItems.Kind(); }

  void GetChildren(const TGetChildProc& proc, TComponent* root) override { FItems.GetChildren(proc); }
  TComponent* GetChildOwner() override { return this; }
  void Notification(TComponent* component, TOperation operation) override;

 protected:
  TKLXCustomContainer(TComponent* AOwner, TClass itemClass, BYTE kind);

 private:
  bool FDefaultCompressed = false;
  TKLXPathPrefix FFilePrefix = ppProgram;
  TKLXContainerSource FSource = sdComponent;
  String FFileName;
  TKLXItemList FItems;
};

class TKLXStringList : public TKLXCustomContainer {
  ORV_CLASS(TKLXStringList, TKLXCustomContainer)

 public:
  explicit TKLXStringList(TComponent* AOwner);
};

class TKLXWaveList : public TKLXCustomContainer {
  ORV_CLASS(TKLXWaveList, TKLXCustomContainer)

 public:
  explicit TKLXWaveList(TComponent* AOwner);
};

// ---- KLX image lists ---------------------------------------------------------------------

class TKLXCustomImageList : public TCustomImageList, public IKLXComponent {
  ORV_CLASS(TKLXCustomImageList, TCustomImageList)

 public:
  ~TKLXCustomImageList() override;
  void Assign(const TPersistent* source) override;
  void DefineProperties(TFiler* filer) override;

  TKLXPackageID getKLXPackage() override;
  long QueryInterface(const TGUID& iid, void** obj) override;
  int _AddRef() override { return TCustomImageList::_AddRef(); }
  int _Release() override { return TCustomImageList::_Release(); }

  virtual int GetCount() const { return FItems.Count(); }
  virtual bool GetEmpty() const { return FItems.Count() == 0; }
  virtual TKLXListItem* GetListItem(int index) const { return FItems.Get(index); }
  virtual void LoadItems(TStream* stream, bool withOffsets) { FItems.LoadItems(stream, withOffsets); }
  virtual void SaveItems(TStream* stream, bool withOffsets) { FItems.SaveItems(stream, withOffsets); }

  // The image operations, by list index and image index.
  virtual TCanvas* BmpCanvas(int index) = 0;
  virtual TRect ItemRect(int index, int item) = 0;
  virtual int Dimensions(int index, BYTE tp) = 0;
  virtual int ItemCount(int index) = 0;
  virtual bool IsValidItem(int index, int item) = 0;
  virtual void GetBitmapItem(int index, int item, TBitmap* tb) = 0;
  virtual bool Masked(int index) = 0;
  virtual HPALETTE Palette(int index) = 0;
  virtual TColor TransparentColor(int index, int item) = 0;
  virtual TColor GetColorAtPoint(const TPoint& aPoint, int index, int item) = 0;
  virtual void Draw(TCanvas* canvas, int x, int y, int listIndex, int index) = 0;
  virtual TRect DrawExt(TCanvas* canvas, const TRect& target, WORD flags, int listIndex, int index) = 0;
  virtual void ClipDraw(TCanvas* canvas, const TRect& target, WORD flags, Integer pos, TColor transColor,
                        int listIndex, int index) = 0;

  // The platform list's own image operations stay reachable beside the items'.
  using TCustomImageList::Add;
  using TCustomImageList::Insert;
  int Add(TKLXListItem* value) { return FItems.Add(value); }
  void AddList(TKLXCustomImageList* value) { FItems.AddList(value->FItems); }
  void Clear() override { FItems.Clear(); }
  void Delete(int index) override { FItems.Delete(index); }
  int IndexOf(const TKLXListItem* value) const { return FItems.IndexOf(value); }
  void Insert(int index, TKLXListItem* value) { FItems.Insert(index, value); }
  void Move(int oldIndex, int newIndex) override { FItems.Move(oldIndex, newIndex); }

  void LoadFromFile(const String& fileName) { FItems.LoadFromFile(fileName, ClassName()); }
  void SaveToFile(const String& fileName) { FItems.SaveToFile(fileName); }
  void LoadFromStream(TStream* stream) { LoadItems(stream, false); }
  void SaveToStream(TStream* stream) { SaveItems(stream, false); }

  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate(bool aValue);
  bool IsUpdating() const { return FUpdateCount > 0; }

  const String& GetAbout() const { return FAbout; }
  void SetAbout(const String& value) { FAbout = value; }
  bool GetDefaultCompressed() const { return FDefaultCompressed; }
  void SetDefaultCompressed(bool value) { FDefaultCompressed = value; }
  TKLXPathPrefix GetFilePrefix() const { return FFilePrefix; }
  void SetFilePrefix(TKLXPathPrefix value);
  TKLXContainerSource GetSource() const { return FSource; }
  void SetSource(TKLXContainerSource value);
  const String& GetFileName() const { return FFileName; }
  void SetFileName(const String& value) { FFileName = value; }
  int GetIndex() const { return FIndex; }
  // Raises EInvalidGraphicOperation for a value not below Count.
  void SetIndex(int value);
  TKLXSavePixelFormat GetDefaultPixelFormat() const { return FDefaultPixelFormat; }
  void SetDefaultPixelFormat(TKLXSavePixelFormat value) { FDefaultPixelFormat = value; }
  TNotifyEvent GetOnChange() const { return OnChange; }
  void SetOnChange(const TNotifyEvent& value) { OnChange = value; }
  BYTE GetListKind() const { return FItems.Kind(); }

  void GetChildren(const TGetChildProc& proc, TComponent* root) override { FItems.GetChildren(proc); }
  TComponent* GetChildOwner() override { return this; }
  void Notification(TComponent* component, TOperation operation) override;

 protected:
  TKLXCustomImageList(TComponent* AOwner, TClass itemClass, BYTE kind);
  void Change() override;
  // Back to the first item, whatever the list holds.
  void ResetIndex() { FIndex = 0; }
  // The image data of the platform list is not part of form data.
  void ReadData(TStream*) override {}
  void WriteData(TStream*) override {}

 private:
  String FAbout;
  WORD FUpdateCount = 0;
  bool FDefaultCompressed = false;
  TKLXPathPrefix FFilePrefix = ppProgram;
  TKLXContainerSource FSource = sdComponent;
  String FFileName;
  TKLXItemList FItems;
  int FIndex = 0;
  TKLXSavePixelFormat FDefaultPixelFormat = spfDefault;
};

class TKLXImageList : public TKLXCustomImageList {
  ORV_CLASS(TKLXImageList, TKLXCustomImageList)

 public:
  explicit TKLXImageList(TComponent* AOwner);
  void Assign(const TPersistent* source) override;
  // The strip at Index.
  TKLXImageListItem* GetItem() const;
  TKLXImageListItem* Strip(int index) const;

  TCanvas* BmpCanvas(int index) override;
  TRect ItemRect(int index, int item) override;
  int Dimensions(int index, BYTE tp) override;
  int ItemCount(int index) override;
  bool IsValidItem(int index, int item) override;
  void GetBitmapItem(int index, int item, TBitmap* tb) override;
  bool Masked(int index) override;
  HPALETTE Palette(int index) override;
  TColor TransparentColor(int index, int item) override;
  TColor GetColorAtPoint(const TPoint& aPoint, int index, int item) override;
  void Draw(TCanvas* canvas, int x, int y, int listIndex, int index) override;
  TRect DrawExt(TCanvas* canvas, const TRect& target, WORD flags, int listIndex, int index) override;
  void ClipDraw(TCanvas* canvas, const TRect& target, WORD flags, Integer pos, TColor transColor, int listIndex,
                int index) override;
};

class TKLXBitmapList : public TKLXCustomImageList {
  ORV_CLASS(TKLXBitmapList, TKLXCustomImageList)

 public:
  explicit TKLXBitmapList(TComponent* AOwner);
  // The bitmap of the item at Index.
  TBitmap* GetItem() const;
  TKLXBitmapListItem* Entry(int index) const;

  TCanvas* BmpCanvas(int index) override;
  TRect ItemRect(int index, int item) override;
  int Dimensions(int index, BYTE tp) override;
  int ItemCount(int index) override;
  bool IsValidItem(int index, int item) override;
  void GetBitmapItem(int index, int item, TBitmap* tb) override;
  bool Masked(int index) override { return false; }
  HPALETTE Palette(int index) override;
  TColor TransparentColor(int index, int item) override;
  TColor GetColorAtPoint(const TPoint& aPoint, int index, int item) override;
  void Draw(TCanvas* canvas, int x, int y, int listIndex, int index) override;
  TRect DrawExt(TCanvas* canvas, const TRect& target, WORD flags, int listIndex, int index) override;
  void ClipDraw(TCanvas* canvas, const TRect& target, WORD flags, Integer pos, TColor transColor, int listIndex,
                int index) override;
};

// ---- the global container --------------------------------------------------------------------

class TKLXContainer : public TKLXBaseController {
  ORV_CLASS(TKLXContainer, TKLXBaseController)

 public:
  explicit TKLXContainer(TComponent* AOwner);
  ~TKLXContainer() override;

  TKLXBitmapList* GetBitmapList() const { return FBitmapList; }
  void SetBitmapList(TKLXBitmapList* value) { FBitmapList->Assign(value); }
  TKLXImageList* GetImageList() const { return FImageList; }
  void SetImageList(TKLXImageList* value) { FImageList->Assign(value); }
  TKLXWaveList* GetWaveList() const { return FWaveList; }
  void SetWaveList(TKLXWaveList* value) { FWaveList->Assign(value); }
  TKLXStringList* GetStringList() const { return FStringList; }
  void SetStringList(TKLXStringList* value) { FStringList->Assign(value); }

  void SubObjectChange(TObject* sender) override;

 private:
  TKLXBitmapList* FBitmapList;
  TKLXImageList* FImageList;
  TKLXStringList* FStringList;
  TKLXWaveList* FWaveList;
};

// The container the program starts with; nil before the unit starts.
TKLXContainer* KLXGlobalContainer();

// ---- image-list routines ----------------------------------------------------------------------

void KLXImageListClipDraw(TCanvas* canvas, const TRect& rect, WORD flags, Integer pos, TColor transColor,
                          TCustomImageList* imageList, int listIndex, int imageIndex);
HPALETTE KLXImageListPalette(TCustomImageList* imageList, int listIndex);
bool KLXImageListValidItem(TCustomImageList* imageList, int listIndex, int imageIndex);
void GetImageListBitmap(TCustomImageList* imageList, int listIndex, int imageIndex, TBitmap* bitmap);
int KLXImageListWidth(TCustomImageList* imageList, int listIndex);
int KLXImageListHeight(TCustomImageList* imageList, int listIndex);
int KLXImageListCount(TCustomImageList* imageList, int listIndex);
bool IsGlobalContainerList(TCustomImageList* imageList);

// ---- stream forms ----------------------------------------------------------------------------

void KLXWriteInteger(TStream* stream, Integer value);
Integer KLXReadInteger(TStream* stream);
void KLXWriteByte(TStream* stream, BYTE value);
BYTE KLXReadByte(TStream* stream);

// Blocks: an Int32 length and the content, or the content compressed.
// Colors -1 writes the bitmap's own BMP form, 2, 16, 256 or 65536 a BMP image
// built at that depth.
void KLXWriteBitmapBlock(TStream* stream, TBitmap* bitmap, bool compressed, int colors);
void KLXReadBitmapBlock(TStream* stream, TBitmap* bitmap, bool compressed);
void KLXWriteStringsBlock(TStream* stream, TStrings* strings, bool compressed);
void KLXReadStringsBlock(TStream* stream, TStrings* strings, bool compressed);
void KLXWriteWaveBlock(TStream* stream, TKLXWave* wave, bool compressed);
void KLXReadWaveBlock(TStream* stream, TKLXWave* wave, bool compressed);
// Writes the BMP image of the bitmap at the depth of `colors` (0: its own) and rewinds the stream.
void KLXBitmapToDIBStream(TStream* stream, TBitmap* bitmap, int colors);

// The file marker of a list kind (9 bytes: length 8 and the characters).
const char* KLXListMarker(BYTE kind);
void KLXWriteListMarker(TStream* stream, BYTE kind);
// Reads a marker and raises "Datei <fileName> kann nicht geöffnet werden:
// <className>" unless it is the marker of `kind`.
void KLXReadListMarker(TStream* stream, BYTE kind, const String& fileName, const String& className);
// Reads a list file's marker and offset table; answers the kind, or
// KLXUnknownListKind when the marker is not known.
BYTE KLXReadContainerHeader(const String& fileName, Integer& count, std::vector<Integer>* offsets);
// Reads the record at table entry `index` into `item`; false without a table.
bool KLXReadItemAt(TStream* stream, const std::vector<Integer>* offsets, int index, TKLXListItem* item);
// Reads item `index` of a list file of the given kind; with no table given the
// file's own is read (and a file of another kind raises).
bool KLXReadItemFromFile(const String& fileName, BYTE kind, const std::vector<Integer>* offsets,
                         TKLXListItem* item, int index);

// Form data references to the global lists.
void KLXWriteGlobalListRef(TWriter* writer, TCustomImageList* imageList);
TCustomImageList* KLXReadGlobalListRef(TReader* reader);
