// Internet transfers through the transfer program (orv-transfer, see
// TransferProcess.h): each request is one run of it, so this program never
// maps libcurl and its TLS libraries. The program sends a body only as fast
// as the reader takes it (the socket between the two holds what is ahead),
// or writes it into a file itself.
#include "platform/os/Internet.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/os/InternetHead.h"
#include "platform/os/TransferProcess.h"
#include "platform/os/WinError.h"
#include "platform/rtl/Clock.h"

namespace {

using orv::transfer::TMessage;
using orv::transfer::TTransferProcess;

// The certificate checks a session or request can switch off.
constexpr DWORD kIgnoredChecks =
    SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_CN_INVALID | SECURITY_FLAG_IGNORE_CERT_DATE_INVALID;

// The longest the transfer program may take to start.
constexpr unsigned kProgramStartMs = 30000;

TInternetResponder gResponder;

thread_local DWORD tLastError = 0;
thread_local std::string tLastResponse;

enum class HandleKind { Session, Connection, Request };

}  // namespace

struct InternetHandle {
  HandleKind kind;
  InternetHandle* parent = nullptr;

  // Session.
  std::string agent;
  DWORD accessType = INTERNET_OPEN_TYPE_PRECONFIG;
  std::string proxy;
  DWORD connectTimeoutMs = 0;
  DWORD receiveTimeoutMs = 0;
  DWORD deadlineMs = 0;         // the most one transfer may take
  DWORD lowestSpeed = 0;        // bytes per second a transfer keeps up ...
  DWORD lowestSpeedTimeMs = 0;  // ... over every stretch of this length
  const std::atomic<bool>* abort = nullptr;  // set from any thread: transfers end
  std::function<bool()> waiting;  // asked while a transfer waits: false ends it
  DWORD securityFlags = 0;

  // Connection.
  std::string server;
  int port = 0;
  std::string user;
  std::string password;
  DWORD service = 0;
  DWORD connectFlags = 0;
  std::string ftpFolder;  // escaped path segments, each followed by "/"

  // Request.
  bool prepared = false;  // a request to the network (not one the responder answered)
  orv::transfer::TRequest request;
  std::unique_ptr<TTransferProcess> process;
  DWORD requestFlags = 0;
  DWORD ignoredChecks = 0;  // the SECURITY_FLAG_IGNORE_* checks switched off for this request
  std::string data;         // received bytes not yet read
  std::size_t readPos = 0;
  const TInternetConsumer* consumer = nullptr;  // takes received bytes in place while set
  std::size_t consumed = 0;                     // bytes the consumer took in this read
  bool consumerFailed = false;
  bool bodyAsked = false;      // the program was told where the body goes
  bool bodyToFile = false;     // ... into a file, by the program itself
  Int64 fileWritten = 0;       // bytes the program wrote into the file so far
  Int64 fileReported = 0;      // ... of which the caller has learnt
  bool headDone = false;  // the final response head has arrived
  std::uint64_t startedAt = 0;     // platform clock, once the program was ready
  Int64 received = 0;              // body bytes that came through the socket
  std::uint64_t stretchStart = 0;  // the stretch the lowest speed is measured over
  Int64 stretchBytes = 0;          // ... and the bytes at its start
  // When the session's wait callback is asked next (real time). Kept across
  // reads: a transfer whose every read is answered within a slice still asks.
  std::chrono::steady_clock::time_point nextAsk{};
  bool done = false;
  DWORD result = 0;            // the transfer's error; 0 when it succeeded
  std::string failure;         // why the transfer program went away
  orv::transfer::TReply reply;  // the head's values, then the end's
  // An answer the responder made: no transfer, the whole body in `data`.
  bool answered = false;

  explicit InternetHandle(HandleKind k) : kind(k) {}
};

