#include "wizard/xBusyWait.h"

#include <exception>
#include <thread>

#include "platform/os/Handles.h"
#include "platform/vcl/Forms.h"
#include "platform/win/Messages.h"
#include "platform/win/Threads.h"
#include "platform/win/WinUser.h"

namespace {

bool IsUserInput(UINT message) {
  return (message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
         (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) ||
         (message >= WM_NCMOUSEMOVE && message <= WM_NCMOUSEMOVE + 0x0D);
}

}  // namespace

void RunWhileWindowsPaint(const std::function<void()>& Work) {
  TEvent done(true, false);
  std::exception_ptr failure;
  std::thread worker([&] {
    try {
      Work();
    } catch (...) {
      failure = std::current_exception();
    }
    done.SetEvent();
  });
  HANDLE handle = done.Handle();
  bool quit = false;
  WPARAM quitCode = 0;
  while (done.WaitFor(0) != TWaitResult::wrSignaled) {
    MsgWaitForMultipleObjects(1, &handle, FALSE, INFINITE, QS_ALLINPUT);
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        quit = true;
        quitCode = msg.wParam;
        continue;
      }
      if (IsUserInput(msg.message)) continue;
      TranslateMessage(&msg);
      try {
        DispatchMessage(&msg);
      } catch (...) {
        Application->HandleException(Application);
      }
    }
    CheckSynchronize();
  }
  worker.join();
  if (quit) PostQuitMessage(static_cast<int>(quitCode));
  if (failure) std::rethrow_exception(failure);
}
