// Setting objects and the pool of named setting objects.
#include "klx/controls/KLXCFCSettingObject.h"

#include <algorithm>
#include <functional>

#include "klx/core/KLX3DCaption.h"
#include "klx/core/KLXFXCaption.h"
#include "klx/core/KLXFillObject.h"
#include "platform/classes/ClassRegistry.h"
#include "platform/classes/Filer.h"
#include "platform/classes/TypInfo.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/Graphics.h"

// Holds the setting classes and a pool that owns named setting objects, creates them by kind or
// class, copies them and stores them in form data. A single table ties each supported kind to its
// class and a factory; class registration, kind lookup and object creation all walk it. Copying
// and loading go from a class name through the class registry to that table, so a class must be
// both registered and listed to survive either. Pool positions are plain list positions and shift
// when an entry is removed.
ORV_CLASS_IMPL_PUBLISHED_AS(TKLXColorObject, TKLXObject, &orv::detail::ConstructKLXObject<TKLXColorObject>) {
  // The default given here has to match the value the constructor starts with: a property at its
  // default is not written, so after loading it is whatever the constructor set.
  p.Int("Color", &TKLXColorObject::GetColor, &TKLXColorObject::SetColor, clBtnFace, TypeInfoColor());
}
ORV_CLASS_IMPL_PUBLISHED_AS(TKLXCtlSettings, TKLXObject, &orv::detail::ConstructKLXObject<TKLXCtlSettings>) {
  p.Bool("Transparent", &TKLXCtlSettings::GetTransparent, &TKLXCtlSettings::SetTransparent, false)
      .Bool("CtlXP", &TKLXCtlSettings::GetCtlXP, &TKLXCtlSettings::SetCtlXP, true);
}
ORV_CLASS_IMPL_PUBLISHED_AS(TKLXStyleObject, TKLXObject, &orv::detail::ConstructKLXObject<TKLXStyleObject>) {
  p.Str("StyleName", &TKLXStyleObject::GetStyleName, &TKLXStyleObject::SetStyleName);
}
ORV_COMPONENT_IMPL(TKLXCFCSettingObjects, TComponent)

namespace {
struct TKindClass {
  TKLXCFCSettingObjectKind kind;
  TClass (*cls)();
  std::function<TPersistent*()> create;
};

// Kinds without a row, cfcBitmapEffect and cfcBevel for instance, have no class, so the lookup
// answers nil and adding by kind gives -1. A new setting class needs a row here to be registered,
// created, copied or loaded.
const TKindClass kKindClasses[] = {
    {cfcFont, &TFont::StaticClass, [] { return new TFont; }},
    {cfcFont3D, &TKLX3DCaption::StaticClass, [] { return new TKLX3DCaption(nullptr); }},
    {cfcFontFX, &TKLXFxCaption::StaticClass, [] { return new TKLXFxCaption(nullptr); }},
    {cfcFillObject, &TKLXFillObject::StaticClass, [] { return new TKLXFillObject(nullptr); }},
    {cfcColor, &TKLXColorObject::StaticClass, [] { return new TKLXColorObject(nullptr); }},
    {cfcCtlSettings, &TKLXCtlSettings::StaticClass, [] { return new TKLXCtlSettings(nullptr); }},
    {cfcStyle, &TKLXStyleObject::StaticClass, [] { return new TKLXStyleObject(nullptr); }},
};

const char16_t* BoolText(bool value) { return value ? u"True" : u"False"; }
}  // namespace

// Stored class names become classes again through the class registry.
ORV_UNIT(KLXCFCSettingObject, UnitLevel::KlxControls, 100,
         [] {
           for (const TKindClass& k : kKindClasses) RegisterClass(k.cls());
         },
         [] {
           for (const TKindClass& k : kKindClasses) UnRegisterClass(k.cls());
         });

TClass KLXCFCSettingClass(TKLXCFCSettingObjectKind kind) {
  for (const TKindClass& k : kKindClasses)
    if (k.kind == kind) return k.cls();
  return nullptr;
}

// ---- the setting classes ----

TKLXColorObject::TKLXColorObject(TPersistent* AOwner) : TKLXObject(AOwner), FColor(clBtnFace) {}

