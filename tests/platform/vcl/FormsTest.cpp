/*
 * Runs forms as a program would: they are built in code or read from form data, driven by posted
 * messages, injected clicks and keys and a clock moved by hand, then checked for focus, event
 * order and ownership. ShowModal returns only when the dialog ends, so modal tests act from inside
 * it: OnShow posts WM_USER and a replaced window procedure answers it. Screen, Application and the
 * class registry are shared between tests, so handlers set on Screen and Application are cleared
 * again and TDataSwatch is unregistered after use.
 */
#include <algorithm>

#include "platform/classes/ClassRegistry.h"
#include "platform/classes/Filer.h"
#include "platform/classes/TypInfo.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/Streams.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/ExtCtrlsTimer.h"
#include "platform/vcl/ScrollBox.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/Menus.h"
#include "tests/platform/vcl/VclTestSupport.h"

using Forms = VclTest;

namespace {

// A form class with published methods that form data binds events to.
class TOrderForm : public TForm {
  ORV_CLASS(TOrderForm, TForm)

 public:
  explicit TOrderForm(TComponent* AOwner) : TForm(AOwner) {}
  std::vector<std::string> log;
  // Filled while form data is read, when an object of this name is created; it stays null until
  // then.
  TSwatch* Swatch = nullptr;
  // The three handlers only log, so a test can tell which method an event was bound to.
  void FormCreate(TObject*) { log.push_back("create"); }
  void SwatchClick(TObject*) { log.push_back("click"); }
  void TimerTick(TObject*) { log.push_back("tick"); }
};

// A windowless control form data can create.
class TDataSwatch : public TSwatch {
  ORV_CLASS(TDataSwatch, TSwatch)

 public:
  explicit TDataSwatch(TComponent* AOwner) : TSwatch(AOwner) {}
};

}  // namespace

// Form data binds events through these strings, so they must match the names written in the data,
// as in "OnClick = SwatchClick".
ORV_COMPONENT_IMPL_PUBLISHED(TOrderForm, TForm) {
  p.Method<TNotifyEvent>("FormCreate", &TOrderForm::FormCreate);
  p.Method<TNotifyEvent>("SwatchClick", &TOrderForm::SwatchClick);
  p.Method<TNotifyEvent>("TimerTick", &TOrderForm::TimerTick);
  p.Field("Swatch", reinterpret_cast<TSwatch* TOrderForm::*>(&TOrderForm::Swatch));
}
ORV_COMPONENT_IMPL(TDataSwatch, TSwatch)

TEST_F(Forms, ShowModalRunsUntilAModalResultAndDisablesTheOtherForms) {
  TForm* main = ShownForm();
  TForm* dialog = NewForm();
  dialog->SetBounds(150, 150, 200, 100);
  bool mainEnabledDuring = true;
  // Runs inside ShowModal, the one moment at which the test can see the main form disabled.
  dialog->OnShow = [&](TObject*) {
    mainEnabledDuring = IsWindowEnabled(main->GetHandle()) != 0;
    // Posted rather than handled on the spot, so the result is set once the modal loop is fetching
    // messages.
    PostMessage(dialog->GetHandle(), WM_USER, 0, 0);
  };
  // Kept so that the replacement can pass messages on and the original can be put back at the end.
  auto previous = dialog->GetWindowProc();
  dialog->SetWindowProc([&, previous](TMessage& m) {
    if (m.Msg == WM_USER) dialog->SetModalResult(mrYes);
    previous(m);
  });
  EXPECT_EQ(dialog->ShowModal(), mrYes);
  EXPECT_FALSE(mainEnabledDuring);
  EXPECT_TRUE(IsWindowEnabled(main->GetHandle()));
  EXPECT_FALSE(dialog->GetVisible());
  EXPECT_FALSE(dialog->GetFormState().Contains(fsModal));

  // A close query that refuses keeps the dialog open until it agrees.
  int queries = 0;
  dialog->OnShow = [&](TObject*) { PostMessage(dialog->GetHandle(), WM_USER, 0, 0); };
  // The first query makes queries 1 and refuses, then posts WM_USER again to set the result anew;
  // the second makes it 2 and agrees.
  dialog->OnCloseQuery = [&](TObject*, bool& canClose) {
    canClose = ++queries > 1;
    if (!canClose) PostMessage(dialog->GetHandle(), WM_USER, 0, 0);
  };
  EXPECT_EQ(dialog->ShowModal(), mrYes);
  EXPECT_EQ(queries, 2);

  // Close in a modal form answers mrCancel; a visible form cannot be made modal.
  dialog->OnCloseQuery = nullptr;
  dialog->OnShow = [&](TObject*) { dialog->Close(); };
  EXPECT_EQ(dialog->ShowModal(), mrCancel);
  dialog->OnShow = nullptr;
  dialog->Show();
  // The form is visible from the Show call above, which is what ShowModal refuses.
  EXPECT_THROW(dialog->ShowModal(), EInvalidOperation);
  // The replacement captures locals by reference, and the form outlives them.
  dialog->SetWindowProc(previous);
}

