// TKLXIniCtrl: settings kept in an INI file, a registry key or an in-memory INI
// through one set of typed Read and Write operations; section names can be
// made per user, values can be coded, and structured values (points,
// rectangles, dates, string lists, published properties) have fixed text forms.
// Also TKLXMemIniFile and TKLXRegIniFile, the stores it opens.
#pragma once
#include <functional>
#include <memory>

#include "klx/core/KLXCustomComponent.h"
#include "klx/core/KLXProcs.h"
#include "platform/os/Registry.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/IniFiles.h"

class TFont;
class TStream;
class TStrings;
using TColor = std::int32_t;

enum TKLXIniTarget { itIniFile, itRegistry, itAuto, itMemIniFile };
enum TKLXRegRootKey { rpClassesRoot, rpCurrentUser, rpLocalMachine, rpUsers, rpCurrentConfig, rpDynData };
enum TKLXIniCryptMode { icmKey, icmTextKey, icmCustom };
using TKLXIniCryptEvent = std::function<void(TObject* sender, String& data)>;
// Which settings store a control keeps its data in: a linked settings
// control, the application's, or none.
enum TKLXIniUse { ioUseLink, ioUseGlobal, ioNone };
class TKLXIniCtrl;
// After a control read or wrote its data; the store is null when it had none.
using TKLXIniCtrlEvent = std::function<void(TObject* Sender, TKLXIniCtrl* aIniCtrl, const String& Section)>;

HKEY KLXRegRootKeyHandle(TKLXRegRootKey root);

// The in-memory INI with stream loading, normalising and section renaming.
class TKLXMemIniFile : public TMemIniFile {
  ORV_CLASS(TKLXMemIniFile, TMemIniFile)

 public:
  explicit TKLXMemIniFile(const String& fileName) : TMemIniFile(fileName) {}
  ~TKLXMemIniFile() override;

  // Replaces the content by the lines of text in the stream.
  void LoadFromStream(TStream* stream);
  // Removes comments starting with `remToken` and blanks around names (and
  // values, with `trimValue`).
  void Normalize(const String& remToken, bool trimValue);
  void RenameSection(const String& oldName, const String& newName);
};

// A registry key opened as an INI file: sections are sub-keys, idents values.
class TKLXRegIniFile : public TRegIniFile {
  ORV_CLASS(TKLXRegIniFile, TRegIniFile)

 public:
  // Opens `fileName` below `key`: read-only, or for writing (created when missing).
  TKLXRegIniFile(HKEY key, bool readOnly, const String& fileName, const String& remoteComputer = String());

  const String& GetKLXFileName() const { return FKLXFileName; }
  bool IsOpen() const { return GetCurrentKey() != nullptr; }

 private:
  String FKLXFileName;
};

class TKLXIniCtrl : public TKLXCustomComponent {
  ORV_CLASS(TKLXIniCtrl, TKLXCustomComponent)

 public:
  explicit TKLXIniCtrl(TComponent* AOwner);
  ~TKLXIniCtrl() override;

  // Stores.
  TKLXIniTarget GetTarget() const { return FHTarget; }
  void SetTarget(TKLXIniTarget value);
  TKLXIniTarget GetTargetInEffect() const { return FTarget; }
  TKLXMemIniFile* GetMemIniFile() const { return FMemIniFile.get(); }
  void Load();
  void Save();
  void Clear();

  // Names and paths.
  const String& GetIniFile() const { return FIniFile; }
  void SetIniFile(const String& value);
  TKLXPathPrefix GetIniPrefix() const { return FIniPrefix; }
  void SetIniPrefix(TKLXPathPrefix value) { FIniPrefix = value; }
  TKLXRegRootKey GetRegRoot() const { return FRootKey; }
  void SetRegRoot(TKLXRegRootKey value) { FRootKey = value; }
  const String& GetRegPath() const { return FRegPath; }
  void SetRegPath(const String& value) { FRegPath = value; }
  String GetIniName();
  // RegPath with a trailing backslash, or the application's default path.
  String GetRegPathFull() const;
  String GetSectionName(const String& aValue);

  // The section rule.
  bool GetCommon() const { return FCommon; }
  void SetCommon(bool value) { FCommon = value; }
  bool GetNetUser() const { return FNetUser; }
  void SetNetUser(bool value);
  const String& GetUser() const { return FUser; }
  void SetUser(const String& value) { FUser = value; }
  const String& GetSection() const { return FLastSection; }
  void SetSection(const String& value) { GetSectionName(value); }
  virtual String GetNetUserName();

