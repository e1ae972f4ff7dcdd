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

  explicit TestCertificates(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    const std::string d = "'" + dir.string() + "/";
    std::ofstream(dir / "server.ext") << "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n";
    const std::string key = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    const std::string commands =
        "openssl req -x509" + key + " -subj '/CN=Loopback Test Authority' -days 2 -keyout " + d + "ca.key' -out " + d +
        "ca.crt' -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign && "
        "openssl req" + key + " -subj /CN=127.0.0.1 -keyout " + d + "server.key' -out " + d + "server.csr' && "
        "openssl x509 -req -in " + d + "server.csr' -CA " + d + "ca.crt' -CAkey " + d + "ca.key' -CAcreateserial" +
        " -days 2 -extfile " + d + "server.ext' -out " + d + "server.crt' && "
        "cat " + d + "server.crt' " + d + "server.key' > " + d + "server.pem'";
    if (std::system(("(" + commands + ") > /dev/null 2>&1").c_str()) != 0)
      throw std::runtime_error("openssl could not make the test certificates");
    authority = (dir / "ca.crt").string();
    server = (dir / "server.pem").string();
  }
};