namespace {

// Failures set the transfer error and the thread's last error alike.
void SetError(DWORD error) {
  tLastError = error;
  SetLastError(error);
}

// The error a request's transfer ended with; when the transfer program went
// away, the response text tells why.
void SetTransferError(const InternetHandle* r) {
  if (!r->failure.empty()) tLastResponse = r->failure;
  SetError(r->result);
}

InternetHandle* SessionOf(InternetHandle* h) {
  while (h && h->kind != HandleKind::Session) h = h->parent;
  return h;
}

// The certificate checks a request switches off: the session's, and the name
// and date exemptions of its flags (their other bits, 0x100 is the no-cache
// pragma, mean something else).
DWORD SecurityOf(const InternetHandle* session, DWORD flags) {
  return session->securityFlags |
         (flags & (INTERNET_FLAG_IGNORE_CERT_CN_INVALID | INTERNET_FLAG_IGNORE_CERT_DATE_INVALID));
}

// Redirects an answer of the responder may send a request through.
constexpr int kMaxRedirects = 10;

// Where a Location leads from `from`: an absolute address as it is, a path
// on the same server ("scheme://host[:port]" of `from`).
String RedirectTarget(const String& from, const String& location) {
  const auto scheme = location.find(u"://");
  if (scheme != String::npos && location.find(u'/') > scheme) return location;
  const auto start = from.find(u"://");
  const auto pathStart = start == String::npos ? String::npos : from.find(u'/', start + 3);
  const String server = pathStart == String::npos ? from : from.substr(0, pathStart);
  return server + (!location.empty() && location[0] == u'/' ? location : u"/" + location);
}

// A request whose answer the responder made; null (with the error set) when
// it answered that no server could be reached.
InternetHandle* AnsweredRequest(InternetHandle* session, const String& url, DWORD flags) {
  TInternetAnswer answer;
  String address = url;
  bool secure = true;
  for (int hops = 0;; ++hops) {
    answer = TInternetAnswer();
    if (!gResponder(address, answer)) {
      SetError(ERROR_INTERNET_CANNOT_CONNECT);
      return nullptr;
    }
    secure = secure && answer.Secure;
    const bool redirect = answer.Status >= 300 && answer.Status < 400 && !answer.Location.empty();
    if (!redirect || (flags & INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTPS)) break;
    if (hops == kMaxRedirects) {
      SetError(ERROR_INTERNET_INTERNAL_ERROR);
      return nullptr;
    }
    address = RedirectTarget(address, Utf8ToString(answer.Location));
  }
  auto* r = new InternetHandle(HandleKind::Request);
  r->parent = session;
  r->requestFlags = flags;
  r->ignoredChecks = SecurityOf(session, flags) & kIgnoredChecks;
  r->answered = true;
  r->reply.Status = static_cast<std::int32_t>(answer.Status);
  const auto bodySize = static_cast<std::int64_t>(answer.Body.size());
  const std::int64_t announced = answer.Length >= 0 ? answer.Length : bodySize;
  if (answer.AnnounceLength && announced < bodySize) answer.Body.resize(static_cast<std::size_t>(announced));
  if (answer.AnnounceLength && announced > bodySize) r->result = ERROR_INTERNET_CONNECTION_ABORTED;
  r->reply.Length = answer.AnnounceLength ? announced : -1;
  r->reply.Secure = secure;
  r->data = std::move(answer.Body);
  r->headDone = true;
  r->done = true;
  return r;
}

// A request with the session's options; nothing is sent before Start.
InternetHandle* NewRequest(InternetHandle* parent, const std::string& url, DWORD flags) {
  InternetHandle* session = SessionOf(parent);
  auto* r = new InternetHandle(HandleKind::Request);
  r->parent = parent;
  r->prepared = true;
  r->requestFlags = flags;
  orv::transfer::TRequest& q = r->request;
  q.Url = url;
  if (session) {
    q.Agent = session->agent;
    if (session->accessType == INTERNET_OPEN_TYPE_PROXY && !session->proxy.empty()) {
      q.ProxyMode = 2;
      q.Proxy = session->proxy;
    } else if (session->accessType == INTERNET_OPEN_TYPE_DIRECT) {
      q.ProxyMode = 1;
    }
    q.ConnectTimeoutMs = session->connectTimeoutMs;
    const DWORD security = SecurityOf(session, flags);
    // Without a separate date check in the TLS library, ignoring a wrong date
    // means not verifying the peer at all.
    q.VerifyPeer = !(security & (SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_DATE_INVALID));
    q.VerifyHost = !(security & SECURITY_FLAG_IGNORE_CERT_CN_INVALID);
    r->ignoredChecks = security & kIgnoredChecks;
  }
  if (const char* authorities = std::getenv("SSL_CERT_FILE"); authorities && *authorities)
    q.Authorities = authorities;
  return r;
}

void AddHeaders(InternetHandle* r, const AnsiString& headers) {
  std::size_t start = 0;
  while (start < headers.size()) {
    std::size_t end = headers.find("\r\n", start);
    if (end == std::string::npos) end = headers.size();
    if (end > start) r->request.Headers.push_back(headers.substr(start, end - start));
    start = end + 2;
  }
}

void ApplyHeaders(InternetHandle* r) {
  if (r->requestFlags & INTERNET_FLAG_PRAGMA_NOCACHE) {
    r->request.Headers.push_back("Pragma: no-cache");
    r->request.Headers.push_back("Cache-Control: no-cache");
  }
}

bool IsRequest(const InternetHandle* r) { return r && r->kind == HandleKind::Request && (r->prepared || r->answered); }

// Takes one message of the transfer program.
void Take(InternetHandle* r, TMessage type, std::string_view payload) {
  switch (type) {
    case TMessage::Head:
      if (orv::transfer::Decode(payload, r->reply)) tLastResponse = r->reply.LastLine;
      r->headDone = true;
      break;
    case TMessage::Data:
      if (r->consumer && r->readPos == r->data.size()) {
        if (!(*r->consumer)(payload.data(), payload.size())) {
          r->consumerFailed = true;
          // Ends the transfer: a refused block is an error, as a failed write is.
          r->process->Stop();
          r->done = true;
          r->result = ERROR_INTERNET_INTERNAL_ERROR;
          return;
        }
        r->consumed += payload.size();
      } else {
        if (r->readPos == r->data.size()) {
          r->data.clear();
          r->readPos = 0;
        }
        r->data.append(payload);
      }
      r->headDone = true;
      break;
    case TMessage::Progress: {
      std::int64_t written = 0;
      if (orv::transfer::DecodeCount(payload, written)) r->fileWritten = written;
      break;
    }
    case TMessage::End:
      if (orv::transfer::Decode(payload, r->reply)) {
        r->result = r->reply.Error;
        if (!r->reply.LastLine.empty()) tLastResponse = r->reply.LastLine;
        if (r->bodyToFile) r->fileWritten = r->reply.Written;
      } else {
        r->result = ERROR_INTERNET_INTERNAL_ERROR;
      }
      r->headDone = true;
      r->done = true;
      r->process->Stop();
      break;
    default:
      // Not a message of this protocol: the program is of another version.
      r->failure = "The transfer program sent a message it should not have";
      r->result = ERROR_INTERNET_INTERNAL_ERROR;
      r->done = true;
      r->process->Stop();
      break;
  }
}

// How often (in real time) a transfer with limits or an abort flag looks at
// them while it waits: a clock a test drives moves only between looks.
constexpr std::uint64_t kCheckSliceMs = 50;

std::uint64_t ClockMs() { return GetClock().GetTickCount64(); }

// The bytes a transfer has brought so far, through the socket or into a file.
Int64 Received(const InternetHandle* r) { return r->received + r->fileWritten; }

// Ends a transfer that may go on no longer.
bool Fail(InternetHandle* r, DWORD error) {
  r->process->Stop();
  r->done = true;
  r->result = error;
  SetError(error);
  return false;
}

// Runs the transfer until `enough` holds or it ends; false when it was
// aborted, nothing came for the receive time-out, it ran past its deadline or
// fell below the lowest speed over a stretch of its time (all on the
// platform clock).
template <typename Pred>
bool Pump(InternetHandle* r, Pred enough) {
  if (r->done || enough()) return true;
  const InternetHandle* session = SessionOf(r);
  const std::uint64_t receiveMs = session ? session->receiveTimeoutMs : 0;
  std::uint64_t lastBytes = ClockMs();
  while (!r->done && !enough()) {
    const std::uint64_t deadlineMs = session ? session->deadlineMs : 0;
    const std::uint64_t stretchMs = session && session->lowestSpeed > 0 ? session->lowestSpeedTimeMs : 0;
    const std::atomic<bool>* abort = session ? session->abort : nullptr;
    const std::uint64_t now = ClockMs();
    if (abort && abort->load()) return Fail(r, ERROR_INTERNET_OPERATION_CANCELLED);
    // Asked once a slice of real time: a transfer that streams is not slowed
    // by it. A copy: the call may handle window messages, which may set another.
    if (session && session->waiting && std::chrono::steady_clock::now() >= r->nextAsk) {
      const std::function<bool()> waiting = session->waiting;
      if (!waiting()) return Fail(r, ERROR_INTERNET_OPERATION_CANCELLED);
      r->nextAsk = std::chrono::steady_clock::now() + std::chrono::milliseconds(kCheckSliceMs);
    }
    if (receiveMs > 0 && now - lastBytes >= receiveMs) return Fail(r, ERROR_INTERNET_TIMEOUT);
    if (deadlineMs > 0 && now - r->startedAt >= deadlineMs) return Fail(r, ERROR_INTERNET_TIMEOUT);
    if (stretchMs > 0 && now - r->stretchStart >= stretchMs) {
      const Int64 least = static_cast<Int64>(session->lowestSpeed) * static_cast<Int64>(stretchMs) / 1000;
      if (Received(r) - r->stretchBytes < least) return Fail(r, ERROR_INTERNET_TIMEOUT);
      r->stretchStart = now;
      r->stretchBytes = Received(r);
    }
    // Waits for the next message, looking at the checks again after a slice
    // of real time or once one is due (without any: as long as it takes).
    std::uint64_t wait = abort || (session && session->waiting) ? kCheckSliceMs : 0;
    auto until = [&](std::uint64_t limit, std::uint64_t from) {
      if (limit == 0) return;
      const std::uint64_t left = std::clamp<std::uint64_t>(from + limit - now, 1, kCheckSliceMs);
      wait = wait == 0 ? left : std::min(wait, left);
    };
    until(receiveMs, lastBytes);
    until(deadlineMs, r->startedAt);
    until(stretchMs, r->stretchStart);
    TMessage type{};
    std::string_view payload;
    switch (r->process->Next(static_cast<unsigned>(wait), type, payload, TTransferProcess::TTimeBase::Real)) {
      case TTransferProcess::TWait::TimedOut: break;  // the checks above decide
      case TTransferProcess::TWait::Gone:
        r->failure = r->process->Failure();
        r->result = ERROR_INTERNET_INTERNAL_ERROR;
        r->done = true;
        break;
      case TTransferProcess::TWait::Message:
        if (type == TMessage::Data) r->received += static_cast<Int64>(payload.size());
        Take(r, type, payload);
        lastBytes = ClockMs();
        break;
    }
  }
  return true;
}

// Starts the transfer program on a prepared request and waits until it is
// ready: its own start does not count against the receive time-out.
bool Launch(InternetHandle* r) {
  r->process = std::make_unique<TTransferProcess>();
  TMessage type{};
  std::string_view payload;
  if (r->process->Start(r->request) &&
      r->process->Next(kProgramStartMs, type, payload, TTransferProcess::TTimeBase::Real) ==
          TTransferProcess::TWait::Message &&
      type == TMessage::Started) {
    r->startedAt = r->stretchStart = ClockMs();
    r->nextAsk = std::chrono::steady_clock::now() + std::chrono::milliseconds(kCheckSliceMs);
    return true;
  }
  tLastResponse = r->process->Failure().empty() ? "The transfer program did not start" : r->process->Failure();
  r->process->Stop();
  SetError(ERROR_INTERNET_INTERNAL_ERROR);
  return false;
}

// Starts a prepared request and waits for its head. False (with the error
// set) when no response arrived at all.
bool Start(InternetHandle* r) {
  if (!Launch(r)) return false;
  if (!Pump(r, [r] { return r->headDone; })) return false;
  const long status = r->reply.Status;
  if (r->done && r->result != 0 && r->readPos == r->data.size() && status == 0) {
    SetTransferError(r);
    return false;
  }
  if (r->done && r->result != 0 && status >= 400) {
    // An FTP reply code such as 550 lands here: no file, no handle.
    SetTransferError(r);
    return false;
  }
  return true;
}

// Runs a request without a body to its end: an FTP login, folder or size
// probe. Its error (0 when it succeeded).
DWORD Probe(InternetHandle* r) {
  r->request.HeadOnly = true;
  if (!Launch(r)) return tLastError;
  if (!Pump(r, [] { return false; })) return tLastError;
  if (r->result != 0 && !r->failure.empty()) tLastResponse = r->failure;
  return r->result;
}

// Tells the transfer program to send the body through the socket.
void AskForBody(InternetHandle* r) {
  if (r->bodyAsked || !r->process) return;
  r->bodyAsked = true;
  r->process->Send(TMessage::ReadBody, std::string_view());
}

// A path segment in a URL: every byte but letters, digits and "-._~" as %XX.
std::string Escape(const std::string& s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

// "ftp://host:port/" followed by the connection's folder.
std::string FtpBase(const InternetHandle* c) {
  return "ftp://" + c->server + ":" + std::to_string(c->port) + "/" + c->ftpFolder;
}

void ApplyFtpLogin(InternetHandle* r, const InternetHandle* c) {
  if (!c->user.empty()) {
    r->request.User = c->user;
    r->request.Password = c->password;
  }
  r->request.ActiveFtp = !(c->connectFlags & INTERNET_FLAG_PASSIVE);
}

// A request for the file `name` in the connection's folder, logged in as the connection is.
InternetHandle* NewFtpFileRequest(InternetHandle* c, const String& name, DWORD flags) {
  InternetHandle* r = NewRequest(c, FtpBase(c) + Escape(StringToUtf8(name)), flags);
  ApplyFtpLogin(r, c);
  return r;
}

// Hands bytes already received to the consumer; false when it refused them.
bool HandOverBuffered(InternetHandle* r, const TInternetConsumer& consume, DWORD& read) {
  const std::size_t n = r->data.size() - r->readPos;
  r->consumerFailed = !consume(r->data.data() + r->readPos, n);
  // From here the bytes go to the consumer in place: the buffer is given
  // back rather than kept for the transfer.
  std::string().swap(r->data);
  r->readPos = 0;
  if (r->consumerFailed) {
    SetError(ERROR_INTERNET_INTERNAL_ERROR);
    return false;
  }
  read = static_cast<DWORD>(n);
  return true;
}

}  // namespace

TInternetResponder SetInternetResponder(TInternetResponder responder) {
  std::swap(gResponder, responder);
  return responder;
}

HINTERNET InternetOpen(const String& agent, DWORD accessType, const String& proxy, const String& proxyBypass,
                       DWORD flags) {
  auto* s = new InternetHandle(HandleKind::Session);
  s->agent = StringToUtf8(agent);
  s->accessType = accessType;
  s->proxy = StringToUtf8(proxy);
  return s;
}

bool InternetSetOption(HINTERNET h, DWORD option, DWORD value) {
  InternetHandle* s = SessionOf(h);
  if (!s) {
    SetError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    return false;
  }
  switch (option) {
    case INTERNET_OPTION_CONNECT_TIMEOUT: s->connectTimeoutMs = value; return true;
    case INTERNET_OPTION_RECEIVE_TIMEOUT: s->receiveTimeoutMs = value; return true;
    case INTERNET_OPTION_TRANSFER_DEADLINE: s->deadlineMs = value; return true;
    case INTERNET_OPTION_LOWEST_SPEED: s->lowestSpeed = value; return true;
    case INTERNET_OPTION_LOWEST_SPEED_TIME: s->lowestSpeedTimeMs = value; return true;
    case INTERNET_OPTION_SECURITY_FLAGS: s->securityFlags = value; return true;
    default: SetError(ERROR_INTERNET_INTERNAL_ERROR); return false;
  }
}

bool InternetSetAbortFlag(HINTERNET h, const std::atomic<bool>* flag) {
  InternetHandle* s = SessionOf(h);
  if (!s) {
    SetError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    return false;
  }
  s->abort = flag;
  return true;
}

bool InternetSetWaitCallback(HINTERNET h, std::function<bool()> waiting) {
  InternetHandle* s = SessionOf(h);
  if (!s) {
    SetError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    return false;
  }
  s->waiting = std::move(waiting);
  return true;
}

bool InternetQueryOption(HINTERNET h, DWORD option, DWORD& value) {
  value = 0;
  if (!h || option != INTERNET_OPTION_SECURITY_FLAGS) {
    SetError(h ? ERROR_INTERNET_INTERNAL_ERROR : ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    return false;
  }
  if (h->kind != HandleKind::Request) {
    const InternetHandle* s = SessionOf(h);
    value = s ? s->securityFlags : 0;
    return true;
  }
  if (h->reply.Secure) value = SECURITY_FLAG_SECURE | h->ignoredChecks;
  return true;
}

bool InternetCloseHandle(HINTERNET h) {
  if (!h) {
    SetError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    return false;
  }
  delete h;
  return true;
}

HINTERNET InternetOpenUrl(HINTERNET session, const String& url, const AnsiString& headers, DWORD flags,
                          std::uintptr_t context) {
  if (!session || session->kind != HandleKind::Session) {
    SetError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    return nullptr;
  }
  if (gResponder) return AnsweredRequest(session, url, flags);
  InternetHandle* r = NewRequest(session, StringToUtf8(url), flags);
  AddHeaders(r, headers);
  ApplyHeaders(r);
  if (!Start(r)) {
    delete r;
    return nullptr;
  }
  return r;
}

bool InternetReadFile(HINTERNET r, void* buffer, DWORD size, DWORD& read) {
  read = 0;
  if (!IsRequest(r)) {
    SetError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    return false;
  }
  AskForBody(r);
  if (!Pump(r, [r] { return r->readPos < r->data.size(); })) return false;
  const std::size_t avail = r->data.size() - r->readPos;
  if (avail == 0) {
    if (r->result != 0) {
      SetTransferError(r);
      return false;
    }
    return true;
  }
  const std::size_t n = std::min<std::size_t>(avail, size);
  std::memcpy(buffer, r->data.data() + r->readPos, n);
  r->readPos += n;
  read = static_cast<DWORD>(n);
  return true;
}

bool InternetReadFileInPlace(HINTERNET r, const TInternetConsumer& consume, DWORD& read) {
  read = 0;
  if (!IsRequest(r)) {
    SetError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    return false;
  }
  // A refusal has ended the transfer.
  if (r->consumerFailed) {
    SetError(ERROR_INTERNET_INTERNAL_ERROR);
    return false;
  }
  // Bytes that arrived before this kind of read go first.
  if (r->readPos < r->data.size()) return HandOverBuffered(r, consume, read);
  AskForBody(r);
  r->consumer = &consume;
  r->consumed = 0;
  const bool pumped = Pump(r, [r] { return r->consumed > 0 || r->consumerFailed || r->readPos < r->data.size(); });
  r->consumer = nullptr;
  read = static_cast<DWORD>(r->consumed);
  if (r->consumerFailed) {
    SetError(ERROR_INTERNET_INTERNAL_ERROR);
    return false;
  }
  if (read > 0) return true;
  if (!pumped) return false;
  if (r->readPos < r->data.size()) return HandOverBuffered(r, consume, read);
  if (r->result != 0) {
    SetTransferError(r);
    return false;
  }
  return true;
}

bool InternetReadFileTo(HINTERNET r, int fd, TInternetFileTarget& target, DWORD& written) {
  written = 0;
  if (!IsRequest(r) || fd < 0) {
    SetError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    return false;
  }
  if (target.TooLarge || target.WriteError != 0) {
    SetError(ERROR_INTERNET_INTERNAL_ERROR);
    return false;
  }
  // A body already coming through the socket (or made by the responder) is
  // written here.
  if ((r->bodyAsked && !r->bodyToFile) || r->answered || r->readPos < r->data.size()) {
    const TInternetConsumer write = [&](const char* data, std::size_t size) {
      target.Received += static_cast<Int64>(size);
      if (target.Limit > 0 && target.Received > target.Limit) {
        target.TooLarge = true;
        return false;
      }
      while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
          target.WriteError = n < 0 ? errno : EIO;
          return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
      }
      return true;
    };
    return InternetReadFileInPlace(r, write, written);
  }
  if (!r->bodyAsked) {
    r->bodyAsked = true;
    r->bodyToFile = true;
    orv::transfer::TFileBody body;
    body.Limit = target.Limit;
    r->process->Send(TMessage::FileBody, orv::transfer::Encode(body), fd);
  }
  const bool pumped = Pump(r, [r] { return r->fileWritten > r->fileReported; });
  written = static_cast<DWORD>(r->fileWritten - r->fileReported);
  r->fileReported = r->fileWritten;
  target.Received = r->fileWritten;
  if (!pumped) return false;
  if (written > 0 && !r->done) return true;
  if (r->done && (r->reply.TooLarge || r->reply.WriteErrno != 0)) {
    target.TooLarge = r->reply.TooLarge;
    target.WriteError = r->reply.WriteErrno;
    SetError(ERROR_INTERNET_INTERNAL_ERROR);
    return false;
  }
  if (r->result != 0) {
    SetTransferError(r);
    return false;
  }
  return true;
}

bool HttpQueryInfo(HINTERNET r, DWORD query, DWORD& value) {
  if (!IsRequest(r)) {
    SetError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    return false;
  }
  switch (query & ~HTTP_QUERY_FLAG_NUMBER) {
    case HTTP_QUERY_STATUS_CODE:
      value = static_cast<DWORD>(r->reply.Status);
      return r->reply.Status != 0;
    case HTTP_QUERY_CONTENT_LENGTH:
      if (r->reply.Length < 0) return false;
      value = LengthAsDword(r->reply.Length);
      return true;
    default: SetError(ERROR_INTERNET_INTERNAL_ERROR); return false;
  }
}

HINTERNET InternetConnect(HINTERNET session, const String& server, int port, const String& user,
                          const String& password, DWORD service, DWORD flags, std::uintptr_t context) {
  if (!session || session->kind != HandleKind::Session) {
    SetError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    return nullptr;
  }
  if (server.empty()) {
    SetError(ERROR_INTERNET_NAME_NOT_RESOLVED);
    return nullptr;
  }
  auto* c = new InternetHandle(HandleKind::Connection);
  c->parent = session;
  c->server = StringToUtf8(server);
  c->service = service;
  c->port = port > 0 ? port : (service == INTERNET_SERVICE_FTP ? INTERNET_DEFAULT_FTP_PORT : INTERNET_DEFAULT_HTTP_PORT);
  c->user = StringToUtf8(user);
  c->password = StringToUtf8(password);
  c->connectFlags = flags;
  if (service == INTERNET_SERVICE_FTP) {
    // Log in now, as the connection call does: a wrong host or login fails here.
    std::unique_ptr<InternetHandle> probe(NewRequest(c, FtpBase(c), 0));
    ApplyFtpLogin(probe.get(), c);
    if (const DWORD error = Probe(probe.get()); error != 0) {
      SetError(error);
      delete c;
      return nullptr;
    }
  }
  return c;
}

HINTERNET HttpOpenRequest(HINTERNET connection, const String& verb, const String& object, DWORD flags,
                          std::uintptr_t context) {
  if (!connection || connection->kind != HandleKind::Connection || connection->service != INTERNET_SERVICE_HTTP) {
    SetError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    return nullptr;
  }
  std::string path = StringToUtf8(object);
  if (path.empty() || path[0] != '/') path.insert(0, "/");
  const std::string url = "http://" + connection->server + ":" + std::to_string(connection->port) + path;
  InternetHandle* r = NewRequest(connection, url, flags);
  r->request.Verb = verb.empty() ? "GET" : StringToUtf8(verb);
  if (flags & INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTPS) r->request.FollowRedirects = false;
  if (!connection->user.empty()) {
    r->request.User = connection->user;
    r->request.Password = connection->password;
  }
  return r;
}

bool HttpSendRequest(HINTERNET r, const AnsiString& headers, const void* body, DWORD bodySize) {
  if (!r || r->kind != HandleKind::Request || !r->prepared || r->request.Verb.empty() || r->process) {
    SetError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    return false;
  }
  if (r->request.Verb == "POST" || bodySize > 0) {
    r->request.HasBody = true;
    if (body) r->request.Body.assign(static_cast<const char*>(body), bodySize);
  }
  AddHeaders(r, headers);
  ApplyHeaders(r);
  return Start(r);
}

bool FtpSetCurrentDirectory(HINTERNET c, const String& folder) {
  if (!c || c->kind != HandleKind::Connection || c->service != INTERNET_SERVICE_FTP) {
    SetError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    return false;
  }
  std::string path = StringToUtf8(folder);
  std::replace(path.begin(), path.end(), '\\', '/');
  std::string next = path.rfind('/', 0) == 0 ? std::string() : c->ftpFolder;
  std::size_t start = 0;
  bool first = next.empty();
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    if (!part.empty()) {
      // An absolute folder starts at the server's root, which a URL names as "%2F".
      next += (first && path[0] == '/' ? "%2F" : "") + Escape(part) + "/";
      first = false;
    }
    start = end + 1;
  }
  const std::string saved = c->ftpFolder;
  c->ftpFolder = next;
  std::unique_ptr<InternetHandle> probe(NewRequest(c, FtpBase(c), 0));
  ApplyFtpLogin(probe.get(), c);
  if (const DWORD error = Probe(probe.get()); error != 0) {
    c->ftpFolder = saved;
    SetError(error);
    return false;
  }
  return true;
}

