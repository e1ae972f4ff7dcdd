// orv-transfer: makes one transfer for the internet layer of the program that
// started it (Internet.cpp), so that program never maps libcurl and the TLS
// libraries it brings. The messages are those of TransferProtocol.h, on the
// socket at descriptor 3; the program ends when the transfer has, or as soon
// as the caller closes its end.
#include <curl/curl.h>
#include <poll.h>
#include <strings.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

#include "platform/os/Internet.h"
#include "platform/os/InternetHead.h"
#include "platform/os/TransferProtocol.h"

namespace {

using namespace orv::transfer;

constexpr int kSocket = kSocketFd;
// The receive buffer: large reads keep a fast loopback link busy with few
// calls, and every call is one message or one file write. This buffer and the
// file block below are most of what the program holds beside its libraries:
// at 128 KiB each a 256 MB download takes no more processor time than with
// twice as much (half as much costs a quarter more), and a quarter of a
// megabyte less memory.
constexpr long kReceiveBufferSize = 128 * 1024;
constexpr long kMaxRedirects = 10;
// libcurl hands the body over in pieces of at most 16 KiB, whatever its
// receive buffer: a body for a file is gathered into blocks of the receive
// buffer's size, one file write and one progress message each. A shorter
// piece ends what the network had ready and is written at once; other bytes
// are held back no longer than this, so a slow server's bytes are still
// reported as they come.
constexpr std::size_t kFileBlock = kReceiveBufferSize;
constexpr std::int64_t kHoldNs = 100'000'000;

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

// Reads exactly `size` bytes from the caller; a descriptor passed along is
// kept in `fd`. False when the caller has gone.
bool ReadExact(char* out, std::size_t size, int& fd) {
  while (size > 0) {
    iovec part{out, size};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
    msghdr msg{};
    msg.msg_iov = &part;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    const ssize_t n = ::recvmsg(kSocket, &msg, MSG_CMSG_CLOEXEC);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c))
      if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS) std::memcpy(&fd, CMSG_DATA(c), sizeof(int));
    out += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool ReadMessage(TMessage& type, std::string& payload, int& fd) {
  char head[kMessageHead];
  if (!ReadExact(head, kMessageHead, fd)) return false;
  std::uint32_t length = 0;
  GetMessageHead(head, type, length);
  payload.resize(length);
  return length == 0 || ReadExact(payload.data(), length, fd);
}

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

struct TTransfer {
  CURL* easy = nullptr;
  TResponseHead head;
  bool headSent = false;
  bool bodyAsked = false;  // the caller said where the body goes
  bool callerGone = false;
  int file = -1;  // the body goes into this file; -1: through the socket
  TFileBody fileBody;
  std::string block;  // bytes for the file not yet written
  std::int64_t blockSince = 0;  // when the oldest of them came
  std::int64_t received = 0;
  std::int64_t written = 0;
  bool tooLarge = false;
  int writeErrno = 0;
  // A head of this transfer (the first answer or one after a redirect) came
  // over something other than https: the answer is not a secure one, wherever
  // the redirects ended.
  bool plainHop = false;
};

bool IsHttpsUrl(const char* url) { return url && strncasecmp(url, "https://", 8) == 0; }

// Addresses come as UTF-8. The library turns a host name in Unicode (or
// written with %-escapes) into its ASCII form (IDNA) from the characters of
// the locale, which is plain ASCII until one is set. Setting UTF-8 maps the
// locale's tables, a good part of what the program holds beside the
// libraries, so it is set only once an address may need it: whatever the
// caller's environment says.
bool MayNeedUnicode(std::string_view address) {
  for (const char c : address)
    if (c == '%' || static_cast<unsigned char>(c) >= 0x80) return true;
  return false;
}

void ReadAddressesAsUtf8() {
  static bool set = false;
  if (set) return;
  set = true;
  if (!setlocale(LC_CTYPE, "C.UTF-8")) setlocale(LC_CTYPE, "C.utf8");
}

// The proxies the library takes from the environment when the caller names none.
bool EnvironmentProxyMayNeedUnicode() {
  for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "ftp_proxy", "FTP_PROXY",
                           "all_proxy", "ALL_PROXY"})
    if (const char* value = getenv(name); value && MayNeedUnicode(value)) return true;
  return false;
}

// Verification results: the TLS library's for a certificate out of its
// dates or for another host, and the one the transfer library itself leaves
// when its own check of the host name fails after an accepted chain.
constexpr long kCertificateNotYetValid = 9;
constexpr long kCertificateExpired = 10;
constexpr long kCertificateHostMismatch = 62;
constexpr long kHostCheckFailed = 1;

