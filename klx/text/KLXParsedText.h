// The parsed-text tree: node lists that own their children (paragraphs,
// lists, repeat blocks, outline levels, tables) and leaf pieces (words,
// pictures, rules, line breaks, hidden text). The tree is copied with Clone,
// its "~~" variable references are resolved with ApplyVariables (which also
// expands repeat blocks), and it is written out with Store.
//
// Measuring, drawing and hit testing are defined in KLXParsedTextDraw.cpp;
// the table classes live in KLXTextTable.h.
#pragma once
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "klx/text/KLXNodePool.h"
#include "klx/text/KLXTextParser.h"
#include "platform/rtl/WinDef.h"
#include "platform/vcl/Graphics.h"

class TCanvas;
class TFont;
class TPicture;
class TWinControl;
class TControl;
class TKLXWriter;
class TKLXParsedTextList;

// A text field of a node. Most fields of most nodes stay empty, so the field
// is one pointer wide and holds no storage while empty; a text it holds lives
// on the heap. It reads as a const String&. Copies share the text (it is
// never changed while shared), so the words of a run of one style take the
// style's font size or link from it without a copy each.
class TKLXNodeString {
 public:
  TKLXNodeString() = default;
  TKLXNodeString(const String& aText) { Assign(aText); }  // NOLINT: converts like a String
  TKLXNodeString(const char16_t* aText) { Assign(String(aText)); }  // NOLINT
  TKLXNodeString(const TKLXNodeString& aOther) : FText(aOther.FText) { AddRef(); }
  TKLXNodeString(TKLXNodeString&& aOther) noexcept : FText(std::exchange(aOther.FText, nullptr)) {}
  ~TKLXNodeString() { Release(); }

  TKLXNodeString& operator=(const String& aText) {
    Assign(aText);
    return *this;
  }
  TKLXNodeString& operator=(const char16_t* aText) { return *this = String(aText); }
  TKLXNodeString& operator=(const TKLXNodeString& aOther) {
    if (FText != aOther.FText) {
      Release();
      FText = aOther.FText;
      AddRef();
    }
    return *this;
  }
  TKLXNodeString& operator=(TKLXNodeString&& aOther) noexcept {
    std::swap(FText, aOther.FText);
    return *this;
  }

  operator const String&() const { return Str(); }  // NOLINT: reads like a String
  const String& Str() const;
  bool empty() const { return FText == nullptr; }
  size_t size() const { return FText ? FText->Text.size() : 0; }

  friend bool operator==(const TKLXNodeString& a, const TKLXNodeString& b) { return a.Str() == b.Str(); }
  friend bool operator==(const TKLXNodeString& a, const String& b) { return a.Str() == b; }
  friend bool operator==(const TKLXNodeString& a, const char16_t* b) { return a.Str() == b; }

 private:
  struct TShared {
    std::atomic<std::uint32_t> Refs;
    String Text;
  };
  void Assign(const String& aText);
  void AddRef() const {
    if (FText) FText->Refs.fetch_add(1, std::memory_order_relaxed);
  }
  void Release() noexcept;

  TShared* FText = nullptr;  // nil while empty
};

// The text of a word node. Texts of up to six characters below U+0100 or
// seven below U+0080 (a space, a number, most words of Western text), of up
// to eleven digits and "+-.,:/" (a date, a time, a longer number) and of up
// to three other characters are held in place; longer ones in one block
// from the node pool, one byte a character while all are below U+0100.
// The field is seven bytes wide and byte-aligned, so that it fills the room a
// word's link flag leaves before the next word-aligned field; it reads as a
// String by value.
class TKLXNodeText {
 public:
  TKLXNodeText() = default;
  TKLXNodeText(const Char* aText, size_t aCount) { Assign(aText, aCount); }
  TKLXNodeText(const String& aText) : TKLXNodeText(aText.data(), aText.size()) {}  // NOLINT: converts like a String
  TKLXNodeText(const TKLXNodeText& aOther) : TKLXNodeText(aOther.Str()) {}
  TKLXNodeText(TKLXNodeText&& aOther) noexcept : FBytes(aOther.FBytes) { aOther.Set(kEmpty); }
  ~TKLXNodeText() { Release(); }

  TKLXNodeText& operator=(const TKLXNodeText& aOther) {
    if (this != &aOther) *this = aOther.Str();
    return *this;
  }
  TKLXNodeText& operator=(TKLXNodeText&& aOther) noexcept {
    std::swap(FBytes, aOther.FBytes);
    return *this;
  }
  TKLXNodeText& operator=(const String& aText) {
    Release();
    Assign(aText.data(), aText.size());
    return *this;
  }

  String Str() const;
  operator String() const { return Str(); }  // NOLINT: reads like a String
  size_t size() const;
  bool empty() const { return size() == 0; }
  // The character at aIndex, which lies within the text.
  Char at(size_t aIndex) const;

