/*
 * Answers an object-properties dialog about one embedded object by turning its questions into
 * calls on the object's own interfaces. Both adapters copy the object's record and hold a
 * reference on the object until they are destroyed. A change of view runs from SetViewInfo through
 * SetDrawAspect, which moves the object's cache to the new aspect, and then on to the rich edit's
 * window. Texts go out as task allocator copies that the receiver frees. Failures travel as status
 * codes, except where a link is updated or opened: there OleCheck raises and Reported hands the
 * exception to Application.
 */
#include "keyflow/richedit/kfricheditoleinfo.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "keyflow/richedit/kfrichedit.h"
#include "keyflow/richedit/kfricheditolecallback.h"
#include "platform/rtl/SysUtilsFormat.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/vcl/Forms.h"

namespace {

constexpr long kOk = kfOleOk;
constexpr long kNotImplemented = kfOleNotImplemented;
constexpr long kFail = kfOleFail;
constexpr long kNoInterface = kfOleNoInterface;
// The longest link source the dialog passes on, terminator included.
constexpr std::size_t kMaxSourceName = 256;
// The one link an adapter serves.
constexpr DWORD kTheLink = 1;

constexpr const char16_t* kLinkCaption = u"Verknüpfungseigenschaften";
constexpr const char16_t* kInvalidSource = u"Zu einer ungültigen Quelle kann nicht verknüpft werden.";
constexpr const char16_t* kCannotBreakLink = u"Operation zur Trennung der Verbindung nicht erlaubt";
constexpr UINT kErrorIcon = 0x10;  // MB_ICONERROR

bool Failed(long result) { return kfOleFailed(result); }

// The interface comes back with the reference QueryInterface added, so the caller must attach it
// to a TInterfaceRef or release it. A null object and a refused interface both give nullptr.
template <typename I>
I* QueryOf(IUnknown* object) {
  void* p = nullptr;
  if (!object || object->QueryInterface(I::IID(), &p) != kOk) return nullptr;
  return static_cast<I*>(p);
}

// The user type name of an object in the form asked, empty when it has none.
String UserType(IOleObject* object, DWORD form) {
  LPOLESTR name = nullptr;
  if (Failed(object->GetUserType(form, &name)) || !name) return String();
  String result(name);
  CoTaskMemFree(name);
  return result;
}

// The length of the file name at the front of a link's source: the display
// name of its file moniker, first element of a composite.
ULONG FileNameLength(IOleLink* link) {
  TInterfaceRef<IMoniker> moniker;
  if (Failed(link->GetSourceMoniker(moniker.Put())) || !moniker) return 0;
  // Preset, because the result of IsSystemMoniker is not looked at: a call that leaves kind alone
  // counts as no file moniker, and the length is 0.
  DWORD kind = MKSYS_NONE;
  moniker->IsSystemMoniker(&kind);
  if (kind == MKSYS_GENERICCOMPOSITE) {
    TInterfaceRef<IEnumMoniker> parts;
    if (Failed(moniker->Enum(TRUE, parts.Put())) || !parts) return 0;
    TInterfaceRef<IMoniker> first;
    ULONG fetched = 0;
    if (parts->Next(1, first.Put(), &fetched) != kOk || fetched != 1) return 0;
    // From here on the first element stands for the whole source, so its kind has to be asked anew
    // before the test for a file moniker.
    moniker = first;
    kind = MKSYS_NONE;
    moniker->IsSystemMoniker(&kind);
  }
  if (kind != MKSYS_FILEMONIKER) return 0;
  LPOLESTR name = nullptr;
  // No bind contexts here: the file moniker names itself without one.
  if (Failed(moniker->GetDisplayName(nullptr, nullptr, &name)) || !name) return 0;
  const auto length = static_cast<ULONG>(std::char_traits<Char>::length(name));
  CoTaskMemFree(name);
  return length;
}

// Runs `call` and, when it raises, reports the exception as the application does.
template <typename F>
void Reported(F call) {
  // The callers are interface methods that answer with status codes, so no exception may leave
  // them. They return kOk even after a reported failure, since the user has already been told.
  try {
    call();
  } catch (...) {
    if (Application) Application->HandleException(nullptr);
  }
}

}  // namespace

