// List items, the item management both list families share, the containers
// and the global container.
#include "klx/core/KLXCont.h"

#include <algorithm>

#include "klx/core/KLXWave.h"
#include "klx/core/KLXGraphInternal.h"
#include "platform/classes/ClassRegistry.h"
#include "platform/classes/Filer.h"
#include "platform/classes/TypInfo.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtilsFormat.h"
#include "platform/rtl/UnitRegistry.h"

ORV_ENUM_TYPEINFO(TKLXContainerSource, u"sdComponent", u"sdFile", u"sdAppResource", u"sdLibResource", u"sdPath")
ORV_ENUM_TYPEINFO(TKLXSavePixelFormat, u"spfDefault", u"spfMono", u"spf4bit", u"spf8bit", u"spf16bit")

namespace {
// Set when the unit starts and null again once it ends, so code that may run outside that span has
// to test it, as SubObjectChange does.
TKLXContainer* gContainer = nullptr;

// WriteHeader stores the description's length in one byte, and 255 is the largest value that fits.
constexpr int kMaxDescription = 255;
// Indexed by TKLXSavePixelFormat, so the order must follow that enum. The values use the upper
// four bits of the record's first byte, because the KLXItem flags take the lower four.
constexpr BYTE kPixelFormatFlags[] = {0x00, 0x10, 0x20, 0x40, 0x80};
// Colour counts, indexed by the same enum as the flags above; a new format needs an entry in both
// tables.
constexpr int kSaveColors[] = {-1, 2, 16, 256, 65536};
}  // namespace

// The container has no owner that would free it, so the closing part of the unit has to delete it.
ORV_UNIT(KLXCont, UnitLevel::KlxCore, 120, [] { gContainer = new TKLXContainer(nullptr); }, [] {
  delete gContainer;
  gContainer = nullptr;
});

TKLXContainer* KLXGlobalContainer() { return gContainer; }

int KLXSaveColors(TKLXSavePixelFormat format) { return kSaveColors[format]; }
BYTE KLXPixelFormatFlag(TKLXSavePixelFormat format) { return kPixelFormatFlags[format]; }
// Tests the formats upward from spfMono, so the lowest format bit set decides. spfDefault is left
// out of the loop because its flag is 0 and can't match. For flags 0x4A the tests with 0x10 and
// 0x20 fail and 0x40 matches, which gives spf8bit.
TKLXSavePixelFormat KLXPixelFormatOfFlags(BYTE flags) {
  for (int f = spfMono; f <= spf16bit; ++f)
    if (flags & kPixelFormatFlags[f]) return static_cast<TKLXSavePixelFormat>(f);
  return spfDefault;
}

// ---- TKLXListItem -------------------------------------------------------------------------

ORV_COMPONENT_IMPL(TKLXListItem, TKLXCustomComponent)

TKLXListItem::TKLXListItem(TComponent* AOwner) : TKLXCustomComponent(AOwner) {}

void TKLXListItem::SetDescription(const String& value) {
  if (klx::detail::StoreChanged(FDescription, value)) Change();
}

void TKLXListItem::SetIdent(WORD value) {
  if (klx::detail::StoreChanged(FIdent, value)) Change();
}

void TKLXListItem::SetCompressed(bool value) {
  if (klx::detail::StoreChanged(FCompressed, value)) Change();
}

// Looks for a TKLXCustomContainer as owner only. An item owned by a KLX image list therefore gets
// -1 as well, since that class belongs to another family.
int TKLXListItem::GetListIndex() const {
  const auto* list = dynamic_cast<const TKLXCustomContainer*>(Owner());
  return list ? list->IndexOf(this) : -1;
}

// Derived items add their own bits to this result. A bit set here promises that the matching part
// follows in the record, so WriteHeader and ReadHeader must handle the same bits in the same
// order.
BYTE TKLXListItem::GetItemFlags() const {
  BYTE flags = 0;
  if (FCompressed) flags |= KLXItemCompressed;
  if (!FDescription.empty()) flags |= KLXItemDescription;
  if (FIdent != 0) flags |= KLXItemIdent;
  return flags;
}

