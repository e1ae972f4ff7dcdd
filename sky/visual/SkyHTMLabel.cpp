// The HTML label: painting (background, frames, text through the mini-HTML
// engine, auto-sizing), anchors under the mouse, hints, and search marking.
#include "sky/visual/SkyHTMLabel.h"

#include <algorithm>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/os/Shell.h"
#include "platform/os/ShowCommands.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/classes/ClassRegistry.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/ImgList.h"
#include "platform/win/WinUser.h"
#include "sky/visual/SkyMiniHtmlInternal.h"
#include "sky/visual/SkyPictureContainer.h"

// Implements a label whose content is a list of HTML lines, joined into one string and handed to
// DrawMiniHtml through RenderHTML, the shared route for painting, printing, measuring and link hit
// testing. Painting may run the engine twice, first to learn the text size for auto-sizing and
// vertical placement, then to draw. Mouse and hint handlers go through FindAnchorAt, which also
// records the index of the link under the point in FHoverHyperLink; the next paint reads it to
// show the hover look. Search marking edits the markup itself, and the list's change event then
// empties the picture cache and repaints.
ORV_ENUM_TYPEINFO(TAutoSizeType, u"asVertical", u"asHorizontal", u"asBoth")
ORV_ENUM_TYPEINFO(TGradientType, u"gtFullHorizontal", u"gtFullVertical", u"gtBottomLine", u"gtCenterLine",
                  u"gtTopLine")
ORV_ENUM_TYPEINFO(TVAlignment, u"tvaTop", u"tvaCenter", u"tvaBottom")

ORV_COMPONENT_IMPL_PUBLISHED(TSkyHTMLabel, TCustomLabel) {
  // Declared as the constructor starts it, so that form data keeps the other value.
  p.Bool("AutoSize", &TSkyHTMLabel::GetAutoSize, &TSkyHTMLabel::SetAutoSize, false);
  // The last argument is the value a loaded form assumes when its data does not mention the
  // property, so it has to match what a new label starts with. Changing one without the other
  // alters how saved forms come up.
  p.Bool("AnchorHint", &TSkyHTMLabel::GetAnchorHint, &TSkyHTMLabel::SetAnchorHint, false);
  p.Bool("AutoSizing", &TSkyHTMLabel::GetAutoSizing, &TSkyHTMLabel::SetAutoSizing, false);
  p.Enum("AutoSizeType", &TSkyHTMLabel::GetAutoSizeType, &TSkyHTMLabel::SetAutoSizeType, asVertical);
  p.Enum("BevelInner", &TSkyHTMLabel::GetBevelInner, &TSkyHTMLabel::SetBevelInner, bvNone);
  p.Enum("BevelOuter", &TSkyHTMLabel::GetBevelOuter, &TSkyHTMLabel::SetBevelOuter, bvNone);
  p.Int("BevelWidth", &TSkyHTMLabel::GetBevelWidth, &TSkyHTMLabel::SetBevelWidth, 1);
  p.Int("BorderColor", &TSkyHTMLabel::GetBorderColor, &TSkyHTMLabel::SetBorderColor, clBlack, TypeInfoColor());
  p.Enum("BorderStyle", &TSkyHTMLabel::GetBorderStyle, &TSkyHTMLabel::SetBorderStyle, bsNone);
  p.Int("BorderWidth", &TSkyHTMLabel::GetBorderWidth, &TSkyHTMLabel::SetBorderWidth, 0);
  // clNone switches the gradient off: Paint then fills with the plain colour and draws no gradient
  // line either, whatever GradientType says.
  p.Int("ColorTo", &TSkyHTMLabel::GetColorTo, &TSkyHTMLabel::SetColorTo, clNone, TypeInfoColor());
  p.Bool("Ellipsis", &TSkyHTMLabel::GetEllipsis, &TSkyHTMLabel::SetEllipsis, false);
  p.Enum("GradientType", &TSkyHTMLabel::GetGradientType, &TSkyHTMLabel::SetGradientType, gtFullHorizontal);
  p.Bool("HintShowFull", &TSkyHTMLabel::GetHintShowFull, &TSkyHTMLabel::SetHintShowFull, false);
  p.Bool("Hover", &TSkyHTMLabel::GetHover, &TSkyHTMLabel::SetHover, false);
  p.Int("HoverColor", &TSkyHTMLabel::GetHoverColor, &TSkyHTMLabel::SetHoverColor, clNone, TypeInfoColor());
  p.Int("HoverFontColor", &TSkyHTMLabel::GetHoverFontColor, &TSkyHTMLabel::SetHoverFontColor, clNone,
        TypeInfoColor());
  p.Bool("HTMLHint", &TSkyHTMLabel::GetHTMLHint, &TSkyHTMLabel::SetHTMLHint, false);
  p.Object("HTMLText", &TSkyHTMLabel::GetHTMLText, &TSkyHTMLabel::SetHTMLText);
  p.Object("Images", &TSkyHTMLabel::GetImages, &TSkyHTMLabel::SetImages);
  p.Object("PictureContainer", &TSkyHTMLabel::GetPictureContainer, &TSkyHTMLabel::SetPictureContainer);
  p.Int("LineSpacing", &TSkyHTMLabel::GetLineSpacing, &TSkyHTMLabel::SetLineSpacing, 0);
  p.Int("LineWidth", &TSkyHTMLabel::GetLineWidth, &TSkyHTMLabel::SetLineWidth, 2);
  p.Int("ShadowColor", &TSkyHTMLabel::GetShadowColor, &TSkyHTMLabel::SetShadowColor, clGray, TypeInfoColor());
  p.Int("ShadowOffset", &TSkyHTMLabel::GetShadowOffset, &TSkyHTMLabel::SetShadowOffset, 2);
  // The label starts transparent.
  p.Bool("Transparent", &TSkyHTMLabel::GetTransparent, &TSkyHTMLabel::SetTransparent, true);
  p.Int("URLColor", &TSkyHTMLabel::GetURLColor, &TSkyHTMLabel::SetURLColor, clBlue, TypeInfoColor());
  p.Enum("VAlignment", &TSkyHTMLabel::GetVAlignment, &TSkyHTMLabel::SetVAlignment, tvaTop);
  p.Str("Version", &TSkyHTMLabel::GetVersion, &TSkyHTMLabel::SetVersion);
  p.Event("OnAnchorClick", &TSkyHTMLabel::OnAnchorClick);
  p.Event("OnAnchorEnter", &TSkyHTMLabel::OnAnchorEnter);
  p.Event("OnAnchorExit", &TSkyHTMLabel::OnAnchorExit);
  p.Event("OnAnchorHint", &TSkyHTMLabel::OnAnchorHint);
  p.Event("OnNewSize", &TSkyHTMLabel::OnNewSize);
}

