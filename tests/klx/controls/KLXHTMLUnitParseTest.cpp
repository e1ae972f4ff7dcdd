// Reading the mark-up into items: tags, references, attributes, fonts,
// lists, links, variables, inputs and the word wrap done while reading.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "klx/controls/KLXHTMLUnit.h"
#include "klx/core/KLXList.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/SysUtils.h"
#include "tests/support/Services.h"

namespace {

std::string Utf8(const String& s) { return StringToUtf8(s); }

// The items of a parse in a short form: "P" paragraph, "~" soft break,
// "BR" forced break, "LI", "UL", "OL", "IMG", "HR", "IND", "IN", "CTL",
// "VAR", and a run as its text in quotes after its style letters (b, i,
// u, s; "@" for a link).
std::string Dump(TKLXHTMLData* data) {
  // Walks the item list by its next links, so the string gives the items in reading order, parted
  // by one blank. An item type without a case below would add just that blank and show up as a
  // doubled or trailing blank in the comparison.
  std::string out;
  for (PKLXBiDynNode n = data->GetArray()->FirstItem(); n != nullptr; n = n->next) {
    auto* item = static_cast<TKLXHTMLItem*>(n->item);
    if (!out.empty()) out += ' ';
    switch (item->GetItemType()) {
      case hitChar: {
        if (item->FontStyle.Contains(fsBold)) out += 'b';
        if (item->FontStyle.Contains(fsItalic)) out += 'i';
        if (item->FontStyle.Contains(fsUnderline)) out += 'u';
        if (item->FontStyle.Contains(fsStrikeOut)) out += 's';
        if (item->IsLink()) out += '@';
        // The text goes in unescaped: a line feed inside a run stands as a line feed in the
        // expected string.
        out += '"' + Utf8(item->FText) + '"';
        break;
      }
      case hitSoftBreak: out += "~"; break;
      case hitBreak: out += "BR"; break;
      case hitPara: out += "P"; break;
      case hitLI: out += "LI"; break;
      case hitUL: out += "UL"; break;
      case hitOL: out += "OL"; break;
      case hitBitmap: out += "IMG"; break;
      case hitHR: out += "HR"; break;
      case hitIndent: out += "IND"; break;
      case hitInput: out += "IN"; break;
      case hitControl: out += "CTL"; break;
      case hitVar: out += "VAR"; break;
    }
  }
  return out;
}

// gtest builds a new fixture for each test, so a font, default style or handler set in one test
// does not reach the next. The render owns the data; data() and Item() hand out plain pointers
// into it that no test frees.
struct ParseFixture : ::testing::Test {
  void SetUp() override {
    render = std::make_unique<TKLXHTMLRender>();
    data()->SetDefaultFont(u"DejaVu Sans");
  }
  TKLXHTMLData* data() { return render->GetData(); }
  // The defaults switch wrapping off, so soft breaks appear just in tests that ask for them. The
  // dump is returned for comparison, but callers may ignore it and look at the items themselves.
  std::string Parse(const String& text, int maxWidth = 10000, bool wrap = false) {
    render->PrepareText(text, maxWidth, wrap);
    return Dump(data());
  }
  TKLXHTMLItem* Item(int i) { return data()->GetItem(i); }
  // The first run of the text.
  TKLXHTMLItem* FirstRun() {
    // A text may have no run at all, and then the result is null. Callers that go on to use the
    // run rely on their text holding some visible character.
    for (int i = 0; i < data()->GetItemCount(); ++i)
      if (Item(i)->GetItemType() == hitChar) return Item(i);
    return nullptr;
  }
  std::unique_ptr<TKLXHTMLRender> render;
};

// A tag that makes no item does not split the run around it: <ind> without a width leaves "bc" in
// one piece, and <img> without src leaves "ab". A style tag does split it. CR LF inside the text
// vanishes while a lone LF stays, an unclosed "<" swallows the rest, and a <br> followed by just a
// blank before <ul> leaves no BR behind.
TEST_F(ParseFixture, TextTagsAndReferencesMakeTheseItems) {
  struct Case {
    const char16_t* text;
    const char* items;
  } cases[] = {
      {u"", ""},
      {u"Hallo", "P \"Hallo\""},
      // Blanks merge within a run, not across a tag.
      {u"a  b", "P \"a b\""},
      {u"a <b> b</b>", "P \"a \" b\" b\""},
      {u"a &nbsp;&nbsp;b", "P \"a   b\""},
      {u"x &amp y", "P \"x &amp y\""},
      {u"a & b", "P \"a & b\""},
      // A reference that names nothing stays as text.
      {u"a &foo bar; b", "P \"a &foo bar; b\""},
      {u"&Amp; &amp;", "P \"&Amp; &\""},
      {u"AT&T baut; <b>x</b>", "P \"AT&T baut; \" b\"x\""},
      {u"a<!-- c -->b", "P \"ab\""},
      {u"a<!-- never closed", "P \"a\""},
      {u"a<b", "P \"a\""},
      {u"<B>x</B>y", "P b\"x\" \"y\""},
      {u"<foo>x</foo><li/>", "P \"x\""},
      {u"<i>a<u>b</i>c</u>", "P i\"a\" iu\"b\" u\"c\""},
      {u"<var>a</var><s>b</s><strong>c", "P bi\"a\" s\"b\" b\"c\""},
      {u"one\r\ntwo\nthree", "P \"onetwo\nthree\""},
      {u"a<br>b<br>", "P \"a\" BR \"b\" BR"},
      {u"</p><br><p>x", "P BR \"x\""},
      {u"a<p>b</p>c", "P \"a\" P \"b\" P \"c\""},
      {u"<ul><li>eins<li>zwei</ul>danach", "P UL LI \"eins\" LI \"zwei\" BR \"danach\""},
      {u"x<br> <ul><li>a</ul>", "P \"x\" \" \" UL LI \"a\" BR"},
      {u"<ol><li>a<li>b</ol>", "P OL LI \"a\" LI \"b\" BR"},
      {u"a<hr>b", "P \"a\" BR HR BR \"b\""},
      {u"a<ind width=20>b<ind>c", "P \"a\" IND \"bc\""},
      {u"a<img>b<img src=x>c", "P \"ab\" IMG \"c\""},
      {u"<a href=x>link</a> rest", "P u@\"link\" \" rest\""},
      {u"<~~name>x", "P VAR \" x\""},
      {u"<input type=checkbox>x<input type=text>", "P IN \"x\""},
      {u"<control vclclass=TUnknown>x", "P \"x\""},
  };
  // All cases share one render, so each parse has to start from a clean state. For example, the
  // row ending in <strong>c leaves bold open, and the next row still expects a run without a style
  // letter.
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.text));
    EXPECT_EQ(Parse(c.text), c.items);
  }
}

