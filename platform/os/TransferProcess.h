// One run of the transfer program (orv-transfer) seen from the caller: it is
// started with a request, its messages are read with a time-out, and it is
// killed and reaped when the object goes, which also cancels its transfer.
#pragma once
#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/os/TransferProtocol.h"

namespace orv::transfer {

// The program to start: $ORV_TRANSFER_PROGRAM when set, else orv-transfer in
// the folder of the running executable.
std::string TransferProgram();

class TTransferProcess {
 public:
  TTransferProcess() = default;
  ~TTransferProcess() { Stop(); }
  TTransferProcess(const TTransferProcess&) = delete;
  TTransferProcess& operator=(const TTransferProcess&) = delete;

  // Starts the program and hands it the request; false, with the reason in
  // `Failure()`, when the program cannot be started.
  bool Start(const TRequest& request);

  enum class TWait { Message, TimedOut, Gone };
  // Platform: the platform clock (GetClock), as transfer time-outs are;
  // Real: the system's steady clock.
  enum class TTimeBase { Platform, Real };
  // Waits for the next message at most `timeoutMs` (0: as long as it takes)
  // since the last bytes arrived. The payload stays valid until the next call.
  // Gone: the program ended without a message (the reason in `Failure()`).
  TWait Next(unsigned timeoutMs, TMessage& type, std::string_view& payload, TTimeBase base = TTimeBase::Platform);
  // False when the program has gone.
  bool Send(TMessage type, std::string_view payload, int fd = -1);
  // Kills the program (if it still runs) and reaps it.
  void Stop();
  const std::string& Failure() const { return FFailure; }

 private:
  void Ended();

  pid_t FPid = -1;
  int FSocket = -1;
  std::vector<char> FIn;  // received bytes: [FStart, FEnd) are not yet taken
  std::size_t FStart = 0;
  std::size_t FEnd = 0;
  std::string FFailure;
};

}  // namespace orv::transfer
