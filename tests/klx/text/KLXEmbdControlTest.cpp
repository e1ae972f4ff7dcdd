// Controls placed in the text: made on first measure inside a host window,
// sized, named by the document only through the event, and a box when none
// may be made.
#include "klx/text/KLXEmbdControl.h"

#include <gtest/gtest.h>

#include "KLXHTMLTestUtils.h"
#include "KLXTextDrawFixture.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

namespace {

// Holds a form, the parsed tree and a log of control events. The event handler keeps a pointer to
// the fixture, so the fixture has to outlive the tree.
struct TEmbdFixture : TKLXDrawFixture {
  TEmbdFixture() : Form(new TForm(nullptr)) {}
  ~TEmbdFixture() {
    // The tree goes first because its controls sit inside the form. Left to the normal order of
    // destruction, Root would be freed only after this body, when the form is already gone.
    Root.reset();
    delete Form;
  }

  // Parses the document into a tree hosted by the form and measures it.
  void Load(const std::u16string& html) {
    TKLXHTMLParser parser;
    auto s = Utf16Stream(html);
    Root = parser.Parse(
        s.get(), nullptr, nullptr,
        [this](TObject* Sender, TControl* AControl, const String& AName) {
          // The entry records the state at the moment of the event: "a@100x13:" is a control named
          // a, 100 wide and 13 high, with no text yet.
          Events.push_back(Utf8(AName) + "@" + std::to_string(AControl->GetWidth()) + "x" +
                           std::to_string(AControl->GetHeight()) + ":" + Utf8(AControl->GetText()));
          EXPECT_NE(dynamic_cast<TKLXEmbdControl*>(Sender), nullptr);
        },
        nullptr);
    // The form has to be set before measuring, since the measure is what creates the controls and
    // needs a window to put them in.
    Root->SetParentControl(Form);
    Root->SetOwnerControl(Form);
    Measure(*Root, TRect{0, 0, 400, 300});
  }
  // Collects the control nodes below a node, or below the root when none is given, parents before
  // children and in document order. The pointers still belong to the tree.
  std::vector<TKLXEmbdControl*> Controls(TKLXBaseText* node = nullptr) {
    std::vector<TKLXEmbdControl*> out;
    if (!node) node = Root.get();
    if (auto* c = dynamic_cast<TKLXEmbdControl*>(node)) out.push_back(c);
    if (auto* list = dynamic_cast<TKLXParsedTextList*>(node))
      for (Integer i = 0; i < list->GetCount(); ++i)
        for (auto* c : Controls(list->GetSubItem(i))) out.push_back(c);
    return out;
  }

