// The base of the KLX shell components, and the shell support units that
// prepare the desktop shell's services at start-up.
#pragma once
#include "klx/core/KLXCustomComponent.h"

class TKLXShellComponent : public TKLXCustomComponent {
  ORV_CLASS(TKLXShellComponent, TKLXCustomComponent)

 public:
  explicit TKLXShellComponent(TComponent* AOwner) : TKLXCustomComponent(AOwner) {}
  TKLXPackageID getKLXPackage() override { return KLXShellPackage; }
};

// The messages of the shell components by number: 0 "Operation not supported
// in this version of the shell", 1 "Invalid folder"; empty outside 0..1 and
// while the units are not started.
String KLXShellMessage(int index);
