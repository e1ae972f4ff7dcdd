/*
 * Publishes a form's position and size as integer properties, and copies all four values from one
 * such object to another.
 */
#include "keyflow/common/Kftypes.h"

#include "platform/classes/TypInfo.h"

ORV_CLASS_IMPL_PUBLISHED(TkfFormPosition, TPersistent) {
  p.Int("Left", &TkfFormPosition::GetLeft, &TkfFormPosition::SetLeft, 0);
  p.Int("Top", &TkfFormPosition::GetTop, &TkfFormPosition::SetTop, 0);
  p.Int("Width", &TkfFormPosition::GetWidth, &TkfFormPosition::SetWidth, 0);
  p.Int("Height", &TkfFormPosition::GetHeight, &TkfFormPosition::SetHeight, 0);
}

void TkfFormPosition::Assign(const TPersistent* Source) {
  if (const auto* p = dynamic_cast<const TkfFormPosition*>(Source)) {
    FLeft = p->FLeft;
    FTop = p->FTop;
    FWidth = p->FWidth;
    FHeight = p->FHeight;
    return;
  }
  // A source of another class, or null, is left to the base class.
  TPersistent::Assign(Source);
}
