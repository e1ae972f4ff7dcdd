// What the object-properties dialog asks its host about one embedded object
// of a rich edit: TkfOleUIObjInfo answers for the object (names, class, how
// it is shown), TkfOleUILinkInfo for its link (source, updates). Both work
// on the object's record as the rich edit's window handed it out.
//
// The object interfaces below are the part of the embedding protocol these
// adapters call. Nothing on this system embeds objects (rich edits work
// without them), so only other implementations of these interfaces, such as
// those of tests, reach the adapters.
#pragma once
#include "keyflow/edits/kfricheditole.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/RtlString.h"
#include "platform/win/WinUser.h"

class TkfCustomRichEdit;

using ULONG = std::uint32_t;
using LPOLESTR = Char*;
using LPCOLESTR = const Char*;

// The task allocator: texts handed across the interfaces are allocated with
// it, and the receiver frees them.
void* CoTaskMemAlloc(std::size_t Size);
void CoTaskMemFree(void* Block);
// A copy of Text in the task allocator's memory, with its terminator.
LPOLESTR kfOleStrDup(const String& Text);

// An embedded object's failure, raised from an interface's failing result.
ORV_DECLARE_EXCEPTION(EOleError, Exception);
// Raises EOleError for a failing result.
void OleCheck(long Result);

enum : DWORD { DVASPECT_CONTENT = 1, DVASPECT_THUMBNAIL = 2, DVASPECT_ICON = 4, DVASPECT_DOCPRINT = 8 };
enum : DWORD { USERCLASSTYPE_FULL = 1, USERCLASSTYPE_SHORT = 2, USERCLASSTYPE_APPNAME = 3 };
enum : DWORD { TYMED_NULL = 0, TYMED_HGLOBAL = 1, TYMED_MFPICT = 32 };
enum : DWORD { ADVF_NODATA = 1, ADVF_PRIMEFIRST = 2 };
enum : DWORD { MKSYS_NONE = 0, MKSYS_GENERICCOMPOSITE = 1, MKSYS_FILEMONIKER = 2 };
constexpr LONG OLEIVERB_SHOW = -1;
constexpr DWORD REO_LINK = 0x80000000;
constexpr DWORD REO_INPLACEACTIVE = 0x02000000;
constexpr LONG REO_IOB_SELECTION = -1;

struct FORMATETC {
  CLIPFORMAT cfFormat = 0;
  void* ptd = nullptr;
  DWORD dwAspect = 0;
  LONG lindex = -1;
  DWORD tymed = TYMED_NULL;
};

struct STGMEDIUM {
  DWORD tymed = TYMED_NULL;
  HGLOBAL hGlobal = nullptr;  // a metafile picture with TYMED_MFPICT
  IUnknown* pUnkForRelease = nullptr;
};

struct STATDATA {
  FORMATETC formatetc;
  DWORD advf = 0;
  void* pAdvSink = nullptr;
  DWORD dwConnection = 0;
};

struct IBindCtx;
struct IMoniker;

struct IOleObject : IUnknown {
  ORV_INTERFACE("{00000112-0000-0000-C000-000000000046}")
  virtual long DoVerb(LONG Verb, const MSG* Msg, IOleClientSite* Site, LONG Index, HWND Parent, const RECT* Pos) = 0;
  virtual long Update() = 0;
  virtual long GetUserClassID(TGUID* Class) = 0;
  // The name in the task allocator's memory; the caller frees it.
  virtual long GetUserType(DWORD Form, LPOLESTR* UserType) = 0;

 protected:
  ~IOleObject() = default;
};

struct IOleLink : IUnknown {
  ORV_INTERFACE("{0000011D-0000-0000-C000-000000000046}")
  virtual long SetUpdateOptions(DWORD Options) = 0;
  virtual long GetUpdateOptions(DWORD* Options) = 0;
  virtual long GetSourceMoniker(IMoniker** Moniker) = 0;
  virtual long SetSourceDisplayName(LPCOLESTR DisplayName) = 0;
  virtual long GetSourceDisplayName(LPOLESTR* DisplayName) = 0;

