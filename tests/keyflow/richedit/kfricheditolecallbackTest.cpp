// The callback a rich edit answers its window with: the effect of a drop from
// the keys held, storage for a new object, and the control's own menu in
// place of the window's.
#include "keyflow/richedit/kfricheditolecallback.h"

#include <gtest/gtest.h>

#include "keyflow/richedit/kfrichedit.h"
#include "platform/rtl/Streams.h"
#include "platform/vcl/Menus.h"
#include "tests/keyflow/richedit/KfRichEditTestSupport.h"

namespace {

class TRecordingMenu : public TPopupMenu {
 public:
  explicit TRecordingMenu(TComponent* owner) : TPopupMenu(owner) {}
  void Popup(int X, int Y) override { ++Shown; }
  int Shown = 0;
};

class TPopupEdit : public TkfCustomRichEdit {
 public:
  explicit TPopupEdit(TComponent* owner) : TkfCustomRichEdit(owner) {}
  using TkfCustomRichEdit::BeforePopup;
};

class TNoMemoryCallback : public TRichEditOleCallback {
 public:
  using TRichEditOleCallback::TRichEditOleCallback;

 protected:
  IStorage* CreateStorage() override { return nullptr; }
};

using KfRichEditOleCallbackTest = KfRichEditTestBase;

TEST(KfRichEditOleCallback, DropEffectFollowsTheKeysWhereTheSourceAllowsIt) {
  constexpr DWORD ctrl = 8, shift = 4, alt = 0x20;
  constexpr DWORD all = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
  struct Case {
    BOOL drag;
    DWORD keys;
    DWORD allowed;
    DWORD effect;
  };
  const Case cases[] = {
      {FALSE, 0, all, DROPEFFECT_MOVE},
      {FALSE, alt, all, DROPEFFECT_MOVE},
      {FALSE, ctrl, all, DROPEFFECT_COPY},
      {FALSE, ctrl | shift, all, DROPEFFECT_LINK},
      {FALSE, shift, all, DROPEFFECT_MOVE},
      // A source that offers only copying keeps it, whatever the keys ask.
      {FALSE, ctrl | shift, DROPEFFECT_COPY, DROPEFFECT_COPY},
      {FALSE, 0, DROPEFFECT_COPY, DROPEFFECT_COPY},
      // The control's own drag keeps what it offers.
      {TRUE, ctrl, all, all},
  };
  TInterfaceRef<IRichEditOleCallback> callback(new TRichEditOleCallback(nullptr));
  for (const Case& c : cases) {
    DWORD effect = c.allowed;
    EXPECT_EQ(callback->GetDragDropEffect(c.drag, c.keys, &effect), kfOleOk);
    EXPECT_EQ(effect, c.effect) << "keys " << c.keys << " allowed " << c.allowed;
  }
}

TEST(KfRichEditOleCallback, NewStorageIsEmptyAndAFailureLeavesNone) {
  TInterfaceRef<IRichEditOleCallback> callback(new TRichEditOleCallback(nullptr));
  TInterfaceRef<IStorage> storage;
  ASSERT_EQ(callback->GetNewStorage(storage.Put()), kfOleOk);
  ASSERT_TRUE(storage);
  EXPECT_EQ(storage->GetContent()->GetSize(), 0);
  storage->GetContent()->WriteBuffer("abc", 3);
  EXPECT_EQ(storage->GetContent()->GetSize(), 3);

  TInterfaceRef<IRichEditOleCallback> failing(new TNoMemoryCallback(nullptr));
  IStorage* none = reinterpret_cast<IStorage*>(&storage);  // anything but null
  EXPECT_EQ(failing->GetNewStorage(&none), kfOleOutOfMemory);
  EXPECT_EQ(none, nullptr);
}

TEST_F(KfRichEditOleCallbackTest, ContextMenuIsTheControlsOwnAfterAMouseDown) {
  auto* edit = Make<TPopupEdit>();
  auto* menu = CreateComponent<TRecordingMenu>(edit);
  edit->SetPopupMenu(menu);
  IRichEditOleCallback* callback = edit->GetRichEditOleCallback();
  ASSERT_NE(callback, nullptr);
  HMENU shown = reinterpret_cast<HMENU>(edit);  // anything but null

  // No button went down on the control: no menu at all.
  edit->BeforePopup = false;
  EXPECT_EQ(callback->GetContextMenu(0, nullptr, nullptr, &shown), kfOleOk);
  EXPECT_EQ(shown, nullptr);
  EXPECT_EQ(menu->Shown, 0);

  edit->BeforePopup = true;
  EXPECT_EQ(callback->GetContextMenu(0, nullptr, nullptr, &shown), kfOleOk);
  EXPECT_EQ(menu->Shown, 1);
  EXPECT_FALSE(edit->BeforePopup);
  EXPECT_EQ(menu->GetPopupComponent(), edit);
  EXPECT_EQ(shown, nullptr);
}

}  // namespace