 private:
  // The seven bytes read as a 56-bit number, lowest byte first. Its low bit
  // tells a text in place (set) from a block's address (clear). In place,
  // bit 1 is set for characters below U+0100, bits 2 to 4 hold the length,
  // and the characters follow from bit 8 on, 8 or 16 bits each; seven
  // characters below U+0080 follow from bit 5 on, 7 bits each. Bit 1 clear
  // and 4 in bits 2 to 4 (more than three 16-bit characters do not fit)
  // mark a number: its length is in bits 5 to 8, its characters follow from
  // bit 9 on, 4 bits each.
  static constexpr std::uint64_t kInPlace = 1;
  static constexpr std::uint64_t kNarrow = 2;
  static constexpr std::uint64_t kNumberForm = 4 << 2;
  static constexpr size_t kInPlaceNumberChars = 11;
  static constexpr std::uint64_t kEmpty = kInPlace;
  static constexpr size_t kInPlaceChars = 3;
  static constexpr size_t kInPlaceNarrowChars = 6;
  static constexpr size_t kInPlaceAsciiChars = 7;
  static constexpr size_t kBytes = 7;

  std::uint64_t Bits() const {
    std::uint64_t v = 0;
    for (size_t i = 0; i < kBytes; ++i) v |= static_cast<std::uint64_t>(FBytes[i]) << (8 * i);
    return v;
  }
  void Set(std::uint64_t aBits) {
    for (size_t i = 0; i < kBytes; ++i) FBytes[i] = static_cast<unsigned char>(aBits >> (8 * i));
  }
  bool InPlace() const { return (FBytes[0] & kInPlace) != 0; }
  bool NumberForm() const { return (FBytes[0] & (kInPlace | kNarrow | (7 << 2))) == (kInPlace | kNumberForm); }
  const void* BlockAddress() const { return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(Bits())); }
  void Assign(const Char* aText, size_t aCount);
  void Release() noexcept;

  std::array<unsigned char, kBytes> FBytes{kEmpty};
};

class TKLXBaseText;

// The children of a node list. Most lists hold one child (a cell its
// paragraph, a paragraph its only word), so one child is kept in place and
// only longer lists take a block, which holds the 32-bit size and capacity
// ahead of the children: the whole list is one word wide.
class TKLXNodeList {
 public:
  using iterator = TKLXBaseText**;
  using const_iterator = TKLXBaseText* const*;

  TKLXNodeList() = default;
  TKLXNodeList(const TKLXNodeList&) = delete;
  TKLXNodeList& operator=(const TKLXNodeList&) = delete;
  ~TKLXNodeList() {
    if (OnHeap()) FreeBlock(Block());
  }

  iterator begin() { return OnHeap() ? Block()->Children() : &FSlot; }
  iterator end() { return begin() + size(); }
  const_iterator begin() const { return OnHeap() ? Block()->Children() : &FSlot; }
  const_iterator end() const { return begin() + size(); }
  size_t size() const {
    if (OnHeap()) return Block()->Size;
    return (Bits() | kMarkBit) == kMarked ? 0 : 1;
  }
  bool empty() const { return size() == 0; }
  // An empty list may carry a mark for its owner; adding a child clears it.
  bool Marked() const { return FSlot == Tagged(kMarked); }
  void SetMarked(bool aOn);
  TKLXBaseText*& operator[](size_t i) { return begin()[i]; }
  TKLXBaseText* operator[](size_t i) const { return begin()[i]; }
  // Raises std::out_of_range outside the list.
  TKLXBaseText*& at(size_t i);
  TKLXBaseText* at(size_t i) const;

  void reserve(size_t aCapacity);
  void push_back(TKLXBaseText* aNode) { InsertRange(size(), &aNode, 1); }
  void insert(const_iterator aPos, TKLXBaseText* aNode) { InsertRange(Index(aPos), &aNode, 1); }
  template <class It>
  void insert(const_iterator aPos, It aFirst, It aLast) {
    // Copied first: the range may lie in this list.
    const std::vector<TKLXBaseText*> added(aFirst, aLast);
    InsertRange(Index(aPos), added.data(), added.size());
  }
  void erase(const_iterator aPos);
  void swap(TKLXNodeList& aOther) noexcept { std::swap(FSlot, aOther.FSlot); }

 private:
  // A longer list's block, from the node pool: its size and capacity, then the children.
  struct TBlock {
    std::uint32_t Size;
    std::uint32_t Capacity;
    TKLXBaseText** Children() { return reinterpret_cast<TKLXBaseText**>(this + 1); }
  };
  static_assert(sizeof(TBlock) == sizeof(TKLXBaseText*));

