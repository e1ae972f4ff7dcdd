#include "keyflow/edits/kfDialog.h"

#include "keyflow/common/kfDBNavigator.h"
#include "platform/rtl/Exceptions.h"

// Published: the navigator's dialog buttons, in a library below this one,
// find and run dialogs through these.
ORV_COMPONENT_IMPL_PUBLISHED(TkfCustomDialog, TComponent) {
  p.Method<TkfDialogExecuteMethod>("Execute", &TkfCustomDialog::Execute)
      .Method<TkfDialogPrimaryDataSetMethod>("GetPrimaryDataSet", &TkfCustomDialog::GetPrimaryDataSet);
}

namespace {
[[noreturn]] void Abstract() { throw EAbstractError(u"Abstrakter Fehler"); }
}  // namespace

// Every dialog answers these itself; the base has nothing to show.
bool TkfCustomDialog::Execute() { Abstract(); }
TDataSet* TkfCustomDialog::GetPrimaryDataSet() { Abstract(); }
