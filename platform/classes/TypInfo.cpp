// Published-property tables, property access by name and the text forms of
// enumerations, sets and property values.
#include "platform/classes/TypInfo.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <mutex>

#include "platform/classes/ClassesState.h"
#include "platform/classes/Collections.h"
#include "platform/classes/Convert.h"
#include "platform/classes/Components.h"
#include "platform/classes/Idents.h"
#include "platform/rtl/Exceptions.h"

using orv::detail::SameIdent;
using orv::detail::Text;
using orv::detail::IntText;
using orv::detail::ParseInt;

namespace {

// Both arguments are joined into one message, so `what` must end with its own separator; `name` is
// appended unchanged.
[[noreturn]] void PropertyError(std::string_view what, std::u16string_view name) {
  throw EPropertyError(Text(what) + String(name));
}

[[noreturn]] void UnknownProperty(std::u16string_view name) {
  throw EPropertyError(u"Eigenschaft " + String(name) + u" existiert nicht");
}

// Guards each access through a TPropInfo. The accessors made by the builder static_cast the
// TObject to the class that published the property, so an instance of an unrelated class would be
// undefined behaviour. InheritsFrom against OwnerClass rules that out: an inherited property
// carries its ancestor as owner and is accepted for descendants, while a property redeclared in a
// descendant is refused for a plain ancestor instance.
const TPropInfo& Checked(const TObject* instance, PPropInfo prop) {
  if (!instance || !prop) throw EPropertyError(u"Eigenschaft oder Objekt fehlt");
  if (!instance->InheritsFrom(prop->OwnerClass))
    throw EPropertyError(u"Eigenschaft " + prop->Name + u" gehört nicht zur Klasse " + instance->ClassName());
  return *prop;
}

// A null instance ends up here as an unknown property: ClassOf yields a null class, whose property
// list is empty. The lookup uses the default kinds, so a property whose kind is outside
// tkProperties also counts as not existing.
PPropInfo NeedProp(const TObject* instance, std::u16string_view name) {
  PPropInfo p = GetPropInfo(instance, name);
  if (!p) UnknownProperty(name);
  return p;
}

[[noreturn]] void ReadOnly(const TPropInfo& p) { PropertyError("Eigenschaft ist schreibgeschützt: ", p.Name); }
[[noreturn]] void WrongKind(const TPropInfo& p) { PropertyError("Ungültiger Eigenschaftstyp: ", p.Name); }

// Cuts every character up to and including U+0020 from both ends, so tabs and line breaks go as
// well as blanks. For " ab " b stops at 1 and e at 3, giving substr(1, 2); for text of blanks
// alone b meets e and the result is empty.
String Trimmed(std::u16string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && s[b] <= u' ') ++b;
  while (e > b && s[e - 1] <= u' ') --e;
  return String(s.substr(b, e - b));
}

}  // namespace

namespace orv::detail {

namespace {
// Tables are built and their inherited lists gathered on first use, possibly
// from several threads; once made they do not change.
std::recursive_mutex& TableMutex() {
  // It has to be recursive: AllProps holds it while calling TableOf, which locks it again, and
  // while calling itself for the parent class.
  static std::recursive_mutex mutex;
  return mutex;
}
}  // namespace

// Returns nullptr for a null class or one without a published table, and otherwise fills the table
// on the first call. The lock is held during the whole build, so a second thread waits and then
// sees the finished table.
const TPublishedTable* TableOf(TClass cls) {
  if (!cls || !cls->published) return nullptr;
  std::lock_guard lock(TableMutex());
  // The class macro defines the table as a non-const static, so writing through this cast is
  // legal.
  auto* table = const_cast<TPublishedTable*>(cls->published);
  if (!table->Built && table->Build) {
    // Set before Build runs: if building leads back to this class on the same thread, the inner
    // call gets the table as filled so far instead of starting a second build that would add every
    // entry twice.
    table->Built = true;
    table->Build(*table);
  }
  return table;
}

// Finds or adds the tkClass type for `cls` in this table, so several properties of the same class
// share one entry. The returned pointer is kept in TPropInfo::PropType; it stays valid as more
// types are added because OwnedTypes is a deque, whose push_back does not move existing elements.
// A vector would leave those pointers dangling.
const TTypeInfo* ClassTypeInfo(TPublishedTable* table, TClass cls) {
  for (const TTypeInfo& t : table->OwnedTypes)
    if (t.ClassType == cls) return &t;
  TTypeInfo t;
  t.Kind = tkClass;
  t.Name = cls->name;
  t.ClassType = cls;
  table->OwnedTypes.push_back(std::move(t));
  return &table->OwnedTypes.back();
}

// Raised by the setters built in the header when an object is not of the property's class, or when
// a method's callable is not of the event's own std::function type.
void ThrowInvalidPropertyValue() { throw EPropertyError(u"Ungültiger Eigenschaftswert"); }

}  // namespace orv::detail

