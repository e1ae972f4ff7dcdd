// Measuring, drawing and hit testing of the node classes other than tables
// (KLXTextTableDraw.cpp): the size cache, node lists, words with their 3-D
// styles and sub- and superscript, pictures, rules, lists, outline levels and
// paragraphs.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "klx/text/KLXLineLayout.h"
#include "klx/text/KLXParsedText.h"
#include "klx/text/KLXTableLayout.h"
#include "klx/text/KLXTextTable.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/vcl/Graphics.h"

namespace {

// Node lists leave two pixels between children; lists, outline levels and
// cells stack their parts the same way.
constexpr int KLXChildGap = 2;
// A rule is eight pixels high and drawn through its middle.
constexpr int KLXRuleHeight = 8;
constexpr int KLXRuleMiddle = 4;
// A picture that cannot be shown takes a 24-pixel square with a red "x".
constexpr int KLXMissingImageSize = 24;
constexpr int KLXMissingMarkX = 4;
constexpr int KLXMissingMarkY = 2;
// List items are indented by 20 pixels; markers stand 2 pixels in.
constexpr int KLXListIndent = 20;
constexpr int KLXMarkerLeft = 2;
// The marker offset of an item whose content begins with text.
constexpr int KLXTextMarkerOffset = 13;
constexpr int KLXNumberFontSize = 10;
constexpr int KLXNumberRaise = 3;
constexpr int KLXBulletSize = 6;
constexpr int KLXBulletTop = 3;

// A word that is one blank; aKind is the node's class.
bool IsSpace(const TKLXBaseText* aNode, TClass aKind) {
  return aKind->InheritsFrom(TKLXText::StaticClass()) && static_cast<const TKLXText*>(aNode)->GetText() == u" ";
}


// A 64-bit FNV-1a key of a font name with ASCII letters in upper case, so
// names that differ only in case give the same key.
std::uint64_t FontNameKey(const String& aName) {
  if (aName.empty()) return 0;  // as a node that has not been laid out yet
  std::uint64_t h = 14695981039346656037ull;
  for (Char c : aName) {
    if (c >= u'a' && c <= u'z') c = static_cast<Char>(c - u'a' + u'A');
    h = (h ^ static_cast<std::uint64_t>(c)) * 1099511628211ull;
  }
  return h;
}

// The number of a combination of layout inputs, from 1 on: the same
// combination always gets the same number. A process sees few fonts, so the
// numbers are few; the last combination asked for is answered without the lock.
std::uint32_t LayoutInputsNumber(std::uint64_t aFontName, Integer aFontSize, bool aAutoSize, bool aWordWrap) {
  struct TInputs {
    std::uint64_t FontName;
    Integer FontSize;
    bool AutoSize;
    bool WordWrap;
    bool operator==(const TInputs&) const = default;
  };
  struct THash {
    std::size_t operator()(const TInputs& a) const {
      return std::hash<std::uint64_t>()(a.FontName ^ (static_cast<std::uint64_t>(static_cast<std::uint32_t>(a.FontSize)) << 2) ^
                                        (a.AutoSize ? 1u : 0u) ^ (a.WordWrap ? 2u : 0u));
    }
  };
  const TInputs key{aFontName, aFontSize, aAutoSize, aWordWrap};
  thread_local TInputs lastKey{};
  thread_local std::uint32_t lastNumber = 0;
  if (lastNumber != 0 && key == lastKey) return lastNumber;
  static std::mutex lock;
  static auto* numbers = new std::unordered_map<TInputs, std::uint32_t, THash>;  // outlives every tree
  std::uint32_t number;
  {
    const std::lock_guard<std::mutex> guard(lock);
    number = numbers->try_emplace(key, static_cast<std::uint32_t>(numbers->size() + 1)).first->second;
  }
  lastKey = key;
  lastNumber = number;
  return number;
}

TRect Moved(const TRect& r, const TPoint& p) { return TRect{r.left + p.x, r.top + p.y, r.right + p.x, r.bottom + p.y}; }

}  // namespace

// ---- size cache ----

