// An observer that passes an object's change, changing and loaded
// notifications on to its events, each with the link's Sender.
#pragma once
#include "platform/classes/Components.h"

class TkfChangeLink : public TObject {
  ORV_CLASS(TkfChangeLink, TObject)

 public:
  TkfChangeLink() = default;

  void Change();
  void Changing();
  void Loaded();

  TNotifyEvent OnChange;
  TNotifyEvent OnChanging;
  TNotifyEvent OnLoaded;
  TObject* Sender = nullptr;
};
