// The edit frame and button effects settings, and the controller that
// pushes one frame and button style onto the controls registered with it.
#include <gtest/gtest.h>

#include <memory>

#include "keyflow/common/KFEditFrame.h"
#include "keyflow/common/KFIntl.h"
#include "keyflow/common/KFPropAccess.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Lists.h"
#include "platform/gdi/Gdi.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/WinUser.h"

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

// Which sides of a 40x20 frame were drawn on, read in the middle of each
// side in the outer ring (ring 0) or the one inside it (ring 1).
struct DrawnSides {
  bool Left, Top, Right, Bottom;
  friend bool operator==(const DrawnSides&, const DrawnSides&) = default;
};
constexpr TColor kBack = clLime;
DrawnSides SidesDrawn(TCanvas* c, int ring, int right = 39) {
  return {c->GetPixel(ring, 10) != kBack, c->GetPixel(20, ring) != kBack, c->GetPixel(right - ring, 10) != kBack,
          c->GetPixel(20, 19 - ring) != kBack};
}

TEST(KFEditFrame, PaintEditFrameDrawsTheSidesAndStyleOfTheState) {
  struct Case {
    bool Focused;
    TkfEditFrameEnabledSet Sides;
    TkfEditFocusStyle Style;
    DrawnSides Outer, Inner;
  };
  const Case cases[] = {
      // The unfocused default: one flat line at the bottom, nothing else.
      {false, {efBottomBorder}, efsFrameBox, {false, false, false, true}, {false, false, false, true}},
      {true, kfAllFrameBorders, efsFrameBox, {true, true, true, true}, {true, true, true, true}},
      // A single border is one ring only.
      {true, kfAllFrameBorders, efsFrameSingle, {true, true, true, true}, {false, false, false, false}},
      {true, {efLeftBorder, efTopBorder}, efsFrameSunken, {true, true, false, false}, {true, true, false, false}},
      {false, {efRightBorder}, efsFrameRaised, {false, false, true, false}, {false, false, true, false}},
      {true, {}, efsFrameEtched, {false, false, false, false}, {false, false, false, false}},
  };
  TComponent owner(nullptr);
  auto* edit = new TFramedEdit(&owner);
  edit->SetBounds(0, 0, 40, 20);
  TkfEditFrame* frame = edit->GetFrame();
  TBitmap bmp(40, 20);
  TCanvas* c = bmp.GetCanvas();
  for (const Case& k : cases) {
    if (k.Focused) {
      frame->SetFocusBorders(k.Sides);
      frame->FocusStyle = k.Style;
    } else {
      frame->SetNonFocusBorders(k.Sides);
      frame->SetNonFocusStyle(k.Style);
    }
    c->GetBrush()->SetColor(kBack);
    c->FillRect(Rect(0, 0, 40, 20));
    PaintEditFrame(edit, frame, c, k.Focused);
    EXPECT_EQ(SidesDrawn(c, 0), k.Outer) << k.Style << " focused " << k.Focused;
    EXPECT_EQ(SidesDrawn(c, 1), k.Inner) << k.Style << " focused " << k.Focused;
  }
  // The flat line is the window frame's colour.
  frame->SetNonFocusBorders({efBottomBorder});
  frame->SetNonFocusStyle(efsFrameBox);
  c->FillRect(Rect(0, 0, 40, 20));
  PaintEditFrame(edit, frame, c, false);
  EXPECT_EQ(ColorToRGB(c->GetPixel(5, 19)), static_cast<Integer>(GetSysColor(COLOR_WINDOWFRAME)));
  // Transparent without a right side: the edges end two pixels short of the right edge.
  frame->SetTransparent(true);
  c->FillRect(Rect(0, 0, 40, 20));
  PaintEditFrame(edit, frame, c, false);
  EXPECT_NE(c->GetPixel(36, 19), kBack);
  EXPECT_EQ(c->GetPixel(38, 19), kBack);
  // Nothing to paint on, nothing painted.
  PaintEditFrame(edit, frame, nullptr, false);
}

