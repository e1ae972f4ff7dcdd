// The rich-edit OLE helpers against the platform's rich edit and a window
// that hands out its interface.
#include "keyflow/edits/kfricheditole.h"

#include <gtest/gtest.h>

#include "platform/vcl/ComCtrls.h"
#include "tests/platform/vcl/VclTestSupport.h"

namespace {

// Checks kfRichEditSetOleCallback and kfRichEditGetOleInterface, both against a TRichEdit and
// against bare windows whose handlers show what the helpers send. TCountingCallback counts the
// references taken on it, so the test can see that it is held while the message runs and given
// back afterwards. The bare windows answer through m.Result, and that value is what the helpers
// are expected to return.
constexpr long kNotImplemented = static_cast<long>(0x80004001L);

// A container callback that counts the references taken on it.
class TCountingCallback : public IRichEditOleCallback {
 public:
  int refs = 0, maxRefs = 0;
  long QueryInterface(const TGUID&, void** obj) override {
    *obj = nullptr;
    return E_NOINTERFACE;
  }
  int _AddRef() override {
    maxRefs = std::max(maxRefs, ++refs);
    return refs;
  }
  // Reaching zero deletes nothing, because the object is a local variable of the test.
  int _Release() override { return --refs; }
  long GetNewStorage(IStorage**) override { return kNotImplemented; }
  long GetInPlaceContext(IOleInPlaceFrame**, IOleInPlaceUIWindow**, OLEINPLACEFRAMEINFO*) override {
    return kNotImplemented;
  }
  long ShowContainerUI(BOOL) override { return kNotImplemented; }
  long QueryInsertObject(TGUID*, IStorage*, LONG) override { return kNotImplemented; }
  long DeleteObject(IOleObject*) override { return kNotImplemented; }
  long QueryAcceptData(IDataObject*, CLIPFORMAT*, DWORD, BOOL, HGLOBAL) override { return kNotImplemented; }
  long ContextSensitiveHelp(BOOL) override { return kNotImplemented; }
  long GetClipboardData(CHARRANGE*, DWORD, IDataObject**) override { return kNotImplemented; }
  long GetDragDropEffect(BOOL, DWORD, DWORD*) override { return kNotImplemented; }
  long GetContextMenu(WORD, IOleObject*, CHARRANGE*, HMENU*) override { return kNotImplemented; }
};

using kfRichEditOle = VclTest;

TEST_F(kfRichEditOle, TheRichEditTakesTheCallbackAndHasNoInterfaceToGive) {
  TForm* form = ShownForm();
  auto* rich = PutOn<TRichEdit>(form, 10, 10, 200, 100);
  TCountingCallback callback;
  // No balanced count gives minus one, so a value left at -1 would show that the message never
  // reached the window.
  int seenRefs = -1;
  // The window sees the callback held while the call runs.
  HWND probe = AllocateHWnd([&](TMessage& m) {
    if (m.Msg != EM_SETOLECALLBACK) return;
    seenRefs = callback.refs;
    m.Result = 1;
  });
  EXPECT_EQ(kfRichEditSetOleCallback(probe, &callback), 1);
  EXPECT_EQ(seenRefs, 1);
  EXPECT_EQ(callback.refs, 0) << "released after the call";
  DeallocateHWnd(probe);

  EXPECT_NE(kfRichEditSetOleCallback(rich->GetHandle(), &callback), 0);
  EXPECT_EQ(rich->GetOleCallback(), static_cast<void*>(&callback));
  EXPECT_NE(kfRichEditSetOleCallback(rich->GetHandle(), nullptr), 0);
  EXPECT_EQ(rich->GetOleCallback(), nullptr);

  // The pointer must not be null going in: only then does the null check below prove that the
  // helper cleared it, since this rich edit supplies no interface.
  int garbage = 0;
  IRichEditOle* ole = reinterpret_cast<IRichEditOle*>(&garbage);
  EXPECT_EQ(kfRichEditGetOleInterface(rich->GetHandle(), &ole), 0);
  EXPECT_EQ(ole, nullptr) << "cleared before the call";
}

TEST_F(kfRichEditOle, GetOleInterfaceHandsTheAddressToTheWindow) {
  int object = 0;
  IRichEditOle* given = reinterpret_cast<IRichEditOle*>(&object);
  LPARAM seen = -1;
  HWND window = AllocateHWnd([&](TMessage& m) {
    if (m.Msg != EM_GETOLEINTERFACE) return;
    seen = m.LParam;
    // The handler writes straight into the caller's variable through LParam; for a null address it
    // writes nothing and answers 0.
    if (m.LParam) *reinterpret_cast<IRichEditOle**>(m.LParam) = given;
    m.Result = m.LParam ? 1 : 0;
  });
  IRichEditOle* ole = nullptr;
  EXPECT_EQ(kfRichEditGetOleInterface(window, &ole), 1);
  EXPECT_EQ(ole, given);
  EXPECT_EQ(seen, reinterpret_cast<LPARAM>(&ole));
  // A null argument still sends the message: seen changes from the address of ole to 0.
  EXPECT_EQ(kfRichEditGetOleInterface(window, nullptr), 0) << "no reference to fill in";
  EXPECT_EQ(seen, 0);
  DeallocateHWnd(window);
}

}  // namespace
