// Platform classes the components work with, as a form holds them: the
// engine's database, query and table, a page control with its sheets, a
// status bar and the common dialogs are read from form data, open once the
// form is loaded, and write a form text that reads back the same. A
// data-aware control bound to a field open when the form is loaded takes the
// field's length then.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "keyflow/edits/kfdbcombobox.h"
#include "platform/classes/Filer.h"
#include "platform/data/DB.h"
#include "platform/data/DBTables.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"

namespace {

// An SQLite file with the table ORDERS (ID, CUSTOMER of up to 30
// characters) and two rows, in the test's own temporary folder.
String MakeOrdersFile(const char* name) {
  const char* dir = std::getenv("TEST_TMPDIR");
  const std::filesystem::path path = std::filesystem::path(dir && *dir ? dir : "/tmp") / name;
  std::filesystem::remove(path);
  TDatabase setup(nullptr);
  setup.SetDriverName(u"SQLITE");
  setup.Params()->Add(u"DATABASE NAME=" + Utf8ToString(path.string()));
  setup.Execute(u"CREATE TABLE ORDERS (ID INTEGER PRIMARY KEY, CUSTOMER VARCHAR(30))");
  setup.Execute(u"INSERT INTO ORDERS (ID, CUSTOMER) VALUES (1, 'Łódź Müller')");
  setup.Execute(u"INSERT INTO ORDERS (ID, CUSTOMER) VALUES (2, 'Жуков')");
  return Utf8ToString(path.string());
}

// A database of the form, named as the datasets name it, on the file.
String DatabaseObject(const String& DatabaseName, const String& File, bool Connected) {
  return u"  object Db: TDatabase\n"
         u"    DriverName = 'SQLITE'\n"
         u"    DatabaseName = '" + DatabaseName + u"'\n"
         u"    Params.Strings = (\n"
         u"      'DATABASE NAME=" + File + u"')\n" +
         (Connected ? u"    Connected = True\n" : u"") + u"  end\n";
}

// Reads the text into a new form, which then writes a text that reads back
// into another form unchanged; answers the first form.
std::unique_ptr<TForm> ReadAndCompareAgain(const String& Text) {
  auto form = std::make_unique<TForm>(nullptr);
  ReadComponentFromText(Text, form.get());
  const String written = ComponentToText(form.get());
  auto again = std::make_unique<TForm>(nullptr);
  ReadComponentFromText(written, again.get());
  EXPECT_EQ(StringToUtf8(ComponentToText(again.get())), StringToUtf8(written));
  return form;
}

template <typename T>
T* Named(TComponent* Form, const char16_t* Name) {
  T* c = dynamic_cast<T*>(Form->FindComponent(Name));
  EXPECT_NE(c, nullptr) << StringToUtf8(Name);
  return c;
}

TEST(FormDataPlatformClasses, DatabaseQueryAndTableOpenWhenTheFormIsLoaded) {
  const String file = MakeOrdersFile("formdata-orders.sqlite");
  const String text = u"object DataForm: TForm\n"
                      u"  object Orders: TQuery\n"
                      u"    Active = True\n"
                      u"    DatabaseName = 'OrvForm'\n"
                      u"    SQL.Strings = (\n"
                      u"      'SELECT ID, CUSTOMER FROM ORDERS'\n"
                      u"      'ORDER BY ID')\n"
                      u"  end\n"
                      u"  object Customers: TTable\n"
                      u"    Active = True\n"
                      u"    DatabaseName = 'OrvForm'\n"
                      u"    TableName = 'ORDERS'\n"
                      u"  end\n" +
                      DatabaseObject(u"OrvForm", file, true) + u"end\n";
  std::unique_ptr<TForm> form = ReadAndCompareAgain(text);
  auto* db = Named<TDatabase>(form.get(), u"Db");
  auto* query = Named<TQuery>(form.get(), u"Orders");
  auto* table = Named<TTable>(form.get(), u"Customers");
  ASSERT_TRUE(db && query && table);
  EXPECT_TRUE(db->GetConnected());
  EXPECT_EQ(db->Params()->GetValues(u"DATABASE NAME"), file);
  ASSERT_TRUE(query->GetActive());
  EXPECT_EQ(query->SQL()->GetCount(), 2);
  EXPECT_EQ(query->FieldByName(u"CUSTOMER")->GetAsString(), u"Łódź Müller");
  ASSERT_TRUE(table->GetActive());
  EXPECT_EQ(table->GetRecordCount(), 2);
  // Both datasets use the form's database, not one of their own.
  EXPECT_EQ(query->Database(), db);
  EXPECT_EQ(table->Database(), db);
}

TEST(FormDataPlatformClasses, PageControlStatusBarAndDialogsReadBack) {
  const String text = u"object PagesForm: TForm\n"
                      u"  object Pages: TPageControl\n"
                      u"    ActivePage = Second\n"
                      u"    object First: TTabSheet\n"
                      u"      Caption = 'Erste'\n"
                      u"    end\n"
                      u"    object Second: TTabSheet\n"
                      u"      Caption = 'Zweite'\n"
                      u"    end\n"
                      u"  end\n"
                      u"  object Bar: TStatusBar\n"
                      u"    Panels = <\n"
                      u"      item\n"
                      u"        Width = 120\n"
                      u"      end>\n"
                      u"    SimpleText = 'Bereit'\n"
                      u"  end\n"
                      u"  object Open1: TOpenDialog\n"
                      u"    DefaultExt = 'rtf'\n"
                      u"  end\n"
                      u"  object Save1: TSaveDialog\n"
                      u"    FilterIndex = 2\n"
                      u"  end\n"
                      u"  object Print1: TPrintDialog\n"
                      u"    Options = [poPageNums]\n"
                      u"  end\n"
                      u"  object Find1: TFindDialog\n"
                      u"    FindText = 'Zürich'\n"
                      u"  end\n"
                      u"  object Replace1: TReplaceDialog\n"
                      u"    ReplaceText = 'Genf'\n"
                      u"  end\n"
                      u"  object Font1: TFontDialog\n"
                      u"    MaxFontSize = 72\n"
                      u"  end\n"
                      u"end\n";
  std::unique_ptr<TForm> form = ReadAndCompareAgain(text);
  auto* pages = Named<TPageControl>(form.get(), u"Pages");
  auto* second = Named<TTabSheet>(form.get(), u"Second");
  ASSERT_TRUE(pages && second);
  EXPECT_EQ(pages->GetPageCount(), 2);
  EXPECT_EQ(pages->GetActivePage(), second);
  EXPECT_EQ(second->GetCaption(), u"Zweite");
  auto* bar = Named<TStatusBar>(form.get(), u"Bar");
  ASSERT_TRUE(bar);
  ASSERT_EQ(bar->GetPanels()->Count(), 1);
  EXPECT_EQ(bar->GetPanels()->Items(0)->GetWidth(), 120);
  EXPECT_EQ(Named<TOpenDialog>(form.get(), u"Open1")->GetDefaultExt(), u"rtf");
  EXPECT_EQ(Named<TSaveDialog>(form.get(), u"Save1")->GetFilterIndex(), 2);
  EXPECT_EQ(Named<TPrintDialog>(form.get(), u"Print1")->GetOptions(), TPrintDialogOptions{poPageNums});
  EXPECT_EQ(Named<TFindDialog>(form.get(), u"Find1")->GetFindText(), u"Zürich");
  EXPECT_EQ(Named<TReplaceDialog>(form.get(), u"Replace1")->GetReplaceText(), u"Genf");
  EXPECT_EQ(Named<TFontDialog>(form.get(), u"Font1")->GetMaxFontSize(), 72);
}

// The table comes first in the form: it is open before the combo is loaded,
// and the combo takes the field's length with the form, so that the first
// text written holds it as every later one does.
TEST(FormDataPlatformClasses, BoundComboTakesTheFieldLengthWhenTheFormIsLoaded) {
  const String file = MakeOrdersFile("formdata-combo.sqlite");
  const String text = u"object ComboForm: TForm\n" + DatabaseObject(u"OrvCombo", file, false) +
                      u"  object Customers: TTable\n"
                      u"    Active = True\n"
                      u"    DatabaseName = 'OrvCombo'\n"
                      u"    TableName = 'ORDERS'\n"
                      u"  end\n"
                      u"  object Source: TDataSource\n"
                      u"    DataSet = Customers\n"
                      u"  end\n"
                      u"  object Combo: TkfDBComboBox\n"
                      u"    DataField = 'CUSTOMER'\n"
                      u"    DataSource = Source\n"
                      u"  end\n"
                      u"end\n";
  std::unique_ptr<TForm> form = ReadAndCompareAgain(text);
  auto* combo = Named<TkfDBComboBox>(form.get(), u"Combo");
  ASSERT_TRUE(combo);
  EXPECT_EQ(combo->GetMaxLength(), 30);
  EXPECT_NE(ComponentToText(form.get()).find(u"MaxLength = 30"), String::npos);
}

}  // namespace
