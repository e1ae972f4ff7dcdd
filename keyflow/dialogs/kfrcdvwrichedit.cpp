// The record view's rich-text fields get the data-aware rich edit.
#include "keyflow/richedit/kfdbrichedit.h"

TWinControl* kfCreateRecordViewRichEdit(TComponent* AOwner) { return CreateComponent<TkfDBRichEdit>(AOwner); }