// ---- Type information ----

TTypeInfo MakeEnumType(const char* name, std::initializer_list<const char16_t*> names) {
  // A name's position is its ordinal, starting at 0, so the names must be listed in the order of
  // the enumeration and without gaps. {False, True} gives the range 0..1; an empty list gives
  // 0..-1, a range that no value fits.
  TTypeInfo t;
  t.Kind = tkEnumeration;
  t.Name = name;
  for (const char16_t* n : names) t.EnumNames.emplace_back(n);
  t.MinValue = 0;
  t.MaxValue = static_cast<Int64>(t.EnumNames.size()) - 1;
  return t;
}

TTypeInfo MakeSetType(const char* name, PTypeInfo elementType) {
  TTypeInfo t;
  t.Kind = tkSet;
  t.Name = name;
  t.CompType = elementType;
  // The set takes over the bounds of its element type, so they limit the element ordinals and not
  // the bit pattern. Without an element type the bounds stay 0, and SetToString and StringToSet
  // throw for such a type.
  if (elementType) {
    t.MinValue = elementType->MinValue;
    t.MaxValue = elementType->MaxValue;
  }
  return t;
}

TTypeInfo MakeOrdinalType(TTypeKind kind, const char* name, Int64 minValue, Int64 maxValue) {
  TTypeInfo t;
  t.Kind = kind;
  t.Name = name;
  t.MinValue = minValue;
  t.MaxValue = maxValue;
  return t;
}

TTypeInfo MakeFloatType(const char* name, TFloatType floatType) {
  TTypeInfo t;
  t.Kind = tkFloat;
  t.Name = name;
  t.FloatType = floatType;
  return t;
}

TTypeInfo MakeMethodType(const char* name) {
  TTypeInfo t;
  t.Kind = tkMethod;
  t.Name = name;
  return t;
}

// The function-local static gives each type one TTypeInfo with a fixed address, made on first use
// with thread-safe initialisation. Properties store that address, so it must stay valid as long as
// the tables do.
#define ORV_BUILTIN_TYPEINFO(Type, expr)   \
  template <>                              \
  PTypeInfo TypeInfoOf<Type>() {           \
    static const TTypeInfo info = expr;    \
    return &info;                          \
  }

