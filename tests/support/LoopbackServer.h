// Starts tests/support/loopback_server.py as a child process serving a folder
// on 127.0.0.1 over HTTP or FTP, and stops it when the object goes. The server
// also ends by itself when this process dies (its standard input closes) or
// after its lifetime.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>

extern char** environ;

class LoopbackServer {
 public:
  // kind: "http", "https" (with `cert`, a PEM file holding certificate and
  // key) or "ftp". Throws when the server does not come up.
  LoopbackServer(const std::string& kind, const std::string& root, int lifetimeSeconds = 300,
                 const std::string& cert = std::string()) {
    int toChild[2];
    int fromChild[2];
    if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0)
      throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    const std::string script = std::string(ORV_SOURCE_DIR) + "/tests/support/loopback_server.py";
    const std::string lifetime = std::to_string(lifetimeSeconds);
    // The system interpreter, which has the Debian FTP server module.
    const char* python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    const char* argv[] = {python, script.c_str(), kind.c_str(), root.c_str(), "--lifetime", lifetime.c_str(),
                          cert.empty() ? nullptr : "--cert", cert.c_str(), nullptr};
    const int rc = posix_spawnp(&FPid, python, &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(toChild[0]);
    close(fromChild[1]);
    FStdin = toChild[1];
    if (rc != 0) {
      close(fromChild[0]);
      throw std::runtime_error("cannot start the loopback server");
    }
    FILE* out = fdopen(fromChild[0], "r");
    char line[64] = {};
    if (!out || !fgets(line, sizeof line, out) || std::sscanf(line, "PORT %d", &FPort) != 1) {
      if (out) fclose(out);
      Stop();
      throw std::runtime_error("the loopback server did not start");
    }
    fclose(out);
    FScheme = kind == "https" ? "https" : "http";
  }
  ~LoopbackServer() { Stop(); }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int Port() const { return FPort; }
  std::string Url(const std::string& path) const { return FScheme + "://127.0.0.1:" + std::to_string(FPort) + path; }

 private:
  void Stop() {
    if (FStdin >= 0) close(FStdin);
    FStdin = -1;
    if (FPid > 0) {
      kill(FPid, SIGTERM);
      waitpid(FPid, nullptr, 0);
      FPid = -1;
    }
  }
  pid_t FPid = -1;
  int FStdin = -1;
  int FPort = 0;
  std::string FScheme;
};
