// Writing components as form data: published properties that differ from
// their default (or from the ancestor's value), extra properties, sub-objects
// as dotted names, collections, and the child components a component reports.
#include <algorithm>

#include "platform/classes/Collections.h"
#include "platform/classes/Components.h"
#include "platform/classes/Filer.h"
#include "platform/classes/Idents.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/Streams.h"

using orv::detail::SameIdent;

namespace {

// Boolean reaches the writer as an enumeration type, so the type's name is what tells it apart.
// WriteProperty then writes a Boolean value rather than an enumeration identifier.
bool IsBoolean(PTypeInfo type) { return type && type->Kind == tkEnumeration && SameIdent(orv::detail::Text(type->Name), u"Boolean"); }

// The same property of the ancestor object, when it has it.
const TPersistent* AncestorFor(const TPersistent* ancestor, PPropInfo prop) {
  // An ancestor of another class may lack the property. Null then makes WriteProperty compare with
  // the property's default instead of reading a value the ancestor does not have.
  return ancestor && ancestor->InheritsFrom(prop->OwnerClass) ? ancestor : nullptr;
}

}  // namespace

void TWriter::DefineProperty(const String& Name, const TReaderProc&, const TWriterProc& WriteData, bool HasData) {
  if (HasData && WriteData) {
    WritePropName(Name);
    WriteData(this);
  }
}

// The callback fills a memory stream first, because WriteBinary needs the bytes and their count
// together. If the callback throws, the property name has not been written yet.
void TWriter::DefineBinaryProperty(const String& Name, const TStreamProc&, const TStreamProc& WriteData, bool HasData) {
  if (!HasData || !WriteData) return;
  TMemoryStream data;
  WriteData(&data);
  WritePropName(Name);
  const Int64 size = data.GetSize();
  if (size > INT32_MAX) throw EWriteError(u"Binärwert zu groß: " + Name);
  std::vector<BYTE> bytes(static_cast<std::size_t>(size));
  // Writing left the position at the end, so without the rewind ReadBuffer would find nothing to
  // read.
  data.SetPosition(0);
  if (size) data.ReadBuffer(bytes.data(), static_cast<Integer>(size));
  WriteBinary(bytes.data(), static_cast<Integer>(size));
}

void TWriter::WritePropName(const String& Name) { WriteStr(FPropPath + Name); }

// Gives the plain name for the lookup root and what it owns, and "Owner.Name" for a component of
// another named owner. The result is empty for null or a nameless component, and WriteProperty
// then leaves the reference out.
String TWriter::ComponentRef(TComponent* Component) const {
  if (!Component) return String();
  if (Component->Owner() == FLookupRoot || Component == FLookupRoot) return Component->GetName();
  if (Component->Owner() && !Component->Owner()->GetName().empty() && !Component->GetName().empty())
    return Component->Owner()->GetName() + u"." + Component->GetName();
  return Component->GetName();
}

void TWriter::WriteProperties(const TPersistent* Instance) {
  // Properties without a setter are skipped unless they hold an object, since a sub-object's own
  // properties can still be stored.
  for (PPropInfo p : GetPropList(Instance))
    if ((p->HasSetter() || p->Kind() == tkClass) && IsStoredProp(Instance, p)) WriteProperty(Instance, p);
  const_cast<TPersistent*>(Instance)->DefineProperties(this);
  if (auto* strings = dynamic_cast<const TStrings*>(Instance)) {
    // A string list stores its lines as the property "Strings".
    auto* ancestor = dynamic_cast<const TStrings*>(FAncestor);
    // With an ancestor list, any difference is written, even when this list is now empty, so that
    // the ancestor's lines do not survive. Without one, an empty list needs no entry.
    if (ancestor ? !strings->Equals(ancestor) : strings->GetCount() > 0) {
      WritePropName(u"Strings");
      WriteListBegin();
      for (Integer i = 0; i < strings->GetCount(); ++i) WriteString(strings->Get(i));
      WriteListEnd();
    }
  }
}

