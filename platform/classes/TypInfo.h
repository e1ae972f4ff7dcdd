// Published-property reflection: per class, a table of the published
// properties in declaration order (name, kind, type, accessors, stored,
// default), of the published methods that form data binds events to, and of
// the published component fields that a form's children fill by name.
//
// A class registers its table in its source file next to its class metadata:
//
//   ORV_COMPONENT_IMPL_PUBLISHED(TMyButton, TComponent) {
//     p.Int("Left", &TMyButton::GetLeft, &TMyButton::SetLeft, 0)
//      .Enum("Align", &TMyButton::GetAlign, &TMyButton::SetAlign, alNone)
//      .Str("Caption", &TMyButton::GetCaption, &TMyButton::SetCaption)
//      .Stored(&TMyButton::IsCaptionStored)
//      .Event("OnClick", &TMyButton::OnClick);
//   }
//
// The table of a class follows its parent's: GetPropList gives the inherited
// properties first; a property declared again in a descendant keeps its
// ancestor's place and takes the descendant's accessors, stored and default.
#pragma once
#include <any>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/classes/SetOf.h"
#include "platform/rtl/Objects.h"
#include "platform/rtl/WinDef.h"

class TComponent;
class TCollection;
class TCollectionItem;

enum TTypeKind {
  tkUnknown,
  tkInteger,
  tkChar,
  tkEnumeration,
  tkFloat,
  tkString,
  tkSet,
  tkClass,
  tkMethod,
  tkWChar,
  tkLString,
  tkWString,
  tkVariant,
  tkArray,
  tkRecord,
  tkInterface,
  tkInt64,
  tkDynArray,
  tkUString,
};
using TTypeKinds = SetOf<TTypeKind>;
inline const TTypeKinds tkOrdinal{tkInteger, tkChar, tkEnumeration, tkSet, tkWChar, tkInt64};
inline const TTypeKinds tkStrings{tkString, tkLString, tkWString, tkUString};
inline const TTypeKinds tkProperties{tkInteger, tkChar,    tkEnumeration, tkFloat,   tkString,
                                     tkSet,     tkClass,   tkMethod,      tkWChar,   tkLString,
                                     tkWString, tkVariant, tkInt64,       tkUString};

enum TFloatType { ftSingle, ftDouble, ftExtended, ftComp, ftCurr };

// The type of a property. Enumerations carry the names of MinValue..MaxValue;
// sets carry their element type; classes their class.
struct TTypeInfo {
  TTypeKind Kind = tkUnknown;
  const char* Name = "";
  Int64 MinValue = 0;
  Int64 MaxValue = 0;
  std::vector<String> EnumNames;
  const TTypeInfo* CompType = nullptr;
  TFloatType FloatType = ftDouble;
  TClass ClassType = nullptr;
};
using PTypeInfo = const TTypeInfo*;

TTypeInfo MakeEnumType(const char* name, std::initializer_list<const char16_t*> names);
TTypeInfo MakeSetType(const char* name, PTypeInfo elementType);
TTypeInfo MakeOrdinalType(TTypeKind kind, const char* name, Int64 minValue, Int64 maxValue);
TTypeInfo MakeFloatType(const char* name, TFloatType floatType);
TTypeInfo MakeMethodType(const char* name);

// The type information of a C++ type. Built in for the platform's simple
// types; an enumeration or set type gets its own with ORV_ENUM_TYPEINFO /
// ORV_SET_TYPEINFO in a source file and a declaration
// `template <> PTypeInfo TypeInfoOf<TAlign>();` in its header.
template <typename T>
PTypeInfo TypeInfoOf();
template <> PTypeInfo TypeInfoOf<Integer>();
template <> PTypeInfo TypeInfoOf<Cardinal>();
template <> PTypeInfo TypeInfoOf<std::int16_t>();
template <> PTypeInfo TypeInfoOf<std::uint16_t>();
template <> PTypeInfo TypeInfoOf<std::int8_t>();
template <> PTypeInfo TypeInfoOf<std::uint8_t>();
template <> PTypeInfo TypeInfoOf<Int64>();
template <> PTypeInfo TypeInfoOf<bool>();
template <> PTypeInfo TypeInfoOf<char16_t>();
template <> PTypeInfo TypeInfoOf<char>();
template <> PTypeInfo TypeInfoOf<double>();
template <> PTypeInfo TypeInfoOf<float>();
template <> PTypeInfo TypeInfoOf<String>();
template <> PTypeInfo TypeInfoOf<std::string>();
// Named types the Parts compare by name.
PTypeInfo TypeInfoDateTime();   // "TDateTime", a Double
PTypeInfo TypeInfoExtended();   // "Extended"
PTypeInfo TypeInfoCurrency();   // "Currency"
PTypeInfo TypeInfoWideString(); // "WideString"
PTypeInfo TypeInfoShortString();
PTypeInfo TypeInfoNotifyEvent(); // "TNotifyEvent"

