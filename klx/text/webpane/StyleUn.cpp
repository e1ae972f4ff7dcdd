// Font objects, the font cache and the keyword tables of the style code.
#include "klx/text/webpane/StyleUn.h"

#include <cmath>
#include <vector>

#include "klx/text/webpane/HtmlGlobals.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/Forms.h"

// Keeps a program-wide cache of fonts and the keyword arrays of the style code. Add files a font
// under its name and takes ownership; Find turns a ThtFontInfo into a pixel height and searches
// the group of that name for a font that fits. The cache exists from the unit's start-up to its
// shutdown, and deleting it deletes its groups and their fonts. The arrays need no set-up and are
// addressed by index, so their order matters.
ORV_CLASS_IMPL(ThtFontInfo, TObject)
ORV_CLASS_IMPL(TMyFont, TFont)
ORV_CLASS_IMPL(TMyFontCache, TObject)

namespace {

constexpr int kPointsPerInch = 72;
// Used when there is no Screen object to ask.
constexpr int kDefaultPixelsPerInch = 96;

// The fonts of one name, in the order they were added.
class TFontGroup : public TObject {
 public:
  // Owns the fonts, so deleting the group frees them. The order matters when several would fit,
  // since Find returns the first.
  std::vector<std::unique_ptr<TMyFont>> Fonts;
};

TMyFontCache*& Cache() {
  static TMyFontCache* cache = nullptr;
  return cache;
}

}  // namespace

// Source must not be null, as it is read without a test. Assigning an object to itself changes
// nothing.
void ThtFontInfo::Assign(const ThtFontInfo* Source) {
  iName = Source->iName;
  iSize = Source->iSize;
  iStyle = Source->iStyle;
  iColor = Source->iColor;
  ibgColor = Source->ibgColor;
  iCharSet = Source->iCharSet;
  iCharExtra = Source->iCharExtra;
}

// Find compares character sets, so a font left at this default is matched only by a ThtFontInfo
// that also asks for DEFAULT_CHARSET.
TMyFont::TMyFont() { SetCharset(DEFAULT_CHARSET); }

// Copies the stored text metrics along with the font instead of measuring again. From a source
// that is not a TMyFont only the base part is taken, and the fields here keep their former values,
// which may then describe another font.
void TMyFont::Assign(const TPersistent* Source) {
  if (auto* f = dynamic_cast<const TMyFont*>(Source)) {
    bgColor = f->bgColor;
    tmHeight = f->tmHeight;
    tmDescent = f->tmDescent;
    tmExternalLeading = f->tmExternalLeading;
    tmAveCharWidth = f->tmAveCharWidth;
    tmMaxCharWidth = f->tmMaxCharWidth;
    tmCharset = f->tmCharset;
    CharExtra = f->CharExtra;
    EmSize = f->EmSize;
    ExSize = f->ExSize;
  }
  TFont::Assign(Source);
}

void TMyFont::AssignToCanvas(TCanvas* Canvas) {
  Canvas->SetFont(this);
  // Character spacing belongs to the device context and not to the font, so it is set even when
  // zero; otherwise the spacing of the font used before would remain.
  SetTextCharacterExtra(Canvas->GetHandle(), CharExtra);
}

// Sorting lets Find search by name and AddObject put each new name in its place. The list must go
// on ignoring case, because Add searches in lower case but stores the name as the font spells it.
TMyFontCache::TMyFontCache() : FFontsByName(new TStringList) { FFontsByName->SetSorted(true); }

TMyFontCache::~TMyFontCache() {
  // The list holds the groups as bare object pointers, so they are deleted here while it can still
  // supply them. Fonts obtained from Find are invalid afterwards.
  for (Integer i = 0; i < FFontsByName->GetCount(); ++i) delete FFontsByName->GetObject(i);
  delete FFontsByName;
}

// Takes ownership, so the caller must not delete the font or add it twice. A different font with
// equal properties is accepted, but Find goes on returning the earlier one. The font stays in the
// group of the name it had when added, even if it is renamed later.
void TMyFontCache::Add(TMyFont* Font) {
  Integer index = 0;
  // On success Find has set index to the existing group; otherwise AddObject supplies the place of
  // the new one.
  if (!FFontsByName->Find(HtLowerCase(Font->GetName()), index))
    index = FFontsByName->AddObject(Font->GetName(), new TFontGroup);
  static_cast<TFontGroup*>(FFontsByName->GetObject(index))->Fonts.emplace_back(Font);
}