void TWriter::WriteProperty(const TPersistent* Instance, PPropInfo Prop) {
  const TPersistent* ancestor = AncestorFor(FAncestor, Prop);
  PTypeInfo type = Prop->PropType;
  switch (Prop->Kind()) {
    case tkInteger:
    case tkChar:
    case tkWChar:
    case tkEnumeration:
    case tkSet:
    case tkInt64: {
      const Int64 v = GetOrdProp(Instance, Prop);
      // An ancestor's value replaces the default as the yardstick. With default 0 and ancestor
      // value 5, a 0 here is written and a 5 is not. Without an ancestor, a property marked
      // NoDefault is written whatever its value.
      if (ancestor ? v == GetOrdProp(ancestor, Prop) : (Prop->Default != NoDefault && v == Prop->Default)) return;
      WritePropName(Prop->Name);
      switch (Prop->Kind()) {
        case tkInteger: {
          String ident;
          if (IntToIdentOf(type, v, ident))
            WriteIdent(ident);
          else
            WriteInteger(v);
          break;
        }
        case tkChar:
          WriteChar(AnsiToChar(static_cast<unsigned char>(v)));
          break;
        case tkWChar:
          WriteChar(static_cast<Char>(v));
          break;
        case tkEnumeration:
          if (IsBoolean(type))
            WriteBoolean(v != 0);
          else
            WriteIdent(GetEnumName(type, v));
          break;
        case tkSet:
          WriteSet(type, v);
          break;
        default:
          WriteInteger(v);
      }
      return;
    }
    case tkFloat: {
      const double v = GetFloatProp(Instance, Prop);
      // Zero serves as the default here. A property with a StoredProc has already been approved by
      // IsStoredProp, so its zero is written explicitly.
      if (ancestor ? v == GetFloatProp(ancestor, Prop) : (v == 0.0 && !Prop->StoredProc)) return;
      WritePropName(Prop->Name);
      // A date is also a float type, so its name has to be tested before the storage format is.
      if (SameIdent(orv::detail::Text(type->Name), u"TDateTime"))
        WriteDate(v);
      else if (type->FloatType == ftSingle)
        WriteSingle(static_cast<float>(v));
      else if (type->FloatType == ftCurr)
        WriteCurrency(v);
      else
        WriteFloat(v);
      return;
    }
    case tkString:
    case tkLString:
    case tkWString:
    case tkUString: {
      const String v = GetStrProp(Instance, Prop);
      if (ancestor ? v == GetStrProp(ancestor, Prop) : (v.empty() && !Prop->StoredProc)) return;
      WritePropName(Prop->Name);
      WriteString(v);
      return;
    }
    case tkMethod: {
      const TMethod m = GetMethodProp(Instance, Prop);
      const TMethod a = ancestor ? GetMethodProp(ancestor, Prop) : TMethod();
      if (!m.Assigned() || m.Name.empty()) {
        // An event assigned in code has no name to store.
        if (!m.Assigned() && a.Assigned()) {
          WritePropName(Prop->Name);
          WriteValue(vaNil);
        }
        return;
      }
      // Handlers are compared by name, without regard to case; the object they belong to plays no
      // part.
      if (a.Assigned() && SameIdent(a.Name, m.Name)) return;
      WritePropName(Prop->Name);
      WriteIdent(m.Name);
      return;
    }
    case tkClass: {
      TObject* obj = GetObjectProp(Instance, Prop);
      TObject* ancestorObj = ancestor ? GetObjectProp(ancestor, Prop) : nullptr;
      auto* component = dynamic_cast<TComponent*>(obj);
      // Decides between reference and content. A component that is not a subcomponent is stored by
      // name only, and a null object with a setter counts as an empty reference. Subcomponents and
      // other persistent objects go on to be written property by property.
      if ((component && !component->ComponentStyle().Contains(csSubComponent)) || (!obj && Prop->SetObj)) {
        // A reference to a component.
        if (!Prop->SetObj) return;
        auto* ancestorComponent = dynamic_cast<TComponent*>(ancestorObj);
        if (!component) {
          if (ancestorComponent) {
            WritePropName(Prop->Name);
            WriteValue(vaNil);
          }
          return;
        }
        const String ref = ComponentRef(component);
        if (ref.empty()) return;
        // The ancestor's reference may point to a different object of the same name, so equal
        // names count as unchanged.
        if (ancestorComponent && SameIdent(ancestorComponent->GetName(), component->GetName())) return;
        WritePropName(Prop->Name);
        WriteIdent(ref);
        return;
      }
      if (auto* collection = dynamic_cast<TCollection*>(obj)) {
        auto* ancestorCollection = dynamic_cast<TCollection*>(ancestorObj);
        // An empty collection is still written when the ancestor's has items, because that
        // difference would otherwise be lost.
        if (collection->Count() == 0 && (!ancestorCollection || ancestorCollection->Count() == 0)) return;
        WritePropName(Prop->Name);
        TPersistent* oldAncestor = FAncestor;
        // Items are compared with their defaults, not with the object that holds the collection,
        // so the ancestor is put aside until the collection is written.
        FAncestor = nullptr;
        try {
          WriteCollection(collection);
        } catch (...) {
          FAncestor = oldAncestor;
          throw;
        }
        FAncestor = oldAncestor;
        return;
      }
      if (auto* sub = dynamic_cast<TPersistent*>(obj)) {
        const String oldPath = FPropPath;
        TPersistent* oldAncestor = FAncestor;
        // The prefix grows with each level: inside a property Font, its property Name is written
        // as "Font.Name". Path and ancestor change together and are both restored, also when an
        // exception passes through.
        FPropPath = oldPath + Prop->Name + u".";
        FAncestor = dynamic_cast<TPersistent*>(ancestorObj);
        try {
          WriteProperties(sub);
        } catch (...) {
          FPropPath = oldPath;
          FAncestor = oldAncestor;
          throw;
        }
        FPropPath = oldPath;
        FAncestor = oldAncestor;
      }
      return;
    }
    default:
      return;
  }
}