  // Lists.
  bool GetAlphaCounter() const { return FAlphaCounter; }
  void SetAlphaCounter(bool value);
  BYTE GetMaxEntries() const { return FMaxEntries; }
  void SetMaxEntries(BYTE value);

  // Coding.
  WORD GetEncKey() const { return FKey; }
  void SetEncKey(WORD value) { FKey = value; }
  bool GetEncoded() const { return FCoded; }
  void SetEncoded(bool value) { FCoded = value; }
  TKLXIniCryptMode GetCryptMode() const { return FCryptMode; }
  void SetCryptMode(TKLXIniCryptMode value) { FCryptMode = value; }
  TKLXIniCryptEvent OnEncodeString;
  TKLXIniCryptEvent OnDecodeString;
  virtual String EncodeString(const String& value);
  virtual String DecodeString(const String& value);

  // Typed access.
  String ReadString(const String& section, const String& ident, const String& def);
  void WriteString(const String& section, const String& ident, const String& value);
  Integer ReadInteger(const String& section, const String& ident, Integer def);
  void WriteInteger(const String& section, const String& ident, Integer value);
  bool ReadBool(const String& section, const String& ident, bool def);
  void WriteBool(const String& section, const String& ident, bool value);
  double ReadFloat(const String& section, const String& ident, double def);
  void WriteFloat(const String& section, const String& ident, double value);
  TDateTime ReadDate(const String& section, const String& ident, TDateTime def);
  void WriteDate(const String& section, const String& ident, TDateTime value);
  TDateTime ReadDateTime(const String& section, const String& ident, TDateTime def);
  void WriteDateTime(const String& section, const String& ident, TDateTime value);
  TDateTime ReadTime(const String& section, const String& ident, TDateTime def);
  void WriteTime(const String& section, const String& ident, TDateTime value);
  TColor ReadColor(const String& section, const String& ident, TColor def);
  void WriteColor(const String& section, const String& ident, TColor value);
  // Applies a stored font text to `font`; false (font unchanged) when there is none.
  bool ReadFont(const String& section, const String& ident, TFont* font);
  void WriteFont(const String& section, const String& ident, const TFont* font);
  TPoint ReadPoint(const String& section, const String& ident, const TPoint& def);
  void WritePoint(const String& section, const String& ident, const TPoint& value);
  // A stored text that is not four comma-separated numbers gives the default.
  TRect ReadRect(const String& section, const String& ident, const TRect& def);
  void WriteRect(const String& section, const String& ident, const TRect& value);
  void ReadStrings(const String& section, const String& identPrefix, TStrings* strings);
  void WriteStrings(const String& section, const String& identPrefix, const TStrings* strings);
  void ReadStringsExt(const String& section, const String& identPrefix, TStrings* strings, BYTE entries);
  void WriteStringsExt(const String& section, const String& identPrefix, const TStrings* strings, BYTE entries);
  void ReadColorList(const String& section, TStrings* strings);
  void WriteColorList(const String& section, const TStrings* strings);
  void ReadObject(const String& section, TObject* aValue);
  void WriteObject(const String& section, const TObject* aValue);

  void DeleteKey(const String& section, const String& ident);
  void EraseSection(const String& section);
  void ReadSection(const String& section, TStrings* strings);
  void ReadSectionValues(const String& section, TStrings* strings);
  void ReadSections(TStrings* strings);
  bool SectionExists(const String& section);
  bool ValueExists(const String& section, const String& ident);

 private:
  class TStore;
  class TIniStore;
  class TRegStore;
  // Opens the store in effect for one operation.
  std::unique_ptr<TStore> OpenStore(bool write);
  String CounterText(int index) const;

  bool FCommon = true;
  bool FNetUser = false;
  String FIniFile;
  String FLastSection;
  String FUser;
  TKLXPathPrefix FIniPrefix = ppWindows;
  std::unique_ptr<TKLXMemIniFile> FMemIniFile;
  TKLXRegRootKey FRootKey = rpCurrentUser;
  String FRemoteComputer;
  String FRegPath;
  bool FAlphaCounter = false;
  BYTE FMaxEntries = 16;
  TKLXIniTarget FTarget = itRegistry;
  TKLXIniTarget FHTarget = itAuto;
  WORD FKey = 61938;
  bool FCoded = false;
  TKLXIniCryptMode FCryptMode = icmKey;
};

// The default registry path of KLX settings, "Software\<title>\"; the
// application object supplies the company and version parts.
String KLXDefaultRegPath();
