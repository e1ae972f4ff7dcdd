// Text converters: the registry list and its dialog filter, loading modules
// with missing entry points or a failing start, and import and export
// through the test converter modules (converter/kftestconverter.cpp),
// including failed conversions and a module that claims more bytes than its
// transfer block holds.
#include "keyflow/richedit/kfrtfconverters.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "keyflow/common/KFStrings.h"
#include "platform/os/Registry.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/vcl/Dialogs.h"
#include "tests/keyflow/richedit/KfRichEditTestSupport.h"
#include "tests/platform/os/OsTestSupport.h"

namespace fs = std::filesystem;

namespace {

// Runs text converters from registry entry to finished document: a test registers a module under a
// format class, the edit's Import or Export looks the class up and runs the module, and the test
// compares the text, the error raised and the calls the module logged. Module gives the path of
// one variant of the test module, so the variant's name picks the behaviour. The fixture sends the
// registry and the log to a temporary directory through environment variables, so entries must be
// added after SetUp and before a list is built or a document converted. Some tests skip the
// registry and load a module directly.
String Module(const char* variant) {
  return Utf8ToString(std::string(KFTESTCONV_DIR) + "/libkftestconv_" + variant + ".so");
}

class KfRtfConvertersTest : public KfRichEditTestBase {
 protected:
  void SetUp() override {
    KfRichEditTestBase::SetUp();
    // Each test thus starts with no converters, and entries registered on the machine do not show.
    FRegistry.emplace("ORV_REGISTRY_DIR", FTemp.Path() / "registry");
    FLog.emplace("KFTESTCONV_LOG", FTemp.Path() / "calls.log");
    // Message boxes are answered at once, so none holds up the run, and their texts are kept for
    // the tests to compare.
    SetModalAnswerer([this](const TModalRequest& r) {
      FMessages.push_back(StringToUtf8(r.Text));
      return mrOk;
    });
  }
  void TearDown() override {
    // The base class cleans up while both variables are still set; only then do the guards let go,
    // in reverse order.
    KfRichEditTestBase::TearDown();
    FLog.reset();
    FRegistry.reset();
  }
  // One converter entry; a null value is left out.
  static void AddConverter(const char16_t* list, const char16_t* formatClass, const char16_t* name,
                           const std::optional<String>& path, const char16_t* extensions) {
    TRegistry reg(KEY_ALL_ACCESS);
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    // The key is created if it is missing. A failure here leaves only this helper, and the calling
    // test goes on.
    ASSERT_TRUE(reg.OpenKey(String(kfConverterRegPath) + list + u"\\" + formatClass, true));
    if (name) reg.WriteString(u"Name", name);
    if (path) reg.WriteString(u"Path", *path);
    if (extensions) reg.WriteString(u"Extensions", extensions);
    reg.CloseKey();
  }
  fs::path WriteFile(const char* name, const std::string& content) {
    const fs::path p = FTemp.Path() / name;
    // The temporary stream closes at the end of the statement, so the content is on disk before
    // the path is returned. Binary mode keeps the bytes as given.
    std::ofstream(p, std::ios::binary) << content;
    return p;
  }
  std::string Calls() const { return ReadFile(FTemp.Path() / "calls.log"); }
  TkfCustomRichEdit* Edit() {
    auto* edit = Make<TkfCustomRichEdit>();
    edit->SetBounds(10, 10, 360, 200);
    return edit;
  }

