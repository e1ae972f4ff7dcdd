// TSpeedButton and TBitBtn: glyph and caption placement, glyph strips,
// grouped speed buttons, and the kinds of TBitBtn with their drawn pictures.
#include "platform/vcl/Buttons.h"

#include <algorithm>

#include "platform/classes/ClassRegistry.h"
#include "platform/classes/TypInfo.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/Forms.h"

using namespace orv::detail;

ORV_ENUM_TYPEINFO(TButtonLayout, u"blGlyphLeft", u"blGlyphRight", u"blGlyphTop", u"blGlyphBottom")
ORV_ENUM_TYPEINFO(TBitBtnKind, u"bkCustom", u"bkOK", u"bkCancel", u"bkHelp", u"bkYes", u"bkNo", u"bkClose",
                  u"bkAbort", u"bkRetry", u"bkIgnore", u"bkAll")

namespace {
// The size of the pictures drawn for the kinds of TBitBtn.
constexpr int kKindGlyphSize = 16;
// Glyph strips hold at most four images: up, disabled, down, and down in a group.
constexpr int kMaxGlyphs = 4;

TSize CaptionSize(TCanvas* Canvas, const String& Text) {
  // A zero size tells LayoutGlyphAndCaption that there is no caption, and it then drops the
  // spacing.
  if (Text.empty()) return TSize{};
  const TRect r = MeasureText(Canvas, Text, 0, DT_SINGLELINE);
  return TSize{r.Width(), r.Height()};
}

// Gives the size of one image of the strip: a bitmap of 64 by 16 with four images gives 16 by 16.
// The lower bound of 1 keeps the division defined, and a missing or empty bitmap gives a zero
// size.
TSize GlyphSize(TBitmap* Glyph, int NumGlyphs) {
  if (!Glyph || Glyph->GetEmpty()) return TSize{};
  return TSize{Glyph->GetWidth() / std::max(1, NumGlyphs), Glyph->GetHeight()};
}

void DrawCaptionText(TCanvas* Canvas, const String& Text, const TRect& R, TColor Color) {
  Canvas->GetBrush()->SetStyle(bsClear);
  Canvas->GetFont()->SetColor(Color);
  // DrawText takes a changeable rectangle, so it gets a copy of R.
  RECT r = R;
  DrawText(Canvas->GetHandle(), Text.c_str(), static_cast<int>(Text.size()), &r, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
}

// The pictures of the kinds, drawn in the classic colours: a green tick, a red cross, a question mark...
void DrawKindGlyph(TCanvas* Canvas, TBitBtnKind Kind, const TPoint& P, bool Enabled) {
  const int s = kKindGlyphSize;
  TPen* pen = Canvas->GetPen();
  pen->SetWidth(2);
  // A disabled button shows its picture in grey, whatever colour the kind asks for.
  auto colour = [&](TColor c) { pen->SetColor(Enabled ? c : clGrayText); };
  switch (Kind) {
    case bkOK:
    case bkYes:
      colour(clGreen);
      // With s = 16 the tick runs from (2, 8) down to (5, 12) and up to (14, 3), relative to P.
      Canvas->Polyline({TPoint{P.x + 2, P.y + s / 2}, TPoint{P.x + s / 3, P.y + s - 4}, TPoint{P.x + s - 2, P.y + 3}});
      break;
    case bkCancel:
    case bkNo:
    case bkAbort:
      colour(clRed);
      // Two diagonals, each keeping 3 pixels from the edges: (3, 3) to (13, 13) and (13, 3) to (3,
      // 13).
      Canvas->Polyline({TPoint{P.x + 3, P.y + 3}, TPoint{P.x + s - 3, P.y + s - 3}});
      Canvas->Polyline({TPoint{P.x + s - 3, P.y + 3}, TPoint{P.x + 3, P.y + s - 3}});
      break;
    case bkHelp:
    case bkIgnore:
    case bkRetry:
    case bkAll:
    case bkClose: {
      // Indexed by the kind itself, so the entries must stay in the order of TBitBtnKind; a new
      // kind needs its entry at the same position.
      static constexpr const Char* kSigns[] = {u"", u"", u"", u"?", u"", u"", u"\u00BB", u"", u"\u21BA", u"\u2205", u"\u2713"};
      colour(clNavy);
      Canvas->GetFont()->SetColor(Enabled ? clNavy : clGrayText);
      Canvas->GetFont()->SetStyle(TFontStyles{fsBold});
      Canvas->GetBrush()->SetStyle(bsClear);
      RECT r{P.x, P.y, P.x + s, P.y + s};
      const String sign = kSigns[Kind];
      DrawText(Canvas->GetHandle(), sign.c_str(), static_cast<int>(sign.size()), &r, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
      // Clears the bold style, but the font keeps the sign's colour and does not get back a style
      // it had before. DrawFace therefore sets the control's font again before it draws the
      // caption.
      Canvas->GetFont()->SetStyle(TFontStyles{});
      break;
    }
    case bkCustom: break;
  }
  // Undoes the width of 2 set above, so that later drawing on this canvas uses thin lines again.
  pen->SetWidth(1);
}

}  // namespace

namespace orv::detail {

// Works along one axis, horizontal or vertical by Layout, and centres both parts across it. A
// negative Margin or Spacing asks for that distance to be computed. The results come back in
// GlyphPos and TextRect, and nothing is drawn or clipped here.
void LayoutGlyphAndCaption(const TRect& Client, const TSize& GlyphSize, const TSize& TextSize, TButtonLayout Layout,
                           int Margin, int Spacing, TPoint& GlyphPos, TRect& TextRect) {
  const bool horizontal = Layout == blGlyphLeft || Layout == blGlyphRight;
  const int clientLen = horizontal ? Client.Width() : Client.Height();
  const int glyphLen = horizontal ? GlyphSize.cx : GlyphSize.cy;
  const int textLen = horizontal ? TextSize.cx : TextSize.cy;
  // A gap makes sense only between two parts. With it gone, a lone glyph or caption is centred
  // exactly when Margin is negative, even if Spacing was negative too.
  if (glyphLen == 0 || textLen == 0) Spacing = 0;
  const int total = glyphLen + textLen + std::max(0, Spacing);
  if (Margin < 0) {
    if (Spacing < 0) {
      // Glyph, caption and the gaps around them share the room evenly.
      Margin = (clientLen - glyphLen - textLen) / 3;
      Spacing = Margin;
    } else {
      // With lengths 75, 16 and 30 and a spacing of 4 the total is 50, so the margin is 12 and the
      // caption starts at 32. If the content is longer than the client, the margin turns negative
      // and the content sticks out at both ends.
      Margin = (clientLen - total) / 2;
    }
  } else if (Spacing < 0) {
    // The margin is fixed and the caption is centred in what remains: with 75, 16, 30 and a margin
    // of 5 this gives 12, so the caption starts at 33 and leaves 12 pixels behind it.
    Spacing = (clientLen - Margin - glyphLen - textLen) / 2;
  }
  // Along the axis, from the glyph's side; across, centred.
  const int glyphStart = Margin;
  // Both offsets count from the edge where the glyph sits, so the right and bottom layouts
  // subtract them from that edge.
  const int textStart = Margin + glyphLen + Spacing;
  switch (Layout) {
    case blGlyphLeft:
      GlyphPos = TPoint{Client.left + glyphStart, Client.top + (Client.Height() - GlyphSize.cy) / 2};
      TextRect = Bounds(Client.left + textStart, Client.top + (Client.Height() - TextSize.cy) / 2, TextSize.cx, TextSize.cy);
      break;
    case blGlyphRight:
      // Mirrors the left layout: in a client from 0 to 75 with offsets 12 and 32, a glyph of 16
      // starts at 47 and a caption of 30 at 13, ending at 43 with the gap of 4 before the glyph.
      GlyphPos = TPoint{Client.right - glyphStart - GlyphSize.cx, Client.top + (Client.Height() - GlyphSize.cy) / 2};
      TextRect = Bounds(Client.right - textStart - TextSize.cx, Client.top + (Client.Height() - TextSize.cy) / 2,
                        TextSize.cx, TextSize.cy);
      break;
    case blGlyphTop:
      GlyphPos = TPoint{Client.left + (Client.Width() - GlyphSize.cx) / 2, Client.top + glyphStart};
      TextRect = Bounds(Client.left + (Client.Width() - TextSize.cx) / 2, Client.top + textStart, TextSize.cx, TextSize.cy);
      break;
    case blGlyphBottom:
      GlyphPos = TPoint{Client.left + (Client.Width() - GlyphSize.cx) / 2, Client.bottom - glyphStart - GlyphSize.cy};
      TextRect = Bounds(Client.left + (Client.Width() - TextSize.cx) / 2, Client.bottom - textStart - TextSize.cy,
                        TextSize.cx, TextSize.cy);
      break;
  }
}

void DrawGlyph(TCanvas* Canvas, TBitmap* Glyph, int NumGlyphs, int Index, const TPoint& Pos) {
  if (!Glyph || Glyph->GetEmpty()) return;
  NumGlyphs = std::clamp(NumGlyphs, 1, kMaxGlyphs);
  // A strip without an image for this state falls back to the first one: with two images, index 1
  // shows the second, while 2 and 3 show the first.
  if (Index >= NumGlyphs) Index = 0;
  const int w = Glyph->GetWidth() / NumGlyphs;
  const int h = Glyph->GetHeight();
  TBitmap part(w, h);
  // Copies one image out of the strip, so that transparency is set on the copy and the button's
  // own bitmap keeps its setting. Image 1 of a 32 by 16 strip with two images comes from x = 16.
  part.GetCanvas()->CopyRect(TRect{0, 0, w, h}, Glyph->GetCanvas(), Bounds(Index * w, 0, w, h));
  part.SetTransparent(true);
  Canvas->Draw(Pos.x, Pos.y, &part);
}

}  // namespace orv::detail

// ---- TSpeedButton ----------------------------------------------------------------------------

ORV_COMPONENT_IMPL_PUBLISHED(TSpeedButton, TGraphicControl) {
  // Declared as the constructor starts it, so that form data keeps the other value.
  p.Bool("ParentColor", &TSpeedButton::GetParentColor, &TSpeedButton::SetParentColor, false);
  // The defaults must match what the constructor and the field initialisers set up.
  p.Int("GroupIndex", &TSpeedButton::GetGroupIndex, &TSpeedButton::SetGroupIndex, 0);
  p.Bool("Down", &TSpeedButton::GetDown, &TSpeedButton::SetDown, false);
  p.Bool("AllowAllUp", &TSpeedButton::GetAllowAllUp, &TSpeedButton::SetAllowAllUp, false);
  p.Bool("Flat", &TSpeedButton::GetFlat, &TSpeedButton::SetFlat, false);
  // Changing the glyph can recompute NumGlyphs, so a count that differs from the computed one has
  // to be set after the glyph.
  p.Object("Glyph", &TSpeedButton::GetGlyph, &TSpeedButton::SetGlyph);
  p.Int("NumGlyphs", &TSpeedButton::GetNumGlyphs, &TSpeedButton::SetNumGlyphs, 1);
  p.Enum("Layout", &TSpeedButton::GetLayout, &TSpeedButton::SetLayout, blGlyphLeft);
  p.Int("Margin", &TSpeedButton::GetMargin, &TSpeedButton::SetMargin, -1);
  p.Int("Spacing", &TSpeedButton::GetSpacing, &TSpeedButton::SetSpacing, 4);
}

TSpeedButton::TSpeedButton(TComponent* AOwner) : TGraphicControl(AOwner), FGlyph(std::make_unique<TBitmap>()) {
  FControlStyle = TControlStyle{csCaptureMouse, csDoubleClicks};
  FWidth = 23;
  FHeight = 22;
  // The fields are set directly, without the setters and their effects, while the button is still
  // being built.
  FParentColor = false;
  FColor = clBtnFace;
  FGlyph->OnChange = [this](TObject*) {
    // A strip as wide as a whole number of squares holds that many images.
    if (FGlyph->GetHeight() > 0 && FGlyph->GetWidth() % FGlyph->GetHeight() == 0) {
      // A bitmap of 48 by 16 gives 3. One of 80 by 16 gives 5, more than a strip may hold, and
      // leaves the count as it was, as does a width that is no multiple of the height.
      const int n = FGlyph->GetWidth() / FGlyph->GetHeight();
      if (n >= 1 && n <= kMaxGlyphs) FNumGlyphs = n;
    }
    Invalidate();
  };
}

// The handler captures this and calls Invalidate, so it is taken off before the button is torn
// down.
TSpeedButton::~TSpeedButton() { FGlyph->OnChange = nullptr; }

void TSpeedButton::SetGlyph(TBitmap* Value) { FGlyph->Assign(Value); }
void TSpeedButton::SetNumGlyphs(TNumGlyphs Value) {
  FNumGlyphs = std::clamp(Value, 1, kMaxGlyphs);
  Invalidate();
}
void TSpeedButton::SetLayout(TButtonLayout Value) {
  FLayout = Value;
  Invalidate();
}
void TSpeedButton::SetMargin(int Value) {
  // Values below -1 become -1, which has the layout compute the margin.
  FMargin = std::max(-1, Value);
  Invalidate();
}
void TSpeedButton::SetSpacing(int Value) {
  // Not limited, because the layout treats every negative spacing alike, as a request to compute
  // it.
  FSpacing = Value;
  Invalidate();
}
void TSpeedButton::SetFlat(bool Value) {
  FFlat = Value;
  Invalidate();
}

void TSpeedButton::SetGroupIndex(int Value) {
  FGroupIndex = Value;
  // A button that is already down raises the others of the group it joins, and its AllowAllUp is
  // passed on to them.
  UpdateExclusive();
}

void TSpeedButton::SetAllowAllUp(bool Value) {
  FAllowAllUp = Value;
  // The broadcast carries the new value to the rest of the group, even when this button is up.
  UpdateExclusive();
}

void TSpeedButton::SetDown(bool Value) {
  if (FGroupIndex == 0) Value = false;  // only grouped buttons stay down
  if (Value == FDown) return;
  if (FDown && !FAllowAllUp) return;  // the last button of a group without all-up stays down
  // Stored before the broadcast because the other buttons read the sender's FDown to decide
  // whether to come up.
  FDown = Value;
  FState = Value ? bsExclusive : bsUp;
  Invalidate();
  if (Value) UpdateExclusive();
}

void TSpeedButton::UpdateExclusive() {
  // The group is made up of the parent's controls, so there is nobody to tell without a parent,
  // and group 0 means ungrouped.
  if (FGroupIndex == 0 || !FParent) return;
  TMessage m{CM_BUTTONPRESSED, static_cast<WPARAM>(FGroupIndex), reinterpret_cast<LPARAM>(this), 0};
  FParent->Broadcast(m);
}

void TSpeedButton::CMButtonPressed(TMessage& M) {
  auto* sender = reinterpret_cast<TSpeedButton*>(M.LParam);
  // The broadcast reaches the parent's controls whatever their group, and the sender too. The
  // group number and the sender test leave only the other members of the group.
  if (static_cast<int>(M.WParam) != FGroupIndex || sender == this || !sender) return;
  // Another button of the group went down: this one comes up; the group shares AllowAllUp.
  if (sender->FDown && FDown) {
    // Sets the field instead of calling SetDown, which would refuse to raise a down button in a
    // group without AllowAllUp.
    FDown = false;
    FState = bsUp;
    Invalidate();
  }
  // Assigned directly, since SetAllowAllUp would broadcast again from each receiver.
  FAllowAllUp = sender->FAllowAllUp;
}

void TSpeedButton::Dispatch(TMessage& M) {
  switch (M.Msg) {
    // Handled completely here; the other messages go on to the inherited Dispatch after the
    // switch.
    case CM_BUTTONPRESSED: CMButtonPressed(M); return;
    case CM_MOUSEENTER:
      FMouseInControl = true;
      // Only a flat button's frame depends on the mouse, so others need no repainting.
      if (FFlat) Invalidate();
      break;
    case CM_MOUSELEAVE:
      FMouseInControl = false;
      if (FFlat) Invalidate();
      break;
    case CM_ENABLEDCHANGED: Invalidate(); break;
    default: break;
  }
  TGraphicControl::Dispatch(M);
}

void TSpeedButton::Click() { TGraphicControl::Click(); }

void TSpeedButton::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TGraphicControl::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft || !FEnabled) return;
  // A button that is already down keeps its look, but dragging still starts so that MouseUp can
  // raise it.
  if (!FDown) {
    FState = bsDown;
    Invalidate();
  }
  FDragging = true;
}

