/*
 * Shows a caption of mark-up through a renderer that the label owns. New text, layout, line gap,
 * wrap mode, size or font lead to RebuildText, which hands the font and gap to the renderer's
 * data, lays the caption out at the inner width and lets AdjustBounds size an auto-sized label.
 * FUpdating keeps the resizing done in that pass from starting another. Painting and link lookup
 * both place the result through GetTextRect. The renderer's events are passed on with the label as
 * the sender.
 */
#include "klx/controls/KLXHTMLLabel.h"

#include <algorithm>

#include "klx/controls/KLXBevel.h"
#include "klx/core/KLXProcs.h"
#include "platform/classes/ClassRegistry.h"
#include "platform/gdi/Gdi.h"
#include "platform/classes/TypInfo.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/Forms.h"

ORV_COMPONENT_IMPL(TKLXCustomHTMLLabel, TKLXGraphicControl)
ORV_COMPONENT_IMPL_PUBLISHED(TKLXHTMLLabel, TKLXCustomHTMLLabel) {
  p.Enum("Alignment", &TKLXHTMLLabel::GetAlignment, &TKLXHTMLLabel::SetAlignment, taLeftJustify)
      .Str("Caption", &TKLXHTMLLabel::GetCaption, &TKLXHTMLLabel::SetCaption)
      .Enum("Layout", &TKLXHTMLLabel::GetLayout, &TKLXHTMLLabel::SetLayout, tlTop)
      .Int("LineGap", &TKLXHTMLLabel::GetLineGap, &TKLXHTMLLabel::SetLineGap, 0)
      .Bool("WordWrap", &TKLXHTMLLabel::GetWordWrap, &TKLXHTMLLabel::SetWordWrap, true)
      .Bool("Transparent", &TKLXHTMLLabel::GetTransparent, &TKLXHTMLLabel::SetTransparent, true)
      .Bool("AutoSize", &TKLXHTMLLabel::GetAutoSize, &TKLXHTMLLabel::SetAutoSize, false)
      .Object("Bevel", &TKLXHTMLLabel::GetBevel, &TKLXHTMLLabel::SetBevel)
      .Event("OnLinkClick", &TKLXHTMLLabel::GetOnLinkClick, &TKLXHTMLLabel::SetOnLinkClick)
      .Event("OnImageNeeded", &TKLXHTMLLabel::GetOnImageNeeded, &TKLXHTMLLabel::SetOnImageNeeded)
      .Event("OnVariableNeeded", &TKLXHTMLLabel::GetOnVariableNeeded, &TKLXHTMLLabel::SetOnVariableNeeded)
      .Event("OnControlCreated", &TKLXHTMLLabel::GetOnControlCreated, &TKLXHTMLLabel::SetOnControlCreated)
      .Event("OnAdjustControlPosition", &TKLXHTMLLabel::GetOnAdjustControlPosition,
             &TKLXHTMLLabel::SetOnAdjustControlPosition)
      .Event("OnTagFound", &TKLXHTMLLabel::GetOnTagFound, &TKLXHTMLLabel::SetOnTagFound);
}
// Form data creates it by its class name.
ORV_UNIT(TKLXHTMLLabelClass, UnitLevel::KlxControls, 5, [] { RegisterClass(TKLXHTMLLabel::StaticClass()); },
         [] { UnRegisterClass(TKLXHTMLLabel::StaticClass()); });

namespace {
constexpr int kDefaultSize = 100;
}

TKLXCustomHTMLLabel::TKLXCustomHTMLLabel(TComponent* AOwner)
    : TKLXGraphicControl(AOwner), FRender(std::make_unique<TKLXHTMLRender>()) {
  SetBounds(GetLeft(), GetTop(), kDefaultSize, kDefaultSize);
  // These handlers look up the label's event at the time of the call, so an event assigned later
  // is still reached.
  FRender->SetOnImageNeededEx([this](TObject*, const String& src, TPicture* image) {
    if (FOnImageNeeded) FOnImageNeeded(this, src, image);
  });
  FRender->SetOnVariableNeeded([this](TObject*, const String& name, String& value) {
    if (FOnVariableNeeded) FOnVariableNeeded(this, name, value);
  });
  FRender->SetOnControlCreated([this](TObject*, TControl* control) {
    if (FOnControlCreated) FOnControlCreated(this, control);
  });
  FRender->SetOnTagFound([this](TObject*, String& tag, TKLXHTMLItem*& item, TStringList*& params, bool closing,
                                bool supported) {
    if (FOnTagFound) FOnTagFound(this, tag, item, params, closing, supported);
  });
  FRender->SetOnAdjustControlPosition([this](TObject*, TControl* control, void* data, int& x, int& y) {
    if (FOnAdjustControlPosition) FOnAdjustControlPosition(this, control, data, x, y);
  });
  // Linking the control switches on the renderer's message hook, so it comes after the handlers
  // are in place.
  FRender->SetControl(this);
}

// The renderer goes while the label's other members still exist, because its handlers capture
// this. RebuildText finds FRender null from then on and returns.
TKLXCustomHTMLLabel::~TKLXCustomHTMLLabel() { FRender.reset(); }

