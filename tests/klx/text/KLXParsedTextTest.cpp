/*
 * Checks the parsed text tree: the compact storage its nodes use for children, words and shared
 * strings, and the operations that run over a whole tree. The storage tests put a container and a
 * plain vector or String through the same changes and compare them. The tree tests build nodes by
 * hand under a root list, run ApplyVariables or Clone, and read the result back through getters or
 * as one outline string. ApplyVariables resolves names through a handler and also swaps repeat
 * blocks for lists of copies, so a pointer to a repeat taken before the call no longer describes
 * the tree.
 */
#include "klx/text/KLXParsedText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtilsConvert.h"

namespace {

// Words of a list as one string, "|" between pieces, "[...]" around sub-lists.
String Outline(const TKLXBaseText* node) {
  // The kind is found by trying casts in turn, so a null pointer or a node of another kind ends as
  // "?" instead of crashing. A list holding the word a and an empty sub-list gives [a|[]].
  if (auto* text = dynamic_cast<const TKLXText*>(node)) return text->GetText();
  if (auto* hidden = dynamic_cast<const TKLXHiddenText*>(node)) return u"<" + hidden->Text + u">";
  auto* list = dynamic_cast<const TKLXParsedTextList*>(node);
  if (!list) return u"?";
  String out = u"[";
  for (Integer i = 0; i < list->GetCount(); ++i) {
    if (i > 0) out += u"|";
    out += Outline(list->GetSubItem(i));
  }
  return out + u"]";
}

TKLXText* AddText(TKLXParsedTextList* parent, const String& text) {
  return static_cast<TKLXText*>(parent->AddSubitem(new TKLXText(text, parent)));
}

// The child list keeps one child in place and moves to the heap beyond it;
// a long run of edits must leave it holding what a vector holds.
TEST(KLXNodeListTest, EditsMatchAVectorAcrossTheInPlaceAndHeapForms) {
  // The pool owns the nodes and the lists only point to them, so one node may stand in a list
  // several times, and erasing an entry must not free it.
  std::vector<std::unique_ptr<TKLXText>> pool;
  for (int i = 0; i < 64; ++i) pool.push_back(std::make_unique<TKLXText>(IntToStr(i), nullptr));
  TKLXNodeList list, other;
  std::vector<TKLXBaseText*> want, wantOther;
  // The fixed seed gives the same steps on each run, so a reported step number can be reproduced.
  // The shift drops the lowest bits, which repeat after short periods in this kind of generator.
  // The argument n must not be zero, as it is a divisor.
  std::uint32_t seed = 12345;
  auto rnd = [&](size_t n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<size_t>((seed >> 8) % n);
  };
  for (int step = 0; step < 4000; ++step) {
    TKLXBaseText* node = pool[rnd(pool.size())].get();
    switch (rnd(7)) {
      case 0: list.push_back(node); want.push_back(node); break;
      case 1: {
        const size_t at = rnd(want.size() + 1);
        list.insert(list.begin() + at, node);
        want.insert(want.begin() + static_cast<std::ptrdiff_t>(at), node);
        break;
      }
      case 2: {  // a range taken from the list itself
        // Both positions may equal the size, and n is bounded by what is left after from, so the
        // range can be empty but never runs past the end: with 5 entries and from = 3, n is 0, 1
        // or 2.
        const size_t at = rnd(want.size() + 1), from = rnd(want.size() + 1), n = rnd(want.size() - from + 1);
        // The source lies in the list being changed, so the insert has to give the old entries
        // even when it shifts them or moves to a larger block.
        list.insert(list.begin() + at, list.begin() + from, list.begin() + from + n);
        // A vector does not allow inserting a range of its own elements, so the model copies the
        // range out first.
        const std::vector<TKLXBaseText*> added(want.begin() + static_cast<std::ptrdiff_t>(from),
                                               want.begin() + static_cast<std::ptrdiff_t>(from + n));
        want.insert(want.begin() + static_cast<std::ptrdiff_t>(at), added.begin(), added.end());
        break;
      }
      case 3:
      case 4:
        // An empty list is skipped because rnd(0) would divide by zero. Erasing has two of the
        // seven cases, which offsets part of the growth from the inserts.
        if (!want.empty()) {
          const size_t at = rnd(want.size());
          list.erase(list.begin() + at);
          want.erase(want.begin() + static_cast<std::ptrdiff_t>(at));
        }
        break;
      // Reserving has no counterpart in the model: it may change the storage but not the contents.
      case 5: list.reserve(rnd(8)); break;
      // The two lists may be in different forms here, so a swap has to exchange an in-place child
      // with a heap block as well as like with like.
      case 6: list.swap(other); want.swap(wantOther); break;
    }
    // A range insert can double the list, so without this cut it would soon stay on the heap for
    // good. Swapping with a fresh list also brings back the empty state, and the old block goes
    // away with the temporary.
    if (want.size() > 40) {  // keep both forms in play
      TKLXNodeList empty;
      list.swap(empty);
      want.clear();
    }
    ASSERT_EQ(std::vector<TKLXBaseText*>(list.begin(), list.end()), want) << "step " << step;
    ASSERT_EQ(std::vector<TKLXBaseText*>(other.begin(), other.end()), wantOther) << "step " << step;
  }
  EXPECT_THROW(list.at(list.size()), std::out_of_range);
}

// A word's text is held in place up to six one-byte characters, seven below
// U+0080, eleven of a number or date or three others, and in a block beyond
// (one byte a character while all are below U+0100): every length around
// those borders, and characters using all 7, 8 or 16 bits, survive copies,
// moves and assignments in both directions.
TEST(KLXNodeTextTest, TextsSurviveCopiesAcrossTheInPlaceAndBlockForms) {
  // The entries sit on both sides of each border: six one-byte characters against seven, eleven
  // date characters against twelve, three wide ones against four. Wide characters come first in
  // some texts and last in others, and an unpaired surrogate has to pass through unchanged. Texts
  // with a zero character are listed character by character, so that the zero counts as content
  // and not as the end. One literal is split after \x0100 because the hex escape would otherwise
  // swallow the letters a to f that follow.
  const String texts[] = {u"",
                          u" ",
                          u"ab",
                          u"~~x",
                          u"abcd",
                          String{u'B', u'e', u'r', u'l', u'\xFF', u'\0'},
                          u"M\u00fcnchen",
                          String{u'\x7F', u'\0', u'b', u'e', u'z', u'\x40', u'\x7F'},
                          String{u'\xFF', u'\0', u'\x80', u'a', u'b', u'c', u'd'},
                          u"Rechnung",
                          String(u"\xFFFF\x8000\x0001"),
                          String(u"ab\x0100"),
                          String(u"abc\x0100"),
                          String{u'\0', u'\xD800', u'\xFFFF', u'A'},
                          u"\u017c\u00f3\u0142w",
                          String(1000, u'w'),
                          String{u'\xFF', u'\0', u'\x80', u'a', u'b', u'c', u'd', u'\x7F', u'\xFF'},
                          String(u"abcdefgh\x0100"),
                          String(u"\x0100" u"abcdefgh"),
                          String(1000, u'\xE9'),
                          u"2024-05-12",
                          u"0123456789+",
                          u"-.,:/12:30",
                          u"99999999",
                          u"012345678901",
                          u"12345678a",
                          u"1234567\u0660"};
  for (const String& a : texts) {
    const TKLXNodeText t(a);
    EXPECT_EQ(t.Str(), a);
    EXPECT_EQ(t.size(), a.size());
    for (size_t i = 0; i < a.size(); ++i) ASSERT_EQ(t.at(i), a[i]);
    TKLXNodeText copy(t);
    // Each pair (a, b) is tried, so every storage form is overwritten by every other one, by copy,
    // by String and by move.
    for (const String& b : texts) {
      TKLXNodeText other(b);
      other = copy;
      EXPECT_EQ(other.Str(), a);
      TKLXNodeText moved(std::move(other));
      EXPECT_EQ(moved.Str(), a);
      // Goes the opposite way to the assignment above, b over a, on an object that got its content
      // by a move.
      moved = b;
      EXPECT_EQ(moved.Str(), b);
      moved = TKLXNodeText(a);
      EXPECT_EQ(String(moved), a);
    }
  }
}

// A node's text field shares its text with its copies: changing one copy,
// emptying it or giving it its own text back leaves the others as they were.
TEST(KLXNodeStringTest, CopiesShareTheTextAndChangeApart) {
  // This original is never assigned to, so any change seen in it must have leaked from a copy. The
  // new text "14" is as long as "12", so overwriting the shared text in place would show up here.
  const TKLXNodeString size(u"12");
  TKLXNodeString word = size;
  TKLXNodeString other = word;
  word = u"14";
  EXPECT_EQ(size.Str(), u"12");
  EXPECT_EQ(other.Str(), u"12");
  EXPECT_EQ(word.Str(), u"14");
  other = String();
  EXPECT_TRUE(other.empty());
  EXPECT_EQ(size.Str(), u"12");
  other = size;
  // The new value comes from the text being replaced, so the old text must stay readable until it
  // has been taken over.
  other = other.Str();  // its own text, while shared
  // The reference lets the object be assigned to itself without the compiler warning about an
  // obvious self-assignment.
  const TKLXNodeString& itself = other;
  other = itself;  // assigned to itself
  EXPECT_EQ(other.Str(), u"12");
  TKLXNodeString moved(std::move(other));
  moved = u"16";  // held alone now: changed in place
  EXPECT_EQ(moved.Str(), u"16");
  EXPECT_EQ(size.Str(), u"12");
}

// Words match in any letter case, while unknown words, an empty text and a variable not yet
// resolved all fall back to left. The text form is read back in upper case, whatever case was
// given.
TEST(KLXParsedTextTest, AlignmentTextsMapWithDefaults) {
  struct Case {
    String text;
    TKLXParaAlign align;
  } cases[] = {{u"center", TKLXParaAlign::paCenter}, {u"Right", TKLXParaAlign::paRight}, {u"JUSTIFY", TKLXParaAlign::paJustify},
               {u"middle", TKLXParaAlign::paLeft},   {u"", TKLXParaAlign::paLeft},       {u"~~ALIGN", TKLXParaAlign::paLeft}};
  for (const auto& c : cases) EXPECT_EQ(TKLXParagraph(nullptr, c.text).GetAlign(), c.align);
  EXPECT_EQ(TKLXParagraph(nullptr, u"center").GetAlignTxt(), u"CENTER");
  EXPECT_EQ(ParaAlignToText(TKLXParaAlign::paJustify), u"JUSTIFY");
  EXPECT_EQ(TextToVAlign(u"bottom"), vaBottom);
  // Vertical alignment does not share the horizontal words: "center" is not recognised here and
  // gives vaNone.
  EXPECT_EQ(TextToVAlign(u"center"), vaNone);
}

// Two tildes mark a variable and the handler gets the name without them in upper case, so "~~Link"
// asks for LINK. A single tilde is ordinary text and asks nothing.
TEST(KLXParsedTextTest, VariablesResolveThroughTheHandlerWithUpperCaseNames) {
  TKLXParsedTextList root(nullptr);
  auto* para = static_cast<TKLXParagraph*>(root.AddSubitem(new TKLXParagraph(&root, u"~~align")));
  TKLXText* var = AddText(para, u"~~name");
  TKLXText* single = AddText(para, u"~name");
  var->SetHREF(u"~~Link");
  var->Format.Edit().FontSize = u"~~size";
  std::vector<String> asked;
  root.ApplyVariables([&](TObject* sender, const String& name) -> String {
    asked.push_back(name);
    if (name == u"ALIGN") return u"right";
    return u"v-" + name;
  });
  EXPECT_EQ(var->GetText(), u"v-NAME");
  EXPECT_EQ(var->GetHREF(), u"v-LINK");
  EXPECT_EQ(var->Format->FontSize, u"v-SIZE");
  EXPECT_EQ(single->GetText(), u"~name");
  EXPECT_EQ(para->GetAlign(), TKLXParaAlign::paRight);
  // The order is part of the check: a word resolves its link, then its format, then its text, and
  // a paragraph resolves its children before its own alignment.
  EXPECT_EQ(asked, (std::vector<String>{u"LINK", u"SIZE", u"NAME", u"ALIGN"}));

  TKLXText lone(u"~~x", nullptr);
  // Without a handler a variable turns into empty text; its name does not stay visible.
  lone.ApplyVariables(nullptr);
  EXPECT_EQ(lone.GetText(), u"");
}

// A count of 3 over the children a and ~~pass gives one flat list of six words, not three
// sub-lists. A count that is not a number gives one pass, while zero or a negative count leaves an
// empty list in the repeat's place.
TEST(KLXParsedTextTest, RepeatBlockBecomesListOfResolvedCopies) {
  struct Case {
    String count;
    String outline;
    std::vector<Integer> passes;
  } cases[] = {
      {u"3", u"[[a|0|a|1|a|2]]", {0, 1, 2}},
      {u"x", u"[[a|0]]", {0}},
      {u"0", u"[[]]", {}},
      {u"-4", u"[[]]", {}},
      {u"~~N", u"[[a|0|a|1]]", {0, 1}},
  };
  for (const auto& c : cases) {
    TKLXParsedTextList root(nullptr);
    // The callback sets this before the variables of each copy are resolved, so copy n reads n.
    // Asking the handler too early would put -1 into the outline.
    int pass = -1;
    std::vector<Integer> passes;
    auto* rep = new TKLXRepeat(&root, c.count, [&](TObject* sender, Integer n) {
      passes.push_back(n);
      pass = n;
    });
    root.AddSubitem(rep);
    AddText(rep, u"a");
    AddText(rep, u"~~pass");
    root.ApplyVariables([&](TObject*, const String& name) -> String {
      // The same handler also answers the count itself: "~~N" has to become 2 before any copy is
      // made.
      return name == u"N" ? u"2" : IntToStr(pass);
    });
    EXPECT_EQ(Outline(&root), c.outline) << std::string(c.count.begin(), c.count.end());
    EXPECT_EQ(passes, c.passes);
    auto* expansion = dynamic_cast<TKLXParsedTextList*>(root.GetSubItem(0));
    ASSERT_NE(expansion, nullptr);
    // The exact class is compared because a cast would also accept the repeat, which is itself a
    // list, if it had been left in place.
    EXPECT_EQ(expansion->ClassType(), TKLXParsedTextList::StaticClass());
    EXPECT_EQ(expansion->Parent, &root);
    for (Integer i = 0; i < expansion->GetCount(); ++i) EXPECT_EQ(expansion->GetSubItem(i)->Parent, expansion);
  }
}

// The outer repeat copies its children twice, and each copy of the inner repeat expands into its
// own sub-list of three. The inner lists stay nested, so the outer list has four children: o,
// list, o, list.
TEST(KLXParsedTextTest, NestedRepeatsExpandInsideTheirCopies) {
  TKLXParsedTextList root(nullptr);
  auto* outer = new TKLXRepeat(&root, u"2");
  root.AddSubitem(outer);
  AddText(outer, u"o");
  auto* inner = new TKLXRepeat(outer, u"3");
  outer->AddSubitem(inner);
  AddText(inner, u"i");
  root.ApplyVariables(nullptr);
  EXPECT_EQ(Outline(&root), u"[[o|[i|i|i]|o|[i|i|i]]]");
}

// Each count fits a 32-bit integer, but together they ask for 2,000,000,000,000,000 words, so the
// limit has to hold across nested repeats and not for each one alone.
TEST(KLXParsedTextTest, HugeRepeatCountsStopAtTheNodeLimit) {
  TKLXParsedTextList root(nullptr);
  auto* outer = new TKLXRepeat(&root, u"1000000");
  root.AddSubitem(outer);
  auto* inner = new TKLXRepeat(outer, u"2000000000");
  outer->AddSubitem(inner);
  AddText(inner, u"x");
  root.ApplyVariables(nullptr);
  auto* expansion = static_cast<TKLXParsedTextList*>(root.GetSubItem(0));
  Integer nodes = 0;
  // The outer repeat holds nothing but the inner one, so each child here is a list and the cast
  // holds. Every list counts as one node plus its words; the outer list itself is left out.
  for (Integer i = 0; i < expansion->GetCount(); ++i)
    nodes += 1 + static_cast<TKLXParsedTextList*>(expansion->GetSubItem(i))->GetCount();
  // Reaching the limit must cut the expansion short, not drop it altogether.
  EXPECT_GT(nodes, 0);
  EXPECT_LE(nodes, kKLXRepeatNodeLimit);
}

// A link's address and a paragraph's alignment share the layout block with
// the node's place: set before or after it, copied, and cleared.
TEST(KLXParsedTextTest, TextFieldsKeptBesideTheLayout) {
  struct Case {
    const char* name;
    TKLXBaseText* (*make)();
    void (*set)(TKLXBaseText*, const String&);
    String (*get)(const TKLXBaseText*);
  };
  // Lambdas without captures convert to the plain function pointers above. The return type is
  // spelled out because a lambda returning a derived pointer would not convert.
  const Case cases[] = {
      {"word link", []() -> TKLXBaseText* { return new TKLXText(u"w", nullptr); },
       [](TKLXBaseText* n, const String& v) { static_cast<TKLXText*>(n)->SetHREF(v); },
       [](const TKLXBaseText* n) -> String { return static_cast<const TKLXText*>(n)->GetHREF(); }},
      {"picture link", []() -> TKLXBaseText* { return new TKLXImage(nullptr); },
       [](TKLXBaseText* n, const String& v) { static_cast<TKLXImage*>(n)->SetHREF(v); },
       [](const TKLXBaseText* n) -> String { return static_cast<const TKLXImage*>(n)->GetHREF(); }},
      {"paragraph alignment", []() -> TKLXBaseText* { return new TKLXParagraph(nullptr, {}); },
       [](TKLXBaseText* n, const String& v) { static_cast<TKLXParagraph*>(n)->SetAlignTxt(v); },
       [](const TKLXBaseText* n) -> String { return static_cast<const TKLXParagraph*>(n)->GetAlignTxt(); }},
  };
  for (const Case& c : cases) {
    for (const bool placedFirst : {false, true}) {
      std::unique_ptr<TKLXBaseText> node(c.make());
      EXPECT_EQ(c.get(node.get()), u"") << c.name;
      if (placedFirst) node->SetPosInParent(TPoint{3, 4});
      // Upper case lets one expected value serve all three fields, since the alignment is read
      // back in upper case.
      c.set(node.get(), u"RIGHT");
      if (!placedFirst) node->SetPosInParent(TPoint{3, 4});
      EXPECT_EQ(c.get(node.get()), u"RIGHT") << c.name;
      EXPECT_EQ(node->GetPosInParent(), (TPoint{3, 4})) << c.name;
      // The copy is taken before the field is cleared, so it shows whether clearing the original
      // reaches into the copy's data.
      std::unique_ptr<TKLXBaseText> copy(node->Clone());
      c.set(node.get(), u"");
      EXPECT_EQ(c.get(node.get()), u"") << c.name;
      EXPECT_EQ(c.get(copy.get()), u"RIGHT") << c.name;
    }
  }
}

// What nodes keep aside is found by their address: for nodes of the pool a
// slot for every kKLXMinNode bytes of its memory. Paragraphs (the narrowest
// nodes) made one after the other take every slot of a long stretch; words
// and their text blocks between them move the nodes after them to other
// slots. Each node keeps its own place and host controls, also as nodes
// around it are freed and their memory taken by new nodes, which start with
// nothing; a node outside the pool keeps its own.
TEST(KLXParsedTextTest, NodesKeepWhatTheyKeepAsideAsOthersAreFreedAndMade) {
  auto make = [](size_t i) -> std::unique_ptr<TKLXBaseText> {
    // The first 8000 nodes are all paragraphs; from there on each index divisible by 5 is a word.
    // The kind depends on the index alone, so a node made again later is of the same kind as
    // before.
    if (i < 8000 || i % 5 != 0) return std::make_unique<TKLXParagraph>(nullptr, String());
    return std::make_unique<TKLXText>(u"a longer word", nullptr);  // its text in a block of its own
  };
  int marker = 0;  // stands for a control; never used as one
  auto* owner = reinterpret_cast<TControl*>(&marker);
  auto pos = [](size_t i) { return TPoint{static_cast<Integer>(i), -static_cast<Integer>(i)}; };
  std::vector<std::unique_ptr<TKLXBaseText>> nodes;
  for (size_t i = 0; i < 14000; ++i) nodes.push_back(make(i));
  // Set in an order other than that of the addresses.
  for (size_t i = nodes.size(); i-- > 0;) {
    // The steps 7 and 11 give every mix of kept data: node 1 has only a place, 7 has nothing, 11
    // has both and 77 has only a control.
    if (i % 7 != 0) nodes[i]->SetPosInParent(pos(i));
    if (i % 11 == 0) nodes[i]->SetOwnerControl(owner);
  }
  // Expected values are worked out from the index, so the same check serves after nodes are
  // replaced, as long as the refill follows the same rules.
  auto check = [&](const char* step) {
    for (size_t i = 0; i < nodes.size(); ++i) {
      ASSERT_EQ(nodes[i]->GetPosInParent(), i % 7 != 0 ? pos(i) : TPoint{}) << step << " " << i;
      ASSERT_EQ(nodes[i]->GetOwnerControl(), i % 11 == 0 ? owner : nullptr) << step << " " << i;
    }
  };
  check("made");
  // A third of the nodes are freed before any new one is made, so that the new ones can land in
  // memory whose slots were in use.
  for (size_t i = 0; i < nodes.size(); i += 3) nodes[i].reset();
  for (size_t i = 0; i < nodes.size(); i += 3) {
    nodes[i] = make(i);
    // Read before anything is set: a place or control left over from the freed node would show up
    // here.
    ASSERT_EQ(nodes[i]->GetPosInParent(), TPoint{}) << i;
    ASSERT_EQ(nodes[i]->GetOwnerControl(), nullptr) << i;
    if (i % 7 != 0) nodes[i]->SetPosInParent(pos(i));
    if (i % 11 == 0) nodes[i]->SetOwnerControl(owner);
  }
  check("freed and made again");

  // A local object lies on the stack and not in the pool, so its data cannot be found through a
  // pool slot.
  TKLXParagraph outside(nullptr, String());
  EXPECT_EQ(outside.GetPosInParent(), TPoint{});
  outside.SetPosInParent(TPoint{3, 4});
  outside.SetOwnerControl(owner);
  EXPECT_EQ(outside.GetPosInParent(), (TPoint{3, 4}));
  EXPECT_EQ(outside.GetOwnerControl(), owner);
  check("beside a node outside the pool");
}

TEST(KLXParsedTextTest, CloneCopiesEveryFieldAndChildren) {
  TKLXParsedTextList root(nullptr);
  auto* list = new TKLXParseList(&root, ltOrdered);
  root.AddSubitem(list);
  auto* item = new TKLXParseListItem(list);
  list->AddSubitem(item);
  TKLXText* word = AddText(item, u"w");
  word->Link = true;
  word->SetHREF(u"h");
  word->Format.Edit().FontFace = u"Arial";
  word->Format.Edit().FontSize = u"12";
  word->Format.Edit().BaseFontSize = u"3";
  word->Format.Edit().FontColor = clRed;
  word->Format.Edit().FontStyle = TFontStyles{fsBold};
  word->Format.Edit().SubscriptStyle = tssSuperscript;
  word->Format.Edit().TextStyle = tsRaised;
  word->Format.Edit().ShadowColor = clBlue;
  word->Format.Edit().ShadowDepth = 3;
  word->Format.Edit().LightColor = clYellow;
  word->Format.Edit().LightDepth = 2;
  item->AddSubitem(new TKLXHiddenText(item, u"<!-- x -->"));
  auto* tree = new TKLXTree(&root, true);
  tree->Offset = 25;
  root.AddSubitem(tree);
  auto* rep = new TKLXRepeat(&root, u"4");
  root.AddSubitem(rep);

  std::unique_ptr<TKLXBaseText> copy(root.Clone());
  auto* c = static_cast<TKLXParsedTextList*>(copy.get());
  EXPECT_EQ(c->Parent, nullptr);
  // The outline compares only structure and words, so the fields need their own checks below.
  EXPECT_EQ(Outline(c), Outline(&root));
  auto* cl = dynamic_cast<TKLXParseList*>(c->GetSubItem(0));
  ASSERT_NE(cl, nullptr);
  EXPECT_EQ(cl->GetListType(), ltOrdered);
  // Parents must point into the copied tree; a pointer kept from the original would dangle once
  // that tree is gone.
  EXPECT_EQ(cl->Parent, c);
  auto* ci = static_cast<TKLXParsedTextList*>(cl->GetSubItem(0));
  auto* cw = static_cast<TKLXText*>(ci->GetSubItem(0));
  EXPECT_NE(cw, word);
  EXPECT_EQ(cw->Parent, ci);
  EXPECT_TRUE(cw->Link);
  EXPECT_EQ(cw->GetHREF(), u"h");
  EXPECT_EQ(cw->Format->FontFace, u"Arial");
  EXPECT_EQ(cw->Format->FontSize, u"12");
  EXPECT_EQ(cw->Format->BaseFontSize, u"3");
  EXPECT_EQ(cw->Format->FontColor, clRed);
  EXPECT_TRUE(cw->Format->FontStyle.Contains(fsBold));
  EXPECT_EQ(cw->Format->SubscriptStyle, tssSuperscript);
  EXPECT_EQ(cw->Format->TextStyle, tsRaised);
  EXPECT_EQ(cw->Format->ShadowColor, clBlue);
  EXPECT_EQ(cw->Format->ShadowDepth, 3);
  EXPECT_EQ(cw->Format->LightColor, clYellow);
  EXPECT_EQ(cw->Format->LightDepth, 2);
  auto* ctree = static_cast<TKLXTree*>(c->GetSubItem(1));
  EXPECT_TRUE(ctree->GetRoot());
  EXPECT_EQ(ctree->Offset, 25);
  // Cloning does not expand the repeat: it is still a TKLXRepeat with its count.
  EXPECT_EQ(static_cast<TKLXRepeat*>(c->GetSubItem(2))->GetRepeatCount(), 4);

  std::unique_ptr<TKLXBaseText> wordCopy(word->Clone());
  // A word cloned on its own keeps the original's parent pointer but is not added to that list,
  // which is why the count stays 2 and the unique_ptr has to free the copy.
  EXPECT_EQ(wordCopy->Parent, item);
  EXPECT_EQ(item->GetCount(), 2);
}

TEST(KLXParsedTextTest, ImageFromAddressIsNotLoadedAndMissingFileStaysEmpty) {
  TKLXImage web(nullptr, u"http://example.invalid/a.png", u"", u"", u"", nullptr);
  EXPECT_EQ(web.GetWidth(), 0);
  EXPECT_EQ(web.GetHeight(), 0);
  // Sizes and index come as text: "30" is taken as 30, while "abc" is not a number and gives 0.
  // The picture object exists even when no file was loaded; only its graphic is null.
  TKLXImage missing(nullptr, u"/nonexistent/picture.png", u"30", u"abc", u"2", nullptr);
  EXPECT_EQ(missing.GetWidth(), 30);
  EXPECT_EQ(missing.GetHeight(), 0);
  EXPECT_EQ(missing.GetImageIndex(), 2);
  EXPECT_EQ(missing.GetPicture()->GetGraphic(), nullptr);
}

TEST(KLXParsedTextTest, TreeCountsDataAndItemsAndChopLeavesTheParent) {
  TKLXTree tree(nullptr, true);
  AddText(&tree, u"a");
  tree.AddSubitem(new TKLXTree(&tree, false));
  tree.AddSubitem(new TKLXTree(&tree, true));
  TKLXText* last = AddText(&tree, u"b");
  // The flag decides the group: the sub-tree made with false is the single item, while the one
  // made with true counts as data beside the words a and b.
  EXPECT_EQ(tree.GetDataCount(), 3);
  EXPECT_EQ(tree.GetItemCount(), 1);
  EXPECT_EQ(tree.GetDataCount() + tree.GetItemCount(), tree.GetCount());
  last->Chop();
  EXPECT_EQ(tree.GetCount(), 3);
}

}  // namespace
