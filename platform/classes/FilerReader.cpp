// Reading components from form data: properties by name (also through
// sub-objects, "Font.Name"), child components, extra properties, references
// to components by name and the pending references into other roots.
#include <algorithm>
#include <memory>

#include "platform/classes/ClassRegistry.h"
#include "platform/classes/ClassesState.h"
#include "platform/classes/Collections.h"
#include "platform/classes/Components.h"
#include "platform/classes/Filer.h"
#include "platform/classes/Idents.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/Streams.h"

using orv::detail::SameIdent;

namespace {

// Empty parts are kept: "Font.Name" gives "Font" and "Name", while an empty path gives one empty
// part. The result therefore has at least one element, which lets callers use parts[0] and
// parts.back() unchecked.
std::vector<String> SplitPath(std::u16string_view path) {
  std::vector<String> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = path.find(u'.', start);
    parts.emplace_back(path.substr(start, dot == std::u16string_view::npos ? path.npos : dot - start));
    if (dot == std::u16string_view::npos) break;
    start = dot + 1;
  }
  return parts;
}

// Limits the recursion of ReadData, which nests once for a component inside another. Level 512
// still passes and level 513 raises. The constructor takes its own increment back before throwing,
// because the destructor does not run for an object whose constructor failed.
struct TDepth {
  explicit TDepth(int& depth) : FDepth(depth) {
    if (++FDepth > 512) {
      --FDepth;
      throw EReadError(u"Formulardaten zu tief verschachtelt");
    }
  }
  ~TDepth() { --FDepth; }
  int& FDepth;
};

// Whether `c` goes when `root` is freed: owned by it, or held by it as a
// child (a control freed with its parent), at any depth.
bool IsInside(TComponent* c, TComponent* root) {
  if (!c) return false;
  if (c == root) return true;
  // Both chains are needed: a control can be owned by the form and still be freed with the panel
  // that is its parent. With a null root the walk ends at a null component and gives false.
  return IsInside(c->GetParentComponent(), root) || IsInside(c->Owner(), root);
}

}  // namespace

TReader::~TReader() = default;

bool TReader::HandleError(const String& Message) {
  bool handled = false;
  if (OnError) OnError(this, Message, handled);
  return handled;
}

// Called back from DefineProperties while ReadPropPath looks for a name. FPropName is both the
// name sought and the sign that nobody has claimed it yet. It is cleared before ReadData runs, so
// that nested property reads can use the field and later definitions in the same pass do not match
// again.
void TReader::DefineProperty(const String& Name, const TReaderProc& ReadData, const TWriterProc&, bool) {
  if (!FPropName.empty() && ReadData && SameIdent(Name, FPropName)) {
    FPropName.clear();
    ReadData(this);
  }
}

void TReader::DefineBinaryProperty(const String& Name, const TStreamProc& ReadData, const TStreamProc&, bool) {
  if (!FPropName.empty() && ReadData && SameIdent(Name, FPropName)) {
    FPropName.clear();
    // The whole block leaves the form stream before ReadData sees it, so the reader stands at the
    // next property however much of the block the callback consumes.
    const std::vector<BYTE> data = ReadBinary();
    TMemoryStream stream;
    if (!data.empty()) stream.WriteBuffer(data.data(), static_cast<Integer>(data.size()));
    stream.SetPosition(0);
    ReadData(&stream);
  }
}

// The path is read outside the try block, since the error message needs it. Only an EPropertyError
// is offered to OnError; other exceptions pass straight through. ReadPropPath raises its own
// EPropertyError before touching the value, so SkipValue then steps over exactly that value.
void TReader::ReadProperty(TPersistent* Instance) {
  const String path = ReadStr();
  try {
    ReadPropPath(Instance, path);
  } catch (const EPropertyError& e) {
    // A property this class does not have: the data may come from another
    // version of the class; the error handler may choose to skip it.
    String owner = Instance ? Instance->GetNamePath() : String();
    if (owner.empty() && Instance) owner = Instance->ClassName();
    const String message = u"Fehler beim Lesen von " + owner + u"." + path + u": " + e.Message();
    if (!HandleError(message)) throw EReadError(message);
    SkipValue();
  }
}