// Boolean is described as an enumeration, so it is read and written by the names False and True
// and gets the enumeration range check. The string kinds go through MakeOrdinalType just to set
// kind and name; their bounds of 0 carry no meaning.
ORV_BUILTIN_TYPEINFO(Integer, MakeOrdinalType(tkInteger, "Integer", INT32_MIN, INT32_MAX))
ORV_BUILTIN_TYPEINFO(Cardinal, MakeOrdinalType(tkInteger, "Cardinal", 0, UINT32_MAX))
ORV_BUILTIN_TYPEINFO(std::int16_t, MakeOrdinalType(tkInteger, "SmallInt", INT16_MIN, INT16_MAX))
ORV_BUILTIN_TYPEINFO(std::uint16_t, MakeOrdinalType(tkInteger, "Word", 0, UINT16_MAX))
ORV_BUILTIN_TYPEINFO(std::int8_t, MakeOrdinalType(tkInteger, "ShortInt", INT8_MIN, INT8_MAX))
ORV_BUILTIN_TYPEINFO(std::uint8_t, MakeOrdinalType(tkInteger, "Byte", 0, UINT8_MAX))
ORV_BUILTIN_TYPEINFO(Int64, MakeOrdinalType(tkInt64, "Int64", INT64_MIN, INT64_MAX))
ORV_BUILTIN_TYPEINFO(bool, MakeEnumType("Boolean", {u"False", u"True"}))
ORV_BUILTIN_TYPEINFO(char16_t, MakeOrdinalType(tkWChar, "Char", 0, 0xFFFF))
ORV_BUILTIN_TYPEINFO(char, MakeOrdinalType(tkChar, "AnsiChar", 0, 0xFF))
ORV_BUILTIN_TYPEINFO(double, MakeFloatType("Double", ftDouble))
ORV_BUILTIN_TYPEINFO(float, MakeFloatType("Single", ftSingle))
ORV_BUILTIN_TYPEINFO(String, MakeOrdinalType(tkUString, "string", 0, 0))
ORV_BUILTIN_TYPEINFO(std::string, MakeOrdinalType(tkLString, "AnsiString", 0, 0))

#define ORV_NAMED_TYPEINFO(func, expr)   \
  PTypeInfo func() {                     \
    static const TTypeInfo info = expr;  \
    return &info;                        \
  }
ORV_NAMED_TYPEINFO(TypeInfoDateTime, MakeFloatType("TDateTime", ftDouble))
ORV_NAMED_TYPEINFO(TypeInfoExtended, MakeFloatType("Extended", ftExtended))
ORV_NAMED_TYPEINFO(TypeInfoCurrency, MakeFloatType("Currency", ftCurr))
ORV_NAMED_TYPEINFO(TypeInfoWideString, MakeOrdinalType(tkWString, "WideString", 0, 0))
ORV_NAMED_TYPEINFO(TypeInfoShortString, MakeOrdinalType(tkString, "ShortString", 0, 0))
ORV_NAMED_TYPEINFO(TypeInfoNotifyEvent, MakeMethodType("TNotifyEvent"))

// ---- Property lists ----

namespace {

// Gathers the parent's list first and then merges the class's own properties into it, caching the
// result in the class's table. With a parent publishing Left and Caption, and a class that
// redeclares Caption and adds Color, the list is Left, the class's Caption, Color. The entries
// point into the Props vectors of the tables, so those must not grow once a list has been made.
const TPropList& AllProps(TClass cls) {
  static const TPropList empty;
  if (!cls) return empty;
  std::lock_guard lock(orv::detail::TableMutex());
  const TPublishedTable* own = orv::detail::TableOf(cls);
  if (own && own->AllProps) return *own->AllProps;
  // A class that publishes nothing has no table to cache in and shares its nearest publishing
  // ancestor's list.
  if (!own) return AllProps(cls->parent);
  // This must be a copy: the replacements below would otherwise change the parent's cached list.
  TPropList list = AllProps(cls->parent);
  for (const TPropInfo& p : own->Props) {
    bool replaced = false;
    for (PPropInfo& q : list)
      if (SameIdent(q->Name, p.Name)) {
        // Overwriting the pointer in place keeps the ancestor's position while giving the
        // descendant's accessors, stored rule and default. A name declared twice in one class is
        // treated the same way, so the later entry wins.
        q = &p;
        replaced = true;
        break;
      }
    if (!replaced) list.push_back(&p);
  }
  own->AllProps = std::move(list);
  return *own->AllProps;
}

TClass ClassOf(const TObject* instance) { return instance ? instance->ClassType() : nullptr; }

}  // namespace

