// Building, copying, variable resolution and storing of the parsed-text tree.
#include "klx/text/KLXParsedText.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "klx/text/KLXNodePool.h"
#include "klx/text/KLXTextWriter.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/SysUtilsStrings.h"

// Keeps a tree of parsed text in little memory and carries it from building to output. Lists own
// their child nodes and free them; nodes, child lists and longer words draw their memory from the
// node pool, and rarer data such as link addresses or host controls lies aside, found by a node's
// address. Clone pairs NewInstance with a chain of CopyTo calls, each class adding its own fields
// after its base. ApplyVariables walks the tree once, replaces "~~NAME" fields by what the handler
// answers and puts expansions in the place of repeat blocks. Store then walks the same tree and
// drives a writer, so variables have to be applied before it if their values are to appear.
ORV_CLASS_IMPL(TKLXBaseText, TObject)
ORV_CLASS_IMPL(TKLXParsedTextList, TKLXBaseText)
ORV_CLASS_IMPL(TKLXParagraph, TKLXParsedTextList)
ORV_CLASS_IMPL(TKLXParseList, TKLXParsedTextList)
ORV_CLASS_IMPL(TKLXParseListItem, TKLXParsedTextList)
ORV_CLASS_IMPL(TKLXRepeat, TKLXParsedTextList)
ORV_CLASS_IMPL(TKLXTree, TKLXParsedTextList)
ORV_CLASS_IMPL(TKLXPieceOfText, TKLXBaseText)
ORV_CLASS_IMPL(TKLXText, TKLXPieceOfText)
ORV_CLASS_IMPL(TKLXImage, TKLXPieceOfText)
ORV_CLASS_IMPL(TKLXLine, TKLXPieceOfText)
ORV_CLASS_IMPL(TKLXLineBreak, TKLXPieceOfText)
ORV_CLASS_IMPL(TKLXHiddenText, TKLXBaseText)

namespace {

// Replaces a field that is a variable reference by the variable's value.
void ResolveField(TObject* Sender, String& aField, const TKLXGetVariableEvent& aHandler) {
  if (IsVariableRef(aField)) aField = ResolveVariable(Sender, aField, aHandler);
}

// The same for a word's text.
void ResolveField(TObject* Sender, TKLXNodeText& aField, const TKLXGetVariableEvent& aHandler) {
  // The rule of IsVariableRef, spelled out on single characters so that an ordinary word is tested
  // without building a String for it. The two must stay in step.
  if (aField.size() >= 2 && aField.at(0) == u'~' && aField.at(1) == u'~' && (aField.size() == 2 || aField.at(2) != u'~'))
    aField = ResolveVariable(Sender, aField.Str(), aHandler);
}

// The same for a node's text field, which is most often empty.
void ResolveField(TObject* Sender, TKLXNodeString& aField, const TKLXGetVariableEvent& aHandler) {
  if (!aField.empty() && IsVariableRef(aField)) aField = ResolveVariable(Sender, aField, aHandler);
}

}  // namespace

// ---- node text fields ----

const String& TKLXNodeString::Str() const {
  // An empty field is a null pointer; a reference to this one string stands in for it, so callers
  // get a valid reference without a block per field.
  static const String empty;
  return FText ? FText->Text : empty;
}

// Fields share one counted text. A sole holder overwrites it in place; a field that shares it
// takes a fresh one, so the other holders keep the old text.
void TKLXNodeString::Assign(const String& aText) {
  if (aText.empty()) {
    Release();
    FText = nullptr;
  } else if (FText && FText->Refs.load(std::memory_order_acquire) == 1) {
    FText->Text = aText;  // held by this field alone
  } else {
    // Made before the old share is let go: if memory runs out the field is unchanged, and aText
    // may itself be the text of the share released next.
    TShared* fresh = new TShared{{1}, aText};
    Release();
    FText = fresh;
  }
}

