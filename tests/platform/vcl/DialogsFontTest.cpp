// The font dialog: the current font shown, the choice taken over on OK, and
// entries that cannot make a font refused before the dialog closes.
#include <gtest/gtest.h>

#include "platform/rtl/Lists.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/StdCtrls.h"
#include "tests/platform/vcl/StdCtrlsTestSupport.h"

namespace {

using FontDialogTest = ControlTest;

// Runs the modal font dialog without a user: a callback given to SetModalAnswerer before Execute
// receives each modal request, finds the form's controls by name through DialogControl, fills them
// in and returns the result that ends the dialog. The tests then compare the dialog's font with
// what was entered. The callback is taken out again after Execute, before the locals it may refer
// to go out of scope.
template <typename T>
T* DialogControl(HWND window, const String& name) {
  TWinControl* form = FindControl(window);
  return form ? dynamic_cast<T*>(form->FindComponent(name)) : nullptr;
}

TEST_F(FontDialogTest, ShowsTheFontAndTakesTheChoice) {
  TFontDialog dlg(nullptr);
  TFont start;
  start.SetName(u"Arial");
  start.SetSize(10);
  start.SetStyle(TFontStyles{fsItalic});
  start.SetColor(clRed);
  dlg.SetFont(&start);
  SetModalAnswerer([&](const TModalRequest& r) {
    EXPECT_EQ(r.Caption, u"Schriftart");
    EXPECT_EQ(DialogControl<TEdit>(r.Window, u"NameEdit")->GetText(), u"Arial");
    auto* list = DialogControl<TListBox>(r.Window, u"NameList");
    // IndexOf gives -1 for a name it does not find, so this needs DejaVu Sans among the machine's
    // fonts.
    EXPECT_GE(list->GetItems()->IndexOf(u"DejaVu Sans"), 0) << "the installed families are offered";
    EXPECT_EQ(DialogControl<TComboBox>(r.Window, u"SizeCombo")->GetText(), u"10");
    EXPECT_TRUE(DialogControl<TCheckBox>(r.Window, u"ItalicCheck")->GetChecked());
    EXPECT_EQ(DialogControl<TComboBox>(r.Window, u"ColorCombo")->GetText(), u"Rot");
    DialogControl<TEdit>(r.Window, u"NameEdit")->SetText(u"DejaVu Sans");
    DialogControl<TComboBox>(r.Window, u"SizeCombo")->SetText(u"14");
    DialogControl<TCheckBox>(r.Window, u"BoldCheck")->SetChecked(true);
    DialogControl<TCheckBox>(r.Window, u"UnderlineCheck")->SetChecked(true);
    // The choice is made by position, so a change in the order of the colours breaks the clBlue
    // check below.
    DialogControl<TComboBox>(r.Window, u"ColorCombo")->SetItemIndex(12);  // Blau
    return static_cast<int>(mrOk);
  });
  EXPECT_TRUE(dlg.Execute());
  SetModalAnswerer(nullptr);
  EXPECT_EQ(dlg.GetFont()->GetName(), u"DejaVu Sans");
  EXPECT_EQ(dlg.GetFont()->GetSize(), 14);
  // Italic was never touched in the dialog. It comes from the start font and must survive beside
  // the two boxes ticked.
  EXPECT_EQ(dlg.GetFont()->GetStyle(), (TFontStyles{fsBold, fsItalic, fsUnderline}));
  EXPECT_EQ(dlg.GetFont()->GetColor(), clBlue);
}

TEST_F(FontDialogTest, EntriesThatMakeNoFontAreRefused) {
  struct Case {
    const char* name;
    const Char* face;
    const Char* size;
    TFontDialogOptions options;
    bool accepted;
  };
  // The bounds set below are 8 and 24 and count under fdLimitSize: 6 and 30 are refused, while 8,
  // the bound itself, passes. An unknown face is refused under fdForceFontExist, an empty one even
  // without it.
  const Case cases[] = {
      {"a listed face", u"DejaVu Sans", u"12", TFontDialogOptions{fdForceFontExist}, true},
      {"an unknown face", u"Keine Schrift", u"12", TFontDialogOptions{fdForceFontExist}, false},
      {"an unknown face allowed", u"Keine Schrift", u"12", TFontDialogOptions{}, true},
      {"no face", u"", u"12", TFontDialogOptions{}, false},
      {"no size", u"DejaVu Sans", u"zwölf", TFontDialogOptions{}, false},
      {"below the limit", u"DejaVu Sans", u"6", TFontDialogOptions{fdLimitSize}, false},
      {"within the limit", u"DejaVu Sans", u"8", TFontDialogOptions{fdLimitSize}, true},
      {"above the limit", u"DejaVu Sans", u"30", TFontDialogOptions{fdLimitSize}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TFontDialog dlg(nullptr);
    dlg.SetOptions(c.options);
    dlg.SetMinFontSize(8);
    dlg.SetMaxFontSize(24);
    dlg.GetFont()->SetName(u"Arial");
    int warnings = 0;
    SetModalAnswerer([&](const TModalRequest& r) {
      // A refused entry brings up a second modal request with another caption. It is counted and
      // answered here, and Execute then returns false instead of asking for the entries again, so
      // one refusal makes exactly one warning.
      if (r.Caption != u"Schriftart") {
        ++warnings;
        return static_cast<int>(mrOk);
      }
      DialogControl<TEdit>(r.Window, u"NameEdit")->SetText(c.face);
      DialogControl<TComboBox>(r.Window, u"SizeCombo")->SetText(c.size);
      return static_cast<int>(mrOk);
    });
    EXPECT_EQ(dlg.Execute(), c.accepted);
    SetModalAnswerer(nullptr);
    EXPECT_EQ(warnings, c.accepted ? 0 : 1);
    // Arial was set beforehand as a marker: finding it again shows that a refused entry did not
    // reach the font.
    EXPECT_EQ(dlg.GetFont()->GetName(), c.accepted ? String(c.face) : String(u"Arial"));
  }
}

}  // namespace