 protected:
  ~IOleLink() = default;
};

struct IEnumSTATDATA : IUnknown {
  ORV_INTERFACE("{00000105-0000-0000-C000-000000000046}")
  virtual long Next(ULONG Count, STATDATA* Data, ULONG* Fetched) = 0;

 protected:
  ~IEnumSTATDATA() = default;
};

struct IOleCache : IUnknown {
  ORV_INTERFACE("{0000011E-0000-0000-C000-000000000046}")
  virtual long Cache(FORMATETC* Format, DWORD Advf, DWORD* Connection) = 0;
  virtual long Uncache(DWORD Connection) = 0;
  virtual long EnumCache(IEnumSTATDATA** Enum) = 0;
  virtual long SetData(FORMATETC* Format, STGMEDIUM* Medium, BOOL Release) = 0;

 protected:
  ~IOleCache() = default;
};

struct IDataObject : IUnknown {
  ORV_INTERFACE("{0000010E-0000-0000-C000-000000000046}")
  virtual long GetData(FORMATETC* Format, STGMEDIUM* Medium) = 0;

 protected:
  ~IDataObject() = default;
};

struct IEnumMoniker : IUnknown {
  ORV_INTERFACE("{00000102-0000-0000-C000-000000000046}")
  virtual long Next(ULONG Count, IMoniker** Monikers, ULONG* Fetched) = 0;

 protected:
  ~IEnumMoniker() = default;
};

struct IMoniker : IUnknown {
  ORV_INTERFACE("{0000000F-0000-0000-C000-000000000046}")
  virtual long Enum(BOOL Forward, IEnumMoniker** Enum) = 0;
  virtual long GetDisplayName(IBindCtx* Context, IMoniker* Left, LPOLESTR* DisplayName) = 0;
  virtual long IsSystemMoniker(DWORD* Kind) = 0;

 protected:
  ~IMoniker() = default;
};

// An embedded object as the rich edit's window describes it.
struct REOBJECT {
  DWORD cbStruct = sizeof(REOBJECT);
  LONG cp = 0;
  TGUID clsid;
  IOleObject* poleobj = nullptr;
  IStorage* pstg = nullptr;
  IOleClientSite* polesite = nullptr;
  SIZE sizel{};
  DWORD dvaspect = DVASPECT_CONTENT;
  DWORD dwFlags = 0;
  DWORD dwUser = 0;
};

struct IOleUIObjInfo : IUnknown {
  ORV_INTERFACE("{ACDF77A1-BDD8-48D8-ADAD-F8404F64BBE2}")
  virtual long GetObjectInfo(DWORD Object, DWORD* Size, LPOLESTR* Label, LPOLESTR* Type, LPOLESTR* ShortType,
                             LPOLESTR* Location) = 0;
  virtual long GetConvertInfo(DWORD Object, TGUID* Class, WORD* Format, TGUID* ConvertDefault, TGUID** ExcludeList,
                              UINT* ExcludeCount) = 0;
  virtual long ConvertObject(DWORD Object, const TGUID& NewClass) = 0;
  virtual long GetViewInfo(DWORD Object, HGLOBAL* MetaPict, DWORD* Aspect, int* CurrentScale) = 0;
  virtual long SetViewInfo(DWORD Object, HGLOBAL MetaPict, DWORD Aspect, int CurrentScale, BOOL RelativeToOrig) = 0;

 protected:
  ~IOleUIObjInfo() = default;
};

