// Behind the title menu: the menu's attributes, the sort by one field with
// its events, the column chooser filled from the hidden fields and its
// choices applied, the chooser form's layout, and the radio-group lookups.
#include <gtest/gtest.h>

#include "keyflow/grid/kfgridselectcolumns.h"
#include "platform/vcl/CheckLst.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/WinUser.h"
#include "tests/keyflow/grid/KfGridTestSupport.h"

namespace {

// A radio group with stored values beside its captions.
class TValuedRadioGroup : public TRadioGroup {
  ORV_CLASS(TValuedRadioGroup, TRadioGroup)

 public:
  explicit TValuedRadioGroup(TComponent* AOwner) : TRadioGroup(AOwner), FValues(std::make_unique<TStringList>()) {}
  TStrings* GetValues() const { return FValues.get(); }
  // Assign copies the lines, so the group keeps its own list and the caller keeps theirs.
  void SetValues(TStrings* Value) { FValues->Assign(Value); }

 private:
  std::unique_ptr<TStringList> FValues;
};

}  // namespace

ORV_COMPONENT_IMPL_PUBLISHED(TValuedRadioGroup, TRadioGroup) {
  // The class is local to this file, so code elsewhere can find the stored values only through the
  // published name Values.
  p.Object("Values", &TValuedRadioGroup::GetValues, &TValuedRadioGroup::SetValues);
}

namespace {

TEST(KfTitleMenuAttributes, MenuIsOnOnlyWithAFunctionToOffer) {
  TkfTitleMenuAttributes fresh(nullptr);
  EXPECT_EQ(fresh.GetOptions().Bits(), 101u);
  EXPECT_FALSE(fresh.GetMenuEnabled());
  EXPECT_FALSE(fresh.TitleMenuEnabled());
  struct Case {
    TkfSortFilterOptions Options;
    bool Enabled;
    bool Offered;
  };
  // The menu is offered when it is enabled and at least one option gives it an entry. Creating
  // indexes, sorting by title button and the client cursor give none, so the fourth case is
  // enabled yet offers nothing; in the fourth and third cases the client cursor makes no
  // difference.
  const Case cases[] = {
      {TkfSortFilterOptions{sfoSortAscending}, true, true},
      {TkfSortFilterOptions{sfoSelectColumns}, true, true},
      {TkfSortFilterOptions{sfoGrouping, sfoClientCursor}, true, true},
      {TkfSortFilterOptions{sfoCreateIndexes, sfoAutoTitleButtonSort, sfoClientCursor}, true, false},
      {TkfSortFilterOptions{sfoFilter}, false, false},
  };
  for (const Case& c : cases) {
    TkfTitleMenuAttributes attributes(nullptr);
    attributes.SetOptions(c.Options);
    // Switching on first makes the case with Enabled false a real change from on to off.
    attributes.SetMenuEnabled(true);
    attributes.SetMenuEnabled(c.Enabled);
    EXPECT_EQ(attributes.TitleMenuEnabled(), c.Offered) << c.Options.Bits();
  }
}

class KfGridSortTest : public KfGridTest {
 protected:
  void SetUp() override {
    KfGridTest::SetUp();
    for (const char16_t* name : {u"ID", u"NAME", u"CITY", u"ZIP", u"PHONE", u"MAIL"})
      FData->FieldDefs().Add(name, name == String(u"ID") ? ftInteger : ftString, 20);
    FData->Open();
    // The chooser shows display labels, so this field appears in the tree as Telefon while its
    // column is still named PHONE.
    FData->FieldByName(u"PHONE")->SetDisplayLabel(u"Telefon");
    // The names are stored in neither order: unsorted, Meier comes first, ascending Adler,
    // descending Zorn. The first record alone tells which sort ran.
    Row({{u"ID", u"1"}, {u"NAME", u"Meier"}, {u"CITY", u"Bonn"}});
    Row({{u"ID", u"2"}, {u"NAME", u"Adler"}, {u"CITY", u"Aachen"}});
    Row({{u"ID", u"3"}, {u"NAME", u"Zorn"}, {u"CITY", u"Celle"}});
    FData->First();
  }
  TProbeDBGrid* Grid() {
    TProbeDBGrid* grid = NewGrid(false);
    // Each line holds field name, width and title, parted by tabs. Only ID and NAME are shown,
    // which leaves the other four fields for the chooser.
    grid->GetSelected()->SetText(u"ID\t3\tNr\nNAME\t10\tName\n");
    grid->SetDataSource(FSource.get());
    // Address fields share one heading whatever the case; mail is never offered.
    grid->OnAddSelectColumn = [](TObject*, TField* field, String& groups, bool& canAdd) {
      if (field->GetFieldName() == u"CITY") groups = u"Adresse";
      if (field->GetFieldName() == u"ZIP") groups = u"ADRESSE";
      if (field->GetFieldName() == u"MAIL") canAdd = false;
    };
    return grid;
  }
  // The tree as "text" for leaves and "text(child,child)" for headings.
  static std::vector<String> Tree(TkfSelectColumnsTreeView* tree) {
    // Walks the top level and one level of children. Leaves and headings give their text, children
    // their field name, as in Adresse(CITY,ZIP).
    std::vector<String> nodes;
    for (TkfTreeNode* n = tree->GetItems()->GetFirstNode(); n; n = n->GetNextSibling()) {
      String text = n->GetText();
      if (static_cast<TkfSelectColumnsTreeNode*>(n)->GetIsCategory()) {
        text += u"(";
        for (TkfTreeNode* c = n->GetFirstChild(); c; c = c->GetNextSibling())
          text += static_cast<TkfSelectColumnsTreeNode*>(c)->GetFieldName() + (c->GetNextSibling() ? u"," : u"");
        text += u")";
      }
      nodes.push_back(text);
    }
    return nodes;
  }
  std::vector<String> Names() {
    std::vector<String> names;
    // Cuts each line at its first tab, so ID, 3, Nr gives ID; a line without a tab is kept whole.
    for (const String& line : Lines(FGrid->GetSelected())) names.push_back(line.substr(0, line.find(u'\t')));
    return names;
  }
  // Runs the chooser: Answer checks nodes of the filled tree and gives the result.
  bool Choose(const String& curField, bool insertBefore,
              const std::function<TModalResult(TkfSelectColumnsTreeView*)>& answer) {
    constexpr UINT kAnswer = WM_USER + 31;
    // The flag for the default filling is left alone, so the grid still fills the tree after this
    // handler.
    FGrid->OnInitSelectColumnsDialog = [&](TCustomForm* form, TkfSelectColumnsTreeView* tree, bool&) {
      FInitCalls++;
      auto previous = form->GetWindowProc();
      // The answer is held by reference, which works because the dialog runs modally and ends
      // before Choose returns.
      form->SetWindowProc([form, tree, previous, &answer](TMessage& m) {
        if (m.Msg == kAnswer) {
          FTreeSeen = Tree(tree);
          // Setting the modal result ends the dialog, and the message goes no further to the
          // previous window procedure.
          form->SetModalResult(answer(tree));
          return;
        }
        previous(m);
      });
      // Posted, not sent: the message waits until the modal loop runs, and by then the tree is
      // filled. The new window procedure must already be in place to catch it.
      PostMessage(form->GetHandle(), kAnswer, 0, 0);
    };
    return FGrid->ExecuteSelectGridColumnsDialog(curField, insertBefore);
  }
  static TkfTreeNode* Node(TkfSelectColumnsTreeView* tree, const String& text) {
    // GetNext steps into children too, so fields under a heading are found as well as top-level
    // nodes. Without a match the result is null.
    for (TkfTreeNode* n = tree->GetItems()->GetFirstNode(); n; n = n->GetNext())
      if (n->GetText() == text) return n;
    return nullptr;
  }