// For "Font.Name" the loop moves from Instance to its Font object, and "Name" is then looked up
// there. The last part is tried as a published property first, then through DefineProperties, and
// finally as the lines of a string list.
void TReader::ReadPropPath(TPersistent* Instance, const String& Path) {
  const std::vector<String> parts = SplitPath(Path);
  TPersistent* obj = Instance;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    PPropInfo p = GetPropInfo(obj, parts[i]);
    TPersistent* sub = nullptr;
    if (p && p->Kind() == tkClass) sub = dynamic_cast<TPersistent*>(GetObjectProp(obj, p));
    if (!sub) throw EPropertyError(u"Eigenschaft " + parts[i] + u" existiert nicht");
    obj = sub;
  }
  const String& last = parts.back();
  if (PPropInfo p = GetPropInfo(obj, last)) {
    ReadPropValue(obj, p);
    return;
  }
  // The object gets just the last part of the path, as it knows nothing of the sub-object names
  // before it. If FPropName is still set after the call, no definition claimed the property.
  FPropName = last;
  obj->DefineProperties(this);
  if (!FPropName.empty() && SameIdent(last, u"Strings"))
    if (auto* strings = dynamic_cast<TStrings*>(obj)) {
      FPropName.clear();
      ReadStrings(strings);
    }
  if (!FPropName.empty()) {
    FPropName.clear();
    throw EPropertyError(u"Eigenschaft " + last + u" existiert nicht");
  }
}

// The lines of a string list, stored as the list's "Strings" property.
void TReader::ReadStrings(TStrings* Strings) {
  Strings->BeginUpdate();
  try {
    // The stored lines replace those already in the list, so an error partway leaves just the
    // lines read up to then.
    Strings->Clear();
    ReadListBegin();
    while (!EndOfList()) Strings->Add(ReadString());
    ReadListEnd();
  } catch (...) {
    Strings->EndUpdate();
    throw;
  }
  Strings->EndUpdate();
}

void TReader::ReadPropValue(TPersistent* Instance, PPropInfo Prop) {
  // The value of a property without a setter must still be consumed, or the next property name
  // would be read from the middle of it. Class properties go on regardless, because a collection
  // is filled in place through its getter.
  if (!Prop->HasSetter() && Prop->Kind() != tkClass) {
    SkipValue();
    return;
  }
  PTypeInfo type = Prop->PropType;
  switch (Prop->Kind()) {
    case tkInteger:
    case tkInt64: {
      Int64 v = 0;
      // An integer may be stored as a symbolic name; the property's type decides how that name
      // becomes a number.
      if (NextValue() == vaIdent) {
        const String ident = ReadIdent();
        if (!IdentToIntOf(type, ident, v)) throw EReadError(u"Ungültiger Eigenschaftswert " + ident);
      } else {
        v = ReadInt64();
      }
      SetOrdProp(Instance, Prop, v);
      return;
    }
    case tkChar: {
      const int code = CharToAnsi(ReadChar());  // an 8-bit character holds its code-page byte
      if (code < 0) throw EReadError(u"Ungültiger Eigenschaftswert");
      SetOrdProp(Instance, Prop, code);
      return;
    }
    case tkWChar:
      SetOrdProp(Instance, Prop, ReadChar());
      return;
    case tkEnumeration: {
      const String ident = ReadIdent();
      // The data holds the element's name rather than its ordinal, and a negative result means the
      // type has no such element. ReadIdent also gives names for vaFalse and vaTrue, so values
      // stored with those tags work here too.
      const Int64 v = GetEnumValue(type, ident);
      if (v < 0) throw EReadError(u"Ungültiger Eigenschaftswert " + ident);
      SetOrdProp(Instance, Prop, v);
      return;
    }
    case tkSet:
      SetOrdProp(Instance, Prop, ReadSet(type));
      return;
    case tkFloat:
      SetFloatProp(Instance, Prop, ReadFloat());
      return;
    case tkString:
    case tkLString:
    case tkWString:
    case tkUString:
      SetStrProp(Instance, Prop, ReadString());
      return;
    case tkMethod: {
      if (NextValue() == vaNil) {
        ReadValue();
        SetMethodProp(Instance, Prop, TMethod());
        return;
      }
      const String name = ReadIdent();
      // The handler is a method of the root being read, not of the component that has the event,
      // so the name is looked up there.
      TMethod m = MethodAddress(FLookupRoot ? static_cast<TObject*>(FLookupRoot) : FRoot, name);
      if (!m.Assigned()) throw EReadError(u"Methode " + name + u" nicht gefunden");
      SetMethodProp(Instance, Prop, m);
      return;
    }
    case tkClass: {
      // NextValue only peeks, so each accepted case has to consume the type byte itself: vaNil
      // through ReadValue, a collection through ReadCollection, a reference through ReadIdent.
      switch (NextValue()) {
        case vaNil:
          ReadValue();
          if (Prop->SetObj) SetObjectProp(Instance, Prop, nullptr);
          return;
        case vaCollection: {
          auto* collection = dynamic_cast<TCollection*>(GetObjectProp(Instance, Prop));
          if (!collection) throw EReadError(u"Ungültiger Eigenschaftswert");
          ReadCollection(collection);
          return;
        }
        case vaIdent:
          if (Prop->SetObj) {
            // The component named may come later in the stream, so the name is kept until
            // FixupReferences runs. The holder is recorded separately because Instance may be a
            // sub-object that is not a component.
            FFixups.push_back(TLocalFixup{Instance, FCurrentHolder, Prop, ReadIdent()});
            return;
          }
          [[fallthrough]];
        default:
          throw EReadError(u"Ungültiger Eigenschaftswert");
      }
    }
    default:
      SkipValue();
  }
}