TEST_F(Forms, AClosedModalFormGivesTheKeyboardBackToTheFormActiveBefore) {
  // A form with a focused edit opens a dialog, which opens another; each is
  // closed by a click on its button, and typing goes on where it was.
  TForm* owner = ShownForm();
  auto* ownerEdit = PutOn<TEdit>(owner, 10, 10, 100, 22);
  ownerEdit->SetFocus();
  struct Dialog {
    TForm* form;
    TEdit* edit;
    TButton* ok;
  };
  // The button is created before the edit and so comes first in the tab order; a dialog that
  // should start in its edit needs SetActiveControl.
  auto modal = [&](int left) {
    TForm* dialog = NewForm();
    dialog->SetBorderStyle(bsNone);
    dialog->SetBounds(left, 400, 200, 100);
    auto* ok = PutOn<TButton>(dialog, 10, 50, 80, 25);
    ok->SetModalResult(mrOk);
    return Dialog{dialog, PutOn<TEdit>(dialog, 10, 10, 100, 22), ok};
  };
  const Dialog outer = modal(450);
  const Dialog inner = modal(700);
  outer.form->SetActiveControl(outer.edit);
  TModalResult innerResult = mrNone;
  outer.form->OnShow = [&](TObject*) { PostMessage(outer.form->GetHandle(), WM_USER, 0, 0); };
  auto previous = outer.form->GetWindowProc();
  outer.form->SetWindowProc([&, previous](TMessage& m) {
    if (m.Msg != WM_USER) return previous(m);
    // Has to be given before ShowModal, which returns only after the inner dialog closes; the
    // click then lands on the button once that dialog is up.
    Click(inner.ok, 5, 5);
    innerResult = inner.form->ShowModal();
    EXPECT_EQ(GetActiveWindow(), outer.form->GetHandle()) << "the outer dialog is active again";
    // The keys go ahead of the click that closes the outer dialog, so they reach whatever has the
    // focus after the inner one is gone.
    TypeText(u"ab");
    Click(outer.ok, 5, 5);
  });
  EXPECT_EQ(outer.form->ShowModal(), mrOk);
  EXPECT_EQ(innerResult, mrOk);
  EXPECT_EQ(outer.edit->GetText(), u"ab") << "keys typed after the inner dialog closed";
  // With both dialogs closed, activation is back at the first form, and the next keys must reach
  // its edit without a click.
  EXPECT_EQ(GetActiveWindow(), owner->GetHandle());
  TypeText(u"cd");
  Pump();
  EXPECT_EQ(ownerEdit->GetText(), u"cd") << "keys typed after the outer dialog closed";
  outer.form->SetWindowProc(previous);
}

TEST_F(Forms, AShownFormGivesTheKeyboardToItsActiveControlElseItsFirstTabStop) {
  // Keys typed as soon as the form appears, without a click, land in the
  // control that has the focus; Enter then presses the default button.
  enum class TWant { First, Second };
  // One way of showing the dialog, together with the edit that should receive the typed keys.
  struct TCase {
    const char* name;
    bool modal;
    bool secondActive;    // ActiveControl chosen before showing
    bool firstDisabled;   // the first tab stop cannot take the focus
    TWant want;
  };
  const TCase cases[] = {
      {"modal, first tab stop", true, false, false, TWant::First},
      {"modal, active control", true, true, false, TWant::Second},
      {"modal, first tab stop disabled", true, false, true, TWant::Second},
      {"modeless, first tab stop", false, false, false, TWant::First},
      {"modeless, active control", false, true, false, TWant::Second},
  };
  // Another form is active beforehand, so the dialog has to take the keyboard over from it.
  ShownForm();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TForm* dialog = NewForm();
    dialog->SetBorderStyle(bsDialog);
    dialog->SetCaption(u"Eingabe");
    dialog->SetBounds(450, 300, 260, 160);
    // Made in another order than the tabs go, the first inside a panel.
    auto* second = PutOn<TEdit>(dialog, 10, 40, 120, 22);
    auto* panel = PutOn<TPanel>(dialog, 5, 5, 200, 30);
    auto* first = PutOn<TEdit>(panel, 5, 4, 120, 22);
    // Places the panel, and the first edit inside it, ahead of the second edit, although that one
    // was created earlier.
    panel->SetTabOrder(0);
    auto* ok = PutOn<TButton>(dialog, 10, 80, 80, 25);
    ok->SetDefault(true);
    ok->SetModalResult(mrOk);
    if (c.firstDisabled) first->SetEnabled(false);
    if (c.secondActive) dialog->SetActiveControl(second);
    TEdit* want = c.want == TWant::First ? first : second;
    if (c.modal) {
      dialog->OnShow = [&](TObject*) { PostMessage(dialog->GetHandle(), WM_USER, 0, 0); };
      auto previous = dialog->GetWindowProc();
      // The form handles the message first; the keys are typed only after that, from within the
      // modal loop.
      dialog->SetWindowProc([&, previous](TMessage& m) {
        previous(m);
        if (m.Msg != WM_USER) return;
        TypeText(u"abc");
        // Enter presses the default button, whose modal result ends the dialog with mrOk. The
        // fallback below answers mrCancel, so the ShowModal check fails if the key was lost.
        PressKey(VK_RETURN);
        Pump();
        // Keys that went nowhere leave the dialog open: it must not wait for ever.
        if (dialog->GetModalResult() == mrNone) dialog->SetModalResult(mrCancel);
      });
      EXPECT_EQ(dialog->ShowModal(), mrOk);
    } else {
      // No loop blocks here, so the focus can be checked directly and Enter is not needed.
      dialog->Show();
      TypeText(u"abc");
      Pump();
      EXPECT_TRUE(want->Focused());
    }
    EXPECT_EQ(want->GetText(), u"abc");
    // The other edit must stay empty, which rules out keys going to both or being split.
    EXPECT_EQ((want == first ? second : first)->GetText(), u"");
    dialog->Hide();
  }
}