  // The slot holds the only child, or kEmpty, or kMarked (empty and marked),
  // or a block's address with the low bit set (children and blocks lie at
  // addresses that are multiples of 8).
  static constexpr std::uintptr_t kEmpty = 2;
  static constexpr std::uintptr_t kMarkBit = 4;
  static constexpr std::uintptr_t kMarked = kEmpty | kMarkBit;
  static constexpr std::uintptr_t kBlock = 1;
  static TKLXBaseText* Tagged(std::uintptr_t aBits) { return reinterpret_cast<TKLXBaseText*>(aBits); }
  std::uintptr_t Bits() const { return reinterpret_cast<std::uintptr_t>(FSlot); }
  bool OnHeap() const { return (Bits() & kBlock) != 0; }
  TBlock* Block() const { return reinterpret_cast<TBlock*>(Bits() & ~kBlock); }
  size_t Capacity() const { return OnHeap() ? Block()->Capacity : 1; }
  static TBlock* NewBlock(size_t aCapacity);
  static void FreeBlock(TBlock* aBlock);
  size_t Index(const_iterator aPos) const { return static_cast<size_t>(aPos - begin()); }
  // Inserts n nodes from aNodes, which lie outside this list, before position at.
  void InsertRange(size_t at, TKLXBaseText* const* aNodes, size_t n);

  TKLXBaseText* FSlot = Tagged(kEmpty);
};

enum class TKLXParaAlign : std::uint8_t { paLeft, paRight, paCenter, paJustify };
enum TKLXVAlign : std::uint8_t { vaTop, vaMiddle, vaBottom, vaNone };
enum TKLXListType : std::uint8_t { ltUnordered, ltOrdered };
enum TKLXTextSubscriptStyle : std::uint8_t { tssNone, tssSubscript, tssSuperscript };
enum TKLXTextStyle : std::uint8_t { tsNormal, tsSunken, tsRaised, tsPColorSunken, tsPColorRaised };

TKLXParaAlign TextToParaAlign(const String& aText);
String ParaAlignToText(TKLXParaAlign aAlign);
TKLXVAlign TextToVAlign(const String& aText);

// A text beginning with "~~" names a variable, unless a third "~" follows:
// a run of tildes (a text's underline) is text.
bool IsVariableRef(const String& aText);
// The value of the variable a reference names (its name upper-cased); empty
// without a handler.
String ResolveVariable(TObject* Sender, const String& aText, const TKLXGetVariableEvent& aHandler);

// What laying out a node finds: its size, its place in its parent, and the
// inputs it was laid out for. Kept aside and made at the first layout, and
// found by the node's address (KLXNodeSide), so that the many nodes of a
// document read and never shown carry nothing for it.
struct alignas(8) TKLXNodeLayout {
  TPoint PosInParent{0, 0};
  Integer ClientWidth = 0;
  Integer ClientHeight = 0;
  std::uint32_t PrevLayout = 0;

  // From the node pool (KLXNodePool.h).
  static void* operator new(std::size_t aSize);
  static void operator delete(void* aBlock, std::size_t aSize) noexcept;
};

// A layout block with one text field: a node whose text field is most often
// empty keeps it here, so that it holds the field only once it is set.
struct TKLXNodeLayoutText : TKLXNodeLayout {
  TKLXNodeString Text;
};

class TKLXBaseText : public TObject {
  ORV_CLASS(TKLXBaseText, TObject)

 public:
  explicit TKLXBaseText(TKLXParsedTextList* aParent) : Parent(aParent) {}
  ~TKLXBaseText() override { FreeLayoutBlockAs<TKLXNodeLayout>(); }

  // Nodes live in the node pool (KLXNodePool.h); the virtual destructor
  // hands the size of the node's own class to delete.
  static void* operator new(std::size_t aSize);
  static void operator delete(void* aNode, std::size_t aSize) noexcept;
  static void* operator new(std::size_t aSize, std::align_val_t aAlign) { return ::operator new(aSize, aAlign); }
  static void operator delete(void* aNode, std::size_t, std::align_val_t aAlign) noexcept {
    ::operator delete(aNode, aAlign);
  }

  // Measuring and drawing (KLXParsedTextDraw.cpp).
  TRect GetClientRect(TCanvas* aCanvas, const TRect& aDisplayRect, TFont* aDefFont, bool aAutoSize, bool aWordWrap);
  virtual bool LayoutChanged(TCanvas* aCanvas, const TRect& aDisplayRect, TFont* aDefFont, bool aAutoSize,
                             bool aWordWrap);
  virtual void CalcClientSize(TCanvas* aCanvas, const TRect& aDisplayRect, TFont* aDefFont, bool aAutoSize,
                              bool aWordWrap) = 0;
  virtual void Render(TCanvas* aCanvas, const TRect& aRect, const TPoint& aOffset, TFont* aDefFont, TColor aBkColor,
                      bool aAutoSize, bool aWordWrap, bool aMask) = 0;
  virtual TKLXBaseText* CheckMousePos(const TPoint& aPos, TCanvas* aCanvas, const TRect& aDisplayRect,
                                      TFont* aDefFont, bool aAutoSize, bool aWordWrap);

  // A deep copy; its Parent is this node's Parent, but it is in no list.
  virtual TKLXBaseText* Clone() const;
  virtual void ApplyVariables(const TKLXGetVariableEvent& aGetVariableEvent) {}
  virtual void Store(TKLXWriter* AWriter) {}
  // Takes the node out of its parent's list and frees it.
  void Chop();