TEST_F(ParseFixture, AnEmptyTextHasNoSize) {
  Parse(u"");
  // Not even the leading paragraph item is made here, though it opens the non-empty texts of the
  // table above.
  EXPECT_EQ(data()->GetItemCount(), 0);
  EXPECT_EQ(data()->GetTextSize().cx, 0);
  EXPECT_EQ(data()->GetTextSize().cy, 0);
}

TEST_F(ParseFixture, ClosingAStyleOfTheDefaultStyleKeepsIt) {
  // The default stays bold for both texts below. In the first, </b> splits the run but both halves
  // remain bold. In the second, </var> removes bold and italic together because italic is not part
  // of the default, so "b" ends up without even the default's bold.
  data()->SetDefaultStyle(TFontStyles{fsBold});
  EXPECT_EQ(Parse(u"a</b>b<i>c</i>d"), "P b\"a\" b\"b\" bi\"c\" b\"d\"");
  // Bold and italic go together unless both belong to the default.
  EXPECT_EQ(Parse(u"<var>a</var>b"), "P bi\"a\" \"b\"");
}

// Numbers above 0xFFFF become a surrogate pair: 128512 is 0x1F600, less 0x10000 is 0xF600, which
// gives 0xD83D and 0xDE00. 65601 is 0x10041 and would turn into "A" if cut to 16 bits. 1114112
// lies past the last code point and 55296 is half a pair, so both give 0xFFFD. Zero yields
// nothing, and a number without digits yields a blank.
TEST_F(ParseFixture, CharacterReferences) {
  struct Case {
    const char16_t* text;
    String shown;
  } cases[] = {
      {u"&Auml;&auml;&Uuml;&uuml;&szlig;", u"ÄäÜüß"},
      {u"&AUML;x", u"&AUML;x"},  // names are matched with their case; no name is text
      {u"a&hellip;&mdash;&rsquo;&apos;b", u"a…—’'b"},
      {u"&AMP;&LT;&GT;&QUOT;&COPY;&REG;&TRADE;", u"&<>\"©®™"},
      {u"a&bogus;b", u"a&bogus;b"},  // names HTML does not define stay as written
      {u"&copy; &euro;", u"© €"},
      {u"&#65;&#0;B", u"AB"},
      {u"&#196", u"Ä"},
      {u"a&#32;&#32;b", u"a b"},
      {u"&#abc;x", u" x"},
      {u"&#128512;", String{char16_t(0xD83D), char16_t(0xDE00)}},
      {u"&#1114112;&#55296;", String{char16_t(0xFFFD), char16_t(0xFFFD)}},
      {u"&#65601;", String{char16_t(0xD800), char16_t(0xDC41)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.text));
    Parse(c.text);
    // ASSERT leaves the whole test on a null run, because the next line reads through the pointer.
    ASSERT_NE(FirstRun(), nullptr);
    EXPECT_EQ(FirstRun()->FText, c.shown);
  }
}