TEST(KFEditFrame, NCPaintFillsTheOuterRingsUnlessTransparent) {
  TForm form(nullptr);
  auto* edit = new TFramedEdit(&form);
  edit->SetParent(&form);
  edit->SetBounds(0, 0, 40, 20);
  edit->SetColor(clYellow);
  TkfEditFrame* frame = edit->GetFrame();
  TBitmap bmp(40, 20);
  TCanvas* c = bmp.GetCanvas();
  const auto clear = [&] {
    c->GetBrush()->SetColor(kBack);
    c->FillRect(Rect(0, 0, 40, 20));
  };
  clear();
  EXPECT_TRUE(frame->NCPaint(false, false, c->GetHandle())) << "a disabled frame leaves the border to the edit";
  EXPECT_EQ(c->GetPixel(0, 10), kBack);
  frame->SetEnabled(true);
  frame->SetNonFocusBorders({});
  struct Case {
    bool Transparent, Focused, AlwaysTransparent;
    bool RingsFilled;
  };
  const Case cases[] = {
      {false, false, false, true},
      {true, false, false, false},
      {true, true, false, true},
      {true, true, true, false},
  };
  for (const Case& k : cases) {
    frame->SetTransparent(k.Transparent);
    frame->SetFocusBorders({});
    clear();
    EXPECT_FALSE(frame->NCPaint(k.Focused, k.AlwaysTransparent, c->GetHandle()));
    for (TPoint p : {Point(0, 10), Point(1, 10), Point(20, 1), Point(39, 10), Point(38, 10), Point(20, 18)})
      EXPECT_EQ(c->GetPixel(p.x, p.y) == clYellow, k.RingsFilled) << p.x << "," << p.y;
    EXPECT_EQ(c->GetPixel(20, 10), kBack) << "the client area is the edit's";
  }
  // The edges go over the rings.
  frame->SetTransparent(false);
  frame->SetNonFocusBorders({efBottomBorder});
  clear();
  frame->NCPaint(false, false, c->GetHandle());
  EXPECT_EQ(ColorToRGB(c->GetPixel(20, 19)), static_cast<Integer>(GetSysColor(COLOR_WINDOWFRAME)));
  EXPECT_EQ(c->GetPixel(0, 10), clYellow);
  // Inside a grid the edit paints its own border.
  TCustomGrid grid(nullptr);
  edit->SetParent(&grid);
  EXPECT_TRUE(frame->NCPaint(false, false, c->GetHandle()));
  edit->SetParent(nullptr);
}

TEST(KFEditFrame, EnablingSizesAnAutoSizedEditToItsFont) {
  TForm form(nullptr);
  int fontHeight = 0;
  for (int adjust : {0, 5}) {
    auto* edit = new TFramedEdit(&form);
    edit->SetParent(&form);
    edit->SetAutoSize(true);
    edit->SetHeight(100);
    edit->GetFrame()->AutoSizeHeightAdjust = adjust;
    edit->GetFrame()->SetEnabled(true);
    if (fontHeight == 0) {
      HDC dc = GetDC(nullptr);
      HGDIOBJ old = SelectObject(dc, edit->GetFont()->GetHandle());
      TEXTMETRICW tm{};
      GetTextMetrics(dc, &tm);
      SelectObject(dc, old);
      ReleaseDC(nullptr, dc);
      fontHeight = tm.tmHeight;
    }
    // Without a border of its own: six pixels and the frame's extra height.
    EXPECT_EQ(edit->GetHeight(), fontHeight + 6 + adjust);
  }
  auto* fixed = new TFramedEdit(&form);
  fixed->SetHeight(100);
  fixed->GetFrame()->SetEnabled(true);
  EXPECT_EQ(fixed->GetHeight(), 100);
}

