// Property and published-method access by name.
#include "keyflow/common/KFPropAccess.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/classes/Components.h"
#include "platform/rtl/Lists.h"
#include "platform/vcl/Forms.h"

namespace {

using TCalcEvent = std::function<void(TObject*)>;

// A control-like component with the settings the Keyflow routines read by name.
class TPropHost : public TComponent {
  ORV_CLASS(TPropHost, TComponent)

 public:
  explicit TPropHost(TComponent* owner) : TComponent(owner) {}

  TStrings* GetPictureMasks() const { return FMasks.get(); }
  // Copies the lines into the host's own list, so the caller keeps ownership of what it passes.
  void SetPictureMasks(TStrings* v) { FMasks->Assign(v); }
  String GetMemo() const { return FMemo; }
  void SetMemo(const String& v) { FMemo = v; }
  bool FReadOnly = false;
  Integer FBorderStyle = 0;
  // The unusual start value makes a refused write visible: the count must still be 7 afterwards.
  Integer FCount = 7;
  String FDatabase = u"db";
  bool FTransparent = true;
  TkfOnFilterOptions FFilterOptions{ofoShowHourGlass};
  TCalcEvent OnCalcCellColors;
  TObject* FDataSource = nullptr;

 private:
  std::unique_ptr<TStringList> FMasks = std::make_unique<TStringList>();
  String FMemo;
};

// The entry's kind, such as text, ordinal or object, decides which accessors work on it. Database
// is published as text here, which the test for wrong kinds needs.
ORV_COMPONENT_IMPL_PUBLISHED(TPropHost, TComponent) {
  p.Object("PictureMasks", &TPropHost::GetPictureMasks, &TPropHost::SetPictureMasks)
      .Str("Memo", &TPropHost::GetMemo, &TPropHost::SetMemo)
      .Ord("ReadOnly", &TPropHost::FReadOnly, &TPropHost::FReadOnly)
      .Ord("BorderStyle", &TPropHost::FBorderStyle, &TPropHost::FBorderStyle)
      .Ord("Count", &TPropHost::FCount, &TPropHost::FCount)
      .Str("Database", &TPropHost::FDatabase, &TPropHost::FDatabase)
      .Ord("Transparent", &TPropHost::FTransparent, &TPropHost::FTransparent)
      .Set("OnFilterOptions", &TPropHost::FFilterOptions, &TPropHost::FFilterOptions, TkfOnFilterOptions{})
      .Event("OnCalcCellColors", &TPropHost::OnCalcCellColors)
      .Object("DataSource", &TPropHost::FDataSource, &TPropHost::FDataSource);
}

// A table of another library, named in lower case: it still counts as a
// Keyflow table. It answers the named variables.
class tkftable : public TComponent {
  ORV_CLASS(tkftable, TComponent)