namespace {

constexpr int kAutoSizeMargin = 6;    // added to the measured text size
constexpr int kAutoSizeStart = 6;     // the size auto-sizing starts from when switched on
constexpr int kUnbounded = 65535;     // how far auto-sizing lets the text run
constexpr int kHintOffset = 10;       // anchor hints: right of and above the cursor

const String kHighlightTag = u"hi";
const String kErrorTag = u"e";

bool StartsWithNoCase(const String& s, std::u16string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (skyhtml::UpperAscii(s[i]) != skyhtml::UpperAscii(prefix[i])) return false;
  }
  return true;
}

// The text with every tag removed.
String StripTags(const String& Html) {
  // The last '>' is found once and passed to each tag test, so the tests need not search to the
  // end of the text again.
  const std::size_t lastGt = Html.rfind(u'>');
  String out;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t tag = skyhtml::FindTagStart(Html, pos, lastGt);
    if (tag == String::npos) break;
    out.append(Html, pos, tag - pos);
    // Relies on FindTagStart reporting only a '<' that has a '>' after it. Otherwise find would
    // give npos, and npos + 1 wraps to 0 and starts the scan over.
    pos = Html.find(u'>', tag) + 1;
  }
  out.append(Html, pos, String::npos);
  return out;
}

// The markup positions of the visible characters, those outside tags, told
// apart as StripTags does.
std::vector<std::size_t> VisiblePositions(const String& Html) {
  const std::size_t lastGt = Html.rfind(u'>');
  // For "a<b>c" this becomes 0 and 4, so an index into the visible text can be turned back into a
  // place in the markup.
  std::vector<std::size_t> at;
  std::size_t i = 0;
  while (i < Html.size()) {
    // A '<' that does not open a tag falls to the other branch and counts as a visible character.
    if (Html[i] == u'<' && skyhtml::IsTagStart(Html, i, lastGt))
      i = Html.find(u'>', i) + 1;
    else
      at.push_back(i++);
  }
  return at;
}

Char LowerAscii(Char c) { return c >= u'A' && c <= u'Z' ? static_cast<Char>(c + 32) : c; }

// The second argument must already be in lower case, since only the characters of s are folded
// here.
bool EndsWithNoCase(const String& s, const String& lower) {
  if (s.size() < lower.size()) return false;
  const std::size_t start = s.size() - lower.size();
  for (std::size_t i = 0; i < lower.size(); ++i)
    if (LowerAscii(s[start + i]) != lower[i]) return false;
  return true;
}

