// TKLXIniCtrl and its stores.
#include "klx/core/KLXIniCtrl.h"

#include <cstring>

#include "klx/core/KLXStrings.h"
#include "klx/core/KLXSysInfo.h"
#include "platform/classes/ClassRegistry.h"
#include "platform/classes/TypInfo.h"
#include "platform/os/Processes.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/SysUtilsFiles.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/Graphics.h"

// Reads and writes settings by section and name, in an INI file, an in-memory INI or the registry.
// As a rule a call forms the stored section with GetSectionName, which also remembers it for later
// calls with a blank section, and gets a store from OpenStore that lives for that call only.
// Dates, times, colours, fonts, points and rectangles travel as text through ReadString and
// WriteString, which also apply the coding; integers and booleans are not coded. The in-memory INI
// outlives the calls: it stays in FMemIniFile and reaches the disk with Save.
ORV_ENUM_TYPEINFO(TKLXPathPrefix, u"ppWindows", u"ppSystem", u"ppProgram", u"ppFixed")
ORV_ENUM_TYPEINFO(TKLXRegRootKey, u"rpClassesRoot", u"rpCurrentUser", u"rpLocalMachine", u"rpUsers",
                  u"rpCurrentConfig", u"rpDynData")
ORV_ENUM_TYPEINFO(TKLXIniTarget, u"itIniFile", u"itRegistry", u"itAuto", u"itMemIniFile")
ORV_ENUM_TYPEINFO(TKLXIniCryptMode, u"icmKey", u"icmTextKey", u"icmCustom")
ORV_ENUM_TYPEINFO(TKLXIniUse, u"ioUseLink", u"ioUseGlobal", u"ioNone")

ORV_CLASS_IMPL(TKLXMemIniFile, TMemIniFile)
ORV_CLASS_IMPL(TKLXRegIniFile, TRegIniFile)
ORV_COMPONENT_IMPL_PUBLISHED(TKLXIniCtrl, TKLXCustomComponent) {
  p.Str("About", &TKLXIniCtrl::GetAbout, &TKLXIniCtrl::SetAbout)
      .Bool("Common", &TKLXIniCtrl::GetCommon, &TKLXIniCtrl::SetCommon, true)
      .Bool("NetUser", &TKLXIniCtrl::GetNetUser, &TKLXIniCtrl::SetNetUser, false)
      .Str("IniFile", &TKLXIniCtrl::GetIniFile, &TKLXIniCtrl::SetIniFile)
      .Str("User", &TKLXIniCtrl::GetUser, &TKLXIniCtrl::SetUser)
      .Enum("IniPrefix", &TKLXIniCtrl::GetIniPrefix, &TKLXIniCtrl::SetIniPrefix, ppWindows)
      .Enum("RegRoot", &TKLXIniCtrl::GetRegRoot, &TKLXIniCtrl::SetRegRoot, rpCurrentUser)
      .Str("RegPath", &TKLXIniCtrl::GetRegPath, &TKLXIniCtrl::SetRegPath)
      .Bool("AlphaCounter", &TKLXIniCtrl::GetAlphaCounter, &TKLXIniCtrl::SetAlphaCounter, false)
      .Int("MaxEntries", &TKLXIniCtrl::GetMaxEntries, &TKLXIniCtrl::SetMaxEntries, 16)
      .Enum("Target", &TKLXIniCtrl::GetTarget, &TKLXIniCtrl::SetTarget, itAuto)
      .Int("EncKey", &TKLXIniCtrl::GetEncKey, &TKLXIniCtrl::SetEncKey, 61938)
      .Bool("Encoded", &TKLXIniCtrl::GetEncoded, &TKLXIniCtrl::SetEncoded, false)
      .Enum("CryptMode", &TKLXIniCtrl::GetCryptMode, &TKLXIniCtrl::SetCryptMode, icmKey)
      .Event("OnEncodeString", &TKLXIniCtrl::OnEncodeString)
      .Event("OnDecodeString", &TKLXIniCtrl::OnDecodeString);
}
// Form data creates it by its class name.
ORV_UNIT(TKLXIniCtrlClass, UnitLevel::KlxCore, 5, [] { RegisterClass(TKLXIniCtrl::StaticClass()); },
         [] { UnRegisterClass(TKLXIniCtrl::StaticClass()); });

ORV_UNIT(KLXIniCtrl, UnitLevel::KlxCore, 40, [] {}, [] {});

