// TCollection and TCollectionItem: a list of items of one item class that
// the collection creates itself (through the class reference), with unique
// item IDs, update brackets and a change report through Update.
// TOwnedCollection names its owner, so that form data and name paths find it.
#pragma once
#include <vector>

#include "platform/rtl/Objects.h"
#include "platform/rtl/WinDef.h"

class TCollection;
class TComponent;

enum TCollectionNotification { cnAdded, cnExtracting, cnDeleting };

class TCollectionItem : public TPersistent {
  ORV_CLASS(TCollectionItem, TPersistent)

 public:
  explicit TCollectionItem(TCollection* Collection);
  ~TCollectionItem() override;

  TCollection* GetCollection() const { return FCollection; }
  virtual void SetCollection(TCollection* Value);
  int GetID() const { return FID; }
  int GetIndex() const;
  // Moves the item; raises EListError for an index outside the collection.
  virtual void SetIndex(int Value);
  virtual String GetDisplayName() const { return ClassName(); }
  virtual void SetDisplayName(const String& Value) { Changed(false); }
  TPersistent* GetOwner() const override;
  String GetNamePath() const override;

 protected:
  // Reports a change of this item (or of all items) to the collection.
  void Changed(bool AllItems);

 private:
  friend class TCollection;
  TCollection* FCollection = nullptr;
  int FID = 0;
};

using TCollectionItemClass = TClass;

class TCollection : public TPersistent {
  ORV_CLASS(TCollection, TPersistent)

 public:
  // `ItemClass` must be TCollectionItem or a descendant that can be created
  // through its class reference (ORV_COLLECTION_ITEM_IMPL).
  explicit TCollection(TCollectionItemClass ItemClass);
  ~TCollection() override;

  TCollectionItem* Add();
  TCollectionItem* Insert(int Index);
  void Delete(int Index);
  void Clear();
  virtual void BeginUpdate();
  virtual void EndUpdate();
  TCollectionItem* FindItemID(int ID) const;
  void Assign(const TPersistent* Source) override;

  int Count() const { return static_cast<int>(FItems.size()); }
  // Raises EListError for an index outside 0..Count-1.
  TCollectionItem* Items(int Index) const;
  TCollectionItemClass ItemClass() const { return FItemClass; }
  int UpdateCount() const { return FUpdateCount; }
  TPersistent* GetOwner() const override { return nullptr; }
  // "Owner.PropName", the path of the property that holds the collection.
  String GetNamePath() const override;

 protected:
  // A change of `Item`, or of the whole collection when Item is null.
  virtual void Update(TCollectionItem* Item) {}
  virtual void Notify(TCollectionItem* Item, TCollectionNotification Action) {}
  void Changed();

 private:
  friend class TCollectionItem;
  void InsertItem(TCollectionItem* Item);
  void RemoveItem(TCollectionItem* Item);

  TCollectionItemClass FItemClass;
  std::vector<TCollectionItem*> FItems;
  int FUpdateCount = 0;
  int FNextID = 0;
};

class TOwnedCollection : public TCollection {
  ORV_CLASS(TOwnedCollection, TCollection)

 public:
  TOwnedCollection(TPersistent* AOwner, TCollectionItemClass ItemClass) : TCollection(ItemClass), FOwner(AOwner) {}
  TPersistent* GetOwner() const override { return FOwner; }

 private:
  TPersistent* FOwner;
};

namespace orv::detail {
template <typename T>
TObject* ConstructCollectionItem(TObject* collection) {
  return new T(dynamic_cast<TCollection*>(collection));
}
}  // namespace orv::detail

// Metadata of an item class that collections create by class reference.
#define ORV_COLLECTION_ITEM_IMPL(Name, Parent) \
  ORV_CLASS_IMPL_FACTORY(Name, Parent, &::orv::detail::ConstructCollectionItem<Name>)
#define ORV_COLLECTION_ITEM_IMPL_PUBLISHED(Name, Parent) \
  ORV_CLASS_IMPL_PUBLISHED_AS(Name, Parent, &::orv::detail::ConstructCollectionItem<Name>)
