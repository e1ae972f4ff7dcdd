#include <gtest/gtest.h>

#include "platform/gdi/Gdi.h"
#include "tests/platform/win/WinTestSupport.h"

using Windows = WinTest;

TEST_F(Windows, CreationSendsTheMessagesInOrderAndDestroyWalksTheTree) {
  HWND top = Top(10, 20, 200, 100);
  ASSERT_TRUE(IsWindow(top));
  EXPECT_EQ(Sequence(top, {WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE}),
            (std::vector<UINT>{WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE}));
  HWND child = Child(top, 5, 5, 50, 50);
  HWND grandChild = Child(child, 1, 1, 10, 10);
  Log().clear();
  DestroyWindow(top);
  std::vector<std::pair<HWND, UINT>> order;
  for (auto& m : Log())
    if (m.msg == WM_DESTROY || m.msg == WM_NCDESTROY) order.emplace_back(m.wnd, m.msg);
  const std::vector<std::pair<HWND, UINT>> expected{{top, WM_DESTROY},         {child, WM_DESTROY},
                                                    {grandChild, WM_DESTROY},  {grandChild, WM_NCDESTROY},
                                                    {child, WM_NCDESTROY},     {top, WM_NCDESTROY}};
  EXPECT_EQ(order, expected);
  for (HWND h : {top, child, grandChild}) EXPECT_FALSE(IsWindow(h));
}

TEST_F(Windows, StaleHandlesAreDetectedAfterTheSlotIsReused) {
  HWND first = Top(0, 0, 10, 10);
  DestroyWindow(first);
  HWND second = Top(0, 0, 10, 10);
  EXPECT_NE(first, second);
  EXPECT_FALSE(IsWindow(first));
  EXPECT_TRUE(IsWindow(second));
  EXPECT_EQ(SendMessage(first, WM_GETTEXTLENGTH, 0, 0), 0);
  EXPECT_FALSE(SetWindowText(first, u"x"));
  EXPECT_FALSE(IsWindow(reinterpret_cast<HWND>(0x12345)));
}

TEST_F(Windows, CreateFailsWhenTheWindowRefusesIt) {
  WNDCLASS wc{};
  wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    return m == WM_CREATE ? -1 : DefWindowProc(h, m, w, l);
  };
  wc.lpszClassName = u"Refuser";
  ASSERT_NE(RegisterClass(&wc), 0);
  EXPECT_EQ(CreateWindowEx(0, u"refuser", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(RegisterClass(&wc), 0) << "a class name is taken once";
  EXPECT_EQ(CreateWindowEx(0, u"NoSuchClass", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(CreateWindowEx(0, u"TestWnd", u"", WS_CHILD, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr)
      << "a child needs a parent";
  EXPECT_TRUE(UnregisterClass(u"Refuser", nullptr));
}
