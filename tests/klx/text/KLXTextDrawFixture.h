// A white bitmap canvas with the pinned test font, and helpers that build
// small parsed-text trees for the measuring and drawing tests.
#pragma once
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "klx/text/KLXParsedText.h"
#include "platform/vcl/Graphics.h"

struct TKLXDrawFixture {
  explicit TKLXDrawFixture(int aWidth = 400, int aHeight = 300) : Bitmap(aWidth, aHeight) {
    DefFont.SetName(u"DejaVu Sans");
    DefFont.SetSize(10);
    DefFont.SetColor(clBlack);
    Clear();
  }
  TCanvas* Canvas() { return Bitmap.GetCanvas(); }
  void Clear() {
    Canvas()->GetBrush()->SetStyle(bsSolid);
    Canvas()->GetBrush()->SetColor(clWhite);
    Canvas()->FillRect(TRect{0, 0, Bitmap.GetWidth(), Bitmap.GetHeight()});
    Canvas()->GetFont()->Assign(&DefFont);
  }
  // The width of a text in the default font.
  int Width(const std::u16string& aText) {
    Canvas()->GetFont()->Assign(&DefFont);
    return Canvas()->TextWidth(aText);
  }
  int LineHeight() {
    Canvas()->GetFont()->Assign(&DefFont);
    return Canvas()->TextHeight(u"W");
  }
  TRect Measure(TKLXBaseText& aNode, const TRect& aArea, bool aAutoSize = false, bool aWordWrap = true) {
    return aNode.GetClientRect(Canvas(), aArea, &DefFont, aAutoSize, aWordWrap);
  }
  void Draw(TKLXBaseText& aNode, const TRect& aArea, bool aAutoSize = false, bool aWordWrap = true) {
    aNode.Render(Canvas(), aArea, TPoint{0, 0}, &DefFont, clWhite, aAutoSize, aWordWrap, false);
  }
  // The bounding box of every pixel of a colour inside a rectangle; empty when there is none.
  TRect InkOf(TColor aColour, const TRect& aWithin) {
    return InkWhere(aWithin, [&](TColor c) { return c == aColour; });
  }
  // The bounding box of every pixel that is not white.
  TRect Ink(const TRect& aWithin) {
    return InkWhere(aWithin, [](TColor c) { return c != clWhite; });
  }
  // The bounding box of the pixels where red clearly outweighs green and blue
  // (anti-aliased red text has few pure red pixels).
  TRect RedInk(const TRect& aWithin) {
    return InkWhere(aWithin, [](TColor c) {
      const int r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
      return r > 128 && r - g > 64 && r - b > 64;
    });
  }
  template <typename Pred>
  TRect InkWhere(const TRect& aWithin, Pred aPred) {
    TRect box{aWithin.right, aWithin.bottom, aWithin.left, aWithin.top};
    for (int y = aWithin.top; y < aWithin.bottom; ++y)
      for (int x = aWithin.left; x < aWithin.right; ++x)
        if (aPred(Canvas()->GetPixel(x, y))) {
          box.left = std::min<LONG>(box.left, x);
          box.top = std::min<LONG>(box.top, y);
          box.right = std::max<LONG>(box.right, x + 1);
          box.bottom = std::max<LONG>(box.bottom, y + 1);
        }
    return box.left < box.right ? box : TRect{0, 0, 0, 0};
  }

  TBitmap Bitmap;
  TFont DefFont;
};

// A paragraph of words and single spaces from a text: "one two" gives the
// pieces one, " ", two; "|" gives a line break.
inline TKLXParagraph* AddParagraph(TKLXParsedTextList* aParent, const std::u16string& aText,
                                   const String& aAlign = u"LEFT") {
  auto* p = new TKLXParagraph(aParent, aAlign);
  if (aParent) aParent->AddSubitem(p);
  std::u16string word;
  auto flush = [&] {
    if (!word.empty()) p->AddSubitem(new TKLXText(word, p));
    word.clear();
  };
  for (char16_t c : aText) {
    if (c == u' ' || c == u'|') {
      flush();
      if (c == u' ')
        p->AddSubitem(new TKLXText(u" ", p));
      else
        p->AddSubitem(new TKLXLineBreak(p));
    } else {
      word += c;
    }
  }
  flush();
  return p;
}