// The same point size gives different heights at different resolutions, so this form matches fonts
// made for the screen; for another device, pass its resolution to the other Find.
TMyFont* TMyFontCache::Find(const ThtFontInfo* FontInfo) const {
  const int ppi = Screen ? Screen->GetPixelsPerInch() : kDefaultPixelsPerInch;
  return Find(FontInfo, ppi);
}

// Answers null when nothing fits and does not create a font; the caller makes one and passes it to
// Add. A font that is found still belongs to the cache.
TMyFont* TMyFontCache::Find(const ThtFontInfo* FontInfo, int PixelsPerInch) const {
  if (!FontInfo) return nullptr;
  Integer index = 0;
  if (!FFontsByName->Find(HtLowerCase(FontInfo->iName), index)) return nullptr;
  // Points are 1/72 inch, so 12 points at 96 pixels per inch are 96 * 12 / 72 = 16 pixels. The
  // sign follows the Windows convention in which a negative height means the character height
  // without internal leading; a font created with a positive height would not match.
  const Integer height = -static_cast<Integer>(std::lround(PixelsPerInch * FontInfo->iSize / kPointsPerInch));
  // Colour, background colour and character spacing are not compared, so the font returned may
  // differ from FontInfo in these.
  for (const auto& font : static_cast<TFontGroup*>(FFontsByName->GetObject(index))->Fonts)
    if (font->GetHeight() == height && font->GetStyle() == FontInfo->iStyle &&
        font->GetCharset() == FontInfo->iCharSet)
      return font.get();
  return nullptr;
}

// Counts names, not fonts: ten sizes of one face count once.
Integer TMyFontCache::NameCount() const { return FFontsByName->GetCount(); }

// Valid from 0 to NameCount() - 1, in sorted order. Adding a font with a new name can shift the
// positions.
String TMyFontCache::NameAt(Integer index) const { return FFontsByName->Get(index); }

// Null before the unit has started and after it has shut down.
TMyFontCache* FontCache() { return Cache(); }

ORV_UNIT(StyleUnFontCache, UnitLevel::KlxText, 110, [] { Cache() = new TMyFontCache; },
         [] {
           delete Cache();
           Cache() = nullptr;
         });

// ---- keyword tables ----

const std::array<const char16_t*, 2> BoxSizingWords = {u"content-box", u"border-box"};
const std::array<const char16_t*, 9> BorderStyleWords = {u"none",  u"solid",  u"inset",  u"outset", u"groove",
                                                         u"ridge", u"dashed", u"dotted", u"double"};
const std::array<const char16_t*, 7> DisplayWords = {u"",         u"block",  u"inline", u"inline-block",
                                                     u"list-item", u"run-in", u"none"};
// "none" is at 6 here and not at 0 as in BorderStyleWords, so a zero index does not mean that the
// list has no marker.
const std::array<const char16_t*, 10> ListStyleWords = {u"blank",       u"circle", u"decimal", u"disc",
                                                        u"lower-alpha", u"lower-roman", u"none", u"square",
                                                        u"upper-alpha", u"upper-roman"};
// Margins (from 9), paddings (18) and border widths (22), colours (26) and styles (30) each run
// top, right, bottom, left, so "border-bottom-color" is 26 + 2 = 28. The plain offsets from 36
// break this pattern with top, bottom, right, left. The words of ShortHandWords do not occur here.
const std::array<const char16_t*, 64> PropWords = {
    u"font-family",        u"font-size",           u"font-style",         u"font-weight",
    u"text-align",         u"text-decoration",     u"letter-spacing",     u"color",
    u"background-color",   u"margin-top",          u"margin-right",       u"margin-bottom",
    u"margin-left",        u"min-height",          u"min-width",          u"max-height",
    u"max-width",          u"box-sizing",          u"padding-top",        u"padding-right",
    u"padding-bottom",     u"padding-left",        u"border-top-width",   u"border-right-width",
    u"border-bottom-width", u"border-left-width",  u"border-top-color",   u"border-right-color",
    u"border-bottom-color", u"border-left-color",  u"border-top-style",   u"border-right-style",
    u"border-bottom-style", u"border-left-style",  u"width",              u"height",
    u"top",                u"bottom",              u"right",              u"left",
    u"visibility",         u"line-height",         u"background-image",   u"background-position",
    u"background-repeat",  u"background-attachment", u"vertical-align",   u"position",
    u"z-index",            u"list-style-type",     u"list-style-image",   u"float",
    u"clear",              u"text-indent",         u"page-break-before",  u"page-break-after",
    u"page-break-inside",  u"text-transform",      u"word-wrap",          u"font-variant",
    u"border-collapse",    u"overflow",            u"display",            u"empty-cells"};
