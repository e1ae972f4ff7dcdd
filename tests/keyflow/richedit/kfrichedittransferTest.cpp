// Copying a rich edit's content to another control by memory and by a
// temporary file, with length limits, from a data-aware control whose field
// is not shown yet, and appending another control's content.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "keyflow/richedit/kfdbrichedit.h"
#include "platform/data/DBFields.h"
#include "platform/data/MemoryDataSet.h"
#include "platform/rtl/Exceptions.h"
#include "platform/vcl/Dialogs.h"
#include "tests/keyflow/richedit/KfRichEditTestSupport.h"
#include "tests/platform/os/OsTestSupport.h"

namespace fs = std::filesystem;

namespace {

// Copies and appends rich text between controls and compares the target's plain text and bold
// ranges with what the source held. The fixture points TMPDIR at a folder of its own, so that a
// leftover temporary file can be seen, and collects the text of message boxes while answering them
// with OK. The dataset and data source belong to the fixture because a bound control refers to
// them until the base class has torn down.
constexpr const char* kSourceRtf = "{\\rtf1 {\\b fett} und {\\i schr\\'e4g}\\par zweite Zeile}";

class KfRichEditTransferTest : public KfRichEditTestBase {
 protected:
  void SetUp() override {
    KfRichEditTestBase::SetUp();
    FTmp.emplace("TMPDIR", FTemp.Path());
    SetModalAnswerer([this](const TModalRequest& r) {
      FMessages.push_back(StringToUtf8(r.Text));
      return mrOk;
    });
  }
  void TearDown() override {
    // The base class tears down while the data objects still exist. The data source then goes
    // before the dataset it points at.
    KfRichEditTestBase::TearDown();
    FSource.reset();
    FData.reset();
    FTmp.reset();
  }
  TkfCustomRichEdit* Edit(int top) {
    auto* edit = Make<TkfCustomRichEdit>();
    edit->SetBounds(10, top, 360, 60);
    return edit;
  }
  // Moves the control's selection, so a test that depends on the caret has to set it afterwards.
  static bool Bold(TkfCustomRichEdit* edit, int from, int to) {
    SelectRange(edit, from, to);
    return edit->GetSelAttributes()->GetStyle().Contains(fsBold);
  }
  bool TempFolderEmpty() const { return fs::is_empty(FTemp.Path()); }

  TempDir FTemp;
  // Optional because the guard is set up in SetUp and dropped in TearDown. The folder is declared
  // before it and so outlives it.
  std::optional<EnvGuard> FTmp;
  std::vector<std::string> FMessages;
  std::unique_ptr<TMemoryDataSet> FData;
  std::unique_ptr<TDataSource> FSource;
};

TEST_F(KfRichEditTransferTest, CopyKeepsTextAndFormatsEitherWay) {
  for (TkfRichEditCopyMethod method : {recmByMemory, recmByTempFile}) {
    SCOPED_TRACE(method);
    auto* source = Edit(10);
    auto* target = Edit(80);
    LoadRtf(source, kSourceRtf);
    // Old text that the copy has to replace, not add to.
    target->GetLines()->SetText(u"alt");
    source->SetRichEditCopyMethod(method);
    source->CopyRichEditTo(target);
    // The \'e4 escape arrives as "ä" and \par as a CR LF pair.
    EXPECT_EQ(Plain(target), u"fett und schräg\r\nzweite Zeile");
    EXPECT_TRUE(Bold(target, 0, 4));
    EXPECT_FALSE(Bold(target, 5, 8));
    // The file method must have removed its file by the time the copy returns.
    EXPECT_TRUE(TempFolderEmpty());
    EXPECT_TRUE(FMessages.empty());
  }
}

TEST_F(KfRichEditTransferTest, TemporaryFileThatCannotBeMadeIsReported) {
  auto* source = Edit(10);
  auto* target = Edit(80);
  LoadRtf(source, kSourceRtf);
  target->GetLines()->SetText(u"alt");
  source->SetRichEditCopyMethod(recmByTempFile);
  // Overrides the fixture's TMPDIR with a folder that does not exist, until the end of this test.
  EnvGuard missing("TMPDIR", FTemp.Path() / "gibt es nicht");
  source->CopyRichEditTo(target);
  ASSERT_EQ(FMessages.size(), 1u);
  EXPECT_EQ(FMessages[0], "Fail to create temporary file.");
  // A failed copy leaves the target's old text in place.
  EXPECT_EQ(Plain(target), u"alt");
}

TEST_F(KfRichEditTransferTest, LimitedTargetsReceiveTheWholeText) {
  struct Case {
    int sourceLimit;
    int targetLimit;
  };
  // The text is exactly ten characters and fits the limit, but its rich text form is longer, so a
  // limit applied to that form would cut it. Zero means no limit.
  const Case cases[] = {{10, 10}, {10, 0}, {0, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.sourceLimit) + " " + std::to_string(c.targetLimit));
    auto* source = Edit(10);
    auto* target = Edit(80);
    source->SetMaxLength(c.sourceLimit);
    target->SetMaxLength(c.targetLimit);
    source->GetLines()->SetText(u"0123456789");
    source->CopyRichEditTo(target);
    EXPECT_EQ(Plain(target), u"0123456789");
    // Both limits must read the same after the copy as before it.
    EXPECT_EQ(target->GetMaxLength(), c.targetLimit);
    EXPECT_EQ(source->GetMaxLength(), c.sourceLimit);
  }
}