void TSpeedButton::MouseMove(TShiftState Shift, int X, int Y) {
  TGraphicControl::MouseMove(Shift, X, Y);
  if (!FDragging) return;
  // The right and bottom edges are exclusive: at a width of 23, X = 22 is inside and X = 23 is
  // outside.
  const bool inside = X >= 0 && Y >= 0 && X < FWidth && Y < FHeight;
  const TButtonState state = inside ? bsDown : (FDown ? bsExclusive : bsUp);
  // While the mouse button is held, the face follows the pointer in and out of the control.
  // Repainting happens only when the state really changes, and a down button stays as it is.
  if (!FDown && state != FState) {
    FState = state;
    Invalidate();
  }
}

void TSpeedButton::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TGraphicControl::MouseUp(Button, Shift, X, Y);
  if (!FDragging || Button != mbLeft) return;
  // Ends the press before Click runs, so that the event handler finds the button no longer
  // tracking the mouse.
  FDragging = false;
  const bool inside = X >= 0 && Y >= 0 && X < FWidth && Y < FHeight;
  if (FGroupIndex == 0) {
    FState = bsUp;
    Invalidate();
  } else if (inside) {
    // A grouped button goes down; a down one comes up only when the group allows all up.
    SetDown(!FDown);
    if (!FDown) FState = bsUp;
  } else {
    // Released outside: the face returns to the state held before the press, and no click follows.
    FState = FDown ? bsExclusive : bsUp;
    Invalidate();
  }
  // Comes last, so the click handler already reads the new Down value. A down button that could
  // not come up still gets its click.
  if (inside) Click();
}