namespace {

constexpr char16_t kIniExtension[] = u".INI";
constexpr char16_t kCommonSection[] = u"Common";
// As a registry section this means the RegPath key itself: GetSectionName turns it into an empty
// section, and WithSection then works without a sub-key.
constexpr char16_t kRootSection[] = u"#ROOT";
constexpr Char kRegDelimiter = u'\\';
// One letter per entry, A to Z; CounterText has no form with two letters.
constexpr int kAlphaEntries = 26;

// Integers as the INI stores read them: decimal, "$" hexadecimal or "0x" hexadecimal.
Integer IniTextToInt(const String& text, Integer def) {
  const String t = KLXTrim(text);
  // "0x1F" becomes "$1F" and gives 31. A bare "0x" is too short for this branch.
  if (t.size() > 2 && t[0] == u'0' && (t[1] == u'x' || t[1] == u'X')) return StrToIntDef(u"$" + t.substr(2), def);
  return StrToIntDef(t, def);
}

}  // namespace

HKEY KLXRegRootKeyHandle(TKLXRegRootKey root) {
  switch (root) {
    case rpClassesRoot: return HKEY_CLASSES_ROOT;
    case rpCurrentUser: return HKEY_CURRENT_USER;
    case rpLocalMachine: return HKEY_LOCAL_MACHINE;
    case rpUsers: return HKEY_USERS;
    case rpCurrentConfig: return HKEY_CURRENT_CONFIG;
    case rpDynData: return HKEY_DYN_DATA;
  }
  // Only a value outside the enumeration gets here.
  return HKEY_CURRENT_USER;
}

// ---- TKLXMemIniFile ----

TKLXMemIniFile::~TKLXMemIniFile() { Clear(); }

void TKLXMemIniFile::LoadFromStream(TStream* stream) {
  Clear();
  TStringList lines;
  lines.LoadFromStream(stream);
  // The lines replace the entries in memory only; the file changes at the next UpdateFile.
  SetStrings(&lines);
}

// Rewrites the lines without comments and stray blanks: with the token ";" and trimValue, "Name =
// 5 ; note" becomes "Name=5". Without trimValue the blanks around the value stay, while those
// around the name still go. An empty token cuts nothing.
void TKLXMemIniFile::Normalize(const String& remToken, bool trimValue) {
  TStringList lines;
  GetStrings(&lines);
  Clear();
  for (Integer i = 0; i < lines.GetCount(); ++i) {
    String line = lines.GetStrings(i);
    const std::size_t eq = line.find(u'=');
    // Section headers and other lines without "=": "[Main] ; note" becomes "[Main]", and a line
    // that starts with the token becomes empty. Lines without the token are kept as they are.
    if (eq == String::npos) {
      const std::size_t rem = remToken.empty() ? String::npos : line.find(remToken);
      if (rem != String::npos) line = KLXTrim(line.substr(0, rem));
    } else {
      // A comment starts in the value only: a name may hold the token itself.
      const std::size_t rem = remToken.empty() ? String::npos : line.find(remToken, eq + 1);
      // In "Name = 5 ; note" eq is 5 and rem is 9, so the three characters " 5 " are taken as the
      // value.
      const std::size_t end = rem == String::npos ? line.size() : rem;
      String value = line.substr(eq + 1, end - eq - 1);
      if (trimValue) value = KLXTrim(value);
      line = KLXTrim(line.substr(0, eq)) + u"=" + value;
    }
    lines.SetStrings(i, line);
  }
  SetStrings(&lines);
}

void TKLXMemIniFile::RenameSection(const String& oldName, const String& newName) {
  TStringList lines;
  GetStrings(&lines);
  // Looks for the header as a whole line in brackets; without it nothing changes. The entries
  // below it follow the new name because the text is parsed anew.
  const Integer i = lines.IndexOf(u"[" + oldName + u"]");
  if (i < 0) return;
  lines.SetStrings(i, u"[" + newName + u"]");
  SetStrings(&lines);
}

// ---- TKLXRegIniFile ----

TKLXRegIniFile::TKLXRegIniFile(HKEY key, bool readOnly, const String& fileName, const String& /*remoteComputer*/)
    : FKLXFileName(fileName) {
  SetLazyWrite(true);
  SetFileName(fileName);
  SetRootKey(key);
  if (readOnly) {
    // Access and root key have to be set before the key is opened, as opening uses both.
    SetAccess(KEY_READ);
    // Reading must not create anything: a missing key stays closed, and TRegStore then answers
    // with defaults. The writing branch passes true to create it.
    OpenKeyReadOnly(fileName);
  } else {
    SetAccess(KEY_ALL_ACCESS);
    OpenKey(fileName, true);
  }
}

// ---- The stores of one operation ----