TRect TKLXBaseText::GetClientRect(TCanvas* aCanvas, const TRect& aDisplayRect, TFont* aDefFont, bool aAutoSize,
                                  bool aWordWrap) {
  if (LayoutChanged(aCanvas, aDisplayRect, aDefFont, aAutoSize, aWordWrap))
    CalcClientSize(aCanvas, aDisplayRect, aDefFont, aAutoSize, aWordWrap);
  const TKLXNodeLayout* layout = LayoutBlock();
  return layout ? TRect{0, 0, layout->ClientWidth, layout->ClientHeight} : TRect{0, 0, 0, 0};
}

// Words are measured again only when the flags or the canvas font change.
bool TKLXBaseText::LayoutChanged(TCanvas* aCanvas, const TRect&, TFont*, bool aAutoSize, bool aWordWrap) {
  TFont* font = aCanvas->GetFont();
  const std::uint32_t inputs = LayoutInputsNumber(FontNameKey(font->GetName()), font->GetSize(), aAutoSize, aWordWrap);
  TKLXNodeLayout* layout = LayoutBlock();
  if (inputs == (layout ? layout->PrevLayout : 0)) return false;
  (layout ? *layout : NewLayout()).PrevLayout = inputs;
  return true;
}

// Hit when the point lies in the node's client rectangle placed where the
// last drawing put it; edges count.
TKLXBaseText* TKLXBaseText::CheckMousePos(const TPoint& aPos, TCanvas* aCanvas, const TRect& aDisplayRect,
                                          TFont* aDefFont, bool aAutoSize, bool aWordWrap) {
  TRect r = GetClientRect(aCanvas, aDisplayRect, aDefFont, aAutoSize, aWordWrap);
  for (const TKLXBaseText* n = this; n; n = n->Parent) r = Moved(r, n->GetPosInParent());
  const bool hit = aPos.x >= r.left && aPos.x <= r.right && aPos.y >= r.top && aPos.y <= r.bottom;
  return hit ? this : nullptr;
}

// ---- node lists ----

// Lists measure again unless the area matches their size within one pixel.
bool TKLXParsedTextList::LayoutChanged(TCanvas* aCanvas, const TRect& aDisplayRect, TFont* aDefFont, bool aAutoSize,
                                       bool aWordWrap) {
  const bool inputs = TKLXBaseText::LayoutChanged(aCanvas, aDisplayRect, aDefFont, aAutoSize, aWordWrap);
  const int w = aDisplayRect.right - aDisplayRect.left;
  const int h = aDisplayRect.bottom - aDisplayRect.top;
  const int width = ClientWidth(), height = ClientHeight();
  const bool widthFits = w - 1 == width || w == width;
  const bool heightFits = h - 1 == height || h == height;
  return inputs || !widthFits || !heightFits;
}

void TKLXParsedTextList::CalcClientSize(TCanvas* aCanvas, const TRect& aDisplayRect, TFont* aDefFont, bool aAutoSize,
                                        bool aWordWrap) {
  Unfold();
  int y = 0, width = 0, height = 0;
  for (TKLXBaseText* child : FTextList) {
    const TRect r = child->GetClientRect(aCanvas, aDisplayRect, aDefFont, aAutoSize, aWordWrap);
    if (r.right <= 0 || r.bottom <= 0) continue;
    width = std::max(width, r.right + child->GetPosInParent().x);
    height = std::max(height, y + r.bottom);
    y += r.bottom + KLXChildGap;
  }
  SetClientSize(width, height);
}

void TKLXParsedTextList::Render(TCanvas* aCanvas, const TRect& aRect, const TPoint& aOffset, TFont* aDefFont,
                                TColor aBkColor, bool aAutoSize, bool aWordWrap, bool aMask) {
  Unfold();
  int y = 0;
  for (TKLXBaseText* child : FTextList) {
    const TRect r = child->GetClientRect(aCanvas, aRect, aDefFont, aAutoSize, aWordWrap);
    // A table places itself across the area (it knows its alignment); the
    // list only moves it down. Moving it across here as well would centre a
    // centred table twice.
    const int dx = 0;
    int dy = 0;
    if (const auto* table = dynamic_cast<const TKLXTable*>(child)) {
      const int freeY = aRect.bottom - aRect.top - aOffset.y - y - r.bottom;
      if (table->VAlign == vaBottom) dy = freeY;
      if (table->VAlign == vaMiddle) dy = KLXNearestHalf(freeY);
      dy = std::max(dy, 0);
    }
    child->Render(aCanvas, aRect, TPoint{aOffset.x + dx, aOffset.y + y + dy}, aDefFont, aBkColor, aAutoSize,
                  aWordWrap, aMask);
    child->SetPosInParent(TPoint{dx, y + dy});
    y += r.bottom + KLXChildGap;
    if (aOffset.y + y > aRect.bottom) break;
  }
}

