// The mouse hook shared by the drop-down controls. While at least one
// drop-down is open, one thread mouse hook watches the GUI thread's left
// presses; a press that falls neither on the focused control nor on its
// drop-down window posts CM_CANCELMODE (no sender) to that control, which
// then closes its drop-down.
//
// Every open drop-down is counted by its owner: the hook is installed with
// the first and removed only after the last one closed, so that a control
// that closes or is destroyed never takes the hook from another's open list.
#pragma once

class TWinControl;

class TkfDropDownHook {
 public:
  // Counts `owner`'s drop-down `dropDown` as open (again: the window is
  // updated); installs the hook for the first.
  static void Open(TWinControl* owner, TWinControl* dropDown);
  // Stops counting `owner` (nothing when it has nothing open); removes the
  // hook after the last.
  static void Close(TWinControl* owner);
  static bool Installed();
  // The number of drop-downs open.
  static int OpenCount();
};
