// The mini-HTML layout engine: lines laid out in two passes each (a
// measuring pass that decides what fits, then a pass that draws or
// hit-tests exactly that markup at the line's aligned position).
//
// Each pass keeps its own copy of the formatting state and its own running
// font, carried from line to line. Both passes handle the same tags in the
// same order, so the layout items agree; items that only the drawing pass
// uses (colours, error marking, paragraph backgrounds) live in its copy.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/SysUtilsFiles.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/vcl/ImgList.h"
#include "platform/win/CommCtrl.h"
#include "platform/win/ShellIcons.h"
#include "sky/visual/SkyMiniHtml.h"
#include "sky/visual/SkyMiniHtmlInternal.h"
#include "sky/visual/SkyPictureContainer.h"

using namespace skyhtml;

namespace {

// Flags of every text segment; measuring adds DT_CALCRECT, painting drops
// the external leading.
constexpr UINT kSegmentFlags = DT_BOTTOM | DT_SINGLELINE | DT_EXPANDTABS | DT_EXTERNALLEADING;
constexpr int kListIndent = 12;        // per list depth, and from bullet to text
constexpr int kBulletTop = 2;          // square and circle bullets, below the line top
constexpr int kBulletSize = 8;
constexpr int kGradientBands = 64;
constexpr int kBodyLeftMargin = 2;     // a body colour reaches this far left of the rectangle
constexpr int kItalicOverhang = 2;     // italic text may lean past its extent
constexpr int kPrefixDpi = 96;         // image sizes are given at this resolution
constexpr TColor kErrorColor = 0x0000FF;

// Draw mode also hit-tests: the hit checks in Segment and Image run in both second-pass modes,
// while everything that paints asks for Draw alone.
enum class TPassMode { Measure, HitTest, Draw };
// EndsLine means the tag was consumed and the line stops after it. LineFull means the tag was not
// consumed, so the next line begins with that same tag.
enum class TTagEffect { None, EndsLine, LineFull };
enum class TLineAlign { Left, Right, Center };

// Formatting state of one pass, carried from line to line.
struct TPassState {
  // The canvas has one font that both passes change, so each pass parks its font here after a line
  // and Run loads it back before that pass's next line.
  std::unique_ptr<TFont> Font = std::make_unique<TFont>();
  bool InAnchor = false;
  String Anchor;
  String Title;  // per line
  bool Sub = false, Sup = false;  // per line
  bool Shadow = false;
  // Hidden text still goes into the plain text, but takes no width and is neither drawn nor hit.
  bool Hidden = false;
  bool Error = false;
  bool ParaBg = false;
  TColor ParaColor = clNone, ParaColorTo = clNone, ParaSavedBg = clNone;
  int ListDepth = 0;
  // Horizontal offset set by the OF tag. It is handed to later lines as CarriedOffset until a
  // closing O tag sets it to zero.
  int LineOffset = 0;
  TLineAlign Align = TLineAlign::Left;
  int Indent = 0;
  bool Rotated = false;
  int SavedOrientation = 0;
  // Counts opened anchors, so it is 1 inside the first one. HoverAnchorIndex is compared with this
  // value, but FocusAnchorIndex counts from 0: focus index 0 and hover index 1 both mean the first
  // anchor.
  int AnchorCounter = 0;
  int ImageCounter = 0;
  // Holds a single background, not a stack: a nested font tag replaces what the outer one stored,
  // and the closing font tag restores the latest value.
  TColor FontSavedBg = clNone;
  // Colours saved by <HI> and by a styled anchor; a closing tag restores
  // them only when its opening tag saved them.
  bool HiSaved = false;
  TColor HiSavedFont = clNone, HiSavedBg = clNone;
  bool AnchorSaved = false;
  TColor AnchorSavedFont = clNone, AnchorSavedBg = clNone;
  // Where the open anchor began, for its hover and focus rectangles.
  int AnchorStartX = 0, AnchorStartTop = 0;
  // Set when the hit point lies on anchor text. The hover rectangle needs the anchor's right end,
  // which is known only at the closing tag, so Anchor fills it in there and clears this.
  bool HoverPending = false;
  bool FocusOpen = false;
  int FocusStartX = 0, FocusStartTop = 0;
};

// What one pass found out about its line.
struct TLineInfo {
  // The raw markup this line consumed, entities still encoded and line-ending tag included. The
  // measuring pass fills it and the second pass reads exactly this as its whole text.
  String Markup;
  // Starts at the height of the running font and grows with taller text or images. Run adds the
  // line spacing after measuring.
  int Height = 0;
  int Width = 0;
  // How far the text bottom is lifted above the line bottom, so that text stands at the top or
  // middle of an image that is taller than it.
  int Raise = 0;
  // Extra room below and above the normal text for subscript and superscript, a quarter of the
  // text height each. It is kept apart from Height and added when the line rectangle is built.
  int SubExtra = 0, SupExtra = 0;
  bool ImageHit = false, AnchorHit = false;
  bool LineHasItem = false;  // per line: a list item started it
  bool HasText = false;      // a text segment has been placed on the line
};

// Finds the next tag start and the next blank in one text, remembering
// what it found so that a long text is scanned once, not once per word.
class TTextScanner {
 public:
  // The last closing bracket is looked up once here because FindTagStart wants it on each call.
  explicit TTextScanner(std::u16string_view Text) : FText(Text), FLastGt(Text.rfind(u'>')) {}
  std::u16string_view Text() const { return FText; }
  std::size_t NextTag(std::size_t Pos) { return Next(Pos, FTagFrom, FTag, true); }
  std::size_t NextBlank(std::size_t Pos) { return Next(Pos, FBlankFrom, FBlank, false); }

 private:
  // If a search from From found At, nothing matches in between, so any Pos from From to At has the
  // same answer. After a search from 5 that found 20, asking at 12 returns 20 without scanning,
  // and asking at 21 scans again. A failed search stores npos, the largest value, so it is not
  // repeated for later positions.
  std::size_t Next(std::size_t Pos, std::size_t& From, std::size_t& At, bool Tag) {
    if (Pos < From || Pos > At) {
      From = Pos;
      At = Tag ? FindTagStart(FText, Pos, FLastGt) : FText.find(u' ', Pos);
    }
    return At;
  }
  std::u16string_view FText;
  std::size_t FLastGt;
  // With From at 1 and At at 0, every position is either below From or above At, so the first
  // request must scan.
  std::size_t FTagFrom = 1, FTag = 0;  // nothing remembered yet
  std::size_t FBlankFrom = 1, FBlank = 0;
};

// One engine serves one call. Run splits the text into lines and gives each to RenderLine, once to
// measure and, unless only measuring, once more to draw or hit-test. RenderLine cuts the markup
// into text pieces for Segment and tags for Tag. The passes share the canvas, DrawX and the
// result, so they must run in turn. Arguments and result are held by reference and must outlive
// the engine.
class TMiniHtmlEngine {
 public:
  TMiniHtmlEngine(TCanvas* Canvas, const TRect& DrawRect, const TMiniHtmlArgs& Args, TMiniHtmlResult& Result)
      : C(Canvas), R(DrawRect), A(Args), Out(Result) {}

  bool Run(const String& HTMLText);

