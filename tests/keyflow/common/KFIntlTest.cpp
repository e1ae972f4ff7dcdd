// International settings: defaults, copying into the global settings, the
// validation-error path and the dialog buttons.
#include "keyflow/common/KFIntl.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/classes/TypInfo.h"
#include "platform/rtl/Exceptions.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/Forms.h"
#include "platform/win/DisplayBackend.h"

namespace {

// Restores the global settings the tests change.
class KFIntl : public ::testing::Test {
 protected:
  void SetUp() override {
    // The rest of the fixture copies from and to this object, so a test cannot start without it.
    ASSERT_NE(kfGlobalIntl(), nullptr);
    FSaved = std::make_unique<TkfIntl>(nullptr);
    CopyAll(kfGlobalIntl(), FSaved.get());
  }
  // Runs after a failed test too, so changed values do not leak into the next one.
  void TearDown() override { CopyAll(FSaved.get(), kfGlobalIntl()); }
  // Goes through the published properties, so a new simple setting is copied without a change
  // here. Connected is left out because setting it is an action: it copies the object into the
  // global settings.
  static void CopyAll(TkfIntl* from, TkfIntl* to) {
    for (PPropInfo p : GetPropList(from))
      if (p->Kind() != tkClass && p->Kind() != tkMethod && p->HasSetter() && p->Name != u"Connected")
        SetPropValue(to, p->Name, GetPropValue(from, p->Name));
  }
  std::unique_ptr<TkfIntl> FSaved;
};

TEST_F(KFIntl, DefaultsOfTheSubObjects) {
  TkfIntl intl(nullptr);
  // The path names sub-objects separated by dots and ends in a property. The value is given as
  // text, so one table can hold strings, numbers and booleans.
  struct Case {
    const char16_t* path;
    const char16_t* value;
  } cases[] = {
      {u"UserMessages.PictureValidateError", u"Invalid characters. Field : "},
      {u"FilterDialog.BtnViewSummary", u"View Su&mmary"},
      {u"RichEdit.FontNameComboHint", u"Font | Changes the font of the selection"},
      {u"RichEdit.MenuLabels.PrintPreviewCaption", u"&Print Pre&view"},
      {u"RichEdit.PopupMenuLabels.ObjectPropertiesCaption", u"Object P&roperties"},
      {u"RichEdit.ParagraphDialog.WithinParagraphCaption", u"Li&ne Spacing"},
      {u"RichEdit.TabDialog.TabGroupBoxCaption", u"&Tab Stop Position"},
      {u"RichEdit.NUMLockCaption", u"NUM"},
      {u"SearchDialog.StatusRecLabel", u"Rec #"},
      {u"MonthCalendar.PopupYearStart", u"2000"},
      {u"GridTitleMenu.SelectColumnsDialogCaption", u""},
      {u"LocateDialog.MatchAnyLabel", u"Partial Match &Anywhere"},
      {u"Navigator.Hints.NextPageHint", u"Move forward %d records"},
      {u"Navigator.ConfirmDeleteMessage", u"Delete record?"},
      {u"ADO.UseLocateWhenFindingValue", u"1"},
      {u"BtnOKCaption", u"&OK"},
      {u"DefaultEpochYear", u"1950"},
      {u"FilterMemoSize", u"65536"},
      {u"VersionKeyflow", u"7.0.1.5"},
  };
  for (const auto& c : cases) {
    const String path = c.path;
    TObject* obj = &intl;
    size_t start = 0, dot;
    // Each turn steps into one sub-object. "RichEdit.TabDialog.TabGroupBoxCaption" takes two turns
    // and leaves start at the last name, which is then read as a value. A path without a dot is
    // read from intl itself.
    while ((dot = path.find(u'.', start)) != String::npos) {
      obj = GetObjectProp(obj, path.substr(start, dot - start));
      ASSERT_NE(obj, nullptr) << StringToUtf8(path);
      start = dot + 1;
    }
    String value = GetPropValue(obj, path.substr(start));
    // Booleans read back as "True", while the table writes them as 1.
    if (value == u"True") value = u"1";
    EXPECT_EQ(value, String(c.value)) << StringToUtf8(path);
  }
  EXPECT_EQ(intl.GetValidationFeedback()->ErrorForeColor, clNone);
  EXPECT_EQ(intl.GetGridPaintStyle(), gpsDynamicDeviceContext);
}

TEST_F(KFIntl, ConnectedCopiesIntoTheGlobalSettings) {
  TkfIntl form(nullptr);
  form.IniFileName = u"MyGrid";
  form.GetNavigator()->GetHints()->FirstHint = u"Zum ersten Satz";
  form.GetRichEdit()->GetTabDialog()->HelpContext = 42;
  form.DefaultEpochYear = 1930;
  // Connecting is what does the copying, so the values have to be assigned before it. Nested
  // objects are copied too, down to the hints and the tab dialog.
  form.SetConnected(true);
  TkfIntl* global = kfGlobalIntl();
  // The extension was added on the way: the form itself was given only "MyGrid".
  EXPECT_EQ(global->IniFileName, u"MyGrid.ini");
  EXPECT_EQ(global->GetNavigator()->GetHints()->FirstHint, u"Zum ersten Satz");
  EXPECT_EQ(global->GetRichEdit()->GetTabDialog()->HelpContext, 42);
  EXPECT_EQ(global->DefaultEpochYear, 1930);
  EXPECT_TRUE(global->GetConnected());

  // Grid styles follow at once, other settings only when connecting again.
  form.SetGridPaintStyle(gpsBitmapCanvas);
  form.DefaultEpochYear = 1960;
  // The style arrives through its setter without a new connection, while the year still has its
  // earlier value of 1930.
  EXPECT_EQ(global->GetGridPaintStyle(), gpsBitmapCanvas);
  EXPECT_EQ(global->DefaultEpochYear, 1930);
  form.IniFileName = u".ini";
  // Connecting an object that is already connected has to copy again; otherwise 1960 would never
  // arrive. A file name that is nothing but the extension counts as empty.
  form.SetConnected(true);
  EXPECT_EQ(global->DefaultEpochYear, 1960);
  EXPECT_EQ(global->IniFileName, u"");
}

TEST_F(KFIntl, ValidationErrorUsingMask) {
  TkfIntl intl(nullptr);
  // The error is caught by hand because its text is compared as well. An empty message is replaced
  // by the default one.
  try {
    intl.ValidationErrorUsingMask(nullptr, nullptr, u"");
    FAIL() << "no error";
  } catch (const EInvalidOperation& e) {
    EXPECT_EQ(e.Message(), S("Ungültiger Eingabewert. Mit der Taste ESC machen Sie die Änderungen rückgängig"));
  }
  String seen;
  // The handler gets the message by reference and decides through doDefault whether the error is
  // raised. Setting it to false makes the call return normally.
  intl.OnValidationErrorUsingMask = [&](TObject*, TField*, String& msg, bool& doDefault) {
    seen = msg;
    doDefault = false;
  };
  EXPECT_NO_THROW(intl.ValidationErrorUsingMask(nullptr, nullptr, u"Falsch"));
  EXPECT_EQ(seen, u"Falsch");
}

TEST_F(KFIntl, DialogButtonsScaleWithTheScreen) {
  // Set before the form and its buttons are created, as the expected sizes below belong to this
  // screen.
  SetDisplayBackend(CreateHeadlessBackend(1280, 1024, 120));
  auto form = std::make_unique<TForm>(nullptr);
  // Read when a button is created: false gives a plain button, true one with a glyph, which is 3
  // pixels taller here.
  kfGlobalIntl()->OKCancelBitmapped = false;
  TButton* plain = CreateIntlDialogButton(form.get(), kfbkCancel);
  EXPECT_EQ(dynamic_cast<TBitBtn*>(plain), nullptr);
  EXPECT_EQ(plain->GetWidth(), 96);
  EXPECT_EQ(plain->GetHeight(), 30);
  EXPECT_EQ(plain->GetCaption(), u"Cancel");
  EXPECT_TRUE(plain->GetCancel());
  // A new button is hidden, so the dialog that asks for it has to show it.
  EXPECT_FALSE(plain->GetVisible());
  kfGlobalIntl()->OKCancelBitmapped = true;
  auto* glyph = dynamic_cast<TBitBtn*>(CreateIntlDialogButton(form.get(), kfbkOK));
  ASSERT_NE(glyph, nullptr);
  EXPECT_EQ(glyph->GetWidth(), 96);
  EXPECT_EQ(glyph->GetHeight(), 33);
  EXPECT_EQ(glyph->GetCaption(), u"&OK");
  EXPECT_EQ(glyph->GetModalResult(), mrOk);
  // The form owns the buttons and goes first, while the screen it was made for is still in place.
  // Then the default backend returns for later tests, which TearDown does not take care of.
  form.reset();
  SetDisplayBackend(CreateHeadlessBackend());
}

}  // namespace