// A form with a panel holding a label and an edit, the places the
// background under a transparent edit is repaired in.
struct TransparentScene {
  TForm Form{nullptr};
  TPanel* Panel;
  TFramedEdit* Edit;
  TLabel* Label;
  TransparentScene() {
    Form.SetBounds(0, 0, 300, 200);
    Panel = new TPanel(&Form);
    Panel->SetParent(&Form);
    Panel->SetBounds(20, 30, 200, 100);
    Panel->SetColor(clAqua);
    Label = new TLabel(&Form);
    Label->SetParent(Panel);
    Label->SetBounds(0, 0, 10, 10);
    Edit = new TFramedEdit(&Form);
    Edit->SetParent(Panel);
    Edit->SetBounds(10, 20, 80, 24);
    Edit->GetFrame()->SetEnabled(true);
    Edit->GetFrame()->SetTransparent(true);
    Form.Show();
    Validate();
  }
  void Validate() {
    for (TWinControl* c : {static_cast<TWinControl*>(&Form), static_cast<TWinControl*>(Panel),
                           static_cast<TWinControl*>(Edit)})
      ValidateRect(c->GetHandle(), nullptr);
  }
  void MakeTransparent(TWinControl* c) {
    SetWindowLong(c->GetHandle(), GWL_EXSTYLE, GetWindowLong(c->GetHandle(), GWL_EXSTYLE) | WS_EX_TRANSPARENT);
  }
  static TRect Update(TWinControl* c) {
    TRect r{};
    if (!GetUpdateRect(c->GetHandle(), &r, FALSE)) return TRect{};
    return r;
  }
};

TEST(KFEditFrame, TransparentAreaIsInvalidatedUpThroughTransparentParents) {
  TransparentScene s;
  EXPECT_FALSE(IsParentTransparent(s.Edit));
  // An opaque parent: only the parent repaints under the edit.
  InvalidateTransparentArea(s.Edit, false);
  EXPECT_EQ(TransparentScene::Update(s.Panel), Bounds(10, 20, 80, 24));
  EXPECT_EQ(TransparentScene::Update(&s.Form), TRect{});
  s.Validate();
  // A transparent parent shows its own parent: that repaints too, in its coordinates.
  s.MakeTransparent(s.Panel);
  EXPECT_TRUE(IsParentTransparent(s.Edit));
  InvalidateTransparentArea(s.Edit, true);
  EXPECT_EQ(TransparentScene::Update(s.Panel), Bounds(10, 20, 80, 24));
  EXPECT_EQ(TransparentScene::Update(&s.Form), Bounds(30, 50, 80, 24));
  s.Validate();
  // A control reaching past the parent's left edge: the part outside is left out.
  s.Edit->SetLeft(-30);
  s.Validate();
  InvalidateTransparentArea(s.Edit, false);
  EXPECT_EQ(TransparentScene::Update(s.Panel), Rect(0, 20, 50, 44));
}

TEST(KFEditFrame, RefreshTransparentTextRepairsTheBackgroundUnderTheText) {
  TransparentScene s;
  TkfEditFrame* frame = s.Edit->GetFrame();
  // A plain control of the parent at the edit's corner: the parent repaints the area under the text.
  s.Label->SetBounds(10, 20, 5, 5);
  s.Validate();
  frame->RefreshTransparentText(false, false, false);
  // Two in from every side, two more to the left without a left border, two more at the bottom.
  EXPECT_EQ(TransparentScene::Update(s.Panel), Rect(10, 22, 88, 44));
  s.Validate();
  frame->RefreshTransparentText(true, false, false);
  EXPECT_EQ(TransparentScene::Update(s.Panel), Bounds(10, 20, 80, 24));
  s.Validate();
  // Nothing of the parent's there: the edit is painted in the parent's colour at once.
  s.Label->SetBounds(150, 0, 5, 5);
  s.Validate();
  HDC dc = GetDC(s.Edit->GetHandle());
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  const TRect all = s.Edit->GetClientRect();
  FillRect(dc, &all, red);
  DeleteObject(red);
  frame->RefreshTransparentText(true, false, false);
  EXPECT_EQ(GetPixel(dc, 0, 0), static_cast<COLORREF>(ColorToRGB(clAqua)));
  EXPECT_EQ(GetPixel(dc, all.right - 1, all.bottom - 1), static_cast<COLORREF>(ColorToRGB(clAqua)));
  ReleaseDC(s.Edit->GetHandle(), dc);
  EXPECT_EQ(TransparentScene::Update(s.Panel), TRect{});
  // Under a transparent parent the levels above are invalidated instead.
  s.MakeTransparent(s.Panel);
  frame->RefreshTransparentText(false, true, false);
  EXPECT_EQ(TransparentScene::Update(&s.Form), Bounds(30, 50, 80, 24));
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