// Reads two lists in a row, the properties and then the child components, each closed by its own
// end mark. Children come back here through ReadComponent and ReadState, so holder, parent and
// owner are saved and put back on failure as well.
void TReader::ReadData(TComponent* Instance) {
  TDepth depth(FDepth);
  TComponent* oldHolder = FCurrentHolder;
  FCurrentHolder = Instance;
  try {
    while (!EndOfList()) ReadProperty(Instance);
    ReadListEnd();
  } catch (...) {
    FCurrentHolder = oldHolder;
    throw;
  }
  FCurrentHolder = oldHolder;

  TComponent* oldParent = FParent;
  TComponent* oldOwner = FOwner;
  FParent = Instance->GetChildParent();
  FOwner = Instance->GetChildOwner();
  // With the default GetChildOwner and GetChildParent, a button inside a panel gets the root as
  // owner and the panel as parent.
  if (!FOwner) FOwner = FRoot;
  try {
    while (!EndOfList()) ReadComponent(nullptr);
    ReadListEnd();
  } catch (...) {
    FParent = oldParent;
    FOwner = oldOwner;
    throw;
  }
  FParent = oldParent;
  FOwner = oldOwner;
}

TComponent* TReader::ReadComponent(TComponent* Component) {
  TFilerFlags flags;
  int childPos = 0;
  ReadPrefix(flags, childPos);
  const String className = ReadStr();
  const String name = ReadStr();

  TComponent* result = Component;
  bool created = false;
  if (!result && FOwner) {
    // A component the owner made itself (or inherited) takes the data.
    TComponent* existing = FOwner->FindComponent(name);
    if (existing && SameIdent(existing->ClassName(), className)) result = existing;
    // A component still being read is one of those that contain this entry:
    // taking it again would read it inside itself and make it its own child.
    if (result && result->ComponentState().Contains(csReading))
      throw EReadError(u"Komponente " + name + u" ist in sich selbst enthalten");
  }
  if (!result) {
    // An inherited entry describes changes to a component that must already exist, so none is
    // created for it.
    if (flags.Contains(ffInherited))
      throw EReadError(u"Vorfahr für '" + name + u"' nicht gefunden");
    TClass cls = FindClass(className);
    if (!cls->InheritsFrom(TComponent::StaticClass()))
      throw EReadError(u"Ungültige Komponentenklasse " + className);
    result = dynamic_cast<TComponent*>(CreateInstance(cls, FOwner));
    if (!result) throw EReadError(u"Ungültige Komponentenklasse " + className);
    created = true;
  }
  // Read on its own, the component is the root of what it contains.
  if (!FRoot) SetRoot(result);
  try {
    // csReading lasts until ReadState returns, and the check for self-containment above relies on
    // it. csLoading stays on beyond this method, because references are still open and Loaded
    // comes later.
    result->IncludeState(csLoading);
    result->IncludeState(csReading);
    if (!flags.Contains(ffInherited) && result->GetName() != name) result->SetName(name);
    result->ReadState(this);
    result->ExcludeState(csReading);
    // ReadData has restored FParent by now, so this is the parent that contains the component, not
    // the one it gave its own children.
    if (flags.Contains(ffChildPos) && FParent) FParent->SetChildOrder(result, childPos);
    // A component is added after its children, so Loaded reaches inner components before their
    // container; the root is the exception, as ReadRootComponent puts it first. The search keeps a
    // component read twice from getting Loaded twice.
    if (std::find(FLoaded.begin(), FLoaded.end(), result) == FLoaded.end()) FLoaded.push_back(result);
  } catch (...) {
    if (created) {
      // This must happen before the delete, as IsInside walks live owner and parent links. Entries
      // left behind would point to freed components, and the error path of ReadRootComponent goes
      // through FLoaded.
      std::erase_if(FFixups, [result](const TLocalFixup& f) { return IsInside(f.Holder, result); });
      std::erase_if(FLoaded, [result](TComponent* c) { return IsInside(c, result); });
      delete result;
    } else {
      // A component that existed before is kept. With csReading still set, a later attempt to read
      // it would be refused as self-containment.
      result->ExcludeState(csReading);
    }
    throw;
  }
  return result;
}