int TKLXCustomHTMLLabel::TextInset() const {
  const TKLXBevel* b = GetBevel();
  return b->GetBorderWidth() + b->GetWidthInner() + b->GetWidthOuter() + b->GetBorderInnerWidth();
}

// An empty caption with a visible bevel does not count as blank, so Paint still draws the frame.
bool TKLXCustomHTMLLabel::IsBlank() { return FCaption.empty() && GetBevel()->GetBevelExtend() == 0; }

void TKLXCustomHTMLLabel::SetAlignment(TAlignment Value) {
  if (Value == FAlignment) return;
  FAlignment = Value;
  // Alignment only moves the finished text in GetTextRect, so a repaint is enough and no new
  // layout is needed.
  Invalidate();
}

void TKLXCustomHTMLLabel::SetCaption(const String& Value) {
  if (Value == FCaption) return;
  FCaption = Value;
  RebuildText();
}

void TKLXCustomHTMLLabel::SetLayout(TTextLayout Value) {
  if (Value == FTextLayout) return;
  FTextLayout = Value;
  RebuildText();
}

void TKLXCustomHTMLLabel::SetLineGap(int Value) {
  if (Value == FLineGap) return;
  FLineGap = Value;
  RebuildText();
}

void TKLXCustomHTMLLabel::SetWordWrap(bool Value) {
  if (Value == FWordWrap) return;
  FWordWrap = Value;
  RebuildText();
}

void TKLXCustomHTMLLabel::RebuildText() {
  // AdjustBounds below sets the bounds, which can come back here through Resize or AdjustSize;
  // FUpdating ends that second call.
  if (FUpdating || !FRender) return;
  const TComponentState state = ComponentState();
  // While a form is read the properties arrive one by one; Loaded does the layout once they are
  // all set.
  if (state.Contains(csLoading) || state.Contains(csReading) || state.Contains(csDestroying)) return;
  FUpdating = true;
  TKLXHTMLData* data = FRender->GetData();
  TFont* font = GetFont();
  data->SetDefaultStyle(font->GetStyle());
  data->SetDefaultFont(font->GetName());
  data->SetCharset(font->GetCharset());
  data->SetDefaultColor(font->GetColor());
  data->SetDefaultHeight(font->GetHeight());
  data->SetLineGap(FLineGap);
  // The wrap width is what the bevel leaves between both sides: a client width of 100 and an inset
  // of 5 give 90.
  FRender->PrepareText(FCaption, GetClientWidth() - 2 * TextInset(), FWordWrap);
  // Tells AdjustBounds that the text has just been laid out, so a text width of zero, as an empty
  // caption may give, does not ask for another layout.
  FAlreadyInSetBounds = true;
  if (FWordWrap || GetAutoSize()) AdjustBounds();
  FAlreadyInSetBounds = false;
  Invalidate();
  FUpdating = false;
}

// An auto-sized label takes the size of its text; with word wrap the width
// it wrapped at stays the most it can have.
void TKLXCustomHTMLLabel::AdjustBounds() {
  if (!GetAutoSize() || ComponentState().Contains(csLoading)) return;
  if (FRender->GetData()->GetTextSize().cx == 0 && !FAlreadyInSetBounds) RebuildText();
  const TSize size = FRender->GetData()->GetTextSize();
  const int e2 = 2 * TextInset();
  // A text of 80 by 20 with an inset of 5 makes the label 90 by 30.
  SetBounds(GetLeft(), GetTop(), size.cx + e2, size.cy + e2);
}

void TKLXCustomHTMLLabel::Loaded() {
  // The base method ends the loading state and must run first, or RebuildText would return without
  // a layout.
  TKLXGraphicControl::Loaded();
  RebuildText();
}

void TKLXCustomHTMLLabel::Resize() {
  TKLXGraphicControl::Resize();
  // A new width moves the points where lines wrap, so the caption has to be laid out again.
  RebuildText();
}

void TKLXCustomHTMLLabel::AdjustSize() {
  TKLXGraphicControl::AdjustSize();
  RebuildText();
}

void TKLXCustomHTMLLabel::CMFontChanged(TMessage& M) {
  TKLXGraphicControl::CMFontChanged(M);
  // The data holds copies of the font's name, style, height, charset and colour, which only a new
  // pass through RebuildText renews.
  RebuildText();
}

// The rectangle the text is painted in: the client area inside the bevel,
// the text's height placed by the layout and its width by the alignment.
// Painting and finding links both use it, so a link is hit where it shows.
TRect TKLXCustomHTMLLabel::GetTextRect() {
  const int e = TextInset();
  const TSize text = FRender->GetData()->GetTextSize();
  const TRect client = GetClientRect();
  const int cw = GetClientWidth();
  TRect r{client.left + e, client.top + e, client.right - e, client.bottom - e};
  if (FTextLayout == tlCenter) {
    KLXCenterRect(r.right - r.left, r.right - r.left, text.cy, r.bottom - r.top, r);
    // The centring call is given sizes, not a position, so the inset is added to the rectangle it
    // leaves in r.
    r = TRect{r.left + e, r.top + e, r.right + e, r.bottom + e};
  } else if (FTextLayout == tlBottom) {
    // In a client height of 100 with an inset of 5, a text 20 high runs from 74 to 95.
    r.top = r.bottom - text.cy - 1;
  }
  // The alignment replaces the left and right edges. With a client width of 100, an inset of 5 and
  // a text 40 wide, right alignment gives 55 to 95 and centring 30 to 70.
  if (FAlignment == taRightJustify) {
    r.right = cw - e;
    r.left = r.right - text.cx;
  } else if (FAlignment == taCenter) {
    r.left = (cw - text.cx) / 2;
    r.right = r.left + text.cx;
  }
  return r;
}

