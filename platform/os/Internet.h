// Internet transfers: sessions, HTTP and FTP requests read block by block,
// HTTP POST, connection options and the error texts of the transfer layer.
// Each request runs in a program of its own, orv-transfer (found as
// TransferProcess.h says); a request is a pull transfer, so a caller reads the
// response in blocks of its own size and decides after every block whether to
// go on (progress and cancel live in the caller's loop). Closing a request
// ends its transfer at once.
//
// Handles form a tree: a session (InternetOpen) holds options; a connection
// (InternetConnect) names a server; requests (InternetOpenUrl, HttpOpenRequest,
// FtpOpenFile) carry the transfer. Every call that fails sets the calling
// thread's internet error (InternetGetLastError) to one of the
// ERROR_INTERNET_* codes below.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/rtl/RtlString.h"
#include "platform/rtl/WinDef.h"

struct InternetHandle;
using HINTERNET = InternetHandle*;

// Access types of InternetOpen.
constexpr DWORD INTERNET_OPEN_TYPE_PRECONFIG = 0;  // proxy from the environment (http_proxy, ...)
constexpr DWORD INTERNET_OPEN_TYPE_DIRECT = 1;
constexpr DWORD INTERNET_OPEN_TYPE_PROXY = 3;

// Services of InternetConnect.
constexpr DWORD INTERNET_SERVICE_FTP = 1;
constexpr DWORD INTERNET_SERVICE_HTTP = 3;
constexpr int INTERNET_DEFAULT_FTP_PORT = 21;
constexpr int INTERNET_DEFAULT_HTTP_PORT = 80;

// Request flags. Cache flags ask the server and proxies for a fresh copy;
// keep-connection and existing-connection are recorded on the handle (each
// request has a connection of its own).
constexpr DWORD INTERNET_FLAG_RELOAD = 0x80000000;
constexpr DWORD INTERNET_FLAG_NO_CACHE_WRITE = 0x04000000;
constexpr DWORD INTERNET_FLAG_PRAGMA_NOCACHE = 0x00000100;
constexpr DWORD INTERNET_FLAG_KEEP_CONNECTION = 0x00400000;
constexpr DWORD INTERNET_FLAG_EXISTING_CONNECT = 0x20000000;
constexpr DWORD INTERNET_FLAG_PASSIVE = 0x08000000;
constexpr DWORD INTERNET_FLAG_IGNORE_CERT_CN_INVALID = 0x00001000;
constexpr DWORD INTERNET_FLAG_IGNORE_CERT_DATE_INVALID = 0x00002000;
constexpr DWORD INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTPS = 0x00004000;
constexpr DWORD FTP_TRANSFER_TYPE_BINARY = 0x00000002;

// Session options of InternetSetOption (values in milliseconds or flag sets).
constexpr DWORD INTERNET_OPTION_CONNECT_TIMEOUT = 2;
constexpr DWORD INTERNET_OPTION_RECEIVE_TIMEOUT = 6;
constexpr DWORD INTERNET_OPTION_SECURITY_FLAGS = 31;
// Our own: the most one transfer may take from its start, and the lowest
// speed (bytes per second) it must keep over every stretch of
// INTERNET_OPTION_LOWEST_SPEED_TIME milliseconds; 0 switches either off. A
// transfer that breaks one fails with ERROR_INTERNET_TIMEOUT. They are read
// while a transfer runs, so a change applies to the running one as well.
constexpr DWORD INTERNET_OPTION_TRANSFER_DEADLINE = 0x10001;
constexpr DWORD INTERNET_OPTION_LOWEST_SPEED = 0x10002;
constexpr DWORD INTERNET_OPTION_LOWEST_SPEED_TIME = 0x10003;
constexpr DWORD SECURITY_FLAG_SECURE = 0x00000001;
constexpr DWORD SECURITY_FLAG_IGNORE_UNKNOWN_CA = 0x00000100;
constexpr DWORD SECURITY_FLAG_IGNORE_CERT_CN_INVALID = 0x00001000;
constexpr DWORD SECURITY_FLAG_IGNORE_CERT_DATE_INVALID = 0x00002000;