bool FtpGetFileSize(HINTERNET c, const String& name, Int64& size, DWORD flags) {
  size = 0;
  if (!c || c->kind != HandleKind::Connection || c->service != INTERNET_SERVICE_FTP) {
    SetError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    return false;
  }
  std::unique_ptr<InternetHandle> probe(NewFtpFileRequest(c, name, flags));
  const DWORD error = Probe(probe.get());
  if (error != 0 || probe->reply.Length < 0) {
    SetError(error != 0 ? error : ERROR_INTERNET_EXTENDED_ERROR);
    return false;
  }
  size = probe->reply.Length;
  return true;
}

HINTERNET FtpOpenFile(HINTERNET c, const String& name, DWORD access, DWORD flags, std::uintptr_t context) {
  if (!c || c->kind != HandleKind::Connection || c->service != INTERNET_SERVICE_FTP || access != GENERIC_READ) {
    SetError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    return nullptr;
  }
  InternetHandle* r = NewFtpFileRequest(c, name, flags);
  if (!Start(r)) {
    delete r;
    return nullptr;
  }
  return r;
}

DWORD InternetGetLastError() { return tLastError; }
void InternetSetLastError(DWORD error) { SetError(error); }
String InternetGetLastResponseInfo() { return AnsiToString(tLastResponse); }