class TKLXIniCtrl::TStore {
 public:
  // Stores are deleted through a pointer to this base, so TIniStore needs the virtual destructor
  // to free the INI it owns.
  virtual ~TStore() = default;
  virtual String ReadString(const String& section, const String& ident, const String& def) = 0;
  virtual void WriteString(const String& section, const String& ident, const String& value) = 0;
  virtual Integer ReadInteger(const String& section, const String& ident, Integer def) = 0;
  virtual void WriteInteger(const String& section, const String& ident, Integer value) = 0;
  virtual void ReadSection(const String& section, TStrings* strings) = 0;
  virtual void ReadSectionValues(const String& section, TStrings* strings) = 0;
  virtual void ReadSections(TStrings* strings) = 0;
  virtual void EraseSection(const String& section) = 0;
  virtual void DeleteKey(const String& section, const String& ident) = 0;
  virtual bool SectionExists(const String& section) = 0;
  virtual bool ValueExists(const String& section, const String& ident) = 0;
  virtual double ReadFloat(const String& section, const String& ident, double def) = 0;
  virtual void WriteFloat(const String& section, const String& ident, double value) = 0;
};

// An INI file opened for the call, or the control's in-memory INI.
class TKLXIniCtrl::TIniStore final : public TStore {
 public:
  // owned is true for an INI opened for one call; the in-memory INI belongs to the control and
  // must outlive the store.
  explicit TIniStore(TCustomIniFile* ini, bool owned) : FIni(ini), FOwned(owned) {}
  ~TIniStore() override {
    if (FOwned) delete FIni;
  }
  String ReadString(const String& s, const String& i, const String& d) override { return FIni->ReadString(s, i, d); }
  void WriteString(const String& s, const String& i, const String& v) override { FIni->WriteString(s, i, v); }
  Integer ReadInteger(const String& s, const String& i, Integer d) override {
    // Read as text, so that IniTextToInt can take all its forms; a missing value arrives empty and
    // gives the default.
    return IniTextToInt(FIni->ReadString(s, i, String()), d);
  }
  void WriteInteger(const String& s, const String& i, Integer v) override { FIni->WriteInteger(s, i, v); }
  void ReadSection(const String& s, TStrings* l) override { FIni->ReadSection(s, l); }
  void ReadSectionValues(const String& s, TStrings* l) override { FIni->ReadSectionValues(s, l); }
  void ReadSections(TStrings* l) override { FIni->ReadSections(l); }
  void EraseSection(const String& s) override { FIni->EraseSection(s); }
  void DeleteKey(const String& s, const String& i) override { FIni->DeleteKey(s, i); }
  bool SectionExists(const String& s) override { return FIni->SectionExists(s); }
  bool ValueExists(const String& s, const String& i) override { return FIni->ValueExists(s, i); }
  double ReadFloat(const String& s, const String& i, double d) override {
    // The default goes to text and back. Stored text that is no number raises a conversion error
    // rather than giving d.
    return StrToFloat(FIni->ReadString(s, i, FloatToStr(d)));
  }
  void WriteFloat(const String& s, const String& i, double v) override { FIni->WriteString(s, i, FloatToStr(v)); }

 private:
  TCustomIniFile* FIni;
  bool FOwned;
};

namespace {
// A string value up to its one terminator. Coded values may end in NUL
// characters of their own, which the registry's string read would take for
// padding and drop.
String ReadWholeString(TRegistry& reg, const String& name) {
  DWORD type = 0;
  DWORD size = 0;
  // Without a buffer the call only tells the type and the size, in bytes and with any stored
  // terminator.
  if (RegQueryValueEx(reg.GetCurrentKey(), name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ)) {
    return reg.ReadString(name);  // the registry's own answer, or its error for other kinds
  }
  std::vector<BYTE> data(size);
  if (size > 0 && RegQueryValueEx(reg.GetCurrentKey(), name.c_str(), nullptr, &type, data.data(), &size) !=
                      ERROR_SUCCESS) {
    return reg.ReadString(name);
  }
  // An odd last byte is half a character and is cut off.
  data.resize(size & ~DWORD(1));
  // Takes off one terminator at most. A coded value of "A" and a NUL of its own is stored in 6
  // bytes; 4 remain and both characters survive, where cutting all NULs would leave just "A".
  if (data.size() >= 2 && data[data.size() - 2] == 0 && data.back() == 0) data.resize(data.size() - 2);
  String text(data.size() / 2, u'\0');
  // Low byte first: 0x41 and 0x00 give 0x0041.
  for (std::size_t k = 0; k < text.size(); ++k) text[k] = static_cast<Char>(data[2 * k] | data[2 * k + 1] << 8);
  return text;
}
}  // namespace

