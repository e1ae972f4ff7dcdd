// The Keyflow tree view: nodes placed, moved, sorted, found and checked; the
// tree stream read by an independent reader and damaged streams refused; the
// nodes kept across a window re-creation; and the tree worked by mouse and
// keys, with its events in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "keyflow/edits/kftreeview.h"
#include "platform/classes/Filer.h"
#include "platform/rtl/Streams.h"
#include "platform/vcl/ImgList.h"
#include "platform/win/Messages.h"
#include "tests/klx/edits/KLXPythonSupport.h"
#include "tests/platform/vcl/StdCtrlsTestSupport.h"
#include "tests/support/RunCommand.h"
#include "tests/support/Services.h"
#include "tests/support/UserLocale.h"

namespace {

// Drives a TkfTreeView on a test form through its node calls, its byte stream and injected input.
// The node tests mostly compare Shape(), a bracketed rendering of the texts, and look nodes up
// with Find, so the texts they search for should be distinct. The stream tests build records with
// Rec, Put32 and PutNode and pass them to Load, or hand Bytes() to a separate Python reader. For
// input, Record installs handlers that append to log, and the tests clear log between gestures so
// that a comparison covers one gesture at a time. Queued messages have to be pumped before their
// results are checked.
std::string U8(const String& s) { return StringToUtf8(s); }

class KfTreeView : public ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    tree = Make<TkfTreeView>();
    tree->SetBounds(10, 10, 300, 250);
    Pump();
  }
  TkfTreeNodes* Items() { return tree->GetItems(); }
  // The texts in pre-order, children in brackets: "a(b c) d".
  std::string Shape() {
    std::string out;
    // The walk is held in a std::function, captured by reference, so that the lambda can call
    // itself for the children. It follows the sibling links in a loop and recurses only to go down
    // a level.
    std::function<void(TkfTreeNode*)> walk = [&](TkfTreeNode* n) {
      for (; n; n = n->GetNextSibling()) {
        // A space goes before a node unless it is the very first or directly follows an opening
        // bracket. A node with an empty text still adds its space, so a root "first" with the
        // child "child", followed by a nameless root, gives "first(child) " with a trailing space.
        if (!out.empty() && out.back() != '(') out += ' ';
        out += U8(n->GetText());
        if (TkfTreeNode* c = n->GetFirstChild()) {
          out += '(';
          walk(c);
          out += ')';
        }
      }
    };
    walk(Items()->GetFirstNode());
    return out;
  }
  // The false lets the search reach nodes inside collapsed parents. The match ignores the case of
  // ASCII letters, and a missing text gives null, which most callers dereference without a check.
  TkfTreeNode* Find(const char* text) { return Items()->FindNode(S(text), false); }
  std::vector<std::uint8_t> Bytes() {
    TMemoryStream s;
    tree->SaveToStream(&s);
    const auto* p = static_cast<const std::uint8_t*>(s.GetMemory());
    // The bytes are copied out because the memory belongs to the local stream and goes with it.
    return std::vector<std::uint8_t>(p, p + s.GetSize());
  }
  void Load(const std::vector<std::uint8_t>& bytes) {
    TMemoryStream s;
    if (!bytes.empty()) s.WriteBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
    // The position stands at the end of the written bytes here, so the loads that succeed depend
    // on LoadFromStream reading from the start of the stream.
    tree->LoadFromStream(&s);
  }
  TkfTreeView* tree = nullptr;
};

// ---- building the stream by hand -----------------------------------------------------------

struct Rec {
  // The defaults describe a plain, valid node without state image or overlay, so a test sets only
  // the fields it is about.
  int image = 0, selected = 0, state = -1, overlay = -1;
  int kind = 0, check = 0, expanded = 0;
  std::uint32_t data = 0;
  std::string s1, s2, text;
  int children = 0;
  int size = -1;            // -1: 39 + the text length
  // Changes only the size prefix; the bytes that follow stay as they were, which lets a record
  // claim more than the stream holds.
  int declared = -1;        // the size written when it is not the record's
  int textLength = -1;      // -1: the text's
  // These replace only the length fields. The bytes of s1 and s2 are still written at their true
  // length.
  int len1 = -1, len2 = -1;  // -1: the strings'
};

void Put32(std::vector<std::uint8_t>& out, std::int32_t v) {
  // Lowest byte first: 5000, which is 0x1388, becomes 88 13 00 00. The cast to unsigned comes
  // before the shift, so -1 gives four FF bytes.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
}

void PutNode(std::vector<std::uint8_t>& out, const Rec& r) {
  const int n = static_cast<int>(r.text.size());
  // The fixed part takes 39 bytes: four integers (16), three single bytes (19), three filler bytes
  // (22), four more integers (38) and the text length byte (39). A text of five bytes therefore
  // makes a record of 44.
  const int size = r.size < 0 ? 39 + n : r.size;
  std::vector<std::uint8_t> rec;
  Put32(rec, r.image);
  Put32(rec, r.selected);
  Put32(rec, r.state);
  Put32(rec, r.overlay);
  rec.push_back(static_cast<std::uint8_t>(r.kind));
  rec.push_back(static_cast<std::uint8_t>(r.check));
  rec.push_back(static_cast<std::uint8_t>(r.expanded));
  // The filler puts the data field at offset 22, which is where the Python reader picks up its
  // next four integers.
  rec.insert(rec.end(), 3, 0);
  Put32(rec, static_cast<std::int32_t>(r.data));
  Put32(rec, r.len1 < 0 ? static_cast<int>(r.s1.size()) : r.len1);
  Put32(rec, r.len2 < 0 ? static_cast<int>(r.s2.size()) : r.len2);
  Put32(rec, r.children);
  // The text length has one byte, so r.text must stay within 255 bytes; 256 would be written as 0.
  rec.push_back(static_cast<std::uint8_t>(r.textLength < 0 ? n : r.textLength));
  rec.insert(rec.end(), r.text.begin(), r.text.end());
  // A larger record carries bytes a newer writer knows about.
  while (static_cast<int>(rec.size()) < size) rec.push_back(0xEE);
  // After the filling loop this can only shorten. With a size of 20 the record ends just behind
  // the first filler byte, so the data, lengths and text are gone.
  rec.resize(static_cast<std::size_t>(std::max(size, 0)));
  // The prefix counts neither itself nor the two strings, which follow outside the record.
  // Children aren't written here: the caller must put them next, in pre-order, to match
  // r.children.
  Put32(out, r.declared < 0 ? size : r.declared);
  out.insert(out.end(), rec.begin(), rec.end());
  out.insert(out.end(), r.s1.begin(), r.s1.end());
  out.insert(out.end(), r.s2.begin(), r.s2.end());
}

