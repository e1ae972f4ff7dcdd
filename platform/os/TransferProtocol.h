// The messages between the internet layer and its transfer program
// (orv-transfer), which makes one transfer per run so that the calling
// program never maps the transfer library and its TLS libraries.
//
// Both ends talk over one local stream socket, the program's descriptor 3.
// A message is a type byte, a 32-bit length (little-endian) and the payload.
// The caller sends a request; the program answers with the response head,
// then waits for the caller to ask for the body: through the socket (data
// messages), or written by the program into a file whose descriptor comes
// with the message (progress messages tell how far it got). An end message
// closes every transfer. Closing the socket ends the program's transfer.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orv::transfer {

// The descriptor the transfer program finds its socket on.
constexpr int kSocketFd = 3;

enum class TMessage : char {
  Request = 'Q',  // caller: the transfer to make (TRequest)
  ReadBody = 'R',  // caller: send the body as data messages
  FileBody = 'F',  // caller: write the body into the file that comes along (TFileBody)
  Started = 'S',  // program: ready, the transfer begins (receive time-outs count from here)
  Head = 'H',     // program: the response head arrived (TReply)
  Data = 'D',     // program: body bytes
  Progress = 'P',  // program: bytes written to the file so far (int64)
  End = 'E',      // program: the transfer ended (TReply)
};

struct TRequest {
  std::string Url;
  std::string Verb;  // empty: GET (or POST with a body)
  bool HasBody = false;
  std::string Body;
  std::vector<std::string> Headers;  // "Name: value", sent as given
  std::string Agent;
  int ProxyMode = 0;  // 0: from the environment, 1: none, 2: `Proxy`
  std::string Proxy;
  std::uint32_t ConnectTimeoutMs = 0;
  bool VerifyPeer = true;
  bool VerifyHost = true;
  std::string Authorities;  // a file of trusted authorities; empty: the system's
  bool FollowRedirects = true;
  std::string User;  // with `Password`, when not empty
  std::string Password;
  bool ActiveFtp = false;
  bool HeadOnly = false;  // no body: an FTP login, folder or size probe
};

struct TFileBody {
  std::int64_t Limit = 0;  // > 0: more bytes than this end the transfer
};

struct TReply {
  std::uint32_t Error = 0;  // an ERROR_INTERNET_* code; 0 when the transfer succeeded
  std::int32_t Status = 0;  // HTTP status or FTP reply code; 0 before one arrived
  std::int64_t Length = -1;  // announced length; -1 when none
  bool Secure = false;       // the answer came over TLS
  std::string LastLine;      // the server's last response line
  // Of a body written into a file.
  bool TooLarge = false;
  std::int32_t WriteErrno = 0;
  std::int64_t Written = 0;
};

// Payloads of the messages.
std::string Encode(const TRequest& request);
std::string Encode(const TFileBody& body);
std::string Encode(const TReply& reply);
std::string EncodeCount(std::int64_t count);
// False when the payload is cut short or malformed.
bool Decode(std::string_view payload, TRequest& request);
bool Decode(std::string_view payload, TFileBody& body);
bool Decode(std::string_view payload, TReply& reply);
bool DecodeCount(std::string_view payload, std::int64_t& count);

// The five bytes that start a message.
constexpr std::size_t kMessageHead = 5;
void PutMessageHead(char* out, TMessage type, std::uint32_t length);
void GetMessageHead(const char* in, TMessage& type, std::uint32_t& length);

// Sends a whole message, with a descriptor passed along when `fd` >= 0.
// False when the other end has gone.
bool SendMessage(int socket, TMessage type, std::string_view payload, int fd = -1);

}  // namespace orv::transfer