TPropList GetPropList(TClass cls, TTypeKinds kinds) {
  TPropList result;
  // The kinds are filtered on a copy for each call; the cached list holds properties of every
  // kind.
  for (PPropInfo p : AllProps(cls))
    if (kinds.Contains(p->Kind())) result.push_back(p);
  return result;
}

TPropList GetPropList(const TObject* instance, TTypeKinds kinds) { return GetPropList(ClassOf(instance), kinds); }

// Names are unique in the merged list, so the first match decides. If its kind is not among
// `kinds` the answer is nullptr, the same as for an unknown name.
PPropInfo GetPropInfo(TClass cls, std::u16string_view name, TTypeKinds kinds) {
  for (PPropInfo p : AllProps(cls))
    if (SameIdent(p->Name, name)) return kinds.Contains(p->Kind()) ? p : nullptr;
  return nullptr;
}

PPropInfo GetPropInfo(const TObject* instance, std::u16string_view name, TTypeKinds kinds) {
  return GetPropInfo(ClassOf(instance), name, kinds);
}

bool IsPublishedProp(const TObject* instance, std::u16string_view name) {
  return GetPropInfo(instance, name) != nullptr;
}

// Throws EPropertyError for an unknown name instead of returning false, because it goes through
// PropType; IsPublishedProp is the test that does not throw.
bool PropIsType(const TObject* instance, std::u16string_view name, TTypeKind kind) {
  return PropType(instance, name) == kind;
}

TTypeKind PropType(const TObject* instance, std::u16string_view name) { return NeedProp(instance, name)->Kind(); }

bool IsStoredProp(const TObject* instance, PPropInfo prop) {
  const TPropInfo& p = Checked(instance, prop);
  // A stored function takes precedence over the constant, which counts only when no function is
  // set.
  if (p.StoredProc) return p.StoredProc(instance);
  return p.StoredConst;
}

// ---- Access ----

Int64 GetOrdProp(const TObject* instance, PPropInfo prop) {
  const TPropInfo& p = Checked(instance, prop);
  // The getter shows which kind of access a property has, since the builder always sets one.
  // Testing it before the setter keeps the two errors apart: no getter of this kind means the
  // wrong kind of property, a getter without a setter means read-only. The other access functions
  // below follow the same order.
  if (!p.GetOrd) WrongKind(p);
  return p.GetOrd(instance);
}

void SetOrdProp(TObject* instance, PPropInfo prop, Int64 value) {
  const TPropInfo& p = Checked(instance, prop);
  if (!p.GetOrd) WrongKind(p);
  if (!p.SetOrd) ReadOnly(p);
  // A C++ enumeration must not receive a value outside its range.
  if (p.Kind() == tkEnumeration && (value < p.PropType->MinValue || value > p.PropType->MaxValue))
    throw EPropertyError(u"Ungültiger Eigenschaftswert " + IntText(value) + u" für " + p.Name);
  p.SetOrd(instance, value);
}

// The ordinal accessors already work in Int64 for every ordinal kind, so the 64-bit forms need no
// path of their own.
Int64 GetInt64Prop(const TObject* instance, PPropInfo prop) { return GetOrdProp(instance, prop); }
void SetInt64Prop(TObject* instance, PPropInfo prop, Int64 value) { SetOrdProp(instance, prop, value); }

double GetFloatProp(const TObject* instance, PPropInfo prop) {
  const TPropInfo& p = Checked(instance, prop);
  if (!p.GetFloat) WrongKind(p);
  return p.GetFloat(instance);
}

void SetFloatProp(TObject* instance, PPropInfo prop, double value) {
  const TPropInfo& p = Checked(instance, prop);
  if (!p.GetFloat) WrongKind(p);
  if (!p.SetFloat) ReadOnly(p);
  p.SetFloat(instance, value);
}

String GetStrProp(const TObject* instance, PPropInfo prop) {
  const TPropInfo& p = Checked(instance, prop);
  if (!p.GetStr) WrongKind(p);
  return p.GetStr(instance);
}