// Leaves FText pointing at the old share, so a caller that keeps the field must set it at once, as
// Assign does. The holder that brings the count from 1 to 0 deletes the share; the acq_rel order
// lets it see what the other holders wrote.
void TKLXNodeString::Release() noexcept {
  if (FText && FText->Refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete FText;
}

// ---- word texts ----

namespace {

// The characters of numbers, dates and times, held four bits each.
constexpr Char kNumberChars[] = u"0123456789+-.,:/";

// The code of a character among kNumberChars, or -1.
int NumberCode(Char c) {
  // Gives the index in kNumberChars: '7' is 7, '-' is 11, '/' is 15. Sixteen characters just fill
  // four bits, so a seventeenth would not fit the form.
  if (c >= u'0' && c <= u'9') return c - u'0';
  for (int i = 10; i < 16; ++i)
    if (kNumberChars[i] == c) return i;
  return -1;
}

// A block holds the length, its top bit set when the characters are all
// below U+0100 and kept one byte each, then the characters.
constexpr size_t kTextBlockHead = sizeof(std::uint32_t);
// Takes the top bit of the 32-bit head, which leaves 31 bits for the length. Assign refuses longer
// texts for that reason.
constexpr std::uint32_t kNarrowBlock = 0x80000000u;

// Has to give the same number when a block is made and when it is freed, since the pool takes the
// size back from its caller. Five narrow characters need 4 + 5 bytes, five wide ones 4 + 10.
size_t TextBlockSize(size_t aCount, bool aNarrow) {
  return kTextBlockHead + aCount * (aNarrow ? 1 : sizeof(Char));
}

// Copied out bytewise, as Assign copies it in, so no object of another type is read through a cast
// pointer.
std::uint32_t BlockHead(const void* aBlock) {
  std::uint32_t n;
  std::memcpy(&n, aBlock, sizeof n);
  return n;
}
std::uint32_t BlockLength(const void* aBlock) { return BlockHead(aBlock) & ~kNarrowBlock; }
bool BlockNarrow(const void* aBlock) { return (BlockHead(aBlock) & kNarrowBlock) != 0; }

const Char* BlockChars(const void* aBlock) {
  return reinterpret_cast<const Char*>(static_cast<const char*>(aBlock) + kTextBlockHead);
}
const unsigned char* BlockBytes(const void* aBlock) {
  return static_cast<const unsigned char*>(aBlock) + kTextBlockHead;
}

}  // namespace

// A word is as wide as four pointers: its text lies in the room after the link flag.
static_assert(sizeof(void*) != 8 || sizeof(TKLXText) == 32);
// 24 bytes is also kKLXMinNode, so a paragraph takes the smallest block a node may have. One more
// field would make each paragraph larger.
static_assert(sizeof(void*) != 8 || sizeof(TKLXParagraph) == 24);

// Tries the in-place forms first and takes a pool block only when none fits. The new value is
// complete before Set is called, so an exception leaves the old text standing. The order of the
// tests matters to the readers: size, at and Str must recognise each form from its head bits and
// count alone.
void TKLXNodeText::Assign(const Char* aText, size_t aCount) {
  // Seven-bit packing is used for exactly this count, never for a shorter text. The count is how
  // at and Str tell it from the form with one byte per character, as both carry kNarrow.
  if (aCount == kInPlaceAsciiChars && std::all_of(aText, aText + aCount, [](Char c) { return c < 0x80; })) {
    std::uint64_t bits = kInPlace | kNarrow | (static_cast<std::uint64_t>(aCount) << 2);
    for (size_t i = 0; i < aCount; ++i) bits |= static_cast<std::uint64_t>(aText[i]) << (5 + 7 * i);
    Set(bits);
    return;
  }
  if (aCount <= kInPlaceNarrowChars) {
    bool narrow = true;
    for (size_t i = 0; i < aCount; ++i) narrow = narrow && aText[i] < 0x100;
    if (narrow) {
      // The count goes in from bit 2 and character i in byte i + 1. "ab" puts 2 << 2 = 8 beside
      // the flags in byte 0, then 0x61 in byte 1 and 0x62 in byte 2.
      std::uint64_t bits = kInPlace | kNarrow | (static_cast<std::uint64_t>(aCount) << 2);
      for (size_t i = 0; i < aCount; ++i) bits |= static_cast<std::uint64_t>(aText[i]) << (8 * (i + 1));
      Set(bits);
      return;
    }
  }
  if (aCount <= kInPlaceChars) {
    std::uint64_t bits = kInPlace | (static_cast<std::uint64_t>(aCount) << 2);
    // Two bytes per character, low byte first, starting at byte 1. The readers join bytes 1 + 2 *
    // i and 2 + 2 * i again.
    for (size_t i = 0; i < aCount; ++i) bits |= static_cast<std::uint64_t>(aText[i]) << (8 + 16 * i);
    Set(bits);
    return;
  }
  if (aCount <= kInPlaceNumberChars && std::all_of(aText, aText + aCount, [](Char c) { return NumberCode(c) >= 0; })) {
    // Here the count starts at bit 5 and takes four bits, so it runs over into byte 1; the digits
    // follow from bit 9. In "2024-01-31" the first '-' has index 4 and code 11, which goes to bits
    // 25 to 28.
    std::uint64_t bits = kInPlace | kNumberForm | (static_cast<std::uint64_t>(aCount) << 5);
    for (size_t i = 0; i < aCount; ++i) bits |= static_cast<std::uint64_t>(NumberCode(aText[i])) << (9 + 4 * i);
    Set(bits);
    return;
  }
  // A count that reached the top bit would be read back as the narrow flag.
  if (aCount >= kNarrowBlock) throw std::length_error("TKLXNodeText");
  const bool narrow = std::all_of(aText, aText + aCount, [](Char c) { return c < 0x100; });
  void* block = KLXPoolAlloc(TextBlockSize(aCount, narrow));
  const auto address = reinterpret_cast<std::uintptr_t>(block);
  // Addresses a process gets lie below 2^56 (Linux hands out no higher ones
  // unless asked); one that did not would not fit the field.
  if (address >> (8 * kBytes) != 0) {
    KLXPoolFree(block, TextBlockSize(aCount, narrow));
    throw std::bad_alloc();
  }
  // The head is what Release later works the block's size out from, so count and width must match
  // what was allocated above.
  const std::uint32_t head = static_cast<std::uint32_t>(aCount) | (narrow ? kNarrowBlock : 0);
  std::memcpy(block, &head, sizeof head);
  char* chars = static_cast<char*>(block) + kTextBlockHead;
  if (narrow)
    for (size_t i = 0; i < aCount; ++i) chars[i] = static_cast<char>(aText[i]);
  else
    std::memcpy(chars, aText, aCount * sizeof(Char));
  // Pool blocks are aligned for 64-bit integers, so the low bits of the address are clear, where
  // the in-place forms carry their flags.
  Set(address);
}

// The size for the pool is worked out from the block's own head, which therefore has to be read
// before the block is freed. The field is left as a valid empty text, so releasing it twice does
// no harm.
void TKLXNodeText::Release() noexcept {
  if (!InPlace()) {
    void* block = const_cast<void*>(BlockAddress());
    KLXPoolFree(block, TextBlockSize(BlockLength(block), BlockNarrow(block)));
  }
  Set(kEmpty);
}

size_t TKLXNodeText::size() const {
  // The number form's count is split over two bytes. For ten characters 10 << 5 is 0x140: byte 0
  // gives 0x40 >> 5 = 2, the low bit of byte 1 gives 8, together 10.
  if (InPlace()) return NumberForm() ? (FBytes[0] >> 5) | (FBytes[1] & 1) << 3 : (FBytes[0] >> 2) & 7;
  return BlockLength(BlockAddress());
}

// Does not check aIndex: it must be below size(), or bits of the head or of memory past the text
// are read as a character.
Char TKLXNodeText::at(size_t aIndex) const {
  if (InPlace()) {
    if (NumberForm()) return kNumberChars[(Bits() >> (9 + 4 * aIndex)) & 15];
    if (!(FBytes[0] & kNarrow)) return static_cast<Char>(FBytes[1 + 2 * aIndex] | FBytes[2 + 2 * aIndex] << 8);
    if (((FBytes[0] >> 2) & 7) == kInPlaceAsciiChars) return static_cast<Char>((Bits() >> (5 + 7 * aIndex)) & 0x7F);
    return static_cast<Char>(FBytes[aIndex + 1]);
  }
  const void* block = BlockAddress();
  return BlockNarrow(block) ? static_cast<Char>(BlockBytes(block)[aIndex]) : BlockChars(block)[aIndex];
}

// The same decoding as at, with the form chosen once and not again for each character.
String TKLXNodeText::Str() const {
  if (!InPlace()) {
    const void* block = BlockAddress();
    if (!BlockNarrow(block)) return String(BlockChars(block), BlockLength(block));
    const unsigned char* bytes = BlockBytes(block);
    return String(bytes, bytes + BlockLength(block));
  }
  String s(size(), u'\0');
  const std::uint64_t bits = Bits();
  if (NumberForm())
    for (size_t i = 0; i < s.size(); ++i) s[i] = kNumberChars[(bits >> (9 + 4 * i)) & 15];
  else if (!(FBytes[0] & kNarrow))
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<Char>(FBytes[1 + 2 * i] | FBytes[2 + 2 * i] << 8);
  else if (s.size() == kInPlaceAsciiChars)
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<Char>((bits >> (5 + 7 * i)) & 0x7F);
  else
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<Char>(FBytes[i + 1]);
  return s;
}

// ---- child lists ----

TKLXBaseText*& TKLXNodeList::at(size_t i) {
  if (i >= size()) throw std::out_of_range("TKLXNodeList::at");
  return begin()[i];
}

TKLXBaseText* TKLXNodeList::at(size_t i) const {
  if (i >= size()) throw std::out_of_range("TKLXNodeList::at");
  return begin()[i];
}

// The block holds a small head followed by the child pointers. Capacity has to stay as set here,
// because FreeBlock works out the size for the pool from it.
TKLXNodeList::TBlock* TKLXNodeList::NewBlock(size_t aCapacity) {
  auto* block = static_cast<TBlock*>(KLXPoolAlloc(sizeof(TBlock) + aCapacity * sizeof(TKLXBaseText*)));
  block->Size = 0;
  block->Capacity = static_cast<std::uint32_t>(aCapacity);
  return block;
}

void TKLXNodeList::FreeBlock(TBlock* aBlock) {
  KLXPoolFree(aBlock, sizeof(TBlock) + aBlock->Capacity * sizeof(TKLXBaseText*));
}

// Never shrinks. The new block is allocated and filled before the old one is freed, so a failed
// allocation leaves the list as it was. A single child kept in the slot itself moves into the
// block too.
void TKLXNodeList::reserve(size_t aCapacity) {
  if (aCapacity <= Capacity()) return;
  if (aCapacity > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("TKLXNodeList::reserve");
  TBlock* block = NewBlock(aCapacity);
  const size_t n = size();
  std::copy(begin(), end(), block->Children());
  block->Size = static_cast<std::uint32_t>(n);
  if (OnHeap()) FreeBlock(Block());
  FSlot = Tagged(reinterpret_cast<std::uintptr_t>(block) | kBlock);
}

void TKLXNodeList::InsertRange(size_t at, TKLXBaseText* const* aNodes, size_t n) {
  if (n == 0) return;
  const size_t have = size();
  if (have + n > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("TKLXNodeList::insert");
  // A first and only child is kept in the slot itself, without a block. This overwrites the mark
  // an empty list may carry.
  if (have == 0 && n == 1 && !OnHeap()) {
    FSlot = aNodes[0];
    return;
  }
  // Doubling keeps repeated adding cheap: a full block of 4 that gets one more child grows to
  // max(5, 8) = 8. From here on the children lie in a block, since a slot without one has room for
  // a single child.
  if (have + n > Capacity()) reserve(std::max<size_t>(have + n, 2 * Capacity()));
  TKLXBaseText** b = begin();
  // Moved from the back, because source and target overlap when the gap is shorter than the tail.
  if (at < have) std::move_backward(b + at, b + have, b + have + n);
  if (n == 1)
    b[at] = aNodes[0];  // the common case, a child added, without a call to copy one pointer
  else
    std::copy(aNodes, aNodes + n, b + at);
  Block()->Size = static_cast<std::uint32_t>(have + n);
}

// The mark has a place only while the slot holds neither a child nor a block; otherwise the call
// changes nothing.
void TKLXNodeList::SetMarked(bool aOn) {
  if ((Bits() | kMarkBit) == kMarked) FSlot = Tagged(aOn ? kMarked : kEmpty);  // empty, without a block
}

// aPos must point at a child of this list. Without a block there is just one, so the slot is
// simply emptied; a block is kept even when its last child goes, ready for the next insertion. The
// child itself is not freed.
void TKLXNodeList::erase(const_iterator aPos) {
  if (!OnHeap()) {
    FSlot = Tagged(kEmpty);
    return;
  }
  TKLXBaseText** b = begin();
  const auto at = static_cast<size_t>(aPos - b);
  std::move(b + at + 1, b + size(), b + at);
  --Block()->Size;
}

// ---- helpers ----

TKLXParaAlign TextToParaAlign(const String& aText) {
  // The comparison ignores case, and an empty or unknown text falls through to left.
  if (SameText(aText, u"RIGHT")) return TKLXParaAlign::paRight;
  if (SameText(aText, u"CENTER")) return TKLXParaAlign::paCenter;
  if (SameText(aText, u"JUSTIFY")) return TKLXParaAlign::paJustify;
  return TKLXParaAlign::paLeft;
}

String ParaAlignToText(TKLXParaAlign aAlign) {
  switch (aAlign) {
    case TKLXParaAlign::paRight: return u"RIGHT";
    case TKLXParaAlign::paCenter: return u"CENTER";
    case TKLXParaAlign::paJustify: return u"JUSTIFY";
    default: return u"LEFT";
  }
}

TKLXVAlign TextToVAlign(const String& aText) {
  if (SameText(aText, u"TOP")) return vaTop;
  if (SameText(aText, u"MIDDLE")) return vaMiddle;
  if (SameText(aText, u"BOTTOM")) return vaBottom;
  return vaNone;
}

// "~~name" is a reference and so is "~~" alone, with an empty name. A third tilde, as in "~~~",
// makes it ordinary text.
bool IsVariableRef(const String& aText) {
  return aText.size() >= 2 && aText[0] == u'~' && aText[1] == u'~' && (aText.size() == 2 || aText[2] != u'~');
}

// Drops the two tildes and asks for the name in upper case, so "~~name" asks for "NAME". Without a
// handler the answer is empty, which blanks the field that held the reference.
String ResolveVariable(TObject* Sender, const String& aText, const TKLXGetVariableEvent& aHandler) {
  if (!aHandler) return {};
  return aHandler(Sender, UpperCase(aText.substr(2)));
}

// ---- TKLXBaseText ----

// ---- host controls ----

namespace {

// Either pointer may be null, since each is set by its own call and both share one entry.
struct THostControls {
  TWinControl* Parent = nullptr;
  TControl* Owner = nullptr;
};

// The host controls of the few nodes that have them, by node.
std::mutex& HostLock() {
  static std::mutex lock;
  return lock;
}

std::unordered_map<const TKLXBaseText*, THostControls>& Hosts() {
  static auto* hosts = new std::unordered_map<const TKLXBaseText*, THostControls>;  // outlives every tree
  return *hosts;
}

}  // namespace

// The flag in the node's side word is tested first, so the many nodes without host controls take
// no lock and search no table.
TWinControl* TKLXBaseText::GetParentControl() const {
  if ((Side() & kHostControls) == 0) return nullptr;
  const std::lock_guard<std::mutex> guard(HostLock());
  const auto it = Hosts().find(this);
  return it == Hosts().end() ? nullptr : it->second.Parent;
}

TControl* TKLXBaseText::GetOwnerControl() const {
  if ((Side() & kHostControls) == 0) return nullptr;
  const std::lock_guard<std::mutex> guard(HostLock());
  const auto it = Hosts().find(this);
  return it == Hosts().end() ? nullptr : it->second.Owner;
}

// Setting null keeps both flag and entry. If adding the entry fails, the flag is already set; that
// is why the getters still allow for a node that is not found.
void TKLXBaseText::SetParentControl(TWinControl* aControl) {
  KLXReserveNodeSide(this);
  KLXSetNodeSide(this, Side() | kHostControls);
  const std::lock_guard<std::mutex> guard(HostLock());
  Hosts()[this].Parent = aControl;
}

void TKLXBaseText::SetOwnerControl(TControl* aControl) {
  KLXReserveNodeSide(this);
  KLXSetNodeSide(this, Side() | kHostControls);
  const std::lock_guard<std::mutex> guard(HostLock());
  Hosts()[this].Owner = aControl;
}

// Has to run before the node's address is used again. With a stale entry, a new node at that
// address that set only one of the controls would answer the dead node's pointer for the other.
void TKLXBaseText::ForgetHostControls() noexcept {
  const std::lock_guard<std::mutex> guard(HostLock());
  Hosts().erase(this);
}

// ---- what nodes keep aside ----

TKLXNodeLayout& TKLXBaseText::NewLayout() {
  // Room first: once the block is made, keeping it cannot fail.
  KLXReserveNodeSide(this);
  TKLXNodeLayout* block = NewLayoutBlock();
  // The block's address and the flags share one word, joined by OR. That holds only while the node
  // has no layout block; a second address would mix with the first.
  KLXSetNodeSide(this, Side() | reinterpret_cast<std::uintptr_t>(block));
  return *block;
}

// Every node is at least as wide as the pool's slots lie apart (its class's
// fields, or the rounding in operator new).
static_assert(sizeof(TKLXParsedTextList) >= kKLXMinNode && sizeof(TKLXPieceOfText) >= kKLXMinNode &&
              sizeof(TKLXHiddenText) >= kKLXMinNode);

void* TKLXBaseText::operator new(std::size_t aSize) { return KLXPoolAlloc(std::max(aSize, kKLXMinNode)); }

// Applies the same rounding as operator new, so that the pool gets back the size it was asked for.
void TKLXBaseText::operator delete(void* aNode, std::size_t aSize) noexcept {
  KLXPoolFree(aNode, std::max(aSize, kKLXMinNode));
}

void* TKLXNodeLayout::operator new(std::size_t aSize) { return KLXPoolAlloc(aSize); }

void TKLXNodeLayout::operator delete(void* aBlock, std::size_t aSize) noexcept { KLXPoolFree(aBlock, aSize); }

// The copy has this node's Parent but is in no list yet; the caller adds it and sets Parent to the
// list it goes into. NewInstance must answer the same class, as the CopyTo overrides cast to it
// unchecked.
TKLXBaseText* TKLXBaseText::Clone() const {
  TKLXBaseText* copy = NewInstance(Parent);
  CopyTo(copy);
  return copy;
}

void TKLXBaseText::CopyTo(TKLXBaseText* aCopy) const { aCopy->Parent = Parent; }

const TKLXNodeString& TKLXBaseText::LayoutText() const {
  static const TKLXNodeString none;
  const TKLXNodeString* text = LayoutTextField();
  return text ? *text : none;
}

// An empty text makes no block, so nodes without one stay small; in an existing block it clears
// the text. Only for classes whose layout block is a TKLXNodeLayoutText, which the cast takes for
// granted.
void TKLXBaseText::SetLayoutText(const TKLXNodeString& aText) {
  TKLXNodeLayout* block = LayoutBlock();
  if (!block && aText.empty()) return;
  static_cast<TKLXNodeLayoutText&>(block ? *block : NewLayout()).Text = aText;
}

void TKLXBaseText::Chop() {
  // Taken out first, so that the parent's Clear does not delete this node again.
  if (Parent) Parent->Extract(this);
  delete this;
}

// ---- TKLXParsedTextList ----

TKLXParsedTextList::~TKLXParsedTextList() { Clear(); }

// The list owns the node from here on and deletes it in Clear. Its Parent is not touched, so it
// must already be this list or be set by the caller.
TKLXBaseText* TKLXParsedTextList::AddSubitem(TKLXBaseText* aSubItem) {
  Unfold();
  FTextList.push_back(aSubItem);
  ListChanged();
  return aSubItem;
}

// aPos is not checked: it must lie between 0 and the count, where the count itself adds at the
// end.
TKLXBaseText* TKLXParsedTextList::InsertSubItem(Integer aPos, TKLXBaseText* aSubItem) {
  Unfold();
  FTextList.insert(FTextList.begin() + aPos, aSubItem);
  ListChanged();
  return aSubItem;
}

void TKLXParsedTextList::ReserveSubItems(Integer aCount) {
  Unfold();
  if (aCount > 0) FTextList.reserve(static_cast<size_t>(aCount));
}

// A negative index turns into a huge size_t, so it raises std::out_of_range like one past the end.
TKLXBaseText* TKLXParsedTextList::GetSubItem(Integer index) const {
  Unfold();
  return FTextList.at(index);
}

// The node that stood there is neither freed nor told; the caller has to deal with it. TKLXRepeat
// relies on this when it replaces itself and deletes itself afterwards.
void TKLXParsedTextList::PutSubItem(Integer index, TKLXBaseText* aSubItem) {
  Unfold();
  FTextList.at(index) = aSubItem;
  ListChanged();
}

Integer TKLXParsedTextList::IndexOf(const TKLXBaseText* aSubItem) const {
  Unfold();
  auto it = std::find(FTextList.begin(), FTextList.end(), aSubItem);
  return it == FTextList.end() ? -1 : static_cast<Integer>(it - FTextList.begin());
}

// Hands the node back to the caller, who now has to free it. Answers its former position, or -1 if
// it was not in the list.
Integer TKLXParsedTextList::Extract(TKLXBaseText* aSubItem) {
  Integer i = IndexOf(aSubItem);
  if (i >= 0) {
    FTextList.erase(FTextList.begin() + i);
    ListChanged();
  }
  return i;
}

void TKLXParsedTextList::Clear() {
  if (Folded()) DropFoldedChildren();
  // A child may sit in more than one position (a repeat block's place); free it once.
  TKLXNodeList children;
  // Swapped out first, so the list is already empty when the first child is deleted.
  children.swap(FTextList);
  if (!children.empty()) ListChanged();  // while the children still live
  // Children made one after the other usually lie in that order already.
  if (!std::is_sorted(children.begin(), children.end())) std::sort(children.begin(), children.end());
  // std::unique drops equal neighbours only, hence the sorting: B, A, B becomes A, B, B and then
  // A, B, and each node is deleted once.
  const auto last = std::unique(children.begin(), children.end());
  for (auto it = children.begin(); it != last; ++it) delete *it;
}

// Children kept in compact form are left to the class that keeps them.
void TKLXParsedTextList::CopyTo(TKLXBaseText* aCopy) const {
  TKLXBaseText::CopyTo(aCopy);
  auto* list = static_cast<TKLXParsedTextList*>(aCopy);
  list->FTextList.reserve(FTextList.size());
  for (TKLXBaseText* child : FTextList) {
    TKLXBaseText* c = child->Clone();
    // Clone set the source's Parent; without this line the copy would point back into the tree it
    // was copied from.
    c->Parent = list;
    list->FTextList.push_back(c);
  }
}

void TKLXParsedTextList::ApplyVariables(const TKLXGetVariableEvent& aGetVariableEvent) {
  Unfold();
  // A repeat block replaces itself in this list, so walk by index.
  const Integer n = GetCount();
  // A repeat block puts its expansion at position i and deletes itself, so the old pointer must
  // not be used after the call. The expansion's nodes were resolved while it was built.
  for (Integer i = 0; i < n && i < GetCount(); ++i) FTextList[i]->ApplyVariables(aGetVariableEvent);
}

// Frees the children held so far, then takes those of aSource, which must be another list. The
// source ends up empty and can be deleted without taking the moved nodes along.
void TKLXParsedTextList::TakeChildrenFrom(TKLXParsedTextList* aSource) {
  Clear();
  aSource->Unfold();
  FTextList.swap(aSource->FTextList);
  aSource->ListChanged();
  for (TKLXBaseText* child : FTextList) child->Parent = this;
  ListChanged();
}

void TKLXParsedTextList::StoreChildren(TKLXWriter* AWriter) {
  Unfold();
  for (TKLXBaseText* child : FTextList) child->Store(AWriter);
}

void TKLXParsedTextList::Store(TKLXWriter* AWriter) {
  // Only the root has no Parent, so nested lists write their children without starting another
  // document.
  if (!Parent) AWriter->WriteDocumentStart();
  StoreChildren(AWriter);
  if (!Parent) AWriter->WriteDocumentEnd();
}

// ---- TKLXParagraph ----

TKLXParagraph::TKLXParagraph(TKLXParsedTextList* aParent, const String& aAlign) : TKLXParsedTextList(aParent) {
  // Upper-casing does not hurt a variable reference, as ResolveVariable asks for the name in upper
  // case anyway.
  if (!aAlign.empty()) SetAlignTxt(UpperCase(aAlign));
}

TKLXParagraph::~TKLXParagraph() { FreeLayoutBlockAs<TKLXNodeLayoutText>(); }

const TKLXNodeString& TKLXParagraph::GetAlignTxt() const { return LayoutText(); }

void TKLXParagraph::SetAlignTxt(const TKLXNodeString& aText) { SetLayoutText(aText); }

TKLXParaAlign TKLXParagraph::GetAlign() const {
  // An alignment still waiting for its variable lays out as the default.
  const TKLXNodeString& align = GetAlignTxt();
  if (IsVariableRef(align)) return TKLXParaAlign::paLeft;
  return TextToParaAlign(align);
}

void TKLXParagraph::CopyTo(TKLXBaseText* aCopy) const {
  TKLXParsedTextList::CopyTo(aCopy);
  static_cast<TKLXParagraph*>(aCopy)->SetAlignTxt(GetAlignTxt());
}

void TKLXParagraph::ApplyVariables(const TKLXGetVariableEvent& aGetVariableEvent) {
  TKLXParsedTextList::ApplyVariables(aGetVariableEvent);
  // Null when the paragraph has no layout block, and then there is no alignment text to resolve.
  if (TKLXNodeString* align = LayoutTextField()) ResolveField(this, *align, aGetVariableEvent);
}

void TKLXParagraph::Store(TKLXWriter* AWriter) {
  if (FTextList.empty()) return;
  AWriter->WriteOpenParagraph();
  StoreChildren(AWriter);
  AWriter->WriteCloseParagraph();
}

// ---- TKLXParseList ----

void TKLXParseList::CopyTo(TKLXBaseText* aCopy) const {
  TKLXParsedTextList::CopyTo(aCopy);
  static_cast<TKLXParseList*>(aCopy)->FListType = FListType;
}

void TKLXParseList::Store(TKLXWriter* AWriter) {
  AWriter->WriteOpenList(FListType);
  for (size_t i = 0; i < FTextList.size(); ++i) {
    // Positions are counted from 0, and the writer gets the bullet call before the item's own
    // content.
    AWriter->WriterListBullet(FListType, static_cast<Integer>(i));
    FTextList[i]->Store(AWriter);
  }
  AWriter->WriteCloseList(FListType);
}

// ---- TKLXRepeat ----

namespace {

// Nodes a subtree holds, the node itself included.
Integer NodeCount(const TKLXBaseText* aNode) {
  // A paragraph of three words counts as 4.
  Integer n = 1;
  if (auto* list = dynamic_cast<const TKLXParsedTextList*>(aNode)) {
    for (Integer i = 0; i < list->GetCount(); ++i) n += NodeCount(list->GetSubItem(i));
  }
  return n;
}

// The nodes the outermost expansion in progress may still create; nested
// blocks draw on the same allowance, so no document can multiply itself
// beyond kKLXRepeatNodeLimit nodes.
struct RepeatBudget {
  // Points at a local variable of the outermost ApplyVariables, and is null while no expansion
  // runs.
  Integer* remaining = nullptr;
};
// One per thread, so trees expanded at the same time do not draw on each other's allowance.
thread_local RepeatBudget gRepeatBudget;

}  // namespace

// A text that is no number repeats once; zero or a negative number gives no pass at all.
Integer TKLXRepeat::GetRepeatCount() const { return StrToIntDef(FRepeatCount, 1); }

void TKLXRepeat::CopyTo(TKLXBaseText* aCopy) const {
  TKLXParsedTextList::CopyTo(aCopy);
  auto* copy = static_cast<TKLXRepeat*>(aCopy);
  copy->FRepeatCount = FRepeatCount;
  copy->FRepeatEvent = FRepeatEvent;
}

// Builds the passes in a separate list, then puts that list where the block stands. With a Parent
// the block deletes itself at the end, so callers must not touch it afterwards; a block at the
// root lives on and takes the expansion as its children.
void TKLXRepeat::ApplyVariables(const TKLXGetVariableEvent& aGetVariableEvent) {
  Integer allowance = kKLXRepeatNodeLimit;
  const bool outermost = gRepeatBudget.remaining == nullptr;
  if (outermost) gRepeatBudget.remaining = &allowance;
  // Clears the thread's pointer on an exception as well; it would otherwise point at a local
  // variable that is gone. Nested blocks leave it alone.
  struct Reset {
    bool active;
    ~Reset() {
      if (active) gRepeatBudget.remaining = nullptr;
    }
  } reset{outermost};

  auto* expansion = new TKLXParsedTextList(Parent);
  ResolveField(this, FRepeatCount, aGetVariableEvent);
  const Integer n = GetRepeatCount();
  Integer passNodes = 0;
  for (TKLXBaseText* child : FTextList) passNodes += NodeCount(child);
  Integer& remaining = *gRepeatBudget.remaining;
  // Stops before a pass that no longer fits whole. With 10 nodes left and 3 per pass, a count of 5
  // gives three passes and leaves 1 node.
  for (Integer k = 0; k < n && remaining >= passNodes; ++k) {
    remaining -= passNodes;
    // Called before the pass is copied and resolved, so a handler can first move to the data of
    // pass k.
    if (FRepeatEvent) FRepeatEvent(this, k);
    for (TKLXBaseText* child : FTextList) {
      TKLXBaseText* copy = child->Clone();
      copy->Parent = expansion;
      // Added before its variables are applied: a nested repeat block looks for itself in its
      // Parent to put its expansion there. It then deletes itself, so copy must not be used after
      // the next call.
      expansion->AddSubitem(copy);
      copy->ApplyVariables(aGetVariableEvent);
    }
  }

  if (!Parent) {
    // A block at the root holds its own expansion.
    TakeChildrenFrom(expansion);
    delete expansion;
    return;
  }
  // No break after a hit, because the block may stand in more than one position and each must stop
  // pointing at it before the delete.
  for (Integer i = 0; i < Parent->GetCount(); ++i) {
    if (Parent->GetSubItem(i) == this) Parent->PutSubItem(i, expansion);
  }
  delete this;
}

// ---- TKLXTree ----

Integer TKLXTree::GetDataCount() const {
  Integer n = 0;
  for (TKLXBaseText* child : FTextList) {
    auto* tree = dynamic_cast<TKLXTree*>(child);
    if (!tree || tree->FRoot) ++n;
  }
  return n;
}

Integer TKLXTree::GetItemCount() const { return GetCount() - GetDataCount(); }

void TKLXTree::CopyTo(TKLXBaseText* aCopy) const {
  TKLXParsedTextList::CopyTo(aCopy);
  auto* copy = static_cast<TKLXTree*>(aCopy);
  copy->Offset = Offset;
  copy->FRoot = FRoot;
}

void TKLXTree::Store(TKLXWriter* AWriter) {
  // The flag chooses the element written, so a nested tree with FRoot set opens a tree of its own
  // inside an item.
  if (FRoot) {
    AWriter->WriteOpenTree();
    StoreChildren(AWriter);
    AWriter->WriteCloseTree();
  } else {
    AWriter->WriterOpenTreeItem();
    StoreChildren(AWriter);
    AWriter->WriterCloseTreeItem();
  }
}

// ---- TKLXPieceOfText ----

TKLXPieceOfText::~TKLXPieceOfText() { FreeLayoutBlockAs<TKLXNodeLayoutText>(); }

const TKLXNodeString& TKLXPieceOfText::GetHREF() const { return LayoutText(); }

void TKLXPieceOfText::SetHREF(const TKLXNodeString& aAddress) { SetLayoutText(aAddress); }

void TKLXPieceOfText::CopyTo(TKLXBaseText* aCopy) const {
  TKLXBaseText::CopyTo(aCopy);
  auto* copy = static_cast<TKLXPieceOfText*>(aCopy);
  copy->Link = Link;
  // For an empty address this makes no layout block in a fresh copy, so copied words without links
  // stay small.
  copy->SetHREF(GetHREF());
}

void TKLXPieceOfText::ApplyVariables(const TKLXGetVariableEvent& aGetVariableEvent) {
  if (TKLXNodeString* address = LayoutTextField()) ResolveField(this, *address, aGetVariableEvent);
}

// ---- word looks ----

TKLXTextFormatRef::TKLXTextFormatRef(const TKLXTextFormat& aFormat) : FShared(new TShared{{1}, aFormat}) {}

const TKLXTextFormat& TKLXTextFormatRef::Default() {
  static const TKLXTextFormat format;
  return format;
}

// Gives a look that this word alone holds, copying a shared one first. The copy is made before the
// old share is released, and words that shared it keep their look.
TKLXTextFormat& TKLXTextFormatRef::Edit() {
  if (!FShared || FShared->Refs.load(std::memory_order_acquire) != 1) *this = TKLXTextFormatRef(**this);
  return FShared->Format;
}

void TKLXTextFormatRef::Release() noexcept {
  if (FShared && FShared->Refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete FShared;
}

// ---- TKLXText ----

void TKLXText::CopyTo(TKLXBaseText* aCopy) const {
  TKLXPieceOfText::CopyTo(aCopy);
  auto* copy = static_cast<TKLXText*>(aCopy);
  copy->FText = FText;
  copy->Format = Format;
}

void TKLXText::ApplyVariables(const TKLXGetVariableEvent& aGetVariableEvent) {
  TKLXPieceOfText::ApplyVariables(aGetVariableEvent);
  // The look is copied only for a field that names a variable.
  for (TKLXNodeString TKLXTextFormat::*field : {&TKLXTextFormat::FontFace, &TKLXTextFormat::FontSize}) {
    const TKLXNodeString& value = (*Format).*field;
    // Edit gives this word its own look, so others sharing the old one keep the reference until
    // their own turn. value may refer to the old look and is not read again after Edit.
    if (!value.empty() && IsVariableRef(value)) ResolveField(this, Format.Edit().*field, aGetVariableEvent);
  }
  ResolveField(this, FText, aGetVariableEvent);
}

// An empty word writes nothing. One of spaces only is written as a single plain space, without
// link or look, however many it held.
void TKLXText::Store(TKLXWriter* AWriter) {
  const String text = GetText();
  if (text.empty()) return;
  if (text.find_first_not_of(u' ') == String::npos) {
    AWriter->Write(u" ");
    return;
  }
  const TKLXTextFormat& f = *Format;
  AWriter->WriteText(text, Link, GetHREF(), f.FontFace, f.FontSize, f.FontColor, f.FontStyle, f.SubscriptStyle,
                     f.TextStyle, f.LightColor, f.LightDepth, f.ShadowColor, f.ShadowDepth);
}

// ---- TKLXImage ----

TKLXImage::TKLXImage(TKLXParsedTextList* aParent) : TKLXPieceOfText(aParent), FPicture(new TPicture) {}

TKLXImage::TKLXImage(TKLXParsedTextList* aParent, const String& aSrc, const String& aWidth, const String& aHeight,
                     const String& aImageIndex, TKLXGraphicErrorEvent aOnGraphicError)
    : TKLXImage(aParent) {
  Src = aSrc;
  FWidth = aWidth;
  FHeight = aHeight;
  FImageIndex = aImageIndex;
  FOnGraphicError = std::move(aOnGraphicError);
  // Only a plain file name is loaded here. A variable reference has no name yet, and a text with
  // "://" is an address, not a file.
  if (!Src.empty() && !IsVariableRef(Src) && Src.find(u"://") == String::npos) {
    try {
      FPicture->LoadFromFile(Src);
    } catch (const Exception&) {
      // A picture that cannot be read stays empty; drawing shows a placeholder.
    }
  }
  // After the loading, since a size left out is taken from the picture.
  if (FWidth.empty()) FWidth = IntToStr(FPicture->GetWidth());
  if (FHeight.empty()) FHeight = IntToStr(FPicture->GetHeight());
}

TKLXImage::~TKLXImage() { delete FPicture; }

// Texts that are no whole number, such as "50%" or a reference not yet resolved, count as 0 here
// and in the two getters below.
Integer TKLXImage::GetWidth() const { return StrToIntDef(FWidth, 0); }
Integer TKLXImage::GetHeight() const { return StrToIntDef(FHeight, 0); }
Integer TKLXImage::GetImageIndex() const { return StrToIntDef(FImageIndex, 0); }

void TKLXImage::CopyTo(TKLXBaseText* aCopy) const {
  TKLXPieceOfText::CopyTo(aCopy);
  auto* copy = static_cast<TKLXImage*>(aCopy);
  copy->Src = Src;
  copy->FWidth = FWidth;
  copy->FHeight = FHeight;
  copy->FImageIndex = FImageIndex;
  copy->FOnGraphicError = FOnGraphicError;
  // Each image owns its picture and deletes it, so the content is copied and not the pointer.
  copy->FPicture->Assign(FPicture);
}

void TKLXImage::ApplyVariables(const TKLXGetVariableEvent& aGetVariableEvent) {
  TKLXPieceOfText::ApplyVariables(aGetVariableEvent);
  ResolveField(this, Src, aGetVariableEvent);
  ResolveField(this, FImageIndex, aGetVariableEvent);
  ResolveField(this, FHeight, aGetVariableEvent);
  ResolveField(this, FWidth, aGetVariableEvent);
}

void TKLXImage::Store(TKLXWriter* AWriter) {
  // The link is opened and closed under the same condition, with the image between, so the writer
  // gets the calls in pairs.
  if (Link) AWriter->WriteOpenLink(GetHREF());
  AWriter->WriteImage(Src, GetWidth(), GetHeight());
  if (Link) AWriter->WriteCloseLink();
}

// ---- rules, breaks, hidden text ----

void TKLXLine::Store(TKLXWriter* AWriter) {
  if (Link) AWriter->WriteOpenLink(GetHREF());
  AWriter->WriteHLine();
  if (Link) AWriter->WriteCloseLink();
}

void TKLXLineBreak::Store(TKLXWriter* AWriter) {
  if (Link) AWriter->WriteOpenLink(GetHREF());
  AWriter->WriteLineBreak();
  if (Link) AWriter->WriteCloseLink();
}

void TKLXHiddenText::CopyTo(TKLXBaseText* aCopy) const {
  TKLXBaseText::CopyTo(aCopy);
  static_cast<TKLXHiddenText*>(aCopy)->Text = Text;
}

// Passed to the writer as it stands, with no link or look around it.
void TKLXHiddenText::Store(TKLXWriter* AWriter) { AWriter->Write(Text); }