void TSpeedButton::Paint() {
  TCanvas* canvas = GetCanvas();
  HDC dc = canvas->GetHandle();
  TRect r = GetClientRect();
  // FDown is tested as well as FState, so a grouped button that is down is drawn sunken whatever
  // FState says.
  const bool pressed = FState == bsDown || FState == bsExclusive || FDown;
  // background
  canvas->GetBrush()->SetStyle(bsSolid);
  canvas->GetBrush()->SetColor(FColor);
  canvas->FillRect(r);
  // frame: flat buttons show one only under the mouse or when down
  if (!FFlat || FMouseInControl || pressed) {
    RECT frame = r;
    // Flat buttons get a thin single edge, the others the full double one.
    if (FFlat) DrawEdge(dc, &frame, pressed ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
    else DrawEdge(dc, &frame, pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
  }
  if (pressed) {
    // Moves the glyph and the caption by one pixel to the right and down, which makes the face
    // look pushed in. The background and the frame are already drawn and stay in place.
    r.left += 1;
    r.top += 1;
    r.right += 1;
    r.bottom += 1;
  }
  // glyph and caption
  canvas->SetFont(GetFont());
  const String text = GetText();
  const TSize gs = GlyphSize(FGlyph.get(), FNumGlyphs);
  TPoint glyphPos;
  TRect textRect;
  LayoutGlyphAndCaption(r, gs, CaptionSize(canvas, text), FLayout, FMargin, FSpacing, glyphPos, textRect);
  // Being disabled outranks the rest, and a down button takes the group image. The state's value
  // serves as the index into the strip, so the images must stand in the order of TButtonState.
  const int index = !FEnabled ? bsDisabled : (FDown ? bsExclusive : FState);
  DrawGlyph(canvas, FGlyph.get(), FNumGlyphs, index, glyphPos);
  DrawCaptionText(canvas, text, textRect, ControlTextColor(this));
}

// ---- TBitBtn -----------------------------------------------------------------------------

ORV_COMPONENT_IMPL_PUBLISHED(TBitBtn, TButton) {
  p.Enum("Kind", &TBitBtn::GetKind, &TBitBtn::SetKind, bkCustom);
  p.Object("Glyph", &TBitBtn::GetGlyph, &TBitBtn::SetGlyph);
  p.Int("NumGlyphs", &TBitBtn::GetNumGlyphs, &TBitBtn::SetNumGlyphs, 1);
  p.Enum("Layout", &TBitBtn::GetLayout, &TBitBtn::SetLayout, blGlyphLeft);
  p.Int("Margin", &TBitBtn::GetMargin, &TBitBtn::SetMargin, -1);
  p.Int("Spacing", &TBitBtn::GetSpacing, &TBitBtn::SetSpacing, 4);
}

TBitBtn::TBitBtn(TComponent* AOwner) : TButton(AOwner), FGlyph(std::make_unique<TBitmap>()) {
  FGlyph->OnChange = [this](TObject*) {
    if (FGlyph->GetHeight() > 0 && FGlyph->GetWidth() % FGlyph->GetHeight() == 0) {
      const int n = FGlyph->GetWidth() / FGlyph->GetHeight();
      if (n >= 1 && n <= kMaxGlyphs) FNumGlyphs = n;
    }
    Invalidate();
  };
}

// As in TSpeedButton, the handler refers to this and must not run while the button is being
// destroyed.
TBitBtn::~TBitBtn() { FGlyph->OnChange = nullptr; }

void TBitBtn::SetKind(TBitBtnKind Value) {
  // Setting the same kind again changes nothing, so a caption altered after the first time is
  // kept.
  if (FKind == Value) return;
  FKind = Value;
  struct TKindInfo {
    const Char* caption;
    TModalResult result;
    bool isDefault;
    bool isCancel;
  };
  static const TKindInfo kKinds[] = {
      {u"", mrNone, false, false},          {u"OK", mrOk, true, false},
      {u"Abbrechen", mrCancel, false, true}, {u"&Hilfe", mrNone, false, false},
      {u"&Ja", mrYes, true, false},          {u"&Nein", mrNo, false, true},
      {u"&Schließen", mrNone, false, false}, {u"Abbrechen", mrAbort, false, false},
      {u"&Wiederholen", mrRetry, false, false}, {u"&Ignorieren", mrIgnore, false, false},
      {u"&Alle", mrAll, false, false},
  };
  // The custom kind leaves the caption, modal result, default and cancel settings as they are.
  if (Value == bkCustom) return;
  // The table is indexed by the kind and must keep the order of TBitBtnKind. For bkYes it gives
  // the caption for yes, mrYes and the default role; for bkNo, mrNo and the cancel role.
  const TKindInfo& k = kKinds[Value];
  SetCaption(k.caption);
  SetModalResult(k.result);
  SetDefault(k.isDefault);
  SetCancel(k.isCancel);
  Invalidate();
}

void TBitBtn::SetGlyph(TBitmap* Value) { FGlyph->Assign(Value); }
void TBitBtn::SetNumGlyphs(TNumGlyphs Value) {
  FNumGlyphs = std::clamp(Value, 1, kMaxGlyphs);
  Invalidate();
}
void TBitBtn::SetLayout(TButtonLayout Value) {
  FLayout = Value;
  Invalidate();
}
void TBitBtn::SetMargin(int Value) {
  FMargin = std::max(-1, Value);
  Invalidate();
}
void TBitBtn::SetSpacing(int Value) {
  FSpacing = Value;
  Invalidate();
}

void TBitBtn::Click() {
  // The close kind closes its form.
  if (FKind == bkClose) {
    if (TCustomForm* form = GetParentForm(this)) {
      form->Close();
      // Calls TControl's Click directly, so TButton's own click handling is skipped for a button
      // that has closed its form. Without a parent form the ordinary path below is taken.
      TControl::Click();
      return;
    }
  }
  TButton::Click();
}

void TBitBtn::DrawFace(TCanvas* Canvas, const TRect& Face, bool Pressed) {
  TRect r = Face;
  if (Pressed) {
    r.left += 1;
    r.top += 1;
    r.right += 1;
    r.bottom += 1;
  }
  Canvas->SetFont(GetFont());
  const String text = GetText();
  // A glyph of the button's own takes precedence; the drawn picture appears only when there is
  // none and the kind is not custom.
  const bool kindGlyph = FGlyph->GetEmpty() && FKind != bkCustom;
  // The drawn picture is always 16 by 16, so NumGlyphs matters only for a real bitmap.
  const TSize gs = kindGlyph ? TSize{kKindGlyphSize, kKindGlyphSize} : GlyphSize(FGlyph.get(), FNumGlyphs);
  TPoint glyphPos;
  TRect textRect;
  LayoutGlyphAndCaption(r, gs, CaptionSize(Canvas, text), FLayout, FMargin, GetSpacing(), glyphPos, textRect);
  if (kindGlyph) DrawKindGlyph(Canvas, FKind, glyphPos, FEnabled);
  else DrawGlyph(Canvas, FGlyph.get(), FNumGlyphs, !FEnabled ? bsDisabled : (Pressed ? bsDown : bsUp), glyphPos);
  // DrawKindGlyph may have changed the colour and style of the canvas font, so the control's font
  // is set again before the caption is drawn.
  Canvas->SetFont(GetFont());
  DrawCaptionText(Canvas, text, textRect, ControlTextColor(this));
}

// Registers both classes by name so that form data can create them; the second function takes the
// registration back.
ORV_UNIT(VclButtons, UnitLevel::Vcl, 23, [] { RegisterClasses({TSpeedButton::StaticClass(), TBitBtn::StaticClass()}); },
         [] {
           UnRegisterClass(TSpeedButton::StaticClass());
           UnRegisterClass(TBitBtn::StaticClass());
         });
