// TRichEditOleCallback: what a rich edit control answers its window about
// embedded objects. It gives a new object its storage, chooses the effect of
// a drop from the keys held, and shows the control's own popup menu when the
// window asks for a context menu; every other question has a fixed answer.
#pragma once
#include <cstdint>

#include "keyflow/edits/kfricheditole.h"
#include "platform/classes/Interfaces.h"

class TComponent;

// Results of the embedding protocol: 32-bit status codes, negative for a
// failure, whatever the width of the interfaces' result type.
constexpr long kfOleResult(std::uint32_t code) { return static_cast<std::int32_t>(code); }
inline constexpr long kfOleOk = 0;                                 // S_OK
inline constexpr long kfOleNotImplemented = kfOleResult(0x80004001u);  // E_NOTIMPL
inline constexpr long kfOleOutOfMemory = kfOleResult(0x8007000Eu);     // E_OUTOFMEMORY
inline constexpr long kfOleFail = kfOleResult(0x80004005u);            // E_FAIL
inline constexpr long kfOleNoInterface = kfOleResult(0x80004002u);     // E_NOINTERFACE
// Whether a result is a failure.
constexpr bool kfOleFailed(long result) { return static_cast<std::int32_t>(result) < 0; }

// Drop effects and the key state bits of a drag.
inline constexpr DWORD DROPEFFECT_NONE = 0;
inline constexpr DWORD DROPEFFECT_COPY = 1;
inline constexpr DWORD DROPEFFECT_MOVE = 2;
inline constexpr DWORD DROPEFFECT_LINK = 4;

class TRichEditOleCallback : public TInterfacedObject, public IRichEditOleCallback {
 public:
  // AOwner is the rich edit control the callback answers for.
  explicit TRichEditOleCallback(TComponent* AOwner) : FOwner(AOwner) {}

  long QueryInterface(const TGUID& iid, void** obj) override;
  int _AddRef() override { return AddRefInstance(); }
  int _Release() override { return ReleaseInstance(); }

  long GetNewStorage(IStorage** Storage) override;
  long GetInPlaceContext(IOleInPlaceFrame** Frame, IOleInPlaceUIWindow** Doc,
                         OLEINPLACEFRAMEINFO* FrameInfo) override;
  long ShowContainerUI(BOOL Show) override;
  long QueryInsertObject(TGUID* Class, IStorage* Storage, LONG Position) override;
  long DeleteObject(IOleObject* Object) override;
  long QueryAcceptData(IDataObject* DataObject, CLIPFORMAT* Format, DWORD Operation, BOOL Really,
                       HGLOBAL MetaPict) override;
  long ContextSensitiveHelp(BOOL EnterMode) override;
  long GetClipboardData(CHARRANGE* Range, DWORD Operation, IDataObject** DataObject) override;
  long GetDragDropEffect(BOOL Drag, DWORD KeyState, DWORD* Effect) override;
  long GetContextMenu(WORD SelectionType, IOleObject* Object, CHARRANGE* Range, HMENU* Menu) override;

 protected:
  // A new, empty storage with one reference; nullptr when there is no memory for it.
  virtual IStorage* CreateStorage();

 private:
  TComponent* FOwner;
};
