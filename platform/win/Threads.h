// Threads and their synchronisation: TThread with Synchronize and Queue served
// by the main thread's message loop, waitable events and critical sections.
#pragma once
#include <functional>
#include <memory>

#include "platform/rtl/Objects.h"
#include "platform/rtl/WinDef.h"

using TThreadMethod = std::function<void()>;
using TNotifyEvent = std::function<void(TObject*)>;

enum class TWaitResult { wrSignaled, wrTimeout, wrAbandoned, wrError };

// The id (GetCurrentThreadId) of the thread that started the units.
unsigned GetMainThreadID();

// Starts the threads this thread created without suspending them.
void StartPendingThreads();

// Runs the methods that worker threads passed to Synchronize or Queue. Called
// by the main thread's message loop; answers whether any ran. `timeoutMs`
// waits that long for one to arrive.
bool CheckSynchronize(int timeoutMs = 0);

// A thread created not suspended starts once its construction is complete:
// at the creating thread's next message loop pass, wait or call on a thread
// object (a base constructor cannot start it, the derived part is not built yet).
class TThread : public TObject {
  ORV_CLASS(TThread, TObject)

 public:
  explicit TThread(bool createSuspended = false);
  // Terminates the thread and waits for it (unless this runs on the thread itself).
  ~TThread() override;

  void Start();
  void Resume() { Start(); }
  void Terminate();
  bool GetTerminated() const;
  bool Terminated() const { return GetTerminated(); }
  // Waits for the thread to end and returns its ReturnValue. On the main thread
  // the wait keeps serving Synchronize calls and sent messages.
  unsigned WaitFor();
  bool GetFreeOnTerminate() const { return FFreeOnTerminate; }
  void SetFreeOnTerminate(bool value) { FFreeOnTerminate = value; }
  bool GetFinished() const;
  bool GetSuspended() const { return !FStarted; }
  unsigned GetThreadID() const;
  int GetReturnValue() const { return FReturnValue; }
  // A waitable handle, signalled when the thread has ended (MsgWaitForMultipleObjects).
  void* GetHandle() const;
  // The message of an exception that ended Execute, or empty.
  String GetFatalMessage() const;

  // Runs on the main thread's loop after Execute ends.
  TNotifyEvent OnTerminate;

  // Runs `method` on the main thread and waits for it; an exception it raises
  // is raised again here. Called on the main thread it just runs the method.
  void Synchronize(const TThreadMethod& method);
  static void Synchronize(TThread* thread, const TThreadMethod& method);
  // Runs `method` on the main thread later, without waiting.
  void Queue(const TThreadMethod& method);
  static void Queue(TThread* thread, const TThreadMethod& method);

 protected:
  virtual void Execute() = 0;
  // Calls OnTerminate through Synchronize.
  virtual void DoTerminate();
  void SetReturnValue(int value) { FReturnValue = value; }
  int ReturnValue() const { return FReturnValue; }

 private:
  struct State;
  static void Run(TThread* self, std::shared_ptr<State> state);
  std::shared_ptr<State> FState;
  bool FFreeOnTerminate = false;
  bool FStarted = false;
  int FReturnValue = 0;
};

// An event object: manual or automatic reset.
class TEvent : public TObject {
  ORV_CLASS(TEvent, TObject)

 public:
  explicit TEvent(bool manualReset = true, bool initialState = false);
  ~TEvent() override;
  void SetEvent();
  void ResetEvent();
  // Waits up to `timeoutMs` (0xFFFFFFFF: no limit).
  TWaitResult WaitFor(unsigned timeoutMs = 0xFFFFFFFFu);
  // A waitable handle for MsgWaitForMultipleObjects.
  void* Handle() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> FImpl;
};

// A recursive lock.
class TCriticalSection : public TObject {
  ORV_CLASS(TCriticalSection, TObject)

 public:
  TCriticalSection();
  ~TCriticalSection() override;
  void Acquire();
  void Release();
  bool TryEnter();
  void Enter() { Acquire(); }
  void Leave() { Release(); }

 private:
  struct Impl;
  std::unique_ptr<Impl> FImpl;
};
