// Internet transfers on libcurl: each request runs on its own multi handle and
// is pumped only while its caller asks for more data, so a transfer never
// buffers more than one network read ahead of the reader.
#include "platform/os/Internet.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/os/CurlApi.h"
#include "platform/os/InternetHead.h"
#include "platform/os/WinError.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/UnitRegistry.h"

namespace {

// libcurl's receive buffer: large reads keep a fast loopback link busy.
constexpr long kReceiveBufferSize = 512 * 1024;
// Unread bytes a request holds at most; beyond it the transfer pauses until
// the reader has taken them.
constexpr std::size_t kMaxBuffered = 1024 * 1024;
// Longest single wait for network activity; the receive time-out is checked between waits.
constexpr int kPollSliceMs = 100;

// The certificate checks a session or request can switch off.
constexpr DWORD kIgnoredChecks =
    SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_CN_INVALID | SECURITY_FLAG_IGNORE_CERT_DATE_INVALID;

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
  CURL* easy = nullptr;
  CURLM* multi = nullptr;
  curl_slist* headerList = nullptr;
  std::string url;
  std::string verb;
  DWORD requestFlags = 0;
  DWORD ignoredChecks = 0;  // the SECURITY_FLAG_IGNORE_* checks switched off for this request
  std::string data;       // received bytes not yet read
  std::size_t readPos = 0;
  const TInternetConsumer* consumer = nullptr;  // takes received bytes in place while set
  std::size_t consumed = 0;                     // bytes the consumer took in this read
  bool consumerFailed = false;
  bool headDone = false;  // the final response head has arrived
  bool done = false;
  bool paused = false;
  CURLcode result = CURLE_OK;
  TResponseHead head;     // the head being received
  // An answer the responder made: no transfer, the whole body in `data`.
  bool answered = false;
  DWORD answerStatus = 0;
  curl_off_t answerLength = -1;
  bool answerSecure = false;

  explicit InternetHandle(HandleKind k) : kind(k) {}
  ~InternetHandle() {
    if (easy) {
      if (multi) curl_multi_remove_handle(multi, easy);
      curl_easy_cleanup(easy);
    }
    if (multi) curl_multi_cleanup(multi);
    if (headerList) curl_slist_free_all(headerList);
  }
};