// At least one byte is asked for, because malloc(0) may return null, which would look like a lack
// of memory.
void* CoTaskMemAlloc(std::size_t Size) { return std::malloc(std::max<std::size_t>(Size, 1)); }
void CoTaskMemFree(void* Block) { std::free(Block); }

LPOLESTR kfOleStrDup(const String& Text) {
  // Two bytes for each UTF-16 unit and two for the terminator: "abc" takes 8 bytes.
  auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc(2 * Text.size() + 2));
  if (!copy) return nullptr;
  std::memcpy(copy, Text.c_str(), 2 * Text.size() + 2);
  return copy;
}

void OleCheck(long Result) {
  // The casts keep the low 32 bits, so a negative long that is 64 bits wide still prints as eight
  // digits, such as 80004005 for kfOleFail.
  if (Failed(Result)) throw EOleError(Format(u"OLE-Fehler %.8X", {static_cast<int>(static_cast<std::uint32_t>(Result))}));
}

// Only the icon aspect makes the object draw its picture; any other aspect goes straight to the
// class icon, which is nullptr here.
HGLOBAL GetIconMetaPict(IOleObject* Object, DWORD Aspect) {
  if (Aspect == DVASPECT_ICON) {
    TInterfaceRef<IDataObject> data;
    data.Attach(QueryOf<IDataObject>(Object));
    if (data) {
      FORMATETC format{CF_METAFILEPICT, nullptr, DVASPECT_ICON, -1, TYMED_MFPICT};
      STGMEDIUM medium;
      if (data->GetData(&format, &medium) == kOk) return medium.hGlobal;
    }
  }
  // A class's icon comes from its registration; no classes are registered here.
  return nullptr;
}

// From content to icon, a cache entry is made without data, the picture is stored in it, and the
// content entries are dropped. From icon to content, the new entry is made, the icon entries are
// dropped, and Update fills the cache. Icon to icon only replaces the picture; content to content
// does nothing.
long SetDrawAspect(IOleObject* Object, bool Iconic, HGLOBAL Picture, DWORD& Aspect) {
  const DWORD newAspect = Iconic ? DVASPECT_ICON : DVASPECT_CONTENT;
  const DWORD advf = Iconic ? ADVF_NODATA : ADVF_PRIMEFIRST;
  const DWORD oldAspect = Aspect;
  Aspect = newAspect;
  const bool changed = oldAspect != newAspect;
  if (!changed && !Iconic) return kOk;
  TInterfaceRef<IOleCache> cache;
  cache.Attach(QueryOf<IOleCache>(Object));
  if (!cache) return kNoInterface;
  long result = kOk;
  if (changed) {
    FORMATETC format{0, nullptr, newAspect, -1, TYMED_NULL};
    DWORD connection = 0;
    result = cache->Cache(&format, advf, &connection);
  }
  // Tested with Failed and not against kOk, because Cache can also succeed with a code other than
  // zero.
  if (Iconic && !Failed(result)) {
    HGLOBAL made = Picture ? nullptr : GetIconMetaPict(Object, DVASPECT_CONTENT);
    FORMATETC format{CF_METAFILEPICT, nullptr, DVASPECT_ICON, -1, TYMED_MFPICT};
    STGMEDIUM medium;
    medium.tymed = TYMED_MFPICT;
    medium.hGlobal = Picture ? Picture : made;
    // FALSE leaves the picture with this side: a picture made here is freed below, while one
    // passed in stays the caller's.
    result = cache->SetData(&format, &medium, FALSE);
    if (made) GlobalFree(made);
  }
  // Old entries go only once the new one is in place, so a failure before this point leaves the
  // object its former cache.
  if (changed && !Failed(result)) {
    TInterfaceRef<IEnumSTATDATA> entries;
    if (!Failed(cache->EnumCache(entries.Put())) && entries) {
      STATDATA entry;
      ULONG fetched = 0;
      while (entries->Next(1, &entry, &fetched) == kOk && fetched == 1)
        if (entry.formatetc.dwAspect == oldAspect) cache->Uncache(entry.dwConnection);
    }
  }
  if (!Failed(result) && newAspect != DVASPECT_ICON) result = Object->Update();
  return result;
}

