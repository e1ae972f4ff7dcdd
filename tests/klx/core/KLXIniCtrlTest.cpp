// The settings control on its three stores: section rule, coding, typed
// values, lists, object properties; the in-memory INI's extras.
#include "klx/core/KLXIniCtrl.h"

#include <gtest/gtest.h>

#include "KLXTestSupport.h"
#include "klx/core/KLXStrings.h"
#include "platform/classes/TypInfo.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtilsFiles.h"
#include "platform/vcl/Graphics.h"

namespace {

// Every test gets its own registry and Windows folder.
class KLXIniCtrlTest : public ::testing::Test {
 protected:
  // The body creates the config folder but not the registry one. Defaults needs the first, since
  // it expects the INI name to lie directly in it.
  KLXIniCtrlTest()
      : dir("klxini"),
        registry("ORV_REGISTRY_DIR", dir / "registry"),
        config("XDG_CONFIG_HOME", dir / "config") {
    std::filesystem::create_directories(dir / "config");
  }
  String File(const char* leaf) const { return Utf8ToString(dir / leaf); }
  // Points the control at one of its stores, all named after `name`.
  void UseStore(TKLXIniCtrl& ini, TKLXIniTarget target, const std::string& name) const {
    // ppFixed goes with the full path from File(). The control takes that path as it stands, so
    // FileText can open the same file in the scratch folder.
    ini.SetIniPrefix(ppFixed);
    ini.SetIniFile(File((name + ".ini").c_str()));
    // The three stores take their place from the same name: for "Typed" that is Typed.ini for both
    // INI targets and Software\Typed for the registry. Path and prefix are set before the target,
    // so the store is chosen with its location already known.
    ini.SetRegPath(u"Software\\" + Utf8ToString(name));
    ini.SetTarget(target);
  }
  // The concrete stores, without itAuto, which would resolve to one of them. Tests that loop over
  // this table make a fresh control per store.
  static constexpr TKLXIniTarget kStores[] = {itIniFile, itRegistry, itMemIniFile};
  // Reads the raw bytes from disk, past the control. A file that cannot be opened gives an empty
  // string, so a search in the result fails instead of raising an error.
  std::string FileText(const char* leaf) const {
    std::ifstream f(dir / leaf);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }

  // Must stay the first member: both guards are built from it, and C++ initialises members in the
  // order of declaration. Destruction runs the other way, so the guards go before the folder
  // object.
  klxtest::TScratchDir dir;
  klxtest::TEnvGuard registry;
  klxtest::TEnvGuard config;
};

TEST_F(KLXIniCtrlTest, Defaults) {
  TKLXIniCtrl ini(nullptr);
  EXPECT_EQ(ini.GetTarget(), itAuto);
  // itAuto is a setting, not a store; with nothing else configured it resolves to the registry.
  // GetTarget still reports the setting itself.
  EXPECT_EQ(ini.GetTargetInEffect(), itRegistry);
  EXPECT_EQ(ini.GetEncKey(), 61938);
  EXPECT_EQ(ini.GetMaxEntries(), 16);
  // Kept in a variable so that this call comes first. The expected value below calls GetIniFile,
  // and the order in which the arguments of one EXPECT_EQ are evaluated is not fixed.
  const String name = ini.GetIniName();  // names the program's INI file first
  EXPECT_EQ(name, Utf8ToString(dir / "config") + u"/" + ExtractFileName(ini.GetIniFile()));
  EXPECT_EQ(ExtractFileExt(name), u".INI");
  EXPECT_EQ(ini.GetRegPathFull(), KLXDefaultRegPath());
  // The full path gains the closing backslash that was not given.
  ini.SetRegPath(u"Software\\Test");
  EXPECT_EQ(ini.GetRegPathFull(), u"Software\\Test\\");
  // The extension is added where the name has none: "plain" becomes "plain.INI", while "x.cfg"
  // keeps its own.
  ini.SetIniFile(u"plain");
  EXPECT_EQ(ini.GetIniFile(), u"plain.INI");
  ini.SetIniFile(u"x.cfg");
  EXPECT_EQ(ini.GetIniFile(), u"x.cfg");
}

TEST_F(KLXIniCtrlTest, SectionRule) {
  TKLXIniCtrl ini(nullptr);
  ini.SetTarget(itIniFile);
  // With no section asked for and no default set, the rule ends at "Common".
  EXPECT_EQ(ini.GetSectionName(u""), u"Common");
  ini.SetSection(u"Main");
  // Blanks count as an empty name, so the default section set just above steps in.
  EXPECT_EQ(ini.GetSectionName(u"  "), u"Main");
  ini.SetCommon(false);
  ini.SetUser(u"anna");
  EXPECT_EQ(ini.GetSectionName(u"Pos"), u"anna.Pos");
  // The default was "Main", yet GetSection now gives "anna.Pos". GetSectionName is therefore not a
  // pure query: it leaves its result behind as the current section, and the order of these two
  // checks matters.
  EXPECT_EQ(ini.GetSection(), u"anna.Pos");
  ini.SetTarget(itRegistry);
  // The user prefix belongs to the INI file. In the registry the same call gives the bare name,
  // although Common is still false and the user still set.
  EXPECT_EQ(ini.GetSectionName(u"Pos"), u"Pos");
  // "#ROOT" maps to the empty name, which stands for the key at the registry path itself.
  EXPECT_EQ(ini.GetSectionName(u"#ROOT"), u"");
}

TEST_F(KLXIniCtrlTest, PerUserSectionInTheIniFile) {
  TKLXIniCtrl ini(nullptr);
  ini.SetTarget(itIniFile);
  ini.SetIniPrefix(ppFixed);
  ini.SetIniFile(File("u.ini"));
  ini.SetCommon(false);
  ini.SetUser(u"anna");
  ini.WriteString(u"Pos", u"Left", u"10");
  // Looks at the file right after the write with no Save between, so itIniFile has to write
  // through to disk. Reading back through the control alone would not show the prefix, because it
  // applies the same rule both ways.
  EXPECT_NE(FileText("u.ini").find("[anna.Pos]"), std::string::npos);
  EXPECT_EQ(ini.ReadString(u"Pos", u"Left", u""), u"10");
}

TEST_F(KLXIniCtrlTest, TypedValuesOnEveryStore) {
  for (TKLXIniTarget target : kStores) {
    TKLXIniCtrl ini(nullptr);
    UseStore(ini, target, "Typed");
    // Non-ASCII letters show whether a store keeps text beyond plain ASCII.
    ini.WriteString(u"S", u"Text", S("Grüße"));
    ini.WriteInteger(u"S", u"Int", -42);
    ini.WriteBool(u"S", u"Flag", true);
    ini.WriteFloat(u"S", u"Float", 2.5);
    ini.WriteDate(u"S", u"Date", EncodeDate(2014, 1, 15));
    // The time has whole seconds and zero milliseconds, so it can be compared for equality after
    // the round trip through the store.
    ini.WriteDateTime(u"S", u"DateTime", EncodeDateTime(2014, 1, 15, 10, 20, 30, 0));
    ini.WriteTime(u"S", u"Time", EncodeTime(10, 20, 30, 0));
    ini.WritePoint(u"S", u"Point", Point(3, -4));
    ini.WriteColor(u"S", u"Color", clBtnFace);
    TFont font;
    font.SetName(u"Liberation Serif");
    font.SetStyle(TFontStyles{fsItalic});
    ini.WriteFont(u"S", u"Font", &font);
    ini.WriteRect(u"S", u"Rect", Rect(1, 2, 3, 4));
    EXPECT_EQ(ini.ReadString(u"S", u"Text", u""), S("Grüße")) << target;
    EXPECT_EQ(ini.ReadInteger(u"S", u"Int", 0), -42) << target;
    EXPECT_TRUE(ini.ReadBool(u"S", u"Flag", false)) << target;
    // 2.5 has an exact binary form, which allows a comparison without tolerance.
    EXPECT_EQ(ini.ReadFloat(u"S", u"Float", 0), 2.5) << target;
    EXPECT_EQ(ini.ReadDate(u"S", u"Date", 0), EncodeDate(2014, 1, 15)) << target;
    EXPECT_EQ(ini.ReadDateTime(u"S", u"DateTime", 0), EncodeDateTime(2014, 1, 15, 10, 20, 30, 0)) << target;
    EXPECT_EQ(ini.ReadTime(u"S", u"Time", 0), EncodeTime(10, 20, 30, 0)) << target;
    EXPECT_EQ(ini.ReadPoint(u"S", u"Point", Point(0, 0)), Point(3, -4)) << target;
    EXPECT_EQ(ini.ReadColor(u"S", u"Color", clNone), clBtnFace) << target;
    // The default differs from the colour written above, so a value picked up from the wrong entry
    // would show.
    EXPECT_EQ(ini.ReadColor(u"S", u"Missing", clRed), clRed) << target;
    TFont back;
    EXPECT_TRUE(ini.ReadFont(u"S", u"Font", &back)) << target;
    EXPECT_EQ(back.GetName(), u"Liberation Serif") << target;
    EXPECT_EQ(back.GetStyle(), TFontStyles{fsItalic}) << target;
    // A missing font is reported through the result, as there is no default to hand back.
    EXPECT_FALSE(ini.ReadFont(u"S", u"Missing", &back)) << target;
    EXPECT_EQ(ini.ReadRect(u"S", u"Rect", Rect(0, 0, 0, 0)), Rect(1, 2, 3, 4)) << target;
    EXPECT_EQ(ini.ReadInteger(u"S", u"Missing", 7), 7) << target;
    EXPECT_EQ(ini.ReadRect(u"S", u"Missing", Rect(5, 6, 7, 8)), Rect(5, 6, 7, 8)) << target;
    EXPECT_TRUE(ini.ValueExists(u"S", u"Int")) << target;
    EXPECT_TRUE(ini.SectionExists(u"S")) << target;
    ini.DeleteKey(u"S", u"Int");
    EXPECT_FALSE(ini.ValueExists(u"S", u"Int")) << target;
    // Three numbers are a value that exists but does not parse as a rectangle. ReadRect then falls
    // back to the default, unlike ReadDate, which raises for unreadable text.
    ini.WriteString(u"S", u"Bad", u"1,2,3");
    EXPECT_EQ(ini.ReadRect(u"S", u"Bad", Rect(5, 6, 7, 8)), Rect(5, 6, 7, 8)) << target;  // not four numbers
    // Written as text and read as a number: 0x1F is 1 * 16 + 15 = 31.
    ini.WriteString(u"S", u"Hex", u"0x1F");
    EXPECT_EQ(ini.ReadInteger(u"S", u"Hex", 0), 31) << target;
    // The section still holds the other entries here, so this shows that erasing does not need an
    // empty section.
    ini.EraseSection(u"S");
    EXPECT_FALSE(ini.SectionExists(u"S")) << target;
  }
}

TEST_F(KLXIniCtrlTest, RegistryRootAndDatesWithOtherSeparators) {
  TKLXIniCtrl ini(nullptr);
  ini.SetRegPath(u"Software\\Root");
  // No target is set in this test; itAuto leads to the registry, where "#ROOT" puts the value
  // directly under Software\Root.
  ini.WriteString(u"#ROOT", u"Direct", u"yes");
  // A plain TRegistry checks the place independently of the control's own section rule.
  TRegistry reg;
  reg.SetRootKey(HKEY_CURRENT_USER);
  ASSERT_TRUE(reg.OpenKeyReadOnly(u"Software\\Root"));
  EXPECT_EQ(reg.ReadString(u"Direct"), u"yes");

  ini.WriteString(u"D", u"Date", u"15-01-2014");  // German settings: "." is the separator
  EXPECT_EQ(ini.ReadDate(u"D", u"Date", 0), EncodeDate(2014, 1, 15));
  // The entry exists, so the default 0 does not apply; unreadable text raises instead of passing
  // for a missing date.
  ini.WriteString(u"D", u"Bad", u"kein Datum");
  EXPECT_THROW(ini.ReadDate(u"D", u"Bad", 0), EConvertError);
}

TEST_F(KLXIniCtrlTest, CodedValues) {
  struct Case {
    TKLXIniCryptMode mode;
  } cases[] = {{icmKey}, {icmTextKey}, {icmCustom}};
  for (const Case& c : cases) {
    TKLXIniCtrl ini(nullptr);
    ini.SetTarget(itMemIniFile);
    ini.SetEncoded(true);
    ini.SetCryptMode(c.mode);
    if (c.mode == icmCustom) {
      // The handlers change the string in place, so "x" is stored as "<x>".
      ini.OnEncodeString = [](TObject*, String& d) { d = u"<" + d + u">"; };
      // Undoes the encoder by dropping the first and last character. It needs at least two
      // characters, which the encoder guarantees by adding them.
      ini.OnDecodeString = [](TObject*, String& d) { d = d.substr(1, d.size() - 2); };
    }
    ini.WriteString(u"C", u"Pw", S("geheim€"));
    // Reads from the store object behind the control, which skips the decoding and shows what was
    // really stored.
    const String stored = ini.GetMemIniFile()->ReadString(u"C", u"Pw", u"");
    EXPECT_NE(stored, S("geheim€"));
    EXPECT_EQ(ini.ReadString(u"C", u"Pw", u""), S("geheim€")) << c.mode;
    // The default comes back as given and is not decoded. The custom decoder would otherwise turn
    // "dflt" into "fl".
    EXPECT_EQ(ini.ReadString(u"C", u"Missing", u"dflt"), u"dflt") << c.mode;
    if (c.mode == icmTextKey) {
      // The text coding begins with the length and a colon. Seven counts the characters of
      // "geheim€"; as UTF-8 it would be nine bytes. The third character is taken from the result
      // itself, so just the prefix is tested.
      EXPECT_EQ(stored.substr(0, 3), u"7:" + String(1, stored[2]));
      // From the third character on, the codes lie from 48 ("0") to 111 ("o"), a range of 64
      // printable characters.
      for (Char ch : stored.substr(2)) EXPECT_TRUE(ch >= 48 && ch <= 111);
      // No number stands before the colon, so decoding raises rather than returning damaged text.
      ini.GetMemIniFile()->WriteString(u"C", u"Broken", u"x:0000");
      EXPECT_THROW(ini.ReadString(u"C", u"Broken", u""), EConvertError);
    }
    ini.WriteInteger(u"C", u"Int", 5);  // never coded
    EXPECT_EQ(ini.GetMemIniFile()->ReadString(u"C", u"Int", u""), u"5");
  }
  TKLXIniCtrl plain(nullptr);
  plain.SetTarget(itMemIniFile);
  plain.SetEncoded(true);
  plain.SetCryptMode(icmCustom);  // no handlers: unchanged
  plain.WriteString(u"C", u"V", u"x");
  EXPECT_EQ(plain.GetMemIniFile()->ReadString(u"C", u"V", u""), u"x");
}

// The keyed coding can yield any byte. The registry keeps such values whole;
// the INI stores refuse the line breaks they cannot hold rather than lose data.
TEST_F(KLXIniCtrlTest, CodedBytesNoStoreCanHoldAreRefusedNeverLost) {
  struct Case {
    // UTF-8 text that S() converts before writing. These values yield the bytes described beside
    // them under the default mode and key, as the test sets neither; with another default key the
    // table would have to be worked out anew.
    const char* value;
    const char* coded;  // what the key makes of it
    // Marks the values whose coded form an INI line cannot hold. A NUL byte is not among them: all
    // three stores must keep it.
    bool lineBreak;
  } cases[] = {
      {"pw68", "ends in NUL", false},
      {"\xc3\xb1", "a single NUL", false},
      {"\"<x", "NUL inside", false},
      {"\"1x", "CR inside", true},
      {"\"6x", "LF inside", true},
  };
  for (TKLXIniTarget target : kStores) {
    TKLXIniCtrl ini(nullptr);
    UseStore(ini, target, "Coded");
    ini.SetEncoded(true);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.coded) + ", target " + std::to_string(target));
      const String value = S(c.value);
      if (c.lineBreak && target != itRegistry) {
        EXPECT_THROW(ini.WriteString(u"S", u"V", value), EIniFileException);
        // Nothing was stored for this case, so there is nothing to read back.
        continue;
      }
      ini.WriteString(u"S", u"V", value);
      // The default "?" tells a lost entry from one that came back empty.
      EXPECT_EQ(ini.ReadString(u"S", u"V", u"?"), value);
    }
  }
}

