/*
 * Turns the transfer's structures into flat byte strings and back, and puts whole messages on a
 * stream socket. Each Encode appends its fields to a TWriter, and the matching Decode takes them
 * from a TReader in the same order. The bytes carry no field names or tags, so both halves of a
 * pair must change together. A reader remembers a failure, which lets a Decode read straight
 * through and ask once at the end. SendMessage puts the five-byte head before the payload and
 * repeats the send until both are out.
 */
#include "platform/os/TransferProtocol.h"

#include <sys/socket.h>
#include <sys/uio.h>

#include <cerrno>
#include <cstring>

namespace orv::transfer {
namespace {

// Numbers go little-endian, texts as a 32-bit length and their bytes.
class TWriter {
 public:
  // Lowest byte first, whatever the machine's own order: 0x0102 in 4 bytes goes out as 02 01 00
  // 00.
  void Number(std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) FOut.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  }
  void U32(std::uint32_t v) { Number(v, 4); }
  void I64(std::int64_t v) { Number(static_cast<std::uint64_t>(v), 8); }
  void Flag(bool v) { FOut.push_back(v ? 1 : 0); }
  void Text(std::string_view s) {
    U32(static_cast<std::uint32_t>(s.size()));
    FOut.append(s);
  }
  std::string Take() { return std::move(FOut); }

 private:
  std::string FOut;
};

// A failed read yields zero or an empty text and clears FOk for good, so later reads cannot make
// the payload valid again.
class TReader {
 public:
  explicit TReader(std::string_view in) : FIn(in) {}
  std::uint64_t Number(int bytes) {
    if (FIn.size() < static_cast<std::size_t>(bytes)) {
      FOk = false;
      return 0;
    }
    std::uint64_t v = 0;
    // The step through unsigned char keeps a byte of 0x80 or more from sign-extending over the
    // higher bits.
    for (int i = 0; i < bytes; ++i) v |= std::uint64_t{static_cast<unsigned char>(FIn[i])} << (8 * i);
    FIn.remove_prefix(bytes);
    return v;
  }
  std::uint32_t U32() { return static_cast<std::uint32_t>(Number(4)); }
  std::int64_t I64() { return static_cast<std::int64_t>(Number(8)); }
  bool Flag() { return Number(1) != 0; }
  std::string Text() {
    const std::uint32_t n = U32();
    // The length comes from the payload itself, so it is checked against the bytes left before any
    // are copied.
    if (!FOk || FIn.size() < n) {
      FOk = false;
      return std::string();
    }
    std::string s(FIn.substr(0, n));
    FIn.remove_prefix(n);
    return s;
  }
  // Everything read, nothing left over.
  bool Done() const { return FOk && FIn.empty(); }

 private:
  std::string_view FIn;
  bool FOk = true;
};

}  // namespace

std::string Encode(const TRequest& r) {
  TWriter w;
  w.Text(r.Url);
  w.Text(r.Verb);
  w.Flag(r.HasBody);
  w.Text(r.Body);
  w.U32(static_cast<std::uint32_t>(r.Headers.size()));
  for (const auto& h : r.Headers) w.Text(h);
  w.Text(r.Agent);
  w.U32(static_cast<std::uint32_t>(r.ProxyMode));
  w.Text(r.Proxy);
  w.U32(r.ConnectTimeoutMs);
  w.Flag(r.VerifyPeer);
  w.Flag(r.VerifyHost);
  w.Text(r.Authorities);
  w.Flag(r.FollowRedirects);
  w.Text(r.User);
  w.Text(r.Password);
  w.Flag(r.ActiveFtp);
  w.Flag(r.HeadOnly);
  return w.Take();
}

// Fields are filled as the reading goes, so after false the request may hold a mix of read and
// empty values.
bool Decode(std::string_view payload, TRequest& r) {
  TReader in(payload);
  r.Url = in.Text();
  r.Verb = in.Text();
  r.HasBody = in.Flag();
  r.Body = in.Text();
  const std::uint32_t headers = in.U32();
  r.Headers.clear();
  // The second bound keeps a corrupt count from growing the list to billions of entries. A true
  // count stays below it, as each text takes at least its four length bytes; a list cut short here
  // fails the size comparison at the end.
  for (std::uint32_t i = 0; i < headers && i < payload.size(); ++i) r.Headers.push_back(in.Text());
  r.Agent = in.Text();
  r.ProxyMode = static_cast<int>(in.U32());
  r.Proxy = in.Text();
  r.ConnectTimeoutMs = in.U32();
  r.VerifyPeer = in.Flag();
  r.VerifyHost = in.Flag();
  r.Authorities = in.Text();
  r.FollowRedirects = in.Flag();
  r.User = in.Text();
  r.Password = in.Text();
  r.ActiveFtp = in.Flag();
  r.HeadOnly = in.Flag();
  return in.Done() && r.Headers.size() == headers;
}

