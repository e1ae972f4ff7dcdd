/*
 * Keeps one process-wide table of units and runs their start and stop routines in order.
 * RegisterUnit fills the table, StartUnits works through a sorted copy of pointers, and StopUnits
 * unwinds `started` from the back. Registration must be over before StartUnits, because `started`
 * points into the `units` vector, whose growth would move the entries.
 */
#include "platform/rtl/UnitRegistry.h"

#include <algorithm>
#include <mutex>

namespace {

struct Registry {
  std::mutex mutex;
  std::vector<UnitEntry> units;
  std::vector<const UnitEntry*> started;
};

// Function-local so that registrations from other translation units'
// registrars find it constructed whatever the link order.
Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

}  // namespace

UnitRegistrar::UnitRegistrar(const char* name, UnitLevel level, int order, std::function<void()> start,
                             std::function<void()> stop) {
  RegisterUnit(UnitEntry{name, level, order, std::move(start), std::move(stop)});
}

void RegisterUnit(UnitEntry entry) {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  // The first entry under a name wins; a later one is dropped with its routines.
  for (const UnitEntry& u : r.units)
    if (u.name == entry.name) return;
  r.units.push_back(std::move(entry));
}

void StartUnits() {
  Registry& r = TheRegistry();
  std::vector<UnitEntry*> order;
  {
    std::lock_guard lock(r.mutex);
    for (UnitEntry& u : r.units) order.push_back(&u);
  }
  // Level outweighs order: level 100 with order 20 precedes level 200 with order 10. Full ties
  // keep registration order.
  std::stable_sort(order.begin(), order.end(), [](const UnitEntry* a, const UnitEntry* b) {
    if (a->level != b->level) return a->level < b->level;
    return a->order < b->order;
  });
  for (UnitEntry* u : order) {
    if (std::find(r.started.begin(), r.started.end(), u) != r.started.end()) continue;
    try {
      if (u->start) u->start();
    } catch (...) {
      // The unit that threw is not yet in `started`, so its own stop routine does not run.
      StopUnits();
      throw;
    }
    r.started.push_back(u);
  }
}

void StopUnits() {
  Registry& r = TheRegistry();
  while (!r.started.empty()) {
    const UnitEntry* u = r.started.back();
    // Removed before its stop routine runs, so a throwing one is not called again.
    r.started.pop_back();
    try {
      if (u->stop) u->stop();
    } catch (...) {
    }
  }
}

bool UnitsStarted() { return !TheRegistry().started.empty(); }

std::vector<std::string> StartedUnitNames() {
  std::vector<std::string> names;
  for (const UnitEntry* u : TheRegistry().started) names.push_back(u->name);
  return names;
}