TEST_F(KfRichEditTransferTest, FieldNotYetShownIsCopiedFromTheBlob) {
  FData = std::make_unique<TMemoryDataSet>(nullptr);
  FData->FieldDefs().Add(u"NOTES", ftMemo);
  FData->Open();
  FData->Append();
  const std::string blob = "{\\rtf1 {\\b aus dem Feld}}";
  FData->FieldByName(u"NOTES")->SetAsBytes(TBytes(blob.begin(), blob.end()));
  FData->Post();
  FSource = std::make_unique<TDataSource>(nullptr);
  FSource->SetDataSet(FData.get());

  auto* bound = CreateComponent<TkfDBRichEdit>(FForm);
  // Set before the field is bound, so that binding does not load the memo.
  bound->SetAutoDisplay(false);
  bound->SetParent(FForm);
  bound->SetDataSource(FSource.get());
  bound->SetDataField(u"NOTES");
  Pump();
  // Without this the copy could take the text from the control, and the test would prove nothing
  // about the blob.
  ASSERT_FALSE(bound->IsContentLoaded());

  auto* kfTarget = Edit(80);
  bound->CopyRichEditTo(kfTarget);
  EXPECT_EQ(Plain(kfTarget), u"aus dem Feld");
  EXPECT_TRUE(Bold(kfTarget, 0, 3));

  // Any other rich edit gets it through the source's own window.
  auto* plainTarget = Make<TRichEdit>();
  plainTarget->SetBounds(10, 150, 300, 60);
  bound->CopyRichEditTo(plainTarget);
  // Compares just the twelve characters of the text, leaving out any line break the control adds
  // after it.
  EXPECT_EQ(plainTarget->GetLines()->GetText().substr(0, 12), u"aus dem Feld");
}

TEST_F(KfRichEditTransferTest, AppendPutsTheOtherContentAtTheEnd) {
  auto* edit = Edit(10);
  auto* other = Edit(80);
  edit->GetLines()->SetText(u"Anfang");
  LoadRtf(other, "{\\rtf1 {\\b Ende}}");
  other->SetPlainText(true);
  // The caret stands inside "Anfang", yet the new content must go to the end.
  edit->SetSelStart(2);
  edit->AppendRichEditFrom(other);
  EXPECT_EQ(Plain(edit), u"Anfang\r\nEnde");
  // Appending switches the other control's plain text mode off and leaves it off; the bold checked
  // next has come across.
  EXPECT_FALSE(other->GetPlainText());
  // "Anfang" takes 6 positions and CR LF 2, so "Ende" runs from 8 to 12.
  EXPECT_TRUE(Bold(edit, 8, 12));
  EXPECT_FALSE(Bold(edit, 0, 3));

  auto* platformEdit = Make<TRichEdit>();
  platformEdit->GetLines()->SetText(u"fremd");
  // A rich edit of the platform's own class is refused, and the text stays as it was.
  EXPECT_THROW(edit->AppendRichEditFrom(platformEdit), EInvalidCast);
  EXPECT_EQ(Plain(edit), u"Anfang\r\nEnde");
}

}  // namespace
