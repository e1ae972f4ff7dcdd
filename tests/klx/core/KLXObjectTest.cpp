// Change notification of settings objects.
#include "klx/core/KLXObject.h"

#include <gtest/gtest.h>

namespace {

// A settings object with one property and one owned sub-object.
class TSample : public TKLXObject {
 public:
  // The nested object is built with withChild false, so it gets no child of its own and the
  // construction ends after one level.
  explicit TSample(TPersistent* owner, bool withChild = true) : TKLXObject(owner) {
    if (withChild) {
      child = std::make_unique<TSample>(this, false);
      child->SetOnChange(SubObjectHandler());
    }
  }
  ~TSample() override {
    // The child member is destroyed only after this body, so its handler, which leads back to this
    // object, is detached first.
    if (child) child->SetOnChange(nullptr);
  }
  void SetValue(int v) {
    // An equal value returns before Change(), so each step of the tests needs a new number to be
    // able to notify.
    if (v == value) return;
    value = v;
    Change();
  }
  int value = 0;
  std::unique_ptr<TSample> child;
};

TEST(KLXObject, UpdateFlagDoesNotNest) {
  TSample s(nullptr);
  int fired = 0;
  TObject* sender = nullptr;
  s.SetOnChange([&](TObject* o) { ++fired, sender = o; });
  s.SetValue(1);
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(sender, &s);

  s.BeginUpdate();
  s.BeginUpdate();
  s.SetValue(2);
  s.EndUpdate(false);
  EXPECT_EQ(fired, 1);
  EXPECT_FALSE(s.IsUpdating());
  s.SetValue(3);  // notifying again after a single EndUpdate
  EXPECT_EQ(fired, 2);

  s.BeginUpdate();
  s.EndUpdate(true);  // once, even without a change
  EXPECT_EQ(fired, 3);
}

TEST(KLXObject, SubObjectChangesSurfaceAsOwnerChanges) {
  TSample s(nullptr);
  TObject* sender = nullptr;
  s.SetOnChange([&](TObject* o) { sender = o; });
  s.child->SetValue(5);
  EXPECT_EQ(sender, &s);
  EXPECT_EQ(s.child->Owner(), &s);
  // GetOwner() stays null although Owner() gives the parent.
  EXPECT_EQ(s.child->GetOwner(), nullptr);
  EXPECT_EQ(s.GetSetStr(), u"");
}

}  // namespace