// A registry key opened for the call; sections are its sub-keys.
class TKLXIniCtrl::TRegStore final : public TStore {
 public:
  // Opening for reading may leave FReg closed. Reads then answer with the default or an empty
  // list, while writes raise, through Open.
  TRegStore(HKEY root, bool readOnly, const String& path) : FReg(root, readOnly, path) {}
  String ReadString(const String& s, const String& i, const String& d) override {
    String v = d;
    // v keeps the default when the key, the section or the value is missing.
    WithSection(s, false, [&](TRegistry& r) {
      if (r.ValueExists(i)) v = ReadWholeString(r, i);
    });
    return v;
  }
  void WriteString(const String& s, const String& i, const String& v) override { Open().WriteString(s, i, v); }
  Integer ReadInteger(const String& s, const String& i, Integer d) override {
    return FReg.IsOpen() ? FReg.ReadInteger(s, i, d) : d;
  }
  void WriteInteger(const String& s, const String& i, Integer v) override { Open().WriteInteger(s, i, v); }
  void ReadSection(const String& s, TStrings* l) override {
    // Without the key the list is emptied, so the caller's old lines are not taken for an answer.
    if (FReg.IsOpen()) FReg.ReadSection(s, l);
    else l->Clear();
  }
  void ReadSectionValues(const String& s, TStrings* l) override {
    if (FReg.IsOpen()) FReg.ReadSectionValues(s, l);
    else l->Clear();
  }
  void ReadSections(TStrings* l) override {
    if (FReg.IsOpen()) FReg.ReadSections(l);
    else l->Clear();
  }
  void EraseSection(const String& s) override { Open().EraseSection(s); }
  void DeleteKey(const String& s, const String& i) override { Open().DeleteKey(s, i); }
  bool SectionExists(const String& s) override { return FReg.IsOpen() && FReg.KeyExists(s); }
  bool ValueExists(const String& s, const String& i) override {
    if (!FReg.IsOpen()) return false;
    if (s.empty()) return FReg.ValueExists(i);
    // A registry object of its own opens the sub-key, so FReg stays on the base key for the next
    // call.
    TRegistry sub(KEY_READ);
    sub.SetRootKey(FReg.GetCurrentKey());
    return sub.OpenKeyReadOnly(s) && sub.ValueExists(i);
  }
  // Floating-point values are raw 8-byte data holding an IEEE double.
  double ReadFloat(const String& s, const String& i, double d) override {
    double v = d;
    WithSection(s, false, [&](TRegistry& r) {
      if (r.ValueExists(i)) v = r.ReadFloat(i);
    });
    return v;
  }
  void WriteFloat(const String& s, const String& i, double v) override {
    WithSection(s, true, [&](TRegistry& r) { r.WriteFloat(i, v); });
  }
  // Integers of objects are DWORD values, or text when a text value of that name exists.
  Integer ReadObjectInteger(const String& s, const String& i, Integer d) { return ReadInteger(s, i, d); }
  void WriteObjectInteger(const String& s, const String& i, Integer v) {
    WithSection(s, true, [&](TRegistry& r) {
      if (r.ValueExists(i) && (r.GetDataType(i) == rdString || r.GetDataType(i) == rdExpandString))
        r.WriteString(i, IntToStr(v));
      else
        r.WriteInteger(i, v);
    });
  }

 private:
  TKLXRegIniFile& Open() {
    // A write to a key that could not be opened must not vanish without a word.
    if (!FReg.IsOpen()) throw ERegistryException(u"Registry key " + FReg.GetKLXFileName() + u" cannot be opened");
    return FReg;
  }
  // Runs work on the key of the section: FReg itself for an empty section, otherwise a sub-key
  // that closes when the method returns, so work must not keep the reference. When the key is
  // missing, reading skips work and leaves the caller's default in place, while writing creates
  // the section or raises.
  template <typename Work>
  void WithSection(const String& s, bool write, Work&& work) {
    if (!FReg.IsOpen()) {
      // Called for its exception only.
      if (write) Open();
      return;
    }
    if (s.empty()) {
      work(static_cast<TRegistry&>(FReg));
      return;
    }
    TRegistry sub(write ? KEY_ALL_ACCESS : KEY_READ);
    sub.SetRootKey(FReg.GetCurrentKey());
    const bool opened = write ? sub.OpenKey(s, true) : sub.OpenKeyReadOnly(s);
    if (opened) work(sub);
    else if (write) throw ERegistryException(u"Registry key " + s + u" cannot be created");
  }

  TKLXRegIniFile FReg;
};

// ---- TKLXIniCtrl ----

TKLXIniCtrl::TKLXIniCtrl(TComponent* AOwner) : TKLXCustomComponent(AOwner) {}

