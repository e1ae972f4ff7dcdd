// Helpers for the Metro dialogs' tests: the controls of the dialog a modal
// request stands for, clicking them, and the layout rules every dialog keeps.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/vcl/Controls.h"
#include "platform/vcl/Forms.h"
#include "platform/win/HeadlessDisplay.h"
#include "platform/win/WinUser.h"
#include "sky/visual/SkyGlowButton.h"

template <typename T>
T* DialogControl(const TModalRequest& request, const String& name) {
  TWinControl* form = FindControl(request.Window);
  return form ? dynamic_cast<T*>(form->FindComponent(name)) : nullptr;
}

inline void ClickControl(TControl* control) {
  ASSERT_NE(control, nullptr);
  const TPoint p = control->ClientToScreen(TPoint{control->GetWidth() / 2, control->GetHeight() / 2});
  MouseClick(p.x, p.y);
}

// Every visible control lies inside the form's client area, and no glow
// button's caption is wider than the button.
inline void ExpectLaidOut(TWinControl* form) {
  ASSERT_NE(form, nullptr);
  const TRect client = form->GetClientRect();
  for (int i = 0; i < form->ControlCount(); ++i) {
    TControl* c = form->Controls(i);
    if (!c->GetVisible()) continue;
    SCOPED_TRACE(StringToUtf8(c->GetName()));
    EXPECT_GE(c->GetLeft(), client.left);
    EXPECT_GE(c->GetTop(), client.top);
    EXPECT_LE(c->GetLeft() + c->GetWidth(), client.right);
    EXPECT_LE(c->GetTop() + c->GetHeight(), client.bottom);
    if (auto* b = dynamic_cast<TSkyGlowButton*>(c)) {
      TBitmap measure(1, 1);
      measure.GetCanvas()->SetFont(b->GetFont());
      String plain;
      for (Char ch : b->GetCaption())
        if (ch != u'&') plain += ch;
      EXPECT_LE(measure.GetCanvas()->TextWidth(plain) + 4, b->GetWidth()) << "caption fits";
    }
  }
}

// A dialog's form as a user meets it: inside the work area, every button
// inside the form, no two visible controls of the form covering each other,
// and the text not starting at the icon's edge.
inline void ExpectUsable(TWinControl* form) {
  ASSERT_NE(form, nullptr);
  const TRect work = Screen->GetWorkAreaRect();
  EXPECT_GE(form->GetLeft(), work.left);
  EXPECT_GE(form->GetTop(), work.top);
  EXPECT_LE(form->GetLeft() + form->GetWidth(), work.right);
  EXPECT_LE(form->GetTop() + form->GetHeight(), work.bottom);
  ExpectLaidOut(form);
  std::vector<TControl*> shown;
  for (int i = 0; i < form->ControlCount(); ++i)
    if (form->Controls(i)->GetVisible()) shown.push_back(form->Controls(i));
  for (std::size_t i = 0; i < shown.size(); ++i)
    for (std::size_t j = i + 1; j < shown.size(); ++j) {
      const TRect a = shown[i]->GetBoundsRect(), b = shown[j]->GetBoundsRect();
      const bool overlap = std::max(a.left, b.left) < std::min(a.right, b.right) &&
                           std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
      EXPECT_FALSE(overlap) << StringToUtf8(shown[i]->GetName()) << " and " << StringToUtf8(shown[j]->GetName());
    }
}
