// TKLXStyleManager: named styles of published property values, kept as the
// sections of an in-memory INI file. A style is applied to a component by
// writing its values into the component's published properties.
//
// Style names: "(Default)" is the root of every style; "A|B" derives from
// "A" (and "A" from "(Default)"); a name ending in a control class name
// ("Blue.TKLXSpeedButton") is chosen for that class and its descendants; a
// name with ".focused", ".hot", ".pressed", ".modified", ".readonly",
// ".wrongdata" or ".disabled" is a state style.
//
// Value lines are "PropPath:TypeName=Value": PropPath leads through
// sub-objects ("Font.Color"); colours are written as colour text, sets as
// "[fsBold,fsItalic]", bitmaps and icons as the hexadecimal text of their
// stream form. The key "_StyleKind:integer" is never applied.
#pragma once
#include <memory>

#include "klx/core/KLXBaseController.h"
#include "platform/rtl/Lists.h"

class TKLXIniCtrl;
class TKLXMemIniFile;
class TMemoryStream;
class TStream;

class TKLXStyleManager : public TKLXBaseController {
  ORV_CLASS(TKLXStyleManager, TKLXBaseController)

 public:
  static constexpr const char16_t* DefaultStyleName = u"(Default)";

  explicit TKLXStyleManager(TComponent* AOwner);
  ~TKLXStyleManager() override;

  void BeginUpdate() { ++FUpdateCount; }
  // The outermost EndUpdate reports the change.
  void EndUpdate();
  // Tells the followers and rebuilds the style-name list; nothing while loading.
  virtual void Changed();
  void Loaded() override;
  // Empties the styles without a change report.
  void Clear();

  // Every section name, state styles and "(Default)" included.
  void GetStyleNames(TStrings* SL) const;
  // The names of the styles that are not state styles, sorted.
  const TStringList& StyleNames() const { return FStyleNames; }
  // The keys (PropPath:TypeName) of a style.
  void GetProperties(const String& AStyleName, TStrings* APropNames) const;
  static bool IsStateStyle(const String& AStyleName);
  // Not empty, not ".", and without "|".
  static bool IsValidStyleName(const String& AStyleName);
  // Renames the style with its derived and specialised styles: every
  // section named AOldName or starting with AOldName + "|" or AOldName + ".".
  void RenameStyle(const String& AOldName, const String& ANewName);
  // Erases the style with its derived and specialised styles.
  void EraseStyle(const String& AStyleName);
  void EraseProperty(const String& AStyleName, const String& APropName, const String& ATypeName);

  // Colour text for "TColor", else an integer.
  void WritePropValue(const String& AStyleName, const String& APropName, const String& ATypeName, Integer AValue);
  // Date-time text for "TDateTime", else a float.
  void WritePropValue(const String& AStyleName, const String& APropName, const String& ATypeName, double AValue);
  void WritePropValue(const String& AStyleName, const String& APropName, const String& ATypeName,
                      const String& AValue);
  void WritePropValue(const String& AStyleName, const String& APropName, const String& ATypeName, TStream* AValue);
  void ReadPropValue(const String& AStyleName, const String& APropName, const String& ATypeName,
                     Integer& AValue) const;
  void ReadPropValue(const String& AStyleName, const String& APropName, const String& ATypeName,
                     double& AValue) const;
  void ReadPropValue(const String& AStyleName, const String& APropName, const String& ATypeName,
                     String& AValue) const;
  void ReadPropValue(const String& AStyleName, const String& APropName, const String& ATypeName,
                     TMemoryStream* AValue) const;
  bool PropValueExists(const String& AStyleName, const String& APropName, const String& ATypeName) const;

  // With ACascadeStyles, the style chosen for the component's class under
  // the qualifier, with its ancestors and the state style; without, the
  // section AStyleNameQualifier alone.
  void ApplyStyle(TComponent* AComponent, const String& AStyleNameQualifier, bool ACascadeStyles,
                  const String& AStateStyleName);

  void SaveToStream(TStream* Stream) const;
  // Replaces all styles, then reports the change.
  void LoadFromStream(TStream* Stream);
  void SaveToFile(const String& FileName) const;
  void LoadFromFile(const String& FileName);

  void DefineProperties(TFiler* Filer) override;

 protected:
  void AssignTo(TPersistent* Dest) const override;

 private:
  TKLXMemIniFile& Ini() const;
  // The style name chosen for the component's class.
  String ChooseStyle(TComponent* AComponent, const String& AQualifier) const;
  // Copies the style with its ancestors, root first, into section T.
  void CopyStyleInto(const String& S, const String& T);
  void ApplySection(TComponent* AComponent, const String& Section);
  // Sections that belong to the style AName (see RenameStyle).
  static bool BelongsToStyle(const String& Section, const String& AName);

  TStringList FStyleNames;
  std::unique_ptr<TKLXIniCtrl> FStyles;
  int FUpdateCount = 0;
  TStringList FValues;
};
