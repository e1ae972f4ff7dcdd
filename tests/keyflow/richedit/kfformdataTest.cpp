// Form data naming the bevel frame, the input method, the dock and gesture
// events and the rich edit's clipboard question: read into the controls,
// bound to the form's methods, written back, and left out of the text while
// they hold their defaults.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "keyflow/edits/KFDBEdit.h"
#include "keyflow/edits/kfdatetimepicker.h"
#include "keyflow/richedit/kfdbrichedit.h"
#include "platform/classes/ClassRegistry.h"
#include "platform/classes/Filer.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/vcl/Forms.h"
#include "tests/platform/vcl/StdCtrlsTestSupport.h"

namespace {

// The tests read form text into a TEntryForm, inspect the controls it created, and turn the form
// back into text. The event handlers append a line to log, which shows which method an event
// reached and with what arguments. Reading depends on two registrations made beforehand: the
// handler names published below the class, and the control classes the fixture registers in SetUp.
// The tests then cover a full round trip, the omission of defaults and the refusal of unknown
// names.
class TEntryForm : public TForm {
  ORV_CLASS(TEntryForm, TForm)

 public:
  explicit TEntryForm(TComponent* AOwner) : TForm(AOwner) {}
  std::vector<std::string> log;
  void EditStartDock(TObject*, TDragDockObject*) { log.push_back("start dock"); }
  // The target is only tested for null, so any object counts as a site: the date picker with 3 and
  // 4 gives "end dock site 3,4".
  void EditEndDock(TObject*, TObject* target, int x, int y) {
    log.push_back("end dock " + std::string(target ? "site" : "none") + " " + std::to_string(x) + "," +
                  std::to_string(y));
  }
  void EditGesture(TObject*, const TGestureEventInfo& info, bool& handled) {
    log.push_back("gesture " + std::to_string(info.GestureID));
    handled = true;
  }
  // Answers through the reference: the caller passes true and finds false afterwards, which shows
  // that the handler really ran.
  void RichSaveClipboard(TObject*, int objects, int chars, bool& save) {
    log.push_back("save clipboard " + std::to_string(objects) + "/" + std::to_string(chars));
    save = false;
  }
};

}  // namespace

// The quoted names are the ones form text puts after an event, as in "OnEndDock = EditEndDock".
// Each must stay equal to the name used in kForm, and the template argument must be the event type
// whose signature the method has.
ORV_COMPONENT_IMPL_PUBLISHED(TEntryForm, TForm) {
  p.Method<TStartDockEvent>("EditStartDock", &TEntryForm::EditStartDock);
  p.Method<TEndDragEvent>("EditEndDock", &TEntryForm::EditEndDock);
  p.Method<TGestureEvent>("EditGesture", &TEntryForm::EditGesture);
  p.Method<TRichEditSaveClipboard>("RichSaveClipboard", &TEntryForm::RichSaveClipboard);
}

namespace {

// Edit1 sets every name under test, Date1 an empty edge set, and Rich1 a single event, so that its
// other events can be checked to stay unset. The input method names mix scripts, and U+1F524 needs
// two UTF-16 units, so splitting or narrowing the text would show.
const char16_t* const kForm =
    u"object EntryForm: TEntryForm\n"
    u"  object Edit1: TkfDBEdit\n"
    u"    Left = 8\n"
    u"    Top = 8\n"
    u"    Width = 120\n"
    u"    Height = 21\n"
    u"    BevelEdges = [beTop, beBottom]\n"
    u"    BevelKind = bkFlat\n"
    u"    ImeName = 'Polski (programisty) \u0105\u0119\u0142 \u65e5\u672c\u8a9e \U0001F524'\n"
    u"    OnStartDock = EditStartDock\n"
    u"    OnEndDock = EditEndDock\n"
    u"    OnGesture = EditGesture\n"
    u"  end\n"
    u"  object Date1: TkfDBDateTimePicker\n"
    u"    Left = 8\n"
    u"    Top = 40\n"
    u"    BevelEdges = []\n"
    u"    BevelKind = bkTile\n"
    u"    ImeName = '\u0420\u0443\u0441\u0441\u043a\u0430\u044f'\n"
    u"  end\n"
    u"  object Rich1: TkfDBRichEdit\n"
    u"    Left = 8\n"
    u"    Top = 70\n"
    u"    OnSaveClipboard = RichSaveClipboard\n"
    u"  end\n"
    u"end\n";

class KfFormData : public ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    // SetUp runs before each test and nothing here unregisters the classes, so one that is already
    // known is skipped.
    for (TClass c : {TkfDBEdit::StaticClass(), TkfDBDateTimePicker::StaticClass(), TkfDBRichEdit::StaticClass()})
      if (!GetClass(c->ClassName())) RegisterClass(c);
  }
  static std::unique_ptr<TEntryForm> Read(const String& text) {
    std::unique_ptr<TEntryForm> form(CreateComponent<TEntryForm>(nullptr));
    form->ReadFormText(text);
    return form;
  }
  // The result is null both when the name is missing and when the component has another class.
  // EXPECT_NE records the failure but does not stop, so callers check the pointer before using it.
  // The form keeps the component; the pointer must not outlive it.
  template <typename C>
  static C* Find(TEntryForm* form, const char16_t* name) {
    auto* c = dynamic_cast<C*>(form->FindComponent(name));
    EXPECT_NE(c, nullptr) << StringToUtf8(name);
    return c;
  }
};

