// The ordered start-up and shut-down of process-wide state.
//
// Units that own process-wide objects (the application object, global lists,
// caches) register a start and a stop routine here instead of using C++ static
// initialisers. `StartUnits` runs the start routines in the order of their
// levels (lower first, then registration order); `StopUnits` runs the stop
// routines of the started units in reverse. Tests start and stop them as a
// program does.
#pragma once
#include <functional>
#include <string>
#include <vector>

// Levels of the layers; a unit's level places it among the others.
enum class UnitLevel : int {
  Rtl = 100,
  Classes = 200,
  Os = 300,
  Gdi = 400,
  Win = 500,
  Vcl = 600,
  Data = 700,
  KlxCore = 1000,
  KlxControls = 1100,
  KlxEdits = 1200,
  SkyVisual = 1300,
  SkyNetUpdate = 1400,
  KeyflowCommon = 1500,
  KeyflowEdits = 1600,
  KeyflowGrid = 1700,
  KeyflowRichEdit = 1800,
  KlxText = 1900,
  Wizard = 2000,
};

struct UnitEntry {
  std::string name;
  UnitLevel level;
  int order;  // within a level, the order of the unit table
  std::function<void()> start;
  std::function<void()> stop;
};

// Adds a unit. Called from a unit's registration function (see ORV_UNIT), never
// after StartUnits. A unit registered twice under one name is kept once.
void RegisterUnit(UnitEntry entry);

// Starts every registered unit not yet started, in order. An exception from a
// start routine stops the units already started (in reverse) and propagates.
void StartUnits();
// Stops the started units in reverse order. Exceptions of stop routines are swallowed
// so that every unit gets its stop call.
void StopUnits();
bool UnitsStarted();
// Names of the units in start order (for tests and diagnostics).
std::vector<std::string> StartedUnitNames();

// Registers a unit from a source file. The registration itself does nothing
// but append to a table; the start routine runs in StartUnits.
//   ORV_UNIT(KLXApplication, UnitLevel::KlxCore, 10, [] { ... }, [] { ... });
struct UnitRegistrar {
  UnitRegistrar(const char* name, UnitLevel level, int order, std::function<void()> start,
                std::function<void()> stop);
};
#define ORV_UNIT(name, level, order, start, stop) \
  static const UnitRegistrar orv_unit_registrar_##name(#name, level, order, start, stop)
