// The data-aware rich edit on the SDL back end and a virtual X server, worked
// by a real keyboard and pointer: typing into a shown record starts the
// edit, leaving the control writes it, and the format stays.
#include <gtest/gtest.h>

#include <memory>

#include "keyflow/richedit/kfdbrichedit.h"
#include "platform/data/DBFields.h"
#include "platform/data/MemoryDataSet.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "tests/platform/vcl/VclTestSupport.h"
#include "tests/support/KeyChords.h"
#include "tests/support/VirtualDisplay.h"

namespace {

class SdlDBRichEdit : public SdlDisplayTest {};

// A record whose notes say "Hallo" in bold, shown in a data-aware rich edit
// on a borderless form.
struct TNotesForm {
  TMemoryDataSet data{nullptr};
  TDataSource source{nullptr};
  std::unique_ptr<TForm> form = std::make_unique<TForm>(nullptr);
  TkfDBRichEdit* edit = nullptr;

  TNotesForm() {
    data.FieldDefs().Add(u"NOTES", ftMemo);
    data.Open();
    data.Append();
    const std::string rtf = "{\\rtf1 {\\b Hallo}}";
    data.FieldByName(u"NOTES")->SetAsBytes(TBytes(rtf.begin(), rtf.end()));
    data.Post();
    source.SetDataSet(&data);
    form->SetBorderStyle(bsNone);
    form->SetBounds(100, 100, 420, 300);
    edit = PutOn<TkfDBRichEdit>(form.get(), 10, 10, 400, 120);
    edit->SetDataSource(&source);
    edit->SetDataField(u"NOTES");
  }
  // Shows the form; false unless the record's notes are loaded.
  bool Show() {
    form->Show();
    return PumpUntil([&] { return edit->HandleAllocated() && edit->GetMemoLoaded(); });
  }
  // Where on the screen a click lands right of "Hallo".
  TPoint AfterHallo() {
    POINT end{};
    SendMessage(edit->GetHandle(), EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&end), 5);
    return edit->ClientToScreen(TPoint{end.x + 20, end.y + 5});
  }
  // The notes as stored.
  std::string Stored() {
    const TBytes stored = data.FieldByName(u"NOTES")->GetAsBytes();
    return std::string(stored.begin(), stored.end());
  }
};

TEST_F(SdlDBRichEdit, TypingIntoARecordEditsAndLeavingWritesIt) {
  RunOnSdlDisplay([](TXUser& user) {
    TNotesForm notes;
    TMemoryDataSet& data = notes.data;
    TkfDBRichEdit* edit = notes.edit;
    auto* other = PutOn<TEdit>(notes.form.get(), 10, 150, 200, 24);
    ASSERT_TRUE(notes.Show());
    const TPoint p = notes.AfterHallo();
    user.Click(p.x, p.y);
    ASSERT_TRUE(PumpUntil([&] { return edit->Focused(); })) << "the click focused the rich edit";
    user.Type(" welt");
    ASSERT_TRUE(PumpUntil([&] { return edit->GetText() == u"Hallo welt"; })) << "the keys reached the text";
    EXPECT_EQ(data.GetState(), dsEdit);

    const TPoint o = other->ClientToScreen(TPoint{5, 5});
    user.Click(o.x, o.y);
    ASSERT_TRUE(PumpUntil([&] { return other->Focused(); }));
    data.Post();
    const std::string text = notes.Stored();
    EXPECT_EQ(text.rfind("{\\rtf", 0), 0u) << text;
    EXPECT_NE(text.find("welt"), std::string::npos) << text;
    // The record as shown again, the bold word still bold.
    data.First();
    EXPECT_EQ(edit->GetText(), u"Hallo welt");
    edit->SetSelStart(0);
    edit->SetSelLength(5);
    EXPECT_TRUE(edit->GetSelAttributes()->GetStyle().Contains(fsBold));
    notes.form.reset();
  });
}