#define ORV_ENUM_TYPEINFO(Type, ...)                                      \
  template <>                                                             \
  PTypeInfo TypeInfoOf<Type>() {                                          \
    static const TTypeInfo info = MakeEnumType(#Type, {__VA_ARGS__});     \
    return &info;                                                         \
  }
#define ORV_SET_TYPEINFO(SetName, Element)                                        \
  template <>                                                                     \
  PTypeInfo TypeInfoOf<SetOf<Element>>() {                                        \
    static const TTypeInfo info = MakeSetType(#SetName, TypeInfoOf<Element>());   \
    return &info;                                                                 \
  }

// A method as form data and reflection see it: the bound callable (a
// std::function of the event's own type) and the form method's name.
struct TMethod {
  std::any Code;
  String Name;
  bool Assigned() const { return Code.has_value(); }
};

// Ordinal default meaning "no default: always stored".
inline constexpr Int64 NoDefault = static_cast<Int64>(static_cast<std::int32_t>(0x80000000));

struct TPropInfo {
  String Name;
  PTypeInfo PropType = nullptr;
  TClass OwnerClass = nullptr;
  Int64 Default = NoDefault;
  std::function<bool(const TObject*)> StoredProc;  // empty: stored
  bool StoredConst = true;

  std::function<Int64(const TObject*)> GetOrd;
  std::function<void(TObject*, Int64)> SetOrd;
  std::function<double(const TObject*)> GetFloat;
  std::function<void(TObject*, double)> SetFloat;
  std::function<String(const TObject*)> GetStr;
  std::function<void(TObject*, const String&)> SetStr;
  std::function<TObject*(const TObject*)> GetObj;
  std::function<void(TObject*, TObject*)> SetObj;
  std::function<std::any(const TObject*)> GetMethod;
  std::function<void(TObject*, const std::any&)> SetMethod;

  TTypeKind Kind() const { return PropType ? PropType->Kind : tkUnknown; }
  bool HasSetter() const { return SetOrd || SetFloat || SetStr || SetObj || SetMethod; }
};
using PPropInfo = const TPropInfo*;
using TPropList = std::vector<PPropInfo>;

struct TPublishedMethod {
  String Name;
  std::function<std::any(TObject*)> Bind;  // a callable bound to the instance
};

struct TPublishedField {
  String Name;
  TClass FieldClass = nullptr;
  std::function<void(TObject*, TComponent*)> Set;
};

// Built on first use, so that tables may name classes whose metadata is
// still being set up (a class with a property of its own class).
struct TPublishedTable {
  TClass Class = nullptr;
  void (*Build)(TPublishedTable& table) = nullptr;
  bool Built = false;
  std::vector<TPropInfo> Props;
  std::vector<TPublishedMethod> Methods;
  std::vector<TPublishedField> Fields;
  std::deque<TTypeInfo> OwnedTypes;  // class types of the class properties
  // Own and inherited properties in order, built on first use.
  mutable std::optional<TPropList> AllProps;
};

namespace orv::detail {
template <typename V> struct IsSetOf : std::false_type {};
template <typename E> struct IsSetOf<SetOf<E>> : std::true_type {};

template <typename V>
Int64 ToOrd(const V& v) {
  if constexpr (IsSetOf<V>::value)
    return static_cast<Int64>(v.Bits());
  else if constexpr (std::is_same_v<V, char>)
    return static_cast<unsigned char>(v);  // an 8-bit character is its code-page byte
  else
    return static_cast<Int64>(v);
}
template <typename V>
V FromOrd(Int64 o) {
  if constexpr (IsSetOf<V>::value)
    return V::FromBits(static_cast<std::uint64_t>(o));
  else if constexpr (std::is_same_v<V, bool>)
    return o != 0;
  else
    return static_cast<V>(o);
}

template <typename T, typename G>
using GetterValue = std::decay_t<std::invoke_result_t<G, T*>>;

template <typename T, typename G>
decltype(auto) CallGet(const TObject* obj, G get) {
  return std::invoke(get, const_cast<T*>(static_cast<const T*>(obj)));
}

template <typename T, typename S, typename V>
void CallSet(TObject* obj, S set, V&& value) {
  T* self = static_cast<T*>(obj);
  if constexpr (std::is_member_object_pointer_v<S>)
    self->*set = std::forward<V>(value);
  else
    std::invoke(set, self, std::forward<V>(value));
}

[[noreturn]] void ThrowInvalidPropertyValue();
const TTypeInfo* ClassTypeInfo(TPublishedTable* table, TClass cls);
}  // namespace orv::detail

// Builds the published table of class T; each property method adds one
// property, Stored/Default change the one added last.
template <typename T>
class TPublishedBuilder {
 public:
  explicit TPublishedBuilder(TPublishedTable* table) : FTable(table) {}

  // Ordinal properties: integers, enumerations, sets, Booleans, characters and
  // Int64; the type comes from the getter's value type unless given.
  template <typename G, typename S>
  TPublishedBuilder& Ord(const char* name, G get, S set, Int64 def = NoDefault, PTypeInfo type = nullptr) {
    using V = orv::detail::GetterValue<T, G>;
    TPropInfo& p = Add(name, type ? type : TypeInfoOf<V>());
    p.Default = def;
    p.GetOrd = [get](const TObject* o) { return orv::detail::ToOrd<V>(orv::detail::CallGet<T>(o, get)); };
    if constexpr (!std::is_null_pointer_v<S>)
      p.SetOrd = [set](TObject* o, Int64 v) { orv::detail::CallSet<T>(o, set, orv::detail::FromOrd<V>(v)); };
    return *this;
  }
  template <typename G, typename S>
  TPublishedBuilder& Int(const char* name, G get, S set, Int64 def = NoDefault, PTypeInfo type = nullptr) {
    return Ord(name, get, set, def, type);
  }
  template <typename G, typename S, typename V>
  TPublishedBuilder& Enum(const char* name, G get, S set, V def, PTypeInfo type = nullptr) {
    return Ord(name, get, set, orv::detail::ToOrd(def), type);
  }
  template <typename G, typename S>
  TPublishedBuilder& Enum(const char* name, G get, S set) {
    return Ord(name, get, set);
  }
  template <typename G, typename S, typename V>
  TPublishedBuilder& Set(const char* name, G get, S set, V def, PTypeInfo type = nullptr) {
    return Ord(name, get, set, orv::detail::ToOrd(def), type);
  }
  template <typename G, typename S>
  TPublishedBuilder& Bool(const char* name, G get, S set, bool def) {
    return Ord(name, get, set, def ? 1 : 0);
  }

  template <typename G, typename S>
  TPublishedBuilder& Float(const char* name, G get, S set, PTypeInfo type = nullptr) {
    using V = orv::detail::GetterValue<T, G>;
    TPropInfo& p = Add(name, type ? type : TypeInfoOf<V>());
    p.GetFloat = [get](const TObject* o) { return static_cast<double>(orv::detail::CallGet<T>(o, get)); };
    if constexpr (!std::is_null_pointer_v<S>)
      p.SetFloat = [set](TObject* o, double v) { orv::detail::CallSet<T>(o, set, static_cast<V>(v)); };
    return *this;
  }

  template <typename G, typename S>
  TPublishedBuilder& Str(const char* name, G get, S set, PTypeInfo type = nullptr) {
    using V = orv::detail::GetterValue<T, G>;
    TPropInfo& p = Add(name, type ? type : TypeInfoOf<V>());
    if constexpr (std::is_same_v<V, std::string>) {
      // 8-bit strings hold the ANSI code page.
      p.GetStr = [get](const TObject* o) { return AnsiToString(orv::detail::CallGet<T>(o, get)); };
      if constexpr (!std::is_null_pointer_v<S>)
        p.SetStr = [set](TObject* o, const String& v) { orv::detail::CallSet<T>(o, set, StringToAnsi(v)); };
    } else {
      p.GetStr = [get](const TObject* o) { return String(orv::detail::CallGet<T>(o, get)); };
      if constexpr (!std::is_null_pointer_v<S>)
        p.SetStr = [set](TObject* o, const String& v) { orv::detail::CallSet<T>(o, set, v); };
    }
    return *this;
  }

  // A property holding an object: a sub-object (TFont, TStrings, a collection)
  // or a reference to a component.
  template <typename G, typename S>
  TPublishedBuilder& Object(const char* name, G get, S set) {
    using P = orv::detail::GetterValue<T, G>;
    using C = std::remove_cv_t<std::remove_pointer_t<P>>;
    TPropInfo& p = Add(name, orv::detail::ClassTypeInfo(FTable, C::StaticClass()));
    p.GetObj = [get](const TObject* o) -> TObject* {
      return const_cast<std::remove_cv_t<C>*>(orv::detail::CallGet<T>(o, get));
    };
    if constexpr (!std::is_null_pointer_v<S>)
      p.SetObj = [set](TObject* o, TObject* v) {
        C* value = nullptr;
        if (v) {
          value = dynamic_cast<C*>(v);
          if (!value) orv::detail::ThrowInvalidPropertyValue();
        }
        orv::detail::CallSet<T>(o, set, value);
      };
    return *this;
  }

  // An event: a std::function member or a getter/setter pair of one.
  template <typename M>
  TPublishedBuilder& Event(const char* name, M member, PTypeInfo type = nullptr) {
    return Event(name, member, member, type);
  }
  template <typename G, typename S>
  TPublishedBuilder& Event(const char* name, G get, S set, PTypeInfo type = nullptr) {
    using F = orv::detail::GetterValue<T, G>;
    TPropInfo& p = Add(name, type ? type : TypeInfoNotifyEvent());
    p.GetMethod = [get](const TObject* o) -> std::any {
      const F& f = orv::detail::CallGet<T>(o, get);
      return f ? std::any(f) : std::any();
    };
    if constexpr (!std::is_null_pointer_v<S>)
      p.SetMethod = [set](TObject* o, const std::any& v) {
        if (!v.has_value()) {
          orv::detail::CallSet<T>(o, set, F());
          return;
        }
        const F* f = std::any_cast<F>(&v);
        if (!f) orv::detail::ThrowInvalidPropertyValue();
        orv::detail::CallSet<T>(o, set, *f);
      };
    return *this;
  }

  // A published method that form data binds events to by name; `F` is the
  // event's std::function type.
  template <typename F, typename Fn>
  TPublishedBuilder& Method(const char* name, Fn method) {
    FTable->Methods.push_back(TPublishedMethod{Utf8ToString(name), [method](TObject* o) -> std::any {
      T* self = static_cast<T*>(o);
      return F([self, method](auto&&... args) { return std::invoke(method, self, std::forward<decltype(args)>(args)...); });
    }});
    return *this;
  }

  // A published component field: a child component read with this name is
  // stored in it (and cleared when the child goes).
  template <typename C>
  TPublishedBuilder& Field(const char* name, C* T::*field) {
    FTable->Fields.push_back(TPublishedField{Utf8ToString(name), C::StaticClass(), [field](TObject* o, TComponent* c) {
      static_cast<T*>(o)->*field = c ? dynamic_cast<C*>(c) : nullptr;
    }});
    return *this;
  }

  TPublishedBuilder& Default(Int64 value) {
    Last().Default = value;
    return *this;
  }
  TPublishedBuilder& NoDefaultValue() { return Default(NoDefault); }
  TPublishedBuilder& Stored(bool value) {
    Last().StoredConst = value;
    Last().StoredProc = nullptr;
    return *this;
  }
  // A stored rule. Form data leaves out an empty text and a zero number as
  // their implicit default; a text or number with a stored rule is written
  // whenever the rule says so, empty and zero included.
  template <typename Fn>
    requires(!std::is_same_v<Fn, bool>)
  TPublishedBuilder& Stored(Fn pred) {
    Last().StoredProc = [pred](const TObject* o) { return static_cast<bool>(orv::detail::CallGet<T>(o, pred)); };
    return *this;
  }
  // A text or number the constructor starts with another value than '' or 0
  // (`start`) is written whenever it differs from that value.
  TPublishedBuilder& StoredUnless(const String& start) {
    TPropInfo& p = Last();
    p.StoredProc = [get = p.GetStr, start](const TObject* o) { return get(o) != start; };
    return *this;
  }
  TPublishedBuilder& StoredUnless(double start) {
    TPropInfo& p = Last();
    p.StoredProc = [get = p.GetFloat, start](const TObject* o) { return get(o) != start; };
    return *this;
  }
  // StoredUnless for every text and number of the class published so far
  // without a stored rule, with the values a new object of the class has.
  TPublishedBuilder& StoredUnlessAsMade()
    requires std::is_default_constructible_v<T>
  {
    const T made;
    for (TPropInfo& p : FTable->Props) {
      if (p.StoredProc || !p.StoredConst) continue;
      if (p.GetStr)
        p.StoredProc = [get = p.GetStr, start = p.GetStr(&made)](const TObject* o) { return get(o) != start; };
      else if (p.GetFloat)
        p.StoredProc = [get = p.GetFloat, start = p.GetFloat(&made)](const TObject* o) { return get(o) != start; };
    }
    return *this;
  }

 private:
  TPropInfo& Add(const char* name, PTypeInfo type) {
    TPropInfo p;
    p.Name = Utf8ToString(name);
    p.PropType = type;
    p.OwnerClass = FTable->Class;
    FTable->Props.push_back(std::move(p));
    return FTable->Props.back();
  }
  TPropInfo& Last() { return FTable->Props.back(); }

  TPublishedTable* FTable;
};

namespace orv::detail {
// The table of `cls`, built when this is its first use; nullptr when the class publishes nothing.
const TPublishedTable* TableOf(TClass cls);
}  // namespace orv::detail

// Class metadata with a published table; the body that follows fills it
// through the builder `p`.
#define ORV_CLASS_IMPL_PUBLISHED_AS(Name, Parent, construct)                    \
  static void orv_publish_##Name(TPublishedBuilder<Name>& p);                   \
  static void orv_build_##Name(TPublishedTable& table) {                        \
    TPublishedBuilder<Name> builder(&table);                                    \
    orv_publish_##Name(builder);                                                \
  }                                                                             \
  TClass Name::StaticClass() {                                                  \
    static const TClassInfo info{#Name, Parent::StaticClass(), construct};      \
    static TPublishedTable table{&info, &orv_build_##Name};                     \
    static const bool linked = (info.published = &table, true);                 \
    (void)linked;                                                               \
    return &info;                                                               \
  }                                                                             \
  static void orv_publish_##Name([[maybe_unused]] TPublishedBuilder<Name>& p)

#define ORV_CLASS_IMPL_PUBLISHED(Name, Parent) ORV_CLASS_IMPL_PUBLISHED_AS(Name, Parent, nullptr)

// ---- Access by property ----

// Own and inherited published properties in declaration order.
TPropList GetPropList(TClass cls, TTypeKinds kinds = tkProperties);
TPropList GetPropList(const TObject* instance, TTypeKinds kinds = tkProperties);
// Case-insensitive; nullptr when the class has no such property.
PPropInfo GetPropInfo(TClass cls, std::u16string_view name, TTypeKinds kinds = tkProperties);
PPropInfo GetPropInfo(const TObject* instance, std::u16string_view name, TTypeKinds kinds = tkProperties);
bool IsPublishedProp(const TObject* instance, std::u16string_view name);
bool PropIsType(const TObject* instance, std::u16string_view name, TTypeKind kind);
TTypeKind PropType(const TObject* instance, std::u16string_view name);
bool IsStoredProp(const TObject* instance, PPropInfo prop);

// These raise EPropertyError for a property of another kind or without setter.
Int64 GetOrdProp(const TObject* instance, PPropInfo prop);
void SetOrdProp(TObject* instance, PPropInfo prop, Int64 value);
Int64 GetInt64Prop(const TObject* instance, PPropInfo prop);
void SetInt64Prop(TObject* instance, PPropInfo prop, Int64 value);
double GetFloatProp(const TObject* instance, PPropInfo prop);
void SetFloatProp(TObject* instance, PPropInfo prop, double value);
String GetStrProp(const TObject* instance, PPropInfo prop);
void SetStrProp(TObject* instance, PPropInfo prop, const String& value);
TObject* GetObjectProp(const TObject* instance, PPropInfo prop);
void SetObjectProp(TObject* instance, PPropInfo prop, TObject* value);
TMethod GetMethodProp(const TObject* instance, PPropInfo prop);
void SetMethodProp(TObject* instance, PPropInfo prop, const TMethod& value);
// The same by name; EPropertyError "Eigenschaft %s existiert nicht" for an unknown name.
Int64 GetOrdProp(const TObject* instance, std::u16string_view name);
void SetOrdProp(TObject* instance, std::u16string_view name, Int64 value);
String GetStrProp(const TObject* instance, std::u16string_view name);
void SetStrProp(TObject* instance, std::u16string_view name, const String& value);
double GetFloatProp(const TObject* instance, std::u16string_view name);
void SetFloatProp(TObject* instance, std::u16string_view name, double value);
TObject* GetObjectProp(const TObject* instance, std::u16string_view name);
void SetObjectProp(TObject* instance, std::u16string_view name, TObject* value);
TMethod GetMethodProp(const TObject* instance, std::u16string_view name);
void SetMethodProp(TObject* instance, std::u16string_view name, const TMethod& value);

// Values as text: integers in decimal, enumerations by name, sets as
// "[fsBold,fsItalic]", floats in the float text of the current settings,
// methods by name. SetPropValue also takes ordinal numbers for enumerations.
String GetPropValue(const TObject* instance, std::u16string_view name);
void SetPropValue(TObject* instance, std::u16string_view name, const String& value);

// ---- Enumerations and sets ----

// The element name, or the number as text outside the type's range.
String GetEnumName(PTypeInfo type, Int64 value);
// The ordinal of a name (case-insensitive), -1 when there is none.
Int64 GetEnumValue(PTypeInfo type, std::u16string_view name);
// "[a,b]" with brackets, "a,b" without.
String SetToString(PTypeInfo setType, Int64 value, bool brackets = true);
String SetToString(PPropInfo prop, Int64 value, bool brackets = true);
// Takes "[a,b]", "a,b" and "" (the empty set); EPropertyError for an unknown name.
Int64 StringToSet(PTypeInfo setType, std::u16string_view text);
Int64 StringToSet(PPropInfo prop, std::u16string_view text);

// ---- Integer identifiers (colour names and the like) ----

using TIdentToInt = std::function<bool(std::u16string_view ident, Int64& value)>;
using TIntToIdent = std::function<bool(Int64 value, String& ident)>;
// Lets form data write and read values of an integer type (by type name) as
// identifiers, as colours are written "clBtnFace".
void RegisterIntegerConsts(PTypeInfo type, TIdentToInt identToInt, TIntToIdent intToIdent);
bool IdentToIntOf(PTypeInfo type, std::u16string_view ident, Int64& value);
bool IntToIdentOf(PTypeInfo type, Int64 value, String& ident);

// ---- Published methods and fields ----

// The published method `name` bound to `instance`; an empty TMethod when none.
TMethod MethodAddress(TObject* instance, std::u16string_view name);
// Stores `value` in the published field `name` of `instance`; false when
// the class has no field of that name or the component does not fit it.
bool SetPublishedField(TObject* instance, std::u16string_view name, TComponent* value);