String InternetErrorText(DWORD error) {
  switch (error) {
    case ERROR_INTERNET_OUT_OF_HANDLES: return u"No more handles could be generated at this time.";
    case ERROR_INTERNET_TIMEOUT: return u"The operation timed out.";
    case ERROR_INTERNET_OPERATION_CANCELLED: return u"The operation was canceled.";
    case ERROR_INTERNET_EXTENDED_ERROR: return u"An extended error was returned from the server.";
    case ERROR_INTERNET_INTERNAL_ERROR: return u"An internal error occurred.";
    case ERROR_INTERNET_INVALID_URL: return u"The URL is invalid.";
    case ERROR_INTERNET_UNRECOGNIZED_SCHEME: return u"The URL scheme could not be recognized, or is not supported.";
    case ERROR_INTERNET_NAME_NOT_RESOLVED: return u"The server name could not be resolved.";
    case ERROR_INTERNET_INCORRECT_HANDLE_TYPE: return u"The type of handle supplied is incorrect for this operation.";
    case ERROR_INTERNET_CANNOT_CONNECT: return u"The attempt to connect to the server failed.";
    case ERROR_INTERNET_CONNECTION_ABORTED: return u"The connection with the server has been terminated.";
    case ERROR_INTERNET_CONNECTION_RESET: return u"The connection with the server has been reset.";
    case ERROR_INTERNET_SEC_CERT_DATE_INVALID: return u"The SSL certificate date is invalid.";
    case ERROR_INTERNET_SEC_CERT_CN_INVALID: return u"The SSL certificate common name is incorrect.";
    case ERROR_INTERNET_INVALID_CA: return u"The certificate authority is invalid or incorrect.";
    case ERROR_INTERNET_SECURE_FAILURE: return u"A secure connection could not be established.";
    case ERROR_HTTP_INVALID_SERVER_RESPONSE: return u"The server response could not be parsed.";
    default: return String();
  }
}
