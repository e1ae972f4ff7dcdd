// In a program with the rich edit, the published grid's rich-text cells are
// read by the rich edit: blobs and wide memos, loaded whole or from their start.
#include <gtest/gtest.h>

#include "keyflow/grid/kfpubgrid.h"
#include "platform/data/MemoryDataSet.h"
#include "tests/platform/vcl/StdCtrlsTestSupport.h"

namespace {

class KfRichEditGridTextTest : public ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    FData.FieldDefs().Add(u"DOC", ftBlob);
    FData.FieldDefs().Add(u"WIDE", ftWideMemo);
    FData.Open();
    FSource.SetDataSet(&FData);
  }
  TMemoryDataSet FData{nullptr};
  TDataSource FSource{nullptr};
};

TEST_F(KfRichEditGridTextTest, RichTextCellsShowTheirPlainText) {
  struct Case {
    const char* what;
    const char16_t* field;
    String value;
    String text;
  };
  const Case cases[] = {
      {"blob", u"DOC", u"{\\rtf1\\ansi Hello {\\b world}\\par}", u"Hello world"},
      {"blob with escapes", u"DOC", u"{\\rtf1\\ansi Gr\\'fc\\'dfe \\u8364? x}", u"Grüße € x"},
      {"wide memo", u"WIDE", u"{\\rtf1\\ansi a\\tab b\\par c}", u"a\tb\r\nc"},
      // Letters beyond ASCII written into a wide memo as they are.
      {"wide memo with umlauts", u"WIDE", u"{\\rtf1\\ansi Grüße}", u"Grüße"},
  };
  auto* grid = Make<TkfDBGrid>();
  grid->SetBounds(0, 0, 300, 200);
  grid->GetControlType()->Add(u"DOC;RichEdit");
  grid->GetControlType()->Add(u"WIDE;RichEdit");
  grid->SetDataSource(&FSource);
  Pump();
  FData.Append();
  FData.Post();
  for (const Case& c : cases) {
    FData.Edit();
    FData.FieldByName(c.field)->SetAsString(c.value);
    FData.Post();
    for (const bool loadAll : {false, true}) {
      grid->SetLoadAllRTF(loadAll);
      String text = grid->GetFieldValue(c.field == String(u"DOC") ? 0 : 1);
      while (!text.empty() && (text.back() == u'\r' || text.back() == u'\n')) text.pop_back();
      EXPECT_EQ(text, c.text) << c.what << " " << loadAll;
    }
  }
}

}  // namespace
