// The recogniser and the DTD model on small grammars whose actions log
// what they are called with.
#include "klx/text/KLXGrammar.h"

#include <gtest/gtest.h>

#include "KLXTextTestUtils.h"
#include "klx/text/KLXDTD.h"
#include "klx/text/KLXHTMLLex.h"
#include "klx/text/KLXTokenBand.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/SysUtilsConvert.h"

namespace {

const char* StageName(TKLXEntryStage s) {
  static const char* names[] = {"open", "close", "data", "cancel", "dataok", "ok", "fail", "rollback"};
  return names[s];
}

class TGrammarParser : public TKLXExtParser {
 public:
  TGrammarParser() : TKLXExtParser(new TKLXHTMLLex), DTD(this) {
    Def().DTD_TYPE(u"#T", [this] { return TokenIsText(); }, Log("T"));
  }

  TClass GetLexClass() const override { return TKLXHTMLLex::StaticClass(); }
  std::unique_ptr<TKLXParsedTextList> Parse(TStream*, TKLXGraphicErrorEvent, TKLXGetVariableEvent,
                                            TKLXEmbdControlEvent, TKLXRepeatEvent) override {
    return nullptr;
  }

  TKLXDTDDefinition& Def() { return *DTD.GetDefinition(); }

  TKLXParseAction Log(const std::string& name) {
    return [this, name](TKLXParsedTextList*&, TKLXEntryStage s) {
      if (s != esData || name != "T") Calls.push_back(name + ":" + StageName(s));
      if (s == esData && name == "T") Calls.push_back("T:" + Utf8(TokenText()));
    };
  }
  // Logs the tag that did not fit and skips it.
  TKLXParseAction Skip(const std::string& name) {
    return [this, name](TKLXParsedTextList*&, TKLXEntryStage) {
      Calls.push_back(name + ":skip " + Utf8(TokenText()));
      NextToken();
    };
  }
  void Element(const char16_t* name, const char16_t* model, TStringList* ends = nullptr,
               TStringList* exclusion = nullptr, bool handler = false) {
    TKLXDataModel* m = nullptr;
    if (model) {
      m = new TKLXDataModel;
      m->Iterator = iZero_or_More;
      m->Add(model, iONCE);
    }
    const std::string n = Utf8(name);
    Def().DTD_ELEMENT(name, true, true, ends, m, exclusion, Log(n), handler ? Skip(n) : nullptr);
  }

  bool Run(const std::u16string& html, const String& start) {
    auto s = Utf16Stream(html);
    ReadTokens(s.get());
    TKLXParsedTextList* text = &Root;
    return DTD.Check(start, text);
  }
  std::string Log() const {
    std::string out;
    for (const auto& c : Calls) out += (out.empty() ? "" : " ") + c;
    return out;
  }

