// A windowless label that shows mini-HTML: anchors that change the cursor,
// fire events and open web and mail addresses, optional hover styling of
// the anchor under the mouse, hints from anchors or the whole text,
// auto-sizing, vertical alignment, gradient backgrounds, bevels and a
// border, and search highlighting and marking.
#pragma once
#include <functional>
#include <memory>

#include "platform/rtl/Lists.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "sky/visual/SkyMiniHtml.h"

class TBitmap;
class TChangeLink;
class TCustomImageList;
class THTMLPictureCache;
class TPictureContainer;

enum TAutoSizeType { asVertical, asHorizontal, asBoth };
enum TGradientType { gtFullHorizontal, gtFullVertical, gtBottomLine, gtCenterLine, gtTopLine };
enum TVAlignment { tvaTop, tvaCenter, tvaBottom };
template <> PTypeInfo TypeInfoOf<TAutoSizeType>();
template <> PTypeInfo TypeInfoOf<TGradientType>();
template <> PTypeInfo TypeInfoOf<TVAlignment>();

using TAnchorClick = std::function<void(TObject* Sender, const String& Anchor)>;
using TAnchorHintEvent = std::function<void(TObject* Sender, String& Anchor)>;
using TNewSizeEvent = std::function<void(TObject* Sender, int NewWidth, int NewHeight)>;

// The text without markup: line breaks and rules become CR LF, hidden
// sections and tags vanish, entities stay. A hidden section that is never
// closed hides the rest of the text; a "<" that opens no tag is text.
String HtmlToPlainText(const String& Html);

// Whether an anchor is an address the desktop may open: http, https or mailto.
bool IsOpenableAddress(const String& Address);

class TSkyHTMLabel : public TCustomLabel {
  ORV_CLASS(TSkyHTMLabel, TCustomLabel)

 public:
  explicit TSkyHTMLabel(TComponent* AOwner);
  ~TSkyHTMLabel() override;

  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();
  // Paints at once.
  void Doit() { Paint(); }
  // Draws the text into R of Canvas with the canvas's font as base font.
  void HTMLPrint(TCanvas* Canvas, const TRect& R);
  // Wraps every visible occurrence of HiText in <hi>...</hi> / removes them.
  void HilightText(const String& HiText, bool DoCase);
  void UnHilightText();
  // The same with the error marking <e>...</e>.
  void MarkText(const String& HiText, bool DoCase);
  void UnMarkText();
  TSize GetSizeWithMaxWidth(int AMaxWidth);
  TSize GetHTMLSize() { return GetSizeWithMaxWidth(kLayoutLimit); }
  // The anchor address at a client point, empty when there is none.
  String AnchorAt(int X, int Y);

  // The text without markup.
  String GetPlainText() { return HtmlToPlainText(ComposeHTML()); }

