/*
 * Fires the matching event with Sender, and does nothing when no handler is assigned.
 */
#include "keyflow/edits/kfchangelink.h"

ORV_CLASS_IMPL(TkfChangeLink, TObject)

void TkfChangeLink::Change() {
  if (OnChange) OnChange(Sender);
}

void TkfChangeLink::Changing() {
  if (OnChanging) OnChanging(Sender);
}

void TkfChangeLink::Loaded() {
  if (OnLoaded) OnLoaded(Sender);
}