TEST_F(Forms, AnActiveControlReadDisabledLeavesTheKeyboardToTheFirstTabStop) {
  // Form data may name a control that cannot take the focus (it is read
  // without that check): the keys typed as the form appears are not lost.
  if (!GetClass(u"TEdit")) RegisterClass(TEdit::StaticClass());
  auto* form = CreateComponent<TForm>(nullptr);
  form->ReadFormText(
      u"object Anmeldung: TForm\n"
      u"  Left = 450\n"
      u"  Top = 300\n"
      u"  ClientHeight = 100\n"
      u"  ClientWidth = 200\n"
      u"  ActiveControl = Locked\n"
      u"  object Name: TEdit\n"
      u"    Left = 10\n"
      u"    Top = 10\n"
      u"  end\n"
      u"  object Locked: TEdit\n"
      u"    Left = 10\n"
      u"    Top = 40\n"
      u"    Enabled = False\n"
      u"  end\n"
      u"end\n");
  auto* name = dynamic_cast<TEdit*>(form->FindComponent(u"Name"));
  ASSERT_NE(name, nullptr);
  form->Show();
  TypeText(u"abc");
  Pump();
  EXPECT_TRUE(name->Focused());
  // The form gives up the control named in the data and records the one that really took the
  // focus.
  EXPECT_EQ(form->GetActiveControl(), name);
  EXPECT_EQ(name->GetText(), u"abc");
  delete form;
}

TEST_F(Forms, CloseAsksFirstAndDoesWhatOnCloseSays) {
  struct Case {
    bool canClose;
    TCloseAction action;
    bool visibleAfter;
    bool freed;
  };
  // Covers a refused query, where the action is not carried out and the form stays, and then each
  // action after an agreed one.
  const Case cases[] = {
      {false, caHide, true, false},
      {true, caNone, true, false},
      {true, caHide, false, false},
      {true, caFree, false, true},
  };
  for (const Case& c : cases) {
    // Created without an owner: the test deletes it itself unless caFree has already done so.
    auto* form = new TForm(nullptr);
    bool destroyed = false;
    form->OnDestroy = [&](TObject*) { destroyed = true; };
    form->OnCloseQuery = [&](TObject*, bool& canClose) { canClose = c.canClose; };
    form->OnClose = [&](TObject*, TCloseAction& action) { action = c.action; };
    form->Show();
    Pump();
    form->Close();
    // Gives a deferred release time to happen; after caFree the form must not be touched again.
    Pump();
    EXPECT_EQ(destroyed, c.freed) << c.action;
    if (!c.freed) {
      EXPECT_EQ(form->GetVisible(), c.visibleAfter) << c.action;
      delete form;
    }
  }
}

TEST_F(Forms, FormsGetFocusEventsAndScreenFollowsTheActiveOne) {
  std::vector<std::string> log;
  TForm* first = ShownForm();
  TForm* second = NewForm();
  second->SetBounds(500, 100, 200, 100);
  // The only control on the form, so it is the tab stop expected to receive the focus.
  auto* box = new TBox(second);
  box->SetParent(second);
  first->OnDeactivate = [&](TObject*) { log.push_back("first deactivate"); };
  second->OnActivate = [&](TObject*) { log.push_back("second activate"); };
  second->OnShow = [&](TObject*) { log.push_back("second show"); };
  int formChanges = 0;
  Screen->OnActiveFormChange = [&](TObject*) { ++formChanges; };
  second->Show();
  Pump();
  // The new form is shown first, then the old one loses activation, and only then does the new one
  // gain it.
  EXPECT_EQ(log, (std::vector<std::string>{"second show", "first deactivate", "second activate"}));
  EXPECT_EQ(Screen->GetActiveForm(), second);
  EXPECT_EQ(Screen->Forms(0), second) << "the active form comes first";
  EXPECT_TRUE(box->Focused()) << "the first tab stop gets the focus";
  EXPECT_EQ(Screen->GetActiveControl(), box);
  EXPECT_GE(formChanges, 1);
  EXPECT_TRUE(Application->GetActive());
  // The handler refers to a local counter, while Screen lives on after the test.
  Screen->OnActiveFormChange = nullptr;
}

