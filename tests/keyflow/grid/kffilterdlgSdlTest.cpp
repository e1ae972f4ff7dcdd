// The search form on the SDL back end and a virtual X server, filled in by a
// person at the real keyboard and mouse: a field picked in the list, a value
// typed, a range typed, and the OK button clicked filter the data set.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "keyflow/edits/KFDBEdit.h"
#include "keyflow/grid/kffilterdlg.h"
#include "platform/data/DBFields.h"
#include "platform/data/MemoryDataSet.h"
#include "platform/rtl/Lists.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/WinUser.h"
#include "tests/support/VirtualDisplay.h"

namespace {

using KfFilterDlgSdl = SdlDisplayTest;

std::uint32_t Rgb(TColor color) {
  const auto c = static_cast<std::uint32_t>(ColorToRGB(color));
  return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

struct TSpot {
  std::atomic<int> x{0}, y{0};
  void Set(TControl* control, const TRect& r) {
    const TPoint p = control->ClientToScreen(TPoint{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    x = p.x;
    y = p.y;
  }
  void Set(TControl* control) { Set(control, TRect{0, 0, control->GetWidth(), control->GetHeight()}); }
};

TEST_F(KfFilterDlgSdl, TypedValueAndRangeAnsweredWithOK) {
  RunOnSdlDisplay([](TXUser& user) {
    TMemoryDataSet data(nullptr);
    data.FieldDefs().Add(u"NAME", ftString, 20);
    data.FieldDefs().Add(u"QTY", ftInteger);
    data.Open();
    const std::pair<const char16_t*, int> rows[] = {{u"Smith", 12}, {u"smythe", 3}, {u"Jones", 7}, {u"Small", 8}};
    for (const auto& [name, qty] : rows) {
      data.Append();
      data.FieldByName(u"NAME")->SetAsString(name);
      data.FieldByName(u"QTY")->SetAsInteger(qty);
      data.Post();
    }
    TDataSource source(nullptr);
    source.SetDataSet(&data);
    kfRegisterFilterDlg();
    TkfFilterDialog dialog(nullptr);
    dialog.SetDataSource(&source);
    dialog.DefaultField = u"NAME";

    TSpot qtyItem, minEdit, ok;
    std::atomic<bool> ready{false};
    constexpr UINT kSpots = WM_USER + 29;
    dialog.OnInitDialog = [&](TkfFilterDlg* form) {
      auto previous = form->GetWindowProc();
      form->SetWindowProc([&, form, previous](TMessage& m) {
        if (m.Msg == kSpots) {
          qtyItem.Set(form->FieldsListBox, form->FieldsListBox->ItemRect(form->FieldsListBox->GetItems()->IndexOf(u"QTY")));
          // The range page comes with the number field; its lower bound lies where the value does.
          minEdit.Set(form->FilterValueEdit);
          ok.Set(form->OKBtn);
          ready = true;
        }
        previous(m);
      });
      PostMessage(form->GetHandle(), kSpots, 0, 0);
    };
    std::thread person([&, display = user.DisplayName()] {
      TXUser hand(display);
      for (TXWait wait; wait.Running() && !ready;) std::this_thread::sleep_for(std::chrono::milliseconds(kXWaitStepMs));
      // The form is on the screen once its OK button's face is.
      if (!hand.WaitForPixel(ok.x - 15, ok.y - 6, Rgb(clBtnFace))) ADD_FAILURE() << "the form did not appear";
      hand.FocusWindowAt(ok.x, ok.y);
      // The value field has the keyboard when the form opens.
      hand.Type("sm");
      hand.Click(qtyItem.x, qtyItem.y);
      hand.Click(minEdit.x, minEdit.y);
      hand.Type("5");
      hand.Click(ok.x, ok.y);
    });
    const bool applied = dialog.Execute();
    person.join();
    EXPECT_TRUE(applied);
    ASSERT_EQ(dialog.FieldInfo.size(), 2u);
    EXPECT_EQ(dialog.FieldInfo[0].FieldName, u"NAME");
    EXPECT_EQ(dialog.FieldInfo[0].MatchType, fdMatchStart);
    EXPECT_EQ(dialog.FieldInfo[0].FilterValue, u"sm");
    EXPECT_EQ(dialog.FieldInfo[1].FieldName, u"QTY");
    EXPECT_EQ(dialog.FieldInfo[1].MatchType, fdMatchRange);
    EXPECT_EQ(dialog.FieldInfo[1].MinValue, u"5");
    std::vector<String> names;
    for (data.First(); !data.GetEOF(); data.Next()) names.push_back(data.FieldByName(u"NAME")->GetAsString());
    EXPECT_EQ(names, (std::vector<String>{u"Smith", u"Small"}));
    dialog.SetDataSource(nullptr);
  });
}

}  // namespace