 private:
  // One line: consumes markup from Text at Pos and appends it to Line.Markup.
  void RenderLine(TPassState& St, TTextScanner& Scan, std::size_t& Pos, const TRect& LineRect,
                  TPassMode Mode, int CarriedOffset, TLineInfo& Line);
  std::size_t FittingPrefix(std::u16string_view Raw, int Width);
  // A text segment; false when it does not fit and ends the line.
  bool Segment(TPassState& St, const String& Seg, const TRect& LineRect, TPassMode Mode, int CarriedOffset,
               TLineInfo& Line);
  TTagEffect Tag(TPassState& St, std::u16string_view Tag, const TRect& LineRect, TPassMode Mode, int CarriedOffset,
                 TLineInfo& Line);
  TTagEffect Anchor(TPassState& St, std::u16string_view Tag, std::u16string_view Upper, bool Closing,
                    const TRect& LineRect, TPassMode Mode, TLineInfo& Line);
  TTagEffect Image(TPassState& St, std::u16string_view Tag, std::u16string_view Upper, const TRect& LineRect,
                   TPassMode Mode, int CarriedOffset, TLineInfo& Line);
  TTagEffect ListItem(TPassState& St, std::u16string_view Upper, const TRect& LineRect, TPassMode Mode,
                      int CarriedOffset, TLineInfo& Line);
  void Body(std::u16string_view Tag, std::u16string_view Upper, const TRect& LineRect);
  void Paragraph(TPassState& St, std::u16string_view Upper, const TRect& LineRect, TPassMode Mode);

  TRect CalcText(const String& S, int Left, int Top);
  void DrawSegment(const String& S, TRect Target);
  void ErrorZigzag(int Left, int Right, int Bottom);
  int GhHeight() { return C->TextHeight(u"gh"); }
  // The plain text comes from the drawing or hit-testing pass, or from the
  // measuring pass when that is the only one.
  bool OwnsPlainText(TPassMode Mode) const { return (Mode != TPassMode::Measure) != PlainFromMeasure; }
  TColor Background() const;
  void SetBackground(TColor Color);
  int FromDpi(int Value, int Index);
  bool DrawListImage(int Index, int X, int Y, int& Width, int& Height, bool Draw);
  // The shell's icon a "SSYS:" or "LSYS:" source names: its layout size and,
  // with Draw, the icon at X, Y. False when there is no system list.
  bool DrawSystemImage(const struct TImageSource& Source, int X, int Y, int& Width, int& Height, bool Draw);
  // The picture that an image source names in the picture container or the
  // picture cache, after the list-image prefix is gone; nullptr when none.
  THTMLPicture* NamedPicture(const String& Source);
  // Draws Picture repeatedly over Area (one column at its right edge when
  // RightColumn), clipped to the drawing rectangle.
  void TilePicture(THTMLPicture* Picture, bool RightColumn);