// ---- TkfOleUIObjInfo

TkfOleUIObjInfo::TkfOleUIObjInfo(TkfCustomRichEdit* RichEdit, const REOBJECT& ReObject)
    : FRichEdit(RichEdit), FReObject(ReObject) {
  // The record is a plain copy, so the adapter needs its own reference to keep the object alive
  // while the dialog is open.
  if (FReObject.poleobj) FReObject.poleobj->_AddRef();
}

TkfOleUIObjInfo::~TkfOleUIObjInfo() {
  if (FReObject.poleobj) FReObject.poleobj->_Release();
}

long TkfOleUIObjInfo::QueryInterface(const TGUID& iid, void** obj) {
  if (ORV_QUERY_INTERFACES(iid, obj, IUnknown, IOleUIObjInfo)) {
    _AddRef();
    return kOk;
  }
  *obj = nullptr;
  return E_NOINTERFACE;
}

long TkfOleUIObjInfo::GetObjectInfo(DWORD, DWORD* Size, LPOLESTR* Label, LPOLESTR* Type, LPOLESTR* ShortType,
                                    LPOLESTR* Location) {
  IOleObject* object = FReObject.poleobj;
  // All bits set stands for an unknown size.
  if (Size) *Size = static_cast<DWORD>(-1);
  if (Label || Type) {
    const String full = UserType(object, USERCLASSTYPE_FULL);
    // Label and type carry the same text but need separate copies, because the receiver frees each
    // one.
    if (Label) *Label = kfOleStrDup(full);
    if (Type) *Type = kfOleStrDup(full);
  }
  if (ShortType) *ShortType = kfOleStrDup(UserType(object, USERCLASSTYPE_SHORT));
  if (Location) {
    // A control titled "Notes" in an application titled "Editor" gives "Notes - Editor"; a blank
    // title gives just "Editor".
    const String app = Application ? Application->GetTitle() : String();
    const String title = FRichEdit->GetTitle();
    *Location = kfOleStrDup(Trim(title).empty() ? app : Format(u"%s - %s", {title, app}));
  }
  return kOk;
}

long TkfOleUIObjInfo::GetConvertInfo(DWORD, TGUID* Class, WORD*, TGUID*, TGUID**, UINT*) {
  if (Class) FReObject.poleobj->GetUserClassID(Class);
  return kOk;
}

long TkfOleUIObjInfo::ConvertObject(DWORD, const TGUID&) { return kNotImplemented; }

long TkfOleUIObjInfo::GetViewInfo(DWORD, HGLOBAL* MetaPict, DWORD* Aspect, int* CurrentScale) {
  if (MetaPict) *MetaPict = GetIconMetaPict(FReObject.poleobj, FReObject.dvaspect);
  if (Aspect) *Aspect = FReObject.dvaspect;
  if (CurrentScale) *CurrentScale = 0;
  return kOk;
}

long TkfOleUIObjInfo::SetViewInfo(DWORD, HGLOBAL MetaPict, DWORD Aspect, int, BOOL) {
  IRichEditOle* richEditOle = FRichEdit->GetRichEditOle();
  if (!richEditOle) return kNotImplemented;
  // An aspect that is neither content nor icon keeps the present view: DVASPECT_THUMBNAIL leaves
  // an icon an icon, and content stays content.
  const bool iconic =
      Aspect != DVASPECT_CONTENT && (Aspect == DVASPECT_ICON || FReObject.dvaspect == DVASPECT_ICON);
  richEditOle->InPlaceDeactivate();
  const long result = SetDrawAspect(FReObject.poleobj, iconic, MetaPict, FReObject.dvaspect);
  // The window is told about its selected object, so the adapter's object must still be the
  // selection at this point.
  if (!Failed(result)) richEditOle->SetDvaspect(REO_IOB_SELECTION, FReObject.dvaspect);
  return result;
}

// ---- TkfOleUILinkInfo