void SetStrProp(TObject* instance, PPropInfo prop, const String& value) {
  const TPropInfo& p = Checked(instance, prop);
  if (!p.GetStr) WrongKind(p);
  if (!p.SetStr) ReadOnly(p);
  p.SetStr(instance, value);
}

TObject* GetObjectProp(const TObject* instance, PPropInfo prop) {
  const TPropInfo& p = Checked(instance, prop);
  if (!p.GetObj) WrongKind(p);
  return p.GetObj(instance);
}

void SetObjectProp(TObject* instance, PPropInfo prop, TObject* value) {
  const TPropInfo& p = Checked(instance, prop);
  if (!p.GetObj) WrongKind(p);
  if (!p.SetObj) ReadOnly(p);
  p.SetObj(instance, value);
}

// The callable comes from the property itself, but a std::function cannot tell which form method
// it was made from. The name is therefore kept separately, under the property's name, and looked
// up here. It stays empty for an unassigned event, and for an instance that is neither a component
// nor a collection item.
TMethod GetMethodProp(const TObject* instance, PPropInfo prop) {
  const TPropInfo& p = Checked(instance, prop);
  if (!p.GetMethod) WrongKind(p);
  TMethod m;
  m.Code = p.GetMethod(instance);
  if (!m.Assigned()) return m;
  if (auto* c = dynamic_cast<const TComponent*>(instance))
    m.Name = c->GetMethodName(p.Name);
  else if (dynamic_cast<const TCollectionItem*>(instance))
    m.Name = orv::detail::ItemMethodName(instance, p.Name);
  return m;
}

void SetMethodProp(TObject* instance, PPropInfo prop, const TMethod& value) {
  const TPropInfo& p = Checked(instance, prop);
  if (!p.GetMethod) WrongKind(p);
  if (!p.SetMethod) ReadOnly(p);
  // The callable goes in before the name is recorded: the setter throws if the callable has the
  // wrong type, and the old name then still matches the old callable.
  p.SetMethod(instance, value.Code);
  // An unassigned value records an empty name, so clearing an event also drops the name of its
  // former method.
  const String name = value.Assigned() ? value.Name : String();
  if (auto* c = dynamic_cast<TComponent*>(instance))
    c->SetMethodName(p.Name, name);
  else if (dynamic_cast<const TCollectionItem*>(instance))
    orv::detail::SetItemMethodName(instance, p.Name, name);
}

// The overloads by name resolve the property with NeedProp, which throws for an unknown name, and
// leave the kind and setter checks to the overloads by property.
Int64 GetOrdProp(const TObject* instance, std::u16string_view name) { return GetOrdProp(instance, NeedProp(instance, name)); }
void SetOrdProp(TObject* instance, std::u16string_view name, Int64 value) {
  SetOrdProp(instance, NeedProp(instance, name), value);
}
String GetStrProp(const TObject* instance, std::u16string_view name) { return GetStrProp(instance, NeedProp(instance, name)); }
void SetStrProp(TObject* instance, std::u16string_view name, const String& value) {
  SetStrProp(instance, NeedProp(instance, name), value);
}
double GetFloatProp(const TObject* instance, std::u16string_view name) {
  return GetFloatProp(instance, NeedProp(instance, name));
}
void SetFloatProp(TObject* instance, std::u16string_view name, double value) {
  SetFloatProp(instance, NeedProp(instance, name), value);
}
TObject* GetObjectProp(const TObject* instance, std::u16string_view name) {
  return GetObjectProp(instance, NeedProp(instance, name));
}
void SetObjectProp(TObject* instance, std::u16string_view name, TObject* value) {
  SetObjectProp(instance, NeedProp(instance, name), value);
}
TMethod GetMethodProp(const TObject* instance, std::u16string_view name) {
  return GetMethodProp(instance, NeedProp(instance, name));
}
void SetMethodProp(TObject* instance, std::u16string_view name, const TMethod& value) {
  SetMethodProp(instance, NeedProp(instance, name), value);
}