// ---- nodes --------------------------------------------------------------------------------

TEST_F(KfTreeView, AddAndInsertPlaceNodesInEveryMode) {
  TkfTreeNode* b = Items()->Add(nullptr, u"b");
  Items()->AddFirst(b, u"a");
  Items()->Add(b, u"d");
  // Insert places the new node directly in front of the given one, while Add goes to the end of
  // the given node's siblings.
  Items()->Insert(Find("d"), u"c");
  Items()->AddChild(b, u"b2");
  Items()->AddChildFirst(b, u"b1");
  Items()->Insert(Find("b1"), u"b0");
  EXPECT_EQ(Shape(), "a b(b0 b1 b2) c d");
  EXPECT_EQ(Items()->GetCount(), 7);
  EXPECT_EQ(Find("b2")->GetLevel(), 1);
  EXPECT_EQ(Find("b2")->GetIndex(), 2);
  // In pre-order the nodes are a 0, b 1, b0 2, b1 3, b2 4, c 5 and d 6. GetIndex counts among
  // siblings, which is why the same node has index 2 there.
  EXPECT_EQ(Find("b2")->GetAbsoluteIndex(), 4);
  EXPECT_EQ(b->GetCount(), 3);
  EXPECT_TRUE(b->GetHasChildren());
  EXPECT_EQ(b->IndexOf(Find("b1")), 1);
  EXPECT_EQ(Items()->NodeFromAbsoluteIndex(5), Find("c"));
  EXPECT_EQ(Items()->NodeFromAbsoluteIndex(4), Find("b2")) << "one step back from the cache";
  // The node before c in pre-order is the last descendant of its previous sibling b, not b itself.
  EXPECT_EQ(Find("c")->GetPrev(), Find("b2"));
  // A null node counts as a parent of any depth here, as if it stood for the root of the tree.
  EXPECT_TRUE(Find("b1")->HasAsParent(nullptr));
  EXPECT_TRUE(Find("b1")->HasAsParent(b));
  EXPECT_FALSE(b->HasAsParent(Find("a")));
  EXPECT_THROW(Items()->NodeFromAbsoluteIndex(-1), ETreeViewError);
  // Seven nodes make 0 to 6 the valid range, so this is the first index beyond it. The same holds
  // for Item(3) on b, which has three children.
  EXPECT_THROW(Items()->NodeFromAbsoluteIndex(7), ETreeViewError);
  EXPECT_THROW(b->Item(3), ETreeViewError);
  EXPECT_EQ(b->Item(2), Find("b2"));
  // Deleting b takes its three children along.
  Items()->Delete(b);
  EXPECT_EQ(Shape(), "a c d");
}

// Indexes are remembered between calls: every change to the tree must make
// them be counted again.
TEST_F(KfTreeView, AbsoluteIndexesFollowEveryChange) {
  // Collects the order from the GetNext links, then compares it with the indexes asked for
  // forwards, by Item in steps of three, and backwards. The differing directions reach a
  // remembered position from both sides.
  auto check = [&](const char* after) {
    SCOPED_TRACE(after);
    std::vector<TkfTreeNode*> order;
    for (TkfTreeNode* n = Items()->GetFirstNode(); n; n = n->GetNext()) order.push_back(n);
    for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i]->GetAbsoluteIndex(), static_cast<int>(i));
    for (std::size_t i = 0; i < order.size(); i += 3) EXPECT_EQ(Items()->Item(static_cast<int>(i)), order[i]);
    for (std::size_t i = order.size(); i-- > 0;) EXPECT_EQ(order[i]->GetAbsoluteIndex(), static_cast<int>(i));
  };
  for (const char* top : {"p", "q", "r"}) {
    TkfTreeNode* node = Items()->Add(nullptr, S(top));
    // The children are added as 3, 2, 1, so that the later sort really has to move them.
    for (int i = 3; i > 0; --i) Items()->AddChild(node, S(std::string(top) + std::to_string(i)));
  }
  check("filled");
  // The result is dropped on purpose: the call makes the tree remember an index just before the
  // change. Here p3 has index 1, and the new node then takes index 2 directly behind it, moving
  // the rest along.
  Find("p3")->GetAbsoluteIndex();
  Items()->Insert(Find("p2"), u"new");
  check("a node inserted");
  Find("q1")->GetAbsoluteIndex();
  Items()->Delete(Find("p1"));
  check("a node deleted");
  Find("r3")->GetAbsoluteIndex();
  // Sorting reverses the children of r, so r3, whose index has just been asked for, goes from
  // first child to last.
  tree->AlphaSort();
  check("sorted");
  Find("r1")->GetAbsoluteIndex();
  Find("r1")->MoveTo(Find("p"), kfnaAddChildFirst);
  check("moved");
  // The last child going closes its parent.
  TkfTreeNode* q = Find("q");
  // The node must be open first, or the check that it ends up closed would prove nothing.
  q->Expand(false);
  for (const char* child : {"q1", "q2", "q3"}) Items()->Delete(Find(child));
  EXPECT_FALSE(q->GetExpanded());
  EXPECT_FALSE(q->GetHasChildren());
  check("children deleted");
}

