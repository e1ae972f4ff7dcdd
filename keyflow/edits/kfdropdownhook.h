// The thread mouse hook of the Keyflow drop-downs. While any drop-down is
// open one WH_MOUSE hook is installed on the GUI thread; each open
// drop-down registers under its owner with the routine the hook calls for
// every mouse message, and the hook goes when the last one closes. Closing
// or destroying one control therefore never removes the hook under another
// control's open drop-down.
#pragma once
#include <functional>

#include "platform/rtl/WinDef.h"

class TObject;

namespace kfDropDownHook {

// Called for every mouse message (WM_LBUTTONDOWN, ...) with its screen point.
using THandler = std::function<void(UINT message, POINT screenPoint)>;

// Registers (or replaces) the owner's handler; installs the hook when it is the first.
void Open(const TObject* owner, THandler handler);
// Removes the owner's handler, if any; the last one removes the hook.
void Close(const TObject* owner);
// The hook is installed.
bool Installed();
// Owners with an open drop-down.
int Count();

}  // namespace kfDropDownHook
