// The word processor as the rich edit reaches it: the automation object that
// prints a document (made by a factory the application installs; without
// one there is no word processor), and the monitor thread that waits for the
// word processor's window on a temporary document to bring it to the front
// and move it out of sight.
#pragma once
#include <functional>
#include <memory>

#include "platform/rtl/RtlString.h"
#include "platform/rtl/Variants.h"
#include "platform/win/Threads.h"

class TkfCustomRichEdit;

// The automation calls of the word processor: FileOpen, InsertFile,
// StartOfDocument, AppMinimize, FilePrint, FileClose and FileExit, each with
// its one argument or an empty variant; a failing call raises.
class IkfWordBasic {
 public:
  virtual ~IkfWordBasic() = default;
  virtual void Call(const String& Method, const Variant& Argument) = 0;
};
using TkfWordBasicFactory = std::function<std::unique_ptr<IkfWordBasic>()>;
// Installs how the automation object is made; an empty factory, or one that
// answers nullptr, means there is no word processor.
void kfSetWordBasicFactory(TkfWordBasicFactory Factory);
// The automation object, or nullptr when there is no word processor.
std::unique_ptr<IkfWordBasic> kfCreateWordBasic();

class TMonitorThread : public TThread {
  ORV_CLASS(TMonitorThread, TThread)

 public:
  TMonitorThread(bool CreateSuspended, const String& TempFileName);
  const String& TempFileName() const { return FTempFileName; }
  // The control that keeps this monitor; touched on the main thread only.
  TkfCustomRichEdit* Owner = nullptr;

 protected:
  void Execute() override;
  void DoTerminate() override;

 private:
  String FTempFileName;
};