TEST_F(KfTreeView, MoveToKeepsValuesAndChildren) {
  struct Case {
    const char* node;
    const char* dest;
    TkfNodeAttachMode mode;
    const char* shape;
  };
  // Each case starts from "a b(b1) c x(x1 x2)". The add modes place the node at the end or start
  // of the siblings or children of dest, and the insert modes place it directly before or after
  // dest. Since x is already last, adding it beside c leaves the shape unchanged.
  const std::vector<Case> cases{
      {"x", "c", kfnaAdd, "a b(b1) c x(x1 x2)"},
      {"x", "c", kfnaAddFirst, "x(x1 x2) a b(b1) c"},
      {"x", "b", kfnaAddChild, "a b(b1 x(x1 x2)) c"},
      {"x", "b", kfnaAddChildFirst, "a b(x(x1 x2) b1) c"},
      {"x", "b", kfnaInsert, "a x(x1 x2) b(b1) c"},
      {"x", "a", kfnaInsertAfter, "a x(x1 x2) b(b1) c"},
      {"x", "x1", kfnaAddChild, "a b(b1) c x(x1 x2)"},  // onto its own child: nothing moves
      {"b", "c", kfnaInsert, "a b(b1) c x(x1 x2)"},     // in front of its own next sibling
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.node) + " to " + c.dest);
    // A fresh tree per case keeps one move from affecting the next.
    Items()->Clear();
    Items()->Add(nullptr, u"a");
    Items()->AddChild(Items()->Add(nullptr, u"b"), u"b1");
    Items()->Add(nullptr, u"c");
    TkfTreeNode* x = Items()->Add(nullptr, u"x");
    Items()->AddChild(x, u"x1");
    Items()->AddChild(x, u"x2");
    x->SetStringData(u"one");
    x->SetStringData2(u"two");
    x->SetImageIndex(3);
    x->SetCheckboxType(kftvctCheckbox);
    x->SetChecked(true);
    Find(c.node)->MoveTo(Find(c.dest), c.mode);
    EXPECT_EQ(Shape(), c.shape);
    // Looking the node up again makes the checks hold whether or not the move keeps the same node
    // object.
    TkfTreeNode* moved = Find("x");
    EXPECT_EQ(U8(moved->GetStringData()), "one");
    EXPECT_EQ(U8(moved->GetStringData2()), "two");
    EXPECT_EQ(moved->GetImageIndex(), 3);
    EXPECT_TRUE(moved->GetChecked());
    EXPECT_EQ(moved->GetStateIndexBits(), 1);
    EXPECT_EQ(Find("x2")->GetParent(), moved);
  }
}

// Sorted, the nodes follow the user's language as ICU's collation for it
// orders the same words (python3's icu module): Polish letters with a stroke
// or dot after their base letter, German umlauts beside theirs, Russian
// Cyrillic before Latin and "ё" with "е".
TEST_F(KfTreeView, AlphaSortFollowsTheUsersLanguage) {
  // A non-zero result means that python3 or its icu module can't be used. That fails the test
  // where CI is set and skips it elsewhere.
  if (std::system("/usr/bin/python3 -c 'import icu' >/dev/null 2>&1") != 0) {
    ASSERT_EQ(std::getenv("CI"), nullptr) << "python3-icu is a declared package";
    GTEST_SKIP() << "python3-icu is not installed";
  }
  const std::vector<std::string> words = {"Łza", "Lzy",  "Zebra", "Żaba", "zoo",  "żuk",   "ą",    "a",   "b",   "Öl",
                                          "Ofen", "Ozean", "Müll", "Mull", "Ёж",   "Ель",   "Жук",  "Еда", "ёлка", "Straße",
                                          "Strasse", "Sz",  "Śnieg", "Snop", "éa",  "eb",    "Ćma",  "Cma", "ñ",   "Nz"};
  for (const char* locale : {"pl_PL.UTF-8", "de_DE.UTF-8", "ru_RU.UTF-8"}) {
    SCOPED_TRACE(locale);
    std::string list;
    // The words go to the shell in single quotes and come back separated by spaces, so a word
    // added to the list must contain neither an apostrophe nor a space.
    for (const std::string& w : words) list += " '" + w + "'";
    std::string expected;
    // The script drops the encoding part of the locale name, so "pl_PL.UTF-8" is passed to ICU as
    // "pl_PL". Its output, joined by spaces, has the same form as Shape() for a tree without
    // children.
    ASSERT_TRUE(RunCommand(std::string("/usr/bin/python3 -c 'import icu, sys; c = icu.Collator.createInstance(icu.Locale(\"") +
                               locale + "\".split(\".\")[0])); print(\" \".join(sorted(sys.argv[1:], key=c.getSortKey)))'" +
                               list,
                           expected));
    // Python's print ends the line with a newline that Shape() doesn't have.
    if (!expected.empty() && expected.back() == '\n') expected.pop_back();
    // The locale object has to exist before AlphaSort runs and goes at the end of the round,
    // before the next locale is set.
    TUserLocale user(locale);
    Items()->Clear();
    for (const std::string& w : words) Items()->Add(nullptr, S(w));
    tree->AlphaSort();
    EXPECT_EQ(Shape(), expected);
  }
}

