#include "wizard/xBusyWait.h"

#include <atomic>
#include <exception>
#include <memory>
#include <thread>

#include "platform/os/Handles.h"
#include "platform/rtl/Exceptions.h"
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

std::atomic<bool> gAbandoned{false};

// What the worker and the waiting thread share; the worker keeps it alive
// after a wait that left it behind.
struct TWork {
  explicit TWork(const std::function<void()>& AWork) : Work(AWork) {}
  std::function<void()> Work;
  TEvent Done{true, false};
  std::exception_ptr Failure;
};

}  // namespace

void RunWhileWindowsPaint(const std::function<void()>& Work) {
  auto work = std::make_shared<TWork>(Work);
  std::thread worker([work] {
    try {
      work->Work();
    } catch (...) {
      work->Failure = std::current_exception();
    }
    work->Done.SetEvent();
  });
  HANDLE handle = work->Done.Handle();
  bool quit = false;
  WPARAM quitCode = 0;
  while (!quit && work->Done.WaitFor(0) != TWaitResult::wrSignaled) {
    MsgWaitForMultipleObjects(1, &handle, FALSE, INFINITE, QS_ALLINPUT);
    MSG msg;
    while (!quit && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        quit = true;
        quitCode = msg.wParam;
        break;
      }
      if (IsUserInput(msg.message)) continue;
      TranslateMessage(&msg);
      try {
        DispatchMessage(&msg);
      } catch (...) {
        Application->HandleException(Application);
      }
    }
    if (!quit) CheckSynchronize();
  }
  if (quit && work->Done.WaitFor(0) != TWaitResult::wrSignaled) {
    // The program is to end, and the worker may wait a minute more for a
    // server that says nothing: it is left behind.
    gAbandoned = true;
    worker.detach();
    PostQuitMessage(static_cast<int>(quitCode));
    Abort();
  }
  worker.join();
  if (quit) PostQuitMessage(static_cast<int>(quitCode));
  if (work->Failure) std::rethrow_exception(work->Failure);
}

bool WorkAbandoned() { return gAbandoned; }
