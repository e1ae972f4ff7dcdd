// The face controller: state resolution, appearance per state, styles on
// state changes, the setting-object pool and the stored forms.
#include "klx/controls/KLXFaceController.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "klx/controls/KLXStyleMan.h"
#include "klx/core/KLX3DCaption.h"
#include "platform/classes/Filer.h"
#include "platform/rtl/Streams.h"
#include "platform/vcl/ExtCtrls.h"

namespace {

// A control whose conditions the test sets; the edit and pressed states are
// offered only when asked for.
class TFaceBox : public TPanel, public IKLXFaceControlled, public IKLXEditState, public IKLXPressedState {
 public:
  // The two flags settle for the object's whole life which optional interfaces QueryInterface
  // hands out.
  TFaceBox(TComponent* owner, bool editState, bool pressedState)
      : TPanel(owner), FEdit(editState), FPressed(pressedState) {}

  bool focused = false, mouse = false, enabled = true, pressed = false, modified = false, readOnly = false,
       error = false;
  TKLXFaceController* assigned = nullptr;

  bool IsFocused() override { return focused; }
  bool IsMouseAbove() override { return mouse; }
  bool IsTransparent() override { return true; }
  bool IsCtlXP() override { return false; }
  bool IsCtl3D() override { return true; }
  bool IsEnabled() override { return enabled; }
  // A fixed answer, separate from the panel's stored colour. A query that falls back to the
  // control gives teal, while an applied style shows only in TPanel::GetColor.
  TColor GetColor() override { return clTeal; }
  // The control's half of the link: it registers itself with the controller and keeps the pointer,
  // so a test can see that the controller reached it.
  void AssignFaceController(TKLXFaceController* Value) override {
    assigned = Value;
    Value->RegisterControl(this);
  }
  bool IsModified() override { return modified; }
  bool IsReadOnly() override { return readOnly; }
  bool IsError() override { return error; }
  bool IsPressed() override { return pressed; }

  // The class always derives from the edit and pressed interfaces, so a dynamic_cast would find
  // them in every box. Only a query through this method respects the flags; a refused one goes on
  // to TPanel.
  long QueryInterface(const TGUID& iid, void** obj) override {
    if (ORV_QUERY_INTERFACES(iid, obj, IKLXFaceControlled)) return S_OK;
    if (FEdit && ORV_QUERY_INTERFACES(iid, obj, IKLXEditState)) return S_OK;
    if (FPressed && ORV_QUERY_INTERFACES(iid, obj, IKLXPressedState)) return S_OK;
    return TPanel::QueryInterface(iid, obj);
  }
  // The interfaces and TPanel both declare the reference counting, so these overrides send every
  // call to TPanel's.
  int _AddRef() override { return TPanel::_AddRef(); }
  int _Release() override { return TPanel::_Release(); }

 private:
  bool FEdit, FPressed;
};

TEST(KLXFaceController, StateResolutionByPriority) {
  // The rows set conflicting conditions to show which one wins: disabled beats everything, error
  // beats focus, and focus beats both hot and read-only. The first two fields choose the
  // interfaces the box offers.
  struct Case {
    bool edit, press;
    bool focused, mouse, enabled, pressed, modified, readOnly, error;
    const char16_t* state;
  } cases[] = {
      {true, true, true, true, true, false, false, false, false, u"Focused"},
      {true, true, false, true, true, false, false, false, false, u"Hot"},
      {true, true, true, true, false, true, true, true, true, u"Disabled"},
      {true, true, true, false, true, false, false, true, false, u"Focused"},
      {true, true, false, false, true, false, false, true, false, u"ReadOnly"},
      {true, true, true, false, true, false, false, false, true, u"Error"},
      {true, true, false, false, true, true, false, false, false, u"Pressed"},
      {true, true, false, false, true, false, true, false, false, u"Modified"},
      {true, true, false, false, true, false, false, false, false, u"Normal"},
      // Without the edit and pressed interfaces those conditions never hold.
      {false, false, false, false, true, true, true, true, true, u"Normal"},
  };
  for (const Case& c : cases) {
    TFaceBox box(nullptr, c.edit, c.press);
    box.focused = c.focused, box.mouse = c.mouse, box.enabled = c.enabled, box.pressed = c.pressed;
    box.modified = c.modified, box.readOnly = c.readOnly, box.error = c.error;
    // Resolution is static: it needs only the control and no controller with states of its own.
    const TKLXStateEntry* entry = TKLXFaceController::ResolveState(&box);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->name, c.state);
  }
}