TEST_F(KfTreeView, SortingFindingAndAssigning) {
  for (const char* t : {"pear", "Apple", "fig"}) Items()->Add(nullptr, S(t));
  TkfTreeNode* fig = Find("fig");
  for (const char* t : {"z", "m", "a"}) Items()->AddChild(fig, S(t));
  tree->AlphaSort();
  EXPECT_EQ(Shape(), "Apple fig(a m z) pear");
  tree->CustomSort([](TkfTreeNode* a, TkfTreeNode* b, std::intptr_t) {
    // Longer texts come first: Apple 5, pear 4, fig 3. The children all have length 1, so they
    // compare equal and stay in order. The sizes are cast before subtracting because an unsigned
    // difference would wrap instead of turning negative.
    return static_cast<int>(b->GetText().size()) - static_cast<int>(a->GetText().size());
  }, 0);
  EXPECT_EQ(Shape(), "Apple pear fig(a m z)");
  // The negated comparison reverses the order. It is applied through fig, so only the children of
  // fig change and the top level keeps its order by length.
  tree->OnCompare = [](TObject*, TkfTreeNode* a, TkfTreeNode* b, int, int& c) { c = -a->GetText().compare(b->GetText()); };
  fig->AlphaSort();
  EXPECT_EQ(Shape(), "Apple pear fig(z m a)");
  // The handler goes first, so that the sort by text below uses the tree's own comparison.
  tree->OnCompare = nullptr;
  tree->SetSortType(kftstText);
  Find("z")->SetText(u"b");
  EXPECT_EQ(Shape(), "Apple fig(a b m) pear") << "a new text re-sorts the siblings";

  // The accented text is added before the plain one, so a search that dropped accents would meet
  // it first and fail the next check.
  Items()->Add(nullptr, S("äbc"));
  Items()->Add(nullptr, u"abc");
  EXPECT_EQ(U8(Items()->FindNode(u"ABC", false)->GetText()), "abc");
  EXPECT_EQ(Items()->FindNode(S("ÄBC"), false), nullptr) << "only ASCII letters are folded";
  Find("m")->SetStringData2(u"Key");
  // The search looks in one store at a time: the value sits in the second string, so the same key
  // in the first finds nothing.
  EXPECT_EQ(Items()->FindNodeInfo(u"KEY", false, sdStoreData2), Find("m"));
  EXPECT_EQ(Items()->FindNodeInfo(u"KEY", false, sdStoreData1), nullptr);
  EXPECT_EQ(Items()->FindNode(u"m", true), nullptr) << "inside a collapsed node";

  auto* other = Make<TkfTreeView>();
  other->GetItems()->Assign(Items());
  EXPECT_EQ(U8(other->GetItems()->GetFirstNode()->GetText()), "Apple");
  EXPECT_EQ(other->GetItems()->GetCount(), Items()->GetCount());
  EXPECT_TRUE(other->GetItems()->GetFirstNode()->GetSelected());
}

// Copying one tree into another keeps every character and the nodes' values.
TEST_F(KfTreeView, AssignKeepsTextsBeyondTheCodePage) {
  TkfTreeNode* city = Items()->Add(nullptr, S("Łódź – Москва 東京 😀"));
  city->SetStringData(S("Zażółć gęślą jaźń"));
  city->SetStringData2(S("Съешь же ещё"));
  city->SetImageIndex(3);
  TkfTreeNode* child = Items()->AddChild(city, S("日本語のテキスト"));
  child->SetCheckboxType(kftvctCheckbox);
  child->SetChecked(true);
  // At 300 characters this is longer than the 255 bytes a stream record can state, and the letter
  // is not in code page 1252. A copy made through that format would fail the comparison below.
  const String longText(300, u'ż');
  Items()->Add(nullptr, longText);

  auto* other = Make<TkfTreeView>();
  other->GetItems()->Assign(Items());
  TkfTreeNode* copy = other->GetItems()->GetFirstNode();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(U8(copy->GetText()), "Łódź – Москва 東京 😀");
  EXPECT_EQ(U8(copy->GetStringData()), "Zażółć gęślą jaźń");
  EXPECT_EQ(U8(copy->GetStringData2()), "Съешь же ещё");
  EXPECT_EQ(copy->GetImageIndex(), 3);
  TkfTreeNode* copyChild = copy->GetFirstChild();
  ASSERT_NE(copyChild, nullptr);
  EXPECT_EQ(U8(copyChild->GetText()), "日本語のテキスト");
  EXPECT_EQ(copyChild->GetCheckboxType(), kftvctCheckbox);
  EXPECT_TRUE(copyChild->GetChecked());
  ASSERT_NE(copy->GetNextSibling(), nullptr);
  EXPECT_EQ(copy->GetNextSibling()->GetText(), longText) << "a long text is not cut";
  EXPECT_EQ(other->GetItems()->GetCount(), 3);
}