// Every named reference decodes as HTML 4 defines it (capital spellings as
// later HTML does), except "nbsp", which is a blank that never merges.
TEST_F(ParseFixture, NamedReferencesAgreeWithPythonsDecoder) {
  std::string names;
  std::map<std::string, int> ours;
  // Collects each name twice: as a line for the script to read and as the key to the code it is
  // compared with later.
  KLXHTMLForEachEntity([&](const String& name, char16_t ch) {
    names += Utf8(name) + "\n";
    ours[Utf8(name)] = ch;
  });
  const std::string file = testing::TempDir() + "klx_html_entities.txt";
  {
    FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(names.c_str(), f);
    // Closing writes the buffered names out; the script started below opens the file by its path
    // and needs them complete.
    std::fclose(f);
  }
  // For each name the script prints the name and its code, taken from the HTML 4 table or else
  // from html.unescape. A name that does not decode to a single character gets -1, which no
  // char16_t value can equal. The shell sees the script in double quotes, so the Python code
  // inside uses single quotes.
  const std::string cmd = "python3 -c \"" + std::string("import html,html.entities as e,sys\nfor n in open(sys.argv[1]).read().split():\n s=chr(e.name2codepoint[n]) if n in e.name2codepoint else html.unescape('&'+n+';')\n print(n, ord(s) if len(s)==1 else -1)") + "\" " + file;
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) ORV_SKIP_WITHOUT_TOOL() << "python3 is not available";
  std::map<std::string, int> python;
  char name[64];
  // The 63 in the format leaves room in name for the closing zero.
  int code = 0;
  while (std::fscanf(p, "%63s %d", name, &code) == 2) python[name] = code;
  // popen succeeds as soon as a shell starts, so a missing python3 shows here, as a non-zero
  // status, and the test is skipped instead of failed.
  const int status = pclose(p);
  if (status != 0 || python.empty()) ORV_SKIP_WITHOUT_TOOL() << "python3 did not answer";
  // Checked before the loop, because python[n] would quietly add a zero entry for a name the
  // script did not answer.
  ASSERT_EQ(python.size(), ours.size());
  for (const auto& [n, ch] : ours) {
    SCOPED_TRACE(n);
    // The one wanted difference: Python gives the no-break space 0xA0, the reader an ordinary
    // blank, 32.
    if (n == "nbsp") {
      EXPECT_EQ(python[n], 0xA0);
      EXPECT_EQ(ch, 32);
    } else {
      EXPECT_EQ(python[n], ch);
    }
    // And the parse shows it.
    Parse(u"x&" + Utf8ToString(n) + u";");
    // The leading x makes sure there is a run to look at. A name the parse did not know would show
    // here as written, with its "&" and ";".
    EXPECT_EQ(FirstRun()->FText, String(u"x") + (n == "nbsp" ? u' ' : static_cast<char16_t>(ch)));
  }
}