// Another program's selection (xclip holds the primary selection) pasted by
// a middle click into the shown record: the record goes into edit mode, the
// text goes in where it was clicked, and the post stores it.
TEST_F(SdlDBRichEdit, AMiddleClickPastesThePrimarySelectionAndThePostStoresIt) {
  if (FindProgram("xclip").empty()) ORV_SKIP_WITHOUT_TOOL() << "xclip is not installed";
  RunOnSdlDisplay([](TXUser& user) {
    TNotesForm notes;
    ASSERT_TRUE(notes.Show());
    RunOnDisplayShell(user.DisplayName(), "printf ' von dort ✓' | xclip -i -selection primary >/dev/null 2>&1 &");
    ASSERT_TRUE(PumpUntil([&] { return GetPrimarySelectionText() == Utf8ToString(" von dort ✓"); }));
    ASSERT_EQ(notes.data.GetState(), dsBrowse);
    const TPoint p = notes.AfterHallo();
    user.Click(p.x, p.y, 2);
    EXPECT_TRUE(PumpUntil([&] { return notes.edit->GetText() == Utf8ToString("Hallo von dort ✓"); }))
        << StringToUtf8(notes.edit->GetText());
    EXPECT_EQ(notes.data.GetState(), dsEdit);
    notes.data.Post();
    notes.data.First();
    EXPECT_EQ(notes.edit->GetText(), Utf8ToString("Hallo von dort ✓"));
    const std::string text = notes.Stored();
    EXPECT_EQ(text.rfind("{\\rtf", 0), 0u) << text;
    EXPECT_NE(text.find("von dort"), std::string::npos) << text;
    notes.form.reset();
  });
}

// The chords of every layout on the data-aware rich edit: AltGr letters are
// text, Ctrl chords shortcuts that type nothing; the record keeps what was
// typed, AltGr letters and all.
TEST_F(SdlDBRichEdit, CtrlChordsAreShortcutsAndAltGrChordsTextOnEveryLayout) {
  RunOnSdlDisplay([](TXUser& user) {
    TMemoryDataSet data(nullptr);
    data.FieldDefs().Add(u"NOTES", ftMemo);
    data.Open();
    data.Append();
    data.Post();
    TDataSource source(nullptr);
    source.SetDataSet(&data);

    auto form = std::make_unique<TForm>(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetBounds(100, 100, 420, 300);
    auto* edit = PutOn<TkfDBRichEdit>(form.get(), 10, 10, 400, 120);
    edit->SetDataSource(&source);
    edit->SetDataField(u"NOTES");
    form->Show();
    ASSERT_TRUE(PumpUntil([&] { return edit->HandleAllocated() && edit->GetMemoLoaded(); }));
    const TPoint p = edit->ClientToScreen(TPoint{20, 10});
    user.FocusWindowAt(p.x, p.y);
    user.Click(p.x, p.y);
    ASSERT_TRUE(PumpUntil([&] { return edit->Focused(); })) << "the click focused the rich edit";
    // The chords work on the record in edit mode: the control shows the
    // record anew when its first key starts the edit.
    data.Edit();
    PressChordsInto(user, ChordControlOf(edit));

    // A French word with AltGr's æ, typed after the text, reaches the record.
    edit->SetText(u"");
    ASSERT_TRUE(user.SetLayout("fr"));
    TypeFrenchPassword(user);
    EXPECT_TRUE(PumpUntil([&] { return edit->GetText() == kFrenchPassword; })) << StringToUtf8(edit->GetText());
    ASSERT_TRUE(user.SetLayout("us"));
    data.Post();
    const TBytes stored = data.FieldByName(u"NOTES")->GetAsBytes();
    const std::string rtf(stored.begin(), stored.end());
    // The rich text names æ as its code page's byte or as Unicode.
    EXPECT_TRUE(rtf.find("mdp\\'e61") != std::string::npos || rtf.find("mdp\\u230") != std::string::npos) << rtf;
  });
}

}  // namespace