  // The window control embedded controls of this tree are placed on, and
  // the component that owns them; a node without its own asks its parents
  // (KLXEmbdControl.h). Set on a tree's root, if at all, so they are kept
  // aside rather than in every node.
  TWinControl* GetParentControl() const;
  TControl* GetOwnerControl() const;
  void SetParentControl(TWinControl* aControl);
  void SetOwnerControl(TControl* aControl);

  // Where the last drawing placed the node within its parent; (0, 0) before.
  TPoint GetPosInParent() const { return LayoutBlock() ? LayoutBlock()->PosInParent : TPoint{0, 0}; }
  void SetPosInParent(const TPoint& aPos) { Layout().PosInParent = aPos; }

  TKLXParsedTextList* Parent;

 private:
  // What a node keeps aside (KLXNodeSide): its layout block, with the flag
  // below in the low bits the block's alignment leaves free; 0 for none.
  static constexpr std::uintptr_t kHostControls = 1;  // the host controls hold an entry for this node
  static constexpr std::uintptr_t kSideFlags = 7;
  static_assert(alignof(TKLXNodeLayout) > kSideFlags);
  std::uintptr_t Side() const { return KLXNodeSide(this); }
  // Frees what the node keeps aside, its layout block made as a T.
  template <class T>
  void FreeSide(std::uintptr_t aSide) noexcept {
    if (aSide & kHostControls) ForgetHostControls();
    delete static_cast<T*>(reinterpret_cast<TKLXNodeLayout*>(aSide & ~kSideFlags));
  }
  TKLXNodeLayout& NewLayout();

 protected:
  // The layout block, nil until the first layout; Layout makes it with
  // NewLayoutBlock, which a class overrides to keep more of its own in the
  // block. Such a class frees its block in its destructor (FreeLayoutBlockAs):
  // the base would free it as a plain one.
  TKLXNodeLayout* LayoutBlock() const { return reinterpret_cast<TKLXNodeLayout*>(Side() & ~kSideFlags); }
  TKLXNodeLayout& Layout() {
    if (TKLXNodeLayout* block = LayoutBlock()) return *block;
    return NewLayout();
  }
  virtual TKLXNodeLayout* NewLayoutBlock() const { return new TKLXNodeLayout; }
  // For the destructors: frees the layout block, made by NewLayoutBlock as
  // a T, and what else the node keeps aside. The first destructor to call it
  // frees them.
  template <class T>
  void FreeLayoutBlockAs() noexcept {
    if (const std::uintptr_t side = KLXTakeNodeSide(this)) FreeSide<T>(side);
  }

  // For a class whose NewLayoutBlock makes a TKLXNodeLayoutText: its text
  // field (empty until set; setting an empty text makes no block), and the
  // field itself once the block exists.
  const TKLXNodeString& LayoutText() const;
  void SetLayoutText(const TKLXNodeString& aText);
  TKLXNodeString* LayoutTextField() const {
    return LayoutBlock() ? &static_cast<TKLXNodeLayoutText*>(LayoutBlock())->Text : nullptr;
  }

  // A new node of the same class with the base defaults; Clone fills it.
  virtual TKLXBaseText* NewInstance(TKLXParsedTextList* aParent) const = 0;
  // Copies this class's fields into a new instance of the same class.
  virtual void CopyTo(TKLXBaseText* aCopy) const;

  // The size the last layout gave the node; 0 before the first.
  Integer ClientWidth() const { return LayoutBlock() ? LayoutBlock()->ClientWidth : 0; }
  Integer ClientHeight() const { return LayoutBlock() ? LayoutBlock()->ClientHeight : 0; }
  void SetClientSize(Integer aWidth, Integer aHeight) {
    TKLXNodeLayout& layout = Layout();
    layout.ClientWidth = aWidth;
    layout.ClientHeight = aHeight;
  }
  // The inputs of the last layout (canvas font and size, the two flags) as
  // the number of their combination among those the process has seen; 0
  // before the first.
  std::uint32_t PrevLayout() const { return LayoutBlock() ? LayoutBlock()->PrevLayout : 0; }
  void SetPrevLayout(std::uint32_t aInputs) { Layout().PrevLayout = aInputs; }

 private:
  void ForgetHostControls() noexcept;
};

class TKLXParsedTextList : public TKLXBaseText {
  ORV_CLASS(TKLXParsedTextList, TKLXBaseText)

 public:
  explicit TKLXParsedTextList(TKLXParsedTextList* aParent) : TKLXBaseText(aParent) {}
  ~TKLXParsedTextList() override;