  // Each test sets this before it calls Choose or Names, which use it unchecked.
  TProbeDBGrid* FGrid = nullptr;
  int FInitCalls = 0;
  // Static, so the window procedure in Choose can fill it without holding the fixture.
  static inline std::vector<String> FTreeSeen;
};

TEST_F(KfGridSortTest, SortWithItsEvents) {
  TProbeDBGrid* grid = Grid();
  std::vector<std::string> events;
  struct Case {
    const char* Name;
    bool Before;       // a before-handler is assigned
    bool WantDefault;  // it asks for the standard sort
    bool Descending;
    const char16_t* First;  // NAME of the first record afterwards
    std::vector<std::string> Events;
  };
  // The cases build on each other. The second asks for descending but leaves the default off, so
  // the ascending order of the first stays and Adler is still in front; no after-event fires
  // either. The third asks for the sort and gets Zorn.
  const Case cases[] = {
      {"no handler", false, false, false, u"Adler", {"after NAME asc"}},
      {"handler leaves the default off", true, false, true, u"Adler", {"before NAME desc"}},
      {"handler asks for the sort", true, true, true, u"Zorn", {"before NAME desc", "after NAME desc"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    events.clear();
    // Drops the handler of the case before, which refers to that case's own values.
    grid->OnBeforeMenuSort = nullptr;
    if (c.Before)
      grid->OnBeforeMenuSort = [&](TObject* sender, const String& field, bool descending, bool& doDefault) {
        EXPECT_EQ(sender, grid);
        // The flag comes in as false, so a handler that does nothing suppresses the standard sort.
        EXPECT_FALSE(doDefault);
        events.push_back("before " + StringToUtf8(field) + (descending ? " desc" : " asc"));
        doDefault = c.WantDefault;
      };
    grid->OnAfterMenuSort = [&](TObject*, const String& field, bool descending) {
      events.push_back("after " + StringToUtf8(field) + (descending ? " desc" : " asc"));
    };
    grid->Sort(u"NAME", c.Descending);
    // The sort may leave the position on another record, so go to the top before reading the name.
    FData->First();
    EXPECT_EQ(FData->FieldByName(u"NAME")->GetAsString(), c.First);
    EXPECT_EQ(events, c.Events);
  }
  // A field the data set lacks sorts nothing, but the events fire.
  events.clear();
  grid->OnBeforeMenuSort = nullptr;
  grid->Sort(u"NOSUCH", false);
  EXPECT_EQ(events, std::vector<std::string>{"after NOSUCH asc"});
  // Without a data set nothing happens at all.
  grid->SetDataSource(nullptr);
  grid->Sort(u"NAME", false);
  // Still the one event from the unknown field: without a data set not even the after-event fires.
  EXPECT_EQ(events.size(), 1u);
}

TEST_F(KfGridSortTest, ChooserOffersTheHiddenFields) {
  FGrid = Grid();
  EXPECT_FALSE(Choose(u"ID", false, [](TkfSelectColumnsTreeView*) { return mrCancel; }));
  EXPECT_EQ(FInitCalls, 1);
  // CITY and ZIP name their heading in different case and still share one, under the spelling met
  // first. MAIL was refused by the handler, and ID and NAME are missing because they are shown
  // already.
  EXPECT_EQ(FTreeSeen, (std::vector<String>{u"Adresse(CITY,ZIP)", u"Telefon"}));
  EXPECT_EQ(Names(), (std::vector<String>{u"ID", u"NAME"}));
}

TEST_F(KfGridSortTest, ChoicesApplied) {
  struct Case {
    const char* Name;
    const char16_t* CurField;
    bool InsertBefore;
    std::vector<const char16_t*> Checked;  // node texts
    std::vector<String> Columns;
  };
  // Inserting after a column puts each field directly behind it, so a group comes out reversed:
  // ID, CITY and then ID, ZIP, CITY. Inserting before NAME keeps the tree's order. The heading
  // decides for its fields: checking only CITY and ZIP beneath it adds nothing.
  const Case cases[] = {
      {"one field after a column", u"ID", false, {u"Telefon"}, {u"ID", u"PHONE", u"NAME"}},
      {"a heading brings its fields, each right after the column", u"ID", false, {u"Adresse"},
       {u"ID", u"ZIP", u"CITY", u"NAME"}},
      {"fields of an unchecked heading are not added", u"ID", false, {u"CITY", u"ZIP"}, {u"ID", u"NAME"}},
      {"before a column in tree order", u"NAME", true, {u"Adresse", u"Telefon"},
       {u"ID", u"CITY", u"ZIP", u"PHONE", u"NAME"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // A confirmed choice changes the columns, so each case starts with a new grid.
    FGrid = Grid();
    const bool confirmed = Choose(c.CurField, c.InsertBefore, [&](TkfSelectColumnsTreeView* tree) {
      // A text that is not in the tree is passed over here and shows up as a missing column in the
      // comparison below.
      for (const char16_t* text : c.Checked)
        if (TkfTreeNode* node = Node(tree, text)) node->SetChecked(true);
      return mrOk;
    });
    EXPECT_TRUE(confirmed);
    EXPECT_EQ(Names(), c.Columns);
  }
}

TEST_F(KfGridSortTest, HandlerFillsTheTreeItself) {
  FGrid = Grid();
  std::vector<const char*> refused;
  FGrid->OnInitSelectColumnsDialog = [&](TCustomForm*, TkfSelectColumnsTreeView* tree, bool& doDefault) {
    // Keeps the grid from adding its own nodes, so the tree holds only what this handler puts in.
    doDefault = false;
    EXPECT_NE(tree->AddField(String(), u"PHONE"), nullptr);
    // AddField gives null for a field that is in the tree already and for one the grid shows, with
    // or without a heading.
    if (!tree->AddField(String(), u"PHONE")) refused.push_back("twice");
    if (!tree->AddField(String(), u"ID")) refused.push_back("shown");
    if (!tree->AddField(u"Gruppe", u"NAME")) refused.push_back("shown in a group");
    EXPECT_NE(tree->AddField(u"Adresse", u"CITY"), nullptr);
    // The heading is found whatever its case, so ZIP joins CITY under Adresse.
    EXPECT_NE(tree->AddField(u"adresse", u"ZIP"), nullptr);
    EXPECT_TRUE(tree->GetOptions().Contains(kftvoShowRoot));
    FTreeSeen = Tree(tree);
  };
  auto* form = CreateComponent<TkfGridSelectColumnsForm>(FGrid);
  // Calls the handler directly; the form is never shown, so no modal answer is needed.
  FGrid->DoInitSelectColumnsDialog(form);
  EXPECT_EQ(refused, (std::vector<const char*>{"twice", "shown", "shown in a group"}));
  // The empty heading made for the refused field is gone again.
  EXPECT_EQ(FTreeSeen, (std::vector<String>{u"Telefon", u"Adresse(CITY,ZIP)"}));
  form->Free();
}

TEST_F(KfGridSortTest, ChooserFormLayout) {
  FGrid = Grid();
  auto* form = CreateComponent<TkfGridSelectColumnsForm>(FGrid);
  EXPECT_EQ(form->GetCaption(), u"Add Selected Columns");
  EXPECT_EQ(form->TreeView1->GetSortType(), kftstText);
  EXPECT_FALSE(form->OKBtnpressed);
  // Two sizes show that the controls follow the client area. At a width of 246 Cancel ends at 238,
  // and OK ends 8 pixels before Cancel begins.
  for (auto [width, height] : {std::pair{246, 281}, std::pair{400, 350}}) {
    form->SetClientWidth(width);
    form->SetClientHeight(height);
    TCheckListBox* list = form->CheckListBox1;
    EXPECT_EQ(form->OKBtn->GetTop(), list->GetTop() + list->GetHeight() + 8);
    EXPECT_EQ(form->CancelBtn->GetTop(), form->OKBtn->GetTop());
    EXPECT_EQ(form->CancelBtn->GetLeft() + form->CancelBtn->GetWidth(), width - 8);
    EXPECT_EQ(form->OKBtn->GetLeft() + form->OKBtn->GetWidth(), form->CancelBtn->GetLeft() - 8);
  }
  form->OKBtn->Click();
  EXPECT_TRUE(form->OKBtnpressed);
  form->Free();
  // The form insists on a grid as its owner; a plain form is refused with a cast error.
  EXPECT_THROW(TkfGridSelectColumnsForm{FForm}, EInvalidCast);
}

TEST(KfRadioLookups, ValuesAndCaptions) {
  TValuedRadioGroup group(nullptr);
  group.GetItems()->SetText(u"Eins\nZwei\nDrei\n");
  // The second value is empty and the fourth has no caption beside it, so both lists have a gap
  // for the lookups to meet.
  group.GetValues()->SetText(u"1\n\n3x\n4\n");
  TRadioGroup plain(nullptr);
  plain.GetItems()->SetText(u"Eins\nZwei\n");
  struct ValueCase {
    TCustomRadioGroup* Group;
    int Index;
    const char16_t* Value;
  };
  // An empty stored value falls back to the caption, so index 1 gives Zwei. Index 3 has a value
  // without a caption and still gives 4. Indexes outside the lists give an empty string, and a
  // group without stored values uses its captions.
  const ValueCase values[] = {
      {&group, 0, u"1"},  {&group, 1, u"Zwei"}, {&group, 2, u"3x"}, {&group, 3, u"4"},
      {&group, 4, u""},   {&group, -1, u""},    {&plain, 1, u"Zwei"}, {&plain, 2, u""},
  };
  for (const ValueCase& c : values) EXPECT_EQ(kfRadioValueAt(c.Group, c.Index), c.Value) << c.Index;
  struct CaptionCase {
    TCustomRadioGroup* Group;
    const char16_t* Value;
    const char16_t* Caption;
  };
  // The way back follows the same fallback, so Zwei finds itself. The comparison heeds case, so 3X
  // does not match 3x, and 4 has no caption to return.
  const CaptionCase captions[] = {
      {&group, u"1", u"Eins"}, {&group, u"Zwei", u"Zwei"}, {&group, u"3x", u"Drei"}, {&group, u"3X", u""},
      {&group, u"4", u""},     {&plain, u"Eins", u"Eins"}, {&plain, u"", u""},
  };
  for (const CaptionCase& c : captions)
    EXPECT_EQ(kfRadioCaptionOfValue(c.Group, c.Value), c.Caption) << StringToUtf8(c.Value);
}

TEST(KfGridUnit, ExpandButtonMessageRegistered) {
  EXPECT_NE(kfExpandButtonDropDownMessage(), 0u);
  // Registering the same name again returns the same number, and a failure would return 0, so
  // equality proves that the function uses exactly this name.
  EXPECT_EQ(kfExpandButtonDropDownMessage(), RegisterWindowMessage(u"IPEXPANDBUTTONDROPDOWN"));
}

}  // namespace