TEST_F(Forms, PositionPlacesTheFormWhenItIsFirstShown) {
  TForm* form = NewForm();
  form->SetBounds(0, 0, 200, 100);
  form->SetPosition(poScreenCenter);
  form->Show();
  Pump();
  const TRect area = Screen->GetWorkAreaRect();
  // Centred in the work area rather than the whole screen, so the area's own left and top are
  // added.
  EXPECT_EQ(form->GetLeft(), area.left + (area.Width() - 200) / 2);
  EXPECT_EQ(form->GetTop(), area.top + (area.Height() - 100) / 2);
  // Moved by the user, hidden and shown again: it stays where it was put.
  form->SetBounds(10, 20, 200, 100);
  // The position setting counts only for the first showing; applied again, it would move the form
  // back to the centre.
  form->Hide();
  form->Show();
  Pump();
  EXPECT_EQ(form->GetLeft(), 10);
}

TEST_F(Forms, ClientSizeIsTheAreaInsideTheFrame) {
  TForm* form = NewForm();
  // Setting the client size makes the window larger by its frame, so the outer width ends up above
  // 1008.
  form->SetClientWidth(1008);
  form->SetClientHeight(683);
  RECT r;
  GetClientRect(form->GetHandle(), &r);
  EXPECT_EQ(r.right, 1008);
  EXPECT_EQ(r.bottom, 683);
  EXPECT_GT(form->GetWidth(), 1008);
  form->SetCaption(u"Fenster");
  EXPECT_EQ(GetWindowText(form->GetHandle()), u"Fenster");
  // A dialog border has no sizing frame, and the caption set earlier must survive the change of
  // style.
  form->SetBorderStyle(bsDialog);
  EXPECT_EQ(GetWindowLong(form->GetHandle(), GWL_STYLE) & WS_THICKFRAME, 0);
  EXPECT_EQ(GetWindowText(form->GetHandle()), u"Fenster");
}

TEST_F(Forms, FormDataMakesChildrenAndBindsEventsByName) {
  // Form data creates children by class name, so the classes have to be registered before it is
  // read.
  RegisterClass(TDataSwatch::StaticClass());
  if (!GetClass(u"TPopupMenu")) RegisterClasses({TPopupMenu::StaticClass(), TMenuItem::StaticClass()});
  auto* form = CreateComponent<TOrderForm>(nullptr);
  // Swatch names Menu before the data has created it, so the reference can only be resolved once
  // the rest has been read.
  form->ReadFormText(
      u"object OrderForm: TOrderForm\n"
      u"  Left = 10\n"
      u"  Top = 20\n"
      u"  Caption = 'Bestellung'\n"
      u"  ClientHeight = 150\n"
      u"  ClientWidth = 250\n"
      u"  OnCreate = FormCreate\n"
      u"  object Swatch: TDataSwatch\n"
      u"    Left = 5\n"
      u"    Top = 6\n"
      u"    Width = 30\n"
      u"    Height = 10\n"
      u"    Align = alTop\n"
      u"    Cursor = crHandPoint\n"
      u"    OnClick = SwatchClick\n"
      u"    PopupMenu = Menu\n"
      u"  end\n"
      u"  object Menu: TPopupMenu\n"
      u"    object Item: TMenuItem\n"
      u"      Caption = '&Drucken'\n"
      u"    end\n"
      u"  end\n"
      u"end\n");
  EXPECT_EQ(form->GetCaption(), u"Bestellung");
  EXPECT_EQ(form->GetClientWidth(), 250);
  EXPECT_EQ(form->GetClientHeight(), 150);
  ASSERT_NE(form->Swatch, nullptr);
  EXPECT_EQ(form->Swatch->GetParent(), form);
  EXPECT_EQ(form->Swatch->GetTop(), 0) << "aligned to the top once loaded";
  // The width of 30 in the data gives way to alTop, which stretches the control across the client
  // width of 250.
  EXPECT_EQ(form->Swatch->GetWidth(), form->GetClientWidth());
  ASSERT_NE(form->Swatch->GetPopupMenu(), nullptr);
  ASSERT_EQ(form->Swatch->GetPopupMenu()->GetItems()->Count(), 1);
  EXPECT_EQ(form->Swatch->GetPopupMenu()->GetItems()->Items(0)->GetCaption(), u"&Drucken");
  EXPECT_EQ(form->Swatch->GetCursor(), crHandPoint);
  const String written = ComponentToText(form);
  EXPECT_NE(written.find(u"Cursor = crHandPoint"), String::npos) << "written back by name";
  EXPECT_NE(written.find(u"object Item: TMenuItem"), String::npos) << "the menu goes with the form\n" << StringToUtf8(written);
  form->Swatch->Click();
  // Reading the data only binds OnCreate. It is called by hand here, which is why "create" appears
  // once and after "click".
  form->OnCreate(form);
  EXPECT_EQ(form->log, (std::vector<std::string>{"click", "create"}));
  delete form;
  // Comes after the form is deleted, so no instance is left when its class leaves the registry.
  UnRegisterClass(TDataSwatch::StaticClass());
}

