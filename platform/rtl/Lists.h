// The list containers: TList (pointers), TObjectList (objects it may own),
// TStrings (the abstract list of strings with objects, name=value access,
// text forms and file and stream load and save) and TStringList (the
// concrete, optionally sorted string list).
//
// Indexes are 0-based. A bad index raises EListError (TList) or
// EStringListError (TStringList) with the platform's message.
#pragma once
#include <functional>
#include <vector>

#include "platform/rtl/Objects.h"
#include "platform/rtl/WinDef.h"

class TStream;

enum TListNotification { lnAdded, lnExtracted, lnDeleted };
using TListSortCompare = std::function<int(void* item1, void* item2)>;

class TList : public TObject {
  ORV_CLASS(TList, TObject)

 public:
  TList() = default;
  ~TList() override;

  Integer Add(void* item);
  // `index` may be Count (append).
  void Insert(Integer index, void* item);
  void Delete(Integer index);
  // Deletes the first occurrence; answers its former index or -1.
  Integer Remove(void* item);
  Integer IndexOf(void* item) const;
  // Takes the item at `curIndex` out and puts it back at `newIndex`.
  void Move(Integer curIndex, Integer newIndex);
  void Exchange(Integer index1, Integer index2);
  // Removes the first occurrence without deleting it; answers the item or nullptr.
  void* Extract(void* item);
  // Removes every nullptr entry.
  void Pack();
  void Sort(const TListSortCompare& compare);
  void Clear();
  void* First() const { return Get(0); }
  void* Last() const { return Get(GetCount() - 1); }

  Integer GetCount() const { return static_cast<Integer>(FList.size()); }
  // Growing adds nullptr entries; shrinking deletes the entries beyond.
  void SetCount(Integer newCount);
  Integer GetCapacity() const { return static_cast<Integer>(FList.capacity()); }
  // Raises EListError when below Count.
  void SetCapacity(Integer newCapacity);
  void* Get(Integer index) const;
  void Put(Integer index, void* item);
  void* GetItems(Integer index) const { return Get(index); }
  void SetItems(Integer index, void* item) { Put(index, item); }
  void* operator[](Integer index) const { return Get(index); }
  void* const* List() const { return FList.data(); }

 protected:
  // Called after an item was added, and after one left the list (deleted or extracted).
  virtual void Notify(void* ptr, TListNotification action) {}
  [[noreturn]] static void Error(const char16_t* message, Integer data);

 private:
  std::vector<void*> FList;
};

// A list of objects that deletes them when they leave the list, while OwnsObjects.
class TObjectList : public TList {
  ORV_CLASS(TObjectList, TList)

 public:
  explicit TObjectList(bool ownsObjects = true) : FOwnsObjects(ownsObjects) {}
  ~TObjectList() override;

  Integer Add(TObject* object) { return TList::Add(object); }
  void Insert(Integer index, TObject* object) { TList::Insert(index, object); }
  Integer Remove(TObject* object) { return TList::Remove(object); }
  Integer IndexOf(TObject* object) const { return TList::IndexOf(object); }
  TObject* Extract(TObject* object) { return static_cast<TObject*>(TList::Extract(object)); }
  TObject* GetItems(Integer index) const { return static_cast<TObject*>(Get(index)); }
  void SetItems(Integer index, TObject* object) { Put(index, object); }
  TObject* operator[](Integer index) const { return GetItems(index); }
  TObject* First() const { return GetItems(0); }
  TObject* Last() const { return GetItems(GetCount() - 1); }

  bool GetOwnsObjects() const { return FOwnsObjects; }
  void SetOwnsObjects(bool value) { FOwnsObjects = value; }

 protected:
  void Notify(void* ptr, TListNotification action) override;

 private:
  bool FOwnsObjects;
};

// Text encodings for loading and saving string lists. Default is the ANSI
// code page; the Unicode ones are written with their byte-order mark.
enum class TEncoding { Default, UTF8, Unicode, BigEndianUnicode };

class TStrings : public TPersistent {
  ORV_CLASS(TStrings, TPersistent)

 public:
  // The primitives a concrete list provides.
  virtual String Get(Integer index) const = 0;
  virtual Integer GetCount() const = 0;
  virtual void Insert(Integer index, const String& s) = 0;
  virtual void Delete(Integer index) = 0;
  virtual void Clear() = 0;
  // Defaults: Put deletes and inserts; objects are not stored.
  virtual void Put(Integer index, const String& s);
  virtual TObject* GetObject(Integer index) const { return nullptr; }
  virtual void PutObject(Integer index, TObject* object) {}

  virtual Integer Add(const String& s);
  virtual Integer AddObject(const String& s, TObject* object);
  void Append(const String& s) { Add(s); }
  void InsertObject(Integer index, const String& s, TObject* object);
  void AddStrings(const TStrings* strings);
  virtual void Exchange(Integer index1, Integer index2);
  void Move(Integer curIndex, Integer newIndex);

  // Lookups compare with CompareStrings (case-insensitive by default).
  virtual Integer IndexOf(const String& s) const;
  // The first entry whose name (the text before NameValueSeparator) is `name`.
  Integer IndexOfName(const String& name) const;
  Integer IndexOfObject(const TObject* object) const;
  // Same count and the same strings, compared exactly.
  bool Equals(const TStrings* strings) const;