TEST_F(KLXIniCtrlTest, StringLists) {
  TKLXIniCtrl ini(nullptr);
  ini.SetTarget(itMemIniFile);
  TStringList list, back;
  list.Add(u"one");
  list.Add(u"");
  list.Add(u"three");
  ini.WriteString(u"L", u"Other", u"lost");
  ini.WriteStrings(u"L", u"Item", &list);
  TStringList names;
  ini.ReadSection(u"L", &names);
  // Three names for three items: the empty item gets an entry too, and "Other" is gone.
  EXPECT_EQ(names.GetCount(), 3);  // the section was erased first
  ini.ReadStrings(u"L", u"Item", &back);
  ASSERT_EQ(back.GetCount(), 1);  // reading stops at the first empty entry
  EXPECT_EQ(back.GetStrings(0), u"one");

  ini.SetAlphaCounter(true);
  // With letters as counters 30 is out of reach, and the call is ignored: the limit stays at 16
  // and is not cut to 26.
  ini.SetMaxEntries(30);
  EXPECT_EQ(ini.GetMaxEntries(), 16);
  ini.SetMaxEntries(20);
  EXPECT_EQ(ini.GetMaxEntries(), 20);
  list.SetStrings(1, u"two");
  // The last argument limits the output to two of the three items. The counter letter follows the
  // prefix "E", giving EA and EB.
  ini.WriteStringsExt(u"A", u"E", &list, 2);
  EXPECT_EQ(ini.GetMemIniFile()->ReadString(u"A", u"EA", u""), u"one");
  EXPECT_EQ(ini.GetMemIniFile()->ReadString(u"A", u"EB", u""), u"two");
  EXPECT_FALSE(ini.GetMemIniFile()->ValueExists(u"A", u"EC"));

  ini.SetAlphaCounter(false);
  ini.SetMaxEntries(40);
  // Here the limit of 40 was accepted while numbers were in use. Switching to letters cuts it to
  // 26, one entry per letter.
  ini.SetAlphaCounter(true);
  EXPECT_EQ(ini.GetMaxEntries(), 26);

  TStringList colors;
  colors.Add(u"clText=clBlack");
  // A line without "=" has no name to store it under; it is left out, and its neighbours keep
  // their order.
  colors.Add(u"no value here");
  colors.Add(u"clBack=$00FF00");
  ini.WriteColorList(u"Colors", &colors);
  TStringList read;
  ini.ReadColorList(u"Colors", &read);
  EXPECT_EQ(read.GetText(), u"clText=clBlack\r\nclBack=$00FF00\r\n");
}

