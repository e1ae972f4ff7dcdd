// The mini-HTML text engine of the Sky controls: a small HTML-like markup
// (inline font changes, colours, anchors, images, bullets, rules, sub- and
// superscript, shadowed, hidden, highlighted and error-marked text,
// backgrounds) laid out in lines on a canvas.
//
// There is no document tree: the engine keeps one set of formatting state
// items, an opening tag sets items and a closing tag resets them, restoring
// font attributes from the font the drawing started with. Every call parses
// the whole text again; nothing is kept between calls except the pictures in
// a picture cache handed in.
//
// One routine serves four purposes chosen by its arguments: measuring,
// drawing, finding the anchor under a point, and printing with scaled images.
#pragma once
#include "platform/rtl/RtlString.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Graphics.h"

class TCustomImageList;
class TBitmap;
class TPictureContainer;
class THTMLPictureCache;

// ---- the language ---------------------------------------------------------------

// The colour of a name such as "clred" or "clbtnface" (compared exactly, so
// callers lower-case first); 0 (black) for an unknown name.
TColor MiniHtmlColorByName(const String& Name);
// The colour of "#RRGGBB" (digits in either case); red lands in the low byte.
TColor MiniHtmlHexColor(const String& Text);
// Every tag whose first character after "<" is "#" replaced by its inner text:
// "<#1>" becomes "#1".
String ExpandHashTags(const String& Text);
// Each carriage return becomes "<BR>" when Breaks is true and is removed
// otherwise; line feeds are removed; everything else is kept.
String LineBreaksToTags(const String& Text, bool Breaks);
// Replaces the first occurrence of Find in Text, letter case ignored; true
// when it replaced.
bool ReplaceFirstNoCase(const String& Find, const String& Replace, String& Text);
// Text that the engine shows exactly as given: "&", "<" and ">" are written
// as entities. Values that come from users (paths, server names) go through
// this before they are put into a message.
String MiniHtmlEscape(const String& Text);

// ---- layout, drawing and hit testing --------------------------------------------

// What the engine is asked to do. Colours default to the anchor blue and
// the grey of shadows; clNone means "unchanged" for the hover colours.
struct TMiniHtmlArgs {
  TCustomImageList* Images = nullptr;  // source of "IDX:n" images
  int HitX = 0;                        // the point to hit-test, canvas coordinates
  int HitY = 0;
  int FocusAnchorIndex = -1;  // 0-based anchor that gets a focus rectangle
  int HoverAnchorIndex = -1;  // 1-based hovered anchor
  int ShadowOffset = 1;
  bool HitTestOnly = false;  // the second pass of each line measures and hit-tests only
  bool MeasureOnly = false;  // only the measuring pass runs; the bottom edge does not stop the layout
  bool ScaledImages = false;
  bool KeepColors = false;
  bool BlinkVisible = false;
  bool HoverStyle = false;  // anchor styling applies to the hovered anchor only
  bool WordWrap = true;     // off: one line per line break, overflow ends with an ellipsis
  double ScaleFactor = 1.0;
  TColor URLColor = clBlue;
  TColor HoverColor = clNone;
  TColor HoverFontColor = clNone;
  TColor ShadowColor = clGray;
  THTMLPictureCache* ImageCache = nullptr;
  TPictureContainer* PictureContainer = nullptr;
  int LineSpacing = 0;
  TBiDiMode BiDiMode = bdLeftToRight;
};

// What the engine found out.
struct TMiniHtmlResult {
  String AnchorAtPoint;   // address of the anchor under the point
  String PlainTextOut;    // the text segments drawn, a carriage return per line break
  String FocusedAnchor;   // the focused anchor's address, or the title of an anchor image under the point
  int MeasuredWidth = 0;  // widest line + 2
  int MeasuredHeight = 0;
  int AnchorCount = 0;
  int AnchorIndexAtPoint = -1;  // 1-based
  TRect HoverAnchorRect{};
};

// Lays out, draws or hit-tests HTMLText in DrawRect on Canvas, whose font is
// the base font and whose brush colour is the background of blinking text.
// True when the point lies on anchor text or on an image inside an anchor
// (always false with MeasureOnly). The canvas gets its font and brush back.
bool DrawMiniHtml(TCanvas* Canvas, const String& HTMLText, const TRect& DrawRect, const TMiniHtmlArgs& Args,
                  TMiniHtmlResult& Result);

// Fills Rect with Bands bands of colours running from From to To (left to
// right when Horizontal, else top to bottom); a Frame colour other than
// clNone draws a frame around the whole area.
void MiniHtmlGradient(TCanvas* Canvas, TColor From, TColor To, bool Horizontal, const TRect& Rect, int Bands,
                      TColor Frame);

// Copies the whole of Bitmap into Rect of Canvas, stretched.
void StretchBitmapToCanvas(TCanvas* Canvas, const TRect& Rect, TBitmap* Bitmap);

// The shell's system icon of Name (a file or folder, or a number: an index
// into the system image list), small or Large. IconSize gets the list's icon
// size; with Draw the icon is drawn at X, Y, and when Scaled stretched to
// IconSize times Scale.
void DrawSystemIcon(TCanvas* Canvas, int X, int Y, TSize& IconSize, double Scale, bool Scaled, bool Draw, bool Large,
                    const String& Name);

// Drawing flags for right-to-left modes; they change only under a Middle
// East system locale, which this platform never reports.
UINT BiDiDrawFlags(UINT Flags, TBiDiMode Mode);
