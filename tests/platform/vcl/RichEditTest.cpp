// The rich edit window and TRichEdit over it: streams, selection, formats,
// search, lines at the window's width, positions, undo and redo, keys and the
// mouse through the window manager, the clipboard, links, notifications,
// printing read back with pdftotext, and rich text other programs open.
#include "platform/vcl/RichEdit.h"
#include "platform/vcl/TreeView.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/gdi/ImageCodecs.h"
#include "platform/gdi/Surface.h"
#include "platform/rtl/RtfReader.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/vcl/Printers.h"
#include "platform/vcl/RichText.h"
#include "tests/platform/vcl/VclTestSupport.h"
#include "tests/support/Office.h"
#include "tests/support/Services.h"

namespace fs = std::filesystem;

namespace {

std::string ShellRichEdit(const std::string& command) {
  std::string out;
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (!pipe) return out;
  std::array<char, 4096> buf{};
  while (std::size_t n = fread(buf.data(), 1, buf.size(), pipe)) out.append(buf.data(), n);
  pclose(pipe);
  return out;
}

bool HaveTool(const std::string& name) { return !ShellRichEdit("command -v " + name).empty(); }

// A rich edit that records the notifications its parent hands back.
class TRecordingRichEdit : public TRichEdit {
 public:
  using TRichEdit::TRichEdit;
  std::vector<ENLINK> links;
  std::vector<ENPROTECTED> protects;

 protected:
  void Dispatch(TMessage& M) override {
    if (M.Msg == CN_NOTIFY) {
      const auto* hdr = reinterpret_cast<const NMHDR*>(M.LParam);
      if (hdr && hdr->code == EN_LINK) {
        links.push_back(*reinterpret_cast<const ENLINK*>(M.LParam));
        M.Result = 0;
        return;
      }
      if (hdr && hdr->code == EN_PROTECTED) protects.push_back(*reinterpret_cast<const ENPROTECTED*>(M.LParam));
    }
    TRichEdit::Dispatch(M);
  }
};

class RichEditTest : public VclTest {
 protected:
  TRecordingRichEdit* Make(int w = 300, int h = 200) {
    form = ShownForm();
    auto* edit = PutOn<TRecordingRichEdit>(form, 10, 10, w, h);
    edit->GetFont()->SetName(u"Arial");
    edit->GetFont()->SetSize(10);
    edit->HandleNeeded();
    return edit;
  }
  static LRESULT Send(TRichEdit* e, UINT msg, WPARAM w = 0, LPARAM l = 0) { return SendMessage(e->GetHandle(), msg, w, l); }
  static void Select(TRichEdit* e, int a, int b) {
    CHARRANGE r{a, b};
    Send(e, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&r));
  }
  static CHARRANGE Selection(TRichEdit* e) {
    CHARRANGE r;
    Send(e, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&r));
    return r;
  }
  static void StreamInRtf(TRichEdit* e, std::string rtf, WPARAM flags = SF_RTF) {
    struct Cookie {
      std::string* bytes;
      std::size_t pos;
    } cookie{&rtf, 0};
    EDITSTREAM es;
    es.dwCookie = reinterpret_cast<DWORD_PTR>(&cookie);
    es.pfnCallback = [](DWORD_PTR c, BYTE* buf, LONG cb, LONG* pcb) -> DWORD {
      auto* k = reinterpret_cast<Cookie*>(c);
      const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(cb), k->bytes->size() - k->pos);
      std::memcpy(buf, k->bytes->data() + k->pos, n);
      k->pos += n;
      *pcb = static_cast<LONG>(n);
      return 0;
    };
    Send(e, EM_STREAMIN, flags, reinterpret_cast<LPARAM>(&es));
  }
  static std::string StreamOut(TRichEdit* e, WPARAM flags = SF_RTF) {
    std::string out;
    EDITSTREAM es;
    es.dwCookie = reinterpret_cast<DWORD_PTR>(&out);
    es.pfnCallback = [](DWORD_PTR c, BYTE* buf, LONG cb, LONG* pcb) -> DWORD {
      reinterpret_cast<std::string*>(c)->append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(cb));
      *pcb = cb;
      return 0;
    };
    Send(e, EM_STREAMOUT, flags, reinterpret_cast<LPARAM>(&es));
    return out;
  }
  static TRichDocument Doc(TRichEdit* e) {
    TRichDocument d;
    d.LoadRtf(StreamOut(e));
    return d;
  }
  static CHARFORMAT2W CharFormat(TRichEdit* e, WPARAM which = SCF_SELECTION) {
    CHARFORMAT2W cf;
    Send(e, EM_GETCHARFORMAT, which, reinterpret_cast<LPARAM>(&cf));
    return cf;
  }
  // Where a window's text stands: its lines, the scroll range, and the line
  // and point of every third position.
  struct Geometry {
    LRESULT lines = 0;
    int range = 0;
    std::vector<LRESULT> lineOf;
    std::vector<POINT> points;
    bool operator==(const Geometry& o) const {
      if (lines != o.lines || range != o.range || lineOf != o.lineOf || points.size() != o.points.size()) return false;
      for (std::size_t i = 0; i < points.size(); ++i)
        if (points[i].x != o.points[i].x || points[i].y != o.points[i].y) return false;
      return true;
    }
  };
  // The totals first, as a paint and the scroll bar ask, then every position,
  // from the last (which depends on every paragraph before it) scrolled to the top.
  static Geometry geometry(TRichEdit* e) {
    Geometry g;
    g.lines = Send(e, EM_GETLINECOUNT);
    SCROLLINFO si;
    si.fMask = SIF_RANGE;
    GetScrollInfo(e->GetHandle(), SB_VERT, &si);
    g.range = si.nMax;
    const CHARRANGE kept = Selection(e);
    Select(e, 0, 0);
    const int count = static_cast<int>(Send(e, WM_GETTEXTLENGTH));
    for (int pos = count; pos >= 0; pos -= 3) {
      POINT p{};
      Send(e, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&p), pos);
      g.points.push_back(p);
      g.lineOf.push_back(Send(e, EM_EXLINEFROMCHAR, 0, pos));
    }
    Select(e, kept.cpMin, kept.cpMax);
    return g;
  }

  TForm* form = nullptr;
};

// ---- streams and text ---------------------------------------------------------------------

// An edit and a tree keep the window colour on a form of another colour.
TEST_F(RichEditTest, EditsKeepTheWindowColourOnAColouredForm) {
  form = ShownForm();
  form->SetColor(clBtnFace);
  std::vector<TWinControl*> controls = {PutOn<TRichEdit>(form, 10, 10, 100, 50), PutOn<TCustomTreeView>(form, 10, 70, 100, 50)};
  for (TWinControl* c : controls) {
    EXPECT_FALSE(c->GetParentColor()) << StringToUtf8(c->ClassName());
    EXPECT_EQ(c->GetColor(), clWindow) << StringToUtf8(c->ClassName());
  }
}

TEST_F(RichEditTest, StreamsReadAndWriteTheDocument) {
  auto* e = Make();
  StreamInRtf(e, R"({\rtf1\ansi{\fonttbl{\f0 Arial;}}\f0\fs20 Gr\'fc\'dfe {\b fett}\par zweite \u-10179?\u-8704? Zeile})");
  EXPECT_EQ(e->GetText(), u"Grüße fett\r\nzweite \U0001F600 Zeile");
  EXPECT_EQ(e->GetTextLen(), 27);  // the paragraph mark counts two
  GETTEXTLENGTHEX chars;
  chars.flags = GTL_NUMCHARS;
  EXPECT_EQ(Send(e, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&chars)), 26);
  chars.flags = GTL_USECRLF;
  EXPECT_EQ(Send(e, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&chars)), 27);

  const TRichDocument d = Doc(e);
  ASSERT_EQ(d.Paragraphs().size(), 2u);
  ASSERT_GE(d.Paragraphs()[0].Runs.size(), 2u);
  EXPECT_TRUE(d.Paragraphs()[0].Runs[1].Format->Bold);
  EXPECT_EQ(StreamOut(e, SF_TEXT), StringToAnsi(u"Grüße fett\r\nzweite ? Zeile"));
  EXPECT_EQ(StreamOut(e, SF_TEXT | SF_USECODEPAGE | (65001u << 16)), "Gr\xC3\xBC\xC3\x9F" "e fett\r\nzweite \xF0\x9F\x98\x80 Zeile");
  // A window text that is rich text keeps every character, not only the code page's.
  e->SetText(u"{\\rtf1 Grüße {\\b Съешь}\\'e4 日本 😀}");
  EXPECT_EQ(e->GetText(), u"Grüße Съешьä 日本 😀");
}

TEST_F(RichEditTest, TextInputSplitsParagraphsAtEveryKindOfLineEnd) {
  auto* e = Make();
  StreamInRtf(e, "eins\rzwei\ndrei\r\nvier", SF_TEXT);
  EXPECT_EQ(e->GetText(), u"eins\r\nzwei\r\ndrei\r\nvier");
  EXPECT_EQ(e->GetLines()->GetCount(), 4);
  EXPECT_EQ(e->GetLines()->Get(2), u"drei");
}

TEST_F(RichEditTest, RichTextInTheSelectionReplacesOnlyIt) {
  auto* e = Make();
  e->SetText(u"vorne hinten");
  Select(e, 6, 12);
  StreamInRtf(e, R"({\rtf1 {\i schr\'e4g}})", SF_RTF | SFF_SELECTION);
  EXPECT_EQ(e->GetText(), u"vorne schräg");
  Select(e, 7, 7);
  EXPECT_TRUE(CharFormat(e).dwEffects & CFE_ITALIC);
  Select(e, 0, 5);
  EXPECT_EQ(StreamOut(e, SF_TEXT | SFF_SELECTION), "vorne");
}

TEST_F(RichEditTest, LinesFallBackToTextWhenRichTextCannotBeRead) {
  auto* e = Make();
  e->SetText(u"alt");
  // Looks like rich text to the caller, is none to the reader: the stream error comes back.
  std::string notRtf = "plain {\\rtf later";
  StreamInRtf(e, notRtf, SF_RTF);
  EXPECT_EQ(e->GetText(), u"alt");
  TStringStream s(std::string("{\\rtf1 ok}"));
  e->GetLines()->LoadFromStream(&s);
  EXPECT_EQ(e->GetText(), u"ok");
  e->SetPlainText(true);
  TStringStream raw(std::string("{\\rtf1 literal}"));
  e->GetLines()->LoadFromStream(&raw);
  EXPECT_EQ(e->GetText(), u"{\\rtf1 literal}");
}

