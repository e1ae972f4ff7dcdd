// The KLX graphics unit: its tables. The drawing routines live in the
// KLXGraph* sources by concern (images, colours and frames, text).
#include "klx/core/KLXGraph.h"

#include "platform/gdi/Gdi.h"
#include "platform/rtl/UnitRegistry.h"

// Supplies lookup data for the enumerations of KLXGraph.h: the names of their values for type
// information, and the flag bits that alignments and focus styles stand for.
ORV_UNIT(KLXGraph, UnitLevel::KlxCore, 80, [] {}, [] {});

// Strings follow the declaration order of the enumerators, as nothing else here ties a name to its
// value: agCenter is 4 and its name comes fifth.
ORV_ENUM_TYPEINFO(TKLXAlignment, u"agTopLeft", u"agTopCenter", u"agTopRight", u"agCenterLeft", u"agCenter",
                  u"agCenterRight", u"agBottomLeft", u"agBottomCenter", u"agBottomRight")
ORV_ENUM_TYPEINFO(TKLXTextArrange, u"taLeft", u"taLeftTop", u"taRight", u"taRightTop", u"taTop", u"taTopLeft",
                  u"taBottom", u"taBottomLeft")
ORV_ENUM_TYPEINFO(TKLXThreeDStyle, u"tdNone", u"tdSunken", u"tdRaised", u"tdSunkenShadow", u"tdRaisedShadow",
                  u"tdPColorSunken", u"tdPColorRaised", u"tdShadow", u"tdOutline", u"tdExtrude", u"tdExtrudeEnh")
ORV_ENUM_TYPEINFO(TKLXThreeDOrientation, u"toBottomLeft", u"toBottomRight", u"toTopLeft", u"toTopRight")
ORV_ENUM_TYPEINFO(TKLXDisabledStyle, u"dsAuto", u"dsStandard", u"ds3d", u"dsNone")

const WORD KLXAlignmentTextFormat[9] = {
    0, DT_CENTER, DT_RIGHT, DT_VCENTER, DT_VCENTER | DT_CENTER, DT_VCENTER | DT_RIGHT, DT_BOTTOM,
    DT_BOTTOM | DT_CENTER, DT_BOTTOM | DT_RIGHT};

WORD KLXFocusStyleFlag(TKLXGlyphTextFocusStyle Style) {
  switch (Style) {
    case fcText: return KLXDrawTextBit(dtRectText);
    case fcGlyph: return KLXDrawTextBit(dtRectGlyph);
    // A bit of its own, 1 << 8 = 0x100, not the text and glyph bits combined (0x40 | 0x80 = 0xC0).
    case fcGlyphText: return KLXDrawTextBit(dtRectGlyphText);
    // Both fcControl and fcNone end here; 0 adds no bit when combined into a style word.
    default: return 0;
  }
}