  TCanvas* C;
  TRect R;
  const TMiniHtmlArgs& A;
  TMiniHtmlResult& Out;
  // The canvas font as it was on entry. Closing font and anchor tags fall back to it, and Run puts
  // it back at the end.
  std::unique_ptr<TFont> BaseFont = std::make_unique<TFont>();
  UINT Flags = kSegmentFlags;
  // The background on entry, or clNone for a clear brush. Blinking text takes this colour in its
  // invisible phase.
  TColor StartBrush = clNone;
  bool PlainFromMeasure = false;
  // The drawing position of the second pass.
  int DrawX = 0;
  // Set when a line ends inside the focused anchor, so that the next drawn line starts a new piece
  // of the focus rectangle at its left edge.
  bool FocusContinues = false;
};

// A clear brush is reported as clNone, the value SetBackground turns back into a clear brush. A
// background can therefore be saved and restored as one colour.
TColor TMiniHtmlEngine::Background() const {
  return C->GetBrush()->GetStyle() == bsClear ? clNone : C->GetBrush()->GetColor();
}

void TMiniHtmlEngine::SetBackground(TColor Color) {
  if (Color == clNone) {
    C->GetBrush()->SetStyle(bsClear);
  } else {
    C->GetBrush()->SetColor(Color);
    C->GetBrush()->SetStyle(bsSolid);
  }
}

TRect TMiniHtmlEngine::CalcText(const String& S, int Left, int Top) {
  // A segment is measured whole: the ellipsis of an unwrapped line belongs
  // to drawing, and measuring into an empty rectangle at Left would shorten
  // every segment after the first to its first character and the dots.
  RECT r{0, 0, 0, 0};
  DrawTextW(C->GetHandle(), S.c_str(), static_cast<int>(S.size()), &r, (Flags & ~UINT(DT_END_ELLIPSIS)) | DT_CALCRECT);
  // The text was measured at the origin; only the resulting rectangle is moved to Left and Top.
  return TRect{Left + r.left, Top + r.top, Left + r.right, Top + r.bottom};
}

// The flags align text to the bottom of Target, so callers place text vertically by moving
// Target.bottom; the top only bounds it.
void TMiniHtmlEngine::DrawSegment(const String& S, TRect Target) {
  RECT r{Target.left, Target.top, Target.right, Target.bottom};
  DrawTextW(C->GetHandle(), S.c_str(), static_cast<int>(S.size()), &r, Flags & ~UINT(DT_EXTERNALLEADING));
}

// Points lie on even x positions, and their height depends on the absolute x, so the lines under
// neighbouring segments join without a jump. For Left 5 and Right 9 the points are at x 4, 6 and
// 8: one pixel below Bottom, one above, one below.
void TMiniHtmlEngine::ErrorZigzag(int Left, int Right, int Bottom) {
  std::vector<TPoint> points;
  for (int x = Left - Left % 2; x <= Right; x += 2) {
    points.push_back(TPoint{x, x % 4 == 0 ? Bottom + 1 : Bottom - 1});
  }
  if (points.size() < 2) return;
  C->GetPen()->SetColor(kErrorColor);
  C->GetPen()->SetWidth(1);
  C->Polyline(points);
}

// Index selects the horizontal or vertical resolution of the device. At 144 dots per inch a value
// of 16 becomes 24; at 96 it is unchanged.
int TMiniHtmlEngine::FromDpi(int Value, int Index) {
  return MulDiv(Value, GetDeviceCaps(C->GetHandle(), Index), kPrefixDpi);
}

// Returns false without touching Width and Height when there is no list or the index is out of
// range. The layout size follows the device resolution, whereas the painted size follows
// ScaleFactor when ScaledImages is set and is the list's own size otherwise.
bool TMiniHtmlEngine::DrawListImage(int Index, int X, int Y, int& Width, int& Height, bool Draw) {
  TCustomImageList* list = A.Images;
  if (!list || Index < 0 || Index >= list->GetCount()) return false;
  Width = FromDpi(list->GetWidth(), LOGPIXELSX);
  Height = FromDpi(list->GetHeight(), LOGPIXELSY);
  if (!Draw) return true;
  if (A.ScaledImages) {
    TBitmap bitmap;
    list->GetBitmap(Index, &bitmap);
    StretchBitmapToCanvas(C,
                          TRect{X, Y, X + static_cast<int>(std::lround(list->GetWidth() * A.ScaleFactor)),
                                Y + static_cast<int>(std::lround(list->GetHeight() * A.ScaleFactor))},
                          &bitmap);
  } else {
    list->Draw(C, X, Y, Index);
  }
  return true;
}

// A name without a colon is looked up in the container. One with "://" goes through the cache and
// is loaded on first use. Any other name with a colon, such as a path with a drive letter, gives
// nullptr.
THTMLPicture* TMiniHtmlEngine::NamedPicture(const String& Source) {
  if (Source.empty()) return nullptr;
  if (Source.find(u':') == String::npos) return A.PictureContainer ? A.PictureContainer->FindPicture(Source) : nullptr;
  if (Source.find(u"://") == String::npos || !A.ImageCache) return nullptr;
  if (THTMLPicture* cached = A.ImageCache->FindPicture(Source)) return cached;
  THTMLPicture* picture = A.ImageCache->AddPicture();
  // The layout needs the picture's size as soon as this method returns, so the load must finish
  // here and not in the background.
  picture->SetAsynch(false);
  try {
    picture->LoadFromURL(Source);
  } catch (const Exception&) {
    // A picture that does not decode stays in the cache and draws nothing.
  }
  // The ID is set whether or not the load succeeded, so the entry carries its source name for
  // later lookups, including the one of the second pass.
  picture->SetID(Source);
  return picture;
}

void TMiniHtmlEngine::TilePicture(THTMLPicture* Picture, bool RightColumn) {
  const int w = Picture->GetWidth();
  const int h = Picture->GetHeight();
  // A width or height of zero would keep the loops below from ever advancing.
  if (Picture->GetEmpty() || w <= 0 || h <= 0) return;
  const HDC dc = C->GetHandle();
  const int saved = SaveDC(dc);
  // Tiles are drawn whole and may run past the right and bottom edges; this clip trims them. The
  // saved device context brings the former clip region back afterwards.
  IntersectClipRect(dc, R.left, R.top, R.right, R.bottom);
  Picture->SetStretch(false);
  for (int y = R.top; y < R.bottom; y += h) {
    if (RightColumn) {
      C->Draw(R.right - w, y, Picture);
      continue;
    }
    for (int x = R.left; x < R.right; x += w) C->Draw(x, y, Picture);
  }
  RestoreDC(dc, saved);
}

// A source's list-image prefix and what follows it: "IDX:3" gives 3 and
// leaves "3" for the container; "SSYS:" and "LSYS:" name the shell's small
// or large icon of what follows, which is left for the container too.
struct TImageSource {
  int ListIndex = -1;
  bool HasListIndex = false;
  bool SystemIcon = false;
  bool LargeSystemIcon = false;
  String Rest;
};

TImageSource SplitImageSource(const String& Source) {
  TImageSource s;
  s.Rest = Source;
  const std::size_t idx = FindIdxPrefix(Source);
  if (idx != String::npos) {
    s.HasListIndex = true;
    s.ListIndex = ParseInt(std::u16string_view(Source).substr(idx + 4));
    s.Rest.erase(0, std::min<std::size_t>(4, s.Rest.size()));
  }
  // This looks at what remains once an index prefix is gone. "LSYS:.txt" sets both icon flags and
  // leaves ".txt" as the name to look up.
  const String upper = UpperCase(s.Rest.substr(0, 5));
  if (upper == u"SSYS:" || upper == u"LSYS:") {
    s.SystemIcon = true;
    s.LargeSystemIcon = upper[0] == u'L';
    s.Rest.erase(0, 5);
  }
  return s;
}

bool TMiniHtmlEngine::DrawSystemImage(const TImageSource& Source, int X, int Y, int& Width, int& Height, bool Draw) {
  TSize size{};
  // The size is filled in even when Draw is false, which is how the measuring pass learns it. With
  // Draw set, the icon is already painted when the size is checked.
  DrawSystemIcon(C, X, Y, size, A.ScaleFactor, A.ScaledImages, Draw, Source.LargeSystemIcon, Source.Rest);
  if (size.cx <= 0 || size.cy <= 0) return false;
  Width = FromDpi(size.cx, LOGPIXELSX);
  Height = FromDpi(size.cy, LOGPIXELSY);
  return true;
}

bool TMiniHtmlEngine::Run(const String& HTMLText) {
  BaseFont->Assign(C->GetFont());
  const TColor savedBrush = C->GetBrush()->GetColor();
  const TBrushStyle savedBrushStyle = C->GetBrush()->GetStyle();
  // Must be read before the next statement clears the brush, or it would be clNone every time.
  StartBrush = Background();
  SetBackground(clNone);
  // Text and heights are accumulated in the result while lines are laid out, so values from an
  // earlier call have to go first.
  Out = TMiniHtmlResult{};
  SetBkMode(C->GetHandle(), TRANSPARENT);

  Flags = BiDiDrawFlags(kSegmentFlags, A.BiDiMode);
  // A lone ampersand between blanks is meant as text: no prefix processing then.
  if (HTMLText.find(u" & ") != String::npos) Flags |= DT_NOPREFIX;
  if (!A.WordWrap) Flags |= DT_END_ELLIPSIS;
  const String text = PrepareText(HTMLText);
  PlainFromMeasure = A.MeasureOnly;

  TPassState measure, draw;
  measure.Font->Assign(BaseFont.get());
  draw.Font->Assign(BaseFont.get());
  bool result = false;
  int carriedOffset = 0;
  TRect work = R;
  std::size_t pos = 0;
  std::size_t end = text.size();
  while (end > pos && text[end - 1] <= u' ') --end;
  // This view and the scanner built on it point into text, which must stay alive and unchanged
  // until the loop ends.
  const std::u16string_view all(text.data(), end);
  TTextScanner scan(all);

  // Each round handles one line, and each line consumes something: the first word on an empty line
  // is taken whatever its width, an image is refused only after something has width, and a list
  // item only after another item. Changing one of these rules can make this loop endless.
  while (pos < all.size()) {
    // The canvas still holds the font of the last second pass, so the measuring font is loaded
    // before anything is measured.
    C->GetFont()->Assign(measure.Font.get());
    measure.Sub = measure.Sup = false;
    measure.Title.clear();
    draw.Sub = draw.Sup = false;
    draw.Title.clear();
    // The height of the running font is the least height of the line. It also serves below as the
    // height of the clickable text band and as the room another line needs.
    const int gh = GhHeight();
    while (pos < all.size() && all[pos] <= u' ') ++pos;
    if (pos >= all.size()) break;

    TLineInfo line;
    line.Height = gh;
    RenderLine(measure, scan, pos, work, TPassMode::Measure, carriedOffset, line);
    measure.Font->Assign(C->GetFont());
    line.Height += A.LineSpacing;

    TRect lineRect = work;
    if (measure.Align == TLineAlign::Right) {
      if (work.right - line.Width > work.left) lineRect.left = work.right - line.Width;
    } else if (measure.Align == TLineAlign::Center) {
      if (work.right - work.left - line.Width > 0) lineRect.left = work.left + (work.right - work.left - line.Width) / 2;
    }
    // The indent is added after alignment and so shifts right-aligned and centred lines as well.
    lineRect.left += measure.Indent;
    lineRect.bottom = lineRect.top + line.Height + line.SubExtra + line.SupExtra;

    if (!A.MeasureOnly) {
      C->GetFont()->Assign(draw.Font.get());
      Out.AnchorCount = draw.AnchorCounter;
      // The second pass gets the measured heights, which it needs to place text from the start,
      // but counts its width again from zero.
      TLineInfo drawn;
      drawn.Height = line.Height;
      drawn.Raise = line.Raise;
      drawn.SubExtra = line.SubExtra;
      drawn.SupExtra = line.SupExtra;
      std::size_t markupPos = 0;
      TTextScanner markup(line.Markup);
      RenderLine(draw, markup, markupPos, lineRect, A.HitTestOnly ? TPassMode::HitTest : TPassMode::Draw,
                 carriedOffset, drawn);
      draw.Font->Assign(C->GetFont());
      const int textBottom = lineRect.bottom - line.Raise;
      // Segment sets AnchorHit from the horizontal position alone. The vertical check here accepts
      // only the band of one text height above the text bottom: with a line from 0 to 40, no raise
      // and a text height of 16, positions 25 to 39 count. Images have checked both directions
      // already.
      if ((drawn.AnchorHit && A.HitY > textBottom - gh && A.HitY < textBottom) || drawn.ImageHit) result = true;
      carriedOffset = draw.LineOffset;
    } else {
      carriedOffset = measure.LineOffset;
    }
    Out.AnchorCount = std::max(Out.AnchorCount, A.MeasureOnly ? measure.AnchorCounter : draw.AnchorCounter);

    const int advance = line.Height + line.SubExtra + line.SupExtra;
    work.top += advance;
    Out.MeasuredHeight += advance;
    // When drawing or hit-testing, layout stops once another line of this text height would pass
    // the bottom; with a bottom of 100 and a height of 16, a next top of 85 stops it.
    // MeasuredHeight then covers only the lines handled. Measuring goes on to the end of the text.
    if (!A.MeasureOnly && gh + work.top > R.bottom) break;
  }

  // Text that produced no line still reports the height of one line in the original font.
  if (Out.MeasuredHeight == 0) {
    C->GetFont()->Assign(BaseFont.get());
    Out.MeasuredHeight = GhHeight();
  }
  // The colour goes back before the style because a VCL brush that is clear turns solid when its
  // colour is set.
  C->GetBrush()->SetColor(savedBrush);
  C->GetBrush()->SetStyle(savedBrushStyle);
  C->GetFont()->Assign(BaseFont.get());
  return A.MeasureOnly ? false : result;
}

// Text and tags are consumed until a line-ending tag, the end of the text, or something that does
// not fit. What does not fit is neither appended to Line.Markup nor skipped in Pos, so the next
// call starts with it.
void TMiniHtmlEngine::RenderLine(TPassState& St, TTextScanner& Scan, std::size_t& Pos, const TRect& LineRect,
                                 TPassMode Mode, int CarriedOffset, TLineInfo& Line) {
  const bool second = Mode != TPassMode::Measure;
  int trailing = 0;
  // The measuring pass does not shift its position by the carried offset; Segment and Image
  // subtract the offset from the available width instead.
  DrawX = LineRect.left + (second ? CarriedOffset : 0);
  // This continues the background of a paragraph opened on an earlier line and must come before
  // any text. On the line that holds the opening tag, Paragraph paints the band itself.
  if (Mode == TPassMode::Draw && St.ParaBg) {
    const TRect band{R.left, LineRect.top, R.right, LineRect.top + Line.Height};
    if (St.ParaColorTo != clNone) {
      MiniHtmlGradient(C, St.ParaColor, St.ParaColorTo, true, TRect{band.left, band.top, band.right, band.bottom + 2},
                       kGradientBands, clNone);
    } else if (St.ParaColor != clNone) {
      const TColor bg = Background();
      SetBackground(St.ParaColor);
      C->FillRect(band);
      SetBackground(bg);
    }
  }
  if (second && FocusContinues) {
    St.FocusStartX = LineRect.left + 1;
    St.FocusStartTop = LineRect.top;
    FocusContinues = false;
  }

  const std::u16string_view Text = Scan.Text();
  bool ended = false;
  while (Pos < Text.size() && !ended) {
    // The next tag, skipping "<" that open none.
    const std::size_t tag = Scan.NextTag(Pos);
    std::size_t segEnd = tag == std::u16string_view::npos ? Text.size() : tag;
    if (A.WordWrap) {
      const std::size_t space = Scan.NextBlank(Pos);
      // A blank belongs to the word before it: "one two" gives "one " and then "two". A wrapped
      // line therefore never starts with the blank that separated the words.
      if (space != std::u16string_view::npos && space < segEnd) segEnd = space + 1;
    }
    if (segEnd > Pos) {
      std::u16string_view raw = Text.substr(Pos, segEnd - Pos);
      // Only the first text on a line is broken; a later word that is too wide moves to the next
      // line first. The second pass needs no such step, since its markup already ends at the
      // break.
      if (Mode == TPassMode::Measure && A.WordWrap && !Line.HasText && !St.Hidden) {
        // A word wider than a whole line is broken where the line ends.
        const std::size_t fits = FittingPrefix(raw, (LineRect.right - LineRect.left) - CarriedOffset);
        if (fits < raw.size()) {
          raw = raw.substr(0, fits);
          segEnd = Pos + fits;
        }
      }
      const int before = Line.Width;
      if (!Segment(St, ReplaceSegmentEntities(String(raw)), LineRect, Mode, CarriedOffset, Line)) break;
      Line.Markup.append(raw);
      Pos = segEnd;
      // Remembers the width of a blank at the end of the line, measured in the font that drew it.
      // Hidden text changes no width and so leaves the remembered value alone.
      if (Line.Width != before) trailing = raw.back() == u' ' ? C->TextWidth(u" ") : 0;
      continue;
    }
    // A tag stands at Pos.
    const std::size_t gt = Text.find(u'>', Pos);
    const std::u16string_view tagText = Text.substr(Pos, gt - Pos + 1);
    const int before = Line.Width;
    const TTagEffect effect = Tag(St, tagText, LineRect, Mode, CarriedOffset, Line);
    if (effect == TTagEffect::LineFull) break;
    // An image or a jump has widened the line, so the earlier blank is no longer at its end and
    // must stay in the width.
    if (Line.Width != before) trailing = 0;
    // The line-ending tag is kept too, so that the second pass ends its line on the same tag and
    // carries the same state onward.
    Line.Markup.append(tagText);
    Pos = gt + 1;
    ended = effect == TTagEffect::EndsLine;
  }

  // The final blank is left out so that right-aligned and centred lines are placed by their
  // visible content.
  Line.Width -= trailing;
  // The reported width has two pixels to spare: a widest line of 100 is reported as 102.
  if (Line.Width > Out.MeasuredWidth) Out.MeasuredWidth = Line.Width + 2;

  // The focused anchor is still open, so this line's piece of the rectangle is finished here and
  // the next line begins another. Windows draws focus rectangles by inverting, so drawing the same
  // piece twice would erase it.
  if (Mode == TPassMode::Draw && St.FocusOpen) {
    const int bottom = LineRect.bottom;
    TRect focus{St.FocusStartX - 1, bottom - GhHeight() - 1, DrawX + 1, bottom + 1};
    C->DrawFocusRect(focus);
    FocusContinues = true;
  }
}

// The length of the longest start of a word that fits Width in the current
// font, at least one character; never inside an entity or a surrogate pair.
std::size_t TMiniHtmlEngine::FittingPrefix(std::u16string_view Raw, int Width) {
  const auto width = [&](std::size_t n) {
    const TRect r = CalcText(ReplaceSegmentEntities(String(Raw.substr(0, n))), 0, 0);
    return r.right - r.left;
  };
  if (Raw.size() <= 1 || width(Raw.size()) <= Width) return Raw.size();
  std::size_t lo = 1, hi = Raw.size() - 1;  // lo fits or is the least; hi + 1 does not fit
  while (lo < hi) {
    // The middle is rounded up because lo may be set to it: with lo 5 and hi 6, rounding down
    // would give 5 again and never finish. For ten characters of which six fit, the tries are 5, 7
    // and 6.
    const std::size_t mid = (lo + hi + 1) / 2;
    if (width(mid) <= Width) lo = mid;
    else hi = mid - 1;
  }
  std::size_t n = lo;
  // An entity ("&lt;", "&#228;") the cut would split goes whole to one side;
  // an ampersand that opens none ("AT&T", the doubled one of "&amp;") is text.
  const std::size_t amp = Raw.substr(0, n).rfind(u'&');
  if (amp != std::u16string_view::npos) {
    const auto nameChar = [](char16_t c) {
      return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'#';
    };
    // The search runs past the cut, because the closing semicolon of a split entity lies beyond
    // it. It gives up after ten name characters.
    std::size_t end = amp + 1;
    while (end < Raw.size() && end - amp <= 10 && nameChar(Raw[end])) ++end;
    const bool entity = end > amp + 1 && end < Raw.size() && Raw[end] == u';';
    // For "ab&lt;c" cut after four characters, the ampersand is at 2 and the semicolon at 5, so
    // the cut moves back to 2. When the entity comes first there is nothing to move back to, and
    // it is kept whole even if it is too wide.
    if (entity && n <= end) n = amp > 0 ? amp : end + 1;
  }
  // A cut just after a high surrogate moves back one unit, so that both halves of the character go
  // to the next line.
  if (n < Raw.size() && n > 1 && Raw[n - 1] >= 0xD800 && Raw[n - 1] <= 0xDBFF) --n;
  return n;
}

bool TMiniHtmlEngine::Segment(TPassState& St, const String& Seg, const TRect& LineRect, TPassMode Mode,
                              int CarriedOffset, TLineInfo& Line) {
  if (Seg.empty()) return true;
  const bool second = Mode != TPassMode::Measure;
  const TRect extent = CalcText(Seg, second ? DrawX : LineRect.left + Line.Width, LineRect.top);
  const int w = extent.right - extent.left;
  const int h = extent.bottom - extent.top;
  if (Mode == TPassMode::Measure) {
    // Text 16 high asks for 4 extra pixels. The maximum is kept, so several subscripts on a line
    // share the same room.
    if (St.Sub) Line.SubExtra = std::max(Line.SubExtra, h / 4);
    if (St.Sup) Line.SupExtra = std::max(Line.SupExtra, h / 4);
    Line.Height = std::max(Line.Height, h);
  }
  if (OwnsPlainText(Mode)) Out.PlainTextOut += Seg;
  if (St.Hidden) return true;

  if (Mode == TPassMode::Measure) {
    const int available = (LineRect.right - LineRect.left) - CarriedOffset;
    Line.Width += w;
    // A word wider than the line goes on a line of its own.
    const bool accepted = Line.Width < available || (w >= available && !Line.HasText) || !A.WordWrap;
    if (!accepted) Line.Width -= w;
    Line.HasText = Line.HasText || accepted;
    return accepted;
  }

  if (Mode == TPassMode::Draw) {
    // The line rectangle includes both extras. With a bottom of 120, no raise and 4 pixels for
    // each extra, normal text ends at 116, superscript at 112 and subscript at 120.
    int bottom = LineRect.bottom - Line.SubExtra;
    if (St.Sup) bottom -= Line.SupExtra;
    if (St.Sub) bottom += Line.SubExtra;
    bottom -= Line.Raise;
    const bool italic = C->GetFont()->GetStyle().Contains(fsItalic);
    // The right edge is that of the line, not of the text, so that an unwrapped line gets its
    // ellipsis where the line ends.
    const TRect target{DrawX, LineRect.top, LineRect.right + (italic ? kItalicOverhang : 0), bottom};
    // Without word wrap, text that starts where not even a "w" fits is left out. Its width is
    // still added, so later positions agree with the measuring pass.
    const bool room = A.WordWrap || DrawX <= LineRect.right - C->TextWidth(u"w");
    if (room) {
      // The shadow goes down first so that the text covers it, and with a clear background so that
      // it brings no coloured box of its own.
      if (St.Shadow) {
        const TColor color = C->GetFont()->GetColor();
        const TColor bg = Background();
        SetBackground(clNone);
        C->GetFont()->SetColor(A.ShadowColor);
        DrawSegment(Seg, TRect{target.left + A.ShadowOffset, target.top + A.ShadowOffset,
                               target.right + A.ShadowOffset, target.bottom + A.ShadowOffset});
        C->GetFont()->SetColor(color);
        SetBackground(bg);
      }
      DrawSegment(Seg, target);
    }
    if (St.InAnchor && A.FocusAnchorIndex + 1 == St.AnchorCounter) Out.FocusedAnchor = St.Anchor;
    if (St.Error) ErrorZigzag(DrawX, DrawX + w, LineRect.bottom);
  }
  // Hit test on the aligned line.
  if (St.InAnchor && A.HitX >= DrawX && A.HitX <= DrawX + w) {
    Line.AnchorHit = true;
    if (A.HitY >= LineRect.top && A.HitY < LineRect.bottom) {
      Out.AnchorAtPoint = St.Anchor;
      St.HoverPending = true;
    }
  }
  DrawX += w;
  Line.Width += w;
  return true;
}

TTagEffect TMiniHtmlEngine::Tag(TPassState& St, std::u16string_view TagText, const TRect& LineRect, TPassMode Mode,
                                int CarriedOffset, TLineInfo& Line) {
  // Tags are matched in upper case. The original text is passed along to Anchor, Image and Body,
  // where an attribute value may need its own case.
  const String upperTag = UpperCase(String(TagText));
  const std::u16string_view u = upperTag;
  const bool draw = Mode == TPassMode::Draw;
  // For "</B>" the deciding letter is at 2 and the one after it is the bracket. Tags are told
  // apart by one or two letters in most cases, so anything else that starts with those letters is
  // handled the same way.
  const bool closing = u.size() > 3 && u[1] == u'/';
  const std::size_t at = closing ? 2 : 1;
  const Char sel = u[at];
  const Char next = at + 1 < u.size() ? u[at + 1] : u'\0';
  TFont* font = C->GetFont();
  auto style = [&](TFontStyle s, bool on) {
    TFontStyles styles = font->GetStyle();
    if (on) styles.Include(s);
    else styles.Exclude(s);
    font->SetStyle(styles);
  };

  if (closing) {
    switch (sel) {
      case u'A': return Anchor(St, TagText, u, true, LineRect, Mode, Line);
      case u'B':
        if (next == u'>') style(fsBold, false);
        else font->SetColor(BaseFont->GetColor());
        break;
      case u'E':
        if (draw) St.Error = false;
        break;
      case u'F':
        // Name and size return to the font the canvas had on entry, not to that of an enclosing
        // font tag. The colour does so only when drawing.
        font->SetName(BaseFont->GetName());
        font->SetSize(BaseFont->GetSize());
        if (draw && !A.KeepColors) {
          font->SetColor(BaseFont->GetColor());
          SetBackground(St.FontSavedBg);
        }
        break;
      case u'H':
        if (draw && St.HiSaved) {
          font->SetColor(St.HiSavedFont);
          SetBackground(St.HiSavedBg);
          St.HiSaved = false;
        }
        break;
      case u'I': style(fsItalic, false); break;
      case u'L': return TTagEffect::EndsLine;
      // Takes effect from the next line, because this line's position was set from the carried
      // offset before its first tag was read.
      case u'O': St.LineOffset = 0; break;
      case u'P':
        if (draw) {
          St.ParaBg = false;
          if (!A.KeepColors) SetBackground(St.ParaSavedBg);
        }
        return TTagEffect::EndsLine;
      case u'R':
        if (St.Rotated) {
          font->SetOrientation(St.SavedOrientation);
          St.Rotated = false;
        }
        break;
      case u'S':
        // Closing either of subscript and superscript ends both.
        if (next == u'U') St.Sub = St.Sup = false;
        else if (next == u'H') St.Shadow = false;
        else style(fsStrikeOut, false);
        break;
      case u'U':
        if (next == u'>') style(fsUnderline, false);
        else if (St.ListDepth >= 1) --St.ListDepth;
        else style(fsUnderline, false);
        break;
      case u'Z': St.Hidden = false; break;
      default: break;
    }
    return TTagEffect::None;
  }

  switch (sel) {
    case u'A': return Anchor(St, TagText, u, false, LineRect, Mode, Line);
    case u'B':
      if (next == u'>') {
        style(fsBold, true);
      } else if (next == u'L') {
        // In the invisible phase the text is drawn in the background colour, so it keeps its place
        // and the layout does not jump.
        if (!A.BlinkVisible) font->SetColor(StartBrush);
      } else if (next == u'O') {
        if (draw && !A.KeepColors) {
          St.FontSavedBg = Background();
          Body(TagText, u, LineRect);
        }
      } else if (next == u'R') {
        if (OwnsPlainText(Mode)) Out.PlainTextOut += u'\r';
        return TTagEffect::EndsLine;
      }
      break;
    case u'E':
      if (draw) St.Error = true;
      break;
    case u'F': {
      St.FontSavedBg = Background();
      // The face name is read from the upper-case tag, which works because Windows matches font
      // names without regard to case.
      const String face = AttrValue(u, u, u"FACE");
      if (!face.empty()) font->SetName(face);
      if (!A.KeepColors) {
        // The leading blank keeps this from finding the COLOR inside BGCOLOR.
        const String color = AttrValue(u, u, u" COLOR");
        if (!color.empty()) font->SetColor(ColorValue(color, clNone));
        if (draw && HasAttr(u, u"BGCOLOR")) SetBackground(ColorValue(AttrValue(u, u, u"BGCOLOR"), clNone));
      }
      if (HasAttr(u, u"SIZE")) font->SetSize(FontSizeOf(SizeAttr(u)));
      break;
    }
    case u'H':
      if (next == u'I') {
        if (draw) {
          St.HiSaved = true;
          St.HiSavedFont = font->GetColor();
          St.HiSavedBg = Background();
          SetBackground(clHighlight);
          font->SetColor(clHighlightText);
        }
      } else if (next == u'R') {
        if (draw) {
          const TColor old = C->GetPen()->GetColor();
          C->GetPen()->SetColor(ColorValue(AttrValue(u, u, u"COLOR"), clBlack));
          C->MoveTo(LineRect.left, LineRect.bottom + 1);
          C->LineTo(LineRect.right, LineRect.bottom + 1);
          C->GetPen()->SetColor(old);
        }
        return TTagEffect::EndsLine;
      }
      break;
    case u'I':
      if (next == u'>') {
        style(fsItalic, true);
      } else if (next == u'N') {
        bool valid = false;
        const int n = LetterAttr(u, u'x', &valid);
        // Positions count from the left edge of the line, and the jump only goes forward: at width
        // 25 a value of 40 moves to 40, while at width 60 it does nothing. Width and DrawX are set
        // together so that both passes agree.
        if (valid && n > Line.Width) {
          Line.Width = n;
          DrawX = LineRect.left + n;
        }
      } else if (next == u'M') {
        return Image(St, TagText, u, LineRect, Mode, CarriedOffset, Line);
      }
      break;
    case u'L': return ListItem(St, u, LineRect, Mode, CarriedOffset, Line);
    case u'O':
      if (next == u'F') {
        St.LineOffset = LetterAttr(u, u'x');
        Line.Width = St.LineOffset;
        DrawX = LineRect.left + St.LineOffset;
      }
      break;
    case u'P': Paragraph(St, u, LineRect, Mode); break;
    case u'R':
      // Only the first of several nested rotations saves the orientation, so one closing tag
      // returns to the unrotated state.
      if (!St.Rotated) {
        St.SavedOrientation = font->GetOrientation();
        St.Rotated = true;
      }
      // An angle of 450 is reduced to 90 and becomes 900.
      font->SetOrientation(LetterAttr(u, u'a') % 360 * 10);  // tenths of a degree
      break;
    case u'S':
      if (next == u'>') style(fsStrikeOut, true);
      else if (next == u'H') St.Shadow = true;
      else if (u.substr(0, 5) == u"<SUB>") St.Sub = true;
      else if (u.substr(0, 5) == u"<SUP>") St.Sup = true;
      break;
    case u'U':
      if (next == u'>') {
        style(fsUnderline, true);
        break;
      }
      // The line ends as well, so the first item of the new level starts on a line of its own.
      ++St.ListDepth;
      return TTagEffect::EndsLine;
    case u'Z': St.Hidden = true; break;
    default: break;
  }
  return TTagEffect::None;
}

TTagEffect TMiniHtmlEngine::Anchor(TPassState& St, std::u16string_view TagText, std::u16string_view Upper,
                                   bool Closing, const TRect& LineRect, TPassMode Mode, TLineInfo& Line) {
  const bool draw = Mode == TPassMode::Draw;
  const bool second = Mode != TPassMode::Measure;
  TFont* font = C->GetFont();
  // Without hover style every anchor is styled, with it only the hovered one. An opening tag has
  // not been counted yet, hence the added 1; a closing tag finds its own number in the counter.
  const bool styled = !(A.HoverStyle && St.AnchorCounter + (Closing ? 0 : 1) != A.HoverAnchorIndex);
  if (!Closing) {
    // Compared before the counter goes up, because the focus index counts from 0.
    if (draw && St.AnchorCounter == A.FocusAnchorIndex) {
      St.FocusOpen = true;
      St.FocusStartX = DrawX;
      St.FocusStartTop = LineRect.top;
    }
    ++St.AnchorCounter;
    if (draw && styled) {
      TFontStyles s = font->GetStyle();
      s.Include(fsUnderline);
      font->SetStyle(s);
      St.AnchorSaved = true;
      if (A.HoverColor != clNone) {
        St.AnchorSavedBg = Background();
        SetBackground(A.HoverColor);
      }
      if (A.HoverFontColor != clNone) {
        St.AnchorSavedFont = font->GetColor();
        font->SetColor(A.HoverFontColor);
      }
    }
    const bool hovered = A.HoverStyle && St.AnchorCounter == A.HoverAnchorIndex;
    // The link colour applies except to the hovered anchor when that has a font colour of its own,
    // which was set just above and must not be overwritten.
    if (!A.KeepColors && (A.HoverFontColor == clNone || !A.HoverStyle || !hovered)) font->SetColor(A.URLColor);
    // An anchor without HREF still takes a number, but its text does not react to the hit point.
    if (HasAttr(Upper, u"HREF")) {
      St.Anchor = AttrValue(TagText, Upper, u"HREF");
      St.InAnchor = true;
    }
    if (HasAttr(Upper, u"TITLE")) St.Title = AttrValue(TagText, Upper, u"TITLE");
    St.AnchorStartX = second ? DrawX : LineRect.left + Line.Width;
    St.AnchorStartTop = LineRect.top;
    return TTagEffect::None;
  }

  if (draw && styled) {
    TFontStyles s = font->GetStyle();
    s.Exclude(fsUnderline);
    font->SetStyle(s);
    if (St.AnchorSaved && A.HoverColor != clNone) SetBackground(St.AnchorSavedBg);
    if (St.AnchorSaved && A.HoverFontColor != clNone) font->SetColor(St.AnchorSavedFont);
    St.AnchorSaved = false;
  }
  if (!A.KeepColors) font->SetColor(BaseFont->GetColor());
  St.InAnchor = false;
  if (second && St.HoverPending) {
    int startX = St.AnchorStartX;
    int startTop = St.AnchorStartTop;
    // The anchor began on an earlier line, so the rectangle covers only its part on this line,
    // from the left edge to the closing tag.
    if (startTop != LineRect.top) {
      startX = LineRect.left;
      startTop = LineRect.top;
    }
    Out.HoverAnchorRect = TRect{startX, startTop, DrawX, LineRect.bottom};
    Out.AnchorIndexAtPoint = St.AnchorCounter;
    St.HoverPending = false;
  }
  if (draw && St.FocusOpen) {
    const int bottom = LineRect.bottom - Line.SubExtra - Line.Raise;
    TRect focus{St.FocusStartX - 1, bottom - GhHeight() - 1, DrawX + 1, bottom + 1};
    C->DrawFocusRect(focus);
    St.FocusOpen = false;
  }
  return TTagEffect::None;
}

TTagEffect TMiniHtmlEngine::Image(TPassState& St, std::u16string_view TagText, std::u16string_view Upper,
                                  const TRect& LineRect, TPassMode Mode, int CarriedOffset, TLineInfo& Line) {
  ++St.ImageCounter;
  const TImageSource source = SplitImageSource(AttrValue(TagText, Upper, u"SRC"));
  const bool draw = Mode == TPassMode::Draw;
  const int left = Mode == TPassMode::Measure ? LineRect.left + Line.Width : DrawX;
  int w = 0, h = 0;
  // A source can name a list image, a system icon and a picture in turn. Each one found replaces
  // the size of the one before, and the last decides the layout.
  bool found = source.HasListIndex && DrawListImage(source.ListIndex, left, LineRect.top, w, h, draw);
  if (source.SystemIcon) found = DrawSystemImage(source, left, LineRect.top, w, h, draw) || found;
  THTMLPicture* picture = NamedPicture(source.Rest);
  if (picture && !picture->GetEmpty()) {
    // WIDTH and HEIGHT stretch the picture; one of them alone keeps its proportions.
    const int pw = ParseInt(AttrValue(Upper, Upper, u"WIDTH"));
    const int ph = ParseInt(AttrValue(Upper, Upper, u"HEIGHT"));
    const int ow = picture->GetWidth();
    const int oh = picture->GetHeight();
    int sw = picture->MaxWidth(), sh = picture->MaxHeight();
    if (pw > 0 && ph > 0) {
      sw = pw;
      sh = ph;
    } else if (pw > 0) {
      sw = pw;
      // A picture of 200 by 100 with only WIDTH 50 becomes 50 by 25. The check on the original
      // width avoids a division by zero.
      sh = ow > 0 ? static_cast<int>(std::lround(static_cast<double>(oh) * pw / ow)) : 0;
    } else if (ph > 0) {
      sh = ph;
      sw = oh > 0 ? static_cast<int>(std::lround(static_cast<double>(ow) * ph / oh)) : 0;
    }
    w = FromDpi(sw, LOGPIXELSX);
    h = FromDpi(sh, LOGPIXELSY);
    if (draw) {
      // Frames of an animated picture are decoded whole, so each is drawn at the picture's origin.
      picture->SetStretch(pw > 0 || ph > 0);
      if (pw > 0 || ph > 0) C->StretchDraw(TRect{left, LineRect.top, left + w, LineRect.top + h}, picture);
      else C->Draw(left, LineRect.top, picture);
    }
    found = true;
  }
  // An image that cannot be found takes no room and does not end the line.
  if (!found) return TTagEffect::None;

  if (Mode == TPassMode::Measure) {
    const int available = (LineRect.right - LineRect.left) - CarriedOffset;
    // The image moves to the next line only if it would fit there. One wider than a whole line is
    // placed anyway, and so is one at the start of a line, since moving it would gain nothing.
    if (w < available && Line.Width + w > available && Line.Width > 0) return TTagEffect::LineFull;
    Line.Height = std::max(Line.Height, h);
    const int gh = GhHeight();
    const std::size_t align = Upper.find(u"ALIGN");
    if (align != std::u16string_view::npos) {
      // With a line height of 48 and a text height of 16, TOP lifts the text by 32 and MIDDLE by
      // 16.
      if (Upper.find(u"\"TOP", align) != std::u16string_view::npos) Line.Raise = Line.Height - gh;
      else if (Upper.find(u"\"MIDDLE", align) != std::u16string_view::npos) Line.Raise = (Line.Height - gh) / 2;
    }
    // A wrapping image keeps its width on the line but adds no height, so the following lines do
    // not start below it.
    if (HasAttr(Upper, u"WRAP")) {
      Line.Height = gh;
      Line.Raise = 0;
    }
  } else if (St.InAnchor && A.HitX > left && A.HitX < left + w && A.HitY > LineRect.top &&
             A.HitY < LineRect.top + h) {
    Line.ImageHit = true;
    Out.AnchorAtPoint = St.Anchor;
    if (!St.Title.empty()) Out.FocusedAnchor = St.Title;
  }
  Line.Width += w;
  if (Mode != TPassMode::Measure) DrawX += w;
  return TTagEffect::None;
}

TTagEffect TMiniHtmlEngine::ListItem(TPassState& St, std::u16string_view Upper, const TRect& LineRect,
                                     TPassMode Mode, int CarriedOffset, TLineInfo& Line) {
  TColor bullet = clNone;
  String type;
  if (!Upper.empty() && Upper.back() == u'>') {
    type = AttrValue(Upper, Upper, u"TYPE");
    bullet = ColorValue(AttrValue(Upper, Upper, u"COLOR"), clNone);
  }
  // A second item on the same line is handed back, so it opens the next line and gets its own
  // bullet.
  if (Line.LineHasItem) return TTagEffect::LineFull;
  Line.LineHasItem = true;
  Line.Width += St.ListDepth * kListIndent;
  if (Mode == TPassMode::Measure) return TTagEffect::None;

  // The bullet stands one step left of the text: at depth 2 it is drawn at 12 and the text starts
  // at 24, which matches the width counted above.
  DrawX += St.ListDepth * kListIndent - kListIndent;
  if (Mode == TPassMode::Draw && !St.Hidden) {
    const TRect box{DrawX, LineRect.top + kBulletTop, DrawX + kBulletSize, LineRect.top + kBulletTop + kBulletSize};
    if (type == u"SQUARE" || type == u"CIRCLE") {
      const TColor brush = C->GetBrush()->GetColor();
      const TColor pen = C->GetPen()->GetColor();
      C->GetBrush()->SetColor(bullet);
      C->GetBrush()->SetStyle(bsSolid);
      C->GetPen()->SetColor(bullet);
      if (type == u"SQUARE") C->FillRect(box);
      else C->Ellipse(box);
      C->GetPen()->SetColor(pen);
      C->GetBrush()->SetColor(brush);
      C->GetBrush()->SetStyle(bsClear);
    } else if (type.empty()) {
      // In the Symbol font these characters show as a filled dot and a small ring, used for odd
      // and even depths. The font's own name and colour come back afterwards so that the item's
      // text is not affected. A type other than the ones tested draws no bullet.
      TFont* font = C->GetFont();
      const String name = font->GetName();
      const TColor color = font->GetColor();
      font->SetName(u"Symbol");
      if (bullet != clNone) font->SetColor(bullet);
      const String mark = St.ListDepth % 2 == 1 ? String(u"\u00B7") : String(u"o");
      const TRect r = CalcText(mark, DrawX, LineRect.top);
      DrawSegment(mark, TRect{DrawX, LineRect.top, r.right, LineRect.bottom - Line.SubExtra - Line.Raise});
      font->SetName(name);
      font->SetColor(color);
    }
  }
  DrawX += kListIndent;
  return TTagEffect::None;
}

void TMiniHtmlEngine::Body(std::u16string_view Tag, std::u16string_view Upper, const TRect& LineRect) {
  enum TCornerKind { Background, TopLeft, TopRight };
  struct TCorner {
    std::u16string_view Name;
    TCornerKind Kind;
  };
  for (const TCorner corner : {TCorner{u"BACKGROUND", Background}, TCorner{u"BGTOPLEFT", TopLeft},
                               TCorner{u"BGTOPRIGHT", TopRight}}) {
    const String value = AttrValue(Tag, Upper, corner.Name);
    if (value.empty()) continue;
    const TImageSource source = SplitImageSource(value);
    if (source.HasListIndex && A.Images) {
      const int x = corner.Kind == TopRight ? LineRect.right - A.Images->GetWidth() : LineRect.left;
      int w = 0, h = 0;
      DrawListImage(source.ListIndex, x, LineRect.top, w, h, true);
    }
    if (source.SystemIcon) {
      int w = 0, h = 0;
      TSize size{};
      // This first call paints nothing and only asks for the icon's size, which the right corner
      // needs to find its left edge.
      DrawSystemIcon(C, 0, 0, size, A.ScaleFactor, A.ScaledImages, false, source.LargeSystemIcon, source.Rest);
      DrawSystemImage(source, corner.Kind == TopRight ? LineRect.right - size.cx : LineRect.left, LineRect.top, w, h,
                      true);
    }
    if (THTMLPicture* picture = NamedPicture(source.Rest)) TilePicture(picture, corner.Kind == TopRight);
  }
  if (!HasAttr(Upper, u"BGCOLOR")) return;
  const TColor from = ColorValue(AttrValue(Tag, Upper, u"BGCOLOR"), clNone);
  const TRect area{R.left - kBodyLeftMargin, R.top, R.right, R.bottom};
  if (HasAttr(Upper, u"BGCOLORTO")) {
    const TColor to = ColorValue(AttrValue(Tag, Upper, u"BGCOLORTO"), clNone);
    const String dir = AttrValue(Tag, Upper, u"DIR");
    MiniHtmlGradient(C, from, to, !HasAttr(Upper, u"DIR") || dir == u"H", R, kGradientBands, clNone);
    // The background must be clear now, or text would be painted on coloured boxes that hide the
    // gradient.
    SetBackground(clNone);
    return;
  }
  SetBackground(from);
  if (from != clNone) C->FillRect(area);
}

void TMiniHtmlEngine::Paragraph(TPassState& St, std::u16string_view Upper, const TRect& LineRect, TPassMode Mode) {
  // Both passes record the alignment, but Run places lines by the measuring pass's copy, since the
  // rectangle must be known before drawing starts.
  const String align = AttrValue(Upper, Upper, u"ALIGN");
  if (align.find(u"RIGHT") != String::npos) St.Align = TLineAlign::Right;
  if (align.find(u"LEFT") != String::npos) St.Align = TLineAlign::Left;
  if (align.find(u"CENTER") != String::npos) St.Align = TLineAlign::Center;
  if (HasAttr(Upper, u"INDENT")) St.Indent = ParseInt(AttrValue(Upper, Upper, u"INDENT"));
  // Only drawing needs a background. KeepColors suppresses it here, and the closing tag then
  // leaves the background alone too.
  if (Mode != TPassMode::Draw || A.KeepColors || !HasAttr(Upper, u"BGCOLOR")) return;
  St.ParaBg = true;
  St.ParaSavedBg = Background();
  St.ParaColor = ColorValue(AttrValue(Upper, Upper, u"BGCOLOR"), clNone);
  St.ParaColorTo = HasAttr(Upper, u"BGCOLORTO") ? ColorValue(AttrValue(Upper, Upper, u"BGCOLORTO"), clNone) : clNone;
  // RenderLine has already passed its own band painting for this line, so the band is painted
  // here, across the full drawing width even if the line is aligned or indented.
  const TRect band{R.left, LineRect.top, R.right, LineRect.bottom};
  if (St.ParaColorTo != clNone) {
    MiniHtmlGradient(C, St.ParaColor, St.ParaColorTo, true, TRect{band.left, band.top, band.right, band.bottom + 2},
                     kGradientBands, clNone);
    SetBackground(clNone);
    return;
  }
  SetBackground(St.ParaColor);
  C->GetPen()->SetColor(St.ParaColor);
  if (St.ParaColor != clNone) C->FillRect(band);
}

}  // namespace

