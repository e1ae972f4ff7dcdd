/*
 * Answers the questions a rich edit control asks its host about embedded objects, drag and drop
 * and the context menu. New objects get a reference-counted storage that lives in memory. Requests
 * without special handling are either accepted or declined with a fixed result, and output
 * pointers are set to null first. The context menu is shown from here through the owning edit, so
 * the control is given none.
 */
#include "keyflow/richedit/kfricheditolecallback.h"

#include <new>

#include "keyflow/richedit/kfrichedit.h"
#include "platform/rtl/Streams.h"
#include "platform/vcl/Menus.h"

namespace {

// A storage that keeps its bytes in memory for as long as it is referenced.
class TkfMemoryStorage : public TInterfacedObject, public IStorage {
 public:
  long QueryInterface(const TGUID& iid, void** obj) override {
    if (ORV_QUERY_INTERFACES(iid, obj, IUnknown, IStorage)) {
      _AddRef();
      return kfOleOk;
    }
    *obj = nullptr;
    return E_NOINTERFACE;
  }
  int _AddRef() override { return AddRefInstance(); }
  int _Release() override { return ReleaseInstance(); }
  // The stream is a member of the storage, so the pointer is valid only until the last reference
  // is released.
  TStream* GetContent() override { return &FContent; }

 private:
  TMemoryStream FContent;
};

constexpr DWORD kKeyControl = static_cast<DWORD>(MK_CONTROL);
constexpr DWORD kKeyShift = static_cast<DWORD>(MK_SHIFT);

}  // namespace

long TRichEditOleCallback::QueryInterface(const TGUID& iid, void** obj) {
  if (ORV_QUERY_INTERFACES(iid, obj, IUnknown, IRichEditOleCallback)) {
    _AddRef();
    return kfOleOk;
  }
  *obj = nullptr;
  return E_NOINTERFACE;
}

IStorage* TRichEditOleCallback::CreateStorage() {
  // A failed allocation gives null instead of an exception, and GetNewStorage turns that into an
  // error code for the control.
  auto* storage = new (std::nothrow) TkfMemoryStorage;
  // This reference belongs to the caller, who has to release it.
  if (storage) storage->_AddRef();
  return storage;
}

long TRichEditOleCallback::GetNewStorage(IStorage** Storage) {
  *Storage = nullptr;
  IStorage* storage = CreateStorage();
  if (!storage) return kfOleOutOfMemory;
  *Storage = storage;
  return kfOleOk;
}

long TRichEditOleCallback::GetInPlaceContext(IOleInPlaceFrame** Frame, IOleInPlaceUIWindow** Doc,
                                             OLEINPLACEFRAMEINFO*) {
  *Frame = nullptr;
  *Doc = nullptr;
  return kfOleNotImplemented;
}

long TRichEditOleCallback::ShowContainerUI(BOOL) { return kfOleNotImplemented; }
long TRichEditOleCallback::QueryInsertObject(TGUID*, IStorage*, LONG) { return kfOleOk; }
long TRichEditOleCallback::DeleteObject(IOleObject*) { return kfOleOk; }
long TRichEditOleCallback::QueryAcceptData(IDataObject*, CLIPFORMAT*, DWORD, BOOL, HGLOBAL) { return kfOleOk; }
long TRichEditOleCallback::ContextSensitiveHelp(BOOL) { return kfOleNotImplemented; }

long TRichEditOleCallback::GetClipboardData(CHARRANGE*, DWORD, IDataObject** DataObject) {
  *DataObject = nullptr;
  // Declining makes the control build its own clipboard data.
  return kfOleNotImplemented;
}

long TRichEditOleCallback::GetDragDropEffect(BOOL Drag, DWORD KeyState, DWORD* Effect) {
  // The source of a drag keeps the effects it offers.
  if (Drag) return kfOleOk;
  // Move is the default, also with Shift alone; Control asks for a copy, and Control with Shift
  // for a link.
  DWORD wanted = DROPEFFECT_MOVE;
  if ((KeyState & kKeyControl) && (KeyState & kKeyShift)) wanted = DROPEFFECT_LINK;
  else if (KeyState & kKeyControl) wanted = DROPEFFECT_COPY;
  // Only an allowed effect replaces the one offered.
  if (*Effect & wanted) *Effect = wanted;
  return kfOleOk;
}

// The menu appears only while BeforePopup is set, and the flag is cleared once it has been shown,
// so a repeated call shows nothing until the flag is set again. An owner of another type, or an
// edit without a menu, shows nothing either.
long TRichEditOleCallback::GetContextMenu(WORD, IOleObject*, CHARRANGE*, HMENU* Menu) {
  auto* edit = dynamic_cast<TkfCustomRichEdit*>(FOwner);
  TPopupMenu* menu = edit ? edit->TControl::GetPopupMenu() : nullptr;
  if (edit && edit->BeforePopup && menu) {
    POINT pt{};
    GetCursorPos(&pt);
    edit->GetPopupMenu();  // prepares the menu for the selection
    menu->Popup(pt.x, pt.y);
    edit->BeforePopup = false;
  }
  // The window shows no menu of its own.
  *Menu = nullptr;
  return kfOleOk;
}