// A class with published properties of each stored kind.
enum TSampleMode { smOne, smTwo, smThree };
// Each property kind is backed by a public field, so the test can set and check values without
// going through the accessors that the control uses.
class TSampleSettings : public TPersistent {
  ORV_CLASS(TSampleSettings, TPersistent)

 public:
  Integer GetCount() const { return FCount; }
  void SetCount(Integer v) { FCount = v; }
  TSampleMode GetMode() const { return FMode; }
  void SetMode(TSampleMode v) { FMode = v; }
  double GetScale() const { return FScale; }
  void SetScale(double v) { FScale = v; }
  String GetTitle() const { return FTitle; }
  void SetTitle(const String& v) { FTitle = v; }
  // Has no default and is not zero, so the rule for unwritten defaults would not hold it back; it
  // stays out for want of a setter.
  Integer GetReadOnly() const { return 9; }

  // Must equal the default given to the Count property below. If the two differed, a fresh object
  // would write Count and the first check in ObjectProperties would fail.
  Integer FCount = 3;
  TSampleMode FMode = smOne;
  double FScale = 0;
  String FTitle;
};

}  // namespace

// The names stand in the order of the enumerators.
ORV_ENUM_TYPEINFO(TSampleMode, u"smOne", u"smTwo", u"smThree")