void TWriter::WriteCollection(const TCollection* Value) {
  WriteValue(vaCollection);
  const String oldPath = FPropPath;
  // Item properties start with a fresh path. Within a sub-object Grid, an item's Width would
  // otherwise be written as "Grid.Width".
  FPropPath.clear();
  try {
    for (int i = 0; Value && i < Value->Count(); ++i) {
      WriteListBegin();
      WriteProperties(Value->Items(i));
      WriteListEnd();
    }
  } catch (...) {
    FPropPath = oldPath;
    throw;
  }
  FPropPath = oldPath;
  WriteListEnd();
}

void TWriter::WriteRootComponent(TComponent* Root) { WriteDescendent(Root, nullptr); }

// Sets the roots that ComponentRef and WriteData rely on, then writes the signature ahead of the
// first component. With a null Ancestor, values are compared with defaults only.
void TWriter::WriteDescendent(TComponent* Root, TComponent* Ancestor) {
  FRootAncestor = Ancestor;
  FAncestor = Ancestor;
  FRoot = Root;
  FLookupRoot = Root;
  WriteSignature();
  WriteComponent(Root);
}

void TWriter::WriteComponent(TComponent* Component) {
  // The state flag covers the whole of WriteState and is taken back on an exception too.
  Component->IncludeState(csWriting);
  try {
    Component->WriteState(this);
  } catch (...) {
    Component->ExcludeState(csWriting);
    throw;
  }
  Component->ExcludeState(csWriting);
}

// Writes prefix, class name, name, the property list and then the child list. On entry FAncestor
// must be this component's counterpart or null; a counterpart sets ffInherited.
void TWriter::WriteData(TComponent* Instance) {
  auto* ancestorComponent = dynamic_cast<TComponent*>(FAncestor);
  TFilerFlags flags;
  if (ancestorComponent) flags.Include(ffInherited);
  WritePrefix(flags, 0);
  WriteStr(Instance->ClassName());
  WriteStr(Instance->GetName());
  const String oldPath = FPropPath;
  FPropPath.clear();
  WriteProperties(Instance);
  FPropPath = oldPath;
  WriteListEnd();

  if (!IgnoreChildren) {
    std::vector<TComponent*> ancestorChildren;
    if (ancestorComponent)
      ancestorComponent->GetChildren([&](TComponent* c) { ancestorChildren.push_back(c); }, FRootAncestor);
    TPersistent* oldAncestor = FAncestor;
    try {
      Instance->GetChildren(
          [&](TComponent* child) {
            // A child is paired with the ancestor's child of the same name. Without a match
            // FAncestor becomes null, so the child is written as a new component, compared with
            // defaults.
            TComponent* match = nullptr;
            for (TComponent* a : ancestorChildren)
              if (SameIdent(a->GetName(), child->GetName())) match = a;
            FAncestor = match;
            WriteComponent(child);
          },
          FRoot);
    } catch (...) {
      FAncestor = oldAncestor;
      throw;
    }
    FAncestor = oldAncestor;
  }
  // Closes the child list. The mark is written even with IgnoreChildren, so each component ends
  // with two list ends.
  WriteListEnd();
}

void WriteComponentToStream(TStream* Stream, TComponent* Instance) {
  TWriter writer(Stream);
  writer.WriteRootComponent(Instance);
}
