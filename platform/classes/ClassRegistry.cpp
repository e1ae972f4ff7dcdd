// The class registry and the process-wide state of the classes library (the "Classes" unit).
#include "platform/classes/ClassRegistry.h"

#include <algorithm>
#include <memory>

#include "platform/classes/ClassesState.h"
#include "platform/classes/Components.h"
#include "platform/classes/Idents.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/UnitRegistry.h"

using orv::detail::SameIdent;

namespace orv::detail {

namespace {
// The pointer is a local static, so it exists from the first call on, whichever static initialiser
// runs first. It stays null until the unit's start function fills it.
std::unique_ptr<TClassesState>& StatePtr() {
  static std::unique_ptr<TClassesState> state;
  return state;
}
}  // namespace

// Registration goes through here and raises when the unit is not running. Lookups and clean-up ask
// ClassesStarted first and then answer empty or do nothing.
TClassesState& ClassesState() {
  auto& state = StatePtr();
  if (!state) throw EInvalidOperation(u"Die Klassenbibliothek ist nicht gestartet");
  return *state;
}

bool ClassesStarted() { return StatePtr() != nullptr; }

// Matches the holder of the property only; a fixup that merely has the component as its Target
// stays in the list.
void RemoveFixups(TComponent* instance) {
  if (!ClassesStarted()) return;
  std::erase_if(ClassesState().Fixups, [instance](const TGlobalFixup& f) { return f.Instance == instance; });
}

String ItemMethodName(const TObject* item, std::u16string_view propName) {
  if (!ClassesStarted()) return String();
  TClassesState& state = ClassesState();
  const std::lock_guard lock(state.ItemMethodNamesLock);
  const auto names = state.ItemMethodNames.find(item);
  if (names == state.ItemMethodNames.end()) return String();
  for (const auto& [prop, method] : names->second)
    if (SameIdent(prop, propName)) return method;
  return String();
}

// Replaces rather than adds: the old pair for the event is erased first, so an event has at most
// one method. An empty methodName therefore just unbinds the event.
void SetItemMethodName(const TObject* item, std::u16string_view propName, const String& methodName) {
  if (!ClassesStarted()) return;
  TClassesState& state = ClassesState();
  const std::lock_guard lock(state.ItemMethodNamesLock);
  auto& names = state.ItemMethodNames[item];
  std::erase_if(names, [&](const auto& n) { return SameIdent(n.first, propName); });
  if (!methodName.empty()) names.emplace_back(String(propName), methodName);
  // The lookup by [] above creates an entry even when there is nothing to store, so an item
  // without names is taken out again.
  if (names.empty()) state.ItemMethodNames.erase(item);
}

// The map is keyed by address. Without this call a later item allocated at the same address would
// take over the names of the freed one.
void ForgetItemMethodNames(const TObject* item) {
  if (!ClassesStarted()) return;
  TClassesState& state = ClassesState();
  const std::lock_guard lock(state.ItemMethodNamesLock);
  state.ItemMethodNames.erase(item);
}

}  // namespace orv::detail

ORV_UNIT(Classes, UnitLevel::Classes, 0,
         [] { orv::detail::StatePtr() = std::make_unique<orv::detail::TClassesState>(); },
         [] { orv::detail::StatePtr().reset(); });

void RegisterClass(TClass cls) {
  auto& classes = orv::detail::ClassesState().Classes;
  const String name = cls->ClassName();
  for (TClass c : classes) {
    if (c == cls) return;
    if (SameIdent(c->ClassName(), name))
      throw EFilerError(u"Eine Klasse mit der Bezeichnung " + name + u" existiert bereits");
  }
  classes.push_back(cls);
}

// Stops at the first name clash; the classes before it in the list stay registered.
void RegisterClasses(std::initializer_list<TClass> classes) {
  for (TClass c : classes) RegisterClass(c);
}

void UnRegisterClass(TClass cls) {
  auto& classes = orv::detail::ClassesState().Classes;
  classes.erase(std::remove(classes.begin(), classes.end(), cls), classes.end());
}

TClass GetClass(std::u16string_view className) {
  if (!orv::detail::ClassesStarted()) return nullptr;
  for (TClass c : orv::detail::ClassesState().Classes)
    if (SameIdent(c->ClassName(), className)) return c;
  return nullptr;
}

TClass FindClass(std::u16string_view className) {
  TClass c = GetClass(className);
  if (!c) throw EClassNotFound(u"Klasse " + String(className) + u" nicht gefunden");
  return c;
}

// The owner goes to the class's construct function unchanged; for collection items it is the
// collection they join.
TObject* CreateInstance(TClass cls, TObject* owner) {
  if (!cls || !cls->construct)
    throw EClassNotFound(u"Klasse " + (cls ? cls->ClassName() : String(u"?")) + u" kann nicht erzeugt werden");
  return cls->construct(owner);
}

int RegisterFindGlobalComponentProc(TFindGlobalComponent proc) {
  auto& state = orv::detail::ClassesState();
  // Handles start at 1 and are not reused: after 1 and 2 are given out and 1 is unregistered, the
  // next one is 3.
  const int handle = ++state.LastFindGlobalHandle;
  state.FindGlobalProcs.emplace_back(handle, std::move(proc));
  return handle;
}

void UnregisterFindGlobalComponentProc(int handle) {
  auto& procs = orv::detail::ClassesState().FindGlobalProcs;
  std::erase_if(procs, [handle](const auto& p) { return p.first == handle; });
}

// Asks the finders in the order of registration and takes the first hit. A finder must not
// register or unregister finders while it runs, since that would change the vector being iterated.
TComponent* FindGlobalComponent(const String& name) {
  if (!orv::detail::ClassesStarted()) return nullptr;
  for (const auto& [handle, proc] : orv::detail::ClassesState().FindGlobalProcs)
    if (TComponent* c = proc(name)) return c;
  return nullptr;
}
