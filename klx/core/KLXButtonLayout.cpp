// TKLXButtonLayout.
#include "klx/core/KLXButtonLayout.h"

#include "klx/core/KLXGraphInternal.h"
#include "platform/classes/TypInfo.h"
#include "platform/vcl/Graphics.h"

using klx::detail::StoreChanged;

// Adds drop-down arrow settings to a glyph-and-text layout and publishes them as properties. The
// arrow setters call Change when a value differs, while Assign copies all the settings of another
// button layout inside one BeginUpdate and EndUpdate pair.
ORV_CLASS_IMPL_PUBLISHED_AS(TKLXButtonLayout, TKLXGlyphTextLayout,
                            &orv::detail::ConstructKLXObject<TKLXButtonLayout>) {
  // The defaults given here repeat the initial values of the fields in the class, so the two have
  // to be changed together.
  p.Bool("Arrow", &TKLXButtonLayout::GetArrow, &TKLXButtonLayout::SetArrow, false)
      .Int("ArrowColor", &TKLXButtonLayout::GetArrowColor, &TKLXButtonLayout::SetArrowColor, 0, TypeInfoColor())
      .Int("ArrowIndent", &TKLXButtonLayout::GetArrowIndent, &TKLXButtonLayout::SetArrowIndent, 3)
      .Enum("ArrowPosition", &TKLXButtonLayout::GetArrowPosition, &TKLXButtonLayout::SetArrowPosition, apRightText)
      .Int("ArrowSize", &TKLXButtonLayout::GetArrowSize, &TKLXButtonLayout::SetArrowSize, 3);
}

TKLXButtonLayout::TKLXButtonLayout(TPersistent*) : TKLXGlyphTextLayout(nullptr) { FAlignment = agCenter; }

void TKLXButtonLayout::Assign(const TPersistent* Source) {
  const auto* source = dynamic_cast<const TKLXButtonLayout*>(Source);
  // A source of another class is left to the base; this method then does not touch the arrow
  // fields.
  if (source == nullptr) {
    TKLXGlyphTextLayout::Assign(Source);
    return;
  }
  if (source == this) return;
  BeginUpdate();
  SetAlignment(source->GetAlignment());
  SetAlignText2Glyph(source->GetAlignText2Glyph());
  SetOffsetX(source->GetOffsetX());
  SetOffsetY(source->GetOffsetY());
  SetSpacing(source->GetSpacing());
  // The arrow fields are written directly, so none of them calls Change; EndUpdate(true) closes
  // the batch for them as well as for the inherited settings above.
  FArrow = source->FArrow;
  FArrowIndent = source->FArrowIndent;
  FArrowPosition = source->FArrowPosition;
  FArrowColor = source->FArrowColor;
  FArrowSize = source->FArrowSize;
  EndUpdate(true);
}

void TKLXButtonLayout::SetArrow(bool Value) {
  if (StoreChanged(FArrow, Value)) Change();
}

void TKLXButtonLayout::SetArrowColor(TColor Value) {
  if (StoreChanged(FArrowColor, Value)) Change();
}

void TKLXButtonLayout::SetIndexedIndent(int Index, Integer Value) {
  if (Index == 0) {
    if (Value == FArrowIndent) return;
    FArrowIndent = Value;
  }
  Change();
}

void TKLXButtonLayout::SetArrowPosition(TKLXArrowPosition Value) {
  if (StoreChanged(FArrowPosition, Value)) Change();
}

void TKLXButtonLayout::SetArrowSize(TKLXDDArrowSize Value) {
  if (StoreChanged(FArrowSize, Value)) Change();
}