// Text files are written as UTF-8 and read as what they are: UTF-8 with or
// without its mark, UTF-16 after its mark, and only other bytes in the
// ANSI code page; the same in plain-text mode and for text that is no rich text.
TEST_F(RichEditTest, TextFilesAreWrittenAsUtf8AndReadInTheirEncoding) {
  const String text = u"Größe Zażółć Съешь 日本 😀 שלום";
  const std::string utf8 = StringToUtf8(text);
  const fs::path dir = fs::temp_directory_path() / ("orv-richedit-text-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const String file = Utf8ToString((dir / "Größe.txt").string());
  auto* e = Make();
  e->SetPlainText(true);
  e->SetText(text + u"\r\nzweite Zeile");
  e->GetLines()->SaveToFile(file);
  std::ifstream in(dir / "Größe.txt", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), utf8 + "\r\nzweite Zeile");
  e->SetText(u"");
  e->GetLines()->LoadFromFile(file);
  EXPECT_EQ(e->GetText(), text + u"\r\nzweite Zeile");
  fs::remove_all(dir);

  std::string utf16le = "\xFF\xFE", utf16be = "\xFE\xFF";
  for (Char c : text) {
    utf16le += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
    utf16be += {static_cast<char>(c >> 8), static_cast<char>(c & 0xFF)};
  }
  const struct {
    std::string bytes;
    String shown;
  } cases[] = {
      {utf8, text},
      {"\xEF\xBB\xBF" + utf8, text},
      {utf16le, text},
      {utf16be, text},
      {"Gr\xFC\xDF" "e \x80 5", u"Grüße € 5"},       // not UTF-8: Windows-1252
      {"\xC3\xA4 \xC0\xAF", u"Ã¤ À¯"},               // an overlong form makes it no UTF-8
      {"\xED\xA0\x80", u"í\xA0€"},               // nor does an encoded surrogate
  };
  for (const bool plain : {true, false}) {
    e->SetPlainText(plain);
    for (const auto& c : cases) {
      TStringStream s(c.bytes);
      e->GetLines()->LoadFromStream(&s);
      EXPECT_EQ(e->GetText(), c.shown) << plain << " " << c.bytes;
    }
  }
}

// ---- selection ------------------------------------------------------------------------------

TEST_F(RichEditTest, SelectionRangesAreClampedAndOrdered) {
  auto* e = Make();
  e->SetText(u"abc\r\ndef");  // 7 positions
  struct Case {
    LONG min, max;
    LONG wantMin, wantMax;
  } cases[] = {
      {0, -1, 0, 7}, {2, 5, 2, 5}, {5, 2, 2, 5}, {3, 100, 3, 7}, {-1, 4, 7, 7}, {6, 6, 6, 6},
  };
  for (const Case& c : cases) {
    Select(e, 0, 7);
    Select(e, c.min, c.max);
    const CHARRANGE r = Selection(e);
    EXPECT_EQ(r.cpMin, c.wantMin) << c.min << ".." << c.max;
    EXPECT_EQ(r.cpMax, c.wantMax) << c.min << ".." << c.max;
  }
  Select(e, 2, 5);
  EXPECT_EQ(e->GetSelText(), u"c\rd");
  EXPECT_EQ(Send(e, EM_SELECTIONTYPE), SEL_TEXT | SEL_MULTICHAR);
  e->SetSelText(u"X");
  EXPECT_EQ(e->GetText(), u"abXef");
  EXPECT_EQ(e->GetSelStart(), 3);
  EXPECT_EQ(e->GetSelLength(), 0);
}

// ---- formats --------------------------------------------------------------------------------

TEST_F(RichEditTest, CharacterFormatsOfTheSelectionAndTheirConsistency) {
  auto* e = Make();
  e->SetText(u"eins zwei drei");
  Select(e, 5, 9);
  CHARFORMAT2W bold;
  bold.dwMask = CFM_BOLD | CFM_COLOR | CFM_SIZE | CFM_FACE | CFM_BACKCOLOR;
  bold.dwEffects = CFE_BOLD;
  bold.crTextColor = 0x0000FF;
  bold.crBackColor = 0x00FFFF;
  bold.yHeight = 280;
  std::u16string_view face = u"Courier New";
  std::copy(face.begin(), face.end(), bold.szFaceName);
  EXPECT_EQ(Send(e, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&bold)), 1);

  struct Case {
    int a, b;
    DWORD sameBits;     // properties the selection must report as consistent
    DWORD mixedBits;    // properties it must not
    bool bold;
  } cases[] = {
      {5, 9, CFM_BOLD | CFM_COLOR | CFM_SIZE | CFM_FACE | CFM_BACKCOLOR | CFM_ITALIC, 0, true},
      {0, 4, CFM_BOLD | CFM_SIZE | CFM_FACE | CFM_ITALIC, 0, false},
      {2, 7, CFM_ITALIC, CFM_BOLD | CFM_COLOR | CFM_SIZE | CFM_FACE | CFM_BACKCOLOR, false},
  };
  for (const Case& c : cases) {
    Select(e, c.a, c.b);
    const CHARFORMAT2W cf = CharFormat(e);
    EXPECT_EQ(cf.dwMask & c.sameBits, c.sameBits) << c.a << ".." << c.b;
    EXPECT_EQ(cf.dwMask & c.mixedBits, 0u) << c.a << ".." << c.b;
    EXPECT_EQ((cf.dwEffects & CFE_BOLD) != 0, c.bold) << c.a << ".." << c.b;
  }
  Select(e, 5, 9);
  const CHARFORMAT2W cf = CharFormat(e);
  EXPECT_EQ(cf.yHeight, 280);
  EXPECT_EQ(cf.crTextColor, 0x0000FFu);
  EXPECT_EQ(cf.crBackColor, 0x00FFFFu);
  EXPECT_EQ(String(cf.szFaceName), u"Courier New");
  EXPECT_EQ(e->GetSelAttributes()->GetSize(), 14);
  EXPECT_TRUE(e->GetSelAttributes()->GetStyle().Contains(fsBold));

  // The model writes the highlight as \highlightN.
  EXPECT_NE(StreamOut(e).find("\\highlight"), std::string::npos);

  // A format set on an empty selection goes to the text typed next.
  Select(e, 14, 14);
  e->GetSelAttributes()->SetStyle(TFontStyles{fsItalic});
  e->SetSelText(u"!");
  Select(e, 14, 15);
  EXPECT_TRUE(CharFormat(e).dwEffects & CFE_ITALIC);
}

TEST_F(RichEditTest, ParagraphFormatsOfTheSelectedParagraphs) {
  auto* e = Make();
  e->SetText(u"eins\rzwei\rdrei");
  Select(e, 2, 7);  // the first two paragraphs
  PARAFORMAT2 pf;
  pf.dwMask = PFM_ALIGNMENT | PFM_STARTINDENT | PFM_TABSTOPS | PFM_SPACEAFTER | PFM_NUMBERING;
  pf.wAlignment = PFA_CENTER;
  pf.dxStartIndent = 720;
  pf.cTabCount = 2;
  pf.rgxTabs[0] = 1440;
  pf.rgxTabs[1] = 2880;
  pf.dySpaceAfter = 120;
  pf.wNumbering = PFN_BULLET;
  EXPECT_EQ(Send(e, EM_SETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&pf)), 1);

  Select(e, 0, 0);
  EXPECT_EQ(e->GetParagraph()->GetAlignment(), taCenter);
  EXPECT_EQ(e->GetParagraph()->GetFirstIndent(), 36);
  EXPECT_EQ(e->GetParagraph()->GetTabCount(), 2);
  EXPECT_EQ(e->GetParagraph()->GetTab(1), 144);
  EXPECT_EQ(e->GetParagraph()->GetNumbering(), nsBullet);
  Select(e, 11, 11);
  EXPECT_EQ(e->GetParagraph()->GetAlignment(), taLeftJustify);
  Select(e, 0, 12);
  PARAFORMAT2 mixed;
  Send(e, EM_GETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&mixed));
  EXPECT_EQ(mixed.dwMask & PFM_ALIGNMENT, 0u);
  EXPECT_NE(mixed.dwMask & PFM_RIGHTINDENT, 0u);

  // An alignment out of range is refused and changes nothing.
  PARAFORMAT2 bad;
  bad.dwMask = PFM_ALIGNMENT;
  bad.wAlignment = 9;
  EXPECT_EQ(Send(e, EM_SETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&bad)), 0);
  Select(e, 0, 0);
  EXPECT_EQ(e->GetParagraph()->GetAlignment(), taCenter);
}

// ---- search ---------------------------------------------------------------------------------

TEST_F(RichEditTest, FindTextForwardBackwardWithCaseAndWholeWords) {
  auto* e = Make();
  e->SetText(u"Äpfel und äpfel, Apfelsaft\rund Äpfel");
  struct Case {
    const char16_t* what;
    WPARAM flags;
    LONG min, max;
    LONG want;
  } cases[] = {
      {u"äpfel", FR_DOWN, 0, -1, 0},
      {u"äpfel", FR_DOWN | FR_MATCHCASE, 0, -1, 10},
      {u"äpfel", FR_DOWN, 1, -1, 10},
      {u"Apfel", FR_DOWN | FR_WHOLEWORD, 0, -1, -1},
      {u"und", FR_DOWN | FR_WHOLEWORD, 7, -1, 27},
      {u"äpfel", 0, 36, 0, 31},       // backwards from the end
      {u"äpfel", 0, 30, 0, 10},
      {u"Birne", FR_DOWN, 0, -1, -1},
      {u"saft\rund", FR_DOWN, 0, -1, 22},  // over a paragraph mark
      {u"Äpfel", FR_DOWN, 0, 4, -1},  // the range ends before the match does
  };
  for (const Case& c : cases) {
    FINDTEXTEXW ft;
    ft.chrg = CHARRANGE{c.min, c.max};
    ft.lpstrText = c.what;
    EXPECT_EQ(Send(e, EM_FINDTEXTEXW, c.flags, reinterpret_cast<LPARAM>(&ft)), c.want) << StringToUtf8(c.what) << " " << c.flags << " " << c.min;
    if (c.want >= 0) {
      EXPECT_EQ(ft.chrgText.cpMax - ft.chrgText.cpMin, static_cast<LONG>(std::u16string_view(c.what).size()));
    }
  }
  EXPECT_EQ(e->FindText(u"SAFT", 0, 36, TSearchTypes{}), 22);
  EXPECT_EQ(e->FindText(u"SAFT", 0, 36, TSearchTypes{stMatchCase}), -1);
}