namespace {

// Failures set the transfer error and the thread's last error alike.
void SetError(DWORD error) {
  tLastError = error;
  SetLastError(error);
}

DWORD ErrorFromCurl(CURLcode code) {
  switch (code) {
    case CURLE_OK: return 0;
    case CURLE_UNSUPPORTED_PROTOCOL: return ERROR_INTERNET_UNRECOGNIZED_SCHEME;
    case CURLE_URL_MALFORMAT: return ERROR_INTERNET_INVALID_URL;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return ERROR_INTERNET_NAME_NOT_RESOLVED;
    case CURLE_COULDNT_CONNECT: return ERROR_INTERNET_CANNOT_CONNECT;
    case CURLE_OPERATION_TIMEDOUT: return ERROR_INTERNET_TIMEOUT;
    case CURLE_PEER_FAILED_VERIFICATION: return ERROR_INTERNET_INVALID_CA;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE: return ERROR_INTERNET_SECURE_FAILURE;
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE: return ERROR_INTERNET_CONNECTION_ABORTED;
    case CURLE_SEND_ERROR: return ERROR_INTERNET_CONNECTION_RESET;
    case CURLE_GOT_NOTHING:
    case CURLE_WEIRD_SERVER_REPLY: return ERROR_HTTP_INVALID_SERVER_RESPONSE;
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_REMOTE_FILE_NOT_FOUND:
    case CURLE_LOGIN_DENIED:
    case CURLE_FTP_COULDNT_RETR_FILE:
    case CURLE_QUOTE_ERROR:
    case CURLE_FTP_ACCEPT_FAILED:
    case CURLE_FTP_WEIRD_PASV_REPLY:
    case CURLE_FTP_CANT_GET_HOST:
    case CURLE_FTP_PORT_FAILED:
    case CURLE_FTP_COULDNT_SET_TYPE: return ERROR_INTERNET_EXTENDED_ERROR;
    default: return ERROR_INTERNET_INTERNAL_ERROR;
  }
}

size_t OnBody(char* ptr, size_t size, size_t count, void* user) {
  auto* h = static_cast<InternetHandle*>(user);
  if (h->consumer) {
    if (!(*h->consumer)(ptr, size * count)) {
      h->consumerFailed = true;
      return 0;  // ends the transfer with a write error
    }
    h->consumed += size * count;
    h->headDone = true;
    return size * count;
  }
  if (h->readPos == h->data.size()) {
    h->data.clear();
    h->readPos = 0;
  }
  if (h->data.size() - h->readPos >= kMaxBuffered) {
    h->paused = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  h->data.append(ptr, size * count);
  h->headDone = true;
  return size * count;
}

size_t OnHeader(char* ptr, size_t size, size_t count, void* user) {
  auto* h = static_cast<InternetHandle*>(user);
  if (h->head.TakeLine(std::string_view(ptr, size * count))) h->headDone = true;
  tLastResponse = h->head.LastLine;
  return size * count;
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

// A request whose answer the responder made; null (with the error set) when
// it answered that no server could be reached.
InternetHandle* AnsweredRequest(InternetHandle* session, const String& url, DWORD flags) {
  TInternetAnswer answer;
  if (!gResponder(url, answer)) {
    SetError(ERROR_INTERNET_CANNOT_CONNECT);
    return nullptr;
  }
  auto* r = new InternetHandle(HandleKind::Request);
  r->parent = session;
  r->url = StringToUtf8(url);
  r->requestFlags = flags;
  r->ignoredChecks = SecurityOf(session, flags) & kIgnoredChecks;
  r->answered = true;
  r->answerStatus = answer.Status;
  r->answerLength = answer.AnnounceLength ? static_cast<curl_off_t>(answer.Body.size()) : -1;
  r->answerSecure = answer.Secure;
  r->data = std::move(answer.Body);
  r->headDone = true;
  r->done = true;
  return r;
}

// libcurl is loaded by the first transfer; false (with the error set) when it
// cannot be.
bool CurlLoaded() {
  if (orv::curl::Load()) return true;
  SetError(ERROR_INTERNET_INTERNAL_ERROR);
  return false;
}

// A request handle with the session's options applied.
InternetHandle* NewRequest(InternetHandle* parent, const std::string& url, DWORD flags) {
  if (!CurlLoaded()) return nullptr;
  InternetHandle* session = SessionOf(parent);
  auto* r = new InternetHandle(HandleKind::Request);
  r->parent = parent;
  r->url = url;
  r->requestFlags = flags;
  r->easy = curl_easy_init();
  r->multi = curl_multi_init();
  if (!r->easy || !r->multi) {
    delete r;
    SetError(ERROR_INTERNET_OUT_OF_HANDLES);
    return nullptr;
  }
  CURL* e = r->easy;
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, r);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, r);
  curl_easy_setopt(e, CURLOPT_BUFFERSIZE, kReceiveBufferSize);
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
  if (session) {
    if (!session->agent.empty()) curl_easy_setopt(e, CURLOPT_USERAGENT, session->agent.c_str());
    if (session->accessType == INTERNET_OPEN_TYPE_PROXY && !session->proxy.empty())
      curl_easy_setopt(e, CURLOPT_PROXY, session->proxy.c_str());
    else if (session->accessType == INTERNET_OPEN_TYPE_DIRECT)
      curl_easy_setopt(e, CURLOPT_PROXY, "");
    if (session->connectTimeoutMs > 0)
      curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(session->connectTimeoutMs));
    const DWORD security = SecurityOf(session, flags);
    // Without a separate date check in the TLS library, ignoring a wrong date
    // means not verifying the peer at all.
    if (security & (SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_DATE_INVALID))
      curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 0L);
    if (security & SECURITY_FLAG_IGNORE_CERT_CN_INVALID) curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 0L);
    r->ignoredChecks = security & kIgnoredChecks;
  }
  if (const char* authorities = std::getenv("SSL_CERT_FILE"); authorities && *authorities)
    curl_easy_setopt(e, CURLOPT_CAINFO, authorities);
  return r;
}