  String GetStrings(Integer index) const { return Get(index); }
  void SetStrings(Integer index, const String& s) { Put(index, s); }
  String operator[](Integer index) const { return Get(index); }
  TObject* GetObjects(Integer index) const { return GetObject(index); }
  void SetObjects(Integer index, TObject* object) { PutObject(index, object); }
  String GetNames(Integer index) const;
  // The value of the first entry named `name`; empty when there is none.
  String GetValues(const String& name) const;
  // An empty value deletes the entry; a new name is appended.
  void SetValues(const String& name, const String& value);
  // The text after the separator; empty when the entry has none.
  String GetValueFromIndex(Integer index) const;
  void SetValueFromIndex(Integer index, const String& value);

  // Every string followed by CR LF. Setting splits at CR, LF and CR LF.
  virtual String GetText() const;
  virtual void SetText(const String& text);
  String GetCommaText() const;
  void SetCommaText(const String& text);
  String GetDelimitedText() const;
  void SetDelimitedText(const String& text);
  Char GetDelimiter() const { return FDelimiter; }
  void SetDelimiter(Char c) { FDelimiter = c; }
  Char GetQuoteChar() const { return FQuoteChar; }
  void SetQuoteChar(Char c) { FQuoteChar = c; }
  Char GetNameValueSeparator() const { return FNameValueSeparator; }
  void SetNameValueSeparator(Char c) { FNameValueSeparator = c; }

  void BeginUpdate();
  void EndUpdate();

  // Loads the rest of the stream from its position. A byte-order mark
  // (UTF-8, UTF-16 LE or BE) decides the encoding, else the ANSI code page.
  virtual void LoadFromStream(TStream* stream);
  // The given encoding; its byte-order mark is skipped when present.
  virtual void LoadFromStream(TStream* stream, TEncoding encoding);
  void LoadFromFile(const String& fileName);
  void LoadFromFile(const String& fileName, TEncoding encoding);
  virtual void SaveToStream(TStream* stream, TEncoding encoding = TEncoding::Default) const;
  void SaveToFile(const String& fileName, TEncoding encoding = TEncoding::Default) const;

  void Assign(const TPersistent* source) override;

  // 0 when equal; the sign orders them.
  virtual int CompareStrings(const String& s1, const String& s2) const;

 protected:
  // Called with true when the first BeginUpdate starts, false when the last EndUpdate ends.
  virtual void SetUpdateState(bool updating) {}
  Integer GetUpdateCount() const { return FUpdateCount; }

 private:
  void LoadFromBytes(const std::string& bytes, const TEncoding* encoding);
  String JoinDelimited(Char delimiter, Char quote) const;

  Integer FUpdateCount = 0;
  Char FDelimiter = u',';
  Char FQuoteChar = u'"';
  Char FNameValueSeparator = u'=';
};

enum TDuplicates { dupIgnore, dupAccept, dupError };

class TStringList;
using TStringListSortCompare = std::function<int(TStringList* list, Integer index1, Integer index2)>;
using TNotifyEvent = std::function<void(TObject* sender)>;

class TStringList : public TStrings {
  ORV_CLASS(TStringList, TStrings)

 public:
  explicit TStringList(bool ownsObjects = false) : FOwnsObjects(ownsObjects) {}
  ~TStringList() override;

  String Get(Integer index) const override;
  Integer GetCount() const override { return static_cast<Integer>(FList.size()); }
  // Inserting into a sorted list raises EStringListError; Add finds the place.
  void Insert(Integer index, const String& s) override;
  void Delete(Integer index) override;
  void Clear() override;
  // Raises EStringListError on a sorted list.
  void Put(Integer index, const String& s) override;
  TObject* GetObject(Integer index) const override;
  void PutObject(Integer index, TObject* object) override;
  Integer Add(const String& s) override;
  // On a sorted list that ignores duplicates, an existing entry keeps its object.
  Integer AddObject(const String& s, TObject* object) override;
  void Exchange(Integer index1, Integer index2) override;
  Integer IndexOf(const String& s) const override;
  int CompareStrings(const String& s1, const String& s2) const override;

  // Binary search of a sorted list: answers whether `s` is present and, in
  // `index`, its first position or the position where it would be inserted.
  bool Find(const String& s, Integer& index) const;
  void Sort();
  void CustomSort(const TStringListSortCompare& compare);

  Integer GetCapacity() const { return static_cast<Integer>(FList.capacity()); }
  void SetCapacity(Integer newCapacity);
  bool GetSorted() const { return FSorted; }
  void SetSorted(bool value);
  TDuplicates GetDuplicates() const { return FDuplicates; }
  void SetDuplicates(TDuplicates value) { FDuplicates = value; }
  bool GetCaseSensitive() const { return FCaseSensitive; }
  void SetCaseSensitive(bool value);
  bool GetOwnsObjects() const { return FOwnsObjects; }
  void SetOwnsObjects(bool value) { FOwnsObjects = value; }

  TNotifyEvent OnChange;
  TNotifyEvent OnChanging;

 protected:
  void SetUpdateState(bool updating) override;
  virtual void Changed();
  virtual void Changing();

 private:
  struct TStringItem {
    String FString;
    TObject* FObject = nullptr;
  };
  void InsertItem(Integer index, const String& s, TObject* object);
  void CheckIndex(Integer index) const;
  void QuickSort(Integer l, Integer r, const TStringListSortCompare& compare);

  std::vector<TStringItem> FList;
  TDuplicates FDuplicates = dupIgnore;
  bool FSorted = false;
  bool FCaseSensitive = false;
  bool FOwnsObjects;
};
