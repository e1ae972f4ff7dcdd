// The KLX graphics unit: its tables. The drawing routines live in the
// KLXGraph* sources by concern (images, colours and frames, text).
#include "klx/core/KLXGraph.h"

#include "platform/gdi/Gdi.h"
#include "platform/rtl/UnitRegistry.h"

ORV_UNIT(KLXGraph, UnitLevel::KlxCore, 80, [] {}, [] {});

const WORD KLXAlignmentTextFormat[9] = {
    0, DT_CENTER, DT_RIGHT, DT_VCENTER, DT_VCENTER | DT_CENTER, DT_VCENTER | DT_RIGHT, DT_BOTTOM,
    DT_BOTTOM | DT_CENTER, DT_BOTTOM | DT_RIGHT};

WORD KLXFocusStyleFlag(TKLXGlyphTextFocusStyle Style) {
  switch (Style) {
    case fcText: return KLXDrawTextBit(dtRectText);
    case fcGlyph: return KLXDrawTextBit(dtRectGlyph);
    case fcGlyphText: return KLXDrawTextBit(dtRectGlyphText);
    default: return 0;
  }
}