// The flags come from the virtual GetItemFlags, so the data and pixel format bits of derived items
// land in the first byte too. An uncompressed base item with description "abc" and ident 7 gives
// the byte 0x06, the length 3, the three characters and then the integer 7.
void TKLXListItem::WriteHeader(TStream* stream) {
  const BYTE flags = GetItemFlags();
  KLXWriteByte(stream, flags);
  if (flags & KLXItemDescription) {
    AnsiString text = StringToAnsi(FDescription);
    // The limit applies to the converted ANSI text, not to the String: 300 bytes are cut to 255,
    // and the length byte below matches what is written.
    if (text.size() > kMaxDescription) text.resize(kMaxDescription);
    KLXWriteByte(stream, static_cast<BYTE>(text.size()));
    stream->WriteBuffer(text.data(), static_cast<Integer>(text.size()));
  }
  if (flags & KLXItemIdent) KLXWriteInteger(stream, FIdent);
}

// Sets the fields directly, so no change is announced while a record is read. Parts missing from
// the record are reset, which keeps a reused item from holding on to old values. Callers use the
// returned flags to learn whether a data block follows.
BYTE TKLXListItem::ReadHeader(TStream* stream) {
  const BYTE flags = KLXReadByte(stream);
  FCompressed = (flags & KLXItemCompressed) != 0;
  FDescription.clear();
  if (flags & KLXItemDescription) {
    AnsiString text(KLXReadByte(stream), '\0');
    if (!text.empty()) stream->ReadBuffer(text.data(), static_cast<Integer>(text.size()));
    FDescription = AnsiToString(text);
  }
  // The ident is stored as a full integer, but only its low 16 bits are kept.
  FIdent = (flags & KLXItemIdent) ? static_cast<WORD>(KLXReadInteger(stream)) : 0;
  return flags;
}

// Announces nothing itself; the Assign methods call Change once, after the data has been copied
// too.
void TKLXListItem::AssignHeader(const TKLXListItem* source) {
  FCompressed = source->FCompressed;
  FDescription = source->FDescription;
  FIdent = source->FIdent;
}

void TKLXListItem::ReadItemData(TStream* stream) { ReadHeader(stream); }
void TKLXListItem::WriteItemData(TStream* stream) { WriteHeader(stream); }

void TKLXListItem::DefineProperties(TFiler* filer) {
  TKLXCustomComponent::DefineProperties(filer);
  // Both callbacks go through the virtual record methods, so a derived item stores its data here
  // without defining a property of its own.
  filer->DefineBinaryProperty(
      u"Internal", [this](TStream* s) { ReadItemData(s); }, [this](TStream* s) { WriteItemData(s); }, true);
}

// The item joins its parent's list only after its own state has been read. The IndexOf tests
// prevent a second entry, which would make the list delete the same item twice. Two casts are
// needed because containers and image lists share no list base class.
void TKLXListItem::ReadState(TReader* reader) {
  TKLXCustomComponent::ReadState(reader);
  if (auto* container = dynamic_cast<TKLXCustomContainer*>(reader->GetParent())) {
    if (container->IndexOf(this) < 0) container->Add(this);
  } else if (auto* images = dynamic_cast<TKLXCustomImageList*>(reader->GetParent())) {
    if (images->IndexOf(this) < 0) images->Add(this);
  }
}

// The container's handler receives the item as sender, not the container.
void TKLXListItem::Change() {
  TKLXCustomComponent::Change();
  if (auto* container = dynamic_cast<TKLXCustomContainer*>(Owner()))
    if (container->GetOnChange()) container->GetOnChange()(this);
}

// ---- TKLXStringListItem --------------------------------------------------------------------

ORV_COMPONENT_IMPL_PUBLISHED(TKLXStringListItem, TKLXListItem) {
  p.Object("Items", &TKLXStringListItem::GetItems, &TKLXStringListItem::SetItems)
      .Str("Description", &TKLXStringListItem::GetDescription, &TKLXStringListItem::SetDescription)
      .Int("Ident", &TKLXStringListItem::GetIdent, &TKLXStringListItem::SetIdent, 0);
}

TKLXStringListItem::TKLXStringListItem(TComponent* AOwner) : TKLXListItem(AOwner), FItems(new TStringList) {}
TKLXStringListItem::~TKLXStringListItem() = default;

TStrings* TKLXStringListItem::GetItems() const { return FItems.get(); }
// Copies the lines into the item's own list; the caller keeps ownership of `value`.
void TKLXStringListItem::SetItems(TStrings* value) { FItems->Assign(value); }
bool TKLXStringListItem::GetEmpty() const { return FItems->GetCount() == 0; }
void TKLXStringListItem::FreeData() { FItems->Clear(); }