  TForm* Form;
  std::unique_ptr<TKLXParsedTextList> Root;
  std::vector<std::string> Events;
};

TEST(EmbdControlTest, InputsBecomeControlsOfTheirDefaultSizes) {
  TEmbdFixture f;
  f.Load(u"<p><input name=a><input type=submit name=b><input type=checkbox><input type=radio width=30 height=15>");
  auto controls = f.Controls();
  ASSERT_EQ(controls.size(), 4u);
  ASSERT_TRUE(controls[0]->GetControl() && controls[1]->GetControl() && controls[2]->GetControl() &&
              controls[3]->GetControl());
  EXPECT_NE(dynamic_cast<TEdit*>(controls[0]->GetControl()), nullptr);
  EXPECT_NE(dynamic_cast<TButton*>(controls[1]->GetControl()), nullptr);
  EXPECT_NE(dynamic_cast<TCheckBox*>(controls[2]->GetControl()), nullptr);
  EXPECT_NE(dynamic_cast<TRadioButton*>(controls[3]->GetControl()), nullptr);
  // The caption is there after the measure, while the log entry for b below ends without text, so
  // it was set after the event.
  EXPECT_EQ(controls[1]->GetControl()->GetText(), u"Submit");
  for (auto* c : controls) EXPECT_EQ(c->GetControl()->GetParent(), f.Form);
  // The event comes once per control, sized and before the button's caption.
  EXPECT_EQ(f.Events, (std::vector<std::string>{"a@100x13:", "b@50x20:", "@13x20:", "@30x15:"}));
}

TEST(EmbdControlTest, DocumentNamesAreNotComponentNames) {
  TEmbdFixture f;
  // Component names in the VCL must be identifiers and unique within their owner. The repeated
  // "choice" and the name with blanks would break both rules if they were passed on.
  f.Load(u"<p><input type=radio name=choice><input type=radio name=choice><input name=\"not an identifier\">");
  auto controls = f.Controls();
  ASSERT_EQ(controls.size(), 3u);
  for (auto* c : controls) {
    ASSERT_NE(c->GetControl(), nullptr);
    EXPECT_EQ(c->GetControl()->GetName(), u"");
  }
  // The document's name is kept on the node instead, and may occur more than once.
  EXPECT_EQ(controls[1]->ControlName, u"choice");
}

TEST(EmbdControlTest, OnlyTheAllowedClassesAreMade) {
  TEmbdFixture f;
  // TForm is a real class and TNoSuchClass isn't, yet both must end without a control.
  f.Load(u"<p><control vclclass=TButton width=40 height=20><control vclclass=TForm width=30 height=20>"
         u"<control vclclass=TNoSuchClass width=10 height=10>");
  auto controls = f.Controls();
  ASSERT_EQ(controls.size(), 3u);
  EXPECT_NE(controls[0]->GetControl(), nullptr);
  EXPECT_EQ(controls[1]->GetControl(), nullptr);
  EXPECT_EQ(controls[2]->GetControl(), nullptr);
  // A node whose class was refused takes no width in the text, even though the document asked for
  // 30.
  EXPECT_EQ(f.Measure(*controls[1], TRect{0, 0, 400, 300}).Width(), 0);
}

TEST(EmbdControlTest, WithoutAControlABoxOfTheSizeIsDrawn) {
  TEmbdFixture f;
  TKLXEmbdControl box(nullptr, u"TNoSuchClass", u"x", u"12", u"7", nullptr);
  box.Render(f.Canvas(), TRect{10, 20, 100, 100}, TPoint{0, 0}, &f.DefFont, clRed, false, true, false);
  // The box starts at the corner of the given rectangle and takes the size of the node: 10 + 12 =
  // 22 and 20 + 7 = 27. The far corner at 100 doesn't stretch it.
  EXPECT_EQ(f.InkOf(clRed, TRect{0, 0, 200, 200}), (TRect{10, 20, 22, 27}));
  // Sizes that are no numbers are taken as not given.
  TKLXEmbdControl odd(nullptr, u"TEdit", u"x", u"wide", u"", nullptr);
  // With neither a usable size nor a control to ask, width and height are 1.
  EXPECT_EQ(odd.GetWidth(), 1);
  EXPECT_EQ(odd.GetHeight(), 1);
}

TEST(EmbdControlTest, DrawingMovesAndShowsTheControl) {
  TEmbdFixture f;
  f.Load(u"<p><input>");
  auto controls = f.Controls();
  ASSERT_EQ(controls.size(), 1u);
  TControl* c = controls[0]->GetControl();
  ASSERT_NE(c, nullptr);
  // Measuring creates the control hidden; only drawing gives it a place and shows it.
  EXPECT_FALSE(c->GetVisible());
  controls[0]->Render(f.Canvas(), TRect{15, 25, 200, 200}, TPoint{5, 5}, &f.DefFont, clWhite, false, true, false);
  EXPECT_TRUE(c->GetVisible());
  // The position is the rectangle's corner plus the offset point: 15 + 5 = 20 across and 25 + 5 =
  // 30 down.
  EXPECT_EQ(c->GetLeft(), 20);
  EXPECT_EQ(c->GetTop(), 30);
}

TEST(EmbdControlTest, ControlsAreWrittenWithTheirSizes) {
  TKLXEmbdControl node(nullptr, u"TEdit", u"n", u"", u"15", nullptr);
  std::unique_ptr<TKLXBaseText> copy(node.Clone());
  EXPECT_EQ(static_cast<TKLXEmbdControl*>(copy.get())->GetControlClass(), u"TEdit");
  EXPECT_EQ(static_cast<TKLXEmbdControl*>(copy.get())->GetHeight(), 15);
  // The clone carries the class and sizes as data but has no control of its own.
  EXPECT_EQ(static_cast<TKLXEmbdControl*>(copy.get())->GetControl(), nullptr);
}

}  // namespace