// A list answers only for points inside it, and then with the first child hit.
TKLXBaseText* TKLXParsedTextList::CheckMousePos(const TPoint& aPos, TCanvas* aCanvas, const TRect& aDisplayRect,
                                                TFont* aDefFont, bool aAutoSize, bool aWordWrap) {
  if (!TKLXBaseText::CheckMousePos(aPos, aCanvas, aDisplayRect, aDefFont, aAutoSize, aWordWrap)) return nullptr;
  Unfold();
  for (TKLXBaseText* child : FTextList)
    if (TKLXBaseText* hit = child->CheckMousePos(aPos, aCanvas, aDisplayRect, aDefFont, aAutoSize, aWordWrap))
      return hit;
  return nullptr;
}

// ---- words ----

namespace {

// Links are navy unless the word has a colour of its own, and underlined.
constexpr TColor KLXLinkColor = clNavy;

// The canvas font for a word: the default font with the word's face, style,
// colour and size. A size text that is not a whole number keeps the default
// size, so a damaged document still paints.
void SetupWordFont(const TKLXText& aWord, TCanvas* aCanvas, TFont* aDefFont) {
  TFont* font = aCanvas->GetFont();
  font->Assign(aDefFont);
  if (!aWord.Format->FontFace.empty()) font->SetName(aWord.Format->FontFace);
  TFontStyles style = aWord.Format->FontStyle;
  if (aWord.Format->FontColor != clDefault) font->SetColor(aWord.Format->FontColor);
  Integer size = 0;
  if (!aWord.Format->FontSize.empty() && TryStrToInt(aWord.Format->FontSize, size)) font->SetSize(size);
  if (aWord.Link) {
    if (aWord.Format->FontColor == clDefault) font->SetColor(KLXLinkColor);
    style.Include(fsUnderline);
  }
  font->SetStyle(style);
}

// Draws a word clipped to aRect with its 3-D effect; the font colour is the
// same afterwards.
void DrawStyledText(const TKLXText& aWord, TCanvas* aCanvas, const TRect& aRect, int x, int y, TColor aBkColor) {
  TFont* font = aCanvas->GetFont();
  const TColor c = font->GetColor();
  const String text = aWord.GetText();
  const int ld = aWord.Format->LightDepth;
  const int sd = aWord.Format->ShadowDepth;
  auto pass = [&](TColor colour, int px, int py) {
    font->SetColor(colour);
    aCanvas->TextRect(aRect, px, py, text);
  };
  switch (aWord.Format->TextStyle) {
    case tsNormal:
      pass(c, x, y);
      break;
    case tsSunken:
      pass(aWord.Format->LightColor, x + ld, y + ld);
      pass(c, x, y);
      break;
    case tsRaised:
      pass(aWord.Format->LightColor, x - ld, y - ld);
      pass(c, x, y);
      break;
    case tsPColorSunken:
      pass(aWord.Format->ShadowColor, x, y);
      pass(aWord.Format->LightColor, x + ld + sd, y + ld + sd);
      pass(aBkColor, x + sd, y + sd);
      break;
    case tsPColorRaised:
      pass(aWord.Format->ShadowColor, x + ld + sd, y + ld + sd);
      pass(aWord.Format->LightColor, x, y);
      pass(aBkColor, x + ld, y + ld);
      break;
  }
  font->SetColor(c);
}

}  // namespace

void TKLXText::CalcClientSize(TCanvas* aCanvas, const TRect&, TFont* aDefFont, bool, bool) {
  SetupWordFont(*this, aCanvas, aDefFont);
  const TSize size = aCanvas->TextExtent(GetText());
  SetClientSize(size.cx, size.cy);
}