// Another item replaces header and lines and announces the change. A bare TStrings replaces just
// the lines: description, ident and compressed flag stay, and Change isn't called.
void TKLXStringListItem::Assign(const TPersistent* source) {
  if (const auto* item = dynamic_cast<const TKLXStringListItem*>(source)) {
    AssignHeader(item);
    FItems->Assign(item->FItems.get());
    Change();
  } else if (const auto* strings = dynamic_cast<const TStrings*>(source)) {
    FItems->Assign(strings);
  } else {
    TKLXListItem::Assign(source);
  }
}

// The data bit tells ReadItemData whether a block follows the header, so it must depend on the
// same GetEmpty test that WriteItemData uses.
BYTE TKLXStringListItem::GetItemFlags() const {
  return TKLXListItem::GetItemFlags() | (GetEmpty() ? 0 : KLXItemData);
}

void TKLXStringListItem::WriteItemData(TStream* stream) {
  WriteHeader(stream);
  if (!GetEmpty()) KLXWriteStringsBlock(stream, FItems.get(), FCompressed);
}

// ReadHeader has to run first, because it sets the FCompressed value that the block reader is
// given. A record without data empties the list, so no earlier lines remain.
void TKLXStringListItem::ReadItemData(TStream* stream) {
  if (ReadHeader(stream) & KLXItemData)
    KLXReadStringsBlock(stream, FItems.get(), FCompressed);
  else
    FItems->Clear();
}

// ---- TKLXWaveListItem ----------------------------------------------------------------------

ORV_COMPONENT_IMPL_PUBLISHED(TKLXWaveListItem, TKLXListItem) {
  p.Object("Wave", &TKLXWaveListItem::GetWave, &TKLXWaveListItem::SetWave)
      .Str("Description", &TKLXWaveListItem::GetDescription, &TKLXWaveListItem::SetDescription)
      .Int("Ident", &TKLXWaveListItem::GetIdent, &TKLXWaveListItem::SetIdent, 0);
}

// The wave is created without a component owner, which leaves the unique_ptr as the one place that
// frees it.
TKLXWaveListItem::TKLXWaveListItem(TComponent* AOwner) : TKLXListItem(AOwner), FWave(new TKLXWave(nullptr)) {}
TKLXWaveListItem::~TKLXWaveListItem() = default;

void TKLXWaveListItem::SetWave(TKLXWave* value) { FWave->Assign(value); }
bool TKLXWaveListItem::GetEmpty() const { return FWave->GetEmpty(); }
void TKLXWaveListItem::FreeData() { FWave->FreeWave(); }

// Copies header and sound before the single Change, so a handler sees the finished item.
void TKLXWaveListItem::Assign(const TPersistent* source) {
  if (const auto* item = dynamic_cast<const TKLXWaveListItem*>(source)) {
    AssignHeader(item);
    FWave->Assign(item->FWave.get());
    Change();
    return;
  }
  TKLXListItem::Assign(source);
}

BYTE TKLXWaveListItem::GetItemFlags() const {
  return TKLXListItem::GetItemFlags() | (GetEmpty() ? 0 : KLXItemData);
}

void TKLXWaveListItem::WriteItemData(TStream* stream) {
  WriteHeader(stream);
  if (!GetEmpty()) KLXWriteWaveBlock(stream, FWave.get(), FCompressed);
}

// Follows the same order as the string item: the header supplies FCompressed for the block, and a
// record without data frees the sound held so far.
void TKLXWaveListItem::ReadItemData(TStream* stream) {
  if (ReadHeader(stream) & KLXItemData)
    KLXReadWaveBlock(stream, FWave.get(), FCompressed);
  else
    FWave->FreeWave();
}

// ---- TKLXBitmapListItem ----------------------------------------------------------------------

ORV_COMPONENT_IMPL_PUBLISHED(TKLXBitmapListItem, TKLXListItem) {
  p.Object("Bitmap", &TKLXBitmapListItem::GetBitmap, &TKLXBitmapListItem::SetBitmap)
      .Bool("Compressed", &TKLXBitmapListItem::GetCompressed, &TKLXBitmapListItem::SetCompressed, false)
      .Int("Ident", &TKLXBitmapListItem::GetIdent, &TKLXBitmapListItem::SetIdent, 0)
      .Str("Description", &TKLXBitmapListItem::GetDescription, &TKLXBitmapListItem::SetDescription)
      .Enum("PixelFormat", &TKLXBitmapListItem::GetPixelFormat, &TKLXBitmapListItem::SetPixelFormat, spfDefault);
}