// Ignoring case folds every script's letters, not only Latin-1's.
TEST_F(RichEditTest, FindTextIgnoresTheCaseOfPolishCyrillicAndGreek) {
  auto* e = Make();
  e->SetText(u"Łódź i ŁÓDŹ, Москва, ΣΟΦΊΑ 😀 Straße");
  struct Case {
    const char16_t* what;
    WPARAM flags;
    LONG want;
  } cases[] = {
      {u"łódź", FR_DOWN, 0},        {u"łódź", FR_DOWN | FR_MATCHCASE, -1}, {u"ŁÓDŹ", FR_DOWN | FR_MATCHCASE, 7},
      {u"МОСКВА", FR_DOWN, 13},     {u"мос", FR_DOWN | FR_WHOLEWORD, -1},  {u"σοφία", FR_DOWN, 21},
      {u"😀 STRASSE", FR_DOWN, -1}, {u"😀 STRAẞE", FR_DOWN, 27},
  };
  for (const Case& c : cases) {
    FINDTEXTEXW ft;
    ft.chrg = CHARRANGE{0, -1};
    ft.lpstrText = c.what;
    EXPECT_EQ(Send(e, EM_FINDTEXTEXW, c.flags, reinterpret_cast<LPARAM>(&ft)), c.want) << StringToUtf8(c.what);
  }
}

// ---- lines and positions --------------------------------------------------------------------

TEST_F(RichEditTest, LinesFollowTheWindowWidth) {
  auto* e = Make(160, 200);
  e->SetText(u"ein recht langer Absatz, der sich über mehrere Zeilen ziehen muss\rkurz");
  const int lines = static_cast<int>(Send(e, EM_GETLINECOUNT));
  ASSERT_GT(lines, 3);
  int total = 0;
  for (int i = 0; i < lines; ++i) {
    const int start = static_cast<int>(Send(e, EM_LINEINDEX, static_cast<WPARAM>(i)));
    EXPECT_EQ(Send(e, EM_EXLINEFROMCHAR, 0, start), i);
    total += static_cast<int>(Send(e, EM_LINELENGTH, static_cast<WPARAM>(start)));
    if (i + 1 < lines) {
      EXPECT_LT(start, Send(e, EM_LINEINDEX, static_cast<WPARAM>(i + 1)));
    }
  }
  EXPECT_EQ(total, 65 + 4);
  EXPECT_EQ(Send(e, EM_LINEINDEX, static_cast<WPARAM>(lines)), -1);
  EXPECT_EQ(e->GetLines()->Get(lines - 1), u"kurz");
  // Wider, fewer lines; the same text.
  e->SetBounds(10, 10, 600, 200);
  EXPECT_EQ(Send(e, EM_GETLINECOUNT), 2);
  EXPECT_EQ(e->GetLines()->Get(0), u"ein recht langer Absatz, der sich über mehrere Zeilen ziehen muss");

  // A position and the point it is drawn at name each other.
  for (int pos : {0, 5, 30, 66, 69}) {
    POINT p{};
    Send(e, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&p), pos);
    POINT at{p.x, p.y + 2};
    EXPECT_EQ(Send(e, EM_CHARFROMPOS, 0, reinterpret_cast<LPARAM>(&at)), pos) << pos;
  }
}

TEST_F(RichEditTest, LinesLongerThanTheOldBufferAreWhole) {
  auto* e = Make();
  Send(e, EM_EXLIMITTEXT, 0, 100000);
  Send(e, EM_SETTARGETDEVICE, 0, 1);  // no wrapping: one paragraph, one line
  const String longLine(5000, u'x');
  e->GetLines()->Add(longLine + u"y");
  e->GetLines()->Add(u"zwei");
  ASSERT_EQ(e->GetLines()->GetCount(), 2);
  EXPECT_EQ(e->GetLines()->Get(0).size(), 5001u);
  e->GetLines()->Put(0, e->GetLines()->Get(0) + u"z");
  EXPECT_EQ(e->GetLines()->Get(0), longLine + u"yz");
  e->GetLines()->Insert(1, u"mitte");
  e->GetLines()->Delete(0);
  EXPECT_EQ(e->GetLines()->GetText(), u"mitte\r\nzwei\r\n");
}

// ---- undo and redo --------------------------------------------------------------------------

TEST_F(RichEditTest, UndoAndRedoOfTypingReplacingAndFormatting) {
  auto* e = Make();
  e->SetFocus();
  Pump();
  for (Char c : String(u"Hallo")) Send(e, WM_CHAR, c);
  Send(e, WM_CHAR, u'\r');
  for (Char c : String(u"Welt")) Send(e, WM_CHAR, c);
  EXPECT_EQ(e->GetText(), u"Hallo\r\nWelt");
  Select(e, 0, 5);
  CHARFORMAT2W bold;
  bold.dwMask = CFM_BOLD;
  bold.dwEffects = CFE_BOLD;
  Send(e, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&bold));
  Send(e, EM_REPLACESEL, 1, reinterpret_cast<LPARAM>(u"Tschüss"));
  EXPECT_EQ(e->GetText(), u"Tschüss\r\nWelt");

  EXPECT_EQ(Send(e, EM_CANUNDO), 1);
  EXPECT_EQ(Send(e, EM_UNDO), 1);
  EXPECT_EQ(e->GetText(), u"Hallo\r\nWelt");
  Select(e, 0, 5);
  EXPECT_TRUE(CharFormat(e).dwEffects & CFE_BOLD);
  Send(e, EM_UNDO);  // the bold
  Select(e, 0, 5);
  EXPECT_FALSE(CharFormat(e).dwEffects & CFE_BOLD);
  Send(e, EM_UNDO);  // the typing, one step
  EXPECT_EQ(e->GetText(), u"");
  EXPECT_EQ(Send(e, EM_CANUNDO), 0);
  EXPECT_EQ(Send(e, EM_CANREDO), 1);
  Send(e, EM_REDO);
  Send(e, EM_REDO);
  Send(e, EM_REDO);
  EXPECT_EQ(e->GetText(), u"Tschüss\r\nWelt");
  EXPECT_EQ(Send(e, EM_CANREDO), 0);
  // A replacement sent without the undo flag is not undone, and the steps
  // before it, whose positions it moved, go too.
  Send(e, EM_UNDO);
  Select(e, 0, 0);
  Send(e, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(u">"));
  EXPECT_EQ(Send(e, EM_CANUNDO), 0);
  EXPECT_EQ(Send(e, EM_CANREDO), 0);
  Send(e, EM_UNDO);
  EXPECT_EQ(e->GetText(), u">Hallo\r\nWelt");
}

// ---- keys, mouse and the clipboard through the window manager --------------------------------

TEST_F(RichEditTest, KeysTypeSelectAndUndo) {
  auto* e = Make();
  Click(e, 20, 10);
  Pump();
  TypeText(u"abc def");
  Pump();
  EXPECT_EQ(e->GetText(), u"abc def");
  InjectKey(VK_SHIFT, true);
  PressKey(VK_LEFT);
  PressKey(VK_LEFT);
  PressKey(VK_LEFT);
  InjectKey(VK_SHIFT, false);
  Pump();
  EXPECT_EQ(e->GetSelText(), u"def");
  TypeText(u"X");
  Pump();
  EXPECT_EQ(e->GetText(), u"abc X");
  PressKey(VK_HOME);
  PressKey(VK_DELETE);
  PressKey(VK_END);
  PressKey(VK_BACK);
  Pump();
  EXPECT_EQ(e->GetText(), u"bc ");
  InjectKey(VK_CONTROL, true);
  PressKey('Z');
  InjectKey(VK_CONTROL, false);
  Pump();
  EXPECT_EQ(e->GetText(), u"bc X");
}

TEST_F(RichEditTest, MouseClicksPlaceTheCaretAndDragsSelect) {
  auto* e = Make();
  e->SetText(u"Wort1 Wort2 Wort3");
  POINT from{}, to{};
  Send(e, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&from), 6);
  Send(e, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&to), 11);
  const TPoint a = At(e, from.x + 1, from.y + 3), b = At(e, to.x + 1, to.y + 3);
  InjectMouseMove(a.x, a.y);
  InjectMouseButton(TMouseButtonId::Left, true, a.x, a.y);
  InjectMouseMove(b.x, b.y);
  InjectMouseButton(TMouseButtonId::Left, false, b.x, b.y);
  Pump();
  EXPECT_EQ(e->GetSelText(), u"Wort2");
  FClock.Advance(2000);  // no double click
  Click(e, a.x - At(e, 0, 0).x, a.y - At(e, 0, 0).y);
  Pump();
  EXPECT_EQ(e->GetSelStart(), 6);
  EXPECT_EQ(e->GetSelLength(), 0);
  // A double click takes the word.
  Click(e, a.x - At(e, 0, 0).x, a.y - At(e, 0, 0).y);
  Pump();
  EXPECT_EQ(e->GetSelText(), u"Wort2 ");
}

TEST_F(RichEditTest, ClipboardCarriesFormatsUmlautsAndEmoji) {
  auto* source = Make();
  auto* target = PutOn<TRecordingRichEdit>(form, 10, 220, 300, 100);
  StreamInRtf(source, R"({\rtf1\ansi\deff0{\fonttbl{\f0 Arial;}}\f0 Gr\'fc\'dfe {\b M\'e4nner} \u-10179?\u-8704?\par Ende})");
  source->SelectAll();
  source->CopyToClipboard();
  ASSERT_TRUE(IsClipboardFormatAvailable(RegisterClipboardFormat(u"Rich Text Format")));
  ASSERT_TRUE(IsClipboardFormatAvailable(RegisterClipboardFormat(u"RTF in UTF8")));
  ASSERT_TRUE(IsClipboardFormatAvailable(RegisterClipboardFormat(u"RTF with NCRs for nonASCII")));
  EXPECT_EQ(GetClipboardText(), u"Grüße Männer \U0001F600\r\nEnde");
  EXPECT_EQ(SendMessage(target->GetHandle(), EM_CANPASTE, 0, 0), 1);

  target->PasteFromClipboard();
  EXPECT_EQ(target->GetText(), source->GetText());
  Select(target, 7, 12);
  EXPECT_TRUE(CharFormat(target).dwEffects & CFE_BOLD);

  // Text from elsewhere comes as text.
  SetClipboardText(u"nur Text ä");
  target->SelectAll();
  target->PasteFromClipboard();
  EXPECT_EQ(target->GetText(), u"nur Text ä");

  // Rich text in UTF-8 and with character references.
  struct Case {
    const Char* format;
    std::string rtf;
  } cases[] = {
      {u"RTF in UTF8", "{\\rtf1 Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x98\x80}"},
      {u"RTF with NCRs for nonASCII", "{\\rtf1 Gr&#252;&#223;e &#128512;}"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, c.rtf.size() + 1);
    std::memcpy(GlobalLock(mem), c.rtf.c_str(), c.rtf.size() + 1);
    GlobalUnlock(mem);
    SetClipboardData(RegisterClipboardFormat(c.format), mem);
    CloseClipboard();
    target->SelectAll();
    target->PasteFromClipboard();
    EXPECT_EQ(target->GetText(), u"Grüße \U0001F600") << StringToUtf8(c.format);
  }
}