// Removes every case-insensitive occurrence of a tag, also those that
// removing others brings together ("<h<hi>i>"). One pass: a match comes off
// the end of what is kept as soon as it is complete (no end of a tag is also
// its start, so the order of removals does not matter).
String RemoveAllNoCase(const String& s, const String& Find) {
  // An empty tag would match after each character, so it is answered before the loop.
  if (Find.empty()) return s;
  const String lower = LowerCase(Find);
  String out;
  out.reserve(s.size());
  for (const Char c : s) {
    out += c;
    // Cutting the end of out makes the next character join what stood before the match. With
    // "<h<hi>i>", out reaches "<h<hi>", drops back to "<h", then grows to "<hi>" and is emptied.
    if (EndsWithNoCase(out, lower)) out.resize(out.size() - lower.size());
  }
  return out;
}

// Replaces every case-insensitive occurrence of a tag, left to right; the
// replacement holds no tag characters, so it never joins into a new one.
String ReplaceAllNoCase(const String& s, const String& Find, const String& Replacement) {
  const String lower = LowerCase(Find);
  String out;
  out.reserve(s.size());
  for (const Char c : s) {
    out += c;
    if (EndsWithNoCase(out, lower)) {
      out.resize(out.size() - lower.size());
      out += Replacement;
    }
  }
  return out;
}

}  // namespace

// Only web and mail addresses are opened; anything else (a program path, a
// page name) is only reported through the click event.
bool IsOpenableAddress(const String& a) {
  return StartsWithNoCase(a, u"http://") || StartsWithNoCase(a, u"https://") || StartsWithNoCase(a, u"mailto:");
}

// Line tags become line breaks before StripTags runs, which would otherwise delete them and run
// the lines together. Hidden sections also have to go before it, because their text can no longer
// be told apart once the tags around it are gone.
String HtmlToPlainText(const String& Html) {
  String s = Html;
  for (const String& tag : {String(u"<BR>"), String(u"<HR>")}) s = ReplaceAllNoCase(s, tag, u"\r\n");
  // Hidden sections; one that is never closed hides the rest.
  for (const auto& [open, close] : {std::pair<String, String>{u"<z>", u"</z>"}, {u"<Z>", u"</Z>"}}) {
    String out;
    std::size_t pos = 0;
    for (;;) {
      const std::size_t at = s.find(open, pos);
      if (at == String::npos) break;
      out.append(s, pos, at - pos);
      // The search for the closing tag starts behind the opening one. In "a<z>b</z>c" the section
      // opens at 1 and closes at 5, so copying resumes at 9 and leaves "ac". The closing tag must
      // have the same letter case as the opening one.
      const std::size_t end = s.find(close, at + open.size());
      pos = end == String::npos ? s.size() : end + close.size();
    }
    out.append(s, pos, String::npos);
    s = std::move(out);
  }
  return StripTags(s);
}

// ---- TSkyHTMLabel ----------------------------------------------------------------------

TSkyHTMLabel::TSkyHTMLabel(TComponent* AOwner) : TCustomLabel(AOwner) {
  FImageCache = std::make_unique<THTMLPictureCache>();
  FHTMLText = std::make_unique<TStringList>();
  // The picture cache is created before this hook because TextListChanged uses it, and the
  // design-time text added further down already fires the event.
  FHTMLText->OnChange = [this](TObject* Sender) { TextListChanged(Sender); };
  FILChangeLink = std::make_unique<TChangeLink>();
  FILChangeLink->OnChange = [this](TObject*) { Invalidate(); };
  SetAutoSize(false);
  SetTransparent(true);
  SetWidth(120);
  SetText(String());
  // The sample text is only for a label newly placed in the designer. While the owner is being
  // read or loaded, the text comes from the form data and must not gain an extra line.
  if (ComponentState().Contains(csDesigning) && AOwner &&
      !AOwner->ComponentState().Contains(csReading) && !AOwner->ComponentState().Contains(csLoading)) {
    FHTMLText->Add(u"SKY <b>HTML</b> label " + GetName());
  }
}

TSkyHTMLabel::~TSkyHTMLabel() {
  // The image list can outlive the label, so the link is taken off its list before the label's
  // members, the link among them, are destroyed.
  if (FImages) FImages->UnRegisterChanges(FILChangeLink.get());
  // Unhooked so that nothing the list does while it is torn down calls back into a label that is
  // already being destroyed.
  FHTMLText->OnChange = nullptr;
  FImageCache->ClearPictures();
}

// Updates nest: the repaint comes only when the count returns to zero. A call without a matching
// start is ignored, which keeps the count from going negative and blocking the text in Paint.
void TSkyHTMLabel::EndUpdate() {
  if (FUpdateCount < 1) return;
  if (--FUpdateCount == 0) Invalidate();
}

void TSkyHTMLabel::Loaded() {
  TCustomLabel::Loaded();
  // Clears a caption that came in with the form data; the shown text lives in FHTMLText alone.
  SetText(String());
}