TKLXBitmapListItem::TKLXBitmapListItem(TComponent* AOwner) : TKLXListItem(AOwner), FBitmap(new TBitmap) {}
TKLXBitmapListItem::~TKLXBitmapListItem() = default;

void TKLXBitmapListItem::SetBitmap(TBitmap* value) { FBitmap->Assign(value); }

void TKLXBitmapListItem::SetPixelFormat(TKLXSavePixelFormat value) {
  if (klx::detail::StoreChanged(FPixelFormat, value)) Change();
}

bool TKLXBitmapListItem::GetEmpty() const { return !FBitmap || FBitmap->GetEmpty(); }
// Replaces the bitmap object instead of emptying it, so a pointer obtained from GetBitmap is no
// longer valid afterwards. Reading a record without data does the same.
void TKLXBitmapListItem::FreeData() { FBitmap = std::make_unique<TBitmap>(); }

void TKLXBitmapListItem::Assign(const TPersistent* source) {
  if (const auto* item = dynamic_cast<const TKLXBitmapListItem*>(source)) {
    AssignHeader(item);
    FBitmap->Assign(item->FBitmap.get());
    // Set directly and not through SetPixelFormat, which would announce a change of its own before
    // the one below.
    FPixelFormat = item->FPixelFormat;
    Change();
    return;
  }
  TKLXListItem::Assign(source);
}

// Packs all the record's flags into one byte. A compressed spf8bit item with a picture but no
// description or ident gives 0x01 | 0x40 | 0x08 = 0x49.
BYTE TKLXBitmapListItem::GetItemFlags() const {
  return TKLXListItem::GetItemFlags() | KLXPixelFormatFlag(FPixelFormat) | (GetEmpty() ? 0 : KLXItemData);
}

void TKLXBitmapListItem::WriteItemData(TStream* stream) {
  WriteHeader(stream);
  if (GetEmpty()) return;
  // The format sets the depth, and spfDefault gives -1, the bitmap's own form. A monochrome bitmap
  // saved as spf8bit is written with 256 colours when uncompressed, but with 2 when compressed.
  int colors = KLXSaveColors(FPixelFormat);
  // The compressed form always builds a monochrome picture at two colours.
  if (FCompressed && colors != -1 && FBitmap->GetMonochrome()) colors = 2;
  KLXWriteBitmapBlock(stream, FBitmap.get(), FCompressed, colors);
}

// The pixel format has no field of its own in the record and is recovered from the upper bits of
// the flags byte.
void TKLXBitmapListItem::ReadItemData(TStream* stream) {
  const BYTE flags = ReadHeader(stream);
  FPixelFormat = KLXPixelFormatOfFlags(flags);
  if (flags & KLXItemData)
    KLXReadBitmapBlock(stream, FBitmap.get(), FCompressed);
  else
    FBitmap = std::make_unique<TBitmap>();
}

void TKLXBitmapListItem::ReadState(TReader* reader) { TKLXListItem::ReadState(reader); }

// ---- TKLXItemList -----------------------------------------------------------------------------

TKLXItemList::TKLXItemList(TComponent* owner, TClass itemClass, BYTE kind, TEvents events)
    : FOwner(owner), FItemClass(itemClass), FKind(kind), FEvents(std::move(events)) {
  // Registered so that form data can create the items by class name.
  RegisterClass(itemClass);
}

// The items are moved out of FItems first. Freeing one can lead back to Forget through the owner's
// Notification, which would otherwise erase from the vector during the loop. No change is
// announced, as the owner is going away.
TKLXItemList::~TKLXItemList() {
  std::vector<TKLXListItem*> items;
  items.swap(FItems);
  for (TKLXListItem* item : items) delete item;
}

// Delete and Move also rely on this check to reject a bad index before they alter the list.
TKLXListItem* TKLXItemList::Get(int index) const {
  if (index < 0 || index >= Count()) throw EListError(Format(u"List index out of bounds (%d)", {index}));
  return FItems[index];
}

