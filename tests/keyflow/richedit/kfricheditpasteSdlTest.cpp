// Pasting in the Keyflow rich edit and its data-aware kin on the SDL back end
// and a virtual X server, with another program's clipboard: what that
// program copied after the control's own copy is pasted, and the record
// keeps it; nothing is pasted where the holder has no text to give.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "keyflow/richedit/kfdbrichedit.h"
#include "keyflow/richedit/kfrichedit.h"
#include "platform/data/DBFields.h"
#include "platform/data/MemoryDataSet.h"
#include "platform/rtl/RtlString.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "tests/platform/vcl/SdlFormSupport.h"
#include "tests/platform/vcl/SdlTextScenarios.h"
#include "tests/platform/vcl/VclTestSupport.h"
#include "tests/support/Services.h"
#include "tests/support/VirtualDisplay.h"

namespace {

using SdlKfRichEditPaste = SdlDisplayTest;

// A record whose memo holds "OLD" as rich text, in edit mode.
struct TOldRecord {
  TMemoryDataSet data{nullptr};
  TDataSource source{nullptr};
  TOldRecord() {
    data.FieldDefs().Add(u"NOTES", ftMemo);
    data.Open();
    data.Append();
    const std::string rtf = "{\\rtf1 OLD}";
    data.FieldByName(u"NOTES")->SetAsBytes(TBytes(rtf.begin(), rtf.end()));
    data.Post();
    source.SetDataSet(&data);
  }
};

TEST_F(SdlKfRichEditPaste, AnotherProgramsLaterCopyIsPastedAndTheRecordKeepsIt) {
  if (FindProgram("xclip").empty()) ORV_SKIP_WITHOUT_TOOL() << "xclip is not installed";
  RunOnSdlDisplay([](TXUser& user) {
    TOldRecord record;
    auto form = BorderlessForm(420, 300);
    auto* rich = PutOn<TkfCustomRichEdit>(form.get(), 10, 30, 400, 50);
    auto* db = PutOn<TkfDBRichEdit>(form.get(), 10, 90, 400, 50);
    auto* shown = PutOn<TkfDBRichEdit>(form.get(), 10, 150, 400, 50);  // the field as another control reads it
    auto* other = PutOn<TEdit>(form.get(), 10, 210, 200, 24);
    for (TkfDBRichEdit* e : {db, shown}) {
      e->SetDataSource(&record.source);
      e->SetDataField(u"NOTES");
    }
    shown->SetReadOnly(true);
    record.data.Edit();
    const TNamedControl controls[] = {{"rich edit", rich}, {"data-aware rich edit", db}};
    const std::string offered = "Zażółć gęślą jaźń, Съешь же ещё";
    PasteAnotherProgramsLaterCopy(user, *form, controls, offered, [&](const TNamedControl& c) {
      if (c.control != db) return;
      // Leaving the control writes its text to the record.
      ASSERT_TRUE(ClickIntoControl(user, *form, other));
      record.data.Post();
      EXPECT_TRUE(PumpUntil([&] { return StringToUtf8(shown->GetText()) == "OLD" + offered; }))
          << StringToUtf8(shown->GetText());
    });
  });
}

TEST_F(SdlKfRichEditPaste, NothingIsPastedWhenTheHolderHasGoneOffersNoTextOrNeverAnswers) {
  if (FindProgram("xclip").empty()) ORV_SKIP_WITHOUT_TOOL() << "xclip is not installed";
  RunOnSdlDisplay([](TXUser& user) {
    TOldRecord record;
    auto form = BorderlessForm(420, 300);
    auto* rich = PutOn<TkfCustomRichEdit>(form.get(), 10, 30, 400, 50);
    auto* db = PutOn<TkfDBRichEdit>(form.get(), 10, 90, 400, 50);
    db->SetDataSource(&record.source);
    db->SetDataField(u"NOTES");
    record.data.Edit();
    const TNamedControl controls[] = {{"rich edit", rich}, {"data-aware rich edit", db}};
    PasteWhenTheHolderHasNoText(user, *form, controls);
  });
}

}  // namespace