  TKLXDTD DTD;
  TKLXParsedTextList Root{nullptr};
  std::vector<std::string> Calls;
};

TKLXDataModel* Seq(std::initializer_list<std::pair<const char16_t*, TKLXIteratorType>> items) {
  auto* m = new TKLXDataModel;
  for (const auto& [name, it] : items) m->Add(name, it);
  return m;
}

TEST(GrammarTest, OptionalThatMatchesTwiceIsUndoneAndFails) {
  TGrammarParser p;
  p.Element(u"A", u"#T");
  p.Def().DTD_ENTITY(u"DOC", Seq({{u"A", iZero_or_One}}));
  EXPECT_FALSE(p.Run(u"<a>x</a><a>y</a>", u"DOC"));
  EXPECT_EQ(p.Log(), "A:open A:data T:x A:close A:ok A:open A:data T:y A:close A:ok T:rollback A:rollback T:rollback A:rollback");
  EXPECT_EQ(p.GetPosition(), TKLXTokenBand::kBeforeFirst);

  p.Calls.clear();
  EXPECT_TRUE(p.Run(u"<b>", u"DOC"));  // none is fine, and nothing is taken
  EXPECT_EQ(p.Log(), "");
}

TEST(GrammarTest, SequenceUndoesItsMatchedPartWhenALaterPartFails) {
  TGrammarParser p;
  p.Element(u"A", u"#T");
  p.Element(u"B", u"#T");
  p.Def().DTD_ENTITY(u"DOC", Seq({{u"A", iONCE}, {u"B", iONCE}}));
  EXPECT_FALSE(p.Run(u"<a>x</a><c>", u"DOC"));
  EXPECT_EQ(p.Log(), "A:open A:data T:x A:close A:ok T:rollback A:rollback");
  EXPECT_EQ(p.GetPosition(), TKLXTokenBand::kBeforeFirst);
}

// Tokens read are freed as the check goes on, but not those a content pass
// may still move back to: here Q fails after P matched, and the pass of E
// starts over at its first token, below the elements C read and left.
TEST(GrammarTest, ReadTokensAreFreedUnlessAPassMayMoveBackToThem) {
  TGrammarParser p;
  p.Element(u"C", u"#T");
  p.Def().DTD_ENTITY(u"DOC", Seq({{u"C", iZero_or_More}}));
  EXPECT_TRUE(p.Run(u"<c>a</c><c>b</c><c>c</c>", u"DOC"));
  EXPECT_GE(p.GetBand()->GetReleased(), 6);

  TGrammarParser q;
  q.Element(u"C", u"#T");
  q.Element(u"P", u"#T");
  q.Element(u"Q", u"#T");
  auto* pair = Seq({{u"P", iONCE}, {u"Q", iONCE}});
  pair->Iterator = iZero_or_More;
  auto* model = Seq({{u"C", iZero_or_More}});
  model->Add(pair);
  q.Def().DTD_ELEMENT(u"E", true, true, nullptr, model, nullptr, q.Log("E"), nullptr);
  EXPECT_FALSE(q.Run(u"<e><c>a</c><p>x</p></e>", u"E"));
  const std::string pass = "E:data C:open C:data T:a C:close C:ok P:open P:data T:x P:close P:ok T:rollback P:rollback E:cancel ";
  EXPECT_EQ(q.Log(), "E:open " + pass + pass + "E:fail");
}

TEST(GrammarTest, ExcludedElementDoesNotFitInsideAndIsUnlockedAfter) {
  TGrammarParser p;
  auto* model = new TKLXDataModel;
  model->Iterator = iZero_or_More;
  model->Add(u"Y", iONCE);
  model->Add_OR();
  model->Add(u"#T", iONCE);
  p.Def().DTD_ELEMENT(u"X", true, true, nullptr, model, u"Y", p.Log("X"), p.Skip("X"));
  p.Element(u"Y", u"#T");
  p.Def().DTD_ENTITY(u"DOC", Seq({{u"X", iONCE}, {u"Y", iONCE}}));
  EXPECT_TRUE(p.Run(u"<x><y>b</x><y>c</y>", u"DOC"));
  EXPECT_EQ(p.Log(), "X:open X:data X:skip y X:cancel X:data T:b X:close X:ok Y:open Y:data T:c Y:close Y:ok");
}

TEST(GrammarTest, UnknownTagsAreHandedToTheHandlerAndSkipped) {
  TGrammarParser p;
  auto* model = new TKLXDataModel;
  model->Add(u"#T", iZero_or_More);
  p.Def().DTD_ELEMENT(u"X", true, true, nullptr, model, nullptr, p.Log("X"),
                      [&p](TKLXParsedTextList*&, TKLXEntryStage) { p.Calls.push_back("X:unknown " + Utf8(p.TokenText())); });
  // Before the start, through the start entry's handler; between texts
  // the type has none, so the tag is dropped and the run goes on.
  EXPECT_TRUE(p.Run(u"<zz><x>a<zz>b</x>", u"X"));
  EXPECT_EQ(p.Log(), "X:unknown zz X:open X:data T:a T:b X:close X:ok");
}

TEST(GrammarTest, ContentLoopStopsWhenNothingMoves) {
  TGrammarParser p;
  p.Element(u"Z", u"#T");
  p.Element(u"Q", nullptr);
  EXPECT_FALSE(p.Run(u"<z><q></z>", u"Z"));  // Q does not fit and nothing takes it
  EXPECT_EQ(p.Log(), "Z:open Z:data Z:cancel Z:data Z:cancel Z:fail");
}

TEST(GrammarTest, ImplicitEndLeavesTheEndingTagForTheParent) {
  TGrammarParser p;
  auto* ends = new TStringList;
  ends->Add(u"P");
  p.Def().DTD_ELEMENT(u"P", true, false, ends, Seq({{u"#T", iZero_or_More}}), nullptr, p.Log("P"), nullptr);
  p.Def().DTD_ENTITY(u"DOC", Seq({{u"P", iZero_or_More}}));
  EXPECT_TRUE(p.Run(u"<p>a<p>b", u"DOC"));
  EXPECT_EQ(p.Log(), "P:open P:data T:a P:ok P:open P:data T:b P:ok");
}

TEST(DTDTest, ModelsMayNameLaterDefinitionsAndTheFirstOfTwoNamesWins) {
  TGrammarParser p;
  p.Def().DTD_ELEMENT(u"X", true, true, nullptr, Seq({{u"%later", iONCE}}), nullptr, p.Log("X1"), nullptr);
  p.Def().DTD_ELEMENT(u"X", true, true, nullptr, nullptr, nullptr, p.Log("X2"), nullptr);
  p.Def().DTD_ENTITY(u"%later", Seq({{u"#T", iONCE}}));
  EXPECT_TRUE(p.Run(u"<x>a</x>", u"x"));
  EXPECT_EQ(p.Log(), "X1:open X1:data T:a X1:close X1:ok");

  TKLXParsedTextList other(nullptr);
  TKLXParsedTextList* text = &other;
  EXPECT_FALSE(p.DTD.Check(u"NOSUCH", text));
  EXPECT_EQ(text, &other);
}

TEST(DTDTest, SingleExclusionNameGivesAListOfOne) {
  TGrammarParser p;
  p.Def().DTD_ELEMENT(u"F", true, true, nullptr, nullptr, u"F", nullptr, nullptr);
  auto* def = static_cast<const TKLXDTDElementDefiniton*>(p.Def().DefinitionAt(p.Def().Count() - 1));
  ASSERT_NE(def->Exclusion, nullptr);
  EXPECT_EQ(def->Exclusion->GetCount(), 1);
  EXPECT_EQ(def->Exclusion->Get(0), u"F");
}

TEST(DTDTest, EveryCheckStartsUnlocked) {
  TGrammarParser p;
  // An X without its required content fails while Y is locked; the next
  // check must see Y again.
  p.Def().DTD_ELEMENT(u"X", true, true, nullptr, Seq({{u"#T", iOne_or_More}}), u"Y", nullptr, nullptr);
  p.Element(u"Y", u"#T");
  EXPECT_FALSE(p.Run(u"<x>", u"X"));
  EXPECT_TRUE(p.Run(u"<y>b</y>", u"Y"));
}

TEST(GrammarBoundsTest, DeepNestingEndsWithinTheDepthLimit) {
  TGrammarParser p;
  auto* model = new TKLXDataModel;
  model->Iterator = iZero_or_More;
  model->Add(u"N", iONCE);
  model->Add_OR();
  model->Add(u"#T", iONCE);
  int open = 0, deepest = 0;
  p.Def().DTD_ELEMENT(u"N", true, false, nullptr, model, nullptr,
                      [&](TKLXParsedTextList*&, TKLXEntryStage s) {
                        if (s == esOpenTag) deepest = std::max(deepest, ++open);
                        if (s == esElementSuccess || s == esElementFail) --open;
                      },
                      [&](TKLXParsedTextList*&, TKLXEntryStage) { p.NextToken(); });
  std::u16string html;
  for (int i = 0; i < 5000; ++i) html += u"<n>";
  html += u"x";
  p.Run(html, u"N");
  EXPECT_EQ(deepest, kKLXMaxElementDepth);
  EXPECT_EQ(p.DTD.GetEntryTable().Depth, 0);
}

// Past the limit the tags leave the band and the texts stay in the deepest
// element read; the deep end tags match the deep start tags, so every
// element read ends at its own end tag and the text after the deep part
// lies where it was written.
TEST(GrammarBoundsTest, ContentPastTheDepthLimitIsReadAsText) {
  TGrammarParser p;
  auto* model = new TKLXDataModel;
  model->Iterator = iZero_or_More;
  model->Add(u"N", iONCE);
  model->Add_OR();
  model->Add(u"#X", iONCE);
  int open = 0, deepest = 0, opened = 0, closed = 0, handled = 0;
  std::vector<std::pair<std::string, int>> texts;  // and the depth they were read at
  p.Def().DTD_ELEMENT(u"N", true, false, nullptr, model, nullptr,
                      [&](TKLXParsedTextList*&, TKLXEntryStage s) {
                        if (s == esOpenTag) deepest = std::max(deepest, ++open), ++opened;
                        if (s == esCloseTag) ++closed;
                        if (s == esElementSuccess || s == esElementFail) --open;
                      },
                      [&](TKLXParsedTextList*&, TKLXEntryStage) {
                        ++handled;
                        p.NextToken();
                      });
  p.Def().DTD_TYPE(u"#X", [&p] { return p.TokenIsText(); }, [&](TKLXParsedTextList*&, TKLXEntryStage s) {
    if (s == esData) texts.emplace_back(Utf8(p.TokenText()), open);
  });
  constexpr int kLevels = 5000;
  std::u16string html;
  for (int i = 0; i < kLevels; ++i) html += u"<n>";
  html += u"x<n>z";
  for (int i = 0; i < kLevels; ++i) html += u"</n>";
  html += u"y</n>";
  p.Run(html, u"N");
  EXPECT_EQ(deepest, kKLXMaxElementDepth);
  EXPECT_EQ(opened, kKLXMaxElementDepth);
  EXPECT_EQ(closed, kKLXMaxElementDepth);
  EXPECT_EQ(handled, 0);
  // The deep start tags part no words here: the test parser says every tag does.
  EXPECT_EQ(texts, (std::vector<std::pair<std::string, int>>{
                       {"x", kKLXMaxElementDepth}, {" ", kKLXMaxElementDepth}, {"z", kKLXMaxElementDepth}, {"y", 1}}));
  // The tags read, the three texts, the blank and the end.
  EXPECT_EQ(p.GetBand()->GetCount(), 2 * kKLXMaxElementDepth + 5);
  EXPECT_EQ(p.DTD.GetEntryTable().Depth, 0);
}

TEST(GrammarBoundsTest, ARuleOfElementsThatCannotStartCountsItsAttempts) {
  // DOC := (%blk | #T)*, %blk := A | %inner, %inner := B | C. At the text
  // and at the end, %blk and %inner are one attempt each (none of their
  // elements starts there), the text one more: five in all, however the
  // recogniser finds that %blk cannot start. Where the budget ends a long
  // document depends on this count.
  TGrammarParser p;
  p.Element(u"A", u"#T");
  p.Element(u"B", u"#T");
  p.Element(u"C", u"#T");
  auto* inner = new TKLXDataModel;
  inner->Add(u"B", iONCE);
  inner->Add_OR();
  inner->Add(u"C", iONCE);
  p.Def().DTD_ENTITY(u"%inner", inner);
  auto* blk = new TKLXDataModel;
  blk->Add(u"A", iONCE);
  blk->Add_OR();
  blk->Add(u"%inner", iONCE);
  p.Def().DTD_ENTITY(u"%blk", blk);
  auto* doc = new TKLXDataModel;
  doc->Iterator = iZero_or_More;
  doc->Add(u"%blk", iONCE);
  doc->Add_OR();
  doc->Add(u"#T", iONCE);
  p.Def().DTD_ENTITY(u"DOC", doc);
  EXPECT_TRUE(p.Run(u"a", u"DOC"));
  EXPECT_EQ(p.Log(), "T:a");
  EXPECT_EQ(p.DTD.GetEntryTable().GetAttempts(), 5);
}

TEST(GrammarBoundsTest, RulesOfStartTagsBeyondTheTagRecordsBitsStillStart) {
  // DOC := (%g0 | ... | %g69)*, %gk := Ek. A tag's record has a bit for
  // the first 64 of these rules only; the later ones are told by their
  // list of start tags, and must still be tried at their own tag.
  TGrammarParser p;
  auto* doc = new TKLXDataModel;
  doc->Iterator = iZero_or_More;
  for (int k = 0; k < 70; ++k) {
    const String element = u"E" + IntToStr(k);
    const String rule = u"%g" + IntToStr(k);
    p.Element(element.c_str(), u"#T");
    p.Def().DTD_ENTITY(rule, Seq({{element.c_str(), iONCE}}));
    if (k > 0) doc->Add_OR();
    doc->Add(rule, iONCE);
  }
  p.Def().DTD_ENTITY(u"DOC", doc);
  EXPECT_TRUE(p.Run(u"<e69>x</e69><e3>y</e3><e66>z</e66>", u"DOC"));
  EXPECT_EQ(p.Log(),
            "E69:open E69:data T:x E69:close E69:ok E3:open E3:data T:y E3:close E3:ok "
            "E66:open E66:data T:z E66:close E66:ok");
}

TEST(GrammarBoundsTest, BacktrackingStopsWhenTheAttemptsAreSpent) {
  // R_k := R_(k-1) Z | R_(k-1): each level tries its part twice, so thirty
  // levels would take about 2^30 attempts.
  TGrammarParser p;
  p.Element(u"Z", nullptr);
  p.Def().DTD_ENTITY(u"R0", Seq({{u"#T", iONCE}}));
  for (int k = 1; k <= 30; ++k) {
    const String prev = u"R" + IntToStr(k - 1);
    auto* m = new TKLXDataModel;
    m->Add(prev, iONCE);
    m->Add(u"Z", iONCE);
    m->Add_OR();
    m->Add(prev, iONCE);
    p.Def().DTD_ENTITY(u"R" + IntToStr(k), m);
  }
  p.Run(u"a", u"R30");
  const TKLXEntryTable& table = p.DTD.GetEntryTable();
  EXPECT_TRUE(table.IsExhausted());
  EXPECT_LE(table.GetAttempts(), kKLXAttemptBase + 2 * kKLXAttemptsPerToken + 1);
}

}  // namespace