void TKLXColorObject::SetColor(TColor Value) {
  if (Value == FColor) return;
  FColor = Value;
  Change();
}

void TKLXColorObject::Assign(const TPersistent* Source) {
  if (const auto* source = dynamic_cast<const TKLXColorObject*>(Source)) {
    FColor = source->FColor;
    Change();
    return;
  }
  TKLXObject::Assign(Source);
}

String TKLXColorObject::GetSetStr() const { return ColorToString(FColor); }

TKLXCtlSettings::TKLXCtlSettings(TPersistent* AOwner) : TKLXObject(AOwner) {}

void TKLXCtlSettings::SetTransparent(bool Value) {
  if (Value == FTransparent) return;
  FTransparent = Value;
  Change();
}

void TKLXCtlSettings::SetCtlXP(bool Value) {
  if (Value == FCtlXP) return;
  FCtlXP = Value;
  Change();
}

void TKLXCtlSettings::Assign(const TPersistent* Source) {
  if (const auto* source = dynamic_cast<const TKLXCtlSettings*>(Source)) {
    FTransparent = source->FTransparent;
    FCtlXP = source->FCtlXP;
    // One Change covers both fields; going through the setters could report twice.
    Change();
    return;
  }
  TKLXObject::Assign(Source);
}

String TKLXCtlSettings::GetSetStr() const {
  return String(u"Transp.: ") + BoolText(FTransparent) + u", CtlXP: " + BoolText(FCtlXP);
}

TKLXStyleObject::TKLXStyleObject(TPersistent* AOwner) : TKLXObject(AOwner) {}

void TKLXStyleObject::SetStyleName(const String& Value) {
  if (Value == FStyleName) return;
  FStyleName = Value;
  Change();
}

void TKLXStyleObject::Assign(const TPersistent* Source) {
  if (const auto* source = dynamic_cast<const TKLXStyleObject*>(Source)) {
    FStyleName = source->FStyleName;
    Change();
    return;
  }
  TKLXObject::Assign(Source);
}

// ---- TKLXCFCSettingObjects ----

TKLXCFCSettingObjects::TKLXCFCSettingObjects(TComponent* AOwner) : TComponent(AOwner) {}

TKLXCFCSettingObjects::~TKLXCFCSettingObjects() { Clear(); }

// Matches the exact class: a descendant of a listed class, or nil from a failed name lookup, gives
// nil.
TPersistent* TKLXCFCSettingObjects::CreateCFCObject(TClass aClass) {
  for (const TKindClass& k : kKindClasses)
    if (k.cls() == aClass) return k.create();
  return nullptr;
}

// Tries numbers upward from 0 and takes the first gap: with TFont0 and TFont2 in the pool, the
// base name TFont gives TFont1.
String TKLXCFCSettingObjects::UniqueName(const String& BaseName) const {
  for (int n = 0;; ++n) {
    String name = BaseName + IntToStr(n);
    if (FList.IndexOf(name) < 0) return name;
  }
}

int TKLXCFCSettingObjects::Add(TPersistent* aObject, const String& aName) {
  if (aObject == nullptr) return -1;
  return FList.AddObject(aName.empty() ? UniqueName(aObject->ClassName()) : aName, aObject);
}

int TKLXCFCSettingObjects::Add(TKLXCFCSettingObjectKind aKind) {
  TClass cls = KLXCFCSettingClass(aKind);
  if (cls == nullptr) return -1;
  return Add(CreateCFCObject(cls), String());
}

void TKLXCFCSettingObjects::Insert(int Index, TPersistent* aObject, const String& aName) {
  FList.InsertObject(Index, aName, aObject);
}

int TKLXCFCSettingObjects::Remove(TPersistent* aObject) {
  // The position is taken before the delete, because afterwards the pointer names a freed object.
  // Entries behind it move down by one.
  const int index = FList.IndexOfObject(aObject);
  if (index >= 0) FList.Delete(index);  // the list owns and frees the object
  return index;
}

void TKLXCFCSettingObjects::Clear() {
  // Runs from the end so that each delete leaves the remaining positions unchanged.
  for (int i = FList.GetCount() - 1; i >= 0; --i) FList.Delete(i);
  FList.Clear();
}

