// A data-aware form held in form data, as the forms of this system are
// made: a Keyflow table on an SQLite file the sqlite3 client made, its data
// source and Keyflow controls bound to them by DataSource and DataField.
// The table opens once the form is loaded, whatever the order its
// components are written in, and the controls show the first row.
#include <gtest/gtest.h>

#include <string>

#include "keyflow/common/Kftable.h"
#include "keyflow/edits/KFDBEdit.h"
#include "keyflow/edits/kfdbspin.h"
#include "platform/classes/Filer.h"
#include "platform/data/DB.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/vcl/Forms.h"
#include "tests/platform/data/ClientTestSupport.h"
#include "tests/platform/data/EngineTestSupport.h"

namespace {

String TableBlock(const std::string& file, const String& table) {
  return u"  object Kunden: TkfTable\n"
         u"    Active = True\n"
         u"    DatabaseName = '" + Utf8ToString(file) + u"'\n"
         u"    TableName = '" + table + u"'\n"
         u"  end\n";
}
const String kSourceBlock = u"  object KundenSource: TDataSource\n"
                            u"    DataSet = Kunden\n"
                            u"  end\n";
const String kControlBlocks = u"  object NameEdit: TkfDBEdit\n"
                              u"    Left = 8\n"
                              u"    Top = 8\n"
                              u"    DataSource = KundenSource\n"
                              u"    DataField = 'NAME'\n"
                              u"  end\n"
                              u"  object CityEdit: TkfDBEdit\n"
                              u"    Left = 8\n"
                              u"    Top = 40\n"
                              u"    DataSource = KundenSource\n"
                              u"    DataField = 'CITY'\n"
                              u"  end\n"
                              u"  object QtyEdit: TkfDBSpinEdit\n"
                              u"    Left = 8\n"
                              u"    Top = 72\n"
                              u"    DataSource = KundenSource\n"
                              u"    DataField = 'QTY'\n"
                              u"  end\n";

void ExpectFirstRowShown(TForm& form) {
  auto* table = dynamic_cast<TkfTable*>(form.FindComponent(u"Kunden"));
  ASSERT_NE(table, nullptr);
  EXPECT_TRUE(table->GetActive());
  auto* source = dynamic_cast<TDataSource*>(form.FindComponent(u"KundenSource"));
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->GetDataSet(), table);
  auto* name = dynamic_cast<TkfDBEdit*>(form.FindComponent(u"NameEdit"));
  auto* city = dynamic_cast<TkfDBEdit*>(form.FindComponent(u"CityEdit"));
  auto* qty = dynamic_cast<TkfDBSpinEdit*>(form.FindComponent(u"QtyEdit"));
  ASSERT_TRUE(name && city && qty);
  EXPECT_EQ(StringToUtf8(name->GetText()), "Łucja Wąsowska");
  EXPECT_EQ(StringToUtf8(city->GetText()), "Łódź");
  EXPECT_EQ(StringToUtf8(qty->GetText()), "7");
}

TEST(KfDataFormText, TableOpensOnceLoadedAndControlsShowTheFirstRow) {
  orv::test::TTestDatabase db("sqlite");
  const String table = db.Table("KUNDEN");
  const std::string t = StringToUtf8(table);
  orv::test::RunClient(db, "CREATE TABLE " + t +
                               " (ID INTEGER PRIMARY KEY, NAME VARCHAR(40), CITY VARCHAR(40), QTY INTEGER);"
                               "INSERT INTO " + t + " VALUES (1, 'Łucja Wąsowska', 'Łódź', 7);"
                               "INSERT INTO " + t + " VALUES (2, 'Ирина Петрова', 'Москва', 3);"
                               "INSERT INTO " + t + " VALUES (3, 'שרה', '東京 😀', 12);");
  struct Case {
    const char* Name;
    String Blocks;
  };
  const Case cases[] = {
      {"table first", TableBlock(db.File(), table) + kSourceBlock + kControlBlocks},
      // The references are resolved after every component is read.
      {"table last", kControlBlocks + kSourceBlock + TableBlock(db.File(), table)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const String text = u"object DataForm: TForm\n  Width = 300\n  Height = 200\n" + c.Blocks + u"end\n";
    TForm form(nullptr);
    ReadComponentFromText(text, &form);
    ExpectFirstRowShown(form);
    // Written again, the form reads the same.
    const String written = ComponentToText(&form);
    EXPECT_NE(written.find(u"Active = True"), String::npos) << StringToUtf8(written);
    TForm again(nullptr);
    ReadComponentFromText(written, &again);
    ExpectFirstRowShown(again);
    // An edit may keep the length it took from its field when its form
    // lists the table after it; from then on the text stays the same.
    const String rewritten = ComponentToText(&again);
    TForm third(nullptr);
    ReadComponentFromText(rewritten, &third);
    ExpectFirstRowShown(third);
    EXPECT_EQ(StringToUtf8(ComponentToText(&third)), StringToUtf8(rewritten));
  }
}

// A table that cannot open fails the reading with the engine's message
// instead of leaving a form whose controls show nothing.
TEST(KfDataFormText, MissingTableFailsTheReading) {
  orv::test::TTestDatabase db("sqlite");
  const String text = u"object DataForm: TForm\n" + TableBlock(db.File(), u"FEHLT") + kSourceBlock + u"end\n";
  TForm form(nullptr);
  EXPECT_THROW(ReadComponentFromText(text, &form), Exception);
}

}  // namespace
