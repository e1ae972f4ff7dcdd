// Pasting in the Keyflow rich edit and its data-aware kin on the SDL back end
// and a virtual X server, with another program's clipboard: what that
// program copied after the control's own copy is pasted, and the record
// keeps it; nothing is pasted where the holder has no text to give.
#include <gtest/gtest.h>

#include <array>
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

// A record whose memo holds "OLD" as rich text, in edit mode, and a form with
// the rich edit and the data-aware one on that memo.
struct TRichEditsOnARecord {
  TMemoryDataSet data{nullptr};
  TDataSource source{nullptr};
  std::unique_ptr<TForm> form = BorderlessForm(420, 300);
  TkfCustomRichEdit* rich = PutOn<TkfCustomRichEdit>(form.get(), 10, 30, 400, 50);
  TkfDBRichEdit* db = PutOn<TkfDBRichEdit>(form.get(), 10, 90, 400, 50);

  TRichEditsOnARecord() {
    data.FieldDefs().Add(u"NOTES", ftMemo);
    data.Open();
    data.Append();
    const std::string rtf = "{\\rtf1 OLD}";
    data.FieldByName(u"NOTES")->SetAsBytes(TBytes(rtf.begin(), rtf.end()));
    data.Post();
    source.SetDataSet(&data);
    Bind(db);
  }
  void Bind(TkfDBRichEdit* e) {
    e->SetDataSource(&source);
    e->SetDataField(u"NOTES");
  }
  std::array<TNamedControl, 2> Controls() const { return {{{"rich edit", rich}, {"data-aware rich edit", db}}}; }
};

TEST_F(SdlKfRichEditPaste, AnotherProgramsLaterCopyIsPastedAndTheRecordKeepsIt) {
  if (FindProgram("xclip").empty()) ORV_SKIP_WITHOUT_TOOL() << "xclip is not installed";
  RunOnSdlDisplay([](TXUser& user) {
    TRichEditsOnARecord on;
    auto* shown = PutOn<TkfDBRichEdit>(on.form.get(), 10, 150, 400, 50);  // the field as another control reads it
    auto* other = PutOn<TEdit>(on.form.get(), 10, 210, 200, 24);
    on.Bind(shown);
    shown->SetReadOnly(true);
    on.data.Edit();
    const std::string offered = "Zażółć gęślą jaźń, Съешь же ещё";
    PasteAnotherProgramsLaterCopy(user, *on.form, on.Controls(), offered, [&](const TNamedControl& c) {
      if (c.control != on.db) return;
      // Leaving the control writes its text to the record.
      ASSERT_TRUE(ClickIntoControl(user, *on.form, other));
      on.data.Post();
      EXPECT_TRUE(PumpUntil([&] { return StringToUtf8(shown->GetText()) == "OLD" + offered; }))
          << StringToUtf8(shown->GetText());
    });
  });
}

TEST_F(SdlKfRichEditPaste, NothingIsPastedWhenTheHolderHasGoneOffersNoTextOrNeverAnswers) {
  if (FindProgram("xclip").empty()) ORV_SKIP_WITHOUT_TOOL() << "xclip is not installed";
  RunOnSdlDisplay([](TXUser& user) {
    TRichEditsOnARecord on;
    on.data.Edit();
    PasteWhenTheHolderHasNoText(user, *on.form, on.Controls());
  });
}

}  // namespace
