// The process-wide state of the classes library: registered classes,
// integer identifier maps, global component finders and the pending
// references to components of other roots. It lives in the "Classes" unit
// (started with the other units), never in static initialisers.
#pragma once
#include <functional>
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
};

// Raises EInvalidOperation when the unit has not been started.
TClassesState& ClassesState();
bool ClassesStarted();
// Forgets the pending references held by `instance` (it is being freed).
void RemoveFixups(TComponent* instance);

}  // namespace orv::detail