// A controller with a style manager and a hot state.
struct FaceFixture : ::testing::Test {
  // Owns the three objects below and frees them. It is declared first because their initializers
  // take it as owner.
  TComponent form{nullptr};
  TKLXFaceController* controller = new TKLXFaceController(&form);
  TKLXStyleManager* styles = new TKLXStyleManager(&form);
  TFaceBox* box = new TFaceBox(&form, true, true);

  FaceFixture() {
    // Besides the default section there are two styles that differ in colour, Blue in blue and
    // Blue.hot in red, so the colour of the box tells which one was applied last.
    const std::string text =
        "[(Default)]\r\nColor:TColor=clWindow\r\n[Blue]\r\nColor:TColor=clBlue\r\n"
        "[Blue|Blue.hot]\r\nColor:TColor=clRed\r\n";
    TMemoryStream stream;
    stream.WriteBuffer(text.data(), static_cast<Integer>(text.size()));
    // Loading starts at the current position, which after the write is the end of the text.
    stream.SetPosition(0);
    styles->LoadFromStream(&stream);
    controller->SetStyleName(u"Blue");
    controller->FillControlList();
    // By now the styles are loaded, the style name is set and the box is registered, so linking
    // the manager can colour the box at once.
    controller->SetStyleManager(styles);
  }
  // Adds a state and gives it the kind registered under the name. A name that is not in the
  // registry leaves the new state with its default kind.
  TKLXCFCStateObject* AddState(const char16_t* name) {
    TKLXCFCStateObject* state = controller->GetStates()->Add();
    for (const TKLXStateEntry& e : KLXStateRegistry())
      if (e.name == name) state->setKind(e.sl);
    return state;
  }
  // Sets the mouse flag and reports the change by hand, since nothing else tells the controller
  // about it. The result is the panel's stored colour, because the box's own GetColor is fixed.
  TColor Hover(bool above) {
    box->mouse = above;
    controller->StateChanged(box);
    return box->TPanel::GetColor();
  }
};

TEST_F(FaceFixture, LinkingAppliesTheBaseStyle) {
  EXPECT_EQ(box->assigned, controller);
  EXPECT_EQ(box->TPanel::GetColor(), clBlue);
  // A changed style reaches the linked control.
  styles->WritePropValue(u"Blue", u"Color", u"TColor", static_cast<Integer>(clGreen));
  EXPECT_EQ(box->TPanel::GetColor(), clGreen);
}

TEST_F(FaceFixture, StateStylesOnStateChanges) {
  // No hot state: a mouse-enter re-applies the base style.
  box->SetColor(clBlack);
  // Black serves as a marker: it disappears only if a style was applied.
  EXPECT_EQ(Hover(true), clBlue);
  // A hot state without a style object applies nothing.
  TKLXCFCStateObject* hot = AddState(u"Hot");
  // Back to the marker. If black survives the hover, neither the hot style nor the base style was
  // applied.
  box->SetColor(clBlack);
  EXPECT_EQ(Hover(true), clBlack);
  // With a style object the state style applies, and leaving restores the base.
  auto* style = new TKLXStyleObject(nullptr);
  style->SetStyleName(u"Blue.hot");
  // The object has to be in the controller's pool first, because a state refuses objects from
  // outside it.
  controller->AddSettingObject(style);
  EXPECT_TRUE(hot->Add(style, false));
  EXPECT_EQ(Hover(true), clRed);
  EXPECT_EQ(Hover(false), clBlue);
}

TEST_F(FaceFixture, AppearanceQueriesFollowTheState) {
  TKLXCFCStateObject* focused = AddState(u"Focused");
  auto* font = new TFont;
  auto* colour = new TKLXColorObject(nullptr);
  colour->SetColor(clYellow);
  auto* settings = new TKLXCtlSettings(nullptr);
  settings->SetCtlXP(false);
  settings->SetTransparent(false);
  // Each object goes into the pool and then into the state. They are of three different classes,
  // so none takes another's place.
  for (TPersistent* o : std::initializer_list<TPersistent*>{font, colour, settings}) {
    controller->AddSettingObject(o);
    focused->Add(o, false);
  }
  // Not focused: the control's own answers.
  EXPECT_EQ(controller->GetFont(box), nullptr);
  // The state exists but does not hold yet, so the colour is the box's own answer.
  EXPECT_EQ(controller->GetBackColor(box), clTeal);
  EXPECT_TRUE(controller->GetTransparent(box));
  box->focused = true;
  EXPECT_EQ(controller->GetFont(box), font);
  // The state has no 3D font object, so even while it holds there is none to return.
  EXPECT_EQ(controller->GetFont3D(box), nullptr);
  EXPECT_EQ(controller->GetBackColor(box), clYellow);
  // The box itself answers true, so false can only come from the settings object.
  EXPECT_FALSE(controller->GetTransparent(box));
  EXPECT_FALSE(controller->GetBorderCtlXP(box));
  EXPECT_TRUE(controller->GetBorderCtl3D(box));
  EXPECT_FALSE(controller->Paint(box));

  // Removing a setting object takes it out of the states too.
  controller->RemoveSettingObject(colour);
  // The box is still focused, but with the colour object gone from the state the query falls back
  // to the box.
  EXPECT_EQ(controller->GetBackColor(box), clTeal);
  // A plain component answers as having no condition at all.
  TPanel plain(nullptr);
  EXPECT_EQ(controller->GetBackColor(&plain), clBackground);
}