  // Declared before the guards, so the directory is destroyed after them.
  TempDir FTemp;
  std::optional<EnvGuard> FRegistry;
  std::optional<EnvGuard> FLog;
  std::vector<std::string> FMessages;
};

// An extension holding a separator of the dialog's filter list would split
// the filter or shift the pairs after it: it is left out, the others stay.
TEST_F(KfRtfConvertersTest, ExtensionsWithFilterSeparatorsAreLeftOut) {
  // Split at blanks, the value gives four extensions. "j;td" holds the sign between patterns and
  // "x|y" the one between filter parts, which leaves doc and rtf.
  AddConverter(u"Import", u"Odd", u"Łódź", String(u"/opt/conv/odd.so"), u"j;td doc x|y rtf");
  TkfRtfConverterList list(true);
  ASSERT_EQ(list.Description->GetCount(), 1);
  EXPECT_EQ(list.Filters->Get(0), u"*.doc;*.rtf");
  EXPECT_EQ(list.FilterList, u"Łódź (*.doc;*.rtf)|*.doc;*.rtf");
}

TEST_F(KfRtfConvertersTest, ListsUsableEntriesSortedWithTheirFilters) {
  AddConverter(u"Import", u"MSWord8", u"Word 97", String(u"/opt/conv/word.so"), u"doc dot");
  AddConverter(u"Import", u"NoPath", u"Lost", std::nullopt, u"txt");
  AddConverter(u"Import", u"NoName", nullptr, String(u"/opt/conv/noname.so"), u"txt");
  AddConverter(u"Import", u"PlainA", u"Plain", String(u"/opt/conv/a.so"), u"txt");
  AddConverter(u"Import", u"PlainB", u"Plain", String(u"/opt/conv/b.so"), u"asc");
  // Two blanks in a row end the reading: the filter expected below is "*.doc" alone, without rtf.
  AddConverter(u"Import", u"Alpha", u"Alpha", String(u"/opt/conv/alpha.so"), u"doc  rtf");
  AddConverter(u"Export", u"Other", u"Only for export", String(u"/opt/conv/x.so"), u"x");
  {
    // A value of another type: the entry is skipped, not raised.
    TRegistry reg(KEY_ALL_ACCESS);
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey(String(kfConverterRegPath) + u"Import\\Broken", true));
    reg.WriteInteger(u"Name", 7);
    reg.WriteString(u"Path", u"/opt/conv/broken.so");
  }

  TkfRtfConverterList list(true);
  // Seven entries stand under Import. Those without a path, without a name and with a number as
  // name drop out, and the export entry does not count here.
  ASSERT_EQ(list.Description->GetCount(), 4);
  struct Row {
    const char16_t* description;
    const char16_t* formatClass;
    const char16_t* filter;
  };
  // The order of two equal names is left open, so those rows check only the description.
  const Row rows[] = {
      {u"Alpha", u"Alpha", u"*.doc"},
      {u"Plain", nullptr, nullptr},
      {u"Plain", nullptr, nullptr},
      {u"Word 97", u"MSWord8", u"*.doc;*.dot"},
  };
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(list.Description->Get(i), rows[i].description) << i;
    EXPECT_EQ(list.RawDescription->Get(i), rows[i].description) << i;
    if (rows[i].formatClass) {
      EXPECT_EQ(list.FormatClass->Get(i), rows[i].formatClass) << i;
      EXPECT_EQ(list.Filters->Get(i), rows[i].filter) << i;
    }
  }
  // The two converters of one name each keep their own path, class and filter.
  const int a = list.FormatClass->Get(1) == u"PlainA" ? 1 : 2;
  // The two entries of equal name take indexes 1 and 2 in some order, which add up to 3: if PlainA
  // is at 2, PlainB is at 1.
  const int b = 3 - a;
  EXPECT_EQ(list.LibPath->Get(a), u"/opt/conv/a.so");
  EXPECT_EQ(list.Filters->Get(a), u"*.txt");
  EXPECT_EQ(list.FormatClass->Get(b), u"PlainB");
  EXPECT_EQ(list.LibPath->Get(b), u"/opt/conv/b.so");
  EXPECT_EQ(list.Filters->Get(b), u"*.asc");
  EXPECT_EQ(list.LibPath->Get(3), u"/opt/conv/word.so");
  // The filter is made of description and pattern pairs. The middle part is built from the list's
  // own filters because the order of the two is open.
  EXPECT_EQ(list.FilterList, u"Alpha (*.doc)|*.doc|Plain (" + list.Filters->Get(1) + u")|" + list.Filters->Get(1) +
                                 u"|Plain (" + list.Filters->Get(2) + u")|" + list.Filters->Get(2) +
                                 u"|Word 97 (*.doc;*.dot)|*.doc;*.dot");

  TkfRtfConverterList exports(false);
  ASSERT_EQ(exports.Description->GetCount(), 1);
  EXPECT_EQ(exports.FormatClass->Get(0), u"Other");

  // A caller's application name goes into the description only.
  TkfRtfConverterList named(false);
  // The constructor read the export entries; this call reads the import ones and adds the
  // application name to their descriptions.
  named.GetConverterList(HKEY_LOCAL_MACHINE, kfConverterRegPath, u"Wizard", true);
  EXPECT_NE(kfIndexOfText(named.Description.get(), u"Word 97 - Wizard"), -1);
  const int w = kfIndexOfText(named.Description.get(), u"Word 97 - Wizard");
  // The lists run in parallel, so the index found in one serves for the other.
  EXPECT_EQ(named.RawDescription->Get(w), u"Word 97");
}