struct IOleUILinkInfo : IUnknown {
  ORV_INTERFACE("{AA8B4884-9D11-4214-8A9A-E9AC4957BF44}")
  virtual DWORD GetNextLink(DWORD Link) = 0;
  virtual long SetLinkUpdateOptions(DWORD Link, DWORD Options) = 0;
  virtual long GetLinkUpdateOptions(DWORD Link, DWORD* Options) = 0;
  virtual long SetLinkSource(DWORD Link, LPOLESTR DisplayName, ULONG Length, ULONG* Eaten, BOOL Validate) = 0;
  virtual long GetLinkSource(DWORD Link, LPOLESTR* DisplayName, ULONG* FileNameLength, LPOLESTR* FullType,
                             LPOLESTR* ShortType, BOOL* Available, BOOL* Selected) = 0;
  virtual long OpenLinkSource(DWORD Link) = 0;
  virtual long UpdateLink(DWORD Link, BOOL ErrorMessage, BOOL ErrorAction) = 0;
  virtual long CancelLink(DWORD Link) = 0;
  virtual long GetLastUpdate(DWORD Link, void* LastUpdate) = 0;

 protected:
  ~IOleUILinkInfo() = default;
};

// The picture an object is shown by as an icon: the one it draws itself, else
// its class's icon (none here: no classes are registered). The caller frees it.
HGLOBAL GetIconMetaPict(IOleObject* Object, DWORD Aspect);
// Shows Object as content or as an icon (Picture, or its class icon), with
// the object's cache kept to the new aspect; Aspect goes from the old aspect
// to the new one.
long SetDrawAspect(IOleObject* Object, bool Iconic, HGLOBAL Picture, DWORD& Aspect);

class TkfOleUIObjInfo : public TInterfacedObject, public IOleUIObjInfo {
 public:
  TkfOleUIObjInfo(TkfCustomRichEdit* RichEdit, const REOBJECT& ReObject);
  ~TkfOleUIObjInfo() override;

  long QueryInterface(const TGUID& iid, void** obj) override;
  int _AddRef() override { return AddRefInstance(); }
  int _Release() override { return ReleaseInstance(); }

  long GetObjectInfo(DWORD Object, DWORD* Size, LPOLESTR* Label, LPOLESTR* Type, LPOLESTR* ShortType,
                     LPOLESTR* Location) override;
  long GetConvertInfo(DWORD Object, TGUID* Class, WORD* Format, TGUID* ConvertDefault, TGUID** ExcludeList,
                      UINT* ExcludeCount) override;
  long ConvertObject(DWORD Object, const TGUID& NewClass) override;
  long GetViewInfo(DWORD Object, HGLOBAL* MetaPict, DWORD* Aspect, int* CurrentScale) override;
  long SetViewInfo(DWORD Object, HGLOBAL MetaPict, DWORD Aspect, int CurrentScale, BOOL RelativeToOrig) override;

 private:
  TkfCustomRichEdit* FRichEdit;
  REOBJECT FReObject;
};

class TkfOleUILinkInfo : public TInterfacedObject, public IOleUILinkInfo {
 public:
  // EOleError when the object is no link.
  TkfOleUILinkInfo(TkfCustomRichEdit* RichEdit, const REOBJECT& ReObject);
  ~TkfOleUILinkInfo() override;

  long QueryInterface(const TGUID& iid, void** obj) override;
  int _AddRef() override { return AddRefInstance(); }
  int _Release() override { return ReleaseInstance(); }

  DWORD GetNextLink(DWORD Link) override;
  long SetLinkUpdateOptions(DWORD Link, DWORD Options) override;
  long GetLinkUpdateOptions(DWORD Link, DWORD* Options) override;
  long SetLinkSource(DWORD Link, LPOLESTR DisplayName, ULONG Length, ULONG* Eaten, BOOL Validate) override;
  long GetLinkSource(DWORD Link, LPOLESTR* DisplayName, ULONG* FileNameLength, LPOLESTR* FullType,
                     LPOLESTR* ShortType, BOOL* Available, BOOL* Selected) override;
  long OpenLinkSource(DWORD Link) override;
  long UpdateLink(DWORD Link, BOOL ErrorMessage, BOOL ErrorAction) override;
  long CancelLink(DWORD Link) override;
  long GetLastUpdate(DWORD Link, void* LastUpdate) override;

 private:
  REOBJECT FReObject;
  TkfCustomRichEdit* FRichEdit;
  IOleLink* FOleLink = nullptr;
};