// The label does not own its image list or picture container. This call, requested through
// FreeNotification in the setters, drops the pointer when either one is destroyed, so that later
// painting does not use it.
void TSkyHTMLabel::Notification(TComponent* AComponent, TOperation Operation) {
  if (Operation == opRemove && AComponent == FImages) FImages = nullptr;
  if (Operation == opRemove && AComponent == FContainer) FContainer = nullptr;
  TCustomLabel::Notification(AComponent, Operation);
}

// Copies the lines, so the caller keeps its own list. The line breaks are converted on the label's
// copy, after the assignment.
void TSkyHTMLabel::SetHTMLText(TStrings* Value) {
  FHTMLText->Assign(Value);
  FHTMLText->SetText(LineBreaksToTags(FHTMLText->GetText(), false));
  TextChangedRepaint();
}

void TSkyHTMLabel::TextListChanged(TObject*) {
  FImageCache->ClearPictures();
  Invalidate();
}

void TSkyHTMLabel::SetPictureContainer(TPictureContainer* Value) {
  // The old container is released before the pointer is overwritten, and either side may be null,
  // so assigning nullptr simply detaches it.
  if (FContainer) FContainer->RemoveFreeNotification(this);
  FContainer = Value;
  if (FContainer) FContainer->FreeNotification(this);
  Invalidate();
}

void TSkyHTMLabel::SetAutoSizing(bool Value) {
  FAutoSizing = Value;
  if (Value) {
    // Only the side that the alignment leaves free is reset: the width for left or right, the
    // height for top or bottom. Paint then sets it from the measured text. An unaligned label
    // keeps its size until that paint.
    if (GetAlign() == alLeft || GetAlign() == alRight) SetWidth(kAutoSizeStart);
    if (GetAlign() == alTop || GetAlign() == alBottom) SetHeight(kAutoSizeStart);
  }
  Invalidate();
}

void TSkyHTMLabel::SetAutoSizeType(TAutoSizeType Value) {
  FAutoSizeType = Value;
  // Assigning the current value again is deliberate: it applies the start size and the repaint for
  // the new type.
  SetAutoSizing(FAutoSizing);
}

void TSkyHTMLabel::SetImages(TCustomImageList* Value) {
  if (FImages) {
    // Both registrations with the old list are undone before the pointer changes; a link left
    // behind would keep repainting this label for a list it no longer shows.
    FImages->UnRegisterChanges(FILChangeLink.get());
    FImages->RemoveFreeNotification(this);
  }
  FImages = Value;
  if (FImages) {
    FImages->RegisterChanges(FILChangeLink.get());
    FImages->FreeNotification(this);
  }
  Invalidate();
}

// Lines are joined with a space so that words at a line end do not run together: "ab" and "cd"
// give "ab cd". A line break in the list is therefore not a break on screen.
String TSkyHTMLabel::ComposeHTML() {
  String out;
  for (int i = 0; i < FHTMLText->GetCount(); ++i) {
    if (i > 0) out += u' ';
    out += FHTMLText->GetStrings(i);
  }
  return out;
}

void TSkyHTMLabel::FireAnchorClick(const String& Anchor) {
  if (OnAnchorClick) OnAnchorClick(this, Anchor);
}

// Fills in the settings common to all uses and overrides whatever the caller put there. Args is
// taken by value, so Paint can pass the same set twice. Each call stores the measured size in
// FXSize and FYSize, measuring and hit testing included, so these hold the result of the latest
// run, not necessarily of the latest paint.
bool TSkyHTMLabel::RenderHTML(TCanvas* Canvas, const String& Text, const TRect& R, TMiniHtmlArgs Args,
                              TMiniHtmlResult& Result) {
  Args.BiDiMode = bdLeftToRight;
  Args.LineSpacing = FLineSpacing;
  Args.WordWrap = !FEllipsis;
  Args.FocusAnchorIndex = -1;
  Args.PictureContainer = FContainer;
  Args.ImageCache = FImageCache.get();
  const bool hit = DrawMiniHtml(Canvas, Text, R, Args, Result);
  FXSize = Result.MeasuredWidth;
  FYSize = Result.MeasuredHeight;
  return hit;
}

TMiniHtmlArgs TSkyHTMLabel::LabelArgs(int HitX, int HitY, bool HitTestOnly) {
  TMiniHtmlArgs a;
  a.Images = FImages;
  a.HitX = HitX;
  a.HitY = HitY;
  // Carries the link found by the last hit test into the next paint, which is how a mouse move
  // changes the look of a link.
  a.HoverAnchorIndex = FHoverHyperLink;
  a.ShadowOffset = FShadowOffset;
  a.HitTestOnly = HitTestOnly;
  a.HoverStyle = FHover;
  a.URLColor = FURLColor;
  a.HoverColor = FHoverColor;
  a.HoverFontColor = FHoverFontColor;
  a.ShadowColor = FShadowColor;
  return a;
}