// The new item is owned by the list's component but is not yet in FItems; the caller has to insert
// it.
TKLXListItem* TKLXItemList::NewItem() {
  auto* item = dynamic_cast<TKLXListItem*>(CreateInstance(FItemClass, FOwner));
  if (!item) throw EInvalidCast(u"Invalid class typecast");
  return item;
}

// Null adds a new, empty item of the list's class. An item must not be added twice, because the
// list deletes every entry it holds.
int TKLXItemList::Add(TKLXListItem* value) {
  if (!value) value = NewItem();
  FItems.push_back(value);
  FEvents.change();
  return Count() - 1;
}

void TKLXItemList::AddList(const TKLXItemList& other) {
  InUpdate([&] {
    // A copy of the items: the other list may be this one.
    const std::vector<TKLXListItem*> items = other.FItems;
    for (TKLXListItem* source : items) {
      TKLXListItem* item = NewItem();
      // Pushed directly, since Add would fire the list's change event for each item; the update
      // bracket announces the change at its end.
      FItems.push_back(item);
      item->Assign(source);
    }
  });
}

// `other` must be a different list, because Clear empties this one before anything is copied.
// AddList opens a second update bracket inside this one, so the owner's BeginUpdate and EndUpdate
// have to nest.
void TKLXItemList::AssignItems(const TKLXItemList& other) {
  InUpdate([&] {
    Clear();
    AddList(other);
  });
}

// Swaps the items out for the same reason as the destructor. The change event fires once at the
// end, even if the list was already empty.
void TKLXItemList::Clear() {
  std::vector<TKLXListItem*> items;
  items.swap(FItems);
  for (TKLXListItem* item : items) delete item;
  FEvents.change();
}

void TKLXItemList::Delete(int index) {
  TKLXListItem* item = Get(index);
  // Erased before the delete, so a Forget caused by freeing the item finds nothing more to remove.
  FItems.erase(FItems.begin() + index);
  delete item;
  FEvents.change();
}

int TKLXItemList::IndexOf(const TKLXListItem* value) const {
  const auto it = std::find(FItems.begin(), FItems.end(), value);
  return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
}

// An index equal to Count appends. The range is checked before NewItem, so a bad index creates no
// item.
void TKLXItemList::Insert(int index, TKLXListItem* value) {
  if (index < 0 || index > Count()) throw EListError(Format(u"List index out of bounds (%d)", {index}));
  if (!value) value = NewItem();
  FItems.insert(FItems.begin() + index, value);
  FEvents.change();
}

void TKLXItemList::Move(int oldIndex, int newIndex) {
  if (oldIndex == newIndex) return;
  TKLXListItem* item = Get(oldIndex);
  // Called only for its range check, before the list is touched.
  Get(newIndex);
  FItems.erase(FItems.begin() + oldIndex);
  // `newIndex` counts positions after the removal: in A, B, C, D a move from 0 to 2 leaves B, C, D
  // and then gives B, C, A, D.
  FItems.insert(FItems.begin() + newIndex, item);
  FEvents.change();
}

// Neither deletes the item nor announces a change. A component that isn't in the list is ignored,
// so Notification can pass on whatever is being removed.
void TKLXItemList::Forget(TComponent* item) {
  const auto it = std::find(FItems.begin(), FItems.end(), item);
  if (it != FItems.end()) FItems.erase(it);
}

void TKLXItemList::GetChildren(const TGetChildProc& proc) const {
  for (TKLXListItem* item : FItems) proc(item);
}

// ---- containers -------------------------------------------------------------------------------

ORV_CLASS_IMPL(TKLXCustomContainer, TKLXBaseController)

TKLXCustomContainer::TKLXCustomContainer(TComponent* AOwner, TClass itemClass, BYTE kind)
    : TKLXBaseController(AOwner),
      FItems(this, itemClass, kind,
             {[this] { BeginUpdate(); }, [this](bool announce) { EndUpdate(announce); }, [this] { Change(); }}) {}

TKLXCustomContainer::~TKLXCustomContainer() = default;

void TKLXCustomContainer::Notification(TComponent* component, TOperation operation) {
  TKLXBaseController::Notification(component, operation);
  if (operation == opRemove) FItems.Forget(component);
}

void TKLXCustomContainer::Assign(const TPersistent* source) {
  const auto* other = dynamic_cast<const TKLXCustomContainer*>(source);
  // Accepts a source of the same class or of an ancestor, so the item classes fit. File prefix,
  // source and file name are not copied.
  if (other && ClassType()->InheritsFrom(other->ClassType())) {
    FDefaultCompressed = other->FDefaultCompressed;
    FItems.AssignItems(other->FItems);
    return;
  }
  TKLXBaseController::Assign(source);
}

