/*
 * Checks the lookup of classes by name, the making of components from a class reference, the
 * global component finders and the interface queries. The registry is shared by the whole program,
 * so each test that needs the test classes registers them itself and can run alone or in any
 * order. GetClass and FindClass differ only in how a missing name is reported: null from the
 * first, an exception from the second.
 */
#include <gtest/gtest.h>

#include <memory>

#include "platform/classes/ClassRegistry.h"
#include "platform/classes/Interfaces.h"
#include "platform/rtl/Exceptions.h"
#include "tests/platform/classes/TestComponents.h"

namespace {

TEST(ClassRegistry, FindsRegisteredClassesByNameIgnoringCase) {
  RegisterTestClasses();
  EXPECT_EQ(GetClass(u"ttestwidget"), TTestWidget::StaticClass());
  EXPECT_EQ(FindClass(u"TTESTFORM"), TTestForm::StaticClass());
  EXPECT_EQ(GetClass(u"TNoSuchClass"), nullptr);
  try {
    FindClass(u"TNoSuchClass");
    // Reached only if FindClass returns, which makes a missing exception a failure.
    ADD_FAILURE();
  } catch (const EClassNotFound& e) {
    EXPECT_EQ(e.Message(), u"Klasse TNoSuchClass nicht gefunden");
  }
  EXPECT_NO_THROW(RegisterClass(TTestWidget::StaticClass()));  // again: kept once
}

TEST(ClassRegistry, ConstructsComponentsThroughTheClassReference) {
  RegisterTestClasses();
  TTestForm form(nullptr);
  // The form becomes the owner and frees the widget at the end of the test, so nothing is deleted
  // here.
  TObject* obj = CreateInstance(FindClass(u"TTestWidget"), &form);
  auto* widget = dynamic_cast<TTestWidget*>(obj);
  ASSERT_NE(widget, nullptr);
  EXPECT_EQ(widget->Owner(), &form);
  EXPECT_TRUE(widget->InheritsFrom("TComponent"));
  // A registry of components cannot make a TTestFont; the error is the one used for an unknown
  // name.
  EXPECT_THROW(CreateInstance(TTestFont::StaticClass(), nullptr), EClassNotFound);
}

// A class of this test alone, so that unregistering it takes nothing away from the other tests.
class TOtherWidget : public TComponent {
  ORV_CLASS(TOtherWidget, TComponent)
 public:
  using TComponent::TComponent;
};
ORV_COMPONENT_IMPL(TOtherWidget, TComponent)

TEST(ClassRegistry, UnRegisterAndDuplicateNames) {
  RegisterClass(TOtherWidget::StaticClass());
  EXPECT_NE(GetClass(u"TOtherWidget"), nullptr);
  UnRegisterClass(TOtherWidget::StaticClass());
  EXPECT_EQ(GetClass(u"TOtherWidget"), nullptr);

  // Another class that claims a registered name is refused.
  static const TClassInfo impostor{"TTestWidget", TComponent::StaticClass(), nullptr};
  // Makes sure the name is taken even when this test runs alone.
  RegisterTestClasses();
  // Same name but another class info object. Registering the same object twice is accepted, as the
  // first test shows.
  EXPECT_THROW(RegisterClass(&impostor), EFilerError);
}

TEST(ClassRegistry, GlobalComponentFinders) {
  TTestForm form(nullptr);
  form.SetName(u"Main");
  // The finder refers to the local form, so it has to be unregistered by its handle before the
  // form goes.
  const int handle = RegisterFindGlobalComponentProc(
      [&](const String& name) -> TComponent* { return name == u"Main" ? &form : nullptr; });
  EXPECT_EQ(FindGlobalComponent(u"Main"), &form);
  UnregisterFindGlobalComponentProc(handle);
  EXPECT_EQ(FindGlobalComponent(u"Main"), nullptr);
}

TEST(Interfaces, GuidTextRoundTrip) {
  // The input mixes upper and lower case; the text written back is all upper case.
  const TGUID g = StringToGUID(std::string_view("{0068598d-C5C6-488F-8E00-D813525C9163}"));
  EXPECT_EQ(g.D1, 0x0068598Du);
  EXPECT_EQ(g.D2, 0xC5C6);
  // D4 takes the last two groups byte by byte: 8E is the first byte of "8E00", and 63 ends the
  // text.
  EXPECT_EQ(g.D4[0], 0x8E);
  EXPECT_EQ(g.D4[7], 0x63);
  EXPECT_EQ(GUIDToString(g), u"{0068598D-C5C6-488F-8E00-D813525C9163}");
  EXPECT_EQ(g, ITestShape::IID());
  EXPECT_NE(g, ITestUnused::IID());

  // In order: empty, no braces, a digit short, a digit too many, a plus for a dash, and a G that
  // is no hex digit.
  for (const char* bad : {"", "0068598D-C5C6-488F-8E00-D813525C9163", "{0068598D-C5C6-488F-8E00-D813525C916}",
                          "{0068598D-C5C6-488F-8E00-D813525C91630}", "{0068598D-C5C6+488F-8E00-D813525C9163}",
                          "{0068598G-C5C6-488F-8E00-D813525C9163}"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(StringToGUID(std::string_view(bad)), EConvertError);
  }
}

TEST(Interfaces, SupportsAnswersImplementedInterfacesOnly) {
  TTestForm form(nullptr);
  auto* widget = new TTestWidget(&form);
  ITestShape* shape = nullptr;
  ASSERT_TRUE(Supports(widget, shape));
  EXPECT_EQ(shape->Corners(), 4);
  // Starts as a pointer that is not null, so the null below proves that a failed query clears it.
  ITestUnused* unused = reinterpret_cast<ITestUnused*>(1);
  EXPECT_FALSE(Supports(widget, unused));
  EXPECT_EQ(unused, nullptr);
  EXPECT_TRUE(Supports(widget, IInterface::IID()));
  EXPECT_FALSE(Supports(&form, ITestShape::IID()));
  // A null object is answered with false and not followed.
  EXPECT_FALSE(Supports(static_cast<TObject*>(nullptr), ITestShape::IID()));
  TTestFont font;  // not an interface holder at all
  EXPECT_FALSE(Supports(&font, IInterface::IID()));
  // Reference counting never frees a component.
  EXPECT_EQ(shape->_Release(), -1);
  EXPECT_EQ(form.ComponentCount(), 1);
}

}  // namespace
