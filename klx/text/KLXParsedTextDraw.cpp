// Measuring, drawing and hit testing of the node classes.
//
// Until the layout rules are in place every node measures 0 by 0, draws
// nothing and is never hit.
#include "klx/text/KLXParsedText.h"

TRect TKLXBaseText::GetClientRect(TCanvas* aCanvas, const TRect& aDisplayRect, TFont* aDefFont, bool aAutoSize,
                                  bool aWordWrap) {
  if (LayoutChanged(aCanvas, aDisplayRect, aDefFont, aAutoSize, aWordWrap))
    CalcClientSize(aCanvas, aDisplayRect, aDefFont, aAutoSize, aWordWrap);
  return TRect{0, 0, FClientWidth, FClientHeight};
}

bool TKLXBaseText::LayoutChanged(TCanvas*, const TRect&, TFont*, bool, bool) { return true; }
TKLXBaseText* TKLXBaseText::CheckMousePos(const TPoint&, TCanvas*, const TRect&, TFont*, bool, bool) {
  return nullptr;
}

#define KLX_INTERIM_LAYOUT(Class)                                                         \
  void Class::CalcClientSize(TCanvas*, const TRect&, TFont*, bool, bool) {               \
    FClientWidth = 0;                                                                     \
    FClientHeight = 0;                                                                    \
  }                                                                                       \
  void Class::Render(TCanvas*, const TRect&, const TPoint&, TFont*, TColor, bool, bool, bool) {}

KLX_INTERIM_LAYOUT(TKLXParsedTextList)
KLX_INTERIM_LAYOUT(TKLXParagraph)
KLX_INTERIM_LAYOUT(TKLXParseList)
KLX_INTERIM_LAYOUT(TKLXTree)
KLX_INTERIM_LAYOUT(TKLXText)
KLX_INTERIM_LAYOUT(TKLXImage)
KLX_INTERIM_LAYOUT(TKLXLine)
KLX_INTERIM_LAYOUT(TKLXLineBreak)
KLX_INTERIM_LAYOUT(TKLXHiddenText)

bool TKLXParsedTextList::LayoutChanged(TCanvas*, const TRect&, TFont*, bool, bool) { return true; }
TKLXBaseText* TKLXParsedTextList::CheckMousePos(const TPoint&, TCanvas*, const TRect&, TFont*, bool, bool) {
  return nullptr;
}
bool TKLXTree::LayoutChanged(TCanvas*, const TRect&, TFont*, bool, bool) { return true; }
bool TKLXImage::LayoutChanged(TCanvas*, const TRect&, TFont*, bool, bool) { return true; }
bool TKLXLine::LayoutChanged(TCanvas*, const TRect&, TFont*, bool, bool) { return true; }
bool TKLXLineBreak::LayoutChanged(TCanvas*, const TRect&, TFont*, bool, bool) { return true; }
bool TKLXHiddenText::LayoutChanged(TCanvas*, const TRect&, TFont*, bool, bool) { return true; }
