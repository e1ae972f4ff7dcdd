// Helpers of the wizard's tests: the dialogs a test answers, a private ODBC
// and registry setup, and the MariaDB server of the test services.
#pragma once
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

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

// The MariaDB server of the test services and the ODBC drivers for it.
inline bool HaveMySqlServer() { return !Env("ORV_TEST_MYSQL_PORT").empty() && !Env("ORV_TEST_ODBCSYSINI").empty(); }
// The server as a user writes it on the database page, with its port after
// Separator (':' or ',').
inline String MySqlServerWithPort(char Separator = ':') {
  return Utf8ToString(Env("ORV_TEST_MYSQL_HOST") + Separator + Env("ORV_TEST_MYSQL_PORT"));
}

// A loopback port that takes connections and never answers.
class TSilentServer {
 public:
  TSilentServer() {
    FListener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    if (::bind(FListener, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(FListener, 4) == 0 &&
        ::getsockname(FListener, reinterpret_cast<sockaddr*>(&a), &length) == 0)
      FPort = ntohs(a.sin_port);
  }
  ~TSilentServer() {
    if (FClient >= 0) ::close(FClient);
    ::close(FListener);
  }
  int Port() const { return FPort; }
  // Waits (bounded) for a caller and keeps its connection open.
  bool WaitForCaller(int WaitMs = 10000) {
    pollfd p{FListener, POLLIN, 0};
    if (::poll(&p, 1, WaitMs) <= 0) return false;
    FClient = ::accept(FListener, nullptr, nullptr);
    return FClient >= 0;
  }

 private:
  int FListener = -1;
  int FClient = -1;
  int FPort = 0;
};

}  // namespace wizard_test