// ---- Enumerations and sets ----

String GetEnumName(PTypeInfo type, Int64 value) {
  // EnumNames starts at MinValue, so the index is value - MinValue. For Boolean, 1 gives "True",
  // while 2 is out of range and comes back as the text "2". A null type or one that is not an
  // enumeration also gives the number.
  if (type && type->Kind == tkEnumeration && value >= type->MinValue && value <= type->MaxValue &&
      static_cast<std::size_t>(value - type->MinValue) < type->EnumNames.size())
    return type->EnumNames[static_cast<std::size_t>(value - type->MinValue)];
  return IntText(value);
}

Int64 GetEnumValue(PTypeInfo type, std::u16string_view name) {
  if (!type || type->Kind != tkEnumeration) return -1;
  // The inverse of GetEnumName: the index found is shifted by MinValue to give the ordinal.
  for (std::size_t i = 0; i < type->EnumNames.size(); ++i)
    if (SameIdent(type->EnumNames[i], name)) return type->MinValue + static_cast<Int64>(i);
  return -1;
}

namespace {
// Shared check for both directions of set conversion. The overloads taking a PPropInfo pass a null
// type for a null property, so that case ends in this exception too, with "?" as the name.
PTypeInfo SetElementType(PTypeInfo setType) {
  if (!setType || setType->Kind != tkSet || !setType->CompType)
    throw EPropertyError(u"Kein Mengentyp: " + Text(setType ? setType->Name : "?"));
  return setType->CompType;
}
}  // namespace

String SetToString(PTypeInfo setType, Int64 value, bool brackets) {
  PTypeInfo element = SetElementType(setType);
  String result;
  const auto bits = static_cast<std::uint64_t>(value);
  // Bits are visited from 0 upwards, so the names appear in ordinal order. The value 5 has bits 0
  // and 2 set and gives "[a,c]" for elements a, b, c; 0 gives "[]".
  for (int i = 0; i < 64; ++i) {
    if (!(bits & (std::uint64_t{1} << i))) continue;
    if (!result.empty()) result += u',';
    result += GetEnumName(element, i);
  }
  return brackets ? u"[" + result + u"]" : result;
}

String SetToString(PPropInfo prop, Int64 value, bool brackets) {
  return SetToString(prop ? prop->PropType : nullptr, value, brackets);
}

// Each name found sets the bit of its ordinal, so order and repetition do not matter: for elements
// a, b, c the text "[c, a, c]" gives 4 | 1 = 5. Blanks around the text and around each name are
// ignored.
Int64 StringToSet(PTypeInfo setType, std::u16string_view text) {
  PTypeInfo element = SetElementType(setType);
  String s = Trimmed(text);
  if (!s.empty() && s.front() == u'[') {
    // A lone "[" is caught here as well, since its last character is the bracket itself. The
    // substr below can thus rely on at least two characters.
    if (s.back() != u']') throw EPropertyError(u"Ungültiger Mengenwert: " + s);
    s = s.substr(1, s.size() - 2);
  }
  std::uint64_t bits = 0;
  std::size_t start = 0;
  // The last piece has no comma after it, so the end of the text stands in for one and start then
  // moves to size + 1, which ends the loop. Empty text makes one pass with an empty name and
  // yields the empty set.
  while (start <= s.size()) {
    std::size_t comma = s.find(u',', start);
    if (comma == String::npos) comma = s.size();
    const String name = Trimmed(std::u16string_view(s).substr(start, comma - start));
    if (!name.empty()) {
      const Int64 v = GetEnumValue(element, name);
      // -1 means an unknown name. Ordinals above 63 have no bit in the 64-bit pattern, and
      // shifting by them would be undefined.
      if (v < 0 || v > 63) throw EPropertyError(u"Ungültiger Eigenschaftselementname " + name);
      bits |= std::uint64_t{1} << v;
    }
    start = comma + 1;
  }
  // An element with ordinal 63 makes the result negative; SetToString casts back to unsigned and
  // finds the same bits.
  return static_cast<Int64>(bits);
}