// Returns true only when the hit point lies on an anchor's text or image, and never when only
// measuring. Earlier contents of Result are discarded. The canvas gets its font and brush back.
bool DrawMiniHtml(TCanvas* Canvas, const String& HTMLText, const TRect& DrawRect, const TMiniHtmlArgs& Args,
                  TMiniHtmlResult& Result) {
  TMiniHtmlEngine engine(Canvas, DrawRect, Args, Result);
  return engine.Run(HTMLText);
}

// Paints parallel stripes whose colour moves from From towards To. The canvas keeps the pen and
// brush set last, so a caller that still needs its own must set them again.
void MiniHtmlGradient(TCanvas* Canvas, TColor From, TColor To, bool Horizontal, const TRect& Rect, int Bands,
                      TColor Frame) {
  // Both the stripe size and the colour steps divide by this number.
  if (Bands <= 0) Bands = 1;
  const int from = ColorToRGB(From);
  const int to = ColorToRGB(To);
  const auto channel = [](int color, int shift) { return (color >> shift) & 0xFF; };
  const int extent = Horizontal ? Rect.right - Rect.left : Rect.bottom - Rect.top;
  const double size = static_cast<double>(extent) / Bands;
  const int farEdge = Horizontal ? Rect.right : Rect.bottom;
  for (int i = 0; i < Bands; ++i) {
    int rgb = 0;
    for (int shift : {0, 8, 16}) {
      const int f = channel(from, shift);
      // Each channel moves by an equal share per stripe. From 0 to 255 in 64 stripes, stripe 32
      // gets 128 and the last one 251, so To itself is approached but not reached.
      const int value = f + static_cast<int>(std::lround(static_cast<double>(i) * (channel(to, shift) - f) / Bands));
      rgb |= std::clamp(value, 0, 255) << shift;
    }
    // The pen has the stripe's colour because Rectangle outlines with the pen; another colour
    // would leave visible lines between the stripes.
    Canvas->GetPen()->SetColor(rgb);
    Canvas->GetBrush()->SetColor(rgb);
    Canvas->GetBrush()->SetStyle(bsSolid);
    const int start = (Horizontal ? Rect.left : Rect.top) + static_cast<int>(std::lround(i * size));
    // Stripes overlap a little so that rounding leaves no gaps, and later ones cover the excess.
    // With 100 pixels in 64 stripes, stripe 1 runs from 2 to 4 and stripe 2 starts at 3. The limit
    // keeps the last ones inside the rectangle.
    const int stop = std::min(start + static_cast<int>(size) + 1, farEdge);
    if (Horizontal) Canvas->Rectangle(start, Rect.top, stop, Rect.bottom);
    else Canvas->Rectangle(Rect.left, start, Rect.right, stop);
  }
  if (Frame != clNone) {
    Canvas->GetBrush()->SetStyle(bsClear);
    Canvas->GetPen()->SetColor(Frame);
    Canvas->Rectangle(Rect);
  }
}