// A one-pixel bitmap supplies a canvas for layout outside painting, when the label's own canvas
// may not be usable. It is created on first use and kept, but the font is copied on each call
// because the label's font may have changed since.
TCanvas* TSkyHTMLabel::MeasureCanvas() {
  if (!FMeasureBitmap) {
    FMeasureBitmap = std::make_unique<TBitmap>();
    FMeasureBitmap->SetSize(1, 1);
  }
  TCanvas* canvas = FMeasureBitmap->GetCanvas();
  canvas->GetFont()->Assign(GetFont());
  return canvas;
}

TRect TSkyHTMLabel::HitTestArea() {
  TRect r = GetClientRect();
  int shrink = FBorderWidth;
  if (FBevelInner != bvNone || FBevelOuter != bvNone) shrink += FBevelWidth;
  r.left += shrink;
  r.top += shrink;
  r.right -= shrink;
  r.bottom -= shrink;
  return r;
}

void TSkyHTMLabel::Paint() {
  TRect client = GetClientRect();
  if (client.right <= client.left || client.bottom <= client.top) return;
  SetText(String());
  // The number of gradient steps, one for every four pixels of width: a label 120 wide gets 30.
  const int bands = client.right / 4;
  const bool transparent = GetTransparent();
  std::unique_ptr<TBitmap> buffer;
  TCanvas* canvas = GetCanvas();
  // An opaque label is composed in a bitmap and copied over in one go, which avoids flicker. A
  // transparent one draws straight onto its own canvas, so that what lies behind it stays visible.
  if (!transparent) {
    buffer = std::make_unique<TBitmap>();
    buffer->SetSize(client.right, client.bottom);
    canvas = buffer->GetCanvas();
    // Depends on the order of the enum: the two full gradients come first, and the line types
    // after them get a plain background here and their band below.
    if (FColorTo == clNone || FGradientType > gtFullVertical) {
      canvas->GetBrush()->SetColor(GetColor());
      canvas->GetPen()->SetColor(GetColor());
      canvas->Rectangle(client);
    } else {
      MiniHtmlGradient(canvas, GetColor(), FColorTo, FGradientType == gtFullHorizontal, client, bands, clNone);
    }
  }
  if (FGradientType >= gtBottomLine && FColorTo != clNone) {
    TRect band = client;
    if (FGradientType == gtBottomLine) band.top = band.bottom - FLineWidth;
    else if (FGradientType == gtTopLine) band.bottom = band.top + FLineWidth;
    else {
      // Centres the band: with a height of 40 and a line width of 2 it runs from 19 to 21.
      band.top += (client.bottom - FLineWidth) / 2;
      band.bottom = band.top + FLineWidth;
    }
    MiniHtmlGradient(canvas, GetColor(), FColorTo, true, band, bands, clNone);
  }
  canvas->GetFont()->Assign(GetFont());

  // Between the start and end of an update only the background is drawn; text, frames and
  // auto-sizing wait for the repaint that EndUpdate asks for.
  if (FUpdateCount == 0) {
    TRect r = client;
    const auto bevel = [&](TBevelCut cut) {
      if (cut == bvNone) return;
      const bool lowered = cut == bvLowered;
      Frame3D(canvas, r, lowered ? clBtnShadow : clBtnHighlight, lowered ? clBtnHighlight : clBtnShadow, FBevelWidth);
    };
    // The order matters, since Frame3D shrinks r as it draws: outer bevel, border, then inner
    // bevel, each inside the one before.
    bevel(FBevelOuter);
    if (FBorderWidth > 0) Frame3D(canvas, r, GetColor(), GetColor(), FBorderWidth);
    bevel(FBevelInner);
    // Splits the border width in two, with the odd pixel going to the left and top: 3 gives 2 and
    // 1, 4 gives 2 and 2.
    const int a = (FBorderWidth + 1) / 2;
    const int b = FBorderWidth / 2;
    const bool single = FBorderStyle == bsSingle && FBorderWidth != 0 && FBorderColor != clNone;
    if (single) {
      canvas->GetPen()->SetColor(FBorderColor);
      canvas->GetPen()->SetWidth(FBorderWidth);
      // With a clear brush, Rectangle draws only the outline and leaves the background inside it
      // alone.
      canvas->GetBrush()->SetStyle(bsClear);
      canvas->Rectangle(r.left - a, r.top - a, r.right + b, r.bottom + b);
      canvas->GetPen()->SetWidth(1);
    }
    int inset = (FBevelInner != bvNone || FBevelOuter != bvNone) ? FBevelWidth : 0;
    if (single) inset += a;
    r = TRect{r.left + inset, r.top + inset, r.right - inset, r.bottom - inset};

    canvas->GetBrush()->SetColor(GetColor());
    const TAlign align = GetAlign();
    // Auto-sizing touches only a dimension that the alignment does not control. A top-aligned
    // label has its width set by the parent, so only its height may follow the text.
    const bool horizontal = (align == alNone || align == alLeft || align == alRight) &&
                            (FAutoSizeType == asHorizontal || FAutoSizeType == asBoth);
    const bool vertical = (align == alNone || align == alTop || align == alBottom) &&
                          (FAutoSizeType == asVertical || FAutoSizeType == asBoth);
    if (FAutoSizing) {
      // Moves the edge far out so that the text is measured at its natural extent and not cut or
      // wrapped at the label's present size. With vertical sizing alone the width stays, and the
      // text still wraps to it.
      if (horizontal) r.right += kUnbounded;
      if (vertical) r.bottom += kUnbounded;
    }
    POINT cursor{0, 0};
    GetCursorPos(&cursor);
    const TPoint mouse = ScreenToClient(TPoint{cursor.x, cursor.y});
    const String text = ComposeHTML();
    TMiniHtmlArgs args = LabelArgs(mouse.x, mouse.y, true);
    args.Images = FImages;
    TMiniHtmlResult result;
    bool resized = false;
    // The first run is needed only for its measured size. Top-aligned text without auto-sizing
    // does not depend on that size and skips it.
    if (FAutoSizing || FVAlignment != tvaTop) {
      RenderHTML(canvas, text, r, args, result);
    }
    if (FAutoSizing) {
      int w = result.MeasuredWidth, h = result.MeasuredHeight;
      if (FBorderStyle == bsSingle) {
        w += 2 * FBorderWidth;
        h += 2 * FBorderWidth;
      }
      // Setting the size only when it differs lets painting settle: once the label fits, nothing
      // is resized and OnNewSize stays quiet. A measured height of 20 with a single border of 1
      // gives 20 + 2 + 6 = 28.
      if (vertical && GetHeight() != h + kAutoSizeMargin) {
        SetHeight(h + kAutoSizeMargin);
        resized = true;
      }
      if (horizontal && GetWidth() != w + kAutoSizeMargin) {
        SetWidth(w + kAutoSizeMargin);
        resized = true;
      }
    }
    // GetHeight is read after the resize above, so the text is placed within the new height.
    if (FVAlignment == tvaCenter) r.top += (GetHeight() - result.MeasuredHeight) / 2;
    else if (FVAlignment == tvaBottom) r.top = GetHeight() - result.MeasuredHeight;
    args.HitTestOnly = false;
    RenderHTML(canvas, text, r, args, result);
    if (buffer) GetCanvas()->Draw(0, 0, buffer.get());
    // Raised last, when the size is final and the text is drawn, and only if this paint changed
    // the size.
    if (FAutoSizing && resized && OnNewSize) OnNewSize(this, GetWidth(), GetHeight());
  } else if (buffer) {
    GetCanvas()->Draw(0, 0, buffer.get());
  }
}