TEST(KLXCFCSettingObjects, NamesAndOneObjectPerClassInAState) {
  TKLXFaceController controller(nullptr);
  TKLXCFCSettingObjects* pool = controller.GetSettings();
  pool->Add(new TKLXColorObject(nullptr), u"TKLXBevel0");
  pool->Add(new TKLXColorObject(nullptr), u"tklxbevel1");
  // Number 0 is taken as written and number 1 in other letter case. Getting 2 shows that names are
  // compared without regard to case.
  EXPECT_EQ(pool->UniqueName(u"TKLXBevel"), u"TKLXBevel2");
  // Add returns the new index, which Names turns into the generated name. Fonts count from 0
  // although the pool already holds two objects of another class.
  EXPECT_EQ(pool->Names(pool->Add(cfcFont)), u"TFont0");
  EXPECT_EQ(pool->Names(pool->Add(cfcFont)), u"TFont1");
  // An unknown class or a null object gives -1 and adds nothing, so the fonts stay at 2 and 3.
  EXPECT_EQ(pool->Add(cfcUnknown), -1);
  EXPECT_EQ(pool->Add(nullptr, u"x"), -1);
  // The second argument asks for the exact class: the colour object at 0 passes as a TKLXObject
  // only without it. The search includes the index it starts from, so starting at 3 finds the font
  // at 3.
  EXPECT_EQ(pool->FindInstanceOf(TKLXObject::StaticClass(), false, 0), 0);
  EXPECT_EQ(pool->FindInstanceOf(TKLXObject::StaticClass(), true, 0), -1);
  EXPECT_EQ(pool->FindInstanceOf(TFont::StaticClass(), true, 3), 3);

  TKLXCFCStateObject* state = controller.GetStates()->Add();
  TPersistent* first = pool->Objects(2);
  TPersistent* second = pool->Objects(3);
  EXPECT_TRUE(state->Add(first, false));
  // A state holds one object per class. Without the replace flag a second font is refused; with
  // it, the second takes the place of the first and the count stays 1.
  EXPECT_FALSE(state->Add(second, false));
  EXPECT_EQ(state->GetSettings()->GetObjects(0), first);
  EXPECT_TRUE(state->Add(second, true));
  EXPECT_EQ(state->GetSettings()->GetCount(), 1);
  EXPECT_EQ(state->GetSettings()->GetStrings(0), u"TFont1");
  // The lookup goes by class and gives -1 when the state has no object of that class.
  EXPECT_EQ(state->IndexOfSetting(cfcFont), 0);
  EXPECT_EQ(state->IndexOfSetting(cfcColor), -1);
  TFont foreign;
  // Even with replacing allowed, a font that was never added to the pool is turned down.
  EXPECT_FALSE(state->Add(&foreign, true));

  EXPECT_EQ(TKLXCtlSettings(nullptr).GetSetStr(), u"Transp.: False, CtlXP: True");
}

// A "Kind" entry written by hand: a list of integers.
std::unique_ptr<TKLXFaceController> LoadKinds(const std::vector<std::vector<int>>& kinds) {
  TKLXFaceController source(nullptr);
  TMemoryStream stream;
  {
    // The writer buffers its output and flushes it when destroyed, so the block must end before
    // the stream is read.
    TWriter writer(&stream);
    writer.WriteValue(vaCollection);
    for (const auto& kind : kinds) {
      // Each item is a list of properties, and the value of Kind is a list inside it. That is why
      // two list ends follow the integers: the first closes the value, the second the item.
      writer.WriteValue(vaList);
      writer.WriteStr(u"Kind");
      writer.WriteListBegin();
      for (int v : kind) writer.WriteInteger(v);
      writer.WriteListEnd();
      writer.WriteListEnd();
    }
    // Closes the collection after its last item.
    writer.WriteListEnd();
  }
  auto controller = std::make_unique<TKLXFaceController>(nullptr);
  stream.SetPosition(0);
  TReader reader(&stream);
  reader.ReadCollection(controller->GetStates());
  return controller;
}

