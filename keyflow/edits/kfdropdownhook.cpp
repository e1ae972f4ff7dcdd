#include "keyflow/edits/kfdropdownhook.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/vcl/Controls.h"
#include "platform/vcl/Forms.h"
#include "platform/win/Messages.h"
#include "platform/win/WinUser.h"

namespace {

struct TOpenDropDown {
  TWinControl* owner;
  TWinControl* dropDown;
};

struct THookState {
  HHOOK hook = nullptr;
  std::vector<TOpenDropDown> open;
};

THookState& State() {
  static THookState state;
  return state;
}

bool InWindow(TWinControl* control, POINT pt) {
  if (!control || !control->HandleAllocated()) return false;
  RECT r{};
  GetWindowRect(control->GetHandle(), &r);
  return pt.x >= r.left && pt.x < r.right && pt.y >= r.top && pt.y < r.bottom;
}

LRESULT DropDownMouseHook(int code, WPARAM wParam, LPARAM lParam) {
  THookState& state = State();
  const LRESULT result = CallNextHookEx(state.hook, code, wParam, lParam);
  if (code != HC_ACTION || (wParam != WM_LBUTTONDOWN && wParam != WM_NCLBUTTONDOWN) || !Screen) return result;
  TWinControl* active = Screen->GetActiveControl();
  const auto it = std::find_if(state.open.begin(), state.open.end(),
                               [active](const TOpenDropDown& d) { return d.owner == active; });
  if (it == state.open.end() || !active->HandleAllocated()) return result;
  const POINT pt = reinterpret_cast<const MOUSEHOOKSTRUCT*>(lParam)->pt;
  if (!InWindow(it->dropDown, pt) && !InWindow(active, pt)) PostMessage(active->GetHandle(), CM_CANCELMODE, 0, 0);
  return result;
}

}  // namespace

void TkfDropDownHook::Open(TWinControl* owner, TWinControl* dropDown) {
  THookState& state = State();
  const auto it = std::find_if(state.open.begin(), state.open.end(),
                               [owner](const TOpenDropDown& d) { return d.owner == owner; });
  if (it != state.open.end()) it->dropDown = dropDown;
  else state.open.push_back(TOpenDropDown{owner, dropDown});
  if (!state.hook) state.hook = SetWindowsHookEx(WH_MOUSE, &DropDownMouseHook, nullptr, GetCurrentThreadId());
}

void TkfDropDownHook::Close(TWinControl* owner) {
  THookState& state = State();
  state.open.erase(std::remove_if(state.open.begin(), state.open.end(),
                                  [owner](const TOpenDropDown& d) { return d.owner == owner; }),
                   state.open.end());
  if (state.open.empty() && state.hook) {
    UnhookWindowsHookEx(state.hook);
    state.hook = nullptr;
  }
}

bool TkfDropDownHook::Installed() { return State().hook != nullptr; }

int TkfDropDownHook::OpenCount() { return static_cast<int>(State().open.size()); }
