// The rich edit's embedded-object interfaces and the two calls a host makes
// on a rich edit window: handing it the callback interface of its container
// and fetching the window's own interface.
#pragma once
#include <utility>

#include "platform/classes/Interfaces.h"
#include "platform/rtl/WinDef.h"
#include "platform/vcl/RichEditClass.h"
#include "platform/win/WinUser.h"

// Objects of the embedding protocol the interfaces name; this platform keeps
// them opaque.
struct IOleClientSite;
struct IOleObject;
struct IOleInPlaceFrame;
struct IOleInPlaceUIWindow;
struct IDataObject;
struct REOBJECT;
struct OLEINPLACEFRAMEINFO;

using CLIPFORMAT = WORD;

// The base of an object that lives only as long as references to its
// interfaces exist: it frees itself when the last one is released. The
// implementing class answers _AddRef and _Release with AddRefInstance and
// ReleaseInstance. A new object holds no reference.
class TInterfacedObject {
 public:
  TInterfacedObject() = default;
  TInterfacedObject(const TInterfacedObject&) = delete;
  TInterfacedObject& operator=(const TInterfacedObject&) = delete;
  virtual ~TInterfacedObject() = default;
  int GetRefCount() const { return FRefCount; }

 protected:
  int AddRefInstance() { return ++FRefCount; }
  int ReleaseInstance() {
    const int count = --FRefCount;
    if (count == 0) delete this;
    return count;
  }

 private:
  int FRefCount = 0;
};

// Holds one reference to an interface; null when empty.
template <typename I>
class TInterfaceRef {
 public:
  TInterfaceRef() = default;
  // Takes a new reference to p.
  explicit TInterfaceRef(I* p) : FPtr(p) {
    if (FPtr) FPtr->_AddRef();
  }
  TInterfaceRef(const TInterfaceRef& other) : TInterfaceRef(other.FPtr) {}
  TInterfaceRef(TInterfaceRef&& other) noexcept : FPtr(other.FPtr) { other.FPtr = nullptr; }
  TInterfaceRef& operator=(TInterfaceRef other) noexcept {
    std::swap(FPtr, other.FPtr);
    return *this;
  }
  ~TInterfaceRef() { Reset(); }
  void Reset() {
    if (FPtr) FPtr->_Release();
    FPtr = nullptr;
  }
  // Takes over a reference the caller already holds (an out value of a call).
  void Attach(I* p) {
    Reset();
    FPtr = p;
  }
  // The address of the pointer, emptied first, for a call that hands back a new reference.
  I** Put() {
    Reset();
    return &FPtr;
  }
  I* Get() const { return FPtr; }
  I* operator->() const { return FPtr; }
  explicit operator bool() const { return FPtr != nullptr; }

 private:
  I* FPtr = nullptr;
};

class TStream;

// The persistent data of an embedded object; storages here are held in memory.
struct IStorage : IUnknown {
  ORV_INTERFACE("{0000000B-0000-0000-C000-000000000046}")
  // The storage's bytes.
  virtual TStream* GetContent() = 0;

 protected:
  ~IStorage() = default;
};

// The rich edit window's interface to its embedded objects.
struct IRichEditOle : IUnknown {
  ORV_INTERFACE("{00020D00-0000-0000-C000-000000000046}")
  virtual long GetClientSite(IOleClientSite** ClientSite) = 0;
  virtual LONG GetObjectCount() = 0;
  virtual LONG GetLinkCount() = 0;
  virtual long GetObject(LONG Index, REOBJECT* Object, DWORD Flags) = 0;
  virtual long InsertObject(REOBJECT* Object) = 0;
  virtual long ConvertObject(LONG Index, const TGUID& NewClass, const char* NewUserType) = 0;
  virtual long ActivateAs(const TGUID& Class, const TGUID& AsClass) = 0;
  virtual long SetHostNames(const char* ContainerApp, const char* ContainerObject) = 0;
  virtual long SetLinkAvailable(LONG Index, BOOL Available) = 0;
  virtual long SetDvaspect(LONG Index, DWORD Aspect) = 0;
  virtual long HandsOffStorage(LONG Index) = 0;
  virtual long SaveCompleted(LONG Index, IStorage* Storage) = 0;
  virtual long InPlaceDeactivate() = 0;
  virtual long ContextSensitiveHelp(BOOL EnterMode) = 0;
  virtual long GetClipboardData(CHARRANGE* Range, DWORD Operation, IDataObject** DataObject) = 0;
  virtual long ImportDataObject(IDataObject* DataObject, CLIPFORMAT Format, HGLOBAL MetaPict) = 0;

 protected:
  ~IRichEditOle() = default;
};

// What the rich edit window asks of its container.
struct IRichEditOleCallback : IUnknown {
  ORV_INTERFACE("{00020D03-0000-0000-C000-000000000046}")
  virtual long GetNewStorage(IStorage** Storage) = 0;
  virtual long GetInPlaceContext(IOleInPlaceFrame** Frame, IOleInPlaceUIWindow** Doc,
                                 OLEINPLACEFRAMEINFO* FrameInfo) = 0;
  virtual long ShowContainerUI(BOOL Show) = 0;
  virtual long QueryInsertObject(TGUID* Class, IStorage* Storage, LONG Position) = 0;
  virtual long DeleteObject(IOleObject* Object) = 0;
  virtual long QueryAcceptData(IDataObject* DataObject, CLIPFORMAT* Format, DWORD Operation, BOOL Really,
                               HGLOBAL MetaPict) = 0;
  virtual long ContextSensitiveHelp(BOOL EnterMode) = 0;
  virtual long GetClipboardData(CHARRANGE* Range, DWORD Operation, IDataObject** DataObject) = 0;
  virtual long GetDragDropEffect(BOOL Drag, DWORD KeyState, DWORD* Effect) = 0;
  virtual long GetContextMenu(WORD SelectionType, IOleObject* Object, CHARRANGE* Range, HMENU* Menu) = 0;

 protected:
  ~IRichEditOleCallback() = default;
};

// Sends EM_SETOLECALLBACK with Callback (held for the call) and returns the
// window's answer: non-zero when it took the callback.
LRESULT kfRichEditSetOleCallback(HWND Wnd, IRichEditOleCallback* Callback);
// Clears *RichEditOle (when RichEditOle is given) and sends
// EM_GETOLEINTERFACE with its address; the window fills in its interface and
// answers non-zero on success.
LRESULT kfRichEditGetOleInterface(HWND Wnd, IRichEditOle** RichEditOle);