void TKLXText::Render(TCanvas* aCanvas, const TRect& aRect, const TPoint& aOffset, TFont* aDefFont, TColor aBkColor,
                      bool, bool, bool aMask) {
  SetupWordFont(*this, aCanvas, aDefFont);
  TFont* font = aCanvas->GetFont();
  const String text = GetText();
  const int h = aCanvas->TextHeight(text);
  if (Format->SubscriptStyle != tssNone) font->SetSize(font->GetSize() / 2);
  aCanvas->GetBrush()->SetStyle(bsClear);
  if (aMask) font->SetColor(clWhite);
  const int x = aRect.left + aOffset.x;
  const int y = aRect.top + aOffset.y;
  if (x >= aRect.right) return;
  if (Format->SubscriptStyle == tssSubscript) {
    // Sits on the bottom of the full-size line.
    const int h2 = aCanvas->TextHeight(text);
    if (y + h - h2 < aRect.bottom) DrawStyledText(*this, aCanvas, aRect, x, y + h - h2, aBkColor);
  } else if (y < aRect.bottom) {
    DrawStyledText(*this, aCanvas, aRect, x, y, aBkColor);
  }
}

// ---- pictures, rules and breaks ----

void TKLXImage::CalcClientSize(TCanvas*, const TRect&, TFont*, bool, bool) {
  SetClientSize(0, 0);
  const auto hasGraphic = [this] { return FPicture->GetGraphic() != nullptr; };
  if (!hasGraphic() && FOnGraphicError) FOnGraphicError(this, FPicture, Src, GetImageIndex());
  if (hasGraphic()) {
    SetClientSize(GetWidth() != 0 ? GetWidth() : FPicture->GetWidth(),
                  GetHeight() != 0 ? GetHeight() : FPicture->GetHeight());
  } else {
    SetClientSize(GetWidth() != 0 ? GetWidth() : KLXMissingImageSize,
                  GetHeight() != 0 ? GetHeight() : KLXMissingImageSize);
  }
}

void TKLXImage::Render(TCanvas* aCanvas, const TRect& aRect, const TPoint& aOffset, TFont* aDefFont, TColor,
                       bool aAutoSize, bool aWordWrap, bool aMask) {
  const TPoint at{aRect.left + aOffset.x, aRect.top + aOffset.y};
  const TRect r = Moved(GetClientRect(aCanvas, aRect, aDefFont, aAutoSize, aWordWrap), at);
  if (aMask) {
    // The mask of a picture is its whole rectangle.
    aCanvas->GetBrush()->SetStyle(bsSolid);
    aCanvas->GetBrush()->SetColor(clWhite);
    aCanvas->FillRect(r);
    return;
  }
  TGraphic* graphic = FPicture->GetGraphic();
  if (!graphic || graphic->GetEmpty()) {
    // The placeholder of a picture that cannot be shown.
    aCanvas->GetPen()->SetColor(clGray);
    aCanvas->GetPen()->SetStyle(psDot);
    aCanvas->GetBrush()->SetStyle(bsClear);
    aCanvas->Rectangle(r);
    aCanvas->GetPen()->SetStyle(psSolid);
    aCanvas->GetFont()->SetColor(clRed);
    aCanvas->TextOut(at.x + KLXMissingMarkX, at.y + KLXMissingMarkY, u"x");
    return;
  }
  graphic->SetTransparent(true);
  aCanvas->StretchDraw(r, graphic);
}

bool TKLXImage::LayoutChanged(TCanvas*, const TRect&, TFont*, bool, bool) { return true; }

bool TKLXLine::LayoutChanged(TCanvas*, const TRect&, TFont*, bool, bool) { return true; }

void TKLXLine::CalcClientSize(TCanvas*, const TRect& aDisplayRect, TFont*, bool, bool) {
  SetClientSize(aDisplayRect.right - aDisplayRect.left, KLXRuleHeight);
}

void TKLXLine::Render(TCanvas* aCanvas, const TRect& aRect, const TPoint& aOffset, TFont* aDefFont, TColor,
                      bool aAutoSize, bool aWordWrap, bool) {
  GetClientRect(aCanvas, aRect, aDefFont, aAutoSize, aWordWrap);
  const int y = aRect.top + aOffset.y + KLXRuleMiddle;
  aCanvas->MoveTo(aRect.left + aOffset.x, y);
  aCanvas->LineTo(aRect.right, y);
}