TEST_F(KfRtfConvertersTest, NoRegisteredConvertersListNothing) {
  TkfRtfConverterList list(true);
  EXPECT_EQ(list.Description->GetCount(), 0);
  EXPECT_EQ(list.FilterList, u"");
}

TEST_F(KfRtfConvertersTest, ModulesThatCannotServeAreReportedAndUnloaded) {
  struct Case {
    String path;
    const char* message;  // nullptr: loads without a message
    bool loaded;
    // Whether the module's closing call is expected in the log. It is due even when the start
    // failed or an entry point is missing, once the module itself could be loaded.
    bool uninitialised;
  };
  const Case cases[] = {
      {Module("full"), nullptr, true, true},
      {Utf8ToString((FTemp.Path() / "missing.so").string()), "Unable to load library ", false, false},
      {Module("no_import"), "Unable to initialize library (required entry points missing)", false, true},
      {Module("init_fails"), "Unable to initialize library (initialization failed)", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.path));
    FMessages.clear();
    // A closing call logged by the previous case must not count for this one.
    fs::remove(FTemp.Path() / "calls.log");
    {
      // The inner block destroys the converter before the log is read below; the closing call
      // would otherwise not be there yet.
      TkfRTFConverter converter(nullptr, c.path);
      EXPECT_EQ(converter.IsLoaded(), c.loaded);
      EXPECT_EQ(converter.ForeignToRtf32 != nullptr, c.loaded);
      if (c.message) {
        ASSERT_EQ(FMessages.size(), 1u);
        // Only the beginning is compared, since the load error goes on after it.
        EXPECT_EQ(FMessages[0].rfind(c.message, 0), 0u) << FMessages[0];
      } else {
        EXPECT_TRUE(FMessages.empty());
      }
      // A converter without entry points converts nothing and does not crash.
      if (!c.loaded) {
        auto* edit = Edit();
        edit->GetLines()->SetText(u"bleibt");
        EXPECT_EQ(converter.ForeignToRTF(edit, u"/nowhere", u""), fceWrongFileType);
        EXPECT_EQ(converter.RTFToForeign(edit, u"/nowhere", u""), fceWrongFileType);
        EXPECT_FALSE(converter.IsKnownFormat(u"/nowhere"));
        EXPECT_EQ(Plain(edit), u"bleibt");
      }
    }
    EXPECT_EQ(Calls().find("uninit") != std::string::npos, c.uninitialised) << Calls();
  }
}

TEST_F(KfRtfConvertersTest, ImportRunsTheMatchingConverter) {
  AddConverter(u"Import", u"KFT", u"KF Text", Module("full"), u"kft");
  // A second converter of another class must not be picked; it lacks export.
  AddConverter(u"Import", u"KFX", u"KF Text (other)", Module("no_export"), u"kfx");
  // More than one transfer block of rich text.
  std::string doc = "KFTEXT\n*Titel\n";
  // The lines are 32 to 34 bytes long and come to 20290 bytes, more than one 16 KiB block. Braces
  // are syntax in RTF, so they survive only if they are escaped on the way.
  for (int i = 0; i < 600; ++i) doc += "Zeile " + std::to_string(i) + " mit {Klammern} und Text\n";
  const fs::path file = WriteFile("doc.kft", doc);
  auto* edit = Edit();
  edit->Import(u"KFT", Utf8ToString(file.string()));

  // The title and 600 lines make 601; an empty line at the end is allowed for.
  EXPECT_EQ(edit->GetLines()->GetCount() >= 601, true);
  EXPECT_EQ(edit->GetLines()->Get(0), u"Titel");
  EXPECT_NE(Plain(edit).find(u"Zeile 599 mit {Klammern} und Text"), String::npos);
  SelectRange(edit, 0, 5);
  EXPECT_TRUE(edit->GetSelAttributes()->GetStyle().Contains(fsBold));
  // This range lies in the second line, past the five letters of the title and its break, so the
  // bold must have ended.
  SelectRange(edit, 7, 12);
  EXPECT_FALSE(edit->GetSelAttributes()->GetStyle().Contains(fsBold));

  const std::string calls = Calls();
  EXPECT_NE(calls.find("init window /"), std::string::npos) << calls;
  // The line break in the searched text matters: it proves that both values are empty.
  EXPECT_NE(calls.find("import " + file.string() + " class= subset=\n"), std::string::npos) << calls;
  // The module has been closed by the time Import returns.
  EXPECT_NE(calls.find("uninit"), std::string::npos);
}