std::string Encode(const TFileBody& b) {
  TWriter w;
  w.I64(b.Limit);
  return w.Take();
}

bool Decode(std::string_view payload, TFileBody& b) {
  TReader in(payload);
  b.Limit = in.I64();
  return in.Done();
}

std::string Encode(const TReply& r) {
  TWriter w;
  w.U32(r.Error);
  // A negative value survives the trip: -1 travels as 0xFFFFFFFF, and the cast in Decode makes it
  // -1 again.
  w.U32(static_cast<std::uint32_t>(r.Status));
  w.I64(r.Length);
  w.Flag(r.Secure);
  w.Text(r.LastLine);
  w.Flag(r.TooLarge);
  w.U32(static_cast<std::uint32_t>(r.WriteErrno));
  w.I64(r.Written);
  return w.Take();
}

bool Decode(std::string_view payload, TReply& r) {
  TReader in(payload);
  r.Error = in.U32();
  r.Status = static_cast<std::int32_t>(in.U32());
  r.Length = in.I64();
  r.Secure = in.Flag();
  r.LastLine = in.Text();
  r.TooLarge = in.Flag();
  r.WriteErrno = static_cast<std::int32_t>(in.U32());
  r.Written = in.I64();
  return in.Done();
}

std::string EncodeCount(std::int64_t count) {
  TWriter w;
  w.I64(count);
  return w.Take();
}

bool DecodeCount(std::string_view payload, std::int64_t& count) {
  TReader in(payload);
  count = in.I64();
  return in.Done();
}

void PutMessageHead(char* out, TMessage type, std::uint32_t length) {
  out[0] = static_cast<char>(type);
  for (int i = 0; i < 4; ++i) out[1 + i] = static_cast<char>((length >> (8 * i)) & 0xFF);
}

// `in` must hold kMessageHead bytes. The type byte is not compared with the known values; that is
// left to the caller.
void GetMessageHead(const char* in, TMessage& type, std::uint32_t& length) {
  type = static_cast<TMessage>(in[0]);
  length = 0;
  for (int i = 0; i < 4; ++i) length |= std::uint32_t{static_cast<unsigned char>(in[1 + i])} << (8 * i);
}

bool SendMessage(int socket, TMessage type, std::string_view payload, int fd) {
  char head[kMessageHead];
  PutMessageHead(head, type, static_cast<std::uint32_t>(payload.size()));
  iovec parts[2] = {{head, kMessageHead}, {const_cast<char*>(payload.data()), payload.size()}};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr msg{};
  msg.msg_iov = parts;
  msg.msg_iovlen = payload.empty() ? 1 : 2;
  if (fd >= 0) {
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &fd, sizeof(int));
  }
  // A message larger than the socket's buffer goes in parts; the descriptor
  // travels with the first.
  std::size_t left = kMessageHead + payload.size();
  while (left > 0) {
    // MSG_NOSIGNAL makes a closed peer an error return here instead of a SIGPIPE that could end
    // the process.
    const ssize_t n = ::sendmsg(socket, &msg, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    left -= static_cast<std::size_t>(n);
    // The descriptor went with the bytes just sent; left in place, it would be passed again with
    // each further part.
    msg.msg_control = nullptr;
    msg.msg_controllen = 0;
    std::size_t skip = static_cast<std::size_t>(n);
    // Moves the parts past what was sent. With a payload of 100 and 45 bytes sent, the 5 of the
    // head drop out, the payload starts 40 further on and 60 remain.
    while (skip > 0 && msg.msg_iovlen > 0) {
      if (skip >= msg.msg_iov->iov_len) {
        skip -= msg.msg_iov->iov_len;
        ++msg.msg_iov;
        --msg.msg_iovlen;
      } else {
        msg.msg_iov->iov_base = static_cast<char*>(msg.msg_iov->iov_base) + skip;
        msg.msg_iov->iov_len -= skip;
        skip = 0;
      }
    }
  }
  return true;
}

}  // namespace orv::transfer