TEST_F(KfTreeView, StateIndexCheckboxesAndRadioGroups) {
  TkfTreeNode* n = Items()->Add(nullptr, u"n");
  // Zero and "no state image" read back alike, as -1.
  n->SetStateIndex(0);
  EXPECT_EQ(n->GetStateIndex(), -1);
  n->SetCheckboxType(kftvctRadioGroup);
  EXPECT_EQ(n->GetStateIndex(), 1);
  n->SetCheckboxType(kftvctNone);
  EXPECT_EQ(n->GetStateIndex(), -1);
  n->SetCheckboxType(kftvctCheckbox);
  // While the node has a check-box type, the 2 is not taken and the index stays at 1.
  n->SetStateIndex(2);
  EXPECT_EQ(n->GetStateIndex(), 1) << "a check box keeps its state index";
  EXPECT_EQ(n->GetStateIndexBits(), 1);

  std::vector<std::string> toggled;
  tree->OnToggleCheckbox = [&](TObject*, TkfTreeNode* node) { toggled.push_back(U8(node->GetText())); };
  Items()->Clear();
  TkfTreeNode* r1 = Items()->Add(nullptr, u"r1");
  TkfTreeNode* r2 = Items()->Add(nullptr, u"r2");
  TkfTreeNode* box = Items()->Add(nullptr, u"box");
  r1->SetCheckboxType(kftvctRadioGroup);
  r2->SetCheckboxType(kftvctRadioGroup);
  box->SetCheckboxType(kftvctCheckbox);
  r1->SetChecked(true);
  box->SetChecked(true);
  // Setting up the checks may already have fired the handler, so the list is emptied before the
  // step under test.
  toggled.clear();
  // Checking a radio node clears its siblings, the plain check box included. The box reports its
  // change before r2 does.
  r2->SetChecked(true);
  EXPECT_FALSE(r1->GetChecked());
  EXPECT_FALSE(box->GetChecked());
  EXPECT_EQ(toggled, (std::vector<std::string>{"box", "r2"})) << "an unchecked radio sibling fires nothing";
  toggled.clear();
  // Unchecking a radio node from code raises no toggle event.
  r2->SetChecked(false);
  EXPECT_TRUE(toggled.empty());
  // Graying one radio node grays its siblings as well, whatever their check-box type.
  r1->SetGrayed(true);
  EXPECT_TRUE(r2->GetGrayed());
  EXPECT_TRUE(box->GetGrayed());
}

// ---- the stream ---------------------------------------------------------------------------

// An independent reader of the stream, after the record layout.
const char* const kStreamReader = R"(
import sys, struct
data = bytes.fromhex(open(sys.argv[1]).read().strip())
pos = 0
def take(n):
    global pos
    b = data[pos:pos + n]
    assert len(b) == n, "short"
    pos += n
    return b
def node(depth):
    (s,) = struct.unpack("<i", take(4))
    rec = take(s)
    img, sel, st, ov, kind, chk, exp = struct.unpack_from("<iiiiBBB", rec, 0)
    ptr, l1, l2, kids = struct.unpack_from("<Iiii", rec, 22)
    n = rec[38]
    text = rec[39:39 + n].decode("cp1252")
    s1 = take(max(l1, 0)).decode("cp1252")
    s2 = take(max(l2, 0)).decode("cp1252")
    print(depth, s, img, sel, st, ov, kind, chk, exp, rec[19:22].hex(), ptr, n, text[:6], s1, s2, kids)
    for _ in range(kids):
        node(depth + 1)
(count,) = struct.unpack("<i", take(4))
print("roots", count)
for _ in range(count):
    node(0)
print("end", pos == len(data))
)";

std::string Hex(const std::vector<std::uint8_t>& b) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (std::uint8_t c : b) {
    // High digit first and two digits per byte, as Python's bytes.fromhex expects: 10 becomes
    // "0a".
    s += d[c >> 4];
    s += d[c & 15];
  }
  return s;
}

TEST_F(KfTreeView, StreamMatchesTheRecordLayout) {
  if (!PythonAvailable()) ORV_SKIP_WITHOUT_TOOL() << "python3 is not installed";
  // Without nodes the stream is just the four-byte root count.
  EXPECT_EQ(Bytes(), (std::vector<std::uint8_t>{0, 0, 0, 0})) << "an empty tree";

  int marker = 0;
  TkfTreeNode* root = Items()->AddObject(nullptr, String(300, u'x'), &marker);
  root->SetStringData(S("Straße"));
  root->SetImageIndex(4);
  root->SetSelectedIndex(5);
  root->SetOverlayIndex(2);
  TkfTreeNode* box = Items()->AddChild(root, S("Kästchen"));
  box->SetCheckboxType(kftvctCheckbox);
  box->SetChecked(true);
  box->SetGrayed(true);
  Items()->AddChild(root, u"plain")->SetStringData2(u"second");
  root->Expand(false);
  const auto lines = RunPython(kStreamReader, {Hex(Bytes())});
  // The columns are depth, record size, image, selected image, state, overlay, kind, check,
  // expanded, filler, data, text length, first six characters, both strings and child count. The
  // 300 characters are cut to 255, giving 39 + 255 = 294. "Kästchen" takes one byte per letter in
  // code page 1252, so its record has 39 + 8 = 47. The check value 3 is checked and grayed
  // together, and the data pointer is written as 0.
  const std::vector<std::string> expected{
      "roots 1",
      "0 294 4 5 -1 2 0 0 1 000000 0 255 xxxxxx Straße  2",
      "1 47 0 0 1 -1 1 3 0 000000 0 8 Kästch   0",
      "1 44 0 0 -1 -1 0 0 0 000000 0 5 plain  second 0",
      "end True",
  };
  EXPECT_EQ(lines, expected);
}

TEST_F(KfTreeView, ReadingTakesEachRecordAsItsSizeSays) {
  std::vector<std::uint8_t> s;
  // Two roots are declared, although three records follow: the second record is read as the child
  // of the first.
  Put32(s, 2);
  Rec first;
  first.text = "first";
  first.s1 = "one";
  first.image = 7;
  first.kind = 2;
  first.state = 5;  // a check-box or radio node ends with state index 1
  first.check = 1;
  first.data = 0x12345678;
  first.children = 1;
  // This gives 50 bytes, of which the last six are the 0xEE filler from PutNode. The string s1
  // starts after them, so a reader that ignored the size would read filler as the string.
  first.size = 39 + 5 + 6;  // a larger record: six bytes this reader does not know
  PutNode(s, first);
  Rec child;
  child.text = "child";
  child.s2 = "two";
  PutNode(s, child);
  Rec bare;  // a short record after a full one: nothing of the earlier one shows through
  PutNode(s, bare);
  Load(s);
  // The trailing space comes from the second root, whose text is empty.
  EXPECT_EQ(Shape(), "first(child) ");
  TkfTreeNode* a = Items()->GetFirstNode();
  EXPECT_EQ(a->GetImageIndex(), 7);
  EXPECT_EQ(a->GetStateIndex(), 1);
  EXPECT_TRUE(a->GetChecked());
  EXPECT_EQ(a->GetData(), nullptr) << "a stored pointer is not taken";
  EXPECT_EQ(U8(a->GetStringData()), "one");
  EXPECT_EQ(U8(a->GetFirstChild()->GetStringData2()), "two");
  TkfTreeNode* b = a->GetNextSibling();
  EXPECT_EQ(b->GetText(), u"");
  EXPECT_EQ(b->GetStringData(), u"");
  EXPECT_EQ(b->GetImageIndex(), 0);
  EXPECT_EQ(b->GetCheckboxType(), kftvctNone);
  EXPECT_EQ(tree->GetStreamVersion(), 1);
}