// A failed verification as what it was: a certificate out of its dates, one
// for another host (the chain itself was accepted), or one no trusted
// authority signed.
DWORD VerificationError(const TTransfer& t) {
  long result = 0;
  curl_easy_getinfo(t.easy, CURLINFO_SSL_VERIFYRESULT, &result);
  if (result == kCertificateExpired || result == kCertificateNotYetValid) return ERROR_INTERNET_SEC_CERT_DATE_INVALID;
  if (result == 0 || result == kHostCheckFailed || result == kCertificateHostMismatch)
    return ERROR_INTERNET_SEC_CERT_CN_INVALID;
  return ERROR_INTERNET_INVALID_CA;
}

TReply ReplyOf(const TTransfer& t, CURLcode code) {
  TReply r;
  r.Error = code == CURLE_PEER_FAILED_VERIFICATION ? VerificationError(t) : ErrorFromCurl(code);
  long status = 0;
  curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
  r.Status = static_cast<std::int32_t>(status);
  curl_off_t length = -1;
  curl_easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  r.Length = length;
  const char* scheme = nullptr;
  r.Secure = !t.plainHop && curl_easy_getinfo(t.easy, CURLINFO_SCHEME, &scheme) == CURLE_OK && scheme &&
             strcasecmp(scheme, "https") == 0;
  r.LastLine = t.head.LastLine;
  r.TooLarge = t.tooLarge;
  r.WriteErrno = t.writeErrno;
  r.Written = t.written;
  return r;
}

bool SendHead(TTransfer& t) {
  t.headSent = true;
  if (!SendMessage(kSocket, TMessage::Head, Encode(ReplyOf(t, CURLE_OK)))) t.callerGone = true;
  return !t.callerGone;
}

// The caller's word on the body, once the first bytes of it are here.
bool AwaitBodyCommand(TTransfer& t) {
  TMessage type{};
  std::string payload;
  int fd = -1;
  t.bodyAsked = true;
  const bool read = ReadMessage(type, payload, fd);
  if (read && type == TMessage::FileBody && fd >= 0 && Decode(payload, t.fileBody)) {
    t.file = fd;
    t.block.reserve(kFileBlock + CURL_MAX_WRITE_SIZE);
    return true;
  }
  if (fd >= 0) ::close(fd);
  if (read && type == TMessage::ReadBody) return true;
  t.callerGone = true;
  return false;
}

std::int64_t Now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

// Writes the gathered bytes into the file and tells the caller how far it is.
bool Flush(TTransfer& t) {
  if (t.block.empty()) return true;
  if (!WriteAll(t.file, t.block.data(), t.block.size())) {
    t.writeErrno = errno ? errno : EIO;
    return false;
  }
  t.written += static_cast<std::int64_t>(t.block.size());
  t.block.clear();
  if (SendMessage(kSocket, TMessage::Progress, EncodeCount(t.written))) return true;
  t.callerGone = true;
  return false;
}

size_t OnHeader(char* ptr, size_t size, size_t count, void* user) {
  auto& t = *static_cast<TTransfer*>(user);
  const std::string_view line(ptr, size * count);
  // A redirect to a host in Unicode: the library converts it before it connects.
  if (line.size() > 9 && strncasecmp(line.data(), "location:", 9) == 0 && MayNeedUnicode(line)) ReadAddressesAsUtf8();
  if (line.substr(0, 5) == "HTTP/") {
    // The status line of each hop: the address it answers is the one the
    // transfer is at now.
    const char* url = nullptr;
    if (curl_easy_getinfo(t.easy, CURLINFO_EFFECTIVE_URL, &url) != CURLE_OK || !IsHttpsUrl(url)) t.plainHop = true;
  }
  if (t.head.TakeLine(line) && !t.headSent && !SendHead(t)) return 0;
  return size * count;
}

size_t OnBody(char* ptr, size_t size, size_t count, void* user) {
  auto& t = *static_cast<TTransfer*>(user);
  const std::size_t n = size * count;
  if (!t.headSent && !SendHead(t)) return 0;
  if (!t.bodyAsked && !AwaitBodyCommand(t)) return 0;
  if (t.file < 0) {
    if (SendMessage(kSocket, TMessage::Data, std::string_view(ptr, n))) return n;
    t.callerGone = true;
    return 0;
  }
  t.received += static_cast<std::int64_t>(n);
  if (t.fileBody.Limit > 0 && t.received > t.fileBody.Limit) {
    t.tooLarge = true;
    return 0;
  }
  if (t.block.empty()) t.blockSince = Now();
  t.block.append(ptr, n);
  if ((n < CURL_MAX_WRITE_SIZE || t.block.size() >= kFileBlock || Now() - t.blockSince >= kHoldNs) && !Flush(t))
    return 0;
  return n;
}