ORV_CLASS_IMPL_PUBLISHED(TSampleSettings, TPersistent) {
  // Count and Mode carry explicit defaults. Scale and Title have none, so for them zero and the
  // empty string take that part.
  p.Int("Count", &TSampleSettings::GetCount, &TSampleSettings::SetCount, 3)
      .Enum("Mode", &TSampleSettings::GetMode, &TSampleSettings::SetMode, smOne)
      .Float("Scale", &TSampleSettings::GetScale, &TSampleSettings::SetScale)
      .Str("Title", &TSampleSettings::GetTitle, &TSampleSettings::SetTitle)
      .Int("ReadOnly", &TSampleSettings::GetReadOnly, nullptr);
}

namespace {

TEST_F(KLXIniCtrlTest, ObjectProperties) {
  for (TKLXIniTarget target : {itMemIniFile, itRegistry}) {
    TKLXIniCtrl ini(nullptr);
    ini.SetRegPath(u"Software\\Objects");
    ini.SetTarget(target);
    TSampleSettings defaults;
    ini.WriteObject(u"O", &defaults);
    TStringList names;
    ini.ReadSection(u"O", &names);
    EXPECT_EQ(names.GetCount(), 0) << target;  // defaults, zero and empty values are not written

    TSampleSettings s;
    s.FCount = 12;
    s.FMode = smThree;
    s.FScale = 1.25;
    s.FTitle = S("Überschrift");
    ini.WriteObject(u"O", &s);
    ini.ReadSection(u"O", &names);
    // Count, Mode, Scale and Title; ReadOnly is missing although its value is 9.
    EXPECT_EQ(names.GetCount(), 4) << target;
    // Starts from the defaults, which differ from what was saved in all four properties, so a
    // match has to come from the store.
    TSampleSettings back;
    ini.ReadObject(u"O", &back);
    EXPECT_EQ(back.FCount, 12) << target;
    EXPECT_EQ(back.FMode, smThree) << target;
    EXPECT_EQ(back.FScale, 1.25) << target;
    EXPECT_EQ(back.FTitle, S("Überschrift")) << target;
  }
}

TEST_F(KLXIniCtrlTest, MemoryStoreLifecycle) {
  {
    // The inner block closes the stream, and so flushes the text to disk, before the control opens
    // the file.
    std::ofstream f(dir / "mem.ini");
    f << "[A]\nx=1\n";
  }
  TKLXIniCtrl ini(nullptr);
  ini.SetIniPrefix(ppFixed);
  ini.SetIniFile(File("mem.ini"));
  ini.SetTarget(itMemIniFile);
  EXPECT_EQ(ini.ReadString(u"A", u"x", u""), u"1");
  ini.WriteString(u"A", u"x", u"2");
  ini.Load();  // read again: the change is gone
  EXPECT_EQ(ini.ReadString(u"A", u"x", u""), u"1");
  ini.WriteString(u"A", u"x", u"3");
  // The change to "3" lived in memory; the file still says 1, and that is what the next read
  // finds.
  ini.SetTarget(itIniFile);  // without Save the change is lost
  EXPECT_EQ(ini.GetMemIniFile(), nullptr);
  EXPECT_EQ(ini.ReadString(u"A", u"x", u""), u"1");
  // Coming back to the memory store starts a new in-memory copy of the file.
  ini.SetTarget(itMemIniFile);
  ini.WriteString(u"A", u"x", u"4");
  // Has to run before the target changes, since leaving the memory store drops it.
  ini.Save();
  ini.SetTarget(itIniFile);
  EXPECT_EQ(ini.ReadString(u"A", u"x", u""), u"4");
  ini.SetTarget(itMemIniFile);
  ini.Clear();
  EXPECT_FALSE(ini.SectionExists(u"A"));
}

TEST(KLXMemIniFile, NormalizeRenameAndLoad) {
  TKLXMemIniFile mem(u"");
  TStringStream text(std::string_view(
      "[Main] ; note\r\nname = value ; comment\r\n;only comment\r\nkey;x=1\r\nk;y = 2 ; two\r\n"));
  mem.LoadFromStream(&text);
  // Line by line: "name = value ; comment" becomes "name=value", the pure comment becomes an empty
  // line that stays in place, "key;x=1" keeps the semicolon in its name, and "k;y = 2 ; two"
  // becomes "k;y=2".
  mem.Normalize(u";", true);  // in a value line only the text after "=" holds comments
  TStringList lines;
  mem.GetStrings(&lines);
  EXPECT_EQ(lines.GetText(), u"[Main]\r\nname=value\r\n\r\nkey;x=1\r\nk;y=2\r\n");
  // The section is spelled "Main" in the text, so the search ignores case.
  mem.RenameSection(u"main", u"Haupt");
  EXPECT_EQ(mem.ReadString(u"Haupt", u"name", u""), u"value");
  // Renaming a section that does not exist must not create the new one.
  mem.RenameSection(u"Missing", u"X");
  EXPECT_FALSE(mem.SectionExists(u"X"));
}

}  // namespace