TEST_F(KfRtfConvertersTest, FailedImportKeepsTheContentAndRaises) {
  struct Case {
    const char* variant;
    const char16_t* format;
    const char* document;
    int code;
    const char16_t* message;
  };
  // The same code, -5, comes with the module's own wording from one variant and a general text
  // from another. An empty message still has to arrive as an exception.
  const Case cases[] = {
      {"full", u"KFT", "KFTEXT\nhalb\n!fail -5\nnie\n", -5, u"KFTEXT converter error -5"},
      {"no_export", u"KFT", "KFTEXT\nhalb\n!fail -5\n", -5, u"Invalid data in conversion file"},
      {"no_export", u"KFT", "anderes Format\n", -14, u"Wrong file type for this converter"},
      {"silent_errors", u"KFT", "KFTEXT\n!fail -2\n", -2, u""},
      // The format class compares exactly; no converter is an error of its own.
      {"full", u"kft", "KFTEXT\nx\n", fceWrongFileType, u"No converter is installed for the format kft"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.variant) + " " + c.document);
    // The previous case's entry is removed, so only this variant is registered.
    fs::remove_all(FTemp.Path() / "registry");
    AddConverter(u"Import", u"KFT", u"KF Text", Module(c.variant), u"kft");
    const fs::path file = WriteFile("doc.kft", c.document);
    auto* edit = Edit();
    // Italic text serves as the old content, so the test also notices if only the characters were
    // kept and the formatting lost.
    LoadRtf(edit, "{\\rtf1 {\\i vorher}\\par}");
    try {
      edit->Import(c.format, Utf8ToString(file.string()));
      // Reached only when Import returns normally, which would let a failed conversion pass
      // unnoticed.
      ADD_FAILURE() << "no error";
    } catch (const EkfRTFError& e) {
      EXPECT_EQ(e.ErrorCode(), c.code);
      EXPECT_EQ(e.Message(), c.message);
    }
    // Some documents have a good line, "halb", before the failing one. None of it may show, so a
    // partly converted document must not replace the old text.
    EXPECT_EQ(Plain(edit), u"vorher");
    SelectRange(edit, 0, 3);
    EXPECT_TRUE(edit->GetSelAttributes()->GetStyle().Contains(fsItalic));
  }
}

TEST_F(KfRtfConvertersTest, OutputBeyondTheTransferBlockIsCutToIt) {
  AddConverter(u"Import", u"KFT", u"KF Text", Module("full"), u"kft");
  // The module reports four blocks' worth of bytes from one 16 KiB block (of blanks).
  const fs::path file = WriteFile("doc.kft", "KFTEXT\nvorne\n!overclaim\nhinten\n");
  auto* edit = Edit();
  edit->Import(u"KFT", Utf8ToString(file.string()));
  const String text = Plain(edit);
  EXPECT_EQ(text.rfind(u"vorne", 0), 0u);
  // The line after the false count must still arrive, so cutting the block does not end the
  // conversion.
  EXPECT_NE(text.find(u"hinten"), String::npos);
  // One block of blanks is the most that may come through; the 40 leaves room for the two short
  // lines and their breaks.
  EXPECT_LE(text.size(), static_cast<std::size_t>(kfConverterBufferSize) + 40);
}

