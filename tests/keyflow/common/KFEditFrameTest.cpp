// The edit frame and button effects settings, and the controller that
// pushes one frame and button style onto the controls registered with it.
#include <gtest/gtest.h>

#include <memory>

#include "keyflow/common/KFEditFrame.h"
#include "keyflow/common/KFIntl.h"
#include "keyflow/common/KFPropAccess.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Lists.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/StdCtrls.h"

namespace {

// An edit with a frame, a button with its effects and a controller, as the Keyflow edits publish them.
class TFramedEdit : public TCustomEdit {
  ORV_CLASS(TFramedEdit, TCustomEdit)

 public:
  explicit TFramedEdit(TComponent* owner)
      : TCustomEdit(owner),
        Button(new TSpeedButton(this)),
        FFrame(std::make_unique<TkfEditFrame>(this)),
        FEffects(std::make_unique<TkfButtonEffects>(this, Button)) {}
  TkfEditFrame* GetFrame() const { return FFrame.get(); }
  void SetFrame(TkfEditFrame* value) { FFrame->Assign(value); }
  TkfButtonEffects* GetButtonEffects() const { return FEffects.get(); }
  void SetButtonEffects(TkfButtonEffects* value) { FEffects->Assign(value); }
  TkfController* GetController() const { return FController; }
  void SetController(TkfController* value) { kfSetController(FController, value, this); }
  TSpeedButton* Button;