// A plain size picks a fixed height (3 gives -26, 1 gives -16), a px size is taken as it stands up
// to 1000, and a signed size is points relative to 11. With 96 pixels per inch, +2 gives MulDiv(2,
// 96, 72) = 3 and so -14, while -2 gives -8. An unreadable size or colour leaves the default.
// Where face and name are both given, the later name wins.
TEST_F(ParseFixture, FontAttributesSetHeightColourAndFace) {
  const int ppi = KLXHTMLScreenPixelsPerInch();
  struct Case {
    const char16_t* text;
    int height;
    TColor color;
    TColor bg;
    // In these rows the count is 1 while a font with a colour or background attribute is open,
    // even if its value cannot be read, and 0 with size or face alone.
    int fntCnt;
    const char16_t* face;
  } cases[] = {
      {u"<font size=3>x", -26, clWindowText, clNone, 0, u"DejaVu Sans"},
      {u"<font size=14px>x", 14, clWindowText, clNone, 0, u"DejaVu Sans"},
      {u"<font size=+2>x", -(MulDiv(2, ppi, 72) + 11), clWindowText, clNone, 0, u"DejaVu Sans"},
      {u"<font size=-2>x", -(MulDiv(-2, ppi, 72) + 11), clWindowText, clNone, 0, u"DejaVu Sans"},
      {u"<font size=abc>x", -11, clWindowText, clNone, 0, u"DejaVu Sans"},
      {u"<font size=99999px>x", 1000, clWindowText, clNone, 0, u"DejaVu Sans"},
      {u"<font color=#FF0000>x", -11, clRed, clNone, 1, u"DejaVu Sans"},
      {u"<font color=red>x", -11, clRed, clNone, 1, u"DejaVu Sans"},
      {u"<font color=clBlue>x", -11, clBlue, clNone, 1, u"DejaVu Sans"},
      {u"<font color=#zz>x", -11, clWindowText, clNone, 1, u"DejaVu Sans"},
      {u"<font color=nocolour>x", -11, clWindowText, clNone, 1, u"DejaVu Sans"},
      {u"<font bgcolor=#00FF00>x", -11, clWindowText, clLime, 1, u"DejaVu Sans"},
      {u"<font background=yellow>x", -11, clWindowText, clYellow, 1, u"DejaVu Sans"},
      {u"<font face=Arial name=Tahoma>x", -11, clWindowText, clNone, 0, u"Tahoma"},
      {u"<font face='Liberation Serif'>x", -11, clWindowText, clNone, 0, u"Liberation Serif"},
      {u"<font color=red><font size=1>x", -16, clRed, clNone, 1, u"DejaVu Sans"},
      {u"<font color=red>a</font>x", -11, clWindowText, clNone, 0, u"DejaVu Sans"},
      {u"</font>x", -11, clWindowText, clNone, 0, u"DejaVu Sans"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.text));
    Parse(c.text);
    // Takes the last item, not the first run: in the row with "a" before </font> the run under
    // test is the second one.
    TKLXHTMLItem* run = Item(data()->GetItemCount() - 1);
    ASSERT_EQ(run->FText, u"x");
    EXPECT_EQ(run->FontHeight, c.height);
    EXPECT_EQ(run->FontColor, c.color);
    EXPECT_EQ(run->FontBgColor, c.bg);
    EXPECT_EQ(run->FFntCnt, c.fntCnt);
    EXPECT_EQ(run->FFontRef, c.face);
  }
}