  // Neither sets the child's Parent: the creator passes it to the constructor.
  TKLXBaseText* AddSubitem(TKLXBaseText* aSubItem);
  TKLXBaseText* InsertSubItem(Integer aPos, TKLXBaseText* aSubItem);
  TKLXBaseText* GetSubItem(Integer index) const;
  // Replaces the child at index without freeing the old one.
  void PutSubItem(Integer index, TKLXBaseText* aSubItem);
  // Takes the child out of the list without freeing it; -1 when absent.
  Integer Extract(TKLXBaseText* aSubItem);
  Integer IndexOf(const TKLXBaseText* aSubItem) const;
  void Clear();
  Integer GetCount() const {
    Unfold();
    return static_cast<Integer>(FTextList.size());
  }
  // Makes room for aCount children, so that adding up to that many allocates nothing.
  void ReserveSubItems(Integer aCount);

  bool LayoutChanged(TCanvas* aCanvas, const TRect& aDisplayRect, TFont* aDefFont, bool aAutoSize,
                     bool aWordWrap) override;
  void CalcClientSize(TCanvas* aCanvas, const TRect& aDisplayRect, TFont* aDefFont, bool aAutoSize,
                      bool aWordWrap) override;
  void Render(TCanvas* aCanvas, const TRect& aRect, const TPoint& aOffset, TFont* aDefFont, TColor aBkColor,
              bool aAutoSize, bool aWordWrap, bool aMask) override;
  TKLXBaseText* CheckMousePos(const TPoint& aPos, TCanvas* aCanvas, const TRect& aDisplayRect, TFont* aDefFont,
                              bool aAutoSize, bool aWordWrap) override;

  void ApplyVariables(const TKLXGetVariableEvent& aGetVariableEvent) override;
  void Store(TKLXWriter* AWriter) override;

 protected:
  TKLXBaseText* NewInstance(TKLXParsedTextList* aParent) const override { return new TKLXParsedTextList(aParent); }
  void CopyTo(TKLXBaseText* aCopy) const override;
  // Stores the children in order.
  void StoreChildren(TKLXWriter* AWriter);
  // Frees the children and takes over aSource's children, which become ours.
  void TakeChildrenFrom(TKLXParsedTextList* aSource);
  // To be called after every change of the children (added, taken out, replaced).
  void ListChanged() { ChildrenChanged(); }
  // Called by ListChanged; a class whose children an index refers to drops it.
  virtual void ChildrenChanged() {}
  // Set while the list keeps its children in a compact form of its own and
  // has not made them nodes yet (a table's cells, KLXTextTable.h); the list
  // of nodes is empty then and carries the mark.
  bool Folded() const { return FTextList.Marked(); }
  void SetFolded(bool aOn) { FTextList.SetMarked(aOn); }
  // Makes nodes of children kept in compact form, before anything reads or
  // changes the children.
  void Unfold() const {
    if (Folded()) const_cast<TKLXParsedTextList*>(this)->UnfoldChildren();
  }
  // Makes the nodes, and clears the folded flag.
  virtual void UnfoldChildren() { SetFolded(false); }
  // Frees the children kept in compact form without making nodes, and clears the folded flag.
  virtual void DropFoldedChildren() { SetFolded(false); }

  TKLXNodeList FTextList;
};

class TKLXParagraph : public TKLXParsedTextList {
  ORV_CLASS(TKLXParagraph, TKLXParsedTextList)

 public:
  TKLXParagraph(TKLXParsedTextList* aParent, const String& aAlign);
  ~TKLXParagraph() override;

  // The alignment GetAlignTxt names; a reference not yet resolved reads paLeft.
  TKLXParaAlign GetAlign() const;
  // The alignment's text, kept in the layout block once it is not empty.
  const TKLXNodeString& GetAlignTxt() const;
  void SetAlignTxt(const TKLXNodeString& aText);

  void CalcClientSize(TCanvas* aCanvas, const TRect& aDisplayRect, TFont* aDefFont, bool aAutoSize,
                      bool aWordWrap) override;
  void Render(TCanvas* aCanvas, const TRect& aRect, const TPoint& aOffset, TFont* aDefFont, TColor aBkColor,
              bool aAutoSize, bool aWordWrap, bool aMask) override;
  void ApplyVariables(const TKLXGetVariableEvent& aGetVariableEvent) override;
  void Store(TKLXWriter* AWriter) override;

 protected:
  TKLXBaseText* NewInstance(TKLXParsedTextList* aParent) const override { return new TKLXParagraph(aParent, {}); }
  void CopyTo(TKLXBaseText* aCopy) const override;
  TKLXNodeLayout* NewLayoutBlock() const override { return new TKLXNodeLayoutText; }
};

class TKLXParseList : public TKLXParsedTextList {
  ORV_CLASS(TKLXParseList, TKLXParsedTextList)

 public:
  explicit TKLXParseList(TKLXParsedTextList* aParent) : TKLXParsedTextList(aParent) {}
  TKLXParseList(TKLXParsedTextList* aParent, TKLXListType aListType)
      : TKLXParsedTextList(aParent), FListType(aListType) {}

  TKLXListType GetListType() const { return FListType; }