  TStringList* GetHTMLText() const { return FHTMLText.get(); }
  void SetHTMLText(TStrings* Value);
  bool GetAnchorHint() const { return FAnchorHint; }
  void SetAnchorHint(bool Value) { FAnchorHint = Value; }
  bool GetAutoSizing() const { return FAutoSizing; }
  void SetAutoSizing(bool Value);
  TAutoSizeType GetAutoSizeType() const { return FAutoSizeType; }
  void SetAutoSizeType(TAutoSizeType Value);
  TBevelCut GetBevelInner() const { return FBevelInner; }
  void SetBevelInner(TBevelCut Value) { StoreAndInvalidate(FBevelInner, Value, true); }
  TBevelCut GetBevelOuter() const { return FBevelOuter; }
  void SetBevelOuter(TBevelCut Value) { StoreAndInvalidate(FBevelOuter, Value, true); }
  int GetBevelWidth() const { return FBevelWidth; }
  void SetBevelWidth(int Value) { StoreAndInvalidate(FBevelWidth, Value, true); }
  int GetBorderWidth() const { return FBorderWidth; }
  void SetBorderWidth(int Value) { StoreAndInvalidate(FBorderWidth, Value, true); }
  TBorderStyle GetBorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle Value) { StoreAndInvalidate(FBorderStyle, Value, true); }
  TColor GetBorderColor() const { return FBorderColor; }
  void SetBorderColor(TColor Value) { StoreAndInvalidate(FBorderColor, Value); }
  TColor GetColorTo() const { return FColorTo; }
  void SetColorTo(TColor Value) { StoreAndInvalidate(FColorTo, Value); }
  bool GetEllipsis() const { return FEllipsis; }
  void SetEllipsis(bool Value) { StoreAndInvalidate(FEllipsis, Value); }
  TGradientType GetGradientType() const { return FGradientType; }
  void SetGradientType(TGradientType Value) { StoreAndInvalidate(FGradientType, Value); }
  bool GetHintShowFull() const { return FHintShowFull; }
  void SetHintShowFull(bool Value) { FHintShowFull = Value; }
  bool GetHover() const { return FHover; }
  void SetHover(bool Value) { FHover = Value; }
  TColor GetHoverColor() const { return FHoverColor; }
  void SetHoverColor(TColor Value) { FHoverColor = Value; }
  TColor GetHoverFontColor() const { return FHoverFontColor; }
  void SetHoverFontColor(TColor Value) { FHoverFontColor = Value; }
  bool GetHTMLHint() const { return FHTMLHint; }
  void SetHTMLHint(bool Value) { FHTMLHint = Value; }
  TCustomImageList* GetImages() const { return FImages; }
  void SetImages(TCustomImageList* Value);
  TPictureContainer* GetPictureContainer() const { return FContainer; }
  void SetPictureContainer(TPictureContainer* Value);
  // Pictures the text loaded from locators; emptied whenever the text changes.
  THTMLPictureCache* GetImageCache() const { return FImageCache.get(); }
  int GetLineSpacing() const { return FLineSpacing; }
  void SetLineSpacing(int Value) { StoreAndInvalidate(FLineSpacing, Value); }
  int GetLineWidth() const { return FLineWidth; }
  void SetLineWidth(int Value) { StoreAndInvalidate(FLineWidth, Value); }
  TColor GetShadowColor() const { return FShadowColor; }
  void SetShadowColor(TColor Value) { StoreAndInvalidate(FShadowColor, Value); }
  int GetShadowOffset() const { return FShadowOffset; }
  void SetShadowOffset(int Value) { StoreAndInvalidate(FShadowOffset, Value); }
  TColor GetURLColor() const { return FURLColor; }
  void SetURLColor(TColor Value) { StoreAndInvalidate(FURLColor, Value); }
  TVAlignment GetVAlignment() const { return FVAlignment; }
  void SetVAlignment(TVAlignment Value) { StoreAndInvalidate(FVAlignment, Value); }
  String GetVersion() const { return u"1.8.4.0"; }
  void SetVersion(const String&) {}
  int VersionNumber() const { return 0x01080400; }

  TAnchorClick OnAnchorClick;
  TAnchorClick OnAnchorEnter;
  TAnchorClick OnAnchorExit;
  TAnchorHintEvent OnAnchorHint;
  TNewSizeEvent OnNewSize;

 protected:
  static constexpr int kLayoutLimit = 4096;

  void Paint() override;
  void Loaded() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void CMHintShow(TMessage& M) override;
  void CMMouseLeave(TMessage& M) override;

  // The text handed to the engine: the lines joined by one space.
  virtual String ComposeHTML();
  virtual void FireAnchorClick(const String& Anchor);
  virtual void TextChangedRepaint() { Invalidate(); }
  virtual bool RenderHTML(TCanvas* Canvas, const String& Text, const TRect& R, TMiniHtmlArgs Args,
                          TMiniHtmlResult& Result);

 private:
  // Stores Value and repaints; an unchanged value repaints only when Always.
  template <class T>
  void StoreAndInvalidate(T& Field, T Value, bool Always = false) {
    if (Field == Value && !Always) return;
    Field = Value;
    Invalidate();
  }
  void TextListChanged(TObject* Sender);
  // The client rectangle less bevel and border: where hit testing looks.
  TRect HitTestArea();
  TMiniHtmlArgs LabelArgs(int HitX, int HitY, bool HitTestOnly);
  // Finds the anchor at a client point; HoverRect receives its rectangle.
  String FindAnchorAt(int X, int Y, TRect& HoverRect);
  void InvalidateHoverRect(const TRect& R);
  void ChangeTags(const String& Tag, const String& HiText, bool DoCase);
  void RemoveTags(const String& Tag);
  // A canvas for measuring and hit testing, with the label's font.
  TCanvas* MeasureCanvas();

  String FAnchor;
  bool FAutoSizing = false;
  TAutoSizeType FAutoSizeType = asVertical;
  std::unique_ptr<TStringList> FHTMLText;
  bool FAnchorHint = false;
  TCustomImageList* FImages = nullptr;
  std::unique_ptr<THTMLPictureCache> FImageCache;
  int FUpdateCount = 0;
  TColor FURLColor = clBlue;
  TBevelCut FBevelInner = bvNone;
  TBevelCut FBevelOuter = bvNone;
  int FBevelWidth = 1;
  int FBorderWidth = 0;
  TBorderStyle FBorderStyle = bsNone;
  int FShadowOffset = 2;
  TColor FShadowColor = clGray;
  bool FHover = false;
  int FHoverHyperLink = -1;
  int FOldHoverHyperLink = -1;
  TColor FHoverColor = clNone;
  TColor FHoverFontColor = clNone;
  TVAlignment FVAlignment = tvaTop;
  bool FEllipsis = false;
  TRect FCurrHoverRect{-1, -1, -1, -1};
  TPictureContainer* FContainer = nullptr;
  TGradientType FGradientType = gtFullHorizontal;
  TColor FBorderColor = clBlack;
  int FLineWidth = 2;
  int FLineSpacing = 0;
  bool FHTMLHint = false;
  bool FHintShowFull = false;
  std::unique_ptr<TChangeLink> FILChangeLink;
  int FXSize = 0;
  int FYSize = 0;
  TColor FColorTo = clNone;
  std::unique_ptr<TBitmap> FMeasureBitmap;
};