void AddHeaders(InternetHandle* r, const AnsiString& headers) {
  std::size_t start = 0;
  while (start < headers.size()) {
    std::size_t end = headers.find("\r\n", start);
    if (end == std::string::npos) end = headers.size();
    if (end > start) r->headerList = curl_slist_append(r->headerList, headers.substr(start, end - start).c_str());
    start = end + 2;
  }
}

void ApplyHeaders(InternetHandle* r) {
  if (r->requestFlags & INTERNET_FLAG_PRAGMA_NOCACHE) {
    r->headerList = curl_slist_append(r->headerList, "Pragma: no-cache");
    r->headerList = curl_slist_append(r->headerList, "Cache-Control: no-cache");
  }
  if (r->headerList) curl_easy_setopt(r->easy, CURLOPT_HTTPHEADER, r->headerList);
}

bool IsRequest(const InternetHandle* r) { return r && r->kind == HandleKind::Request && (r->easy || r->answered); }

// Runs the transfer until `enough` holds or it ends; false on a receive time-out.
template <typename Pred>
bool Pump(InternetHandle* r, Pred enough) {
  if (r->done || enough()) return true;
  const InternetHandle* session = SessionOf(r);
  const DWORD timeout = session ? session->receiveTimeoutMs : 0;
  std::uint64_t waitStart = GetClock().GetTickCount64();
  while (!r->done && !enough()) {
    int running = 0;
    if (r->paused) {
      r->paused = false;
      curl_easy_pause(r->easy, CURLPAUSE_CONT);
      if (enough()) break;
    }
    const std::size_t before = r->data.size() - r->readPos;
    curl_multi_perform(r->multi, &running);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(r->multi, &left)) {
      if (msg->msg == CURLMSG_DONE) {
        r->done = true;
        r->result = msg->data.result;
      }
    }
    if (r->done || enough()) break;
    if (r->data.size() - r->readPos != before) waitStart = GetClock().GetTickCount64();
    if (timeout > 0 && GetClock().GetTickCount64() - waitStart >= timeout) {
      SetError(ERROR_INTERNET_TIMEOUT);
      return false;
    }
    curl_multi_poll(r->multi, nullptr, 0, kPollSliceMs, nullptr);
  }
  return true;
}

// Starts a prepared request and waits for its head. False (with the error
// set) when no response arrived at all.
bool Start(InternetHandle* r) {
  curl_multi_add_handle(r->multi, r->easy);
  if (!Pump(r, [r] { return r->headDone || r->readPos < r->data.size(); })) return false;
  long status = 0;
  curl_easy_getinfo(r->easy, CURLINFO_RESPONSE_CODE, &status);
  if (r->done && r->result != CURLE_OK && r->readPos == r->data.size() && status == 0) {
    SetError(ErrorFromCurl(r->result));
    return false;
  }
  if (r->done && r->result != CURLE_OK && status >= 400) {
    // An FTP reply code such as 550 lands here: no file, no handle.
    SetError(ErrorFromCurl(r->result));
    return false;
  }
  return true;
}

std::string Escape(CURL* e, const std::string& s) {
  char* out = curl_easy_escape(e, s.c_str(), static_cast<int>(s.size()));
  std::string r = out ? out : "";
  curl_free(out);
  return r;
}