TkfOleUILinkInfo::TkfOleUILinkInfo(TkfCustomRichEdit* RichEdit, const REOBJECT& ReObject)
    : FReObject(ReObject), FRichEdit(RichEdit) {
  FOleLink = QueryOf<IOleLink>(FReObject.poleobj);
  // Thrown before the object's reference is taken: the destructor does not run for a constructor
  // that throws, so nothing may be held yet. A null object ends here too.
  if (!FOleLink) throw EOleError(u"Schnittstelle nicht unterstützt");
  FReObject.poleobj->_AddRef();
}

TkfOleUILinkInfo::~TkfOleUILinkInfo() {
  // Needs no null test, since the constructor never finishes without a link. The reference is the
  // one QueryOf obtained.
  FOleLink->_Release();
  FReObject.poleobj->_Release();
}

long TkfOleUILinkInfo::QueryInterface(const TGUID& iid, void** obj) {
  if (ORV_QUERY_INTERFACES(iid, obj, IUnknown, IOleUILinkInfo)) {
    _AddRef();
    return kOk;
  }
  *obj = nullptr;
  return E_NOINTERFACE;
}

// Walks the links as the dialog does: 0 asks for the first and gets 1, and 1 gets 0, which ends
// the walk.
DWORD TkfOleUILinkInfo::GetNextLink(DWORD Link) { return Link == 0 ? kTheLink : 0; }

long TkfOleUILinkInfo::SetLinkUpdateOptions(DWORD, DWORD Options) {
  const long result = FOleLink->SetUpdateOptions(Options);
  if (!Failed(result)) FRichEdit->SetModified(true);
  return result;
}

long TkfOleUILinkInfo::GetLinkUpdateOptions(DWORD, DWORD* Options) { return FOleLink->GetUpdateOptions(Options); }

long TkfOleUILinkInfo::SetLinkSource(DWORD, LPOLESTR DisplayName, ULONG, ULONG* Eaten, BOOL Validate) {
  if (!Validate) {
    if (Application) Application->MessageBox(kInvalidSource, kLinkCaption, kErrorIcon);
    return kFail;
  }
  String name = DisplayName ? String(DisplayName) : String();
  // A name of 300 characters is cut to 255, and Eaten then reports 255.
  if (name.size() > kMaxSourceName - 1) name.resize(kMaxSourceName - 1);
  if (Failed(FOleLink->SetSourceDisplayName(name.c_str()))) return kFail;
  if (Eaten) *Eaten = static_cast<ULONG>(name.size());
  Reported([this] { OleCheck(FReObject.poleobj->Update()); });
  return kOk;
}

long TkfOleUILinkInfo::GetLinkSource(DWORD, LPOLESTR* DisplayName, ULONG* FileNameLength, LPOLESTR* FullType,
                                     LPOLESTR* ShortType, BOOL*, BOOL*) {
  if (DisplayName) FOleLink->GetSourceDisplayName(DisplayName);
  // The parameter hides the function of the same name, hence the leading colons.
  if (FileNameLength) *FileNameLength = ::FileNameLength(FOleLink);
  if (FullType) *FullType = kfOleStrDup(UserType(FReObject.poleobj, USERCLASSTYPE_FULL));
  if (ShortType) *ShortType = kfOleStrDup(UserType(FReObject.poleobj, USERCLASSTYPE_SHORT));
  return kOk;
}

long TkfOleUILinkInfo::OpenLinkSource(DWORD) {
  // The object is shown through its site from the record, with the control's window as parent and
  // its whole client area as the position.
  Reported([this] {
    const TRect client = FRichEdit->GetClientRect();
    OleCheck(FReObject.poleobj->DoVerb(OLEIVERB_SHOW, nullptr, FReObject.polesite, 0, FRichEdit->GetHandle(),
                                       &client));
  });
  return kOk;
}

long TkfOleUILinkInfo::UpdateLink(DWORD, BOOL, BOOL) {
  Reported([this] { OleCheck(FReObject.poleobj->Update()); });
  return kOk;
}

long TkfOleUILinkInfo::CancelLink(DWORD) {
  if (Application) Application->MessageBox(kCannotBreakLink, kLinkCaption, kErrorIcon);
  return kNotImplemented;
}

long TkfOleUILinkInfo::GetLastUpdate(DWORD, void*) { return kOk; }