// ---- links and notifications ----------------------------------------------------------------

TEST_F(RichEditTest, DetectedLinksAreToldWhenClicked) {
  auto* e = Make();
  e->SetText(u"siehe https://example.org/a?b=1. oder nicht");
  Send(e, EM_AUTOURLDETECT, 1);
  Send(e, EM_SETEVENTMASK, 0, Send(e, EM_GETEVENTMASK) | ENM_LINK);
  POINT inLink{}, outside{};
  Send(e, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&inLink), 10);
  Send(e, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&outside), 36);
  Click(e, inLink.x + 2, inLink.y + 3);
  Pump();
  ASSERT_GE(e->links.size(), 2u);
  const ENLINK& down = e->links[e->links.size() - 2];
  EXPECT_EQ(down.msg, WM_LBUTTONDOWN);
  EXPECT_EQ(down.chrg.cpMin, 6);
  EXPECT_EQ(down.chrg.cpMax, 31);  // the closing full stop is no part of it
  EXPECT_EQ(e->links.back().msg, WM_LBUTTONUP);
  TEXTRANGEW tr;
  Char buffer[64];
  tr.chrg = down.chrg;
  tr.lpstrText = buffer;
  Send(e, EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&tr));
  EXPECT_EQ(String(buffer), u"https://example.org/a?b=1");

  const std::size_t before = e->links.size();
  Click(e, outside.x + 2, outside.y + 3);
  Pump();
  EXPECT_EQ(e->links.size(), before);
  // Detection off: no links.
  Send(e, EM_AUTOURLDETECT, 0);
  Click(e, inLink.x + 2, inLink.y + 3);
  Pump();
  EXPECT_EQ(e->links.size(), before);
}

TEST_F(RichEditTest, ChangesAndSelectionsBecomeEvents) {
  auto* e = Make();
  int changes = 0, selections = 0;
  TRect asked{};
  e->OnChange = [&](TObject*) { ++changes; };
  e->OnSelectionChange = [&](TObject*) { ++selections; };
  e->OnResizeRequest = [&](TObject*, TRect& r) { asked = r; };
  e->SetText(u"eins");
  EXPECT_EQ(changes, 1);
  selections = 0;
  Select(e, 1, 3);
  EXPECT_EQ(selections, 1);
  Select(e, 1, 3);
  EXPECT_EQ(selections, 1);  // the same selection again tells nothing
  e->SetSelText(u"\r\r\r");
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(selections, 2);
  EXPECT_GT(asked.bottom - asked.top, 40);
  // With the change event masked out nothing is told.
  Send(e, EM_SETEVENTMASK, 0, ENM_SELCHANGE);
  e->SetSelText(u"x");
  EXPECT_EQ(changes, 2);
}

// ---- painting ---------------------------------------------------------------------------

// The window's client area painted into a 32-bit bitmap.
struct Painted {
  HDC dc = nullptr;
  HBITMAP bmp = nullptr;
  explicit Painted(HWND wnd) {
    RECT r;
    GetClientRect(wnd, &r);
    BITMAPINFO bi{};
    bi.bmiHeader.biWidth = r.right;
    bi.bmiHeader.biHeight = -r.bottom;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    dc = CreateCompatibleDC(nullptr);
    bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    SelectObject(dc, bmp);
    SendMessage(wnd, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), 0);
  }
  ~Painted() {
    DeleteDC(dc);
    DeleteObject(bmp);
  }
  COLORREF At(int x, int y) const { return GetPixel(dc, x, y); }
};

TEST_F(RichEditTest, PicturesTextColoursAndHighlightArePainted) {
  auto* e = Make();
  // A red PNG of 8 x 8 pixels, shown at 0.5 inch (48 pixels).
  TSurface red(8, 8, 0xFFFF0000u);
  const std::vector<std::uint8_t> png = EncodePng(red);
  std::string hex;
  for (std::uint8_t b : png) {
    static const char digits[] = "0123456789abcdef";
    hex += digits[b >> 4];
    hex += digits[b & 15];
  }
  StreamInRtf(e, "{\\rtf1{\\colortbl;\\red0\\green0\\blue255;\\red0\\green255\\blue0;}{\\pict\\pngblip\\picw8\\pich8"
                 "\\picwgoal720\\pichgoal720 " + hex + "}\\par {\\cf1\\highlight2 WWWW}}");
  POINT picture{}, text{};
  Send(e, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&picture), 0);
  Send(e, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&text), 2);
  const Painted p(e->GetHandle());
  EXPECT_EQ(p.At(picture.x + 24, picture.y + 24), 0x0000FFu) << "the picture's red";
  EXPECT_EQ(p.At(picture.x + 47, picture.y + 47), 0x0000FFu);
  EXPECT_EQ(p.At(picture.x + 60, picture.y + 24), 0xFFFFFFu) << "white beside the picture";
  // The highlight behind the text, and some blue text on it.
  EXPECT_EQ(p.At(text.x + 1, text.y + 1), 0x00FF00u);
  int blue = 0;
  for (int x = text.x; x < text.x + 40; ++x)
    for (int y = text.y; y < text.y + 16; ++y) {
      // Smoothed edges blend the blue into the green highlight.
      const COLORREF c = p.At(x, y);
      blue += ((c >> 16) & 0xFF) > 100 && ((c >> 8) & 0xFF) < 200;
    }
  EXPECT_GT(blue, 10);
}

// Hidden text takes no room and shows nothing; raised text is drawn higher
// and lowered text lower than the same text on the line, smaller; a list's
// second level shows its own bullet. The formats come back through the messages.
TEST_F(RichEditTest, HiddenRaisedAndLoweredTextAreDrawnAsTheyAre) {
  auto* e = Make(400, 200);
  StreamInRtf(e, R"({\rtf1{\fonttbl{\f0 Arial;}}\f0\fs40 8{\v HIDDEN}8{\super 8}{\sub 8}\par})");
  EXPECT_EQ(e->GetText(), u"8HIDDEN888");
  POINT at[11]{};
  for (int i = 0; i <= 10; ++i) Send(e, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&at[i]), i);
  EXPECT_EQ(at[1].x, at[7].x) << "hidden text takes no room";
  EXPECT_GT(at[1].x - at[0].x, at[9].x - at[8].x) << "raised text is smaller";
  const Painted p(e->GetHandle());
  // The rows with ink of each character.
  const auto ink = [&](int first, int last) {
    std::pair<int, int> rows{INT_MAX, INT_MIN};
    for (int x = first; x < last; ++x)
      for (int y = 0; y < 120; ++y)
        if ((p.At(x, y) & 0xFF) < 128) rows = {std::min(rows.first, y), std::max(rows.second, y)};
    return rows;
  };
  const auto normal = ink(at[7].x, at[8].x), raised = ink(at[8].x, at[9].x), lowered = ink(at[9].x, at[10].x + 20);
  ASSERT_NE(normal.first, INT_MAX);
  EXPECT_LT(raised.second, normal.second - 3) << "raised";
  EXPECT_GT(lowered.second, normal.second + 2) << "lowered";
  EXPECT_LT(raised.second - raised.first, normal.second - normal.first);
  Select(e, 8, 9);
  CHARFORMAT2W cf = CharFormat(e);
  EXPECT_TRUE(cf.dwEffects & CFE_SUPERSCRIPT);
  EXPECT_TRUE(cf.dwMask & CFM_SUPERSCRIPT);
  Select(e, 1, 7);
  cf = CharFormat(e);
  EXPECT_TRUE(cf.dwEffects & CFE_HIDDEN);
  // Set through the messages: the hidden text shows again, the raised one is lowered.
  cf.dwMask = CFM_HIDDEN;
  cf.dwEffects = 0;
  Send(e, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
  Select(e, 8, 9);
  cf.dwMask = CFM_SUBSCRIPT;
  cf.dwEffects = CFE_SUBSCRIPT;
  Send(e, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
  for (int i : {1, 7}) Send(e, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&at[i]), i);
  EXPECT_GT(at[7].x, at[1].x + 20);
  Select(e, 1, 7);
  EXPECT_FALSE(CharFormat(e).dwEffects & CFE_HIDDEN);
  Select(e, 8, 10);
  cf = CharFormat(e);
  EXPECT_TRUE((cf.dwEffects & CFM_SUBSCRIPT) == CFE_SUBSCRIPT && (cf.dwMask & CFM_SUBSCRIPT)) << cf.dwEffects;
}

// A table's cells stand side by side within their edges, each row as high
// as its highest cell, with their borders; a click in a cell finds its text.
TEST_F(RichEditTest, TablesAreDrawnWithTheirCellsSideBySide) {
  auto* e = Make(400, 200);
  // Cells of 1.5 inch (144 pixels) and 1 inch.
  StreamInRtf(e, R"({\rtf1{\fonttbl{\f0 Arial;}}\f0\fs20 oben\par)"
                 R"(\trowd\trgaph0\clbrdrl\brdrs\clbrdrt\brdrs\clbrdrr\brdrs\clbrdrb\brdrs\cellx2160)"
                 R"(\clbrdrb\brdrs\cellx3600\pard\intbl eins\par zwei\cell drei\cell\row\pard unten\par})");
  EXPECT_EQ(e->GetText(), u"oben\r\neins\r\nzwei\r\ndrei\r\nunten");
  const int starts[] = {0, 5, 10, 15, 20};
  POINT at[5]{};
  for (int i : {0, 1, 2, 3, 4}) Send(e, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&at[i]), starts[i]);
  EXPECT_EQ(at[1].x, at[0].x);
  EXPECT_GT(at[2].y, at[1].y) << "the cell's second paragraph below its first";
  EXPECT_EQ(at[3].y, at[1].y) << "the second cell beside the first";
  EXPECT_GE(at[3].x, at[1].x + 144);
  EXPECT_GT(at[4].y, at[2].y) << "the next paragraph below the row";
  for (int i : {1, 2, 3}) {
    POINT inside{at[i].x + 1, at[i].y + 2};
    EXPECT_EQ(Send(e, EM_CHARFROMPOS, 0, reinterpret_cast<LPARAM>(&inside)), starts[i]) << i;
  }
  const Painted p(e->GetHandle());
  // The first cell's left border along its height, none left of the second cell's text.
  const int x0 = at[1].x;
  EXPECT_LT(p.At(x0, at[2].y + 4) & 0xFF, 128u);
  EXPECT_LT(p.At(x0 + 143, at[1].y + 4) & 0xFF, 128u) << "the first cell's right border";
  EXPECT_EQ(p.At(x0 + 144 + 96 - 1, at[1].y + 4), 0xFFFFFFu) << "the second cell has no right border";
}