  void CalcClientSize(TCanvas* aCanvas, const TRect& aDisplayRect, TFont* aDefFont, bool aAutoSize,
                      bool aWordWrap) override;
  void Render(TCanvas* aCanvas, const TRect& aRect, const TPoint& aOffset, TFont* aDefFont, TColor aBkColor,
              bool aAutoSize, bool aWordWrap, bool aMask) override;
  void Store(TKLXWriter* AWriter) override;

 protected:
  TKLXBaseText* NewInstance(TKLXParsedTextList* aParent) const override { return new TKLXParseList(aParent); }
  void CopyTo(TKLXBaseText* aCopy) const override;

  TKLXListType FListType = ltUnordered;
};

class TKLXParseListItem : public TKLXParsedTextList {
  ORV_CLASS(TKLXParseListItem, TKLXParsedTextList)

 public:
  explicit TKLXParseListItem(TKLXParsedTextList* aParent) : TKLXParsedTextList(aParent) {}

 protected:
  TKLXBaseText* NewInstance(TKLXParsedTextList* aParent) const override { return new TKLXParseListItem(aParent); }
};

// A block whose children ApplyVariables repeats RepeatCount times.
class TKLXRepeat : public TKLXParsedTextList {
  ORV_CLASS(TKLXRepeat, TKLXParsedTextList)

 public:
  explicit TKLXRepeat(TKLXParsedTextList* aParent) : TKLXParsedTextList(aParent) {}
  TKLXRepeat(TKLXParsedTextList* aParent, const String& aRepeatCount)
      : TKLXParsedTextList(aParent), FRepeatCount(aRepeatCount) {}
  TKLXRepeat(TKLXParsedTextList* aParent, const String& aRepeatCount, TKLXRepeatEvent aRepeatEvent)
      : TKLXParsedTextList(aParent), FRepeatCount(aRepeatCount), FRepeatEvent(std::move(aRepeatEvent)) {}

  // The count text as a number; 1 when it is not one.
  Integer GetRepeatCount() const;
  const String& GetRepeatCountText() const { return FRepeatCount; }

  // Replaces the block in its parent by a plain list of resolved copies and
  // frees the block. A block without a parent expands into itself.
  void ApplyVariables(const TKLXGetVariableEvent& aGetVariableEvent) override;

 protected:
  TKLXBaseText* NewInstance(TKLXParsedTextList* aParent) const override { return new TKLXRepeat(aParent); }
  void CopyTo(TKLXBaseText* aCopy) const override;

  String FRepeatCount = u"1";
  TKLXRepeatEvent FRepeatEvent;
};

// The most nodes one repeat expansion (nested blocks included) may create.
inline constexpr Integer kKLXRepeatNodeLimit = 200000;

class TKLXTree : public TKLXParsedTextList {
  ORV_CLASS(TKLXTree, TKLXParsedTextList)

 public:
  explicit TKLXTree(TKLXParsedTextList* aParent) : TKLXParsedTextList(aParent) {}
  TKLXTree(TKLXParsedTextList* aParent, bool aRoot) : TKLXParsedTextList(aParent), FRoot(aRoot) {}

  bool GetRoot() const { return FRoot; }
  // Children that are not sub-trees (roots count here); and sub-trees.
  Integer GetDataCount() const;
  Integer GetItemCount() const;

  bool LayoutChanged(TCanvas* aCanvas, const TRect& aDisplayRect, TFont* aDefFont, bool aAutoSize,
                     bool aWordWrap) override;
  void CalcClientSize(TCanvas* aCanvas, const TRect& aDisplayRect, TFont* aDefFont, bool aAutoSize,
                      bool aWordWrap) override;
  void Render(TCanvas* aCanvas, const TRect& aRect, const TPoint& aOffset, TFont* aDefFont, TColor aBkColor,
              bool aAutoSize, bool aWordWrap, bool aMask) override;
  void Store(TKLXWriter* AWriter) override;

  Integer Offset = 10;

 protected:
  TKLXBaseText* NewInstance(TKLXParsedTextList* aParent) const override { return new TKLXTree(aParent); }
  void CopyTo(TKLXBaseText* aCopy) const override;

  Integer FWidth = 0;
  Integer FHeight = 0;
  bool FRoot = false;
};

// A leaf that can be part of a link.
class TKLXPieceOfText : public TKLXBaseText {
  ORV_CLASS(TKLXPieceOfText, TKLXBaseText)

 public:
  explicit TKLXPieceOfText(TKLXParsedTextList* aParent) : TKLXBaseText(aParent) {}
  ~TKLXPieceOfText() override;

  void ApplyVariables(const TKLXGetVariableEvent& aGetVariableEvent) override;

  // The link's address, kept in the layout block once it is not empty: few
  // words are part of a link.
  const TKLXNodeString& GetHREF() const;
  void SetHREF(const TKLXNodeString& aAddress);

  // Last: a word's text fills the room after it.
  bool Link = false;