#define KLX_EMPTY_PIECE(Class)                                                                   \
  bool Class::LayoutChanged(TCanvas*, const TRect&, TFont*, bool, bool) { return true; }       \
  void Class::CalcClientSize(TCanvas*, const TRect&, TFont*, bool, bool) {                      \
    SetClientSize(0, 0);                                                                         \
  }                                                                                              \
  void Class::Render(TCanvas*, const TRect&, const TPoint&, TFont*, TColor, bool, bool, bool) {}

KLX_EMPTY_PIECE(TKLXLineBreak)
KLX_EMPTY_PIECE(TKLXHiddenText)
#undef KLX_EMPTY_PIECE

// ---- lists ----

namespace {

bool IsEmptyParagraph(const TKLXBaseText* aNode) {
  const auto* p = dynamic_cast<const TKLXParagraph*>(aNode);
  return p && p->GetCount() == 0;
}

// The marker offset of an item: text content puts the marker beside its
// first line; anything else (a table, a rule) puts it a line above.
// What a list lays out: its items, and paragraphs of text written in the
// list outside an item (shown as a browser shows them).
TKLXParsedTextList* ListBlock(TKLXBaseText* aChild) {
  if (auto* item = dynamic_cast<TKLXParseListItem*>(aChild)) return item;
  return dynamic_cast<TKLXParagraph*>(aChild);
}

int MarkerOffset(const TKLXParsedTextList* aItem) {
  for (Integer i = 0; i < aItem->GetCount(); ++i) {
    const TKLXBaseText* child = aItem->GetSubItem(i);
    if (dynamic_cast<const TKLXHiddenText*>(child) || IsEmptyParagraph(child)) continue;
    const bool text = dynamic_cast<const TKLXParagraph*>(child) || dynamic_cast<const TKLXText*>(child);
    return text ? KLXTextMarkerOffset : 0;
  }
  return KLXTextMarkerOffset;
}

}  // namespace

void TKLXParseList::CalcClientSize(TCanvas* aCanvas, const TRect& aDisplayRect, TFont* aDefFont, bool aAutoSize,
                                   bool aWordWrap) {
  const int lineHeight = aCanvas->TextHeight(u"W");
  int y = 0, widest = 0;
  for (TKLXBaseText* child : FTextList) {
    TKLXParsedTextList* item = ListBlock(child);
    if (!item) continue;
    const TRect area{aDisplayRect.left + KLXListIndent, aDisplayRect.top + y, aDisplayRect.right, aDisplayRect.bottom};
    const TRect r = item->GetClientRect(aCanvas, area, aDefFont, aAutoSize, aWordWrap);
    widest = std::max(widest, static_cast<int>(r.right));
    y += (r.bottom != 0 ? r.bottom : lineHeight) + KLXChildGap;
  }
  SetClientSize(widest + KLXListIndent, y);
}

void TKLXParseList::Render(TCanvas* aCanvas, const TRect& aRect, const TPoint& aOffset, TFont* aDefFont,
                           TColor aBkColor, bool aAutoSize, bool aWordWrap, bool aMask) {
  const int lineHeight = aCanvas->TextHeight(u"W");
  const int left = aRect.left + aOffset.x;
  const int top = aRect.top + aOffset.y;
  int n = 0, y = 0;
  for (TKLXBaseText* child : FTextList) {
    TKLXParsedTextList* item = ListBlock(child);
    if (!item) continue;
    if (aMask) aCanvas->GetFont()->SetColor(clWhite);
    if (top + y + lineHeight > aRect.bottom) return;
    // Text written in the list outside its items is a block at the items'
    // indent, without a marker, and takes no number.
    const bool marked = dynamic_cast<TKLXParseListItem*>(item) != nullptr;
    if (marked) ++n;
    const int m = marked ? MarkerOffset(item) : KLXTextMarkerOffset;
    if (marked && FListType == ltOrdered) {
      TFont saved;
      saved.Assign(aCanvas->GetFont());
      TFont* font = aCanvas->GetFont();
      font->SetColor(clBlack);
      font->SetSize(KLXNumberFontSize);
      font->SetStyle(TFontStyles());
      const String number = IntToStr(n);
      const int numberHeight = aCanvas->TextHeight(number);
      const int labelY = m == KLXTextMarkerOffset ? top + y + KLXTextMarkerOffset - numberHeight + KLXNumberRaise
                                                  : top + y + aCanvas->TextHeight(u"W") - numberHeight;
      aCanvas->TextOut(left + KLXMarkerLeft, labelY, number + u".");
      font->Assign(&saved);
    } else if (marked) {
      TBrush savedBrush;
      savedBrush.Assign(aCanvas->GetBrush());
      TPen savedPen;
      savedPen.Assign(aCanvas->GetPen());
      aCanvas->GetBrush()->SetStyle(bsSolid);
      aCanvas->GetBrush()->SetColor(clBlack);
      aCanvas->GetPen()->SetColor(clBlack);
      const int bx = lineHeight / 4 + left + KLXMarkerLeft;
      const int by = top + y + (m == KLXTextMarkerOffset ? m / 2 : KLXBulletTop);
      aCanvas->Ellipse(bx, by, bx + KLXBulletSize, by + KLXBulletSize);
      aCanvas->GetBrush()->Assign(&savedBrush);
      aCanvas->GetPen()->Assign(&savedPen);
    }
    if (m == 0) {
      y += lineHeight;
      if (y > aRect.bottom) return;
    }
    const TRect area{left + KLXListIndent, top + y, aRect.right, aRect.bottom};
    item->Render(aCanvas, area, TPoint{0, 0}, aDefFont, aBkColor, aAutoSize, aWordWrap, aMask);
    item->SetPosInParent(TPoint{KLXListIndent, y});
    const TRect r = item->GetClientRect(aCanvas, area, aDefFont, aAutoSize, aWordWrap);
    y += (r.bottom != 0 ? r.bottom : lineHeight) + KLXChildGap;
    if (y > aRect.bottom - aRect.top) return;
  }
  SetClientSize(ClientWidth(), y);
}

