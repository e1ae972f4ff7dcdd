// Pieces the Metro message dialog and the Metro task dialog share: the
// screen they are laid out on, captions without their mnemonic marks, and
// the keys that answer a dialog.
#pragma once
#include <vector>

#include "platform/rtl/RtlString.h"
#include "platform/rtl/WinDef.h"

class TControl;

namespace skydlg {

// The caption as shown: "&&" as one "&", the other "&" marks left out.
String WithoutAccel(const String& s);
int ScreenWidth();
int ScreenHeight();
// The part of the screen a dialog may cover (without the desktop's panels).
TRect WorkArea();
// Clicks the first enabled, visible button whose caption marks `ch` as its
// mnemonic, as a plain letter does in a message box; false when none does.
bool ClickAccelButton(const std::vector<TControl*>& buttons, WORD ch);

}  // namespace skydlg
