#include "keyflow/edits/kfDialog.h"

#include "platform/rtl/Exceptions.h"

ORV_COMPONENT_IMPL(TkfCustomDialog, TComponent)

namespace {
[[noreturn]] void Abstract() { throw EAbstractError(u"Abstrakter Fehler"); }
}  // namespace

// Every dialog answers these itself; the base has nothing to show.
bool TkfCustomDialog::Execute() { Abstract(); }
TDataSet* TkfCustomDialog::GetPrimaryDataSet() { Abstract(); }