TEST_F(Forms, ReferencesIntoAnotherFormResolveOnceThatFormIsRead) {
  RegisterClass(TDataSwatch::StaticClass());
  if (!GetClass(u"TPopupMenu")) RegisterClasses({TPopupMenu::StaticClass(), TMenuItem::StaticClass()});
  auto* form = CreateComponent<TOrderForm>(nullptr);
  // MenuForm has not been read yet, so the reference stays pending and reads as null instead of
  // failing.
  form->ReadFormText(
      u"object OrderForm: TOrderForm\n"
      u"  object Swatch: TDataSwatch\n"
      u"    PopupMenu = MenuForm.Menu\n"
      u"  end\n"
      u"end\n");
  ASSERT_NE(form->Swatch, nullptr);
  EXPECT_EQ(form->Swatch->GetPopupMenu(), nullptr) << "the other form does not exist yet";
  auto* other = CreateComponent<TForm>(nullptr);
  other->ReadFormText(
      u"object MenuForm: TForm\n"
      u"  object Menu: TPopupMenu\n"
      u"  end\n"
      u"end\n");
  // Reading the second form is enough: the first one is not read again and needs no further call.
  EXPECT_EQ(form->Swatch->GetPopupMenu(), other->FindComponent(u"Menu"));
  delete other;
  EXPECT_EQ(form->Swatch->GetPopupMenu(), nullptr) << "the menu went with its form";
  delete form;
  UnRegisterClass(TDataSwatch::StaticClass());
}

TEST_F(Forms, FormDataThatFailsInsideANestedControlLeavesNothingBehind) {
  // A scroll box holding a paint box, then bytes that are no value: the
  // scroll box is freed with the paint box it holds, and the form stays usable.
  static const std::uint8_t data[] = {
      'T', 'P', 'F', '0', 5, 'T', 'F', 'o', 'r', 'm', 1, 'F', 7, 'C', 'a', 'p', 't', 'i', 'o', 'n', 6, 1, 'x', 0,
      10, 'T', 'S', 'c', 'r', 'o', 'l', 'l', 'B', 'o', 'x', 1, 'S', 0, 9, 'T', 'P', 'a', 'i', 'n', 't', 'B', 'o', 'x',
      1, 'P', 5, 'W', 'i', 'd', 't', 'h', 2, 10, 0, 0, 0xDB, 0};
  if (!GetClass(u"TScrollBox")) RegisterClasses({TScrollBox::StaticClass(), TPaintBox::StaticClass()});
  auto* form = CreateComponent<TForm>(nullptr);
  TMemoryStream stream;
  stream.WriteBuffer(data, sizeof data);
  // Writing leaves the position at the end, and reading starts from the current position.
  stream.SetPosition(0);
  EXPECT_THROW(form->ReadFormData(&stream), EReadError);
  EXPECT_EQ(form->ControlCount(), 0);
  delete form;
}

TEST_F(Forms, FormDataNamingAComponentStillBeingReadIsRefused) {
  // An entry inside a component that names the component itself (or one of
  // those around it) would read it inside its own read and make it its own
  // child; freeing the failed entries then freed a control still reading.
  if (!GetClass(u"TScrollBox")) RegisterClasses({TScrollBox::StaticClass(), TPaintBox::StaticClass()});
  if (!GetClass(u"TPopupMenu")) RegisterClasses({TPopupMenu::StaticClass(), TMenuItem::StaticClass()});
  // The repeated name sits directly inside its own component, then two levels down, then inside a
  // menu item, so both controls and components without a window are covered.
  const char16_t* const cases[] = {
      u"object F: TForm\n  object A: TScrollBox\n    object A: TScrollBox\n    end\n  end\nend\n",
      u"object F: TForm\n  object A: TScrollBox\n    object B: TScrollBox\n      object A: TScrollBox\n"
      u"      end\n    end\n  end\nend\n",
      u"object F: TForm\n  object M: TPopupMenu\n    object I: TMenuItem\n      object I: TMenuItem\n"
      u"      end\n    end\n  end\nend\n",
  };
  for (const char16_t* text : cases) {
    SCOPED_TRACE(StringToUtf8(text));
    auto* form = CreateComponent<TForm>(nullptr);
    EXPECT_THROW(form->ReadFormText(text), EReadError);
    EXPECT_EQ(form->ControlCount(), 0);
    // In the menu case no control is ever made, so the component count is what shows that nothing
    // was left.
    EXPECT_EQ(form->ComponentCount(), 0);
    delete form;
  }
}