// A table nested in a cell is drawn as the table around it: its cells side
// by side within that cell, with their borders, and the cell's text after it
// below its row.
TEST_F(RichEditTest, NestedTablesAreDrawnWithTheirCellsSideBySide) {
  auto* e = Make(500, 200);
  // Outer cells of 3 inches (288 pixels) and 1 inch, in the first a table of
  // two cells of 1 inch; all with borders all round.
  const std::string box = R"(\clbrdrl\brdrs\clbrdrt\brdrs\clbrdrr\brdrs\clbrdrb\brdrs)";
  StreamInRtf(e, R"({\rtf1{\fonttbl{\f0 Arial;}}\f0\fs20 oben\par\trowd\trgaph0)" + box + R"(\cellx4320)" + box +
                     R"(\cellx5760\pard\intbl\itap2 eins\nestcell zwei\nestcell{\*\nesttableprops\trowd\trgaph0)" + box +
                     R"(\cellx1440)" + box + R"(\cellx2880\nestrow}{\nonesttables\par})"
                     R"(\pard\intbl danach\cell drei\cell\row\pard unten\par})");
  EXPECT_EQ(e->GetText(), u"oben\r\neins\r\nzwei\r\ndanach\r\ndrei\r\nunten");
  enum { kOben, kEins, kZwei, kDanach, kDrei, kUnten };
  const int starts[] = {0, 5, 10, 15, 22, 27};
  POINT at[6]{};
  for (int i = 0; i < 6; ++i) Send(e, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&at[i]), starts[i]);
  EXPECT_EQ(at[kEins].x, at[kOben].x);
  EXPECT_EQ(at[kZwei].y, at[kEins].y) << "the nested table's second cell beside its first";
  EXPECT_GE(at[kZwei].x, at[kEins].x + 96);
  EXPECT_LT(at[kZwei].x, at[kEins].x + 192) << "within its own cell";
  EXPECT_GT(at[kDanach].y, at[kEins].y) << "the outer cell's text after the nested row, below it";
  EXPECT_EQ(at[kDanach].x, at[kEins].x);
  EXPECT_EQ(at[kDrei].y, at[kEins].y) << "the outer row's second cell beside its first";
  EXPECT_GE(at[kDrei].x, at[kEins].x + 288);
  EXPECT_GT(at[kUnten].y, at[kDanach].y) << "the next paragraph below the row";
  for (int i : {kEins, kZwei, kDanach, kDrei}) {
    POINT inside{at[i].x + 1, at[i].y + 2};
    EXPECT_EQ(Send(e, EM_CHARFROMPOS, 0, reinterpret_cast<LPARAM>(&inside)), starts[i]) << i;
  }
  const Painted p(e->GetHandle());
  const int x0 = at[kEins].x, y = at[kEins].y + 4;
  EXPECT_LT(p.At(x0 + 95, y) & 0xFF, 128u) << "the nested first cell's right border";
  EXPECT_LT(p.At(x0 + 191, y) & 0xFF, 128u) << "the nested second cell's right border";
  EXPECT_EQ(p.At(x0 + 240, y), 0xFFFFFFu) << "no border right of the nested table";
  EXPECT_LT(p.At(x0 + 287, y) & 0xFF, 128u) << "the outer first cell's right border";
  EXPECT_LT(p.At(x0 + 48, at[kDanach].y - 1) & 0xFF, 128u) << "the nested row's bottom border";
  EXPECT_EQ(p.At(x0 + 240, at[kDanach].y - 1), 0xFFFFFFu) << "which ends with the nested table";
}

// ---- the window over its life ---------------------------------------------------------------

TEST_F(RichEditTest, ContentSurvivesANewWindowAndNeedsNoParent) {
  auto* e = Make();
  StreamInRtf(e, R"({\rtf1 {\b fett} normal})");
  HWND before = e->GetHandle();
  e->SetScrollBars(ssVertical);  // makes the window again
  EXPECT_NE(e->GetHandle(), before);
  EXPECT_EQ(e->GetText(), u"fett normal");
  Select(e, 0, 4);
  EXPECT_TRUE(CharFormat(e).dwEffects & CFE_BOLD);

  TRichEdit alone(nullptr);
  TStringStream s(std::string(R"({\rtf1 ohne {\i Eltern}})"));
  alone.GetLines()->LoadFromStream(&s);
  EXPECT_EQ(alone.GetText(), u"ohne Eltern");
  EXPECT_FALSE(IsWindowVisible(alone.GetHandle()));
  EXPECT_EQ(SendMessage(alone.GetHandle(), EM_GETOLEINTERFACE, 0, 0), 0);
}

TEST_F(RichEditTest, ReadOnlyRefusesTypingButNotTheCaller) {
  auto* e = Make();
  e->SetText(u"fest");
  e->SetReadOnly(true);
  e->SetFocus();
  Pump();
  Send(e, WM_CHAR, u'x');
  Send(e, WM_PASTE);
  EXPECT_EQ(e->GetText(), u"fest");
  e->SetSelText(u"!");
  EXPECT_NE(e->GetText(), u"fest");
}

// "ab" "CD" (protected) "ef": edits touching CD ask the parent, and its answer stands.
TEST_F(RichEditTest, EditsOfProtectedTextAskTheParent) {
  struct Case {
    const char* what;
    int selA, selB;
    UINT msg;
    WPARAM wParam;
    bool allow;
    bool asked;
    CHARRANGE range;
    const char16_t* text;
  };
  const Case cases[] = {
      {"typed before the run", 1, 1, WM_CHAR, u'x', false, false, {}, u"axbCDef"},
      {"typed at the run's start", 2, 2, WM_CHAR, u'x', false, false, {}, u"abxCDef"},
      {"typed at the run's end", 4, 4, WM_CHAR, u'x', false, false, {}, u"abCDxef"},
      {"typed inside, refused", 3, 3, WM_CHAR, u'x', false, true, {3, 3}, u"abCDef"},
      {"typed inside, allowed", 3, 3, WM_CHAR, u'x', true, true, {3, 3}, u"abCxDef"},
      {"typed over a selection reaching in", 1, 3, WM_CHAR, u'x', false, true, {1, 3}, u"abCDef"},
      {"backspace into the run", 4, 4, WM_CHAR, u'\b', false, true, {3, 4}, u"abCDef"},
      {"backspace before the run", 2, 2, WM_CHAR, u'\b', false, false, {}, u"aCDef"},
      {"delete into the run", 2, 2, WM_KEYDOWN, VK_DELETE, false, true, {2, 3}, u"abCDef"},
      {"delete after the run", 4, 4, WM_KEYDOWN, VK_DELETE, false, false, {}, u"abCDf"},
      {"paragraph break inside", 3, 3, WM_CHAR, u'\r', true, true, {3, 3}, u"abC\r\nDef"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* e = Make();
    StreamInRtf(e, "{\\rtf1\\ansi ab{\\protect CD}ef}");
    std::vector<std::pair<int, int>> asked;
    e->OnProtectChange = [&](TObject*, int a, int b, bool& allow) {
      asked.emplace_back(a, b);
      allow = c.allow;
    };
    e->SetFocus();
    Pump();
    Select(e, c.selA, c.selB);
    Send(e, c.msg, c.wParam, 1);
    EXPECT_EQ(e->GetText(), String(c.text));
    ASSERT_EQ(e->protects.size(), c.asked ? 1u : 0u);
    if (c.asked) {
      EXPECT_EQ(e->protects[0].msg, c.msg);
      EXPECT_EQ(e->protects[0].wParam, c.wParam);
      EXPECT_EQ(e->protects[0].chrg.cpMin, c.range.cpMin);
      EXPECT_EQ(e->protects[0].chrg.cpMax, c.range.cpMax);
      EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{c.range.cpMin, c.range.cpMax}}));
    }
    // A refused key leaves the caret where it was, with nothing selected.
    if (c.asked && !c.allow) {
      EXPECT_EQ(Selection(e).cpMin, c.selA);
      EXPECT_EQ(Selection(e).cpMax, c.selB);
    }
    delete e;
  }
}

TEST_F(RichEditTest, ProtectionIsAFormatThatTravelsAndOnlyTheMaskAsks) {
  auto* e = Make();
  StreamInRtf(e, "{\\rtf1\\ansi ab{\\protect CD}ef}");
  e->OnProtectChange = [](TObject*, int, int, bool& allow) { allow = false; };
  Select(e, 2, 4);
  EXPECT_TRUE(CharFormat(e).dwMask & CFM_PROTECTED);
  EXPECT_TRUE(CharFormat(e).dwEffects & CFE_PROTECTED);
  Select(e, 1, 4);
  EXPECT_FALSE(CharFormat(e).dwMask & CFM_PROTECTED);
  // Written and read back, the run is still protected.
  EXPECT_NE(StreamOut(e).find("\\protect"), std::string::npos);
  // A format change of protected text asks; taking the protection away does not.
  CHARFORMAT2W bold;
  bold.dwMask = CFM_BOLD;
  bold.dwEffects = CFE_BOLD;
  Select(e, 2, 4);
  Send(e, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&bold));
  EXPECT_EQ(e->protects.size(), 1u);
  EXPECT_FALSE(CharFormat(e).dwEffects & CFE_BOLD);
  CHARFORMAT2W open;
  open.dwMask = CFM_PROTECTED;
  open.dwEffects = 0;
  Send(e, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&open));
  EXPECT_EQ(e->protects.size(), 1u);
  EXPECT_FALSE(CharFormat(e).dwEffects & CFE_PROTECTED);
  // Without ENM_PROTECTED in the mask nobody is asked.
  StreamInRtf(e, "{\\rtf1\\ansi ab{\\protect CD}ef}");
  Send(e, EM_SETEVENTMASK, 0, Send(e, EM_GETEVENTMASK) & ~ENM_PROTECTED);
  Select(e, 3, 3);
  Send(e, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(u"x"));
  EXPECT_EQ(e->GetText(), u"abCxDef");
  EXPECT_EQ(e->protects.size(), 1u);
  delete e;
}

// Without word wrap the window scrolls sideways to keep the caret in view,
// and the scroll bar, WM_HSCROLL and the scroll position messages agree.
// ---- replace all --------------------------------------------------------------------------

