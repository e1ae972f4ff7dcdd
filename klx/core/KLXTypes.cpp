// Types shared by the KLX units. The unit has no state; it is registered so
// that it takes its place in the start-up order.
#include "klx/core/KLXTypes.h"

#include "platform/rtl/UnitRegistry.h"

ORV_UNIT(KLXTypes, UnitLevel::KlxCore, 70, [] {}, [] {});