TComponent* TReader::ReadRootComponent(TComponent* Root) {
  ReadSignature();
  TFilerFlags flags;
  int childPos = 0;
  ReadPrefix(flags, childPos);
  const String className = ReadStr();
  const String name = ReadStr();

  // Holds a root made here so that a failure frees it; a root passed in by the caller is not
  // freed.
  std::unique_ptr<TComponent> created;
  if (!Root) {
    TClass cls = FindClass(className);
    if (!cls->InheritsFrom(TComponent::StaticClass()))
      throw EReadError(u"Ungültige Komponentenklasse " + className);
    created.reset(dynamic_cast<TComponent*>(CreateInstance(cls, nullptr)));
    if (!created) throw EReadError(u"Ungültige Komponentenklasse " + className);
    created->SetName(name);
    Root = created.get();
  } else if (Root->GetName().empty()) {
    Root->SetName(name);
  }

  SetRoot(Root);
  FOwner = Root;
  FParent = nullptr;
  FLoaded.assign(1, Root);
  try {
    Root->IncludeState(csLoading);
    Root->IncludeState(csReading);
    Root->ReadState(this);
    Root->ExcludeState(csReading);
    // References within this root are set before any Loaded call, so Loaded can already use them.
    FixupReferences();
    // Moving the list out keeps the loop independent of FLoaded, should a Loaded method use this
    // reader again.
    const std::vector<TComponent*> loaded = std::move(FLoaded);
    FLoaded.clear();
    for (TComponent* c : loaded) c->Loaded();
  } catch (...) {
    FFixups.clear();
    for (TComponent* c : FLoaded) {
      c->ExcludeState(csReading);
      c->ExcludeState(csLoading);
    }
    FLoaded.clear();
    Root->ExcludeState(csReading);
    Root->ExcludeState(csLoading);
    // A root passed in survives the failure, so its pending references are dropped here, including
    // those left from an earlier read.
    if (!created) RemoveFixupReferences(Root);
    throw;
  }
  created.release();
  // The new root may be the one that references held elsewhere are waiting for.
  GlobalFixupReferences();
  return Root;
}

// The first part is sought among the components Root owns, then as Root's own name, then among the
// global roots. Later parts are sought among the components owned by the one just found, so
// "Form2.Edit1" can lead into another form.
TComponent* FindNestedComponent(TComponent* Root, std::u16string_view NamePath) {
  if (!Root || NamePath.empty()) return nullptr;
  const std::vector<String> parts = SplitPath(NamePath);
  TComponent* current = nullptr;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i == 0) {
      current = Root->FindComponent(parts[0]);
      if (!current && SameIdent(Root->GetName(), parts[0])) current = Root;
      if (!current) current = FindGlobalComponent(parts[0]);
    } else {
      current = current->FindComponent(parts[i]);
    }
    if (!current) return nullptr;
  }
  return current;
}

