// TKLXButtonLayout: the glyph-and-text layout of a button, with a drop-down arrow.
#pragma once
#include "klx/core/KLXButtonBase.h"
#include "klx/core/KLXGlyphTextLayout.h"

class TKLXButtonLayout : public TKLXGlyphTextLayout {
  ORV_CLASS(TKLXButtonLayout, TKLXGlyphTextLayout)

 public:
  // Made without owner, whatever is passed; centred.
  explicit TKLXButtonLayout(TPersistent* AOwner);

  void Assign(const TPersistent* Source) override;

  bool GetArrow() const { return FArrow; }
  void SetArrow(bool Value);
  TColor GetArrowColor() const { return FArrowColor; }
  void SetArrowColor(TColor Value);
  Integer GetArrowIndent() const { return FArrowIndent; }
  void SetArrowIndent(Integer Value) { SetIndexedIndent(0, Value); }
  // Index 0 the arrow indent; any other index only announces a change.
  void SetIndexedIndent(int Index, Integer Value);
  TKLXArrowPosition GetArrowPosition() const { return FArrowPosition; }
  void SetArrowPosition(TKLXArrowPosition Value);
  TKLXDDArrowSize GetArrowSize() const { return FArrowSize; }
  void SetArrowSize(TKLXDDArrowSize Value);

 private:
  bool FArrow = false;
  TColor FArrowColor = 0;
  Integer FArrowIndent = 3;
  TKLXArrowPosition FArrowPosition = apRightText;
  TKLXDDArrowSize FArrowSize = 3;
};