TEST_F(Forms, AControlCannotLieInsideItself) {
  auto* form = CreateComponent<TForm>(nullptr);
  auto* outer = new TScrollBox(form);
  outer->SetParent(form);
  auto* inner = new TScrollBox(form);
  inner->SetParent(outer);
  // Inner already lies in outer, so this move would close a circle of parents; the next line is
  // the shortest such circle.
  EXPECT_THROW(outer->SetParent(inner), EInvalidOperation);
  EXPECT_THROW(outer->SetParent(outer), EInvalidOperation);
  // A refused move leaves both parents as they were.
  EXPECT_EQ(outer->GetParent(), form);
  EXPECT_EQ(inner->GetParent(), outer);
  delete form;
}

TEST_F(Forms, FormDataMakesTimers) {
  auto* form = CreateComponent<TOrderForm>(nullptr);
  // Timer1 does not mention Enabled and so keeps the default, which is on; Timer2 switches it off.
  form->ReadFormText(
      u"object OrderForm: TOrderForm\n"
      u"  object Timer1: TTimer\n"
      u"    Interval = 250\n"
      u"    OnTimer = TimerTick\n"
      u"  end\n"
      u"  object Timer2: TTimer\n"
      u"    Enabled = False\n"
      u"    OnTimer = TimerTick\n"
      u"  end\n"
      u"end\n");
  auto* timer = dynamic_cast<TTimer*>(form->FindComponent(u"Timer1"));
  auto* idle = dynamic_cast<TTimer*>(form->FindComponent(u"Timer2"));
  ASSERT_NE(timer, nullptr);
  ASSERT_NE(idle, nullptr);
  EXPECT_EQ(timer->GetInterval(), 250u);
  EXPECT_FALSE(idle->GetEnabled());
  // Exactly one interval of Timer1, hence a single tick in the log.
  FClock.Advance(250);
  Pump();
  EXPECT_EQ(form->log, (std::vector<std::string>{"tick"})) << "only the enabled timer ticks, once loaded";

  // Written back, the timers go with the form: no parent lists them.
  const String written = ComponentToText(form);
  // Reads the written text into a second form, where the interval and the switched-off state must
  // both have survived.
  auto* copy = CreateComponent<TOrderForm>(nullptr);
  copy->ReadFormText(written);
  auto* timerAgain = dynamic_cast<TTimer*>(copy->FindComponent(u"Timer1"));
  auto* idleAgain = dynamic_cast<TTimer*>(copy->FindComponent(u"Timer2"));
  ASSERT_NE(timerAgain, nullptr) << StringToUtf8(written);
  ASSERT_NE(idleAgain, nullptr) << StringToUtf8(written);
  EXPECT_EQ(timerAgain->GetInterval(), 250u);
  EXPECT_FALSE(idleAgain->GetEnabled());
  delete copy;
  delete form;
}

TEST_F(Forms, FreeingTheFocusedControlLeavesNoHolderPointingAtIt) {
  // The focused edit goes alone, or with the panel that holds it.
  for (const bool freePanel : {false, true}) {
    SCOPED_TRACE(freePanel ? "panel freed" : "edit freed");
    TForm* form = ShownForm();
    // The form owns the panel and the edit, while the edit's parent is the panel; deleting the
    // panel therefore takes the edit along through the parent.
    auto* panel = new TPanel(form);
    panel->SetParent(form);
    panel->SetBounds(0, 0, 150, 100);
    auto* edit = new TEdit(form);
    edit->SetParent(panel);
    edit->SetBounds(10, 10, 100, 21);
    auto* box = new TBox(form);
    box->SetParent(form);
    box->SetBounds(200, 10, 50, 20);
    edit->SetFocus();
    Pump();
    ASSERT_TRUE(edit->Focused());
    ASSERT_EQ(Screen->GetActiveControl(), edit);

    if (freePanel) delete panel;
    else delete edit;
    // The edit is gone by now, so only its address is compared, in each of the three places that
    // record a focused control.
    EXPECT_NE(form->GetActiveControl(), static_cast<TWinControl*>(edit));
    EXPECT_NE(form->GetFocusedControl(), static_cast<TWinControl*>(edit));
    EXPECT_NE(Screen->GetActiveControl(), static_cast<TWinControl*>(edit));

    // The form goes on working: keys, clicks and closing.
    PressKey(VK_TAB);
    Pump();
    EXPECT_TRUE(box->Focused());
    EXPECT_EQ(form->GetActiveControl(), box);
    // Point 100,150 lies below the panel and away from the box, so this click lands on the bare
    // form and must leave the box active.
    Click(form, 100, 150);
    Click(box, 5, 5);
    Pump();
    EXPECT_EQ(Screen->GetActiveControl(), box);
    form->Close();
    Pump();
    EXPECT_FALSE(form->GetVisible());
    // Empties the fixture's list, so the second pass begins without the form of the first.
    FForms.clear();
  }
}

