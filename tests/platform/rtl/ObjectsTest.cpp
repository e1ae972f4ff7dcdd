/*
 * Checks, on a small class family under TPersistent, that inheritance can be asked by class
 * reference or by name, and that Assign copies between known classes and otherwise raises an error
 * naming both.
 */
#include <gtest/gtest.h>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Objects.h"

namespace {

class TShape : public TPersistent {
  ORV_CLASS(TShape, TPersistent)
 public:
  int Sides = 0;
  // Accepts any TShape or descendant; other sources, null included, go on to the base class.
  void Assign(const TPersistent* source) override {
    if (auto* s = dynamic_cast<const TShape*>(source)) {
      Sides = s->Sides;
      return;
    }
    inherited::Assign(source);
  }
};
ORV_CLASS_IMPL(TShape, TPersistent)

class TSquare : public TShape {
  ORV_CLASS(TSquare, TShape)
};
ORV_CLASS_IMPL(TSquare, TShape)

}  // namespace

TEST(ClassInfo, InheritanceByReferenceAndByName) {
  TSquare square;
  EXPECT_EQ(square.ClassName(), u"TSquare");
  EXPECT_TRUE(square.InheritsFrom(TShape::StaticClass()));
  // The name matches regardless of case.
  EXPECT_TRUE(square.InheritsFrom("tpersistent"));
  EXPECT_FALSE(TShape::StaticClass()->InheritsFrom(TSquare::StaticClass()));
}

TEST(Persistent, AssignCopiesKnownPairsAndRejectsOthers) {
  TShape a, b;
  a.Sides = 5;
  b.Assign(&a);
  EXPECT_EQ(b.Sides, 5);

  TPersistent plain;
  try {
    plain.Assign(&a);
    FAIL() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), u"TShape kann nicht zu TPersistent zugewiesen werden");
  }
}