// ---- outline levels ----

bool TKLXTree::LayoutChanged(TCanvas*, const TRect&, TFont*, bool, bool) { return true; }

void TKLXTree::CalcClientSize(TCanvas* aCanvas, const TRect& aDisplayRect, TFont* aDefFont, bool aAutoSize,
                              bool aWordWrap) {
  const int w = aDisplayRect.right - aDisplayRect.left;
  const int h = aDisplayRect.bottom - aDisplayRect.top;
  int y = 0, width = 0;
  for (TKLXBaseText* child : FTextList) {
    const bool subTree = dynamic_cast<TKLXTree*>(child) != nullptr;
    const int indent = subTree ? Offset : 0;
    const TRect r = child->GetClientRect(aCanvas, TRect{0, 0, w - indent, h - y}, aDefFont, aAutoSize, aWordWrap);
    width = std::max(width, static_cast<int>(r.right) + indent);
    y += r.bottom + KLXChildGap;
  }
  FWidth = width;
  FHeight = y;
  SetClientSize(width, y);
}

void TKLXTree::Render(TCanvas* aCanvas, const TRect& aRect, const TPoint& aOffset, TFont* aDefFont, TColor aBkColor,
                      bool aAutoSize, bool aWordWrap, bool aMask) {
  aCanvas->GetBrush()->SetColor(aMask ? clWhite : aBkColor);
  int y = 0;
  for (TKLXBaseText* child : FTextList) {
    const int indent = dynamic_cast<TKLXTree*>(child) ? Offset : 0;
    const TRect area{aRect.left + aOffset.x + indent, aRect.top + aOffset.y + y, aRect.right, aRect.bottom};
    child->Render(aCanvas, area, TPoint{0, 0}, aDefFont, aBkColor, aAutoSize, aWordWrap, aMask);
    child->SetPosInParent(TPoint{indent, y});
    y += child->GetClientRect(aCanvas, area, aDefFont, aAutoSize, aWordWrap).bottom + KLXChildGap;
    if (y > aRect.bottom) return;
  }
}

// ---- paragraphs ----