TEST_F(Forms, ControlsFreeingTheirFocusedPartsLeaveNoHolderPointingAtThem) {
  TForm* form = ShownForm();
  auto* combo = new TComboBox(form);
  combo->SetParent(form);
  combo->SetBounds(10, 10, 150, 21);
  auto* group = new TRadioGroup(form);
  group->SetParent(form);
  group->SetBounds(10, 50, 200, 100);
  for (const Char* s : {u"eins", u"zwei", u"drei"}) group->GetItems()->Add(s);

  // The combo's edit goes when the combo becomes a fixed list.
  combo->SetFocus();
  Pump();
  // The inner edit is a part of the combo, so it is fetched through Screen while it has the focus.
  TWinControl* edit = Screen->GetActiveControl();
  ASSERT_NE(edit, combo) << "the edit inside the combo holds the focus";
  combo->SetStyle(csDropDownList);
  EXPECT_NE(Screen->GetActiveControl(), edit);
  EXPECT_NE(form->GetActiveControl(), edit);
  EXPECT_NE(form->GetFocusedControl(), edit);

  // The group's last button goes with its item.
  group->Buttons(2)->SetFocus();
  Pump();
  // Fetched before the item is deleted, since Buttons(2) no longer exists afterwards.
  TWinControl* button = group->Buttons(2);
  ASSERT_EQ(Screen->GetActiveControl(), button);
  group->GetItems()->Delete(2);
  EXPECT_NE(Screen->GetActiveControl(), button);
  EXPECT_NE(form->GetActiveControl(), button);
  EXPECT_NE(form->GetFocusedControl(), button);
  combo->SetFocus();
  Pump();
  // As a fixed list the combo has no edit inside it and takes the focus itself, unlike at the
  // start of the test.
  EXPECT_EQ(Screen->GetActiveControl(), combo);
}

TEST_F(Forms, ActiveControlChosenBeforeShowingTakesTheFocusOnShow) {
  TForm* form = NewForm();
  form->SetBounds(100, 100, 300, 200);
  auto* first = new TBox(form);
  first->SetParent(form);
  auto* second = new TBox(form);
  second->SetParent(form);
  second->SetTop(40);
  auto* hidden = new TBox(form);
  hidden->SetParent(form);
  hidden->SetVisible(false);
  EXPECT_TRUE(second->CanFocus()) << "a hidden form does not keep its controls from the focus";
  EXPECT_FALSE(hidden->CanFocus());
  // A control that cannot take the focus is refused when set in code, while form data may name
  // one.
  EXPECT_THROW(form->SetActiveControl(hidden), EInvalidOperation);
  form->SetActiveControl(second);
  EXPECT_EQ(form->GetActiveControl(), second);
  // Until the form is shown the choice is only remembered.
  EXPECT_FALSE(second->Focused());
  form->Show();
  Pump();
  EXPECT_TRUE(second->Focused());
  EXPECT_EQ(Screen->GetActiveControl(), second);

  // SetFocus on a control of a form not shown yet works the same way.
  TForm* other = NewForm();
  other->SetBounds(450, 100, 200, 100);
  auto* edit = new TEdit(other);
  edit->SetParent(other);
  auto* later = new TEdit(other);
  later->SetParent(other);
  later->SetTop(40);
  // Without this call the first edit would be the one to get the focus on showing.
  later->SetFocus();
  other->Show();
  Pump();
  EXPECT_TRUE(later->Focused());
  EXPECT_FALSE(edit->Focused());
}

