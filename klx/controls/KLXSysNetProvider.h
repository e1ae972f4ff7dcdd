// The source of the network neighbourhood that the network enumerator walks:
// a small interface in the shape of the system's resource enumeration, so the
// walk can run on the SMB browser or on a fake network in tests.
#pragma once
#include <vector>

#include "platform/rtl/RtlString.h"
#include "platform/rtl/WinDef.h"

// Resource scopes, types, usages and display kinds as the enumeration passes them.
inline constexpr DWORD KLXNetScopeConnected = 1;
inline constexpr DWORD KLXNetScopeGlobal = 2;
inline constexpr DWORD KLXNetScopeRemembered = 3;
inline constexpr DWORD KLXNetScopeRecent = 4;
inline constexpr DWORD KLXNetScopeContext = 5;
inline constexpr DWORD KLXNetTypeAny = 0;
inline constexpr DWORD KLXNetTypeDisk = 1;
inline constexpr DWORD KLXNetTypePrint = 2;
inline constexpr DWORD KLXNetUsageConnectable = 1;
inline constexpr DWORD KLXNetUsageContainer = 2;
inline constexpr DWORD KLXNetDisplayGeneric = 0;
inline constexpr DWORD KLXNetDisplayDomain = 1;
inline constexpr DWORD KLXNetDisplayServer = 2;
inline constexpr DWORD KLXNetDisplayShare = 3;
inline constexpr DWORD KLXNetDisplayNetwork = 6;
inline constexpr DWORD KLXNetDisplayShareAdmin = 8;

// Results of EnumResource.
inline constexpr DWORD KLXNetNoError = 0;
inline constexpr DWORD KLXNetMoreData = 234;
inline constexpr DWORD KLXNetNoMoreItems = 259;

// One resource as the provider reports it.
struct TKLXSysNetResource {
  DWORD Scope = 0;
  DWORD Type = 0;
  DWORD DisplayType = 0;
  DWORD Usage = 0;
  String LocalName;
  String RemoteName;
  String Comment;
  String Provider;
};

// The bytes one resource takes in an enumeration buffer: a fixed record and
// its four texts with their terminators.
DWORD KLXSysNetResourceSize(const TKLXSysNetResource& resource);
// Hands out the entries of a prepared list from Next on, as an enumeration
// answers: at most Count of them (Count then says how many) and no more than
// BufferSize bytes; KLXNetMoreData with the size needed when not even the
// first fits, KLXNetNoMoreItems at the end.
DWORD KLXSysNetDealEntries(const std::vector<TKLXSysNetResource>& All, std::size_t& Next, DWORD& Count,
                           std::vector<TKLXSysNetResource>& Entries, DWORD& BufferSize);

class IKLXSysNetProvider {
 public:
  virtual ~IKLXSysNetProvider() = default;
  // Opens an enumeration of `container` (nullptr: the top of the network).
  // Answers nullptr when it cannot be opened.
  virtual void* OpenEnum(DWORD scope, DWORD type, DWORD usage, const TKLXSysNetResource* container) = 0;
  // Fills `entries` with at most `count` resources (0xFFFFFFFF: as many as
  // fit) whose sizes add up to no more than `bufferSize`; sets `count` to
  // the number returned. Answers KLXNetNoError, KLXNetNoMoreItems when the
  // enumeration is done, KLXNetMoreData with `bufferSize` set to the size the
  // next entry needs, or another error code. May be called from any thread.
  virtual DWORD EnumResource(void* handle, DWORD& count, std::vector<TKLXSysNetResource>& entries,
                             DWORD& bufferSize) = 0;
  virtual void CloseEnum(void* handle) = 0;
};
