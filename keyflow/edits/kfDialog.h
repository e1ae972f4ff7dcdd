// The base of the Keyflow dialog components (lookup, search, locate, record
// view, filter): a component that builds its form when Execute runs.
#pragma once
#include "platform/classes/Components.h"

class TDataSet;

class TkfCustomDialog : public TComponent {
  ORV_CLASS(TkfCustomDialog, TComponent)

 public:
  using TComponent::TComponent;
  // Shows the dialog modally; true when it was closed with OK.
  virtual bool Execute();
  // The data set the dialog works on.
  virtual TDataSet* GetPrimaryDataSet();
};
