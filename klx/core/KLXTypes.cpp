// Types shared by the KLX units. The unit has no state of its own; it is
// registered so that it takes its place in the start-up order.
#include "klx/core/KLXTypes.h"

#include "platform/rtl/UnitRegistry.h"

ORV_UNIT(KLXTypes, UnitLevel::KlxCore, 70, [] {}, [] {});

const TKLXPackageID KLXCorePackage{25};
const TKLXPackageID KLXShellPackage{21};