// Queries of HttpQueryInfo.
constexpr DWORD HTTP_QUERY_CONTENT_LENGTH = 5;
constexpr DWORD HTTP_QUERY_STATUS_CODE = 19;
constexpr DWORD HTTP_QUERY_FLAG_NUMBER = 0x20000000;

// Error codes.
constexpr DWORD ERROR_INTERNET_OUT_OF_HANDLES = 12001;
constexpr DWORD ERROR_INTERNET_TIMEOUT = 12002;
constexpr DWORD ERROR_INTERNET_EXTENDED_ERROR = 12003;
constexpr DWORD ERROR_INTERNET_INTERNAL_ERROR = 12004;
constexpr DWORD ERROR_INTERNET_INVALID_URL = 12005;
constexpr DWORD ERROR_INTERNET_UNRECOGNIZED_SCHEME = 12006;
constexpr DWORD ERROR_INTERNET_NAME_NOT_RESOLVED = 12007;
constexpr DWORD ERROR_INTERNET_OPERATION_CANCELLED = 12017;
constexpr DWORD ERROR_INTERNET_INCORRECT_HANDLE_TYPE = 12018;
constexpr DWORD ERROR_INTERNET_CANNOT_CONNECT = 12029;
constexpr DWORD ERROR_INTERNET_CONNECTION_ABORTED = 12030;
constexpr DWORD ERROR_INTERNET_CONNECTION_RESET = 12031;
constexpr DWORD ERROR_INTERNET_SEC_CERT_DATE_INVALID = 12037;
constexpr DWORD ERROR_INTERNET_SEC_CERT_CN_INVALID = 12038;
constexpr DWORD ERROR_INTERNET_INVALID_CA = 12045;
constexpr DWORD ERROR_INTERNET_SECURE_FAILURE = 12175;
constexpr DWORD ERROR_FTP_TRANSFER_IN_PROGRESS = 12110;
constexpr DWORD ERROR_HTTP_INVALID_SERVER_RESPONSE = 12152;

// A session. `proxy` is used with INTERNET_OPEN_TYPE_PROXY ("host:port" or a URL).
HINTERNET InternetOpen(const String& agent, DWORD accessType, const String& proxy,
                       const String& proxyBypass, DWORD flags);
// Sets a session option; false for an unknown option or handle.
bool InternetSetOption(HINTERNET session, DWORD option, DWORD value);
// A flag any thread may set to end the session's transfers: a transfer that
// waits sees it within 50 ms and fails with ERROR_INTERNET_OPERATION_CANCELLED.
// The flag must outlive the session (nullptr: none).
bool InternetSetAbortFlag(HINTERNET session, const std::atomic<bool>* flag);
// A call the session's transfers make on their own thread while they wait
// (every 50 ms): it may handle window messages; false ends the transfer as
// the abort flag does. Empty: none.
bool InternetSetWaitCallback(HINTERNET session, std::function<bool()> waiting);
// Reads an option. INTERNET_OPTION_SECURITY_FLAGS of a session: the flags set
// on it; of a request: SECURITY_FLAG_SECURE when its answer came over TLS
// at every hop (the address asked and each redirect on the way), with the
// SECURITY_FLAG_IGNORE_* checks that were switched off for it. A secure
// answer without those flags came from a server whose certificate was verified.
bool InternetQueryOption(HINTERNET handle, DWORD option, DWORD& value);
// Closes any handle; children of a closed session must be closed before it.
bool InternetCloseHandle(HINTERNET handle);

// Certificates are verified against the system's certificate authorities, or
// against those of the file that SSL_CERT_FILE names.
//
// Opens an http, https, ftp or file URL for reading. `headers` is a block of
// "Name: value" lines separated by CR LF, sent as given. Redirects are
// followed. Returns once the response head has arrived, or nullptr when no
// response came (the error tells why). An HTTP status of 300 or more still
// gives a handle: ask HttpQueryInfo.
HINTERNET InternetOpenUrl(HINTERNET session, const String& url, const AnsiString& headers, DWORD flags,
                          std::uintptr_t context);
