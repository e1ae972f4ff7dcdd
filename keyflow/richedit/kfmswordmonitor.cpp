// The word processor's automation factory and the monitor thread.
#include "keyflow/richedit/kfmswordmonitor.h"

#include <chrono>
#include <thread>

#include "keyflow/richedit/kfrichedit.h"
#include "platform/rtl/SysUtilsFiles.h"
#include "platform/win/WinUser.h"

namespace {

TkfWordBasicFactory& WordBasicFactory() {
  static TkfWordBasicFactory factory;
  return factory;
}

}  // namespace

void kfSetWordBasicFactory(TkfWordBasicFactory Factory) { WordBasicFactory() = std::move(Factory); }

std::unique_ptr<IkfWordBasic> kfCreateWordBasic() { return WordBasicFactory() ? WordBasicFactory()() : nullptr; }

ORV_CLASS_IMPL(TMonitorThread, TThread)

namespace {

struct TCheckTaskInfo {
  String TempFileName;
  bool Finished = false;
};

BOOL CheckTask(HWND Wnd, LPARAM Param) {
  auto* info = reinterpret_cast<TCheckTaskInfo*>(Param);
  const String text = GetWindowText(Wnd).substr(0, 100);
  const String className = GetClassName(Wnd).substr(0, 100);
  if (!FileExists(info->TempFileName)) {
    info->Finished = true;
    return TRUE;
  }
  const String name = ExtractFileName(info->TempFileName);
  const String document = name.substr(0, name.size() >= 4 ? name.size() - 4 : 0);
  if (className.compare(0, 7, u"OpusApp") == 0 && text.compare(0, document.size(), document) == 0) {
    SetForegroundWindow(Wnd);
    SetWindowPos(Wnd, nullptr, -500, -500, 100, 100, SWP_SHOWWINDOW | SWP_NOREDRAW);
    info->Finished = true;
  }
  return TRUE;
}

}  // namespace

TMonitorThread::TMonitorThread(bool CreateSuspended, const String& TempFileName)
    : TThread(CreateSuspended), FTempFileName(TempFileName) {}

void TMonitorThread::Execute() {
  TCheckTaskInfo info{FTempFileName, false};
  // Ends when the window was found, the file is gone, or it is asked to.
  while (!info.Finished && !Terminated()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    if (Terminated()) break;
    // The windows are looked at on the thread that runs them: the window
    // list is not to be walked while that thread changes it.
    Synchronize([&info] { EnumWindows(CheckTask, reinterpret_cast<LPARAM>(&info)); });
  }
}

void TMonitorThread::DoTerminate() {
  // The owner's reference is cleared on its own thread, where the owner also
  // lets go of the monitor when it is destroyed first.
  Synchronize([this] {
    if (Owner && Owner->MSWordThread == this) Owner->MSWordThread = nullptr;
  });
}