// Replace All passes over long lines several characters at a time: matches
// at every place of those steps, overlapping candidates, the case of ASCII
// and other scripts (and a sign that folds to an ASCII letter), whole words.
TEST_F(RichEditTest, ReplaceAllFindsEveryMatchInLongLines) {
  struct Case {
    const char16_t* piece;  // repeated to make a line
    int times;
    const char16_t* find;
    const char16_t* with;
    WPARAM flags;
    const char16_t* replaced;  // what each piece becomes
  };
  const Case cases[] = {
      {u"aa", 18, u"aa", u"b", 0, u"b"},
      {u"aaa ", 10, u"aa", u"b", 0, u"ba "},
      {u"xAlTx alt ALT ", 7, u"alt", u"neu", 0, u"xneux neu neu "},
      {u"Alt alt ALT ", 7, u"alt", u"neu", FR_MATCHCASE, u"Alt neu ALT "},
      {u"alt alter alt ", 7, u"alt", u"neu", FR_WHOLEWORD, u"neu alter neu "},
      {u"\u212Aelvin kelvin ", 6, u"kelvin", u"K", 0, u"K K "},
      {u"łódź Łódź ŁÓDŹ ", 6, u"łódź", u"x", 0, u"x x x "},
      {u"Москва москва ", 6, u"мос", u"M", 0, u"Mква Mква "},
      {u"ab😀", 11, u"b😀", u"-", 0, u"a-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.piece));
    for (const int shift : {0, 1, 3, 7}) {
      String text(static_cast<std::size_t>(shift), u'.'), expected = text;
      for (int i = 0; i < c.times; ++i) {
        text += c.piece;
        expected += c.replaced;
      }
      auto* e = Make(300, 200);
      e->SetText(text);
      REPLACEALLW replace;
      replace.chrg = CHARRANGE{0, -1};
      replace.lpstrFind = c.find;
      replace.lpstrReplace = c.with;
      EXPECT_GT(Send(e, EM_REPLACEALLW, c.flags, reinterpret_cast<LPARAM>(&replace)), 0);
      EXPECT_EQ(e->GetText(), expected) << shift;
    }
  }
}

// After Replace All the window answers as one that was given the new text:
// its lines, where each character is, the scroll range; and after Undo as
// one given the old text, with the restored paragraphs selected. Paragraphs
// of one run (texts swapped in place, lines measured again from what
// changed) and a replacement that splits them (paragraphs swapped), in short
// lines, wrapped ones, one that the replacement wraps, tabs and text beyond
// Latin-1.
TEST_F(RichEditTest, ReplaceAllAnswersAsTheTextItLeaves) {
  String text;
  for (int i = 0; i < 120; ++i) {
    const String n = Utf8ToString(std::to_string(i));
    text += u"alt Straße " + n + u" Łódź alt\r\n";
    text += u"Москва alt 日本 \U0001F600 alt\r\n";
    if (i % 10 == 0) text += u"alt\tSpalte\r\n" + String(30, u'w') + u" alt alt alt alt alt alt alt alt alt Ende\r\n\r\n";
    // One line that the longer replacement wraps.
    if (i % 10 == 5) text += u"alt alt alt alt alt alt alt alt alt alt alt alt alt\r\n";
  }
  const char16_t* const replacements[] = {u"neu!", u"n\r\ne", u""};
  for (const char16_t* with : replacements) {
    SCOPED_TRACE(StringToUtf8(with));
    String expected = text;
    LRESULT matches = 0;
    for (std::size_t at = 0; (at = expected.find(u"alt", at)) != String::npos; at += std::char_traits<char16_t>::length(with)) {
      expected.replace(at, 3, with);
      ++matches;
    }
    auto* e = Make(300, 200);
    e->SetScrollBars(ssVertical);
    e->SetText(text);
    auto* fresh = PutOn<TRichEdit>(form, 320, 10, 300, 200);
    fresh->GetFont()->SetName(u"Arial");
    fresh->GetFont()->SetSize(10);
    fresh->SetScrollBars(ssVertical);
    fresh->SetText(expected);

    REPLACEALLW replace;
    replace.chrg = CHARRANGE{0, -1};
    replace.lpstrFind = u"alt";
    replace.lpstrReplace = with;
    EXPECT_EQ(Send(e, EM_REPLACEALLW, 0, reinterpret_cast<LPARAM>(&replace)), matches);
    UpdateWindow(e->GetHandle());
    EXPECT_EQ(e->GetText(), expected);
    // Positions count a paragraph mark once: the caret stands behind the
    // last replacement, at the end of the last line.
    const auto position = [](const String& s, std::size_t index) {
      return static_cast<LONG>(index) - static_cast<LONG>(std::count(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(index), u'\n'));
    };
    const LONG caret = position(expected, expected.size() - 2);
    EXPECT_EQ(Selection(e).cpMin, caret);
    EXPECT_EQ(Selection(e).cpMax, caret);
    EXPECT_TRUE(geometry(e) == geometry(fresh));

    EXPECT_TRUE(Send(e, EM_UNDO));
    EXPECT_EQ(e->GetText(), text);
    fresh->SetText(text);
    EXPECT_TRUE(geometry(e) == geometry(fresh));
    // The paragraphs from the first match's to the last one's are selected.
    EXPECT_EQ(Selection(e).cpMin, 0);
    EXPECT_EQ(Selection(e).cpMax, position(text, text.size() - 2));
    EXPECT_TRUE(Send(e, EM_REDO));
    EXPECT_EQ(e->GetText(), expected);
    fresh->SetText(expected);
    EXPECT_TRUE(geometry(e) == geometry(fresh));
  }
}

// Replace All over paragraphs of many runs, every word in a format of its
// own, some of them wrapped by the longer replacement: every match within a
// run (each paragraph changed as it is searched), then in the last paragraph
// one across runs or one in protected text, found after the paragraphs
// before it were changed. The window answers as one given the expected
// document, Undo gives back the document as it was, formats and all, and
// Redo the replaced one.
TEST_F(RichEditTest, ReplaceAllOverManyRunsUndoesToTheSameDocument) {
  const std::string head = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\colortbl ;\\red200\\green0\\blue0;}\\f0\\fs20 ";
  static const char* const kFormats[] = {"\\b ", "\\i ", "\\ul ", "\\cf1 ", ""};
  std::string body;
  int word = 0;
  for (int i = 0; i < 60; ++i) {
    // Words of a few letters and long ones (kept by the undo step as they were).
    std::vector<std::string> words = {"alt", "Stra\\u223?e", "Wasserkalt", std::to_string(i * 7), "ALT", "\\u321?\\u243?d\\u378?",
                                      "Hausgartenaltbauwohnungen"};
    for (int k = 0; k < i % 4; ++k) words.push_back("alt");
    for (const std::string& w : words) body += "{" + std::string(kFormats[word++ % 5]) + w + "} ";
    body += "Ende\\par\r\n";
  }
  std::string replaced = body;
  for (const char* find : {"alt", "ALT"})
    for (std::size_t at = 0; (at = replaced.find(find, at)) != std::string::npos; at += 4) replaced.replace(at, 3, "neu!");
  struct Case {
    const char* what;
    const char* last;          // the last paragraph
    const char* lastReplaced;  // and what it becomes
    int answer;                // to EN_PROTECTED: -1 not asked, 0 refused, 1 allowed
  };
  const Case cases[] = {
      {"every match within a run", "{\\b Ende}", "{\\b Ende}", -1},
      {"a match across runs", "x a{\\b lt} y", "x neu! y", -1},
      {"protected text allowed", "x {\\protect alt} y", "x {\\protect neu!} y", 1},
      {"protected text refused", "x {\\protect alt} y", "x {\\protect alt} y", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* e = Make(300, 200);
    e->SetScrollBars(ssVertical);
    e->OnProtectChange = [&c](TObject*, int, int, bool& allow) { allow = c.answer == 1; };
    StreamInRtf(e, head + body + c.last + "}");
    const std::string before = StreamOut(e);
    auto* fresh = PutOn<TRichEdit>(form, 320, 10, 300, 200);
    fresh->GetFont()->SetName(u"Arial");
    fresh->GetFont()->SetSize(10);
    fresh->SetScrollBars(ssVertical);
    const std::string expected = c.answer == 0 ? head + body + c.last + "}" : head + replaced + c.lastReplaced + "}";
    StreamInRtf(fresh, expected);

    REPLACEALLW replace;
    replace.chrg = CHARRANGE{0, -1};
    replace.lpstrFind = u"alt";
    replace.lpstrReplace = u"neu!";
    const LRESULT n = Send(e, EM_REPLACEALLW, 0, reinterpret_cast<LPARAM>(&replace));
    EXPECT_EQ(e->protects.size(), c.answer < 0 ? 0u : 1u);
    UpdateWindow(e->GetHandle());
    EXPECT_EQ(StreamOut(e), StreamOut(fresh));
    EXPECT_TRUE(geometry(e) == geometry(fresh));
    if (c.answer == 0) {
      EXPECT_EQ(n, 0);
      EXPECT_FALSE(Send(e, EM_CANUNDO));
      delete fresh;
      delete e;
      continue;
    }
    EXPECT_GT(n, 60 * 4);
    EXPECT_TRUE(Send(e, EM_UNDO));
    EXPECT_EQ(StreamOut(e), before);
    StreamInRtf(fresh, before);
    EXPECT_TRUE(geometry(e) == geometry(fresh));
    EXPECT_FALSE(Send(e, EM_CANUNDO));
    EXPECT_TRUE(Send(e, EM_REDO));
    StreamInRtf(fresh, expected);
    EXPECT_EQ(StreamOut(e), StreamOut(fresh));
    EXPECT_TRUE(geometry(e) == geometry(fresh));
    delete fresh;
    delete e;
  }
}

// Replace All against a replacement in the plain text, over small documents
// of random paragraphs of runs (formatted, protected, hidden groups, empty)
// in windows of random widths: whichever way the texts change (in the runs
// as each paragraph is searched, back out again when a match spans runs or
// protected text is met, or paragraphs made anew), the text is the string's,
// the window answers as one given the result, and Undo and Redo give back
// each document exactly.
TEST_F(RichEditTest, ReplaceAllOnRandomRunsMatchesTheStringReplacement) {
  std::mt19937 random(20261215);
  const auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const char16_t* const finds[] = {u"ab", u"ba", u"a b", u"b", u"aab", u"abab"};
  const char16_t* const withs[] = {u"", u"x", u"xyz", u"a", u"ab", u"b b"};
  for (int round = 0; round < 300; ++round) {
    std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 ";
    const int paragraphs = 1 + pick(6);
    for (int p = 0; p < paragraphs; ++p) {
      for (int runs = 1 + pick(6); runs > 0; --runs) {
        std::string text;
        for (int n = pick(7); n > 0; --n) text += "ab "[pick(3)];
        static const char* const kGroups[] = {"{\\*\\hidden zz}", "{\\protect ", "{\\b ", "{\\i ", "{\\ul ", "{"};
        const char* group = kGroups[std::min(pick(10), 5)];
        rtf += group;
        if (group[1] != '\\' || group[2] != '*') rtf += text + "}";
      }
      if (p + 1 < paragraphs) rtf += "\\par\r\n";
    }
    rtf += "}";
    const String find = finds[pick(6)];
    const char16_t* with = withs[pick(6)];
    SCOPED_TRACE(rtf + " " + StringToUtf8(find) + " -> " + StringToUtf8(with));
    auto* e = Make(80 + pick(200), 200);
    e->OnProtectChange = [](TObject*, int, int, bool& allow) { allow = true; };
    if (pick(2)) Send(e, EM_SETEVENTMASK, 0, Send(e, EM_GETEVENTMASK) & ~ENM_PROTECTED);
    StreamInRtf(e, rtf);
    const std::string before = StreamOut(e);
    const String text = e->GetText();
    String expected;
    std::size_t at = 0;
    for (std::size_t p = text.find(find); p != String::npos; p = text.find(find, at)) {
      expected.append(text, at, p - at);
      expected += with;
      at = p + find.size();
    }
    expected.append(text, at, String::npos);

    REPLACEALLW replace;
    replace.chrg = CHARRANGE{0, -1};
    replace.lpstrFind = find.c_str();
    replace.lpstrReplace = with;
    Send(e, EM_REPLACEALLW, FR_MATCHCASE, reinterpret_cast<LPARAM>(&replace));
    UpdateWindow(e->GetHandle());
    ASSERT_EQ(e->GetText(), expected);
    const std::string after = StreamOut(e);
    auto* fresh = PutOn<TRichEdit>(form, 320, 10, e->GetWidth(), 200);
    fresh->GetFont()->SetName(u"Arial");
    fresh->GetFont()->SetSize(10);
    StreamInRtf(fresh, after);
    ASSERT_TRUE(geometry(e) == geometry(fresh));
    if (Send(e, EM_CANUNDO)) {
      Send(e, EM_UNDO);
      ASSERT_EQ(StreamOut(e), before);
      StreamInRtf(fresh, before);
      ASSERT_TRUE(geometry(e) == geometry(fresh));
      Send(e, EM_REDO);
      ASSERT_EQ(StreamOut(e), after);
    }
    delete fresh;
    delete e;
  }
}

// Replace All that makes paragraphs of one line wrap (onto a second line, or
// a third) or shrink, in every alignment and indent, runs of two sizes,
// blanks at the ends and hyphens: the window answers as one given the
// result, at widths around the lines' lengths, and Undo gives back the first.
TEST_F(RichEditTest, ReplaceAllThatWrapsLinesAnswersAsAFreshWindow) {
  const char* const formats[] = {"\\ql", "\\qr", "\\qc", "\\qj", "\\li300\\fi-200", "\\ri400"};
  const char* const paragraphs[] = {
      "{\\b a ba} a", "ab {\\fs28 ab-a} a {\\i aab}  ", "{\\fs28 a}b ab ab a-b ab", "aaa {\\b bab} ba ab {\\fs28 a} ",
      "b{\\i a}b{\\b a}b a"};
  struct Change {
    const char16_t* find;
    const char16_t* with;
  };
  const Change changes[] = {{u"a", u"aaa"}, {u"b", u"bb b"}, {u"ab", u"x"}};
  for (const char* format : formats) {
    std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 ";
    for (const char* p : paragraphs) rtf += std::string("\\pard") + format + " " + p + "\\par\r\n";
    rtf += "}";
    for (const Change& change : changes) {
      for (int width = 90; width <= 260; width += 17) {
        SCOPED_TRACE(std::string(format) + " " + StringToUtf8(change.find) + " -> " + StringToUtf8(change.with) + " at " +
                     std::to_string(width));
        auto* e = Make(width, 200);
        e->SetScrollBars(ssVertical);
        StreamInRtf(e, rtf);
        const std::string before = StreamOut(e);
        REPLACEALLW replace;
        replace.chrg = CHARRANGE{0, -1};
        replace.lpstrFind = change.find;
        replace.lpstrReplace = change.with;
        ASSERT_GT(Send(e, EM_REPLACEALLW, FR_MATCHCASE, reinterpret_cast<LPARAM>(&replace)), 0);
        // Lines and scroll range as measured, before painting lays the lines out.
        const auto measured = [](TRichEdit* w) {
          SCROLLINFO si;
          si.fMask = SIF_RANGE;
          GetScrollInfo(w->GetHandle(), SB_VERT, &si);
          return std::pair(Send(w, EM_GETLINECOUNT), si.nMax);
        };
        const auto afterReplace = measured(e);
        UpdateWindow(e->GetHandle());
        auto* fresh = PutOn<TRichEdit>(form, 320, 10, width, 200);
        fresh->GetFont()->SetName(u"Arial");
        fresh->GetFont()->SetSize(10);
        fresh->SetScrollBars(ssVertical);
        StreamInRtf(fresh, StreamOut(e));
        UpdateWindow(fresh->GetHandle());
        EXPECT_EQ(afterReplace, measured(fresh));
        // The caret may stand at a right-aligned line's end and have
        // scrolled the view sideways; the lines are compared.
        Send(e, WM_HSCROLL, SB_LEFT);
        ASSERT_TRUE(geometry(e) == geometry(fresh));
        Send(e, EM_UNDO);
        const auto afterUndo = measured(e);
        ASSERT_EQ(StreamOut(e), before);
        StreamInRtf(fresh, before);
        UpdateWindow(fresh->GetHandle());
        EXPECT_EQ(afterUndo, measured(fresh));
        Send(e, WM_HSCROLL, SB_LEFT);
        ASSERT_TRUE(geometry(e) == geometry(fresh));
        delete fresh;
        delete e;
      }
    }
  }
}

TEST_F(RichEditTest, UnwrappedLinesScrollSidewaysWithTheCaret) {
  auto* e = Make(200, 100);
  e->SetWordWrap(false);
  e->SetScrollBars(ssBoth);
  e->SetText(u"kurz\r\n" + String(200, u'w') + u" Ende");
  e->SetFocus();
  Pump();
  const auto scrolled = [&] {
    POINT p{-1, -1};
    EXPECT_EQ(Send(e, EM_GETSCROLLPOS, 0, reinterpret_cast<LPARAM>(&p)), 1);
    SCROLLINFO si;
    si.fMask = SIF_POS;
    GetScrollInfo(e->GetHandle(), SB_HORZ, &si);
    EXPECT_EQ(si.nPos, p.x);
    return p.x;
  };
  const auto caretShown = [&] {
    RECT client{};
    GetClientRect(e->GetHandle(), &client);
    POINT at{};
    Send(e, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&at), Selection(e).cpMax);
    return at.x >= 0 && at.x < client.right;
  };
  ASSERT_EQ(Send(e, EM_GETLINECOUNT), 2);
  EXPECT_EQ(scrolled(), 0);
  // The caret at the end of the long line: scrolled right as far as it needs.
  Select(e, e->GetTextLen(), e->GetTextLen());
  Send(e, WM_CHAR, u'!');
  const int atEnd = scrolled();
  EXPECT_GT(atEnd, 0);
  EXPECT_TRUE(caretShown());
  Send(e, WM_KEYDOWN, VK_HOME);
  EXPECT_EQ(scrolled(), 0);
  EXPECT_TRUE(caretShown());

  struct Case {
    const char* what;
    UINT msg;
    WPARAM wParam;
    POINT pos;
    int from;
    int expect;  // -1: more than `from`; -2: the right end
  };
  const Case cases[] = {
      {"line right", WM_HSCROLL, SB_LINERIGHT, {}, 0, -1},
      {"line left at the start", WM_HSCROLL, SB_LINELEFT, {}, 0, 0},
      {"page right", WM_HSCROLL, SB_PAGERIGHT, {}, 0, -1},
      {"right end", WM_HSCROLL, SB_RIGHT, {}, 0, -2},
      {"page right past the end", WM_HSCROLL, SB_PAGERIGHT, {}, -2, -2},
      {"left end", WM_HSCROLL, SB_LEFT, {}, -2, 0},
      {"set far past the end", EM_SETSCROLLPOS, 0, {100000, 0}, 0, -2},
      {"set before the start", EM_SETSCROLLPOS, 0, {-50, 0}, -2, 0},
      {"set in between", EM_SETSCROLLPOS, 0, {37, 0}, 0, 37},
  };
  Send(e, WM_HSCROLL, SB_RIGHT);
  const int rightEnd = scrolled();
  EXPECT_GT(rightEnd, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    POINT start{c.from == -2 ? rightEnd : c.from, 0};
    Send(e, EM_SETSCROLLPOS, 0, reinterpret_cast<LPARAM>(&start));
    Send(e, c.msg, c.wParam, reinterpret_cast<LPARAM>(&c.pos));
    const int x = scrolled();
    if (c.expect == -1) EXPECT_GT(x, start.x);
    else if (c.expect == -2) EXPECT_EQ(x, rightEnd);
    else EXPECT_EQ(x, c.expect);
  }

  // Wrapped lines fit: there is nothing to scroll sideways.
  e->SetWordWrap(true);
  Pump();
  POINT far{500, 0};
  Send(e, EM_SETSCROLLPOS, 0, reinterpret_cast<LPARAM>(&far));
  Send(e, WM_HSCROLL, SB_RIGHT);
  EXPECT_EQ(scrolled(), 0);
  // Nor a caret at a right-aligned line's end, which stands at the edge:
  // the view moves no further than the caret needs.
  PARAFORMAT2 pf{};
  pf.cbSize = sizeof pf;
  pf.dwMask = PFM_ALIGNMENT;
  pf.wAlignment = PFA_RIGHT;
  Select(e, 0, e->GetTextLen());
  Send(e, EM_SETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&pf));
  Select(e, 4, 4);
  EXPECT_LE(scrolled(), 1);
  EXPECT_TRUE(caretShown());
  Send(e, WM_KEYDOWN, VK_END);
  EXPECT_LE(scrolled(), 1);
}