TEST_F(KfTreeView, DamagedStreamsRaiseTheReadError) {
  struct Case {
    const char* what;
    std::function<void(Rec&)> damage;
  };
  const std::vector<Case> cases{
      {"record shorter than its fields", [](Rec& r) { r.size = 20; }},
      {"record past the end", [](Rec& r) { r.declared = 5000; }},
      {"text past the record", [](Rec& r) { r.textLength = 200; }},
      {"string past the end", [](Rec& r) { r.len1 = 100000; }},
      {"second string past the end", [](Rec& r) { r.len2 = 0x7FFFFFFF; }},
      {"negative child count", [](Rec& r) { r.children = -1; }},
      {"more children than bytes", [](Rec& r) { r.children = 1000000; }},
      {"unknown check-box kind", [](Rec& r) { r.kind = 3; }},
  };
  // The record is valid until the case damages one field, so the error can be traced to that
  // field. Undamaged, "node" gives 43 bytes, which is why a declared size of 5000 or a text length
  // of 200 runs past the end.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> s;
    Put32(s, 1);
    Rec r;
    r.text = "node";
    c.damage(r);
    PutNode(s, r);
    EXPECT_THROW(Load(s), EReadError);
  }
  // The count is 0x7FFFFFFF with no bytes behind it, so it has to be refused by comparing it with
  // what is left.
  EXPECT_THROW(Load({0xFF, 0xFF, 0xFF, 0x7F}), EReadError) << "more roots than bytes";
  // Only two of the four bytes of the root count are present.
  EXPECT_THROW(Load({1, 0}), EReadError) << "a stream that ends early";

  // A chain nested deeper than any tree the control writes.
  std::vector<std::uint8_t> deep;
  Put32(deep, 1);
  for (int i = 0; i < 400; ++i) {
    Rec r;
    // The last record has no children, so the counts are consistent and the depth is the only
    // reason to refuse the stream.
    r.children = i + 1 < 400 ? 1 : 0;
    PutNode(deep, r);
  }
  EXPECT_THROW(Load(deep), EReadError);
  std::vector<std::uint8_t> fine;
  Put32(fine, 1);
  for (int i = 0; i < 50; ++i) {
    Rec r;
    r.children = i + 1 < 50 ? 1 : 0;
    PutNode(fine, r);
  }
  // The same kind of chain loads at 50 levels, so the limit lies somewhere from 50 up to 399. It
  // also shows that the tree still loads after the refused streams.
  Load(fine);
  EXPECT_EQ(Items()->GetCount(), 50);
}

// The form properties as a filer sees them.
class TCaptureFiler : public TFiler {
 public:
  // The filer has no stream behind it. It notes the property names in the order they are defined
  // and keeps the two binary callbacks, so that the test can call them directly.
  TCaptureFiler() : TFiler(nullptr) {}
  void DefineProperty(const String& Name, const TReaderProc&, const TWriterProc&, bool) override {
    names.push_back(U8(Name));
  }
  void DefineBinaryProperty(const String& Name, const TStreamProc& Read, const TStreamProc& Write,
                            bool) override {
    names.push_back(U8(Name));
    read = Read;
    write = Write;
  }
  std::vector<std::string> names;
  TStreamProc read, write;
};

TEST_F(KfTreeView, FormPropertiesStreamVersionThenData) {
  TCaptureFiler filer;
  Items()->DefineProperties(&filer);
  EXPECT_EQ(filer.names, (std::vector<std::string>{"StreamVersion", "Data"}));
  TMemoryStream empty;
  filer.write(&empty);
  // The binary property of an empty tree is the bare root count, as in SaveToStream.
  EXPECT_EQ(empty.GetSize(), 4);
  TMemoryStream damaged;
  // One root whose record claims 10 bytes, with nothing after the size.
  const std::uint8_t bytes[] = {1, 0, 0, 0, 10, 0, 0, 0};
  damaged.WriteBuffer(bytes, sizeof bytes);
  // Writing left the position at the end. Without the rewind the callback could run out of bytes
  // at once and raise the expected error for another reason.
  damaged.SetPosition(0);
  EXPECT_THROW(filer.read(&damaged), EReadError);
}

// ---- window re-creation -------------------------------------------------------------------