// Draws on a canvas of the caller's choice without hover effects or vertical placement. The
// label's font is not copied to it, so the caller selects the font beforehand.
void TSkyHTMLabel::HTMLPrint(TCanvas* Canvas, const TRect& R) {
  TMiniHtmlArgs a;
  a.Images = FImages;
  a.ScaledImages = true;
  a.ScaleFactor = 1.0;
  a.ShadowOffset = 1;
  a.ShadowColor = clGray;
  a.URLColor = FURLColor;
  TMiniHtmlResult result;
  RenderHTML(Canvas, ComposeHTML(), R, a, result);
}

// Gives the size of the text alone, without border, bevels or the auto-size margin. The width
// limits where lines wrap, and the label itself is not resized.
TSize TSkyHTMLabel::GetSizeWithMaxWidth(int AMaxWidth) {
  TMiniHtmlArgs a = LabelArgs(0, 0, true);
  a.MeasureOnly = true;
  TMiniHtmlResult result;
  RenderHTML(MeasureCanvas(), ComposeHTML(), TRect{0, 0, AMaxWidth, kLayoutLimit}, a, result);
  return TSize{result.MeasuredWidth, result.MeasuredHeight};
}

// Returns the link at a point in client coordinates, or an empty string. It is more than a query:
// FHoverHyperLink is set to the link's index, or to -1 when nothing is hit, and the mouse handlers
// and Paint build on that.
String TSkyHTMLabel::FindAnchorAt(int X, int Y, TRect& HoverRect) {
  TRect r = HitTestArea();
  const String text = ComposeHTML();
  HoverRect = TRect{-1, -1, -1, -1};
  TCanvas* canvas = MeasureCanvas();
  // Text that is not at the top has to be measured first, because its starting height depends on
  // how tall it is.
  if (FVAlignment == tvaCenter || FVAlignment == tvaBottom) {
    TMiniHtmlArgs m = LabelArgs(0, 0, true);
    m.MeasureOnly = true;
    TMiniHtmlResult measured;
    RenderHTML(canvas, text, r, m, measured);
    // Placed as Paint places the text.
    if (FVAlignment == tvaCenter) r.top += (GetHeight() - measured.MeasuredHeight) / 2;
    else r.top = GetHeight() - measured.MeasuredHeight;
  }
  TMiniHtmlArgs a = LabelArgs(X, Y, true);
  // Set to -1 so that the link hovered before has no part in this search.
  a.HoverAnchorIndex = -1;
  TMiniHtmlResult result;
  const bool hit = RenderHTML(canvas, text, r, a, result);
  FHoverHyperLink = result.AnchorIndexAtPoint;
  HoverRect = result.HoverAnchorRect;
  if (hit) return result.AnchorAtPoint;
  FHoverHyperLink = -1;
  return String();
}

