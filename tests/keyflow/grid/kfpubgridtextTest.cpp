// The text of a published grid's cells: memos shown or hidden behind
// "(Memo)", rich text as plain text (by the platform's reader, or by the
// rich edit once it registers), values a bound combo box maps to display
// texts, and the display part of link values.
#include <gtest/gtest.h>

#include "keyflow/edits/kfdbcombobox.h"
#include "tests/keyflow/grid/KfPubGridTestSupport.h"

namespace {

class KfPubGridTextTest : public KfPubGridTest {
 protected:
  void SetUp() override {
    KfPubGridTest::SetUp();
    FData->FieldDefs().Add(u"ID", ftInteger);
    FData->FieldDefs().Add(u"NOTE", ftMemo);
    FData->FieldDefs().Add(u"DOC", ftBlob);
    FData->FieldDefs().Add(u"COLOR", ftString, 10);
    FData->FieldDefs().Add(u"LINK", ftString, 60);
    FData->Open();
    FCombo = Make<TkfDBComboBox>();
    FCombo->SetName(u"ColorCombo");
    FCombo->SetMapList(true);
    FCombo->GetItems()->Add(u"Rot\tR");
    FCombo->GetItems()->Add(u"Blau\tB");
  }
  void TearDown() override {
    kfRegisterGridRichTextReader({});
    KfPubGridTest::TearDown();
  }
  TProbePubGrid* TextGrid() {
    TProbePubGrid* grid = Grid();
    grid->GetControlType()->Add(u"DOC;RichEdit");
    grid->GetControlType()->Add(u"COLOR;CustomEdit;ColorCombo");
    grid->GetControlType()->Add(u"LINK;URL-Link");
    grid->LayoutChanged();
    return grid;
  }
  TkfDBComboBox* FCombo = nullptr;
};

TEST_F(KfPubGridTextTest, CellTexts) {
  struct Case {
    const char* what;
    const char16_t* field;
    String value;
    bool gridShow = false;
    bool noCustomControls = false;
    String text;
  };
  const Case cases[] = {
      {"memo", u"NOTE", u"first line", false, false, u"(Memo)"},
      {"memo shown", u"NOTE", u"first line", true, false, u"first line"},
      {"rich text", u"DOC", u"{\\rtf1\\ansi Hello {\\b world}\\par}", false, false, u"Hello world"},
      {"plain text in a rich-text column", u"DOC", u"just text", false, false, u"just text"},
      {"mapped value", u"COLOR", u"R", false, false, u"Rot"},
      {"value of no map entry", u"COLOR", u"G", false, false, u""},
      {"without custom controls", u"COLOR", u"R", false, true, u"R"},
      {"link", u"LINK", u"Homepage#https://example.org/", false, false, u"Homepage"},
      {"link without a display part", u"LINK", u"https://example.org/", false, false, u"https://example.org/"},
  };
  Row({{u"ID", u"1"}});
  TProbePubGrid* grid = TextGrid();
  for (const Case& c : cases) {
    FData->Edit();
    FData->FieldByName(c.field)->SetAsString(c.value);
    FData->Post();
    TkfMemoAttributes memo = grid->GetMemoAttributes();
    grid->SetMemoAttributes(c.gridShow ? memo.Include(mGridShow) : memo.Exclude(mGridShow));
    TkfEditControlOptions options = grid->GetEditControlOptions();
    grid->SetEditControlOptions(c.noCustomControls ? options.Include(ecoDisableCustomControls)
                                                   : options.Exclude(ecoDisableCustomControls));
    int dataCol = 0;
    while (grid->GetFields(dataCol)->GetFieldName() != c.field) ++dataCol;
    String text = grid->GetFieldValue(dataCol);
    while (!text.empty() && (text.back() == u'\r' || text.back() == u'\n')) text.pop_back();
    EXPECT_EQ(text, c.text) << c.what;
  }
}

TEST_F(KfPubGridTextTest, AMemoOfAnEmptyDataSetShowsNothing) {
  TProbePubGrid* grid = TextGrid();
  for (const bool gridShow : {false, true}) {
    TkfMemoAttributes memo = grid->GetMemoAttributes();
    grid->SetMemoAttributes(gridShow ? memo.Include(mGridShow) : memo.Exclude(mGridShow));
    EXPECT_EQ(grid->GetFieldValue(1), u"") << gridShow;
  }
  grid->SetMemoAttributes(grid->GetMemoAttributes().Exclude(mGridShow));
  FData->Append();
  EXPECT_EQ(grid->GetFieldValue(1), u"(Memo)") << "a record being inserted shows its memo cell";
  FData->Cancel();
}

TEST_F(KfPubGridTextTest, TheRichEditReadsRichTextOnceItRegisters) {
  Row({{u"ID", u"1"}, {u"DOC", u"{\\rtf1 x}"}, {u"NOTE", u"{\\rtf1 x}"}});
  std::vector<bool> loadAll;
  kfRegisterGridRichTextReader([&](TField* field, bool all) {
    loadAll.push_back(all);
    return u"read: " + field->GetFieldName();
  });
  TProbePubGrid* grid = TextGrid();
  EXPECT_EQ(grid->GetFieldValue(2), u"read: DOC");
  grid->SetLoadAllRTF(true);
  EXPECT_EQ(grid->GetFieldValue(2), u"read: DOC");
  EXPECT_EQ(loadAll, (std::vector<bool>{false, true}));
  EXPECT_EQ(grid->GetFieldValue(1), u"(Memo)") << "a memo column without the rich-text entry is a memo";
}

}  // namespace
