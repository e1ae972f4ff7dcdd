// The process-wide state of the classes library: registered classes,
// integer identifier maps, global component finders and the pending
// references to components of other roots. It lives in the "Classes" unit
// (started with the other units), never in static initialisers.
#pragma once
#include <functional>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/classes/TypInfo.h"

class TComponent;

namespace orv::detail {

struct TIntConsts {
  PTypeInfo Type;
  TIdentToInt IdentToInt;
  TIntToIdent IntToIdent;
};

// A reference property whose target lives in another root ("Form2.Button1")
// or was not yet read.
struct TGlobalFixup {
  TComponent* Instance;  // the component that holds the property (directly or in a sub-object)
  TObject* Target;       // the object whose property is set
  PPropInfo Prop;
  String RootName;       // empty: the reference is local to the instance's root
  String Name;           // component path below the root
};

struct TClassesState {
  std::vector<TClass> Classes;
  std::vector<TIntConsts> IntConsts;
  std::vector<std::pair<int, std::function<TComponent*(const String&)>>> FindGlobalProcs;
  int LastFindGlobalHandle = 0;
  std::vector<TGlobalFixup> Fixups;
  // The names of the form methods bound to the events of collection items
  // (a component keeps its own): item, then (event, method) pairs. Items are
  // freed on any thread, hence the lock.
  std::mutex ItemMethodNamesLock;
  std::unordered_map<const TObject*, std::vector<std::pair<String, String>>> ItemMethodNames;
};

// Raises EInvalidOperation when the unit has not been started.
TClassesState& ClassesState();
bool ClassesStarted();
// Forgets the pending references held by `instance` (it is being freed).
void RemoveFixups(TComponent* instance);
// The name of the form method bound to an event of a collection item, kept
// for writing form data as a component keeps its own; empty when none.
String ItemMethodName(const TObject* item, std::u16string_view propName);
void SetItemMethodName(const TObject* item, std::u16string_view propName, const String& methodName);
// Forgets the names of `item` (it is being freed).
void ForgetItemMethodNames(const TObject* item);

}  // namespace orv::detail