// "ftp://host:port/" followed by the connection's folder.
std::string FtpBase(const InternetHandle* c) {
  return "ftp://" + c->server + ":" + std::to_string(c->port) + "/" + c->ftpFolder;
}

void ApplyFtpLogin(InternetHandle* r, const InternetHandle* c) {
  if (!c->user.empty()) {
    curl_easy_setopt(r->easy, CURLOPT_USERNAME, c->user.c_str());
    curl_easy_setopt(r->easy, CURLOPT_PASSWORD, c->password.c_str());
  }
  if (!(c->connectFlags & INTERNET_FLAG_PASSIVE)) curl_easy_setopt(r->easy, CURLOPT_FTPPORT, "-");
}

// A request for the file `name` in the connection's folder, logged in as the connection is.
InternetHandle* NewFtpFileRequest(InternetHandle* c, const String& name, DWORD flags) {
  if (!CurlLoaded()) return nullptr;
  CURL* e = curl_easy_init();
  const std::string url = FtpBase(c) + Escape(e, StringToUtf8(name));
  curl_easy_cleanup(e);
  InternetHandle* r = NewRequest(c, url, flags);
  if (r) ApplyFtpLogin(r, c);
  return r;
}

}  // namespace

// libcurl starts with the first transfer (CurlApi); it ends with the program's units.
ORV_UNIT(Internet, UnitLevel::Os, 50, [] {}, [] { orv::curl::Unload(); });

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
    case INTERNET_OPTION_SECURITY_FLAGS: s->securityFlags = value; return true;
    default: SetError(ERROR_INTERNET_INTERNAL_ERROR); return false;
  }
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
  if (h->answered) {
    if (h->answerSecure) value = SECURITY_FLAG_SECURE | h->ignoredChecks;
    return true;
  }
  const char* scheme = nullptr;
  if (h->easy && curl_easy_getinfo(h->easy, CURLINFO_SCHEME, &scheme) == CURLE_OK && scheme &&
      strcasecmp(scheme, "https") == 0)
    value = SECURITY_FLAG_SECURE | h->ignoredChecks;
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
  if (!r) return nullptr;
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
  if (!Pump(r, [r] { return r->readPos < r->data.size(); })) return false;
  const std::size_t avail = r->data.size() - r->readPos;
  if (avail == 0) {
    if (r->result != CURLE_OK) {
      SetError(ErrorFromCurl(r->result));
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
  // Bytes that arrived with the head, or before this kind of read, go first.
  if (r->readPos < r->data.size()) {
    const std::size_t n = r->data.size() - r->readPos;
    r->consumerFailed = !consume(r->data.data() + r->readPos, n);
    // From here the bytes go to the consumer in place: the buffer, up to a
    // receive block large, is given back rather than kept for the transfer.
    std::string().swap(r->data);
    r->readPos = 0;
    if (r->consumerFailed) {
      SetError(ERROR_INTERNET_INTERNAL_ERROR);
      return false;
    }
    read = static_cast<DWORD>(n);
    return true;
  }
  r->consumer = &consume;
  r->consumed = 0;
  const bool pumped = Pump(r, [r] { return r->consumed > 0 || r->consumerFailed; });
  r->consumer = nullptr;
  read = static_cast<DWORD>(r->consumed);
  if (r->consumerFailed) {
    SetError(ERROR_INTERNET_INTERNAL_ERROR);
    return false;
  }
  if (read > 0) return true;
  if (!pumped) return false;
  if (r->result != CURLE_OK) {
    SetError(ErrorFromCurl(r->result));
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
    case HTTP_QUERY_STATUS_CODE: {
      long status = static_cast<long>(r->answerStatus);
      if (!r->answered) curl_easy_getinfo(r->easy, CURLINFO_RESPONSE_CODE, &status);
      value = static_cast<DWORD>(status);
      return status != 0;
    }
    case HTTP_QUERY_CONTENT_LENGTH: {
      curl_off_t length = r->answerLength;
      if (!r->answered) curl_easy_getinfo(r->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
      if (length < 0) return false;
      value = LengthAsDword(length);
      return true;
    }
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
    InternetHandle* probe = NewRequest(c, FtpBase(c), 0);
    if (!probe) {
      delete c;
      return nullptr;
    }
    ApplyFtpLogin(probe, c);
    curl_easy_setopt(probe->easy, CURLOPT_NOBODY, 1L);
    const CURLcode rc = curl_easy_perform(probe->easy);
    delete probe;
    if (rc != CURLE_OK) {
      SetError(ErrorFromCurl(rc));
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
  if (!r) return nullptr;
  r->verb = verb.empty() ? "GET" : StringToUtf8(verb);
  if (flags & INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTPS) curl_easy_setopt(r->easy, CURLOPT_FOLLOWLOCATION, 0L);
  if (!connection->user.empty()) {
    curl_easy_setopt(r->easy, CURLOPT_USERNAME, connection->user.c_str());
    curl_easy_setopt(r->easy, CURLOPT_PASSWORD, connection->password.c_str());
  }
  return r;
}

bool HttpSendRequest(HINTERNET r, const AnsiString& headers, const void* body, DWORD bodySize) {
  if (!r || r->kind != HandleKind::Request || !r->easy || r->verb.empty()) {
    SetError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    return false;
  }
  if (r->verb == "POST" || bodySize > 0) {
    curl_easy_setopt(r->easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(bodySize));
    curl_easy_setopt(r->easy, CURLOPT_COPYPOSTFIELDS, body ? static_cast<const char*>(body) : "");
  }
  if (r->verb != "GET" && r->verb != "POST") curl_easy_setopt(r->easy, CURLOPT_CUSTOMREQUEST, r->verb.c_str());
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
  if (!CurlLoaded()) return false;
  CURL* e = curl_easy_init();
  std::size_t start = 0;
  bool first = next.empty();
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    if (!part.empty()) {
      // An absolute folder starts at the server's root, which a URL names as "%2F".
      next += (first && path[0] == '/' ? "%2F" : "") + Escape(e, part) + "/";
      first = false;
    }
    start = end + 1;
  }
  curl_easy_cleanup(e);
  const std::string saved = c->ftpFolder;
  c->ftpFolder = next;
  InternetHandle* probe = NewRequest(c, FtpBase(c), 0);
  if (!probe) {
    c->ftpFolder = saved;
    return false;
  }
  ApplyFtpLogin(probe, c);
  curl_easy_setopt(probe->easy, CURLOPT_NOBODY, 1L);
  const CURLcode rc = curl_easy_perform(probe->easy);
  delete probe;
  if (rc != CURLE_OK) {
    c->ftpFolder = saved;
    SetError(ErrorFromCurl(rc));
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
  InternetHandle* probe = NewFtpFileRequest(c, name, flags);
  if (!probe) return false;
  curl_easy_setopt(probe->easy, CURLOPT_NOBODY, 1L);
  const CURLcode rc = curl_easy_perform(probe->easy);
  curl_off_t length = -1;
  if (rc == CURLE_OK) curl_easy_getinfo(probe->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  delete probe;
  if (rc != CURLE_OK || length < 0) {
    SetError(rc != CURLE_OK ? ErrorFromCurl(rc) : ERROR_INTERNET_EXTENDED_ERROR);
    return false;
  }
  size = length;
  return true;
}

HINTERNET FtpOpenFile(HINTERNET c, const String& name, DWORD access, DWORD flags, std::uintptr_t context) {
  if (!c || c->kind != HandleKind::Connection || c->service != INTERNET_SERVICE_FTP || access != GENERIC_READ) {
    SetError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    return nullptr;
  }
  InternetHandle* r = NewFtpFileRequest(c, name, flags);
  if (!r) return nullptr;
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
