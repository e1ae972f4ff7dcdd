// A certificate authority and a server certificate for 127.0.0.1 signed by
// it, made with the openssl tool, for tests of verified TLS connections: the
// loopback server serves with `server`, and a client that trusts `authority`
// (SSL_CERT_FILE) verifies it. Throws when the tool fails.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

struct TestCertificates {
  std::string authority;  // the authority's certificate (PEM)
  std::string server;     // the server's certificate and key (PEM)

  // What is wrong with the server's certificate, when anything is.
  enum class TServer { Valid, Expired, OtherHost };

  explicit TestCertificates(const std::filesystem::path& dir, TServer kind = TServer::Valid) {
    std::filesystem::create_directories(dir);
    const std::string d = "'" + dir.string() + "/";
    const bool otherHost = kind == TServer::OtherHost;
    std::ofstream(dir / "server.ext") << (otherHost ? "subjectAltName=DNS:elsewhere.invalid\n"
                                                    : "subjectAltName=IP:127.0.0.1\n")
                                      << "basicConstraints=CA:FALSE\n";
    const std::string subject = otherHost ? "/CN=elsewhere.invalid" : "/CN=127.0.0.1";
    // A validity that ended a day before it began: expired now.
    const std::string days = kind == TServer::Expired ? "-1" : "2";
    const std::string key = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    const std::string commands =
        "openssl req -x509" + key + " -subj '/CN=Loopback Test Authority' -days 2 -keyout " + d + "ca.key' -out " + d +
        "ca.crt' -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign && "
        "openssl req" + key + " -subj " + subject + " -keyout " + d + "server.key' -out " + d + "server.csr' && "
        "openssl x509 -req -in " + d + "server.csr' -CA " + d + "ca.crt' -CAkey " + d + "ca.key' -CAcreateserial" +
        " -days " + days + " -extfile " + d + "server.ext' -out " + d + "server.crt' && "
        "cat " + d + "server.crt' " + d + "server.key' > " + d + "server.pem'";
    if (std::system(("(" + commands + ") > /dev/null 2>&1").c_str()) != 0)
      throw std::runtime_error("openssl could not make the test certificates");
    authority = (dir / "ca.crt").string();
    server = (dir / "server.pem").string();
  }
};