TEST_F(KfRtfConvertersTest, ExportHandsTheWholeRichTextToTheConverter) {
  AddConverter(u"Export", u"KFT", u"KF Text", Module("full"), u"kft");
  // Registered for export although its module cannot write, which sets up the failure tested at
  // the end.
  AddConverter(u"Export", u"KFX", u"Import only", Module("no_export"), u"kfx");
  auto* edit = Edit();
  std::string rtf = "{\\rtf1 {\\b fett}\\par ";
  for (int i = 0; i < 1500; ++i) rtf += "Absatz " + std::to_string(i) + "\\par ";
  LoadRtf(edit, rtf + "}");
  // Read back from the edit because it writes RTF of its own, not the text that was loaded.
  const std::string expected = edit->GetRTFText();
  // More than two blocks guarantees at least three transfers, so a full block between the first
  // and the last is covered.
  ASSERT_GT(expected.size(), static_cast<std::size_t>(2 * kfConverterBufferSize));

  const fs::path out = FTemp.Path() / "out.kft";
  edit->Export(u"KFT", Utf8ToString(out.string()));
  // The module writes a marker line and then the bytes it was handed, so a block lost, repeated or
  // cut short shows.
  EXPECT_EQ(ReadFile(out), "KFRTF\n" + expected);
  EXPECT_NE(Calls().find("export " + out.string() + " class=\n"), std::string::npos);

  // A converter that cannot write its format.
  try {
    edit->Export(u"KFX", Utf8ToString((FTemp.Path() / "out.kfx").string()));
    ADD_FAILURE() << "no error";
  } catch (const EkfRTFError& e) {
    EXPECT_EQ(e.ErrorCode(), -14);
    EXPECT_EQ(e.Message(), u"Wrong file type for this converter");
  }
  // A refused export must not leave an empty file behind.
  EXPECT_FALSE(fs::exists(FTemp.Path() / "out.kfx"));
  EXPECT_THROW(edit->Export(u"None", Utf8ToString(out.string())), EkfRTFError);
}

// File names in any script reach the converter as the file system names
// them: each document is read from, and written to, its own file.
TEST_F(KfRtfConvertersTest, PathsInAnyScriptReachTheConverterUnchanged) {
  AddConverter(u"Import", u"KFT", u"KF Text", Module("full"), u"kft");
  AddConverter(u"Export", u"KFT", u"KF Text", Module("full"), u"kft");
  int n = 0;
  for (const char* name : {"Größe.kft", "Zażółć.kft", "Съешь.kft", "Ёжики.kft", "日本語.kft", "שלום.kft", "😀.kft"}) {
    SCOPED_TRACE(name);
    auto* edit = Edit();
    // The number differs from file to file, so a document read from the wrong one is noticed.
    const std::string text = "Datei " + std::to_string(++n);
    const fs::path in = WriteFile(name, "KFTEXT\n" + text + "\n");
    edit->Import(u"KFT", Utf8ToString(in.string()));
    EXPECT_EQ(Plain(edit), Utf8ToString(text));
    const fs::path out = FTemp.Path() / (std::string("out-") + name);
    edit->Export(u"KFT", Utf8ToString(out.string()));
    // The edit still holds the text just imported, so both directions are tested with one name.
    EXPECT_EQ(ReadFile(out), "KFRTF\n" + edit->GetRTFText());
    // The temporary converter lives until the end of the statement, long enough for the module to
    // answer.
    EXPECT_TRUE(TkfRTFConverter(nullptr, Module("full")).IsKnownFormat(Utf8ToString(in.string())));
  }
  // Nothing went to another file.
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(FTemp.Path()))
    if (entry.path().extension() == ".kft") ++files;
  // Seven names, each with one file read and one written. If two names had been garbled into the
  // same one, there would be fewer; a stray copy would make more.
  EXPECT_EQ(files, 14u);
}

TEST_F(KfRtfConvertersTest, KnownFormatAsksTheModule) {
  // One loaded module answers all three questions below.
  TkfRTFConverter converter(nullptr, Module("full"));
  EXPECT_TRUE(converter.IsKnownFormat(Utf8ToString(WriteFile("a.kft", "KFTEXT\nx\n").string())));
  EXPECT_FALSE(converter.IsKnownFormat(Utf8ToString(WriteFile("b.txt", "Text\n").string())));
  // A file that does not exist is simply not a known format; no error is raised.
  EXPECT_FALSE(converter.IsKnownFormat(Utf8ToString((FTemp.Path() / "none").string())));
  EXPECT_NE(Calls().find("class=\n"), std::string::npos);
}

}  // namespace