// Goes through FindAnchorAt and so changes the remembered hover link too.
String TSkyHTMLabel::AnchorAt(int X, int Y) {
  TRect ignored;
  return FindAnchorAt(X, Y, ignored);
}

// The label has no window of its own, so the area is invalidated in the parent's, shifted by the
// label's position: a left edge of 10 in a label at 100 becomes 110. Without a parent window there
// is nothing to repaint, and asking for the handle could create one.
void TSkyHTMLabel::InvalidateHoverRect(const TRect& R) {
  TWinControl* parent = GetParent();
  if (!parent || !parent->HandleAllocated()) return;
  RECT r{R.left + GetLeft(), R.top + GetTop(), R.right + GetLeft(), R.bottom + GetTop()};
  InvalidateRect(parent->GetHandle(), &r, TRUE);
}

void TSkyHTMLabel::MouseMove(TShiftState Shift, int X, int Y) {
  TCustomLabel::MouseMove(Shift, X, Y);
  TRect hover;
  const String anchor = FindAnchorAt(X, Y, hover);
  if (!anchor.empty()) {
    // Repaints the area of the link being left before FCurrHoverRect is overwritten below; after
    // that its place would be lost.
    if (FHover && hover.left != -1 &&
        (anchor != FAnchor || !(hover == FCurrHoverRect) || FHoverHyperLink == -1)) {
      InvalidateHoverRect(FCurrHoverRect);
    }
    // Entering is recognised by the default cursor, a different address or a different index. The
    // index is what separates two neighbouring links with the same address. Moving straight from
    // one link to another raises OnAnchorEnter again with no OnAnchorExit between them.
    if (GetCursor() == crDefault || anchor != FAnchor || FOldHoverHyperLink != FHoverHyperLink) {
      // Drops the hint of the previous link so that it does not linger over the new one.
      if (FAnchorHint && Application) Application->CancelHint();
      SetCursor(crHandPoint);
      if (OnAnchorEnter) OnAnchorEnter(this, anchor);
      if (FHover) {
        if (hover.left == -1) Invalidate();
        else InvalidateHoverRect(FCurrHoverRect);
      }
    }
    FAnchor = anchor;
    FOldHoverHyperLink = FHoverHyperLink;
    FCurrHoverRect = hover;
    if (FHover) InvalidateHoverRect(FCurrHoverRect);
    return;
  }
  // The hand cursor doubles as the mark that a link was entered, so OnAnchorExit comes once and
  // not on each move over plain text.
  if (GetCursor() != crHandPoint) return;
  SetCursor(crDefault);
  if (OnAnchorExit) OnAnchorExit(this, String());
  if (FHover) {
    if (FCurrHoverRect.left == -1) Invalidate();
    else InvalidateHoverRect(FCurrHoverRect);
  }
  FCurrHoverRect = hover;
  if (FHover) InvalidateHoverRect(FCurrHoverRect);
}