String TKLXCFCSettingObjects::NameOfObject(const TPersistent* aObject) const {
  return FList.Get(FList.IndexOfObject(aObject));
}

int TKLXCFCSettingObjects::FindInstanceOf(TClass AClass, bool AExact, int AStartAt) const {
  // A negative start counts as 0. To visit every match, pass the previous result plus 1 until -1
  // comes back.
  for (int i = std::max(AStartAt, 0); i < FList.GetCount(); ++i) {
    TObject* object = FList.GetObjects(i);
    if (object == nullptr) continue;
    if (AExact ? object->ClassType() == AClass : object->ClassType()->InheritsFrom(AClass)) return i;
  }
  return -1;
}

void TKLXCFCSettingObjects::Assign(const TPersistent* Source) {
  if (const auto* source = dynamic_cast<const TKLXCFCSettingObjects*>(Source)) {
    // Without this check Clear would free the very objects about to be copied.
    if (source == this) return;
    Clear();
    for (int i = 0; i < source->Count(); ++i) {
      TPersistent* original = source->Objects(i);
      if (original == nullptr) continue;
      // Each entry becomes a new object, so the pools share none. An entry that is nil or whose
      // class cannot be created is left out, which moves later entries to lower positions; names
      // are kept, so lookups by name still work.
      TPersistent* copy = CreateCFCObject(GetClass(original->ClassName()));
      if (copy == nullptr) continue;
      copy->Assign(original);
      Add(copy, source->Names(i));
    }
    return;
  }
  TComponent::Assign(Source);
}

void TKLXCFCSettingObjects::DefineProperties(TFiler* Filer) {
  TComponent::DefineProperties(Filer);
  Filer->DefineProperty(
      u"Settings", [this](TReader* r) { ReadSettings(r); }, [this](TWriter* w) { WriteSettings(w); }, Count() > 0);
}

void TKLXCFCSettingObjects::WriteSettings(TWriter* Writer) {
  Writer->WriteListBegin();
  for (int i = 0; i < Count(); ++i) {
    TPersistent* object = Objects(i);
    // Skips the entry before anything is written, so that header list and property list come in
    // pairs, as ReadSettings expects.
    if (object == nullptr) continue;
    Writer->WriteListBegin();
    Writer->WriteString(object->ClassName());
    Writer->WriteString(Names(i));
    Writer->WriteListEnd();
    Writer->WriteListBegin();
    Writer->WriteProperties(object);
    Writer->WriteListEnd();
  }
  Writer->WriteListEnd();
}

void TKLXCFCSettingObjects::ReadSettings(TReader* Reader) {
  // Loading replaces the contents instead of adding to them. The former objects are freed, so
  // pointers to them must be bound again, as Synchronize does for the states.
  Clear();
  Reader->ReadListBegin();
  while (!Reader->EndOfList()) {
    Reader->ReadListBegin();
    const String className = Reader->ReadString();
    const String name = Reader->ReadString();
    Reader->ReadListEnd();
    TPersistent* object = CreateCFCObject(GetClass(className));
    // The object enters the pool before its properties are read, so the pool already owns it if
    // reading one of them raises. A stored empty name gets a unique one here.
    if (object != nullptr) Add(object, name);
    Reader->ReadListBegin();
    while (!Reader->EndOfList()) {
      if (object != nullptr) {
        Reader->ReadProperty(object);
      } else {
        // No setting class of that name: its properties have nowhere to go.
        Reader->ReadStr();
        // ReadStr took the property name and this passes over its value, which leaves the reader
        // at the next property or the end of the list.
        Reader->SkipValue();
      }
    }
    Reader->ReadListEnd();
  }
  Reader->ReadListEnd();
}

void TKLXCFCSettingObjects::SaveToStream(TStream* Stream) { WriteComponentToStream(Stream, this); }

void TKLXCFCSettingObjects::LoadFromStream(TStream* Stream) { ReadComponentFromStream(Stream, this); }

void TKLXCFCSettingObjects::SaveToFile(const String& aFilename) {
  TFileStream stream(aFilename, fmCreate);
  SaveToStream(&stream);
}

void TKLXCFCSettingObjects::LoadFromFile(const String& aFilename) {
  TFileStream stream(aFilename, fmOpenRead);
  LoadFromStream(&stream);
}
