// The messages between the internet layer and its transfer program, as each
// end reads what the other sent: the first byte picks the payload (request,
// file body, reply, count), the rest is the payload. Whatever decodes is
// encoded again, and that decodes to the same message; a payload cut short
// by a byte never decodes.
#include <cstdlib>

#include "fuzz/FuzzSupport.h"
#include "platform/os/TransferProtocol.h"

namespace {

using namespace orv::transfer;

bool Same(const TRequest& a, const TRequest& b) {
  return a.Url == b.Url && a.Verb == b.Verb && a.HasBody == b.HasBody && a.Body == b.Body &&
         a.Headers == b.Headers && a.Agent == b.Agent && a.ProxyMode == b.ProxyMode && a.Proxy == b.Proxy &&
         a.ConnectTimeoutMs == b.ConnectTimeoutMs && a.VerifyPeer == b.VerifyPeer && a.VerifyHost == b.VerifyHost &&
         a.Authorities == b.Authorities && a.FollowRedirects == b.FollowRedirects && a.User == b.User &&
         a.Password == b.Password && a.ActiveFtp == b.ActiveFtp && a.HeadOnly == b.HeadOnly;
}

bool Same(const TFileBody& a, const TFileBody& b) { return a.Limit == b.Limit; }

bool Same(const TReply& a, const TReply& b) {
  return a.Error == b.Error && a.Status == b.Status && a.Length == b.Length && a.Secure == b.Secure &&
         a.LastLine == b.LastLine && a.TooLarge == b.TooLarge && a.WriteErrno == b.WriteErrno &&
         a.Written == b.Written;
}

template <typename Message>
void RoundTrip(std::string_view payload) {
  Message m;
  if (!Decode(payload, m)) return;
  // Every byte was taken: one fewer is a message cut short.
  Message cut;
  if (Decode(payload.substr(0, payload.size() - 1), cut)) std::abort();
  const std::string again = Encode(m);
  Message back;
  if (!Decode(again, back) || !Same(m, back)) std::abort();
  // Flags may arrive as any non-zero byte; what is written is the same length.
  if (again.size() != payload.size()) std::abort();
  if (Encode(back) != again) std::abort();
}

void Count(std::string_view payload) {
  std::int64_t count = 0;
  if (!DecodeCount(payload, count)) return;
  if (EncodeCount(count) != payload) std::abort();
}

// The head of a message read back as it was put.
void Head(std::string_view payload) {
  if (payload.size() < 4) return;
  std::uint32_t length = 0;
  for (int i = 0; i < 4; ++i) length |= std::uint32_t{static_cast<unsigned char>(payload[i])} << (8 * i);
  char head[kMessageHead];
  PutMessageHead(head, TMessage::Data, length);
  TMessage type{};
  std::uint32_t back = 0;
  GetMessageHead(head, type, back);
  if (type != TMessage::Data || back != length) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string_view payload(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 4) {
    case 0: RoundTrip<TRequest>(payload); break;
    case 1: RoundTrip<TFileBody>(payload); break;
    case 2: RoundTrip<TReply>(payload); break;
    default:
      Count(payload);
      Head(payload);
      break;
  }
  return 0;
}
