// Per-field settings lists.
#include "keyflow/common/KFListFormats.h"

#include <gtest/gtest.h>

#include <memory>

#include "keyflow/common/KFPropAccess.h"
#include "platform/classes/Components.h"
#include "platform/data/DBFields.h"
#include "platform/data/MemoryDataSet.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Lists.h"
#include "platform/vcl/StdCtrls.h"

namespace {

// A component with every settings list.
class TListHost : public TComponent {
  ORV_CLASS(TListHost, TComponent)

 public:
  explicit TListHost(TComponent* owner) : TComponent(owner) {}
  TStrings* Masks() const { return FMasks.get(); }
  TStrings* Regex() const { return FRegex.get(); }
  TStrings* Types() const { return FTypes.get(); }
  TStrings* LookupFields() const { return FLookupFields.get(); }
  TStrings* LookupLinks() const { return FLookupLinks.get(); }
  // The two text properties below read and write these members directly, so a test picks another
  // table simply by assigning FTableName, as the lookup matching test does.
  String FDatabaseName = u"DB";
  String FTableName = u"CUSTOMER";

 private:
  // The host owns each list for its whole life. The getters hand out plain pointers that must not
  // outlive it.
  std::unique_ptr<TStringList> FMasks = std::make_unique<TStringList>();
  std::unique_ptr<TStringList> FRegex = std::make_unique<TStringList>();
  std::unique_ptr<TStringList> FTypes = std::make_unique<TStringList>();
  std::unique_ptr<TStringList> FLookupFields = std::make_unique<TStringList>();
  std::unique_ptr<TStringList> FLookupLinks = std::make_unique<TStringList>();
};

// The kf functions receive the host as a plain component and reach the lists through these
// published names, so a renamed entry would make a list invisible to them. The null setters mean a
// list can't be exchanged, only edited in place.
ORV_COMPONENT_IMPL_PUBLISHED(TListHost, TComponent) {
  p.Object("PictureMasks", &TListHost::Masks, nullptr)
      .Object("RegexMasks", &TListHost::Regex, nullptr)
      .Object("ControlType", &TListHost::Types, nullptr)
      .Object("LookupFields", &TListHost::LookupFields, nullptr)
      .Object("LookupLinks", &TListHost::LookupLinks, nullptr)
      .Str("DatabaseName", &TListHost::FDatabaseName, &TListHost::FDatabaseName)
      .Str("TableName", &TListHost::FTableName, &TListHost::FTableName);
}

// Returns an open dataset without records. The order Id, Name, City matters: the column test
// checks that City moves from the last place to index 0.
std::unique_ptr<TMemoryDataSet> MakeDataSet() {
  auto ds = std::make_unique<TMemoryDataSet>(nullptr);
  ds->FieldDefs().Add(u"Id", ftInteger);
  ds->FieldDefs().Add(u"Name", ftString, 20);
  ds->FieldDefs().Add(u"City", ftString, 20);
  ds->Open();
  return ds;
}

// A short line and a missing line give opposite defaults. Flags left out of an existing line read
// as false, while a field without a line gets an empty mask and both flags true.
TEST(KFListFormats, PictureMaskDefaultsAndMissingFlags) {
  TListHost host(nullptr);
  host.Masks()->Add(u"Zip\t#####");
  String mask;
  // Left unset on purpose of the check: the call has to write both flags whether or not it finds a
  // line.
  bool autoFill, useMask;
  kfGetFieldPictureMask(&host, u"ZIP", false, mask, autoFill, useMask);
  EXPECT_EQ(mask, u"#####");
  EXPECT_FALSE(autoFill);
  EXPECT_FALSE(useMask);
  kfGetFieldPictureMask(&host, u"Other", false, mask, autoFill, useMask);
  EXPECT_EQ(mask, u"");
  EXPECT_TRUE(autoFill);
  EXPECT_TRUE(useMask);
}

// The three trailing booleans say which of mask, auto-fill flag and use flag the call may change.
// The three values before them are ignored where their switch is false.
TEST(KFListFormats, SetPictureMaskReplacesAppendsAndDeletes) {
  TListHost host(nullptr);
  host.Masks()->Add(u"zip\t#####\tT\tF");
  // Only the auto-fill flag changes; mask and use flag stay as stored.
  kfSetFieldPictureMask(&host, u"Zip", u"ignored", false, true, false, true, false);
  // The caller's spelling replaces the stored one, so zip becomes Zip. The mask "ignored" and the
  // use flag true were passed with their switches off and leave ##### and F as they were.
  EXPECT_EQ((*host.Masks())[0], u"Zip\t#####\tF\tF");
  kfSetFieldPictureMask(&host, u"Phone", u"###-####", true, true, true, true, true);
  EXPECT_EQ((*host.Masks())[1], u"Phone\t###-####\tT\tT");
  // An empty mask that may be written deletes the whole line, whatever the flags are. Phone
  // therefore moves up to index 0.
  kfSetFieldPictureMask(&host, u"ZIP", u"", true, true, true, false, false);
  ASSERT_EQ(host.Masks()->GetCount(), 1);
  EXPECT_EQ((*host.Masks())[0], u"Phone\t###-####\tT\tT");
  // Deleting a field that has no line must not append an empty one.
  kfSetFieldPictureMask(&host, u"Nothing", u"", true, true, true, true, true);
  EXPECT_EQ(host.Masks()->GetCount(), 1);
  TComponent plain(nullptr);
  kfSetFieldPictureMask(&plain, u"Zip", u"#", true, true, true, true, true);  // no list: nothing happens
}

TEST(KFListFormats, RegexMasks) {
  TListHost host(nullptr);
  String regex, message;
  // Starts as false so that the true expected after the first read shows the default for a field
  // without a line.
  bool caseSensitive = false;
  kfGetFieldRegexMask(&host, u"Mail", regex, message, caseSensitive);
  EXPECT_TRUE(caseSensitive);
  kfSetFieldRegexMask(&host, u"Mail", u"^\\S+@\\S+$", false, u"Keine Adresse");
  kfGetFieldRegexMask(&host, u"MAIL", regex, message, caseSensitive);
  EXPECT_EQ(regex, u"^\\S+@\\S+$");
  EXPECT_EQ(message, u"Keine Adresse");
  EXPECT_FALSE(caseSensitive);
  // As with picture masks, an empty expression removes the line, and the name is matched without
  // regard to case.
  kfSetFieldRegexMask(&host, u"mail", u"", true, u"");
  EXPECT_EQ(host.Regex()->GetCount(), 0);
}

// Reading and writing match names differently: the reader wants the exact spelling and takes the
// last matching line, the writer ignores case and changes the first one.
TEST(KFListFormats, ControlTypeLines) {
  TListHost host(nullptr);
  host.Types()->Add(u"Amount;CheckBox");
  host.Types()->Add(u"Notes;Combo;edNotes;x");
  host.Types()->Add(u"Notes;RichEdit;reNotes");
  String type, params;
  kfGetControlTypeInfo(&host, u"Amount", type, params);
  EXPECT_EQ(type, u"CheckBox");
  // A line with two parts has no parameters, which reads as empty text.
  EXPECT_EQ(params, u"");
  kfGetControlTypeInfo(&host, u"Notes", type, params);  // the later line wins
  EXPECT_EQ(type, u"RichEdit");
  EXPECT_EQ(params, u"reNotes");
  kfGetControlTypeInfo(&host, u"notes", type, params);  // exact name only
  EXPECT_EQ(type, u"");

  kfSetControlTypeEntry(&host, u"NOTES", u"CustomEdit", u"edX");  // replaces the earlier line
  // The stored spelling Notes survives although NOTES was passed. The second Notes line at index 2
  // is left alone.
  EXPECT_EQ((*host.Types())[1], u"Notes;CustomEdit;edX");
  // The type "field" on an existing line deletes it, taking the list from three lines to two.
  kfSetControlTypeEntry(&host, u"Amount", u"field", u"");
  EXPECT_EQ(host.Types()->GetCount(), 2);
  // With no Amount line left, the same call appends one instead, at index 2 and with an empty last
  // part.
  kfSetControlTypeEntry(&host, u"Amount", u"field", u"");
  EXPECT_EQ((*host.Types())[2], u"Amount;field;");
  EXPECT_TRUE(kfIsEditControlType(u"lookupcombo"));
  EXPECT_FALSE(kfIsEditControlType(u"CheckBox"));
}

// The two lists are parallel: line n of the links belongs to line n of the lookup fields. Town is
// at index 1 and so gets the second link, Zip;Zip.
TEST(KFListFormats, LookupEntriesAndMatching) {
  TListHost host(nullptr);
  host.LookupFields()->Add(u"CustName;DB;CUSTOMER.DB;Name;ByNo");
  host.LookupFields()->Add(u"Town;DB;CITY.DB;Town;Idx;Zip;N");
  host.LookupLinks()->Add(u"CustNo;No");
  host.LookupLinks()->Add(u"Zip;Zip");
  EXPECT_EQ(kfGetLookupLinkOfField(&host, u"Town"), u"Zip;Zip");
  EXPECT_EQ(kfGetLookupLinkOfField(&host, u"town"), u"");
  // The result field is the fourth part of the line.
  EXPECT_EQ(kfGetLookupResultField(&host, u"CustName"), u"Name");

  TListHost table(nullptr);
  table.FTableName = u"CITY";
  // The seven-part line matches CITY against CITY.DB, so the extension is dropped for the long
  // form. The database part equals the host's default DB.
  EXPECT_TRUE(kfLookupTableMatches(&table, kfLineItems((*host.LookupFields())[1], u';')));
  table.FTableName = u"CUSTOMER";
  EXPECT_FALSE(kfLookupTableMatches(&table, kfLineItems((*host.LookupFields())[0], u';')));  // short form keeps ".DB"
  table.FTableName = u"CUSTOMER.DB";
  EXPECT_TRUE(kfLookupTableMatches(&table, kfLineItems((*host.LookupFields())[0], u';')));
}

// Gone is no field of the dataset. Its lookup line at index 0 takes link 0 with it, which leaves
// Name paired with C;D. The control types are pruned by their own field names.
TEST(KFListFormats, RemoveObsoleteEntriesKeepsLinksInStep) {
  auto ds = MakeDataSet();
  TStringList fields, links, types;
  fields.Add(u"Gone;DB;T;R;I");
  fields.Add(u"Name;DB;T;R;I");
  links.Add(u"A;B");
  links.Add(u"C;D");
  types.Add(u"City;CheckBox");
  types.Add(u"Gone;CheckBox");
  kfRemoveObsoleteEntries(ds.get(), &fields, &links, &types);
  ASSERT_EQ(fields.GetCount(), 1);
  EXPECT_EQ(fields[0], u"Name;DB;T;R;I");
  ASSERT_EQ(links.GetCount(), 1);
  EXPECT_EQ(links[0], u"C;D");
  ASSERT_EQ(types.GetCount(), 1);
  EXPECT_EQ(types[0], u"City;CheckBox");
}

// Each line holds field name, display width and label, separated by tabs. Line order becomes field
// order, and fields not listed are hidden.
TEST(KFListFormats, SelectedColumnsRoundTrip) {
  auto ds = MakeDataSet();
  TStringList selected;
  selected.Add(u"City\t15\tOrt");
  // An unknown field is skipped without an error and doesn't take up a position.
  selected.Add(u"Missing\t5\tX");
  selected.Add(u"Id\t4\tNr.");
  kfApplySelectedToFields(ds.get(), &selected);
  EXPECT_FALSE(ds->FieldByName(u"Name")->GetVisible());
  EXPECT_EQ(ds->FieldByName(u"City")->GetIndex(), 0);
  EXPECT_EQ(ds->FieldByName(u"City")->GetDisplayLabel(), u"Ort");
  EXPECT_EQ(ds->FieldByName(u"Id")->GetDisplayWidth(), 4);
  // The list is refilled from the visible fields, so the Missing line disappears and the hidden
  // Name field isn't added.
  kfGetSelectedFromFields(ds.get(), &selected);
  ASSERT_EQ(selected.GetCount(), 2);
  EXPECT_EQ(selected[0], u"City\t15\tOrt");
  EXPECT_EQ(selected[1], u"Id\t4\tNr.");
  int index = -1;
  EXPECT_TRUE(kfFindFieldEntry(&selected, u"id", index));
  EXPECT_EQ(index, 1);

  selected.Clear();
  // The width must be a number; other text raises the conversion error instead of falling back to
  // a default.
  selected.Add(u"Id\twide\tX");
  EXPECT_THROW(kfApplySelectedToFields(ds.get(), &selected), EConvertError);
}

// With the last argument true, a memo counts as rich text when its contents start like RTF. An
// integer field never qualifies here, and the wide memo fails because it holds plain text.
TEST(KFListFormats, RichEditFieldByMarkOrContents) {
  TMemoryDataSet ds(nullptr);
  ds.FieldDefs().Add(u"Id", ftInteger);
  ds.FieldDefs().Add(u"Notes", ftMemo);
  ds.FieldDefs().Add(u"Wide", ftWideMemo);
  ds.Open();
  ds.Append();
  ds.FieldByName(u"Notes")->SetAsString(u"{\\rtf1 x}");
  ds.FieldByName(u"Wide")->SetAsString(u"plain");
  ds.Post();
  EXPECT_FALSE(kfIsRichEditField(ds.FieldByName(u"Id"), true));
  EXPECT_FALSE(kfIsRichEditField(ds.FieldByName(u"Notes"), false));
  EXPECT_TRUE(kfIsRichEditField(ds.FieldByName(u"Notes"), true));
  EXPECT_FALSE(kfIsRichEditField(ds.FieldByName(u"Wide"), true));
}

}  // namespace