// Keys typed into a paragraph that make it wrap onto more lines or fewer, or
// only move what follows: the paragraphs after it stand where a window given
// the same text shows them.
TEST_F(RichEditTest, KeysMoveTheParagraphsAfterTheirsAsAFreshWindow) {
  String text;
  for (int i = 0; i < 9; ++i) text += (i > 0 ? u"\r\nAbsatz " : u"Absatz ") + Utf8ToString(std::to_string(i)) + u" mit Worten";
  struct Case {
    const char* what;
    int paragraph;  // the caret at this paragraph's end
    Char key;
    int times;
  };
  const Case cases[] = {
      {"the first paragraph wraps onto more lines", 0, u'w', 40},
      {"a paragraph in the middle grows on its line", 4, u'x', 2},
      {"the first paragraph wraps onto fewer lines", 0, u'\b', 35},
      {"the last paragraph wraps", 8, u' ', 1},
  };
  auto* e = Make(150, 120);
  e->SetScrollBars(ssVertical);
  e->SetText(text);
  auto* fresh = PutOn<TRichEdit>(form, 320, 10, 150, 120);
  fresh->GetFont()->SetName(u"Arial");
  fresh->GetFont()->SetSize(10);
  fresh->SetScrollBars(ssVertical);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto lines = Send(e, EM_GETLINECOUNT);
    String now = e->GetText();
    std::size_t at = 0;
    for (int k = 0; k <= c.paragraph; ++k) at = now.find(u'\r', k == 0 ? 0 : at + 1);
    if (at == String::npos) at = now.size();
    const auto pos = static_cast<int>(at) - c.paragraph;  // a paragraph mark counts once
    Select(e, pos, pos);
    for (int i = 0; i < c.times; ++i) Send(e, WM_CHAR, c.key);
    fresh->SetText(e->GetText());
    EXPECT_TRUE(geometry(e) == geometry(fresh));
    if (c.paragraph == 0) {
      EXPECT_NE(Send(e, EM_GETLINECOUNT), lines);
    }
  }
  delete fresh;
  delete e;
}

