// The rich edit's embedded-object interfaces and the two calls a host makes
// on a rich edit window: handing it the callback interface of its container
// and fetching the window's own interface.
#pragma once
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
struct IStorage;
struct IDataObject;
struct REOBJECT;
struct OLEINPLACEFRAMEINFO;

using CLIPFORMAT = WORD;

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