// Read, then written and read again: the second form holds what the first did.
TEST_F(KfFormData, ReadsAndWritesBackBevelImeDockGestureAndClipboard) {
  std::unique_ptr<TEntryForm> first = Read(kForm);
  const String written = ComponentToText(first.get());
  std::unique_ptr<TEntryForm> second = Read(written);
  // The same checks run on both forms: a value lost in reading already fails on the first, one
  // lost only in writing fails on the second.
  for (TEntryForm* form : {first.get(), second.get()}) {
    SCOPED_TRACE(form == first.get() ? "as read" : "written back");
    auto* edit = Find<TkfDBEdit>(form, u"Edit1");
    auto* date = Find<TkfDBDateTimePicker>(form, u"Date1");
    auto* rich = Find<TkfDBRichEdit>(form, u"Rich1");
    ASSERT_TRUE(edit && date && rich) << StringToUtf8(written);
    EXPECT_EQ(edit->GetBevelEdges(), (TBevelEdges{beTop, beBottom}));
    EXPECT_EQ(edit->GetBevelKind(), bkFlat);
    EXPECT_EQ(edit->GetImeName(), u"Polski (programisty) \u0105\u0119\u0142 \u65e5\u672c\u8a9e \U0001F524");
    EXPECT_EQ(date->GetBevelEdges(), TBevelEdges{}) << "an empty set differs from the default and is kept";
    EXPECT_EQ(date->GetBevelKind(), bkTile);
    EXPECT_EQ(date->GetImeName(), u"\u0420\u0443\u0441\u0441\u043a\u0430\u044f");

    // The events call the form's methods they name.
    form->log.clear();
    // The handlers are called directly below, so an unbound one has to end the test here.
    ASSERT_TRUE(edit->OnStartDock && edit->OnEndDock && edit->OnGesture && rich->OnSaveClipboard);
    edit->OnStartDock(edit, nullptr);
    edit->OnEndDock(edit, date, 3, 4);
    bool handled = false;
    edit->OnGesture(edit, TGestureEventInfo{7, TPoint{1, 2}}, handled);
    EXPECT_TRUE(handled);
    bool save = true;
    rich->OnSaveClipboard(rich, 1, 20, save);
    EXPECT_FALSE(save);
    EXPECT_EQ(form->log, (std::vector<std::string>{"start dock", "end dock site 3,4", "gesture 7",
                                                   "save clipboard 1/20"}));
    EXPECT_EQ(rich->OnStartDock, nullptr) << "handlers belong to the control that names them";
  }
}

// Controls left at their defaults write none of these names.
TEST_F(KfFormData, DefaultsAreNotWritten) {
  std::unique_ptr<TEntryForm> form = Read(
      u"object EntryForm: TEntryForm\n"
      u"  object Edit1: TkfDBEdit\n"
      u"  end\n"
      u"  object Date1: TkfDBDateTimePicker\n"
      u"  end\n"
      u"end\n");
  auto* edit = Find<TkfDBEdit>(form.get(), u"Edit1");
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->GetBevelEdges(), (TBevelEdges{beLeft, beTop, beRight, beBottom}));
  EXPECT_EQ(edit->GetBevelKind(), bkNone);
  // Both controls are in this one text, so a name written for either of them fails the search.
  const String written = ComponentToText(form.get());
  for (const char16_t* name :
       {u"BevelEdges", u"BevelKind", u"ImeName", u"OnStartDock", u"OnEndDock", u"OnGesture"})
    EXPECT_EQ(written.find(name), String::npos) << StringToUtf8(name) << "\n" << StringToUtf8(written);
}

// A name the type does not have is refused, not taken as an empty set or the first kind.
TEST_F(KfFormData, UnknownEdgeOrKindIsRefused) {
  for (const char16_t* line : {u"    BevelEdges = [beTop, beMiddle]\n", u"    BevelKind = bkRaised\n"}) {
    SCOPED_TRACE(StringToUtf8(line));
    // Created outside the expectation, so that only reading the text can satisfy it. In the first
    // case beTop is valid and beMiddle is not: the whole line has to fail rather than leave a set
    // holding just beTop.
    std::unique_ptr<TEntryForm> form(CreateComponent<TEntryForm>(nullptr));
    EXPECT_ANY_THROW(form->ReadFormText(String(u"object EntryForm: TEntryForm\n  object Edit1: TkfDBEdit\n") + line +
                                        u"  end\nend\n"));
  }
}

}  // namespace