bool TKLXCustomHTMLLabel::LinkAt(int X, int Y, String& HRef) {
  const TRect r = GetTextRect();
  // The renderer gets the point relative to the text rectangle, which is itself moved to the
  // origin. With the text at 30, 5 a mouse position of 42, 15 becomes 12, 10.
  return FRender->IsCursorOverLink(TPoint{X - r.left, Y - r.top}, TPoint{0, 0},
                                   TRect{0, 0, r.right - r.left, r.bottom - r.top}, HRef);
}

void TKLXCustomHTMLLabel::Click() {
  // Click receives no position, so it is taken from the cursor. On a link only the link event is
  // raised; the ordinary click is left out even when that event has no handler.
  TPoint p{};
  GetCursorPos(&p);
  p = ScreenToClient(p);
  String href;
  if (LinkAt(p.x, p.y, href)) {
    if (FOnLinkClick) FOnLinkClick(this, href);
    return;
  }
  TKLXGraphicControl::Click();
}

void TKLXCustomHTMLLabel::MouseMove(TShiftState Shift, int X, int Y) {
  String href;
  // The screen's cursor applies to the whole application, so away from a link the remembered one
  // is put back.
  Screen->SetCursor(LinkAt(X, Y, href) ? crHandPoint : FCursor);
  TKLXGraphicControl::MouseMove(Shift, X, Y);
}

void TKLXCustomHTMLLabel::DoMouseEnter() {
  // This must happen before MouseMove shows the hand, or the hand itself would be remembered and
  // restored on exit.
  FCursor = Screen->GetCursor();
  TKLXGraphicControl::DoMouseEnter();
}

void TKLXCustomHTMLLabel::DoMouseExit() {
  TKLXGraphicControl::DoMouseExit();
  Screen->SetCursor(FCursor);
}

void TKLXCustomHTMLLabel::Paint() {
  if (!GetTransparent()) FillBackground();
  if (IsBlank()) {
    TKLXGraphicControl::Paint();
    return;
  }
  TCanvas* canvas = GetCanvas();
  const TRect client = GetClientRect();
  GetBevel()->PaintBevel(canvas, client, GetTransparent());
  canvas->GetBrush()->SetStyle(bsClear);
  canvas->SetFont(GetFont());

  const TRect r = GetTextRect();
  const int w = r.right - r.left, h = r.bottom - r.top;
  // The insets can use up the whole area: a client width of 8 with an inset of 5 gives edges 5 and
  // 3, a width of -2.
  if (w <= 0 || h <= 0) return;
  // Only the part of the text that the canvas shows is buffered and drawn:
  // a tall label in a scroll box shows a few of its lines at a time.
  TRect shown = r;
  RECT box{};
  // The clip box comes in the same logical coordinates as r, so the two can be intersected. If the
  // call fails, the whole text rectangle is drawn.
  if (GetClipBox(canvas->GetHandle(), &box) != ERROR) {
    shown = TRect{std::max<LONG>(r.left, box.left), std::max<LONG>(r.top, box.top),
                  std::min<LONG>(r.right, box.right), std::min<LONG>(r.bottom, box.bottom)};
    if (shown.right <= shown.left || shown.bottom <= shown.top) return;
  }
  // For a text from 0 to 2000 and a clip box from 300 to 500 the buffer is 200 high, and the text
  // rectangle on it starts at -300.
  const int sw = shown.right - shown.left, sh = shown.bottom - shown.top;
  TBitmap buffer;
  buffer.SetSize(sw, sh);
  TCanvas* bc = buffer.GetCanvas();
  // The buffer starts with what the canvas already shows, so the background stays visible between
  // the letters when the buffer is copied back.
  bc->CopyRect(TRect{0, 0, sw, sh}, canvas, shown);
  bc->GetBrush()->SetColor(GetColor());
  // The whole text rectangle, placed so that the shown part lands on the buffer.
  const TRect at{r.left - shown.left, r.top - shown.top, r.right - shown.left, r.bottom - shown.top};
  if (GetEnabled())
    FRender->DrawText(bc, TPoint{0, 0}, at, clNone);
  else
    FRender->DrawTextEx(bc, TPoint{0, 0}, at, true, clGrayText, clNone, clNone, clNone, clBlack);
  // The finished part reaches the canvas in one copy, so the separate drawing steps do not
  // flicker.
  canvas->CopyRect(shown, bc, TRect{0, 0, sw, sh});
}