TKLXIniCtrl::~TKLXIniCtrl() = default;

void TKLXIniCtrl::SetTarget(TKLXIniTarget value) {
  if (value == FHTarget) return;
  FHTarget = value;
  // itAuto works as the registry; FHTarget keeps the value as it was set.
  FTarget = value == itAuto ? itRegistry : value;
  if (FTarget == itMemIniFile) {
    if (!FMemIniFile) FMemIniFile = std::make_unique<TKLXMemIniFile>(GetIniName());
  } else {
    // The entries in memory go without being written, so Save has to come first if they are to be
    // kept.
    FMemIniFile.reset();
  }
}

// Reads the file anew, and changes not yet saved are lost. The other targets keep no entries
// between calls, so there is nothing to load.
void TKLXIniCtrl::Load() {
  if (FTarget != itMemIniFile) return;
  FMemIniFile.reset();
  FMemIniFile = std::make_unique<TKLXMemIniFile>(GetIniName());
}

void TKLXIniCtrl::Save() {
  if (FTarget == itMemIniFile && FMemIniFile) FMemIniFile->UpdateFile();
}

void TKLXIniCtrl::Clear() {
  if (FMemIniFile) FMemIniFile->Clear();
}

void TKLXIniCtrl::SetIniFile(const String& value) {
  // "APP" becomes "APP.INI", while "app.cfg" stays as it is.
  FIniFile = ExtractFileExt(value).empty() ? value + kIniExtension : value;
  // False keeps the entries in memory instead of reading those of the newly named file.
  if (FTarget == itMemIniFile && FMemIniFile) FMemIniFile->Rename(FIniFile, false);
}

String TKLXIniCtrl::GetIniName() {
  // Without a name, the program's own path with the extension .INI is taken and kept in FIniFile.
  if (FIniFile.empty()) FIniFile = ChangeFileExt(ParamStr(0), kIniExtension);
  if (FIniPrefix == ppFixed) return FIniFile;
  String folder;
  KLXGetPrefixPath(FIniPrefix, true, folder);
  // Only the file name counts here: "C:\Data\app.ini" becomes app.ini in the prefix folder, while
  // ppFixed above keeps the path whole. The folder has to end with its delimiter, as none is
  // added.
  return folder + ExtractFileName(FIniFile);
}

String TKLXIniCtrl::GetRegPathFull() const {
  if (KLXIsBlank(FRegPath)) return KLXDefaultRegPath();
  // A given path leaves with a closing backslash: "Software\App" becomes "Software\App\".
  return FRegPath.back() == kRegDelimiter ? FRegPath : FRegPath + kRegDelimiter;
}

String TKLXIniCtrl::GetNetUserName() {
  String name;
  KLXGetUserName(name);
  return name;
}

void TKLXIniCtrl::SetNetUser(bool value) {
  if (value == FNetUser) return;
  FNetUser = value;
  // Switching on overwrites FUser; switching off leaves the login name there.
  if (value) FUser = GetNetUserName();
}

void TKLXIniCtrl::SetAlphaCounter(bool value) {
  if (value == FAlphaCounter) return;
  FAlphaCounter = value;
  // The letters end at Z, so a larger limit is cut to 26.
  if (FMaxEntries > kAlphaEntries) FMaxEntries = kAlphaEntries;
}

void TKLXIniCtrl::SetMaxEntries(BYTE value) {
  if (value == FMaxEntries) return;
  // Refused silently, not cut: with AlphaCounter on, a value of 30 leaves the old limit in place.
  if (FAlphaCounter && value > kAlphaEntries) return;
  FMaxEntries = value;
}

// Has to run once per operation. In an INI without Common, "Main" for the user "guest" becomes
// "guest.Main"; passing that in again would give "guest.guest.Main". For this reason ReadBool,
// ReadDate and the like hand on the section as they got it, and the method that opens the store
// calls this.
String TKLXIniCtrl::GetSectionName(const String& aValue) {
  // The remembered name already carries its user prefix and is returned as it is.
  if (KLXIsBlank(aValue)) return FLastSection.empty() ? String(kCommonSection) : FLastSection;
  String result;
  if (FTarget == itRegistry) {
    result = aValue == kRootSection ? String() : aValue;
  } else if (FCommon) {
    result = aValue;
  } else {
    result = (FNetUser ? GetNetUserName() : FUser) + u"." + aValue;
  }
  // Reads set this as well as writes, so a blank section means the one last used by either.
  FLastSection = result;
  return result;
}