Int64 StringToSet(PPropInfo prop, std::u16string_view text) {
  return StringToSet(prop ? prop->PropType : nullptr, text);
}

// ---- Values as text ----

String GetPropValue(const TObject* instance, std::u16string_view name) {
  // The kind selects both the accessor and the text form. Kinds without a case, such as tkVariant,
  // end in WrongKind.
  PPropInfo p = NeedProp(instance, name);
  switch (p->Kind()) {
    case tkInteger:
    case tkInt64:
      return IntText(GetOrdProp(instance, p));
    case tkChar:
      // The ordinal of an 8-bit character is its code-page byte, so it is converted to UTF-16
      // first; a tkWChar ordinal is already a UTF-16 unit.
      return String(1, AnsiToChar(static_cast<unsigned char>(GetOrdProp(instance, p))));
    case tkWChar:
      return String(1, static_cast<Char>(GetOrdProp(instance, p)));
    case tkEnumeration:
      return GetEnumName(p->PropType, GetOrdProp(instance, p));
    case tkSet:
      return SetToString(p, GetOrdProp(instance, p));
    case tkFloat:
      return orv::detail::FloatText(GetFloatProp(instance, p));
    case tkString:
    case tkLString:
    case tkWString:
    case tkUString:
      return GetStrProp(instance, p);
    case tkMethod:
      return GetMethodProp(instance, p).Name;
    case tkClass: {
      // Only components have a name to show; a null reference and a sub-object that is not a
      // component both give empty text.
      auto* c = dynamic_cast<TComponent*>(GetObjectProp(instance, p));
      return c ? c->GetName() : String();
    }
    default:
      WrongKind(*p);
  }
}

// Converts the text according to the property's kind and then goes through the typed setters, so
// their read-only and range checks apply here too. Class properties have no case: an object cannot
// be set from text here, although GetPropValue gives a component's name.
void SetPropValue(TObject* instance, std::u16string_view name, const String& value) {
  PPropInfo p = NeedProp(instance, name);
  switch (p->Kind()) {
    case tkInteger:
    case tkInt64: {
      Int64 v = 0;
      // Registered identifiers are tried first, and text that is not one of them is read as a
      // number.
      if (!IdentToIntOf(p->PropType, value, v)) v = ParseInt(value);
      SetOrdProp(instance, p, v);
      return;
    }
    case tkChar:
    case tkWChar: {
      if (value.size() != 1) throw EConvertError(u"Ungültiger Zeichenwert: " + value);
      Int64 code = value[0];
      // For tkChar the assignment inside the condition replaces the UTF-16 unit with its code-page
      // byte; a negative result means that the character has none. For tkWChar the first test
      // fails and code keeps value[0].
      if (p->Kind() == tkChar && (code = CharToAnsi(value[0])) < 0)
        throw EConvertError(u"Ungültiger Zeichenwert: " + value);
      SetOrdProp(instance, p, code);
      return;
    }
    case tkEnumeration: {
      // Names are tried before numbers, so for a Boolean both "True" and "1" give 1, while "2" is
      // refused by the range test.
      Int64 v = GetEnumValue(p->PropType, Trimmed(value));
      if (v < 0) {
        v = ParseInt(value);
        if (v < p->PropType->MinValue || v > p->PropType->MaxValue)
          throw EPropertyError(u"Ungültiger Eigenschaftswert " + value);
      }
      SetOrdProp(instance, p, v);
      return;
    }
    case tkSet:
      SetOrdProp(instance, p, StringToSet(p, value));
      return;
    case tkFloat:
      SetFloatProp(instance, p, orv::detail::ParseFloat(value));
      return;
    case tkString:
    case tkLString:
    case tkWString:
    case tkUString:
      SetStrProp(instance, p, value);
      return;
    case tkMethod: {
      TMethod m;
      // Empty text leaves m unassigned, and SetMethodProp then clears the event.
      if (!value.empty()) {
        auto* c = dynamic_cast<TComponent*>(instance);
        // The method is looked up on the outermost owner, found by following Owner() until there
        // is none. An instance that is not a component leaves root null, MethodAddress then
        // returns nothing, and the name is reported as missing.
        TComponent* root = c;
        while (root && root->Owner()) root = root->Owner();
        m = MethodAddress(root, value);
        if (!m.Assigned()) throw EPropertyError(u"Methode " + value + u" existiert nicht");
      }
      SetMethodProp(instance, p, m);
      return;
    }
    default:
      WrongKind(*p);
  }
}