// Ends the transfer when the caller has closed its end (or died) while the
// server keeps us waiting.
// Also writes bytes held back too long while the server is slow.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& t = *static_cast<TTransfer*>(user);
  pollfd p{kSocket, POLLRDHUP, 0};
  if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLRDHUP | POLLERR))) {
    t.callerGone = true;
    return 1;
  }
  if (t.file >= 0 && !t.block.empty() && Now() - t.blockSince >= kHoldNs && !Flush(t)) return 1;
  return 0;
}

void Apply(CURL* e, const TRequest& r, TTransfer& t, curl_slist*& headers) {
  curl_easy_setopt(e, CURLOPT_URL, r.Url.c_str());
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(e, CURLOPT_XFERINFODATA, &t);
  curl_easy_setopt(e, CURLOPT_BUFFERSIZE, kReceiveBufferSize);
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, r.FollowRedirects ? 1L : 0L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, kMaxRedirects);
  if (!r.Agent.empty()) curl_easy_setopt(e, CURLOPT_USERAGENT, r.Agent.c_str());
  if (r.ProxyMode == 2 && !r.Proxy.empty())
    curl_easy_setopt(e, CURLOPT_PROXY, r.Proxy.c_str());
  else if (r.ProxyMode == 1)
    curl_easy_setopt(e, CURLOPT_PROXY, "");
  if (r.ConnectTimeoutMs > 0) curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(r.ConnectTimeoutMs));
  if (!r.VerifyPeer) curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 0L);
  if (!r.VerifyHost) curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 0L);
  if (!r.Authorities.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, r.Authorities.c_str());
  if (!r.User.empty()) {
    curl_easy_setopt(e, CURLOPT_USERNAME, r.User.c_str());
    curl_easy_setopt(e, CURLOPT_PASSWORD, r.Password.c_str());
  }
  if (r.ActiveFtp) curl_easy_setopt(e, CURLOPT_FTPPORT, "-");
  if (r.HeadOnly) curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
  if (r.HasBody) {
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.Body.size()));
    curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, r.Body.c_str());
  }
  if (!r.Verb.empty() && r.Verb != "GET" && r.Verb != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, r.Verb.c_str());
  for (const auto& h : r.Headers) headers = curl_slist_append(headers, h.c_str());
  if (headers) curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers);
}

}  // namespace

int main() {
  // A caller that goes away, or a file that may grow no further, is an
  // error of the call that meets it, not the end of this program.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  TMessage type{};
  std::string payload;
  int fd = -1;
  TRequest request;
  if (!ReadMessage(type, payload, fd) || type != TMessage::Request || !Decode(payload, request)) return 2;
  if (MayNeedUnicode(request.Url) || (request.ProxyMode == 2 && MayNeedUnicode(request.Proxy)) ||
      (request.ProxyMode == 0 && EnvironmentProxyMayNeedUnicode()))
    ReadAddressesAsUtf8();
  TTransfer t;
  // A probe's caller waits for the end only: whatever comes goes through the socket.
  t.bodyAsked = request.HeadOnly;
  TReply reply;
  if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK || !(t.easy = curl_easy_init())) {
    reply.Error = ERROR_INTERNET_INTERNAL_ERROR;
    reply.LastLine = "libcurl could not be started";
    SendMessage(kSocket, TMessage::End, Encode(reply));
    return 1;
  }
  curl_slist* headers = nullptr;
  Apply(t.easy, request, t, headers);
  if (!SendMessage(kSocket, TMessage::Started, std::string_view())) return 0;
  CURLcode code = curl_easy_perform(t.easy);
  if (t.file >= 0 && !t.callerGone && !Flush(t) && code == CURLE_OK) code = CURLE_WRITE_ERROR;
  if (!t.callerGone) SendMessage(kSocket, TMessage::End, Encode(ReplyOf(t, code)));
  if (t.file >= 0) ::close(t.file);
  // Nothing is left to hand over: the end of the process frees what the
  // libraries hold. Their teardown would only run code the transfer never
  // needed (and page it in, the largest the program ever is).
  _exit(0);
}