namespace {

// A dataset that keeps picture masks.
class TMaskedDataSet : public TMemoryDataSet {
  ORV_CLASS(TMaskedDataSet, TMemoryDataSet)
 public:
  explicit TMaskedDataSet(TComponent* owner) : TMemoryDataSet(owner) {}
  TStrings* Masks() const { return FMasks.get(); }

 private:
  std::unique_ptr<TStringList> FMasks = std::make_unique<TStringList>();
};
// Publishing the list under this name lets the validation find the masks on the dataset itself.
ORV_CLASS_IMPL_PUBLISHED(TMaskedDataSet, TMemoryDataSet) { p.Object("PictureMasks", &TMaskedDataSet::Masks, nullptr); }

TEST(KFListFormats, ValidatePictureMasksReportsTheFirstIncompleteField) {
  // An empty value counts as complete even though the mask asks for three digits. In the next line
  // the bracketed part is optional, so 123 is enough.
  EXPECT_TRUE(kfIsCompletePictureValue(u"###", u""));
  EXPECT_TRUE(kfIsCompletePictureValue(u"###[-##]", u"123"));
  EXPECT_FALSE(kfIsCompletePictureValue(u"###", u"12"));

  TMaskedDataSet ds(nullptr);
  ds.FieldDefs().Add(u"Zip", ftString, 10);
  ds.FieldDefs().Add(u"Phone", ftString, 10);
  ds.Open();
  // Auto-fill is off and the use flag is on for both fields.
  ds.Masks()->Add(u"Zip\t#####\tF\tT");
  ds.Masks()->Add(u"Phone\t###-####\tF\tT");
  // The row is never posted: validation works on the values still being entered. Zip has its five
  // digits, while 555-12 lacks two of the seven, so Phone is the first failure.
  ds.Append();
  ds.FieldByName(u"Zip")->SetAsString(u"12345");
  ds.FieldByName(u"Phone")->SetAsString(u"555-12");
  TField* reported = nullptr;
  try {
    kfValidatePictureMasks(&ds, [&](TDataSet*, TField* f) { reported = f; });
    // Reached only if the validation returns normally, which would otherwise pass unnoticed.
    FAIL() << "no error";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), u"Invalid characters. Field : Phone");
  }
  // The callback has received the field by the time the exception leaves the call.
  EXPECT_EQ(reported, ds.FieldByName(u"Phone"));
  ds.FieldByName(u"Phone")->SetReadOnly(true);  // read-only fields are never reported
  // Phone still holds the incomplete value, so only its read-only state keeps this call from
  // throwing. It also shows that the callback may be null.
  EXPECT_NO_THROW(kfValidatePictureMasks(&ds, nullptr));
}

}  // namespace