TEST_F(ParseFixture, LinksCarryTargetColourAndJoinTheFocusableList) {
  Parse(u"a <a href=\"eins zwei\">x</a> b <a href=two color=#FF0000>y</a> <a href=3 color=clRed>z</a><a href=4></a>");
  std::vector<TKLXHTMLItem*> links;
  // The focusable items have a list of their own beside the item array; here it is walked to get
  // the links in tab order.
  for (PKLXBiDynNode n = data()->GetControlsArray()->FirstItem(); n != nullptr; n = n->next)
    links.push_back(static_cast<TKLXHTMLItem*>(n->item));
  // The empty link leaves the focusable list with its run.
  ASSERT_EQ(links.size(), 3u);
  EXPECT_EQ(links[0]->GetLinkRef(), u"eins zwei");
  EXPECT_EQ(links[0]->FontColor, clBlue);
  EXPECT_TRUE(links[0]->FontStyle.Contains(fsUnderline));
  // A "#" value is no colour name here: the run is drawn in the link colour.
  EXPECT_EQ(links[1]->FontColor, clNone);
  EXPECT_EQ(links[2]->FontColor, clRed);
  // After the link the text takes the style and colour from before it.
  TKLXHTMLItem* after = Item(3);
  // Item 3 follows the paragraph, "a " and the first link's run.
  EXPECT_EQ(after->FText, u" b ");
  EXPECT_FALSE(after->IsLink());
  EXPECT_EQ(after->FontColor, clWindowText);
  EXPECT_TRUE(after->FontStyle.Empty());
  // Tab walks them, whatever was freed.
  WORD tab = VK_TAB;
  // Three links and four presses: the first press selects links[0], the fourth comes round to it
  // again.
  for (int i = 0; i < 4; ++i) render->KeyDownTransfer(tab, {});
  EXPECT_EQ(data()->GetSelectedItem(), links[0]);
}

TEST_F(ParseFixture, ParagraphAlignmentIndentAndListNumbers) {
  Parse(u"<p align=CENTER indent=7>a<br>b<p align=right>c<ol><li>x<li>y</ol><ul><li>z</ul>");
  // The cast is unchecked, so the index must be that of a break item. Items 0 to 5 are paragraph,
  // "a", break, "b", paragraph, "c".
  auto brk = [&](int i) { return static_cast<TKLXHTMLBreakItem*>(Item(i)); };
  EXPECT_EQ(brk(0)->GetItemType(), hitPara);
  EXPECT_EQ(brk(0)->Alignment(), KLXHTMLAlignCenter);
  EXPECT_EQ(brk(0)->FIndent, 7);
  EXPECT_EQ(brk(2)->GetItemType(), hitBreak);
  EXPECT_EQ(brk(2)->Alignment(), KLXHTMLAlignCenter);  // from the last break before it
  EXPECT_EQ(brk(2)->FIndent, 7);
  EXPECT_EQ(brk(4)->Alignment(), KLXHTMLAlignRight);
  std::vector<int> numbers;
  for (int i = 0; i < data()->GetItemCount(); ++i)
    if (Item(i)->GetItemType() == hitLI) numbers.push_back(brk(i)->FListItemN);
  // The ordered list counts from 1; an item of an unordered list carries -1.
  EXPECT_EQ(numbers, (std::vector<int>{1, 2, -1}));
}