namespace {

// The pieces of a paragraph with their sizes in the paragraph's area.
struct TParagraphPieces {
  std::vector<TKLXLinePiece> Measures;
  std::vector<TRect> Rects;
};

TParagraphPieces MeasurePieces(const TKLXNodeList& aPieces, TCanvas* aCanvas, const TRect& aArea,
                               TFont* aDefFont, bool aAutoSize, bool aWordWrap) {
  TParagraphPieces out;
  out.Measures.reserve(aPieces.size());
  out.Rects.reserve(aPieces.size());
  for (TKLXBaseText* piece : aPieces) {
    const TRect r = piece->GetClientRect(aCanvas, aArea, aDefFont, aAutoSize, aWordWrap);
    TKLXLinePiece m;
    m.Width = r.right;
    m.Height = r.bottom;
    // The node's class from its class reference: a dynamic_cast that fails
    // compares type names, many times for every word.
    const TClass kind = piece->ClassType();
    m.LineBreak = kind->InheritsFrom(TKLXLineBreak::StaticClass());
    m.Space = IsSpace(piece, kind);
    m.OwnLine = kind->InheritsFrom(TKLXParagraph::StaticClass());
    out.Measures.push_back(m);
    out.Rects.push_back(r);
  }
  return out;
}

// A forced line end on an empty line advances by the default font's "W".
TKLXLineLayout BreakParagraph(const TParagraphPieces& aPieces, TCanvas* aCanvas, const TRect& aArea, TFont* aDefFont,
                              bool aAutoSize, bool aWordWrap) {
  const bool wrapping = aWordWrap && !aAutoSize;
  return KLXBreakLines(aPieces.Measures, aArea.right - aArea.left, wrapping, [&] {
    aCanvas->GetFont()->Assign(aDefFont);
    return aCanvas->TextHeight(u"W");
  });
}

// Where a line of width w starts in an area AreaWidth wide; justified lines
// get no extra spacing.
int AlignOffset(TKLXParaAlign aAlign, int AreaWidth, int w) {
  switch (aAlign) {
    case TKLXParaAlign::paRight:
      return AreaWidth - w;
    case TKLXParaAlign::paCenter:
      return (AreaWidth - w) / 2;
    default:
      return 0;
  }
}

}  // namespace

void TKLXParagraph::CalcClientSize(TCanvas* aCanvas, const TRect& aDisplayRect, TFont* aDefFont, bool aAutoSize,
                                   bool aWordWrap) {
  const TParagraphPieces pieces = MeasurePieces(FTextList, aCanvas, aDisplayRect, aDefFont, aAutoSize, aWordWrap);
  const TKLXLineLayout layout = BreakParagraph(pieces, aCanvas, aDisplayRect, aDefFont, aAutoSize, aWordWrap);
  const int areaWidth = aDisplayRect.right - aDisplayRect.left;
  const TKLXParaAlign align = GetAlign();
  int maxW = 0;
  for (const TKLXLayoutLine& line : layout.Lines) {
    const int closed = line.Width + AlignOffset(align, areaWidth, line.Width);
    // A piece wider than the area counts with its own width.
    maxW = std::max(maxW, line.Kind == TKLXLineKind::OwnLine ? std::max(closed, line.Width) : closed);
    if (line.Kind == TKLXLineKind::Break && !aWordWrap) maxW = std::min(maxW, areaWidth);
  }
  SetClientSize(maxW + 1, layout.Height);
}

void TKLXParagraph::Render(TCanvas* aCanvas, const TRect& aRect, const TPoint& aOffset, TFont* aDefFont,
                           TColor aBkColor, bool aAutoSize, bool aWordWrap, bool aMask) {
  const TParagraphPieces pieces = MeasurePieces(FTextList, aCanvas, aRect, aDefFont, aAutoSize, aWordWrap);
  const TKLXLineLayout layout = BreakParagraph(pieces, aCanvas, aRect, aDefFont, aAutoSize, aWordWrap);
  const int areaWidth = aRect.right - aRect.left;
  const TKLXParaAlign align = GetAlign();
  for (const TKLXLayoutLine& line : layout.Lines) {
    // Drawing stops at the first line that starts below the area.
    if (aRect.top + aOffset.y + line.Top > aRect.bottom) return;
    if (line.Empty) continue;
    const int o = AlignOffset(align, areaWidth, line.Width);
    int x = 0;
    for (int i = line.First; i <= line.Last; ++i) {
      // Pieces stand on the bottom of their line.
      const TRect& r = pieces.Rects[i];
      const TPoint pos{x + o, line.Top + line.Height - static_cast<int>(r.bottom)};
      FTextList[i]->Render(aCanvas, aRect, TPoint{aOffset.x + pos.x, aOffset.y + pos.y}, aDefFont, aBkColor, aAutoSize,
                           aWordWrap, aMask);
      FTextList[i]->SetPosInParent(pos);
      x += r.right;
    }
  }
}