 private:
  std::unique_ptr<TkfEditFrame> FFrame;
  std::unique_ptr<TkfButtonEffects> FEffects;
  TkfController* FController = nullptr;
};

ORV_COMPONENT_IMPL_PUBLISHED(TFramedEdit, TCustomEdit) {
  p.Object("Frame", &TFramedEdit::GetFrame, &TFramedEdit::SetFrame)
      .Object("ButtonEffects", &TFramedEdit::GetButtonEffects, &TFramedEdit::SetButtonEffects)
      .Object("Controller", &TFramedEdit::GetController, &TFramedEdit::SetController);
}

// A parent that counts as a grid by its class name.
class TCustomGrid : public TCustomControl {
  ORV_CLASS(TCustomGrid, TCustomControl)
 public:
  using TCustomControl::TCustomControl;
};
ORV_COMPONENT_IMPL(TCustomGrid, TCustomControl)

TEST(KFEditFrame, StartsDisabledAndEnablingDropsTheEditsBorder) {
  TComponent owner(nullptr);
  auto* edit = new TFramedEdit(&owner);
  TkfEditFrame* frame = TkfEditFrame::Get(edit);
  ASSERT_EQ(frame, edit->GetFrame());
  EXPECT_EQ(frame->Control, edit);
  EXPECT_FALSE(frame->GetEnabled());
  EXPECT_EQ(frame->GetNonFocusBorders(), TkfEditFrameEnabledSet{efBottomBorder});
  EXPECT_EQ(frame->GetFocusBorders(), kfAllFrameBorders);
  EXPECT_EQ(frame->NonFocusColor, clNone);
  EXPECT_FALSE(frame->IsFrameEffective());
  EXPECT_EQ(edit->GetBorderStyle(), bsSingle);
  frame->SetEnabled(true);
  EXPECT_EQ(edit->GetBorderStyle(), bsNone);
  EXPECT_TRUE(frame->IsFrameEffective());
  frame->SetEnabled(false);
  EXPECT_EQ(edit->GetBorderStyle(), bsNone);
  frame->SetEnabled(true);
  // An editor inside a grid never uses its frame.
  TCustomGrid grid(nullptr);
  edit->SetParent(&grid);
  EXPECT_FALSE(frame->IsFrameEffective());
  edit->SetParent(nullptr);
  EXPECT_EQ(TkfEditFrame::Get(&owner), nullptr);
}

TEST(KFEditFrame, AssignCopiesOnlyWhatAnEnabledFrameUses) {
  TkfEditFrame source(nullptr), target(nullptr);
  target.SetEnabled(true);
  target.FocusStyle = efsFrameSunken;
  target.NonFocusTextOffsetX = 4;
  // A disabled frame disables the target and leaves its other settings.
  target.Assign(&source);
  EXPECT_FALSE(target.GetEnabled());
  EXPECT_EQ(target.FocusStyle, efsFrameSunken);
  EXPECT_EQ(target.NonFocusTextOffsetX, 4);
  source.SetEnabled(true);
  source.SetNonFocusStyle(efsFrameEtched);
  source.SetNonFocusBorders({efLeftBorder});
  source.NonFocusFontColor = clRed;
  target.Assign(&source);
  EXPECT_TRUE(target.GetEnabled());
  EXPECT_EQ(target.FocusStyle, efsFrameBox);
  EXPECT_EQ(target.GetNonFocusStyle(), efsFrameEtched);
  EXPECT_EQ(target.GetNonFocusBorders(), TkfEditFrameEnabledSet{efLeftBorder});
  EXPECT_EQ(target.NonFocusTextOffsetX, 0);
  EXPECT_EQ(target.NonFocusFontColor, clRed);
  // Copying everything even into a disabled frame.
  source.SetEnabled(false);
  source.NonFocusTextOffsetY = 7;
  target.AssignAll(source, true);
  EXPECT_EQ(target.NonFocusTextOffsetY, 7);
  TkfButtonEffects effects(nullptr, nullptr);
  EXPECT_THROW(target.Assign(&effects), Exception);
}

TEST(KFEditFrame, TextPositionAndEditRectFollowSidesAndStyle) {
  struct Case {
    TkfEditFrameEnabledSet Sides;
    TkfEditFocusStyle Style;
    int Left, Indent;
  };
  const Case cases[] = {
      {{efLeftBorder, efTopBorder}, efsFrameSunken, 3, 3},
      {{efLeftBorder, efTopBorder}, efsFrameBox, 2, 2},
      {{efTopBorder}, efsFrameRaised, 1, 3},
      {{efBottomBorder}, efsFrameSingle, 1, 2},
  };
  for (const Case& c : cases) {
    TkfEditFrame frame(nullptr);
    frame.SetFocusBorders(c.Sides);
    frame.FocusStyle = c.Style;
    frame.NonFocusTextOffsetX = 10;
    frame.NonFocusTextOffsetY = 20;
    int left = 0, indent = 0;
    frame.GetFrameTextPosition(left, indent, true);
    EXPECT_EQ(left, c.Left + 10);
    EXPECT_EQ(indent, c.Indent + 20);
  }
  struct RectCase {
    TkfEditFrameEnabledSet Sides;
    TkfEditFocusStyle Style;
    TRect Expected;
  };
  const RectCase rects[] = {
      {kfAllFrameBorders, efsFrameBox, {2, 2, 99, 50}},
      {{efTopBorder}, efsFrameBox, {2, 2, 100, 50}},
      {kfAllFrameBorders, efsFrameBump, {3, 3, 98, 50}},
      {{efTopBorder}, efsFrameEtched, {1, 3, 98, 50}},
  };
  for (const RectCase& c : rects) {
    TkfEditFrame frame(nullptr);
    frame.SetFocusBorders(c.Sides);
    frame.FocusStyle = c.Style;
    TRect r{0, 0, 100, 50};
    frame.GetEditRectForFrame(r);
    EXPECT_EQ(r.left, c.Expected.left);
    EXPECT_EQ(r.top, c.Expected.top);
    EXPECT_EQ(r.right, c.Expected.right);
  }
}

TEST(KFEditFrame, TransparentButtonEffectsMakeTheButtonFlat) {
  TFramedEdit edit(nullptr);
  TkfButtonEffects* effects = TkfButtonEffects::Get(&edit);
  ASSERT_EQ(effects, edit.GetButtonEffects());
  effects->SetTransparent(true);
  EXPECT_TRUE(edit.Button->GetFlat());
  effects->SetFlat(true);
  effects->SetTransparent(false);
  EXPECT_TRUE(edit.Button->GetFlat());
  effects->SetFlat(false);
  EXPECT_FALSE(edit.Button->GetFlat());
  TkfButtonEffects source(nullptr, nullptr);
  source.SetTransparent(true);
  effects->Assign(&source);
  EXPECT_TRUE(effects->GetTransparent());
  EXPECT_TRUE(edit.Button->GetFlat());
}

TEST(KfController, AppliesItsFrameToTheControlsRegisteredWithIt) {
  TComponent form(nullptr);
  auto* a = new TkfController(&form);
  auto* b = new TkfController(&form);
  auto* first = new TFramedEdit(&form);
  auto* second = new TFramedEdit(&form);
  first->SetController(a);
  second->SetController(a);
  ASSERT_EQ(a->GetControlList()->GetCount(), 2);
  EXPECT_EQ(kfGetControlList(a), a->GetControlList());

  a->GetFrame()->SetEnabled(true);
  a->GetFrame()->FocusStyle = efsFrameBump;
  a->GetButtonEffects()->SetFlat(true);
  a->ApplyFrame();
  for (TFramedEdit* edit : {first, second}) {
    EXPECT_TRUE(edit->GetFrame()->GetEnabled());
    EXPECT_EQ(edit->GetFrame()->FocusStyle, efsFrameBump);
    EXPECT_TRUE(edit->GetButtonEffects()->GetFlat());
    EXPECT_EQ(edit->GetBorderStyle(), bsNone);
  }

  // Moving a control leaves it only with the new controller; clearing takes it out.
  second->SetController(b);
  EXPECT_EQ(a->GetControlList()->IndexOf(second), -1);
  EXPECT_EQ(b->GetControlList()->IndexOf(second), 0);
  second->SetController(nullptr);
  EXPECT_EQ(b->GetControlList()->GetCount(), 0);
  // A control that goes is taken out of its controller's list.
  delete first;
  EXPECT_EQ(a->GetControlList()->GetCount(), 0);
}

}  // namespace