// Reads up to `size` bytes; `read` = 0 with true means the end of the data.
bool InternetReadFile(HINTERNET request, void* buffer, DWORD size, DWORD& read);
// Reads the next bytes of a request without copying them: `consume` gets
// them where the transfer received them, in the blocks it received them in,
// and answers false when it could not take them, which ends the transfer with
// an error. `read` is the number of bytes this call handed over; 0 with true
// means the end of the data. `consume` runs inside the transfer: it must not
// close the request.
using TInternetConsumer = std::function<bool(const char* data, std::size_t size)>;
bool InternetReadFileInPlace(HINTERNET request, const TInternetConsumer& consume, DWORD& read);
// Reads the rest of a request's data into the file open for writing at `fd`
// (from its current position): the transfer program writes it there itself,
// the bytes never pass through this program. Each call returns after the
// next step of the transfer; `written` is the number of bytes it added, 0
// with true the end of the data. A transfer that passes `Limit` bytes (when
// above 0) ends with TooLarge set, a failed write with WriteError (errno);
// both fail the call with ERROR_INTERNET_INTERNAL_ERROR.
struct TInternetFileTarget {
  Int64 Limit = 0;
  Int64 Received = 0;  // bytes received so far
  bool TooLarge = false;
  int WriteError = 0;
};
bool InternetReadFileTo(HINTERNET request, int fd, TInternetFileTarget& target, DWORD& written);
// Numeric queries only (HTTP_QUERY_FLAG_NUMBER is implied); false when the
// server sent no such header.
bool HttpQueryInfo(HINTERNET request, DWORD query, DWORD& value);

// A connection to a server: nothing is sent until a request is made.
HINTERNET InternetConnect(HINTERNET session, const String& server, int port, const String& user,
                          const String& password, DWORD service, DWORD flags, std::uintptr_t context);
// An HTTP request on a connection; HttpSendRequest sends it with a body.
HINTERNET HttpOpenRequest(HINTERNET connection, const String& verb, const String& object, DWORD flags,
                          std::uintptr_t context);
bool HttpSendRequest(HINTERNET request, const AnsiString& headers, const void* body, DWORD bodySize);

// FTP on a connection. The folder is entered (and checked) now and used by the
// following calls.
bool FtpSetCurrentDirectory(HINTERNET connection, const String& folder);
// The size of a file in the current folder; false when the server does not know it.
bool FtpGetFileSize(HINTERNET connection, const String& name, Int64& size, DWORD flags);
HINTERNET FtpOpenFile(HINTERNET connection, const String& name, DWORD access, DWORD flags,
                      std::uintptr_t context);
constexpr DWORD GENERIC_READ = 0x80000000;

// Answers made in memory instead of over the network, for tests and fuzzing
// that run whole transfers without a server. While a responder is installed,
// InternetOpenUrl hands it every URL; it fills the answer, or returns false for
// a server that cannot be reached (ERROR_INTERNET_CANNOT_CONNECT). The answer
// is then read, queried and closed like one from the network. Install it
// before transfers start and remove it after they ended.
struct TInternetAnswer {
  DWORD Status = 200;
  std::string Body;
  bool AnnounceLength = true;  // the answer carries a Content-Length
  // The length announced; -1: the body's. A shorter one cuts the body there,
  // a longer one ends the transfer as a connection lost before the end.
  std::int64_t Length = -1;
  bool Secure = false;         // it came over TLS from a server whose certificate was verified
  // With a status of 300 to 399: the address the answer sends the request
  // on to (absolute, or a path on the same server). It is followed as the
  // network's redirects are, at most ten times; the answer at the end counts
  // as secure only when every answer on the way was.
  std::string Location;
};
using TInternetResponder = std::function<bool(const String& url, TInternetAnswer& answer)>;
// Installs the responder of this process (an empty one: the network again)
// and returns the one it replaces.
TInternetResponder SetInternetResponder(TInternetResponder responder);

// The calling thread's last internet error (0: none) and a way to clear it.
DWORD InternetGetLastError();
void InternetSetLastError(DWORD error);
// The text of an internet error code; empty when the code has none.
String InternetErrorText(DWORD error);
// The server's last response text on this thread (the FTP reply or the HTTP
// status line) for ERROR_INTERNET_EXTENDED_ERROR.
String InternetGetLastResponseInfo();