void TReader::FixupReferences() {
  std::vector<TLocalFixup> fixups = std::move(FFixups);
  FFixups.clear();
  for (const TLocalFixup& f : fixups) {
    if (TComponent* target = FindNestedComponent(FLookupRoot, f.Name)) {
      SetObjectProp(f.Target, f.Prop, target);
      continue;
    }
    // A component of a root that does not exist yet: wait for it, as long as
    // a component holds the reference (and takes it along when freed).
    if (!f.Holder) continue;
    // "Form2.Panel1.Edit1" is stored as root "Form2" and name "Panel1.Edit1". Without a dot the
    // name part stays empty, which stands for the root itself.
    const std::size_t dot = f.Name.find(u'.');
    orv::detail::TGlobalFixup g{f.Holder, f.Target, f.Prop, f.Name.substr(0, dot),
                                dot == String::npos ? String() : f.Name.substr(dot + 1)};
    orv::detail::ClassesState().Fixups.push_back(std::move(g));
    if (f.Holder) f.Holder->IncludeState(csFixups);
  }
}

void GlobalFixupReferences() {
  if (!orv::detail::ClassesStarted()) return;
  auto& fixups = orv::detail::ClassesState().Fixups;
  std::vector<TComponent*> touched;
  for (std::size_t i = 0; i < fixups.size();) {
    // A copy, because the entry is erased below before its fields are used.
    const orv::detail::TGlobalFixup f = fixups[i];
    TComponent* root = FindGlobalComponent(f.RootName);
    TComponent* target = nullptr;
    if (root) {
      target = root;
      // The empty name is handled apart, since SplitPath would return one empty part and
      // FindComponent finds nothing for that; the target has to stay the root.
      for (const String& part : f.Name.empty() ? std::vector<String>() : SplitPath(f.Name)) {
        target = target->FindComponent(part);
        if (!target) break;
      }
    }
    if (!target) {
      ++i;
      continue;
    }
    // The entry goes before the setter runs, so a setter that leads back into this function does
    // not meet it again.
    fixups.erase(fixups.begin() + static_cast<std::ptrdiff_t>(i));
    SetObjectProp(f.Target, f.Prop, target);
    touched.push_back(f.Instance);
    // The setter may have changed the list; look again from the start.
    i = 0;
  }
  for (TComponent* c : touched) {
    // A component with two pending references, one of them just resolved, keeps csFixups until the
    // other is gone too.
    const bool pending = std::any_of(fixups.begin(), fixups.end(),
                                     [c](const orv::detail::TGlobalFixup& f) { return f.Instance == c; });
    if (!pending && c) c->ExcludeState(csFixups);
  }
}

// Gives "Form2" for a reference to the root itself and "Form2.Edit1" for one below it. A name
// appears once per reference, so it can repeat. A null Root yields an empty list, unlike in
// RemoveFixupReferences.
std::vector<String> GetFixupReferenceNames(TComponent* Root, const String& ReferenceRootName) {
  std::vector<String> names;
  if (!orv::detail::ClassesStarted()) return names;
  for (const auto& f : orv::detail::ClassesState().Fixups)
    if (IsInside(f.Instance, Root) && (ReferenceRootName.empty() || SameIdent(f.RootName, ReferenceRootName)))
      names.push_back(f.Name.empty() ? f.RootName : f.RootName + u"." + f.Name);
  return names;
}

void RemoveFixupReferences(TComponent* Root, const String& ReferenceRootName) {
  if (!orv::detail::ClassesStarted()) return;
  std::erase_if(orv::detail::ClassesState().Fixups, [&](const orv::detail::TGlobalFixup& f) {
    // Null has to be tested first, because IsInside gives false for a null root and nothing would
    // be removed.
    return (!Root || IsInside(f.Instance, Root)) &&
           (ReferenceRootName.empty() || SameIdent(f.RootName, ReferenceRootName));
  });
}

// The reader exists just for this call and does not free Stream. A root created for a null
// Instance passes to the caller.
TComponent* ReadComponentFromStream(TStream* Stream, TComponent* Instance) {
  TReader reader(Stream);
  return reader.ReadRootComponent(Instance);
}