// The end of a nested list gives the list around it its numbering back.
TEST_F(ParseFixture, NestedListsKeepTheOuterNumbering) {
  struct Case {
    const char16_t* text;
    // Numbers in item order across all levels. In the first row a is 1, the inner b and c are 1
    // and 2, and the outer list goes on with d as 2 and e as 3.
    std::vector<int> numbers;
  } cases[] = {
      {u"<ol><li>a<ol><li>b<li>c</ol><li>d<li>e</ol>", {1, 1, 2, 2, 3}},
      {u"<ol><li>a<ul><li>b</ul><li>c</ol>", {1, -1, 2}},
      {u"<ul><li>a<ol><li>b<li>c</ol><li>d</ul>", {-1, 1, 2, -1}},
      {u"<ol><li>a<ol><li>b<ol><li>c</ol></ol><li>d</ol>", {1, 1, 1, 2}},
      // An end without its start leaves no numbering behind.
      {u"<ol><li>a</ol></ol><li>b", {1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.text));
    Parse(c.text);
    std::vector<int> numbers;
    for (int i = 0; i < data()->GetItemCount(); ++i)
      if (Item(i)->GetItemType() == hitLI) numbers.push_back(static_cast<TKLXHTMLBreakItem*>(Item(i))->FListItemN);
    EXPECT_EQ(numbers, c.numbers);
  }
}

// Of radio buttons of one group marked checked, the last one is checked.
TEST_F(ParseFixture, OneRadioButtonOfAGroupIsChecked) {
  struct Case {
    const char16_t* text;
    // One entry per input, in reading order. Group names match without regard to case, so "a" and
    // "A" compete for one mark, while "b" and check boxes keep theirs.
    std::vector<bool> checked;
  } cases[] = {
      {u"<input type=radio name=a checked=true><input type=radio name=a checked=true>", {false, true}},
      {u"<input type=radio name=a checked=true><input type=radio name=A checked=true>"
       u"<input type=radio name=b checked=true>",
       {false, true, true}},
      {u"<input type=radio name=a checked=true><input type=radio name=a><input type=checkbox checked=true>",
       {true, false, true}},
      // Without a name there is no group.
      {u"<input type=radio checked=true><input type=radio checked=true>", {true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.text));
    Parse(c.text);
    std::vector<bool> checked;
    for (int i = 0; i < data()->GetItemCount(); ++i)
      if (auto* in = dynamic_cast<TKLXHTMLInputItem*>(Item(i))) checked.push_back(in->GetChecked());
    EXPECT_EQ(checked, c.checked);
  }
}

TEST_F(ParseFixture, VariablesAskTheHandler) {
  std::vector<std::string> asked;
  render->SetOnVariableNeeded([&](TObject*, const String& name, String& value) {
    asked.push_back(Utf8(name));
    // For any other name the value is left as it came, and the item for "other" then shows "~~".
    if (name == u"user") value = u"Anna";
  });
  EXPECT_EQ(Parse(u"<~~user>,<~~ name=other>,<~~>"), "P VAR \" ,\" VAR \" ,\" VAR \" \"");
  // The handler is asked once per tag, in reading order. The name may follow the "~~" directly or
  // come as an attribute; with neither, the handler is still asked, with an empty name.
  EXPECT_EQ(asked, (std::vector<std::string>{"user", "other", ""}));
  EXPECT_EQ(Item(1)->FText, u"Anna");
  EXPECT_EQ(Item(3)->FText, u"~~");
}

TEST_F(ParseFixture, TheTagHookSeesEveryTagAndMayRenameIt) {
  std::vector<std::string> seen;
  render->SetOnTagFound([&](TObject*, String& tag, TKLXHTMLItem*&, TStringList*& params, bool closing, bool supported) {
    // Packs one call into a string: the tag, "/" for a closing tag, "+" or "-" for supported, then
    // the parameters. The list may be null, hence the test before reading it.
    seen.push_back(Utf8(tag) + (closing ? "/" : "") + (supported ? "+" : "-") +
                   (params != nullptr ? Utf8(params->GetText()) : ""));
    // The tag is passed by reference, so the new name is what the parse acts on. That is why "a"
    // turns bold and </b> closes it.
    if (tag == u"fett") tag = u"b";
  });
  EXPECT_EQ(Parse(u"<fett>a</b><x y=1 'z w'>"), "P b\"a\"");
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], "fett-");
  // The closing tag's name already holds its slash; the second one comes from the closing flag.
  EXPECT_EQ(seen[1], "/b/+");
  // A value without a name is stored under p1, and its quotes are kept.
  EXPECT_EQ(seen[2], "x-y=1\r\np1='z w'\r\n");
}