TEST_F(KfTreeView, RecreatingTheWindowKeepsEveryValue) {
  int marker = 0;
  // With this off, the root must still come back expanded below, so keeping the expansion across a
  // re-creation doesn't depend on the setting.
  tree->SetStreamExpandedNode(false);
  TkfTreeNode* root = Items()->AddObject(nullptr, String(300, u'r'), &marker);
  root->SetStringData(String(400, u's'));
  root->SetStringData2(S("Grüße"));
  root->SetImageIndex(3);
  root->SetSelectedIndex(4);
  root->SetOverlayIndex(1);
  TkfTreeNode* radio = Items()->AddChild(root, u"radio");
  radio->SetCheckboxType(kftvctRadioGroup);
  radio->SetChecked(true);
  radio->SetGrayed(true);
  Items()->AddChild(root, u"other");
  root->Expand(false);
  radio->SetSelected(true);
  tree->SetIndent(25);

  // The handlers are attached after the tree is built, so the count covers the re-creation alone.
  int events = 0;
  tree->OnDeletion = [&](TObject*, TkfTreeNode*) { ++events; };
  tree->OnCollapsed = [&](TObject*, TkfTreeNode*) { ++events; };
  tree->OnExpanded = [&](TObject*, TkfTreeNode*) { ++events; };
  tree->OnItemChange = [&](TObject*, TkfTreeNode*, TkfItemChangeAction a, const Variant&) {
    // Other item changes are let through; only a reported deletion would mislead the application.
    if (a == icaDelete) ++events;
  };
  tree->SetBorderStyle(bsNone);  // re-creates the window
  Pump();
  EXPECT_EQ(events, 0) << "a re-creation deletes and folds nothing the application sees";
  EXPECT_EQ(Items()->GetCount(), 3);
  // The nodes are fetched again, so nothing below relies on root or radio still being valid.
  TkfTreeNode* r = Items()->GetFirstNode();
  EXPECT_EQ(r->GetText(), String(300, u'r')) << "the whole text";
  EXPECT_EQ(r->GetStringData(), String(400, u's'));
  EXPECT_EQ(U8(r->GetStringData2()), "Grüße");
  // The data pointer survives here, whereas the stream writes it as 0.
  EXPECT_EQ(r->GetData(), &marker);
  EXPECT_EQ(r->GetImageIndex(), 3);
  EXPECT_EQ(r->GetSelectedIndex(), 4);
  EXPECT_EQ(r->GetOverlayIndex(), 1);
  EXPECT_TRUE(r->GetExpanded());
  TkfTreeNode* c = r->GetFirstChild();
  EXPECT_EQ(c->GetCheckboxType(), kftvctRadioGroup);
  EXPECT_TRUE(c->GetChecked());
  EXPECT_TRUE(c->GetGrayed());
  EXPECT_EQ(c->GetStateIndexBits(), 1);
  EXPECT_EQ(tree->GetSelected(), c);
  EXPECT_EQ(tree->GetIndent(), 25);

  // Cleared while the window is away, the tree comes back empty.
  tree->DestroyHandle();
  // The nodes are cleared while no window exists, so the new window must not bring back any that
  // were kept for it.
  Items()->Clear();
  EXPECT_EQ(Items()->GetFirstNode(), nullptr);
  tree->HandleNeeded();
  EXPECT_EQ(Items()->GetCount(), 0);
}

// ---- mouse and keys -----------------------------------------------------------------------

class KfTreeViewInput : public KfTreeView {
 protected:
  void Record() {
    auto name = [](TkfTreeNode* n) { return n ? U8(n->GetText()) : std::string("nil"); };
    // The handlers copy name because it is a local of Record and is gone when they run; log is
    // reached through this. They leave the bool parameter alone, so recording doesn't alter the
    // outcome.
    tree->OnExpanding = [=, this](TObject*, TkfTreeNode* n, bool&) { log.push_back("expanding " + name(n)); };
    tree->OnExpanded = [=, this](TObject*, TkfTreeNode* n) { log.push_back("expanded " + name(n)); };
    tree->OnCollapsing = [=, this](TObject*, TkfTreeNode* n, bool&) { log.push_back("collapsing " + name(n)); };
    tree->OnCollapsed = [=, this](TObject*, TkfTreeNode* n) { log.push_back("collapsed " + name(n)); };
    tree->OnChanging = [=, this](TObject*, TkfTreeNode* n, bool&) { log.push_back("changing " + name(n)); };
    tree->OnChange = [=, this](TObject*, TkfTreeNode* n) { log.push_back("change " + name(n)); };
    tree->OnEditing = [=, this](TObject*, TkfTreeNode* n, bool&) { log.push_back("editing " + name(n)); };
    tree->OnEdited = [=, this](TObject*, TkfTreeNode* n, String& s) {
      // Both texts are logged because the node still has its old one at this moment: the edit test
      // expects "edited old older".
      log.push_back("edited " + name(n) + " " + U8(s));
    };
    tree->OnToggleCheckbox = [=, this](TObject*, TkfTreeNode* n) { log.push_back("toggle " + name(n)); };
  }
  // The point is in the tree's client coordinates, so a test that injects screen input has to
  // convert it first.
  TPoint Center(TkfTreeNode* n) {
    const TRect r = n->DisplayRect(true);
    return TPoint{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  std::vector<std::string> log;
};

TEST_F(KfTreeViewInput, ExpandSelectAndCollapseByMouseAndKeys) {
  TkfTreeNode* a = Items()->Add(nullptr, u"a");
  Items()->AddChild(a, u"a1");
  Items()->Add(nullptr, u"b");
  Pump();
  Record();
  const TPoint p = Center(a);
  // A click on the text selects the node without expanding it, as the log shows.
  Click(tree, p.x, p.y);
  EXPECT_EQ(log, (std::vector<std::string>{"changing a", "change a"}));
  log.clear();
  tree->SetFocus();
  PressKey(VK_RIGHT);
  Pump();
  EXPECT_EQ(log, (std::vector<std::string>{"expanding a", "expanded a"}));
  EXPECT_TRUE(a->GetExpanded());
  log.clear();
  PressKey(VK_DOWN);
  Pump();
  EXPECT_EQ(log, (std::vector<std::string>{"changing a1", "change a1"}));
  log.clear();
  // Selection is on a1, so the first press selects the parent a, and the second finds a open and
  // collapses it.
  PressKey(VK_LEFT);  // to the parent
  PressKey(VK_LEFT);  // and closes it
  Pump();
  EXPECT_EQ(log, (std::vector<std::string>{"changing a", "change a", "collapsing a", "collapsed a"}));
  EXPECT_FALSE(a->GetExpanded());

  // The expand button opens and closes the node under the pointer.
  const TRect text = a->DisplayRect(true);
  const int y = (text.top + text.bottom) / 2;
  int x = 0;
  while (x < text.left && !tree->GetHitTestInfoAt(x, y).Contains(kfhtOnButton)) ++x;
  // The scan went right from the edge of the row until the hit test reported the button. Reaching
  // the text means there is none, and clicking there would select instead of expanding.
  ASSERT_LT(x, text.left) << "no expand button in the row";
  log.clear();
  Click(tree, x, y);
  EXPECT_EQ(log, (std::vector<std::string>{"expanding a", "expanded a"}));
  log.clear();
  Click(tree, x, y);
  EXPECT_EQ(log, (std::vector<std::string>{"collapsing a", "collapsed a"}));

  // A refused expansion leaves the node closed.
  tree->OnExpanding = [](TObject*, TkfTreeNode*, bool& allow) { allow = false; };
  // Node a is closed and still selected here, so the key would open it if the handler allowed it.
  PressKey(VK_RIGHT);
  Pump();
  EXPECT_FALSE(a->GetExpanded());
}

TEST_F(KfTreeViewInput, ChangeDelayReportsTheLastOfFastChanges) {
  for (const char* t : {"a", "b", "c", "d"}) Items()->Add(nullptr, S(t));
  Record();
  tree->SetChangeDelay(300);
  tree->SetFocus();
  Items()->GetFirstNode()->SetSelected(true);
  PressKey(VK_DOWN);
  PressKey(VK_DOWN);
  Pump();
  // OnChanging comes at once for each selection, while OnChange is held back until the selection
  // has rested for the delay.
  EXPECT_EQ(log, (std::vector<std::string>{"changing a", "changing b", "changing c"}));
  // 400 is past the delay of 300, so the pending change is due on the next pump.
  FClock.Advance(400);
  Pump();
  EXPECT_EQ(log.back(), "change c");
  EXPECT_EQ(std::count(log.begin(), log.end(), std::string("change c")), 1);
  // The prefix ends in a space, so "change c" counts and "changing c" doesn't. A single match
  // shows that a and b were never reported as changes.
  EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& s) { return s.rfind("change ", 0) == 0; }),
            1);
}