// ---- Integer identifiers ----

void RegisterIntegerConsts(PTypeInfo type, TIdentToInt identToInt, TIntToIdent intToIdent) {
  // `type` must not be null, since FindIntConsts reads the name of each registered type. The
  // pointer is stored as it is, so the type information must live as long as the registration.
  orv::detail::ClassesState().IntConsts.push_back({type, std::move(identToInt), std::move(intToIdent)});
}

namespace {
// Matches by address or by case-insensitive type name, so separate TTypeInfo objects with the same
// name share their identifiers. The first registration that matches wins.
const orv::detail::TIntConsts* FindIntConsts(PTypeInfo type) {
  if (!type || !orv::detail::ClassesStarted()) return nullptr;
  for (const auto& c : orv::detail::ClassesState().IntConsts)
    if (c.Type == type || SameIdent(Text(c.Type->Name), Text(type->Name))) return &c;
  return nullptr;
}
}  // namespace

// Returns false without touching `value` when nothing is registered for the type, which lets
// SetPropValue go on to parse a number.
bool IdentToIntOf(PTypeInfo type, std::u16string_view ident, Int64& value) {
  const auto* c = FindIntConsts(type);
  return c && c->IdentToInt && c->IdentToInt(ident, value);
}

bool IntToIdentOf(PTypeInfo type, Int64 value, String& ident) {
  const auto* c = FindIntConsts(type);
  return c && c->IntToIdent && c->IntToIdent(value, ident);
}

// ---- Published methods and fields ----

TMethod MethodAddress(TObject* instance, std::u16string_view name) {
  // Searches from the instance's own class up through its parents, so a method published again in
  // a descendant hides the ancestor's. The callable made by Bind holds a plain pointer to the
  // instance and must not be called after the instance is gone.
  TMethod m;
  if (!instance) return m;
  for (TClass c = instance->ClassType(); c; c = c->parent) {
    const TPublishedTable* table = orv::detail::TableOf(c);
    if (!table) continue;
    for (const TPublishedMethod& pm : table->Methods)
      if (SameIdent(pm.Name, name)) {
        m.Code = pm.Bind(instance);
        // The name is given as published, whatever letter case the caller used.
        m.Name = pm.Name;
        return m;
      }
  }
  return m;
}

// Searches upwards like MethodAddress. A null `value` clears the field and still returns true if
// the field exists.
bool SetPublishedField(TObject* instance, std::u16string_view name, TComponent* value) {
  if (!instance || name.empty()) return false;
  for (TClass c = instance->ClassType(); c; c = c->parent) {
    const TPublishedTable* table = orv::detail::TableOf(c);
    if (!table) continue;
    for (const TPublishedField& f : table->Fields)
      if (SameIdent(f.Name, name)) {
        // The nearest field of that name decides: if the component does not fit its class, the
        // search stops without trying an ancestor's field. The test comes before Set, which would
        // store null for a component of the wrong class.
        if (value && !value->InheritsFrom(f.FieldClass)) return false;
        f.Set(instance, value);
        return true;
      }
  }
  return false;
}
