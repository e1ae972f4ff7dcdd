// The root of the object model: TObject with class metadata (a class
// reference that names the class, knows its parent and can construct an
// instance), and TPersistent with Assign.
//
// Every class that takes part in the object model puts ORV_CLASS first in
// its body and ORV_CLASS_IMPL (or ORV_CLASS_IMPL_FACTORY) in its source file.
// Published-property reflection (platform/classes/TypInfo.h) hangs its table
// off the class metadata.
#pragma once
#include <string_view>

#include "platform/rtl/RtlString.h"

class TObject;
class TPersistent;
class TFiler;
struct TClassInfo;
struct TPublishedTable;  // reflection data, defined by platform/classes
using TClass = const TClassInfo*;

struct TClassInfo {
  const char* name;                        // "TStringList"
  TClass parent;                           // nullptr for TObject
  TObject* (*construct)(TObject* owner);   // nullptr when not creatable by class reference
  mutable const TPublishedTable* published = nullptr;

  // Walks the parent chain; a class inherits from itself.
  bool InheritsFrom(TClass other) const;
  // The same by name, case-insensitively, as the platform compares class names.
  bool InheritsFrom(std::string_view className) const;
  String ClassName() const;
};

#define ORV_CLASS(Name, Parent)                                \
 public:                                                       \
  using inherited = Parent;                                    \
  static TClass StaticClass();                                 \
  TClass ClassType() const override { return StaticClass(); }

#define ORV_CLASS_IMPL(Name, Parent)                                     \
  TClass Name::StaticClass() {                                           \
    static const TClassInfo info{#Name, Parent::StaticClass(), nullptr}; \
    return &info;                                                        \
  }

// For classes constructed through their class reference; `factory` is a
// TObject* (*)(TObject* owner).
#define ORV_CLASS_IMPL_FACTORY(Name, Parent, factory)                    \
  TClass Name::StaticClass() {                                           \
    static const TClassInfo info{#Name, Parent::StaticClass(), factory}; \
    return &info;                                                        \
  }

class TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject() = default;

  static TClass StaticClass();
  virtual TClass ClassType() const { return StaticClass(); }
  String ClassName() const { return ClassType()->ClassName(); }
  bool InheritsFrom(TClass other) const { return ClassType()->InheritsFrom(other); }
  bool InheritsFrom(std::string_view className) const { return ClassType()->InheritsFrom(className); }
};

class TPersistent : public TObject {
  ORV_CLASS(TPersistent, TObject)

 public:
  // Copies `source` into this object: the default asks the source to
  // AssignTo this object and raises EConvertError when neither knows how.
  virtual void Assign(const TPersistent* source);
  // "Form1.Button1.Font": the owner chain's names, for messages and designers.
  virtual String GetNamePath() const;
  // Entries beyond the published properties in form data.
  virtual void DefineProperties(TFiler* filer) {}
  virtual TPersistent* GetOwner() const { return nullptr; }

 protected:
  virtual void AssignTo(TPersistent* dest) const;
  // Raises the platform's "cannot assign" error for this pair.
  [[noreturn]] void AssignError(const TPersistent* source) const;
};