void TSkyHTMLabel::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TCustomLabel::MouseDown(Button, Shift, X, Y);
  TRect hover;
  const String anchor = FindAnchorAt(X, Y, hover);
  if (anchor.empty() || Button != mbLeft) return;
  // The event comes first and does not replace the opening below: a web or mail address is opened
  // whether or not a handler is set.
  FireAnchorClick(anchor);
  // The address goes to the desktop's opener as one argument; a failure is not reported.
  if (IsOpenableAddress(anchor)) ShellExecute(nullptr, u"open", anchor.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void TSkyHTMLabel::CMMouseLeave(TMessage& M) {
  // The index is tested before it is reset. Invalidating only queues the repaint, so the paint
  // that follows already sees -1 and draws the link in its normal look.
  if (FHover && FHoverHyperLink != -1) InvalidateHoverRect(FCurrHoverRect);
  FHoverHyperLink = -1;
  TCustomLabel::CMMouseLeave(M);
}

void TSkyHTMLabel::CMHintShow(TMessage& M) {
  auto* info = reinterpret_cast<THintInfo*>(M.LParam);
  if (!info) return;
  String anchor;
  if (FAnchorHint) {
    TRect hover;
    anchor = FindAnchorAt(info->CursorPos.x, info->CursorPos.y, hover);
    if (!anchor.empty()) {
      if (OnAnchorHint) OnAnchorHint(this, anchor);
      // The cursor position arrives in client coordinates while the hint position is given in
      // screen ones. A cursor at 200, 300 on the screen puts the hint at 210, 290.
      const TPoint screen = ClientToScreen(info->CursorPos);
      info->HintPos = TPoint{screen.x + kHintOffset, screen.y - kHintOffset};
      info->HintStr = anchor;
    }
  }
  // A link's own hint takes precedence; the full text is shown only where no link supplied one.
  if (FHintShowFull && (anchor.empty() || !FAnchorHint)) {
    info->HintStr = FHTMLHint ? ComposeHTML() : HtmlToPlainText(ComposeHTML());
  }
  // Zero lets the hint appear; another result would suppress it.
  M.Result = 0;
}

// Wraps each match of HiText in the given tag, comparing visible text only, so a match may run
// across tags. DoCase means that letter case counts. Line breaks between list lines are part of
// the searched text, so words on either side of one do not match a phrase with a space. Existing
// marks are not removed, and marking the same text twice nests the tags.
void TSkyHTMLabel::ChangeTags(const String& Tag, const String& HiText, bool DoCase) {
  if (HiText.empty()) return;
  String html = FHTMLText->GetText();
  while (!html.empty() && (html.back() == u'\n' || html.back() == u'\r')) html.pop_back();
  const String find = DoCase ? HiText : AnsiUpperCase(HiText);
  // Tags are told apart once, on the markup as it stands. A match opens in
  // front of the tags before its first character and closes right behind
  // its last one, so that one match closes before the next one opens.
  const std::vector<std::size_t> where = VisiblePositions(html);
  String visible;
  visible.reserve(where.size());
  for (const std::size_t p : where) visible += html[p];
  if (!DoCase) visible = AnsiUpperCase(visible);
  // Turns a visible index into the place right behind the previous visible character. In
  // "a<b>bc</b>d" the positions are 0, 4, 5 and 10; "bc" is found at 1, opens at 1 and closes at
  // 6, giving "a<hi><b>bc</hi></b>d".
  const auto markupPos = [&](std::size_t p) { return p == 0 ? std::size_t{0} : where[p - 1] + 1; };
  String out;
  std::size_t copied = 0, from = 0;
  for (;;) {
    const std::size_t at = visible.find(find, from);
    if (at == String::npos) break;
    const std::size_t open = markupPos(at), close = markupPos(at + find.size());
    out.append(html, copied, open - copied);
    out += u"<" + Tag + u">";
    out.append(html, open, close - open);
    out += u"</" + Tag + u">";
    copied = close;
    // The search goes on behind the match, so matches never overlap: "aa" is found once in "aaa".
    from = at + find.size();
  }
  out.append(html, copied, String::npos);
  // Storing the text fires the list's change event, which empties the picture cache and repaints.
  FHTMLText->SetText(out);
}

// Removes the tag wherever it occurs, including places where the text's author wrote it, not just
// those added by ChangeTags.
void TSkyHTMLabel::RemoveTags(const String& Tag) {
  String html = FHTMLText->GetText();
  while (!html.empty() && (html.back() == u'\n' || html.back() == u'\r')) html.pop_back();
  html = RemoveAllNoCase(RemoveAllNoCase(html, u"<" + Tag + u">"), u"</" + Tag + u">");
  FHTMLText->SetText(html);
}

void TSkyHTMLabel::HilightText(const String& HiText, bool DoCase) { ChangeTags(kHighlightTag, HiText, DoCase); }
void TSkyHTMLabel::UnHilightText() { RemoveTags(kHighlightTag); }
void TSkyHTMLabel::MarkText(const String& HiText, bool DoCase) { ChangeTags(kErrorTag, HiText, DoCase); }
void TSkyHTMLabel::UnMarkText() { RemoveTags(kErrorTag); }

// Registering the class lets form data create the label by its class name; the second function
// withdraws it when the unit is shut down.
ORV_UNIT(SkyHTMLabel, UnitLevel::SkyVisual, 220, [] { RegisterClasses({TSkyHTMLabel::StaticClass()}); },
         [] { UnRegisterClass(TSkyHTMLabel::StaticClass()); });