const std::array<const char16_t*, 10> MediaWords = {u"all",   u"braille",    u"embossed", u"handheld", u"print",
                                                    u"projection", u"screen", u"speech",   u"tty",      u"tv"};
// Pairs by index with GenericFontSubstitutes: "monospace" at 1 goes with "Courier New". Both
// arrays must change together. "Helvetica" is a face name and not a generic family, but has its
// substitute in the same way.
const std::array<const char16_t*, 5> GenericFontFamilies = {u"serif", u"monospace", u"sans-serif", u"cursive",
                                                            u"Helvetica"};
const std::array<const char16_t*, 5> GenericFontSubstitutes = {u"Times New Roman", u"Courier New", u"Arial",
                                                               u"Lucida Handwriting", u"Arial"};
// Spelled in lower case, so these compare with what SymbolName returns and not with the upper-case
// names in ResWordTable. "li" and "dt" are not among them.
const std::array<const char16_t*, 7> ListElementWords = {u"ul", u"ol", u"menu", u"dir", u"dl", u"dd",
                                                         u"blockquote"};
// The system colour names are spelled as the style sheets write them, so
// that "appworkspace" and "highlighttext" are found; their places stay.
const std::array<const char16_t*, 176> ColorWords = {
    u"transparent", u"black", u"maroon", u"green", u"olive", u"navy", u"purple", u"teal", u"gray", u"silver",
    u"red", u"lime", u"yellow", u"blue", u"fuchsia", u"aqua", u"white",
    u"aliceblue", u"antiquewhite", u"aquamarine", u"azure", u"beige", u"bisque", u"blanchedalmond",
    u"blueviolet", u"brown", u"burlywood", u"cadetblue", u"chartreuse", u"chocolate", u"coral",
    u"cornflowerblue", u"cornsilk", u"crimson", u"cyan", u"darkblue", u"darkcyan", u"darkgoldenrod",
    u"darkgray", u"darkgreen", u"darkkhaki", u"darkmagenta", u"darkolivegreen", u"darkorange", u"darkorchid",
    u"darkred", u"darksalmon", u"darkseagreen", u"darkslateblue", u"darkslategray", u"darkturquoise",
    u"darkviolet", u"deeppink", u"deepskyblue", u"dimgray", u"dodgerblue", u"firebrick", u"floralwhite",
    u"forestgreen", u"gainsboro", u"ghostwhite", u"gold", u"goldenrod", u"greenyellow", u"honeydew",
    u"hotpink", u"indianred", u"indigo", u"ivory", u"khaki", u"lavender", u"lavenderblush", u"lawngreen",
    u"lemonchiffon", u"lightblue", u"lightcoral", u"lightcyan", u"lightgoldenrodyellow", u"lightgreen",
    u"lightgray", u"lightpink", u"lightsalmon", u"lightseagreen", u"lightskyblue", u"lightslategray",
    u"lightsteelblue", u"lightyellow", u"limegreen", u"linen", u"magenta", u"mediumaquamarine",
    u"mediumblue", u"mediumorchid", u"mediumpurple", u"mediumseagreen", u"mediumslateblue",
    u"mediumspringgreen", u"mediumturquoise", u"mediumvioletred", u"midnightblue", u"mintcream",
    u"mistyrose", u"moccasin", u"navajowhite", u"oldlace", u"olivedrab", u"orange", u"orangered", u"orchid",
    u"palegoldenrod", u"palegreen", u"paleturquoise", u"palevioletred", u"papayawhip", u"peachpuff", u"peru",
    u"pink", u"plum", u"powderblue", u"rosybrown", u"royalblue", u"saddlebrown", u"salmon", u"sandybrown",
    u"seagreen", u"seashell", u"sienna", u"skyblue", u"slateblue", u"slategray", u"snow", u"springgreen",
    u"steelblue", u"tan", u"thistle", u"tomato", u"turquoise", u"violet", u"wheat", u"whitesmoke",
    u"yellowgreen",
    u"grey", u"darkgrey", u"darkslategrey", u"dimgrey", u"lightgrey", u"lightslategrey", u"slategrey",
    u"background", u"activecaption", u"inactivecaption", u"menu", u"window", u"windowframe", u"menutext",
    u"windowtext", u"captiontext", u"activeborder", u"inactiveborder", u"appworkspace", u"highlight",
    u"highlighttext", u"buttonface", u"buttonshadow", u"graytext", u"buttontext", u"inactivecaptiontext",
    u"buttonhighlight", u"threeddarkshadow", u"threedlightshadow", u"infotext", u"infobackground",
    u"scrollbar", u"threedface", u"threedhighlight", u"threedshadow"};
const char16_t* const StyleMarker = u"?&%@";
