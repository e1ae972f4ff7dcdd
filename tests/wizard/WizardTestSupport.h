// Helpers of the wizard's tests: the dialogs a test answers, a private ODBC
// and registry setup, and the MariaDB server of the test services.
#pragma once
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/RtlString.h"
#include "platform/vcl/Controls.h"
#include "platform/win/WinUser.h"
#include "tests/platform/os/OsTestSupport.h"

namespace wizard_test {

inline std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// Answers every modal dialog and keeps what it showed. Answers are taken in
// order; when none are left a dialog is answered with its first button's
// usual result (OK). Inspect, when given, sees each dialog before the answer.
class TDialogLog {
 public:
  explicit TDialogLog(std::deque<int> answers = {}, std::function<void(const TModalRequest&)> inspect = nullptr)
      : FAnswers(std::move(answers)), FInspect(std::move(inspect)) {
    SetModalAnswerer([this](const TModalRequest& r) {
      FShown.push_back(r);
      if (FInspect) FInspect(r);
      if (FAnswers.empty()) return 1;
      const int answer = FAnswers.front();
      FAnswers.pop_front();
      return answer;
    });
  }
  ~TDialogLog() { SetModalAnswerer(nullptr); }
  TDialogLog(const TDialogLog&) = delete;
  TDialogLog& operator=(const TDialogLog&) = delete;

  const std::vector<TModalRequest>& Shown() const { return FShown; }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const auto& r : FShown) texts.push_back(StringToUtf8(r.Text));
    return texts;
  }

 private:
  std::deque<int> FAnswers;
  std::function<void(const TModalRequest&)> FInspect;
  std::vector<TModalRequest> FShown;
};

// The control Name of the dialog behind a request.
template <typename T>
T* DialogControl(const TModalRequest& request, const String& Name) {
  TWinControl* form = FindControl(request.Window);
  return form ? dynamic_cast<T*>(form->FindComponent(Name)) : nullptr;
}

// The ODBC driver manager reads ODBCSYSINI once per process: every test of
// the program shares one folder, with the services' driver registrations
// when they run, and a "SQL Server" entry that points nowhere.
inline const std::filesystem::path& OdbcDir() {
  static TempDir dir;
  static const bool ready = [] {
    namespace fs = std::filesystem;
    const std::string source = Env("ORV_TEST_ODBCSYSINI");
    if (!source.empty() && fs::exists(fs::path(source) / "odbcinst.ini"))
      fs::copy_file(fs::path(source) / "odbcinst.ini", dir.Path() / "odbcinst.ini");
    std::ofstream(dir.Path() / "odbcinst.ini", std::ios::app) << "\n[SQL Server]\nDriver=/usr/lib/test/libnone.so\n";
    std::ofstream(dir.Path() / "odbc.ini") << "";
    ::setenv("ODBCSYSINI", dir.Path().c_str(), 1);
    return true;
  }();
  (void)ready;
  return dir.Path();
}

inline String PathString(const std::filesystem::path& path) { return Utf8ToString(path.string()); }

}  // namespace wizard_test

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace wizard_test {

// The wizard's MySQL connection string names a server but no port, so the
// driver dials the standard port 3306. The test server listens elsewhere:
// this relay takes 127.0.0.1:3306 (shared with relays of other test
// processes, which all lead to the same server) and passes every connection
// on to it. It stops with the object.
class TMySqlRelay {
 public:
  static constexpr int kStandardPort = 3306;
  static constexpr int kPollMs = 50;

  explicit TMySqlRelay(int targetPort) : FTarget(targetPort) {
    FListener = ::socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    ::setsockopt(FListener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    ::setsockopt(FListener, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
    sockaddr_in a = Loopback(kStandardPort);
    FReady = ::bind(FListener, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(FListener, 16) == 0;
    if (FReady) FAcceptor = std::thread([this] { AcceptLoop(); });
  }
  ~TMySqlRelay() {
    FStop = true;
    if (FAcceptor.joinable()) FAcceptor.join();
    for (std::thread& t : FPumps) t.join();
    ::close(FListener);
  }
  TMySqlRelay(const TMySqlRelay&) = delete;
  TMySqlRelay& operator=(const TMySqlRelay&) = delete;

  bool Ready() const { return FReady; }

 private:
  static sockaddr_in Loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    return a;
  }

  void AcceptLoop() {
    while (!FStop) {
      pollfd p{FListener, POLLIN, 0};
      if (::poll(&p, 1, kPollMs) <= 0) continue;
      const int client = ::accept(FListener, nullptr, nullptr);
      if (client < 0) continue;
      const int server = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in a = Loopback(FTarget);
      if (::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(client);
        ::close(server);
        continue;
      }
      FPumps.emplace_back([this, client, server] { Pump(client, server); });
    }
  }

  void Pump(int a, int b) {
    char buffer[16384];
    pollfd p[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
    while (!FStop) {
      if (::poll(p, 2, kPollMs) <= 0) continue;
      bool closed = false;
      for (int i = 0; i < 2 && !closed; ++i) {
        if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        const ssize_t n = ::read(p[i].fd, buffer, sizeof buffer);
        closed = n <= 0 || ::write(p[1 - i].fd, buffer, static_cast<size_t>(n)) != n;
      }
      if (closed) break;
    }
    ::close(a);
    ::close(b);
  }

  int FTarget;
  int FListener = -1;
  bool FReady = false;
  std::atomic<bool> FStop{false};
  std::thread FAcceptor;
  std::vector<std::thread> FPumps;
};

}  // namespace wizard_test