// Has to stay the inverse of DecodeString. icmTextKey codes with the key first and passes the
// result to KLXSixBitEncode; decoding undoes the two steps in the opposite order. icmCustom
// without a handler returns the value unchanged.
String TKLXIniCtrl::EncodeString(const String& value) {
  switch (FCryptMode) {
    case icmKey: return KLXKeyEncode(value, FKey);
    case icmTextKey: return KLXSixBitEncode(KLXKeyEncode(value, FKey));
    case icmCustom: {
      String result = value;
      if (OnEncodeString) OnEncodeString(this, result);
      return result;
    }
  }
  return value;
}

String TKLXIniCtrl::DecodeString(const String& value) {
  switch (FCryptMode) {
    case icmKey: return KLXKeyDecode(value, FKey);
    case icmTextKey: return KLXKeyDecode(KLXSixBitDecode(value), FKey);
    case icmCustom: {
      String result = value;
      if (OnDecodeString) OnDecodeString(this, result);
      return result;
    }
  }
  return value;
}

// The write flag matters only for the registry, where it decides between opening with full access,
// creating the key if needed, and opening read-only.
std::unique_ptr<TKLXIniCtrl::TStore> TKLXIniCtrl::OpenStore(bool write) {
  switch (FTarget) {
    case itIniFile: return std::make_unique<TIniStore>(new TIniFile(GetIniName()), true);
    case itMemIniFile:
      if (!FMemIniFile) FMemIniFile = std::make_unique<TKLXMemIniFile>(GetIniName());
      // Lent, not given: the control goes on using the INI after the store is gone.
      return std::make_unique<TIniStore>(FMemIniFile.get(), false);
    default: return std::make_unique<TRegStore>(KLXRegRootKeyHandle(FRootKey), !write, GetRegPathFull());
  }
}

String TKLXIniCtrl::ReadString(const String& section, const String& ident, const String& def) {
  const String sec = GetSectionName(section);
  // The default is coded too, because the answer is decoded no matter where it came from. The
  // store is a temporary and is gone at the end of the statement.
  const String value = OpenStore(false)->ReadString(sec, ident, FCoded ? EncodeString(def) : def);
  return FCoded ? DecodeString(value) : value;
}

void TKLXIniCtrl::WriteString(const String& section, const String& ident, const String& value) {
  const String sec = GetSectionName(section);
  OpenStore(true)->WriteString(sec, ident, FCoded ? EncodeString(value) : value);
}

Integer TKLXIniCtrl::ReadInteger(const String& section, const String& ident, Integer def) {
  const String sec = GetSectionName(section);
  // Nothing is decoded here and WriteInteger does not encode, so integers stay plain even when
  // strings are coded.
  return OpenStore(false)->ReadInteger(sec, ident, def);
}

void TKLXIniCtrl::WriteInteger(const String& section, const String& ident, Integer value) {
  const String sec = GetSectionName(section);
  // Text in each kind of store, the registry included, unlike WriteObject, which prefers DWORD
  // values there.
  OpenStore(true)->WriteString(sec, ident, IntToStr(value));
}