// Keys that make the widest line narrower, or another line the widest: the
// sideways scroll range is the one a window given the same text has.
TEST_F(RichEditTest, SidewaysRangeFollowsTheWidestLineAsKeysChangeIt) {
  auto* e = Make(200, 100);
  auto* fresh = PutOn<TRichEdit>(form, 320, 10, 200, 100);
  fresh->GetFont()->SetName(u"Arial");
  fresh->GetFont()->SetSize(10);
  for (TRichEdit* w : {static_cast<TRichEdit*>(e), fresh}) {
    w->SetWordWrap(false);
    w->SetScrollBars(ssBoth);
  }
  e->SetText(u"kurz\r\n" + String(60, u'w') + u"\r\n" + String(40, u'm'));
  e->SetFocus();
  Pump();
  const auto range = [&](TRichEdit* w) {
    Send(w, WM_HSCROLL, SB_LEFT);
    SCROLLINFO si;
    si.fMask = SIF_RANGE;
    GetScrollInfo(w->GetHandle(), SB_HORZ, &si);
    return si.nMax;
  };
  struct Case {
    const char* what;
    int line;  // the caret at this line's end
    Char key;
    int times;
  };
  const Case cases[] = {
      {"the widest line gets narrower, still the widest", 1, u'\b', 5},
      {"the widest line gets narrower than another", 1, u'\b', 50},
      {"a short line becomes the widest", 0, u'x', 80},
      {"the widest line grows", 0, u'x', 3},
      {"a line no wider than the widest grows", 1, u'w', 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto start = Send(e, EM_LINEINDEX, static_cast<WPARAM>(c.line));
    const int end = static_cast<int>(start + Send(e, EM_LINELENGTH, static_cast<WPARAM>(start)));
    Select(e, end, end);
    for (int i = 0; i < c.times; ++i) Send(e, WM_CHAR, c.key);
    fresh->SetText(e->GetText());
    Pump();
    EXPECT_EQ(range(e), range(fresh));
    EXPECT_GT(range(e), 200);
  }
  delete fresh;
  delete e;
}

// ---- printing -------------------------------------------------------------------------------

class RichEditPrintTest : public RichEditTest {
 protected:
  void SetUp() override {
    RichEditTest::SetUp();
    dir = fs::temp_directory_path() / ("orv-richedit-" + std::to_string(getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override {
    fs::remove_all(dir);
    RichEditTest::TearDown();
  }
  fs::path dir;
};

TEST_F(RichEditPrintTest, FormatRangeFillsPagesOfAPrinterAndReadsBack) {
  if (!HaveTool("pdftotext")) {
    ASSERT_EQ(std::getenv("CI"), nullptr) << "pdftotext (poppler-utils) is a declared package";
    ORV_SKIP_WITHOUT_TOOL() << "pdftotext is not installed";
  }
  auto* e = Make();
  String text;
  for (int i = 1; i <= 120; ++i) text += u"Zeile " + IntToStr(i) + u" mit Umlauten äöü\r";
  text += u"Schluss";
  e->SetText(text);

  TPrinter printer;
  printer.SetPrinterIndex(printer.GetPrinters()->IndexOf(kPdfPrinterName));
  const fs::path file = dir / "print.pdf";
  printer.SetFileName(Utf8ToString(file.string()));
  printer.BeginDoc();
  HDC dc = printer.GetHandle();
  FORMATRANGE fr;
  fr.hdc = fr.hdcTarget = dc;
  const int w = MulDiv(GetDeviceCaps(dc, HORZRES), 1440, GetDeviceCaps(dc, LOGPIXELSX));
  const int h = MulDiv(GetDeviceCaps(dc, VERTRES), 1440, GetDeviceCaps(dc, LOGPIXELSY));
  fr.rcPage = RECT{0, 0, w, h};
  const LONG length = static_cast<LONG>(e->GetText().size()) - 120;  // positions: one per mark
  // Measuring first: the page breaks the printing will use.
  std::vector<LONG> breaks;
  fr.chrg = CHARRANGE{0, -1};
  while (true) {
    fr.rc = RECT{720, 720, w - 720, h - 720};
    const LONG next = static_cast<LONG>(Send(e, EM_FORMATRANGE, 0, reinterpret_cast<LPARAM>(&fr)));
    ASSERT_GT(next, fr.chrg.cpMin);
    breaks.push_back(next);
    if (next >= length) break;
    fr.chrg.cpMin = next;
  }
  ASSERT_GE(breaks.size(), 2u);
  EXPECT_EQ(breaks.back(), length);
  fr.chrg = CHARRANGE{0, -1};
  for (std::size_t page = 0; page < breaks.size(); ++page) {
    if (page > 0) printer.NewPage();
    fr.rc = RECT{720, 720, w - 720, h - 720};
    EXPECT_EQ(Send(e, EM_FORMATRANGE, 1, reinterpret_cast<LPARAM>(&fr)), breaks[page]);
    fr.chrg.cpMin = breaks[page];
  }
  Send(e, EM_FORMATRANGE, 0, 0);
  printer.EndDoc();

  const std::string first = ShellRichEdit("pdftotext -f 1 -l 1 '" + file.string() + "' -");
  const std::string last = ShellRichEdit("pdftotext -f " + std::to_string(breaks.size()) + " -l " +
                                 std::to_string(breaks.size()) + " '" + file.string() + "' -");
  EXPECT_NE(first.find("Zeile 1 mit Umlauten \xC3\xA4\xC3\xB6\xC3\xBC"), std::string::npos) << first;
  EXPECT_EQ(first.find("Schluss"), std::string::npos);
  EXPECT_NE(last.find("Schluss"), std::string::npos) << last;
}

TEST_F(RichEditPrintTest, PrintStartsNoBlankSheetAtTheEnd) {
  if (!HaveTool("pdfinfo")) {
    ASSERT_EQ(std::getenv("CI"), nullptr) << "pdfinfo (poppler-utils) is a declared package";
    ORV_SKIP_WITHOUT_TOOL() << "pdfinfo is not installed";
  }
  auto* e = Make();
  e->SetText(u"eine Seite");
  TPrinter* printer = Printer();
  printer->SetPrinterIndex(printer->GetPrinters()->IndexOf(kPdfPrinterName));
  const fs::path file = dir / "one.pdf";
  printer->SetFileName(Utf8ToString(file.string()));
  e->Print(u"Job");
  const std::string info = ShellRichEdit("pdfinfo '" + file.string() + "'");
  EXPECT_NE(info.find("Pages:           1"), std::string::npos) << info;
}

// ---- rich text for other programs -----------------------------------------------------------

// Whether a package is one the project declares (then its tool must be there under CI).
bool Declared(const std::string& package) {
  std::ifstream in(std::string(ORV_SOURCE_DIR) + "/scripts/packages.txt");
  std::string line;
  while (std::getline(in, line))
    if (line == package) return true;
  return false;
}

TEST_F(RichEditTest, OtherProgramsReadTheRichTextWritten) {
  auto* e = Make();
  StreamInRtf(e, R"({\rtf1\ansi{\fonttbl{\f0 Arial;}}\f0 Gr\'fc\'dfe {\b aus} K\'f6ln \u-10179?\u-8704?\par zweiter Absatz})");
  const fs::path dir = fs::temp_directory_path() / ("orv-richedit-out-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path file = dir / "text.rtf";
  {
    TFileStream out(Utf8ToString(file.string()), fmCreate);
    e->GetLines()->SaveToStream(&out);
  }
  int checked = 0;
  if (HaveTool("unrtf")) {
    const std::string text = ShellRichEdit("unrtf --text '" + file.string() + "'");
    EXPECT_NE(text.find("aus"), std::string::npos) << text;
    EXPECT_NE(text.find("zweiter Absatz"), std::string::npos) << text;
    ++checked;
  } else if (std::getenv("CI") && Declared("unrtf")) {
    ADD_FAILURE() << "unrtf is declared but not installed";
  }
  if (HaveTool("soffice")) {
    ShellRichEdit("cd '" + dir.string() + "' && " + orv::test::OfficeCommand() + "--convert-to odt text.rtf");
    const std::string xml = ShellRichEdit("unzip -p '" + (dir / "text.odt").string() + "' content.xml");
    EXPECT_NE(xml.find("Gr\xC3\xBC\xC3\x9F" "e"), std::string::npos) << xml.substr(0, 2000);
    EXPECT_NE(xml.find("\xF0\x9F\x98\x80"), std::string::npos);
    EXPECT_NE(xml.find("zweiter Absatz"), std::string::npos);
    ++checked;
  } else if (std::getenv("CI") && Declared("libreoffice-writer")) {
    ADD_FAILURE() << "LibreOffice is declared but not installed";
  }
  fs::remove_all(dir);
  if (checked == 0) ORV_SKIP_WITHOUT_TOOL() << "neither unrtf nor LibreOffice is installed";
}

}  // namespace