void StretchBitmapToCanvas(TCanvas* Canvas, const TRect& Rect, TBitmap* Bitmap) {
  const TCopyMode mode = Canvas->GetCopyMode();
  // A plain copy is forced so that the caller's copy mode cannot combine the bitmap with what is
  // already there; that mode is put back afterwards.
  Canvas->SetCopyMode(cmSrcCopy);
  Canvas->CopyRect(Rect, Bitmap->GetCanvas(), TRect{0, 0, Bitmap->GetWidth(), Bitmap->GetHeight()});
  Canvas->SetCopyMode(mode);
}

// Name is either a number, taken directly as the index in the system image list, or a file, folder
// or file type whose index the shell supplies. An empty name means index 0.
void DrawSystemIcon(TCanvas* Canvas, int X, int Y, TSize& IconSize, double Scale, bool Scaled, bool Draw, bool Large,
                    const String& Name) {
  int index = StrToIntDef(Name, 0);
  if (!Name.empty() && !TryStrToInt(Name, index)) {
    SHFILEINFOW info;
    // For a name that does not exist on disk, such as a bare extension, the shell is told to judge
    // by the name alone instead of opening the file.
    const UINT flags = FileExists(Name) || DirectoryExists(Name) ? SHGFI_SYSICONINDEX
                                                                 : SHGFI_SYSICONINDEX | SHGFI_USEFILEATTRIBUTES;
    SHGetFileInfoW(Name.c_str(), 0, &info, sizeof info, flags);
    index = info.iIcon;
  }
  SHFILEINFOW listInfo;
  // With this flag the call returns the handle of the system image list itself. The shell owns
  // that list and shares it, so it must not be destroyed here.
  const auto list = reinterpret_cast<HIMAGELIST>(
      SHGetFileInfoW(u"", 0, &listInfo, sizeof listInfo, SHGFI_SYSICONINDEX | (Large ? 0 : SHGFI_SMALLICON)));
  int cx = 0, cy = 0;
  ImageList_GetIconSize(list, &cx, &cy);
  // Set before the early return, because callers use this function with Draw off just to learn the
  // size.
  IconSize = TSize{cx, cy};
  if (!Draw || !list) return;
  if (!Scaled) {
    ImageList_Draw(list, index, Canvas->GetHandle(), X, Y, ILD_TRANSPARENT);
    return;
  }
  TBitmap icon;
  icon.SetPixelFormat(pf32bit);
  icon.SetSize(cx, cy);
  // What lies under the icon shows through its transparent parts.
  icon.GetCanvas()->CopyRect(TRect{0, 0, cx, cy}, Canvas, TRect{X, Y, X + cx, Y + cy});
  ImageList_Draw(list, index, icon.GetCanvas()->GetHandle(), 0, 0, ILD_TRANSPARENT);
  StretchBitmapToCanvas(Canvas,
                        TRect{X, Y, X + static_cast<int>(std::lround(cx * Scale)),
                              Y + static_cast<int>(std::lround(cy * Scale))},
                        &icon);
}

// The system locale of this platform is never a Middle East one, so the
// flags stay as they are.
UINT BiDiDrawFlags(UINT Flags, TBiDiMode Mode) { return Flags; }