TEST_F(ParseFixture, AFailingParseShowsTheTextPlain) {
  // "vielleicht" is no truth value, so reading the input fails. The whole text then becomes one
  // unstyled run with its tags visible, including the <b> that had already been read.
  EXPECT_EQ(Parse(u"<b>Hinweis</b> <input type=checkbox checked=vielleicht>"),
            "P \"<b>Hinweis</b> <input type=checkbox checked=vielleicht>\"");
  // An exception from the handler ends the same way and does not reach the caller. The &amp;
  // before it is shown undecoded too.
  render->SetOnVariableNeeded([](TObject*, const String&, String&) { throw Exception(u"kaputt"); });
  EXPECT_EQ(Parse(u"a &amp; <~~v>"), "P \"a &amp; <~~v>\"");
  // The plain text is measured as well, so a control showing it still gets a size.
  EXPECT_GT(data()->GetTextSize().cx, 0);
}

TEST_F(ParseFixture, WordWrapBreaksAfterTheLastBlankOrBetweenLetters) {
  // Replaces the fixture's font by one of fixed width, so that a line width can be given as a
  // number of characters.
  data()->SetDefaultFont(u"DejaVu Sans Mono");
  Parse(u"x");
  // Measuring needs a run to take the font from, which is why "x" is parsed first.
  const int w = render->MeasureText(FirstRun(), u"a");  // every character is as wide
  struct Case {
    const char16_t* text;
    // With 4, "aaa " just fills the line and "bbb" moves down. A word with no blank before it gets
    // a break in front and is then cut by letters: 3 turns "abcdefgh" into abc, def, gh. With 0
    // each line still takes one letter, so the reading moves on.
    int chars;  // that fit on a line
    const char* items;
  } cases[] = {
      {u"aaa bbb", 4, "P \"aaa \" ~ \"bbb\""},
      {u"aaa bbb ccc", 8, "P \"aaa bbb \" ~ \"ccc\""},
      {u"abcdef", 3, "P ~ \"abc\" ~ \"def\""},
      {u"abcdefgh", 3, "P ~ \"abc\" ~ \"def\" ~ \"gh\""},
      {u"<b>aa</b> bb", 4, "P b\"aa\" \" \" ~ \"bb\""},
      {u"ab", 0, "P ~ \"a\" ~ \"b\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.text));
    // The extra pixel matches the one by which a run's width exceeds its measured text, so exactly
    // that many characters fit.
    EXPECT_EQ(Parse(c.text, c.chars * w + 1, true), c.items);
  }
}

// The run's width is kept as it grows; it must be what measuring the whole
// run gives.
TEST_F(ParseFixture, AGrowingRunKeepsItsMeasuredWidth) {
  // Wrapping is on so that widths matter during reading, but the line is wide enough that no break
  // falls. The text mixes plain letters, a decoded reference and a surrogate pair, where adding up
  // widths piece by piece could go wrong.
  Parse(u"Weiß &Auml;rger &#128512; fi", 100000, true);
  TKLXHTMLItem* run = FirstRun();
  // Must be read before TextChanged, since the comparison is between the width from reading and
  // the one found afterwards.
  const int kept = run->GetWidth();
  run->TextChanged();
  EXPECT_EQ(kept, run->GetWidth());
  EXPECT_EQ(kept, render->MeasureText(run, run->FText) + 1);
}

// Ampersands that never find their ";" are shown; many of them must not make
// the reading slow (each one searching the rest of the text).
TEST_F(ParseFixture, ManyOpenReferencesReadInLinearTime) {
  String text;
  // Searching the rest of the text from each of the 200000 ampersands would take about 40 billion
  // steps. No time limit is checked; a slow reader shows by how long the test runs.
  for (int i = 0; i < 200000; ++i) text += u"&a";
  Parse(text);
  ASSERT_EQ(data()->GetItemCount(), 2);
  EXPECT_EQ(Item(1)->FText, text);
}

// Ampersands before a far ";" name nothing and are shown; each one must not
// take the text up to the ";" as its name.
TEST_F(ParseFixture, ManyReferencesThatNameNothingReadInLinearTime) {
  String text;
  for (int i = 0; i < 200000; ++i) text += u"&a";
  // This time a search does find a ";", so the cost would lie in copying ever shorter rests of the
  // text as names.
  text += u";";
  Parse(text);
  ASSERT_EQ(data()->GetItemCount(), 2);
  EXPECT_EQ(Item(1)->FText, text);
}

TEST_F(ParseFixture, InputsTakeTypeNameStateAndSize) {
  Parse(u"<input type=Radio name=A checked=true value='v 1'><input type=radio name=a>"
        u"<input type=radio name=b><input type=checkbox width=20 height=abc>"
        u"<input type=checkbox width=x height=30><input type=radio>");
  std::vector<TKLXHTMLInputItem*> inputs;
  for (int i = 0; i < data()->GetItemCount(); ++i)
    if (auto* in = dynamic_cast<TKLXHTMLInputItem*>(Item(i))) inputs.push_back(in);
  ASSERT_EQ(inputs.size(), 6u);
  EXPECT_EQ(inputs[0]->GetName(), u"a");
  EXPECT_TRUE(inputs[0]->GetChecked());
  EXPECT_EQ(inputs[0]->GetValue(), u"v 1");
  EXPECT_EQ(inputs[0]->GetInputType(), itRadioButton);
  // The tag numbers the radio groups by first appearance: 1 for "A" and "a", 2 for "b", and 0 for
  // a radio button without a name.
  EXPECT_EQ(inputs[0]->FTag, 1);
  EXPECT_EQ(inputs[1]->FTag, 1);
  EXPECT_EQ(inputs[2]->FTag, 2);
  EXPECT_EQ(inputs[5]->FTag, 0);
  EXPECT_EQ(inputs[3]->GetInputType(), itCheckBox);
  for (int i : {0, 1, 2, 5}) {
    // 17 is the size of an input that gives none; an unreadable value falls back to it as well.
    EXPECT_EQ(inputs[i]->FWidth, 17);
    EXPECT_EQ(inputs[i]->FHeight, 17);
  }
  EXPECT_EQ(inputs[3]->FWidth, 20);
  EXPECT_EQ(inputs[3]->FHeight, 17);
  EXPECT_EQ(inputs[4]->FWidth, 17);
  EXPECT_EQ(inputs[4]->FHeight, 17);  // an unreadable width skips the height
  // Writes attributes back from the items: names in lower case, the state as "True", and no
  // checked or value where none was set. Width and height are not written, even for the box that
  // was given 20.
  EXPECT_EQ(data()->GenerateHTML(),
            u"<html><input type=\"radio\" name=\"a\" checked=\"True\" value=\"v 1\" >\r\n"
            u"<input type=\"radio\" name=\"a\" >\r\n<input type=\"radio\" name=\"b\" >\r\n"
            u"<input type=\"checkbox\" >\r\n<input type=\"checkbox\" >\r\n<input type=\"radio\" >\r\n</html>");
}

TEST_F(ParseFixture, GenerateHTMLAndAsText) {
  Parse(u"<p>Eins <b>zwei</b><br>drei<ul><li>vier</ul><~~x>");
  // Bold and list marks are dropped here and breaks become <br>, while AsText below puts "- "
  // before a list item.
  EXPECT_EQ(data()->GenerateHTML(), u"<html>Eins zwei<br>\r\ndreivier<br>\r\n<~~~~> </html>");
  EXPECT_EQ(render->AsText(), u"Eins zwei\r\ndrei- vier\r\n ");
  // Five matches the paragraph, break, list start, list item and closing break among the items.
  EXPECT_EQ(data()->LineCount(), 5);
}

}  // namespace