 public:
  explicit tkftable(TComponent* owner) : TComponent(owner) {}
  // Answers true for the query-table question and 3 for any other name, so the index field count
  // reads as 3.
  Variant GetVariable(const String& name) { return name == u"IsQueryTable" ? Variant(true) : Variant(3); }
  Variant GetVariableWithParams2(const String& name, const std::vector<TVarRec>& keys,
                                 const std::vector<TVarRec>& second) {
    LastName = name;
    LastKeyCount = static_cast<int>(keys.size());
    // True only for a non-empty key list that starts with 42 and an empty second list. The
    // emptiness check has to come before the first key is read.
    return Variant(second.empty() && !keys.empty() && keys[0].VInteger == 42);
  }
  void SetVariable(const String& name, const Variant& value) { Stored = name + u"=" + value.AsString(); }
  // Keeps the field name so that a test can see the call arrived.
  bool SetToIndex(const String& field) {
    LastName = field;
    return true;
  }
  // The property exists but has no list behind it.
  TStrings* GetPictureMasks() const { return nullptr; }
  String LastName;
  int LastKeyCount = 0;
  String Stored;
};

// Callers find these methods only by the published names; SetToIndex is known to them as
// setToIndexContainingField. GetVariableWithParams is left out so that a test can ask for a method
// this class doesn't publish.
ORV_COMPONENT_IMPL_PUBLISHED(tkftable, TComponent) {
  p.Method<TkfGetVariableMethod>("GetVariable", &tkftable::GetVariable)
      .Method<TkfGetVariableWithParams2Method>("GetVariableWithParams2", &tkftable::GetVariableWithParams2)
      .Method<TkfSetVariableMethod>("SetVariable", &tkftable::SetVariable)
      .Method<TkfSetToIndexContainingFieldMethod>("setToIndexContainingField", &tkftable::SetToIndex)
      .Object("PictureMasks", &tkftable::GetPictureMasks, nullptr);
}

// The same services on a class that is no Keyflow table.
class TOtherTable : public tkftable {
  // Adds nothing of its own. Because it descends from tkftable, the ancestry checks by name accept
  // it as a Keyflow dataset too.
  ORV_CLASS(TOtherTable, tkftable)
 public:
  using tkftable::tkftable;
};
ORV_CLASS_IMPL(TOtherTable, tkftable)

TEST(KFPropAccess, ReadersAnswerDefaultsForMissingProperties) {
  TComponent plain(nullptr);
  EXPECT_EQ(kfGetPictureMasks(&plain), nullptr);
  EXPECT_EQ(kfGetPictureMasks(nullptr), nullptr);
  // Not all defaults are false or empty: without the property, these two settings read as true.
  EXPECT_TRUE(kfGetPictureMaskFromDataSet(&plain));
  EXPECT_TRUE(kfGetControlInfoInDataSet(&plain));
  EXPECT_FALSE(kfGetReadOnly(&plain));
  EXPECT_FALSE(kfGetBorderStyle(&plain));
  EXPECT_EQ(kfGetTableName(&plain), u"");
  EXPECT_EQ(kfGetOrdPropByName(&plain, u"Anything"), 0);
  EXPECT_FALSE(kfGetTransparent(&plain));
  EXPECT_FALSE(kfHasDatabaseProp(&plain));
  // Starts as a real object to show that a failed read clears the output and doesn't leave the old
  // pointer.
  TObject* defs = &plain;
  EXPECT_FALSE(kfGetIndexDefs(&plain, defs));
  EXPECT_EQ(defs, nullptr);
}

TEST(KFPropAccess, ReadsAndWritesByNameIgnoringCase) {
  TPropHost host(nullptr);
  host.GetPictureMasks()->Add(u"Name\t###");
  ASSERT_EQ(kfGetPictureMasks(&host), host.GetPictureMasks());
  EXPECT_TRUE(kfHasDatabaseProp(&host));
  EXPECT_TRUE(kfSetReadOnly(&host, true));
  EXPECT_TRUE(host.FReadOnly);
  EXPECT_TRUE(kfGetReadOnly(&host));
  // The boolean is stored in an integer property, so true arrives as 1.
  EXPECT_TRUE(kfSetBorderStyle(&host, true));
  EXPECT_EQ(host.FBorderStyle, 1);
  EXPECT_TRUE(kfGetBorderStyle(&host));
  // The lower-case name finds the property published as Count.
  EXPECT_TRUE(kfSetOrdPropByName(&host, u"count", 12));
  EXPECT_EQ(host.FCount, 12);
  EXPECT_TRUE(kfGetTransparent(&host));
}

TEST(KFPropAccess, WritersRefuseWrongKinds) {
  TPropHost host(nullptr);
  // Even text that looks like a number isn't converted for an ordinal property; the call reports
  // false and changes nothing.
  EXPECT_FALSE(kfSetStrPropByName(&host, u"Count", u"5"));
  EXPECT_EQ(host.FCount, 7);
  EXPECT_FALSE(kfSetDatabase(&host, &host));  // Database is a text here
  EXPECT_EQ(host.FDatabase, u"db");
  // The host publishes no property for a table name, and the writer reports that instead of
  // raising an error.
  EXPECT_FALSE(kfSetTableName(&host, u"T"));
  EXPECT_FALSE(kfSetControlDataField(&host, u"F"));  // not a windowed control
}

TEST(KFPropAccess, EventsReadAsUnassignedWhenAbsentOrEmpty) {
  TPropHost host(nullptr);
  TComponent plain(nullptr);
  // The first object lacks the event and the second has it without a handler. Callers can't tell
  // the two apart and needn't.
  EXPECT_FALSE(kfGetOnCalcCellColors(&plain).Assigned());
  EXPECT_FALSE(kfGetOnCalcCellColors(&host).Assigned());
  int calls = 0;
  host.OnCalcCellColors = [&](TObject*) { ++calls; };
  TMethod m = kfGetOnCalcCellColors(&host);
  ASSERT_TRUE(m.Assigned());
  // The cast must name exactly the type that was stored; a different function type would throw.
  std::any_cast<TCalcEvent>(m.Code)(nullptr);
  EXPECT_EQ(calls, 1);
}

TEST(KFPropAccess, FilterOptionsAsWholeBitPattern) {
  TPropHost host(nullptr);
  // Adds the enabled option to the set and must keep the hourglass option that was there from the
  // start. Switching it off below removes that one option again.
  kfSetOnFilterEnabled(&host, true);
  EXPECT_EQ(host.FFilterOptions, (TkfOnFilterOptions{ofoEnabled, ofoShowHourGlass}));
  EXPECT_EQ(kfGetOnFilterOptions(&host), (TkfOnFilterOptions{ofoEnabled, ofoShowHourGlass}));
  kfSetOnFilterEnabled(&host, false);
  EXPECT_EQ(host.FFilterOptions, TkfOnFilterOptions{ofoShowHourGlass});
  // Read as an ordinal, the set gives its bits as a number. The hourglass option alone is bit 1,
  // hence 2.
  EXPECT_EQ(kfGetOrdPropByName(&host, u"OnFilterOptions"), 2);
  TComponent plain(nullptr);
  EXPECT_EQ(kfGetOnFilterOptions(&plain), TkfOnFilterOptions{});
}

TEST(KFPropAccess, StringsPropertyFromLines) {
  TPropHost host(nullptr);
  TStringList lines;
  lines.Add(u"a");
  lines.Add(u"b");
  // A text property receives the lines joined by line breaks, with none after the last. A property
  // holding a string list, as below, gets them as separate lines.
  kfSetStringsPropByName(&host, &lines, u"Memo");
  EXPECT_EQ(host.GetMemo(), u"a\r\nb");
  kfSetStringsPropByName(&host, &lines, u"PictureMasks");
  ASSERT_EQ(host.GetPictureMasks()->GetCount(), 2);
  EXPECT_EQ((*host.GetPictureMasks())[1], u"b");
}

TEST(KFPropAccess, NamedVariablesAnswerNullWithoutTheMethod) {
  TComponent plain(nullptr);
  // A null object and an object without the method give the same null answer, so callers need no
  // check of their own.
  EXPECT_TRUE(kfGetVariable(nullptr, u"X").IsNull());
  EXPECT_TRUE(kfGetVariable(&plain, u"X").IsNull());
  EXPECT_TRUE(kfGetVariableWithParams(&plain, u"X", 1).IsNull());
  EXPECT_EQ(kfGetVariableObject(&plain, u"X", Variant::Null()), nullptr);
  kfSetVariable(&plain, u"X", 1);  // nothing happens
  EXPECT_FALSE(kfCallFindKey(&plain, {42}));

  tkftable table(nullptr);
  EXPECT_EQ(kfGetVariable(&table, u"IndexFieldCount"), Variant(3));
  EXPECT_TRUE(kfGetVariableWithParams(&table, u"X", 1).IsNull());  // not published by this class
  // Two keys are passed, the first is 42 and the second list stays empty, which is the case the
  // table answers with true.
  EXPECT_TRUE(kfCallFindKey(&table, {42, u"k"}));
  EXPECT_EQ(table.LastName, u"kfFindKey");
  EXPECT_EQ(table.LastKeyCount, 2);
  kfSetVariable(&table, u"Mode", u"x");
  EXPECT_EQ(table.Stored, u"Mode=x");
  EXPECT_TRUE(kfIsQueryTable(&table));
  // Follows from the table's answer of 3, which is more than zero.
  EXPECT_TRUE(kfTableHasIndexFields(&table));
}

// Class names are compared as text along the whole chain of ancestors, so a table from another
// library is recognised without sharing a class with this one.
TEST(KFPropAccess, AncestryByNameIgnoringCase) {
  tkftable table(nullptr);
  TOtherTable other(nullptr);
  EXPECT_TRUE(kfObjectInheritsFrom(&table, u"TkfTable"));
  EXPECT_TRUE(kfObjectInheritsFrom(&other, u"TKFTABLE"));
  EXPECT_TRUE(kfObjectInheritsFrom(&other, u"TComponent"));
  EXPECT_FALSE(kfObjectInheritsFrom(nullptr, u"TObject"));
  EXPECT_TRUE(kfIsKeyflowDataSet(&other));
  TPropHost host(nullptr);
  EXPECT_FALSE(kfIsKeyflowDataSet(&host));
  // The host publishes no such method, so this call has no effect; the next one reaches the table.
  kfSetToIndexContainingField(&host, u"Name");
  kfSetToIndexContainingField(&table, u"Name");
  EXPECT_EQ(table.LastName, u"Name");
}

// The dataset is chosen only if it publishes masks; otherwise the control itself is used, also
// when there is no dataset. Control types follow the same rule with their own property.
TEST(KFPropAccess, PictureMaskComponentPrefersTheDataSetWithMasks) {
  TPropHost control(nullptr);
  TPropHost maskedDataSet(nullptr);
  TComponent plainDataSet(nullptr);
  EXPECT_EQ(kfGetPictureMaskComponent(&control, &maskedDataSet), &maskedDataSet);
  EXPECT_EQ(kfGetPictureMaskComponent(&control, &plainDataSet), &control);
  EXPECT_EQ(kfGetPictureMaskComponent(&control, nullptr), &control);
  EXPECT_EQ(kfGetControlTypeComponent(&control, &maskedDataSet), &control);  // no ControlType there
}

TEST(KFPropAccess, OwnerFormWalk) {
  // Created on the heap because it owns the child: deleting the form at the end frees both.
  TForm* form = new TForm(nullptr);
  auto* child = new TComponent(form);
  EXPECT_EQ(kfGetOwnerForm(child), form);
  // The walk starts with the component itself, so a form is its own answer. Without any form among
  // the owners the result is null.
  EXPECT_EQ(kfGetOwnerForm(form), form);
  EXPECT_EQ(kfGetOwnerContainer(child), form);
  TComponent loose(nullptr);
  EXPECT_EQ(kfGetOwnerForm(&loose), nullptr);
  delete form;
}

}  // namespace