 protected:
  void CopyTo(TKLXBaseText* aCopy) const override;
  TKLXNodeLayout* NewLayoutBlock() const override { return new TKLXNodeLayoutText; }
};

// The look of a word: font, colours and 3-D style.
struct TKLXTextFormat {
  TKLXNodeString FontFace;
  TKLXNodeString FontSize;
  TKLXNodeString BaseFontSize;
  TFontStyles FontStyle;
  TColor FontColor = clDefault;
  TColor ShadowColor = clBtnShadow;
  TColor LightColor = clBtnHighlight;
  TKLXTextSubscriptStyle SubscriptStyle = tssNone;
  TKLXTextStyle TextStyle = tsNormal;
  BYTE ShadowDepth = 1;
  BYTE LightDepth = 1;

  friend bool operator==(const TKLXTextFormat& a, const TKLXTextFormat& b) {
    return a.FontStyle == b.FontStyle && a.FontColor == b.FontColor && a.ShadowColor == b.ShadowColor &&
           a.LightColor == b.LightColor && a.SubscriptStyle == b.SubscriptStyle && a.TextStyle == b.TextStyle &&
           a.ShadowDepth == b.ShadowDepth && a.LightDepth == b.LightDepth && a.FontFace == b.FontFace &&
           a.FontSize == b.FontSize && a.BaseFontSize == b.BaseFontSize;
  }
};

// A word's look, shared: the words of a run of one style (and all words of
// the default look) refer to one copy, so a word holds one pointer instead
// of the fields. Reads as a const TKLXTextFormat; Edit gives the word a copy
// of its own to change when the look is shared.
class TKLXTextFormatRef {
 public:
  TKLXTextFormatRef() = default;  // the default look
  explicit TKLXTextFormatRef(const TKLXTextFormat& aFormat);
  TKLXTextFormatRef(const TKLXTextFormatRef& aOther) : FShared(aOther.FShared) { AddRef(); }
  TKLXTextFormatRef(TKLXTextFormatRef&& aOther) noexcept : FShared(std::exchange(aOther.FShared, nullptr)) {}
  ~TKLXTextFormatRef() { Release(); }
  TKLXTextFormatRef& operator=(const TKLXTextFormatRef& aOther) {
    if (FShared != aOther.FShared) {
      Release();
      FShared = aOther.FShared;
      AddRef();
    }
    return *this;
  }
  TKLXTextFormatRef& operator=(TKLXTextFormatRef&& aOther) noexcept {
    std::swap(FShared, aOther.FShared);
    return *this;
  }

  const TKLXTextFormat& operator*() const { return FShared ? FShared->Format : Default(); }
  const TKLXTextFormat* operator->() const { return &**this; }
  // The look to change; shared with no other word.
  TKLXTextFormat& Edit();
  // True when both refer to the same copy.
  bool SameAs(const TKLXTextFormatRef& aOther) const { return FShared == aOther.FShared; }

 private:
  struct TShared {
    std::atomic<std::uint32_t> Refs;
    TKLXTextFormat Format;
  };
  static const TKLXTextFormat& Default();
  void AddRef() const {
    if (FShared) FShared->Refs.fetch_add(1, std::memory_order_relaxed);
  }
  void Release() noexcept;

  TShared* FShared = nullptr;  // nil for the default look
};

// One word or one space.
class TKLXText : public TKLXPieceOfText {
  ORV_CLASS(TKLXText, TKLXPieceOfText)

 public:
  explicit TKLXText(TKLXParsedTextList* aParent) : TKLXPieceOfText(aParent) {}
  TKLXText(const String& aText, TKLXParsedTextList* aParent) : TKLXPieceOfText(aParent), FText(aText) {}
  // A word of aCount characters at aText.
  TKLXText(const Char* aText, size_t aCount, TKLXParsedTextList* aParent)
      : TKLXPieceOfText(aParent), FText(aText, aCount) {}

  virtual String GetText() const { return FText.Str(); }
  void SetText(const String& aText) { FText = aText; }

  void CalcClientSize(TCanvas* aCanvas, const TRect& aDisplayRect, TFont* aDefFont, bool aAutoSize,
                      bool aWordWrap) override;
  void Render(TCanvas* aCanvas, const TRect& aRect, const TPoint& aOffset, TFont* aDefFont, TColor aBkColor,
              bool aAutoSize, bool aWordWrap, bool aMask) override;
  void ApplyVariables(const TKLXGetVariableEvent& aGetVariableEvent) override;
  void Store(TKLXWriter* AWriter) override;

 protected:
  // First, so that it fills the room after the link flag.
  TKLXNodeText FText;

 public:
  TKLXTextFormatRef Format;

 protected:
  TKLXBaseText* NewInstance(TKLXParsedTextList* aParent) const override { return new TKLXText(aParent); }
  void CopyTo(TKLXBaseText* aCopy) const override;
};

class TKLXImage : public TKLXPieceOfText {
  ORV_CLASS(TKLXImage, TKLXPieceOfText)