bool TKLXIniCtrl::ReadBool(const String& section, const String& ident, bool def) {
  // Any number but 0 counts as true.
  return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

void TKLXIniCtrl::WriteBool(const String& section, const String& ident, bool value) {
  const String sec = GetSectionName(section);
  OpenStore(true)->WriteString(sec, ident, value ? u"1" : u"0");
}

double TKLXIniCtrl::ReadFloat(const String& section, const String& ident, double def) {
  // Goes through ReadString and is therefore coded like text. Stored text that is no number raises
  // instead of giving def.
  return StrToFloat(ReadString(section, ident, FloatToStr(def)));
}

void TKLXIniCtrl::WriteFloat(const String& section, const String& ident, double value) {
  WriteString(section, ident, FloatToStr(value));
}

namespace {
// Dates written with another separator: every ".", "-" and "/" becomes the
// current one when the text does not contain it.
String WithDateSeparator(String text) {
  const Char sep = FormatSettings.DateSeparator;
  // With "." in force, "d/m/y" becomes "d.m.y". Text that already holds the separator is left
  // alone, and the order of day, month and year is not changed.
  if (text.find(sep) != String::npos) return text;
  for (Char& c : text)
    if (c == u'.' || c == u'-' || c == u'/') c = sep;
  return text;
}
}  // namespace

TDateTime TKLXIniCtrl::ReadDate(const String& section, const String& ident, TDateTime def) {
  // The default passes through DateToStr, so its time of day is lost.
  return StrToDate(WithDateSeparator(ReadString(section, ident, DateToStr(def))));
}

void TKLXIniCtrl::WriteDate(const String& section, const String& ident, TDateTime value) {
  WriteString(section, ident, DateToStr(value));
}

TDateTime TKLXIniCtrl::ReadDateTime(const String& section, const String& ident, TDateTime def) {
  return StrToDateTime(WithDateSeparator(ReadString(section, ident, DateTimeToStr(def))));
}

void TKLXIniCtrl::WriteDateTime(const String& section, const String& ident, TDateTime value) {
  WriteString(section, ident, DateTimeToStr(value));
}

TDateTime TKLXIniCtrl::ReadTime(const String& section, const String& ident, TDateTime def) {
  // No separator is adapted here, unlike for dates: the text has to suit the current time format.
  return StrToTime(ReadString(section, ident, TimeToStr(def)));
}

void TKLXIniCtrl::WriteTime(const String& section, const String& ident, TDateTime value) {
  WriteString(section, ident, TimeToStr(value));
}

TColor TKLXIniCtrl::ReadColor(const String& section, const String& ident, TColor def) {
  return StringToColor(ReadString(section, ident, ColorToString(def)));
}

void TKLXIniCtrl::WriteColor(const String& section, const String& ident, TColor value) {
  WriteString(section, ident, ColorToString(value));
}

bool TKLXIniCtrl::ReadFont(const String& section, const String& ident, TFont* font) {
  const String text = ReadString(section, ident, String());
  // With no entry the font keeps its settings, and the caller learns of it from the result.
  if (text.empty()) return false;
  KLXStringToFont(text, font);
  return true;
}

void TKLXIniCtrl::WriteFont(const String& section, const String& ident, const TFont* font) {
  WriteString(section, ident, KLXFontToString(font));
}

TPoint TKLXIniCtrl::ReadPoint(const String& section, const String& ident, const TPoint& def) {
  return KLXStringToPoint(ReadString(section, ident, KLXPointToString(def)));
}

void TKLXIniCtrl::WritePoint(const String& section, const String& ident, const TPoint& value) {
  WriteString(section, ident, KLXPointToString(value));
}

TRect TKLXIniCtrl::ReadRect(const String& section, const String& ident, const TRect& def) {
  const String text = ReadString(section, ident, KLXRectToString(def));
  // Text that is no rectangle gives the default and does not reach the conversion.
  return KLXIsRectString(text) ? KLXStringToRect(text) : def;
}

void TKLXIniCtrl::WriteRect(const String& section, const String& ident, const TRect& value) {
  WriteString(section, ident, KLXRectToString(value));
}

String TKLXIniCtrl::CounterText(int index) const {
  // Entry 0 is "A" or "0", entry 25 is "Z" or "25". With letters, an index above 25 leaves the
  // alphabet, so callers of the Ext methods have to keep entries to 26.
  return FAlphaCounter ? String(1, static_cast<Char>(u'A' + index)) : IntToStr(index);
}

void TKLXIniCtrl::ReadStrings(const String& section, const String& identPrefix, TStrings* strings) {
  ReadStringsExt(section, identPrefix, strings, FMaxEntries);
}

void TKLXIniCtrl::WriteStrings(const String& section, const String& identPrefix, const TStrings* strings) {
  WriteStringsExt(section, identPrefix, strings, FMaxEntries);
}

void TKLXIniCtrl::ReadStringsExt(const String& section, const String& identPrefix, TStrings* strings, BYTE entries) {
  strings->Clear();
  for (int i = 0; i < entries; ++i) {
    const String value = ReadString(section, identPrefix + CounterText(i), String());
    // The first missing or empty entry ends the list, so the number of strings need not be stored.
    if (value.empty()) break;
    strings->Add(value);
  }
}

void TKLXIniCtrl::WriteStringsExt(const String& section, const String& identPrefix, const TStrings* strings,
                                  BYTE entries) {
  // The whole section goes, so that a shorter list leaves no old entries behind. Other values kept
  // there go with it, so a list needs a section of its own.
  EraseSection(section);
  // Of 20 strings with a limit of 16, the first 16 are written and the rest are dropped.
  const int count = std::min<int>(strings->GetCount(), entries);
  for (int i = 0; i < count; ++i) WriteString(section, identPrefix + CounterText(i), strings->GetStrings(i));
}

void TKLXIniCtrl::ReadColorList(const String& section, TStrings* strings) {
  strings->Clear();
  OpenStore(false)->ReadSectionValues(section, strings);
}

void TKLXIniCtrl::WriteColorList(const String& section, const TStrings* strings) {
  auto store = OpenStore(true);
  for (Integer i = 0; i < strings->GetCount(); ++i) {
    const String line = strings->GetStrings(i);
    const std::size_t eq = line.find(u'=');
    // Only Name=Value lines can be stored; a line without "=" is passed over.
    if (eq == String::npos) continue;
    const String name = line.substr(0, eq);
    // GetValues finds the first line of that name, so with duplicates the first value is the one
    // stored.
    store->WriteString(section, name, strings->GetValues(name));
  }
}

namespace {
// These kinds travel as one number through GetOrdProp and SetOrdProp, whatever their declared
// type.
bool IsObjectOrdinal(TTypeKind kind) {
  return kind == tkInteger || kind == tkChar || kind == tkEnumeration || kind == tkSet || kind == tkWChar;
}
bool IsObjectString(TTypeKind kind) {
  return kind == tkString || kind == tkLString || kind == tkWString || kind == tkUString;
}
}  // namespace

void TKLXIniCtrl::WriteObject(const String& section, const TObject* aValue) {
  if (aValue == nullptr) return;
  const String sec = GetSectionName(section);
  // One store serves all properties, so it is opened once and not for each value.
  auto store = OpenStore(true);
  // Nil unless the target is the registry, the one store that can hold integers as DWORD values.
  auto* reg = dynamic_cast<TRegStore*>(store.get());
  for (PPropInfo prop : GetPropList(aValue)) {
    // ReadObject could not set a property without a setter, so it is not written either.
    if (!prop->HasSetter() || !IsStoredProp(aValue, prop)) continue;
    const TTypeKind kind = prop->Kind();
    if (IsObjectOrdinal(kind)) {
      const Int64 v = GetOrdProp(aValue, prop);
      // Defaults are not written, nor are a float of 0 and an empty string below; ReadObject
      // leaves a property without an entry as it is.
      if (v == prop->Default) continue;
      if (reg) reg->WriteObjectInteger(sec, prop->Name, static_cast<Integer>(v));
      else store->WriteInteger(sec, prop->Name, static_cast<Integer>(v));
    } else if (kind == tkFloat) {
      const double v = GetFloatProp(aValue, prop);
      if (v != 0) store->WriteFloat(sec, prop->Name, v);
    } else if (IsObjectString(kind)) {
      const String v = GetStrProp(aValue, prop);
      if (!v.empty()) store->WriteString(sec, prop->Name, v);
    }
  }
}

void TKLXIniCtrl::ReadObject(const String& section, TObject* aValue) {
  if (aValue == nullptr) return;
  const String sec = GetSectionName(section);
  auto store = OpenStore(false);
  for (PPropInfo prop : GetPropList(aValue)) {
    if (!prop->HasSetter()) continue;
    const TTypeKind kind = prop->Kind();
    if (IsObjectOrdinal(kind)) {
      const Integer cur = static_cast<Integer>(GetOrdProp(aValue, prop));
      // The current value serves as the default, so a missing entry comes back equal and the
      // setter, with whatever it triggers, is not called.
      const Integer v = store->ReadInteger(sec, prop->Name, cur);
      if (v != cur) SetOrdProp(aValue, prop, v);
    } else if (kind == tkFloat) {
      const double cur = GetFloatProp(aValue, prop);
      const double v = store->ReadFloat(sec, prop->Name, cur);
      if (v != cur) SetFloatProp(aValue, prop, v);
    } else if (IsObjectString(kind)) {
      const String cur = GetStrProp(aValue, prop);
      const String v = store->ReadString(sec, prop->Name, cur);
      if (v != cur) SetStrProp(aValue, prop, v);
    }
  }
}

void TKLXIniCtrl::DeleteKey(const String& section, const String& ident) {
  const String sec = GetSectionName(section);
  OpenStore(true)->DeleteKey(sec, ident);
}

void TKLXIniCtrl::EraseSection(const String& section) {
  const String sec = GetSectionName(section);
  OpenStore(true)->EraseSection(sec);
}

void TKLXIniCtrl::ReadSection(const String& section, TStrings* strings) {
  const String sec = GetSectionName(section);
  OpenStore(false)->ReadSection(sec, strings);
}

void TKLXIniCtrl::ReadSectionValues(const String& section, TStrings* strings) {
  const String sec = GetSectionName(section);
  OpenStore(false)->ReadSectionValues(sec, strings);
}

// The names come as stored, so in an INI they may carry the user prefixes that GetSectionName put
// on.
void TKLXIniCtrl::ReadSections(TStrings* strings) { OpenStore(false)->ReadSections(strings); }

bool TKLXIniCtrl::SectionExists(const String& section) { return OpenStore(true)->SectionExists(section); }

bool TKLXIniCtrl::ValueExists(const String& section, const String& ident) {
  const String sec = GetSectionName(section);
  return OpenStore(true)->ValueExists(sec, ident);
}