TEST_F(KfTreeViewInput, LabelEditByKeysSetsTheText) {
  TkfTreeViewOptions options = tree->GetOptions();
  options.Include(kftvoEditText);
  tree->SetOptions(options);
  TkfTreeNode* a = Items()->Add(nullptr, u"old");
  Pump();
  Record();
  tree->SetFocus();
  a->SetSelected(true);
  // Selecting the node has logged events of its own, which don't belong to the edit.
  log.clear();
  ASSERT_TRUE(a->EditText());
  EXPECT_TRUE(tree->IsEditing());
  // The caret goes to the end first, so the typed letters extend "old" to "older" instead of
  // replacing selected text.
  PressKey(VK_END);
  TypeText(u"er");
  PressKey(VK_RETURN);
  Pump();
  EXPECT_EQ(log, (std::vector<std::string>{"editing old", "edited old older"}));
  EXPECT_EQ(U8(a->GetText()), "older");
  EXPECT_FALSE(tree->IsEditing());

  // Refused by OnEditing; ReadOnly takes the window's label editing away.
  tree->OnEditing = [](TObject*, TkfTreeNode*, bool& allow) { allow = false; };
  // A refusal by the handler makes EditText return false, and no editor opens.
  EXPECT_FALSE(a->EditText());
  EXPECT_FALSE(tree->IsEditing());
  tree->OnEditing = nullptr;
  // The style is checked before and after, so the second check shows that ReadOnly removed it.
  EXPECT_NE(GetWindowLong(tree->GetHandle(), GWL_STYLE) & TVS_EDITLABELS, 0);
  tree->SetReadOnly(true);
  EXPECT_EQ(GetWindowLong(tree->GetHandle(), GWL_STYLE) & TVS_EDITLABELS, 0);
}

TEST_F(KfTreeViewInput, DraggingRefusesLabelEdits) {
  tree->SetDragMode(dmAutomatic);
  TkfTreeViewOptions options = tree->GetOptions();
  options.Include(kftvoEditText);
  tree->SetOptions(options);
  tree->RecreateWnd();
  TkfTreeNode* a = Items()->Add(nullptr, u"a");
  Items()->Add(nullptr, u"b");
  Pump();
  const TPoint p = tree->ClientToScreen(Center(a));
  int refused = 0;
  tree->OnDragOver = [&](TObject*, TObject*, int, int, TDragState, bool&) {
    // The attempt is made inside the drag-over event, when a drag is certain to be running. The
    // handler may fire several times, so the test asks for at least one refusal.
    if (!a->EditText()) ++refused;
  };
  // The window waits inside the press for a move or the release: all is queued first.
  InjectMouseMove(p.x, p.y);
  InjectMouseButton(TMouseButtonId::Left, true, p.x, p.y);
  InjectMouseMove(p.x + 30, p.y + 30);
  InjectMouseMove(p.x + 40, p.y + 40);
  InjectMouseButton(TMouseButtonId::Left, false, p.x + 40, p.y + 40);
  Pump();
  EXPECT_GT(refused, 0) << "while a node is dragged";
  // With the drag over, the same call succeeds, so the refusals came from the drag and not from
  // the options.
  EXPECT_TRUE(a->EditText());
  // Closes the editor that the line above opened, before the test ends.
  a->EndEdit(true);
}

}  // namespace