void TKLXCustomContainer::SetFilePrefix(TKLXPathPrefix value) {
  if (klx::detail::StoreChanged(FFilePrefix, value)) Change();
}

void TKLXCustomContainer::SetSource(TKLXContainerSource value) {
  if (value == FSource) return;
  // Changing the source drops the data of the items but keeps the items themselves. While a form
  // is loading the data stays, as it may have been read just before this property.
  if (!ComponentState().Contains(csLoading))
    for (int i = 0; i < FItems.Count(); ++i) FItems.Get(i)->FreeData();
  FSource = value;
  Change();
}

ORV_COMPONENT_IMPL_PUBLISHED(TKLXStringList, TKLXCustomContainer) {
  p.Bool("DefaultCompressed", &TKLXStringList::GetDefaultCompressed, &TKLXStringList::SetDefaultCompressed, false);
}
// Form data creates it by its class name.
ORV_UNIT(TKLXStringListClass, UnitLevel::KlxCore, 5, [] { RegisterClass(TKLXStringList::StaticClass()); },
         [] { UnRegisterClass(TKLXStringList::StaticClass()); });

TKLXStringList::TKLXStringList(TComponent* AOwner)
    : TKLXCustomContainer(AOwner, TKLXStringListItem::StaticClass(), KLXStringListKind) {}

ORV_COMPONENT_IMPL_PUBLISHED(TKLXWaveList, TKLXCustomContainer) {
  p.Bool("DefaultCompressed", &TKLXWaveList::GetDefaultCompressed, &TKLXWaveList::SetDefaultCompressed, false);
}
// Form data creates it by its class name.
ORV_UNIT(TKLXWaveListClass, UnitLevel::KlxCore, 5, [] { RegisterClass(TKLXWaveList::StaticClass()); },
         [] { UnRegisterClass(TKLXWaveList::StaticClass()); });

TKLXWaveList::TKLXWaveList(TComponent* AOwner)
    : TKLXCustomContainer(AOwner, TKLXWaveListItem::StaticClass(), KLXWaveListKind) {}

// ---- TKLXContainer ------------------------------------------------------------------------------

ORV_COMPONENT_IMPL(TKLXContainer, TKLXBaseController)

TKLXContainer::TKLXContainer(TComponent* AOwner)
    : TKLXBaseController(AOwner),
      FBitmapList(new TKLXBitmapList(this)),
      FImageList(new TKLXImageList(this)),
      FStringList(new TKLXStringList(this)),
      FWaveList(new TKLXWaveList(this)) {
  // Attached only after all four lists exist, because SubObjectChange compares the sender with
  // each of the list pointers.
  FBitmapList->SetOnChange(SubObjectHandler());
  FImageList->SetOnChange(SubObjectHandler());
  FStringList->SetOnChange(SubObjectHandler());
  FWaveList->SetOnChange(SubObjectHandler());
}

// All handlers are detached before the first delete, so a late change can't reach SubObjectChange
// and make it use a list that is already freed.
TKLXContainer::~TKLXContainer() {
  FBitmapList->SetOnChange(nullptr);
  FImageList->SetOnChange(nullptr);
  FStringList->SetOnChange(nullptr);
  FWaveList->SetOnChange(nullptr);
  delete FWaveList;
  delete FStringList;
  delete FImageList;
  delete FBitmapList;
}

void TKLXContainer::SubObjectChange(TObject* sender) {
  // A container placed on a form at design time passes its lists on to the
  // global container.
  if (ComponentState().Contains(csDesigning) && gContainer && this != gContainer) {
    // Copies the whole list that changed, replacing what the global one held. That assignment can
    // trigger the global container's own handler, where the `this != gContainer` test above stops
    // it from copying onto itself.
    if (sender == FBitmapList) gContainer->FBitmapList->Assign(FBitmapList);
    if (sender == FImageList) gContainer->FImageList->Assign(FImageList);
    if (sender == FWaveList) gContainer->FWaveList->Assign(FWaveList);
    if (sender == FStringList) gContainer->FStringList->Assign(FStringList);
  }
  TKLXBaseController::SubObjectChange(sender);
}
