// Helpers for the Metro dialogs' tests: the controls of the dialog a modal
// request stands for, clicking them, and the layout rules every dialog keeps.
#pragma once
#include <gtest/gtest.h>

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
