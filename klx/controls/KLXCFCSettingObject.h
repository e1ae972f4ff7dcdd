// The setting objects of the face controller: colour, control settings and
// style objects, the kinds of setting objects with their classes, and
// TKLXCFCSettingObjects, the controller's pool of named setting objects.
//
// Form data "Settings" of the pool: a list with, per entry, a list of two
// strings (the object's class name, the entry name) followed by a list of
// the object's stored published properties.
#pragma once
#include "klx/core/KLXObject.h"
#include "platform/classes/Components.h"
#include "platform/rtl/Lists.h"

using TColor = std::int32_t;

enum TKLXCFCSettingObjectKind {
  cfcUnknown,
  cfcFont,
  cfcFont3D,
  cfcFontFX,
  cfcFillObject,
  cfcBitmapEffect,
  cfcBevel,
  cfcColor,
  cfcCtlSettings,
  cfcStyle
};

// The class of a kind; nil for cfcUnknown and for kinds whose class this
// build does not have.
TClass KLXCFCSettingClass(TKLXCFCSettingObjectKind kind);

class TKLXColorObject : public TKLXObject {
  ORV_CLASS(TKLXColorObject, TKLXObject)

 public:
  explicit TKLXColorObject(TPersistent* AOwner);
  void Assign(const TPersistent* Source) override;
  // The colour's name or value.
  String GetSetStr() const override;

  TColor GetColor() const { return FColor; }
  void SetColor(TColor Value);

 private:
  TColor FColor;
};

class TKLXCtlSettings : public TKLXObject {
  ORV_CLASS(TKLXCtlSettings, TKLXObject)

 public:
  explicit TKLXCtlSettings(TPersistent* AOwner);
  void Assign(const TPersistent* Source) override;
  // "Transp.: False, CtlXP: True".
  String GetSetStr() const override;

  bool GetTransparent() const { return FTransparent; }
  void SetTransparent(bool Value);
  bool GetCtlXP() const { return FCtlXP; }
  void SetCtlXP(bool Value);

 private:
  bool FTransparent = false;
  bool FCtlXP = true;
};

class TKLXStyleObject : public TKLXObject {
  ORV_CLASS(TKLXStyleObject, TKLXObject)

 public:
  explicit TKLXStyleObject(TPersistent* AOwner);
  void Assign(const TPersistent* Source) override;
  String GetSetStr() const override { return FStyleName; }

  const String& GetStyleName() const { return FStyleName; }
  void SetStyleName(const String& Value);

 private:
  String FStyleName;
};

// Named setting objects; the pool owns them.
class TKLXCFCSettingObjects : public TComponent {
  ORV_CLASS(TKLXCFCSettingObjects, TComponent)

 public:
  explicit TKLXCFCSettingObjects(TComponent* AOwner);
  ~TKLXCFCSettingObjects() override;

  // -1 for nil; an empty name becomes a unique one from the class name.
  int Add(TPersistent* aObject, const String& aName);
  // A new object of the kind under a unique name; -1 for a kind without class.
  int Add(TKLXCFCSettingObjectKind aKind);
  // BaseName followed by the first number from 0 that makes it unused.
  String UniqueName(const String& BaseName) const;
  // A new instance of one of the setting classes, else nil.
  static TPersistent* CreateCFCObject(TClass aClass);
  void Insert(int Index, TPersistent* aObject, const String& aName);
  // Frees the object and deletes its entry; answers its position or -1.
  int Remove(TPersistent* aObject);
  void Clear();

  int Count() const { return FList.GetCount(); }
  TPersistent* Objects(int Index) const { return static_cast<TPersistent*>(FList.GetObjects(Index)); }
  String Names(int Index) const { return FList.GetStrings(Index); }
  int IndexOf(const String& aName) const { return FList.IndexOf(aName); }
  int IndexOfObject(const TPersistent* aObject) const { return FList.IndexOfObject(aObject); }
  // Raises the list's index error for an object the pool does not hold.
  String NameOfObject(const TPersistent* aObject) const;
  // The first position from AStartAt on with an object of AClass (or a
  // descendant, unless AExact); -1 when none.
  int FindInstanceOf(TClass AClass, bool AExact, int AStartAt) const;

  void Assign(const TPersistent* Source) override;
  void DefineProperties(TFiler* Filer) override;
  void SaveToStream(TStream* Stream);
  void LoadFromStream(TStream* Stream);
  void SaveToFile(const String& aFilename);
  void LoadFromFile(const String& aFilename);

 private:
  void ReadSettings(TReader* Reader);
  void WriteSettings(TWriter* Writer);

  TStringList FList{true};
};
