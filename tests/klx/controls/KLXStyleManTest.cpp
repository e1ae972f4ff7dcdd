// The style manager: styles written, stored, inherited, specialised per
// class and applied to a tree of controls.
#include "klx/controls/KLXStyleMan.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "klx/controls/KLXCustomControl.h"
#include "platform/classes/Filer.h"
#include "platform/rtl/Streams.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

namespace {

// A manager holding the styles of `text` (INI lines joined by "\n").
std::unique_ptr<TKLXStyleManager> ManagerOf(const std::string& text) {
  // The unique_ptr is the only owner, since the manager is created with a null owner.
  auto manager = std::make_unique<TKLXStyleManager>(nullptr);
  std::string lines;
  // Every "\n" becomes "\r\n", so "[S]\nA=1" is loaded as "[S]\r\nA=1". All other bytes, UTF-8
  // sequences included, pass through as they are.
  for (char c : text) lines += c == '\n' ? std::string("\r\n") : std::string(1, c);
  TMemoryStream stream;
  stream.WriteBuffer(lines.data(), static_cast<Integer>(lines.size()));
  // Writing leaves the position behind the last byte, so the load needs it back at 0 to see the
  // text.
  stream.SetPosition(0);
  manager->LoadFromStream(&stream);
  return manager;
}

// Copies the section names, in the manager's order, into a vector that tests can compare with ==.
// State sections such as "Blue|Blue.hot" are part of this list, though StyleNames() leaves them
// out.
std::vector<String> Sections(const TKLXStyleManager& manager) {
  TStringList names;
  manager.GetStyleNames(&names);
  std::vector<String> out;
  for (Integer i = 0; i < names.GetCount(); ++i) out.push_back(names.GetStrings(i));
  return out;
}

// Five sections that the colour tests share. Each sets a different Color, so the colour a control
// ends up with tells which section won. Only the root style holds a Caption and only the label
// section a Font.Color, which shows where those values came from.
const char* const kColourStyles =
    "[(Default)]\nColor:TColor=clWindow\nCaption:string=Standard\n\n"
    "[Blue]\nColor:TColor=clBlue\n\n"
    "[Blue|Blue.hot]\nColor:TColor=clRed\n\n"
    "[Blue.TLabel]\nColor:TColor=clNavy\nFont.Color:TColor=clYellow\n\n"
    "[x.TPanel]\nColor:TColor=clGreen\n\n";

// The cases run in order on one panel and one label, and the checks after the loop rely on what
// earlier cases left behind.
TEST(KLXStyleManager, InheritanceStateStylesAndClassChoice) {
  auto manager = ManagerOf(kColourStyles);
  TPanel panel(nullptr);
  TLabel label(nullptr);
  struct Case {
    TControl* control;
    const char16_t* qualifier;
    const char16_t* state;
    TColor color;
  } cases[] = {
      {&panel, u"Blue", u"", clBlue},
      {&panel, u"Blue", u"Blue.hot", clRed},
      {&label, u"Blue", u"", clNavy},       // the style specialised for labels
      {&panel, u"", u"", clGreen},          // found by the class search
      {&label, u"Missing", u"", clWindow},  // only the root style applies
  };
  for (const Case& c : cases) {
    // Black is in none of the styles, so neither an earlier case's colour nor an ApplyStyle that
    // does nothing can pass for a match.
    c.control->SetColor(clBlack);
    manager->ApplyStyle(c.control, c.qualifier, true, c.state);
    // The message is the two name lengths side by side: "Blue" with "Blue.hot" prints 48,
    // "Missing" alone prints 70. The panel and the label row with plain "Blue" both print 40.
    EXPECT_EQ(c.control->GetColor(), c.color) << String(c.qualifier).size() << String(c.state).size();
  }
  // The yellow comes from the third case. The later "Missing" case applies only the root style,
  // which has no Font.Color and so leaves it alone.
  EXPECT_EQ(label.GetFont()->GetColor(), clYellow);
  // String properties are applied like the others.
  EXPECT_EQ(panel.GetCaption(), u"Standard");
  // State styles stay out of the name list; the scratch section is gone.
  EXPECT_EQ(manager->StyleNames().IndexOf(u"Blue|Blue.hot"), -1);
  // These are the five sections of kColourStyles. A sixth would be one that ApplyStyle had left
  // behind.
  EXPECT_EQ(Sections(*manager).size(), 5u);
}

TEST(KLXStyleManager, StyleNamesOfManyBarsInheritAtMostTwoHundredFiftySixLevels) {
  // Each bar names one more parent; a name from a file may hold any number.
  auto manager = ManagerOf(kColourStyles);
  TPanel panel(nullptr);
  // Gives n bars between n + 1 names, so bars(2) is "s|s|s".
  const auto bars = [](int n) {
    String s = u"s";
    for (int i = 0; i < n; ++i) s += u"|s";
    return s;
  };
  panel.SetColor(clBlack);
  // 254 bars make 255 names "s". With the qualifier in front, Blue is number 256 counted from the
  // end, just within the limit.
  manager->ApplyStyle(&panel, u"Blue", true, bars(254));
  EXPECT_EQ(panel.GetColor(), clBlue) << "Blue is the 256th parent";
  panel.SetColor(clBlack);
  // With 5001 names in between, Blue is out of reach. The panel stays black, so the root style's
  // clWindow is not applied either.
  manager->ApplyStyle(&panel, u"Blue", true, bars(5000));
  EXPECT_EQ(panel.GetColor(), clBlack) << "parents that far away are not looked at";
}

// An empty qualifier starts the search by class. That search finds "[x.TPanel]" in kColourStyles,
// but a section named just "[TPanel]" does not count.
TEST(KLXStyleManager, ClassSearchNeedsMoreThanTheBareClassName) {
  auto manager = ManagerOf("[TPanel]\nColor:TColor=clRed\n\n");
  TPanel panel(nullptr);
  panel.SetColor(clBlack);
  manager->ApplyStyle(&panel, u"", true, u"");
  EXPECT_EQ(panel.GetColor(), clBlack);
  // A component outside the controls ends its class search at the root.
  TComponent plain(nullptr);
  // Nothing is checked afterwards: the test passes if the call returns for a component that has no
  // colour or parent.
  manager->ApplyStyle(&plain, u"", true, u"");
}

// Section S holds one line for each way a value can miss its property: wrong type, unknown
// property, broken path, text in place of a number, and a missing type. The empty Font.Style is
// the exception, because an empty set is a proper value.
TEST(KLXStyleManager, ValuesThatDoNotFitAreSkipped) {
  auto manager = ManagerOf(
      "[S]\nFont.Style:TFontStyles=\nColor:TFont=clRed\nNoSuch:integer=1\nFont.Nope.Color:TColor=clRed\n"
      "Font.Size:integer=zwölf\n_StyleKind:integer=3\nHint=Hinweis\n\n");
  TPanel panel(nullptr);
  // The font starts out bold, so that applying the empty set shows as a change.
  panel.GetFont()->SetStyle(TFontStyles{fsBold});
  panel.SetColor(clBlack);
  manager->ApplyStyle(&panel, u"S", false, u"");
  EXPECT_EQ(panel.GetFont()->GetStyle(), TFontStyles{});
  // The section gives Color the type TFont while the property is a TColor, so its clRed must not
  // arrive.
  EXPECT_EQ(panel.GetColor(), clBlack);
  EXPECT_EQ(panel.GetFont()->GetSize(), 0);  // not a number: applied as 0
  // A key without a type is its own type name.
  EXPECT_EQ(panel.GetHint(), u"");
}

// A section belongs to "Blue" if the name ends there or goes on with "." or "|". "Bluebird" goes
// on with a letter and has to survive both the rename and the erase.
TEST(KLXStyleManager, RenameAndEraseMatchWholeStyleNames) {
  const char* text = "[(Default)]\nA:integer=1\n[Blue]\nA:integer=2\n[Blue.TKLXEdit]\nA:integer=3\n"
                     "[Blue|Blue.hot]\nA:integer=4\n[Bluebird]\nA:integer=5\n";
  auto manager = ManagerOf(text);
  // Only the leading name changes: "Blue|Blue.hot" becomes "Green|Blue.hot", with the part behind
  // the bar untouched. The sections also keep their order.
  manager->RenameStyle(u"Blue", u"Green");
  EXPECT_EQ(Sections(*manager), (std::vector<String>{u"(Default)", u"Green", u"Green.TKLXEdit", u"Green|Blue.hot",
                                                      u"Bluebird"}));
  // Erasing takes the class and state sections of Green along, three sections in all.
  manager->EraseStyle(u"Green");
  EXPECT_EQ(Sections(*manager), (std::vector<String>{u"(Default)", u"Bluebird"}));
  // The root style cannot be renamed; the call leaves it in place, still first.
  manager->RenameStyle(u"(Default)", u"X");
  EXPECT_EQ(Sections(*manager).front(), u"(Default)");
}

// A valid name is not empty, not a lone dot and has no bar. "Hot" or "ReadOnly" after a dot makes
// it a state style, even with another part behind it, while a class name in that place does not.
TEST(KLXStyleManager, StyleNameRules) {
  struct Case {
    const char16_t* name;
    bool valid, state;
  } cases[] = {
      {u"", false, false},          {u".", false, false},        {u"A|B", false, false},
      {u"Blue", true, false},       {u"Blue.Hot", true, true},   {u"x.ReadOnly.y", true, true},
      {u"Blue.TKLXEdit", true, false},
  };
  for (const Case& c : cases) {
    // The name's length identifies the failing row, as the seven names all differ in length (0, 1,
    // 3, 4, 8, 12 and 13).
    EXPECT_EQ(TKLXStyleManager::IsValidStyleName(c.name), c.valid) << String(c.name).size();
    EXPECT_EQ(TKLXStyleManager::IsStateStyle(c.name), c.state) << String(c.name).size();
  }
}

TEST(KLXStyleManager, WrittenValuesReadBackAndTellTheFollowers) {
  TKLXStyleManager manager(nullptr);
  int changes = 0;
  TKLXChangeLink link;
  link.SetOnChange([&](TObject*) { ++changes; });
  manager.RegisterChanges(&link);

  // The colour goes in as a number and is read back below as text, which shows that it is stored
  // under its name.
  manager.WritePropValue(u"Blue", u"Color", u"TColor", static_cast<Integer>(clBtnFace));
  manager.WritePropValue(u"Blue", u"Tag", u"integer", 42);
  manager.WritePropValue(u"Blue", u"Ratio", u"double", 2.5);
  manager.WritePropValue(u"Blue", u"Caption", u"string", String(u"Grün"));
  TMemoryStream blob;
  // The length is given explicitly because the first byte is zero, which would end a C string at
  // once.
  blob.WriteBuffer("\x00\x7F\xFF", 3);
  blob.SetPosition(0);
  manager.WritePropValue(u"Blue", u"Data", u"TBitmap", &blob);
  // Outside an update bracket each of the five writes reports once.
  EXPECT_EQ(changes, 5);

  String colourText;
  manager.ReadPropValue(u"Blue", u"Color", u"TColor", colourText);
  EXPECT_EQ(colourText, u"clBtnFace");
  Integer number = 0;
  manager.ReadPropValue(u"Blue", u"Tag", u"integer", number);
  EXPECT_EQ(number, 42);
  double ratio = 0;
  manager.ReadPropValue(u"Blue", u"Ratio", u"double", ratio);
  EXPECT_EQ(ratio, 2.5);
  TMemoryStream back;
  manager.ReadPropValue(u"Blue", u"Data", u"TBitmap", &back);
  // This has to stop the test on a mismatch, since the next line reads three bytes straight from
  // the stream's memory.
  ASSERT_EQ(back.GetSize(), 3);
  EXPECT_EQ(std::string(static_cast<const char*>(back.GetMemory()), 3), std::string("\x00\x7F\xFF", 3));
  EXPECT_TRUE(manager.PropValueExists(u"Blue", u"Tag", u"integer"));
  manager.EraseProperty(u"Blue", u"Tag", u"integer");
  EXPECT_FALSE(manager.PropValueExists(u"Blue", u"Tag", u"integer"));

  // One report for a bracket.
  changes = 0;
  manager.BeginUpdate();
  // The second level shows that the inner EndUpdate stays silent; if it reported too, the count
  // would be 3.
  manager.BeginUpdate();
  manager.WritePropValue(u"Red", u"Tag", u"integer", 1);
  manager.EndUpdate();
  manager.EndUpdate();
  EXPECT_EQ(changes, 2);  // the write itself and the outermost EndUpdate
  // The link is declared after the manager and so is destroyed first. It is taken off the list
  // while both still exist.
  manager.UnRegisterChanges(&link);
}

// The styles travel three ways: as a saved stream, as component data and by Assign. Each copy must
// list the same sections in the same order.
TEST(KLXStyleManager, StylesRoundTripThroughStreamsAndFormData) {
  auto manager = ManagerOf(kColourStyles);
  TMemoryStream saved;
  manager->SaveToStream(&saved);
  saved.SetPosition(0);
  TKLXStyleManager copy(nullptr);
  copy.LoadFromStream(&saved);
  EXPECT_EQ(Sections(copy), Sections(*manager));

  TMemoryStream form;
  WriteComponentToStream(&form, manager.get());
  form.SetPosition(0);
  TKLXStyleManager loaded(nullptr);
  ReadComponentFromStream(&form, &loaded);
  EXPECT_EQ(Sections(loaded), Sections(*manager));
  TPanel panel(nullptr);
  // Equal section names say nothing about the values, so one state style is applied from the copy
  // read out of the component data.
  loaded.ApplyStyle(&panel, u"Blue", true, u"Blue.hot");
  EXPECT_EQ(panel.GetColor(), clRed);

  TKLXStyleManager assigned(nullptr);
  assigned.Assign(manager.get());
  EXPECT_EQ(Sections(assigned), Sections(*manager));
}

// One panel on the form holds three labels and three more panels, which makes seven components.
TEST(KLXStyleManager, AppliedToATreeOfControls) {
  auto manager = ManagerOf(kColourStyles);
  TForm form(nullptr);
  // The form owns this panel and the controls made below, and deletes them; the vector only points
  // to them.
  auto* panel = new TPanel(&form);
  panel->SetParent(&form);
  std::vector<TControl*> controls{panel};
  for (int i = 0; i < 3; ++i) {
    auto* label = new TLabel(&form);
    label->SetParent(panel);
    controls.push_back(label);
    auto* inner = new TPanel(&form);
    inner->SetParent(panel);
    controls.push_back(inner);
  }
  // The loop reaches nested controls as well, because Components lists what the form owns,
  // whatever the parent. ApplyStyle is called once per component.
  for (int i = 0; i < form.ComponentCount(); ++i) manager->ApplyStyle(form.Components(i), u"Blue", true, u"");
  // Labels take the specialised "Blue.TLabel", while panels have no section of their own under
  // Blue and take "Blue" itself.
  for (TControl* control : controls)
    EXPECT_EQ(control->GetColor(), dynamic_cast<TLabel*>(control) ? clNavy : clBlue) << control->ClassName().size();
}

// Counts the repaints a style asks for.
class TStyledControl : public TKLXCustomControl {
 public:
  using TKLXCustomControl::TKLXCustomControl;
  int changes = 0;
  // Counts first, then passes the notice on, so that the control still reacts as its base class
  // does.
  void ObjectChange(TObject* Sender) override {
    ++changes;
    TKLXCustomControl::ObjectChange(Sender);
  }
};

// The style sets two properties, yet the control may report only one change. IsUpdating must be
// false afterwards, or the control would be left inside an open update.
TEST(KLXStyleManager, AKLXControlRepaintsOnceForAWholeStyle) {
  auto manager = ManagerOf("[Hinted]\nHint:string=Tipp\nAbout:string=Info\n");
  TStyledControl control(nullptr);
  manager->ApplyStyle(&control, u"Hinted", false, u"");
  EXPECT_EQ(control.GetHint(), u"Tipp");
  EXPECT_EQ(control.changes, 1);
  EXPECT_FALSE(control.IsUpdating());
}

}  // namespace
