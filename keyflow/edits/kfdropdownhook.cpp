/*
 * Fans the GUI thread's mouse messages out to the registered handlers from a single hook
 * procedure. Open and Close edit one shared list of entries, and the hook handle follows it: set
 * on the first Open, released when Close empties the list. A failed installation leaves the handle
 * null while the entry stays, so the next Open tries again.
 */
#include "keyflow/edits/kfdropdownhook.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/win/WinUser.h"

namespace kfDropDownHook {
namespace {

struct TEntry {
  const TObject* owner;
  THandler handler;
};

// GUI thread only, as the hook itself; both constant-initialised.
struct THookState {
  HHOOK hook = nullptr;
  std::vector<TEntry> entries;
};
THookState gState;

THookState& State() { return gState; }

LRESULT MouseHook(int code, WPARAM wParam, LPARAM lParam) {
  THookState& state = State();
  // The rest of the hook chain runs first, since a handler below may call Close and release this
  // very hook. Its result is returned unchanged, so handlers can observe a message but not swallow
  // it.
  const LRESULT next = CallNextHookEx(state.hook, code, wParam, lParam);
  if (code >= 0 && lParam) {
    const auto* info = reinterpret_cast<const MOUSEHOOKSTRUCT*>(lParam);
    // A handler may close its drop-down (and so change the list): call a copy.
    std::vector<TEntry> entries = state.entries;
    for (const TEntry& e : entries) {
      // Checked against the live list, not the copy: if A's handler closes B, B is still in the
      // copy but must not be called.
      const bool stillOpen = std::any_of(state.entries.begin(), state.entries.end(),
                                         [&](const TEntry& x) { return x.owner == e.owner; });
      if (stillOpen && e.handler) e.handler(static_cast<UINT>(wParam), info->pt);
    }
  }
  return next;
}

}  // namespace

void Open(const TObject* owner, THandler handler) {
  THookState& state = State();
  auto it = std::find_if(state.entries.begin(), state.entries.end(),
                         [&](const TEntry& e) { return e.owner == owner; });
  if (it != state.entries.end()) it->handler = std::move(handler);
  else state.entries.push_back(TEntry{owner, std::move(handler)});
  if (!state.hook) state.hook = SetWindowsHookEx(WH_MOUSE, MouseHook, nullptr, GetCurrentThreadId());
}

void Close(const TObject* owner) {
  THookState& state = State();
  std::erase_if(state.entries, [&](const TEntry& e) { return e.owner == owner; });
  if (state.entries.empty() && state.hook) {
    UnhookWindowsHookEx(state.hook);
    state.hook = nullptr;
  }
}

bool Installed() { return State().hook != nullptr; }
int Count() { return static_cast<int>(State().entries.size()); }

}  // namespace kfDropDownHook