 public:
  explicit TKLXImage(TKLXParsedTextList* aParent);
  // Loads the picture from a local file named by aSrc; a source that is a
  // variable reference or an address ("://") is not loaded. Empty size texts
  // take the picture's size.
  TKLXImage(TKLXParsedTextList* aParent, const String& aSrc, const String& aWidth, const String& aHeight,
            const String& aImageIndex, TKLXGraphicErrorEvent aOnGraphicError);
  ~TKLXImage() override;

  Integer GetWidth() const;
  Integer GetHeight() const;
  Integer GetImageIndex() const;
  TPicture* GetPicture() const { return FPicture; }

  bool LayoutChanged(TCanvas* aCanvas, const TRect& aDisplayRect, TFont* aDefFont, bool aAutoSize,
                     bool aWordWrap) override;
  void CalcClientSize(TCanvas* aCanvas, const TRect& aDisplayRect, TFont* aDefFont, bool aAutoSize,
                      bool aWordWrap) override;
  void Render(TCanvas* aCanvas, const TRect& aRect, const TPoint& aOffset, TFont* aDefFont, TColor aBkColor,
              bool aAutoSize, bool aWordWrap, bool aMask) override;
  void ApplyVariables(const TKLXGetVariableEvent& aGetVariableEvent) override;
  void Store(TKLXWriter* AWriter) override;

  String Src;
  String FWidth;
  String FHeight;
  String FImageIndex;
  TKLXGraphicErrorEvent FOnGraphicError;

 protected:
  TKLXBaseText* NewInstance(TKLXParsedTextList* aParent) const override { return new TKLXImage(aParent); }
  void CopyTo(TKLXBaseText* aCopy) const override;

  TPicture* FPicture;
};

// A horizontal rule.
class TKLXLine : public TKLXPieceOfText {
  ORV_CLASS(TKLXLine, TKLXPieceOfText)

 public:
  explicit TKLXLine(TKLXParsedTextList* aParent) : TKLXPieceOfText(aParent) {}

  bool LayoutChanged(TCanvas* aCanvas, const TRect& aDisplayRect, TFont* aDefFont, bool aAutoSize,
                     bool aWordWrap) override;
  void CalcClientSize(TCanvas* aCanvas, const TRect& aDisplayRect, TFont* aDefFont, bool aAutoSize,
                      bool aWordWrap) override;
  void Render(TCanvas* aCanvas, const TRect& aRect, const TPoint& aOffset, TFont* aDefFont, TColor aBkColor,
              bool aAutoSize, bool aWordWrap, bool aMask) override;
  void Store(TKLXWriter* AWriter) override;

 protected:
  TKLXBaseText* NewInstance(TKLXParsedTextList* aParent) const override { return new TKLXLine(aParent); }
};

class TKLXLineBreak : public TKLXPieceOfText {
  ORV_CLASS(TKLXLineBreak, TKLXPieceOfText)

 public:
  explicit TKLXLineBreak(TKLXParsedTextList* aParent) : TKLXPieceOfText(aParent) {}

  bool LayoutChanged(TCanvas* aCanvas, const TRect& aDisplayRect, TFont* aDefFont, bool aAutoSize,
                     bool aWordWrap) override;
  void CalcClientSize(TCanvas* aCanvas, const TRect& aDisplayRect, TFont* aDefFont, bool aAutoSize,
                      bool aWordWrap) override;
  void Render(TCanvas* aCanvas, const TRect& aRect, const TPoint& aOffset, TFont* aDefFont, TColor aBkColor,
              bool aAutoSize, bool aWordWrap, bool aMask) override;
  void Store(TKLXWriter* AWriter) override;

 protected:
  TKLXBaseText* NewInstance(TKLXParsedTextList* aParent) const override { return new TKLXLineBreak(aParent); }
};

// Text that is never shown but is written out verbatim.
class TKLXHiddenText : public TKLXBaseText {
  ORV_CLASS(TKLXHiddenText, TKLXBaseText)

 public:
  TKLXHiddenText(TKLXParsedTextList* aParent, String aText) : TKLXBaseText(aParent), Text(std::move(aText)) {}

  bool LayoutChanged(TCanvas* aCanvas, const TRect& aDisplayRect, TFont* aDefFont, bool aAutoSize,
                     bool aWordWrap) override;
  void CalcClientSize(TCanvas* aCanvas, const TRect& aDisplayRect, TFont* aDefFont, bool aAutoSize,
                      bool aWordWrap) override;
  void Render(TCanvas* aCanvas, const TRect& aRect, const TPoint& aOffset, TFont* aDefFont, TColor aBkColor,
              bool aAutoSize, bool aWordWrap, bool aMask) override;
  void Store(TKLXWriter* AWriter) override;

  String Text;

 protected:
  TKLXBaseText* NewInstance(TKLXParsedTextList* aParent) const override { return new TKLXHiddenText(aParent, {}); }
  void CopyTo(TKLXBaseText* aCopy) const override;
};