TEST_F(Forms, ApplicationReportsExceptionsAndKeepsRunning) {
  std::vector<String> shown;
  // Answers message boxes in place of a user, keeping each text and replying IDOK.
  SetModalAnswerer([&](const TModalRequest& r) {
    shown.push_back(r.Text);
    return IDOK;
  });
  TForm* form = ShownForm();
  auto* swatch = new TSwatch(form);
  swatch->SetParent(form);
  swatch->OnClick = [](TObject*) { throw EConvertError(u"'x' ist kein gültiger Integerwert"); };
  auto* quiet = new TSwatch(form);
  quiet->SetParent(form);
  quiet->SetBounds(100, 0, 40, 20);
  // Abort raises an exception that is not reported, so this click adds no entry to shown.
  quiet->OnClick = [](TObject*) { Abort(); };
  Click(swatch, 5, 5);
  Click(quiet, 5, 5);
  Pump();
  // The box ends the message with a full stop; OnException below gets the text without it.
  EXPECT_EQ(shown, (std::vector<String>{u"'x' ist kein gültiger Integerwert."}));
  // OnException takes over from the message box.
  String seen;
  Application->OnException = [&](TObject* sender, const Exception& e) { seen = e.Message(); };
  FClock.Advance(1000);
  Click(swatch, 5, 5);
  Pump();
  EXPECT_EQ(seen, u"'x' ist kein gültiger Integerwert");
  EXPECT_EQ(shown.size(), 1u);
  Application->OnException = nullptr;
  // IDOK is not among the buttons of MB_YESNO, which shows that the reply comes from the answerer
  // set above.
  EXPECT_EQ(Application->MessageBox(u"Frage?", u"Titel", MB_YESNO), IDOK);
}

TEST_F(Forms, RunEndsWhenTheMainFormCloses) {
  // A separate application object, as a program has one.
  auto app = std::make_unique<TApplication>(nullptr);
  TApplication* saved = Application;
  // Code that uses the global Application must reach the new object while it runs; the saved one
  // goes back at the end.
  Application = app.get();
  app->SetTitle(u"ORVANE-Konfiguration");
  TForm* main = nullptr;
  app->CreateForm(main);
  EXPECT_EQ(app->GetMainForm(), main);
  TForm* other = nullptr;
  app->CreateForm(other);
  EXPECT_EQ(app->GetMainForm(), main) << "only the first form is the main form";
  std::vector<std::string> log;
  main->OnShow = [&](TObject*) {
    log.push_back("show");
    // Run does not return by itself, so the close is posted from OnShow and handled by its message
    // loop.
    PostMessage(main->GetHandle(), WM_CLOSE, 0, 0);
  };
  main->OnClose = [&](TObject*, TCloseAction&) { log.push_back("close"); };
  app->Run();
  EXPECT_TRUE(app->GetTerminated());
  EXPECT_EQ(log, (std::vector<std::string>{"show", "close"}));
  EXPECT_EQ(GetWindowText(app->GetHandle()), u"ORVANE-Konfiguration");
  // Restored before the separate object is destroyed, so the global never points at a freed
  // application.
  Application = saved;
  app.reset();
}

TEST_F(Forms, TimerFiresOnTheClockWhileEnabled) {
  auto timer = std::make_unique<TTimer>(nullptr);
  int ticks = 0;
  timer->SetInterval(300);
  timer->SetOnTimer([&](TObject*) { ++ticks; });
  // One millisecond short of the interval gives no tick; the single millisecond that follows
  // completes it.
  FClock.Advance(299);
  Pump();
  EXPECT_EQ(ticks, 0);
  FClock.Advance(1);
  Pump();
  EXPECT_EQ(ticks, 1);
  timer->SetEnabled(false);
  // Three full intervals pass while the timer is off, and none of them is made up for when it is
  // enabled again.
  FClock.Advance(900);
  Pump();
  EXPECT_EQ(ticks, 1);
  timer->SetEnabled(true);
  timer->SetInterval(100);
  FClock.Advance(100);
  Pump();
  EXPECT_EQ(ticks, 2);
  // An exception in OnTimer is reported and the timer keeps going.
  String reported;
  Application->OnException = [&](TObject*, const Exception& e) { reported = e.Message(); };
  timer->SetOnTimer([&](TObject*) {
    ++ticks;
    throw Exception(u"kaputt");
  });
  // Advanced and pumped twice, one interval at a time: the second tick shows that the exception in
  // the first did not stop the timer, taking the count from 2 to 4.
  FClock.Advance(100);
  Pump();
  FClock.Advance(100);
  Pump();
  EXPECT_EQ(reported, u"kaputt");
  EXPECT_EQ(ticks, 4);
  // The handler writes to a local string, so it must not stay on the shared Application.
  Application->OnException = nullptr;
}

TEST_F(Forms, ScreenDescribesTheDisplay) {
  EXPECT_EQ(Screen->GetWidth(), GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(Screen->GetPixelsPerInch(), 96);
  EXPECT_EQ(Screen->GetMonitorCount(), 1);
  const TRect work = Screen->GetWorkAreaRect();
  // Only bounds are checked, because the work area may be smaller than the screen but not wider.
  EXPECT_GT(work.Width(), 0);
  EXPECT_LE(work.Width(), Screen->GetWidth());
  const auto& fonts = Screen->GetFonts();
  EXPECT_TRUE(std::is_sorted(fonts.begin(), fonts.end()));
  EXPECT_NE(std::find(fonts.begin(), fonts.end(), u"DejaVu Sans"), fonts.end());
}