TEST(KLXCFCStateObject, StoredKindsAreNormalised) {
  // The first list has an eighth value, which is dropped. The third is filled up to 0, 0, 0, 0, 0,
  // 1, 0 and the fourth to 2, 2, 0, 0, 0, 0, 0; like the seven ones of the second, both end up as
  // the normal kind.
  auto controller = LoadKinds({{2, 1, 0, 0, 2, 2, 2, 9}, {1, 1, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 1}, {2, 2}});
  TKLXCFCStateObjects* states = controller->GetStates();
  ASSERT_EQ(states->Count(), 4);
  const TKLXStateList hot = {2, 1, 0, 0, 2, 2, 2}, normal = {2, 2, 2, 2, 2, 2, 2};
  EXPECT_EQ(states->Items(0)->getKind(), hot);
  EXPECT_EQ(states->Items(1)->getKind(), normal);
  EXPECT_EQ(states->Items(2)->getKind(), normal);  // short lists are zero-filled first
  EXPECT_EQ(states->Items(3)->getKind(), normal);
  // The lookup compares whole kinds and returns the item's index, here that of the one state that
  // stayed hot.
  EXPECT_EQ(states->ItemByKind(hot), 0);
}

TEST(KLXFaceController, FileAndFormDataRoundTrip) {
  TKLXFaceController source(nullptr);
  auto* colour = new TKLXColorObject(nullptr);
  colour->SetColor(clNavy);
  source.AddSettingObject(colour);
  auto* style = new TKLXStyleObject(nullptr);
  style->SetStyleName(u"Blue.hot");
  source.AddSettingObject(style);
  TKLXCFCStateObject* hot = source.GetStates()->Add();
  hot->setKind({2, 1, 0, 0, 2, 2, 2});
  // The state refers to objects of the pool, so both have to be added there before this.
  hot->Add(colour, false);
  hot->Add(style, false);

  const std::string path = ::testing::TempDir() + "klx-face.cfc";
  source.SaveToFile(Utf8ToString(path));
  TKLXFaceController loaded(nullptr);
  loaded.LoadFromFile(Utf8ToString(path));
  // The file is needed only for the load and is removed before the checks, so a failing check
  // leaves nothing behind.
  std::remove(path.c_str());
  ASSERT_EQ(loaded.GetSettings()->Count(), 2);
  ASSERT_EQ(loaded.GetStates()->Count(), 1);
  TKLXCFCStateObject* state = loaded.GetStates()->Items(0);
  EXPECT_EQ(state->getKind(), hot->getKind());
  ASSERT_EQ(state->GetSettings()->GetCount(), 2);
  auto* loadedColour = dynamic_cast<TKLXColorObject*>(state->GetSettings()->GetObjects(0));
  // Stops here if the first object is of another class, as the next line would go through a null
  // pointer.
  ASSERT_NE(loadedColour, nullptr);
  EXPECT_EQ(loadedColour->GetColor(), clNavy);
  // Comparing pointers shows that the loaded state refers to the pool's own object and not to a
  // second copy of it.
  EXPECT_EQ(loadedColour, loaded.GetSettings()->Objects(0));

  // The pool also travels in the controller's form data.
  TMemoryStream form;
  WriteComponentToStream(&form, &source);
  form.SetPosition(0);
  TKLXFaceController read(nullptr);
  ReadComponentFromStream(&form, &read);
  EXPECT_EQ(read.GetSettings()->Count(), 2);
  ASSERT_EQ(read.GetStates()->Count(), 1);
  // As with the file, the state's second setting has to be the very object in the pool that was
  // read.
  EXPECT_EQ(read.GetStates()->Items(0)->GetSettings()->GetObjects(1), read.GetSettings()->Objects(1));

  // A file whose second part is not a collection.
  const std::string bad = ::testing::TempDir() + "klx-face-bad.cfc";
  {
    // The block closes the file before it is loaded; the writer is destroyed ahead of the stream,
    // so its bytes get there in time.
    TFileStream stream(Utf8ToString(bad), fmCreate);
    // The first part is a proper pool, so loading gets past it and fails only at the integer
    // standing where the states should begin.
    source.GetSettings()->SaveToStream(&stream);
    TWriter writer(&stream);
    writer.WriteInteger(5);
  }
  EXPECT_THROW(loaded.LoadFromFile(Utf8ToString(bad)), EReadError);
  std::remove(bad.c_str());
}

}  // namespace
